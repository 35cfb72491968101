// Loads one PostgreSQL server with real client processes working at once on a small set of
// the same clients, through the program's own code, and then checks that no change was lost.
// Each worker is a child process of this program: it signs in through the login dialog
// (frmLogin on the offscreen platform, the account's password checked against 系统管理员),
// then for a fixed time runs a seeded random mix of the clerks' work:
//   search  the main window list's SQL (db::listSql: the first screen, then the count or
//           the ids) for 姓名 containing a common surname, one 客户编号, or one branch;
//   open    a client into the client editor's record rules (CustomerForm::subLoad: key,
//           version and boxes), which the worker keeps open for its next save;
//   save    of 备注 changed to a token of this worker and op, through CustomerForm's save
//           with the version the form read (a client is opened first when none is);
//   add     of a client whose number comes from a small range all workers share, so that
//           two of them sometimes add the same number and one is refused;
//   delete  of a client from that range, so that saves and deletes meet rows gone meanwhile.
// The opens and saves pick from 200 clients, the adds and deletes from the first 50 of them.
// Each op goes into the worker's journal with what the editor told: ok, changed (saved by
// another user since it was read), gone (deleted meanwhile), duplicate (the number is taken),
// conflict (the server's serialization failure or deadlock, told as such), or any other
// message, which is a failure, as is an op slower than the connection's lock timeout. A
// watchdog in each worker ends it when an op goes on for three times that, and writes so.
//
// The parent samples the server's connections to the database every 50 ms. When the workers
// are done it reads the table on a plain connection of its own and checks the journals
// against it: two saves told ok never started from the same version of a row; each save
// told ok made the version after the one it read; a row's 备注 and version are those of the
// last save told ok on it (or of its add, or as generated); a token refused is in no row; an
// add told ok is there unless a delete of its number came later; a number is in one row at
// most; a row deleted is gone, and a row gone was deleted by an op told ok. It prints every
// violation and exits with 1 on any, or on any failure.
//
//   build/bench/bench_load [--workers N] [--seconds S] [--clients N] [--seed S]
//                          [--server URI] [--keep]
//                          (defaults: 20 workers, 60 s, 100,000 clients; without --server
//                           a throw-away cluster of its own on a Unix socket)
// --server names a database on a running server where this may make databases: a database
// tavrell_load_PID is made there with tavrell-db generate and dropped again at the end.
// --keep keeps the workers' journals (journal-I.tsv) and error output in the folder it names.
// A worker runs as: bench_load --worker I --uri URI --seconds S --seed S --dir FOLDER
#include "BenchData.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QHash>
#include <QLineEdit>
#include <QProcess>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "../tests/support/PgCluster.h"
#include "app/Session.h"
#include "customers/CustomerForm.h"
#include "db/Connection.h"
#include "db/CustomerList.h"
#include "db/ServerAddress.h"
#include "login/frmLogin.h"
#include "ui/FileChooser.h"
#include "ui/Prompter.h"
#include "ui/Settings.h"

using namespace Qt::StringLiterals;
using bench::fail;

namespace {

constexpr int kHotClients = 200;
constexpr int kSharedNumbers = 50;  // the first of the hot clients, for adds and deletes
constexpr int kSampleMs = 50;
const QString kAccount = u"bench"_s;
const QString kPassword = u"bench-only"_s;
const QString kTokenPrefix = u"LT-"_s;
const QString kNote = u"备注"_s;
const QStringList kSurnames = {u"王"_s, u"李"_s, u"张"_s, u"刘"_s, u"陈"_s};

// The kinds of op, with their share of the mix in percent.
struct Kind {
    const char* name;
    int share;
};
constexpr Kind kKinds[] = {{"search", 25}, {"open", 20}, {"save", 35}, {"add", 10}, {"delete", 10}};

qint64 nowUs() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// One line of a journal: what was done to which client, what the editor told, and when.
struct Op {
    int worker = 0;
    QString kind;
    QString number;
    qint64 key = 0;   // the row's rid as the form held it; 0: none
    qint64 from = 0;  // the version read (a save, a delete)
    qint64 to = 0;    // the version the form holds after a save or an add told ok
    QString token;
    QString outcome;  // ok, changed, gone, duplicate, conflict, hung, or the message
    qint64 startUs = 0;
    qint64 endUs = 0;

    double ms() const { return (endUs - startUs) / 1000.0; }
    bool told() const {
        return outcome == u"changed"_s || outcome == u"gone"_s || outcome == u"duplicate"_s ||
               outcome == u"conflict"_s;
    }
    QString line() const {
        QString text = outcome;
        text.replace(u'\t', u' ').replace(u'\n', u' ').replace(u'\r', u' ');
        return QStringList{
                   kind,  number, QString::number(key),     QString::number(from), QString::number(to),
                   token, text,   QString::number(startUs), QString::number(endUs)}
                   .join(u'\t') +
               u'\n';
    }
    static bool parse(const QString& line, int worker, Op* op) {
        const QStringList f = line.split(u'\t');
        if (f.size() != 9) {
            return false;
        }
        *op = {worker,
               f[0],
               f[1],
               f[2].toLongLong(),
               f[3].toLongLong(),
               f[4].toLongLong(),
               f[5],
               f[6],
               f[7].toLongLong(),
               f[8].toLongLong()};
        return true;
    }
};

// ---- The worker ---------------------------------------------------------------------------

// Answers every box as a clerk who goes on would (Yes to 确认要删除吗?) and keeps its texts.
class AnsweringPrompter final : public ui::Prompter {
public:
    using Prompter::ask;
    Answer ask(QWidget*, const QString& text, Buttons buttons, Icon, const QString&,
               const QString& detail) override {
        if (buttons == Buttons::YesNo) {
            return Answer::Yes;  // a question, not what an op came to
        }
        said.append(detail.isEmpty() ? text : text + u"（"_s + detail + u"）"_s);
        return Answer::Ok;
    }
    QStringList said;
};

// What the editor's boxes told about an op, by their texts.
QString outcomeOf(const QStringList& said) {
    if (said.size() != 1) {
        return said.isEmpty() ? u"nothing told"_s : said.join(u" / "_s);
    }
    const QString& text = said.first();
    if (text == u"保存成功!"_s || text == u"删除成功!"_s) {
        return u"ok"_s;
    }
    if (text.contains(db::rowChanged(u"客户资料"_s).description)) {
        return u"changed"_s;
    }
    if (text.contains(u"可能已被其他程序删除"_s) || text == u"发生错误,在数据库中未找该编号的客户!"_s) {
        return u"gone"_s;
    }
    if (text == u"此客户编号已在存在,请输入新的编号!"_s) {
        return u"duplicate"_s;
    }
    if (text.contains(u"与其他用户同时进行的修改冲突"_s)) {
        return u"conflict"_s;
    }
    return text;
}

// The journal, written by the worker's thread and, when an op hangs, by its watchdog.
class Journal {
public:
    explicit Journal(const QString& path) : file_(std::fopen(qPrintable(path), "w")) {
        if (!file_) {
            fail(u"cannot write "_s + path);
        }
    }
    ~Journal() { std::fclose(file_); }
    void write(const Op& op) {
        const std::lock_guard lock(mutex_);
        std::fputs(op.line().toUtf8().constData(), file_);
        std::fflush(file_);
    }

    // The op running now, for the watchdog.
    void begin(const Op& op) {
        const std::lock_guard lock(mutex_);
        running_ = op;
        runningSince_ = nowUs();
    }
    void end() {
        const std::lock_guard lock(mutex_);
        runningSince_ = 0;
    }
    // Writes the running op as hung and ends the process, once it runs longer than limitMs.
    void watch(qint64 limitMs) {
        const std::lock_guard lock(mutex_);
        if (runningSince_ != 0 && nowUs() - runningSince_ > limitMs * 1000) {
            running_.outcome = u"hung"_s;
            running_.endUs = nowUs();
            std::fputs(running_.line().toUtf8().constData(), file_);
            std::fflush(file_);
            std::_Exit(3);
        }
    }

private:
    std::FILE* file_;
    std::mutex mutex_;
    Op running_;
    qint64 runningSince_ = 0;
};

struct WorkerArgs {
    int index = 0;
    QString uri;
    int seconds = 60;
    quint32 seed = 1;
    QString dir;
};

// Signs in as the clerks do: the login dialog connects, lists the accounts, and checks the
// password typed for the one chosen.
void signIn(app::AppContext& context, AnsweringPrompter& prompter) {
    frmLogin* login = nullptr;
    bool signedIn = false;
    context.factory.showLogin = [&] { (login = new frmLogin(context))->show(); };
    context.factory.showMainWindow = [&] { signedIn = true; };
    app::Startup(context);
    QElapsedTimer waited;
    waited.start();
    while (login && (!login->cboName->isVisible() || login->cboName->count() == 0)) {
        if (!prompter.said.isEmpty() || waited.elapsed() > 60000) {
            fail(u"the login dialog did not list the accounts: "_s + prompter.said.join(u" / "_s));
        }
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
    if (!login) {
        fail(u"no login dialog"_s);
    }
    login->cboName->setCurrentIndex(login->cboName->findText(kAccount));
    login->txtPassword->setText(kPassword);
    login->cmdOK_Click();
    if (!signedIn) {
        fail(u"the sign-in was refused: "_s + prompter.said.join(u" / "_s));
    }
    context.factory = {};
    prompter.said.clear();
}

int runWorker(const WorkerArgs& args) {
    app::SessionState session;
    AnsweringPrompter prompter;
    ui::QtFileChooser files;
    ui::QtDesktopOpener desktop;
    ui::Settings settings(args.dir + u"/settings-%1.ini"_s.arg(args.index));
    app::OpenWindows windows;
    app::AppContext context{
        session, {prompter, files, desktop, settings}, windows, {}, nullptr, args.uri, [] {}, true};
    signIn(context, prompter);

    // The list reads on a connection of its own, as the main window's does.
    db::Connection reader;
    db::ColumnKinds view;
    if (db::DbError e = reader.open(args.uri, db::Connection::Mode::ReadOnly)) {
        fail(e.text());
    }
    if (db::DbError e = db::readColumnKinds(reader, u"v客户详细资料"_s, &view)) {
        fail(e.text());
    }
    QFile hotFile(args.dir + u"/hot.txt"_s);
    if (!hotFile.open(QIODevice::ReadOnly)) {
        fail(u"no hot.txt"_s);
    }
    const QStringList hot = QString::fromUtf8(hotFile.readAll()).split(u'\n', Qt::SkipEmptyParts);
    if (hot.size() < kSharedNumbers) {
        fail(u"too few clients in hot.txt"_s);
    }
    customers::CustomerForm form(session, prompter, nullptr);
    form.LoadBranchList();
    if (form.branchNames().isEmpty()) {
        fail(u"no branches"_s);
    }
    Journal journal(args.dir + u"/journal-%1.tsv"_s.arg(args.index));
    const qint64 limitMs = session.sharedConnection().busyTimeout() * 3;

    std::printf("ready\n");
    std::fflush(stdout);
    std::string go;
    std::getline(std::cin, go);

    std::atomic<bool> done{false};
    std::thread watchdog([&] {
        while (!done) {
            journal.watch(limitMs);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });

    QRandomGenerator random(args.seed * 1000 + quint32(args.index));
    const auto pick = [&](int n) { return int(random.bounded(n)); };
    bool opened = false;  // the form holds a client it read, to save
    int serial = 0;
    // Opens a client into the form as the editor does; false when there is none of that number.
    const auto open = [&](const QString& number, Op* op) {
        session.CurrentCustomerId = number;
        form.subClear();
        form.subLoad();
        opened = prompter.said.isEmpty() && form.actions.save;
        op->key = form.loadedKey().toLongLong();
        op->from = form.loadedVersion();
        if (!prompter.said.isEmpty()) {
            op->outcome = outcomeOf(prompter.said);
        } else {
            op->outcome = opened ? u"ok"_s : u"gone"_s;
        }
        return opened;
    };

    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < qint64(args.seconds) * 1000) {
        int roll = pick(100);
        int k = 0;
        while (roll >= kKinds[k].share) {
            roll -= kKinds[k].share;
            ++k;
        }
        Op op;
        op.kind = QString::fromLatin1(kKinds[k].name);
        op.token =
            kTokenPrefix + u"w%1-%2"_s.arg(args.index, 2, 10, QChar(u'0')).arg(++serial, 6, 10, QChar(u'0'));
        // The client (for a search what is searched for), so that a hung op tells it too.
        const int searchBy = op.kind == u"search"_s ? pick(3) : -1;
        if (searchBy == 0) {
            op.number = kSurnames.at(pick(int(kSurnames.size())));
        } else if (searchBy == 2) {
            op.number = form.branchNames().at(pick(int(form.branchNames().size())));
        } else if (op.kind == u"add"_s || op.kind == u"delete"_s) {
            op.number = hot.at(pick(kSharedNumbers));
        } else if (op.kind == u"save"_s && opened) {
            op.number = session.CurrentCustomerId;
        } else {
            op.number = hot.at(pick(int(hot.size())));
        }
        op.startUs = nowUs();
        prompter.said.clear();
        journal.begin(op);
        if (searchBy >= 0) {
            db::ListQuery query;
            query.columns = view.names;
            const QString column = searchBy == 0   ? u"姓名"_s
                                   : searchBy == 1 ? u"客户编号"_s
                                                   : u"隶属营业厅"_s;
            query.where = {
                {column, searchBy == 0 ? db::Condition::Op::Contains : db::Condition::Op::Equal, op.number}};
            const db::ListSql sql = db::listSql(query, db::CustomerListModel::kPageSize, reader.engine());
            QSqlQuery q(reader.database());
            q.setForwardOnly(true);
            db::DbError e = db::run(q, sql.firstPage, sql.binds);
            int rows = 0;
            while (!e && q.next()) {
                ++rows;
            }
            // A full first screen is followed by the count (or by the ids, which count).
            if (!e && rows == db::CustomerListModel::kPageSize) {
                q.finish();
                e = db::run(q, sql.countFromIds ? sql.ids : sql.count, sql.binds);
                while (!e && q.next()) {
                }
            }
            op.outcome = e ? e.text() : u"ok"_s;
        } else if (op.kind == u"open"_s) {
            open(op.number, &op);
        } else if (op.kind == u"save"_s) {
            if (opened || open(op.number, &op)) {
                op.key = form.loadedKey().toLongLong();
                op.from = form.loadedVersion();
                form.setText(kNote, op.token);
                prompter.said.clear();
                form.cmdEdit_Click(1);
                op.outcome = outcomeOf(prompter.said);
                op.to = form.loadedVersion();
                opened = op.outcome == u"ok"_s;  // told otherwise, a clerk opens the client again
            }
        } else if (op.kind == u"add"_s) {
            form.cmdEdit_Click(0);
            form.setBranchIndex(pick(int(form.branchNames().size())));
            form.setText(u"客户编号"_s, op.number);
            form.setText(u"姓名"_s, u"压测客户"_s);
            form.setText(kNote, op.token);
            form.cmdEdit_Click(1);
            op.outcome = outcomeOf(prompter.said);
            opened = op.outcome == u"ok"_s;
            if (opened) {
                op.key = form.loadedKey().toLongLong();
                op.to = form.loadedVersion();
            } else {
                form.cmdEdit_Click(2);  // 取消, as the clerk told the number is taken does
            }
        } else {
            if (open(op.number, &op)) {
                prompter.said.clear();
                form.cmdEdit_Click(3);
                op.outcome = outcomeOf(prompter.said);
            }
            opened = false;
        }
        op.endUs = nowUs();
        journal.end();
        journal.write(op);
    }
    done = true;
    watchdog.join();
    return 0;
}

// ---- The parent -------------------------------------------------------------------------

// A plain connection of the checker's own: nothing of what it reads goes through the code
// the workers run.
QSqlDatabase plainConnection(const QString& uri, const QString& name) {
    QString why;
    const std::optional<db::ServerAddress> address = db::parseServerUri(uri, &why);
    if (!address) {
        fail(u"not a server's URI: "_s + why);
    }
    QSqlDatabase database = db::addServerDatabase(*address, name);
    if (!database.open()) {
        fail(u"cannot connect to "_s + uri + u": "_s + database.lastError().text());
    }
    return database;
}

QSqlQuery query(QSqlDatabase& database, const QString& sql) {
    QSqlQuery q(database);
    q.setForwardOnly(true);
    if (!q.exec(sql)) {
        fail(sql + u": "_s + q.lastError().text());
    }
    return q;
}

QString uriOn(const QString& uri, const QString& database) {
    QUrl url(uri);
    url.setPath(u'/' + database);
    return url.toString();
}

// A row of the client table as the checker reads it.
struct Row {
    qint64 rid = 0;
    QString number;
    qint64 version = 0;
    QString note;
};

struct Summary {
    std::vector<double> ms;
    int ok = 0;
    int told = 0;
    int failed = 0;
};

// Checks the journals against the table; prints each violation, returns how many.
int checkNoLostUpdate(const std::vector<Op>& ops, const QHash<qint64, Row>& before,
                      const QHash<qint64, Row>& after, QSqlDatabase& database) {
    int violations = 0;
    const auto violation = [&](const QString& text) {
        if (++violations <= 50) {
            std::printf("VIOLATION: %s\n", qPrintable(text));
        }
    };
    const auto where = [](const Op& op) {
        return u"worker %1 %2 of %3 (rid %4, token %5)"_s.arg(op.worker)
            .arg(op.kind, op.number)
            .arg(op.key)
            .arg(op.token);
    };
    // The writes told ok by row, the deletes told ok by number.
    std::map<qint64, std::vector<const Op*>> writes;
    QHash<QString, std::vector<const Op*>> deletes;
    QHash<QString, const Op*> byToken;
    for (const Op& op : ops) {
        byToken.insert(op.token, &op);
        if (op.outcome != u"ok"_s) {
            continue;
        }
        if (op.kind == u"save"_s || op.kind == u"add"_s) {
            writes[op.key].push_back(&op);
            const qint64 expected = op.kind == u"add"_s ? 1 : op.from + 1;
            if (op.to != expected) {
                violation(
                    u"%1: told ok, and the editor holds version %2 as its own, but it wrote version %3"_s
                        .arg(where(op))
                        .arg(op.to)
                        .arg(expected));
            }
        } else if (op.kind == u"delete"_s) {
            deletes[op.number].push_back(&op);
            if (after.contains(op.key)) {
                violation(u"%1: told deleted, but the row is still there"_s.arg(where(op)));
            }
        }
    }
    // A delete of the number that may have come after an op began.
    const auto deletedSince = [&](const QString& number, qint64 startUs) {
        for (const Op* d : deletes.value(number)) {
            if (d->endUs >= startUs) {
                return true;
            }
        }
        return false;
    };
    for (const auto& [rid, list] : writes) {
        QHash<qint64, const Op*> fromVersion;
        const Op* last = nullptr;    // of the highest version
        const Op* latest = nullptr;  // begun last
        for (const Op* op : list) {
            if (op->kind == u"save"_s) {
                if (const Op* other = fromVersion.value(op->from)) {
                    violation(u"lost update: %1 and %2 were both told ok from version %3"_s
                                  .arg(where(*op), where(*other))
                                  .arg(op->from));
                }
                fromVersion.insert(op->from, op);
            }
            if (!last || op->to > last->to) {
                last = op;
            }
            latest = latest && latest->startUs > op->startUs ? latest : op;
        }
        if (!after.contains(rid)) {
            if (!deletedSince(latest->number, latest->startUs)) {
                violation(u"row %1 is gone, and no delete of %2 told ok came after %3"_s.arg(rid).arg(
                    latest->number, where(*latest)));
            }
            continue;
        }
        const Row& row = after.value(rid);
        if (row.note != last->token || row.version != last->to) {
            violation(u"row %1 holds 备注 %2 at version %3, but the last write told ok is %4 at version %5"_s
                          .arg(rid)
                          .arg(row.note)
                          .arg(row.version)
                          .arg(where(*last))
                          .arg(last->to));
        }
    }
    // The rows no write told ok touched are as generated, or were deleted.
    for (const Row& was : before) {
        if (writes.count(was.rid)) {
            continue;
        }
        if (!after.contains(was.rid)) {
            if (deletes.value(was.number).empty()) {
                violation(
                    u"row %1 (%2) is gone, and no delete of it was told ok"_s.arg(was.rid).arg(was.number));
            }
        } else if (after.value(was.rid).version != was.version || after.value(was.rid).note != was.note) {
            violation(u"row %1 (%2) was changed to 备注 %3 at version %4, and no save of it was told ok"_s
                          .arg(was.rid)
                          .arg(was.number, after.value(was.rid).note)
                          .arg(after.value(was.rid).version));
        }
    }
    // Every token in the table is one told ok; every add told ok is there.
    for (const Row& row : after) {
        if (!row.note.startsWith(kTokenPrefix)) {
            continue;
        }
        const Op* op = byToken.value(row.note);
        if (!op || op->outcome != u"ok"_s) {
            violation(u"row %1 holds token %2, which was refused: %3"_s.arg(row.rid).arg(
                row.note, op ? where(*op) + u" told "_s + op->outcome : u"not in any journal"_s));
        }
    }
    for (const Op& op : ops) {
        if (op.kind == u"add"_s && op.outcome == u"ok"_s && !after.contains(op.key) &&
            !deletedSince(op.number, op.startUs)) {
            violation(
                u"%1: told added, but the row is not there and no delete of its number came later"_s.arg(
                    where(op)));
        }
    }
    QSqlQuery twice = query(database,
                            uR"(SELECT trim("客户编号", ' 　'), count(*) FROM "客户详细资料"
                                          GROUP BY 1 HAVING count(*) > 1)"_s);
    while (twice.next()) {
        violation(
            u"number %1 is in %2 rows"_s.arg(twice.value(0).toString()).arg(twice.value(1).toLongLong()));
    }
    if (violations > 50) {
        std::printf("... %d violations in all\n", violations);
    }
    return violations;
}

QHash<qint64, Row> readRows(QSqlDatabase& database, const QString& where) {
    QHash<qint64, Row> rows;
    QSqlQuery q = query(database,
                        uR"(SELECT rid, trim("客户编号", ' 　'), rowversion, coalesce("备注", '')
                                      FROM "客户详细资料" WHERE )"_s +
                            where);
    while (q.next()) {
        const Row row{q.value(0).toLongLong(), q.value(1).toString(), q.value(2).toLongLong(),
                      q.value(3).toString()};
        rows.insert(row.rid, row);
    }
    return rows;
}

int runParent(const QStringList& args) {
    const auto option = [&](const QString& name, const QString& fallback) {
        const qsizetype at = args.indexOf(name);
        return at >= 0 && at + 1 < args.size() ? args.at(at + 1) : fallback;
    };
    const int workers = option(u"--workers"_s, u"20"_s).toInt();
    const int seconds = option(u"--seconds"_s, u"60"_s).toInt();
    const qint64 clients = option(u"--clients"_s, u"100000"_s).toLongLong();
    const QString seed = option(u"--seed"_s, u"1"_s);
    if (workers < 1 || seconds < 1 || clients < kHotClients) {
        fail(u"--workers and --seconds must be at least 1, --clients at least %1"_s.arg(kHotClients));
    }
    std::unique_ptr<PgCluster> cluster;
    QString admin = option(u"--server"_s, {});
    if (admin.isEmpty()) {
        std::fprintf(stderr, "starting a throw-away cluster ...\n");
        cluster = std::make_unique<PgCluster>();
        if (!cluster->isRunning()) {
            fail(u"cannot start a PostgreSQL cluster: "_s + cluster->error());
        }
        admin = cluster->uri();
    }
    const QString name = u"tavrell_load_%1"_s.arg(QCoreApplication::applicationPid());
    {
        QSqlDatabase server = plainConnection(admin, u"admin"_s);
        query(server, u"CREATE DATABASE "_s + name);
    }
    QSqlDatabase::removeDatabase(u"admin"_s);
    const QString uri = uriOn(admin, name);
    QTemporaryDir dir;
    if (!dir.isValid()) {
        fail(u"no temporary folder"_s);
    }
    dir.setAutoRemove(!args.contains(u"--keep"_s));

    std::fprintf(stderr, "generating %lld clients ...\n", static_cast<long long>(clients));
    QElapsedTimer clock;
    clock.start();
    QProcess tool;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"TAVRELL_ADMIN_PASSWORD"_s, kPassword);
    tool.setProcessEnvironment(env);
    tool.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    tool.setStandardOutputFile(QProcess::nullDevice());
    tool.start(QString::fromUtf8(TAVRELL_DB_TOOL),
               {u"generate"_s, uri, u"--clients"_s, QString::number(clients), u"--admin"_s, kAccount});
    if (!tool.waitForFinished(-1) || tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0) {
        fail(u"tavrell-db generate failed"_s);
    }
    const double generateS = clock.elapsed() / 1000.0;

    QSqlDatabase database = plainConnection(uri, u"checker"_s);
    QSqlQuery top = query(database, u"SELECT max(rid) FROM \"客户详细资料\""_s);
    const qint64 lastGenerated = top.next() ? top.value(0).toLongLong() : 0;
    top = query(database,
                u"SELECT rid FROM \"客户详细资料\" ORDER BY rid LIMIT 1 OFFSET %1"_s.arg(kHotClients - 1));
    const qint64 lastHot = top.next() ? top.value(0).toLongLong() : 0;
    top.finish();
    const QHash<qint64, Row> before = readRows(database, u"rid <= %1"_s.arg(lastHot));
    std::vector<Row> hotRows(before.begin(), before.end());
    std::sort(hotRows.begin(), hotRows.end(), [](const Row& a, const Row& b) { return a.rid < b.rid; });
    QFile hotFile(dir.filePath(u"hot.txt"_s));
    if (!hotFile.open(QIODevice::WriteOnly)) {
        fail(u"cannot write hot.txt"_s);
    }
    for (const Row& row : hotRows) {
        hotFile.write(row.number.toUtf8() + '\n');
    }
    hotFile.close();

    // The workers sign in together; the time runs from when all of them are in.
    std::fprintf(stderr, "starting %d workers ...\n", workers);
    std::vector<std::unique_ptr<QProcess>> children;
    for (int i = 0; i < workers; ++i) {
        auto child = std::make_unique<QProcess>();
        child->setStandardErrorFile(dir.filePath(u"worker-%1.err"_s.arg(i)));
        child->start(QCoreApplication::applicationFilePath(),
                     {u"--worker"_s, QString::number(i), u"--uri"_s, uri, u"--seconds"_s,
                      QString::number(seconds), u"--seed"_s, seed, u"--dir"_s, dir.path()});
        children.push_back(std::move(child));
    }
    QElapsedTimer signingIn;
    signingIn.start();
    for (auto& child : children) {
        while (!child->canReadLine()) {
            if (child->state() == QProcess::NotRunning ||
                !child->waitForReadyRead(int(std::max<qint64>(1, 120000 - signingIn.elapsed())))) {
                fail(u"a worker did not sign in: "_s + QString::fromLocal8Bit(child->readAllStandardError()));
            }
        }
        child->readLine();
    }
    const double signInS = signingIn.elapsed() / 1000.0;

    int peak = 0;
    QTimer sampler;
    sampler.setTimerType(Qt::PreciseTimer);
    QObject::connect(&sampler, &QTimer::timeout, [&] {
        QSqlQuery q =
            query(database, u"SELECT count(*) FROM pg_stat_activity WHERE datname = current_database()"_s);
        if (q.next()) {
            peak = std::max(peak, q.value(0).toInt());
        }
    });
    sampler.start(kSampleMs);
    for (auto& child : children) {
        child->write("go\n");
    }
    clock.restart();
    // The workers end by themselves, a hung one through its watchdog; past that they are ended.
    const qint64 limitMs = qint64(seconds) * 1000 + 3 * 5000 + 30000;
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        const bool running = std::any_of(children.begin(), children.end(),
                                         [](const auto& c) { return c->state() != QProcess::NotRunning; });
        if (!running || clock.elapsed() > limitMs) {
            loop.quit();
        }
    });
    poll.start(100);
    loop.exec();
    sampler.stop();
    const double ranS = clock.elapsed() / 1000.0;
    int failures = 0;
    for (int i = 0; i < workers; ++i) {
        QProcess& child = *children[size_t(i)];
        if (child.state() != QProcess::NotRunning) {
            std::printf("FAILURE: worker %d still runs after %.0f s; ended\n", i, ranS);
            child.kill();
            child.waitForFinished();
            ++failures;
        } else if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
            QFile err(dir.filePath(u"worker-%1.err"_s.arg(i)));
            err.open(QIODevice::ReadOnly);
            std::printf("FAILURE: worker %d ended with %d: %s\n", i, child.exitCode(),
                        qPrintable(QString::fromUtf8(err.readAll().right(2000))));
            ++failures;
        }
    }

    // The journals.
    std::vector<Op> ops;
    for (int i = 0; i < workers; ++i) {
        QFile file(dir.filePath(u"journal-%1.tsv"_s.arg(i)));
        if (!file.open(QIODevice::ReadOnly)) {
            std::printf("FAILURE: worker %d wrote no journal\n", i);
            ++failures;
            continue;
        }
        for (const QByteArray& line : file.readAll().split('\n')) {
            Op op;
            if (!line.isEmpty() && Op::parse(QString::fromUtf8(line), i, &op)) {
                ops.push_back(op);
            }
        }
    }
    const QHash<qint64, Row> after = readRows(
        database,
        u"rid <= %1 OR rid > %2 OR \"备注\" LIKE '%3%'"_s.arg(lastHot).arg(lastGenerated).arg(kTokenPrefix));
    const int violations = checkNoLostUpdate(ops, before, after, database);

    // The figures.
    std::map<QString, Summary> kinds;
    std::vector<const Op*> slowest;
    int overTimeout = 0;
    int hung = 0;
    for (const Op& op : ops) {
        Summary& s = kinds[op.kind];
        s.ms.push_back(op.ms());
        if (op.outcome == u"ok"_s) {
            ++s.ok;
        } else if (op.told()) {
            ++s.told;
        } else {
            ++s.failed;
            hung += op.outcome == u"hung"_s;
            if (++failures <= 20) {
                std::printf("FAILURE: worker %d %s of %s: %s\n", op.worker, qPrintable(op.kind),
                            qPrintable(op.number), qPrintable(op.outcome));
            }
        }
        if (op.ms() > 5000) {
            ++overTimeout;
            if (op.outcome != u"hung"_s) {
                ++failures;
                std::printf("FAILURE: worker %d %s of %s took %.0f ms, past the lock timeout\n", op.worker,
                            qPrintable(op.kind), qPrintable(op.number), op.ms());
            }
        }
        slowest.push_back(&op);
    }
    std::map<QString, int> toldBy;
    for (const Op& op : ops) {
        if (op.told()) {
            ++toldBy[op.kind + u' ' + op.outcome];
        }
    }
    std::printf(
        "%lld clients (generated in %.1f s), %d workers signed in in %.1f s, %d s of work (%.1f s to the "
        "last worker's end)\n",
        static_cast<long long>(clients), generateS, workers, signInS, seconds, ranS);
    std::printf("%-8s %8s %8s %8s %8s %10s %10s\n", "op", "count", "ok", "told", "failed", "median ms",
                "slowest ms");
    for (const Kind& kind : kKinds) {
        const Summary& s = kinds[QString::fromLatin1(kind.name)];
        if (s.ms.empty()) {
            continue;
        }
        std::printf("%-8s %8zu %8d %8d %8d %10.1f %10.1f\n", kind.name, s.ms.size(), s.ok, s.told, s.failed,
                    bench::median(s.ms), *std::max_element(s.ms.begin(), s.ms.end()));
    }
    std::printf("total    %8zu ops, %.0f ops/s\n", ops.size(), ops.size() / double(seconds));
    QStringList told;
    for (const auto& [what, n] : toldBy) {
        told.append(u"%1 %2"_s.arg(what).arg(n));
    }
    std::printf("told conflicts: %s\n", qPrintable(told.isEmpty() ? u"none"_s : told.join(u", "_s)));
    const size_t shown = std::min<size_t>(5, slowest.size());
    std::partial_sort(slowest.begin(), slowest.begin() + qsizetype(shown), slowest.end(),
                      [](const Op* a, const Op* b) { return a->ms() > b->ms(); });
    for (size_t i = 0; i < shown; ++i) {
        const Op* op = slowest[i];
        std::printf("%s %s of %s by worker %d, %.1f ms (%s)\n", i == 0 ? "slowest ops:" : "            ",
                    qPrintable(op->kind), qPrintable(op->number), op->worker, op->ms(),
                    qPrintable(op->outcome));
    }
    std::printf("server connections to the database, peak of samples every %d ms: %d\n", kSampleMs, peak);
    std::printf("verdict: %s lost update, %s hung or past the lock timeout, %s other errors\n",
                violations ? "A" : "no", hung + overTimeout ? "ops" : "no op", failures ? "with" : "no");

    if (!dir.autoRemove()) {
        std::printf("journals kept in %s\n", qPrintable(dir.path()));
    }
    database.close();
    database = {};
    QSqlDatabase::removeDatabase(u"checker"_s);
    if (!cluster) {
        QSqlDatabase server = plainConnection(admin, u"admin"_s);
        query(server, u"DROP DATABASE "_s + name);
    }
    return violations || failures ? 1 : 0;
}

}  // namespace

int main(int argc, char* argv[]) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    const QStringList args = application.arguments();
    if (const qsizetype at = args.indexOf(u"--worker"_s); at >= 0 && at + 1 < args.size()) {
        const auto option = [&](const QString& name) {
            const qsizetype i = args.indexOf(name);
            return i >= 0 && i + 1 < args.size() ? args.at(i + 1) : QString();
        };
        WorkerArgs worker{args.at(at + 1).toInt(), option(u"--uri"_s), option(u"--seconds"_s).toInt(),
                          option(u"--seed"_s).toUInt(), option(u"--dir"_s)};
        return runWorker(worker);
    }
    return runParent(args);
}
