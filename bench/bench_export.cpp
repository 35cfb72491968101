// Times the print command's writing of 1,000,000 clients × 10 columns (the list's own query,
// streamed through the program's writer into a workbook), beside bare libxlsxwriter in
// constant-memory mode writing the same values from the same query through the sqlite3 C API,
// and the peak memory of each above the process's before it. Median of three.
//
//   build/bench/bench_export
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
#include "db/CustomerList.h"
#include "export/RecordsetToSheet.h"

using namespace Qt::StringLiterals;

namespace {

constexpr qint64 kClients = 1000000;
constexpr int kRuns = 3;

using bench::fail;
using bench::median;

const QStringList kColumns = {u"客户编号"_s, u"隶属营业厅"_s, u"姓名"_s,     u"性别"_s, u"出生日期"_s,
                              u"年龄"_s,     u"身份证号"_s,   u"联系电话"_s, u"地址"_s, u"开户日期"_s};
const QStringList kDates = {u"出生日期"_s, u"开户日期"_s};

long residentKb() {
    QFile status(u"/proc/self/status"_s);
    if (!status.open(QIODevice::ReadOnly)) {
        return 0;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:")) {
            return line.mid(6).trimmed().split(' ').value(0).toLong();
        }
    }
    return 0;
}

struct Run {
    double seconds = 0;
    double peakMb = 0;  // above the resident size before the run
    qint64 bytes = 0;
};

// Runs work while a sampler watches the resident size every 5 ms.
template <typename Work>
Run measured(Work&& work) {
    const long before = residentKb();
    std::atomic<long> peak{before};
    std::atomic<bool> done{false};
    std::thread sampler([&] {
        while (!done.load()) {
            peak.store(std::max(peak.load(), residentKb()));
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    QElapsedTimer clock;
    clock.start();
    const QString path = work();
    Run r;
    r.seconds = double(clock.nsecsElapsed()) / 1e9;
    done.store(true);
    sampler.join();
    r.peakMb = double(std::max(peak.load(), residentKb()) - before) / 1024.0;
    r.bytes = QFileInfo(path).size();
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

QString bare(const QString& database, const QString& path) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(database.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        fail(u"sqlite3_open_v2 failed"_s);
    }
    const db::ListSql sql = db::listSql(companyList(), -1);
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql.firstPage.toUtf8().constData(), -1, &stmt, nullptr) != SQLITE_OK) {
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
            const int column = c + 1;  // after the row id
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

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QString database = bench::database(kClients);
    const QString barePath = QDir::tempPath() + u"/bench-export-bare.xlsx"_s;
    std::vector<double> ourTimes, bareTimes, ourPeaks, barePeaks;
    qint64 ourBytes = 0, bareBytes = 0;
    for (int i = 0; i < kRuns; ++i) {
        const Run b = measured([&] { return bare(database, barePath); });
        const Run o = measured([&] { return ours(database); });
        std::printf("run %d: ours %.2f s (+%.1f MB), bare %.2f s (+%.1f MB)\n", i + 1, o.seconds, o.peakMb,
                    b.seconds, b.peakMb);
        ourTimes.push_back(o.seconds);
        bareTimes.push_back(b.seconds);
        ourPeaks.push_back(o.peakMb);
        barePeaks.push_back(b.peakMb);
        ourBytes = o.bytes;
        bareBytes = b.bytes;
    }
    const double o = median(ourTimes);
    const double b = median(bareTimes);
    std::printf("1,000,000 clients x 10 columns, median of %d\n", kRuns);
    std::printf("  ours: %.2f s, %.0f rows/s, peak +%.1f MB, file %.1f MB\n", o, double(kClients) / o,
                median(ourPeaks), double(ourBytes) / 1e6);
    std::printf("  bare libxlsxwriter: %.2f s, %.0f rows/s, peak +%.1f MB, file %.1f MB\n", b,
                double(kClients) / b, median(barePeaks), double(bareBytes) / 1e6);
    std::printf("  throughput ours/bare: %.2f (target >= 0.80); memory target <= 50 MB\n", b / o);
    return 0;
}
