// The schema a new database is made from, and which files a connection refuses.
#include <QCryptographicHash>
#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include "../support/TempDatabase.h"
#include "db/Connection.h"
#include "db/Recordset.h"
#include "db/Schema.h"

using db::Connection;
using namespace Qt::StringLiterals;

namespace {

QByteArray digest(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

QStringList columnsOf(const TempDatabase& d, const QString& table) {
    QStringList out;
    for (const QVariant& v : d.column(QStringLiteral("SELECT name FROM pragma_table_info(?)"), {table})) {
        out.append(v.toString());
    }
    return out;
}

QStringList words(const QString& text) {
    return text.split(u' ', Qt::SkipEmptyParts);
}

}  // namespace

class TestSchema : public QObject {
    Q_OBJECT
private slots:
    void everyNamedTableAndColumn_data();
    void everyNamedTableAndColumn();
    void viewStartsWithNumberBranchNameAndKeepsOrphans();
    void identifiesItselfAndIndexesTheLookups();
    void sizesHoldRealData();
    void connectionSettings();
    void refusesFilesWithoutTouchingThem_data();
    void refusesFilesWithoutTouchingThem();
    void readOnlyInspectionOpensAnySqliteFile();
};

void TestSchema::everyNamedTableAndColumn_data() {
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("columns");
    QTest::newRow("accounts") << u"系统管理员"_s << u"用户名 密码 权限"_s;
    QTest::newRow("branches") << u"隶属营业厅"_s << u"id 隶属营业厅 上层营业厅 营业厅职责 层次"_s;
    QTest::newRow("clients") << u"客户详细资料"_s
                             << u"客户编号 姓名 隶属营业厅 性别 民族 籍贯 政治面貌 户口性质 行政级别 "
                                u"银行名称 工资等级 结束类别 股票信息 "
                                u"身份证号 户口 邮编 地址 联系电话 电子邮件 合同号 职务 配偶姓名 配偶单位 "
                                u"社保证号 暂住证号 就业证号 医保证号 "
                                u"养老保险号 银行帐号 特长 个人简历 备注 职责 出生日期 开户日期 结束日期 "
                                u"合同签订日期 合同终止日期 何时工作 "
                                u"年龄 配偶年龄 照片路径 工龄 本单位工龄"_s;
    QTest::newRow("company") << u"公司信息"_s << u"公司名称 法人代表 电话 传真 邮编 地址 网址 商标"_s;
    QTest::newRow("lookup list") << u"可查询列表清单"_s << u"TableName"_s;
    QTest::newRow("notices") << u"Note"_s << u"ID Note isDay"_s;
    for (const QString& lookup :
         words(u"民族 籍贯 政治面貌 户口性质 行政级别 银行名称 工资等级 结束类别 股票信息"_s)) {
        QTest::newRow(qPrintable(lookup)) << lookup << lookup;
    }
}

void TestSchema::everyNamedTableAndColumn() {
    QFETCH(QString, table);
    QFETCH(QString, columns);
    TempDatabase d;
    const QStringList present = columnsOf(d, table);
    for (const QString& column : words(columns)) {
        QVERIFY2(present.contains(column), qPrintable(table + u'.' + column));
    }
    if (words(columns).size() == 1) {
        QCOMPARE(present.first(), columns);  // a lookup table's entries are its first column
    }
    Connection c;
    QVERIFY(!c.open(d.path()));
    QCOMPARE(db::schema::missing(c), QStringList());
}

void TestSchema::viewStartsWithNumberBranchNameAndKeepsOrphans() {
    TempDatabase d;
    const QStringList view = columnsOf(d, u"v客户详细资料"_s);
    QCOMPARE(view.mid(0, 3), (QStringList{u"客户编号"_s, u"隶属营业厅"_s, u"姓名"_s}));
    QStringList table = columnsOf(d, u"客户详细资料"_s);
    // The names' readings, the key and the version are the program's own: no view users see
    // holds them.
    for (const QString& reading : {u"姓名拼音"_s, u"姓名首字母"_s, u"配偶姓名拼音"_s, u"配偶姓名首字母"_s,
                                   u"rid"_s, u"rowversion"_s}) {
        QVERIFY2(table.removeOne(reading), qPrintable(reading));
    }
    QStringList sortedView = view;
    sortedView.sort();
    table.sort();
    QCOMPARE(sortedView, table);  // every client column under its own name

    d.exec(u"INSERT INTO 隶属营业厅 (id, 隶属营业厅, 上层营业厅, 层次) VALUES (7, '东区', '', 1)"_s);
    d.exec(
        u"INSERT INTO 客户详细资料 (客户编号, 姓名, 隶属营业厅) VALUES ('001', '张三', 7), ('002', '李四', 99)"_s);
    const QVariantList names = d.column(u"SELECT 隶属营业厅 FROM v客户详细资料 ORDER BY 客户编号"_s);
    QCOMPARE(names.size(), 2);  // the client of a vanished branch still lists
    QCOMPARE(names.at(0).toString(), u"东区"_s);
    QVERIFY(names.at(1).isNull());
    d.exec(u"UPDATE 隶属营业厅 SET 隶属营业厅 = '东城区' WHERE id = 7"_s);
    QCOMPARE(d.scalar(u"SELECT 隶属营业厅 FROM v客户详细资料 WHERE 客户编号 = '001'"_s).toString(),
             u"东城区"_s);
}

void TestSchema::identifiesItselfAndIndexesTheLookups() {
    TempDatabase d;
    QCOMPARE(d.scalar(u"PRAGMA application_id"_s).toInt(), db::schema::kApplicationId);
    QCOMPARE(d.scalar(u"PRAGMA user_version"_s).toInt(), db::schema::kUserVersion);
    const auto leadingColumn = [&](const QString& table) {
        QStringList out;
        for (const QVariant& index : d.column(u"SELECT name FROM pragma_index_list(?)"_s, {table})) {
            out.append(
                d.scalar(u"SELECT name FROM pragma_index_info(?) WHERE seqno = 0"_s, {index}).toString());
        }
        return out;
    };
    QVERIFY(leadingColumn(u"客户详细资料"_s).contains(u"客户编号"_s));
    QVERIFY(leadingColumn(u"客户详细资料"_s).contains(u"隶属营业厅"_s));
    QVERIFY(leadingColumn(u"隶属营业厅"_s).contains(u"隶属营业厅"_s));
}

void TestSchema::sizesHoldRealData() {
    TempDatabase d;
    Connection c;
    QVERIFY(!c.open(d.path()));
    db::Recordset accounts(c);
    QVERIFY(!accounts.open({u"系统管理员"_s, {}, {}, {}}));
    QVERIFY(accounts.definedSize(u"密码"_s) >= 128);
    QVERIFY(accounts.definedSize(u"用户名"_s) > 0);
    db::Recordset clients(c);
    QVERIFY(!clients.open({u"客户详细资料"_s, {}, {}, {}}));
    QCOMPARE(clients.definedSize(u"个人简历"_s), -1);  // long text
    QVERIFY(clients.definedSize(u"身份证号"_s) >= 18);
    QVERIFY(clients.definedSize(u"照片路径"_s) >= 255);
}

void TestSchema::connectionSettings() {
    TempDatabase d;
    Connection c;
    QVERIFY(!c.open(d.path()));
    QSqlQuery q(c.database());
    QVERIFY(q.exec(u"PRAGMA secure_delete"_s) && q.next());
    QCOMPARE(q.value(0).toInt(), 1);
    QVERIFY(q.exec(u"PRAGMA cache_size"_s) && q.next());
    QVERIFY(q.value(0).toInt() < -2000);  // larger than the default 2 MB
    QVERIFY(q.exec(u"PRAGMA mmap_size"_s) && q.next());
    QVERIFY(q.value(0).toLongLong() > 0);
}

void TestSchema::refusesFilesWithoutTouchingThem_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("code");
    QTest::newRow("missing") << u"missing"_s << int(db::kSqliteCantOpen);
    QTest::newRow("empty file") << u"empty"_s << int(db::kSqliteNotADb);
    QTest::newRow("text file") << u"text"_s << int(db::kSqliteNotADb);
    QTest::newRow("truncated") << u"truncated"_s << int(db::kSqliteCorrupt);
    QTest::newRow("no tables") << u"bare"_s << int(db::kSqliteError);
    QTest::newRow("a table dropped") << u"dropped"_s << int(db::kSqliteError);
    QTest::newRow("another program's") << u"foreign"_s << int(db::kSqliteNotADb);
}

void TestSchema::refusesFilesWithoutTouchingThem() {
    QFETCH(QString, kind);
    QFETCH(int, code);
    TempDatabase d;
    QString path = d.path();
    if (kind == u"missing"_s) {
        path = d.dir() + u"/没有.mdb"_s;
    } else if (kind == u"empty"_s || kind == u"text"_s) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        if (kind == u"text"_s) {
            f.write("Provider=Microsoft.Jet.OLEDB.4.0;\r\nthis is not a database\r\n");
        }
    } else if (kind == u"truncated"_s) {
        for (int i = 0; i < 200; ++i) {
            d.exec(u"INSERT INTO Note (Note) VALUES (?)"_s, {QString(400, u'公')});
        }
        QFile f(path);
        QVERIFY(f.resize(f.size() / 2));
    } else if (kind == u"bare"_s) {
        QFile::remove(path);
        Connection c;
        QVERIFY(!c.open(path, Connection::Mode::CreateNew));
        QVERIFY(!c.exec(u"CREATE TABLE t (x)"_s));
    } else if (kind == u"dropped"_s) {
        d.exec(u"DROP TABLE 可查询列表清单"_s);
    } else if (kind == u"foreign"_s) {
        d.exec(u"PRAGMA application_id = 12345"_s);
    }
    const bool existed = QFile::exists(path);
    const QByteArray before = digest(path);

    Connection c;
    const db::DbError e = c.open(path, Connection::Mode::ReadWrite);
    QCOMPARE(e.code, code);
    QVERIFY(!e.description.isEmpty());
    QVERIFY(!c.isOpen());
    QCOMPARE(QFile::exists(path), existed);  // a missing file is never created
    QCOMPARE(digest(path), before);
    if (kind == u"dropped"_s) {
        QVERIFY2(e.description.contains(u"可查询列表清单"_s), qPrintable(e.description));
    }
}

void TestSchema::readOnlyInspectionOpensAnySqliteFile() {
    TempDatabase d;
    d.exec(u"DROP VIEW v客户详细资料"_s);
    Connection c;
    QVERIFY(c.open(d.path(), Connection::Mode::ReadWrite));
    QVERIFY(!c.open(d.path(), Connection::Mode::ReadOnly));
    QCOMPARE(db::schema::missing(c), QStringList{u"缺少视图：v客户详细资料"_s});
    QVERIFY(c.exec(u"INSERT INTO Note (Note) VALUES ('x')"_s));  // read-only means read-only
}

QTEST_GUILESS_MAIN(TestSchema)
#include "tst_schema.moc"
