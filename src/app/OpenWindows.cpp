/*
 * Keeps the list of open windows and watches each one's activation. Closing and destruction both
 * end in remove, which schedules the last-window check when the list empties. The event filter
 * sends an activation on to another window when the activated one cannot take input.
 */
#include "app/OpenWindows.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>

namespace app {

void OpenWindows::add(QWidget* window) {
    if (window && !contains(window)) {
        windows_.append(window);
        window->installEventFilter(this);
    }
}

void OpenWindows::remove(QWidget* window) {
    const qsizetype before = windows_.size();
    // Cleared pointers go too: a widget being destroyed may already read as null here.
    windows_.removeIf([window](const QPointer<QWidget>& w) { return w.isNull() || w.data() == window; });
    // A second removal from an already empty list must not schedule another check.
    if (before > 0 && windows_.isEmpty()) {
        scheduleLastCheck();
    }
}

bool OpenWindows::contains(const QWidget* window) const {
    for (const QPointer<QWidget>& w : windows_) {
        if (w.data() == window) {
            return true;
        }
    }
    return false;
}

QList<QWidget*> OpenWindows::list() const {
    QList<QWidget*> out;
    for (const QPointer<QWidget>& w : windows_) {
        if (!w.isNull()) {
            out.append(w.data());
        }
    }
    return out;
}

int OpenWindows::count() const {
    return static_cast<int>(list().size());
}

bool OpenWindows::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::WindowActivate) {
        if (QWidget* target = windowToActivateFor(static_cast<QWidget*>(watched))) {
            // Once the window manager has done with this activation.
            QTimer::singleShot(0, target, [target] {
                // The target is also the timer's context, so nothing runs if it is destroyed
                // first; it may still have been hidden meanwhile.
                if (target->isVisible()) {
                    target->raise();
                    target->activateWindow();
                }
            });
        }
    }
    // The event is passed on, so the window still handles its own activation.
    return QObject::eventFilter(watched, event);
}

QWidget* OpenWindows::windowToActivateFor(const QWidget* activated) const {
    if (QWidget* modal = QApplication::activeModalWidget(); modal && modal != activated) {
        return modal;
    }
    if (activated->isEnabled()) {
        return nullptr;
    }
    const QList<QWidget*> open = list();
    // Newest first: with the main window disabled under two enabled, visible dialogs, the one
    // opened later is chosen.
    for (auto it = open.crbegin(); it != open.crend(); ++it) {
        if (*it != activated && (*it)->isVisible() && (*it)->isEnabled()) {
            return *it;
        }
    }
    return nullptr;
}

void OpenWindows::scheduleLastCheck() {
    QTimer::singleShot(0, this, [this] {
        // Counted again, since a window may have been added after the check was scheduled.
        if (count() == 0 && onLastClosed) {
            onLastClosed();
        }
    });
}

void registerWindow(OpenWindows& registry, QWidget* window) {
    registry.add(window);
    // The captured pointer is only compared, never followed, as the widget is being destroyed.
    QObject::connect(window, &QObject::destroyed, &registry,
                     [&registry, window] { registry.remove(window); });
}

}  // namespace app
