// The main window's customer list: loading it, the status text, the search bar and sorting.
#include <QComboBox>
#include <QDate>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTableView>
#include <QTreeWidget>
#include <algorithm>
#include <utility>

#include "app/CountTexts.h"
#include "branches/BranchTreeView.h"
#include "branches/HeadCounter.h"
#include "db/CustomerList.h"
#include "db/Dates.h"
#include "mainwin/frmInfo.h"
#include "ui/Twips.h"

using namespace Qt::StringLiterals;

namespace {
constexpr int kWidestColumn = 3600;  // twips: a long text column does not push the rest away
constexpr int kMeasuredRows = 40;    // about a screen
}  // namespace

void frmInfo::createList() {
    listModel_ = new db::CustomerListModel(this);
    dgdmain->setModel(listModel_);
    dgdmain->setSelectionBehavior(QAbstractItemView::SelectRows);
    dgdmain->setSelectionMode(QAbstractItemView::SingleSelection);
    dgdmain->setEditTriggers(QAbstractItemView::NoEditTriggers);
    dgdmain->setWordWrap(false);
    dgdmain->verticalHeader()->setDefaultSectionSize(ui::twipsToPixels(270));
    dgdmain->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    dgdmain->horizontalHeader()->setSectionsClickable(true);
    dgdmain->horizontalHeader()->setHighlightSections(false);
    connect(dgdmain->horizontalHeader(), &QHeaderView::sectionClicked, this, &frmInfo::Sort);
    connect(listModel_, &db::CustomerListModel::firstPageArrived, this, &frmInfo::onListFirstPage);
    connect(listModel_, &db::CustomerListModel::countArrived, this, &frmInfo::onListCounted);
    connect(listModel_, &db::CustomerListModel::loadFailed, this, &frmInfo::onListFailed);

    connect(cboFind[0], &QComboBox::currentIndexChanged, this, &frmInfo::ModeChange);
    // Every keystroke searches in mode 0; Enter and 查询 search in both modes.
    connect(txtFind, &QLineEdit::textChanged, this, [this] {
        if (cboFind[0]->currentIndex() == 0) {
            Search();
        }
    });
    connect(txtFind, &QLineEdit::returnPressed, this, &frmInfo::Search);
    connect(cmdFind, &QPushButton::clicked, this, &frmInfo::Search);
}

void frmInfo::initListState() {
    if (db::DbError e = listModel_->open(context_.session.ConnectionString)) {
        setStatusPanel(1, u"错误："_s + e.text());
    }
    list_.ListOrder = u"客户编号"_s;
    if (cboFind[0]->currentIndex() == 0) {
        ModeChange();  // selecting the index it already has selects nothing
    } else {
        cboFind[0]->setCurrentIndex(0);
    }
    list_.ListColumns = u"*"_s;
    list_.ListFilter.clear();
}

void frmInfo::releaseList() {
    headCounter_->cancel();
    listModel_->close();
}

void frmInfo::ManageLoad(int scope) {
    deletedFromBranch_ = false;
    list_.SearchRefusal.clear();
    list_.ListScope = scope;
    // After a restore the list reads the file anew.
    if (!listModel_->isOpen()) {
        if (db::DbError e = listModel_->open(context_.session.ConnectionString)) {
            setStatusPanel(1, u"错误："_s + e.text());
            return;
        }
    }
    if (db::DbError e = listModel_->load(mainwin::listQuery(list_, scope))) {
        setStatusPanel(1, u"错误："_s + e.text());
    }
}

void frmInfo::onListFirstPage() {
    // New columns are sized to their captions and the texts of the first rows, up to a limit;
    // the same columns keep the widths the user may have given them. Measured with the fonts'
    // metrics: asking the grid for its size hints lays out every cell, which takes tens of
    // milliseconds for the 44 columns.
    if (const QStringList columns = listModel_->columnNames(); columns != gridColumns_) {
        gridColumns_ = columns;
        QHeaderView* header = dgdmain->horizontalHeader();
        const QFontMetrics cells(dgdmain->font());
        const QFontMetrics captions(header->font());
        const int widest = ui::twipsToPixels(kWidestColumn);
        const int margin =
            3 * dgdmain->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, dgdmain) + 6;
        const int rows = std::min(listModel_->rowCount(), kMeasuredRows);
        for (int c = 0; c < columns.size(); ++c) {
            int width = captions.horizontalAdvance(columns[c]);
            for (int r = 0; r < rows && width < widest; ++r) {
                width = std::max(width, cells.horizontalAdvance(listModel_->text(r, columns[c])));
            }
            header->resizeSection(c, std::min(widest, width + margin));
        }
    }
    const bool listHasRows = listModel_->rowCount() > 0;
    if (!listHasRows) {
        list_.ListCount = 0;
    }
    cmdButton[1]->setEnabled(listHasRows);
    cmdButton[2]->setEnabled(listHasRows);
    // The first client is the selected one, as after any load.
    if (listHasRows) {
        dgdmain->setCurrentIndex(listModel_->index(0, 0));
    }
}

void frmInfo::onListCounted(qint64 count) {
    list_.ListCount = count;
    if (!list_.SearchRefusal.isEmpty()) {
        setStatusPanel(1, u"错误："_s + list_.SearchRefusal);
        return;
    }
    // A branch's own list, or the company's, counts what its node or the total showed when
    // the tree was read: clients another clerk added or deleted since show now.
    if (list_.ListColumns == u"*"_s) {
        if (list_.ListScope == 0 && ShowCounts && !listedBranchNode_.isEmpty()) {
            tvwManage->setNodeText(listedBranchNode_,
                                   app::countedNodeText(context_.session.CurrentBranchName, count));
            rewrittenNodes_.insert(listedBranchNode_);
        } else if (list_.ListScope != 0 && !countingHeads()) {
            context_.session.CustomerCount = count;
            setStatusPanel(3, app::customerTotalText(count));
        }
    }
    if (std::exchange(deletedFromBranch_, false)) {
        setStatusPanel(
            1, u"["_s + context_.session.CurrentBranchName + u"]共有"_s + QString::number(count) + u"个人"_s);
        return;
    }
    setStatusPanel(
        1, mainwin::listStatusText(list_, context_.session.CurrentBranchName, companyNodeText(), count));
}

void frmInfo::onListFailed(const db::DbError& error) {
    setStatusPanel(1, u"错误："_s + error.text());
}

QString frmInfo::companyNodeText() const {
    const QTreeWidgetItem* root = tvwManage->nodeByKey(branches::kRootKey);
    return root ? root->text(0) : u"公司"_s;
}

void frmInfo::ModeChange() {
    const int mode = cboFind[0]->currentIndex();
    cboFind[1]->clear();
    if (mode == 1) {
        cboFind[2]->hide();
        findBox_ = mainwin::kFindByContract;
        txtFind->setToolTip(u"请输入终止年份"_s);
        cboFind[1]->addItems({u"到期"_s, u"所有"_s});
        txtFind->setText(db::shortDateText(QDate::currentDate()));  // mode 1: no search
    } else {
        cboFind[2]->show();
        txtFind->setToolTip(u"请输入查询内容"_s);
        findBox_ = mainwin::kFindByColumn;
        if (!listModel_->isOpen()) {
            setStatusPanel(1, u"错误："_s + u"无法读取客户视图的列"_s);
            return;
        }
        cboFind[1]->addItems(listModel_->viewColumns());
    }
    cboFind[1]->setCurrentIndex(0);
    cboFind[2]->setCurrentIndex(0);
    Layout();
}

void frmInfo::Search() {
    if (cboFind[0]->currentIndex() == 1) {
        list_.QueryCaption = u"合同-"_s + cboFind[1]->currentText();
        list_.ListColumns = mainwin::contractColumns();
        QDate date = db::parseUserDate(txtFind->text());
        if (!date.isValid()) {
            date = QDate::currentDate();
            txtFind->setText(db::shortDateText(date));
        }
        list_.ListFilter = mainwin::contractSearch(cboFind[1]->currentIndex() == 0, date);
        ManageLoad(0);
        return;
    }
    const QString column = cboFind[1]->currentText();
    const mainwin::ColumnKind kind = listModel_->isDateColumn(column)     ? mainwin::ColumnKind::Date
                                     : listModel_->isNumberColumn(column) ? mainwin::ColumnKind::Number
                                                                          : mainwin::ColumnKind::Text;
    QString refusal;
    db::Conditions filter =
        mainwin::columnSearch(column, cboFind[2]->currentIndex(), txtFind->text(), kind, &refusal);
    if (!refusal.isEmpty()) {
        list_.SearchRefusal = refusal;
        setStatusPanel(1, u"错误："_s + refusal);  // the grid keeps what it shows
        return;
    }
    list_.QueryCaption = u"客户详细资料-"_s + column;
    list_.ListFilter = std::move(filter);
    list_.ListColumns = mainwin::searchColumns(column);
    ManageLoad(0);
}

void frmInfo::Sort(int column) {
    const QString caption = listModel_->headerData(column, Qt::Horizontal).toString();
    if (caption.isEmpty()) {
        return;
    }
    list_.ListOrder = caption;
    ManageLoad(list_.ListScope);
}
