#pragma once

#include <QString>
#include <atomic>
#include <memory>

#include "app/WorkDialog.h"
#include "import/ClientImport.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QTableView;
class QThread;
class QTimer;

// The import dialog "导入资料": clients from a spreadsheet file the user chooses. Choosing
// the file checks it at once, and so does another choice of the branch for rows that name
// none; the check lists what would be added, the rows that cannot be and why, and what is
// imported as it stands with a word about it. 导入(&I) adds the rows found good, all of them
// or none. Checking and adding run apart from the window, which shows how far they are;
// 取消(&C), Esc or the title bar's close button meanwhile ask whether to stop, and the work
// waits for the answer.
class frmImport : public app::WorkDialog {
    Q_OBJECT
public:
    frmImport(app::AppContext& context, app::MainWindowLink* mainWindow);
    ~frmImport() override;

    QLabel* lblFile;
    QLineEdit* txtFile;      // the file chosen, read only
    QPushButton* cmdBrowse;  // "选择文件(&F)..."
    QLabel* lblBranch;
    QComboBox* cboBranch;  // the branch of rows without one; the empty first entry: refused
    QTabWidget* tabReport;
    QTableView* grdAdd;       // "将导入": the first rows to be added
    QTableView* grdRefused;   // "不能导入": 行, 列, 原因
    QTableView* grdWarnings;  // "提示": the same, of values imported as they stand
    QLabel* lblCount;         // the status
    QProgressBar* proBar;     // how far into the file, shown while working
    QPushButton* cmdImport;   // "导入(&I)"
    QPushButton* cmdCancel;   // "取消(&C)"

private:
    enum class Work { None, Check, Import };

    void Browse();
    void Check();
    void Import();
    void run(Work work);
    bool requestStop() override;
    void finished();
    void checkDone();
    void importDone();
    void showReport();
    void clearReport();
    void showProgress();

    QString file_;              // the file chosen; empty: none
    QString branch_;            // the branch of rows without one, as the last check took it
    imports::Preview preview_;  // the last check's
    Work work_ = Work::None;
    // What the worker found, taken over once it has ended.
    imports::Preview checked_;
    imports::ImportResult imported_;
    QTimer* progressTimer_;
    std::atomic<qint64> rows_{0};
    std::atomic<qint64> bytesDone_{0};
    std::atomic<qint64> bytesTotal_{0};
    quint64 runs_ = 0;  // the runs started
};
