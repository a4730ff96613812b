// A TIME field keeps time stamps as instants; everything that reads the layer
// must see the texts a dictionary-encoded text field gives.
#include "gis/Column.h"
#include "gis/ShapefileReader.h"
#include "gis/ShapefileWriter.h"
#include "gis/VectorLayer.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace gis;

namespace {

// Canonical stamps (kept as instants) and texts of other forms (kept as texts).
const std::vector<std::pair<const char*, bool>> kTexts = {
    {"2009-05-04T06:28:04Z", true},
    {"2000-01-01T00:00:00Z", true},  // first instant
    {"2068-01-19T03:14:07Z", true},  // last instant
    {"2068-01-19T03:14:08Z", false}, // one second beyond
    {"1999-12-31T23:59:59Z", false},
    {"2000-02-29T12:00:00Z", true}, // leap day
    {"2100-02-28T00:00:00Z", false},
    {"2009-02-29T00:00:00Z", false}, // no such day
    {"2009-13-01T00:00:00Z", false},
    {"2009-05-04T24:00:00Z", false},
    {"2009-05-04T23:59:60Z", false}, // leap second
    {"2009-05-04T06:28:04.5Z", false},
    {"2009-05-04T06:28:04+02:00", false},
    {"2009-05-04T06:28:04z", false},
    {"2009-05-04 06:28:04Z", false},
    {" 2009-05-04T06:28:04Z", false},
    {"2009-5-04T06:28:04Z", false},
    {"12:30", false},
    {"Żółw", false},
    {"", false},
};

// Two layers with the same values: in a TIME field and in a plain text field.
struct Twins {
    VectorLayer time{"time"}, text{"text"};
    int ft = -1, fx = -1;
    Twins() {
        // Both fields are declared as text of open width. The one called TIME is expected to get a
        // TimeText column, the one called TEXT an ordinary dictionary column.
        ft = time.addField("TIME", FieldType::Text, 0);
        fx = text.addField("TEXT", FieldType::Text, 0);
    }
    // Adds one row to both layers, so row numbers stay in step as long as rows come in through
    // here. asValue picks the route: a Value holding a QString, or the UTF-8 bytes directly.
    void add(Point p, const char* s, bool asValue) {
        const auto a = time.addPoint(p).index(), b = text.addPoint(p).index();
        if (asValue) {
            time.setValue(a, ft, Value(QString::fromUtf8(s)));
            text.setValue(b, fx, Value(QString::fromUtf8(s)));
        } else {
            time.setTextUtf8(a, ft, s);
            text.setTextUtf8(b, fx, s);
        }
    }
};

// Compares null state, converted text and UTF-8 text row by row. A differing shape count ends just
// this helper, since ASSERT returns from the function it stands in; the calling test goes on.
void expectSameValues(const VectorLayer& a, int fa, const VectorLayer& b, int fb) {
    ASSERT_EQ(a.shapeCount(), b.shapeCount());
    for (std::uint32_t i = 0; i < a.shapeCount(); ++i) {
        SCOPED_TRACE(i);
        const Value va = a.value(i, fa), vb = b.value(i, fb);
        EXPECT_EQ(va.isNull(), vb.isNull());
        EXPECT_EQ(toText(va), toText(vb));
        // Held in named variables so that the texts outlive the views compared below.
        const Utf8Text ta = a.textUtf8(i, fa), tb = b.textUtf8(i, fb);
        EXPECT_EQ(ta.view(), tb.view());
    }
}

} // namespace

TEST(TimeText, GivesBackEveryTextAsWrittenThroughEveryReader) {
    Twins t;
    // Fills 40 rows: 0 to 19 through setTextUtf8 and 20 to 39 through setValue, in the order of
    // kTexts. The row numbers used further down rely on this layout.
    for (bool asValue : {false, true})
        for (std::size_t k = 0; k < kTexts.size(); ++k)
            t.add({double(k), asValue ? 1.0 : 0.0}, kTexts[k].first, asValue);
    // Checked after the odd texts have gone in: they must not turn the column into a plain text
    // one.
    ASSERT_EQ(t.time.column(t.ft)->kind(), Column::Kind::TimeText);
    ASSERT_EQ(t.text.column(t.fx)->kind(), Column::Kind::Text);
    expectSameValues(t.time, t.ft, t.text, t.fx);
    for (std::size_t k = 0; k < kTexts.size(); ++k) {
        const Utf8Text s = t.time.textUtf8(std::uint32_t(k), t.ft);
        // A formatted result was made from a stored instant, an unformatted one comes from a
        // stored text. The last stamp kept as an instant lies 2147483647 seconds, or 2^31 - 1,
        // after the start of 2000.
        EXPECT_EQ(s.isFormatted(), kTexts[k].second) << kTexts[k].first;
        EXPECT_EQ(s.view(), std::string_view(kTexts[k].first));
    }
    // The longest entry is the stamp with the +02:00 offset, 25 characters, so texts kept outside
    // the instants must count too.
    EXPECT_EQ(t.time.maxTextLength(t.ft), t.text.maxTextLength(t.fx));

    // appending to a value, as the GPX reader does with split text
    t.time.setTextUtf8(0, t.ft, "x", true);
    t.text.setTextUtf8(0, t.fx, "x", true);
    // The opposite case: row 19 is the empty text, and what is appended makes it a complete stamp.
    t.time.setTextUtf8(19, t.ft, "2009-05-04T06:28:04Z", true); // empty so far
    t.text.setTextUtf8(19, t.fx, "2009-05-04T06:28:04Z", true);
    expectSameValues(t.time, t.ft, t.text, t.fx);

    // queries compare the same texts
    for (const char* q :
         {"= '2009-05-04T06:28:04Z'", "> '2009-05-04T06:28:04Z'", "<= '2009-05-04T06:28:04Z'", "<> ''",
          "= ''", "< '2000'", ">= '2068-01-19T03:14:07Z'", "= '2009-05-04t06:28:04z'"}) {
        SCOPED_TRACE(q);
        // Searching the layer's full extent leaves the choice to the condition alone. Some of the
        // operands, such as '2000' or the stamp with small letters, are not canonical stamps, so
        // comparing instants would not be enough.
        const auto a = t.time.search(t.time.extent(), QStringLiteral("TIME ") + QString::fromUtf8(q));
        const auto b = t.text.search(t.text.extent(), QStringLiteral("TEXT ") + QString::fromUtf8(q));
        ASSERT_TRUE(a.ok() && b.ok()) << (a.message() + b.message()).toStdString();
        EXPECT_EQ(a.value(), b.value());
    }

    // copies between TIME fields, one by one and in one go, and filling a range
    VectorLayer one("one"), bulk("bulk");
    one.importStructure(t.time);
    bulk.importStructure(t.time);
    EXPECT_EQ(bulk.column(0)->kind(), Column::Kind::TimeText);
    bulk.addPoint({0, 0}).setValue(0, Value("12:30")); // a text already in its dictionary
    one.addPoint({0, 0}).setValue(0, Value("12:30"));
    // Rows out of order and with a repeat: 3 is a stamp beyond the range, 0 the one with x
    // appended, 17 the text 12:30 that the target already holds, 1 and 25 are instants, 12 has an
    // offset and 39 is empty.
    const std::vector<std::uint32_t> rows{3, 0, 17, 17, 1, 12, 25, 39};
    for (std::uint32_t r : rows)
        one.addShapeCopy(t.time.shape(r), one.mapFields(t.time));
    bulk.appendShapes(t.time, rows, bulk.mapFields(t.time));
    expectSameValues(one, 0, bulk, 0);
    // Copies start at row 1, behind the 12:30 added first, hence k + 1.
    for (std::size_t k = 0; k < rows.size(); ++k)
        EXPECT_EQ(toText(bulk.value(std::uint32_t(k + 1), 0)), toText(t.time.value(rows[k], t.ft)));
    // The fills overwrite copied rows with a stamp and then with an ordinary text, so a range fill
    // is tried for both ways of storing.
    bulk.fillTextUtf8(1, 3, 0, "2010-01-01T00:00:00Z");
    bulk.fillTextUtf8(3, 4, 0, "not a time");
    EXPECT_EQ(bulk.shape(2).text("TIME"), QStringLiteral("2010-01-01T00:00:00Z"));
    EXPECT_EQ(bulk.shape(3).text("TIME"), QStringLiteral("not a time"));
}

// Stamps of one day one after another, as a track gives them: each still
// checked whole (its time of day, its form), the limit of the instants kept.
TEST(TimeText, StampsOfOneDayCheckedAsWhenAlone) {
    const std::vector<std::pair<const char*, bool>> track = {
        {"2009-05-04T06:28:04Z", true},
        {"2009-05-04T06:28:05Z", true},
        {"2009-05-04T24:00:00Z", false},
        {"2009-05-04T23:60:00Z", false},
        {"2009-05-04T23:59:60Z", false},
        {"2009-05-04T0a:00:00Z", false},
        {"2009-05-04T00-00:00Z", false},
        {"2009-05-04T00:00:00z", false},
        {"2009-05-04T00:00:00Z ", false},
        {"2009-05-04T23:59:59Z", true},
        {"2009-05-04T00:00:00Z", true},
        {"2009-05-05T00:00:00Z", true}, // the next day
        {"2009-05-04T12:00:00Z", true}, // and back
        {"2068-01-19T03:14:07Z", true},
        {"2068-01-19T03:14:08Z", false}, // beyond the last instant, on its day
        {"2068-01-19T00:00:00Z", true},
    };
    Twins t;
    for (std::size_t k = 0; k < track.size(); ++k)
        t.add({double(k), 0}, track[k].first, false);
    expectSameValues(t.time, t.ft, t.text, t.fx);
    for (std::size_t k = 0; k < track.size(); ++k) {
        const Utf8Text s = t.time.textUtf8(std::uint32_t(k), t.ft);
        EXPECT_EQ(s.isFormatted(), track[k].second) << track[k].first;
        EXPECT_EQ(s.view(), std::string_view(track[k].first));
        EXPECT_EQ(TimeTextColumn::parseInstant(track[k].first) >= 0, track[k].second) << track[k].first;
    }
}

// The .dbf of a TIME field holds the bytes a plain text field gives, and a
// layer read back has the same texts.
TEST(TimeText, ShapefilesAreWrittenAsFromPlainText) {
    Twins t;
    for (std::size_t k = 0; k < kTexts.size(); ++k)
        t.add({double(k), 0}, kTexts[k].first, false);
    // Minutes and hours come from k, so no stamp repeats: k = 61 gives 07:01:07. Padding to two
    // digits is needed for the canonical form.
    for (int k = 0; k < 500; ++k) // a run of distinct stamps
        t.add({double(k), 1},
              QStringLiteral("2009-05-04T%1:%2:%3Z")
                  .arg(6 + k / 60, 2, 10, QLatin1Char('0'))
                  .arg(k % 60, 2, 10, QLatin1Char('0'))
                  .arg((k * 7) % 60, 2, 10, QLatin1Char('0'))
                  .toUtf8()
                  .constData(),
              false);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const char* cp : {"UTF-8", "CP1250"}) {
        SCOPED_TRACE(cp);
        const QString a = dir.filePath(QStringLiteral("a_%1.shp").arg(cp));
        const QString b = dir.filePath(QStringLiteral("b_%1.shp").arg(cp));
        ASSERT_TRUE(
            writeShapefile(t.time, a, ShapefileOptions(ShapeType::Point, QString::fromUtf8(cp))).ok());
        ASSERT_TRUE(
            writeShapefile(t.text, b, ShapefileOptions(ShapeType::Point, QString::fromUtf8(cp))).ok());
        auto bytes = [](const QString& p) {
            QFile f(p);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        };
        QByteArray da = bytes(a.chopped(4) + ".dbf"), db = bytes(b.chopped(4) + ".dbf");
        ASSERT_EQ(da.size(), db.size());
        // More than 64 bytes means the first field descriptor, at bytes 32 to 63, is present
        // before its name is read and replaced.
        ASSERT_GT(da.size(), 64);
        EXPECT_EQ(da.mid(32, 4), QByteArray("TIME"));
        // Both names have four letters, so the swap moves no other byte, and the rest of the table
        // must match as it is.
        da.replace(32, 4, "TEXT");
        EXPECT_TRUE(da == db);
        auto backA = readShapefile(a), backB = readShapefile(b);
        ASSERT_TRUE(backA && backB && backA->ok() && backB->ok());
        // The table stores TIME as ordinary characters, so the reader has to arrive at instants
        // again from the texts.
        EXPECT_EQ(backA->value()->column(0)->kind(), Column::Kind::TimeText);
        expectSameValues(*backA->value(), 0, *backB->value(), 0);
    }
}

TEST(TimeText, DistinctStampsTakeFourBytesEach) {
    VectorLayer l("l");
    const int f = l.addField("time", FieldType::Text);
    const int n = 100000;
    // Room is reserved in advance, so spare capacity from repeated growth does not count against
    // the memory limit below.
    l.reserve(n, n);
    for (int k = 0; k < n; ++k) {
        const auto i = l.addPoint({double(k), 0}).index();
        char s[32];
        // k counts seconds from midnight on 4 May. The last, 99999, is one day plus 13599 seconds,
        // which gives 5 May, 03:46:39.
        std::snprintf(s, sizeof s, "2009-05-%02dT%02d:%02d:%02dZ", 4 + k / 86400, k / 3600 % 24, k / 60 % 60,
                      k % 60);
        l.setTextUtf8(i, f, s);
    }
    // The limit is 401024 bytes: four per stamp and 1024 for fixed overhead. The same stamps as
    // 20-character texts would need 2000000 bytes.
    EXPECT_LE(l.column(f)->memoryUsage(), std::size_t(n) * 4 + 1024);
    EXPECT_EQ(l.shape(n - 1).text("time"), QStringLiteral("2009-05-05T03:46:39Z"));
}
