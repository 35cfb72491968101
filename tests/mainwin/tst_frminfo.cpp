// The main window frame, driven through its real widgets: menus, toolbar, saved place and
// size, layout, splitter, closing, logout, About, the notice board right and the notices
// at the first activation.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>
#include <QWindow>
#include <functional>

#include "../support/FakeServices.h"
#include "../support/TempDatabase.h"
#include "branches/BranchTreeView.h"
#include "login/frmLogin.h"
#include "mainwin/SplitterBar.h"
#include "mainwin/frmInfo.h"
#include "notices/frmView.h"
#include "ui/ImageLists.h"
#include "ui/Style.h"
#include "ui/Twips.h"

using namespace Qt::StringLiterals;
using Answer = ui::Prompter::Answer;
using Buttons = ui::Prompter::Buttons;
using Icon = ui::Prompter::Icon;

namespace {

// A program signed on to a fresh database file, as the main window finds it after a login.
struct WindowApp : TempDatabase, TestApp {
    // Bases are built before this body runs, TempDatabase ahead of TestApp, and destroyed in
    // reverse order, so TestApp and what it holds are gone before TempDatabase is.
    WindowApp() { connectTo(path()); }
};

// The main window with its two notice hooks counted.
class CountingInfo : public frmInfo {
public:
    using frmInfo::frmInfo;
    // Both counters start at zero for each window. The overrides below never call the base class,
    // so a count shows that the hook was reached while no real notice window opens.
    int noticeViewers = 0;
    int noticeBoards = 0;
    std::function<void()> whileViewerShows;

protected:
    // The count goes up before the callback runs, so the callback can tell the first call from a
    // nested one and need not trigger itself without end.
    void showNoticeViewer() override {
        ++noticeViewers;
        if (whileViewerShows) {
            whileViewerShows();
        }
    }
    void showNoticeBoard() override { ++noticeBoards; }
};

const QString kExitQuestion = u"确认要退出吗?(Y/N)"_s;
const QString kLogoutQuestion = u"确认要注销用户吗?(Y/N)"_s;

// Shows the window in its normal state with this outer place and size, in twips.
bool showNormalAt(frmInfo* w, const QRect& outerTwips) {
    // The window may still be maximized here, and a place and size set in that state would not
    // become its normal geometry. So it first leaves that state and is seen on screen.
    w->showNormal();
    if (!QTest::qWaitForWindowExposed(w)) {
        return false;
    }
    QTest::qWait(0);  // the restored placement settles first
    const QRect outer = ui::twipsToPixels(outerTwips);
    // move() places the outer frame of a top-level window but resize() sets its client area, so
    // the frame's share is taken off the size. With a frame adding 2 by 30 pixels, an outer 700 by
    // 550 needs a client area of 698 by 520. Without decorations the border is zero.
    const QSize border = w->frameGeometry().size() - w->size();
    w->move(outer.topLeft());
    w->resize(outer.size() - border);
    // Window systems apply a move or resize later, so the frame is polled until it matches
    // exactly. False means it never did within the default timeout, and the callers put this
    // result in QVERIFY.
    return QTest::qWaitFor([&] { return w->frameGeometry() == outer; });
}

// Activation is granted asynchronously by the window system, so asking for it is not enough; the
// result tells whether the window did become active.
bool showActive(QWidget* w) {
    w->show();
    w->activateWindow();
    return QTest::qWaitForWindowActive(w);
}

// Puts "key=value" texts into the settings store. It has to run before the window opens when the
// window is meant to read them.
void storePlacement(TestApp& app, const QStringList& entries) {
    for (const QString& entry : entries) {
        // The split is at the first equals sign: "MainLeft=1500" gives the key "MainLeft" and the
        // text "1500", and "MainHeight=" stores an empty text, which is not the same case as an
        // absent key. Each entry needs the sign, or the whole text would serve as both key and
        // value.
        const qsizetype eq = entry.indexOf(u'=');
        app.settings->setValue(entry.left(eq), entry.mid(eq + 1));
    }
}

// Reads the four entries back as one rectangle in twips. toInt() turns text that is not a number
// into 0, so such an entry shows up as a mismatch in the comparison.
QRect savedPlacement(TestApp& app) {
    return QRect(app.settings->value(u"MainLeft"_s).toInt(), app.settings->value(u"MainTop"_s).toInt(),
                 app.settings->value(u"MainWidth"_s).toInt(), app.settings->value(u"MainHeight"_s).toInt());
}

// x() and y() are relative to the direct parent, and the controls sit in different frames. Mapping
// the top-left corner to the window makes them comparable; the control must be a descendant of the
// window.
QPoint inWindow(const QWidget* control, const frmInfo* w) {
    return control->mapTo(w, QPoint(0, 0));
}

// Looks only at the last window in the list. The result is null when the list is empty or when
// that window is not a frmLogin, so callers check it before use.
frmLogin* openedLogin(TestApp& app) {
    const QList<QWidget*> open = app.windows.list();
    return open.isEmpty() ? nullptr : qobject_cast<frmLogin*>(open.last());
}

}  // namespace

// Each test builds its own WindowApp, so settings, session flags and recorded questions do not
// carry over. Tests that need a visible window use frmInfo::open or show it themselves; the others
// only construct it. A slot ending in _data supplies the rows for the test of the same name.
class tst_frmInfo : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();

    void windowAndFont();
    void menus_data();
    void menus();
    void menuBarOrder();
    void toolbar_data();
    void toolbar();
    void searchBarAndFrames();
    void loadSetsSessionAndRegisters();

    void placementRestored_data();
    void placementRestored();
    void placementSavedOnClose_data();
    void placementSavedOnClose();
    void savedPlacementComesBack();
    void placementRoundTripsExactly();

    void minimumSize();
    void layoutFillsTheClientArea();
    void splitterDrag_data();
    void splitterDrag();
    void splitterIgnoresOtherButtons();

    void closeQuestion_data();
    void closeQuestion();
    void closingClosesLaterWindows();
    void logout_data();
    void logout();
    void shortcuts_data();
    void shortcuts();
    void about();
    void noticeBoard_data();
    void noticeBoard();
    void noticesAtFirstActivationOnly();
    void noticeViewerShowsTheNotices();
    void statusPanels();
};

// Qt Test runs this once before the first test, so the windows are all built under the same
// application style.
void tst_frmInfo::initTestCase() {
    ui::applyApplicationStyle(*qApp);
}

void tst_frmInfo::windowAndFont() {
    WindowApp app;
    auto* w = new frmInfo(app.context);
    QCOMPARE(w->windowTitle(), u"Tavrell"_s);
    QCOMPARE(w->font().families().value(0), u"Arial"_s);
    QVERIFY(w->font().families().size() > 1);  // a Chinese fallback after it
    QCOMPARE(w->font().pointSizeF(), 9.0);
    QCOMPARE(w->cmdButton[0]->font().families().value(0), u"Arial"_s);
    // The window has not been shown yet, so the maximized state comes from its construction.
    QVERIFY(w->windowState() & Qt::WindowMaximized);
    // This attribute is why the closing tests hold the window in a QPointer: an accepted close
    // also deletes it, and the pointer then turns null.
    QVERIFY(w->testAttribute(Qt::WA_DeleteOnClose));
}

// The name is the QAction's object name, through which the test finds it, with the index of an
// array member after an underscore. An empty shortcut means the command must have none.
void tst_frmInfo::menus_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("shortcut");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("用户") << u"mnuUser"_s << u"用户..."_s << u"Ctrl+U"_s << true;
    QTest::newRow("注销") << u"mnuExit_0"_s << u"注销..."_s << u"Ctrl+L"_s << true;
    QTest::newRow("退出") << u"mnuExit_1"_s << u"退出"_s << u"Ctrl+X"_s << true;
    QTest::newRow("证券公司信息") << u"mnuEdit_0"_s << u"证券公司信息"_s << QString() << true;
    QTest::newRow("隶属营业厅") << u"mnuEdit_1"_s << u"隶属营业厅"_s << QString() << true;
    QTest::newRow("基本数据") << u"mnuBasic"_s << u"基本数据"_s << QString() << true;
    QTest::newRow("系统公告") << u"mnuNote"_s << u"系统公告"_s << QString() << true;
    QTest::newRow("备份与恢复") << u"mnuOut_0"_s << u"备份与恢复..."_s << QString() << true;
    QTest::newRow("导出资料") << u"mnuOut_1"_s << u"导出资料..."_s << QString() << true;
    QTest::newRow("导入资料") << u"mnuOut_2"_s << u"导入资料..."_s << QString() << true;
    QTest::newRow("打印") << u"mnuPrint"_s << u"打印"_s << QString() << true;
    QTest::newRow("关于") << u"mnuAbout"_s << u"关于"_s << u"Ctrl+A"_s << true;
}

void tst_frmInfo::menus() {
    QFETCH(QString, name);
    QFETCH(QString, caption);
    QFETCH(QString, shortcut);
    QFETCH(bool, enabled);
    WindowApp app;
    auto* w = new frmInfo(app.context);
    auto* action = w->findChild<QAction*>(name);
    // findChild returns null when no action has this name, so the check has to come before the
    // first use of the pointer.
    QVERIFY(action);
    QCOMPARE(action->text(), caption);
    // An empty text makes an empty key sequence, so the rows without a shortcut also prove that
    // none is assigned.
    QCOMPARE(action->shortcut(), QKeySequence(shortcut));
    QCOMPARE(action->isEnabled(), enabled);
}

void tst_frmInfo::menuBarOrder() {
    WindowApp app;
    auto* w = new frmInfo(app.context);
    QStringList bar;
    for (QAction* a : w->menuBar()->actions()) {
        bar << a->text();
    }
    // text() keeps the ampersand that marks the access key, so the letters in brackets are
    // compared too.
    QCOMPARE(bar, (QStringList{u"系统(&S)"_s, u"股民信息管理(&F)"_s, u"系统数据管理(&M)"_s, u"打印"_s,
                               u"帮助(&H)"_s}));
    // "打印" is a command of the bar itself, not a menu.
    QCOMPARE(w->menuBar()->actions().at(3), w->mnuPrint);
    QVERIFY(!w->mnuPrint->menu());

    // Turns a menu into a list of texts with "-" for a separator, so one comparison covers
    // entries, order and grouping.
    auto items = [](QMenu* menu) {
        QStringList out;
        for (QAction* a : menu->actions()) {
            out << (a->isSeparator() ? u"-"_s : a->text());
        }
        return out;
    };
    QCOMPARE(items(w->mnuSys), (QStringList{u"用户..."_s, u"-"_s, u"注销..."_s, u"退出"_s}));
    QCOMPARE(items(w->mnuArchives), (QStringList{u"证券公司信息"_s, u"隶属营业厅"_s, u"-"_s, u"基本数据"_s}));
    QCOMPARE(items(w->mnuManage), (QStringList{u"系统公告"_s, u"备份与恢复..."_s, u"导出资料..."_s, u"导入资料..."_s}));
    QCOMPARE(items(w->mnuHelp), (QStringList{u"关于"_s}));
}

// Positions count from 1 and include the separators, so the numbers 3 and 5 are taken by the gaps
// between the button groups.
void tst_frmInfo::toolbar_data() {
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("toolTip");
    QTest::addColumn<QString>("opens");  // the window it opens; empty: a separator
    QTest::newRow("1") << 1 << u"证券公司"_s << u"证券公司信息"_s << u"frmCroInfo"_s;
    QTest::newRow("2") << 2 << u"营业厅"_s << u"隶属营业厅信息"_s << u"frmManage"_s;
    QTest::newRow("3") << 3 << QString() << QString() << QString();
    QTest::newRow("4") << 4 << u"数据"_s << u"基本数据"_s << u"frmBasic"_s;
    QTest::newRow("5") << 5 << QString() << QString() << QString();
    QTest::newRow("6") << 6 << u"备份"_s << u"备份数据与恢复数据"_s << u"frmBak"_s;
    QTest::newRow("7") << 7 << u"导出"_s << u"导出资料"_s << u"frmOutput"_s;
}

void tst_frmInfo::toolbar() {
    QFETCH(int, position);
    QFETCH(QString, caption);
    QFETCH(QString, toolTip);
    QFETCH(QString, opens);
    WindowApp app;
    auto* w = new frmInfo(app.context);
    QCOMPARE(w->tbrMenu->actions().size(), 7);
    // The action list counts from 0 while toolbarButton counts from 1: position 4, the basic data
    // button, is index 3 in the list.
    QAction* button = w->tbrMenu->actions().at(position - 1);
    QCOMPARE(w->toolbarButton(position), button);
    // An empty caption marks a separator row. It ends here, since a separator has no icon, tip or
    // window to check.
    if (caption.isEmpty()) {
        QVERIFY(button->isSeparator());
        return;
    }
    QVERIFY(!button->isSeparator());
    QCOMPARE(button->text(), caption);
    QCOMPARE(button->toolTip(), toolTip);
    QVERIFY(!button->icon().isNull());
    // QIcon never scales a picture up, so getting the full 24 by 24 back shows that the icon
    // really holds a picture of at least that size.
    QCOMPARE(button->icon().pixmap(24, 24).size(), QSize(24, 24));
    QCOMPARE(button->isEnabled(), !opens.isEmpty());
    if (!opens.isEmpty()) {
        button->trigger();
        // The main window itself is in the list, so one opened window makes two, and the new one
        // stands last.
        QCOMPARE(app.windows.count(), 2);
        QCOMPARE(app.windows.list().last()->objectName(), opens);
        QCOMPARE(w->isEnabled(), opens == u"frmBak"_s);  // the backup dialog leaves it enabled
        app.windows.list().last()->close();
        // Closing the opened window must give the main window back to the user, whether or not it
        // was disabled meanwhile.
        QVERIFY(w->isEnabled());
    }
}

void tst_frmInfo::searchBarAndFrames() {
    WindowApp app;
    auto* w = new frmInfo(app.context);
    auto items = [](QComboBox* box) {
        QStringList out;
        for (int i = 0; i < box->count(); ++i) {
            out << box->itemText(i);
        }
        return out;
    };
    QCOMPARE(w->cboFind.size(), 3);
    QCOMPARE(w->findChild<QComboBox*>(u"cboFind_0"_s), w->cboFind[0]);
    QCOMPARE(items(w->cboFind[0]), (QStringList{u"客户详细资料"_s, u"合同时间列表"_s}));
    QCOMPARE(w->cboFind[0]->currentIndex(), 0);
    // The operators are compared with their blanks, which are not uniform: "Like " and "= " end in
    // one, " < " has one on each side and "<=" has none.
    QCOMPARE(items(w->cboFind[2]),
             (QStringList{u"Like "_s, u"= "_s, u" < "_s, u" > "_s, u"<="_s, u">="_s, u"<>"_s}));
    QCOMPARE(w->cboFind[2]->currentText(), u"Like "_s);
    for (QComboBox* box : w->cboFind) {
        QVERIFY(!box->isEditable());
        QCOMPARE(box->parentWidget(), w->fraFind);
    }
    QCOMPARE(w->txtFind->toolTip(), u"请输入查询内容"_s);
    QCOMPARE(w->cmdFind->text(), u"查询"_s);
    QCOMPARE(w->findBoxPlacement(), mainwin::kFindByColumn);

    QCOMPARE(w->chkCount->text(), u"显示人数"_s);
    QVERIFY(w->chkCount->isChecked());
    QCOMPARE(w->chkCount->parentWidget(), w->fraTvw);

    const QStringList captions{u"添加(&A)"_s, u"修改(&E)"_s, u"删除(&D)"_s, u"关闭(&C)"_s};
    for (int i = 0; i < 4; ++i) {
        QPushButton* button = w->findChild<QPushButton*>(u"cmdButton_%1"_s.arg(i));
        QCOMPARE(button, w->cmdButton[i]);
        QCOMPARE(button->text(), captions[i]);
        QCOMPARE(button->parentWidget(), w->fraEdit);
        // Add and close, buttons 0 and 3, need no selected client, so they stay enabled on an
        // empty database while edit and delete are off.
        QCOMPARE(button->isEnabled(), i == 0 || i == 3);  // the database has no clients
    }

    // The frames' pictures: a client in the tree's frame, the magnifier in the search bar,
    // the pencil beside the list buttons.
    const QList<QPair<QFrame*, int>> pictures{{w->fraTvw, 6}, {w->fraFind, 13}, {w->fraEdit, 14}};
    for (int i = 0; i < 3; ++i) {
        QLabel* image = w->findChild<QLabel*>(u"imgPic_%1"_s.arg(i));
        QCOMPARE(image, w->imgPic[i]);
        QCOMPARE(image->parentWidget(), pictures[i].first);
        // QPixmap has no comparison of its contents, so both sides are converted to QImage, which
        // compares size and pixels.
        QCOMPARE(image->pixmap().toImage(), ui::iltPic::picture(pictures[i].second).toImage());
    }
    // If the image list returned the same picture for each index, the comparisons above would
    // still pass; this check rules that out for the first two.
    QVERIFY(w->imgPic[0]->pixmap().toImage() != w->imgPic[1]->pixmap().toImage());

    // Finding by object name and then casting checks both the name and the widget class, as a
    // failed cast gives null.
    QVERIFY(qobject_cast<QTreeWidget*>(w->findChild<QWidget*>(u"tvwManage"_s)));
    QVERIFY(qobject_cast<QTableView*>(w->findChild<QWidget*>(u"dgdmain"_s)));
    QCOMPARE(w->picMove->cursor().shape(), Qt::SizeHorCursor);
    QCOMPARE(w->statusBar(), w->staInfo);
    for (int panel = 1; panel <= 3; ++panel) {
        QVERIFY(w->statusPanel(panel));
        QCOMPARE(w->statusPanel(panel)->parentWidget(), w->staInfo);
    }
    // Panels are numbered from 1 to 3. The numbers on either side give null, so a caller must
    // check the result before using it.
    QVERIFY(!w->statusPanel(0));
    QVERIFY(!w->statusPanel(4));
}

void tst_frmInfo::loadSetsSessionAndRegisters() {
    WindowApp app;
    // The flags are checked as false first, so the true values below can only come from building
    // the window. It need not be shown for that.
    QVERIFY(!app.session.ConfirmOnExit);
    QVERIFY(!app.session.MainWindowLoaded);
    auto* w = new frmInfo(app.context);
    QVERIFY(app.session.ConfirmOnExit);
    QVERIFY(app.session.MainWindowLoaded);
    QCOMPARE(app.windows.list(), QList<QWidget*>{w});
    // The tag stays empty until the first activation, when it becomes the mark that keeps the
    // notices from being shown again.
    QVERIFY(w->tag().isEmpty());
}

// ---- Saved place and size -------------------------------------------------------------

void tst_frmInfo::placementRestored_data() {
    QTest::addColumn<QStringList>("stored");
    QTest::addColumn<QRect>("expected");  // outer, twips; none: the designed size, centred

    // These are outer measures in twips. At 96 dpi a pixel is 15 twips, so the frame is expected
    // at 100, 60 with 600 by 470 pixels.
    QTest::newRow("stored") << QStringList{u"MainLeft=1500"_s, u"MainTop=900"_s, u"MainWidth=9000"_s,
                                           u"MainHeight=7050"_s}
                            << QRect(1500, 900, 9000, 7050);
    QTest::newRow("absent: defaults, no narrower than the minimum")
        << QStringList{} << QRect(1000, 1000, 8400, 6500);
    // Each absent entry takes its own default: here the top is 1000 and the height 6500, while the
    // left and the width are used as stored.
    QTest::newRow("partly absent") << QStringList{u"MainLeft=3000"_s, u"MainWidth=12000"_s}
                                   << QRect(3000, 1000, 12000, 6500);
    // An entry that is present but not a number is treated differently from an absent one: the
    // other three are dropped as well. The empty rectangle stands for this outcome.
    QTest::newRow("left is not a number")
        << QStringList{u"MainLeft=abc"_s, u"MainTop=900"_s, u"MainWidth=9000"_s, u"MainHeight=7050"_s}
        << QRect();
    QTest::newRow("height is empty") << QStringList{u"MainLeft=1500"_s, u"MainTop=900"_s, u"MainWidth=9000"_s,
                                                    u"MainHeight="_s}
                                     << QRect();
}

void tst_frmInfo::placementRestored() {
    QFETCH(QStringList, stored);
    QFETCH(QRect, expected);
    WindowApp app;
    storePlacement(app, stored);

    frmInfo* w = frmInfo::open(app.context);
    QVERIFY(QTest::qWaitForWindowExposed(w));
    // The saved place is not visible yet, because the window opens maximized; it is kept as the
    // normal geometry underneath.
    QVERIFY(w->isMaximized());

    // Restoring the window brings back the saved place and size.
    w->showNormal();
    // A default QRect has no width or height and so is not valid, which sends the two unreadable
    // rows to the other branch.
    if (expected.isValid()) {
        QTRY_COMPARE(w->frameGeometry(), ui::twipsToPixels(expected));
    } else {
        const QSize designed =
            ui::twipsToPixels(QSize(mainwin::kDesignedOuterWidth, mainwin::kDesignedOuterHeight));
        QTRY_COMPARE(w->size(), designed);
        const QPoint centre = w->screen()->availableGeometry().center();
        // manhattanLength adds the horizontal and the vertical distance, so the 4 pixels are for
        // both together. They leave room for rounding when halving odd sizes.
        QVERIFY2((w->geometry().center() - centre).manhattanLength() <= 4, "the window stays centred");
    }
}

void tst_frmInfo::placementSavedOnClose_data() {
    QTest::addColumn<QString>("state");
    QTest::newRow("normal") << u"normal"_s;
    QTest::newRow("maximized") << u"maximized"_s;
    QTest::newRow("minimized") << u"minimized"_s;
}

// What is saved depends on the state at closing: the outer frame when normal, the filled screen
// area when maximized, and the earlier entries unchanged when minimized.
void tst_frmInfo::placementSavedOnClose() {
    QFETCH(QString, state);
    WindowApp app;
    // These values differ from the ones expected in the normal case, so leaving the store
    // untouched could not pass there.
    storePlacement(app, {u"MainLeft=1500"_s, u"MainTop=900"_s, u"MainWidth=9000"_s, u"MainHeight=7050"_s});
    QPointer<frmInfo> w = frmInfo::open(app.context);
    QVERIFY(QTest::qWaitForWindowExposed(w));

    QRect expected;
    if (state == u"normal"_s) {
        QVERIFY(showNormalAt(w, QRect(2400, 1200, 10500, 8250)));
        expected = QRect(2400, 1200, 10500, 8250);
    } else if (state == u"maximized"_s) {
        QVERIFY(w->isMaximized());
        expected = ui::pixelsToTwips(w->screen()->availableGeometry());
        // Maximizing is carried out by the window system, so the frame gets a second to reach the
        // available area before the result is judged.
        const bool filled =
            QTest::qWaitFor([&] { return ui::pixelsToTwips(w->frameGeometry()) == expected; }, 1000);
        // The offscreen platform is not excused here and goes on to the comparison below, so the
        // maximized case is still tested where no display exists.
        if (!filled && QGuiApplication::platformName() != u"offscreen"_s) {
            QSKIP("Without a window manager the display does not maximize windows.");
        }
        QCOMPARE(ui::pixelsToTwips(w->frameGeometry()), expected);
    } else {
        w->showMinimized();
        QTRY_VERIFY(w->isMinimized());
        expected = QRect(1500, 900, 9000, 7050);  // what was stored before
    }
    QVERIFY(w->close());
    QCOMPARE(savedPlacement(app), expected);
    // Decimal text, as the store keeps it.
    QCOMPARE(app.settings->value(u"MainWidth"_s), QString::number(expected.width()));
    // Deletion on close is deferred to the event loop, so the pointer turns null a little after
    // close() has returned.
    QTRY_VERIFY(w.isNull());
}

// Runs two windows in turn on the same settings, so the second reads what the first wrote. The
// first has to be deleted before the second opens.
void tst_frmInfo::savedPlacementComesBack() {
    WindowApp app;
    {
        QPointer<frmInfo> w = frmInfo::open(app.context);
        // All four numbers are multiples of 15, so at 96 dpi they are whole pixels (120, 40, 750
        // by 520) and rounding plays no part here.
        QVERIFY(showNormalAt(w, QRect(1800, 600, 11250, 7800)));
        QVERIFY(w->close());
        QTRY_VERIFY(w.isNull());
    }
    frmInfo* again = frmInfo::open(app.context);
    QVERIFY(QTest::qWaitForWindowExposed(again));
    again->showNormal();
    QTRY_COMPARE(again->frameGeometry(), ui::twipsToPixels(QRect(1800, 600, 11250, 7800)));
}

void tst_frmInfo::placementRoundTripsExactly() {
    // 2000 twips are 133.3 pixels at 96 dpi: converted back they would be saved as 1995.
    WindowApp app;
    // At 96 dpi only the top is not a whole number of pixels: 133 pixels times 15 is 1995, while
    // 3000, 12000 and 9000 convert both ways without loss. A save that converts the frame back
    // would therefore change the top alone.
    const QStringList stored{u"MainLeft=3000"_s, u"MainTop=2000"_s, u"MainWidth=12000"_s,
                             u"MainHeight=9000"_s};
    storePlacement(app, stored);
    const QRect restored = ui::twipsToPixels(QRect(3000, 2000, 12000, 9000));

    // Opens maximized and is restored; maybe the user changes it, through the window as the
    // window manager would; closes.
    const auto session = [&](const std::function<void(frmInfo*)>& userChange) {
        // A check that fails inside this lambda returns from the lambda only. The test is marked
        // as failed, but the code after the call still runs.
        QPointer<frmInfo> w = frmInfo::open(app.context);
        QVERIFY(QTest::qWaitForWindowExposed(w));
        w->showNormal();
        QTRY_COMPARE(w->frameGeometry(), restored);
        if (userChange) {
            userChange(w);
        }
        // Closing through the QWindow takes the way of a window manager's close request, which
        // reaches the widget as an event, instead of calling QWidget::close directly.
        QVERIFY(w->windowHandle()->close());
        QTRY_VERIFY(w.isNull());
    };
    // Repeating the session catches a value that drifts by a little at each opening and closing,
    // not just a loss in the first one.
    for (int round = 0; round < 3; ++round) {
        // The empty braces make an empty std::function, which tests as false, so nothing is
        // changed in these sessions.
        session({});
        QCOMPARE(savedPlacement(app), QRect(3000, 2000, 12000, 9000));
    }

    // What the user changes is saved; what was left alone stays as it was read.
    QRect frame;
    session([&](frmInfo* w) {
        w->windowHandle()->resize(w->size() + QSize(31, 17));
        QTRY_VERIFY(w->frameGeometry().size() != restored.size());  // the window has taken it in
        frame = w->frameGeometry();
    });
    // At 96 dpi the frame of 800 by 600 grows to 831 by 617 pixels, saved as 12465 by 9255 twips.
    // The top must still be 2000 and not 1995, though the size was rewritten in the same close.
    QCOMPARE(savedPlacement(app),
             QRect(3000, 2000, ui::pixelsToTwips(frame.width()), ui::pixelsToTwips(frame.height())));
}

// ---- Layout and splitter --------------------------------------------------------------

void tst_frmInfo::minimumSize() {
    WindowApp app;
    frmInfo* w = frmInfo::open(app.context);
    QVERIFY(showNormalAt(w, QRect(600, 600, 12000, 9000)));
    w->resize(200, 150);
    // The minimum applies to the outer frame, not to the client area that resize() sets, so
    // frameGeometry() is what gets compared.
    QTRY_COMPARE(w->frameGeometry().size(), ui::twipsToPixels(QSize(8400, 6400)));
    // Only one side too small: that side snaps, the other stays.
    w->resize(ui::twipsToPixels(QSize(15000, 3000)));
    QTRY_COMPARE(w->frameGeometry().height(), ui::twipsToPixels(6400));
    // The width is compared as client width, because that is what resize() was given: 15000 twips
    // are 1000 pixels at 96 dpi, well over the minimum.
    QCOMPARE(w->width(), ui::twipsToPixels(15000));
}

void tst_frmInfo::layoutFillsTheClientArea() {
    WindowApp app;
    frmInfo* w = frmInfo::open(app.context);
    QVERIFY(showNormalAt(w, QRect(600, 600, 12000, 9000)));
    const int px80 = ui::twipsToPixels(80);
    const int tolerance = 2;  // twips are rounded to pixels control by control

    // Compares the controls with one another and with the window instead of with fixed positions,
    // so the same checks hold before and after the resize.
    auto check = [&] {
        const int toolbarBottom = inWindow(w->tbrMenu, w).y() + w->tbrMenu->height();
        // QRect::bottom() is the last row inside the rectangle, top plus height minus 1, so the
        // toolbar starts one pixel further down.
        QCOMPARE(inWindow(w->tbrMenu, w).y(), w->menuWidget()->geometry().bottom() + 1);
        QCOMPARE(w->tbrMenu->width(), w->width());
        // The search bar starts 80 twips above the toolbar's lower edge, so the two overlap by
        // that much.
        QVERIFY(qAbs(inWindow(w->fraFind, w).y() - (toolbarBottom - px80)) <= tolerance);
        QCOMPARE(w->fraFind->width(), w->width());
        // The grid reaches 20 twips short of the right edge, beside the bar.
        const int gridRight = inWindow(w->dgdmain, w).x() + w->dgdmain->width();
        QVERIFY(qAbs(gridRight - (w->width() - ui::twipsToPixels(20))) <= tolerance);
        QCOMPARE(inWindow(w->picMove, w).x(), inWindow(w->tvwManage, w).x() + w->tvwManage->width());
        // treeWidth() is in twips and the widget's width in pixels; the conversion must agree
        // exactly, since the bar is placed by the same number.
        QCOMPARE(w->tvwManage->width(), ui::twipsToPixels(w->treeWidth()));
        // Tree and grid start together under the search bar and end together over the frames.
        QCOMPARE(inWindow(w->dgdmain, w).y(), inWindow(w->tvwManage, w).y());
        QCOMPARE(w->dgdmain->height(), w->tvwManage->height());
        QCOMPARE(inWindow(w->fraEdit, w).y(), inWindow(w->fraTvw, w).y());
        // Nothing is hidden under the status bar, and the close button is the rightmost.
        QVERIFY(inWindow(w->fraEdit, w).y() + w->fraEdit->height() <= w->staInfo->geometry().top());
        // Button geometry is relative to its frame, so it is compared with the frame's own width.
        // A button cut off at the right would fail here.
        QVERIFY(w->cmdButton[3]->geometry().right() < w->fraEdit->width());
        QVERIFY(w->cmdButton[2]->geometry().right() < w->cmdButton[3]->x());
        QVERIFY(w->txtFind->geometry().right() < w->cmdFind->x());
        QVERIFY(w->cmdFind->geometry().right() < w->fraFind->width());
    };
    check();
    const int treeBefore = w->tvwManage->width();
    const int gridBefore = w->dgdmain->width();
    const int heightBefore = w->dgdmain->height();

    w->resize(w->size() + QSize(150, 90));
    // The added width goes to the grid alone and the added height to the grid as well, while the
    // tree keeps its width. The wait covers the delay until the window has taken in the new size.
    QTRY_COMPARE(w->dgdmain->width(), gridBefore + 150);
    QCOMPARE(w->dgdmain->height(), heightBefore + 90);
    QCOMPARE(w->tvwManage->width(), treeBefore);
    check();
}

void tst_frmInfo::splitterDrag_data() {
    QTest::addColumn<int>("releasedAt");  // twips from the client's left edge
    QTest::addColumn<int>("expected");    // -1: client width - 6400
    QTest::newRow("released at 500: the tree keeps 2000") << 500 << 2000;
    // Between the limits the bar stays where the pointer left it, to the pixel.
    QTest::newRow("between the limits") << 3000 << ui::pixelsToTwips(ui::twipsToPixels(3000));
    // The upper limit depends on the client width, which is known only once the window is shown,
    // so the row carries -1 and the test works it out.
    QTest::newRow("beyond the grid's share") << 9000 << -1;
}

void tst_frmInfo::splitterDrag() {
    QFETCH(int, releasedAt);
    QFETCH(int, expected);
    WindowApp app;
    frmInfo* w = frmInfo::open(app.context);
    QVERIFY(showNormalAt(w, QRect(600, 600, 10860, 8000)));
    const int clientWidth = ui::pixelsToTwips(w->width());
    if (expected < 0) {
        // The grid's side keeps 6400 twips. With no window border the client is 10860 wide, so the
        // tree may reach 4460 and a release at 9000 is cut back to that.
        expected = clientWidth - 6400;
    }

    mainwin::SplitterBar* bar = w->picMove;
    const QColor background = w->palette().color(QPalette::Window);
    QCOMPARE(bar->color(), background);
    const int treeBefore = w->tvwManage->width();
    const int gridLeftBefore = w->dgdmain->x();
    const QPoint grip(bar->width() / 2, bar->height() / 2);

    QTest::mousePress(bar, Qt::LeftButton, {}, grip);
    QCOMPARE(bar->color(), QColor(64, 64, 64));
    // color() alone would not show that the bar has been repainted, so one pixel of the rendered
    // widget is read as well.
    QCOMPARE(bar->grab().toImage().pixelColor(0, 0), QColor(64, 64, 64));

    // The bar's left edge goes to the pointer; nothing else moves yet.
    const int target = ui::twipsToPixels(releasedAt);
    // The position is relative to the bar, so its own left edge is subtracted: a bar at 180 that
    // should go to 200 needs a move to 20. The bar puts its left edge under the pointer and does
    // not keep the offset of the grip.
    QTest::mouseMove(bar, QPoint(target - bar->x(), grip.y()));
    QCOMPARE(bar->x(), target);
    // During the drag only the bar moves. Tree and grid are laid out once, at the release.
    QCOMPARE(w->tvwManage->width(), treeBefore);
    QCOMPARE(w->dgdmain->x(), gridLeftBefore);
    QCOMPARE(bar->color(), QColor(64, 64, 64));

    // The bar has followed the pointer, so the pointer is now at 0 in the bar's own coordinates. A
    // release at the old grip would mean a further move to the right.
    QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(0, grip.y()));
    QCOMPARE(bar->color(), background);
    // The limits take effect at the release: the bar went as far as 500 during the drag, and only
    // now comes back to 2000.
    QCOMPARE(w->treeWidth(), expected);
    QCOMPARE(w->tvwManage->width(), ui::twipsToPixels(expected));
    QCOMPARE(bar->x(), ui::twipsToPixels(expected));
    // The grid begins 60 twips after the tree's edge, which is 4 pixels at 96 dpi. The sum is
    // converted as one number, because rounding the two parts separately could differ by a pixel.
    QCOMPARE(w->dgdmain->x(), ui::twipsToPixels(expected + 60));
    QCOMPARE(w->fraTvw->width(), ui::twipsToPixels(expected));
    QCOMPARE(w->fraEdit->x(), w->dgdmain->x());

    // The tree keeps its width when the window is resized afterwards.
    w->resize(w->size() + QSize(90, 0));
    // The search bar takes the full window width, so its new width shows that the layout has run
    // and the tree's width can be judged.
    QTRY_COMPARE(w->fraFind->width(), w->width());
    QCOMPARE(w->tvwManage->width(), ui::twipsToPixels(expected));
}

void tst_frmInfo::splitterIgnoresOtherButtons() {
    WindowApp app;
    frmInfo* w = frmInfo::open(app.context);
    QVERIFY(showNormalAt(w, QRect(600, 600, 12000, 8000)));
    mainwin::SplitterBar* bar = w->picMove;
    const QColor background = bar->color();
    const int left = bar->x();

    QTest::mousePress(bar, Qt::RightButton, {}, QPoint(1, 20));
    QCOMPARE(bar->color(), background);
    // The press with the right button started no drag, so this move must leave the bar where it
    // is.
    QTest::mouseMove(bar, QPoint(60, 20));
    QCOMPARE(bar->x(), left);
    QTest::mouseRelease(bar, Qt::RightButton, {}, QPoint(60, 20));
    QCOMPARE(bar->x(), left);
    QCOMPARE(w->treeWidth(), mainwin::kDesignedTreeWidth);
}

// ---- Closing, logout, About, notices --------------------------------------------------

void tst_frmInfo::closeQuestion_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<Answer>("answer");
    // Three ways of closing with two answers each give six rows, and all of them must lead to the
    // same question and the same outcome.
    for (const QString& how : {u"close box"_s, u"退出"_s, u"关闭(&C)"_s}) {
        QTest::addRow("%s, No", qPrintable(how)) << how << Answer::No;
        QTest::addRow("%s, Yes", qPrintable(how)) << how << Answer::Yes;
    }
}

void tst_frmInfo::closeQuestion() {
    QFETCH(QString, how);
    QFETCH(Answer, answer);
    WindowApp app;
    QPointer<frmInfo> w = frmInfo::open(app.context);
    QVERIFY(QTest::qWaitForWindowExposed(w));
    // The answer is queued first because the question is asked while the close is still running,
    // before the call below returns.
    app.prompter.answerNext(answer);

    if (how == u"close box"_s) {
        w->close();
    } else if (how == u"退出"_s) {
        w->mnuExit[1]->trigger();
    } else {
        QTest::mouseClick(w->cmdButton[3], Qt::LeftButton);
    }

    // Comparing the whole list also proves that the question came once, though the command and the
    // closing of the window could each have asked it.
    QCOMPARE(app.prompter.texts(), QStringList{kExitQuestion});
    const FakePrompter::Asked& asked = app.prompter.asked.first();
    QCOMPARE(asked.buttons, Buttons::YesNo);
    QCOMPARE(asked.icon, Icon::Information);
    QCOMPARE(asked.title, u"Tavrell"_s);

    if (answer == Answer::No) {
        // Lets pending events run, deferred deletions included, so a window that was refused the
        // close but still set to be deleted would be gone by the next line.
        QTest::qWait(0);
        QVERIFY(!w.isNull());
        QVERIFY(w->isVisible());
        QVERIFY(app.windows.contains(w));
        // The place is written only after the close is accepted; a refused one must leave the
        // store without an entry.
        QVERIFY(!app.settings->contains(u"MainLeft"_s));
        QVERIFY(app.session.ConfirmOnExit);
        QCOMPARE(app.lastWindowClosedCalls, 0);
    } else {
        // The window leaves the list during the close itself, while the object lives on until the
        // event loop deletes it, hence the different kinds of check.
        QVERIFY(!app.windows.contains(w));
        QVERIFY(app.settings->contains(u"MainLeft"_s));
        QTRY_VERIFY(w.isNull());
        QTRY_COMPARE(app.lastWindowClosedCalls, 1);  // no window is left: the program ends
        QCOMPARE(app.endProgramCalls, 0);
    }
}

void tst_frmInfo::closingClosesLaterWindows() {
    WindowApp app;
    QPointer<frmInfo> w = frmInfo::open(app.context);
    QVERIFY(QTest::qWaitForWindowExposed(w));
    w->mnuAbout->trigger();
    QPointer<frmLogin> about = openedLogin(app);
    QVERIFY(about);

    QVERIFY(w->close());
    QCOMPARE(app.prompter.texts(), QStringList{kExitQuestion});
    // The About window may already be deleted at this point or merely hidden; both are accepted,
    // and the waits that follow demand the deletion.
    QVERIFY(!about || !about->isVisible());
    QTRY_VERIFY(about.isNull());
    QTRY_VERIFY(w.isNull());
    QCOMPARE(app.windows.count(), 0);
}

void tst_frmInfo::logout_data() {
    QTest::addColumn<Answer>("answer");
    QTest::newRow("No") << Answer::No;
    QTest::newRow("Yes") << Answer::Yes;
}

void tst_frmInfo::logout() {
    QFETCH(Answer, answer);
    WindowApp app;
    QPointer<frmInfo> w = frmInfo::open(app.context);
    QVERIFY(QTest::qWaitForWindowExposed(w));
    int loginsShown = 0;
    // Starts as true, so only a login that finds the main window gone from the list can clear it.
    bool mainOpenAtLogin = true;
    // Takes the place of the real login dialog and records the state at the moment it would open,
    // which could not be told afterwards.
    app.context.factory.showLogin = [&] {
        ++loginsShown;
        mainOpenAtLogin = app.windows.contains(w);
    };
    app.prompter.answerNext(answer);

    w->mnuExit[0]->trigger();

    // One question, never the exit question.
    QCOMPARE(app.prompter.texts(), QStringList{kLogoutQuestion});
    QCOMPARE(app.prompter.asked.first().buttons, Buttons::YesNo);
    QCOMPARE(app.prompter.asked.first().icon, Icon::None);
    QCOMPARE(app.prompter.asked.first().title, u"Tavrell"_s);
    if (answer == Answer::No) {
        QCOMPARE(loginsShown, 0);
        QVERIFY(app.session.ConfirmOnExit);
        QVERIFY(app.windows.contains(w));
        QVERIFY(w->isVisible());
        return;
    }
    // The flag is cleared by the logout, so the close that follows does not ask the exit question
    // on top of the one already answered.
    QVERIFY(!app.session.ConfirmOnExit);
    QCOMPARE(loginsShown, 1);
    QVERIFY2(!mainOpenAtLogin, "the main window has closed before the login dialog opens");
    QVERIFY(!app.session.MainWindowLoaded);  // the login dialog comes in Sign-in mode
    QVERIFY(app.settings->contains(u"MainWidth"_s));
    QTRY_VERIFY(w.isNull());
}

void tst_frmInfo::shortcuts_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<QStringList>("asked");
    QTest::addColumn<QString>("opens");  // the window the shortcut opens
    QTest::newRow("Ctrl+L") << int(Qt::Key_L) << QStringList{kLogoutQuestion} << QString();
    QTest::newRow("Ctrl+X") << int(Qt::Key_X) << QStringList{kExitQuestion} << QString();
    QTest::newRow("Ctrl+A") << int(Qt::Key_A) << QStringList{} << u"frmLogin"_s;
    QTest::newRow("Ctrl+U") << int(Qt::Key_U) << QStringList{} << u"frmUser"_s;
}

// Shortcuts work only in an active window, so the window is activated first and the key is then
// sent to a control inside it.
void tst_frmInfo::shortcuts() {
    QFETCH(int, key);
    QFETCH(QStringList, asked);
    QFETCH(QString, opens);
    WindowApp app;
    frmInfo* w = frmInfo::open(app.context);
    QVERIFY(showActive(w));
    // A text field would claim Ctrl+A and Ctrl+X for its own editing, so the focus goes to a check
    // box, which leaves them to the menus.
    w->chkCount->setFocus();
    // Two refusals are queued, one more than the single question expected, so even a second
    // question would leave the window open for the checks below.
    app.prompter.answerNext(Answer::No);
    app.prompter.answerNext(Answer::No);

    QTest::keyPress(w->chkCount, Qt::Key(key), Qt::ControlModifier);

    QCOMPARE(app.prompter.texts(), asked);
    QCOMPARE(app.windows.count(), opens.isEmpty() ? 1 : 2);
    if (!opens.isEmpty()) {
        QCOMPARE(app.windows.list().last()->objectName(), opens);
    }
    // The two shortcuts that open a window disable the main one; a refused question leaves it
    // enabled.
    QCOMPARE(w->isEnabled(), opens.isEmpty());
}

void tst_frmInfo::about() {
    WindowApp app;
    QPointer<frmInfo> w = frmInfo::open(app.context);
    QVERIFY(QTest::qWaitForWindowExposed(w));

    w->mnuAbout->trigger();
    QVERIFY(!w->isEnabled());
    QPointer<frmLogin> about = openedLogin(app);
    QVERIFY(about);
    QVERIFY(about->isAboutMode());
    QVERIFY(about->isVisible());
    // The About window is not modal in Qt's sense. The user is kept out of the main window by
    // disabling it, so it must be enabled again when About closes.
    QVERIFY(!about->isModal());
    QCOMPARE(about->windowTitle(), u"关于..."_s);
    QVERIFY(app.prompter.asked.isEmpty());
    QVERIFY(app.session.sharedConnection().isOpen());  // About leaves the connection alone

    QTest::mouseClick(about->cmdCancel, Qt::LeftButton);
    QVERIFY(w->isEnabled());
    QTRY_VERIFY(about.isNull());
    QCOMPARE(app.windows.list(), QList<QWidget*>{w.data()});
}

void tst_frmInfo::noticeBoard_data() {
    QTest::addColumn<bool>("superUser");
    QTest::addColumn<QStringList>("asked");
    QTest::addColumn<int>("editorShown");
    QTest::newRow("ordinary user") << false << QStringList{u"权限不足"_s} << 0;
    QTest::newRow("super user") << true << QStringList{} << 1;
}

void tst_frmInfo::noticeBoard() {
    QFETCH(bool, superUser);
    QFETCH(QStringList, asked);
    QFETCH(int, editorShown);
    WindowApp app;
    // The right is set before the window is built, so the result does not depend on when the
    // window reads it.
    app.session.IsSuperUser = superUser;
    auto* w = new CountingInfo(app.context);
    w->show();

    w->mnuNote->trigger();
    QCOMPARE(app.prompter.texts(), asked);
    if (!asked.isEmpty()) {
        QCOMPARE(app.prompter.asked.first().buttons, Buttons::Ok);
        QCOMPARE(app.prompter.asked.first().icon, Icon::None);
        QCOMPARE(app.prompter.asked.first().title, u"Tavrell"_s);
    }
    // For an ordinary user the count of 0 shows that the refusal stops the command before the
    // board, not just that a message appears.
    QCOMPARE(w->noticeBoards, editorShown);
    QCOMPARE(app.windows.count(), 1);
    QVERIFY(w->isEnabled());
}

void tst_frmInfo::noticesAtFirstActivationOnly() {
    WindowApp app;
    auto* w = new CountingInfo(app.context);
    // The activation that follows the viewer's closing comes while it is still on the way out.
    w->whileViewerShows = [w] {
        if (w->noticeViewers == 1) {
            QEvent activate(QEvent::WindowActivate);
            QApplication::sendEvent(w, &activate);
        }
    };
    QVERIFY(w->tag().isEmpty());
    QCOMPARE(w->noticeViewers, 0);

    QVERIFY(showActive(w));
    QCOMPARE(w->noticeViewers, 1);
    QCOMPARE(w->tag(), u"11"_s);

    // Another window comes and goes; the main window's next activation shows nothing.
    QWidget other;
    other.resize(200, 100);
    QVERIFY(showActive(&other));
    // Makes sure the main window has really lost the activation; otherwise the next showActive
    // would bring no new activation event and prove nothing.
    QVERIFY(!w->isActiveWindow());
    other.close();
    QVERIFY(showActive(w));
    QCOMPARE(w->noticeViewers, 1);
    QCOMPARE(w->tag(), u"11"_s);
}

void tst_frmInfo::noticeViewerShowsTheNotices() {
    // The program's own viewer, as main() sets it up: modal over the main window, once.
    WindowApp app;
    // The note is stored before the window opens, because the viewer comes up at the first
    // activation and must find it then.
    app.exec(uR"(INSERT INTO "Note" ("isDay", "Note") VALUES ('2026-12-01', '年末休市安排'))"_s);
    app.context.factory.showNoticeViewer = [&app](app::MainWindowLink* mainWindow) {
        notices::showNoticeViewer(app.context, mainWindow);
    };
    QString shown;
    QWidget* owner = nullptr;
    // Looks for the viewer while it is open, and closes it as the user does.
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (QWidget* viewer = QApplication::activeModalWidget()) {
            const auto* text = viewer->findChild<QPlainTextEdit*>();
            // Title and text are joined into one string, which also tells the waiting test that
            // the viewer was found: even with no text it is not empty.
            shown = viewer->windowTitle() + u'|' + (text ? text->toPlainText() : QString());
            owner = viewer->parentWidget();
            // The title, text and parent are copied beforehand, since the viewer may not outlive
            // its closing.
            viewer->close();
        }
    });
    poll.start();
    auto* w = frmInfo::open(app.context);
    w->activateWindow();
    QTRY_VERIFY(!shown.isEmpty());
    QVERIFY2(shown.startsWith(u"公告信息|"_s) && shown.contains(u"2026-12-01"_s) &&
                 shown.contains(u"年末休市安排"_s),
             qPrintable(shown));
    QCOMPARE(owner, w);
    QCOMPARE(w->tag(), u"11"_s);
    QVERIFY(w->isEnabled());
}

void tst_frmInfo::statusPanels() {
    WindowApp app;
    auto* w = new frmInfo(app.context);
    app::MainWindowLink* link = w;  // as the feature dialogs see the window
    link->setStatusPanel(1, u"[公司:证券公司]共有3个人"_s);
    link->setStatusPanel(2, u"公司营业厅数:4个"_s);
    link->setStatusPanel(3, u"公司客户数:3个"_s);
    // There is no panel 4. The call must do nothing, and the comparisons below show that the three
    // real panels keep their texts.
    link->setStatusPanel(4, u"不存在"_s);
    QCOMPARE(w->statusPanel(1)->text(), u"[公司:证券公司]共有3个人"_s);
    QCOMPARE(w->statusPanel(2)->text(), u"公司营业厅数:4个"_s);
    QCOMPARE(w->statusPanel(3)->text(), u"公司客户数:3个"_s);
    link->setMainWindowEnabled(false);
    QVERIFY(!w->isEnabled());
    link->setMainWindowEnabled(true);
    QVERIFY(w->isEnabled());
}

// Makes a main() with a QApplication, which widgets need. The moc file is included below because
// the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(tst_frmInfo)
#include "tst_frminfo.moc"
