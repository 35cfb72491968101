#pragma once

#include <QList>
#include <QMainWindow>
#include <QRect>
#include <QSet>
#include <QString>
#include <optional>

#include "app/AppContext.h"
#include "app/MainWindowLink.h"
#include "branches/TreeData.h"
#include "mainwin/ListSearch.h"
#include "mainwin/MainLayout.h"

class QAction;
class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QStatusBar;
class QTableView;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;

namespace mainwin {
class SplitterBar;
}
namespace branches {
class BranchTreeView;
class HeadCounter;
}  // namespace branches
class frmEdit;
namespace db {
class CustomerListModel;
struct DbError;
}  // namespace db

// The main window: menus, toolbar, search bar, branch tree and customer grid side by side
// with the splitter bar between them, the frames with the list buttons below, the status
// bar. It opens after a successful sign-in and stays until the user exits or logs out.
class frmInfo : public QMainWindow, public app::MainWindowLink {
    Q_OBJECT
public:
    explicit frmInfo(app::AppContext& context, QWidget* parent = nullptr);
    ~frmInfo() override;

    // A new main window, shown maximized; it deletes itself when it has closed.
    static frmInfo* open(app::AppContext& context);

    // What the feature dialogs ask of the main window.
    void setMainWindowEnabled(bool enabled) override;
    void ManageLoad(int scope) override;
    void AddTreeView() override;
    void setStatusPanel(int panel, const QString& text) override;
    void setTreeNodeText(int nodeNumber, const QString& text) override;
    QWidget* ownerWindow() override { return this; }
    void mnuPopMenuA_Click(int index) override;
    void releaseList() override;
    // The company pop-up menu's command: (0) the company's particulars, (1) the branch
    // administration dialog on its first row.
    void mnuPopMenuB_Click(int index);

    // Status panels 1 to 3; null for another number.
    QLabel* statusPanel(int panel) const;
    // Empty until the notices have been shown at the first activation, then "11".
    QString tag() const { return tag_; }
    // The tree's width in twips, which the splitter sets.
    int treeWidth() const { return treeWidth_; }
    mainwin::FindBoxPlacement findBoxPlacement() const { return findBox_; }

    // The customer list: its state, the search bar's mode change and search, the sort.
    mainwin::ListState& listState() { return list_; }
    db::CustomerListModel* listModel() const { return listModel_; }
    void ModeChange();
    void Search();
    void Sort(int column);

    // The list actions: add a client, open the selected one in the editor, delete it.
    void Add();
    void OpenSelected();
    void Delete();

    // The branch tree: whether its nodes carry head counts, the button of the last press on
    // it (1 left, 2 right; 2 at first, so a click before any press only selects), and its
    // two pop-up menus, (0) for a branch and (1) for the company.
    bool ShowCounts = true;
    int LastTreeButton = 2;
    QList<QMenu*> mnuPopUp;
    QList<QAction*> mnuPopMenuA;  // (0) 营业厅编辑(&E)..., (1) 属性(&R)
    QList<QAction*> mnuPopMenuB;  // (0) 证券公司属性(&R)..., (1) 营业厅编辑(&E)...
    // Whether the head counts of the last build are still being counted.
    bool countingHeads() const;

    // The commands, public so that tests can run them as the menus do.
    void Layout();
    void Logout();
    void NoticeBoard();
    void LookupLists();
    void UserAccounts();   // the accounts: one's own, or every one for a super user
    void CompanyInfo();    // the company's particulars
    void BackupRestore();  // the backup dialog, which leaves this window enabled
    void ExportClients();  // "导出资料...", the export dialog
    void ImportClients();  // "导入资料...", the import dialog, for super users
    void BranchAdmin();    // the branch administration dialog on its first row
    // "打印": the list the grid shows into a new workbook, opened in the spreadsheet application.
    void Print();
    void About();

    // Menus.
    QMenu* mnuSys;
    QAction* mnuUser;
    QList<QAction*> mnuExit;  // (0) 注销..., (1) 退出
    QMenu* mnuArchives;
    QList<QAction*> mnuEdit;  // (0) 证券公司信息, (1) 隶属营业厅
    QAction* mnuBasic;
    QMenu* mnuManage;
    QAction* mnuNote;
    QList<QAction*> mnuOut;  // (0) 备份与恢复..., (1) 导出资料..., (2) 导入资料...
    QAction* mnuPrint;
    QMenu* mnuHelp;
    QAction* mnuAbout;

    // The toolbar; its buttons by position 1 to 7 (3 and 5 are separators).
    QToolBar* tbrMenu;
    QAction* toolbarButton(int position) const;

    // The search bar.
    QFrame* fraFind;
    QList<QComboBox*> cboFind;
    QLineEdit* txtFind;
    QPushButton* cmdFind;

    branches::BranchTreeView* tvwManage;
    mainwin::SplitterBar* picMove;
    QTableView* dgdmain;

    QFrame* fraTvw;
    QCheckBox* chkCount;
    QFrame* fraEdit;
    QList<QPushButton*> cmdButton;  // (0) 添加, (1) 修改, (2) 删除, (3) 关闭
    QList<QLabel*> imgPic;          // in fraTvw, fraFind and fraEdit

    QStatusBar* staInfo;

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

    // The notice viewer, shown modally once at the first activation.
    virtual void showNoticeViewer();
    // The notice board editor, shown modally to a super user.
    virtual void showNoticeBoard();

private:
    // Whether the user is a super user; anyone else is told "权限不足".
    bool superUserOnly();
    void createMenus();
    void createToolbar();
    void createControls();
    void createStatusBar();
    void placeStatusPanels();

    void Load();
    void loadPlacement();
    void Activate();
    void Unload();
    void savePlacement();
    void settlePlacement();

    bool splitterEvent(QEvent* event);

    void createList();
    void initListState();
    void onListFirstPage();
    void onListCounted(qint64 count);
    void onListFailed(const db::DbError& error);
    QString companyNodeText() const;

    void createTree();
    void createActions();
    // The row of the selected client; -1 without one.
    int selectedRow() const;
    frmEdit* openEditor();
    // A node clicked with the tree's button number, or made current otherwise (as 1).
    void NodeClick(QTreeWidgetItem* node, int button);
    void onTreeReleased(int button, QPoint globalPos);
    void onHeadCounts(const QHash<QString, qint64>& byName, qint64 total);

    app::AppContext& context_;
    QString tag_;
    int treeWidth_ = mainwin::kDesignedTreeWidth;
    mainwin::FindBoxPlacement findBox_ = mainwin::kFindByColumn;
    QList<QLabel*> panels_;
    QList<QAction*> toolbarButtons_;
    std::optional<QRect> placementToSettle_;  // outer, in pixels
    std::optional<QRect> savedTwips_;         // the outer rectangle read from the settings
    std::optional<QRect> restoredGeometry_;   // inside the frame, once savedTwips_ applied
    bool showingNotices_ = false;
    bool layingOut_ = false;

    db::CustomerListModel* listModel_ = nullptr;
    mainwin::ListState list_;
    QStringList gridColumns_;  // the columns the grid's widths were set for
    // Set by a delete from a branch's list: the count that follows writes panel 1 in the
    // delete's own form.
    bool deletedFromBranch_ = false;

    branches::HeadCounter* headCounter_ = nullptr;
    QString listedBranchNode_;      // key of the node whose branch the list was loaded for
    branches::TreeData treeData_;   // what the tree was last built from
    QSet<QString> rewrittenNodes_;  // keys of the nodes written since
};
