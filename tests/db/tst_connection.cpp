// The connection in hard times: failures told by cause, a lock another program holds, a
// writer killed in the middle of its commit, and who may read the files it makes.
#include <sys/stat.h>

#include <QCursor>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTimer>
#include <QWidget>
#include <QtEndian>
#include <QtTest>
#include <functional>
#include <memory>

#include "../support/FakeServices.h"
#include "../support/FileBytes.h"
#include "../support/TempDatabase.h"
#include "db/Connection.h"
#include "db/Recordset.h"
#include "ui/ErrorBox.h"

using db::Connection;
using namespace Qt::StringLiterals;

namespace {

int modeOf(const QString& path) {
    struct stat s {};
    return ::stat(QFile::encodeName(path).constData(), &s) == 0 ? int(s.st_mode & 07777) : -1;
}

// Another program's hold on the file, with a change under way.
std::unique_ptr<OtherProgram> holding(const QString& path, const QString& begin) {
    auto other = std::make_unique<OtherProgram>(path);
    if (!other->exec(begin) || !other->exec(u"INSERT INTO Note (Note) VALUES ('其他程序')"_s)) {
        qFatal("the other program cannot hold the file");
    }
    return other;
}

// A window that notes what reached it, and whether that was while a statement waited.
class Probe : public QWidget {
public:
    bool waiting = false;
    QStringList during;
    QStringList after;
    std::function<void()> onFirstPaintDuring;
    void note(const QString& what) { (waiting ? during : after).append(what); }

protected:
    void paintEvent(QPaintEvent*) override {
        note(u"paint"_s);
        if (waiting && during.count(u"paint"_s) == 1) {
            onFirstPaintDuring();
            // Asks again from the event queue: the window keeps repainting while the wait goes on.
            QMetaObject::invokeMethod(this, qOverload<>(&QWidget::update), Qt::QueuedConnection);
        }
    }
    void mouseMoveEvent(QMouseEvent*) override { note(u"input"_s); }
    bool event(QEvent* e) override {
        if (e->type() != QEvent::User) {
            return QWidget::event(e);
        }
        note(u"posted"_s);
        return true;
    }
};

// Clients enough for their table to span many pages.
void addClients(const TempDatabase& d, int count) {
    d.exec(u"INSERT INTO 隶属营业厅 (id, 隶属营业厅, 上层营业厅, 层次) VALUES (1, '总部', '', 1)"_s);
    d.exec(
        uR"(WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?)
               INSERT INTO 客户详细资料 (客户编号, 姓名, 隶属营业厅, 备注)
               SELECT printf('%06d', i), '张伟', 1, replace(hex(zeroblob(300)), '00', '备') FROM n)"_s,
        {count});
}

}  // namespace

class TestConnection : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void failuresReachTheUserByCause_data();
    void failuresReachTheUserByCause();
    void waitingForALock_data();
    void waitingForALock();
    void writerKilledMidCommitIsRecovered_data();
    void writerKilledMidCommitIsRecovered();
    void filesAreTheirOwnersOnly();
};

void TestConnection::initTestCase() {
    ::umask(022);  // the usual one, under which new files would be readable by all
}

void TestConnection::failuresReachTheUserByCause_data() {
    QTest::addColumn<QString>("cause");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("engine");  // SQLite's own words, kept in the detail
    QTest::newRow("locked") << u"locked"_s << 5 << u"数据库正被其他程序使用，请稍后再试。"_s
                            << u"database is locked"_s;
    QTest::newRow("disk full") << u"full"_s << 13 << u"磁盘已满，无法写入数据库。"_s
                               << u"database or disk is full"_s;
    QTest::newRow("read-only") << u"read-only"_s << 8 << u"数据库文件是只读的，无法写入。"_s
                               << u"attempt to write a readonly database"_s;
    QTest::newRow("damaged") << u"damaged"_s << 11 << u"数据库文件已损坏或不是数据库。"_s
                             << u"database disk image is malformed"_s;
}

// The editor's save path: a record set over the clients gets a new row and writes it; what
// fails is shown in the "运行错误" box.
void TestConnection::failuresReachTheUserByCause() {
    QFETCH(QString, cause);
    QFETCH(int, code);
    QFETCH(QString, description);
    QFETCH(QString, engine);
    TempDatabase d;
    addClients(d, cause == u"damaged"_s ? 400 : 3);
    if (cause == u"damaged"_s) {
        // Pages of the clients overwritten as a disk fault would, size and header intact.
        const qint64 pageSize = d.scalar(u"PRAGMA page_size"_s).toLongLong();
        const qint64 pages = d.scalar(u"PRAGMA page_count"_s).toLongLong();
        QFile file(d.path());
        QVERIFY(file.open(QIODevice::ReadWrite) && file.seek(pageSize * (pages - 20)));
        QVERIFY(file.write(QByteArray(int(pageSize) * 10, '\x5a')) == pageSize * 10);
    }
    Connection c;
    QVERIFY(!c.open(d.path()));
    c.setBusyTimeout(100);
    std::unique_ptr<OtherProgram> other;
    if (cause == u"locked"_s) {
        other = holding(d.path(), u"BEGIN EXCLUSIVE"_s);
    } else if (cause == u"full"_s) {
        QVERIFY(!c.exec(u"PRAGMA max_page_count = %1"_s.arg(d.scalar(u"PRAGMA page_count"_s).toLongLong())));
    } else if (cause == u"read-only"_s) {
        QVERIFY(!c.exec(u"PRAGMA query_only = 1"_s));
    }

    db::Recordset clients(c);
    db::DbError e = clients.open({u"客户详细资料"_s, {}, {}, {}});
    if (!e) {
        clients.addNew();
        for (const auto& [column, value] : {std::pair{u"客户编号"_s, QVariant(u"900001"_s)},
                                            {u"姓名"_s, QVariant(u"李娜"_s)},
                                            {u"隶属营业厅"_s, QVariant(1)},
                                            {u"备注"_s, QVariant(QString(3000, u'长'))}}) {
            QVERIFY(!clients.setValue(column, value));
        }
        e = clients.update();
    }
    QCOMPARE(e.code, code);
    QCOMPARE(e.description, description);
    QVERIFY2(e.detail.contains(engine) && e.detail.contains(u"SQLite %1"_s.arg(code)), qPrintable(e.detail));

    FakePrompter prompter;
    ui::showRunError(prompter, nullptr, e.code, e.description, e.detail);
    QCOMPARE(prompter.asked.value(0).text, u"错误：%1\r\n%2"_s.arg(code).arg(description));
    QCOMPARE(prompter.asked.value(0).detail, e.detail);
}

void TestConnection::waitingForALock_data() {
    QTest::addColumn<bool>("writes");
    QTest::newRow("a write repaints the window") << true;
    QTest::newRow("a read does not: it may come from a paint") << false;
}

void TestConnection::waitingForALock() {
    QFETCH(bool, writes);
    TempDatabase d;
    Connection c;
    QVERIFY(!c.open(d.path(), writes ? Connection::Mode::ReadWrite : Connection::Mode::ReadOnly));
    c.setBusyTimeout(400);
    Probe probe;
    probe.setMouseTracking(true);
    probe.resize(200, 120);
    probe.show();
    QVERIFY(QTest::qWaitForWindowExposed(&probe));
    QTRY_VERIFY(probe.after.contains(u"paint"_s));
    probe.after.clear();
    // The grid reads its rows as it paints. In a repaint during the wait such a read gives up
    // at once: its own wait, longer than the whole write's, would freeze the window.
    Connection reader;
    QVERIFY(!reader.open(d.path(), Connection::Mode::ReadOnly));
    reader.setBusyTimeout(60000);
    db::DbError readInPaint;
    probe.onFirstPaintDuring = [&] { readInPaint = reader.exec(u"SELECT count(*) FROM Note"_s); };

    const auto other = holding(d.path(), u"BEGIN EXCLUSIVE"_s);
    probe.update();
    QCoreApplication::postEvent(&probe, new QEvent(QEvent::User));
    QTimer::singleShot(1, &probe, [&] { probe.note(u"timer"_s); });  // a real timer: 0 would be a posted call
    // A mouse move, queued as the window system queues input (there is none to the same place).
    const QPoint to = probe.mapToGlobal(QPoint(60, 40));
    QCursor::setPos(QCursor::pos() == to ? to + QPoint(1, 1) : to);
    probe.waiting = true;
    const db::DbError e =
        c.exec(writes ? u"INSERT INTO Note (Note) VALUES ('本程序')"_s : u"SELECT count(*) FROM Note"_s);
    probe.waiting = false;

    QCOMPARE(e.code, int(db::kSqliteBusy));
    if (writes) {
        QCOMPARE(probe.during.count(u"posted"_s), 1);
        QVERIFY2(probe.during.count(u"paint"_s) >= 2, qPrintable(probe.during.join(u' ')));
        QCOMPARE(readInPaint.code, int(db::kSqliteBusy));
    } else {
        QCOMPARE(probe.during, QStringList());
    }
    QVERIFY2(!probe.during.contains(u"timer"_s) && !probe.during.contains(u"input"_s),
             qPrintable(probe.during.join(u' ')));
    // What was held back comes once the statement has ended.
    QTRY_VERIFY2(probe.after.contains(u"timer"_s) && probe.after.contains(u"input"_s) &&
                     probe.after.contains(u"posted"_s) == !writes,
                 qPrintable(probe.after.join(u' ')));
}

void TestConnection::writerKilledMidCommitIsRecovered_data() {
    QTest::addColumn<bool>("byTheTool");
    QTest::newRow("the program opens it") << false;
    QTest::newRow("tavrell-db check") << true;
}

void TestConnection::writerKilledMidCommitIsRecovered() {
    QFETCH(bool, byTheTool);
    TempDatabase d;
    addClients(d, 50);  // committed
    QProcess writer;
    writer.start(QString::fromUtf8(CRASH_WRITER), {d.path(), u"3000"_s});
    QVERIFY(writer.waitForFinished(60000));
    QVERIFY2(writer.exitCode() == 42, writer.readAllStandardError().constData());

    // As a crash leaves it: a journal, and a file shorter than its header says.
    const QString journal = d.path() + u"-journal"_s;
    QVERIFY(QFileInfo(journal).size() > 0);
    QCOMPARE(modeOf(journal), 0600);  // the journal has the file's own mode
    QFile file(d.path());
    QVERIFY(file.open(QIODevice::ReadOnly));
    uchar header[100] = {};
    QCOMPARE(file.read(reinterpret_cast<char*>(header), sizeof header), qint64(sizeof header));
    const qint64 pageSize = qFromBigEndian<quint16>(header + 16);
    const qint64 pageCount = qFromBigEndian<quint32>(header + 28);
    QVERIFY2(file.size() < pageSize * pageCount,
             qPrintable(u"%1 < %2 × %3"_s.arg(file.size()).arg(pageSize).arg(pageCount)));
    file.close();

    // A reader cannot put it back, and says what will.
    const QByteArray crashed = bytesOf(d.path());
    {
        Connection reader;
        const db::DbError e = reader.open(d.path(), Connection::Mode::ReadOnly);
        QVERIFY2(e.description.contains(u"需要恢复"_s) && e.description.contains(u"用 Tavrell 打开它"_s),
                 qPrintable(e.text()));
    }
    QCOMPARE(bytesOf(d.path()), crashed);

    if (byTheTool) {
        QProcess tool;
        tool.start(qEnvironmentVariable("TAVRELL_BINARY_DIR") + u"/tavrell-db"_s, {u"check"_s, d.path()});
        QVERIFY(tool.waitForFinished(60000));
        const QString said = QString::fromUtf8(tool.readAllStandardOutput() + tool.readAllStandardError());
        QVERIFY2(tool.exitCode() == 0 && said.contains(u"已恢复"_s), qPrintable(said));
    }
    Connection c;
    const db::DbError e = c.open(d.path());
    QVERIFY2(!e, qPrintable(e.text()));
    QSqlQuery q(c.database());
    QVERIFY(q.exec(u"SELECT count(*), sum(姓名 = '崩溃') FROM 客户详细资料"_s) && q.next());
    QCOMPARE(q.value(0).toInt(), 50);  // every committed row, none of the killed transaction's
    QCOMPARE(q.value(1).toInt(), 0);
    QVERIFY(q.exec(u"PRAGMA integrity_check"_s) && q.next());
    QCOMPARE(q.value(0).toString(), u"ok"_s);
    QVERIFY(!QFileInfo::exists(journal));
}

void TestConnection::filesAreTheirOwnersOnly() {
    TempDatabase d;  // made as the program makes files
    QCOMPARE(modeOf(d.path()), 0600);
    Connection c;
    QVERIFY(!c.open(d.path()));
    QVERIFY(!c.begin());
    QVERIFY(!c.exec(u"INSERT INTO Note (Note) VALUES ('x')"_s));
    QCOMPARE(modeOf(d.path() + u"-journal"_s), 0600);
    QVERIFY(!c.commit());
    c.close();

    // A file the user gave keeps the mode the user gave it.
    QVERIFY(::chmod(QFile::encodeName(d.path()).constData(), 0640) == 0);
    QVERIFY(!c.open(d.path()));
    QVERIFY(!c.exec(u"INSERT INTO Note (Note) VALUES ('y')"_s));
    QCOMPARE(modeOf(d.path()), 0640);
}

QTEST_MAIN(TestConnection)
#include "tst_connection.moc"
