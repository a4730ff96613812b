/*
 * Uses one directory for both files when the program's own is writable, otherwise two per-user
 * directories made on the spot; both paths end in a native separator, so a file name can be
 * appended directly.
 */
#include "ui/ProgramFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace trakvis {

namespace {

QString withSeparator(const QString& dir) {
    QString d = QDir::toNativeSeparators(dir);
    if (!d.endsWith(QDir::separator())) d += QDir::separator();
    return d;
}

QString userDir(QStandardPaths::StandardLocation location) {
    const QString dir = QStandardPaths::writableLocation(location);
    QDir().mkpath(dir);
    return withSeparator(dir);
}

} // namespace

bool isWritableDirectory(const QString& dir) {
    const QFileInfo info(dir);
    return info.isDir() && info.isWritable();
}

ProgramFileDirs programFileDirs(const QString& appDir, const DirectoryWritable& writable) {
    const QString own = withSeparator(appDir);
    // An empty function counts as writable, and nothing is created on this branch.
    if (!writable || writable(own)) return {own, own};
    return {userDir(QStandardPaths::AppConfigLocation), userDir(QStandardPaths::AppLocalDataLocation)};
}

} // namespace trakvis
