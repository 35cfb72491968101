// The program's database on a PostgreSQL server: made from the one schema definition, opened
// and refused as a file is, read and written by the record set with the file's comparisons,
// and safe with two clerks at once.
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>
#include <thread>

#include "../support/PgCluster.h"
#include "db/Condition.h"
#include "db/Connection.h"
#include "db/CustomerList.h"
#include "db/Pinyin.h"
#include "db/Recordset.h"
#include "db/Schema.h"

using namespace Qt::StringLiterals;
using db::Condition;
using db::Connection;
using db::Recordset;

Q_DECLARE_METATYPE(db::Condition)

class tst_Server : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void madeFromTheDefinition();
    void refusals_data();
    void refusals();
    void passwordsAreLibpqs();
    void aRoleThatOwnsItsSchemaAlone();
    void recordsetWritesByKeyAndVersion_data();
    void recordsetWritesByKeyAndVersion();
    void comparesAsTheFileDoes_data();
    void comparesAsTheFileDoes();
    void pinyinMatchesAsOnTheFile_data();
    void pinyinMatchesAsOnTheFile();
    void nameContainsSearchUsesTrigrams();
    void pinyinSearchWalksTheNumberIndexAlone();
    void twoClerksAddingOneNumber();
    void headCountsFollowEveryWrite();
    void conflictingTransactionRunsAgain();

private:
    // A database of its own for each test, with the program's schema and a few rows.
    QString fresh();
    void exec(const QString& uri, const QString& sql, const QVariantList& values = {});
    QVariant scalar(const QString& uri, const QString& sql);

    std::unique_ptr<PgCluster> cluster_;
    QString uri_;
    int serial_ = 0;
};

void tst_Server::initTestCase() {
    cluster_ = std::make_unique<PgCluster>();
    QVERIFY2(cluster_->isRunning(), qPrintable(cluster_->error()));
}

void tst_Server::init() {
    uri_ = fresh();
}

QString tst_Server::fresh() {
    const QString name = u"t%1"_s.arg(++serial_);
    if (!cluster_->psql(u"postgres"_s, u"CREATE DATABASE %1"_s.arg(name))) {
        qFatal("%s", qPrintable(cluster_->error()));
    }
    const QString uri = cluster_->uri(name);
    Connection c;
    db::DbError e = c.open(uri, Connection::Mode::CreateNew);
    if (!e) {
        e = db::schema::create(c);
    }
    if (e) {
        qFatal("cannot make the schema: %s %s", qPrintable(e.description), qPrintable(e.detail));
    }
    exec(
        uri,
        u"INSERT INTO 隶属营业厅 (隶属营业厅, 上层营业厅, 层次) VALUES ('总部', '', 1), ('东区', '总部', 2)"_s);
    exec(uri,
         u"INSERT INTO 客户详细资料 (客户编号, 姓名, 隶属营业厅) VALUES ('003', '王五', 2), ('001', '张三', "
         u"1), "
         u"('002', '李四', 2)"_s);
    return uri;
}

// Another program's connection: a plain one of Qt's driver, not the program's.
void tst_Server::exec(const QString& uri, const QString& sql, const QVariantList& values) {
    Connection c;
    if (db::DbError e = c.open(uri, Connection::Mode::ReadOnly)) {
        qFatal("%s", qPrintable(e.text()));
    }
    c.execScript(u"SET default_transaction_read_only = off"_s);
    // Statements that define cannot be prepared on a server: those without values go as they are.
    if (db::DbError e = values.isEmpty() ? c.execScript(sql) : c.exec(sql, values)) {
        qFatal("fixture query failed: %s: %s", qPrintable(sql), qPrintable(e.text()));
    }
}

QVariant tst_Server::scalar(const QString& uri, const QString& sql) {
    Connection c;
    if (db::DbError e = c.open(uri, Connection::Mode::ReadOnly)) {
        qFatal("%s", qPrintable(e.text()));
    }
    QSqlQuery q(c.database());
    if (!q.exec(sql) || !q.next()) {
        qFatal("query failed: %s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
    }
    return q.value(0);
}

// Every table, view and column the program needs, its version and id in the program's table,
// the file's types as it reads them, and a new notice dated by the desk's calendar.
void tst_Server::madeFromTheDefinition() {
    Connection c;
    const db::DbError e = c.open(uri_);
    QVERIFY2(!e, qPrintable(e.text()));
    QVERIFY(c.isServer());
    QCOMPARE(db::schema::missing(c), QStringList());
    int version = 0;
    qint64 id = 0;
    QVERIFY(!c.readVersion(&version, &id));
    QCOMPARE(version, db::schema::kUserVersion);
    QCOMPARE(id, qint64(db::schema::kApplicationId));
    QList<Connection::Column> columns;
    QVERIFY(!c.describe(u"客户详细资料"_s, &columns));
    const auto typeOf = [&](const QString& name) {
        for (const Connection::Column& column : columns) {
            if (column.name == name) {
                return column.type + (column.key ? u" key"_s : QString());
            }
        }
        return QString();
    };
    QCOMPARE(typeOf(u"客户编号"_s), u"VARCHAR(20)"_s);
    QCOMPARE(typeOf(u"出生日期"_s), u"DATE"_s);
    QCOMPARE(typeOf(u"年龄"_s), u"INTEGER"_s);
    QCOMPARE(typeOf(u"备注"_s), u"TEXT"_s);
    QCOMPARE(typeOf(u"rid"_s), u"INTEGER key"_s);
    QVERIFY(!c.describe(u"系统管理员"_s, &columns));
    QCOMPARE(typeOf(u"权限"_s), u"BOOLEAN"_s);

    exec(uri_, u"INSERT INTO \"Note\" (\"Note\") VALUES ('公告')"_s);
    QCOMPARE(scalar(uri_, u"SELECT \"isDay\" FROM \"Note\""_s).toString(),
             QDate::currentDate().toString(Qt::ISODate));
    QCOMPARE(scalar(uri_, u"SELECT count(*) FROM v客户详细资料 WHERE 隶属营业厅 = '东区'"_s).toInt(), 2);
}

void tst_Server::refusals_data() {
    QTest::addColumn<QString>("setup");  // SQL on the fresh database, or a special case
    QTest::addColumn<QString>("said");
    QTest::newRow("no server there") << u"no server"_s << u"无法连接数据库服务器"_s;
    QTest::newRow("no such database") << u"no database"_s << u"没有这个数据库"_s;
    QTest::newRow("a database without the schema") << u"empty"_s << u"没有 Tavrell 的数据"_s;
    QTest::newRow("an older version") << u"UPDATE tavrell_meta SET user_version = 6"_s << u"较旧的版本 6"_s;
    QTest::newRow("a newer version") << u"UPDATE tavrell_meta SET user_version = 99"_s << u"较新版本"_s;
    QTest::newRow("another program's")
        << u"UPDATE tavrell_meta SET application_id = 7"_s << u"不是本程序的数据库"_s;
    QTest::newRow("a table missing") << u"DROP TABLE \"Note\""_s << u"缺少表：Note"_s;
}

void tst_Server::refusals() {
    QFETCH(QString, setup);
    QFETCH(QString, said);
    QString uri = uri_;
    if (setup == u"no server"_s) {
        uri = u"postgresql:///tavrell?host=%1"_s.arg(QDir::tempPath() + u"/no-server-here"_s);
    } else if (setup == u"no database"_s) {
        uri = cluster_->uri(u"nowhere"_s);
    } else if (setup == u"empty"_s) {
        QVERIFY(cluster_->psql(u"postgres"_s, u"CREATE DATABASE empty%1"_s.arg(serial_)));
        uri = cluster_->uri(u"empty%1"_s.arg(serial_));
    } else {
        exec(uri, setup);
    }
    Connection c;
    const db::DbError e = c.open(uri);
    QVERIFY(e);
    QVERIFY(!c.isOpen());
    QVERIFY2(e.description.contains(said), qPrintable(e.text()));
    if (setup == u"empty"_s) {
        // A new database goes there, and only once.
        QVERIFY(!c.open(uri, Connection::Mode::CreateNew));
        QVERIFY(!db::schema::create(c));
        c.close();
        QVERIFY(!c.open(uri));
        c.close();
        const db::DbError again = c.open(uri, Connection::Mode::CreateNew);
        QVERIFY2(again.description.contains(u"不会覆盖"_s), qPrintable(again.text()));
    }
}

// A server that asks for a password gets it from libpq's own places (here PGPASSWORD); a wrong
// one is told in Chinese, and no text the program gives holds it.
void tst_Server::passwordsAreLibpqs() {
    QVERIFY2(cluster_->addRoleWithPassword(u"clerk"_s, u"right-horse"_s), qPrintable(cluster_->error()));
    QVERIFY(cluster_->psql(u"postgres"_s, u"GRANT CONNECT ON DATABASE t%1 TO clerk"_s.arg(serial_)));
    QString uri = uri_;
    uri.replace(u"user=tavrell"_s, u"user=clerk"_s);
    qputenv("PGPASSWORD", "wrong-horse");
    db::DbError e;
    Connection c;
    // The server reads its new rule a moment after it is told.
    QTRY_VERIFY_WITH_TIMEOUT((e = c.open(uri, Connection::Mode::ReadOnly)), 5000);
    QVERIFY2(e.description.contains(u"拒绝登录"_s), qPrintable(e.text()));
    QVERIFY(!e.text().contains(u"wrong-horse"_s));
    QCOMPARE(e.code & 0xFF, int(db::kSqlitePerm));
    qputenv("PGPASSWORD", "right-horse");
    e = c.open(uri, Connection::Mode::ReadOnly);
    qunsetenv("PGPASSWORD");
    QVERIFY2(!e, qPrintable(e.text()));
}

// The program's server role as a company's administrator makes it: no superuser, owner of
// its database and of a schema of its name, no right to make anything in public. The schema
// goes there, and the program works in it.
void tst_Server::aRoleThatOwnsItsSchemaAlone() {
    QVERIFY(cluster_->psql(u"postgres"_s, u"CREATE ROLE register LOGIN"_s));
    QVERIFY(cluster_->psql(u"postgres"_s,
                           u"CREATE DATABASE register OWNER register ENCODING 'UTF8' TEMPLATE template0"_s));
    QVERIFY(cluster_->psql(u"register"_s, u"REVOKE CREATE ON SCHEMA public FROM PUBLIC"_s));
    QVERIFY(cluster_->psql(u"register"_s, u"CREATE SCHEMA register AUTHORIZATION register"_s));
    QString uri = cluster_->uri(u"register"_s);
    uri.replace(u"user=tavrell"_s, u"user=register"_s);
    {
        Connection c;
        db::DbError e = c.open(uri, Connection::Mode::CreateNew);
        if (!e) {
            e = db::schema::create(c);
        }
        QVERIFY2(!e, qPrintable(e.text()));
    }
    Connection c;
    const db::DbError e = c.open(uri);
    QVERIFY2(!e, qPrintable(e.text()));
    QSqlQuery q(c.database());
    QVERIFY(
        q.exec(u"SELECT DISTINCT n.nspname FROM pg_class k JOIN pg_namespace n ON n.oid = k.relnamespace "
               u"WHERE k.relname IN ('客户详细资料', 'tavrell_meta', 'v客户列表')"_s));
    QStringList schemas;
    while (q.next()) {
        schemas.append(q.value(0).toString());
    }
    QCOMPARE(schemas, QStringList{u"register"_s});
    Recordset rs(c);
    QVERIFY(!rs.open({u"客户详细资料"_s, {}, {}, {}}));
    rs.addNew();
    QVERIFY(!rs.setValue(u"客户编号"_s, u"001"_s));
    QVERIFY(!rs.setValue(u"姓名"_s, u"张三"_s));
    QVERIFY(!rs.update());
    QCOMPARE(rs.rowVersion(), 1);
}

void tst_Server::recordsetWritesByKeyAndVersion_data() {
    QTest::addColumn<QString>("change");
    QTest::newRow("another user")
        << u"UPDATE 客户详细资料 SET 职务 = '经理', rowversion = rowversion + 1 WHERE 客户编号 = '002'"_s;
    QTest::newRow("another program") << u"UPDATE 客户详细资料 SET 职务 = '经理' WHERE 客户编号 = '002'"_s;
}

// Adds come back with the number the server gave; a row another clerk changed since it was
// read is not overwritten, one deleted is not found; texts are cut to their columns.
void tst_Server::recordsetWritesByKeyAndVersion() {
    QFETCH(QString, change);
    Connection c;
    QVERIFY(!c.open(uri_));
    Recordset rs(c);
    QVERIFY(!rs.open({u"客户详细资料"_s, {}, {}, {u"客户编号"_s}}));
    QCOMPARE(rs.recordCount(), 3);
    QCOMPARE(rs.fieldIndex(u"rid"_s), -1);
    rs.addNew();
    QVERIFY(!rs.setValue(u"客户编号"_s, u"004"_s));
    QVERIFY(!rs.setValue(u"姓名"_s, u"赵"_s.repeated(60)));
    QVERIFY(!rs.setValue(u"出生日期"_s, u"1990-5-3"_s));
    QVERIFY(!rs.setValue(u"年龄"_s, u"36"_s));
    const db::DbError added = rs.update();
    QVERIFY2(!added, qPrintable(added.text()));
    QVERIFY(rs.rowKey().toLongLong() > 3);
    QCOMPARE(rs.value(u"出生日期"_s), QVariant(QDate(1990, 5, 3)));
    QCOMPARE(rs.value(u"年龄"_s).toLongLong(), 36);
    QCOMPARE(rs.text(u"姓名"_s), u"赵"_s.repeated(50));
    QCOMPARE(rs.rowVersion(), 1);

    rs.setAbsolutePosition(2);
    QCOMPARE(rs.text(u"姓名"_s), u"李四"_s);
    exec(uri_, change);
    QVERIFY(!rs.setValue(u"姓名"_s, u"李四改"_s));
    db::DbError e = rs.update();
    QCOMPARE(e.code, int(db::kRowChanged));
    QCOMPARE(scalar(uri_, u"SELECT 姓名 || 职务 || rowversion FROM 客户详细资料 WHERE 客户编号 = '002'"_s)
                 .toString(),
             u"李四经理2"_s);
    rs.cancelUpdate();
    QVERIFY(!rs.requery());
    rs.setAbsolutePosition(2);
    QVERIFY(!rs.setValue(u"姓名"_s, u"李四改"_s));
    QVERIFY(!rs.update());
    QCOMPARE(rs.rowVersion(), 3);

    exec(uri_, u"DELETE FROM 客户详细资料 WHERE 客户编号 = '003'"_s);
    rs.setAbsolutePosition(3);
    QVERIFY(!rs.setValue(u"姓名"_s, u"王五改"_s));
    QCOMPARE(rs.update().code, int(db::kSqliteNotFound));
    rs.cancelUpdate();
    QCOMPARE(rs.deleteCurrent().code, int(db::kSqliteNotFound));
    rs.setAbsolutePosition(1);
    QVERIFY(!rs.deleteCurrent());
    QCOMPARE(scalar(uri_, u"SELECT count(*) FROM 客户详细资料"_s).toInt(), 2);
}

void tst_Server::comparesAsTheFileDoes_data() {
    QTest::addColumn<Condition>("condition");
    QTest::addColumn<QStringList>("found");
    using Op = Condition::Op;
    QTest::newRow("like ignores ASCII case")
        << Condition{u"地址"_s, Op::Contains, u"road"_s} << QStringList{u"001"_s, u"002"_s};
    QTest::newRow("like keeps other letters' case")
        << Condition{u"地址"_s, Op::Contains, u"é"_s} << QStringList{};
    QTest::newRow("% is a wildcard") << Condition{u"地址"_s, Op::Contains, u"1%号"_s}
                                     << QStringList{u"001"_s};
    QTest::newRow("_ is a wildcard") << Condition{u"地址"_s, Op::Contains, u"2_号"_s}
                                     << QStringList{u"002"_s};
    QTest::newRow("a backslash is itself")
        << Condition{u"地址"_s, Op::Contains, u"\\%"_s} << QStringList{u"003"_s};
    QTest::newRow("like on a number")
        << Condition{u"年龄"_s, Op::Contains, u"3"_s} << QStringList{u"001"_s, u"003"_s};
    QTest::newRow("equal ignoring case")
        << Condition{u"地址"_s, Op::Equal, u"MAIN ROAD 1号"_s, true} << QStringList{u"001"_s};
    QTest::newRow("equal minding case")
        << Condition{u"地址"_s, Op::Equal, u"MAIN ROAD 1号"_s} << QStringList{};
    QTest::newRow("greater ignoring case")
        << Condition{u"地址"_s, Op::Greater, u"MAIN ROAD 1号"_s, true} << QStringList{u"002"_s, u"003"_s};
    QTest::newRow("number greater") << Condition{u"年龄"_s, Op::Greater, 30} << QStringList{u"003"_s};
    QTest::newRow("trimmed number") << Condition::trimmedEquals(u"客户编号"_s, u"002"_s)
                                    << QStringList{u"002"_s};
    QTest::newRow("another day") << Condition{u"出生日期"_s, Op::OtherDay, u"1990-01-02"_s}
                                 << QStringList{u"001"_s};
}

void tst_Server::comparesAsTheFileDoes() {
    QFETCH(Condition, condition);
    QFETCH(QStringList, found);
    exec(
        uri_,
        u"UPDATE 客户详细资料 SET 地址 = 'Main Road 1号', 年龄 = 23, 出生日期 = '1980-01-01' WHERE 客户编号 = '001'"_s);
    exec(uri_,
         u"UPDATE 客户详细资料 SET 地址 = 'main road 2a号', 年龄 = 19, 出生日期 = '1990-01-02 08:00:00', "
         u"客户编号 = ' 002　' WHERE 客户编号 = '002'"_s);
    exec(uri_, u"UPDATE 客户详细资料 SET 地址 = 'Élan \\%', 年龄 = 31 WHERE 客户编号 = '003'"_s);
    Connection c;
    QVERIFY(!c.open(uri_));
    Recordset rs(c);
    const db::DbError e = rs.open({u"客户详细资料"_s, {u"客户编号"_s}, {condition}, {u"rid"_s}});
    QVERIFY2(!e, qPrintable(e.text()));
    QStringList numbers;
    for (; !rs.isEOF(); rs.moveNext()) {
        numbers.append(rs.text(u"客户编号"_s).trimmed().remove(u'　'));
    }
    numbers.sort();
    QCOMPARE(numbers, found);
}

void tst_Server::pinyinMatchesAsOnTheFile_data() {
    QTest::addColumn<QString>("typed");
    for (const char* typed :
         {"zw",    "zhangwei", "zhang wei",   "zhangw",   "zwei",  "zhw",        "zh",           "z",
          "w",     "wei",      "zhangweix",   "zhagnwei", "zwg",   "zhang  wei", "xian",         "xa",
          "xi an", "xia n",    "lichangchun", "lzc",      "oneil", "o",          "zhang wei guo"}) {
        QTest::newRow(typed) << QString::fromLatin1(typed);
    }
}

// The server's match of a reading, a regular expression, finds what the file's function finds.
void tst_Server::pinyinMatchesAsOnTheFile() {
    QFETCH(QString, typed);
    const QStringList readings = {u"zhang wei"_s, u"zhang wei guo"_s, u"xian"_s,
                                  u"xi an"_s,     u"li zhang chun"_s, u"o'neil"_s,
                                  u"zhao"_s,      u"wei"_s,           u"𠮷 zhang"_s};
    Connection c;
    QVERIFY(!c.open(uri_));
    const QString form = db::pinyin::typedForm(typed);
    const QString pattern = db::pinyin::readsAsPattern(form);
    for (const QString& reading : readings) {
        QSqlQuery q(c.database());
        QVERIFY(q.prepare(u"SELECT ? ~ ?"_s));
        q.addBindValue(reading);
        q.addBindValue(pattern);
        QVERIFY2(q.exec() && q.next(), qPrintable(q.lastError().text()));
        const QByteArray r = reading.toUtf8();
        const QByteArray t = form.toUtf8();
        QVERIFY2(q.value(0).toBool() == db::pinyin::readsAs({r.constData(), size_t(r.size())},
                                                            {t.constData(), size_t(t.size())}),
                 qPrintable(reading + u" / "_s + typed + u" / "_s + pattern));
    }
}

// The search for a name that holds a text, as the program words it, can be served by the
// server's trigram index of names, Chinese names too (the planner takes it once the table is
// large; here it is told to).
namespace {

// The server's plan for a query, its lines one after another. A server prepares no EXPLAIN:
// the bound values go into the text.
QString planOf(Connection& c, QString sql, const QVariantList& binds) {
    sql.prepend(u"EXPLAIN "_s);
    qsizetype at = 0;
    for (const QVariant& value : binds) {
        const QString literal = u'\'' + value.toString() + u'\'';
        at = sql.indexOf(u'?', at);
        sql.replace(at, 1, literal);
        at += literal.size();
    }
    QSqlQuery q(c.database());
    if (!q.exec(sql)) {
        return q.lastError().text();
    }
    QString plan;
    while (q.next()) {
        plan += q.value(0).toString() + u'\n';
    }
    return plan;
}

}  // namespace

void tst_Server::nameContainsSearchUsesTrigrams() {
    Connection c;
    QVERIFY(!c.open(uri_));
    QVERIFY(!c.execScript(u"SET enable_seqscan = off"_s));
    // Three characters or more by their trigrams; two among the names' pieces.
    for (const QString& column : {u"姓名"_s, u"配偶姓名"_s}) {
        for (const auto& [typed, index] : {std::pair{u"张三丰"_s, u"字"_s}, {u"三丰"_s, u"对"_s}}) {
            QVariantList binds;
            const QString where = db::whereClause({{column, Condition::Op::Contains, typed}}, &binds,
                                                  Connection::Engine::Server);
            const QString plan = planOf(c, u"SELECT rid FROM 客户详细资料"_s + where, binds);
            QVERIFY2(plan.contains(u"客户详细资料_%1_%2"_s.arg(column, index)),
                     qPrintable(typed + u'\n' + plan));
        }
    }
    exec(uri_,
         u"INSERT INTO 客户详细资料 (客户编号, 姓名) VALUES ('010', '张三丰'), ('011', 'Zhang SanFeng'), "
         "('012', '𠮷野')"_s);
    Recordset rs(c);
    QVERIFY(!rs.open(
        {u"客户详细资料"_s, {u"客户编号"_s}, {{u"姓名"_s, Condition::Op::Contains, u"三丰"_s}}, {}}));
    QCOMPARE(rs.recordCount(), 1);
    QVERIFY(!rs.open(
        {u"客户详细资料"_s, {u"客户编号"_s}, {{u"姓名"_s, Condition::Op::Contains, u"sanf"_s}}, {}}));
    QCOMPARE(rs.recordCount(), 1);
    // Two characters found as the like finds them: case folded, a character beyond the BMP
    // one character, a wildcard left to the like alone.
    for (const auto& [typed, found] : {std::pair{u"三丰"_s, 1},
                                       {u"ZH"_s, 1},
                                       {u"g "_s, 1},
                                       {u"丰z"_s, 0},
                                       {u"𠮷"_s, 1},
                                       {u"𠮷野"_s, 1},
                                       {u"%"_s, 6},
                                       {u"_a"_s, 1}}) {
        QVERIFY(!rs.open(
            {u"客户详细资料"_s, {u"客户编号"_s}, {{u"姓名"_s, Condition::Op::Contains, typed}}, {}}));
        QVERIFY2(rs.recordCount() == found, qPrintable(typed));
    }
}

// Two clerks add a client of one number at the same moment: the server takes the first, and
// refuses the second as a number already taken, blanks or not.
// A pinyin search walks the number index, which holds the names, their readings and the row
// id, and reads no client it passes over: for its first screen and for its list of ids.
void tst_Server::pinyinSearchWalksTheNumberIndexAlone() {
    Connection c;
    QVERIFY(!c.open(uri_));
    QVERIFY(!c.execScript(u"VACUUM 客户详细资料"_s));  // which rows every reader sees
    QVERIFY(!c.execScript(u"SET enable_seqscan = off"_s));
    const db::ListSql sql =
        db::listSql({{u"客户编号"_s, u"姓名"_s}, {{u"姓名"_s, Condition::Op::ContainsOrPinyin, u"zhang"_s}}},
                    db::CustomerListModel::kPageSize, Connection::Engine::Server);
    for (const QString& query : {sql.firstPage, sql.ids}) {
        const QString plan = planOf(c, query, sql.binds);
        QVERIFY2(plan.contains(u"Index Only Scan using \"客户详细资料_客户编号\""_s),
                 qPrintable(query + u'\n' + plan));
    }
}

void tst_Server::twoClerksAddingOneNumber() {
    Connection first;
    Connection second;
    QVERIFY(!first.open(uri_));
    QVERIFY(!second.open(uri_));
    QVERIFY(!first.begin());
    QVERIFY(!second.begin());
    QVERIFY(!first.exec(u"INSERT INTO 客户详细资料 (客户编号, 姓名) VALUES ('100', '甲')"_s));
    second.setBusyTimeout(300);  // the second waits for the first's commit, then fails
    QVERIFY(!first.commit());
    const db::DbError e = second.exec(u"INSERT INTO 客户详细资料 (客户编号, 姓名) VALUES (' 100　', '乙')"_s);
    QCOMPARE(e.code & 0xFF, int(db::kSqliteConstraint));
    QVERIFY2(e.detail.contains(u"23505"_s), qPrintable(e.detail));
    second.rollback();
    QCOMPARE(
        scalar(uri_, u"SELECT string_agg(姓名, ',') FROM 客户详细资料 WHERE trim(客户编号, ' 　') = '100'"_s)
            .toString(),
        u"甲"_s);
}

// The counts the tree reads are the counts of the clients after any write, whoever makes it:
// rows added, moved, saved, deleted and emptied, of a branch or of none, by two clerks at once.
void tst_Server::headCountsFollowEveryWrite() {
    const auto kept = [this] {
        return scalar(uri_,
                      u"SELECT coalesce(string_agg(coalesce(隶属营业厅::text, '-') || ':' || 人数, ' ' "
                      "ORDER BY 隶属营业厅 NULLS FIRST), '') FROM tavrell_head_counts WHERE 人数 <> 0"_s)
            .toString();
    };
    const auto counted = [this] {
        return scalar(uri_,
                      u"SELECT coalesce(string_agg(b || ':' || n, ' ' ORDER BY 隶属营业厅 NULLS FIRST), '') "
                      "FROM (SELECT 隶属营业厅, coalesce(隶属营业厅::text, '-') AS b, count(*) AS n "
                      "FROM 客户详细资料 GROUP BY 隶属营业厅) AS g"_s)
            .toString();
    };
    QCOMPARE(kept(), u"1:1 2:2"_s);
    for (const QString& sql : {u"INSERT INTO 客户详细资料 (客户编号, 姓名, 隶属营业厅) VALUES ('010', '甲', "
                               u"1), ('011', '乙', NULL), "
                               "('012', '丙', 1)"_s,
                               u"UPDATE 客户详细资料 SET 隶属营业厅 = 1 WHERE 客户编号 IN ('002', '011')"_s,
                               u"UPDATE 客户详细资料 SET 备注 = '复核' WHERE 隶属营业厅 = 1"_s,
                               u"UPDATE 客户详细资料 SET 隶属营业厅 = NULL WHERE 客户编号 = '001'"_s,
                               u"DELETE FROM 客户详细资料 WHERE 客户编号 IN ('003', '010')"_s}) {
        exec(uri_, sql);
        QCOMPARE(kept(), counted());
    }
    QCOMPARE(kept(), u"-:1 1:3"_s);
    // Two clerks adding to one branch at once: the second's add waits for the first's commit,
    // and both count.
    Connection first;
    QVERIFY(!first.open(uri_));
    QVERIFY(!first.begin());
    QVERIFY(!first.exec(u"INSERT INTO 客户详细资料 (客户编号, 姓名, 隶属营业厅) VALUES ('020', '丁', 2)"_s));
    db::DbError secondFailed;
    std::thread second([&] {
        Connection c;
        secondFailed = c.open(uri_);
        if (!secondFailed) {
            secondFailed = c.exec(
                u"INSERT INTO 客户详细资料 (客户编号, 姓名, 隶属营业厅) VALUES ('021', '戊', 2), "
                "('022', '己', 1)"_s);
        }
    });
    QTest::qWait(200);
    QVERIFY(!first.commit());
    second.join();
    QVERIFY2(!secondFailed, qPrintable(secondFailed.text()));
    QCOMPARE(kept(), u"-:1 1:4 2:2"_s);
    QCOMPARE(kept(), counted());
    exec(uri_, u"TRUNCATE 客户详细资料"_s);
    QCOMPARE(kept(), QString());
}

// Another clerk's commit comes between what a serializable transaction read and what it writes:
// the server gives the transaction up, and it runs once more on what is there now.
void tst_Server::conflictingTransactionRunsAgain() {
    Connection clerk;
    Connection other;
    QVERIFY(!clerk.open(uri_));
    QVERIFY(!other.open(uri_));
    int runs = 0;
    const db::DbError e = db::writeTransaction(clerk, [&]() -> db::DbError {
        ++runs;
        QSqlQuery q(clerk.database());
        if (db::DbError read = db::run(q, u"SELECT 层次 FROM 隶属营业厅 WHERE 隶属营业厅 = '东区'"_s)) {
            return read;
        }
        const qint64 level = q.next() ? q.value(0).toLongLong() : -1;
        q.finish();
        if (runs == 1 &&
            other.exec(u"UPDATE 隶属营业厅 SET 营业厅职责 = '别人改的' WHERE 隶属营业厅 = '东区'"_s)) {
            return {db::kSqliteError, u"the other clerk's change failed"_s};
        }
        return clerk.exec(u"UPDATE 隶属营业厅 SET 层次 = ? WHERE 隶属营业厅 = '东区'"_s, {level + 1});
    });
    QVERIFY2(!e, qPrintable(e.text()));
    QCOMPARE(runs, 2);
    QCOMPARE(
        scalar(uri_, u"SELECT 层次 || 营业厅职责 FROM 隶属营业厅 WHERE 隶属营业厅 = '东区'"_s).toString(),
        u"3别人改的"_s);
}

QTEST_GUILESS_MAIN(tst_Server)
#include "tst_server.moc"
