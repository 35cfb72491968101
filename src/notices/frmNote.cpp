/*
 * Shows a table's rows in a grid with two boxes for the current one, and lets the user browse,
 * add, edit and delete them over a database connection the window opens for itself. The record
 * set's position is the single source of truth: buttons, keys and grid clicks move it, and
 * showCurrent() then copies it to the boxes, the grid and the status label. When rows may have
 * changed, reloadGrid() has to run before showCurrent(), which selects a grid row by position.
 * EditingNote and AddingNote mark a pending change that Update() writes or Cancel() drops.
 * filling_ and syncingGrid_ keep the window's own writes from being taken for the user's.
 */
#include "notices/frmNote.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QStyle>
#include <QTableView>

#include "db/Connection.h"
#include "db/Recordset.h"
#include "db/RecordsetModel.h"
#include "ui/Prompter.h"
#include "ui/Twips.h"

using namespace Qt::StringLiterals;
using ui::Prompter;

namespace {

// The client area the window opens with, in twips.
constexpr int kWidthTwips = 6600;
constexpr int kHeightTwips = 5700;
constexpr int kMinWidthTwips = 5700;
constexpr int kMinHeightTwips = 3600;
constexpr int kBarHeight = 300;  // the button bar and the navigation bar
constexpr int kGridTop = 2100;
constexpr int kActionWidth = 1095;
constexpr int kArrowWidth = 340;

}  // namespace

frmNote::frmNote(app::AppContext& context, app::MainWindowLink* mainWindow)
    : FeatureDialog(context, mainWindow, u"frmNote"_s, u"Note"_s), beep(&QApplication::beep) {
    setWindowFlag(Qt::WindowMaximizeButtonHint);

    lblLabels[0] = ui::placeTwips(new QLabel(u"ID:"_s, this), 120, 150, 900, 255);
    txtFields_0 = ui::placeTwips(new QLineEdit(this), 1080, 120, 1500, 300);
    txtFields_0->setObjectName(u"txtFields_0"_s);
    lblLabels[2] = ui::placeTwips(new QLabel(u"内容:"_s, this), 120, 510, 900, 255);
    txtFields_2 = ui::placeTwips(new QPlainTextEdit(this), 1080, 480, 5400, 1500);
    txtFields_2->setObjectName(u"txtFields_2"_s);
    txtFields_2->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    lblLabels[0]->setBuddy(txtFields_0);
    lblLabels[2]->setBuddy(txtFields_2);
    for (auto it = lblLabels.cbegin(); it != lblLabels.cend(); ++it) {
        it.value()->setObjectName(u"lblLabels_%1"_s.arg(it.key()));
    }

    grdDataGrid = ui::placeTwips(new QTableView(this), 0, kGridTop, kWidthTwips, 2000);
    grdDataGrid->setObjectName(u"grdDataGrid"_s);
    grdDataGrid->setAccessibleName(u"公告列表"_s);
    grdDataGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdDataGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdDataGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    grdDataGrid->horizontalHeader()->setStretchLastSection(true);
    grdDataGrid->verticalHeader()->setDefaultSectionSize(ui::twipsToPixels(300));
    grid_ = new db::RecordsetModel(this);
    grdDataGrid->setModel(grid_);

    picButtons = new QWidget(this);
    picButtons->setObjectName(u"picButtons"_s);
    // Update and Cancel take slots 0 and 1, the same places as Add and Edit. They can share them
    // because SwitchButtonSet() shows one set while it hides the other.
    const auto action = [this](const QString& name, const QString& caption, int slot) {
        auto* button = ui::placeTwips(new QPushButton(caption, picButtons), slot * kActionWidth, 0,
                                      kActionWidth, kBarHeight);
        button->setObjectName(name);
        // Enter in a box must not press a button.
        button->setAutoDefault(false);
        return button;
    };
    cmdAdd = action(u"cmdAdd"_s, u"添加(&A)"_s, 0);
    cmdEdit = action(u"cmdEdit"_s, u"编辑(&E)"_s, 1);
    cmdDelete = action(u"cmdDelete"_s, u"删除(&D)"_s, 2);
    cmdRefresh = action(u"cmdRefresh"_s, u"刷新(&R)"_s, 3);
    cmdClose = action(u"cmdClose"_s, u"关闭(&C)"_s, 4);
    cmdUpdate = action(u"cmdUpdate"_s, u"更新(&U)"_s, 0);
    cmdCancel = action(u"cmdCancel"_s, u"取消(&C)"_s, 1);

    picStatBox = new QWidget(this);
    picStatBox->setObjectName(u"picStatBox"_s);
    // Picture buttons: a reader speaks, and the tool tip shows, where each one goes.
    const auto arrow = [this](const QString& name, const QString& what, QStyle::StandardPixmap icon,
                              int left) {
        auto* button = ui::placeTwips(new QPushButton(picStatBox), left, 0, kArrowWidth, kBarHeight);
        button->setObjectName(name);
        button->setAccessibleName(what);
        button->setToolTip(what);
        button->setIcon(style()->standardIcon(icon));
        button->setAutoDefault(false);
        return button;
    };
    cmdFirst = arrow(u"cmdFirst"_s, u"第一条"_s, QStyle::SP_MediaSkipBackward, 0);
    cmdPrevious = arrow(u"cmdPrevious"_s, u"上一条"_s, QStyle::SP_MediaSeekBackward, kArrowWidth);
    // The label starts at 2 * 340 + 20 = 700 twips, just right of the two back arrows;
    // resizeEvent() relies on that 700 when it places the forward ones.
    lblStatus = ui::placeTwips(new QLabel(picStatBox), 2 * kArrowWidth + 20, 0, 3000, kBarHeight);
    lblStatus->setObjectName(u"lblStatus"_s);
    lblStatus->setFrameShape(QFrame::Box);
    lblStatus->setAutoFillBackground(true);
    QPalette white = lblStatus->palette();
    white.setColor(QPalette::Window, Qt::white);
    lblStatus->setPalette(white);
    cmdNext = arrow(u"cmdNext"_s, u"下一条"_s, QStyle::SP_MediaSeekForward, 3700);
    cmdLast = arrow(u"cmdLast"_s, u"最后一条"_s, QStyle::SP_MediaSkipForward, 4040);

    connect(cmdAdd, &QPushButton::clicked, this, &frmNote::Add);
    connect(cmdEdit, &QPushButton::clicked, this, &frmNote::Edit);
    connect(cmdDelete, &QPushButton::clicked, this, &frmNote::Delete);
    connect(cmdRefresh, &QPushButton::clicked, this, &frmNote::Refresh);
    connect(cmdClose, &QPushButton::clicked, this, &QWidget::close);
    connect(cmdUpdate, &QPushButton::clicked, this, &frmNote::Update);
    connect(cmdCancel, &QPushButton::clicked, this, &frmNote::Cancel);
    connect(cmdFirst, &QPushButton::clicked, this, &frmNote::First);
    connect(cmdPrevious, &QPushButton::clicked, this, &frmNote::Previous);
    connect(cmdNext, &QPushButton::clicked, this, &frmNote::Next);
    connect(cmdLast, &QPushButton::clicked, this, &frmNote::Last);
    connect(txtFields_0, &QLineEdit::textEdited, this, &frmNote::onBoxEdited);
    // textEdited comes from typing alone, but textChanged also fires when the program sets the
    // text, so code that fills this box must hold filling_.
    connect(txtFields_2, &QPlainTextEdit::textChanged, this, &frmNote::onBoxEdited);
    // setModel() gives the view a new selection model, so this connection has to come after it. An
    // invalid index, when no row is current, is passed on as -1.
    connect(grdDataGrid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) { onGridRowChanged(current.isValid() ? current.row() : -1); });

    // The window sees the keys before the focused control does.
    for (QWidget* child : findChildren<QWidget*>()) {
        // The children are collected once, so a control created after this loop would not have its
        // keys filtered.
        child->installEventFilter(this);
    }

    setMinimumSize(ui::twipsToPixels(QSize(kMinWidthTwips, kMinHeightTwips)));
    resize(ui::twipsToPixels(QSize(kWidthTwips, kHeightTwips)));
    if (const QWidget* owner = parentWidget()) {
        move(owner->frameGeometry().center() - rect().center());
    }
    SwitchButtonSet(true);
    Load();
}

frmNote::~frmNote() = default;

// Opens the table on a new connection. If that fails the error is reported and the window stays up
// with an empty grid; adoPrimaryRS then still points to a record set, a closed one, so the
// handlers can dereference it.
void frmNote::Load() {
    beginOpen();
    if (NoteConnection) {
        // The record set was built on a reference to the connection, so it goes first.
        adoPrimaryRS.reset();
        NoteConnection->close();
    }
    NoteConnection = std::make_unique<db::Connection>();
    adoPrimaryRS = std::make_unique<db::Recordset>(*NoteConnection);
    db::DbError e = NoteConnection->open(context_.session.ConnectionString);
    if (!e) {
        e = adoPrimaryRS->open({u"Note"_s, {}, {}, {}});
    }
    if (e) {
        reportActionFailure(e);
    }
    reloadGrid();
    showCurrent();
}

// Switches between browsing (true) and a pending change (false). With the arrows and the grid
// disabled, the record set stays on the row being changed until Update() or Cancel().
void frmNote::SwitchButtonSet(bool browse) {
    for (QPushButton* b : {cmdAdd, cmdEdit, cmdDelete, cmdRefresh, cmdClose}) {
        b->setVisible(browse);
    }
    cmdUpdate->setVisible(!browse);
    cmdCancel->setVisible(!browse);
    for (QPushButton* b : {cmdFirst, cmdPrevious, cmdNext, cmdLast}) {
        b->setEnabled(browse);
    }
    // Another row chosen in the grid would leave the change behind.
    grdDataGrid->setEnabled(browse);
}

void frmNote::MoveComplete() {
    lblStatus->setText(u"Record: %1"_s.arg(adoPrimaryRS->absolutePosition()));
}

void frmNote::Add() {
    db::Recordset& rs = *adoPrimaryRS;
    if (!rs.isOpen()) {
        reportActionFailure({db::kSqliteMisuse, u"没有打开公告表"_s});
        return;
    }
    // The new row is appended when it is written; until then the boxes stand for it.
    SavedPosition = rs.recordCount() > 0 ? rs.absolutePosition() : 0;
    {
        // AddingNote is not set yet, so without the guard clearing the note box would count as
        // typing and start an edit.
        const QScopedValueRollback filling(filling_, true);
        txtFields_0->clear();
        txtFields_2->clear();
    }
    lblStatus->setText(u"添加记录"_s);
    AddingNote = true;
    SwitchButtonSet(false);
    txtFields_2->setFocus();
}

// Reached from the button and, through onBoxEdited(), from the first change typed into a box. The
// record set is not touched until Update().
void frmNote::Edit() {
    lblStatus->setText(u"编辑记录"_s);
    EditingNote = true;
    SwitchButtonSet(false);
}

void frmNote::Delete() {
    db::Recordset& rs = *adoPrimaryRS;
    if (const db::DbError e = rs.deleteCurrent()) {
        reportActionFailure(e);
        return;
    }
    // Deleting the last of several rows can leave the position past the end; stepping back keeps a
    // row current. With no rows left there is nothing to step to.
    if (rs.isEOF() && rs.recordCount() > 0) {
        rs.moveLast();
    }
    reloadGrid();
    showCurrent();
}

void frmNote::Refresh() {
    if (const db::DbError e = adoPrimaryRS->requery()) {
        reportActionFailure(e);
    }
    reloadGrid();
    showCurrent();
}

// Writes the boxes to the current row, or to a new one while adding. On failure the mode flags
// stay set, so the user can correct the text and try again or cancel.
void frmNote::Update() {
    db::Recordset& rs = *adoPrimaryRS;
    // The number is the row's identity, given by the database: a changed one would leave the
    // record set writing to a row that is no longer there.
    if (txtFields_0->text().trimmed() != storedText(u"ID"_s)) {
        reportActionFailure({db::kSqliteConstraint, u"ID 是自动编号，不能修改。"_s});
        return;
    }
    // The new row begins only after the ID check, so a refused ID leaves no half-made row behind.
    // After a failed write cancelUpdate() drops it, and the next try begins another.
    if (AddingNote) {
        rs.addNew();
    }
    db::DbError e = rs.setValue(u"Note"_s, txtFields_2->toPlainText(), db::Recordset::Fit::Whole);
    if (!e) {
        e = rs.update();
    }
    if (e) {
        // The boxes keep what was typed; the record set keeps the stored row.
        rs.cancelUpdate();
        reportActionFailure(e);
        return;
    }
    if (AddingNote) {
        rs.moveLast();
    }
    EditingNote = false;
    // This must be cleared before showCurrent(), because storedText() returns nothing while a note
    // is being added.
    AddingNote = false;
    SwitchButtonSet(true);
    reloadGrid();
    showCurrent();
}

// Drops the pending change. An edit never left its row, so only an add has to restore a position.
// Nothing was written, so the grid needs no reload.
void frmNote::Cancel() {
    SwitchButtonSet(true);
    db::Recordset& rs = *adoPrimaryRS;
    rs.cancelUpdate();
    if (AddingNote) {
        if (SavedPosition > 0) {
            rs.setAbsolutePosition(SavedPosition);
        } else {
            rs.moveFirst();
        }
    }
    EditingNote = false;
    AddingNote = false;
    showCurrent();
}

void frmNote::First() {
    adoPrimaryRS->moveFirst();
    showCurrent();
}

void frmNote::Last() {
    adoPrimaryRS->moveLast();
    showCurrent();
}

// Steps forward and stops at the last row: on row 7 of 7, moveNext() runs past the end, the window
// beeps and moveLast() returns to 7. An empty table neither beeps nor moves.
void frmNote::Next() {
    db::Recordset& rs = *adoPrimaryRS;
    if (!rs.isEOF()) {
        rs.moveNext();
    }
    if (rs.isEOF() && rs.recordCount() > 0) {
        beep();
        rs.moveLast();
    }
    showCurrent();
}

// The mirror of Next(): stepping back from row 1 beeps and stays on row 1.
void frmNote::Previous() {
    db::Recordset& rs = *adoPrimaryRS;
    if (!rs.isBOF()) {
        rs.movePrevious();
    }
    if (rs.isBOF() && rs.recordCount() > 0) {
        beep();
        rs.moveFirst();
    }
    showCurrent();
}

// Returns true when the key was used for browsing. During an add or edit it takes none, so arrows,
// Home and End move the cursor in the text as usual.
bool frmNote::handleKey(QKeyEvent* event) {
    if (EditingNote || AddingNote) {
        return false;
    }
    // Arrows on the numeric keypad carry an extra modifier; masking it lets Ctrl with those keys
    // match too. Ctrl combined with another modifier, such as Shift, moves a single row.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    const bool ctrlAlone = modifiers == Qt::ControlModifier;
    switch (event->key()) {
        case Qt::Key_Escape:
            close();
            return true;
        case Qt::Key_PageUp:
        case Qt::Key_Up:
            ctrlAlone ? First() : Previous();
            return true;
        case Qt::Key_Home:
            First();
            return true;
        case Qt::Key_PageDown:
        case Qt::Key_Down:
            ctrlAlone ? Last() : Next();
            return true;
        case Qt::Key_End:
            Last();
            return true;
        default:
            return false;
    }
}

// Returning true stops the key before the focused control gets it; otherwise an arrow pressed in
// the note box would also move its text cursor.
bool frmNote::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && handleKey(static_cast<QKeyEvent*>(event))) {
        return true;
    }
    return FeatureDialog::eventFilter(watched, event);
}

void frmNote::keyPressEvent(QKeyEvent* event) {
    if (handleKey(event)) {
        return;
    }
    // While adding or editing Esc does nothing.
    if (event->key() == Qt::Key_Escape) {
        // Accepting the key here keeps it from the base class's own handling.
        event->accept();
        return;
    }
    FeatureDialog::keyPressEvent(event);
}

void frmNote::resizeEvent(QResizeEvent* event) {
    FeatureDialog::resizeEvent(event);
    const int bar = ui::twipsToPixels(kBarHeight);
    // The two bars are docked at the bottom, the navigation bar lowest.
    picStatBox->setGeometry(0, height() - bar, width(), bar);
    picButtons->setGeometry(0, height() - 2 * bar, width(), bar);
    grdDataGrid->setFixedWidth(width());
    // The grid gets what remains below its top after a 30-twip gap and the two bars, and never a
    // negative height.
    grdDataGrid->resize(width(), std::max(0, height() - grdDataGrid->y() - ui::twipsToPixels(30) - 2 * bar));
    // The 1500 twips cover what surrounds the label: 700 to its left, then two arrows of 340 each,
    // which makes 1380 and leaves 120 spare. Next therefore starts where the label ends, at its
    // width plus 700.
    const int statusWidth = std::max(0, frameGeometry().width() - ui::twipsToPixels(1500));
    lblStatus->resize(statusWidth, lblStatus->height());
    cmdNext->move(statusWidth + ui::twipsToPixels(700), 0);
    cmdLast->move(cmdNext->x() + ui::twipsToPixels(340), 0);
}

// Asks before dropping unsaved text, unless a box is already open over the window. The base class
// may still refuse to close, so the data is released only once the event stays accepted.
void frmNote::closeEvent(QCloseEvent* event) {
    if (!ui::hasOpenBox(this) && hasUnsavedChange() &&
        context_.services.prompter.ask(this, u"公告尚未保存，确认要放弃修改吗?(Y/N)"_s,
                                       Prompter::Buttons::YesNo,
                                       Prompter::Icon::Information) != Prompter::Answer::Yes) {
        event->ignore();
        return;
    }
    FeatureDialog::closeEvent(event);
    if (!event->isAccepted()) {
        return;
    }
    unsetCursor();
    adoPrimaryRS->cancelUpdate();
    // The record set closes before the connection it works through.
    adoPrimaryRS->close();
    NoteConnection->close();
}

// Brings the boxes, the grid selection and the status label in line with the record set's
// position. Call it after each move.
void frmNote::showCurrent() {
    {
        const QScopedValueRollback filling(filling_, true);
        txtFields_0->setText(storedText(u"ID"_s));
        txtFields_2->setPlainText(storedText(u"Note"_s));
    }
    {
        // Selecting a row here would otherwise come back through onGridRowChanged(), which calls
        // this method again.
        const QScopedValueRollback syncing(syncingGrid_, true);
        const qint64 position = adoPrimaryRS->absolutePosition();
        if (position > 0) {
            // Positions count from 1 and grid rows from 0, so position 3 selects row 2.
            const QModelIndex row = grid_->index(int(position - 1), 0);
            grdDataGrid->setCurrentIndex(row);
            grdDataGrid->scrollTo(row);
        } else {
            grdDataGrid->clearSelection();
            grdDataGrid->setCurrentIndex({});
        }
    }
    MoveComplete();
}

void frmNote::reloadGrid() {
    // Changes to the current row while the model is refilled must not move the record set.
    const QScopedValueRollback syncing(syncingGrid_, true);
    if (adoPrimaryRS->isOpen()) {
        grid_->load(*adoPrimaryRS);
    } else {
        grid_->clear();
    }
}

// Lets a row chosen by the user move the record set; grid row 0 is position 1.
void frmNote::onGridRowChanged(int row) {
    if (syncingGrid_ || row < 0) {
        return;
    }
    adoPrimaryRS->setAbsolutePosition(row + 1);
    showCurrent();
}

void frmNote::onBoxEdited() {
    if (!filling_ && !EditingNote && !AddingNote) {
        Edit();
    }
}

// Compares texts instead of trusting the flags alone: an edit typed back to its stored text, or an
// add with both boxes blank, closes without a question.
bool frmNote::hasUnsavedChange() const {
    return (EditingNote || AddingNote) && (txtFields_0->text().trimmed() != storedText(u"ID"_s) ||
                                           txtFields_2->toPlainText() != storedText(u"Note"_s));
}

// The current row's value, or empty text while adding, when the record set still stands on an old
// row that the boxes do not show.
QString frmNote::storedText(const QString& field) const {
    return adoPrimaryRS && !AddingNote ? adoPrimaryRS->text(field) : QString();
}

void frmNote::reportActionFailure(const db::DbError& error) {
    context_.services.prompter.ask(this, error.description, Prompter::Buttons::Ok, Prompter::Icon::None,
                                   ui::applicationTitle(), error.detail);
}
