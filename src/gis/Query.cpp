// Temporary: only the empty query until the query language lands.
#include "gis/Query.h"

namespace gis {
struct QueryNode {};
Query::Query() = default;
Query Query::parse(const QString& text, QString* error) {
    Query q;
    q.mText = text;
    if (!text.trimmed().isEmpty()) {
        q.mValid = false;
        if (error) *error = QStringLiteral("Nieprawidłowe zapytanie: %1").arg(text);
    }
    return q;
}
BoundQuery Query::bind(const VectorLayer& layer) const {
    BoundQuery b;
    b.mLayer = &layer;
    b.mValid = mValid;
    return b;
}
bool BoundQuery::matches(std::uint32_t) const { return mValid; }
} // namespace gis
