// The main window driven with Qt Test on the offscreen platform.
#include "app/FileChooser.h"
#include "app/LayerManager.h"
#include "app/MapNavigator.h"
#include "app/TfrmDlgStartup.h"
#include "app/TfrmTrakvis.h"
#include "common/RecordingMessages.h"
#include "common/TestUtil.h"
#include "gis/IniFile.h"
#include "gisui/Legend.h"
#include "gisui/MapViewer.h"
#include "ui/GaugeProgress.h"
#include "ui/MessageBoxes.h"
#include "ui/TFormPosition.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace trakvis;

namespace {

// Runs the real main window on a temporary program folder and checks what a user would see:
// enabled actions, status texts, layers, selection and the visible extent. The tests act through
// named actions, keys and mouse events, while the file dialog and message boxes are replaced by
// objects that hand out prepared paths and record what was shown. Views are compared in map units,
// using the viewer's own conversion between pixels and map points. A test usually adds layers,
// shows the whole map and only then points or scrolls, since pixel positions depend on the current
// view.
class FakeFiles final : public app::FileChooser {
public:
    // Keeps the options for the test to inspect and returns the prepared list. The list is not
    // used up, so a test that opens files twice has to set it again.
    QStringList openFiles(QWidget*, const app::FileDialogOptions& opts) override {
        lastOptions = opts;
        ++calls;
        return next;
    }
    QString saveFile(QWidget*, const app::FileDialogOptions&) override { return {}; }
    // Left empty, it plays a dialog that was cancelled.
    QStringList next;
    app::FileDialogOptions lastOptions;
    int calls = 0;
};

// The markers are filled by number, not by their place in the text: %1 and %2 are the first point,
// %3 and %4 the second. gpxWith(20, 50) gives points at 20, 50 and 20.01, 50.01.
QByteArray gpxWith(double lon, double lat) {
    return QStringLiteral("<?xml version=\"1.0\"?>\n<gpx version=\"1.1\" creator=\"t\">"
                          "<wpt lat=\"%2\" lon=\"%1\"><name>a</name></wpt>"
                          "<wpt lat=\"%4\" lon=\"%3\"><name>b</name></wpt></gpx>\n")
        .arg(lon)
        .arg(lat)
        .arg(lon + 0.01)
        .arg(lat + 0.01)
        .toUtf8();
}

struct Window {
    QTemporaryDir dir;
    RecordingMessages msgs;
    FakeFiles files;
    // Declared last, so it is destroyed first: the window holds pointers to the recorder and the
    // file chooser above, and its folder must still exist while it closes.
    std::unique_ptr<TfrmTrakvis> w;

    // The chooser is off unless asked for, as a modal dialog would stand in the way of the other
    // tests. The constructor waits until the window is exposed, so that sizes and pixel positions
    // are settled before a test uses them.
    explicit Window(bool chooser = false) {
        TfrmTrakvis::Options o;
        o.appDir = dir.path();
        o.messages = &msgs;
        o.fileChooser = &files;
        o.startupChooser = chooser;
        w = std::make_unique<TfrmTrakvis>(o);
        w->resize(1000, 700);
        w->show();
        w->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    }
    QString file(const QString& name) const { return dir.filePath(name); }
    gis::MapViewer& viewer() { return w->viewer(); }
    // Finds the action by object name and gives null for a name that does not exist, so a misspelt
    // name fails at the call that uses it.
    QAction* action(const char* name) { return w->findChild<QAction*>(QLatin1String(name)); }
    // Points at (x, y) and (x + 100, y + 100) in map units.
    gis::VectorLayer* addPoints(const QString& name, double x = 1000, double y = 2000) {
        auto l = std::make_unique<gis::VectorLayer>(name);
        l->addPoint({x, y});
        l->addPoint({x + 100, y + 100});
        // The map takes ownership; the pointer returned is good only while the layer stays in the
        // map.
        return w->mapModel().add(std::move(l)).take();
    }
    QStringList layerNames() {
        QStringList n;
        for (auto* l : w->mapModel().layers())
            n << l->name();
        return n;
    }
    // Rounds to a whole pixel, so a click lands within half a pixel of the map point.
    QPoint pixelOf(gis::Point p) { return viewer().mapToScreen(p).toPoint(); }
    // QTest moves the mouse through the cursor, which the offscreen platform does not report.
    void moveTo(QPoint pos) {
        QMouseEvent me(QEvent::MouseMove, QPointF(pos), QPointF(viewer().mapToGlobal(pos)), Qt::NoButton,
                       Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(&viewer(), &me);
    }
    void wheel(QPoint pos, int delta, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        // Only the angle delta is filled in. By Qt's convention 120 is one notch of a common
        // wheel, and a positive value means forward, away from the user.
        QWheelEvent ev(QPointF(pos), QPointF(viewer().mapToGlobal(pos)), QPoint(), QPoint(0, delta),
                       Qt::NoButton, mods, Qt::NoScrollPhase, false);
        QApplication::sendEvent(&viewer(), &ev);
    }
};

} // namespace

TEST(MainWindow, StartUpShowsTheChooserOnceAndEnterStartsTheMerge) {
    Window win(true);
    EXPECT_EQ(win.w->windowTitle(), QStringLiteral("Tolvena - Trakvis :: ver. 1.0.9"));
    EXPECT_EQ(win.w->statusText(1), QStringLiteral("Brak warstwy w selekcji"));
    int merges = 0;
    // Puts a counter in place of the merge handler, so the key press can be checked without the
    // merge itself running.
    win.w->actions().setHandler(ActionId::acScalaj, [&] { ++merges; });
    // The chooser does not have to exist as soon as the window is shown, so the test lets the
    // event loop run until it is visible.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return win.w->startupChooser() && win.w->startupChooser()->isVisible(); }));
    TfrmDlgStartup* chooser = win.w->startupChooser();
    EXPECT_EQ(chooser->windowTitle(), QStringLiteral("Wybierz narzędzie"));
    EXPECT_TRUE(chooser->isModal());
    EXPECT_TRUE(chooser->btnScalaj()->isDefault());
    EXPECT_EQ(chooser->btnOpen()->text(), QStringLiteral("Otwórz warstwy do analizy ..."));
    // No button is clicked: Return reaches btnScalaj because it is the default button.
    QTest::keyClick(chooser, Qt::Key_Return);
    EXPECT_EQ(merges, 1);
    EXPECT_EQ(win.files.calls, 0);
    // Waits for the pointer to become null, since the dialog may be closed and deleted only after
    // control is back in the event loop.
    EXPECT_TRUE(QTest::qWaitFor([&] { return win.w->startupChooser() == nullptr; }));
    // A later activation never brings it back.
    QEvent act(QEvent::WindowActivate);
    QApplication::sendEvent(win.w.get(), &act);
    // Gives a chooser that was merely scheduled the time to appear; without the wait the next
    // check could pass too early.
    QTest::qWait(20);
    EXPECT_EQ(win.w->startupChooser(), nullptr);
    // The other way: "Otwórz warstwy do analizy ..." runs the opening (here cancelled) and closes.
    Window win2(true);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return win2.w->startupChooser() && win2.w->startupChooser()->isVisible(); }));
    // The prepared list is empty, so the dialog counts as cancelled, yet the chooser still closes.
    QTest::mouseClick(win2.w->startupChooser()->btnOpen(), Qt::LeftButton);
    EXPECT_EQ(win2.files.calls, 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return win2.w->startupChooser() == nullptr; }));
    // trans.log: written only for keys our list lacks.
    EXPECT_FALSE(QFileInfo::exists(win.file("trans.log")));
}

TEST(MainWindow, EnablingFollowsTheMap) {
    Window win;
    const char* always[] = {"acOpen",     "acScalaj", "acClose",   "acKeyLeft",
                            "acKeyRight", "acKeyUp",  "acKeyDown", "acKeyEscPress"};
    int disabled = 0;
    // Goes through the window's own action objects and takes those with the "ac" prefix, which
    // leaves out actions that Qt or other widgets create.
    for (QAction* a : win.w->findChildren<QAction*>())
        if (a->objectName().startsWith("ac") && !a->isEnabled()) ++disabled;
    EXPECT_EQ(disabled, 31);
    for (const char* n : always)
        EXPECT_TRUE(win.action(n)->isEnabled()) << n;
    // Over an empty map the read-out stays as it is.
    win.moveTo(QPoint(50, 50));
    EXPECT_EQ(win.w->statusText(0), QString());
    // A layer with no shapes has an empty extent: the map still counts as empty.
    EXPECT_TRUE(win.w->mapModel().add(std::make_unique<gis::VectorLayer>("empty")).ok());
    // Enabling depends on the extent, not on the number of layers.
    EXPECT_FALSE(win.action("acZoomAll")->isEnabled());
    win.addPoints("pts");
    for (QAction* a : win.w->findChildren<QAction*>()) {
        if (a->objectName().startsWith("ac")) {
            EXPECT_TRUE(a->isEnabled()) << a->objectName().toStdString();
        }
    }
    win.action("acZoomAll")->trigger();
    // The pointer is put on the first point of the layer, so the read-out must show its
    // coordinates, with a decimal comma. The test leaves open what follows them in the text.
    win.moveTo(win.pixelOf({1000, 2000}));
    EXPECT_TRUE(win.w->statusText(0).startsWith("X: 1000,00  Y: 2000,00"))
        << win.w->statusText(0).toStdString();
    win.action("acMapClear")->trigger();
    EXPECT_TRUE(win.w->mapModel().isEmpty());
    EXPECT_FALSE(win.action("acSelWskaz")->isEnabled());
    // An action whose window this build does not have says so.
    win.addPoints("pts");
    win.msgs.messages.clear();
    win.action("acSelLayer")->trigger();
    EXPECT_EQ(win.msgs.messages, QStringList{"Funkcja w przygotowaniu."});
}

TEST(MainWindow, OpensFilesInDialogOrder) {
    Window win;
    testutil::writeFile(win.file("a/one.gpx"), gpxWith(20, 50));
    testutil::writeFile(win.file("b/two.gpx"), gpxWith(21, 51));
    testutil::writeFile(win.file("c/one.gpx"), gpxWith(22, 52));
    // The path is written with backslashes and is relative to the project file: from p/map.ttkgp
    // it leads to b/two.gpx.
    testutil::writeFile(win.file("p/map.ttkgp"),
                        "[TatukGIS]\nUnits=m\n[TatukGIS Layer1]\nPath=..\\b\\two.gpx\nName=two.gpx\n");
    const QString config = win.file("Config.ini");

    // Cancel: nothing happens.
    win.action("acOpen")->trigger();
    EXPECT_EQ(win.files.lastOptions.title, QStringLiteral("Wskaż pliki"));
    EXPECT_EQ(QDir::cleanPath(win.files.lastOptions.directory), QDir::cleanPath(win.dir.path()));
    EXPECT_FALSE(QFileInfo::exists(config));

    // A duplicate name stops the loop: files before it stay, DirOpen is not written.
    win.files.next = {win.file("a/one.gpx"), win.file("b/two.gpx"), win.file("c/one.gpx")};
    win.action("acOpen")->trigger();
    EXPECT_EQ(win.layerNames(), (QStringList{"one.gpx", "two.gpx"}));
    ASSERT_EQ(win.msgs.errors.size(), 1);
    EXPECT_TRUE(win.msgs.errors[0].contains("one.gpx"));
    EXPECT_FALSE(QFileInfo::exists(config));

    // The project chosen last wins; DirOpen is the first file's directory.
    win.action("acMapClear")->trigger();
    // The copy gives the same data a name of its own, so this time the loop can run to its end.
    QFile::copy(win.file("c/one.gpx"), win.file("c/three.gpx"));
    win.files.next = {win.file("a/one.gpx"), win.file("c/three.gpx"), win.file("p/map.ttkgp")};
    win.msgs.errors.clear();
    win.action("acOpen")->trigger();
    EXPECT_TRUE(win.msgs.errors.isEmpty()) << win.msgs.errors.join("|").toStdString();
    EXPECT_EQ(win.layerNames(), (QStringList{"two.gpx"}));
    gis::IniFile ini;
    ASSERT_TRUE(ini.load(config));
    // The folder is that of a/one.gpx, although the project replaced that layer and lies in
    // another folder.
    EXPECT_EQ(ini.value("App", "DirOpen"), QDir::toNativeSeparators(win.file("a")));
    // The whole map is shown.
    EXPECT_TRUE(win.viewer().visibleExtent().intersects(win.w->mapModel().fullExtent()));

    // A project written in capitals is still a project; unknown kinds are skipped with a word.
    QFile::copy(win.file("p/map.ttkgp"), win.file("p/X.TTKGP"));
    testutil::writeFile(win.file("p/notes.txt"), "x");
    // X.TTKGP clears one.gpx and brings two.gpx. The notes file comes last and must neither undo
    // that nor raise an error.
    win.files.next = {win.file("a/one.gpx"), win.file("p/X.TTKGP"), win.file("p/notes.txt")};
    win.msgs.messages.clear();
    win.action("acOpen")->trigger();
    EXPECT_EQ(win.layerNames(), (QStringList{"two.gpx"}));
    ASSERT_EQ(win.msgs.messages.size(), 1);
    EXPECT_TRUE(win.msgs.messages[0].contains("notes.txt"));
}

TEST(MainWindow, AProgramDirectoryItMayNotWriteKeepsSettingsWithTheUser) {
    QTemporaryDir program, home;
    // Both variables are set before the window is built, so that its settings and data paths can
    // lead into the temporary home.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath("config")));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath("data")));
    RecordingMessages msgs;
    FakeFiles files;
    TfrmTrakvis::Options o;
    o.appDir = program.path();
    o.messages = &msgs;
    o.fileChooser = &files;
    o.startupChooser = false;
    // Answers no for the program folder alone. The test thus needs no change of real permissions,
    // which a run as root would ignore.
    o.writableDirectory = [&](const QString& d) { return QDir(d) != QDir(program.path()); };
    TfrmTrakvis w(o);
    const QString userConfig = home.filePath("config/" + QCoreApplication::applicationName() + "/Config.ini");
    EXPECT_EQ(w.configPath(), QDir::toNativeSeparators(userConfig));
    EXPECT_EQ(QFileInfo(w.logPath()).absolutePath(),
              QDir(home.filePath("data/" + QCoreApplication::applicationName())).absolutePath());

    testutil::writeFile(home.filePath("a/one.gpx"), gpxWith(20, 50));
    files.next = {home.filePath("a/one.gpx")};
    w.actions().action(ActionId::acOpen)->trigger();
    EXPECT_TRUE(msgs.errors.isEmpty()) << msgs.errors.join("|").toStdString();
    // the dialog starts in the program's directory, as it does beside the program
    EXPECT_EQ(QDir::cleanPath(files.lastOptions.directory), QDir::cleanPath(program.path()));
    gis::IniFile ini;
    ASSERT_TRUE(ini.load(userConfig));
    EXPECT_EQ(ini.value("App", "DirOpen"), QDir::toNativeSeparators(home.filePath("a")));
    // Hidden files are listed too, so nothing at all may have been written beside the program.
    EXPECT_TRUE(QDir(program.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
    // The variables belong to the whole process; left set, they would point later tests at a
    // folder that is deleted when this test ends.
    qunsetenv("XDG_CONFIG_HOME");
    qunsetenv("XDG_DATA_HOME");
}

TEST(MainWindow, LegendChoiceTexts) {
    Window win;
    EXPECT_EQ(win.w->statusText(1), QStringLiteral("Brak warstwy w selekcji"));
    gis::VectorLayer* a = win.addPoints("a.shp");
    gis::VectorLayer* b = win.addPoints("b.shp");
    win.w->legend().setChosenLayer(a);
    EXPECT_EQ(win.w->statusText(1), QStringLiteral("Selekcja: a.shp"));
    EXPECT_EQ(win.w->currentLayer(), a);
    win.w->legend().setChosenLayer(b);
    EXPECT_EQ(win.w->statusText(1), QStringLiteral("Selekcja: b.shp"));
    // Removing the chosen (current) layer: the legend then reports none.
    win.w->layers().removeChosenLayer();
    EXPECT_EQ(win.layerNames(), QStringList{"a.shp"});
    EXPECT_EQ(win.w->currentLayer(), nullptr);
    // Spelt with a capital S, unlike the text at start-up. The two are compared exactly, so they
    // must not be merged into one string.
    EXPECT_EQ(win.w->statusText(1), QStringLiteral("Brak warstwy w Selekcji"));
    win.w->legend().setChosenLayer(win.w->mapModel().layer("a.shp"));
    EXPECT_EQ(win.w->statusText(1), QStringLiteral("Selekcja: a.shp"));
    // Opening files lets go of CurrentLayer; a click on the layer still chosen in the legend takes it again.
    win.files.next = {win.file("c.gpx")};
    testutil::writeFile(win.file("c.gpx"), gpxWith(20, 50));
    win.action("acOpen")->trigger();
    // The current layer and the legend's choice part here: the first is let go, while the status
    // text goes on naming a.shp.
    EXPECT_EQ(win.w->currentLayer(), nullptr);
    EXPECT_EQ(win.w->statusText(1), QStringLiteral("Selekcja: a.shp"));
    QTreeWidget* tree = win.w->legend().tree();
    // The legend lists the newest layer first, so c.gpx is row 0 and a.shp is row 1. The choice
    // does not change with this click, so a handler that reacts only to a change would miss it.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {},
                      tree->visualItemRect(tree->topLevelItem(1)).center());
    EXPECT_EQ(win.w->currentLayer(), win.w->mapModel().layer("a.shp"));
    win.action("acMapClear")->trigger();
    EXPECT_EQ(win.w->currentLayer(), nullptr);
    EXPECT_EQ(win.w->statusText(1), QStringLiteral("Brak warstwy w Selekcji"));
}

TEST(MainWindow, SelectByPointingWithShiftCtrlAndBoth) {
    Window win;
    gis::VectorLayer* l = win.addPoints("pts");
    // Lies away from both points that are clicked, and starts with a selected shape to show which
    // clicks reach beyond the current layer.
    gis::VectorLayer* other = win.addPoints("other", 1300, 2300);
    other->setSelected(0, true);
    win.action("acZoomAll")->trigger();
    win.action("acSelWskaz")->trigger();
    EXPECT_TRUE(win.action("acSelWskaz")->isChecked());
    EXPECT_FALSE(win.action("acZoomPan")->isChecked());

    // No current layer: the message.
    const QPoint p0 = win.pixelOf({1000, 2000}), p1 = win.pixelOf({1100, 2100});
    win.moveTo(p0);
    QTest::mouseClick(&win.viewer(), Qt::LeftButton, {}, p0);
    EXPECT_EQ(win.msgs.messages, QStringList{app::MapNavigator::noLayerText()});

    win.w->legend().setChosenLayer(l);
    // Moves before it clicks, because QTest's own click does not bring the viewer a reported mouse
    // position on this platform.
    auto click = [&](QPoint p, Qt::KeyboardModifiers m) {
        win.moveTo(p);
        QTest::mouseClick(&win.viewer(), Qt::LeftButton, m, p);
    };
    click(p0, {});
    EXPECT_TRUE(l->isSelected(0));
    click(p0, {}); // a plain click on a selected shape keeps it selected
    EXPECT_TRUE(l->isSelected(0));
    click(p1, Qt::ShiftModifier); // adds
    EXPECT_TRUE(l->isSelected(0) && l->isSelected(1));
    click(p0, Qt::ControlModifier); // toggles off
    EXPECT_FALSE(l->isSelected(0));
    EXPECT_TRUE(l->isSelected(1));
    click(p0,
          Qt::ShiftModifier | Qt::ControlModifier); // not additive: the layer's selection is cleared first
    EXPECT_TRUE(l->isSelected(0));
    EXPECT_FALSE(l->isSelected(1));
    // The clicks on shapes so far changed the current layer only; the other layer has kept its
    // selection.
    EXPECT_TRUE(other->isSelected(0));
    // Empty space: Ctrl keeps everything, a plain click clears every layer.
    const QPoint empty = (p0 + p1) / 2 + QPoint(0, 30);
    click(empty, Qt::ControlModifier);
    EXPECT_TRUE(l->isSelected(0) && other->isSelected(0));
    click(empty, {});
    EXPECT_EQ(l->selectedCount() + other->selectedCount(), 0u);
}

TEST(MainWindow, SelectionViewsClearAndInvert) {
    Window win;
    gis::VectorLayer* l = win.addPoints("pts");
    win.addPoints("far", 5000, 9000);
    // A helper layer with a selected shape of its own. It must not count as a selection of the
    // current layer, yet clearing has to reach it.
    auto measuring = std::make_unique<gis::VectorLayer>("Warstwa pomocnicza 1");
    measuring->setInternal(true);
    measuring->addPoint({1000, 2000});
    gis::VectorLayer* internal = win.w->mapModel().add(std::move(measuring)).take();
    internal->setSelected(0, true);
    win.action("acZoomAll")->trigger();
    const gis::Extent all = win.viewer().visibleExtent();

    // No current layer, then nothing selected: a message each, the view stays.
    win.action("acZoomSelected")->trigger();
    win.action("acSelInvSel")->trigger();
    win.w->legend().setChosenLayer(l);
    win.action("acZoomSelected")->trigger();
    // The first two messages come from the two actions run without a current layer. The third
    // comes once pts is chosen: the selected shape in the helper layer does not help.
    EXPECT_EQ(win.msgs.messages,
              (QStringList{app::MapNavigator::noLayerText(), app::MapNavigator::noLayerText(),
                           QStringLiteral("Brak obiektów w selekcji !")}));
    EXPECT_EQ(win.viewer().visibleExtent(), all);

    // Inverting selects the whole current layer; its view is that of both shapes.
    win.action("acSelInvSel")->trigger();
    EXPECT_EQ(l->selectedCount(), 2u);
    win.action("acZoomSelected")->trigger();
    const gis::Extent sel = win.viewer().visibleExtent();
    // The whole map spans about 4100 units from pts to far, the selected layer only 100, so a view
    // of the selection must be far narrower than half the full one.
    EXPECT_TRUE(sel.width() < all.width() / 2 && sel.contains({1050, 2050})) << sel.width();
    // "Widok warstwy" shows the chosen layer whole; neither view is recorded.
    win.action("acZoomAll")->trigger();
    win.action("acZoomLayer")->trigger();
    const gis::Extent layerView = win.viewer().visibleExtent();
    EXPECT_TRUE(layerView.contains({1001, 2001}) && layerView.contains({1099, 2099}) &&
                layerView.width() < all.width() / 2)
        << layerView.xmin << " " << layerView.ymin << " " << layerView.xmax << " " << layerView.ymax;
    // The newest entry is still the view left by acZoomAll, which shows that the layer's view was
    // not stored after it.
    EXPECT_EQ(win.w->navigator().history().at(0), all);

    // Clearing reaches every layer, the measuring layer too.
    win.action("acSelClearSel")->trigger();
    EXPECT_EQ(l->selectedCount() + internal->selectedCount(), 0u);
}

TEST(MainWindow, WheelKeepsThePointUnderTheMouse) {
    Window win;
    win.addPoints("pts");
    win.action("acZoomAll")->trigger();
    gis::MapViewer& v = win.viewer();
    // Off the centre on purpose: at the centre, zooming about the middle of the window would pass
    // as well.
    const QPoint pos(v.width() / 3, v.height() / 4);
    const gis::Point before = v.screenToMap(QPointF(pos));
    const double zoom = v.zoom();
    win.wheel(pos, 120);
    // One notch forward doubles the zoom, and one notch back below halves it to the starting
    // value.
    EXPECT_DOUBLE_EQ(v.zoom(), zoom * 2);
    const gis::Point after = v.screenToMap(QPointF(pos));
    EXPECT_NEAR(after.x, before.x, 1e-6);
    EXPECT_NEAR(after.y, before.y, 1e-6);
    EXPECT_EQ(win.w->navigator().history().at(0), v.visibleExtent());
    win.wheel(pos, -120);
    EXPECT_DOUBLE_EQ(v.zoom(), zoom);
    // Over the legend the map neither zooms nor scrolls.
    const gis::Point c = v.center();
    QWidget* legend = win.w->legend().tree()->viewport();
    // Sent to the legend's viewport, where the pointer would be, so a handler that catches wheel
    // events for the whole window has to tell the two places apart.
    QWheelEvent ev(QPointF(5, 5), QPointF(legend->mapToGlobal(QPoint(5, 5))), QPoint(), QPoint(0, 120),
                   Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(legend, &ev);
    EXPECT_DOUBLE_EQ(v.zoom(), zoom);
    EXPECT_EQ(v.center(), c);
}

TEST(MainWindow, CtrlWheelScrollsAtTheEdgesOnly) {
    Window win;
    win.addPoints("pts");
    win.action("acZoomAll")->trigger();
    gis::MapViewer& v = win.viewer();
    const gis::Point c0 = v.center();
    // One line is a tenth of the viewport in pixels, divided by the zoom in pixels per map unit,
    // which gives the distance in map units.
    const double lineY = v.height() / 10.0 / v.zoom(), lineX = v.width() / 10.0 / v.zoom();
    // Middle: nothing moves but the view is recorded.
    win.wheel(QPoint(v.width() / 2, v.height() / 2), 120, Qt::ControlModifier);
    EXPECT_EQ(v.center(), c0);
    EXPECT_EQ(win.w->navigator().history().at(0), v.visibleExtent());
    // Near the top, forward: one line up (north).
    win.wheel(QPoint(v.width() / 2, 10), 120, Qt::ControlModifier);
    EXPECT_NEAR(v.center().y, c0.y + lineY, lineY * 1e-6);
    EXPECT_NEAR(v.center().x, c0.x, lineX * 1e-6);
    // Bottom-right corner, backward: down and right.
    win.wheel(QPoint(v.width() - 5, v.height() - 5), -120, Qt::ControlModifier);
    // Backward takes one line down, which cancels the line up from the step before, so y is back
    // at c0.y. The right edge adds one line to x in the same event.
    EXPECT_NEAR(v.center().y, c0.y, lineY * 1e-6);
    EXPECT_NEAR(v.center().x, c0.x + lineX, lineX * 1e-6);
}

TEST(MainWindow, PreviousViewRing) {
    Window win;
    win.addPoints("pts");
    win.action("acZoomAll")->trigger();
    gis::MapViewer& v = win.viewer();
    win.action("acZoomPlus")->trigger();
    const gis::Extent a = v.visibleExtent();
    win.action("acZoomPlus")->trigger();
    const gis::Extent b = v.visibleExtent();
    win.action("acZoomPlus")->trigger();
    const gis::Extent c = v.visibleExtent();
    // Compares with a tolerance in proportion to the view's size, as setting an extent and reading
    // it back goes through floating-point zoom and centre.
    auto near = [](const gis::Extent& x, const gis::Extent& y) {
        const double tol = (y.width() + y.height()) * 1e-6;
        return std::abs(x.xmin - y.xmin) < tol && std::abs(x.ymin - y.ymin) < tol &&
               std::abs(x.xmax - y.xmax) < tol && std::abs(x.ymax - y.ymax) < tol;
    };
    // The view on screen is c. Three presses bring a, then b, then c: the oldest one kept comes
    // first and the cycle ends where it began. The view from acZoomAll, older than a, does not
    // come up.
    win.action("acZoomPrev")->trigger();
    EXPECT_TRUE(near(v.visibleExtent(), a));
    win.action("acZoomPrev")->trigger();
    EXPECT_TRUE(near(v.visibleExtent(), b));
    win.action("acZoomPrev")->trigger();
    EXPECT_TRUE(near(v.visibleExtent(), c));
}

TEST(MainWindow, ScaleBox) {
    Window win;
    win.addPoints("pts");
    win.action("acZoomAll")->trigger();
    QComboBox* box = win.w->scaleBox();
    // The box shows the viewer's scale.
    EXPECT_EQ(box->currentText(), win.viewer().scaleText().mid(2));
    box->lineEdit()->clear();
    box->setFocus();
    // The space, the letter and the comma are refused one by one as they are typed, so "12 a,5"
    // leaves 125.
    QTest::keyClicks(box->lineEdit(), "12 a,5");
    EXPECT_EQ(box->currentText(), QStringLiteral("125"));
    QTest::keyClick(box->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(win.viewer().scaleText(), QStringLiteral("1:125"));
    EXPECT_EQ(box->currentText(), QStringLiteral("125"));
    // Empty text: nothing happens, no message.
    box->lineEdit()->clear();
    QTest::keyClick(box->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(win.viewer().scaleText(), QStringLiteral("1:125"));
    EXPECT_TRUE(win.msgs.messages.isEmpty());
    // Picking from the list.
    box->setCurrentIndex(3);
    // Setting the index in code does not send activated, which Qt keeps for a choice made by the
    // user, so the test sends it itself.
    emit box->activated(3);
    EXPECT_EQ(win.viewer().scaleText(), QStringLiteral("1:25000"));
    EXPECT_EQ(box->currentText(), QStringLiteral("25000"));
}

TEST(MainWindow, ArrowKeysFromAnyFocusedControl) {
    Window win;
    win.addPoints("pts");
    win.action("acZoomAll")->trigger();
    gis::MapViewer& v = win.viewer();
    const double lineX = v.width() / 10.0 / v.zoom(), lineY = v.height() / 10.0 / v.zoom();
    // Focus and key events reach a control properly only in an active window.
    ASSERT_TRUE(QTest::qWaitForWindowActive(win.w.get()));
    struct Case {
        QWidget* focus;
        Qt::Key key;
        double dx;
        double dy;
    };
    // The arrows are sent to a text field, a tree and the map in turn. The first two have their
    // own use for arrow keys, so the window must take the keys before they do.
    const Case cases[] = {
        {win.w->scaleBox()->lineEdit(), Qt::Key_Left, -lineX, 0},
        {win.w->legend().tree(), Qt::Key_Up, 0, lineY},
        {&v, Qt::Key_Right, lineX, 0},
        {win.w->scaleBox()->lineEdit(), Qt::Key_Down, 0, -lineY},
    };
    for (const Case& c : cases) {
        // Measured anew for each key, so the four moves are judged one by one and do not have to
        // cancel out.
        const gis::Point before = v.center();
        c.focus->setFocus();
        QTest::keyClick(c.focus, c.key);
        EXPECT_NEAR(v.center().x - before.x, c.dx, lineX * 1e-6) << c.key;
        EXPECT_NEAR(v.center().y - before.y, c.dy, lineY * 1e-6) << c.key;
        EXPECT_EQ(win.w->navigator().history().at(0), v.visibleExtent()) << c.key; // recorded
    }
    // Esc, from the scale box too, returns to select by pointing.
    win.action("acZoomRect")->trigger();
    EXPECT_EQ(win.w->navigator().toolMode(), app::ToolMode::ZoomRect);
    win.w->scaleBox()->lineEdit()->setFocus();
    // Esc does more than cancel the rectangle: it changes the tool mode and moves the check mark
    // to the other action.
    QTest::keyClick(win.w->scaleBox()->lineEdit(), Qt::Key_Escape);
    EXPECT_EQ(win.w->navigator().toolMode(), app::ToolMode::Select);
    EXPECT_TRUE(win.action("acSelWskaz")->isChecked());
    EXPECT_FALSE(win.action("acZoomRect")->isChecked());
    // The scale box did not take the arrows as text moves only: its text is unchanged.
    EXPECT_EQ(win.w->scaleBox()->currentText(), v.scaleText().mid(2));
}

TEST(FormPosition, SnapsWithin20PixelsOfTheEdges) {
    TFormPosition f;
    EXPECT_EQ(f.posOffset(), 20);
    f.resize(200, 100);
    f.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
    const QRect sg = f.screen()->geometry();
    // 15 pixels from the left edge is within the offset of 20, so x becomes the edge itself; 25 is
    // outside it and stays. The large y keeps the top edge out of play.
    f.move(sg.left() + 15, sg.top() + 300);
    EXPECT_EQ(f.pos().x(), sg.left());
    f.move(sg.left() + 25, sg.top() + 300);
    EXPECT_EQ(f.pos().x(), sg.left() + 25);
    // 40 pixels above the screen is farther than the offset, but a form beyond the edge is brought
    // back to it all the same.
    f.move(sg.left() + 300, sg.top() - 40);
    EXPECT_EQ(f.pos().y(), sg.top());
}

// A look at the window with real layers, for a person to judge: run with
//   TRAKVIS_SHOT_FILES="a.shp:b.shp" TRAKVIS_SHOT=out.png QT_QPA_PLATFORM=xcb xvfb-run ...
//   test_app_window --gtest_also_run_disabled_tests --gtest_filter='*Screenshot*'
TEST(MainWindow, DISABLED_Screenshot) {
    Window win;
    win.w->showMaximized();
    // Lets the maximised window be laid out and painted before files are opened.
    QTest::qWait(300);
    // Several paths are separated by colons and empty parts are dropped; with the variable unset
    // the list is empty and the opening counts as cancelled.
    win.files.next = qEnvironmentVariable("TRAKVIS_SHOT_FILES").split(u':', Qt::SkipEmptyParts);
    win.action("acOpen")->trigger();
    EXPECT_TRUE(win.msgs.errors.isEmpty()) << win.msgs.errors.join("|").toStdString();
    if (!win.w->mapModel().isEmpty()) win.w->legend().setChosenLayer(win.w->mapModel().at(0));
    win.action("acSelWskaz")->trigger();
    QTest::qWait(500);
    const QString out = qEnvironmentVariable("TRAKVIS_SHOT", "trakvis.png");
    // Window id 0 stands for the whole screen, so the picture shows the window as the platform
    // displays it, not just its own painting.
    EXPECT_TRUE(win.w->screen()->grabWindow(0).save(out));
    const QPixmap bar = win.w->toolBar()->grab();
    EXPECT_TRUE(bar.scaled(bar.size() * 2).save(out + ".toolbar.png"));
    // Built directly from the two actions, since the window was started without its chooser.
    TfrmDlgStartup chooser(win.action("acScalaj"), win.action("acOpen"));
    chooser.show();
    QTest::qWait(100);
    EXPECT_TRUE(chooser.grab().save(out + ".chooser.png"));
}

TEST(MainWindow, RightClickInTheLegendChoosesTheLayerThenShowsTheMenu) {
    Window win;
    win.addPoints("a.shp");
    win.addPoints("b.shp");
    QTreeWidget* tree = win.w->legend().tree();
    QTreeWidgetItem* bottom = tree->topLevelItem(1); // top layer first: a.shp is listed second
    ASSERT_NE(bottom, nullptr);
    const QPoint pos = tree->visualItemRect(bottom).center();
    // A press without a release is enough to change the choice, so the layer is already right when
    // the menu opens.
    QTest::mousePress(tree->viewport(), Qt::RightButton, {}, pos);
    EXPECT_EQ(win.w->statusText(1), QStringLiteral("Selekcja: a.shp"));
    // QTest's right press does not produce the context menu event that a real platform sends, so
    // the test sends it by hand.
    QContextMenuEvent menu(QContextMenuEvent::Mouse, pos, tree->viewport()->mapToGlobal(pos));
    QApplication::sendEvent(tree->viewport(), &menu);
    EXPECT_TRUE(QTest::qWaitFor([&] { return win.w->popupMenu()->isVisible(); }, 1000));
    QStringList items;
    // Separators are written as "|", so the comparison also fixes the groups and their order.
    for (QAction* a : win.w->popupMenu()->actions())
        items << (a->isSeparator() ? "|" : a->text());
    EXPECT_EQ(items, (QStringList{"Usuń warstwę", "Tabela warstwy", "|", "Odwróć selekcję",
                                  "Zapisz selekcję jako ... (.dxf, .mif, .shp)", "|", "Widok warstwy",
                                  "Widok wybranych", "|", "Kolorystyka wg. wykonawców",
                                  "Kolorystyka wg. daty", "Kolorystyka wg. wykonawców i daty", "|",
                                  "Właściwości", "Zapisz ustawienia warstwy"}));
    // Hidden before the second half; otherwise the next wait for a visible menu would succeed at
    // once.
    win.w->popupMenu()->hide();
    // The status bar's panels open the same menu.
    QWidget* panels = win.w->statusBar()->findChild<QWidget*>("sbarMain");
    ASSERT_NE(panels, nullptr);
    // Sends the event to the child widget in the middle, as a real click would hit a panel and not
    // the container around it.
    QWidget* panel = panels->childAt(panels->width() / 2, panels->height() / 2);
    ASSERT_NE(panel, nullptr);
    QContextMenuEvent onPanel(QContextMenuEvent::Mouse, QPoint(5, 5), panel->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(panel, &onPanel);
    EXPECT_TRUE(QTest::qWaitFor([&] { return win.w->popupMenu()->isVisible(); }, 1000));
    win.w->popupMenu()->hide();
}

TEST(GaugeProgress, AMaximumOfZeroIsNoBusyBar) {
    QProgressBar bar;
    GaugeProgress g(&bar, nullptr);
    // QProgressBar shows a moving busy bar when minimum and maximum are both 0, so the gauge has
    // to keep its range open even when the maximum asked for is 0.
    g.setMaximum(0, 0); // one item: the dialogs' gauges are set so
    EXPECT_GT(bar.maximum(), bar.minimum());
    // With a maximum of 0, position 0 is already the last item, so the bar must be full.
    g.advance(0);
    EXPECT_EQ(bar.value(), bar.maximum());
    g.setMaximum(1, 5); // no second gauge: ignored
}
