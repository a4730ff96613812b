/*
 * Turns INI text into sections holding ordered lines, answers look-ups from them and writes them
 * back. fromText() fills the list, and load() feeds it decoded file bytes; toText() walks the same
 * list, and save() puts its result on disk. Two kinds of hash hold positions, not pointers:
 * section name to index in mSections, and key to index in a section's lines. Code that inserts or
 * erases in the middle must rebuild the hash it upsets, or look-ups land on the wrong entry.
 */
#include "gis/IniFile.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

namespace gis {

namespace {

bool needsQuotes(const QString& v) {
    // This test comes first because front() and back() need a non-empty string.
    if (v.isEmpty()) return false;
    if (v.front().isSpace() || v.back().isSpace() || v.front() == QLatin1Char('"')) return true;
    return v.contains(QLatin1Char('\n')) || v.contains(QLatin1Char('\r'));
}

QString quote(const QString& v) {
    QString out = QStringLiteral("\"");
    for (QChar c : v) {
        switch (c.unicode()) {
        // The backslash is escaped too, because unquote() would otherwise read a literal backslash
        // followed by n as a line break.
        case '\\':
            out += QLatin1String("\\\\");
            break;
        case '\n':
            out += QLatin1String("\\n");
            break;
        case '\r':
            out += QLatin1String("\\r");
            break;
        case '"':
            out += QLatin1String("\\\"");
            break;
        default:
            out += c;
        }
    }
    out += QLatin1Char('"');
    return out;
}

QString unquote(const QString& v) {
    // The size test keeps a lone quote character from counting as both the opening and the closing
    // one.
    if (v.size() < 2 || v.front() != QLatin1Char('"') || v.back() != QLatin1Char('"')) return v;
    QString out;
    const qsizetype end = v.size() - 1;
    for (qsizetype i = 1; i < end; ++i) {
        const QChar c = v[i];
        if (c == QLatin1Char('\\') && i + 1 < end) {
            const QChar n = v[++i];
            if (n == QLatin1Char('n'))
                out += QLatin1Char('\n');
            else if (n == QLatin1Char('r'))
                out += QLatin1Char('\r');
            else if (n == QLatin1Char('\\') || n == QLatin1Char('"'))
                out += n;
            else {
                // An unknown escape keeps its backslash, so "C:\dir" in quotes comes out as
                // C:\dir.
                out += c;
                out += n;
            }
            continue;
        }
        out += c;
    }
    return out;
}

QString decode(const QByteArray& bytes) {
    QByteArray b = bytes;
    if (b.startsWith("\xEF\xBB\xBF")) b.remove(0, 3);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The conversion runs when the result becomes a QString, so hasError() has something to say
    // only after this line. The Stateless flag makes a sequence cut off at the end an error
    // instead of waiting for more bytes.
    QString s = utf8.decode(b);
    if (!utf8.hasError()) return s;
    QStringDecoder cp("windows-1250");
    // Not every Qt build offers this codec; Latin-1 then gives a character for any byte.
    if (cp.isValid()) return cp.decode(b);
    return QString::fromLatin1(b);
}

} // namespace

IniFile IniFile::fromText(const QString& text) {
    IniFile f;
    // Lines before the first header go to a section with header false. It is never entered in
    // mSectionIndex, so look-ups by name do not reach it, but toText() still writes its lines.
    f.mSections.push_back(Section{QString(), false, {}, {}});
    const QStringList lines = text.split(QLatin1Char('\n'));
    int lineNo = 0;
    Section* cur = &f.mSections.front();
    for (qsizetype n = 0; n < lines.size(); ++n) {
        ++lineNo;
        QString line = lines[n];
        if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
        // Splitting "a=1\n" gives "a=1" and an empty rest; keeping that rest would add a blank
        // line at each rewrite.
        if (n == lines.size() - 1 && line.isEmpty()) break; // text ends with a line break
        const QString t = line.trimmed();
        if (t.startsWith(QLatin1Char('[')) && t.endsWith(QLatin1Char(']'))) {
            const QString name = t.mid(1, t.size() - 2).trimmed();
            Section* existing = f.find(name);
            // addSection() may reallocate mSections and leave the old cur dangling, so cur is
            // replaced before it is used again.
            cur = existing ? existing : &f.addSection(name);
            continue;
        }
        Line l;
        l.lineNo = lineNo;
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // Besides blank lines and comments, a line with no '=' or only blanks in front of it is
        // kept raw. A line read as a key thus has a non-empty key, which isKey() relies on. "a =
        // b=c" gives key "a" and value "b=c".
        if (t.isEmpty() || t.startsWith(QLatin1Char(';')) || t.startsWith(QLatin1Char('#')) || eq <= 0 ||
            line.left(eq).trimmed().isEmpty()) {
            l.raw = line;
        } else {
            l.key = line.left(eq).trimmed();
            l.value = unquote(line.mid(eq + 1).trimmed());
        }
        if (l.isKey()) {
            const QString folded = l.key.toCaseFolded();
            // Inserted only when absent, so the index stays on the first of repeated keys; later
            // ones remain in lines and are written back.
            if (!cur->keyIndex.contains(folded)) cur->keyIndex.insert(folded, qsizetype(cur->lines.size()));
        }
        cur->lines.push_back(std::move(l));
    }
    return f;
}

Result<void> IniFile::load(const QString& path) {
    QFile file(path);
    if (!file.exists()) {
        *this = IniFile();
        return {};
    }
    // An error here leaves the document as it was, since *this is assigned only once the file is
    // open.
    if (!file.open(QIODevice::ReadOnly))
        return Error{QStringLiteral("Nie można odczytać pliku „%1”: %2").arg(path, file.errorString()), path};
    *this = fromText(decode(file.readAll()));
    return {};
}

QString IniFile::toText() const {
    QString out;
    bool first = true;
    for (const auto& s : mSections) {
        // After "[a]\nx=1\n" a blank line is put before "[b]". Read again, that blank line belongs
        // to a, so the text already ends with two line breaks and no other is added: repeated
        // rewrites do not grow the file.
        if (s.header) {
            // a blank line between sections unless the previous one ends with one
            if (!first && !out.endsWith(QLatin1String("\n\n"))) out += QLatin1Char('\n');
            out += QLatin1Char('[') + s.name + QLatin1String("]\n");
        }
        for (const auto& l : s.lines) {
            if (l.isKey())
                out += l.key + QLatin1Char('=') + (needsQuotes(l.value) ? quote(l.value) : l.value);
            else
                out += l.raw;
            out += QLatin1Char('\n');
        }
        if (s.header) first = false; // no blank line after the text before the first section
    }
    return out;
}

Result<void> IniFile::save(const QString& path, const QString& backupPath) const {
    auto fail = [&](const QString& why) -> Result<void> {
        return Error{QStringLiteral("Nie można zapisać pliku „%1”: %2").arg(path, why), path};
    };
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return fail(file.errorString());
    const QByteArray bytes = toText().toUtf8();
    if (file.write(bytes) != bytes.size()) {
        // Taken before cancelWriting(), so that the message tells of the failed write.
        const QString why = file.errorString();
        file.cancelWriting();
        return fail(why);
    }
    // The backup is made after write() took all bytes and before commit() replaces the old file,
    // while path still holds the old contents. QFile::copy() does not overwrite, so an older
    // backup has to go first.
    if (!backupPath.isEmpty() && QFileInfo::exists(path)) {
        // copy, not rename: the old file stays in place until the new one replaces it
        QFile::remove(backupPath);
        if (!QFile::copy(path, backupPath)) {
            file.cancelWriting();
            return fail(QStringLiteral("nie można utworzyć kopii zapasowej „%1”").arg(backupPath));
        }
    }
    if (!file.commit()) return fail(file.errorString());
    return {};
}

// The pointer goes into mSections and holds only until a section is added or removed.
IniFile::Section* IniFile::find(const QString& name) {
    const auto it = mSectionIndex.constFind(name.toCaseFolded());
    return it == mSectionIndex.constEnd() ? nullptr : &mSections[std::size_t(it.value())];
}

// Call this only after find() returned null: a second section of the same name would take over the
// index entry and hide the first. The size before push_back() is the new section's position.
IniFile::Section& IniFile::addSection(const QString& name) {
    mSectionIndex.insert(name.toCaseFolded(), qsizetype(mSections.size()));
    mSections.push_back(Section{name, true, {}, {}});
    return mSections.back();
}

void IniFile::Section::reindex() {
    keyIndex.clear();
    // Runs from last to first because insert() overwrites: the earliest of repeated keys is stored
    // last and wins.
    for (qsizetype i = qsizetype(lines.size()) - 1; i >= 0; --i)
        if (lines[std::size_t(i)].isKey()) keyIndex.insert(lines[std::size_t(i)].key.toCaseFolded(), i);
}

// The key must not be in the section yet, as setValue() makes sure; otherwise the append branch
// would move the index to the later line. With the lines "a=1" and "", a new key b goes to
// position 1 and the blank line stays last.
void IniFile::Section::addLine(Line l) {
    auto pos = lines.end();
    while (pos != lines.begin() && !std::prev(pos)->isKey() && std::prev(pos)->raw.trimmed().isEmpty())
        --pos;
    const QString folded = l.key.toCaseFolded();
    if (pos == lines.end()) {
        keyIndex.insert(folded, qsizetype(lines.size()));
        lines.push_back(std::move(l));
    } else {
        lines.insert(pos, std::move(l));
        reindex();
    }
}

const IniFile::Section* IniFile::find(const QString& name) const {
    // The other find() changes nothing, and its result becomes const again here.
    return const_cast<IniFile*>(this)->find(name);
}

const IniFile::Line* IniFile::findKey(const QString& section, const QString& key) const {
    const Section* s = find(section);
    if (!s) return nullptr;
    const auto it = s->keyIndex.constFind(key.toCaseFolded());
    return it == s->keyIndex.constEnd() ? nullptr : &s->lines[std::size_t(it.value())];
}

bool IniFile::hasSection(const QString& section) const {
    return find(section) != nullptr;
}

bool IniFile::contains(const QString& section, const QString& key) const {
    return findKey(section, key);
}

QString IniFile::value(const QString& section, const QString& key, const QString& defaultValue) const {
    const Line* l = findKey(section, key);
    return l ? l->value : defaultValue;
}

int IniFile::lineOf(const QString& section, const QString& key) const {
    const Line* l = findKey(section, key);
    return l ? l->lineNo : 0;
}

void IniFile::setValue(const QString& section, const QString& key, const QString& value) {
    // Only the first of repeated keys changes, as findKey() returns that one; it keeps its
    // spelling and lineNo. A line added below has lineNo 0.
    if (Line* l = const_cast<Line*>(findKey(section, key))) {
        l->value = value;
        return;
    }
    Section* s = find(section);
    if (!s) s = &addSection(section);
    Line l;
    l.key = key;
    l.value = value;
    s->addLine(std::move(l));
}

void IniFile::removeKey(const QString& section, const QString& key) {
    Section* s = find(section);
    if (!s) return;
    // Repeats of the key go too; with only the first gone, the next one would become the value.
    std::erase_if(s->lines,
                  [&](const Line& l) { return l.isKey() && l.key.compare(key, Qt::CaseInsensitive) == 0; });
    s->reindex();
}

void IniFile::removeSection(const QString& section) {
    std::erase_if(mSections, [&](const Section& s) {
        return s.header && s.name.compare(section, Qt::CaseInsensitive) == 0;
    });
    // Sections behind a removed one move down, so the index is built anew.
    mSectionIndex.clear();
    for (qsizetype i = 0; i < qsizetype(mSections.size()); ++i)
        if (mSections[std::size_t(i)].header)
            mSectionIndex.insert(mSections[std::size_t(i)].name.toCaseFolded(), i);
}

QStringList IniFile::sections() const {
    QStringList out;
    for (const auto& s : mSections)
        if (s.header) out << s.name;
    return out;
}

QStringList IniFile::keys(const QString& section) const {
    QStringList out;
    for (const auto& [k, v] : entries(section))
        out << k;
    return out;
}

std::vector<std::pair<QString, QString>> IniFile::entries(const QString& section) const {
    std::vector<std::pair<QString, QString>> out;
    const Section* s = find(section);
    if (!s) return out;
    for (qsizetype i = 0; i < qsizetype(s->lines.size()); ++i) {
        const Line& l = s->lines[std::size_t(i)];
        // Keeps a line only if the index points at it: a=1, b=2, A=3 gives (a,1) and (b,2).
        if (l.isKey() && s->keyIndex.value(l.key.toCaseFolded(), -1) == i) out.emplace_back(l.key, l.value);
    }
    return out;
}

QString IniFile::backupPathFor(const QString& path) {
    const QFileInfo fi(path);
    const QString name = fi.fileName();
    // Only the file name is searched, so "v1.2/map" becomes "v1.2/map~".
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0) return path + QLatin1Char('~');
    const QString dir = path.left(path.size() - name.size());
    return dir + name.left(dot + 1) + QLatin1Char('~') + name.mid(dot + 1);
}

} // namespace gis
