#pragma once

#include "app/FeatureDialog.h"

class QLabel;
class QTimer;
class QProgressBar;
class QPushButton;
class QTabWidget;

namespace app {
class MainWindowLink;
}

// The backup dialog: one backup of the whole database file at bak/人力资源.bak beside it, and
// its restore over the database. Unlike the other dialogs it leaves the main window enabled.
// The copy runs apart from the windows, which keep repainting, under the hourglass, with
// this dialog disabled and no input reaching any window; the shared connection and the
// customer list are closed for it and opened again afterwards, after a failure too, and the
// list reloads over the whole company. A lock another program holds on the database is
// waited for apart from the windows too; while it lasts past that wait, one message says so
// and the dialog reconnects as soon as the lock is gone.
class frmBak : public app::FeatureDialog {
    Q_OBJECT
public:
    frmBak(app::AppContext& context, app::MainWindowLink* mainWindow);

    QTabWidget* SSTab1;
    QLabel* lblBak;          // "请点击下面按钮，以备份数据库"
    QLabel* lblRestore;      // "请点击下面按钮，以恢复数据库"
    QPushButton* cmdBak;     // "备份"
    QPushButton* Command1;   // "恢复"
    QPushButton* cmdCancel;  // "关闭(&C)"
    QProgressBar* ProgressBar1;

    QTimer* tmrReconnect;  // while the database is locked after a backup or restore

protected:
    bool isBusy() const override { return busy_; }
    void closeEvent(QCloseEvent* event) override;

private:
    enum class Operation { Backup, Restore };
    void run(Operation operation);
    // Opens the shared connection and reloads the list; true when connected.
    bool reconnect();
    void tryReconnect();

    bool busy_ = false;
};
