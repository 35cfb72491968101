#include "ui/Settings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

namespace ui {

namespace {
const QString kSection = QStringLiteral("Settings");
}

Settings::Settings()
    : settings_(std::make_unique<QSettings>(QStringLiteral("Tavrell"), QStringLiteral("Tavrell"))) {}

Settings::Settings(const QString& iniFile)
    : settings_(std::make_unique<QSettings>(iniFile, QSettings::IniFormat)) {}

Settings::~Settings() {
    settings_->sync();
    keepPrivate(false);
}

// QSettings writes the file anew through a temporary one that takes the mode of the file it
// replaces, or the umask's for a file not there yet: so the file is made owner-only before
// the first value goes in, and made so after any write.
void Settings::keepPrivate(bool create) const {
    const QString path = settings_->fileName();
    if (QFileInfo::exists(path)) {
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    } else if (create && QDir().mkpath(QFileInfo(path).absolutePath())) {
        const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                              S_IRUSR | S_IWUSR);
        if (fd >= 0) {
            ::close(fd);
        }
    }
}

QString Settings::value(const QString& key) const {
    return settings_->value(kSection + u'/' + key).toString();
}

bool Settings::contains(const QString& key) const {
    return settings_->contains(kSection + u'/' + key);
}

void Settings::setValue(const QString& key, const QString& value) {
    keepPrivate(true);
    settings_->setValue(kSection + u'/' + key, value);
}

void Settings::sync() {
    settings_->sync();
    keepPrivate(false);
}

}  // namespace ui
