#pragma once

#include <QString>
#include <QVariant>
#include <memory>

class QSettings;

namespace ui {

// The per-user settings store: organization and application "Tavrell", section "Settings".
// Values are texts. A Settings made on a file (tests) keeps its values in that file.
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
    std::unique_ptr<QSettings> settings_;
};

}  // namespace ui
