/*
 * Puts finished files in place under their final name and clears up what ended processes left
 * behind. The pieces work in this order: temporaryBeside gives a name in the target's folder,
 * PendingFile guards the file built there, and putInPlace flushes it and gives it the target's
 * name. The process id in the temporary name lets removeLeftoversBeside tell a dead process's
 * files from a live one's.
 */
#include "db/Files.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <cerrno>
#include <cstdio>
#include <limits>

using namespace Qt::StringLiterals;

namespace db {

QString temporaryBeside(const QString& target, const QString& tag) {
    const QFileInfo info(target);
    // For /data/a.db, tag tmp and process 123 this gives /data/.a.db.tmp-123. Staying in the
    // target's folder matters because rename and link cannot cross file systems.
    return info.absoluteDir().filePath(u"."_s + info.fileName() + u'.' + tag + u'-' +
                                       QString::number(QCoreApplication::applicationPid()));
}

void removeLeftoversBeside(const QString& target) {
    const QFileInfo info(target);
    const QDir folder = info.absoluteDir();
    // The file name is escaped so that its dots match only dots, and the group captures the
    // process id: 123 in .a.db.tmp-123-wal.
    const QRegularExpression leftover(u"^"_s + QRegularExpression::escape(u"."_s + info.fileName() + u'.') +
                                      u"(?:tmp|restore-tmp)-(\\d+)(?:-journal|-wal|-shm)?$"_s);
    // Hidden is needed because the temporary names begin with a dot.
    const QStringList names = folder.entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : names) {
        const QRegularExpressionMatch match = leftover.match(name);
        if (!match.hasMatch()) {
            continue;
        }
        bool number = false;
        const qint64 pid = match.captured(1).toLongLong(&number);
        // Another process's file while it runs is its work under way.
        const bool running =
            number && pid > 0 && pid <= std::numeric_limits<pid_t>::max() &&
            (pid == QCoreApplication::applicationPid() || ::kill(pid_t(pid), 0) == 0 || errno == EPERM);
        // kill with signal 0 sends nothing and only asks whether the process exists; EPERM means
        // it does, under another user. An id of 0 or less would address process groups, and one
        // too large for pid_t would be cut to another number, so such names count as not running.
        if (!running) {
            QFile::remove(folder.filePath(name));
        }
    }
}

QString systemCause(int error) {
    switch (error) {
        case ENOENT:
            return u"文件或文件夹不存在"_s;
        case ENOTDIR:
            return u"路径中有一项不是文件夹"_s;
        case EACCES:
        case EPERM:
            return u"没有权限"_s;
        case EEXIST:
            return u"文件已存在"_s;
        case EISDIR:
            return u"这是一个文件夹，不是文件"_s;
        case ENOSPC:
            return u"磁盘已满"_s;
        case EDQUOT:
            return u"超出了磁盘配额"_s;
        case EFBIG:
            return u"文件超过了允许的大小"_s;
        case EROFS:
            return u"文件系统是只读的"_s;
        case EIO:
            return u"磁盘读写出错"_s;
        case ELOOP:
            return u"符号链接无法跟随（链接形成循环）"_s;
        case ENAMETOOLONG:
            return u"路径过长"_s;
        case EXDEV:
            return u"不能在不同的文件系统之间改名"_s;
        case EMFILE:
        case ENFILE:
            return u"打开的文件过多"_s;
        case ENOMEM:
            return u"内存不足"_s;
        case EBUSY:
        case ETXTBSY:
            return u"文件正被占用"_s;
        default:
            return u"系统错误 %1"_s.arg(error);
    }
}

bool syncPath(const QString& path, bool folder) {
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | (folder ? O_DIRECTORY : 0));
    if (fd < 0) {
        return false;
    }
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

bool syncFolderOf(const QString& path) {
    return syncPath(QFileInfo(path).absolutePath(), true);
}

int putInPlace(const QString& pending, const QString& target, Existing existing) {
    if (!syncPath(pending)) {
        return errno;
    }
    const QByteArray from = QFile::encodeName(pending);
    const QByteArray to = QFile::encodeName(target);
    const int done = existing == Existing::Replace ? ::rename(from.constData(), to.constData())
                                                   : ::link(from.constData(), to.constData());
    if (done != 0) {
        return errno;
    }
    // The name is in place by now, so the folder's flush does not change the result.
    syncFolderOf(target);
    return 0;
}

PendingFile::~PendingFile() {
    // After putInPlace with NoReplace the file has two names, and removing this one leaves the
    // target whole; after Replace this name is already gone.
    if (!kept_) {
        QFile::remove(path_);
        for (const char16_t* side : {u"-journal", u"-wal", u"-shm"}) {
            QFile::remove(path_ + QString::fromUtf16(side));
        }
    }
}

}  // namespace db
