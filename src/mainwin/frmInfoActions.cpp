// The main window's list actions: adding a client, opening the selected one in the editor
// (button, double-click, Enter) and deleting it, with the tree and the totals kept in step.
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <algorithm>

#include "app/CountTexts.h"
#include "branches/BranchTreeView.h"
#include "customers/frmEdit.h"
#include "db/Condition.h"
#include "db/CustomerList.h"
#include "db/Recordset.h"
#include "db/Text.h"
#include "mainwin/frmInfo.h"
#include "ui/ErrorBox.h"
#include "ui/Prompter.h"
#include "ui/Style.h"

using namespace Qt::StringLiterals;
using ui::Prompter;

void frmInfo::createActions() {
    connect(cmdButton[0], &QPushButton::clicked, this, &frmInfo::Add);
    connect(cmdButton[1], &QPushButton::clicked, this, &frmInfo::OpenSelected);
    connect(cmdButton[2], &QPushButton::clicked, this, &frmInfo::Delete);
    connect(dgdmain, &QTableView::doubleClicked, this, &frmInfo::OpenSelected);
    dgdmain->installEventFilter(this);
}

int frmInfo::selectedRow() const {
    const QModelIndex current = dgdmain->currentIndex();
    return current.isValid() && current.row() < listModel_->rowCount() ? current.row() : -1;
}

frmEdit* frmInfo::openEditor() {
    auto* editor = new frmEdit(context_, this);
    editor->show();
    return editor;
}

void frmInfo::Add() {
    openEditor()->cmdEdit_Click(0);
}

void frmInfo::OpenSelected() {
    const int row = selectedRow();
    if (row < 0) {
        return;
    }
    context_.session.CurrentCustomerId = db::trimBlanks(listModel_->text(row, u"客户编号"_s));
    // A client that could not be read must not look like an empty record: once the user
    // has been told why, the editor goes again.
    if (frmEdit* editor = openEditor(); !editor->subLoad()) {
        editor->close();
    }
}

void frmInfo::Delete() {
    Prompter& prompter = context_.services.prompter;
    if (prompter.ask(this, u"确认要删除吗?"_s, Prompter::Buttons::YesNo, Prompter::Icon::Information,
                     ui::applicationTitle()) != Prompter::Answer::Yes) {
        return;
    }
    const int row = selectedRow();
    if (row < 0) {
        return;
    }
    app::SessionState& session = context_.session;
    const QString number = db::trimBlanks(listModel_->text(row, u"客户编号"_s));
    db::Recordset aux(session.sharedConnection());
    if (db::DbError e = aux.open({u"客户详细资料"_s,
                                  {u"客户编号"_s},
                                  {db::Condition::trimmedEquals(u"客户编号"_s, number)},
                                  {}})) {
        ui::showRunError(prompter, this, e.code, e.description, e.detail);
        return;
    }
    // Not found, or gone between finding and deleting it: another program deleted it.
    const db::DbError e = aux.isEOF() ? db::rowGone(u"删除"_s) : aux.deleteCurrent();
    if (e.code == db::kSqliteNotFound) {
        prompter.ask(this, u"发生错误,在数据库中未找该编号的客户!"_s, Prompter::Buttons::Ok,
                     Prompter::Icon::Information, ui::applicationTitle());
        return;
    }
    if (e) {
        ui::showRunError(prompter, this, e.code, e.description, e.detail);
        return;
    }
    list_.ListCount = std::max<qint64>(0, list_.ListCount - 1);
    if (list_.ListCount == 0) {
        cmdButton[1]->setEnabled(false);
        cmdButton[2]->setEnabled(false);
    }
    // Only a branch's own list rewrites its node; the count of a search or of the whole
    // company is not a head count.
    const bool branchList = list_.ListScope == 0 && list_.ListColumns == u"*"_s;
    // The node of the branch listed, which a right click on another node since has not
    // changed: that click selects the other node but lists nothing.
    if (branchList && !listedBranchNode_.isEmpty()) {
        tvwManage->setNodeText(listedBranchNode_,
                               app::countedNodeText(session.CurrentBranchName, list_.ListCount));
        rewrittenNodes_.insert(listedBranchNode_);
    }
    ManageLoad(list_.ListScope);  // the same list without the row; its count writes panel 1
    deletedFromBranch_ = branchList;
    --session.CustomerCount;
    setStatusPanel(3, app::customerTotalText(session.CustomerCount));
    prompter.ask(this, u"删除成功!"_s, Prompter::Buttons::Ok, Prompter::Icon::Information,
                 ui::applicationTitle());
}
