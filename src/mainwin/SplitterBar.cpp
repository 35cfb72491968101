/*
 * Fills the bar with one colour, at first the palette's window background, and repaints when it
 * changes.
 */
#include "mainwin/SplitterBar.h"

#include <QPainter>

namespace mainwin {

SplitterBar::SplitterBar(QWidget* parent) : QWidget(parent), color_(palette().color(QPalette::Window)) {
    setCursor(Qt::SizeHorCursor);
}

// frmInfo reads this colour back to tell whether a drag is under way.
void SplitterBar::setColor(const QColor& color) {
    if (color != color_) {
        color_ = color;
        update();
    }
}

void SplitterBar::paintEvent(QPaintEvent* event) {
    Q_UNUSED(event);
    QPainter painter(this);
    painter.fillRect(rect(), color_);
}

}  // namespace mainwin
