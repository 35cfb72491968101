// The first start on an old Jet Data.mdb: the question instead of the connect failure, and
// both answers; a conversion that fails puts the old file back.
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPointer>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include "../support/FileBytes.h"
#include "../support/FakeServices.h"
#include "db/Connection.h"
#include "db/Schema.h"
#include "login/frmLogin.h"
#include "ui/Style.h"

using namespace Qt::StringLiterals;
using Answer = ui::Prompter::Answer;
using Icon = ui::Prompter::Icon;

namespace {

// The fixture is found through TAVRELL_SOURCE_DIR, which the test run has to set. The tests that
// use the whole file first check that the result is not empty, so a missing fixture fails there
// and not in the conversion.
QByteArray oldFile() {
    return bytesOf(qEnvironmentVariable("TAVRELL_SOURCE_DIR") + u"/tests/jet/fixtures/Old-Data.mdb"_s);
}

// One old file alone in a temporary folder, with the session pointed at it before a window is
// made. The folder goes with the object, so what a conversion leaves there is removed after the
// test.
struct StartApp : TestApp {
    explicit StartApp(const QByteArray& old) {
        path = QDir(dir.path()).filePath(u"Data.mdb"_s);
        QFile f(path);
        // A short write counts as a failure too. The QFile is destroyed when the constructor ends,
        // which closes it, so a window made later finds the whole file on disk.
        if (!f.open(QIODevice::WriteOnly) || f.write(old) != old.size()) {
            qFatal("cannot write the old file");
        }
        session.ConnectionString = path;
    }
    // Hidden files are listed as well, so a temporary file left behind would break the exact
    // comparisons; sorting by name gives those comparisons a fixed order.
    QStringList files() const { return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name); }
    QTemporaryDir dir;
    QString path;
};

const QString kQuestionStart = u"数据库文件 "_s;

}  // namespace

class tst_JetStart : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { ui::applyApplicationStyle(*qApp); }
    void convertsAndSignInFollows();
    void keptUnderAFreeName();
    void declinedEndsAsBefore();
    void failedConversionPutsTheOldFileBack();
};

void tst_JetStart::convertsAndSignInFollows() {
    const QByteArray old = oldFile();
    QVERIFY(!old.isEmpty());
    StartApp app(old);
    app.prompter.answerNext(Answer::Yes);
    auto* w = new frmLogin(app.context);
    w->show();
    // The account list appears once conversion and connecting are done; 20 s replaces the macro's
    // default of 5 s because the whole file is converted first.
    QTRY_VERIFY_WITH_TIMEOUT(w->cboName->isVisible(), 20000);
    QCOMPARE(app.prompter.asked.size(), 2);
    const FakePrompter::Asked& question = app.prompter.asked[0];
    QVERIFY2(question.text.startsWith(kQuestionStart + QDir::toNativeSeparators(app.path)), qPrintable(question.text));
    QVERIFY2(question.text.contains(u" 是 Jet 格式（.mdb）的数据库，本程序不能直接打开。"_s), qPrintable(question.text));
    QVERIFY(question.text.contains(u"Data.mdb.jet"_s));
    QCOMPARE(question.buttons, ui::Prompter::Buttons::YesNo);
    QCOMPARE(app.prompter.asked[1].text,
             u"转换完成。原数据库已保存为："_s + QDir::toNativeSeparators(app.path + u".jet"_s));
    QCOMPARE(app.prompter.asked[1].icon, Icon::Information);
    QVERIFY(app.prompter.asked[1].detail.contains(u"客户详细资料：45 行"_s));
    QVERIFY(app.prompter.asked[1].detail.contains(u"照原样保留：客户 HL2003-030 没有营业厅"_s));
    QVERIFY(!app.session.ConnectionFailed);
    QVERIFY(app.files().contains(u"Data.mdb.jet"_s));

    // The old file kept whole beside the new one, which sign-in now reads.
    QCOMPARE(app.files(), (QStringList{u"Data.mdb"_s, u"Data.mdb.jet"_s}));
    QCOMPARE(bytesOf(app.path + u".jet"_s), old);
    QStringList names;
    for (int i = 0; i < w->cboName->count(); ++i) {
        names.append(w->cboName->itemText(i));
    }
    QCOMPARE(names.size(), 4);
    QVERIFY(names.contains(u"sysadmin"_s) && names.contains(u"陆经理"_s));
    QCOMPARE(db::schema::missing(app.session.sharedConnection()), QStringList());

    // Its accounts sign in with their clear-text passwords, which become hashes then.
    int mainWindows = 0;
    app.context.factory.showMainWindow = [&] { ++mainWindows; };
    w->cboName->setCurrentIndex(w->cboName->findText(u"钱出纳"_s));
    w->txtPassword->setFocus();
    QTest::keyClicks(w->txtPassword, u"  pass 8 "_s);
    QTest::keyClick(w->txtPassword, Qt::Key_Return);
    QTRY_COMPARE(mainWindows, 1);
    // A separate read-only connection looks at what sign-in stored, not at what the window holds.
    // The result of open() tests false on success, hence the negation.
    db::Connection check;
    QVERIFY(!check.open(app.path, db::Connection::Mode::ReadOnly));
    QSqlQuery q(check.database());
    QVERIFY(q.exec(u"SELECT 密码 FROM 系统管理员 WHERE 用户名 = '钱出纳'"_s) && q.next());
    QVERIFY2(q.value(0).toString().startsWith(u"$argon2id$"_s), qPrintable(q.value(0).toString()));
}

// An old file kept by an earlier conversion keeps its name; this one is kept beside it.
void tst_JetStart::keptUnderAFreeName() {
    const QByteArray old = oldFile();
    QVERIFY(!old.isEmpty());
    StartApp app(old);
    QFile earlier(app.path + u".jet"_s);
    QVERIFY(earlier.open(QIODevice::WriteOnly) && earlier.write("an earlier one") > 0);
    earlier.close();
    app.prompter.answerNext(Answer::Yes);
    auto* w = new frmLogin(app.context);
    w->show();
    QTRY_VERIFY_WITH_TIMEOUT(w->cboName->isVisible(), 20000);
    // The question already names the file the old one will be kept as, so the free name is chosen
    // before the user answers: Data.mdb.jet is taken, so it is Data.mdb.jet.2.
    QVERIFY(app.prompter.asked[0].text.contains(u"名为 Data.mdb.jet.2。"_s));
    QCOMPARE(app.files(), (QStringList{u"Data.mdb"_s, u"Data.mdb.jet"_s, u"Data.mdb.jet.2"_s}));
    QCOMPARE(bytesOf(app.path + u".jet"_s), QByteArray("an earlier one"));
    QCOMPARE(bytesOf(app.path + u".jet.2"_s), old);
    w->close();
}

// Refusing ends in the same state as a failed connection, ConnectionFailed set and no window left,
// but the question is the single message and the file stays byte for byte as it was.
void tst_JetStart::declinedEndsAsBefore() {
    const QByteArray old = oldFile();
    QVERIFY(!old.isEmpty());
    StartApp app(old);
    app.prompter.answerNext(Answer::No);
    QPointer<frmLogin> w = new frmLogin(app.context);
    w->show();
    QTRY_VERIFY(app.session.ConnectionFailed);
    QCOMPARE(app.prompter.asked.size(), 1);
    QVERIFY(app.prompter.asked[0].text.startsWith(kQuestionStart));
    QTRY_COMPARE(app.lastWindowClosedCalls, 1);  // no window is left: the program ends
    QCOMPARE(app.files(), QStringList{u"Data.mdb"_s});
    QCOMPARE(bytesOf(app.path), old);
}

void tst_JetStart::failedConversionPutsTheOldFileBack() {
    // left() gives back the whole array when it is shorter than asked, so the size check catches a
    // fixture too small to be cut.
    const QByteArray cut = oldFile().left(180224);
    QCOMPARE(cut.size(), 180224);
    StartApp app(cut);
    app.prompter.answerNext(Answer::Yes);
    new frmLogin(app.context);
    // The window is reached through the list it entered when it was constructed, and no pointer to
    // it is kept, since it closes itself after the failure.
    app.windows.list().value(0)->show();
    QTRY_VERIFY_WITH_TIMEOUT(app.session.ConnectionFailed, 20000);
    QCOMPARE(app.prompter.asked.size(), 2);
    QVERIFY2(app.prompter.asked[1].text.startsWith(u"转换失败:表 客户详细资料 应有 45 行"_s),
             qPrintable(app.prompter.asked[1].text));
    QCOMPARE(app.prompter.asked[1].icon, Icon::Error);
    QTRY_COMPARE(app.lastWindowClosedCalls, 1);
    // The old file is back under its own name, and neither a .jet copy nor a half-made new
    // database is left beside it.
    QCOMPARE(app.files(), QStringList{u"Data.mdb"_s});
    QCOMPARE(bytesOf(app.path), cut);
}

QTEST_MAIN(tst_JetStart)
#include "tst_jetstart.moc"
