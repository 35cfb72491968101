// The client editor window with its real widgets: the layout from the field table, the
// boxes showing a loaded client, the calendars, the drop-downs' refill, the box checks, the
// photo, the buttons and Enter.
#include <QCalendarWidget>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QtTest>

#include "../support/FakeServices.h"
#include "../support/TempDatabase.h"
#include "app/MainWindowLink.h"
#include "customers/CustomerFields.h"
#include "customers/DatePicker.h"
#include "customers/frmEdit.h"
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
        exec(u"INSERT INTO 民族 (民族) VALUES ('汉族'), ('回族')"_s);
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

// Moves the focus away from a box, as the user tabs out of it.
void leave(QWidget* box, QWidget* next) {
    box->setFocus();
    QTRY_VERIFY(box->hasFocus());
    next->setFocus();
    QTRY_VERIFY(next->hasFocus());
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
    void enterClosesWithoutSaving();
    void photoButtons();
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
    nation->setEditText(u"土家族"_s);
    nation->setFocus();
    QTRY_VERIFY(nation->hasFocus());
    QCOMPARE(nation->currentText(), u"土家族"_s);
    QCOMPARE(nation->count(), 2);
    QCOMPARE(nation->itemText(0), u"汉族"_s);

    // Entries added meanwhile show the next time the box is entered; a blank box stays empty.
    app.exec(u"INSERT INTO 民族 (民族) VALUES ('满族')"_s);
    nation->setEditText(u"   "_s);
    w->TxtPersonal[0]->setFocus();
    nation->setFocus();
    QTRY_COMPARE(nation->count(), 3);
    QCOMPARE(nation->currentText(), QString());
    QVERIFY(app.prompter.asked.isEmpty());

    // A lookup table that cannot be read: the box keeps its text, the program goes on.
    app.exec(u"DROP TABLE 籍贯"_s);
    w->cboPersonal[2]->setEditText(u"湖南长沙"_s);
    w->cboPersonal[2]->setFocus();
    QTRY_COMPARE(app.prompter.asked.size(), 1);
    QCOMPARE(app.prompter.asked.first().title, u"运行错误"_s);
    QCOMPARE(w->cboPersonal[2]->currentText(), u"湖南长沙"_s);
}

void tst_frmEdit::boxChecks_data() {
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("kept");
    QTest::newRow("a date") << u"出生日期"_s << u"1999-5-3"_s << u"1999-5-3"_s;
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
    const customers::Field* f = customers::fieldOf(column);
    w->stbEdit->setCurrentIndex(f->place == customers::Place::Stock ? 1 : 0);
    auto* box = qobject_cast<QLineEdit*>(w->box(column));
    box->setText(typed);
    leave(box, w->TxtPersonal[21]);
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
    w->cboManage->setCurrentIndex(0);
    QTest::keyClicks(w->TxtPersonal[21], u"2001"_s);
    qobject_cast<QLineEdit*>(w->TxtPersonal[18])->setText(u"王芳"_s);
    qobject_cast<QPlainTextEdit*>(w->TxtPersonal[10])->setPlainText(u"书法\n围棋"_s);
    w->cboPersonal[0]->setCurrentIndex(1);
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

QTEST_MAIN(tst_frmEdit)
#include "tst_frmedit.moc"
