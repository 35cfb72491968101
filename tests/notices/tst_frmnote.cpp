// The notice board editor with its real widgets on a real database file: browsing by buttons
// and keys, adding, editing, cancelling, deleting, the failures, closing and resizing.
#include <QDate>
#include <QHeaderView>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QtTest>

#include "../support/FakeMainWindow.h"
#include "../support/FakeServices.h"
#include "../support/TempDatabase.h"
#include "notices/frmNote.h"
#include "ui/Twips.h"

using namespace Qt::StringLiterals;
using Answer = ui::Prompter::Answer;
using Buttons = ui::Prompter::Buttons;
using Icon = ui::Prompter::Icon;

namespace {

// A notice database with the services and main window that frmNote needs. The notices go into an
// empty table, so the tests count on notice i having ID i, the text 公告i and grid row i - 1.
struct NoteApp : TempDatabase, TestApp {
    explicit NoteApp(int notices = 3) {
        for (int i = 1; i <= notices; ++i) {
            // The date pattern has room for one digit: notice 3 gets 2024-05-03, and ten or more
            // notices would give malformed dates.
            exec(uR"(INSERT INTO "Note" ("Note", "isDay") VALUES (?, ?))"_s,
                 {u"公告%1"_s.arg(i), u"2024-05-0%1"_s.arg(i)});
        }
        // The program's connection is opened once the rows are in. Later calls of exec change the
        // file behind the window's back, which the "Elsewhere" tests use to play another program.
        connectTo(path());
    }
    FakeMainWindow main;
    int beeps = 0;

    frmNote* open() {
        // No test deletes the window: closing it does that, as closing() checks. That is why the
        // tests hold it in a QPointer and finish with close().
        auto* w = new frmNote(context, &main);
        // Counts the beep instead of sounding it. The lambda keeps a pointer to this NoteApp, so
        // the window must not beep after the NoteApp is gone.
        w->beep = [this] { ++beeps; };
        w->show();
        return QTest::qWaitForWindowExposed(w) ? w : nullptr;
    }
    // Reads the table and not the window, so a test can tell what is stored from what is
    // displayed. Ordered by ID, entry 0 is notice 1 as long as none is deleted.
    QStringList notes() const {
        QStringList out;
        for (const QVariant& v : column(uR"(SELECT "Note" FROM "Note" ORDER BY "ID")"_s)) {
            out.append(v.toString());
        }
        return out;
    }
};

void click(QPushButton* b) {
    // A click on a hidden or disabled button would do nothing and leave a later check to fail for
    // no clear reason. A failed QVERIFY2 leaves this helper only; the calling test runs on,
    // already marked as failed.
    QVERIFY2(b->isVisible() && b->isEnabled(), qPrintable(b->objectName()));
    QTest::mouseClick(b, Qt::LeftButton);
}

void clickRow(frmNote* w, int row) {
    // visualRect counts from the viewport's corner, so the click goes to the viewport and not to
    // the table, whose header would shift it. A row that does not exist gives an invalid
    // rectangle.
    const QRect cell = w->grdDataGrid->visualRect(w->grdDataGrid->model()->index(row, 0));
    QVERIFY(cell.isValid());
    QTest::mouseClick(w->grdDataGrid->viewport(), Qt::LeftButton, {}, cell.center());
}

// The button set shown, the navigation's state and the status text.
QString state(const frmNote* w) {
    // The names come in the order of this list, whatever the layout. While a notice is being added
    // the result is "cmdUpdate cmdCancel nav- 添加记录".
    QStringList shown;
    for (const QPushButton* b :
         {w->cmdAdd, w->cmdEdit, w->cmdDelete, w->cmdRefresh, w->cmdClose, w->cmdUpdate, w->cmdCancel}) {
        if (b->isVisible()) {
            shown.append(b->objectName());
        }
    }
    // nav+ needs the four buttons enabled together; nav- says that at least one is not.
    const bool nav = w->cmdFirst->isEnabled() && w->cmdPrevious->isEnabled() && w->cmdNext->isEnabled() &&
                     w->cmdLast->isEnabled();
    return shown.join(u' ') + (nav ? u" nav+ "_s : u" nav- "_s) + w->lblStatus->text();
}
// These two must match what state() builds to the letter, with the order of the names and the
// space at the end, because the tests append the status text to them.
const QString kBrowse = u"cmdAdd cmdEdit cmdDelete cmdRefresh cmdClose nav+ "_s;
const QString kEdit = u"cmdUpdate cmdCancel nav- "_s;

// What the boxes show: "ID|text".
QString shown(const frmNote* w) {
    // With both boxes empty this is "|", which stands for no notice in the tests below.
    return w->txtFields_0->text() + u'|' + w->txtFields_2->toPlainText();
}

void typeChinese(QWidget* box, const QString& text) {
    // Chinese text reaches a widget as a commit from an input method, not as key presses, so
    // keyClicks would not test the real path. sendEvent delivers at once, and the text lands at
    // the cursor.
    QInputMethodEvent commit;
    commit.setCommitString(text);
    QApplication::sendEvent(box, &commit);
}

}  // namespace

Q_DECLARE_METATYPE(Qt::Key)

class tst_frmNote : public QObject {
    Q_OBJECT
private slots:
    void opensOnTheFirstNotice();
    void moves_data();
    void moves();
    void emptyTableMovesNowhere();
    void addAndUpdate();
    void cancel_data();
    void cancel();
    void editAndUpdate();
    void typingWhileBrowsingBeginsEditing();
    void keysDoNothingWhileEditing();
    void deletes_data();
    void deletes();
    void failuresShowInABox_data();
    void failuresShowInABox();
    void noticeDeletedElsewhere_data();
    void noticeDeletedElsewhere();
    void noticeChangedElsewhere_data();
    void noticeChangedElsewhere();
    void refreshShowsRowsAddedElsewhere();
    void closing_data();
    void closing();
    void resizing();
};

void tst_frmNote::opensOnTheFirstNotice() {
    NoteApp app;
    QPointer<frmNote> w = app.open();
    QVERIFY(w);
    QCOMPARE(w->windowTitle(), u"Note"_s);
    QCOMPARE(w->parentWidget(), nullptr);  // the fake main window owns no widget
    QCOMPARE(state(w), kBrowse + u"Record: 1"_s);
    QCOMPARE(shown(w), u"1|公告1"_s);
    QCOMPARE(w->lblLabels[0]->text(), u"ID:"_s);
    QCOMPARE(w->lblLabels[2]->text(), u"内容:"_s);
    // The model's columns are ID, text and date: column 1 holds the text, and column 2 is headed
    // isDay.
    const QAbstractItemModel* m = w->grdDataGrid->model();
    QCOMPARE(m->rowCount(), 3);
    QCOMPARE(m->headerData(2, Qt::Horizontal).toString(), u"isDay"_s);
    QCOMPARE(m->data(m->index(1, 1)).toString(), u"公告2"_s);
    QCOMPARE(w->grdDataGrid->currentIndex().row(), 0);
    // A click in the grid has to move the record too, so boxes and status must follow it to the
    // third notice.
    clickRow(w, 2);
    QCOMPARE(shown(w), u"3|公告3"_s);
    QCOMPARE(w->lblStatus->text(), u"Record: 3"_s);
    w->close();
}

void tst_frmNote::moves_data() {
    // from is a grid row counted from 0, while to is a record number counted from 1: Down from row
    // 0 gives record 2.
    QTest::addColumn<int>("from");  // grid row clicked first
    QTest::addColumn<QString>("focus");
    QTest::addColumn<int>("key");  // 0: the button named in focus is clicked
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("to");
    QTest::addColumn<int>("beeps");
    const int ctrl = Qt::ControlModifier;
    QTest::newRow("Down in the text box") << 0 << u"txtFields_2"_s << int(Qt::Key_Down) << 0 << 2 << 0;
    QTest::newRow("Up in the text box") << 1 << u"txtFields_2"_s << int(Qt::Key_Up) << 0 << 1 << 0;
    // At either end of the list the record stays where it is and one beep is due.
    QTest::newRow("Up on the first beeps") << 0 << u"txtFields_2"_s << int(Qt::Key_Up) << 0 << 1 << 1;
    QTest::newRow("Down on the last beeps") << 2 << u"grdDataGrid"_s << int(Qt::Key_Down) << 0 << 3 << 1;
    QTest::newRow("Page Down") << 0 << u"grdDataGrid"_s << int(Qt::Key_PageDown) << 0 << 2 << 0;
    QTest::newRow("Page Up") << 2 << u"txtFields_0"_s << int(Qt::Key_PageUp) << 0 << 2 << 0;
    // Ctrl turns a single step into a jump to the end: from row 0 this reaches record 3, where
    // Down alone reaches 2.
    QTest::newRow("Ctrl+Down") << 0 << u"txtFields_2"_s << int(Qt::Key_Down) << ctrl << 3 << 0;
    QTest::newRow("Ctrl+Up") << 2 << u"txtFields_2"_s << int(Qt::Key_Up) << ctrl << 1 << 0;
    QTest::newRow("Ctrl+Page Down") << 0 << u"grdDataGrid"_s << int(Qt::Key_PageDown) << ctrl << 3 << 0;
    // With Shift held as well the jump is off and the key moves one step, from record 1 to 2.
    QTest::newRow("Ctrl+Shift+Down is Down")
        << 0 << u"txtFields_2"_s << int(Qt::Key_Down) << (ctrl | int(Qt::ShiftModifier)) << 2 << 0;
    QTest::newRow("Ctrl+Shift+Up is Up")
        << 2 << u"txtFields_2"_s << int(Qt::Key_Up) << (ctrl | int(Qt::ShiftModifier)) << 2 << 0;
    // Home moves to the first record even from a text box, where it would otherwise move the
    // cursor in the line.
    QTest::newRow("Home") << 2 << u"txtFields_0"_s << int(Qt::Key_Home) << 0 << 1 << 0;
    QTest::newRow("Ctrl+Home") << 2 << u"txtFields_2"_s << int(Qt::Key_Home) << ctrl << 1 << 0;
    QTest::newRow("End") << 0 << u"txtFields_2"_s << int(Qt::Key_End) << 0 << 3 << 0;
    QTest::newRow("next button") << 0 << u"cmdNext"_s << 0 << 0 << 2 << 0;
    // The buttons follow the same rule as the keys: stepping past the last or before the first
    // notice stays there and beeps once.
    QTest::newRow("next button on the last") << 2 << u"cmdNext"_s << 0 << 0 << 3 << 1;
    QTest::newRow("previous button on the first") << 0 << u"cmdPrevious"_s << 0 << 0 << 1 << 1;
    QTest::newRow("previous button") << 2 << u"cmdPrevious"_s << 0 << 0 << 2 << 0;
    QTest::newRow("first button") << 2 << u"cmdFirst"_s << 0 << 0 << 1 << 0;
    QTest::newRow("last button") << 0 << u"cmdLast"_s << 0 << 0 << 3 << 0;
}

void tst_frmNote::moves() {
    QFETCH(int, from);
    QFETCH(QString, focus);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(int, to);
    QFETCH(int, beeps);
    NoteApp app;
    QPointer<frmNote> w = app.open();
    QVERIFY(w);
    clickRow(w, from);
    // The focus column holds object names, so renaming a widget in the window breaks the rows that
    // use it.
    auto* target = w->findChild<QWidget*>(focus);
    QVERIFY(target);
    if (key == 0) {
        click(qobject_cast<QPushButton*>(target));
    } else {
        target->setFocus();
        // The key is sent to the widget under test itself, which shows that boxes and grid alike
        // hand it on to the window's navigation.
        QTest::keyClick(target, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    }
    // One number serves for status, ID and text, since with no notice deleted the record's
    // position equals its ID.
    QCOMPARE(w->lblStatus->text(), u"Record: %1"_s.arg(to));
    QCOMPARE(shown(w), u"%1|公告%1"_s.arg(to));
    QCOMPARE(w->grdDataGrid->currentIndex().row(), to - 1);
    QCOMPARE(app.beeps, beeps);
    // Moving fills the boxes anew. That must not be taken for typing, which would begin editing.
    QVERIFY(!w->EditingNote);
    QCOMPARE(app.notes(), (QStringList{u"公告1"_s, u"公告2"_s, u"公告3"_s}));
    w->close();
}

void tst_frmNote::emptyTableMovesNowhere() {
    NoteApp app(0);
    QPointer<frmNote> w = app.open();
    QVERIFY(w);
    QCOMPARE(shown(w), u"|"_s);
    // click() also demands that the buttons are enabled, so with no notices they can be pressed
    // and do nothing.
    for (QPushButton* b : {w->cmdNext, w->cmdPrevious, w->cmdFirst, w->cmdLast}) {
        click(b);
    }
    for (Qt::Key k : {Qt::Key_Down, Qt::Key_Up}) {
        QTest::keyClick(w->grdDataGrid, k);
    }
    // An empty table is not treated like the end of a list: no beep, and no message either.
    QCOMPARE(app.beeps, 0);
    QCOMPARE(state(w), kBrowse + u"Record: 0"_s);
    QVERIFY(app.prompter.asked.isEmpty());
    w->close();
}

void tst_frmNote::addAndUpdate() {
    NoteApp app;
    QPointer<frmNote> w = app.open();
    QVERIFY(w);
    // Starts from the second notice, so that record 4 at the end shows the window went to the new
    // notice and not back to the old one.
    clickRow(w, 1);
    click(w->cmdAdd);
    QCOMPARE(state(w), kEdit + u"添加记录"_s);
    QVERIFY(w->AddingNote);
    QCOMPARE(shown(w), u"|"_s);
    // Another row cannot be picked while the new notice is unsaved.
    QVERIFY(!w->grdDataGrid->isEnabled());
    // Typed keys, the Return key and an input method commit in one text: the notice is stored with
    // a line feed between its two lines.
    QTest::keyClicks(w->txtFields_2, u"Line 1"_s);
    QTest::keyClick(w->txtFields_2, Qt::Key_Return);
    typeChinese(w->txtFields_2, u"周五停机"_s);
    QCOMPARE(w->lblStatus->text(), u"添加记录"_s);  // typing while adding stays adding
    click(w->cmdUpdate);
    QVERIFY(app.prompter.asked.isEmpty());
    QCOMPARE(state(w), kBrowse + u"Record: 4"_s);
    QCOMPARE(shown(w), u"4|Line 1\n周五停机"_s);
    QVERIFY(!w->AddingNote && !w->EditingNote);
    // value(3) gives an empty string when there is no fourth notice, so a failed insert shows as a
    // mismatch and not as a crash.
    QCOMPARE(app.notes().value(3), u"Line 1\n周五停机"_s);
    // The database dates the new notice with today's local day.
    QCOMPARE(app.scalar(uR"(SELECT "isDay" FROM "Note" WHERE "ID" = 4)"_s).toString(),
             QDate::currentDate().toString(Qt::ISODate));
    QCOMPARE(w->grdDataGrid->model()->rowCount(), 4);
    QCOMPARE(w->grdDataGrid->currentIndex().row(), 3);
    // The notice is saved, so closing has nothing to ask about, which the next line checks.
    w->close();
    QVERIFY(app.prompter.asked.isEmpty());
}

void tst_frmNote::cancel_data() {
    QTest::addColumn<int>("notices");
    QTest::addColumn<bool>("adding");
    QTest::addColumn<QString>("expected");  // boxes after 取消(&C)
    QTest::addColumn<QString>("status");
    QTest::newRow("adding goes back to the notice before") << 3 << true << u"2|公告2"_s << u"Record: 2"_s;
    QTest::newRow("adding in an empty table") << 0 << true << u"|"_s << u"Record: 0"_s;
    QTest::newRow("editing keeps the notice, stored text") << 3 << false << u"2|公告2"_s << u"Record: 2"_s;
}

void tst_frmNote::cancel() {
    QFETCH(int, notices);
    QFETCH(bool, adding);
    QFETCH(QString, expected);
    QFETCH(QString, status);
    NoteApp app(notices);
    const QStringList before = app.notes();
    QPointer<frmNote> w = app.open();
    QVERIFY(w);
    // An empty table has no row to click, and clickRow would fail. Row 1 needs at least two
    // notices.
    if (notices > 0) {
        clickRow(w, 1);
    }
    click(adding ? w->cmdAdd : w->cmdEdit);
    // The text typed must be gone after the cancel, from the boxes as well as from the table.
    QTest::keyClicks(w->txtFields_2, u" changed"_s);
    click(w->cmdCancel);
    QCOMPARE(state(w), kBrowse + status);
    QCOMPARE(shown(w), expected);
    QVERIFY(!w->AddingNote && !w->EditingNote);
    QCOMPARE(app.notes(), before);
    w->close();
    QVERIFY(app.prompter.asked.isEmpty());
}

void tst_frmNote::editAndUpdate() {
    NoteApp app;
    QPointer<frmNote> w = app.open();
    QVERIFY(w);
    clickRow(w, 2);
    click(w->cmdEdit);
    QCOMPARE(state(w), kEdit + u"编辑记录"_s);
    w->txtFields_2->setFocus();
    // Opening the editor does not put the cursor behind the text. Without Ctrl+End the addition
    // would land in front, as the x does in typingWhileBrowsingBeginsEditing.
    QTest::keyClick(w->txtFields_2, Qt::Key_End, Qt::ControlModifier);
    typeChinese(w->txtFields_2, u"（已改）"_s);
    click(w->cmdUpdate);
    QCOMPARE(state(w), kBrowse + u"Record: 3"_s);
    QCOMPARE(app.notes(), (QStringList{u"公告1"_s, u"公告2"_s, u"公告3（已改）"_s}));
    // An edit keeps the notice's date. The table's own date is given to new notices, as
    // addAndUpdate shows.
    QCOMPARE(app.scalar(uR"(SELECT "isDay" FROM "Note" WHERE "ID" = 3)"_s).toString(), u"2024-05-03"_s);
    w->close();
}

void tst_frmNote::typingWhileBrowsingBeginsEditing() {
    NoteApp app;
    QPointer<frmNote> w = app.open();
    QVERIFY(w);
    // The edit button is not pressed: the first character typed switches the window to editing by
    // itself.
    QTest::keyClicks(w->txtFields_2, u"x"_s);
    QCOMPARE(state(w), kEdit + u"编辑记录"_s);
    QVERIFY(w->EditingNote);
    QCOMPARE(app.notes().value(0), u"公告1"_s);  // nothing written yet
    click(w->cmdUpdate);
    // The cursor still stood at the start of the box, so the x comes before the old text.
    QCOMPARE(app.notes().value(0), u"x公告1"_s);

    typeChinese(w->txtFields_0, u"号"_s);  // the number box too
    QCOMPARE(w->lblStatus->text(), u"编辑记录"_s);
    // Cancelling goes back to the text saved a moment ago, x公告1, and not to the one the window
    // opened with.
    click(w->cmdCancel);
    QCOMPARE(shown(w), u"1|x公告1"_s);
    w->close();
}

void tst_frmNote::keysDoNothingWhileEditing() {
    NoteApp app;
    QPointer<frmNote> w = app.open();
    QVERIFY(w);
    clickRow(w, 1);
    click(w->cmdEdit);
    // Four keys that move or close while browsing, each sent to both boxes. Editing must swallow
    // the navigation and Esc, or the text typed would be lost.
    for (auto [key, modifiers] :
         std::initializer_list<std::pair<Qt::Key, Qt::KeyboardModifiers>>{{Qt::Key_Down, {}},
                                                                          {Qt::Key_Up, Qt::ControlModifier},
                                                                          {Qt::Key_PageDown, {}},
                                                                          {Qt::Key_Escape, {}}}) {
        QTest::keyClick(w->txtFields_2, key, modifiers);
        QTest::keyClick(w->txtFields_0, key, modifiers);
    }
    QVERIFY(w->isVisible());
    QCOMPARE(state(w), kEdit + u"编辑记录"_s);
    click(w->cmdCancel);
    // Still record 2 after the cancel: had one of the keys moved the record, another number would
    // stand here.
    QCOMPARE(w->lblStatus->text(), u"Record: 2"_s);
    QCOMPARE(app.beeps, 0);
    w->close();
}

void tst_frmNote::deletes_data() {
    QTest::addColumn<int>("notices");
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("after");  // boxes after the delete
    QTest::addColumn<QString>("status");
    // Position and ID part company after a delete: with notice 2 gone, ID 3 stands second, so the
    // boxes show 3 and the status says 2.
    QTest::newRow("a middle one: the next") << 3 << 1 << u"3|公告3"_s << u"Record: 2"_s;
    QTest::newRow("the last: the new last") << 3 << 2 << u"2|公告2"_s << u"Record: 2"_s;
    QTest::newRow("the only one: empty") << 1 << 0 << u"|"_s << u"Record: 0"_s;
}

void tst_frmNote::deletes() {
    QFETCH(int, notices);
    QFETCH(int, row);
    QFETCH(QString, after);
    QFETCH(QString, status);
    NoteApp app(notices);
    QPointer<frmNote> w = app.open();
    QVERIFY(w);
    clickRow(w, row);
    click(w->cmdDelete);
    QVERIFY(app.prompter.asked.isEmpty());  // no question, no message
    QCOMPARE(shown(w), after);
    QCOMPARE(w->lblStatus->text(), status);
    // The table and the grid are counted apart, since a grid could drop its row while the table
    // still holds the notice.
    QCOMPARE(app.count(u"Note"_s), notices - 1);
    QCOMPARE(w->grdDataGrid->model()->rowCount(), notices - 1);
    QVERIFY(!app.notes().contains(u"公告%1"_s.arg(row + 1)));
    w->close();
}

void tst_frmNote::failuresShowInABox_data() {
    // how picks the steps that provoke the failure; says is a part of the message to be found in
    // the box.
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("says");
    QTest::newRow("delete in an empty table") << u"empty"_s << u"当前没有记录"_s;
    QTest::newRow("a text the table refuses") << u"refused"_s << u"公告不许为空"_s;
    QTest::newRow("a changed number") << u"number"_s << u"ID 是自动编号，不能修改。"_s;
}

void tst_frmNote::failuresShowInABox() {
    QFETCH(QString, how);
    QFETCH(QString, says);
    NoteApp app(how == u"empty"_s ? 0 : 3);
    // Makes the database itself refuse an update that leaves the text blank. It is set for all
    // three rows but is meant for "refused" alone.
    app.addRule({u"Note_check"_s, u"Note"_s, u"UPDATE"_s, uR"(trim(new."Note") = '')"_s, u"公告不许为空"_s});
    const QStringList before = app.notes();
    QPointer<frmNote> w = app.open();
    QVERIFY(w);
    QString stays;  // the window's state after the failure
    if (how == u"empty"_s) {
        click(w->cmdDelete);
        stays = kBrowse + u"Record: 0"_s;
    } else {
        if (how == u"refused"_s) {
            // Emptying the box gives a text that is blank after trim, which meets the rule's
            // condition.
            w->txtFields_2->selectAll();
            QTest::keyClick(w->txtFields_2, Qt::Key_Delete);
        } else {
            // The typed 9 replaces the selected ID 1, so the update would change the notice's
            // number.
            w->txtFields_0->selectAll();
            QTest::keyClicks(w->txtFields_0, u"9"_s);
        }
        click(w->cmdUpdate);
        // A refused update leaves the window in editing, with its buttons and status, so the user
        // can correct the entry and try again.
        stays = kEdit + u"编辑记录"_s;
    }
    QCOMPARE(app.prompter.asked.size(), 1);
    const FakePrompter::Asked& box = app.prompter.asked.first();
    // The reason may stand in the message or in the detail below it, so both are searched as one.
    QVERIFY2((box.text + box.detail).contains(says), qPrintable(box.text + box.detail));
    QCOMPARE(box.buttons, Buttons::Ok);
    QCOMPARE(box.icon, Icon::None);
    QCOMPARE(box.title, u"Tavrell"_s);
    QCOMPARE(state(w), stays);
    QCOMPARE(app.notes(), before);
    // The two edits are still open after the failure. Cancelling brings back the stored notice and
    // lets the window close without a question.
    if (how != u"empty"_s) {
        click(w->cmdCancel);
        QCOMPARE(shown(w), u"1|公告1"_s);
    }
    w->close();
}

void tst_frmNote::noticeDeletedElsewhere_data() {
    QTest::addColumn<bool>("deleting");
    QTest::newRow("edit and update") << false;
    QTest::newRow("delete") << true;
}

// Another program deletes the notice shown after the window read it: the update or the delete
// reaches no row, which is told; the window stays as it was, with the text typed.
void tst_frmNote::noticeDeletedElsewhere() {
    QFETCH(bool, deleting);
    NoteApp app;
    QPointer<frmNote> w = app.open();
    QVERIFY(w);
    // Goes straight to the database, so the window still shows notice 1 and has yet to learn that
    // it is gone.
    app.exec(uR"(DELETE FROM "Note" WHERE "ID" = 1)"_s);
    QString stays;
    if (deleting) {
        click(w->cmdDelete);
        stays = kBrowse + u"Record: 1"_s;
    } else {
        click(w->cmdEdit);
        w->txtFields_2->setFocus();
        QTest::keyClick(w->txtFields_2, Qt::Key_End, Qt::ControlModifier);
        typeChinese(w->txtFields_2, u"（已改）"_s);
        click(w->cmdUpdate);
        stays = kEdit + u"编辑记录"_s;
    }
    QCOMPARE(app.prompter.asked.size(), 1);
    const FakePrompter::Asked& box = app.prompter.asked.first();
    QVERIFY2(box.text.contains(u"已不存在"_s), qPrintable(box.text));
    QCOMPARE(box.buttons, Buttons::Ok);
    QCOMPARE(box.title, u"Tavrell"_s);
    QCOMPARE(state(w), stays);
    QCOMPARE(shown(w), deleting ? u"1|公告1"_s : u"1|公告1（已改）"_s);
    // The grid keeps its three rows although the table has two left: a failed write does not make
    // the window read the notices again.
    QCOMPARE(w->grdDataGrid->model()->rowCount(), 3);
    QCOMPARE(app.notes(), (QStringList{u"公告2"_s, u"公告3"_s}));
    w->close();
}

void tst_frmNote::noticeChangedElsewhere_data() {
    // The shared helper supplies the rows. Each holds a statement in its change column, and the
    // test expects notice 1 to read 别处改的 once it has run.
    addElsewhereChangeRows(u"Note"_s, uR"("Note" = '别处改的')"_s, uR"("ID" = 1)"_s);
}

// Another user changes the notice shown after the window read it: the update writes nothing
// over theirs and says why; the window stays in editing with the text typed.
void tst_frmNote::noticeChangedElsewhere() {
    QFETCH(QString, change);
    NoteApp app;
    QPointer<frmNote> w = app.open();
    QVERIFY(w);
    // Run before the edit button is pressed, so the comparison has to be with what the window read
    // on opening.
    app.exec(change);
    click(w->cmdEdit);
    QTest::mouseClick(w->txtFields_2->viewport(), Qt::LeftButton);
    QTest::keyClick(w->txtFields_2, Qt::Key_End, Qt::ControlModifier);
    typeChinese(w->txtFields_2, u"（已改）"_s);
    click(w->cmdUpdate);
    QCOMPARE(app.prompter.asked.size(), 1);
    const FakePrompter::Asked& box = app.prompter.asked.first();
    QVERIFY2(box.text.contains(u"已被其他用户修改，请重新打开后再保存。"_s), qPrintable(box.text));
    QCOMPARE(state(w), kEdit + u"编辑记录"_s);
    QCOMPARE(shown(w), u"1|公告1（已改）"_s);
    QCOMPARE(app.notes(), (QStringList{u"别处改的"_s, u"公告2"_s, u"公告3"_s}));
    w->close();
}

void tst_frmNote::refreshShowsRowsAddedElsewhere() {
    NoteApp app;
    QPointer<frmNote> w = app.open();
    QVERIFY(w);
    // Leaves the first record, so that Record: 1 after the refresh shows that reading again goes
    // back to the start.
    clickRow(w, 2);
    app.exec(uR"(INSERT INTO "Note" ("Note") VALUES ('别处新增'))"_s);
    // The grid does not follow the table by itself; the new row appears with the refresh.
    QCOMPARE(w->grdDataGrid->model()->rowCount(), 3);
    click(w->cmdRefresh);
    QCOMPARE(w->grdDataGrid->model()->rowCount(), 4);
    QCOMPARE(w->lblStatus->text(), u"Record: 1"_s);
    click(w->cmdLast);
    QCOMPARE(w->txtFields_2->toPlainText(), u"别处新增"_s);
    w->close();
}

void tst_frmNote::closing_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("changed");
    // 0 stands in the rows where no question is expected, and the test checks there that none was
    // asked.
    QTest::addColumn<int>("answer");  // to the question, when asked
    QTest::addColumn<bool>("closes");
    QTest::newRow("close button, browsing") << u"button"_s << false << 0 << true;
    QTest::newRow("Esc, browsing") << u"esc"_s << false << 0 << true;
    QTest::newRow("title bar, editing unchanged") << u"close"_s << false << 0 << true;
    QTest::newRow("title bar, a change, keep it") << u"close"_s << true << int(Answer::No) << false;
    QTest::newRow("title bar, a change, drop it") << u"close"_s << true << int(Answer::Yes) << true;
    QTest::newRow("adding, drop it") << u"adding"_s << true << int(Answer::Yes) << true;
}

void tst_frmNote::closing() {
    QFETCH(QString, how);
    QFETCH(bool, changed);
    QFETCH(int, answer);
    QFETCH(bool, closes);
    NoteApp app;
    const QStringList before = app.notes();
    QPointer<frmNote> w = app.open();
    QVERIFY(w);
    // The main window is locked while the editor is open. It has to come free when the editor
    // closes, and stay locked when the user decides to go on editing.
    QVERIFY(!app.main.enabled);
    if (how == u"button"_s) {
        click(w->cmdClose);
    } else if (how == u"esc"_s) {
        QTest::keyClick(w->txtFields_2, Qt::Key_Escape);
    } else {
        click(how == u"adding"_s ? w->cmdAdd : w->cmdEdit);
        if (changed) {
            typeChinese(w->txtFields_2, u"未存"_s);
        }
        // Has to be set before close(), because the question is asked while the window handles the
        // close event.
        app.prompter.answerNext(Answer(answer));
        w->close();
    }
    if (changed) {
        QCOMPARE(app.prompter.texts(), QStringList{u"公告尚未保存，确认要放弃修改吗?(Y/N)"_s});
        QCOMPARE(app.prompter.asked.first().buttons, Buttons::YesNo);
    } else {
        QVERIFY(app.prompter.asked.isEmpty());
    }
    // The window is deleted a little after close() returns, so this polls. When it should stay the
    // check passes at once, and the lines below confirm that the edit is still open.
    QTRY_COMPARE(w.isNull(), closes);
    QCOMPARE(app.main.enabled, closes);
    QCOMPARE(app.notes(), before);
    if (!closes) {
        QCOMPARE(w->lblStatus->text(), u"编辑记录"_s);
        QVERIFY(w->txtFields_2->toPlainText().contains(u"未存"_s));
        // Dropping the change first lets the second close go through without another question.
        click(w->cmdCancel);
        w->close();
    }
}

void tst_frmNote::resizing() {
    NoteApp app;
    QPointer<frmNote> w = app.open();
    QVERIFY(w);
    // One size after the other, larger and then smaller, so the layout is checked when it grows
    // and when it shrinks.
    for (const QSize size : {QSize(700, 500), QSize(420, 300)}) {
        w->resize(size);
        // The window manager may apply the new size later, and the geometry below is worked out
        // from it.
        QTRY_COMPARE(w->size(), size);
        const int bar = ui::twipsToPixels(300);
        QCOMPARE(w->grdDataGrid->width(), w->width());
        // The grid fills what the two bars and a narrow gap leave. At 96 dpi 300 twips are 20
        // pixels and 30 are 2, so a height of 500 leaves 458 less the grid's top.
        QCOMPARE(w->grdDataGrid->height(),
                 w->height() - w->grdDataGrid->y() - ui::twipsToPixels(30) - 2 * bar);
        // The status bar lies at the very bottom and the button bar right above it: with bars of
        // 20 pixels in a height of 500 they start at 480 and 460.
        QCOMPARE(w->picStatBox->geometry(), QRect(0, w->height() - bar, w->width(), bar));
        QCOMPARE(w->picButtons->geometry(), QRect(0, w->height() - 2 * bar, w->width(), bar));
        // Measured from the outer width with the window's frame, not from width(), so the result
        // depends on the borders the window manager draws.
        const int status = w->frameGeometry().width() - ui::twipsToPixels(1500);
        QCOMPARE(w->lblStatus->width(), status);
        // The buttons on the right hang on the status text's width and move with it; the last
        // button keeps a fixed distance from the next button.
        QCOMPARE(w->cmdNext->x(), status + ui::twipsToPixels(700));
        QCOMPARE(w->cmdLast->x(), w->cmdNext->x() + ui::twipsToPixels(340));
    }
    w->close();
}

QTEST_MAIN(tst_frmNote)
#include "tst_frmnote.moc"
