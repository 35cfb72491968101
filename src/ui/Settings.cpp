#include "ui/Settings.h"

#include <QSettings>

namespace ui {

namespace {
const QString kSection = QStringLiteral("Settings");
}

Settings::Settings()
    : settings_(std::make_unique<QSettings>(QStringLiteral("Tavrell"), QStringLiteral("Tavrell"))) {}

Settings::Settings(const QString& iniFile)
    : settings_(std::make_unique<QSettings>(iniFile, QSettings::IniFormat)) {}

Settings::~Settings() = default;

QString Settings::value(const QString& key) const {
    return settings_->value(kSection + u'/' + key).toString();
}

bool Settings::contains(const QString& key) const {
    return settings_->contains(kSection + u'/' + key);
}

void Settings::setValue(const QString& key, const QString& value) {
    settings_->setValue(kSection + u'/' + key, value);
}

void Settings::sync() {
    settings_->sync();
}

}  // namespace ui
