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

// Every test starts from a model and a viewer bound to it. The 200 by 100 pixel window shows a box
// of 1000 by 500 m exactly at 0.2 pixels per metre, and many of the expected numbers follow from
// that. The tests then change the view, the layers or the render options, or send mouse and key
// events, and check the view's state or the pixels from frame() and grab(). Several compare a
// cached, panned or threaded frame with the same map drawn another way. The model is declared
// before the viewer, so the viewer, which was given its address, is destroyed first.
struct Fixture {
    MapModel model;
    MapViewer viewer;
    Fixture() {
        viewer.resize(200, 100);
        viewer.setDpi(96);
        viewer.setModel(&model);
    }
    // Moves a new layer holding one rectangle into the model and returns a borrowed pointer. The
    // ring lists the four corners without repeating the first one.
    VectorLayer* addBox(const QString& name, Extent e) {
        auto l = std::make_unique<VectorLayer>(name);
        const Point ring[] = {{e.xmin, e.ymin}, {e.xmax, e.ymin}, {e.xmax, e.ymax}, {e.xmin, e.ymax}};
        l->addShape(ShapeType::Polygon, ring);
        return model.add(std::move(l)).take();
    }
};

// Compares each coordinate on its own, not the distance between the points. A failure is reported
// at the lines in here, so the values in the message have to lead back to the calling test.
void expectNear(Point a, Point b, double tol = 1e-6) {
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
}

} // namespace

TEST(MapViewer, FullExtentZoomAndScaleText) {
    Fixture f;
    f.addBox("a", Extent::of(0, 0, 1000, 500));
    f.viewer.showFullExtent();
    // Both directions give the same zoom, 200 / 1000 and 100 / 500, so the box fills the window
    // with nothing left over on either side.
    EXPECT_DOUBLE_EQ(f.viewer.zoom(), 0.2);
    expectNear(f.viewer.center(), {500, 250});
    const Extent v = f.viewer.visibleExtent(); // no margin around the layers
    EXPECT_NEAR(v.xmin, 0, 1e-9);
    EXPECT_NEAR(v.xmax, 1000, 1e-9);
    EXPECT_NEAR(v.ymin, 0, 1e-9);

    // 0.2 pixels per metre at 96 dpi: 1 m on screen is 3779.5 pixels, so 1:18898
    EXPECT_EQ(f.viewer.scaleText(), "1:18898");
    // The spy is attached after showFullExtent(), so it counts just the one change made by the
    // scale text.
    QSignalSpy zoomed(&f.viewer, &MapViewer::zoomChanged);
    // The space after the colon must be accepted on input, while scaleText() gives the text back
    // without it.
    EXPECT_TRUE(f.viewer.setScaleText("1: 5000"));
    EXPECT_EQ(zoomed.count(), 1);
    EXPECT_EQ(f.viewer.scaleText(), "1:5000");
    // An inch is 0.0254 m, so 96 dpi is about 3779.5 pixels per metre of screen; divided by 5000
    // that is a zoom of about 0.756.
    EXPECT_NEAR(f.viewer.zoom(), 96 / 0.0254 / 5000, 1e-9);
    expectNear(f.viewer.center(), {500, 250});
    // Text that is no scale must be refused with false and leave the zoom alone, which the
    // unchanged 1:5000 below confirms.
    EXPECT_FALSE(f.viewer.setScaleText("abc"));
    EXPECT_FALSE(f.viewer.setScaleText(""));
    EXPECT_EQ(f.viewer.scaleText(), "1:5000");
    // At twice 3779.5 pixels per metre the map is larger than life, and the text turns round to
    // put the larger number first.
    f.viewer.setZoom(96 / 0.0254 * 2); // 2:1
    EXPECT_EQ(f.viewer.scaleText(), "2:1");
}

TEST(MapViewer, ExtentsThatMissTheMapAreIgnored) {
    Fixture f;
    // With no layers there is nothing for an extent to overlap, so the viewer keeps its starting
    // zoom of 1.
    f.viewer.setVisibleExtent(Extent::of(0, 0, 10, 10)); // empty map
    EXPECT_DOUBLE_EQ(f.viewer.zoom(), 1);
    f.addBox("a", Extent::of(0, 0, 1000, 500));
    f.viewer.showFullExtent();
    const double z = f.viewer.zoom();
    // This square lies wholly outside the box, which ends at 1000, 500.
    f.viewer.setVisibleExtent(Extent::of(5000, 5000, 6000, 6000));
    EXPECT_DOUBLE_EQ(f.viewer.zoom(), z);
    f.viewer.setVisibleExtent(Extent::of(0, 0, 0, 0)); // no size (the view ring's start)
    EXPECT_DOUBLE_EQ(f.viewer.zoom(), z);
    // The square is 200 m each way, so the height limits the zoom: 100 / 200 = 0.5 against 200 /
    // 200 = 1 for the width. The centre is that of the requested square and is not pulled back
    // into the box.
    f.viewer.setVisibleExtent(Extent::of(900, 400, 1100, 600)); // overlaps: taken
    EXPECT_DOUBLE_EQ(f.viewer.zoom(), 0.5);
    expectNear(f.viewer.center(), {1000, 500});
}

TEST(MapViewer, ZoomAtKeepsThePointUnderTheMouseAndScrollsByLines) {
    Fixture f;
    f.addBox("a", Extent::of(0, 0, 1000, 500));
    f.viewer.showFullExtent();
    // A point away from the window's centre is needed, as zooming about the centre would pass even
    // if the mouse position were ignored. At zoom 0.2 it stands for map point (150, 150): 30 / 0.2
    // from the left and 500 - 70 / 0.2 from the bottom.
    const QPointF mouse(30, 70);
    const Point before = f.viewer.screenToMap(mouse);
    f.viewer.zoomAt(mouse, 2);
    EXPECT_DOUBLE_EQ(f.viewer.zoom(), 0.4);
    expectNear(f.viewer.screenToMap(mouse), before);
    f.viewer.zoomAt(mouse, 0.5);
    expectNear(f.viewer.screenToMap(mouse), before);

    // The factors 2 and 0.5 cancel, so the zoom is 0.2 again and the steps below can be divided by
    // it.
    const Point c = f.viewer.center();
    // A step is 20 of the 200 pixels, or 100 m at this zoom.
    f.viewer.scrollLine(-1, 0); // a tenth of the width to the west
    expectNear(f.viewer.center(), {c.x - 20 / 0.2, c.y});
    // A step is 10 of the 100 pixels, or 50 m. Map y grows to the north, so a positive step raises
    // the centre's y.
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
    // The map follows the mouse, so the centre goes the other way. Ten pixels right and ten up are
    // 50 m each, which takes the centre from (500, 250) to (450, 200).
    expectNear(f.viewer.center(), {500 - 10 / 0.2, 250 - 10 / 0.2});
    ASSERT_EQ(pressed.count(), 1);
    // The signal carries map coordinates taken at the press, before the drag moved the view: pixel
    // (100, 50) was then the middle of the box.
    expectNear(pressed[0][0].value<Point>(), {500, 250});
    EXPECT_EQ(released.count(), 1);

    // Undoes the pan, so that the rectangle below is centred on (500, 250) again.
    f.viewer.showFullExtent();
    f.viewer.setMode(MapViewer::Mode::ZoomRect);
    QTest::mousePress(&f.viewer, Qt::LeftButton, {}, QPoint(50, 25));
    QTest::mouseMove(&f.viewer, QPoint(150, 75));
    QTest::mouseRelease(&f.viewer, Qt::LeftButton, {}, QPoint(150, 75));
    // The rectangle is 100 by 50 pixels in a window of 200 by 100, so the zoom doubles from 0.2 to
    // 0.4.
    EXPECT_NEAR(f.viewer.zoom(), 0.4, 1e-9); // the rectangle fills the window
    expectNear(f.viewer.center(), {500, 250});
    // towards the upper left: out by the diagonals' ratio (a quarter here)
    QTest::mousePress(&f.viewer, Qt::LeftButton, {}, QPoint(150, 75));
    QTest::mouseMove(&f.viewer, QPoint(100, 50));
    QTest::mouseRelease(&f.viewer, Qt::LeftButton, {}, QPoint(100, 50));
    // The drag covers 50 by 25 pixels, a quarter of the window's diagonal, so 0.4 becomes 0.1. The
    // direction of the drag alone decides between zooming in and out.
    EXPECT_NEAR(f.viewer.zoom(), 0.1, 1e-9);

    // smooth zoom: dragging up zooms in, Esc puts the zoom back
    f.viewer.setMode(MapViewer::Mode::SmoothZoom);
    QTest::mousePress(&f.viewer, Qt::LeftButton, {}, QPoint(100, 80));
    QTest::mouseMove(&f.viewer, QPoint(100, 30));
    EXPECT_GT(f.viewer.zoom(), 0.1);
    // Esc is sent while the button is still down, so the release that follows belongs to a
    // cancelled gesture and must not change the zoom again.
    QTest::keyClick(&f.viewer, Qt::Key_Escape);
    EXPECT_NEAR(f.viewer.zoom(), 0.1, 1e-9);
    QTest::mouseRelease(&f.viewer, Qt::LeftButton, {}, QPoint(100, 30));
    EXPECT_NEAR(f.viewer.zoom(), 0.1, 1e-9);
}

TEST(MapViewer, FlashesAShapeAndThenDrawsItAsBefore) {
    Fixture f;
    auto l = std::make_unique<VectorLayer>("pts");
    // The point sits at the centre of the box added below, which is pixel (100, 50) in the full
    // view.
    const Shape s = l->addPoint({500, 250});
    EXPECT_TRUE(f.model.add(std::move(l)).ok());
    f.addBox("a", Extent::of(0, 0, 1000, 500));
    f.viewer.showFullExtent();
    const QColor hl = f.viewer.selectionColor();
    // Each call grabs the widget, which paints it anew, so the lambda sees the current state of
    // the flash without waiting for a paint event.
    auto highlighted = [&] { return f.viewer.grab().toImage().pixelColor(100, 50) == hl; };
    EXPECT_FALSE(highlighted());
    f.viewer.flashShape(s, 1, 30);
    EXPECT_TRUE(highlighted());
    // Polls instead of sleeping for a fixed time, since timers may fire late on a busy machine. It
    // gives up after 100 waits of 20 ms, about two seconds.
    for (int i = 0; i < 100 && highlighted(); ++i)
        QTest::qWait(20); // two pauses of 30 ms, then gone
    EXPECT_FALSE(highlighted());
}

TEST(MapViewer, PannedFrameEqualsAFreshlyDrawnOne) {
    Fixture f;
    auto pts = std::make_unique<VectorLayer>("pts");
    auto lines = std::make_unique<VectorLayer>("lines");
    // The fixed seed gives the same points on every run, so a difference in pixels can be
    // reproduced.
    QRandomGenerator rng(7);
    std::vector<Point> track;
    for (int i = 0; i < 3000; ++i) {
        const Point p{rng.bounded(1000.0), rng.bounded(500.0)};
        pts->addPoint(p);
        track.push_back(p);
        // Every 30 points become one line, so the 3000 points also make 100 lines, and 3000
        // divides evenly with none left over.
        if (track.size() == 30) {
            lines->addShape(ShapeType::Line, track);
            track.clear();
        }
    }
    lines->sections().front().line.width = 2;
    // The section was edited through a reference, so the layer has to be told about it.
    lines->sectionsChanged();
    EXPECT_TRUE(f.model.add(std::move(lines)).ok());
    EXPECT_TRUE(f.model.add(std::move(pts)).ok());
    // A selected shape brings the highlight into the comparison as well.
    f.model.layer("pts")->setSelected(5, true);
    f.viewer.resize(300, 200);
    // 300 by 200 m in a window of 300 by 200 pixels gives a zoom of 1.
    f.viewer.setVisibleExtent(Extent::of(200, 100, 500, 300));
    (void)f.viewer.frame();
    // Moves the view by whole pixels, 37 to the east and 21 to the south, so the frame drawn just
    // before can be shifted and only the uncovered strips drawn. A fraction of a pixel would put
    // old and new content on different grids.
    f.viewer.setCenter(
        {f.viewer.center().x + 37 / f.viewer.zoom(), f.viewer.center().y - 21 / f.viewer.zoom()});
    const QImage patched = f.viewer.frame();

    // This viewer has no earlier frame to reuse, so it must draw the whole view. It takes zoom and
    // centre directly instead of an extent, which gives it exactly the same numbers as the panned
    // viewer.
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
    VectorLayer* pts = f.model.add(std::move(l)).take();
    f.addBox("a", Extent::of(0, 0, 1000, 500));
    f.viewer.showFullExtent(); // 0.2 px per m: 5 pixels are 25 m
    // The point is 20 m away, which is 4 pixels and within the limit of 5; the next probe is 30 m
    // or 6 pixels away and misses.
    EXPECT_TRUE(f.viewer.locate(pts, {120, 100}, 5));
    EXPECT_FALSE(f.viewer.locate(pts, {130, 100}, 5));
    // A hidden layer is not hit even when it is passed in by name, at the same place that was
    // found before.
    pts->setVisible(false);
    EXPECT_FALSE(f.viewer.locate(pts, {120, 100}, 5));
}

TEST(MapViewer, EditorAddsInsertsMovesAndDeletesVertices) {
    Fixture f;
    f.addBox("a", Extent::of(0, 0, 1000, 500));
    auto m = std::make_unique<VectorLayer>("Warstwa pomocnicza 1");
    m->setInternal(true);
    VectorLayer* meas = f.model.add(std::move(m)).take();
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
    // The vertices are at x = 20, 120 and 180 pixels on one row, so the length is 160 pixels or
    // 800 m. It is read from the layer's shape, which shows that the editor writes its vertices
    // through to the layer.
    EXPECT_NEAR(meas->shape(0).length(), 160 / 0.2, 1e-6);
    click({60, 52}); // without Ctrl: between the two nearest
    ASSERT_EQ(ed.vertices().size(), 4u);
    // The click at x = 60 falls between the vertices at 20 and 120, so the new one gets index 1
    // and the later ones move up.
    expectNear(ed.vertices()[1], f.viewer.screenToMap(QPointF(60, 52)));
    // The last vertex goes, which leaves those at x = 20, 60 and 120; the drag below therefore
    // takes hold of index 2.
    click({180, 50}); // on a vertex: deleted
    ASSERT_EQ(ed.vertices().size(), 3u);
    // dragging a vertex moves it
    QTest::mousePress(&f.viewer, Qt::LeftButton, {}, QPoint(120, 50));
    QTest::mouseMove(&f.viewer, QPoint(120, 80));
    QTest::mouseRelease(&f.viewer, Qt::LeftButton, {}, QPoint(120, 80));
    ASSERT_EQ(ed.vertices().size(), 3u);
    expectNear(ed.vertices()[2], f.viewer.screenToMap(QPointF(120, 80)));
    // At least one signal for each step so far: the start, two vertices added, one inserted, one
    // deleted and one moved.
    EXPECT_GE(changed.count(), 6);
    // Esc ends the drawing
    QTest::keyClick(&f.viewer, Qt::Key_Escape);
    EXPECT_FALSE(ed.isEditing());
    // removing the layer while editing leaves nothing dangling
    ed.startShape(meas, ShapeType::Polygon, {10, 10});
    // After this call the pointer meas must not be used; the editor has to let go of the shape by
    // itself.
    f.model.remove(meas);
    EXPECT_FALSE(ed.isEditing());
}

TEST(MapViewer, PrintsIntoAnyPainterAndCallsTheAfterPaintHook) {
    Fixture f;
    auto l = std::make_unique<VectorLayer>("pts");
    l->addPoint({500, 250});
    l->sections().front().marker.color = QColor(0, 0, 255);
    l->sectionsChanged();
    EXPECT_TRUE(f.model.add(std::move(l)).ok());
    f.addBox("a", Extent::of(0, 0, 1000, 500));
    // Layers are drawn from index 0 upwards. The box was added second, so it is moved to the
    // bottom to keep it from covering the point.
    f.model.move(1, 0);
    QImage page(400, 200, QImage::Format_ARGB32_Premultiplied);
    page.fill(Qt::white);
    QPainter p(&page);
    // The page is twice the window's size, so the box is printed at 0.4 pixels per metre and the
    // point lands at (200, 100), whatever view the widget itself has.
    f.viewer.printTo(p, QRectF(0, 0, 400, 200), Extent::of(0, 0, 1000, 500), 0);
    // Painting must be finished before pixels are read from the page.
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
    // A lower bound, because the number of paints that a grab causes is not what is tested.
    EXPECT_GE(hooks, 1);
    EXPECT_EQ(shot.pixelColor(100, 50).blue(), 255);
}

TEST(MapViewer, SectionsOnTheSelectionFollowItInTheCachedFrame) {
    Fixture f;
    auto l = std::make_unique<VectorLayer>("pts");
    l->addPoint({250, 250});
    l->addPoint({750, 250});
    // A copy of the first section, so it keeps those settings and differs only in what is set
    // below. Fill and outline share one colour, so the middle pixel is green whichever of them
    // covers it.
    Section sel = l->sections().front();
    sel.query = "GIS_SELECTED = TRUE";
    sel.marker.color = sel.marker.outlineColor = QColor(0, 150, 0);
    sel.marker.size = 6;
    l->sections().push_back(sel);
    l->sectionsChanged();
    VectorLayer* pts = f.model.add(std::move(l)).take();
    f.addBox("a", Extent::of(0, 0, 1000, 500));
    f.model.move(1, 0);
    f.viewer.showFullExtent();
    RenderOptions o = f.viewer.renderer().options();
    o.drawSelection = false; // no highlight: only the sections draw
    f.viewer.renderer().setOptions(o);
    const QColor green(0, 150, 0);
    // The points lie at pixels (50, 50) and (150, 50). This first call also fills the cache, so
    // the checks after it fail if a change of selection leaves the old frame in use.
    EXPECT_NE(f.viewer.frame().pixelColor(50, 50), green);
    pts->setSelected(0, true);
    EXPECT_EQ(f.viewer.frame().pixelColor(50, 50), green);
    EXPECT_NE(f.viewer.frame().pixelColor(150, 50), green);
    // Moves the selection to the other point: the first must lose its green marker, not only the
    // second gain one.
    pts->clearSelection();
    pts->setSelected(1, true);
    EXPECT_NE(f.viewer.frame().pixelColor(50, 50), green);
    EXPECT_EQ(f.viewer.frame().pixelColor(150, 50), green);
}

namespace {

// Dense generated layers with every kind of marker, translucent colours,
// thick and thin tracks and hatched areas, sections chosen by a field.
void addDenseLayers(MapModel& model) {
    QRandomGenerator rng(11);
    auto areas = std::make_unique<VectorLayer>("areas");
    for (int i = 0; i < 40; ++i) {
        const double x = rng.bounded(900.0), y = rng.bounded(400.0), w = 20 + rng.bounded(80.0);
        const Point ring[] = {{x, y}, {x + w, y}, {x + w, y + w}, {x, y + w}, {x, y}};
        areas->addShape(ShapeType::Polygon, ring);
    }
    areas->sections().front().area.pattern = AreaPattern::DiagonalCross;
    areas->sections().front().area.color = QColor(0, 120, 0);
    areas->sectionsChanged();

    auto lines = std::make_unique<VectorLayer>("lines");
    lines->addField("K", FieldType::Text, 4);
    auto pts = std::make_unique<VectorLayer>("pts");
    pts->addField("K", FieldType::Text, 4);
    const char* kinds[] = {"a", "b", "c", "d", "e", "f"};
    // Sixty tracks of 400 points make 24000 points, and t % 6 gives each of the six kinds ten
    // tracks.
    for (int t = 0; t < 60; ++t) {
        std::vector<Point> track;
        Point p{rng.bounded(1000.0), rng.bounded(500.0)};
        const QString k = kinds[t % 6];
        for (int i = 0; i < 400; ++i) {
            // steps well below a pixel and now and then a jump, as GPS tracks go
            p.x += (rng.generateDouble() - 0.5) * (i % 50 == 0 ? 40 : 1.5);
            p.y += (rng.generateDouble() - 0.5) * (i % 50 == 0 ? 40 : 1.5);
            track.push_back(p);
            // Column 0 is K, the only field added to the layer.
            pts->setValue(pts->addPoint(p).index(), 0, Value(k));
        }
        lines->setValue(lines->addShape(ShapeType::Line, track).index(), 0, Value(k));
    }
    auto& ls = lines->sections();
    // Grey is for the tracks of kinds d, e and f, which get no section of their own below.
    ls.front().line.color = QColor(90, 90, 90);
    const struct {
        const char* kind;
        QColor color;
        int width;
    } lineKinds[] = {
        {"a", QColor(255, 0, 0), 1}, {"b", QColor(0, 0, 255, 128), 3}, {"c", QColor(0, 160, 0), 2}};
    for (const auto& lk : lineKinds) {
        // Taken by value: a reference to the first section could dangle once push_back makes the
        // list grow.
        Section s = ls.front();
        s.query = QString("K = '%1'").arg(lk.kind);
        s.line.color = lk.color;
        s.line.width = lk.width;
        ls.push_back(s);
    }
    lines->sectionsChanged();

    auto& ps = pts->sections();
    // One-pixel boxes for kind f, the only kind without a point section below.
    ps.front().marker = MarkerParams{QColor(200, 0, 200), QColor(), MarkerStyle::Box, 1, true};
    const struct {
        const char* kind;
        MarkerStyle style;
        int size;
        QColor fill, outline;
    } markerKinds[] = {
        {"a", MarkerStyle::Box, 5, QColor(0, 0, 255), QColor(0, 0, 0)},
        {"b", MarkerStyle::Circle, 6, QColor(255, 128, 0, 140), QColor(0, 0, 0)},
        {"c", MarkerStyle::Cross, 7, QColor(0, 128, 128), QColor()},
        {"d", MarkerStyle::TriangleUp, 8, QColor(255, 255, 0), QColor(80, 0, 0)},
        {"e", MarkerStyle::Box, 1, QColor(0, 0, 0, 100), QColor()},
    };
    for (const auto& mk : markerKinds) {
        Section s = ps.front();
        s.query = QString("K = '%1'").arg(mk.kind);
        s.marker = MarkerParams{mk.fill, mk.outline, mk.style, mk.size, true};
        ps.push_back(s);
    }
    pts->sectionsChanged();
    EXPECT_TRUE(model.add(std::move(areas)).ok());
    EXPECT_TRUE(model.add(std::move(lines)).ok());
    EXPECT_TRUE(model.add(std::move(pts)).ok());
}

} // namespace

// Large batches of points are walked on worker threads: the frame is the same
// as with the one-thread walk, aliased or not, whole or in bands, and when
// panned (the strips drawn alone).
TEST(MapViewer, PointsWalkedOnWorkersDrawTheSameFrame) {
    for (const bool aa : {false, true})
        for (const int threads : {1, 4}) {
            SCOPED_TRACE(
                QString("%1, %2 threads").arg(aa ? "antialiased" : "aliased").arg(threads).toStdString());
            std::vector<QImage> frames[2]; // one-thread walk, walk on workers
            // Each pass has its own fixture, so no cached frame carries over from one way of
            // walking to the other.
            for (int k = 0; k < 2; ++k) {
                Fixture f;
                addDenseLayers(f.model);
                f.viewer.resize(420, 300);
                RenderOptions o = f.viewer.renderer().options();
                o.antialias = aa;
                // The threshold decides the path: 2^30 is far above the 24000 points, so the first
                // pass stays on one thread, while 64 is far below and sends the second pass to the
                // workers.
                o.parallelWalkShapes = k == 0 ? std::size_t(1) << 30 : 64;
                o.walkThreads = 4;
                f.viewer.renderer().setOptions(o);
                f.viewer.setRenderThreads(threads);
                for (const Extent& e : {Extent::of(0, 0, 1000, 500), Extent::of(300, 150, 500, 300)}) {
                    f.viewer.setVisibleExtent(e);
                    frames[k].push_back(f.viewer.frame());
                    const Point c = f.viewer.center();
                    // A pan of whole pixels, 30 to the east and 20 to the south, so the next frame
                    // can reuse the last one. Each pass thus stores four images: a whole and a
                    // panned one for each extent.
                    f.viewer.setCenter({c.x + 30 / f.viewer.zoom(), c.y - 20 / f.viewer.zoom()});
                    frames[k].push_back(f.viewer.frame());
                }
            }
            ASSERT_EQ(frames[0].size(), frames[1].size());
            for (std::size_t i = 0; i < frames[0].size(); ++i)
                EXPECT_TRUE(frames[0][i] == frames[1][i]) << "frame " << i;
        }
}

// The viewer's frame (marker pixels set directly in the image; layers and
// bands of rows drawn side by side) against the plain drawing: each layer
// through QPainter alone into one image, composed on white. On one thread
// the two are identical; bands differ only where QPainter cuts a line or an
// outline at a band's edge and its rasterisation steps a pixel differently.
TEST(MapViewer, FastFrameEqualsThePlainDrawing) {
    for (const bool aa : {false, true})
        for (const int threads : {1, 4}) {
            SCOPED_TRACE(
                QString("%1, %2 threads").arg(aa ? "antialiased" : "aliased").arg(threads).toStdString());
            Fixture f;
            addDenseLayers(f.model);
            f.model.layer("areas")->setTransparency(60);
            f.viewer.resize(420, 300);
            RenderOptions o = f.viewer.renderer().options();
            o.antialias = aa;
            f.viewer.renderer().setOptions(o);
            f.viewer.setRenderThreads(threads);
            for (const Extent& e : {Extent::of(0, 0, 1000, 500), Extent::of(300, 150, 500, 300)}) {
                f.viewer.setVisibleExtent(e);
                const QImage fast = f.viewer.frame();

                RenderOptions plain = f.viewer.renderer().options();
                // The other options are copied from the viewer, antialiasing included, so the
                // direct pixel path is the only setting that differs.
                plain.rasterShortcuts = false;
                const Renderer reference(plain);
                // Read after setVisibleExtent(), so the reference is drawn with the very transform
                // of the frame it is compared with.
                const MapTransform t = f.viewer.transform();
                QImage ref(fast.size(), QImage::Format_ARGB32_Premultiplied);
                ref.fill(Qt::white);
                QPainter p(&ref);
                for (int k = 0; k < f.model.count(); ++k) {
                    QImage layer(fast.size(), QImage::Format_ARGB32_Premultiplied);
                    layer.fill(Qt::transparent);
                    QPainter lp(&layer);
                    reference.renderLayer(lp, *f.model.at(k), t);
                    lp.end();
                    // The value is a percentage used as opacity: 60 on the areas layer means 0.6,
                    // and 100 would be opaque.
                    p.setOpacity(f.model.at(k)->transparency() / 100.0);
                    p.drawImage(0, 0, layer);
                }
                p.end();
                ASSERT_EQ(fast.size(), ref.size());
                int diff = 0, drawn = 0;
                for (int y = 0; y < ref.height(); ++y)
                    for (int x = 0; x < ref.width(); ++x) {
                        diff += fast.pixel(x, y) != ref.pixel(x, y);
                        drawn += ref.pixel(x, y) != qRgb(255, 255, 255);
                    }
                // Two blank images would match as well, so at least a tenth of the view, 12600 of
                // 126000 pixels, must carry ink.
                EXPECT_GT(drawn, ref.width() * ref.height() / 10); // the layers do cover the view
                if (threads == 1)
                    EXPECT_EQ(diff, 0);
                else
                    EXPECT_LE(diff, ref.width() * ref.height() / 1000);
            }
        }
}

TEST(MapViewer, HeldRedrawsShowTheLastFrameUntilTheLastHoldEnds) {
    Fixture f;
    f.addBox("a", Extent::of(0, 0, 1000, 500));
    f.viewer.showFullExtent();
    auto inked = [&](int x, int y) {
        return f.viewer.grab().toImage().pixelColor(x, y) != QColor(Qt::white);
    };
    // Makes sure that the box marks this pixel at all; otherwise the later check for an empty one
    // would prove nothing.
    ASSERT_TRUE(inked(50, 50));
    {
        // Two holds on the same map, released in reverse order at the end of the block. Redraws
        // have to be counted, because the end of the inner hold alone must not resume painting.
        MapModel::RedrawHold outer(f.model);
        MapModel::RedrawHold inner(f.model);
        EXPECT_TRUE(f.viewer.isPaintingSuspended());
        f.model.layer("a")->clearShapes();
        // The change is announced during the hold, so the viewer has to remember it and draw it
        // once the hold ends.
        f.model.notifyLayerChanged(f.model.layer("a"));
        EXPECT_TRUE(inked(50, 50)); // still the frame from before
    }
    EXPECT_FALSE(f.viewer.isPaintingSuspended());
    EXPECT_FALSE(inked(50, 50));

    // a viewer given a held map waits too, and a map gone while held lets it go
    auto held = std::make_unique<MapModel>();
    // Held by a plain call with no matching release, so that the map is destroyed while the hold
    // still counts.
    held->holdRedraws();
    MapViewer other;
    other.setModel(held.get());
    EXPECT_TRUE(other.isPaintingSuspended());
    held.reset();
    EXPECT_FALSE(other.isPaintingSuspended());
}

TEST(MapViewer, ASeasonOfLayersSharesImagesAndDrawsAsLayerByLayer) {
    // a thousand merged layers would take an image each; runs of them share one
    Fixture f;
    f.viewer.resize(300, 200);
    QRandomGenerator rng(5);
    for (int k = 0; k < 70; ++k) {
        auto l = std::make_unique<VectorLayer>(QString("dzien_%1").arg(k));
        for (int i = 0; i < 6; ++i) {
            // A square ends below 900 + 150 and 400 + 150, so the extent of 1050 by 550 set
            // further down shows all of them whole.
            const double x = rng.bounded(900.0), y = rng.bounded(400.0), w = 30 + rng.bounded(120.0);
            const Point ring[] = {{x, y}, {x + w, y}, {x + w, y + w}, {x, y + w}, {x, y}};
            l->addShape(ShapeType::Polygon, ring);
        }
        // 37 and 360 share no factor, so the 70 layers get 70 different hues and a wrong drawing
        // order shows up in the colours.
        l->sections().front().area.color = QColor::fromHsv(k * 37 % 360, 200, 220);
        l->sectionsChanged();
        ASSERT_TRUE(f.model.add(std::move(l)).ok());
    }
    f.model.at(20)->setTransparency(50);  // drawn alone, composed translucent
    f.model.at(33)->setSelected(0, true); // its highlight drawn right above it
    f.viewer.setVisibleExtent(Extent::of(0, 0, 1050, 550));

    // Builds the expected picture with one image per layer and pass, from the bottom up, and
    // compares it with the viewer's frame. It reads the model afresh on each call, so it can be
    // used again after the layers have changed.
    auto expectLayerByLayer = [&](const char* when) {
        SCOPED_TRACE(when);
        const QImage frame = f.viewer.frame();
        const MapTransform t = f.viewer.transform();
        const Renderer& r = f.viewer.renderer();
        QImage ref(frame.size(), QImage::Format_ARGB32_Premultiplied);
        ref.fill(Qt::white);
        QPainter p(&ref);
        for (int k = 0; k < f.model.count(); ++k) {
            const VectorLayer& l = *f.model.at(k);
            if (!l.isVisible()) continue;
            // The highlight follows its own layer's features directly, so the layers above still
            // cover it.
            for (const unsigned pass : {unsigned(Renderer::Features), unsigned(Renderer::Selection)}) {
                if (pass == Renderer::Selection && l.selectedCount() == 0) continue;
                QImage img(frame.size(), QImage::Format_ARGB32_Premultiplied);
                img.fill(Qt::transparent);
                QPainter lp(&img);
                r.renderLayer(lp, l, t, pass);
                lp.end();
                // The layer's opacity applies to its features only; the highlight is always
                // composed at full strength.
                p.setOpacity(pass == Renderer::Features ? l.transparency() / 100.0 : 1.0);
                p.drawImage(0, 0, img);
            }
        }
        p.end();
        int off = 0;
        for (int y = 0; y < ref.height(); ++y)
            for (int x = 0; x < ref.width(); ++x) {
                const QRgb a = frame.pixel(x, y), b = ref.pixel(x, y);
                // Layers drawn into a shared image round their 8-bit colours at other points than
                // layers composed one by one, so a channel may be off by 2; no pixel may differ by
                // more.
                off += std::abs(qRed(a) - qRed(b)) > 2 || std::abs(qGreen(a) - qGreen(b)) > 2 ||
                       std::abs(qBlue(a) - qBlue(b)) > 2;
            }
        EXPECT_EQ(off, 0);
    };
    expectLayerByLayer("first drawing");
    // a layer inside a shared run changes, another is hidden, a third removed
    f.model.at(41)->sections().front().area.color = Qt::black;
    f.model.at(41)->sectionsChanged();
    f.model.at(42)->setVisible(false);
    // Comes last because removal shifts the later layers down by one: the former layer 44 is now
    // at index 43.
    f.model.remove(f.model.at(43));
    expectLayerByLayer("after changes inside a run");
}
