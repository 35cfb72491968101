// The main window's list actions with the real widgets: 添加 and opening a client in the
// editor (button, double-click, Enter), deleting from a branch's list, from the whole
// company and from a search, and the tree and totals the editor's saves keep in step.
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QWindow>

#include "ListFixture.h"
#include "customers/frmBasic.h"
#include "customers/frmEdit.h"

using namespace Qt::StringLiterals;

namespace {

frmEdit* openedEditor(ListApp& app) {
    const QList<QWidget*> open = app.windows.list();
    return open.isEmpty() ? nullptr : qobject_cast<frmEdit*>(open.last());
}

void selectRow(frmInfo* w, int row) {
    w->dgdmain->setCurrentIndex(w->dgdmain->model()->index(row, 0));
}

QPoint rowCentre(const frmInfo* w, int row) {
    return w->dgdmain->visualRect(w->dgdmain->model()->index(row, 0)).center();
}

}  // namespace

class tst_ListActions : public QObject {
    Q_OBJECT
private slots:
    void buttonsFollowTheList();
    void addOpensTheEditor();
    void openTheSelectedClient_data();
    void openTheSelectedClient();
    void editorStaysWhileItsBoxIsOpen();
    void dialogKeepsTheKeyboard_data();
    void dialogKeepsTheKeyboard();
    void lookupListsOwnedByTheMainWindow();
    void deleteFromABranch();
    void deleteFromTheCompanyAndFromASearch();
    void deleteAnsweredNoOrVanished();
    void editorSavesKeepTheTreeInStep();
    void renamedClientIsFoundByItsNewPinyin();
};

void tst_ListActions::buttonsFollowTheList() {
    ListApp app;
    QPointer<frmInfo> w = openWindow(app);
    QVERIFY(w);
    QVERIFY(w->cmdButton[0]->isEnabled());
    QVERIFY(w->cmdButton[1]->isEnabled());
    QVERIFY(w->cmdButton[2]->isEnabled());
    QCOMPARE(w->dgdmain->currentIndex().row(), 0);  // the first client is the selected one

    clickNode(w, u"CC2"_s, Qt::LeftButton);  // no clients
    QVERIFY(loaded(w));
    QVERIFY(w->cmdButton[0]->isEnabled());
    QVERIFY(!w->cmdButton[1]->isEnabled());
    QVERIFY(!w->cmdButton[2]->isEnabled());

    // Enter on the empty list does nothing.
    w->dgdmain->setFocus();
    QTest::keyClick(w->dgdmain, Qt::Key_Return);
    QCOMPARE(app.windows.count(), 1);
    QVERIFY(w->isEnabled());
}

void tst_ListActions::addOpensTheEditor() {
    ListApp app;
    QPointer<frmInfo> w = openWindow(app);
    QVERIFY(w);
    clickNode(w, u"C2"_s, Qt::LeftButton);
    QVERIFY(loaded(w));

    QTest::mouseClick(w->cmdButton[0], Qt::LeftButton);
    QPointer<frmEdit> editor = openedEditor(app);
    QVERIFY(editor);
    QVERIFY(editor->isVisible());
    QVERIFY(!editor->isModal());
    QVERIFY(!w->isEnabled());
    QVERIFY(editor->form().AddingCustomer);
    QCOMPARE(editor->cboManage->currentText(), u"西区"_s);  // the branch chosen in the tree

    QTest::mouseClick(editor->cmdEdit[4], Qt::LeftButton);
    QTRY_VERIFY(editor.isNull());
    QVERIFY(w->isEnabled());
}

void tst_ListActions::openTheSelectedClient_data() {
    QTest::addColumn<QString>("gesture");
    QTest::newRow("修改") << u"button"_s;
    QTest::newRow("double-click") << u"double-click"_s;
    QTest::newRow("Enter") << u"Enter"_s;
}

void tst_ListActions::openTheSelectedClient() {
    QFETCH(QString, gesture);
    ListApp app;
    app.exec(u"UPDATE 客户详细资料 SET 客户编号 = ' 1002 ' WHERE 客户编号 = '1002'"_s);  // stored with blanks
    QPointer<frmInfo> w = openWindow(app);
    QVERIFY(w);
    search(w, u"姓名"_s, u"= "_s, u"张三"_s);
    QVERIFY(loaded(w));
    QCOMPARE(w->listModel()->rowCount(), 1);

    if (gesture == u"button"_s) {
        QTest::mouseClick(w->cmdButton[1], Qt::LeftButton);
    } else if (gesture == u"double-click"_s) {
        // As the window system delivers it: a click, then the second press as a double-click.
        QTest::mouseClick(w->dgdmain->viewport(), Qt::LeftButton, {}, rowCentre(w, 0));
        QTest::mouseDClick(w->dgdmain->viewport(), Qt::LeftButton, {}, rowCentre(w, 0));
    } else {
        selectRow(w, 0);
        w->dgdmain->setFocus();
        QTest::keyClick(w->dgdmain, Qt::Key_Return);
    }
    QCOMPARE(app.session.CurrentCustomerId, u"1002"_s);
    QPointer<frmEdit> editor = openedEditor(app);
    QVERIFY(editor);
    QCOMPARE(editor->boxText(u"姓名"_s), u"张三"_s);
    QCOMPARE(editor->boxText(u"客户编号"_s), u" 1002 "_s);
    QCOMPARE(editor->cboManage->currentText(), u"西区"_s);
    QVERIFY(editor->cmdEdit[1]->isEnabled());
    // Owned by the main window, which the window manager then keeps below it and which the
    // editor's opening disabled, the editor itself working.
    QCOMPARE(editor->parentWidget(), w.data());
    QVERIFY(QTest::qWaitForWindowExposed(editor));
    QCOMPARE(editor->windowHandle()->transientParent(), w->windowHandle());
    QVERIFY(!(editor->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
    QVERIFY(!w->isEnabled());
    QVERIFY(editor->isEnabled());
    QVERIFY(editor->cmdEdit[4]->isEnabled());
    // It has the keyboard, the caret in its first box that takes typing.
    QTRY_COMPARE(QApplication::activeWindow(), editor.data());
    QCOMPARE(QApplication::focusWidget(), editor->TxtPersonal[21]);
    editor->close();
    QVERIFY(w->isEnabled());
}

void tst_ListActions::editorStaysWhileItsBoxIsOpen() {
    // A real message box, with its own event loop, in which 关闭 is pressed the way an
    // accessibility action presses it, past the box.
    ListApp app;
    ui::QtPrompter boxes;
    app::AppContext context{
        app.session, {boxes, app.files, app.desktop, *app.settings}, app.windows, {}, {}, {}, {}};
    QPointer<frmInfo> w = frmInfo::open(context);
    QVERIFY(QTest::qWaitForWindowExposed(w) && loaded(w));
    selectRow(w, 0);
    QTest::mouseClick(w->cmdButton[1], Qt::LeftButton);
    QPointer<frmEdit> editor = openedEditor(app);
    QVERIFY(editor);

    QString boxText;
    bool stayedUnderTheBox = false;
    QTimer::singleShot(0, editor, [&] {
        QTRY_VERIFY(qobject_cast<QMessageBox*>(QApplication::activeModalWidget()));
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        boxText = box->text();
        editor->cmdEdit[4]->click();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        stayedUnderTheBox = !editor.isNull() && editor->isVisible();
        box->button(QMessageBox::Ok)->click();
    });
    QTest::mouseClick(editor->cmdEdit[1], Qt::LeftButton);  // 保存 with nothing changed
    QCOMPARE(boxText, u"保存成功!"_s);
    QVERIFY(stayedUnderTheBox);
    QVERIFY(editor);

    // Once the box is answered, 关闭 closes it.
    QTest::mouseClick(editor->cmdEdit[4], Qt::LeftButton);
    QTRY_VERIFY(editor.isNull());
    app.session.ConfirmOnExit = false;
    w->close();
}

void tst_ListActions::dialogKeepsTheKeyboard_data() {
    QTest::addColumn<QString>("dialog");
    QTest::newRow("the editor, by a double-click") << u"editor"_s;
    QTest::newRow("基本数据, by its menu") << u"基本数据"_s;
}

// A click on the disabled main window behind a dialog makes the window manager activate the
// main window; the dialog takes the keyboard back, with the focus where it was, and what is
// typed next goes there.
void tst_ListActions::dialogKeepsTheKeyboard() {
    QFETCH(QString, dialog);
    ListApp app;
    QPointer<frmInfo> w = openWindow(app);
    QVERIFY(w);
    QPointer<QWidget> open;
    QWidget* box = nullptr;
    if (dialog == u"editor"_s) {
        QTest::mouseClick(w->dgdmain->viewport(), Qt::LeftButton, {}, rowCentre(w, 0));
        QTest::mouseDClick(w->dgdmain->viewport(), Qt::LeftButton, {}, rowCentre(w, 0));
        frmEdit* editor = openedEditor(app);
        QVERIFY(editor);
        QVERIFY(QTest::qWaitForWindowExposed(editor));
        box = editor->TxtPersonal[2];  // 邮编
        QTest::mouseClick(box, Qt::LeftButton);
        open = editor;
    } else {
        w->mnuBasic->trigger();
        auto* lists = qobject_cast<frmBasic*>(app.windows.list().last());
        QVERIFY(lists);
        QVERIFY(QTest::qWaitForWindowExposed(lists));
        box = lists->dgdFind;
        QTest::mouseClick(lists->dgdFind->viewport(), Qt::LeftButton);
        open = lists;
    }
    QTRY_COMPARE(QApplication::activeWindow(), open.data());
    QTRY_COMPARE(QApplication::focusWidget(), box);

    w->activateWindow();
    QTest::qWait(100);  // the window manager's activation, and what follows it, done
    QTRY_COMPARE(QApplication::activeWindow(), open.data());
    QCOMPARE(QApplication::focusWidget(), box);
    if (auto* line = qobject_cast<QLineEdit*>(box)) {
        const QString before = line->text();
        QTest::keyClick(QGuiApplication::focusWindow(), '7');
        QTest::keyClick(QGuiApplication::focusWindow(), '7');
        QCOMPARE(line->text(), before + u"77"_s);
    }
    open->close();
    QTRY_VERIFY(w->isEnabled());
}

void tst_ListActions::lookupListsOwnedByTheMainWindow() {
    ListApp app;
    QPointer<frmInfo> w = openWindow(app);
    QVERIFY(w);
    w->mnuBasic->trigger();
    QPointer<frmBasic> lists = qobject_cast<frmBasic*>(app.windows.list().last());
    QVERIFY(lists);
    QVERIFY(QTest::qWaitForWindowExposed(lists));
    QCOMPARE(lists->parentWidget(), w.data());
    QCOMPARE(lists->windowHandle()->transientParent(), w->windowHandle());
    QVERIFY(!w->isEnabled());
    QVERIFY(lists->isEnabled());

    lists->windowHandle()->close();  // the title bar's close button
    QTRY_VERIFY(lists.isNull());
    QVERIFY(w->isEnabled());
}

void tst_ListActions::deleteFromABranch() {
    ListApp app;
    QPointer<frmInfo> w = openWindow(app);
    QVERIFY(w);
    clickNode(w, u"CC3"_s, Qt::LeftButton);  // 东一, one client
    QVERIFY(loaded(w));
    QCOMPARE(w->listModel()->rowCount(), 1);

    QTest::mouseClick(w->cmdButton[2], Qt::LeftButton);
    QCOMPARE(app.prompter.texts(), QStringList({u"确认要删除吗?"_s, u"删除成功!"_s}));
    QCOMPARE(app.prompter.asked.first().buttons, ui::Prompter::Buttons::YesNo);
    QVERIFY(loaded(w));
    QCOMPARE(app.count(u"客户详细资料"_s), 9);
    QCOMPARE(w->listModel()->rowCount(), 0);
    QCOMPARE(nodeText(w, u"CC3"_s), u"东一(0)"_s);
    QCOMPARE(panel(w, 1), u"[东一]共有0个人"_s);
    QCOMPARE(panel(w, 3), u"公司客户数:9个"_s);
    QCOMPARE(app.session.CustomerCount, 9);
    QVERIFY(!w->cmdButton[1]->isEnabled());
    QVERIFY(!w->cmdButton[2]->isEnabled());

    // A branch of three: the second row goes, the node tells the two left. A right click on
    // another branch since selects that one, but the list and the count are still 东区's.
    app.prompter.clear();
    clickNode(w, u"C1"_s, Qt::LeftButton);
    QVERIFY(loaded(w));
    const QString otherBranch = nodeText(w, u"C2"_s);
    clickNode(w, u"C2"_s, Qt::RightButton);
    QTRY_VERIFY(shownPopUp(w));
    shownPopUp(w)->close();
    QCOMPARE(app.session.SelectedBranchNode, u"C2"_s);
    selectRow(w, 1);
    const QString number = w->listModel()->text(1, u"客户编号"_s);
    QTest::mouseClick(w->cmdButton[2], Qt::LeftButton);
    QVERIFY(loaded(w));
    QCOMPARE(app.count(u"客户详细资料"_s), 8);
    QVERIFY(!app.column(u"SELECT 客户编号 FROM 客户详细资料"_s).contains(number));
    QCOMPARE(nodeText(w, u"C1"_s), u"东区(2)"_s);
    QCOMPARE(nodeText(w, u"C2"_s), otherBranch);
    QCOMPARE(panel(w, 1), u"[东区]共有2个人"_s);
}

void tst_ListActions::deleteFromTheCompanyAndFromASearch() {
    ListApp app;
    QPointer<frmInfo> w = openWindow(app);
    QVERIFY(w);
    clickNode(w, u"C1"_s, Qt::LeftButton);  // a branch was chosen before
    QVERIFY(loaded(w));
    clickNode(w, u"A"_s, Qt::LeftButton);
    QVERIFY(loaded(w));
    const QString treeBefore = nodeText(w, u"C1"_s);

    selectRow(w, 0);  // 001, of 东区
    QTest::mouseClick(w->cmdButton[2], Qt::LeftButton);
    QVERIFY(loaded(w));
    QCOMPARE(panel(w, 1), u"[公司:恒信证券]共有9个人"_s);
    QCOMPARE(nodeText(w, u"C1"_s), treeBefore);  // not a branch's list: no node changes

    search(w, u"姓名"_s, u"Like "_s, u"张"_s);
    QVERIFY(loaded(w));
    QTest::mouseClick(w->cmdButton[2], Qt::LeftButton);
    QVERIFY(loaded(w));
    QCOMPARE(panel(w, 1), u"查询 [客户详细资料-姓名] 找到符合条件的记录2条"_s);
    QCOMPARE(nodeText(w, u"C1"_s), treeBefore);
    QCOMPARE(panel(w, 3), u"公司客户数:8个"_s);
}

void tst_ListActions::deleteAnsweredNoOrVanished() {
    ListApp app;
    QPointer<frmInfo> w = openWindow(app);
    QVERIFY(w);
    app.prompter.answerNext(ui::Prompter::Answer::No);
    QTest::mouseClick(w->cmdButton[2], Qt::LeftButton);
    QCOMPARE(app.prompter.texts(), QStringList{u"确认要删除吗?"_s});
    QCOMPARE(app.count(u"客户详细资料"_s), 10);

    // Gone from the table since the list was loaded.
    app.prompter.clear();
    app.exec(u"DELETE FROM 客户详细资料 WHERE 客户编号 = '001'"_s);
    QTest::mouseClick(w->cmdButton[2], Qt::LeftButton);
    QCOMPARE(app.prompter.texts(),
             QStringList({u"确认要删除吗?"_s, u"发生错误,在数据库中未找该编号的客户!"_s}));
    QCOMPARE(panel(w, 3), u"公司客户数:10个"_s);
    QCOMPARE(app.count(u"客户详细资料"_s), 9);

    // Found, but gone by the time its delete runs: the delete reaches no row (here a trigger
    // stands for the other program), and the list, the counts and the tree stay as they were.
    app.prompter.clear();
    app.addRule({u"删不到"_s, u"客户详细资料"_s, u"DELETE"_s, {}, {}, true});
    const int rows = w->listModel()->rowCount();
    const QString tree = nodeText(w, u"C1"_s);
    selectRow(w, 1);
    QTest::mouseClick(w->cmdButton[2], Qt::LeftButton);
    QCOMPARE(app.prompter.texts(),
             QStringList({u"确认要删除吗?"_s, u"发生错误,在数据库中未找该编号的客户!"_s}));
    QCOMPARE(panel(w, 3), u"公司客户数:10个"_s);
    QCOMPARE(app.session.CustomerCount, 10);
    QCOMPARE(w->listModel()->rowCount(), rows);
    QCOMPARE(nodeText(w, u"C1"_s), tree);
    QCOMPARE(app.count(u"客户详细资料"_s), 9);
}

void tst_ListActions::editorSavesKeepTheTreeInStep() {
    ListApp app;
    QPointer<frmInfo> w = openWindow(app);
    QVERIFY(w);
    clickNode(w, u"CC2"_s, Qt::LeftButton);  // 西二, empty
    QVERIFY(loaded(w));

    QTest::mouseClick(w->cmdButton[0], Qt::LeftButton);
    QPointer<frmEdit> editor = openedEditor(app);
    QVERIFY(editor);
    QTest::keyClicks(editor->TxtPersonal[21], u"2001"_s);
    QTest::keyClicks(editor->TxtPersonal[18], u"Wang"_s);
    QTest::mouseClick(editor->cmdEdit[1], Qt::LeftButton);
    QCOMPARE(app.prompter.texts(), QStringList{u"保存成功!"_s});
    QCOMPARE(nodeText(w, u"CC2"_s), u"西二(1)"_s);
    QCOMPARE(panel(w, 3), u"公司客户数:11个"_s);
    QVERIFY(loaded(w));
    QCOMPARE(w->listModel()->rowCount(), 1);  // the branch's list, reloaded
    QCOMPARE(panel(w, 1), u"[营业厅:西二]共有1个人"_s);

    // Moved to 东区: only 东区's node is rewritten.
    editor->cboManage->setCurrentText(u"东区"_s);
    QTest::mouseClick(editor->cmdEdit[1], Qt::LeftButton);
    QCOMPARE(nodeText(w, u"C1"_s), u"东区(4)"_s);
    QCOMPARE(nodeText(w, u"CC2"_s), u"西二(1)"_s);
    QCOMPARE(panel(w, 3), u"公司客户数:11个"_s);
    editor->close();
    QVERIFY(w->isEnabled());
}

// A client renamed in the editor is found by the new name's pinyin, no longer by the old one's.
void tst_ListActions::renamedClientIsFoundByItsNewPinyin() {
    ListApp app;
    QPointer<frmInfo> w = openWindow(app);
    QVERIFY(w);
    search(w, u"姓名"_s, u"Like "_s, u"zs"_s);
    QVERIFY(loaded(w));
    QCOMPARE(gridColumn(w, u"姓名"_s), QStringList{u"张三"_s});

    QTest::mouseClick(w->dgdmain->viewport(), Qt::LeftButton, {}, rowCentre(w, 0));
    QTest::mouseDClick(w->dgdmain->viewport(), Qt::LeftButton, {}, rowCentre(w, 0));
    QPointer<frmEdit> editor = openedEditor(app);
    QVERIFY(editor);
    QWidget* name = editor->box(u"姓名"_s);
    QTest::mouseClick(name, Qt::LeftButton);
    QTest::keyClick(name, Qt::Key_A, Qt::ControlModifier);
    type(name, u"曾国藩"_s);
    QTest::mouseClick(editor->cmdEdit[1], Qt::LeftButton);
    QCOMPARE(app.prompter.texts(), QStringList{u"保存成功!"_s});
    closeByTitleBar(editor);
    QTRY_VERIFY(!editor || !editor->isVisible());
    QVERIFY(w->isEnabled());
    QCOMPARE(app.scalar(u"SELECT 姓名拼音 || '/' || 姓名首字母 FROM 客户详细资料 WHERE 客户编号 = '1002'"_s)
                 .toString(),
             u"zeng guo fan/zgf"_s);

    QTest::keyClick(w->txtFind, Qt::Key_Return);  // zs again
    QVERIFY(loaded(w));
    QCOMPARE(w->listModel()->rowCount(), 0);
    w->txtFind->clear();
    type(w->txtFind, u"zgf"_s);
    QVERIFY(loaded(w));
    QCOMPARE(gridColumn(w, u"客户编号"_s), QStringList{u"1002"_s});
}

QTEST_MAIN(tst_ListActions)
#include "tst_listactions.moc"
