// The notice viewer with its real widgets: the running text of the notices, newest first, the
// limit on how much it shows, a database it cannot read, and its placing.
#include <QFile>
#include <QPlainTextEdit>
#include <QPointer>
#include <QtTest>

#include "../support/FakeMainWindow.h"
#include "../support/FakeServices.h"
#include "../support/TempDatabase.h"
#include "notices/NoticeText.h"
#include "notices/frmView.h"
#include "ui/Twips.h"

using namespace Qt::StringLiterals;

namespace {

// The separator the viewer puts straight after a notice's day, with no space or line break
// between. The expected texts are built from it, and its length counts towards the size of one
// notice in the limit test.
const QString kLine = u"------------------------------------------"_s;

// TempDatabase is the first base, so it is made before TestApp and destroyed after it: windows
// still registered are deleted by ~TestApp while the database object exists.
struct ViewApp : TempDatabase, TestApp {
    // Only the string is set. The shared connection is not opened here as connectTo would do, so
    // the viewer has to read its notices from the string alone.
    ViewApp() { session.ConnectionString = path(); }
    FakeMainWindow main;
    // Gives nullptr when the window is not exposed in time, so a caller must check the result
    // before using it. The viewer has no parent widget and is expected to delete itself once
    // closed.
    frmView* open() {
        auto* w = new frmView(context, &main);
        w->show();
        return QTest::qWaitForWindowExposed(w) ? w : nullptr;
    }
};

}  // namespace

class tst_frmView : public QObject {
    Q_OBJECT
private slots:
    void showsNewestFirst_data();
    void showsNewestFirst();
    void unreadableDatabaseLeavesTheBoxEmpty_data();
    void unreadableDatabaseLeavesTheBoxEmpty();
    void leavesOutWhatDoesNotFit();
    void boxFillsTheWindow();
};

void tst_frmView::showsNewestFirst_data() {
    QTest::addColumn<QVariantList>("rows");  // (ID, isDay, Note) triples, in the order inserted
    QTest::addColumn<QString>("text");
    QTest::newRow("no notices") << QVariantList{} << QString();
    // The IDs go in as 2, 7, 5 and must come out as 7, 5, 2, so showing them in the order of
    // insertion would fail. The line break inside notice 7 has to survive.
    QTest::newRow("highest ID first")
        << QVariantList{2, u"2024-05-01"_s, u"旧公告"_s, 7, u"2024-06-01"_s, u"新公告\n第二行"_s,
                        5, u"2024-05-20"_s, u"中间"_s}
        << u"2024-06-01"_s + kLine + u"\n新公告\n第二行\n\n2024-05-20"_s + kLine + u"\n中间\n\n2024-05-01"_s +
               kLine + u"\n旧公告\n\n"_s;
    QTest::newRow("an empty day: the separator alone")
        << QVariantList{1, QString(), u"无日期"_s} << kLine + u"\n无日期\n\n"_s;
}

void tst_frmView::showsNewestFirst() {
    QFETCH(QVariantList, rows);
    QFETCH(QString, text);
    ViewApp app;
    for (int i = 0; i < rows.size(); i += 3) {
        // A null QString is bound as SQL NULL. The coalesce turns it into an empty string, so the
        // row "an empty day" stores an empty day and not a NULL.
        app.exec(uR"(INSERT INTO "Note" ("ID", "isDay", "Note") VALUES (?, coalesce(?, ''), ?))"_s,
                 {rows[i], rows[i + 1], rows[i + 2]});
    }
    // The QPointer turns null when the window is deleted, which is how the test sees below that
    // closing also destroys it.
    QPointer<frmView> w = app.open();
    QVERIFY(w);
    QCOMPARE(w->windowTitle(), u"公告信息"_s);
    QCOMPARE(w->Text1->toPlainText(), text);
    QVERIFY(!app.main.enabled);
    // What is typed into the box is not stored.
    QTest::keyClicks(w->Text1, u"typed"_s);
    w->close();
    // The deletion may wait for the event loop, so it is polled for. The main window, disabled
    // while the viewer was open, must be enabled again by then.
    QTRY_VERIFY(w.isNull());
    QVERIFY(app.main.enabled);
    QCOMPARE(app.count(u"Note"_s), rows.size() / 3);
    QVERIFY(app.prompter.asked.isEmpty());
}

void tst_frmView::unreadableDatabaseLeavesTheBoxEmpty_data() {
    QTest::addColumn<QString>("file");
    QTest::newRow("missing file") << u"missing"_s;
    QTest::newRow("not a database") << u"garbage"_s;
    QTest::newRow("no Note table") << u"noTable"_s;
}

void tst_frmView::unreadableDatabaseLeavesTheBoxEmpty() {
    QFETCH(QString, file);
    ViewApp app;
    // A notice that can be read at first: if the viewer fell back on the good file, its text would
    // appear in the box and fail the test.
    app.exec(uR"(INSERT INTO "Note" ("Note") VALUES ('看不到'))"_s);
    if (file == u"missing"_s) {
        app.session.ConnectionString = app.dir() + u"/nothing.mdb"_s;
    } else if (file == u"garbage"_s) {
        app.session.ConnectionString = app.dir() + u"/garbage.mdb"_s;
        QFile f(app.session.ConnectionString);
        // The file exists and has content, but 4096 times 'x' is no SQLite header, so this is a
        // different failure from the missing file.
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write(QByteArray(4096, 'x')) == 4096);
    } else {
        app.exec(uR"(DROP TABLE "Note")"_s);
    }
    QPointer<frmView> w = app.open();
    QVERIFY(w);
    QCOMPARE(w->Text1->toPlainText(), QString());
    // The failure is silent: an empty box on the screen and no message asked of the prompter.
    QVERIFY(app.prompter.asked.isEmpty());
    w->close();
    QTRY_VERIFY(w.isNull());
    QVERIFY(app.main.enabled);
}

void tst_frmView::leavesOutWhatDoesNotFit() {
    ViewApp app;
    constexpr int kNotices = 300;
    constexpr int kLength = 10000;
    // Makes notices 1 to 300, each exactly 10000 characters: the ID padded to five digits, then
    // 9995 filler characters. SQLite has no repeat(), so hex(zeroblob(10000)) gives 20000 zeros,
    // which are replaced by the filler and cut to 9995. This is why its parameter list has one
    // entry more.
    app.exec(
        uR"(WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?)
            INSERT INTO "Note" ("ID", "isDay", "Note")
            SELECT i, '2024-01-01', %1 FROM n)"_s.arg(
            onServer() ? u"lpad(i::text, 5, '0') || repeat('字', ?)"_s
                       : u"printf('%05d', i) || substr(replace(hex(zeroblob(?)), '0', '字'), 1, ?)"_s),
        onServer() ? QVariantList{kNotices, kLength - 5} : QVariantList{kNotices, kLength, kLength - 5});
    // The characters one notice takes up: a day of 10, the separator, a line break, the note and
    // the two line breaks after it.
    const qsizetype block = 10 + kLine.size() + 1 + kLength + 2;
    const int fit = int(notices::kTextBudget / block);
    // Some notices must fit and some must not, or the checks below would prove nothing about the
    // limit.
    QVERIFY(fit > 0 && fit < kNotices);
    QPointer<frmView> w = app.open();
    QVERIFY(w);
    const QString text = w->Text1->toPlainText();
    // The 100 characters of slack leave room for the closing line about the notices left out.
    QVERIFY(text.size() <= notices::kTextBudget + 100);
    QVERIFY(text.startsWith(u"2024-01-01"_s + kLine + u"\n00300"_s));
    // IDs run down from 300, so the oldest one shown is 300 - fit + 1. With a fit of 200 that
    // would be 00101 shown and 00100 left out.
    QVERIFY(text.contains(u"\n%1"_s.arg(kNotices - fit + 1, 5, 10, QChar(u'0'))));
    QVERIFY(!text.contains(u"\n%1"_s.arg(kNotices - fit, 5, 10, QChar(u'0'))));
    QVERIFY2(text.endsWith(u"\n\n（另有 %1 条较早的公告未显示）"_s.arg(kNotices - fit)),
             qPrintable(text.right(40)));
    w->close();
}

void tst_frmView::boxFillsTheWindow() {
    ViewApp app;
    QPointer<frmView> w = app.open();
    QVERIFY(w);
    for (const QSize size : {QSize(640, 480), QSize(300, 200)}) {
        w->resize(size);
        // The window system may apply a resize later, so the size is waited for before the box is
        // measured.
        QTRY_COMPARE(w->size(), size);
        const int margin = ui::twipsToPixels(5);
        // The box is as large as the window and is shifted by the margin, not made smaller by it.
        QCOMPARE(w->Text1->geometry(), QRect(margin, margin, size.width(), size.height()));
    }
    w->close();
}

QTEST_MAIN(tst_frmView)
#include "tst_frmview.moc"
