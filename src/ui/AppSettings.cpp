/*
 * Converts typed settings to INI text and back. Calls that take a Setting look up its section, key
 * and default in kTable and pass them to the calls that take a section and key; reads end in
 * readRaw and writes in writeValue. The only state is the file path and the default directory,
 * both set in the constructors. Callers that must know whether a write succeeded need the variants
 * returning gis::Result, as the void ones drop it.
 */
#include "ui/AppSettings.h"

#include "gis/IniFile.h"
#include "ui/ProgramFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace trakvis {

namespace {

// Rows are found by enumerator, not by position, so a new Setting needs a row here but may stand
// anywhere after the first, which is settingInfo's fallback. The 0 in Directory rows is not read
// as a default by readText, which uses mAppDir.
constexpr SettingInfo kTable[] = {
    {Setting::DirOpen, "App", "DirOpen", SettingType::Directory, 0},
    {Setting::DirPath, "App", "DirPath", SettingType::Directory, 0},
    {Setting::DirColCount, "App", "DirColCount", SettingType::Integer, 1},
    {Setting::FileColCount, "App", "FileColCount", SettingType::Integer, 1},
    {Setting::ScalUser, "App", "ScalUser", SettingType::Integer, 0},
    {Setting::ScalData, "App", "ScalData", SettingType::Integer, 0},
    {Setting::UkladIndex, "App", "UkladIndex", SettingType::Integer, 15},
    {Setting::Bufor, "AnalizySel", "Bufor", SettingType::Integer, 20},
    {Setting::BuforExt, "AnalizySel", "BuforExt", SettingType::Boolean, 1},
};

// On Windows "C:/maps" becomes "C:\maps\"; a separator already at the end is not doubled.
QString withSeparator(const QString& dir) {
    QString d = QDir::toNativeSeparators(dir);
    if (!d.endsWith(QDir::separator())) d += QDir::separator();
    return d;
}

// One key, read fresh from the file.
bool readRaw(const QString& path, const QString& section, const QString& key, QString* value) {
    gis::IniFile ini;
    // A failed load and a missing key look the same to the caller: false, with *value untouched.
    if (!ini.load(path).ok() || !ini.contains(section, key)) return false;
    *value = ini.value(section, key);
    return true;
}

// "$1F" and "0x1f" both give 31. Empty text, "12a" or a number outside the range of int fails and
// leaves *out as it was.
bool parseInt(const QString& text, int* out) {
    const QString t = text.trimmed();
    bool ok = false;
    int v = 0;
    if (t.startsWith(QLatin1Char('$')))
        v = t.mid(1).toInt(&ok, 16);
    else if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        v = t.mid(2).toInt(&ok, 16);
    else
        v = t.toInt(&ok, 10);
    if (ok) *out = v;
    return ok;
}

} // namespace

std::span<const SettingInfo> settingsTable() {
    return kTable;
}

const SettingInfo& settingInfo(Setting s) {
    for (const auto& i : kTable)
        if (i.setting == s) return i;
    return kTable[0]; // every enumerator is in the table
}

// Needs the application object to exist, since Qt derives the directory from it.
QString appDir() {
    return withSeparator(QCoreApplication::applicationDirPath());
}

QString AppSettings::defaultPath() {
    // The name is appended directly, so the settings directory must already end with a separator.
    return programFileDirs(appDir()).settings + QStringLiteral("Config.ini");
}

// mAppDir is computed from mPath because iniPath has been moved from by then; this relies on mPath
// being declared before mAppDir.
AppSettings::AppSettings(QString iniPath)
    : mPath(std::move(iniPath)), mAppDir(withSeparator(QFileInfo(mPath).absolutePath())) {}

AppSettings::AppSettings(QString iniPath, const QString& appDir)
    : mPath(std::move(iniPath)), mAppDir(withSeparator(appDir)) {}

// A stored directory is returned as written, so only the default is sure to end with a separator.
QString AppSettings::readText(Setting s) const {
    const auto& i = settingInfo(s);
    const QString def = i.type == SettingType::Directory ? mAppDir : QString::number(i.defaultValue);
    return readString(QLatin1String(i.section), QLatin1String(i.key), def);
}

int AppSettings::readInt(Setting s) const {
    const auto& i = settingInfo(s);
    return readInt(QLatin1String(i.section), QLatin1String(i.key), i.defaultValue);
}

bool AppSettings::readBool(Setting s) const {
    const auto& i = settingInfo(s);
    return readBool(QLatin1String(i.section), QLatin1String(i.key), i.defaultValue != 0);
}

gis::Result<void> AppSettings::write(Setting s, const QString& value) {
    const auto& i = settingInfo(s);
    return writeValue(QLatin1String(i.section), QLatin1String(i.key), value);
}

gis::Result<void> AppSettings::write(Setting s, int value) {
    return write(s, QString::number(value));
}

gis::Result<void> AppSettings::writeBool(Setting s, bool value) {
    return write(s, value ? 1 : 0);
}

QString AppSettings::readString(const QString& section, const QString& key, const QString& def) const {
    QString v;
    return readRaw(mPath, section, key, &v) ? v : def;
}

int AppSettings::readInt(const QString& section, const QString& key, int def) const {
    QString v;
    int n = def;
    if (readRaw(mPath, section, key, &v) && parseInt(v, &n)) return n;
    return def;
}

// Any nonzero number is true, so "2" reads as true, while the word "true" is not a number and
// gives the default.
bool AppSettings::readBool(const QString& section, const QString& key, bool def) const {
    return readInt(section, key, def ? 1 : 0) != 0;
}

gis::Result<void> AppSettings::writeValue(const QString& section, const QString& key, const QString& value) {
    gis::IniFile ini;
    // The whole file is loaded first so that its other keys survive the save; if loading fails,
    // the error is returned and nothing is written.
    if (gis::Result<void> read = ini.load(mPath); !read.ok()) return read;
    ini.setValue(section, key, value);
    return ini.save(mPath);
}

void AppSettings::writeString(const QString& section, const QString& key, const QString& value) {
    (void)writeValue(section, key, value);
}

void AppSettings::writeInt(const QString& section, const QString& key, int value) {
    (void)writeValue(section, key, QString::number(value));
}

void AppSettings::writeBool(const QString& section, const QString& key, bool value) {
    (void)writeValue(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

} // namespace trakvis
