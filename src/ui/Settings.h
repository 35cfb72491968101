#pragma once

#include <QString>
#include <QVariant>
#include <memory>

class QSettings;

namespace ui {

// The per-user settings store: organization and application "Tavrell", section "Settings".
// Values are texts. A Settings made on a file (tests) keeps its values in that file. The file
// is readable and writable by its owner only.
class Settings {
public:
    Settings();                                 // the user's store
    explicit Settings(const QString& iniFile);  // a store in one file
    ~Settings();

    QString value(const QString& key) const;  // empty when absent
    bool contains(const QString& key) const;
    void setValue(const QString& key, const QString& value);
    void sync();

private:
    void keepPrivate(bool create) const;

    std::unique_ptr<QSettings> settings_;
};

}  // namespace ui
