// Times the client editor's database work through the program's own record rules
// (CustomerForm, as the editor window runs them) on a generated database, beside the same
// statements run bare through libsqlite3: opening a client (the branch list and the
// client's row), saving a change, adding a client and deleting it again. Median of five.
// The bare side runs exactly the statements the program ran: each statement the program's
// connection steps during an operation is recorded (sqlite3_trace_v2, with its bound values
// written in) and stepped again on a plain connection with the program's settings.
//
//   build/bench/bench_editor [--clients N] [--database FILE] [--statements]
//                                   (default 1000000 clients; --statements lists them)
//   ten million clients (6.7 GB, not run by default): build/bench/bench_editor --clients 10000000
//
// The database is build/bench-data/clients-N.mdb, made with tavrell-db generate when it is
// not there yet (the list benchmark uses the same files). The client saved is changed back
// and the client added is deleted again, so the file keeps its contents.
#include <sqlite3.h>

#include "BenchData.h"
#include "Measure.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <utility>
#include <vector>

#include "app/MainWindowLink.h"
#include "app/SessionState.h"
#include "customers/CustomerForm.h"
#include "ui/Prompter.h"

using namespace Qt::StringLiterals;

namespace {

class SilentPrompter final : public ui::Prompter {
public:
    using Prompter::ask;
    Answer ask(QWidget*, const QString& text, Buttons buttons, Icon, const QString&,
               const QString&) override {
        last = text;
        return buttons == Buttons::YesNo ? Answer::Yes : Answer::Ok;
    }
    QString last;
};

// The main window's side of a save: the list reload runs on its own thread and is not the
// editor's work, so it is left out here.
class QuietMainWindow final : public app::MainWindowLink {
public:
    void setMainWindowEnabled(bool) override {}
    void ManageLoad(int) override {}
    void AddTreeView() override {}
    void setStatusPanel(int, const QString&) override {}
    void setTreeNodeText(int, const QString&) override {}
};

using bench::fail;
using bench::median;
using bench::Recorder;

double timeMs(const std::function<void()>& run) {
    QElapsedTimer t;
    t.start();
    run();
    return double(t.nsecsElapsed()) / 1e6;
}

// The same statements as the record rules run, bare, on a connection with the settings of
// the program's own.
class Bare {
public:
    explicit Bare(const QString& path) {
        if (sqlite3_open_v2(path.toUtf8().constData(), &db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
            fail(u"cannot open the database"_s);
        }
        sqlite3_busy_timeout(db_, 5000);
        run("PRAGMA secure_delete = ON");
        run("PRAGMA cache_size = -16384");
        run("PRAGMA mmap_size = 16777216");
        run("PRAGMA temp_store = MEMORY");
    }
    ~Bare() { sqlite3_close(db_); }

    void runAll(const QList<QByteArray>& statements) {
        for (const QByteArray& sql : statements) {
            run(sql.constData());
        }
    }

    // Steps every row of a statement with text binds; returns the rows.
    int run(const char* sql, const QStringList& binds = {}) {
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(db_, sql, -1, &s, nullptr) != SQLITE_OK) {
            fail(QString::fromUtf8(sqlite3_errmsg(db_)));
        }
        QList<QByteArray> kept;
        for (int i = 0; i < binds.size(); ++i) {
            kept.append(binds[i].toUtf8());
            sqlite3_bind_text(s, i + 1, kept.last().constData(), int(kept.last().size()), SQLITE_STATIC);
        }
        int rows = 0;
        int rc = SQLITE_OK;
        while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
            for (int c = 0; c < sqlite3_column_count(s); ++c) {
                sqlite3_column_text(s, c);
            }
            ++rows;
        }
        sqlite3_finalize(s);
        if (rc != SQLITE_DONE) {  // a failed statement is no bare time
            fail(u"bare SQLite: "_s + QString::fromUtf8(sqlite3_errmsg(db_)));
        }
        return rows;
    }

private:
    sqlite3* db_ = nullptr;
};

}  // namespace

int main(int argc, char* argv[]) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
    qint64 clients = 1'000'000;
    const QStringList args = application.arguments();
    if (const qsizetype at = args.indexOf(u"--clients"_s); at >= 0 && at + 1 < args.size()) {
        clients = args.at(at + 1).toLongLong();
    }
    const qsizetype named = args.indexOf(u"--database"_s);
    const QString path =
        named >= 0 && named + 1 < args.size() ? args.at(named + 1) : bench::database(clients);

    app::SessionState session;
    session.ConnectionString = path;
    if (session.sharedConnection().open(path, db::Connection::Mode::ReadWrite)) {
        fail(u"cannot open the database"_s);
    }
    SilentPrompter prompter;
    QuietMainWindow mainWindow;
    Bare bare(path);
    // A client from the middle of the file, in a middle-sized branch.
    const QString number =
        QString::number(clients / 2).rightJustified(std::max(6, int(QString::number(clients).size())), u'0');
    const QString newNumber = u"B"_s + number;

    struct Row {
        const char* operation;
        std::vector<double> ours, bare;
    };
    std::vector<Row> rows = {{"open a client", {}, {}},
                             {"save a change", {}, {}},
                             {"add a client", {}, {}},
                             {"delete a client", {}, {}}};
    Recorder recorder(session.sharedConnection().nativeHandle());
    const bool listStatements = args.contains(u"--statements"_s);
    // The statements of one operation of ours, recorded while it is timed.
    const auto timed = [&](std::vector<double>* ms, QList<QByteArray>* statements,
                           const std::function<void()>& op) {
        recorder.start();
        ms->push_back(timeMs(op));
        *statements = recorder.stop();
    };
    for (int run = 0; run < 5; ++run) {
        customers::CustomerForm form(session, prompter, &mainWindow);
        QList<QByteArray> opened, saved, restored, added, deleted;
        timed(&rows[0].ours, &opened, [&] {
            form.LoadBranchList();
            session.CurrentCustomerId = number;
            form.subLoad();
        });
        if (form.text(u"客户编号"_s).trimmed() != number) {
            fail(u"client %1 was not found"_s.arg(number));
        }
        const QString name = form.text(u"姓名"_s);
        form.setText(u"姓名"_s, name + u"·"_s);
        timed(&rows[1].ours, &saved, [&] { form.cmdEdit_Click(1); });
        if (prompter.last != u"保存成功!"_s) {
            fail(prompter.last);
        }
        form.setText(u"姓名"_s, name);
        recorder.start();
        form.cmdEdit_Click(1);
        restored = recorder.stop();

        form.cmdEdit_Click(0);
        form.setBranchIndex(10);
        form.setText(u"客户编号"_s, newNumber);
        form.setText(u"姓名"_s, u"新客户"_s);
        timed(&rows[2].ours, &added, [&] { form.cmdEdit_Click(1); });
        timed(&rows[3].ours, &deleted, [&] { form.cmdEdit_Click(3); });
        if (prompter.last != u"删除成功!"_s) {
            fail(prompter.last);
        }
        if (listStatements && run == 0) {
            for (const auto& [label, list] : {std::pair{"open", &opened}, std::pair{"save", &saved},
                                              std::pair{"add", &added}, std::pair{"delete", &deleted}}) {
                std::printf("%s:\n", label);
                for (const QByteArray& sql : *list) {
                    std::printf("  %s\n", sql.constData());
                }
            }
        }

        // The same statements bare, in the same order: the change made and undone again, the
        // client added and deleted again.
        rows[0].bare.push_back(timeMs([&] { bare.runAll(opened); }));
        rows[1].bare.push_back(timeMs([&] { bare.runAll(saved); }));
        bare.runAll(restored);
        rows[2].bare.push_back(timeMs([&] { bare.runAll(added); }));
        rows[3].bare.push_back(timeMs([&] { bare.runAll(deleted); }));
    }
    if (bare.run("SELECT 1 FROM \"客户详细资料\" WHERE trim(\"客户编号\", ' 　') = ?", {newNumber}) != 0) {
        fail(u"the client added is still there"_s);
    }

    std::printf("%-18s %10s %10s %10s %7s\n", "operation", "clients", "ours ms", "bare ms", "ratio");
    for (const Row& r : rows) {
        const double ours = median(r.ours);
        const double b = median(r.bare);
        std::printf("%-18s %10lld %10.2f %10.2f %7.2f\n", r.operation, static_cast<long long>(clients), ours,
                    b, b > 0 ? ours / b : 0.0);
    }
    return 0;
}
