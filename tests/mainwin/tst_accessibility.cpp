// The main window as a screen reader reaches it, with accessibility active as a bridge
// turns it on: reading the grid cell by cell before the window closes, the head-count box's
// action, choosing a branch in the tree.
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAccessibleTableInterface>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTabBar>
#include <QTest>
#include <QTextEdit>
#include <QWindow>

#include "EveryWindow.h"
#include "ui/Style.h"

using namespace Qt::StringLiterals;

namespace {

// The fixture's company with 400 more clients under 西区, each with a few fields filled.
struct ManyApp : ListApp {
    ManyApp() {
        exec(
            u"WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 400) "
            u"INSERT INTO 客户详细资料 (客户编号, 姓名, 隶属营业厅, 性别, 联系电话, 地址) "
            u"SELECT '3' || substr('00' || i, length('00' || i) - 2), '客户' || i, 2, '男', '1390000' || i, '北京路' || i || '号' FROM n"_s);
    }
};

// The controls of a window a reader stops at, each with the name it would speak; those
// without one are listed by their class and object name.
QStringList unnamedControls(QWidget* window) {
    QStringList unnamed;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        const bool control = qobject_cast<QAbstractButton*>(w) || qobject_cast<QLineEdit*>(w) ||
                             qobject_cast<QComboBox*>(w) || qobject_cast<QAbstractSpinBox*>(w) ||
                             qobject_cast<QAbstractItemView*>(w) || qobject_cast<QPlainTextEdit*>(w) ||
                             qobject_cast<QTextEdit*>(w) || qobject_cast<QTabBar*>(w) ||
                             qobject_cast<QAbstractSlider*>(w);
        if (!control || w->window() != window || !w->isVisibleTo(window)) {
            continue;
        }
        // Parts of a control that speaks for them: a drop-down's own box, a view's headers
        // and scroll bars.
        bool part = false;
        for (QWidget* up = w->parentWidget(); up && up != window && !part; up = up->parentWidget()) {
            part = qobject_cast<QComboBox*>(up) || qobject_cast<QAbstractScrollArea*>(up);
        }
        if (part) {
            continue;
        }
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(w);
        if (!iface || iface->text(QAccessible::Name).trimmed().isEmpty()) {
            unnamed.append(QString::fromLatin1(w->metaObject()->className()) + u' ' + w->objectName());
        }
    }
    return unnamed;
}

QAccessibleActionInterface* actionsOf(QObject* object) {
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(object);
    return iface ? iface->actionInterface() : nullptr;
}

}  // namespace

class tst_Accessibility : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void closingAfterTheGridWasRead_data();
    void closingAfterTheGridWasRead();
    void headCountsFollowTheBoxsAction();
    void branchChosenByAScreenReader();
    void everyControlHasAName_data();
    void everyControlHasAName();
};

void tst_Accessibility::initTestCase() {
    ui::applyApplicationStyle(*qApp);
    // As a bridge does. The offscreen platform has no bridge to report to, but the
    // interfaces a reader asks for are made and kept all the same.
    QAccessible::setActive(true);
}

void tst_Accessibility::closingAfterTheGridWasRead_data() {
    QTest::addColumn<bool>("logout");
    QTest::newRow("exit") << false;
    QTest::newRow("logout") << true;
}

void tst_Accessibility::closingAfterTheGridWasRead() {
    QFETCH(bool, logout);
    ManyApp app;
    QPointer<frmInfo> w = openWindow(app);
    QVERIFY(w);
    QCOMPARE(w->listModel()->rowCount(), 410);
    app.context.factory.showLogin = [] {};

    // Every cell of 400 rows, as a screen reader reads them: each gets an interface of its own.
    QAccessibleTableInterface* grid = QAccessible::queryAccessibleInterface(w->dgdmain)->tableInterface();
    QVERIFY(grid);
    QCOMPARE(grid->columnCount(), w->listModel()->columnCount());
    int filled = 0;
    for (int r = 0; r < 400; ++r) {
        for (int c = 0; c < grid->columnCount(); ++c) {
            QAccessibleInterface* cell = grid->cellAt(r, c);
            QVERIFY(cell);
            filled += cell->text(QAccessible::Name).isEmpty() ? 0 : 1;
        }
    }
    QVERIFY(filled >= 390 * 6);  // the 390 added rows have six fields each
    QCOMPARE(grid->cellAt(299, 2)->text(QAccessible::Name), u"客户290"_s);

    if (logout) {
        w->mnuExit[0]->trigger();
    } else {
        QVERIFY(w->windowHandle()->close());
    }
    QCOMPARE(app.prompter.asked.size(), 1);  // answered Yes
    QVERIFY(!app.windows.contains(w));
    // The window goes with its cells' interfaces here; this is where it used to freeze.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(w.isNull());
}

void tst_Accessibility::headCountsFollowTheBoxsAction() {
    ListApp app;
    QPointer<frmInfo> w = openWindow(app);
    QVERIFY(w);
    clickNode(w, u"C1"_s, Qt::LeftButton);
    QVERIFY(loaded(w));
    // What a reader offers for a check box; it changes the box without clicking it.
    QAccessibleActionInterface* box = actionsOf(w->chkCount);
    QVERIFY(box);
    const QString action = QAccessibleActionInterface::toggleAction();
    QVERIFY(box->actionNames().contains(action));

    box->doAction(action);
    QVERIFY(!w->chkCount->isChecked());
    QVERIFY(!w->ShowCounts);
    QCOMPARE(nodeText(w, u"C1"_s), u"东区"_s);
    QVERIFY(loaded(w));
    QCOMPARE(panel(w, 1), u"[公司:恒信证券]共有10个人"_s);

    box->doAction(action);
    QVERIFY(w->ShowCounts);
    QVERIFY(loaded(w));
    QCOMPARE(nodeText(w, u"C1"_s), u"东区(3)"_s);
}

void tst_Accessibility::branchChosenByAScreenReader() {
    ListApp app;
    QPointer<frmInfo> w = openWindow(app);
    QVERIFY(w);
    QAccessibleTableInterface* tree = QAccessible::queryAccessibleInterface(w->tvwManage)->tableInterface();
    QVERIFY(tree);
    // On screen, all expanded: 恒信证券, 东区, 东一, 西区 …
    QAccessibleInterface* row = tree->cellAt(3, 0);
    QVERIFY(row);
    QCOMPARE(row->text(QAccessible::Name), u"西区(2)"_s);

    // A reader's selection selects the row alone, Qt's current node stays: the tree makes the
    // chosen node current, and the list follows it.
    QVERIFY(tree->selectRow(3));
    QCOMPARE(w->tvwManage->keyOf(w->tvwManage->currentItem()), u"C2"_s);
    QCOMPARE(app.session.CurrentBranchName, u"西区"_s);
    QVERIFY(loaded(w));
    QCOMPARE(gridColumn(w, u"姓名"_s), QStringList({u"张三"_s, u"O'Neil"_s}));
    QCOMPARE(panel(w, 1), u"[营业厅:西区]共有2个人"_s);
}

void tst_Accessibility::everyControlHasAName_data() {
    QTest::addColumn<int>("window");  // in everyWindow(); -1: a message box
    for (int i = 0; i < everyWindow().size(); ++i) {
        QTest::newRow(qPrintable(everyWindow()[i].name)) << i;
    }
    QTest::newRow("message box") << -1;
}

// A reader speaks every control by a name: its caption, the label before it, or for a
// picture button what it does.
void tst_Accessibility::everyControlHasAName() {
    QFETCH(int, window);
    ListApp app;
    QPointer<frmInfo> w = openWindow(app);
    QVERIFY(w);
    QStringList unnamed;
    if (window < 0) {
        messageBox([&](QWidget* box) { unnamed = unnamedControls(box); });
    } else {
        QPointer<QWidget> shown = everyWindow()[window].open(app, w);
        QVERIFY(shown);
        QVERIFY(QTest::qWaitForWindowExposed(shown));
        unnamed = unnamedControls(shown);
    }
    QCOMPARE(unnamed.join(u", "_s), QString());
    closeEveryWindow(app);
}

QTEST_MAIN(tst_Accessibility)
#include "tst_accessibility.moc"
