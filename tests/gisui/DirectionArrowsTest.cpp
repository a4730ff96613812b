// Direction arrows: where the shaft lies along a line, the head's geometry on
// the screen, and which lines of which layers get one.
#include "gisui/DirectionArrows.h"
#include "gis/MapModel.h"
#include "gis/VectorLayer.h"
#include "gisui/MapViewer.h"

#include <QImage>
#include <QPainter>
#include <QTest>
#include <gtest/gtest.h>

using namespace gis;

TEST(DirectionArrows, ShaftAlongTheLine) {
    struct Case {
        double length, a, b;
    };
    const Case cases[] = {
        {100, 30, 70},    // H = 50 > 40: 20 either side of the middle
        {10, 1.7, 8.3},   // H = 5: 0.34 H to 1.66 H
        {80, 13.6, 66.4}, // H = 40 is not above 40
        {80.02, 20.01, 60.01}, {1000, 480, 520},
    };
    for (const Case& c : cases) {
        const auto [a, b] = arrowShaftRange(c.length);
        EXPECT_NEAR(a, c.a, 1e-9) << c.length;
        EXPECT_NEAR(b, c.b, 1e-9) << c.length;
    }
}

TEST(DirectionArrows, HeadOpensBackwardsAtTwentyDegrees) {
    struct Case {
        QPoint pa, pb, barb1, barb2;
    };
    // T = shaft / 3 = 30 for a shaft of 90 pixels; cos 20° x 30 = 28.19, sin 20° x 30 = 10.26
    const Case cases[] = {
        {{0, 0}, {90, 0}, {62, -10}, {62, 10}}, // to the right: W = pi
        {{90, 0}, {0, 0}, {28, 10}, {28, -10}}, // to the left: W = 0
        {{0, 90}, {0, 0}, {-10, 28}, {10, 28}}, // upwards on the screen: W = pi/2
        {{0, 0}, {0, 90}, {10, 62}, {-10, 62}}, // downwards: W = 3pi/2
        {{0, 0}, {0, 0}, {0, 0}, {0, 0}},       // no length: nothing to see
    };
    for (const Case& c : cases) {
        const ArrowLines a = arrowLines(c.pa, c.pb);
        EXPECT_EQ(a.shaft, QLine(c.pa, c.pb));
        EXPECT_EQ(a.barb1, QLine(c.pb, c.barb1)) << a.barb1.p2().x() << "," << a.barb1.p2().y();
        EXPECT_EQ(a.barb2, QLine(c.pb, c.barb2)) << a.barb2.p2().x() << "," << a.barb2.p2().y();
    }
    // A diagonal shaft: the barbs lie symmetric about it, each a third of its length.
    const ArrowLines d = arrowLines({0, 0}, {60, 60});
    EXPECT_NEAR(QLineF(d.barb1).length(), QLineF(d.shaft).length() / 3, 1.0);
    for (const QLine& barb : {d.barb1, d.barb2}) {
        const double angle = QLineF(barb).angleTo(QLineF(d.shaft));
        EXPECT_NEAR(std::min(angle, 360 - angle), 180 - 20, 1.5);
    }
    EXPECT_NE(d.barb1.p2(), d.barb2.p2());
}

namespace {

std::unique_ptr<VectorLayer> lineLayer(const QString& name, std::initializer_list<Extent> lines) {
    auto l = std::make_unique<VectorLayer>(name);
    for (const Extent& e : lines) {
        const Point pts[] = {{e.xmin, e.ymin}, {e.xmax, e.ymax}};
        l->addShape(ShapeType::Line, pts);
    }
    return l;
}

} // namespace

TEST(DirectionArrows, WhichLinesGetOne) {
    MapModel model;
    const MapTransform t({500, 500}, 1.0, QRectF(0, 0, 1000, 1000)); // view 0..1000 both ways
    EXPECT_TRUE(
        model.add(lineLayer("in", {Extent::of(0, 100, 100, 100), Extent::of(200, 200, 300, 300)})).ok());
    // a line beyond the view gets none
    EXPECT_TRUE(model.add(lineLayer("out", {Extent::of(2000, 2000, 2100, 2100)})).ok());
    // a mixed layer: the walk ends at its first shape that is not a line
    auto mixed = lineLayer("mixed", {Extent::of(0, 500, 100, 500)});
    mixed->addPoint({50, 600});
    const Point after[] = {{0, 700}, {100, 700}};
    mixed->addShape(ShapeType::Line, after);
    EXPECT_TRUE(model.add(std::move(mixed)).ok());
    // points first: nothing at all
    auto points = std::make_unique<VectorLayer>("points");
    points->addPoint({10, 10});
    points->addShape(ShapeType::Line, after);
    EXPECT_TRUE(model.add(std::move(points)).ok());
    // the measuring kind of layer is left alone
    auto internal = lineLayer("internal", {Extent::of(0, 900, 100, 900)});
    internal->setInternal(true);
    EXPECT_TRUE(model.add(std::move(internal)).ok());

    QImage img(1000, 1000, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::white);
    QPainter p(&img);
    EXPECT_EQ(drawDirectionArrows(p, model, t), 3);
    p.end();
    // The first line runs east along y = 100 (screen row 900): shaft from x 30 to 70.
    EXPECT_EQ(img.pixelColor(50, 900), QColor(0, 0, 255));
    EXPECT_EQ(img.pixelColor(20, 900), QColor(Qt::white));
    // The line after the point of the mixed layer (y = 700, row 300) has none.
    EXPECT_EQ(img.pixelColor(50, 300), QColor(Qt::white));
    EXPECT_EQ(img.pixelColor(50, 100), QColor(Qt::white)); // internal layer's line
}

TEST(DirectionArrows, DrawnAfterEachPaintWhileOnAndOnlyOnScreen) {
    MapModel model;
    EXPECT_TRUE(
        model.add(lineLayer("lines", {Extent::of(0, 0, 1000, 0), Extent::of(0, 500, 1000, 500)})).ok());
    MapViewer viewer;
    viewer.resize(400, 200);
    viewer.setModel(&model);
    viewer.setVisibleExtent(Extent::of(0, 0, 1000, 500));
    DirectionArrows arrows(viewer);
    viewer.grab();
    EXPECT_EQ(arrows.lastCount(), 0);
    arrows.setOn(true);
    const QImage on = viewer.grab().toImage();
    EXPECT_EQ(arrows.lastCount(), 2);
    // Zooming in: the shaft (40 map units) grows on the screen.
    const QPointF mid = viewer.mapToScreen({500, 500});
    EXPECT_EQ(on.pixelColor(mid.toPoint()), QColor(0, 0, 255));
    arrows.setOn(false);
    const QImage off = viewer.grab().toImage();
    EXPECT_NE(off.pixelColor(mid.toPoint()), QColor(0, 0, 255));
    // The print routine does not draw them.
    arrows.setOn(true);
    QImage printed(400, 200, QImage::Format_ARGB32_Premultiplied);
    printed.fill(Qt::white);
    QPainter p(&printed);
    viewer.printTo(p, QRectF(0, 0, 400, 200), Extent::of(0, 0, 1000, 500), 0);
    p.end();
    int blue = 0;
    for (int y = 0; y < printed.height(); ++y)
        for (int x = 0; x < printed.width(); ++x)
            blue += printed.pixelColor(x, y) == QColor(0, 0, 255);
    EXPECT_EQ(blue, 0);
}

TEST(DirectionArrows, ShaftPointsAsTheLineMeasuresThem) {
    // parts in order with the gap between them not counted; a repeated vertex
    VectorLayer l("l");
    const Point pts[] = {{0, 0}, {30, 0}, {30, 0}, {30, 40}, {100, 100}, {100, 160}};
    const std::uint32_t starts[] = {0, 4};
    const Shape s = l.addShape(ShapeType::Line, pts, starts);
    const MapTransform t({50, 50}, 2.0, QRectF(0, 0, 400, 400));
    const auto [a, b] = arrowShaftRange(s.length());
    const ArrowLines arrow = arrowOf(s, t);
    EXPECT_EQ(arrow.shaft.p1(), t.toDevice(s.pointAt(a)).toPoint());
    EXPECT_EQ(arrow.shaft.p2(), t.toDevice(s.pointAt(b)).toPoint());
}

TEST(DirectionArrows, ManyLinesWorkedOutTogetherStopAtTheFirstOtherShape) {
    MapModel model;
    auto l = std::make_unique<VectorLayer>("many");
    for (int i = 0; i < 9000; ++i) {
        const Point pts[] = {{double(i % 100) * 10, double(i / 100) * 10},
                             {double(i % 100) * 10 + 8, double(i / 100) * 10}};
        l->addShape(ShapeType::Line, pts);
        if (i == 6999) l->addPoint({5, 5});
    }
    EXPECT_TRUE(model.add(std::move(l)).ok());
    const MapTransform t({500, 450}, 20.0, QRectF(0, 0, 20000, 18000));
    QImage img(10, 10, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&img);
    EXPECT_EQ(drawDirectionArrows(p, model, t), 7000);
}

TEST(DirectionArrows, ShaftsLongerThanTheWindowAndScalingPainters) {
    MapModel model;
    EXPECT_TRUE(model.add(lineLayer("long", {Extent::of(0, 0, 1000, 0)})).ok());
    // 100 pixels a metre about the line's middle: the 40 m shaft is 4000 pixels long
    const MapTransform t({500, 0}, 100.0, QRectF(0, 0, 400, 100));
    QImage img(400, 100, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::white);
    QPainter p(&img);
    EXPECT_EQ(drawDirectionArrows(p, model, t), 1);
    p.end();
    for (int x : {0, 200, 399})
        for (int y : {49, 50, 51})
            EXPECT_EQ(img.pixelColor(x, y), QColor(0, 0, 255)) << x << "," << y;
    EXPECT_EQ(img.pixelColor(200, 47), QColor(Qt::white));
    EXPECT_EQ(img.pixelColor(200, 53), QColor(Qt::white));

    // A painter that scales (a preview) gets the painter's own lines, in its units.
    QImage big(800, 200, QImage::Format_ARGB32_Premultiplied);
    big.fill(Qt::white);
    QPainter scaled(&big);
    scaled.scale(2, 2);
    EXPECT_EQ(drawDirectionArrows(scaled, model, t), 1);
    scaled.end();
    EXPECT_EQ(big.pixelColor(400, 100), QColor(0, 0, 255));
}
