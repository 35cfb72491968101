// Times the properties view of branches of several sizes: a real frmProperty on a generated
// database, opened as the tree's branch menu opens it (new, show) on the offscreen platform:
// until it is on the screen, until its client list is filled and painted, and the longest
// the window went without running its event loop meanwhile (a 1 ms timer's largest gap, the
// worst of the runs). Median of five openings each, after one of another branch, which loads
// fonts and styles. Beside it stands libsqlite3 stepping the view's own client query with
// the settings of a reading connection and keeping the same rows.
//
// The branches: the largest, the tenth largest and the middle one by size.
//
// Memory: each side runs in a child process of its own. Its resident set is read once the
// connection is open and the other branch shown, its peak is reset (clear_refs), and the
// peak (VmHWM) after the first opening of the largest branch gives the extra memory; what
// the open view still holds is given apart as anonymous memory and mapped file pages.
//
//   build/bench/bench_property [--clients N] [--branch-clients M]
//
// The database is build/bench-data/clients-N.mdb (default 1,000,000), made with tavrell-db
// generate when it is not there yet. With --branch-clients M (100,000 by default at a
// million clients and fewer, none above) it is copied once to property-N-M.mdb, where the
// largest branch is filled up to M clients taken from all over the file. Ten million clients
// (6.7 GB, not run by default): build/bench/bench_property --clients 10000000
#include <sqlite3.h>

#include "../tests/support/FakeMainWindow.h"
#include "BenchData.h"
#include "Measure.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "app/AppContext.h"
#include "branches/frmProperty.h"
#include "db/Connection.h"
#include "ui/FileChooser.h"
#include "ui/Prompter.h"
#include "ui/Settings.h"
#include "ui/Style.h"

using namespace Qt::StringLiterals;

namespace {

constexpr int kRuns = 5;

using bench::fail;
using bench::median;
using bench::StallWatch;

struct Branch {
    QString name;
    qint64 count = 0;
};

// The branches the benchmark opens, largest first, and the one to open before them.
struct Subject {
    QString path;
    QList<Branch> branches;
    Branch warm;
};

sqlite3* openBare(const QString& path, int flags) {
    sqlite3* handle = nullptr;
    if (sqlite3_open_v2(path.toUtf8().constData(), &handle, flags, nullptr) != SQLITE_OK) {
        fail(u"cannot open "_s + path);
    }
    return handle;
}

void execBare(sqlite3* handle, const QString& sql) {
    char* message = nullptr;
    if (sqlite3_exec(handle, sql.toUtf8().constData(), nullptr, nullptr, &message) != SQLITE_OK) {
        const QString text = QString::fromUtf8(message);
        sqlite3_free(message);
        fail(text);
    }
}

// The first row's columns of a query as texts.
QStringList firstRow(sqlite3* handle, const QString& sql) {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(handle, sql.toUtf8().constData(), -1, &s, nullptr) != SQLITE_OK) {
        fail(QString::fromUtf8(sqlite3_errmsg(handle)));
    }
    QStringList out;
    if (sqlite3_step(s) == SQLITE_ROW) {
        for (int c = 0; c < sqlite3_column_count(s); ++c) {
            out.append(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, c))));
        }
    }
    sqlite3_finalize(s);
    return out;
}

const QString kBySize =
    uR"(SELECT b."id", trim(b."隶属营业厅", ' 　'), count(c.rowid) AS n FROM "隶属营业厅" AS b
LEFT JOIN "客户详细资料" AS c ON c."隶属营业厅" = b."id" GROUP BY b."id" ORDER BY n DESC, b."id" LIMIT 1 OFFSET %1)"_s;
const QString kBranchCount = u"SELECT count(*) FROM \"隶属营业厅\""_s;

// The generated file, or with branchClients a copy of it, property-N-M.mdb, whose largest
// branch holds M clients.
Subject prepare(qint64 clients, qint64 branchClients) {
    const QString source = bench::database(clients);
    Subject out;
    out.path = source;
    if (branchClients > 0) {
        out.path =
            QString::fromUtf8(TAVRELL_BENCH_DATA) + u"/property-%1-%2.mdb"_s.arg(clients).arg(branchClients);
    }
    if (!QFile::exists(out.path)) {
        std::fprintf(stderr, "making %s ...\n", qPrintable(out.path));
        const QString part = out.path + u".part"_s;
        QFile::remove(part);
        if (!QFile::copy(source, part)) {
            fail(u"cannot copy "_s + source);
        }
        sqlite3* handle = openBare(part, SQLITE_OPEN_READWRITE);
        const QStringList largest = firstRow(handle, kBySize.arg(0));
        const qint64 id = largest.value(0).toLongLong();
        const qint64 missing = branchClients - largest.value(2).toLongLong();
        if (missing < 0) {
            fail(u"the largest branch holds more than %1 clients already"_s.arg(branchClients));
        }
        // Every tenth client of the file, first to last, until the branch is full: its rows
        // lie all over the table, as those of a branch that grew over the years.
        execBare(handle,
                 u"UPDATE \"客户详细资料\" SET \"隶属营业厅\" = %1 WHERE rowid IN (SELECT rowid FROM "
                 u"\"客户详细资料\" WHERE \"隶属营业厅\" <> %1 AND rowid % 10 = 3 ORDER BY rowid LIMIT %2)"_s
                     .arg(id)
                     .arg(missing));
        sqlite3_close(handle);
        if (!QFile::rename(part, out.path)) {
            fail(u"cannot name "_s + out.path);
        }
    }
    sqlite3* handle = openBare(out.path, SQLITE_OPEN_READONLY);
    const qint64 branches = firstRow(handle, kBranchCount).value(0).toLongLong();
    const auto at = [&](qint64 rank) {
        const QStringList row = firstRow(handle, kBySize.arg(rank));
        return Branch{row.value(1), row.value(2).toLongLong()};
    };
    out.branches = {at(0), at(std::min<qint64>(9, branches - 1)), at(branches / 2)};
    out.warm = at(1);
    sqlite3_close(handle);
    if (branchClients > 0 && out.branches.first().count != branchClients) {
        fail(u"the largest branch holds %1 clients, not %2"_s.arg(out.branches.first().count)
                 .arg(branchClients));
    }
    return out;
}

// A figure of /proc/self/status ("VmRSS", "VmHWM" …), in MB.
double statusMb(const char* field) {
    QFile status(u"/proc/self/status"_s);
    if (!status.open(QIODevice::ReadOnly)) {
        return -1;
    }
    const QByteArray text = '\n' + status.readAll();
    const QByteArray key = '\n' + QByteArray(field) + ':';
    const qsizetype at = text.indexOf(key);
    return at < 0 ? -1 : text.mid(at + key.size()).trimmed().split(' ').value(0).toDouble() / 1024.0;
}

// Starts the peak resident set (VmHWM) again from the current one.
void resetPeak() {
    QFile refs(u"/proc/self/clear_refs"_s);
    if (!refs.open(QIODevice::WriteOnly) || refs.write("5") != 1) {
        fail(u"cannot reset the peak resident set"_s);
    }
}

struct Memory {
    double rss = 0, anon = 0, file = 0;
    static Memory now() { return {statusMb("VmRSS"), statusMb("RssAnon"), statusMb("RssFile")}; }
};

// What a child reports, one figure a line: name, value.
void report(const char* name, double value) {
    std::printf("%s\t%.3f\n", name, value);
    std::fflush(stdout);
}

class QuietPrompter final : public ui::Prompter {
public:
    using Prompter::ask;
    Answer ask(QWidget*, const QString& text, Buttons, Icon, const QString&, const QString&) override {
        fail(u"the view asked: "_s + text);
    }
};

// Counts the paints of a widget.
class PaintCount : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            ++paints;
        }
        return QObject::eventFilter(watched, event);
    }
};

// The program's side: the view opened as the main window opens it.
int runOurs(const Subject& s) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int argc = 1;
    char name[] = "bench_property";
    char* argv[] = {name, nullptr};
    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    ui::applyApplicationStyle(application);
    QTemporaryDir dir;
    app::SessionState session;
    QuietPrompter prompter;
    ui::QtFileChooser files;
    ui::QtDesktopOpener desktop;
    ui::Settings settings(dir.filePath(u"settings.ini"_s));
    app::OpenWindows windows;
    app::AppContext context{session, {prompter, files, desktop, settings}, windows, {}, nullptr, s.path,
                            [] {}};
    session.ConnectionString = s.path;
    if (db::DbError e = session.sharedConnection().open(s.path, db::Connection::Mode::ReadWrite)) {
        fail(e.description);
    }
    FakeMainWindow mainWindow;  // what the view asks of the main window is only recorded

    StallWatch stall;
    // Opens the view on a node text: the time until it painted, until its list was filled
    // and painted, and the longest gap of the event loop from its opening until then.
    const auto open = [&](const Branch& branch, double* shown, double* filled, double* gap) {
        QElapsedTimer clock;
        clock.start();
        stall.start();
        auto* w = new frmProperty(context, &mainWindow,
                                  branch.name + u"("_s + QString::number(branch.count) + u")"_s);
        PaintCount paints;
        w->lvwProperty->viewport()->installEventFilter(&paints);
        w->show();
        while (paints.paints == 0) {
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        }
        *shown = clock.nsecsElapsed() / 1e6;
        while (w->isReading()) {
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        }
        const int paintsWhenRead = paints.paints;
        w->lvwProperty->viewport()->update();
        while (paints.paints == paintsWhenRead) {
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        }
        *filled = clock.nsecsElapsed() / 1e6;
        *gap = stall.stop();
        if (w->lvwProperty->model()->rowCount() != branch.count) {
            fail(u"the view lists %1 clients, not %2"_s.arg(w->lvwProperty->model()->rowCount())
                     .arg(branch.count));
        }
        return w;
    };
    const auto close = [](frmProperty* w) {
        QPointer<frmProperty> alive(w);
        w->close();
        while (alive) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QApplication::processEvents();
        }
    };

    double shown = 0, filled = 0, gap = 0;
    close(open(s.warm, &shown, &filled, &gap));
    for (int b = 0; b < s.branches.size(); ++b) {
        const Memory before = Memory::now();
        resetPeak();
        std::vector<double> shownMs, filledMs;
        double worstGap = 0;
        for (int run = 0; run < kRuns; ++run) {
            frmProperty* w = open(s.branches[b], &shown, &filled, &gap);
            shownMs.push_back(shown);
            filledMs.push_back(filled);
            worstGap = std::max(worstGap, gap);
            if (run == 0 && b == 0) {
                const Memory held = Memory::now();
                report("peak", statusMb("VmHWM") - before.rss);
                report("anon", held.anon - before.anon);
                report("file", held.file - before.file);
            }
            close(w);
        }
        report(("shown" + std::to_string(b)).c_str(), median(shownMs));
        report(("filled" + std::to_string(b)).c_str(), median(filledMs));
        report(("stall" + std::to_string(b)).c_str(), worstGap);
    }
    return 0;
}

// The bare side: libsqlite3 with the settings of the program's connection, the view's own
// client query, its rows kept as the view keeps them (their texts end to end).
int runBare(const Subject& s) {
    sqlite3* handle = openBare(s.path, SQLITE_OPEN_READWRITE);
    execBare(handle, u"PRAGMA cache_size = -4096; PRAGMA mmap_size = 0; PRAGMA temp_store = MEMORY"_s);
    const QByteArray sql = frmProperty::clientsSql().toUtf8();
    const auto collect = [&](const QString& branch, std::string* texts, std::vector<std::size_t>* ends) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(handle, sql.constData(), int(sql.size()), &statement, nullptr) != SQLITE_OK) {
            fail(QString::fromUtf8(sqlite3_errmsg(handle)));
        }
        const QByteArray name = branch.toUtf8();
        sqlite3_bind_text(statement, 1, name.constData(), int(name.size()), SQLITE_STATIC);
        texts->clear();
        ends->clear();
        while (sqlite3_step(statement) == SQLITE_ROW) {
            for (int c = 0; c < 3; ++c) {
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, c));
                texts->append(text ? text : "", std::size_t(sqlite3_column_bytes(statement, c)));
                ends->push_back(texts->size());
            }
        }
        sqlite3_finalize(statement);
        return qint64(ends->size() / 3);
    };
    std::string texts;
    std::vector<std::size_t> ends;
    collect(s.warm.name, &texts, &ends);
    for (int b = 0; b < s.branches.size(); ++b) {
        const Memory before = Memory::now();
        resetPeak();
        std::vector<double> ms;
        for (int run = 0; run < kRuns; ++run) {
            QElapsedTimer clock;
            clock.start();
            const qint64 rows = collect(s.branches[b].name, &texts, &ends);
            ms.push_back(clock.nsecsElapsed() / 1e6);
            if (rows != s.branches[b].count) {
                fail(u"bare SQLite finds %1 clients, not %2"_s.arg(rows).arg(s.branches[b].count));
            }
            if (run == 0 && b == 0) {
                const Memory held = Memory::now();
                report("peak", statusMb("VmHWM") - before.rss);
                report("anon", held.anon - before.anon);
                report("file", held.file - before.file);
            }
        }
        report(("filled" + std::to_string(b)).c_str(), median(ms));
    }
    sqlite3_close(handle);
    return 0;
}

// How SQLite runs the client query: it must search the index of the branch's clients and
// need no sort.
QString plan(const Subject& s) {
    sqlite3* handle = openBare(s.path, SQLITE_OPEN_READONLY);
    const QByteArray sql = (u"EXPLAIN QUERY PLAN "_s + frmProperty::clientsSql()).toUtf8();
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(handle, sql.constData(), int(sql.size()), &statement, nullptr) != SQLITE_OK) {
        fail(QString::fromUtf8(sqlite3_errmsg(handle)));
    }
    QStringList steps;
    while (sqlite3_step(statement) == SQLITE_ROW) {
        steps.append(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 3))));
    }
    sqlite3_finalize(statement);
    sqlite3_close(handle);
    const QString text = steps.join(u"; "_s);
    if (!text.contains(u"USING COVERING INDEX 客户详细资料_隶属营业厅 (隶属营业厅=?)"_s) ||
        text.contains(u"TEMP B-TREE"_s)) {
        fail(u"the client query does not run on its index: "_s + text);
    }
    return text;
}

std::map<std::string, double> runChild(const QString& side, qint64 clients, qint64 branchClients) {
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(),
                {u"--child"_s, side, u"--clients"_s, QString::number(clients), u"--branch-clients"_s,
                 QString::number(branchClients)});
    if (!child.waitForFinished(-1) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
        fail(u"the %1 run failed"_s.arg(side));
    }
    std::map<std::string, double> out;
    for (const QString& line :
         QString::fromUtf8(child.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts)) {
        out[line.section(u'\t', 0, 0).toStdString()] = line.section(u'\t', 1, 1).toDouble();
    }
    return out;
}

qint64 argument(const QStringList& args, const QString& name, qint64 otherwise) {
    const qsizetype at = args.indexOf(name);
    return at >= 0 && at + 1 < args.size() ? args.at(at + 1).toLongLong() : otherwise;
}

}  // namespace

int main(int argc, char* argv[]) {
    QStringList args;
    for (int i = 1; i < argc; ++i) {
        args.append(QString::fromLocal8Bit(argv[i]));
    }
    const qint64 clients = argument(args, u"--clients"_s, 1'000'000);
    const qint64 branchClients = argument(args, u"--branch-clients"_s, clients <= 1'000'000 ? 100'000 : 0);
    if (const qsizetype at = args.indexOf(u"--child"_s); at >= 0) {
        QCoreApplication::setApplicationName(u"bench_property"_s);
        const Subject s = prepare(clients, branchClients);
        return args.value(at + 1) == u"ours"_s ? runOurs(s) : runBare(s);
    }
    QCoreApplication application(argc, argv);
    const Subject s = prepare(clients, branchClients);
    std::printf("database: %s\nopened before them: %s, %lld clients\nplan: %s\n", qPrintable(s.path),
                qPrintable(s.warm.name), s.warm.count, qPrintable(plan(s)));
    std::map<std::string, double> ours = runChild(u"ours"_s, clients, branchClients);
    std::map<std::string, double> bare = runChild(u"bare"_s, clients, branchClients);
    std::printf("\n%-34s %9s %9s %9s %9s %9s  %s\n", "branch (median of 5, ms)", "clients", "shown", "filled",
                "bare", "stall", "target: stall <= 50 ms");
    for (int b = 0; b < s.branches.size(); ++b) {
        const std::string n = std::to_string(b);
        std::printf("%s %9lld %9.1f %9.1f %9.1f %9.1f\n", qPrintable(s.branches[b].name.leftJustified(16)),
                    s.branches[b].count, ours["shown" + n], ours["filled" + n], bare["filled" + n],
                    ours["stall" + n]);
    }
    std::printf("\nlargest branch, first opening:  %-10s %9s\n", "ours", "bare");
    std::printf("  extra peak RSS, MB            %9.1f %9.1f\n", ours["peak"], bare["peak"]);
    std::printf("  held open: anonymous, MB      %9.1f %9.1f\n", ours["anon"], bare["anon"]);
    std::printf("  held open: mapped file, MB    %9.1f %9.1f\n", ours["file"], bare["file"]);
    return 0;
}
