#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include "app/FeatureDialog.h"

#include "app/AppContext.h"
#include "branches/NodeScheme.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTableView;

namespace app {
class MainWindowLink;
}
namespace db {
class RecordsetModel;
}  // namespace db

// The branch administration dialog "隶属营业厅": a grid of every branch and, below it, the
// current branch's name, parent, level and duties, with buttons to add, delete, save and
// cancel. After every save and delete it rebuilds the main window's branch tree.
//
// The grid shows the session's WorkRecordset, which holds every branch in level, id order.
class frmManage : public app::FeatureDialog {
    Q_OBJECT
public:
    explicit frmManage(app::AppContext& context, app::MainWindowLink* mainWindow = nullptr);
    ~frmManage() override;

    // The dialog's state.
    bool AddingBranch = false;  // from 添加 until a successful save or a cancel
    QString ShownBranchName;    // trimmed name of the row the boxes show
    QString ShownBranchParent;  // its 上层营业厅
    QList<int> ParentLevels;    // the level of each entry of cboUser; (0) 无上层 has none

    // Shows the current row of WorkRecordset in the boxes.
    void dgdFind_RowColChange();
    // Makes the branch of that trimmed name the current row and shows it; the current row
    // stays when no branch has the name.
    void showBranchNamed(const QString& name);

    // What a press of cmdEdit(index) runs: (1) Add, (2) Delete, (3) Save, (4) Cancel.
    void cmdEdit_Click(int index);
    // Whether a delete is in progress (the window waits for it).
    bool isBusy() const override { return busy_; }

    QTabWidget* stbManage;
    QTableView* dgdFind;
    QGroupBox* FraBottom;
    QList<QLabel*> lblUser;  // (0) 隶属营业厅 (1) 层次 (2) 营业厅职责
    QLabel* lblCboUser;
    QLineEdit* txtUser0;
    QLineEdit* txtUser1;
    QPlainTextEdit* txtUser2;
    QComboBox* cboUser;
    QMap<int, QPushButton*> cmdEdit;  // (1) 添加 (2) 删除 (3) 保存 (4) 取消
    QPushButton* cmdEnd;

private:
    void Load();
    void Add();
    void Delete();
    void Save();
    void Cancel();
    void ParentChosen();

    // Fills cboUser with 无上层 and the branches given, in their order.
    void fillParents(const QList<branches::Branch>& parents);
    void enableRowButtons();
    void refreshGrid();  // reloads the grid from the record set and selects its current row
    void onGridRowChanged(int row);

    db::RecordsetModel* grid_;
    QList<branches::Branch> branches_;  // every branch, as last read
    bool busy_ = false;
};
