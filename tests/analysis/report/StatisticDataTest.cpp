/*
 * Checks how shapes are counted into points, lines, line lengths and work time, by performer and
 * by day. Short object descriptions are turned into a real layer, whose shapes are added one at a
 * time; where counts are read, ComputeTotals comes after the last shape and before the first
 * reading. Other tests cover time texts, good and bad. The last one counts each layer apart,
 * merges the parts in layer order and expects exactly the figures of a single count.
 */
#include "analysis/StatisticData.h"
#include "analysis/AnalysisError.h"

#include <gtest/gtest.h>

using namespace gis;
using namespace trakvis;

namespace {

// Time of day as a fraction of a day, the unit the statistics use: 12:00:00 is 0.5 and 07:31:02 is
// 27062 / 86400, about 0.3132.
double hms(int h, int m, int s) {
    return (h * 3600 + m * 60 + s) / 86400.0;
}

// The defaults describe an object with one point at the origin and a single part. For more parts,
// starts holds the index of each part's first vertex: {0, 2} splits four points into two pairs.
struct Obj {
    const char* user;
    QDate date;
    const char* time; // nullptr: no TIME value
    ShapeType type;
    std::vector<Point> pts = {{0, 0}};
    std::vector<std::uint32_t> starts = {};
};

std::unique_ptr<VectorLayer> makeLayer(const std::vector<Obj>& objs) {
    auto lp = std::make_unique<VectorLayer>("K_pkt.shp");
    VectorLayer& l = *lp;
    // The field names mix upper and lower case on purpose, as the statistics must find them
    // whatever their case. The order matters too: the values below are set by field index 0, 1 and
    // 2.
    l.addField("tlv_user", FieldType::Text, 20);
    l.addField("TLV_DATA", FieldType::Date, 8);
    l.addField("Time", FieldType::Text, 24);
    for (const Obj& o : objs) {
        Shape s = l.addShape(o.type, o.pts, o.starts);
        s.setValue(0, Value(QString::fromUtf8(o.user)));
        s.setValue(1, Value(o.date));
        // Without a time the value is left unset, which is a different case from the empty text
        // that one object has.
        if (o.time) s.setValue(2, Value(QString::fromUtf8(o.time)));
    }
    return lp;
}

} // namespace

TEST(StatisticData, PerformersDatesCountsAndTimes) {
    const QDate d1(2009, 5, 22), d2(2009, 5, 23);
    auto lp = makeLayer({
        {"Nowak", d1, "2009-05-22T07:31:02Z", ShapeType::Point},
        {"nowak", d1, "2009-05-22T15:00:00Z", ShapeType::Point}, // same performer, other case
        {"NOWAK",
         d1,
         "2009-05-21T23:59:00Z",
         ShapeType::Line, // only the time of day counts
         {{0, 0}, {3, 4}, {10, 10}, {10, 20}},
         {0, 2}},                                                        // two parts: 5 + 10
        {"Nowak", d2, "2009-05-23T12:00:00Z", ShapeType::Point},         // one timed object: work time 0
        {"Nowak", d2, "", ShapeType::Polygon, {{0, 0}, {1, 0}, {1, 1}}}, // counts in neither
        {"", QDate(), nullptr, ShapeType::Point},                        // empty performer and date
        {"Ąbel", d1, nullptr, ShapeType::Point},                         // no time stamp at all
    });
    VectorLayer& l = *lp;
    TStatisticUser st;
    // The order of adding decides which spelling of a performer is kept: shape 0 says "Nowak", so
    // "nowak" and "NOWAK" join it.
    for (std::uint32_t i = 0; i < l.shapeCount(); ++i)
        st.AddShape(l.shape(i));
    st.ComputeTotals();

    ASSERT_EQ(st.Performers.Count(), 3);
    EXPECT_EQ(st.Performers.Key(0), QString());               // empty key sorts first
    EXPECT_EQ(st.Performers.Key(1), QStringLiteral("Ąbel"));  // the locale's collation: Ą with A
    EXPECT_EQ(st.Performers.Key(2), QStringLiteral("Nowak")); // first spelling kept
    EXPECT_EQ(st.Performers.IndexOf("nOwAk"), 2);

    const TStatisticData& nowak = st.Performers.At(2);
    ASSERT_EQ(nowak.Dates.Count(), 2);
    EXPECT_EQ(nowak.Dates.Key(0), QStringLiteral("22.05.2009"));
    struct Row {
        int date;
        double first, last, work;
        int points, lines;
        double length;
    };
    // On the first day the point at 15:00:00 lies between the other two times and moves neither
    // end, so the span is 16 h 27 min 58 s. On the second day the polygon has no time and is
    // neither point nor line, which leaves one point at noon as both first and last.
    const Row rows[] = {
        {0, hms(7, 31, 2), hms(23, 59, 0), hms(23, 59, 0) - hms(7, 31, 2), 2, 1, 15.0},
        {1, hms(12, 0, 0), hms(12, 0, 0), 0.0, 1, 0, 0.0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.date);
        const TDane& d = nowak.Dates.At(r.date);
        // A tolerance of 1e-9 of a day is less than a tenth of a millisecond.
        EXPECT_NEAR(d.FirstTime, r.first, 1e-9);
        EXPECT_NEAR(d.LastTime, r.last, 1e-9);
        EXPECT_NEAR(d.WorkTime, r.work, 1e-9);
        EXPECT_EQ(d.PointCount, r.points);
        EXPECT_EQ(d.LineCount, r.lines);
        EXPECT_DOUBLE_EQ(d.LineLength, r.length);
    }
    // The second day adds a work time of 0 and one point, so the sum is the first day's span and 2
    // + 1 points.
    EXPECT_NEAR(nowak.Totals.WorkTime, rows[0].work, 1e-9);
    EXPECT_EQ(nowak.Totals.PointCount, 3);
    EXPECT_EQ(nowak.Totals.LineCount, 1);

    // A day with no time stamp has no span: work time 0, not -23:59:59.
    const TDane& abel = st.Performers.At(1).Dates.At(0);
    EXPECT_FALSE(abel.HasTime());
    EXPECT_EQ(abel.WorkTime, 0.0);
    // A missing date is kept under an empty key, just as a missing performer is.
    EXPECT_EQ(st.Performers.At(0).Dates.Key(0), QString());

    // Three points of Nowak, one of Ąbel and one without a performer. The polygon is not counted.
    EXPECT_EQ(st.Totals.PointCount, 5);
    EXPECT_EQ(st.Totals.LineCount, 1);
    EXPECT_DOUBLE_EQ(st.Totals.LineLength, 15.0);
    EXPECT_NEAR(st.Totals.WorkTime, rows[0].work, 1e-9);
}

// Missing fields are no error: the object is counted under an empty performer and an empty date.
TEST(StatisticData, LayerWithoutFieldsCountsUnderEmptyKeys) {
    VectorLayer l("bez_pol");
    l.addPoint({1, 1});
    TStatisticUser st;
    st.AddShape(l.shape(0));
    st.ComputeTotals();
    ASSERT_EQ(st.Performers.Count(), 1);
    EXPECT_EQ(st.Performers.Key(0), QString());
    EXPECT_EQ(st.Performers.At(0).Dates.Key(0), QString());
    EXPECT_EQ(st.Totals.PointCount, 1);
}

// The bad text has the length and the colons of a real stamp but letters for digits, so a look at
// its form alone would let it through. The message counts objects from one: shape index 1 is
// "obiekt 2".
TEST(StatisticData, TimeTextThatIsNoTimeNamesLayerObjectAndText) {
    auto lp = makeLayer({{"A", QDate(2009, 5, 22), "2009-05-22T07:31:02Z", ShapeType::Point},
                         {"A", QDate(2009, 5, 22), "2009-05-22Tab:cd:efZ", ShapeType::Point}});
    VectorLayer& l = *lp;
    TStatisticUser st;
    st.AddShape(l.shape(0));
    try {
        st.AddShape(l.shape(1));
        FAIL() << "no error";
    } catch (const AnalysisError& e) {
        EXPECT_EQ(
            e.message(),
            QStringLiteral("Warstwa „K_pkt.shp”, obiekt 2: wartość pola TIME „2009-05-22Tab:cd:efZ” nie "
                           "zawiera poprawnego czasu."));
    }
}

TEST(StatisticData, TimeOfDayConversion) {
    struct Case {
        const char* text;
        bool ok;
        double days;
    };
    // A space may stand for the T, the hour may have one digit and the final Z may be absent. Hour
    // 25 and a date without a time are refused.
    const Case cases[] = {
        {"2009-05-22T07:31:02Z", true, hms(7, 31, 2)},
        {"2009-05-22T00:00:00Z", true, 0.0},
        {"2009-05-22 7:31:02", true, hms(7, 31, 2)},
        {"2009-05-22T25:00:00Z", false, 0},
        {"2009-05-22", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Starts at -1, so that for midnight the expected 0.0 must really have been written by the
        // call.
        double d = -1;
        EXPECT_EQ(StatisticTimeOfDay(QString::fromUtf8(c.text), d), c.ok);
        if (c.ok) {
            EXPECT_NEAR(d, c.days, 1e-12);
        }
    }
}

TEST(StatisticData, LayersCountedApartAndAddedInOrderMatchObjectByObject) {
    const QDate d1(2009, 5, 22), d2(2009, 5, 23);
    // Line lengths whose sum depends on the order of the additions (1e16 + 1 + 1
    // is 1e16, 1e16 + 2 is not), spellings of one performer that differ in
    // case across layers (the first one met is kept), times on both sides of
    // the other layers' extremes, and objects without a time.
    const std::vector<std::vector<Obj>> layers = {
        {{"nowak", d1, "2009-05-22T09:00:00Z", ShapeType::Line, {{0, 0}, {1e16, 0}}},
         {"Kowal", d2, nullptr, ShapeType::Point}},
        {{"NOWAK", d1, "2009-05-22T07:00:00Z", ShapeType::Line, {{0, 0}, {1, 0}}},
         {"Nowak", d1, "2009-05-22T18:30:00Z", ShapeType::Line, {{5, 5}, {6, 5}}},
         {"Nowak", d2, "2009-05-23T06:00:00Z", ShapeType::Point}},
        {},
        {{"kowal", d2, "2009-05-23T12:00:00Z", ShapeType::Point},
         {"Nowak", d1, "2009-05-22T08:00:00Z", ShapeType::Line, {{0, 0}, {0.1, 0}, {0.1, 0.2}}},
         {"", QDate(), nullptr, ShapeType::Polygon, {{0, 0}, {1, 0}, {1, 1}}}},
    };
    // The third layer is empty, so its part must merge without changing anything.
    std::vector<std::unique_ptr<VectorLayer>> made;
    for (const auto& objs : layers)
        made.push_back(makeLayer(objs));
    TStatisticUser one, parts;
    for (const auto& l : made) {
        TStatisticPart part;
        for (std::uint32_t i = 0; i < l->shapeCount(); ++i) {
            // Both counts get the same shapes in the same order; the only difference is that one
            // goes through a part for each layer.
            one.AddShape(l->shape(i));
            part.AddShape(l->shape(i));
        }
        // Merging must act as if the objects came one by one. The second layer's two lengths of 1,
        // summed first, would add 2 to 1e16, whereas added singly each is lost in rounding, as
        // doubles of that size lie 2 apart.
        parts.AddPart(part);
    }
    one.ComputeTotals();
    parts.ComputeTotals();
    auto same = [](const TDane& a, const TDane& b) {
        EXPECT_EQ(a.FirstTime, b.FirstTime);
        EXPECT_EQ(a.LastTime, b.LastTime);
        EXPECT_EQ(a.WorkTime, b.WorkTime);
        EXPECT_EQ(a.LineCount, b.LineCount);
        EXPECT_EQ(a.PointCount, b.PointCount);
        EXPECT_EQ(a.LineLength, b.LineLength); // bit for bit, not nearly
        EXPECT_EQ(a.TimedCount, b.TimedCount);
    };
    // The counts are asserted first, because the loops below use the indices of one result to read
    // the other.
    ASSERT_EQ(parts.Performers.Count(), one.Performers.Count());
    for (int p = 0; p < one.Performers.Count(); ++p) {
        SCOPED_TRACE(one.Performers.Key(p).toStdString());
        EXPECT_EQ(parts.Performers.Key(p), one.Performers.Key(p));
        const TStatisticData& a = one.Performers.At(p);
        const TStatisticData& b = parts.Performers.At(p);
        ASSERT_EQ(b.Dates.Count(), a.Dates.Count());
        for (int d = 0; d < a.Dates.Count(); ++d) {
            EXPECT_EQ(b.Dates.Key(d), a.Dates.Key(d));
            same(a.Dates.At(d), b.Dates.At(d));
        }
        same(a.Totals, b.Totals);
    }
    same(one.Totals, parts.Totals);
    // The first layer's spelling wins over "NOWAK" and "Nowak" from later ones, so this fails if
    // parts are merged out of order or a later spelling replaces the first.
    EXPECT_EQ(parts.Performers.Key(parts.Performers.IndexOf("NOWAK")), QStringLiteral("nowak"));
    EXPECT_EQ(parts.Performers.Key(parts.Performers.IndexOf("kowal")), QStringLiteral("Kowal"));
}
