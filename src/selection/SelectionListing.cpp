/*
 * Scans a layer once, keeping the indexes and totals of its selected live shapes, and later turns
 * a row into text by reading the layer again. uidOfLine goes back from such a text to the uid, and
 * formatTwoDecimals writes a number for display.
 */
#include "selection/SelectionListing.h"

#include "gis/VectorLayer.h"

#include <QLocale>

using namespace gis;

namespace trakvis {

SelectionListing::SelectionListing(const VectorLayer& layer, int field) : mLayer(&layer), mField(field) {
    // An index past the last field counts as no field, so line() shows the bare uid.
    if (mField >= layer.fieldCount()) mField = -1;
    const ShapeType type = layer.defaultShapeType();
    const bool areas = type == ShapeType::Polygon;
    const bool lengths = areas || type == ShapeType::Line;
    mRows.reserve(layer.selectedCount());
    for (std::uint32_t i = 0; i < layer.shapeCount(); ++i) {
        if (!layer.isSelected(i) || layer.isDeleted(i)) continue;
        mRows.push_back(i);
        mExtent.add(layer.shapeExtent(i));
        if (!lengths) continue;
        // Shape handles only read here.
        const Shape shape(const_cast<VectorLayer*>(&layer), i);
        mLength += shape.length();
        if (areas) mArea += shape.area();
    }
}

QString SelectionListing::line(int row) const {
    const std::uint32_t i = mRows[std::size_t(row)];
    // Uids start at 1: shape index 0 is listed as "1".
    const QString uid = QString::number(std::int64_t(i) + 1);
    if (mField < 0) return uid;
    return uid + QLatin1Char('=') + toText(mLayer->value(i, mField));
}

std::optional<std::int64_t> uidOfLine(const QString& line, bool withField) {
    const QString head = withField ? line.section(QLatin1Char('='), 0, 0) : line;
    bool ok = false;
    const qlonglong uid = head.toLongLong(&ok);
    if (!ok) return std::nullopt;
    return std::int64_t(uid);
}

QString formatTwoDecimals(double v, QChar decimalPoint) {
    QString s = QString::number(v, 'f', 2);
    // QString::number writes a dot whatever the locale, so 1234.5 with a comma gives "1234,50".
    if (decimalPoint != QLatin1Char('.')) s.replace(QLatin1Char('.'), decimalPoint);
    return s;
}

QString formatTwoDecimals(double v) {
    const QString dp = QLocale().decimalPoint();
    return formatTwoDecimals(v, dp.isEmpty() ? QLatin1Char('.') : dp[0]);
}

} // namespace trakvis
