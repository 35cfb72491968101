/*
 * Takes a dialog from construction to its close and ties its grid to the session's WorkRecordset.
 * The constructor lists the dialog among the open windows and beginOpen disables the main window;
 * an accepted close undoes both. In between, the record set holds the selected row: showWorkRow
 * copies its position to the grid, and deleteWorkRow acts on that row whatever the grid shows.
 */
#include "app/FeatureDialog.h"

#include <QCloseEvent>
#include <QHeaderView>
#include <QScopedValueRollback>
#include <QScreen>
#include <QTableView>

#include "app/MainWindowLink.h"
#include "db/DbError.h"
#include "ui/ErrorBox.h"
#include "ui/Prompter.h"
#include "ui/Style.h"
#include "ui/Twips.h"
#include "ui/WindowFrame.h"

namespace app {

FeatureDialog::FeatureDialog(AppContext& context, MainWindowLink* mainWindow, const QString& objectName,
                             const QString& caption)
    : QDialog(mainWindow ? mainWindow->ownerWindow() : nullptr),
      context_(context),
      mainWindow_(mainWindow) {
    ui::setDialogFrame(this, ui::FrameBox::Close);
    setObjectName(objectName);
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(caption);
    setFont(ui::windowFont(QStringLiteral("宋体"), 9));
    registerWindow(context_.windows, this);
}

QTableView* FeatureDialog::makeRecordGrid(QWidget* page, const QString& objectName, int x, int y, int width,
                                          int height) {
    auto* grid = ui::placeTwips(new QTableView(page), x, y, width, height);
    grid->setObjectName(objectName);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->horizontalHeader()->setStretchLastSection(true);
    grid->verticalHeader()->setDefaultSectionSize(ui::twipsToPixels(300));
    return grid;
}

void FeatureDialog::setFixedSizeTwips(int width, int height) {
    setFixedSize(ui::twipsToPixels(QSize(width, height)));
    if (const QScreen* screen = this->screen()) {
        // rect() already has the new size here, so the size must be set first. On a 1920x1080
        // screen at (0,0), a 400x300 dialog goes to (959,539) - (199,149) = (760,390).
        move(screen->availableGeometry().center() - rect().center());
    }
}

void FeatureDialog::beginOpen() {
    ui::applyWindowStyle(this);
    if (mainWindow_) {
        mainWindow_->setMainWindowEnabled(false);
    }
}

bool FeatureDialog::hasWorkRow() const {
    const db::Recordset& rs = context_.session.workRecordset();
    // Positions count from 1; 0 or less means no current row.
    return rs.isOpen() && rs.absolutePosition() > 0;
}

void FeatureDialog::showWorkRow(QTableView* grid, int column) {
    // Puts back the earlier value, not false, so a call made while a reload has the flag set
    // leaves it set.
    const QScopedValueRollback syncing(syncingGrid_, true);
    const qint64 position = hasWorkRow() ? context_.session.workRecordset().absolutePosition() : 0;
    if (position > 0) {
        // Record set position 3 is grid row 2.
        const QModelIndex row = grid->model()->index(int(position - 1), column);
        grid->setCurrentIndex(row);
        grid->scrollTo(row);
    } else {
        grid->clearSelection();
        // Clearing the selection leaves the current index in place, so that is reset separately.
        grid->setCurrentIndex({});
    }
}

void FeatureDialog::reportFailure(const db::DbError& error) {
    ui::showRunError(context_.services.prompter, this, error.code, error.description, error.detail);
}

FeatureDialog::RowDelete FeatureDialog::deleteWorkRow(const QString& question) {
    using ui::Prompter;
    Prompter& prompter = context_.services.prompter;
    if (prompter.ask(this, question, Prompter::Buttons::YesNo, Prompter::Icon::Information) !=
        Prompter::Answer::Yes) {
        return RowDelete::Declined;
    }
    // Checked only after a Yes, so with no current row the user still gets the question first.
    if (!hasWorkRow()) {
        prompter.ask(this, QStringLiteral("删除时发生错误!"), Prompter::Buttons::Ok,
                     Prompter::Icon::Information);
        return RowDelete::Declined;
    }
    if (const db::DbError e = context_.session.workRecordset().deleteCurrent()) {
        reportFailure(e);
        return RowDelete::Failed;
    }
    return RowDelete::Done;
}

// Goes through close() so that closeEvent can refuse; QDialog's own reject would hide the dialog
// without asking it.
void FeatureDialog::reject() {
    close();
}

void FeatureDialog::closeEvent(QCloseEvent* event) {
    // A box is answered first, and work under way runs to its end: the dialog must not go
    // away under either.
    if (isBusy() || ui::hasOpenBox(this)) {
        event->ignore();
        return;
    }
    event->accept();
    if (mainWindow_) {
        mainWindow_->setMainWindowEnabled(true);
    }
    // Leaves the list now, as deletion comes later; the removal on destruction then finds nothing
    // to do.
    context_.windows.remove(this);
}

}  // namespace app
