// Times tavrell-db import's work on the Jet fixture (tests/jet/fixtures/Old-Data.mdb) beside
// libmdb alone reading every row of every table of the same file, each value converted to
// text by libmdb's own binding, and beside the import's own reading of the rows (nulls,
// dates and texts converted as the import keeps them) without the new file, in the same
// run. Median of 21 runs.
//
//   build/bench/bench_import
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <cstdio>
#include <vector>

#include "BenchData.h"
#include "jet/JetFile.h"
#include "jet/JetImport.h"

// After the C++ headers: it includes GLib's inside extern "C", which then cannot declare
// its C++ parts.
#include <mdbtools.h>

using namespace Qt::StringLiterals;

namespace {

constexpr int kRuns = 21;

// Every row of every user table through libmdb's bound columns; the number of rows read.
long libmdbAlone(const QByteArray& path) {
    MdbHandle* mdb = mdb_open(path.constData(), MDB_NOFLAGS);
    if (!mdb || !mdb_read_catalog(mdb, MDB_TABLE)) {
        bench::fail(u"libmdb cannot open the fixture"_s);
    }
    long rows = 0;
    for (unsigned int i = 0; i < mdb->num_catalog; ++i) {
        auto* entry = static_cast<MdbCatalogEntry*>(g_ptr_array_index(mdb->catalog, i));
        if (entry->object_type != MDB_TABLE || mdb_is_system_table(entry)) {
            continue;
        }
        MdbTableDef* table = mdb_read_table(entry);
        mdb_read_columns(table);
        std::vector<std::vector<char>> bound(table->num_cols, std::vector<char>(MDB_BIND_SIZE));
        std::vector<int> lengths(table->num_cols);
        for (unsigned int c = 0; c < table->num_cols; ++c) {
            mdb_bind_column(table, int(c) + 1, bound[c].data(), &lengths[c]);
        }
        mdb_rewind_table(table);
        while (mdb_fetch_row(table)) {
            ++rows;
        }
        mdb_free_tabledef(table);
    }
    mdb_close(mdb);
    return rows;
}

// Every row of every user table as the import reads it.
long ourReading(const QString& path) {
    jet::JetFile file;
    if (!file.open(path).isEmpty()) {
        bench::fail(u"the fixture does not open"_s);
    }
    long rows = 0;
    for (const QString& table : file.tableNames()) {
        rows += long(file.readTable(table, [](qint64, const jet::Row&) { return true; }).rows);
    }
    return rows;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QString fixture = QString::fromUtf8(TAVRELL_SOURCE_DIR) + u"/tests/jet/fixtures/Old-Data.mdb"_s;
    const QString target = QDir::tempPath() + u"/bench-import.mdb"_s;
    std::vector<double> imports, alone, reading;
    long rows = 0;
    for (int i = 0; i < kRuns; ++i) {
        QFile::remove(target);
        QElapsedTimer clock;
        clock.start();
        const jet::ImportResult r = jet::importJet(fixture, target);
        imports.push_back(double(clock.nsecsElapsed()) / 1e6);
        if (!r.ok()) {
            bench::fail(r.error);
        }
        clock.restart();
        rows = libmdbAlone(QFile::encodeName(fixture));
        alone.push_back(double(clock.nsecsElapsed()) / 1e6);
        clock.restart();
        if (ourReading(fixture) != rows) {
            bench::fail(u"the import reads other rows than libmdb"_s);
        }
        reading.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    QFile::remove(target);
    std::printf("Old-Data.mdb (417,792 bytes, %ld rows in 15 tables), median of %d\n", rows, kRuns);
    std::printf("  tavrell-db import's work: %.2f ms\n", bench::median(imports));
    std::printf("  libmdb alone reading every row: %.2f ms\n", bench::median(alone));
    std::printf("  the import's reading of every row, without the new file: %.2f ms\n", bench::median(reading));
    return 0;
}
