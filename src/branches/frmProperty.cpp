#include "branches/frmProperty.h"

#include <QAbstractTableModel>
#include <QFrame>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTreeView>
#include <QVBoxLayout>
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

// The branch's clients as the list shows them: 客户编号 (trimmed), 姓名, 职务. A large branch
// holds a hundred thousand clients, so their texts are kept end to end in one string with
// the end of each cell beside it, not as an item or a string per cell.
class frmProperty::ClientModel final : public QAbstractTableModel {
public:
    static constexpr int kColumns = 3;

    explicit ClientModel(QObject* parent)
        : QAbstractTableModel(parent), picture_(ui::iltPic::icon(kClientPicture)) {}

    // Takes every row of a query whose columns are 客户编号, 姓名, 职务, in its order.
    void load(QSqlQuery& query) {
        beginResetModel();
        texts_.clear();
        ends_.clear();
        while (query.next()) {
            texts_.append(db::trimBlanks(query.value(0).toString()));
            ends_.push_back(texts_.size());
            for (int c = 1; c < kColumns; ++c) {
                texts_.append(query.value(c).toString());
                ends_.push_back(texts_.size());
            }
        }
        texts_.squeeze();
        ends_.shrink_to_fit();
        endResetModel();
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

frmProperty::~frmProperty() = default;

QString frmProperty::clientsSql() {
    return kClientsSql;
}

void frmProperty::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (read_) {
        return;
    }
    read_ = true;
    // Both reads run on one query of the view's own, gone once the view is filled. Each read
    // that fails leaves its part empty; the view opens all the same.
    db::Connection& connection = context_.session.sharedConnection();
    if (!connection.isOpen()) {
        return;
    }
    QSqlQuery q(connection.database());
    q.setForwardOnly(true);
    readBranch(q);
    readClients(q);
}

void frmProperty::readBranch(QSqlQuery& q) {
    if (db::run(q, kBranchSql, {branchName_}) || !q.next()) {
        return;
    }
    const QString duties = q.value(2).toString();
    const QString parent = q.value(1).toString();
    lblProperty[1]->setText(db::trimBlanks(duties).isEmpty() ? u"无介绍"_s : duties);
    lblProperty[2]->setText(db::trimBlanks(parent).isEmpty() ? u"无上层"_s : parent);
    // The picture of the branch's tree node; a level beyond the list shows none.
    const int picture = q.value(3).toInt() + 1;
    if (picture >= 1 && picture <= ui::iltPic::kCount) {
        imgPic->setPixmap(ui::iltPic::icon(picture).pixmap(imgPic->size()));
        shownPicture_ = picture;
    }
}

void frmProperty::readClients(QSqlQuery& q) {
    if (!db::run(q, kClientsSql, {branchName_})) {
        clients_->load(q);
    }
}

void frmProperty::Edit() {
    // The main window's branch command opens the administration dialog on the branch of its
    // selected node, the node this view was opened for, and reports its own failures.
    if (mainWindow_) {
        mainWindow_->mnuPopMenuA_Click(0);
    }
}
