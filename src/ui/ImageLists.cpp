/*
 * Paints the numbered pictures with QPainter and hands them out as pixmaps and icons. A lookup
 * checks the number, takes the drawing and level from a table and asks the cache; on a miss,
 * render prepares a transparent pixmap and draw calls the matching function. Both lists share one
 * pixmap store but keep separate icon stores. programPicture goes straight to draw and bypasses
 * the cache. The cache has no lock and holds pixmaps, so the lookups belong on the GUI thread.
 */
#include "ui/ImageLists.h"

#include <QColor>
#include <QCoreApplication>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QRectF>

// The pictures are drawn once, on a 16 by 16 grid scaled to the size asked for, and kept.
namespace ui {

namespace {

// The value becomes part of the cache key and selects the case in draw. That switch has no
// default, so a value without a case would leave the picture fully transparent.
enum class Drawing {
    Company,
    Folder,
    Branches,
    Table,
    CompanyInfo,
    Users,
    Backup,
    Export,
    Search,
    Edit,
};

const QColor kOutline(60, 60, 70);

// The five branch levels, from the top level down.
const QColor kLevelColours[5] = {
    QColor(240, 196, 60),  // level 1: yellow
    QColor(90, 170, 80),   // level 2: green
    QColor(70, 130, 210),  // level 3: blue
    QColor(225, 110, 60),  // level 4: orange
    QColor(150, 90, 190),  // level 5: violet
};

void drawPerson(QPainter& p, QPointF head, qreal scale, const QColor& colour) {
    p.setPen(QPen(kOutline, 0.6));
    p.setBrush(colour);
    p.drawEllipse(head, 1.7 * scale, 1.7 * scale);
    QPainterPath body;
    const qreal top = head.y() + 2.0 * scale;
    body.moveTo(head.x() - 3.2 * scale, top + 4.0 * scale);
    body.quadTo(head.x() - 3.0 * scale, top, head.x(), top);
    body.quadTo(head.x() + 3.0 * scale, top, head.x() + 3.2 * scale, top + 4.0 * scale);
    body.closeSubpath();
    p.drawPath(body);
}

void drawFolder(QPainter& p, const QColor& colour) {
    p.setPen(QPen(colour.darker(170), 0.8));
    // The back goes first; the front rectangle then covers it from y 6.0 down, leaving the tab and
    // a darker strip visible. Both shades and the outline derive from the one colour given.
    p.setBrush(colour.darker(115));
    QPainterPath back;
    back.moveTo(1.5, 3.0);
    back.lineTo(6.0, 3.0);
    back.lineTo(7.5, 4.5);
    back.lineTo(14.5, 4.5);
    back.lineTo(14.5, 13.5);
    back.lineTo(1.5, 13.5);
    back.closeSubpath();
    p.drawPath(back);
    p.setBrush(colour);
    p.drawRect(QRectF(1.5, 6.0, 13.0, 7.5));
}

void drawCompany(QPainter& p) {
    p.setPen(QPen(kOutline, 0.8));
    p.setBrush(QColor(120, 150, 190));
    p.drawRect(QRectF(3.0, 3.5, 10.0, 11.0));
    p.setBrush(QColor(200, 60, 50));
    p.drawPolygon(QPolygonF({QPointF(2.0, 4.0), QPointF(8.0, 0.8), QPointF(14.0, 4.0)}));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(250, 240, 170));
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
            // The last column spans x 10.1 to 11.7, inside the wall's edge at 13.0; the last row
            // spans y 10.4 to 11.9, just above the door at 12.2.
            p.drawRect(QRectF(4.3 + col * 2.9, 5.2 + row * 2.6, 1.6, 1.5));
        }
    }
    p.setBrush(QColor(90, 60, 40));
    p.drawRect(QRectF(7.0, 12.2, 2.0, 2.3));
}

void drawBranches(QPainter& p) {
    p.setPen(QPen(kOutline, 0.9));
    // The trunk starts at the lower edge of the top box (y 5.5) and the arms end at the left edges
    // of the other two (x 8.0), so moving a box means moving these ends too.
    p.drawLine(QPointF(4.0, 5.5), QPointF(4.0, 12.5));
    p.drawLine(QPointF(4.0, 8.5), QPointF(8.0, 8.5));
    p.drawLine(QPointF(4.0, 12.5), QPointF(8.0, 12.5));
    p.setBrush(kLevelColours[0]);
    p.drawRect(QRectF(1.5, 1.5, 5.0, 4.0));
    p.setBrush(kLevelColours[1]);
    p.drawRect(QRectF(8.0, 6.5, 6.5, 4.0));
    p.setBrush(kLevelColours[2]);
    p.drawRect(QRectF(8.0, 10.8, 6.5, 4.0));
}

void drawTable(QPainter& p) {
    p.setPen(QPen(kOutline, 0.8));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(1.5, 2.5, 13.0, 11.0));
    p.setBrush(QColor(90, 140, 200));
    p.drawRect(QRectF(1.5, 2.5, 13.0, 2.8));
    // Between the header's edge at 5.3 and the frame's at 13.5, these two lines make three rows of
    // about 2.7 units.
    for (qreal y : {8.0, 10.7}) {
        p.drawLine(QPointF(1.5, y), QPointF(14.5, y));
    }
    p.drawLine(QPointF(6.0, 2.5), QPointF(6.0, 13.5));
    p.drawLine(QPointF(10.3, 2.5), QPointF(10.3, 13.5));
}

// The shared base of drawCompanyInfo and drawExport. It leaves its own pen and brush set on the
// painter, so a caller sets new ones before drawing on top.
void drawSheet(QPainter& p, const QColor& paper) {
    p.setPen(QPen(kOutline, 0.8));
    p.setBrush(paper);
    QPainterPath sheet;
    sheet.moveTo(2.5, 1.5);
    sheet.lineTo(9.5, 1.5);
    sheet.lineTo(12.5, 4.5);
    sheet.lineTo(12.5, 14.5);
    sheet.lineTo(2.5, 14.5);
    sheet.closeSubpath();
    p.drawPath(sheet);
    p.drawLine(QPointF(9.5, 1.5), QPointF(9.5, 4.5));
    p.drawLine(QPointF(9.5, 4.5), QPointF(12.5, 4.5));
}

void drawCompanyInfo(QPainter& p) {
    drawSheet(p, Qt::white);
    p.setPen(QPen(QColor(150, 150, 160), 0.8));
    for (qreal y : {4.5, 6.5}) {
        p.drawLine(QPointF(4.0, y), QPointF(8.5, y));
    }
    p.setPen(QPen(QColor(30, 90, 170), 0.8));
    p.setBrush(QColor(60, 130, 220));
    p.drawEllipse(QPointF(10.5, 11.0), 4.2, 4.2);
    p.setPen(QPen(Qt::white, 1.4, Qt::SolidLine, Qt::RoundCap));
    // The round cap turns this single point into a dot 1.4 units wide, above the stem of the "i".
    p.drawPoint(QPointF(10.5, 8.9));
    p.drawLine(QPointF(10.5, 10.5), QPointF(10.5, 13.2));
}

void drawUsers(QPainter& p) {
    // The smaller figure is drawn first so that the larger one overlaps it and appears in front.
    drawPerson(p, QPointF(10.5, 3.5), 0.95, QColor(120, 170, 90));
    drawPerson(p, QPointF(6.0, 5.5), 1.15, QColor(70, 130, 210));
}

void drawBackup(QPainter& p) {
    const QColor body(150, 160, 175);
    p.setPen(QPen(kOutline, 0.8));
    p.setBrush(body);
    p.drawRect(QRectF(1.5, 3.0, 9.5, 10.0));
    p.drawEllipse(QRectF(1.5, 11.0, 9.5, 4.0));
    p.setPen(Qt::NoPen);
    // Without an outline, this rectangle hides the body's bottom edge and the upper half of the
    // lower ellipse, so the two shapes read as one cylinder.
    p.drawRect(QRectF(1.9, 11.0, 8.7, 2.1));
    p.setPen(QPen(kOutline, 0.8));
    p.setBrush(body.lighter(125));
    p.drawEllipse(QRectF(1.5, 1.0, 9.5, 4.0));
    // The arrow of the copy going out and coming back.
    p.setPen(QPen(QColor(40, 150, 60), 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    QPainterPath arc;
    arc.moveTo(9.0, 7.0);
    arc.quadTo(15.0, 7.0, 14.0, 12.5);
    p.drawPath(arc);
    p.setBrush(QColor(40, 150, 60));
    p.setPen(QPen(QColor(40, 150, 60), 0.6));
    p.drawPolygon(QPolygonF({QPointF(11.5, 11.5), QPointF(14.0, 15.0), QPointF(15.8, 11.0)}));
}

void drawExport(QPainter& p) {
    drawSheet(p, QColor(225, 245, 225));
    p.setPen(QPen(QColor(60, 140, 70), 0.7));
    for (qreal y : {6.5, 9.0, 11.5}) {
        p.drawLine(QPointF(3.5, y), QPointF(9.0, y));
    }
    const QColor arrow(200, 90, 30);
    p.setPen(QPen(arrow, 0.6));
    p.setBrush(arrow);
    p.drawPolygon(QPolygonF({QPointF(7.5, 8.3), QPointF(11.0, 8.3), QPointF(11.0, 6.0), QPointF(15.5, 9.8),
                             QPointF(11.0, 13.6), QPointF(11.0, 11.3), QPointF(7.5, 11.3)}));
}

void drawSearch(QPainter& p) {
    p.setPen(QPen(QColor(90, 60, 40), 2.4, Qt::SolidLine, Qt::RoundCap));
    // The handle comes before the lens: its round cap reaches back inside the rim, and the lens
    // then covers that part.
    p.drawLine(QPointF(10.0, 10.0), QPointF(14.2, 14.2));
    p.setPen(QPen(kOutline, 1.3));
    p.setBrush(QColor(200, 230, 250));
    p.drawEllipse(QPointF(6.5, 6.5), 4.6, 4.6);
    p.setPen(QPen(Qt::white, 1.0, Qt::SolidLine, Qt::RoundCap));
    // drawArc takes sixteenths of a degree, counter-clockwise from three o'clock, so the highlight
    // runs from 100 to 170 degrees, at the upper left.
    p.drawArc(QRectF(3.6, 3.6, 5.8, 5.8), 100 * 16, 70 * 16);
}

void drawEdit(QPainter& p) {
    p.save();
    p.translate(8.0, 8.0);
    // The pencil is laid out flat around the origin with its tip at (-7.5, 0). Turned and shifted,
    // the tip lands near (2.7, 13.3), at the lower left.
    p.rotate(-45.0);
    p.setPen(QPen(kOutline, 0.7));
    p.setBrush(QColor(240, 190, 60));
    p.drawRect(QRectF(-4.5, -1.6, 8.0, 3.2));
    p.setBrush(QColor(230, 120, 140));
    p.drawRect(QRectF(3.5, -1.6, 2.2, 3.2));
    p.setBrush(QColor(240, 220, 180));
    p.drawPolygon(QPolygonF({QPointF(-4.5, -1.6), QPointF(-7.5, 0.0), QPointF(-4.5, 1.6)}));
    p.setBrush(kOutline);
    p.drawPolygon(QPolygonF({QPointF(-6.5, -0.55), QPointF(-7.5, 0.0), QPointF(-6.5, 0.55)}));
    // The line under the pencil is given in plain grid coordinates, so the shift and rotation must
    // be undone first.
    p.restore();
    p.setPen(QPen(QColor(70, 130, 210), 1.0));
    p.drawLine(QPointF(1.0, 15.0), QPointF(9.0, 15.0));
}

void draw(QPainter& p, Drawing drawing, int level) {
    switch (drawing) {
        case Drawing::Company:
            drawCompany(p);
            break;
        case Drawing::Folder:
            // This is the one case that reads level, which must be 1 to 5 here. Table entries
            // without a level hold 0, which would index before the array.
            drawFolder(p, kLevelColours[level - 1]);
            if (level == 5) {
                // The lowest level also stands for a client.
                drawPerson(p, QPointF(10.5, 7.4), 0.9, QColor(250, 235, 200));
            }
            break;
        case Drawing::Branches:
            drawBranches(p);
            break;
        case Drawing::Table:
            drawTable(p);
            break;
        case Drawing::CompanyInfo:
            drawCompanyInfo(p);
            break;
        case Drawing::Users:
            drawUsers(p);
            break;
        case Drawing::Backup:
            drawBackup(p);
            break;
        case Drawing::Export:
            drawExport(p);
            break;
        case Drawing::Search:
            drawSearch(p);
            break;
        case Drawing::Edit:
            drawEdit(p);
            break;
    }
}

QPixmap render(Drawing drawing, int level, int pixels) {
    QPixmap pixmap(pixels, pixels);
    // A new pixmap's contents are undefined, so it has to be cleared before anything is painted.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // At 32 pixels one grid unit becomes 2 pixels, so the grid's centre (8, 8) lands on (16, 16).
    p.scale(pixels / 16.0, pixels / 16.0);
    draw(p, drawing, level);
    return pixmap;
}

struct Picture {
    Drawing drawing;
    int level = 0;
};

// iltPic by number, from 1.
const Picture kPictures[iltPic::kCount] = {
    {Drawing::Company},     {Drawing::Folder, 1}, {Drawing::Folder, 2}, {Drawing::Folder, 3},
    {Drawing::Folder, 4},   {Drawing::Folder, 5}, {Drawing::Branches},  {Drawing::Table},
    {Drawing::CompanyInfo}, {Drawing::Users},     {Drawing::Backup},    {Drawing::Export},
    {Drawing::Search},      {Drawing::Edit},
};

// iltTool by number, from 1: 证券公司, 营业厅, 数据, 备份, 导出.
const Picture kTools[iltTool::kCount] = {
    {Drawing::Company}, {Drawing::Branches}, {Drawing::Table}, {Drawing::Backup}, {Drawing::Export},
};

// The pictures live as long as the application: they are released with it, since pixmaps
// must not outlive the QGuiApplication.
struct Cache {
    QHash<quint64, QPixmap> pixmaps;
    // The icon stores are separate because both lists number from 1: number 2 is a folder in
    // iltPic but the branches in iltTool.
    QHash<int, QIcon> picIcons;
    QHash<int, QIcon> toolIcons;
};
Cache* cacheInstance = nullptr;

void releaseCache() {
    delete cacheInstance;
    // Back to null, so that a later cache() call would build a new Cache instead of using the
    // freed one.
    cacheInstance = nullptr;
}

Cache& cache() {
    if (!cacheInstance) {
        cacheInstance = new Cache;
        // Runs once per Cache, when it is made; Qt calls the routine as the application object is
        // destroyed.
        qAddPostRoutine(releaseCache);
    }
    return *cacheInstance;
}

QPixmap cached(const Picture& picture, int pixels) {
    auto& pixmaps = cache().pixmaps;
    // Pixels take the low 20 bits, level the next 20 and the drawing the rest, so a size must stay
    // below 1,048,576. Folder level 3 at 32 pixels gives (1 << 40) | (3 << 20) | 32.
    const quint64 key = (quint64(picture.drawing) << 40) | (quint64(picture.level) << 20) | quint64(pixels);
    auto it = pixmaps.constFind(key);
    if (it == pixmaps.constEnd()) {
        it = pixmaps.insert(key, render(picture.drawing, picture.level, pixels));
    }
    return *it;
}

// The key is the number alone, without the size, so one store must always be used with the same
// pixels value.
QIcon cachedIcon(QHash<int, QIcon>& icons, int number, const Picture& picture, int pixels) {
    auto it = icons.constFind(number);
    if (it == icons.constEnd()) {
        QIcon icon;
        icon.addPixmap(cached(picture, pixels));
        // The doubled size lets QIcon serve high-density screens without enlarging the small
        // pixmap: 16 and 32 for iltPic, 24 and 48 for iltTool.
        icon.addPixmap(cached(picture, pixels * 2));
        it = icons.insert(number, icon);
    }
    return *it;
}

}  // namespace

// Paints a new image on each call. Level 0 is fine here because the company drawing ignores it.
QImage programPicture(int pixels) {
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(pixels / 16.0, pixels / 16.0);
    draw(p, Drawing::Company, 0);
    return image;
}

namespace iltPic {

QPixmap picture(int number) {
    if (number < 1 || number > kCount) {
        return {};
    }
    // Numbers start at 1 and the table at 0. The 16-pixel pixmap is the same cache entry that
    // icon() uses for this number.
    return cached(kPictures[number - 1], 16);
}

QIcon icon(int number) {
    if (number < 1 || number > kCount) {
        return {};
    }
    return cachedIcon(cache().picIcons, number, kPictures[number - 1], 16);
}

}  // namespace iltPic

namespace iltTool {

QIcon icon(int number) {
    if (number < 1 || number > kCount) {
        return {};
    }
    return cachedIcon(cache().toolIcons, number, kTools[number - 1], 24);
}

}  // namespace iltTool

}  // namespace ui
