#pragma once

#include <QLockFile>
#include <QString>
#include <memory>

namespace app {

// Refuses a second running instance of the program for the same user. The lock file lives
// in the runtime location; a lock left by a killed instance is detected as stale.
class InstanceGuard {
public:
    explicit InstanceGuard(const QString& lockPath = defaultLockPath());
    bool acquire();  // true when this process holds the lock (again true on later calls)
    bool isHeld() const;
    static QString defaultLockPath();

private:
    std::unique_ptr<QLockFile> lock_;
    bool held_ = false;
};

}  // namespace app
