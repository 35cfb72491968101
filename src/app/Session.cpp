#include "app/Session.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <cstdio>

#include "app/InstanceGuard.h"
#include "db/Backup.h"
#include "ui/Prompter.h"
#include "ui/Settings.h"

namespace app {

DatabaseLocation databaseLocation(const QStringList& arguments, const QString& applicationDir,
                                  const QString& installedBinDir) {
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& a = arguments.at(i);
        if (a == QStringLiteral("--database") && i + 1 < arguments.size()) {
            return {arguments.at(i + 1), true};
        }
        if (a.startsWith(QStringLiteral("--database="))) {
            return {a.mid(11), true};
        }
    }
    const QString fromEnvironment = qEnvironmentVariable("TAVRELL_DATABASE");
    if (!fromEnvironment.isEmpty()) {
        return {fromEnvironment, true};
    }
    const QFileInfo folder(applicationDir);
    if (folder.isWritable() && folder.canonicalFilePath() != QFileInfo(installedBinDir).canonicalFilePath()) {
        return {QDir(applicationDir).filePath(QStringLiteral("Data.mdb")), false};
    }
    return {QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                QStringLiteral("/Tavrell/Data.mdb"),
            false};
}

QString openedDatabaseKey() {
    return QStringLiteral("DatabaseFile");
}

QString installedBinDir() {
    return QStringLiteral(TAVRELL_INSTALL_BINDIR);
}

int exitStatus(const SessionState& session, int loopStatus) {
    return loopStatus != 0 ? loopStatus : (session.ConnectionFailed ? 1 : 0);
}

StartupResult Startup(AppContext& context) {
    if (context.guard && !context.guard->acquire()) {
        std::fputs("Tavrell: 程序已经运行，不能再次装载。\n", stderr);
        context.services.prompter.ask(nullptr, QStringLiteral("程序已经运行，不能再次装载。"),
                                      ui::Prompter::Buttons::Ok, ui::Prompter::Icon::Exclamation);
        return StartupResult::AlreadyRunning;
    }
    context.session.MainWindowLoaded = false;
    context.session.ConnectionFailed = false;
    context.session.ConnectionString = context.databaseFile;
    // No database where the program keeps it: a file opened at an earlier first start, or
    // the first start's window. A file named on the command line is opened as named.
    // A link there that cannot be followed is not a missing file: signing in tells what it is.
    const QFileInfo entry(context.databaseFile);
    if (!context.databaseGiven && !entry.exists() && !entry.isSymLink()) {
        const QString opened = context.services.settings.value(openedDatabaseKey());
        if (!opened.isEmpty() && QFileInfo::exists(opened)) {
            context.session.ConnectionString = opened;
        } else if (context.factory.showFirstStart) {
            context.factory.showFirstStart();
            return StartupResult::Started;
        }
    }
    // What a backup or a restore that was cut off left beside the file goes before anything
    // opens it.
    db::removeBackupLeftovers(context.session.ConnectionString);
    if (context.factory.showLogin) {
        context.factory.showLogin();
    }
    return StartupResult::Started;
}

void CloseAllWindows(AppContext& context, bool endProgram) {
    context.session.releaseSharedObjects();
    const QList<QWidget*> windows = context.windows.list();
    for (qsizetype i = windows.size() - 1; i >= 0; --i) {
        QWidget* window = windows.at(i);
        if (context.windows.contains(window)) {
            // A window in the middle of closing ignores this (Qt refuses a nested close).
            window->close();
        }
        if (!endProgram && context.windows.count() > i) {
            return;
        }
    }
    if (context.windows.count() > 0 || endProgram) {
        if (context.endProgram) {
            context.endProgram();
        }
    }
}

}  // namespace app
