// Files of an older version are upgraded when the program opens them: a safety copy first,
// then every step in one transaction, every row kept.
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QtTest>

#include "../support/FileBytes.h"
#include "../support/TempDatabase.h"
#include "../support/LegacyDatabases.h"
#include "db/Connection.h"
#include "db/Schema.h"

using db::Connection;
using namespace Qt::StringLiterals;

namespace {

// Rows of a query on a read-only connection of its own, outside the code under test.
QList<QVariantList> query(const QString& path, const QString& sql) {
    static int serial = 0;
    const QString name = u"reader-%1"_s.arg(++serial);
    QList<QVariantList> out;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, name);
        db.setDatabaseName(path);
        db.setConnectOptions(u"QSQLITE_OPEN_READONLY"_s);
        QSqlQuery q(db);
        if (!db.open() || !q.exec(sql)) {
            qWarning() << sql << q.lastError().text() << db.lastError().text();
        }
        while (q.next()) {
            QVariantList row;
            for (int i = 0; i < q.record().count(); ++i) {
                row.append(q.value(i));
            }
            out.append(row);
        }
    }
    QSqlDatabase::removeDatabase(name);
    return out;
}

// Runs statements separated by ';' on a connection of its own, to damage a file on purpose.
bool execute(const QString& path, const QString& sql) {
    const QString name = u"writer"_s;
    bool done = true;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, name);
        db.setDatabaseName(path);
        done = db.open();
        QSqlQuery q(db);
        for (const QString& statement : sql.split(u';')) {
            if (done && !q.exec(statement)) {
                qWarning() << statement << q.lastError().text();
                done = false;
            }
        }
    }
    QSqlDatabase::removeDatabase(name);
    return done;
}

QStringList texts(const QString& path, const QString& sql) {
    QStringList out;
    for (const QVariantList& row : query(path, sql)) {
        out.append(row.value(0).toString());
    }
    return out;
}

QStringList tablesOf(const QString& path) {
    return texts(path, u"SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name"_s);
}

// The rows of table, in the columns the table has in reference (the upgrade may add some).
QList<QVariantList> rowsOf(const QString& path, const QString& table, const QString& reference) {
    const QStringList columns = texts(reference, u"SELECT name FROM pragma_table_info('%1')"_s.arg(table));
    return query(path, u"SELECT %1 FROM %2 ORDER BY rowid"_s.arg(Connection::quoteIdentifiers(columns),
                                                                 Connection::quoteIdentifier(table)));
}

// Everything a file holds: its objects, header values and every row.
QList<QVariantList> contentsOf(const QString& path) {
    QList<QVariantList> out = query(path, u"SELECT type, name, sql FROM sqlite_master ORDER BY type, name"_s);
    out += query(path, u"PRAGMA user_version"_s);
    out += query(path, u"PRAGMA application_id"_s);
    for (const QString& table : tablesOf(path)) {
        out += rowsOf(path, table, path);
    }
    return out;
}

// The views and indexes, as the database keeps their definitions.
QList<QVariantList> programObjectsOf(const QString& path) {
    return query(path,
                 u"SELECT type, name, tbl_name, sql FROM sqlite_master WHERE type IN ('index', 'view') "
                 "AND sql IS NOT NULL ORDER BY name"_s);
}

int modeOf(const QString& path) {
    struct stat s {};
    return ::stat(QFile::encodeName(path).constData(), &s) == 0 ? int(s.st_mode & 07777) : -1;
}

QStringList entriesOf(const QString& dir) {
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

}  // namespace

Q_DECLARE_METATYPE(legacy::Kind)

class TestUpgrade : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void upgradesKeepingEveryRow_data();
    void upgradesKeepingEveryRow();
    void failedUpgradeLeavesTheFileAsItWas();
    void refusesWhatItCannotUpgrade_data();
    void refusesWhatItCannotUpgrade();
};

void TestUpgrade::initTestCase() {
    ::umask(022);  // the usual one, under which new files would be readable by all
}

void TestUpgrade::upgradesKeepingEveryRow_data() {
    QTest::addColumn<legacy::Kind>("kind");
    QTest::addColumn<int>("version");
    QTest::addColumn<bool>("copyThere");  // a file of the safety copy's name exists already
    QTest::newRow("version 1") << legacy::Kind::Version1 << 1 << false;
    QTest::newRow("the tables and view alone") << legacy::Kind::TablesOnly << 0 << false;
    QTest::newRow("version 1, its safety copy's name taken") << legacy::Kind::Version1 << 1 << true;
}

void TestUpgrade::upgradesKeepingEveryRow() {
    QFETCH(legacy::Kind, kind);
    QFETCH(int, version);
    QFETCH(bool, copyThere);
    QTemporaryDir dir;
    const QString path = dir.filePath(u"Data.mdb"_s);
    QVERIFY(legacy::make(kind, path));
    const QString original = dir.filePath(u"original"_s);
    QVERIFY(QFile::copy(path, original));
    const QString copyName = path + u".v%1.bak"_s.arg(version);
    if (copyThere) {
        QFile taken(copyName);
        QVERIFY(taken.open(QIODevice::WriteOnly) && taken.write("someone's file") > 0);
    }

    // Looking does not upgrade.
    {
        Connection reader;
        const db::DbError e = reader.open(path, Connection::Mode::ReadOnly);
        QVERIFY2(!e, qPrintable(e.text()));
        QCOMPARE(reader.upgradedFrom(), -1);
    }
    QCOMPARE(bytesOf(path), bytesOf(original));

    const QStringList before = entriesOf(dir.path());
    Connection c;
    const db::DbError e = c.open(path);
    QVERIFY2(!e, qPrintable(e.text()));
    QCOMPARE(c.upgradedFrom(), version);
    const QString copy = copyThere ? copyName + u".2"_s : copyName;
    QCOMPARE(c.safetyCopyPath(), copy);
    QCOMPARE(db::schema::missing(c), QStringList());
    c.close();

    // The copy holds the old file whole, for its owner only; nothing else was written beside it.
    QStringList expected = before + QStringList{QFileInfo(copy).fileName()};
    expected.sort();
    QCOMPARE(entriesOf(dir.path()), expected);
    QCOMPARE(contentsOf(copy), contentsOf(original));
    QCOMPARE(modeOf(copy), 0600);
    if (copyThere) {
        QCOMPARE(bytesOf(copyName), QByteArray("someone's file"));
    }

    for (const QString& table : tablesOf(original)) {
        QVERIFY(!rowsOf(original, table, original).isEmpty() || table == u"sqlite_sequence"_s);
        QVERIFY2(rowsOf(path, table, original) == rowsOf(original, table, original), qPrintable(table));
    }
    // The program's own views and indexes, as a new file has them, and the columns that may
    // hold nulls.
    TempDatabase fresh;
    QCOMPARE(programObjectsOf(path), programObjectsOf(fresh.path()));
    // Old files' nulls fit: these columns take them now.
    const QStringList takeNulls = {u"客户详细资料.隶属营业厅"_s, u"客户详细资料.照片路径"_s, u"客户详细资料.结束类别"_s,
                                   u"客户详细资料.股票信息"_s,   u"公司信息.公司名称"_s,     u"公司信息.商标"_s,
                                   u"Note.isDay"_s};
    for (const QString& column : takeNulls) {
        const QStringList parts = column.split(u'.');
        QCOMPARE(query(path, u"SELECT \"notnull\" FROM pragma_table_info('%1') WHERE name = '%2'"_s.arg(parts[0], parts[1]))
                     .value(0)
                     .value(0)
                     .toInt(),
                 0);
    }
    // A client row without branch, photo or end category, as old files hold them.
    QVERIFY(execute(path, u"INSERT INTO 客户详细资料 (客户编号, 姓名, 隶属营业厅, 照片路径, 结束类别, 股票信息) "
                          "VALUES ('n1', '无', NULL, NULL, NULL, NULL)"_s));
    QCOMPARE(query(path, u"PRAGMA user_version"_s).value(0).value(0).toInt(), db::schema::kUserVersion);
    QCOMPARE(query(path, u"PRAGMA application_id"_s).value(0).value(0).toInt(), db::schema::kApplicationId);
    QCOMPARE(query(path, u"PRAGMA integrity_check"_s).value(0).value(0).toString(), u"ok"_s);

    // Once is enough.
    const QByteArray upgraded = bytesOf(path);
    const QStringList after = entriesOf(dir.path());
    QVERIFY(!c.open(path));
    QCOMPARE(c.upgradedFrom(), -1);
    QCOMPARE(c.safetyCopyPath(), QString());
    c.close();
    QCOMPARE(entriesOf(dir.path()), after);
    QCOMPARE(bytesOf(path), upgraded);
}

void TestUpgrade::failedUpgradeLeavesTheFileAsItWas() {
    QTemporaryDir dir;
    const QString path = dir.filePath(u"Data.mdb"_s);
    QVERIFY(legacy::make(legacy::Kind::TablesOnly, path, true));  // two accounts of one name
    const QByteArray before = bytesOf(path);

    Connection c;
    const db::DbError e = c.open(path);
    QVERIFY(e);
    QVERIFY(!c.isOpen());
    QVERIFY2(e.description.contains(u"升级失败"_s) && e.description.contains(u"系统管理员.用户名"_s) &&
                 e.description.contains(u"重复"_s),
             qPrintable(e.text()));
    QVERIFY2(e.detail.contains(u"UNIQUE"_s), qPrintable(e.detail));
    QCOMPARE(bytesOf(path), before);
    QVERIFY(!QFileInfo::exists(path + u"-journal"_s));
    QVERIFY(e.description.contains(QDir::toNativeSeparators(path + u".v0.bak"_s)));
    QCOMPARE(contentsOf(path + u".v0.bak"_s), contentsOf(path));  // the safety copy stays
}

void TestUpgrade::refusesWhatItCannotUpgrade_data() {
    QTest::addColumn<legacy::Kind>("kind");
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("named");  // what the refusal says
    QTest::newRow("a table missing") << legacy::Kind::TablesOnly << u"DROP TABLE 可查询列表清单"_s
                                     << u"缺少表：可查询列表清单"_s;
    QTest::newRow("a column missing")
        << legacy::Kind::TablesOnly
        << u"DROP VIEW v客户详细资料;ALTER TABLE 客户详细资料 DROP COLUMN 照片路径"_s
        << u"缺少列：客户详细资料.照片路径"_s;
    QTest::newRow("a lookup's column renamed")
        << legacy::Kind::TablesOnly << u"ALTER TABLE 民族 RENAME COLUMN 民族 TO 名称"_s
        << u"缺少列：民族.民族"_s;
    QTest::newRow("version 1 without its view")
        << legacy::Kind::Version1 << u"DROP VIEW v客户详细资料"_s << u"缺少视图：v客户详细资料"_s;
    QTest::newRow("another program's")
        << legacy::Kind::TablesOnly << u"PRAGMA application_id = 12345"_s << u"不是本程序的数据库"_s;
    QTest::newRow("a newer version") << legacy::Kind::Version1 << u"PRAGMA user_version = 99"_s
                                     << u"较新版本"_s;
}

void TestUpgrade::refusesWhatItCannotUpgrade() {
    QFETCH(legacy::Kind, kind);
    QFETCH(QString, change);
    QFETCH(QString, named);
    QTemporaryDir dir;
    const QString path = dir.filePath(u"Data.mdb"_s);
    QVERIFY(legacy::make(kind, path));
    QVERIFY(execute(path, change));
    const QByteArray before = bytesOf(path);

    Connection c;
    const db::DbError e = c.open(path);
    QVERIFY(e);
    QVERIFY2(e.description.contains(named), qPrintable(e.text()));
    QCOMPARE(bytesOf(path), before);
    QCOMPARE(entriesOf(dir.path()), QStringList{u"Data.mdb"_s});  // no safety copy of a refused file
}

QTEST_GUILESS_MAIN(TestUpgrade)
#include "tst_upgrade.moc"
