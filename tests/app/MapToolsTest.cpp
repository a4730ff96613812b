// The main window's map tools driven with real key and mouse events: the
// attribute table, measuring, direction arrows, the scale box, the legend's
// splitter.
#include "app/AttributeTablePanel.h"
#include "app/FileChooser.h"
#include "app/Measuring.h"
#include "app/TdlgAreaDistance.h"
#include "app/TfrmTrakvis.h"
#include "common/RecordingMessages.h"
#include "common/TestUtil.h"
#include "gis/MapModel.h"
#include "gis/ShapefileWriter.h"
#include "gis/VectorLayer.h"
#include "gisui/AttributeTableModel.h"
#include "gisui/DirectionArrows.h"
#include "gisui/FrozenColumnTable.h"
#include "gisui/Legend.h"
#include "gisui/MapViewer.h"
#include "merge/CoordinateSystems.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDockWidget>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace trakvis;

namespace {

// Works the map tools of a shown main window with synthetic keys and mouse events, then checks the
// viewer, the table, the read-out and the rendered pixels. Each test builds a Window, fills the
// map with small layers of known geometry, mostly made in memory, and zooms or sets the scale so
// that the results can be worked out by hand. The map owns the layers, so layer pointers hold only
// until acMapClear. This chooser answers an open with next, which must be set before acOpen is
// triggered, and treats each save as cancelled.
class ChosenFiles final : public app::FileChooser {
public:
    QStringList openFiles(QWidget*, const app::FileDialogOptions&) override { return next; }
    QString saveFile(QWidget*, const app::FileDialogOptions&) override { return {}; }
    QStringList next;
};

// The window is declared last and so destroyed first, because it points to msgs and files until
// its end.
struct Window {
    QTemporaryDir dir;
    RecordingMessages msgs;
    ChosenFiles files;
    std::unique_ptr<TfrmTrakvis> w;

    Window() {
        TfrmTrakvis::Options o;
        o.appDir = dir.path();
        o.messages = &msgs;
        o.fileChooser = &files;
        o.startupChooser = false;
        w = std::make_unique<TfrmTrakvis>(o);
        w->resize(1000, 700);
        w->show();
        w->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    }
    gis::MapViewer& viewer() { return w->viewer(); }
    QAction* action(const char* name) { return w->findChild<QAction*>(QLatin1String(name)); }
    // Ownership passes to the map; the pointer given back is only borrowed and must not be used
    // after the layers are cleared.
    gis::VectorLayer* add(std::unique_ptr<gis::VectorLayer> l) {
        return w->mapModel().add(std::move(l)).take();
    }
    // Two east-running lines of 1000 m and 40 m with a field.
    gis::VectorLayer* addLines(const QString& name) {
        auto l = std::make_unique<gis::VectorLayer>(name);
        l->setSupportedTypes(gis::CanLine);
        const int f = l->addField("TLV_USER", gis::FieldType::Text, 20);
        // The second line lies at y = 500, far from the first, so a map that shows only one of
        // them is easy to tell by its centre.
        const gis::Point a[] = {{0, 0}, {1000, 0}}, b[] = {{0, 500}, {40, 500}};
        l->addShape(gis::ShapeType::Line, a).setValue(f, gis::Value(QStringLiteral("Kowalski")));
        l->addShape(gis::ShapeType::Line, b).setValue(f, gis::Value(QStringLiteral("Nowak")));
        return add(std::move(l));
    }
    QPoint pixelOf(gis::Point p) { return viewer().mapToScreen(p).toPoint(); }
    // Delivers the move directly to the viewer without touching the real cursor. No button is
    // held, so it counts as hovering, not dragging.
    void moveTo(QPoint pos) {
        QMouseEvent me(QEvent::MouseMove, QPointF(pos), QPointF(viewer().mapToGlobal(pos)), Qt::NoButton,
                       Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(&viewer(), &me);
    }
    void click(QPoint pos, Qt::KeyboardModifiers mods = {}) {
        // The viewer sees the pointer arrive before the press, as it would with a real mouse.
        moveTo(pos);
        QTest::mouseClick(&viewer(), Qt::LeftButton, mods, pos);
    }
    // Rendering through grab() also repaints the viewer, so anything set while drawing is up to
    // date afterwards. The colours are compared whole, alpha included, so a translucent colour
    // would not match an opaque image.
    int pixelsOf(const QColor& c) {
        const QImage img = viewer().grab().toImage();
        int n = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                n += img.pixelColor(x, y) == c;
        return n;
    }
};

// Uses the default locale. The literal texts in the tests, such as "150,0000", need that locale to
// have a decimal comma.
QString fourDecimals(double v) {
    return QLocale().toString(v, 'f', 4);
}

} // namespace

TEST(MapTools, ScaleBoxTakesDigitsBackspaceAndEnterFromTheKeyboard) {
    Window win;
    win.addLines("lines");
    win.action("acZoomAll")->trigger();
    QComboBox* box = win.w->scaleBox();
    box->setFocus();
    // With the whole text selected, the first digit replaces the old scale instead of being added
    // to it.
    box->lineEdit()->selectAll();
    // keys go to the box, as the keyboard delivers them
    QTest::keyClicks(box, "12 a,50x");
    // The space, the letters and the comma are dropped one by one, leaving 1, 2, 5 and 0.
    EXPECT_EQ(box->currentText(), QStringLiteral("1250"));
    QTest::keyClick(box, Qt::Key_Backspace);
    EXPECT_EQ(box->currentText(), QStringLiteral("125"));
    QTest::keyClick(box, Qt::Key_Return); // not one of the list's items
    EXPECT_EQ(win.viewer().scaleText(), QStringLiteral("1:125"));
    // Enter hands the focus back to the map, which is why the box has to be focused again before
    // the next typing.
    EXPECT_TRUE(win.viewer().hasFocus());
    box->setFocus();
    box->lineEdit()->selectAll();
    QTest::keyClicks(box, "7777");
    // Key_Enter is the key of the number pad, Key_Return the main one; both must apply the scale.
    QTest::keyClick(box, Qt::Key_Enter);
    EXPECT_EQ(win.viewer().scaleText(), QStringLiteral("1:7777"));
    EXPECT_EQ(box->currentText(), QStringLiteral("7777"));
    // Pasted text other than digits does not get in either.
    box->lineEdit()->selectAll();
    box->lineEdit()->insert(QStringLiteral("1:500"));
    EXPECT_NE(box->currentText(), QStringLiteral("1:500"));
    EXPECT_TRUE(win.msgs.messages.isEmpty());
}

TEST(MapTools, AttributeTableFollowsTheLegendAndZoomsToTheChosenRow) {
    Window win;
    gis::VectorLayer* lines = win.addLines("lines");
    auto plots = std::make_unique<gis::VectorLayer>("plots");
    plots->setSupportedTypes(gis::CanPolygon);
    plots->addField("DZIALKA", gis::FieldType::Text, 10);
    const gis::Point ring[] = {{0, 0}, {100, 0}, {100, 100}, {0, 100}};
    plots->addShape(gis::ShapeType::Polygon, ring);
    gis::VectorLayer* plotLayer = win.add(std::move(plots));
    win.action("acZoomAll")->trigger();
    trakvis::AttributeTablePanel& table = win.w->attributeTable();
    QDockWidget& dock = table.dock();

    // Hidden at start; no layer chosen: nothing happens.
    EXPECT_FALSE(dock.isVisible());
    win.action("acTabela")->trigger();
    EXPECT_FALSE(dock.isVisible());

    // One of the two lines is selected before the table opens, so the title has a selection count
    // other than zero to show.
    lines->setSelected(0, true);
    win.w->legend().setChosenLayer(lines);
    win.action("acTabela")->trigger();
    ASSERT_TRUE(dock.isVisible());
    EXPECT_EQ(dock.windowTitle(),
              QStringLiteral("Tabela warstwy [lines]  ::  Liczba obiektów [2]  ::  W selekcji [1]"));
    gis::FrozenColumnTable& grid = table.view();
    // Computed columns come before the layer's own fields. The third depends on the shapes, length
    // for lines and area for polygons, so the single field is at index 3.
    EXPECT_EQ(table.model().columnNames(),
              QStringList({"GIS_UID", "GIS_SELECTED", "GIS_LENGTH", "TLV_USER"}));
    EXPECT_TRUE(grid.frozenView()->isVisible());
    EXPECT_EQ(grid.columnWidth(0), 50);
    EXPECT_EQ(grid.columnWidth(3), 70);
    EXPECT_EQ(grid.rowHeight(0), 16);

    // Another vector layer chosen while open: refilled.
    win.w->legend().setChosenLayer(plotLayer);
    EXPECT_EQ(dock.windowTitle(),
              QStringLiteral("Tabela warstwy [plots]  ::  Liczba obiektów [1]  ::  W selekcji [0]"));
    EXPECT_EQ(table.model().columnNames()[2], QStringLiteral("GIS_AREA"));
    // The ring is a square of 100 m by 100 m, hence 10000.
    EXPECT_EQ(table.model().text(0, 2), QStringLiteral("10000"));

    // A click on a row of a line: the map shows that line exactly and flashes it.
    win.w->legend().setChosenLayer(lines);
    QTest::qWait(300); // a flash of an earlier choice is over
    const QRect cell = grid.visualRect(table.model().index(1, 3));
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, cell.center());
    // The second line runs from x = 0 to 40 and has no height, so its width alone decides the
    // zoom. How much is seen above and below depends on the window's shape; only the vertical
    // centre is fixed.
    const gis::Extent v = win.viewer().visibleExtent();
    EXPECT_NEAR(v.xmin, 0, 1e-6);
    EXPECT_NEAR(v.xmax, 40, 1e-6);
    EXPECT_NEAR(v.center().y, 500, 1e-6);
    EXPECT_EQ(table.model().activeRow(), 1);
    EXPECT_EQ(table.model().data(table.model().index(1, 2), Qt::BackgroundRole).value<QColor>(),
              QColor(252, 218, 154));
    const QColor flash = win.viewer().selectionColor();
    // Must follow the click closely, as the first flash lasts only 100 ms.
    EXPECT_GT(win.pixelsOf(flash), 0);
    // Two rounds of 100 ms on and 100 ms off take 400 ms; the other 50 ms are slack for the
    // timers.
    QTest::qWait(450); // twice 100 ms on and 100 off
    EXPECT_EQ(win.pixelsOf(flash), 0);

    // Typing into a cell stays in the table.
    QTest::keyClicks(&grid, "Zmiana");
    // If typing had opened a cell editor, it would have the focus, and Tab sent to it would commit
    // the text. Sending the key there makes the check below a real one.
    QTest::keyClick(grid.focusWidget() ? grid.focusWidget() : &grid, Qt::Key_Tab);
    EXPECT_EQ(lines->shape(1).text("TLV_USER"), QStringLiteral("Nowak"));

    // Removing the layer empties the table.
    win.action("acMapClear")->trigger();
    EXPECT_EQ(table.model().columnCount(), 0);
    EXPECT_EQ(table.model().rowCount(), 0);
}

TEST(MapTools, TableRowOfAPointCentresTheMapAtItsScale) {
    Window win;
    auto pts = std::make_unique<gis::VectorLayer>("pts");
    pts->setSupportedTypes(gis::CanPoint);
    pts->addPoint({100, 100});
    pts->addPoint({900, 700});
    gis::VectorLayer* l = win.add(std::move(pts));
    win.action("acZoomAll")->trigger();
    // Read after zooming to all, as the value that choosing a point must leave alone: a point has
    // no extent to zoom to, so the map is only moved.
    const double zoom = win.viewer().zoom();
    win.w->legend().setChosenLayer(l);
    win.action("acTabela")->trigger();
    trakvis::AttributeTablePanel& table = win.w->attributeTable();
    // Points have neither length nor area, and this layer has no fields, so only the two general
    // columns remain.
    EXPECT_EQ(table.model().columnNames(), QStringList({"GIS_UID", "GIS_SELECTED"}));
    EXPECT_FALSE(table.view().frozenView()->isVisible()); // no fields, no fixed column
    const QRect cell = table.view().visualRect(table.model().index(1, 1));
    QTest::mouseClick(table.view().viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_DOUBLE_EQ(win.viewer().zoom(), zoom);
    EXPECT_NEAR(win.viewer().center().x, 900, 1e-6);
    EXPECT_NEAR(win.viewer().center().y, 700, 1e-6);
    // With no CurrentLayer a chosen row says so.
    table.chooseRow(0);
    EXPECT_TRUE(win.msgs.messages.isEmpty());
    win.action("acMapClear")->trigger();
    table.chooseRow(0);
    EXPECT_EQ(win.msgs.messages, QStringList{trakvis::AttributeTablePanel::noActiveLayerText()});
}

TEST(MapTools, RulerFollowsTheEditorRules) {
    Window win;
    win.addLines("lines");
    win.action("acZoomAll")->trigger();
    win.viewer().setZoom(1); // one pixel a metre
    win.action("acToolRulerNew")->trigger();
    EXPECT_TRUE(win.action("acToolRulerNew")->isChecked());
    gis::VectorLayer* layer = win.w->mapModel().layer(QStringLiteral("Warstwa pomocnicza 1"));
    ASSERT_NE(layer, nullptr);
    EXPECT_TRUE(layer->isInternal());
    EXPECT_EQ(layer->transparency(), 80);
    EXPECT_EQ(layer->sections().front().line.pattern, gis::LinePattern::DashDot);
    EXPECT_EQ(layer->sections().front().line.color, QColor(255, 0, 0));
    // The measuring layer is part of the map but internal, so the legend does not list it.
    EXPECT_FALSE(win.w->legend().listedLayers().contains(layer));
    trakvis::TdlgAreaDistance* readout = win.w->measuring().window();
    ASSERT_NE(readout, nullptr);
    EXPECT_TRUE(readout->isVisible());
    EXPECT_EQ(readout->windowTitle(), QStringLiteral("Pomiary: długość, powierzchnia"));
    EXPECT_EQ(readout->distanceBox()->text(), QStringLiteral("0,0000"));
    EXPECT_FALSE(readout->areaBox()->isEnabled());

    // The first two points are 150 pixels apart, which at this zoom is 150 m. The third lies
    // halfway between them and 20 pixels to the side.
    const QPoint a(200, 300), b(350, 300), c(275, 320);
    win.click(a);
    win.click(b, Qt::ControlModifier); // after the last vertex
    EXPECT_EQ(readout->distanceBox()->text(), QStringLiteral("150,0000"));
    EXPECT_EQ(readout->areaBox()->text(), QStringLiteral("0,0000"));
    EXPECT_FALSE(readout->areaBox()->isEnabled());
    win.click(c); // without Ctrl: between the two nearest
    // The new vertex splits the line into two equal parts of about 77.62 m, together about 155.24
    // m. Added at the end instead, it would have given about 227.62 m.
    EXPECT_EQ(readout->distanceBox()->text(), fourDecimals(2 * std::hypot(75.0, 20.0)));
    win.click(c); // on a vertex: deleted
    EXPECT_EQ(readout->distanceBox()->text(), QStringLiteral("150,0000"));
    // Adding and deleting vertices has changed one and the same shape, not made new ones.
    ASSERT_EQ(layer->liveCount(), 1u);

    // Esc ends it: shape gone, select tool, the window keeps its values.
    QTest::keyClick(&win.viewer(), Qt::Key_Escape);
    EXPECT_EQ(layer->liveCount(), 0u);
    EXPECT_TRUE(win.action("acSelWskaz")->isChecked());
    EXPECT_FALSE(win.viewer().editor().isEditing());
    ASSERT_NE(win.w->measuring().window(), nullptr);
    // The read-out pointer is used after Esc, which is valid only because ending the measurement
    // this way leaves the window open.
    EXPECT_EQ(readout->distanceBox()->text(), QStringLiteral("150,0000"));
}

TEST(MapTools, AreaToolAndClosingTheReadOut) {
    Window win;
    win.addLines("lines");
    win.action("acZoomAll")->trigger();
    win.viewer().setZoom(1);
    win.action("acToolAreaNew")->trigger();
    EXPECT_TRUE(win.action("acToolAreaNew")->isChecked());
    trakvis::TdlgAreaDistance* readout = win.w->measuring().window();
    ASSERT_NE(readout, nullptr);
    const QPoint corners[] = {{200, 200}, {300, 200}, {300, 300}, {200, 300}};
    // Ctrl adds each corner after the last one, so the square keeps its order; by the nearest-edge
    // rule the outline could turn out differently.
    for (const QPoint& p : corners)
        win.click(p, Qt::ControlModifier);
    EXPECT_EQ(readout->areaBox()->text(), QStringLiteral("100,0000")); // 100 x 100 m in ares
    EXPECT_TRUE(readout->areaBox()->isEnabled());
    // Four sides of 100 m: the closing side from the last corner to the first is counted although
    // nobody clicked it.
    EXPECT_EQ(readout->distanceBox()->text(), QStringLiteral("400,0000"));
    gis::VectorLayer* layer = win.w->measuring().layer();
    ASSERT_NE(layer, nullptr);
    // Selected directly on the layer, because the command has to reach it even though the legend
    // does not list it.
    layer->setSelected(0, true);
    win.action("acSelClearSel")->trigger(); // the measuring layer too
    EXPECT_EQ(layer->selectedCount(), 0u);

    // Closing the window ends the measurement and switches to select.
    readout->okButton()->click();
    // Lets the work queued by closing the window run before the state is checked. From here on
    // readout must not be used, since the window is gone.
    QCoreApplication::processEvents();
    EXPECT_EQ(win.w->measuring().window(), nullptr);
    EXPECT_EQ(layer->liveCount(), 0u);
    EXPECT_TRUE(win.action("acSelWskaz")->isChecked());

    // The layer leaves with all layers and comes back with the next tool.
    win.action("acMapClear")->trigger();
    EXPECT_EQ(win.w->measuring().layer(), nullptr);
    win.addLines("again");
    win.action("acToolRulerNew")->trigger();
    // The new layer gets the same name again, number included, as the earlier one left with the
    // map.
    EXPECT_NE(win.w->mapModel().layer(QStringLiteral("Warstwa pomocnicza 1")), nullptr);
    EXPECT_EQ(win.w->legend().listedLayers().size(), 1);
}

TEST(MapTools, DirectionArrowsSwitchedByTheirAction) {
    Window win;
    win.addLines("lines");
    win.action("acZoomAll")->trigger();
    QAction* arrows = win.action("acDrawDirection");
    EXPECT_FALSE(arrows->isChecked());
    const QColor blue(0, 0, 255);
    // Shows that nothing else on the map is pure blue, so blue pixels counted later must be
    // arrows.
    EXPECT_EQ(win.pixelsOf(blue), 0);
    arrows->trigger();
    EXPECT_TRUE(arrows->isChecked());
    EXPECT_GT(win.pixelsOf(blue), 0);
    // One arrow for each of the two lines, the short one included. The count is read after
    // pixelsOf(), which has just had the map drawn.
    EXPECT_EQ(win.w->directionArrows().lastCount(), 2);
    arrows->trigger();
    EXPECT_FALSE(arrows->isChecked());
    EXPECT_EQ(win.pixelsOf(blue), 0);
}

TEST(MapTools, TheLegendSplitterCanBeDragged) {
    Window win;
    auto* splitter = win.w->findChild<QSplitter*>(QStringLiteral("Panel1"));
    ASSERT_NE(splitter, nullptr);
    // Handle 1 is the one between the first and the second pane; in Qt handle 0 exists but is
    // always hidden.
    QSplitterHandle* handle = splitter->handle(1);
    EXPECT_GE(handle->width(), 5);
    const int before = win.w->legend().width();
    const QPoint mid(handle->width() / 2, handle->height() / 2);
    QTest::mousePress(handle, Qt::LeftButton, {}, mid);
    // The move is built by hand so that it carries the held left button, without which the handle
    // would not take it for a drag.
    QMouseEvent move(QEvent::MouseMove, QPointF(mid + QPoint(60, 0)),
                     QPointF(handle->mapToGlobal(mid + QPoint(60, 0))), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(handle, &move);
    QTest::mouseRelease(handle, Qt::LeftButton, {}, mid + QPoint(60, 0));
    // The full 60 pixels arrive only if the legend is on the left and reaches no size limit on the
    // way.
    EXPECT_EQ(win.w->legend().width(), before + 60);
}

TEST(MapTools, OpeningALayerInAnotherSystemWarnsNamingBoth) {
    Window win;
    // Two plots layers in PL-1992, one in WGS 84 (the merge's own .prj texts), and a GPX file.
    auto shapefile = [&](const QString& name, int system) {
        gis::VectorLayer l(name);
        const gis::Point ring[] = {{500000, 300000}, {500100, 300000}, {500100, 300100}};
        l.addShape(gis::ShapeType::Polygon, ring);
        const QString path = win.dir.filePath(name);
        // EXPECT rather than ASSERT, since the lambda returns a path and a gtest ASSERT can only
        // leave a function that returns nothing.
        EXPECT_TRUE(gis::writeShapefile(l, path, gis::ShapefileOptions(gis::ShapeType::Polygon)).ok());
        // Cuts off the four characters of ".shp" to put the projection text beside the shapefile
        // under the same base name. The index 15 used below is the system the warning later calls
        // UWPP 1992.
        testutil::writeFile(path.chopped(4) + ".prj", trakvis::ProjectionText(system).toLatin1());
        return path;
    };
    const QString plots = shapefile("plots.shp", 15), more = shapefile("more.shp", 15),
                  wgs = shapefile("wgs.shp", trakvis::kWgs84Index);
    const QString gpx = win.dir.filePath("day.gpx");
    // One waypoint is enough for a layer. The file names no system, because GPX coordinates are
    // WGS 84 by definition.
    testutil::writeFile(gpx, "<?xml version=\"1.0\"?>\n<gpx version=\"1.1\" creator=\"t\">"
                             "<wpt lat=\"52.1\" lon=\"21.0\"/></gpx>\n");
    win.files.next = {plots, more};
    win.action("acOpen")->trigger();
    EXPECT_TRUE(win.msgs.messages.isEmpty()) << win.msgs.messages.join("|").toStdString();
    EXPECT_EQ(win.w->mapModel().count(), 2);

    // Opened into a map that already holds two layers, so it is their system the new layer is
    // compared with.
    win.files.next = {gpx};
    win.action("acOpen")->trigger();
    ASSERT_EQ(win.msgs.messages.size(), 1);
    // A reference into the recorder's list, so it may be read only until the messages are cleared
    // below.
    const QString& warning = win.msgs.messages.front();
    EXPECT_TRUE(warning.startsWith(QStringLiteral("Warstwa day.gpx jest w układzie współrzędnych WGS 84, "
                                                  "a mapa w układzie ")))
        << warning.toStdString();
    EXPECT_TRUE(warning.contains(QStringLiteral("mapa w układzie UWPP 1992."))) << warning.toStdString();
    EXPECT_EQ(win.w->mapModel().count(), 3); // opened all the same

    // The same system written another way is no surprise.
    win.action("acMapClear")->trigger();
    win.msgs.messages.clear();
    win.files.next = {wgs, gpx};
    win.action("acOpen")->trigger();
    EXPECT_TRUE(win.msgs.messages.isEmpty()) << win.msgs.messages.join("|").toStdString();
    // Nor are the demo's plots (PL-1992 on ETRF2000-PL) beside a merged layer's PL-1992.
    win.action("acMapClear")->trigger();
    // The source folder is put in as a string literal at compile time, so this test needs the
    // source tree to be present when it runs.
    const QString demoPlots = QStringLiteral(TRAKVIS_SOURCE_DIR "/examples/plots/plots.shp");
    win.files.next = {demoPlots, plots};
    win.action("acOpen")->trigger();
    EXPECT_TRUE(win.msgs.messages.isEmpty()) << win.msgs.messages.join("|").toStdString();

    // A day's dumps in another system give one warning, not one per layer.
    win.action("acMapClear")->trigger();
    // The plots go first and so set the map's system; the three GPX copies after them are the ones
    // that differ from it.
    QStringList several{plots};
    for (const char* name : {"d1.gpx", "d2.gpx", "d3.gpx"}) {
        several << win.dir.filePath(name);
        QFile::copy(gpx, several.back());
    }
    win.files.next = several;
    win.action("acOpen")->trigger();
    // The steps since the last clearing have all ended without a message, so this counts only what
    // the last opening said.
    ASSERT_EQ(win.msgs.messages.size(), 1) << win.msgs.messages.join("|").toStdString();
    EXPECT_TRUE(win.msgs.messages.front().startsWith(QStringLiteral("Warstwa d1.gpx jest w układzie")));
    // The first differing layer is named at the start, the others are added in opening order, and
    // the total of 3 includes the first.
    EXPECT_TRUE(win.msgs.messages.front().contains(QStringLiteral("W tym samym układzie: d2.gpx, d3.gpx "
                                                                  "(razem warstw: 3).")))
        << win.msgs.messages.front().toStdString();
}
