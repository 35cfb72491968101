// Times the names' readings at 1,000,000 clients: reading a name, writing the readings of
// every client (as the schema upgrade and the Jet import do), the whole upgrade of a file of
// version 5 (its safety copy, the readings, the indexes that hold them), and tavrell-db
// generate. Median of five, generate once.
//
//   build/bench/bench_pinyin [--no-generate]
//
// The database is build/bench-data/clients-1000000.mdb, made with tavrell-db generate when
// it is not there yet; the fill and the upgrade work on copies of it in build/bench-data/pinyin/.
#include "BenchData.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSqlQuery>
#include <cstdio>
#include <vector>

#include "db/Connection.h"
#include "db/Pinyin.h"

using namespace Qt::StringLiterals;

namespace {

constexpr qint64 kClients = 1000000;
constexpr int kRuns = 5;

using bench::fail;
using bench::median;

void exec(db::Connection& c, const QString& sql) {
    if (db::DbError e = c.execScript(sql)) {
        fail(sql.left(60) + u": "_s + e.text());
    }
}

void copyFile(const QString& from, const QString& to) {
    QFile::remove(to);
    if (!QFile::copy(from, to)) {
        fail(u"cannot copy "_s + from);
    }
}

// The file as the program of version 5 kept it: no readings, the number index without them.
void makeVersion5(const QString& path) {
    db::Connection c;
    if (db::DbError e = c.open(path)) {
        fail(e.text());
    }
    exec(c, uR"(DROP VIEW "v客户详细资料"; DROP VIEW "v客户列表";
DROP INDEX "客户详细资料_姓名拼音"; DROP INDEX "客户详细资料_配偶姓名拼音"; DROP INDEX "客户详细资料_客户编号";
ALTER TABLE "客户详细资料" DROP COLUMN "姓名拼音"; ALTER TABLE "客户详细资料" DROP COLUMN "姓名首字母";
ALTER TABLE "客户详细资料" DROP COLUMN "配偶姓名拼音"; ALTER TABLE "客户详细资料" DROP COLUMN "配偶姓名首字母";
CREATE INDEX "客户详细资料_客户编号" ON "客户详细资料" ("客户编号", "姓名");
PRAGMA user_version = 5;)"_s);
}

double seconds(const QElapsedTimer& clock) {
    return clock.nsecsElapsed() / 1e9;
}

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const QString source = bench::database(kClients);
    const QString folder = QFileInfo(source).absolutePath() + u"/pinyin"_s;
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);

    // A name's reading, over the names of the file (each thread keeps what it has read).
    QStringList names;
    {
        db::Connection c;
        if (db::DbError e = c.open(source, db::Connection::Mode::ReadOnly)) {
            fail(e.text());
        }
        QSqlQuery q(c.database());
        q.setForwardOnly(true);
        if (!q.exec(uR"(SELECT "姓名" FROM "客户详细资料" ORDER BY rowid LIMIT 200000)"_s)) {
            fail(u"cannot read the names"_s);
        }
        while (q.next()) {
            names.append(q.value(0).toString());
        }
    }
    std::vector<double> perName;
    for (int run = 0; run < kRuns; ++run) {
        QElapsedTimer clock;
        clock.start();
        qsizetype letters = 0;
        for (const QString& name : std::as_const(names)) {
            letters += db::pinyin::ofName(name).full.size();
        }
        perName.push_back(clock.nsecsElapsed() / 1e3 / double(names.size()));
        if (letters == 0) {
            fail(u"no readings"_s);
        }
    }

    // Every client's readings written anew, in one transaction.
    std::vector<double> fills;
    std::vector<double> upgrades;
    const QString copy = folder + u"/clients.mdb"_s;
    for (int run = 0; run < kRuns; ++run) {
        copyFile(source, copy);
        {
            db::Connection c;
            if (db::DbError e = c.open(copy)) {
                fail(e.text());
            }
            exec(c, uR"(UPDATE "客户详细资料" SET "姓名拼音" = NULL, "姓名首字母" = NULL,
                        "配偶姓名拼音" = NULL, "配偶姓名首字母" = NULL)"_s);
            QElapsedTimer clock;
            clock.start();
            exec(c, u"BEGIN"_s);
            if (db::DbError e = db::pinyin::fillReadings(c)) {
                fail(e.text());
            }
            exec(c, u"COMMIT"_s);
            fills.push_back(seconds(clock));
        }

        // The upgrade the program makes when it opens a file of version 5.
        copyFile(source, copy);
        makeVersion5(copy);
        QFile::remove(copy + u".v5.bak"_s);
        QElapsedTimer clock;
        clock.start();
        db::Connection c;
        if (db::DbError e = c.open(copy)) {
            fail(e.text());
        }
        upgrades.push_back(seconds(clock));
        if (c.upgradedFrom() != 5) {
            fail(u"the file was not upgraded"_s);
        }
    }

    double generated = -1;
    if (!app.arguments().contains(u"--no-generate"_s)) {
        const QString made = folder + u"/generated.mdb"_s;
        QProcess tool;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"TAVRELL_ADMIN_PASSWORD"_s, u"bench-only"_s);
        tool.setProcessEnvironment(env);
        QElapsedTimer clock;
        clock.start();
        tool.start(QString::fromUtf8(TAVRELL_DB_TOOL),
                   {u"generate"_s, made, u"--clients"_s, QString::number(kClients), u"--admin"_s, u"bench"_s});
        if (!tool.waitForFinished(-1) || tool.exitCode() != 0) {
            fail(u"tavrell-db generate failed"_s);
        }
        generated = seconds(clock);
    }
    QDir(folder).removeRecursively();

    std::printf("%-58s %10s | target\n", "median of 5", "1,000,000");
    std::printf("%-58s %8.2f µs | (2 names a save)\n", "a name's reading (ofName)", median(perName));
    std::printf("%-58s %9.1f s | < 60 s\n", "every client's readings written (fillReadings)", median(fills));
    std::printf("%-58s %9.1f s | < 60 s\n", "upgrade from version 5 (safety copy, readings, indexes)",
                median(upgrades));
    if (generated >= 0) {
        std::printf("%-58s %9.1f s | < 60 s\n", "tavrell-db generate --clients 1000000 (once)", generated);
    }
    return 0;
}
