#pragma once

#include <QString>

// Files written whole: built under a temporary name beside their target, put on the disk,
// then renamed over it, so that the target is always the old file or the new one.
namespace db {

// A temporary name beside target that says whose it is: .NAME.TAG-PID. The tags "tmp" and
// "restore-tmp" are the ones removeLeftoversBeside knows.
QString temporaryBeside(const QString& target, const QString& tag = QStringLiteral("tmp"));

// Removes the temporary files that processes no longer running left beside target, with the
// side files the engine makes beside a database (-journal, -wal, -shm).
void removeLeftoversBeside(const QString& target);

// What a system error (an errno) means, in Chinese, for a message: "磁盘已满" and the like.
QString systemCause(int error);

// Flushes a file (or, with folder set, a folder's entries) to the disk, so that a rename
// that follows cannot leave a name for unwritten data after a crash.
bool syncPath(const QString& path, bool folder = false);
bool syncFolderOf(const QString& path);

// A file removed with the engine's side files beside it when this goes, unless kept.
class PendingFile {
public:
    explicit PendingFile(QString path) : path_(std::move(path)) {}
    ~PendingFile();
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;
    void keep() { kept_ = true; }
    const QString& path() const { return path_; }

private:
    QString path_;
    bool kept_ = false;
};

// Puts the whole file at pending in place at target: on the disk, under target's name, then
// target's folder on the disk. Replace renames it over a file there; NoReplace links the
// name, which fails with EEXIST when target exists, so that a file that appeared meanwhile
// stays; the caller's guard removes the temporary name. Returns 0, or the errno of what failed.
enum class Existing { Replace, NoReplace };
int putInPlace(const QString& pending, const QString& target, Existing existing = Existing::NoReplace);

}  // namespace db
