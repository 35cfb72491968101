/*
 * Backs up and restores a server's database by running pg_dump and pg_restore as child processes.
 * Each run goes through Tool, which gathers output and error lines while the process works; those
 * lines also drive the progress. An archive is checked from its table of contents and its meta
 * row, without a server. A restore is one transaction in the tool's own session, while a second
 * connection watches whether another session's lock holds it up.
 */
#include "db/ServerDump.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QThread>
#include <QUrl>
#include <algorithm>
#include <memory>

#include "db/Connection.h"
#include "db/Schema.h"
#include "db/ServerAddress.h"

using namespace Qt::StringLiterals;

namespace db::dump {

namespace {

// How long the restore may wait for a lock another session holds before it is ended.
constexpr int kLockWaitMs = 5000;
// How often the restore's waits are looked at.
constexpr int kWatchIntervalMs = 200;

QString shown(const QString& path) {
    return QDir::toNativeSeparators(path);
}

// A file named to a tool: absolute, so that no name is taken for one of its options.
QString argument(const QString& path) {
    return QFileInfo(path).absoluteFilePath();
}

// A literal name as pg_dump's patterns take it.
QString literalPattern(QString name) {
    // The quotes make pg_dump take the name letter for letter, without wildcards or folding to
    // lower case; a"b becomes "a""b".
    return u'"' + name.replace(u'"', u"\"\""_s) + u'"';
}

// One run of one of the server's tools.
class Tool {
public:
    // For one run only, since output and errors pile up: start, then finish, then output() or
    // errors().
    explicit Tool(const QString& name) : name_(name) {}

    // Starts the tool; every line of its standard error goes to onLine as it comes. The tool's
    // messages are the C locale's, whose words say which lines are errors.
    DbError start(const QStringList& arguments, const QString& applicationName = {}) {
        // Looked up first, so that a tool not installed gets its own message rather than a failed
        // start.
        const QString program = QStandardPaths::findExecutable(name_);
        if (program.isEmpty()) {
            return {kSqliteCantOpen,
                    u"找不到 %1，无法备份或恢复服务器上的数据库。请安装 postgresql-client。"_s.arg(name_)};
        }
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // LC_ALL outranks the other locale variables. keep and stepsCounted both match English
        // words, so a translated message would pass them by.
        env.insert(u"LC_ALL"_s, u"C"_s);
        env.insert(u"LC_MESSAGES"_s, u"C"_s);
        if (!applicationName.isEmpty()) {
            // libpq takes the session's application name from this variable; restoreArchive finds
            // the restore's session by it.
            env.insert(u"PGAPPNAME"_s, applicationName);
        }
        process_.setProcessEnvironment(env);
        process_.start(program, arguments, QIODevice::ReadOnly);
        if (!process_.waitForStarted(-1)) {
            return {kSqliteCantOpen, u"无法运行 %1：%2"_s.arg(name_, process_.errorString())};
        }
        return {};
    }
    // Waits for the tool's end, reading its output meanwhile; watch runs between looks.
    bool finish(const std::function<void(const QString&)>& onLine = {},
                const std::function<void()>& watch = {}) {
        while (!process_.waitForFinished(kWatchIntervalMs)) {
            // waitForFinished also returns false for a process that is no longer running, so
            // without this test the loop might not end.
            if (process_.state() == QProcess::NotRunning) {
                break;
            }
            readLines(onLine);
            if (watch) {
                watch();
            }
        }
        // What arrived between the last look and the exit is still to be read. A last line without
        // a line break stays in partial_ and is handed on here.
        out_ += process_.readAllStandardOutput();
        readLines(onLine);
        if (!partial_.isEmpty()) {
            keep(QString::fromUtf8(partial_), onLine);
        }
        // A tool that crashed counts as failed, whatever its exit code.
        return process_.exitStatus() == QProcess::NormalExit && process_.exitCode() == 0;
    }
    const QByteArray& output() const { return out_; }
    // Falls back to the process's own error when no line looked like one.
    QString errors() const { return errors_.isEmpty() ? process_.errorString() : errors_.join(u'\n'); }

private:
    // Cuts the bytes at line breaks before decoding them, so a Chinese character split between two
    // reads is still decoded whole. With "ab\ncd" the line ab is handed on and cd waits for the
    // rest.
    void readLines(const std::function<void(const QString&)>& onLine) {
        out_ += process_.readAllStandardOutput();
        partial_ += process_.readAllStandardError();
        for (qsizetype end; (end = partial_.indexOf('\n')) >= 0;) {
            keep(QString::fromUtf8(partial_.left(end)), onLine);
            partial_.remove(0, end + 1);
        }
    }
    // Error and DETAIL lines are kept for errors(); onLine gets every line, errors included.
    void keep(const QString& line, const std::function<void(const QString&)>& onLine) {
        if (line.contains(u"error:"_s) || line.contains(u"FATAL"_s) || line.contains(u"ERROR"_s) ||
            line.contains(u"DETAIL"_s)) {
            errors_.append(line);
        }
        if (onLine) {
            onLine(line);
        }
    }

    QString name_;
    QProcess process_;
    QByteArray out_;
    // Standard error after its last line break, until the rest of the line comes.
    QByteArray partial_;
    QStringList errors_;
};

// Runs a tool to its end; the refusal says what, the tool's errors in the detail.
DbError runTool(const QString& name, const QStringList& arguments, const QString& what, int code,
                QByteArray* output = nullptr, const std::function<void(const QString&)>& onLine = {}) {
    Tool tool(name);
    // A tool that cannot start keeps its own code and text; code and what are for one that ran and
    // failed.
    if (DbError e = tool.start(arguments)) {
        return e;
    }
    if (!tool.finish(onLine)) {
        return {code, what, tool.errors()};
    }
    // Written on success only, so a caller never takes half an output for a whole one.
    if (output) {
        *output = tool.output();
    }
    return {};
}

// Progress by the lines a tool's --verbose writes as it begins each of its steps.
std::function<void(const QString&)> stepsCounted(const Progress& progress, int from, int to, qint64 steps,
                                                 const QStringList& stepWords) {
    // Shared because std::function may copy the callback, and all copies must count on together.
    auto done = std::make_shared<qint64>(0);
    return [=](const QString& line) {
        if (progress && steps > 0 && std::any_of(stepWords.cbegin(), stepWords.cend(), [&](const QString& w) {
                return line.contains(w);
            })) {
            // With from 10, to 60 and 4 steps, the second matching line gives 10 + 50 * 2 / 4 =
            // 35. The minimum holds the value at to when more lines match than steps were counted.
            progress(from + int((to - from) * std::min<qint64>(++*done, steps) / steps));
        }
    };
}

}  // namespace

// Goes by the mark pg_dump's custom format begins with, not by the file's name. A file that cannot
// be opened, or is shorter, is no archive.
bool isArchive(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && file.read(5) == "PGDMP";
}

// For database tavrell on host db with port 5433 the folder is tavrell@db:5433; a socket in
// /run/postgresql gives tavrell@%2Frun%2Fpostgresql. The user is not part of it, so accounts of
// one database share a folder. A URI that does not parse is used whole.
QString folderFor(const QString& uri) {
    QString why;
    const std::optional<ServerAddress> address = parseServerUri(uri, &why);
    QString label = address
                        ? address->database + u'@' + (address->host.isEmpty() ? u"local"_s : address->host) +
                              (address->port > 0 ? u':' + QString::number(address->port) : QString())
                        : uri;
    // Every character a file name could take otherwise (a socket folder's slashes) as %XX.
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + u"/Tavrell/servers/"_s +
           QString::fromLatin1(QUrl::toPercentEncoding(label, "@:"));
}

DbError dumpDatabase(const QString& uri, const QString& target, const Progress& progress, int from, int to) {
    QString schemaName;
    qint64 tables = 0;
    {
        // Opened ReadWrite though only read, since that mode checks id, version and required
        // objects before anything is dumped. The block closes the connection before pg_dump
        // starts.
        Connection connection;
        if (DbError e = connection.open(uri, Connection::Mode::ReadWrite)) {
            return e;
        }
        QSqlQuery q(connection.database());
        // The schema is the one where the search path finds the meta table. Its count of ordinary
        // tables becomes the number of progress steps.
        if (DbError e =
                run(q,
                    u"SELECT n.nspname, (SELECT count(*) FROM pg_class t WHERE t.relnamespace = n.oid "
                    "AND t.relkind = 'r') FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
                    "WHERE c.relname = ? AND pg_table_is_visible(c.oid)"_s,
                    {schema::kServerMetaTable})) {
            return e;
        }
        if (!q.next()) {
            return {kSqliteNotADb, u"不是本程序的数据库：%1"_s.arg(uri)};
        }
        schemaName = q.value(0).toString();
        tables = q.value(1).toLongLong();
    }
    // Without owners and privileges the archive can be restored under another role.
    return runTool(
        u"pg_dump"_s,
        {u"--format=custom"_s, u"--verbose"_s, u"--no-owner"_s, u"--no-privileges"_s,
         u"--schema="_s + literalPattern(schemaName), u"--file="_s + argument(target), u"--dbname="_s + uri},
        u"无法从数据库服务器读出数据库"_s, kSqliteIoErr, nullptr,
        stepsCounted(progress, from, to, tables, {u"dumping contents of table"_s}));
}

// Goes from cheap to costly: the file's mark, its list of contents, the meta row, and with full
// every data block. path is what is read, shownAs what the messages name.
DbError checkArchive(const QString& path, const QString& shownAs, bool full) {
    if (!isArchive(path)) {
        return {kSqliteNotADb, u"备份文件不是服务器数据库的备份（pg_dump 的归档）："_s + shown(shownAs)};
    }
    const QString damaged = u"备份文件已损坏，无法读取："_s + shown(shownAs);
    QByteArray list;
    if (DbError e = runTool(u"pg_restore"_s, {u"--list"_s, argument(path)}, damaged, kSqliteCorrupt, &list)) {
        return e;
    }
    // "12; 1259 16701 TABLE public 客户详细资料 tavrell": the kind, the schema, the name.
    static const QRegularExpression entry(u"^\\d+; \\d+ \\d+ (TABLE DATA|TABLE) \\S+ (.+) \\S+$"_s);
    // Tables the archive defines, and those it carries rows for. The pattern tries TABLE DATA
    // before TABLE; the other way round, "TABLE DATA public x tavrell" would pass for a table
    // "public x" in a schema DATA.
    QSet<QString> defined;
    QSet<QString> filled;
    for (const QByteArray& line : list.split('\n')) {
        const QRegularExpressionMatch m = entry.match(QString::fromUtf8(line));
        if (m.hasMatch()) {
            (m.captured(1) == u"TABLE"_s ? defined : filled).insert(m.captured(2));
        }
    }
    QStringList missing;
    for (const schema::RequiredObject& object : schema::requiredObjects()) {
        // Views are passed over, since the pattern collects tables only.
        if (!object.isView && !defined.contains(object.name)) {
            missing.append(u"缺少表："_s + object.name);
        }
    }
    // Asked of filled, not defined: the version is read from this table's row, so its definition
    // alone is not enough.
    if (!filled.contains(schema::kServerMetaTable)) {
        missing.append(u"缺少表："_s + schema::kServerMetaTable);
    }
    if (!missing.isEmpty()) {
        return {kSqliteError, u"备份文件不是完整的本程序数据库："_s + shown(shownAs) + u"。"_s +
                                  missing.mid(0, 5).join(u"；"_s)};
    }
    // The version and the program's id: the meta table's one row, as pg_restore writes it.
    QByteArray meta;
    // Without a database named, pg_restore writes SQL instead of running it, and "--file=-" sends
    // that to standard output.
    if (DbError e = runTool(
            u"pg_restore"_s,
            {u"--data-only"_s, u"--table="_s + schema::kServerMetaTable, u"--file=-"_s, argument(path)},
            damaged, kSqliteCorrupt, &meta)) {
        return e;
    }
    static const QRegularExpression row(u"FROM stdin;\\n(-?\\d+)\\t(-?\\d+)\\n"_s);
    const QRegularExpressionMatch m = row.match(QString::fromUtf8(meta));
    // The first column is the program's id, the second the version, parted by a tab. An output
    // without such a row is refused like a foreign id.
    if (!m.hasMatch() || m.captured(1).toLongLong() != schema::kApplicationId) {
        return {kSqliteNotADb, u"备份文件不是本程序的数据库，而是其他程序的："_s + shown(shownAs)};
    }
    // Only a higher version is refused here: 8 is, 7 and below pass.
    if (m.captured(2).toInt() > schema::kUserVersion) {
        return {kSqliteNotADb, u"备份文件由较新版本的程序创建，本程序不能使用："_s + shown(shownAs)};
    }
    // Every block of rows read and unpacked, as a restore would.
    if (full) {
        // The SQL is thrown away; what counts is that the tool fails on a block it cannot unpack.
        return runTool(u"pg_restore"_s, {u"--file=/dev/null"_s, argument(path)}, damaged, kSqliteCorrupt);
    }
    return {};
}

DbError prepareRestore(const QString& uri, bool* holdsData) {
    *holdsData = false;
    Connection connection;
    // ReadOnly, because that mode opens a database without looking at its version or tables, and
    // the target may be empty.
    if (DbError e = connection.open(uri, Connection::Mode::ReadOnly)) {
        return e;
    }
    QSqlQuery q(connection.database());
    // Counts the sessions of any program on this database, but not this one nor the server's
    // background workers such as autovacuum.
    if (DbError e = run(q,
                        u"SELECT count(*) FROM pg_stat_activity WHERE datname = current_database() "
                        "AND pid <> pg_backend_pid() AND backend_type = 'client backend'"_s)) {
        return e;
    }
    const qint64 others = q.next() ? q.value(0).toLongLong() : 0;
    q.finish();
    // Holds for this moment only; a session that comes later and locks something is met by the
    // watch in restoreArchive.
    if (others > 0) {
        return {kSqliteBusy,
                u"数据库正被其他用户使用（另有 %1 个连接），无法恢复。请其他用户退出本程序后再试。"_s.arg(
                    others)};
    }
    int version = -1;
    qint64 application = 0;
    // readVersion gives an error when there is no version to read, so !readVersion means success.
    // Any version with the program's id counts as data.
    if (!connection.readVersion(&version, &application) && application == schema::kApplicationId) {
        *holdsData = true;
        return {};
    }
    // Objects without the program's id belong to something else. With none at all the database is
    // empty, and the restore may go on with holdsData false.
    if (!connection.objectNames(false).isEmpty()) {
        return {kSqliteNotADb, u"数据库中有其他程序的数据，不会覆盖：%1"_s.arg(uri)};
    }
    return {};
}

DbError restoreArchive(const QString& path, const QString& uri, const Progress& progress, int from, int to) {
    // The schema itself stays: the program's role may own no other, and the server's trigram
    // extension may live in it. Everything the archive holds in it is dropped and made anew.
    QByteArray list;
    const QString damaged = u"备份文件已损坏，无法读取："_s + shown(path);
    if (DbError e = runTool(u"pg_restore"_s, {u"--list"_s, argument(path)}, damaged, kSqliteCorrupt, &list)) {
        return e;
    }
    static const QRegularExpression schemaEntry(u"^\\d+; \\d+ \\d+ (SCHEMA|COMMENT - SCHEMA) "_s);
    QByteArray kept;
    qint64 steps = 0;
    // Lines that begin with ";" are comments of the list. Each other line is one entry and counts
    // as one progress step. The schema's own entries are left out because --clean would drop the
    // schema otherwise.
    for (const QByteArray& line : list.split('\n')) {
        if (!line.startsWith(';') && !line.isEmpty() &&
            !schemaEntry.match(QString::fromUtf8(line)).hasMatch()) {
            kept += line + '\n';
            ++steps;
        }
    }
    // pg_restore opens the list by its name, so it must be flushed before the start. The file goes
    // when selection does, so selection has to outlive the run.
    QTemporaryFile selection(QDir::tempPath() + u"/tavrell-restore-XXXXXX.list"_s);
    if (!selection.open() || selection.write(kept) != kept.size() || !selection.flush()) {
        return {kSqliteIoErr, u"无法写入临时文件："_s + shown(selection.fileName())};
    }
    // The operator class of the names' trigram index comes with the extension.
    {
        Connection connection;
        // CreateNew opens only where the program has no data yet. Where it has some, the open
        // fails and the extension step is skipped; a server out of reach is reported by the
        // watcher's open below.
        if (DbError e = connection.open(uri, Connection::Mode::CreateNew); !e) {
            if (DbError made = connection.execScript(u"CREATE EXTENSION IF NOT EXISTS pg_trgm"_s)) {
                return made;
            }
        }
    }
    // The restore's own session is found by its name: when it waits on another session's lock
    // past kLockWaitMs, it is cancelled and its transaction goes back.
    const QString name = u"tavrell-restore-%1-%2"_s.arg(QCoreApplication::applicationPid())
                             .arg(quintptr(QThread::currentThreadId()));
    // A connection of its own, since the restore's session belongs to pg_restore and can do
    // nothing while it waits. It is opened before the tool starts, so a failure here leaves no
    // restore running.
    Connection watcher;
    if (DbError e = watcher.open(uri, Connection::Mode::ReadOnly)) {
        return e;
    }
    Tool tool(u"pg_restore"_s);
    // One transaction that ends at the first error means a failed restore is rolled back whole,
    // which the messages below promise. --if-exists lets the drops of --clean pass on an empty
    // database.
    if (DbError e =
            tool.start({u"--single-transaction"_s, u"--exit-on-error"_s, u"--clean"_s, u"--if-exists"_s,
                        u"--no-owner"_s, u"--no-privileges"_s, u"--verbose"_s,
                        u"--use-list="_s + selection.fileName(), u"--dbname="_s + uri, argument(path)},
                       name)) {
        return e;
    }
    // Valid only while the restore was found waiting at the last look.
    QElapsedTimer waiting;
    bool cancelled = false;
    const auto watch = [&] {
        QSqlQuery q(watcher.database());
        // A failed query, a session not there yet or already gone, and one that is not blocked all
        // reset the timer, so only an unbroken wait counts.
        if (run(q,
                u"SELECT pid, cardinality(pg_blocking_pids(pid)) > 0 FROM pg_stat_activity "
                "WHERE application_name = ?"_s,
                {name}) ||
            !q.next() || !q.value(1).toBool()) {
            waiting.invalidate();
            return;
        }
        // The first blocked look starts the timer. Looks come about every 200 ms, so the cancel
        // follows some 25 looks later, and cancelled keeps it from being sent twice.
        if (!waiting.isValid()) {
            waiting.start();
        } else if (waiting.hasExpired(kLockWaitMs) && !cancelled) {
            cancelled = true;
            // Copied out before the query is finished and used again for the cancel.
            const QVariant pid = q.value(0);
            q.finish();
            run(q, u"SELECT pg_cancel_backend(CAST(? AS integer))"_s, {pid});
        }
    };
    // Blocks until the tool ends; the watch runs between the looks at its output. Data entries are
    // announced by other words than definitions, so both phrases are counted.
    const bool ok = tool.finish(stepsCounted(progress, from, to, steps,
                                             {u"pg_restore: creating "_s, u"pg_restore: processing data "_s}),
                                watch);
    // Tested before ok, so that a restore ended by the cancel is reported as busy rather than as a
    // general failure.
    if (cancelled) {
        return {kSqliteBusy,
                u"数据库正被其他用户使用，无法恢复，数据库未作改动。请其他用户退出本程序后再试。"_s,
                tool.errors()};
    }
    if (!ok) {
        return {kSqliteError, u"无法把备份写入数据库服务器，数据库未作改动"_s, tool.errors()};
    }
    return {};
}

}  // namespace db::dump
