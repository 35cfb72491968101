#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>

namespace app {

// The program's open windows, in opening order. A window is added when it opens and
// removed when it has closed (or is destroyed). When the last one has gone the program
// ends (onLastClosed), checked once control returns to the event loop, so a window that
// opens in the same step (logout opening the login dialog) keeps it running.
class OpenWindows : public QObject {
    Q_OBJECT
public:
    void add(QWidget* window);
    void remove(QWidget* window);
    bool contains(const QWidget* window) const;
    QList<QWidget*> list() const;  // opening order
    int count() const;

    std::function<void()> onLastClosed;

private:
    void scheduleLastCheck();
    QList<QPointer<QWidget>> windows_;
};

// Registers a window for its lifetime: added now, removed when its close is accepted.
// Windows call it in their constructor; an accepted close removes them through the event
// filter this installs.
void registerWindow(OpenWindows& registry, QWidget* window);

}  // namespace app
