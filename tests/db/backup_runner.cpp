// backup_runner backup DATABASE BACKUP | restore BACKUP DATABASE: runs one backup or restore
// of the service, as the dialog and the database tool do. Says "ready" on its standard output
// just before it starts, so that whoever kills it can time the kill from the start.
// Exit status: 0 done, 1 failed, 2 wrong usage.
#include <QCoreApplication>
#include <QStringList>
#include <cstdio>

#include "db/Backup.h"

int main(int argc, char* argv[]) {
    QCoreApplication application(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    const QString command = args.value(1);
    if (args.size() != 4 || (command != QStringLiteral("backup") && command != QStringLiteral("restore"))) {
        std::fprintf(stderr, "usage: backup_runner backup DATABASE BACKUP | restore BACKUP DATABASE\n");
        return 2;
    }
    std::fputs("ready\n", stdout);
    std::fflush(stdout);
    const db::DbError e = command == QStringLiteral("backup") ? db::backupDatabase(args.at(2), args.at(3))
                                                              : db::restoreDatabase(args.at(2), args.at(3));
    if (e) {
        std::fprintf(stderr, "backup_runner: %s\n", qPrintable(e.text()));
        return 1;
    }
    return 0;
}
