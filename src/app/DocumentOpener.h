#pragma once
// Opens a document with the desktop's program for its kind, as the freedesktop
// MIME associations name it (mimeapps.list, mimeinfo.cache under the XDG
// directories), and maps the outcome to the codes the program's messages are
// keyed by: above 32 success; 2 file not found; 3 path not found; 31 no
// program for the kind; 0 the program could not be started.
#include <QString>
#include <QStringList>
#include <functional>

namespace trakvis {

class DocumentOpener {
public:
    enum Code { Failed = 0, FileNotFound = 2, PathNotFound = 3, NoAssociation = 31, Opened = 33 };

    // Starts a program detached; false when it could not be started.
    using Launcher = std::function<bool(const QString& program, const QStringList& args)>;

    DocumentOpener(); // starts programs with QProcess::startDetached
    explicit DocumentOpener(Launcher launcher) : mLaunch(std::move(launcher)) {}

    // An empty path does nothing and counts as success.
    int open(const QString& path) const;

    // The message shown for a code (empty for success).
    static QString messageFor(int code, const QString& path);

    // The desktop entry file of the default program for a MIME type, or empty.
    static QString defaultApplicationFor(const QString& mimeType);
    // The command line of a desktop entry's Exec key for one file; empty if none.
    static QStringList commandFor(const QString& desktopFile, const QString& path);

private:
    Launcher mLaunch;
};

} // namespace trakvis
