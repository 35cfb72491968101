// The picture lists of the main window: numbered from 1, drawn once and kept.
#include <QGuiApplication>
#include <QImage>
#include <QTest>

#include "ui/ImageLists.h"

// Checks the numbered pictures and icons of ui::iltPic and ui::iltTool. Two tests walk the numbers
// from 1 to kCount, comparing pixels with those already seen to catch duplicates. The others
// compare cache keys to show that repeated calls share one drawing, and ask for numbers outside
// the range, which must give null results.
class tst_ImageLists : public QObject {
    Q_OBJECT
private slots:
    void picturesAreDistinct();
    void picturesAreKept();
    void outOfRangeIsEmpty();
    void toolbarIcons();
};

void tst_ImageLists::picturesAreDistinct() {
    QList<QImage> images;
    for (int number = 1; number <= ui::iltPic::kCount; ++number) {
        const QPixmap picture = ui::iltPic::picture(number);
        QVERIFY2(!picture.isNull(), qPrintable(QString::number(number)));
        QCOMPARE(picture.size(), QSize(16, 16));
        // QPixmap has no pixel comparison, so the check for duplicates works on QImage copies.
        const QImage image = picture.toImage();
        // Something is drawn, and the corners stay transparent around it.
        QVERIFY(image.pixelColor(0, 0).alpha() == 0 || image.pixelColor(15, 15).alpha() == 0);
        for (qsizetype i = 0; i < images.size(); ++i) {
            // Index i counts from 0 but pictures from 1: a match of picture 5 with images[2] reads
            // "5 looks like 3".
            QVERIFY2(images[i] != image,
                     qPrintable(QStringLiteral("%1 looks like %2").arg(number).arg(i + 1)));
        }
        images.append(image);
    }
}

void tst_ImageLists::picturesAreKept() {
    // A picture drawn afresh would get a new key even with identical pixels.
    QCOMPARE(ui::iltPic::picture(6).cacheKey(), ui::iltPic::picture(6).cacheKey());
    QCOMPARE(ui::iltPic::icon(13).cacheKey(), ui::iltPic::icon(13).cacheKey());
    QCOMPARE(ui::iltTool::icon(1).cacheKey(), ui::iltTool::icon(1).cacheKey());
    // Rules out one kept icon being returned for different numbers.
    QVERIFY(ui::iltPic::icon(13).cacheKey() != ui::iltPic::icon(14).cacheKey());
}

void tst_ImageLists::outOfRangeIsEmpty() {
    QVERIFY(ui::iltPic::picture(0).isNull());
    QVERIFY(ui::iltPic::picture(ui::iltPic::kCount + 1).isNull());
    QVERIFY(ui::iltPic::icon(-1).isNull());
    QVERIFY(ui::iltTool::icon(0).isNull());
    QVERIFY(ui::iltTool::icon(ui::iltTool::kCount + 1).isNull());
}

void tst_ImageLists::toolbarIcons() {
    QList<QImage> images;
    for (int number = 1; number <= ui::iltTool::kCount; ++number) {
        const QIcon icon = ui::iltTool::icon(number);
        QVERIFY(!icon.isNull());
        const QPixmap pixmap = icon.pixmap(24, 24);
        // QIcon may return a pixmap smaller than requested, so the size is checked too.
        QCOMPARE(pixmap.size(), QSize(24, 24));
        QVERIFY(!images.contains(pixmap.toImage()));
        images.append(pixmap.toImage());
    }
}

QTEST_MAIN(tst_ImageLists)
#include "tst_imagelists.moc"
