#pragma once

#include <QDialog>
#include <QString>

#include "app/AppContext.h"

class QTableView;
namespace db {
struct DbError;
}

namespace app {

class MainWindowLink;

// A dialog the main window opens: owned by it (the window manager keeps it above the main
// window and out of the task bar), of a fixed size, centred on the screen, with no minimise
// or maximise button. It disables the main window while it is open (mainWindow may be null
// when there is none) and enables it again when it closes, however it closes (its buttons,
// Esc, the title bar, Alt+F4); it deletes itself once closed.
class FeatureDialog : public QDialog {
    Q_OBJECT
public:
    FeatureDialog(AppContext& context, MainWindowLink* mainWindow, const QString& objectName,
                  const QString& caption);

public slots:
    void reject() override;  // Esc: the close button's work

protected:
    // A grid of a record set's rows on page, placed in twips: whole rows are selected, one
    // at a time, nothing is edited in it, and its last column takes the room left.
    static QTableView* makeRecordGrid(QWidget* page, const QString& objectName, int x, int y, int width,
                                      int height);
    // The dialog's client area in twips; it is placed at the centre of the screen.
    void setFixedSizeTwips(int width, int height);
    // The first step of opening: the window style, and the main window disabled.
    void beginOpen();
    // Whether the dialog may not close now, besides while a box of its own is open.
    virtual bool isBusy() const { return false; }
    // Whether the session's WorkRecordset, which the dialog's grid shows, has a current row.
    bool hasWorkRow() const;
    // Makes the grid's current row the WorkRecordset's (none past its end), with the cell of
    // column shown. The grid's own row changes move the record set; while this runs, and
    // while a dialog reloads the grid, syncingGrid_ tells them apart.
    void showWorkRow(QTableView* grid, int column = 0);
    // The "运行错误" box of an unexpected database failure.
    void reportFailure(const db::DbError& error);
    // Deletes the WorkRecordset's current row once the user has said Yes to question; the row
    // after it becomes current. Declined: the user said No, or there was no row to delete
    // ("删除时发生错误!"); Failed: the database refused, which has been reported.
    enum class RowDelete { Done, Declined, Failed };
    RowDelete deleteWorkRow(const QString& question);
    void closeEvent(QCloseEvent* event) override;

    AppContext& context_;
    MainWindowLink* mainWindow_;
    bool syncingGrid_ = false;
};

}  // namespace app
