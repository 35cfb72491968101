#include "db/Backup.h"

#include <fcntl.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <limits>
#include <memory>

#include "db/Apart.h"
#include "db/Connection.h"
#include "db/Files.h"
#include "db/Schema.h"

using namespace Qt::StringLiterals;

namespace db {

namespace {

// Pages the online backup copies between two looks at its progress: 4 MB of 4 KB pages.
constexpr int kPagesPerStep = 1024;
// Bytes a plain copy moves between two looks at its progress.
constexpr qint64 kBytesPerChunk = 64LL * 1024 * 1024;
// How long a backup waits for another program's write to end before it gives up.
constexpr int kBusyTimeoutMs = 5000;

QByteArray local(const QString& path) {
    return QFile::encodeName(path);
}

QString shown(const QString& path) {
    return QDir::toNativeSeparators(path);
}

DbError systemError(int error, const QString& what, const QString& path) {
    const int code = error == ENOSPC                     ? kSqliteFull
                     : error == EACCES || error == EPERM ? kSqlitePerm
                     : error == EROFS                    ? kSqliteReadOnly
                                                         : kSqliteIoErr;
    return {code, what + u"："_s + shown(path) + u"。"_s + causeText(code),
            QString::fromLocal8Bit(strerror(error))};
}

// A new, empty file readable by its owner only, over a leftover of the same name; a file
// descriptor open for writing, or -1 with errno set.
int createPrivate(const QString& path) {
    ::unlink(local(path).constData());
    const int fd = ::open(local(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                          S_IRUSR | S_IWUSR);
    if (fd >= 0 && ::fchmod(fd, S_IRUSR | S_IWUSR) != 0) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

void report(const BackupProgress& progress, int percent) {
    if (progress) {
        progress(percent);
    }
}

// Copies source's bytes into a new private file target, on the disk when done. progress
// runs from `from` to `to` percent.
DbError byteCopy(const QString& source, const QString& target, const BackupProgress& progress, int from,
                 int to) {
    const int in = ::open(local(source).constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        return systemError(errno, u"无法读取文件"_s, source);
    }
    struct stat s {};
    if (::fstat(in, &s) != 0 || !S_ISREG(s.st_mode)) {
        ::close(in);
        return {kSqliteCantOpen, u"不是文件："_s + shown(source)};
    }
    const int out = createPrivate(target);
    if (out < 0) {
        const int error = errno;
        ::close(in);
        return systemError(error, u"无法写入文件"_s, target);
    }
    DbError e;
    bool plain = false;  // the kernel cannot copy between these two: read and write
    QByteArray buffer;
    for (qint64 done = 0; done < s.st_size && !e;) {
        const size_t chunk = size_t(std::min(kBytesPerChunk, qint64(s.st_size) - done));
        ssize_t n = -1;
        if (!plain) {
            n = ::copy_file_range(in, nullptr, out, nullptr, chunk, 0);
            if (n < 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP)) {
                plain = true;
                buffer.resize(1 << 20);
                continue;
            }
        } else {
            n = ::read(in, buffer.data(), std::min(chunk, size_t(buffer.size())));
            if (n > 0 && ::write(out, buffer.constData(), size_t(n)) != n) {
                n = -1;
            }
        }
        if (n < 0) {
            e = systemError(errno, u"无法复制文件"_s, target);
        } else if (n == 0) {
            e = {kSqliteIoErr, u"文件在复制时变短了："_s + shown(source)};
        } else {
            done += n;
            report(progress, from + int((to - from) * done / s.st_size));
        }
    }
    if (!e && ::fsync(out) != 0) {
        e = systemError(errno, u"无法写入文件"_s, target);
    }
    ::close(out);
    ::close(in);
    return e;
}

DbError handleError(sqlite3* handle, int rc) {
    return engineError(rc, QString::fromUtf8(handle ? sqlite3_errmsg(handle) : sqlite3_errstr(rc)));
}

// A plain engine connection, closed when this goes.
struct Handle {
    sqlite3* db = nullptr;
    ~Handle() { sqlite3_close(db); }
    int open(const QString& path) {
        const int rc = sqlite3_open_v2(local(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
        if (rc == SQLITE_OK) {
            sqlite3_busy_timeout(db, kBusyTimeoutMs);
            sqlite3_extended_result_codes(db, 1);
        }
        return rc;
    }
};

// The engine's online backup of the open database source into target, an empty private
// file. Between steps the source is free for others; a write by another program starts the
// copy again. progress runs from `from` to `to` percent.
DbError onlineCopy(sqlite3* source, const QString& target, const BackupProgress& progress, int from, int to) {
    Handle copy;
    int rc = copy.open(target);
    // Nobody sees the copy before it is checked and renamed: it needs no journal, and it
    // is synced once, whole, at the end.
    if (rc == SQLITE_OK) {
        rc = sqlite3_exec(copy.db, "PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF", nullptr, nullptr,
                          nullptr);
    }
    if (rc != SQLITE_OK) {
        return handleError(copy.db, rc);
    }
    sqlite3_backup* backup = sqlite3_backup_init(copy.db, "main", source, "main");
    if (!backup) {
        return handleError(copy.db, sqlite3_errcode(copy.db));
    }
    do {
        rc = sqlite3_backup_step(backup, kPagesPerStep);
        const int total = sqlite3_backup_pagecount(backup);
        if (total > 0) {
            report(progress,
                   from + int(qint64(to - from) * (total - sqlite3_backup_remaining(backup)) / total));
        }
    } while (rc == SQLITE_OK);
    // A lock another program held longer than the busy timeout ends the copy as busy.
    const int step = rc;
    rc = sqlite3_backup_finish(backup);
    if (step != SQLITE_DONE) {
        return handleError(source, step);
    }
    if (rc != SQLITE_OK) {
        return handleError(copy.db, rc);
    }
    return {};
}

// The checks of a backup on the file at path, the refusals naming it as shownAs, the
// file called what ("备份文件" or "数据库").
DbError checkFile(const QString& path, const QString& shownAs, const QString& what) {
    const QFileInfo info(path);
    if (!info.exists()) {
        return {kSqliteCantOpen, what + u"不存在："_s + shown(shownAs)};
    }
    if (info.isDir()) {
        return {kSqliteCantOpen, what + u"的位置是一个文件夹："_s + shown(shownAs)};
    }
    Connection connection;
    if (DbError e = connection.open(path, Connection::Mode::ReadOnly)) {
        e.description.replace(shown(path), shown(shownAs));
        e.description = what + u"不可用："_s + e.description;
        return e;
    }
    QSqlQuery q(connection.database());
    q.setForwardOnly(true);
    if (!q.exec(u"PRAGMA application_id"_s) || !q.next()) {
        return errorOf(q.lastError());
    }
    const qint64 applicationId = q.value(0).toLongLong();
    if (!q.exec(u"PRAGMA user_version"_s) || !q.next()) {
        return errorOf(q.lastError());
    }
    const int version = q.value(0).toInt();
    // The first version was made without an application id; its upgrade sets it.
    if (applicationId != schema::kApplicationId && !(applicationId == 0 && version == 0)) {
        return {kSqliteNotADb, what + u"不是本程序的数据库，而是其他程序的："_s + shown(shownAs)};
    }
    if (version > schema::kUserVersion) {
        return {kSqliteNotADb, what + u"由较新版本的程序创建，本程序不能使用："_s + shown(shownAs)};
    }
    q.finish();
    // An older file is upgraded when the program opens it.
    const QStringList missing = version < schema::kUserVersion
                                    ? schema::missingForUpgrade(connection, version)
                                    : schema::missing(connection);
    if (!missing.isEmpty()) {
        return {kSqliteError, what + u"不是完整的本程序数据库："_s + shown(shownAs) + u"。"_s +
                                  missing.mid(0, 5).join(u"；"_s)};
    }
    QStringList found;
    if (q.exec(u"PRAGMA integrity_check"_s)) {
        while (q.next()) {
            found.append(q.value(0).toString());
        }
    }
    if (found != QStringList{u"ok"_s}) {
        DbError e = found.isEmpty() ? errorOf(q.lastError())
                                    : DbError{kSqliteCorrupt, {}, found.mid(0, 10).join(u'\n')};
        e.description = what + u"已损坏（完整性检查未通过）："_s + shown(shownAs);
        return e;
    }
    return {};
}

// Makes the backup's folder, owner only, when it is missing.
DbError makeFolderOf(const QString& path) {
    const QString folder = QFileInfo(path).absolutePath();
    if (QFileInfo(folder).isDir()) {
        return {};
    }
    if (::mkdir(local(folder).constData(), S_IRWXU) != 0) {
        if (errno == EEXIST) {
            return {kSqliteCantOpen, u"无法建立备份文件夹："_s + shown(folder) + u"。那里已有同名的文件。"_s};
        }
        return systemError(errno, u"无法建立备份文件夹"_s, folder);
    }
    if (!syncFolderOf(folder)) {
        return systemError(errno, u"无法建立备份文件夹"_s, folder);
    }
    return {};
}

// Keeps the database as it is at database.before-restore: a second name for the file where
// the file system allows one, a copy where it does not; owner only, on the disk. live holds
// the database's exclusive lock (null: the file is no database the engine can lock).
DbError keepOldDatabase(const QString& database, sqlite3* live) {
    const QString kept = beforeRestorePathFor(database);
    PendingFile pending(temporaryBeside(kept, u"tmp"_s));
    ::unlink(local(pending.path()).constData());
    if (::link(local(database).constData(), local(pending.path()).constData()) == 0) {
        if (::chmod(local(pending.path()).constData(), S_IRUSR | S_IWUSR) != 0) {
            return systemError(errno, u"无法保存恢复前的数据库"_s, kept);
        }
    } else if (live) {
        // Opening and closing the locked file outside the engine would drop its lock.
        const int fd = createPrivate(pending.path());
        if (fd < 0) {
            return systemError(errno, u"无法保存恢复前的数据库"_s, kept);
        }
        ::close(fd);
        if (DbError e = onlineCopy(live, pending.path(), {}, 0, 0)) {
            e.description = u"无法保存恢复前的数据库："_s + shown(kept) + u"。"_s + e.description;
            return e;
        }
        if (!syncPath(pending.path())) {
            return systemError(errno, u"无法保存恢复前的数据库"_s, kept);
        }
    } else if (DbError e = byteCopy(database, pending.path(), {}, 0, 0)) {
        e.description = u"无法保存恢复前的数据库："_s + e.description;
        return e;
    }
    if (::rename(local(pending.path()).constData(), local(kept).constData()) != 0) {
        return systemError(errno, u"无法保存恢复前的数据库"_s, kept);
    }
    pending.keep();
    return {};
}

DbError runApart(const std::function<DbError(const BackupProgress&)>& work, const BackupProgress& progress) {
    QObject receiver;  // on the calling thread: progress is called there
    std::atomic<int> last{-1};
    const BackupProgress forward = [&](int percent) {
        if (progress && last.exchange(percent) != percent) {
            QMetaObject::invokeMethod(
                &receiver, [&progress, percent] { progress(percent); }, Qt::QueuedConnection);
        }
    };
    DbError error;
    db::runApart(u"backup"_s, [&] { error = work(forward); });
    return error;
}

}  // namespace

QString backupPathFor(const QString& database) {
    return QFileInfo(database).absoluteDir().filePath(u"bak/人力资源.bak"_s);
}

QString beforeRestorePathFor(const QString& database) {
    return database + u".before-restore"_s;
}

DbError checkBackup(const QString& path) {
    return checkFile(path, path, u"备份文件"_s);
}

DbError backupDatabase(const QString& database, const QString& backup, const BackupProgress& progress) {
    removeLeftoversBeside(backup);
    report(progress, 0);
    if (!QFileInfo(database).isFile()) {
        return {kSqliteCantOpen, u"数据库文件不存在："_s + shown(database)};
    }
    if (QFileInfo(backup).isDir()) {
        return {kSqliteCantOpen, u"备份文件的位置是一个文件夹："_s + shown(backup)};
    }
    if (DbError e = makeFolderOf(backup)) {
        return e;
    }
    PendingFile pending(temporaryBeside(backup, u"tmp"_s));
    const int fd = createPrivate(pending.path());
    if (fd < 0) {
        return systemError(errno, u"无法写入备份文件"_s, backup);
    }
    ::close(fd);
    {
        // A connection that may write rolls back what a writer killed mid-commit left, at its
        // first read; it writes nothing else.
        Handle source;
        int rc = source.open(database);
        DbError e = rc == SQLITE_OK ? onlineCopy(source.db, pending.path(), progress, 0, 50)
                                    : handleError(source.db, rc);
        if (e) {
            e.description = u"无法读取数据库："_s + shown(database) + u"。"_s + e.description;
            return e;
        }
    }
    if (!syncPath(pending.path())) {
        return systemError(errno, u"无法写入备份文件"_s, backup);
    }
    if (DbError e = checkFile(pending.path(), database, u"数据库"_s)) {
        e.description += u"。没有备份，原来的备份未作改动。"_s;
        return e;
    }
    report(progress, 95);
    if (::rename(local(pending.path()).constData(), local(backup).constData()) != 0) {
        return systemError(errno, u"无法写入备份文件"_s, backup);
    }
    pending.keep();
    if (!syncFolderOf(backup)) {
        return systemError(errno, u"无法写入备份文件"_s, backup);
    }
    report(progress, 100);
    return {};
}

DbError restoreDatabase(const QString& backup, const QString& database, const BackupProgress& progress) {
    removeLeftoversBeside(database);
    removeLeftoversBeside(beforeRestorePathFor(database));
    report(progress, 0);
    const QFileInfo source(backup);
    if (!source.exists() || source.isDir()) {
        return checkFile(backup, backup, u"备份文件"_s);
    }
    // What is checked is the copy that goes into place, not a file that could change after.
    PendingFile copy(temporaryBeside(database, u"restore-tmp"_s));
    if (DbError e = byteCopy(backup, copy.path(), progress, 0, 30)) {
        return e;
    }
    if (DbError e = checkFile(copy.path(), backup, u"备份文件"_s)) {
        return e;
    }
    report(progress, 95);
    // The database is swapped under the engine's exclusive lock: no other program is in the
    // middle of a write, whose journal would be rolled back into the restored file. A file
    // the engine cannot lock for being no database is replaced all the same: restoring over
    // a damaged file is what a restore is for.
    Handle live;
    sqlite3* locked = nullptr;
    if (QFileInfo::exists(database)) {
        int rc = live.open(database);
        if (rc == SQLITE_OK) {
            rc = sqlite3_exec(live.db, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr);
        }
        if (rc == SQLITE_OK) {
            locked = live.db;
        } else if ((rc & 0xFF) == kSqliteBusy || (rc & 0xFF) == kSqliteLocked) {
            DbError e = handleError(live.db, rc);
            e.description = u"数据库正被其他程序使用，无法恢复，请关闭它后再试："_s + shown(database);
            return e;
        }
        if (DbError e = keepOldDatabase(database, locked)) {
            return e;
        }
    }
    if (::rename(local(copy.path()).constData(), local(database).constData()) != 0) {
        return systemError(errno, u"无法写入数据库文件"_s, database);
    }
    copy.keep();
    if (!syncFolderOf(database)) {
        return systemError(errno, u"无法写入数据库文件"_s, database);
    }
    report(progress, 100);
    return {};
}

DbError backupDatabaseApart(const QString& database, const QString& backup, const BackupProgress& progress) {
    return runApart([&](const BackupProgress& p) { return backupDatabase(database, backup, p); }, progress);
}

DbError restoreDatabaseApart(const QString& backup, const QString& database, const BackupProgress& progress) {
    return runApart([&](const BackupProgress& p) { return restoreDatabase(backup, database, p); }, progress);
}

void removeBackupLeftovers(const QString& database) {
    removeLeftoversBeside(database);
    removeLeftoversBeside(beforeRestorePathFor(database));
    removeLeftoversBeside(backupPathFor(database));
}

}  // namespace db
