#pragma once

#include <QDialog>
#include <QList>

#include "app/AppContext.h"
#include "db/DbError.h"

class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

namespace app {
class MainWindowLink;
}
namespace db {
class Recordset;
}

// The login dialog: the first window of every run and of every sign-in after a logout.
// Loaded while the main window exists (MainWindowLoaded), the same window is the About
// window; mainWindow is then the window it disables and enables again.
class frmLogin : public QDialog {
    Q_OBJECT
public:
    explicit frmLogin(app::AppContext& context, app::MainWindowLink* mainWindow = nullptr);
    ~frmLogin() override;

    bool isAboutMode() const { return aboutMode_; }

    // The steps, public so that tests can run them at a chosen moment.
    void Connect();
    // An old Jet file where the database should be: asks to convert it, and does. Whether
    // the database is now one to open.
    bool ConvertJet();
    // A file of an older version is upgraded behind a progress window, the window's thread
    // free meanwhile; *upgradedFrom gets its old version (-1: none), *safetyCopy the copy of it.
    db::DbError UpgradeApart(int* upgradedFrom, QString* safetyCopy);
    void LoadUserList();
    void cmdOK_Click();
    void cmdExit_Click();
    void cmdCancel_Click();

    QLabel* Label1;
    QLabel* lblTitle;
    QLabel* lblName;
    QComboBox* cboName;
    QLabel* lblPassword;
    QLineEdit* txtPassword;
    QPushButton* cmdOK;
    QPushButton* cmdExit;
    QGroupBox* fraInfo;
    QList<QLabel*> lblInfo;
    QPushButton* cmdCancel;
    QTimer* tmrLoad;

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void Load();
    void replaceClearPassword(db::Recordset& account, const QString& typed);
    void setHeightTwips(int twips);

    app::AppContext& context_;
    app::MainWindowLink* mainWindow_;
    bool aboutMode_ = false;
    QString connectedTo_;
};
