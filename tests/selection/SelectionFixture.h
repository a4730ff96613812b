#pragma once
// Small layers made in code for the selection tests.
#include "gis/VectorLayer.h"

#include <memory>
#include <vector>

namespace selfix {

inline std::vector<gis::Point> square(double x, double y, double side) {
    return {{x, y}, {x, y + side}, {x + side, y + side}, {x + side, y}, {x, y}};
}

// Polygons with every field type: NAZWA text, ODDZ number, POW float, ZNAK
// logical, DATA date, GID number. Squares of 100 m at x = 0, 200, 400, ...
inline std::unique_ptr<gis::VectorLayer> plotLayer(const QString& name = QStringLiteral("Lasy")) {
    using namespace gis;
    auto l = std::make_unique<VectorLayer>(name);
    l->setDeclaredType(ShapeType::Polygon);
    l->addField("NAZWA", FieldType::Text, 20);
    l->addField("ODDZ", FieldType::Number, 5, 0);
    l->addField("POW", FieldType::Float);
    l->addField("ZNAK", FieldType::Logical);
    l->addField("DATA", FieldType::Date);
    l->addField("GID", FieldType::Number, 10, 0);
    struct Row {
        const char* name;
        int oddz;
        double pow;
        bool znak;
        QDate date;
    };
    const Row rows[] = {{"Dąb", 9, 1.5, true, QDate(2024, 5, 1)},
                        {"dąb", 10, 2.25, false, QDate(2024, 5, 2)},
                        {"Sosna", 10, 0.5, true, QDate(2024, 5, 1)},
                        {"O'Brien", 11, 3, false, QDate()},
                        {"", 12, 0, false, QDate(2024, 6, 1)}};
    double x = 0;
    for (const Row& r : rows) {
        Shape s = l->addShape(ShapeType::Polygon, square(x, 0, 100));
        if (*r.name) s.setValue(0, QString::fromUtf8(r.name));
        s.setValue(1, r.oddz);
        s.setValue(2, r.pow);
        s.setValue(3, r.znak);
        s.setValue(4, r.date);
        s.setValue(5, 777);
        x += 200;
    }
    return l;
}

} // namespace selfix
