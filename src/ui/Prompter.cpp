#include "ui/Prompter.h"

#include <QList>
#include <QMessageBox>
#include <QPointer>

#include "ui/WindowFrame.h"

namespace ui {

namespace {

// The windows showing a box now, once per box.
QList<QPointer<QWidget>>& windowsWithBoxes() {
    static QList<QPointer<QWidget>> windows;
    return windows;
}

}  // namespace

QString applicationTitle() {
    return QStringLiteral("Tavrell");
}

OpenBoxMark::OpenBoxMark(QWidget* parent) : window_(parent ? parent->window() : nullptr), marked_(parent) {
    if (marked_) {
        windowsWithBoxes().append(window_);
    }
}

OpenBoxMark::~OpenBoxMark() {
    // Its own entry; gone with its window, that entry is one of the null ones.
    QList<QPointer<QWidget>>& windows = windowsWithBoxes();
    if (const qsizetype i = marked_ ? windows.indexOf(window_) : -1; i >= 0) {
        windows.removeAt(i);
    }
}

bool hasOpenBox(const QWidget* window) {
    for (const QPointer<QWidget>& w : windowsWithBoxes()) {
        // Up the chain of owners: the box's window, the window that owns it, and so on.
        for (const QWidget* owner = w.data(); owner;
             owner = owner->parentWidget() ? owner->parentWidget()->window() : nullptr) {
            if (owner == window) {
                return true;
            }
        }
    }
    return false;
}

Prompter::Answer Prompter::ask(QWidget* parent, const QString& text, Buttons buttons, Icon icon) {
    return ask(parent, text, buttons, icon, applicationTitle());
}

Prompter::Answer QtPrompter::ask(QWidget* parent, const QString& text, Buttons buttons, Icon icon,
                                 const QString& title, const QString& detail) {
    const OpenBoxMark mark(parent);
    // On the heap and watched: should its parent go away all the same while it is open, the
    // box goes with it and exec returns, rather than being freed twice.
    QPointer<QMessageBox> box = new QMessageBox(parent);
    setDialogFrame(box, FrameBox::Close);
    box->setWindowTitle(title);
    // A text quotes names and paths as the user typed them or the database holds them: it is
    // shown as it is, never read as markup.
    box->setTextFormat(Qt::PlainText);
    box->setText(text);
    if (!detail.isEmpty()) {
        box->setDetailedText(detail);
    }
    switch (icon) {
        case Icon::None:
            box->setIcon(QMessageBox::NoIcon);
            break;
        case Icon::Information:
            box->setIcon(QMessageBox::Information);
            break;
        case Icon::Exclamation:
            box->setIcon(QMessageBox::Warning);
            break;
        case Icon::Error:
            box->setIcon(QMessageBox::Critical);
            break;
    }
    switch (buttons) {
        case Buttons::Ok:
            box->setStandardButtons(QMessageBox::Ok);
            break;
        case Buttons::OkCancel:
            box->setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
            box->setDefaultButton(QMessageBox::Ok);
            break;
        case Buttons::YesNo:
            box->setStandardButtons(QMessageBox::Yes | QMessageBox::No);
            box->setDefaultButton(QMessageBox::Yes);
            break;
    }
    const int pressed = box->exec();
    delete box.data();
    switch (pressed) {
        case QMessageBox::Ok:
            return Answer::Ok;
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
