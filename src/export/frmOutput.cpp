/*
 * Lists optional client columns in a dialog, asks for a file name and has a worker thread write
 * the workbook. The constructor lays out the widgets and fills the list; Export gathers the
 * choices on the window's thread and starts the worker with copies of them. The worker reports
 * through the atomics total_, rows_ and closing_, which showProgress reads on a timer, and leaves
 * its outcome in result_. requestStop holds the writing while the user is asked, then stops or
 * resumes it. finished tells of a failure and makes the dialog ready for the next export.
 */
#include "export/frmOutput.h"

#include <QDeadlineTimer>
#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QThread>
#include <QTimer>

#include "db/CustomerList.h"
#include "export/ClientExport.h"
#include "ui/FileChooser.h"
#include "ui/Prompter.h"
#include "ui/Twips.h"

using namespace Qt::StringLiterals;
using ui::Prompter;

namespace {

// The client area of the window, in twips.
constexpr int kWidthTwips = 6000;
constexpr int kHeightTwips = 5280;
// 6000 - 240 = 5760, a margin of 120 twips on either side; kInner takes the same off again, 5520.
constexpr int kTabWidth = kWidthTwips - 240;
constexpr int kInner = kTabWidth - 240;  // the width inside the tab
constexpr int kButtonWidth = 1200;
constexpr int kButtonHeight = 400;
constexpr int kProgressMs = 100;
// The longest requestStop blocks the window's thread for the worker's end.
constexpr int kStopWaitMs = 1000;

// 15 twips are one pixel at 96 dpi. The colour comes from the style sheet, as a frame without a
// shape draws nothing itself.
QFrame* rule(QWidget* parent, int y, const QString& colour) {
    auto* line = ui::placeTwips(new QFrame(parent), 120, y, kInner, 15);
    line->setFrameShape(QFrame::NoFrame);
    line->setAutoFillBackground(true);
    line->setStyleSheet(u"background-color: %1;"_s.arg(colour));
    return line;
}

}  // namespace

frmOutput::frmOutput(app::AppContext& context, app::MainWindowLink* mainWindow)
    : WorkDialog(context, mainWindow, u"frmOutput"_s, u"输出"_s) {
    stbOut = ui::placeTwips(new QTabWidget(this), 120, 120, kTabWidth, 4440);
    stbOut->setObjectName(u"stbOut"_s);
    auto* page = new QWidget(stbOut);
    stbOut->addTab(page, u"Excel 输出"_s);

    // 4080 wide: the list ends at 4200 and the buttons beside it begin at 4440.
    litName = ui::placeTwips(new QListWidget(page), 120, 120, kInner - kButtonWidth - 240, 2160);
    litName->setObjectName(u"litName"_s);
    litName->setAccessibleName(u"输出的列"_s);
    for (int i = 0; i < 2; ++i) {
        auto* b = ui::placeTwips(new QPushButton(i == 0 ? u"全部选中"_s : u"都不选"_s, page),
                                 120 + kInner - kButtonWidth, 120 + i * 480, kButtonWidth, kButtonHeight);
        b->setObjectName(u"cmdselect_%1"_s.arg(i));
        b->setAutoDefault(false);
        // The captured bool hides the method of the same name, hence this->tick.
        connect(b, &QPushButton::clicked, this, [this, tick = i == 0] { this->tick(tick); });
        cmdselect.append(b);
    }
    lblInfo = ui::placeTwips(
        new QLabel(
            u"    将客户资料输出到Excel文件中,默认输出为[客户编号,姓名,隶属营业厅],可选择输出其它的内容,如果系统未安装Excel,此功能将不可用! "_s,
            page),
        120, 2400, kInner, 720);
    lblInfo->setObjectName(u"lblInfo"_s);
    lblInfo->setWordWrap(true);
    Line1 = rule(page, 0, u"#808080"_s);
    Line1->setObjectName(u"Line1"_s);
    Line2 = rule(page, 0, u"#ffffff"_s);
    Line2->setObjectName(u"Line2"_s);
    lblCount = new QLabel(page);
    lblCount->setObjectName(u"lblCount"_s);
    lblCount->setTextFormat(Qt::PlainText);
    proBar = new QProgressBar(page);
    proBar->setObjectName(u"proBar"_s);
    proBar->setTextVisible(false);
    proBar->hide();
    // The progress area keeps to the bottom of the page, whose height is what the tab bar
    // leaves of the tab control in the window's font.
    page->installEventFilter(this);
    placeProgressArea();

    cmdOut = ui::placeTwips(new QPushButton(u"输出(&O)"_s, this), kWidthTwips - 240 - 2 * kButtonWidth, 4740,
                            kButtonWidth, kButtonHeight);
    cmdOut->setObjectName(u"cmdOut"_s);
    // Enter starts the export even with the focus on another button, because the others give up
    // autoDefault.
    cmdOut->setDefault(true);
    cmdCancel = ui::placeTwips(new QPushButton(u"取消(&C)"_s, this), kWidthTwips - 120 - kButtonWidth, 4740,
                               kButtonWidth, kButtonHeight);
    cmdCancel->setObjectName(u"cmdCancel"_s);
    cmdCancel->setAutoDefault(false);
    connect(cmdOut, &QPushButton::clicked, this, &frmOutput::Export);
    connect(cmdCancel, &QPushButton::clicked, this, &frmOutput::reject);

    progressTimer_ = new QTimer(this);
    progressTimer_->setInterval(kProgressMs);
    connect(progressTimer_, &QTimer::timeout, this, &frmOutput::showProgress);

    setFixedSizeTwips(kWidthTwips, kHeightTwips);
    beginOpen();
    // The choice list: the client view's columns after the three every export has. The view's
    // column list is read, not its rows; a view that cannot be read leaves the list empty.
    context_.session.workRecordset().close();
    db::ColumnKinds view;
    if (!db::readColumnKinds(context_.session.sharedConnection(), u"v客户详细资料"_s, &view)) {
        for (const QString& name : sheets::optionalColumns(view.names)) {
            auto* item = new QListWidgetItem(name, litName);
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
            // Setting a state is what makes the box appear; the checkable flag alone shows none.
            item->setCheckState(Qt::Unchecked);
        }
    }
}

// Stacks the area upwards from the page's bottom. With a page 4000 twips high the bar is at 3640,
// the status at 3325 and the two rules at 3205 and 3220, touching each other.
void frmOutput::placeProgressArea() {
    const QWidget* page = stbOut->widget(0);
    const int bottom = ui::pixelsToTwips(page->height());
    constexpr int kBarHeight = 240;
    constexpr int kStatusHeight = 255;
    const int barTop = bottom - 120 - kBarHeight;
    const int statusTop = barTop - 60 - kStatusHeight;
    ui::placeTwips(proBar, 120, barTop, kInner, kBarHeight);
    ui::placeTwips(lblCount, 120, statusTop, kInner, kStatusHeight);
    ui::placeTwips(Line1, 120, statusTop - 120, kInner, 15);
    ui::placeTwips(Line2, 120, statusTop - 105, kInner, 15);
}

// The page has its new height by the time the event arrives. The event is passed on, so the page
// still handles it.
bool frmOutput::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Resize && watched == stbOut->widget(0)) {
        placeProgressArea();
    }
    return WorkDialog::eventFilter(watched, event);
}

// The worker writes into total_, rows_, closing_ and result_, which are gone before the base
// class's destructor runs, so the work is stopped here.
frmOutput::~frmOutput() {
    stopWork();
}

void frmOutput::tick(bool all) {
    litName->setUpdatesEnabled(false);
    for (int i = 0; i < litName->count(); ++i) {
        litName->item(i)->setCheckState(all ? Qt::Checked : Qt::Unchecked);
    }
    if (litName->count() > 0) {
        litName->setCurrentRow(0);
    }
    litName->setUpdatesEnabled(true);
}

void frmOutput::Export() {
    if (working()) {
        return;
    }
    context_.session.workRecordset().close();
    // Disabled before the file chooser opens, so that a second click cannot start another export
    // behind it.
    cmdOut->setEnabled(false);
    const QString chosen =
        context_.services.fileChooser.saveFile(this, u"另存为Excel文档"_s, {{u"Excel文件"_s, u"*.xlsx"_s}});
    if (chosen.trimmed().isEmpty()) {
        cmdOut->setEnabled(true);
        return;
    }
    const QString path = sheets::workbookFileName(chosen);
    QStringList columns = sheets::alwaysExported();
    for (int i = 0; i < litName->count(); ++i) {
        if (litName->item(i)->checkState() == Qt::Checked) {
            columns.append(litName->item(i)->text());
        }
    }
    lblCount->setText(u" 创建Excel对象..."_s);
    ExportRunning = true;
    // -1 means not counted yet. These resets come before the thread starts, or the last export's
    // figures would show in the new one.
    total_ = -1;
    rows_ = 0;
    closing_ = false;
    result_ = {};
    hold_.start();

    sheets::ExportSteps steps;
    steps.rowsPerSheet = rowsPerSheet_;
    // The export calls these from its own thread, so they store into atomics and touch no widget.
    // A false from progress ends the writing.
    steps.counted = [this](qint64 total) { total_ = total; };
    steps.progress = [this](qint64 rows, bool closing) {
        rows_ = rows;
        closing_ = closing;
        return hold_.goOn();
    };
    const QString database = context_.session.ConnectionString;
    worker_.reset(QThread::create([this, database, columns, path, steps] {
        // result_ has no lock: the worker assigns it as its last act, and finished() takes it
        // after that.
        result_ = sheets::exportClients(database, columns, path, steps);
    }));
    worker_->setObjectName(u"export"_s);
    // Told once, by the export's own end: a stop may have told it already.
    connect(worker_.get(), &QThread::finished, this, [this, id = ++exports_] {
        if (id == exports_) {
            finished();
        }
    });
    worker_->start();
    progressTimer_->start();
}

void frmOutput::showProgress() {
    const qint64 total = total_;
    if (total <= 0) {
        return;  // not counted yet, or nothing to write
    }
    if (proBar->isHidden()) {
        // The bar counts in int: a total of 3,000,000,000 gives a maximum of 2,147,483,647, where
        // the bar then stays while the label shows the true count.
        proBar->setRange(0, int(std::min<qint64>(total, std::numeric_limits<int>::max())));
        proBar->setValue(0);
        proBar->show();
        lblCount->setText(u" 将字段名添加到Excel表格中..."_s);
    }
    if (closing_) {
        proBar->setValue(proBar->maximum());
        lblCount->setText(u" 保存文件..."_s);
    } else if (const qint64 rows = rows_; rows > 0) {
        // rows_ is read once, so the bar and the label show the same number.
        proBar->setValue(int(std::min<qint64>(rows, proBar->maximum())));
        lblCount->setText(u"写入记录中: %1/%2"_s.arg(rows).arg(total));
    }
}

bool frmOutput::requestStop() {
    if (!ExportRunning || asking_) {
        return false;
    }
    // Cleared while the question is open, and left so after Ok. asking_ keeps a second close
    // attempt from asking again.
    ExportRunning = false;
    hold_.hold();
    asking_ = true;
    const Prompter::Answer answer =
        context_.services.prompter.ask(this, u"确认要中止Excel输出吗?"_s, Prompter::Buttons::OkCancel,
                                       Prompter::Icon::None, ui::applicationTitle());
    asking_ = false;
    if (answer == Prompter::Answer::Ok) {
        hold_.stop();
        // While the workbook is put together the writing ends within moments of the stop (the
        // rows before it may take longer to read): the dialog is idle again before the answer's
        // click is done with.
        if (closing_ && worker_->wait(QDeadlineTimer(kStopWaitMs))) {
            // The thread has ended but its finished signal is still queued for this thread, so
            // finished() is called directly below.
            finishedWhileAsking_ = true;
        }
    } else {
        ExportRunning = true;
        // The export goes on, so an earlier wish to close is dropped; otherwise finished() would
        // close the window at its normal end.
        closeWhenStopped_ = false;
        hold_.resume();
    }
    if (finishedWhileAsking_) {
        finishedWhileAsking_ = false;
        finished();
    }
    return answer == Prompter::Answer::Ok;
}

void frmOutput::finished() {
    if (!endWork()) {
        return;
    }
    progressTimer_->stop();
    // Taken out before a message opens, leaving result_ empty for the next export.
    const sheets::WriteResult result = std::exchange(result_, {});
    Prompter& prompter = context_.services.prompter;
    // An error comes first, then a query without rows. A stop without an error and a success pass
    // without a message.
    if (!result.ok()) {
        prompter.ask(this, result.error, Prompter::Buttons::Ok, Prompter::Icon::Error, ui::applicationTitle(),
                     result.detail);
    } else if (result.sheets == 0 && !result.stopped) {
        prompter.ask(this, u"未找到记录,保存失败!"_s, Prompter::Buttons::Ok, Prompter::Icon::Error,
                     ui::applicationTitle());
    }
    ExportRunning = false;
    // Enabled after the message is answered, so no new export starts behind it.
    cmdOut->setEnabled(true);
    lblCount->clear();
    proBar->hide();
    // Last, when the widgets are reset; the flag is cleared so that it serves one closing.
    if (std::exchange(closeWhenStopped_, false)) {
        close();
    }
}
