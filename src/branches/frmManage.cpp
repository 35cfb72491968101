/*
 * Runs the branch dialog over the session's shared record set, whose current row is the branch on
 * show. Moving in the grid sets the record set's position, and dgdFind_RowColChange then fills the
 * boxes from that row and the parent list from a fresh read of the branches. Add switches to an
 * entry mode, flagged by AddingBranch, in which grid moves are ignored until Save succeeds or
 * Cancel ends it. Save and Delete write through the branches functions, then requery the record
 * set, reload the grid and refill the boxes, in that order.
 */
#include "branches/frmManage.h"

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTableView>

#include "app/MainWindowLink.h"
#include "branches/BranchStore.h"
#include "branches/TreeData.h"
#include "db/Recordset.h"
#include "db/RecordsetModel.h"
#include "db/Text.h"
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
constexpr int kWidthTwips = 7200;
constexpr int kHeightTwips = 6480;
constexpr int kButtonWidth = 1200;
constexpr int kButtonHeight = 400;

// Serves both as the first entry of the parent list and as a reserved name: Save reads this text
// as "no parent", so it refuses it as a branch name.
const QString kNoParent = u"无上层"_s;
// The table and its name column share this text, so it is used both to open the record set and to
// read a field.
const QString kBranches = u"隶属营业厅"_s;
// The columns that txtUser (0) to (2) show, which are their labels' captions.
const QStringList kBoxColumns = {u"隶属营业厅"_s, u"层次"_s, u"营业厅职责"_s};

}  // namespace

// Builds and wires every control first and calls Load last, since Load fills the boxes, the grid
// and the buttons.
frmManage::frmManage(app::AppContext& context, app::MainWindowLink* mainWindow)
    : FeatureDialog(context, mainWindow, u"frmManage"_s, u"隶属营业厅"_s) {
    stbManage = ui::placeTwips(new QTabWidget(this), 120, 120, kWidthTwips - 240, 5640);
    stbManage->setObjectName(u"stbManage"_s);
    // Made without a parent because addTab hands the page to the tab widget, which then owns it.
    auto* page = new QWidget;
    page->setObjectName(u"stbManagePage"_s);
    stbManage->addTab(page, u" 隶属营业厅"_s);

    dgdFind = makeRecordGrid(page, u"dgdFind"_s, 120, 120, kWidthTwips - 480, 2400);
    dgdFind->setAccessibleName(u"营业厅列表"_s);
    grid_ = new db::RecordsetModel(this);
    dgdFind->setModel(grid_);

    FraBottom = ui::placeTwips(new QGroupBox(u"编辑"_s, page), 120, 2640, kWidthTwips - 480, 2520);
    FraBottom->setObjectName(u"FraBottom"_s);
    const auto label = [this](const QString& caption, int x, int y) {
        return ui::placeTwips(new QLabel(caption, FraBottom), x, y, 960, 300);
    };
    lblUser = {label(kBoxColumns[0], 180, 360), label(kBoxColumns[1], 180, 840),
               label(kBoxColumns[2], 180, 1320)};
    for (int i = 0; i < lblUser.size(); ++i) {
        lblUser[i]->setObjectName(u"lblUser_%1"_s.arg(i));
    }
    lblCboUser = label(u"上层营业厅"_s, 3540, 360);
    lblCboUser->setObjectName(u"lblCboUser"_s);

    txtUser0 = ui::placeTwips(new QLineEdit(FraBottom), 1140, 300, 2220, 360);
    txtUser0->setObjectName(u"txtUser_0"_s);
    ui::limitCharacters(txtUser0, 16);
    txtUser1 = ui::placeTwips(new QLineEdit(FraBottom), 1140, 780, 2220, 360);
    txtUser1->setObjectName(u"txtUser_1"_s);
    txtUser1->setEnabled(false);  // the level follows the parent
    ui::limitCharacters(txtUser1, 16);
    txtUser2 = ui::placeTwips(new QPlainTextEdit(FraBottom), 1140, 1260, 5460 - 120, 600);
    txtUser2->setObjectName(u"txtUser_2"_s);
    txtUser2->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Without this, Tab would type a tab character into the duties and the tab order set further
    // down would stop here.
    txtUser2->setTabChangesFocus(true);
    ui::limitCharacters(txtUser2, 60);
    cboUser = ui::placeTwips(new QComboBox(FraBottom), 4500, 300, 2100, 360);
    cboUser->setObjectName(u"cboUser"_s);
    cboUser->setEditable(false);
    lblUser[0]->setBuddy(txtUser0);
    lblUser[1]->setBuddy(txtUser1);
    lblUser[2]->setBuddy(txtUser2);
    lblCboUser->setBuddy(cboUser);

    const QStringList captions = {u"添加(&A)"_s, u"删除(&D)"_s, u"保存(&S)"_s, u"取消"_s};
    for (int i = 1; i <= captions.size(); ++i) {
        // Buttons stand 1500 twips apart and are 1200 wide, which leaves gaps of 300: the four
        // start at 180, 1680, 3180 and 4680. The key i runs from 1, as cmdEdit_Click expects,
        // while captions counts from 0.
        QPushButton* button = ui::placeTwips(new QPushButton(captions.at(i - 1), FraBottom),
                                             180 + (i - 1) * 1500, 1980, kButtonWidth, kButtonHeight);
        button->setObjectName(u"cmdEdit_%1"_s.arg(i));
        // In a dialog a focused auto-default button takes over Enter, which is meant for cmdEnd.
        button->setAutoDefault(false);
        connect(button, &QPushButton::clicked, this, [this, i] { cmdEdit_Click(i); });
        cmdEdit[i] = button;
    }
    cmdEdit[4]->setEnabled(false);
    // 关闭 is the default and the cancel button: Enter and Esc close the dialog.
    cmdEnd = ui::placeTwips(new QPushButton(u"关闭(&C)"_s, this), kWidthTwips - 120 - kButtonWidth, 5940,
                            kButtonWidth, kButtonHeight);
    cmdEnd->setObjectName(u"cmdEnd"_s);
    cmdEnd->setDefault(true);
    connect(cmdEnd, &QPushButton::clicked, this, &QWidget::close);

    // Tab walks the boxes as they read, left to right and down, then the buttons.
    const QList<QWidget*> tabOrder = {dgdFind,    txtUser0,   cboUser,    txtUser2, cmdEdit[1],
                                      cmdEdit[2], cmdEdit[3], cmdEdit[4], cmdEnd};
    // setTabOrder links one pair at a time, so the chain holds only when the pairs are set from
    // first to last.
    for (qsizetype i = 1; i < tabOrder.size(); ++i) {
        QWidget::setTabOrder(tabOrder.at(i - 1), tabOrder.at(i));
    }

    // Must come after setModel, which gives the view a new selection model; a connection made
    // earlier would stay with the old one.
    connect(dgdFind->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) { onGridRowChanged(current.isValid() ? current.row() : -1); });
    // However the parent changes, the level box shows the level under it at once.
    connect(cboUser, &QComboBox::currentIndexChanged, this, &frmManage::ParentChosen);

    setFixedSizeTwips(kWidthTwips, kHeightTwips);
    Load();
}

// The widgets and grid_ have Qt parents within the dialog and are deleted with it.
frmManage::~frmManage() = default;

void frmManage::Load() {
    beginOpen();
    stbManage->setTabIcon(0, ui::iltPic::icon(7));
    AddingBranch = false;
    // A failing step leaves the dialog open and goes on with the next.
    db::Recordset& rs = context_.session.workRecordset();
    // The record set belongs to the session and not to this dialog, so whatever it held before is
    // closed first.
    rs.close();
    rs.open({kBranches, {}, {}, {u"层次"_s, u"id"_s}});
    refreshGrid();
    dgdFind->setColumnHidden(0, true);  // the id
    enableRowButtons();
    // Called outright because onGridRowChanged ignores row -1: with an empty table no row change
    // would set the boxes.
    dgdFind_RowColChange();
}

void frmManage::cmdEdit_Click(int index) {
    switch (index) {
        case 1:
            Add();
            break;
        case 2:
            Delete();
            break;
        case 3:
            Save();
            break;
        case 4:
            Cancel();
            break;
        default:
            break;
    }
}

void frmManage::dgdFind_RowColChange() {
    // While a branch is being added the boxes hold typed text, which a refill from the current row
    // would wipe out.
    if (AddingBranch) {
        return;
    }
    if (!hasWorkRow()) {
        // Nothing to show: no box may look like a branch that is not there.
        ShownBranchName.clear();
        ShownBranchParent.clear();
        txtUser0->clear();
        txtUser1->clear();
        txtUser2->clear();
        fillParents({});
        return;
    }
    const db::Recordset& rs = context_.session.workRecordset();
    ShownBranchName = db::trimBlanks(rs.text(kBranches));
    txtUser0->setText(ShownBranchName);
    txtUser1->setText(db::trimBlanks(rs.text(kBoxColumns[1])));
    txtUser2->setPlainText(db::trimBlanks(rs.text(kBoxColumns[2])));
    ShownBranchParent = db::trimBlanks(rs.text(u"上层营业厅"_s));

    // The parents it may have: every other branch but those below it, which would make it
    // its own ancestor.
    cboUser->hide();
    const qint64 id = rs.value(u"id"_s).toLongLong();
    if (const db::DbError e = branches::readBranches(context_.session.sharedConnection(), &branches_)) {
        branches_.clear();
        fillParents({});
        cboUser->show();
        reportFailure(e);
        return;
    }
    // With A above B above C and B on show, below holds C, so the list offers A and leaves out B
    // and C.
    const QList<qint64> below = branches::descendantsOf(branches_, id);
    QList<branches::Branch> parents;
    for (const branches::Branch& b : branches_) {
        if (b.id != id && !below.contains(b.id)) {
            parents.append(b);
        }
    }
    fillParents(parents);
    cboUser->show();
}

// ParentLevels is filled in step with cboUser, one level for each entry, because ParentChosen
// looks the level up by the entry's index. Parents of levels 1 and 2 give {0, 1, 2}; choosing the
// last entry then gives level 3.
void frmManage::fillParents(const QList<branches::Branch>& parents) {
    {
        // Clearing and refilling would otherwise run ParentChosen on each index change, while the
        // list and ParentLevels are out of step.
        const QSignalBlocker quiet(cboUser);
        cboUser->clear();
        cboUser->addItem(kNoParent);
        ParentLevels = {0};
        cboUser->setCurrentIndex(0);
        for (const branches::Branch& b : parents) {
            cboUser->addItem(b.name);
            ParentLevels.append(b.level);
            // Selects the shown branch's parent by trimmed name. The test for index 0 lets the
            // first match win, and a parent name not in the list leaves 无上层 selected. A new branch
            // starts at 无上层 too.
            if (!AddingBranch && !ShownBranchParent.isEmpty() &&
                db::trimBlanks(b.name) == ShownBranchParent && cboUser->currentIndex() == 0) {
                cboUser->setCurrentIndex(cboUser->count() - 1);
            }
        }
    }
    // The blocker held back the index signal, so the level is worked out here once the list is
    // complete.
    ParentChosen();
}

void frmManage::ParentChosen() {
    // The index is -1 while the box is empty and 0 on 无上层; both give level 1.
    const int p = cboUser->currentIndex();
    txtUser1->setText(p <= 0 || p >= ParentLevels.size() ? u"1"_s : QString::number(ParentLevels.at(p) + 1));
}

void frmManage::Add() {
    // Keeps the current row where it is during the entry, so that Cancel can return to it.
    dgdFind->setEnabled(false);
    txtUser0->clear();
    txtUser1->clear();
    txtUser2->clear();
    // Set before fillParents, which would otherwise preselect the parent of the row shown before.
    AddingBranch = true;
    // Every branch may be the new one's parent.
    if (const db::DbError e = branches::readBranches(context_.session.sharedConnection(), &branches_)) {
        reportFailure(e);
    }
    fillParents(branches_);
    cmdEdit[1]->setEnabled(false);
    cmdEdit[2]->setEnabled(false);
    // Enabled here because enableRowButtons leaves it off when the table is empty, and the first
    // branch must be savable.
    cmdEdit[3]->setEnabled(true);
    cmdEdit[4]->setEnabled(true);
    txtUser0->setFocus();
}

// Checks come first, in the order name, duplicate, depth, consent to a rename; nothing is written
// until they have passed. A refusal returns with the mode unchanged, so the user can correct the
// entry and save again.
void frmManage::Save() {
    ui::Prompter& prompter = context_.services.prompter;
    const QString name = db::trimBlanks(txtUser0->text());
    if (name.isEmpty()) {
        prompter.ask(this, u"未输入营业厅名称!"_s, Buttons::Ok, Icon::None);
        txtUser0->setFocus();
        return;
    }
    db::Recordset& rs = context_.session.workRecordset();
    // An id of 0 stands for a branch not yet stored; the later tests rely on it.
    const qint64 id = AddingBranch || !hasWorkRow() ? 0 : rs.value(u"id"_s).toLongLong();
    if (!AddingBranch && id == 0) {
        return;  // nothing shown, nothing to save
    }
    // A name may be no other branch's, nor 无上层. The other branches are read again: the
    // parent list leaves out those below the shown one.
    if (const db::DbError e = branches::readBranches(context_.session.sharedConnection(), &branches_)) {
        reportFailure(e);
        return;
    }
    bool taken = name == kNoParent;
    for (const branches::Branch& b : branches_) {
        // Leaving out the branch's own id lets it be saved under its present name.
        taken = taken || (b.id != id && db::trimBlanks(b.name) == name);
    }
    if (taken) {
        prompter.ask(this, name + u"已在隶属营业厅中存在,请重新输入!"_s, Buttons::Ok, Icon::None);
        txtUser0->clear();
        txtUser0->setFocus();
        return;
    }
    const QString parentText = db::trimBlanks(cboUser->currentText());
    const bool firstLevel = parentText == kNoParent || cboUser->currentIndex() <= 0;
    // The level box is disabled and filled by ParentChosen, so its text is the chosen parent's
    // level plus one.
    const int level = firstLevel ? 1 : db::trimBlanks(txtUser1->text()).toInt();
    // A branch that moves takes the branches below it along, none past the deepest level.
    const bool moved =
        id != 0 && (level != rs.value(u"层次"_s).toInt() ||
                    (firstLevel ? QString() : parentText) != db::trimBlanks(rs.text(u"上层营业厅"_s)));
    // Two tests are needed because a branch may fit where those below it do not: moved to level 5
    // it passes the first, but a child would land on level 6. A branch that stays put skips the
    // second.
    if (level > branches::kMaxLevel ||
        (moved && branches::deepestLevelAt(branches_, id, level) > branches::kMaxLevel)) {
        prompter.ask(this, u"营业厅层次不能超过5层!"_s, Buttons::Ok, Icon::None);
        return;
    }
    if (!AddingBranch && name != ShownBranchName &&
        prompter.ask(this,
                     u"如果修改营业厅名称,则所有属于此营业厅的客户的隶属\r\n"
                     u"营业厅都将同时被更改,确认要修改吗(Y/N)?"_s,
                     Buttons::OkCancel, Icon::Information) != Answer::Ok) {
        return;
    }
    // A first-level branch passes an empty parent, not the caption 无上层.
    const branches::BranchChange change{id,
                                        name,
                                        firstLevel ? QString() : parentText,
                                        level,
                                        db::trimBlanks(txtUser2->toPlainText()),
                                        rs.rowVersion()};
    if (const db::DbError e = branches::saveBranch(context_.session.sharedConnection(), change)) {
        reportFailure(e);
        return;
    }
    // The change is already stored at this point, so a failed requery is only kept: the mode, grid
    // and buttons are reset first and the failure is reported after that.
    const db::DbError reread = rs.requery();
    // Cleared before the refresh, since dgdFind_RowColChange and onGridRowChanged both return at
    // once while it is set.
    AddingBranch = false;
    refreshGrid();
    dgdFind->setEnabled(true);
    cmdEdit[1]->setEnabled(true);
    cmdEdit[4]->setEnabled(false);
    enableRowButtons();
    dgdFind_RowColChange();
    if (reread) {
        reportFailure(reread);
    }
    prompter.ask(this, u"保存成功!"_s, Buttons::Ok, Icon::Information);
    if (mainWindow_) {
        mainWindow_->AddTreeView();
    }
}

void frmManage::Delete() {
    ui::Prompter& prompter = context_.services.prompter;
    if (!hasWorkRow()) {
        prompter.ask(this, u"未找到要删除的记录!"_s, Buttons::Ok, Icon::None);
        return;
    }
    if (prompter.ask(this, u"确认要删除此记录吗?"_s, Buttons::OkCancel, Icon::Information) != Answer::Ok ||
        prompter.ask(this, u"如果删除此营业厅,则隶属于此营业厅的所有人员都将同时被清除,确认吗?"_s,
                     Buttons::OkCancel, Icon::Information) != Answer::Ok) {
        return;
    }
    db::Recordset& rs = context_.session.workRecordset();
    const qint64 id = rs.value(u"id"_s).toLongLong();
    // The grid stays hidden until its rows are reloaded; the failure path has to show it again as
    // well.
    dgdFind->hide();
    // A branch of many clients takes a while to delete: it runs apart from the windows, which
    // keep repainting, while this one waits disabled under the hourglass and no input
    // reaches any window.
    busy_ = true;
    setEnabled(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const db::DbError e = branches::deleteBranchApart(context_.session.ConnectionString, id);
    // The cursor, the window and busy_ are restored before the result is looked at, so success and
    // failure both leave the dialog usable.
    QApplication::restoreOverrideCursor();
    setEnabled(true);
    busy_ = false;
    if (e) {
        dgdFind->show();
        reportFailure(e);
        return;
    }
    const db::DbError reread = rs.requery();
    refreshGrid();
    dgdFind_RowColChange();
    if (mainWindow_) {
        mainWindow_->AddTreeView();
    }
    dgdFind->show();
    enableRowButtons();
    if (reread) {
        reportFailure(reread);
    }
}

// Drops the typed text by refilling the boxes from the current row, which did not move during the
// entry. The flag has to fall first, or the refill would return without doing anything.
void frmManage::Cancel() {
    AddingBranch = false;
    dgdFind->setEnabled(true);
    cmdEdit[1]->setEnabled(true);
    cmdEdit[4]->setEnabled(false);
    dgdFind_RowColChange();
    enableRowButtons();
}

void frmManage::showBranchNamed(const QString& name) {
    db::Recordset& rs = context_.session.workRecordset();
    for (qint64 p = 1; p <= rs.recordCount(); ++p) {
        // Positions count from 1. The search moves the record set's own current row, so on a match
        // it already stands on the branch, and the first of several equal names is taken.
        rs.setAbsolutePosition(p);
        if (db::trimBlanks(rs.text(kBranches)) == name) {
            refreshGrid();
            dgdFind_RowColChange();
            return;
        }
    }
    rs.setAbsolutePosition(rs.recordCount() > 0 ? 1 : 0);
    refreshGrid();
    dgdFind_RowColChange();
}

// With a current row both Delete and Save are on; while adding, Save alone; with neither, both are
// off.
void frmManage::enableRowButtons() {
    const bool current = hasWorkRow() && !AddingBranch;
    cmdEdit[2]->setEnabled(current);
    cmdEdit[3]->setEnabled(current || AddingBranch);
}

void frmManage::refreshGrid() {
    db::Recordset& rs = context_.session.workRecordset();
    {
        // Reloading the model can change the view's current row; without the flag onGridRowChanged
        // would take that for a user's move and shift the record set's position.
        const QScopedValueRollback syncing(syncingGrid_, true);
        if (rs.isOpen()) {
            grid_->load(rs);
        } else {
            // A record set that is not open leaves an empty grid instead of the rows loaded
            // before.
            grid_->clear();
        }
        dgdFind->setColumnHidden(0, true);  // the id
    }
    showWorkRow(dgdFind, 1);
}

void frmManage::onGridRowChanged(int row) {
    if (syncingGrid_ || AddingBranch || row < 0) {
        return;
    }
    // Grid rows count from 0 and record positions from 1: row 0 is position 1. This holds because
    // the grid is loaded from the same record set.
    context_.session.workRecordset().setAbsolutePosition(row + 1);
    dgdFind_RowColChange();
}
