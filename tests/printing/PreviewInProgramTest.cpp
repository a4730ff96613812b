// "Podgląd wydruku ..." in the main window: the preview opens over the
// program's map at its scale and gives the map back as it was.
#include "PdfPage.h"

#include "app/DialogWiring.h"
#include "app/TfrmTrakvis.h"
#include "common/ProgramWindow.h"
#include "gis/MapModel.h"
#include "gis/UserMessages.h"
#include "gis/VectorLayer.h"
#include "gisui/MapViewer.h"
#include "printing/Tfrm_wydruk.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace trakvis;

// The preview borrows the program's own viewer, so moving the page moves the main map. The test
// moves it once and then expects exactly the extent it had before.
TEST(PreviewInProgram, OpensOverTheMapAndGivesItBack) {
    ProgramWindow program(false);
    ASSERT_TRUE(program.exposed);
    TfrmTrakvis& w = *program.window;
    RecordingMessages& msgs = program.msgs;
    auto layer = std::make_unique<gis::VectorLayer>("plots.shp");
    layer->addShape(gis::ShapeType::Polygon,
                    std::vector<gis::Point>{{0, 0}, {0, 1000}, {1000, 1000}, {1000, 0}});
    EXPECT_TRUE(w.mapModel().add(std::move(layer)).ok());
    w.viewer().showFullExtent();
    QAction* preview = w.actions().action(ActionId::acPrintPreview);
    // Triggering a disabled action does nothing, so the test first waits for the action to be
    // enabled.
    ASSERT_TRUE(QTest::qWaitFor([&] { return preview->isEnabled(); }, 2000));
    const gis::Extent before = w.viewer().visibleExtent();
    const QString scale = w.viewer().scaleText();

    bool seen = false;
    // Queued before the trigger, because trigger() returns after the modal window has closed; this
    // runs inside that window's event loop. A failed ASSERT leaves just the lambda, which is why
    // the outer test checks seen as well.
    QTimer::singleShot(0, [&] {
        auto* p = qobject_cast<Tfrm_wydruk*>(QApplication::activeModalWidget());
        ASSERT_NE(p, nullptr);
        seen = true;
        // The viewer's text has the form 1:12345 and the box holds the part after the colon, so
        // two characters are dropped.
        EXPECT_EQ(p->findChild<QComboBox*>("cbScala")->currentText(), scale.mid(2));
        EXPECT_TRUE(QTest::qWaitFor([&] { return !p->isRedrawing(); }, 10000));
        QTest::mouseClick(p->findChild<QToolButton*>("btnUp"), Qt::LeftButton);
        // The arrow starts another redraw, and the window refuses to close until it has ended.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !p->isRedrawing(); }, 10000));
        p->close();
    });
    QTimer guard; // a window the test cannot close would wait for ever
    guard.setInterval(20000);
    QObject::connect(&guard, &QTimer::timeout, [] {
        if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) d->done(0);
    });
    guard.start();
    preview->trigger();
    EXPECT_TRUE(seen);
    EXPECT_EQ(w.viewer().visibleExtent(), before);
    EXPECT_TRUE(msgs.messages.isEmpty()) << msgs.messages.join('\n').toStdString();
    // Gives the event loop a moment, so that a dialog still queued would show up in the next
    // check.
    QTest::qWait(10);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

// Prints a map whose direction arrows are switched on and looks for their blue in both places:
// present in the viewer, absent from the PDF.
TEST(PreviewInProgram, DirectionArrowsStayOnTheScreen) {
    ProgramWindow program(false);
    ASSERT_TRUE(program.exposed);
    TfrmTrakvis& w = *program.window;
    RecordingMessages& msgs = program.msgs;
    auto line = std::make_unique<gis::VectorLayer>("trasa.shp");
    line->addShape(gis::ShapeType::Line, std::vector<gis::Point>{{0, 500}, {1000, 500}});
    EXPECT_TRUE(w.mapModel().add(std::move(line)).ok());
    w.viewer().showFullExtent();
    QAction* arrows = w.actions().action(ActionId::acDrawDirection);
    QAction* preview = w.actions().action(ActionId::acPrintPreview);
    ASSERT_TRUE(QTest::qWaitFor([&] { return preview->isEnabled() && arrows->isEnabled(); }, 2000));
    arrows->trigger();
    QTest::qWait(50);
    // Counts the pixels with every channel within 60 of pure blue, so (40, 40, 200) counts and (0,
    // 0, 190) does not.
    auto blue = [](const QImage& img) {
        int n = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                n += pdfpage::near(img.pixelColor(x, y), QColor(0, 0, 255), 60);
        return n;
    };
    // Without this check the zero expected at the end would also pass if no arrow had ever been
    // drawn.
    ASSERT_GT(blue(w.viewer().grab().toImage()), 20); // the arrow on the screen

    const QString pdf = program.app.filePath("strona.pdf");
    QTimer::singleShot(0, [&] {
        auto* p = qobject_cast<Tfrm_wydruk*>(QApplication::activeModalWidget());
        ASSERT_NE(p, nullptr);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !p->isRedrawing(); }, 10000));
        // Queued before the click on btnPrint, since the click does not return while the print
        // dialog is open.
        QTimer::singleShot(50, [&] {
            if (auto* d = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget())) {
                // the program's own printer, to a file; the dialog's fields are left as they are
                d->printer()->setOutputFormat(QPrinter::PdfFormat);
                d->printer()->setOutputFileName(pdf);
                d->done(QDialog::Accepted);
            }
        });
        QTest::mouseClick(p->findChild<QToolButton*>("btnPrint"), Qt::LeftButton);
        // The window cannot be closed during a job, and the PDF is read after it has closed.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !p->isPrinting(); }, 10000));
        p->close();
    });
    QTimer guard;
    guard.setInterval(20000);
    QObject::connect(&guard, &QTimer::timeout, [] {
        if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) d->done(0);
    });
    guard.start();
    preview->trigger();
    const auto page = pdfpage::read(pdf);
    // A missing or unreadable file gives 0 pages and stops here, before its empty image could pass
    // the colour check.
    ASSERT_EQ(page.pages, 1);
    // The layer's name shows that the page has content, so the lack of blue does not come from a
    // blank sheet.
    EXPECT_TRUE(page.text.contains("trasa.shp"));
    EXPECT_EQ(blue(page.image), 0);
}
