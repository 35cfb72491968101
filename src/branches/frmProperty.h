#pragma once

#include <QList>
#include <QString>
#include "app/FeatureDialog.h"

#include "app/AppContext.h"

class QFrame;
class QLabel;
class QPushButton;
class QSqlQuery;
class QTabWidget;
class QTreeView;

namespace app {
class MainWindowLink;
}

// The properties view of one branch office, opened from the tree's branch menu for the node
// the user right-clicked: its name, duties, parent branch, head count and level picture,
// and the list of its clients. It only reads, once, when it opens.
//
// The name and the head count come from the node text (name + "(" + count + ")"); the count
// is not counted again. The branch is looked up by its trimmed name, the first of that name
// in the tree's order (层次, id); its clients are listed in 客户编号 order.
class frmProperty : public app::FeatureDialog {
    Q_OBJECT
public:
    frmProperty(app::AppContext& context, app::MainWindowLink* mainWindow, const QString& nodeText);
    ~frmProperty() override;

    // The branch name taken from the node text; empty when the text carries no count.
    QString branchName() const { return branchName_; }
    // The number of the iltPic picture imgPic shows; 0 while it shows none.
    int shownPicture() const { return shownPicture_; }

    // The query of the client list: 客户编号, 姓名, 职务 of the branch whose trimmed name is
    // bound to its one placeholder, in 客户编号 order.
    static QString clientsSql();

    QTabWidget* stbProperty;
    QFrame* Frame1;              // the borderless frame on the tab that holds the rest
    QLabel* imgPic;              // the branch's level picture
    QLabel* Label1;              // "营业厅名称:"
    QList<QLabel*> lblTxt;       // (0) 营业厅职责 (1) 上层营业厅 (2) 人员数量 (3) 客户信息
    QList<QLabel*> lblProperty;  // (0) name (1) duties (2) parent branch (3) head count
    QList<QFrame*> Line1;        // (0) grey over (1) white below the name, (2) over (3) above the list
    QTreeView* lvwProperty;      // the branch's clients: 客户编号, 姓名, 职务
    QPushButton* cmdEdit;        // "编辑...": the branch administration dialog on this branch
    QPushButton* cmdExit;        // "关闭(&C)"

protected:
    void showEvent(QShowEvent* event) override;

private:
    class ClientModel;

    void readBranch(QSqlQuery& q);
    void readClients(QSqlQuery& q);
    void Edit();

    ClientModel* clients_;
    QString branchName_;
    int shownPicture_ = 0;
    bool read_ = false;  // what the view shows has been read
};
