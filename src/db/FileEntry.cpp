/*
 * Tells failures of the file system in the program's own error form. systemError builds a DbError
 * from an errno in three parts: a SQLite result code, the cause from systemCause and the system's
 * own message. checkFileEntry asks stat about a path without opening it, then sorts a failure by
 * its errno and a success by the type of file found; an empty DbError means the path passed.
 */
#include "db/FileEntry.h"

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <cerrno>
#include <cstring>

#include "db/Files.h"

namespace db {

namespace {

int codeOf(int errnum) {
    switch (errnum) {
        case EACCES:
        case EPERM:
            return kSqlitePerm;
        case ENOSPC:
        case EDQUOT:
            return kSqliteFull;
        case EROFS:
            return kSqliteReadOnly;
        case EIO:
            return kSqliteIoErr;
        case ENOMEM:
            return kSqliteNoMem;
        default:
            return kSqliteCantOpen;
    }
}

DbError refused(const QString& what, const QString& path, const QString& detail = {}) {
    return {kSqliteCantOpen, what + QStringLiteral("：") + QDir::toNativeSeparators(path), detail};
}

QString systemText(int errnum) {
    return QStringLiteral("errno %1: %2").arg(errnum).arg(QString::fromLocal8Bit(std::strerror(errnum)));
}

}  // namespace

DbError systemError(int errnum) {
    return {codeOf(errnum), systemCause(errnum), systemText(errnum)};
}

DbError checkFileEntry(const QString& path, const QString& noun, bool mayBeMissing) {
    const QByteArray local = QFile::encodeName(path);
    struct stat target {};
    if (::stat(local.constData(), &target) != 0) {
        // Kept at once, since the lstat below may set errno anew.
        const int error = errno;
        struct stat entry {};
        // stat follows links and lstat does not: when stat finds nothing but lstat finds a link,
        // the link leads nowhere.
        const bool linkThere = ::lstat(local.constData(), &entry) == 0 && S_ISLNK(entry.st_mode);
        switch (error) {
            case ELOOP:
                return refused(noun + QStringLiteral("是无法跟随的符号链接（链接形成循环）"), path,
                               systemText(error));
            case ENOENT:
                if (linkThere) {
                    return refused(noun + QStringLiteral("是符号链接，它指向的文件不存在"), path);
                }
                // Only a path with no entry at all can pass through mayBeMissing; a link that
                // leads nowhere was refused above.
                return mayBeMissing ? DbError() : refused(noun + QStringLiteral("不存在"), path);
            case ENOTDIR:
                return refused(noun + QStringLiteral("的路径中有一项不是文件夹"), path, systemText(error));
            case EACCES:
                return {kSqlitePerm,
                        QStringLiteral("没有权限访问") + noun + QStringLiteral("所在的文件夹：") +
                            QDir::toNativeSeparators(path),
                        systemText(error)};
            default: {
                DbError e = systemError(error);
                // refused sets kSqliteCantOpen whatever codeOf chose; the particular cause
                // survives in the description and the errno in the detail.
                return refused(QStringLiteral("无法访问") + noun + QStringLiteral("（") + e.description +
                                   QStringLiteral("）"),
                               path, e.detail);
            }
        }
    }
    // Links are already followed here, so a link to a regular file passes.
    if (S_ISREG(target.st_mode)) {
        return {};
    }
    QString kind;
    if (S_ISDIR(target.st_mode)) {
        kind = QStringLiteral("是文件夹");
    } else if (S_ISFIFO(target.st_mode)) {
        kind = QStringLiteral("是命名管道");
    } else if (S_ISSOCK(target.st_mode)) {
        kind = QStringLiteral("是套接字");
    } else if (S_ISCHR(target.st_mode) || S_ISBLK(target.st_mode)) {
        kind = QStringLiteral("是设备");
    } else {
        kind = QStringLiteral("类型不明");
    }
    return refused(noun + QStringLiteral("不是普通文件（") + kind + QStringLiteral("）"), path);
}

}  // namespace db
