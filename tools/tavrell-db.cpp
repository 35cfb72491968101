// tavrell-db: makes, fills, checks, upgrades, backs up and restores Tavrell database files, and
// sets passwords.

#include <fcntl.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>
#include <QTextStream>
#include <algorithm>
#include <limits>
#include <optional>
#include <string>

#include "db/Backup.h"
#include "db/Connection.h"
#include "db/FileEntry.h"
#include "db/Files.h"
#include "db/Password.h"
#include "db/Schema.h"
#include "db/ServerAddress.h"
#include "db/Text.h"
#include "demo/DemoData.h"
#include "demo/NewDatabase.h"
#include "import/ClientImport.h"
#include "jet/JetImport.h"

using namespace Qt::Literals::StringLiterals;

namespace {

// The numbers are the exit statuses that the last line of the usage text promises, so changing one
// means changing that text too. misuse() returns 2 and refuse() returns 1; the commands return
// either of those or 0 straight through run() to main().
enum ExitCode { kSuccess = 0, kRefused = 1, kMisuse = 2 };

constexpr int kMaxUserName = 50;  // 系统管理员.用户名 VARCHAR(50)
// The usage text and the messages in typedPassword() spell this name out again as literals, so
// renaming it here means renaming it there as well.
const char kPasswordVariable[] = "TAVRELL_ADMIN_PASSWORD";

// The stream is built at its first use and shared from then on. QTextStream buffers what it is
// given, so callers flush it before writing to err(); otherwise the report and the error message
// could appear in the wrong order on a terminal.
QTextStream& out() {
    static QTextStream stream(stdout);
    return stream;
}

// Everything that is not a result goes here: errors, password prompts and progress. That keeps
// standard output fit for redirecting. Prompts and progress must be flushed by hand, since they do
// not end in a newline.
QTextStream& err() {
    static QTextStream stream(stderr);
    return stream;
}

const QString& usage() {
    static const QString text =
        uR"(Usage:
  tavrell-db create FILE --admin NAME   make an empty Tavrell database with one super user, NAME
  tavrell-db demo FILE --admin NAME     the same, filled with demo data: the company, about 20
                                        branches, about 300 clients, the lookup lists, notices
                                        and two ordinary accounts with the super user's password
  tavrell-db generate FILE --clients N [--seed S] [--admin NAME]
                                        a large database for benchmarks, built fast: 200
                                        branches over 5 levels, N clients (0 to 100000000)
                                        spread unevenly over them, the rest as in demo; prints
                                        the time taken. The same S (default 20240521) gives the
                                        same branches and clients, their dates reckoned back
                                        from today. NAME defaults to admin
  tavrell-db check FILE                 tell whether FILE is a sound Tavrell database, its
                                        version and whether it needs upgrading; a FILE left
                                        half written by a crash is recovered first; a backup
                                        with its checksum beside it (FILE.sha256) must match it
  tavrell-db upgrade FILE               upgrade FILE to this program's version, as the program
                                        does when it opens it: a safety copy of the old file
                                        first, beside it as FILE.vN.bak (N its old version),
                                        named only when whole
  tavrell-db backup FILE DEST           back FILE up into DEST as the program does: a consistent
                                        copy, checked, then put in DEST's place with its SHA-256
                                        beside it in DEST.sha256 (sha256sum -c reads it; DEST's
                                        folder is made when missing)
  tavrell-db restore BACKUP FILE        put BACKUP in FILE's place as the program does: BACKUP is
                                        checked first (against BACKUP.sha256 when it is there),
                                        and FILE as it was is kept beside it as
                                        FILE.before-restore
  tavrell-db passwd FILE NAME           set a new password for the account NAME
  tavrell-db import OLD NEW             bring the Jet database OLD (.mdb, Access 97 to
                                        2003) over into a new Tavrell database NEW, a file
                                        or a database on a server (postgresql://...): every
                                        row of every table, ids and values exactly; prints
                                        what each table held and what was kept as it was.
                                        OLD is only read, and an existing NEW (on a server,
                                        one holding Tavrell's tables) is never overwritten
  tavrell-db import-clients SHEET FILE [--branch NAME] [--skip-refused]
                                        add the clients of the spreadsheet SHEET (.xlsx, .ods
                                        or .csv; its first sheet, whose first row names the
                                        columns as the export writes them) to FILE, each row
                                        checked as the editor checks a save; prints every
                                        row that cannot be added and why. Rows without a
                                        隶属营业厅 go to the branch NAME. With any row
                                        refused nothing is added, unless --skip-refused adds
                                        the rest. All rows are added in one transaction
  tavrell-db --help                     show this text
  tavrell-db --version                  show the version

The super user's password (passwd: the account's new password) is taken from the environment
variable TAVRELL_ADMIN_PASSWORD or, when it is unset, asked twice on the terminal. create, demo and generate never overwrite an
existing FILE; the files they make are readable by their owner only.

FILE may instead name a database on a PostgreSQL server by its URI
(postgresql://host:5432/tavrell, postgresql:///tavrell?host=/run/postgresql; the password
from ~/.pgpass or PGPASSWORD, never in the URI) for create, demo, generate, check, passwd,
backup, restore and import's NEW. There a backup is pg_dump's archive, checked by pg_restore,
with the same checksum beside it; a restore is one transaction, refused while another session
uses the database, and the database as it was is kept in the desk's data folder
(~/.local/share/Tavrell/servers/).

Exit status: 0 done, 1 refused or failed, 2 wrong usage.
)"_s;
    return text;
}

// For a command line that cannot be understood: the message is followed by the whole usage text.
// It returns the exit status, so a caller can tell the user and leave in one statement.
int misuse(const QString& message) {
    err() << u"tavrell-db: "_s << message << u'\n' << u'\n' << usage();
    err().flush();
    return kMisuse;
}

// For a request that was understood but not carried out: the message stands alone, without the
// usage text. Commands return its value directly; typedPassword() ignores the value and returns
// nothing instead, and its callers then return kRefused without a second message.
int refuse(const QString& message) {
    err() << u"tavrell-db: "_s << message << u'\n';
    err().flush();
    return kRefused;
}

// ---- interruption -------------------------------------------------------------------
// Ctrl-C at the password prompt must not leave the terminal silent, and an interrupted
// create must not leave its half-written file behind.

termios savedTerminal;
// The handler can run between any two instructions, so the flags it shares with the rest of the
// program are volatile sig_atomic_t. This one is 1 only while savedTerminal holds settings that
// must be put back.
volatile sig_atomic_t terminalSaved = 0;
// These are plain arrays of bytes because a signal handler may not allocate memory or touch a
// QString. The four rows match the four names PendingFile::files() returns; adding a name there
// needs another row here and a new bound in the constructor's loop.
char pendingFiles[4][4096];  // the temporary database and its journals, while one exists
volatile sig_atomic_t pendingFileCount = 0;

// Puts the terminal back, deletes the pending files and then lets the signal end the process as if
// it had not been caught. It keeps to calls that POSIX allows inside a signal handler, which rules
// out Qt, the streams and anything that allocates.
void onSignal(int signal) {
    if (terminalSaved) {
        tcsetattr(STDIN_FILENO, TCSANOW, &savedTerminal);
    }
    // The count is 0 when nothing is being built or when the database is on a server, so the loop
    // then does nothing. A journal that does not exist makes unlink fail, which does not matter
    // here.
    for (int i = 0; i < pendingFileCount; ++i) {
        unlink(pendingFiles[i]);
    }
    ::signal(signal, SIG_DFL);
    // The signal is blocked while its own handler runs, so this one stays pending until the
    // handler returns and then meets the default action set above. The parent process thus sees a
    // death by that signal, not an ordinary exit status.
    raise(signal);
}

// Must run before any password is asked or any temporary file is named, which is why main() calls
// it ahead of run(). No signal is added to the mask, so only the signal being handled is held back
// during onSignal().
void installSignalHandlers() {
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
        sigaction(s, &action, nullptr);
    }
}

// The temporary file a database is built in, removed with its journals unless kept.
class PendingFile {
public:
    // Registers the names with the signal handler before the file itself is made. An empty path,
    // used for a database on a server, registers nothing.
    explicit PendingFile(const QString& path) : path_(path) {
        const QStringList names = files();
        for (int i = 0; i < names.size() && i < 4; ++i) {
            // The name is encoded now, as the file system wants it, because the handler could not
            // do the conversion itself.
            const QByteArray local = QFile::encodeName(names.at(i));
            qstrncpy(pendingFiles[i], local.constData(), sizeof pendingFiles[i]);
        }
        // Set only after the names are copied, so a signal arriving during the loop finds a count
        // of 0 and does not read a half-written name.
        pendingFileCount = int(names.size());
    }
    // Runs on every way out of createDatabase() once the object exists, so a failed build needs no
    // clean-up of its own. Removing a name that is not there merely fails, and with an empty path
    // there is nothing to remove.
    ~PendingFile() {
        pendingFileCount = 0;
        if (!kept_) {
            for (const QString& name : files()) {
                QFile::remove(name);
            }
        }
    }
    void keep() {
        pendingFileCount = 0;
        kept_ = true;
    }
    QString path() const { return path_; }

private:
    QStringList files() const {
        if (path_.isEmpty()) {
            return {};  // nothing pending: a database on a server
        }
        // SQLite puts these suffixes after the whole database name: a rollback journal in
        // -journal, or in write-ahead mode the log in -wal and its shared index in -shm. A build
        // that stops early can leave them beside the main file.
        return {path_, path_ + u"-journal"_s, path_ + u"-wal"_s, path_ + u"-shm"_s};
    }
    QString path_;
    bool kept_ = false;
};

// ---- password -----------------------------------------------------------------------

// Echo off on the terminal for as long as it lives; the prompts come after it is off, so
// nothing typed in answer to them shows.
class QuietTerminal {
public:
    // When standard input has no terminal settings to read, terminalSaved stays 0 and both the
    // destructor and the signal handler leave the terminal alone.
    QuietTerminal() {
        if (tcgetattr(STDIN_FILENO, &savedTerminal) != 0) {
            return;
        }
        termios quiet = savedTerminal;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        // Raised before the echo goes off. In the opposite order a signal between the two steps
        // would end the program with the terminal still silent; in this order it at worst writes
        // back settings that never changed.
        terminalSaved = 1;
        tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
    }
    // The settings go back before the flag is cleared, so at no moment is the echo off without the
    // handler knowing. A signal between the two lines only restores the same settings once more.
    ~QuietTerminal() {
        if (terminalSaved) {
            tcsetattr(STDIN_FILENO, TCSANOW, &savedTerminal);
            terminalSaved = 0;
        }
    }
    // A copy would restore the terminal when it is destroyed, while the first object still counts
    // on the echo being off, so copying is ruled out.
    QuietTerminal(const QuietTerminal&) = delete;
    QuietTerminal& operator=(const QuietTerminal&) = delete;
};

// One line typed on the terminal.
QString readSecret(const QString& prompt) {
    err() << prompt;
    err().flush();
    std::string line;
    char c = 0;
    // Reads the descriptor one byte at a time, without stdio's buffer, so that nothing beyond the
    // newline is taken and a second call finds the next line intact. End of input or a read error
    // ends the line just as a newline does, which gives an empty string when nothing was typed.
    while (::read(STDIN_FILENO, &c, 1) == 1 && c != '\n') {
        line.push_back(c);
    }
    err() << u'\n';  // the typed newline was not echoed
    err().flush();
    // A terminal or a paste that ends lines with CR LF leaves the CR at the end, and it would
    // otherwise become part of the password.
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    QString secret = QString::fromLocal8Bit(line.data(), qsizetype(line.size()));
    // Overwrites the typed bytes in this buffer before its memory is given back. The QString that
    // is returned still holds the password.
    std::fill(line.begin(), line.end(), '\0');
    return secret;
}

// A password from the environment or typed twice on the terminal, or nothing after telling
// why. who says whose it is ("超级用户 NAME 的密码").
std::optional<QString> typedPassword(const QString& who) {
    // A variable that is set decides the matter, even when it is empty or blank: that is refused,
    // not answered with a prompt, so a script does not hang waiting for typing.
    if (qEnvironmentVariableIsSet(kPasswordVariable)) {
        const QString password = qEnvironmentVariable(kPasswordVariable);
        // The trimmed text serves only to tell whether the password is blank. The password is
        // returned as it was given, so blanks at its ends remain part of it.
        if (db::trimBlanks(password).isEmpty()) {
            refuse(u"环境变量 TAVRELL_ADMIN_PASSWORD 为空，密码不能为空。"_s);
            return std::nullopt;
        }
        return password;
    }
    // With standard input a pipe or a file there is nobody to ask, so the message names the
    // variable to set instead of reading a password from the pipe.
    if (!isatty(STDIN_FILENO)) {
        refuse(u"没有%1：请设置环境变量 TAVRELL_ADMIN_PASSWORD，或在终端中运行本命令以输入密码。"_s.arg(who));
        return std::nullopt;
    }
    // Lives until the function returns, so one object covers both prompts, and every return below
    // switches the echo back on.
    const QuietTerminal quiet;
    const QString first = readSecret(who + u"："_s);
    if (db::trimBlanks(first).isEmpty()) {
        refuse(u"密码不能为空。"_s);
        return std::nullopt;
    }
    const QString second = readSecret(u"再次输入密码："_s);
    if (first != second) {
        refuse(u"两次输入的密码不一致。"_s);
        return std::nullopt;
    }
    return first;
}

// Shared by create, demo and generate; it only words the prompt, and typedPassword() does the
// rest.
std::optional<QString> superUserPassword(const QString& name) {
    return typedPassword(u"超级用户 %1 的密码"_s.arg(name));
}

// ---- create and demo ----------------------------------------------------------------

QString temporaryPathBeside(const QFileInfo& target) {
    QString path;
    do {
        // The name is made in the target's own folder, so the finished file can be put in place
        // without crossing file systems. For a target a.db, process 4321 and the random number
        // 0x9f3c2a10 it is .a.db.tmp-4321-9f3c2a10; another number is drawn while something of
        // that name exists.
        path = target.absoluteDir().filePath(u"."_s + target.fileName() + u".tmp-"_s +
                                             QString::number(QCoreApplication::applicationPid()) + u'-' +
                                             QString::number(QRandomGenerator::global()->generate(), 16));
    } while (QFileInfo::exists(path));
    return path;
}

// Demo and Generated both bring branches, clients and ordinary accounts. Generated also selects
// the fast build, progress on a terminal and the report of the time taken.
enum class Content { Empty, Demo, Generated };

// What create, demo and generate make.
struct Request {
    // Either a path or the URI of a server; createDatabase() tells them apart with
    // db::isServerUri().
    QString file;
    QString admin;
    Content content = Content::Empty;
    // Only generate changes these in run(); create and demo go with the defaults of demo::Options.
    demo::Options options;
};

// The shape of a generated database; only the number of clients and the seed vary.
constexpr int kGeneratedBranches = 200;
// The usage text states the same 200 branches and 5 levels, so these constants and that text
// change together.
constexpr int kGeneratedLevels = 5;
// Serves both as the bound given to wholeNumber() and as the figure in the message for a value out
// of range: 100000000 is accepted, 100000001 is refused. The usage text repeats it.
constexpr qint64 kMaxGeneratedClients = 100'000'000;
// About one client in three or four thousand is a 张伟, as in a real list.
constexpr double kGeneratedCommonNameShare = 0.001;

// Carries out create, demo and generate. The cheap refusals come first, so nobody types a password
// for a file that cannot be made; then come the hashes, the build under a temporary name, the move
// into place and the report. A database on a server skips the checks on files and the move.
int createDatabase(const Request& request) {
    const QString& file = request.file;
    const QString& admin = request.admin;
    const bool withDemo = request.content != Content::Empty;
    const bool generated = request.content == Content::Generated;
    const QFileInfo target(file);
    const bool server = db::isServerUri(file);
    // exists() follows links, so a link to a missing file would count as nothing there.
    // isSymLink() catches that case, and such a link is refused like any existing file.
    if (!server && (target.exists() || target.isSymLink())) {
        return refuse(u"文件已存在，不会覆盖：%1"_s.arg(QDir::toNativeSeparators(file)));
    }
    if (!server && !target.absoluteDir().exists()) {
        return refuse(u"文件夹不存在：%1"_s.arg(QDir::toNativeSeparators(target.absolutePath())));
    }
    if (db::characterCount(admin) > kMaxUserName) {
        return refuse(u"用户名过长：最多 %1 个字符。"_s.arg(kMaxUserName));
    }
    const std::optional<QString> password = superUserPassword(admin);
    if (!password) {
        return kRefused;
    }
    QElapsedTimer timer;  // from here: the typing of the password is not the tool's time
    timer.start();

    // The super user stands first and is the one entry flagged true. The report below relies on
    // there being exactly one when it gives accounts.size() - 1 as the number of ordinary users.
    QList<demo::Account> accounts = {{admin, db::password::hash(*password), true}};
    if (withDemo) {
        // The admin's name is passed along to the function that chooses the ordinary names. Each
        // account gets its own call to hash(), all from the one password typed.
        for (const QString& name : demo::ordinaryAccountNames(admin)) {
            accounts.append({name, db::password::hash(*password), false});
        }
    }
    // An empty hash is how db::password::hash() reports failure. All are checked before anything
    // is written, so no account can be stored with an empty hash in place of a password.
    for (const demo::Account& a : accounts) {
        if (a.hash.isEmpty()) {
            return refuse(u"无法计算密码的散列值（内存不足？）。"_s);
        }
    }

    // Built under a temporary name beside the target and renamed at the end, so that the
    // target appears whole or not at all; on a server in one transaction.
    PendingFile pending(server ? QString() : temporaryPathBeside(target));
    demo::Options options = request.options;
    // The counter overwrites itself with a carriage return, which makes sense only on a terminal.
    // In a log file it would pile up as one long line, so there it is left out.
    const bool showProgress = generated && isatty(STDERR_FILENO);
    if (showProgress) {
        // The total is captured by value because the callback is stored inside the options it
        // describes and is copied along with them into what below.
        options.progress = [total = options.clients](qint64 done) {
            err() << u"\r正在写入客户：%1 / %2"_s.arg(done).arg(total);
            err().flush();
        };
    }
    demo::NewDatabase what;
    what.accounts = accounts;
    what.withDemo = withDemo;
    what.options = options;
    what.fast = generated;
    // A DbError that tests true is a failure. On a server the build goes straight to the URI,
    // otherwise to the temporary name, so a failure here has not touched the target path.
    if (db::DbError e = demo::buildDatabase(server ? file : pending.path(), what)) {
        // The counter leaves the cursor in the middle of its line; without this newline the error
        // message would be written over it.
        if (showProgress) {
            err() << u'\n';
        }
        return refuse(u"无法创建数据库 %1：%2"_s.arg(QDir::toNativeSeparators(file), e.text()));
    }
    if (showProgress) {
        err() << u'\n';
        err().flush();
    }
    // The earlier check cannot rule out that another program made the file while this one was
    // building. EEXIST reports that case and gets the same message as the first check; any other
    // number is shown as a system error. PendingFile then removes the temporary file.
    if (const int error = server ? 0 : db::putInPlace(pending.path(), file)) {
        return refuse(error == EEXIST ? u"文件已存在，不会覆盖：%1"_s.arg(QDir::toNativeSeparators(file))
                                      : u"无法写入文件 %1：%2"_s.arg(QDir::toNativeSeparators(file),
                                                                     db::systemError(error).text()));
    }

    out() << u"已创建数据库：%1（超级用户：%2）"_s.arg(QDir::toNativeSeparators(file), admin) << u'\n';
    if (generated) {
        out() << u"生成数据：%1 个营业厅（%2 级），%3 个客户，种子 %4，%5 个普通用户（密码与超级用户相同）"_s
                     .arg(options.branches)
                     .arg(options.levels)
                     .arg(options.clients)
                     .arg(options.seed)
                     .arg(accounts.size() - 1)
              << u'\n';
        // Milliseconds are shown as seconds and bytes as MB of 1024 * 1024, each with one decimal:
        // 12345 ms gives 12.3 and 52428800 bytes give 50.0. A server database has no file here to
        // measure, so only its time is printed.
        out() << (server ? u"用时 %1 秒"_s.arg(double(timer.elapsed()) / 1000.0, 0, 'f', 1)
                         : u"用时 %1 秒，文件大小 %2 MB"_s.arg(double(timer.elapsed()) / 1000.0, 0, 'f', 1)
                               .arg(double(QFileInfo(file).size()) / (1024.0 * 1024.0), 0, 'f', 1))
              << u'\n';
    } else if (withDemo) {
        out() << u"演示数据：%1 个营业厅，%2 个客户，%3 个普通用户（密码与超级用户相同）"_s
                     .arg(options.branches)
                     .arg(options.clients)
                     .arg(accounts.size() - 1)
              << u'\n';
    }
    out().flush();
    return kSuccess;
}

// ---- check and upgrade --------------------------------------------------------------

// A writer killed mid-commit leaves the file half written beside its journal; SQLite puts it
// back at the first read by a connection that may write. Says what was done; false after
// telling why it could not be.
bool recoverFirst(const QString& file) {
    bool recovered = false;
    if (const db::DbError e = db::Connection::recover(file, &recovered)) {
        // SQLite's extended codes keep the basic code in their low byte: 261, busy because of a
        // recovery, masked with 0xFF gives 5, plain busy. When another program holds the file, the
        // advice to open it in Tavrell would not help, so only the error itself is shown.
        const bool locked = (e.code & 0xFF) == db::kSqliteBusy;
        refuse(locked ? e.text()
                      : e.text() + u"\n用 Tavrell 打开它即可恢复（需要能写入这个文件和它所在的文件夹）。"_s);
        return false;
    }
    if (recovered) {
        out() << u"已恢复：%1 上次写入没有完成，已按日志文件回到最后一次完整保存的内容。"_s.arg(
                     QDir::toNativeSeparators(file))
              << u'\n';
        out().flush();
    }
    return true;
}

// A database on a server: what the program needs is there, in its version; the server
// keeps its own pages whole.
int checkServerDatabase(const QString& uri) {
    db::Connection connection;
    if (db::DbError e = connection.open(uri, db::Connection::Mode::ReadOnly)) {
        return refuse(u"不是可用的 Tavrell 数据库：%1"_s.arg(e.text()));
    }
    QStringList problems;
    // Stays -1 when the version cannot be read, and the version line below then prints -1 beside
    // the problem.
    int version = -1;
    qint64 id = 0;
    if (const db::DbError e = connection.readVersion(&version, &id)) {
        problems.append(u"无法读取数据库版本：%1"_s.arg(e.text()));
    } else if (id != db::schema::kApplicationId) {
        problems.append(
            u"应用标识为 0x%1，是其他程序的数据库（本程序为 0x%2）"_s.arg(quint32(id), 8, 16, QChar(u'0'))
                .arg(quint32(db::schema::kApplicationId), 8, 16, QChar(u'0')));
    } else if (version != db::schema::kUserVersion) {
        problems.append(u"数据库的版本为 %1，本程序需要版本 %2"_s.arg(version).arg(db::schema::kUserVersion));
    }
    // The search for missing parts runs whatever was found above, so one check lists everything at
    // once.
    problems += db::schema::missing(connection);
    out() << u"版本：%1（本程序的版本为 %2）"_s.arg(version).arg(db::schema::kUserVersion) << u'\n';
    out().flush();
    if (!problems.isEmpty()) {
        err() << u"tavrell-db: 不是完整的 Tavrell 数据库：%1"_s.arg(uri) << u'\n';
        for (const QString& p : problems) {
            err() << u"  "_s << p << u'\n';
        }
        err().flush();
        return kRefused;
    }
    out() << u"正常：%1 是完整的 Tavrell 数据库"_s.arg(uri) << u'\n';
    out().flush();
    return kSuccess;
}

int checkDatabase(const QString& file) {
    if (db::isServerUri(file)) {
        return checkServerDatabase(file);
    }
    if (db::isServerBackup(file)) {
        if (const db::DbError e = db::checkBackup(file)) {
            return refuse(u"不是可用的 Tavrell 备份：%1"_s.arg(e.text()));
        }
        out() << u"正常：%1 是完整的 Tavrell 服务器数据库备份"_s.arg(QDir::toNativeSeparators(file)) << u'\n';
        out().flush();
        return kSuccess;
    }
    // Comes before the read-only open, since a connection that may not write cannot put back a
    // half-finished commit.
    if (!recoverFirst(file)) {
        return kRefused;
    }
    db::Connection connection;
    if (db::DbError e = connection.open(file, db::Connection::Mode::ReadOnly)) {
        return refuse(u"不是可用的 Tavrell 数据库：%1"_s.arg(e.text()));
    }
    QStringList problems;
    QSqlQuery q(connection.database());
    q.setForwardOnly(true);

    if (q.exec(u"PRAGMA integrity_check"_s)) {
        QStringList found;
        while (q.next()) {
            found.append(q.value(0).toString());
        }
        // A sound file gives exactly one row, "ok". Anything else, including no rows at all,
        // counts as a failure.
        if (found != QStringList{u"ok"_s}) {
            // SQLite's findings, one a line; the first few say enough.
            const QStringList lines = found.join(u'\n').split(u'\n', Qt::SkipEmptyParts);
            problems.append(u"完整性检查未通过：\n    "_s + lines.mid(0, 10).join(u"\n    "_s));
        }
    } else {
        problems.append(u"完整性检查未通过：%1"_s.arg(db::errorOf(q.lastError()).text()));
    }

    int version = -1;
    if (q.exec(u"PRAGMA user_version"_s) && q.next()) {
        version = q.value(0).toInt();
        if (version > db::schema::kUserVersion) {
            problems.append(u"数据库由较新版本的程序创建（版本 %1）"_s.arg(version));
        }
    } else {
        problems.append(u"无法读取数据库版本：%1"_s.arg(db::errorOf(q.lastError()).text()));
    }
    if (q.exec(u"PRAGMA application_id"_s) && q.next()) {
        const qint64 id = q.value(0).toLongLong();
        // A file of version 0 was made without one; its upgrade sets it.
        if (id == 0 && version != 0) {
            problems.append(u"未设置应用标识（application_id 为 0），不是由本程序创建的数据库"_s);
        } else if (id != 0 && id != db::schema::kApplicationId) {
            // SQLite keeps this number as a signed 32-bit value. The cast to quint32 shows it as
            // eight hex digits without a sign: 4660 prints as 0x00001234 and -1 as 0xffffffff.
            problems.append(
                u"应用标识为 0x%1，是其他程序的数据库（本程序为 0x%2）"_s.arg(quint32(id), 8, 16, QChar(u'0'))
                    .arg(quint32(db::schema::kApplicationId), 8, 16, QChar(u'0')));
        }
    } else {
        problems.append(u"无法读取应用标识：%1"_s.arg(db::errorOf(q.lastError()).text()));
    }
    q.finish();

    // A backup the program made carries its checksum beside it.
    bool manifest = false;
    if (const db::DbError e = db::verifyManifest(file, &manifest)) {
        problems.append(e.text());
    }

    // An older file is not faulty: it is checked for what its own version should have, can still
    // pass with status 0, and gets a hint at the end. A newer file is already listed as a problem
    // and is no candidate for upgrading.
    const bool needsUpgrade = version >= 0 && version < db::schema::kUserVersion;
    problems +=
        needsUpgrade ? db::schema::missingForUpgrade(connection, version) : db::schema::missing(connection);

    out() << u"版本：%1（本程序的版本为 %2）"_s.arg(version).arg(db::schema::kUserVersion) << u'\n';
    out().flush();
    if (!problems.isEmpty()) {
        err() << u"tavrell-db: 不是完整的 Tavrell 数据库：%1"_s.arg(QDir::toNativeSeparators(file)) << u'\n';
        for (const QString& p : problems) {
            err() << u"  "_s << p << u'\n';
        }
        err().flush();
        return kRefused;
    }
    out() << u"正常：%1 是完整的 Tavrell 数据库"_s.arg(QDir::toNativeSeparators(file)) << u'\n';
    if (manifest) {
        out() << u"校验和与校验文件相符：%1"_s.arg(QDir::toNativeSeparators(db::manifestPathFor(file)))
              << u'\n';
    }
    if (needsUpgrade) {
        out() << u"需要升级到版本 %1：用 Tavrell 打开它，或运行 tavrell-db upgrade %2，即可升级"
                 "（升级前会在旁边保存旧文件的安全副本）。"_s.arg(db::schema::kUserVersion)
                     .arg(QDir::toNativeSeparators(file))
              << u'\n';
    }
    out().flush();
    return kSuccess;
}

// Contains no upgrade steps of its own: opening the file read-write is what upgrades it, and the
// connection then tells which version it started from and where the old file's copy lies.
int upgradeDatabase(const QString& file) {
    if (!recoverFirst(file)) {
        return kRefused;
    }
    db::Connection connection;
    // A large file's upgrade takes seconds: on a terminal it says how far it is.
    bool shown = false;
    if (isatty(STDERR_FILENO)) {
        // Must be set before open(), because the upgrade happens inside that call. The callback
        // notes in shown that it has written, so the closing newline appears only if there was a
        // progress line to end.
        connection.setUpgradeProgress([&shown](int percent) {
            err() << u"\r正在升级：%1%"_s.arg(percent);
            err().flush();
            shown = true;
        });
    }
    const db::DbError e = connection.open(file, db::Connection::Mode::ReadWrite);
    if (shown) {
        err() << u'\n';
        err().flush();
    }
    if (e) {
        return refuse(u"无法升级 %1：%2"_s.arg(QDir::toNativeSeparators(file), e.text()));
    }
    // A negative number means that open() found nothing to upgrade. There is then no safety copy
    // to name, and the command still succeeds.
    if (connection.upgradedFrom() < 0) {
        out() << u"无需升级：%1 已是版本 %2。"_s.arg(QDir::toNativeSeparators(file))
                     .arg(db::schema::kUserVersion)
              << u'\n';
    } else {
        out() << u"已升级：%1 从版本 %2 升级到版本 %3。\n升级前的安全副本：%4"_s
                     .arg(QDir::toNativeSeparators(file))
                     .arg(connection.upgradedFrom())
                     .arg(db::schema::kUserVersion)
                     .arg(QDir::toNativeSeparators(connection.safetyCopyPath()))
              << u'\n';
    }
    out().flush();
    return kSuccess;
}

// ---- backup, restore and passwd ----------------------------------------------------

int backupTo(const QString& file, const QString& dest) {
    if (const db::DbError e = db::backupDatabase(file, dest)) {
        return refuse(u"备份失败：%1"_s.arg(e.text()));
    }
    out() << u"已备份：%1 → %2"_s.arg(QDir::toNativeSeparators(file), QDir::toNativeSeparators(dest))
          << u'\n';
    out() << u"校验文件：%1"_s.arg(QDir::toNativeSeparators(db::manifestPathFor(dest))) << u'\n';
    out().flush();
    return kSuccess;
}

int restoreFrom(const QString& backup, const QString& file) {
    db::removeBackupLeftovers(file);
    // Has to be asked before the restore, since afterwards the file is there in either case. It
    // decides whether the last line names a kept copy of the old database; with no file beforehand
    // there is none to name.
    const bool existed = QFileInfo::exists(file);
    if (const db::DbError e = db::restoreDatabase(backup, file)) {
        return refuse(u"恢复失败：%1"_s.arg(e.text()));
    }
    out() << u"已恢复：%1 → %2"_s.arg(QDir::toNativeSeparators(backup), QDir::toNativeSeparators(file))
          << u'\n';
    if (existed) {
        out() << u"恢复前的数据库：%1"_s.arg(QDir::toNativeSeparators(db::beforeRestorePathFor(file)))
              << u'\n';
    }
    out().flush();
    return kSuccess;
}

// The account is looked up before the password is asked: an unknown name is told at once.
int importJet(const QString& old, const QString& file) {
    const jet::ImportResult result = jet::importJet(old, file);
    // The counts are printed before the result is judged, so a failed import also shows how many
    // rows each table had read and written.
    for (const jet::TableCount& t : result.tables) {
        out() << u"%1：读出 %2 行，写入 %3 行"_s.arg(t.table).arg(t.read).arg(t.written) << u'\n';
    }
    for (const QString& table : result.missingTables) {
        out() << u"旧数据库中没有表：%1"_s.arg(table) << u'\n';
    }
    for (const QString& kept : result.keptAsTheyWere) {
        out() << u"照原样保留：%1"_s.arg(kept) << u'\n';
    }
    if (!result.ok()) {
        // Pushes the table report out before refuse() writes to the error stream, so that the
        // reason for the failure comes last.
        out().flush();
        return refuse(u"导入失败：%1"_s.arg(result.error));
    }
    if (result.clearTextPasswords > 0) {
        out() << u"%1 个用户的密码仍以明文保存，将在各自下次登录时改为散列值。"_s.arg(
                     result.clearTextPasswords)
              << u'\n';
    }
    out() << u"已导入：%1 → %2"_s.arg(QDir::toNativeSeparators(old), QDir::toNativeSeparators(file)) << u'\n';
    return kSuccess;
}

// Works in two passes: previewImport() checks the sheet against the database, and importClients()
// adds what the preview accepted. The user's choice about refused rows is applied between the two.
// An empty branch means that --branch was not given.
int importClients(const QString& sheet, const QString& file, const QString& branch, bool skipRefused) {
    imports::ImportSteps steps;
    steps.defaultBranch = branch;
    // Used by both passes, so that either failure reads alike. It flushes the row report first and
    // adds the detail after a colon only when there is one.
    const auto failed = [](const QString& error, const QString& detail) {
        out().flush();
        return refuse(u"导入失败：%1"_s.arg(detail.isEmpty() ? error : error + u"："_s + detail));
    };
    const imports::Preview preview = imports::previewImport(file, sheet, steps);
    if (!preview.ok()) {
        return failed(preview.error, preview.detail);
    }
    for (const QString& column : preview.unknownColumns) {
        out() << u"不认识的列，未导入：%1"_s.arg(column) << u'\n';
    }
    for (const imports::Refusal& r : preview.refused + preview.warnings) {
        // Column and reason go in through a single arg() call, which fills both places at once.
        // Chained calls would search the text already inserted, so a column named "%3" would
        // swallow the reason.
        out() << u"第 %1 行 %2：%3"_s.arg(r.row).arg(r.column, r.reason) << u'\n';
    }
    // This is where all-or-nothing is kept: with even one refused row the command ends before the
    // second pass, and the message says how many rows --skip-refused would still add. Warnings are
    // printed above but do not stop the import.
    if (preview.refusedRows > 0 && !skipRefused) {
        out().flush();
        return refuse(
            u"有 %1 行不能导入，未导入任何客户（加 --skip-refused 导入其余 %2 行）"_s.arg(preview.refusedRows)
                .arg(preview.rows));
    }
    const imports::ImportResult result = imports::importClients(file, preview, steps);
    if (!result.ok()) {
        return failed(result.error, result.detail);
    }
    out() << u"已导入 %1 个客户"_s.arg(result.added) << u'\n';
    if (preview.refusedRows > 0) {
        out() << u"未导入 %1 行"_s.arg(preview.refusedRows) << u'\n';
    }
    return kSuccess;
}

// The steps go from name to account to password to UPDATE, so an unknown name ends the command
// before anything is asked. The name is trimmed first, and one made only of blanks counts as wrong
// usage, with status 2.
int setPassword(const QString& file, const QString& typedName) {
    const QString name = db::trimBlanks(typedName);
    if (name.isEmpty()) {
        return misuse(u"用户名不能为空"_s);
    }
    if (!recoverFirst(file)) {
        return kRefused;
    }
    db::Connection connection;
    // This is the same read-write open that upgradeDatabase() relies on, so setting a password in
    // an older file can upgrade it on the way.
    if (db::DbError e = connection.open(file, db::Connection::Mode::ReadWrite)) {
        return refuse(u"无法打开 %1：%2"_s.arg(QDir::toNativeSeparators(file), e.text()));
    }
    QSqlQuery q(connection.database());
    if (db::DbError e = db::run(q, uR"(SELECT "rid" FROM "系统管理员" WHERE "用户名" = ?)"_s, {name})) {
        return refuse(e.text());
    }
    if (!q.next()) {
        return refuse(u"没有这个用户：%1"_s.arg(name));
    }
    const qint64 rowid = q.value(0).toLongLong();
    // The row id is already copied out. Finishing the query here lets go of SQLite's read lock,
    // which would otherwise be held for as long as the user takes to type.
    q.finish();
    const std::optional<QString> password = typedPassword(u"用户 %1 的新密码"_s.arg(name));
    if (!password) {
        return kRefused;
    }
    const QString hash = db::password::hash(*password);
    if (hash.isEmpty()) {
        return refuse(u"无法计算密码的散列值（内存不足？）。"_s);
    }
    // The row is found by the id read earlier, not by name, so the change lands on the account
    // that was looked up. The hash and the raised rowversion are written in one statement, and
    // neither is saved without the other.
    if (db::DbError e = connection.exec(
            uR"(UPDATE "系统管理员" SET "密码" = ?, "rowversion" = "rowversion" + 1 WHERE "rid" = ?)"_s,
            {hash, rowid})) {
        return refuse(u"无法保存密码：%1"_s.arg(e.text()));
    }
    out() << u"已设置用户 %1 的新密码。"_s.arg(name) << u'\n';
    out().flush();
    return kSuccess;
}

// ---- command line -------------------------------------------------------------------

struct CommandLine {
    // The first argument as it was typed; run() checks it against the table of known commands.
    QString command;
    QStringList files;
    QHash<QString, QString> values;  // option -> its value, for the options given
    QStringList flags;               // the options without a value that were given
};

// The options that take a value, with what their value is, for the message when it is
// missing.
const QList<std::pair<QString, QString>>& valueOptions() {
    static const QList<std::pair<QString, QString>> list = {{u"--admin"_s, u"用户名"_s},
                                                            {u"--clients"_s, u"客户数"_s},
                                                            {u"--seed"_s, u"种子"_s},
                                                            {u"--branch"_s, u"营业厅名"_s}};
    return list;
}

// Fills line or returns the misuse message.
QString parse(const QStringList& args, CommandLine* line) {
    // The first argument is taken as the command whatever it looks like, so options cannot come
    // ahead of it: "--admin x create" is refused for an unknown command "--admin".
    line->command = args.value(0);
    bool optionsEnded = false;
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString& a = args.at(i);
        // A lone "-" counts as a name, and after "--" so does everything else, which is how a file
        // whose name starts with a dash can be given.
        if (optionsEnded || !a.startsWith(u'-') || a == u"-"_s) {
            line->files.append(a);
            continue;
        }
        if (a == u"--"_s) {
            optionsEnded = true;
            continue;
        }
        // Matched as a whole word, so "--skip-refused=1" falls through and is reported as unknown.
        // Giving it twice changes nothing, since run() only asks whether it is there.
        if (a == u"--skip-refused"_s) {
            line->flags.append(a);
            continue;
        }
        // Only the first equals sign separates: "--admin=a=b" gives the value "a=b", and
        // "--admin=" gives an empty value that run() judges later.
        const qsizetype equals = a.indexOf(u'=');
        const QString name = equals < 0 ? a : a.left(equals);
        const auto option = std::find_if(valueOptions().cbegin(), valueOptions().cend(),
                                         [&](const auto& o) { return o.first == name; });
        if (option == valueOptions().cend()) {
            return u"未知选项：%1"_s.arg(a);
        }
        if (line->values.contains(name)) {
            return u"%1 只能给一次"_s.arg(name);
        }
        if (equals >= 0) {
            line->values.insert(name, a.mid(equals + 1));
        } else if (i + 1 < args.size()) {
            // Takes the next argument whatever it is and steps over it, so in "--admin --seed" the
            // name becomes "--seed". Only when nothing follows is the value reported as missing.
            line->values.insert(name, args.at(++i));
        } else {
            return u"%1 缺少%2"_s.arg(name, option->second);
        }
    }
    return {};
}

// A whole number of decimal digits, at most max; nothing when text is not one.
std::optional<quint64> wholeNumber(const QString& text, quint64 max) {
    // The largest quint64, 18446744073709551615, has 20 digits, so longer text is turned away at
    // once. Checking each character shuts out signs and blanks that toULongLong() would let
    // through. Leading zeros are fine: "007" gives 7.
    if (text.isEmpty() || text.size() > 20 ||
        !std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c >= u'0' && c <= u'9'; })) {
        return std::nullopt;
    }
    bool ok = false;
    const quint64 value = text.toULongLong(&ok);
    // Twenty digits can still be too large: twenty nines overflow and leave ok false. The limit
    // itself is accepted.
    if (!ok || value > max) {
        return std::nullopt;
    }
    return value;
}

// Every file a command names is looked at before anything opens it: a FIFO or a device would
// block the first read for good, and a link loop is no missing file. A name where nothing is
// yet is each command's to judge. Returns the refusal, or nothing.
QString unusableFile(const CommandLine& line) {
    // Relies on run() having checked the number of names already, because at(1) below needs a
    // second entry.
    const QString& command = line.command;
    const QString database = u"数据库文件"_s;
    const QString backup = u"备份文件"_s;
    QList<std::pair<QString, QString>> named;  // path, what it is
    QString failure;
    if (command == u"check"_s) {
        named = {{line.files.at(0), database}};
        failure = u"不是可用的 Tavrell 数据库："_s;
    } else if (command == u"upgrade"_s) {
        named = {{line.files.at(0), database}};
        failure = u"无法升级："_s;
    } else if (command == u"passwd"_s) {
        // Only the first name is a file. The second is an account, and looking for it on disk
        // would make no sense.
        named = {{line.files.at(0), database}};
        failure = u"无法设置密码："_s;
    } else if (command == u"backup"_s) {
        named = {{line.files.at(0), database}, {line.files.at(1), backup}};
        failure = u"备份失败："_s;
    } else if (command == u"restore"_s) {
        named = {{line.files.at(0), backup}, {line.files.at(1), database}};
        failure = u"恢复失败："_s;
    } else if (command == u"import"_s) {
        named = {{line.files.at(0), u"Jet 数据库文件"_s}, {line.files.at(1), database}};
        failure = u"导入失败："_s;
    } else if (command == u"import-clients"_s) {
        named = {{line.files.at(0), u"表格文件"_s}, {line.files.at(1), database}};
        failure = u"导入失败："_s;
    } else {
        // What is left is create, demo and generate, since run() has already turned unknown
        // commands away. A new command that names files needs its own branch above, or its refusal
        // will speak of creating a database.
        named = {{line.files.at(0), database}};
        failure = u"无法创建数据库："_s;
    }
    for (const auto& [path, what] : named) {
        if (db::isServerUri(path)) {
            continue;  // a database on a server, no file
        }
        if (const db::DbError e = db::checkFileEntry(path, what, true)) {
            return failure + e.text();
        }
    }
    return {};
}

// Goes from the cheapest check to the dearest: the command, the number of names, the options it
// takes, then the files on disk. Faults in the wording therefore give status 2 before any file is
// looked at.
int run(const QStringList& args) {
    if (args.isEmpty()) {
        return misuse(u"缺少命令"_s);
    }
    if (args.first() == u"--version"_s) {
        out() << u"tavrell-db "_s << QStringLiteral(TAVRELL_VERSION) << u'\n';
        out().flush();
        return kSuccess;
    }
    // Searched for in all the arguments before they are parsed, so help is shown even when the
    // rest of the line is wrong.
    if (args.contains(u"--help"_s) || args.contains(u"-h"_s) || args.first() == u"help"_s) {
        out() << usage();
        out().flush();
        return kSuccess;
    }
    CommandLine line;
    if (const QString problem = parse(args, &line); !problem.isEmpty()) {
        return misuse(problem);
    }
    // One row for each command with the options it takes. The same table decides which commands
    // exist, so a new command without a row is refused as unknown even if it has a branch below.
    const QHash<QString, QStringList> accepted = {
        {u"create"_s, {u"--admin"_s}},
        {u"demo"_s, {u"--admin"_s}},
        {u"generate"_s, {u"--admin"_s, u"--clients"_s, u"--seed"_s}},
        {u"check"_s, {}},
        {u"upgrade"_s, {}},
        {u"backup"_s, {}},
        {u"restore"_s, {}},
        {u"passwd"_s, {}},
        {u"import"_s, {}},
        {u"import-clients"_s, {u"--branch"_s, u"--skip-refused"_s}},
    };
    if (!accepted.contains(line.command)) {
        return misuse(u"未知命令：%1"_s.arg(line.command));
    }
    const bool twoNames = line.command == u"backup"_s || line.command == u"restore"_s ||
                          line.command == u"passwd"_s || line.command == u"import"_s ||
                          line.command == u"import-clients"_s;
    if (twoNames && line.files.size() != 2) {
        return misuse(line.command == u"passwd"_s ? u"应给出文件名和用户名"_s : u"应给出两个文件名"_s);
    }
    if (!twoNames && line.files.size() != 1) {
        return misuse(line.files.isEmpty() ? u"缺少文件名"_s : u"只能给一个文件名"_s);
    }
    // Goes through the known options in their fixed order, not through the hash, whose order
    // varies, so the same command line gives the same message each time.
    for (const auto& option : valueOptions()) {
        if (line.values.contains(option.first) && !accepted.value(line.command).contains(option.first)) {
            return misuse(u"%1 不接受 %2"_s.arg(line.command, option.first));
        }
    }
    for (const QString& flag : std::as_const(line.flags)) {
        if (!accepted.value(line.command).contains(flag)) {
            return misuse(u"%1 不接受 %2"_s.arg(line.command, flag));
        }
    }
    if (const QString problem = unusableFile(line); !problem.isEmpty()) {
        return refuse(problem);
    }
    if (line.command == u"check"_s) {
        return checkDatabase(line.files.first());
    }
    if (line.command == u"upgrade"_s) {
        return upgradeDatabase(line.files.first());
    }
    if (line.command == u"backup"_s) {
        return backupTo(line.files.at(0), line.files.at(1));
    }
    if (line.command == u"restore"_s) {
        return restoreFrom(line.files.at(0), line.files.at(1));
    }
    if (line.command == u"passwd"_s) {
        return setPassword(line.files.at(0), line.files.at(1));
    }
    if (line.command == u"import"_s) {
        return importJet(line.files.at(0), line.files.at(1));
    }
    if (line.command == u"import-clients"_s) {
        return importClients(line.files.at(0), line.files.at(1), line.values.value(u"--branch"_s),
                             line.flags.contains(u"--skip-refused"_s));
    }

    // Only create, demo and generate get this far; the other commands have returned above.
    Request request;
    request.file = line.files.first();
    const bool generate = line.command == u"generate"_s;
    // The fallback name "admin" below is reached only by generate, because create and demo stop
    // here without --admin.
    if (!line.values.contains(u"--admin"_s) && !generate) {
        return misuse(u"缺少 --admin NAME（超级用户的用户名）"_s);
    }
    // A benchmark database is made by scripts, which sign in as admin.
    request.admin = db::trimBlanks(line.values.value(u"--admin"_s, u"admin"_s));
    if (request.admin.isEmpty()) {
        return misuse(u"--admin 的用户名不能为空"_s);
    }
    if (line.command == u"create"_s) {
        request.content = Content::Empty;
    } else if (line.command == u"demo"_s) {
        request.content = Content::Demo;
    } else {
        request.content = Content::Generated;
        if (!line.values.contains(u"--clients"_s)) {
            return misuse(u"缺少 --clients N（客户数）"_s);
        }
        const std::optional<quint64> clients =
            wholeNumber(line.values.value(u"--clients"_s), quint64(kMaxGeneratedClients));
        if (!clients) {
            return misuse(u"--clients 应为 0 到 %1 之间的整数：%2"_s.arg(kMaxGeneratedClients)
                              .arg(line.values.value(u"--clients"_s)));
        }
        // The cast cannot overflow, since wholeNumber() has already held the value to
        // kMaxGeneratedClients. Zero is allowed and gives a database without clients.
        request.options.clients = qint64(*clients);
        // Without --seed the default in demo::Options stays in force. createDatabase() prints the
        // seed in either case, so a run can be repeated.
        if (line.values.contains(u"--seed"_s)) {
            const std::optional<quint64> seed =
                wholeNumber(line.values.value(u"--seed"_s), std::numeric_limits<quint64>::max());
            if (!seed) {
                return misuse(u"--seed 应为不小于 0 的整数：%1"_s.arg(line.values.value(u"--seed"_s)));
            }
            request.options.seed = *seed;
        }
        request.options.branches = kGeneratedBranches;
        request.options.levels = kGeneratedLevels;
        request.options.branchSizes = demo::BranchSizes::Varied;
        request.options.commonNameShare = kGeneratedCommonNameShare;
    }
    return createDatabase(request);
}

}  // namespace

int main(int argc, char* argv[]) {
    // Must exist before run() is called: QCoreApplication::arguments() needs the application
    // object, and so do the Qt classes used to reach databases.
    QCoreApplication app(argc, argv);
    installSignalHandlers();
    // The first argument is the program's own name and is dropped, so that run() finds the command
    // at the front of the list.
    return run(QCoreApplication::arguments().mid(1));
}
