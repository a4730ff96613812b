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
