// The renderer on small layers made in code, checked pixel by pixel.
#include "gisui/Renderer.h"
#include "gis/MapModel.h"
#include "gis/VectorLayer.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

using namespace gis;

namespace {

// A 100 x 100 map unit view onto a 100 x 100 pixel image: 1 pixel per unit,
// map (x, y) lands on pixel (x, 100 - y).
const MapTransform kView({50, 50}, 1.0, QRectF(0, 0, 100, 100));

QImage draw(const MapModel& m, const RenderOptions& o = {}) {
    QImage img(100, 100, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::white);
    QPainter p(&img);
    Renderer(o).render(p, m, kView);
    return img;
}

QColor at(const QImage& img, int x, int y) {
    return img.pixelColor(x, y);
}

std::unique_ptr<VectorLayer> pointLayer(const QString& name) {
    auto l = std::make_unique<VectorLayer>(name);
    l->addField("KIND", FieldType::Text, 10);
    l->sections().front().marker =
        MarkerParams{QColor(0, 0, 255), QColor(0, 0, 255), MarkerStyle::Box, 5, true};
    l->sectionsChanged();
    return l;
}

} // namespace

TEST(Renderer, DrawsPointLineAndPolygonWhereTheyLie) {
    MapModel m;
    auto poly = std::make_unique<VectorLayer>("poly");
    const Point sq[] = {{10, 10}, {40, 10}, {40, 40}, {10, 40}, {10, 10}};
    poly->addShape(ShapeType::Polygon, sq);
    poly->sections().front().area.color = QColor(0, 200, 0);
    poly->sections().front().area.outlineColor = QColor(0, 0, 0);
    poly->sectionsChanged();
    auto line = std::make_unique<VectorLayer>("line");
    const Point ln[] = {{60, 20}, {90, 20}};
    line->addShape(ShapeType::Line, ln);
    line->sections().front().line.color = QColor(255, 0, 255);
    line->sectionsChanged();
    auto pts = pointLayer("pts");
    pts->addPoint({70, 70});
    EXPECT_TRUE(m.add(std::move(poly)).ok());
    EXPECT_TRUE(m.add(std::move(line)).ok());
    EXPECT_TRUE(m.add(std::move(pts)).ok());

    const QImage img = draw(m);
    EXPECT_EQ(at(img, 25, 75), QColor(0, 200, 0));   // inside the square (map 25, 25)
    EXPECT_EQ(at(img, 5, 5), QColor(Qt::white));     // outside everything
    EXPECT_EQ(at(img, 75, 80), QColor(255, 0, 255)); // on the line at y = 20
    EXPECT_EQ(at(img, 75, 78), QColor(Qt::white));   // just beside it
    EXPECT_EQ(at(img, 70, 30).blue(), 255);          // the marker at (70, 70)
    EXPECT_EQ(at(img, 70, 30).red(), 0);
    EXPECT_EQ(at(img, 78, 30), QColor(Qt::white));
    int marker = 0; // a 5-pixel box marker covers 5 x 5 pixels
    for (int y = 20; y < 40; ++y)
        for (int x = 60; x < 80; ++x)
            marker += at(img, x, y) != QColor(Qt::white);
    EXPECT_EQ(marker, 25);

    // hidden layers are not drawn; transparency lets the background through
    m.layer("pts")->setVisible(false);
    m.layer("poly")->setTransparency(50);
    const QImage img2 = draw(m);
    EXPECT_EQ(at(img2, 70, 30), QColor(Qt::white));
    const QColor half = at(img2, 25, 75);
    EXPECT_NEAR(half.red(), 127, 2);
    EXPECT_NEAR(half.green(), 227, 2);
}

TEST(Renderer, SectionsDrawTheShapesOfTheirQueriesInOrder) {
    MapModel m;
    auto l = pointLayer("pts");
    const int f = l->findField("KIND");
    l->addPoint({20, 50}).setValue(f, Value("a"));
    l->addPoint({50, 50}).setValue(f, Value("b"));
    l->addPoint({80, 50}).setValue(f, Value("c"));
    auto& secs = l->sections();
    secs.front().marker.size = 0; // the first section draws nothing
    Section a = secs.front();
    a.query = "KIND = 'a'";
    a.marker = MarkerParams{QColor(255, 0, 0), QColor(255, 0, 0), MarkerStyle::Box, 5, true};
    Section b = a;
    b.query = "KIND = 'b' OR KIND = 'a'";
    b.marker.color = b.marker.outlineColor = QColor(0, 160, 0);
    Section bad = a;
    bad.query = "KIND = "; // does not parse: draws nothing
    bad.marker.color = bad.marker.outlineColor = QColor(0, 0, 0);
    Section hidden = a;
    hidden.query = "";
    hidden.visible = false;
    secs.push_back(a);
    secs.push_back(b);
    secs.push_back(bad);
    secs.push_back(hidden);
    l->sectionsChanged();
    EXPECT_TRUE(m.add(std::move(l)).ok());

    const QImage img = draw(m);
    EXPECT_EQ(at(img, 20, 50), QColor(0, 160, 0)); // both sections meet 'a'; the later one on top
    EXPECT_EQ(at(img, 50, 50), QColor(0, 160, 0));
    EXPECT_EQ(at(img, 80, 50), QColor(Qt::white)); // 'c' meets no visible section that draws
}

TEST(Renderer, ScaleRangesAndRampColours) {
    Section s;
    s.minScale = 1.0 / 10000;
    s.maxScale = 1.0 / 1000;
    EXPECT_TRUE(Renderer::inRange(s, 1, 1.0 / 5000));
    EXPECT_FALSE(Renderer::inRange(s, 1, 1.0 / 20000));
    EXPECT_FALSE(Renderer::inRange(s, 1, 1.0 / 500));

    RenderParams r{"TLV_V", 0, 10, 10, QColor(255, 255, 0), QColor(0, 128, 0), QColor(0, 0, 0)};
    EXPECT_EQ(Renderer::rampColor(r, 0), QColor(255, 255, 0));
    EXPECT_EQ(Renderer::rampColor(r, 10), QColor(0, 128, 0)); // the top value is in the last zone
    EXPECT_EQ(Renderer::rampColor(r, 9.5), QColor(0, 128, 0));
    EXPECT_FALSE(Renderer::rampColor(r, 10.5).isValid());
    EXPECT_FALSE(Renderer::rampColor(r, -1).isValid());

    // lines coloured by a field over the ramp, the default colour outside it
    MapModel m;
    auto l = std::make_unique<VectorLayer>("seg");
    const int f = l->addField("TLV_V", FieldType::Float, 20, 4);
    const Point a[] = {{10, 20}, {90, 20}}, b[] = {{10, 50}, {90, 50}}, c[] = {{10, 80}, {90, 80}};
    l->addShape(ShapeType::Line, a).setValue(f, Value(0.5));
    l->addShape(ShapeType::Line, b).setValue(f, Value(9.9));
    l->addShape(ShapeType::Line, c).setValue(f, Value(200.0));
    l->sections().front().render = r;
    l->sections().front().line.width = 3;
    l->sectionsChanged();
    EXPECT_TRUE(m.add(std::move(l)).ok());
    const QImage img = draw(m);
    EXPECT_EQ(at(img, 50, 80), QColor(255, 255, 0));
    EXPECT_EQ(at(img, 50, 50), QColor(0, 128, 0));
    EXPECT_EQ(at(img, 50, 20), QColor(0, 0, 0));
}

TEST(Renderer, SelectedShapesAreHighlightedOpaque) {
    MapModel m;
    auto l = std::make_unique<VectorLayer>("poly");
    const Point sq[] = {{20, 20}, {80, 20}, {80, 80}, {20, 80}};
    l->addShape(ShapeType::Polygon, sq);
    l->sections().front().area.color = QColor(0, 0, 255);
    l->setTransparency(30);
    l->sectionsChanged();
    EXPECT_TRUE(m.add(std::move(l)).ok());
    RenderOptions o;
    o.selectionColor = QColor(255, 255, 0);
    const QImage plain = draw(m, o);
    EXPECT_NE(at(plain, 20, 50), QColor(255, 255, 0));

    m.layer("poly")->setSelected(0, true);
    const QImage sel = draw(m, o);
    // the outline: 7 pixels wide, centred on the edge at x = 20, in the full colour
    for (int x = 17; x <= 23; ++x)
        EXPECT_EQ(at(sel, x, 50), QColor(255, 255, 0)) << x;
    EXPECT_NE(at(sel, 12, 50), QColor(255, 255, 0));
    // hatched inside: some pixels of the highlight, some of the fill
    int hatch = 0, other = 0;
    for (int x = 30; x < 70; ++x)
        (at(sel, x, 50) == QColor(255, 255, 0) ? hatch : other)++;
    EXPECT_GT(hatch, 3);
    EXPECT_GT(other, 3);
}

TEST(Renderer, PrinterSizesScaleWithResolution) {
    // at 192 dpi a 1-pixel-per-unit view at twice the size draws a 2-screen-pixel line 4 pixels wide
    MapModel m;
    auto l = std::make_unique<VectorLayer>("line");
    const Point ln[] = {{10, 50}, {90, 50}};
    l->addShape(ShapeType::Line, ln);
    l->sections().front().line.width = 2;
    l->sectionsChanged();
    EXPECT_TRUE(m.add(std::move(l)).ok());
    QImage img(200, 200, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::white);
    QPainter p(&img);
    RenderOptions o;
    o.dpi = 192;
    o.pixelSize = 2;
    Renderer(o).render(p, m, MapTransform({50, 50}, 2.0, QRectF(0, 0, 200, 200)));
    p.end();
    int dark = 0;
    for (int y = 90; y < 110; ++y)
        dark += img.pixelColor(100, y).value() < 128;
    EXPECT_EQ(dark, 4);
}

TEST(Renderer, LabelsStandBesideTheirShapesWithoutOverlapping) {
    MapModel m;
    auto l = std::make_unique<VectorLayer>("pts");
    const int f = l->addField("TLV_V", FieldType::Float, 20, 4);
    l->addPoint({20, 50}).setValue(f, Value(12.5));
    l->addPoint({21, 50}).setValue(f, Value(99.0)); // would cover the first label: left out
    l->addPoint({20, 20});                          // no value: no label
    auto& s = l->sections().front();
    s.marker.size = 0;
    s.label.field = "tlv_v";
    s.label.color = QColor(0, 0, 200);
    s.label.fontSize = 9;
    l->sectionsChanged();
    EXPECT_TRUE(m.add(std::move(l)).ok());
    const QImage img = draw(m);
    auto inked = [&](QRect r) {
        int n = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                n += img.pixelColor(x, y).blue() > img.pixelColor(x, y).red() + 50;
        return n;
    };
    EXPECT_GT(inked(QRect(22, 30, 40, 18)), 10); // up and to the right of (20, 50)
    EXPECT_EQ(inked(QRect(0, 0, 100, 28)), 0);
    EXPECT_EQ(inked(QRect(0, 52, 100, 48)), 0);
    // one label only: the second one would overlap the first
    int columns = 0;
    for (int x = 22; x < 100; ++x)
        columns += inked(QRect(x, 30, 1, 18)) > 0;
    QFont font;
    font.setPointSizeF(9);
    EXPECT_LE(columns, QFontMetrics(font, &img).horizontalAdvance("12,5000") + 2); // the field's 4 decimals
}

TEST(Renderer, SubPixelShapesShowAsPixelsAndLeaveTheOthersTheirPens) {
    // shapes below a pixel interleaved with ordinary ones in one section
    MapModel m;
    auto lines = std::make_unique<VectorLayer>("lines");
    const Point tiny1[] = {{10.1, 90.1}, {10.3, 90.2}};
    const Point wide[] = {{10, 50}, {90, 50}};
    const Point tiny2[] = {{30.1, 90.1}, {30.2, 90.3}};
    lines->addShape(ShapeType::Line, tiny1);
    lines->addShape(ShapeType::Line, wide);
    lines->addShape(ShapeType::Line, tiny2);
    lines->sections().front().line.color = QColor(255, 0, 0);
    lines->sections().front().line.width = 5;
    lines->sectionsChanged();
    auto areas = std::make_unique<VectorLayer>("areas");
    const Point tinySq[] = {{60.1, 80.1}, {60.4, 80.1}, {60.4, 80.4}, {60.1, 80.1}};
    const Point sq[] = {{60, 10}, {90, 10}, {90, 40}, {60, 40}, {60, 10}};
    areas->addShape(ShapeType::Polygon, tinySq);
    areas->addShape(ShapeType::Polygon, sq);
    areas->sections().front().area.color = QColor(0, 200, 0);
    areas->sections().front().area.outlineColor = QColor(0, 0, 0);
    areas->sections().front().area.outlineWidth = 3;
    areas->sectionsChanged();
    EXPECT_TRUE(m.add(std::move(lines)).ok());
    EXPECT_TRUE(m.add(std::move(areas)).ok());
    const QImage img = draw(m);
    // each tiny shape is the one pixel at its centre (a pixel's centre is its map point)
    EXPECT_EQ(at(img, 11, 10), QColor(255, 0, 0));
    EXPECT_EQ(at(img, 31, 10), QColor(255, 0, 0));
    EXPECT_EQ(at(img, 61, 20), QColor(0, 200, 0)); // a tiny area shows in its fill colour
    EXPECT_EQ(at(img, 10, 10), QColor(Qt::white));
    // the ordinary line keeps its 5 pixels, the square its outline of 3
    for (int y = 48; y <= 52; ++y)
        EXPECT_EQ(at(img, 50, y), QColor(255, 0, 0)) << y;
    EXPECT_EQ(at(img, 50, 46), QColor(Qt::white));
    EXPECT_EQ(at(img, 50, 54), QColor(Qt::white));
    EXPECT_EQ(at(img, 75, 61), QColor(0, 0, 0));
    EXPECT_EQ(at(img, 75, 75), QColor(0, 200, 0));
}
