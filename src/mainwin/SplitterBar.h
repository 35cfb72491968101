#pragma once

#include <QColor>
#include <QWidget>

namespace mainwin {

// The borderless bar between the branch tree and the customer grid. It only paints itself
// in its colour; the main window drags it.
class SplitterBar : public QWidget {
    Q_OBJECT
public:
    explicit SplitterBar(QWidget* parent = nullptr);

    QColor color() const { return color_; }
    void setColor(const QColor& color);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor color_;
};

}  // namespace mainwin
