// Query language: any text parses into a query or gives a message, and a
// query that parses is evaluated on a small layer with a field of every type
// and null values. Also: any text written by quoteLiteral is one literal.
#include "gis/Query.h"
#include "gis/VectorLayer.h"

#include <QDate>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace {
gis::VectorLayer& sampleLayer() {
    static const std::unique_ptr<gis::VectorLayer> layer = [] {
        auto owned = std::make_unique<gis::VectorLayer>(QStringLiteral("fuzz"));
        gis::VectorLayer& l = *owned;
        l.addField(QStringLiteral("TLV_USER"), gis::FieldType::Text, 20);
        l.addField(QStringLiteral("POW_HA"), gis::FieldType::Number, 12, 4);
        l.addField(QStringLiteral("ODDZ"), gis::FieldType::Number, 6, 0);
        l.addField(QStringLiteral("TLV_V"), gis::FieldType::Float);
        l.addField(QStringLiteral("OK"), gis::FieldType::Logical);
        l.addField(QStringLiteral("TLV_DATA"), gis::FieldType::Date);
        l.addField(QStringLiteral("any name"), gis::FieldType::Text, 10);
        const gis::Point line[] = {{0, 0}, {3, 4}};
        const gis::Point ring[] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}, {0, 0}};
        l.addPoint({1, 2});
        l.addShape(gis::ShapeType::Line, line);
        l.addShape(gis::ShapeType::Polygon, ring);
        l.setValue(0, 0, gis::Value(QStringLiteral("Zespół_A")));
        l.setValue(0, 1, gis::Value(1.5));
        l.setValue(0, 2, gis::Value(std::int64_t(12)));
        l.setValue(0, 3, gis::Value(-0.25));
        l.setValue(0, 4, gis::Value(true));
        l.setValue(0, 5, gis::Value(QDate(2009, 5, 4)));
        l.setValue(1, 0, gis::Value(QStringLiteral("")));
        l.setValue(1, 6, gis::Value(QStringLiteral("x'y")));
        return owned;
    }();
    return *layer;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const gis::Result<gis::Query> q = gis::Query::parse(text);
    if (q.hasValue() == q.hasError()) std::abort();          // a query or a message, not both
    if (q.hasError() && q.message().isEmpty()) std::abort(); // a failure must say why
    gis::VectorLayer& layer = sampleLayer();
    if (q.hasValue()) {
        const gis::BoundQuery b = q.value().bind(layer);
        for (std::uint32_t i = 0; i < layer.shapeCount(); ++i)
            (void)b.matches(i);
    }
    if (!gis::Query::parse(QStringLiteral("TLV_USER = ") + gis::quoteLiteral(text)).hasValue()) std::abort();
    return 0;
}
