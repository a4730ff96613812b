/*
 * Finds the performers' sub-directories of a merge source and picks the GPX dumps out of the
 * checked ones. ListDumpFiles() relies on ParseDumpName() to decide what counts as a dump, notes
 * its date for the overall span, and only then applies the form and range filters. Nothing is kept
 * between calls, and directories that cannot be opened are reported without stopping the listing.
 */
#include "merge/DumpListing.h"

#include <QCollator>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>

namespace trakvis {

namespace {
// Accepts ASCII digits only, not those of other scripts. An empty view passes, so callers check
// the length first.
bool allDigits(QStringView s) {
    return std::all_of(s.begin(), s.end(),
                       [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); });
}
} // namespace

// The length and fixed positions pick the form, then QDate judges the numbers: "2024_02_29_SP" is
// a DailySp dump, while "20240230" has the right shape but comes back as None. "SP" must be in
// capitals.
DumpName ParseDumpName(const QString& name) {
    DumpName r;
    int y = 0, m = 0, d = 0;
    DumpForm form = DumpForm::None;
    if (name.size() == 8 && allDigits(name)) {
        form = DumpForm::Daily;
        y = name.mid(0, 4).toInt();
        m = name.mid(4, 2).toInt();
        d = name.mid(6, 2).toInt();
    } else if (name.size() == 13 && allDigits(QStringView(name).mid(0, 4)) && name[4] == QLatin1Char('_') &&
               allDigits(QStringView(name).mid(5, 2)) && name[7] == QLatin1Char('_') &&
               allDigits(QStringView(name).mid(8, 2)) && name[10] == QLatin1Char('_') &&
               name[11] == QLatin1Char('S') && name[12] == QLatin1Char('P')) {
        form = DumpForm::DailySp;
        y = name.mid(0, 4).toInt();
        m = name.mid(5, 2).toInt();
        d = name.mid(8, 2).toInt();
    }
    if (form == DumpForm::None) return r;
    const QDate date(y, m, d);
    if (!date.isValid() || y < 1) return r; // year 0000 is no calendar year
    r.form = form;
    r.date = date;
    return r;
}

QString WithTrailingSeparator(const QString& dir) {
    if (dir.isEmpty()) return dir;
    if (dir.endsWith(QLatin1Char('/')) || dir.endsWith(QDir::separator())) return dir;
    return dir + QDir::separator();
}

QStringList ListSubdirectories(const QString& sourceDir) {
    if (sourceDir.isEmpty()) return {};
    const QDir dir(WithTrailingSeparator(sourceDir));
    if (!dir.exists()) return {};
    // QDir leaves hidden entries out unless asked for them
    QStringList names;
    for (const QString& n : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        if (n.startsWith(QLatin1Char('.')) || n.startsWith(kTransPrefix)) continue;
        names << n;
    }
    QCollator coll{QLocale()}; // the default locale: the user's, pl_PL in tests
    coll.setCaseSensitivity(Qt::CaseInsensitive);
    // Names that the collator holds equal, such as "Jan" and "jan", are ordered by character code,
    // so "Jan" comes first and the order does not depend on the file system.
    std::stable_sort(names.begin(), names.end(), [&](const QString& a, const QString& b) {
        const int c = coll.compare(a, b);
        return c != 0 ? c < 0 : a < b;
    });
    return names;
}

DumpList ListDumpFiles(const DumpListOptions& o) {
    DumpList out;
    const QString base = WithTrailingSeparator(o.sourceDir);
    // With an empty base the sub-directory names would be resolved against the current directory.
    if (base.isEmpty()) return out;
    for (const QString& sub : o.subdirs) {
        const QDir dir(base + sub);
        // an unreadable directory lists as empty: it is named instead of passed over
        if (DIR* d = ::opendir(QFile::encodeName(base + sub).constData())) {
            ::closedir(d);
        } else {
            // Saved at once, because the Qt calls that build the message could change errno.
            const int e = errno;
            out.unreadable << QStringLiteral("Nie można odczytać katalogu wykonawcy %1: %2.")
                                  .arg(QDir::toNativeSeparators(base + sub),
                                       QString::fromLocal8Bit(std::strerror(e)));
            continue;
        }
        // files only: a directory named like a dump is not one
        const QFileInfoList files = dir.entryInfoList({QStringLiteral("*.gpx")}, QDir::Files, QDir::Name);
        for (const QFileInfo& fi : files) {
            const QString fileName = fi.fileName();
            if (fileName.startsWith(QLatin1Char('.')) || fi.isHidden()) continue;
            if (!fileName.endsWith(QStringLiteral(".gpx"), Qt::CaseInsensitive)) continue;
            // Only the last extension is removed, so "20240101.bak.gpx" is tested as
            // "20240101.bak" and passed over.
            const DumpName dn = ParseDumpName(fi.completeBaseName());
            if (dn.form == DumpForm::None) continue;
            // Has to stay above the filters: with a range of 10 to 20 May, a dump of 1 May is not
            // listed but still sets `earliest`.
            if (!out.earliest.isValid() || dn.date <= out.earliest) out.earliest = dn.date;
            if (!out.latest.isValid() || dn.date >= out.latest) out.latest = dn.date;
            const bool formOn =
                (dn.form == DumpForm::Daily && o.daily) || (dn.form == DumpForm::DailySp && o.dailySp);
            if (!formOn) continue;
            if (o.limitToRange && (dn.date < o.from || dn.date > o.to)) continue;
            out.entries << sub + QDir::separator() + fileName;
        }
    }
    return out;
}

} // namespace trakvis
