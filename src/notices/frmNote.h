#pragma once

#include <QMap>
#include <QString>
#include <functional>
#include <memory>

#include "app/FeatureDialog.h"
#include "db/DbError.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableView;
class QWidget;

namespace db {
class Connection;
class Recordset;
class RecordsetModel;
}  // namespace db

// The notice board editor "Note": a record browser over the table Note, with the current
// notice's number and text in two bound boxes, a grid of all notices, the action buttons and
// a navigation bar. It works on a connection of its own.
//
// Typing into a box while browsing begins editing, so that a change is written only by
// 更新(&U); closing the window with an unsaved change asks first.
class frmNote : public app::FeatureDialog {
    Q_OBJECT
public:
    explicit frmNote(app::AppContext& context, app::MainWindowLink* mainWindow = nullptr);
    ~frmNote() override;

    // The window's state.
    bool EditingNote = false;
    bool AddingNote = false;
    qint64 SavedPosition = 0;  // 0: none

    // The system beep at either end of the notices; tests count it instead.
    std::function<void()> beep;

    QMap<int, QLabel*> lblLabels;  // (0) ID: (2) 内容:
    QLineEdit* txtFields_0;        // ID
    QPlainTextEdit* txtFields_2;   // Note
    QTableView* grdDataGrid;
    QWidget* picButtons;
    QWidget* picStatBox;
    QPushButton* cmdAdd;
    QPushButton* cmdEdit;
    QPushButton* cmdDelete;
    QPushButton* cmdRefresh;
    QPushButton* cmdClose;
    QPushButton* cmdUpdate;
    QPushButton* cmdCancel;
    QPushButton* cmdFirst;
    QPushButton* cmdPrevious;
    QPushButton* cmdNext;
    QPushButton* cmdLast;
    QLabel* lblStatus;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void Load();
    void SwitchButtonSet(bool browse);
    void MoveComplete();  // the record set's current row has moved
    void Add();
    void Edit();
    void Delete();
    void Refresh();
    void Update();
    void Cancel();
    void First();
    void Last();
    void Next();
    void Previous();
    bool handleKey(QKeyEvent* event);

    void showCurrent();  // the boxes, the grid's row and the status
    void reloadGrid();
    void onGridRowChanged(int row);
    void onBoxEdited();
    bool hasUnsavedChange() const;
    QString storedText(const QString& field) const;
    void reportActionFailure(const db::DbError& error);

    std::unique_ptr<db::Connection> NoteConnection;
    std::unique_ptr<db::Recordset> adoPrimaryRS;
    db::RecordsetModel* grid_;
    bool filling_ = false;  // the program, not the user, is writing into the boxes
};
