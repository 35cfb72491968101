// Times the writing of 1,000,000 clients × 10 columns into a workbook by the print command
// (the list's own query in number order) and by the export dialog's work (every client in
// the order of branch and number, into a file that replaces the chosen one when whole), each
// beside bare libxlsxwriter in constant-memory mode writing the same values from the same
// query through the sqlite3 C API, and the peak memory of each above the process's before
// it. Median of three.
//
//   build/bench/bench_export
//   build/bench/bench_export --stop-while-saving   (a stop during the saving of the export)
//
// The database is build/bench-data/clients-1000000.mdb, made with tavrell-db generate when
// it is not there yet.
#include <sqlite3.h>
#include <xlsxwriter.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

#include "BenchData.h"
#include "Measure.h"
#include "db/Connection.h"
#include "db/CustomerList.h"
#include "export/ClientExport.h"
#include "export/RecordsetToSheet.h"

using namespace Qt::StringLiterals;

namespace {

constexpr qint64 kClients = 1000000;
constexpr int kRuns = 3;

using bench::fail;
using bench::median;

const QStringList kColumns = bench::exportColumns();
const QStringList kDates = {u"出生日期"_s, u"开户日期"_s};

struct Run {
    double seconds = 0;
    double peakMb = 0;  // above the resident size before the run
    qint64 bytes = 0;
};

// work writes a file and gives its path: the run's figures, then the file goes.
template <typename Work>
Run measured(Work&& work) {
    QString path;
    const bench::Measured m = bench::measure([&] { path = work(); });
    const Run r{m.seconds, m.peakMb(), QFileInfo(path).size()};
    QFile::remove(path);
    QDir().rmdir(QFileInfo(path).path());  // the print's own folder; the temp folder stays
    return r;
}

db::ListQuery companyList() {
    db::ListQuery q;
    q.columns = kColumns;
    return q;  // the whole company in number order, as the grid lists it
}

QString ours(const QString& database) {
    const sheets::PrintResult r = sheets::RecordsetToSheet(database, companyList(), kDates);
    if (!r.written.ok() || r.written.rows != kClients) {
        fail(u"print failed: "_s + r.written.error + u' ' + r.written.detail);
    }
    return r.path;
}

QString exported(const QString& database, const QString& path) {
    const sheets::WriteResult r = sheets::exportClients(database, kColumns, path);
    if (!r.ok() || r.rows != kClients) {
        fail(u"export failed: "_s + r.error + u' ' + r.detail);
    }
    return path;
}

// The export's query: its columns come first, with no row id.
QString exportSql() {
    return u"SELECT "_s + db::Connection::quoteIdentifiers(kColumns) +
           u" FROM \"v客户详细资料\" ORDER BY \"隶属营业厅\", \"客户编号\""_s;
}

// firstColumn: the query's columns before it are not written.
QString bare(const QString& database, const QString& sqlText, int firstColumn, const QString& path) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(database.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        fail(u"sqlite3_open_v2 failed"_s);
    }
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sqlText.toUtf8().constData(), -1, &stmt, nullptr) != SQLITE_OK) {
        fail(u"prepare failed"_s);
    }
    const QByteArray file = QFile::encodeName(path);
    const QByteArray tmpdir = QFile::encodeName(QDir::tempPath());
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    options.tmpdir = const_cast<char*>(tmpdir.constData());
    lxw_workbook* book = workbook_new_opt(file.constData(), &options);
    lxw_worksheet* sheet = workbook_add_worksheet(book, nullptr);
    std::vector<QByteArray> names;
    std::vector<bool> dates;
    for (const QString& c : kColumns) {
        names.push_back(c.toUtf8());
        dates.push_back(kDates.contains(c));
    }
    for (std::size_t c = 0; c < names.size(); ++c) {
        worksheet_write_string(sheet, 0, lxw_col_t(c), names[c].constData(), nullptr);
    }
    lxw_row_t row = 1;
    char date[32];
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        for (int c = 0; c < int(names.size()); ++c) {
            const int column = c + firstColumn;
            switch (sqlite3_column_type(stmt, column)) {
                case SQLITE_NULL:
                    break;
                case SQLITE_INTEGER:
                case SQLITE_FLOAT:
                    worksheet_write_number(sheet, row, lxw_col_t(c), sqlite3_column_double(stmt, column),
                                           nullptr);
                    break;
                default: {
                    const char* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
                    if (dates[std::size_t(c)]) {
                        std::snprintf(date, sizeof date, "%s 00:00:00", text);
                        text = date;
                    }
                    worksheet_write_string(sheet, row, lxw_col_t(c), text, nullptr);
                }
            }
        }
        ++row;
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    if (workbook_close(book) != LXW_NO_ERROR) {
        fail(u"workbook_close failed"_s);
    }
    return path;
}

struct Side {
    std::vector<double> times, peaks;
    qint64 bytes = 0;
    void add(const Run& r) {
        times.push_back(r.seconds);
        peaks.push_back(r.peakMb);
        bytes = r.bytes;
    }
    void print(const char* name) const {
        const double t = median(times);
        std::printf("  %s: %.2f s, %.0f rows/s, peak +%.1f MB, file %.1f MB\n", name, t, double(kClients) / t,
                    median(peaks), double(bytes) / 1e6);
    }
};

void compare(const char* what, const Side& ours, const Side& bare) {
    std::printf("%s, 1,000,000 clients x 10 columns, median of %d\n", what, kRuns);
    ours.print("ours");
    bare.print("bare libxlsxwriter");
    std::printf("  throughput ours/bare: %.2f (target >= 0.80); memory target <= 50 MB\n",
                median(bare.times) / median(ours.times));
}

}  // namespace

// A stop asked one second into the saving of the export's workbook, as the export dialog
// asks it: the time from the stop to the export's end (when the dialog is usable again), and
// whether anything is left of the file; beside it the whole saving unstopped.
int stopWhileSaving(const QString& database, const QString& path) {
    constexpr int kStopRuns = 5;
    constexpr auto kIntoSaving = std::chrono::seconds(1);
    std::vector<double> toEnd, saving;
    for (int i = 0; i < kStopRuns; ++i) {
        for (const bool stop : {false, true}) {
            std::atomic<bool> stopAsked{false};
            QElapsedTimer clock;
            qint64 savingFrom = -1;
            qint64 stoppedAt = -1;
            std::thread stopper;
            sheets::ExportSteps steps;
            steps.progress = [&](qint64, bool closing) {
                if (closing && savingFrom < 0) {
                    savingFrom = clock.nsecsElapsed();
                    if (stop) {
                        stopper = std::thread([&] {
                            std::this_thread::sleep_for(kIntoSaving);
                            stoppedAt = clock.nsecsElapsed();
                            stopAsked = true;
                        });
                    }
                }
                return !stopAsked.load();
            };
            clock.start();
            const sheets::WriteResult r = sheets::exportClients(database, kColumns, path, steps);
            const qint64 end = clock.nsecsElapsed();
            if (stopper.joinable()) {
                stopper.join();
            }
            const QStringList left = QDir(QFileInfo(path).path())
                                         .entryList({QFileInfo(path).fileName() + u"*"_s,
                                                     u".*"_s + QFileInfo(path).fileName() + u"*"_s},
                                                    QDir::Files | QDir::Hidden);
            if (!stop) {
                if (!r.ok() || r.rows != kClients) {
                    fail(u"export failed: "_s + r.error + u' ' + r.detail);
                }
                saving.push_back(double(end - savingFrom) / 1e9);
                QFile::remove(path);
                continue;
            }
            if (!r.stopped || stoppedAt < 0) {
                fail(u"the export was not stopped"_s);
            }
            toEnd.push_back(double(end - stoppedAt) / 1e9);
            std::printf(
                "run %d: saving %.2f s unstopped; stopped 1 s into it, ended %.3f s after the stop, %s\n",
                i + 1, saving.back(), toEnd.back(),
                left.isEmpty() ? "nothing left" : qPrintable(u"left: "_s + left.join(u", "_s)));
            std::fflush(stdout);
            if (!left.isEmpty()) {
                return 1;
            }
        }
    }
    std::printf("stop while saving, 1,000,000 clients x 10 columns, median of %d\n", kStopRuns);
    std::printf("  from the stop to the export's end: %.3f s (target < 1 s)\n", median(toEnd));
    std::printf("  the whole saving, unstopped: %.2f s\n", median(saving));
    return 0;
}

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QString database = bench::database(kClients);
    if (app.arguments().contains(u"--stop-while-saving"_s)) {
        return stopWhileSaving(database, QDir::tempPath() + u"/bench-export-stop.xlsx"_s);
    }
    const QString barePath = QDir::tempPath() + u"/bench-export-bare.xlsx"_s;
    const QString exportPath = QDir::tempPath() + u"/bench-export.xlsx"_s;
    const QString listSql = db::listSql(companyList(), -1, db::Connection::Engine::File).firstPage;
    Side print, printBare, exporting, exportBare;
    for (int i = 0; i < kRuns; ++i) {
        const Run pb = measured([&] { return bare(database, listSql, 1, barePath); });
        const Run p = measured([&] { return ours(database); });
        const Run eb = measured([&] { return bare(database, exportSql(), 0, barePath); });
        const Run e = measured([&] { return exported(database, exportPath); });
        std::printf(
            "run %d: print %.2f s (+%.1f MB), bare %.2f s (+%.1f MB); export %.2f s (+%.1f MB), bare %.2f s "
            "(+%.1f MB)\n",
            i + 1, p.seconds, p.peakMb, pb.seconds, pb.peakMb, e.seconds, e.peakMb, eb.seconds, eb.peakMb);
        std::fflush(stdout);
        print.add(p);
        printBare.add(pb);
        exporting.add(e);
        exportBare.add(eb);
    }
    compare("print (number order)", print, printBare);
    compare("export (branch, then number)", exporting, exportBare);
    return 0;
}
