/*
 * Joins a failure's number and description into a two-line text and shows it through the caller's
 * Prompter with a single OK button, ignoring the answer.
 */
#include "ui/ErrorBox.h"

namespace ui {

QString runErrorText(int code, const QString& description) {
    return QStringLiteral("错误：") + QString::number(code) + QStringLiteral("\r\n") + description;
}

void showRunError(Prompter& prompter, QWidget* parent, int code, const QString& description,
                  const QString& detail) {
    prompter.ask(parent, runErrorText(code, description), Prompter::Buttons::Ok, Prompter::Icon::Exclamation,
                 QStringLiteral("运行错误"), detail);
}

}  // namespace ui
