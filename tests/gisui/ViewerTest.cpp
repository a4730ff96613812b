// The map viewer's view maths, gestures, incremental painting and editor.
#include "gis/MapModel.h"
#include "gis/VectorLayer.h"
#include "gisui/MapViewer.h"

#include <QPainter>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace gis;

namespace {

struct Fixture {
    MapModel model;
    MapViewer viewer;
    Fixture() {
        viewer.resize(200, 100);
        viewer.setDpi(96);
        viewer.setModel(&model);
    }
    VectorLayer* addBox(const QString& name, Extent e) {
        auto l = std::make_unique<VectorLayer>(name);
        const Point ring[] = {{e.xmin, e.ymin}, {e.xmax, e.ymin}, {e.xmax, e.ymax}, {e.xmin, e.ymax}};
        l->addShape(ShapeType::Polygon, ring);
        return model.add(std::move(l));
    }
};

void expectNear(Point a, Point b, double tol = 1e-6) {
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
}

} // namespace

TEST(MapViewer, FullExtentZoomAndScaleText) {
    Fixture f;
    f.addBox("a", Extent::of(0, 0, 1000, 500));
    f.viewer.showFullExtent();
    EXPECT_DOUBLE_EQ(f.viewer.zoom(), 0.2);
    expectNear(f.viewer.center(), {500, 250});
    const Extent v = f.viewer.visibleExtent(); // no margin around the layers
    EXPECT_NEAR(v.xmin, 0, 1e-9);
    EXPECT_NEAR(v.xmax, 1000, 1e-9);
    EXPECT_NEAR(v.ymin, 0, 1e-9);

    // 0.2 pixels per metre at 96 dpi: 1 m on screen is 3779.5 pixels, so 1:18898
    EXPECT_EQ(f.viewer.scaleText(), "1:18898");
    QSignalSpy zoomed(&f.viewer, &MapViewer::zoomChanged);
    EXPECT_TRUE(f.viewer.setScaleText("1: 5000"));
    EXPECT_EQ(zoomed.count(), 1);
    EXPECT_EQ(f.viewer.scaleText(), "1:5000");
    EXPECT_NEAR(f.viewer.zoom(), 96 / 0.0254 / 5000, 1e-9);
    expectNear(f.viewer.center(), {500, 250});
    EXPECT_FALSE(f.viewer.setScaleText("abc"));
    EXPECT_FALSE(f.viewer.setScaleText(""));
    EXPECT_EQ(f.viewer.scaleText(), "1:5000");
    f.viewer.setZoom(96 / 0.0254 * 2); // 2:1
    EXPECT_EQ(f.viewer.scaleText(), "2:1");
}

TEST(MapViewer, ExtentsThatMissTheMapAreIgnored) {
    Fixture f;
    f.viewer.setVisibleExtent(Extent::of(0, 0, 10, 10)); // empty map
    EXPECT_DOUBLE_EQ(f.viewer.zoom(), 1);
    f.addBox("a", Extent::of(0, 0, 1000, 500));
    f.viewer.showFullExtent();
    const double z = f.viewer.zoom();
    f.viewer.setVisibleExtent(Extent::of(5000, 5000, 6000, 6000));
    EXPECT_DOUBLE_EQ(f.viewer.zoom(), z);
    f.viewer.setVisibleExtent(Extent::of(0, 0, 0, 0)); // no size (the view ring's start)
    EXPECT_DOUBLE_EQ(f.viewer.zoom(), z);
    f.viewer.setVisibleExtent(Extent::of(900, 400, 1100, 600)); // overlaps: taken
    EXPECT_DOUBLE_EQ(f.viewer.zoom(), 0.5);
    expectNear(f.viewer.center(), {1000, 500});
}

TEST(MapViewer, ZoomAtKeepsThePointUnderTheMouseAndScrollsByLines) {
    Fixture f;
    f.addBox("a", Extent::of(0, 0, 1000, 500));
    f.viewer.showFullExtent();
    const QPointF mouse(30, 70);
    const Point before = f.viewer.screenToMap(mouse);
    f.viewer.zoomAt(mouse, 2);
    EXPECT_DOUBLE_EQ(f.viewer.zoom(), 0.4);
    expectNear(f.viewer.screenToMap(mouse), before);
    f.viewer.zoomAt(mouse, 0.5);
    expectNear(f.viewer.screenToMap(mouse), before);

    const Point c = f.viewer.center();
    f.viewer.scrollLine(-1, 0); // a tenth of the width to the west
    expectNear(f.viewer.center(), {c.x - 20 / 0.2, c.y});
    f.viewer.scrollLine(0, 1); // a tenth of the height to the north
    expectNear(f.viewer.center(), {c.x - 20 / 0.2, c.y + 10 / 0.2});
}

TEST(MapViewer, GesturesPanAndZoomRectangle) {
    Fixture f;
    f.addBox("a", Extent::of(0, 0, 1000, 500));
    f.viewer.showFullExtent();
    f.viewer.show();
    QSignalSpy pressed(&f.viewer, &MapViewer::mousePressed);
    QSignalSpy released(&f.viewer, &MapViewer::mouseReleased);

    f.viewer.setMode(MapViewer::Mode::Pan);
    QTest::mousePress(&f.viewer, Qt::LeftButton, {}, QPoint(100, 50));
    QTest::mouseMove(&f.viewer, QPoint(110, 40));
    QTest::mouseRelease(&f.viewer, Qt::LeftButton, {}, QPoint(110, 40));
    expectNear(f.viewer.center(), {500 - 10 / 0.2, 250 - 10 / 0.2});
    ASSERT_EQ(pressed.count(), 1);
    expectNear(pressed[0][0].value<Point>(), {500, 250});
    EXPECT_EQ(released.count(), 1);

    f.viewer.showFullExtent();
    f.viewer.setMode(MapViewer::Mode::ZoomRect);
    QTest::mousePress(&f.viewer, Qt::LeftButton, {}, QPoint(50, 25));
    QTest::mouseMove(&f.viewer, QPoint(150, 75));
    QTest::mouseRelease(&f.viewer, Qt::LeftButton, {}, QPoint(150, 75));
    EXPECT_NEAR(f.viewer.zoom(), 0.4, 1e-9); // the rectangle fills the window
    expectNear(f.viewer.center(), {500, 250});
    // towards the upper left: out by the diagonals' ratio (a quarter here)
    QTest::mousePress(&f.viewer, Qt::LeftButton, {}, QPoint(150, 75));
    QTest::mouseMove(&f.viewer, QPoint(100, 50));
    QTest::mouseRelease(&f.viewer, Qt::LeftButton, {}, QPoint(100, 50));
    EXPECT_NEAR(f.viewer.zoom(), 0.1, 1e-9);

    // smooth zoom: dragging up zooms in, Esc puts the zoom back
    f.viewer.setMode(MapViewer::Mode::SmoothZoom);
    QTest::mousePress(&f.viewer, Qt::LeftButton, {}, QPoint(100, 80));
    QTest::mouseMove(&f.viewer, QPoint(100, 30));
    EXPECT_GT(f.viewer.zoom(), 0.1);
    QTest::keyClick(&f.viewer, Qt::Key_Escape);
    EXPECT_NEAR(f.viewer.zoom(), 0.1, 1e-9);
    QTest::mouseRelease(&f.viewer, Qt::LeftButton, {}, QPoint(100, 30));
    EXPECT_NEAR(f.viewer.zoom(), 0.1, 1e-9);
}

TEST(MapViewer, FlashesAShapeAndThenDrawsItAsBefore) {
    Fixture f;
    auto l = std::make_unique<VectorLayer>("pts");
    const Shape s = l->addPoint({500, 250});
    f.model.add(std::move(l));
    f.addBox("a", Extent::of(0, 0, 1000, 500));
    f.viewer.showFullExtent();
    const QColor hl = f.viewer.selectionColor();
    auto highlighted = [&] { return f.viewer.grab().toImage().pixelColor(100, 50) == hl; };
    EXPECT_FALSE(highlighted());
    f.viewer.flashShape(s, 1, 30);
    EXPECT_TRUE(highlighted());
    for (int i = 0; i < 100 && highlighted(); ++i)
        QTest::qWait(20); // two pauses of 30 ms, then gone
    EXPECT_FALSE(highlighted());
}

TEST(MapViewer, PannedFrameEqualsAFreshlyDrawnOne) {
    Fixture f;
    auto pts = std::make_unique<VectorLayer>("pts");
    auto lines = std::make_unique<VectorLayer>("lines");
    QRandomGenerator rng(7);
    std::vector<Point> track;
    for (int i = 0; i < 3000; ++i) {
        const Point p{rng.bounded(1000.0), rng.bounded(500.0)};
        pts->addPoint(p);
        track.push_back(p);
        if (track.size() == 30) {
            lines->addShape(ShapeType::Line, track);
            track.clear();
        }
    }
    lines->sections().front().line.width = 2;
    lines->sectionsChanged();
    f.model.add(std::move(lines));
    f.model.add(std::move(pts));
    f.model.layer("pts")->setSelected(5, true);
    f.viewer.resize(300, 200);
    f.viewer.setVisibleExtent(Extent::of(200, 100, 500, 300));
    (void)f.viewer.frame();
    f.viewer.setCenter(
        {f.viewer.center().x + 37 / f.viewer.zoom(), f.viewer.center().y - 21 / f.viewer.zoom()});
    const QImage patched = f.viewer.frame();

    MapViewer fresh;
    fresh.resize(300, 200);
    fresh.setDpi(96);
    fresh.setModel(&f.model);
    fresh.setZoom(f.viewer.zoom());
    fresh.setCenter(f.viewer.center());
    const QImage full = fresh.frame();
    ASSERT_EQ(patched.size(), full.size());
    int diff = 0;
    for (int y = 0; y < full.height(); ++y)
        for (int x = 0; x < full.width(); ++x)
            diff += patched.pixel(x, y) != full.pixel(x, y);
    EXPECT_LE(diff, 10); // pixels on the strip seams may round the other way
}

TEST(MapViewer, LocateUsesPixelsAndVisibleLayers) {
    Fixture f;
    auto l = std::make_unique<VectorLayer>("pts");
    l->addPoint({100, 100});
    VectorLayer* pts = f.model.add(std::move(l));
    f.addBox("a", Extent::of(0, 0, 1000, 500));
    f.viewer.showFullExtent(); // 0.2 px per m: 5 pixels are 25 m
    EXPECT_TRUE(f.viewer.locate(pts, {120, 100}, 5));
    EXPECT_FALSE(f.viewer.locate(pts, {130, 100}, 5));
    pts->setVisible(false);
    EXPECT_FALSE(f.viewer.locate(pts, {120, 100}, 5));
}

TEST(MapViewer, EditorAddsInsertsMovesAndDeletesVertices) {
    Fixture f;
    f.addBox("a", Extent::of(0, 0, 1000, 500));
    auto m = std::make_unique<VectorLayer>("Warstwa pomocnicza 1");
    m->setInternal(true);
    VectorLayer* meas = f.model.add(std::move(m));
    f.viewer.showFullExtent();
    f.viewer.show();
    f.viewer.setMode(MapViewer::Mode::Edit);
    QSignalSpy changed(&f.viewer, &MapViewer::editorChanged);
    ShapeEditor& ed = f.viewer.editor();

    // the program starts the shape on the first press; later presses go to the editor
    QObject::connect(&f.viewer, &MapViewer::mousePressed,
                     [&](const Point& p, Qt::MouseButton, Qt::KeyboardModifiers) {
                         if (!ed.isEditing()) ed.startShape(meas, ShapeType::Line, p);
                     });
    auto click = [&](QPoint px, Qt::KeyboardModifiers mods = {}) {
        QTest::mouseClick(&f.viewer, Qt::LeftButton, mods, px);
    };
    click({20, 50});
    ASSERT_TRUE(ed.isEditing());
    click({120, 50}, Qt::ControlModifier); // after the last
    click({180, 50}, Qt::ControlModifier);
    ASSERT_EQ(ed.vertices().size(), 3u);
    EXPECT_NEAR(meas->shape(0).length(), 160 / 0.2, 1e-6);
    click({60, 52}); // without Ctrl: between the two nearest
    ASSERT_EQ(ed.vertices().size(), 4u);
    expectNear(ed.vertices()[1], f.viewer.screenToMap(QPointF(60, 52)));
    click({180, 50}); // on a vertex: deleted
    ASSERT_EQ(ed.vertices().size(), 3u);
    // dragging a vertex moves it
    QTest::mousePress(&f.viewer, Qt::LeftButton, {}, QPoint(120, 50));
    QTest::mouseMove(&f.viewer, QPoint(120, 80));
    QTest::mouseRelease(&f.viewer, Qt::LeftButton, {}, QPoint(120, 80));
    ASSERT_EQ(ed.vertices().size(), 3u);
    expectNear(ed.vertices()[2], f.viewer.screenToMap(QPointF(120, 80)));
    EXPECT_GE(changed.count(), 6);
    // Esc ends the drawing
    QTest::keyClick(&f.viewer, Qt::Key_Escape);
    EXPECT_FALSE(ed.isEditing());
    // removing the layer while editing leaves nothing dangling
    ed.startShape(meas, ShapeType::Polygon, {10, 10});
    f.model.remove(meas);
    EXPECT_FALSE(ed.isEditing());
}

TEST(MapViewer, PrintsIntoAnyPainterAndCallsTheAfterPaintHook) {
    Fixture f;
    auto l = std::make_unique<VectorLayer>("pts");
    l->addPoint({500, 250});
    l->sections().front().marker.color = QColor(0, 0, 255);
    l->sectionsChanged();
    f.model.add(std::move(l));
    f.addBox("a", Extent::of(0, 0, 1000, 500));
    f.model.move(1, 0);
    QImage page(400, 200, QImage::Format_ARGB32_Premultiplied);
    page.fill(Qt::white);
    QPainter p(&page);
    f.viewer.printTo(p, QRectF(0, 0, 400, 200), Extent::of(0, 0, 1000, 500), 0);
    p.end();
    EXPECT_EQ(page.pixelColor(200, 100).blue(), 255);
    EXPECT_EQ(page.pixelColor(200, 100).red(), 0);

    f.viewer.showFullExtent();
    int hooks = 0;
    QObject::connect(&f.viewer, &MapViewer::afterPaint, [&](QPainter& painter) {
        ++hooks;
        EXPECT_TRUE(painter.isActive());
    });
    const QImage shot = f.viewer.grab().toImage();
    EXPECT_GE(hooks, 1);
    EXPECT_EQ(shot.pixelColor(100, 50).blue(), 255);
}

TEST(MapViewer, SectionsOnTheSelectionFollowItInTheCachedFrame) {
    Fixture f;
    auto l = std::make_unique<VectorLayer>("pts");
    l->addPoint({250, 250});
    l->addPoint({750, 250});
    Section sel = l->sections().front();
    sel.query = "GIS_SELECTED = TRUE";
    sel.marker.color = sel.marker.outlineColor = QColor(0, 150, 0);
    sel.marker.size = 6;
    l->sections().push_back(sel);
    l->sectionsChanged();
    VectorLayer* pts = f.model.add(std::move(l));
    f.addBox("a", Extent::of(0, 0, 1000, 500));
    f.model.move(1, 0);
    f.viewer.showFullExtent();
    RenderOptions o = f.viewer.renderer().options();
    o.drawSelection = false; // no highlight: only the sections draw
    f.viewer.renderer().setOptions(o);
    const QColor green(0, 150, 0);
    EXPECT_NE(f.viewer.frame().pixelColor(50, 50), green);
    pts->setSelected(0, true);
    EXPECT_EQ(f.viewer.frame().pixelColor(50, 50), green);
    EXPECT_NE(f.viewer.frame().pixelColor(150, 50), green);
    pts->clearSelection();
    pts->setSelected(1, true);
    EXPECT_NE(f.viewer.frame().pixelColor(50, 50), green);
    EXPECT_EQ(f.viewer.frame().pixelColor(150, 50), green);
}
