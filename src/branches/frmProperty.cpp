#include "branches/frmProperty.h"

#include <sqlite3.h>

#include <QAbstractTableModel>
#include <QElapsedTimer>
#include <QFrame>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QSqlQuery>
#include <QStyleOptionViewItem>
#include <QTabWidget>
#include <QThread>
#include <QTreeView>
#include <QVBoxLayout>
#include <atomic>
#include <mutex>
#include <utility>
#include <vector>

#include "app/MainWindowLink.h"
#include "branches/NodeScheme.h"
#include "db/Connection.h"
#include "db/Text.h"
#include "ui/ImageLists.h"
#include "ui/Prompter.h"
#include "ui/Twips.h"

using namespace Qt::StringLiterals;

namespace {

// The client area of the window, in twips.
constexpr int kWidthTwips = 5400;
constexpr int kHeightTwips = 6600;
constexpr int kButtonWidth = 1200;
constexpr int kButtonHeight = 400;
constexpr int kRowHeight = 300;  // one line of text
constexpr int kCaptionWidth = 1200;
constexpr int kValueLeft = 1440;
constexpr int kValueWidth = 3480;

const QColor kValueColour(0, 0, 192);
const QColor kLineShadow(128, 128, 128);
const QColor kLineLight(255, 255, 255);

// The reading thread's batches: the first screen, then rows at least every kBatchMs.
constexpr int kFirstBatch = 256;
constexpr int kBatch = 16384;
constexpr int kBatchMs = 30;
// How long closing the view waits for its reading thread to stop.
constexpr unsigned long kStopWaitMs = 200;

// The pictures of the level and of a client, in iltPic.
constexpr int kTabPicture = 1;
constexpr int kClientPicture = 6;

// The branch's row, looked up as the tree shows its name: trimmed of blanks, the full-width
// one too. Of several rows of one name the first in the tree's order is taken.
const QString kBranchSql =
    uR"(SELECT "隶属营业厅", "上层营业厅", "营业厅职责", "层次" FROM "隶属营业厅"
WHERE trim("隶属营业厅", ' 　') = ? ORDER BY "层次", "id" LIMIT 1)"_s;

// The clients of that row. A client refers to its branch by id, so the index on
// (隶属营业厅, 客户编号) finds them and gives them in number order without a sort.
const QString kClientsSql =
    uR"(SELECT "客户编号", "姓名", "职务" FROM "客户详细资料"
WHERE "隶属营业厅" = (SELECT "id" FROM "隶属营业厅" WHERE trim("隶属营业厅", ' 　') = ?
                      ORDER BY "层次", "id" LIMIT 1)
ORDER BY "客户编号")"_s;

// Splits a node text into the branch name and the count between the brackets after it, as
// NodeBranchName finds them. False when the text carries no bracketed count.
bool splitNodeText(const QString& text, QString* name, QString* count) {
    *name = branches::NodeBranchName(text);
    // An empty name is either no count at all or a text that is the count alone.
    if (name->isEmpty() && !(text.size() >= 3 && text.startsWith(u'(') && text.endsWith(u')'))) {
        return false;
    }
    *count = text.mid(name->size() + 1, text.size() - name->size() - 2);
    return true;
}

// Names and duties are shown as they are stored, never read as markup.
QLabel* makeLabel(const QString& text, QWidget* parent, const QString& objectName) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(objectName);
    label->setTextFormat(Qt::PlainText);
    return label;
}

// One pixel of colour across the frame; two of them, grey over white, draw a sunken line.
QFrame* makeLine(QWidget* parent, int top, int width, const QColor& colour, const QString& objectName) {
    auto* line = new QFrame(parent);
    line->setObjectName(objectName);
    line->setFrameShape(QFrame::NoFrame);
    line->setGeometry(ui::twipsToPixels(120), top, ui::twipsToPixels(width), 1);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, colour);
    line->setPalette(palette);
    line->setAutoFillBackground(true);
    return line;
}

}  // namespace

// What the reading thread hands the view.
struct frmProperty::BranchRow {
    bool found = false;
    QString parent, duties;
    int level = 0;
};

// A batch of clients in the list's order: their texts end to end, the end of each cell
// beside it (counted from the batch's start), and the row of the longest 客户编号.
struct frmProperty::ClientRows {
    QString texts;
    std::vector<qsizetype> ends;
    int longest = -1;
    qsizetype longestLength = -1;
    int rows() const { return int(ends.size() / 3); }
};

// What the view shares with its reading thread: whether it still wants the rows, where to
// send them, and the engine handle to interrupt the query the thread runs.
struct frmProperty::Reading {
    std::mutex mutex;
    frmProperty* view = nullptr;  // none once the view no longer wants what is read
    void* handle = nullptr;
    std::atomic<bool> cancelled{false};

    // Runs fn(view) on the view's thread, unless the view has stopped the reading.
    template <typename Fn>
    void post(Fn&& fn) {
        const std::lock_guard lock(mutex);
        if (frmProperty* v = view) {
            QMetaObject::invokeMethod(
                v, [v, fn = std::forward<Fn>(fn)] { fn(v); }, Qt::QueuedConnection);
        }
    }
};

// The branch's clients as the list shows them: 客户编号 (trimmed), 姓名, 职务. A large branch
// holds a hundred thousand clients, so their texts are kept end to end in one string with
// the end of each cell beside it, not as an item or a string per cell.
class frmProperty::ClientModel final : public QAbstractTableModel {
public:
    static constexpr int kColumns = 3;

    explicit ClientModel(QObject* parent)
        : QAbstractTableModel(parent), picture_(ui::iltPic::icon(kClientPicture)) {}

    // Adds a batch of rows after those the list holds.
    void append(const ClientRows& batch) {
        if (batch.ends.empty()) {
            return;
        }
        const int first = rowCount();
        beginInsertRows({}, first, first + batch.rows() - 1);
        const qsizetype offset = texts_.size();
        texts_.append(batch.texts);
        ends_.reserve(ends_.size() + batch.ends.size());
        for (const qsizetype end : batch.ends) {
            ends_.push_back(offset + end);
        }
        endInsertRows();
    }
    void squeeze() {
        texts_.squeeze();
        ends_.shrink_to_fit();
    }

    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : int(ends_.size() / kColumns);
    }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : kColumns; }

    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || index.row() >= rowCount()) {
            return {};
        }
        if (role == Qt::DisplayRole) {
            const std::size_t cell = std::size_t(index.row()) * kColumns + std::size_t(index.column());
            const qsizetype begin = cell == 0 ? 0 : ends_[cell - 1];
            return texts_.mid(begin, ends_[cell] - begin);
        }
        if (role == Qt::DecorationRole && index.column() == 0) {
            return picture_;
        }
        return {};
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        static const QStringList headings = {u"客户编号"_s, u"姓名"_s, u"职务"_s};
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole) {
            return headings.value(section);
        }
        return QAbstractTableModel::headerData(section, orientation, role);
    }

private:
    QString texts_;
    std::vector<qsizetype> ends_;  // the end of each cell in texts_, row by row
    QIcon picture_;
};

frmProperty::frmProperty(app::AppContext& context, app::MainWindowLink* mainWindow, const QString& nodeText)
    : FeatureDialog(context, mainWindow, u"frmProperty"_s, u"属性-"_s) {
    stbProperty = ui::placeTwips(new QTabWidget(this), 120, 120, kWidthTwips - 240, 5820);
    stbProperty->setObjectName(u"stbProperty"_s);
    auto* page = new QWidget;
    page->setObjectName(u"stbPropertyPage"_s);
    stbProperty->addTab(page, u" 属性"_s);
    Frame1 = new QFrame(page);
    Frame1->setObjectName(u"Frame1"_s);
    Frame1->setFrameShape(QFrame::NoFrame);
    auto* pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    pageLayout->addWidget(Frame1);

    imgPic = ui::placeTwips(makeLabel({}, Frame1, u"imgPic"_s), 240, 180, 480, 480);
    imgPic->setScaledContents(true);

    Label1 =
        ui::placeTwips(makeLabel(u"营业厅名称:"_s, Frame1, u"Label1"_s), 900, 270, kCaptionWidth, kRowHeight);
    const QStringList captions = {u"营业厅职责:"_s, u"上层营业厅:"_s, u"人员数量:"_s, u"客户信息:"_s};
    const int captionTops[] = {960, 1620, 2000, 2520};
    for (int i = 0; i < captions.size(); ++i) {
        lblTxt.append(ui::placeTwips(makeLabel(captions.at(i), Frame1, u"lblTxt_%1"_s.arg(i)), 240,
                                     captionTops[i], kCaptionWidth, kRowHeight));
    }

    // The values: the name beside the picture, the details beside their captions; the duties
    // two lines high.
    const QRect valuePlaces[] = {{2100, 270, 2820, kRowHeight},
                                 {kValueLeft, 960, kValueWidth, 2 * kRowHeight},
                                 {kValueLeft, 1620, kValueWidth, kRowHeight},
                                 {kValueLeft, 2000, kValueWidth, kRowHeight}};
    for (int i = 0; i < 4; ++i) {
        const QRect& r = valuePlaces[i];
        QLabel* value = ui::placeTwips(makeLabel({}, Frame1, u"lblProperty_%1"_s.arg(i)), r.x(), r.y(),
                                       r.width(), r.height());
        QPalette palette = value->palette();
        palette.setColor(QPalette::WindowText, kValueColour);
        value->setPalette(palette);
        value->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        lblProperty.append(value);
    }
    lblProperty[1]->setWordWrap(true);
    for (int i = 0; i < captions.size() - 1; ++i) {
        lblTxt[i]->setBuddy(lblProperty[i + 1]);
    }

    const int lineWidth = kWidthTwips - 240 - 2 * 180;
    const int lineTops[] = {ui::twipsToPixels(780), ui::twipsToPixels(2400)};
    for (int pair = 0; pair < 2; ++pair) {
        Line1.append(makeLine(Frame1, lineTops[pair], lineWidth, kLineShadow, u"Line1_%1"_s.arg(2 * pair)));
        Line1.append(
            makeLine(Frame1, lineTops[pair] + 1, lineWidth, kLineLight, u"Line1_%1"_s.arg(2 * pair + 1)));
    }

    lvwProperty = ui::placeTwips(new QTreeView(Frame1), 240, 2850, 4680, 2460);
    lvwProperty->setObjectName(u"lvwProperty"_s);
    lvwProperty->setAccessibleName(u"营业厅的客户"_s);
    lvwProperty->setRootIsDecorated(false);
    lvwProperty->setUniformRowHeights(true);
    lvwProperty->setItemsExpandable(false);
    lvwProperty->setAllColumnsShowFocus(true);
    lvwProperty->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvwProperty->setSelectionMode(QAbstractItemView::SingleSelection);
    lvwProperty->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvwProperty->setIconSize(QSize(16, 16));
    clients_ = new ClientModel(this);
    lvwProperty->setModel(clients_);
    QHeaderView* header = lvwProperty->header();
    header->setStretchLastSection(false);
    header->setSectionsMovable(false);
    const int columnWidths[] = {80, 80, 107};  // pixels at 96 dots per inch
    for (int c = 0; c < ClientModel::kColumns; ++c) {
        header->resizeSection(c, ui::twipsToPixels(columnWidths[c] * 15));
    }
    numberWidth_ = header->sectionSize(0);
    lblTxt[3]->setBuddy(lvwProperty);

    cmdEdit = ui::placeTwips(new QPushButton(u"编辑..."_s, this), kWidthTwips - 240 - 2 * kButtonWidth, 6060,
                             kButtonWidth, kButtonHeight);
    cmdEdit->setObjectName(u"cmdEdit"_s);
    cmdExit = ui::placeTwips(new QPushButton(u"关闭(&C)"_s, this), kWidthTwips - 120 - kButtonWidth, 6060,
                             kButtonWidth, kButtonHeight);
    cmdExit->setObjectName(u"cmdExit"_s);
    // 关闭 is the default and the cancel button: Enter and Esc close the view. A button that
    // has the focus takes Enter for itself, as buttons of a dialog do.
    cmdExit->setDefault(true);
    connect(cmdEdit, &QPushButton::clicked, this, &frmProperty::Edit);
    connect(cmdExit, &QPushButton::clicked, this, &frmProperty::close);
    setTabOrder(lvwProperty, cmdEdit);
    setTabOrder(cmdEdit, cmdExit);
    lvwProperty->setFocus();

    setFixedSizeTwips(kWidthTwips, kHeightTwips);

    // Open, up to showing the view: what the node text tells. The rest is read once the
    // view is on the screen.
    beginOpen();
    stbProperty->setTabIcon(0, ui::iltPic::icon(kTabPicture));
    QString count;
    if (splitNodeText(nodeText, &branchName_, &count)) {
        lblProperty[0]->setText(branchName_);
        lblProperty[3]->setText(count);
    } else {
        branchName_.clear();
    }
    setWindowTitle(u"属性-"_s + branchName_);
}

frmProperty::~frmProperty() {
    stopReading();
}

QString frmProperty::clientsSql() {
    return kClientsSql;
}

void frmProperty::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!std::exchange(started_, true)) {
        startReading();
    }
}

void frmProperty::startReading() {
    // Without a connection there is nothing to read; the view opens all the same.
    if (!context_.session.sharedConnection().isOpen()) {
        return;
    }
    run_ = std::make_shared<Reading>();
    run_->view = this;
    thread_ = QThread::create([run = run_, path = context_.session.ConnectionString, name = branchName_] {
        {
            // Each read that fails leaves its part empty.
            db::Connection connection;
            if (!connection.open(path, db::Connection::Mode::ReadOnly)) {
                {
                    const std::lock_guard lock(run->mutex);
                    run->handle = connection.nativeHandle();
                }
                QSqlQuery q(connection.database());
                q.setForwardOnly(true);
                BranchRow row;
                if (!run->cancelled && !db::run(q, kBranchSql, {name}) && q.next()) {
                    row = {true, q.value(1).toString(), q.value(2).toString(), q.value(3).toInt()};
                }
                run->post([row](frmProperty* v) { v->showBranch(row); });
                // The first screen goes at once; then a batch at least every kBatchMs, so
                // that the rows are taken in without keeping the window from its events.
                if (!run->cancelled && !db::run(q, kClientsSql, {name})) {
                    ClientRows batch;
                    QElapsedTimer sent;
                    sent.start();
                    int wanted = kFirstBatch;
                    const auto send = [&] {
                        run->post([batch = std::move(batch)](frmProperty* v) { v->addClients(batch); });
                        batch = {};
                        sent.restart();
                    };
                    while (!run->cancelled && q.next()) {
                        const QString number = db::trimBlanks(q.value(0).toString());
                        if (number.size() > batch.longestLength) {
                            batch.longestLength = number.size();
                            batch.longest = batch.rows();
                        }
                        batch.texts.append(number);
                        batch.ends.push_back(batch.texts.size());
                        for (int c = 1; c < ClientModel::kColumns; ++c) {
                            batch.texts.append(q.value(c).toString());
                            batch.ends.push_back(batch.texts.size());
                        }
                        if (batch.rows() >= wanted ||
                            (batch.rows() % 256 == 0 && sent.elapsed() >= kBatchMs)) {
                            send();
                            wanted = kBatch;
                        }
                    }
                    send();
                }
                q = QSqlQuery();
                const std::lock_guard lock(run->mutex);
                run->handle = nullptr;
            }
        }
        run->post([](frmProperty* v) { v->finishReading(); });
    });
    thread_->setObjectName(u"branch clients"_s);
    thread_->start();
}

void frmProperty::stopReading() {
    if (!thread_) {
        return;
    }
    {
        const std::lock_guard lock(run_->mutex);
        run_->view = nullptr;
        run_->cancelled = true;
        if (run_->handle) {
            sqlite3_interrupt(static_cast<sqlite3*>(run_->handle));
        }
    }
    // A read that waits for another program's lock cannot be interrupted; it is left to end
    // on its own rather than keep the window waiting. Told to go before the wait, it cannot
    // end unseen between the two; ended in time, it goes now, its posted going with it.
    QObject::connect(thread_, &QThread::finished, thread_, &QObject::deleteLater);
    if (thread_->wait(kStopWaitMs)) {
        delete thread_;
    }
    thread_ = nullptr;
    run_.reset();
}

void frmProperty::showBranch(const BranchRow& row) {
    if (!row.found) {
        return;  // without a row these stay empty
    }
    lblProperty[1]->setText(db::trimBlanks(row.duties).isEmpty() ? u"无介绍"_s : row.duties);
    lblProperty[2]->setText(db::trimBlanks(row.parent).isEmpty() ? u"无上层"_s : row.parent);
    // The picture of the branch's tree node; a level beyond the list shows none.
    const int picture = row.level + 1;
    if (picture >= 1 && picture <= ui::iltPic::kCount) {
        imgPic->setPixmap(ui::iltPic::icon(picture).pixmap(imgPic->size()));
        shownPicture_ = picture;
    }
}

void frmProperty::addClients(const ClientRows& rows) {
    const int first = clients_->rowCount();
    clients_->append(rows);
    // The number column widens to the longest number, as far as the list has it; only the
    // longest of each batch is measured.
    if (rows.longest >= 0) {
        QStyleOptionViewItem option;
        option.initFrom(lvwProperty);
        option.widget = lvwProperty;
        option.font = lvwProperty->font();
        option.decorationSize = lvwProperty->iconSize();
        const QModelIndex cell = clients_->index(first + rows.longest, 0);
        const int wanted = lvwProperty->itemDelegateForIndex(cell)->sizeHint(option, cell).width();
        QHeaderView* header = lvwProperty->header();
        if (wanted > header->sectionSize(0)) {
            header->resizeSection(0, std::max(numberWidth_, wanted));
        }
    }
}

void frmProperty::finishReading() {
    clients_->squeeze();
    if (thread_) {
        thread_->wait();
        delete thread_;
        thread_ = nullptr;
    }
    run_.reset();
    emit readingDone();
}

void frmProperty::Edit() {
    // The main window's branch command opens the administration dialog on the branch of its
    // selected node, the node this view was opened for, and reports its own failures.
    if (mainWindow_) {
        mainWindow_->mnuPopMenuA_Click(0);
    }
}
