// tavrell-db: makes, fills and checks Tavrell database files.

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>
#include <QTextStream>
#include <cstring>
#include <optional>
#include <string>

#include "DemoData.h"
#include "db/Connection.h"
#include "db/Password.h"
#include "db/Schema.h"
#include "db/Text.h"

using namespace Qt::Literals::StringLiterals;

namespace {

enum ExitCode { kSuccess = 0, kRefused = 1, kMisuse = 2 };

constexpr int kMaxUserName = 50;  // 系统管理员.用户名 VARCHAR(50)
const char kPasswordVariable[] = "TAVRELL_ADMIN_PASSWORD";

QTextStream& out() {
    static QTextStream stream(stdout);
    return stream;
}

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
  tavrell-db check FILE                 tell whether FILE is a sound Tavrell database
  tavrell-db --help                     show this text

The super user's password is taken from the environment variable TAVRELL_ADMIN_PASSWORD or,
when it is unset, asked twice on the terminal. An existing FILE is never overwritten.

Exit status: 0 done, 1 refused or failed, 2 wrong usage.
)"_s;
    return text;
}

int misuse(const QString& message) {
    err() << u"tavrell-db: "_s << message << u'\n' << u'\n' << usage();
    err().flush();
    return kMisuse;
}

int refuse(const QString& message) {
    err() << u"tavrell-db: "_s << message << u'\n';
    err().flush();
    return kRefused;
}

// ---- interruption -------------------------------------------------------------------
// Ctrl-C at the password prompt must not leave the terminal silent, and an interrupted
// create must not leave its half-written file behind.

termios savedTerminal;
volatile sig_atomic_t terminalSaved = 0;
char pendingFiles[4][4096];  // the temporary database and its journals, while one exists
volatile sig_atomic_t pendingFileCount = 0;

void onSignal(int signal) {
    if (terminalSaved) {
        tcsetattr(STDIN_FILENO, TCSANOW, &savedTerminal);
    }
    for (int i = 0; i < pendingFileCount; ++i) {
        unlink(pendingFiles[i]);
    }
    ::signal(signal, SIG_DFL);
    raise(signal);
}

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
    explicit PendingFile(const QString& path) : path_(path) {
        const QStringList names = files();
        for (int i = 0; i < names.size() && i < 4; ++i) {
            const QByteArray local = QFile::encodeName(names.at(i));
            qstrncpy(pendingFiles[i], local.constData(), sizeof pendingFiles[i]);
        }
        pendingFileCount = int(names.size());
    }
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
    QStringList files() const { return {path_, path_ + u"-journal"_s, path_ + u"-wal"_s, path_ + u"-shm"_s}; }
    QString path_;
    bool kept_ = false;
};

// ---- password -----------------------------------------------------------------------

// Echo off on the terminal for as long as it lives; the prompts come after it is off, so
// nothing typed in answer to them shows.
class QuietTerminal {
public:
    QuietTerminal() {
        if (tcgetattr(STDIN_FILENO, &savedTerminal) != 0) {
            return;
        }
        termios quiet = savedTerminal;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        terminalSaved = 1;
        tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
    }
    ~QuietTerminal() {
        if (terminalSaved) {
            tcsetattr(STDIN_FILENO, TCSANOW, &savedTerminal);
            terminalSaved = 0;
        }
    }
    QuietTerminal(const QuietTerminal&) = delete;
    QuietTerminal& operator=(const QuietTerminal&) = delete;
};

// One line typed on the terminal.
QString readSecret(const QString& prompt) {
    err() << prompt;
    err().flush();
    std::string line;
    char c = 0;
    while (::read(STDIN_FILENO, &c, 1) == 1 && c != '\n') {
        line.push_back(c);
    }
    err() << u'\n';  // the typed newline was not echoed
    err().flush();
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    QString secret = QString::fromLocal8Bit(line.data(), qsizetype(line.size()));
    std::fill(line.begin(), line.end(), '\0');
    return secret;
}

// The super user's password, or nothing after telling why.
std::optional<QString> superUserPassword(const QString& name) {
    if (qEnvironmentVariableIsSet(kPasswordVariable)) {
        const QString password = qEnvironmentVariable(kPasswordVariable);
        if (db::trimBlanks(password).isEmpty()) {
            refuse(u"环境变量 TAVRELL_ADMIN_PASSWORD 为空，密码不能为空。"_s);
            return std::nullopt;
        }
        return password;
    }
    if (!isatty(STDIN_FILENO)) {
        refuse(
            u"没有超级用户的密码：请设置环境变量 TAVRELL_ADMIN_PASSWORD，或在终端中运行本命令以输入密码。"_s);
        return std::nullopt;
    }
    const QuietTerminal quiet;
    const QString first = readSecret(u"超级用户 %1 的密码："_s.arg(name));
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

// ---- create and demo ----------------------------------------------------------------

struct Account {
    QString name;
    QString hash;
    bool superUser = false;
};

db::DbError writeAccounts(db::Connection& connection, const QList<Account>& accounts) {
    QSqlQuery insert(connection.database());
    if (!insert.prepare(uR"(INSERT INTO "系统管理员" ("用户名", "密码", "权限") VALUES (?, ?, ?))"_s)) {
        return db::errorOf(insert.lastError());
    }
    for (const Account& a : accounts) {
        insert.bindValue(0, a.name);
        insert.bindValue(1, a.hash);
        insert.bindValue(2, a.superUser ? 1 : 0);
        if (!insert.exec()) {
            return db::errorOf(insert.lastError());
        }
    }
    return {};
}

QString temporaryPathBeside(const QFileInfo& target) {
    QString path;
    do {
        path = target.absoluteDir().filePath(u"."_s + target.fileName() + u".tmp-"_s +
                                             QString::number(QCoreApplication::applicationPid()) + u'-' +
                                             QString::number(QRandomGenerator::global()->generate(), 16));
    } while (QFileInfo::exists(path));
    return path;
}

int createDatabase(const QString& file, const QString& admin, bool withDemo) {
    const QFileInfo target(file);
    if (target.exists() || target.isSymLink()) {
        return refuse(u"文件已存在，不会覆盖：%1"_s.arg(QDir::toNativeSeparators(file)));
    }
    if (!target.absoluteDir().exists()) {
        return refuse(u"文件夹不存在：%1"_s.arg(QDir::toNativeSeparators(target.absolutePath())));
    }
    if (db::characterCount(admin) > kMaxUserName) {
        return refuse(u"用户名过长：最多 %1 个字符。"_s.arg(kMaxUserName));
    }
    const std::optional<QString> password = superUserPassword(admin);
    if (!password) {
        return kRefused;
    }

    QList<Account> accounts = {{admin, db::password::hash(*password), true}};
    if (withDemo) {
        for (const QString& name : demo::ordinaryAccountNames(admin)) {
            accounts.append({name, db::password::hash(*password), false});
        }
    }
    for (const Account& a : accounts) {
        if (a.hash.isEmpty()) {
            return refuse(u"无法计算密码的散列值（内存不足？）。"_s);
        }
    }

    // Built under a temporary name beside the target and renamed at the end, so that the
    // target appears whole or not at all.
    PendingFile pending(temporaryPathBeside(target));
    const demo::Options options;
    {
        db::Connection connection;
        const auto failed = [&](const db::DbError& e) {
            return refuse(u"无法创建数据库 %1：%2"_s.arg(QDir::toNativeSeparators(file), e.description));
        };
        if (db::DbError e = connection.open(pending.path(), db::Connection::Mode::CreateNew)) {
            return failed(e);
        }
        if (db::DbError e = db::schema::create(connection)) {
            return failed(e);
        }
        if (db::DbError e = connection.begin()) {
            return failed(e);
        }
        db::DbError e = writeAccounts(connection, accounts);
        if (!e && withDemo) {
            e = demo::fill(connection, options);
        }
        if (!e) {
            e = connection.commit();
        }
        if (e) {
            connection.rollback();
            return failed(e);
        }
        connection.close();
    }
    if (!QFile::rename(pending.path(), file)) {
        if (QFileInfo::exists(file)) {
            return refuse(u"文件已存在，不会覆盖：%1"_s.arg(QDir::toNativeSeparators(file)));
        }
        return refuse(u"无法写入文件：%1"_s.arg(QDir::toNativeSeparators(file)));
    }
    pending.keep();

    out() << u"已创建数据库：%1（超级用户：%2）"_s.arg(QDir::toNativeSeparators(file), admin) << u'\n';
    if (withDemo) {
        out() << u"演示数据：%1 个营业厅，%2 个客户，%3 个普通用户（密码与超级用户相同）"_s
                     .arg(options.branches)
                     .arg(options.clients)
                     .arg(accounts.size() - 1)
              << u'\n';
    }
    out().flush();
    return kSuccess;
}

// ---- check --------------------------------------------------------------------------

int checkDatabase(const QString& file) {
    db::Connection connection;
    if (db::DbError e = connection.open(file, db::Connection::Mode::ReadOnly)) {
        return refuse(u"不是可用的 Tavrell 数据库：%1"_s.arg(e.description));
    }
    QStringList problems;
    QSqlQuery q(connection.database());
    q.setForwardOnly(true);

    if (q.exec(u"PRAGMA integrity_check"_s)) {
        QStringList found;
        while (q.next()) {
            found.append(q.value(0).toString());
        }
        if (found != QStringList{u"ok"_s}) {
            // SQLite's findings, one a line; the first few say enough.
            const QStringList lines = found.join(u'\n').split(u'\n', Qt::SkipEmptyParts);
            problems.append(u"完整性检查未通过：\n    "_s + lines.mid(0, 10).join(u"\n    "_s));
        }
    } else {
        problems.append(u"完整性检查未通过：%1"_s.arg(db::errorOf(q.lastError()).description));
    }

    if (q.exec(u"PRAGMA application_id"_s) && q.next()) {
        const qint64 id = q.value(0).toLongLong();
        if (id == 0) {
            problems.append(u"未设置应用标识（application_id 为 0），不是由本程序创建的数据库"_s);
        } else if (id != db::schema::kApplicationId) {
            problems.append(
                u"应用标识为 0x%1，是其他程序的数据库（本程序为 0x%2）"_s.arg(quint32(id), 8, 16, QChar(u'0'))
                    .arg(quint32(db::schema::kApplicationId), 8, 16, QChar(u'0')));
        }
    } else {
        problems.append(u"无法读取应用标识：%1"_s.arg(db::errorOf(q.lastError()).description));
    }
    if (q.exec(u"PRAGMA user_version"_s) && q.next() && q.value(0).toInt() > db::schema::kUserVersion) {
        problems.append(u"数据库由较新版本的程序创建（版本 %1）"_s.arg(q.value(0).toInt()));
    }
    q.finish();

    problems += db::schema::missing(connection);

    if (!problems.isEmpty()) {
        err() << u"tavrell-db: 不是完整的 Tavrell 数据库：%1"_s.arg(QDir::toNativeSeparators(file)) << u'\n';
        for (const QString& p : problems) {
            err() << u"  "_s << p << u'\n';
        }
        err().flush();
        return kRefused;
    }
    out() << u"正常：%1 是完整的 Tavrell 数据库"_s.arg(QDir::toNativeSeparators(file)) << u'\n';
    out().flush();
    return kSuccess;
}

// ---- command line -------------------------------------------------------------------

struct CommandLine {
    QString command;
    QStringList files;
    std::optional<QString> admin;
};

// Fills line or returns the misuse message.
QString parse(const QStringList& args, CommandLine* line) {
    line->command = args.value(0);
    bool optionsEnded = false;
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString& a = args.at(i);
        if (optionsEnded || !a.startsWith(u'-') || a == u"-"_s) {
            line->files.append(a);
        } else if (a == u"--"_s) {
            optionsEnded = true;
        } else if (a == u"--admin"_s || a.startsWith(u"--admin="_s)) {
            if (line->admin) {
                return u"--admin 只能给一次"_s;
            }
            if (a == u"--admin"_s) {
                if (i + 1 >= args.size()) {
                    return u"--admin 缺少用户名"_s;
                }
                line->admin = args.at(++i);
            } else {
                line->admin = a.mid(int(std::strlen("--admin=")));
            }
        } else {
            return u"未知选项：%1"_s.arg(a);
        }
    }
    return {};
}

int run(const QStringList& args) {
    if (args.isEmpty()) {
        return misuse(u"缺少命令"_s);
    }
    if (args.contains(u"--help"_s) || args.contains(u"-h"_s) || args.first() == u"help"_s) {
        out() << usage();
        out().flush();
        return kSuccess;
    }
    CommandLine line;
    if (const QString problem = parse(args, &line); !problem.isEmpty()) {
        return misuse(problem);
    }
    const bool creates = line.command == u"create"_s || line.command == u"demo"_s;
    if (!creates && line.command != u"check"_s) {
        return misuse(u"未知命令：%1"_s.arg(line.command));
    }
    if (line.files.size() != 1) {
        return misuse(line.files.isEmpty() ? u"缺少文件名"_s : u"只能给一个文件名"_s);
    }
    if (!creates) {
        if (line.admin) {
            return misuse(u"check 不接受 --admin"_s);
        }
        return checkDatabase(line.files.first());
    }
    if (!line.admin) {
        return misuse(u"缺少 --admin NAME（超级用户的用户名）"_s);
    }
    const QString admin = db::trimBlanks(*line.admin);
    if (admin.isEmpty()) {
        return misuse(u"--admin 的用户名不能为空"_s);
    }
    return createDatabase(line.files.first(), admin, line.command == u"demo"_s);
}

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    installSignalHandlers();
    return run(QCoreApplication::arguments().mid(1));
}
