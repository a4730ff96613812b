/*
 * Builds in-memory layers filled with track points and numbered plots, and records what a run
 * reports. A layer builder first hands its layer to the caller's map and returns a reference; the
 * add functions then append shapes through that reference, so the map must outlive both. Point
 * positions are offsets from a shared origin, while plot rings come in already shifted.
 */
#pragma once
// Small maps in PL-1992 coordinates for the analysis tests.
#include "gis/MapModel.h"
#include "gis/UserMessages.h"
#include "gis/VectorLayer.h"

#include <QStringList>
#include <memory>
#include <vector>

namespace fixture {

constexpr double X0 = 520000, Y0 = 350000; // somewhere in Poland, metres

struct Recorder final : gis::UserMessages, gis::Progress {
    QStringList messages, errors;
    // Indexed directly by the gauge number g, so only 0 and 1 are valid.
    int max[2] = {0, 0}, value[2] = {0, 0};
    void showMessage(const QString& t) override { messages << t; }
    void showError(const QString& t) override { errors << t; }
    bool askYesNo(const QString&, const QString&) override { return true; }
    void setMaximum(int g, int m) override { max[g] = m; }
    void setValue(int g, int v) override { value[g] = v; }
    void advance(int g, int by) override { value[g] += by; }
};

// A merged-like point layer: TLV_USER, TLV_DATA, TLV_UD, GPXUID, TIME.
inline gis::VectorLayer& pointLayer(gis::MapModel& map, const QString& name) {
    auto l = std::make_unique<gis::VectorLayer>(name, "/dane/" + name + ".shp");
    l->setDeclaredType(gis::ShapeType::Point);
    l->addField("TLV_USER", gis::FieldType::Text, 20);
    l->addField("TLV_DATA", gis::FieldType::Date, 8);
    l->addField("TLV_UD", gis::FieldType::Text, 30);
    l->addField("GPXUID", gis::FieldType::Number, 9);
    // A full stamp such as 2009-05-22T07:00:00Z fills exactly these 20 characters.
    l->addField("TIME", gis::FieldType::Text, 20);
    return *map.add(std::move(l)).take();
}

// Adds a track point; time "hh:mm:ss" of 2009-05-22, or a raw text when it has no colon.
inline gis::Shape addPoint(gis::VectorLayer& l, double x, double y, const QString& user, const QString& time,
                           const QVariant& uid = 1) {
    gis::Shape s = l.addPoint({X0 + x, Y0 + y});
    s.setValue("TLV_USER", gis::Value(user));
    s.setValue("TLV_DATA", gis::Value(QDate(2009, 5, 22)));
    s.setValue("TLV_UD", gis::Value(user + "_20090522"));
    // Passing QVariant() leaves GPXUID unset, which makes a waypoint: its group key ends in "__"
    // with no number.
    if (uid.isValid() && !uid.isNull()) s.setValue("GPXUID", gis::Value(uid.toInt()));
    // A full stamp has colons too and would get a second date, so for another day set TIME again
    // afterwards.
    s.setValue("TIME", gis::Value(time.contains(':') ? "2009-05-22T" + time + "Z" : time));
    return s;
}

// Closed ring, counter-clockwise from the lower-left corner: square(10, 20, 5) spans X0+10 to
// X0+15 and Y0+20 to Y0+25.
inline std::vector<gis::Point> square(double x, double y, double size) {
    return {{X0 + x, Y0 + y},
            {X0 + x + size, Y0 + y},
            {X0 + x + size, Y0 + y + size},
            {X0 + x, Y0 + y + size},
            {X0 + x, Y0 + y}};
}

// Controlled layer "dzialki" with a DZIALKA number field.
inline gis::VectorLayer& plotLayer(gis::MapModel& map) {
    auto l = std::make_unique<gis::VectorLayer>("dzialki", "/dane/dzialki.shp");
    l->setDeclaredType(gis::ShapeType::Polygon);
    l->addField("DZIALKA", gis::FieldType::Number, 6);
    return *map.add(std::move(l)).take();
}
inline gis::Shape addPlot(gis::VectorLayer& l, std::vector<gis::Point> ring, int number) {
    // The ring is used as given, without adding X0 and Y0.
    gis::Shape s = l.addShape(gis::ShapeType::Polygon, ring);
    s.setValue("DZIALKA", gis::Value(number));
    return s;
}

} // namespace fixture
