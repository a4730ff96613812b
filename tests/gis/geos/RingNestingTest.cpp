// One rule for which ring is a hole of which shell, the same in the measures,
// the GEOS bridge, our shapefile writer and the OGR writer; what each of them
// makes is checked with GEOS (directly, or through OGR reading the files).
#include "gis/Geos.h"
#include "gis/OgrLayerIo.h"
#include "gis/ShapeGeometry.h"
#include "gis/ShapefileWriter.h"
#include "gis/VectorLayer.h"

#include <QTemporaryDir>
#include <cmath>
#include <gdal.h>
#include <gtest/gtest.h>
#include <ogr_api.h>

using namespace gis;

namespace {

constexpr double X0 = 500000, Y0 = 300000;

// Corners run counter-clockwise from the lower left when x1 < x2 and y1 < y2, and the first one is
// repeated to close the ring, so a box has five points.
std::vector<Point> box(double x1, double y1, double x2, double y2) {
    return {
        {X0 + x1, Y0 + y1}, {X0 + x2, Y0 + y1}, {X0 + x2, Y0 + y2}, {X0 + x1, Y0 + y2}, {X0 + x1, Y0 + y1}};
}
std::vector<Point> ring(std::initializer_list<Point> pts) {
    std::vector<Point> r;
    for (Point p : pts)
        r.push_back({X0 + p.x, Y0 + p.y});
    // Callers list the vertices open and the ring is closed here, so the list must not be empty:
    // front() of an empty vector is undefined.
    r.push_back(r.front());
    return r;
}

struct Case {
    const char* what;
    std::vector<std::vector<Point>> rings;
    // For each ring, in the order of rings, the index of the shell it is a hole of, or -1 if it is
    // a shell itself. Four nested boxes give {-1, 0, -1, 2}: the innermost is a hole of the island
    // around it, not of the outermost box.
    std::vector<int> shellOf;
    double area; // square map units
};

const std::vector<Case>& cases() {
    // Areas are worked out by hand. The triangle (0,5), (3,3), (3,7) has base 4 and height 3,
    // which leaves 100 - 6; two 3 by 3 holes leave 100 - 18 = 82; an island adds its own area
    // back, 100 - 64 + 16.
    static const std::vector<Case> all = {
        {"a hole", {box(0, 0, 10, 10), box(2, 2, 4, 4)}, {-1, 0}, 96},
        {"the hole first", {box(2, 2, 4, 4), box(0, 0, 10, 10)}, {1, -1}, 96},
        {"a hole touching its shell at a vertex",
         {box(0, 0, 10, 10), ring({{0, 5}, {3, 3}, {3, 7}})},
         {-1, 0},
         100 - 6},
        {"two holes touching each other",
         {box(0, 0, 10, 10), box(2, 2, 5, 5), box(5, 5, 8, 8)},
         {-1, 0, 0},
         82},
        {"an island in a hole", {box(0, 0, 10, 10), box(1, 1, 9, 9), box(3, 3, 7, 7)}, {-1, 0, -1}, 36 + 16},
        {"an island touching its hole at a vertex",
         {box(0, 0, 10, 10), box(1, 1, 9, 9), ring({{1, 5}, {5, 3}, {5, 7}})},
         {-1, 0, -1},
         36 + 8},
        {"a hole in an island in a hole",
         {box(0, 0, 20, 20), box(1, 1, 19, 19), box(3, 3, 17, 17), box(5, 5, 15, 15)},
         {-1, 0, -1, 2},
         (400 - 324) + (196 - 100)},
        {"shells apart", {box(0, 0, 2, 2), box(5, 0, 7, 2)}, {-1, -1}, 8},
    };
    return all;
}

// Adds the cases in order, so shape k of the layer is case k; the test looks them up by that
// index.
void fillWithCases(VectorLayer& l) {
    l.setDeclaredType(ShapeType::Polygon);
    l.addField("N", FieldType::Number, 4);
    for (const Case& c : cases()) {
        std::vector<Point> pts;
        std::vector<std::uint32_t> starts;
        for (const auto& r : c.rings) {
            // Taken before the points go in, so it is the index of the ring's first point: 0, 5,
            // 10 for three boxes.
            starts.push_back(std::uint32_t(pts.size()));
            pts.insert(pts.end(), r.begin(), r.end());
        }
        l.addShape(ShapeType::Polygon, pts, starts);
    }
}

struct DatasetCloser {
    void operator()(void* d) const { GDALClose(d); }
};

// Validity and area of every feature of a file, as OGR (over GEOS) sees them.
std::vector<std::pair<bool, double>> validityThroughOgr(const QString& path) {
    std::vector<std::pair<bool, double>> out;
    std::unique_ptr<void, DatasetCloser> ds(
        GDALOpenEx(path.toUtf8().constData(), GDAL_OF_VECTOR, nullptr, nullptr, nullptr));
    // A file that does not open gives an empty list, which the size check in the test then
    // reports.
    if (!ds) return out;
    OGRLayerH layer = GDALDatasetGetLayer(ds.get(), 0);
    OGR_L_ResetReading(layer);
    while (OGRFeatureH f = OGR_L_GetNextFeature(layer)) {
        // The geometry still belongs to the feature, so it is measured before OGR_F_Destroy and
        // not freed here.
        OGRGeometryH g = OGR_F_GetGeometryRef(f);
        out.emplace_back(g && OGR_G_IsValid(g), g ? OGR_G_Area(g) : 0);
        OGR_F_Destroy(f);
    }
    return out;
}

} // namespace

TEST(RingNesting, OneRuleForMeasuresGeosAndBothWriters) {
    GDALAllRegister();
    VectorLayer layer("rings");
    fillWithCases(layer);
    Geos geos;
    for (std::size_t k = 0; k < cases().size(); ++k) {
        const Case& c = cases()[k];
        SCOPED_TRACE(c.what);
        std::vector<std::span<const Point>> rings(c.rings.begin(), c.rings.end());
        EXPECT_EQ(ringShells(rings), c.shellOf);
        const Shape s = layer.shape(std::uint32_t(k));
        EXPECT_NEAR(s.area(), c.area, 1e-6);
        auto g = geos.fromShape(s);
        ASSERT_TRUE(g);
        EXPECT_TRUE(geos.isValid(g.get()));
        EXPECT_NEAR(geos.area(g.get()), c.area, 1e-6);
    }

    QTemporaryDir dir;
    const QString ours = dir.filePath("ours.shp"), viaOgr = dir.filePath("ogr.mif");
    ASSERT_TRUE(writeShapefile(layer, ours, ShapefileOptions(ShapeType::Polygon)).ok());
    ASSERT_TRUE(writeLayerFile(layer, viaOgr, LayerWriteOptions(VectorFormat::Mif)).ok());
    for (const QString& file : {ours, viaOgr}) {
        SCOPED_TRACE(file.toStdString());
        const auto read = validityThroughOgr(file);
        ASSERT_EQ(read.size(), cases().size());
        // Features are matched by position, so a writer must also keep the order of the shapes.
        for (std::size_t k = 0; k < read.size(); ++k) {
            EXPECT_TRUE(read[k].first) << cases()[k].what;
            EXPECT_NEAR(read[k].second, cases()[k].area, 1e-6) << cases()[k].what;
        }
    }
}
