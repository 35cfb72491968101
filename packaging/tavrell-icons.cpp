// Draws the program's picture as the desktop's icons: OUTDIR/hicolor/NxN/apps/tavrell.png.
#include <QDir>
#include <QGuiApplication>
#include <cstdio>

#include "ui/ImageLists.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: tavrell-icons OUTDIR\n");
        return 2;
    }
    // Must come before the QGuiApplication, which picks its platform plugin when constructed;
    // offscreen lets the tool draw without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QString out = QString::fromLocal8Bit(argv[1]);
    for (int pixels : {16, 22, 24, 32, 48, 64, 128, 256}) {
        const QString folder = QStringLiteral("%1/hicolor/%2x%2/apps").arg(out).arg(pixels);
        // mkpath also succeeds on an existing folder, so a rerun works; save takes the PNG format
        // from the suffix. The first failure ends the run, leaving smaller sizes written.
        if (!QDir().mkpath(folder) || !ui::programPicture(pixels).save(folder + QStringLiteral("/tavrell.png"))) {
            std::fprintf(stderr, "tavrell-icons: cannot write %s\n", qPrintable(folder));
            return 1;
        }
    }
    return 0;
}
