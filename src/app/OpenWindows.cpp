#include "app/OpenWindows.h"

#include <QTimer>

namespace app {

void OpenWindows::add(QWidget* window) {
    if (window && !contains(window)) {
        windows_.append(window);
    }
}

void OpenWindows::remove(QWidget* window) {
    const qsizetype before = windows_.size();
    windows_.removeIf([window](const QPointer<QWidget>& w) { return w.isNull() || w.data() == window; });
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

void OpenWindows::scheduleLastCheck() {
    QTimer::singleShot(0, this, [this] {
        if (count() == 0 && onLastClosed) {
            onLastClosed();
        }
    });
}

void registerWindow(OpenWindows& registry, QWidget* window) {
    registry.add(window);
    QObject::connect(window, &QObject::destroyed, &registry,
                     [&registry, window] { registry.remove(window); });
}

}  // namespace app
