// Times the bringing in of 1,000,000 clients from the workbook the export writes of them
// (the export dialog's work, the 10 columns of bench_export) into a copy of the
// 1,000,000-client database without its clients, whose branches are the same, so that every
// row's 隶属营业厅 is there: the preview that checks every row, then the import that adds them
// in one transaction, each with its peak memory above the process's before it, and the two
// together beside the export's own time. Median of three, or one run when the first takes
// over two minutes.
//
//   build/bench/bench_clientimport [--server] [--runs N]
//
// --runs: N runs, the median of them, however long the first takes.
// --server: the same import also into a database on a throw-away PostgreSQL cluster, made
// with tavrell-db generate with the same branches and no clients.
//
// The database is build/bench-data/clients-1000000.mdb, made with tavrell-db generate when
// it is not there yet; the workbook and the emptied copies are made in the temp folder.
#include <sqlite3.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "../tests/support/PgCluster.h"
#include "BenchData.h"
#include "Measure.h"
#include "db/Connection.h"
#include "export/ClientExport.h"
#include "import/ClientImport.h"

using namespace Qt::StringLiterals;

namespace {

constexpr qint64 kClients = 1000000;
constexpr int kRuns = 3;
constexpr double kOneRunOnlyAfter = 120;  // seconds of the first run

using bench::fail;
using bench::median;

void removeDatabaseFile(const QString& path) {
    QFile::remove(path);
    QFile::remove(path + u"-journal"_s);
}

// A copy of database with no clients, its file made as small as they leave it.
QString withoutClients(const QString& database) {
    const QString path = QDir::tempPath() + u"/bench-clientimport-empty.mdb"_s;
    removeDatabaseFile(path);
    if (!QFile::copy(database, path)) {
        fail(u"cannot copy "_s + database);
    }
    sqlite3* db = nullptr;
    if (sqlite3_open(QFile::encodeName(path).constData(), &db) != SQLITE_OK ||
        sqlite3_exec(db, "DELETE FROM \"客户详细资料\"; VACUUM", nullptr, nullptr, nullptr) != SQLITE_OK) {
        fail(u"cannot empty the copy: "_s + QString::fromUtf8(sqlite3_errmsg(db)));
    }
    sqlite3_close(db);
    return path;
}

qint64 clientCount(const QString& database) {
    db::Connection connection;
    if (db::DbError e = connection.open(database, db::Connection::Mode::ReadOnly)) {
        fail(u"cannot open "_s + database + u": "_s + e.description);
    }
    QSqlQuery q(connection.database());
    if (!q.exec(u"SELECT count(*) FROM \"客户详细资料\""_s) || !q.next()) {
        fail(u"cannot count the clients"_s);
    }
    return q.value(0).toLongLong();
}

struct Import {
    bench::Measured preview, import;
    qint64 warnings = 0;
    double seconds() const { return preview.seconds + import.seconds; }
    // Above the resident size before the preview, through both.
    double peakMb() const {
        return double(std::max(preview.peakKb, import.peakKb) - preview.beforeKb) / 1024.0;
    }
};

// The preview of the workbook into target, which must find every row good, then their import.
Import imported(const QString& workbook, const QString& target) {
    Import r;
    imports::Preview preview;
    r.preview = bench::measure([&] { preview = imports::previewImport(target, workbook); });
    if (!preview.ok() || preview.refusedRows != 0 || preview.rows != kClients) {
        QString why = preview.error + u' ' + preview.detail;
        for (const imports::Refusal& refusal : preview.refused.mid(0, 5)) {
            why += u"\n  row %1 %2: %3"_s.arg(refusal.row).arg(refusal.column, refusal.reason);
        }
        fail(u"preview: %1 rows, %2 refused; "_s.arg(preview.rows).arg(preview.refusedRows) + why);
    }
    r.warnings = preview.warnings.size();
    imports::ImportResult result;
    r.import = bench::measure([&] { result = imports::importClients(target, preview); });
    if (!result.ok() || result.added != kClients) {
        fail(u"import: %1 added; "_s.arg(result.added) + result.error + u' ' + result.detail);
    }
    if (const qint64 count = clientCount(target); count != kClients) {
        fail(u"%1 clients after the import"_s.arg(count));
    }
    return r;
}

// A database on the cluster with the branches of the generated ones and no clients, in
// place of the last run's.
QString emptyOnServer(PgCluster& cluster) {
    const QString name = u"bench_clientimport"_s;
    if (!cluster.psql(u"postgres"_s, u"DROP DATABASE IF EXISTS "_s + name) ||
        !cluster.psql(u"postgres"_s, u"CREATE DATABASE "_s + name)) {
        fail(u"cannot make a database on the cluster: "_s + cluster.error());
    }
    bench::generate(cluster.uri(name), 0);
    return cluster.uri(name);
}

struct Engine {
    std::vector<double> preview, import, total, ratio, previewMb, importMb, totalMb;
    void add(const Import& r, double exportSeconds) {
        preview.push_back(r.preview.seconds);
        import.push_back(r.import.seconds);
        total.push_back(r.seconds());
        ratio.push_back(r.seconds() / exportSeconds);
        previewMb.push_back(r.preview.peakMb());
        importMb.push_back(r.import.peakMb());
        totalMb.push_back(r.peakMb());
    }
    void print(const char* name) const {
        std::printf("  into %s:\n", name);
        std::printf("    preview %.2f s (+%.1f MB), import %.2f s (+%.1f MB)\n", median(preview),
                    median(previewMb), median(import), median(importMb));
        std::printf("    total %.2f s, peak +%.1f MB (target < 200 MB)\n", median(total), median(totalMb));
        std::printf("    total / export: %.2f (target <= 2.0)\n", median(ratio));
    }
};

void printRun(int run, const char* engine, const Import& r, double exportSeconds) {
    std::printf(
        "run %d, %s: preview %.2f s (+%.1f MB, %lld warnings), import %.2f s (+%.1f MB); total %.2f s "
        "(+%.1f MB), %.2f x the export\n",
        run, engine, r.preview.seconds, r.preview.peakMb(), static_cast<long long>(r.warnings),
        r.import.seconds, r.import.peakMb(), r.seconds(), r.peakMb(), r.seconds() / exportSeconds);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QString database = bench::database(kClients);
    std::unique_ptr<PgCluster> cluster;
    if (app.arguments().contains(u"--server"_s)) {
        std::fprintf(stderr, "starting a throw-away cluster ...\n");
        cluster = std::make_unique<PgCluster>();
        if (!cluster->isRunning()) {
            fail(u"cannot start a PostgreSQL cluster: "_s + cluster->error());
        }
    }
    std::fprintf(stderr, "making a copy without clients ...\n");
    const QString empty = withoutClients(database);
    const QString workbook = QDir::tempPath() + u"/bench-clientimport.xlsx"_s;
    const QString target = QDir::tempPath() + u"/bench-clientimport.mdb"_s;
    std::vector<double> exports, exportMb;
    Engine file, server;
    const qsizetype runsAt = app.arguments().indexOf(u"--runs"_s);
    const int wanted = runsAt > 0 ? app.arguments().value(runsAt + 1).toInt() : kRuns;
    if (wanted < 1) {
        fail(u"--runs takes a number of runs, at least 1"_s);
    }
    int runs = 0;
    for (int run = 1; run <= wanted; ++run) {
        const bench::Measured e = bench::measure([&] {
            const sheets::WriteResult r = sheets::exportClients(database, bench::exportColumns(), workbook);
            if (!r.ok() || r.rows != kClients) {
                fail(u"export failed: "_s + r.error + u' ' + r.detail);
            }
        });
        std::printf("run %d: export %.2f s (+%.1f MB), workbook %.1f MB\n", run, e.seconds, e.peakMb(),
                    double(QFileInfo(workbook).size()) / 1e6);
        std::fflush(stdout);
        exports.push_back(e.seconds);
        exportMb.push_back(e.peakMb());
        removeDatabaseFile(target);
        if (!QFile::copy(empty, target)) {
            fail(u"cannot copy "_s + empty);
        }
        const Import f = imported(workbook, target);
        printRun(run, "file", f, e.seconds);
        file.add(f, e.seconds);
        removeDatabaseFile(target);
        double took = e.seconds + f.seconds();
        if (cluster) {
            const Import s = imported(workbook, emptyOnServer(*cluster));
            printRun(run, "server", s, e.seconds);
            server.add(s, e.seconds);
            took += s.seconds();
        }
        QFile::remove(workbook);
        runs = run;
        if (run == 1 && runsAt < 0 && took > kOneRunOnlyAfter) {
            std::printf("(the run took %.0f s, over %.0f s: one run only)\n", took, kOneRunOnlyAfter);
            break;
        }
    }
    removeDatabaseFile(empty);
    std::printf("import of the export's workbook, 1,000,000 clients x 10 columns, %s\n",
                runs == 1 ? "one run" : qPrintable(u"median of %1"_s.arg(runs)));
    std::printf("  export %.2f s (+%.1f MB)\n", median(exports), median(exportMb));
    file.print("the database file");
    if (cluster) {
        server.print("a database on the server");
    }
    return 0;
}
