/*
 * A dialog that brings clients in from a spreadsheet in two passes: a check that reads the chosen
 * file and reports what it found, then an import that works from that check's result. Both passes
 * go through run(), which starts a worker thread; the thread leaves its result in checked_ or
 * imported_ while a timer shows the progress counters. When the thread ends, finished() frees the
 * controls and passes on to checkDone() or importDone(). The grids keep no rows of their own but
 * read preview_ through references, so they must be emptied before preview_ is replaced.
 */
#include "import/frmImport.h"

#include <QAbstractTableModel>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <functional>
#include <limits>

#include "app/MainWindowLink.h"
#include "branches/TreeData.h"
#include "db/Text.h"
#include "ui/FileChooser.h"
#include "ui/Prompter.h"
#include "ui/Twips.h"

using namespace Qt::StringLiterals;
using ui::Prompter;

namespace {

// The client area of the window, in twips.
constexpr int kWidthTwips = 9600;
constexpr int kHeightTwips = 7080;
constexpr int kInner = kWidthTwips - 240;
constexpr int kButtonWidth = 1200;
constexpr int kButtonHeight = 400;
constexpr int kButtonTop = 6540;
constexpr int kProgressMs = 100;
constexpr int kStopWaitMs = 1000;
// The bar counts in thousandths of the file, not bytes, because QProgressBar takes int and a byte
// count is qint64.
constexpr int kBarSteps = 1000;

// The rows of a report grid, read cell by cell from what the check found; every text is
// shown as it stands.
class ReportModel final : public QAbstractTableModel {
public:
    using Cell = std::function<QString(int row, int column)>;
    using QAbstractTableModel::QAbstractTableModel;

    // Swaps headers, row count and cell reader inside one model reset, so the view never sees a
    // new count with the old reader. The reader is called later, whenever the view paints, so
    // whatever it refers to must live until the next show() or clear().
    void show(const QStringList& headers, qsizetype rows, Cell cell) {
        beginResetModel();
        headers_ = headers;
        // Qt counts rows in int; a longer list is cut at the largest int instead of wrapping to a
        // negative count.
        rows_ = int(std::min<qsizetype>(rows, std::numeric_limits<int>::max()));
        cell_ = std::move(cell);
        endResetModel();
    }
    // Keeps the headers, so the columns stay, and drops the reader together with the references it
    // held.
    void clear() { show(headers_, 0, {}); }

    // A flat table: only the invisible root has rows, so a valid parent answers 0.
    int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : rows_; }
    int columnCount(const QModelIndex& parent) const override {
        return parent.isValid() ? 0 : int(headers_.size());
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (role != Qt::DisplayRole || !index.isValid() || !cell_) {
            return {};
        }
        return cell_(index.row(), index.column());
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (role != Qt::DisplayRole || orientation != Qt::Horizontal) {
            return {};
        }
        return headers_.value(section);
    }

private:
    QStringList headers_;
    int rows_ = 0;
    Cell cell_;
};

const QStringList kRefusalHeaders{u"行"_s, u"列"_s, u"原因"_s};

// The cast is unchecked: it holds only for grids made by addPage in the constructor, which gives
// each one a ReportModel.
ReportModel* modelOf(QTableView* grid) {
    return static_cast<ReportModel*>(grid->model());
}

// The list is captured by reference, not copied, so it must outlive its showing. Both callers pass
// lists inside preview_.
void showRefusals(QTableView* grid, const QList<imports::Refusal>& refusals) {
    modelOf(grid)->show(kRefusalHeaders, refusals.size(), [&refusals](int row, int column) {
        const imports::Refusal& r = refusals.at(row);
        return column == 0 ? QString::number(r.row) : column == 1 ? r.column : r.reason;
    });
}

}  // namespace

frmImport::frmImport(app::AppContext& context, app::MainWindowLink* mainWindow)
    : WorkDialog(context, mainWindow, u"frmImport"_s, u"导入资料"_s) {
    lblFile = ui::placeTwips(new QLabel(u"导入的文件"_s, this), 120, 180, 1140, 255);
    lblFile->setObjectName(u"lblFile"_s);
    // The width leaves a gap before the button: 9600 - 1320 - 240 - 1560 = 6480, so the field ends
    // at 7800 and cmdBrowse starts at 7920.
    txtFile = ui::placeTwips(new QLineEdit(this), 1320, 135, kWidthTwips - 1320 - 240 - 1560, 330);
    txtFile->setObjectName(u"txtFile"_s);
    txtFile->setReadOnly(true);
    txtFile->setAccessibleName(lblFile->text());
    lblFile->setBuddy(txtFile);
    cmdBrowse = ui::placeTwips(new QPushButton(u"选择文件(&F)..."_s, this), kWidthTwips - 120 - 1560, 120,
                               1560, kButtonHeight);
    cmdBrowse->setObjectName(u"cmdBrowse"_s);
    cmdBrowse->setAutoDefault(false);

    lblBranch = ui::placeTwips(new QLabel(u"未注明营业厅的客户导入到"_s, this), 120, 690, 2640, 255);
    lblBranch->setObjectName(u"lblBranch"_s);
    cboBranch = ui::placeTwips(new QComboBox(this), 2760, 630, 3000, 330);
    cboBranch->setObjectName(u"cboBranch"_s);
    cboBranch->setEditable(false);
    cboBranch->setAccessibleName(lblBranch->text());
    lblBranch->setBuddy(cboBranch);

    tabReport = ui::placeTwips(new QTabWidget(this), 120, 1140, kInner, 4440);
    tabReport->setObjectName(u"tabReport"_s);
    // The grid is made with no size because the page's layout sets it; the model is the grid's
    // child and goes with it.
    auto addPage = [this](const QString& caption, const QString& name, const QString& spoken) {
        auto* page = new QWidget(tabReport);
        auto* grid = makeRecordGrid(page, name, 0, 0, 0, 0);
        grid->setModel(new ReportModel(grid));
        grid->setAccessibleName(spoken);
        grid->verticalHeader()->hide();
        grid->setWordWrap(false);
        auto* layout = new QVBoxLayout(page);
        const int margin = ui::twipsToPixels(60);
        layout->setContentsMargins(margin, margin, margin, margin);
        layout->addWidget(grid);
        tabReport->addTab(page, caption);
        return grid;
    };
    grdAdd = addPage(u"将导入"_s, u"grdAdd"_s, u"将导入的客户"_s);
    grdRefused = addPage(u"不能导入"_s, u"grdRefused"_s, u"不能导入的行"_s);
    grdWarnings = addPage(u"提示"_s, u"grdWarnings"_s, u"照原样导入的值"_s);
    // The headers go in before any row exists, since a width can only be set on a column the model
    // already has.
    for (QTableView* grid : {grdRefused, grdWarnings}) {
        modelOf(grid)->show(kRefusalHeaders, 0, {});
        grid->setColumnWidth(0, ui::twipsToPixels(900));
        grid->setColumnWidth(1, ui::twipsToPixels(1500));
    }

    lblCount = ui::placeTwips(new QLabel(this), 120, 5670, kInner, 780);
    lblCount->setObjectName(u"lblCount"_s);
    lblCount->setTextFormat(Qt::PlainText);
    lblCount->setWordWrap(true);
    lblCount->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    proBar =
        ui::placeTwips(new QProgressBar(this), 120, kButtonTop + 80, kInner - 2 * kButtonWidth - 360, 240);
    proBar->setObjectName(u"proBar"_s);
    proBar->setTextVisible(false);
    proBar->hide();

    cmdImport = ui::placeTwips(new QPushButton(u"导入(&I)"_s, this), kWidthTwips - 240 - 2 * kButtonWidth,
                               kButtonTop, kButtonWidth, kButtonHeight);
    cmdImport->setObjectName(u"cmdImport"_s);
    cmdImport->setDefault(true);
    cmdImport->setEnabled(false);
    cmdCancel = ui::placeTwips(new QPushButton(u"取消(&C)"_s, this), kWidthTwips - 120 - kButtonWidth,
                               kButtonTop, kButtonWidth, kButtonHeight);
    cmdCancel->setObjectName(u"cmdCancel"_s);
    cmdCancel->setAutoDefault(false);

    progressTimer_ = new QTimer(this);
    progressTimer_->setInterval(kProgressMs);
    connect(progressTimer_, &QTimer::timeout, this, &frmImport::showProgress);

    setFixedSizeTwips(kWidthTwips, kHeightTwips);
    beginOpen();
    // The branches in the tree's order; the session's branch is chosen when it is one.
    cboBranch->addItem(QString());
    context_.session.workRecordset().close();
    QList<branches::Branch> rows;
    if (const db::DbError e = branches::readBranches(context_.session.sharedConnection(), &rows)) {
        reportFailure(e);
    }
    const QString current = db::trimBlanks(context_.session.CurrentBranchName);
    for (const branches::Branch& b : std::as_const(rows)) {
        cboBranch->addItem(b.name);
        // The blank entry added first is at index 0, so index 0 means nothing has been chosen yet
        // and the first matching name wins over later duplicates. Blanks around either name are
        // ignored; with no match the blank entry stays chosen.
        if (!current.isEmpty() && cboBranch->currentIndex() == 0 && db::trimBlanks(b.name) == current) {
            cboBranch->setCurrentIndex(cboBranch->count() - 1);
        }
    }

    // Connected only after the list is filled, so choosing the session's branch above does not
    // call Check().
    connect(cmdBrowse, &QPushButton::clicked, this, &frmImport::Browse);
    connect(cboBranch, &QComboBox::currentIndexChanged, this, &frmImport::Check);
    connect(cmdImport, &QPushButton::clicked, this, &frmImport::Import);
    connect(cmdCancel, &QPushButton::clicked, this, &frmImport::reject);
}

// The worker thread writes into members of this dialog, so the work has to be over before they are
// destroyed.
frmImport::~frmImport() {
    stopWork();
}

void frmImport::Browse() {
    if (working()) {
        return;
    }
    const QString chosen = context_.services.fileChooser.openFile(this, u"选择要导入的表格文件"_s,
                                                                  {{u"表格文件"_s, u"*.xlsx *.ods *.csv"_s}});
    // Nothing chosen: the earlier file and its report stay as they were.
    if (chosen.trimmed().isEmpty()) {
        return;
    }
    file_ = chosen;
    txtFile->setText(QDir::toNativeSeparators(chosen));
    Check();
}

// Also runs when another branch is chosen, because the check's result depends on it. Before a file
// is chosen there is nothing to check; the next check reads the combo box itself.
void frmImport::Check() {
    if (!file_.isEmpty() && !working()) {
        run(Work::Check);
    }
}

// Works only from a check that succeeded and found at least one client. With 3 refused rows and 40
// good ones the user is asked first, and any answer but Yes leaves the report as it is.
void frmImport::Import() {
    if (working() || !preview_.ok() || preview_.rows == 0) {
        return;
    }
    if (preview_.refusedRows > 0 &&
        context_.services.prompter.ask(
            this, u"有 %1 行不能导入。是否导入其余 %2 个客户?"_s.arg(preview_.refusedRows).arg(preview_.rows),
            Prompter::Buttons::YesNo, Prompter::Icon::None,
            ui::applicationTitle()) != Prompter::Answer::Yes) {
        return;
    }
    run(Work::Import);
}

// Starts either pass. The counters and hold_ are reset before the thread exists, and the caller
// must have made sure no work is running, since worker_ is replaced here.
void frmImport::run(Work work) {
    work_ = work;
    rows_ = 0;
    bytesDone_ = 0;
    bytesTotal_ = 0;
    hold_.start();
    imports::ImportSteps steps;
    if (work == Work::Check) {
        // Taken only for a check and kept in branch_, so the import uses the same branch its
        // preview was made with. The report is emptied here too, before checkDone() replaces the
        // data the grids read.
        branch_ = cboBranch->currentText();
        clearReport();
    }
    steps.defaultBranch = branch_;
    // Called by the work as it goes: it leaves the figures for the timer to pick up and touches no
    // widget. Its return value tells the work whether to carry on.
    steps.progress = [this](qint64 rows, const imports::ReadProgress& at) {
        rows_ = rows;
        bytesDone_ = at.done;
        bytesTotal_ = at.total;
        return hold_.goOn();
    };
    // Copied here and captured by value, so the thread reads neither the session nor file_.
    const QString database = context_.session.ConnectionString;
    const QString file = file_;
    if (work == Work::Check) {
        // The result goes to checked_, not preview_; checkDone() moves it over in the dialog's
        // thread once the work has ended.
        worker_.reset(QThread::create(
            [this, database, file, steps] { checked_ = imports::previewImport(database, file, steps); }));
    } else {
        // The preview stays as it is until the import has ended.
        worker_.reset(QThread::create([this, database, file, steps] {
            imported_ = imports::importClients(database, preview_, steps);
        }));
    }
    worker_->setObjectName(u"import"_s);
    // Told once, by the work's own end: a stop may have told it already.
    connect(worker_.get(), &QThread::finished, this, [this, id = ++runs_] {
        // A late signal from an earlier run is ignored: if run 3 reports after run 4 has begun,
        // its id 3 no longer equals runs_.
        if (id == runs_) {
            finished();
        }
    });
    cmdBrowse->setEnabled(false);
    cboBranch->setEnabled(false);
    cmdImport->setEnabled(false);
    // Shown once by hand, so the last run's text and bar position are not seen until the first
    // timer tick.
    showProgress();
    proBar->show();
    worker_->start();
    progressTimer_->start();
}

void frmImport::showProgress() {
    const qint64 rows = rows_;
    lblCount->setText(work_ == Work::Check ? u"检查中: %1 行"_s.arg(rows)
                                           : u"导入中: %1/%2"_s.arg(rows).arg(preview_.rows));
    // How far into the file; a file that does not tell its size has the bar busy instead.
    const qint64 total = bytesTotal_;
    if (total > 0) {
        proBar->setRange(0, kBarSteps);
        // With 3,000,000 of 12,000,000 bytes read this gives 250 of 1000. The cap holds the bar at
        // its end if more bytes are read than the file declared.
        proBar->setValue(int(std::min<qint64>(bytesDone_ * kBarSteps / total, kBarSteps)));
    } else {
        proBar->setRange(0, 0);
    }
}

// Holds the work while the user is asked, then stops or resumes it. Returns true only when the
// stop was confirmed; a second call while the question is open returns false and asks nothing.
// True does not promise that the thread has ended, as the wait for it is limited.
bool frmImport::requestStop() {
    if (asking_) {
        return false;
    }
    hold_.hold();
    asking_ = true;
    const Prompter::Answer answer =
        context_.services.prompter.ask(this, u"确认要中止导入吗?"_s, Prompter::Buttons::OkCancel,
                                       Prompter::Icon::None, ui::applicationTitle());
    asking_ = false;
    if (answer == Prompter::Answer::Ok) {
        hold_.stop();
        // A stopped check or import ends within moments: the dialog is idle again before the
        // answer's click is done with.
        if (worker_->wait(QDeadlineTimer(kStopWaitMs))) {
            // Waiting blocks this thread's event loop, so the finished signal has not been
            // delivered yet; the flag makes the code below call finished() directly. If the wait
            // runs out first, the signal does it later.
            finishedWhileAsking_ = true;
        }
    } else {
        // Going on with the work also withdraws a pending wish to close the dialog.
        closeWhenStopped_ = false;
        hold_.resume();
    }
    // The flag is cleared before the call, because finished() can open messages or start another
    // run.
    if (std::exchange(finishedWhileAsking_, false)) {
        finished();
    }
    return answer == Prompter::Answer::Ok;
}

void frmImport::finished() {
    if (!endWork()) {
        return;
    }
    progressTimer_->stop();
    proBar->hide();
    cmdBrowse->setEnabled(true);
    cboBranch->setEnabled(true);
    // work_ is cleared before the handler runs: importDone() may start a new check, and clearing
    // it afterwards would wipe that run's state.
    if (std::exchange(work_, Work::None) == Work::Check) {
        checkDone();
    } else {
        importDone();
    }
    if (std::exchange(closeWhenStopped_, false)) {
        close();
    }
}

void frmImport::checkDone() {
    // Stored even when the check failed or was stopped, so Import() then finds a preview that is
    // not ok and does nothing.
    preview_ = std::exchange(checked_, {});
    if (!preview_.ok()) {
        clearReport();
        if (!preview_.stopped) {
            context_.services.prompter.ask(this, preview_.error, Prompter::Buttons::Ok, Prompter::Icon::Error,
                                           ui::applicationTitle(), preview_.detail);
        }
        return;
    }
    showReport();
}

// Ends an import in one of three ways: stopped, failed or done. The first two keep preview_, and
// showing the report again re-enables the button that run() disabled, so the import can be tried
// again.
void frmImport::importDone() {
    const imports::ImportResult result = std::exchange(imported_, {});
    Prompter& prompter = context_.services.prompter;
    if (result.stopped) {
        showReport();  // nothing was written: the check still holds
        return;
    }
    if (!result.ok()) {
        prompter.ask(this, result.error, Prompter::Buttons::Ok, Prompter::Icon::Error, ui::applicationTitle(),
                     result.detail);
        // The preview no longer holds, so the same file is checked again instead of showing the
        // old report.
        if (result.outdated) {
            Check();
        } else {
            showReport();
        }
        return;
    }
    if (mainWindow_) {
        mainWindow_->AddTreeView();
    }
    prompter.ask(this, u"导入成功!共导入 %1 个客户。"_s.arg(result.added), Prompter::Buttons::Ok,
                 Prompter::Icon::Information, ui::applicationTitle());
    // The grids let go of preview_ before it is replaced. Forgetting the file as well means the
    // next import has to begin with choosing one.
    clearReport();
    preview_ = {};
    file_.clear();
    txtFile->clear();
}

void frmImport::showReport() {
    const imports::Preview& p = preview_;
    const auto& sample = p.sample;
    // The grid lists only the sample, while the status line gives the full count from p.rows.
    // value() yields an empty text where a sample row has fewer cells than there are columns.
    modelOf(grdAdd)->show(p.columns, sample.size(),
                          [&sample](int row, int column) { return sample.at(row).value(column); });
    showRefusals(grdRefused, p.refused);
    showRefusals(grdWarnings, p.warnings);
    QString status = u"将导入 %1 个客户，%2 行不能导入。"_s.arg(p.rows).arg(p.refusedRows);
    if (p.refused.size() >= imports::Preview::kListed) {
        status += u"（“不能导入”中只列出前 %1 条）"_s.arg(imports::Preview::kListed);
    }
    if (!p.unknownColumns.isEmpty()) {
        status += u"\n不认识的列（未导入）："_s + p.unknownColumns.join(u"、"_s);
    }
    lblCount->setText(status);
    // The same condition Import() tests, so the button is enabled only when there is something to
    // import.
    cmdImport->setEnabled(p.rows > 0);
}

// Empties only what is shown; preview_ is left alone, and callers that replace it do so
// themselves.
void frmImport::clearReport() {
    for (QTableView* grid : {grdAdd, grdRefused, grdWarnings}) {
        modelOf(grid)->clear();
    }
    lblCount->clear();
    cmdImport->setEnabled(false);
}
