// The main window's branch tree: building it with the company totals, node clicks, the
// head-count switch and the two pop-up menus.
#include <QAction>
#include <QCheckBox>
#include <QMenu>

#include "app/CountTexts.h"
#include "branches/BranchTreeView.h"
#include "branches/HeadCounter.h"
#include "branches/NodeScheme.h"
#include "branches/TreeData.h"
#include "branches/frmManage.h"
#include "branches/frmProperty.h"
#include "db/Condition.h"
#include "db/Text.h"
#include "mainwin/frmInfo.h"
#include "ui/ErrorBox.h"

using namespace Qt::StringLiterals;

void frmInfo::createTree() {
    connect(tvwManage, &branches::BranchTreeView::mousePressed, this,
            [this](int button) { LastTreeButton = button; });
    connect(tvwManage, &branches::BranchTreeView::nodeClicked, this,
            [this](QTreeWidgetItem* node) { NodeClick(node, LastTreeButton); });
    // The list follows the current node, whatever moves it, as a left click would.
    connect(tvwManage, &branches::BranchTreeView::currentNodeMoved, this,
            [this](QTreeWidgetItem* node) { NodeClick(node, 1); });
    connect(tvwManage, &branches::BranchTreeView::mouseReleased, this, &frmInfo::onTreeReleased);
    headCounter_ = new branches::HeadCounter(this);
    connect(headCounter_, &branches::HeadCounter::counted, this, &frmInfo::onHeadCounts);
    // A count that fails ends the build as a failing step would: the company stands alone.
    connect(headCounter_, &branches::HeadCounter::failed, this, [this](const db::DbError& e) {
        tvwManage->build(branches::buildNodes(treeData_.companyName, {}, nullptr));
        ui::showRunError(context_.services.prompter, this, e.code, e.description, e.detail);
    });
    // However the box changes (mouse, Space, a screen reader's action), the tree follows it.
    connect(chkCount, &QCheckBox::toggled, this, [this](bool checked) {
        ShowCounts = checked;
        AddTreeView();
    });

    const auto popUp = [this](const QStringList& captions, QList<QAction*>* actions,
                              void (frmInfo::*command)(int)) {
        auto* menu = new QMenu(u"popMenu"_s, this);
        menu->setObjectName(u"mnuPopUp_%1"_s.arg(mnuPopUp.size()));
        for (int i = 0; i < captions.size(); ++i) {
            QAction* action = menu->addAction(captions.at(i));
            connect(action, &QAction::triggered, this, [this, command, i] { (this->*command)(i); });
            actions->append(action);
        }
        mnuPopUp.append(menu);
    };
    popUp({u"营业厅编辑(&E)..."_s, u"属性(&R)"_s}, &mnuPopMenuA, &frmInfo::mnuPopMenuA_Click);
    popUp({u"证券公司属性(&R)..."_s, u"营业厅编辑(&E)..."_s}, &mnuPopMenuB, &frmInfo::mnuPopMenuB_Click);
}

void frmInfo::mnuPopMenuA_Click(int index) {
    const QTreeWidgetItem* node = tvwManage->nodeByKey(context_.session.SelectedBranchNode);
    if (index == 0) {
        auto* dialog = new frmManage(context_, this);
        dialog->show();
        // The dialog opens on its first row; the selected branch becomes its current one.
        if (const QString name = node ? tvwManage->branchNameOf(node) : QString(); !name.isEmpty()) {
            dialog->showBranchNamed(name);
        }
    } else if (index == 1 && tvwManage->isCountedBranchNode(node)) {
        (new frmProperty(context_, this, node->text(0)))->show();
    }
}

void frmInfo::mnuPopMenuB_Click(int index) {
    if (index == 0) {
        CompanyInfo();
    } else if (index == 1) {
        BranchAdmin();
    }
}

void frmInfo::AddTreeView() {
    app::SessionState& session = context_.session;
    // The tree is not redrawn node by node while it is built.
    tvwManage->setUpdatesEnabled(false);
    headCounter_->cancel();
    session.BranchCount = 0;
    session.CustomerCount = 0;
    // The nodes a selection named are gone with the rebuild: no node is selected until the
    // next click.
    session.SelectedBranchNode.clear();
    listedBranchNode_.clear();

    // The company and the branches are read at once. The company's total and the head
    // counts, passes over every client, follow from a thread of their own: the total fills
    // in status panel 3, the head counts the nodes' texts.
    branches::TreeData data;
    const db::DbError error = branches::readTreeNodes(session.sharedConnection(), &data);
    if (error) {
        // The root stands when the company was read; the branches and totals wait for a
        // build that succeeds.
        tvwManage->build(data.companyRead ? branches::buildNodes(data.companyName, {}, nullptr)
                                          : QList<branches::Node>{});
        tvwManage->setUpdatesEnabled(true);
        ui::showRunError(context_.services.prompter, this, error.code, error.description, error.detail);
        return;
    }
    tvwManage->build(branches::buildNodes(data.companyName, data.branches, nullptr));
    treeData_ = data;
    rewrittenNodes_.clear();
    session.BranchCount = data.branches.size();
    setStatusPanel(2, app::branchTotalText(session.BranchCount));
    ManageLoad(1);
    tvwManage->setUpdatesEnabled(true);
    headCounter_->start(session.ConnectionString, data.branches, ShowCounts);
}

void frmInfo::onHeadCounts(const QHash<QString, qint64>& byName, qint64 total) {
    app::SessionState& session = context_.session;
    // A client saved or deleted while the count ran has moved CustomerCount from the 0 of
    // the build; the count's snapshot did not see it.
    session.CustomerCount += total;
    setStatusPanel(3, app::customerTotalText(session.CustomerCount));
    if (!ShowCounts) {
        return;
    }
    const QList<branches::Node> nodes =
        branches::buildNodes(treeData_.companyName, treeData_.branches, &byName);
    for (int i = 1; i < nodes.size(); ++i) {
        QTreeWidgetItem* node = tvwManage->nodeAt(i + 1);
        // A node a save or a delete has written since holds the newer count.
        if (node && !rewrittenNodes_.contains(tvwManage->keyOf(node))) {
            tvwManage->setNodeText(node, nodes[i].text, true);
        }
    }
}

void frmInfo::setTreeNodeText(int nodeNumber, const QString& text) {
    if (QTreeWidgetItem* node = tvwManage->nodeAt(nodeNumber)) {
        const QString key = tvwManage->keyOf(node);
        tvwManage->setNodeText(key, text);  // a branch's name and count, or the company's name
        rewrittenNodes_.insert(key);
    }
}

void frmInfo::NodeClick(QTreeWidgetItem* node, int button) {
    app::SessionState& session = context_.session;
    const QString key = tvwManage->keyOf(node);
    session.SelectedBranchNode = key;
    if (button != 1) {
        return;  // a right click only selects
    }
    if (key == branches::kRootKey) {
        ManageLoad(1);  // the whole company, in the columns the list has
        return;
    }
    list_.ListColumns = u"*"_s;
    // A bare text is the branch's whole name, brackets and all; only a text carrying a
    // count is parsed for the name.
    if (tvwManage->isCountedBranchNode(node)) {
        if (const QString name = branches::NodeBranchName(node->text(0)); !name.isEmpty()) {
            session.CurrentBranchName = name;
        }
    } else {
        session.CurrentBranchName = tvwManage->branchNameOf(node);
    }
    // The list compares with the name as the branch's row holds it, so that a name an older
    // program stored with blanks still lists its clients.
    const QString stored = tvwManage->storedBranchNameOf(node);
    const QString filterName =
        db::trimBlanks(stored) == session.CurrentBranchName ? stored : session.CurrentBranchName;
    list_.ListFilter = {{u"隶属营业厅"_s, db::Condition::Op::Equal, filterName}};
    listedBranchNode_ = key;
    ManageLoad(0);
}

void frmInfo::onTreeReleased(int button, QPoint globalPos) {
    if (button != 2) {
        return;
    }
    const QTreeWidgetItem* selected = tvwManage->nodeByKey(context_.session.SelectedBranchNode);
    mnuPopUp[tvwManage->isCountedBranchNode(selected) ? 0 : 1]->popup(globalPos);
}

bool frmInfo::countingHeads() const {
    return headCounter_->isCounting();
}
