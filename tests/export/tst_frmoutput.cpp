// The export dialog with its real widgets on a real database file: its controls, ticking
// columns by keyboard and by its buttons, the written workbook read back with openpyxl, the
// save dialog, the stop question during an export answered both ways, and the refusals.
#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QtTest>

#include "../support/FakeMainWindow.h"
#include "../support/FakeServices.h"
#include "../support/TempDatabase.h"
#include "../support/Typing.h"
#include "ReadBack.h"
#include "export/frmOutput.h"
#include "ui/Style.h"

using namespace Qt::StringLiterals;
using Answer = ui::Prompter::Answer;
using Buttons = ui::Prompter::Buttons;
using Icon = ui::Prompter::Icon;

namespace {

// The prompter records the texts of its boxes, and the tests compare the whole list with these, so
// a second or unexpected box fails a test as surely as a wrong wording.
const QString kStopQuestion = u"确认要中止Excel输出吗?"_s;
const QString kNothingFound = u"未找到记录,保存失败!"_s;

// ExportRunning alone does not tell that the dialog is at rest: it is already false while the stop
// question is up, as stopQuestion checks. The button, the empty status and the hidden bar must
// agree with it.
bool idle(const frmOutput* w) {
    return !w->ExportRunning && w->cmdOut->isEnabled() && w->lblCount->text().isEmpty() &&
           w->proBar->isHidden();
}

// The bases are built in the order named and destroyed in reverse, so the database file is there
// before the application parts connect to it and outlives them.
struct OutputApp : TempDatabase, TestApp {
    OutputApp() {
        // The ids are fixed because the clients below name their branch by number, while the
        // export shows its name: 1 is 北京, 2 is 上海, 3 is 广州.
        exec(
            u"INSERT INTO 隶属营业厅 (id, 隶属营业厅, 层次) VALUES (1, '北京', 1), (2, '上海', 1), (3, '广州', 1)"_s);
        connectTo(path());
    }
    // Four clients, not in the order the export writes them (上海 sorts before 北京); one name
    // looks like the workbook format's escape of a character.
    void addClients() const {
        const QString insert =
            u"INSERT INTO 客户详细资料 (客户编号, 姓名, 隶属营业厅, 出生日期, 年龄, 身份证号, 邮编, "
            u"银行帐号) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?)"_s;
        // Leading zeros show whether a number held as text stays text. The null birth date and age
        // stand before a filled 身份证号, so a null that shifted the later cells to the left would be
        // noticed.
        exec(insert, {u"000045"_s, u"李四"_s, 1, QVariant(), QVariant(), u"110101197001010022"_s, u"100000"_s,
                      QVariant()});
        exec(insert, {u"A7"_s, u"_x0041_王五"_s, 2, u"1990-12-31"_s, 33, QVariant(), QVariant(), QVariant()});
        // The account has 19 digits, more than a double holds exactly; written as a number it
        // would come back with other last digits.
        exec(insert, {u"000123"_s, u"张三"_s, 2, u"1980-05-01"_s, 44, u"110101198005010011"_s, u"010000"_s,
                      u"6222000011112222333"_s});
        exec(insert, {u"000002"_s, u"赵六"_s, 1, QVariant(), 60, QVariant(), QVariant(), QVariant()});
    }
    // count more clients of 广州, numbered G00001 on.
    void addMany(int count) const {
        // Pads to five digits: i = 3000 gives '00003000', eight long, and substr from position 4
        // leaves '03000'. From 100000 on the number is used whole, since the cut would turn 100001
        // into '00001' again and repeat a client number. The first row of n comes without a
        // condition, so a count below 1 still adds one client.
        exec(
            u"WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
            "INSERT INTO 客户详细资料 (客户编号, 姓名, 隶属营业厅, 年龄) "
            "SELECT 'G' || CASE WHEN i < 100000 THEN substr('0000' || i, length('0000' || i) - 4) ELSE CAST(i AS TEXT) END, '客户' || i, 3, i % 90 FROM n"_s,
            {count});
    }

    // Null when the window does not show in time. Callers hold the result in a QPointer, because
    // the dialog is deleted after it closes and the tests watch for that.
    frmOutput* open() {
        auto* w = new frmOutput(context, &main);
        w->show();
        return QTest::qWaitForWindowExposed(w) ? w : nullptr;
    }
    QString file(const QString& name) const { return QDir(dir()).filePath(name); }
    // What is in the database's folder besides the database.
    QStringList otherFiles() const {
        // Hidden files are listed too, so a temporary file left under a dotted name is seen.
        // Folders are not listed.
        QStringList names = QDir(dir()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
        names.removeAll(QFileInfo(path()).fileName());
        return names;
    }

    // Exports into the named file of the database's folder, as chosen in the save dialog,
    // and waits for the dialog to be idle again.
    bool exportTo(frmOutput* w, const QString& name) {
        // Waiting for idle cannot end too early: an accepted name has set ExportRunning before the
        // click returns, as stopQuestion checks. False means the export was still not over after
        // 20 seconds.
        files.answers = {file(name)};
        QTest::mouseClick(w->cmdOut, Qt::LeftButton);
        return QTest::qWaitFor([w] { return idle(w); }, 20000);
    }

    // The dialog disables this window while it is open and enables it on closing; the tests read
    // that from its enabled flag.
    FakeMainWindow main;
};

// Ticks the named columns as a user does: Home, Down to each, Space.
void tickByKeyboard(frmOutput* w, const QStringList& names) {
    // Names are found in the order of the list, whatever their order in names, and one the list
    // lacks is passed over silently, so callers compare checked() afterwards. Space toggles: a
    // column already ticked would lose its tick.
    w->litName->setFocus();
    QTest::keyClick(w->litName, Qt::Key_Home);
    int at = 0;
    for (int i = 0; i < w->litName->count(); ++i) {
        if (!names.contains(w->litName->item(i)->text())) {
            continue;
        }
        // at follows the current row, so only the distance from the last ticked row is walked: for
        // rows 2 and 5 that is two Downs, Space, three Downs, Space.
        for (; at < i; ++at) {
            QTest::keyClick(w->litName, Qt::Key_Down);
        }
        QTest::keyClick(w->litName, Qt::Key_Space);
    }
}

// In the order of the list, not of the ticking; a test that compares this with the names it ticked
// has to give them in list order.
QStringList checked(const frmOutput* w) {
    QStringList out;
    for (int i = 0; i < w->litName->count(); ++i) {
        if (w->litName->item(i)->checkState() == Qt::Checked) {
            out.append(w->litName->item(i)->text());
        }
    }
    return out;
}

// Expected cells in the form readBack gives: "年龄" becomes "s:年龄", and an empty value stays empty,
// as an empty cell is read. Numbers need their "n:" written out by the test.
QStringList texts(const QStringList& values) {
    QStringList out;
    for (const QString& v : values) {
        out.append(v.isEmpty() ? QString() : u"s:"_s + v);
    }
    return out;
}

}  // namespace

// Each test builds an OutputApp of its own, with a new database, prompter and dialog, so no test
// depends on what another left behind.
class tst_frmOutput : public QObject {
    Q_OBJECT
private slots:
    // Done before the first dialog exists, so that the sizes and places checked in
    // progressLiesInItsPage are those of the application's own style.
    void initTestCase() { ui::applyApplicationStyle(*qApp); }
    void opensWithItsControls();
    void closesWhenIdle_data();
    void closesWhenIdle();
    void tickAllAndNone();
    void exportsTheCompany_data();
    void exportsTheCompany();
    void bracketedColumnName();
    void cancelledSaveDialogExportsNothing();
    void emptyViewIsTold();
    void unwritableFileIsTold();
    void secondSheetPastTheLast();
    void progressLiesInItsPage();
    void stopQuestion_data();
    void stopQuestion();
    void stopWhileSaving_data();
    void stopWhileSaving();
};

void tst_frmOutput::opensWithItsControls() {
    OutputApp app;
    QPointer<frmOutput> w = app.open();
    QVERIFY(w);
    QCOMPARE(w->windowTitle(), u"输出"_s);
    QVERIFY(!app.main.enabled);
    QCOMPARE(w->stbOut->count(), 1);
    QCOMPARE(w->stbOut->tabText(0), u"Excel 输出"_s);
    QCOMPARE(
        w->lblInfo->text(),
        u"    将客户资料输出到Excel文件中,默认输出为[客户编号,姓名,隶属营业厅],可选择输出其它的内容,如果系统未安装Excel,此功能将不可用! "_s);
    QCOMPARE(w->cmdselect[0]->text(), u"全部选中"_s);
    QCOMPARE(w->cmdselect[1]->text(), u"都不选"_s);
    QCOMPARE(w->cmdOut->text(), u"输出(&O)"_s);
    QVERIFY(w->cmdOut->isDefault());
    QCOMPARE(w->cmdCancel->text(), u"取消(&C)"_s);
    QVERIFY(idle(w));
    // The view's columns after 客户编号, 隶属营业厅 and 姓名, in its order, none ticked.
    QCOMPARE(w->litName->count(), 41);
    QCOMPARE(w->litName->item(0)->text(), u"性别"_s);
    QCOMPARE(w->litName->item(40)->text(), u"养老保险号"_s);
    QCOMPARE(checked(w), QStringList());
    QVERIFY(w->litName->item(0)->flags() & Qt::ItemIsUserCheckable);
    QCOMPARE(w->minimumSize(), w->maximumSize());  // fixed size
    w->close();
}

void tst_frmOutput::closesWhenIdle_data() {
    QTest::addColumn<CloseBy>("how");
    QTest::newRow("取消") << CloseBy::CancelButton;
    QTest::newRow("Esc") << CloseBy::Esc;
    QTest::newRow("title bar") << CloseBy::TitleBar;
}

void tst_frmOutput::closesWhenIdle() {
    QFETCH(CloseBy, how);
    OutputApp app;
    QPointer<frmOutput> w = app.open();
    QVERIFY(w);
    closeBy(w, w->cmdCancel, how);
    // The deletion may come only when events are handled after the close, hence the wait for the
    // QPointer to turn null.
    QTRY_VERIFY(!w);
    QVERIFY(app.main.enabled);
    // With no export running there is nothing to stop, so none of the three ways of closing may
    // ask.
    QCOMPARE(app.prompter.texts(), QStringList());
}

void tst_frmOutput::tickAllAndNone() {
    OutputApp app;
    QPointer<frmOutput> w = app.open();
    QVERIFY(w);
    // One column is ticked by hand first: if the button toggled instead of ticking, this one would
    // drop out and 40 would be left instead of 41.
    tickByKeyboard(w, {u"年龄"_s});
    QCOMPARE(checked(w), QStringList{u"年龄"_s});
    QTest::mouseClick(w->cmdselect[0], Qt::LeftButton);
    QCOMPARE(checked(w).size(), 41);
    // The Down keys had moved the current row to 年龄; the button brings it back to the top.
    QCOMPARE(w->litName->currentRow(), 0);
    QVERIFY(w->litName->isVisible());
    QTest::mouseClick(w->cmdselect[1], Qt::LeftButton);
    QCOMPARE(checked(w), QStringList());
    QCOMPARE(w->litName->currentRow(), 0);
    w->close();
}

void tst_frmOutput::exportsTheCompany_data() {
    QTest::addColumn<QStringList>("ticked");
    QTest::addColumn<QString>("chosen");  // the name the save dialog returns
    QTest::addColumn<QString>("saved");   // the file written
    QTest::addColumn<QList<QStringList>>("rows");
    // The three fixed columns come first whatever is ticked, with 隶属营业厅 before 姓名, unlike the
    // order in the dialog's own info text.
    const QStringList header = texts({u"客户编号"_s, u"隶属营业厅"_s, u"姓名"_s});
    // Sorted by 隶属营业厅 (上海 before 北京), then 客户编号; numbers held as text keep every digit.
    QTest::newRow("nothing ticked, .xlsx added")
        << QStringList() << u"客户"_s << u"客户.xlsx"_s
        << QList<QStringList>{header, texts({u"000123"_s, u"上海"_s, u"张三"_s}),
                              texts({u"A7"_s, u"上海"_s, u"_x0041_王五"_s}),
                              texts({u"000002"_s, u"北京"_s, u"赵六"_s}),
                              texts({u"000045"_s, u"北京"_s, u"李四"_s})};
    // Dates as texts with the time of day, numbers as numbers, nulls empty in mid-row.
    QTest::newRow("ticked, .XLSX kept")
        << QStringList{u"出生日期"_s, u"年龄"_s, u"身份证号"_s, u"邮编"_s, u"银行帐号"_s} << u"名单.XLSX"_s
        << u"名单.XLSX"_s
        << QList<QStringList>{
               header + texts({u"出生日期"_s, u"年龄"_s, u"身份证号"_s, u"邮编"_s, u"银行帐号"_s}),
               texts({u"000123"_s, u"上海"_s, u"张三"_s, u"1980-05-01 00:00:00"_s}) + QStringList{u"n:44"_s} +
                   texts({u"110101198005010011"_s, u"010000"_s, u"6222000011112222333"_s}),
               texts({u"A7"_s, u"上海"_s, u"_x0041_王五"_s, u"1990-12-31 00:00:00"_s}) +
                   QStringList{u"n:33"_s},
               texts({u"000002"_s, u"北京"_s, u"赵六"_s, QString()}) + QStringList{u"n:60"_s},
               texts({u"000045"_s, u"北京"_s, u"李四"_s, QString(), QString(), u"110101197001010022"_s,
                      u"100000"_s})};
    // Only .xlsx, in either case, counts as the ending; any other stays part of the name, so 旧.xls
    // becomes 旧.xls.xlsx.
    QTest::newRow(".xls gets .xlsx") << QStringList() << u"旧.xls"_s << u"旧.xls.xlsx"_s
                                     << QList<QStringList>{header, texts({u"000123"_s, u"上海"_s, u"张三"_s}),
                                                           texts({u"A7"_s, u"上海"_s, u"_x0041_王五"_s}),
                                                           texts({u"000002"_s, u"北京"_s, u"赵六"_s}),
                                                           texts({u"000045"_s, u"北京"_s, u"李四"_s})};
}

void tst_frmOutput::exportsTheCompany() {
    QFETCH(QStringList, ticked);
    QFETCH(QString, chosen);
    QFETCH(QString, saved);
    QFETCH(QList<QStringList>, rows);
    OutputApp app;
    app.addClients();
    QPointer<frmOutput> w = app.open();
    QVERIFY(w);
    tickByKeyboard(w, ticked);
    // Makes sure the keys reached the list before the export is judged by its columns.
    QCOMPARE(checked(w), ticked);
    QVERIFY(app.exportTo(w, chosen));
    QCOMPARE(app.files.titles, QStringList{u"另存为Excel文档"_s});
    QCOMPARE(app.files.filters.value(0), (ui::FileChooser::Filters{{u"Excel文件"_s, u"*.xlsx"_s}}));
    QCOMPARE(app.prompter.texts(), QStringList());  // a finished export says nothing
    // The saved file must be the only one added, so this also shows that no temporary file of the
    // writing is left.
    QCOMPARE(app.otherFiles(), QStringList{saved});
    const QList<ReadSheet> sheets = readBack(app.file(saved));
    QCOMPARE(sheets.size(), 1);
    QCOMPARE(sheets[0].name, u"Sheet1"_s);
    QCOMPARE(sheets[0].rows.size(), rows.size());
    for (qsizetype r = 0; r < rows.size(); ++r) {
        QStringList expected = rows[r];
        // Rows above leave out their trailing nulls. 赵六's names five cells under a header of
        // eight, so three empty ones are added here. A row read back shorter than expected still
        // fails the comparison.
        while (expected.size() < sheets[0].rows[r].size()) {
            expected.append(QString());
        }
        QCOMPARE(sheets[0].rows[r], expected);
    }
    QVERIFY(!app.main.enabled);  // until the dialog closes; it stays open for another export
    QVERIFY(w->isVisible());
    w->close();
    QVERIFY(app.main.enabled);
}

// A column of an older view whose name has a bracketed part (and characters that would end
// a quoted name) is exported under its own name.
void tst_frmOutput::bracketedColumnName() {
    FILE_ONLY();  // the view made anew in the file's own terms
    OutputApp app;
    const QString odd = u"备注(旧]\")"_s;
    const QString sql =
        app.scalar(u"SELECT sql FROM sqlite_master WHERE name = 'v客户详细资料'"_s).toString();
    // The new column goes in by replacing this very text. Were it worded otherwise, the
    // replacement would change nothing and the view would come back without the column, so that is
    // checked before the view is dropped.
    QVERIFY(sql.contains(u"FROM \"v客户列表\""_s));
    app.exec(u"DROP VIEW \"v客户详细资料\""_s);
    app.exec(QString(sql).replace(u"FROM \"v客户列表\""_s,
                                  u", \"备注\" AS \"备注(旧]\"\")\" FROM \"v客户列表\""_s));
    app.exec(
        u"INSERT INTO 客户详细资料 (客户编号, 姓名, 隶属营业厅, 备注) VALUES ('1', '甲', 1, '旧的备注')"_s);
    QPointer<frmOutput> w = app.open();
    QVERIFY(w);
    // The column was put right before FROM, which makes it the view's last and so the last in the
    // list.
    QCOMPARE(w->litName->item(w->litName->count() - 1)->text(), odd);
    tickByKeyboard(w, {odd});
    QVERIFY(app.exportTo(w, u"odd.xlsx"_s));
    QCOMPARE(app.prompter.texts(), QStringList());
    const QList<ReadSheet> sheets = readBack(app.file(u"odd.xlsx"_s));
    QCOMPARE(sheets.value(0).rows,
             (QList<QStringList>{texts({u"客户编号"_s, u"隶属营业厅"_s, u"姓名"_s, odd}),
                                 texts({u"1"_s, u"北京"_s, u"甲"_s, u"旧的备注"_s})}));
    w->close();
}

void tst_frmOutput::cancelledSaveDialogExportsNothing() {
    OutputApp app;
    app.addClients();
    QPointer<frmOutput> w = app.open();
    QVERIFY(w);
    for (const QString& answer : {QString(), u"  "_s}) {  // cancelled, and a name of blanks
        app.files.answers = {answer};
        QTest::mouseClick(w->cmdOut, Qt::LeftButton);
        // Checked without waiting: no export may have begun by the time the click returns.
        QVERIFY(idle(w));
    }
    // The save dialog came up both times, so it is the answer that was turned down, not the click.
    QCOMPARE(app.files.titles.size(), 2);
    QCOMPARE(app.prompter.texts(), QStringList());
    QCOMPARE(app.otherFiles(), QStringList());
    w->close();
}

void tst_frmOutput::emptyViewIsTold() {
    OutputApp app;
    QPointer<frmOutput> w = app.open();
    QVERIFY(w);
    // A good file name is given on purpose: the refusal must come from the view without clients,
    // and the named file must not be left behind.
    app.files.answers = {app.file(u"空.xlsx"_s)};
    QTest::mouseClick(w->cmdOut, Qt::LeftButton);
    QTRY_COMPARE(app.prompter.texts(), QStringList{kNothingFound});
    QCOMPARE(app.prompter.asked[0].icon, Icon::Error);
    QCOMPARE(app.prompter.asked[0].title, u"Tavrell"_s);
    QVERIFY(idle(w));
    QCOMPARE(app.otherFiles(), QStringList());
    w->close();
}

void tst_frmOutput::unwritableFileIsTold() {
    OutputApp app;
    app.addClients();
    QPointer<frmOutput> w = app.open();
    QVERIFY(w);
    // The folder does not exist, so the file cannot be created there, whatever rights the user
    // running the test has.
    const QString missing = app.file(u"没有的文件夹/客户.xlsx"_s);
    app.files.answers = {missing};
    QTest::mouseClick(w->cmdOut, Qt::LeftButton);
    QTRY_COMPARE(app.prompter.asked.size(), 1);
    QCOMPARE(app.prompter.asked[0].text, u"无法写入文件 "_s + QDir::toNativeSeparators(missing));
    QCOMPARE(app.prompter.asked[0].icon, Icon::Error);
    QVERIFY(!app.prompter.asked[0].detail.isEmpty());
    QVERIFY(idle(w));
    // Still usable: the next export works.
    QVERIFY(app.exportTo(w, u"客户.xlsx"_s));
    QCOMPARE(app.otherFiles(), QStringList{u"客户.xlsx"_s});
    w->close();
}

void tst_frmOutput::secondSheetPastTheLast() {
    OutputApp app;
    app.addClients();
    QPointer<frmOutput> w = app.open();
    QVERIFY(w);
    // The limit counts clients, not the header, which every sheet repeats. Four clients at three a
    // sheet give 1 + 3 rows on the first and 1 + 1 on the second.
    w->setRowsPerSheet(3);
    QVERIFY(app.exportTo(w, u"两页.xlsx"_s));
    const QList<ReadSheet> sheets = readBack(app.file(u"两页.xlsx"_s));
    QCOMPARE(sheets.size(), 2);
    const QStringList header = texts({u"客户编号"_s, u"隶属营业厅"_s, u"姓名"_s});
    QCOMPARE(sheets[0].rows.size(), 4);
    QCOMPARE(sheets[1].name, u"Sheet2"_s);
    QCOMPARE(sheets[1].rows, (QList<QStringList>{header, texts({u"000045"_s, u"北京"_s, u"李四"_s})}));
    w->close();
}

// The progress bar and the status show whole inside the tab page while an export runs.
void tst_frmOutput::progressLiesInItsPage() {
    OutputApp app;
    app.addClients();
    app.addMany(3000);
    QPointer<frmOutput> w = app.open();
    QVERIFY(w);
    QWidget* page = w->stbOut->widget(0);
    QRect bar;
    QRect status;
    QRect shownOfBar;
    bool barVisible = false;
    // The bar shows only while an export runs, so it is measured while the question holds the
    // export, and the values are kept for the checks after it. Esc may come before the bar is up,
    // hence the wait. If that runs out, barVisible stays false and the test fails.
    app.prompter.onAsk = [&](const FakePrompter::Asked&) {
        QTRY_VERIFY_WITH_TIMEOUT(w->proBar->isVisible(), 10000);
        bar = w->proBar->geometry();
        status = w->lblCount->geometry();
        shownOfBar = w->proBar->visibleRegion().boundingRect();
        barVisible = w->proBar->isVisible();
    };
    app.prompter.answerNext(Answer::Ok);
    app.files.answers = {app.file(u"客户.xlsx"_s)};
    QTest::mouseClick(w->cmdOut, Qt::LeftButton);
    closeBy(w, w->cmdCancel, CloseBy::Esc);
    QCOMPARE(app.prompter.texts(), QStringList{kStopQuestion});
    QVERIFY(barVisible);
    QVERIFY2(page->rect().contains(bar), qPrintable(u"bar %1,%2 %3x%4 in a page of %5x%6"_s.arg(bar.x())
                                                        .arg(bar.y())
                                                        .arg(bar.width())
                                                        .arg(bar.height())
                                                        .arg(page->width())
                                                        .arg(page->height())));
    // visibleRegion is in the bar's own coordinates and leaves out what its parents clip, so a bar
    // shown whole gives its full size from 0,0.
    QCOMPARE(shownOfBar, QRect(QPoint(0, 0), bar.size()));  // nothing of it cut off
    QVERIFY(page->rect().contains(status));
    QVERIFY(!status.intersects(bar));
    QVERIFY(!w->lblInfo->geometry().intersects(status));
    QTRY_VERIFY_WITH_TIMEOUT(idle(w), 20000);
    w->close();
}

void tst_frmOutput::stopQuestion_data() {
    QTest::addColumn<CloseBy>("how");
    QTest::addColumn<bool>("stop");
    QTest::newRow("取消, go on") << CloseBy::CancelButton << false;
    QTest::newRow("取消, stop") << CloseBy::CancelButton << true;
    QTest::newRow("Esc, go on") << CloseBy::Esc << false;
    QTest::newRow("Esc, stop") << CloseBy::Esc << true;
    QTest::newRow("title bar, go on") << CloseBy::TitleBar << false;
    QTest::newRow("title bar, stop") << CloseBy::TitleBar << true;
}

// While the question is up the writing waits; going on writes every row, stopping leaves
// the file that was there as it was, and nothing beside it.
void tst_frmOutput::stopQuestion() {
    QFETCH(CloseBy, how);
    QFETCH(bool, stop);
    constexpr int kMany = 3000;
    OutputApp app;
    app.addClients();
    app.addMany(kMany);
    const QString target = app.file(u"客户.xlsx"_s);
    {
        QFile old(target);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("the file of an earlier export");
    }
    QPointer<frmOutput> w = app.open();
    QVERIFY(w);

    // Another program's write holds the export at its start, so that the question comes
    // while it runs; the question lets it go.
    auto other = std::make_unique<OtherProgram>(app.path());
    // The lock has to stop readers too, since the export only reads. In PostgreSQL a plain SELECT
    // is held up by ACCESS EXCLUSIVE and by no weaker mode.
    QVERIFY(other->exec(onServer() ? u"BEGIN; LOCK TABLE 客户详细资料 IN ACCESS EXCLUSIVE MODE"_s
                                   : u"BEGIN EXCLUSIVE"_s));
    QString heldAt;
    // Both flags start at the failing value, so a question that never came cannot pass the checks
    // below.
    bool held = false;
    bool runningFlagDuringQuestion = true;
    app.prompter.onAsk = [&](const FakePrompter::Asked&) {
        runningFlagDuringQuestion = w->ExportRunning;
        // Ends the other program's connection and its lock with it. Without this the export would
        // never reach the status waited for next.
        other.reset();
        QTRY_VERIFY_WITH_TIMEOUT(w->lblCount->text().startsWith(u"写入记录中: "_s), 10000);
        heldAt = w->lblCount->text();
        // An export that went on writing would change the count within this time.
        QTest::qWait(300);
        held = w->lblCount->text() == heldAt && w->proBar->isVisible();
    };
    // Set before the click, because closeBy brings up the question and returns only once it is
    // answered.
    app.prompter.answerNext(stop ? Answer::Ok : Answer::Cancel);
    app.files.answers = {target};
    QTest::mouseClick(w->cmdOut, Qt::LeftButton);
    QVERIFY(w->ExportRunning);
    QCOMPARE(w->lblCount->text(), u" 创建Excel对象..."_s);
    closeBy(w, w->cmdCancel, how);
    QCOMPARE(app.prompter.texts(), QStringList{kStopQuestion});
    QCOMPARE(app.prompter.asked[0].buttons, Buttons::OkCancel);
    QCOMPARE(app.prompter.asked[0].title, u"Tavrell"_s);
    QVERIFY(!runningFlagDuringQuestion);
    QVERIFY2(held, qPrintable(heldAt + u" → "_s + (w ? w->lblCount->text() : QString())));
    // The count is first shown at 256 records, and there the writing waits. The total is the 3000
    // added clients and the four of addClients, 3004.
    QCOMPARE(heldAt, u"写入记录中: 256/%1"_s.arg(kMany + 4));

    // Only the title bar asks for the window to go, so after a stop it closes by itself. The
    // button and Esc stop the export and leave the dialog open.
    if (how == CloseBy::TitleBar && stop) {
        QTRY_VERIFY_WITH_TIMEOUT(!w, 20000);  // closed once stopped
        QVERIFY(app.main.enabled);
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(idle(w), 20000);
        QVERIFY(w->isVisible());
        if (stop) {
            // The next export runs to its end.
            app.prompter.onAsk = nullptr;
            QVERIFY(app.exportTo(w, u"再次.xlsx"_s));
            // The header, the four clients and the 3000 added ones: 3005 rows, so nothing of the
            // stopped export cuts this one short.
            QCOMPARE(readBack(app.file(u"再次.xlsx"_s)).value(0).rows.size(), kMany + 5);
            // Removed so that the check of the folder below expects the same single file in all
            // six cases.
            QFile::remove(app.file(u"再次.xlsx"_s));
        }
        w->close();
    }
    QCOMPARE(app.prompter.texts(), QStringList{kStopQuestion});  // no other box
    QCOMPARE(app.otherFiles(), QStringList{u"客户.xlsx"_s});
    if (stop) {
        QFile old(target);
        QVERIFY(old.open(QIODevice::ReadOnly));
        // The earlier file unchanged to the byte shows that a stopped export never wrote into the
        // target itself.
        QCOMPARE(old.readAll(), QByteArray("the file of an earlier export"));
    } else {
        const QList<ReadSheet> sheets = readBack(target);
        QCOMPARE(sheets.size(), 1);
        QCOMPARE(sheets[0].rows.size(), kMany + 5);
        // 广州 sorts after 上海 and 北京, and G03000 is its highest number, so this row is last only if
        // every client was written in order.
        QCOMPARE(sheets[0].rows.last().mid(0, 3), texts({u"G03000"_s, u"广州"_s, u"客户3000"_s}));
    }
}

void tst_frmOutput::stopWhileSaving_data() {
    QTest::addColumn<CloseBy>("how");
    QTest::newRow("取消") << CloseBy::CancelButton;
    QTest::newRow("title bar") << CloseBy::TitleBar;
}

// A stop answered while a sizeable workbook is being saved ends the saving at once: when the
// answer's click is done with, the dialog is idle (or closed, and the main window enabled),
// and neither the file nor anything beside it is left.
void tst_frmOutput::stopWhileSaving() {
    QFETCH(CloseBy, how);
    // Enough rows for the saving to last until the question can catch it. The numbering of addMany
    // passes 100000 here.
    constexpr int kMany = 200000;
    OutputApp app;
    app.addClients();
    app.addMany(kMany);
    QPointer<frmOutput> w = app.open();
    QVERIFY(w);
    tickByKeyboard(w, {u"年龄"_s});
    QString shownWhenAsked;
    // Kept to prove that the question came during the saving and not after its end.
    app.prompter.onAsk = [&](const FakePrompter::Asked&) { shownWhenAsked = w->lblCount->text(); };
    app.prompter.answerNext(Answer::Ok);
    app.files.answers = {app.file(u"大.xlsx"_s)};
    QTest::mouseClick(w->cmdOut, Qt::LeftButton);
    // The rows are written before the saving starts, which takes its time with this many, hence
    // the long limit.
    QTRY_VERIFY_WITH_TIMEOUT(w->lblCount->text() == u" 保存文件..."_s, 60000);
    closeBy(w, w->cmdCancel, how);
    QCOMPARE(app.prompter.texts(), QStringList{kStopQuestion});
    QCOMPARE(shownWhenAsked, u" 保存文件..."_s);
    if (how == CloseBy::TitleBar) {
        // The deletion may still be waiting for the event loop, but the window has to be out of
        // sight already.
        QVERIFY(!w || !w->isVisible());
        QVERIFY(app.main.enabled);
    } else {
        // No waiting here, unlike in stopQuestion: the saving must have ended by the time closeBy
        // returns.
        QVERIFY(idle(w));
        QVERIFY(w->isVisible());
        QVERIFY(!app.main.enabled);
        // The same button that stopped the export now closes the dialog, and the list of boxes
        // below shows that it did not ask again.
        QTest::mouseClick(w->cmdCancel, Qt::LeftButton);  // closes: no export runs
        QTRY_VERIFY(!w);
        QVERIFY(app.main.enabled);
    }
    QCOMPARE(app.prompter.texts(), QStringList{kStopQuestion});
    QCOMPARE(app.otherFiles(), QStringList());
}

// Widgets need a QApplication, which this main creates before the tests run; initTestCase already
// uses it through qApp.
QTEST_MAIN(tst_frmOutput)
#include "tst_frmoutput.moc"
