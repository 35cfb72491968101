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

protected:
    // A window that cannot take the keyboard now (disabled under an open dialog, or behind a
    // modal one) is activated by a click on it all the same; the activation goes back to the
    // window that can, so that what the user types next is not lost.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* windowToActivateFor(const QWidget* activated) const;
    void scheduleLastCheck();
    QList<QPointer<QWidget>> windows_;
};

// Adds a window now and removes it when it is destroyed. A window also removes itself
// (remove) from its closeEvent once it accepts the close, since a closed window may live
// on until deleteLater runs.
void registerWindow(OpenWindows& registry, QWidget* window);

}  // namespace app
