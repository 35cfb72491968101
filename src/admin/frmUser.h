#pragma once

#include <QList>
#include <QString>
#include <memory>

#include "app/AppContext.h"
#include "app/FeatureDialog.h"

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
class Recordset;
}  // namespace db

class UserGridModel;

// The user accounts dialog "当前用户:" + the signed-in user: the accounts of 系统管理员 in a
// grid and, below it, the name, type and passwords of the account to save. A super user sees
// every account and may add, delete and set the type; an ordinary user sees his own account
// only and may change its name and password. Every change of a password asks for the
// account's old one, and every password written is its hash.
//
// The grid shows the session's WorkRecordset; its current row is the selected account.
class frmUser : public app::FeatureDialog {
    Q_OBJECT
public:
    frmUser(app::AppContext& context, app::MainWindowLink* mainWindow);
    ~frmUser() override;

    // The dialog's state.
    bool AddingUser = false;   // from 添加 until 取消
    QString SelectedUserName;  // trimmed 用户名 of the row the grid last made current

    // What a press of cmdEdit(index) runs: (0) Begin add, (1) Delete, (2) Save, (3) Cancel
    // add, (4) close the dialog.
    void cmdEdit_Click(int index);

    QTabWidget* stbUser;
    QTableView* dgdUser;
    QGroupBox* fraEdit;
    QLabel* lblUser;      // 用户名:
    QLabel* lblUserHint;  // (16位以内)
    QLabel* lblType;      // 用户类型:
    QLineEdit* txtUser;
    QComboBox* cboUser;
    QList<QLabel*> lblPassword;      // (0) 旧密码: (1) 新密码: (2) 确认密码:
    QList<QLabel*> lblPasswordHint;  // (0) and (1): (16位以内)
    QList<QLineEdit*> txtPassword;   // (0) old (1) new (2) confirmation
    QList<QPushButton*> cmdEdit;     // (0) 添加 (1) 删除 (2) 保存 (3) 取消 (4) 关闭

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void Open();
    void Select();
    void BeginAdd();
    void Delete();
    void Save();
    void CancelAdd();
    void commonTail();

    bool isSuperUser() const;
    void setCaption();
    void clearPasswords();
    void refreshGrid();  // reloads the grid from the record set and selects its current row
    void onGridRowChanged(int row);

    UserGridModel* grid_;
    std::unique_ptr<db::Recordset> NameCheckRecordset;
};
