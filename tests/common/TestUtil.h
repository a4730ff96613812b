#pragma once
// Small helpers shared by the tests: temporary directories and file writing.
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace testutil {
// Writes text (UTF-8) to a file, creating parent directories.
void writeFile(const QString& path, const QByteArray& content);
QByteArray readFile(const QString& path);
// Directory with the project's sources (fixtures live under tests/).
QString sourceDir();

// Runs a program to its end (at most a minute) and keeps what it printed.
struct ProcessResult {
    int code = -1;
    QString out, err;
};
ProcessResult runProcess(const QString& program, const QStringList& args);
} // namespace testutil
