// Times the branch dialog's delete at 1,000,000 clients: a branch of 20,000 clients (with
// sub-branches to lift), deleted as the dialog does it, apart from the window's thread
// (branches::deleteBranchApart), beside bare libsqlite3 running the same statements in one
// transaction on a connection with the program's settings; and the longest time the window's
// event loop goes without a turn meanwhile. Each run deletes from a fresh copy of the same
// file. Last, the tree data read that rebuilds the tree after a save or a delete (readTree
// without head counts). Median of five.
//
//   build/bench/bench_branches
//
// The database is build/bench-data/clients-1000000.mdb, made with tavrell-db generate when
// it is not there yet (the other benchmarks use the same file); the copies are made beside it.
#include <sqlite3.h>
#include <unistd.h>

#include "BenchData.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "branches/BranchStore.h"
#include "branches/TreeData.h"
#include "db/Connection.h"
#include "db/Text.h"

using namespace Qt::StringLiterals;

namespace {

constexpr qint64 kClients = 1000000;
constexpr qint64 kBranchClients = 20000;
constexpr int kRuns = 5;

using bench::fail;
using bench::median;

// A plain libsqlite3 connection with the settings of the program's writing connection.
class Bare {
public:
    explicit Bare(const QString& path, int flags = SQLITE_OPEN_READWRITE) {
        if (sqlite3_open_v2(QFile::encodeName(path).constData(), &handle_, flags, nullptr) != SQLITE_OK) {
            fail(u"cannot open "_s + path);
        }
        for (const char* pragma : {"PRAGMA secure_delete = ON", "PRAGMA cache_size = -16384",
                                   "PRAGMA mmap_size = 16777216", "PRAGMA temp_store = MEMORY"}) {
            exec(pragma);
        }
    }
    ~Bare() { sqlite3_close(handle_); }
    Bare(const Bare&) = delete;
    Bare& operator=(const Bare&) = delete;

    int tryExec(const char* sql) { return sqlite3_exec(handle_, sql, nullptr, nullptr, nullptr); }
    void exec(const char* sql) {
        if (tryExec(sql) != SQLITE_OK) {
            fail(u"bare SQLite: %1: %2"_s.arg(QString::fromUtf8(sql),
                                              QString::fromUtf8(sqlite3_errmsg(handle_))));
        }
    }
    // Runs sql with the values bound (integers, or text); the first column of its first row.
    qint64 run(const QString& sql, const QVariantList& values = {}) {
        const QByteArray text = sql.toUtf8();
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(handle_, text.constData(), int(text.size()), &statement, nullptr) !=
            SQLITE_OK) {
            fail(u"bare SQLite: "_s + QString::fromUtf8(sqlite3_errmsg(handle_)));
        }
        for (int i = 0; i < values.size(); ++i) {
            if (values[i].typeId() == QMetaType::QString) {
                const QByteArray value = values[i].toString().toUtf8();
                sqlite3_bind_text(statement, i + 1, value.constData(), int(value.size()), SQLITE_TRANSIENT);
            } else {
                sqlite3_bind_int64(statement, i + 1, values[i].toLongLong());
            }
        }
        int rc = sqlite3_step(statement);
        const qint64 first = rc == SQLITE_ROW ? sqlite3_column_int64(statement, 0) : 0;
        while (rc == SQLITE_ROW) {
            rc = sqlite3_step(statement);
        }
        sqlite3_finalize(statement);
        if (rc != SQLITE_DONE) {
            fail(u"bare SQLite: "_s + QString::fromUtf8(sqlite3_errmsg(handle_)));
        }
        return first;
    }

private:
    sqlite3* handle_ = nullptr;
};

// The branch to delete: a first-level branch with sub-branches, the one with fewest clients.
struct Target {
    qint64 id = 0;
    QString name;
    qint64 subBranches = 0;
};

const QString kSubBranches = u"trim(\"上层营业厅\", ' \u3000') = ?"_s;

// Copies the generated file to start and files 20,000 clients, scattered over the table as a
// branch's clients are, under one branch of it.
Target prepare(const QString& generated, const QString& start) {
    if (!QFile::copy(generated, start)) {
        fail(u"cannot copy "_s + generated);
    }
    Bare bare(start);
    Target t;
    t.id = bare.run(
        u"SELECT b.\"id\" FROM \"隶属营业厅\" AS b WHERE b.\"层次\" = 1 AND EXISTS (SELECT 1 FROM "
        u"\"隶属营业厅\" AS s WHERE trim(s.\"上层营业厅\", ' \u3000') = trim(b.\"隶属营业厅\", ' \u3000')) "
        u"ORDER BY (SELECT count(*) FROM \"客户详细资料\" AS c WHERE c.\"隶属营业厅\" = b.\"id\") LIMIT 1"_s);
    branches::TreeData data;
    db::Connection connection;
    if (db::DbError e = connection.open(start, db::Connection::Mode::ReadOnly)) {
        fail(e.text());
    }
    if (db::DbError e = branches::readBranches(connection, &data.branches)) {
        fail(e.text());
    }
    for (const branches::Branch& b : data.branches) {
        if (b.id == t.id) {
            t.name = db::trimBlanks(b.name);
        }
    }
    connection.close();
    t.subBranches = bare.run(u"SELECT count(*) FROM \"隶属营业厅\" WHERE "_s + kSubBranches, {t.name});
    const QString count = u"SELECT count(*) FROM \"客户详细资料\" WHERE \"隶属营业厅\" = ?"_s;
    const qint64 own = bare.run(count, {t.id});
    if (own > kBranchClients || t.subBranches == 0) {
        fail(u"no first-level branch with sub-branches and fewer than 20,000 clients"_s);
    }
    bare.run(
        u"UPDATE \"客户详细资料\" SET \"隶属营业厅\" = ?1 WHERE rowid IN (SELECT rowid FROM "
        u"\"客户详细资料\" WHERE \"隶属营业厅\" <> ?1 AND rowid % 37 = 0 LIMIT ?2)"_s,
        {t.id, kBranchClients - own});
    if (bare.run(count, {t.id}) != kBranchClients) {
        fail(u"the branch did not get its 20,000 clients"_s);
    }
    return t;
}

// A copy of start on the disk, as a user's file is: a copy still in the page cache would be
// written out by the delete's commit, which syncs the file.
QString copyOf(const QString& start, const QString& folder, int run) {
    const QString path = folder + u"/run-%1.mdb"_s.arg(run);
    QFile::remove(path);
    QFile copy(path);
    if (!QFile::copy(start, path) || !copy.open(QIODevice::ReadWrite) || ::fsync(copy.handle()) != 0) {
        fail(u"cannot copy "_s + start);
    }
    return path;
}

// The delete left no branch row and no client of the branch, nor any sub-branch below it.
void verifyDeleted(const QString& path, const Target& t) {
    Bare bare(path, SQLITE_OPEN_READONLY);
    if (bare.run(u"SELECT count(*) FROM \"隶属营业厅\" WHERE \"id\" = ? OR "_s + kSubBranches,
                 {t.id, t.name}) != 0 ||
        bare.run(u"SELECT count(*) FROM \"客户详细资料\" WHERE \"隶属营业厅\" = ?"_s, {t.id}) != 0 ||
        bare.run(u"SELECT count(*) FROM \"客户详细资料\""_s) != kClients - kBranchClients) {
        fail(u"the delete did not delete what it should"_s);
    }
}

struct OurRun {
    double ms = 0;
    double longestGap = 0;  // ms the window's event loop went without a turn
};

// The delete as the dialog runs it: apart from the window's thread, on a connection of its
// own, while a timer on the window's thread ticks every millisecond and shows the longest
// time its event loop went without a turn, which is how long the windows would not repaint.
OurRun ours(const QString& path, const Target& t) {
    OurRun r;
    QElapsedTimer clock;
    qint64 lastTurn = 0;
    QTimer ticks;
    ticks.setInterval(1);
    QObject::connect(&ticks, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        r.longestGap = std::max(r.longestGap, (now - lastTurn) / 1e6);
        lastTurn = now;
    });
    clock.start();
    ticks.start();
    const db::DbError e = branches::deleteBranchApart(path, t.id);
    r.ms = clock.nsecsElapsed() / 1e6;
    r.longestGap = std::max(r.longestGap, r.ms - lastTurn / 1e6);
    if (e) {
        fail(e.text());
    }
    return r;
}

// The same statements through libsqlite3, in one transaction.
double bare(const QString& path, const Target& t) {
    Bare connection(path);
    QElapsedTimer clock;
    clock.start();
    connection.exec("BEGIN");
    connection.run(u"DELETE FROM \"隶属营业厅\" WHERE \"id\" = ?"_s, {t.id});
    connection.run(u"UPDATE \"隶属营业厅\" SET \"上层营业厅\" = '', \"层次\" = 1 WHERE "_s + kSubBranches,
                   {t.name});
    connection.run(u"DELETE FROM \"客户详细资料\" WHERE \"隶属营业厅\" = ?"_s, {t.id});
    connection.exec("COMMIT");
    return clock.nsecsElapsed() / 1e6;
}

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication application(argc, argv);
    const QString generated = bench::database(kClients);
    QTemporaryDir folder(QString::fromUtf8(TAVRELL_BENCH_DATA) + u"/bench_branches-XXXXXX"_s);
    if (!folder.isValid()) {
        fail(u"cannot make a folder beside the databases"_s);
    }
    const QString start = folder.filePath(u"start.mdb"_s);
    const Target t = prepare(generated, start);
    std::printf("deleting branch %lld (%s): %lld clients, %lld sub-branches, of %lld clients\n", t.id,
                qPrintable(t.name), kBranchClients, t.subBranches, kClients);

    std::vector<double> ourMs, bareMs, longest;
    for (int run = 0; run < kRuns; ++run) {
        QString path = copyOf(start, folder.path(), run);
        const OurRun r = ours(path, t);
        verifyDeleted(path, t);
        ourMs.push_back(r.ms);
        longest.push_back(r.longestGap);
        QFile::remove(path);

        path = copyOf(start, folder.path(), run);
        bareMs.push_back(bare(path, t));
        verifyDeleted(path, t);
        QFile::remove(path);
    }
    const double ratio = median(ourMs) / median(bareMs);
    const double worstGap = *std::max_element(longest.begin(), longest.end());
    std::printf("the dialog's delete   %8.1f ms  (median of %d; runs", median(ourMs), kRuns);
    for (double ms : ourMs) {
        std::printf(" %.1f", ms);
    }
    std::printf(")\nbare SQLite           %8.1f ms  (runs", median(bareMs));
    for (double ms : bareMs) {
        std::printf(" %.1f", ms);
    }
    std::printf(")\nratio                 %8.2f      target <= 1.3%s\n", ratio, ratio > 1.3 ? "  OVER" : "");
    std::printf("window's longest wait %8.1f ms  (median %.1f; worst of %d runs) target <= 100 ms%s\n",
                worstGap, median(longest), kRuns, worstGap > 100 ? "  OVER" : "");

    std::vector<double> treeMs;
    db::Connection connection;
    if (db::DbError e = connection.open(generated)) {
        fail(e.text());
    }
    for (int run = 0; run < kRuns; ++run) {
        branches::TreeData data;
        QElapsedTimer clock;
        clock.start();
        if (db::DbError e = branches::readTree(connection, false, &data)) {
            fail(e.text());
        }
        treeMs.push_back(clock.nsecsElapsed() / 1e6);
        if (data.customerCount != kClients) {
            fail(u"readTree counted %1 clients"_s.arg(data.customerCount));
        }
    }
    std::printf("readTree (no counts)  %8.1f ms  (median of %d, the tree's rebuild after a save)\n",
                median(treeMs), kRuns);
    return 0;
}
