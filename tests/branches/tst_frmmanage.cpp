// The branch administration dialog with its real widgets on a real database file: the grid
// and the boxes, the parent list and the level, adding, saving, renaming, moving, deleting,
// the refusals and failures, and closing.
#include <QAbstractItemView>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QtTest>

#include "../support/FakeMainWindow.h"
#include "../support/FakeServices.h"
#include "../support/TempDatabase.h"
#include "branches/frmManage.h"
#include "ui/Style.h"

using namespace Qt::StringLiterals;
using Icon = ui::Prompter::Icon;
using Buttons = ui::Prompter::Buttons;
using Answer = ui::Prompter::Answer;

namespace {

// The tests compare prompt texts whole, so the \r\n inside this question is part of what must
// match.
const QString kRename =
    u"如果修改营业厅名称,则所有属于此营业厅的客户的隶属\r\n营业厅都将同时被更改,确认要修改吗(Y/N)?"_s;
const QString kDeleteRow = u"确认要删除此记录吗?"_s;
const QString kDeleteClients = u"如果删除此营业厅,则隶属于此营业厅的所有人员都将同时被清除,确认吗?"_s;
// Doubles as a switch: parentSetsLevelAtOnce compares its expected message with this text to tell
// the refused case from the saved ones.
const QString kTooDeep = u"营业厅层次不能超过5层!"_s;

// Branches stored out of level order, so the grid's order shows: 上海 (1) with 浦东 (2) and
// 陆家嘴 (3) below it, 北京 (1), and a chain 一 … 五 of levels 1 to 5. Clients: two of 上海,
// one of 浦东, one of 北京.
struct ManageApp : TempDatabase, TestApp {
    // With withRows false no branch or client is inserted, which is how emptyTableAndFirstBranch
    // gets a table whose first saved branch takes id 1.
    explicit ManageApp(bool withRows = true) {
        if (!withRows) {
            return;
        }
        // Ids run from 1 to 9, so the next branch saved gets id 10, which namesStoredExactly
        // relies on. A parent is held by name and a first-level branch has an empty one, so
        // renaming a branch means rewriting the rows below it.
        exec(
            u"INSERT INTO 隶属营业厅 (id, 隶属营业厅, 上层营业厅, 营业厅职责, 层次) VALUES "
            u"(1, '北京', '', '京城', 1), (2, '浦东', '上海', '', 2), (3, '上海', '', '总部', 1), "
            u"(4, '陆家嘴', '浦东', '', 3), (5, '一', '', '', 1), (6, '二', '一', '', 2), "
            u"(7, '三', '二', '', 3), (8, '四', '三', '', 4), (9, '五', '四', '', 5)"_s);
        // Clients point at a branch by id, not by name. A rename therefore needs no change here,
        // while deleting branch 3 has to take 001 and 002 with it.
        exec(
            u"INSERT INTO 客户详细资料 (客户编号, 姓名, 隶属营业厅) VALUES "
            u"('001', '张伟', 3), ('002', '王芳', 3), ('003', '李娜', 2), ('004', '刘洋', 1)"_s);
    }
    FakeMainWindow main;

    // The connection is made before the dialog exists, so rows a test adds with exec ahead of
    // open() are there for its first read. The result is null when the window does not appear in
    // time, hence the QVERIFY(w) after each call.
    frmManage* open() {
        connectTo(path());
        auto* w = new frmManage(context, &main);
        w->show();
        return QTest::qWaitForWindowExposed(w) ? w : nullptr;
    }

    // A branch's row as "name|parent|level|duties"; "-" when there is none.
    QString branch(qint64 id) const {
        // For id 1 this gives "北京||1|京城": two bars meet where a first-level branch has its empty
        // parent. The dialog shows that same parent as 无上层, so boxes() and branch() differ in this
        // field.
        const QVariantList v = column(
            u"SELECT 隶属营业厅 || '|' || 上层营业厅 || '|' || 层次 || '|' || 营业厅职责 FROM 隶属营业厅 WHERE id = ?"_s,
            {id});
        return v.isEmpty() ? u"-"_s : v.first().toString();
    }
    // Serves as a snapshot: tests take it before an action and compare it afterwards to prove that
    // no branch row was written. Ordering by id keeps two snapshots of the same data equal.
    QString allBranches() const {
        QStringList out;
        for (const QVariant& id : column(u"SELECT id FROM 隶属营业厅 ORDER BY id"_s)) {
            out.append(id.toString() + u'=' + branch(id.toLongLong()));
        }
        return out.join(u", "_s);
    }
    // The client numbers the client view lists under a branch name.
    QStringList clientsOf(const QString& name) const {
        QStringList out;
        for (const QVariant& v :
             column(u"SELECT 客户编号 FROM v客户详细资料 WHERE 隶属营业厅 = ? ORDER BY 客户编号"_s, {name})) {
            out.append(v.toString());
        }
        return out;
    }
};

// Packs the enabled state of the grid and four buttons into one string, so one comparison checks
// the whole state and a mismatch shows which control differs.
QString mode(const frmManage* w) {
    // isEnabled() is also false when a parent widget is disabled, so a minus can come from the
    // widget itself or from what contains it.
    const auto mark = [](const QWidget* c, const char* name) {
        return QString::fromLatin1(name) + (c->isEnabled() ? u'+' : u'-');
    };
    return QStringList{mark(w->dgdFind, "grid"), mark(w->cmdEdit[1], "add"), mark(w->cmdEdit[2], "del"),
                       mark(w->cmdEdit[3], "save"), mark(w->cmdEdit[4], "cancel")}
        .join(u' ');
}
const QString kBrowsing = u"grid+ add+ del+ save+ cancel-"_s;
// With no branch to show there is nothing to save over or delete, so adding is the one action
// left.
const QString kBrowsingNone = u"grid+ add+ del- save- cancel-"_s;
// While a new branch is being typed the grid is locked, so the row cannot change underneath it;
// save and cancel are the ways out.
const QString kAdding = u"grid- add- del- save+ cancel+"_s;

// The grid's names, as it shows them, and the boxes.
QStringList gridNames(const frmManage* w) {
    const QAbstractItemModel* m = w->dgdFind->model();
    QStringList out;
    for (int r = 0; r < m->rowCount(); ++r) {
        // Column 0 carries the hidden id, so the name is read from column 1.
        out.append(m->data(m->index(r, 1)).toString());
    }
    return out;
}
// The fields come as name|parent|level|duties, the same order as branch(), but read from the
// widgets. They may therefore hold edits that are not saved yet.
QString boxes(const frmManage* w) {
    return QStringList{w->txtUser0->text(), w->cboUser->currentText(), w->txtUser1->text(),
                       w->txtUser2->toPlainText()}
        .join(u'|');
}
QStringList parentList(const frmManage* w) {
    QStringList out;
    for (int i = 0; i < w->cboUser->count(); ++i) {
        out.append(w->cboUser->itemText(i));
    }
    return out;
}

// A failed check in this helper returns from the helper alone; the failure is recorded and the
// calling test function carries on.
void clickRow(frmManage* w, const QString& name) {
    const int row = int(gridNames(w).indexOf(name));
    QVERIFY2(row >= 0, qPrintable(name));
    // visualRect answers in viewport coordinates, so the click below has to go to the viewport and
    // not to the table view itself.
    const QRect cell = w->dgdFind->visualRect(w->dgdFind->model()->index(row, 1));
    QVERIFY(cell.isValid());
    QTest::mouseClick(w->dgdFind->viewport(), Qt::LeftButton, {}, cell.center());
    // Proves that the dialog took the click as a change of row, not just that the mouse event was
    // delivered.
    QCOMPARE(w->ShownBranchName, name);
}

// Picks a parent from the open list as the user does: the popup, the arrow keys, Return.
void chooseParent(frmManage* w, const QString& name) {
    // The index doubles as the number of Down presses after Home. With 上海 shown the list starts
    // 无上层, 北京, 一, 二, so choosing 二 takes three.
    const int index = w->cboUser->findText(name);
    QVERIFY2(index >= 0, qPrintable(name));
    w->cboUser->setFocus();
    w->cboUser->showPopup();
    QAbstractItemView* list = w->cboUser->view();
    // The popup may need a turn of the event loop to appear, so the keys wait until the list is
    // visible.
    QTRY_VERIFY(list->isVisible());
    QTest::keyClick(list, Qt::Key_Home);
    for (int i = 0; i < index; ++i) {
        QTest::keyClick(list, Qt::Key_Down);
    }
    QTest::keyClick(list, Qt::Key_Return);
    QCOMPARE(w->cboUser->currentText(), name);
}

// Types into a box one character (code point) at a time, as an input method delivers them.
void typeInto(QWidget* box, const QString& text) {
    box->setFocus();
    // Splitting by code point keeps a character beyond the BMP in one event. Going through the
    // QString by its UTF-16 units would send such a character as two halves.
    for (const char32_t c : text.toUcs4()) {
        const QString one = QString::fromUcs4(&c, 1);
        // Key code 0 leaves only the text for the box to act on. sendEvent delivers before it
        // returns and does not take ownership, so the event can live on the stack.
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, one);
        QCoreApplication::sendEvent(box, &press);
    }
}

// Goes through selection and key events instead of setText, because a line edit emits textEdited
// only for changes made by the user.
void replaceName(frmManage* w, const QString& text) {
    w->txtUser0->selectAll();
    QTest::keyClick(w->txtUser0, Qt::Key_Delete);
    typeInto(w->txtUser0, text);
}

// The index picks the action: 1 adds, 2 deletes, 3 saves, 4 cancels. A disabled button ignores the
// mouse, so without the check a test expecting that nothing is written could pass without having
// tried anything.
void click(frmManage* w, int button) {
    QVERIFY(w->cmdEdit[button]->isEnabled());
    QTest::mouseClick(w->cmdEdit[button], Qt::LeftButton);
}

}  // namespace

// Qt Test runs the private slots in the order declared and feeds each test the rows of its _data
// partner. Each test builds its own ManageApp, so no rows or answers carry over from one to the
// next.
class tst_frmManage : public QObject {
    Q_OBJECT
private slots:
    // Runs once before the first test, so each dialog is built with the application style already
    // in place.
    void initTestCase() { ui::applyApplicationStyle(*qApp); }
    void opensOnFirstBranch();
    void rowShowsBranchAndItsPossibleParents();
    void parentSetsLevelAtOnce_data();
    void parentSetsLevelAtOnce();
    void emptyTableAndFirstBranch();
    void nameRefusals_data();
    void nameRefusals();
    void namesStoredExactly_data();
    void namesStoredExactly();
    void renameAsksAndCarriesToSubBranches();
    void moveTakesSubBranchesAlong();
    void cancelAfterAddWritesNothing();
    void deleteAsksTwiceThenDeletesAll();
    void deleteOfLargeIdAndFailure();
    void branchDeletedElsewhere_data();
    void branchDeletedElsewhere();
    void branchChangedElsewhere_data();
    void branchChangedElsewhere();
    void opensOnNamedBranch();
    void closes_data();
    void closes();
};

void tst_frmManage::opensOnFirstBranch() {
    ManageApp app;
    frmManage* w = app.open();
    QVERIFY(w);
    // The main window is disabled while the dialog is open; closes() checks that it is enabled
    // again afterwards.
    QVERIFY(!app.main.enabled);
    QCOMPARE(w->windowTitle(), u"隶属营业厅"_s);
    QVERIFY(!(w->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
    // Equal minimum and maximum sizes are what make the window impossible to resize.
    QCOMPARE(w->minimumSize(), w->maximumSize());
    QCOMPARE(w->stbManage->tabText(0), u" 隶属营业厅"_s);
    QVERIFY(!w->stbManage->tabIcon(0).isNull());
    QCOMPARE(w->FraBottom->title(), u"编辑"_s);
    QStringList captions;
    for (QLabel* l : w->lblUser) {
        captions.append(l->text());
    }
    QCOMPARE(captions, (QStringList{u"隶属营业厅"_s, u"层次"_s, u"营业厅职责"_s}));
    QCOMPARE(w->lblCboUser->text(), u"上层营业厅"_s);
    QVERIFY(!w->txtUser1->isEnabled());
    QVERIFY(!w->cboUser->isEditable());
    QVERIFY(w->cmdEnd->isDefault());
    // Looks the button up by object name, which ties the name cmdEdit_3 to the save button that
    // the tests reach as cmdEdit[3].
    QCOMPARE(w->findChild<QPushButton*>(u"cmdEdit_3"_s)->text(), u"保存(&S)"_s);

    // Every branch but the hidden id, in level then id order; the first shown.
    QVERIFY(w->dgdFind->isColumnHidden(0));
    QCOMPARE(w->dgdFind->model()->headerData(1, Qt::Horizontal).toString(), u"隶属营业厅"_s);
    // In ids this is 1, 3, 5 at level 1, then 2, 6 at level 2, 4, 7 at level 3, 8 and 9. Storage
    // order would put 浦东 second.
    QCOMPARE(gridNames(w), (QStringList{u"北京"_s, u"上海"_s, u"一"_s, u"浦东"_s, u"二"_s, u"陆家嘴"_s,
                                        u"三"_s, u"四"_s, u"五"_s}));
    QCOMPARE(w->ShownBranchName, u"北京"_s);
    QCOMPARE(boxes(w), u"北京|无上层|1|京城"_s);
    QCOMPARE(mode(w), kBrowsing);
    QVERIFY(app.prompter.asked.isEmpty());
}

void tst_frmManage::rowShowsBranchAndItsPossibleParents() {
    ManageApp app;
    frmManage* w = app.open();
    QVERIFY(w);
    // A branch cannot be its own parent, nor the child of one below it.
    clickRow(w, u"上海"_s);
    QCOMPARE(boxes(w), u"上海|无上层|1|总部"_s);
    // Nine branches and 无上层 make ten entries; 上海 itself, 浦东 and 陆家嘴 drop out, which leaves seven.
    // Offering one of those three would let a branch end up above itself.
    QCOMPARE(parentList(w),
             (QStringList{u"无上层"_s, u"北京"_s, u"一"_s, u"二"_s, u"三"_s, u"四"_s, u"五"_s}));
    clickRow(w, u"陆家嘴"_s);
    QCOMPARE(w->ShownBranchParent, u"浦东"_s);
    QCOMPARE(boxes(w), u"陆家嘴|浦东|3|"_s);
    // ParentLevels runs parallel to the entries of the list, so the index of the chosen parent
    // finds its level: 浦东 has 2, and the branch shown is one deeper at 3.
    QCOMPARE(w->ParentLevels.value(w->cboUser->currentIndex()), 2);
    // The keyboard moves the row too.
    QTest::keyClick(w->dgdFind, Qt::Key_Down);
    // 三 follows 陆家嘴 in the grid, both being at level 3 with ids 7 and 4.
    QCOMPARE(boxes(w), u"三|二|3|"_s);
}

void tst_frmManage::parentSetsLevelAtOnce_data() {
    QTest::addColumn<QString>("parent");
    QTest::addColumn<QString>("level");
    QTest::addColumn<QString>("message");
    QTest::newRow("level 4 parent: level 5 passes") << u"四"_s << u"5"_s << u"保存成功!"_s;
    // The level box already shows 6 when the parent is picked; the refusal comes only on saving.
    QTest::newRow("level 5 parent: level 6 refused") << u"五"_s << u"6"_s << kTooDeep;
    QTest::newRow("no parent: level 1") << u"无上层"_s << u"1"_s << u"保存成功!"_s;
}

void tst_frmManage::parentSetsLevelAtOnce() {
    QFETCH(QString, parent);
    QFETCH(QString, level);
    QFETCH(QString, message);
    ManageApp app;
    frmManage* w = app.open();
    QVERIFY(w);
    // 北京 has no branches below it, so its own new level alone decides whether the limit of five is
    // kept.
    clickRow(w, u"北京"_s);
    chooseParent(w, parent);
    QCOMPARE(w->txtUser1->text(), level);
    const QString before = app.allBranches();
    click(w, 3);
    QCOMPARE(app.prompter.texts(), QStringList{message});
    if (message == kTooDeep) {
        QCOMPARE(app.allBranches(), before);
        QCOMPARE(app.main.treeBuilds, 0);
        // Fields 1 to 2 of boxes() are the parent and the level, here 五|6.
        QCOMPARE(boxes(w).section(u'|', 1, 2), parent + u'|' + level);  // the choice stays
    } else {
        // 无上层 is only the list's wording; the column stores an empty string for it.
        QCOMPARE(app.branch(1), u"北京|%1|%2|京城"_s.arg(parent == u"无上层"_s ? QString() : parent, level));
        // The tree is rebuilt once for a save that passed, against zero times for a refused one
        // above.
        QCOMPARE(app.main.treeBuilds, 1);
        // The boxes show the first row again.
        QCOMPARE(w->ShownBranchName, gridNames(w).first());
    }
}

void tst_frmManage::emptyTableAndFirstBranch() {
    ManageApp app(false);
    frmManage* w = app.open();
    QVERIFY(w);
    QCOMPARE(gridNames(w), QStringList());
    QCOMPARE(mode(w), kBrowsingNone);
    QCOMPARE(parentList(w), QStringList{u"无上层"_s});

    click(w, 1);
    QCOMPARE(mode(w), kAdding);
    QCOMPARE(boxes(w), u"|无上层|1|"_s);
    QVERIFY(w->txtUser0->hasFocus());
    typeInto(w->txtUser0, u" 总部 "_s);
    typeInto(w->txtUser2, u"管理全国业务"_s);
    click(w, 3);
    QCOMPARE(app.prompter.texts(), QStringList{u"保存成功!"_s});
    // The blanks typed around 总部 are gone from the stored name, and the level comes from having no
    // parent.
    QCOMPARE(app.allBranches(), u"1=总部||1|管理全国业务"_s);
    QCOMPARE(mode(w), kBrowsing);
    QCOMPARE(boxes(w), u"总部|无上层|1|管理全国业务"_s);
    QCOMPARE(app.main.treeBuilds, 1);
}

void tst_frmManage::nameRefusals_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("message");
    QTest::newRow("blanks") << u"   "_s << u"未输入营业厅名称!"_s;
    // U+3000 is the full-width space a Chinese input method types; a name made only of these
    // counts as empty, like one of ordinary blanks.
    QTest::newRow("full-width blanks") << u"\u3000\u3000"_s << u"未输入营业厅名称!"_s;
    // A branch with this name could not be told from the list's entry for having no parent, so the
    // name is taken even though no row holds it.
    QTest::newRow("无上层") << u"无上层"_s << u"无上层已在隶属营业厅中存在,请重新输入!"_s;
    QTest::newRow("another branch") << u"上海"_s << u"上海已在隶属营业厅中存在,请重新输入!"_s;
    // The name is trimmed at both ends before the comparison, and the message quotes the trimmed
    // form.
    QTest::newRow("another branch, blanks around")
        << u" 北京\u3000"_s << u"北京已在隶属营业厅中存在,请重新输入!"_s;
    // A descendant is left out of the parent list, not out of the name check.
    QTest::newRow("a branch below") << u"陆家嘴"_s << u"陆家嘴已在隶属营业厅中存在,请重新输入!"_s;
}

void tst_frmManage::nameRefusals() {
    QFETCH(QString, typed);
    QFETCH(QString, message);
    // Adding and editing must refuse the same names, so each data row runs through both, with a
    // new database and dialog for each pass.
    for (const bool adding : {true, false}) {
        ManageApp app;
        frmManage* w = app.open();
        QVERIFY(w);
        if (adding) {
            click(w, 1);
        } else {
            // 浦东 has 陆家嘴 below it, which gives the last data row its meaning. The refusal must
            // also come ahead of the rename question, since a single text is expected.
            clickRow(w, u"浦东"_s);
        }
        replaceName(w, typed);
        const QString before = app.allBranches();
        click(w, 3);
        QCOMPARE(app.prompter.texts(), QStringList{message});
        QCOMPARE(app.prompter.asked.first().icon, Icon::None);
        QCOMPARE(app.prompter.asked.first().title, u"Tavrell"_s);
        QCOMPARE(app.allBranches(), before);
        QVERIFY(w->txtUser0->hasFocus());
        // A name already taken is cleared from the box, ready for another; for a blank name the
        // content of the box is left unchecked.
        if (message != u"未输入营业厅名称!"_s) {
            QCOMPARE(w->txtUser0->text(), QString());
        }
        // A refusal does not end the mode: a new branch stays in adding, so the user can type
        // another name and save again.
        QCOMPARE(mode(w), adding ? kAdding : kBrowsing);
        QCOMPARE(app.main.treeBuilds, 0);
    }
}

void tst_frmManage::namesStoredExactly_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored");
    // A single quote ends a string literal in SQL, so this name survives only if it reaches the
    // database as a value and not as part of the statement.
    QTest::newRow("quotes") << u"it's \"总部\""_s << u"it's \"总部\""_s;
    QTest::newRow("brackets") << u"上海分公司(浦东)"_s << u"上海分公司(浦东)"_s;
    // % and _ are wildcards to LIKE; here they have to be kept as ordinary characters.
    QTest::newRow("wildcards") << u"%_营业部"_s << u"%_营业部"_s;
    // Sixteen of these characters take 32 UTF-16 units, so the row passes only if the limit of 16
    // counts characters and not units.
    const QString wide = QString(u"\U00020000"_s).repeated(16);
    QTest::newRow("16 characters beyond the BMP") << wide << wide;
    QTest::newRow("a 17th character is not taken")
        << u"一二三四五六七八九十一二三四五六七"_s << u"一二三四五六七八九十一二三四五六"_s;
}

void tst_frmManage::namesStoredExactly() {
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    ManageApp app;
    frmManage* w = app.open();
    QVERIFY(w);
    click(w, 1);
    typeInto(w->txtUser0, typed);
    // Checked before saving: the limit works while typing, so the user sees the name exactly as it
    // will be stored.
    QCOMPARE(w->txtUser0->text(), stored);
    chooseParent(w, u"北京"_s);
    click(w, 3);
    QCOMPARE(app.prompter.texts(), QStringList{u"保存成功!"_s});
    QCOMPARE(
        app.scalar(u"SELECT 隶属营业厅 || '|' || 上层营业厅 || '|' || 层次 FROM 隶属营业厅 WHERE id = 10"_s)
            .toString(),
        stored + u"|北京|2"_s);
    QCOMPARE(app.count(u"隶属营业厅"_s), 10);
}

void tst_frmManage::renameAsksAndCarriesToSubBranches() {
    ManageApp app;
    frmManage* w = app.open();
    QVERIFY(w);
    clickRow(w, u"上海"_s);
    // The same name asks nothing.
    click(w, 3);
    QCOMPARE(app.prompter.texts(), QStringList{u"保存成功!"_s});
    app.prompter.clear();

    // The save above moved the dialog back to the first row, so 上海 has to be selected again.
    clickRow(w, u"上海"_s);
    replaceName(w, u"上海分公司"_s);
    const QString before = app.allBranches();
    // Queues the answer for the next question only, so the second save below is not cancelled as
    // well.
    app.prompter.answerNext(Answer::Cancel);
    click(w, 3);
    QCOMPARE(app.prompter.texts(), QStringList{kRename});
    QCOMPARE(app.prompter.asked.first().buttons, Buttons::OkCancel);
    QCOMPARE(app.prompter.asked.first().icon, Icon::Information);
    QCOMPARE(app.allBranches(), before);
    app.prompter.clear();

    // Nothing is typed again: cancelling left the new name in the box, and this click saves it.
    click(w, 3);
    QCOMPARE(app.prompter.texts(), (QStringList{kRename, u"保存成功!"_s}));
    QCOMPARE(app.branch(3), u"上海分公司||1|总部"_s);
    QCOMPARE(app.branch(2), u"浦东|上海分公司|2|"_s);  // the sub-branch keeps its parent
    QCOMPARE(app.branch(4), u"陆家嘴|浦东|3|"_s);
    // Clients follow by id, untouched.
    QCOMPARE(app.clientsOf(u"上海分公司"_s), (QStringList{u"001"_s, u"002"_s}));
    QCOMPARE(app.clientsOf(u"上海"_s), QStringList());
    clickRow(w, u"浦东"_s);
    QCOMPARE(w->cboUser->currentText(), u"上海分公司"_s);
}

void tst_frmManage::moveTakesSubBranchesAlong() {
    ManageApp app;
    frmManage* w = app.open();
    QVERIFY(w);
    // 上海 with two levels below it under 二 (level 2): 上海 3, 浦东 4, 陆家嘴 5.
    clickRow(w, u"上海"_s);
    chooseParent(w, u"二"_s);
    QCOMPARE(w->txtUser1->text(), u"3"_s);
    click(w, 3);
    QCOMPARE(app.prompter.texts(), QStringList{u"保存成功!"_s});
    // The branches below move by the same two levels as 上海 itself: 浦东 from 2 to 4 and 陆家嘴 from 3
    // to 5, just within the limit.
    QCOMPARE(app.branch(3), u"上海|二|3|总部"_s);
    QCOMPARE(app.branch(2), u"浦东|上海|4|"_s);
    QCOMPARE(app.branch(4), u"陆家嘴|浦东|5|"_s);
    app.prompter.clear();

    // One level deeper would put 陆家嘴 at level 6.
    clickRow(w, u"上海"_s);
    chooseParent(w, u"三"_s);
    // Level 4 is allowed for 上海 alone, so the refusal has to come from measuring the deepest
    // branch below it, not the level shown in the box.
    QCOMPARE(w->txtUser1->text(), u"4"_s);
    const QString before = app.allBranches();
    click(w, 3);
    QCOMPARE(app.prompter.texts(), QStringList{kTooDeep});
    QCOMPARE(app.allBranches(), before);
}

void tst_frmManage::cancelAfterAddWritesNothing() {
    ManageApp app;
    frmManage* w = app.open();
    QVERIFY(w);
    // A row other than the first is chosen so that the check after cancelling can tell a return to
    // the earlier branch from a jump to the top.
    clickRow(w, u"浦东"_s);
    click(w, 1);
    QCOMPARE(mode(w), kAdding);
    QCOMPARE(parentList(w).size(), 10);  // every branch may be the new one's parent
    typeInto(w->txtUser0, u"新营业部"_s);
    const QString before = app.allBranches();
    click(w, 4);
    QCOMPARE(app.allBranches(), before);
    QCOMPARE(mode(w), kBrowsing);
    QCOMPARE(boxes(w), u"浦东|上海|2|"_s);
    QVERIFY(app.prompter.asked.isEmpty());
}

void tst_frmManage::deleteAsksTwiceThenDeletesAll() {
    ManageApp app;
    frmManage* w = app.open();
    QVERIFY(w);
    clickRow(w, u"上海"_s);
    const QString before = app.allBranches();
    // The first pass cancels the first question; the second answers it with Ok and cancels the
    // next. Neither may change a row, so no deletion can start before both are accepted.
    for (const int cancelAt : {0, 1}) {
        if (cancelAt == 1) {
            app.prompter.answerNext(Answer::Ok);
        }
        app.prompter.answerNext(Answer::Cancel);
        click(w, 2);
        QCOMPARE(app.prompter.texts(), (QStringList{kDeleteRow, kDeleteClients}).mid(0, cancelAt + 1));
        QCOMPARE(app.allBranches(), before);
        app.prompter.clear();
    }
    QCOMPARE(app.prompter.asked.size(), 0);

    click(w, 2);
    QCOMPARE(app.prompter.texts(), (QStringList{kDeleteRow, kDeleteClients}));
    QCOMPARE(app.branch(3), u"-"_s);
    QCOMPARE(app.branch(2), u"浦东||1|"_s);        // lifted to the first level
    QCOMPARE(app.branch(4), u"陆家嘴|浦东|3|"_s);  // its own sub-branch keeps its level
    // 001 and 002 were filed under 上海 itself and go with it. 003 belongs to 浦东, which survives, so
    // it stays.
    QCOMPARE(app.column(u"SELECT 客户编号 FROM 客户详细资料 ORDER BY 客户编号"_s),
             (QVariantList{u"003"_s, u"004"_s}));
    QCOMPARE(app.main.treeBuilds, 1);
    QVERIFY(w->dgdFind->isVisible());
    QCOMPARE(w->ShownBranchName, u"北京"_s);
    QCOMPARE(gridNames(w).size(), 8);
    QCOMPARE(mode(w), kBrowsing);
}

void tst_frmManage::deleteOfLargeIdAndFailure() {
    ManageApp app;
    // 70000 lies above 65535, so an id squeezed into 16 bits anywhere on the way would miss this
    // branch or hit another.
    app.exec(
        u"INSERT INTO 隶属营业厅 (id, 隶属营业厅, 上层营业厅, 层次) VALUES (70000, '远方', '', 1), "
        u"(70001, '远方分部', '远方', 2)"_s);
    app.exec(
        u"INSERT INTO 客户详细资料 (客户编号, 姓名, 隶属营业厅) VALUES ('005', '赵强', 70000), "
        u"('006', '孙丽', 70000), ('007', '周杰', 70001)"_s);
    // The database refuses to let one client go.
    app.addRule({u"保留"_s, u"客户详细资料"_s, u"DELETE"_s, u"old.客户编号 = '006'"_s, u"此客户不许删除"_s});
    frmManage* w = app.open();
    QVERIFY(w);
    clickRow(w, u"远方"_s);
    const QString before = app.allBranches();
    click(w, 2);
    // Two questions, then the error box.
    QCOMPARE(app.prompter.asked.size(), 3);
    QCOMPARE(app.prompter.asked.last().title, u"运行错误"_s);
    QVERIFY(app.prompter.asked.last().detail.contains(u"此客户不许删除"_s));
    // The deletion is all or nothing: the refusal over client 006 must also leave 005, the branch
    // itself and the parent of 远方分部 as they were.
    QCOMPARE(app.allBranches(), before);
    QCOMPARE(app.count(u"客户详细资料"_s), 7);
    QVERIFY(w->dgdFind->isVisible());
    QVERIFY(w->isEnabled());
    QCOMPARE(app.main.treeBuilds, 0);
    app.prompter.clear();

    // Without the refusal, an id past 16 bits deletes like any other.
    app.dropRule(u"保留"_s, u"客户详细资料"_s);
    // No row is clicked again, because the failed attempt left 远方 as the branch shown.
    click(w, 2);
    QCOMPARE(app.prompter.texts(), (QStringList{kDeleteRow, kDeleteClients}));
    QCOMPARE(app.branch(70000), u"-"_s);
    QCOMPARE(app.branch(70001), u"远方分部||1|"_s);
    // Seven clients less 005 and 006; 007 is filed under 远方分部 and stays.
    QCOMPARE(app.count(u"客户详细资料"_s), 5);
}

void tst_frmManage::branchDeletedElsewhere_data() {
    QTest::addColumn<int>("button");  // 3 保存 over the shown branch, 2 删除
    QTest::newRow("save") << 3;
    QTest::newRow("delete") << 2;
}

// Another program deletes the shown branch after the dialog read it: neither a save over it
// nor its delete passes for done, and a client filed under its id stays.
void tst_frmManage::branchDeletedElsewhere() {
    QFETCH(int, button);
    ManageApp app;
    frmManage* w = app.open();
    QVERIFY(w);
    clickRow(w, u"北京"_s);
    app.exec(u"DELETE FROM 隶属营业厅 WHERE id = 1"_s);
    const QString before = app.allBranches();
    if (button == 3) {
        w->txtUser2->selectAll();
        // Only the duties are edited, so the rename question has no part in the save case.
        typeInto(w->txtUser2, u"首都"_s);
    }
    click(w, button);
    // Deleting asks its questions before the failure shows and saving a change of duties does not,
    // so the last box is the one that fits both cases.
    const FakePrompter::Asked& box = app.prompter.asked.last();
    const QString mismatch = goneRowBoxMismatch(box, {button == 3 ? u"未能保存"_s : u"未能删除"_s});
    QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
    QVERIFY(!app.prompter.texts().contains(u"保存成功!"_s));
    QCOMPARE(app.allBranches(), before);
    // Client 004 still carries id 1. A delete that removed clients first and then found no branch
    // would have to undo that to keep the count at four.
    QCOMPARE(app.count(u"客户详细资料"_s), 4);
    QCOMPARE(app.main.treeBuilds, 0);
    QVERIFY(w->dgdFind->isVisible());
    QCOMPARE(w->ShownBranchName, u"北京"_s);
    QCOMPARE(mode(w), kBrowsing);
    if (button == 3) {
        // The typed duties stay in the box after the failure, so the user's text is not lost.
        QCOMPARE(w->txtUser2->toPlainText(), u"首都"_s);
    }
}

void tst_frmManage::branchChangedElsewhere_data() {
    // The rows supply the SQL of a change made to branch 1 from outside, which the test runs
    // between the dialog's read and its save.
    addElsewhereChangeRows(u"隶属营业厅"_s, u"营业厅职责 = '别处改的'"_s, u"id = 1"_s);
}

// Another user saves the shown branch after the dialog read it: this dialog's save writes
// nothing over theirs and says why, and the tree is not rebuilt.
void tst_frmManage::branchChangedElsewhere() {
    QFETCH(QString, change);
    ManageApp app;
    frmManage* w = app.open();
    QVERIFY(w);
    clickRow(w, u"北京"_s);
    app.exec(change);
    const QString before = app.allBranches();
    QTest::mouseClick(w->txtUser0, Qt::LeftButton);
    // Selecting everything first makes the typed text replace the old name instead of being
    // inserted into it.
    QTest::keyClick(w->txtUser0, Qt::Key_A, Qt::ControlModifier);
    typeInto(w->txtUser0, u"首都"_s);
    click(w, 3);
    const QStringList texts = app.prompter.texts();
    QVERIFY2(!texts.contains(u"保存成功!"_s), qPrintable(texts.join(u'|')));
    const FakePrompter::Asked& box = app.prompter.asked.last();
    const QString mismatch =
        runErrorBoxMismatch(box, 1001, {u"此营业厅已被其他用户修改，请重新打开后再保存。"_s});
    QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
    QCOMPARE(app.allBranches(), before);
    QVERIFY(app.branch(1).contains(u"别处改的"_s));
    QCOMPARE(app.main.treeBuilds, 0);
    // The rejected name stays in the box while the database keeps the other user's values.
    QCOMPARE(w->txtUser0->text(), u"首都"_s);
}

void tst_frmManage::opensOnNamedBranch() {
    ManageApp app;
    app.exec(u"UPDATE 隶属营业厅 SET 隶属营业厅 = ' 浦东 ' WHERE id = 2"_s);  // stored with blanks
    frmManage* w = app.open();
    QVERIFY(w);
    w->showBranchNamed(u"浦东"_s);
    // The three first-level branches fill rows 0 to 2, so 浦东, first of level 2, is at row 3. The
    // name is found although the stored one has blanks around it.
    QCOMPARE(w->dgdFind->currentIndex().row(), 3);
    QCOMPARE(boxes(w), u"浦东|上海|2|"_s);
    w->showBranchNamed(u"没有"_s);  // no branch of that name: the first row
    QCOMPARE(w->ShownBranchName, u"北京"_s);
}

void tst_frmManage::closes_data() {
    QTest::addColumn<int>("how");
    QTest::newRow("关闭") << 0;
    QTest::newRow("Esc") << 1;
    QTest::newRow("Enter in the name box") << 2;
    QTest::newRow("window manager") << 3;
}

void tst_frmManage::closes() {
    QFETCH(int, how);
    ManageApp app;
    // The QPointer turns null once the dialog is destroyed, so the test can watch for that without
    // holding a dangling pointer.
    QPointer<frmManage> w = app.open();
    QVERIFY(w);
    // Leaves an unsaved edit behind, so that each way of closing is tried with something to lose.
    replaceName(w, u"未保存"_s);
    switch (how) {
        case 0:
            QTest::mouseClick(w->cmdEnd, Qt::LeftButton);
            break;
        case 1:
            QTest::keyClick(w->dgdFind, Qt::Key_Escape);
            break;
        case 2:
            // Return in a line edit reaches the default button, which is cmdEnd and not save, so
            // the typed name is dropped.
            QTest::keyClick(w->txtUser0, Qt::Key_Return);
            break;
        default:
            w->close();
            break;
    }
    // Destruction may come from the event loop after the window has closed, hence the wait instead
    // of a plain check.
    QTRY_VERIFY(!w);
    QVERIFY(app.main.enabled);
    QCOMPARE(app.branch(1), u"北京||1|京城"_s);  // nothing asked, nothing written
    QVERIFY(app.prompter.asked.isEmpty());
    QCOMPARE(app.windows.count(), 0);
}

// Supplies main() with a QApplication, which the widgets need. The .moc include after it is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(tst_frmManage)
#include "tst_frmmanage.moc"
