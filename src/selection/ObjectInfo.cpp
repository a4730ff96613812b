/*
 * Builds the display texts for one shape: a caption, a row for each attribute and a list of
 * geometry lines. The rows replace a null attribute with the default of its field type before
 * converting it to text, so the type name and the value shown agree. Layer name and fields are
 * reached through the shape, which therefore has to belong to a layer.
 */
#include "selection/ObjectInfo.h"

#include "gis/VectorLayer.h"
#include "selection/SelectionListing.h"

using namespace gis;

namespace trakvis {

QString fieldTypeName(FieldType type) {
    switch (type) {
    case FieldType::Text:
        return QStringLiteral("Tekst");
    case FieldType::Number:
    case FieldType::Float:
        return QStringLiteral("Całkowity");
    case FieldType::Logical:
        return QStringLiteral("Logiczny");
    case FieldType::Date:
        return QStringLiteral("Data");
    }
    // Reached only by a value outside the cases above; the type text is then empty.
    return {};
}

Value typedDefault(FieldType type) {
    switch (type) {
    case FieldType::Text:
        return Value(QString());
    case FieldType::Number:
    case FieldType::Float:
        return Value(0);
    case FieldType::Logical:
        return Value(false);
    case FieldType::Date:
        return Value(QDate(1900, 1, 1));
    }
    return {};
}

QString objectInfoCaption(const Shape& shape) {
    return QStringLiteral("%1 ID: %2").arg(shape.layer()->name()).arg(shape.uid());
}

std::vector<InfoRow> objectInfoRows(const Shape& shape) {
    std::vector<InfoRow> rows;
    const VectorLayer& layer = *shape.layer();
    for (int f = 0; f < layer.fieldCount(); ++f) {
        const Field& def = layer.field(f);
        InfoRow row{def.name, {}, fieldTypeName(def.type)};
        // The uid comes from the shape itself, so whatever the attribute stores under this name is
        // not shown. The comparison is case-sensitive: a field named "gid" is treated as an
        // ordinary one.
        if (def.name == QLatin1String("GID")) {
            row.value = QString::number(shape.uid());
        } else {
            const Value v = shape.value(f);
            // Only a null value is replaced; a stored one, even zero or an empty text, is
            // converted as it is.
            row.value = toText(v.isNull() ? typedDefault(def.type) : v);
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

QStringList objectGeometryLines(const Shape& shape) {
    auto f = [](double v) { return formatTwoDecimals(v); };
    QStringList l;
    l << QStringLiteral("Warstwa: %1").arg(shape.layer()->name()) << QString();
    switch (shape.type()) {
    case ShapeType::Polygon:
        l << QStringLiteral("Typ obiektu: Poligon");
        break;
    case ShapeType::Line:
        l << QStringLiteral("Typ obiektu: Linia");
        break;
    case ShapeType::Point:
        l << QStringLiteral("Typ obiektu: Punkt");
        break;
    // Other shape types get no type line, but the blank lines around it stay.
    default:
        break;
    }
    l << QString();
    l << QStringLiteral("Liczba punktów: %1").arg(shape.pointCount());
    l << QStringLiteral("Liczba części: %1").arg(shape.partCount()) << QString();
    // One are is 100 square metres: an area of 12345 is shown as 123.45, with the locale's
    // separator.
    l << QStringLiteral("Powierzchnia: %1 [ar]").arg(f(shape.area() / 100));
    l << QStringLiteral("Długość: %1 [m]").arg(f(shape.length())) << QString();
    const Point c = shape.centroid();
    l << QStringLiteral("Współrzędne centroidy:") << QStringLiteral("x: %1   y: %2").arg(f(c.x), f(c.y))
      << QString();
    const Extent e = shape.extent();
    l << QStringLiteral("Zakres współrzędnych:") << QStringLiteral("Min x: %1").arg(f(e.xmin))
      << QStringLiteral("Max x: %1").arg(f(e.xmax)) << QStringLiteral("Min y: %1").arg(f(e.ymin))
      << QStringLiteral("Max y: %1").arg(f(e.ymax));
    return l;
}

} // namespace trakvis
