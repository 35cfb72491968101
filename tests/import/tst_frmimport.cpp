// The import dialog with its real widgets on a real database: a file chosen and checked, its
// refused rows and what would be added read off the grids, the branch of rows without one
// picked from the drop-down's list, the question before adding the rest, the clients in the
// database after; a file changed after its check and files that cannot be imported; the menu
// item of a real main window for an ordinary user and a super user; the stop question during
// a long check and a long import.
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QtTest>

#include "../mainwin/EveryWindow.h"
#include "../support/FakeMainWindow.h"
#include "../support/FakeServices.h"
#include "../support/TempDatabase.h"
#include "../support/Typing.h"
#include "import/frmImport.h"
#include "ui/Style.h"

using namespace Qt::StringLiterals;
using Answer = ui::Prompter::Answer;
using Buttons = ui::Prompter::Buttons;
using Icon = ui::Prompter::Icon;

namespace {

const QString kStopQuestion = u"确认要中止导入吗?"_s;

bool idle(const frmImport* w) {
    return w->proBar->isHidden() && w->cmdBrowse->isEnabled() && w->cboBranch->isEnabled();
}

bool waitIdle(const frmImport* w) {
    return QTest::qWaitFor([w] { return idle(w); }, 120000);
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

// A grid's rows as it shows them, its header first.
QList<QStringList> gridRows(const QTableView* grid) {
    const QAbstractItemModel* m = grid->model();
    QList<QStringList> rows;
    QStringList header;
    for (int c = 0; c < m->columnCount(); ++c) {
        header.append(m->headerData(c, Qt::Horizontal).toString());
    }
    rows.append(header);
    for (int r = 0; r < m->rowCount(); ++r) {
        QStringList row;
        for (int c = 0; c < m->columnCount(); ++c) {
            row.append(m->data(m->index(r, c)).toString());
        }
        rows.append(row);
    }
    return rows;
}

// Three branches, whose tree order (层次, id) is not their ids' order, and one client.
struct ImportApp : TempDatabase, TestApp {
    ImportApp() {
        exec(
            u"INSERT INTO 隶属营业厅 (id, 隶属营业厅, 层次, 上层营业厅) VALUES "
            u"(1, '浦东', 2, '上海'), (2, '北京', 1, ''), (3, '上海', 1, '')"_s);
        exec(u"INSERT INTO 客户详细资料 (客户编号, 姓名, 隶属营业厅) VALUES ('000001', '老客户', 2)"_s);
        connectTo(path());
    }
    frmImport* open() {
        auto* w = new frmImport(context, &main);
        w->show();
        return QTest::qWaitForWindowExposed(w) ? w : nullptr;
    }
    QString file(const QString& name) const { return dir() + u'/' + name; }
    // Chooses the file in the open dialog and waits for its check.
    bool choose(frmImport* w, const QString& path) {
        files.answers = {path};
        QTest::mouseClick(w->cmdBrowse, Qt::LeftButton);
        return waitIdle(w);
    }
    // Every client: 客户编号|姓名|branch name|年龄|身份证号, in number order.
    QStringList clients() const {
        const QString sql =
            u"SELECT c.客户编号 || '|' || c.姓名 || '|' || coalesce(b.隶属营业厅, '-') || '|' || "
            u"coalesce(CAST(c.年龄 AS TEXT), '') || '|' || coalesce(c.身份证号, '') "
            u"FROM 客户详细资料 c LEFT JOIN 隶属营业厅 b ON b.id = c.隶属营业厅 ORDER BY c.客户编号"_s;
        QStringList out;
        for (const QVariant& v : column(sql)) {
            out.append(v.toString());
        }
        return out;
    }
    FakeMainWindow main;
};

}  // namespace

class tst_frmImport : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { ui::applyApplicationStyle(*qApp); }
    void checksPicksAndImports();
    void changedFileIsCheckedAgain();
    void unusableFileIsTold_data();
    void unusableFileIsTold();
    void menuItemForSuperUsers_data();
    void menuItemForSuperUsers();
    void stopQuestion_data();
    void stopQuestion();
};

void tst_frmImport::checksPicksAndImports() {
    ImportApp app;
    app.session.CurrentBranchName = u"上海"_s;
    const QString csv = app.file(u"客户.csv"_s);
    writeFile(csv,
              "客户编号,姓名,隶属营业厅,年龄,身份证号,<b>爱好</b>\n"
              "1001,张三,北京,30,,读书\n"
              "1002,<i>李四</i>,,40,,\n"
              "1003,,上海,,,\n"
              "1004,王五,广州,,,\n"
              "000001,赵六,北京,,,\n"
              "1005,孙七,浦东,abc,,\n"
              "1006,周八,上海,,110101199001011234,\n"
              "1001,吴九,北京,,,\n");
    QPointer<frmImport> w = app.open();
    QVERIFY(w);
    QCOMPARE(w->windowTitle(), u"导入资料"_s);
    QVERIFY(!app.main.enabled);
    QVERIFY(w->txtFile->isReadOnly());
    QCOMPARE(w->cmdBrowse->text(), u"选择文件(&F)..."_s);
    QCOMPARE(w->lblBranch->text(), u"未注明营业厅的客户导入到"_s);
    QVERIFY(!w->cboBranch->isEditable());
    QStringList entries;
    for (int i = 0; i < w->cboBranch->count(); ++i) {
        entries.append(w->cboBranch->itemText(i));
    }
    QCOMPARE(entries, (QStringList{QString(), u"北京"_s, u"上海"_s, u"浦东"_s}));
    QCOMPARE(w->cboBranch->currentText(), u"上海"_s);  // the session's branch
    QCOMPARE(w->tabReport->count(), 3);
    QCOMPARE(w->tabReport->tabText(0), u"将导入"_s);
    QCOMPARE(w->tabReport->tabText(1), u"不能导入"_s);
    QCOMPARE(w->tabReport->tabText(2), u"提示"_s);
    QCOMPARE(w->cmdImport->text(), u"导入(&I)"_s);
    QCOMPARE(w->cmdCancel->text(), u"取消(&C)"_s);
    QVERIFY(!w->cmdImport->isEnabled());
    QVERIFY(idle(w));

    QVERIFY(app.choose(w, csv));
    QCOMPARE(app.files.titles, QStringList{u"选择要导入的表格文件"_s});
    QCOMPARE(app.files.filters.value(0),
             (ui::FileChooser::Filters{{u"表格文件"_s, u"*.xlsx *.ods *.csv"_s}}));
    QCOMPARE(w->txtFile->text(), QDir::toNativeSeparators(csv));
    QCOMPARE(app.prompter.texts(), QStringList());
    const QStringList header{u"行"_s, u"列"_s, u"原因"_s};
    const QList<QStringList> refused{
        header,
        {u"4"_s, u"姓名"_s, u"客户姓名不能为空"_s},
        {u"5"_s, u"隶属营业厅"_s, u"没有名为“广州”的营业厅"_s},
        {u"6"_s, u"客户编号"_s, u"此客户编号已在数据库中存在"_s},
        {u"7"_s, u"年龄"_s, u"年龄应为不超过三位的整数：abc"_s},
        {u"9"_s, u"客户编号"_s, u"客户编号与第 2 行相同"_s},
    };
    QCOMPARE(gridRows(w->grdRefused), refused);
    // The row without a branch goes to the one chosen, which the sample shows; the other cells
    // are the file's.
    QCOMPARE(gridRows(w->grdAdd),
             (QList<QStringList>{{u"客户编号"_s, u"姓名"_s, u"隶属营业厅"_s, u"年龄"_s, u"身份证号"_s},
                                 {u"1001"_s, u"张三"_s, u"北京"_s, u"30"_s, QString()},
                                 {u"1002"_s, u"<i>李四</i>"_s, u"上海"_s, u"40"_s, QString()},
                                 {u"1006"_s, u"周八"_s, u"上海"_s, QString(), u"110101199001011234"_s}}));
    const QList<QStringList> warnings = gridRows(w->grdWarnings);
    QCOMPARE(warnings.size(), 2);
    QCOMPARE(warnings[1].mid(0, 2), (QStringList{u"8"_s, u"身份证号"_s}));
    QVERIFY2(warnings[1][2].endsWith(u"（照原样导入）"_s), qPrintable(warnings[1][2]));
    QCOMPARE(w->lblCount->textFormat(), Qt::PlainText);
    QCOMPARE(w->lblCount->text(), u"将导入 3 个客户，5 行不能导入。\n不认识的列（未导入）：<b>爱好</b>"_s);
    QVERIFY(w->cmdImport->isEnabled());

    // The empty entry refuses the row without a branch; 北京 takes it.
    pickEntry(w->cboBranch, 0);
    QVERIFY(waitIdle(w));
    QList<QStringList> refusedNow = refused;
    refusedNow.insert(1, {u"3"_s, u"隶属营业厅"_s, u"隶属营业厅不能为空"_s});
    QCOMPARE(gridRows(w->grdRefused), refusedNow);
    QCOMPARE(w->lblCount->text(), u"将导入 2 个客户，6 行不能导入。\n不认识的列（未导入）：<b>爱好</b>"_s);
    pickEntry(w->cboBranch, 1);
    QVERIFY(waitIdle(w));
    QCOMPARE(gridRows(w->grdRefused), refused);
    QCOMPARE(gridRows(w->grdAdd).size(), 4);
    QCOMPARE(gridRows(w->grdAdd).at(2).at(2), u"北京"_s);

    // Declined, nothing is written; said Yes to, the rest is added.
    const QString question = u"有 5 行不能导入。是否导入其余 3 个客户?"_s;
    app.prompter.answerNext(Answer::No);
    QTest::mouseClick(w->cmdImport, Qt::LeftButton);
    QVERIFY(idle(w));
    QCOMPARE(app.prompter.texts(), QStringList{question});
    QCOMPARE(app.prompter.asked[0].buttons, Buttons::YesNo);
    QCOMPARE(app.prompter.asked[0].title, u"Tavrell"_s);
    QCOMPARE(app.clients(), QStringList{u"000001|老客户|北京||"_s});
    QCOMPARE(app.main.treeBuilds, 0);

    app.prompter.answerNext(Answer::Yes);
    QTest::mouseClick(w->cmdImport, Qt::LeftButton);
    QVERIFY(waitIdle(w));
    QCOMPARE(app.prompter.texts(), (QStringList{question, question, u"导入成功!共导入 3 个客户。"_s}));
    QCOMPARE(app.prompter.asked[2].icon, Icon::Information);
    QCOMPARE(app.main.treeBuilds, 1);
    QCOMPARE(app.clients(),
             (QStringList{u"000001|老客户|北京||"_s, u"1001|张三|北京|30|"_s, u"1002|<i>李四</i>|北京|40|"_s,
                          u"1006|周八|上海||110101199001011234"_s}));
    QCOMPARE(gridRows(w->grdAdd).size(), 1);
    QCOMPARE(gridRows(w->grdRefused).size(), 1);
    QCOMPARE(w->lblCount->text(), QString());
    QCOMPARE(w->txtFile->text(), QString());
    QVERIFY(!w->cmdImport->isEnabled());
    QVERIFY(!app.main.enabled);  // until the dialog closes
    QTest::mouseClick(w->cmdCancel, Qt::LeftButton);
    QTRY_VERIFY(!w);
    QVERIFY(app.main.enabled);
}

// A file changed after its check is not imported: its box, then the check of what it holds
// now, which the next 导入 adds.
// What the check found is what is added, though the file changes meanwhile; a number another
// desk adds meanwhile stops the import, which is then checked again.
void tst_frmImport::changedFileIsCheckedAgain() {
    ImportApp app;
    const QString csv = app.file(u"客户.csv"_s);
    writeFile(csv, "客户编号,姓名,隶属营业厅\n2001,甲,北京\n2002,乙,上海\n");
    QPointer<frmImport> w = app.open();
    QVERIFY(w);
    QVERIFY(app.choose(w, csv));
    QCOMPARE(w->lblCount->text(), u"将导入 2 个客户，0 行不能导入。"_s);
    writeFile(csv, "客户编号,姓名,隶属营业厅\n2001,甲,北京\n2002,乙,上海\n2003,丙,上海\n");
    app.exec(
        u"INSERT INTO \"客户详细资料\" (\"客户编号\", \"姓名\", \"隶属营业厅\") "
        u"SELECT '2002', '别人', \"id\" FROM \"隶属营业厅\" WHERE \"隶属营业厅\" = '北京'"_s);
    QTest::mouseClick(w->cmdImport, Qt::LeftButton);
    QVERIFY(waitIdle(w));
    QCOMPARE(app.prompter.texts(), QStringList{u"有客户编号在检查之后已被加入数据库，请重新检查。"_s});
    QCOMPARE(app.prompter.asked[0].icon, Icon::Error);
    QCOMPARE(app.clients().size(), 2);
    QCOMPARE(app.main.treeBuilds, 0);
    // Checked again: the file as it is now, the number taken refused.
    QCOMPARE(w->lblCount->text(), u"将导入 2 个客户，1 行不能导入。"_s);
    QTest::mouseClick(w->cmdImport, Qt::LeftButton);
    QVERIFY(waitIdle(w));
    QCOMPARE(app.prompter.texts().last(), u"导入成功!共导入 2 个客户。"_s);
    QCOMPARE(app.clients(), (QStringList{u"000001|老客户|北京||"_s, u"2001|甲|北京||"_s,
                                         u"2002|别人|北京||"_s, u"2003|丙|上海||"_s}));
    w->close();
}

void tst_frmImport::unusableFileIsTold_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("message");
    QTest::newRow("no 姓名 column") << QByteArray("客户编号,隶属营业厅\n1,北京\n")
                                    << u"表格第一行应为列名，其中必须有姓名。"_s;
    QTest::newRow("empty") << QByteArray() << u"表格中没有内容。"_s;
    QTest::newRow("only refused rows") << QByteArray("客户编号,姓名\n000001,甲\n") << QString();
}

// A file that cannot be imported, or has nothing to add, leaves 导入 disabled; the first is
// said in an error box.
void tst_frmImport::unusableFileIsTold() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, message);
    ImportApp app;
    const QString csv = app.file(u"客户.csv"_s);
    writeFile(csv, bytes);
    QPointer<frmImport> w = app.open();
    QVERIFY(w);
    QVERIFY(app.choose(w, csv));
    if (message.isEmpty()) {
        QCOMPARE(app.prompter.texts(), QStringList());
        QCOMPARE(w->lblCount->text(), u"将导入 0 个客户，1 行不能导入。"_s);
    } else {
        QCOMPARE(app.prompter.texts(), QStringList{message});
        QCOMPARE(app.prompter.asked[0].icon, Icon::Error);
        QCOMPARE(w->lblCount->text(), QString());
    }
    QVERIFY(!w->cmdImport->isEnabled());
    QCOMPARE(app.clients().size(), 1);
    w->close();
}

void tst_frmImport::menuItemForSuperUsers_data() {
    QTest::addColumn<bool>("superUser");
    QTest::newRow("ordinary user") << false;
    QTest::newRow("super user") << true;
}

// From the menu of the real main window: an ordinary user is refused; a super user's import
// shows in the window's list and totals once the dialog has added the clients.
void tst_frmImport::menuItemForSuperUsers() {
    QFETCH(bool, superUser);
    ListApp app;
    app.session.IsSuperUser = superUser;
    QPointer<frmInfo> w = openWindow(app);
    QVERIFY(w);
    QCOMPARE(w->mnuOut[2]->text(), u"导入资料..."_s);
    QVERIFY(w->mnuManage->actions().contains(w->mnuOut[2]));
    chooseMenuItem(w->menuBar(), w->mnuManage, w->mnuOut[2]);
    if (!superUser) {
        QCOMPARE(app.prompter.texts(), QStringList{u"权限不足"_s});
        QCOMPARE(app.prompter.asked[0].buttons, Buttons::Ok);
        QCOMPARE(app.windows.count(), 1);
        QVERIFY(w->isEnabled());
        closeEveryWindow(app);
        return;
    }
    QCOMPARE(app.windows.count(), 2);
    QPointer<frmImport> dialog = qobject_cast<frmImport*>(app.windows.list().last());
    QVERIFY(dialog);
    QVERIFY(!w->isEnabled());
    const QString csv = app.dir() + u"/客户.csv"_s;
    writeFile(csv, "客户编号,姓名,隶属营业厅\n3001,新甲,西二\n3002,新乙,西二\n");
    app.files.answers = {csv};
    QTest::mouseClick(dialog->cmdBrowse, Qt::LeftButton);
    QVERIFY(waitIdle(dialog));
    QCOMPARE(dialog->lblCount->text(), u"将导入 2 个客户，0 行不能导入。"_s);
    QTest::mouseClick(dialog->cmdImport, Qt::LeftButton);
    QVERIFY(waitIdle(dialog));
    QCOMPARE(app.prompter.texts(), QStringList{u"导入成功!共导入 2 个客户。"_s});
    QVERIFY(loaded(w));
    QCOMPARE(w->listModel()->rowCount(), 12);
    QCOMPARE(panel(w, 3), u"公司客户数:12个"_s);
    QTest::mouseClick(dialog->cmdCancel, Qt::LeftButton);
    QTRY_VERIFY(!dialog);
    QVERIFY(w->isEnabled());
    closeEveryWindow(app);
}

void tst_frmImport::stopQuestion_data() {
    QTest::addColumn<bool>("importing");  // else checking
    QTest::addColumn<CloseBy>("how");
    QTest::addColumn<bool>("stop");
    QTest::newRow("check, Esc, stop") << false << CloseBy::Esc << true;
    QTest::newRow("check, 取消, go on") << false << CloseBy::CancelButton << false;
    QTest::newRow("import, 取消, stop") << true << CloseBy::CancelButton << true;
    QTest::newRow("import, title bar, stop") << true << CloseBy::TitleBar << true;
    QTest::newRow("import, Esc, go on") << true << CloseBy::Esc << false;
    QTest::newRow("import, title bar, go on") << true << CloseBy::TitleBar << false;
}

// The stop question while a large file is checked or its rows are added: stopping leaves the
// database as it was (and by the title bar closes the window), going on ends the work as
// though nothing had been asked. The file's one refused row is no part of the import's count.
void tst_frmImport::stopQuestion() {
    QFETCH(bool, importing);
    QFETCH(CloseBy, how);
    QFETCH(bool, stop);
    constexpr int kMany = 200000;
    ImportApp app;
    const QString csv = app.file(u"大.csv"_s);
    QByteArray bytes = "客户编号,姓名,隶属营业厅,联系电话\nG0,,上海,\n";
    for (int i = 1; i <= kMany; ++i) {
        bytes += "G" + QByteArray::number(i) + ",客户" + QByteArray::number(i) + ",上海,1390000" +
                 QByteArray::number(i) + "\n";
    }
    writeFile(csv, bytes);
    QPointer<frmImport> w = app.open();
    QVERIFY(w);
    const QString report = u"将导入 %1 个客户，1 行不能导入。"_s.arg(kMany);
    const QString addRest = u"有 1 行不能导入。是否导入其余 %1 个客户?"_s.arg(kMany);
    QString status = u"检查中: "_s;
    if (importing) {
        QVERIFY(app.choose(w, csv));
        QCOMPARE(w->lblCount->text(), report);
        QCOMPARE(gridRows(w->grdAdd).size(), 201);  // the first 200 rows
        status = u"导入中: "_s;
    }

    QString shownWhenAsked;
    bool barWhenAsked = false;
    int barValue = -1;
    int barMaximum = -1;
    app.prompter.onAsk = [&](const FakePrompter::Asked&) {
        shownWhenAsked = w->lblCount->text();
        barWhenAsked = w->proBar->isVisible();
        barValue = w->proBar->value();
        barMaximum = w->proBar->maximum();
    };
    if (importing) {
        app.prompter.answerNext(Answer::Yes);
    }
    app.prompter.answerNext(stop ? Answer::Ok : Answer::Cancel);
    if (importing) {
        QTest::mouseClick(w->cmdImport, Qt::LeftButton);
    } else {
        app.files.answers = {csv};
        QTest::mouseClick(w->cmdBrowse, Qt::LeftButton);
    }
    QVERIFY(!idle(w));
    // Under way: past the first rows.
    QVERIFY(QTest::qWaitFor(
        [&] {
            const QString text = w->lblCount->text();
            return text.startsWith(status) && !text.startsWith(status + u'0');
        },
        60000));
    closeBy(w, w->cmdCancel, how);
    QStringList boxes{kStopQuestion};
    if (importing) {
        boxes.prepend(addRest);
    }
    QCOMPARE(app.prompter.texts(), boxes);
    QCOMPARE(app.prompter.asked.last().buttons, Buttons::OkCancel);
    QCOMPARE(app.prompter.asked.last().title, u"Tavrell"_s);
    QVERIFY2(shownWhenAsked.startsWith(status), qPrintable(shownWhenAsked));
    if (importing) {
        QVERIFY2(shownWhenAsked.endsWith(u"/%1"_s.arg(kMany)), qPrintable(shownWhenAsked));
    }
    QVERIFY(barWhenAsked);
    // Part of the way into the file.
    QVERIFY2(barValue > 0 && barValue < barMaximum, qPrintable(u"%1 of %2"_s.arg(barValue).arg(barMaximum)));

    if (how == CloseBy::TitleBar && stop) {
        QTRY_VERIFY(!w);
        QVERIFY(app.main.enabled);
    } else {
        QVERIFY(waitIdle(w));
        QVERIFY(w->isVisible());
        QCOMPARE(w->txtFile->text(), importing && !stop ? QString() : QDir::toNativeSeparators(csv));
        if (importing && !stop) {
            boxes.append(u"导入成功!共导入 %1 个客户。"_s.arg(kMany));
            QCOMPARE(w->lblCount->text(), QString());
        } else if (!importing && stop) {
            QCOMPARE(w->lblCount->text(), QString());
            QCOMPARE(gridRows(w->grdAdd).size(), 1);
        } else {
            QCOMPARE(w->lblCount->text(), report);  // the check's, which a stopped import leaves
        }
        QCOMPARE(w->cmdImport->isEnabled(), importing == stop);
        w->close();
    }
    QCOMPARE(app.prompter.texts(), boxes);
    const bool added = importing && !stop;
    QCOMPARE(app.main.treeBuilds, added ? 1 : 0);
    QCOMPARE(app.count(u"客户详细资料"_s), qint64(added ? kMany + 1 : 1));
}

QTEST_MAIN(tst_frmImport)
#include "tst_frmimport.moc"
