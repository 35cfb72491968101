// Typing into a box as a user does: ASCII as key presses, other characters (whole code
// points, beyond the BMP too) as an input method commits them, since QTest has no keys for
// them. And closing a window as its title bar's button does.
#pragma once

#include <QApplication>
#include <QCloseEvent>
#include <QInputMethodEvent>
#include <QTest>
#include <QWidget>
#include <QWindow>

// The close event the title bar's button and Alt+F4 send: to the window, as the window
// manager's request arrives, not a call of the widget's close().
inline void closeByTitleBar(QWidget* window) {
    QCloseEvent request;
    QCoreApplication::sendEvent(window->windowHandle(), &request);
}

inline void typeText(QWidget* box, const QString& text) {
    for (const char32_t code : text.toUcs4()) {
        const QString ch = QString::fromUcs4(&code, 1);
        if (code < 0x80) {
            QTest::keyClicks(box, ch);
        } else {
            QInputMethodEvent commit;
            commit.setCommitString(ch);
            QApplication::sendEvent(box, &commit);
        }
    }
}
