#pragma once

#include <QFont>
#include <QString>

class QApplication;
class QWidget;

namespace ui {

// A font of the window's own family first and a Simplified Chinese fallback after it, so
// that Simplified glyphs show whatever the locale.
QFont windowFont(const QString& family, double points);

// The application font, Qt's zh_CN translation of the standard buttons (是/否/确定/取消)
// and the program's look. Run once after the QApplication exists.
void applyApplicationStyle(QApplication& app);

// The program's visual style for one window when it loads (cosmetic).
void applyWindowStyle(QWidget* window);

}  // namespace ui
