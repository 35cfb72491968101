// The client editor's record rules on a plain record of box texts, against a real database
// file: the branch list, loading (also of a locked file), adding, saving, the number's
// checks, renumbering, cancelling, deleting, the lookup lists, the photo and its refusals,
// the box checks, and what the main window is told.
#include <QImage>
#include <QtEndian>
#include <QtTest>

#include "../support/FakeServices.h"
#include "../support/TempDatabase.h"
#include "app/MainWindowLink.h"
#include "customers/CustomerFields.h"
#include "customers/CustomerForm.h"
#include "db/Connection.h"
#include "db/Dates.h"
#include "ui/Twips.h"

using namespace Qt::StringLiterals;
using customers::CustomerForm;
using Actions = CustomerForm::Actions;

namespace {

// The main window as the editor sees it, recording what it is asked.
class FakeMainWindow final : public app::MainWindowLink {
public:
    void setMainWindowEnabled(bool enabled) override { this->enabled = enabled; }
    // Calls are kept in order, so a test can demand one reload with scope 0 after a save or
    // delete, and none after a failure.
    void ManageLoad(int scope) override { loads.append(scope); }
    void AddTreeView() override {}
    // Just the last text of each panel is kept; a panel without an entry was never written, which
    // moveToAnotherBranch relies on.
    void setStatusPanel(int panel, const QString& text) override { panels[panel] = text; }
    // Every rewrite is kept, so comparing the whole list also proves that no other node was
    // touched.
    void setTreeNodeText(int nodeNumber, const QString& text) override { nodes.append({nodeNumber, text}); }

    // Starts as true so that branchListInTreeOrder can see the opening of the editor switch it
    // off.
    bool enabled = true;
    QList<int> loads;
    QHash<int, QString> panels;
    QList<std::pair<int, QString>> nodes;
};

// Three branches (the tree lists them 东区, 西区, 东一: levels first) and two clients.
struct FormApp : TempDatabase, TestApp {
    // The rows go in before the connection is made. TempDatabase comes first among the bases, so
    // it is destroyed last, after the session part in TestApp.
    FormApp() {
        // The branches are inserted as 3, 1, 2, so a list that merely followed the insertion order
        // would fail the order checks.
        exec(
            u"INSERT INTO 隶属营业厅 (id, 隶属营业厅, 上层营业厅, 层次) VALUES "
            u"(3, '东一', '东区', 2), (1, '东区', '', 1), (2, '西区', '', 1)"_s);
        // 1001 has a value in most boxes, while 1002 is largely null and names a photo file that
        // doesn't exist. Loading one after the other shows whether old texts are left behind.
        exec(
            u"INSERT INTO 客户详细资料 (客户编号, 姓名, 隶属营业厅, 性别, 出生日期, 年龄, 民族, 个人简历, "
            u"工龄, "
            u"本单位工龄, 结束类别, 股票信息, 照片路径) VALUES "
            u"('1001', '张伟', 1, '男', '1990-05-01', 34, '汉族', '简历', 12, 3, '', '', ''), "
            u"('1002', '李四', 2, NULL, NULL, NULL, NULL, NULL, NULL, NULL, '', '', '/nowhere/李四.jpg')"_s);
        // The null entry between the two values is there for lookupValues, which must leave it
        // out.
        exec(u"INSERT INTO 民族 (民族) VALUES ('汉族'), (NULL), ('回族')"_s);
        connectTo(path());
        // The session's total is set by hand to match the two rows; the tests then follow how
        // saves and deletes change it, for example to 3 after an add.
        session.CustomerCount = 2;
    }
    // A form as the editor window makes it on opening.
    std::unique_ptr<CustomerForm> open(const QString& branch = {}) {
        // The branch is handed over through the session and must be set before LoadBranchList,
        // which is expected to have it selected afterwards.
        session.CurrentBranchName = branch;
        // The form keeps working with a pointer to the recorder in this object, so a test must let
        // the form go before its FormApp. Declaring the app first does that.
        auto form = std::make_unique<CustomerForm>(session, prompter, &main);
        form->LoadBranchList();
        return form;
    }
    std::unique_ptr<CustomerForm> openClient(const QString& number) {
        auto form = open();
        // subLoad takes no argument: it reads the number from the session, so this has to be set
        // first. Its result is dropped here, and tests that care look at the actions or call
        // subLoad themselves.
        session.CurrentCustomerId = number;
        form->subLoad();
        return form;
    }
    // A column name can't be bound as a parameter, so it is put into the statement in quotes,
    // while the number is bound. The number must match exactly, blanks included. A missing row and
    // a stored null both come back as null.
    QVariant stored(const QString& number, const QString& column) const {
        return scalar(u"SELECT \"%1\" FROM 客户详细资料 WHERE 客户编号 = ?"_s.arg(column), {number});
    }
    FakeMainWindow main;
};

// Fills the three boxes that a save insists on, so a test can concentrate on the one it is about.
// A branch of -1 leaves the list without a selection.
void fillRequired(CustomerForm& form, int branch, const QString& number, const QString& name) {
    form.setBranchIndex(branch);
    form.setText(u"客户编号"_s, number);
    form.setText(u"姓名"_s, name);
}

}  // namespace

// Each test that needs a database makes its own FormApp, so rows, prompts and the session's values
// start afresh and the order of the tests doesn't matter. With a _data slot this happens for each
// row.
class tst_CustomerForm : public QObject {
    Q_OBJECT
private slots:
    void fieldTable();
    void branchListInTreeOrder_data();
    void branchListInTreeOrder();
    void loadFillsEveryBox();
    void loadOfAnUnknownNumber();
    void addAndSave();
    void savingWritesEachKindByItsRule();
    void requiredFields_data();
    void requiredFields();
    void duplicateNumbers();
    void numberChecks_data();
    void numberChecks();
    void renumberThenCancel();
    void moveToAnotherBranch();
    void photoKeptOnSave();
    void hostileTextsRoundTrip();
    void failingSaveWritesNothing();
    void failingDeleteKeepsTheClient();
    void deleteClient();
    void lookupValues();
    void photo();
    void photoRefused_data();
    void photoRefused();
    void largePhoto();
    void lockedClient();
    void boxChecks();
};

void tst_CustomerForm::fieldTable() {
    // Every box stands for a column of the client table, once; families and indexes as the
    // window knows them.
    FormApp app;
    const QVariantList columns = app.column(
        onServer() ? u"SELECT column_name FROM information_schema.columns WHERE table_name = '客户详细资料'"_s
                   : u"SELECT name FROM pragma_table_info('客户详细资料')"_s);
    QSet<QString> seen;
    QHash<customers::Family, QList<int>> indexes;
    for (const customers::Field& f : customers::fields()) {
        QVERIFY2(columns.contains(f.column), qPrintable(f.column));
        QVERIFY2(!seen.contains(f.column), qPrintable(f.column));
        seen.insert(f.column);
        indexes[f.family].append(f.index);
    }
    // All but the names' readings, the key and the version, which no box shows.
    QCOMPARE(seen.size(), columns.size() - 6);
    // The order inside the field table is free, so the indexes are sorted before they are
    // compared.
    auto sorted = [](QList<int> l) {
        std::sort(l.begin(), l.end());
        return l;
    };
    QList<int> text;
    // TxtPersonal runs from 0 to 22 with a gap at 6; the window's boxes are addressed by these
    // numbers, so they can't be closed up.
    for (int i = 0; i <= 22; ++i) {
        if (i != 6) {
            text.append(i);
        }
    }
    QCOMPARE(sorted(indexes[customers::Family::TxtPersonal]), text);
    QCOMPARE(sorted(indexes[customers::Family::cboPersonal]),
             QList<int>({0, 1, 2, 3, 4, 10, 11, 12, 13, 14}));
    QCOMPARE(sorted(indexes[customers::Family::txtDate]), QList<int>({0, 1, 2, 3, 4, 5}));
    QCOMPARE(sorted(indexes[customers::Family::txtCorp]), QList<int>({0, 1, 2, 3}));
    // Loading and saving go through the fields in orders of their own. A field added to the table
    // has to be entered in both, or the sizes differ.
    QCOMPARE(customers::loadOrder().size(), customers::fields().size());
    QCOMPARE(customers::saveOrder().size(), customers::fields().size());
}

void tst_CustomerForm::branchListInTreeOrder_data() {
    QTest::addColumn<QString>("current");
    QTest::addColumn<int>("selected");
    // 西区 is the second entry of the tree order, hence index 1. An empty name and an unknown one
    // both end as -1, without a message.
    QTest::newRow("the tree's branch") << u"西区"_s << 1;
    QTest::newRow("no branch chosen yet") << u""_s << -1;
    QTest::newRow("a name no branch has") << u"南区"_s << -1;
}

void tst_CustomerForm::branchListInTreeOrder() {
    QFETCH(QString, current);
    QFETCH(int, selected);
    FormApp app;
    auto form = app.open(current);
    QVERIFY(!app.main.enabled);
    QCOMPARE(form->branchNames(), QStringList({u"东区"_s, u"西区"_s, u"东一"_s}));
    // The ids run parallel to the names: the index selected in one list is used to find the id in
    // the other.
    QCOMPARE(form->BranchIds(), QList<qint64>({1, 2, 3}));
    QCOMPARE(form->branchIndex(), selected);
    // The four flags stand in the order of the cmdEdit indexes: 0 adds, 1 saves, 2 cancels, 3
    // deletes. Cancelling is off because no add has begun.
    QCOMPARE(form->actions, (Actions{true, true, false, true}));
}

void tst_CustomerForm::loadFillsEveryBox() {
    FormApp app;
    auto form = app.openClient(u"1001"_s);
    QCOMPARE(form->actions, (Actions{true, true, false, true}));
    QCOMPARE(form->branchText(), u"东区"_s);
    QCOMPARE(form->LoadedBranchName, u"东区"_s);
    QCOMPARE(form->text(u"客户编号"_s), u"1001"_s);
    QCOMPARE(form->text(u"姓名"_s), u"张伟"_s);
    QCOMPARE(form->text(u"出生日期"_s), u"1990-05-01"_s);
    QCOMPARE(form->text(u"年龄"_s), u"34"_s);
    QCOMPARE(form->text(u"工龄"_s), u"12"_s);
    QCOMPARE(form->text(u"本单位工龄"_s), u"3"_s);
    QCOMPARE(form->text(u"民族"_s), u"汉族"_s);
    QCOMPARE(form->text(u"个人简历"_s), u"简历"_s);
    QCOMPARE(form->text(u"联系电话"_s), QString());  // null

    // The next client replaces every box, nulls included; its photo file is missing, so the
    // loading stops at the photo with the stored path kept.
    app.session.CurrentCustomerId = u"1002"_s;
    // The same form is loaded again on purpose. A null that was skipped instead of emptying its
    // box would leave the 1990-05-01 of 张伟 with 李四.
    form->subLoad();
    QCOMPARE(form->branchText(), u"西区"_s);
    QCOMPARE(form->text(u"出生日期"_s), QString());
    QCOMPARE(form->text(u"工龄"_s), QString());
    QCOMPARE(form->text(u"性别"_s), QString());
    QCOMPARE(form->PhotoPath(), u"/nowhere/李四.jpg"_s);
    QVERIFY(form->photo().isNull());
    // A missing photo file isn't worth a message while loading; the user just sees no picture.
    QVERIFY(app.prompter.asked.isEmpty());
}

void tst_CustomerForm::loadOfAnUnknownNumber() {
    FormApp app;
    auto form = app.openClient(u"1001"_s);
    app.session.CurrentCustomerId = u"9999"_s;
    form->subLoad();
    // Only adding is left, since without a loaded client there is nothing to save or delete.
    QCOMPARE(form->actions, (Actions{true, false, false, false}));
    QCOMPARE(form->text(u"姓名"_s), u"张伟"_s);  // nothing was loaded over the boxes
}

void tst_CustomerForm::addAndSave() {
    FormApp app;
    auto form = app.open(u"东一"_s);
    // Click 0 starts an add: adding and deleting are switched off, and saving and cancelling are
    // the two ways out.
    form->cmdEdit_Click(0);
    QVERIFY(form->AddingCustomer);
    QCOMPARE(form->actions, (Actions{false, true, true, false}));
    QCOMPARE(form->focus, u"cmdEdit_1"_s);
    QCOMPARE(form->branchText(), u"东一"_s);  // a new client starts in the branch chosen before

    form->setText(u"客户编号"_s, u"  2001 "_s);
    form->setText(u"姓名"_s, u"王芳"_s);
    form->cmdEdit_Click(1);
    QCOMPARE(app.prompter.texts(), QStringList{u"保存成功!"_s});
    QCOMPARE(app.prompter.asked.first().icon, ui::Prompter::Icon::Information);
    QCOMPARE(app.stored(u"  2001 "_s, u"姓名"_s).toString(), u"王芳"_s);  // the number as typed
    QCOMPARE(app.stored(u"  2001 "_s, u"隶属营业厅"_s).toLongLong(), 3);
    // The row keeps the blanks around the number, but the session holds it trimmed. Finding the
    // client again therefore has to ignore the stored blanks, as the second save below shows.
    QCOMPARE(app.session.CurrentCustomerId, u"2001"_s);
    QVERIFY(!form->AddingCustomer);
    QCOMPARE(form->actions, (Actions{true, true, false, true}));
    // The total goes from 2 to 3 in the session, and the status panel repeats it.
    QCOMPARE(app.session.CustomerCount, 3);
    QCOMPARE(app.main.panels.value(3), u"公司客户数:3个"_s);
    QCOMPARE(app.main.nodes, (QList<std::pair<int, QString>>{{4, u"东一(1)"_s}}));  // list entry 2 is node 4
    QCOMPARE(app.main.loads, QList<int>{0});

    // Saved again: one client, the same count on the node, the same total.
    form->cmdEdit_Click(1);
    QCOMPARE(app.main.nodes.last().second, u"东一(1)"_s);
    QCOMPARE(app.session.CustomerCount, 3);
    QCOMPARE(app.count(u"客户详细资料"_s), 3);
}

void tst_CustomerForm::savingWritesEachKindByItsRule() {
    FormApp app;
    auto form = app.open();
    form->cmdEdit_Click(0);
    fillRequired(*form, 0, u"3001"_s, u"赵六"_s);
    // Sixty characters are more than the column's size, yet this kind of box is written unchanged.
    // The 250 characters of 地址 below are silently cut to 200 instead.
    const QString longEnd = QString(60, u'止');  // 结束类别 holds 50 characters
    form->setText(u"结束类别"_s, longEnd);
    form->setText(u"股票信息"_s, u"   "_s);
    form->setText(u"联系电话"_s, u"   "_s);
    form->setText(u"地址"_s, QString(250, u'路'));  // 200 characters
    // A text with blanks around it keeps them; only a text that is blank throughout turns into
    // null, as with 联系电话.
    form->setText(u"民族"_s, u" 汉族 "_s);
    form->setText(u"年龄"_s, u" 42"_s);
    form->setText(u"工龄"_s, u"7"_s);
    form->setText(u"本单位工龄"_s, u" "_s);
    // Dates are typed in different forms and stored in one: 1999-5-3 and 1974年8月27日 both end up as
    // a four-digit year with two-digit month and day.
    form->setText(u"出生日期"_s, u"1999-5-3"_s);
    form->setText(u"何时工作"_s, u"1974年8月27日"_s);
    form->setText(u"合同终止日期"_s, u"  "_s);
    form->cmdEdit_Click(1);
    QCOMPARE(app.prompter.texts(), QStringList{u"保存成功!"_s});

    const auto stored = [&](const QString& column) { return app.stored(u"3001"_s, column); };
    QCOMPARE(stored(u"结束类别"_s).toString(), longEnd);  // exactly as typed, not cut
    QCOMPARE(stored(u"股票信息"_s).toString(), u"   "_s);
    QVERIFY(stored(u"联系电话"_s).isNull());  // blank text is null
    QCOMPARE(stored(u"地址"_s).toString(), QString(200, u'路'));
    QCOMPARE(stored(u"民族"_s).toString(), u" 汉族 "_s);  // as typed, not trimmed
    QCOMPARE(stored(u"年龄"_s).toLongLong(), 42);
    QCOMPARE(stored(u"工龄"_s).toLongLong(), 7);
    QVERIFY(stored(u"本单位工龄"_s).isNull());
    QCOMPARE(stored(u"出生日期"_s).toString(), u"1999-05-03"_s);
    QCOMPARE(stored(u"何时工作"_s).toString(), u"1974-08-27"_s);
    QVERIFY(stored(u"合同终止日期"_s).isNull());
    QCOMPARE(stored(u"照片路径"_s).toString(), QString());  // no photo: an empty text
    // A null would also read as an empty string in the line above, so this second check is what
    // tells the two apart.
    QVERIFY(!stored(u"照片路径"_s).isNull());
}

void tst_CustomerForm::requiredFields_data() {
    QTest::addColumn<int>("branch");
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("focus");
    QTest::newRow("no branch") << -1 << u"4001"_s << u"甲"_s << u"隶属营业厅不能为空,请重新输入!"_s
                               << u"cboManage"_s;
    // The focus names are a box family with an index: TxtPersonal_21 is the number's box and
    // TxtPersonal_18 the name's.
    QTest::newRow("blank number") << 0 << u"  "_s << u"甲"_s << u"客户编号不能为空,请重新输入!"_s
                                  << u"TxtPersonal_21"_s;
    QTest::newRow("blank name") << 0 << u"4001"_s << u" "_s << u"客户姓名不能为空,请重新输入!"_s
                                << u"TxtPersonal_18"_s;
    // U+3000 is the ideographic space. It counts as a blank, so a name made of it is as good as
    // none.
    QTest::newRow("a name of full-width blanks")
        << 0 << u"4001"_s << u"\u3000\u3000"_s << u"客户姓名不能为空,请重新输入!"_s << u"TxtPersonal_18"_s;
    // With all three missing only the first message appears, because the save stops at the first
    // failing check.
    QTest::newRow("the branch is checked first")
        << -1 << u""_s << u""_s << u"隶属营业厅不能为空,请重新输入!"_s << u"cboManage"_s;
}

void tst_CustomerForm::requiredFields() {
    QFETCH(int, branch);
    QFETCH(QString, number);
    QFETCH(QString, name);
    QFETCH(QString, message);
    QFETCH(QString, focus);
    FormApp app;
    auto form = app.open();
    form->cmdEdit_Click(0);
    // Kept to show that a refused save changes nothing: the form is still adding and the user can
    // correct the box and click again.
    const Actions before = form->actions;
    fillRequired(*form, branch, number, name);
    form->cmdEdit_Click(1);
    QCOMPARE(app.prompter.texts(), QStringList{message});
    QCOMPARE(app.prompter.asked.first().icon, ui::Prompter::Icon::Error);
    QCOMPARE(form->focus, focus);
    QCOMPARE(form->actions, before);
    QVERIFY(form->AddingCustomer);
    QCOMPARE(app.count(u"客户详细资料"_s), 2);
}

void tst_CustomerForm::duplicateNumbers() {
    FormApp app;
    const QString taken = u"此客户编号已在存在,请输入新的编号!"_s;
    // Adding under a number in use, typed with blanks: the box gets the client shown before.
    auto form = app.openClient(u"1002"_s);
    form->cmdEdit_Click(0);
    // The number is compared without its blanks, so " 1001  " collides with 1001 although the two
    // texts differ.
    fillRequired(*form, 0, u" 1001  "_s, u"新人"_s);
    form->cmdEdit_Click(1);
    QCOMPARE(app.prompter.texts(), QStringList{taken});
    QCOMPARE(form->text(u"客户编号"_s), u"1002"_s);
    QCOMPARE(form->focus, u"TxtPersonal_21"_s);
    QVERIFY(form->AddingCustomer);

    // A number stored with blanks is the same number.
    app.exec(u"UPDATE 客户详细资料 SET 客户编号 = ' 1003 ' WHERE 客户编号 = '1002'"_s);
    app.prompter.clear();
    form = app.openClient(u"1001"_s);
    // This time an existing client is renumbered, not a new one added. The refusal puts its own
    // number back, and the stored row must stay as it was.
    form->setText(u"客户编号"_s, u"1003"_s);
    form->cmdEdit_Click(1);
    QCOMPARE(app.prompter.texts(), QStringList{taken});
    QCOMPARE(form->text(u"客户编号"_s), u"1001"_s);
    QCOMPARE(app.count(u"客户详细资料"_s), 2);
    QCOMPARE(app.stored(u"1001"_s, u"姓名"_s).toString(), u"张伟"_s);

    // ... and opens under its trimmed number.
    app.prompter.clear();
    // The row holds " 1003 ", and the session asks for "1003", so the lookup has to trim the
    // stored side too.
    form = app.openClient(u"1003"_s);
    QCOMPARE(form->text(u"姓名"_s), u"李四"_s);
    QCOMPARE(form->actions.save, true);
}

void tst_CustomerForm::numberChecks_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("stored");  // the number of the new row, when it is saved
    const QString tooLong = u"客户编号不能超过20个字符,请重新输入!"_s;
    const QString taken = u"此客户编号已在存在,请输入新的编号!"_s;
    // ABCDEFGHIJKLMNOPQRST (20 characters, the column's size) is stored.
    QTest::newRow("longer than the column") << u"ABCDEFGHIJKLMNOPQRSTZ"_s << tooLong << QString();
    // The emoji takes two UTF-16 units, so QString::size() is 21 for these 20 characters. A check
    // by size() would refuse a number that fits.
    QTest::newRow("counted in characters")
        << u"😀BCDEFGHIJKLMNOPQRSU"_s << u"保存成功!"_s << u"😀BCDEFGHIJKLMNOPQRSU"_s;
    QTest::newRow("taken, after a full-width blank") << u"\u30001001"_s << taken << QString();
    // With its blank this is 21 characters, but trimmed it has 20 and equals the number in use.
    // The answer must be "taken", not "too long".
    QTest::newRow("taken, too long only by its blanks") << u" ABCDEFGHIJKLMNOPQRST"_s << taken << QString();
    // 22 characters as typed, 20 without the blanks, and it is stored trimmed. addAndSave shows
    // the other case: blanks that fit in the column are kept.
    QTest::newRow("new, too long only by its blanks")
        << u"\u3000ABCDEFGHIJKLMNOPQRSU "_s << u"保存成功!"_s << u"ABCDEFGHIJKLMNOPQRSU"_s;
    QTest::newRow("new, as long as the column")
        << u"ABCDEFGHIJKLMNOPQRSU"_s << u"保存成功!"_s << u"ABCDEFGHIJKLMNOPQRSU"_s;
}

// A number is checked as the column will hold it: never cut into another client's.
void tst_CustomerForm::numberChecks() {
    QFETCH(QString, typed);
    QFETCH(QString, message);
    QFETCH(QString, stored);
    FormApp app;
    // This number fills the column. Cutting "ABCDEFGHIJKLMNOPQRSTZ" to 20 characters would give
    // exactly this one, so a save that cut instead of refusing would hit 长号.
    app.exec(
        u"INSERT INTO 客户详细资料 (客户编号, 姓名, 隶属营业厅) VALUES ('ABCDEFGHIJKLMNOPQRST', '长号', 1)"_s);
    auto form = app.open();
    form->cmdEdit_Click(0);
    fillRequired(*form, 0, typed, u"新人"_s);
    form->cmdEdit_Click(1);
    QCOMPARE(app.prompter.texts(), QStringList{message});
    // An empty expected number marks the rows that must be refused. They end here, with the two
    // clients of FormApp and 长号 still the only ones.
    if (stored.isEmpty()) {
        QCOMPARE(app.prompter.asked.first().icon, ui::Prompter::Icon::Error);
        QCOMPARE(app.prompter.asked.first().title, u"Tavrell"_s);
        QCOMPARE(form->focus, u"TxtPersonal_21"_s);
        QVERIFY(form->AddingCustomer);
        QCOMPARE(app.count(u"客户详细资料"_s), 3);
        return;
    }
    QCOMPARE(app.stored(stored, u"姓名"_s).toString(), u"新人"_s);
    QCOMPARE(app.session.CurrentCustomerId, stored);
    // The row is found again by its number: saved and deleted once more.
    app.prompter.clear();
    form->setText(u"姓名"_s, u"新人二"_s);
    form->cmdEdit_Click(1);
    QCOMPARE(app.stored(stored, u"姓名"_s).toString(), u"新人二"_s);
    form->cmdEdit_Click(3);
    // The prompts have piled up since the clear above: the second save, the question and the
    // result of the delete. No answer was queued, and the delete goes ahead.
    QCOMPARE(app.prompter.texts(), QStringList({u"保存成功!"_s, u"确认要删除吗?"_s, u"删除成功!"_s}));
    QCOMPARE(app.count(u"客户详细资料"_s), 3);
}

void tst_CustomerForm::renumberThenCancel() {
    FormApp app;
    auto form = app.openClient(u"1001"_s);
    form->setText(u"客户编号"_s, u"1009"_s);
    form->setText(u"姓名"_s, u"张伟伟"_s);
    form->cmdEdit_Click(1);
    QCOMPARE(app.prompter.texts(), QStringList{u"保存成功!"_s});
    QCOMPARE(app.session.CurrentCustomerId, u"1009"_s);
    // Renumbering changes the row in place: the old number is gone and there are still two
    // clients, not a copy under 1009.
    QVERIFY(app.stored(u"1001"_s, u"姓名"_s).isNull());
    QCOMPARE(app.count(u"客户详细资料"_s), 2);
    QVERIFY(app.main.nodes.isEmpty());  // same branch

    form->setText(u"姓名"_s, u"改了又取消"_s);
    // Cancelling an edit reads the client again from the database by the session's number, which
    // the save moved to 1009. Had it stayed at 1001, nothing would be found.
    form->cmdEdit_Click(2);
    QCOMPARE(form->text(u"客户编号"_s), u"1009"_s);
    QCOMPARE(form->text(u"姓名"_s), u"张伟伟"_s);
    QCOMPARE(form->actions, (Actions{true, true, false, true}));

    // Cancelling an add goes back to the client shown, with the focus on 添加.
    form->cmdEdit_Click(0);
    form->setText(u"姓名"_s, u"不要了"_s);
    form->cmdEdit_Click(2);
    QVERIFY(!form->AddingCustomer);
    QCOMPARE(form->text(u"姓名"_s), u"张伟伟"_s);
    QCOMPARE(form->focus, u"cmdEdit_0"_s);
    QCOMPARE(form->actions, (Actions{true, true, false, true}));
    QCOMPARE(app.count(u"客户详细资料"_s), 2);
}

void tst_CustomerForm::moveToAnotherBranch() {
    FormApp app;
    auto form = app.openClient(u"1001"_s);
    // List index 1 is the branch with id 2, and that id is what the row must hold after the save.
    form->setBranchIndex(1);  // 西区
    form->cmdEdit_Click(1);
    QCOMPARE(app.stored(u"1001"_s, u"隶属营业厅"_s).toLongLong(), 2);
    // Only the branch it went to is rewritten, with its count; the total stays.
    QCOMPARE(app.main.nodes, (QList<std::pair<int, QString>>{{3, u"西区(2)"_s}}));
    QCOMPARE(app.session.CustomerCount, 2);
    // The status panel shows the company's total, which a move between branches doesn't change, so
    // it isn't written.
    QVERIFY(!app.main.panels.contains(3));
}

void tst_CustomerForm::photoKeptOnSave() {
    FormApp app;
    auto form = app.openClient(u"1002"_s);
    // A save writes the photo path along with the boxes. As the file can't be read and no picture
    // is shown, a path taken from the picture would be lost here.
    form->setText(u"姓名"_s, u"李四四"_s);
    form->cmdEdit_Click(1);
    QCOMPARE(app.stored(u"1002"_s, u"照片路径"_s).toString(), u"/nowhere/李四.jpg"_s);
    QCOMPARE(app.stored(u"1002"_s, u"姓名"_s).toString(), u"李四四"_s);
}

void tst_CustomerForm::hostileTextsRoundTrip() {
    FormApp app;
    // Counted before and after the save. The typed texts hold statements that would drop two of
    // these tables if they ever became part of the SQL.
    const QStringList tables = {u"客户详细资料"_s, u"隶属营业厅"_s, u"系统管理员"_s, u"民族"_s};
    QHash<QString, qint64> rows;
    for (const QString& t : tables) {
        rows[t] = app.count(t);
    }
    const QHash<QString, QString> typed = {
        {u"姓名"_s, u"O'Neil\"; DROP TABLE 客户详细资料; --"_s},
        {u"地址"_s, u"  前后有空格  "_s},
        {u"备注"_s, u"😀 emoji 与中文 '引号' \\ % _"_s},
        {u"个人简历"_s, QString(10000, u'历')},
        {u"特长"_s, u"第一行\r\n第二行\n"_s},
        {u"结束类别"_s, u"'; DROP TABLE 民族; --"_s},
        {u"股票信息"_s, u"  "_s},
    };
    auto form = app.open();
    form->cmdEdit_Click(0);
    // The number has a quote in it as well, since it is used to find the row again. The name stays
    // empty here and is filled by the loop below.
    fillRequired(*form, 1, u"X'1"_s, QString());
    // A QHash gives its entries in no fixed order, which is fine because each box is set by its
    // column.
    for (auto it = typed.cbegin(); it != typed.cend(); ++it) {
        form->setText(it.key(), it.value());
    }
    form->cmdEdit_Click(1);
    QCOMPARE(app.prompter.texts(), QStringList{u"保存成功!"_s});
    // Every text must come back to the last character: outer blanks, line breaks, the emoji and
    // all 10000 characters of 个人简历.
    for (auto it = typed.cbegin(); it != typed.cend(); ++it) {
        QCOMPARE(app.stored(u"X'1"_s, it.key()).toString(), it.value());
    }
    rows[u"客户详细资料"_s] += 1;
    for (const QString& t : tables) {
        QCOMPARE(app.count(t), rows[t]);
    }
    // And back into the boxes unchanged.
    auto again = app.openClient(u"X'1"_s);
    for (auto it = typed.cbegin(); it != typed.cend(); ++it) {
        QCOMPARE(again->text(it.key()), it.value());
    }
}

void tst_CustomerForm::failingSaveWritesNothing() {
    FormApp app;
    auto form = app.openClient(u"1001"_s);
    // Values the box checks would have emptied, as a failure of the database shows them.
    for (const auto& [column, value] :
         {std::pair{u"出生日期"_s, u"2023-2-30"_s}, std::pair{u"年龄"_s, u"abc"_s}}) {
        app.prompter.clear();
        auto edited = app.openClient(u"1001"_s);
        // This edit is valid by itself. It must not reach the row when another box makes the save
        // fail, so the row is written as a whole or not at all.
        edited->setText(u"姓名"_s, u"不该写入"_s);
        edited->setText(column, value);
        edited->cmdEdit_Click(1);
        QCOMPARE(app.prompter.asked.size(), 1);
        QCOMPARE(app.prompter.asked.first().title, u"运行错误"_s);
        QVERIFY(app.prompter.asked.first().text.startsWith(u"错误："_s));
        QCOMPARE(app.stored(u"1001"_s, u"姓名"_s).toString(), u"张伟"_s);
        // The form stays as before the click, so the value can be corrected and saved again.
        QCOMPARE(edited->actions, (Actions{true, true, false, true}));
    }
    QCOMPARE(app.count(u"客户详细资料"_s), 2);
    // The main window reloads its list only after a successful save.
    QVERIFY(app.main.loads.isEmpty());
}

void tst_CustomerForm::failingDeleteKeepsTheClient() {
    FormApp app;
    // The rule makes the database itself refuse the delete, after the user has already agreed to
    // it. Its message must turn up in the detail of the error.
    app.addRule({u"不许删"_s, u"客户详细资料"_s, u"DELETE"_s, {}, u"客户不能删除"_s});
    auto form = app.openClient(u"1001"_s);
    form->cmdEdit_Click(3);
    QCOMPARE(app.prompter.asked.size(), 2);
    QCOMPARE(app.prompter.asked.last().title, u"运行错误"_s);
    QVERIFY(app.prompter.asked.last().detail.contains(u"客户不能删除"_s));
    QCOMPARE(app.count(u"客户详细资料"_s), 2);
    QCOMPARE(form->text(u"姓名"_s), u"张伟"_s);
    QCOMPARE(form->actions, (Actions{true, true, false, true}));
    QCOMPARE(app.session.CurrentCustomerId, u"1001"_s);
    // Neither the total nor the tree may change before the delete has really succeeded, or they
    // would no longer match the table.
    QCOMPARE(app.session.CustomerCount, 2);
    QVERIFY(app.main.nodes.isEmpty());
}

void tst_CustomerForm::deleteClient() {
    FormApp app;
    auto form = app.openClient(u"1002"_s);
    form->setBranchIndex(0);  // the delete selects the client's own branch again

    // Holds for the next question only; the second click further down is asked again and goes
    // through.
    app.prompter.answerNext(ui::Prompter::Answer::No);
    form->cmdEdit_Click(3);
    QCOMPARE(app.prompter.texts(), QStringList{u"确认要删除吗?"_s});
    QCOMPARE(app.count(u"客户详细资料"_s), 2);
    QCOMPARE(form->text(u"姓名"_s), u"李四"_s);

    app.prompter.clear();
    form->cmdEdit_Click(3);
    QCOMPARE(app.prompter.texts(), QStringList({u"确认要删除吗?"_s, u"删除成功!"_s}));
    QCOMPARE(app.count(u"客户详细资料"_s), 1);
    QCOMPARE(form->branchText(), u"西区"_s);
    // 李四 was the only client of 西区, so its node drops to 0. List index 1 is node 3, because the
    // root is node 1.
    QCOMPARE(app.main.nodes, (QList<std::pair<int, QString>>{{3, u"西区(0)"_s}}));
    QCOMPARE(app.session.CustomerCount, 1);
    QCOMPARE(app.main.panels.value(3), u"公司客户数:1个"_s);
    QCOMPARE(app.main.loads, QList<int>{0});
    QVERIFY(app.session.CurrentCustomerId.isEmpty());
    QCOMPARE(form->actions, (Actions{true, false, false, false}));
    // After the delete no box may keep a text, or a later save could bring parts of the deleted
    // client back.
    for (const customers::Field& f : customers::fields()) {
        QVERIFY2(form->text(f.column).isEmpty(), qPrintable(f.column));
    }
    QVERIFY(form->PhotoPath().isEmpty());

    // The client is gone before a second delete.
    app.prompter.clear();
    // The number is put back by hand, as if another user had deleted the client in the meantime.
    // The question still comes first, and only then is the row found missing.
    app.session.CurrentCustomerId = u"1002"_s;
    form->cmdEdit_Click(3);
    QCOMPARE(app.prompter.texts(),
             QStringList({u"确认要删除吗?"_s, u"发生错误,在数据库中未找该编号的客户!"_s}));
    QCOMPARE(app.count(u"客户详细资料"_s), 1);
}

void tst_CustomerForm::lookupValues() {
    FormApp app;
    auto form = app.open();
    // The rows in the table's order; an entry without a value offers nothing.
    QCOMPARE(form->LookupValues(u" 民族 "_s), QStringList({u"汉族"_s, u"回族"_s}));
    // An empty table offers nothing and says nothing. The same empty list after the DROP below
    // comes with an error message, so the two cases can be told apart.
    QVERIFY(form->LookupValues(u"籍贯"_s).isEmpty());
    QVERIFY(app.prompter.asked.isEmpty());

    app.exec(u"DROP TABLE 籍贯"_s);
    QVERIFY(form->LookupValues(u"籍贯"_s).isEmpty());
    QCOMPARE(app.prompter.asked.size(), 1);
    QCOMPARE(app.prompter.asked.first().title, u"运行错误"_s);
    QCOMPARE(app.prompter.asked.first().icon, ui::Prompter::Icon::Exclamation);
    QVERIFY(app.prompter.asked.first().text.startsWith(u"错误："_s));
    QVERIFY(app.prompter.asked.first().text.contains(u"\r\n"_s));
}

void tst_CustomerForm::photo() {
    FormApp app;
    const QString picture = app.dir() + u"/照片.bmp"_s;
    QImage image(49, 64, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QVERIFY(image.save(picture, "BMP"));

    auto form = app.open();
    QVERIFY(form->choosePhoto(picture));
    QCOMPARE(form->PhotoPath(), picture);
    QCOMPARE(form->photo().size(), QSize(49, 64));

    // Saved with the client and shown again on loading.
    form->cmdEdit_Click(0);
    // Starting an add empties the photo too; otherwise the new client would be saved with the
    // picture of the one before. It has to be chosen again.
    QVERIFY(form->PhotoPath().isEmpty());
    QVERIFY(form->choosePhoto(picture));
    fillRequired(*form, 0, u"5001"_s, u"照片人"_s);
    form->cmdEdit_Click(1);
    auto loaded = app.openClient(u"5001"_s);
    QCOMPARE(loaded->PhotoPath(), picture);
    QCOMPARE(loaded->photo().size(), QSize(49, 64));

    loaded->clearPhoto();
    QVERIFY(loaded->PhotoPath().isEmpty());
    QVERIFY(loaded->photo().isNull());
}

void tst_CustomerForm::photoRefused_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("why");
    // The first column is only a keyword for the test, which builds the file that goes with it.
    // "missing" matches none of the cases there, so its path is never created.
    QTest::newRow("missing") << u"missing"_s << u"照片文件不存在"_s;
    QTest::newRow("not a picture") << u"database"_s << u"照片文件不是 BMP、ICO、JPEG 或 GIF 图片"_s;
    QTest::newRow("damaged") << u"half a JPEG"_s << u"照片文件已损坏,无法读取"_s;
    QTest::newRow("too large to read whole") << u"huge BMP"_s << u"照片太大(16000×16000像素),无法显示"_s;
    QTest::newRow("a path 照片路径 cannot hold")
        << u"long path"_s << u"照片文件的路径超过255个字符,无法保存,请把照片放到路径较短的文件夹中"_s;
}

// A photo that cannot be shown or kept is refused with its cause; the one shown stays.
void tst_CustomerForm::photoRefused() {
    QFETCH(QString, file);
    QFETCH(QString, why);
    FormApp app;
    const QString picture = app.dir() + u"/照片.jpg"_s;
    QImage image(49, 64, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QVERIFY(image.save(picture, "JPEG"));
    QString path = app.dir() + u"/坏的.jpg"_s;
    if (file == u"database"_s) {
        // A database file named like a picture.
        QFile database(path);
        QVERIFY(database.open(QIODevice::WriteOnly));
        // The literal holds a zero byte, so its length of 16 is given explicitly. With 4080 zeros
        // it makes 4096 bytes, and the name ending in .jpg must not be what decides.
        QVERIFY(database.write(QByteArray("SQLite format 3\0", 16) + QByteArray(4080, '\0')) == 4096);
    } else if (file == u"half a JPEG"_s) {
        QFile whole(picture);
        QVERIFY(whole.open(QIODevice::ReadOnly));
        QFile half(path);
        QVERIFY(half.open(QIODevice::WriteOnly));
        // The first half keeps the JPEG's header, so the file is recognised as a picture and fails
        // only when its data runs out. That sets "damaged" apart from "not a picture".
        half.write(whole.read(whole.size() / 2));
    } else if (file == u"huge BMP"_s) {
        // The header of a picture of 16000 by 16000 pixels, 1 GB when read whole.
        path = app.dir() + u"/大.bmp"_s;
        QVERIFY(image.save(path, "BMP"));
        // The file object ends with this block, which writes out the changed header before
        // choosePhoto opens the file.
        QFile bmp(path);
        QVERIFY(bmp.open(QIODevice::ReadWrite));
        const qint32 side = qToLittleEndian<qint32>(16000);
        // In a BMP the width is stored at byte 18 and the height at byte 22, both little-endian.
        // Only these are changed, so the file stays small while claiming 16000 × 16000 × 4 =
        // 1,024,000,000 bytes of pixels.
        for (qint64 at : {18, 22}) {
            bmp.seek(at);
            bmp.write(reinterpret_cast<const char*>(&side), sizeof side);
        }
    } else if (file == u"long path"_s) {
        QString folder = app.dir();
        // Each round adds 61 characters in a folder name short enough for the file system, until
        // the path passes the 255 that the message names. The picture itself is a good one, so
        // just its path can be the reason.
        while (folder.size() < 260) {
            folder += u'/' + QString(60, u'夹');
        }
        QVERIFY(QDir().mkpath(folder));
        path = folder + u"/照片.jpg"_s;
        QVERIFY(QFile::copy(picture, path));
    }

    auto form = app.open();
    // A good photo is chosen first, so the checks at the end can show that the refusal left both
    // its path and its picture in place.
    QVERIFY(form->choosePhoto(picture));
    QVERIFY(!form->choosePhoto(path));
    QCOMPARE(app.prompter.texts(), QStringList{why + u":\n"_s + path});
    QCOMPARE(app.prompter.asked.first().title, u"Tavrell"_s);
    QCOMPARE(form->PhotoPath(), picture);
    QCOMPARE(form->photo().size(), QSize(49, 64));
}

// A photo too large for Qt to read whole is read as far as the box shows it.
void tst_CustomerForm::largePhoto() {
    FormApp app;
    const QString path = app.dir() + u"/大照片.jpg"_s;
    // At 32 bits a pixel this is 144,000,000 bytes once decoded, though a single colour makes a
    // small JPEG file.
    QImage image(6000, 6000, QImage::Format_RGB32);
    image.fill(Qt::darkRed);
    QVERIFY(image.save(path, "JPEG"));
    image = QImage();
    // The expected size is worked out from the form's own constants, so it follows them and the
    // screen's resolution.
    const QSize area = ui::twipsToPixels(QSize(CustomerForm::kPhotoWidth, CustomerForm::kPhotoHeight));

    auto form = app.open();
    form->cmdEdit_Click(0);
    QVERIFY(form->choosePhoto(path));
    QVERIFY(app.prompter.asked.isEmpty());
    QCOMPARE(form->photo().size(), area);
    // An image of the right size could still be blank; one pixel of the right colour shows that
    // the file was really decoded.
    QCOMPARE(form->photo().pixelColor(0, 0).red(), QColor(Qt::darkRed).red());
    fillRequired(*form, 0, u"6001"_s, u"大照片"_s);
    form->cmdEdit_Click(1);
    auto loaded = app.openClient(u"6001"_s);
    QCOMPARE(loaded->PhotoPath(), path);
    QCOMPARE(loaded->photo().size(), area);
}

// Another program holds the file: the client is not shown as an empty record, and the user
// is told why, once.
void tst_CustomerForm::lockedClient() {
    FILE_ONLY();  // a lock on the whole file
    FormApp app;
    // Keeps the wait for the locked file short; every read below runs into the lock and would
    // otherwise hold the test up.
    app.session.sharedConnection().setBusyTimeout(200);
    auto other = std::make_unique<OtherProgram>(app.path());
    // The transaction is never committed, so the lock lasts until the other connection is
    // destroyed.
    QVERIFY(other->exec(u"BEGIN EXCLUSIVE"_s));

    auto form = app.open();
    QVERIFY(app.prompter.asked.isEmpty());  // the opening goes on silently
    app.session.CurrentCustomerId = u"1001"_s;
    // The result tells a failed read apart from a good one. Exactly one message may follow,
    // although the form reads more than once while it opens and loads.
    QVERIFY(!form->subLoad());
    QCOMPARE(app.prompter.asked.size(), 1);
    const FakePrompter::Asked told = app.prompter.asked.first();
    QCOMPARE(told.title, u"运行错误"_s);
    QVERIFY2(told.text.contains(u"数据库正被其他程序使用"_s), qPrintable(told.text));
    QVERIFY2(told.detail.contains(u"locked"_s), qPrintable(told.detail));
    QCOMPARE(form->actions, (Actions{true, false, false, false}));
    QVERIFY(form->text(u"姓名"_s).isEmpty());

    // Once the file is free, the client reads as usual.
    other.reset();
    QVERIFY(form->subLoad());
    QCOMPARE(form->text(u"姓名"_s), u"张伟"_s);
    QCOMPARE(form->actions, (Actions{true, true, false, true}));
    QCOMPARE(app.prompter.asked.size(), 1);
}

void tst_CustomerForm::boxChecks() {
    // Besides the fixed texts, the application's own short date format is tried, since a date it
    // wrote itself must pass the check.
    for (const QString& date : {u"1999-5-3"_s, u"1999-05-03"_s, u" 2024-2-29 "_s, u"1974年8月27日"_s,
                                db::shortDateText(QDate(2001, 7, 9))}) {
        QVERIFY2(CustomerForm::isDateText(date), qPrintable(date));
    }
    // 2023 is no leap year, so its February 29 fails where that of 2024 passes above: the day must
    // exist in the calendar. Digits without separators are refused too.
    for (const QString& date :
         {u"2023-2-30"_s, u"2023-2-29"_s, u"   "_s, u"明天"_s, u"1999-13-1"_s, u"19990503"_s}) {
        QVERIFY2(!CustomerForm::isDateText(date), qPrintable(date));
    }
    for (const QString& n : {u"0"_s, u"42"_s, u"999"_s, u" 7"_s}) {
        QVERIFY2(CustomerForm::isNumberText(n), qPrintable(n));
    }
    // 999 is the largest number accepted, so 1000 fails by one. Signs, fractions and full-width
    // digits fail as well, although QChar counts the latter as digits.
    for (const QString& n : {u"1000"_s, u"-1"_s, u"4.5"_s, u"abc"_s, u" "_s, u"１２"_s}) {
        QVERIFY2(!CustomerForm::isNumberText(n), qPrintable(n));
    }
    // Month and day are written without leading zeros, a form that isDateText accepts above.
    QCOMPARE(CustomerForm::calendarText(QDate(1999, 5, 3)), u"1999-5-3"_s);
    QCOMPARE(CustomerForm::calendarText(QDate(1999, 12, 31)), u"1999-12-31"_s);
}

// QTEST_MAIN chooses the application object by the Qt modules linked in, so a test of pictures and
// screen sizes can have more than the bare core application.
QTEST_MAIN(tst_CustomerForm)
#include "tst_customerform.moc"
