// Start-up and the closing of every window.
#include <QCloseEvent>
#include <QPointer>
#include <QTemporaryDir>
#include <QtTest>
#include <functional>

#include "../support/FakeServices.h"
#include "../support/TempDatabase.h"
#include "app/Session.h"

using namespace Qt::StringLiterals;

namespace {

// A window of the program as the registry sees it: it may refuse to close, and it may run
// something while it closes (the main window closes every other window then).
class Window : public QWidget {
public:
    // Registers before showing, so the window is in the registry by the time it is visible. The
    // registry is held by reference and must outlive the window, because closeEvent calls back
    // into it.
    Window(app::OpenWindows& registry, QString name) : registry_(registry) {
        setObjectName(name);
        app::registerWindow(registry_, this);
        show();
    }
    bool refuse = false;
    // Runs before the event is accepted and before the window leaves the registry, so a
    // CloseAllWindows called from here still meets this window in the list.
    std::function<void()> whileClosing;
    // Counts refused requests too. Zero therefore proves that nobody asked the window to close,
    // not merely that it stayed open.
    int closeRequests = 0;

protected:
    // A refusal returns early: whileClosing doesn't run and the window stays registered, which is
    // what the refusal tests look for in names().
    void closeEvent(QCloseEvent* event) override {
        ++closeRequests;
        if (refuse) {
            event->ignore();
            return;
        }
        if (whileClosing) {
            whileClosing();
        }
        event->accept();
        // Comes last so that the window counts as open for as long as its closing work runs. An
        // accepted close only hides the widget; the object lives on until Windows deletes it.
        registry_.remove(this);
    }

private:
    app::OpenWindows& registry_;
};

// The windows a test opens, deleted when the test ends, closed or not.
class Windows {
public:
    explicit Windows(app::OpenWindows& registry) : registry_(registry) {}
    ~Windows() {
        // QPointer turns null if a window was destroyed elsewhere, and deleting null does nothing,
        // so no window is deleted twice. The tests declare this object after their TestApp, so it
        // is destroyed first, while the registry is still there.
        for (const QPointer<Window>& w : made_) {
            delete w.data();
        }
    }
    // The returned pointer is for the test to use; ownership stays with this object.
    Window* open(const QString& name) {
        auto* w = new Window(registry_, name);
        made_.append(w);
        return w;
    }

private:
    app::OpenWindows& registry_;
    QList<QPointer<Window>> made_;
};

// Keeps the order of the registry's list, which the tests expect to be oldest first: opening
// "first" and then "refusing" gives exactly that sequence.
QStringList names(const app::OpenWindows& registry) {
    QStringList out;
    for (QWidget* w : registry.list()) {
        out.append(w->objectName());
    }
    return out;
}

}  // namespace

class TestSession : public QObject {
    Q_OBJECT
private slots:
    void startupResetsFlagsAndOpensTheLogin();
    void databasePathChoice_data();
    void databasePathChoice();
    void closingTheOnlyWindowEndsTheProgramOnItsOwn();
    void closesNewestFirstAndReleasesSharedObjects();
    void aRefusingWindowStopsTheRoutine();
    void endProgramClosesPastARefusal();
    void fromTheMainWindowsClosingItStopsAtTheMainWindow();
    void sharedObjectsComeBackAfterRelease();
    void endingOnARefusedDatabaseIsAFailure();
    void firstStartWithoutADatabase_data();
    void firstStartWithoutADatabase();
};

void TestSession::startupResetsFlagsAndOpensTheLogin() {
    TestApp t;
    // Both flags start out true, the opposite of what is expected afterwards, so the checks below
    // can't pass on default values.
    t.session.MainWindowLoaded = true;
    t.session.ConnectionFailed = true;
    t.context.databaseFile = u"/srv/数据/Data.mdb"_s;
    int logins = 0;
    t.context.factory.showLogin = [&] { ++logins; };
    QCOMPARE(app::Startup(t.context), app::StartupResult::Started);
    QCOMPARE(logins, 1);
    QVERIFY(!t.session.MainWindowLoaded);
    QVERIFY(!t.session.ConnectionFailed);
    QCOMPARE(t.session.ConnectionString, u"/srv/数据/Data.mdb"_s);
    QVERIFY(t.prompter.asked.isEmpty());
    // Again after a logout: the same connection string, the login once more.
    QCOMPARE(app::Startup(t.context), app::StartupResult::Started);
    QCOMPARE(logins, 2);
    QCOMPARE(t.session.ConnectionString, u"/srv/数据/Data.mdb"_s);
}

void TestSession::databasePathChoice_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("environment");
    QTest::addColumn<QString>("programFolder");  // build: a writable folder; installed; missing
    QTest::addColumn<QString>("expected");       // BUILD and DATA stand for the folders
    QTest::addColumn<bool>("given");
    const QStringList plain = {u"tavrell"_s};
    QTest::newRow("beside the program in its build folder") << plain << QString() << u"build"_s
                                                            << u"BUILD/Data.mdb"_s << false;
    QTest::newRow("installed: the user's data folder") << plain << QString() << u"installed"_s
                                                       << u"DATA/Tavrell/Data.mdb"_s << false;
    QTest::newRow("a folder that cannot be written") << plain << QString() << u"missing"_s
                                                     << u"DATA/Tavrell/Data.mdb"_s << false;
    QTest::newRow("environment") << plain << u"/data/客户.mdb"_s << u"installed"_s << u"/data/客户.mdb"_s << true;
    QTest::newRow("option wins") << QStringList{u"tavrell"_s, u"--database"_s, u"/tmp/a.mdb"_s}
                                 << u"/data/b.mdb"_s << u"build"_s << u"/tmp/a.mdb"_s << true;
    QTest::newRow("option with =") << QStringList{u"tavrell"_s, u"--database=/tmp/c.mdb"_s} << QString()
                                   << u"build"_s << u"/tmp/c.mdb"_s << true;
    // With nothing after it, the option counts as not given: the choice falls back to the build
    // folder and given stays false.
    QTest::newRow("option without value") << QStringList{u"tavrell"_s, u"--database"_s} << QString()
                                          << u"build"_s << u"BUILD/Data.mdb"_s << false;
}

void TestSession::databasePathChoice() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, environment);
    QFETCH(QString, programFolder);
    QFETCH(QString, expected);
    QFETCH(bool, given);
    QTemporaryDir build;
    QTemporaryDir data;
    // The user's data folder is moved to a temporary one for the call, which makes the expected
    // DATA path predictable and keeps the real folder out of the test.
    const QByteArray savedData = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", QFile::encodeName(data.path()));
    // An empty column means the variable is absent. It has to be removed, or a value set in the
    // tester's own shell would decide the result.
    if (environment.isEmpty()) {
        qunsetenv("TAVRELL_DATABASE");
    } else {
        qputenv("TAVRELL_DATABASE", environment.toUtf8());
    }
    // The "missing" folder is a name under the temporary folder that is never created, so nothing
    // can be written there.
    const QString folder = programFolder == u"missing"_s ? build.path() + u"/没有"_s : build.path();
    // For "installed" the program folder and the install folder are the same path, which leads to
    // the data folder. For "build" they differ and the folder is writable, so the database is
    // expected beside the program.
    const QString installed = programFolder == u"installed"_s ? build.path() : u"/usr/bin"_s;
    const app::DatabaseLocation location = app::databaseLocation(arguments, folder, installed);
    // The environment is put back before the comparisons, because a failing QCOMPARE returns at
    // once and would leave the changes to later rows.
    qunsetenv("TAVRELL_DATABASE");
    qputenv("XDG_DATA_HOME", savedData);
    QCOMPARE(location.path, QString(expected).replace(u"BUILD"_s, build.path()).replace(u"DATA"_s, data.path()));
    QCOMPARE(location.given, given);
}

void TestSession::firstStartWithoutADatabase_data() {
    QTest::addColumn<bool>("given");      // named by --database or TAVRELL_DATABASE
    QTest::addColumn<bool>("exists");     // a file at that place
    QTest::addColumn<QString>("opened");  // the file a first start opened: none, there, gone
    QTest::addColumn<QString>("shown");   // first / login
    QTest::addColumn<QString>("connectsTo");  // default / opened
    QTest::newRow("no database: the first start") << false << false << u"none"_s << u"first"_s << u"default"_s;
    QTest::newRow("a database there") << false << true << u"there"_s << u"login"_s << u"default"_s;
    QTest::newRow("a file opened earlier") << false << false << u"there"_s << u"login"_s << u"opened"_s;
    QTest::newRow("a file opened earlier, gone since") << false << false << u"gone"_s << u"first"_s << u"default"_s;
    // A database named explicitly wins even when missing: the earlier opened file exists here, yet
    // the login is expected with the named path.
    QTest::newRow("named but missing: its connect failure") << true << false << u"there"_s << u"login"_s
                                                            << u"default"_s;
}

void TestSession::firstStartWithoutADatabase() {
    QFETCH(bool, given);
    QFETCH(bool, exists);
    QFETCH(QString, opened);
    QFETCH(QString, shown);
    QFETCH(QString, connectsTo);
    TestApp t;
    QTemporaryDir dir;
    t.context.databaseFile = dir.filePath(u"Data.mdb"_s);
    t.context.databaseGiven = given;
    // An empty file is enough, since this test only asks which path and which window are chosen.
    if (exists) {
        QFile f(t.context.databaseFile);
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    const QString other = dir.filePath(u"别处.mdb"_s);
    // "there" and "gone" both store the path, but only "there" also creates the file below, so
    // "gone" leaves a setting that points at nothing.
    if (opened != u"none"_s) {
        t.settings->setValue(app::openedDatabaseKey(), other);
    }
    if (opened == u"there"_s) {
        QFile f(other);
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    int logins = 0;
    int firstStarts = 0;
    t.context.factory.showLogin = [&] { ++logins; };
    t.context.factory.showFirstStart = [&] { ++firstStarts; };
    QCOMPARE(app::Startup(t.context), app::StartupResult::Started);
    // Exactly one of the two windows may appear: "first" expects counts of 1 and 0, "login" 0 and
    // 1.
    QCOMPARE(firstStarts, shown == u"first"_s ? 1 : 0);
    QCOMPARE(logins, shown == u"login"_s ? 1 : 0);
    QCOMPARE(t.session.ConnectionString, connectsTo == u"opened"_s ? other : t.context.databaseFile);
}

void TestSession::closingTheOnlyWindowEndsTheProgramOnItsOwn() {
    TestApp t;
    Windows made(t.windows);
    made.open(u"login"_s);
    app::CloseAllWindows(t.context, false);
    QCOMPARE(t.windows.count(), 0);
    QCOMPARE(t.endProgramCalls, 0);  // not by force: the last window went
    // The signal arrives through the event loop, so the check keeps processing events until the
    // count is 1 or the wait runs out.
    QTRY_COMPARE(t.lastWindowClosedCalls, 1);
}

void TestSession::closesNewestFirstAndReleasesSharedObjects() {
    TestApp t;
    Windows made(t.windows);
    TempDatabase d;
    // open() returns an error that tests true on failure, so the negation means success. The
    // connection is opened before the recordset that reads through it.
    QVERIFY(!t.session.sharedConnection().open(d.path()));
    QVERIFY(!t.session.workRecordset().open({u"Note"_s, {}, {}, {}}));
    QStringList order;
    for (const QString& name : {u"main"_s, u"dialog"_s, u"about"_s}) {
        auto* w = made.open(name);
        // The name is captured by value because the loop variable is gone when the window closes;
        // order is shared by reference to collect all three.
        w->whileClosing = [&order, name] { order.append(name); };
    }
    app::CloseAllWindows(t.context, false);
    QCOMPARE(order, (QStringList{u"about"_s, u"dialog"_s, u"main"_s}));
    QVERIFY(!t.session.hasSharedConnection());
    QTRY_COMPARE(t.lastWindowClosedCalls, 1);
}

void TestSession::aRefusingWindowStopsTheRoutine() {
    TestApp t;
    Windows made(t.windows);
    auto* first = made.open(u"first"_s);
    auto* refusing = made.open(u"refusing"_s);
    refusing->refuse = true;
    made.open(u"newest"_s);
    // The newest window closes, the next one refuses, and the routine ends there without reaching
    // the first.
    app::CloseAllWindows(t.context, false);
    QCOMPARE(names(t.windows), (QStringList{u"first"_s, u"refusing"_s}));
    QCOMPARE(first->closeRequests, 0);  // windows opened before it stay untouched
    QCOMPARE(t.endProgramCalls, 0);
}

void TestSession::endProgramClosesPastARefusal() {
    TestApp t;
    Windows made(t.windows);
    made.open(u"first"_s);
    auto* refusing = made.open(u"refusing"_s);
    refusing->refuse = true;
    // With true the refusal is passed over: "refusing" is asked first and stays, "first" still
    // closes, and the program is then ended once by force.
    app::CloseAllWindows(t.context, true);
    QCOMPARE(names(t.windows), QStringList{u"refusing"_s});
    QCOMPARE(t.endProgramCalls, 1);
}

void TestSession::fromTheMainWindowsClosingItStopsAtTheMainWindow() {
    TestApp t;
    Windows made(t.windows);
    auto* main = made.open(u"main"_s);
    auto* dialog = made.open(u"dialog"_s);
    main->whileClosing = [&] { app::CloseAllWindows(t.context, false); };
    // The close request nests: main's closeEvent starts CloseAllWindows, which closes the dialog,
    // and only after that returns does main accept and leave the registry. Qt sends no second
    // closeEvent to a widget that is already closing, so this doesn't recurse.
    QVERIFY(main->close());
    QCOMPARE(dialog->closeRequests, 1);
    QCOMPARE(main->closeRequests, 1);  // asking it again while it closes did nothing
    QCOMPARE(t.endProgramCalls, 0);
    QCOMPARE(t.windows.count(), 0);
    QTRY_COMPARE(t.lastWindowClosedCalls, 1);
}

void TestSession::sharedObjectsComeBackAfterRelease() {
    TestApp t;
    TempDatabase d;
    QVERIFY(!t.session.sharedConnection().open(d.path()));
    QVERIFY(!t.session.sharedRecordset().open({u"系统管理员"_s, {}, {}, {}}));
    t.session.releaseSharedObjects();
    // Must be checked before the next line, since sharedConnection() creates a new object when
    // there is none.
    QVERIFY(!t.session.hasSharedConnection());
    QVERIFY(!t.session.sharedConnection().isOpen());  // a new, closed connection
    QVERIFY(!t.session.sharedRecordset().isOpen());
    QVERIFY(!t.session.sharedConnection().open(d.path()));
    QVERIFY(!t.session.sharedRecordset().open({u"系统管理员"_s, {}, {}, {}}));
}

void TestSession::endingOnARefusedDatabaseIsAFailure() {
    TestApp t;
    // A failed connection only replaces a zero status: 0 becomes 1, while 3 is passed through
    // unchanged.
    QCOMPARE(app::exitStatus(t.session, 0), 0);
    t.session.ConnectionFailed = true;  // the login refused the file and closed
    QCOMPARE(app::exitStatus(t.session, 0), 1);
    QCOMPARE(app::exitStatus(t.session, 3), 3);
}

// The windows here are real widgets and need the application object this macro creates; a GUI-less
// main would not do.
QTEST_MAIN(TestSession)
#include "tst_session.moc"
