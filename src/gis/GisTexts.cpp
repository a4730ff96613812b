/*
 * Keeps the layer's user-visible texts in a hash that starts as a copy of one compiled-in table
 * and can be overlaid with key=text lines. Loading first collects the given lines, then walks the
 * table, so the table alone decides which keys exist and in what order gaps are reported. Lookups
 * read only the hash, while the list of missing keys is rebuilt by each load. A shared, unchanging
 * instance supplies the built-in texts both as the base of a load and as the content of its log.
 */
#include "gis/GisTexts.h"

#include <QFile>
#include <QSaveFile>

namespace gis {

namespace {

// Plain pointers to string literals, so the table needs no construction or clean-up of its own;
// keys are read as Latin-1 and texts as UTF-8.
struct BuiltinText {
    const char* key;
    const char* text; // UTF-8
};

// The built-in texts, one line per key. Each family ends with a marker line,
// so that texts added to different families do not touch each other.
const BuiltinText kBuiltins[] = {
    // --- general
    {"GIS_RS_CHARSET", "DEFAULT"},
    {"GIS_RS_NOT_IMPLEMENTED", "Not implemented"},
    {"GIS_RS_SHOULD_NOT_BE_CALLED", "Should not be called"},
    // (end of general)
    // --- buttons
    {"GIS_RS_BTN_OK", "OK"},
    {"GIS_RS_BTN_CANCEL", "Cancel"},
    {"GIS_RS_BTN_APPLY", "Apply"},
    {"GIS_RS_BTN_HELP", "Help"},
    {"GIS_RS_BTN_YES", "Yes"},
    {"GIS_RS_BTN_NO", "No"},
    {"GIS_RS_BTN_CLOSE", "Close"},
    {"GIS_RS_BTN_ADD", "Add"},
    {"GIS_RS_BTN_DELETE", "Delete"},
    // (end of buttons)
    // --- legend and its dialogs
    {"GIS_RS_LEGEND_PRM_GENERAL", "General"},
    {"GIS_RS_LEGEND_PRM_SECTION", "Section"},
    {"GIS_RS_LEGEND_PRM_LINE", "Line"},
    {"GIS_RS_LEGEND_PRM_AREA", "Area"},
    {"GIS_RS_LEGEND_PRM_MARKER", "Marker"},
    {"GIS_RS_LEGEND_PRM_LABEL", "Label"},
    {"GIS_RS_LEGEND_PRM_COLOR", "Color"},
    {"GIS_RS_LEGEND_PRM_PATTERN", "Pattern"},
    {"GIS_RS_LEGEND_PRM_WIDTH", "Width"},
    {"GIS_RS_LEGEND_PRM_SIZE", "Size"},
    {"GIS_RS_LEGEND_PRM_STYLE", "Style"},
    {"GIS_RS_LEGEND_PRM_QUERY", "Query"},
    {"GIS_RS_LEGEND_PRM_CAPTION", "Legend caption"},
    {"GIS_RS_LEGEND_PRM_VISIBLE", "Visible"},
    {"GIS_RS_LEGEND_PRM_SHOWLEGEND", "Show in legend"},
    {"GIS_RS_LEGEND_PRM_TRANSPARENCY", "Transparency"},
    {"GIS_RS_LEGEND_PRM_MINSCALE", "Minimum scale"},
    {"GIS_RS_LEGEND_PRM_MAXSCALE", "Maximum scale"},
    {"GIS_RS_LEGEND_PRM_ADDSECTION", "Add section"},
    {"GIS_RS_LEGEND_PRM_DELETESECTION", "Delete section"},
    {"GIS_RS_LEGEND_DLGPARAMS", "Layer properties"},
    {"GIS_RS_LEGEND_HINT", "Double-click a layer\nto open its properties"},
    {"GIS_RS_LEGEND_PRM_MOVEUP", "Up"},
    {"GIS_RS_LEGEND_PRM_MOVEDOWN", "Down"},
    {"GIS_RS_LEGEND_PRM_OUTLINECOLOR", "Outline color"},
    {"GIS_RS_LEGEND_PRM_OUTLINEPATTERN", "Outline pattern"},
    {"GIS_RS_LEGEND_PRM_OUTLINEWIDTH", "Outline width"},
    {"GIS_RS_LEGEND_PRM_FIELD", "Field"},
    {"GIS_RS_LEGEND_PRM_FONTSIZE", "Font size"},
    {"GIS_RS_LEGEND_PRM_POSITION", "Position"},
    {"GIS_RS_LEGEND_PRM_PEN_SOLID", "Solid"},
    {"GIS_RS_LEGEND_PRM_PEN_CLEAR", "Transparent"},
    {"GIS_RS_LEGEND_PRM_PEN_DASH", "Dash"},
    {"GIS_RS_LEGEND_PRM_PEN_DOT", "Dot"},
    {"GIS_RS_LEGEND_PRM_PEN_DASHDOT", "Dash dot"},
    {"GIS_RS_LEGEND_PRM_PEN_DASHDOTDOT", "Dash dot dot"},
    {"GIS_RS_LEGEND_PRM_BRUSH_SOLID", "Solid"},
    {"GIS_RS_LEGEND_PRM_BRUSH_CLEAR", "Transparent"},
    {"GIS_RS_LEGEND_PRM_BRUSH_HORIZONTAL", "Horizontal"},
    {"GIS_RS_LEGEND_PRM_BRUSH_VERTICAL", "Vertical"},
    {"GIS_RS_LEGEND_PRM_BRUSH_FDIAGONAL", "Forward diagonal"},
    {"GIS_RS_LEGEND_PRM_BRUSH_BDIAGONAL", "Backward diagonal"},
    {"GIS_RS_LEGEND_PRM_BRUSH_CROSS", "Cross"},
    {"GIS_RS_LEGEND_PRM_BRUSH_DIAGCROSS", "Diagonal cross"},
    {"GIS_RS_LEGEND_PRM_MARKER_BOX", "Box"},
    {"GIS_RS_LEGEND_PRM_MARKER_CIRCLE", "Circle"},
    {"GIS_RS_LEGEND_PRM_MARKER_CROSS", "Cross"},
    {"GIS_RS_LEGEND_PRM_MARKER_DIAGCROSS", "Diagonal cross"},
    {"GIS_RS_LEGEND_PRM_MARKER_TRIANGLEUP", "Triangle up"},
    {"GIS_RS_LEGEND_PRM_MARKER_TRIANGLEDOWN", "Triangle down"},
    {"GIS_RS_LEGEND_PRM_LABEL_UPRIGHT", "Up right"},
    {"GIS_RS_LEGEND_PRM_LABEL_UPCENTER", "Up center"},
    {"GIS_RS_LEGEND_PRM_LABEL_MIDDLERIGHT", "Middle right"},
    {"GIS_RS_LEGEND_PRM_LABEL_MIDDLECENTER", "Middle center"},
    {"GIS_RS_LEGEND_PRM_LABEL_DOWNCENTER", "Down center"},
    // (end of legend)
    // --- print preview
    {"GIS_RS_PREVIEW_PRINT", "Print"},
    {"GIS_RS_PREVIEW_PAGE", "Page"},
    {"GIS_RS_PREVIEW_OF", "of"},
    {"GIS_RS_PREVIEW_ZOOMIN", "Zoom in"},
    {"GIS_RS_PREVIEW_ZOOMOUT", "Zoom out"},
    {"GIS_RS_PREVIEW_FIT", "Whole page"},
    {"GIS_RS_PREVIEW_CLOSE", "Close"},
    // (end of print preview)
    // --- errors
    {"GIS_RS_ERR_FILEOPEN", "Cannot open file"},
    {"GIS_RS_ERR_FILEWRITE", "Cannot write file"},
    {"GIS_RS_ERR_BADQUERY", "Bad query"},
    {"GIS_RS_ERR_LAYERSAMENAME", "A layer of this name already exists"},
    // (end of errors)
};

// Only the pair backslash, n is changed; any other backslash stays in the text.
QString unescape(const QString& s) {
    QString t = s;
    t.replace(QLatin1String("\\n"), QLatin1String("\n"));
    return t;
}

// Keeps a log entry on one physical line, which the line-based parsing in load needs to read it
// back.
QString escape(const QString& s) {
    QString t = s;
    t.replace(QLatin1Char('\n'), QLatin1String("\\n"));
    return t;
}

} // namespace

GisTexts::GisTexts() {
    mTexts.reserve(qsizetype(std::size(kBuiltins)));
    for (const auto& b : kBuiltins)
        mTexts.insert(QString::fromLatin1(b.key), QString::fromUtf8(b.text));
}

// Built on the first call. The constructor must not call this function, as it would re-enter the
// initialisation of the static.
const GisTexts& GisTexts::builtins() {
    static const GisTexts texts; // immutable
    return texts;
}

// The key serves as its own default. A known key loaded with an empty text gives the empty text,
// not the key.
QString GisTexts::text(const QString& key) const {
    return mTexts.value(key, key);
}

// Walks the table because a QHash has no dependable order.
QStringList GisTexts::keys() const {
    QStringList out;
    for (const auto& b : kBuiltins)
        out << QString::fromLatin1(b.key);
    return out;
}

Result<void> GisTexts::load(const QStringList& lines, const QString& logPath) {
    Error failure; // the texts are loaded even when the log fails
    // Removing the old log before anything else keeps a stale one from outliving a load that finds
    // no gaps. A log that does not exist is no error.
    if (!logPath.isEmpty() && QFile::exists(logPath) && !QFile::remove(logPath))
        failure = Error(QStringLiteral("Nie można usunąć pliku „%1”.").arg(logPath), logPath);
    QHash<QString, QString> given;
    for (const QString& raw : lines) {
        QString line = raw;
        // Lines split at the line feed alone still carry the carriage return of a Windows file,
        // which would otherwise end up in the text.
        if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // Drops lines without '=' (-1) and lines that begin with it (0).
        if (eq <= 0) continue;
        // The first '=' splits the line, so " A =b=c" gives key "A" and text "b=c". Only the key
        // is trimmed; spaces in the text are kept.
        const QString key = line.left(eq).trimmed();
        if (key.isEmpty() || given.contains(key)) continue; // the first one wins
        given.insert(key, unescape(line.mid(eq + 1)));
    }
    const GisTexts& base = builtins();
    // Starts again from the built-ins, so nothing from an earlier load survives for a key that is
    // now missing.
    mTexts = base.mTexts;
    mMissing.clear();
    QString log;
    for (const auto& b : kBuiltins) {
        const QString key = QString::fromLatin1(b.key);
        // Presence counts, not content: "KEY=" sets an empty text and is not reported as missing.
        auto it = given.constFind(key);
        if (it != given.constEnd()) {
            mTexts.insert(key, it.value());
        } else {
            mMissing << key;
            log += key + QLatin1Char('=') + escape(base.text(key)) + QLatin1Char('\n');
        }
    }
    if (!mMissing.isEmpty() && !logPath.isEmpty()) {
        QSaveFile f(logPath);
        const QByteArray bytes = log.toUtf8();
        // The order matters: QSaveFile writes to a temporary file, and only commit puts it in
        // place, so a short write never leaves half a log under the final name.
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit())
            return Error(QStringLiteral("Nie można zapisać pliku „%1”: %2").arg(logPath, f.errorString()),
                         logPath);
    }
    // Still carries a failed removal, even when a new log was written afterwards.
    return failure;
}

} // namespace gis
