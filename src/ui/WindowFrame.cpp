#include "ui/WindowFrame.h"

#include <xcb/xcb.h>

#include <QtGui/qguiapplication_platform.h>
#include <QEvent>
#include <QGuiApplication>
#include <QHash>
#include <QObject>
#include <QWidget>
#include <cstring>
#include <memory>

namespace ui {

namespace {

constexpr Qt::WindowFlags kBoxFlags = Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint |
                                      Qt::WindowCloseButtonHint | Qt::WindowSystemMenuHint |
                                      Qt::WindowContextHelpButtonHint;

xcb_connection_t* x11Connection() {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        return nullptr;
    }
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

// An atom's number, asked of the X server once: each asking waits for its answer, and a
// dialog's show needs several. Windows are shown on the window's thread alone.
xcb_atom_t atom(xcb_connection_t* c, const QByteArray& name) {
    static QHash<QByteArray, xcb_atom_t> known;
    if (const auto it = known.constFind(name); it != known.cend()) {
        return *it;
    }
    const xcb_intern_atom_cookie_t cookie = xcb_intern_atom(c, 0, quint16(name.size()), name.constData());
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&free)> reply(xcb_intern_atom_reply(c, cookie, nullptr),
                                                                    &free);
    if (!reply) {
        return XCB_ATOM_NONE;
    }
    known.insert(name, reply->atom);
    return reply->atom;
}

// One property of a window as bytes, empty when it is not there.
QByteArray property(xcb_connection_t* c, xcb_window_t window, xcb_atom_t name, xcb_atom_t type) {
    const xcb_get_property_cookie_t cookie = xcb_get_property(c, 0, window, name, type, 0, 1024);
    std::unique_ptr<xcb_get_property_reply_t, decltype(&free)> reply(
        xcb_get_property_reply(c, cookie, nullptr), &free);
    if (!reply || reply->type == XCB_ATOM_NONE) {
        return {};
    }
    return QByteArray(static_cast<const char*>(xcb_get_property_value(reply.get())),
                      xcb_get_property_value_length(reply.get()));
}

// The running window manager's name, as it gives it on its check window (EWMH).
QString windowManagerName(xcb_connection_t* c, xcb_window_t root) {
    const QByteArray check = property(c, root, atom(c, "_NET_SUPPORTING_WM_CHECK"), XCB_ATOM_WINDOW);
    if (check.size() < 4) {
        return {};
    }
    xcb_window_t wm = 0;
    memcpy(&wm, check.constData(), sizeof wm);
    return QString::fromUtf8(property(c, wm, atom(c, "_NET_WM_NAME"), atom(c, "UTF8_STRING")));
}

void writeFrame(QWidget* window) {
    xcb_connection_t* c = x11Connection();
    if (!c || !window->internalWinId()) {
        return;
    }
    if (!x11Frame(window->windowFlags(), {})) {
        return;  // a window that keeps its frame, whatever the window manager
    }
    const xcb_setup_t* setup = xcb_get_setup(c);
    const xcb_window_t root = xcb_setup_roots_iterator(setup).data->root;
    const std::optional<X11Frame> frame = x11Frame(window->windowFlags(), windowManagerName(c, root));
    if (!frame) {
        return;
    }
    const auto id = static_cast<xcb_window_t>(window->internalWinId());
    const xcb_atom_t motifHints = atom(c, "_MOTIF_WM_HINTS");
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, motifHints, motifHints, 32, 5, frame->motif.data());
    QList<xcb_atom_t> types;
    for (const QByteArray& type : frame->types) {
        types.append(atom(c, type));
    }
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, atom(c, "_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 32,
                        quint32(types.size()), types.constData());
    xcb_flush(c);
}

// Writes the frame once Qt has made the native window and before it is mapped: the show
// event comes between the two, and a window manager reads these when it maps a window.
class FrameWriter : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && watched == parent()) {
            auto* window = static_cast<QWidget*>(watched);
            writeFrame(window);
            // A window the user opens takes the keyboard however it was opened; Qt asks the
            // window manager once the window is on the screen.
            window->activateWindow();
        }
        return false;
    }
};

const QString& writerName() {
    static const QString name = QStringLiteral("frameWriter");
    return name;
}

Qt::WindowFlags dialogFlags(FrameBox box) {
    Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (box == FrameBox::Close) {
        flags |= Qt::WindowCloseButtonHint;
    }
    return flags;
}

}  // namespace

bool hasDialogFrame(const QWidget* window) {
    return window->findChild<QObject*>(writerName(), Qt::FindDirectChildrenOnly);
}

void setDialogFrame(QWidget* window, FrameBox box) {
    window->setWindowFlags((window->windowFlags() & ~(kBoxFlags | Qt::WindowType_Mask)) | dialogFlags(box));
    if (!hasDialogFrame(window)) {
        const QString& name = writerName();
        auto* writer = new FrameWriter(window);
        writer->setObjectName(name);
        window->installEventFilter(writer);
    }
}

std::optional<X11Frame> x11Frame(Qt::WindowFlags flags, const QString& windowManager) {
    using namespace motif;
    if (flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint) ||
        !(flags & Qt::CustomizeWindowHint) || !(flags & Qt::WindowTitleHint)) {
        return std::nullopt;
    }
    const bool close = flags & Qt::WindowCloseButtonHint;
    X11Frame frame;
    frame.motif = {kFunctions | kDecorations, kFuncMove | (close ? kFuncClose : 0u),
                   kDecorBorder | kDecorTitle | (close ? kDecorMenu : 0u), 0, 0};
    frame.types = {QByteArrayLiteral("_NET_WM_WINDOW_TYPE_DIALOG"),
                   QByteArrayLiteral("_NET_WM_WINDOW_TYPE_NORMAL")};
    // Openbox reads of the Motif decorations only whether there is a title bar at all, and
    // puts a minimise box on every dialog; it leaves that box, and the maximise box, off a
    // window of the menu type alone. A window without a close box gets no title bar there.
    if (windowManager.compare(QLatin1String("Openbox"), Qt::CaseInsensitive) == 0) {
        if (close) {
            frame.types.prepend(QByteArrayLiteral("_NET_WM_WINDOW_TYPE_MENU"));
        } else {
            frame.motif[2] = kDecorBorder;
        }
    }
    return frame;
}

}  // namespace ui
