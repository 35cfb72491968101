#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include "app/FeatureDialog.h"

#include "app/AppContext.h"
#include "db/DbError.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTableView;

namespace app {
class MainWindowLink;
}
namespace db {
class RecordsetModel;
}

// The lookup lists window "基本数据": the user picks one of the tables named in
// 可查询列表清单 and adds, changes or deletes its entries (the first column of each row),
// which the client editor offers in its drop-down fields.
//
// The window runs on the session's WorkRecordset.
class frmBasic : public app::FeatureDialog {
    Q_OBJECT
public:
    explicit frmBasic(app::AppContext& context, app::MainWindowLink* mainWindow = nullptr);
    ~frmBasic() override;

    // The window's state.
    bool AddingEntry = false;  // from 添加 until a successful save or a cancel
    QString CurrentListTable;  // the table chosen in cboFind
    // Whether CurrentListTable could be opened; without a table nothing can be added or saved.
    bool hasTable() const { return tableOpen_; }

    // What a press of cmdEdit(index) runs: (0) Begin add, (1) Delete, (2) Save, (3) Cancel,
    // (4) close the window. Public so that tests can run a step the buttons do not offer.
    void cmdEdit_Click(int index);

    QTabWidget* stbBasic;
    QTableView* dgdFind;
    QGroupBox* FraButtom;
    QMap<int, QLabel*> lblFind;  // (0) 名称, then the chosen table's name; (2) 基本数据
    QComboBox* cboFind;
    QLineEdit* txtFind;
    QList<QPushButton*> cmdEdit;  // (0) 添加 (1) 删除 (2) 保存 (3) 取消 (4) 关闭

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Load();
    void ChooseTable();
    void ShowEntry();
    void BeginAdd();
    void DeleteEntry();
    void SaveEntry();
    void CancelEntry();
    void commonTail();
    void showNoTable();

    QString currentEntryText() const;
    bool hasCurrentRow() const;
    void refreshGrid();  // reloads the grid from the record set and selects its current row
    void onGridRowChanged(int row);

    db::RecordsetModel* grid_;
    bool tableOpen_ = false;
    bool choiceRan_ = false;  // the current choice of cboFind has chosen its table already
};
