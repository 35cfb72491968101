// The services every window stands on: twips, the error box text, file filters, the
// settings store, pictures, the font and the Chinese standard buttons.
#include <sys/stat.h>

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include "../support/FakeServices.h"
#include "ui/ErrorBox.h"
#include "ui/ImageLists.h"
#include "ui/Style.h"
#include "ui/Twips.h"

using namespace Qt::StringLiterals;

// Qt Test runs each private slot as a test of its own, and a slot ending in _data first fills the
// table whose rows its namesake then fetches one at a time. The simple services are called
// directly and their results compared, with a recording prompter in place of a window and settings
// files kept in temporary directories. The message box tests open real modal boxes instead. As
// asking blocks until the box closes, they queue a zero timer beforehand, which fires inside the
// box's own event loop to inspect, answer or destroy it. What the timer's lambda saw goes into
// locals that are compared once the call has returned.
class TestServices : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void twips_data();
    void twips();
    void runErrorBox();
    void fileFilters();
    void settingsKeepTextsInTheirSection();
    void settingsFileIsTheOwnersOnly_data();
    void settingsFileIsTheOwnersOnly();
    void pictureLists();
    void chineseFontAndStandardButtons();
    void messageBoxOutlivesItsParent();
    void messageBoxAnswers_data();
    void messageBoxAnswers();
    void messageBoxShowsTextAsItIs_data();
    void messageBoxShowsTextAsItIs();
};

// Qt Test calls this once before the first test, so every later one, run alone or not, sees the
// styled application.
void TestServices::initTestCase() {
    ui::applyApplicationStyle(*qApp);
}

void TestServices::twips_data() {
    QTest::addColumn<int>("twips");
    QTest::addColumn<double>("dpi");
    QTest::addColumn<int>("pixels");
    // An inch is 1440 twips, so pixels are twips * dpi / 1440: 1440 * 96 / 1440 = 96, and one
    // pixel at 96 dpi is 15 twips.
    QTest::newRow("inch at 96") << 1440 << 96.0 << 96;
    QTest::newRow("minimum width at 96") << 8400 << 96.0 << 560;
    QTest::newRow("one pixel") << 15 << 96.0 << 1;
    QTest::newRow("inch at 120") << 1440 << 120.0 << 120;
    // 22 * 96 / 1440 is about 1.47, which must come out as 1.
    QTest::newRow("rounds") << 22 << 96.0 << 1;
    QTest::newRow("zero") << 0 << 144.0 << 0;
}

void TestServices::twips() {
    QFETCH(int, twips);
    QFETCH(double, dpi);
    QFETCH(int, pixels);
    QCOMPARE(ui::twipsToPixels(twips, dpi), pixels);
    // Only the way from pixels to twips and back has to be exact. The other way loses the
    // fraction: 22 twips give 1 pixel, and that pixel is 15 twips.
    QCOMPARE(ui::twipsToPixels(ui::pixelsToTwips(pixels, dpi), dpi), pixels);
}

void TestServices::runErrorBox() {
    FakePrompter prompter;
    ui::showRunError(prompter, nullptr, 3021, u"没有当前记录"_s);
    // A failed QCOMPARE leaves the test, so the count is checked before entry 0 is read.
    QCOMPARE(prompter.asked.size(), 1);
    QCOMPARE(prompter.asked[0].text, u"错误：3021\r\n没有当前记录"_s);
    QCOMPARE(prompter.asked[0].title, u"运行错误"_s);
    QCOMPARE(prompter.asked[0].icon, ui::Prompter::Icon::Exclamation);
    QCOMPARE(prompter.asked[0].buttons, ui::Prompter::Buttons::Ok);
    prompter.ask(nullptr, u"x"_s, ui::Prompter::Buttons::Ok, ui::Prompter::Icon::None);
    QCOMPARE(prompter.asked[1].title, u"Tavrell"_s);  // the application title by default
}

void TestServices::fileFilters() {
    // Semicolons between patterns become spaces inside the brackets, and the filters themselves
    // are joined by two semicolons, the form Qt's file dialogs take.
    QCOMPARE(ui::qtFilterString({{u"图片文件"_s, u"*.bmp;*.jpg;*.gif"_s}, {u"所有文件"_s, u"*.*"_s}}),
             u"图片文件 (*.bmp *.jpg *.gif);;所有文件 (*.*)"_s);
}

void TestServices::settingsKeepTextsInTheirSection() {
    QTemporaryDir dir;
    const QString file = dir.filePath(u"t.ini"_s);
    {
        ui::Settings s(file);
        QVERIFY(!s.contains(u"MainLeft"_s));
        // A missing key reads as an empty text; QString compares null and empty as equal.
        QCOMPARE(s.value(u"MainLeft"_s), QString());
        s.setValue(u"MainLeft"_s, u"1234"_s);
        s.sync();
    }
    // The first store is gone by now, so this one can have the value only from the file.
    ui::Settings again(file);
    QCOMPARE(again.value(u"MainLeft"_s), u"1234"_s);
    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    QVERIFY2(text.contains(u"[Settings]"_s) && text.contains(u"MainLeft=1234"_s), qPrintable(text));
}

void TestServices::settingsFileIsTheOwnersOnly_data() {
    QTest::addColumn<bool>("existed");  // left readable by all by an earlier version
    QTest::newRow("a new file") << false;
    QTest::newRow("a file there before") << true;
}

void TestServices::settingsFileIsTheOwnersOnly() {
    QFETCH(bool, existed);
    // Gives the permission bits without the file type, or -1 when stat fails, so a missing file
    // never matches an expected mode.
    const auto modeOf = [](const QString& path) {
        struct stat s {};
        return ::stat(QFile::encodeName(path).constData(), &s) == 0 ? int(s.st_mode & 07777) : -1;
    };
    // The mask belongs to the whole process, and the call returns the old one to be put back at
    // the end. With 022 a file created as 0666 gets 0644, the mode the old file is checked to have
    // below.
    const mode_t umask = ::umask(022);  // the usual one, under which new files are readable by all
    QTemporaryDir dir;
    const QString file = dir.filePath(u"config/Tavrell/Tavrell.conf"_s);  // its folder not there yet
    if (existed) {
        QVERIFY(QDir().mkpath(QFileInfo(file).absolutePath()));
        QFile old(file);
        QVERIFY(old.open(QIODevice::WriteOnly) && old.write("[Settings]\nMainLeft=1\n") > 0);
        old.close();
        QCOMPARE(modeOf(file), 0644);
    }
    {
        ui::Settings s(file);
        s.setValue(u"MainLeft"_s, u"1234"_s);
        s.sync();
        QCOMPARE(modeOf(file), 0600);
        // No sync follows, so this value reaches the file only when the store is destroyed at the
        // closing brace. The mode is checked again after that, as a late write must not loosen it.
        s.setValue(u"MainTop"_s, u"99"_s);  // written anew when it goes
    }
    QCOMPARE(modeOf(file), 0600);
    QCOMPARE(ui::Settings(file).value(u"MainTop"_s), u"99"_s);
    ::umask(umask);
}

void TestServices::pictureLists() {
    for (int n = 1; n <= ui::iltPic::kCount; ++n) {
        QVERIFY2(!ui::iltPic::picture(n).isNull(), qPrintable(QString::number(n)));
        QVERIFY(!ui::iltPic::icon(n).isNull());
    }
    // Numbers start at 1, so 0 and one past the count are the nearest outside the list, and both
    // give a null picture.
    QVERIFY(ui::iltPic::picture(0).isNull());
    QVERIFY(ui::iltPic::picture(ui::iltPic::kCount + 1).isNull());
    for (int n = 1; n <= ui::iltTool::kCount; ++n) {
        QVERIFY(!ui::iltTool::icon(n).isNull());
    }
    // The five branch levels are told apart by their pictures.
    QSet<QByteArray> levels;
    for (int n = 2; n <= 6; ++n) {
        const QImage image = ui::iltPic::picture(n).toImage();
        // The byte array copies the pixels, as the image ends with each round. Equal pictures
        // would fall together in the set and leave fewer than five entries.
        levels.insert(QByteArray(reinterpret_cast<const char*>(image.constBits()), image.sizeInBytes()));
    }
    QCOMPARE(levels.size(), 5);
}

void TestServices::chineseFontAndStandardButtons() {
    const QFont font = ui::windowFont(u"宋体"_s, 9);
    // The asked family stays first and the Noto one is there to fall back on where the first is
    // not installed.
    QCOMPARE(font.families().value(0), u"宋体"_s);
    QVERIFY(font.families().contains(u"Noto Sans CJK SC"_s));
    QCOMPARE(font.pointSizeF(), 9.0);
    QVERIFY(QApplication::font().families().contains(u"Noto Sans CJK SC"_s));

    QMessageBox box;
    // The buttons exist with their texts as soon as they are set, so the box need not be shown.
    // The texts are searched, not compared whole, which leaves room for a shortcut mark.
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Ok | QMessageBox::Cancel);
    QVERIFY2(box.button(QMessageBox::Yes)->text().contains(u"是"_s),
             qPrintable(box.button(QMessageBox::Yes)->text()));
    QVERIFY(box.button(QMessageBox::No)->text().contains(u"否"_s));
    QVERIFY(box.button(QMessageBox::Ok)->text().contains(u"确定"_s));
    QVERIFY(box.button(QMessageBox::Cancel)->text().contains(u"取消"_s));
}

void TestServices::messageBoxOutlivesItsParent() {
    // A real box, with its own event loop, whose window goes away while it is open (what an
    // accessibility action past the box can do): the box goes with it, once, and the question
    // ends as not answered.
    ui::QtPrompter prompter;
    // On the heap because the lambda deletes it while the question is still open; that takes the
    // dialog, its child, along.
    auto* owner = new QWidget;
    auto* dialog = new QWidget(owner, Qt::Dialog);  // a window the owner owns
    owner->show();
    dialog->show();
    bool markedWhileOpen = false;
    QString shownDetail;
    QTimer::singleShot(0, owner, [&] {
        // The timer may fire before the box is up, so this keeps processing events until it is the
        // active modal widget.
        QTRY_VERIFY(qobject_cast<QMessageBox*>(QApplication::activeModalWidget()));
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        shownDetail = box->detailedText();
        // The mark must reach from the dialog up to its owner, but the box itself has no box open
        // over it. All this is noted before the delete, after which neither window may be touched.
        markedWhileOpen = ui::hasOpenBox(dialog) && ui::hasOpenBox(owner) && !ui::hasOpenBox(box);
        delete owner;
    });
    const ui::Prompter::Answer answer =
        prompter.ask(dialog, u"确认要删除吗?"_s, ui::Prompter::Buttons::YesNo,
                     ui::Prompter::Icon::Information, u"Tavrell"_s, u"SQLite 5: database is locked"_s);
    // Nobody pressed a button, and for a Yes/No question that counts as No.
    QCOMPARE(answer, ui::Prompter::Answer::No);
    QVERIFY(markedWhileOpen);
    QCOMPARE(shownDetail, u"SQLite 5: database is locked"_s);
    QVERIFY(!QApplication::activeModalWidget());
}

void TestServices::messageBoxAnswers_data() {
    using B = ui::Prompter::Buttons;
    using A = ui::Prompter::Answer;
    QTest::addColumn<B>("buttons");
    // The standard button values are positive, which leaves 0 and -1 free for the two keys.
    QTest::addColumn<int>("press");  // a QMessageBox::StandardButton clicked; 0: Return, -1: Esc
    QTest::addColumn<A>("answer");
    QTest::newRow("Ok clicked") << B::Ok << int(QMessageBox::Ok) << A::Ok;
    // With a single button Esc has nothing to refuse, so the answer is still Ok.
    QTest::newRow("Ok by Esc") << B::Ok << -1 << A::Ok;
    QTest::newRow("OkCancel, 确定 clicked") << B::OkCancel << int(QMessageBox::Ok) << A::Ok;
    QTest::newRow("OkCancel, Return") << B::OkCancel << 0 << A::Ok;
    QTest::newRow("OkCancel, 取消 clicked") << B::OkCancel << int(QMessageBox::Cancel) << A::Cancel;
    QTest::newRow("OkCancel, Esc") << B::OkCancel << -1 << A::Cancel;
    QTest::newRow("YesNo, 是 clicked") << B::YesNo << int(QMessageBox::Yes) << A::Yes;
    QTest::newRow("YesNo, Return") << B::YesNo << 0 << A::Yes;
    QTest::newRow("YesNo, 否 clicked") << B::YesNo << int(QMessageBox::No) << A::No;
}

// A real box answered by its buttons and keys gives the answer of the button.
void TestServices::messageBoxAnswers() {
    QFETCH(ui::Prompter::Buttons, buttons);
    QFETCH(int, press);
    QFETCH(ui::Prompter::Answer, answer);
    ui::QtPrompter prompter;
    QWidget owner;
    owner.show();
    QTimer::singleShot(0, &owner, [&] {
        QTRY_VERIFY(qobject_cast<QMessageBox*>(QApplication::activeModalWidget()));
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // Input is sent only once the window is exposed.
        QVERIFY(QTest::qWaitForWindowExposed(box));
        if (press > 0) {
            QTest::mouseClick(box->button(QMessageBox::StandardButton(press)), Qt::LeftButton);
        } else {
            // The key goes to the box and not to a button, so Return has to find the default
            // button: Ok or Yes in the rows above.
            QTest::keyClick(box, press == 0 ? Qt::Key_Return : Qt::Key_Escape);
        }
    });
    QCOMPARE(prompter.ask(&owner, u"确认吗?"_s, buttons, ui::Prompter::Icon::None), answer);
}

void TestServices::messageBoxShowsTextAsItIs_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("runError");  // through the "运行错误" box
    QTest::newRow("italic and underline") << u"<i>斜</i><u>下</u>"_s << false;
    QTest::newRow("bold and entity") << u"<b>粗</b>&amp;"_s << false;
    QTest::newRow("a line break") << u"甲<br>乙"_s << false;
    QTest::newRow("run error") << u"<b>粗</b>&amp;"_s << true;
}

// A real box shows a name that looks like markup as it is, not read as markup.
void TestServices::messageBoxShowsTextAsItIs() {
    QFETCH(QString, name);
    QFETCH(bool, runError);
    ui::QtPrompter prompter;
    QWidget owner;
    owner.show();
    // Starts as something other than PlainText, so the last check fails if the lambda never
    // reached the label.
    Qt::TextFormat format = Qt::AutoText;
    QString shown;
    QTimer::singleShot(0, &owner, [&] {
        QTRY_VERIFY(qobject_cast<QMessageBox*>(QApplication::activeModalWidget()));
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // Qt gives the text label of a message box this object name.
        auto* label = box->findChild<QLabel*>(u"qt_msgbox_label"_s);
        QVERIFY(label);
        format = label->textFormat();
        shown = shownText(label);
        QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
    });
    if (runError) {
        ui::showRunError(prompter, &owner, 5, name + u"已被锁定"_s);
        // The box text has CR LF after the number, yet the label must show a single line break.
        // The tags and the entity in the name stay as typed: &amp; does not turn into &.
        QCOMPARE(shown, u"错误：5\n"_s + name + u"已被锁定"_s);  // CR LF ends one line
    } else {
        prompter.ask(&owner, name + u"已在隶属营业厅中存在,请重新输入!"_s, ui::Prompter::Buttons::Ok,
                     ui::Prompter::Icon::None);
        QCOMPARE(shown, name + u"已在隶属营业厅中存在,请重新输入!"_s);
    }
    QCOMPARE(format, Qt::PlainText);
}

// Supplies main with a QApplication, which widgets need and initTestCase styles through qApp.
QTEST_MAIN(TestServices)
#include "tst_services.moc"
