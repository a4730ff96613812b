// Thematic colouring: the generator's pinned sequence, values collected and
// sorted by the Polish locale, the sections and their queries (dates as the
// locale's short date), the all-layers rule.
#include "app/ThematicColouring.h"
#include "app/RandomColour.h"
#include "common/RecordingMessages.h"
#include "gis/MapModel.h"
#include "gis/Query.h"
#include "gis/VectorLayer.h"

#include <QDate>
#include <gtest/gtest.h>

using namespace trakvis;

namespace {

struct Track {
    const char* user;
    QDate date;
};

// A merged line layer: one short line per entry, TLV_USER, TLV_DATA (date), TLV_UD.
std::unique_ptr<gis::VectorLayer> trackLayer(const std::vector<Track>& tracks,
                                             gis::ShapeType type = gis::ShapeType::Line) {
    auto l = std::make_unique<gis::VectorLayer>(QStringLiteral("K_lin.shp"));
    l->setDeclaredType(type);
    const int user = l->addField("TLV_USER", gis::FieldType::Text, 20);
    const int date = l->addField("TLV_DATA", gis::FieldType::Date, 8);
    const int ud = l->addField("TLV_UD", gis::FieldType::Text, 31);
    double x = 0;
    for (const Track& t : tracks) {
        std::vector<gis::Point> pts{{x, 0}, {x + 1, 1}};
        if (type == gis::ShapeType::Polygon) pts = {{x, 0}, {x + 1, 0}, {x + 1, 1}, {x, 0}};
        gis::Shape s = type == gis::ShapeType::Point ? l->addPoint({x, 0}) : l->addShape(type, pts);
        s.setValue(user, gis::Value(QString::fromUtf8(t.user)));
        s.setValue(date, gis::Value(t.date));
        s.setValue(ud, gis::Value(QString::fromUtf8(t.user) + "_" + t.date.toString(Qt::ISODate)));
        x += 2;
    }
    return l;
}

std::vector<QString> captions(const gis::VectorLayer& l) {
    std::vector<QString> out;
    for (std::size_t i = 1; i < l.sections().size(); ++i)
        out.push_back(l.sections()[i].caption);
    return out;
}

// Uids of the shapes a section's query meets.
std::vector<std::int64_t> members(const gis::VectorLayer& l, int section) {
    std::vector<std::int64_t> out;
    const std::vector<bool>* bits = l.sectionMembers(section);
    EXPECT_NE(bits, nullptr) << l.sections()[std::size_t(section)].query.toStdString();
    if (!bits) return out;
    for (std::size_t i = 0; i < bits->size(); ++i)
        if ((*bits)[i]) out.push_back(std::int64_t(i) + 1);
    return out;
}

const QDate d1(2009, 5, 22), d2(2009, 6, 1), d3(2009, 5, 3);

} // namespace

TEST(RandomColour, SequenceFromSeedZeroIsPinned) {
    RandomColour gen;
    // Three draws of 255 each: blue, green, red.
    const QColor expected[] = {QColor(219, 8, 0), QColor(171, 69, 51), QColor(94, 41, 81),
                               QColor(121, 20, 108)};
    for (const QColor& c : expected)
        EXPECT_EQ(gen.next(), c);
    RandomColour raw;
    EXPECT_EQ(raw.draw(255), 0u);
    EXPECT_EQ(raw.seed(), 1u);
    EXPECT_EQ(raw.draw(255), 8u);
    EXPECT_EQ(raw.seed(), 134775814u);
    EXPECT_EQ(raw.draw(1), 0u); // a range of 1 always draws 0
}

TEST(RandomColour, BlackBecomesOneOneOne) {
    // A start whose next three seeds are all at most 2^32 / 255 draws 0, 0, 0.
    constexpr std::uint32_t a = 134775813u, small = 16843009u;
    std::uint32_t inv = 1; // a's inverse modulo 2^32 (Newton's iteration)
    for (int i = 0; i < 5; ++i)
        inv *= 2u - a * inv;
    ASSERT_EQ(a * inv, 1u);
    std::uint32_t s1 = 0;
    for (; s1 <= small; ++s1) {
        const std::uint32_t s2 = a * s1 + 1u;
        if (s2 <= small && a * s2 + 1u <= small) break;
    }
    ASSERT_LE(s1, small);
    const std::uint32_t start = (s1 - 1u) * inv; // so that the first new seed is s1
    RandomColour probe(start);
    EXPECT_EQ(probe.draw(255), 0u);
    EXPECT_EQ(probe.draw(255), 0u);
    EXPECT_EQ(probe.draw(255), 0u);
    RandomColour gen(start);
    EXPECT_EQ(gen.next(), QColor(1, 1, 1));
}

TEST(ThematicColouring, LineLayerByPerformerSortedWithFirstSpellingKept) {
    auto l = trackLayer({{"Zarav", d1},
                         {"adam", d1},
                         {"Łukasz", d2},
                         {"ADAM", d2},
                         {"Bartek", d1},
                         {"Lech", d3},
                         {"Zarav", d3},
                         {"", d3}});
    l->sections().front().line.color = QColor(10, 20, 30); // kept by the first section
    RandomColour gen;
    EXPECT_EQ(colourLayer(*l, "TLV_USER", gen), 5);

    // Polish order: Ł after L; "adam" met before "ADAM"; the empty value is no section.
    EXPECT_EQ(captions(*l), (std::vector<QString>{"adam", "Bartek", "Lech", "Łukasz", "Zarav"}));
    const auto& s = l->sections();
    ASSERT_EQ(s.size(), 6u);
    EXPECT_TRUE(s[0].caption.isEmpty());
    EXPECT_EQ(s[0].line.pattern, gis::LinePattern::Transparent);
    EXPECT_FALSE(s[0].line.showLegend);
    EXPECT_EQ(s[0].marker.size, 0);
    EXPECT_FALSE(s[0].marker.showLegend);
    EXPECT_EQ(s[0].line.color, QColor(10, 20, 30));
    EXPECT_EQ(s[0].maxScale, 1.7e308);
    RandomColour expected;
    for (std::size_t i = 1; i < s.size(); ++i) {
        EXPECT_EQ(s[i].query, "TLV_USER = '" + s[i].caption + "'");
        EXPECT_EQ(s[i].line.pattern, gis::LinePattern::Solid);
        EXPECT_TRUE(s[i].line.showLegend);
        EXPECT_EQ(s[i].line.color, expected.next()) << i;
        EXPECT_EQ(s[i].marker.size, 0);
        EXPECT_EQ(s[i].minZoom, 0);
    }
    // The queries meet every spelling of their value.
    EXPECT_EQ(members(*l, 1), (std::vector<std::int64_t>{2, 4}));
    EXPECT_EQ(members(*l, 5), (std::vector<std::int64_t>{1, 7}));
    EXPECT_TRUE(members(*l, 0).size() == 8u); // the first section has no query

    // Again: the same sections, new colours.
    const auto first = l->sections();
    EXPECT_EQ(colourLayer(*l, "TLV_USER", gen), 5);
    EXPECT_EQ(captions(*l), (std::vector<QString>{"adam", "Bartek", "Lech", "Łukasz", "Zarav"}));
    EXPECT_NE(l->sections()[1].line.color, first[1].line.color);
}

TEST(ThematicColouring, DatesMatchTheirShortDateText) {
    auto l = trackLayer({{"a", d1}, {"b", d2}, {"c", d1}, {"d", d3}, {"e", QDate()}});
    RandomColour gen;
    EXPECT_EQ(colourLayer(*l, "TLV_DATA", gen), 3);
    // pl_PL short dates (d.MM.yyyy), sorted as texts.
    EXPECT_EQ(captions(*l), (std::vector<QString>{"1.06.2009", "22.05.2009", "3.05.2009"}));
    EXPECT_EQ(l->sections()[2].query, "TLV_DATA = '22.05.2009'");
    EXPECT_EQ(members(*l, 1), (std::vector<std::int64_t>{2}));
    EXPECT_EQ(members(*l, 2), (std::vector<std::int64_t>{1, 3}));
    EXPECT_EQ(members(*l, 3), (std::vector<std::int64_t>{4}));
    // ISO dates mean the same day.
    EXPECT_EQ(l->search(l->extent(), "TLV_DATA = '2009-05-22'").value(), (std::vector<std::uint32_t>{0, 2}));
    EXPECT_EQ(l->search(l->extent(), "tlv_data = '22.05.2009' AND TLV_USER = 'C'").value(),
              (std::vector<std::uint32_t>{2}));
}

TEST(ThematicColouring, QuotesPointsPolygonsAndMissingField) {
    // A quote in a value is doubled and the query still meets it.
    auto points = trackLayer({{"O'Brien", d1}, {"Nowak", d1}}, gis::ShapeType::Point);
    RandomColour gen;
    EXPECT_EQ(colourLayer(*points, "TLV_USER", gen), 2);
    const auto& ps = points->sections();
    EXPECT_EQ(ps[2].query, "TLV_USER = 'O''Brien'");
    EXPECT_EQ(members(*points, 2), (std::vector<std::int64_t>{1}));
    EXPECT_EQ(ps[1].marker.size, 8);
    EXPECT_TRUE(ps[1].marker.showLegend);
    EXPECT_EQ(ps[1].marker.color, QColor(219, 8, 0));
    EXPECT_EQ(ps[1].line.pattern, gis::LinePattern::Transparent);

    // Polygons: sections and captions, no colours drawn.
    auto plots = trackLayer({{"x", d1}, {"y", d1}}, gis::ShapeType::Polygon);
    const gis::AreaParams area = plots->sections().front().area;
    const std::uint32_t seedBefore = gen.seed();
    EXPECT_EQ(colourLayer(*plots, "TLV_USER", gen), 2);
    EXPECT_EQ(gen.seed(), seedBefore);
    EXPECT_EQ(captions(*plots), (std::vector<QString>{"x", "y"}));
    EXPECT_EQ(plots->sections()[2].area, area);
    EXPECT_EQ(plots->sections()[2].query, "TLV_USER = 'y'");

    // No such field: only the invisible first section is left.
    EXPECT_EQ(colourLayer(*points, "TLV_NONE", gen), 0);
    ASSERT_EQ(points->sections().size(), 1u);
    EXPECT_EQ(points->sections()[0].marker.size, 0);
}

TEST(ThematicColouring, AllLayersLeavesLayersWithoutTheFieldAlone) {
    gis::MapModel map;
    auto plain = std::make_unique<gis::VectorLayer>("plots.shp");
    plain->addField("DZIALKA", gis::FieldType::Text, 10);
    plain->addShape(gis::ShapeType::Polygon, std::vector<gis::Point>{{0, 0}, {1, 0}, {1, 1}, {0, 0}});
    const std::vector<gis::Section> plainBefore = plain->sections();
    gis::VectorLayer* bottom = map.add(trackLayer({{"b", d1}, {"a", d2}})).take();
    EXPECT_TRUE(map.add(std::move(plain)).ok());
    auto second = trackLayer({{"c", d1}});
    second->setName("K_lin_2.shp");
    gis::VectorLayer* top = map.add(std::move(second)).take();

    int changed = 0;
    QObject::connect(&map, &gis::MapModel::layerChanged, [&changed](gis::VectorLayer*) { ++changed; });
    ThematicColouring colouring(map);
    EXPECT_EQ(colouring.colourAllLayers(ColourBy::Date), 2);
    EXPECT_EQ(changed, 2);
    EXPECT_EQ(map.layer("plots.shp")->sections(), plainBefore);
    // Bottom layer first: it takes the first colours of the sequence.
    RandomColour expected;
    EXPECT_EQ(bottom->sections()[1].line.color, expected.next());
    EXPECT_EQ(bottom->sections()[2].line.color, expected.next());
    EXPECT_EQ(top->sections()[1].line.color, expected.next());
    EXPECT_EQ(captions(*top), (std::vector<QString>{"22.05.2009"}));

    EXPECT_EQ(colouring.colourLayer(*top, ColourBy::PerformerAndDate), 1);
    EXPECT_EQ(top->sections()[1].query, "TLV_UD = 'c_2009-05-22'");
}
