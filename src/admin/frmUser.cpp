/*
 * Shows the accounts of 系统管理员 in a grid and lets a super user add, change and delete them, while
 * an ordinary user is given his own account alone. The session's work record set holds the state:
 * its current row is the selected account, the grid is a copy of its rows, and choosing a grid row
 * moves it. AddingUser decides whether Save() appends a row or writes over the current one, and
 * SelectedUserName keeps the name that row had when it was selected. A delete or a successful save
 * must be followed by refreshGrid(), because grid rows are matched to the record set by position.
 */
#include "admin/frmUser.h"

#include <QAbstractTableModel>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QTabWidget>
#include <QTableView>

#include "app/MainWindowLink.h"
#include "db/Password.h"
#include "db/Recordset.h"
#include "db/Text.h"
#include "ui/ErrorBox.h"
#include "ui/ImageLists.h"
#include "ui/Prompter.h"
#include "ui/TextLimit.h"
#include "ui/Twips.h"

using namespace Qt::StringLiterals;
using Answer = ui::Prompter::Answer;
using Buttons = ui::Prompter::Buttons;
using Icon = ui::Prompter::Icon;

namespace {

// The client area of the window, in twips.
constexpr int kWidthTwips = 6600;
constexpr int kHeightTwips = 5820;
constexpr int kButtonWidth = 1080;
constexpr int kButtonHeight = 400;
constexpr int kBoxHeight = 330;
constexpr int kCharacters = 16;  // name and passwords

const QString kAccounts = u"系统管理员"_s;
const QString kName = u"用户名"_s;
const QString kPassword = u"密码"_s;
const QString kRights = u"权限"_s;
// Repeats kCharacters as text for the user; the two have to change together.
const QString kLimitHint = u"(16位以内)"_s;

}  // namespace

// The accounts as the grid shows them: name and type only. The stored password never
// enters the grid, not even in a hidden column. Row r is the record set's row at absolute
// position r + 1.
class UserGridModel final : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;

    // Walks the whole record set, which moves its current row, and then puts that row back, so
    // callers find the same account selected as before. A record set that is not open leaves the
    // grid empty.
    void load(db::Recordset& rs) {
        beginResetModel();
        rows_.clear();
        if (rs.isOpen()) {
            // Position 0 means that no row is current, so isEOF() is asked as well to tell "past
            // the last row" from the other case. The loop destroys both answers, hence they are
            // taken first.
            const qint64 position = rs.absolutePosition();
            const bool atEnd = position == 0 && rs.isEOF();
            for (rs.moveFirst(); !rs.isEOF(); rs.moveNext()) {
                // A missing or null right gives an empty type, not 普通用户.
                const QVariant rights = rs.value(kRights);
                rows_.append({rs.text(kName), !rights.isValid() || rights.isNull() ? QString()
                                              : rights.toBool()                    ? u"超级用户"_s
                                                                                   : u"普通用户"_s});
            }
            // With three rows and the second current, position 2 is restored; past the end of the
            // same three rows, 3 + 1 = 4 is asked for; otherwise 0.
            rs.setAbsolutePosition(position > 0 ? position : atEnd ? rs.recordCount() + 1 : 0);
        }
        endResetModel();
    }

    // The table is flat: Qt's models answer 0 for a valid parent, as no cell has children.
    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : int(rows_.size());
    }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 2; }
    QVariant data(const QModelIndex& index, int role) const override {
        if (role != Qt::DisplayRole || !index.isValid() || index.row() >= rows_.size()) {
            return {};
        }
        const Row& row = rows_.at(index.row());
        return index.column() == 0 ? row.name : row.type;
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole) {
            return section == 0 ? u"管理员"_s : section == 1 ? u"权限"_s : QVariant();
        }
        return QAbstractTableModel::headerData(section, orientation, role);
    }

private:
    // The finished texts of one account. Painting reads these and not the record set, so a change
    // in the record set shows only after the next load().
    struct Row {
        QString name;
        QString type;
    };
    QList<Row> rows_;
};

frmUser::frmUser(app::AppContext& context, app::MainWindowLink* mainWindow)
    : FeatureDialog(context, mainWindow, u"frmUser"_s, u"当前用户:"_s) {
    stbUser = ui::placeTwips(new QTabWidget(this), 120, 120, kWidthTwips - 240, 5040);
    stbUser->setObjectName(u"stbUser"_s);
    auto* page = new QWidget;
    page->setObjectName(u"stbUserPage"_s);
    stbUser->addTab(page, u" 用户属性"_s);

    dgdUser = makeRecordGrid(page, u"dgdUser"_s, 120, 120, kWidthTwips - 480, 1800);
    dgdUser->setAccessibleName(u"用户列表"_s);
    dgdUser->horizontalHeader()->setDefaultSectionSize(ui::twipsToPixels(2400));
    grid_ = new UserGridModel(this);
    dgdUser->setModel(grid_);

    fraEdit = ui::placeTwips(new QGroupBox(u"编辑"_s, page), 120, 2040, kWidthTwips - 480, 2460);
    fraEdit->setObjectName(u"fraEdit"_s);
    const auto label = [this](const QString& caption, int x, int y, int width) {
        return ui::placeTwips(new QLabel(caption, fraEdit), x, y, width, 300);
    };
    const auto box = [this](int y) {
        return ui::placeTwips(new QLineEdit(fraEdit), 1200, y, 2100, kBoxHeight);
    };
    // Rows of the edit frame start at 330 and step by 420 twips: name at 330, type at 750, the
    // three passwords at 1170, 1590 and 2010. The last box ends at 2340, inside the frame's height
    // of 2460.
    constexpr int kRowTop = 330;
    constexpr int kRowStep = 420;

    lblUser = label(u"用户名:"_s, 180, kRowTop + 15, 1020);
    lblUser->setObjectName(u"lblUser"_s);
    txtUser = box(kRowTop);
    txtUser->setObjectName(u"txtUser"_s);
    ui::limitCharacters(txtUser, kCharacters);
    lblUser->setBuddy(txtUser);
    lblUserHint = label(kLimitHint, 3360, kRowTop + 15, 1260);
    lblUserHint->setObjectName(u"lblUserHint"_s);

    lblType = label(u"用户类型:"_s, 180, kRowTop + kRowStep + 15, 1020);
    lblType->setObjectName(u"lblType"_s);
    cboUser = ui::placeTwips(new QComboBox(fraEdit), 1200, kRowTop + kRowStep, 2100, kBoxHeight);
    cboUser->setObjectName(u"cboUser"_s);
    cboUser->setEditable(false);
    cboUser->addItems({u"普通用户"_s, u"超级用户"_s});
    lblType->setBuddy(cboUser);

    const QStringList passwordCaptions = {u"旧密码:"_s, u"新密码:"_s, u"确认密码:"_s};
    // The index is relied on by Save(): 0 is the old password, 1 the new one, 2 its confirmation.
    for (int i = 0; i < 3; ++i) {
        const int y = kRowTop + (i + 2) * kRowStep;
        QLabel* caption = label(passwordCaptions.at(i), 180, y + 15, 1020);
        caption->setObjectName(u"lblPassword_%1"_s.arg(i));
        QLineEdit* password = box(y);
        password->setObjectName(u"txtPassword_%1"_s.arg(i));
        password->setEchoMode(QLineEdit::Password);  // the program's style masks with "*"
        ui::limitCharacters(password, kCharacters);
        caption->setBuddy(password);
        lblPassword.append(caption);
        txtPassword.append(password);
        if (i < 2) {
            QLabel* hint = label(kLimitHint, 3360, y + 15, 1260);
            hint->setObjectName(u"lblPasswordHint_%1"_s.arg(i));
            lblPasswordHint.append(hint);
        }
    }

    const QStringList captions = {u"添加(&A)"_s, u"删除(&D)"_s, u"保存(&S)"_s, u"取消"_s, u"关闭(&C)"_s};
    for (int i = 0; i < captions.size(); ++i) {
        // The first four buttons stand in a column inside the frame, at 330, 810, 1290 and 1770
        // twips; the fifth belongs to the window itself, below the tabs, at 5820 - 120 - 400 =
        // 5300.
        QPushButton* button =
            i < 4 ? ui::placeTwips(new QPushButton(captions.at(i), fraEdit),
                                   kWidthTwips - 480 - 180 - kButtonWidth, kRowTop + i * 480, kButtonWidth,
                                   kButtonHeight)
                  : ui::placeTwips(new QPushButton(captions.at(i), this), kWidthTwips - 120 - kButtonWidth,
                                   kHeightTwips - 120 - kButtonHeight, kButtonWidth, kButtonHeight);
        button->setObjectName(u"cmdEdit_%1"_s.arg(i));
        // An auto-default button becomes the default one while it has the focus, which would take
        // Enter away from 关闭.
        button->setAutoDefault(false);
        connect(button, &QPushButton::clicked, this, [this, i] { cmdEdit_Click(i); });
        cmdEdit.append(button);
    }
    // There is nothing to cancel until BeginAdd() enables it.
    cmdEdit[3]->setEnabled(false);
    // 关闭 is the default and the cancel button: Enter and Esc close the dialog.
    cmdEdit[4]->setDefault(true);

    const QList<QWidget*> tabOrder = {dgdUser,        txtUser,        cboUser,    txtPassword[0],
                                      txtPassword[1], txtPassword[2], cmdEdit[0], cmdEdit[1],
                                      cmdEdit[2],     cmdEdit[3],     cmdEdit[4]};
    // setTabOrder links just two widgets at a time, so the pairs are joined from first to last to
    // form one chain.
    for (qsizetype i = 1; i < tabOrder.size(); ++i) {
        QWidget::setTabOrder(tabOrder.at(i - 1), tabOrder.at(i));
    }

    // The selection model comes with setModel(), so the connection has to be made after it. An
    // invalid index is passed on as -1, which onGridRowChanged() ignores.
    connect(dgdUser->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) { onGridRowChanged(current.isValid() ? current.row() : -1); });

    setFixedSizeTwips(kWidthTwips, kHeightTwips);
    // Runs last, as it fills the widgets made above.
    Open();
}

frmUser::~frmUser() = default;

// Fills the dialog for the signed-in user: first the boxes and buttons his rights allow, then the
// record set, and the grid last, once the record set stands on the row to be shown.
void frmUser::Open() {
    beginOpen();
    stbUser->setTabIcon(0, ui::iltPic::icon(10));
    const app::SessionState& session = context_.session;
    setCaption();
    txtUser->setText(session.CurrentUserName);
    // For an ordinary user the type box is locked at index 0, and Save() writes that index as 权限
    // false.
    const bool super = isSuperUser();
    cboUser->setEnabled(super);
    cboUser->setCurrentIndex(super ? 1 : 0);
    cmdEdit[0]->setEnabled(super);
    cmdEdit[1]->setEnabled(super);

    // A failing step leaves the dialog open and goes on with the next.
    db::Recordset& rs = context_.session.workRecordset();
    rs.close();
    db::Select accounts{kAccounts, {}, {}, {}};
    // Without this condition an ordinary user would find the other accounts in his grid too.
    if (!super) {
        accounts.where = {db::Condition::equals(kName, session.CurrentUserName)};
    }
    rs.open(accounts);
    if (super && rs.isOpen()) {
        // The signed-in user's own account is the selected row; past the last row if he has none.
        for (rs.moveFirst(); !rs.isEOF(); rs.moveNext()) {
            if (db::trimBlanks(rs.text(kName)) == session.CurrentUserName) {
                break;
            }
        }
    }
    refreshGrid();
    Select();
}

// The index is the button's place in the constructor's caption list, so the order there and the
// cases here belong together.
void frmUser::cmdEdit_Click(int index) {
    switch (index) {
        case 0:
            BeginAdd();
            break;
        case 1:
            Delete();
            break;
        case 2:
            Save();
            break;
        case 3:
            CancelAdd();
            break;
        case 4:
            close();
            break;
        default:
            break;
    }
}

// Takes the current row's name into the box and into SelectedUserName, which Save() needs to
// recognise the account under its old name. With no current row both keep their former values.
void frmUser::Select() {
    if (!hasWorkRow()) {
        return;
    }
    SelectedUserName = db::trimBlanks(context_.session.workRecordset().text(kName));
    txtUser->setText(SelectedUserName);
}

// Sets the grid and 添加 from AddingUser: during an add neither can be used, so the selected row
// cannot change under the new account being typed.
void frmUser::commonTail() {
    dgdUser->setEnabled(!AddingUser);
    cmdEdit[0]->setEnabled(isSuperUser() && !AddingUser);
}

// Only prepares the widgets. The record set is not touched until Save() has passed its checks, so
// an add given up halfway leaves no row behind.
void frmUser::BeginAdd() {
    if (!isSuperUser()) {
        return;
    }
    AddingUser = true;
    cmdEdit[1]->setEnabled(false);
    cmdEdit[2]->setEnabled(true);
    cmdEdit[3]->setEnabled(true);
    dgdUser->setEnabled(false);
    txtUser->clear();
    cboUser->setCurrentIndex(0);
    clearPasswords();
    commonTail();
    txtUser->setFocus();
}

// The right is checked here as well as by the disabled button, so a direct call of
// cmdEdit_Click(1) does nothing for an ordinary user. Nothing is refreshed unless the row is
// really gone.
void frmUser::Delete() {
    if (!isSuperUser()) {
        return;
    }
    switch (deleteWorkRow(u"确认要删除此用户吗?"_s)) {
        case RowDelete::Failed:
            return;
        case RowDelete::Declined:
            commonTail();
            return;
        case RowDelete::Done:
            break;
    }
    // The row after the deleted one is now current, and the grid's current row with it.
    refreshGrid();
    Select();
    // Both buttons act on the current row, so they are disabled when the delete has left none.
    const bool current = hasWorkRow();
    cmdEdit[1]->setEnabled(current);
    cmdEdit[2]->setEnabled(current);
    context_.services.prompter.ask(this, u"删除成功!"_s, Buttons::Ok, Icon::Information);
    commonTail();
}

// Checks name, uniqueness, old password, new password and hash in that order, each returning on
// failure, and only then writes. A refusal therefore leaves the work record set unchanged.
void frmUser::Save() {
    ui::Prompter& prompter = context_.services.prompter;
    db::Recordset& rs = context_.session.workRecordset();
    // Made on the connection of the moment: a sign-out may have replaced the one of opening.
    if (NameCheckRecordset) {
        NameCheckRecordset->close();
    }
    // The lookup has a record set of its own; run on the work record set it would lose the current
    // row that is to be written.
    NameCheckRecordset = std::make_unique<db::Recordset>(context_.session.sharedConnection());

    const QString name = db::trimBlanks(txtUser->text());
    if (name.isEmpty()) {
        prompter.ask(this, u"用户名不能为空,请重新输入!"_s, Buttons::Ok, Icon::Error);
        txtUser->setFocus();
        return;
    }

    // Changing account "li" without renaming it asks for names equal to "li" and not equal to
    // "li", which finds nothing; renaming it to an existing "wang" finds that row. An add has no
    // row of its own to leave out.
    db::Conditions sameName = {db::Condition::equals(kName, name)};
    if (!AddingUser) {
        sameName.append({kName, db::Condition::Op::NotEqual, SelectedUserName});
    }
    if (const db::DbError e = NameCheckRecordset->open({kAccounts, {kName}, sameName, {}})) {
        reportFailure(e);
        return;
    }
    const bool taken = !NameCheckRecordset->isEOF();
    // Closed before the message, so the query is not held open while the user reads it.
    NameCheckRecordset->close();
    if (taken) {
        prompter.ask(this, u"用户名["_s + name + u"]已存在,请换个用户名!"_s, Buttons::Ok, Icon::Error);
        txtUser->clear();
        txtUser->setFocus();
        return;
    }

    if (!AddingUser) {
        // With no account selected there is no stored password the old one could match.
        QString refusal;
        // The password asked for is that of the selected account, also when a super user changes
        // someone else's. A blank entry is turned down before verify() runs, and each verdict
        // other than NoMatch counts as proof.
        const bool proven = hasWorkRow() && !db::trimBlanks(txtPassword[0]->text()).isEmpty() &&
                            db::password::verify(txtPassword[0]->text(), rs.text(kPassword), &refusal) !=
                                db::password::Verdict::NoMatch;
        if (!proven) {
            prompter.ask(this, u"旧密码输入不正确或为空,请重新输入!"_s, Buttons::Ok, Icon::Error,
                         ui::applicationTitle(), refusal);
            txtPassword[0]->setFocus();
            txtPassword[0]->clear();
            return;
        }
    }

    // Only the test for emptiness trims. The two entries are compared as typed, so "abc" and "abc
    // " are refused as different.
    if (db::trimBlanks(txtPassword[1]->text()).isEmpty() ||
        txtPassword[1]->text() != txtPassword[2]->text()) {
        prompter.ask(this, u"新密码与确认密码输入不一致或都为空,请重新输入新密码!"_s, Buttons::Ok,
                     Icon::Error);
        txtPassword[1]->setFocus();
        txtPassword[1]->clear();
        txtPassword[2]->clear();
        return;
    }
    // The hash of the trimmed new password, written whole: a hash cut to the column would
    // let no password match, so a column too narrow for it refuses the write instead.
    const QString stored = db::password::hash(txtPassword[1]->text());
    // An empty hash means that hashing failed, and it is reported as lack of memory rather than
    // stored.
    if (stored.isEmpty()) {
        ui::showRunError(prompter, this, db::kSqliteNoMem, db::causeText(db::kSqliteNoMem));
        return;
    }
    // A negative width skips the check. Otherwise a column of 50 takes a hash of 50 characters and
    // refuses one of 51, before any field is set.
    const int width = rs.definedSize(kPassword);
    if (width >= 0 && db::characterCount(stored) > width) {
        ui::showRunError(
            prompter, this, db::kSqliteRange,
            u"密码列的宽度（%1）放不下密码的散列（%2个字符）"_s.arg(width).arg(db::characterCount(stored)));
        return;
    }

    // Worked out before the write, because SelectedUserName and the session's name are both
    // replaced further down.
    const bool ownAccount = !AddingUser && SelectedUserName == context_.session.CurrentUserName;
    if (AddingUser) {
        rs.addNew();
    }
    // The first error skips the remaining steps, and cancelUpdate() then drops the pending row or
    // change as a whole. The boxes, passwords included, are cleared only after success, so the
    // user can try again.
    db::DbError e = rs.setValue(kName, name);
    if (!e) {
        e = rs.setValue(kPassword, stored, db::Recordset::Fit::Whole);
    }
    if (!e) {
        e = rs.setValue(kRights, cboUser->currentIndex() == 1);
    }
    if (!e) {
        e = rs.update();
    }
    if (e) {
        rs.cancelUpdate();
        reportFailure(e);
        return;
    }
    clearPasswords();

    if (ownAccount) {
        // Read back from the row, not from the box, so the session and the caption carry the name
        // as the record set holds it.
        context_.session.CurrentUserName = db::trimBlanks(rs.text(kName));
        setCaption();
    }
    // The grid shows the written row as current. The name the row now has is the selected
    // one: saving it again under that name passes the name check, also after 取消.
    refreshGrid();
    if (hasWorkRow()) {
        SelectedUserName = db::trimBlanks(rs.text(kName));
    }
    prompter.ask(this, u"保存成功!"_s, Buttons::Ok, Icon::Information);
    commonTail();
}

// Ends the add mode, which a successful Save() leaves in force so that several accounts can be
// added in a row. The record set needs no undoing: addNew() is called only in Save(), which
// cancels it on failure.
void frmUser::CancelAdd() {
    AddingUser = false;
    dgdUser->setEnabled(true);
    const bool current = hasWorkRow();
    cmdEdit[1]->setEnabled(current && isSuperUser());
    cmdEdit[2]->setEnabled(current);
    cmdEdit[3]->setEnabled(false);
    commonTail();
}

bool frmUser::isSuperUser() const {
    return context_.session.IsSuperUser;
}

void frmUser::setCaption() {
    setWindowTitle(u"当前用户:"_s + context_.session.CurrentUserName);
}

void frmUser::clearPasswords() {
    for (QLineEdit* box : txtPassword) {
        box->clear();
    }
}

// While load() resets the model and walks the rows, the flag makes onGridRowChanged() ignore the
// grid, which would otherwise move the record set in the middle of the walk. The inner block ends
// the flag before showWorkRow() selects the current row.
void frmUser::refreshGrid() {
    {
        const QScopedValueRollback syncing(syncingGrid_, true);
        grid_->load(context_.session.workRecordset());
    }
    showWorkRow(dgdUser);
}

void frmUser::onGridRowChanged(int row) {
    if (syncingGrid_ || row < 0) {
        return;
    }
    // Grid rows count from 0 and positions from 1, so the first row is position 1. The move comes
    // before Select(), which reads the current row.
    context_.session.workRecordset().setAbsolutePosition(row + 1);
    Select();
}

// The base class decides first whether the dialog may close; if it refuses, the record sets stay
// open for further use.
void frmUser::closeEvent(QCloseEvent* event) {
    FeatureDialog::closeEvent(event);
    if (!event->isAccepted()) {
        return;
    }
    NameCheckRecordset.reset();
    // The accounts' stored passwords stay in memory no longer than the dialog shows them
    // (unless a sign-out has released the record set already).
    if (context_.session.hasSharedConnection()) {
        context_.session.workRecordset().close();
    }
}
