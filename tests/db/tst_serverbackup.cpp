// The backup of a database on a PostgreSQL server and its restore: the server's own archive
// with its checksum beside it, restored in one transaction over the program's schema, refused
// while another desk uses the database, and a damaged or foreign backup refused as a file's is.
#include <sys/stat.h>

#include <QCryptographicHash>
#include <QProcess>
#include <QtTest>
#include <optional>

#include "../support/TempDatabase.h"
#include "db/Backup.h"
#include "db/Connection.h"

using namespace Qt::StringLiterals;

namespace {

// Two branches, three clients and a notice.
void fill(const TempDatabase& db) {
    db.exec(
        u"INSERT INTO 隶属营业厅 (id, 隶属营业厅, 上层营业厅, 层次) VALUES (1, '总部', '', 1), "
        "(2, '东区', '总部', 2)"_s);
    db.exec(
        u"INSERT INTO 客户详细资料 (客户编号, 姓名, 隶属营业厅) VALUES ('1001', '张伟', 1), "
        "('1002', '李娜', 2), ('1003', '王芳', 2)"_s);
    db.exec(u"INSERT INTO \"Note\" (\"Note\", \"isDay\") VALUES ('年度复核', '2026-12-01 09:00')"_s);
}

// What the restore must bring back exactly: every client with its key and version, the
// branches and the notices.
QStringList state(const TempDatabase& db) {
    QStringList rows;
    for (
        const QString& sql :
        {u"SELECT rid || ' ' || 客户编号 || ' ' || 姓名 || ' ' || 隶属营业厅 || ' v' || rowversion FROM 客户详细资料 ORDER BY rid"_s,
         u"SELECT id || ' ' || 隶属营业厅 FROM 隶属营业厅 ORDER BY id"_s,
         u"SELECT \"ID\" || ' ' || \"Note\" FROM \"Note\" ORDER BY \"ID\""_s}) {
        for (const QVariant& v : db.column(sql)) {
            rows.append(v.toString());
        }
    }
    return rows;
}

QByteArray sha256Of(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly)
               ? QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex()
               : QByteArray();
}

}  // namespace

class tst_ServerBackup : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { qputenv("TAVRELL_TEST_ENGINE", "server"); }
    void backupThenRestore();
    void refusals_data();
    void refusals();
    void aLockTakenDuringTheRestoreEndsIt();
    void restoresIntoAnEmptyDatabase();
};

void tst_ServerBackup::backupThenRestore() {
    TempDatabase db;
    fill(db);
    const QString backup = db::backupPathFor(db.path());
    QVERIFY(backup.startsWith(db.dir()));  // the desk's own folder, not the working folder
    const QStringList before = state(db);
    QCOMPARE(db::backupDatabase(db.path(), backup).text(), QString());
    QVERIFY(db::isServerBackup(backup));
    // The manifest in sha256sum's form, and both files the owner's alone.
    QFile manifest(db::manifestPathFor(backup));
    QVERIFY(manifest.open(QIODevice::ReadOnly));
    QCOMPARE(manifest.readAll(), sha256Of(backup) + "  " + QFileInfo(backup).fileName().toUtf8() + '\n');
    for (const QString& file : {backup, db::manifestPathFor(backup)}) {
        QCOMPARE(QFileInfo(file).permissions() & 0x0077, QFileDevice::Permissions());
    }
    QCOMPARE(db::checkBackup(backup).text(), QString());

    // Changed after the backup: a client renamed, one deleted, a branch gone, a notice added.
    db.exec(u"UPDATE 客户详细资料 SET 姓名 = '张卫' WHERE 客户编号 = '1001'"_s);
    db.exec(u"DELETE FROM 客户详细资料 WHERE 客户编号 = '1003'"_s);
    db.exec(u"DELETE FROM 隶属营业厅 WHERE id = 2"_s);
    db.exec(u"INSERT INTO \"Note\" (\"Note\", \"isDay\") VALUES ('停机维护', '2026-12-20 09:00')"_s);
    const QStringList changed = state(db);
    db.letGo();
    QCOMPARE(db::restoreDatabase(backup, db.path()).text(), QString());
    QCOMPARE(state(db), before);

    // The restored database is the program's: it opens, numbers new rows after the old ones
    // and counts the versions of other programs' writes.
    db::Connection program;
    QCOMPARE(program.open(db.path()).text(), QString());
    program.close();
    QCOMPARE(db.scalar(u"INSERT INTO 隶属营业厅 (隶属营业厅, 上层营业厅, 层次) VALUES ('西区', '总部', 2) "
                       "RETURNING id"_s)
                 .toInt(),
             3);
    db.exec(u"UPDATE 客户详细资料 SET 姓名 = '李丽' WHERE 客户编号 = '1002'"_s);
    QCOMPARE(db.scalar(u"SELECT rowversion FROM 客户详细资料 WHERE 客户编号 = '1002'"_s).toInt(), 2);

    // The database as it was before the restore is kept, and restores as any backup does
    // (without a manifest: read whole first).
    const QString kept = db::beforeRestorePathFor(db.path());
    QVERIFY(db::isServerBackup(kept));
    db.letGo();
    QCOMPARE(db::restoreDatabase(kept, db.path()).text(), QString());
    QCOMPARE(state(db), changed);
}

void tst_ServerBackup::refusals_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("said");
    QTest::newRow("another desk connected")
        << u"desk"_s << u"数据库正被其他用户使用（另有 1 个连接），无法恢复。"_s;
    QTest::newRow("changed after its checksum") << u"changed"_s << u"备份文件与它的校验文件不符"_s;
    QTest::newRow("cut short, no checksum") << u"cut"_s << u"备份文件已损坏，无法读取："_s;
    QTest::newRow("a database file") << u"file"_s << u"备份文件不是服务器数据库的备份（pg_dump 的归档）："_s;
    QTest::newRow("another database's archive") << u"foreign"_s << u"备份文件不是完整的本程序数据库："_s;
}

// Each refusal leaves the database as it was and keeps no copy of it.
void tst_ServerBackup::refusals() {
    QFETCH(QString, kind);
    QFETCH(QString, said);
    TempDatabase db;
    fill(db);
    QString backup = db::backupPathFor(db.path());
    QCOMPARE(db::backupDatabase(db.path(), backup).text(), QString());
    db.exec(u"DELETE FROM 客户详细资料 WHERE 客户编号 = '1003'"_s);
    const QStringList changed = state(db);
    std::optional<OtherProgram> desk;
    if (kind == u"desk"_s) {
        desk.emplace(db.path());
    } else if (kind == u"changed"_s || kind == u"cut"_s) {
        QFile file(backup);
        QVERIFY(file.open(QIODevice::ReadWrite));
        const QByteArray bytes = file.readAll();
        if (kind == u"cut"_s) {
            QVERIFY(file.resize(bytes.size() / 2));
            QVERIFY(QFile::remove(db::manifestPathFor(backup)));
        } else {
            QVERIFY(file.seek(bytes.size() - 1));
            file.write(QByteArray(1, char(bytes.back() ^ 1)));
        }
    } else if (kind == u"file"_s) {
        backup = db.dir() + u"/other.bak"_s;
        db::Connection file;
        QCOMPARE(file.open(backup, db::Connection::Mode::CreateNew).text(), QString());
    } else {
        // The server's own database of administration, dumped by pg_dump as it is.
        backup = db.dir() + u"/postgres.bak"_s;
        QString uri = db.path();
        uri.replace(QRegularExpression(u"^postgresql:///[^?]*"_s), u"postgresql:///postgres"_s);
        QCOMPARE(QProcess::execute(u"pg_dump"_s,
                                   {u"--format=custom"_s, u"--file="_s + backup, u"--dbname="_s + uri}),
                 0);
    }
    db.letGo();
    const db::DbError e = db::restoreDatabase(backup, db.path());
    QVERIFY2(e.description.startsWith(said), qPrintable(e.description));
    QCOMPARE(state(db), changed);
    QVERIFY(!QFileInfo::exists(db::beforeRestorePathFor(db.path())));
}

// Another desk that takes a lock after the restore looked: the restore is ended rather than
// left waiting on it, and nothing of it stays.
void tst_ServerBackup::aLockTakenDuringTheRestoreEndsIt() {
    TempDatabase db;
    fill(db);
    const QString backup = db::backupPathFor(db.path());
    QCOMPARE(db::backupDatabase(db.path(), backup).text(), QString());
    db.exec(u"DELETE FROM 客户详细资料 WHERE 客户编号 = '1003'"_s);
    const QStringList changed = state(db);
    db.letGo();
    std::optional<OtherProgram> desk;
    const db::DbError e = db::restoreDatabase(backup, db.path(), [&](int percent) {
        if (percent >= 60 && !desk) {
            desk.emplace(db.path());
            desk->exec(u"BEGIN"_s);
            desk->exec(u"LOCK TABLE \"Note\" IN ACCESS SHARE MODE"_s);
        }
    });
    QVERIFY2(e.description.startsWith(u"数据库正被其他用户使用，无法恢复，数据库未作改动。"_s),
             qPrintable(e.description));
    desk.reset();
    QCOMPARE(state(db), changed);
}

// A backup brought to a new server: restored into a database that has no tables yet.
void tst_ServerBackup::restoresIntoAnEmptyDatabase() {
    TempDatabase source;
    fill(source);
    const QString backup = db::backupPathFor(source.path());
    QCOMPARE(db::backupDatabase(source.path(), backup).text(), QString());
    TempDatabase target;
    target.exec(u"SET client_min_messages = warning"_s);
    target.exec(u"DROP SCHEMA public CASCADE"_s);
    target.exec(u"CREATE SCHEMA public"_s);
    target.letGo();
    QCOMPARE(db::restoreDatabase(backup, target.path()).text(), QString());
    QCOMPARE(state(target), state(source));
    QVERIFY(!QFileInfo::exists(db::beforeRestorePathFor(target.path())));
    db::Connection program;
    QCOMPARE(program.open(target.path()).text(), QString());
}

QTEST_GUILESS_MAIN(tst_ServerBackup)
#include "tst_serverbackup.moc"
