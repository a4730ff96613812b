#pragma once
// The texts of the object information window for one shape: its caption,
// the attribute rows ("Pole", "Wartość", "Typ") and the geometry summary.
// Numbers in the geometry lines have two decimals and the default locale's
// decimal separator; areas are in ares (square metres / 100).
#include "gis/Value.h"

#include <QString>
#include <QStringList>
#include <vector>

namespace gis {
class Shape;
}

namespace trakvis {

struct InfoRow {
    QString field, value, type;
};

// "Tekst", "Całkowity" (number and floating-point), "Logiczny", "Data".
QString fieldTypeName(gis::FieldType type);
// The value a field shows for an empty attribute: empty text, 0, false or
// 1 January 1900.
gis::Value typedDefault(gis::FieldType type);

// "<layer name> ID: <uid>".
QString objectInfoCaption(const gis::Shape& shape);
// One row per field in field order; a field named exactly "GID" shows the uid.
std::vector<InfoRow> objectInfoRows(const gis::Shape& shape);
// The lines of the "Geometria" text.
QStringList objectGeometryLines(const gis::Shape& shape);

} // namespace trakvis
