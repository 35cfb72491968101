#pragma once

#include <QString>
#include <functional>

#include "app/OpenWindows.h"
#include "app/SessionState.h"

namespace ui {
class Prompter;
class FileChooser;
class DesktopOpener;
class Settings;
}  // namespace ui

namespace app {

class InstanceGuard;
class MainWindowLink;

// The services every window uses; the program passes the Qt implementations, tests their
// fakes.
struct Services {
    ui::Prompter& prompter;
    ui::FileChooser& fileChooser;
    ui::DesktopOpener& desktop;
    ui::Settings& settings;
};

// How app-level code opens the windows that live in feature folders; main() wires these.
struct WindowFactory {
    std::function<void()> showLogin;       // a new frmLogin, not modal
    std::function<void()> showFirstStart;  // a new frmFirstStart: no database where it is kept
    std::function<void()> showMainWindow;  // a new frmInfo, not modal
    // The notices, shown modally once after each sign-in over the main window; none shows
    // nothing (the program always sets it; window tests that are not about it leave it out).
    std::function<void(MainWindowLink* mainWindow)> showNoticeViewer;
};

// Everything a window gets by constructor.
struct AppContext {
    SessionState& session;
    Services services;
    OpenWindows& windows;
    WindowFactory factory;
    InstanceGuard* guard = nullptr;    // none: no other instance is looked for
    QString databaseFile;              // what Startup puts into ConnectionString
    std::function<void()> endProgram;  // ends the program at once
    bool databaseGiven = false;        // databaseFile was named on the command line or in the environment
};

}  // namespace app
