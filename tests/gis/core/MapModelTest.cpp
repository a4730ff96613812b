#include "gis/MapModel.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace gis;

TEST(MapModel, NamesAreUniqueWithoutRegardToCase) {
    MapModel m;
    QSignalSpy added(&m, &MapModel::layerAdded);
    ASSERT_TRUE(m.add(std::make_unique<VectorLayer>("Zarav_pkt.shp")).take());
    const Result<VectorLayer*> twice = m.add(std::make_unique<VectorLayer>("ZARAV_PKT.SHP"));
    EXPECT_FALSE(twice.hasValue());
    EXPECT_TRUE(twice.message().contains("ZARAV_PKT.SHP"));
    EXPECT_EQ(twice.error().object, QStringLiteral("ZARAV_PKT.SHP"));
    EXPECT_FALSE(m.add(std::make_unique<VectorLayer>(QString())).hasValue()); // a layer needs a name
    EXPECT_EQ(added.count(), 1);
    EXPECT_EQ(m.layer("zarav_pkt.shp"), m.at(0));
    EXPECT_FALSE(m.remove("zarav_pkt.shp")); // removal takes the exact name
    EXPECT_TRUE(m.remove("Zarav_pkt.shp"));
    EXPECT_TRUE(m.isEmpty());
}

// Looked up by name among many, after removals, moves and a rename.
TEST(MapModel, LayersAreFoundByNameAmongManyWithoutRegardToCase) {
    MapModel m;
    for (int i = 0; i < 300; ++i)
        ASSERT_TRUE(m.add(std::make_unique<VectorLayer>(QStringLiteral("Zespół_%1_pkt").arg(i))).hasValue());
    EXPECT_EQ(m.layer("ZESPÓŁ_7_PKT"), m.at(7));
    EXPECT_EQ(m.layer("zespół_299_pkt"), m.at(299));
    EXPECT_EQ(m.layer("Zespół_300_pkt"), nullptr);
    VectorLayer* seventh = m.at(7);
    m.move(7, 0);
    EXPECT_EQ(m.layer("zespół_7_pkt"), seventh);
    EXPECT_TRUE(m.remove("Zespół_7_pkt"));
    EXPECT_EQ(m.layer("zespół_7_pkt"), nullptr);
    // a layer of that name again is another layer
    ASSERT_TRUE(m.add(std::make_unique<VectorLayer>("ZESPÓŁ_7_PKT")).hasValue());
    EXPECT_EQ(m.layer("Zespół_7_pkt"), m.at(m.count() - 1));
    // renamed in the map: found by its new name only
    m.at(3)->setName("Inna");
    EXPECT_EQ(m.layer("inna"), m.at(3));
    EXPECT_EQ(m.layer("Zespół_3_pkt"), nullptr);
    m.clear();
    EXPECT_EQ(m.layer("inna"), nullptr);
}

TEST(MapModel, FullExtentAndOrder) {
    MapModel m;
    auto* a = m.add(std::make_unique<VectorLayer>("a")).take();
    auto* b = m.add(std::make_unique<VectorLayer>("b")).take();
    a->addPoint({0, 0});
    b->addPoint({5, 7});
    EXPECT_EQ(m.fullExtent(), Extent::of(0, 0, 5, 7));
    m.move(1, 0);
    EXPECT_EQ(m.at(0), b);
}
