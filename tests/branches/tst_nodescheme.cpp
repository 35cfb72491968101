// The branch tree's node scheme: the name a node text shows, which nodes carry a count, and
// the keys, texts, pictures and parents of a build.
#include <QtTest>

#include "branches/NodeScheme.h"

using namespace Qt::StringLiterals;
using branches::Branch;
using branches::Node;

namespace {

// The helpers pull one field out of each node in node order, so a single QCOMPARE on the result
// fails on a wrong value, a wrong order or a wrong number of nodes.
QStringList keys(const QList<Node>& nodes) {
    QStringList out;
    for (const Node& n : nodes) {
        out.append(n.key);
    }
    return out;
}

// The root has no parent, so the lists compared with this one start with a null string.
QStringList parents(const QList<Node>& nodes) {
    QStringList out;
    for (const Node& n : nodes) {
        out.append(n.parentKey);
    }
    return out;
}

QStringList texts(const QList<Node>& nodes) {
    QStringList out;
    for (const Node& n : nodes) {
        out.append(n.text);
    }
    return out;
}

QList<int> pictures(const QList<Node>& nodes) {
    QList<int> out;
    for (const Node& n : nodes) {
        out.append(n.picture);
    }
    return out;
}

}  // namespace

// QtTest calls the private slots in the order declared here. A slot ending in _data is no test of
// its own: it fills the table for the slot of the same name, which then runs once per row.
class tst_NodeScheme : public QObject {
    Q_OBJECT
private slots:
    void nodeBranchName_data();
    void nodeBranchName();
    void isCountedBranchNode_data();
    void isCountedBranchNode();
    void rootText_data();
    void rootText();
    void noBranchesGivesTheRootAlone();
    void keysIndexesAndPicturesByLevel();
    void parentIsTheFirstEarlierRowOfThatName();
    void orphanHangsUnderTheRoot();
    void levelGroupRisesByOnePerRow_data();
    void levelGroupRisesByOnePerRow();
    void textsWithAndWithoutCounts();
};

void tst_NodeScheme::nodeBranchName_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("name");
    QTest::newRow("count") << u"东区营业部(12)"_s << u"东区营业部"_s;
    QTest::newRow("zero") << u"东区(0)"_s << u"东区"_s;
    // Only the last bracketed part goes: "A股(沪)(3)" loses "(3)", and the brackets that belong to
    // the name stay.
    QTest::newRow("name ends in brackets") << u"A股(沪)(3)"_s << u"A股(沪)"_s;
    QTest::newRow("two bracketed parts") << u"(a)(b)"_s << u"(a)"_s;
    // The cut is at the last opening bracket. In "x(())" that is index 2, so "())" is dropped and
    // "x(" is left.
    QTest::newRow("shortest part wins") << u"x(())"_s << u"x("_s;
    QTest::newRow("blank kept") << u"东区 (5)"_s << u"东区 "_s;
    QTest::newRow("text is the part") << u"(7)"_s << QString();
    QTest::newRow("empty brackets alone") << u"()"_s << QString();
    // A part with nothing between its brackets gives no name here, although IsCountedBranchNode
    // accepts the same text "x()" as a counted node.
    QTest::newRow("empty brackets too short") << u"x()"_s << QString();
    QTest::newRow("no brackets") << u"东区营业部"_s << QString();
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("not at the end") << u"a(1)b"_s << QString();
    QTest::newRow("no opening bracket") << u"abc)"_s << QString();
    QTest::newRow("reversed") << u"a)1("_s << QString();
    // The full-width brackets are other characters than the ASCII pair, so a branch name may hold
    // them without being taken for a count.
    QTest::newRow("full-width brackets") << u"东区（12）"_s << QString();
}

void tst_NodeScheme::nodeBranchName() {
    QFETCH(QString, text);
    QFETCH(QString, name);
    // QString compares a null and an empty string as equal, so the rows expecting QString() don't
    // tell the two apart.
    QCOMPARE(branches::NodeBranchName(text), name);
}

void tst_NodeScheme::isCountedBranchNode_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("counted");
    QTest::newRow("branch with count") << u"C1"_s << u"东区(12)"_s << true;
    QTest::newRow("deeper branch") << u"CCC4"_s << u"东一(0)"_s << true;
    // What stands between the brackets isn't looked at: a closing bracket at the end with an
    // opening one somewhere before it is enough.
    QTest::newRow("empty brackets") << u"C2"_s << u"x()"_s << true;
    QTest::newRow("brackets alone") << u"C2"_s << u"()"_s << true;
    // The key decides as well as the text. The root's key "A" is refused even when the company's
    // name happens to end in brackets.
    QTest::newRow("root with count") << u"A"_s << u"公司(3)"_s << false;
    QTest::newRow("lowercase key") << u"c1"_s << u"东区(12)"_s << false;
    QTest::newRow("empty key") << QString() << u"东区(12)"_s << false;
    QTest::newRow("bare name") << u"C1"_s << u"东区"_s << false;
    QTest::newRow("unclosed") << u"C1"_s << u"东区(12"_s << false;
    QTest::newRow("closing alone") << u"C1"_s << u")"_s << false;
    QTest::newRow("no opening before") << u"C1"_s << u"东区)"_s << false;
    QTest::newRow("opening after") << u"C1"_s << u")东区("_s << false;
    QTest::newRow("full-width brackets") << u"C1"_s << u"东区（12）"_s << false;
}

void tst_NodeScheme::isCountedBranchNode() {
    QFETCH(QString, key);
    QFETCH(QString, text);
    QFETCH(bool, counted);
    QCOMPARE(branches::IsCountedBranchNode(key, text), counted);
}

void tst_NodeScheme::rootText_data() {
    QTest::addColumn<QString>("companyName");
    QTest::addColumn<QString>("text");
    QTest::newRow("name") << u"恒信证券"_s << u"恒信证券"_s;
    QTest::newRow("trimmed") << u"  恒信 证券 "_s << u"恒信 证券"_s;
    QTest::newRow("missing") << QString() << u"公司"_s;
    // A null name and an empty one are both tried, since a missing company row and a blank field
    // can arrive as either. Both fall back to the fixed text.
    QTest::newRow("empty") << u""_s << u"公司"_s;
    QTest::newRow("blank") << u"   "_s << u"公司"_s;
}

void tst_NodeScheme::rootText() {
    QFETCH(QString, companyName);
    QFETCH(QString, text);
    // The counts are passed so that the build does write counts into texts; without them the check
    // that the root has none would prove nothing.
    const QHash<QString, qint64> counts{{u"东区"_s, 2}};
    const QList<Node> nodes = branches::buildNodes(companyName, {{1, u"东区"_s, u""_s, 1}}, &counts);
    QCOMPARE(nodes.size(), 2);
    QCOMPARE(nodes[0].key, u"A"_s);
    QCOMPARE(nodes[0].text, text);  // the root never carries a count
    QCOMPARE(nodes[0].picture, 1);
    QCOMPARE(nodes[0].parentKey, QString());
    QCOMPARE(nodes[0].branchName, QString());
}

void tst_NodeScheme::noBranchesGivesTheRootAlone() {
    const QHash<QString, qint64> counts;
    // An empty table and no table at all are different requests, but without branches both must
    // give the same single node. The cast gives both list entries one type, which the loop's
    // initializer list needs.
    for (const auto* c : {&counts, static_cast<const QHash<QString, qint64>*>(nullptr)}) {
        const QList<Node> nodes = branches::buildNodes(u"恒信证券"_s, {}, c);
        QCOMPARE(keys(nodes), QStringList{u"A"_s});
        QCOMPARE(texts(nodes), QStringList{u"恒信证券"_s});
    }
}

void tst_NodeScheme::keysIndexesAndPicturesByLevel() {
    // The rows jump between parents on purpose: the fourth belongs to the second first-level
    // branch, and the fifth goes back to the first. Numbers must follow the level, not the parent,
    // so 东二 becomes CC3 and doesn't restart at 1.
    const QList<Branch> rows{
        {1, u"东区"_s, u""_s, 1},     {2, u"西区"_s, u""_s, 1},     {3, u"东一"_s, u"东区"_s, 2},
        {4, u"西一"_s, u"西区"_s, 2}, {5, u"东二"_s, u"东区"_s, 2},
    };
    const QList<Node> nodes = branches::buildNodes(u"恒信证券"_s, rows, nullptr);
    // Node index = list position + 1: the root is 1, the k-th row is k + 1.
    QCOMPARE(keys(nodes), (QStringList{u"A"_s, u"C1"_s, u"C2"_s, u"CC1"_s, u"CC2"_s, u"CC3"_s}));
    QCOMPARE(pictures(nodes), (QList<int>{1, 2, 2, 3, 3, 3}));
    // The level-2 branch under the second level-1 branch hangs under C2.
    QCOMPARE(parents(nodes), (QStringList{QString(), u"A"_s, u"A"_s, u"C1"_s, u"C2"_s, u"C1"_s}));
    // The root takes position 0 of the nodes, so node k belongs to row k - 1. The branch name must
    // stay free of any count.
    for (int k = 1; k <= rows.size(); ++k) {
        QCOMPARE(nodes[k].branchName, rows[k - 1].name);
    }
}

void tst_NodeScheme::parentIsTheFirstEarlierRowOfThatName() {
    const QList<Branch> rows{
        {1, u"东区"_s, u""_s, 1},
        {2, u"东区"_s, u""_s, 1},             // a second row of the same name
        {3, u"东一"_s, u"东区"_s, 2},         // under the first of them
        {4, u"东二"_s, u" 东区\u3000"_s, 2},  // names link without their blanks
        {5, u"东三"_s, u"东四"_s, 2},         // named before it is read: no such branch yet
        {6, u"东四"_s, u"东四"_s, 2},         // itself is not an earlier row
        {7, u"东五"_s, u"东四"_s, 2},
        {8, u"  "_s, u""_s, 2},  // a blank name is no first-level branch's parent
        {9, u"东六"_s, u""_s, 2},
    };
    const QList<Node> nodes = branches::buildNodes(u"恒信证券"_s, rows, nullptr);
    // 东三 asks for 东四, which is only read one row later, so it falls back to the root. 东五 asks for
    // the same name after it was read and gets CC4, because 东四 is the fourth row of the second
    // level.
    QCOMPARE(parents(nodes), (QStringList{QString(), u"A"_s, u"A"_s, u"C1"_s, u"C1"_s, u"A"_s, u"A"_s,
                                          u"CC4"_s, u"A"_s, u"A"_s}));
}

void tst_NodeScheme::orphanHangsUnderTheRoot() {
    // A sub-branch whose parent is gone stays visible and clickable under the root, with
    // the key and picture of its level group.
    const QList<Branch> rows{{1, u"东区"_s, u""_s, 1}, {2, u"孤厅"_s, u"已删除"_s, 2}};
    const QHash<QString, qint64> counts{{u"孤厅"_s, 4}};
    const QList<Node> nodes = branches::buildNodes(u"恒信证券"_s, rows, &counts);
    // The key comes from the row's level and not from where the node hangs: 孤厅 is CC1 although its
    // parent is A.
    QCOMPARE(keys(nodes), (QStringList{u"A"_s, u"C1"_s, u"CC1"_s}));
    QCOMPARE(parents(nodes), (QStringList{QString(), u"A"_s, u"A"_s}));
    QCOMPARE(pictures(nodes), (QList<int>{1, 2, 3}));
    QCOMPARE(nodes[2].text, u"孤厅(4)"_s);
}

void tst_NodeScheme::levelGroupRisesByOnePerRow_data() {
    QTest::addColumn<QList<int>>("levels");
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QList<int>>("pictures");
    // The expected keys follow a group that starts at 1 and rises by one whenever a row's level is
    // above it. With 1,3,3 the groups are 1, 2, 3, so two rows of the same level end up in
    // different groups; with 2,2 the first row lifts it to 2 and the second stays there.
    QTest::newRow("1,3") << QList<int>{1, 3} << QStringList{u"A"_s, u"C1"_s, u"CC1"_s} << QList<int>{1, 2, 3};
    QTest::newRow("1,3,3") << QList<int>{1, 3, 3} << QStringList{u"A"_s, u"C1"_s, u"CC1"_s, u"CCC1"_s}
                           << QList<int>{1, 2, 3, 4};
    QTest::newRow("2,2") << QList<int>{2, 2} << QStringList{u"A"_s, u"CC1"_s, u"CC2"_s}
                         << QList<int>{1, 3, 3};
    QTest::newRow("1..5") << QList<int>{1, 2, 3, 4, 5}
                          << QStringList{u"A"_s, u"C1"_s, u"CC1"_s, u"CCC1"_s, u"CCCC1"_s, u"CCCCC1"_s}
                          << QList<int>{1, 2, 3, 4, 5, 6};
    // The parentheses matter: QList<int>{11, 1} would be a list of two values instead of eleven
    // ones. Eleven rows take the key's number past one digit.
    QTest::newRow("1 x 11") << QList<int>(11, 1)
                            << QStringList{u"A"_s,  u"C1"_s, u"C2"_s, u"C3"_s, u"C4"_s,  u"C5"_s,
                                           u"C6"_s, u"C7"_s, u"C8"_s, u"C9"_s, u"C10"_s, u"C11"_s}
                            << QList<int>{1, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2};
}

void tst_NodeScheme::levelGroupRisesByOnePerRow() {
    QFETCH(QList<int>, levels);
    QFETCH(QStringList, keys);
    QFETCH(QList<int>, pictures);
    QList<Branch> rows;
    for (int i = 0; i < levels.size(); ++i) {
        rows.append({i + 1, u"厅%1"_s.arg(i + 1), QString(), levels[i]});
    }
    const QList<Node> nodes = branches::buildNodes(u"恒信证券"_s, rows, nullptr);
    // The fetched locals hide the helper functions of the same names, hence the leading "::".
    QCOMPARE(::keys(nodes), keys);
    QCOMPARE(::pictures(nodes), pictures);
}

void tst_NodeScheme::textsWithAndWithoutCounts() {
    const QList<Branch> rows{
        {1, u" 东区 "_s, u""_s, 1},  // stored with blanks: the text is trimmed, the count by the stored name
        {2, u"西区"_s, u""_s, 1},
        {3, u"空厅"_s, u""_s, 1},
    };
    // The 99 under the trimmed name is a decoy: a lookup by the shown text instead of the stored
    // name would print it in place of 12. The count of 西区 doesn't fit in 32 bits.
    const QHash<QString, qint64> counts{{u" 东区 "_s, 12}, {u"西区"_s, 5'000'000'000}, {u"东区"_s, 99}};
    // 空厅 is missing from the table and still gets "(0)", whereas a null table leaves the brackets
    // off every branch.
    QCOMPARE(texts(branches::buildNodes(u"恒信证券"_s, rows, &counts)),
             (QStringList{u"恒信证券"_s, u"东区(12)"_s, u"西区(5000000000)"_s, u"空厅(0)"_s}));
    QCOMPARE(texts(branches::buildNodes(u"恒信证券"_s, rows, nullptr)),
             (QStringList{u"恒信证券"_s, u"东区"_s, u"西区"_s, u"空厅"_s}));
    // The texts read back through the scheme's own functions.
    const QList<Node> counted = branches::buildNodes(u"恒信证券"_s, rows, &counts);
    QCOMPARE(branches::NodeBranchName(counted[1].text), u"东区"_s);
    // "空厅(0)" is a counted node too, so a branch without clients is still recognised by its text.
    QVERIFY(branches::IsCountedBranchNode(counted[3].key, counted[3].text));
    QVERIFY(!branches::IsCountedBranchNode(counted[0].key, counted[0].text));
}

// No window is needed here, so a QCoreApplication is enough. The moc include below is required
// because the Q_OBJECT class is declared in this source file.
QTEST_GUILESS_MAIN(tst_NodeScheme)
#include "tst_nodescheme.moc"
