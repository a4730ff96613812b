#pragma once
// The attribute search: which fields and operators a layer offers, the
// sample values of a field, the query built from field, operator and value,
// and the search that sets or clears the selected flags of the matches.
// Shared by the search dialog and `trakvis-cli select`.
#include "gis/Geometry.h"
#include "gis/Result.h"
#include "gis/Value.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <vector>

namespace gis {
class VectorLayer;
}

namespace trakvis {

enum class SelectionType { NewSet, AddToSet, RemoveFromSet };

// The names of a layer's fields a search offers, in field order; a field
// named exactly "GID" (letter case significant) is left out.
QStringList searchableFieldNames(const gis::VectorLayer& layer);

// Text, logical and date fields allow equality tests only.
bool isEqualityOnly(gis::FieldType type);
// "=,<>" or "=,<>,>,>=,<,<=" as a list, "=" first.
QStringList operatorsFor(gis::FieldType type);

// The field's values of every live shape as text, distinct and sorted
// without regard to letter case ("10" before "9"); values differing only in
// case are listed once (the first met); an empty value gives an empty entry.
QStringList sampleValues(const gis::VectorLayer& layer, int field);

// Builds the query text: field, operator and value joined without spaces,
// the value in single quotes (inner quotes doubled) for text, logical and
// date fields, as typed for numeric ones. A field name that is not a plain
// name of letters, digits and '_' is written in brackets so that it stays
// one name. Fails with a Polish error (its object: the field name) for an
// unknown field, an operator the field does not offer, or a numeric value that
// is not a number ("Wartość nie jest liczbą: ..."), which must not reach the
// query as a name or an expression.
gis::Result<QString> buildSearchQuery(const gis::VectorLayer& layer, const QString& fieldName,
                                      const QString& op, const QString& value);

struct SearchRequest {
    QString field;
    QString op = QStringLiteral("=");
    QString value;
    // Shapes whose extent meets this one are searched; the whole plane
    // stands for "Zasięg warstwy".
    gis::Extent extent = gis::Extent::wholePlane();
    SelectionType type = SelectionType::NewSet;
};

struct SearchOutcome {
    bool ran = false;                   // false: empty value or no field, nothing changed
    QString query;                      // the query text run
    std::uint32_t matched = 0;          // shapes that met the query
    std::vector<std::uint32_t> changed; // indices whose flag was set or cleared (for redrawing)
};

// Runs a search on the layer. "Nowy zestaw" clears the layer's selection
// first; when the query is then refused by the language, the selection stays
// cleared: the outcome (with the cleared shapes in `changed`) comes with the
// error (the dialog shows it). A value refused before any query is built
// (unknown field, operator, not a number) changes nothing: an error alone.
gis::Result<SearchOutcome> runAttributeSearch(gis::VectorLayer& layer, const SearchRequest& request);

} // namespace trakvis
