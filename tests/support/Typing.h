// Typing into a box as a user does: ASCII as key presses, other characters (whole code
// points, beyond the BMP too) as an input method commits them, since QTest has no keys for
// them.
#pragma once

#include <QApplication>
#include <QInputMethodEvent>
#include <QTest>
#include <QWidget>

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
