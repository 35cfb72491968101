// The main window's customer list, search bar and branch tree on a real database file,
// driven through the real widgets: tree clicks with either button, the head-count switch,
// typing into the search box, both search modes, header clicks, failures.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <limits>
#include <utility>

#include "ListFixture.h"

using namespace Qt::StringLiterals;

class tst_CustomerList : public QObject {
    Q_OBJECT
private slots:
    void treeAndTotals();
    void idleWindowHoldsFewConnections();
    void staleLoadIsCancelledOnTheServer();
    void headCountsSwitch();
    void leftClicks();
    void rightClicksAndPopUps();
    void searchByColumn_data();
    void searchByColumn();
    void searchByPinyin_data();
    void searchByPinyin();
    void valueTheColumnCannotHoldIsRefused_data();
    void valueTheColumnCannotHoldIsRefused();
    void typingSearchesEveryKeystroke();
    void clearingTheBoxListsEveryone();
    void companyClickAfterSearchKeepsColumns();
    void searchOnADateColumnComparesDates();
    void dateWithTimeIsOnItsDay_data();
    void dateWithTimeIsOnItsDay();
    void contractSearch_data();
    void contractSearch();
    void sortKeepsTheSearch();
    void equalKeysListInNumberOrder();
    void namesSortInPinyinOrder();
    void scrollsThroughALongList();
    void endAfterSortIsTheLastRow();
    void rowIdsKeepEveryId_data();
    void rowIdsKeepEveryId();
    void failingLoadShowsTheError();
    void failingBuildShowsTheRunError();
};

void tst_CustomerList::treeAndTotals() {
    ListApp app;
    QPointer<frmInfo> w = openWindow(app);
    QVERIFY(w);
    branches::BranchTreeView* tree = w->tvwManage;

    QCOMPARE(tree->nodeCount(), 6);
    const QStringList keys = {u"A"_s, u"C1"_s, u"C2"_s, u"CC1"_s, u"CC2"_s, u"CC3"_s};
    for (int i = 0; i < keys.size(); ++i) {
        QCOMPARE(tree->keyOf(tree->nodeAt(i + 1)), keys[i]);
    }
    QCOMPARE(nodeText(w, u"A"_s), u"恒信证券"_s);
    // A parent's count leaves out its sub-branches; a branch without clients shows (0).
    QCOMPARE(nodeText(w, u"C1"_s), u"东区(3)"_s);
    QCOMPARE(nodeText(w, u"C2"_s), u"西区(2)"_s);
    QCOMPARE(nodeText(w, u"CC1"_s), u"西一(3)"_s);
    QCOMPARE(nodeText(w, u"CC2"_s), u"西二(0)"_s);
    QCOMPARE(nodeText(w, u"CC3"_s), u"东一(1)"_s);
    QCOMPARE(tree->keyOf(tree->nodeByKey(u"CC1"_s)->parent()), u"C2"_s);
    QCOMPARE(tree->keyOf(tree->nodeByKey(u"CC3"_s)->parent()), u"C1"_s);

    QCOMPARE(panel(w, 2), u"公司营业厅数:5个"_s);
    QCOMPARE(panel(w, 3), u"公司客户数:10个"_s);  // the client whose branch is gone counts too
    QCOMPARE(app.session.BranchCount, 5);
    QCOMPARE(app.session.CustomerCount, 10);
    QCOMPARE(panel(w, 1), u"[公司:恒信证券]共有10个人"_s);
    QCOMPARE(w->listState().ListCount, 10);
    QCOMPARE(gridColumns(w), w->listModel()->viewColumns());
    QCOMPARE(gridColumn(w, u"客户编号"_s),
             QStringList({u"001"_s, u"0011"_s, u"1001"_s, u"1002"_s, u"1003"_s, u"1004"_s, u"1005"_s,
                          u"1006"_s, u"1007"_s, u"1008"_s}));
    QCOMPARE(gridColumn(w, u"隶属营业厅"_s).last(), QString());
}

void tst_CustomerList::headCountsSwitch() {
    ListApp app;
    QPointer<frmInfo> w = openWindow(app);
    QVERIFY(w);
    clickNode(w, u"C1"_s, Qt::LeftButton);
    QVERIFY(loaded(w));
    QCOMPARE(w->listModel()->rowCount(), 3);

    // A client another program adds meanwhile is in the company's total, which is counted
    // beside the window, with head counts or without.
    app.exec(u"INSERT INTO 客户详细资料 (客户编号, 姓名, 隶属营业厅) VALUES ('1009', '新人', 4)"_s);
    QTest::mouseClick(w->chkCount, Qt::LeftButton);
    QVERIFY(!w->ShowCounts);
    QCOMPARE(nodeText(w, u"C1"_s), u"东区"_s);
    QCOMPARE(nodeText(w, u"CC2"_s), u"西二"_s);
    QVERIFY(loaded(w));
    QCOMPARE(w->listModel()->rowCount(), 11);  // the rebuild lists the whole company
    QCOMPARE(panel(w, 1), u"[公司:恒信证券]共有11个人"_s);
    QCOMPARE(panel(w, 2), u"公司营业厅数:5个"_s);
    QCOMPARE(panel(w, 3), u"公司客户数:11个"_s);
    QCOMPARE(app.session.CustomerCount, 11);
    QCOMPARE(nodeText(w, u"CC2"_s), u"西二"_s);

    // The counts come in once counted, off the window's thread.
    QTest::mouseClick(w->chkCount, Qt::LeftButton);
    QVERIFY(w->ShowCounts);
    QVERIFY(loaded(w));
    QCOMPARE(nodeText(w, u"C1"_s), u"东区(3)"_s);
    QCOMPARE(nodeText(w, u"CC2"_s), u"西二(1)"_s);
    QCOMPARE(panel(w, 3), u"公司客户数:11个"_s);
    QCOMPARE(app.session.CustomerCount, 11);
}

void tst_CustomerList::leftClicks() {
    ListApp app;
    QPointer<frmInfo> w = openWindow(app);
    QVERIFY(w);
    // Before any press on the tree a click only selects: the last button starts as the right one.
    QCOMPARE(w->LastTreeButton, 2);

    clickNode(w, u"C1"_s, Qt::LeftButton);
    QCOMPARE(w->LastTreeButton, 1);
    QCOMPARE(app.session.SelectedBranchNode, u"C1"_s);
    QCOMPARE(app.session.CurrentBranchName, u"东区"_s);
    QVERIFY(loaded(w));
    QCOMPARE(gridColumn(w, u"姓名"_s), QStringList({u"李四"_s, u"王芳"_s, u"张伟"_s}));
    QCOMPARE(panel(w, 1), u"[营业厅:东区]共有3个人"_s);

    clickNode(w, u"CC2"_s, Qt::LeftButton);  // no clients
    QVERIFY(loaded(w));
    QCOMPARE(w->listModel()->rowCount(), 0);
    QCOMPARE(w->listState().ListCount, 0);
    QCOMPARE(panel(w, 1), u"[营业厅:西二]共有0个人"_s);

    // A node without a count is taken by its whole text.
    QTest::mouseClick(w->chkCount, Qt::LeftButton);
    QVERIFY(loaded(w));
    clickNode(w, u"CC1"_s, Qt::LeftButton);
    QCOMPARE(app.session.CurrentBranchName, u"西一"_s);
    QVERIFY(loaded(w));
    QCOMPARE(panel(w, 1), u"[营业厅:西一]共有3个人"_s);

    clickNode(w, u"A"_s, Qt::LeftButton);
    QVERIFY(loaded(w));
    QCOMPARE(app.session.SelectedBranchNode, u"A"_s);
    QCOMPARE(app.session.CurrentBranchName, u"西一"_s);  // only a branch click sets it
    QCOMPARE(panel(w, 1), u"[公司:恒信证券]共有10个人"_s);
}

void tst_CustomerList::rightClicksAndPopUps() {
    ListApp app;
    QPointer<frmInfo> w = openWindow(app);
    QVERIFY(w);
    clickNode(w, u"C1"_s, Qt::LeftButton);
    QVERIFY(loaded(w));
    const QString listed = panel(w, 1);

    struct Case {
        QString key;
        bool counts;
        int menu;
    };
    for (const Case& c : {Case{u"C2"_s, true, 0}, Case{u"A"_s, true, 1}, Case{u"CC1"_s, false, 1}}) {
        if (w->ShowCounts != c.counts) {
            QTest::mouseClick(w->chkCount, Qt::LeftButton);
            QVERIFY(loaded(w));
        }
        const QString before = panel(w, 1);
        clickNode(w, c.key, Qt::RightButton);
        QCOMPARE(w->LastTreeButton, 2);
        QCOMPARE(app.session.SelectedBranchNode, c.key);
        QVERIFY(!w->listModel()->isLoading());  // a right click does not reload the list
        QCOMPARE(panel(w, 1), before);
        QTRY_COMPARE(shownPopUp(w), w->mnuPopUp[c.menu]);
        shownPopUp(w)->close();
    }
    QCOMPARE(app.session.CurrentBranchName, u"东区"_s);
    QCOMPARE(listed, u"[营业厅:东区]共有3个人"_s);

    QCOMPARE(w->mnuPopUp[0]->title(), u"popMenu"_s);
    QStringList captions;
    for (const QAction* a : w->mnuPopMenuA + w->mnuPopMenuB) {
        captions.append(a->text());
        QVERIFY(a->isEnabled());
    }
    QCOMPARE(captions, QStringList({u"营业厅编辑(&E)..."_s, u"属性(&R)"_s, u"证券公司属性(&R)..."_s,
                                    u"营业厅编辑(&E)..."_s}));

    // After a rebuild the old selection is gone: the company menu.
    QTest::mouseClick(w->chkCount, Qt::LeftButton);
    QVERIFY(loaded(w));
    clickNode(w, u"C2"_s, Qt::RightButton);
    QTRY_COMPARE(shownPopUp(w), w->mnuPopUp[0]);
    shownPopUp(w)->close();
    w->AddTreeView();
    QVERIFY(loaded(w));
    QVERIFY(app.session.SelectedBranchNode.isEmpty());
    QTest::mouseClick(w->tvwManage->viewport(), Qt::RightButton, {},
                      QPoint(w->tvwManage->viewport()->width() - 2, w->tvwManage->viewport()->height() - 2));
    QTRY_COMPARE(shownPopUp(w), w->mnuPopUp[1]);
    shownPopUp(w)->close();
}

namespace {

// A search through the search bar, what the grid shows and the clients it lists.
void addSearchColumns() {
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("op");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QStringList>("columns");
    QTest::addColumn<QStringList>("numbers");
}

}  // namespace

void tst_CustomerList::searchByColumn_data() {
    addSearchColumns();

    const QStringList three = {u"客户编号"_s, u"隶属营业厅"_s, u"姓名"_s};
    QTest::newRow("张 anywhere in the name")
        << u"姓名"_s << u"Like "_s << u"张"_s << three << QStringList{u"1001"_s, u"1002"_s, u"1005"_s};
    QTest::newRow("= 001 is that text exactly")
        << u"客户编号"_s << u"= "_s << u"001"_s << three << QStringList{u"001"_s};
    QTest::newRow("a quote is searched for literally")
        << u"姓名"_s << u"Like "_s << u"O'N"_s << three << QStringList{u"1003"_s};
    QTest::newRow("blanks around the value are dropped")
        << u"姓名"_s << u"= "_s << u"  O'Neil "_s << three << QStringList{u"1003"_s};
    QTest::newRow("another column comes fourth")
        << u"联系电话"_s << u"Like "_s << u"138"_s << (three + QStringList{u"联系电话"_s})
        << QStringList{u"001"_s, u"1001"_s};
    QTest::newRow("by branch name") << u"隶属营业厅"_s << u"= "_s << u"东区"_s << three
                                    << QStringList{u"001"_s, u"0011"_s, u"1001"_s};
    QTest::newRow("<> leaves out the empty")
        << u"联系电话"_s << u"<>"_s << u"13800000001"_s << (three + QStringList{u"联系电话"_s})
        << QStringList{u"001"_s, u"1002"_s};
    QTest::newRow("nothing found") << u"姓名"_s << u"Like "_s << u"龘"_s << three << QStringList{};
    QTest::newRow("full-width blanks are blanks") << u"姓名"_s << u"Like "_s << u"\u3000张\u3000"_s << three
                                                  << QStringList{u"1001"_s, u"1002"_s, u"1005"_s};
    QTest::newRow("_ stands for any one character")
        << u"姓名"_s << u"Like "_s << u"O_N"_s << three << QStringList{u"1003"_s};
    QTest::newRow("% stands for any run of characters")
        << u"姓名"_s << u"Like "_s << u"张%伟"_s << three << QStringList{u"1001"_s};
    QTest::newRow("= is blind to the case of letters")
        << u"电子邮件"_s << u"= "_s << u"Wang.Li@Example.COM"_s << (three + QStringList{u"电子邮件"_s})
        << QStringList{u"1001"_s};
    // As texts "9" would come after "36".
    QTest::newRow("numbers compare as numbers")
        << u"年龄"_s << u" > "_s << u"9"_s << (three + QStringList{u"年龄"_s})
        << QStringList{u"001"_s, u"0011"_s, u"1001"_s};
}

void tst_CustomerList::valueTheColumnCannotHoldIsRefused_data() {
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("op");
    QTest::addColumn<QString>("value");
    QTest::newRow("a number column and letters") << u"年龄"_s << u" < "_s << u"abc"_s;
    QTest::newRow("a number column and a half number") << u"配偶年龄"_s << u"= "_s << u"x3"_s;
    QTest::newRow("an impossible date") << u"出生日期"_s << u" < "_s << u"1980-13-45"_s;
    QTest::newRow("a year alone") << u"合同终止日期"_s << u">="_s << u"1980"_s;
}

void tst_CustomerList::valueTheColumnCannotHoldIsRefused() {
    QFETCH(QString, column);
    QFETCH(QString, op);
    QFETCH(QString, value);
    ListApp app;
    QPointer<frmInfo> w = openWindow(app);
    QVERIFY(w);
    clickNode(w, u"C1"_s, Qt::LeftButton);
    QVERIFY(loaded(w));
    const QStringList before = gridColumn(w, u"客户编号"_s);
    const mainwin::ListState state = w->listState();

    search(w, column, op, value);
    QVERIFY(loaded(w));
    QVERIFY2(panel(w, 1).startsWith(u"错误：“%1”是"_s.arg(column)) && panel(w, 1).contains(value),
             qPrintable(panel(w, 1)));
    QCOMPARE(gridColumns(w), w->listModel()->viewColumns());
    QCOMPARE(gridColumn(w, u"客户编号"_s), before);
    QCOMPARE(w->listState().ListFilter, state.ListFilter);
    QCOMPARE(w->listState().ListColumns, state.ListColumns);

    // Like looks into the text of any column.
    w->cboFind[2]->setCurrentIndex(0);
    QTest::keyClick(w->txtFind, Qt::Key_Return);
    QVERIFY(loaded(w));
    QVERIFY2(panel(w, 1).startsWith(u"查询"_s), qPrintable(panel(w, 1)));
}

namespace {

// Searches through the search bar as the data row says and checks what the window lists.
void searchAndCheck(ListApp& app, qint64 clients) {
    QFETCH(QString, column);
    QFETCH(QString, op);
    QFETCH(QString, value);
    QFETCH(QStringList, columns);
    QFETCH(QStringList, numbers);
    QPointer<frmInfo> w = openWindow(app);
    QVERIFY(w);

    search(w, column, op, value);
    QVERIFY(loaded(w));
    QCOMPARE(gridColumns(w), columns);
    QCOMPARE(gridColumn(w, u"客户编号"_s), numbers);
    QCOMPARE(w->listState().ListCount, numbers.size());
    QCOMPARE(panel(w, 1), u"查询 [客户详细资料-%1] 找到符合条件的记录%2条"_s.arg(column).arg(numbers.size()));
    QCOMPARE(app.session.CustomerCount, clients);  // a search leaves the company totals alone
}

}  // namespace

void tst_CustomerList::searchByColumn() {
    ListApp app;
    searchAndCheck(app, 10);
}

// Latin letters typed for a name find it by its pinyin too: 张伟 reads zhang wei, 弓长张 gong
// zhang zhang, 赵六 zhao liu, 周八 zhou ba, 孙七's spouse 单丽 shan li, 内田 nei tian.
void tst_CustomerList::searchByPinyin_data() {
    addSearchColumns();
    const QStringList three = {u"客户编号"_s, u"隶属营业厅"_s, u"姓名"_s};
    const auto name = [&](const char* tag, const QString& value, const QStringList& numbers) {
        QTest::newRow(tag) << u"姓名"_s << u"Like "_s << value << three << numbers;
    };
    name("initials", u"zw"_s, {u"1001"_s});
    name("the whole pinyin", u"zhangwei"_s, {u"1001"_s});
    name("the whole pinyin, a blank between", u"zhang wei"_s, {u"1001"_s});
    name("a full-width blank between", u"zhang\u3000wei"_s, {u"1001"_s});
    name("a syllable, then an initial", u"zhangw"_s, {u"1001"_s});
    name("an initial, then a syllable", u"zsan"_s, {u"1002"_s});
    name("capitals", u"ZS"_s, {u"1002"_s});
    name("the first syllable", u"zhang"_s, {u"1001"_s, u"1002"_s});
    name("the start of the first syllable", u"zh"_s, {u"1001"_s, u"1002"_s, u"1006"_s, u"1008"_s});
    name("from the second syllable", u"wei"_s, {});
    name("the text and the pinyin", u"nei"_s, {u"1003"_s, u"1004"_s, u"1009"_s});
    name("the text, its blanks as typed", u"anna\u3000 LEE"_s, {u"1010"_s});
    name("neither", u"zx"_s, {});
    QTest::newRow("the spouse's name, its surname as a surname")
        << u"配偶姓名"_s << u"Like "_s << u"sl"_s << (three + QStringList{u"配偶姓名"_s})
        << QStringList{u"1007"_s};
    QTest::newRow("= compares the text alone")
        << u"姓名"_s << u"= "_s << u"zhangwei"_s << three << QStringList{};
    QTest::newRow("other columns, the text alone")
        << u"电子邮件"_s << u"Like "_s << u"wl"_s << (three + QStringList{u"电子邮件"_s}) << QStringList{};
}

void tst_CustomerList::searchByPinyin() {
    ListApp app;
    app.exec(
        u"INSERT INTO 客户详细资料 (客户编号, 姓名, 隶属营业厅) VALUES ('1009', '内田', 2), "
        u"('1010', 'Li Anna\u3000 Lee', 2)"_s);
    app.exec(u"UPDATE 客户详细资料 SET 配偶姓名 = '单丽', 姓名拼音 = NULL WHERE 客户编号 = '1007'"_s);
    app.fillReadings();
    searchAndCheck(app, 12);
}

void tst_CustomerList::typingSearchesEveryKeystroke() {
    ListApp app;
    QPointer<frmInfo> w = openWindow(app);
    QVERIFY(w);
    pick(w->cboFind[1], u"姓名"_s);
    QVERIFY(loaded(w));
    int firstScreens = 0;
    connect(w->listModel(), &db::CustomerListModel::firstPageArrived, w, [&] { ++firstScreens; });

    // Two keystrokes before the first load could answer: the first load is dropped unseen and
    // the grid shows the latest text's result.
    type(w->txtFind, u"张伟"_s);
    QVERIFY(loaded(w));
    QCOMPARE(firstScreens, 1);
    QCOMPARE(gridColumn(w, u"姓名"_s), QStringList{u"张伟"_s});
    QCOMPARE(panel(w, 1), u"查询 [客户详细资料-姓名] 找到符合条件的记录1条"_s);

    // One at a time, each keystroke has its own result.
    QTest::keyClick(w->txtFind, Qt::Key_Backspace);
    QVERIFY(loaded(w));
    QCOMPARE(w->listModel()->rowCount(), 3);
}

void tst_CustomerList::clearingTheBoxListsEveryone() {
    ListApp app;
    QPointer<frmInfo> w = openWindow(app);
    QVERIFY(w);
    search(w, u"姓名"_s, u"Like "_s, u"张"_s);
    QVERIFY(loaded(w));
    w->txtFind->clear();
    QVERIFY(loaded(w));
    QCOMPARE(w->listModel()->rowCount(), 10);
    QCOMPARE(gridColumns(w), QStringList({u"客户编号"_s, u"隶属营业厅"_s, u"姓名"_s}));
    QCOMPARE(panel(w, 1), u"查询 [客户详细资料-姓名] 找到符合条件的记录10条"_s);
}

void tst_CustomerList::companyClickAfterSearchKeepsColumns() {
    ListApp app;
    QPointer<frmInfo> w = openWindow(app);
    QVERIFY(w);
    search(w, u"联系电话"_s, u"Like "_s, u"139"_s);
    QVERIFY(loaded(w));
    QCOMPARE(w->listModel()->rowCount(), 1);

    clickNode(w, u"A"_s, Qt::LeftButton);
    QVERIFY(loaded(w));
    QCOMPARE(w->listModel()->rowCount(), 10);
    QCOMPARE(gridColumns(w), QStringList({u"客户编号"_s, u"隶属营业厅"_s, u"姓名"_s, u"联系电话"_s}));
    QCOMPARE(panel(w, 1), u"查询 [客户详细资料-联系电话] 找到符合条件的记录10条"_s);

    // A branch click goes back to every column.
    clickNode(w, u"C2"_s, Qt::LeftButton);
    QVERIFY(loaded(w));
    QCOMPARE(gridColumns(w), w->listModel()->viewColumns());
    QCOMPARE(panel(w, 1), u"[营业厅:西区]共有2个人"_s);
}

void tst_CustomerList::searchOnADateColumnComparesDates() {
    ListApp app;
    QPointer<frmInfo> w = openWindow(app);
    QVERIFY(w);
    // As text, 1990-05-01 sorts before 1990-1-1; as dates it is after.
    search(w, u"出生日期"_s, u" < "_s, u"1990-1-1"_s);
    QVERIFY(loaded(w));
    QCOMPARE(gridColumn(w, u"姓名"_s), QStringList({u"李四"_s, u"王芳"_s, u"弓长张"_s, u"赵六"_s}));
    search(w, u"出生日期"_s, u"= "_s, db::shortDateText(QDate(1990, 5, 1)));
    QVERIFY(loaded(w));
    QCOMPARE(gridColumn(w, u"姓名"_s), QStringList{u"张伟"_s});
    search(w, u"出生日期"_s, u"<="_s, u"1975年3月8日"_s);
    QVERIFY(loaded(w));
    QCOMPARE(gridColumn(w, u"姓名"_s), QStringList({u"王芳"_s, u"赵六"_s}));
    // Like looks into the date's text.
    search(w, u"出生日期"_s, u"Like "_s, u"-02-29"_s);
    QVERIFY(loaded(w));
    QCOMPARE(gridColumn(w, u"姓名"_s), QStringList{u"赵六"_s});
}

void tst_CustomerList::dateWithTimeIsOnItsDay_data() {
    QTest::addColumn<QString>("op");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QStringList>("names");
    // 张伟 was born on 1990-05-01, 钱九 on the same day at 08:30 (a file brought over).
    QTest::newRow("=") << u"= "_s << u"1990-5-1"_s << QStringList{u"张伟"_s, u"钱九"_s};
    QTest::newRow("<>") << u"<>"_s << u"1990-5-1"_s
                        << QStringList{u"李四"_s,   u"王芳"_s, u"张三"_s, u"ONeil"_s,
                                       u"弓长张"_s, u"赵六"_s, u"孙七"_s};
    QTest::newRow(">") << u" > "_s << u"1990-5-1"_s << QStringList{u"ONeil"_s, u"孙七"_s};
    QTest::newRow(">=") << u">="_s << u"1990-5-1"_s
                        << QStringList{u"张伟"_s, u"ONeil"_s, u"孙七"_s, u"钱九"_s};
    QTest::newRow("<=") << u"<="_s << u"1990-5-1"_s
                        << QStringList{u"李四"_s,   u"王芳"_s, u"张伟"_s, u"张三"_s,
                                       u"弓长张"_s, u"赵六"_s, u"钱九"_s};
    QTest::newRow("= a time") << u"= "_s << u"1990-5-1 8:30"_s << QStringList{u"钱九"_s};
}

void tst_CustomerList::dateWithTimeIsOnItsDay() {
    QFETCH(QString, op);
    QFETCH(QString, value);
    QFETCH(QStringList, names);
    ListApp app;
    app.exec(
        u"INSERT INTO 客户详细资料 (客户编号, 姓名, 隶属营业厅, 出生日期) VALUES ('1009', '钱九', 1, '1990-05-01 08:30:00')"_s);
    QPointer<frmInfo> w = openWindow(app);
    QVERIFY(w);
    search(w, u"出生日期"_s, op, value);
    QVERIFY(loaded(w));
    QCOMPARE(panel(w, 1).startsWith(u"错误"_s), false);
    QCOMPARE(gridColumn(w, u"姓名"_s), names);
    if (names.contains(u"钱九"_s)) {
        QVERIFY(gridColumn(w, u"出生日期"_s).contains(u"1990-05-01 08:30:00"_s));  // shown with its time
    }
}

void tst_CustomerList::contractSearch_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("choice");  // 0 到期, 1 所有
    QTest::addColumn<bool>("boxBecomesToday");
    QTest::addColumn<QStringList>("numbers");
    const QStringList dueToday = {u"001"_s, u"1001"_s, u"1004"_s, u"1006"_s};
    QTest::newRow("到期, empty box") << u""_s << 0 << true << dueToday;
    QTest::newRow("到期, not a date") << u"明年"_s << 0 << true << dueToday;
    QTest::newRow("到期, impossible date") << u"2023-2-30"_s << 0 << true << dueToday;
    QTest::newRow("到期, an earlier date") << db::shortDateText(QDate::currentDate().addDays(-2)) << 0
                                           << false << QStringList{u"1001"_s, u"1006"_s};
    const QDate earlier = QDate::currentDate().addDays(-2);
    QTest::newRow("到期, the Chinese long form")
        << u"%1年%2月%3日"_s.arg(earlier.year()).arg(earlier.month()).arg(earlier.day()) << 0 << false
        << QStringList{u"1001"_s, u"1006"_s};
    QTest::newRow("所有") << u""_s << 1 << true
                          << QStringList{u"001"_s,  u"0011"_s, u"1001"_s, u"1002"_s, u"1003"_s,
                                         u"1004"_s, u"1005"_s, u"1006"_s, u"1007"_s, u"1008"_s};
}

void tst_CustomerList::contractSearch() {
    QFETCH(QString, typed);
    QFETCH(int, choice);
    QFETCH(bool, boxBecomesToday);
    QFETCH(QStringList, numbers);
    ListApp app;
    QPointer<frmInfo> w = openWindow(app);
    QVERIFY(w);

    w->cboFind[0]->setCurrentIndex(1);
    QVERIFY(!w->cboFind[2]->isVisibleTo(w));
    QCOMPARE(w->txtFind->toolTip(), u"请输入终止年份"_s);
    QCOMPARE(w->txtFind->text(), db::shortDateText(QDate::currentDate()));
    w->cboFind[1]->setCurrentIndex(choice);
    w->txtFind->setText(typed);
    QVERIFY(!w->listModel()->isLoading());  // typing does not search in this mode
    QTest::mouseClick(w->cmdFind, Qt::LeftButton);
    QVERIFY(loaded(w));

    QCOMPARE(w->txtFind->text(), boxBecomesToday ? db::shortDateText(QDate::currentDate()) : typed);
    QCOMPARE(gridColumns(w), QStringList({u"客户编号"_s, u"隶属营业厅"_s, u"姓名"_s, u"合同号"_s,
                                          u"合同签订日期"_s, u"合同终止日期"_s}));
    QCOMPARE(gridColumn(w, u"客户编号"_s), numbers);
    QCOMPARE(
        panel(w, 1),
        u"查询 [合同-%1] 找到符合条件的记录%2条"_s.arg(w->cboFind[1]->currentText()).arg(numbers.size()));

    // Enter searches too.
    QTest::keyClick(w->txtFind, Qt::Key_Return);
    QVERIFY(loaded(w));
    QCOMPARE(gridColumn(w, u"客户编号"_s), numbers);
}

void tst_CustomerList::sortKeepsTheSearch() {
    ListApp app;
    QPointer<frmInfo> w = openWindow(app);
    QVERIFY(w);
    search(w, u"联系电话"_s, u"Like "_s, u"13"_s);
    QVERIFY(loaded(w));
    const QString status = panel(w, 1);

    clickHeader(w, u"联系电话"_s);
    QVERIFY(loaded(w));
    QCOMPARE(w->listState().ListOrder, u"联系电话"_s);
    QCOMPARE(gridColumns(w), QStringList({u"客户编号"_s, u"隶属营业厅"_s, u"姓名"_s, u"联系电话"_s}));
    QCOMPARE(gridColumn(w, u"联系电话"_s),
             QStringList({u"13800000001"_s, u"13800000002"_s, u"13900000003"_s}));
    QCOMPARE(panel(w, 1), status);

    clickHeader(w, u"姓名"_s);  // in pinyin order: li si, zhang san, zhang wei
    QVERIFY(loaded(w));
    QCOMPARE(gridColumn(w, u"姓名"_s), QStringList({u"李四"_s, u"张三"_s, u"张伟"_s}));

    // The order stays for later loads, with other columns too; clicking again sorts the same way.
    clickNode(w, u"C1"_s, Qt::LeftButton);
    QVERIFY(loaded(w));
    QCOMPARE(gridColumn(w, u"姓名"_s), QStringList({u"李四"_s, u"王芳"_s, u"张伟"_s}));
    clickHeader(w, u"姓名"_s);
    QVERIFY(loaded(w));
    QCOMPARE(gridColumn(w, u"姓名"_s), QStringList({u"李四"_s, u"王芳"_s, u"张伟"_s}));
}

void tst_CustomerList::equalKeysListInNumberOrder() {
    ListApp app;
    QPointer<frmInfo> w = openWindow(app);
    QVERIFY(w);
    clickHeader(w, u"隶属营业厅"_s);
    QVERIFY(loaded(w));
    // By branch name (the gone branch's client first, without one); in a branch by number,
    // whatever order the clients were added in.
    QCOMPARE(gridColumn(w, u"客户编号"_s),
             QStringList({u"1008"_s, u"1007"_s, u"001"_s, u"0011"_s, u"1001"_s, u"1004"_s, u"1005"_s,
                          u"1006"_s, u"1002"_s, u"1003"_s}));
}

// Names list in pinyin order, then by their characters, then by number: 张伟 before 章伟, both
// zhang wei; surnames read as surnames (单 shan, 曾 zeng); the spouse's name the same way.
void tst_CustomerList::namesSortInPinyinOrder() {
    ListApp app;
    app.exec(
        u"INSERT INTO 客户详细资料 (客户编号, 姓名, 隶属营业厅) VALUES ('1010', '章伟', 2), "
        u"('0999', '张伟', 2), ('1011', '单丽', 2), ('1012', '曾国藩', 2)"_s);
    app.exec(
        u"UPDATE 客户详细资料 SET 配偶姓名 = CASE 客户编号 WHEN '1001' THEN '曾丽' WHEN '001' THEN '艾青' "
        u"ELSE '鲍勇' END, 姓名拼音 = NULL WHERE 客户编号 IN ('1001', '001', '1002')"_s);
    app.fillReadings();
    QPointer<frmInfo> w = openWindow(app);
    QVERIFY(w);

    clickHeader(w, u"姓名"_s);
    QVERIFY(loaded(w));
    QCOMPARE(gridColumn(w, u"姓名"_s),
             QStringList({u"弓长张"_s, u"李四"_s, u"O'Neil"_s, u"ONeil"_s, u"单丽"_s, u"孙七"_s, u"王芳"_s,
                          u"曾国藩"_s, u"张三"_s, u"张伟"_s, u"张伟"_s, u"章伟"_s, u"赵六"_s, u"周八"_s}));
    const QStringList numbers = gridColumn(w, u"客户编号"_s);
    QCOMPARE(numbers.mid(9, 3), QStringList({u"0999"_s, u"1001"_s, u"1010"_s}));

    clickHeader(w, u"配偶姓名"_s);
    QVERIFY(loaded(w));
    QCOMPARE(gridColumn(w, u"配偶姓名"_s).mid(11), QStringList({u"艾青"_s, u"鲍勇"_s, u"曾丽"_s}));
}

void tst_CustomerList::scrollsThroughALongList() {
    ListApp app;
    // More clients than the model holds in its first screen, many with the same name, so
    // that the pages after the first come by row id in grid order.
    for (int i = 0; i < 700; ++i) {
        app.exec(u"INSERT INTO 客户详细资料 (客户编号, 姓名, 隶属营业厅) VALUES (?, ?, 2)"_s,
                 {u"9%1"_s.arg(i, 4, 10, QChar(u'0')), i % 2 ? u"钱多"_s : u"钱少"_s});
    }
    app.fillReadings();
    QPointer<frmInfo> w = openWindow(app);
    QVERIFY(w);
    QCOMPARE(w->listModel()->rowCount(), 710);
    QCOMPARE(panel(w, 1), u"[公司:恒信证券]共有710个人"_s);
    QCOMPARE(nodeText(w, u"C2"_s), u"西区(702)"_s);

    // Sorted by name, ties in number order.
    clickHeader(w, u"姓名"_s);
    QVERIFY(loaded(w));
    const QVariantList expected =
        app.column(u"SELECT 客户编号 FROM 客户详细资料 ORDER BY 姓名拼音, 姓名, 客户编号, rid"_s);
    w->dgdmain->scrollToBottom();
    const QStringList numbers = gridColumn(w, u"客户编号"_s);
    QCOMPARE(numbers.size(), expected.size());
    for (int i = 0; i < numbers.size(); ++i) {
        QCOMPARE(numbers[i], expected[i].toString());
    }

    // A search with more matches than a screen, in the same order, counted.
    search(w, u"姓名"_s, u"Like "_s, u"钱多"_s);
    QVERIFY(loaded(w));
    const QVariantList matches = app.column(
        u"SELECT 客户编号 FROM 客户详细资料 WHERE 姓名 LIKE '%钱多%' ORDER BY 姓名拼音, 姓名, 客户编号"_s);
    QCOMPARE(matches.size(), 350);
    QCOMPARE(panel(w, 1), u"查询 [客户详细资料-姓名] 找到符合条件的记录350条"_s);
    w->dgdmain->scrollToBottom();
    const QStringList found = gridColumn(w, u"客户编号"_s);
    QCOMPARE(found.size(), matches.size());
    for (int i = 0; i < found.size(); ++i) {
        QCOMPARE(found[i], matches[i].toString());
    }
}

void tst_CustomerList::endAfterSortIsTheLastRow() {
    ListApp app;
    // More clients than a screen, their names in the other order from their numbers and after
    // the others' in pinyin (zuo 699 after zhou ba).
    for (int i = 0; i < 700; ++i) {
        app.exec(u"INSERT INTO 客户详细资料 (客户编号, 姓名, 隶属营业厅) VALUES (?, ?, 2)"_s,
                 {u"9%1"_s.arg(i, 4, 10, QChar(u'0')), u"左%1"_s.arg(699 - i, 3, 10, QChar(u'0'))});
    }
    app.fillReadings();
    QPointer<frmInfo> w = openWindow(app);
    QVERIFY(w);
    // Ctrl+End the moment the sorted first screen is there, before its count and its ids.
    bool pressed = false;
    connect(w->listModel(), &db::CustomerListModel::firstPageArrived, w, [&] {
        if (!std::exchange(pressed, true)) {
            QTest::keyClick(w->dgdmain, Qt::Key_End, Qt::ControlModifier);
        }
    });
    clickHeader(w, u"姓名"_s);
    QVERIFY(loaded(w));
    QVERIFY(pressed);
    const QVariantList expected =
        app.column(u"SELECT 客户编号 FROM 客户详细资料 ORDER BY 姓名拼音, 姓名, 客户编号, rid"_s);
    QCOMPARE(w->listModel()->rowCount(), expected.size());
    const QModelIndex current = w->dgdmain->currentIndex();
    QCOMPARE(current.row(), expected.size() - 1);
    QCOMPARE(w->listModel()->text(current.row(), u"客户编号"_s), expected.last().toString());
    QCOMPARE(w->listModel()->text(current.row(), u"姓名"_s), u"左699"_s);
    QVERIFY(w->dgdmain->viewport()->rect().contains(w->dgdmain->visualRect(current)));
}

void tst_CustomerList::rowIdsKeepEveryId_data() {
    // The list's ids as the grid asks for them, whatever their order and size.
    QTest::addColumn<QList<qint64>>("ids");
    QList<qint64> inARow, downwards, scattered, extremes;
    for (qint64 i = 1; i <= 1000; ++i) {
        inARow.append(i);
        downwards.append(5000 - 3 * i);
        scattered.append((i * 7919) % 1000003);
    }
    extremes = {std::numeric_limits<qint64>::max(),
                std::numeric_limits<qint64>::min(),
                0,
                -1,
                1,
                qint64(1) << 40,
                -(qint64(1) << 40),
                std::numeric_limits<qint64>::max()};
    for (int i = 0; i < 300; ++i) {
        extremes.append(i % 2 ? std::numeric_limits<qint64>::min() + i
                              : std::numeric_limits<qint64>::max() - i);
    }
    QTest::newRow("in a row") << inARow;
    QTest::newRow("downwards") << downwards;
    QTest::newRow("scattered") << scattered;
    QTest::newRow("extremes") << extremes;
    QTest::newRow("none") << QList<qint64>{};
}

void tst_CustomerList::rowIdsKeepEveryId() {
    QFETCH(QList<qint64>, ids);
    db::RowIds kept;
    for (const qint64 id : ids) {
        kept.append(id);
    }
    QCOMPARE(kept.size(), ids.size());
    for (qsizetype i = 0; i < ids.size(); ++i) {
        QCOMPARE(kept.at(i), ids.at(i));
    }
    // Screens that begin and end inside blocks, and one past the end.
    for (const auto& [begin, end] : {std::pair<qsizetype, qsizetype>{0, 256},
                                     {100, 700},
                                     {255, 257},
                                     {ids.size() - 10, ids.size() + 5}}) {
        QVector<qint64> screen;
        kept.copy(std::max<qsizetype>(0, begin), end, &screen);
        const qsizetype from = std::max<qsizetype>(0, std::min(begin, ids.size()));
        QCOMPARE(screen, ids.mid(from, std::max<qsizetype>(0, std::min(end, ids.size()) - from)));
    }
}

void tst_CustomerList::failingLoadShowsTheError() {
    ListApp app;
    // More clients than a screen: the grid lets go of all but the first while a search runs.
    for (int i = 0; i < 300; ++i) {
        app.exec(u"INSERT INTO 客户详细资料 (客户编号, 姓名, 隶属营业厅) VALUES (?, '钱多', 2)"_s,
                 {u"9%1"_s.arg(i, 4, 10, QChar(u'0'))});
    }
    QPointer<frmInfo> w = openWindow(app);
    QVERIFY(w);
    QVERIFY(loaded(w));
    const QStringList shown = gridColumn(w, u"客户编号"_s);
    QCOMPARE(shown.size(), 310);

    // The list's view goes away under the running program (on a server, where another view
    // stands on it, it goes by another name for a while).
    const QString view =
        onServer() ? u"ALTER VIEW v客户列表_旧 RENAME TO v客户列表"_s
                   : app.scalar(u"SELECT sql FROM sqlite_master WHERE name = 'v客户列表'"_s).toString();
    app.exec(onServer() ? u"ALTER VIEW v客户列表 RENAME TO v客户列表_旧"_s : u"DROP VIEW v客户列表"_s);
    search(w, u"姓名"_s, u"Like "_s, u"张"_s);
    QVERIFY(loaded(w));
    QVERIFY2(panel(w, 1).startsWith(u"错误："_s), qPrintable(panel(w, 1)));
    QVERIFY(panel(w, 1).size() > 3);
    QCOMPARE(gridColumn(w, u"客户编号"_s), shown);  // the grid keeps what it showed
    QVERIFY(app.prompter.asked.isEmpty());

    // Usable again once the view is back.
    app.exec(view);
    clickNode(w, u"C1"_s, Qt::LeftButton);
    QVERIFY(loaded(w));
    QCOMPARE(panel(w, 1), u"[营业厅:东区]共有3个人"_s);
}

void tst_CustomerList::failingBuildShowsTheRunError() {
    ListApp app;
    QPointer<frmInfo> w = openWindow(app);
    QVERIFY(w);
    const QString totals = panel(w, 2);
    app.exec(u"ALTER TABLE 客户详细资料 RENAME TO 旧客户"_s);
    if (onServer()) {  // where the counts are kept, not counted
        app.exec(u"ALTER TABLE tavrell_head_counts RENAME TO 旧人数"_s);
    }

    QTest::mouseClick(w->chkCount, Qt::LeftButton);
    QTRY_COMPARE(app.prompter.asked.size(), 1);  // the count, which runs beside the window
    const auto& asked = app.prompter.asked.first();
    QCOMPARE(asked.title, u"运行错误"_s);
    QCOMPARE(asked.icon, ui::Prompter::Icon::Exclamation);
    QVERIFY2(asked.text.startsWith(u"错误：1\r\n"_s), qPrintable(asked.text));
    // The company stands; the branches, the totals and the list wait for a build that works.
    QCOMPARE(w->tvwManage->nodeCount(), 1);
    QCOMPARE(nodeText(w, u"A"_s), u"恒信证券"_s);
    QCOMPARE(panel(w, 2), totals);
    QVERIFY(w->isEnabled());
}

// A desk with the main window open and idle holds three connections to the server, the main
// one, the grid's reader of rows and the list's loader, after its list, tree and head counts
// have been read and after a search: the head counter's goes once it has counted.
void tst_CustomerList::idleWindowHoldsFewConnections() {
    if (!onServer()) {
        QSKIP("connections to a server");
    }
    ListApp app;
    const auto others = [&app] {
        // Every connection to this database but the one that asks.
        return app
            .scalar(
                u"SELECT count(*) FROM pg_stat_activity WHERE datname = current_database() "
                u"AND pid <> pg_backend_pid()"_s)
            .toInt();
    };
    QPointer<frmInfo> w = openWindow(app);
    QVERIFY(w);
    QTRY_COMPARE(others(), 3);
    search(w, u"姓名"_s, u"Like "_s, u"张"_s);
    QVERIFY(loaded(w));
    QTest::mouseClick(w->chkCount, Qt::LeftButton);
    QVERIFY(loaded(w));
    QTRY_COMPARE(others(), 3);
    app.session.ConfirmOnExit = false;
    w->close();
}

// A search still running on the server when the user clicks a branch is cancelled there: the
// branch lists at once rather than after it. (The program's folding function, made to sleep a
// minute for this value, stands for a search over many millions of clients.)
void tst_CustomerList::staleLoadIsCancelledOnTheServer() {
    if (!onServer()) {
        QSKIP("a server's query");
    }
    ListApp app;
    QPointer<frmInfo> w = openWindow(app);
    QVERIFY(w);
    app.exec(
        uR"(CREATE OR REPLACE FUNCTION tavrell_fold(TEXT) RETURNS TEXT LANGUAGE plpgsql IMMUTABLE STRICT AS $$
            BEGIN IF $1 = '%慢%' THEN PERFORM pg_sleep(60); END IF;
            RETURN translate($1, 'ABCDEFGHIJKLMNOPQRSTUVWXYZ', 'abcdefghijklmnopqrstuvwxyz'); END $$)"_s);
    const auto sleeping = [&app] {
        return app
            .scalar(
                u"SELECT count(*) FROM pg_stat_activity WHERE datname = current_database() "
                u"AND state = 'active' AND wait_event = 'PgSleep'"_s)
            .toInt();
    };
    search(w, u"姓名"_s, u"Like "_s, u"慢"_s);
    QTest::keyClick(w->txtFind, Qt::Key_Return);
    QTRY_COMPARE(sleeping(), 1);
    clickNode(w, u"C1"_s, Qt::LeftButton);
    QVERIFY(loaded(w));
    QCOMPARE(panel(w, 1), u"[营业厅:东区]共有3个人"_s);
    QCOMPARE(sleeping(), 0);
    app.session.ConfirmOnExit = false;
    w->close();
}

QTEST_MAIN(tst_CustomerList)
#include "tst_customerlist.moc"
