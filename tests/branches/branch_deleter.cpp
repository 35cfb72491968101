// branch_deleter FILE ID: deletes the branch with ID, its clients and its sub-branches' link to
// it from FILE, as the branch dialog does. Says "ready" on its standard output once the file is
// open, so that whoever kills it can time the kill from the delete's start.
// Exit status: 0 deleted, 1 failed, 2 wrong usage.
#include <QCoreApplication>
#include <QStringList>
#include <cstdio>

#include "branches/BranchStore.h"
#include "db/Connection.h"

int main(int argc, char* argv[]) {
    QCoreApplication application(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    bool isNumber = false;
    const qint64 id = args.value(2).toLongLong(&isNumber);
    if (args.size() != 3 || !isNumber) {
        std::fprintf(stderr, "usage: branch_deleter FILE ID\n");
        return 2;
    }
    db::Connection connection;
    if (db::DbError e = connection.open(args.at(1))) {
        std::fprintf(stderr, "branch_deleter: %s\n", qPrintable(e.text()));
        return 1;
    }
    // A page cache far smaller than the delete, as a branch of 20,000 clients among a million
    // meets it: changed pages reach the file before the commit, so a kill in the middle of the
    // delete leaves the file half overwritten beside its journal.
    if (db::DbError e = connection.exec(QStringLiteral("PRAGMA cache_size = 16"))) {
        std::fprintf(stderr, "branch_deleter: %s\n", qPrintable(e.text()));
        return 1;
    }
    std::fputs("ready\n", stdout);
    std::fflush(stdout);
    if (db::DbError e = branches::deleteBranch(connection, id)) {
        std::fprintf(stderr, "branch_deleter: %s\n", qPrintable(e.text()));
        return 1;
    }
    return 0;
}
