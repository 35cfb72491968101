// What the branch dialog writes, on real database files: the branches below a branch, a save
// that carries a rename and a move into the branches below, a delete that takes the branch's
// clients and lifts its sub-branches, each all or nothing, also when the writer is killed.
#include <QProcess>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>
#include <algorithm>
#include <vector>

#include "../support/TempDatabase.h"
#include "branches/BranchStore.h"
#include "db/Connection.h"

using namespace Qt::StringLiterals;
using branches::Branch;
using branches::BranchChange;

namespace {

// A tree with names and parents stored with blanks, a name that begins like another, and a
// three-level branch to move about:
//   东区 (east) ─ 东一 ─ 东一甲        西区 ─ 西一 ─ 西一甲        东区甲
//              └ 东二                 北区 ─ 北一 ─ 北一甲
void addBranches(const TempDatabase& d, qint64 eastId = 1) {
    d.exec(
        u"INSERT INTO 隶属营业厅 (id, 隶属营业厅, 上层营业厅, 层次, 营业厅职责) VALUES "
        u"(?, '东区', '', 1, '东'), (2, '东一', '东区 ', 2, ''), (3, '东二', '　东区', 2, ''), "
        u"(4, '东一甲', '东一', 3, ''), (5, '西区', '', 1, ''), (6, '西一', '西区', 2, ''), "
        u"(7, '西一甲', '西一', 3, ''), (8, '东区甲', '', 1, ''), (9, '北区', '', 1, ''), "
        u"(10, '北一', '北区', 2, ''), (11, '北一甲', '北一', 3, '')"_s,
        {eastId});
}

// count clients of branch, numbered prefix00001 on, in one statement.
void addClients(const TempDatabase& d, qint64 branch, int count, const QString& prefix) {
    d.exec(
        u"WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
        u"INSERT INTO 客户详细资料 (客户编号, 姓名, 隶属营业厅) SELECT ? || substr('0000' || i, length('0000' || i) - 4), '客户', ? FROM n"_s,
        {count, prefix, branch});
}

// Every branch row, one text each, in id order.
QStringList branchRows(const TempDatabase& d, const QString& where = u"1 = 1"_s) {
    QStringList rows;
    for (const QVariant& v :
         d.column(u"SELECT id || '|' || 隶属营业厅 || '|' || 上层营业厅 || '|' || 层次 || '|' || 营业厅职责 "
                  u"FROM 隶属营业厅 WHERE "_s +
                  where + u" ORDER BY id"_s)) {
        rows.append(v.toString());
    }
    return rows;
}

// Every client row's key, number and branch, in key order.
QStringList clientRows(const TempDatabase& d) {
    QStringList rows;
    for (const QVariant& v :
         d.column(u"SELECT rid || '|' || 客户编号 || '|' || 隶属营业厅 FROM 客户详细资料 ORDER BY rid"_s)) {
        rows.append(v.toString());
    }
    return rows;
}

// After a failure the connection is back out of any transaction: what it writes now is
// committed at once, so another program sees it.
void verifyUsable(db::Connection& c, const TempDatabase& d) {
    QVERIFY(!c.inTransaction());
    QVERIFY(!c.exec(uR"(INSERT INTO "Note" ("Note") VALUES ('之后'))"_s));
    QCOMPARE(d.scalar(uR"(SELECT count(*) FROM "Note" WHERE "Note" = '之后')"_s).toInt(), 1);
}

// "id:depth" of each branch below id, in id order.
QString below(const QList<Branch>& all, qint64 id) {
    QList<int> depths;
    const QList<qint64> ids = branches::descendantsOf(all, id, &depths);
    QList<std::pair<qint64, int>> pairs;
    for (int i = 0; i < ids.size(); ++i) {
        pairs.append({ids.at(i), depths.at(i)});
    }
    std::sort(pairs.begin(), pairs.end());
    QStringList out;
    for (const auto& [branch, depth] : pairs) {
        out.append(u"%1:%2"_s.arg(branch).arg(depth));
    }
    return out.join(u' ');
}

constexpr int kClientBatch = 1000;  // the delete's batch, which the tests straddle
constexpr int kBranchClients = 4 * kClientBatch + 500;

}  // namespace

class tst_BranchStore : public QObject {
    Q_OBJECT
private slots:
    void descendants_data();
    void descendants();
    void newBranchGetsItsId();
    void renameCarriesIntoSubBranchesOnly();
    void moveRelevelsTheBranchesBelow_data();
    void moveRelevelsTheBranchesBelow();
    void textsAreCutToTheirColumns();
    void failedSaveWritesNothing_data();
    void failedSaveWritesNothing();
    void deleteTakesClientsAndLiftsSubBranches_data();
    void deleteTakesClientsAndLiftsSubBranches();
    void failedDeleteWritesNothing_data();
    void failedDeleteWritesNothing();
    void killedDeleteIsAllOrNothing();
};

void tst_BranchStore::descendants_data() {
    QTest::addColumn<qint64>("id");
    QTest::addColumn<int>("newLevel");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("deepest");
    QTest::newRow("every level below the top") << qint64(1) << 1 << u"2:1 3:2 4:3 5:1 6:2 10:3"_s << 4;
    QTest::newRow("parents stored with blanks") << qint64(2) << 2 << u"3:1 4:2 6:1 10:2"_s << 4;
    QTest::newRow("a blank name is nobody's parent") << qint64(10) << 5 << QString() << 5;
    QTest::newRow("leaf") << qint64(4) << 3 << QString() << 3;
    QTest::newRow("two rows each other's parent") << qint64(7) << 1 << u"8:1"_s << 2;
    QTest::newRow("a row its own parent") << qint64(9) << 2 << QString() << 2;
    QTest::newRow("unknown id") << qint64(99) << 2 << QString() << 2;
}

void tst_BranchStore::descendants() {
    QFETCH(qint64, id);
    QFETCH(int, newLevel);
    QFETCH(QString, expected);
    QFETCH(int, deepest);
    const QList<Branch> all{
        {1, u"总部"_s, {}, 1},          {2, u" 东区"_s, u"总部 "_s, 2}, {3, u"东一"_s, u"　东区"_s, 3},
        {4, u"东一甲"_s, u"东一"_s, 4}, {5, u"西区"_s, u"总部"_s, 2},   {6, u"东二"_s, u"东区"_s, 3},
        {7, u"甲"_s, u"乙"_s, 2},       {8, u"乙"_s, u"甲"_s, 3},       {9, u"环"_s, u"环"_s, 1},
        {10, u" 　"_s, u"东一"_s, 5},   {11, u"游离"_s, {}, 1},
    };
    QCOMPARE(below(all, id), expected);
    QCOMPARE(branches::deepestLevelAt(all, id, newLevel), deepest);
}

void tst_BranchStore::newBranchGetsItsId() {
    TempDatabase d;
    addBranches(d);
    const QStringList before = branchRows(d);
    db::Connection c;
    QVERIFY(!c.open(d.path()));
    qint64 id = 0;
    QVERIFY(!branches::saveBranch(c, {0, u"南区"_s, {}, 1, u"管南边"_s}, &id));
    QCOMPARE(id, d.scalar(u"SELECT id FROM 隶属营业厅 WHERE 隶属营业厅 = '南区'"_s).toLongLong());
    qint64 childId = 0;
    QVERIFY(!branches::saveBranch(c, {0, u"南一"_s, u"南区"_s, 2, {}}, &childId));
    QVERIFY(id > 11 && childId > id);
    const QStringList added{u"%1|南区||1|管南边"_s.arg(id), u"%1|南一|南区|2|"_s.arg(childId)};
    QCOMPARE(branchRows(d), before + added);
}

void tst_BranchStore::renameCarriesIntoSubBranchesOnly() {
    TempDatabase d;
    addBranches(d);
    db::Connection c;
    QVERIFY(!c.open(d.path()));
    qint64 id = 0;
    QVERIFY(!branches::saveBranch(c, {1, u"东部"_s, {}, 1, u"东边"_s, 1}, &id));
    QCOMPARE(id, 1);
    // Both direct sub-branches, whatever blanks their parent had; not 东一甲 below them,
    // nor 东区甲, whose name only begins the same; no level changes.
    QCOMPARE(branchRows(d),
             (QStringList{u"1|东部||1|东边"_s, u"2|东一|东部|2|"_s, u"3|东二|东部|2|"_s,
                          u"4|东一甲|东一|3|"_s, u"5|西区||1|"_s, u"6|西一|西区|2|"_s, u"7|西一甲|西一|3|"_s,
                          u"8|东区甲||1|"_s, u"9|北区||1|"_s, u"10|北一|北区|2|"_s, u"11|北一甲|北一|3|"_s}));
}

void tst_BranchStore::moveRelevelsTheBranchesBelow_data() {
    QTest::addColumn<qint64>("id");
    QTest::addColumn<QString>("parent");
    QTest::addColumn<int>("level");
    QTest::addColumn<QStringList>("expected");  // 北区, 北一, 北一甲 after; empty: refused
    QTest::newRow("three levels under a level-2 parent")
        << qint64(9) << u"西一"_s << 3
        << QStringList{u"9|北区|西一|3|"_s, u"10|北一|北区|4|"_s, u"11|北一甲|北一|5|"_s};
    QTest::newRow("two levels under a level-3 parent")
        << qint64(10) << u"西一甲"_s << 4
        << QStringList{u"9|北区||1|"_s, u"10|北一|西一甲|4|"_s, u"11|北一甲|北一|5|"_s};
    QTest::newRow("up to the first level")
        << qint64(10) << QString() << 1
        << QStringList{u"9|北区||1|"_s, u"10|北一||1|"_s, u"11|北一甲|北一|2|"_s};
    QTest::newRow("a branch below would be at level 6") << qint64(9) << u"西一甲"_s << 4 << QStringList();
    QTest::newRow("two below, at level 6 and 7") << qint64(9) << u"北区"_s << 5 << QStringList();
}

void tst_BranchStore::moveRelevelsTheBranchesBelow() {
    QFETCH(qint64, id);
    QFETCH(QString, parent);
    QFETCH(int, level);
    QFETCH(QStringList, expected);
    TempDatabase d;
    addBranches(d);
    const QStringList before = branchRows(d);
    const QString others = u"id NOT IN (9, 10, 11)"_s;
    const QStringList othersBefore = branchRows(d, others);
    db::Connection c;
    QVERIFY(!c.open(d.path()));
    const QString name = d.scalar(u"SELECT 隶属营业厅 FROM 隶属营业厅 WHERE id = ?"_s, {id}).toString();
    const db::DbError e = branches::saveBranch(c, {id, name, parent, level, {}, 1});
    if (expected.isEmpty()) {
        QCOMPARE(e.description, u"营业厅层次不能超过5层!"_s);
        QCOMPARE(branchRows(d), before);
        verifyUsable(c, d);
    } else {
        QVERIFY2(!e, qPrintable(e.text()));
        QCOMPARE(branchRows(d, u"id IN (9, 10, 11)"_s), expected);
        QCOMPARE(branchRows(d, others), othersBefore);
    }
}

void tst_BranchStore::textsAreCutToTheirColumns() {
    TempDatabase d;
    addBranches(d);
    db::Connection c;
    QVERIFY(!c.open(d.path()));
    // 50 characters fit the name, 255 the duties; characters outside the BMP take two
    // UTF-16 units, so a cut by units would split one.
    const QString name = u"𠀀"_s.repeated(30) + u"营"_s.repeated(30);
    const QString duties = u"职"_s.repeated(254) + u"𠀁多"_s;
    QVERIFY(!branches::saveBranch(c, {1, name, {}, 1, duties, 1}));
    const QString cutName = u"𠀀"_s.repeated(30) + u"营"_s.repeated(20);
    QCOMPARE(d.scalar(u"SELECT 隶属营业厅 FROM 隶属营业厅 WHERE id = 1"_s).toString(), cutName);
    QCOMPARE(d.scalar(u"SELECT 营业厅职责 FROM 隶属营业厅 WHERE id = 1"_s).toString(),
             u"职"_s.repeated(254) + u"𠀁"_s);
    // The sub-branches name the parent as it was stored.
    QCOMPARE(d.column(u"SELECT 上层营业厅 FROM 隶属营业厅 WHERE id IN (2, 3)"_s),
             (QVariantList{cutName, cutName}));

    qint64 id = 0;
    QVERIFY(!branches::saveBranch(c, {0, u"南"_s.repeated(49) + u"𠀂𠀃"_s, cutName, 2, {}}, &id));
    QCOMPARE(d.scalar(u"SELECT 隶属营业厅 FROM 隶属营业厅 WHERE id = ?"_s, {id}).toString(),
             u"南"_s.repeated(49) + u"𠀂"_s);
}

void tst_BranchStore::failedSaveWritesNothing_data() {
    QTest::addColumn<QString>("event");  // of the rule that refuses; none: no rule
    QTest::addColumn<QString>("when");
    QTest::addColumn<qint64>("id");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("parent");
    QTest::addColumn<int>("level");
    QTest::newRow("a sub-branch refuses the new name")
        << u"UPDATE OF 上层营业厅"_s << u"OLD.id = 3"_s << qint64(1) << u"东部"_s << QString() << 1;
    QTest::newRow("a branch below refuses its new level")
        << u"UPDATE OF 层次"_s << u"OLD.id = 11"_s << qint64(9) << u"北区"_s << u"西一"_s << 3;
    QTest::newRow("the branch is gone")
        << QString() << QString() << qint64(12) << u"无此厅"_s << QString() << 1;
}

void tst_BranchStore::failedSaveWritesNothing() {
    QFETCH(QString, event);
    QFETCH(QString, when);
    QFETCH(qint64, id);
    QFETCH(QString, name);
    QFETCH(QString, parent);
    QFETCH(int, level);
    TempDatabase d;
    addBranches(d);
    if (!event.isEmpty()) {
        d.addRule({u"拒绝"_s, u"隶属营业厅"_s, event, when, u"不许改"_s});
    }
    const QStringList before = branchRows(d);
    db::Connection c;
    QVERIFY(!c.open(d.path()));
    const db::DbError e = branches::saveBranch(c, {id, name, parent, level, u"新职责"_s, 1});
    QVERIFY(e);
    QVERIFY2(event.isEmpty() || e.detail.contains(u"不许改"_s), qPrintable(e.text()));
    QCOMPARE(branchRows(d), before);  // the branch's own row too
    verifyUsable(c, d);
}

void tst_BranchStore::deleteTakesClientsAndLiftsSubBranches_data() {
    QTest::addColumn<qint64>("id");
    QTest::newRow("small id") << qint64(1);
    QTest::newRow("above 16 bits") << qint64(70000);
    QTest::newRow("above 2^31") << qint64(3000000000);
    QTest::newRow("above 2^32") << (qint64(1) << 33) + 7;
}

void tst_BranchStore::deleteTakesClientsAndLiftsSubBranches() {
    QFETCH(qint64, id);
    TempDatabase d;
    addBranches(d, id);
    addClients(d, id, kBranchClients, u"E"_s);
    addClients(d, 2, 3, u"A"_s);
    addClients(d, 3, 2, u"B"_s);
    addClients(d, 4, 4, u"C"_s);
    addClients(d, 5, 5, u"W"_s);
    // Clients filed under the id cut to 16 or 32 bits stay: another branch's, or nobody's.
    for (const qint64 cut : QSet<qint64>{qint64(qint16(id)), qint64(qint32(id))}) {
        if (cut != id) {
            addClients(d, cut, 3, u"X%1-"_s.arg(cut));
        }
    }
    QStringList expectedClients;
    for (const QString& row : clientRows(d)) {
        if (row.section(u'|', 2) != QString::number(id)) {
            expectedClients.append(row);
        }
    }
    QCOMPARE(expectedClients.size(), clientRows(d).size() - kBranchClients);

    db::Connection c;
    QVERIFY(!c.open(d.path()));
    QList<qint64> left;  // the branch's clients not yet deleted, at each call between batches
    const db::DbError e = branches::deleteBranch(c, id, [&] {
        QSqlQuery q(c.database());
        QVERIFY(c.inTransaction());
        QVERIFY(q.exec(u"SELECT count(*) FROM 客户详细资料 WHERE 隶属营业厅 = %1"_s.arg(id)) && q.next());
        left.append(q.value(0).toLongLong());
    });
    QVERIFY2(!e, qPrintable(e.text()));
    QCOMPARE(left, (QList<qint64>{3 * kClientBatch + 500, 2 * kClientBatch + 500, kClientBatch + 500, 500}));
    QVERIFY(!c.inTransaction());

    // Both direct sub-branches first-level with no parent; 东一甲 keeps its level under 东一.
    QCOMPARE(branchRows(d),
             (QStringList{u"2|东一||1|"_s, u"3|东二||1|"_s, u"4|东一甲|东一|3|"_s, u"5|西区||1|"_s,
                          u"6|西一|西区|2|"_s, u"7|西一甲|西一|3|"_s, u"8|东区甲||1|"_s, u"9|北区||1|"_s,
                          u"10|北一|北区|2|"_s, u"11|北一甲|北一|3|"_s}));
    QCOMPARE(clientRows(d), expectedClients);
}

void tst_BranchStore::failedDeleteWritesNothing_data() {
    QTest::addColumn<QString>("resolution");
    QTest::newRow("the statement is undone") << u"ABORT"_s;
    QTest::newRow("the statement keeps what it did") << u"FAIL"_s;
    QTest::newRow("the engine ends the transaction") << u"ROLLBACK"_s;
}

void tst_BranchStore::failedDeleteWritesNothing() {
    QFETCH(QString, resolution);
    TempDatabase d;
    addBranches(d);
    addClients(d, 1, kBranchClients, u"E"_s);
    addClients(d, 2, 3, u"A"_s);
    addClients(d, 5, 5, u"W"_s);
    // One client of the second batch cannot go.
    const QString second = u"E%1"_s.arg(kClientBatch + kClientBatch / 2, 5, 10, QChar(u'0'));
    // The file's engine knows three ways to refuse; a server's refusal undoes the statement.
    if (onServer()) {
        if (resolution != u"ABORT"_s) {
            QSKIP("a way to refuse the file's engine alone knows");
        }
        d.addRule(
            {u"留住"_s, u"客户详细资料"_s, u"DELETE"_s, u"OLD.客户编号 = '%1'"_s.arg(second), u"不许删"_s});
    } else {
        d.exec(
            u"CREATE TRIGGER 留住 BEFORE DELETE ON 客户详细资料 WHEN OLD.客户编号 = '%1' "
            u"BEGIN SELECT RAISE(%2, '不许删'); END"_s.arg(second, resolution));
    }
    const QStringList branchesBefore = branchRows(d);
    const QStringList clientsBefore = clientRows(d);
    db::Connection c;
    QVERIFY(!c.open(d.path()));
    int calls = 0;
    db::DbError e = branches::deleteBranch(c, 1, [&] { ++calls; });
    QVERIFY2(e.detail.contains(u"不许删"_s), qPrintable(e.text()));
    QCOMPARE(calls, 1);  // the first batch had gone
    QCOMPARE(branchRows(d), branchesBefore);
    QCOMPARE(clientRows(d), clientsBefore);
    verifyUsable(c, d);

    // Once the client may go, the same connection deletes it all.
    d.dropRule(u"留住"_s, u"客户详细资料"_s);
    calls = 0;
    e = branches::deleteBranch(c, 1, [&] { ++calls; });
    QVERIFY2(!e, qPrintable(e.text()));
    QCOMPARE(calls, 4);
    QCOMPARE(d.scalar(u"SELECT count(*) FROM 客户详细资料 WHERE 隶属营业厅 = 1"_s).toInt(), 0);
    QCOMPARE(d.scalar(u"SELECT 上层营业厅 || '|' || 层次 FROM 隶属营业厅 WHERE id = 2"_s).toString(),
             u"|1"_s);
}

// A real deleter process killed at random moments of its delete, the commit included: the
// file the program opens afterwards is whole, and holds either all of the delete or none.
void tst_BranchStore::killedDeleteIsAllOrNothing() {
    FILE_ONLY();  // the file's journal rolls a killed writer back
    constexpr int kRuns = 24;
    constexpr quint32 kSeed = 20240611;
    TempDatabase master;
    master.exec(
        u"INSERT INTO 隶属营业厅 (id, 隶属营业厅, 上层营业厅, 层次) VALUES "
        u"(1, '东区', '', 1), (2, '东一', '东区', 2), (3, '西区', '', 1)"_s);
    addClients(master, 1, 5000, u"E"_s);
    addClients(master, 2, 30, u"A"_s);
    addClients(master, 3, 40, u"W"_s);
    // The branch row, its clients, the sub-branch's parent and level, the others' clients.
    const QString kBefore = u"1 5000 东区|2 30 40 3"_s;
    const QString kAfter = u"0 0 |1 30 40 2"_s;
    const auto state = [](const QString& path, QString* seen) {
        db::Connection c;
        if (db::DbError e = c.open(path)) {  // rolls back what a killed writer left
            *seen = e.text();
            return;
        }
        QSqlQuery q(c.database());
        if (!q.exec(u"PRAGMA integrity_check"_s) || !q.next() || q.value(0).toString() != u"ok"_s) {
            *seen = u"integrity: "_s + q.value(0).toString();
            return;
        }
        q.exec(
            u"SELECT (SELECT count(*) FROM 隶属营业厅 WHERE id = 1), "
            u"(SELECT count(*) FROM 客户详细资料 WHERE 隶属营业厅 = 1), "
            u"(SELECT 上层营业厅 || '|' || 层次 FROM 隶属营业厅 WHERE id = 2), "
            u"(SELECT count(*) FROM 客户详细资料 WHERE 隶属营业厅 = 2), "
            u"(SELECT count(*) FROM 客户详细资料 WHERE 隶属营业厅 = 3), "
            u"(SELECT count(*) FROM 隶属营业厅)"_s);
        q.next();
        QStringList values;
        for (int i = 0; i < 6; ++i) {
            values.append(q.value(i).toString());
        }
        *seen = values.join(u' ');
    };
    QString seen;
    state(master.path(), &seen);
    QCOMPARE(seen, kBefore);

    QTemporaryDir runs;
    QVERIFY(runs.isValid());
    // Starts the deleter on a fresh copy; the copy's path once it has the file open.
    const auto start = [&](QProcess& deleter, int run) {
        const QString path = runs.filePath(u"run-%1.mdb"_s.arg(run));
        if (!QFile::copy(master.path(), path)) {
            return QString();
        }
        deleter.start(QString::fromUtf8(BRANCH_DELETER), {path, u"1"_s});
        if (!deleter.waitForReadyRead(30000) || deleter.readLine() != "ready\n") {
            return QString();
        }
        return path;
    };

    // How long the delete runs, from the file open to the process gone, the commit included.
    std::vector<qint64> whole;
    for (int run = 0; run < 3; ++run) {
        QProcess deleter;
        const QString path = start(deleter, -1 - run);
        QVERIFY(!path.isEmpty());
        QElapsedTimer clock;
        clock.start();
        QVERIFY(deleter.waitForFinished(30000));
        whole.push_back(clock.nsecsElapsed() / 1000);
        QVERIFY2(deleter.exitCode() == 0, deleter.readAllStandardError().constData());
        state(path, &seen);
        QCOMPARE(seen, kAfter);
    }
    std::sort(whole.begin(), whole.end());
    const qint64 spanUs = 2 * whole[1];  // half the kills land before the end, half after
    qInfo("the delete runs %lld µs; kills within %lld µs, seed %u", whole[1], spanUs, kSeed);

    QFile masterFile(master.path());
    QVERIFY(masterFile.open(QIODevice::ReadOnly));
    const QByteArray masterBytes = masterFile.readAll();
    QRandomGenerator random(kSeed);
    int before = 0;
    int after = 0;
    int rolledBack = 0;  // killed with its journal left, the file itself already overwritten in part
    for (int run = 0; run < kRuns; ++run) {
        QProcess deleter;
        const QString path = start(deleter, run);
        QVERIFY(!path.isEmpty());
        const qint64 delayUs = qint64(random.bounded(quint32(spanUs)));
        QThread::usleep(quint64(delayUs));
        deleter.kill();
        QVERIFY(deleter.waitForFinished(30000));
        const bool finished = deleter.exitStatus() == QProcess::NormalExit;
        QVERIFY2(!finished || deleter.exitCode() == 0, deleter.readAllStandardError().constData());
        QFile killed(path);
        QVERIFY(killed.open(QIODevice::ReadOnly));
        const bool halfWritten =
            QFileInfo(path + u"-journal"_s).size() > 0 && killed.readAll() != masterBytes;
        killed.close();
        state(path, &seen);
        QVERIFY2(seen == kBefore || seen == kAfter,
                 qPrintable(u"run %1, killed after %2 µs: %3"_s.arg(run).arg(delayUs).arg(seen)));
        QVERIFY2(!finished || seen == kAfter, qPrintable(u"run %1 finished: %2"_s.arg(run).arg(seen)));
        (seen == kBefore ? before : after) += 1;
        rolledBack += halfWritten && seen == kBefore ? 1 : 0;
        QFile::remove(path);
    }
    qInfo(
        "%d runs: %d as before the delete (%d of them rolled back from a half-written file), %d as after it",
        kRuns, before, rolledBack, after);
    QVERIFY(before > 0);
    QVERIFY(after > 0);
    QVERIFY(rolledBack > 0);  // a kill in the middle found pages of the file already changed
}

QTEST_GUILESS_MAIN(tst_BranchStore)
#include "tst_branchstore.moc"
