// Typing into a box as a user does: ASCII as key presses, other characters (whole code
// points, beyond the BMP too) as an input method commits them, since QTest has no keys for
// them. Picking a drop-down's entry and a tab with the mouse, and closing a window as its
// title bar's button does.
#pragma once

#include <QAbstractItemView>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QInputMethodEvent>
#include <QTabBar>
#include <QTabWidget>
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

// Picks entry index of a drop-down list as a hand does: a click shows the list, scrolled to
// the entry, and a click on the entry chooses it.
inline void pickEntry(QComboBox* box, int index) {
    QTest::mouseClick(box, Qt::LeftButton);
    QTRY_VERIFY(box->view()->isVisible());
    const QModelIndex entry = box->model()->index(index, box->modelColumn());
    box->view()->scrollTo(entry);
    const QPoint at = box->view()->visualRect(entry).center();
    QTest::mouseMove(box->view()->viewport(), at);
    QTest::mouseClick(box->view()->viewport(), Qt::LeftButton, {}, at);
    QTRY_VERIFY(!box->view()->isVisible());
    QCOMPARE(box->currentIndex(), index);
}

// Shows page index of a tab widget by a click on its tab.
inline void clickTab(QTabWidget* tabs, int index) {
    QTabBar* bar = tabs->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
    QCOMPARE(tabs->currentIndex(), index);
}
