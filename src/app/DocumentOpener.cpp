/*
 * Finds the desktop's program for a document and starts it with the document's path. open() checks
 * that the file exists, determines its MIME type, asks defaultApplicationFor() for a desktop
 * entry, lets commandFor() turn that entry's Exec line into arguments, and passes them to the
 * launcher. The helpers read the INI files and list the directories in order of precedence, where
 * the first usable match wins. Nothing is cached, so each call sees the current settings.
 */
#include "app/DocumentOpener.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMimeDatabase>
#include <QProcess>
#include <QSet>
#include <QTextStream>

namespace trakvis {

namespace {

using IniSections = QHash<QString, QHash<QString, QString>>;

// The small INI dialect of desktop entries and MIME lists: exact keys.
IniSections readDesktopIni(const QString& path) {
    IniSections out;
    QFile f(path);
    // A file that cannot be opened gives an empty result, so callers treat it like one without
    // entries.
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) return out;
    QTextStream in(&f);
    QString section;
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.isEmpty() || line.startsWith(u'#')) continue;
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            section = line.mid(1, line.size() - 2);
            continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        // Skips lines without "=" (-1) and lines with an empty key (0).
        if (eq <= 0) continue;
        const QString key = line.left(eq).trimmed();
        auto& keys = out[section];
        // The first value of a key is kept and later repeats in the same section are ignored.
        if (!keys.contains(key)) keys.insert(key, line.mid(eq + 1).trimmed());
    }
    return out;
}

QStringList envDirs(const char* var, const QString& fallback) {
    const QString v = qEnvironmentVariable(var);
    QStringList dirs;
    // Relative entries are dropped. The fallback replaces an unset or empty variable only, so a
    // variable holding nothing but relative paths gives an empty list.
    for (const QString& d : (v.isEmpty() ? fallback : v).split(u':', Qt::SkipEmptyParts))
        if (QDir::isAbsolutePath(d)) dirs << d;
    return dirs;
}

QString envDir(const char* var, const QString& fallback) {
    const QString v = qEnvironmentVariable(var);
    return QDir::isAbsolutePath(v) ? v : fallback;
}

QStringList dataDirs() {
    QStringList dirs{envDir("XDG_DATA_HOME", QDir::homePath() + QStringLiteral("/.local/share"))};
    dirs << envDirs("XDG_DATA_DIRS", QStringLiteral("/usr/local/share:/usr/share"));
    return dirs;
}

// mimeapps.list files in the order of precedence.
QStringList mimeAppsLists() {
    QStringList desktops;
    for (const QString& d : qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(u':', Qt::SkipEmptyParts))
        desktops << d.toLower();
    QStringList dirs{envDir("XDG_CONFIG_HOME", QDir::homePath() + QStringLiteral("/.config"))};
    dirs << envDirs("XDG_CONFIG_DIRS", QStringLiteral("/etc/xdg"));
    for (const QString& d : dataDirs())
        dirs << d + QStringLiteral("/applications");
    QStringList files;
    for (const QString& dir : dirs) {
        // In each directory the desktop-specific lists come before the general one: with
        // XDG_CURRENT_DESKTOP set to "X:Y" the order is x-mimeapps.list, y-mimeapps.list,
        // mimeapps.list.
        for (const QString& desk : desktops)
            files << dir + u'/' + desk + QStringLiteral("-mimeapps.list");
        files << dir + QStringLiteral("/mimeapps.list");
    }
    return files;
}

// The file of an installed desktop entry by its id ("a-b.desktop" may also be a/b.desktop).
QString desktopFileFor(const QString& id) {
    // An id is a bare file name; a slash could lead out of the applications directories.
    if (id.isEmpty() || id.contains(u'/')) return {};
    for (const QString& d : dataDirs()) {
        const QString dir = d + QStringLiteral("/applications/");
        for (const QString& candidate : {id, QString(id).replace(u'-', u'/')}) {
            QString path = dir + candidate;
            if (!QFileInfo(path).isFile()) continue;
            const auto entry = readDesktopIni(path).value(QStringLiteral("Desktop Entry"));
            // Returning here, not continuing, lets a hidden entry in the user's directory mask an
            // entry of the same id in the system directories.
            if (entry.value(QStringLiteral("Hidden")) == u"true") return {};
            if (entry.value(QStringLiteral("Exec")).isEmpty()) return {};
            return path;
        }
    }
    return {};
}

QStringList idList(const QString& value) {
    QStringList ids;
    for (const QString& s : value.split(u';', Qt::SkipEmptyParts))
        ids << s.trimmed();
    return ids;
}

} // namespace

DocumentOpener::DocumentOpener()
    : mLaunch([](const QString& program, const QStringList& args) {
          return QProcess::startDetached(program, args);
      }) {}

QString DocumentOpener::defaultApplicationFor(const QString& mimeType) {
    // The exact type is tried through all sources before its ancestors, so a program for a general
    // type such as text/plain is used only when nothing handles the specific one.
    QStringList types{mimeType};
    const QMimeType mt = QMimeDatabase().mimeTypeForName(mimeType);
    if (mt.isValid()) types << mt.allAncestors();
    QList<IniSections> lists;
    for (const QString& f : mimeAppsLists())
        if (QFileInfo(f).isFile()) lists << readDesktopIni(f);
    // Filled as the lists are walked, so a removal affects its own list, those of lower precedence
    // and the MIME caches, but not associations from a list already passed. It is kept between
    // types, so an id removed for the exact type is also skipped for its ancestors.
    QSet<QString> removed;
    for (const QString& type : types) {
        for (const IniSections& l : lists)
            for (const QString& id : idList(l.value(QStringLiteral("Default Applications")).value(type)))
                if (QString file = desktopFileFor(id); !file.isEmpty()) return file;
        for (const IniSections& l : lists) {
            for (const QString& id : idList(l.value(QStringLiteral("Removed Associations")).value(type)))
                removed.insert(id);
            for (const QString& id : idList(l.value(QStringLiteral("Added Associations")).value(type)))
                if (!removed.contains(id))
                    if (QString file = desktopFileFor(id); !file.isEmpty()) return file;
        }
        for (const QString& d : dataDirs()) {
            const auto cache = readDesktopIni(d + QStringLiteral("/applications/mimeinfo.cache"));
            for (const QString& id : idList(cache.value(QStringLiteral("MIME Cache")).value(type)))
                if (!removed.contains(id))
                    if (QString file = desktopFileFor(id); !file.isEmpty()) return file;
        }
    }
    return {};
}

QStringList DocumentOpener::commandFor(const QString& desktopFile, const QString& path) {
    const QString exec =
        readDesktopIni(desktopFile).value(QStringLiteral("Desktop Entry")).value(QStringLiteral("Exec"));
    QStringList out;
    bool fileGiven = false;
    // The command is split before the path goes in, so a path with spaces stays one argument:
    // "viewer -n %f" with "/a b.pdf" gives "viewer", "-n", "/a b.pdf".
    for (QString arg : QProcess::splitCommand(exec)) {
        if (arg == u"%f" || arg == u"%F" || arg == u"%u" || arg == u"%U") {
            out << path;
            fileGiven = true;
            continue;
        }
        // Other field codes (%i, %c, %k ...) stand for nothing here.
        QString expanded;
        // Handles codes inside a longer argument: "--file=%f" becomes "--file=/a.pdf", "%%"
        // becomes "%", and a single "%" at the end is kept. An argument consisting only of an
        // ignored code ends up empty and is left out.
        for (qsizetype i = 0; i < arg.size(); ++i) {
            if (arg[i] != u'%' || i + 1 == arg.size()) {
                expanded += arg[i];
                continue;
            }
            const QChar c = arg[++i];
            if (c == u'%') {
                expanded += u'%';
            } else if (c == u'f' || c == u'u' || c == u'F' || c == u'U') {
                expanded += path;
                fileGiven = true;
            }
        }
        if (!expanded.isEmpty()) out << expanded;
    }
    // An Exec line without a file code still gets the path, as last argument. An empty one stays
    // empty, which open() reports as NoAssociation.
    if (!out.isEmpty() && !fileGiven) out << path;
    return out;
}

int DocumentOpener::open(const QString& path) const {
    if (path.isEmpty()) return Opened;
    const QFileInfo fi(path);
    // For a missing file the parent directory decides: with "/x/a.pdf" the result is FileNotFound
    // if "/x" exists, otherwise PathNotFound.
    if (!fi.exists()) return fi.absoluteDir().exists() ? FileNotFound : PathNotFound;
    // The kind the program opens is known by its name even without a MIME
    // database (none is found when XDG_DATA_DIRS points elsewhere).
    const QString mime = fi.suffix().compare(u"pdf", Qt::CaseInsensitive) == 0
                             ? QStringLiteral("application/pdf")
                             : QMimeDatabase().mimeTypeForFile(fi).name();
    const QString app = defaultApplicationFor(mime);
    if (app.isEmpty()) return NoAssociation;
    QStringList cmd = commandFor(app, fi.absoluteFilePath());
    if (cmd.isEmpty()) return NoAssociation;
    // The first element is the program; what remains in cmd are its arguments.
    const QString program = cmd.takeFirst();
    return mLaunch(program, cmd) ? Opened : Failed;
}

QString DocumentOpener::messageFor(int code, const QString& path) {
    // Success is any code above 32, so it is tested before the switch. Failed has no case of its
    // own and falls to the default, giving "Błąd nr: 0" followed by the path.
    if (code > 32) return {};
    switch (code) {
    case FileNotFound:
        return QStringLiteral("Nie znaleziono pliku!  - ") + path;
    case PathNotFound:
        return QStringLiteral("Zła ścieżka!  - ") + path;
    case 11:
        return QStringLiteral("Zły format!");
    case NoAssociation:
        return QStringLiteral("Brak przypisanego programu do rozszerzenia!");
    default:
        return QStringLiteral("Błąd nr: ") + QString::number(code) + QStringLiteral("  - ") + path;
    }
}

} // namespace trakvis
