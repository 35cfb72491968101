#include "db/Backup.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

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
#include <memory>
#include <thread>

#include "db/Apart.h"
#include "db/Connection.h"
#include "db/FileEntry.h"
#include "db/Files.h"
#include "db/Schema.h"
#include "db/ServerAddress.h"
#include "db/ServerDump.h"

using namespace Qt::StringLiterals;

namespace db {

namespace {

// Pages the engine's backup copies between two looks at its progress: 4 MB of 4 KB pages.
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

// what + "：" + the file + "。" + the cause in Chinese; the system's words in the detail.
DbError systemError(int error, const QString& what, const QString& path) {
    const int code = error == ENOSPC || error == EDQUOT || error == EFBIG ? kSqliteFull
                     : error == EACCES || error == EPERM                  ? kSqlitePerm
                     : error == EROFS                                     ? kSqliteReadOnly
                                                                          : kSqliteIoErr;
    return {code, what + u"："_s + shown(path) + u"。"_s + systemCause(error) + u"。"_s,
            QString::fromLocal8Bit(strerror(error))};
}

// The engine's failure after a call on handle returned rc. The handle's message is this
// failure's only when the handle holds its code (the backup's steps leave theirs elsewhere);
// otherwise the code's own text.
QString engineDetail(sqlite3* handle, int rc) {
    const bool own = handle && sqlite3_extended_errcode(handle) == rc;
    QString detail =
        u"SQLite %1: %2"_s.arg(rc).arg(QString::fromUtf8(own ? sqlite3_errmsg(handle) : sqlite3_errstr(rc)));
    if (const int error = handle ? sqlite3_system_errno(handle) : 0; own && error != 0) {
        detail += u"; "_s + QString::fromLocal8Bit(strerror(error));
    }
    return detail;
}

DbError handleError(sqlite3* handle, int rc) {
    return {rc, causeText(rc), engineDetail(handle, rc)};
}

// A failure of the engine while it wrote the file shown: what + the file + why.
DbError writeFailure(sqlite3* handle, int rc, const QString& what, const QString& path) {
    const int error = handle ? sqlite3_system_errno(handle) : 0;
    DbError e = error != 0 ? systemError(error, what, path)
                           : DbError{rc, what + u"："_s + shown(path) + u"。"_s + causeText(rc)};
    e.code = rc;
    e.detail = engineDetail(handle, rc);
    return e;
}

// Whether a failure of the engine's backup came from writing its target.
bool isWriteFailure(int rc) {
    const int primary = rc & 0xFF;
    return primary == kSqliteFull || primary == kSqliteReadOnly || primary == kSqliteCantOpen ||
           primary == kSqlitePerm || rc == SQLITE_IOERR_WRITE || rc == SQLITE_IOERR_FSYNC ||
           rc == SQLITE_IOERR_TRUNCATE;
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

// How a copy names its two ends in its refusals.
struct CopyNames {
    QString readWhat;   // "无法读取备份文件"
    QString source;     // the file shown
    QString writeWhat;  // "无法写入备份文件"
    QString target;     // the file shown
};

// Copies the bytes of in (a regular file, read from its start) into a new private file
// target, on the disk when done. progress runs from `from` to `to` percent.
DbError copyBytes(int in, const QString& target, const CopyNames& names, const BackupProgress& progress,
                  int from, int to) {
    struct stat s {};
    if (::fstat(in, &s) != 0 || !S_ISREG(s.st_mode)) {
        return {kSqliteCantOpen, u"不是文件："_s + shown(names.source)};
    }
    const int out = createPrivate(target);
    if (out < 0) {
        return systemError(errno, names.writeWhat, names.target);
    }
    DbError e;
    bool plain = false;  // the kernel cannot copy between these two: read and write
    QByteArray buffer;
    for (qint64 done = 0; done < s.st_size && !e;) {
        const size_t chunk = size_t(std::min(kBytesPerChunk, qint64(s.st_size) - done));
        ssize_t n = -1;
        bool reading = false;
        if (!plain) {
            loff_t at = done;
            loff_t to = done;
            n = ::copy_file_range(in, &at, out, &to, chunk, 0);
            if (n < 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP)) {
                plain = true;
                buffer.resize(1 << 20);
                continue;
            }
        } else {
            n = ::pread(in, buffer.data(), std::min(chunk, size_t(buffer.size())), done);
            reading = n < 0;
            if (n > 0 && ::write(out, buffer.constData(), size_t(n)) != n) {
                n = -1;
            }
        }
        if (n < 0) {
            // copy_file_range does not say which end failed; reading a file the engine
            // reads too fails far less often than writing a new one.
            e = reading || errno == EIO ? systemError(errno, names.readWhat, names.source)
                                        : systemError(errno, names.writeWhat, names.target);
        } else if (n == 0) {
            e = {kSqliteIoErr, u"文件在复制时变短了："_s + shown(names.source)};
        } else {
            done += n;
            report(progress, from + int((to - from) * done / s.st_size));
        }
    }
    if (!e && ::fsync(out) != 0) {
        e = systemError(errno, names.writeWhat, names.target);
    }
    ::close(out);
    return e;
}

DbError byteCopy(const QString& source, const QString& target, const CopyNames& names,
                 const BackupProgress& progress, int from, int to) {
    const int in = ::open(local(source).constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        return systemError(errno, names.readWhat, names.source);
    }
    DbError e = copyBytes(in, target, names, progress, from, to);
    ::close(in);
    return e;
}

// A plain engine connection, closed when this goes.
struct Handle {
    sqlite3* db = nullptr;
    ~Handle() { sqlite3_close(db); }
    int open(const QString& path, int timeoutMs = kBusyTimeoutMs) {
        const int rc = sqlite3_open_v2(local(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
        if (db) {
            sqlite3_extended_result_codes(db, 1);
        }
        if (rc == SQLITE_OK) {
            sqlite3_busy_timeout(db, timeoutMs);
        }
        return rc;
    }
    int exec(const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }
    QString text(const char* sql) {
        sqlite3_stmt* statement = nullptr;
        QString value;
        if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW) {
            value = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
        }
        sqlite3_finalize(statement);
        return value;
    }
};

// The engine's backup of the open database source into target, an empty private file, in
// steps. The caller holds a read transaction on source, so that every step copies from the
// same state. progress runs from `from` to `to` percent.
DbError onlineCopy(sqlite3* source, const QString& target, const CopyNames& names,
                   const BackupProgress& progress, int from, int to) {
    Handle copy;
    int rc = copy.open(target);
    // Nobody sees the copy before it is checked and renamed: it needs no journal, and it
    // is synced once, whole, at the end.
    if (rc == SQLITE_OK) {
        rc = copy.exec("PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF");
    }
    if (rc != SQLITE_OK) {
        return writeFailure(copy.db, rc, names.writeWhat, names.target);
    }
    sqlite3_backup* backup = sqlite3_backup_init(copy.db, "main", source, "main");
    if (!backup) {
        return writeFailure(copy.db, sqlite3_extended_errcode(copy.db), names.writeWhat, names.target);
    }
    do {
        rc = sqlite3_backup_step(backup, kPagesPerStep);
        const int total = sqlite3_backup_pagecount(backup);
        if (total > 0) {
            report(progress,
                   from + int(qint64(to - from) * (total - sqlite3_backup_remaining(backup)) / total));
        }
    } while (rc == SQLITE_OK);
    const int step = rc;
    rc = sqlite3_backup_finish(backup);
    if (step != SQLITE_DONE) {
        rc = step;
    }
    if (rc == SQLITE_OK) {
        return {};
    }
    // The step's failure is recorded on the target's handle, whichever end it came from.
    if (isWriteFailure(rc)) {
        return writeFailure(copy.db, rc, names.writeWhat, names.target);
    }
    DbError e = handleError(copy.db, rc);
    e.description = names.readWhat + u"："_s + shown(names.source) + u"。"_s + e.description;
    return e;
}

// The header of a SQLite file says WAL mode in its bytes 18 and 19 (2; 1 for the rollback
// journal). A copy of the main file alone, with no WAL beside it, is put in the program's
// own mode by setting them back to 1, as the engine does when it leaves WAL mode.
DbError leaveWalMode(const QString& path, const QString& writeWhat, const QString& shownAs) {
    const int fd = ::open(local(path).constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        return systemError(errno, writeWhat, shownAs);
    }
    unsigned char versions[2] = {0, 0};
    DbError e;
    if (::pread(fd, versions, 2, 18) == 2 && versions[0] == 2 && versions[1] == 2) {
        const unsigned char rollback[2] = {1, 1};
        if (::pwrite(fd, rollback, 2, 18) != 2 || ::fsync(fd) != 0) {
            e = systemError(errno, writeWhat, shownAs);
        }
    }
    ::close(fd);
    return e;
}

bool headerSaysWal(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || !file.seek(18)) {
        return false;
    }
    const QByteArray versions = file.read(2);
    return versions == QByteArray("\x02\x02", 2);
}

// SHA-256 of the bytes of the open file fd, from its start (its position stays), as 64
// lowercase hexadecimal digits; empty, with *error set, when it cannot be read.
QByteArray sha256OfFile(int fd, int* error) {
    *error = 0;
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    bool ok = context && EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) == 1;
    QByteArray buffer(4 << 20, Qt::Uninitialized);
    for (off_t at = 0; ok;) {
        const ssize_t n = ::pread(fd, buffer.data(), size_t(buffer.size()), at);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            *error = errno;
            ok = false;
        } else if (n == 0) {
            break;
        } else {
            at += n;
            ok = EVP_DigestUpdate(context.get(), buffer.constData(), size_t(n)) == 1;
        }
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (!ok || EVP_DigestFinal_ex(context.get(), digest, &size) != 1) {
        if (*error == 0) {
            *error = ENOMEM;
        }
        return {};
    }
    return QByteArray(reinterpret_cast<const char*>(digest), int(size)).toHex();
}

QByteArray sha256Of(const QString& path, int* error) {
    const int fd = ::open(local(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        *error = errno;
        return {};
    }
    QByteArray digest = sha256OfFile(fd, error);
    ::close(fd);
    return digest;
}

// The checksum a manifest holds for the file beside it.
struct Manifest {
    bool present = false;
    QByteArray sha256;  // 64 hexadecimal digits, lowercase
};

DbError readManifest(const QString& backup, Manifest* manifest) {
    *manifest = {};
    const QString path = manifestPathFor(backup);
    if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink()) {
        return {};
    }
    manifest->present = true;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return systemError(errno ? errno : EACCES, u"无法读取备份的校验文件"_s, path);
    }
    // One line as sha256sum writes it: the digest, a blank and a blank or '*', the name.
    static const QRegularExpression line(u"^([0-9a-fA-F]{64}) [ *][^\\n]+\\n?$"_s);
    const QRegularExpressionMatch match = line.match(QString::fromUtf8(file.read(64 * 1024)));
    if (!match.hasMatch()) {
        return {kSqliteCorrupt,
                u"备份的校验文件无法识别："_s + shown(path) +
                    u"。如果备份文件来自别处，请删除这个校验文件再恢复，备份文件将做完整检查。"_s};
    }
    manifest->sha256 = match.captured(1).toLatin1().toLower();
    return {};
}

DbError checksumMismatch(const QString& backup) {
    return {kSqliteCorrupt, u"备份文件与它的校验文件不符，可能已被改动或损坏，不能恢复："_s + shown(backup) +
                                u"（校验文件："_s + shown(manifestPathFor(backup)) + u"）"_s};
}

enum class Depth {
    Schema,  // the program's tables and columns only
    Quick,   // and the engine's quick check: every page readable and well formed
    Full,    // and the engine's integrity check: the indexes against their tables too
};

// The refusal of a file whose pages did not pass the engine's check.
DbError damaged(const QString& what, const QString& shownAs, const QStringList& found,
                const DbError& failed) {
    DbError e = found.isEmpty() ? failed : DbError{kSqliteCorrupt, {}, found.mid(0, 10).join(u'\n')};
    e.description = what + u"已损坏（完整性检查未通过）："_s + shown(shownAs);
    return e;
}

// The engine's quick check on an open handle: its findings, {"ok"} for a sound file.
QStringList quickCheck(sqlite3* handle, DbError* failed) {
    QStringList found;
    sqlite3_stmt* statement = nullptr;
    int rc = sqlite3_prepare_v2(handle, "PRAGMA quick_check", -1, &statement, nullptr);
    while (rc == SQLITE_OK && (rc = sqlite3_step(statement)) == SQLITE_ROW) {
        found.append(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0))));
        rc = SQLITE_OK;
    }
    if (rc != SQLITE_DONE) {
        *failed = handleError(handle, sqlite3_extended_errcode(handle));
    }
    sqlite3_finalize(statement);
    return found;
}

// The checks of a backup on the file at path, the refusals naming it as shownAs, the
// file called what ("备份文件" or "数据库").
DbError checkFile(const QString& path, const QString& shownAs, const QString& what, Depth depth) {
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
    if (depth == Depth::Schema) {
        return {};
    }
    QStringList found;
    if (q.exec(depth == Depth::Full ? u"PRAGMA integrity_check"_s : u"PRAGMA quick_check"_s)) {
        while (q.next()) {
            found.append(q.value(0).toString());
        }
    }
    if (found != QStringList{u"ok"_s}) {
        return damaged(what, shownAs, found, errorOf(q.lastError()));
    }
    return {};
}

// The checks of a copy at path, shown as shownAs: with a checksum, that it matches and the
// quick check (both at once, the checksum's refusal first); without, the full check.
DbError checkCopy(const QString& path, const QString& shownAs, const QString& what, const QByteArray& sha256,
                  QByteArray* computed = nullptr) {
    if (sha256.isEmpty() && !computed) {
        return checkFile(path, shownAs, what, Depth::Full);
    }
    QByteArray digest;
    int error = 0;
    std::thread hashing([&] { digest = sha256Of(path, &error); });
    DbError checked = checkFile(path, shownAs, what, Depth::Quick);
    hashing.join();
    if (error != 0) {
        return systemError(error, u"无法读取文件"_s, shownAs);
    }
    if (!sha256.isEmpty() && digest != sha256) {
        return checksumMismatch(shownAs);
    }
    if (computed) {
        *computed = digest;
    }
    return checked;
}

// Makes the backup's folder, and the folders above it, owner only, when missing.
DbError makeFolderOf(const QString& path) {
    const QString folder = QFileInfo(path).absolutePath();
    if (QFileInfo(folder).isDir()) {
        return {};
    }
    if (DbError e = makeFolderOf(folder)) {
        return e;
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

// Copies the database into target, an empty private file, from one consistent state: under
// the engine's read lock, taken once, which holds off other programs' commits until the copy
// is done (they wait within their busy timeouts). A file in rollback-journal mode is copied
// byte for byte while the lock is held; one in WAL mode, whose latest commits may still be
// in its WAL, page by page through the engine from the state the lock holds.
//
// With checked given, the engine's quick check of the database runs meanwhile on the same
// state, and the copy is bound to what was checked by the SHA-256 of both: *checked gets the
// copy's, or stays empty when the copy went through the engine and is still to be checked.
DbError snapshotCopy(const QString& database, const QString& target, const CopyNames& names,
                     const BackupProgress& progress, int from, int to, bool* wasWal,
                     QByteArray* checked = nullptr) {
    *wasWal = false;
    // Opened before the engine's lock and closed after it: closing a descriptor of the file
    // while the engine holds its lock would drop the lock.
    const int in = ::open(local(database).constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        return systemError(errno, names.readWhat, database);
    }
    DbError e;
    {
        // A connection that may write rolls back what a writer killed mid-commit left, at its
        // first read; it writes nothing else.
        Handle source;
        int rc = source.open(database);
        if (rc == SQLITE_OK) {
            rc = source.exec("BEGIN; SELECT count(*) FROM sqlite_master");
        }
        if (rc != SQLITE_OK) {
            e = handleError(source.db, rc);
            e.description =
                isLockFailure(rc)
                    ? u"数据库正被其他程序锁定，%1 秒内未能读取，没有备份："_s.arg(kBusyTimeoutMs / 1000) +
                          shown(database) + u"。请等它完成或关闭它后再试。"_s
                    : names.readWhat + u"："_s + shown(database) + u"。"_s + e.description;
        } else if (source.text("PRAGMA journal_mode").compare(u"wal"_s, Qt::CaseInsensitive) == 0) {
            *wasWal = true;
            e = onlineCopy(source.db, target, names, progress, from, to);
        } else {
            struct stat opened {};
            struct stat named {};
            if (::fstat(in, &opened) != 0 || ::stat(local(database).constData(), &named) != 0 ||
                opened.st_ino != named.st_ino || opened.st_dev != named.st_dev) {
                // Another program put a new file in its place meanwhile.
                e = {kSqliteBusy,
                     u"数据库文件在备份时被替换了，没有备份："_s + shown(database) + u"。请再试一次。"_s};
            } else if (!checked) {
                e = copyBytes(in, target, names, progress, from, to);
            } else {
                QByteArray copyHash;
                QByteArray sourceHash;
                int copyError = 0;
                int sourceError = 0;
                std::thread copying([&] {
                    e = copyBytes(in, target, names, progress, from, to);
                    if (!e) {
                        copyHash = sha256Of(target, &copyError);
                    }
                });
                std::thread hashing([&] { sourceHash = sha256OfFile(in, &sourceError); });
                DbError failed;
                const QStringList found = quickCheck(source.db, &failed);
                hashing.join();
                copying.join();
                if (e) {
                } else if (copyError != 0) {
                    e = systemError(copyError, names.writeWhat, names.target);
                } else if (sourceError != 0) {
                    e = systemError(sourceError, names.readWhat, database);
                } else if (found != QStringList{u"ok"_s}) {
                    e = damaged(u"数据库"_s, database, found, failed);
                } else if (copyHash != sourceHash) {
                    e = {kSqliteIoErr, names.writeWhat + u"："_s + shown(names.target) +
                                           u"。写入的内容与数据库不一致（磁盘或文件系统故障）。"_s};
                } else {
                    *checked = copyHash;
                }
            }
        }
        source.exec("COMMIT");
    }
    ::close(in);
    return e;
}

// Keeps the database as it is at database.before-restore: a second name for the file where
// the file system allows one, a copy where it does not; owner only, on the disk. live holds
// the database's exclusive lock (null: the file is no database the engine can lock).
DbError keepOldDatabase(const QString& database, sqlite3* live) {
    const QString kept = beforeRestorePathFor(database);
    PendingFile pending(temporaryBeside(kept, u"tmp"_s));
    ::unlink(local(pending.path()).constData());
    const CopyNames names{u"无法读取数据库"_s, database, u"无法保存恢复前的数据库"_s, kept};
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
        if (DbError e = onlineCopy(live, pending.path(), names, {}, 0, 0)) {
            return e;
        }
        if (!syncPath(pending.path())) {
            return systemError(errno, u"无法保存恢复前的数据库"_s, kept);
        }
    } else if (DbError e = byteCopy(database, pending.path(), names, {}, 0, 0)) {
        return e;
    }
    if (::rename(local(pending.path()).constData(), local(kept).constData()) != 0) {
        return systemError(errno, u"无法保存恢复前的数据库"_s, kept);
    }
    pending.keep();
    return {};
}

// The backup of the database file into pending, an empty private file, checked and on the
// disk; *sha256 gets its checksum.
DbError fileBackupCopy(const QString& database, const QString& pending, const QString& backup,
                       const BackupProgress& progress, QByteArray* sha256) {
    const QString writeWhat = u"无法写入备份文件"_s;
    const CopyNames names{u"无法读取数据库"_s, database, writeWhat, backup};
    bool wasWal = false;
    if (DbError e = snapshotCopy(database, pending, names, progress, 0, 80, &wasWal, sha256)) {
        if ((e.code & 0xFF) == kSqliteCorrupt || (e.code & 0xFF) == kSqliteNotADb) {
            e.description += u"。没有备份，原来的备份未作改动。"_s;
        }
        return e;
    }
    if (wasWal) {
        // The copy holds every page and no WAL: it is put in the program's own mode.
        if (DbError e = leaveWalMode(pending, writeWhat, backup)) {
            return e;
        }
    }
    if (!syncPath(pending)) {
        return systemError(errno, writeWhat, backup);
    }
    // Checked meanwhile and bound by its checksum, or copied through the engine: checked now.
    if (DbError e = sha256->isEmpty() ? checkCopy(pending, database, u"数据库"_s, {}, sha256)
                                      : checkFile(pending, database, u"数据库"_s, Depth::Schema)) {
        e.description += u"。没有备份，原来的备份未作改动。"_s;
        return e;
    }
    return {};
}

// The same of a server's database: pg_dump's archive, checked by pg_restore.
DbError serverBackupCopy(const QString& uri, const QString& pending, const QString& backup,
                         const BackupProgress& progress, QByteArray* sha256) {
    if (DbError e = dump::dumpDatabase(uri, pending, progress, 0, 80)) {
        e.description += u"。没有备份，原来的备份未作改动。"_s;
        return e;
    }
    if (!syncPath(pending)) {
        return systemError(errno, u"无法写入备份文件"_s, backup);
    }
    int error = 0;
    std::thread hashing([&] { *sha256 = sha256Of(pending, &error); });
    DbError checked = dump::checkArchive(pending, backup, false);
    hashing.join();
    if (error != 0) {
        return systemError(error, u"无法读取备份文件"_s, backup);
    }
    if (checked) {
        checked.description += u"。没有备份，原来的备份未作改动。"_s;
    }
    return checked;
}

// The checked backup at pending, whose SHA-256 is sha256, put in backup's place with its
// manifest beside it.
DbError putBackupInPlace(PendingFile& pending, const QString& backup, const QByteArray& sha256,
                         const BackupProgress& progress) {
    const QString manifest = manifestPathFor(backup);
    const QString writeWhat = u"无法写入备份文件"_s;
    report(progress, 90);
    PendingFile pendingManifest(temporaryBeside(manifest, u"tmp"_s));
    {
        const int out = createPrivate(pendingManifest.path());
        const QByteArray line = sha256 + "  " + QFile::encodeName(QFileInfo(backup).fileName()) + '\n';
        if (out < 0 || ::write(out, line.constData(), size_t(line.size())) != line.size() ||
            ::fsync(out) != 0) {
            const int error = errno;
            if (out >= 0) {
                ::close(out);
            }
            return systemError(error, u"无法写入备份的校验文件"_s, manifest);
        }
        ::close(out);
    }
    // The old manifest goes first: a backup cut off between the two renames is one without
    // a manifest, which a restore checks in full, never a new backup beside the old checksum.
    if (::unlink(local(manifest).constData()) != 0 && errno != ENOENT) {
        return systemError(errno, u"无法写入备份的校验文件"_s, manifest);
    }
    if (!syncFolderOf(manifest)) {
        return systemError(errno, writeWhat, backup);
    }
    if (::rename(local(pending.path()).constData(), local(backup).constData()) != 0) {
        return systemError(errno, writeWhat, backup);
    }
    pending.keep();
    if (::rename(local(pendingManifest.path()).constData(), local(manifest).constData()) != 0) {
        return systemError(errno, u"无法写入备份的校验文件"_s, manifest);
    }
    pendingManifest.keep();
    if (!syncFolderOf(backup)) {
        return systemError(errno, writeWhat, backup);
    }
    report(progress, 100);
    return {};
}

// The restore of a server's database, the backup's manifest read: the backup copied and
// checked, the database as it was kept as an archive of its own, then the copy restored over
// it in one transaction.
DbError restoreServer(const QString& backup, const Manifest& manifest, const QString& uri,
                      const BackupProgress& progress) {
    const QString kept = beforeRestorePathFor(uri);
    if (DbError e = makeFolderOf(kept)) {
        return e;
    }
    // What is checked is the copy that is restored, not a file that could change after.
    PendingFile copy(temporaryBeside(kept, u"restore-tmp"_s));
    const CopyNames names{u"无法读取备份文件"_s, backup, u"无法写入恢复用的副本"_s, copy.path()};
    if (DbError e = byteCopy(backup, copy.path(), names, progress, 0, 20)) {
        return e;
    }
    if (manifest.present) {
        int error = 0;
        if (sha256Of(copy.path(), &error) != manifest.sha256) {
            return error != 0 ? systemError(error, u"无法读取备份文件"_s, backup) : checksumMismatch(backup);
        }
    }
    if (DbError e = dump::checkArchive(copy.path(), backup, !manifest.present)) {
        return e;
    }
    report(progress, 30);
    bool holdsData = false;
    if (DbError e = dump::prepareRestore(uri, &holdsData)) {
        return e;
    }
    if (holdsData) {
        PendingFile pending(temporaryBeside(kept, u"tmp"_s));
        const int fd = createPrivate(pending.path());
        if (fd < 0) {
            return systemError(errno, u"无法保存恢复前的数据库"_s, kept);
        }
        ::close(fd);
        if (DbError e = dump::dumpDatabase(uri, pending.path(), progress, 30, 60)) {
            e.description = u"无法保存恢复前的数据库，数据库未作改动："_s + e.description;
            return e;
        }
        if (!syncPath(pending.path()) ||
            ::rename(local(pending.path()).constData(), local(kept).constData()) != 0) {
            return systemError(errno, u"无法保存恢复前的数据库"_s, kept);
        }
        pending.keep();
    }
    if (DbError e = dump::restoreArchive(copy.path(), uri, progress, 60, 100)) {
        return e;
    }
    report(progress, 100);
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
    if (isServerUri(database)) {
        return dump::folderFor(database) + u"/bak/人力资源.bak"_s;
    }
    return QFileInfo(database).absoluteDir().filePath(u"bak/人力资源.bak"_s);
}

QString beforeRestorePathFor(const QString& database) {
    if (isServerUri(database)) {
        return dump::folderFor(database) + u"/数据库.before-restore"_s;
    }
    return database + u".before-restore"_s;
}

QString manifestPathFor(const QString& backup) {
    return backup + u".sha256"_s;
}

bool isServerBackup(const QString& path) {
    return dump::isArchive(path);
}

DbError checkBackup(const QString& path) {
    if (DbError e = checkFileEntry(path, u"备份文件"_s)) {
        return e;
    }
    if (dump::isArchive(path)) {
        bool present = false;
        if (DbError e = verifyManifest(path, &present)) {
            return e;
        }
        return dump::checkArchive(path, path, !present);
    }
    Manifest manifest;
    if (DbError e = readManifest(path, &manifest)) {
        return e;
    }
    return manifest.present ? checkCopy(path, path, u"备份文件"_s, manifest.sha256)
                            : checkFile(path, path, u"备份文件"_s, Depth::Full);
}

DbError verifyManifest(const QString& path, bool* present) {
    Manifest manifest;
    DbError e = readManifest(path, &manifest);
    *present = manifest.present;
    if (e || !manifest.present) {
        return e;
    }
    int error = 0;
    const QByteArray digest = sha256Of(path, &error);
    if (error != 0) {
        return systemError(error, u"无法读取备份文件"_s, path);
    }
    return digest == manifest.sha256 ? DbError{} : checksumMismatch(path);
}

DbError backupDatabase(const QString& database, const QString& backup, const BackupProgress& progress) {
    const QString manifest = manifestPathFor(backup);
    removeLeftoversBeside(backup);
    removeLeftoversBeside(manifest);
    report(progress, 0);
    if (!isServerUri(database) && !QFileInfo(database).isFile()) {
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
    QByteArray sha256;
    if (DbError e = isServerUri(database)
                        ? serverBackupCopy(database, pending.path(), backup, progress, &sha256)
                        : fileBackupCopy(database, pending.path(), backup, progress, &sha256)) {
        return e;
    }
    return putBackupInPlace(pending, backup, sha256, progress);
}

DbError restoreDatabase(const QString& backup, const QString& database, const BackupProgress& progress) {
    const bool server = isServerUri(database);
    if (!server) {
        removeLeftoversBeside(database);
    }
    removeLeftoversBeside(beforeRestorePathFor(database));
    report(progress, 0);
    // A FIFO or a device would never end the copy's read; a link loop is told as what it is.
    if (DbError e = checkFileEntry(backup, u"备份文件"_s)) {
        return e;
    }
    Manifest manifest;
    if (DbError e = readManifest(backup, &manifest)) {
        return e;
    }
    if (server) {
        return restoreServer(backup, manifest, database, progress);
    }
    // A WAL beside the backup holds changes its file lacks: another program has it open.
    if (const QFileInfo wal(backup + u"-wal"_s); wal.isFile() && wal.size() > 0) {
        return {kSqliteBusy,
                u"备份文件正被其他程序使用（旁边有未写入它的日志 %1），请关闭那个程序后再恢复。"_s.arg(
                    shown(wal.filePath()))};
    }
    // What is checked is the copy that goes into place, not a file that could change after.
    PendingFile copy(temporaryBeside(database, u"restore-tmp"_s));
    const QString writeWhat = u"无法在数据库旁写入恢复用的副本"_s;
    const CopyNames names{u"无法读取备份文件"_s, backup, writeWhat, copy.path()};
    const bool wal = headerSaysWal(backup);
    if (manifest.present && !wal) {
        // The copy, the checksums of the copy and of the backup, and the quick check of the
        // backup at once; both checksums must be the manifest's, so that what was checked is
        // what was copied, and what the backup was when it was made.
        DbError copied;
        QByteArray copyHash;
        QByteArray sourceHash;
        int copyError = 0;
        int sourceError = 0;
        std::thread copying([&] {
            copied = byteCopy(backup, copy.path(), names, progress, 0, 80);
            if (!copied) {
                copyHash = sha256Of(copy.path(), &copyError);
            }
        });
        std::thread hashing([&] { sourceHash = sha256Of(backup, &sourceError); });
        const DbError checked = checkFile(backup, backup, u"备份文件"_s, Depth::Quick);
        hashing.join();
        copying.join();
        if (copied) {
            return copied;
        }
        if (copyError != 0 || sourceError != 0) {
            return systemError(copyError != 0 ? copyError : sourceError, u"无法读取备份文件"_s, backup);
        }
        if (sourceHash != manifest.sha256 || copyHash != manifest.sha256) {
            return checksumMismatch(backup);
        }
        if (checked) {
            return checked;
        }
    } else {
        if (DbError e = byteCopy(backup, copy.path(), names, progress, 0, 40)) {
            return e;
        }
        // A backup in WAL mode (another program switched it) comes back in the program's
        // own mode; its checksum is of the file as it was.
        if (manifest.present) {
            int error = 0;
            if (sha256Of(copy.path(), &error) != manifest.sha256) {
                return error != 0 ? systemError(error, u"无法读取备份文件"_s, backup)
                                  : checksumMismatch(backup);
            }
        }
        if (DbError e = leaveWalMode(copy.path(), writeWhat, copy.path())) {
            return e;
        }
        if (DbError e = checkFile(copy.path(), backup, u"备份文件"_s,
                                  manifest.present ? Depth::Quick : Depth::Full)) {
            return e;
        }
    }
    report(progress, 95);
    // The database is swapped under the engine's exclusive lock: no other program is in the
    // middle of a write, whose journal would be rolled back into the restored file. A file
    // the engine cannot lock for being no database is replaced all the same: restoring over
    // a damaged file is what a restore is for. A database in WAL mode leaves it first, its
    // WAL written into the file: a WAL left beside the restored file would be read into it.
    Handle live;
    sqlite3* locked = nullptr;
    if (QFileInfo::exists(database)) {
        int rc = live.open(database);
        if (rc == SQLITE_OK && live.text("PRAGMA journal_mode").compare(u"wal"_s, Qt::CaseInsensitive) == 0) {
            rc = live.exec("PRAGMA journal_mode = DELETE");
            if (rc == SQLITE_OK &&
                live.text("PRAGMA journal_mode").compare(u"wal"_s, Qt::CaseInsensitive) == 0) {
                rc = SQLITE_BUSY;
            }
        }
        if (rc == SQLITE_OK) {
            rc = live.exec("BEGIN EXCLUSIVE");
        }
        if (rc == SQLITE_OK) {
            locked = live.db;
        } else if (isLockFailure(rc)) {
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

QString safetyCopyPathFor(const QString& database, int version) {
    return database + u".v%1.bak"_s.arg(version);
}

DbError writeSafetyCopy(const QString& database, int version, const BackupProgress& progress,
                        QString* copyPath) {
    const QString base = safetyCopyPathFor(database, version);
    removeLeftoversBeside(base);
    PendingFile pending(temporaryBeside(base, u"tmp"_s));
    const auto failed = [&](DbError e) {
        e.description = u"无法写入安全副本 %1："_s.arg(shown(base)) + e.description;
        return e;
    };
    const int fd = createPrivate(pending.path());
    if (fd < 0) {
        return failed(systemError(errno, u"无法写入文件"_s, pending.path()));
    }
    ::close(fd);
    const CopyNames names{u"无法读取数据库"_s, database, u"无法写入文件"_s, pending.path()};
    bool wasWal = false;
    if (DbError e = snapshotCopy(database, pending.path(), names, progress, 0, 100, &wasWal)) {
        return failed(e);
    }
    if (wasWal) {
        if (DbError e = leaveWalMode(pending.path(), u"无法写入文件"_s, pending.path())) {
            return failed(e);
        }
    }
    QString target = base;
    for (int n = 2;; ++n) {
        const int error = putInPlace(pending.path(), target, Existing::NoReplace);
        if (error == 0) {
            break;
        }
        if (error != EEXIST || n > 1000) {
            return failed(systemError(error, u"无法写入文件"_s, target));
        }
        target = base + u'.' + QString::number(n);
    }
    *copyPath = target;
    return {};
}

DbError waitUntilReadable(const QString& database, int timeoutMs) {
    if (isServerUri(database)) {
        return {};  // a server's sessions do not lock each other out
    }
    Handle handle;
    int rc = handle.open(database, timeoutMs);
    if (rc == SQLITE_OK) {
        rc = handle.exec("PRAGMA user_version");
    }
    if (rc == SQLITE_OK) {
        return {};
    }
    DbError e = handleError(handle.db, rc);
    if (isLockFailure(rc)) {
        e.description = u"数据库正被其他程序锁定："_s + shown(database);
    }
    return e;
}

void removeBackupLeftovers(const QString& database) {
    removeLeftoversBeside(beforeRestorePathFor(database));
    removeLeftoversBeside(backupPathFor(database));
    removeLeftoversBeside(manifestPathFor(backupPathFor(database)));
    if (isServerUri(database)) {
        return;
    }
    removeLeftoversBeside(database);
    for (int version = 0; version < schema::kUserVersion; ++version) {
        removeLeftoversBeside(safetyCopyPathFor(database, version));
    }
}

}  // namespace db
