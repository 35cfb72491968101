// The database tool, run as a real process on files in a temporary folder; what it writes
// is read back with SQLite.

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTest>
#include <optional>

#include "../support/LegacyDatabases.h"
#include "../support/PgCluster.h"
#include "../support/SpecialFiles.h"
#include "db/Backup.h"
#include "db/Connection.h"
#include "db/Password.h"
#include "db/Pinyin.h"
#include "db/Schema.h"
#include "db/ServerAddress.h"

using namespace Qt::Literals::StringLiterals;

namespace {

// Has a space and characters outside ASCII, so a test that uses it also carries these through the
// environment, the tool and the hash.
const QString kPassword = u"s3cret 密码"_s;
// Some queries below spell this name out in their SQL, so a change here has to be made there too.
const QString kAdmin = u"管理员"_s;

// exitCode stays -1 unless the tool ended normally. A crash or a timeout therefore matches none of
// the codes the tests expect (0, 1 or 2), and err says what happened.
struct Run {
    int exitCode = -1;
    QString out;
    QString err;
    QString all() const { return out + err; }
};

QString toolPath() {
    // With the variable unset this gives /tavrell-db, and initTestCase() stops at its check of the
    // executable.
    return qEnvironmentVariable("TAVRELL_BINARY_DIR") + u"/tavrell-db"_s;
}

// Runs the tool with stdin a pipe (never a terminal) and the password variable set to
// password, or unset.
Run runTool(const QStringList& args, const std::optional<QString>& password = kPassword,
            int timeoutMs = 120000) {
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Removed first, so that a value in the environment of whoever runs the tests cannot stand in
    // where a test wants none. Unset (nullopt) and set but empty are two cases here, and
    // create_refusesWithoutPassword() tries both.
    env.remove(u"TAVRELL_ADMIN_PASSWORD"_s);
    if (password) {
        env.insert(u"TAVRELL_ADMIN_PASSWORD"_s, *password);
    }
    process.setProcessEnvironment(env);
    process.start(toolPath(), args);
    // The tool meets the end of input at once if it reads, so a question it should not ask cannot
    // hold up the test.
    process.closeWriteChannel();
    Run run;
    // A tool still running after timeoutMs also comes here, and the QProcess destructor then kills
    // it. What it had written is not kept in the result.
    if (!process.waitForFinished(timeoutMs) || process.exitStatus() != QProcess::NormalExit) {
        run.err = u"the tool did not finish normally: "_s + process.errorString();
        return run;
    }
    run.exitCode = process.exitCode();
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

// Runs the tool with stdin a terminal (a pseudo-terminal whose other end is here) and no
// password variable, typing each answer once the tool has asked for a password. echoed
// gets what the terminal showed of the typing.
Run runOnTerminal(const QStringList& args, const QStringList& answers, QByteArray* echoed) {
    Run run;
    // O_NOCTTY keeps the pseudo-terminal from becoming the controlling terminal of the test
    // process. grantpt() and unlockpt() must both have succeeded before the other end can be
    // opened.
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
        run.err = u"no pseudo-terminal"_s;
        if (master >= 0) {
            close(master);
        }
        return run;
    }
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(u"TAVRELL_ADMIN_PASSWORD"_s);
    process.setProcessEnvironment(env);
    // Only standard input is the terminal. Output and errors stay pipes, so the questions are read
    // from standard error, and what can be read at master is what the terminal echoed.
    process.setStandardInputFile(QString::fromLocal8Bit(ptsname(master)));
    process.start(toolPath(), args);
    QByteArray err;
    // One limit for all the answers together, not 30 seconds for each.
    QDeadlineTimer deadline(30000);
    for (qsizetype i = 0; i < answers.size(); ++i) {
        // Answer i waits until i + 1 questions have appeared: the first for one, the second for
        // two. Typed earlier, it could arrive while the terminal still echoes. The bytes read so
        // far are decoded anew each time, so a character split between two reads is whole on the
        // next round.
        while (QString::fromUtf8(err).count(u"密码："_s) <= i && process.state() != QProcess::NotRunning &&
               !deadline.hasExpired()) {
            // At most a tenth of a second, so that an ended process or the passed deadline is
            // noticed soon.
            process.waitForReadyRead(100);
            err += process.readAllStandardError();
        }
        // The newline stands for the Enter key; a terminal hands its input on line by line.
        const QByteArray line = answers.at(i).toUtf8() + '\n';
        if (write(master, line.constData(), size_t(line.size())) != line.size()) {
            break;
        }
    }
    // Reached after a failed write or a passed deadline too, so that the test can still show what
    // the tool said.
    process.waitForFinished(60000);
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    // The questions were taken from the pipe while typing, so what is still unread goes after
    // them.
    run.err = QString::fromUtf8(err + process.readAllStandardError());
    // Without O_NONBLOCK the read could wait for good when there is no more echo. The loop ends
    // when nothing is left or the read fails, as it does on Linux once the other end is closed.
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    char buffer[4096];
    for (ssize_t n; (n = read(master, buffer, sizeof buffer)) > 0;) {
        echoed->append(buffer, n);
    }
    close(master);
    return run;
}

// A missing or unreadable file gives the same empty bytes as an empty one, so where that
// difference matters a test must also ask whether the file exists.
QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The permission bits with set-user-id, set-group-id and sticky, or -1 when the file cannot be
// examined. A symbolic link is followed.
int modeOf(const QString& path) {
    struct stat s {};
    return ::stat(QFile::encodeName(path).constData(), &s) == 0 ? int(s.st_mode & 07777) : -1;
}

// Hidden entries are included, so that a forgotten temporary file shows. The order is by name with
// capitals first, and expected lists must be written that way: Data.mdb before copies.
QStringList entriesOf(const QString& dir) {
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// Replaces what the file held. A short write counts as a failure, so a fixture is never half there
// unnoticed.
bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A read-only SQLite connection of its own, for reading back what the tool wrote.
class Reader {
public:
    // Several readers live at the same time in some tests, and Qt would replace a connection added
    // under a name already in use, so a counter numbers them.
    explicit Reader(const QString& path) : name_(u"reader-%1"_s.arg(++counter_)) {
        // For a server the program's own connection does the opening, and rows() reaches it by its
        // name. server_ has to live as long as the reader, since the connection goes with it.
        if (db::isServerUri(path)) {
            server_ = std::make_unique<db::Connection>();
            if (const db::DbError e = server_->open(path, db::Connection::Mode::ReadOnly)) {
                // A failure to open is only noted. The queries then fail as well and return
                // nothing, so a test sees it in errors or by finding no rows.
                errors.append(e.text());
            }
            name_ = server_->connectionName();
            return;
        }
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, name_);
        db.setDatabaseName(path);
        // Read-only, so reading back neither creates a missing file nor changes the one under
        // test.
        db.setConnectOptions(u"QSQLITE_OPEN_READONLY"_s);
        if (!db.open()) {
            errors.append(db.lastError().text());
        }
    }
    ~Reader() {
        if (server_) {
            return;  // the connection closes itself
        }
        QSqlDatabase::database(name_, false).close();
        QSqlDatabase::removeDatabase(name_);
    }
    // Returns the rows in the order of the query. A failed query gives an empty list and an entry
    // in errors, so two failed reads compare equal; tests that compare two databases first make
    // sure that there are rows.
    QList<QVariantList> rows(const QString& sql) {
        QList<QVariantList> out;
        QSqlQuery q(QSqlDatabase::database(name_, false));
        if (!q.exec(sql)) {
            errors.append(sql + u": "_s + q.lastError().text());
            return out;
        }
        while (q.next()) {
            QVariantList row;
            for (int i = 0; i < q.record().count(); ++i) {
                // NULL becomes an invalid QVariant while an empty text stays a value. Tests tell
                // the two apart with isNull(), since toString() gives an empty text for both.
                row.append(q.isNull(i) ? QVariant() : q.value(i));
            }
            out.append(row);
        }
        return out;
    }
    QVariantList column(const QString& sql) {
        QVariantList out;
        for (const QVariantList& row : rows(sql)) {
            out.append(row.value(0));
        }
        return out;
    }
    QStringList texts(const QString& sql) {
        QStringList out;
        for (const QVariant& v : column(sql)) {
            out.append(v.toString());
        }
        return out;
    }
    // Invalid when there is no row. toInt() makes 0 of that, so a test that expects a count of 0
    // must look at errors as well, or a missing table would pass for an empty one.
    QVariant scalar(const QString& sql) { return column(sql).value(0); }
    QStringList errors;

private:
    static inline int counter_ = 0;
    QString name_;
    std::unique_ptr<db::Connection> server_;
};

// An empty database from the program's own schema, made without the tool.
bool makeSchemaDatabase(const QString& path, const QStringList& changes = {}) {
    db::Connection connection;
    // Both calls return an error that counts as true when something went wrong; create() runs only
    // after a successful open().
    if (connection.open(path, db::Connection::Mode::CreateNew) || db::schema::create(connection)) {
        return false;
    }
    // The statements run in the order given and the first failure ends the work, leaving the file
    // as it then is. Callers use them to break the schema, to set its version or to add rows.
    for (const QString& sql : changes) {
        if (db::DbError e = connection.exec(sql)) {
            qWarning() << sql << e.description;
            return false;
        }
    }
    return true;
}

// The check character of a resident ID number, computed here on its own.
QChar idCheck(const QString& id) {
    // One weight for each of the first 17 digits. The weighted sum modulo 11 is the place in the
    // string below: a sum of 145 leaves 2, which gives X, and a sum of 7 gives 5. The caller must
    // make sure that there are at least 17 digits, as at() does not check.
    const int weights[] = {7, 9, 10, 5, 8, 4, 2, 1, 6, 3, 7, 9, 10, 5, 8, 4, 2};
    int sum = 0;
    for (int i = 0; i < 17; ++i) {
        sum += id.at(i).digitValue() * weights[i];
    }
    return u"10X98765432"_s.at(sum % 11);
}

// The order counts: it is compared with the list the database itself keeps, read by rowid. Each
// table has a column of its own name, which lets demo_lookups() use one name for both.
const QStringList kLookupTables = {u"民族"_s,     u"籍贯"_s,     u"政治面貌"_s, u"户口性质"_s, u"行政级别"_s,
                                   u"银行名称"_s, u"工资等级"_s, u"结束类别"_s, u"股票信息"_s};

}  // namespace

// Qt Test runs the slots in the order they are declared, after initTestCase(); a slot ending in
// _data supplies the rows for the one named without it. The demo and the generated database are
// made once and shared, so a test may only read them. Those that change the demo, such as
// passwd(), work on a copy.
class TestTavrellDb : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void onAServer();

    void create_makesEmptyDatabaseWithSuperUser();
    void create_refusesExistingFile_data();
    void create_refusesExistingFile();
    void create_refusesWithoutPassword_data();
    void create_refusesWithoutPassword();
    void create_asksOnTerminal_data();
    void create_asksOnTerminal();
    void misuse_data();
    void misuse();
    void help();

    void demo_passesCheck();
    void demo_accounts();
    void demo_company();
    void demo_lookups_data();
    void demo_lookups();
    void demo_branches();
    void demo_clients();
    void demo_clientNames();
    void demo_idNumbers();
    void demo_contracts();
    void demo_notices();
    void demo_isDeterministic();

    void generate_passesCheck();
    void generate_branches();
    void generate_clients();
    void generate_isDeterministic();

    void filesMadeAreTheOwnersOnly();

    void check_refuses_data();
    void check_refuses();
    void check_tellsTheVersion_data();
    void check_tellsTheVersion();
    void upgrade_data();
    void upgrade();

    void backupThenRestore();
    void restore_refuses_data();
    void restore_refuses();
    void passwd_data();
    void passwd();

    void specialFilesAreRefusedAtOnce_data();
    void specialFilesAreRefusedAtOnce();
    void systemFailuresAreToldInChinese_data();
    void systemFailuresAreToldInChinese();

private:
    // Holds the two shared databases and goes with the test object; tests that make files of their
    // own use a folder of their own.
    QTemporaryDir dir_;
    QString demoPath_;
    QString generatedPath_;
    // Kept from the single run in initTestCase(), because generate_passesCheck() looks at what the
    // tool printed then.
    Run generated_;
};

void TestTavrellDb::initTestCase() {
    ::umask(022);  // the usual one, under which new files would be readable by all
    // When initTestCase() fails, Qt Test runs none of the tests, so a missing tool is reported
    // once and not by each test.
    QVERIFY2(QFileInfo(toolPath()).isExecutable(), qPrintable(toolPath()));
    QVERIFY(dir_.isValid());
    demoPath_ = dir_.filePath(u"demo.db"_s);
    // The demo gets kPassword through runTool()'s default, and demo_accounts() verifies its hashes
    // against that.
    const Run run = runTool({u"demo"_s, demoPath_, u"--admin"_s, kAdmin});
    QVERIFY2(run.exitCode == 0, qPrintable(run.all()));
    generatedPath_ = dir_.filePath(u"generated.db"_s);
    // Neither --seed nor --admin is given. generate_isDeterministic() relies on the default seed,
    // and generate_passesCheck() on the default name admin.
    generated_ = runTool({u"generate"_s, generatedPath_, u"--clients"_s, u"2000"_s});
    QVERIFY2(generated_.exitCode == 0, qPrintable(generated_.all()));
}

// create, demo, generate, check and passwd take a server's URI as they take a file: the demo
// there is the file's demo row for row, a database there is never made twice, and a failed
// one leaves nothing.
void TestTavrellDb::onAServer() {
    PgCluster cluster;
    // Fails, rather than skips, where no PostgreSQL server is installed, so running this test
    // needs one.
    QVERIFY2(cluster.isRunning(), qPrintable(cluster.error()));
    for (const char* name : {"demo", "generated", "empty"}) {
        // The names go into the statement unquoted, so they must be plain lower-case words;
        // PostgreSQL would fold capitals to lower case and uri() would then not find the database.
        QVERIFY2(cluster.psql(u"postgres"_s, u"CREATE DATABASE %1"_s.arg(QString::fromLatin1(name))),
                 qPrintable(cluster.error()));
    }
    const QString demo = cluster.uri(u"demo"_s);
    Run run = runTool({u"demo"_s, demo, u"--admin"_s, kAdmin});
    QVERIFY2(run.exitCode == 0, qPrintable(run.all()));
    run = runTool({u"check"_s, demo});
    QVERIFY2(run.exitCode == 0 && run.out.contains(u"正常"_s), qPrintable(run.all()));
    // The same command a second time: now the database has contents and must be refused. The
    // comparison of the rows further down shows that the refusal changed none of them.
    run = runTool({u"demo"_s, demo, u"--admin"_s, kAdmin});
    QVERIFY2(run.exitCode == 1 && run.err.contains(u"不会覆盖"_s), qPrintable(run.all()));
    const QString clients =
        uR"(SELECT c."客户编号", c."姓名", b."隶属营业厅", c."出生日期", c."年龄", c."姓名拼音", c."rowversion"
            FROM "客户详细资料" AS c LEFT JOIN "隶属营业厅" AS b ON b."id" = c."隶属营业厅" ORDER BY c."rid")"_s;
    const QList<QVariantList> onFile = Reader(demoPath_).rows(clients);
    // Without this, two failed queries would give two empty lists and the comparison would pass.
    QVERIFY(onFile.size() > 10);
    QCOMPARE(Reader(demo).rows(clients), onFile);
    const QString lookups = uR"(SELECT "民族" FROM "民族" ORDER BY "rid")"_s;
    QCOMPARE(Reader(demo).texts(lookups), Reader(demoPath_).texts(lookups));

    const QString generated = cluster.uri(u"generated"_s);
    run = runTool({u"generate"_s, generated, u"--clients"_s, u"1000"_s});
    QVERIFY2(run.exitCode == 0, qPrintable(run.all()));
    {
        Reader reader(generated);
        QCOMPARE(reader.scalar(u"SELECT count(*) FROM 客户详细资料"_s).toInt(), 1000);
        // Every client under a branch there, with its readings.
        QCOMPARE(reader
                     .scalar(u"SELECT count(*) FROM 客户详细资料 c JOIN 隶属营业厅 b ON b.id = c.隶属营业厅 "
                             u"WHERE c.姓名拼音 <> ''"_s)
                     .toInt(),
                 1000);
    }

    run = runTool({u"passwd"_s, demo, kAdmin}, u"新的 pw7"_s);
    QVERIFY2(run.exitCode == 0, qPrintable(run.all()));
    // Reads the stored text back and verifies the new password against it, because the message of
    // passwd alone does not prove what was written.
    const QString stored =
        Reader(demo).scalar(uR"(SELECT "密码" FROM "系统管理员" WHERE "用户名" = '管理员')"_s).toString();
    QCOMPARE(db::password::verify(u"新的 pw7"_s, stored), db::password::Verdict::Match);

    // Refused half way (the server has no such domain as a column the definition names),
    // nothing is left behind.
    const QString empty = cluster.uri(u"empty"_s);
    // A table that has one of the schema's names but other columns, so that create fails only
    // after it has begun.
    QVERIFY(cluster.psql(u"empty"_s, u"CREATE TABLE \"系统管理员\" (x int)"_s));
    run = runTool({u"create"_s, empty, u"--admin"_s, kAdmin});
    QVERIFY2(run.exitCode == 1, qPrintable(run.all()));
    // pg_class also lists indexes, sequences and views. The table put there has no key and so no
    // index, and any object left from the failed create would raise the count above 1.
    QCOMPARE(
        Reader(empty)
            .scalar(u"SELECT count(*) FROM pg_class WHERE relnamespace = current_schema()::regnamespace"_s)
            .toInt(),
        1);
    run = runTool({u"check"_s, empty});
    QVERIFY2(run.exitCode == 1 && run.all().contains(u"不是完整的 Tavrell 数据库"_s), qPrintable(run.all()));

    // The demo backed up, checked, and restored over the generated database; never over
    // another program's tables.
    QTemporaryDir dir;
    qputenv("XDG_DATA_HOME", QFile::encodeName(dir.path()));  // where the replaced database is kept
    // The folder bak does not exist yet; the backup has to make it.
    const QString backup = dir.filePath(u"bak/demo.bak"_s);
    run = runTool({u"backup"_s, demo, backup});
    QVERIFY2(run.exitCode == 0 && QFileInfo::exists(backup + u".sha256"_s), qPrintable(run.all()));
    run = runTool({u"check"_s, backup});
    QVERIFY2(run.exitCode == 0 && run.out.contains(u"服务器数据库备份"_s), qPrintable(run.all()));
    // The database empty still holds the foreign table from above, so the restore must refuse it.
    run = runTool({u"restore"_s, backup, empty});
    QVERIFY2(run.exitCode == 1 && run.err.contains(u"其他程序的数据"_s), qPrintable(run.all()));
    // The 1000 generated clients give way to those of the demo, and the comparison below is with
    // the rows read from the demo file. The file at beforeRestorePathFor() shows that the replaced
    // database was kept.
    run = runTool({u"restore"_s, backup, generated});
    QVERIFY2(run.exitCode == 0, qPrintable(run.all()));
    QCOMPARE(Reader(generated).rows(clients), onFile);
    QVERIFY(QFileInfo::exists(db::beforeRestorePathFor(generated)));
}

// Makes a database with the create command and reads it back. The only row to be found is the
// super user's account; the tables looked at below must be there and hold nothing.
void TestTavrellDb::create_makesEmptyDatabaseWithSuperUser() {
    QTemporaryDir dir;
    const QString path = dir.filePath(u"Data.mdb"_s);
    const Run run = runTool({u"create"_s, path, u"--admin"_s, u"  王经理 "_s});
    QVERIFY2(run.exitCode == 0, qPrintable(run.all()));
    // Only the database itself: no temporary file or journal is left beside it.
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{u"Data.mdb"_s});

    const Run check = runTool({u"check"_s, path});
    QVERIFY2(check.exitCode == 0, qPrintable(check.all()));

    Reader db(path);
    // This identifier is what the program knows its own files by; check_refuses() covers a file
    // with another one or none.
    QCOMPARE(db.scalar(u"PRAGMA application_id"_s).toLongLong(), qint64(db::schema::kApplicationId));
    const QList<QVariantList> accounts = db.rows(uR"(SELECT "用户名", "密码", "权限" FROM "系统管理员")"_s);
    QCOMPARE(accounts.size(), 1);
    QCOMPARE(accounts[0][0].toString(), u"王经理"_s);  // written trimmed
    QCOMPARE(accounts[0][2].toInt(), 1);
    const QString stored = accounts[0][1].toString();
    QVERIFY2(stored.startsWith(u"$argon2id$"_s), qPrintable(stored));
    QCOMPARE(db::password::verify(kPassword, stored), db::password::Verdict::Match);
    // The part before the space must not match. A password cut at the space, on its way through
    // the environment or into the hash, would pass the line above and fail here.
    QCOMPARE(db::password::verify(u"s3cret"_s, stored), db::password::Verdict::NoMatch);
    for (const QString& table :
         {u"客户详细资料"_s, u"隶属营业厅"_s, u"公司信息"_s, u"Note"_s, u"民族"_s, u"可查询列表清单"_s}) {
        QCOMPARE(db.scalar(u"SELECT count(*) FROM \"%1\""_s.arg(table)).toInt(), 0);
    }
    // Needed for the counts above: a table that is not there would also give 0, but leaves an
    // error.
    QVERIFY2(db.errors.isEmpty(), qPrintable(db.errors.join(u'\n')));
}

// Each row names a command that makes a database and what already lies at its path. An empty file
// counts as an existing one too.
void TestTavrellDb::create_refusesExistingFile_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("existing");  // "database", "text" or "empty"
    QTest::newRow("create over a database") << u"create"_s << u"database"_s;
    QTest::newRow("create over a text file") << u"create"_s << u"text"_s;
    QTest::newRow("create over an empty file") << u"create"_s << u"empty"_s;
    QTest::newRow("demo over a database") << u"demo"_s << u"database"_s;
    QTest::newRow("demo over a text file") << u"demo"_s << u"text"_s;
    QTest::newRow("generate over a database") << u"generate"_s << u"database"_s;
}

void TestTavrellDb::create_refusesExistingFile() {
    QFETCH(QString, command);
    QFETCH(QString, existing);
    QTemporaryDir dir;
    const QString path = dir.filePath(u"Data.mdb"_s);
    if (existing == u"database"_s) {
        QVERIFY(makeSchemaDatabase(path));
    } else {
        QVERIFY(writeFile(
            path, existing == u"text"_s ? QByteArrayLiteral("client list, keep me\n") : QByteArray()));
    }
    const QByteArray before = fileBytes(path);

    // generate takes --admin as well, but cannot do without --clients. Lacking it the tool would
    // stop with exit code 2 for misuse before it looked at the file.
    QStringList args = {command, path, u"--admin"_s, kAdmin};
    if (command == u"generate"_s) {
        args << u"--clients"_s << u"10"_s;
    }
    const Run run = runTool(args);
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains(u"已存在"_s), qPrintable(run.all()));
    // The bytes are the same as before and nothing else lies in the folder, so the refusal came
    // without a trace.
    QCOMPARE(fileBytes(path), before);
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{u"Data.mdb"_s});
}

void TestTavrellDb::create_refusesWithoutPassword_data() {
    QTest::addColumn<QString>("command");
    // Apart from variable, because an unset variable and an empty one are two cases and a QString
    // alone would not tell them apart here.
    QTest::addColumn<bool>("variableSet");
    QTest::addColumn<QString>("variable");
    QTest::newRow("create, variable unset, no terminal") << u"create"_s << false << QString();
    QTest::newRow("demo, variable unset, no terminal") << u"demo"_s << false << QString();
    QTest::newRow("create, variable empty") << u"create"_s << true << QString();
    QTest::newRow("create, variable blanks only") << u"create"_s << true << u"   "_s;
}

void TestTavrellDb::create_refusesWithoutPassword() {
    QFETCH(QString, command);
    QFETCH(bool, variableSet);
    QFETCH(QString, variable);
    QTemporaryDir dir;
    const QString path = dir.filePath(u"Data.mdb"_s);
    // Standard input is a pipe in runTool(), so the tool cannot ask either and has to name the
    // variable it wants.
    const Run run = runTool({command, path, u"--admin"_s, kAdmin},
                            variableSet ? std::optional<QString>(variable) : std::nullopt);
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains(u"TAVRELL_ADMIN_PASSWORD"_s), qPrintable(run.all()));
    // Hidden entries count too: the refusal must leave neither a database nor a temporary file.
    QVERIFY(QDir(dir.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
}

void TestTavrellDb::create_asksOnTerminal_data() {
    QTest::addColumn<QStringList>("answers");
    QTest::addColumn<int>("exitCode");
    QTest::newRow("same password twice") << QStringList{u"终端 pw1"_s, u"终端 pw1"_s} << 0;
    QTest::newRow("different passwords") << QStringList{u"终端 pw1"_s, u"终端 pw2"_s} << 1;
    // One answer only, since an unusable first password ends the dialogue without a second
    // question. The count of questions in the test depends on the number of answers here.
    QTest::newRow("empty password") << QStringList{QString()} << 1;
    QTest::newRow("blanks only") << QStringList{u"   "_s} << 1;
}

void TestTavrellDb::create_asksOnTerminal() {
    QFETCH(QStringList, answers);
    QFETCH(int, exitCode);
    QTemporaryDir dir;
    const QString path = dir.filePath(u"Data.mdb"_s);
    QByteArray echoed;
    const Run run = runOnTerminal({u"create"_s, path, u"--admin"_s, kAdmin}, answers, &echoed);
    QVERIFY2(run.exitCode == exitCode, qPrintable(run.all()));
    // As many questions as answers: the tool neither asked again after the last answer nor gave up
    // before it.
    QCOMPARE(run.err.count(u"密码："_s), answers.size());
    // The typed passwords in the first two rows contain pw for this check, which looks for plain
    // ASCII. A new row with a password should contain it too.
    QVERIFY2(!echoed.contains("pw"), echoed.constData());  // typed without echo
    if (exitCode != 0) {
        QVERIFY(QDir(dir.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
        return;
    }
    Reader db(path);
    // Finds the super user by the permission and not by the name.
    const QString stored = db.scalar(uR"(SELECT "密码" FROM "系统管理员" WHERE "权限" = 1)"_s).toString();
    QCOMPARE(db::password::verify(answers.first(), stored), db::password::Verdict::Match);
}

// Command lines that are wrong in themselves, whatever the files contain. The test expects exit
// code 2 for them, while a well-formed command that fails gives 1.
void TestTavrellDb::misuse_data() {
    QTest::addColumn<QStringList>("args");  // FILE and FILE2 stand for paths in a fresh folder
    const QString admin = u"--admin"_s;
    QTest::newRow("no command") << QStringList();
    QTest::newRow("unknown command") << QStringList{u"frobnicate"_s, u"FILE"_s};
    QTest::newRow("create without a file") << QStringList{u"create"_s, admin, u"a"_s};
    QTest::newRow("create without --admin") << QStringList{u"create"_s, u"FILE"_s};
    QTest::newRow("demo without --admin") << QStringList{u"demo"_s, u"FILE"_s};
    QTest::newRow("--admin without a name") << QStringList{u"create"_s, u"FILE"_s, admin};
    QTest::newRow("--admin with blanks") << QStringList{u"create"_s, u"FILE"_s, admin, u"  "_s};
    QTest::newRow("--admin twice") << QStringList{u"create"_s, u"FILE"_s, admin, u"a"_s, admin, u"b"_s};
    QTest::newRow("two files") << QStringList{u"create"_s, u"FILE"_s, u"FILE2"_s, admin, u"a"_s};
    QTest::newRow("unknown option") << QStringList{u"create"_s, u"FILE"_s, admin, u"a"_s, u"--force"_s};
    QTest::newRow("check without a file") << QStringList{u"check"_s};
    QTest::newRow("check with --admin") << QStringList{u"check"_s, u"FILE"_s, admin, u"a"_s};
    QTest::newRow("upgrade without a file") << QStringList{u"upgrade"_s};
    QTest::newRow("upgrade with --admin") << QStringList{u"upgrade"_s, u"FILE"_s, admin, u"a"_s};
    const QString clients = u"--clients"_s;
    const QString generate = u"generate"_s;
    QTest::newRow("generate without --clients") << QStringList{generate, u"FILE"_s};
    QTest::newRow("--clients without a number") << QStringList{generate, u"FILE"_s, clients};
    QTest::newRow("--clients not a number") << QStringList{generate, u"FILE"_s, clients, u"many"_s};
    QTest::newRow("--clients negative") << QStringList{generate, u"FILE"_s, clients, u"-5"_s};
    // The form with an equals sign is tried here and in the next row, since the value then arrives
    // in the same argument as the option.
    QTest::newRow("--clients a fraction") << QStringList{generate, u"FILE"_s, u"--clients=1.5"_s};
    QTest::newRow("--clients empty") << QStringList{generate, u"FILE"_s, u"--clients="_s};
    QTest::newRow("--clients too many") << QStringList{generate, u"FILE"_s, clients, u"100000001"_s};
    QTest::newRow("--seed not a number")
        << QStringList{generate, u"FILE"_s, clients, u"10"_s, u"--seed"_s, u"x1"_s};
    QTest::newRow("generate, --admin with blanks")
        << QStringList{generate, u"FILE"_s, clients, u"10"_s, admin, u" "_s};
    QTest::newRow("generate without a file") << QStringList{generate, clients, u"10"_s};
    QTest::newRow("demo with --clients")
        << QStringList{u"demo"_s, u"FILE"_s, admin, u"a"_s, clients, u"10"_s};
    QTest::newRow("create with --seed") << QStringList{u"create"_s, u"FILE"_s, admin, u"a"_s, u"--seed=1"_s};
    QTest::newRow("backup without a destination") << QStringList{u"backup"_s, u"FILE"_s};
    QTest::newRow("restore with three files") << QStringList{u"restore"_s, u"FILE"_s, u"FILE2"_s, u"FILE3"_s};
    QTest::newRow("passwd without a name") << QStringList{u"passwd"_s, u"FILE"_s};
    // The name is made of an ordinary space and an ideographic one, so both have to count as
    // blank.
    QTest::newRow("passwd with a blank name") << QStringList{u"passwd"_s, u"FILE"_s, u" 　"_s};
    QTest::newRow("backup with --admin") << QStringList{u"backup"_s, u"FILE"_s, u"FILE2"_s, admin, u"a"_s};
}

void TestTavrellDb::misuse() {
    QFETCH(QStringList, args);
    QTemporaryDir dir;
    // FILE2 must be replaced before FILE. The other way round, the FILE inside FILE2 would be
    // replaced first and leave a path ending in Data.mdb2. FILE3 becomes such a path, ending in
    // Data.mdb3, which is good enough as a third file.
    args.replaceInStrings(u"FILE2"_s, dir.filePath(u"second.db"_s));
    args.replaceInStrings(u"FILE"_s, dir.filePath(u"Data.mdb"_s));
    const Run run = runTool(args);
    QCOMPARE(run.exitCode, 2);
    QVERIFY2(run.err.contains(u"Usage:"_s), qPrintable(run.all()));
    // A wrong command line is refused before anything is made, so the fresh folder is still empty.
    QVERIFY(QDir(dir.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
}

void TestTavrellDb::help() {
    const Run run = runTool({u"--help"_s});
    QCOMPARE(run.exitCode, 0);
    // Each of these must appear word for word in the help, so a change to the wording of the help
    // needs the same change here.
    for (const QString& word :
         {u"Usage:"_s, u"create FILE --admin NAME"_s, u"demo FILE --admin NAME"_s,
          u"generate FILE --clients N [--seed S] [--admin NAME]"_s, u"check FILE"_s, u"upgrade FILE"_s,
          u"FILE.vN.bak"_s, u"backup FILE DEST"_s, u"restore BACKUP FILE"_s, u"passwd FILE NAME"_s,
          u"FILE.before-restore"_s, u"TAVRELL_ADMIN_PASSWORD"_s, u"import OLD NEW"_s, u"--version"_s}) {
        QVERIFY2(run.out.contains(word), qPrintable(word));
    }
    // Both programs say the one version the build gives them.
    const Run version = runTool({u"--version"_s});
    QCOMPARE(version.exitCode, 0);
    // Compared whole, with the newline, so an extra line would fail the test.
    QCOMPARE(version.out, u"tavrell-db "_s + QStringLiteral(TAVRELL_VERSION) + u'\n');
    QProcess program;
    // The main program is expected beside the tool in the build folder. It must print its version
    // and end by itself; the wait below gives it 30 seconds.
    program.start(qEnvironmentVariable("TAVRELL_BINARY_DIR") + u"/tavrell"_s, {u"--version"_s});
    QVERIFY(program.waitForFinished(30000));
    QCOMPARE(program.exitCode(), 0);
    QCOMPARE(QString::fromUtf8(program.readAllStandardOutput()),
             u"Tavrell "_s + QStringLiteral(TAVRELL_VERSION) + u'\n');
}

void TestTavrellDb::demo_passesCheck() {
    const Run run = runTool({u"check"_s, demoPath_});
    QVERIFY2(run.exitCode == 0, qPrintable(run.all()));
    QVERIFY(!run.out.isEmpty());
}

void TestTavrellDb::demo_accounts() {
    Reader db(demoPath_);
    const QList<QVariantList> accounts =
        db.rows(uR"(SELECT "用户名", "密码", "权限" FROM "系统管理员" ORDER BY "权限" DESC, "用户名")"_s);
    QCOMPARE(accounts.size(), 3);
    QCOMPARE(accounts[0][0].toString(), kAdmin);
    QCOMPARE(accounts[0][2].toInt(), 1);
    QSet<QString> hashes;
    for (const QVariantList& a : accounts) {
        const QString stored = a[1].toString();
        QVERIFY2(stored.startsWith(u"$argon2id$"_s), qPrintable(stored));
        QCOMPARE(db::password::verify(kPassword, stored), db::password::Verdict::Match);
        hashes.insert(stored);
    }
    // The three accounts share one password, so three different texts can only come from different
    // salts.
    QCOMPARE(hashes.size(), 3);  // each salted on its own
    QCOMPARE(accounts[1][2].toInt(), 0);
    QCOMPARE(accounts[2][2].toInt(), 0);
    QVERIFY(accounts[1][0].toString() != accounts[2][0].toString());
}

void TestTavrellDb::demo_company() {
    Reader db(demoPath_);
    const QList<QVariantList> rows = db.rows(
        uR"(SELECT "公司名称", "法人代表", "电话", "传真", "邮编", "地址", "网址", "商标" FROM "公司信息")"_s);
    QCOMPARE(rows.size(), 1);
    const QVariantList& c = rows[0];
    QVERIFY2(c[0].toString().contains(u"证券"_s), qPrintable(c[0].toString()));
    QVERIFY(!c[1].toString().isEmpty());
    // An area code of three or four digits starting with 0, a hyphen, then seven or eight digits:
    // 021- with eight digits passes, a mobile number does not.
    const QRegularExpression phone(u"^0\\d{2,3}-\\d{7,8}$"_s);
    QVERIFY2(phone.match(c[2].toString()).hasMatch(), qPrintable(c[2].toString()));
    QVERIFY2(phone.match(c[3].toString()).hasMatch(), qPrintable(c[3].toString()));
    QVERIFY(QRegularExpression(u"^\\d{6}$"_s).match(c[4].toString()).hasMatch());
    QVERIFY(!c[5].toString().isEmpty());
    QVERIFY(!c[6].toString().isEmpty());
    // The trade mark must be an empty text and not NULL; the next line alone would accept both.
    QVERIFY(!c[7].isNull());
    QCOMPARE(c[7].toString(), QString());
}

// For each table the least number of entries it needs and some that must be among them. Further
// entries are allowed, save where demo_lookups() asks for an exact number.
void TestTavrellDb::demo_lookups_data() {
    QTest::addColumn<QString>("table");
    QTest::addColumn<int>("minimum");
    QTest::addColumn<QStringList>("includes");
    QTest::newRow("民族") << u"民族"_s << 56
                          << QStringList{u"汉族"_s, u"蒙古族"_s, u"维吾尔族"_s, u"柯尔克孜族"_s, u"基诺族"_s};
    QTest::newRow("籍贯") << u"籍贯"_s << 5 << QStringList{u"上海"_s, u"北京"_s};
    QTest::newRow("政治面貌") << u"政治面貌"_s << 13
                              << QStringList{u"中共党员"_s, u"中共预备党员"_s, u"共青团员"_s,
                                             u"民革会员"_s, u"九三学社社员"_s, u"群众"_s};
    QTest::newRow("户口性质") << u"户口性质"_s << 3 << QStringList{u"城镇"_s, u"农业"_s};
    QTest::newRow("行政级别") << u"行政级别"_s << 5 << QStringList{u"科员"_s, u"正处级"_s};
    QTest::newRow("银行名称") << u"银行名称"_s << 5
                              << QStringList{u"中国工商银行"_s, u"中国建设银行"_s, u"招商银行"_s};
    QTest::newRow("工资等级") << u"工资等级"_s << 5 << QStringList{u"一级"_s};
    QTest::newRow("结束类别") << u"结束类别"_s << 3 << QStringList{u"销户"_s, u"转户"_s, u"合同到期"_s};
    QTest::newRow("股票信息") << u"股票信息"_s << 10 << QStringList{u"600519 贵州茅台"_s};
}

void TestTavrellDb::demo_lookups() {
    QFETCH(QString, table);
    QFETCH(int, minimum);
    QFETCH(QStringList, includes);
    Reader db(demoPath_);
    // The table's name is also its column's name, so %1 stands in both places. Ordering by rowid
    // gives the entries as they were put in, on which the check of the first entry depends.
    const QStringList entries = db.texts(u"SELECT \"%1\" FROM \"%1\" ORDER BY rowid"_s.arg(table));
    QVERIFY2(entries.size() >= minimum, qPrintable(QString::number(entries.size())));
    // A set keeps one of each, so equal sizes mean that no entry occurs twice.
    QCOMPARE(QSet<QString>(entries.cbegin(), entries.cend()).size(), entries.size());
    QVERIFY(!entries.contains(QString()));
    for (const QString& entry : includes) {
        QVERIFY2(entries.contains(entry), qPrintable(entry));
    }
    // Here the number is exact, not a minimum, and the entry that most clients use has to come
    // first.
    if (table == u"民族"_s) {
        QCOMPARE(entries.size(), 56);
        QCOMPARE(entries.first(), u"汉族"_s);
    }
    if (table == u"股票信息"_s) {
        for (const QString& entry : entries) {
            // A code of six digits beginning with 0, 3 or 6, one space, then a name without a
            // space in it.
            QVERIFY2(QRegularExpression(u"^[036]\\d{5} \\S+$"_s).match(entry).hasMatch(), qPrintable(entry));
        }
    }
    // Listed once for maintenance, in table order.
    QCOMPARE(db.texts(uR"(SELECT "TableName" FROM "可查询列表清单" ORDER BY rowid)"_s), kLookupTables);
    QVERIFY2(db.errors.isEmpty(), qPrintable(db.errors.join(u'\n')));
}

void TestTavrellDb::demo_branches() {
    Reader db(demoPath_);
    const QList<QVariantList> rows = db.rows(
        uR"(SELECT "id", "隶属营业厅", "上层营业厅", "营业厅职责", "层次", typeof("上层营业厅") FROM "隶属营业厅")"_s);
    QVERIFY2(rows.size() >= 15 && rows.size() <= 25, qPrintable(QString::number(rows.size())));
    // Filled completely before the second loop, as the rows come in no stated order and a branch
    // may stand before the one above it.
    QHash<QString, int> levelOf;
    for (const QVariantList& b : rows) {
        QVERIFY(!b[1].toString().trimmed().isEmpty());
        QVERIFY2(!levelOf.contains(b[1].toString()), qPrintable(b[1].toString()));  // names unique
        levelOf.insert(b[1].toString(), b[4].toInt());
    }
    QSet<int> levels;
    for (const QVariantList& b : rows) {
        const int level = b[4].toInt();
        levels.insert(level);
        QCOMPARE(b[5].toString(), u"text"_s);  // never NULL
        QVERIFY(!b[3].toString().isEmpty());
        if (level == 1) {
            QCOMPARE(b[2].toString(), QString());
        } else {
            QVERIFY2(levelOf.contains(b[2].toString()), qPrintable(b[2].toString()));
            // The branch above must be exactly one level higher: a branch of level 3 hangs under
            // one of level 2. This also rules out a circle of branches.
            QCOMPARE(levelOf.value(b[2].toString()), level - 1);
        }
    }
    QCOMPARE(levels, (QSet<int>{1, 2, 3}));
    QVERIFY2(db.errors.isEmpty(), qPrintable(db.errors.join(u'\n')));
}

// Checks each client's fields by form and against one another, then the shares of the whole list
// by wide limits. The limits are fractions of the number of rows, so the demo may grow or shrink
// between 250 and 350 clients.
void TestTavrellDb::demo_clients() {
    Reader db(demoPath_);
    const QList<QVariantList> rows = db.rows(
        uR"(SELECT "客户编号", "隶属营业厅", "性别", "出生日期", "年龄", "民族", "联系电话", "电子邮件",
                   "照片路径", typeof("照片路径"), typeof("结束类别"), typeof("股票信息"), "开户日期"
            FROM "客户详细资料")"_s);
    QVERIFY2(rows.size() >= 250 && rows.size() <= 350, qPrintable(QString::number(rows.size())));
    // The numbers of the branches that exist; a client under any other would show no branch in the
    // program.
    const QSet<qint64> branchIds = [&] {
        QSet<qint64> ids;
        for (const QVariant& id : db.column(uR"(SELECT "id" FROM "隶属营业厅")"_s)) {
            ids.insert(id.toLongLong());
        }
        return ids;
    }();
    const QDate today = QDate::currentDate();
    const QRegularExpression number(u"^\\d{6}$"_s);
    const QRegularExpression mobile(u"^1[3-9]\\d{9}$"_s);
    QSet<QString> numbers;
    QHash<QString, int> sexes;
    int han = 0;
    int emails = 0;
    for (const QVariantList& c : rows) {
        const QString n = c[0].toString();
        QVERIFY2(number.match(n).hasMatch(), qPrintable(n));
        QVERIFY2(!numbers.contains(n), qPrintable(n));
        numbers.insert(n);
        QVERIFY2(branchIds.contains(c[1].toLongLong()), qPrintable(n));
        sexes[c[2].toString()]++;
        const QDate birth = QDate::fromString(c[3].toString(), Qt::ISODate);
        // The length of 10 admits yyyy-MM-dd only; Qt's ISO format would also accept a date with a
        // time after it.
        QVERIFY2(birth.isValid() && c[3].toString().size() == 10, qPrintable(c[3].toString()));
        // The difference of the years, less one while this year's birthday is still to come. Born
        // on 2000-06-15, a client is 24 - 1 = 23 on 2024-06-14 and 24 the day after.
        int age = today.year() - birth.year();
        if (today < birth.addYears(age)) {
            --age;
        }
        QCOMPARE(c[4].toInt(), age);
        QVERIFY2(age >= 18 && age < 100, qPrintable(n));
        han += c[5].toString() == u"汉族"_s;
        QVERIFY2(mobile.match(c[6].toString()).hasMatch(), qPrintable(c[6].toString()));
        // An address is optional and NULL when there is none. The count after the loop makes sure
        // that some clients have one and some do not.
        if (!c[7].isNull()) {
            ++emails;
            QVERIFY2(c[7].toString().contains(u'@'), qPrintable(c[7].toString()));
        }
        QCOMPARE(c[8].toString(), QString());
        QCOMPARE(c[9].toString(), u"text"_s);
        QCOMPARE(c[10].toString(), u"text"_s);
        QCOMPARE(c[11].toString(), u"text"_s);
        const QDate opened = QDate::fromString(c[12].toString(), Qt::ISODate);
        // An account is opened by today at the latest and not before the eighteenth birthday, with
        // seven days' allowance: someone born on 2000-06-15 may have one from 2018-06-08.
        QVERIFY(opened.isValid() && opened <= today && opened >= birth.addYears(18).addDays(-7));
    }
    QCOMPARE(sexes.keys().size(), 2);
    // With 300 clients, more than 100 of either sex.
    QVERIFY(sexes.value(u"男"_s) > rows.size() / 3 && sexes.value(u"女"_s) > rows.size() / 3);
    // More than eight in ten but not everybody: with 300 clients, from 241 to 299.
    QVERIFY2(han > rows.size() * 8 / 10 && han < rows.size(), qPrintable(QString::number(han)));
    QVERIFY(emails > 0 && emails < rows.size());

    // The view names every client's branch.
    QCOMPARE(db.scalar(uR"(SELECT count(*) FROM "v客户详细资料" WHERE "隶属营业厅" <> '')"_s).toInt(),
             rows.size());
    QVERIFY2(db.errors.isEmpty(), qPrintable(db.errors.join(u'\n')));
}

void TestTavrellDb::demo_clientNames() {
    Reader db(demoPath_);
    const QStringList names = db.texts(uR"(SELECT "姓名" FROM "客户详细资料")"_s);
    QVERIFY(!names.isEmpty());
    const QRegularExpression chinese(u"^\\p{Han}{2,4}$"_s);
    QHash<QString, int> surnames;
    for (const QString& name : names) {
        QVERIFY2(chinese.match(name).hasMatch(), qPrintable(name));
        // Counted by the first character, so a surname of two characters is entered under its
        // first.
        surnames[name.left(1)]++;
    }
    // Common surnames are common, as in a real client list, and namesakes occur.
    for (const QString& s : {u"张"_s, u"王"_s, u"李"_s}) {
        // At least one name in 25, so 12 of 300, for each of the three surnames.
        QVERIFY2(surnames.value(s) >= names.size() / 25, qPrintable(s));
    }
    QVERIFY(surnames.size() >= 30);
    QVERIFY(names.count(u"张伟"_s) >= 1);
    // Fewer different names than clients means that some share a name.
    QVERIFY(QSet<QString>(names.cbegin(), names.cend()).size() < names.size());
}

void TestTavrellDb::demo_idNumbers() {
    Reader db(demoPath_);
    const QList<QVariantList> rows =
        db.rows(uR"(SELECT "身份证号", "出生日期", "性别" FROM "客户详细资料")"_s);
    QVERIFY(!rows.isEmpty());
    const QRegularExpression form(u"^\\d{17}[\\dX]$"_s);
    for (const QVariantList& c : rows) {
        const QString id = c[0].toString();
        // Must come before idCheck(), which reads 17 digits without looking at the length.
        QVERIFY2(form.match(id).hasMatch(), qPrintable(id));
        QCOMPARE(id.at(17), idCheck(id));
        // Places 7 to 14 of the number hold the birth date without hyphens: 1985-03-09 must appear
        // as 19850309.
        QCOMPARE(id.mid(6, 8), c[1].toString().remove(u'-'));
        // The seventeenth digit is odd for a man and even for a woman; both sides are compared as
        // truth values, so one line covers both.
        QCOMPARE(id.at(16).digitValue() % 2 == 1, c[2].toString() == u"男"_s);
    }
}

// Holds each contract's dates against today and against its end kind. As the division follows the
// day of the run, a database made today is checked against the same day.
void TestTavrellDb::demo_contracts() {
    Reader db(demoPath_);
    const QStringList endKinds = db.texts(uR"(SELECT "结束类别" FROM "结束类别")"_s);
    const QList<QVariantList> rows = db.rows(
        uR"(SELECT "合同号", "合同签订日期", "合同终止日期", "结束日期", "结束类别", "开户日期" FROM "客户详细资料")"_s);
    const QDate today = QDate::currentDate();
    int ended = 0;
    int running = 0;
    QSet<QString> contracts;
    for (const QVariantList& c : rows) {
        QVERIFY(!c[0].toString().isEmpty());
        contracts.insert(c[0].toString());
        const QDate signedOn = QDate::fromString(c[1].toString(), Qt::ISODate);
        const QDate ends = QDate::fromString(c[2].toString(), Qt::ISODate);
        QVERIFY(signedOn.isValid() && ends.isValid() && signedOn < ends);
        QVERIFY(signedOn >= QDate::fromString(c[5].toString(), Qt::ISODate));
        // Ended means that the last day has passed; a contract that ends today still runs. An
        // ended one carries a kind from the lookup table, and its end date is the contract's own.
        if (ends < today) {
            ++ended;
            QVERIFY2(endKinds.contains(c[4].toString()), qPrintable(c[4].toString()));
            QCOMPARE(c[3].toString(), c[2].toString());
        } else {
            ++running;
            QCOMPARE(c[4].toString(), QString());
            // The end date of a running contract is NULL, while its end kind is an empty text.
            QVERIFY(c[3].isNull());
        }
    }
    // As many different contract numbers as clients, so no number is used twice.
    QCOMPARE(contracts.size(), rows.size());
    // With 300 clients, more than 30 ended and more than 150 running, so that both kinds are there
    // to be seen.
    QVERIFY2(ended > rows.size() / 10 && running > rows.size() / 2,
             qPrintable(u"%1 ended, %2 running"_s.arg(ended).arg(running)));
}

void TestTavrellDb::demo_notices() {
    Reader db(demoPath_);
    const QList<QVariantList> rows = db.rows(uR"(SELECT "Note", "isDay" FROM "Note" ORDER BY "ID")"_s);
    // generate_passesCheck() expects the same three notices, so a change of their number concerns
    // both tests.
    QCOMPARE(rows.size(), 3);
    for (const QVariantList& n : rows) {
        QVERIFY(!n[0].toString().isEmpty());
        QVERIFY(!n[1].toString().isEmpty());
    }
}

// Makes a second demo and compares whole rows, derived columns included. The accounts are left
// out, since their hashes are salted and differ from run to run.
void TestTavrellDb::demo_isDeterministic() {
    QTemporaryDir dir;
    const QString again = dir.filePath(u"again.db"_s);
    const Run run = runTool({u"demo"_s, again, u"--admin"_s, kAdmin});
    QVERIFY2(run.exitCode == 0, qPrintable(run.all()));
    Reader first(demoPath_);
    Reader second(again);
    for (const QString& table :
         QStringList{u"客户详细资料"_s, u"隶属营业厅"_s, u"公司信息"_s} + kLookupTables) {
        const QString sql = u"SELECT * FROM \"%1\" ORDER BY rowid"_s.arg(table);
        const QList<QVariantList> a = first.rows(sql);
        // Two failed queries would be equal too, so the first must have rows.
        QVERIFY(!a.isEmpty());
        QVERIFY2(a == second.rows(sql), qPrintable(table));
    }
}

void TestTavrellDb::generate_passesCheck() {
    QVERIFY2(generated_.out.contains(u"用时"_s), qPrintable(generated_.all()));
    const Run check = runTool({u"check"_s, generatedPath_});
    QVERIFY2(check.exitCode == 0, qPrintable(check.all()));

    // Built without a journal, it is left an ordinary rollback-journal file: header bytes
    // 18 and 19 (the write and read versions) are 1, as SQLite writes them outside WAL.
    const QByteArray header = fileBytes(generatedPath_).left(100);
    QCOMPARE(int(header.at(18)), 1);
    QCOMPARE(int(header.at(19)), 1);
    QVERIFY(!QFileInfo::exists(generatedPath_ + u"-journal"_s));

    // The same objects, with the same definitions, as a database made from the schema alone.
    QTemporaryDir dir;
    const QString plain = dir.filePath(u"plain.db"_s);
    QVERIFY(makeSchemaDatabase(plain));
    // The sql column holds the text of each definition, so a column, index or trigger defined
    // differently shows here even if every name agrees.
    const QString schemaSql = u"SELECT type, name, tbl_name, sql FROM sqlite_master ORDER BY type, name"_s;
    Reader db(generatedPath_);
    QCOMPARE(db.rows(schemaSql), Reader(plain).rows(schemaSql));
    QCOMPARE(db.scalar(u"PRAGMA user_version"_s).toInt(), db::schema::kUserVersion);

    // Accounts, company, lookups and notices as in the demo; the super user is admin.
    const QList<QVariantList> accounts =
        db.rows(uR"(SELECT "用户名", "密码" FROM "系统管理员" ORDER BY "权限" DESC, "用户名")"_s);
    QCOMPARE(accounts.size(), 3);
    // This name comes from the tool, as initTestCase() gave no --admin.
    QCOMPARE(accounts[0][0].toString(), u"admin"_s);
    QCOMPARE(db::password::verify(kPassword, accounts[0][1].toString()), db::password::Verdict::Match);
    QCOMPARE(db.scalar(uR"(SELECT count(*) FROM "公司信息")"_s).toInt(), 1);
    QCOMPARE(db.scalar(uR"(SELECT count(*) FROM "Note")"_s).toInt(), 3);
    QCOMPARE(db.texts(uR"(SELECT "TableName" FROM "可查询列表清单" ORDER BY rowid)"_s), kLookupTables);
    for (const QString& table : kLookupTables) {
        // Only asks that no lookup table is empty; what they contain is checked on the demo.
        QVERIFY2(db.scalar(u"SELECT count(*) FROM \"%1\""_s.arg(table)).toInt() > 0, qPrintable(table));
    }
    QVERIFY2(db.errors.isEmpty(), qPrintable(db.errors.join(u'\n')));
}

void TestTavrellDb::generate_branches() {
    Reader db(generatedPath_);
    const QList<QVariantList> rows =
        db.rows(uR"(SELECT "隶属营业厅", "上层营业厅", "层次", typeof("上层营业厅") FROM "隶属营业厅")"_s);
    QCOMPARE(rows.size(), 200);
    // As in demo_branches(), all the levels are gathered first, since a branch may stand before
    // the one above it.
    QHash<QString, int> levelOf;
    for (const QVariantList& b : rows) {
        QVERIFY2(!levelOf.contains(b[0].toString()), qPrintable(b[0].toString()));  // names unique
        levelOf.insert(b[0].toString(), b[2].toInt());
    }
    QHash<int, int> perLevel;
    for (const QVariantList& b : rows) {
        const int level = b[2].toInt();
        ++perLevel[level];
        QCOMPARE(b[3].toString(), u"text"_s);
        if (level == 1) {
            QCOMPARE(b[1].toString(), QString());
        } else {
            // value() gives 0 for a name that is not there. That never equals level - 1, as level
            // 1 has been dealt with above, so a missing parent fails too.
            QVERIFY2(levelOf.value(b[1].toString()) == level - 1, qPrintable(b[0].toString()));
        }
    }
    QCOMPARE(perLevel.keys().size(), 5);
    for (int level = 1; level <= 5; ++level) {
        QVERIFY2(perLevel.value(level) > 0, qPrintable(QString::number(level)));
    }

    // Spread as in a real company: a few large offices, many small ones, some empty.
    const QVariantList sizes = db.column(
        uR"(SELECT count(c.rowid) FROM "隶属营业厅" AS b LEFT JOIN "客户详细资料" AS c ON c."隶属营业厅" = b."id"
            GROUP BY b."id" ORDER BY 1 DESC)"_s);
    QCOMPARE(sizes.size(), 200);
    // 2000 clients in 200 branches are 10 on average, and the largest must have at least five
    // times that, 50.
    QVERIFY2(sizes.first().toInt() >= 5 * 2000 / 200, qPrintable(sizes.first().toString()));
    QVERIFY(sizes.last().toInt() == 0);
    QVERIFY2(db.errors.isEmpty(), qPrintable(db.errors.join(u'\n')));
}

void TestTavrellDb::generate_clients() {
    Reader db(generatedPath_);
    const QList<QVariantList> rows = db.rows(
        uR"(SELECT c."客户编号", c."姓名", b."id", c."身份证号", c."姓名拼音", c."姓名首字母",
                   c."配偶姓名", c."配偶姓名拼音", c."配偶姓名首字母" FROM "客户详细资料" AS c
            LEFT JOIN "隶属营业厅" AS b ON b."id" = c."隶属营业厅" ORDER BY c."客户编号")"_s);
    QCOMPARE(rows.size(), 2000);
    const QRegularExpression chinese(u"^\\p{Han}{2,4}$"_s);
    int zhang = 0;
    for (int i = 0; i < rows.size(); ++i) {
        const QVariantList& c = rows[i];
        // Six places filled with zeros: i = 0 gives 000001. As all have the same width, sorting
        // them as text is sorting them by number.
        QCOMPARE(c[0].toString(), u"%1"_s.arg(i + 1, 6, 10, QChar(u'0')));  // 000001 .. 002000, unique
        QVERIFY2(chinese.match(c[1].toString()).hasMatch(), qPrintable(c[1].toString()));
        // The names' readings, as the program writes them.
        for (const int name : {1, 6}) {
            const db::pinyin::Reading reading = db::pinyin::ofName(c[name].toString());
            QCOMPARE(c[name == 1 ? 4 : 7].toString(), reading.full);
            QCOMPARE(c[name == 1 ? 5 : 8].toString(), reading.initials);
        }
        zhang += c[1].toString().startsWith(u'张');
        QVERIFY2(!c[2].isNull(), qPrintable(c[0].toString()));  // in a branch that exists
        // The check character is worked out here by idCheck(), independently of the program's own
        // code.
        QCOMPARE(c[3].toString().at(17), idCheck(c[3].toString()));
    }
    // 张 is the surname of about one Chinese in fifteen.
    QVERIFY2(zhang > 2000 / 30 && zhang < 2000 / 9, qPrintable(QString::number(zhang)));
    QVERIFY2(db.errors.isEmpty(), qPrintable(db.errors.join(u'\n')));
}

void TestTavrellDb::generate_isDeterministic() {
    QTemporaryDir dir;
    const QString same = dir.filePath(u"same.db"_s);
    const QString other = dir.filePath(u"other.db"_s);
    // The default seed given explicitly, and another one.
    for (const auto& [path, seed] : {std::pair{same, u"20240521"_s}, std::pair{other, u"7"_s}}) {
        const Run run = runTool({u"generate"_s, path, u"--clients=2000"_s, u"--seed"_s, seed});
        QVERIFY2(run.exitCode == 0, qPrintable(run.all()));
    }
    Reader first(generatedPath_);
    Reader second(same);
    Reader third(other);
    for (const QString& table : {u"客户详细资料"_s, u"隶属营业厅"_s}) {
        const QString sql = u"SELECT * FROM \"%1\" ORDER BY rowid"_s.arg(table);
        const QList<QVariantList> a = first.rows(sql);
        QVERIFY(!a.isEmpty());
        QVERIFY2(a == second.rows(sql), qPrintable(table));
        // With another seed both tables must differ, the branches as well as the clients.
        QVERIFY2(a != third.rows(sql), qPrintable(table));
    }
    // Another seed makes other people, not the same ones reshuffled a little.
    const QString names = uR"(SELECT "姓名" FROM "客户详细资料" ORDER BY rowid)"_s;
    const QStringList a = first.texts(names);
    const QStringList c = third.texts(names);
    QCOMPARE(c.size(), a.size());
    int equal = 0;
    for (int i = 0; i < a.size(); ++i) {
        // Compared place by place. Common names meet by chance, so a few equal ones are allowed:
        // fewer than 100 of 2000.
        equal += a[i] == c[i];
    }
    QVERIFY2(equal < a.size() / 20, qPrintable(QString::number(equal)));
}

void TestTavrellDb::check_refuses_data() {
    // Says how check_refuses() makes the file. The statements in changes are run only for the kind
    // schema, and the other kinds leave them empty.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QStringList>("changes");  // statements run on a fresh schema database
    QTest::addColumn<QString>("named");        // what the tool's message must name
    // No branch in the test makes a file for this kind, so the path stays free.
    QTest::newRow("missing file") << u"missing"_s << QStringList() << u"不存在"_s;
    QTest::newRow("empty file") << u"empty"_s << QStringList() << u"不是数据库"_s;
    QTest::newRow("text file") << u"text"_s << QStringList() << u"不是数据库"_s;
    QTest::newRow("truncated") << u"truncated"_s << QStringList() << u"截断"_s;
    QTest::newRow("corrupted") << u"corrupted"_s << QStringList() << u"完整性检查未通过"_s;
    QTest::newRow("lacking a table") << u"schema"_s << QStringList{u"DROP TABLE \"Note\""_s}
                                     << u"缺少表：Note"_s;
    QTest::newRow("lacking a lookup table")
        << u"schema"_s << QStringList{u"DROP TABLE \"股票信息\""_s} << u"缺少表：股票信息"_s;
    QTest::newRow("lacking the view")
        << u"schema"_s << QStringList{u"DROP VIEW \"v客户详细资料\""_s} << u"缺少视图：v客户详细资料"_s;
    // The column is named together with its table, so the message must say where it is missing.
    QTest::newRow("lacking a column")
        << u"schema"_s << QStringList{u"ALTER TABLE \"系统管理员\" DROP COLUMN \"权限\""_s}
        << u"缺少列：系统管理员.权限"_s;
    // The table is still there after the renaming, so a check of the tables' names alone would not
    // notice.
    QTest::newRow("lookup column renamed")
        << u"schema"_s << QStringList{u"ALTER TABLE \"民族\" RENAME COLUMN \"民族\" TO \"名称\""_s}
        << u"缺少列：民族.民族"_s;
    QTest::newRow("foreign application id")
        << u"schema"_s << QStringList{u"PRAGMA application_id = 1179403647"_s} << u"其他程序"_s;
    QTest::newRow("no application id")
        << u"schema"_s << QStringList{u"PRAGMA application_id = 0"_s} << u"未设置应用标识"_s;
}

void TestTavrellDb::check_refuses() {
    QFETCH(QString, kind);
    QFETCH(QStringList, changes);
    QFETCH(QString, named);
    QTemporaryDir dir;
    const QString path = dir.filePath(u"Data.mdb"_s);
    if (kind == u"empty"_s) {
        QVERIFY(writeFile(path, {}));
    } else if (kind == u"text"_s) {
        // Over 5000 bytes of text, far more than an SQLite header, so the file is refused for its
        // contents and not for being short.
        QVERIFY(writeFile(path, QByteArrayLiteral("客户名单\n张伟 000123\n").repeated(200)));
    } else if (kind == u"truncated"_s) {
        QVERIFY(makeSchemaDatabase(path));
        QFile file(path);
        // More than 8192 bytes, so that the half left still holds the header with the number of
        // pages the file should have.
        QVERIFY(file.size() > 8192);
        QVERIFY(file.resize(file.size() / 2));
    } else if (kind == u"corrupted"_s) {
        // Enough clients for their table to span pages; then one of its pages is overwritten
        // as a disk fault would, leaving the file's size and header intact.
        QStringList rows;
        for (int i = 0; i < 200; ++i) {
            rows.append(
                u"INSERT INTO \"客户详细资料\" (\"客户编号\", \"姓名\", \"隶属营业厅\", \"备注\") "
                "VALUES ('%1', '张伟', 1, '%2')"_s.arg(i, 6, 10, QChar(u'0'))
                    .arg(QString(200, u'备')));
        }
        QVERIFY(makeSchemaDatabase(path, rows));
        Reader db(path);
        const qint64 pageSize = db.scalar(u"PRAGMA page_size"_s).toLongLong();
        const qint64 pages = db.scalar(u"PRAGMA page_count"_s).toLongLong();
        QVERIFY(pages > 20);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        // Pages are numbered from 1, so with 40 pages the offset is 37 pages and page 38 is
        // overwritten. The check that there are more than 20 keeps this well away from page 1,
        // which holds the header.
        QVERIFY(file.seek(pageSize * (pages - 3)));
        QVERIFY(file.write(QByteArray(int(pageSize), '\x5a')) == pageSize);
    } else if (kind == u"schema"_s) {
        QVERIFY(makeSchemaDatabase(path, changes));
    }
    const bool existed = QFileInfo::exists(path);
    // Bytes alone would not tell a missing file from an empty one, so both this and existed are
    // compared after the run.
    const QByteArray before = fileBytes(path);

    const Run run = runTool({u"check"_s, path});
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains(named), qPrintable(run.all()));
    // Checking only reads: the file is as it was, a missing one is not created.
    QCOMPARE(QFileInfo::exists(path), existed);
    QCOMPARE(fileBytes(path), before);
}

void TestTavrellDb::filesMadeAreTheOwnersOnly() {
    QTemporaryDir dir;
    const QString created = dir.filePath(u"Data.mdb"_s);
    const Run run = runTool({u"create"_s, created, u"--admin"_s, kAdmin});
    QVERIFY2(run.exitCode == 0, qPrintable(run.all()));
    // Depends on the umask set in initTestCase(): with a stricter one the files would be 0600
    // whatever the tool did. The three commands that make a database are each covered by one file.
    for (const QString& path : {created, demoPath_, generatedPath_}) {
        QVERIFY2(modeOf(path) == 0600, qPrintable(u"%1: %2"_s.arg(path).arg(modeOf(path), 0, 8)));
    }
}

// One file of the present version and two older ones; the test derives from the number whether an
// upgrade must be suggested.
void TestTavrellDb::check_tellsTheVersion_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("version");
    QTest::newRow("this version") << u"schema"_s << db::schema::kUserVersion;
    QTest::newRow("version 1") << u"version 1"_s << 1;
    QTest::newRow("the tables and view alone") << u"tables"_s << 0;
}

void TestTavrellDb::check_tellsTheVersion() {
    QFETCH(QString, kind);
    QFETCH(int, version);
    QTemporaryDir dir;
    const QString path = dir.filePath(u"Data.mdb"_s);
    QVERIFY(
        kind == u"schema"_s
            ? makeSchemaDatabase(path)
            : legacy::make(kind == u"tables"_s ? legacy::Kind::TablesOnly : legacy::Kind::Version1, path));
    const QByteArray before = fileBytes(path);
    const Run run = runTool({u"check"_s, path});
    QVERIFY2(run.exitCode == 0, qPrintable(run.all()));
    QVERIFY2(run.out.contains(u"版本：%1"_s.arg(version)), qPrintable(run.all()));
    const bool old = version < db::schema::kUserVersion;
    // An old file is told how to upgrade it, and left as it is.
    QCOMPARE(run.out.contains(u"需要升级"_s), old);
    // For the present version neither sentence may appear: both are compared with old and not
    // merely looked for.
    QCOMPARE(run.out.contains(u"用 Tavrell 打开它，或运行 tavrell-db upgrade %1"_s.arg(path)), old);
    QCOMPARE(fileBytes(path), before);
    // Opening the database to check it must leave no journal or other file beside it.
    QCOMPARE(entriesOf(dir.path()), QStringList{u"Data.mdb"_s});
}

void TestTavrellDb::upgrade_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("exitCode");
    // %1 stands for the database's path, which is known only in the test and filled in there. The
    // version is joined on and not put in by arg(), so that the %1 stays free for the path.
    QTest::addColumn<QString>("said");
    const QString current = QString::number(db::schema::kUserVersion);
    QTest::newRow("version 1") << u"version 1"_s << 0 << u"已升级：%1 从版本 1 升级到版本 "_s + current;
    QTest::newRow("the tables and view alone")
        << u"tables"_s << 0 << u"已升级：%1 从版本 0 升级到版本 "_s + current;
    QTest::newRow("already this version") << u"schema"_s << 0 << u"无需升级：%1 已是版本 "_s + current;
    QTest::newRow("two accounts of one name") << u"duplicate"_s << 1 << u"升级失败"_s;
    QTest::newRow("lacking a table") << u"lacking"_s << 1 << u"缺少表：Note"_s;
    QTest::newRow("a newer version") << u"newer"_s << 1 << u"较新版本"_s;
    QTest::newRow("missing file") << u"missing"_s << 1 << u"不存在"_s;
}

void TestTavrellDb::upgrade() {
    QFETCH(QString, kind);
    QFETCH(int, exitCode);
    QFETCH(QString, said);
    QTemporaryDir dir;
    const QString path = dir.filePath(u"Data.mdb"_s);
    if (kind == u"schema"_s || kind == u"newer"_s) {
        // One more than the version this program knows, which it must refuse and not upgrade.
        QVERIFY(makeSchemaDatabase(path, kind == u"newer"_s ? QStringList{u"PRAGMA user_version = %1"_s.arg(
                                                                  db::schema::kUserVersion + 1)}
                                                            : QStringList()));
    } else if (kind == u"lacking"_s) {
        // Marked as version 1, because a file of the present version would count as needing no
        // upgrade.
        QVERIFY(makeSchemaDatabase(path, {u"DROP TABLE \"Note\""_s, u"PRAGMA user_version = 1"_s}));
    } else if (kind != u"missing"_s) {
        // The kind duplicate also comes here: it is a file with the tables only, in which two
        // accounts share a name.
        QVERIFY(legacy::make(kind == u"version 1"_s ? legacy::Kind::Version1 : legacy::Kind::TablesOnly, path,
                             kind == u"duplicate"_s));
    }
    const QByteArray before = fileBytes(path);
    const QStringList entries = entriesOf(dir.path());

    const Run run = runTool({u"upgrade"_s, path});
    QCOMPARE(run.exitCode, exitCode);
    QVERIFY2(run.all().contains(said.arg(path)), qPrintable(run.all()));
    // A failed upgrade and an unneeded one must both leave the bytes as they were. For duplicate
    // the folder's entries are not compared, only the database.
    if (exitCode != 0 || kind == u"schema"_s) {
        QCOMPARE(fileBytes(path), before);
        if (kind != u"duplicate"_s) {
            QCOMPARE(entriesOf(dir.path()), entries);
        }
        return;
    }
    // Only tables and version 1 get this far, so these two numbers are enough.
    const int version = kind == u"tables"_s ? 0 : 1;
    // The copy is named after the version it holds: Data.mdb.v1.bak for a file of version 1.
    const QString copy = path + u".v%1.bak"_s.arg(version);
    QVERIFY2(run.out.contains(u"安全副本：%1"_s.arg(copy)), qPrintable(run.all()));
    QCOMPARE(modeOf(copy), 0600);
    const QString clients = uR"(SELECT "客户编号", "姓名" FROM "客户详细资料" ORDER BY rowid)"_s;
    // The copy still has the old version number, so it was made before the upgrade, and it has the
    // same clients as the upgraded file.
    QCOMPARE(Reader(copy).scalar(u"PRAGMA user_version"_s).toInt(), version);
    QCOMPARE(Reader(copy).rows(clients), Reader(path).rows(clients));
    const Run check = runTool({u"check"_s, path});
    QVERIFY2(check.exitCode == 0 && check.out.contains(u"版本：%1"_s.arg(db::schema::kUserVersion)) &&
                 !check.out.contains(u"需要升级"_s),
             qPrintable(check.all()));
    // A second run finds nothing to do and must count as success.
    const Run again = runTool({u"upgrade"_s, path});
    QVERIFY2(again.exitCode == 0 && again.out.contains(u"无需升级"_s), qPrintable(again.all()));
}

void TestTavrellDb::backupThenRestore() {
    QTemporaryDir dir;
    const QString path = dir.filePath(u"Data.mdb"_s);
    // A copy, because the restore below replaces the database and the demo is shared.
    QVERIFY(QFile::copy(demoPath_, path));
    const QString dest = dir.filePath(u"copies/Data.bak"_s);
    const Run backup = runTool({u"backup"_s, path, dest});
    QVERIFY2(backup.exitCode == 0 && backup.out.contains(u"已备份"_s), qPrintable(backup.all()));
    QCOMPARE(modeOf(dest), 0600);
    // The folder copies did not exist, so the tool made it, for the owner only.
    QCOMPARE(modeOf(dir.filePath(u"copies"_s)), 0700);
    const QString clients = uR"(SELECT "客户编号", "姓名" FROM "客户详细资料" ORDER BY rowid)"_s;
    const QList<QVariantList> before = Reader(path).rows(clients);
    QVERIFY(!before.isEmpty());
    QCOMPARE(Reader(dest).rows(clients), before);
    const QString manifest = dest + u".sha256"_s;
    QVERIFY2(backup.out.contains(u"校验文件："_s + manifest), qPrintable(backup.all()));
    const Run checked = runTool({u"check"_s, dest});
    QVERIFY2(checked.exitCode == 0 && checked.out.contains(u"校验和与校验文件相符："_s + manifest),
             qPrintable(checked.all()));
    // A text changed inside a row: the file stays sound, its checksum tells.
    const QByteArray good = fileBytes(dest);
    const QByteArray name = before.first().value(1).toString().toUtf8();
    QByteArray changed = good;
    const qsizetype at = changed.indexOf(name);
    QVERIFY(at >= 0 && !name.isEmpty());
    // Flips the lowest bit of the last byte of the name. In UTF-8 a Chinese character ends with a
    // byte from 0x80 to 0xBF and stays in that range, 0xA0 becoming 0xA1, so the text is still
    // valid and as long as before. The structure of the database is not touched.
    changed[at + name.size() - 1] = char(changed[at + name.size() - 1] ^ 0x01);
    QVERIFY(writeFile(dest, changed));
    const Run refused = runTool({u"check"_s, dest});
    QVERIFY2(refused.exitCode == 1 && refused.err.contains(u"备份文件与它的校验文件不符"_s),
             qPrintable(refused.all()));
    // restore must make the same comparison as check, before it replaces anything.
    const Run notRestored = runTool({u"restore"_s, dest, path});
    QVERIFY2(notRestored.exitCode == 1 && notRestored.err.contains(u"恢复失败：备份文件与它的校验文件不符"_s),
             qPrintable(notRestored.all()));
    // The original bytes are needed again for the restore that must succeed.
    QVERIFY(writeFile(dest, good));

    QVERIFY(makeSchemaDatabase(dir.filePath(u"other.db"_s)));
    // The database now has the schema but no clients, so the rows found after the restore can only
    // come from the backup.
    QVERIFY(QFile::remove(path) && QFile::rename(dir.filePath(u"other.db"_s), path));
    const Run restore = runTool({u"restore"_s, dest, path});
    QVERIFY2(restore.exitCode == 0 && restore.out.contains(u"Data.mdb.before-restore"_s),
             qPrintable(restore.all()));
    QCOMPARE(fileBytes(path), fileBytes(dest));
    QCOMPARE(Reader(path).rows(clients), before);
    // The replaced database was kept, and it is the one without clients.
    QCOMPARE(Reader(path + u".before-restore"_s).rows(clients), QList<QVariantList>());
    QCOMPARE(entriesOf(dir.path()), (QStringList{u"Data.mdb"_s, u"Data.mdb.before-restore"_s, u"copies"_s}));
}

void TestTavrellDb::restore_refuses_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("said");
    // The test makes no file for this kind, so x.bak is missing.
    QTest::newRow("no backup") << u"missing"_s << u"备份文件不存在"_s;
    QTest::newRow("not a database") << u"text"_s << u"文件不是数据库"_s;
    QTest::newRow("lacking a table") << u"no table"_s << u"缺少表"_s;
}

void TestTavrellDb::restore_refuses() {
    QFETCH(QString, kind);
    QFETCH(QString, said);
    QTemporaryDir dir;
    const QString path = dir.filePath(u"Data.mdb"_s);
    QVERIFY(QFile::copy(demoPath_, path));
    const QString backup = dir.filePath(u"x.bak"_s);
    if (kind == u"text"_s) {
        QVERIFY(writeFile(backup, QByteArray("not a database at all ").repeated(100)));
    } else if (kind == u"no table"_s) {
        // Sound as an SQLite file but without one of the program's tables, so it is refused for
        // what it lacks and not as damaged.
        QVERIFY(makeSchemaDatabase(backup, {uR"(DROP TABLE "民族")"_s}));
    }
    const QByteArray before = fileBytes(path);
    const QStringList entries = entriesOf(dir.path());
    const Run run = runTool({u"restore"_s, backup, path});
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains(u"恢复失败"_s) && run.err.contains(said), qPrintable(run.all()));
    // The database to be replaced keeps its bytes, and no copy of it or half-made file is left
    // beside it.
    QCOMPARE(fileBytes(path), before);
    QCOMPARE(entriesOf(dir.path()), entries);
}

void TestTavrellDb::passwd_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("typed");  // empty: from the variable
    QTest::addColumn<bool>("variableSet");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("said");
    const QStringList none;
    QTest::newRow("from the variable") << kAdmin << none << true << 0 << u"已设置"_s;
    // Surrounded by an ordinary space and an ideographic one; the account is found only if both
    // are cut off.
    QTest::newRow("the name with blanks") << u" 管理员　"_s << none << true << 0 << u"已设置"_s;
    QTest::newRow("unknown account") << u"无此人"_s << none << true << 1 << u"没有这个用户：无此人"_s;
    // Neither a variable nor a terminal, so the message has to name the variable.
    QTest::newRow("no password, no terminal") << kAdmin << none << false << 1 << u"TAVRELL_ADMIN_PASSWORD"_s;
    QTest::newRow("typed twice") << kAdmin << QStringList{u"新 pw9"_s, u"新 pw9"_s} << false << 0
                                 << u"已设置"_s;
    QTest::newRow("typed differently")
        << kAdmin << QStringList{u"新 pw9"_s, u"新 pw8"_s} << false << 1 << u"不一致"_s;
}

void TestTavrellDb::passwd() {
    QFETCH(QString, name);
    QFETCH(QStringList, typed);
    QFETCH(bool, variableSet);
    QFETCH(int, exitCode);
    QFETCH(QString, said);
    QTemporaryDir dir;
    const QString path = dir.filePath(u"Data.mdb"_s);
    QVERIFY(QFile::copy(demoPath_, path));
    const QString account = uR"(SELECT "密码" FROM "系统管理员" WHERE "用户名" = '管理员')"_s;
    // The hashes of the other accounts, compared before and after: a change of one password must
    // leave them alone, in the failing cases as well.
    const QString others = uR"(SELECT "密码" FROM "系统管理员" WHERE "用户名" <> '管理员' ORDER BY rowid)"_s;
    const QString oldHash = Reader(path).scalar(account).toString();
    const QStringList otherHashes = Reader(path).texts(others);
    const QString newPassword = typed.isEmpty() ? u"新的 pw7"_s : typed.first();
    QByteArray echoed;
    // An empty list of answers means no terminal; whether the variable is set is then up to
    // variableSet. With answers, runOnTerminal() takes the variable away.
    const Run run = typed.isEmpty() ? runTool({u"passwd"_s, path, name},
                                              variableSet ? std::optional(newPassword) : std::nullopt)
                                    : runOnTerminal({u"passwd"_s, path, name}, typed, &echoed);
    QVERIFY2(run.exitCode == exitCode && run.all().contains(said), qPrintable(run.all()));
    // Trivially true where nothing was typed; the typed passwords contain pw so that an echo would
    // be found.
    QVERIFY2(!echoed.contains("pw"), echoed.constData());
    const QString stored = Reader(path).scalar(account).toString();
    QCOMPARE(Reader(path).texts(others), otherHashes);
    if (exitCode != 0) {
        // After a failure the old hash stands unchanged, so the old password goes on working.
        QCOMPARE(stored, oldHash);
        return;
    }
    QVERIFY2(stored.startsWith(u"$argon2id$"_s), qPrintable(stored));
    QCOMPARE(db::password::verify(newPassword, stored), db::password::Verdict::Match);
}

void TestTavrellDb::specialFilesAreRefusedAtOnce_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QStringList>("args");  // "@" the special entry, "$" a sound database, "#" a free name
    QTest::addColumn<QString>("says");
    const QList<std::pair<QString, QStringList>> commands = {
        {u"check"_s, {u"check"_s, u"@"_s}},
        {u"upgrade"_s, {u"upgrade"_s, u"@"_s}},
        {u"passwd"_s, {u"passwd"_s, u"@"_s, kAdmin}},
        {u"backup from"_s, {u"backup"_s, u"@"_s, u"#"_s}},
        {u"backup into"_s, {u"backup"_s, u"$"_s, u"@"_s}},
        {u"restore from"_s, {u"restore"_s, u"@"_s, u"#"_s}},
        {u"restore over"_s, {u"restore"_s, u"$"_s, u"@"_s}},
        {u"import from"_s, {u"import"_s, u"@"_s, u"#"_s}},
        {u"import into"_s, {u"import"_s, u"$"_s, u"@"_s}},
        {u"create"_s, {u"create"_s, u"@"_s, u"--admin"_s, kAdmin}},
        {u"demo"_s, {u"demo"_s, u"@"_s, u"--admin"_s, kAdmin}},
        {u"generate"_s, {u"generate"_s, u"@"_s, u"--clients"_s, u"5"_s}},
    };
    // Two rows for each command, one with a FIFO and one with a link loop. A new command that
    // takes a file needs only an entry in the list above.
    for (const auto& [name, args] : commands) {
        QTest::addRow("%s, a FIFO", qPrintable(name)) << u"fifo"_s << args << u"不是普通文件（是命名管道）"_s;
        QTest::addRow("%s, a link loop", qPrintable(name)) << u"loop"_s << args << u"是无法跟随的符号链接"_s;
    }
    QTest::newRow("check, a socket") << u"socket"_s << QStringList{u"check"_s, u"@"_s}
                                     << u"不是普通文件（是套接字）"_s;
    QTest::newRow("check, a link to nothing")
        << u"dangling"_s << QStringList{u"check"_s, u"@"_s} << u"是符号链接，它指向的文件不存在"_s;
}

// A FIFO, a socket or a link loop named as a file: refused at once, before anything reads it (a
// read of the FIFO would wait for good), saying what it is; nothing is made or replaced.
void TestTavrellDb::specialFilesAreRefusedAtOnce() {
    QFETCH(QString, kind);
    QFETCH(QStringList, args);
    QFETCH(QString, says);
    QTemporaryDir dir;
    const QString special = dir.filePath(u"特殊.mdb"_s);
    const QString sound = dir.filePath(u"Data.mdb"_s);
    QVERIFY(makeSchemaDatabase(sound));
    // Stays alive to the end of the test, since for a socket it holds the descriptor open.
    const SpecialEntry entry(kind, special);
    QVERIFY(entry.made());
    const QStringList before =
        QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (QString& a : args) {
        // Compared with the whole argument, so an ordinary argument that merely contained one of
        // these signs would be left alone.
        a = a == u"@"_s ? special : a == u"$"_s ? sound : a == u"#"_s ? dir.filePath(u"新.mdb"_s) : a;
    }
    // Ten seconds instead of two minutes: a tool that waits on the FIFO is stopped then, and its
    // exit code of -1 fails the next line.
    const Run run = runTool(args, kPassword, 10000);
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains(says) && run.err.contains(special), qPrintable(run.all()));
    QCOMPARE(
        QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
        before);
    struct stat st {};
    // lstat() looks at the entry itself; stat() would follow a link loop and fail.
    QCOMPARE(::lstat(QFile::encodeName(special).constData(), &st), 0);
    if (kind == u"fifo"_s) {
        QVERIFY(S_ISFIFO(st.st_mode));  // not replaced by a file
    }
}

void TestTavrellDb::systemFailuresAreToldInChinese_data() {
    QTest::addColumn<QStringList>("args");  // "@" a name whose folder is a plain file
    QTest::newRow("create") << QStringList{u"create"_s, u"@"_s, u"--admin"_s, kAdmin};
    QTest::newRow("check") << QStringList{u"check"_s, u"@"_s};
    // Both paths lead through the plain file, so whichever of the two is looked at first gives the
    // same message.
    QTest::newRow("restore") << QStringList{u"restore"_s, u"@"_s, u"@"_s};
}

// What the system says goes after the cause, told in Chinese, never alone.
void TestTavrellDb::systemFailuresAreToldInChinese() {
    QFETCH(QStringList, args);
    QTemporaryDir dir;
    QVERIFY(writeFile(dir.filePath(u"文件"_s), QByteArrayLiteral("x")));
    // The first part of this path is a file and not a folder, so the system refuses it with
    // ENOTDIR, which is errno 20 on Linux.
    const QString through = dir.filePath(u"文件/Data.mdb"_s);
    for (QString& a : args) {
        a = a == u"@"_s ? through : a;
    }
    const Run run = runTool(args, kPassword, 10000);
    QCOMPARE(run.exitCode, 1);
    // Cause, path and error number must appear in this order in one piece. The system's own words
    // after the number are not compared, as they may depend on the language set.
    QVERIFY2(run.err.contains(u"的路径中有一项不是文件夹："_s + through + u"（errno 20: "_s),
             qPrintable(run.all()));
}

// Makes a QCoreApplication only, so the tests run without a display. The moc file is included
// after it because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestTavrellDb)
#include "tst_tavrelldb.moc"
