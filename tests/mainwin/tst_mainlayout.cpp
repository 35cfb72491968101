// The main window's layout arithmetic, on sizes in twips, without a window.
#include <QTest>

#include "mainwin/MainLayout.h"

using mainwin::FindBoxPlacement;
using mainwin::LayoutInput;
using mainwin::LayoutResult;

namespace {

struct Expected {
    QSize outer;
    bool resized = false;
    QRect fraFind, tvwManage, picMove, txtFind, cmdFind, dgdmain, fraTvw, fraEdit;
    std::array<int, 4> buttonLefts{};  // cmdButton (0) to (3), inside fraEdit
};

LayoutInput input(int outerW, int outerH, int clientW, int clientH, int toolbar, int tree,
                  FindBoxPlacement findBox = mainwin::kFindByColumn) {
    LayoutInput in;
    in.outerWidth = outerW;
    in.outerHeight = outerH;
    in.clientWidth = clientW;
    in.clientHeight = clientH;
    in.toolbarHeight = toolbar;
    in.treeWidth = tree;
    in.findBox = findBox;
    return in;
}

}  // namespace

Q_DECLARE_METATYPE(LayoutInput)
Q_DECLARE_METATYPE(Expected)

class tst_MainLayout : public QObject {
    Q_OBJECT
private slots:
    void layout_data();
    void layout();
    void searchBoxEndsBeforeTheButton_data();
    void searchBoxEndsBeforeTheButton();
    void controlsTooSmallToPlaceKeepTheirPlace();
    void splitterLimit_data();
    void splitterLimit();
};

void tst_MainLayout::layout_data() {
    QTest::addColumn<LayoutInput>("in");
    QTest::addColumn<Expected>("expected");

    // A maximized window on a 1280 by 800 screen: 19200 by 12000, a 60 twips border, the
    // menu bar and caption taking 600.
    {
        Expected e;
        e.outer = QSize(19200, 12000);
        e.fraFind = QRect(0, 640, 19080, 600);
        e.tvwManage = QRect(0, 1260, 2640, 9280);
        e.picMove = QRect(2640, 1260, 60, 9840);
        e.txtFind = QRect(5820, 135, 12320, 330);
        e.cmdFind = QRect(18220, 135, 735, 330);
        e.dgdmain = QRect(2700, 1260, 16360, 9280);
        e.fraTvw = QRect(0, 10480, 2640, 600);
        e.fraEdit = QRect(2700, 10480, 16380, 600);
        e.buttonLefts = {11620, 12800, 13980, 15160};
        QTest::newRow("maximized, search by column") << input(19200, 12000, 19080, 11400, 720, 2640) << e;

        e.txtFind = QRect(4080, 135, 14060, 330);
        QTest::newRow("maximized, search by contract")
            << input(19200, 12000, 19080, 11400, 720, 2640, mainwin::kFindByContract) << e;
    }
    // A wider tree moves the bar, narrows the grid and widens the frame under the tree.
    {
        Expected e;
        e.outer = QSize(12000, 9000);
        e.fraFind = QRect(0, 600, 11880, 600);
        e.tvwManage = QRect(0, 1220, 4000, 6320);
        e.picMove = QRect(4000, 1220, 60, 6880);
        e.txtFind = QRect(5820, 135, 5120, 330);
        e.cmdFind = QRect(11020, 135, 735, 330);
        e.dgdmain = QRect(4060, 1220, 7800, 6320);
        e.fraTvw = QRect(0, 7480, 4000, 600);
        e.fraEdit = QRect(4060, 7480, 7820, 600);
        e.buttonLefts = {3060, 4240, 5420, 6600};
        QTest::newRow("tree 4000 wide") << input(12000, 9000, 11880, 8400, 680, 4000) << e;
    }
    // Exactly the minimum: nothing snaps.
    {
        Expected e;
        e.outer = QSize(8400, 6400);
        e.fraFind = QRect(0, 640, 8280, 600);
        e.tvwManage = QRect(0, 1260, 2640, 3680);
        e.picMove = QRect(2640, 1260, 60, 4240);
        e.txtFind = QRect(5820, 135, 1520, 330);
        e.cmdFind = QRect(7420, 135, 735, 330);
        e.dgdmain = QRect(2700, 1260, 5560, 3680);
        e.fraTvw = QRect(0, 4880, 2640, 600);
        e.fraEdit = QRect(2700, 4880, 5580, 600);
        e.buttonLefts = {820, 2000, 3180, 4360};
        QTest::newRow("minimum size") << input(8400, 6400, 8280, 5800, 720, 2640) << e;

        // Smaller in both directions: the window grows back to the minimum, and the client
        // area with it, so the controls sit as in the window of minimum size.
        e.resized = true;
        QTest::newRow("below the minimum") << input(6000, 5000, 5880, 4400, 720, 2640) << e;
    }
    // Too narrow only: the width snaps, the height stays.
    {
        Expected e;
        e.outer = QSize(8400, 9000);
        e.resized = true;
        e.fraFind = QRect(0, 640, 8280, 600);
        e.tvwManage = QRect(0, 1260, 2640, 6280);
        e.picMove = QRect(2640, 1260, 60, 6840);
        e.txtFind = QRect(5820, 135, 1520, 330);
        e.cmdFind = QRect(7420, 135, 735, 330);
        e.dgdmain = QRect(2700, 1260, 5560, 6280);
        e.fraTvw = QRect(0, 7480, 2640, 600);
        e.fraEdit = QRect(2700, 7480, 5580, 600);
        e.buttonLefts = {820, 2000, 3180, 4360};
        QTest::newRow("too narrow") << input(7000, 9000, 6880, 8400, 720, 2640) << e;
    }
}

void tst_MainLayout::layout() {
    QFETCH(LayoutInput, in);
    QFETCH(Expected, expected);

    const LayoutResult out = mainwin::layout(in);
    QCOMPARE(out.outerSize, expected.outer);
    QCOMPARE(out.outerResized, expected.resized);
    QCOMPARE(out.fraFind.value(), expected.fraFind);
    QCOMPARE(out.tvwManage.value(), expected.tvwManage);
    QCOMPARE(out.picMove.value(), expected.picMove);
    QCOMPARE(out.txtFind.value(), expected.txtFind);
    QCOMPARE(out.cmdFind.value(), expected.cmdFind);
    QCOMPARE(out.dgdmain.value(), expected.dgdmain);
    QCOMPARE(out.fraTvw.value(), expected.fraTvw);
    QCOMPARE(out.fraEdit.value(), expected.fraEdit);
    for (std::size_t i = 0; i < 4; ++i) {
        QCOMPARE(out.cmdButton[i].value().left(), expected.buttonLefts[i]);
        QCOMPARE(out.cmdButton[i].value().top(), mainwin::kRowTop);
    }
}

void tst_MainLayout::searchBoxEndsBeforeTheButton_data() {
    QTest::addColumn<int>("clientWidth");
    QTest::addColumn<FindBoxPlacement>("findBox");
    for (int width : {8280, 12000, 19080, 30000}) {
        QTest::addRow("column, %d", width) << width << mainwin::kFindByColumn;
        QTest::addRow("contract, %d", width) << width << mainwin::kFindByContract;
    }
}

// In both search modes the value box ends 940 left of the bar's right edge, 80 before the
// search button.
void tst_MainLayout::searchBoxEndsBeforeTheButton() {
    QFETCH(int, clientWidth);
    QFETCH(FindBoxPlacement, findBox);
    const LayoutResult out =
        mainwin::layout(input(clientWidth + 120, 9000, clientWidth, 8400, 720, 2640, findBox));
    const QRect bar = out.fraFind.value();
    const QRect box = out.txtFind.value();
    QCOMPARE(box.left(), findBox.left);
    QCOMPARE(box.x() + box.width(), bar.width() - 940);
    QCOMPARE(out.cmdFind.value().x() - (box.x() + box.width()), 80);
}

void tst_MainLayout::controlsTooSmallToPlaceKeepTheirPlace() {
    // A toolbar taller than the window leaves no room for the tree and the grid; the layout
    // leaves them where they are and still places what fits.
    const LayoutResult out = mainwin::layout(input(8400, 6400, 8280, 5800, 5000, 2640));
    QVERIFY(!out.tvwManage);
    QVERIFY(!out.dgdmain);
    QVERIFY(!out.picMove);
    QCOMPARE(out.fraFind.value(), QRect(0, 4920, 8280, 600));
    QCOMPARE(out.cmdFind.value().left(), 7420);
    // Only the search box is too narrow in a window whose client is narrower than 6760.
    const LayoutResult narrow = mainwin::layout(input(8400, 6400, 6000, 5800, 720, 2640));
    QVERIFY(!narrow.txtFind);
    QVERIFY(narrow.cmdFind);
}

void tst_MainLayout::splitterLimit_data() {
    QTest::addColumn<int>("left");
    QTest::addColumn<int>("clientWidth");
    QTest::addColumn<int>("expected");
    QTest::newRow("released at 500") << 500 << 19080 << 2000;
    QTest::newRow("released left of the window") << -300 << 19080 << 2000;
    QTest::newRow("at the lower limit") << 2000 << 19080 << 2000;
    QTest::newRow("between the limits") << 5000 << 19080 << 5000;
    QTest::newRow("at the upper limit") << 12680 << 19080 << 12680;
    QTest::newRow("beyond the upper limit") << 15000 << 19080 << 12680;
    // A window of minimum outer width has a client about 8280 wide: the grid's share leaves
    // less than 2000 for the tree, and that limit wins from either side.
    QTest::newRow("minimum width, released at 500") << 500 << 8280 << 1880;
    QTest::newRow("minimum width, released at 1900") << 1900 << 8280 << 1880;
    QTest::newRow("minimum width, released at 3000") << 3000 << 8280 << 1880;
}

void tst_MainLayout::splitterLimit() {
    QFETCH(int, left);
    QFETCH(int, clientWidth);
    QFETCH(int, expected);
    QCOMPARE(mainwin::splitterLimit(left, clientWidth), expected);
}

QTEST_APPLESS_MAIN(tst_MainLayout)
#include "tst_mainlayout.moc"
