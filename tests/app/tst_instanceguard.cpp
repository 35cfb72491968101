// A second start beside a running program, and after a killed one.
#include <QCryptographicHash>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>

#include "../support/FakeServices.h"
#include "../support/TempDatabase.h"
#include "app/InstanceGuard.h"
#include "app/Session.h"

using namespace Qt::StringLiterals;

namespace {

QByteArray digest(const QString& path) {
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

}  // namespace

class TestInstanceGuard : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void secondStartIsRefusedWithoutTouchingTheDatabase();
    void aKilledInstanceDoesNotBlockTheNext();
    void aRealSecondProgramIsRefused();
    void holdingTheLockAgainIsNoSecondInstance();

private:
    // Starts the real program on its own database and waits until it holds the lock.
    void startProgram();

    QTemporaryDir runtime;
    TempDatabase* database = nullptr;
    QProcess* program = nullptr;
    QString lockPath() const { return runtime.filePath(u"tavrell.lock"_s); }
    qint64 lockOwner() const {
        QFile f(lockPath());
        return f.open(QIODevice::ReadOnly) ? f.readLine().trimmed().toLongLong() : -1;
    }
};

void TestInstanceGuard::init() {
    database = new TempDatabase;
    database->addUser(u"admin"_s, u"x"_s, true);
    program = new QProcess;
}

void TestInstanceGuard::cleanup() {
    if (program->state() != QProcess::NotRunning) {
        program->kill();
        program->waitForFinished(5000);
    }
    delete program;
    delete database;
    QFile::remove(lockPath());
}

void TestInstanceGuard::startProgram() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"XDG_RUNTIME_DIR"_s, runtime.path());
    env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    program->setProcessEnvironment(env);
    program->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program->start(qEnvironmentVariable("TAVRELL_BINARY_DIR") + u"/tavrell"_s,
                   {u"--database"_s, database->path()});
    QVERIFY2(program->waitForStarted(10000), qPrintable(program->errorString()));
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(lockPath()), 20000);
}

void TestInstanceGuard::secondStartIsRefusedWithoutTouchingTheDatabase() {
    startProgram();
    // Let the running program sign-in dialog connect before the file is fingerprinted.
    QTest::qWait(300);
    const QByteArray before = digest(database->path());

    TestApp second;
    app::InstanceGuard guard(lockPath());
    second.context.guard = &guard;
    second.context.databaseFile = database->path();
    int logins = 0;
    second.context.factory.showLogin = [&] { ++logins; };
    QCOMPARE(app::Startup(second.context), app::StartupResult::AlreadyRunning);
    QCOMPARE(second.prompter.asked.size(), 1);
    QCOMPARE(second.prompter.asked[0].text, u"程序已经运行，不能再次装载。"_s);
    QCOMPARE(second.prompter.asked[0].icon, ui::Prompter::Icon::Exclamation);
    QCOMPARE(second.prompter.asked[0].buttons, ui::Prompter::Buttons::Ok);
    QCOMPARE(second.prompter.asked[0].title, u"Tavrell"_s);
    QCOMPARE(logins, 0);
    QVERIFY(second.session.ConnectionString.isEmpty());
    QVERIFY(!second.session.hasSharedConnection());
    QCOMPARE(digest(database->path()), before);
    QCOMPARE(program->state(), QProcess::Running);  // the running one is untouched
}

void TestInstanceGuard::aKilledInstanceDoesNotBlockTheNext() {
    startProgram();
    ::kill(static_cast<pid_t>(program->processId()), SIGKILL);
    QVERIFY(program->waitForFinished(10000));
    QVERIFY(QFile::exists(lockPath()));  // left behind by the killed program

    // The next real start takes the lock over: the file names the new process.
    startProgram();
    QTRY_VERIFY_WITH_TIMEOUT(lockOwner() == program->processId(), 20000);
    QCOMPARE(program->state(), QProcess::Running);
}

void TestInstanceGuard::aRealSecondProgramIsRefused() {
    startProgram();
    QTest::qWait(300);
    const QByteArray before = digest(database->path());
    QProcess second;
    second.setProcessEnvironment(program->processEnvironment());
    second.start(program->program(), program->arguments());
    QVERIFY(second.waitForStarted(10000));
    // It says so on its error output as well as in its message box, then waits for OK.
    QByteArray said;
    QTRY_VERIFY_WITH_TIMEOUT((said += second.readAllStandardError(),
                              QString::fromUtf8(said).contains(u"程序已经运行，不能再次装载。"_s)),
                             20000);
    QCOMPARE(lockOwner(), program->processId());
    QCOMPARE(digest(database->path()), before);
    second.kill();
    second.waitForFinished(5000);
    QCOMPARE(program->state(), QProcess::Running);
}

void TestInstanceGuard::holdingTheLockAgainIsNoSecondInstance() {
    // Logging out runs Startup again in the same process, which already holds the lock.
    TestApp t;
    app::InstanceGuard guard(lockPath());
    t.context.guard = &guard;
    int logins = 0;
    t.context.factory.showLogin = [&] { ++logins; };
    QCOMPARE(app::Startup(t.context), app::StartupResult::Started);
    QCOMPARE(app::Startup(t.context), app::StartupResult::Started);
    QCOMPARE(logins, 2);
    QVERIFY(t.prompter.asked.isEmpty());
}

QTEST_MAIN(TestInstanceGuard)
#include "tst_instanceguard.moc"
