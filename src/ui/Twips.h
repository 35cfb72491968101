#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

namespace ui {

// Geometry of the windows is given in twips, 1/1440 inch, converted with the screen's
// logical DPI (96 on a standard desktop, so 15 twips a pixel).
constexpr int kTwipsPerInch = 1440;

double logicalDpi();  // of the primary screen; 96 when there is none
int twipsToPixels(int twips);
int pixelsToTwips(int pixels);
QRect twipsToPixels(const QRect& twips);
QRect pixelsToTwips(const QRect& pixels);
QSize twipsToPixels(const QSize& twips);
QSize pixelsToTwips(const QSize& pixels);

// Gives a widget its designed place and size in twips; returns it, so that a control can be
// made and placed in one step.
template <typename W>
W* placeTwips(W* widget, int left, int top, int width, int height) {
    widget->setGeometry(twipsToPixels(QRect(left, top, width, height)));
    return widget;
}

// With an explicit DPI, for tests and for layout maths that must not depend on a screen.
int twipsToPixels(int twips, double dpi);
int pixelsToTwips(int pixels, double dpi);

}  // namespace ui
