#include "app/InstanceGuard.h"

#include <QDir>
#include <QStandardPaths>

namespace app {

InstanceGuard::InstanceGuard(const QString& lockPath) : lock_(std::make_unique<QLockFile>(lockPath)) {
    // Never stale by age while its owner runs; a lock whose process is gone is stale at once.
    lock_->setStaleLockTime(0);
}

bool InstanceGuard::acquire() {
    if (!held_) {
        held_ = lock_->tryLock(0);
    }
    return held_;
}

bool InstanceGuard::isHeld() const {
    return held_;
}

QString InstanceGuard::defaultLockPath() {
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty()) {
        dir = QDir::tempPath();
    }
    return dir + QStringLiteral("/tavrell.lock");
}

}  // namespace app
