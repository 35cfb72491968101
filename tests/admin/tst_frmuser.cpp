// The user accounts dialog with its real widgets on a real database file, for a super user
// and an ordinary one: the grid and the boxes, the name check, the old and new password
// checks, adding, deleting, renaming one's own account, the stored hashes and failures.
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QTabWidget>
#include <QTableView>
#include <QtTest>

#include "../support/FakeMainWindow.h"
#include "../support/FakeServices.h"
#include "../support/TempDatabase.h"
#include "../support/Typing.h"
#include "admin/frmUser.h"
#include "db/Password.h"
#include "ui/Style.h"

using namespace Qt::StringLiterals;
using Icon = ui::Prompter::Icon;
using Buttons = ui::Prompter::Buttons;
using Answer = ui::Prompter::Answer;
using db::password::Verdict;

namespace {

// The expected texts are compared whole with what the fake prompter recorded, so a changed
// character in a message of the dialog, even its closing mark, fails the tests that expect it.
const QString kSaved = u"保存成功!"_s;
const QString kEmptyName = u"用户名不能为空,请重新输入!"_s;
const QString kOldWrong = u"旧密码输入不正确或为空,请重新输入!"_s;
const QString kNewWrong = u"新密码与确认密码输入不一致或都为空,请重新输入新密码!"_s;
const QString kDeleteAsk = u"确认要删除此用户吗?"_s;
// A pattern, not a finished text: kTaken.arg(u"新人"_s) gives 用户名[新人]已存在,请换个用户名!. Compared without
// arg() it would still hold the %1.
const QString kTaken = u"用户名[%1]已存在,请换个用户名!"_s;

// The passwords of the fixture's accounts; 业务员's is kept in clear text, as old files do.
const QString kAdminPassword = u"Adm1n-pw"_s;
// Begins with the digit 0, not a letter. The "old wrong case" row upper-cases it to 0PERATOR,
// which must be refused.
const QString kOperatorPassword = u"0perator"_s;
const QString kClerkPassword = u"Leg4cy"_s;

// In the table's order: admin (super), 操作员 (ordinary), 业务员 (ordinary, clear text with
// blanks around it), 空号 (ordinary, empty password).
struct UserApp : TempDatabase, TestApp {
    // The order of these calls fixes the grid rows the tests click by number when a super user is
    // signed in: 0 admin, 1 操作员, 2 业务员, 3 空号. An account put in between would shift them and the
    // expected name lists. Two are stored hashed, one as " Leg4cy " and one as an empty string.
    UserApp() {
        addUser(u"admin"_s, db::password::hash(kAdminPassword), true);
        addUser(u"操作员"_s, db::password::hash(kOperatorPassword), false);
        addUser(u"业务员"_s, u" "_s + kClerkPassword + u" "_s, false);
        addUser(u"空号"_s, QString(), false);
    }
    // Handed to the dialog as its main window. The tests read its enabled flag, which is to be
    // false while the dialog is open and true again once it has closed.
    FakeMainWindow main;
    QStringList typedPasswords;  // every password typed, none of which any box may show

    // The dialog as the main window opens it after this user signed in.
    frmUser* open(const QString& user, bool superUser) {
        // The session is filled before the dialog is built, so that its constructor already finds
        // the user and the rights there.
        session.CurrentUserName = user;
        session.IsSuperUser = superUser;
        // renameOwnAccount and closes open a second dialog on the same fixture; the connection
        // that is still open is then used again instead of being made anew.
        if (!session.hasSharedConnection() || !session.sharedConnection().isOpen()) {
            connectTo(path());
        }
        auto* w = new frmUser(context, &main);
        w->show();
        // Null when the window was not exposed in time, which is why the tests check the result
        // with QVERIFY before they use it. The clicks and the focus checks need a window that is
        // really on screen.
        return QTest::qWaitForWindowExposed(w) ? w : nullptr;
    }

    // The column as it stands in the database, hash or clear text. Refusal tests read it before
    // and after the click: an equal value shows that nothing was written, since the new password
    // would have changed it.
    QString stored(const QString& name) const {
        return scalar(u"SELECT 密码 FROM 系统管理员 WHERE 用户名 = ?"_s, {name}).toString();
    }
    // Left as a variant; callers compare toInt(), where 0 is an ordinary user and 1 a super user.
    QVariant rights(const QString& name) const {
        return scalar(u"SELECT 权限 FROM 系统管理员 WHERE 用户名 = ?"_s, {name});
    }
    // Ordered by rid, so a renamed account keeps its place in the list and an added one is
    // expected at the end.
    QStringList names() const {
        QStringList out;
        for (const QVariant& v : column(u"SELECT 用户名 FROM 系统管理员 ORDER BY rid"_s)) {
            out.append(v.toString());
        }
        return out;
    }
    // No box asked ever carried a password, typed or stored.
    void checkNoPasswordInMessages() const {
        // The fixture's passwords are named outright because a save may have replaced them in the
        // table by now, and the hashes there would not give them away in clear text.
        QStringList secrets = typedPasswords + QStringList{kAdminPassword, kOperatorPassword, kClerkPassword};
        // Brings in the present hashes as well as any password still in clear text. The condition
        // leaves out accounts whose password is empty or NULL.
        for (const QVariant& v : column(u"SELECT 密码 FROM 系统管理员 WHERE 密码 <> ''"_s)) {
            secrets.append(v.toString().trimmed());
        }
        for (const FakePrompter::Asked& a : prompter.asked) {
            for (const QString& secret : secrets) {
                const QString s = secret.trimmed();
                // Any text contains the empty string, so without this test the empty entries that
                // typePasswords records, such as the old password in add mode, would fail the
                // check at the first box.
                if (!s.isEmpty()) {
                    QVERIFY2(!a.text.contains(s) && !a.detail.contains(s) && !a.title.contains(s),
                             qPrintable(a.text));
                }
            }
        }
    }
};

// Which of the controls that change with the dialog's mode are enabled.
QString mode(const frmUser* w) {
    // Gives the name with + or -, so six controls make one string such as "grid+ type+ add+ del+
    // save+ cancel-", and a failed comparison shows the state of all six at once. The buttons go
    // by index: 0 add, 1 delete, 2 save, 3 cancel. Button 4, close, is left out.
    const auto mark = [](const QWidget* c, const char* name) {
        return QString::fromLatin1(name) + (c->isEnabled() ? u'+' : u'-');
    };
    return QStringList{mark(w->dgdUser, "grid"),   mark(w->cboUser, "type"),    mark(w->cmdEdit[0], "add"),
                       mark(w->cmdEdit[1], "del"), mark(w->cmdEdit[2], "save"), mark(w->cmdEdit[3], "cancel")}
        .join(u' ');
}
// These strings must keep the order and the single blanks that mode() produces. A further state,
// with nothing selected after the last row is deleted, is spelled out in
// deleteAsksAndLastRowDisables.
const QString kSuperBrowsing = u"grid+ type+ add+ del+ save+ cancel-"_s;
const QString kSuperAdding = u"grid- type+ add- del- save+ cancel+"_s;
const QString kOrdinary = u"grid+ type- add- del- save+ cancel-"_s;

// The grid as it shows it: "name|type" per row.
QStringList gridRows(const frmUser* w) {
    // Walks all columns the model has instead of the two expected ones, so a password column that
    // got into the model would show up as a third field in the row.
    const QAbstractItemModel* m = w->dgdUser->model();
    QStringList out;
    for (int r = 0; r < m->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < m->columnCount(); ++c) {
            cells.append(m->data(m->index(r, c)).toString());
        }
        out.append(cells.join(u'|'));
    }
    return out;
}
// -1 stands for no current row, which the delete test expects after the last row is gone.
int gridRow(const frmUser* w) {
    return w->dgdUser->currentIndex().isValid() ? w->dgdUser->currentIndex().row() : -1;
}

// Returns void because QVERIFY and QCOMPARE leave the function with a plain return when they fail.
// The click goes to the viewport, since an item view takes its mouse events there and visualRect()
// is in viewport coordinates. The closing comparison makes sure that the click really moved the
// current row.
void clickRow(frmUser* w, int row) {
    const QRect cell = w->dgdUser->visualRect(w->dgdUser->model()->index(row, 0));
    QVERIFY(cell.isValid());
    QTest::mouseClick(w->dgdUser->viewport(), Qt::LeftButton, {}, cell.center());
    QCOMPARE(gridRow(w), row);
}

// A click on a disabled button would pass without effect, so the enabled state is checked first.
// Tests that want to reach a disabled button's action call cmdEdit_Click directly.
void click(frmUser* w, int button) {
    QVERIFY(w->cmdEdit[button]->isEnabled());
    QTest::mouseClick(w->cmdEdit[button], Qt::LeftButton);
}

// Clicks into a box, empties it and types: Latin keys as keys, Chinese as an input method
// commits them.
void typeInto(QLineEdit* box, const QString& text) {
    // Keys and clicks are used instead of setText(), which would not send the box through the
    // editing a user causes. The focus check catches a box that cannot be reached; select all and
    // Backspace then remove the old content, so an empty text leaves the box empty.
    QTest::mouseClick(box, Qt::LeftButton);
    QVERIFY(box->hasFocus());
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(box, Qt::Key_Backspace);
    typeText(box, text);
}

// Types the old, new and confirmation passwords; an empty one leaves its box empty.
void typePasswords(UserApp& app, frmUser* w, const QString& old, const QString& fresh, const QString& again) {
    // The order matches the boxes: 0 old, 1 new, 2 confirmation. Typing ends in box 2, so a test
    // that later finds the focus in box 0, box 1 or the name box knows that the dialog moved it
    // there. Each text is recorded for checkNoPasswordInMessages.
    const QStringList texts = {old, fresh, again};
    for (int i = 0; i < 3; ++i) {
        typeInto(w->txtPassword[i], texts.at(i));
        app.typedPasswords.append(texts.at(i));
    }
}

// Picks a type from the open list as the user does.
void chooseType(frmUser* w, int index) {
    // Picking from the open list makes the box emit activated() as it does for a user;
    // setCurrentIndex() on the box itself would not.
    w->cboUser->showPopup();
    QAbstractItemView* list = w->cboUser->view();
    list->setCurrentIndex(list->model()->index(index, 0));
    QTest::keyClick(list, Qt::Key_Return);
    QCOMPARE(w->cboUser->currentIndex(), index);
}

// Expected after a successful save and on entering add mode. A refused save clears only part of
// the boxes.
bool passwordsEmpty(const frmUser* w) {
    return w->txtPassword[0]->text().isEmpty() && w->txtPassword[1]->text().isEmpty() &&
           w->txtPassword[2]->text().isEmpty();
}

}  // namespace

// The test functions share no state: each builds its own UserApp and so starts with the same four
// accounts. QtTest finds a data function by its name, the test's name plus _data, so the two have
// to be renamed together.
class tst_frmUser : public QObject {
    Q_OBJECT
private slots:
    // QtTest runs this once before the first test. superUserOpensOnOwnRow asks the style for the
    // password character and expects "*", so the style has to be in place by then.
    void initTestCase() { ui::applyApplicationStyle(*qApp); }
    void superUserOpensOnOwnRow();
    void ordinaryUserHasOneRowThroughout();
    void nameCheck_data();
    void nameCheck();
    void selectingRowChangesOnlyTheName();
    void superUserNeedsOtherAccountsOldPassword();
    void renameOwnAccount();
    void addStaysInAddModeUntilCancel();
    void passwordChecks_data();
    void passwordChecks();
    void deleteAsksAndLastRowDisables();
    void failedWriteIsReported_data();
    void failedWriteIsReported();
    void accountDeletedElsewhere_data();
    void accountDeletedElsewhere();
    void accountChangedElsewhere_data();
    void accountChangedElsewhere();
    void closes();
};

void tst_frmUser::superUserOpensOnOwnRow() {
    UserApp app;
    // Makes the third account a super user, so that the row to be selected is 2. With admin it
    // would be 0, which a dialog that just selects the first row would meet too.
    app.exec(u"UPDATE 系统管理员 SET 权限 = 1 WHERE 用户名 = '业务员'"_s);
    frmUser* w = app.open(u"业务员"_s, true);
    QVERIFY(w);
    QVERIFY(!app.main.enabled);
    QCOMPARE(w->windowTitle(), u"当前用户:业务员"_s);
    QVERIFY(!(w->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
    // Equal minimum and maximum sizes mean that the window cannot be resized.
    QCOMPARE(w->minimumSize(), w->maximumSize());
    QCOMPARE(w->stbUser->count(), 1);
    QCOMPARE(w->stbUser->tabText(0), u" 用户属性"_s);
    QVERIFY(!w->stbUser->tabIcon(0).isNull());
    QCOMPARE(w->fraEdit->title(), u"编辑"_s);
    QStringList captions;
    for (QLabel* l : {w->lblUser, w->lblUserHint, w->lblType, w->lblPassword[0], w->lblPasswordHint[0],
                      w->lblPassword[1], w->lblPasswordHint[1], w->lblPassword[2]}) {
        captions.append(l->text());
    }
    QCOMPARE(captions, (QStringList{u"用户名:"_s, u"(16位以内)"_s, u"用户类型:"_s, u"旧密码:"_s,
                                    u"(16位以内)"_s, u"新密码:"_s, u"(16位以内)"_s, u"确认密码:"_s}));
    captions.clear();
    for (int i = 0; i < 5; ++i) {
        // The object names carry the same index as the array, cmdEdit_0 to cmdEdit_4, so looking a
        // button up by name and by index must give the same one.
        QCOMPARE(w->findChild<QPushButton*>(u"cmdEdit_%1"_s.arg(i)), w->cmdEdit[i]);
        captions.append(w->cmdEdit[i]->text());
    }
    QCOMPARE(captions, (QStringList{u"添加(&A)"_s, u"删除(&D)"_s, u"保存(&S)"_s, u"取消"_s, u"关闭(&C)"_s}));
    QVERIFY(w->cmdEdit[4]->isDefault());
    QVERIFY(!w->stbUser->isAncestorOf(w->cmdEdit[4]));

    // Every account, the signed-in one selected; the grid has no room for a password.
    QCOMPARE(w->dgdUser->model()->columnCount(), 2);
    QCOMPARE(w->dgdUser->model()->headerData(0, Qt::Horizontal).toString(), u"管理员"_s);
    QCOMPARE(w->dgdUser->model()->headerData(1, Qt::Horizontal).toString(), u"权限"_s);
    QCOMPARE(gridRows(w), (QStringList{u"admin|超级用户"_s, u"操作员|普通用户"_s, u"业务员|超级用户"_s,
                                       u"空号|普通用户"_s}));
    QCOMPARE(gridRow(w), 2);
    QCOMPARE(w->SelectedUserName, u"业务员"_s);
    QCOMPARE(w->txtUser->text(), u"业务员"_s);
    QVERIFY(!w->cboUser->isEditable());
    QCOMPARE(w->cboUser->count(), 2);
    // The position in the list equals the stored right: index 0 goes with 权限 0 and index 1 with 权限
    // 1. Later tests choose an index and expect that number in the table.
    QCOMPARE(w->cboUser->itemText(0), u"普通用户"_s);
    QCOMPARE(w->cboUser->itemText(1), u"超级用户"_s);
    QCOMPARE(w->cboUser->currentIndex(), 1);
    QCOMPARE(mode(w), kSuperBrowsing);
    QVERIFY(!w->AddingUser);

    // The password boxes are masked with "*" and empty; a box holds 16 characters.
    for (QLineEdit* box : w->txtPassword) {
        QCOMPARE(box->echoMode(), QLineEdit::Password);
        QVERIFY(box->text().isEmpty());
    }
    // styleHint() returns the mask character as an int, hence the cast on the other side.
    QCOMPARE(w->txtPassword[0]->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr,
                                                   w->txtPassword[0]),
             int(u'*'));
    // Seventeen characters are typed and sixteen must stay. The limit counts characters and not
    // bytes: the Chinese name loses its last 七 just as the Latin password below loses its q.
    typeInto(w->txtUser, u"一二三四五六七八九十一二三四五六七"_s);
    QCOMPARE(w->txtUser->text(), u"一二三四五六七八九十一二三四五六"_s);
    typeInto(w->txtPassword[1], u"abcdefghijklmnopq"_s);
    QCOMPARE(w->txtPassword[1]->text(), u"abcdefghijklmnop"_s);
    QVERIFY(app.prompter.asked.isEmpty());
}

void tst_frmUser::ordinaryUserHasOneRowThroughout() {
    UserApp app;
    // The row claims super rights; his session does not: he saves as an ordinary user.
    app.exec(u"UPDATE 系统管理员 SET 权限 = 1 WHERE 用户名 = '操作员'"_s);
    frmUser* w = app.open(u"操作员"_s, false);
    QVERIFY(w);
    QCOMPARE(gridRows(w), QStringList{u"操作员|超级用户"_s});
    QCOMPARE(gridRow(w), 0);
    QCOMPARE(w->txtUser->text(), u"操作员"_s);
    // The list shows the ordinary type in spite of the 超级用户 in the grid: here it has to follow the
    // session and not the row.
    QCOMPARE(w->cboUser->currentIndex(), 0);
    QCOMPARE(mode(w), kOrdinary);

    typePasswords(app, w, kOperatorPassword, u"neu-1"_s, u"neu-1"_s);
    click(w, 2);
    QCOMPARE(app.prompter.texts(), QStringList{kSaved});
    QCOMPARE(app.prompter.asked.last().icon, Icon::Information);
    QCOMPARE(app.prompter.asked.last().title, u"Tavrell"_s);
    // The row began with 1 and is 0 after the save, in line with the type list that stood at index
    // 0.
    QCOMPARE(app.rights(u"操作员"_s).toInt(), 0);
    QCOMPARE(db::password::verify(u"neu-1"_s, app.stored(u"操作员"_s)), Verdict::Match);
    QCOMPARE(gridRows(w), QStringList{u"操作员|普通用户"_s});
    QCOMPARE(mode(w), kOrdinary);
    QVERIFY(passwordsEmpty(w));

    // What the buttons do not offer does nothing either.
    w->cmdEdit_Click(0);
    // Called directly because click() insists on an enabled button. A delete that got through
    // would have asked first, so the unchanged message list counts as proof along with the four
    // names.
    w->cmdEdit_Click(1);
    QVERIFY(!w->AddingUser);
    QCOMPARE(app.prompter.texts(), QStringList{kSaved});
    QCOMPARE(app.names().size(), 4);
    QCOMPARE(mode(w), kOrdinary);
    app.checkNoPasswordInMessages();
}

void tst_frmUser::nameCheck_data() {
    QTest::addColumn<bool>("superUser");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("refusal");  // the name the refusal names; empty: saved

    QTest::newRow("super, own name unchanged")
        << true << u"admin"_s << kAdminPassword << u"admin"_s << QString();
    // U+3000 is the full-width blank of Chinese input. It has to be trimmed like an ordinary one,
    // so this still counts as the account's own name.
    QTest::newRow("super, blanks around own name")
        << true << u"admin"_s << kAdminPassword << u"\u3000admin "_s << QString();
    // The name is typed with blanks, yet the refusal must quote it without them.
    QTest::newRow("super, another's name")
        << true << u"admin"_s << kAdminPassword << u" 操作员 "_s << u"操作员"_s;
    QTest::newRow("ordinary, own name unchanged")
        << false << u"操作员"_s << kOperatorPassword << u"操作员"_s << QString();
    QTest::newRow("ordinary, another's name")
        << false << u"操作员"_s << kOperatorPassword << u"admin"_s << u"admin"_s;
    // "<empty>" is a marker and not a name: it makes the test expect kEmptyName in place of the
    // text about a taken name.
    QTest::newRow("ordinary, blanks only")
        << false << u"操作员"_s << kOperatorPassword << u"   "_s << u"<empty>"_s;
}

void tst_frmUser::nameCheck() {
    QFETCH(bool, superUser);
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QString, typed);
    QFETCH(QString, refusal);
    UserApp app;
    frmUser* w = app.open(user, superUser);
    QVERIFY(w);
    const QString before = app.stored(user);
    typeInto(w->txtUser, typed);
    // The passwords are right in all rows, so that a refusal can only come from the name.
    typePasswords(app, w, password, u"pw2"_s, u"pw2"_s);
    click(w, 2);
    const bool emptyName = refusal == u"<empty>"_s;
    if (refusal.isEmpty()) {
        QCOMPARE(app.prompter.texts(), QStringList{kSaved});
        // Looked up under the original name: where blanks were typed around it, the account is
        // found only if they were not stored.
        QCOMPARE(db::password::verify(u"pw2"_s, app.stored(user)), Verdict::Match);
    } else {
        const QString message = emptyName ? kEmptyName : kTaken.arg(refusal);
        QCOMPARE(app.prompter.texts(), QStringList{message});
        QCOMPARE(app.prompter.asked.last().icon, Icon::Error);
        QCOMPARE(app.prompter.asked.last().title, u"Tavrell"_s);
        QVERIFY(w->txtUser->hasFocus());
        // The two refusals treat the box differently: a name already taken is cleared, while the
        // typed blanks stay where they are.
        QCOMPARE(w->txtUser->text(), emptyName ? typed : QString());
        QCOMPARE(app.stored(user), before);  // nothing written
        QCOMPARE(app.names(), (QStringList{u"admin"_s, u"操作员"_s, u"业务员"_s, u"空号"_s}));
    }
    app.checkNoPasswordInMessages();
}

void tst_frmUser::selectingRowChangesOnlyTheName() {
    UserApp app;
    frmUser* w = app.open(u"admin"_s, true);
    QVERIFY(w);
    // Three different texts, so that a box cleared or filled from another one would be noticed.
    // They would not pass a save, but none is made here.
    typePasswords(app, w, u"x"_s, u"y"_s, u"z"_s);
    chooseType(w, 0);
    clickRow(w, 1);
    QCOMPARE(w->txtUser->text(), u"操作员"_s);
    QCOMPARE(w->SelectedUserName, u"操作员"_s);
    QCOMPARE(w->cboUser->currentIndex(), 0);
    QCOMPARE(w->txtPassword[0]->text(), u"x"_s);
    QCOMPARE(w->txtPassword[1]->text(), u"y"_s);
    QCOMPARE(w->txtPassword[2]->text(), u"z"_s);
    // The title names the signed-in user and does not follow the selection.
    QCOMPARE(w->windowTitle(), u"当前用户:admin"_s);
    QVERIFY(app.prompter.asked.isEmpty());
}

void tst_frmUser::superUserNeedsOtherAccountsOldPassword() {
    UserApp app;
    frmUser* w = app.open(u"admin"_s, true);
    QVERIFY(w);
    clickRow(w, 1);  // 操作员; the type list still shows 超级用户
    const QString before = app.stored(u"操作员"_s);
    // The signed-in super user's own password does not stand in for that of the selected account.
    typePasswords(app, w, kAdminPassword, u"new-op"_s, u"new-op"_s);
    click(w, 2);
    QCOMPARE(app.prompter.texts(), QStringList{kOldWrong});
    QCOMPARE(app.stored(u"操作员"_s), before);
    QVERIFY(w->txtPassword[0]->hasFocus());
    QVERIFY(w->txtPassword[0]->text().isEmpty());
    // Only the refused box is cleared. The new password and its confirmation stay, so the retry
    // below types nothing but the old one.
    QCOMPARE(w->txtPassword[1]->text(), u"new-op"_s);

    typeInto(w->txtPassword[0], kOperatorPassword);
    click(w, 2);
    QCOMPARE(app.prompter.texts(), (QStringList{kOldWrong, kSaved}));
    QCOMPARE(db::password::verify(u"new-op"_s, app.stored(u"操作员"_s)), Verdict::Match);
    // Selecting the row left the list at the signed-in user's type, index 1, and the save writes
    // that: 操作员 goes from 0 to 1.
    QCOMPARE(app.rights(u"操作员"_s).toInt(), 1);  // the type the list showed
    QCOMPARE(gridRows(w).value(1), u"操作员|超级用户"_s);
    QCOMPARE(app.session.CurrentUserName, u"admin"_s);
    QCOMPARE(w->windowTitle(), u"当前用户:admin"_s);
    QVERIFY(passwordsEmpty(w));
    QCOMPARE(mode(w), kSuperBrowsing);
    app.checkNoPasswordInMessages();
}

void tst_frmUser::renameOwnAccount() {
    UserApp app;
    frmUser* w = app.open(u"操作员"_s, false);
    QVERIFY(w);
    // Typed with blanks around it; the title, the session and the table must all hold the trimmed
    // name.
    typeInto(w->txtUser, u" 值班员 "_s);
    typePasswords(app, w, kOperatorPassword, u"p1"_s, u"p1"_s);
    click(w, 2);
    QCOMPARE(app.prompter.texts(), QStringList{kSaved});
    QCOMPARE(w->windowTitle(), u"当前用户:值班员"_s);
    QCOMPARE(app.session.CurrentUserName, u"值班员"_s);
    // Still second in rid order: the account was changed in place and not deleted and added again.
    QCOMPARE(app.names(), (QStringList{u"admin"_s, u"值班员"_s, u"业务员"_s, u"空号"_s}));
    QCOMPARE(gridRows(w), QStringList{u"值班员|普通用户"_s});

    // The renamed account saves again under its new name.
    typePasswords(app, w, u"p1"_s, u"p2"_s, u"p2"_s);
    click(w, 2);
    QCOMPARE(app.prompter.texts(), (QStringList{kSaved, kSaved}));
    QCOMPARE(db::password::verify(u"p2"_s, app.stored(u"值班员"_s)), Verdict::Match);
    w->close();
    // Closing takes effect through the event loop, so the check is repeated until the window is
    // gone or the time runs out.
    QTRY_VERIFY(!app.windows.contains(w));

    // The next opening finds the renamed row, for a super user too.
    app.session.IsSuperUser = true;
    app.exec(u"UPDATE 系统管理员 SET 权限 = 1 WHERE 用户名 = '值班员'"_s);
    w = app.open(u"值班员"_s, true);
    QVERIFY(w);
    // Row 1 of the full list that a super user sees. The same account was row 0 while its owner,
    // as an ordinary user, saw just one row.
    QCOMPARE(gridRow(w), 1);
    QCOMPARE(w->txtUser->text(), u"值班员"_s);
    app.checkNoPasswordInMessages();
}

void tst_frmUser::addStaysInAddModeUntilCancel() {
    UserApp app;
    frmUser* w = app.open(u"admin"_s, true);
    QVERIFY(w);
    click(w, 0);
    QVERIFY(w->AddingUser);
    QCOMPARE(mode(w), kSuperAdding);
    QVERIFY(w->txtUser->text().isEmpty());
    // Add mode starts with the ordinary type, although the list stood at 1 for admin.
    QCOMPARE(w->cboUser->currentIndex(), 0);
    QVERIFY(passwordsEmpty(w));

    // No old password is asked for; the new one is stored as the hash of it trimmed.
    typeInto(w->txtUser, u"新人"_s);
    chooseType(w, 1);
    // The outer blanks go and the inner one stays: " neu pw " must verify as "neu pw" further
    // down.
    typePasswords(app, w, QString(), u" neu pw "_s, u" neu pw "_s);
    click(w, 2);
    QCOMPARE(app.prompter.texts(), QStringList{kSaved});
    QCOMPARE(app.names(), (QStringList{u"admin"_s, u"操作员"_s, u"业务员"_s, u"空号"_s, u"新人"_s}));
    QCOMPARE(app.rights(u"新人"_s).toInt(), 1);
    const QString stored = app.stored(u"新人"_s);
    // The prefix names the hash method, in the usual form of an encoded Argon2 hash.
    QVERIFY(stored.startsWith(u"$argon2id$"_s));
    QVERIFY(!stored.contains(u"neu pw"_s));
    QCOMPARE(db::password::verify(u"neu pw"_s, stored), Verdict::Match);
    QCOMPARE(gridRows(w).last(), u"新人|超级用户"_s);
    QCOMPARE(w->windowTitle(), u"当前用户:admin"_s);
    QCOMPARE(app.session.CurrentUserName, u"admin"_s);
    QVERIFY(w->AddingUser);
    QCOMPARE(mode(w), kSuperAdding);
    // The name stays after the save while the passwords are cleared. That is why the second save
    // below, with passwords typed but no name, runs into the account just added.
    QCOMPARE(w->txtUser->text(), u"新人"_s);
    QVERIFY(passwordsEmpty(w));

    // A second save of the same name finds the account the first one added.
    typePasswords(app, w, QString(), u"other"_s, u"other"_s);
    click(w, 2);
    QCOMPARE(app.prompter.texts(), (QStringList{kSaved, kTaken.arg(u"新人"_s)}));
    QCOMPARE(app.names().size(), 5);
    QVERIFY(w->AddingUser);

    // 取消 leaves add mode on the added account, which saves under its own name.
    click(w, 3);
    QVERIFY(!w->AddingUser);
    QCOMPARE(mode(w), kSuperBrowsing);
    QCOMPARE(gridRow(w), 4);
    typeInto(w->txtUser, u"新人"_s);
    // The old password is the one from the first save; "other" was refused and never stored.
    typePasswords(app, w, u"neu pw"_s, u"third"_s, u"third"_s);
    click(w, 2);
    QCOMPARE(app.prompter.texts().last(), kSaved);
    QCOMPARE(db::password::verify(u"third"_s, app.stored(u"新人"_s)), Verdict::Match);
    QCOMPARE(app.names().size(), 5);
    app.checkNoPasswordInMessages();
}

void tst_frmUser::passwordChecks_data() {
    QTest::addColumn<QString>("account");
    QTest::addColumn<QString>("old");
    QTest::addColumn<QString>("fresh");
    QTest::addColumn<QString>("again");
    QTest::addColumn<QString>("refusal");  // empty: saved

    QTest::newRow("right") << u"操作员"_s << kOperatorPassword << u"n1"_s << u"n1"_s << QString();
    QTest::newRow("blanks around all")
        << u"操作员"_s << u"  "_s + kOperatorPassword + u" "_s << u" n1  "_s << u" n1  "_s << QString();
    QTest::newRow("old empty") << u"操作员"_s << QString() << u"n1"_s << u"n1"_s << kOldWrong;
    QTest::newRow("old blanks only") << u"操作员"_s << u"   "_s << u"n1"_s << u"n1"_s << kOldWrong;
    QTest::newRow("old wrong") << u"操作员"_s << kAdminPassword << u"n1"_s << u"n1"_s << kOldWrong;
    QTest::newRow("old wrong case") << u"操作员"_s << kOperatorPassword.toUpper() << u"n1"_s << u"n1"_s
                                    << kOldWrong;
    QTest::newRow("new empty") << u"操作员"_s << kOperatorPassword << QString() << QString() << kNewWrong;
    QTest::newRow("new blanks only") << u"操作员"_s << kOperatorPassword << u"  "_s << u"  "_s << kNewWrong;
    QTest::newRow("confirmation differs")
        << u"操作员"_s << kOperatorPassword << u"n1"_s << u"n2"_s << kNewWrong;
    // The two new passwords are compared as typed, before trimming: "n1" and "n1 " differ. The row
    // "blanks around all" passes because both boxes hold the very same " n1  ".
    QTest::newRow("confirmation differs in blanks")
        << u"操作员"_s << kOperatorPassword << u"n1"_s << u"n1 "_s << kNewWrong;
    // The table holds " Leg4cy " with blanks; it must match the password typed without them, and
    // the save then replaces it by a hash.
    QTest::newRow("legacy clear text") << u"业务员"_s << kClerkPassword << u"n1"_s << u"n1"_s << QString();
    QTest::newRow("legacy clear text, blanks")
        << u"业务员"_s << u" "_s + kClerkPassword << u"n1"_s << u"n1"_s << QString();
    // Clear text is compared with regard to case as well: the small l makes it wrong.
    QTest::newRow("legacy clear text, wrong")
        << u"业务员"_s << u"leg4cy"_s << u"n1"_s << u"n1"_s << kOldWrong;
    // An account with an empty stored password accepts no old password: "x" is refused here, and
    // an empty entry is refused as such in the "old empty" row.
    QTest::newRow("stored empty") << u"空号"_s << u"x"_s << u"n1"_s << u"n1"_s << kOldWrong;
}

void tst_frmUser::passwordChecks() {
    QFETCH(QString, account);
    QFETCH(QString, old);
    QFETCH(QString, fresh);
    QFETCH(QString, again);
    QFETCH(QString, refusal);
    UserApp app;
    // The account signs in as an ordinary user, so its own row is the selected one and no grid
    // click is needed.
    frmUser* w = app.open(account, false);
    QVERIFY(w);
    const QString before = app.stored(account);
    typePasswords(app, w, old, fresh, again);
    click(w, 2);
    if (refusal.isEmpty()) {
        QCOMPARE(app.prompter.texts(), QStringList{kSaved});
        const QString stored = app.stored(account);
        QVERIFY(stored.startsWith(u"$argon2id$"_s));
        // Not kept as a field of its own; its letters may well turn up inside the salt or
        // the hash, whose base64 is random.
        QVERIFY(!stored.split(u'$').contains(fresh.trimmed()));
        // The literal is enough because all rows that are saved use n1, with or without blanks
        // around it.
        QCOMPARE(db::password::verify(u"n1"_s, stored), Verdict::Match);
        QVERIFY(passwordsEmpty(w));
    } else {
        QCOMPARE(app.prompter.texts(), QStringList{refusal});
        QCOMPARE(app.prompter.asked.last().icon, Icon::Error);
        QCOMPARE(app.stored(account), before);
        const bool oldRefused = refusal == kOldWrong;
        // The refused box is emptied and has the focus; the others keep what they hold.
        QVERIFY(w->txtPassword[oldRefused ? 0 : 1]->hasFocus());
        QCOMPARE(w->txtPassword[0]->text(), oldRefused ? QString() : old);
        QCOMPARE(w->txtPassword[1]->text(), oldRefused ? fresh : QString());
        // When the new password is refused, the confirmation is cleared along with it and the old
        // password stays. When the old one is refused, it is the other way round.
        QCOMPARE(w->txtPassword[2]->text(), oldRefused ? again : QString());
    }
    app.checkNoPasswordInMessages();
}

void tst_frmUser::deleteAsksAndLastRowDisables() {
    UserApp app;
    frmUser* w = app.open(u"admin"_s, true);
    QVERIFY(w);
    clickRow(w, 3);
    // The No serves the next question only. The deletes further down queue no answer and go
    // through.
    app.prompter.answerNext(Answer::No);
    click(w, 1);
    QCOMPARE(app.prompter.texts(), QStringList{kDeleteAsk});
    QCOMPARE(app.prompter.asked.last().buttons, Buttons::YesNo);
    QCOMPARE(app.prompter.asked.last().icon, Icon::Information);
    QCOMPARE(app.names().size(), 4);
    QCOMPARE(mode(w), kSuperBrowsing);

    // A row in the middle: the next one is selected.
    clickRow(w, 1);
    click(w, 1);
    QCOMPARE(app.prompter.texts(), (QStringList{kDeleteAsk, kDeleteAsk, u"删除成功!"_s}));
    QCOMPARE(app.names(), (QStringList{u"admin"_s, u"业务员"_s, u"空号"_s}));
    // The row number stays 1, but the account under it is now 业务员, which moved up from row 2.
    QCOMPARE(gridRow(w), 1);
    QCOMPARE(w->txtUser->text(), u"业务员"_s);
    QCOMPARE(mode(w), kSuperBrowsing);

    // The last row: nothing is selected after it, and neither delete nor save is offered.
    clickRow(w, 2);
    click(w, 1);
    QCOMPARE(app.names(), (QStringList{u"admin"_s, u"业务员"_s}));
    QCOMPARE(gridRow(w), -1);
    // The name box still shows the deleted account, so the name there does not mean that a row is
    // selected; the grid's current row tells that.
    QCOMPARE(w->txtUser->text(), u"空号"_s);
    QCOMPARE(mode(w), u"grid+ type+ add+ del- save- cancel-"_s);
    app.prompter.clear();
    // Past the disabled button the handler still asks, and with the question accepted it reports
    // an error, because there is no row to delete.
    w->cmdEdit_Click(1);
    QCOMPARE(app.prompter.texts(), (QStringList{kDeleteAsk, u"删除时发生错误!"_s}));
    QCOMPARE(app.names().size(), 2);
    // Nor does a save reach any row.
    w->cmdEdit_Click(2);
    QCOMPARE(app.prompter.texts().last(), kOldWrong);

    // 添加 then 取消 still finds no row to offer.
    click(w, 0);
    click(w, 3);
    QCOMPARE(mode(w), u"grid+ type+ add+ del- save- cancel-"_s);
}

void tst_frmUser::failedWriteIsReported_data() {
    // SQL statements to run in order, or the single word "refuse", which the test turns into a
    // rule on the table.
    QTest::addColumn<QStringList>("setup");
    QTest::newRow("the database refuses") << QStringList{u"refuse"_s};
    // A file whose password column cannot hold a whole hash: a cut one would match nothing.
    QTest::newRow("password column too narrow")
        << (onServer()
                ? QStringList{u"ALTER DOMAIN tv255 ADD CONSTRAINT narrow CHECK (length(VALUE) <= 60) NOT VALID"_s}
                : QStringList{
                      u"ALTER TABLE 系统管理员 RENAME TO 旧账户"_s,
                      u"CREATE TABLE 系统管理员 (用户名 VARCHAR(50) NOT NULL, 密码 VARCHAR(60), 权限 "
                      u"BOOLEAN NOT NULL DEFAULT 0, "
                      u"rid INTEGER PRIMARY KEY, rowversion INTEGER NOT NULL DEFAULT 1)"_s,
                      u"INSERT INTO 系统管理员 (用户名, 密码, 权限) SELECT 用户名, 密码, 权限 FROM 旧账户"_s,
                      u"DROP TABLE 旧账户"_s});
}

void tst_frmUser::failedWriteIsReported() {
    QFETCH(QStringList, setup);
    UserApp app;
    for (const QString& sql : setup) {
        if (sql == u"refuse"_s) {
            // The rule turns down an UPDATE of the accounts table, so the dialog can open and read
            // as usual and fails only when it saves.
            app.addRule({u"系统管理员_只读"_s, u"系统管理员"_s, u"UPDATE"_s, {}, u"账户不许修改"_s});
        } else {
            // Run before the dialog opens, so that it reads the table as changed. On the server
            // NOT VALID leaves the stored rows unchecked, so the longer hashes already there stay
            // and only new writes are held to 60 characters. Otherwise the table is rebuilt:
            // renamed, created anew, filled from the old one, which is then dropped.
            app.exec(sql);
        }
    }
    frmUser* w = app.open(u"admin"_s, true);
    QVERIFY(w);
    const QString before = app.stored(u"admin"_s);
    typePasswords(app, w, kAdminPassword, u"n1"_s, u"n1"_s);
    click(w, 2);
    QCOMPARE(app.prompter.asked.size(), 1);
    // A failed write has a title and an icon of its own, different from the refusals of the name
    // and password checks.
    QCOMPARE(app.prompter.asked.last().title, u"运行错误"_s);
    QVERIFY(app.prompter.asked.last().text.startsWith(u"错误："_s));
    QCOMPARE(app.prompter.asked.last().icon, Icon::Exclamation);
    QCOMPARE(app.stored(u"admin"_s), before);
    QVERIFY(app.windows.contains(w));
    QVERIFY(w->isVisible());
    // The record set kept nothing of the failed write: a retry fails the same way.
    QCOMPARE(gridRows(w).first(), u"admin|超级用户"_s);
    app.checkNoPasswordInMessages();
}

void tst_frmUser::accountDeletedElsewhere_data() {
    QTest::addColumn<int>("button");  // 2 保存 over the selected account, 1 删除
    QTest::newRow("save") << 2;
    QTest::newRow("delete") << 1;
}

// Another program deletes the selected account after the dialog read it: the save of a new
// password for it, or its delete, is a failure, and the dialog keeps what was typed.
void tst_frmUser::accountDeletedElsewhere() {
    QFETCH(int, button);
    UserApp app;
    frmUser* w = app.open(u"admin"_s, true);
    QVERIFY(w);
    clickRow(w, 1);
    // Done after the row was selected, so the dialog still holds an account that the table no
    // longer has.
    app.exec(u"DELETE FROM 系统管理员 WHERE 用户名 = '操作员'"_s);
    if (button == 2) {
        typePasswords(app, w, kOperatorPassword, u"n1"_s, u"n1"_s);
    }
    click(w, button);
    const QStringList texts = app.prompter.texts();
    QVERIFY2(!texts.contains(kSaved) && !texts.contains(u"删除成功!"_s), qPrintable(texts.join(u'|')));
    // The last box is the one that counts: a delete has asked its question before it fails.
    const FakePrompter::Asked& box = app.prompter.asked.last();
    // The helper returns an empty string when the box is as expected and otherwise what differs,
    // which then becomes the failure message.
    const QString mismatch = goneRowBoxMismatch(box, {u"已不存在"_s});
    QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
    QCOMPARE(app.names(), (QStringList{u"admin"_s, u"业务员"_s, u"空号"_s}));
    // The lost account stays selected in the grid, so the user still sees what the failure was
    // about.
    QCOMPARE(gridRow(w), 1);
    QCOMPARE(w->txtUser->text(), u"操作员"_s);
    QCOMPARE(mode(w), kSuperBrowsing);
    if (button == 2) {
        QCOMPARE(w->txtPassword[1]->text(), u"n1"_s);
        QCOMPARE(w->txtPassword[2]->text(), u"n1"_s);
    }
    app.checkNoPasswordInMessages();
}

void tst_frmUser::accountChangedElsewhere_data() {
    // The helper supplies the rows and their "change" column, SQL built from the table, the
    // assignment and the condition given here.
    addElsewhereChangeRows(u"系统管理员"_s, u"密码 = 'elsewhere'"_s, u"用户名 = '操作员'"_s);
}

// Another user gives the selected account a new password after the dialog read it: this
// dialog's save writes nothing over it and says why.
void tst_frmUser::accountChangedElsewhere() {
    QFETCH(QString, change);
    UserApp app;
    frmUser* w = app.open(u"admin"_s, true);
    QVERIFY(w);
    clickRow(w, 1);
    app.exec(change);
    // The old password is right for the hash the dialog read. The expected box is therefore the
    // one about a changed row, not kOldWrong.
    typePasswords(app, w, kOperatorPassword, u"n1"_s, u"n1"_s);
    click(w, 2);
    QVERIFY2(!app.prompter.texts().contains(kSaved), qPrintable(app.prompter.texts().join(u'|')));
    const QString mismatch = changedRowBoxMismatch(app.prompter.asked.last());
    QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
    QCOMPARE(app.stored(u"操作员"_s), u"elsewhere"_s);
    QCOMPARE(w->txtUser->text(), u"操作员"_s);
    QCOMPARE(w->txtPassword[1]->text(), u"n1"_s);
    app.checkNoPasswordInMessages();
}

void tst_frmUser::closes() {
    UserApp app;
    frmUser* w = app.open(u"admin"_s, true);
    QVERIFY(w);
    // Turns null by itself once the dialog is deleted. Waiting for that shows that closing also
    // frees the window, which the tests create with new and do not delete.
    QPointer<frmUser> guard(w);
    QTest::keyClick(w, Qt::Key_Escape);
    QTRY_VERIFY(!guard);
    QVERIFY(app.main.enabled);
    // The session outlives the dialog, so the record set must be closed by the time the dialog is
    // gone.
    QVERIFY(!app.session.workRecordset().isOpen());

    w = app.open(u"admin"_s, true);
    QVERIFY(w);
    guard = w;
    click(w, 4);
    QTRY_VERIFY(!guard);
    QVERIFY(app.main.enabled);
}

// Builds main() with a QApplication, which the widgets need. The class with Q_OBJECT is declared
// in a source file, so its generated moc code has to be included after it.
QTEST_MAIN(tst_frmUser)
#include "tst_frmuser.moc"
