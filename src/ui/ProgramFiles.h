#pragma once
// Where the program keeps the files it writes for itself (Config.ini and
// trans.log): beside the executable when the program may write there, as
// for a copy unpacked into a directory of its own; otherwise (an installed
// program, its directory owned by the system) the settings go to the user's
// configuration directory and the log to the user's data directory.
#include <QString>
#include <functional>

namespace trakvis {

// Whether the program may create and replace files in `dir`.
using DirectoryWritable = std::function<bool(const QString& dir)>;
bool isWritableDirectory(const QString& dir);

struct ProgramFileDirs {
    QString settings; // directory of Config.ini, native separators, trailing separator
    QString log;      // directory of trans.log, the same form
};

// `appDir`: the program's directory. The user's directories are created
// when they are chosen (a failure shows later as a file that cannot be
// written, naming it).
ProgramFileDirs programFileDirs(const QString& appDir,
                                const DirectoryWritable& writable = isWritableDirectory);

} // namespace trakvis
