// The lookup lists window with its real widgets on a real database file: choosing a table,
// the grid and the entry box, adding, overwriting, cancelling and deleting entries, the
// refusals and failures, and closing.
#include <QAbstractItemView>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QtTest>

#include "../support/FakeMainWindow.h"
#include "../support/FakeServices.h"
#include "../support/TempDatabase.h"
#include "../support/Typing.h"
#include "customers/frmBasic.h"
#include "ui/Style.h"

using namespace Qt::StringLiterals;
using Icon = ui::Prompter::Icon;
using Buttons = ui::Prompter::Buttons;
using Answer = ui::Prompter::Answer;

namespace {

// Five lookup tables named in the list, one of them missing: 民族 with a null entry between
// two others; 籍贯 empty; 职称 with a second column, a check on its entry and one entry that a
// trigger keeps from being deleted; 代码 whose entry is a number; 学历 that does not exist.
struct BasicApp : TempDatabase, TestApp {
    // Runs before any window exists: the bases supply the database file, and this fills it
    // directly. 民族 and 籍贯 are not created here, unlike 职称 and 代码, so they have to exist in that
    // file already. The order of the inserts matters, because entries() lists rows by rowid and
    // the tests address them by position.
    BasicApp() {
        // The blanks around the first name are deliberate: the window has to list it, and use it
        // as a table name, without them.
        exec(
            u"INSERT INTO 可查询列表清单 (TableName) VALUES (' 民族 '), ('籍贯'), ('职称'), ('代码'), ('学历')"_s);
        exec(u"INSERT INTO 民族 (民族) VALUES ('汉族'), (NULL), ('回族')"_s);
        // 说明 has no NOT NULL, so a row added with only its 职称 is accepted and leaves 说明 null,
        // which otherColumnsAreShownNotWritten relies on.
        exec(u"CREATE TABLE 职称 (职称 VARCHAR(10) CHECK (职称 <> '无效'), 说明 VARCHAR(20))"_s);
        exec(u"INSERT INTO 职称 VALUES ('工程师', '中级'), ('永久', '不可删')"_s);
        // RAISE(ABORT) undoes the delete and hands its message to the caller.
        // failedDeleteKeepsTheRow looks for that same text in the error box, so the two must
        // change together.
        exec(
            u"CREATE TRIGGER 职称_保留 BEFORE DELETE ON 职称 WHEN old.职称 = '永久' "
            u"BEGIN SELECT RAISE(ABORT, '此条目不许删除'); END"_s);
        // SQLite's INTEGER affinity alone would store a text such as x1 unchanged, so the refusal
        // that failedWriteWritesNothing expects cannot come from the column type.
        exec(u"CREATE TABLE 代码 (代码 INTEGER)"_s);
        exec(u"INSERT INTO 代码 VALUES (7)"_s);
        // This client holds 回族 as plain text, so a test can overwrite that entry in 民族 and see
        // that the client's own copy stays.
        exec(
            u"INSERT INTO 客户详细资料 (客户编号, 姓名, 隶属营业厅, 民族) VALUES ('1001', '张伟', 1, '回族')"_s);
    }
    // Stands in for the main window. Tests read enabled and enableCalls from it to see that it is
    // blocked while the lookup window is open and released on closing.
    FakeMainWindow main;

    // The window as the main window opens it: connected first, then shown.
    frmBasic* open() {
        // The connection has to come first, because the window already shows the first table's
        // entries when it opens. A test that must change the file between connecting and opening
        // does these steps itself, as noTableToChoose does.
        connectTo(path());
        auto* w = new frmBasic(context, &main);
        w->show();
        // Null when the window does not appear within the wait, which is why callers check the
        // result before using it.
        return QTest::qWaitForWindowExposed(w) ? w : nullptr;
    }

    // The first column of a table in its order; a null reads "<null>".
    QStringList entries(const QString& table, const QString& field = {}) const {
        // Reads the file and not the grid, so a test can tell what was stored from what is
        // displayed. Without a field name the column is taken to be named like the table, as in
        // 民族.民族; pass one to read another column, such as 说明 in 职称.
        QStringList out;
        const QString name = db::Connection::quoteIdentifier(field.isEmpty() ? table : field);
        for (const QVariant& v :
             this->column(u"SELECT "_s + name + u" FROM "_s + db::Connection::quoteIdentifier(table) +
                          u" ORDER BY rowid"_s)) {
            // toString() turns a null into an empty text, so without the marker a null entry and a
            // stored empty one would look alike.
            out.append(v.isNull() ? u"<null>"_s : v.toString());
        }
        return out;
    }
};

// Which of the controls that change with the window's mode are enabled.
QString mode(const frmBasic* w) {
    // Gives one word per control, such as "grid+" when enabled and "add-" when disabled. The words
    // come in a fixed order that the constants below repeat and that saveTrimsAndCuts cuts by
    // position, so a new control belongs at the end.
    const auto mark = [](const QWidget* c, const char* name) {
        return QString::fromLatin1(name) + (c->isEnabled() ? u'+' : u'-');
    };
    return QStringList{mark(w->dgdFind, "grid"),    mark(w->cmdEdit[0], "add"),    mark(w->cmdEdit[1], "del"),
                       mark(w->cmdEdit[2], "save"), mark(w->cmdEdit[3], "cancel"), mark(w->txtFind, "txt")}
        .join(u' ');
}
// A row is current and nothing is being added: it can be overwritten or deleted, and there is
// nothing to cancel.
const QString kBrowsingRow = u"grid+ add+ del+ save+ cancel- txt+"_s;
// A table is chosen but no row is current, either because it is empty or because its last row was
// just deleted. Adding is the only edit left.
const QString kBrowsingNone = u"grid+ add+ del- save- cancel- txt-"_s;
// The grid is locked while adding, so the current row cannot move before the entry is saved or
// cancelled.
const QString kAdding = u"grid- add- del- save+ cancel+ txt+"_s;
// No usable table: the list gave no name, or the chosen table could not be read.
const QString kNoTable = u"grid+ add- del- save- cancel- txt-"_s;

// The grid's rows as it shows them (first column), and its headings.
QStringList gridColumn(const frmBasic* w, int column = 0) {
    // Goes through the model, so rows scrolled out of view count too. A null cell comes out as an
    // empty text here, unlike in entries().
    const QAbstractItemModel* m = w->dgdFind->model();
    QStringList out;
    for (int r = 0; r < m->rowCount(); ++r) {
        out.append(m->data(m->index(r, column)).toString());
    }
    return out;
}
QStringList gridHeadings(const frmBasic* w) {
    const QAbstractItemModel* m = w->dgdFind->model();
    QStringList out;
    for (int c = 0; c < m->columnCount(); ++c) {
        out.append(m->headerData(c, Qt::Horizontal).toString());
    }
    return out;
}
int gridRow(const frmBasic* w) {
    // -1 stands for no current row, the state after the last row was deleted.
    return w->dgdFind->currentIndex().isValid() ? w->dgdFind->currentIndex().row() : -1;
}

// Picks a table from the open list as the user does.
void choose(frmBasic* w, const QString& table) {
    const int index = w->cboFind->findText(table);
    QVERIFY2(index >= 0, qPrintable(table));
    // Setting the combo box's index from code would not emit activated, which Qt reserves for the
    // user's own choice. Opening the list and pressing Return in it does, even when the table
    // picked is the one already chosen; deleteOfLastRow depends on that.
    w->cboFind->showPopup();
    QAbstractItemView* list = w->cboFind->view();
    list->setCurrentIndex(list->model()->index(index, 0));
    QTest::keyClick(list, Qt::Key_Return);
    QCOMPARE(w->cboFind->currentText(), table);
}

void clickRow(frmBasic* w, int row) {
    // visualRect() is in viewport coordinates and item views take their mouse events there, so the
    // click goes to the viewport and not to the grid itself.
    const QRect cell = w->dgdFind->visualRect(w->dgdFind->model()->index(row, 0));
    QVERIFY(cell.isValid());
    QTest::mouseClick(w->dgdFind->viewport(), Qt::LeftButton, {}, cell.center());
    // Makes sure the click really moved the current row, so that a later failure is not blamed on
    // the step under test.
    QCOMPARE(gridRow(w), row);
}

void click(frmBasic* w, int button) {
    // The index is the button's place in cmdEdit: 0 添加, 1 删除, 2 保存, 3 取消, 4 关闭. A disabled button
    // ignores the click, so tests of the step behind one call cmdEdit_Click directly.
    QTest::mouseClick(w->cmdEdit[button], Qt::LeftButton);
}

// Types an entry and saves it, as a new one after 添加 or over the selected one.
void saveTyped(frmBasic* w, bool adding, const QString& typed) {
    if (adding) {
        click(w, 0);
    }
    // Comes after the click on 添加, because that click empties the box and would wipe the text.
    // setText() replaces whatever entry the box was showing.
    w->txtFind->setText(typed);
    click(w, 2);
}

}  // namespace

// Qt Test runs the private slots in the order declared here; a slot ending in _data is not a test
// but supplies the rows for the one of that name. Each test builds its own BasicApp with a fresh
// set of entries, so none depends on what another wrote.
class tst_frmBasic : public QObject {
    Q_OBJECT
private slots:
    // Runs once before the first test, so the windows are built with the application style already
    // in place.
    void initTestCase() { ui::applyApplicationStyle(*qApp); }
    void opensOnFirstTableWithFirstEntry();
    void gridRowShowsItsEntry();
    void emptyTable();
    void blankSaveIsRefused_data();
    void blankSaveIsRefused();
    void addThenCancelWritesNothing();
    void saveTrimsAndCuts_data();
    void saveTrimsAndCuts();
    void saveWithoutAddOverwritesSelectedEntry();
    void otherColumnsAreShownNotWritten();
    void deleteAsksFirst();
    void deleteOfLastRow();
    void failedWriteWritesNothing_data();
    void failedWriteWritesNothing();
    void failedDeleteKeepsTheRow();
    void entryDeletedElsewhere_data();
    void entryDeletedElsewhere();
    void entryChangedElsewhere_data();
    void entryChangedElsewhere();
    void missingTableIsReported();
    void noTableToChoose_data();
    void noTableToChoose();
    void closes_data();
    void closes();
    void enterOnAFocusedButtonPressesIt();
};

void tst_frmBasic::opensOnFirstTableWithFirstEntry() {
    BasicApp app;
    // Checked before opening as well, so that the disabled state below is known to come from the
    // window.
    QVERIFY(app.main.enabled);
    frmBasic* w = app.open();
    QVERIFY(w);
    QVERIFY(!app.main.enabled);  // disabled while the window is open
    QCOMPARE(w->windowTitle(), u"基本数据"_s);
    // The mask holds both flags, so either button being present would fail the check.
    QVERIFY(!(w->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
    // Equal minimum and maximum sizes mean the window cannot be resized.
    QCOMPARE(w->minimumSize(), w->maximumSize());
    QCOMPARE(w->font().families().value(0), u"宋体"_s);
    QCOMPARE(w->font().pointSizeF(), 9.0);
    QVERIFY(app.windows.contains(w));

    QCOMPARE(w->stbBasic->count(), 1);
    QCOMPARE(w->stbBasic->tabText(0), u"基本数据"_s);
    QVERIFY(!w->stbBasic->tabIcon(0).isNull());
    QCOMPARE(w->FraButtom->title(), u"编辑"_s);
    QCOMPARE(w->lblFind[2]->text(), u"基本数据"_s);
    QCOMPARE(w->findChild<QLabel*>(u"lblFind_0"_s), w->lblFind[0]);
    QStringList captions;
    for (int i = 0; i < 5; ++i) {
        // Each button must also be reachable by its object name, cmdEdit_0 to cmdEdit_4, and be
        // the same object as the array element.
        QCOMPARE(w->findChild<QPushButton*>(u"cmdEdit_%1"_s.arg(i)), w->cmdEdit[i]);
        captions.append(w->cmdEdit[i]->text());
    }
    QCOMPARE(captions, (QStringList{u"添加(&A)"_s, u"删除(&D)"_s, u"保存(&S)"_s, u"取消"_s, u"关闭(&C)"_s}));
    // Being the default button makes 关闭 answer Enter in the entry box, which closes() tests.
    QVERIFY(w->cmdEdit[4]->isDefault());

    // The names trimmed, in the list's order; the first is chosen.
    QVERIFY(!w->cboFind->isEditable());
    QStringList names;
    for (int i = 0; i < w->cboFind->count(); ++i) {
        names.append(w->cboFind->itemText(i));
    }
    // 学历 is offered although no such table exists: a name is only tried when it is chosen, see
    // missingTableIsReported.
    QCOMPARE(names, (QStringList{u"民族"_s, u"籍贯"_s, u"职称"_s, u"代码"_s, u"学历"_s}));
    QCOMPARE(w->cboFind->currentIndex(), 0);
    QCOMPARE(w->CurrentListTable, u"民族"_s);
    QVERIFY(w->hasTable());
    QCOMPARE(w->lblFind[0]->text(), u"民族"_s);
    QCOMPARE(gridHeadings(w), QStringList{u"民族"_s});
    // The null entry takes a row of its own. The comparison with QString() holds because Qt treats
    // null and empty strings as equal.
    QCOMPARE(gridColumn(w), (QStringList{u"汉族"_s, QString(), u"回族"_s}));
    QCOMPARE(gridRow(w), 0);
    QCOMPARE(w->txtFind->text(), u"汉族"_s);
    QVERIFY(!w->AddingEntry);
    QCOMPARE(mode(w), kBrowsingRow);
    QVERIFY(app.prompter.asked.isEmpty());
}

void tst_frmBasic::gridRowShowsItsEntry() {
    BasicApp app;
    frmBasic* w = app.open();
    QVERIFY(w);
    clickRow(w, 1);
    QCOMPARE(w->txtFind->text(), QString());  // a null entry shows as an empty text
    // A null entry is still a current row, so it can be overwritten and deleted like the others.
    QCOMPARE(mode(w), kBrowsingRow);
    clickRow(w, 2);
    QCOMPARE(w->txtFind->text(), u"回族"_s);
    clickRow(w, 0);
    QCOMPARE(w->txtFind->text(), u"汉族"_s);
}

void tst_frmBasic::emptyTable() {
    BasicApp app;
    frmBasic* w = app.open();
    QVERIFY(w);
    choose(w, u"籍贯"_s);
    QCOMPARE(w->CurrentListTable, u"籍贯"_s);
    QCOMPARE(w->lblFind[0]->text(), u"籍贯"_s);
    QCOMPARE(gridHeadings(w), QStringList{u"籍贯"_s});
    QCOMPARE(gridColumn(w), QStringList());
    QCOMPARE(w->txtFind->text(), QString());
    QCOMPARE(mode(w), kBrowsingNone);

    // Adding is the way in; the first entry then becomes the current row.
    click(w, 0);
    QCOMPARE(mode(w), kAdding);
    w->txtFind->setText(u"上海"_s);
    click(w, 2);
    QCOMPARE(app.prompter.texts(), QStringList{u"保存成功!"_s});
    QCOMPARE(app.entries(u"籍贯"_s), QStringList{u"上海"_s});
    QCOMPARE(gridColumn(w), QStringList{u"上海"_s});
    QCOMPARE(gridRow(w), 0);
    QVERIFY(!w->AddingEntry);
    QCOMPARE(mode(w), u"grid+ add+ del+ save+ cancel+ txt+"_s);  // 取消 stays until pressed
    // 取消 after a finished save undoes nothing; it only returns the buttons to browsing, with the
    // new entry still in the box.
    click(w, 3);
    QCOMPARE(mode(w), kBrowsingRow);
    QCOMPARE(w->txtFind->text(), u"上海"_s);
}

void tst_frmBasic::blankSaveIsRefused_data() {
    QTest::addColumn<bool>("adding");
    QTest::addColumn<QString>("typed");
    QTest::newRow("adding, empty") << true << QString();
    // A text of blanks only is trimmed to nothing and so counts as empty.
    QTest::newRow("adding, blanks") << true << u"   "_s;
    QTest::newRow("overwriting, blanks") << false << u"  "_s;
}

void tst_frmBasic::blankSaveIsRefused() {
    QFETCH(bool, adding);
    QFETCH(QString, typed);
    BasicApp app;
    frmBasic* w = app.open();
    QVERIFY(w);
    saveTyped(w, adding, typed);
    // The message names the table, here 民族; failedWriteWritesNothing builds the same sentence for
    // other tables.
    QCOMPARE(app.prompter.texts(), QStringList{u"修改的民族不能保存为空值."_s});
    QCOMPARE(app.prompter.asked[0].icon, Icon::Error);
    QCOMPARE(app.prompter.asked[0].title, u"Tavrell"_s);
    QCOMPARE(w->txtFind->text(), u"汉族"_s);  // the current row's entry again
    // The refusal does not end the adding: the user is still entering a new row although the box
    // shows the current row's entry.
    QCOMPARE(w->AddingEntry, adding);
    QCOMPARE(mode(w), adding ? kAdding : kBrowsingRow);
    QCOMPARE(app.entries(u"民族"_s), (QStringList{u"汉族"_s, u"<null>"_s, u"回族"_s}));
}

void tst_frmBasic::addThenCancelWritesNothing() {
    BasicApp app;
    frmBasic* w = app.open();
    QVERIFY(w);
    // Starts from the last row, so that 取消 has to come back to it and not merely to the first one.
    clickRow(w, 2);
    click(w, 0);
    QVERIFY(w->AddingEntry);
    QCOMPARE(w->txtFind->text(), QString());
    // The focus is in the box straight after 添加, so the user can type without clicking first.
    QCOMPARE(w->focusWidget(), w->txtFind);
    QTest::keyClicks(w->txtFind, u"Zhuang"_s);
    click(w, 3);
    QVERIFY(!w->AddingEntry);
    QCOMPARE(w->txtFind->text(), u"回族"_s);
    QCOMPARE(gridRow(w), 2);
    QCOMPARE(mode(w), kBrowsingRow);
    QCOMPARE(app.entries(u"民族"_s), (QStringList{u"汉族"_s, u"<null>"_s, u"回族"_s}));
    QCOMPARE(gridColumn(w).size(), 3);
    QVERIFY(app.prompter.asked.isEmpty());
}

void tst_frmBasic::saveTrimsAndCuts_data() {
    QTest::addColumn<bool>("adding");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored");
    // Fifty characters are the limit. The second row types 54 and loses its last four. The last
    // one types 49 characters, a blank and one more, 51 in all; the blanks at the ends go first
    // and the cut second, which leaves 49 characters and a closing blank.
    const QString fifty = QString(50, u'藏');
    QTest::newRow("added, blanks around") << true << u"  壮 族 "_s << u"壮 族"_s;
    QTest::newRow("added, too long") << true << fifty + u"多出的字"_s << fifty;
    QTest::newRow("overwritten, blanks around") << false << u" 满族  "_s << u"满族"_s;
    // Cut to 50 the text ends in a blank, which the box does not show.
    QTest::newRow("overwritten, cut after a blank")
        << false << QString(49, u'傣') + u" 族"_s << QString(49, u'傣') + u' ';
}

void tst_frmBasic::saveTrimsAndCuts() {
    QFETCH(bool, adding);
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    BasicApp app;
    frmBasic* w = app.open();
    QVERIFY(w);
    saveTyped(w, adding, typed);
    QCOMPARE(app.prompter.texts(), QStringList{u"保存成功!"_s});
    QCOMPARE(app.prompter.asked[0].icon, Icon::Information);
    // The three starting entries; a new one is appended as row 3, while overwriting changes row 0,
    // the row current at opening.
    QStringList expected{u"汉族"_s, u"<null>"_s, u"回族"_s};
    if (adding) {
        expected.append(stored);
    } else {
        expected[0] = stored;
    }
    const QStringList rows = app.entries(u"民族"_s);
    QCOMPARE(rows, expected);
    const QString kept = rows.value(adding ? 3 : 0);
    QCOMPARE(gridColumn(w).value(adding ? 3 : 0), kept);
    QCOMPARE(gridRow(w), adding ? 3 : 0);
    // For the entry cut after a blank, the file and the grid hold 50 characters and the box shows
    // 49.
    QCOMPARE(w->txtFind->text(), kept.trimmed());
    QVERIFY(!w->AddingEntry);
    // Compares the first five words only and leaves out the one for the box. 取消 is the difference:
    // still enabled after an added entry, never enabled when overwriting.
    QCOMPARE(mode(w).section(u' ', 0, 4),
             (adding ? u"grid+ add+ del+ save+ cancel+"_s : u"grid+ add+ del+ save+ cancel-"_s));
}

void tst_frmBasic::saveWithoutAddOverwritesSelectedEntry() {
    BasicApp app;
    frmBasic* w = app.open();
    QVERIFY(w);
    clickRow(w, 2);
    w->txtFind->setText(u"满族"_s);
    click(w, 2);
    QCOMPARE(app.entries(u"民族"_s), (QStringList{u"汉族"_s, u"<null>"_s, u"满族"_s}));
    QCOMPARE(gridColumn(w), (QStringList{u"汉族"_s, QString(), u"满族"_s}));
    // Clients keep the text they hold.
    QCOMPARE(app.scalar(u"SELECT 民族 FROM 客户详细资料 WHERE 客户编号 = '1001'"_s).toString(), u"回族"_s);

    // The null entry can be given a text as well.
    clickRow(w, 1);
    // In SQL a null equals nothing, so a plain comparison of 民族 with the old value would not find
    // this row.
    w->txtFind->setText(u"蒙古族"_s);
    click(w, 2);
    QCOMPARE(app.entries(u"民族"_s), (QStringList{u"汉族"_s, u"蒙古族"_s, u"满族"_s}));
    QCOMPARE(app.prompter.texts(), (QStringList{u"保存成功!"_s, u"保存成功!"_s}));
}

void tst_frmBasic::otherColumnsAreShownNotWritten() {
    BasicApp app;
    frmBasic* w = app.open();
    QVERIFY(w);
    choose(w, u"职称"_s);
    QCOMPARE(gridHeadings(w), (QStringList{u"职称"_s, u"说明"_s}));
    QCOMPARE(gridColumn(w, 1), (QStringList{u"中级"_s, u"不可删"_s}));
    QCOMPARE(w->txtFind->text(), u"工程师"_s);
    w->txtFind->setText(u"高级工程师"_s);
    click(w, 2);
    QCOMPARE(app.entries(u"职称"_s), (QStringList{u"高级工程师"_s, u"永久"_s}));
    QCOMPARE(app.entries(u"职称"_s, u"说明"_s), (QStringList{u"中级"_s, u"不可删"_s}));
    click(w, 0);
    w->txtFind->setText(u"技师"_s);
    click(w, 2);
    // The added row gets only its entry; the second column is left null.
    QCOMPARE(app.entries(u"职称"_s, u"说明"_s), (QStringList{u"中级"_s, u"不可删"_s, u"<null>"_s}));
    QCOMPARE(gridColumn(w), (QStringList{u"高级工程师"_s, u"永久"_s, u"技师"_s}));
}

void tst_frmBasic::deleteAsksFirst() {
    BasicApp app;
    frmBasic* w = app.open();
    QVERIFY(w);
    // The fake prompter answers the next question with No, so the delete stops after asking.
    app.prompter.answerNext(Answer::No);
    click(w, 1);
    QCOMPARE(app.prompter.texts(), QStringList{u"确认要删除吗?"_s});
    QCOMPARE(app.prompter.asked[0].buttons, Buttons::YesNo);
    QCOMPARE(app.prompter.asked[0].icon, Icon::Information);
    QCOMPARE(app.prompter.asked[0].title, u"Tavrell"_s);
    QCOMPARE(app.entries(u"民族"_s), (QStringList{u"汉族"_s, u"<null>"_s, u"回族"_s}));
    QCOMPARE(mode(w), kBrowsingRow);

    // Empties the record, so that the positions in asked count from this second attempt.
    app.prompter.clear();
    app.prompter.answerNext(Answer::Yes);
    click(w, 1);
    QCOMPARE(app.prompter.texts(), (QStringList{u"确认要删除吗?"_s, u"删除成功!"_s}));
    QCOMPARE(app.prompter.asked[1].icon, Icon::Information);
    QCOMPARE(app.entries(u"民族"_s), (QStringList{u"<null>"_s, u"回族"_s}));
    // The next row is current.
    QCOMPARE(gridColumn(w), (QStringList{QString(), u"回族"_s}));
    // The row below moves up into the deleted one's place, so the current row is again number 0,
    // now the null entry.
    QCOMPARE(gridRow(w), 0);
    QCOMPARE(w->txtFind->text(), QString());
    QCOMPARE(mode(w), kBrowsingRow);
    click(w, 1);
    QCOMPARE(app.entries(u"民族"_s), QStringList{u"回族"_s});
    QCOMPARE(w->txtFind->text(), u"回族"_s);
}

void tst_frmBasic::deleteOfLastRow() {
    BasicApp app;
    frmBasic* w = app.open();
    QVERIFY(w);
    // No answer is queued in this test, so its deletes go ahead on the fake prompter's own reply.
    clickRow(w, 2);
    click(w, 1);
    QCOMPARE(app.entries(u"民族"_s), (QStringList{u"汉族"_s, u"<null>"_s}));
    QCOMPARE(gridColumn(w), (QStringList{u"汉族"_s, QString()}));
    // No row follows the deleted one, and the window does not step back to the one before it.
    QCOMPARE(gridRow(w), -1);
    QCOMPARE(w->txtFind->text(), QString());
    QCOMPARE(mode(w), kBrowsingNone);  // although rows remain

    // Moving in the grid only changes the box.
    clickRow(w, 0);
    QCOMPARE(w->txtFind->text(), u"汉族"_s);
    QCOMPARE(mode(w), kBrowsingNone);

    // Nothing to delete when there is no current row (the step behind the disabled button).
    clickRow(w, 1);
    click(w, 0);
    click(w, 3);  // back to the row, through 取消
    QCOMPARE(mode(w), kBrowsingRow);
    QCOMPARE(w->txtFind->text(), QString());
    click(w, 1);
    QCOMPARE(app.entries(u"民族"_s), QStringList{u"汉族"_s});
    QCOMPARE(gridRow(w), -1);
    app.prompter.clear();
    // Called directly because the button is disabled. The question is still asked first, and only
    // then is the missing row reported.
    w->cmdEdit_Click(1);
    QCOMPARE(app.prompter.texts(), (QStringList{u"确认要删除吗?"_s, u"删除时发生错误!"_s}));
    QCOMPARE(app.prompter.asked[1].buttons, Buttons::Ok);
    QCOMPARE(app.prompter.asked[1].icon, Icon::Information);
    QCOMPARE(app.entries(u"民族"_s), QStringList{u"汉族"_s});

    // Choosing the table again brings the buttons back.
    choose(w, u"民族"_s);
    // The table was already the chosen one; picking it again reads it afresh and makes its first
    // row current.
    QCOMPARE(mode(w), kBrowsingRow);
    QCOMPARE(w->txtFind->text(), u"汉族"_s);
}

void tst_frmBasic::failedWriteWritesNothing_data() {
    QTest::addColumn<QString>("table");
    QTest::addColumn<bool>("adding");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("reason");  // part of the description or its detail
    // The last column is a word the error box has to contain: CHECK where the constraint refuses
    // the entry, the typed text itself where a number was expected.
    QTest::newRow("added, refused by a check") << u"职称"_s << true << u"无效"_s << u"CHECK"_s;
    QTest::newRow("overwritten, refused by a check") << u"职称"_s << false << u"无效"_s << u"CHECK"_s;
    QTest::newRow("added, not a number") << u"代码"_s << true << u"七"_s << u"七"_s;
    QTest::newRow("overwritten, not a number") << u"代码"_s << false << u"x1"_s << u"x1"_s;
}

void tst_frmBasic::failedWriteWritesNothing() {
    QFETCH(QString, table);
    QFETCH(bool, adding);
    QFETCH(QString, typed);
    QFETCH(QString, reason);
    BasicApp app;
    frmBasic* w = app.open();
    QVERIFY(w);
    choose(w, table);
    // The state before the attempt, from the file and from the grid, since neither may change.
    const QStringList before = app.entries(table);
    const QStringList grid = gridColumn(w);
    saveTyped(w, adding, typed);
    QCOMPARE(app.prompter.asked.size(), 1);
    const FakePrompter::Asked& box = app.prompter.asked[0];
    QCOMPARE(box.title, u"运行错误"_s);
    QCOMPARE(box.icon, Icon::Exclamation);
    QVERIFY2(box.text.startsWith(u"错误："_s) && box.text.contains(u"\r\n"_s), qPrintable(box.text));
    // The engine's own words, where it gave the reason, are kept in the detail.
    QVERIFY2((box.text + box.detail).contains(reason, Qt::CaseInsensitive),
             qPrintable(box.text + box.detail));
    QCOMPARE(app.entries(table), before);
    QCOMPARE(gridColumn(w), grid);
    // The action ended there: the window is as it was before 保存, the typed text kept.
    QCOMPARE(w->AddingEntry, adding);
    QCOMPARE(mode(w), adding ? kAdding : kBrowsingRow);
    QCOMPARE(w->txtFind->text(), typed);
    // The refused value is not held anywhere: a blank save shows the stored entry again.
    w->txtFind->clear();
    click(w, 2);
    QCOMPARE(app.prompter.texts().last(), u"修改的"_s + table + u"不能保存为空值."_s);
    // choose() left the first row current, so the stored entry is row 0: 工程师 in 职称, 7 in 代码.
    QCOMPARE(w->txtFind->text(), before.value(0));
    QCOMPARE(w->AddingEntry, adding);

    // A good value then goes in as one row.
    w->txtFind->setText(table == u"代码"_s ? u"8"_s : u"技师"_s);
    click(w, 2);
    QCOMPARE(app.prompter.texts().last(), u"保存成功!"_s);
    // 职称 goes from 2 rows to 3 when adding and stays at 2 when overwriting; 代码 goes from 1 to 2 or
    // stays at 1.
    QCOMPARE(app.count(table), before.size() + (adding ? 1 : 0));
}

void tst_frmBasic::failedDeleteKeepsTheRow() {
    BasicApp app;
    frmBasic* w = app.open();
    QVERIFY(w);
    choose(w, u"职称"_s);
    clickRow(w, 1);
    click(w, 1);
    // The confirmation comes first, then the error in place of the success message.
    QCOMPARE(app.prompter.asked.size(), 2);
    QCOMPARE(app.prompter.asked[1].title, u"运行错误"_s);
    QCOMPARE(app.prompter.asked[1].icon, Icon::Exclamation);
    QVERIFY2(app.prompter.asked[1].detail.contains(u"此条目不许删除"_s),
             qPrintable(app.prompter.asked[1].detail));
    QCOMPARE(app.entries(u"职称"_s), (QStringList{u"工程师"_s, u"永久"_s}));
    QCOMPARE(gridColumn(w), (QStringList{u"工程师"_s, u"永久"_s}));
    QCOMPARE(w->txtFind->text(), u"永久"_s);
    QCOMPARE(mode(w), kBrowsingRow);
}

void tst_frmBasic::entryDeletedElsewhere_data() {
    QTest::addColumn<int>("button");  // 2 保存 over the selected entry, 1 删除
    // The number is the index handed to click().
    QTest::newRow("save") << 2;
    QTest::newRow("delete") << 1;
}

// Another program deletes the selected entry after the window read it: neither a save over
// it nor its delete passes for done.
void tst_frmBasic::entryDeletedElsewhere() {
    QFETCH(int, button);
    BasicApp app;
    frmBasic* w = app.open();
    QVERIFY(w);
    clickRow(w, 2);
    QCOMPARE(w->txtFind->text(), u"回族"_s);
    // Goes straight to the file, so the window still holds the row as it read it.
    app.exec(u"DELETE FROM 民族 WHERE 民族 = '回族'"_s);
    if (button == 2) {
        w->txtFind->selectAll();
        typeText(w->txtFind, u"满族"_s);
    }
    click(w, button);
    const QStringList texts = app.prompter.texts();
    QVERIFY2(!texts.contains(u"保存成功!"_s) && !texts.contains(u"删除成功!"_s),
             qPrintable(texts.join(u'|')));
    const FakePrompter::Asked& box = app.prompter.asked.last();
    const QString mismatch = goneRowBoxMismatch(box, {u"已不存在"_s});
    // An empty text means the box is as expected; otherwise the text is printed with the failure.
    QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
    QCOMPARE(app.entries(u"民族"_s), (QStringList{u"汉族"_s, u"<null>"_s}));
    // The grid is not read again after the refusal, so it still shows 回族 although the file no
    // longer has it.
    QCOMPARE(gridColumn(w), (QStringList{u"汉族"_s, QString(), u"回族"_s}));
    QCOMPARE(gridRow(w), 2);
    QCOMPARE(w->txtFind->text(), button == 2 ? u"满族"_s : u"回族"_s);
    QCOMPARE(mode(w), kBrowsingRow);
}

void tst_frmBasic::entryChangedElsewhere_data() {
    QTest::addColumn<QString>("change");
    // Every change listed has to leave 壮族 where 回族 was, since the test expects that one result for
    // all of them.
    for (const auto& [name, sql] : elsewhereChanges(u"民族"_s, u"民族 = '壮族'"_s, u"民族 = '回族'"_s)) {
        QTest::newRow(name) << sql;
    }
}

// Another user changes the selected entry after the window read it: a save over it writes
// nothing and says why; the box keeps what was typed.
void tst_frmBasic::entryChangedElsewhere() {
    QFETCH(QString, change);
    BasicApp app;
    frmBasic* w = app.open();
    QVERIFY(w);
    clickRow(w, 2);
    QCOMPARE(w->txtFind->text(), u"回族"_s);
    app.exec(change);
    w->txtFind->selectAll();
    typeText(w->txtFind, u"满族"_s);
    click(w, 2);
    QVERIFY2(!app.prompter.texts().contains(u"保存成功!"_s), qPrintable(app.prompter.texts().join(u'|')));
    const QString mismatch = changedRowBoxMismatch(app.prompter.asked.last());
    QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
    // The other user's text survives; the window's 满族 must not replace it.
    QCOMPARE(app.entries(u"民族"_s), (QStringList{u"汉族"_s, u"<null>"_s, u"壮族"_s}));
    QCOMPARE(w->txtFind->text(), u"满族"_s);
    QCOMPARE(mode(w), kBrowsingRow);
}

void tst_frmBasic::missingTableIsReported() {
    BasicApp app;
    frmBasic* w = app.open();
    QVERIFY(w);
    choose(w, u"学历"_s);
    QCOMPARE(app.prompter.asked.size(), 1);
    QCOMPARE(app.prompter.asked[0].title, u"运行错误"_s);
    QCOMPARE(app.prompter.asked[0].icon, Icon::Exclamation);
    QVERIFY2(
        app.prompter.asked[0].text.startsWith(u"错误："_s) && app.prompter.asked[0].text.contains(u"学历"_s),
        qPrintable(app.prompter.asked[0].text));
    // The error concerns only this table, so the window stays open and another one can be chosen.
    QVERIFY(w->isVisible());
    QVERIFY(!w->hasTable());
    QCOMPARE(w->dgdFind->model()->rowCount(), 0);
    QCOMPARE(w->txtFind->text(), QString());
    QCOMPARE(mode(w), kNoTable);
    // Adding and saving without a table do nothing, silently: the number of boxes stays at one,
    // and the list of names keeps its five rows.
    w->cmdEdit_Click(0);
    w->cmdEdit_Click(2);
    QCOMPARE(app.prompter.asked.size(), 1);
    QCOMPARE(app.count(u"可查询列表清单"_s), 5);

    // Another table works as before.
    choose(w, u"民族"_s);
    QVERIFY(w->hasTable());
    QCOMPARE(w->txtFind->text(), u"汉族"_s);
    QCOMPARE(mode(w), kBrowsingRow);
}

void tst_frmBasic::noTableToChoose_data() {
    QTest::addColumn<QString>("change");
    // Both cases must look the same to the user: an empty combo box and no message.
    QTest::newRow("empty list") << u"DELETE FROM 可查询列表清单"_s;
    QTest::newRow("unreadable list") << u"DROP TABLE 可查询列表清单"_s;
}

void tst_frmBasic::noTableToChoose() {
    QFETCH(QString, change);
    BasicApp app;
    app.connectTo(app.path());  // the program's checks pass first; the list goes afterwards
    app.exec(change);
    // Built here and not through open(), which would connect and show in one go and leave no
    // moment to change the list.
    auto* w = new frmBasic(app.context, &app.main);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    QCOMPARE(w->cboFind->count(), 0);
    QVERIFY(w->CurrentListTable.isEmpty());
    QCOMPARE(mode(w), kNoTable);
    QVERIFY(app.prompter.asked.isEmpty());
    // The steps behind the disabled buttons write nothing, least of all into the list.
    w->txtFind->setText(u"民族"_s);
    // Stops before 4, which would close the window. Of these four steps only the delete speaks: it
    // asks, then reports that there was nothing to delete.
    for (int i = 0; i < 4; ++i) {
        w->cmdEdit_Click(i);
    }
    QCOMPARE(app.prompter.texts(), (QStringList{u"确认要删除吗?"_s, u"删除时发生错误!"_s}));
    // In the other case the list table itself was dropped and cannot be counted.
    if (change.startsWith(u"DELETE"_s)) {
        QCOMPARE(app.count(u"可查询列表清单"_s), 0);
    }
    QCOMPARE(app.entries(u"民族"_s), (QStringList{u"汉族"_s, u"<null>"_s, u"回族"_s}));
    QCOMPARE(mode(w), kNoTable);
}

void tst_frmBasic::closes_data() {
    QTest::addColumn<int>("key");  // 0: the 关闭 button
    QTest::addColumn<bool>("adding");
    QTest::newRow("关闭") << 0 << false;
    QTest::newRow("Enter in the entry box") << int(Qt::Key_Return) << false;
    // Key_Enter is the key on the number pad and Key_Return the main one; both have to close the
    // window.
    QTest::newRow("Enter while adding") << int(Qt::Key_Enter) << true;
    QTest::newRow("Esc") << int(Qt::Key_Escape) << false;
    QTest::newRow("Esc while adding") << int(Qt::Key_Escape) << true;
}

void tst_frmBasic::closes() {
    QFETCH(int, key);
    QFETCH(bool, adding);
    BasicApp app;
    frmBasic* w = app.open();
    QVERIFY(w);
    // Turns null once the window is destroyed, which the last check waits for.
    QPointer<frmBasic> alive(w);
    if (adding) {
        click(w, 0);
        w->txtFind->setText(u"壮族"_s);
    }
    QVERIFY(!app.main.enabled);
    if (key == 0) {
        click(w, 4);
    } else {
        w->txtFind->setFocus();
        QTest::keyClick(w->txtFind, Qt::Key(key));
    }
    // Still reads the window after it closed: its deletion is deferred until events are processed,
    // which happens in the waiting check at the end.
    QVERIFY(!w->isVisible());
    QVERIFY(app.main.enabled);
    QCOMPARE(app.main.enableCalls, 2);  // off at opening, on at closing
    QVERIFY(!app.windows.contains(w));
    QVERIFY(app.prompter.asked.isEmpty());
    QCOMPARE(app.entries(u"民族"_s),
             (QStringList{u"汉族"_s, u"<null>"_s, u"回族"_s}));  // closing saves nothing
    QTRY_VERIFY(alive.isNull());
}

void tst_frmBasic::enterOnAFocusedButtonPressesIt() {
    BasicApp app;
    frmBasic* w = app.open();
    QVERIFY(w);
    click(w, 0);
    w->txtFind->setText(u"壮族"_s);
    // A focused button takes Enter for itself, ahead of the default button 关闭.
    w->cmdEdit[2]->setFocus();
    QTest::keyClick(w->cmdEdit[2], Qt::Key_Return);
    QCOMPARE(app.prompter.texts(), QStringList{u"保存成功!"_s});
    QCOMPARE(app.entries(u"民族"_s).value(3), u"壮族"_s);
    QVERIFY(w->isVisible());
    QVERIFY(!app.main.enabled);
    // Back in the box, Enter is 关闭's again.
    w->txtFind->setFocus();
    QTest::keyClick(w->txtFind, Qt::Key_Return);
    QVERIFY(!w->isVisible());
    QVERIFY(app.main.enabled);
}

// Creates the QApplication that the widgets need and runs the tests. The moc file after it is
// included because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(tst_frmBasic)
#include "tst_frmbasic.moc"
