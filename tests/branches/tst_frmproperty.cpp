// The properties view of a branch with its real widgets on a real database file: what it
// shows for a node text, the client list, the edit button and every way of closing it.
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTreeView>
#include <QtTest>

#include "../support/FakeMainWindow.h"
#include "../support/FakeServices.h"
#include "../support/TempDatabase.h"
#include "branches/frmProperty.h"
#include "db/Connection.h"
#include "ui/ImageLists.h"
#include "ui/Style.h"
#include "ui/Twips.h"

using namespace Qt::StringLiterals;

namespace {

// Four branches over three levels: 北京分公司 (level 1, one client), 上海分公司(浦东) under it
// (level 2, no duties, three clients whose numbers carry blanks), 徐汇营业部 under that
// (level 3, stored with blanks around its name, blank duties, one client) and 空营业厅
// (level 2, no clients).
struct PropertyApp : TempDatabase, TestApp {
    PropertyApp() {
        exec(
            u"INSERT INTO 隶属营业厅 (id, 隶属营业厅, 上层营业厅, 营业厅职责, 层次) VALUES "
            u"(1, '北京分公司', '', '统筹华北地区的经纪业务', 1), "
            u"(2, '上海分公司(浦东)', '北京分公司', '', 2), "
            u"(3, ' 徐汇营业部　', '上海分公司(浦东)', ' 　', 3), "
            u"(4, '空营业厅', '北京分公司', '暂无客户', 2)"_s);
        // Numbers out of order and with blanks; one position left empty.
        exec(
            u"INSERT INTO 客户详细资料 (客户编号, 姓名, 隶属营业厅, 职务) VALUES "
            u"('1003　', '王芳', 2, '职员'), (' 1001', '张伟', 2, '经理'), ('1002', '李娜', 2, NULL), "
            u"('2001', '赵强', 1, '总监'), ('3001', '孙丽', 3, '柜员')"_s);
    }
    FakeMainWindow main;

    // The view as the main window opens it for a node text, once it has read what it shows.
    frmProperty* open(const QString& nodeText, bool connected = true) {
        if (connected) {
            connectTo(path());
        }
        auto* w = new frmProperty(context, &main, nodeText);
        w->show();
        if (!QTest::qWaitForWindowExposed(w) || !QTest::qWaitFor([w] { return !w->isReading(); })) {
            return nullptr;
        }
        return w;
    }
};

QStringList labels(const QList<QLabel*>& list) {
    QStringList out;
    for (const QLabel* l : list) {
        out.append(l->text());
    }
    return out;
}

// The list's rows, each as its three texts joined by "|".
QStringList rows(const frmProperty* w) {
    const QAbstractItemModel* m = w->lvwProperty->model();
    QStringList out;
    for (int r = 0; r < m->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < m->columnCount(); ++c) {
            cells.append(m->data(m->index(r, c)).toString());
        }
        out.append(cells.join(u'|'));
    }
    return out;
}

// 大营业厅 (level 1) with the given number of clients, numbered 00000001 on, and one number
// twice as long that lists after 00002000, far below the first screen.
constexpr int kLargeBranch = 3000;
const QString kLongNumber = u"0000200099999999"_s;
void addLargeBranch(const TempDatabase& file) {
    file.exec(
        u"INSERT INTO 隶属营业厅 (id, 隶属营业厅, 上层营业厅, 营业厅职责, 层次) VALUES "
        u"(5, '大营业厅', '', '大客户', 1)"_s);
    file.exec(
        u"WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
        u"INSERT INTO 客户详细资料 (客户编号, 姓名, 隶属营业厅, 职务) "
        u"SELECT substr('0000000' || i, length('0000000' || i) - 7), '客户' || i, 5, '职员' FROM n"_s,
        {kLargeBranch - 1});
    file.exec(u"INSERT INTO 客户详细资料 (客户编号, 姓名, 隶属营业厅, 职务) VALUES (?, '长号', 5, '经理')"_s,
              {kLongNumber});
}

QImage image(const QPixmap& pixmap) {
    return pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
}

}  // namespace

class tst_frmProperty : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { ui::applyApplicationStyle(*qApp); }
    void showsTheBranchOfTheNodeText_data();
    void showsTheBranchOfTheNodeText();
    void opensWithoutTheDatabase();
    void clientList();
    void clientQueryUsesTheBranchIndex();
    void showsBeforeItsListIsRead();
    void numberColumnFitsTheLongestNumber();
    void looksAsDesigned();
    void editOpensTheBranchDialogAndStaysOpen();
    void closes_data();
    void closes();
};

void tst_frmProperty::showsTheBranchOfTheNodeText_data() {
    QTest::addColumn<QString>("nodeText");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QStringList>("values");  // lblProperty (0) to (3)
    QTest::addColumn<int>("picture");
    QTest::addColumn<QStringList>("numbers");

    // The count is the node's, not the database's: the tree may have been built before.
    QTest::newRow("first level") << u"北京分公司(7)"_s << u"属性-北京分公司"_s
                                 << QStringList{u"北京分公司"_s, u"统筹华北地区的经纪业务"_s, u"无上层"_s,
                                                u"7"_s}
                                 << 2 << QStringList{u"2001"_s};
    QTest::newRow("name ending in brackets, empty duties")
        << u"上海分公司(浦东)(12)"_s << u"属性-上海分公司(浦东)"_s
        << QStringList{u"上海分公司(浦东)"_s, u"无介绍"_s, u"北京分公司"_s, u"12"_s} << 3
        << QStringList{u"1001"_s, u"1002"_s, u"1003"_s};
    QTest::newRow("level 3 stored with blanks, blank duties")
        << u"徐汇营业部(1)"_s << u"属性-徐汇营业部"_s
        << QStringList{u"徐汇营业部"_s, u"无介绍"_s, u"上海分公司(浦东)"_s, u"1"_s} << 4
        << QStringList{u"3001"_s};
    QTest::newRow("no clients") << u"空营业厅(0)"_s << u"属性-空营业厅"_s
                                << QStringList{u"空营业厅"_s, u"暂无客户"_s, u"北京分公司"_s, u"0"_s} << 3
                                << QStringList{};
    QTest::newRow("no count in the text")
        << u"北京分公司"_s << u"属性-"_s << QStringList{{}, {}, {}, {}} << 0 << QStringList{};
    QTest::newRow("branch gone since the tree was built")
        << u"已撤销营业厅(3)"_s << u"属性-已撤销营业厅"_s << QStringList{u"已撤销营业厅"_s, {}, {}, u"3"_s}
        << 0 << QStringList{};
}

void tst_frmProperty::showsTheBranchOfTheNodeText() {
    QFETCH(QString, nodeText);
    QFETCH(QString, caption);
    QFETCH(QStringList, values);
    QFETCH(int, picture);
    QFETCH(QStringList, numbers);
    PropertyApp app;
    frmProperty* w = app.open(nodeText);
    QVERIFY(w);
    QCOMPARE(w->windowTitle(), caption);
    QCOMPARE(labels(w->lblProperty), values);
    QCOMPARE(w->shownPicture(), picture);
    if (picture > 0) {
        QCOMPARE(image(w->imgPic->pixmap()), image(ui::iltPic::icon(picture).pixmap(w->imgPic->size())));
    } else {
        QVERIFY(w->imgPic->pixmap().isNull());
    }
    QStringList shown;
    for (const QString& row : rows(w)) {
        shown.append(row.section(u'|', 0, 0));
    }
    QCOMPARE(shown, numbers);
    QVERIFY(!app.main.enabled);
    QCOMPARE(app.main.enableCalls, 1);
    QVERIFY(app.windows.contains(w));
    QVERIFY(app.prompter.asked.isEmpty());
    w->close();
}

void tst_frmProperty::opensWithoutTheDatabase() {
    // Reads that fail leave their part empty; the view opens all the same, without a word.
    PropertyApp app;
    frmProperty* w = app.open(u"北京分公司(7)"_s, false);
    QVERIFY(w);
    QCOMPARE(w->windowTitle(), u"属性-北京分公司"_s);
    QCOMPARE(labels(w->lblProperty), (QStringList{u"北京分公司"_s, {}, {}, u"7"_s}));
    QCOMPARE(w->shownPicture(), 0);
    QCOMPARE(w->lvwProperty->model()->rowCount(), 0);
    QVERIFY(app.prompter.asked.isEmpty());
    QVERIFY(!app.main.enabled);
    w->close();
    QVERIFY(app.main.enabled);
}

void tst_frmProperty::clientList() {
    PropertyApp app;
    frmProperty* w = app.open(u"上海分公司(浦东)(3)"_s);
    QVERIFY(w);
    // Numbers trimmed, in number order; an empty position as empty text.
    QCOMPARE(rows(w), (QStringList{u"1001|张伟|经理"_s, u"1002|李娜|"_s, u"1003|王芳|职员"_s}));

    QTreeView* list = w->lvwProperty;
    QVERIFY(!list->rootIsDecorated());
    const QAbstractItemModel* m = list->model();
    const int widths[] = {80, 80, 107};
    const QStringList headings = {u"客户编号"_s, u"姓名"_s, u"职务"_s};
    QCOMPARE(m->columnCount(), 3);
    for (int c = 0; c < 3; ++c) {
        QCOMPARE(m->headerData(c, Qt::Horizontal).toString(), headings.at(c));
        QCOMPARE(list->header()->sectionSize(c), ui::twipsToPixels(widths[c] * 15));
    }
    // The client picture before each number, and nowhere else.
    const QImage client = image(ui::iltPic::icon(6).pixmap(16));
    for (int r = 0; r < m->rowCount(); ++r) {
        QCOMPARE(image(m->data(m->index(r, 0), Qt::DecorationRole).value<QIcon>().pixmap(16)), client);
        QVERIFY(m->data(m->index(r, 1), Qt::DecorationRole).isNull());
    }
    // Every row is drawn where the user sees it.
    for (int r = 0; r < m->rowCount(); ++r) {
        QVERIFY(list->viewport()->rect().contains(list->visualRect(m->index(r, 2))));
    }
    w->close();
}

void tst_frmProperty::clientQueryUsesTheBranchIndex() {
    FILE_ONLY();  // the file engine's query plan
    // A branch of a hundred thousand clients is found on the index, in its order: no scan of
    // the clients, no sort.
    TempDatabase file;
    db::Connection connection;
    QVERIFY(!connection.open(file.path()));
    QSqlQuery q(connection.database());
    QVERIFY(!db::run(q, u"EXPLAIN QUERY PLAN "_s + frmProperty::clientsSql(), {u"北京分公司"_s}));
    QStringList plan;
    while (q.next()) {
        plan.append(q.value(3).toString());
    }
    const QString steps = plan.join(u'\n');
    QVERIFY2(
        plan.contains(u"SEARCH 客户详细资料 USING COVERING INDEX 客户详细资料_隶属营业厅 (隶属营业厅=?)"_s),
        qPrintable(steps));
    QVERIFY2(!steps.contains(u"TEMP B-TREE"_s), qPrintable(steps));
    QVERIFY2(!steps.contains(u"SCAN 客户详细资料"_s), qPrintable(steps));
}

void tst_frmProperty::showsBeforeItsListIsRead() {
    FILE_ONLY();  // a lock on the whole file
    // While another program holds the file, the view is on the screen with what its node
    // text tells and answers the user; the rest fills in once the file can be read, every
    // client in number order.
    PropertyApp app;
    addLargeBranch(app);
    app.connectTo(app.path());
    OtherProgram other(app.path());
    QVERIFY(other.exec(u"BEGIN EXCLUSIVE"_s));
    auto* w = new frmProperty(app.context, &app.main, u"大营业厅(%1)"_s.arg(kLargeBranch));
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    QTest::qWait(200);
    QVERIFY(w->isReading());
    QCOMPARE(w->windowTitle(), u"属性-大营业厅"_s);
    QCOMPARE(labels(w->lblProperty), (QStringList{u"大营业厅"_s, {}, {}, u"3000"_s}));
    QCOMPARE(w->lvwProperty->model()->rowCount(), 0);
    QSignalSpy done(w, &frmProperty::readingDone);
    QVERIFY(other.exec(u"ROLLBACK"_s));
    QVERIFY(done.wait(10000));
    QVERIFY(!w->isReading());
    QCOMPARE(labels(w->lblProperty), (QStringList{u"大营业厅"_s, u"大客户"_s, u"无上层"_s, u"3000"_s}));
    QCOMPARE(w->shownPicture(), 2);
    const QStringList shown = rows(w);
    QCOMPARE(shown.size(), kLargeBranch);
    QStringList expected;
    for (int i = 1; i < kLargeBranch; ++i) {
        expected.append(u"%1|客户%2|职员"_s.arg(i, 8, 10, QChar(u'0')).arg(i));
    }
    expected.insert(2000, kLongNumber + u"|长号|经理"_s);
    QCOMPARE(shown, expected);
    QVERIFY(app.prompter.asked.isEmpty());
    w->close();
    QVERIFY(app.main.enabled);
}

void tst_frmProperty::numberColumnFitsTheLongestNumber() {
    // The number column is as wide as the longest number needs, wherever it lists; never
    // narrower than designed.
    PropertyApp app;
    addLargeBranch(app);
    frmProperty* w = app.open(u"大营业厅(3000)"_s);
    QVERIFY(w);
    QTreeView* list = w->lvwProperty;
    const int row = int(rows(w).indexOf(kLongNumber + u"|长号|经理"_s));
    QCOMPARE(row, 2000);
    list->scrollTo(list->model()->index(row, 0), QAbstractItemView::PositionAtTop);
    // What the rows on the screen need, the longest number among them.
    const int needed = static_cast<QAbstractItemView*>(list)->sizeHintForColumn(0);
    QVERIFY(needed > ui::twipsToPixels(80 * 15));
    QVERIFY2(list->header()->sectionSize(0) >= needed,
             qPrintable(u"%1 < %2"_s.arg(list->header()->sectionSize(0)).arg(needed)));
    // The other columns keep their designed widths.
    QCOMPARE(list->header()->sectionSize(1), ui::twipsToPixels(80 * 15));
    QCOMPARE(list->header()->sectionSize(2), ui::twipsToPixels(107 * 15));
    w->close();
}

void tst_frmProperty::looksAsDesigned() {
    PropertyApp app;
    frmProperty* w = app.open(u"上海分公司(浦东)(12)"_s);
    QVERIFY(w);
    QCOMPARE(w->stbProperty->count(), 1);
    QCOMPARE(w->stbProperty->tabText(0), u" 属性"_s);
    QCOMPARE(image(w->stbProperty->tabIcon(0).pixmap(16)), image(ui::iltPic::icon(1).pixmap(16)));
    QCOMPARE(w->Label1->text(), u"营业厅名称:"_s);
    QCOMPARE(labels(w->lblTxt),
             (QStringList{u"营业厅职责:"_s, u"上层营业厅:"_s, u"人员数量:"_s, u"客户信息:"_s}));
    QCOMPARE(w->cmdEdit->text(), u"编辑..."_s);
    QCOMPARE(w->cmdExit->text(), u"关闭(&C)"_s);
    QVERIFY(w->cmdExit->isDefault());
    QCOMPARE(w->lblProperty.size(), 4);
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(w->lblProperty[i]->objectName(), u"lblProperty_%1"_s.arg(i));
        QCOMPARE(w->lblProperty[i]->palette().color(QPalette::WindowText), QColor(0, 0, 192));
        QCOMPARE(w->lblProperty[i]->textFormat(), Qt::PlainText);  // a stored "<b>" is shown, not obeyed
    }
    // Grey over white, twice.
    QCOMPARE(w->Line1.size(), 4);
    for (int i = 0; i < 4; ++i) {
        const QColor expected = i % 2 == 0 ? QColor(128, 128, 128) : QColor(255, 255, 255);
        QCOMPARE(w->Line1[i]->palette().color(QPalette::Window), expected);
    }
    QCOMPARE(w->Line1[1]->y(), w->Line1[0]->y() + 1);
    QCOMPARE(w->Line1[3]->y(), w->Line1[2]->y() + 1);
    // Fixed size, no minimise or maximise box; captions and values fit their labels.
    QCOMPARE(w->minimumSize(), w->maximumSize());
    QVERIFY(!(w->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
    QList<QLabel*> texts = w->lblTxt + w->lblProperty;
    texts.append(w->Label1);
    for (const QLabel* l : texts) {
        const bool fits = l->wordWrap()
                              ? l->heightForWidth(l->width()) <= l->height()
                              : l->sizeHint().width() <= l->width() && l->sizeHint().height() <= l->height();
        QVERIFY2(fits, qPrintable(l->objectName()));
    }
    for (const QPushButton* b : {w->cmdEdit, w->cmdExit}) {
        QVERIFY(b->sizeHint().width() <= b->width());
        QVERIFY(w->rect().contains(b->geometry()));
    }
    w->close();
}

void tst_frmProperty::editOpensTheBranchDialogAndStaysOpen() {
    PropertyApp app;
    frmProperty* w = app.open(u"上海分公司(浦东)(12)"_s);
    QVERIFY(w);
    QTest::mouseClick(w->cmdEdit, Qt::LeftButton);
    QCOMPARE(app.main.branchMenuCommands, QList<int>{0});
    QVERIFY(w->isVisible());
    QVERIFY(app.windows.contains(w));
    QCOMPARE(app.main.enableCalls, 1);  // only the opening's
    QVERIFY(app.prompter.asked.isEmpty());
    w->close();
    QVERIFY(app.main.enabled);
}

void tst_frmProperty::closes_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("关闭") << u"click"_s;
    QTest::newRow("Enter") << u"enter"_s;
    QTest::newRow("Esc") << u"esc"_s;
    QTest::newRow("title bar") << u"close"_s;
}

void tst_frmProperty::closes() {
    QFETCH(QString, how);
    PropertyApp app;
    frmProperty* w = app.open(u"北京分公司(1)"_s);
    QVERIFY(w);
    QPointer<frmProperty> alive(w);
    QVERIFY(!app.main.enabled);
    // The keys go where the view has its focus when it opens: the client list.
    QWidget* focus = w->focusWidget();
    QCOMPARE(focus, w->lvwProperty);
    if (how == u"click") {
        QTest::mouseClick(w->cmdExit, Qt::LeftButton);
    } else if (how == u"enter") {
        QTest::keyClick(focus, Qt::Key_Return);
    } else if (how == u"esc") {
        QTest::keyClick(focus, Qt::Key_Escape);
    } else {
        w->close();
    }
    QVERIFY(!w->isVisible());
    QVERIFY(app.main.enabled);
    QCOMPARE(app.main.enableCalls, 2);  // off at opening, on at closing
    QVERIFY(!app.windows.contains(w));
    QVERIFY(app.main.branchMenuCommands.isEmpty());
    QTRY_VERIFY(alive.isNull());
}

QTEST_MAIN(tst_frmProperty)
#include "tst_frmproperty.moc"
