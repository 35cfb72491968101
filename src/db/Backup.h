#pragma once

#include <QString>
#include <functional>

#include "db/DbError.h"

namespace db {

// The one backup of the database file and its restore.
//
// Backup copies the database with the engine's online backup (a consistent copy even of a
// file another program has open) into a temporary file beside the backup, puts it on the
// disk, checks it as a restore would and only then renames it over the backup: the backup is
// always either the previous one or the new one, whole.
//
// Restore copies the backup into a temporary file beside the database and checks that copy
// (a whole SQLite file of this program, of this or an older version, with every table and
// column, passing the engine's integrity check) before anything else is touched. The database
// as it was is kept beside it as Data.mdb.before-restore, then the checked copy is renamed
// over it under the engine's exclusive lock: the database is always either the old file or
// the restored one.
//
// Every file written is readable by its owner only. The temporary files carry the writer's
// process id; what a killed backup or restore left is removed by removeBackupLeftovers.
//
// progress gets 0 to 100 as the work goes on, on the thread that does it.
using BackupProgress = std::function<void(int percent)>;

// bak/人力资源.bak beside the database file.
QString backupPathFor(const QString& database);
// The database as it was before the last restore: database + ".before-restore".
QString beforeRestorePathFor(const QString& database);

// Whether path is a backup restore accepts; the refusal says why in Chinese, the engine's
// words in the detail.
DbError checkBackup(const QString& path);

// The backup's folder is made (owner only) when missing.
DbError backupDatabase(const QString& database, const QString& backup, const BackupProgress& progress = {});
DbError restoreDatabase(const QString& backup, const QString& database, const BackupProgress& progress = {});

// The same in a thread of their own: the calling thread's event loop runs meanwhile without
// user input, so the windows repaint however long the copy, its check and its sync take;
// progress is called on the calling thread. They return when the work is over.
DbError backupDatabaseApart(const QString& database, const QString& backup,
                            const BackupProgress& progress = {});
DbError restoreDatabaseApart(const QString& backup, const QString& database,
                             const BackupProgress& progress = {});

// Removes the temporary files a killed backup or restore left beside the database, its
// safety copy and its backup (those of processes no longer running). The program does this
// when it starts, the database tool before its backup and restore.
void removeBackupLeftovers(const QString& database);

}  // namespace db
