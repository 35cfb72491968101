#include "admin/frmBak.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <algorithm>

#include "app/MainWindowLink.h"
#include "db/Apart.h"
#include "db/Backup.h"
#include "db/Connection.h"
#include "db/Schema.h"
#include "ui/Prompter.h"
#include "ui/Style.h"
#include "ui/Twips.h"

using namespace Qt::StringLiterals;

namespace {

// The client area of the window, in twips.
constexpr int kWidthTwips = 4800;
constexpr int kHeightTwips = 3000;
constexpr int kButtonWidth = 1200;
constexpr int kButtonHeight = 400;
// How long the dialog waits, apart from the window, for another program's lock on the
// database to go before it tells the user; and how often it looks again afterwards.
constexpr int kLockWaitMs = 5000;
constexpr int kReconnectIntervalMs = 500;

}  // namespace

frmBak::frmBak(app::AppContext& context, app::MainWindowLink* mainWindow)
    : FeatureDialog(context, mainWindow, u"frmBak"_s, u"备份与恢复"_s) {
    SSTab1 = ui::placeTwips(new QTabWidget(this), 120, 120, kWidthTwips - 240, 2160);
    SSTab1->setObjectName(u"SSTab1"_s);
    const auto addTab = [this](const QString& caption, const QString& text, const QString& labelName,
                               const QString& button, const QString& buttonName, QLabel** label,
                               QPushButton** command) {
        auto* page = new QWidget(SSTab1);
        *label = ui::placeTwips(new QLabel(text, page), 240, 360, kWidthTwips - 720, 300);
        (*label)->setObjectName(labelName);
        (*label)->setAlignment(Qt::AlignCenter);
        *command = ui::placeTwips(new QPushButton(button, page), (kWidthTwips - 240 - kButtonWidth) / 2, 960,
                                  kButtonWidth, kButtonHeight);
        (*command)->setObjectName(buttonName);
        (*command)->setAutoDefault(false);
        SSTab1->addTab(page, caption);
    };
    addTab(u"备份"_s, u"请点击下面按钮，以备份数据库"_s, u"lblBak"_s, u"备份"_s, u"cmdBak"_s, &lblBak,
           &cmdBak);
    addTab(u"恢复"_s, u"请点击下面按钮，以恢复数据库"_s, u"lblRestore"_s, u"恢复"_s, u"Command1"_s,
           &lblRestore, &Command1);

    ProgressBar1 = ui::placeTwips(new QProgressBar(this), 120, 2460, kWidthTwips - 480 - kButtonWidth, 300);
    ProgressBar1->setObjectName(u"ProgressBar1"_s);
    ProgressBar1->setRange(0, 100);
    ProgressBar1->hide();
    cmdCancel = ui::placeTwips(new QPushButton(u"关闭(&C)"_s, this), kWidthTwips - 120 - kButtonWidth, 2400,
                               kButtonWidth, kButtonHeight);
    cmdCancel->setObjectName(u"cmdCancel"_s);
    cmdCancel->setAutoDefault(false);

    connect(cmdBak, &QPushButton::clicked, this, [this] { run(Operation::Backup); });
    connect(Command1, &QPushButton::clicked, this, [this] { run(Operation::Restore); });
    connect(cmdCancel, &QPushButton::clicked, this, &QWidget::close);
    tmrReconnect = new QTimer(this);
    tmrReconnect->setObjectName(u"tmrReconnect"_s);
    tmrReconnect->setInterval(kReconnectIntervalMs);
    connect(tmrReconnect, &QTimer::timeout, this, &frmBak::tryReconnect);

    setFixedSizeTwips(kWidthTwips, kHeightTwips);
    // The main window stays enabled: only the style of the opening steps.
    ui::applyWindowStyle(this);
    // What a backup or restore killed with the program left beside the files.
    db::removeBackupLeftovers(context_.session.ConnectionString);
}

void frmBak::run(Operation operation) {
    using ui::Prompter;
    Prompter& prompter = context_.services.prompter;
    const bool backup = operation == Operation::Backup;
    // Another window may hold record sets on the shared connection, which the copy closes
    // and replaces: they would be left on a connection that is gone.
    const QList<QWidget*> open = context_.windows.list();
    const QWidget* owner = mainWindow_ ? mainWindow_->ownerWindow() : nullptr;
    if (std::any_of(open.cbegin(), open.cend(), [&](const QWidget* w) { return w != this && w != owner; })) {
        prompter.ask(this,
                     backup ? u"请先关闭其他窗口，再备份数据库。"_s : u"请先关闭其他窗口，再恢复数据库。"_s,
                     Prompter::Buttons::Ok, Prompter::Icon::Exclamation);
        return;
    }
    busy_ = true;
    setEnabled(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    ProgressBar1->setValue(0);
    ProgressBar1->show();

    const QString database = context_.session.ConnectionString;
    if (mainWindow_) {
        mainWindow_->releaseList();
    }
    context_.session.releaseSharedObjects();
    const auto progress = [this](int percent) { ProgressBar1->setValue(percent); };
    const db::DbError e = backup ? db::backupDatabaseApart(database, db::backupPathFor(database), progress)
                                 : db::restoreDatabaseApart(db::backupPathFor(database), database, progress);
    // The connection and the list would wait for a lock on the window's thread: the wait
    // runs apart, and they open when the database can be read.
    // A restored backup of an older version is upgraded there too, with its safety copy.
    db::DbError locked;
    int upgradedFrom = -1;
    QString safetyCopy;
    db::runApart(u"wait for the database"_s, [&] {
        locked = db::waitUntilReadable(database, kLockWaitMs);
        if (!locked && !backup) {
            locked = db::upgradeIfOlder(
                database,
                [this](int percent) {
                    QMetaObject::invokeMethod(
                        ProgressBar1, [this, percent] { ProgressBar1->setValue(percent); },
                        Qt::QueuedConnection);
                },
                &upgradedFrom, &safetyCopy);
        }
    });
    QCoreApplication::removePostedEvents(ProgressBar1);
    const db::DbError reopened = locked ? locked : context_.session.sharedConnection().open(database);
    if (!reopened && mainWindow_) {
        mainWindow_->ManageLoad(1);
    }

    ProgressBar1->hide();
    QApplication::restoreOverrideCursor();
    setEnabled(true);
    busy_ = false;
    // One message says what happened, the lost connection with it.
    QString text = e ? (backup ? u"备份失败:"_s : u"恢复失败:"_s) + e.description
                     : (backup ? u"备份成功!"_s : u"恢复成功!"_s);
    QString detail = e.detail;
    if (upgradedFrom >= 0) {
        text += u"\r\n数据库已从第%1版升级到第%2版。升级前的数据库已保存为：%3"_s.arg(upgradedFrom)
                    .arg(db::schema::kUserVersion)
                    .arg(QDir::toNativeSeparators(safetyCopy));
    }
    if (reopened) {
        text += u"\r\n无法重新连接数据库:"_s + reopened.description;
        if (db::isLockFailure(reopened.code)) {
            text += u"\r\n其他程序解除锁定后将自动重新连接。"_s;
            tmrReconnect->start();
        }
        detail += (detail.isEmpty() ? QString() : u"\n"_s) + reopened.detail;
    }
    prompter.ask(this, text, Prompter::Buttons::Ok,
                 e || reopened ? Prompter::Icon::Error : Prompter::Icon::Information, ui::applicationTitle(),
                 detail);
}

bool frmBak::reconnect() {
    if (context_.session.sharedConnection().open(context_.session.ConnectionString)) {
        return false;
    }
    tmrReconnect->stop();
    if (mainWindow_) {
        mainWindow_->ManageLoad(1);
    }
    return true;
}

void frmBak::tryReconnect() {
    // A look that does not wait: the window goes on meanwhile.
    if (!busy_ && !db::waitUntilReadable(context_.session.ConnectionString, 0)) {
        reconnect();
    }
}

void frmBak::closeEvent(QCloseEvent* event) {
    FeatureDialog::closeEvent(event);
    // The main window must not be left without its connection: a last try.
    if (event->isAccepted() && tmrReconnect->isActive()) {
        reconnect();
    }
}
