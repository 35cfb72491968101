#include "login/frmLogin.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <cstdio>

#include "app/MainWindowLink.h"
#include "app/Session.h"
#include "db/Apart.h"
#include "db/Password.h"
#include "db/Schema.h"
#include "db/Text.h"
#include "jet/JetFile.h"
#include "jet/JetImport.h"
#include "ui/ErrorBox.h"
#include "ui/Style.h"
#include "ui/Twips.h"
#include "ui/WindowFrame.h"

namespace {

constexpr int kWidthTwips = 4800;
// The heights are those of the whole window; the title bar takes about this much of them.
constexpr int kTitleBarTwips = 420;
constexpr int kConnectingHeight = 1600;
constexpr int kChoosingHeight = 2600;
constexpr int kAboutHeight = 3780;

// Runs work apart from the window behind a progress window of its own, which the percents
// work reports move on.
void runBehindProgress(QWidget* parent, const QString& thread, const QString& name, const QString& label,
                       const std::function<void(const std::function<void(int)>&)>& work) {
    QProgressDialog progress(label, QString(), 0, 100, parent);
    progress.setObjectName(name);
    ui::setDialogFrame(&progress, ui::FrameBox::None);
    progress.setWindowTitle(ui::applicationTitle());
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(0);
    progress.setValue(0);
    const std::function<void(int)> report = [&progress](int percent) {
        QMetaObject::invokeMethod(&progress, [&progress, percent] { progress.setValue(percent); },
                                  Qt::QueuedConnection);
    };
    db::runApart(thread, [&] { work(report); });
    QCoreApplication::removePostedEvents(&progress);  // progress the work posted and that no longer matters
    progress.close();
}

}  // namespace

frmLogin::frmLogin(app::AppContext& context, app::MainWindowLink* mainWindow)
    : QDialog(mainWindow ? mainWindow->ownerWindow() : nullptr),
      context_(context),
      mainWindow_(mainWindow) {
    setObjectName(QStringLiteral("frmLogin"));
    ui::setDialogFrame(this, ui::FrameBox::None);
    setAttribute(Qt::WA_DeleteOnClose);
    setFont(ui::windowFont(QStringLiteral("宋体"), 9));

    Label1 =
        ui::placeTwips(new QLabel(QStringLiteral("Tavrell系统"), this), 240, 120, kWidthTwips - 480, 480);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setFont(ui::windowFont(QStringLiteral("隶书"), 18));
    Label1->setAlignment(Qt::AlignCenter);

    lblTitle = ui::placeTwips(new QLabel(this), 480, 660, kWidthTwips - 960, 560);
    lblTitle->setObjectName(QStringLiteral("lblTitle"));
    lblTitle->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    lblName = ui::placeTwips(new QLabel(QStringLiteral("用户名:"), this), 480, 780, 900, 300);
    lblName->setObjectName(QStringLiteral("lblName"));
    cboName = ui::placeTwips(new QComboBox(this), 1440, 720, 2760, 360);
    cboName->setObjectName(QStringLiteral("cboName"));
    cboName->setEditable(false);
    lblPassword = ui::placeTwips(new QLabel(QStringLiteral("密  码:"), this), 480, 1260, 900, 300);
    lblPassword->setObjectName(QStringLiteral("lblPassword"));
    txtPassword = ui::placeTwips(new QLineEdit(this), 1440, 1200, 2760, 360);
    txtPassword->setObjectName(QStringLiteral("txtPassword"));
    txtPassword->setEchoMode(QLineEdit::Password);
    txtPassword->setMaxLength(50);
    lblName->setBuddy(cboName);
    lblPassword->setBuddy(txtPassword);

    cmdOK = ui::placeTwips(new QPushButton(QStringLiteral("登录(&L)"), this), 1440, 1680, 1260, 400);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setDefault(true);
    cmdExit = ui::placeTwips(new QPushButton(QStringLiteral("退出(&Q)"), this), 2940, 1680, 1260, 400);
    cmdExit->setObjectName(QStringLiteral("cmdExit"));
    cmdExit->setAutoDefault(false);

    fraInfo = ui::placeTwips(new QGroupBox(this), 240, 720, kWidthTwips - 480, 1980);
    fraInfo->setObjectName(QStringLiteral("fraInfo"));
    for (int i = 0; i < 2; ++i) {
        auto* label =
            ui::placeTwips(new QLabel(fraInfo), 180, 240 + i * 360, kWidthTwips - 840, i == 0 ? 300 : 1320);
        label->setObjectName(QStringLiteral("lblInfo_%1").arg(i));
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        lblInfo.append(label);
    }
    cmdCancel = ui::placeTwips(new QPushButton(QStringLiteral("关闭(&C)"), this), kWidthTwips - 1500, 2820,
                               1260, 400);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    cmdCancel->setAutoDefault(false);

    for (QWidget* w :
         std::initializer_list<QWidget*>{lblName, cboName, lblPassword, txtPassword, cmdOK, cmdExit}) {
        w->hide();
    }

    tmrLoad = new QTimer(this);
    tmrLoad->setObjectName(QStringLiteral("tmrLoad"));
    tmrLoad->setInterval(50);
    connect(tmrLoad, &QTimer::timeout, this, &frmLogin::Connect);
    connect(cmdOK, &QPushButton::clicked, this, &frmLogin::cmdOK_Click);
    connect(cmdExit, &QPushButton::clicked, this, &frmLogin::cmdExit_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmLogin::cmdCancel_Click);

    app::registerWindow(context_.windows, this);
    Load();
}

frmLogin::~frmLogin() = default;

void frmLogin::setHeightTwips(int twips) {
    setFixedSize(ui::twipsToPixels(QSize(kWidthTwips, twips - kTitleBarTwips)));
    if (const QScreen* screen = this->screen()) {
        move(screen->availableGeometry().center() - rect().center());
    }
}

void frmLogin::Load() {
    ui::applyWindowStyle(this);
    aboutMode_ = context_.session.MainWindowLoaded;
    if (aboutMode_) {
        if (mainWindow_) {
            mainWindow_->setMainWindowEnabled(false);
        }
        tmrLoad->stop();
        setWindowTitle(QStringLiteral("关于..."));
        lblInfo[1]->setText(
            QStringLiteral(
                "此版本为测试版,目前数据库结构设计很简单,程序代码未优化,能完成基本的录入、查询功能!") +
            QStringLiteral("\r\n"));
        setHeightTwips(kAboutHeight);
        return;
    }
    tmrLoad->start();
    // The caption stays empty; a window without a title would show the program's name.
    setWindowTitle(QStringLiteral(" "));
    setHeightTwips(kConnectingHeight);
    lblInfo[0]->hide();
    lblInfo[1]->hide();
    fraInfo->hide();
    cmdCancel->hide();
    lblTitle->setText(QStringLiteral("欢迎使用") + ui::applicationTitle() +
                      QStringLiteral("!\r\n正在检测网络..."));
}

bool frmLogin::ConvertJet() {
    using ui::Prompter;
    Prompter& prompter = context_.services.prompter;
    const QString shown = QDir::toNativeSeparators(connectedTo_);
    if (prompter.ask(this,
                     QStringLiteral("数据库文件 %1 是 Jet 格式（.mdb）的数据库，本程序不能直接打开。\r\n"
                                    "是否将它转换为本程序的数据库？原文件将保留在它旁边，名为 %2。")
                         .arg(shown, QFileInfo(jet::keptName(connectedTo_)).fileName()),
                     Prompter::Buttons::YesNo, Prompter::Icon::Exclamation, ui::applicationTitle()) !=
        Prompter::Answer::Yes) {
        return false;
    }
    jet::ImportResult result;
    QString keptAs;
    const QString path = connectedTo_;
    runBehindProgress(this, QStringLiteral("convert"), QStringLiteral("prgConvert"),
                      QStringLiteral("正在转换数据库，请稍候..."),
                      [&](const std::function<void(int)>& report) {
                          result = jet::convertInPlace(path, &keptAs, report);
                      });
    if (!result.ok()) {
        prompter.ask(this, QStringLiteral("转换失败:") + result.error, Prompter::Buttons::Ok, Prompter::Icon::Error,
                     ui::applicationTitle());
        return false;
    }
    QString told = QStringLiteral("转换完成。原数据库已保存为：%1").arg(QDir::toNativeSeparators(keptAs));
    QStringList detail;
    for (const jet::TableCount& t : result.tables) {
        detail.append(QStringLiteral("%1：%2 行").arg(t.table).arg(t.written));
    }
    for (const QString& kept : result.keptAsTheyWere) {
        detail.append(QStringLiteral("照原样保留：") + kept);
    }
    for (const QString& table : result.missingTables) {
        detail.append(QStringLiteral("旧数据库中没有表：") + table);
    }
    prompter.ask(this, told, Prompter::Buttons::Ok, Prompter::Icon::Information, ui::applicationTitle(),
                 detail.join(u'\n'));
    return true;
}

db::DbError frmLogin::UpgradeApart(int* upgradedFrom, QString* safetyCopy) {
    // A large file's upgrade takes seconds: it runs apart from the window behind a progress
    // window, as the conversion does; the shared connection then opens the upgraded file.
    const int version = db::schema::versionOf(connectedTo_);
    if (version < 0 || version >= db::schema::kUserVersion) {
        return {};  // nothing to upgrade, or what the shared connection's open will tell
    }
    db::DbError error;
    const QString path = connectedTo_;
    runBehindProgress(this, QStringLiteral("upgrade"), QStringLiteral("prgUpgrade"),
                      QStringLiteral("正在升级数据库，请稍候..."),
                      [&](const std::function<void(int)>& report) {
                          error = db::upgradeIfOlder(path, report, upgradedFrom, safetyCopy);
                      });
    return error;
}

void frmLogin::Connect() {
    tmrLoad->stop();  // connects once
    app::SessionState& session = context_.session;
    connectedTo_ = session.ConnectionString;
    if (jet::isJetFile(connectedTo_) && !ConvertJet()) {
        session.ConnectionFailed = true;
        close();  // no window is left, so the program ends
        return;
    }
    int upgradedFrom = -1;
    QString safetyCopy;
    db::DbError error = UpgradeApart(&upgradedFrom, &safetyCopy);
    if (!error) {
        error = session.sharedConnection().open(connectedTo_, db::Connection::Mode::ReadWrite);
    }
    if (!error && upgradedFrom < 0) {
        upgradedFrom = session.sharedConnection().upgradedFrom();
        safetyCopy = session.sharedConnection().safetyCopyPath();
    }
    if (!error) {
        db::Recordset& accounts = session.sharedRecordset();
        accounts.close();
        error = accounts.open({QStringLiteral("系统管理员"), {}, {}, {QStringLiteral("用户名")}});
    }
    if (error) {
        session.ConnectionFailed = true;
        // Told on the error output too: a start from a terminal or a script reads it there.
        std::fputs(("Tavrell: " + error.text().toUtf8() + '\n').constData(), stderr);
        std::fflush(stderr);
        context_.services.prompter.ask(
            this,
            QStringLiteral("错误:") + QString::number(error.code) + QStringLiteral("\r\n") +
                error.description + QStringLiteral("\r\n") +
                QStringLiteral("请设置数据库连接项或与网络管理员联系!"),
            ui::Prompter::Buttons::Ok, ui::Prompter::Icon::Exclamation, ui::applicationTitle(), error.detail);
    }
    if (session.ConnectionFailed) {
        session.releaseSharedObjects();
        close();  // no window is left, so the program ends
        return;
    }
    // Not painted while it is rearranged, but kept on the screen: a window unmapped and
    // mapped again is given the X focus by the window manager without Qt taking it as
    // activated, and the password box would show no focus.
    setUpdatesEnabled(false);
    lblTitle->hide();
    for (QWidget* w : std::initializer_list<QWidget*>{lblName, lblPassword, txtPassword, cmdOK, cmdExit}) {
        w->show();
    }
    setHeightTwips(kChoosingHeight);
    LoadUserList();
    cboName->show();
    setUpdatesEnabled(true);
    activateWindow();
    repaint();
    if (cboName->count() > 0) {
        cboName->setCurrentIndex(0);
    }
    txtPassword->setFocus();
    // Once: the file is of the current version from now on.
    if (upgradedFrom >= 0) {
        context_.services.prompter.ask(
            this,
            QStringLiteral("数据库已从第%1版升级到第%2版。\r\n升级前的数据库已保存为：%3")
                .arg(upgradedFrom)
                .arg(db::schema::kUserVersion)
                .arg(QDir::toNativeSeparators(safetyCopy)),
            ui::Prompter::Buttons::Ok, ui::Prompter::Icon::Information);
    }
}

void frmLogin::LoadUserList() {
    db::Recordset& accounts = context_.session.sharedRecordset();
    int index = 0;
    if (!accounts.isOpen()) {
        ui::showRunError(context_.services.prompter, this, db::kSqliteMisuse, QStringLiteral("记录集未打开"));
        return;
    }
    while (!accounts.isEOF()) {
        cboName->insertItem(index, accounts.text(QStringLiteral("用户名")));
        ++index;
        accounts.moveNext();
    }
}

void frmLogin::cmdOK_Click() {
    if (txtPassword->text().isEmpty()) {
        context_.services.prompter.ask(this, QStringLiteral("输入密码不能为空!"), ui::Prompter::Buttons::Ok,
                                       ui::Prompter::Icon::None);
        txtPassword->setFocus();
        return;
    }
    app::SessionState& session = context_.session;
    db::Recordset& account = session.sharedRecordset();
    account.close();
    const QString typed = txtPassword->text();
    db::DbError error =
        account.open({QStringLiteral("系统管理员"),
                      {},
                      {db::Condition::equals(QStringLiteral("用户名"), cboName->currentText())},
                      {}});
    if (error) {
        ui::showRunError(context_.services.prompter, this, error.code, error.description, error.detail);
        return;
    }
    db::password::Verdict verdict = db::password::Verdict::NoMatch;
    QString refusal;
    if (account.isEOF()) {
        db::password::spendVerificationTime(typed);  // an unknown name costs what a wrong password does
    } else {
        verdict = db::password::verify(typed, account.text(QStringLiteral("密码")), &refusal);
    }
    if (verdict == db::password::Verdict::NoMatch) {
        context_.services.prompter.ask(this, QStringLiteral("密码错误!"), ui::Prompter::Buttons::Ok,
                                       ui::Prompter::Icon::Error, ui::applicationTitle(), refusal);
        txtPassword->clear();
        txtPassword->setFocus();
        return;
    }
    if (verdict == db::password::Verdict::MatchLegacyClear) {
        replaceClearPassword(account, typed);
    }
    session.CurrentUserName = db::trimBlanks(cboName->currentText());
    session.IsSuperUser = account.value(QStringLiteral("权限")).toBool();
    txtPassword->clear();
    close();
    if (context_.factory.showMainWindow) {
        context_.factory.showMainWindow();
    }
}

void frmLogin::replaceClearPassword(db::Recordset& account, const QString& typed) {
    // A password kept in clear text is replaced by its hash as soon as it has been proven. The
    // sign-in needs nothing written: when the file cannot take it now (read-only, another
    // program writing), the proven password signs in all the same, without waiting for the
    // other program, and a later sign-in writes the hash.
    db::Connection& connection = context_.session.sharedConnection();
    const int wait = connection.busyTimeout();
    connection.setBusyTimeout(0);
    const QString hashed = db::password::hash(typed);
    if (hashed.isEmpty() || account.setValue(QStringLiteral("密码"), hashed) || account.update()) {
        account.cancelUpdate();
    }
    connection.setBusyTimeout(wait);
}

void frmLogin::cmdExit_Click() {
    app::CloseAllWindows(context_, false);
}

void frmLogin::cmdCancel_Click() {
    close();
}

void frmLogin::closeEvent(QCloseEvent* event) {
    if (ui::hasOpenBox(this)) {
        event->ignore();  // the box is answered first; the window must not go away under it
        return;
    }
    event->accept();
    tmrLoad->stop();
    // However the About window closes (关闭, the title bar, Alt+F4), the main window works again.
    if (aboutMode_ && mainWindow_) {
        mainWindow_->setMainWindowEnabled(true);
    }
    context_.windows.remove(this);
}

void frmLogin::keyPressEvent(QKeyEvent* event) {
    // The window has no close box: Escape must not close it behind the program's back.
    if (event->key() == Qt::Key_Escape) {
        event->ignore();
        return;
    }
    QDialog::keyPressEvent(event);
}
