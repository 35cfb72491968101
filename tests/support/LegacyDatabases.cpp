/*
 * Builds database files as older programs left them, for tests that open or upgrade such files.
 * The caller names a kind, which selects the schema: either a script read from the source tree or
 * the bare tables written out here. The schema runs first and then the same sample rows for both
 * kinds, over one connection that creates the file. The first error stops the rest and is reported
 * as a warning and a false result.
 */
#include "LegacyDatabases.h"

#include <QDebug>
#include <QFile>
#include <QStringList>

#include "db/Connection.h"

using namespace Qt::StringLiterals;

namespace legacy {

namespace {

// Each name serves three times: as a lookup table, as that table's only column and as an entry in
// 可查询列表清单. The client table has a column of the same name too, so adding a name here alone would
// leave the client table without it.
const QStringList kLookups = {u"民族"_s,     u"籍贯"_s,     u"政治面貌"_s, u"户口性质"_s, u"行政级别"_s,
                              u"银行名称"_s, u"工资等级"_s, u"结束类别"_s, u"股票信息"_s};

// Needs TAVRELL_SOURCE_DIR to point at the source tree. A script that cannot be read gives an
// empty string, which make() turns into an error.
QString version1Schema() {
    QFile file(qEnvironmentVariable("TAVRELL_SOURCE_DIR") + u"/tests/support/schema-v1.sql"_s);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The tables with the columns every Tavrell file has held, typed as an older program typed
// them; the client view joins the branch name in.
QString tablesOnlySchema() {
    // AUTOINCREMENT matters for "Note": SQLite then never gives a deleted row's number again, so
    // after notices 1 and 2 the next is 3 even if 2 is gone. SQLite does not enforce lengths such
    // as TEXT(50). The view is an inner join, so a client whose branch number matches no branch
    // does not appear in it.
    QString sql =
        uR"(
CREATE TABLE "系统管理员" ("用户名" TEXT(50), "密码" TEXT(255), "权限" BIT);
CREATE TABLE "隶属营业厅" ("id" INTEGER PRIMARY KEY AUTOINCREMENT, "隶属营业厅" TEXT(50),
    "上层营业厅" TEXT(50), "营业厅职责" TEXT(255), "层次" SMALLINT);
CREATE TABLE "客户详细资料" ("客户编号" TEXT(20), "姓名" TEXT(20), "隶属营业厅" LONG, "性别" TEXT(2),
    "民族" TEXT(20), "籍贯" TEXT(50), "政治面貌" TEXT(20), "户口性质" TEXT(20), "行政级别" TEXT(20),
    "银行名称" TEXT(50), "工资等级" TEXT(20), "结束类别" TEXT(50), "股票信息" TEXT(255),
    "身份证号" TEXT(20), "户口" TEXT(100), "邮编" TEXT(6), "地址" TEXT(100), "联系电话" TEXT(50),
    "电子邮件" TEXT(50), "合同号" TEXT(50), "职务" TEXT(50), "配偶姓名" TEXT(20), "配偶单位" TEXT(100),
    "社保证号" TEXT(50), "暂住证号" TEXT(50), "就业证号" TEXT(50), "医保证号" TEXT(50),
    "养老保险号" TEXT(50), "银行帐号" TEXT(50), "特长" MEMO, "个人简历" MEMO, "备注" MEMO, "职责" MEMO,
    "出生日期" DATETIME, "开户日期" DATETIME, "结束日期" DATETIME, "合同签订日期" DATETIME,
    "合同终止日期" DATETIME, "何时工作" DATETIME, "年龄" SMALLINT, "配偶年龄" SMALLINT,
    "照片路径" TEXT(255));
CREATE TABLE "公司信息" ("公司名称" TEXT(100), "法人代表" TEXT(50), "电话" TEXT(50), "传真" TEXT(50),
    "邮编" TEXT(6), "地址" TEXT(100), "网址" TEXT(100), "商标" TEXT(255));
CREATE TABLE "可查询列表清单" ("TableName" TEXT(50));
CREATE TABLE "Note" ("ID" INTEGER PRIMARY KEY AUTOINCREMENT, "Note" MEMO, "isDay" DATETIME);
CREATE VIEW "v客户详细资料" AS SELECT c."客户编号", b."隶属营业厅", c."姓名", c."性别", c."民族",
    c."籍贯", c."政治面貌", c."户口性质", c."行政级别", c."银行名称", c."工资等级", c."结束类别",
    c."股票信息", c."身份证号", c."户口", c."邮编", c."地址", c."联系电话", c."电子邮件", c."合同号",
    c."职务", c."配偶姓名", c."配偶单位", c."社保证号", c."暂住证号", c."就业证号", c."医保证号",
    c."养老保险号", c."银行帐号", c."特长", c."个人简历", c."备注", c."职责", c."出生日期", c."开户日期",
    c."结束日期", c."合同签订日期", c."合同终止日期", c."何时工作", c."年龄", c."配偶年龄", c."照片路径"
    FROM "客户详细资料" AS c, "隶属营业厅" AS b WHERE b."id" = c."隶属营业厅";
)"_s;
    for (const QString& lookup : kLookups) {
        // arg() replaces both places of %1, so 民族 becomes a table 民族 with one column 民族.
        sql += u"CREATE TABLE \"%1\" (\"%1\" TEXT(50));\n"_s.arg(lookup);
    }
    return sql;
}

// The rows must suit both schemas, so every INSERT names its columns and leaves the others to
// their defaults.
QString rows(bool duplicateAccount) {
    // The rows hold awkward values on purpose of coverage: one hashed and one plain password, a
    // line break inside a remark, NULL beside empty text, and a client number with a leading
    // space. Branches get fixed ids because the clients refer to them, while notices take their
    // numbers from the table.
    QString sql =
        uR"(
INSERT INTO "系统管理员" ("用户名", "密码", "权限") VALUES ('admin', '$argon2id$v=19$m=65536,t=2,p=1$c2FsdA$aGFzaA', 1),
    ('操作员', '1234', 0);
INSERT INTO "隶属营业厅" ("id", "隶属营业厅", "上层营业厅", "营业厅职责", "层次") VALUES
    (1, '上海分公司', '', '经纪业务', 1), (2, '浦东营业部', '上海分公司', '', 2);
INSERT INTO "客户详细资料" ("客户编号", "姓名", "隶属营业厅", "性别", "民族", "出生日期", "年龄",
    "联系电话", "备注", "结束类别", "股票信息", "照片路径") VALUES
    ('000001', '张伟', 1, '男', '汉族', '1974-08-27', 50, '13800000001', '第一行' || char(10) || '第二行', '', '', ''),
    ('000002', '王芳', 2, '女', '回族', '1985-01-02', 39, NULL, NULL, '合同到期', '600000 浦发银行', '/照片/王芳.jpg'),
    (' 000003', '李娜', 2, NULL, NULL, NULL, NULL, NULL, NULL, '', '', '');
INSERT INTO "公司信息" ("公司名称", "法人代表", "电话", "传真", "邮编", "地址", "网址", "商标") VALUES
    ('华东证券', '赵明', '021-12345678', '021-12345679', '200120', '上海市浦东新区', 'www.example.com', '');
INSERT INTO "Note" ("Note", "isDay") VALUES ('系统将于周六维护。', '2024-05-21 09:30'), ('新的开户流程', '2024-06-01 10:00');
)"_s;
    // Adds a second 操作员 with another password. The bare tables have no key on the user name, so
    // there both rows are kept.
    if (duplicateAccount) {
        sql += uR"(INSERT INTO "系统管理员" ("用户名", "密码", "权限") VALUES ('操作员', '5678', 0);)"_s;
    }
    for (const QString& lookup : kLookups) {
        sql += u"INSERT INTO \"可查询列表清单\" (\"TableName\") VALUES ('%1');\n"_s.arg(lookup);
        sql += u"INSERT INTO \"%1\" (\"%1\") VALUES ('%1的一项');\n"_s.arg(lookup);
    }
    return sql;
}

}  // namespace

bool make(Kind kind, const QString& path, bool duplicateAccount) {
    const QString schema = kind == Kind::Version1 ? version1Schema() : tablesOnlySchema();
    db::Connection connection;
    db::DbError e = connection.open(path, db::Connection::Mode::CreateNew);
    // An error from opening is kept; the missing script is reported only when the file itself
    // could be made.
    if (!e && schema.isEmpty()) {
        e = {db::kSqliteError, u"no version-1 schema"_s};
    }
    // The tables must exist before the rows go in. Once e is set, the remaining scripts are
    // skipped and the first error is the one reported.
    for (const QString& sql : {schema, rows(duplicateAccount)}) {
        if (!e) {
            e = connection.execScript(sql);
        }
    }
    if (e) {
        qWarning() << "cannot make the old database:" << e.text();
    }
    return !e;
}

}  // namespace legacy
