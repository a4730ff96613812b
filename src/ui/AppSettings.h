#pragma once
// Config.ini, the program's settings file: INI text beside the executable
// (or in the user's configuration directory when the program may not write
// there, see ProgramFiles.h).
// There is no copy in memory: every read opens the file, reads one key and
// closes it; every write opens it, writes one key and closes it (atomically:
// a temporary file, then a rename), so a value written is on disk at once and
// the first write creates the file. A missing file or key, or a value that is
// not of the key's type, gives the default. Booleans are stored as 1 and 0.
#include "gis/Result.h"
#include "ui/SettingsAccess.h"

#include <QString>
#include <span>

namespace trakvis {

enum class SettingType { Directory, Integer, Boolean };

enum class Setting {
    DirOpen,      // App: directory of the first file last opened (no trailing separator)
    DirPath,      // App: the merge dialog's source directory
    DirColCount,  // App: columns of the merge dialog's sub-directory list
    FileColCount, // App: columns of its file list
    ScalUser,     // App: performers separately (0) or together (1)
    ScalData,     // App: dump dates separately (0) or together (1)
    UkladIndex,   // App: coordinate system index 0..15
    Bufor,        // AnalizySel: buffer width in metres
    BuforExt,     // AnalizySel: buffers and statistics only within the controlled layer's extent
};

struct SettingInfo {
    Setting setting;
    const char* section;
    const char* key;
    SettingType type;
    int defaultValue; // Integer and Boolean; a Directory defaults to AppDir
};

// Every key of the program with its section, type and default.
std::span<const SettingInfo> settingsTable();
const SettingInfo& settingInfo(Setting s);

// The directory of the running executable with a trailing separator.
QString appDir();

class AppSettings : public SettingsAccess {
public:
    // `iniPath`: defaultPath() in the program; any file in tests. AppDir, the
    // default of the directory keys, is the file's directory with a trailing
    // separator.
    explicit AppSettings(QString iniPath);
    // The same with AppDir given (when the file lives elsewhere, see ProgramFiles.h).
    AppSettings(QString iniPath, const QString& appDir);
    // The program's Config.ini: beside it, or the user's (see ProgramFiles.h).
    static QString defaultPath();

    const QString& path() const { return mPath; }
    const QString& appDirectory() const { return mAppDir; }

    // --- by the table
    QString readText(Setting s) const;
    int readInt(Setting s) const;
    bool readBool(Setting s) const;
    // An error (Polish, naming the file) when the file could not be written.
    gis::Result<void> write(Setting s, const QString& value);
    gis::Result<void> write(Setting s, int value);
    gis::Result<void> writeBool(Setting s, bool value);

    // --- typed accessors
    QString dirOpen() const { return readText(Setting::DirOpen); }
    gis::Result<void> setDirOpen(const QString& dir) { return write(Setting::DirOpen, dir); }
    QString dirPath() const { return readText(Setting::DirPath); }
    gis::Result<void> setDirPath(const QString& dir) { return write(Setting::DirPath, dir); }
    int dirColCount() const { return readInt(Setting::DirColCount); }
    gis::Result<void> setDirColCount(int n) { return write(Setting::DirColCount, n); }
    int fileColCount() const { return readInt(Setting::FileColCount); }
    gis::Result<void> setFileColCount(int n) { return write(Setting::FileColCount, n); }
    int scalUser() const { return readInt(Setting::ScalUser); }
    gis::Result<void> setScalUser(int v) { return write(Setting::ScalUser, v); }
    int scalData() const { return readInt(Setting::ScalData); }
    gis::Result<void> setScalData(int v) { return write(Setting::ScalData, v); }
    int ukladIndex() const { return readInt(Setting::UkladIndex); }
    gis::Result<void> setUkladIndex(int v) { return write(Setting::UkladIndex, v); }
    int bufor() const { return readInt(Setting::Bufor); }
    gis::Result<void> setBufor(int metres) { return write(Setting::Bufor, metres); }
    bool buforExt() const { return readBool(Setting::BuforExt); }
    gis::Result<void> setBuforExt(bool on) { return writeBool(Setting::BuforExt, on); }

    // --- any key (SettingsAccess); integers read as a Windows reader does:
    // decimal, or hexadecimal with "0x" or "$"; anything else gives the default
    QString readString(const QString& section, const QString& key, const QString& def) const override;
    int readInt(const QString& section, const QString& key, int def) const override;
    bool readBool(const QString& section, const QString& key, bool def) const;
    void writeString(const QString& section, const QString& key, const QString& value) override;
    void writeInt(const QString& section, const QString& key, int value) override;
    gis::Result<void> writeValue(const QString& section, const QString& key, const QString& value);
    void writeBool(const QString& section, const QString& key, bool value);

private:
    QString mPath;
    QString mAppDir;
};

} // namespace trakvis
