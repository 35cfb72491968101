// What the branch tree reads from a real database file: the company name, the branches in
// tree order, the head counts and the company's client total.
#include <QtTest>

#include "../support/TempDatabase.h"
#include "branches/HeadCounter.h"
#include "branches/NodeScheme.h"
#include "branches/TreeData.h"
#include "db/Connection.h"
#include "db/Schema.h"

using namespace Qt::StringLiterals;
using branches::TreeData;

namespace {

void addClients(const TempDatabase& d, const QVariant& branchId, int count) {
    static int serial = 0;
    for (int i = 0; i < count; ++i) {
        ++serial;
        d.exec(u"INSERT INTO 客户详细资料 (客户编号, 姓名, 隶属营业厅) VALUES (?, ?, ?)"_s,
               {u"K%1"_s.arg(serial, 5, 10, QChar(u'0')), u"客户%1"_s.arg(serial), branchId});
    }
}

QStringList names(const TreeData& data) {
    QStringList out;
    for (const branches::Branch& b : data.branches) {
        out.append(b.name);
    }
    return out;
}

}  // namespace

class tst_TreeData : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void readsCompanyAndBranchesInTreeOrder();
    void headCountsLeaveOutSubBranches();
    void countsAgreeWithTheClientList();
    void customerCountWithoutHeadCounts();
    void emptyDatabase();
    void firstCompanyRowOnly();
    void closedConnectionIsAnError();
    void countsOffTheWindowsThread();
    void failureKeepsWhatWasReadBefore();

private:
    TempDatabase* d = nullptr;
    db::Connection* c = nullptr;
};

void tst_TreeData::init() {
    d = new TempDatabase;
    d->exec(u"INSERT INTO 公司信息 (公司名称) VALUES ('  恒信证券 ')"_s);
    // Appended out of tree order; ids 7 and 8 come after the level-2 row 3.
    d->exec(
        u"INSERT INTO 隶属营业厅 (id, 隶属营业厅, 上层营业厅, 层次) VALUES "
        u"(1, '东区', '', 1), (2, '西区', '', 1), (3, '东一', '东区', 2), (7, '空厅', '', 1), "
        u"(6, '东一甲', '东一', 3), (8, '北区', '', 1)"_s);
    addClients(*d, 1, 3);
    addClients(*d, 2, 1);
    addClients(*d, 3, 2);
    addClients(*d, 6, 4);
    addClients(*d, 8, 1);
    addClients(*d, 99, 2);  // their branch was deleted
    // A text where the id belongs, which a file may hold: listed with no branch. A server
    // holds none; a client without a branch stands for it there.
    addClients(*d, onServer() ? QVariant() : QVariant(u"东区"_s), 1);
    c = new db::Connection;
    QVERIFY(!c->open(d->path()));
}

void tst_TreeData::cleanup() {
    delete c;
    delete d;
}

void tst_TreeData::readsCompanyAndBranchesInTreeOrder() {
    TreeData data;
    QVERIFY(!branches::readTree(*c, true, &data));
    QCOMPARE(data.companyName, u"  恒信证券 "_s);  // as stored; the root's text is trimmed
    QCOMPARE(names(data), (QStringList{u"东区"_s, u"西区"_s, u"空厅"_s, u"北区"_s, u"东一"_s, u"东一甲"_s}));
    const branches::Branch& third = data.branches.at(2);
    QCOMPARE(third.id, 7);
    QCOMPARE(third.parent, QString());
    QCOMPARE(third.level, 1);
    QCOMPARE(data.branches.at(5).parent, u"东一"_s);
    QCOMPARE(data.branches.at(5).level, 3);

    const QList<branches::Node> nodes =
        branches::buildNodes(data.companyName, data.branches, &data.headCounts);
    QStringList texts;
    for (const branches::Node& n : nodes) {
        texts.append(n.key + u' ' + n.parentKey + u' ' + n.text);
    }
    QCOMPARE(texts, (QStringList{u"A  恒信证券"_s, u"C1 A 东区(3)"_s, u"C2 A 西区(1)"_s, u"C3 A 空厅(0)"_s,
                                 u"C4 A 北区(1)"_s, u"CC1 C1 东一(2)"_s, u"CCC1 CC1 东一甲(4)"_s}));
}

void tst_TreeData::headCountsLeaveOutSubBranches() {
    TreeData data;
    QVERIFY(!branches::readTree(*c, true, &data));
    QCOMPARE(data.headCounts.value(u"东区"_s, -1), 3);  // not its sub-branches' 6
    QCOMPARE(data.headCounts.value(u"东一"_s, -1), 2);
    QCOMPARE(data.headCounts.value(u"东一甲"_s, -1), 4);
    QCOMPARE(data.headCounts.value(u"空厅"_s, 0), 0);
    // Every client, also the two of the deleted branch and the one filed by a text.
    QCOMPARE(data.customerCount, 14);

    // Two branches of one name list their clients together under it.
    d->exec(u"UPDATE 隶属营业厅 SET 隶属营业厅 = '东区' WHERE id = 8"_s);
    QVERIFY(!branches::readTree(*c, true, &data));
    QCOMPARE(data.headCounts.value(u"东区"_s), 4);
    QVERIFY(!data.headCounts.contains(u"北区"_s));
}

void tst_TreeData::countsAgreeWithTheClientList() {
    // The head count of a name is the number of rows the client list shows for it.
    TreeData data;
    QVERIFY(!branches::readTree(*c, true, &data));
    for (const branches::Branch& b : data.branches) {
        const qint64 listed =
            d->scalar(u"SELECT count(*) FROM v客户详细资料 WHERE 隶属营业厅 = ?"_s, {b.name}).toLongLong();
        QCOMPARE(data.headCounts.value(b.name, 0), listed);
    }
    QCOMPARE(data.customerCount, d->scalar(u"SELECT count(*) FROM v客户详细资料"_s).toLongLong());
}

void tst_TreeData::customerCountWithoutHeadCounts() {
    TreeData data;
    data.headCounts.insert(u"旧"_s, 1);  // left over from an earlier read
    QVERIFY(!branches::readTree(*c, false, &data));
    QVERIFY(data.headCounts.isEmpty());
    QCOMPARE(data.customerCount, 14);
    QCOMPARE(data.branches.size(), 6);
}

void tst_TreeData::emptyDatabase() {
    TempDatabase empty;
    db::Connection connection;
    QVERIFY(!connection.open(empty.path()));
    TreeData data;
    data.companyName = u"旧"_s;
    QVERIFY(!branches::readTree(connection, true, &data));
    QCOMPARE(data.companyName, QString());
    QVERIFY(data.branches.isEmpty());
    QVERIFY(data.headCounts.isEmpty());
    QCOMPARE(data.customerCount, 0);
    const QList<branches::Node> nodes =
        branches::buildNodes(data.companyName, data.branches, &data.headCounts);
    QCOMPARE(nodes.size(), 1);
    QCOMPARE(nodes[0].text, u"公司"_s);
}

void tst_TreeData::firstCompanyRowOnly() {
    d->exec(u"INSERT INTO 公司信息 (公司名称) VALUES ('第二家')"_s);
    TreeData data;
    QVERIFY(!branches::readTree(*c, false, &data));
    QCOMPARE(data.companyName, u"  恒信证券 "_s);
}

void tst_TreeData::closedConnectionIsAnError() {
    c->close();
    TreeData data;
    const db::DbError e = branches::readTree(*c, true, &data);
    QVERIFY(e);
    QVERIFY(!e.description.isEmpty());
    QVERIFY(data.branches.isEmpty());
}

void tst_TreeData::failureKeepsWhatWasReadBefore() {
    // The table counted goes away under an open connection (the clients, or a server's
    // counts kept of them): the company and the branches are read, the counts fail.
    const QString counted = onServer() ? db::schema::kServerHeadCounts : u"客户详细资料"_s;
    if (!onServer()) {
        d->exec(u"DROP VIEW v客户详细资料"_s);
    }
    d->exec(u"DROP TABLE "_s + counted);
    for (const bool withCounts : {true, false}) {
        TreeData data;
        const db::DbError e = branches::readTree(*c, withCounts, &data);
        QVERIFY(e);
        QVERIFY2(e.detail.contains(counted), qPrintable(e.text()));
        QCOMPARE(data.companyName, u"  恒信证券 "_s);
        QCOMPARE(data.branches.size(), 6);
        QVERIFY(data.headCounts.isEmpty());
        QCOMPARE(data.customerCount, 0);
    }
}

void tst_TreeData::countsOffTheWindowsThread() {
    TreeData data;
    QVERIFY(!branches::readTree(*c, true, &data));
    branches::HeadCounter counter;
    QSignalSpy counted(&counter, &branches::HeadCounter::counted);
    QSignalSpy failed(&counter, &branches::HeadCounter::failed);

    // The same counts as the tree's own read; a count started again drops the one before.
    counter.start(d->path(), data.branches);
    counter.start(d->path(), data.branches);
    QVERIFY(counter.isCounting());
    QTRY_VERIFY(!counter.isCounting());
    QCOMPARE(counted.size(), 1);
    using Counts = QHash<QString, qint64>;
    QCOMPARE(counted.first().first().value<Counts>(), data.headCounts);

    // A cancelled count says nothing; a file it cannot read says so.
    counter.start(d->path(), data.branches);
    counter.cancel();
    QVERIFY(!counter.isCounting());
    counter.start(d->dir() + u"/没有这个文件.mdb"_s, data.branches);
    QTRY_COMPARE(failed.size(), 1);
    QCOMPARE(counted.size(), 1);
    QVERIFY(!counter.isCounting());
}

QTEST_GUILESS_MAIN(tst_TreeData)
#include "tst_treedata.moc"
