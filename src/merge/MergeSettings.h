#pragma once
// The merge dialog's keys in Config.ini (section "App") and the rules by
// which stored values are applied to the controls.
#include <QString>

namespace trakvis {

// Key-by-key access to the settings file; the program's settings helper
// implements it (each call opens the file, handles one key and closes it).
class SettingsAccess {
public:
    virtual ~SettingsAccess() = default;
    virtual QString readString(const QString& section, const QString& key, const QString& def) const = 0;
    virtual int readInt(const QString& section, const QString& key, int def) const = 0;
    virtual void writeString(const QString& section, const QString& key, const QString& value) = 0;
    virtual void writeInt(const QString& section, const QString& key, int value) = 0;
};

namespace mergekeys {
inline const QString kSection = QStringLiteral("App");
inline const QString kDirPath = QStringLiteral("DirPath");
inline const QString kDirColCount = QStringLiteral("DirColCount");
inline const QString kFileColCount = QStringLiteral("FileColCount");
inline const QString kScalUser = QStringLiteral("ScalUser");
inline const QString kScalData = QStringLiteral("ScalData");
inline const QString kUkladIndex = QStringLiteral("UkladIndex");
} // namespace mergekeys

// Spin edits take 1..10.
int ClampColumnCount(int stored);
// A radio group: below 0 no selection (-1), above 1 "Łącznie" (1).
int RadioFromStored(int stored);
// The result box: outside 0..15 no selection (-1).
int SystemFromStored(int stored);

} // namespace trakvis
