/*
 * Makes absolute native paths of the arguments after the program name, skipping empty ones;
 * relative names resolve against the current directory, and existence is not checked here.
 */
#include "app/CommandLineFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace trakvis::app {

QStringList commandLineFiles(const QStringList& arguments) {
    QStringList files;
    for (const QString& a : arguments.mid(1)) {
        if (a.isEmpty()) continue;
        // Desktops may hand over file:// addresses.
        const QString path = a.startsWith(QLatin1String("file://")) ? QUrl(a).toLocalFile() : a;
        files << QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
    }
    return files;
}

} // namespace trakvis::app
