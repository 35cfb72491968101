// The frame of every window the program makes: a fixed dialog has no minimise or maximise
// box, the sign-in and About window no box at all, in the flags Qt gets and in what the
// window manager is told under X11 (Openbox and the others read different hints).
#include <QTest>
#include <QWindow>

#include "EveryWindow.h"
#include "ui/WindowFrame.h"

using namespace Qt::StringLiterals;

namespace {

void checkFrame(const QWidget* window, bool fixedSize, bool closeBox) {
    using namespace ui::motif;
    const Qt::WindowFlags flags = window->windowFlags();
    if (!fixedSize) {
        // A window the user sizes keeps its boxes, as the platform draws them.
        QVERIFY(!ui::x11Frame(flags, u"Openbox"_s));
        return;
    }
    QCOMPARE(window->minimumSize(), window->maximumSize());
    QVERIFY(ui::hasDialogFrame(window));
    QVERIFY(!(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
    QCOMPARE(bool(flags & Qt::WindowCloseButtonHint), closeBox);
    for (const QString& manager : {u"Openbox"_s, u"KWin"_s, QString()}) {
        const std::optional<ui::X11Frame> frame = ui::x11Frame(flags, manager);
        QVERIFY2(frame, qPrintable(manager));
        const auto& [hintFlags, functions, decorations, input, status] = frame->motif;
        QCOMPARE(hintFlags, kFunctions | kDecorations);
        QCOMPARE(functions & (kFuncAll | kFuncResize | kFuncMinimize | kFuncMaximize), 0u);
        QCOMPARE(bool(functions & kFuncClose), closeBox);
        QCOMPARE(decorations & (kDecorAll | kDecorMinimize | kDecorMaximize | kDecorResizeH), 0u);
        QVERIFY(!frame->types.isEmpty());
        if (manager == u"Openbox"_s) {
            // Openbox puts a minimise box on every dialog but a menu-type one, and all its
            // boxes on any title bar.
            if (closeBox) {
                QCOMPARE(frame->types.first(), QByteArrayLiteral("_NET_WM_WINDOW_TYPE_MENU"));
            } else {
                QCOMPARE(decorations, kDecorBorder);
            }
        } else {
            QCOMPARE(frame->types.first(), QByteArrayLiteral("_NET_WM_WINDOW_TYPE_DIALOG"));
            QVERIFY(decorations & kDecorTitle);
        }
    }
}

}  // namespace

class tst_WindowFrames : public QObject {
    Q_OBJECT
private slots:
    void frames_data();
    void frames();
};

void tst_WindowFrames::frames_data() {
    QTest::addColumn<int>("window");  // in everyWindow(); -1: a message box
    for (int i = 0; i < everyWindow().size(); ++i) {
        QTest::newRow(qPrintable(everyWindow()[i].name)) << i;
    }
    QTest::newRow("message box") << -1;
}

void tst_WindowFrames::frames() {
    QFETCH(int, window);
    ListApp app;
    QPointer<frmInfo> w = openWindow(app);
    QVERIFY(w);
    if (window < 0) {
        bool checked = false;
        messageBox([&](QWidget* box) {
            checkFrame(box, true, true);
            checked = true;
        });
        QVERIFY(checked);
        return;
    }
    const OpenedWindow& opened = everyWindow()[window];
    QPointer<QWidget> shown = opened.open(app, w);
    QVERIFY(shown);
    QVERIFY(QTest::qWaitForWindowExposed(shown));
    checkFrame(shown, opened.fixedSize, opened.closeBox);
    closeEveryWindow(app);
}

QTEST_MAIN(tst_WindowFrames)
#include "tst_windowframes.moc"
