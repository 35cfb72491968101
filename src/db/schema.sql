-- The one definition of a Tavrell database file: tables, the client view and indexes.
-- Text columns carry their defined size in characters; the program cuts what it writes to it.
-- Dates are ISO text YYYY-MM-DD (YYYY-MM-DD HH:MM:SS with a time of day), booleans 0/1,
-- auto-numbers INTEGER PRIMARY KEY. Columns the program fills with empty texts still take
-- the nulls that files converted from Jet databases hold.
-- Every table the windows write has a key of its own ("rid" where the table has no key among
-- its data) and a row version ("rowversion"): a row is written back only when it is still the
-- version that was read, so a change made by another user meanwhile is never overwritten. The
-- program raises the version with every write; a trigger raises it for any other writer.
-- Statements are separated by lines that hold a single ';'-terminated statement each.

PRAGMA application_id = 1415673458;
PRAGMA user_version = 7;

CREATE TABLE "系统管理员" (
    "用户名" VARCHAR(50) NOT NULL,
    "密码"   VARCHAR(255),
    "权限"   BOOLEAN NOT NULL DEFAULT 0,
    "rid"        INTEGER PRIMARY KEY,
    "rowversion" INTEGER NOT NULL DEFAULT 1
);
CREATE UNIQUE INDEX "系统管理员_用户名" ON "系统管理员" ("用户名");

CREATE TABLE "隶属营业厅" (
    "id"         INTEGER PRIMARY KEY,
    "隶属营业厅" VARCHAR(50) NOT NULL,
    "上层营业厅" VARCHAR(50) NOT NULL DEFAULT '',
    "营业厅职责" VARCHAR(255) NOT NULL DEFAULT '',
    "层次"       INTEGER NOT NULL DEFAULT 1,
    "rowversion" INTEGER NOT NULL DEFAULT 1
);
CREATE INDEX "隶属营业厅_隶属营业厅" ON "隶属营业厅" ("隶属营业厅");
CREATE INDEX "隶属营业厅_层次" ON "隶属营业厅" ("层次", "id");

-- The last four columns hold 姓名 and 配偶姓名 as they read in pinyin, one blank between
-- syllables ("zhang wei"), and their initials ("zw"): written by the program with every change
-- of a name, for finding clients by what is typed into an input method and listing names in
-- pinyin order. They are no client data of their own, and no view users see holds them.
CREATE TABLE "客户详细资料" (
    "客户编号"     VARCHAR(20) NOT NULL,
    "姓名"         VARCHAR(50) NOT NULL,
    "隶属营业厅"   INTEGER,
    "性别"         VARCHAR(10),
    "出生日期"     DATE,
    "年龄"         INTEGER,
    "民族"         VARCHAR(20),
    "籍贯"         VARCHAR(50),
    "政治面貌"     VARCHAR(20),
    "身份证号"     VARCHAR(30),
    "户口"         VARCHAR(100),
    "户口性质"     VARCHAR(20),
    "邮编"         VARCHAR(10),
    "地址"         VARCHAR(200),
    "联系电话"     VARCHAR(50),
    "电子邮件"     VARCHAR(100),
    "配偶姓名"     VARCHAR(50),
    "配偶年龄"     INTEGER,
    "配偶单位"     VARCHAR(100),
    "特长"         TEXT,
    "个人简历"     TEXT,
    "备注"         TEXT,
    "照片路径"     VARCHAR(255) DEFAULT '',
    "开户日期"     DATE,
    "结束日期"     DATE,
    "结束类别"     VARCHAR(50) DEFAULT '',
    "股票信息"     VARCHAR(255) DEFAULT '',
    "合同号"       VARCHAR(50),
    "合同签订日期" DATE,
    "合同终止日期" DATE,
    "何时工作"     DATE,
    "工龄"         INTEGER,
    "本单位工龄"   INTEGER,
    "职务"         VARCHAR(50),
    "职责"         TEXT,
    "行政级别"     VARCHAR(20),
    "工资等级"     VARCHAR(20),
    "银行名称"     VARCHAR(50),
    "银行帐号"     VARCHAR(50),
    "社保证号"     VARCHAR(50),
    "暂住证号"     VARCHAR(50),
    "就业证号"     VARCHAR(50),
    "医保证号"     VARCHAR(50),
    "养老保险号"   VARCHAR(50),
    "姓名拼音"       TEXT,
    "姓名首字母"     TEXT,
    "配偶姓名拼音"   TEXT,
    "配偶姓名首字母" TEXT,
    "rid"        INTEGER PRIMARY KEY,
    "rowversion" INTEGER NOT NULL DEFAULT 1
);
-- 姓名 and its reading ride along in the number index, so a name search in number order,
-- by characters or by pinyin, filters on the index alone; the name index finds a name, clients
-- of one name in number order.
CREATE INDEX "客户详细资料_客户编号" ON "客户详细资料" ("客户编号", "姓名", "姓名拼音", "姓名首字母");
CREATE INDEX "客户详细资料_姓名" ON "客户详细资料" ("姓名", "客户编号");
-- Names in pinyin order, then by their characters and the client number: the list sorted by
-- 姓名 or 配偶姓名, and a search of the name in that order, read these alone.
CREATE INDEX "客户详细资料_姓名拼音" ON "客户详细资料" ("姓名拼音", "姓名首字母", "姓名", "客户编号");
CREATE INDEX "客户详细资料_配偶姓名拼音" ON "客户详细资料" ("配偶姓名拼音", "配偶姓名首字母", "配偶姓名", "客户编号");
-- Client numbers are compared without their blanks, full-width ones too, when a client is
-- looked up, saved or deleted, so that " 001", "　001" and "001" are one number; no two clients
-- have one number, even when two users add them at the same moment.
CREATE UNIQUE INDEX "客户详细资料_编号" ON "客户详细资料" (trim("客户编号", ' 　'));
-- A branch's clients in number order, with what the branch's properties list of them, so
-- that listing a branch of a hundred thousand clients reads the index alone.
CREATE INDEX "客户详细资料_隶属营业厅" ON "客户详细资料" ("隶属营业厅", "客户编号", "姓名", "职务");

-- The client list as the program reads it: the row's identity "rid" first, then every client
-- column under its own name, except that 隶属营业厅 holds the branch's name, and last the
-- names' readings. LEFT JOIN: a
-- client whose branch is gone still lists, with an empty branch name.
CREATE VIEW "v客户列表" AS
SELECT c."rid" AS "rid", c."客户编号", b."隶属营业厅" AS "隶属营业厅", c."姓名",
       c."性别", c."出生日期", c."年龄", c."民族", c."籍贯", c."政治面貌", c."身份证号",
       c."户口", c."户口性质", c."邮编", c."地址", c."联系电话", c."电子邮件",
       c."配偶姓名", c."配偶年龄", c."配偶单位", c."特长", c."个人简历", c."备注", c."照片路径",
       c."开户日期", c."结束日期", c."结束类别", c."股票信息",
       c."合同号", c."合同签订日期", c."合同终止日期", c."何时工作", c."工龄", c."本单位工龄",
       c."职务", c."职责", c."行政级别", c."工资等级", c."银行名称", c."银行帐号",
       c."社保证号", c."暂住证号", c."就业证号", c."医保证号", c."养老保险号",
       c."姓名拼音", c."姓名首字母", c."配偶姓名拼音", c."配偶姓名首字母"
FROM "客户详细资料" AS c LEFT JOIN "隶属营业厅" AS b ON b."id" = c."隶属营业厅";

-- The client view users see: the list without its row identity.
CREATE VIEW "v客户详细资料" AS
SELECT "客户编号", "隶属营业厅", "姓名",
       "性别", "出生日期", "年龄", "民族", "籍贯", "政治面貌", "身份证号",
       "户口", "户口性质", "邮编", "地址", "联系电话", "电子邮件",
       "配偶姓名", "配偶年龄", "配偶单位", "特长", "个人简历", "备注", "照片路径",
       "开户日期", "结束日期", "结束类别", "股票信息",
       "合同号", "合同签订日期", "合同终止日期", "何时工作", "工龄", "本单位工龄",
       "职务", "职责", "行政级别", "工资等级", "银行名称", "银行帐号",
       "社保证号", "暂住证号", "就业证号", "医保证号", "养老保险号"
FROM "v客户列表";

CREATE TABLE "公司信息" (
    "公司名称" VARCHAR(100) DEFAULT '',
    "法人代表" VARCHAR(50) DEFAULT '',
    "电话"     VARCHAR(50) DEFAULT '',
    "传真"     VARCHAR(50) DEFAULT '',
    "邮编"     VARCHAR(10) DEFAULT '',
    "地址"     VARCHAR(200) DEFAULT '',
    "网址"     VARCHAR(200) DEFAULT '',
    "商标"     VARCHAR(255) DEFAULT '',
    "rid"        INTEGER PRIMARY KEY,
    "rowversion" INTEGER NOT NULL DEFAULT 1
);

CREATE TABLE "可查询列表清单" (
    "TableName" VARCHAR(50) NOT NULL,
    "rid"        INTEGER PRIMARY KEY,
    "rowversion" INTEGER NOT NULL DEFAULT 1
);

CREATE TABLE "民族" ("民族" VARCHAR(50), "rid" INTEGER PRIMARY KEY, "rowversion" INTEGER NOT NULL DEFAULT 1);
CREATE TABLE "籍贯" ("籍贯" VARCHAR(50), "rid" INTEGER PRIMARY KEY, "rowversion" INTEGER NOT NULL DEFAULT 1);
CREATE TABLE "政治面貌" ("政治面貌" VARCHAR(50), "rid" INTEGER PRIMARY KEY, "rowversion" INTEGER NOT NULL DEFAULT 1);
CREATE TABLE "户口性质" ("户口性质" VARCHAR(50), "rid" INTEGER PRIMARY KEY, "rowversion" INTEGER NOT NULL DEFAULT 1);
CREATE TABLE "行政级别" ("行政级别" VARCHAR(50), "rid" INTEGER PRIMARY KEY, "rowversion" INTEGER NOT NULL DEFAULT 1);
CREATE TABLE "银行名称" ("银行名称" VARCHAR(50), "rid" INTEGER PRIMARY KEY, "rowversion" INTEGER NOT NULL DEFAULT 1);
CREATE TABLE "工资等级" ("工资等级" VARCHAR(50), "rid" INTEGER PRIMARY KEY, "rowversion" INTEGER NOT NULL DEFAULT 1);
CREATE TABLE "结束类别" ("结束类别" VARCHAR(50), "rid" INTEGER PRIMARY KEY, "rowversion" INTEGER NOT NULL DEFAULT 1);
CREATE TABLE "股票信息" ("股票信息" VARCHAR(255), "rid" INTEGER PRIMARY KEY, "rowversion" INTEGER NOT NULL DEFAULT 1);

CREATE TABLE "Note" (
    "ID"    INTEGER PRIMARY KEY,
    "Note"  TEXT,
    "isDay" VARCHAR(50) DEFAULT (date('now', 'localtime')),
    "rowversion" INTEGER NOT NULL DEFAULT 1
);
