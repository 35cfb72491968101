// The login dialog with its real widgets: connecting, the account list, the password rule,
// the failures, and the About window.
#include <QComboBox>
#include <QCryptographicHash>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTimer>
#include <QWindow>
#include <QtTest>
#include <optional>

#include "../support/FakeServices.h"
#include "../support/LegacyDatabases.h"
#include "../support/SpecialFiles.h"
#include "../support/TempDatabase.h"
#include "app/MainWindowLink.h"
#include "app/Session.h"
#include "db/Password.h"
#include "db/Schema.h"
#include "login/frmLogin.h"
#include "ui/Style.h"
#include "ui/WindowFrame.h"

using namespace Qt::StringLiterals;
using Icon = ui::Prompter::Icon;

namespace {

// Plays the main window behind the About box: it records whether the box has enabled or disabled
// it, owns a real widget to serve as parent, and ignores the calls that would change the tree or
// the status bar.
class FakeMainWindow : public app::MainWindowLink {
public:
    bool enabled = true;
    int enableCalls = 0;
    QWidget window;  // what owns the dialogs
    void setMainWindowEnabled(bool e) override {
        enabled = e;
        ++enableCalls;
    }
    void ManageLoad(int) override {}
    void AddTreeView() override {}
    void setTreeNodeText(int, const QString&) override {}
    void setStatusPanel(int, const QString&) override {}
    QWidget* ownerWindow() override { return &window; }
};

QByteArray digest(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256)
                                       : QByteArray();
}

}  // namespace

// Counts the times a window is taken off the screen.
class HideCounter : public QObject {
public:
    int count = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        count += event->type() == QEvent::Hide ? 1 : 0;
        return false;
    }
};

class TestLogin : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void connectsThenListsAccountsInOrder();
    void emptyPasswordIsRefusedBeforeAnyCheck();
    void wrongPasswordKeepsTheAccountAndClearsTheBox();
    void signsInWithTrimmedPassword_data();
    void signsInWithTrimmedPassword();
    void legacyClearPasswordIsReplacedByItsHash();
    void legacyClearPasswordSignsInWhenItCannotBeReplaced_data();
    void legacyClearPasswordSignsInWhenItCannotBeReplaced();
    void hashOfAbsurdCostIsNotComputed();
    void noAccountsRefusesEveryAttempt();
    void failedConnectionEndsTheProgram_data();
    void failedConnectionEndsTheProgram();
    void upgradeIsToldOnce();
    void unexpectedFailureKeepsTheDialog();
    void exitClosesEverything();
    void aboutModeNeverTouchesTheDatabase();
    void aboutWindowClosedByTheWindowManager();

private:
    frmLogin* connectedDialog();  // a dialog on the test database, past its timer

    // Both are made anew by init() before each test and deleted by cleanup(), so no account,
    // message or list of windows carries over.
    TestApp* t = nullptr;
    TempDatabase* d = nullptr;
    int mainWindowShown = 0;
};

void TestLogin::initTestCase() {
    ui::applyApplicationStyle(*qApp);  // the program's look, password boxes with "*"
}

void TestLogin::init() {
    t = new TestApp;
    d = new TempDatabase;
    t->session.ConnectionString = d->path();
    mainWindowShown = 0;
    t->context.factory.showMainWindow = [this] { ++mainWindowShown; };
    // The accounts are added out of order, zhang before admin, so the ascending list in the dialog
    // cannot come from insertion order. The last argument says whether the account is a super
    // user.
    d->addUser(u"zhang"_s, db::password::hash(u"Secret 1"_s), false);
    d->addUser(u"admin"_s, db::password::hash(u"管理员"_s), true);
    d->addUser(u"李明"_s, u"  Clear9 "_s, false);  // kept in clear by an older program
}

void TestLogin::cleanup() {
    // The app goes first, and with it the session that may still hold the shared connection, so
    // the file is no longer in use when the test database goes.
    delete t;
    delete d;
}

// Shows a dialog and waits until its load timer has stopped, the mark these tests use for the
// connecting stage being over. Callers do not delete the dialog; it deletes itself after closing.
frmLogin* TestLogin::connectedDialog() {
    auto* w = new frmLogin(t->context);
    w->show();
    if (!QTest::qWaitForWindowActive(w)) {
        w->activateWindow();
    }
    // QTRY_VERIFY leaves with a bare return on failure, which does not compile in a function that
    // has a result, so it sits in a lambda. A failure there is recorded, but this function still
    // returns w.
    [&] { QTRY_VERIFY(!w->tmrLoad->isActive()); }();
    return w;
}

void TestLogin::connectsThenListsAccountsInOrder() {
    auto* w = new frmLogin(t->context);
    // The window stays on the screen while it is rearranged: taken off and put back, it
    // would get the window manager's focus without Qt's activation.
    HideCounter hides;
    w->installEventFilter(&hides);
    w->show();
    QVERIFY(!w->isAboutMode());
    // An empty title bar: a caption of no text at all would show the program's name.
    QCOMPARE(w->windowTitle(), u" "_s);
    QCOMPARE(w->lblTitle->text(), u"欢迎使用Tavrell!\r\n正在检测网络..."_s);
    // No event loop has run since show(), so the 50 ms timer cannot have fired and this is still
    // the connecting stage.
    QVERIFY(w->tmrLoad->isActive());
    QCOMPARE(w->tmrLoad->interval(), 50);
    for (QWidget* hidden :
         std::initializer_list<QWidget*>{w->lblName, w->cboName, w->lblPassword, w->txtPassword, w->cmdOK,
                                         w->cmdExit, w->fraInfo, w->cmdCancel}) {
        QVERIFY2(hidden->isHidden(), qPrintable(hidden->objectName()));
    }
    const int connectingHeight = w->height();

    QTRY_VERIFY(w->cboName->isVisible());
    QCOMPARE(hides.count, 0);
    QVERIFY(!w->tmrLoad->isActive());
    QVERIFY(w->lblTitle->isHidden());
    QVERIFY(w->height() > connectingHeight);
    QStringList names;
    for (int i = 0; i < w->cboName->count(); ++i) {
        names.append(w->cboName->itemText(i));
    }
    QCOMPARE(names, (QStringList{u"admin"_s, u"zhang"_s, u"李明"_s}));  // ascending 用户名
    QCOMPARE(w->cboName->currentIndex(), 0);
    QVERIFY(!w->cboName->isEditable());
    QCOMPARE(w->txtPassword->echoMode(), QLineEdit::Password);
    QCOMPARE(w->txtPassword->maxLength(), 50);
    QVERIFY(w->txtPassword->text().isEmpty());
    QCOMPARE(w->focusWidget(), w->txtPassword);
    // Four characters, the blank included, show as four asterisks; the box is emptied again before
    // the rest.
    QTest::keyClicks(w->txtPassword, u"ab c"_s);
    QCOMPARE(w->txtPassword->displayText(), u"****"_s);
    w->txtPassword->clear();
    QVERIFY(w->cmdOK->isDefault());
    QCOMPARE(w->cmdOK->text(), u"登录(&L)"_s);
    QCOMPARE(w->cmdExit->text(), u"退出(&Q)"_s);
    QVERIFY(t->prompter.asked.isEmpty());
}

// An empty box gets a message of its own, without an icon, instead of the wrong-password one, and
// the dialog stays open.
void TestLogin::emptyPasswordIsRefusedBeforeAnyCheck() {
    frmLogin* w = connectedDialog();
    QTest::mouseClick(w->cmdOK, Qt::LeftButton);
    QCOMPARE(t->prompter.texts(), QStringList{u"输入密码不能为空!"_s});
    QCOMPARE(t->prompter.asked[0].icon, Icon::None);
    QCOMPARE(t->prompter.asked[0].title, u"Tavrell"_s);
    QVERIFY(w->isVisible());
    QCOMPARE(mainWindowShown, 0);
}

void TestLogin::wrongPasswordKeepsTheAccountAndClearsTheBox() {
    frmLogin* w = connectedDialog();
    // Index 1 is zhang, whose password is Secret 1. The list starts on index 0, admin, so a choice
    // lost after the refusal would show below.
    w->cboName->setCurrentIndex(1);
    QTest::keyClicks(w->txtPassword, u"secret 1"_s);  // case matters
    QTest::keyClick(w->txtPassword, Qt::Key_Return);  // Enter is the default button
    QCOMPARE(t->prompter.texts(), QStringList{u"密码错误!"_s});
    QCOMPARE(t->prompter.asked[0].icon, Icon::Error);
    QCOMPARE(w->cboName->currentText(), u"zhang"_s);
    QVERIFY(w->txtPassword->text().isEmpty());
    QCOMPARE(w->focusWidget(), w->txtPassword);
    QCOMPARE(mainWindowShown, 0);
    // The user can try again without limit.
    for (int i = 0; i < 3; ++i) {
        w->txtPassword->setText(u"nope"_s);
        QTest::mouseClick(w->cmdOK, Qt::LeftButton);
    }
    // One refusal from the Enter key and three from the loop: 1 + 3 = 4 messages, and the fifth
    // try, with the right password, still gets in.
    QCOMPARE(t->prompter.asked.size(), 4);
    w->txtPassword->setText(u"Secret 1"_s);
    QTest::mouseClick(w->cmdOK, Qt::LeftButton);
    QCOMPARE(mainWindowShown, 1);
}

void TestLogin::signsInWithTrimmedPassword_data() {
    QTest::addColumn<QString>("account");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("superUser");
    QTest::newRow("ordinary, blanks around") << u"zhang"_s << u"  Secret 1  "_s << false;
    QTest::newRow("super user, Chinese password") << u"admin"_s << u"管理员"_s << true;
}

void TestLogin::signsInWithTrimmedPassword() {
    QFETCH(QString, account);
    QFETCH(QString, typed);
    QFETCH(bool, superUser);
    frmLogin* w = connectedDialog();
    QPointer<frmLogin> alive(w);
    w->cboName->setCurrentText(account);
    w->txtPassword->setText(typed);
    QTest::mouseClick(w->cmdOK, Qt::LeftButton);
    QVERIFY(t->prompter.asked.isEmpty());
    QCOMPARE(t->session.CurrentUserName, account);
    QCOMPARE(t->session.IsSuperUser, superUser);
    QCOMPARE(mainWindowShown, 1);
    // The dialog leaves the window list at once, but the object is deleted later from the event
    // loop, so the pointer has to be waited for.
    QVERIFY(!t->windows.contains(w));  // the dialog closed
    QTRY_VERIFY(alive.isNull());
}

void TestLogin::legacyClearPasswordIsReplacedByItsHash() {
    frmLogin* w = connectedDialog();
    w->cboName->setCurrentText(u"李明"_s);
    w->txtPassword->setText(u"clear9"_s);  // case-sensitive
    QTest::mouseClick(w->cmdOK, Qt::LeftButton);
    QCOMPARE(t->prompter.texts(), QStringList{u"密码错误!"_s});
    QCOMPARE(d->scalar(u"SELECT 密码 FROM 系统管理员 WHERE 用户名 = '李明'"_s).toString(), u"  Clear9 "_s);

    // The stored text has blanks around it and the typed word has none, yet they match, so the
    // clear-text comparison trims the stored side as well. The hash then written is that of the
    // trimmed word, as verify() shows.
    w->txtPassword->setText(u"Clear9"_s);
    QTest::mouseClick(w->cmdOK, Qt::LeftButton);
    QCOMPARE(mainWindowShown, 1);
    const QString stored = d->scalar(u"SELECT 密码 FROM 系统管理员 WHERE 用户名 = '李明'"_s).toString();
    QVERIFY2(stored.startsWith(u"$argon2id$"_s), qPrintable(stored));
    QCOMPARE(db::password::verify(u"Clear9"_s, stored), db::password::Verdict::Match);
    QCOMPARE(d->count(u"系统管理员"_s), 3);

    // The next sign-in checks the hash.
    t->session.releaseSharedObjects();
    frmLogin* again = connectedDialog();
    again->cboName->setCurrentText(u"李明"_s);
    again->txtPassword->setText(u" Clear9"_s);
    QTest::mouseClick(again->cmdOK, Qt::LeftButton);
    QCOMPARE(mainWindowShown, 2);
    QCOMPARE(t->prompter.asked.size(), 1);
}

void TestLogin::legacyClearPasswordSignsInWhenItCannotBeReplaced_data() {
    QTest::addColumn<QString>("why");
    QTest::newRow("another program writes") << u"locked"_s;
    QTest::newRow("read-only") << u"read-only"_s;
}

void TestLogin::legacyClearPasswordSignsInWhenItCannotBeReplaced() {
    QFETCH(QString, why);
    FILE_ONLY();  // a file another program locks, or one that cannot be written
    frmLogin* w = connectedDialog();
    // Another program writing: a write lock, which lets readers in.
    std::optional<OtherProgram> other;
    if (why == u"locked"_s) {
        // The lock is taken after the dialog has connected, so it bears on the sign-in alone.
        // SQLite grants one writer at a time: the account can still be read, but the update that
        // would store the hash meets a busy database.
        other.emplace(d->path());
        QVERIFY(other->exec(u"BEGIN IMMEDIATE"_s));  // the sign-in does not wait for it
    } else {
        // query_only belongs to one connection and not to the file, so it has to be set once the
        // dialog has opened the shared one, and it ends when that connection is released below.
        t->session.sharedConnection().exec(u"PRAGMA query_only = ON"_s);
    }
    w->cboName->setCurrentText(u"李明"_s);
    QTest::keyClicks(w->txtPassword, u"Clear9"_s);
    QTest::keyClick(w->txtPassword, Qt::Key_Return);
    QVERIFY(t->prompter.asked.isEmpty());
    QCOMPARE(mainWindowShown, 1);
    QCOMPARE(t->session.CurrentUserName, u"李明"_s);
    // Ends the other program, if there is one, and its lock with it; otherwise the second sign-in
    // could not write the hash either.
    other.reset();
    QCOMPARE(d->scalar(u"SELECT 密码 FROM 系统管理员 WHERE 用户名 = '李明'"_s).toString(), u"  Clear9 "_s);

    // The next sign-in that can write it replaces it.
    t->session.releaseSharedObjects();
    frmLogin* again = connectedDialog();
    again->cboName->setCurrentText(u"李明"_s);
    QTest::keyClicks(again->txtPassword, u"Clear9"_s);
    QTest::keyClick(again->txtPassword, Qt::Key_Return);
    QCOMPARE(mainWindowShown, 2);
    QVERIFY(d->scalar(u"SELECT 密码 FROM 系统管理员 WHERE 用户名 = '李明'"_s)
                .toString()
                .startsWith(u"$argon2id$"_s));
}

// The time cost t is 4294967295, the largest 32-bit number. Such a hash is refused from its
// parameters: the user gets the ordinary wrong-password message at once, and the cost is named in
// its detail.
void TestLogin::hashOfAbsurdCostIsNotComputed() {
    // Four thousand million passes would keep the window busy for good.
    d->exec(u"UPDATE 系统管理员 SET 密码 = ? WHERE 用户名 = 'zhang'"_s,
            {u"$argon2id$v=19$m=8,t=4294967295,p=1$c29tZXNhbHRzb21lc2FsdA$"
             u"rBHc8OCxDXiTM1e6OgH4ttCfzJiClEnMAKmuH8RRCAY"_s});
    frmLogin* w = connectedDialog();
    w->cboName->setCurrentText(u"zhang"_s);
    QTest::keyClicks(w->txtPassword, u"Secret 1"_s);
    QTest::keyClick(w->txtPassword, Qt::Key_Return);
    QCOMPARE(t->prompter.texts(), QStringList{u"密码错误!"_s});
    QVERIFY2(t->prompter.asked[0].detail.contains(u"t=4294967295"_s),
             qPrintable(t->prompter.asked[0].detail));
    QCOMPARE(mainWindowShown, 0);
    QVERIFY(w->txtPassword->text().isEmpty());
}

void TestLogin::noAccountsRefusesEveryAttempt() {
    d->exec(u"DELETE FROM 系统管理员"_s);
    frmLogin* w = connectedDialog();
    QCOMPARE(w->cboName->count(), 0);
    QCOMPARE(w->cboName->currentIndex(), -1);
    // Three blanks are not an empty box, so both tries get the wrong-password message and not the
    // one for an empty password, although trimming would leave nothing of the second.
    for (const QString& typed : {u"x"_s, u"   "_s}) {
        w->txtPassword->setText(typed);
        QTest::mouseClick(w->cmdOK, Qt::LeftButton);
    }
    QCOMPARE(t->prompter.texts(), (QStringList{u"密码错误!"_s, u"密码错误!"_s}));
    QCOMPARE(mainWindowShown, 0);
}

// The codes are SQLite's result codes: 14 cannot open, 26 not a database, 11 corrupt, 1 general
// error. Entries that are no regular file are reported with 14 as well and told apart by the text.
void TestLogin::failedConnectionEndsTheProgram_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("says");  // what the description must say, when it matters
    QTest::newRow("missing file") << u"missing"_s << 14 << u"数据库文件不存在"_s;
    QTest::newRow("not a database") << u"text"_s << 26 << QString();
    QTest::newRow("truncated") << u"truncated"_s << 11 << QString();
    QTest::newRow("without the tables") << u"bare"_s << 1 << QString();
    // Entries that are there but no regular file: refused before anything reads them.
    QTest::newRow("a FIFO") << u"fifo"_s << 14 << u"数据库文件不是普通文件（是命名管道）"_s;
    QTest::newRow("a socket") << u"socket"_s << 14 << u"数据库文件不是普通文件（是套接字）"_s;
    QTest::newRow("a device") << u"device"_s << 14 << u"数据库文件不是普通文件（是设备）"_s;
    QTest::newRow("a folder") << u"folder"_s << 14 << u"数据库文件不是普通文件（是文件夹）"_s;
    QTest::newRow("a link loop") << u"loop"_s << 14 << u"数据库文件是无法跟随的符号链接（链接形成循环）"_s;
    QTest::newRow("a link to nothing")
        << u"dangling"_s << 14 << u"数据库文件是符号链接，它指向的文件不存在"_s;
}

void TestLogin::failedConnectionEndsTheProgram() {
    FILE_ONLY();  // files that are not whole databases
    QFETCH(QString, kind);
    QFETCH(int, code);
    QFETCH(QString, says);
    QString path = d->path();
    std::optional<SpecialEntry> special;
    std::optional<HeldFifo> held;  // a read of the FIFO neither waits nor goes unnoticed
    if (QStringList{u"fifo"_s, u"socket"_s, u"folder"_s, u"loop"_s, u"dangling"_s}.contains(kind)) {
        path = d->dir() + u"/特殊.mdb"_s;
        special.emplace(kind, path);
        QVERIFY(special->made());
        if (kind == u"fifo"_s) {
            held.emplace(path);
            QVERIFY(held->held());
        }
    } else if (kind == u"device"_s) {
        path = u"/dev/null"_s;
    } else if (kind == u"missing"_s) {
        path = d->dir() + u"/不存在/Data.mdb"_s;
    } else if (kind == u"text"_s) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("not a database\n");
    } else if (kind == u"truncated"_s) {
        // 100 rows of 500 characters, at 3 bytes each in UTF-8, make about 150,000 bytes, so
        // cutting 4096 from the end leaves a readable header whose page count is larger than the
        // file.
        for (int i = 0; i < 100; ++i) {
            d->exec(u"INSERT INTO Note (Note) VALUES (?)"_s, {QString(500, u'告')});
        }
        QFile f(path);
        QVERIFY(f.resize(f.size() - 4096));
    } else {
        // This leaves a valid SQLite file without its view and tables: it opens, and the failure
        // comes from what it lacks. column() returns the names as a list before the first table is
        // dropped.
        d->exec(u"DROP VIEW v客户详细资料"_s);
        for (const QVariant& table : d->column(u"SELECT name FROM sqlite_master WHERE type = 'table'"_s)) {
            d->exec(u"DROP TABLE \""_s + table.toString() + u'"');
        }
    }
    t->session.ConnectionString = path;
    // exists() follows links, so for the loop and the dangling link it is false here and must be
    // false afterwards; a connection that created the missing file would be caught by the
    // comparison below.
    const bool existed = QFile::exists(path);
    // A hash is taken of plain files alone; reading the FIFO here would itself disturb what held
    // watches.
    const bool regular = QFileInfo(path).isFile() && kind != u"device"_s;
    const QByteArray before = regular ? digest(path) : QByteArray();

    auto* w = new frmLogin(t->context);
    w->show();
    QTRY_COMPARE(t->prompter.asked.size(), 1);
    const FakePrompter::Asked& a = t->prompter.asked[0];
    QVERIFY2(a.text.startsWith(u"错误:"_s + QString::number(code) + u"\r\n"_s), qPrintable(a.text));
    QVERIFY(a.text.endsWith(u"\r\n请设置数据库连接项或与网络管理员联系!"_s));
    QVERIFY2(a.text.contains(says), qPrintable(a.text));
    QCOMPARE(a.icon, Icon::Exclamation);
    QCOMPARE(a.title, u"Tavrell"_s);
    QVERIFY(t->session.ConnectionFailed);
    // The status passed in is 0, but a failed connection turns the program's exit status into 1.
    QCOMPARE(app::exitStatus(t->session, 0), 1);
    QCOMPARE(t->windows.count(), 0);
    QTRY_COMPARE(t->lastWindowClosedCalls, 1);  // no window is left: the program ends
    QCOMPARE(QFile::exists(path), existed);
    if (regular) {
        QCOMPARE(digest(path), before);
    }
    if (held) {
        QVERIFY(held->untouched());
    }
    QCOMPARE(mainWindowShown, 0);
}

// The upgrade of a file with many clients runs behind a progress window while the window's
// thread goes on.
void TestLogin::upgradeIsToldOnce() {
    const QString path = d->dir() + u"/旧版.mdb"_s;
    QVERIFY(legacy::make(legacy::Kind::Version1, path));
    {
        // The file is filled through a connection of its own, in a block, so that the query and
        // the database object are gone before removeDatabase(); Qt warns when a connection is
        // removed while still in use.
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"filler"_s);
        db.setDatabaseName(path);
        QSqlQuery q(db);
        // The recursive query counts from 1 to 30000 and numbers the clients L0000001 to L0030000,
        // enough to keep the upgrade running while the timer below looks.
        QVERIFY(
            db.open() &&
            q.exec(
                u"WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 30000) "
                "INSERT INTO 客户详细资料 (客户编号, 姓名, 隶属营业厅) SELECT printf('L%07d', i), '客户' || i, 1 FROM n"_s));
    }
    QSqlDatabase::removeDatabase(u"filler"_s);
    t->session.ConnectionString = path;
    QStringList shown;  // what the progress window said while the upgrade ran
    QTimer watch;
    // A timer of interval 0 fires whenever the event loop has handled what was waiting, so entries
    // in shown prove that the window's thread kept handling events during the upgrade.
    connect(&watch, &QTimer::timeout, [&] {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (auto* p = qobject_cast<QProgressDialog*>(top); p && p->objectName() == u"prgUpgrade"_s &&
                                                               p->isVisible() &&
                                                               p->windowModality() == Qt::WindowModal) {
                // framed as the sign-in window is: nothing on its title bar to minimise it by
                shown.append(ui::hasDialogFrame(p) ? p->labelText() : u"(framed as any window)"_s);
            }
        }
    });
    watch.start(0);
    frmLogin* w = connectedDialog();
    watch.stop();
    QVERIFY(!shown.isEmpty());
    QCOMPARE(shown.first(), u"正在升级数据库，请稍候..."_s);
    // The version is put in for %1 first and the path added after it, so a percent sign in the
    // path cannot be taken for a place marker.
    QCOMPARE(t->prompter.texts(),
             QStringList{u"数据库已从第1版升级到第%1版。\r\n升级前的数据库已保存为："_s.arg(
                             db::schema::kUserVersion) +
                         path + u".v1.bak"_s});
    QCOMPARE(t->prompter.asked[0].icon, Icon::Information);
    QCOMPARE(t->prompter.asked[0].parent, w);
    QVERIFY(w->cboName->count() > 0);

    // The file is at the current version now, so the second dialog connects without another
    // message and the count stays at 1.
    t->session.releaseSharedObjects();
    w->close();
    connectedDialog();
    QCOMPARE(t->prompter.asked.size(), 1);
}

void TestLogin::unexpectedFailureKeepsTheDialog() {
    frmLogin* w = connectedDialog();
    // Renaming the table under the connected dialog makes the sign-in query fail for a reason
    // other than the password. That is reported under a title of its own, and the dialog stays
    // open.
    d->exec(u"ALTER TABLE 系统管理员 RENAME TO 旧账户"_s);
    w->txtPassword->setText(u"管理员"_s);
    QTest::mouseClick(w->cmdOK, Qt::LeftButton);
    QCOMPARE(t->prompter.asked.size(), 1);
    QCOMPARE(t->prompter.asked[0].title, u"运行错误"_s);
    QCOMPARE(t->prompter.asked[0].icon, Icon::Exclamation);
    QVERIFY(t->prompter.asked[0].text.startsWith(u"错误："_s));
    QVERIFY(w->isVisible());
    QVERIFY(t->windows.contains(w));
    QCOMPARE(mainWindowShown, 0);
}

void TestLogin::exitClosesEverything() {
    frmLogin* w = connectedDialog();
    QTest::mouseClick(w->cmdExit, Qt::LeftButton);
    QCOMPARE(t->windows.count(), 0);
    // Leaving gives up the shared connection and closes the last window, and the program ends
    // through that; the count of endProgram calls stays at 0.
    QVERIFY(!t->session.hasSharedConnection());
    QTRY_COMPARE(t->lastWindowClosedCalls, 1);
    QCOMPARE(t->endProgramCalls, 0);
}

void TestLogin::aboutModeNeverTouchesTheDatabase() {
    t->session.MainWindowLoaded = true;
    t->session.CurrentUserName = u"admin"_s;
    // The path names no file, so an attempt to connect would bring the failure message; the empty
    // prompter below shows that there was none.
    t->session.ConnectionString = d->dir() + u"/absent.mdb"_s;
    FakeMainWindow main;
    // Made with a main window behind it and the session marked as loaded, the same class comes up
    // as the About box. It disables the main window while open and enables it again on closing.
    auto* w = new frmLogin(t->context, &main);
    w->show();
    QVERIFY(w->isAboutMode());
    QVERIFY(!main.enabled);
    QCOMPARE(w->windowTitle(), u"关于..."_s);
    QCOMPARE(w->lblInfo[1]->text(),
             u"此版本为测试版,目前数据库结构设计很简单,程序代码未优化,能完成基本的录入、查询功能!\r\n"_s);
    QVERIFY(w->lblInfo[0]->text().isEmpty());
    QVERIFY(w->lblTitle->text().isEmpty());
    QVERIFY(w->fraInfo->isVisible());
    QVERIFY(w->cmdCancel->isVisible());
    QVERIFY(w->txtPassword->isHidden());
    QVERIFY(w->cboName->isHidden());
    QVERIFY(!w->tmrLoad->isActive());
    QTest::qWait(120);  // past the timer's interval: still nothing connects
    QVERIFY(!t->session.hasSharedConnection());
    QVERIFY(t->prompter.asked.isEmpty());
    QTest::keyClick(w, Qt::Key_Escape);  // no close box, and Escape does not close it either
    QVERIFY(w->isVisible());

    QTest::mouseClick(w->cmdCancel, Qt::LeftButton);
    QVERIFY(main.enabled);
    QVERIFY(!t->windows.contains(w));
    QCOMPARE(t->session.CurrentUserName, u"admin"_s);  // nobody signed out
    QVERIFY(t->session.MainWindowLoaded);
}

void TestLogin::aboutWindowClosedByTheWindowManager() {
    t->session.MainWindowLoaded = true;
    FakeMainWindow main;
    // The main window has to be on the screen first: its native window handle, compared below with
    // the dialog's transient parent, is created when it is shown.
    main.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main.window));
    auto* w = new frmLogin(t->context, &main);
    QPointer<frmLogin> alive = w;
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    // Owned by the main window: kept above it by the window manager, out of the task bar.
    QCOMPARE(w->parentWidget(), &main.window);
    QCOMPARE(w->windowHandle()->transientParent(), main.window.windowHandle());
    QVERIFY(!(w->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
    QVERIFY(!main.enabled);

    // Closing the QWindow takes the path of a window manager's request and not that of cmdCancel.
    // The main window must be enabled again on this path too, or the user would be left with a
    // window that takes no input.
    w->windowHandle()->close();  // the title bar's close button, Alt+F4
    QTRY_VERIFY(!t->windows.contains(w));
    QVERIFY(main.enabled);
    QTRY_VERIFY(alive.isNull());
}

QTEST_MAIN(TestLogin)
#include "tst_login.moc"
