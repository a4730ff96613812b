/*
 * Files are read and written without text mode, so tests can compare exact bytes, while the output
 * of a program is decoded as UTF-8 once it has been waited for.
 */
#include "TestUtil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

namespace testutil {
void writeFile(const QString& path, const QByteArray& content) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(content);
}
QByteArray readFile(const QString& path) {
    QFile f(path);
    // A file that cannot be opened gives the same empty array as an empty file.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
QString sourceDir() {
    return QStringLiteral(TRAKVIS_SOURCE_DIR);
}
ProcessResult runProcess(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    p.waitForFinished(60000);
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}
} // namespace testutil
