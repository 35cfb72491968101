/*
 * Converts between twips and pixels by scaling with the DPI and rounding to the nearest whole
 * number; the overloads without a DPI ask the primary screen on each call.
 */
#include "ui/Twips.h"

#include <QGuiApplication>
#include <QScreen>
#include <cmath>

namespace ui {

double logicalDpi() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    const double dpi = screen ? screen->logicalDotsPerInchX() : 96.0;
    // A zero from the screen would otherwise become a divisor in pixelsToTwips.
    return dpi > 0 ? dpi : 96.0;
}

int twipsToPixels(int twips, double dpi) {
    return static_cast<int>(std::lround(twips * dpi / kTwipsPerInch));
}
int pixelsToTwips(int pixels, double dpi) {
    return static_cast<int>(std::lround(pixels * kTwipsPerInch / dpi));
}

int twipsToPixels(int twips) {
    return twipsToPixels(twips, logicalDpi());
}
int pixelsToTwips(int pixels) {
    return pixelsToTwips(pixels, logicalDpi());
}

QRect twipsToPixels(const QRect& r) {
    // Position and size round separately: at 96 DPI an x of 8 and a width of 8 give 1 each, though
    // 16 twips give 1.
    return {twipsToPixels(r.x()), twipsToPixels(r.y()), twipsToPixels(r.width()), twipsToPixels(r.height())};
}
QRect pixelsToTwips(const QRect& r) {
    return {pixelsToTwips(r.x()), pixelsToTwips(r.y()), pixelsToTwips(r.width()), pixelsToTwips(r.height())};
}
QSize twipsToPixels(const QSize& s) {
    return {twipsToPixels(s.width()), twipsToPixels(s.height())};
}
QSize pixelsToTwips(const QSize& s) {
    return {pixelsToTwips(s.width()), pixelsToTwips(s.height())};
}

}  // namespace ui
