#pragma once

#include <QList>
#include <QString>
#include <memory>

#include "app/FeatureDialog.h"

#include "app/AppContext.h"

class QFrame;
class QLabel;
class QPushButton;
class QTabWidget;
class QThread;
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
//
// The view shows at once with what the node text tells; the branch's row and its clients are
// read on a connection of the view's own in a thread, and the list fills screen by screen
// while the view is visible: a branch of half a million clients takes half a second to read.
class frmProperty : public app::FeatureDialog {
    Q_OBJECT
public:
    frmProperty(app::AppContext& context, app::MainWindowLink* mainWindow, const QString& nodeText);
    ~frmProperty() override;

    // The branch name taken from the node text; empty when the text carries no count.
    QString branchName() const { return branchName_; }
    // The number of the iltPic picture imgPic shows; 0 while it shows none.
    int shownPicture() const { return shownPicture_; }
    // Whether the branch's row and clients are still being read.
    bool isReading() const { return thread_ != nullptr; }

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

signals:
    // Everything the view shows has been read (or has failed to be, leaving its part empty).
    void readingDone();

protected:
    void showEvent(QShowEvent* event) override;

private:
    class ClientModel;
    struct BranchRow;
    struct ClientRows;
    struct Reading;

    void startReading();
    void stopReading();
    void showBranch(const BranchRow& row);
    void addClients(const ClientRows& rows);
    void finishReading();
    void Edit();

    ClientModel* clients_;
    QString branchName_;
    int shownPicture_ = 0;
    bool started_ = false;  // the reads have been started
    int numberWidth_ = 0;   // the 客户编号 column's width as designed
    QThread* thread_ = nullptr;
    std::shared_ptr<Reading> run_;
};
