// Texts that users typed or the database holds are shown as they are, also when they look
// like markup: every message box that quotes a name, shown as a real box, and every label and
// status panel that shows such a text, on real windows over a real database file.
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include "../support/FakeMainWindow.h"
#include "../support/FakeServices.h"
#include "../support/TempDatabase.h"
#include "../support/Typing.h"
#include "ListFixture.h"
#include "admin/frmUser.h"
#include "branches/frmManage.h"
#include "branches/frmProperty.h"
#include "customers/frmBasic.h"
#include "db/Password.h"
#include "login/frmFirstStart.h"
#include "ui/Style.h"

using namespace Qt::StringLiterals;

namespace {

// Where a text is shown.
enum class Place {
    BranchTakenBox,      // the branch dialog: the name is taken
    UserTakenBox,        // the user accounts: the name is taken
    EmptyEntryBox,       // the lookup lists: an empty entry of the list named
    ListNameLabel,       // the lookup lists: the name of the list open
    FirstStartLabel,     // the first start: the database file not found
    BranchStatusPanel,   // the main window: the branch listed
    CompanyStatusPanel,  // the main window: the company listed
    PropertyLabels,      // the properties view: name, duties, parent
};

// The bases are built left to right and torn down in reverse once the members are gone: main goes
// first, then TestApp, and TempDatabase last, so the database file outlasts what is connected to
// it.
struct App : TempDatabase, TestApp {
    FakeMainWindow main;
    template <typename W>
    W* shown(W* w) {
        w->show();
        // Null when the window does not come up in time, so the QVERIFY(w) after each call ends
        // the test before a click goes to a window that is not there.
        return QTest::qWaitForWindowExposed(w) ? w : nullptr;
    }
};

// A text as shown: how the widget reads it, what it shows, what it should show.
struct Shown {
    // Kept beside the text because a widget set to Qt::AutoText can show one sample right and
    // still take the next one for markup.
    Qt::TextFormat format;
    QString shown;
    QString expected;
};

// Takes the format from the label's own setting and the text from shownText, not from text(),
// which gives back the source string even when the label draws it as rich text.
Shown ofLabel(QLabel* label, const QString& expected) {
    return {label->textFormat(), shownText(label), expected};
}

Shown ofBox(const App& app, const QString& expected) {
    // last() may not be called on an empty list. The result returned here is bound to fail the
    // final checks, and its text says in the test log that no box came.
    if (app.prompter.asked.isEmpty()) {
        return {Qt::AutoText, u"(no box)"_s, expected};
    }
    // The newest box counts: where a test raises two, as for the branch name added twice, this is
    // the refusal.
    const FakePrompter::Asked& a = app.prompter.asked.last();
    // The wording passed to the prompter is checked through the third field. When it differs from
    // the expected one, that field becomes "(asked: ...)", so the comparison fails and the log
    // holds the message really asked.
    return {a.shownFormat, a.shown, a.text == expected ? expected : u"(asked: "_s + a.text + u')'};
}

}  // namespace

// Lets a Place travel in a QVariant, which addColumn<Place> and QFETCH need. It specialises a Qt
// template, so it has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Place)

class tst_PlainTexts : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { ui::applyApplicationStyle(*qApp); }
    void shownAsTyped_data();
    void shownAsTyped();
};

void tst_PlainTexts::shownAsTyped_data() {
    QTest::addColumn<Place>("place");
    QTest::addColumn<QString>("text");
    // Eight places with two texts each make sixteen rows. A new Place needs an entry here and a
    // case in shownAsTyped.
    const QList<std::pair<const char*, Place>> places = {
        {"branch taken", Place::BranchTakenBox},      {"user taken", Place::UserTakenBox},
        {"empty entry", Place::EmptyEntryBox},        {"list name", Place::ListNameLabel},
        {"first start", Place::FirstStartLabel},      {"branch panel", Place::BranchStatusPanel},
        {"company panel", Place::CompanyStatusPanel}, {"properties", Place::PropertyLabels},
    };
    for (const auto& [name, place] : places) {
        // Read as rich text this would show as 斜下, the tags gone, so a widget that interprets
        // markup gives a different text.
        QTest::addRow("%s, italic and underline", name) << place << u"<i>斜</i><u>下</u>"_s;
        // Covers the entity as well: as rich text this would show as 粗&, as plain text all of it
        // stays, "&amp;" included.
        QTest::addRow("%s, bold and entity", name) << place << u"<b>粗</b>&amp;"_s;
    }
}

void tst_PlainTexts::shownAsTyped() {
    QFETCH(Place, place);
    QFETCH(QString, text);
    // Filled by the case that runs and checked after the switch, so the comparison is the same for
    // boxes, labels and panels.
    QList<Shown> shown;
    switch (place) {
        case Place::BranchTakenBox: {
            // Added, then added again.
            App app;
            app.connectTo(app.path());
            auto* w = app.shown(new frmManage(app.context, &app.main));
            QVERIFY(w);
            app.prompter.showsBoxes = true;
            // Each pass presses add, types the same name and saves. One box per pass is expected,
            // hence two in all, and the count of 1 in the table shows that the second pass wrote
            // no row.
            for (int time = 0; time < 2; ++time) {
                QTest::mouseClick(w->cmdEdit[1], Qt::LeftButton);
                typeText(w->txtUser0, text);
                QTest::mouseClick(w->cmdEdit[3], Qt::LeftButton);
            }
            QCOMPARE(app.prompter.asked.size(), 2);
            QCOMPARE(app.scalar(u"SELECT count(*) FROM 隶属营业厅 WHERE 隶属营业厅 = ?"_s, {text}).toInt(),
                     1);
            shown.append(ofBox(app, text + u"已在隶属营业厅中存在,请重新输入!"_s));
            break;
        }
        case Place::UserTakenBox: {
            App app;
            // The signed-in user gets 权限 1. The second account bears the text under test and
            // exists beforehand, so adding it once through the window is enough to be refused.
            for (const QString& name : {u"admin"_s, text}) {
                app.exec(u"INSERT INTO 系统管理员 (用户名, 密码, 权限) VALUES (?, ?, ?)"_s,
                         {name, db::password::hash(u"pw"_s), name == u"admin"_s ? 1 : 0});
            }
            // The session is filled before the window is made, so that frmUser opens for a
            // signed-in administrator.
            app.session.CurrentUserName = u"admin"_s;
            app.session.IsSuperUser = true;
            app.connectTo(app.path());
            auto* w = app.shown(new frmUser(app.context, &app.main));
            QVERIFY(w);
            app.prompter.showsBoxes = true;
            QTest::mouseClick(w->cmdEdit[0], Qt::LeftButton);
            typeText(w->txtUser, text);
            QTest::mouseClick(w->cmdEdit[2], Qt::LeftButton);
            shown.append(ofBox(app, u"用户名["_s + text + u"]已存在,请换个用户名!"_s));
            break;
        }
        case Place::EmptyEntryBox:
        case Place::ListNameLabel: {
            App app;
            // The list's table and its single column both bear the text. Names cannot be bound to
            // a ? as values can, and this one holds characters such as < and &, so it has to go
            // through quoteIdentifier.
            app.exec(u"CREATE TABLE "_s + db::Connection::quoteIdentifier(text) + u" ("_s +
                     db::Connection::quoteIdentifier(text) + u" VARCHAR(20))"_s);
            app.exec(u"INSERT INTO 可查询列表清单 (\"TableName\") VALUES (?)"_s, {text});
            app.connectTo(app.path());
            auto* w = app.shown(new frmBasic(app.context, &app.main));
            QVERIFY(w);
            // Both cases rest on this: were another list open, the label and the message would
            // quote another name.
            QCOMPARE(w->CurrentListTable, text);
            if (place == Place::ListNameLabel) {
                shown.append(ofLabel(w->lblFind[0], text));
                break;
            }
            app.prompter.showsBoxes = true;
            // Nothing is typed between the two clicks, so the entry to be saved is empty.
            QTest::mouseClick(w->cmdEdit[0], Qt::LeftButton);
            QTest::mouseClick(w->cmdEdit[2], Qt::LeftButton);
            shown.append(ofBox(app, u"修改的"_s + text + u"不能保存为空值."_s));
            break;
        }
        case Place::FirstStartLabel: {
            App app;
            // The slash in the closing tag splits the text into folders: <b>粗</b>&amp; gives
            // "<b>粗<" and then "b>&amp;". No such file exists, which is what makes the window show
            // this message.
            app.session.ConnectionString = QDir(app.dir()).filePath(text + u"/Data.mdb"_s);
            auto* w = app.shown(new frmFirstStart(app.context));
            QVERIFY(w);
            shown.append(ofLabel(w->lblInfo, u"没有找到数据库文件："_s +
                                                 QDir::toNativeSeparators(app.session.ConnectionString) +
                                                 u"\n请选择如何开始："_s));
            break;
        }
        case Place::BranchStatusPanel:
        case Place::CompanyStatusPanel: {
            ListApp app;
            if (place == Place::BranchStatusPanel) {
                // A child names its parent by text, so the parent column is changed along with the
                // branch's own name. With the second update alone the children of 西区 would point
                // to a name that is gone.
                app.exec(u"UPDATE 隶属营业厅 SET 上层营业厅 = ? WHERE 上层营业厅 = '西区'"_s, {text});
                app.exec(u"UPDATE 隶属营业厅 SET 隶属营业厅 = ? WHERE 隶属营业厅 = '西区'"_s, {text});
            } else {
                app.exec(u"UPDATE 公司信息 SET 公司名称 = ?"_s, {text});
            }
            frmInfo* w = openWindow(app);
            QVERIFY(w);
            if (place == Place::BranchStatusPanel) {
                // The company's line is expected as soon as the window is open. The branch's needs
                // a click on its node and a wait until its list is loaded.
                clickNode(w, u"C2"_s, Qt::LeftButton);
                QVERIFY(loaded(w));
            }
            // The counts 2 and 10 come from the rows ListApp puts in the database and change with
            // them.
            shown.append(ofLabel(w->statusPanel(1), place == Place::BranchStatusPanel
                                                        ? u"[营业厅:"_s + text + u"]共有2个人"_s
                                                        : u"[公司:"_s + text + u"]共有10个人"_s));
            break;
        }
        case Place::PropertyLabels: {
            App app;
            // Row 1 is a top branch with the text as its name and its duties; row 2 is a branch
            // below it that names it as parent.
            app.exec(
                u"INSERT INTO 隶属营业厅 (id, 隶属营业厅, 上层营业厅, 营业厅职责, 层次) VALUES "
                u"(1, ?, '', ?, 1), (2, '下层', ?, '', 2)"_s,
                {text, text, text});
            app.connectTo(app.path());
            // The name is handed over with a count behind it, as "name(0)". The check of
            // lblProperty[0] below shows that the suffix is cut off and the markup left alone.
            auto* w = app.shown(new frmProperty(app.context, &app.main, text + u"(0)"_s));
            QVERIFY(w);
            QCOMPARE(w->lblProperty[0]->text(), text);
            // The duties arrive after the window is up, so this polls. Read at once, the label
            // could still lack them.
            QTRY_COMPARE(w->lblProperty[1]->text(), text);  // read with the branch's clients
            for (int i : {0, 1}) {
                shown.append(ofLabel(w->lblProperty[i], text));
            }
            break;
        }
    }
    // Without this an empty list would skip the loop and the test would pass with nothing checked.
    QVERIFY(!shown.isEmpty());
    for (const Shown& s : shown) {
        QCOMPARE(s.shown, s.expected);
        QCOMPARE(s.format, Qt::PlainText);
    }
}

QTEST_MAIN(tst_PlainTexts)
#include "tst_plaintexts.moc"
