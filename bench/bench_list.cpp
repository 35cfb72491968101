// Times the main window's client list at 10,000, 100,000 and 1,000,000 clients, through the
// program's own code: a real frmInfo on a file made by `tavrell-db generate`, driven through
// its widgets (mouse clicks on tree nodes and header sections, keystrokes into txtFind,
// the grid's scroll bar) on the offscreen platform. Each operation runs five times; beside
// its median stands the median of five runs of the same SQL stepped through libsqlite3 on a
// read-only connection with the settings of the list's own (the list SQL from db::listSql,
// the grouped count of the branch tree), and the longest the window went without running its event loop (a
// 1 ms timer's largest gap, from the action until its load has finished; the worst of the
// five runs). Each size runs in a child process of its own, whose peak RSS (VmHWM) is read
// after it has shown the whole company and scrolled to its last row.
//
// Run everything, making the databases on the first run (about 40 s for the largest) into
// build/bench-data/clients-N.mdb and reusing them afterwards:
//     build/bench/bench_list
// One size only:  build/bench/bench_list --clients 100000
// Ten million clients (6.7 GB, made in five to six minutes; not run by default):
//                  build/bench/bench_list --clients 10000000
// Some operations only: --only TEXT (those whose label holds TEXT)
// On a PostgreSQL server, a database tavrell-db generate made there with N clients (the bare
// figures are then the same statements through a plain connection of Qt's driver):
//                  build/bench/bench_list --clients N --server 'postgresql:///bench?host=/run/postgresql'
// The child runs: build/bench/bench_list --clients N --child --db FILE
#include <sqlite3.h>

#include "BenchData.h"
#include "Measure.h"

#include <QApplication>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QScrollBar>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <vector>

#include "app/AppContext.h"
#include "app/Session.h"
#include "branches/BranchTreeView.h"
#include "branches/NodeScheme.h"
#include "branches/TreeData.h"
#include "db/Connection.h"
#include "db/CustomerList.h"
#include "mainwin/frmInfo.h"
#include "ui/FileChooser.h"
#include "ui/Prompter.h"
#include "ui/Settings.h"
#include "ui/Style.h"

using namespace Qt::StringLiterals;

namespace {

constexpr int kRuns = 5;
constexpr int kTimeoutMs = 120000;
const QList<qint64> kSizes = {10000, 100000, 1000000};

// The branch tree's one pass over the clients, as branches/TreeData.cpp runs it; a server
// keeps the counts as clients are written, and the tree reads them.
QString groupedCount(bool server) {
    return server ? u"SELECT \"隶属营业厅\", \"人数\" FROM tavrell_head_counts"_s
                  : u"SELECT \"隶属营业厅\", count(*) FROM \"客户详细资料\" GROUP BY \"隶属营业厅\""_s;
}
// The company's total, as the tree without counts and the list of the whole company read it.
QString total(bool server) {
    return server ? u"SELECT coalesce(sum(\"人数\"), 0) FROM tavrell_head_counts"_s
                  : u"SELECT count(*) FROM \"客户详细资料\""_s;
}

using bench::fail;
using bench::median;
using bench::StallWatch;

// What a window showed after an action, timed from arm(): the grid's first paint once a new
// first screen was in, the count, and whether the grid painted at all.
class Probe : public QObject {
public:
    void attach(frmInfo* window) {
        window_ = window;
        window->dgdmain->viewport()->installEventFilter(this);
        db::CustomerListModel* model = window->listModel();
        connect(model, &db::CustomerListModel::firstPageArrived, this, [this] {
            pageIn_ = true;
            paintsAtPage_ = paints_;
        });
        connect(model, &db::CustomerListModel::countArrived, this, [this] { count = ms(); });
    }
    void arm() {
        clock_.start();
        pageIn_ = false;
        screen = count = tree = -1;
        paintsAtArm_ = paints_;
    }
    // After each round of events: the paint that followed the first screen has shown it.
    void poll() {
        if (pageIn_ && screen < 0 && paints_ > paintsAtPage_) {
            screen = ms();
        }
        if (tree < 0 && window_ && !window_->countingHeads()) {
            tree = ms();  // the tree's head counts are in
        }
    }
    bool paintedSinceArm() const { return paints_ > paintsAtArm_; }
    qint64 paints() const { return paints_; }
    double ms() const { return clock_.nsecsElapsed() / 1e6; }

    double screen = -1;
    double count = -1;
    double tree = -1;
    std::function<void()> afterPaint;  // run after each paint is done

protected:
    // A paint is counted once it is done: what the grid read while painting (rows it
    // fetched by id then) is on the screen.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !painting_) {
            painting_ = true;
            QCoreApplication::sendEvent(watched, event);
            painting_ = false;
            ++paints_;
            if (afterPaint) {
                afterPaint();
            }
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool painting_ = false;
    QPointer<frmInfo> window_;
    QElapsedTimer clock_;
    bool pageIn_ = false;
    qint64 paints_ = 0;
    qint64 paintsAtPage_ = 0;
    qint64 paintsAtArm_ = 0;
};

class QuietPrompter final : public ui::Prompter {
public:
    using Prompter::ask;
    Answer ask(QWidget*, const QString& text, Buttons, Icon, const QString&, const QString&) override {
        std::fprintf(stderr, "bench_list: the window asked: %s\n", qPrintable(text));
        return Answer::Ok;
    }
};

struct Sample {
    double screen = -1;  // the first screen painted
    double count = -1;   // the count arrived
    double done = -1;    // the operation's own end
    double stall = 0;
    double ready = -1;  // the first screen painted and the tree's head counts in
};

using Statements = QList<std::pair<QString, QVariantList>>;

// A line of the table: one figure of an operation's runs, and the bare SQLite work for the
// same result, made from the list SQL of the query the window ran.
struct Row {
    QString label;
    QString target;
    double Sample::*figure;
    std::function<Statements(const db::ListSql&)> bare;
};

struct Operation {
    std::function<void()> setup;  // before each run, untimed
    std::function<void()> act;    // the user's action
    std::function<bool()> done;   // none: the new first screen painted and the load finished
    QList<Row> rows;
};

double peakRssMb() {
    QFile status(u"/proc/self/status"_s);
    if (status.open(QIODevice::ReadOnly | QIODevice::Text)) {
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("VmHWM:")) {
                return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
            }
        }
    }
    return -1;
}

struct BareRun {
    double ms = 0;
    qint64 rows = 0;   // of the last statement
    qint64 first = 0;  // its first row's first value, as an integer
};

// Prepares, binds and steps the statements over every row, reading each value as its type.
BareRun bareRun(sqlite3* handle, const Statements& statements) {
    BareRun out;
    QElapsedTimer clock;
    clock.start();
    qint64 read = 0;
    for (const auto& [sql, binds] : statements) {
        const QByteArray text = sql.toUtf8();
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(handle, text.constData(), int(text.size()), &statement, nullptr) !=
            SQLITE_OK) {
            fail(u"bare SQLite: "_s + QString::fromUtf8(sqlite3_errmsg(handle)));
        }
        for (int i = 0; i < binds.size(); ++i) {
            if (binds[i].typeId() == QMetaType::QString) {
                const QByteArray value = binds[i].toString().toUtf8();
                sqlite3_bind_text(statement, i + 1, value.constData(), int(value.size()), SQLITE_TRANSIENT);
            } else {
                sqlite3_bind_int64(statement, i + 1, binds[i].toLongLong());
            }
        }
        const int width = sqlite3_column_count(statement);
        out.rows = 0;
        while (sqlite3_step(statement) == SQLITE_ROW) {
            if (out.rows++ == 0) {
                out.first = sqlite3_column_int64(statement, 0);
            }
            for (int c = 0; c < width; ++c) {
                switch (sqlite3_column_type(statement, c)) {
                    case SQLITE_INTEGER:
                        read += sqlite3_column_int64(statement, c);
                        break;
                    case SQLITE_FLOAT:
                        read += qint64(sqlite3_column_double(statement, c));
                        break;
                    case SQLITE_TEXT:
                        read += sqlite3_column_text(statement, c)[0] + sqlite3_column_bytes(statement, c);
                        break;
                    default:
                        break;
                }
            }
        }
        sqlite3_finalize(statement);
    }
    out.ms = clock.nsecsElapsed() / 1e6;
    static volatile qint64 sink = 0;
    sink = sink + read;
    return out;
}

// The same on a server: the statements through a plain connection of Qt's driver, every
// value of every row read.
BareRun bareRun(QSqlDatabase database, const Statements& statements) {
    BareRun out;
    QElapsedTimer clock;
    clock.start();
    qint64 read = 0;
    for (const auto& [sql, binds] : statements) {
        QSqlQuery q(database);
        q.setForwardOnly(true);
        if (!q.prepare(sql)) {
            fail(u"bare server: "_s + q.lastError().text());
        }
        for (const QVariant& v : binds) {
            q.addBindValue(v);
        }
        if (!q.exec()) {
            fail(u"bare server: "_s + q.lastError().text());
        }
        const int width = q.record().count();
        out.rows = 0;
        while (q.next()) {
            if (out.rows++ == 0) {
                out.first = q.value(0).toLongLong();
            }
            for (int c = 0; c < width; ++c) {
                read += q.value(c).toString().size();
            }
        }
    }
    out.ms = clock.nsecsElapsed() / 1e6;
    static volatile qint64 sink = 0;
    sink = sink + read;
    return out;
}

// One size in one process: signs in, opens the main window and runs the operations on it.
class ListBench {
public:
    ListBench(QString path, qint64 clients)
        : path_(std::move(path)),
          clients_(clients),
          settings_(dir_.filePath(u"settings.ini"_s)),
          context_{session_, {prompter_, files_, desktop_, settings_}, windows_, {}, nullptr, path_, [] {}} {}

    int run() {
        if (db::DbError e = bare_.open(path_, db::Connection::Mode::ReadOnly)) {
            fail(e.description);
        }
        // The whole company shown and scrolled to its end, before anything else runs here.
        signIn();
        probe_.arm();
        openWindow();
        waitFor([this] { return probe_.screen >= 0 && !model()->isLoading(); });
        probe_.arm();
        window_->dgdmain->scrollToBottom();
        waitFor([this] { return probe_.paintedSinceArm(); });
        print(u"peak RSS after the company and its last row, MB"_s, u"≤ 150 MB"_s, peakRssMb(), -1, -1);

        for (const Operation& op : operations()) {
            if (only_.isEmpty() || op.rows.value(0).label.contains(only_)) {
                measure(op);
            }
        }
        closeWindow();
        return 0;
    }

private:
    db::CustomerListModel* model() const { return window_->listModel(); }

    void waitFor(const std::function<bool()>& done) {
        const QDeadlineTimer deadline(kTimeoutMs);
        probe_.poll();
        while (!done()) {
            if (deadline.hasExpired()) {
                fail(u"timed out; the list says: "_s +
                     (window_ ? model()->lastError().description : QString()));
            }
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);
            probe_.poll();
        }
    }
    void settle() {
        waitFor([this] { return !window_ || !model()->isLoading(); });
        QApplication::processEvents();
    }

    // As the login leaves the session: the shared connection open on the file.
    void signIn() {
        session_.CurrentUserName = u"bench"_s;
        session_.ConnectionString = path_;
        if (db::DbError e = session_.sharedConnection().open(path_, db::Connection::Mode::ReadWrite)) {
            fail(e.description);
        }
    }
    void openWindow() {
        window_ = frmInfo::open(context_);
        probe_.attach(window_);
    }
    void closeWindow() {
        if (window_) {
            session_.ConfirmOnExit = false;
            window_->close();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QApplication::processEvents();
        }
    }

    void clickNode(QTreeWidgetItem* node) {
        branches::BranchTreeView* tree = window_->tvwManage;
        tree->scrollToItem(node);
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(node).center());
    }
    void clickRoot() { clickNode(window_->tvwManage->nodeByKey(u"A"_s)); }
    void clickHeader(const QString& column) {
        QHeaderView* header = window_->dgdmain->horizontalHeader();
        const int section = int(model()->columnNames().indexOf(column));
        if (section < 0) {
            fail(u"no column "_s + column);
        }
        const QPoint at(header->sectionViewportPosition(section) + header->sectionSize(section) / 2,
                        header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
    }
    // The search bar set to a column and an operator, the text all but its last character,
    // loaded; the timed keystroke types the last one.
    void prepareSearch(const QString& column, int op, const QString& text) {
        if (window_->listState().ListOrder != u"客户编号"_s) {
            clickHeader(u"客户编号"_s);
            settle();
        }
        window_->cboFind[1]->setCurrentIndex(window_->cboFind[1]->findText(column));
        window_->cboFind[2]->setCurrentIndex(op);
        window_->txtFind->setText(text.chopped(1));
    }

    // The keystroke of the text's last character; testlib's key table has no Chinese
    // characters, which a key event carries as its text alone.
    void typeLast(const QString& text) {
        const QChar last = text.back();
        if (last.unicode() < 0x80) {
            QTest::keyClick(window_->txtFind, char(last.unicode()));
        } else {
            QTest::sendKeyEvent(QTest::Click, window_->txtFind, Qt::Key_unknown, QString(last),
                                Qt::NoModifier);
        }
    }

    // The node of the branch with the most clients, in the window open now.
    QTreeWidgetItem* largestBranch() {
        if (largestBranch_.isEmpty()) {
            branches::TreeData data;
            if (db::DbError e = branches::readTree(session_.sharedConnection(), true, &data)) {
                fail(e.description);
            }
            largestBranch_ = std::max_element(data.headCounts.cbegin(), data.headCounts.cend()).key();
        }
        for (int i = 1; i <= window_->tvwManage->nodeCount(); ++i) {
            QTreeWidgetItem* node = window_->tvwManage->nodeAt(i);
            if (branches::NodeBranchName(node->text(0)) == largestBranch_) {
                return node;
            }
        }
        fail(u"no node for the largest branch"_s);
    }
    // After a paint: the grid's current row is the list's last, on the screen and filled.
    bool lastRowShown() {
        const QModelIndex current = window_->dgdmain->currentIndex();
        const int last = model()->rowCount() - 1;
        return current.row() == last &&
               window_->dgdmain->viewport()->rect().intersects(window_->dgdmain->visualRect(current)) &&
               !model()->value(last, u"客户编号"_s).isNull();
    }
    QString someClientNumber() {
        QSqlQuery q(bare_.database());
        if (!q.exec(u"SELECT \"客户编号\" FROM \"客户详细资料\" ORDER BY rid LIMIT 1 OFFSET %1"_s.arg(
                clients_ / 2)) ||
            !q.next()) {
            fail(u"no client number"_s);
        }
        return q.value(0).toString();
    }

    QList<Operation> operations() {
        using S = Sample;
        const auto firstPage = [](const db::ListSql& sql) { return Statements{{sql.firstPage, sql.binds}}; };
        const auto count = [](const db::ListSql& sql) { return Statements{{sql.count, sql.binds}}; };
        // The best a list could do for a screen deep in the list without its ids: a keyset seek
        // on the sort key, from the end (the last screen) or from the key of the screen's
        // top row.
        const auto lastPage = [](const db::ListSql& sql) { return Statements{{sql.lastPage, sql.binds}}; };
        const auto seekToTopRow = [this](const db::ListSql& sql) {
            const QString order = model()->query().orderBy;
            const int top = window_->dgdmain->rowAt(0);
            QString text = sql.firstPage;
            text.insert(text.indexOf(u" ORDER BY "_s), (sql.binds.isEmpty() ? u" WHERE "_s : u" AND "_s) +
                                                           db::Connection::quoteIdentifier(order) +
                                                           u" >= ?"_s);
            return Statements{{text, sql.binds + QVariantList{model()->value(top, order)}}};
        };
        const auto scrolled = [this] {
            const int last = model()->rowCount() - 1;
            return probe_.paintedSinceArm() && !model()->value(last, u"客户编号"_s).isNull();
        };
        const auto scrollSetup = [this] {
            clickRoot();
            settle();
            window_->dgdmain->scrollToTop();
            settle();
        };
        const auto search = [&](const QString& column, int op, const QString& text, const QString& shown,
                                const QString& screenTarget, const QString& countTarget) {
            return Operation{
                [=, this] { prepareSearch(column, op, text); },
                [=, this] { typeLast(text); },
                {},
                {{u"search "_s + shown + u" → first screen"_s, screenTarget, &S::screen, firstPage},
                 {u"search "_s + shown + u" → count"_s, countTarget, &S::count, count}}};
        };
        const QString number = someClientNumber();
        return {
            {[this] {
                 closeWindow();
                 signIn();
             },
             [this] { openWindow(); },
             [this] { return probe_.screen >= 0 && !model()->isLoading() && !window_->countingHeads(); },
             {{u"main window ready (tree + first screen painted)"_s, u"≤ 300 ms"_s, &S::ready,
               [this](const db::ListSql& sql) {
                   return Statements{{groupedCount(bare_.isServer()), {}}, {sql.firstPage, sql.binds}};
               }}}},
            {{},
             [this] {
                 branches::TreeData data;
                 branches::readTree(session_.sharedConnection(), true, &data);
             },
             [] { return true; },
             {{u"tree with counts (readTree)"_s, u"≤ 100 ms"_s, &S::done,
               [this](const db::ListSql&) {
                   return Statements{{groupedCount(bare_.isServer()), {}}};
               }}}},
            {{},
             [this] {
                 branches::TreeData data;
                 branches::readTree(session_.sharedConnection(), false, &data);
             },
             [] { return true; },
             {{u"totals (readTree without counts)"_s, u"≤ 1.2× bare"_s, &S::done,
               [this](const db::ListSql&) {
                   return Statements{{total(bare_.isServer()), {}}};
               }}}},
            {{},
             [this] { clickRoot(); },
             {},
             {{u"company click → first screen painted"_s, u"≤ 100 ms, ≤ 1.2× 10k"_s, &S::screen, firstPage},
              {u"company click → its count"_s, {}, &S::count, count}}},
            {[this] {
                 clickRoot();
                 settle();
                 window_->tvwManage->scrollToItem(largestBranch());
             },
             [this] { clickNode(largestBranch()); },
             {},
             {{u"largest branch click → first screen"_s, u"≤ 50 ms"_s, &S::screen, firstPage}}},
            {scrollSetup,
             [this] { window_->dgdmain->scrollToBottom(); },
             scrolled,
             {{u"scroll to the last row"_s, u"≤ 50 ms"_s, &S::done, lastPage}}},
            {scrollSetup,
             [this] {
                 QScrollBar* bar = window_->dgdmain->verticalScrollBar();
                 bar->setValue(bar->maximum() / 2);
             },
             [this] { return probe_.paintedSinceArm(); },
             {{u"scroll to the middle"_s, u"≤ 50 ms"_s, &S::done, seekToTopRow}}},
            {[this] {
                 clickHeader(u"姓名"_s);
                 settle();
             },
             [this] { clickHeader(u"客户编号"_s); },
             {},
             {{u"header 客户编号 → first screen"_s, u"≤ 50 ms"_s, &S::screen, firstPage}}},
            {[this] {
                 clickHeader(u"客户编号"_s);
                 settle();
             },
             [this] { clickHeader(u"姓名"_s); },
             {},
             {{u"header 姓名 (pinyin order) → first screen"_s, u"≤ 50 ms"_s, &S::screen, firstPage}}},
            // Ctrl+End once the sorted first screen and its count are in, its ids not yet.
            {[this] {
                 clickHeader(u"客户编号"_s);
                 settle();
             },
             [this] {
                 clickHeader(u"姓名"_s);
                 waitFor([this] { return probe_.screen >= 0 && model()->count() >= 0; });
                 probe_.arm();
                 stall_.start();
                 lastShown_ = false;
                 probe_.afterPaint = [this] { lastShown_ = lastShown_ || lastRowShown(); };
                 QTest::keyClick(window_->dgdmain, Qt::Key_End, Qt::ControlModifier);
             },
             [this] { return lastShown_; },
             {{u"Ctrl+End after header 姓名 → last screen"_s, u"≤ 50 ms"_s, &S::done, lastPage}}},
            search(u"姓名"_s, 0, u"张"_s, u"姓名 Like 张"_s, u"≤ 50 ms"_s, {}),
            search(u"姓名"_s, 0, u"张伟"_s, u"姓名 Like 张伟"_s, {}, {}),
            search(u"姓名"_s, 0, u"龘龘"_s, u"姓名 Like 龘龘 (none)"_s, u"≤ 1.3× bare (worst case)"_s,
                   u"≤ 1.3× bare (worst case)"_s),
            search(u"姓名"_s, 0, u"zw"_s, u"姓名 Like zw (initials)"_s, u"≤ 50 ms"_s, u"≤ 1.3× bare"_s),
            search(u"姓名"_s, 0, u"zhangwei"_s, u"姓名 Like zhangwei (pinyin)"_s, u"≤ 50 ms"_s,
                   u"≤ 1.3× bare"_s),
            search(u"客户编号"_s, 1, number, u"客户编号 = (a number)"_s, {}, {}),
        };
    }

    void measure(const Operation& op) {
        std::vector<Sample> samples;
        for (int run = 0; run < kRuns; ++run) {
            probe_.afterPaint = {};
            if (op.setup) {
                op.setup();
            }
            settle();
            probe_.arm();
            stall_.start();
            op.act();
            waitFor(op.done ? op.done : [this] { return probe_.screen >= 0 && !model()->isLoading(); });
            samples.push_back({probe_.screen, probe_.count, probe_.ms(), stall_.stop(),
                               std::max(probe_.screen, probe_.tree)});
        }
        double worstStall = 0;
        for (const Sample& s : samples) {
            worstStall = std::max(worstStall, s.stall);
        }
        db::ListQuery query = model()->query();
        if (query.columns.isEmpty()) {
            query.columns = model()->viewColumns();
        }
        const db::ListSql sql = db::listSql(query, db::CustomerListModel::kPageSize, bare_.engine());
        for (const Row& row : op.rows) {
            std::vector<double> ours, bare;
            for (const Sample& s : samples) {
                ours.push_back(s.*row.figure);
            }
            const Statements statements = row.bare(sql);
            BareRun last;
            for (int run = 0; run < kRuns; ++run) {
                last = bare_.isServer() ? bareRun(bare_.database(), statements)
                                        : bareRun(static_cast<sqlite3*>(bare_.nativeHandle()), statements);
                bare.push_back(last.ms);
            }
            // The window must have shown what SQLite finds.
            const bool counted = row.figure == &Sample::count;
            if ((counted && last.first != model()->count()) ||
                (row.figure == &Sample::screen && last.rows != std::min<qint64>(256, model()->count()))) {
                fail(u"%1: the window has %2 rows, SQLite finds %3"_s.arg(row.label)
                         .arg(model()->count())
                         .arg(counted ? last.first : last.rows));
            }
            print(row.label, row.target, median(ours), median(bare), worstStall);
        }
    }

    // One line for the parent: order, label, clients, ours, bare, stall, target.
    void print(const QString& label, const QString& target, double ours, double bare, double stall) {
        std::printf("%d\t%s\t%lld\t%.3f\t%.3f\t%.3f\t%s\n", line_++, qPrintable(label), clients_, ours, bare,
                    stall, qPrintable(target));
        std::fflush(stdout);
    }

    QString path_;
    qint64 clients_;
    QTemporaryDir dir_;
    app::SessionState session_;
    QuietPrompter prompter_;
    ui::QtFileChooser files_;
    ui::QtDesktopOpener desktop_;
    ui::Settings settings_;
    app::OpenWindows windows_;
    app::AppContext context_;
    QPointer<frmInfo> window_;
    db::Connection bare_;
    Probe probe_;
    StallWatch stall_;
    QString largestBranch_;
    bool lastShown_ = false;

public:
    QString only_;  // the operations whose label holds it; all when empty

private:
    int line_ = 0;
};

// The width a terminal gives the text: CJK characters take two columns.
QString padded(const QString& text, int width) {
    int used = 0;
    for (const QChar c : text) {
        used += c.unicode() >= 0x2E80 ? 2 : 1;
    }
    return text + QString(std::max(0, width - used), u' ');
}

QString figure(double value) {
    return value < 0 ? u"-"_s : QString::number(value, 'f', value < 10 ? 2 : 1);
}

// One line per operation, a group of columns per size: ours, bare, their ratio, the stall.
int runAll(const QList<qint64>& sizes, const QStringList& arguments) {
    std::map<int, std::map<qint64, QStringList>> lines;  // by order, then size
    const qsizetype serverAt = arguments.indexOf(u"--server"_s);
    for (const qint64 clients : sizes) {
        const QString path = serverAt >= 0 ? arguments.value(serverAt + 1) : bench::database(clients);
        std::fprintf(stderr, "measuring %lld clients ...\n", clients);
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QStringList childArgs = {u"--clients"_s, QString::number(clients), u"--child"_s, u"--db"_s, path};
        if (const qsizetype at = arguments.indexOf(u"--only"_s); at >= 0) {
            childArgs << u"--only"_s << arguments.value(at + 1);
        }
        child.start(QCoreApplication::applicationFilePath(), childArgs);
        if (!child.waitForFinished(-1) || child.exitStatus() != QProcess::NormalExit ||
            child.exitCode() != 0) {
            fail(u"the run at %1 clients failed"_s.arg(clients));
        }
        for (const QString& line :
             QString::fromUtf8(child.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts)) {
            const QStringList f = line.split(u'\t');
            lines[f.value(0).toInt()][clients] = f;
        }
    }
    constexpr int kLabel = 48;
    QString head = padded(u"median of 5, ms"_s, kLabel);
    QString columns = padded({}, kLabel);
    for (const qint64 clients : sizes) {
        head += u"| %1"_s.arg(u"%L1 clients"_s.arg(clients), -30);
        columns += u"|    ours    bare  ratio  stall "_s;
    }
    std::printf("%s| target at 1,000,000\n%s| stall <= 50 ms\n", qPrintable(head), qPrintable(columns));
    for (const auto& [order, bySize] : lines) {
        QString line = padded(bySize.begin()->second.value(1), kLabel);
        for (const qint64 clients : sizes) {
            const QStringList f = bySize.count(clients) ? bySize.at(clients) : QStringList();
            const double ours = f.value(3).toDouble();
            const double bare = f.value(4).toDouble();
            line +=
                u"| %1 %2 %3 %4 "_s.arg(figure(ours), 7)
                    .arg(figure(bare), 7)
                    .arg(bare > 0 ? QString::number(ours / bare, 'f', ours < 10 * bare ? 2 : 0) : u"-"_s, 6)
                    .arg(figure(f.value(5).toDouble()), 6);
        }
        std::printf("%s| %s\n", qPrintable(line), qPrintable(bySize.begin()->second.value(6)));
    }
    return 0;
}

// The offscreen platform's notes on what it cannot do would bury the progress lines.
void quietOffscreen(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (!message.contains(u"propagateSizeHints"_s) && !message.contains(u"XDG_RUNTIME_DIR"_s)) {
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
    }
}

}  // namespace

int main(int argc, char* argv[]) {
    QStringList args;
    for (int i = 1; i < argc; ++i) {
        args.append(QString::fromLocal8Bit(argv[i]));
    }
    const qsizetype clientsAt = args.indexOf(u"--clients"_s);
    const QList<qint64> sizes =
        clientsAt >= 0 ? QList<qint64>{args.value(clientsAt + 1).toLongLong()} : kSizes;
    if (!args.contains(u"--child"_s)) {
        QCoreApplication application(argc, argv);
        return runAll(sizes, args);
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    qInstallMessageHandler(quietOffscreen);
    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    ui::applyApplicationStyle(application);
    ListBench bench(args.value(args.indexOf(u"--db"_s) + 1), sizes.value(0));
    if (const qsizetype at = args.indexOf(u"--only"_s); at >= 0) {
        bench.only_ = args.value(at + 1);
    }
    return bench.run();
}
