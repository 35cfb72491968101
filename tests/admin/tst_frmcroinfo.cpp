// The company information dialog with its real widgets on a real database file: what it
// shows, saving the particulars and the logo path, the root node's new text, choosing and
// clearing the logo, the refusals and failures, and closing.
#include <QFile>
#include <QGroupBox>
#include <QImage>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QtTest>

#include "../support/FakeMainWindow.h"
#include "../support/FakeServices.h"
#include "../support/TempDatabase.h"
#include "../support/Typing.h"
#include "admin/frmCroInfo.h"
#include "ui/Style.h"

using namespace Qt::StringLiterals;
using Icon = ui::Prompter::Icon;
using Buttons = ui::Prompter::Buttons;

namespace {

const QStringList kColumns = {u"公司名称"_s, u"法人代表"_s, u"电话"_s, u"传真"_s,
                              u"邮编"_s,     u"地址"_s,     u"网址"_s};
const QString kPlus = u"\U00020000"_s;  // a character beyond the BMP: two UTF-16 units

// A database whose 公司信息 holds one row with a logo picture beside it, unless the test asks
// for an empty table.
struct CroApp : TempDatabase, TestApp {
    explicit CroApp(bool withRow = true) {
        logo = picture(u"商标.bmp"_s, Qt::darkRed, "BMP");
        other = picture(u"新商标.jpg"_s, Qt::darkBlue, "JPEG");
        if (withRow) {
            exec(
                u"INSERT INTO 公司信息 (公司名称, 法人代表, 电话, 传真, 邮编, 地址, 网址, 商标) VALUES "
                u"('华信证券', '李明', '010-1234', '010-5678', '100000', "
                u"'北京市', 'www.example.cn', ?)"_s,
                {logo});
        }
    }
    QString picture(const QString& name, Qt::GlobalColor color, const char* format) const {
        QImage image(40, 30, QImage::Format_RGB32);
        image.fill(color);
        const QString path = dir() + u'/' + name;
        return image.save(path, format) ? path : QString();
    }
    FakeMainWindow main;
    QString logo;
    QString other;

    frmCroInfo* open() {
        connectTo(path());
        auto* w = new frmCroInfo(context, &main);
        w->show();
        return QTest::qWaitForWindowExposed(w) ? w : nullptr;
    }
    // Every row of 公司信息, each as its eight columns.
    QList<QStringList> rows() const {
        QList<QStringList> out;
        const QVariantList ids = column(u"SELECT rid FROM 公司信息 ORDER BY rid"_s);
        for (const QVariant& id : ids) {
            QStringList row;
            for (const QString& c : kColumns + QStringList{u"商标"_s}) {
                const QVariant v = scalar(u"SELECT \"%1\" FROM 公司信息 WHERE rid = ?"_s.arg(c), {id});
                row.append(v.isNull() ? u"<null>"_s : v.toString());
            }
            out.append(row);
        }
        return out;
    }
};

const QStringList kStored = {u"华信证券"_s, u"李明"_s,   u"010-1234"_s,      u"010-5678"_s,
                             u"100000"_s,   u"北京市"_s, u"www.example.cn"_s};

QStringList boxes(const frmCroInfo* w) {
    QStringList out;
    for (const QLineEdit* box : w->txtInfo) {
        out.append(box->text());
    }
    return out;
}

bool showsLogo(const frmCroInfo* w) {
    return !w->imgBasic->pixmap().isNull();
}

// Clicks into a box, empties it and types as the user does: Latin keys as keys, anything
// else as an input method commits it, one character (code point) at a time.
void type(QLineEdit* box, const QString& text) {
    QTest::mouseClick(box, Qt::LeftButton);
    box->selectAll();
    QTest::keyClick(box, Qt::Key_Delete);
    typeText(box, text);
    QCOMPARE(box->text(), text);
}

void click(QPushButton* button) {
    QTest::mouseClick(button, Qt::LeftButton);
}

}  // namespace

class tst_frmCroInfo : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { ui::applyApplicationStyle(*qApp); }
    void opensOnTheStoredRow();
    void emptyTableOpensEmptyAndSaveAddsTheRow();
    void saveTrimsAndCuts_data();
    void saveTrimsAndCuts();
    void clearLogo_data();
    void clearLogo();
    void chooseLogo_data();
    void chooseLogo();
    void logoRefused_data();
    void logoRefused();
    void missingLogoFileIsKept();
    void saveFailureKeepsWhatWasTyped_data();
    void saveFailureKeepsWhatWasTyped();
    void rowDeletedElsewhereIsNotSaved();
    void rowChangedElsewhereIsNotOverwritten_data();
    void rowChangedElsewhereIsNotOverwritten();
    void closes_data();
    void closes();
};

void tst_frmCroInfo::opensOnTheStoredRow() {
    CroApp app;
    frmCroInfo* w = app.open();
    QVERIFY(w);
    QVERIFY(!app.main.enabled);  // disabled while the dialog is open
    QCOMPARE(w->windowTitle(), u"设置"_s);
    QVERIFY(!(w->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
    QCOMPARE(w->minimumSize(), w->maximumSize());
    QVERIFY(app.windows.contains(w));

    QCOMPARE(w->stbBottom->count(), 1);
    QCOMPARE(w->stbBottom->tabText(0), u" 公司信息"_s);
    QVERIFY(!w->stbBottom->tabIcon(0).isNull());
    QStringList labels;
    for (int i = 0; i < 8; ++i) {
        QCOMPARE(w->findChild<QLabel*>(u"lblinfo_%1"_s.arg(i)), w->lblinfo[i]);
        labels.append(w->lblinfo[i]->text());
    }
    QCOMPARE(
        labels,
        kColumns + QStringList{u"\u3000\u3000公司商标图片请处理成正方形,否则图片会被强制拉伸成为方形!"_s});
    for (int i = 0; i < 7; ++i) {
        QCOMPARE(w->findChild<QLineEdit*>(u"txtInfo_%1"_s.arg(i)), w->txtInfo[i]);
        QCOMPARE(w->txtInfo[i]->maxLength(), 32767);  // no limit of the box's own
    }
    QCOMPARE(w->fraLogo->title(), u"商标"_s);
    QCOMPARE(w->findChild<QPushButton*>(u"cmdInfo_0"_s)->text(), u"添加..."_s);
    QCOMPARE(w->findChild<QPushButton*>(u"cmdInfo_1"_s)->text(), u"清除"_s);
    QCOMPARE(w->findChild<QPushButton*>(u"cmdEdit_0"_s)->text(), u"确定(&O)"_s);
    QCOMPARE(w->findChild<QPushButton*>(u"cmdEdit_1"_s)->text(), u"关闭(&C)"_s);
    QVERIFY(w->cmdEdit[1]->isDefault());

    QCOMPARE(boxes(w), kStored);
    QCOMPARE(w->LogoPath, app.logo);
    // The logo is stretched over a bordered square.
    QCOMPARE(w->findChild<QLabel*>(u"imgBasic"_s), w->imgBasic);
    QVERIFY(showsLogo(w));
    QVERIFY(w->imgBasic->hasScaledContents());
    QCOMPARE(w->imgBasic->width(), w->imgBasic->height());
    QVERIFY(w->imgBasic->frameWidth() > 0);
    QVERIFY(app.prompter.asked.isEmpty());
    QVERIFY(app.main.nodeTexts.isEmpty());
}

void tst_frmCroInfo::emptyTableOpensEmptyAndSaveAddsTheRow() {
    CroApp app(false);
    frmCroInfo* w = app.open();
    QVERIFY(w);
    QCOMPARE(boxes(w), QStringList(7));
    QVERIFY(!showsLogo(w));
    QVERIFY(w->LogoPath.isEmpty());

    type(w->txtInfo[0], u"长江证券"_s);
    type(w->txtInfo[2], u"027-8888"_s);
    click(w->cmdEdit[0]);
    QVERIFY(app.prompter.asked.isEmpty());
    QVERIFY(w->isVisible());
    QCOMPARE(app.rows(),
             (QList<QStringList>{{u"长江证券"_s, u""_s, u"027-8888"_s, u""_s, u""_s, u""_s, u""_s, u""_s}}));
    QCOMPARE(app.main.nodeTexts, (QList<std::pair<int, QString>>{{1, u"长江证券"_s}}));

    // A second save writes the same row again, it adds none.
    type(w->txtInfo[1], u"王芳"_s);
    click(w->cmdEdit[0]);
    QCOMPARE(app.rows().size(), 1);
    QCOMPARE(app.rows().first().at(1), u"王芳"_s);
}

void tst_frmCroInfo::saveTrimsAndCuts_data() {
    QTest::addColumn<int>("box");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("root");
    const QString a99(99, u'甲');
    QTest::newRow("name trimmed") << 0 << u"\u3000 国泰证券 \u3000"_s << u"国泰证券"_s << u"国泰证券"_s;
    QTest::newRow("blank name") << 0 << u" \u3000 "_s << u""_s << u"公司"_s;
    QTest::newRow("name cut, a pair at the cut")
        << 0 << a99 + kPlus + u"乙丙"_s << a99 + kPlus << a99 + kPlus;
    QTest::newRow("postcode cut") << 4 << u"100000-12345"_s << u"100000-123"_s << u"华信证券"_s;
    QTest::newRow("address cut, a pair past the cut")
        << 5 << QString(199, u'路') + u"号"_s + kPlus << QString(199, u'路') + u"号"_s << u"华信证券"_s;
}

// Each box is trimmed and cut to its column; the box then shows what was stored, and the root
// node the trimmed name or 公司.
void tst_frmCroInfo::saveTrimsAndCuts() {
    QFETCH(int, box);
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    QFETCH(QString, root);
    CroApp app;
    frmCroInfo* w = app.open();
    QVERIFY(w);
    type(w->txtInfo[box], typed);
    click(w->cmdEdit[0]);
    QVERIFY(app.prompter.asked.isEmpty());
    QStringList expected = kStored;
    expected[box] = stored;
    QCOMPARE(boxes(w), expected);
    QCOMPARE(app.rows(), (QList<QStringList>{expected + QStringList{app.logo}}));
    QCOMPARE(app.main.nodeTexts, (QList<std::pair<int, QString>>{{1, root}}));
    QVERIFY(w->isVisible());
}

void tst_frmCroInfo::clearLogo_data() {
    QTest::addColumn<bool>("save");
    QTest::newRow("清除 then 确定") << true;
    QTest::newRow("清除 then 关闭") << false;
}

void tst_frmCroInfo::clearLogo() {
    QFETCH(bool, save);
    CroApp app;
    frmCroInfo* w = app.open();
    QVERIFY(w);
    QVERIFY(showsLogo(w));
    click(w->cmdInfo[1]);
    QVERIFY(!showsLogo(w));
    QVERIFY(w->LogoPath.isEmpty());
    click(w->cmdEdit[save ? 0 : 1]);
    QCOMPARE(app.rows(), (QList<QStringList>{kStored + QStringList{save ? QString(u""_s) : app.logo}}));
    QCOMPARE(w->isVisible(), save);
    QVERIFY(app.prompter.asked.isEmpty());
}

void tst_frmCroInfo::chooseLogo_data() {
    QTest::addColumn<bool>("cancel");
    QTest::newRow("a picture chosen") << false;
    QTest::newRow("the file dialog cancelled") << true;
}

// The file dialog offers the four kinds of picture; a picture chosen is shown and its path
// saved, a cancel keeps the logo shown and the path to be saved.
void tst_frmCroInfo::chooseLogo() {
    QFETCH(bool, cancel);
    CroApp app;
    frmCroInfo* w = app.open();
    QVERIFY(w);
    const QImage before = w->imgBasic->pixmap().toImage();
    if (!cancel) {
        app.files.answers = {app.other};
    }
    click(w->cmdInfo[0]);
    QCOMPARE(app.files.titles, QStringList{u"选择公司商标图片"_s});
    QCOMPARE(app.files.filters, (QList<ui::FileChooser::Filters>{{{u"bmp位图"_s, u"*.bmp"_s},
                                                                  {u"ico图标"_s, u"*.ico"_s},
                                                                  {u"JPEG图片"_s, u"*.jpg"_s},
                                                                  {u"GIF图片"_s, u"*.gif"_s}}}));
    QVERIFY(app.prompter.asked.isEmpty());
    const QString path = cancel ? app.logo : app.other;
    QCOMPARE(w->LogoPath, path);
    QVERIFY(showsLogo(w));
    const QRgb shown = w->imgBasic->pixmap().toImage().pixel(5, 5);
    QCOMPARE(qBlue(shown) > qRed(shown), !cancel);  // the new blue logo, or the red one kept
    if (cancel) {
        QCOMPARE(w->imgBasic->pixmap().toImage(), before);
    }
    click(w->cmdEdit[0]);
    QCOMPARE(app.rows(), (QList<QStringList>{kStored + QStringList{path}}));
}

void tst_frmCroInfo::logoRefused_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("why");
    QTest::newRow("not a picture") << u"text"_s << u"商标图片文件不是 BMP、ICO、JPEG 或 GIF 图片"_s;
    QTest::newRow("half a JPEG") << u"half"_s << u"商标图片文件已损坏,无法读取"_s;
    QTest::newRow("gone") << u"gone"_s << u"商标图片文件不存在"_s;
    QTest::newRow("too large to read") << u"huge"_s << u"商标图片太大(16000×16000像素),无法显示"_s;
    QTest::newRow("path longer than 商标")
        << u"long"_s << u"商标图片文件的路径超过255个字符,无法保存,请把图片放到路径较短的文件夹中"_s;
}

// A file that cannot be shown, or whose path 商标 cannot hold, is refused with its cause; the
// logo shown and the path to be saved stay as they were.
void tst_frmCroInfo::logoRefused() {
    QFETCH(QString, file);
    QFETCH(QString, why);
    CroApp app;
    QString path = app.dir() + u"/坏的.jpg"_s;
    if (file == u"text"_s || file == u"half"_s) {
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly));
        if (file == u"text"_s) {
            out.write("not a picture at all\n");
        } else {
            QFile whole(app.other);
            QVERIFY(whole.open(QIODevice::ReadOnly));
            out.write(whole.read(whole.size() / 2));
        }
    } else if (file == u"huge"_s) {
        // The logo with a header that says 16000 by 16000 pixels: 1 GB, as BMP is read whole.
        QFile logo(app.logo);
        QVERIFY(logo.open(QIODevice::ReadOnly));
        QByteArray bytes = logo.readAll();
        qToLittleEndian<qint32>(16000, bytes.data() + 18);  // width
        qToLittleEndian<qint32>(16000, bytes.data() + 22);  // height
        path = app.dir() + u"/大.bmp"_s;
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size());
    } else if (file == u"long"_s) {
        // A real picture, 256 characters of path deep.
        QString folder = app.dir();
        while (folder.size() < 200) {
            folder += u"/很长的文件夹名称很长的文件夹名称"_s;
        }
        QVERIFY(QDir().mkpath(folder));
        path = folder + u'/' + QString(256 - folder.size() - 5, u'图') + u".jpg"_s;
        QCOMPARE(path.size(), 256);
        QVERIFY(QFile::copy(app.other, path));
    }
    frmCroInfo* w = app.open();
    QVERIFY(w);
    const QImage before = w->imgBasic->pixmap().toImage();
    app.files.answers = {path};
    click(w->cmdInfo[0]);
    QCOMPARE(app.prompter.texts(), QStringList{why + u":\n"_s + path});
    QCOMPARE(app.prompter.asked.first().icon, Icon::Exclamation);
    QCOMPARE(app.prompter.asked.first().buttons, Buttons::Ok);
    QCOMPARE(app.prompter.asked.first().title, u"Tavrell"_s);
    QCOMPARE(w->LogoPath, app.logo);
    QCOMPARE(w->imgBasic->pixmap().toImage(), before);
    click(w->cmdEdit[0]);
    QCOMPARE(app.rows(), (QList<QStringList>{kStored + QStringList{app.logo}}));
}

// A logo whose file has gone opens with an empty picture and is written back as stored.
void tst_frmCroInfo::missingLogoFileIsKept() {
    CroApp app;
    QVERIFY(QFile::remove(app.logo));
    frmCroInfo* w = app.open();
    QVERIFY(w);
    QVERIFY(!showsLogo(w));
    QCOMPARE(w->LogoPath, app.logo);
    QCOMPARE(boxes(w), kStored);
    type(w->txtInfo[2], u"010-9999"_s);
    click(w->cmdEdit[0]);
    QVERIFY(app.prompter.asked.isEmpty());
    QStringList expected = kStored;
    expected[2] = u"010-9999"_s;
    QCOMPARE(app.rows(), (QList<QStringList>{expected + QStringList{app.logo}}));
}

void tst_frmCroInfo::saveFailureKeepsWhatWasTyped_data() {
    QTest::addColumn<bool>("withRow");
    QTest::newRow("writing the row") << true;
    QTest::newRow("adding the row") << false;
}

// A write the database refuses is reported as a run error; the boxes keep what was typed, the
// root keeps its text, and a later save writes once the database lets it.
void tst_frmCroInfo::saveFailureKeepsWhatWasTyped() {
    QFETCH(bool, withRow);
    CroApp app(withRow);
    app.addRule({u"公司信息_锁定"_s, u"公司信息"_s, withRow ? u"UPDATE"_s : u"INSERT"_s, {}, u"不许修改"_s});
    const QList<QStringList> before = app.rows();
    frmCroInfo* w = app.open();
    QVERIFY(w);
    type(w->txtInfo[0], u" 海通证券 "_s);
    click(w->cmdEdit[0]);
    QCOMPARE(app.prompter.asked.size(), 1);
    const FakePrompter::Asked& box = app.prompter.asked.first();
    QCOMPARE(box.title, u"运行错误"_s);
    QCOMPARE(box.icon, Icon::Exclamation);
    QVERIFY2(box.text.startsWith(u"错误："_s) && box.text.contains(u"\r\n"_s), qPrintable(box.text));
    QVERIFY(w->isVisible());
    QCOMPARE(w->txtInfo[0]->text(), u" 海通证券 "_s);
    QVERIFY(app.main.nodeTexts.isEmpty());
    QCOMPARE(app.rows(), before);

    app.dropRule(u"公司信息_锁定"_s, u"公司信息"_s);
    click(w->cmdEdit[0]);
    QCOMPARE(app.prompter.asked.size(), 1);
    QCOMPARE(app.rows().size(), 1);
    QCOMPARE(app.rows().first().first(), u"海通证券"_s);
    QCOMPARE(app.main.nodeTexts, (QList<std::pair<int, QString>>{{1, u"海通证券"_s}}));
}

// Another program deletes the company's row after the dialog read it: the save reaches no row
// and says so; the boxes keep what was typed and the root its text.
void tst_frmCroInfo::rowDeletedElsewhereIsNotSaved() {
    CroApp app;
    frmCroInfo* w = app.open();
    QVERIFY(w);
    app.exec(u"DELETE FROM 公司信息"_s);
    type(w->txtInfo[0], u"海通证券"_s);
    click(w->cmdEdit[0]);
    QCOMPARE(app.prompter.asked.size(), 1);
    const FakePrompter::Asked& box = app.prompter.asked.first();
    const QString mismatch = goneRowBoxMismatch(box, {u"已不存在"_s});
    QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
    QVERIFY(w->isVisible());
    QCOMPARE(w->txtInfo[0]->text(), u"海通证券"_s);
    QCOMPARE(boxes(w).mid(1), kStored.mid(1));
    QVERIFY(app.main.nodeTexts.isEmpty());
    QVERIFY(app.rows().isEmpty());
}

void tst_frmCroInfo::rowChangedElsewhereIsNotOverwritten_data() {
    addElsewhereChangeRows(u"公司信息"_s, u"公司名称 = '国泰证券'"_s);
}

// Another user saves the company's particulars after the dialog read them: this dialog's save
// writes nothing over theirs and says why; the boxes keep what was typed.
void tst_frmCroInfo::rowChangedElsewhereIsNotOverwritten() {
    QFETCH(QString, change);
    CroApp app;
    frmCroInfo* w = app.open();
    QVERIFY(w);
    app.exec(change);
    type(w->txtInfo[0], u"海通证券"_s);
    click(w->cmdEdit[0]);
    QCOMPARE(app.prompter.asked.size(), 1);
    const QString mismatch = changedRowBoxMismatch(app.prompter.asked.first());
    QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
    QVERIFY(w->isVisible());
    QCOMPARE(w->txtInfo[0]->text(), u"海通证券"_s);
    QCOMPARE(app.rows().size(), 1);
    QCOMPARE(app.rows().first().first(), u"国泰证券"_s);
    QVERIFY(app.main.nodeTexts.isEmpty());
}

void tst_frmCroInfo::closes_data() {
    QTest::addColumn<int>("how");  // 0: the 关闭 button, 1: close(), else the key in a box
    QTest::newRow("关闭") << 0;
    QTest::newRow("close()") << 1;
    QTest::newRow("Enter in a box") << int(Qt::Key_Return);
    QTest::newRow("Esc") << int(Qt::Key_Escape);
}

// Every way of closing saves nothing and enables the main window again.
void tst_frmCroInfo::closes() {
    QFETCH(int, how);
    CroApp app;
    frmCroInfo* w = app.open();
    QVERIFY(w);
    QPointer<frmCroInfo> alive(w);
    QVERIFY(!app.main.enabled);
    click(w->cmdInfo[1]);
    type(w->txtInfo[1], u"张三"_s);  // the box has the focus
    if (how == 0) {
        click(w->cmdEdit[1]);
    } else if (how == 1) {
        w->close();
    } else {
        QTest::keyClick(w->txtInfo[1], Qt::Key(how));
    }
    QVERIFY(!w->isVisible());
    QVERIFY(app.main.enabled);
    QCOMPARE(app.main.enableCalls, 2);  // off at opening, on at closing
    QVERIFY(!app.windows.contains(w));
    QVERIFY(app.prompter.asked.isEmpty());
    QVERIFY(app.main.nodeTexts.isEmpty());
    QCOMPARE(app.rows(), (QList<QStringList>{kStored + QStringList{app.logo}}));
    QTRY_VERIFY(alive.isNull());
}

QTEST_MAIN(tst_frmCroInfo)
#include "tst_frmcroinfo.moc"
