#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <Qt>
#include <array>
#include <optional>

class QWidget;

namespace ui {

// The boxes on the title bar of a fixed-size dialog: a close box, or none at all. A fixed
// dialog never has a minimise or maximise box: minimised, it would hide with the disabled
// main window and leave nothing on the screen to go back to.
enum class FrameBox { None, Close };

// Gives window the flags of such a dialog and, under X11, tells the window manager the same in the terms it
// reads, each time the window is shown. Qt names only the functions in the Motif hints and
// leaves the decorations to the window manager, which then draws every box.
void setDialogFrame(QWidget* window, FrameBox box);
// Whether setDialogFrame gave window its frame, which the window manager is told of.
bool hasDialogFrame(const QWidget* window);

// What a dialog with flags asks of an X11 window manager: the five words of _MOTIF_WM_HINTS
// and the _NET_WM_WINDOW_TYPE list, most wanted first; nothing for a window that may be
// minimised or maximised, which Qt describes well enough. windowManager is the name the
// running window manager gives itself (_NET_WM_NAME of its check window).
struct X11Frame {
    std::array<quint32, 5> motif{};
    QList<QByteArray> types;
};
std::optional<X11Frame> x11Frame(Qt::WindowFlags flags, const QString& windowManager);

// The Motif hint bits used above.
namespace motif {
constexpr quint32 kFunctions = 1, kDecorations = 2;
constexpr quint32 kFuncAll = 1, kFuncResize = 2, kFuncMove = 4, kFuncMinimize = 8, kFuncMaximize = 16,
                  kFuncClose = 32;
constexpr quint32 kDecorAll = 1, kDecorBorder = 2, kDecorResizeH = 4, kDecorTitle = 8, kDecorMenu = 16,
                  kDecorMinimize = 32, kDecorMaximize = 64;
}  // namespace motif

}  // namespace ui
