#pragma once
// An exact INI text reader and writer: "[section]" lines, each followed by its
// "key=value" lines. Section and key look-ups ignore case (as Windows readers
// do); the spelling first written is kept. Comment lines (";" or "#"), blank
// lines and the order of everything are preserved on a rewrite, so a file
// edited by hand keeps its shape.
//
// Values: a line's value is the text after the first '=' with surrounding
// blanks trimmed; a value in double quotes loses them. A value that would not
// survive that (leading or trailing blanks, line breaks, a leading quote) is
// written in double quotes with \\, \n, \r and \" escapes inside; plain
// values are written as they are, so other INI readers see the same text.
// Of a key repeated in a section the first counts; a repeated section adds its
// lines to the first one.
//
// Encoding: written as UTF-8 without a byte order mark; read as UTF-8 (a BOM
// is skipped), or as Windows-1250 when the bytes are not valid UTF-8.
#include "gis/Result.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <vector>

namespace gis {

class IniFile {
public:
    IniFile() = default;

    // Reads a file. A missing file gives an empty document; a file that
    // exists but cannot be read gives an error naming it.
    Result<void> load(const QString& path);
    static IniFile fromText(const QString& text);

    QString toText() const;
    // Writes atomically (temporary file, then rename). With `backupPath` not
    // empty, an existing file at `path` is first copied there (replacing an
    // older backup). On failure the file at `path` is unchanged and the error
    // names it.
    Result<void> save(const QString& path, const QString& backupPath = {}) const;

    bool hasSection(const QString& section) const;
    bool contains(const QString& section, const QString& key) const;
    QString value(const QString& section, const QString& key, const QString& defaultValue = {}) const;
    // Line number (1-based) of a key in the text it was read from; 0 if unknown.
    int lineOf(const QString& section, const QString& key) const;
    // Sets a value, keeping the key's place; a new key goes to the end of its
    // section, a new section to the end of the file.
    void setValue(const QString& section, const QString& key, const QString& value);
    void removeKey(const QString& section, const QString& key);
    void removeSection(const QString& section);
    QStringList sections() const;
    QStringList keys(const QString& section) const; // in file order, first spelling
    // The key=value pairs of a section in file order (first of repeated keys).
    std::vector<std::pair<QString, QString>> entries(const QString& section) const;

    // "x.shp.ini" -> "x.shp.~ini", "p.ttkgp" -> "p.~ttkgp": a tilde in front of the last extension.
    static QString backupPathFor(const QString& path);

private:
    struct Line {
        QString raw; // comment or blank line; empty for key lines
        QString key; // empty for non-key lines
        QString value;
        int lineNo = 0;
        bool isKey() const { return !key.isEmpty(); }
    };
    struct Section {
        QString name; // empty for lines before the first section header
        bool header = true;
        std::vector<Line> lines;
        QHash<QString, qsizetype> keyIndex; // case-folded key -> first line with it
        void reindex();
        void addLine(Line l); // before the blank lines that close the section
    };
    Section* find(const QString& name);
    const Section* find(const QString& name) const;
    Section& addSection(const QString& name);
    const Line* findKey(const QString& section, const QString& key) const;

    std::vector<Section> mSections;
    QHash<QString, qsizetype> mSectionIndex; // case-folded name -> index in mSections
};

} // namespace gis
