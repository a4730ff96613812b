// The attribute table model: columns by the layer's default shape type, cell
// texts as the locale writes them, rows of live shapes only, typed text kept
// in the table and never in the layer.
#include "gis/VectorLayer.h"
#include "gisui/AttributeTableModel.h"

#include <QDate>
#include <gtest/gtest.h>

using namespace gis;

namespace {

std::unique_ptr<VectorLayer> pointsLayer() {
    auto l = std::make_unique<VectorLayer>("pts");
    l->setSupportedTypes(CanPoint);
    const int user = l->addField("TLV_USER", FieldType::Text, 20);
    const int date = l->addField("TLV_DATA", FieldType::Date);
    const int ele = l->addField("ELE", FieldType::Float);
    for (int i = 0; i < 3; ++i) {
        Shape s = l->addPoint({1000.0 + i, 2000.0});
        s.setValue(user, Value(QStringLiteral("Kowalski")));
        s.setValue(date, Value(QDate(2024, 5, 7 + i)));
        s.setValue(ele, Value(120.5 + i));
    }
    return l;
}

} // namespace

TEST(AttributeTable, ColumnsFollowTheDefaultShapeType) {
    struct Case {
        unsigned types;
        QStringList columns;
    };
    const Case cases[] = {
        {CanPoint, {"GIS_UID", "GIS_SELECTED", "NAZWA"}},
        {CanLine, {"GIS_UID", "GIS_SELECTED", "GIS_LENGTH", "NAZWA"}},
        {CanPolygon, {"GIS_UID", "GIS_SELECTED", "GIS_AREA", "NAZWA"}},
        {CanMultiPoint, {"GIS_UID", "GIS_SELECTED", "NAZWA"}},
    };
    for (const Case& c : cases) {
        VectorLayer l("l");
        l.setSupportedTypes(c.types);
        l.addField("NAZWA", FieldType::Text, 10);
        AttributeTableModel m;
        m.setLayer(&l);
        EXPECT_EQ(m.columnNames(), c.columns);
        EXPECT_TRUE(m.hasFixedColumn());
        for (int i = 0; i < c.columns.size(); ++i)
            EXPECT_EQ(m.headerData(i, Qt::Horizontal, Qt::DisplayRole).toString(), c.columns[i]);
    }
    // No fields: no fixed column.
    VectorLayer bare("bare");
    AttributeTableModel m;
    m.setLayer(&bare);
    EXPECT_FALSE(m.hasFixedColumn());
    m.setLayer(nullptr);
    EXPECT_EQ(m.columnCount(), 0);
    EXPECT_EQ(m.rowCount(), 0);
}

TEST(AttributeTable, CellsAsTheLocaleWritesThem) {
    auto l = pointsLayer();
    l->shape(1).setSelected(true);
    AttributeTableModel m;
    m.setLayer(l.get());
    ASSERT_EQ(m.rowCount(), 3);
    ASSERT_EQ(m.columnNames(), QStringList({"GIS_UID", "GIS_SELECTED", "TLV_USER", "TLV_DATA", "ELE"}));
    EXPECT_EQ(m.text(0, 0), "1");
    EXPECT_EQ(m.text(0, 1), "False");
    EXPECT_EQ(m.text(1, 1), "True");
    EXPECT_EQ(m.text(2, 2), "Kowalski");
    EXPECT_EQ(m.text(2, 3), "9.05.2024"); // pl_PL short date
    EXPECT_EQ(m.text(1, 4), "121,5");
    // The selection is read when shown, not copied at the fill.
    l->shape(0).setSelected(true);
    EXPECT_EQ(m.data(m.index(0, 1), Qt::DisplayRole).toString(), "True");

    // Area and length in map units, with the decimal comma.
    VectorLayer plots("plots");
    plots.setSupportedTypes(CanPolygon);
    const Point ring[] = {{0, 0}, {10, 0}, {10, 2.5}, {0, 2.5}};
    plots.addShape(ShapeType::Polygon, ring);
    m.setLayer(&plots);
    EXPECT_EQ(m.text(0, 2), "25");
    VectorLayer lines("lines");
    lines.setSupportedTypes(CanLine);
    const Point path[] = {{0, 0}, {3, 4}, {3, 4.25}};
    lines.addShape(ShapeType::Line, path);
    m.setLayer(&lines);
    ASSERT_EQ(m.columnNames(), QStringList({"GIS_UID", "GIS_SELECTED", "GIS_LENGTH"}));
    EXPECT_EQ(m.text(0, 2), "5,25");
}

TEST(AttributeTable, DeletedShapesHaveNoRowAndTypingNeverReachesTheLayer) {
    auto l = pointsLayer();
    l->removeShape(1);
    AttributeTableModel m;
    m.setLayer(l.get());
    ASSERT_EQ(m.rowCount(), 2);
    EXPECT_EQ(m.text(1, 0), "3");
    EXPECT_EQ(m.shapeIndexOf(1), 2);
    EXPECT_EQ(m.rowOf(2), 1);
    EXPECT_EQ(m.rowOf(1), -1);

    const std::uint64_t revision = l->dataRevision();
    const QModelIndex user = m.index(1, 2);
    EXPECT_TRUE(m.flags(user) & Qt::ItemIsEditable);
    EXPECT_TRUE(m.setData(user, QStringLiteral("Nowak"), Qt::EditRole));
    EXPECT_EQ(m.text(1, 2), "Nowak");
    EXPECT_EQ(l->shape(2).text("TLV_USER"), "Kowalski");
    EXPECT_EQ(l->dataRevision(), revision);
    // The identifier a chosen row is looked up by cannot be typed over.
    EXPECT_FALSE(m.flags(m.index(1, 0)) & Qt::ItemIsEditable);
    EXPECT_FALSE(m.setData(m.index(1, 0), QStringLiteral("x"), Qt::EditRole));
    // A refill drops what was typed.
    m.setLayer(l.get());
    EXPECT_EQ(m.text(1, 2), "Kowalski");

    // The active row's colour, the fixed column's own colours.
    m.setActiveRow(1);
    EXPECT_EQ(m.data(m.index(1, 3), Qt::BackgroundRole).value<QColor>(), QColor(252, 218, 154));
    EXPECT_FALSE(m.data(m.index(0, 3), Qt::BackgroundRole).isValid());
    EXPECT_EQ(m.data(m.index(1, 0), Qt::ForegroundRole).value<QColor>(), QColor(Qt::white));
}
