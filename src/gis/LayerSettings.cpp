/*
 * Converts a layer's drawing settings to text and back in two forms: an INI file with one INI
 * section for each layer section, and a flat list with keys such as "Section2.Line.Color". Both
 * writers run over kParams, whose entries pair a key with functions that reach one Section member
 * through enc() and dec(). Both readers end in apply(); readLayerSettings() first turns the file
 * into the flat form. In that form the section count has to come before the section keys, since
 * applying it can cut the list.
 */
#include "gis/LayerSettings.h"

#include <algorithm>

#include "gis/IniFile.h"
#include "gis/VectorLayer.h"

#include <QFile>
#include <QHash>
#include <QLocale>
#include <cmath>
#include <type_traits>

namespace gis {

namespace {

const QString kLayerSection = QStringLiteral("TatukGIS Layer");
const QString kSectionPrefix = QStringLiteral("TatukGIS Section");
const QString kTransparency = QStringLiteral("Transparency");
const QString kSections = QStringLiteral("Sections");
// Bounds both the declared count and the number inside a key, because apply() resizes the section
// list to either.
constexpr int kMaxSections = 100000;

// --- value codecs: enc(value) -> text, dec(text, value&) -> understood?

QString enc(const QString& v) {
    return v;
}
// Every dec() changes v only when it returns true, so a bad value leaves the member as it was.
bool dec(const QString& s, QString& v) {
    v = s;
    return true;
}

QString enc(bool v) {
    return v ? QStringLiteral("1") : QStringLiteral("0");
}
bool dec(const QString& s, bool& v) {
    const QString t = s.trimmed().toLower();
    if (t == QLatin1String("1") || t == QLatin1String("true")) {
        v = true;
        return true;
    }
    if (t == QLatin1String("0") || t == QLatin1String("false")) {
        v = false;
        return true;
    }
    return false;
}

QString enc(double v) {
    // 17 significant digits bring any finite double back unchanged; 0.1 is written as
    // 0.10000000000000001.
    return QString::number(v, 'g', 17);
}
bool dec(const QString& s, double& v) {
    bool ok = false;
    const double d = QLocale::c().toDouble(s.trimmed(), &ok);
    // The conversion itself accepts inf and nan, so they are refused here.
    if (!ok || !std::isfinite(d)) return false;
    v = d;
    return true;
}

QString enc(int v) {
    return QString::number(v);
}
bool dec(const QString& s, int& v) {
    bool ok = false;
    const int i = s.trimmed().toInt(&ok);
    // One range serves all int settings; callers that need a narrower one, such as transparency,
    // test again.
    if (!ok || i < 0 || i > 1000000) return false;
    v = i;
    return true;
}

QString enc(const QColor& c) {
    // An invalid colour becomes empty text, which dec() turns back into an invalid colour. Opaque
    // colours take the form #rrggbb, others #aarrggbb.
    if (!c.isValid()) return QString();
    return c.alpha() == 255 ? c.name(QColor::HexRgb) : c.name(QColor::HexArgb);
}
bool dec(const QString& s, QColor& v) {
    const QString t = s.trimmed();
    if (t.isEmpty()) {
        v = QColor();
        return true;
    }
    if (t.startsWith(QLatin1Char('#'))) {
        // QColor also understands other lengths, such as #rgb; only the two that enc() writes are
        // let through.
        if (t.size() != 7 && t.size() != 9) return false;
        QColor c(t);
        if (!c.isValid()) return false;
        v = c;
        return true;
    }
    // a plain number is a Windows colour value: 0x00BBGGRR
    bool ok = false;
    const qlonglong n = t.toLongLong(&ok);
    if (!ok || n < 0 || n > 0xFFFFFF) return false;
    // The lowest byte is red: 255 gives pure red, 16711680 (0xFF0000) pure blue.
    v = QColor(int(n & 0xFF), int((n >> 8) & 0xFF), int((n >> 16) & 0xFF));
    return true;
}

// The enumMax() overloads give the highest number dec() accepts for an enum; the argument only
// selects the overload. An enumerator added after the last one needs a change here, or its number
// is refused on reading.
constexpr int enumMax(LinePattern) {
    return int(LinePattern::DashDotDot);
}
constexpr int enumMax(AreaPattern) {
    return int(AreaPattern::DiagonalCross);
}
constexpr int enumMax(MarkerStyle) {
    return int(MarkerStyle::TriangleDown);
}
constexpr int enumMax(LabelPosition) {
    return int(LabelPosition::DownCenter);
}

// Enums are stored as their numbers, so reordering the enumerators would change the meaning of
// existing files.
template <class E, std::enable_if_t<std::is_enum_v<E>, int> = 0> QString enc(E v) {
    return QString::number(int(v));
}
template <class E, std::enable_if_t<std::is_enum_v<E>, int> = 0> bool dec(const QString& s, E& v) {
    bool ok = false;
    const int i = s.trimmed().toInt(&ok);
    if (!ok || i < 0 || i > enumMax(E{})) return false;
    v = E(i);
    return true;
}

// Plain function pointers are enough because the lambdas stored in them capture nothing. set
// passes on the result of dec(): false when the text is not understood.
struct Param {
    const char* key;
    QString (*get)(const Section&);
    bool (*set)(Section&, const QString&);
};

// The member's type picks the enc() and dec() overloads, so these must be declared above the
// table. One line in kParams is all a new parameter needs to be written and read in both forms.
#define TRAKVIS_PARAM(key, member)                                                                           \
    Param {                                                                                                  \
        key, [](const Section& s) { return enc(s.member); },                                                 \
            [](Section& s, const QString& v) { return dec(v, s.member); }                                    \
    }

// Every parameter of a Section, in the order written.
const Param kParams[] = {
    TRAKVIS_PARAM("Legend", caption),
    TRAKVIS_PARAM("Query", query),
    TRAKVIS_PARAM("Visible", visible),
    TRAKVIS_PARAM("MinZoom", minZoom),
    TRAKVIS_PARAM("MaxZoom", maxZoom),
    TRAKVIS_PARAM("MinScale", minScale),
    TRAKVIS_PARAM("MaxScale", maxScale),
    TRAKVIS_PARAM("Line.Color", line.color),
    TRAKVIS_PARAM("Line.Pattern", line.pattern),
    TRAKVIS_PARAM("Line.Width", line.width),
    TRAKVIS_PARAM("Line.ShowLegend", line.showLegend),
    TRAKVIS_PARAM("Line.OutlineColor", line.outlineColor),
    TRAKVIS_PARAM("Line.OutlineWidth", line.outlineWidth),
    TRAKVIS_PARAM("Area.Color", area.color),
    TRAKVIS_PARAM("Area.Pattern", area.pattern),
    TRAKVIS_PARAM("Area.OutlineColor", area.outlineColor),
    TRAKVIS_PARAM("Area.OutlinePattern", area.outlinePattern),
    TRAKVIS_PARAM("Area.OutlineWidth", area.outlineWidth),
    TRAKVIS_PARAM("Area.ShowLegend", area.showLegend),
    TRAKVIS_PARAM("Marker.Color", marker.color),
    TRAKVIS_PARAM("Marker.OutlineColor", marker.outlineColor),
    TRAKVIS_PARAM("Marker.Style", marker.style),
    TRAKVIS_PARAM("Marker.Size", marker.size),
    TRAKVIS_PARAM("Marker.ShowLegend", marker.showLegend),
    TRAKVIS_PARAM("Label.Field", label.field),
    TRAKVIS_PARAM("Label.Color", label.color),
    TRAKVIS_PARAM("Label.FontSize", label.fontSize),
    TRAKVIS_PARAM("Label.Width", label.width),
    TRAKVIS_PARAM("Label.Position", label.position),
    TRAKVIS_PARAM("Label.Visible", label.visible),
    TRAKVIS_PARAM("Render.Expression", render.expression),
    TRAKVIS_PARAM("Render.MinValue", render.minValue),
    TRAKVIS_PARAM("Render.MaxValue", render.maxValue),
    TRAKVIS_PARAM("Render.Zones", render.zones),
    TRAKVIS_PARAM("Render.StartColor", render.startColor),
    TRAKVIS_PARAM("Render.EndColor", render.endColor),
    TRAKVIS_PARAM("Render.DefaultColor", render.defaultColor),
};
#undef TRAKVIS_PARAM

// Folds both sides to ignore case and gives null for an unknown key. The hash is built on the
// first call and points into kParams.
const Param* findParam(QStringView key) {
    static const QHash<QString, const Param*> byKey = [] {
        QHash<QString, const Param*> h;
        for (const auto& p : kParams)
            h.insert(QString::fromLatin1(p.key).toCaseFolded(), &p);
        return h;
    }();
    return byKey.value(key.toString().toCaseFolded(), nullptr);
}

struct Entry {
    QString key, value;
    int line = 0;
};

// "Section12.Line.Color" -> 12 and "Line.Color"; 0 if not of that form.
int splitSectionKey(const QString& key, QStringView* rest) {
    static const QLatin1String prefix("Section");
    if (!key.startsWith(prefix, Qt::CaseInsensitive)) return 0;
    // The search starts behind the prefix, so the first dot ends the number and later ones stay in
    // rest. "Sections" has no dot and gives 0. rest is a view into key, so key must outlive it.
    const qsizetype dot = key.indexOf(QLatin1Char('.'), prefix.size());
    if (dot < 0) return 0;
    bool ok = false;
    const int n = QStringView(key).mid(prefix.size(), dot - prefix.size()).toInt(&ok);
    if (!ok || n < 1) return 0;
    *rest = QStringView(key).mid(dot + 1);
    return n;
}

// Applies the entries in order and goes on after a bad value, so an error costs only its own
// setting. firstLine is the line of the first bad entry that has one, or -1.
Result<void> apply(VectorLayer& layer, const std::vector<Entry>& entries, const QString& where) {
    QStringList problems;
    int firstLine = -1;
    auto bad = [&](const Entry& e) {
        const QString line = e.line > 0 ? QStringLiteral(", wiersz %1").arg(e.line) : QString();
        problems << QStringLiteral("%1%2: nieprawidłowa wartość „%3” klucza „%4”")
                        .arg(where, line, e.value, e.key);
        if (firstLine < 0 && e.line > 0) firstLine = e.line;
    };
    auto& sections = layer.sections();
    for (const auto& e : entries) {
        if (e.key.compare(kTransparency, Qt::CaseInsensitive) == 0) {
            int t = 0;
            // dec() lets through numbers up to 1000000, so the limit of 100 is tested here.
            if (dec(e.value, t) && t <= 100)
                layer.setTransparency(t);
            else
                bad(e);
            continue;
        }
        if (e.key.compare(kSections, Qt::CaseInsensitive) == 0) {
            int n = 0;
            if (dec(e.value, n) && n <= kMaxSections)
                sections.resize(std::size_t(std::max(1, n)));
            else
                bad(e);
            continue;
        }
        QStringView rest;
        const int n = splitSectionKey(e.key, &rest);
        if (n == 0) continue; // Path, Name and keys of other programs
        const Param* p = findParam(rest);
        if (!p) continue;
        if (n > kMaxSections) {
            bad(e);
            continue;
        }
        // A key may name a section beyond the current count, and the list grows to reach it:
        // number 4 with 2 sections makes 4. Numbers start at 1, positions at 0.
        if (std::size_t(n) > sections.size()) sections.resize(std::size_t(n));
        if (!p->set(sections[std::size_t(n - 1)], e.value)) bad(e);
    }
    if (sections.empty()) sections.emplace_back();
    // Called even when there are problems, since the good entries have been applied by then.
    layer.sectionsChanged();
    if (problems.isEmpty()) return {};
    // 13 problems give the first ten and a line counting the other 3.
    if (problems.size() > 10) {
        const auto more = problems.size() - 10;
        problems = problems.mid(0, 10);
        problems << QStringLiteral("… i %1 więcej").arg(more);
    }
    return Error(problems.join(QLatin1Char('\n')), {}, firstLine);
}

} // namespace

SettingsEntries layerSettingsEntries(const VectorLayer& layer) {
    SettingsEntries out;
    out.emplace_back(kTransparency, enc(layer.transparency()));
    out.emplace_back(kSections, enc(int(layer.sections().size())));
    int n = 0;
    for (const auto& s : layer.sections()) {
        ++n;
        const QString prefix = QStringLiteral("Section%1.").arg(n);
        for (const auto& p : kParams)
            out.emplace_back(prefix + QLatin1String(p.key), p.get(s));
    }
    return out;
}

Result<void> applyLayerSettings(VectorLayer& layer, const SettingsEntries& entries, const QString& where) {
    std::vector<Entry> e;
    e.reserve(entries.size());
    for (const auto& [k, v] : entries)
        e.push_back(Entry{k, v, 0});
    return apply(layer, e, where);
}

// Starts from an empty document, so the text is made from the layer's values alone. setValue()
// creates INI sections on first use: the layer's own first, then the numbered ones from 1.
Result<void> writeLayerSettings(const VectorLayer& layer, const QString& iniPath) {
    IniFile ini;
    ini.setValue(kLayerSection, kTransparency, enc(layer.transparency()));
    ini.setValue(kLayerSection, kSections, enc(int(layer.sections().size())));
    int n = 0;
    for (const auto& s : layer.sections()) {
        const QString name = kSectionPrefix + QString::number(++n);
        for (const auto& p : kParams)
            ini.setValue(name, QLatin1String(p.key), p.get(s));
    }
    // an unchanged file is left alone, so its backup keeps the version before
    QFile existing(iniPath);
    if (existing.exists() && existing.open(QIODevice::ReadOnly) &&
        existing.readAll() == ini.toText().toUtf8())
        return {};
    return ini.save(iniPath, IniFile::backupPathFor(iniPath));
}

Result<void> readLayerSettings(VectorLayer& layer, const QString& iniPath) {
    if (!QFile::exists(iniPath)) return {};
    IniFile ini;
    // A failed load returns before the layer is touched.
    if (Result<void> read = ini.load(iniPath); !read.ok()) return read;
    const QString where = QStringLiteral("Plik ustawień warstwy „%1”").arg(iniPath);
    std::vector<Entry> entries;
    // The line number goes along so that apply() can name it in a message.
    auto add = [&](const QString& section, const QString& key, const QString& flatKey) {
        entries.push_back(Entry{flatKey, ini.value(section, key), ini.lineOf(section, key)});
    };
    if (ini.contains(kLayerSection, kTransparency)) add(kLayerSection, kTransparency, kTransparency);
    // the file's sections replace the layer's: as many as it holds (a count
    // declared beyond them makes no empty sections), then read each
    std::vector<int> present;
    for (const QString& name : ini.sections()) {
        if (!name.startsWith(kSectionPrefix, Qt::CaseInsensitive)) continue;
        int n = 0;
        if (dec(name.mid(kSectionPrefix.size()), n) && n >= 1 && n <= kMaxSections) present.push_back(n);
    }
    // The order is needed by the binary search and the early break below. Repeats can arise from
    // names ending in 1 and 01.
    std::sort(present.begin(), present.end());
    present.erase(std::unique(present.begin(), present.end()), present.end());
    int count = 0;
    if (ini.contains(kLayerSection, kSections)) {
        add(kLayerSection, kSections, kSections);
        int n = 0;
        // count becomes the highest section present that is not above the declared n: with 1, 2
        // and 5 present, n = 10 gives 5 and n = 3 gives 2. The entry is rewritten to match. A
        // count that cannot be read keeps its text, so apply() reports it.
        if (dec(entries.back().value, n) && n <= kMaxSections) {
            count = 0;
            for (int k : present)
                if (k <= n) count = k;
            entries.back().value = QString::number(std::max(1, count));
        }
    } else {
        // With no declared count, only the unbroken run from 1 is taken: 1, 2 and 4 present gives
        // 2.
        while (std::binary_search(present.begin(), present.end(), count + 1))
            ++count;
        entries.push_back(Entry{kSections, QString::number(std::max(1, count)), 0});
    }
    for (int n : present) {
        if (n > count) break;
        const QString name = kSectionPrefix + QString::number(n);
        // Puts a key such as Line.Color of section 2 into the form Section2.Line.Color, which
        // splitSectionKey() takes apart again.
        const QString prefix = QStringLiteral("Section%1.").arg(n);
        for (const auto& [key, value] : ini.entries(name)) {
            if (!findParam(key)) continue;
            entries.push_back(Entry{prefix + key, value, ini.lineOf(name, key)});
        }
    }
    // The settings that were understood are already in the layer when this error is returned; it
    // adds the file's path and the first bad line.
    if (Result<void> applied = apply(layer, entries, where); !applied.ok())
        return Error{applied.message(), iniPath, applied.error().line};
    return {};
}

} // namespace gis
