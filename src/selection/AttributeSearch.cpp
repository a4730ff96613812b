/*
 * Turns a field, an operator and a typed value into query text, runs it on a layer and updates the
 * selected flags of the matches. The operator list of a field type serves both as the offer and as
 * the check when the query is built. Building comes before any change to the selection, so a
 * refused value leaves the flags as they were. The flags live in the layer; the outcome carries
 * the indices to redraw.
 */
#include "selection/AttributeSearch.h"

#include "gis/Query.h"
#include "gis/VectorLayer.h"

#include <QLocale>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <unordered_set>

using namespace gis;

namespace trakvis {

namespace {

const QString kGid = QStringLiteral("GID");

// A name the query language reads as one field name as it stands.
bool isPlainName(const QString& name) {
    if (name.isEmpty()) return false;
    if (!(name[0].isLetter() || name[0] == QLatin1Char('_'))) return false;
    for (QChar c : name)
        if (!(c.isLetterOrNumber() || c == QLatin1Char('_'))) return false;
    // These words would be read as operators or constants, so a field with such a name, in any
    // letter case, has to be quoted.
    static const QStringList keywords = {QStringLiteral("AND"), QStringLiteral("OR"), QStringLiteral("NOT"),
                                         QStringLiteral("TRUE"), QStringLiteral("FALSE")};
    return !keywords.contains(name, Qt::CaseInsensitive);
}

QString queryFieldName(const QString& name) {
    if (isPlainName(name)) return name;
    QString q = name;
    // An inner quote is doubled so that it does not end the name early: a"b becomes "a""b".
    q.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

// What the query language reads as one number literal: sign, digits with one
// decimal separator (either), optional exponent.
bool isNumberLiteral(const QString& s) {
    // Digits are required after a separator: "1,5", ".5" and "-2e3" pass, while "5." and "1 000"
    // do not.
    static const QRegularExpression re(QStringLiteral("^[+-]?(\\d+([.,]\\d+)?|[.,]\\d+)([eE][+-]?\\d+)?$"));
    if (!re.match(s).hasMatch()) return false;
    QString t = s;
    // The C locale reads only a point as the decimal separator; the copy is changed, so the
    // caller's text keeps its comma.
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double d = QLocale::c().toDouble(t, &ok);
    // The pattern sets no limit on the exponent, so a value too large for a double, such as 1e999,
    // is refused here.
    return ok && std::isfinite(d);
}

} // namespace

QStringList searchableFieldNames(const VectorLayer& layer) {
    QStringList out;
    for (const Field& f : layer.fields())
        if (f.name != kGid) out << f.name;
    return out;
}

bool isEqualityOnly(FieldType type) {
    return type == FieldType::Text || type == FieldType::Logical || type == FieldType::Date;
}

QStringList operatorsFor(FieldType type) {
    const QString list = isEqualityOnly(type) ? QStringLiteral("=,<>") : QStringLiteral("=,<>,>,>=,<,<=");
    return list.split(QLatin1Char(','));
}

QStringList sampleValues(const VectorLayer& layer, int field) {
    QStringList out;
    // An index out of range, including the negative one findField gives for an unknown name,
    // yields an empty list.
    if (field < 0 || field >= layer.fieldCount()) return out;
    const Field& def = layer.field(field);
    std::unordered_set<QString> seen; // case-folded
    for (std::uint32_t i = 0; i < layer.shapeCount(); ++i) {
        if (layer.isDeleted(i)) continue;
        QString text;
        if (def.type == FieldType::Text) {
            const auto s = layer.textUtf8(i, field);
            text = QString::fromUtf8(s.data(), qsizetype(s.size()));
        } else {
            text = toText(layer.value(i, field));
        }
        // The set holds the folded text but the list keeps the original spelling: "Las" followed
        // by "LAS" leaves just "Las".
        if (seen.insert(text.toCaseFolded()).second) out << text;
    }
    std::stable_sort(out.begin(), out.end(), [](const QString& a, const QString& b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
    return out;
}

Result<QString> buildSearchQuery(const VectorLayer& layer, const QString& fieldName, const QString& op,
                                 const QString& value) {
    // the error names the field the user chose
    auto fail = [&](const QString& text) -> Result<QString> { return Error{text, {}, -1, fieldName}; };
    const int f = layer.findField(fieldName);
    if (f < 0 || fieldName == kGid)
        return fail(QStringLiteral("Warstwa %1 nie ma pola %2.").arg(layer.name(), fieldName));
    const Field& def = layer.field(f);
    if (!operatorsFor(def.type).contains(op))
        return fail(QStringLiteral("Nieprawidłowy operator dla pola %1: %2").arg(def.name, op));
    QString literal;
    if (isEqualityOnly(def.type)) {
        // Quoted text is not trimmed, so leading and trailing spaces count in the comparison;
        // numeric input below loses them.
        literal = quoteLiteral(value);
    } else {
        literal = value.trimmed();
        if (!isNumberLiteral(literal)) return fail(QStringLiteral("Wartość nie jest liczbą: ") + value);
    }
    // A text field ULICA with = and Polna gives ULICA='Polna'; a numeric field named 2023 with >
    // and 5 gives "2023">5.
    return QString(queryFieldName(def.name) + op + literal);
}

Result<SearchOutcome> runAttributeSearch(VectorLayer& layer, const SearchRequest& request) {
    SearchOutcome res;
    // This comes before the clearing, so an empty value keeps the old selection even for NewSet.
    if (request.value.isEmpty() || request.field.isEmpty()) return res;
    const Result<QString> built = buildSearchQuery(layer, request.field, request.op, request.value);
    if (!built.hasValue()) return built.error();
    const QString& query = built.value();
    res.query = query;
    if (request.type == SelectionType::NewSet) {
        // The selected indices must be collected before clearSelection(), as the flags are gone
        // afterwards.
        for (std::uint32_t i = 0; i < layer.shapeCount(); ++i)
            if (layer.isSelected(i)) res.changed.push_back(i);
        layer.clearSelection();
    }
    const Result<std::vector<std::uint32_t>> found = layer.search(request.extent, query);
    if (!found.hasValue()) return {std::move(res), Error(found.message(), {}, -1, layer.name())};
    const std::vector<std::uint32_t>& hits = found.value();
    const bool select = request.type != SelectionType::RemoveFromSet;
    res.matched = std::uint32_t(hits.size());
    for (auto i : hits) {
        // Only a flag that really flips is recorded, so adding a shape that is already selected
        // causes no redraw.
        if (layer.isSelected(i) != select) res.changed.push_back(i);
        layer.setSelected(i, select);
    }
    // With NewSet a shape can be listed twice, once when cleared and once when selected again: old
    // selection 2, 5 and hits 5, 7 give 2, 5, 5, 7, reduced to 2, 5, 7. Sorting first is needed
    // because unique drops only neighbouring duplicates.
    std::sort(res.changed.begin(), res.changed.end());
    res.changed.erase(std::unique(res.changed.begin(), res.changed.end()), res.changed.end());
    res.ran = true;
    return res;
}

} // namespace trakvis
