// The real program started on a name that is there but is no regular file: it tells the
// connect failure at once and never waits on the entry.
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include "../support/SpecialFiles.h"

using namespace Qt::StringLiterals;

class TestStartOnSpecialFile : public QObject {
    Q_OBJECT
private slots:
    void failsAtOnce_data();
    void failsAtOnce();
};

void TestStartOnSpecialFile::failsAtOnce_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("says");
    QTest::newRow("a FIFO") << u"fifo"_s << u"数据库文件不是普通文件（是命名管道）"_s;
    QTest::newRow("a socket") << u"socket"_s << u"数据库文件不是普通文件（是套接字）"_s;
    QTest::newRow("a link loop") << u"loop"_s << u"数据库文件是无法跟随的符号链接（链接形成循环）"_s;
}

void TestStartOnSpecialFile::failsAtOnce() {
    QFETCH(QString, kind);
    QFETCH(QString, says);
    QTemporaryDir dir;
    QTemporaryDir runtime;
    const QString path = dir.filePath(u"Data.mdb"_s);
    const SpecialEntry entry(kind, path);
    QVERIFY(entry.made());

    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"XDG_RUNTIME_DIR"_s, runtime.path());
    program.setProcessEnvironment(env);
    program.start(qEnvironmentVariable("TAVRELL_BINARY_DIR") + u"/tavrell"_s, {u"--database"_s, path});
    QVERIFY2(program.waitForStarted(10000), qPrintable(program.errorString()));
    // The failure is told on the error output as its box opens; the box waits for OK, which
    // ends the program with status 1 (the sign-in tests answer it).
    QByteArray said;
    QTRY_VERIFY2_WITH_TIMEOUT(
        (said += program.readAllStandardError(), QString::fromUtf8(said).contains(u"Tavrell: "_s + says)),
        qPrintable(QString::fromUtf8(said)), 20000);
    QVERIFY2(QString::fromUtf8(said).contains(path), qPrintable(QString::fromUtf8(said)));
    if (kind == u"fifo"_s) {
        QVERIFY(!fifoHasReader(path));  // nothing opened it to read
    }
    QCOMPARE(program.state(), QProcess::Running);
    program.kill();
    program.waitForFinished(5000);
}

QTEST_GUILESS_MAIN(TestStartOnSpecialFile)
#include "tst_startonspecialfile.moc"
