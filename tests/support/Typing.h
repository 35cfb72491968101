// Typing into a box as a user does: ASCII as key presses, other characters (whole code
// points, beyond the BMP too) as an input method commits them, since QTest has no keys for
// them. Picking a drop-down's entry, a tab and a menu's item with the mouse, and closing a
// window as its title bar's button, 取消 or Esc does.
#pragma once

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QInputMethodEvent>
#include <QMenu>
#include <QMenuBar>
#include <QStyle>
#include <QStyleOptionComboBox>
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

// How a user closes a dialog, or asks one at work to stop.
enum class CloseBy { CancelButton, Esc, TitleBar };

inline void closeBy(QWidget* dialog, QAbstractButton* cancel, CloseBy how) {
    switch (how) {
        case CloseBy::CancelButton:
            QTest::mouseClick(cancel, Qt::LeftButton);
            break;
        case CloseBy::Esc:
            QTest::keyClick(dialog, Qt::Key_Escape);
            break;
        case CloseBy::TitleBar:
            closeByTitleBar(dialog);
            break;
    }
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
    // A box that takes typing opens its list from its arrow; a click on its text edits it.
    QPoint opener = box->rect().center();
    if (box->isEditable()) {
        QStyleOptionComboBox option;
        option.initFrom(box);
        option.editable = true;
        option.subControls = QStyle::SC_All;
        opener = box->style()
                     ->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, box)
                     .center();
    }
    QTest::mouseClick(box, Qt::LeftButton, {}, opener);
    QTRY_VERIFY(box->view()->isVisible());
    const QModelIndex entry = box->model()->index(index, box->modelColumn());
    box->view()->scrollTo(entry);
    const QRect rect = box->view()->visualRect(entry);
    const QPoint at = rect.center();
    // The hand comes to the entry from its side. A list that opens over its box puts the
    // current entry under the pointer, and a release there in the first moments after the
    // press that opened it is taken for the end of that press, not for a choice.
    QTest::mouseMove(box->view()->viewport(), QPoint(rect.left() + 2, at.y()));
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

// Chooses item of menu, a menu of the bar, as a hand does: a click on the menu's title in the
// bar opens it, a click on the item chooses it.
inline void chooseMenuItem(QMenuBar* bar, QMenu* menu, QAction* item) {
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(menu->menuAction()).center());
    QTRY_VERIFY(menu->isVisible());
    const QPoint at = menu->actionGeometry(item).center();
    QTest::mouseMove(menu, at);
    QTest::mouseClick(menu, Qt::LeftButton, {}, at);
    QTRY_VERIFY(!menu->isVisible());
}
