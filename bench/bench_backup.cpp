// Times the backup and the restore of the database at 1,000,000 clients as the backup dialog
// runs them (apart from the window's thread; the restore of the backup the program made, with
// its checksum), beside cp of the same file on the same disk with an fsync of the copy, and
// beside Python's sqlite3 backup followed by its quick_check; and the longest time the calling
// thread's event loop goes without a turn meanwhile (a timer ticking every millisecond).
// Median of five.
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

// cp, then the copy on the disk, as a backup must be.
void cpAndSync(const QString& from, const QString& to) {
    if (QProcess::execute(u"cp"_s, {from, to}) != 0 || QProcess::execute(u"sync"_s, {to}) != 0) {
        fail(u"cp failed"_s);
    }
}

// Python's sqlite3 online backup of from into to, then the quick check of the copy.
void pythonBackup(const QString& from, const QString& to) {
    const QString script = uR"(
import sqlite3, sys
source = sqlite3.connect(sys.argv[1])
copy = sqlite3.connect(sys.argv[2])
source.backup(copy)
if copy.execute("PRAGMA quick_check").fetchall() != [("ok",)]:
    sys.exit(1)
)"_s;
    QFile::remove(to);
    if (QProcess::execute(u"python3"_s, {u"-c"_s, script, from, to}) != 0) {
        fail(u"python3 sqlite3 backup failed"_s);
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
    cpAndSync(generated, database);
    const QString backup = db::backupPathFor(database);
    std::printf("database: %s, %.0f MB\n", qPrintable(generated),
                double(QFileInfo(database).size()) / 1048576.0);

    std::vector<double> cps, pythons, backups, restores;
    qint64 gapMs = 0;
    qint64 unused = 0;
    for (int run = 0; run < kRuns; ++run) {
        const QString copy = folder + u"/cp.mdb"_s;
        cps.push_back(timed([&] { cpAndSync(database, copy); }, &unused));
        QFile::remove(copy);
        pythons.push_back(timed([&] { pythonBackup(database, copy); }, &unused));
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
    if (!QFileInfo::exists(db::manifestPathFor(backup))) {
        fail(u"the backup has no checksum beside it"_s);
    }
    const double cpMedian = median(cps);
    const auto line = [&](const char* what, const std::vector<double>& runs, const char* target) {
        std::printf("%-26s %.3f s  (%.1f x cp + fsync%s)\n", what, median(runs), median(runs) / cpMedian, target);
    };
    line("cp + fsync:", cps, "");
    line("python backup+quick_check:", pythons, "");
    line("backup:", backups, "; target <= 4 x");
    line("restore (with checksum):", restores, "; target <= 4 x");
    std::printf("longest time without processing events: %lld ms (target <= 100 ms)\n", gapMs);
    QDir(folder).removeRecursively();
    return 0;
}
