// The main window's branch tree as the keyboard and the mouse reach it: moving the current
// node with keys lists its clients, the head-count box follows Space, and a branch whose
// own name ends in brackets is found by its node whether or not its text carries a count.
#include <QCheckBox>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include "ListFixture.h"
#include "admin/frmBak.h"
#include "admin/frmCroInfo.h"
#include "app/CountTexts.h"
#include "branches/frmManage.h"
#include "branches/frmProperty.h"
#include "ui/Style.h"

using namespace Qt::StringLiterals;

namespace {

// Besides the fixture's company: 上海分公司(浦东) (C3, node 4) with two clients and
// 上海分公司 (C4) with one, which the name cut at its bracket would list instead.
struct BracketApp : ListApp {
    BracketApp() {
        exec(
            u"INSERT INTO 隶属营业厅 (id, 隶属营业厅, 上层营业厅, 层次) VALUES "
            u"(6, '上海分公司(浦东)', '', 1), (7, '上海分公司', '', 1)"_s);
        exec(
            u"INSERT INTO 客户详细资料 (客户编号, 姓名, 隶属营业厅) VALUES "
            u"('2001', '钱一', 6), ('2002', '钱二', 6), ('2003', '钱三', 7)"_s);
    }
};

const QString kPudong = u"上海分公司(浦东)"_s;

bool focusTree(frmInfo* w) {
    w->activateWindow();
    if (!QTest::qWaitForWindowActive(w)) {
        return false;
    }
    w->tvwManage->setFocus();
    return QTest::qWaitFor([w] { return w->tvwManage->hasFocus(); });
}

// Chooses a command of the pop-up menu that a right click on the node opens, with the mouse.
void choosePopUpCommand(frmInfo* w, const QString& key, int menu, int command) {
    clickNode(w, key, Qt::RightButton);
    QTRY_COMPARE(shownPopUp(w), w->mnuPopUp[menu]);
    QMenu* shown = w->mnuPopUp[menu];
    QAction* action = shown->actions().at(command);
    QVERIFY(action->isEnabled());
    QTest::mouseClick(shown, Qt::LeftButton, {}, shown->actionGeometry(action).center());
    QTRY_VERIFY(!shown->isVisible());
}

template <typename Window>
Window* openWindowOf(const ListApp& app) {
    for (QWidget* window : app.windows.list()) {
        if (auto* found = qobject_cast<Window*>(window)) {
            return found;
        }
    }
    return nullptr;
}

}  // namespace

class tst_frmInfoTree : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { ui::applyApplicationStyle(*qApp); }
    void keyboardListsTheCurrentNode_data();
    void keyboardListsTheCurrentNode();
    void spaceSwitchesHeadCounts();
    void branchNameEndingInBrackets_data();
    void branchNameEndingInBrackets();
    void rewrittenNodeCarriesItsCount();
    void anotherClerksClientsShowOnTheNextList();
    void menusOpenTheBranchWindows_data();
    void menusOpenTheBranchWindows();
    void branchDialogRebuildsTheTree();
    void namesWithBlanksLinkAndList();
    void companyMenuRenamesTheRoot();
    void restoreReloadsTheList();
};

void tst_frmInfoTree::keyboardListsTheCurrentNode_data() {
    QTest::addColumn<QList<int>>("keys");
    QTest::addColumn<QString>("node");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("status");

    // On screen, all expanded: 恒信证券, 东区, 东一, 西区, 西一, 西二.
    QTest::newRow("Down") << QList<int>{Qt::Key_Down} << u"C1"_s
                          << QStringList{u"李四"_s, u"王芳"_s, u"张伟"_s} << u"[营业厅:东区]共有3个人"_s;
    QTest::newRow("Down Down") << QList<int>{Qt::Key_Down, Qt::Key_Down} << u"CC3"_s << QStringList{u"孙七"_s}
                               << u"[营业厅:东一]共有1个人"_s;
    QTest::newRow("Down Right: the first child") << QList<int>{Qt::Key_Down, Qt::Key_Right} << u"CC3"_s
                                                 << QStringList{u"孙七"_s} << u"[营业厅:东一]共有1个人"_s;
    QTest::newRow("End") << QList<int>{Qt::Key_End} << u"CC2"_s << QStringList{}
                         << u"[营业厅:西二]共有0个人"_s;
    QTest::newRow("End Left: the parent")
        << QList<int>{Qt::Key_End, Qt::Key_Left} << u"C2"_s << QStringList{u"张三"_s, u"O'Neil"_s}
        << u"[营业厅:西区]共有2个人"_s;
    QTest::newRow("End Home: the company")
        << QList<int>{Qt::Key_End, Qt::Key_Home} << u"A"_s
        << QStringList{u"李四"_s,  u"王芳"_s,   u"张伟"_s, u"张三"_s, u"O'Neil"_s,
                       u"ONeil"_s, u"弓长张"_s, u"赵六"_s, u"孙七"_s, u"周八"_s}
        << u"[公司:恒信证券]共有10个人"_s;
}

void tst_frmInfoTree::keyboardListsTheCurrentNode() {
    QFETCH(QList<int>, keys);
    QFETCH(QString, node);
    QFETCH(QStringList, names);
    QFETCH(QString, status);
    ListApp app;
    QPointer<frmInfo> w = openWindow(app);
    QVERIFY(w);
    QVERIFY(focusTree(w));

    for (const int key : keys) {
        QTest::keyClick(w->tvwManage, Qt::Key(key));
        QVERIFY(loaded(w));
    }
    QCOMPARE(w->tvwManage->keyOf(w->tvwManage->currentItem()), node);
    QCOMPARE(app.session.SelectedBranchNode, node);
    QCOMPARE(gridColumn(w, u"姓名"_s), names);
    QCOMPARE(panel(w, 1), status);
    QCOMPARE(w->LastTreeButton, 2);  // it follows the mouse alone
}

void tst_frmInfoTree::spaceSwitchesHeadCounts() {
    ListApp app;
    QPointer<frmInfo> w = openWindow(app);
    QVERIFY(w);
    clickNode(w, u"C1"_s, Qt::LeftButton);
    QVERIFY(loaded(w));
    w->chkCount->setFocus();

    QTest::keyClick(w->chkCount, Qt::Key_Space);
    QVERIFY(!w->chkCount->isChecked());
    QVERIFY(!w->ShowCounts);
    QCOMPARE(nodeText(w, u"C1"_s), u"东区"_s);
    QVERIFY(loaded(w));
    QCOMPARE(panel(w, 1), u"[公司:恒信证券]共有10个人"_s);  // the rebuild lists the company

    QTest::keyClick(w->chkCount, Qt::Key_Space);
    QVERIFY(w->ShowCounts);
    QVERIFY(loaded(w));
    QCOMPARE(nodeText(w, u"C1"_s), u"东区(3)"_s);
}

void tst_frmInfoTree::branchNameEndingInBrackets_data() {
    QTest::addColumn<QString>("counts");  // shown, hidden, or shown but not counted yet
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("menu");  // -1: not checked, the counts come in meanwhile

    QTest::newRow("counts shown") << u"shown"_s << kPudong + u"(2)"_s << 0;
    QTest::newRow("counts hidden") << u"hidden"_s << kPudong << 1;
    QTest::newRow("counts not in yet") << u"counting"_s << kPudong << -1;
}

void tst_frmInfoTree::branchNameEndingInBrackets() {
    QFETCH(QString, counts);
    QFETCH(QString, text);
    QFETCH(int, menu);
    BracketApp app;
    QPointer<frmInfo> w = openWindow(app);
    QVERIFY(w);
    if (counts != u"shown"_s) {
        QTest::mouseClick(w->chkCount, Qt::LeftButton);
        QVERIFY(loaded(w));
    }
    if (counts == u"counting"_s) {
        QTest::mouseClick(w->chkCount, Qt::LeftButton);  // nothing in between lets the count in
        QVERIFY(w->countingHeads());
    }
    QCOMPARE(nodeText(w, u"C3"_s), text);

    clickNode(w, u"C3"_s, Qt::LeftButton);
    QCOMPARE(app.session.CurrentBranchName, kPudong);
    QVERIFY(loaded(w));
    QCOMPARE(gridColumn(w, u"姓名"_s), QStringList({u"钱一"_s, u"钱二"_s}));
    QCOMPARE(panel(w, 1), u"[营业厅:上海分公司(浦东)]共有2个人"_s);

    if (menu >= 0) {
        clickNode(w, u"C3"_s, Qt::RightButton);
        QTRY_COMPARE(shownPopUp(w), w->mnuPopUp[menu]);
        shownPopUp(w)->close();
    }
}

void tst_frmInfoTree::rewrittenNodeCarriesItsCount() {
    // With counts hidden, a save in the editor writes the branch's name and count: from then
    // on the node is a counted one.
    BracketApp app;
    QPointer<frmInfo> w = openWindow(app);
    QVERIFY(w);
    QTest::mouseClick(w->chkCount, Qt::LeftButton);
    QVERIFY(loaded(w));
    w->setTreeNodeText(4, kPudong + u"(2)"_s);  // as the editor does, by node number

    clickNode(w, u"C3"_s, Qt::LeftButton);
    QCOMPARE(app.session.CurrentBranchName, kPudong);
    QVERIFY(loaded(w));
    QCOMPARE(panel(w, 1), u"[营业厅:上海分公司(浦东)]共有2个人"_s);
    clickNode(w, u"C3"_s, Qt::RightButton);
    QTRY_COMPARE(shownPopUp(w), w->mnuPopUp[0]);
    shownPopUp(w)->close();
}

// Clients another clerk added and deleted since the tree was read: the click that lists the
// branch counts them on its node, and the company's list in the total.
void tst_frmInfoTree::anotherClerksClientsShowOnTheNextList() {
    ListApp app;
    QPointer<frmInfo> w = openWindow(app);
    QVERIFY(w);
    QCOMPARE(nodeText(w, u"C1"_s), u"东区(3)"_s);
    QCOMPARE(panel(w, 3), app::customerTotalText(10));
    app.exec(
        u"INSERT INTO 客户详细资料 (客户编号, 姓名, 隶属营业厅) VALUES ('3001', '孙一', 1), ('3002', '孙二', 1)"_s);
    app.exec(u"DELETE FROM 客户详细资料 WHERE 隶属营业厅 = 2"_s);
    const qint64 total = app.count(u"客户详细资料"_s);

    clickNode(w, u"C1"_s, Qt::LeftButton);
    QVERIFY(loaded(w));
    QCOMPARE(panel(w, 1), u"[营业厅:东区]共有5个人"_s);
    QCOMPARE(nodeText(w, u"C1"_s), u"东区(5)"_s);
    QCOMPARE(panel(w, 3), app::customerTotalText(10));  // the branch's list counts the branch alone

    clickNode(w, u"A"_s, Qt::LeftButton);
    QVERIFY(loaded(w));
    QCOMPARE(panel(w, 3), app::customerTotalText(total));
    QCOMPARE(app.session.CustomerCount, total);
}

void tst_frmInfoTree::menusOpenTheBranchWindows_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("shown");  // the branch the dialog shows; 属性: the view's caption
    QTest::newRow("menu 隶属营业厅") << u"menu"_s << u"东区"_s;
    QTest::newRow("toolbar 营业厅") << u"toolbar"_s << u"东区"_s;
    QTest::newRow("branch menu 营业厅编辑") << u"branch"_s << u"西一"_s;
    QTest::newRow("company menu 营业厅编辑") << u"company"_s << u"东区"_s;
    QTest::newRow("branch menu 属性, then 编辑...") << u"property"_s << u"西一"_s;
}

void tst_frmInfoTree::menusOpenTheBranchWindows() {
    QFETCH(QString, how);
    QFETCH(QString, shown);
    ListApp app;
    QPointer<frmInfo> w = openWindow(app);
    QVERIFY(w);
    w->tvwManage->expandAll();
    if (how == u"menu"_s) {
        w->mnuEdit[1]->trigger();
    } else if (how == u"toolbar"_s) {
        w->toolbarButton(2)->trigger();
    } else if (how == u"company"_s) {
        choosePopUpCommand(w, u"A"_s, 1, 1);
    } else {
        choosePopUpCommand(w, u"CC1"_s, 0, how == u"branch"_s ? 0 : 1);
    }
    QVERIFY(!w->isEnabled());
    if (how == u"property"_s) {
        QPointer<frmProperty> view = openWindowOf<frmProperty>(app);
        QVERIFY(view);
        QCOMPARE(view->windowTitle(), u"属性-西一"_s);
        QCOMPARE(view->parentWidget(), w.data());
        QTest::mouseClick(view->cmdEdit, Qt::LeftButton);
        QVERIFY(view);  // it stays open
    }
    QPointer<frmManage> dialog = openWindowOf<frmManage>(app);
    QVERIFY(dialog);
    QCOMPARE(dialog->parentWidget(), w.data());  // owned: above the main window, out of the task bar
    QCOMPARE(dialog->ShownBranchName, shown);
    QCOMPARE(dialog->txtUser0->text(), shown);
    QTest::mouseClick(dialog->cmdEnd, Qt::LeftButton);
    QTRY_VERIFY(!dialog);
    QVERIFY(w->isEnabled());
    if (QWidget* view = openWindowOf<frmProperty>(app)) {
        view->close();
    }
}

void tst_frmInfoTree::branchDialogRebuildsTheTree() {
    ListApp app;
    QPointer<frmInfo> w = openWindow(app);
    QVERIFY(w);
    clickNode(w, u"CC1"_s, Qt::LeftButton);
    QVERIFY(loaded(w));
    QCOMPARE(panel(w, 1), u"[营业厅:西一]共有3个人"_s);
    w->mnuEdit[1]->trigger();
    QPointer<frmManage> dialog = openWindowOf<frmManage>(app);
    QVERIFY(dialog);
    dialog->showBranchNamed(u"西区"_s);
    dialog->txtUser0->selectAll();
    type(dialog->txtUser0, u"西部"_s);
    QTest::mouseClick(dialog->cmdEdit[3], Qt::LeftButton);
    QCOMPARE(app.prompter.texts().last(), u"保存成功!"_s);
    // The tree is built again, the sub-branches under the new name, and the list shows the
    // whole company.
    QVERIFY(loaded(w));
    QCOMPARE(nodeText(w, u"C2"_s), u"西部(2)"_s);
    QCOMPARE(w->tvwManage->nodeByKey(u"CC1"_s)->parent(), w->tvwManage->nodeByKey(u"C2"_s));
    QCOMPARE(gridColumn(w, u"姓名"_s).size(), 10);
    QCOMPARE(panel(w, 2), u"公司营业厅数:5个"_s);

    // A delete runs beside the main window's own readers of the file, then the tree and the
    // list are built again.
    clickNode(w, u"CC1"_s, Qt::LeftButton);
    QVERIFY(loaded(w));
    app.prompter.clear();
    dialog->showBranchNamed(u"西一"_s);
    QTest::mouseClick(dialog->cmdEdit[2], Qt::LeftButton);
    QCOMPARE(app.prompter.asked.size(), 2);  // the two questions, no failure
    QVERIFY(loaded(w));
    QCOMPARE(w->tvwManage->nodeByKey(u"CC3"_s), nullptr);
    QCOMPARE(panel(w, 2), u"公司营业厅数:4个"_s);
    QCOMPARE(panel(w, 3), u"公司客户数:7个"_s);
    QCOMPARE(gridColumn(w, u"姓名"_s).size(), 7);
    dialog->close();
    QTRY_VERIFY(!dialog);
}

void tst_frmInfoTree::namesWithBlanksLinkAndList() {
    // An older program stored names with blanks around them.
    ListApp app;
    app.exec(u"UPDATE 隶属营业厅 SET 隶属营业厅 = ' 西区　' WHERE id = 2"_s);
    app.exec(u"UPDATE 隶属营业厅 SET 上层营业厅 = '西区 ' WHERE id = 3"_s);
    QPointer<frmInfo> w = openWindow(app);
    QVERIFY(w);
    QCOMPARE(nodeText(w, u"C2"_s), u"西区(2)"_s);
    QCOMPARE(w->tvwManage->nodeByKey(u"CC1"_s)->parent(), w->tvwManage->nodeByKey(u"C2"_s));
    QCOMPARE(w->tvwManage->nodeByKey(u"CC2"_s)->parent(), w->tvwManage->nodeByKey(u"C2"_s));
    clickNode(w, u"C2"_s, Qt::LeftButton);
    QVERIFY(loaded(w));
    QCOMPARE(app.session.CurrentBranchName, u"西区"_s);
    QCOMPARE(gridColumn(w, u"姓名"_s), (QStringList{u"张三"_s, u"O'Neil"_s}));
    QCOMPARE(panel(w, 1), u"[营业厅:西区]共有2个人"_s);
}

void tst_frmInfoTree::companyMenuRenamesTheRoot() {
    ListApp app;
    QPointer<frmInfo> w = openWindow(app);
    QVERIFY(w);
    choosePopUpCommand(w, u"A"_s, 1, 0);
    QPointer<frmCroInfo> dialog = openWindowOf<frmCroInfo>(app);
    QVERIFY(dialog);
    QCOMPARE(dialog->parentWidget(), w.data());
    QVERIFY(!w->isEnabled());
    QCOMPARE(dialog->txtInfo[0]->text(), u" 恒信证券 "_s);
    dialog->txtInfo[0]->selectAll();
    type(dialog->txtInfo[0], u"恒信证券股份有限公司"_s);
    QTest::mouseClick(dialog->cmdEdit[0], Qt::LeftButton);
    QCOMPARE(nodeText(w, u"A"_s), u"恒信证券股份有限公司"_s);  // at once, without a rebuild
    QCOMPARE(app.scalar(u"SELECT 公司名称 FROM 公司信息"_s).toString(), u"恒信证券股份有限公司"_s);
    QTest::mouseClick(dialog->cmdEdit[1], Qt::LeftButton);
    QTRY_VERIFY(!dialog);
    QVERIFY(w->isEnabled());
}

void tst_frmInfoTree::restoreReloadsTheList() {
    FILE_ONLY();  // a copy of the file
    // The list reads the restored file, not the one it replaced.
    ListApp app;
    QPointer<frmInfo> w = openWindow(app);
    QVERIFY(w);
    w->mnuOut[0]->trigger();
    QPointer<frmBak> dialog = openWindowOf<frmBak>(app);
    QVERIFY(dialog);
    QVERIFY(w->isEnabled());  // the backup dialog leaves the main window usable
    QTest::mouseClick(dialog->cmdBak, Qt::LeftButton);
    QCOMPARE(app.prompter.texts(), QStringList{u"备份成功!"_s});
    QVERIFY(loaded(w));
    QCOMPARE(gridColumn(w, u"姓名"_s).size(), 10);

    app.exec(u"DELETE FROM 客户详细资料 WHERE 客户编号 = '1001'"_s);
    w->ManageLoad(1);
    QVERIFY(loaded(w));
    QCOMPARE(gridColumn(w, u"姓名"_s).size(), 9);

    app.prompter.clear();
    QTest::mouseClick(dialog->Command1, Qt::LeftButton);
    QCOMPARE(app.prompter.texts(), QStringList{u"恢复成功!"_s});
    QVERIFY(loaded(w));
    QCOMPARE(gridColumn(w, u"姓名"_s).size(), 10);
    QVERIFY(gridColumn(w, u"姓名"_s).contains(u"张伟"_s));
    QCOMPARE(app.session.sharedConnection().isOpen(), true);
    dialog->close();
    QTRY_VERIFY(!dialog);
}

QTEST_MAIN(tst_frmInfoTree)
#include "tst_frminfotree.moc"
