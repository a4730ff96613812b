#include "analysis/AnalysisRun.h"
#include "RunFixtures.h"

#include <QDir>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <gtest/gtest.h>
#include <numbers>
#include <thread>

using namespace gis;
using namespace fixture;
using namespace trakvis;

namespace {

TAnalysisSettings settingsFor(std::vector<QString> gps, int width = 20) {
    TAnalysisSettings s;
    s.ControlledLayer = "dzialki";
    for (const auto& g : gps)
        s.GpsLayers.push_back({g, true});
    s.BufferWidth = width;
    s.ReportFields = {{"DZIALKA", "Liczba"}};
    s.Threads = 3;
    return s;
}

TAnalysisOutcome run(MapModel& map, const TAnalysisSettings& s, Recorder& r) {
    return RunAnalysis(map, s, r, r, [](const QString&) { return QString(); });
}

double number(const ReportSheet& s, int row, int col) {
    const ReportCell* c = s.cell(row, col);
    if (!c) return NAN;
    if (auto d = std::get_if<double>(&c->Value)) return *d;
    if (auto i = std::get_if<std::int64_t>(&c->Value)) return double(*i);
    return NAN;
}

const ReportSheet* sheetNamed(const AnalysisReport& r, const QString& name) {
    for (int i = 0; i < r.Workbook().sheetCount(); ++i)
        if (r.Workbook().sheet(i).name() == name) return &r.Workbook().sheet(i);
    return nullptr;
}

} // namespace

TEST(AnalysisRun, CoveredWithinTheBufferOnly) {
    MapModel map;
    VectorLayer& plots = plotLayer(map);
    addPlot(plots, square(0, 0, 100), 1);   // edge 15 m from the point: covered
    addPlot(plots, square(140, 0, 100), 2); // 25 m: not
    const double c15 = std::cos(std::numbers::pi / 12), s15 = std::sin(std::numbers::pi / 12);
    // nearest corners in the direction of 15 deg, where the buffer's polygon is
    // narrowest (20 cos 15 = 19.32 m): 19.2 m is inside it, 19.7 m is not
    addPlot(plots, square(-400 + 19.2 * c15, 19.2 * s15, 10), 3);
    addPlot(plots, square(-600 + 19.7 * c15, 19.7 * s15, 10), 4);
    VectorLayer& pts = pointLayer(map, "Jan_pkt");
    addPoint(pts, 115, 50, "Jan", "07:00:00", 1);
    addPoint(pts, -400, 0, "Jan", "07:00:00", 2);
    addPoint(pts, -600, 0, "Jan", "07:00:00", 3);
    plots.shape(1).setSelected(false);
    plots.shape(0).setSelected(true); // earlier marks are overwritten

    Recorder r;
    auto settings = settingsFor({"Jan_pkt"});
    settings.ExtentOnly = false;
    const TAnalysisOutcome out = run(map, settings, r);
    ASSERT_TRUE(out.Finished);
    EXPECT_EQ(out.Covered, 2);
    EXPECT_EQ(out.UncoveredUids, (std::vector<std::int64_t>{2, 4}));
    EXPECT_FALSE(plots.isSelected(0));
    EXPECT_TRUE(plots.isSelected(1));
    EXPECT_FALSE(plots.isSelected(2));
    EXPECT_TRUE(plots.isSelected(3));
    EXPECT_EQ(map.layer("_Bufor_Temp")->liveCount(), 3u);
    EXPECT_EQ(r.messages.back(), "Analiza zakończona.");
    EXPECT_TRUE(r.errors.isEmpty());
    EXPECT_EQ(r.max[1], 3);
    EXPECT_EQ(r.value[1], 4);
    // the uncovered list carries the plots' numbers in rows O + 5, ...
    ASSERT_TRUE(out.Report);
    EXPECT_EQ(out.Report->UncoveredCount(), 2);
}

TEST(AnalysisRun, BufferZeroNegativeSelectionAndExtentFlags) {
    MapModel map;
    VectorLayer& plots = plotLayer(map);
    addPlot(plots, square(0, 0, 100), 1);
    addPlot(plots, square(200, 0, 100), 2);
    addPlot(plots, square(0, 200, 100), 3);
    VectorLayer& pts = pointLayer(map, "Jan_pkt");
    addPoint(pts, 50, 50, "Jan", "07:00:00", 1);     // inside plot 1
    addPoint(pts, 250, 101, "Jan", "07:00:10", 1);   // 1 m above plot 2
    addPoint(pts, 5000, 5000, "Ola", "09:00:00", 5); // far outside the plots' extent
    // an area GPS object 5 m above plot 2
    auto area = std::make_unique<VectorLayer>("obszar");
    area->setDeclaredType(ShapeType::Polygon);
    area->addShape(ShapeType::Polygon, square(200, 105, 20));
    EXPECT_TRUE(map.add(std::move(area)).ok());

    struct Case {
        const char* name;
        std::vector<QString> layers;
        int width;
        bool onlySelection, extentOnly;
        std::vector<std::int64_t> uncovered;
        std::uint32_t buffers;
    };
    const Case cases[] = {
        {"zero: only objects on or in a plot", {"Jan_pkt"}, 0, false, true, {2, 3}, 2},
        {"negative: points give no buffer", {"Jan_pkt"}, -10, false, true, {1, 2, 3}, 0},
        {"negative: areas by the absolute width", {"Jan_pkt", "obszar"}, -10, false, true, {1, 3}, 1},
        {"selection with nothing selected", {"Jan_pkt"}, 20, true, true, {1, 2, 3}, 0},
        {"extent only leaves out the far point", {"Jan_pkt"}, 20, false, true, {3}, 2},
        {"whole plane buffers it too", {"Jan_pkt"}, 20, false, false, {3}, 3},
    };
    for (const Case& c : cases) {
        auto s = settingsFor(c.layers, c.width);
        s.OnlySelection = c.onlySelection;
        s.ExtentOnly = c.extentOnly;
        Recorder r;
        const auto out = run(map, s, r);
        ASSERT_TRUE(out.Finished) << c.name;
        EXPECT_EQ(out.UncoveredUids, c.uncovered) << c.name;
        EXPECT_EQ(map.layer("_Bufor_Temp")->liveCount(), c.buffers) << c.name;
        // statistics follow the extent flag: the far point is Ola's only one
        const bool olaCounted = sheetNamed(*out.Report, "Szczegóły_Ola") != nullptr;
        EXPECT_EQ(olaCounted, !c.extentOnly) << c.name;
    }
    // only the selected point counts
    pts.shape(1).setSelected(true);
    auto s = settingsFor({"Jan_pkt"}, 20);
    s.OnlySelection = true;
    Recorder r;
    EXPECT_EQ(run(map, s, r).UncoveredUids, (std::vector<std::int64_t>{1, 3}));
    EXPECT_EQ(map.layer("_Bufor_Temp")->liveCount(), 1u);
}

TEST(AnalysisRun, ClippingPiecesTimesAndPerformerSums) {
    MapModel map;
    VectorLayer& plots = plotLayer(map);
    addPlot(plots, square(0, 0, 100), 1);
    VectorLayer& pts = pointLayer(map, "Jan_pkt");
    // Jan crosses the plot west to east at y = 50 (points every 20 m, 10 s
    // apart), turns outside and crosses back at y = 20: twice in one track
    int sec = 0;
    auto at = [&]() {
        const int s = sec;
        sec += 10;
        return QString("07:%1:%2").arg(s / 60, 2, 10, QChar('0')).arg(s % 60, 2, 10, QChar('0'));
    };
    for (double x = -10; x <= 110; x += 20)
        addPoint(pts, x, 50, "Jan", at(), 1);
    for (double x = 110; x >= -10; x -= 20)
        addPoint(pts, x, 20, "Jan", at(), 1);
    // Ola cuts the corner with one point inside: a piece of 3 vertices, no length
    addPoint(pts, 90, -5, "Ola", "08:00:00", 2);
    addPoint(pts, 95, 5, "Ola", "08:00:10", 2);
    addPoint(pts, 105, 10, "Ola", "08:00:20", 2);

    Recorder r;
    const auto out = run(map, settingsFor({"Jan_pkt"}), r);
    ASSERT_TRUE(out.Finished);
    ASSERT_EQ(out.Covered, 1);
    VectorLayer& clipped = *map.layer("_Trasa_przycieta_Temp");
    ASSERT_EQ(clipped.liveCount(), 2u); // Jan's two crossings; Ola's piece is too short
    for (std::uint32_t i = 0; i < 2; ++i) {
        Shape c = clipped.shape(i);
        // boundary crossings dropped: GPS points 10, 30, 50, 70, 90 only, in track order
        ASSERT_EQ(c.pointCount(), 5);
        EXPECT_DOUBLE_EQ(c.length(), 80);
        EXPECT_EQ(c.text("TLV_USER"), "Jan");
        EXPECT_EQ(c.text("Warstwa"), "Jan_pkt");
        const auto p = c.points();
        EXPECT_LT(std::abs(p[1].x - p[0].x), 21) << "no turning back at the ends";
        EXPECT_EQ(p[4].x - p[0].x, i == 0 ? 80 : -80);
    }
    const AnalysisReport& rep = *out.Report;
    const ReportSheet* detail = sheetNamed(rep, "Szczegóły");
    const ReportSheet* jan = sheetNamed(rep, "Szczegóły_Jan");
    const ReportSheet* ola = sheetNamed(rep, "Szczegóły_Ola");
    ASSERT_TRUE(detail && jan && ola);
    // columns: Lp., DZIALKA, area, length, time, speed
    EXPECT_DOUBLE_EQ(number(*detail, 4, 3), 1.0);
    EXPECT_DOUBLE_EQ(number(*detail, 4, 4), 160);
    EXPECT_NEAR(number(*detail, 4, 5) * 86400, 80, 1e-6); // 4 intervals of 10 s per crossing
    EXPECT_DOUBLE_EQ(number(*jan, 4, 4), 160);            // one row with both crossings
    EXPECT_TRUE(std::isnan(number(*jan, 5, 1)));
    EXPECT_DOUBLE_EQ(number(*ola, 4, 4), 0); // met the plot: a row of zeros
    EXPECT_DOUBLE_EQ(number(*ola, 4, 5), 0);

    // a second run gives the same layers, not twice as much
    Recorder r2;
    const auto again = run(map, settingsFor({"Jan_pkt"}), r2);
    EXPECT_EQ(clipped.liveCount(), 2u);
    EXPECT_EQ(map.layer("_Trasa_Temp")->liveCount(), 2u);
    EXPECT_DOUBLE_EQ(number(*sheetNamed(*again.Report, "Szczegóły"), 4, 4), 160);
}

TEST(AnalysisRun, ChecksAndAbandonedRun) {
    MapModel map;
    VectorLayer& plots = plotLayer(map);
    addPlot(plots, square(0, 0, 100), 1);
    VectorLayer& pts = pointLayer(map, "Jan_pkt");
    addPoint(pts, 10, 10, "Jan", "07:00:00", 1);
    addPoint(pts, 20, 10, "Jan", "07:0x:00", 1);

    Recorder r;
    auto s = settingsFor({"Jan_pkt"});
    s.ControlledLayer.clear();
    EXPECT_FALSE(run(map, s, r).Finished);
    s = settingsFor({"Jan_pkt", "dzialki"});
    EXPECT_FALSE(run(map, s, r).Finished);
    s = settingsFor({});
    s.GpsLayers.push_back({"Jan_pkt", false});
    EXPECT_FALSE(run(map, s, r).Finished);
    EXPECT_EQ(r.messages, (QStringList{"Nie podano nazwy warstwy do selekcji obiektów !",
                                       "Warstwa [dzialki] - jest podwójnie przypisana !",
                                       "Nie zaznaczono warstw przecinających !"}));
    EXPECT_EQ(map.count(), 2); // nothing changed

    // a TIME that is not a time abandons the run; what was built stays
    Recorder r2;
    const auto out = run(map, settingsFor({"Jan_pkt"}), r2);
    EXPECT_FALSE(out.Finished);
    ASSERT_EQ(r2.errors.size(), 1);
    EXPECT_TRUE(r2.errors[0].contains("07:0x:00"));
    EXPECT_FALSE(r2.messages.contains("Analiza zakończona."));
    EXPECT_EQ(map.layer("_Bufor_Temp")->liveCount(), 2u);
}

TEST(AnalysisRun, TrackLayersOfAnEarlierRunAsInput) {
    MapModel map;
    VectorLayer& plots = plotLayer(map);
    addPlot(plots, square(0, 0, 100), 1);
    VectorLayer& pts = pointLayer(map, "Jan_pkt");
    for (int i = 0; i < 6; ++i)
        addPoint(pts, -10 + 20 * i, 50, "Jan", QString("07:00:%1").arg(10 * i, 2, 10, QChar('0')));
    Recorder r;
    ASSERT_TRUE(run(map, settingsFor({"Jan_pkt"}), r).Finished);
    const auto oldTracks = map.layer("_Trasa_Temp")->liveCount();
    const auto oldSegments = map.layer("_Trasa_segmenty_Temp")->liveCount();
    const auto oldClipped = map.layer("_Trasa_przycieta_Temp")->liveCount();
    ASSERT_EQ(oldClipped, 1u);

    // checked as GPS layers: their old objects get buffers, and they are refilled
    Recorder r2;
    auto s = settingsFor({"Jan_pkt", "_Trasa_Temp", "_Trasa_segmenty_Temp", "_Trasa_przycieta_Temp"});
    s.ExtentOnly = false;
    const auto out = run(map, s, r2);
    ASSERT_TRUE(out.Finished);
    EXPECT_EQ(map.layer("_Bufor_Temp")->liveCount(), 6 + oldTracks + oldSegments + oldClipped);
    EXPECT_EQ(map.layer("_Trasa_Temp")->liveCount(), oldTracks);
    EXPECT_EQ(map.layer("_Trasa_przycieta_Temp")->liveCount(), 1u);

    // a track layer as the controlled layer: judged as refilled
    Recorder r3;
    auto c = settingsFor({"Jan_pkt"});
    c.ControlledLayer = "_Trasa_Temp";
    c.ReportFields.clear();
    const auto out3 = run(map, c, r3);
    ASSERT_TRUE(out3.Finished) << r3.errors.join("; ").toStdString();
    EXPECT_EQ(out3.Objects, int(oldTracks));
    EXPECT_EQ(out3.Covered, int(oldTracks));
}

namespace {

// Plots near lines in the band between 20 cos 15 and 20 m (and a little
// beyond), where only the real buffer polygon decides, and a track crossing
// one of them.
void bandFixture(MapModel& map) {
    VectorLayer& plots = plotLayer(map);
    addPlot(plots, square(0, 0, 100), 1);   // 19.5 m below the first line: covered by its flank
    addPlot(plots, square(300, 0, 100), 2); // 20.3 m below the second: not
    addPlot(plots, square(0, 139, 100), 3); // 19.5 m above the first line: covered (its cached buffer)
    // beyond the first line's east end (x = 150) in the direction of 15 deg,
    // where its round cap is narrowest (19.32 m): not covered at 19.5 m
    const double c15 = std::cos(std::numbers::pi / 12), s15 = std::sin(std::numbers::pi / 12);
    addPlot(plots, square(150 + 19.5 * c15, 119.5 + 19.5 * s15, 10), 4);
    auto lines = std::make_unique<VectorLayer>("Jan_lin", "/dane/Jan_lin.shp");
    lines->setDeclaredType(ShapeType::Line);
    lines->addField("TLV_USER", FieldType::Text, 20);
    std::vector<Point> first, second;
    for (int k = 0; k <= 40; ++k)
        first.push_back({X0 - 50 + 5 * k, Y0 + 119.5});
    for (int k = 0; k <= 40; ++k)
        second.push_back({X0 + 250 + 5 * k, Y0 + 120.3});
    lines->addShape(ShapeType::Line, first).setValue("TLV_USER", Value(QString("Jan")));
    lines->addShape(ShapeType::Line, second).setValue("TLV_USER", Value(QString("Jan")));
    EXPECT_TRUE(map.add(std::move(lines)).ok());
    VectorLayer& pts = pointLayer(map, "Jan_pkt");
    for (int i = 0; i < 8; ++i)
        addPoint(pts, -20 + 20 * i, 50, "Jan", QString("07:00:%1").arg(5 * i, 2, 10, QChar('0')));
}

QString cellText(const ReportCell& c) {
    return std::visit(
        [](const auto& v) -> QString {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::monostate>)
                return {};
            else if constexpr (std::is_same_v<T, QString>)
                return v;
            else if constexpr (std::is_same_v<T, QDate>)
                return v.toString(Qt::ISODate);
            else if constexpr (std::is_same_v<T, ReportFormula>)
                return v.Text + "=" + QString::number(v.Result, 'g', 17);
            else
                return QString::number(double(v), 'g', 17);
        },
        c.Value);
}

// A layer's shapes with their points and attribute values, as text.
QStringList layerDump(const VectorLayer& l) {
    QStringList out;
    for (std::uint32_t i = 0; i < l.shapeCount(); ++i) {
        if (l.isDeleted(i)) continue;
        QString s;
        for (Point p : l.points(i))
            s += QString("%1 %2,").arg(p.x, 0, 'g', 17).arg(p.y, 0, 'g', 17);
        for (int f = 0; f < l.fieldCount(); ++f)
            s += "|" + toText(l.value(i, f));
        out << s;
    }
    return out;
}

struct BandResult {
    std::vector<std::int64_t> uncovered;
    QStringList clipped, tracks, segments, workbook;
    std::uint32_t buffers = 0;
};

BandResult bandRun(bool buildBuffers, bool resultLayers = true) {
    MapModel map;
    bandFixture(map);
    Recorder r;
    auto s = settingsFor({"Jan_lin", "Jan_pkt"});
    s.BuildBufferLayer = buildBuffers;
    s.BuildResultLayers = resultLayers;
    const auto out = run(map, s, r);
    EXPECT_TRUE(out.Finished) << r.errors.join("; ").toStdString();
    BandResult res;
    res.uncovered = out.UncoveredUids;
    res.clipped = layerDump(*map.layer("_Trasa_przycieta_Temp"));
    res.tracks = layerDump(*map.layer("_Trasa_Temp"));
    res.segments = layerDump(*map.layer("_Trasa_segmenty_Temp"));
    res.buffers = map.layer("_Bufor_Temp")->liveCount();
    if (out.Report)
        for (int i = 0; i < out.Report->Workbook().sheetCount(); ++i) {
            const ReportSheet& sh = out.Report->Workbook().sheet(i);
            for (const auto& [at, cell] : sh.cells())
                res.workbook
                    << QString("%1!%2:%3 %4").arg(sh.name()).arg(at.first).arg(at.second).arg(cellText(cell));
        }
    return res;
}

} // namespace

TEST(AnalysisRun, WithoutTheBufferLayerTheResultsAreTheSame) {
    using Result = BandResult;
    auto runWith = [](bool buildBuffers) { return bandRun(buildBuffers); };
    const Result on = runWith(true), off = runWith(false);
    EXPECT_EQ(on.uncovered, (std::vector<std::int64_t>{2, 4}));
    EXPECT_EQ(off.uncovered, on.uncovered);
    EXPECT_EQ(on.buffers, 2u + 8u); // the first track point lies 20 m outside the plots' extent: within reach
    EXPECT_EQ(off.buffers, 0u);
    ASSERT_FALSE(on.clipped.isEmpty());
    EXPECT_EQ(off.clipped, on.clipped);
    EXPECT_EQ(off.tracks, on.tracks);
    EXPECT_EQ(off.segments, on.segments);
    ASSERT_FALSE(on.workbook.isEmpty());
    EXPECT_EQ(off.workbook, on.workbook);
}

TEST(AnalysisRun, WithoutResultLayersTheWorkbookSelectionAndTracksAreTheSame) {
    const BandResult on = bandRun(true), off = bandRun(false, false);
    EXPECT_EQ(off.uncovered, on.uncovered);
    ASSERT_FALSE(on.workbook.isEmpty());
    EXPECT_EQ(off.workbook, on.workbook);
    EXPECT_EQ(off.tracks, on.tracks);
    ASSERT_FALSE(on.segments.isEmpty());
    ASSERT_FALSE(on.clipped.isEmpty());
    EXPECT_TRUE(off.segments.isEmpty());
    EXPECT_TRUE(off.clipped.isEmpty());

    // a TIME that is not a time still ends the run, with the same message
    auto badTime = [](bool resultLayers) {
        MapModel map;
        VectorLayer& plots = plotLayer(map);
        addPlot(plots, square(0, 0, 100), 1);
        VectorLayer& pts = pointLayer(map, "Jan_pkt");
        addPoint(pts, 10, 50, "Jan", "07:00:00");
        addPoint(pts, 30, 50, "Jan", "po siódmej");
        Recorder r;
        auto s = settingsFor({"Jan_pkt"});
        s.BuildResultLayers = resultLayers;
        EXPECT_FALSE(run(map, s, r).Finished);
        return r.errors;
    };
    const QStringList errors = badTime(true);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(badTime(false), errors);

    // track layers of an earlier run among the inputs are refilled all the same
    MapModel map;
    VectorLayer& plots = plotLayer(map);
    addPlot(plots, square(0, 0, 100), 1);
    VectorLayer& pts = pointLayer(map, "Jan_pkt");
    for (int i = 0; i < 6; ++i)
        addPoint(pts, -10 + 20 * i, 50, "Jan", QString("07:00:%1").arg(10 * i, 2, 10, QChar('0')));
    Recorder r;
    ASSERT_TRUE(run(map, settingsFor({"Jan_pkt"}), r).Finished);
    const auto segments = map.layer("_Trasa_segmenty_Temp")->liveCount();
    auto s = settingsFor({"Jan_pkt", "_Trasa_segmenty_Temp"});
    s.BuildResultLayers = false;
    ASSERT_TRUE(run(map, s, r).Finished);
    EXPECT_EQ(map.layer("_Trasa_segmenty_Temp")->liveCount(), segments);
    EXPECT_EQ(map.layer("_Trasa_przycieta_Temp")->liveCount(), 1u);
}

TEST(AnalysisRun, RefilledControlledLayerIsJudgedAgainstTheFormerTrackLayers) {
    MapModel map;
    VectorLayer& plots = plotLayer(map);
    addPlot(plots, square(0, 0, 100), 1);
    VectorLayer& pts = pointLayer(map, "Jan_pkt");
    for (int i = 0; i < 12; ++i)
        addPoint(pts, -10 + 10 * i, 50, "Jan", QString("07:00:%1").arg(5 * i, 2, 10, QChar('0')));
    Recorder r;
    ASSERT_TRUE(run(map, settingsFor({"Jan_pkt"}), r).Finished);
    ASSERT_EQ(map.layer("_Trasa_segmenty_Temp")->liveCount(), 11u);
    // the points move onto an L 50 m north and east of their line: the
    // refilled track lies there, around the former segments (whose buffers
    // came first) but farther than 20 m from them
    for (std::uint32_t i = 0; i < pts.shapeCount(); ++i) {
        const double along = 260.0 * i / 11; // 160 m east at y = 100, then 100 m south at x = 150
        const Point moved =
            along <= 160 ? Point{X0 - 10 + along, Y0 + 100} : Point{X0 + 150, Y0 + 100 - (along - 160)};
        pts.setGeometry(i, ShapeType::Point, std::span<const Point>(&moved, 1));
    }
    Recorder r2;
    auto s = settingsFor({"Jan_pkt", "_Trasa_segmenty_Temp"});
    s.ControlledLayer = "_Trasa_Temp";
    s.ReportFields.clear();
    const auto out = run(map, s, r2);
    ASSERT_TRUE(out.Finished) << r2.errors.join("; ").toStdString();
    ASSERT_EQ(out.Objects, 1);
    // the extent is that of the former track: the moved points are outside it
    EXPECT_EQ(out.Uncovered, 1);
    EXPECT_EQ(map.layer("_Bufor_Temp")->liveCount(), 11u);
    EXPECT_EQ(map.layer("_Trasa_segmenty_Temp")->shapeExtent(0).ymin, Y0 + 100);
}

// What an inspector reads for plots at the data's edges: a point just outside
// the plots' extent, a walk over midnight, a plot drawn as a bow tie.
TEST(AnalysisRun, EdgePlotMidnightWalkAndSelfIntersectingPlot) {
    {
        MapModel map;
        VectorLayer& plots = plotLayer(map);
        addPlot(plots, square(0, 0, 100), 1);
        VectorLayer& pts = pointLayer(map, "Jan_pkt");
        addPoint(pts, 115, 50, "Jan", "07:00:00", 1); // 15 m beyond the plots' extent
        Recorder r;
        auto s = settingsFor({"Jan_pkt"});
        s.ExtentOnly = true;
        const auto out = run(map, s, r);
        ASSERT_TRUE(out.Finished);
        EXPECT_EQ(out.Covered, 1);
        EXPECT_EQ(map.layer("_Bufor_Temp")->liveCount(), 1u);
        // the statistics keep the plots' own extent: the point is not counted
        const ReportSheet& summary = out.Report->Workbook().sheet(0);
        bool janCounted = false;
        for (int row = 1; row < 40; ++row)
            if (const ReportCell* c = summary.cell(row, 1))
                if (auto t = std::get_if<QString>(&c->Value); t && *t == "Jan") janCounted = true;
        EXPECT_FALSE(janCounted);
    }
    {
        MapModel map;
        VectorLayer& plots = plotLayer(map);
        addPlot(plots, square(0, 0, 100), 1);
        VectorLayer& pts = pointLayer(map, "Jan_pkt");
        const char* stamps[] = {"2009-05-22T23:59:15Z", "2009-05-22T23:59:30Z", "2009-05-22T23:59:45Z",
                                "2009-05-23T00:00:00Z", "2009-05-23T00:00:15Z", "2009-05-23T00:00:30Z",
                                "2009-05-23T00:00:45Z"};
        for (int k = 0; k < 7; ++k)
            addPoint(pts, -10 + 20 * k, 50, "Jan", "07:00:00", 1).setValue("TIME", Value(stamps[k]));
        Recorder r;
        const auto out = run(map, settingsFor({"Jan_pkt"}), r);
        ASSERT_TRUE(out.Finished);
        const ReportSheet* detail = sheetNamed(*out.Report, "Szczegóły");
        ASSERT_TRUE(detail);
        EXPECT_NEAR(number(*detail, 4, 5) * 86400, 60, 1e-6); // GPS points at x = 10 ... 90
    }
    {
        MapModel map;
        VectorLayer& plots = plotLayer(map);
        // lobes of 2.0 ha and 0.5 ha crossing at (200, 66.67); the signed area is 1.5 ha
        addPlot(plots, {{X0, Y0}, {X0 + 300, Y0 + 100}, {X0 + 300, Y0}, {X0, Y0 + 200}, {X0, Y0}}, 1);
        VectorLayer& pts = pointLayer(map, "Jan_pkt");
        for (int k = 0; k < 7; ++k)
            addPoint(pts, -10 + 20 * k, 100, "Jan", QString("07:00:%1").arg(5 * k, 2, 10, QChar('0')), 1);
        Recorder r;
        const auto out = run(map, settingsFor({"Jan_pkt"}), r);
        ASSERT_TRUE(out.Finished) << r.errors.join("; ").toStdString() << r.messages.join("; ").toStdString();
        ASSERT_EQ(out.Covered, 1);
        const ReportSheet* detail = sheetNamed(*out.Report, "Szczegóły");
        ASSERT_TRUE(detail);
        EXPECT_NEAR(number(*detail, 4, 3), 2.5, 1e-9);
        EXPECT_NEAR(number(*detail, 4, 4), 100, 1e-9); // GPS points at x = 10 ... 110 inside
    }
}

namespace {
// Threads of this process (Linux): a run that returns has joined all of its own.
int threadsNow() {
    return int(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}
// A joined thread may still be listed for a moment after the join returns
// (the kernel releases it a little later): wait up to a second for it to go.
int threadsSettledAt(int expected) {
    int n = threadsNow();
    for (int k = 0; k < 200 && n > expected; ++k) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        n = threadsNow();
    }
    return n;
}
} // namespace

TEST(AnalysisRun, AnErrorInAnyStageKeepsWhatCameBeforeAndJoinsEveryThread) {
    // Which stage fails: the tracks (a bad TIME in the third point of a
    // track: its first segment is made, the track is not), the statistics (a
    // bad TIME of a point that is a track alone), or the saving of the
    // workbook (the run still ends, the layers are whole).
    enum class Fails { Tracks, Statistics, Saving };
    struct Case {
        Fails stage;
        const char* errorPart;
        bool finished;
        std::uint32_t tracks;   // in "_Trasa_Temp" afterwards
        std::uint32_t segments; // in "_Trasa_segmenty_Temp"
    };
    const Case cases[] = {
        {Fails::Tracks, "07:0x:00", false, 0, 1},
        {Fails::Statistics, "zepsuty", false, 2, 2},
        {Fails::Saving, "", true, 1, 2},
    };
    // a sanitizer's runtime starts a thread of its own with the first thread
    // of the process; let that happen before counting
    std::thread([] {}).join();
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.stage));
        const int before = threadsNow();
        MapModel map;
        VectorLayer& plots = plotLayer(map);
        addPlot(plots, square(0, 0, 100), 1);
        addPlot(plots, square(500, 0, 100), 2);
        plots.shape(1).setSelected(false);
        VectorLayer& pts = pointLayer(map, "Jan_pkt");
        addPoint(pts, 10, 10, "Jan", "07:00:00", 1);
        addPoint(pts, 20, 10, "Jan", "07:01:00", 1);
        addPoint(pts, 30, 10, "Jan", c.stage == Fails::Tracks ? "07:0x:00" : "07:02:00", 1);
        if (c.stage == Fails::Statistics) addPoint(pts, 900, 900, "Ola", "zepsuty", 2);

        Recorder r;
        QTemporaryDir dir;
        const QString path = c.stage == Fails::Saving ? dir.filePath("brak/raport.xlsx") : QString();
        auto s = settingsFor({"Jan_pkt"});
        s.ExtentOnly = false;
        const auto out = RunAnalysis(map, s, r, r, [&](const QString&) { return path; });
        EXPECT_EQ(threadsSettledAt(before), before);
        EXPECT_EQ(out.Finished, c.finished);
        ASSERT_EQ(r.errors.size(), 1);
        EXPECT_TRUE(r.errors[0].contains(QLatin1String(c.errorPart))) << r.errors[0].toStdString();
        EXPECT_EQ(r.messages.contains("Analiza zakończona."), c.finished);
        // the buffers come first: they are all there whichever stage failed
        EXPECT_EQ(map.layer("_Bufor_Temp")->liveCount(), pts.shapeCount());
        ASSERT_NE(map.layer("_Trasa_Temp"), nullptr);
        EXPECT_EQ(map.layer("_Trasa_Temp")->liveCount(), c.tracks);
        ASSERT_NE(map.layer("_Trasa_segmenty_Temp"), nullptr);
        EXPECT_EQ(map.layer("_Trasa_segmenty_Temp")->liveCount(), c.segments);
        // the coverage loop marks the objects; a run that ended before it leaves them as they were
        EXPECT_EQ(plots.isSelected(1), c.finished);
        EXPECT_FALSE(plots.isSelected(0));
        EXPECT_EQ(static_cast<bool>(out.Report), c.finished);
        EXPECT_FALSE(out.Saved);
    }
}

TEST(AnalysisRun, OfBadTimesInSeveralLayersTheFirstInListOrderIsShown) {
    // the layers' statistics are counted side by side; the error shown is the
    // one a layer by layer count meets first
    MapModel map;
    VectorLayer& plots = plotLayer(map);
    addPlot(plots, square(0, 0, 100), 1);
    std::vector<QString> names;
    for (int k = 0; k < 12; ++k) {
        names.push_back(QStringLiteral("W%1_pkt").arg(k));
        VectorLayer& pts = pointLayer(map, names.back());
        for (int i = 0; i < 200; ++i)
            addPoint(pts, 10 + i, 10 + k, "Jan", "07:00:00", 1);
        // a track alone, so that only the statistics read its time
        if (k >= 5) addPoint(pts, 900 + k * 50, 900, "Ola", k == 5 ? "zepsuty5" : "zepsuty", 2);
    }
    Recorder r;
    auto s = settingsFor(names);
    s.ExtentOnly = false;
    const auto out = RunAnalysis(map, s, r, r, [&](const QString&) { return QString(); });
    EXPECT_FALSE(out.Finished);
    ASSERT_EQ(r.errors.size(), 1);
    EXPECT_TRUE(r.errors[0].contains(QStringLiteral("„W5_pkt”"))) << r.errors[0].toStdString();
    EXPECT_TRUE(r.errors[0].contains(QLatin1String("zepsuty5"))) << r.errors[0].toStdString();
}

TEST(AnalysisRun, TheMapWaitsForTheEndOfTheRunToBeDrawnOnce) {
    // the views draw the map once the run ends (finished or abandoned), not
    // each half-made state of its layers
    struct Watching final : gis::UserMessages, gis::Progress {
        MapModel* map = nullptr;
        int heldEvents = 0, freeEvents = 0;
        bool heldAtMessage = false;
        void processEvents() override { ++(map->redrawsHeld() ? heldEvents : freeEvents); }
        void showMessage(const QString&) override { heldAtMessage = map->redrawsHeld(); }
        void showError(const QString&) override { heldAtMessage = map->redrawsHeld(); }
        bool askYesNo(const QString&, const QString&) override { return true; }
        void setMaximum(int, int) override {}
        void setValue(int, int) override {}
        void advance(int, int) override {}
    };
    for (const char* time : {"07:01:00", "07:0x:00"}) {
        MapModel map;
        VectorLayer& plots = plotLayer(map);
        addPlot(plots, square(0, 0, 100), 1);
        VectorLayer& pts = pointLayer(map, "Jan_pkt");
        addPoint(pts, 10, 10, "Jan", "07:00:00", 1);
        addPoint(pts, 20, 10, "Jan", time, 1);
        std::vector<bool> changes;
        QObject::connect(&map, &MapModel::redrawsHeldChanged, [&](bool held) { changes.push_back(held); });
        Watching w;
        w.map = &map;
        const auto out =
            RunAnalysis(map, settingsFor({"Jan_pkt"}), w, w, [](const QString&) { return QString(); });
        EXPECT_EQ(out.Finished, std::string(time) == "07:01:00") << time;
        EXPECT_EQ(changes, (std::vector<bool>{true, false})) << time;
        // a finished run lets events through at least while it writes the objects
        // (a run that fails early may end before its first wait)
        if (out.Finished) EXPECT_GT(w.heldEvents, 0) << time;
        EXPECT_EQ(w.freeEvents, 0) << time;
        EXPECT_TRUE(w.heldAtMessage) << time; // the closing message comes first, then the drawing
        EXPECT_FALSE(map.redrawsHeld());
    }
}

// The buffer layer's index (a season's holds millions of shapes) is part of
// the buffer gauge: the gauge is not full while the index is still to come.
TEST(AnalysisRun, TheBufferGaugeEndsOnlyOnceTheBufferLayerIsIndexed) {
    struct Gauges final : gis::UserMessages, gis::Progress {
        MapModel* map = nullptr;
        int maximum = -1;
        std::vector<int> values;
        std::int64_t indexedAtFull = -1, shapesAtFull = -1;
        void processEvents() override {}
        void showMessage(const QString&) override {}
        void showError(const QString&) override {}
        bool askYesNo(const QString&, const QString&) override { return true; }
        void setMaximum(int gauge, int m) override {
            if (gauge == 0) maximum = m;
        }
        void setValue(int gauge, int v) override {
            if (gauge != 0) return;
            values.push_back(v);
            const VectorLayer* buffers = map->layer("_Bufor_Temp");
            if (v == maximum && indexedAtFull < 0 && buffers) {
                indexedAtFull = buffers->indexedCount();
                shapesAtFull = buffers->shapeCount();
            }
        }
        void advance(int, int) override {}
    };
    MapModel map;
    VectorLayer& plots = plotLayer(map);
    addPlot(plots, square(0, 0, 100), 1);
    VectorLayer& pts = pointLayer(map, "Jan_pkt");
    // more buffers than one piece of an index holds
    const std::uint32_t n = VectorLayer::kIndexPiece + 5000;
    for (std::uint32_t i = 0; i < n; ++i)
        addPoint(pts, (i % 500) * 0.2, (i / 500) * 0.2, "Jan", "07:00:00", 1);
    auto settings = settingsFor({"Jan_pkt"});
    for (int k = 0; k < 40; ++k) {
        const QString name = QStringLiteral("Inny%1_pkt").arg(k);
        pointLayer(map, name);
        settings.GpsLayers.push_back({name, false});
    }
    Gauges g;
    g.map = &map;
    const auto out = RunAnalysis(map, settings, g, g, [](const QString&) { return QString(); });
    ASSERT_TRUE(out.Finished);
    EXPECT_EQ(out.Covered, 1);
    ASSERT_EQ(g.maximum, 40);
    EXPECT_TRUE(std::is_sorted(g.values.begin(), g.values.end()));
    ASSERT_FALSE(g.values.empty());
    EXPECT_EQ(g.values.back(), g.maximum);
    EXPECT_EQ(g.shapesAtFull, std::int64_t(n));
    EXPECT_EQ(g.indexedAtFull, std::int64_t(n));
}

TEST(AnalysisRun, TheBufferGaugeCountsEveryListedLayerAndEndsFull) {
    // unchecked layers (an earlier run's, say) are on the list the gauge counts
    struct Gauges final : gis::UserMessages, gis::Progress {
        int maximum = -1;
        std::vector<int> values;
        void processEvents() override {}
        void showMessage(const QString&) override {}
        void showError(const QString&) override {}
        bool askYesNo(const QString&, const QString&) override { return true; }
        void setMaximum(int gauge, int m) override {
            if (gauge == 0) maximum = m;
        }
        void setValue(int gauge, int v) override {
            if (gauge == 0) values.push_back(v);
        }
        void advance(int, int) override {}
    };
    MapModel map;
    VectorLayer& plots = plotLayer(map);
    addPlot(plots, square(0, 0, 100), 1);
    VectorLayer& pts = pointLayer(map, "Jan_pkt");
    addPoint(pts, 10, 10, "Jan", "07:00:00", 1);
    addPoint(pts, 20, 10, "Jan", "07:01:00", 1);
    auto settings = settingsFor({"Jan_pkt"});
    for (const char* name : {"Ola_pkt", "Ewa_pkt", "Adam_pkt"}) {
        pointLayer(map, name);
        settings.GpsLayers.push_back({name, false});
    }
    QTemporaryDir dir;
    const QString report = dir.filePath("raport.xlsx");
    Gauges g;
    const auto out = RunAnalysis(map, settings, g, g, [&](const QString&) { return report; });
    ASSERT_TRUE(out.Finished);
    EXPECT_TRUE(out.Saved);
    EXPECT_EQ(g.maximum, 3);
    ASSERT_FALSE(g.values.empty());
    EXPECT_TRUE(std::is_sorted(g.values.begin(), g.values.end())) << ::testing::PrintToString(g.values);
    EXPECT_EQ(g.values.back(), g.maximum);
}
