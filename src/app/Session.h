#pragma once

#include <QString>
#include <QStringList>

#include "app/AppContext.h"

namespace app {

enum class StartupResult { Started, AlreadyRunning };

// The program's start, and again after each logout: refuses to run beside another
// instance, resets the two flags, builds ConnectionString and opens the login dialog.
StartupResult Startup(AppContext& context);

// Closes every open window, newest first, releasing the shared connection and record
// sets; see the rules of the main window's closing.
void CloseAllWindows(AppContext& context, bool endProgram);

// The program's exit status once its event loop has returned loopStatus: not 0 when it ends
// on a failure (a database it refused), so that scripts and launchers can tell.
int exitStatus(const SessionState& session, int loopStatus);

// Where the database file is: --database PATH, else TAVRELL_DATABASE, else Data.mdb beside
// the program when its folder can be written and is not the folder the program installs
// into (a build folder), else $XDG_DATA_HOME/Tavrell/Data.mdb (~/.local/share/Tavrell).
struct DatabaseLocation {
    QString path;
    bool given = false;  // named by --database or TAVRELL_DATABASE
};
DatabaseLocation databaseLocation(const QStringList& arguments, const QString& applicationDir,
                                  const QString& installedBinDir);
// The folder the program installs into (/usr/bin for the package).
QString installedBinDir();
// The setting that names a database file opened at a first start: when there is still no
// database where the program keeps it, the next start opens that file.
QString openedDatabaseKey();

}  // namespace app
