#include "customers/frmBasic.h"

#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTableView>

#include "app/MainWindowLink.h"
#include "db/Recordset.h"
#include "db/RecordsetModel.h"
#include "db/Text.h"
#include "ui/ImageLists.h"
#include "ui/Prompter.h"
#include "ui/Twips.h"

using namespace Qt::StringLiterals;
using Buttons = ui::Prompter::Buttons;
using Icon = ui::Prompter::Icon;

namespace {

// The client area of the window, in twips.
constexpr int kWidthTwips = 6360;
constexpr int kHeightTwips = 5460;
constexpr int kButtonWidth = 1200;
constexpr int kButtonHeight = 400;

const QString kNoTableCaption = u"名称"_s;

}  // namespace

frmBasic::frmBasic(app::AppContext& context, app::MainWindowLink* mainWindow)
    : FeatureDialog(context, mainWindow, u"frmBasic"_s, u"基本数据"_s) {
    stbBasic = ui::placeTwips(new QTabWidget(this), 120, 120, kWidthTwips - 240, 4620);
    stbBasic->setObjectName(u"stbBasic"_s);
    auto* page = new QWidget;
    page->setObjectName(u"stbBasicPage"_s);
    stbBasic->addTab(page, u"基本数据"_s);

    dgdFind = makeRecordGrid(page, u"dgdFind"_s, 120, 120, 5820, 2400);
    dgdFind->setAccessibleName(u"基本数据列表"_s);
    grid_ = new db::RecordsetModel(this);
    dgdFind->setModel(grid_);

    FraButtom = ui::placeTwips(new QGroupBox(u"编辑"_s, page), 120, 2640, 5820, 1440);
    FraButtom->setObjectName(u"FraButtom"_s);
    lblFind[2] = ui::placeTwips(new QLabel(u"基本数据"_s, FraButtom), 180, 360, 780, 300);
    cboFind = ui::placeTwips(new QComboBox(FraButtom), 960, 300, 1860, 360);
    cboFind->setObjectName(u"cboFind"_s);
    cboFind->setEditable(false);
    lblFind[0] = ui::placeTwips(new QLabel(kNoTableCaption, FraButtom), 3000, 360, 780, 300);
    lblFind[0]->setTextFormat(Qt::PlainText);  // the name of a table as the database lists it
    txtFind = ui::placeTwips(new QLineEdit(FraButtom), 3780, 300, 1860, 360);
    txtFind->setObjectName(u"txtFind"_s);
    for (auto it = lblFind.cbegin(); it != lblFind.cend(); ++it) {
        it.value()->setObjectName(u"lblFind_%1"_s.arg(it.key()));
    }
    lblFind[2]->setBuddy(cboFind);
    lblFind[0]->setBuddy(txtFind);

    const QStringList captions = {u"添加(&A)"_s, u"删除(&D)"_s, u"保存(&S)"_s, u"取消"_s, u"关闭(&C)"_s};
    for (int i = 0; i < captions.size(); ++i) {
        QPushButton* button =
            i < 4 ? ui::placeTwips(new QPushButton(captions.at(i), FraButtom), 180 + i * 1410, 840,
                                   kButtonWidth, kButtonHeight)
                  : ui::placeTwips(new QPushButton(captions.at(i), this), kWidthTwips - 120 - kButtonWidth,
                                   4860, kButtonWidth, kButtonHeight);
        button->setObjectName(u"cmdEdit_%1"_s.arg(i));
        connect(button, &QPushButton::clicked, this, [this, i] { cmdEdit_Click(i); });
        cmdEdit.append(button);
    }
    cmdEdit[3]->setEnabled(false);
    // 关闭 is the default and the cancel button: Enter and Esc close the window. A button
    // that has the focus takes Enter for itself, as buttons of a dialog do.
    cmdEdit[4]->setDefault(true);

    connect(dgdFind->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) { onGridRowChanged(current.isValid() ? current.row() : -1); });
    // A new choice in the list chooses its table; so does choosing the table already shown
    // again, which brings back the buttons a delete of the last row took away.
    connect(cboFind, &QComboBox::currentIndexChanged, this, [this] {
        choiceRan_ = true;
        ChooseTable();
    });
    connect(cboFind, &QComboBox::activated, this, [this] {
        if (!choiceRan_) {
            ChooseTable();
        }
        choiceRan_ = false;
    });
    cboFind->installEventFilter(this);

    setFixedSizeTwips(kWidthTwips, kHeightTwips);
    Load();
}

frmBasic::~frmBasic() = default;

void frmBasic::Load() {
    beginOpen();
    stbBasic->setTabIcon(0, ui::iltPic::icon(8));

    // A list of tables that cannot be read offers no table; the window still opens.
    db::Recordset& rs = context_.session.workRecordset();
    rs.close();
    QStringList names;
    if (!rs.open({u"可查询列表清单"_s, {u"TableName"_s}, {}, {}})) {
        for (; !rs.isEOF(); rs.moveNext()) {
            names.append(db::trimBlanks(rs.text(u"TableName"_s)));
        }
    }
    // Nothing may be written through the list of tables itself.
    rs.close();
    showNoTable();
    {
        const QSignalBlocker quiet(cboFind);
        cboFind->addItems(names);
        cboFind->setCurrentIndex(names.isEmpty() ? -1 : 0);
    }
    if (!names.isEmpty()) {
        ChooseTable();
    }
}

void frmBasic::ChooseTable() {
    db::Recordset& rs = context_.session.workRecordset();
    rs.close();
    CurrentListTable = cboFind->currentText();
    // The name is one of those the database listed; the record set quotes it as a table name.
    if (const db::DbError e = rs.open({CurrentListTable, {}, {}, {}})) {
        showNoTable();
        reportFailure(e);
        return;
    }
    tableOpen_ = true;
    // The caption names the box it labels, so an "&" in the name would mark a shortcut key.
    lblFind[0]->setText(QString(CurrentListTable).replace(u'&', u"&&"_s));
    refreshGrid();
    CancelEntry();
}

void frmBasic::ShowEntry() {
    txtFind->setText(currentEntryText());
}

void frmBasic::cmdEdit_Click(int index) {
    switch (index) {
        case 0:
            BeginAdd();
            break;
        case 1:
            DeleteEntry();
            break;
        case 2:
            SaveEntry();
            break;
        case 3:
            CancelEntry();
            break;
        case 4:
            close();
            break;
        default:
            break;
    }
}

void frmBasic::BeginAdd() {
    if (!tableOpen_) {
        return;
    }
    AddingEntry = true;
    txtFind->clear();
    txtFind->setEnabled(true);
    cmdEdit[1]->setEnabled(false);
    cmdEdit[2]->setEnabled(true);
    cmdEdit[3]->setEnabled(true);
    commonTail();
    txtFind->setFocus();
}

void frmBasic::DeleteEntry() {
    switch (deleteWorkRow(u"确认要删除吗?"_s)) {
        case RowDelete::Failed:
            return;
        case RowDelete::Declined:
            commonTail();
            return;
        case RowDelete::Done:
            break;
    }
    // The row after the deleted one is now current; after the last row there is none.
    refreshGrid();
    ShowEntry();
    const bool current = hasCurrentRow();
    cmdEdit[1]->setEnabled(current);
    cmdEdit[2]->setEnabled(current);
    txtFind->setEnabled(current);
    context_.services.prompter.ask(this, u"删除成功!"_s, Buttons::Ok, Icon::Information);
    commonTail();
}

void frmBasic::SaveEntry() {
    if (!tableOpen_) {
        return;
    }
    ui::Prompter& prompter = context_.services.prompter;
    const QString value = db::trimBlanks(txtFind->text());
    if (value.isEmpty()) {
        prompter.ask(this, u"修改的"_s + cboFind->currentText() + u"不能保存为空值."_s, Buttons::Ok,
                     Icon::Error);
        if (hasCurrentRow()) {
            txtFind->setText(currentEntryText());
        }
        commonTail();
        return;
    }
    // Adding appends a row; otherwise the selected entry is overwritten. The entry is the
    // first column, cut to its defined size by the record set.
    db::Recordset& rs = context_.session.workRecordset();
    if (AddingEntry) {
        rs.addNew();
    }
    db::DbError e = rs.setValue(0, value);
    if (!e) {
        e = rs.update();
    }
    if (e) {
        rs.cancelUpdate();
        reportFailure(e);
        return;
    }
    refreshGrid();
    txtFind->setText(db::trimBlanks(currentEntryText()));
    AddingEntry = false;
    prompter.ask(this, u"保存成功!"_s, Buttons::Ok, Icon::Information);
    cmdEdit[1]->setEnabled(true);
    commonTail();
}

void frmBasic::CancelEntry() {
    AddingEntry = false;
    txtFind->setText(currentEntryText());
    const bool current = hasCurrentRow();
    txtFind->setEnabled(current);
    cmdEdit[1]->setEnabled(current);
    cmdEdit[2]->setEnabled(current);
    cmdEdit[3]->setEnabled(false);
    ShowEntry();
    commonTail();
}

void frmBasic::commonTail() {
    // While an entry is being added the current row must stay where the new one goes.
    dgdFind->setEnabled(!AddingEntry);
    cmdEdit[0]->setEnabled(!AddingEntry && tableOpen_);
}

void frmBasic::showNoTable() {
    AddingEntry = false;
    tableOpen_ = false;
    grid_->clear();
    lblFind[0]->setText(kNoTableCaption);
    txtFind->clear();
    txtFind->setEnabled(false);
    for (int i = 0; i < 4; ++i) {
        cmdEdit[i]->setEnabled(false);
    }
    dgdFind->setEnabled(true);
}

QString frmBasic::currentEntryText() const {
    if (!hasCurrentRow()) {
        return {};
    }
    const db::Recordset& rs = context_.session.workRecordset();
    return rs.text(rs.fieldName(0));
}

bool frmBasic::hasCurrentRow() const {
    return tableOpen_ && hasWorkRow();
}

void frmBasic::refreshGrid() {
    {
        const QScopedValueRollback syncing(syncingGrid_, true);
        grid_->load(context_.session.workRecordset(), CurrentListTable);
    }
    showWorkRow(dgdFind);
}

void frmBasic::onGridRowChanged(int row) {
    if (syncingGrid_ || !tableOpen_) {
        return;
    }
    context_.session.workRecordset().setAbsolutePosition(row + 1);
    ShowEntry();
}

bool frmBasic::eventFilter(QObject* watched, QEvent* event) {
    // Every choice the user makes in cboFind starts with one of these; a change of selection
    // made by the program (and not followed by activation) must not swallow the next one.
    if (watched == cboFind && (event->type() == QEvent::MouseButtonPress ||
                               event->type() == QEvent::KeyPress || event->type() == QEvent::Wheel)) {
        choiceRan_ = false;
    }
    return QDialog::eventFilter(watched, event);
}
