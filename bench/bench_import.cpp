// Times tavrell-db import's work on the Jet fixture (tests/jet/fixtures/Old-Data.mdb) beside
// the bare work of the same kind: libmdb reading every row of every table of the same file,
// each value converted to text by libmdb's own binding, and libsqlite3 writing them into a
// new file (the program's schema, then a table per table, in one transaction). Beside
// them, libmdb's reading alone and the import's own reading of the rows (nulls, dates and
// texts converted as the import keeps them) without the new file, in the same run. Median
// of 21 runs.
//
//   build/bench/bench_import
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <cstdio>
#include <vector>

#include "BenchData.h"
#include "db/Schema.h"
#include "jet/JetFile.h"
#include "jet/JetImport.h"

// After the C++ headers: it includes GLib's inside extern "C", which then cannot declare
// its C++ parts.
#include <mdbtools.h>
#include <sqlite3.h>

using namespace Qt::StringLiterals;

namespace {

constexpr int kRuns = 21;

// Every row of every user table through libmdb's bound columns; the number of rows read.
// With a target, each table is written into a new SQLite file there as it is read.
long libmdbAlone(const QByteArray& path, const QByteArray& target = {}) {
    sqlite3* out = nullptr;
    if (!target.isEmpty()) {
        if (sqlite3_open_v2(target.constData(), &out, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
                SQLITE_OK ||
            sqlite3_exec(out, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK ||
            sqlite3_exec(out, db::schema::definition().toUtf8().constData(), nullptr, nullptr, nullptr) !=
                SQLITE_OK) {
            bench::fail(u"cannot make the bare file"_s);
        }
    }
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
        sqlite3_stmt* insert = nullptr;
        if (out) {
            const QByteArray name = "\"jet_" + QByteArray(entry->object_name) + "\"";
            QByteArray create = "CREATE TABLE " + name + " (";
            QByteArray insertSql = "INSERT INTO " + name + " VALUES (";
            for (unsigned int c = 0; c < table->num_cols; ++c) {
                auto* column = static_cast<MdbColumn*>(g_ptr_array_index(table->columns, c));
                create += (c ? ", \"" : "\"") + QByteArray(column->name) + "\"";
                insertSql += c ? ", ?" : "?";
            }
            if (sqlite3_exec(out, (create + ")").constData(), nullptr, nullptr, nullptr) != SQLITE_OK ||
                sqlite3_prepare_v2(out, (insertSql + ")").constData(), -1, &insert, nullptr) != SQLITE_OK) {
                bench::fail(QString::fromUtf8(sqlite3_errmsg(out)));
            }
        }
        mdb_rewind_table(table);
        while (mdb_fetch_row(table)) {
            ++rows;
            if (insert) {
                for (unsigned int c = 0; c < table->num_cols; ++c) {
                    sqlite3_bind_text(insert, int(c) + 1, bound[c].data(), lengths[c], SQLITE_STATIC);
                }
                if (sqlite3_step(insert) != SQLITE_DONE) {
                    bench::fail(QString::fromUtf8(sqlite3_errmsg(out)));
                }
                sqlite3_reset(insert);
            }
        }
        sqlite3_finalize(insert);
        mdb_free_tabledef(table);
    }
    mdb_close(mdb);
    if (out && (sqlite3_exec(out, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK ||
                sqlite3_close(out) != SQLITE_OK)) {
        bench::fail(u"cannot write the bare file"_s);
    }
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
    const QString bareTarget = QDir::tempPath() + u"/bench-import-bare.sqlite"_s;
    std::vector<double> imports, bare, alone, reading;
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
        QFile::remove(bareTarget);
        clock.restart();
        rows = libmdbAlone(QFile::encodeName(fixture), QFile::encodeName(bareTarget));
        bare.push_back(double(clock.nsecsElapsed()) / 1e6);
        clock.restart();
        if (libmdbAlone(QFile::encodeName(fixture)) != rows) {
            bench::fail(u"libmdb reads other rows the second time"_s);
        }
        alone.push_back(double(clock.nsecsElapsed()) / 1e6);
        clock.restart();
        if (ourReading(fixture) != rows) {
            bench::fail(u"the import reads other rows than libmdb"_s);
        }
        reading.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    QFile::remove(target);
    QFile::remove(bareTarget);
    std::printf("Old-Data.mdb (417,792 bytes, %ld rows in 15 tables), median of %d\n", rows, kRuns);
    std::printf("  tavrell-db import's work: %.2f ms\n", bench::median(imports));
    std::printf(
        "  bare: libmdb reading every row, libsqlite3 writing them into a new file: %.2f ms (ratio %.2f)\n",
        bench::median(bare), bench::median(imports) / bench::median(bare));
    std::printf("  libmdb alone reading every row: %.2f ms\n", bench::median(alone));
    std::printf("  the import's reading of every row, without the new file: %.2f ms\n",
                bench::median(reading));
    return 0;
}
