// Files of an older version are upgraded when the program opens them: a safety copy first,
// then every step in one transaction, every row kept.
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include "../support/FileBytes.h"
#include "../support/LegacyDatabases.h"
#include "../support/TempDatabase.h"
#include "db/Backup.h"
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
    return query(
        path,
        u"SELECT type, name, tbl_name, sql FROM sqlite_master WHERE type IN ('index', 'view', 'trigger') "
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
    void clientsSharingANumberKeepThemAfterTheUpgrade();
    void refusesWhatItCannotUpgrade_data();
    void refusesWhatItCannotUpgrade();
    void upgradeTellsItsProgress();
    void killedUpgradeLeavesNoHalfSafetyCopy();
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
    // Each row keeps its number as the key of its table, at version 1.
    for (const QString& table : tablesOf(original)) {
        if (table == u"sqlite_sequence"_s) {
            continue;
        }
        QCOMPARE(
            query(path,
                  u"SELECT count(*) FROM pragma_table_info('%1') WHERE pk = 1 AND type = 'INTEGER'"_s.arg(
                      table))
                .value(0)
                .value(0)
                .toInt(),
            1);
        QCOMPARE(query(path, u"SELECT rowid, rowversion FROM \"%1\" ORDER BY rowid"_s.arg(table)),
                 query(original, u"SELECT rowid, 1 FROM \"%1\" ORDER BY rowid"_s.arg(table)));
    }
    // Every client has the readings of its names.
    QCOMPARE(query(path,
                   u"SELECT 姓名, 姓名拼音, 姓名首字母, 配偶姓名拼音, 配偶姓名首字母 FROM 客户详细资料 "
                   "ORDER BY rowid"_s),
             (QList<QVariantList>{{u"张伟"_s, u"zhang wei"_s, u"zw"_s, u""_s, u""_s},
                                  {u"王芳"_s, u"wang fang"_s, u"wf"_s, u""_s, u""_s},
                                  {u"李娜"_s, u"li na"_s, u"ln"_s, u""_s, u""_s}}));
    // The program's own views and indexes, as a new file has them, and the columns that may
    // hold nulls.
    TempDatabase fresh;
    QCOMPARE(programObjectsOf(path), programObjectsOf(fresh.path()));
    // Old files' nulls fit: these columns take them now.
    const QStringList takeNulls = {u"客户详细资料.隶属营业厅"_s,
                                   u"客户详细资料.照片路径"_s,
                                   u"客户详细资料.结束类别"_s,
                                   u"客户详细资料.股票信息"_s,
                                   u"公司信息.公司名称"_s,
                                   u"公司信息.商标"_s,
                                   u"Note.isDay"_s};
    for (const QString& column : takeNulls) {
        const QStringList parts = column.split(u'.');
        QCOMPARE(query(path, u"SELECT \"notnull\" FROM pragma_table_info('%1') WHERE name = '%2'"_s.arg(
                                 parts[0], parts[1]))
                     .value(0)
                     .value(0)
                     .toInt(),
                 0);
    }
    // A client row without branch, photo or end category, as old files hold them.
    QVERIFY(execute(path,
                    u"INSERT INTO 客户详细资料 (客户编号, 姓名, 隶属营业厅, 照片路径, 结束类别, 股票信息) "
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

// Numbers are unique from version 7 on. A file whose clients share one from before keeps them
// and a number index that is not unique; a new client still cannot take a number in use.
void TestUpgrade::clientsSharingANumberKeepThemAfterTheUpgrade() {
    QTemporaryDir dir;
    const QString path = dir.filePath(u"Data.mdb"_s);
    QVERIFY(legacy::make(legacy::Kind::Version1, path));
    QVERIFY(execute(
        path,
        u"INSERT INTO 客户详细资料 (客户编号, 姓名, 隶属营业厅) SELECT ' ' || 客户编号, '重号', 隶属营业厅 FROM 客户详细资料"_s));
    const qint64 clients = query(path, u"SELECT count(*) FROM 客户详细资料"_s).value(0).value(0).toLongLong();
    Connection c;
    const db::DbError e = c.open(path);
    QVERIFY2(!e, qPrintable(e.text()));
    c.close();
    QCOMPARE(query(path, u"SELECT count(*) FROM 客户详细资料"_s).value(0).value(0).toLongLong(), clients);
    QCOMPARE(
        query(path,
              u"SELECT \"unique\" FROM pragma_index_list('客户详细资料') WHERE name = '客户详细资料_编号'"_s),
        (QList<QVariantList>{{0}}));
    QCOMPARE(query(path, u"PRAGMA integrity_check"_s).value(0).value(0).toString(), u"ok"_s);

    // A file without shared numbers has the unique index: a second client of a number is refused.
    TempDatabase fresh;
    fresh.exec(u"INSERT INTO 客户详细资料 (客户编号, 姓名) VALUES ('001', '甲')"_s);
    QVERIFY(!execute(fresh.path(), u"INSERT INTO 客户详细资料 (客户编号, 姓名) VALUES ('　001 ', '乙')"_s));
    QCOMPARE(fresh.count(u"客户详细资料"_s), 1);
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
    QTest::newRow("version 1 without a lookup table")
        << legacy::Kind::Version1 << u"DROP TABLE 户口性质"_s << u"缺少表：户口性质"_s;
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

namespace {

// A version-1 file of clients with long remarks: a copy of it takes a while.
bool makeLargeVersion1(const QString& path, int clients) {
    return legacy::make(legacy::Kind::Version1, path) &&
           execute(path,
                   u"WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                   "INSERT INTO 客户详细资料 (客户编号, 姓名, 隶属营业厅, 备注) "
                   "SELECT printf('L%07d', i), '客户' || i, 1 + i % 2, printf('%.*c', 900, 'x') FROM n"_s.arg(
                       clients));
}

}  // namespace

void TestUpgrade::upgradeTellsItsProgress() {
    QTemporaryDir dir;
    const QString path = dir.filePath(u"Data.mdb"_s);
    QVERIFY(makeLargeVersion1(path, 2000));
    QList<int> seen;
    Connection c;
    c.setUpgradeProgress([&](int percent) { seen.append(percent); });
    const db::DbError e = c.open(path);
    QVERIFY2(!e, qPrintable(e.text()));
    QCOMPARE(c.upgradedFrom(), 1);
    QVERIFY2(std::is_sorted(seen.cbegin(), seen.cend()), qPrintable(QVariant::fromValue(seen).toString()));
    QVERIFY(seen.size() >= 5);
    QVERIFY(seen.first() <= 40 && seen.last() == 100);
    QVERIFY(std::any_of(seen.cbegin(), seen.cend(), [](int p) { return p > 40 && p < 100; }));  // the steps
}

// The database tool killed while it writes the safety copy, caught as soon as a file of the
// copy shows in the folder: the copy's name never stands for a half copy, what the kill left
// goes at the next start, and the next upgrade writes the copy under its own name.
void TestUpgrade::killedUpgradeLeavesNoHalfSafetyCopy() {
    QTemporaryDir dir;
    const QString master = dir.filePath(u"master.mdb"_s);
    QVERIFY(makeLargeVersion1(master, 30000));  // about 30 MB
    const QByteArray original = bytesOf(master);
    int caughtMidCopy = 0;
    for (int run = 0; run < 4; ++run) {
        const QString folder = dir.filePath(u"run-%1"_s.arg(run));
        QVERIFY(QDir().mkpath(folder));
        const QString path = folder + u"/Data.mdb"_s;
        QVERIFY(QFile::copy(master, path));
        const QString copy = path + u".v1.bak"_s;
        QProcess tool;
        tool.start(QString::fromUtf8(TAVRELL_DB_TOOL), {u"upgrade"_s, path});
        QVERIFY(tool.waitForStarted());
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 30000 && tool.state() == QProcess::Running &&
               entriesOf(folder).filter(u"v1.bak"_s).isEmpty()) {
            QThread::usleep(100);
        }
        tool.kill();
        QVERIFY(tool.waitForFinished(30000));
        const QStringList left = entriesOf(folder);
        if (!left.filter(u".tmp-"_s).isEmpty()) {
            ++caughtMidCopy;
        }
        const QString where = u"run %1: %2"_s.arg(run).arg(left.join(u' '));
        QVERIFY2(!QFileInfo::exists(copy + u"-journal"_s), qPrintable(where));
        if (QFileInfo::exists(copy)) {
            QVERIFY2(bytesOf(copy) == original, qPrintable(where));
        }
        // The next start.
        db::removeBackupLeftovers(path);
        QVERIFY2(entriesOf(folder).filter(u".tmp-"_s).isEmpty(), qPrintable(where));
        const bool hadCopy = QFileInfo::exists(copy);
        Connection c;
        const db::DbError e = c.open(path);
        QVERIFY2(!e, qPrintable(e.text()));
        if (!hadCopy) {
            QCOMPARE(c.upgradedFrom(), 1);
            QCOMPARE(c.safetyCopyPath(), copy);
        }
        c.close();
        QVERIFY2(!QFileInfo::exists(copy + u".2"_s), qPrintable(where));
        QCOMPARE(bytesOf(copy), original);
    }
    qInfo("%d of 4 kills landed while the safety copy was being written", caughtMidCopy);
    QVERIFY(caughtMidCopy > 0);
}

QTEST_GUILESS_MAIN(TestUpgrade)
#include "tst_upgrade.moc"
