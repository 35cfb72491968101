// Times the backup and the restore of the database at 1,000,000 clients as the backup dialog
// runs them (apart from the window's thread), beside cp of the same file on the same disk, and
// the longest time the calling thread's event loop goes without a turn meanwhile (a timer
// ticking every millisecond). Median of five.
//
//   build/bench/bench_backup
//
// The database is build/bench-data/clients-1000000.mdb, made with tavrell-db generate when
// it is not there yet; the backup works on a copy of it in build/bench-data/backup/.
#include "BenchData.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "db/Backup.h"

using namespace Qt::StringLiterals;

namespace {

constexpr qint64 kClients = 1000000;
constexpr int kRuns = 5;

using bench::fail;
using bench::median;

void cp(const QString& from, const QString& to) {
    if (QProcess::execute(u"cp"_s, {from, to}) != 0) {
        fail(u"cp failed"_s);
    }
}

// Seconds the work took; *longestGapMs gets the longest time between two ticks of the
// calling thread's timer while it ran, if longer than what it holds.
template <typename Work>
double timed(Work&& work, qint64* longestGapMs) {
    QElapsedTimer sinceTick;
    qint64 longest = 0;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticker, &QTimer::timeout, [&] { longest = std::max(longest, sinceTick.restart()); });
    QElapsedTimer clock;
    clock.start();
    sinceTick.start();
    ticker.start(1);
    work();
    ticker.stop();
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    *longestGapMs = std::max(*longestGapMs, std::max(longest, sinceTick.elapsed()));
    return seconds;
}

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const QString generated = bench::database(kClients);
    const QString folder = QFileInfo(generated).absolutePath() + u"/backup"_s;
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    const QString database = folder + u"/Data.mdb"_s;
    cp(generated, database);
    const QString backup = db::backupPathFor(database);
    std::printf("database: %s, %.0f MB\n", qPrintable(generated),
                double(QFileInfo(database).size()) / 1048576.0);

    std::vector<double> cps, backups, restores;
    qint64 gapMs = 0;
    qint64 unused = 0;
    for (int run = 0; run < kRuns; ++run) {
        const QString copy = folder + u"/cp.mdb"_s;
        cps.push_back(timed([&] { cp(database, copy); }, &unused));
        QFile::remove(copy);
        backups.push_back(timed(
            [&] {
                if (db::DbError e = db::backupDatabaseApart(database, backup)) {
                    fail(e.text());
                }
            },
            &gapMs));
        restores.push_back(timed(
            [&] {
                if (db::DbError e = db::restoreDatabaseApart(backup, database)) {
                    fail(e.text());
                }
            },
            &gapMs));
    }
    const double cpMedian = median(cps);
    std::printf("cp:      %.3f s\n", cpMedian);
    std::printf("backup:  %.3f s  (%.1f x cp; target <= 2 x)\n", median(backups), median(backups) / cpMedian);
    std::printf("restore: %.3f s  (%.1f x cp; target <= 2 x)\n", median(restores),
                median(restores) / cpMedian);
    std::printf("longest time without processing events: %lld ms (target <= 100 ms)\n", gapMs);
    QDir(folder).removeRecursively();
    return 0;
}
