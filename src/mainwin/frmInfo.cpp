#include "mainwin/frmInfo.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialog>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QScreen>
#include <QStatusBar>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>
#include <algorithm>
#include <array>

#include "admin/frmBak.h"
#include "admin/frmCroInfo.h"
#include "admin/frmUser.h"
#include "app/OpenWindows.h"
#include "app/Session.h"
#include "branches/BranchTreeView.h"
#include "branches/HeadCounter.h"
#include "branches/frmManage.h"
#include "customers/frmBasic.h"
#include "export/frmOutput.h"
#include "import/frmImport.h"
#include "login/frmLogin.h"
#include "mainwin/SplitterBar.h"
#include "notices/frmNote.h"
#include "ui/ImageLists.h"
#include "ui/Prompter.h"
#include "ui/Settings.h"
#include "ui/Style.h"
#include "ui/Twips.h"

using namespace Qt::StringLiterals;
using ui::Prompter;

namespace {

// The colour of the splitter bar while it is being dragged.
const QColor kDragColour(64, 64, 64);

constexpr int kPanelWidth = 2400;  // status panels 2 and 3, in twips
constexpr int kStatusBarHeight = 320;

// The saved place and size of the window: key and value when the store has none.
struct PlacementKey {
    QString key;
    int fallback;
};
const std::array<PlacementKey, 4> kPlacementKeys = {{
    {u"MainLeft"_s, 1000},
    {u"MainTop"_s, 1000},
    {u"MainWidth"_s, 6500},
    {u"MainHeight"_s, 6500},
}};

// Left, top, width and height, in the order of kPlacementKeys.
std::array<int, 4> edges(const QRect& r) {
    return {r.x(), r.y(), r.width(), r.height()};
}

QFrame* makeFrame(QWidget* parent, const QString& name) {
    auto* frame = new QFrame(parent);
    frame->setObjectName(name);
    frame->setFrameStyle(QFrame::Box | QFrame::Sunken);
    return frame;
}

}  // namespace

frmInfo::frmInfo(app::AppContext& context, QWidget* parent) : QMainWindow(parent), context_(context) {
    setObjectName(u"frmInfo"_s);
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(ui::applicationTitle());
    setFont(ui::windowFont(u"Arial"_s, 9));

    // The client area under the menu bar holds the toolbar, the frames, the tree and the grid
    // in the places the layout gives them; the status bar is docked below it.
    auto* client = new QWidget(this);
    client->setObjectName(u"client"_s);
    setCentralWidget(client);
    client->installEventFilter(this);

    createMenus();
    createToolbar();
    createControls();
    createStatusBar();
    createList();
    createTree();
    createActions();

    // The window never gets smaller than its minimum outer size; the layout checks it too,
    // once the border around the client area is known.
    setMinimumSize(ui::twipsToPixels(QSize(mainwin::kMinOuterWidth, mainwin::kMinOuterHeight)));
    resize(ui::twipsToPixels(QSize(mainwin::kDesignedOuterWidth, mainwin::kDesignedOuterHeight)));
    if (const QScreen* screen = this->screen()) {
        move(screen->availableGeometry().center() - QPoint(width() / 2, height() / 2));
    }

    app::registerWindow(context_.windows, this);
    Load();
}

frmInfo::~frmInfo() {
    // A screen reader that has read the grid leaves an accessible cell, holding a persistent
    // index of the list, for every cell it read. Qt files an index under row * 16 + column,
    // so a grid's indexes crowd into one run of its table and every removal shifts the run:
    // dropped one by one with the grid while the list still stands, a few screens of cells
    // take minutes. The list goes first, which lets go of all its indexes at once.
    delete listModel_;
}

frmInfo* frmInfo::open(app::AppContext& context) {
    auto* window = new frmInfo(context);
    window->showMaximized();
    return window;
}

// ---- Building the window ---------------------------------------------------------------

void frmInfo::createMenus() {
    auto action = [this](QMenu* menu, const QString& name, const QString& caption,
                         const QString& shortcut = {}) {
        auto* a = new QAction(caption, this);
        a->setObjectName(name);
        if (!shortcut.isEmpty()) {
            a->setShortcut(QKeySequence(shortcut));
        }
        menu->addAction(a);
        return a;
    };
    auto menu = [this](const QString& name, const QString& caption) {
        QMenu* m = menuBar()->addMenu(caption);
        m->setObjectName(name);
        m->setFont(font());
        return m;
    };

    mnuSys = menu(u"mnuSys"_s, u"系统(&S)"_s);
    mnuUser = action(mnuSys, u"mnuUser"_s, u"用户..."_s, u"Ctrl+U"_s);
    mnuSys->addSeparator();
    mnuExit.append(action(mnuSys, u"mnuExit_0"_s, u"注销..."_s, u"Ctrl+L"_s));
    mnuExit.append(action(mnuSys, u"mnuExit_1"_s, u"退出"_s, u"Ctrl+X"_s));

    mnuArchives = menu(u"mnuArchives"_s, u"股民信息管理(&F)"_s);
    mnuEdit.append(action(mnuArchives, u"mnuEdit_0"_s, u"证券公司信息"_s));
    mnuEdit.append(action(mnuArchives, u"mnuEdit_1"_s, u"隶属营业厅"_s));
    mnuArchives->addSeparator();
    mnuBasic = action(mnuArchives, u"mnuBasic"_s, u"基本数据"_s);

    mnuManage = menu(u"mnuManage"_s, u"系统数据管理(&M)"_s);
    mnuNote = action(mnuManage, u"mnuNote"_s, u"系统公告"_s);
    mnuOut.append(action(mnuManage, u"mnuOut_0"_s, u"备份与恢复..."_s));
    mnuOut.append(action(mnuManage, u"mnuOut_1"_s, u"导出资料..."_s));
    mnuOut.append(action(mnuManage, u"mnuOut_2"_s, u"导入资料..."_s));

    // "打印" is an item of the menu bar itself.
    mnuPrint = new QAction(u"打印"_s, this);
    mnuPrint->setObjectName(u"mnuPrint"_s);
    menuBar()->addAction(mnuPrint);

    mnuHelp = menu(u"mnuHelp"_s, u"帮助(&H)"_s);
    mnuAbout = action(mnuHelp, u"mnuAbout"_s, u"关于"_s, u"Ctrl+A"_s);

    connect(mnuExit[0], &QAction::triggered, this, &frmInfo::Logout);
    connect(mnuExit[1], &QAction::triggered, this, &QWidget::close);
    connect(mnuNote, &QAction::triggered, this, &frmInfo::NoticeBoard);
    connect(mnuAbout, &QAction::triggered, this, &frmInfo::About);

    connect(mnuBasic, &QAction::triggered, this, &frmInfo::LookupLists);
    connect(mnuUser, &QAction::triggered, this, &frmInfo::UserAccounts);
    connect(mnuEdit[0], &QAction::triggered, this, &frmInfo::CompanyInfo);
    connect(mnuEdit[1], &QAction::triggered, this, &frmInfo::BranchAdmin);

    connect(mnuOut[0], &QAction::triggered, this, &frmInfo::BackupRestore);
    connect(mnuOut[1], &QAction::triggered, this, &frmInfo::ExportClients);
    connect(mnuOut[2], &QAction::triggered, this, &frmInfo::ImportClients);
    connect(mnuPrint, &QAction::triggered, this, &frmInfo::Print);
}

void frmInfo::createToolbar() {
    tbrMenu = new QToolBar(centralWidget());
    tbrMenu->setObjectName(u"tbrMenu"_s);
    tbrMenu->setMovable(false);
    tbrMenu->setFloatable(false);
    tbrMenu->setContextMenuPolicy(Qt::PreventContextMenu);
    tbrMenu->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    tbrMenu->setIconSize(QSize(24, 24));

    struct Button {
        int picture;  // of iltTool; 0 for a separator
        QString caption;
        QString toolTip;
    };
    const std::array<Button, 7> buttons = {{
        {1, u"证券公司"_s, u"证券公司信息"_s},
        {2, u"营业厅"_s, u"隶属营业厅信息"_s},
        {0, {}, {}},
        {3, u"数据"_s, u"基本数据"_s},
        {0, {}, {}},
        {4, u"备份"_s, u"备份数据与恢复数据"_s},
        {5, u"导出"_s, u"导出资料"_s},
    }};
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        const Button& b = buttons[i];
        QAction* a = b.picture == 0 ? tbrMenu->addSeparator()
                                    : tbrMenu->addAction(ui::iltTool::icon(b.picture), b.caption);
        a->setObjectName(u"tbrMenu_%1"_s.arg(i + 1));
        if (b.picture != 0) {
            a->setToolTip(b.toolTip);
        }
        if (b.caption == u"数据"_s) {
            connect(a, &QAction::triggered, this, &frmInfo::LookupLists);
        } else if (b.caption == u"营业厅"_s) {
            connect(a, &QAction::triggered, this, &frmInfo::BranchAdmin);
        } else if (b.caption == u"证券公司"_s) {
            connect(a, &QAction::triggered, this, &frmInfo::CompanyInfo);
        } else if (b.caption == u"备份"_s) {
            connect(a, &QAction::triggered, this, &frmInfo::BackupRestore);
        } else if (b.caption == u"导出"_s) {
            connect(a, &QAction::triggered, this, &frmInfo::ExportClients);
        }
        toolbarButtons_.append(a);
    }
}

void frmInfo::createControls() {
    QWidget* client = centralWidget();

    using mainwin::kFrameHeight;
    using mainwin::kRowHeight;
    using mainwin::kRowTop;

    // The search bar.
    fraFind = ui::placeTwips(makeFrame(client, u"fraFind"_s), 0, 600, 9495, kFrameHeight);
    const std::array<std::pair<int, int>, 3> comboPlaces = {{{360, 1815}, {2220, 1815}, {4080, 1695}}};
    for (std::size_t i = 0; i < comboPlaces.size(); ++i) {
        auto* combo = ui::placeTwips(new QComboBox(fraFind), comboPlaces[i].first, kRowTop,
                                     comboPlaces[i].second, kRowHeight);
        combo->setObjectName(u"cboFind_%1"_s.arg(i));
        combo->setEditable(false);
        cboFind.append(combo);
    }
    cboFind[0]->addItems({u"客户详细资料"_s, u"合同时间列表"_s});
    cboFind[2]->addItems({u"Like "_s, u"= "_s, u" < "_s, u" > "_s, u"<="_s, u">="_s, u"<>"_s});
    txtFind = ui::placeTwips(new QLineEdit(fraFind), 5820, kRowTop, 9495 - 6760, kRowHeight);
    txtFind->setObjectName(u"txtFind"_s);
    txtFind->setAccessibleName(u"查询内容"_s);
    txtFind->setToolTip(u"请输入查询内容"_s);
    cmdFind = ui::placeTwips(new QPushButton(u"查询"_s, fraFind), 9495 - 860, kRowTop, mainwin::kCmdFindWidth,
                             kRowHeight);
    cmdFind->setObjectName(u"cmdFind"_s);
    cmdFind->setAutoDefault(false);

    // The tree and the grid with the splitter bar between them.
    tvwManage = ui::placeTwips(new branches::BranchTreeView(client), 0, 1260, 2640, 4335);
    tvwManage->setAccessibleName(u"营业厅"_s);

    picMove = ui::placeTwips(new mainwin::SplitterBar(client), 2640, 1200, mainwin::kSplitterWidth, 4935);
    picMove->setObjectName(u"picMove"_s);
    picMove->installEventFilter(this);

    dgdmain = ui::placeTwips(new QTableView(client), 2760, 1200, 6735, 4215);
    dgdmain->setObjectName(u"dgdmain"_s);
    dgdmain->setAccessibleName(u"客户列表"_s);

    // The frames under them.
    fraTvw = ui::placeTwips(makeFrame(client, u"fraTvw"_s), 0, 5520, 2595, kFrameHeight);
    chkCount = ui::placeTwips(new QCheckBox(u"显示人数"_s, fraTvw), 420, kRowTop, 1500, kRowHeight);
    chkCount->setObjectName(u"chkCount"_s);
    chkCount->setChecked(true);

    fraEdit = ui::placeTwips(makeFrame(client, u"fraEdit"_s), 2760, 5520, 6735, kFrameHeight);
    const std::array<QString, 4> captions = {u"添加(&A)"_s, u"修改(&E)"_s, u"删除(&D)"_s, u"关闭(&C)"_s};
    for (std::size_t i = 0; i < captions.size(); ++i) {
        const int left = 6735 - 1220 - (3 - static_cast<int>(i)) * 1180;
        auto* button = ui::placeTwips(new QPushButton(captions[i], fraEdit), left, kRowTop,
                                      mainwin::kButtonWidth, kRowHeight);
        button->setObjectName(u"cmdButton_%1"_s.arg(i));
        button->setAutoDefault(false);
        cmdButton.append(button);
    }
    // 修改 and 删除 wait for a list with rows.
    cmdButton[1]->setEnabled(false);
    cmdButton[2]->setEnabled(false);
    connect(cmdButton[3], &QPushButton::clicked, this, &QWidget::close);

    // The small pictures of the three frames.
    for (QFrame* frame : {fraTvw, fraFind, fraEdit}) {
        auto* picture = ui::placeTwips(new QLabel(frame), 60, 200, 255, 255);
        picture->setObjectName(u"imgPic_%1"_s.arg(imgPic.size()));
        picture->setAlignment(Qt::AlignCenter);
        imgPic.append(picture);
    }
}

void frmInfo::createStatusBar() {
    staInfo = new QStatusBar(this);
    staInfo->setObjectName(u"staInfo"_s);
    staInfo->setSizeGripEnabled(false);
    // The layout leaves the status bar this much room under the frames. The panels are
    // placed by hand over its whole height, since the bar's own layout keeps margins that
    // would cut off the Chinese glyphs at this height.
    staInfo->setFixedHeight(ui::twipsToPixels(kStatusBarHeight));
    staInfo->installEventFilter(this);
    setStatusBar(staInfo);
    for (int panel = 1; panel <= 3; ++panel) {
        auto* label = new QLabel(staInfo);
        label->setObjectName(u"staInfo_%1"_s.arg(panel));
        label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        label->setTextFormat(Qt::PlainText);  // branch and company names as they are stored
        label->setContentsMargins(2, 0, 2, 0);
        label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        panels_.append(label);
    }
}

void frmInfo::placeStatusPanels() {
    const int gap = 2;
    const int top = 1;
    const int height = staInfo->height() - top;
    const int fixed = ui::twipsToPixels(kPanelWidth);
    int right = staInfo->width() - gap;
    for (int panel = 3; panel >= 2; --panel) {
        panels_[panel - 1]->setGeometry(right - fixed, top, fixed, height);
        right -= fixed + gap;
    }
    panels_[0]->setGeometry(gap, top, std::max(0, right - gap), height);
}

QLabel* frmInfo::statusPanel(int panel) const {
    return panel >= 1 && panel <= panels_.size() ? panels_[panel - 1] : nullptr;
}

QAction* frmInfo::toolbarButton(int position) const {
    return position >= 1 && position <= toolbarButtons_.size() ? toolbarButtons_[position - 1] : nullptr;
}

// ---- Link to the feature dialogs -------------------------------------------------------

void frmInfo::setMainWindowEnabled(bool enabled) {
    setEnabled(enabled);
    if (!enabled) {
        // Disabling a window disables the dialogs it owns as well: the open ones go on working
        // above it.
        for (QDialog* dialog : findChildren<QDialog*>(Qt::FindDirectChildrenOnly)) {
            dialog->setEnabled(true);
        }
    }
}

void frmInfo::setStatusPanel(int panel, const QString& text) {
    if (QLabel* label = statusPanel(panel)) {
        label->setText(text);
    }
}

// ---- Load, activation, closing --------------------------------------------------------

void frmInfo::Load() {
    ui::applyWindowStyle(this);
    loadPlacement();

    imgPic[0]->setPixmap(ui::iltPic::picture(6));
    imgPic[1]->setPixmap(ui::iltPic::picture(13));
    imgPic[2]->setPixmap(ui::iltPic::picture(14));

    context_.session.ConfirmOnExit = true;
    context_.session.MainWindowLoaded = true;

    initListState();
    AddTreeView();

    // The saved place and size become the window's restored geometry; it opens maximized.
    setWindowState(windowState() | Qt::WindowMaximized);
}

void frmInfo::loadPlacement() {
    std::array<int, 4> values{};
    for (std::size_t i = 0; i < kPlacementKeys.size(); ++i) {
        const PlacementKey& k = kPlacementKeys[i];
        if (!context_.services.settings.contains(k.key)) {
            values[i] = k.fallback;
            continue;
        }
        bool ok = false;
        const double value = context_.services.settings.value(k.key).trimmed().toDouble(&ok);
        if (!ok) {
            return;  // a broken value leaves the window where it is
        }
        values[i] = qRound(value);
    }
    savedTwips_ = QRect(values[0], values[1], values[2], values[3]);
    const QRect outer = ui::twipsToPixels(*savedTwips_);
    const QSize border = frameGeometry().size() - size();
    move(outer.topLeft());
    resize(outer.size() - border);
    // The border is known only once the window is on the screen; the outer size is
    // corrected when the window first shows in its normal state, so that a window that is
    // closed and opened again keeps its size.
    placementToSettle_ = outer;
}

void frmInfo::settlePlacement() {
    if (!placementToSettle_ || !isVisible() ||
        (windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen))) {
        return;
    }
    const QRect outer = *placementToSettle_;
    placementToSettle_.reset();
    if (frameGeometry() != outer) {
        const QSize border = frameGeometry().size() - size();
        move(outer.topLeft());
        resize(outer.size() - border);
    }
    // Unless the minimum size or the screen kept it from the saved rectangle, the window is
    // now where the settings put it. The geometry inside the frame is what the user changes:
    // the frame itself may still change once the window manager has decorated the window.
    if (frameGeometry() == outer) {
        restoredGeometry_ = geometry();
    }
}

void frmInfo::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    QTimer::singleShot(0, this, &frmInfo::settlePlacement);
}

void frmInfo::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange) {
        QTimer::singleShot(0, this, &frmInfo::settlePlacement);
    }
}

void frmInfo::savePlacement() {
    if (isMinimized()) {
        return;
    }
    std::array<int, 4> values = edges(ui::pixelsToTwips(frameGeometry()));
    // What the user has not moved or resized since the window was restored is saved as it
    // was read: twips converted to pixels and back would drift by the rounding and by the
    // frame.
    if (savedTwips_ && restoredGeometry_ && windowState() == Qt::WindowNoState) {
        const std::array<int, 4> now = edges(geometry());
        const std::array<int, 4> restored = edges(*restoredGeometry_);
        const std::array<int, 4> read = edges(*savedTwips_);
        for (std::size_t i = 0; i < values.size(); ++i) {
            if (now[i] == restored[i]) {
                values[i] = read[i];
            }
        }
    }
    ui::Settings& settings = context_.services.settings;
    for (std::size_t i = 0; i < kPlacementKeys.size(); ++i) {
        settings.setValue(kPlacementKeys[i].key, QString::number(values[i]));
    }
    settings.sync();
}

bool frmInfo::event(QEvent* event) {
    if (event->type() == QEvent::WindowActivate) {
        Activate();
    }
    return QMainWindow::event(event);
}

void frmInfo::Activate() {
    // The notices show once per main window; the activation that follows the viewer's
    // closing finds the tag set, or the viewer still open.
    if (!tag_.isEmpty() || showingNotices_) {
        return;
    }
    {
        QScopedValueRollback showing(showingNotices_, true);
        showNoticeViewer();
    }
    tag_ = u"11"_s;
}

void frmInfo::showNoticeViewer() {
    if (context_.factory.showNoticeViewer) {
        context_.factory.showNoticeViewer(this);
    }
}

void frmInfo::showNoticeBoard() {
    (new frmNote(context_, this))->exec();
}

void frmInfo::closeEvent(QCloseEvent* event) {
    if (ui::hasOpenBox(this)) {
        event->ignore();  // a box of this window or of a dialog it owns is answered first
        return;
    }
    if (context_.session.ConfirmOnExit &&
        context_.services.prompter.ask(this, u"确认要退出吗?(Y/N)"_s, Prompter::Buttons::YesNo,
                                       Prompter::Icon::Information) != Prompter::Answer::Yes) {
        event->ignore();
        return;
    }
    event->accept();
    Unload();
    context_.windows.remove(this);
}

void frmInfo::Unload() {
    // The list's and the head counts' reading connections go first.
    listModel_->close();
    headCounter_->cancel();
    savePlacement();
    // Closes the windows opened after this one and stops here: this window is closing.
    app::CloseAllWindows(context_, false);
}

// ---- Commands ---------------------------------------------------------------------------

void frmInfo::Logout() {
    if (context_.services.prompter.ask(this, u"确认要注销用户吗?(Y/N)"_s, Prompter::Buttons::YesNo,
                                       Prompter::Icon::None) != Prompter::Answer::Yes) {
        return;
    }
    // This window closes below; what follows uses only the program's context.
    app::AppContext& context = context_;
    context.session.ConfirmOnExit = false;
    app::CloseAllWindows(context, false);
    app::Startup(context);
}

bool frmInfo::superUserOnly() {
    if (!context_.session.IsSuperUser) {
        context_.services.prompter.ask(this, u"权限不足"_s, Prompter::Buttons::Ok, Prompter::Icon::None);
    }
    return context_.session.IsSuperUser;
}

void frmInfo::NoticeBoard() {
    if (superUserOnly()) {
        showNoticeBoard();
    }
}

void frmInfo::LookupLists() {
    (new frmBasic(context_, this))->show();
}

void frmInfo::BackupRestore() {
    (new frmBak(context_, this))->show();
}

void frmInfo::ExportClients() {
    (new frmOutput(context_, this))->show();
}

void frmInfo::ImportClients() {
    if (superUserOnly()) {
        (new frmImport(context_, this))->show();
    }
}

void frmInfo::UserAccounts() {
    (new frmUser(context_, this))->show();
}

void frmInfo::CompanyInfo() {
    (new frmCroInfo(context_, this))->show();
}

void frmInfo::BranchAdmin() {
    (new frmManage(context_, this))->show();
}

void frmInfo::About() {
    setMainWindowEnabled(false);
    // Opened while this window is loaded, the login window is the About window; it enables
    // this window again when it closes.
    auto* about = new frmLogin(context_, this);
    about->show();
}

// ---- Layout and splitter ----------------------------------------------------------------

void frmInfo::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    Layout();
}

bool frmInfo::eventFilter(QObject* watched, QEvent* event) {
    if (watched == picMove) {
        return splitterEvent(event) || QMainWindow::eventFilter(watched, event);
    }
    if (watched == dgdmain && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            OpenSelected();
            return true;
        }
        // Ctrl+End goes to the list's last row, also while the grid is still taking its
        // rows in.
        if (key == Qt::Key_End && (static_cast<QKeyEvent*>(event)->modifiers() & Qt::ControlModifier)) {
            listModel_->completeRows();
        }
    }
    if (watched == centralWidget() && event->type() == QEvent::Resize) {
        Layout();
    }
    if (watched == staInfo && event->type() == QEvent::Resize) {
        placeStatusPanels();
    }
    return QMainWindow::eventFilter(watched, event);
}

void frmInfo::Layout() {
    if (isMinimized() || layingOut_) {
        return;
    }
    QScopedValueRollback guard(layingOut_, true);

    const QSize border = frameGeometry().size() - size();
    const QSize minimum =
        ui::twipsToPixels(QSize(mainwin::kMinOuterWidth, mainwin::kMinOuterHeight)) - border;
    if (minimumSize() != minimum) {
        setMinimumSize(minimum);
    }

    // The toolbar is docked along the top of the client area; the search bar overlaps its
    // lower edge a little.
    tbrMenu->setGeometry(0, 0, centralWidget()->width(), tbrMenu->sizeHint().height());

    mainwin::LayoutInput in;
    const QSize outer = ui::pixelsToTwips(frameGeometry().size());
    in.outerWidth = outer.width();
    in.outerHeight = outer.height();
    in.clientWidth = ui::pixelsToTwips(width());
    in.clientHeight = ui::pixelsToTwips(height() - centralWidget()->y());
    in.toolbarHeight = ui::pixelsToTwips(tbrMenu->height());
    in.treeWidth = treeWidth_;
    in.findBox = findBox_;
    in.fraFindHeight = ui::pixelsToTwips(fraFind->height());
    in.fraTvwHeight = ui::pixelsToTwips(fraTvw->height());
    in.fraEditHeight = ui::pixelsToTwips(fraEdit->height());
    const mainwin::LayoutResult out = mainwin::layout(in);

    if (out.outerResized) {
        resize(ui::twipsToPixels(out.outerSize) - border);
    }

    auto place = [](QWidget* widget, const std::optional<QRect>& twips) {
        if (twips) {
            widget->setGeometry(ui::twipsToPixels(*twips));
        }
    };
    place(fraFind, out.fraFind);
    place(tvwManage, out.tvwManage);
    place(picMove, out.picMove);
    place(txtFind, out.txtFind);
    place(cmdFind, out.cmdFind);
    place(dgdmain, out.dgdmain);
    place(fraTvw, out.fraTvw);
    place(fraEdit, out.fraEdit);
    for (int i = 0; i < cmdButton.size(); ++i) {
        place(cmdButton[i], out.cmdButton[static_cast<std::size_t>(i)]);
    }
}

bool frmInfo::splitterEvent(QEvent* event) {
    switch (event->type()) {
        case QEvent::MouseButtonPress: {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() == Qt::LeftButton) {
                picMove->setColor(kDragColour);
            }
            return true;
        }
        case QEvent::MouseMove: {
            // While dragging, only the bar follows the pointer.
            const auto* mouse = static_cast<QMouseEvent*>(event);
            if ((mouse->buttons() & Qt::LeftButton) && picMove->color() == kDragColour) {
                picMove->move(picMove->x() + qRound(mouse->position().x()), picMove->y());
            }
            return true;
        }
        case QEvent::MouseButtonRelease: {
            const int barLeft = ui::pixelsToTwips(picMove->x());
            const int left = mainwin::splitterLimit(barLeft, ui::pixelsToTwips(width()));
            picMove->setColor(palette().color(QPalette::Window));
            treeWidth_ = left;
            Layout();
            return true;
        }
        default:
            return false;
    }
}
