// "Scalanie plików .gpx ..." in the main window: the dialog, the run, and
// the results opened in the map with the whole map shown.
#include "app/DialogWiring.h"
#include "app/TfrmTrakvis.h"
#include "common/ProgramWindow.h"
#include "common/TestUtil.h"
#include "gisui/MapViewer.h"
#include "merge/TfrmScalanieGpx.h"
#include "ui/AppSettings.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace trakvis;

TEST(MergeInProgram, ResultsOpenInTheMap) {
    QTemporaryDir src;
    testutil::writeFile(src.path() + "/Zarav/20090522.gpx", R"(<gpx version="1.1"><trk><trkseg>
        <trkpt lat="52.0" lon="19.0"/><trkpt lat="52.1" lon="19.2"/></trkseg></trk></gpx>)");
    ProgramWindow program(true);
    ASSERT_TRUE(program.exposed);
    TfrmTrakvis& w = *program.window;
    RecordingMessages& msgs = program.msgs;

    bool drove = false;
    QTimer::singleShot(0, [&] {
        auto* dlg = qobject_cast<trakvis::TfrmScalanieGpx*>(QApplication::activeModalWidget());
        if (!dlg) return;
        dlg->sourceDirectoryEdit()->setText(src.path());
        dlg->runButton()->click();
        drove = true;
    });
    // a box the test does not answer would wait for ever: close whatever is modal then
    QTimer guard;
    guard.setInterval(20000);
    QObject::connect(&guard, &QTimer::timeout, [] {
        if (QWidget* m = QApplication::activeModalWidget()) m->close();
    });
    guard.start();
    w.actions().action(ActionId::acScalaj)->trigger(); // modal until the run closes it
    ASSERT_TRUE(drove);
    EXPECT_TRUE(msgs.messages.isEmpty()) << msgs.messages.join('\n').toStdString();
    EXPECT_EQ(msgs.questions.size(), 1);
    QStringList names;
    for (auto* l : w.mapModel().layers())
        names << l->name();
    EXPECT_EQ(names, (QStringList{"Zarav_20090522_pkt.shp", "Zarav_20090522_lin.shp"}));
    // "Widok całości": everything in view
    const gis::Extent all = w.mapModel().fullExtent();
    const gis::Extent view = w.viewer().visibleExtent();
    EXPECT_LE(view.xmin, all.xmin + 1e-6);
    EXPECT_GE(view.xmax, all.xmax - 1e-6);
    EXPECT_LE(view.ymin, all.ymin + 1e-6);
    EXPECT_GE(view.ymax, all.ymax - 1e-6);
    EXPECT_EQ(w.settings().dirPath(), src.path() + "/");
    QTest::qWait(10);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr); // the dialog closed and freed
}
