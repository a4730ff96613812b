#pragma once
// The source directory of a merge: one sub-directory per performer, holding
// that performer's daily GPX dumps named after their date.
#include <QDate>
#include <QString>
#include <QStringList>

namespace trakvis {

// Output directories of earlier merges begin with this (case-sensitive).
inline const QString kTransPrefix = QStringLiteral("___Trans_");

enum class DumpForm { None = 0, Daily = 1, DailySp = 2 }; // "rrrrmmdd.gpx", "rrrr_mm_dd_SP.gpx"

struct DumpName {
    DumpForm form = DumpForm::None;
    QDate date; // valid exactly when form != None
};

// Reads a dump's form and date from its base name (file name without the
// extension). A name of either form that is not a real calendar date
// (month 13, day 32) is not a dump.
DumpName ParseDumpName(const QString& baseName);

// The source directory text with a trailing separator added if missing;
// empty stays empty.
QString WithTrailingSeparator(const QString& dir);

// Performer sub-directories of `sourceDir`: directories only, hidden ones and
// names beginning with "." or "___Trans_" left out, sorted alphabetically
// without regard to letter case. A missing directory gives an empty list.
QStringList ListSubdirectories(const QString& sourceDir);

struct DumpListOptions {
    QString sourceDir;    // with or without a trailing separator
    QStringList subdirs;  // the checked sub-directories, in list order
    bool daily = true;    // "rrrrmmdd.gpx" (always on in the dialog)
    bool dailySp = false; // "rrrr_mm_dd_SP.gpx"
    bool limitToRange = false;
    QDate from, to; // compared by calendar day, both ends included
};

struct DumpList {
    // "<sub-directory><separator><file name>", sub-directories in the given
    // order, files by name within each.
    QStringList entries;
    // Earliest and latest date over every recognised dump of the checked
    // sub-directories, before the form and range filters; null if none.
    QDate earliest, latest;
    // One Polish message per checked sub-directory that could not be read
    // (naming it and the system's reason); its dumps are not listed.
    QStringList unreadable;
};

DumpList ListDumpFiles(const DumpListOptions& options);

} // namespace trakvis
