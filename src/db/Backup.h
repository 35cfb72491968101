#pragma once

#include <QString>
#include <functional>

#include "db/DbError.h"

namespace db {

// The one backup of the database file and its restore.
//
// Backup copies the database from one consistent state into a temporary file beside the
// backup: it holds the engine's read lock for the whole copy (another program's commit waits
// for it within its busy timeout) and copies the file's bytes, or, for a file in WAL mode,
// its pages through the engine's backup. It puts the copy on the disk, checks it (the
// program's tables and the engine's quick check) and writes its SHA-256 into a manifest
// beside it (人力资源.bak.sha256, in the form sha256sum -c reads), then renames both into
// place: the backup is always either the previous one or the new one, whole, and a manifest
// beside it is always its own.
//
// Restore copies the backup into a temporary file beside the database and checks that copy
// before anything else is touched: a backup with a manifest must match its checksum and pass
// the quick check; one without (brought from elsewhere) gets the engine's full integrity
// check. Either must be a whole SQLite file of this program, of this or an older version,
// with every table and column. The copy is put in the program's own journal mode. The
// database as it was is kept beside it as Data.mdb.before-restore, then the checked copy is
// renamed over it under the engine's exclusive lock: the database is always either the old
// file or the restored one.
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
// The checksum of a backup the program made: backup + ".sha256".
QString manifestPathFor(const QString& backup);

// Whether the file at path is the backup of a server's database (pg_dump's archive) rather
// than a database file.
bool isServerBackup(const QString& path);

// Whether path is a backup restore accepts (its checksum, when a manifest is beside it, and
// its checks); the refusal says why in Chinese, the engine's words in the detail.
DbError checkBackup(const QString& path);
// Whether the manifest beside path holds path's checksum; *present tells whether there is one
// (without one there is nothing to refuse).
DbError verifyManifest(const QString& path, bool* present);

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

// The safety copy an upgrade makes of database (of the given version) before it changes it:
// database.vN.bak, or database.vN.bak.2 and so on when that name is taken. It is built under
// a temporary name from one consistent state of the file, put on the disk and only then
// given its name, owner only: a copy under that name is always whole. *copyPath gets it.
QString safetyCopyPathFor(const QString& database, int version);
DbError writeSafetyCopy(const QString& database, int version, const BackupProgress& progress,
                        QString* copyPath);

// Waits up to timeoutMs for the database to be readable, that is for another program's lock
// on it to go; an error says why it is not.
DbError waitUntilReadable(const QString& database, int timeoutMs);

// Removes the temporary files a killed backup, restore or upgrade left beside the database,
// its safety copies, the copy kept before a restore and the backup with its manifest (those
// of processes no longer running). The program does this when it starts, the database tool
// before its backup and restore.
void removeBackupLeftovers(const QString& database);

}  // namespace db
