#include "ui/Prompter.h"

#include <QMessageBox>

namespace ui {

QString applicationTitle() {
    return QStringLiteral("Tavrell");
}

Prompter::Answer Prompter::ask(QWidget* parent, const QString& text, Buttons buttons, Icon icon) {
    return ask(parent, text, buttons, icon, applicationTitle());
}

Prompter::Answer QtPrompter::ask(QWidget* parent, const QString& text, Buttons buttons, Icon icon,
                                 const QString& title) {
    QMessageBox box(parent);
    box.setWindowTitle(title);
    box.setText(text);
    switch (icon) {
        case Icon::None:
            box.setIcon(QMessageBox::NoIcon);
            break;
        case Icon::Information:
            box.setIcon(QMessageBox::Information);
            break;
        case Icon::Exclamation:
            box.setIcon(QMessageBox::Warning);
            break;
        case Icon::Error:
            box.setIcon(QMessageBox::Critical);
            break;
    }
    switch (buttons) {
        case Buttons::Ok:
            box.setStandardButtons(QMessageBox::Ok);
            break;
        case Buttons::OkCancel:
            box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
            box.setDefaultButton(QMessageBox::Ok);
            break;
        case Buttons::YesNo:
            box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
            box.setDefaultButton(QMessageBox::Yes);
            break;
    }
    switch (box.exec()) {
        case QMessageBox::Yes:
            return Answer::Yes;
        case QMessageBox::No:
            return Answer::No;
        case QMessageBox::Cancel:
            return Answer::Cancel;
        default:
            return buttons == Buttons::YesNo ? Answer::No
                                             : (buttons == Buttons::OkCancel ? Answer::Cancel : Answer::Ok);
    }
}

}  // namespace ui
