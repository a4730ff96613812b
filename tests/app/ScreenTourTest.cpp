// A walk through the program on the demo data, leaving screenshots for a
// person to judge: the empty window, the merge dialog's two tabs, the merged
// layers with the plots, a selection, the context menu and the properties.
//   TRAKVIS_TOUR=outdir QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1600x1000x24"
//       tests/app/test_app_tour --gtest_also_run_disabled_tests
#include "app/AppArt.h"
#include "app/DialogWiring.h"
#include "app/FileChooser.h"
#include "app/TfrmTrakvis.h"
#include "gisui/Legend.h"
#include "gisui/MapViewer.h"
#include "merge/TfrmScalanieGpx.h"
#include "ui/MessageBoxes.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTranslator>
#include <gtest/gtest.h>

using namespace trakvis;

namespace {

// Answers yes to every question and returns at once, so no message box can halt the tour.
// Questions are marked with "? " in the list, which is written to messages.txt at the end.
class TourMessages final : public gis::UserMessages {
public:
    QStringList texts;
    void showMessage(const QString& t) override { texts << t; }
    bool askYesNo(const QString&, const QString& t) override {
        texts << QStringLiteral("? ") + t;
        return true;
    }
};

// Hands out the paths in next in place of a dialog. The list is not emptied after use, so it has
// to be set before each action that opens files. Saving gives an empty name.
class TourFiles final : public app::FileChooser {
public:
    QStringList openFiles(QWidget*, const app::FileDialogOptions&) override { return next; }
    QString saveFile(QWidget*, const app::FileDialogOptions&) override { return {}; }
    QStringList next;
};

void shoot(const QString& dir, const QString& name, QWidget* w = nullptr) {
    // The wait runs the event loop, so pending paints and timers are handled before the picture is
    // taken. Without a widget the whole screen is grabbed, with one only that widget.
    QTest::qWait(300);
    const QPixmap pix = w ? w->grab() : QGuiApplication::primaryScreen()->grabWindow(0);
    EXPECT_TRUE(pix.save(dir + "/" + name + ".png")) << name.toStdString();
}

} // namespace

// The DISABLED_ prefix makes GoogleTest skip the tour unless disabled tests are asked for.
TEST(Tour, DISABLED_DemoData) {
    const QString out = qEnvironmentVariable("TRAKVIS_TOUR", QDir::currentPath());
    QDir().mkpath(out);
    QTranslator qtTexts;
    // The translator is not owned by the application, so it must stay alive while it is installed.
    // As a local declared before the window it outlives it.
    if (qtTexts.load(QLocale(QLocale::Polish, QLocale::Poland), "qtbase", "_",
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtTexts);
    QTemporaryDir app, data;
    // The merge writes beside its source: work on a copy of the demo data.
    ASSERT_EQ(QProcess::execute("cp", {"-r", QStringLiteral(TRAKVIS_EXAMPLES) + "/.", data.path()}), 0);

    // The window gets plain pointers to these two objects. They are declared before it and so are
    // destroyed after it.
    TourMessages msgs;
    TourFiles files;
    TfrmTrakvis::Options o;
    o.appDir = app.path();
    o.messages = &msgs;
    o.fileChooser = &files;
    o.startupChooser = false;
    TfrmTrakvis w(o);
    wireDialogs(w);
    w.setGeometry(QGuiApplication::primaryScreen()->availableGeometry());
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    shoot(out, "01_empty");

    // The timer must be set before the action is triggered, because the modal dialog blocks
    // trigger() until it closes. The callback runs inside the dialog's own event loop, fills it
    // in, and starts the merge. A failed ASSERT here leaves only the callback, not the test.
    QTimer::singleShot(200, [&] {
        auto* dlg = qobject_cast<trakvis::TfrmScalanieGpx*>(QApplication::activeModalWidget());
        ASSERT_NE(dlg, nullptr);
        dlg->sourceDirectoryEdit()->setText(data.path() + "/05_Z_GPSa");
        shoot(out, "02_merge_source", dlg);
        dlg->pageTabs()->setCurrentIndex(1);
        shoot(out, "03_merge_options", dlg);
        dlg->runButton()->click();
    });
    w.actions().action(ActionId::acScalaj)->trigger();
    shoot(out, "04_merged");

    files.next = {data.path() + "/plots/plots.shp"};
    w.actions().action(ActionId::acOpen)->trigger();
    w.legend().setChosenLayer(w.mapModel().layer("plots.shp"));
    w.actions().action(ActionId::acSelWskaz)->trigger();
    // Point at the middle of the map and click there.
    const QPoint mid = w.viewer().rect().center();
    // QTest::mouseClick sends just a press and a release, so the viewer would not learn of the
    // pointer's position beforehand. The move is sent first, with no button held, and is handled
    // before sendEvent returns.
    QMouseEvent move(QEvent::MouseMove, QPointF(mid), QPointF(w.viewer().mapToGlobal(mid)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&w.viewer(), &move);
    QTest::mouseClick(&w.viewer(), Qt::LeftButton, {}, mid);
    shoot(out, "05_plots_selected");

    w.actions().action(ActionId::acZoomPlus)->trigger();
    w.actions().action(ActionId::acZoomPlus)->trigger();
    shoot(out, "06_zoomed");

    for (QAction* m : w.menuBar()->actions()) {
        if (!m->menu()) continue;
        // popup() returns at once, unlike exec(), so the picture can be taken on the next line.
        // Menu bar entries without a menu are skipped.
        m->menu()->popup(w.mapToGlobal(QPoint(40, 40)));
        shoot(out, "07_menu_" + m->text(), m->menu());
        m->menu()->hide();
    }
    w.popupMenu()->popup(w.mapToGlobal(QPoint(100, 200)));
    shoot(out, "08_popup", w.popupMenu());
    w.popupMenu()->hide();

    // Again set ahead of the blocking call: the loop below finds the entry by its caption, and
    // trigger() returns once this callback has closed the dialog.
    QTimer::singleShot(300, [&] {
        if (QWidget* d = QApplication::activeModalWidget()) {
            shoot(out, "09_properties", d);
            d->close();
        }
    });
    for (QAction* a : w.popupMenu()->actions())
        if (a->text() == QStringLiteral("Właściwości")) a->trigger();

    // The open dialog as the program shows it, and a message box.
    QTimer::singleShot(500, [&] {
        if (QWidget* d = QApplication::activeModalWidget()) {
            shoot(out, "10_open_dialog", d);
            d->close();
        }
    });
    // The real chooser is used here in place of TourFiles, so openFiles blocks until the timer
    // closes its dialog.
    app::DialogFileChooser real;
    app::FileDialogOptions opts;
    opts.title = QStringLiteral("Wskaż pliki");
    opts.directory = data.path();
    opts.filter = QStringLiteral("Wszystkie (*.gpx *.shp *.tab *.mif *.ttkgp);;Garmin GPX (*.gpx)");
    real.openFiles(&w, opts);
    QTimer::singleShot(300, [&] {
        if (QWidget* d = QApplication::activeModalWidget()) {
            shoot(out, "11_message", d);
            d->close();
        }
    });
    MessageBoxes(&w, w.applicationTitle()).showInformation(QStringLiteral("Brak obiektów w selekcji !"));

    // The seven cursors, four times their size, on grey.
    const app::CursorSet cursors;
    // Seven cells of 140 pixels each: a cursor drawn 128 wide with a margin of 6 on both sides.
    QImage sheet(7 * 140, 140, QImage::Format_RGB32);
    sheet.fill(QColor(160, 160, 160));
    {
        QPainter p(&sheet);
        int x = 0;
        for (int id : {50, 51, 53, 54, 55, 59, 61}) {
            p.drawPixmap(QRect(x + 6, 6, 128, 128), cursors.cursor(id).pixmap());
            // The hot spot is scaled like the picture and shifted by the cell's offset. A hot spot
            // of (5, 5) in the second cell, where x is 140, is marked at (166, 26).
            const QPoint hs = cursors.hotSpot(id) * 4 + QPoint(x + 6, 6);
            p.setPen(Qt::red);
            p.drawEllipse(hs, 3, 3);
            x += 140;
        }
    }
    // The painter's block has ended by now, so all drawing is finished before the image is saved.
    sheet.save(out + "/12_cursors.png");

    QFile log(out + "/messages.txt");
    ASSERT_TRUE(log.open(QIODevice::WriteOnly));
    log.write(msgs.texts.join("\n----\n").toUtf8());
}
