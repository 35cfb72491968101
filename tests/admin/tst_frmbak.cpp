// The backup dialog with its real widgets on a real database, a file or a server's: both buttons, what they
// say, their failures, the list reloaded, the shared connection open again afterwards and the
// main window left enabled.
#include <QLabel>
#include <QPointer>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTimer>
#include <QtTest>
#include <memory>

#include "../support/FakeServices.h"
#include "../support/LegacyDatabases.h"
#include "../support/TempDatabase.h"
#include "../support/Typing.h"
#include "admin/frmBak.h"
#include "app/MainWindowLink.h"
#include "db/Backup.h"
#include "db/Schema.h"

using namespace Qt::StringLiterals;
using Icon = ui::Prompter::Icon;

namespace {

// The main window as the dialog sees it, recording what the dialog asks of it in order and
// how the dialog looked when the list was released, just before the copy.
class ListRecorder final : public app::MainWindowLink {
public:
    void setMainWindowEnabled(bool e) override { calls.append(e ? u"enable"_s : u"disable"_s); }
    void ManageLoad(int scope) override { calls.append(u"load %1"_s.arg(scope)); }
    void AddTreeView() override { calls.append(u"tree"_s); }
    void setStatusPanel(int, const QString&) override {}
    void setTreeNodeText(int, const QString&) override {}
    void releaseList() override {
        calls.append(u"release"_s);
        const QCursor* cursor = QApplication::overrideCursor();
        // Read at the moment of release, so it shows what the user sees when the work begins. With
        // no dialog set, or one already deleted, the first two words come out as "disabled" and
        // "-".
        duringCopy = u"%1 %2 %3"_s.arg(dialog && dialog->isEnabled() ? u"enabled"_s : u"disabled"_s,
                                       dialog && dialog->ProgressBar1->isVisible() ? u"progress"_s : u"-"_s,
                                       cursor && cursor->shape() == Qt::WaitCursor ? u"hourglass"_s : u"-"_s);
    }
    QStringList calls;
    QString duringCopy;
    QPointer<frmBak> dialog;
};

// A database with one 营业厅 and two customers, 1001 and 1002; the counts of 2 and 1 in the tests
// rest on these rows. TempDatabase is the first base, so it is built before TestApp and destroyed
// after it.
struct BakApp : TempDatabase, TestApp {
    BakApp() {
        exec(u"INSERT INTO 隶属营业厅 (id, 隶属营业厅, 上层营业厅, 层次) VALUES (1, '东区', '', 1)"_s);
        exec(
            u"INSERT INTO 客户详细资料 (客户编号, 姓名, 隶属营业厅) VALUES ('1001', '张伟', 1), ('1002', '李娜', 1)"_s);
        connectTo(path());
    }
    ListRecorder main;
    // The recorder learns of the dialog before it is shown, so that releaseList can look at it. A
    // window that is not exposed in time gives null, which the callers' QVERIFY(w) turns into a
    // failure.
    frmBak* open() {
        auto* w = new frmBak(context, &main);
        main.dialog = w;
        w->show();
        return QTest::qWaitForWindowExposed(w) ? w : nullptr;
    }
    // Both halves are needed: the session may have no shared connection at all, or hold one that
    // is closed.
    bool connected() { return session.hasSharedConnection() && session.sharedConnection().isOpen(); }
};

// Another program holding the database's exclusive lock for ms milliseconds (0: until its
// input closes).
struct LockHolder {
    QProcess process;
    // Returns true only once the helper has printed its ready line, so the test does not click
    // before the other program has reported. Anything else on that first line, or 30 seconds of
    // silence, counts as a failed start.
    bool start(const QString& path, int ms) {
        process.start(QString::fromUtf8(STEADY_WRITER), {path, u"lock"_s, QString::number(ms)});
        return process.waitForReadyRead(30000) && process.readLine() == "ready\n";
    }
    // Closing the helper's input ends a hold of 0 ms. A helper that has not finished 30 seconds
    // later is killed, so that it does not outlive the test.
    ~LockHolder() {
        process.closeWriteChannel();
        if (!process.waitForFinished(30000)) {
            process.kill();
            process.waitForFinished();
        }
    }
};

// Counts the paints of a widget that is asked to repaint every 50 ms.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* widget) : widget_(widget) {
        widget->installEventFilter(this);
        // Both the timer and the repaint that update() asks for need a running event loop, so a
        // blocked window thread adds nothing to the count.
        QObject::connect(&timer_, &QTimer::timeout, widget, qOverload<>(&QWidget::update));
        timer_.start(50);
    }
    int paints = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == widget_ && event->type() == QEvent::Paint) {
            ++paints;
        }
        // The counter only watches; returning true would keep the paint from the widget.
        return false;
    }

private:
    QWidget* widget_;
    QTimer timer_;
};

}  // namespace

// Every test builds its own BakApp and clicks the real buttons. The checks on messages and calls
// follow the click directly, so the dialog must have done its work and shown its message before
// mouseClick returns; only the reconnection after a lasting lock is waited for.
class tst_frmBak : public QObject {
    Q_OBJECT

private slots:
    void showsItsControls();
    void backupThenRestore();
    void failuresAreTold_data();
    void failuresAreTold();
    void refusedWhileAnotherWindowIsOpen();
    void restoreRefusedWhileAnotherDeskIsSignedIn();
    void restoreOfAnOlderBackupIsUpgraded();
    void waitsForAnotherProgramsLock_data();
    void waitsForAnotherProgramsLock();
    void closes_data();
    void closes();
};

void tst_frmBak::showsItsControls() {
    BakApp a;
    frmBak* w = a.open();
    QVERIFY(w);
    QCOMPARE(w->windowTitle(), u"备份与恢复"_s);
    QCOMPARE(w->SSTab1->count(), 2);
    QCOMPARE(w->SSTab1->tabText(0), u"备份"_s);
    QCOMPARE(w->SSTab1->tabText(1), u"恢复"_s);
    QCOMPARE(w->lblBak->text(), u"请点击下面按钮，以备份数据库"_s);
    QCOMPARE(w->lblRestore->text(), u"请点击下面按钮，以恢复数据库"_s);
    QCOMPARE(w->cmdBak->text(), u"备份"_s);
    QCOMPARE(w->Command1->text(), u"恢复"_s);
    QCOMPARE(w->cmdCancel->text(), u"关闭(&C)"_s);
    // The button must be found by its object name as well as through the member.
    QVERIFY(w->findChild<QPushButton*>(u"Command1"_s) == w->Command1);
    QVERIFY(!w->ProgressBar1->isVisible());
    QVERIFY(a.main.calls.isEmpty());  // the main window stays enabled
}

void tst_frmBak::backupThenRestore() {
    BakApp a;
    frmBak* w = a.open();
    QVERIFY(w);
    const QString backup = db::backupPathFor(a.path());
    QTest::mouseClick(w->cmdBak, Qt::LeftButton);
    QCOMPARE(a.prompter.texts(), QStringList{u"备份成功!"_s});
    QCOMPARE(a.prompter.asked.first().icon, Icon::Information);
    QCOMPARE(a.prompter.asked.first().title, u"Tavrell"_s);
    // The whole list is compared, so this fixes the order, release first and reload last, and also
    // fails if the dialog disables or enables the main window.
    QCOMPARE(a.main.calls, (QStringList{u"release"_s, u"load 1"_s}));
    QCOMPARE(a.main.duringCopy, u"disabled progress hourglass"_s);
    QVERIFY(a.connected());
    // Everything that duringCopy saw switched on for the work is undone again.
    QVERIFY(w->isEnabled() && !w->ProgressBar1->isVisible() && !QApplication::overrideCursor());
    QVERIFY(!db::checkBackup(backup));

    // Changed after the backup, then restored: as it was.
    a.exec(u"DELETE FROM 客户详细资料 WHERE 客户编号 = '1001'"_s);
    a.letGo();
    // Messages and calls of the backup are dropped, so that the checks below see those of the
    // restore alone.
    a.prompter.clear();
    a.main.calls.clear();
    clickTab(w->SSTab1, 1);
    QTest::mouseClick(w->Command1, Qt::LeftButton);
    QCOMPARE(a.prompter.texts(), QStringList{u"恢复成功!"_s});
    QCOMPARE(a.prompter.asked.first().icon, Icon::Information);
    QCOMPARE(a.main.calls, (QStringList{u"release"_s, u"load 1"_s}));
    QVERIFY(a.connected());
    // The deletion left one customer; two again means that the restored file is in place.
    QCOMPARE(a.count(u"客户详细资料"_s), 2);
    // The shared connection reads the restored file.
    QSqlQuery q(a.session.sharedConnection().database());
    QVERIFY(q.exec(u"SELECT count(*) FROM 客户详细资料"_s) && q.next());
    QCOMPARE(q.value(0).toInt(), 2);
    // A restore also leaves a file at this path; only its presence is checked here.
    QVERIFY(QFileInfo::exists(db::beforeRestorePathFor(a.path())));
}

void tst_frmBak::failuresAreTold_data() {
    QTest::addColumn<bool>("restore");
    // Only the start of the message, as the text after the colon varies.
    QTest::addColumn<QString>("said");
    QTest::newRow("restore without a backup") << true << u"恢复失败:备份文件不存在："_s;
    QTest::newRow("backup where bak is a file") << false << u"备份失败:无法建立备份文件夹："_s;
}

void tst_frmBak::failuresAreTold() {
    QFETCH(bool, restore);
    QFETCH(QString, said);
    BakApp a;
    if (!restore) {
        // Puts a plain file where the backup folder should be. If the backup belonged at d/bak/x,
        // d would be made as a folder and bak written as a file, so the dialog cannot create its
        // folder there.
        const QString folder = QFileInfo(db::backupPathFor(a.path())).absolutePath();
        QVERIFY(QDir().mkpath(QFileInfo(folder).absolutePath()));
        QFile bak(folder);
        QVERIFY(bak.open(QIODevice::WriteOnly));
    }
    frmBak* w = a.open();
    QVERIFY(w);
    QTest::mouseClick(restore ? w->Command1 : w->cmdBak, Qt::LeftButton);
    QCOMPARE(a.prompter.asked.size(), 1);
    QVERIFY2(a.prompter.asked.first().text.startsWith(said), qPrintable(a.prompter.asked.first().text));
    QCOMPARE(a.prompter.asked.first().icon, Icon::Error);
    // A failure takes the same path as a success: the list is released first and loaded again at
    // the end.
    QCOMPARE(a.main.calls, (QStringList{u"release"_s, u"load 1"_s}));
    QVERIFY(a.connected());
    QVERIFY(w->isEnabled());
    QCOMPARE(a.count(u"客户详细资料"_s), 2);
}

void tst_frmBak::refusedWhileAnotherWindowIsOpen() {
    BakApp a;
    frmBak* w = a.open();
    QVERIFY(w);
    QWidget other;  // an editor, say, with record sets on the shared connection
    a.windows.add(&other);
    QTest::mouseClick(w->cmdBak, Qt::LeftButton);
    QCOMPARE(a.prompter.texts(), QStringList{u"请先关闭其他窗口，再备份数据库。"_s});
    QCOMPARE(a.prompter.asked.first().icon, Icon::Exclamation);
    // No release was recorded, so the refusal comes before the list or the connection is touched.
    QVERIFY(a.main.calls.isEmpty());
    QVERIFY(a.connected());
    QVERIFY(!QFileInfo::exists(db::backupPathFor(a.path())));
    // Declared after a, other is destroyed first, so it is taken off the list while it still
    // exists.
    a.windows.remove(&other);
}

// On a server another desk signed in keeps the database from being restored under it: the
// dialog says so, and the database and this desk's connection stay.
void tst_frmBak::restoreRefusedWhileAnotherDeskIsSignedIn() {
    if (!onServer()) {
        QSKIP("a server's sessions");
    }
    BakApp a;
    frmBak* w = a.open();
    QVERIFY(w);
    QTest::mouseClick(w->cmdBak, Qt::LeftButton);
    a.exec(u"DELETE FROM 客户详细资料 WHERE 客户编号 = '1001'"_s);
    a.letGo();
    // This is the 1 connection that the message counts. It lives to the end of the test, so it is
    // still there when the restore is tried.
    OtherProgram desk(a.path());
    a.prompter.clear();
    clickTab(w->SSTab1, 1);
    QTest::mouseClick(w->Command1, Qt::LeftButton);
    QCOMPARE(
        a.prompter.texts(),
        QStringList{
            u"恢复失败:数据库正被其他用户使用（另有 1 个连接），无法恢复。请其他用户退出本程序后再试。"_s});
    QCOMPARE(a.prompter.asked.first().icon, Icon::Error);
    QVERIFY(a.connected());
    // One row, as the deletion left it; two would mean that the backup had been restored after
    // all.
    QCOMPARE(a.count(u"客户详细资料"_s), 1);
}

// A backup of an older version, brought back: upgraded apart from the window, and told.
void tst_frmBak::restoreOfAnOlderBackupIsUpgraded() {
    FILE_ONLY();
    BakApp a;
    const QString backup = db::backupPathFor(a.path());
    QVERIFY(QDir().mkpath(QFileInfo(backup).absolutePath()));
    // The old database is put straight at the backup's path, in place of one made with the dialog,
    // so the folder has to be made first.
    QVERIFY(legacy::make(legacy::Kind::Version1, backup));
    frmBak* w = a.open();
    QVERIFY(w);
    clickTab(w->SSTab1, 1);
    QTest::mouseClick(w->Command1, Qt::LeftButton);
    QCOMPARE(a.prompter.texts(),
             QStringList{u"恢复成功!\r\n数据库已从第1版升级到第%1版。升级前的数据库已保存为：%2.v1.bak"_s
                             .arg(db::schema::kUserVersion)
                             .arg(a.path())});
    QVERIFY(a.connected());
    QCOMPARE(a.scalar(u"PRAGMA user_version"_s).toInt(), db::schema::kUserVersion);
    // Customer 000001 is not among the rows of BakApp, so it can only have come from the old
    // backup.
    QCOMPARE(a.scalar(u"SELECT 姓名 FROM 客户详细资料 WHERE 客户编号 = '000001'"_s).toString(), u"张伟"_s);
}

void tst_frmBak::waitsForAnotherProgramsLock_data() {
    QTest::addColumn<int>("heldMs");  // 0: until the test lets it go
    QTest::newRow("a lock that goes within the wait") << 1500;
    QTest::newRow("a lock that stays") << 0;
}

// The backup waits for the lock apart from the window, which goes on painting; a lock that
// outlasts the wait is told in one message, and the dialog reconnects once it is gone.
void tst_frmBak::waitsForAnotherProgramsLock() {
    FILE_ONLY();
    QFETCH(int, heldMs);
    BakApp a;
    frmBak* w = a.open();
    QVERIFY(w);
    // Held by pointer so that the test can end the lock halfway with reset(). Declared after a, it
    // also lets go before the database is destroyed if a check fails early.
    auto holder = std::make_unique<LockHolder>();
    QVERIFY(holder->start(a.path(), heldMs));
    PaintCounter counter(w);
    QTest::mouseClick(w->cmdBak, Qt::LeftButton);
    // At one repaint every 50 ms, a lock of 1500 ms leaves room for about 30 paints. Asking for 10
    // allows for a slow machine, yet fails when the window stands still during the wait.
    QVERIFY2(counter.paints >= 10, qPrintable(QString::number(counter.paints)));
    QCOMPARE(a.prompter.asked.size(), 1);
    const QString told = a.prompter.asked.first().text;
    if (heldMs > 0) {
        QCOMPARE(told, u"备份成功!"_s);
        QCOMPARE(a.main.calls, (QStringList{u"release"_s, u"load 1"_s}));
        QVERIFY(a.connected());
        return;
    }
    // One message carries three things: the failed backup, the failed reconnection and the promise
    // to reconnect later.
    QVERIFY2(told.startsWith(u"备份失败:数据库正被其他程序锁定"_s) &&
                 told.contains(u"无法重新连接数据库:"_s) &&
                 told.endsWith(u"其他程序解除锁定后将自动重新连接。"_s),
             qPrintable(told));
    QCOMPARE(a.prompter.asked.first().icon, Icon::Error);
    // SQLite gives this text for a result without an error; as the detail it would say nothing
    // about the lock.
    QVERIFY2(!a.prompter.asked.first().detail.contains(u"not an error"_s),
             qPrintable(a.prompter.asked.first().detail));
    // Without a connection the list is not loaded; the load follows only after the reconnection,
    // as checked below.
    QCOMPARE(a.main.calls, QStringList{u"release"_s});
    QVERIFY(!a.connected());
    QVERIFY(w->isEnabled());
    holder.reset();  // the other program lets go
    // Runs the event loop while it polls, which lets the dialog reconnect by itself without
    // another click.
    QTRY_VERIFY_WITH_TIMEOUT(a.connected(), 10000);
    QCOMPARE(a.main.calls, (QStringList{u"release"_s, u"load 1"_s}));
    // Still the one message from before: the reconnection is not announced.
    QCOMPARE(a.prompter.asked.size(), 1);
}

void tst_frmBak::closes_data() {
    QTest::addColumn<bool>("escape");
    QTest::newRow("关闭") << false;
    QTest::newRow("Esc") << true;
}

void tst_frmBak::closes() {
    QFETCH(bool, escape);
    BakApp a;
    QPointer<frmBak> w = a.open();
    QVERIFY(w);
    if (escape) {
        QTest::keyClick(w, Qt::Key_Escape);
    } else {
        QTest::mouseClick(w->cmdCancel, Qt::LeftButton);
    }
    // The dialog deletes itself on closing, perhaps only once the event loop runs, so the guarded
    // pointer is polled until it turns null.
    QTRY_VERIFY(!w);
    QVERIFY(!a.main.calls.contains(u"disable"_s));
    QVERIFY(a.windows.list().isEmpty());
}

// Supplies main with a QApplication and runs the slots. The include after it brings in the
// meta-object code that a Q_OBJECT class declared in a .cpp file needs.
QTEST_MAIN(tst_frmBak)
#include "tst_frmbak.moc"
