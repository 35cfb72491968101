// "打印" through the real main window on a small company: the workbook handed to the desktop
// holds the grid's rows and columns in the grid's order, read back with openpyxl.
#include <fcntl.h>
#include <sys/stat.h>
#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

#include "../mainwin/ListFixture.h"
#include "ReadBack.h"
#include "db/CustomerList.h"
#include "export/RecordsetToSheet.h"

using namespace Qt::StringLiterals;

namespace {

// The grid's rows as the workbook should hold them: a header of its captions, then each
// cell typed as a number or a text, a date as its text with the time of day.
QList<QStringList> expectedRows(const frmInfo* w) {
    const db::CustomerListModel* m = w->listModel();
    const QStringList columns = gridColumns(w);
    QList<QStringList> rows;
    QStringList header;
    for (const QString& c : columns) {
        header.append(u"s:"_s + c);
    }
    rows.append(header);
    for (int r = 0; r < m->rowCount(); ++r) {
        QStringList row;
        for (const QString& c : columns) {
            const QString text = m->text(r, c);
            if (text.isEmpty()) {
                row.append(QString());
            } else if (m->isNumberColumn(c) && m->value(r, c).typeId() == QMetaType::LongLong) {
                row.append(u"n:"_s + text);
            } else if (m->isDateColumn(c)) {
                row.append(u"s:"_s + text + u" 00:00:00"_s);
            } else {
                row.append(u"s:"_s + text);
            }
        }
        rows.append(row);
    }
    return rows;
}

}  // namespace

class tst_Print : public QObject {
    Q_OBJECT
private slots:
    void printsTheGridsList_data();
    void printsTheGridsList();
    void emptyListOpensNothing();
    void desktopThatCannotOpenIsTold();
    void failedWriteIsTold();
    void oldPrintFoldersGo();
};

void tst_Print::printsTheGridsList_data() {
    QTest::addColumn<QString>("node");    // the tree node clicked first; empty: none
    QTest::addColumn<QString>("column");  // a search; empty: none
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("sortBy");  // a header clicked last; -1: none
    QTest::addColumn<int>("rows");
    QTest::newRow("company") << QString() << QString() << QString() << -1 << 10;
    QTest::newRow("branch 东区") << u"C1"_s << QString() << QString() << -1 << 3;
    QTest::newRow("branch 西一 sorted by 姓名") << u"CC1"_s << QString() << QString() << 2 << 3;
    QTest::newRow("search 联系电话 13") << QString() << u"联系电话"_s << u"13"_s << -1 << 3;
    QTest::newRow("search sorted by 联系电话") << QString() << u"联系电话"_s << u"13"_s << 3 << 3;
}

void tst_Print::printsTheGridsList() {
    QFETCH(QString, node);
    QFETCH(QString, column);
    QFETCH(QString, value);
    QFETCH(int, sortBy);
    QFETCH(int, rows);
    ListApp app;
    // A name that looks like the workbook format's escape of a character is printed as it is.
    app.exec(u"UPDATE 客户详细资料 SET 姓名 = '_x0041_' || 姓名 WHERE 客户编号 IN ('1005', '1001')"_s);
    QPointer<frmInfo> w = openWindow(app);
    QVERIFY(w);
    if (!node.isEmpty()) {
        clickNode(w, node, Qt::LeftButton);
        QVERIFY(loaded(w));
    }
    if (!column.isEmpty()) {
        search(w, column, u"Like "_s, value);
        QVERIFY(loaded(w));
    }
    if (sortBy >= 0) {
        w->Sort(sortBy);
        QVERIFY(loaded(w));
    }
    QCOMPARE(w->listModel()->rowCount(), rows);

    w->mnuPrint->trigger();
    QCOMPARE(app.prompter.texts(), QStringList());
    QCOMPARE(app.desktop.opened.size(), 1);
    const QString path = app.desktop.opened[0];
    QVERIFY2(QFileInfo(path).isFile(), qPrintable(path));
    QVERIFY(path.endsWith(u".xltx"_s));
    const ReadBook book = readBook(path);
    QVERIFY(book.isTemplate);  // the desktop opens it as a new, unsaved document
    const QList<ReadSheet>& sheets = book.sheets;
    QCOMPARE(sheets.size(), 1);
    QCOMPARE(sheets[0].name, u"Sheet1"_s);
    QCOMPARE(sheets[0].rows, expectedRows(w));
    QCOMPARE(QApplication::overrideCursor(), nullptr);
    QFile::remove(path);
    QDir().rmdir(QFileInfo(path).path());
}

void tst_Print::emptyListOpensNothing() {
    ListApp app;
    QPointer<frmInfo> w = openWindow(app);
    QVERIFY(w);
    clickNode(w, u"CC2"_s, Qt::LeftButton);  // 西二 has no clients
    QVERIFY(loaded(w));
    QCOMPARE(w->listModel()->rowCount(), 0);
    w->mnuPrint->trigger();
    QCOMPARE(app.desktop.opened, QStringList());
    QCOMPARE(app.prompter.texts(), QStringList());
}

void tst_Print::desktopThatCannotOpenIsTold() {
    ListApp app;
    app.desktop.refuses = true;
    QPointer<frmInfo> w = openWindow(app);
    QVERIFY(w);
    w->mnuPrint->trigger();
    QCOMPARE(app.desktop.opened.size(), 1);
    QCOMPARE(app.prompter.asked.size(), 1);
    const FakePrompter::Asked& box = app.prompter.asked[0];
    QVERIFY2(box.text.startsWith(u"打印失败:"_s), qPrintable(box.text));
    QCOMPARE(box.icon, ui::Prompter::Icon::Error);
    QCOMPARE(box.title, u"Tavrell"_s);
    QVERIFY(w->isEnabled());
    QVERIFY(w->isVisible());
    QFile::remove(app.desktop.opened[0]);
    QDir().rmdir(QFileInfo(app.desktop.opened[0]).path());
    w->close();
}

void tst_Print::failedWriteIsTold() {
    ListApp app;
    QPointer<frmInfo> w = openWindow(app);
    QVERIFY(w);
    // A temporary location that is a file: no folder can be made in it.
    const QString blocked = app.dir() + u"/not-a-folder"_s;
    QFile file(blocked);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    const QByteArray saved = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(blocked));
    w->mnuPrint->trigger();
    qputenv("TMPDIR", saved);
    QCOMPARE(app.desktop.opened, QStringList());
    QCOMPARE(app.prompter.texts(), QStringList{u"打印失败:无法创建临时文件夹"_s});
    QCOMPARE(app.prompter.asked[0].icon, ui::Prompter::Icon::Error);
    QCOMPARE(QApplication::overrideCursor(), nullptr);
    QVERIFY(w->isEnabled());
    // Still usable: the next print works.
    w->mnuPrint->trigger();
    QCOMPARE(app.desktop.opened.size(), 1);
    QFile::remove(app.desktop.opened[0]);
    QDir().rmdir(QFileInfo(app.desktop.opened[0]).path());
}

// A print leaves its folder for the spreadsheet application; later prints remove this
// user's folders once they are old, and nothing else in the temporary folder.
void tst_Print::oldPrintFoldersGo() {
    QTemporaryDir parent;
    QVERIFY(parent.isValid());
    const QDir dir(parent.path());
    const auto make = [&](const QString& name, qint64 secondsAgo) {
        QVERIFY(dir.mkpath(name + u"/sub"_s));
        QFile book(dir.filePath(name + u"/打印.xltx"_s));
        QVERIFY(book.open(QIODevice::WriteOnly));
        book.close();
        const timespec at[2] = {{time(nullptr) - secondsAgo, 0}, {time(nullptr) - secondsAgo, 0}};
        QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(dir.filePath(name)).constData(), at, 0), 0);
    };
    make(u"tavrell-print-old001"_s, 3600);
    make(u"tavrell-print-new001"_s, 60);
    make(u"tavrell-print-old"_s, 3600);  // not a name a print gives
    make(u"someone-else-old001"_s, 3600);
    sheets::removeOldPrintFolders(parent.path(), sheets::kPrintFolderAge);
    QCOMPARE(dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name),
             (QStringList{u"someone-else-old001"_s, u"tavrell-print-new001"_s, u"tavrell-print-old"_s}));
}

QTEST_MAIN(tst_Print)
#include "tst_print.moc"
