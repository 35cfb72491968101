#pragma once

#include <QStringList>
#include <atomic>
#include <memory>

#include "app/WorkDialog.h"
#include "export/SheetWriter.h"

class QFrame;
class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QThread;
class QTimer;

// The export dialog "输出": every client of the company into a workbook file the user
// chooses, with 客户编号, 隶属营业厅 and 姓名 and the further columns ticked. The workbook is
// written apart from the window, which stays responsive and shows the count as rows go;
// 取消(&C), Esc or the title bar's close button during an export ask whether to stop it;
// the writing of rows waits for the answer, and a stop while the workbook is saved ends the
// saving at once.
class frmOutput : public app::WorkDialog {
    Q_OBJECT
public:
    frmOutput(app::AppContext& context, app::MainWindowLink* mainWindow);
    ~frmOutput() override;

    QTabWidget* stbOut;
    QListWidget* litName;           // the optional columns, each with its check box
    QList<QPushButton*> cmdselect;  // 0 "全部选中", 1 "都不选"
    QLabel* lblInfo;
    QFrame* Line1;     // the rule above the progress area, grey
    QFrame* Line2;     // and white beneath it
    QLabel* lblCount;  // the status
    QProgressBar* proBar;
    QPushButton* cmdOut;     // "输出(&O)"
    QPushButton* cmdCancel;  // "取消(&C)"

    // From the start of writing until the export ends; false while a stop is being asked.
    bool ExportRunning = false;

    // The rows per worksheet (a workbook's most, unless made smaller to see the second sheet).
    void setRowsPerSheet(qint64 rows) { rowsPerSheet_ = rows; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void placeProgressArea();
    void tick(bool all);
    void Export();
    bool requestStop() override;
    void finished();
    void showProgress();

    QTimer* progressTimer_;
    std::atomic<qint64> total_{-1};
    std::atomic<qint64> rows_{0};
    std::atomic<bool> closing_{false};
    sheets::WriteResult result_;
    qint64 rowsPerSheet_ = sheets::kRowsPerSheet;
    quint64 exports_ = 0;  // the exports started
};
