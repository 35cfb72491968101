// The backup and restore of the database file on real files: what a restore gives back,
// what it refuses, the files' modes, and a real process killed in the middle of either.
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCryptographicHash>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>
#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include "../support/FileBytes.h"
#include "../support/SpecialFiles.h"
#include "../support/TempDatabase.h"
#include "db/Backup.h"
#include "db/Schema.h"

using namespace Qt::StringLiterals;

namespace {

// Replaces whatever the path held, because WriteOnly truncates. It makes no folders, so the parent
// must exist. A failed write returns -1 and a short one fewer bytes, so either gives false.
bool writeBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The mask drops the file type and keeps the permission bits with setuid, setgid and sticky:
// 0100600 becomes 0600. A path that cannot be examined gives -1, which no real mode equals, so a
// comparison with 0600 fails on a missing file too.
int modeOf(const QString& path) {
    struct stat s {};
    return ::stat(QFile::encodeName(path).constData(), &s) == 0 ? int(s.st_mode & 07777) : -1;
}

// Every name in the folder and in its bak folder, hidden ones too.
QStringList entriesOf(const QString& folder) {
    QStringList out;
    for (const QString& sub : {QString(), u"bak"_s}) {
        const QDir dir(QDir(folder).filePath(sub));
        // QDir::System brings in FIFOs and broken links, which a plain listing leaves out. A
        // missing bak folder lists nothing. Names are sorted within each folder, the folder's own
        // first and then the bak/ ones, so two results can be compared as they are.
        for (const QString& name : dir.entryList(
                 QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name)) {
            out.append(sub.isEmpty() ? name : sub + u'/' + name);
        }
    }
    return out;
}

// The whole content of a database file as text: its version and id, every schema entry and
// every row of every table in rowid order. Empty when it cannot be read.
QString dumpOf(const QString& path) {
    // Connection names are shared by the whole process, and adding one already in use replaces it,
    // so each dump takes a new number.
    static int serial = 0;
    const QString name = u"dump-%1"_s.arg(++serial);
    QStringList out;
    {
        // The block ends before removeDatabase below: Qt wants no QSqlDatabase or QSqlQuery object
        // left on a connection when it is removed.
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, name);
        db.setDatabaseName(path);
        // Read-only, so a missing file fails to open instead of being created empty, and the dump
        // does not alter the file a test is about to compare.
        db.setConnectOptions(u"QSQLITE_OPEN_READONLY"_s);
        if (db.open()) {
            QSqlQuery q(db);
            QStringList tables;
            for (
                const QString& sql :
                {u"PRAGMA user_version"_s, u"PRAGMA application_id"_s,
                 u"SELECT type || ' ' || name || ' ' || ifnull(sql, '') FROM sqlite_master ORDER BY type, name"_s}) {
                // SQLite opens a file without reading it, so a file that is no database passes
                // open() and fails here, at the first statement that needs its header.
                if (!q.exec(sql)) {
                    return {};
                }
                while (q.next()) {
                    out.append(q.value(0).toString());
                }
            }
            // The names are collected first because the same query object then runs each table's
            // SELECT, which ends the result it was stepping through.
            q.exec(u"SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name"_s);
            while (q.next()) {
                tables.append(q.value(0).toString());
            }
            for (const QString& table : tables) {
                // The rowid is part of the dump, so rows that came back with the same values under
                // other rowids count as a difference.
                if (!q.exec(u"SELECT rowid, * FROM \"%1\" ORDER BY rowid"_s.arg(table))) {
                    return {};
                }
                while (q.next()) {
                    QStringList row{table};
                    for (int i = 0; i < q.record().count(); ++i) {
                        // A NULL is spelled out so that it does not look like an empty string,
                        // which toString() would give for both.
                        row.append(q.value(i).isNull() ? u"NULL"_s : q.value(i).toString());
                    }
                    out.append(row.join(u'|'));
                }
            }
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return out.join(u'\n');
}

// Branches, clients with long remarks, an account and the company: about rows clients.
void fill(const TempDatabase& d, int rows) {
    // The database must not hold these rows yet: the branches' ids 1 and 2 are fixed, and the
    // clients below refer to them through 隶属营业厅.
    d.exec(
        u"INSERT INTO 隶属营业厅 (id, 隶属营业厅, 上层营业厅, 层次) VALUES (1, '东区', '', 1), (2, '东一', '东区', 2)"_s);
    d.exec(u"INSERT INTO 公司信息 (公司名称, 电话) VALUES ('华信证券', '010-1234')"_s);
    d.addUser(u"管理员"_s, u"x"_s, true);
    // Clients run from K000001 up to rows, and the zero padding makes text order follow number
    // order, which the deletions by 客户编号 > 'K000100' rely on. Odd numbers go to branch 2, even
    // ones to branch 1. Each remark is 300 characters of three UTF-8 bytes, 900 bytes, so 2000
    // rows come to about 1.8 MB. The recursion starts from 1 unconditionally, so rows 0 would
    // still add one client.
    d.exec(
        u"WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
        u"INSERT INTO 客户详细资料 (客户编号, 姓名, 隶属营业厅, 备注) "
        u"SELECT printf('K%06d', i), '客户' || i, 1 + i % 2, printf('%.*c', 300, '备') FROM n"_s,
        {rows});
}

// Picks out temporary files and SQLite's side files by name, in the folder and in bak. The
// before-restore copy matches none of the patterns, so it may stay. An empty string means nothing
// was left; otherwise the names show up in the failed comparison.
QString leftoversIn(const QString& folder) {
    const QStringList found = entriesOf(folder).filter(QRegularExpression(u"tmp|journal|-wal|-shm"_s));
    return found.join(u' ');
}

// Runs one statement on a file through a connection of its own: another tool.
bool execOn(const QString& path, const QString& sql) {
    // One fixed name is enough here, since the connection is removed before each return. The inner
    // block ends the query and the database object before that removal.
    const QString name = u"tool"_s;
    bool done = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, name);
        db.setDatabaseName(path);
        QSqlQuery q(db);
        done = db.open() && q.exec(sql);
    }
    QSqlDatabase::removeDatabase(name);
    return done;
}

// Lower-case hex, 64 characters, the form sha256sum writes, so it can be compared with the start
// of a manifest line.
QByteArray sha256Hex(const QByteArray& bytes) {
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

// Whether the manifest beside backup, when there is one, is the backup's own checksum.
bool manifestFits(const QString& backup) {
    // A missing manifest counts as fitting. The two spaces after the sum belong to sha256sum's
    // line format; the file name that follows is not looked at here.
    const QString manifest = db::manifestPathFor(backup);
    return !QFileInfo::exists(manifest) || bytesOf(manifest).startsWith(sha256Hex(bytesOf(backup)) + "  ");
}

// Another program on the database: steady_writer in one of its modes, ended by closing its
// input. It has said "ready" once started.
struct Writer {
    // start() must come first and stop() ends the program in an orderly way. The destructor is for
    // a test that returns early at a failed check: without it the program could go on writing to,
    // or locking, a database whose test is over.
    QProcess process;
    bool start(const QStringList& args) {
        process.start(QString::fromUtf8(STEADY_WRITER), args);
        // Reading the "ready" line here also takes it out of the output, so stop() sees just what
        // came later. In lock mode the line means the lock is already held, so a test may go on at
        // once.
        return process.waitForReadyRead(30000) && process.readLine() == "ready\n";
    }
    // What it said at its end: "commits N failures M".
    QString stop() {
        // Closing its input is the signal the writer polls for. In lock mode with MS 0 it is also
        // what makes it roll back and let the lock go.
        process.closeWriteChannel();
        process.waitForFinished(30000);
        // Trimming drops the final newline, or the last piece of the split would be empty. Taking
        // the last line skips the "released" that lock mode prints before its counts.
        return QString::fromUtf8(process.readAllStandardOutput()).trimmed().split(u'\n').last();
    }
    ~Writer() {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished();
        }
    }
};

// A row's text changed in place, the length kept: one 备 of the remark of the row whose
// number is given becomes 甲. The engine keeps no checksum of its pages: the file stays sound.
QByteArray withChangedRemark(const QByteArray& bytes, const QByteArray& number) {
    QByteArray out = bytes;
    // The search runs over the raw bytes of the file, not through SQL, so the number must be
    // stored as plain text. From there the first 备 is taken.
    const qsizetype row = out.indexOf(number);
    const QByteArray remark = QStringLiteral("备").toUtf8();
    // The guard matters: a negative start makes indexOf count from the end of the array, and some
    // other row could be changed instead of none.
    const qsizetype at = row < 0 ? -1 : out.indexOf(remark, row);
    if (at < 0) {
        return {};
    }
    // Both characters take three bytes in UTF-8, so nothing after them moves and the record
    // lengths stored in the page still hold.
    out.replace(at, remark.size(), QStringLiteral("甲").toUtf8());
    return out;
}

}  // namespace

// Each test makes its own temporary databases, so none depends on what an earlier one left. A slot
// ending in _data supplies the rows for the slot of the same name without that ending, which runs
// once per row and fetches the columns by name.
class tst_Backup : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void backupThenRestoreGivesBackTheDatabase();
    void restoreRefuses_data();
    void restoreRefuses();
    void backupOfADamagedDatabaseKeepsTheOldBackup();
    void backupWhileAnotherProgramKeepsWriting();
    void backupUnderAnotherProgramsLockSaysSo();
    void writeFailureNamesTheFile_data();
    void writeFailureNamesTheFile();
    void changedRowInABackup_data();
    void changedRowInABackup();
    void walBackupComesBackInTheProgramsMode_data();
    void walBackupComesBackInTheProgramsMode();
    void leftoversOfDeadProcessesGo_data();
    void leftoversOfDeadProcessesGo();
    void killedBackupOrRestoreIsAllOrNothing_data();
    void killedBackupOrRestoreIsAllOrNothing();
};

// Runs once before the tests, and the programs they start inherit the mask. Under 022 a plain new
// file comes out as 0644, so the later checks for 0600 and 0700 show that the modes were set on
// purpose; under 077 they would pass by themselves.
void tst_Backup::initTestCase() {
    ::umask(022);  // the usual one, under which new files would be readable by all
}

// Follows one database through three states: 500 clients, then 100 after the first deletion, then
// none and a renamed company. The second backup holds the middle state, so the restore must bring
// back that one and keep the last in the before-restore copy.
void tst_Backup::backupThenRestoreGivesBackTheDatabase() {
    TempDatabase d;
    fill(d, 500);
    const QString backup = db::backupPathFor(d.path());
    QCOMPARE(backup, QDir(d.dir()).filePath(u"bak/人力资源.bak"_s));
    const QString atBackup = dumpOf(d.path());
    // Makes sure the dump holds real content. dumpOf gives an empty string on failure, and two
    // empty dumps would compare as equal.
    QVERIFY(atBackup.contains(u"K000500|客户500"_s));
    QList<int> seen;
    db::DbError e = db::backupDatabase(d.path(), backup, [&](int p) { seen.append(p); });
    QVERIFY2(!e, qPrintable(e.text()));
    // Progress may repeat a value but not fall, and must start at 0 and end at 100: 0, 40, 40, 100
    // passes, 0, 60, 40, 100 does not.
    QVERIFY(std::is_sorted(seen.cbegin(), seen.cend()) && seen.first() == 0 && seen.last() == 100);
    QCOMPARE(dumpOf(backup), atBackup);
    QCOMPARE(modeOf(QFileInfo(backup).absolutePath()), 0700);
    QCOMPARE(modeOf(backup), 0600);
    // A second backup replaces the first.
    d.exec(u"DELETE FROM 客户详细资料 WHERE 客户编号 > 'K000100'"_s);
    e = db::backupDatabase(d.path(), backup);
    QVERIFY2(!e, qPrintable(e.text()));
    const QString secondBackup = dumpOf(d.path());
    QCOMPARE(dumpOf(backup), secondBackup);

    d.exec(u"DELETE FROM 客户详细资料"_s);
    d.exec(u"UPDATE 公司信息 SET 公司名称 = '改过'"_s);
    const QString changed = dumpOf(d.path());
    e = db::restoreDatabase(backup, d.path());
    QVERIFY2(!e, qPrintable(e.text()));
    QCOMPARE(dumpOf(d.path()), secondBackup);
    // Stricter than the dump above: the restored file is the backup byte for byte, not merely a
    // database with the same rows.
    QCOMPARE(bytesOf(d.path()), bytesOf(backup));
    const QString kept = db::beforeRestorePathFor(d.path());
    QCOMPARE(kept, d.path() + u".before-restore"_s);
    QCOMPARE(dumpOf(kept), changed);
    QCOMPARE(modeOf(d.path()), 0600);
    QCOMPARE(modeOf(kept), 0600);
    // The whole listing is compared, hidden names included, so a forgotten temporary or journal
    // file fails the test as surely as a missing manifest.
    QCOMPARE(entriesOf(d.dir()), (QStringList{u"Data.mdb"_s, u"Data.mdb.before-restore"_s, u"bak"_s,
                                              u"bak/人力资源.bak"_s, u"bak/人力资源.bak.sha256"_s}));
    // The manifest is the one sha256sum reads.
    QProcess sha256sum;
    // The manifest names the backup without its folder, so sha256sum finds it only when run from
    // the bak folder.
    sha256sum.setWorkingDirectory(QFileInfo(backup).absolutePath());
    sha256sum.start(u"sha256sum"_s, {u"-c"_s, u"人力资源.bak.sha256"_s});
    QVERIFY(sha256sum.waitForFinished(30000));
    QCOMPARE(sha256sum.exitCode(), 0);
    QCOMPARE(QString::fromUtf8(sha256sum.readAllStandardOutput()), u"人力资源.bak: OK\n"_s);
    QCOMPARE(modeOf(db::manifestPathFor(backup)), 0600);
}

// kind tells the test how to make the unusable file, and said is a part of the message the refusal
// must contain. A new kind needs a branch in restoreRefuses() as well; without one, an empty file
// is written.
void tst_Backup::restoreRefuses_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("said");
    QTest::newRow("random bytes") << u"random"_s << u"备份文件不可用：文件不是数据库"_s;
    QTest::newRow("an empty file") << u"empty"_s << u"备份文件不可用：文件不是数据库"_s;
    QTest::newRow("the first 100 bytes of a backup") << u"head"_s << u"已被截断"_s;
    QTest::newRow("half a backup") << u"half"_s << u"已被截断"_s;
    QTest::newRow("a byte flipped in a page") << u"flipped"_s << u"备份文件已损坏（完整性检查未通过）"_s;
    QTest::newRow("another program's database") << u"foreign"_s << u"其他程序"_s;
    QTest::newRow("lacking a table") << u"no table"_s << u"缺少表"_s;
    QTest::newRow("lacking a column") << u"no column"_s << u"缺少列"_s;
    QTest::newRow("a newer version") << u"newer"_s << u"较新版本"_s;
    QTest::newRow("a directory") << u"directory"_s << u"文件夹"_s;
    QTest::newRow("a path that is not there") << u"missing"_s << u"备份文件不存在"_s;
    QTest::newRow("a FIFO") << u"fifo"_s << u"备份文件不是普通文件（是命名管道）"_s;
    QTest::newRow("a link loop") << u"loop"_s << u"备份文件是无法跟随的符号链接"_s;
}

// Makes one unusable backup file per row and asks for a restore over a healthy database. The
// refusal must give the right reason and leave the database's bytes and its folder as they were.
void tst_Backup::restoreRefuses() {
    QFETCH(QString, kind);
    QFETCH(QString, said);
    TempDatabase d;
    fill(d, 200);
    QTemporaryDir elsewhere;
    TempDatabase source;  // the good backup the broken ones are made from
    fill(source, 300);
    const QString good = elsewhere.filePath(u"good.bak"_s);
    QVERIFY(!db::backupDatabase(source.path(), good));
    const QByteArray goodBytes = bytesOf(good);
    const QString path = elsewhere.filePath(u"人力资源.bak"_s);

    QByteArray bytes;
    if (kind == u"random"_s) {
        bytes.resize(64 * 1024);
        // The fixed seed gives the same bytes on every run. The buffer is filled as 32-bit words:
        // 65536 bytes are 16384 of them.
        QRandomGenerator(7).fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
    } else if (kind == u"head"_s) {
        // 100 bytes are exactly SQLite's file header, so the file looks like a database, but the
        // pages its header counts are not there.
        bytes = goodBytes.left(100);
    } else if (kind == u"half"_s) {
        bytes = goodBytes.left(goodBytes.size() / 2);
    } else if (kind == u"flipped"_s) {
        // The page type of the client table's root page: a page no reader can take for a table.
        const int page =
            source.scalar(u"SELECT rootpage FROM sqlite_master WHERE name = '客户详细资料'"_s).toInt();
        const int size = source.scalar(u"PRAGMA page_size"_s).toInt();
        bytes = goodBytes;
        // Pages are numbered from 1, so page 5 of 4096 bytes starts at 4 * 4096 = 16384. The
        // number is read from source but used on the backup's bytes, so the backup must keep the
        // source's page layout. Flipping all bits turns a table page's type, 0x05 or 0x0D, into
        // 0xFA or 0xF2, which are no page types.
        bytes[qsizetype(page - 1) * size] = char(bytes[qsizetype(page - 1) * size] ^ 0xFF);
    } else if (kind == u"foreign"_s || kind == u"no table"_s || kind == u"no column"_s ||
               kind == u"newer"_s) {
        // These four are sound databases with the wrong content, so the integrity check alone
        // would not turn them away. The version is taken as kUserVersion + 1 so that it stays too
        // new when the schema's version goes up.
        const QStringList changes =
            kind == u"foreign"_s    ? QStringList{u"PRAGMA application_id = 305419896"_s}
            : kind == u"no table"_s ? QStringList{u"DROP TABLE 股票信息"_s}
            : kind == u"no column"_s
                ? QStringList{u"ALTER TABLE 公司信息 DROP COLUMN 网址"_s}
                : QStringList{u"PRAGMA user_version = %1"_s.arg(db::schema::kUserVersion + 1)};
        for (const QString& sql : changes) {
            source.exec(sql);
        }
        bytes = bytesOf(source.path());
    }
    // Declared outside the branch so that the entry object lives until the restore and the
    // separate check have both met it.
    std::unique_ptr<SpecialEntry> special;
    if (kind == u"fifo"_s || kind == u"loop"_s) {
        special = std::make_unique<SpecialEntry>(kind, path);
        QVERIFY(special->made());
    } else if (kind == u"directory"_s) {
        QVERIFY(QDir().mkdir(path));
    } else if (kind != u"missing"_s) {
        QVERIFY(writeBytes(path, bytes));
    }

    // Taken just before the attempt. The listing would also reveal a before-restore copy or a
    // temporary file made before the refusal.
    const QByteArray before = bytesOf(d.path());
    const QStringList entries = entriesOf(d.dir());
    const db::DbError e = db::restoreDatabase(path, d.path());
    QVERIFY(e);
    QVERIFY2(e.description.contains(said), qPrintable(e.text()));
    QCOMPARE(bytesOf(d.path()), before);
    QCOMPARE(entriesOf(d.dir()), entries);
    // The same refusal without a restore.
    QCOMPARE(db::checkBackup(path).description.contains(said), true);
}

// A good backup is made first and the live file damaged afterwards. The second backup must notice
// the damage before it replaces anything, or the last good copy would be lost with the database.
void tst_Backup::backupOfADamagedDatabaseKeepsTheOldBackup() {
    TempDatabase d;
    fill(d, 300);
    const QString backup = db::backupPathFor(d.path());
    QVERIFY(!db::backupDatabase(d.path(), backup));
    const QByteArray old = bytesOf(backup);
    const int page = d.scalar(u"SELECT rootpage FROM sqlite_master WHERE name = '客户详细资料'"_s).toInt();
    const int size = d.scalar(u"PRAGMA page_size"_s).toInt();
    QByteArray bytes = bytesOf(d.path());
    // The same damage as the "flipped" case of restoreRefuses(), here done to the live database:
    // the first byte of the client table's root page.
    bytes[qsizetype(page - 1) * size] = char(bytes[qsizetype(page - 1) * size] ^ 0xFF);
    QVERIFY(writeBytes(d.path(), bytes));
    const db::DbError e = db::backupDatabase(d.path(), backup);
    QVERIFY2(e.description.contains(u"数据库已损坏（完整性检查未通过）"_s) &&
                 e.description.contains(u"原来的备份未作改动"_s),
             qPrintable(e.text()));
    QCOMPARE(bytesOf(backup), old);
    QCOMPARE(leftoversIn(d.dir()), QString());
}

void tst_Backup::leftoversOfDeadProcessesGo_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("removed");
    // A process id no process has: beyond the largest the kernel hands out.
    const QString dead = u"4194999"_s;
    // The parent process runs for as long as the test does, so its id stands for another program
    // still at work on its copy, whose file must not be taken away.
    const QString alive = QString::number(::getppid());
    QTest::newRow("backup, dead") << u"bak/.人力资源.bak.tmp-"_s + dead << true;
    QTest::newRow("backup journal, dead") << u"bak/.人力资源.bak.tmp-"_s + dead + u"-journal"_s << true;
    QTest::newRow("restore copy, dead") << u".Data.mdb.restore-tmp-"_s + dead << true;
    QTest::newRow("safety copy, dead") << u".Data.mdb.before-restore.tmp-"_s + dead << true;
    QTest::newRow("restore copy, running") << u".Data.mdb.restore-tmp-"_s + alive << false;
    QTest::newRow("another file") << u".Data.mdb.tmp-notes"_s << false;
    QTest::newRow("the tool's new file") << u".Data.mdb.tmp-"_s + dead + u"-1f"_s << false;
    QTest::newRow("restore copy's WAL, dead") << u".Data.mdb.restore-tmp-"_s + dead + u"-wal"_s << true;
    QTest::newRow("restore copy's shared memory, dead")
        << u".Data.mdb.restore-tmp-"_s + dead + u"-shm"_s << true;
    QTest::newRow("manifest, dead") << u"bak/.人力资源.bak.sha256.tmp-"_s + dead << true;
    QTest::newRow("upgrade's safety copy, dead") << u".Data.mdb.v1.bak.tmp-"_s + dead << true;
    QTest::newRow("upgrade's safety copy, running") << u".Data.mdb.v1.bak.tmp-"_s + alive << false;
}

// Plants one file under the row's name and runs the cleanup. The content is a single letter in
// every case, so it is the name, with the process id in it, that makes the difference between the
// rows.
void tst_Backup::leftoversOfDeadProcessesGo() {
    QFETCH(QString, name);
    QFETCH(bool, removed);
    TempDatabase d;
    // Some of the names lie in bak, and writeBytes does not create folders.
    QVERIFY(QDir(d.dir()).mkdir(u"bak"_s));
    const QString path = QDir(d.dir()).filePath(name);
    QVERIFY(writeBytes(path, "x"));
    db::removeBackupLeftovers(d.path());
    QCOMPARE(!QFileInfo::exists(path), removed);
    QVERIFY(QFileInfo::exists(d.path()));
}

// Three backups run while another program commits every 20 to 100 ms. Each must succeed and pass
// the check, the writer must not fail once, and the last backup must hold exactly the commits up
// to one moment.
void tst_Backup::backupWhileAnotherProgramKeepsWriting() {
    TempDatabase d;
    fill(d, 60000);  // about 60 MB: a copy takes longer than the writer's pauses
    const QString backup = db::backupPathFor(d.path());
    Writer writer;
    QVERIFY(writer.start({d.path(), u"commit"_s, u"20"_s, u"100"_s}));
    // Counted after the writer has said "ready" and before the first backup starts, so it is the
    // least the backup may hold. The LIKE picks the writer's clients, since those of fill() begin
    // with K.
    const qint64 before =
        d.scalar(u"SELECT count(*) FROM 客户详细资料 WHERE 客户编号 LIKE 'W%'"_s).toLongLong();
    for (int run = 0; run < 3; ++run) {
        const db::DbError e = db::backupDatabase(d.path(), backup);
        QVERIFY2(!e, qPrintable(e.text()));
        QVERIFY(!db::checkBackup(backup));
        QVERIFY(manifestFits(backup));
    }
    const QString said = writer.stop();
    const QRegularExpressionMatch counts =
        QRegularExpression(u"^commits (\\d+) failures (\\d+)$"_s).match(said);
    QVERIFY2(counts.hasMatch(), qPrintable(said));
    QCOMPARE(counts.captured(2).toInt(), 0);  // the writer waited, never failed
    const qint64 after =
        d.scalar(u"SELECT count(*) FROM 客户详细资料 WHERE 客户编号 LIKE 'W%'"_s).toLongLong();
    // Each commit adds one client, so the rows found must equal the number of commits the writer
    // reports.
    QCOMPARE(after, counts.captured(1).toLongLong());
    // The backup holds one state: every commit up to some moment of the copy.
    const QString name = u"written"_s;
    {
        QSqlDatabase copy = QSqlDatabase::addDatabase(u"QSQLITE"_s, name);
        copy.setDatabaseName(backup);
        QVERIFY(copy.open());
        QSqlQuery q(copy);
        QVERIFY(
            q.exec(
                u"SELECT count(*), ifnull(max(客户编号), 'W') FROM 客户详细资料 WHERE 客户编号 LIKE 'W%'"_s) &&
            q.next());
        const qint64 written = q.value(0).toLongLong();
        QVERIFY(written >= before && written <= after);
        // The writer numbers its clients from W000000 and had no failures, so there are no gaps: 5
        // rows must end at W000004. A copy mixing two moments could hold a later client while
        // lacking an earlier one, and the highest number would then exceed the count less one.
        QCOMPARE(q.value(1).toString(),
                 written == 0 ? u"W"_s : u"W%1"_s.arg(written - 1, 6, 10, QChar(u'0')));
    }
    QSqlDatabase::removeDatabase(name);
}

void tst_Backup::backupUnderAnotherProgramsLockSaysSo() {
    TempDatabase d;
    fill(d, 200);
    const QString backup = db::backupPathFor(d.path());
    QVERIFY(!db::backupDatabase(d.path(), backup));
    const QByteArray old = bytesOf(backup);
    Writer holder;
    // With MS 0 the lock is held until stop() closes the input, so the backup cannot outwait it,
    // however long it tries.
    QVERIFY(holder.start({d.path(), u"lock"_s, u"0"_s}));
    const db::DbError e = db::backupDatabase(d.path(), backup);
    QVERIFY2(e.description.startsWith(u"数据库正被其他程序锁定"_s) && e.description.contains(d.path()),
             qPrintable(e.text()));
    // "not an error" is SQLite's text for a successful result. Finding it here would mean that the
    // message was read after the failure had been overwritten by a later call.
    QVERIFY2(!e.detail.contains(u"not an error"_s), qPrintable(e.detail));
    // 5 is SQLITE_BUSY, the code for a lock held by another connection.
    QVERIFY2(e.detail.startsWith(u"SQLite 5: "_s), qPrintable(e.detail));
    QCOMPARE(bytesOf(backup), old);
    QVERIFY(manifestFits(backup));
    holder.stop();
    QCOMPARE(leftoversIn(d.dir()), QString());
}

void tst_Backup::writeFailureNamesTheFile_data() {
    QTest::addColumn<bool>("restore");
    // %1 stands for the path of the file that could not be written, filled in by the test once the
    // runner's process id is known.
    QTest::addColumn<QString>("said");
    QTest::newRow("backup") << false << u"无法写入备份文件：%1。文件超过了允许的大小。"_s;
    QTest::newRow("restore") << true << u"无法在数据库旁写入恢复用的副本：%1。文件超过了允许的大小。"_s;
}

// The disk is full for the runner as far as its files may grow: a limit on the size of the
// files it writes, which the system enforces as it does a full disk.
void tst_Backup::writeFailureNamesTheFile() {
    QFETCH(bool, restore);
    QFETCH(QString, said);
    TempDatabase d;
    fill(d, 2000);  // about 2 MB
    const QString backup = db::backupPathFor(d.path());
    TempDatabase other;
    // 2500 clients against 2000 make the old backup differ from what a new one would hold, so
    // finding it unchanged shows that the failed run did not replace it.
    fill(other, 2500);
    QVERIFY(!db::backupDatabase(other.path(), backup));  // a backup differing from the database
    const QByteArray database = bytesOf(d.path());
    const QByteArray oldBackup = bytesOf(backup);
    const QStringList entries = entriesOf(d.dir());

    QProcess runner;
    // The modifier runs in the child between fork and exec, so the limit binds the runner and not
    // the test. An ignored signal stays ignored across exec.
    runner.setChildProcessModifier([] {
        // 512 KiB is well under the 2 MB to be copied, so the write fails partway, after part of
        // the copy has been written.
        const rlimit limit{512 * 1024, 512 * 1024};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        ::signal(SIGXFSZ, SIG_IGN);  // the write fails instead of ending the process
    });
    runner.start(QString::fromUtf8(BACKUP_RUNNER), restore ? QStringList{u"restore"_s, backup, d.path()}
                                                           : QStringList{u"backup"_s, d.path(), backup});
    // Read while the runner is still going, since QProcess reports 0 once the process has ended.
    // The restore puts this id into its copy's name.
    const qint64 pid = runner.processId();
    QVERIFY(runner.waitForFinished(30000));
    QCOMPARE(runner.exitCode(), 1);
    const QString told = QString::fromUtf8(runner.readAllStandardError());
    // A backup reports the file the user asked for, a restore the hidden copy it was writing
    // beside the database.
    const QString written = restore ? QDir(d.dir()).filePath(u".Data.mdb.restore-tmp-%1"_s.arg(pid)) : backup;
    QVERIFY2(told.contains(said.arg(written)), qPrintable(told));
    // A failed write must not be told as a failure to read, which would send the user to the wrong
    // file.
    QVERIFY2(!told.contains(u"无法读取"_s), qPrintable(told));
    QCOMPARE(bytesOf(d.path()), database);
    QCOMPARE(bytesOf(backup), oldBackup);
    QVERIFY(manifestFits(backup));
    QCOMPARE(entriesOf(d.dir()), entries);
}

void tst_Backup::changedRowInABackup_data() {
    QTest::addColumn<bool>("manifest");
    QTest::newRow("the program's backup, with its checksum") << true;
    QTest::newRow("a backup from elsewhere, without one") << false;
}

void tst_Backup::changedRowInABackup() {
    QFETCH(bool, manifest);
    TempDatabase d;
    fill(d, 500);
    const QString backup = db::backupPathFor(d.path());
    QVERIFY(!db::backupDatabase(d.path(), backup));
    const QByteArray changed = withChangedRemark(bytesOf(backup), "K000321");
    QVERIFY(!changed.isEmpty());
    // Only the backup is rewritten. Its manifest still carries the sum of the old bytes, and that
    // mismatch is what the first row tests.
    QVERIFY(writeBytes(backup, changed));
    if (!manifest) {
        QVERIFY(QFile::remove(db::manifestPathFor(backup)));
    }
    // Makes the database differ from the backup, so a restore that did nothing could not pass for
    // one that worked.
    d.exec(u"DELETE FROM 客户详细资料 WHERE 客户编号 > 'K000100'"_s);
    const QByteArray before = bytesOf(d.path());
    const db::DbError e = db::restoreDatabase(backup, d.path());
    if (manifest) {
        QVERIFY2(e.description.startsWith(u"备份文件与它的校验文件不符，可能已被改动或损坏，不能恢复："_s) &&
                     e.description.contains(db::manifestPathFor(backup)),
                 qPrintable(e.text()));
        QCOMPARE(bytesOf(d.path()), before);
        QCOMPARE(db::checkBackup(backup).description, e.description);
    } else {
        // Nothing can tell the change: the full check passes, and the file is restored.
        QVERIFY2(!e, qPrintable(e.text()));
        QCOMPARE(bytesOf(d.path()), changed);
        // Exactly one client carries the changed character, which shows that the altered row came
        // through the restore.
        QCOMPARE(d.scalar(u"SELECT count(*) FROM 客户详细资料 WHERE 备注 LIKE '%甲%'"_s).toInt(), 1);
    }
    QCOMPARE(leftoversIn(d.dir()), QString());
}

void tst_Backup::walBackupComesBackInTheProgramsMode_data() {
    QTest::addColumn<bool>("walBackup");
    QTest::addColumn<bool>("walDatabase");
    QTest::newRow("a backup in WAL mode") << true << false;
    QTest::newRow("over a database in WAL mode") << false << true;
    QTest::newRow("both") << true << true;
}

// Whichever side was in WAL mode, the restored database must use the rollback journal, hold the
// backup's rows and, after the cleanup, have no -wal or -shm file beside it.
void tst_Backup::walBackupComesBackInTheProgramsMode() {
    QFETCH(bool, walBackup);
    QFETCH(bool, walDatabase);
    TempDatabase d;
    fill(d, 300);
    const QString backup = db::backupPathFor(d.path());
    QVERIFY(!db::backupDatabase(d.path(), backup));
    const QString atBackup = dumpOf(backup);
    if (walBackup) {
        // Another tool switched it; its checksum no longer fits, so it goes.
        QVERIFY(execOn(backup, u"PRAGMA journal_mode = WAL"_s));
        // Bytes 18 and 19 of an SQLite header are the write and read versions: 2 means WAL, 1 the
        // rollback journal. This confirms that the switch reached the file before the test relies
        // on it.
        QCOMPARE(bytesOf(backup).mid(18, 2), QByteArray("\x02\x02", 2));
        QVERIFY(QFile::remove(db::manifestPathFor(backup)));
    }
    if (walDatabase) {
        QVERIFY(execOn(d.path(), u"PRAGMA journal_mode = WAL"_s));
    }
    // In WAL mode a commit goes to the -wal file first, so this deletion may not be in the main
    // file yet when the restore makes its safety copy.
    d.exec(u"DELETE FROM 客户详细资料"_s);
    const db::DbError e = db::restoreDatabase(backup, d.path());
    QVERIFY2(!e, qPrintable(e.text()));
    QCOMPARE(bytesOf(d.path()).mid(18, 2), QByteArray("\x01\x01", 2));  // the rollback journal
    QCOMPARE(dumpOf(d.path()), atBackup);
    const QString kept = dumpOf(db::beforeRestorePathFor(d.path()));  // with its last change
    // The safety copy must hold the state just before the restore: the company still there, the
    // clients gone. Asking for the company also rules out an empty dump, which would lack K000001
    // as well.
    QVERIFY(kept.contains(u"公司信息|"_s) && !kept.contains(u"K000001"_s));
    db::removeBackupLeftovers(d.path());
    QCOMPARE(leftoversIn(d.dir()), QString());
    QCOMPARE(d.scalar(u"PRAGMA journal_mode"_s).toString(), u"delete"_s);
}

void tst_Backup::killedBackupOrRestoreIsAllOrNothing_data() {
    QTest::addColumn<bool>("restore");
    QTest::newRow("backup") << false;
    QTest::newRow("restore") << true;
}

// Times a few undisturbed runs, then starts 24 more and kills each at a random moment. Whatever
// the moment, the target must be wholly the old file or wholly the new one, the source untouched,
// and what is left over removable.
void tst_Backup::killedBackupOrRestoreIsAllOrNothing() {
    QFETCH(bool, restore);
    constexpr int kRuns = 24;
    constexpr quint32 kSeed = 20240612;
    // The live database and an older backup of it that differs from it.
    TempDatabase master;
    fill(master, 4000);
    const QString masterBackup = master.dir() + u"/master.bak"_s;
    QVERIFY(!db::backupDatabase(master.path(), masterBackup));
    master.exec(u"DELETE FROM 客户详细资料 WHERE 客户编号 > 'K001000'"_s);
    master.exec(u"INSERT INTO 客户详细资料 (客户编号, 姓名, 隶属营业厅) VALUES ('N1', '新客户', 2)"_s);
    const QByteArray oldDatabase = bytesOf(master.path());
    const QByteArray oldBackup = bytesOf(masterBackup);
    const QString databaseDump = dumpOf(master.path());
    // If the two states were equal, the checks below could not tell an old file from a new one.
    QVERIFY(databaseDump != dumpOf(masterBackup));

    QTemporaryDir runs;
    QVERIFY(runs.isValid());
    struct Paths {
        QString database, backup;
    };
    // A fresh folder with the database and its backup; the runner started on them.
    const auto start = [&](QProcess& runner, int run) {
        const QString folder = runs.filePath(u"run-%1"_s.arg(run));
        Paths p{folder + u"/Data.mdb"_s, folder + u"/bak/人力资源.bak"_s};
        // Both files are written from memory, so every run starts from the same bytes. No manifest
        // is laid beside the backup, so one found after a kill was written by that run.
        if (!QDir().mkpath(folder + u"/bak"_s) || !writeBytes(p.database, oldDatabase) ||
            !writeBytes(p.backup, oldBackup)) {
            return Paths{};
        }
        const QStringList args = restore ? QStringList{u"restore"_s, p.backup, p.database}
                                         : QStringList{u"backup"_s, p.database, p.backup};
        runner.start(QString::fromUtf8(BACKUP_RUNNER), args);
        // Waiting for "ready" keeps the runner's start-up out of the measured time and out of the
        // delay before the kill. An empty Paths tells the caller that the start failed.
        if (!runner.waitForReadyRead(30000) || runner.readLine() != "ready\n") {
            return Paths{};
        }
        return p;
    };

    std::vector<qint64> whole;
    for (int run = 0; run < 3; ++run) {
        QProcess runner;
        QElapsedTimer clock;
        // The timing runs are numbered -1, -2 and -3, so their folders do not collide with run-0
        // to run-23 of the kills.
        const Paths p = start(runner, -1 - run);
        clock.start();
        QVERIFY(!p.database.isEmpty());
        QVERIFY(runner.waitForFinished(30000));
        whole.push_back(clock.nsecsElapsed() / 1000);
        QVERIFY2(runner.exitCode() == 0, runner.readAllStandardError().constData());
    }
    // Sorted so that whole[1] is the median, which one slow run does not shift: 9000, 10000 and
    // 30000 µs give 10000, and a span of 20000.
    std::sort(whole.begin(), whole.end());
    const qint64 spanUs = 2 * whole[1];  // half the kills land before the end, half after
    qInfo("the %s runs %lld µs; kills within %lld µs, seed %u", restore ? "restore" : "backup", whole[1],
          spanUs, kSeed);

    // Backup and restore get different seeds, so they are not killed at the same sequence of
    // fractions of their spans.
    QRandomGenerator random(kSeed + (restore ? 1 : 0));
    int oldSeen = 0;
    int newSeen = 0;
    for (int run = 0; run < kRuns; ++run) {
        QProcess runner;
        const Paths p = start(runner, run);
        QVERIFY(!p.database.isEmpty());
        const qint64 delayUs = qint64(random.bounded(quint32(spanUs)));
        QThread::usleep(quint64(delayUs));
        // On Unix this is SIGKILL, which a process cannot catch, so the runner gets no chance to
        // tidy up. It may also have ended already, which the exit status below tells apart.
        runner.kill();
        QVERIFY(runner.waitForFinished(30000));
        const bool finished = runner.exitStatus() == QProcess::NormalExit;
        QVERIFY2(!finished || runner.exitCode() == 0, runner.readAllStandardError().constData());
        const QString where = u"run %1, killed after %2 µs"_s.arg(run).arg(delayUs);
        const QByteArray database = bytesOf(p.database);
        const QByteArray backup = bytesOf(p.backup);
        bool isNew = false;
        if (restore) {
            QCOMPARE(backup, oldBackup);
            QVERIFY2(database == oldDatabase || database == oldBackup, qPrintable(where));
            isNew = database == oldBackup;
        } else {
            QCOMPARE(database, oldDatabase);
            // A new backup is judged by its dump, since it need not match the database's file byte
            // for byte. The restored database above is compared by bytes, because a restore puts
            // the backup's own bytes in place.
            QVERIFY2(backup == oldBackup || dumpOf(p.backup) == databaseDump, qPrintable(where));
            isNew = backup != oldBackup;
        }
        // A runner that ended by itself must have done its work: the old file is acceptable only
        // after a kill.
        QVERIFY2(!finished || isNew, qPrintable(where));
        // A manifest beside the backup is always its own: a restore never refuses a good one.
        QVERIFY2(manifestFits(p.backup), qPrintable(where));
        (isNew ? newSeen : oldSeen) += 1;
        // The next start clears what the killed one left.
        db::removeBackupLeftovers(p.database);
        // The runner was waited for above, so its process is gone and the cleanup may take its
        // files.
        QVERIFY2(leftoversIn(QFileInfo(p.database).absolutePath()).isEmpty(),
                 qPrintable(where + u": "_s + leftoversIn(QFileInfo(p.database).absolutePath())));
    }
    // The two counts are reported and not checked, because how the kills fall depends on the
    // machine's speed at the time.
    qInfo("%d runs killed: %d left the old file, %d the new one", kRuns, oldSeen, newSeen);
}

// A main without a GUI, so the tests need no display. The moc file is included below because the
// Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(tst_Backup)
#include "tst_backup.moc"
