// The branch tree control with its real widget: keyed nodes, indexes in the order of
// addition, pictures, branch names kept with the nodes, and the mouse, key and selection
// events in the order the main window relies on.
#include <QImage>
#include <QSignalSpy>
#include <QTest>

#include "branches/BranchTreeView.h"
#include "branches/NodeScheme.h"
#include "ui/ImageLists.h"

using namespace Qt::StringLiterals;
using branches::Branch;
using branches::BranchTreeView;
using branches::Node;

namespace {

// Root, two level-1 branches, and a level-2 branch under the FIRST of them, so that the
// order of addition (A, C1, C2, CC1) differs from the order on screen (A, C1, CC1, C2).
QList<Node> sampleNodes() {
    // 东一 has no entry here on purpose: counts are passed but lack that name, so its node reads
    // 东一(0), while 东区 reads 东区(12).
    const QHash<QString, qint64> counts{{u"东区"_s, 12}, {u"西区"_s, 3}};
    // The number in a key is not the branch id: 东一 has id 3 and its node is CC1, while 西区 with id
    // 2 is C2. Level 1 gives one C, level 2 gives two.
    return branches::buildNodes(
        u"恒信证券"_s, {{1, u"东区"_s, u""_s, 1}, {2, u"西区"_s, u""_s, 1}, {3, u"东一"_s, u"东区"_s, 2}},
        &counts);
}

// Icons cannot be compared by content, so both sides are drawn at one size and brought to one
// pixel format; QImage then compares pixel by pixel.
QImage imageOf(const QIcon& icon) {
    return icon.pixmap(QSize(16, 16)).toImage().convertToFormat(QImage::Format_ARGB32);
}

}  // namespace

// Each test gets its own shown tree from init. The control's four signals are flattened into one
// list of texts, because separate signal spies would show how often each fired but not their order
// relative to one another.
class tst_BranchTreeView : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void buildsKeyedNodes();
    void indexesFollowTheOrderOfAddition();
    void setNodeTextAndUnknownKeys();
    void rebuildReplacesEveryNode();
    void nodeRemovedByOtherMeansIsGone();
    void pressOnNodeClicksItBetweenPressAndRelease_data();
    void pressOnNodeClicksItBetweenPressAndRelease();
    void pressOnEmptySpaceClicksNoNode();
    void pressOnTheExpandMarkClicksNoNode();
    void mouseMovesOfTheCurrentNodeAreClicks_data();
    void mouseMovesOfTheCurrentNodeAreClicks();
    void otherMovesOfTheCurrentNodeAreReported();
    void nodesKeepTheirBranchNames();

private:
    // What the signals reported, oldest first. A test compares the whole list, so an extra or
    // missing event fails it as well as a wrong order.
    QStringList recorded;
    // Owned by the fixture, without a parent widget: made in init, deleted in cleanup.
    BranchTreeView* tree = nullptr;
};

// Runs before every test, and again before each data row. The tree is built before the signals are
// connected, so nothing from this first build can enter the record.
void tst_BranchTreeView::init() {
    recorded.clear();
    tree = new BranchTreeView;
    tree->resize(240, 300);
    tree->build(sampleNodes());
    connect(tree, &BranchTreeView::mousePressed, this,
            [this](int button) { recorded.append(u"press %1"_s.arg(button)); });
    connect(tree, &BranchTreeView::nodeClicked, this, [this](QTreeWidgetItem* node) {
        // The node is already current when the click is reported.
        recorded.append(u"click "_s + tree->keyOf(node) + u" current "_s + tree->keyOf(tree->currentItem()));
    });
    connect(tree, &BranchTreeView::mouseReleased, this, [this](int button, QPoint globalPos) {
        recorded.append(u"release %1 at %2,%3"_s.arg(button).arg(globalPos.x()).arg(globalPos.y()));
    });
    // Stands for a change of current node that no mouse press explains. The mouse tests expect no
    // such entry, which shows that one change is not reported both as a click and as a move.
    connect(tree, &BranchTreeView::currentNodeMoved, this,
            [this](QTreeWidgetItem* node) { recorded.append(u"moved "_s + tree->keyOf(node)); });
    tree->show();
    // The mouse tests press at positions taken from the laid-out rows and compare global
    // coordinates, so the window has to be up first.
    QVERIFY(QTest::qWaitForWindowExposed(tree));
}

void tst_BranchTreeView::cleanup() {
    delete tree;
    tree = nullptr;
}

void tst_BranchTreeView::buildsKeyedNodes() {
    QCOMPARE(tree->columnCount(), 1);
    QVERIFY(tree->isHeaderHidden());
    QCOMPARE(tree->nodeCount(), 4);
    QCOMPARE(tree->topLevelItemCount(), 1);

    QTreeWidgetItem* root = tree->nodeByKey(u"A"_s);
    QVERIFY(root);
    QCOMPARE(root, tree->topLevelItem(0));
    QCOMPARE(root->text(0), u"恒信证券"_s);
    QVERIFY(root->isExpanded());
    QCOMPARE(root->childCount(), 2);

    QTreeWidgetItem* c1 = tree->nodeByKey(u"C1"_s);
    QTreeWidgetItem* cc1 = tree->nodeByKey(u"CC1"_s);
    QVERIFY(c1 && cc1);
    QCOMPARE(c1->parent(), root);
    QCOMPARE(cc1->parent(), c1);
    QCOMPARE(c1->text(0), u"东区(12)"_s);
    QCOMPARE(cc1->text(0), u"东一(0)"_s);
    QVERIFY(!c1->isExpanded());  // branch nodes stay collapsed
    QCOMPARE(tree->keyOf(cc1), u"CC1"_s);

    // Each node shows its picture from the picture list.
    const QList<Node> nodes = sampleNodes();
    for (const Node& n : nodes) {
        QCOMPARE(imageOf(tree->nodeByKey(n.key)->icon(0)), imageOf(ui::iltPic::icon(n.picture)));
    }
    // The loop above would also pass if every picture were the same or blank; these two checks
    // rule that out for the company and the two levels.
    QVERIFY(imageOf(root->icon(0)) != imageOf(c1->icon(0)));
    QVERIFY(imageOf(c1->icon(0)) != imageOf(cc1->icon(0)));
}

void tst_BranchTreeView::indexesFollowTheOrderOfAddition() {
    const QStringList expected{u"A"_s, u"C1"_s, u"C2"_s, u"CC1"_s};
    QStringList byIndex;
    // Indexes run from 1 to nodeCount(), so 0, -1 and 5 are outside for four nodes and give null.
    for (int i = 1; i <= tree->nodeCount(); ++i) {
        byIndex.append(tree->keyOf(tree->nodeAt(i)));
    }
    QCOMPARE(byIndex, expected);
    QCOMPARE(tree->nodeAt(4), tree->nodeByKey(u"C1"_s)->child(0));  // on screen it is the third row
    QVERIFY(!tree->nodeAt(0));
    QVERIFY(!tree->nodeAt(5));
    QVERIFY(!tree->nodeAt(-1));
}

void tst_BranchTreeView::setNodeTextAndUnknownKeys() {
    QVERIFY(tree->setNodeText(u"CC1"_s, u"东一(7)"_s));
    QCOMPARE(tree->nodeAt(4)->text(0), u"东一(7)"_s);
    QVERIFY(tree->setNodeText(u"A"_s, u"新名称"_s));
    QCOMPARE(tree->nodeAt(1)->text(0), u"新名称"_s);
    QVERIFY(!tree->setNodeText(u"C9"_s, u"x"_s));
    QVERIFY(!tree->setNodeText(u"c1"_s, u"x"_s));  // keys are case-sensitive
    QVERIFY(!tree->nodeByKey(u"C9"_s));
    QVERIFY(!tree->nodeByKey(QString()));
    QCOMPARE(tree->keyOf(nullptr), QString());
    // The refused call with c1 must not have landed on C1, so its text is still the one from the
    // build.
    QCOMPARE(tree->nodeByKey(u"C1"_s)->text(0), u"东区(12)"_s);  // untouched
}

void tst_BranchTreeView::rebuildReplacesEveryNode() {
    // An empty company name gives the root the text 公司, and without counts the branch shows its
    // bare name, with no (0) behind it.
    tree->build(branches::buildNodes(QString(), {{5, u"南区"_s, u""_s, 1}}, nullptr));
    QCOMPARE(tree->nodeCount(), 2);
    QCOMPARE(tree->topLevelItemCount(), 1);
    QCOMPARE(tree->nodeAt(1)->text(0), u"公司"_s);
    QCOMPARE(tree->nodeAt(2)->text(0), u"南区"_s);
    QVERIFY(!tree->nodeByKey(u"C2"_s));
    QVERIFY(!tree->nodeAt(3));

    // An empty list leaves no nodes at all, not even a company root.
    tree->build({});
    QCOMPARE(tree->nodeCount(), 0);
    QCOMPARE(tree->topLevelItemCount(), 0);
    QVERIFY(!tree->nodeAt(1));
}

// Nodes can vanish without build being called, since deleting an item or calling clear() is plain
// QTreeWidget use. Lookups by key and by index must follow: with C1 and CC1 gone, the later nodes
// close up and C2 moves from index 3 to 2.
void tst_BranchTreeView::nodeRemovedByOtherMeansIsGone() {
    delete tree->nodeByKey(u"C1"_s);  // takes CC1 with it
    QCOMPARE(tree->nodeCount(), 2);
    QVERIFY(!tree->nodeByKey(u"CC1"_s));
    QCOMPARE(tree->keyOf(tree->nodeAt(2)), u"C2"_s);
    tree->clear();
    QCOMPARE(tree->nodeCount(), 0);
    QVERIFY(!tree->nodeByKey(u"A"_s));
}

void tst_BranchTreeView::pressOnNodeClicksItBetweenPressAndRelease_data() {
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::addColumn<int>("number");
    QTest::newRow("left") << Qt::LeftButton << 1;
    QTest::newRow("right") << Qt::RightButton << 2;
}

void tst_BranchTreeView::pressOnNodeClicksItBetweenPressAndRelease() {
    QFETCH(Qt::MouseButton, button);
    QFETCH(int, number);
    QTreeWidgetItem* node = tree->nodeByKey(u"C2"_s);
    // The company is already current after a build, so this call records nothing; it only makes
    // sure that the press on C2 is a real change.
    tree->setCurrentItem(tree->nodeByKey(u"A"_s));
    const QPoint at = tree->visualItemRect(node).center();
    QWidget* viewport = tree->viewport();

    QTest::mousePress(viewport, button, {}, at);
    // Compared before the release, which proves that the click is reported during the press and
    // does not wait for the button to come up.
    QCOMPARE(recorded, (QStringList{u"press %1"_s.arg(number), u"click C2 current C2"_s}));
    QCOMPARE(tree->currentItem(), node);
    QVERIFY(node->isSelected());

    QTest::mouseRelease(viewport, button, {}, at);
    const QPoint global = viewport->mapToGlobal(at);
    QCOMPARE(recorded, (QStringList{u"press %1"_s.arg(number), u"click C2 current C2"_s,
                                    u"release %1 at %2,%3"_s.arg(number).arg(global.x()).arg(global.y())}));
}

void tst_BranchTreeView::pressOnEmptySpaceClicksNoNode() {
    QWidget* viewport = tree->viewport();
    const QRect last = tree->visualItemRect(tree->nodeByKey(u"C2"_s));
    // C1 is collapsed, so C2 is the last row on screen. Three row heights below it is empty, and
    // the two checks that follow make sure the point is still inside the viewport and on no item.
    const QPoint below(last.center().x(), last.bottom() + 3 * last.height());
    QVERIFY(viewport->rect().contains(below));
    QVERIFY(!tree->itemAt(below));
    for (const Qt::MouseButton button : {Qt::LeftButton, Qt::RightButton}) {
        recorded.clear();
        QTest::mousePress(viewport, button, {}, below);
        QTest::mouseRelease(viewport, button, {}, below);
        const int number = button == Qt::LeftButton ? 1 : 2;
        const QPoint global = viewport->mapToGlobal(below);
        QCOMPARE(recorded,
                 (QStringList{u"press %1"_s.arg(number),
                              u"release %1 at %2,%3"_s.arg(number).arg(global.x()).arg(global.y())}));
    }
}

void tst_BranchTreeView::pressOnTheExpandMarkClicksNoNode() {
    QTreeWidgetItem* c1 = tree->nodeByKey(u"C1"_s);
    tree->setCurrentItem(tree->nodeByKey(u"A"_s));
    const QRect rect = tree->visualItemRect(c1);
    // Half an indentation left of the node's rectangle is where the expand mark of a node with
    // children sits.
    const QPoint mark(rect.left() - tree->indentation() / 2, rect.center().y());
    QCOMPARE(tree->itemAt(mark), c1);  // the row is C1's, but the press is beside the node
    QTest::mousePress(tree->viewport(), Qt::LeftButton, {}, mark);
    QTest::mouseRelease(tree->viewport(), Qt::LeftButton, {}, mark);
    QCOMPARE(recorded.size(), 2);
    QCOMPARE(recorded.at(0), u"press 1"_s);
    QVERIFY(recorded.at(1).startsWith(u"release 1"_s));
    // The press on the mark must leave the current node alone as well as report no click.
    QCOMPARE(tree->keyOf(tree->currentItem()), u"A"_s);
}

void tst_BranchTreeView::mouseMovesOfTheCurrentNodeAreClicks_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<QStringList>("expected");  // between the press and the release
    QTest::newRow("press on the node") << u"on"_s << QStringList{u"press 1"_s, u"click CC1 current CC1"_s};
    // Left of a node without children there is no expand mark: the press lands on its row.
    QTest::newRow("press beside a leaf")
        << u"beside"_s << QStringList{u"press 1"_s, u"click CC1 current CC1"_s};
    QTest::newRow("drag from node to node")
        << u"drag"_s << QStringList{u"press 1"_s, u"click C1 current C1"_s, u"click CC1 current CC1"_s};
}

void tst_BranchTreeView::mouseMovesOfTheCurrentNodeAreClicks() {
    QFETCH(QString, how);
    QFETCH(QStringList, expected);
    // CC1 lies under the collapsed C1 and has no rectangle on screen until its parent is open.
    tree->expandAll();
    const QRect c1 = tree->visualItemRect(tree->nodeByKey(u"C1"_s));
    const QRect cc1 = tree->visualItemRect(tree->nodeByKey(u"CC1"_s));
    QWidget* viewport = tree->viewport();
    QPoint end = cc1.center();
    if (how == u"beside"_s) {
        // The same offset as for an expand mark, but CC1 has no children, so here the press counts
        // as one on the node.
        end = QPoint(cc1.left() - tree->indentation() / 2, cc1.center().y());
        QCOMPARE(tree->itemAt(end), tree->nodeByKey(u"CC1"_s));
    }

    if (how == u"drag"_s) {
        QTest::mousePress(viewport, Qt::LeftButton, {}, c1.center());
        // The left button is still down, so this move drags the current node from C1 to CC1: one
        // press, two clicks.
        QTest::mouseMove(viewport, end);
    } else {
        QTest::mousePress(viewport, Qt::LeftButton, {}, end);
    }
    QCOMPARE(recorded, expected);  // once each, none of them reported as moved otherwise
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, end);
    QCOMPARE(tree->keyOf(tree->currentItem()), u"CC1"_s);
}

void tst_BranchTreeView::otherMovesOfTheCurrentNodeAreReported() {
    // A build leaves the company current, and reports nothing.
    tree->build(sampleNodes());
    // With C1 open the rows are A, C1, CC1, C2, which the key steps below walk through.
    tree->expandAll();
    QCOMPARE(tree->keyOf(tree->currentItem()), u"A"_s);
    QVERIFY(recorded.isEmpty());

    QTest::keyClick(tree, Qt::Key_Down);
    QTest::keyClick(tree, Qt::Key_Down);
    QTest::keyClick(tree, Qt::Key_Left);  // from a leaf to its parent
    QTest::keyClick(tree, Qt::Key_Left);  // closes it, and stays
    QTest::keyClick(tree, Qt::Key_End);
    tree->setCurrentItem(tree->nodeByKey(u"A"_s));
    // A reader's selection makes the node current.
    tree->selectionModel()->select(tree->indexFromItem(tree->nodeByKey(u"C1"_s)),
                                   QItemSelectionModel::ClearAndSelect);
    // Seven steps give six entries: Down to C1, Down to CC1, Left to C1, Left again only collapses
    // it, End to C2, then the two moves made by code.
    QCOMPARE(recorded, (QStringList{u"moved C1"_s, u"moved CC1"_s, u"moved C1"_s, u"moved C2"_s, u"moved A"_s,
                                    u"moved C1"_s}));
}

void tst_BranchTreeView::nodesKeepTheirBranchNames() {
    // Counted or not, the node knows its branch; a rewrite after a save gives it a count.
    const QList<Branch> rows{{1, u" 上海分公司(浦东) "_s, u""_s, 1}};
    tree->build(branches::buildNodes(u"恒信证券"_s, rows, nullptr));
    QTreeWidgetItem* node = tree->nodeByKey(u"C1"_s);
    QCOMPARE(node->text(0), u"上海分公司(浦东)"_s);
    QCOMPARE(tree->branchNameOf(node), u"上海分公司(浦东)"_s);
    QVERIFY(!tree->isCountedBranchNode(node));
    QCOMPARE(tree->branchNameOf(tree->nodeByKey(u"A"_s)), QString());

    QVERIFY(tree->setNodeText(u"C1"_s, u"上海分公司(浦东)(4)"_s));
    QVERIFY(tree->isCountedBranchNode(node));
    // The false takes the counted state back along with the text, while the branch name stays as
    // it was through both rewrites.
    tree->setNodeText(node, u"上海分公司(浦东)"_s, false);
    QVERIFY(!tree->isCountedBranchNode(node));
    QCOMPARE(tree->branchNameOf(node), u"上海分公司(浦东)"_s);

    // The count is filed under the name as stored, blanks included, and still reaches the node,
    // whose text shows the trimmed name.
    const QHash<QString, qint64> counts{{rows[0].name, 4}};
    tree->build(branches::buildNodes(u"恒信证券"_s, rows, &counts));
    node = tree->nodeByKey(u"C1"_s);
    QCOMPARE(node->text(0), u"上海分公司(浦东)(4)"_s);
    QVERIFY(tree->isCountedBranchNode(node));
    // Passing counts does not make the company node a counted branch.
    QVERIFY(!tree->isCountedBranchNode(tree->nodeByKey(u"A"_s)));
}

// Real widgets need a QApplication, which this main creates.
QTEST_MAIN(tst_BranchTreeView)
#include "tst_branchtreeview.moc"
