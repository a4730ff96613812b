#pragma once
// The readers under test take paths: each input is written to files in a
// private temporary directory (on tmpfs where there is one) and read back.
#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

namespace fuzz {

inline QTemporaryDir& scratch() {
    static QTemporaryDir dir(QFile::exists(QStringLiteral("/dev/shm"))
                                 ? QStringLiteral("/dev/shm/trakvis-fuzz-XXXXXX")
                                 : QString());
    return dir;
}

inline QString writeScratch(const QString& name, const char* data, qsizetype size) {
    const QString path = scratch().filePath(name);
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(data, size);
    return path;
}

} // namespace fuzz
