#pragma once

#include <QString>

#include "ui/Prompter.h"

class QWidget;

namespace ui {

// The "运行错误" box of an unexpected failure inside a command: "错误：" + number + CR LF +
// description, exclamation icon; detail (the engine's own message) on request. The window
// that shows it stays open.
void showRunError(Prompter& prompter, QWidget* parent, int code, const QString& description,
                  const QString& detail = {});
QString runErrorText(int code, const QString& description);

}  // namespace ui
