#pragma once
// Key-by-key access to the settings file, for windows that are handed their
// settings (a test gives them a map in memory).
#include <QString>

namespace trakvis {

// AppSettings implements it (each call opens the file, handles one key and closes it).
class SettingsAccess {
public:
    virtual ~SettingsAccess() = default;
    virtual QString readString(const QString& section, const QString& key, const QString& def) const = 0;
    virtual int readInt(const QString& section, const QString& key, int def) const = 0;
    virtual void writeString(const QString& section, const QString& key, const QString& value) = 0;
    virtual void writeInt(const QString& section, const QString& key, int value) = 0;
};

} // namespace trakvis
