#include "analysis/TrackReconstruction.h"
#include "RunFixtures.h"
#include "analysis/AnalysisError.h"

#include <gtest/gtest.h>

using namespace gis;
using namespace fixture;
using namespace trakvis;

TEST(TrackReconstruction, TimeOfDayTable) {
    struct Case {
        const char* text;
        double seconds;
    };
    for (const Case c : {Case{"2009-05-22T07:31:02Z", 7 * 3600 + 31 * 60 + 2},
                         Case{"2009-05-22T00:00:00Z", 0}, Case{"2009-05-22T23:59:59", 86399}}) {
        const auto t = TimeOfDay(c.text);
        ASSERT_TRUE(t) << c.text;
        EXPECT_NEAR(*t * 86400, c.seconds, 1e-6) << c.text;
    }
    for (const char* bad : {"", "2009-05-22", "2009-05-22T24:00:00Z", "2009-05-22T07:60:00Z",
                            "2009-05-22T7:31:02Z", "wpt bez czasu......."})
        EXPECT_FALSE(TimeOfDay(bad)) << bad;
}

TEST(TrackReconstruction, GroupsSegmentsSpeedsAndDeletions) {
    MapModel map;
    VectorLayer& pts = pointLayer(map, "Jan_pkt");
    // one track, its points in layer order; another performer in between
    addPoint(pts, 0, 0, "Jan", "07:00:00");
    addPoint(pts, 100, 0, "Jan", "07:00:30"); // 100 m in 30 s: 12 km/h, kept
    addPoint(pts, 500, 0, "Ola", "08:00:00", 7);
    addPoint(pts, 200, 0, "Jan", "07:00:32");              // 100 m in 2 s: 180 km/h, deleted
    addPoint(pts, 200, 0, "Jan", "07:00:32");              // standstill, no time: speed 0, kept
    addPoint(pts, 300, 0, "Jan", "07:00:32");              // 100 m in no time: dropped
    addPoint(pts, 310, 0, "Jan", "07:00:30");              // 10 m back in time 2 s: -18 km/h, deleted
    Shape last = addPoint(pts, 311, 0, "Jan", "07:00:29"); // 1 m in -1 s: -3.6 km/h, kept
    last.setValue("TLV_UD", Value("JAN_20090522"));        // same key in another case
    // waypoints: no GPXUID, grouped by "__" alone
    addPoint(pts, 50, 50, "Jan", "07:10:00", QVariant());
    addPoint(pts, 60, 50, "Jan", "07:20:00", QVariant());

    const auto groups = GroupTrackPoints(pts);
    ASSERT_EQ(groups.size(), 3u);
    EXPECT_EQ(groups[0].Key, "Jan_20090522__1");
    EXPECT_EQ(groups[0].Indices, (std::vector<std::uint32_t>{0, 1, 3, 4, 5, 6, 7}));
    EXPECT_EQ(groups[1].Key, "Ola_20090522__7");
    EXPECT_EQ(groups[2].Key, "Jan_20090522__");

    TRunNotes notes;
    TTrackLayers tl = BuildTracks(map, {{"Jan_pkt", true}}, notes);
    ASSERT_EQ(tl.Tracks->liveCount(), 3u);
    Shape t0 = tl.Tracks->shape(0);
    EXPECT_EQ(t0.pointCount(), 7);
    EXPECT_EQ(t0.text("Warstwa"), "Jan_pkt");
    EXPECT_EQ(t0.text("Grupa"), "Jan_20090522__1");
    EXPECT_EQ(t0.value("Pkt_Ile").toInt(), 7);
    Shape t1 = tl.Tracks->shape(1); // a group of one point: one vertex, no segment
    EXPECT_EQ(t1.pointCount(), 1);
    EXPECT_EQ(t1.text("TLV_USER"), "Ola");

    // 6 pairs in the first group, 1 in the waypoints; kept: 12, 0, -3.6 km/h and the waypoints'
    EXPECT_EQ(tl.Segments->shapeCount(), 7u);
    std::vector<double> speeds;
    for (std::uint32_t i = 0; i < tl.Segments->shapeCount(); ++i)
        if (!tl.Segments->isDeleted(i)) speeds.push_back(tl.Segments->shape(i).value("TLV_V").toDouble());
    ASSERT_EQ(speeds.size(), 4u);
    EXPECT_NEAR(speeds[0], 12, 1e-9);
    EXPECT_EQ(speeds[1], 0);
    EXPECT_NEAR(speeds[2], -3.6, 1e-9);
    EXPECT_NEAR(speeds[3], 0.01 / (10.0 / 60), 1e-9);
    Shape s0 = tl.Segments->shape(0);
    EXPECT_NEAR(s0.value("TLV_TIME").toDouble() * 86400, 30, 1e-6);
    EXPECT_EQ(s0.text("TLV_USER"), "Jan");
    EXPECT_TRUE(tl.Segments->isDeleted(1)); // its uid stays taken

    // the look of the segments layer
    const Section& sec = tl.Segments->sections().front();
    EXPECT_EQ(sec.label.field, "TLV_V");
    EXPECT_EQ(sec.render.expression, "TLV_V");
    EXPECT_EQ(sec.render.zones, 10);
    EXPECT_EQ(sec.render.startColor, QColor(255, 255, 0));
    EXPECT_EQ(sec.render.endColor, QColor(0, 128, 0));
    EXPECT_EQ(sec.line.width, 2);

    // a second run empties and refills the same layers with the same fields
    tl.Tracks->addField("EXTRA", FieldType::Text, 5);
    TTrackLayers again = BuildTracks(map, {{"Jan_pkt", true}}, notes);
    EXPECT_EQ(again.Tracks, tl.Tracks);
    EXPECT_EQ(again.Tracks->liveCount(), 3u);
    EXPECT_EQ(again.Tracks->fieldCount(), 4);
    EXPECT_EQ(again.Segments->fieldCount(), 6);
    EXPECT_EQ(again.Segments->field(4).name, "TLV_TIME");
    EXPECT_EQ(again.Clipped->fieldCount(), 0);
    EXPECT_EQ(map.count(), 4);
    EXPECT_EQ(notes.MultiVertexPoints, 0);
}

TEST(TrackReconstruction, TimeThatIsNotATimeEndsWithLayerObjectAndText) {
    MapModel map;
    VectorLayer& pts = pointLayer(map, "Jan_pkt");
    addPoint(pts, 0, 0, "Jan", "brak", QVariant()); // a single timeless point alone is fine...
    addPoint(pts, 0, 0, "Ola", "07:00:00");
    TRunNotes notes;
    EXPECT_NO_THROW(BuildTracks(map, {{"Jan_pkt", true}}, notes));
    addPoint(pts, 10, 0, "Jan", "", QVariant()); // ...but not in a group of two
    try {
        BuildTracks(map, {{"Jan_pkt", true}}, notes);
        FAIL() << "no error";
    } catch (const AnalysisError& e) {
        EXPECT_TRUE(e.message().contains("Jan_pkt")) << e.message().toStdString();
        EXPECT_TRUE(e.message().contains("obiekt 1")) << e.message().toStdString();
        EXPECT_TRUE(e.message().contains("„brak”")) << e.message().toStdString();
    }
}

TEST(TrackReconstruction, MultiVertexPointsAreCountedOnce) {
    MapModel map;
    VectorLayer& pts = pointLayer(map, "Jan_pkt");
    for (int i = 0; i < 3; ++i) {
        const Point two[2] = {{X0 + i, Y0}, {X0 + i, Y0 + 5}};
        Shape s = pts.addShape(ShapeType::MultiPoint, two);
        s.setValue("TLV_UD", Value("Jan_20090522"));
        s.setValue("TIME", Value(QString("2009-05-22T07:00:0%1Z").arg(i)));
    }
    TRunNotes notes;
    TTrackLayers tl = BuildTracks(map, {{"Jan_pkt", true}}, notes);
    EXPECT_EQ(tl.Tracks->shape(0).pointCount(), 3);
    EXPECT_EQ(tl.Tracks->shape(0).points()[1], (Point{X0 + 1, Y0})); // the first vertex is used
    EXPECT_EQ(notes.MultiVertexPoints, 3);
    Recorder r;
    notes.Report(r);
    ASSERT_EQ(r.messages.size(), 1);
    EXPECT_TRUE(r.messages[0].contains("3")) << r.messages[0].toStdString();
    EXPECT_TRUE(r.messages[0].contains("Jan_pkt"));
}

TEST(TrackReconstruction, DurationsAcrossMidnightUseTheWholeStamp) {
    struct Case {
        const char* from;
        const char* to;
        double seconds;
    };
    const Case cases[] = {
        {"2009-05-22T23:59:15Z", "2009-05-23T00:00:45Z", 90},        // over midnight
        {"2009-12-31T23:59:59Z", "2010-01-01T00:00:01Z", 2},         // over a new year
        {"2012-02-28T23:00:00Z", "2012-03-01T01:00:00Z", 26 * 3600}, // a leap day between
        {"2009-05-22T07:00:00Z", "2009-05-22T07:00:30Z", 30},        // the same day
        {"....-..-..T23:59:15Z", "....-..-..T00:00:45Z", -86310},    // no date: times of day
        {"2009-05-22T23:59:15Z", "xxxx-xx-xxT00:00:45Z", -86310},    // one without a date
        {"2009-02-30T23:59:15Z", "2009-03-01T00:00:45Z", -86310},    // no such day
    };
    for (const Case& c : cases) {
        const auto a = TimeStampOf(c.from), b = TimeStampOf(c.to);
        ASSERT_TRUE(a && b) << c.from;
        EXPECT_NEAR(ElapsedDays(*a, *b) * 86400, c.seconds, 1e-6) << c.from << " " << c.to;
    }
    EXPECT_FALSE(TimeStampOf("2009-05-22T24:00:00Z"));

    // a segment over midnight gets its real duration and speed
    MapModel map;
    VectorLayer& pts = pointLayer(map, "Jan_pkt");
    addPoint(pts, 0, 0, "Jan", "2009-05-22T23:59:50Z");
    addPoint(pts, 10, 0, "Jan", "2009-05-23T00:00:00Z");
    pts.shape(0).setValue("TIME", Value("2009-05-22T23:59:50Z"));
    pts.shape(1).setValue("TIME", Value("2009-05-23T00:00:00Z"));
    TRunNotes notes;
    TTrackLayers tl = BuildTracks(map, {{"Jan_pkt", true}}, notes);
    ASSERT_EQ(tl.Segments->liveCount(), 1u);
    EXPECT_NEAR(tl.Segments->shape(0).value("TLV_TIME").toDouble() * 86400, 10, 1e-6);
    EXPECT_NEAR(tl.Segments->shape(0).value("TLV_V").toDouble(), 3.6, 1e-9);
}
