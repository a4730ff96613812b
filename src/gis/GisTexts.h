#pragma once
// The GIS layer's own user texts (legend, layer properties dialog, print
// preview, buttons, errors), keyed GIS_RS_*. The built-ins are English; the
// program loads its Polish list over them once at start-up and hands the
// GisTexts object to the widgets (there is no global copy to change).
#include "gis/Result.h"

#include <QHash>
#include <QString>
#include <QStringList>

namespace gis {

class GisTexts {
public:
    GisTexts(); // the English built-ins

    // The text of a key; a key the GIS layer does not know gives the key itself.
    QString text(const QString& key) const;
    bool contains(const QString& key) const { return mTexts.contains(key); }
    QStringList keys() const; // the built-in keys, in table order

    // Loads lines of key=text over the built-ins. The first of a repeated key
    // wins; "\n" (backslash, n) in a text is a line break; lines without '='
    // and keys the GIS layer does not know are ignored. The log at `logPath`
    // (if not empty) is deleted first and written only when some known keys
    // are missing from the lines: one line per missing key, key=built-in text,
    // line breaks written back as "\n". Fails, naming the log, only when the
    // log could not be deleted or written (the texts are loaded all the same).
    Result<void> load(const QStringList& lines, const QString& logPath);
    const QStringList& missingKeys() const { return mMissing; } // of the last load, in table order

    static const GisTexts& builtins();

private:
    QHash<QString, QString> mTexts;
    QStringList mMissing;
};

} // namespace gis
