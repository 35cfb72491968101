// The client editor window with its real widgets: the layout from the field table, the
// boxes showing a loaded client, the calendars, the drop-downs' refill, picking from their
// lists and typing into them, the box checks (also before 保存 by its key), the questions a
// typed 身份证号 raises on 保存, the photo, the buttons and Enter, and the main window opening a
// client that cannot be read.
#include <QAbstractItemView>
#include <QCalendarWidget>
#include <QComboBox>
#include <QCompleter>
#include <QGroupBox>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QStyleOptionComboBox>
#include <QTabWidget>
#include <QTableView>
#include <QtTest>

#include "../support/FakeServices.h"
#include "../support/TempDatabase.h"
#include "../support/Typing.h"
#include "app/MainWindowLink.h"
#include "customers/CustomerFields.h"
#include "customers/DatePicker.h"
#include "customers/frmEdit.h"
#include "db/Connection.h"
#include "db/CustomerList.h"
#include "mainwin/frmInfo.h"
#include "ui/Twips.h"

using namespace Qt::StringLiterals;

namespace {

class FakeMainWindow final : public app::MainWindowLink {
public:
    void setMainWindowEnabled(bool e) override { enabled = e; }
    void ManageLoad(int) override {}
    void AddTreeView() override {}
    void setStatusPanel(int, const QString&) override {}
    void setTreeNodeText(int, const QString&) override {}
    bool enabled = true;
};

// Two entries in every lookup table; some are what a typed prefix or another case of
// letters would complete to.
const QList<std::pair<QString, QStringList>>& lookups() {
    static const QList<std::pair<QString, QStringList>> tables = {
        {u"民族"_s, {u"汉族"_s, u"回族"_s}},
        {u"籍贯"_s, {u"广东广州"_s, u"湖南长沙"_s}},
        {u"政治面貌"_s, {u"群众"_s, u"中共党员"_s}},
        {u"户口性质"_s, {u"城镇"_s, u"农村"_s}},
        {u"行政级别"_s, {u"科级"_s, u"处级"_s}},
        {u"银行名称"_s, {u"ABC"_s, u"工商银行"_s}},
        {u"工资等级"_s, {u"一级"_s, u"二级"_s}},
        {u"结束类别"_s, {u"合同到期"_s, u"辞职"_s}},
        {u"股票信息"_s, {u"600000 浦发银行"_s, u"000001 平安银行"_s}},
    };
    return tables;
}

struct EditApp : TempDatabase, TestApp {
    EditApp() {
        exec(
            u"INSERT INTO 隶属营业厅 (id, 隶属营业厅, 上层营业厅, 层次) VALUES (1, '东区', '', 1), (2, '西区', '', 1)"_s);
        picture = dir() + u"/照片.bmp"_s;
        QImage image(49, 64, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        image.save(picture, "BMP");
        exec(
            u"INSERT INTO 客户详细资料 (客户编号, 姓名, 隶属营业厅, 民族, 出生日期, 个人简历, 结束类别, "
            u"股票信息, 照片路径) "
            u"VALUES ('1001', '张伟', 2, '汉族', '1990-05-01', ?, '', '', ?)"_s,
            {u"第一行\n第二行"_s, picture});
        for (const auto& [table, entries] : lookups()) {
            for (const QString& entry : entries) {
                exec(u"INSERT INTO \"%1\" (\"%1\") VALUES (?)"_s.arg(table), {entry});
            }
        }
        connectTo(path());
    }
    frmEdit* open(const QString& client = {}) {
        auto* w = new frmEdit(context, &main);
        w->show();
        if (client.isEmpty()) {
            w->cmdEdit_Click(0);
        } else {
            session.CurrentCustomerId = client;
            w->subLoad();
        }
        return QTest::qWaitForWindowExposed(w) ? w : nullptr;
    }
    QString picture;
    FakeMainWindow main;
};

QString text(const QWidget* w) {
    if (const auto* line = qobject_cast<const QLineEdit*>(w)) {
        return line->text();
    }
    if (const auto* multi = qobject_cast<const QPlainTextEdit*>(w)) {
        return multi->toPlainText();
    }
    return qobject_cast<const QComboBox*>(w)->currentText();
}

// Sends a key where the keyboard goes: into an open popup, else to the focused widget.
void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget* popup = QApplication::activePopupWidget();
    QTest::keyClick(popup ? popup->focusWidget() : QApplication::focusWidget(), key, modifiers);
}

// Types into the focused box: Latin keys as keys, Chinese as an input method commits them.
void type(const QString& text) {
    typeText(QApplication::focusWidget(), text);
}

// Brings the tab of a box to the front.
void showTabOf(frmEdit* w, QWidget* box) {
    if (w->stbEdit->isAncestorOf(box)) {
        const int tab = w->stbEdit->widget(1)->isAncestorOf(box) ? 1 : 0;
        if (w->stbEdit->currentIndex() != tab) {
            clickTab(w->stbEdit, tab);
        }
    }
    QTRY_VERIFY(box->isVisible());
}

// Clicks into a box, on its tab, as the user does before typing.
void clickInto(frmEdit* w, QWidget* box) {
    showTabOf(w, box);
    auto* combo = qobject_cast<QComboBox*>(box);
    QWidget* target = combo ? combo->lineEdit() : box;
    QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(4, target->height() / 2));
    QTRY_VERIFY(box->hasFocus());
}

// The branch, number and name of a new client, typed.
void typeRequired(frmEdit* w, const QString& number, const QString& name) {
    pickEntry(w->cboManage, 0);
    clickInto(w, w->TxtPersonal[21]);
    type(number);
    clickInto(w, w->TxtPersonal[18]);
    type(name);
}

// 保存 clicked: the value the client's row then holds in a column.
QVariant saveAndRead(EditApp& app, frmEdit* w, const QString& column, const QString& number) {
    QTest::mouseClick(w->cmdEdit[1], Qt::LeftButton);
    if (app.prompter.texts() != QStringList{u"保存成功!"_s}) {
        return u"(not saved)"_s;
    }
    return app.scalar(u"SELECT \"%1\" FROM 客户详细资料 WHERE 客户编号 = ?"_s.arg(column), {number});
}

}  // namespace

class tst_frmEdit : public QObject {
    Q_OBJECT
private slots:
    void layoutFollowsTheFieldTable();
    void showsALoadedClient();
    void calendars();
    void refillKeepsTheTypedText();
    void boxChecks_data();
    void boxChecks();
    void saveThroughTheWindow();
    void idNumberOnSave_data();
    void idNumberOnSave();
    void enterClosesWithoutSaving();
    void photoButtons();
    void pickFromTheList_data();
    void pickFromTheList();
    void typedTextIsKept_data();
    void typedTextIsKept();
    void saveKeyChecksTheFocusedBox_data();
    void saveKeyChecksTheFocusedBox();
    void clickWhileTheSuggestionsShow_data();
    void clickWhileTheSuggestionsShow();
    void openAClientThatCannotBeRead_data();
    void openAClientThatCannotBeRead();
    void dateKeepsItsTimeOfDay();
    void clientDeletedElsewhere_data();
    void clientDeletedElsewhere();
    void clientChangedElsewhere_data();
    void clientChangedElsewhere();
    void numberTakenMeanwhileIsRefused();
};

void tst_frmEdit::layoutFollowsTheFieldTable() {
    EditApp app;
    QPointer<frmEdit> w = app.open();
    QVERIFY(w);
    QCOMPARE(w->windowTitle(), u"客户资料-编辑"_s);
    QCOMPARE(w->minimumSize(), w->maximumSize());
    QVERIFY(!app.main.enabled);
    QCOMPARE(w->stbEdit->count(), 2);
    QCOMPARE(w->stbEdit->tabText(0), u"基本档案"_s);
    QCOMPARE(w->stbEdit->tabText(1), u"股民信息"_s);
    QCOMPARE(w->stbEdit->currentIndex(), 0);
    QCOMPARE(w->fraCurrent->title(), u"当前记录"_s);

    for (const customers::Field& f : customers::fields()) {
        if (f.kind == customers::Kind::Photo) {
            continue;
        }
        QWidget* box = w->box(f.column);
        QVERIFY2(box, qPrintable(f.column));
        QLabel* label = w->labels.value(f.column);
        QVERIFY2(label && label->text() == f.column, qPrintable(f.column));
        // Each box stands in its place, to the right of its label.
        QWidget* place = f.place == customers::Place::Current
                             ? static_cast<QWidget*>(w->fraCurrent)
                             : w->stbEdit->widget(f.place == customers::Place::Basic ? 0 : 1);
        QVERIFY2(place->isAncestorOf(box), qPrintable(f.column));
        if (f.place == customers::Place::Stock) {
            w->stbEdit->setCurrentIndex(1);  // a tab is laid out once it shows
            QTRY_VERIFY(box->isVisible());
        }
        QVERIFY2(label->geometry().right() < box->geometry().left(), qPrintable(f.column));
        QCOMPARE(qobject_cast<QPlainTextEdit*>(box) != nullptr, f.kind == customers::Kind::MultiLine);
    }
    // Boxes of a row line up left to right; a box over two columns ends where the third begins.
    QVERIFY(w->box(u"性别"_s)->x() < w->box(u"民族"_s)->x());
    QVERIFY(w->box(u"民族"_s)->x() < w->box(u"出生日期"_s)->x());
    QVERIFY(w->box(u"地址"_s)->geometry().right() > w->labels.value(u"出生日期"_s)->x());
    QCOMPARE(w->txtCorp[0]->maxLength(), 3);
    QCOMPARE(w->cboPersonal[0]->count(), 2);
    QCOMPARE(w->cboPersonal[0]->itemText(1), u"女"_s);
    QVERIFY(!w->cboManage->isEditable());
    QVERIFY(w->cboPersonal[1]->isEditable());

    // The buttons: 添加 保存 删除 取消 关闭 from left to right, 关闭 the default.
    const QList<int> order = {0, 1, 3, 2, 4};
    for (int i = 1; i < order.size(); ++i) {
        QVERIFY(w->cmdEdit[order[i - 1]]->x() < w->cmdEdit[order[i]]->x());
    }
    QCOMPARE(w->cmdEdit[4]->text(), u"关闭(&C)"_s);
    QVERIFY(w->cmdEdit[4]->isDefault());
    QCOMPARE(w->imgPersonal->size(), ui::twipsToPixels(QSize(frmEdit::kPhotoWidth, frmEdit::kPhotoHeight)));

    w->close();
    QVERIFY(app.main.enabled);
    QTRY_VERIFY(w.isNull());
}

void tst_frmEdit::showsALoadedClient() {
    EditApp app;
    QPointer<frmEdit> w = app.open(u"1001"_s);
    QVERIFY(w);
    QCOMPARE(w->cboManage->currentText(), u"西区"_s);
    QCOMPARE(text(w->TxtPersonal[21]), u"1001"_s);
    QCOMPARE(text(w->TxtPersonal[18]), u"张伟"_s);
    QCOMPARE(text(w->TxtPersonal[17]), u"第一行\n第二行"_s);
    QCOMPARE(text(w->cboPersonal[1]), u"汉族"_s);
    QCOMPARE(text(w->txtDate[0]), u"1990-05-01"_s);
    QVERIFY(w->cmdEdit[1]->isEnabled());
    QVERIFY(w->cmdEdit[3]->isEnabled());
    QVERIFY(!w->cmdEdit[2]->isEnabled());
    // The photo at its own size from the top-left of the frame.
    QVERIFY(!w->imgPersonal->pixmap().isNull());
    QCOMPARE(w->imgPersonal->pixmap().size(), QSize(49, 64));
    QCOMPARE(w->imgPersonal->pos(), QPoint(0, 0));
}

void tst_frmEdit::calendars() {
    EditApp app;
    QPointer<frmEdit> w = app.open();
    QVERIFY(w);
    for (customers::DatePicker* picker : w->DTPDate) {
        QCOMPARE(picker->date(), QDate(2004, 2, 3));
    }
    QCOMPARE(w->DTPDate[0]->minimumDate(), QDate(1900, 1, 1));
    QCOMPARE(w->DTPDate[0]->maximumDate(), QDate(2100, 12, 31));
    QVERIFY(w->DTPDate[2]->minimumDate() < QDate(1900, 1, 1));

    // Choosing a date replaces what was typed, without leading zeros.
    w->txtDate[3]->setText(u"随便写的"_s);
    for (const QDate& chosen : {QDate(1999, 5, 3), QDate(1999, 12, 31)}) {
        QTest::mouseClick(w->DTPDate[3], Qt::LeftButton);
        QCalendarWidget* calendar = w->DTPDate[3]->calendar();
        QTRY_VERIFY(calendar->isVisible());
        QCOMPARE(calendar->selectedDate(), w->DTPDate[3]->date());  // it opens on the date it holds
        calendar->setSelectedDate(chosen);
        QTest::keyClick(calendar->focusWidget() ? calendar->focusWidget() : calendar, Qt::Key_Return);
        QTRY_VERIFY(!calendar->isVisible());
        QCOMPARE(w->txtDate[3]->text(), customers::CustomerForm::calendarText(chosen));
        QCOMPARE(w->DTPDate[3]->date(), chosen);
    }
    QCOMPARE(w->txtDate[3]->text(), u"1999-12-31"_s);
    QCOMPARE(w->DTPDate[2]->date(), QDate(2004, 2, 3));  // each calendar has its own date
}

void tst_frmEdit::refillKeepsTheTypedText() {
    EditApp app;
    QPointer<frmEdit> w = app.open();
    QVERIFY(w);
    QComboBox* nation = w->cboPersonal[1];
    clickInto(w, nation);
    type(u"土家族"_s);
    clickInto(w, w->TxtPersonal[0]);
    clickInto(w, nation);
    QCOMPARE(nation->currentText(), u"土家族"_s);
    QCOMPARE(nation->count(), 2);
    QCOMPARE(nation->itemText(0), u"汉族"_s);

    // Entries added meanwhile show the next time the box is entered; a blank box stays empty.
    app.exec(u"INSERT INTO 民族 (民族) VALUES ('满族')"_s);
    press(Qt::Key_A, Qt::ControlModifier);
    type(u"   "_s);
    clickInto(w, w->TxtPersonal[0]);
    clickInto(w, nation);
    QTRY_COMPARE(nation->count(), 3);
    QCOMPARE(nation->currentText(), QString());
    QVERIFY(app.prompter.asked.isEmpty());

    // A lookup table that cannot be read: the box keeps its text, the program goes on.
    clickInto(w, w->cboPersonal[2]);
    type(u"湖南长沙"_s);
    clickInto(w, w->TxtPersonal[0]);
    app.exec(u"DROP TABLE 籍贯"_s);
    clickInto(w, w->cboPersonal[2]);
    QTRY_COMPARE(app.prompter.asked.size(), 1);
    QCOMPARE(app.prompter.asked.first().title, u"运行错误"_s);
    QCOMPARE(w->cboPersonal[2]->currentText(), u"湖南长沙"_s);
}

void tst_frmEdit::boxChecks_data() {
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("kept");
    QTest::newRow("a date") << u"出生日期"_s << u"1999-5-3"_s << u"1999-5-3"_s;
    QTest::newRow("a date in the long form") << u"何时工作"_s << u"1974年8月27日"_s << u"1974年8月27日"_s;
    QTest::newRow("only spaces") << u"出生日期"_s << u"   "_s << u""_s;
    QTest::newRow("an impossible date") << u"合同终止日期"_s << u"2023-2-29"_s << u""_s;
    QTest::newRow("no date at all") << u"开户日期"_s << u"下个月"_s << u""_s;
    QTest::newRow("a number") << u"年龄"_s << u"42"_s << u"42"_s;
    QTest::newRow("not a number") << u"工龄"_s << u"十二"_s << u""_s;
    QTest::newRow("a negative number") << u"配偶年龄"_s << u"-5"_s << u""_s;
}

void tst_frmEdit::boxChecks() {
    QFETCH(QString, column);
    QFETCH(QString, typed);
    QFETCH(QString, kept);
    EditApp app;
    QPointer<frmEdit> w = app.open();
    QVERIFY(w);
    auto* box = qobject_cast<QLineEdit*>(w->box(column));
    clickInto(w, box);
    type(typed);
    clickInto(w, w->TxtPersonal[21]);  // the box loses the focus
    QCOMPARE(box->text(), kept);
}

void tst_frmEdit::saveThroughTheWindow() {
    EditApp app;
    QPointer<frmEdit> w = app.open();
    QVERIFY(w);
    QVERIFY(!w->cmdEdit[0]->isEnabled());
    QVERIFY(w->cmdEdit[2]->isEnabled());
    QTRY_VERIFY(w->cmdEdit[1]->hasFocus());

    // Without a branch the save asks for one and puts the focus into the list.
    QTest::mouseClick(w->cmdEdit[1], Qt::LeftButton);
    QCOMPARE(app.prompter.texts(), QStringList{u"隶属营业厅不能为空,请重新输入!"_s});
    QTRY_VERIFY(w->cboManage->hasFocus());

    app.prompter.clear();
    typeRequired(w, u"2001"_s, u"王芳"_s);
    clickInto(w, w->TxtPersonal[10]);
    type(u"书法"_s);
    press(Qt::Key_Return);  // a new line in a box of several
    type(u"围棋"_s);
    pickEntry(w->cboPersonal[0], 1);
    QTest::mouseClick(w->cmdEdit[1], Qt::LeftButton);
    QCOMPARE(app.prompter.texts(), QStringList{u"保存成功!"_s});
    QCOMPARE(app.scalar(u"SELECT 性别 || 特长 FROM 客户详细资料 WHERE 客户编号 = '2001'"_s).toString(),
             u"女书法\n围棋"_s);
    QVERIFY(w->cmdEdit[0]->isEnabled());
    QVERIFY(!w->cmdEdit[2]->isEnabled());
    QVERIFY(w->cmdEdit[3]->isEnabled());

    // Delete through the window empties every box.
    app.prompter.clear();
    QTest::mouseClick(w->cmdEdit[3], Qt::LeftButton);
    QCOMPARE(app.prompter.texts(), QStringList({u"确认要删除吗?"_s, u"删除成功!"_s}));
    QCOMPARE(text(w->TxtPersonal[21]), QString());
    QCOMPARE(text(w->TxtPersonal[10]), QString());
    QVERIFY(!w->cmdEdit[1]->isEnabled());
    QVERIFY(!w->cmdEdit[3]->isEnabled());
    QCOMPARE(app.count(u"客户详细资料"_s), 1);
}

void tst_frmEdit::idNumberOnSave_data() {
    QTest::addColumn<QString>("client");  // empty: a new client 3001
    QTest::addColumn<QString>("birth");   // typed into 出生日期 first
    QTest::addColumn<QString>("sex");     // typed into 性别 first
    QTest::addColumn<QString>("typed");   // into 身份证号
    QTest::addColumn<QStringList>("answers");
    QTest::addColumn<QStringList>("asked");   // before 保存成功!
    QTest::addColumn<QStringList>("stored");  // 身份证号, 出生日期, 性别; empty: nothing saved
    QTest::addColumn<QStringList>("shown");   // the three boxes afterwards
    QTest::addColumn<QString>("focus");       // after a No
    const QString wrongCheck = u"身份证号的校验位不对，应为 X。\r\n仍要按输入的号码保存吗?"_s;
    const auto offer = [](const QString& eighteen) {
        return u"身份证号为15位旧号码，是否改为18位号码 %1?"_s.arg(eighteen);
    };
    const QString oldForm = offer(u"11010519491231002X"_s);
    const QString sameAs1002 = u"身份证号与客户 1002 李娜 相同。\r\n仍要保存吗?"_s;
    const QStringList no = {u"no"_s};
    const QStringList yes = {u"yes"_s};
    const QStringList none;
    QTest::newRow("a wrong check digit, not saved")
        << QString() << QString() << QString() << u"110105194912310021"_s << no << QStringList{wrongCheck}
        << none << QStringList{u"110105194912310021"_s, QString(), QString()} << u"TxtPersonal_0"_s;
    QTest::newRow("a wrong check digit, saved as typed")
        << QString() << QString() << QString() << u"110105194912310021"_s << yes << QStringList{wrongCheck}
        << QStringList{u"110105194912310021"_s, QString(), QString()}
        << QStringList{u"110105194912310021"_s, QString(), QString()} << QString();
    QTest::newRow("a valid number fills 出生日期 and 性别")
        << QString() << QString() << QString() << u"110105198005030014"_s << none << none
        << QStringList{u"110105198005030014"_s, u"1980-05-03"_s, u"男"_s}
        << QStringList{u"110105198005030014"_s, u"1980-5-3"_s, u"男"_s} << QString();
    QTest::newRow("15 digits, the 18-digit form taken")
        << QString() << QString() << QString() << u"440306850812153"_s << yes
        << QStringList{offer(u"440306198508121536"_s)}
        << QStringList{u"440306198508121536"_s, u"1985-08-12"_s, u"男"_s}
        << QStringList{u"440306198508121536"_s, u"1985-8-12"_s, u"男"_s} << QString();
    QTest::newRow("15 digits kept") << QString() << QString() << QString() << u"440306850812153"_s << no
                                    << QStringList{offer(u"440306198508121536"_s)}
                                    << QStringList{u"440306850812153"_s, u"1985-08-12"_s, u"男"_s}
                                    << QStringList{u"440306850812153"_s, u"1985-8-12"_s, u"男"_s}
                                    << QString();
    const QString contradicted =
        u"身份证号的出生日期 1980-5-3 与所填的 1981-1-1 不符，身份证号的性别 男 与所填的 女 不符。\r\n仍要保存吗?"_s;
    QTest::newRow("出生日期 and 性别 contradicted, not saved")
        << QString() << u"1981-1-1"_s << u"女"_s << u"110105198005030014"_s << no << QStringList{contradicted}
        << none << QStringList{u"110105198005030014"_s, u"1981-1-1"_s, u"女"_s} << u"txtDate_0"_s;
    QTest::newRow("出生日期 and 性别 contradicted, saved")
        << QString() << u"1981-1-1"_s << u"女"_s << u"110105198005030014"_s << yes
        << QStringList{contradicted} << QStringList{u"110105198005030014"_s, u"1981-01-01"_s, u"女"_s}
        << QStringList{u"110105198005030014"_s, u"1981-1-1"_s, u"女"_s} << QString();
    QTest::newRow("another client's number, not saved")
        << QString() << QString() << QString() << u" 11010519491231002x"_s << no << QStringList{sameAs1002}
        << none << QStringList{u" 11010519491231002x"_s, QString(), QString()} << u"TxtPersonal_0"_s;
    QTest::newRow("another client's number in its old form, saved")
        << QString() << QString() << QString() << u"110105491231002"_s << QStringList{u"no"_s, u"yes"_s}
        << QStringList{oldForm, sameAs1002} << QStringList{u"110105491231002"_s, u"1949-12-31"_s, u"女"_s}
        << QStringList{u"110105491231002"_s, u"1949-12-31"_s, u"女"_s} << QString();
    // The 18-digit form accepted, the save then declined: the boxes stay as typed.
    QTest::newRow("the 18-digit form taken, another client's, not saved")
        << QString() << QString() << QString() << u"110105491231002"_s << QStringList{u"yes"_s, u"no"_s}
        << QStringList{oldForm, sameAs1002} << none << QStringList{u"110105491231002"_s, QString(), QString()}
        << u"TxtPersonal_0"_s;
    // Its own old number, typed in 18 digits, is not another client's.
    QTest::newRow("a client's own number anew")
        << u"1001"_s << QString() << QString() << u"110105199005010018"_s << none << none
        << QStringList{u"110105199005010018"_s, u"1990-05-01"_s, u"男"_s}
        << QStringList{u"110105199005010018"_s, u"1990-05-01"_s, u"男"_s} << QString();
}

// A 身份证号 typed and 保存 clicked: the questions asked, what each answer does to the boxes and
// to the client's row. Client 1002 李娜 holds 11010519491231002X; 1001 its own 15-digit number.
void tst_frmEdit::idNumberOnSave() {
    QFETCH(QString, client);
    QFETCH(QString, birth);
    QFETCH(QString, sex);
    QFETCH(QString, typed);
    QFETCH(QStringList, answers);
    QFETCH(QStringList, asked);
    QFETCH(QStringList, stored);
    QFETCH(QStringList, shown);
    QFETCH(QString, focus);
    EditApp app;
    app.exec(
        u"INSERT INTO 客户详细资料 (客户编号, 姓名, 身份证号, 结束类别, 股票信息, 照片路径) "
        u"VALUES ('1002', '李娜', '11010519491231002X', '', '', '')"_s);
    app.exec(u"UPDATE 客户详细资料 SET 身份证号 = '110105900501001' WHERE 客户编号 = '1001'"_s);
    QPointer<frmEdit> w = app.open(client);
    QVERIFY(w);
    const QString number = client.isEmpty() ? u"3001"_s : client;
    if (client.isEmpty()) {
        typeRequired(w, number, u"刘洋"_s);
    }
    const QStringList columns = {u"身份证号"_s, u"出生日期"_s, u"性别"_s};
    for (const auto& [column, text] :
         {std::pair{columns[1], birth}, std::pair{columns[2], sex}, std::pair{columns[0], typed}}) {
        if (!text.isEmpty()) {
            clickInto(w, w->box(column));
            press(Qt::Key_A, Qt::ControlModifier);
            type(text);
        }
    }
    for (const QString& answer : answers) {
        app.prompter.answerNext(answer == u"yes"_s ? ui::Prompter::Answer::Yes : ui::Prompter::Answer::No);
    }
    QTest::mouseClick(w->cmdEdit[1], Qt::LeftButton);
    QCOMPARE(app.prompter.texts(), asked + (stored.isEmpty() ? QStringList() : QStringList{u"保存成功!"_s}));
    for (const FakePrompter::Asked& box : app.prompter.asked) {
        QCOMPARE(box.buttons,
                 box.text.endsWith(u'?') ? ui::Prompter::Buttons::YesNo : ui::Prompter::Buttons::Ok);
    }
    if (stored.isEmpty()) {
        QCOMPARE(app.count(u"客户详细资料"_s), 2);  // 1001 and 1002 alone
        QTRY_VERIFY(w->findChild<QWidget*>(focus)->hasFocus());
    } else {
        QStringList row;
        for (const QString& column : columns) {
            row.append(
                app.scalar(u"SELECT \"%1\" FROM 客户详细资料 WHERE 客户编号 = ?"_s.arg(column), {number})
                    .toString());
        }
        QCOMPARE(row, stored);
    }
    QStringList boxes;
    for (const QString& column : columns) {
        boxes.append(w->boxText(column));
    }
    QCOMPARE(boxes, shown);
    w->close();
}

void tst_frmEdit::enterClosesWithoutSaving() {
    EditApp app;
    QPointer<frmEdit> w = app.open(u"1001"_s);
    QVERIFY(w);
    // Enter in a multi-line box is a new line.
    auto* remarks = qobject_cast<QPlainTextEdit*>(w->TxtPersonal[11]);
    remarks->setFocus();
    QTest::keyClick(remarks, Qt::Key_Return);
    QVERIFY(w->isVisible());
    QCOMPARE(remarks->toPlainText(), u"\n"_s);
    // Esc does not throw the typing away.
    QTest::keyClick(remarks, Qt::Key_Escape);
    QVERIFY(w->isVisible());

    auto* name = qobject_cast<QLineEdit*>(w->TxtPersonal[18]);
    name->setText(u"改过的名字"_s);
    name->setFocus();
    QTest::keyClick(name, Qt::Key_Return);
    QTRY_VERIFY(w.isNull());
    QVERIFY(app.main.enabled);
    QCOMPARE(app.scalar(u"SELECT 姓名 FROM 客户详细资料"_s).toString(), u"张伟"_s);
    QVERIFY(app.prompter.asked.isEmpty());
}

void tst_frmEdit::photoButtons() {
    EditApp app;
    QPointer<frmEdit> w = app.open();
    QVERIFY(w);
    const QSize empty = ui::twipsToPixels(QSize(frmEdit::kPhotoWidth, frmEdit::kPhotoHeight));

    app.files.answers = {app.picture};
    QTest::mouseClick(w->cmdPersonal[0], Qt::LeftButton);
    QCOMPARE(app.files.titles, QStringList{u"选择客户照片"_s});
    QCOMPARE(app.files.filters.first().size(), 4);
    QCOMPARE(app.files.filters.first().at(2), (std::pair{u"JPEG图片"_s, u"*.jpg"_s}));
    QCOMPARE(w->imgPersonal->pixmap().size(), QSize(49, 64));
    QCOMPARE(w->form().PhotoPath(), app.picture);

    // Cancelled: nothing changes.
    QTest::mouseClick(w->cmdPersonal[0], Qt::LeftButton);
    QCOMPARE(w->form().PhotoPath(), app.picture);

    QTest::mouseClick(w->cmdPersonal[1], Qt::LeftButton);
    QVERIFY(w->imgPersonal->pixmap().isNull());
    QCOMPARE(w->imgPersonal->size(), empty);
    QVERIFY(w->form().PhotoPath().isEmpty());
}

void tst_frmEdit::pickFromTheList_data() {
    QTest::addColumn<QString>("column");
    QTest::addColumn<bool>("mouse");
    for (const auto& [table, entries] : lookups()) {
        QTest::addRow("%s by mouse", qPrintable(table)) << table << true;
        QTest::addRow("%s by Alt+Down", qPrintable(table)) << table << false;
    }
}

// The entry picked in the list stays in the box and is what 保存 stores.
void tst_frmEdit::pickFromTheList() {
    QFETCH(QString, column);
    QFETCH(bool, mouse);
    EditApp app;
    QPointer<frmEdit> w = app.open();
    QVERIFY(w);
    typeRequired(w, u"3001"_s, u"刘洋"_s);
    auto* box = qobject_cast<QComboBox*>(w->box(column));
    QString chosen;
    if (mouse) {
        showTabOf(w, box);
        QStyleOptionComboBox option;
        option.initFrom(box);
        option.editable = true;
        const QRect arrow =
            box->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, box);
        QTest::mouseClick(box, Qt::LeftButton, {}, arrow.center());
        QTRY_VERIFY(box->view()->isVisible());
        const QModelIndex second = box->model()->index(1, 0);
        chosen = second.data().toString();
        // The pointer goes to the entry first, as a hand moves it there.
        const QPoint at = box->view()->visualRect(second).center();
        QTest::mouseMove(box->view()->viewport(), at);
        QTest::mouseClick(box->view()->viewport(), Qt::LeftButton, {}, at);
    } else {
        clickInto(w, box);
        press(Qt::Key_Down, Qt::AltModifier);
        QTRY_VERIFY(box->view()->isVisible());
        press(Qt::Key_Down);
        chosen = box->view()->currentIndex().data().toString();
        press(Qt::Key_Return);
    }
    QTRY_VERIFY(!box->view()->isVisible());
    QVERIFY(!chosen.isEmpty());
    QCOMPARE(box->currentText(), chosen);
    press(Qt::Key_Tab);
    QTRY_VERIFY(!box->hasFocus());
    QCOMPARE(box->currentText(), chosen);
    QCOMPARE(saveAndRead(app, w, column, u"3001"_s).toString(), chosen);
}

void tst_frmEdit::typedTextIsKept_data() {
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("typed");
    QTest::newRow("the start of an entry") << u"籍贯"_s << u"广东"_s;
    QTest::newRow("the start of an exact one") << u"结束类别"_s << u"合同"_s;
    QTest::newRow("digits of an entry") << u"股票信息"_s << u"6000"_s;
    QTest::newRow("an entry in other letter case") << u"银行名称"_s << u"abc"_s;
    QTest::newRow("no entry") << u"民族"_s << u"土家族"_s;
}

// What is typed is stored as typed: the list may suggest, never replace.
void tst_frmEdit::typedTextIsKept() {
    QFETCH(QString, column);
    QFETCH(QString, typed);
    EditApp app;
    QPointer<frmEdit> w = app.open();
    QVERIFY(w);
    typeRequired(w, u"3001"_s, u"刘洋"_s);
    auto* box = qobject_cast<QComboBox*>(w->box(column));
    clickInto(w, box);
    type(typed);
    QCOMPARE(box->currentText(), typed);
    press(Qt::Key_Tab);
    QTRY_VERIFY(!box->hasFocus());
    QCOMPARE(box->currentText(), typed);
    QCOMPARE(saveAndRead(app, w, column, u"3001"_s).toString(), typed);
}

void tst_frmEdit::saveKeyChecksTheFocusedBox_data() {
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored");  // null: NULL
    QTest::newRow("no date") << u"出生日期"_s << u"abc"_s << QString();
    QTest::newRow("an impossible date") << u"合同终止日期"_s << u"2023-2-29"_s << QString();
    QTest::newRow("a date") << u"开户日期"_s << u"2020年1月1日"_s << u"2020-01-01"_s;
    QTest::newRow("no number") << u"年龄"_s << u"abc"_s << QString();
    QTest::newRow("a number") << u"配偶年龄"_s << u"35"_s << u"35"_s;
}

// 保存 by its key (Alt+S) while the focus is still in the box checks the box first, as
// leaving it would.
void tst_frmEdit::saveKeyChecksTheFocusedBox() {
    QFETCH(QString, column);
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    EditApp app;
    QPointer<frmEdit> w = app.open(u"1001"_s);
    QVERIFY(w);
    auto* box = qobject_cast<QLineEdit*>(w->box(column));
    clickInto(w, box);
    press(Qt::Key_A, Qt::ControlModifier);  // over what the box holds
    type(typed);
    QTest::keyClick(w->windowHandle(), Qt::Key_S, Qt::AltModifier);
    QTRY_COMPARE(app.prompter.texts(), QStringList{u"保存成功!"_s});
    QCOMPARE(box->text(), stored.isNull() ? QString() : typed);
    const QVariant row = app.scalar(u"SELECT \"%1\" FROM 客户详细资料 WHERE 客户编号 = '1001'"_s.arg(column));
    QCOMPARE(row.isNull(), stored.isNull());
    QCOMPARE(row.isNull() ? QString() : row.toString(), stored);
}

void tst_frmEdit::clickWhileTheSuggestionsShow_data() {
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("target");  // empty: 保存
    QTest::addColumn<QString>("then");    // typed into the target box
    QTest::newRow("籍贯, then 户口") << u"籍贯"_s << u"广东"_s << u"户口"_s << u"甲乙"_s;
    QTest::newRow("股票信息, then 职务") << u"股票信息"_s << u"600"_s << u"职务"_s << u"XYZ"_s;
    QTest::newRow("籍贯, then 保存") << u"籍贯"_s << u"广东"_s << QString() << QString();
}

// A click on another control while a drop-down's suggestions show goes to that control at
// once: it takes the focus (or, for 保存, saves), and the drop-down keeps what was typed.
// The click is given to the window as the pointer gives it: while a popup is open, Qt hands
// every click to the popup, wherever it lands.
void tst_frmEdit::clickWhileTheSuggestionsShow() {
    QFETCH(QString, column);
    QFETCH(QString, typed);
    QFETCH(QString, target);
    QFETCH(QString, then);
    EditApp app;
    QPointer<frmEdit> w = app.open(u"1001"_s);
    QVERIFY(w);
    auto* box = qobject_cast<QComboBox*>(w->box(column));
    clickInto(w, box);
    press(Qt::Key_A, Qt::ControlModifier);
    type(typed);
    QTRY_VERIFY(box->completer()->popup()->isVisible());
    QCOMPARE(QApplication::activePopupWidget(), box->completer()->popup());

    QWidget* aim = target.isEmpty() ? w->cmdEdit[1] : w->box(target);
    const QPoint at = w->windowHandle()->mapFromGlobal(aim->mapToGlobal(aim->rect().center()));
    QTest::mouseClick(w->windowHandle(), Qt::LeftButton, {}, at);
    QTRY_VERIFY(!box->completer()->popup()->isVisible());
    QCOMPARE(box->currentText(), typed);
    if (target.isEmpty()) {
        QTRY_COMPARE(app.prompter.texts(), QStringList{u"保存成功!"_s});
    } else {
        QTRY_VERIFY(aim->hasFocus());
        type(then);
        QCOMPARE(text(aim), then);
        QCOMPARE(box->currentText(), typed);
        QTest::mouseClick(w->cmdEdit[1], Qt::LeftButton);
        QTRY_COMPARE(app.prompter.texts(), QStringList{u"保存成功!"_s});
        QCOMPARE(
            app.scalar(u"SELECT \"%1\" FROM 客户详细资料 WHERE 客户编号 = '1001'"_s.arg(target)).toString(),
            then);
    }
    QCOMPARE(app.scalar(u"SELECT \"%1\" FROM 客户详细资料 WHERE 客户编号 = '1001'"_s.arg(column)).toString(),
             typed);
}

void tst_frmEdit::openAClientThatCannotBeRead_data() {
    QTest::addColumn<bool>("locked");
    QTest::newRow("held by another program") << true;
    QTest::newRow("gone since the list was loaded") << false;
}

// Opened from the main window's list on a client it cannot read, the editor says why and
// goes again rather than show an empty record; a client simply gone shows no record and
// offers neither 保存 nor 删除.
void tst_frmEdit::openAClientThatCannotBeRead() {
    QFETCH(bool, locked);
    if (locked) {
        FILE_ONLY();  // a lock on the whole file
    }
    EditApp app;
    QPointer<frmInfo> main = frmInfo::open(app.context);
    QVERIFY(QTest::qWaitForWindowExposed(main));
    QVERIFY(main->listModel()->waitUntilLoaded());
    QTRY_VERIFY(!main->countingHeads());
    main->dgdmain->setCurrentIndex(main->dgdmain->model()->index(0, 0));  // 1001
    app.session.sharedConnection().setBusyTimeout(200);
    OtherProgram other(app.path());
    QVERIFY(other.exec(locked ? u"BEGIN EXCLUSIVE"_s : u"DELETE FROM 客户详细资料"_s));

    QTest::mouseClick(main->cmdButton[1], Qt::LeftButton);
    if (locked) {
        QCOMPARE(app.prompter.asked.size(), 1);
        const FakePrompter::Asked& told = app.prompter.asked.first();
        QCOMPARE(told.title, u"运行错误"_s);
        QVERIFY2(told.text.contains(u"数据库正被其他程序使用"_s), qPrintable(told.text));
        QVERIFY2(told.detail.contains(u"locked"_s), qPrintable(told.detail));
        QTRY_COMPARE(app.windows.count(), 1);  // the main window alone
        QVERIFY(main->isEnabled());
        QVERIFY(other.exec(u"ROLLBACK"_s));
    } else {
        QVERIFY(app.prompter.asked.isEmpty());
        auto* editor = qobject_cast<frmEdit*>(app.windows.list().last());
        QVERIFY(editor && editor->isVisible());
        QVERIFY(!main->isEnabled());
        QVERIFY(editor->cmdEdit[0]->isEnabled());
        QVERIFY(!editor->cmdEdit[1]->isEnabled());
        QVERIFY(!editor->cmdEdit[3]->isEnabled());
        editor->close();
    }
    app.session.ConfirmOnExit = false;
    main->close();
}

// A date with a time of day, as files converted from a Jet database hold: shown with
// it, kept by a save that does not touch the box, and typed anew with one.
void tst_frmEdit::dateKeepsItsTimeOfDay() {
    EditApp app;
    app.exec(u"UPDATE 客户详细资料 SET 出生日期 = '1990-05-01 08:30:00' WHERE 客户编号 = '1001'"_s);
    QPointer<frmEdit> w = app.open(u"1001"_s);
    QVERIFY(w);
    QCOMPARE(text(w->txtDate[0]), u"1990-05-01 08:30:00"_s);
    QCOMPARE(saveAndRead(app, w, u"出生日期"_s, u"1001"_s), QVariant(u"1990-05-01 08:30:00"_s));
    app.prompter.clear();
    clickInto(w, w->txtDate[0]);
    QTest::keyClick(w->txtDate[0], Qt::Key_A, Qt::ControlModifier);
    type(u"1991-2-3 4:05"_s);
    QCOMPARE(saveAndRead(app, w, u"出生日期"_s, u"1001"_s), QVariant(u"1991-02-03 04:05:00"_s));
}

void tst_frmEdit::clientDeletedElsewhere_data() {
    QTest::addColumn<QString>("action");
    QTest::newRow("save under its number") << u"save"_s;
    QTest::newRow("save under a new number") << u"renumber"_s;
    QTest::newRow("delete that reaches no row") << u"delete"_s;
}

// Another program deletes the client shown after the editor read it: a save does not pass for
// done, nor does a delete that reaches no row (a trigger stands for the other program between
// the editor's finding the row and deleting it). The boxes keep what was typed.
void tst_frmEdit::clientDeletedElsewhere() {
    QFETCH(QString, action);
    EditApp app;
    QPointer<frmEdit> w = app.open(u"1001"_s);
    QVERIFY(w);
    QString kept;
    if (action == u"delete"_s) {
        app.addRule({u"删不到"_s, u"客户详细资料"_s, u"DELETE"_s, {}, {}, true});
        QTest::mouseClick(w->cmdEdit[3], Qt::LeftButton);
        QCOMPARE(app.prompter.texts(),
                 (QStringList{u"确认要删除吗?"_s, u"发生错误,在数据库中未找该编号的客户!"_s}));
        QCOMPARE(app.count(u"客户详细资料"_s), 1);
        kept = u"张伟"_s;
    } else {
        app.exec(u"DELETE FROM 客户详细资料 WHERE 客户编号 = '1001'"_s);
        if (action == u"renumber"_s) {
            clickInto(w, w->TxtPersonal[21]);
            press(Qt::Key_A, Qt::ControlModifier);
            type(u"1002"_s);
        }
        clickInto(w, w->TxtPersonal[18]);
        press(Qt::Key_A, Qt::ControlModifier);
        type(u"李伟"_s);
        kept = u"李伟"_s;
        QTest::mouseClick(w->cmdEdit[1], Qt::LeftButton);
        QCOMPARE(app.prompter.asked.size(), 1);
        const FakePrompter::Asked& box = app.prompter.asked.first();
        const QString mismatch = goneRowBoxMismatch(box, {u"已不存在"_s, u"未能保存"_s});
        QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
        QCOMPARE(app.count(u"客户详细资料"_s), 0);
    }
    QCOMPARE(app.session.CurrentCustomerId, u"1001"_s);
    QCOMPARE(text(w->TxtPersonal[18]), kept);
    QVERIFY(w->cmdEdit[1]->isEnabled());
    QVERIFY(w->cmdEdit[3]->isEnabled());
    w->close();
}

void tst_frmEdit::clientChangedElsewhere_data() {
    addElsewhereChangeRows(u"客户详细资料"_s, u"联系电话 = '别处改的'"_s, u"客户编号 = '1001'"_s);
}

// Another user saves the client shown after the editor read it: this editor's save writes
// nothing over theirs and says so, and the boxes keep what was typed. The editor's own saves
// before that are not another user's: a second save goes through.
void tst_frmEdit::clientChangedElsewhere() {
    QFETCH(QString, change);
    EditApp app;
    QPointer<frmEdit> w = app.open(u"1001"_s);
    QVERIFY(w);
    for (const QString& name : {u"李伟"_s, u"李伟伟"_s}) {
        clickInto(w, w->TxtPersonal[18]);
        press(Qt::Key_A, Qt::ControlModifier);
        type(name);
        QTest::mouseClick(w->cmdEdit[1], Qt::LeftButton);
        QCOMPARE(app.prompter.texts(), QStringList{u"保存成功!"_s});
        app.prompter.clear();
    }
    app.exec(change);
    clickInto(w, w->TxtPersonal[18]);
    press(Qt::Key_A, Qt::ControlModifier);
    type(u"王伟"_s);
    QTest::mouseClick(w->cmdEdit[1], Qt::LeftButton);
    QCOMPARE(app.prompter.texts(), QStringList{u"此客户资料已被其他用户修改，请重新打开后再保存。"_s});
    QCOMPARE(
        app.scalar(u"SELECT 姓名 || '|' || 联系电话 FROM 客户详细资料 WHERE 客户编号 = '1001'"_s).toString(),
        u"李伟伟|别处改的"_s);
    QCOMPARE(text(w->TxtPersonal[18]), u"王伟"_s);
    QVERIFY(w->cmdEdit[1]->isEnabled());
    w->close();
}

// Another user adds a client of the same number between this editor's look-up of the number
// and its write (a trigger stands for them): the database refuses the second client, and the
// editor says the number is taken.
void tst_frmEdit::numberTakenMeanwhileIsRefused() {
    EditApp app;
    app.addRule({u"抢先"_s,
                 u"客户详细资料"_s,
                 u"INSERT"_s,
                 u"NEW.客户编号 = '2001'"_s,
                 {},
                 false,
                 u"INSERT INTO 客户详细资料 (客户编号, 姓名) VALUES ('2001　', '别人')"_s});
    QPointer<frmEdit> w = app.open();
    QVERIFY(w);
    pickEntry(w->cboManage, 0);
    clickInto(w, w->TxtPersonal[21]);
    type(u"2001"_s);
    clickInto(w, w->TxtPersonal[18]);
    type(u"王芳"_s);
    QTest::mouseClick(w->cmdEdit[1], Qt::LeftButton);
    QCOMPARE(app.prompter.texts(), QStringList{u"此客户编号已在存在,请输入新的编号!"_s});
    QCOMPARE(app.scalar(u"SELECT count(*) FROM 客户详细资料 WHERE 姓名 = '王芳'"_s).toLongLong(), 0);
    QTRY_VERIFY(w->TxtPersonal[21]->hasFocus());
    w->close();
}

QTEST_MAIN(tst_frmEdit)
#include "tst_frmedit.moc"
