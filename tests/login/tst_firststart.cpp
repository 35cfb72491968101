// The first start's window with its real widgets: a new empty database, the demo database,
// an existing file, and cancelling; the files it makes and what follows.
#include <sys/stat.h>

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include "../support/FakeServices.h"
#include "../support/TempDatabase.h"
#include "../support/Typing.h"
#include "app/Session.h"
#include "db/Connection.h"
#include "db/Password.h"
#include "db/Schema.h"
#include "login/frmFirstStart.h"
#include "ui/Style.h"

using namespace Qt::StringLiterals;

namespace {

// Where an installed program keeps its database: a folder that is not there yet.
struct FirstApp : TestApp {
    // The database path lies two folders deep in an empty temporary folder, so neither share nor
    // Tavrell exists at the start. Opening the sign-in window is replaced by a count, which lets a
    // test see that it was asked for without building it.
    FirstApp() {
        session.ConnectionString = QDir(dir.path()).filePath(u"share/Tavrell/Data.mdb"_s);
        context.factory.showLogin = [this] { ++logins; };
    }
    // Gives null when the window does not get on the screen in time. Callers hold the result in a
    // QPointer, so QVERIFY(w) covers this, and the same pointer later turns null when the window
    // deletes itself.
    frmFirstStart* open() {
        auto* w = new frmFirstStart(context);
        w->show();
        return QTest::qWaitForWindowExposed(w) ? w : nullptr;
    }
    QString path() const { return session.ConnectionString; }
    QTemporaryDir dir;
    int logins = 0;
};

// The mask drops the file type and keeps the permission and set-id bits: a regular file with
// st_mode 0100600 gives 0600. When stat fails the result is -1, which equals no mode.
int modeOf(const QString& path) {
    struct stat s {};
    return ::stat(QFile::encodeName(path).constData(), &s) == 0 ? int(s.st_mode & 07777) : -1;
}

// Ctrl+A selects what the box holds, so the typed text replaces a preset value and is not added to
// it.
void typeInto(QLineEdit* box, const QString& text) {
    QTest::mouseClick(box, Qt::LeftButton);
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    typeText(box, text);
}

// Reads one value through a connection of its own, so a test sees what is in the file. The result
// of open() tests true on failure; that, a failed query or an empty result gives an invalid
// QVariant. The query is declared after the connection and so is destroyed before it.
QVariant scalar(const QString& path, const QString& sql) {
    db::Connection c;
    if (c.open(path, db::Connection::Mode::ReadOnly)) {
        return {};
    }
    QSqlQuery q(c.database());
    return q.exec(sql) && q.next() ? q.value(0) : QVariant();
}

}  // namespace

class tst_FirstStart : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { ui::applyApplicationStyle(*qApp); }
    void createsAnEmptyDatabase();
    void passwordsMustAgree_data();
    void passwordsMustAgree();
    void createsTheDemoDatabase();
    void opensAnExistingFile();
    void cancelEndsTheProgram_data();
    void cancelEndsTheProgram();
    void folderThatCannotBeMadeIsToldInChinese_data();
    void folderThatCannotBeMadeIsToldInChinese();
};

void tst_FirstStart::createsAnEmptyDatabase() {
    FirstApp app;
    QPointer<frmFirstStart> w = app.open();
    QVERIFY(w);
    QVERIFY(w->optCreate->isChecked());
    QVERIFY(w->lblInfo->text().contains(QDir::toNativeSeparators(app.path())));
    // Blanks around the account and company names are cut: the queries below expect 经理 and 华澜证券.
    // The blank inside the password stays part of it.
    typeInto(w->txtAdmin, u"  经理 "_s);
    typeInto(w->txtPassword, u"Pw 2026"_s);
    typeInto(w->txtConfirm, u"Pw 2026"_s);
    typeInto(w->txtCompany, u" 华澜证券 "_s);
    QTest::mouseClick(w->cmdOK, Qt::LeftButton);
    QTRY_VERIFY(!w);
    QCOMPARE(app.logins, 1);  // sign-in follows
    QCOMPARE(app.prompter.texts(), QStringList());
    // A whole Tavrell database, readable by its owner only, in a folder of its own.
    QCOMPARE(modeOf(app.path()), 0600);
    QCOMPARE(modeOf(QFileInfo(app.path()).absolutePath()), 0700);
    // Hidden files count too, so a journal or a half-made file left beside the database would fail
    // this.
    QCOMPARE(QDir(QFileInfo(app.path()).absolutePath()).entryList(QDir::Files | QDir::Hidden),
             QStringList{u"Data.mdb"_s});
    db::Connection c;
    QVERIFY(!c.open(app.path()));
    QCOMPARE(db::schema::missing(c), QStringList());
    c.close();
    QCOMPARE(scalar(app.path(), u"SELECT 用户名 FROM 系统管理员 WHERE 权限 = 1"_s).toString(), u"经理"_s);
    const QString hash = scalar(app.path(), u"SELECT 密码 FROM 系统管理员"_s).toString();
    QCOMPARE(db::password::verify(u"Pw 2026"_s, hash), db::password::Verdict::Match);
    QCOMPARE(scalar(app.path(), u"SELECT 公司名称 FROM 公司信息"_s).toString(), u"华澜证券"_s);
    QCOMPARE(scalar(app.path(), u"SELECT count(*) FROM 客户详细资料"_s).toInt(), 0);
}

void tst_FirstStart::passwordsMustAgree_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("confirm");
    QTest::addColumn<QString>("told");
    QTest::newRow("differ") << u"admin"_s << u"abc"_s << u"abd"_s
                            << u"新密码与确认密码输入不一致或都为空,请重新输入新密码!"_s;
    QTest::newRow("both empty") << u"admin"_s << QString() << QString()
                                << u"新密码与确认密码输入不一致或都为空,请重新输入新密码!"_s;
    // The name check sees the trimmed text: two blanks count as no name, although the passwords
    // agree.
    QTest::newRow("no name") << u"  "_s << u"abc"_s << u"abc"_s << u"用户名不能为空,请重新输入!"_s;
}

void tst_FirstStart::passwordsMustAgree() {
    QFETCH(QString, name);
    QFETCH(QString, password);
    QFETCH(QString, confirm);
    QFETCH(QString, told);
    FirstApp app;
    QPointer<frmFirstStart> w = app.open();
    QVERIFY(w);
    typeInto(w->txtAdmin, name);
    typeInto(w->txtPassword, password);
    typeInto(w->txtConfirm, confirm);
    QTest::keyClick(w->txtConfirm, Qt::Key_Return);  // the default button
    QCOMPARE(app.prompter.texts(), QStringList{told});
    QVERIFY(w->isVisible());
    QCOMPARE(app.logins, 0);
    // Refused input must stop before anything is written: no file, no sign-in, and the window
    // still open for another try.
    QVERIFY(!QFileInfo::exists(app.path()));
    w->close();
}

void tst_FirstStart::createsTheDemoDatabase() {
    FirstApp app;
    QPointer<frmFirstStart> w = app.open();
    QVERIFY(w);
    // A radio button reacts within its indicator and text, not across its full width, so the click
    // goes 8 pixels from the left edge at mid-height, where the indicator is, and not to the
    // centre.
    QTest::mouseClick(w->optDemo, Qt::LeftButton, {}, QPoint(8, w->optDemo->height() / 2));
    QVERIFY(w->optDemo->isChecked());
    QVERIFY(!w->txtCompany->isEnabled());
    // The account name is left as the window shows it; the check at the end finds the password
    // under admin.
    typeInto(w->txtPassword, u"演示 1"_s);
    typeInto(w->txtConfirm, u"演示 1"_s);
    QTest::mouseClick(w->cmdOK, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!w, 30000);
    QCOMPARE(app.logins, 1);
    QCOMPARE(scalar(app.path(), u"SELECT count(*) FROM 客户详细资料"_s).toInt(), 300);
    QVERIFY(scalar(app.path(), u"SELECT count(*) FROM 系统管理员"_s).toInt() > 1);
    const QString hash = scalar(app.path(), u"SELECT 密码 FROM 系统管理员 WHERE 用户名 = 'admin'"_s).toString();
    QCOMPARE(db::password::verify(u"演示 1"_s, hash), db::password::Verdict::Match);
}

void tst_FirstStart::opensAnExistingFile() {
    FirstApp app;
    TempDatabase existing;
    QPointer<frmFirstStart> w = app.open();
    QVERIFY(w);
    QTest::mouseClick(w->optOpen, Qt::LeftButton, {}, QPoint(8, w->optOpen->height() / 2));
    QVERIFY(!w->txtPassword->isEnabled());
    // Cancelled first: nothing changes.
    QTest::mouseClick(w->cmdOK, Qt::LeftButton);
    // app.files has no answer queued yet, which acts as a file dialog that was cancelled.
    QVERIFY(w->isVisible());
    QCOMPARE(app.logins, 0);
    app.files.answers = {existing.path()};
    QTest::mouseClick(w->cmdOK, Qt::LeftButton);
    QTRY_VERIFY(!w);
    QCOMPARE(app.files.titles, (QStringList{u"打开数据库"_s, u"打开数据库"_s}));
    QCOMPARE(app.logins, 1);
    QCOMPARE(app.session.ConnectionString, existing.path());
    QCOMPARE(app.settings->value(app::openedDatabaseKey()), existing.path());  // for the next start
    // The default path is built again from dir, because path() follows the session and now gives
    // the opened file. The default folder must not have been made on the way.
    QVERIFY(!QFileInfo::exists(QFileInfo(app.dir.filePath(u"share/Tavrell/Data.mdb"_s)).absolutePath()));
}

void tst_FirstStart::cancelEndsTheProgram_data() {
    QTest::addColumn<int>("how");  // 0 取消(&C), 1 Esc, 2 the title bar's close
    QTest::newRow("取消") << 0;
    QTest::newRow("Esc") << 1;
    QTest::newRow("title bar") << 2;
}

void tst_FirstStart::cancelEndsTheProgram() {
    QFETCH(int, how);
    FirstApp app;
    QPointer<frmFirstStart> w = app.open();
    QVERIFY(w);
    if (how == 0) {
        QTest::mouseClick(w->cmdCancel, Qt::LeftButton);
    } else if (how == 1) {
        QTest::keyClick(w, Qt::Key_Escape);
    } else {
        w->close();
    }
    QTRY_VERIFY(!w);
    QTRY_COMPARE(app.lastWindowClosedCalls, 1);  // no window is left: the program ends
    QCOMPARE(app.logins, 0);
    QVERIFY(!QFileInfo::exists(app.path()));
}

void tst_FirstStart::folderThatCannotBeMadeIsToldInChinese_data() {
    QTest::addColumn<QString>("file");  // a plain file where a folder on the way should be
    QTest::newRow("a file on the way") << u"share"_s;
    QTest::newRow("a file named as the folder") << u"share/Tavrell"_s;
}

// The data folder cannot be made: the message says why in Chinese, the system's own words
// ("Not a directory") only in the details; nothing is made and the window stays.
void tst_FirstStart::folderThatCannotBeMadeIsToldInChinese() {
    QFETCH(QString, file);
    FirstApp app;
    const QString blocker = QDir(app.dir.path()).filePath(file);
    // The blocker's parent must exist before the file can be written. For share it is the
    // temporary folder itself, and mkpath succeeds on a folder that is there; for share/Tavrell it
    // makes share first.
    QVERIFY(QDir().mkpath(QFileInfo(blocker).absolutePath()));
    QFile f(blocker);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();
    QPointer<frmFirstStart> w = app.open();
    QVERIFY(w);
    typeInto(w->txtPassword, u"Pw 1"_s);
    typeInto(w->txtConfirm, u"Pw 1"_s);
    QTest::mouseClick(w->cmdOK, Qt::LeftButton);
    QTRY_COMPARE(app.prompter.asked.size(), 1);
    const FakePrompter::Asked& box = app.prompter.asked.first();
    const QString folder = QDir::toNativeSeparators(QFileInfo(app.path()).absolutePath());
    // Both rows expect the same text, which names the whole target folder and not the entry that
    // is in the way.
    QCOMPARE(box.text, u"无法创建数据库 %1：无法建立它所在的文件夹 %2：路径中有一项不是文件夹"_s.arg(
                           QDir::toNativeSeparators(app.path()), folder));
    QCOMPARE(box.icon, ui::Prompter::Icon::Error);
    // errno 20 is ENOTDIR on Linux. It is expected in the second row too, where a plain mkdir on
    // the existing file would report EEXIST.
    QVERIFY2(box.detail.startsWith(u"errno 20: "_s), qPrintable(box.detail));
    QVERIFY(w->isVisible());
    QCOMPARE(app.logins, 0);
    QVERIFY(QFileInfo(blocker).isFile());
    w->close();
}

QTEST_MAIN(tst_FirstStart)
#include "tst_firststart.moc"
