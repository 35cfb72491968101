// Tavrell: the records of a securities company's investor clients.
#include <QApplication>
#include <QIcon>
#include <QPixmap>
#include <QTimer>
#include <cstdio>
#include <cstring>

#include "app/InstanceGuard.h"
#include "app/Session.h"
#include "login/frmFirstStart.h"
#include "login/frmLogin.h"
#include "mainwin/frmInfo.h"
#include "notices/frmView.h"
#include "ui/FileChooser.h"
#include "ui/ImageLists.h"
#include "ui/Prompter.h"
#include "ui/Settings.h"
#include "ui/Style.h"

// Builds the shared state as locals, fills in the window factories, then runs Startup and the
// event loop. frmLogin keeps a reference to context, so these locals have to live until exec() has
// returned.
int main(int argc, char* argv[]) {
    // Answered before QApplication exists, so it works without a display; the match is exact, at
    // whatever position the argument stands.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("Tavrell %s\n", TAVRELL_VERSION);
            return 0;
        }
    }
    QApplication application(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Tavrell"));
    QApplication::setApplicationName(QStringLiteral("Tavrell"));
    // The open-window registry decides when the program ends: logout opens the login dialog
    // again as the main window goes.
    QApplication::setQuitOnLastWindowClosed(false);
    ui::applyApplicationStyle(application);
    {
        QIcon icon;
        // Several sizes let Qt pick a near one instead of scaling a single picture; QPixmap needs
        // the QApplication made above.
        for (int pixels : {16, 32, 48, 64, 128, 256}) {
            icon.addPixmap(QPixmap::fromImage(ui::programPicture(pixels)));
        }
        QApplication::setWindowIcon(icon);
    }

    const app::DatabaseLocation location =
        app::databaseLocation(QApplication::arguments(), QApplication::applicationDirPath(), app::installedBinDir());
    app::SessionState session;
    ui::QtPrompter prompter;
    ui::QtFileChooser files;
    ui::QtDesktopOpener desktop;
    ui::Settings settings;
    app::OpenWindows windows;
    app::InstanceGuard guard;
    app::AppContext context{session,
                            {prompter, files, desktop, settings},
                            windows,
                            {},
                            &guard,
                            location.path,
                            [] { QApplication::exit(0); },
                            location.given};
    // The factories capture context by reference, so they are set once it exists and before
    // Startup receives it. Logout in frmInfo passes the same context to Startup again, so they
    // serve later sign-ins too.
    context.factory.showLogin = [&context] { (new frmLogin(context))->show(); };
    context.factory.showFirstStart = [&context] { (new frmFirstStart(context))->show(); };
    context.factory.showMainWindow = [&context] { frmInfo::open(context); };
    context.factory.showNoticeViewer = [&context](app::MainWindowLink* mainWindow) {
        notices::showNoticeViewer(context, mainWindow);
    };
    windows.onLastClosed = [] { QApplication::quit(); };

    // Another running instance ends this one with status 1 before the event loop starts.
    if (app::Startup(context) == app::StartupResult::AlreadyRunning) {
        return 1;
    }
    // Blocks until a callback above calls exit(0) or quit(); exitStatus then gets the session as
    // the run left it.
    const int status = QApplication::exec();
    return app::exitStatus(session, status);
}
