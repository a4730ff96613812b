// The renderer on small layers made in code, checked pixel by pixel.
#include "gisui/Renderer.h"
#include "gis/MapModel.h"
#include "gis/VectorLayer.h"

#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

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

namespace {

// Layers that cross band edges in every way: polygons with holes under a
// pattern brush and an outline, some of them sub-pixel and translucent;
// zigzag lines with a dashed outline, a ramp over a field and sub-pixel
// pieces; dense points with markers of several sizes; labels.
std::vector<std::unique_ptr<VectorLayer>> bandLayers() {
    std::vector<std::unique_ptr<VectorLayer>> out;
    QRandomGenerator rng(7);
    auto areas = std::make_unique<VectorLayer>("areas");
    for (int i = 0; i < 300; ++i) {
        const double x = rng.bounded(400.0), y = rng.bounded(400.0);
        const double w = i % 3 == 0 ? 0.3 : 4 + rng.bounded(60.0); // a third below a pixel
        const Point rings[] = {{x, y},
                               {x + w, y},
                               {x + w, y + w},
                               {x, y + w},
                               {x, y},
                               {x + w / 4, y + w / 4},
                               {x + w / 4, y + w * 3 / 4},
                               {x + w * 3 / 4, y + w * 3 / 4},
                               {x + w * 3 / 4, y + w / 4},
                               {x + w / 4, y + w / 4}};
        const std::uint32_t starts[] = {0, 5};
        areas->addShape(ShapeType::Polygon, rings, starts);
    }
    Section& a = areas->sections().front();
    a.area.color = QColor(200, 120, 0, 160);
    a.area.pattern = AreaPattern::ForwardDiagonal;
    a.area.outlineColor = QColor(40, 40, 200, 200);
    a.area.outlineWidth = 2;
    Section solid = a;
    solid.query = "GIS_UID > 200";
    solid.area.pattern = AreaPattern::Solid;
    solid.area.outlineWidth = 0;
    areas->sections().push_back(solid);
    areas->sectionsChanged();
    // the same in one opaque colour, as the analysis' buffers are drawn
    auto buffers = std::make_unique<VectorLayer>("opaque areas");
    for (std::uint32_t i = 0; i < areas->shapeCount(); ++i)
        buffers->addShapeCopy(areas->shape(i));
    Section& o = buffers->sections().front();
    o.area.color = QColor(255, 255, 0);
    o.area.pattern = AreaPattern::ForwardDiagonal;
    o.area.outlineColor = QColor(255, 255, 0);
    o.area.outlineWidth = 2;
    buffers->sectionsChanged();
    out.push_back(std::move(areas));
    out.push_back(std::move(buffers));

    auto lines = std::make_unique<VectorLayer>("lines");
    lines->addField("V", FieldType::Float, 12, 3);
    for (int t = 0; t < 80; ++t) {
        std::vector<Point> track;
        Point p{rng.bounded(400.0), rng.bounded(400.0)};
        const bool tiny = t % 4 == 0;
        for (int i = 0; i < (tiny ? 2 : 300); ++i) {
            p.x += tiny ? 0.2 : (rng.generateDouble() - 0.5) * (i % 40 == 0 ? 120 : 3);
            p.y += tiny ? 0.1 : (rng.generateDouble() - 0.5) * (i % 40 == 0 ? 120 : 3);
            track.push_back(p);
        }
        lines->setValue(lines->addShape(ShapeType::Line, track).index(), 0, Value(rng.bounded(12.0)));
    }
    Section& l = lines->sections().front();
    l.line.width = 2;
    l.line.outlineColor = QColor(0, 0, 0, 120);
    l.line.outlineWidth = 1;
    l.line.pattern = LinePattern::DashDot;
    Section ramp = l;
    ramp.query = "GIS_UID > 40";
    ramp.line.pattern = LinePattern::Solid;
    ramp.line.outlineWidth = 0;
    ramp.render.expression = "V";
    ramp.render.minValue = 0;
    ramp.render.maxValue = 10;
    ramp.render.zones = 5;
    ramp.render.startColor = QColor(255, 255, 0);
    ramp.render.endColor = QColor(0, 160, 0);
    ramp.render.defaultColor = QColor(0, 0, 0);
    lines->sections().push_back(ramp);
    lines->sectionsChanged();
    out.push_back(std::move(lines));

    // long tracks in one opaque colour, as the analysis' tracks are drawn
    auto tracks = std::make_unique<VectorLayer>("opaque tracks");
    for (int t = 0; t < 24; ++t) { // enough vertices for several pieces of work
        std::vector<Point> track;
        Point p{rng.bounded(400.0), rng.bounded(400.0)};
        for (int i = 0; i < 3000; ++i) {
            p.x += (rng.generateDouble() - 0.5) * (i % 500 == 0 ? 150 : 2);
            p.y += (rng.generateDouble() - 0.5) * (i % 500 == 0 ? 150 : 2);
            track.push_back(p);
        }
        tracks->addShape(ShapeType::Line, track);
    }
    tracks->sections().front().line.color = QColor(255, 255, 0);
    tracks->sections().front().line.width = 2;
    tracks->sectionsChanged();
    out.push_back(std::move(tracks));

    auto pts = std::make_unique<VectorLayer>("points");
    pts->addField("N", FieldType::Number, 6);
    for (int i = 0; i < 6000; ++i) {
        const Point q{200 + (rng.generateDouble() - 0.5) * (i % 7 ? 120 : 420),
                      200 + (rng.generateDouble() - 0.5) * (i % 7 ? 120 : 420)};
        pts->setValue(pts->addPoint(q).index(), 0, Value(std::int64_t(i % 50)));
    }
    auto& ps = pts->sections();
    ps.front().marker = MarkerParams{QColor(0, 0, 255, 180), QColor(0, 0, 0), MarkerStyle::Circle, 7, true};
    for (int k = 0; k < 3; ++k) {
        Section s = ps.front();
        s.query = QString("N < %1").arg(10 * (k + 1));
        s.marker.style = k == 0 ? MarkerStyle::Box : k == 1 ? MarkerStyle::Cross : MarkerStyle::TriangleUp;
        s.marker.size = 1 + 4 * k;
        s.marker.color = QColor::fromHsv(k * 100, 255, 200);
        ps.push_back(s);
    }
    ps.front().label.field = "N";
    ps.front().label.visible = true;
    pts->sectionsChanged();
    out.push_back(std::move(pts));
    return out;
}

// Draws `bands` of one layer's features into an image, each band on its own
// painter over its rows (as the viewer does), by renderLayer or from a plan
// worked out on `threads` threads (its bands then side by side on threads of
// their own, else one after another).
QImage drawBands(const Renderer& r, const VectorLayer& l, const MapTransform& t,
                 const std::vector<QRect>& bands, bool planned, int threads = 1) {
    QImage img(t.target().size().toSize(), QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    (void)img.bits();
    const QRect full = img.rect();
    auto band = [&](std::size_t b, const LayerPlan* plan) {
        const QRect& c = bands[b];
        QImage rows(img.bits() + qsizetype(c.top()) * img.bytesPerLine(), img.width(), c.height(),
                    img.bytesPerLine(), img.format());
        QPainter p(&rows);
        p.translate(0, -c.top());
        if (plan)
            r.renderPlanned(p, *plan, b);
        else
            r.renderLayer(p, l, t, Renderer::Features, c == full ? QRect() : c);
    };
    if (!planned) {
        for (std::size_t b = 0; b < bands.size(); ++b)
            band(b, nullptr);
        return img;
    }
    const auto plan = r.planFeatures(l, t, bands, threads);
    if (threads <= 1) {
        for (std::size_t b = 0; b < bands.size(); ++b)
            band(b, plan.get());
        return img;
    }
    std::vector<std::jthread> team;
    for (std::size_t b = 0; b < bands.size(); ++b)
        team.emplace_back([&, b] { band(b, plan.get()); });
    team.clear();
    return img;
}

} // namespace

// A layer drawn from its plan, its bands side by side, gives exactly the
// pixels of drawing each band on its own; so does setting sub-pixel shapes
// directly against drawing them through QPainter.
TEST(Renderer, PlannedBandsDrawWhatEachBandDrawsAlone) {
    const auto layers = bandLayers();
    const QRect full(0, 0, 360, 330);
    // the map's origin on a whole pixel, and off one (the area patterns are
    // anchored there, a fraction of a pixel included)
    const MapTransform views[] = {MapTransform({200, 200}, 0.8, QRectF(full)),
                                  MapTransform({200.3, 199.55}, 0.8, QRectF(full))};
    const struct {
        const char* name;
        std::vector<QRect> bands;
    } layouts[] = {
        {"whole target", {full}},
        {"four even bands",
         {QRect(0, 0, 360, 83), QRect(0, 83, 360, 82), QRect(0, 165, 360, 83), QRect(0, 248, 360, 82)}},
        {"uneven bands off the edges",
         {QRect(0, 20, 360, 50), QRect(0, 70, 360, 171), QRect(0, 241, 360, 60)}},
        {"bands too thin to count as the view", {QRect(0, 0, 360, 30), QRect(0, 30, 360, 300)}},
    };
    for (const MapTransform& t : views)
        for (const bool aa : {false, true})
            for (const auto& layout : layouts)
                for (const auto& l : layers) {
                    SCOPED_TRACE(QString("%1, %2, %3, origin %4")
                                     .arg(l->name(), layout.name, aa ? "antialiased" : "aliased")
                                     .arg(t.toDevice({0, 0}).x())
                                     .toStdString());
                    RenderOptions o;
                    o.antialias = aa;
                    const QImage alone = drawBands(Renderer(o), *l, t, layout.bands, false);
                    const QImage planned = drawBands(Renderer(o), *l, t, layout.bands, true, 1);
                    o.parallelShareShapes = 1; // every batch shared out to threads where it may be
                    o.walkThreads = 3;
                    const QImage threaded = drawBands(Renderer(o), *l, t, layout.bands, true, 4);
                    int inked = 0;
                    for (int y = 0; y < alone.height(); ++y)
                        for (int x = 0; x < alone.width(); ++x)
                            inked += qAlpha(alone.pixel(x, y)) != 0;
                    EXPECT_GT(inked, 2000); // the layer does cover the view
                    EXPECT_TRUE(planned == alone);
                    EXPECT_TRUE(threaded == alone);
                }
    // sub-pixel shapes only, set as pixels or drawn by QPainter, on a painter
    // moved by whole pixels and clipped to a band, with translucent colours
    for (const auto& l : layers) {
        SCOPED_TRACE(l->name().toStdString());
        const MapTransform far({200, 200}, 0.05, QRectF(0, 0, 40, 40));
        QImage img[2];
        for (int k = 0; k < 2; ++k) {
            RenderOptions o;
            o.rasterShortcuts = k == 0;
            img[k] = QImage(40, 40, QImage::Format_ARGB32_Premultiplied);
            img[k].fill(QColor(250, 250, 240));
            QPainter p(&img[k]);
            p.translate(0, -3);
            Renderer(o).renderLayer(p, *l, far, Renderer::Features, QRect(0, 10, 40, 25));
        }
        EXPECT_TRUE(img[0] == img[1]);
        int inked = 0;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 40; ++x)
                inked += img[0].pixel(x, y) != QColor(250, 250, 240).rgb();
        EXPECT_GT(inked, 0);
    }
}

// Labels that come last are placed while a helper draws the batches under
// them onto the same pixels; the picture is the one drawn in a single pass.
TEST(Renderer, LabelsPlacedBesideTheDrawingUnderThem) {
    QRandomGenerator rng(11);
    VectorLayer lines("segments");
    lines.addField("V", FieldType::Float);
    for (int k = 0; k < 3000; ++k) {
        const Point a{rng.bounded(400.0), rng.bounded(400.0)};
        const Point b{a.x + rng.bounded(30.0) - 15, a.y + rng.bounded(30.0) - 15};
        const std::vector<Point> seg{a, b};
        lines.setValue(lines.addShape(ShapeType::Line, seg).index(), 0, Value(rng.bounded(12.0)));
    }
    auto& secs = lines.sections();
    secs.front().line.width = 2;
    secs.front().line.color = QColor(255, 255, 0);
    Section ramp = secs.front();
    ramp.query = "GIS_UID > 1000";
    ramp.render.expression = "V";
    ramp.render.maxValue = 10;
    ramp.render.zones = 5;
    ramp.render.startColor = QColor(255, 255, 0);
    ramp.render.endColor = QColor(0, 160, 0);
    ramp.render.defaultColor = QColor(0, 0, 0);
    ramp.label.field = "V";
    ramp.label.visible = true;
    ramp.label.width = 20;
    secs.push_back(ramp);
    lines.sectionsChanged();
    const MapTransform t({200, 200}, 0.8, QRectF(0, 0, 360, 330));
    const std::vector<QRect> whole = {QRect(0, 0, 360, 330)};
    RenderOptions o;
    ASSERT_TRUE(Renderer(o).drawsLabels(lines, t));
    const QImage alone = drawBands(Renderer(o), lines, t, whole, false);
    o.overlapLabels = 1;
    for (const int threads : {1, 4})
        for (int frame = 0; frame < 5; ++frame) {
            SCOPED_TRACE(QString("%1 threads, frame %2").arg(threads).arg(frame).toStdString());
            EXPECT_TRUE(drawBands(Renderer(o), lines, t, whole, true, threads) == alone);
        }
    // the labels are there: the frame differs from the lines alone
    Section& labelled = lines.sections().back();
    labelled.label.visible = false;
    lines.sectionsChanged();
    EXPECT_FALSE(drawBands(Renderer(o), lines, t, whole, true, 4) == alone);
}

// A layer's label anchors are worked out a slice at a time: labels at the
// ends of slices are all there, once, whether drawn alone or from a plan, on
// one thread or several (shapes without a text take part but show nothing;
// a removed shape's label does not show).
TEST(Renderer, LabelsOfALayerLongerThanASliceOfAnchors) {
    const int n = 300000, slice = 1 << 18;
    const std::vector<int> named = {0, 1, slice / 2, slice - 1, slice, slice + 1, n - 1};
    auto makeLayer = [&](bool all) {
        auto l = std::make_unique<VectorLayer>("labels");
        l->addField("T", FieldType::Text, 10);
        QRandomGenerator rng(5);
        for (int k = 0, j = 0; k < n; ++k) {
            const bool isNamed = j < int(named.size()) && named[std::size_t(j)] == k;
            // the named ones far apart in rows, the others anywhere in view
            const Point q = isNamed ? Point{20.0 + 50 * (j % 2), 20.0 + 40 * j}
                                    : Point{rng.bounded(360.0), rng.bounded(330.0)};
            if ((isNamed && (all || k != slice + 1)) || all) {
                const std::uint32_t i = l->addPoint(q).index();
                if (isNamed) l->setValue(i, 0, Value(QString("L%1").arg(k)));
            }
            j += isNamed;
        }
        Section& s = l->sections().front();
        s.marker.size = 0;
        s.label.field = "T";
        s.label.visible = true;
        s.label.color = QColor(0, 0, 200);
        l->sectionsChanged();
        return l;
    };
    const auto full = makeLayer(true), few = makeLayer(false);
    ASSERT_EQ(full->shapeCount(), std::uint32_t(n));
    ASSERT_EQ(few->shapeCount(), std::uint32_t(named.size() - 1)); // all but the one removed from full
    full->removeShape(std::uint32_t(slice + 1));
    for (std::uint32_t i = 7; i < std::uint32_t(n); i += 1000)
        full->removeShape(i);
    const MapTransform t({180, 165}, 1.0, QRectF(0, 0, 360, 330));
    const std::vector<QRect> whole = {QRect(0, 0, 360, 330)};
    RenderOptions o;
    const QImage expected = drawBands(Renderer(o), *few, t, whole, false);
    int inked = 0;
    for (int y = 0; y < expected.height(); ++y)
        for (int x = 0; x < expected.width(); ++x)
            inked += qAlpha(expected.pixel(x, y)) != 0;
    EXPECT_GT(inked, 6 * 20); // every named label shows
    EXPECT_TRUE(drawBands(Renderer(o), *full, t, whole, false) == expected);
    for (const int threads : {1, 4}) {
        SCOPED_TRACE(QString("%1 threads").arg(threads).toStdString());
        EXPECT_TRUE(drawBands(Renderer(o), *full, t, whole, true, threads) == expected);
    }
}

// Bands drawn side by side from one plan share its batches' pens; a dashed
// pen works out its dashes inside data that its copies share, so bands that
// drew with copies of one pen corrupted memory and pixels now and then. Many
// dashed sections, many frames, to give such a fault every chance to show.
TEST(Renderer, PlannedBandsOnThreadsDrawDashedSectionsAsAlone) {
    QRandomGenerator rng(7);
    VectorLayer lines("dashed");
    for (int k = 0; k < 48; ++k) {
        std::vector<Point> track;
        Point p{rng.bounded(400.0), rng.bounded(400.0)};
        for (int i = 0; i < 60; ++i) {
            p.x += (rng.generateDouble() - 0.5) * 6;
            p.y += (rng.generateDouble() - 0.5) * 6;
            track.push_back(p);
        }
        lines.addShape(ShapeType::Line, track);
    }
    const LinePattern patterns[] = {LinePattern::Dash, LinePattern::Dot, LinePattern::DashDot,
                                    LinePattern::DashDotDot};
    auto& secs = lines.sections();
    secs.front().line.pattern = LinePattern::Dash;
    for (int k = 0; k < 31; ++k) { // a layer of more sections is drawn band by band
        Section s = secs.front();
        s.query = QString("GIS_UID > %1").arg(k);
        s.line.pattern = patterns[k % 4];
        s.line.width = 1 + k % 3;
        s.line.color = QColor::fromHsv(k * 15, 255, 200);
        if (k % 2) {
            s.line.outlineColor = QColor(0, 0, 0, 90);
            s.line.outlineWidth = 1;
        }
        secs.push_back(s);
    }
    lines.sectionsChanged();
    const MapTransform t({200, 200}, 0.8, QRectF(0, 0, 360, 330));
    const std::vector<QRect> bands = {QRect(0, 0, 360, 83), QRect(0, 83, 360, 82), QRect(0, 165, 360, 83),
                                      QRect(0, 248, 360, 82)};
    for (const bool shared : {false, true}) {
        RenderOptions o;
        if (shared) o.parallelShareShapes = 1, o.walkThreads = 3;
        const QImage alone = drawBands(Renderer(o), lines, t, bands, false);
        int mismatches = 0;
        for (int frame = 0; frame < 40; ++frame)
            mismatches += drawBands(Renderer(o), lines, t, bands, true, 4) != alone;
        EXPECT_EQ(mismatches, 0) << (shared ? "batches shared out" : "each band on one thread");
    }
}
