// Names that are there but are no regular file: a FIFO, a socket, a symbolic link loop, a link
// to nothing. A program that read a FIFO would wait for good; these let a test see that it did
// not.
#pragma once

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QFile>
#include <QString>
#include <cerrno>
#include <cstring>

// Makes one kind of entry at path: "fifo", "socket", "loop" (path links to a second link that
// links back), "dangling" (a link to nothing), "folder". What must stay open to keep it (the
// socket) lives as long as this.
class SpecialEntry {
public:
    SpecialEntry(const QString& kind, const QString& path) : path_(path) {
        const QByteArray local = QFile::encodeName(path);
        if (kind == QStringLiteral("fifo")) {
            made_ = ::mkfifo(local.constData(), 0600) == 0;
        } else if (kind == QStringLiteral("socket")) {
            fd_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            made_ = fd_ >= 0 && size_t(local.size()) < sizeof address.sun_path;
            if (made_) {
                std::memcpy(address.sun_path, local.constData(), size_t(local.size()));
                made_ = ::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
            }
        } else if (kind == QStringLiteral("loop")) {
            const QByteArray other = local + ".loop";
            made_ = ::symlink(other.constData(), local.constData()) == 0 &&
                    ::symlink(local.constData(), other.constData()) == 0;
        } else if (kind == QStringLiteral("dangling")) {
            made_ = ::symlink((local + ".nowhere").constData(), local.constData()) == 0;
        } else if (kind == QStringLiteral("folder")) {
            made_ = ::mkdir(local.constData(), 0700) == 0;
        }
    }
    ~SpecialEntry() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    SpecialEntry(const SpecialEntry&) = delete;
    SpecialEntry& operator=(const SpecialEntry&) = delete;
    bool made() const { return made_; }

private:
    QString path_;
    int fd_ = -1;
    bool made_ = false;
};

// Whether some process has the FIFO at path open for reading: a writer's open that must not
// wait fails with ENXIO when no one does.
inline bool fifoHasReader(const QString& path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return errno != ENXIO;
    }
    ::close(fd);
    return true;
}

// Holds a FIFO open at both ends with a few bytes in it, so that a reader neither waits (a
// failing test ends) nor goes unnoticed: untouched() tells whether the bytes are all still there.
class HeldFifo {
public:
    explicit HeldFifo(const QString& path) {
        fd_ = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (fd_ >= 0) {
            held_ = ::write(fd_, kBytes, sizeof kBytes) == ssize_t(sizeof kBytes);
        }
    }
    ~HeldFifo() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    HeldFifo(const HeldFifo&) = delete;
    HeldFifo& operator=(const HeldFifo&) = delete;
    bool held() const { return held_; }
    bool untouched() const {
        char back[sizeof kBytes + 1];
        return ::read(fd_, back, sizeof back) == ssize_t(sizeof kBytes);
    }

private:
    static constexpr char kBytes[64] = "nobody may read these bytes";
    int fd_ = -1;
    bool held_ = false;
};
