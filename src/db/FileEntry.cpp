#include "db/FileEntry.h"

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <cerrno>
#include <cstring>

namespace db {

namespace {

QString causeOf(int errnum) {
    switch (errnum) {
        case ENOENT:
            return QStringLiteral("文件或文件夹不存在");
        case ENOTDIR:
            return QStringLiteral("路径中有一项不是文件夹");
        case EACCES:
        case EPERM:
            return QStringLiteral("没有权限");
        case EEXIST:
            return QStringLiteral("文件已存在");
        case EISDIR:
            return QStringLiteral("这是一个文件夹，不是文件");
        case ENOSPC:
            return QStringLiteral("磁盘已满");
        case EDQUOT:
            return QStringLiteral("超出了磁盘配额");
        case EROFS:
            return QStringLiteral("文件系统是只读的");
        case EIO:
            return QStringLiteral("磁盘读写出错");
        case ELOOP:
            return QStringLiteral("符号链接无法跟随（链接形成循环）");
        case ENAMETOOLONG:
            return QStringLiteral("路径过长");
        case EXDEV:
            return QStringLiteral("不能在不同的文件系统之间改名");
        case EMFILE:
        case ENFILE:
            return QStringLiteral("打开的文件过多");
        case ENOMEM:
            return QStringLiteral("内存不足");
        case EBUSY:
        case ETXTBSY:
            return QStringLiteral("文件正被占用");
        default:
            return QStringLiteral("系统错误");
    }
}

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
    return {codeOf(errnum), causeOf(errnum), systemText(errnum)};
}

DbError checkFileEntry(const QString& path, const QString& noun, bool mayBeMissing) {
    const QByteArray local = QFile::encodeName(path);
    struct stat target {};
    if (::stat(local.constData(), &target) != 0) {
        const int error = errno;
        struct stat entry {};
        const bool linkThere = ::lstat(local.constData(), &entry) == 0 && S_ISLNK(entry.st_mode);
        switch (error) {
            case ELOOP:
                return refused(noun + QStringLiteral("是无法跟随的符号链接（链接形成循环）"), path,
                               systemText(error));
            case ENOENT:
                if (linkThere) {
                    return refused(noun + QStringLiteral("是符号链接，它指向的文件不存在"), path);
                }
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
                return refused(QStringLiteral("无法访问") + noun + QStringLiteral("（") + e.description +
                                   QStringLiteral("）"),
                               path, e.detail);
            }
        }
    }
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
