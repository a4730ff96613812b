// The print preview window driven through its controls with Qt Test, over a
// map viewer and legend of a small map.
#include "PdfPage.h"

#include "gis/MapModel.h"
#include "gis/UserMessages.h"
#include "gis/VectorLayer.h"
#include "gisui/Legend.h"
#include "gisui/MapViewer.h"
#include "printing/PageLayout.h"
#include "printing/Tfrm_wydruk.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFontDialog>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace gis;
using namespace trakvis;

namespace {

// Keeps the texts in lists instead of opening message boxes, which would block a test. Questions
// are answered with no and are not recorded.
class Recorder final : public UserMessages {
public:
    void showMessage(const QString& t) override { messages << t; }
    void showError(const QString& t) override { errors << t; }
    bool askYesNo(const QString&, const QString&) override { return false; }
    QStringList messages, errors;
};

// Everything the preview window needs, with a PDF printer that writes to a temporary directory.
// The model is declared first and so destroyed last, after the viewer and legend that point to it.
// The directory goes with the fixture, so a printed file must be read while the Map still exists.
struct Map {
    MapModel model;
    MapViewer viewer;
    Legend legend;
    QTemporaryDir tmp;
    QPrinter printer{QPrinter::HighResolution};
    Recorder messages;
    Map() {
        auto plots = std::make_unique<VectorLayer>("plots.shp");
        // A hundred squares of 150 units at steps of 200, so the map covers 0 to 1950 both ways
        // with gaps of 50 between the plots.
        for (int i = 0; i < 10; ++i)
            for (int j = 0; j < 10; ++j)
                plots->addShape(ShapeType::Polygon, std::vector<Point>{{i * 200.0, j * 200.0},
                                                                       {i * 200.0 + 150, j * 200.0},
                                                                       {i * 200.0 + 150, j * 200.0 + 150},
                                                                       {i * 200.0, j * 200.0 + 150}});
        // A known colour lets a test find the plots in a picture. It is set before the layer is
        // moved into the model, as plots is null from then on.
        plots->sections().front().area.color = QColor(0, 160, 0);
        plots->sectionsChanged();
        EXPECT_TRUE(model.add(std::move(plots)).ok());
        // A fixed size keeps the visible extent independent of the default window size.
        viewer.resize(800, 600);
        viewer.setModel(&model);
        viewer.show();
        legend.setModel(&model);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(tmp.filePath("wydruk.pdf"));
        // The margins under test are those of the page settings, so the printer adds none of its
        // own.
        printer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    }
};

// Finds a control by type and object name. A missing one is reported by name, and the null pointer
// is still returned to the caller.
template <class T> T* child(QWidget& w, const char* name) {
    T* c = w.findChild<T*>(QLatin1String(name));
    EXPECT_NE(c, nullptr) << name;
    return c;
}

// The window as the action opens it (without waiting in it): at the map's scale.
struct Window {
    Tfrm_wydruk w;
    // The window is built on the Map's viewer, legend, printer and messages, so the Map must be
    // declared before the Window and outlive it.
    explicit Window(Map& m) : w(m.viewer, m.legend, m.printer, m.messages) {
        // The number and the text in the box are set separately and must agree: for 1:12345 the
        // scale is 1/12345 and the text 12345.
        w.setPrintScale(m.viewer.scale());
        w.SetScaleText(m.viewer.scaleText().mid(2));
        w.show();
    }
};

// Runs the event loop until neither a redraw nor a print job is going on, and returns false after
// 10 seconds. Tests call it between actions, because a busy window refuses to close and a new
// redraw would blur the paint counts.
bool settle(Tfrm_wydruk& w) {
    return QTest::qWaitFor([&] { return !w.isRedrawing() && !w.isPrinting(); }, 10000);
}

// Accepts the next modal dialog of type D once it shows, after `prepare`.
template <class D> void acceptNext(std::function<void(D&)> prepare = {}) {
    // On the heap, because this function returns long before the timer has done its work.
    auto* timer = new QTimer;
    timer->setInterval(20);
    // Both are captured by value: the parameter and the local pointer are gone by the time the
    // timer fires.
    QObject::connect(timer, &QTimer::timeout, [timer, prepare] {
        if (auto* d = qobject_cast<D*>(QApplication::activeModalWidget())) {
            // Stopped first, so that events handled inside prepare or accept cannot fire it again
            // for the same dialog.
            timer->stop();
            // Deleting the timer at once would destroy the lambda that is still running.
            timer->deleteLater();
            if (prepare) prepare(*d);
            d->accept();
        }
    });
    timer->start();
}

} // namespace

// Runs the window through execute(), as the program does, while the other tests build it directly
// and stay outside its modal loop.
TEST(PreviewWindow, OpensAtTheMapsScaleAndRestoresTheViewOnClosing) {
    Map m;
    m.viewer.setZoom(screenZoomForScale(12345, m.viewer.dpi()));
    ASSERT_EQ(m.viewer.scaleText(), "1:12345");
    const Point center = m.viewer.center();
    const Extent before = m.viewer.visibleExtent();
    bool seen = false;
    // Has to be queued first: execute() returns after the window has closed, so the checks run
    // from inside its event loop.
    QTimer::singleShot(0, [&] {
        auto* w = qobject_cast<Tfrm_wydruk*>(QApplication::activeModalWidget());
        ASSERT_NE(w, nullptr);
        seen = true;
        EXPECT_EQ(w->windowTitle(), "Podgląd wydruku");
        EXPECT_TRUE(w->windowState() & Qt::WindowMaximized);
        EXPECT_EQ(child<QComboBox>(*w, "cbScala")->currentText(), "12345");
        // The tolerance is tight enough to tell neighbouring scales apart: 1/12345 and 1/12346
        // differ by about 6.6e-9.
        EXPECT_NEAR(w->PrintScale(), 1.0 / 12345, 1e-12);
        EXPECT_EQ(child<QWidget>(*w, "panel")->width(), 189);
        EXPECT_TRUE(settle(*w));
        EXPECT_GE(w->previewPaints(), 1);
        EXPECT_EQ(w->preview()->pageCount(), 1);
        // the page in the preview shows the map (the plots' green)
        const QImage shown = w->preview()->grab().toImage();
        // One pixel in four is sampled, so 100 hits mean some 400 green pixels.
        int green = 0;
        for (int y = 0; y < shown.height(); y += 2)
            for (int x = 0; x < shown.width(); x += 2)
                green += pdfpage::near(shown.pixelColor(x, y), QColor(0, 160, 0), 30);
        EXPECT_GT(green, 100);
        // the page moves and zooms the main map meanwhile
        QTest::mouseClick(child<QToolButton>(*w, "btnRight"), Qt::LeftButton);
        QComboBox* scale = child<QComboBox>(*w, "cbScala");
        // Selecting the old text makes the typed digits replace 12345 instead of joining it.
        scale->lineEdit()->selectAll();
        QTest::keyClicks(scale->lineEdit(), "2000");
        QTest::keyClick(scale->lineEdit(), Qt::Key_Return);
        // Proves that the view really changed; otherwise the comparison after closing would say
        // nothing about restoring it.
        EXPECT_NE(m.viewer.visibleExtent(), before);
        // Closing during a redraw would be refused and execute() would not return.
        EXPECT_TRUE(settle(*w));
        w->close();
    });
    Tfrm_wydruk::execute(m.viewer, m.legend, m.printer, m.messages);
    EXPECT_TRUE(seen);
    // The centre and the extent are both compared, so neither the move nor the change to 1:2000
    // may leave a trace.
    EXPECT_EQ(m.viewer.center(), center);
    EXPECT_EQ(m.viewer.visibleExtent(), before);
    EXPECT_TRUE(m.messages.errors.isEmpty()) << m.messages.errors.join('\n').toStdString();
}

// Follows one box through its three ways of input: picking from the list, typing with Enter, and
// the button with nothing typed.
TEST(PreviewWindow, ScaleBoxListAndKeys) {
    Map m;
    Window win(m);
    Tfrm_wydruk& w = win.w;
    ASSERT_TRUE(settle(w));
    QComboBox* box = child<QComboBox>(w, "cbScala");
    EXPECT_EQ(box->toolTip(), "Ustaw skalę ");
    ASSERT_EQ(box->count(), 5);
    EXPECT_EQ(box->itemText(0), "5000");
    EXPECT_EQ(box->itemText(4), "50000");

    // a choice from the list applies at once: the map at 1:10000 and a new preview
    const int paints = w.previewPaints();
    box->showPopup();
    QAbstractItemView* list = box->view();
    // The row's rectangle is used as the place to click, so the list has to be on the screen
    // first.
    QTest::qWaitFor([&] { return list->isVisible(); }, 2000);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualRect(box->model()->index(1, 0)).center());
    EXPECT_EQ(m.viewer.scaleText(), "1:10000");
    EXPECT_NEAR(w.PrintScale(), 1e-4, 1e-12);
    ASSERT_TRUE(settle(w));
    EXPECT_GT(w.previewPaints(), paints);

    // only digits, Backspace and Enter are typed; Enter applies
    QLineEdit* edit = box->lineEdit();
    edit->setFocus();
    edit->selectAll();
    // The letters, the space and the full stop are dropped and 1, 2, 3 remain.
    QTest::keyClicks(edit, "ab12c3 x.");
    EXPECT_EQ(edit->text(), "123");
    // Backspace leaves 12 and the next two digits make it 1245.
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, "45");
    EXPECT_EQ(edit->text(), "1245");
    // Typing alone must not move the map; otherwise it would jump through 1:1, 1:12 and so on.
    EXPECT_EQ(m.viewer.scaleText(), "1:10000"); // nothing applied yet
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(m.viewer.scaleText(), "1:1245");
    EXPECT_TRUE(w.isVisible()); // Enter does not close the window
    ASSERT_TRUE(settle(w));

    // an empty box: the message, and nothing changes
    edit->selectAll();
    // Removes the whole selection, not one character, and leaves the box empty.
    QTest::keyClick(edit, Qt::Key_Backspace);
    // Taken after the text is cleared, so it covers just the click on the button.
    const int before = w.previewPaints();
    QTest::mouseClick(child<QPushButton>(w, "btnSetScale"), Qt::LeftButton);
    EXPECT_EQ(w.previewPaints(), before);
    // The whole list is compared, so this is also the sole error since the test began: the scales
    // applied above reported none.
    EXPECT_EQ(m.messages.errors, QStringList{"Skala „” nie jest dodatnią liczbą całkowitą."});
    EXPECT_EQ(m.viewer.scaleText(), "1:1245");
}

TEST(PreviewWindow, ArrowsMoveTheMapsCentre) {
    Map m;
    Window win(m);
    Tfrm_wydruk& w = win.w;
    struct Case {
        const char* button;
        int speed;
        // In map units: each step of speed is worth 100, so 3 moves the centre by 300 and 9 by
        // 900.
        double dx, dy;
        const char* hint;
    } cases[] = {{"btnRight", 3, 300, 0, "w prawo"},
                 {"btnLeft", 3, -300, 0, "w lewo"},
                 {"btnUp", 3, 0, -300, "do góry"},
                 {"btnDown", 9, 0, 900, "na dół"}};
    QSpinBox* speed = child<QSpinBox>(w, "SpinEdit4");
    EXPECT_EQ(speed->value(), 3);
    EXPECT_EQ(speed->minimum(), 1);
    EXPECT_EQ(speed->maximum(), 9);
    for (const Case& c : cases) {
        // Each click starts a redraw, so every pass begins by letting the previous one finish.
        ASSERT_TRUE(settle(w));
        speed->setValue(c.speed);
        // Read anew in each pass, as the moves add up and the centre does not return between the
        // cases.
        const Point before = m.viewer.center();
        QToolButton* b = child<QToolButton>(w, c.button);
        EXPECT_EQ(b->toolTip(), c.hint);
        QTest::mouseClick(b, Qt::LeftButton);
        EXPECT_DOUBLE_EQ(m.viewer.center().x, before.x + c.dx) << c.button;
        EXPECT_DOUBLE_EQ(m.viewer.center().y, before.y + c.dy) << c.button;
    }
    // The last redraw must end before the window and the map are destroyed.
    ASSERT_TRUE(settle(w));
}

// Fixes the state that a user meets on opening the window, and the limits of the number fields.
// Other code counts on these values: the pixel positions in the page layout tests come from the
// same legend box.
TEST(PreviewWindow, ControlsStartFromTheirInitialValues) {
    Map m;
    Window win(m);
    Tfrm_wydruk& w = win.w;
    ASSERT_TRUE(settle(w));
    const PrintPageSettings s = w.pageSettings();
    EXPECT_TRUE(s.title && s.scale && s.date && s.frame && s.legend);
    EXPECT_EQ(s.titleText, " Trakvis");
    EXPECT_EQ(s.dateValue, QDate::currentDate());
    // The sum is enough, because the four margin fields have a minimum of 0 and cannot cancel each
    // other out.
    EXPECT_EQ(s.margins.top + s.margins.bottom + s.margins.left + s.margins.right, 0);
    // In millimetres, like the margins.
    EXPECT_EQ(s.legendBox.left, 1);
    EXPECT_EQ(s.legendBox.top, 1);
    EXPECT_EQ(s.legendBox.width, 30);
    EXPECT_EQ(s.legendBox.height, 70);
    struct Range {
        const char* name;
        // Width and height start at 1 and not 0, so the legend's box cannot be set to nothing
        // through these fields.
        int min, max;
    } ranges[] = {{"seMapT", 0, 900},    {"seMapB", 0, 900},    {"seMapL", 0, 300},    {"seMapR", 0, 300},
                  {"seLegendT", 0, 900}, {"seLegendL", 0, 900}, {"seLegendW", 1, 300}, {"seLegendH", 1, 300}};
    for (const Range& r : ranges) {
        QSpinBox* sb = child<QSpinBox>(w, r.name);
        EXPECT_EQ(sb->minimum(), r.min) << r.name;
        EXPECT_EQ(sb->maximum(), r.max) << r.name;
    }
    for (const char* hint :
         {"Drukowanie ...", "Ustawienia drukarki ...", "Tytuł mapy - ustawienia czcionki"}) {
        // These buttons are looked up by their hint among all the tool buttons, so changing a
        // hint's text fails here.
        bool found = false;
        for (QToolButton* b : w.findChildren<QToolButton*>())
            found = found || b->toolTip() == hint;
        EXPECT_TRUE(found) << hint;
    }
    EXPECT_FALSE(child<QCheckBox>(w, "chbDraft")->isChecked());
    EXPECT_FALSE(child<QCheckBox>(w, "chbForceBitmap")->isChecked());
}

// A cleared box must do two things: disable the fields that belong to it, and drop its item from
// the page settings used for the layout.
TEST(PreviewWindow, CheckBoxesEnableTheirFields) {
    Map m;
    Window win(m);
    Tfrm_wydruk& w = win.w;
    ASSERT_TRUE(settle(w));
    QCheckBox* legend = child<QCheckBox>(w, "cb1Legenda");
    // The update button belongs to the group too, not just the four numbers.
    const std::vector<QWidget*> fields = {child<QSpinBox>(w, "seLegendT"), child<QSpinBox>(w, "seLegendL"),
                                          child<QSpinBox>(w, "seLegendW"), child<QSpinBox>(w, "seLegendH"),
                                          child<QPushButton>(w, "btnLegendUpdate")};
    QTest::mouseClick(legend, Qt::LeftButton);
    for (QWidget* f : fields)
        EXPECT_FALSE(f->isEnabled()) << f->objectName().toStdString();
    EXPECT_FALSE(w.pageSettings().legend);
    // The click on the box changes the page, so the redraw is awaited before the next click.
    ASSERT_TRUE(settle(w));
    QTest::mouseClick(legend, Qt::LeftButton);
    for (QWidget* f : fields)
        EXPECT_TRUE(f->isEnabled()) << f->objectName().toStdString();

    ASSERT_TRUE(settle(w));
    QTest::mouseClick(child<QCheckBox>(w, "chbData"), Qt::LeftButton);
    EXPECT_FALSE(child<QDateEdit>(w, "dtpData")->isEnabled());
    EXPECT_FALSE(w.pageSettings().date);
    ASSERT_TRUE(settle(w));
}

// The two modes are kept by the viewer and not by the window, so they outlast the window that set
// them.
TEST(PreviewWindow, PrintModesStayWithTheViewer) {
    Map m;
    {
        // This first window is destroyed at the end of the block, while the viewer in m lives on.
        Window win(m);
        Tfrm_wydruk& w = win.w;
        ASSERT_TRUE(settle(w));
        QTest::mouseClick(child<QCheckBox>(w, "chbDraft"), Qt::LeftButton);
        EXPECT_TRUE(m.viewer.printModes().draft);
        ASSERT_TRUE(settle(w));
        QTest::mouseClick(child<QCheckBox>(w, "chbForceBitmap"), Qt::LeftButton);
        EXPECT_TRUE(m.viewer.printModes().forceBitmap);
        ASSERT_TRUE(settle(w));
    }
    Window win(m);
    Tfrm_wydruk& again = win.w;
    // A new window starts with both boxes clear although the viewer's modes are still on; opening
    // it neither reads nor resets them.
    EXPECT_FALSE(child<QCheckBox>(again, "chbDraft")->isChecked());
    EXPECT_FALSE(child<QCheckBox>(again, "chbForceBitmap")->isChecked());
    EXPECT_TRUE(m.viewer.printModes().draft);
    EXPECT_TRUE(m.viewer.printModes().forceBitmap);
    ASSERT_TRUE(settle(again));
}

// Covers a whole print job: the window must stay open and locked while it runs, and then come back
// to life with a readable PDF on disk.
TEST(PreviewWindow, PrintsThroughThePrintDialogAndCannotCloseMeanwhile) {
    Map m;
    Window win(m);
    Tfrm_wydruk& w = win.w;
    w.setPrintScale(1.0 / 5000);
    w.SetScaleText("5000");
    // closing is refused while the preview is being drawn
    w.RefreshPreview();
    // A redraw may already be over when RefreshPreview returns, and closing would then succeed, so
    // the refusal is tested only while one is running.
    if (w.isRedrawing()) {
        w.close();
        EXPECT_TRUE(w.isVisible());
    }
    ASSERT_TRUE(settle(w));

    QCheckBox* scale = child<QCheckBox>(w, "cbSkala");
    bool triedClosing = false;
    // The signal comes with true at the start of a job and with false at its end. The checks run
    // on the first, as that is the one moment when the window is sure to be printing.
    QObject::connect(&w, &Tfrm_wydruk::printingChanged, [&](bool on) {
        if (!on) return;
        triedClosing = true;
        EXPECT_FALSE(scale->isEnabled());
        w.close();
        EXPECT_TRUE(w.isVisible());
        // Escape reaches a dialog through reject() and not through close(), so it needs its own
        // check.
        QTest::keyClick(&w, Qt::Key_Escape);
        EXPECT_TRUE(w.isVisible());
    });
    // Created after the window has settled, so it counts the signals of this job alone: one for
    // the start and one for the end.
    QSignalSpy done(&w, &Tfrm_wydruk::printingChanged);
    acceptNext<QPrintDialog>();
    QTest::mouseClick(child<QToolButton>(w, "btnPrint"), Qt::LeftButton);
    ASSERT_TRUE(settle(w));
    EXPECT_TRUE(triedClosing);
    ASSERT_EQ(done.count(), 2);
    EXPECT_TRUE(scale->isEnabled());
    EXPECT_TRUE(m.messages.errors.isEmpty()) << m.messages.errors.join('\n').toStdString();

    // Read after settle(), when the job has ended and the file is complete.
    const auto page = pdfpage::read(m.printer.outputFileName());
    ASSERT_EQ(page.pages, 1) << m.printer.outputFileName().toStdString();
    EXPECT_TRUE(page.text.contains("Trakvis"));
    // The printed text carries the scale set at the top of this test, not the one the map had on
    // opening.
    EXPECT_TRUE(page.text.contains("Skala 1 : 5000"));
    EXPECT_TRUE(page.text.contains("plots.shp"));
    EXPECT_DOUBLE_EQ(w.PrintScale(), 1.0 / 5000);

    // The same call that was refused twice now works, as nothing is running any more.
    w.close();
    EXPECT_FALSE(w.isVisible());
}

TEST(PreviewWindow, AFailedPrintJobIsReportedAndEndsPrinting) {
    Map m;
    // The directory does not exist, so the printer cannot open its file and the job fails at the
    // start.
    m.printer.setOutputFileName(m.tmp.filePath("no/such/dir/wydruk.pdf"));
    Window win(m);
    Tfrm_wydruk& w = win.w;
    ASSERT_TRUE(settle(w));
    QSignalSpy printing(&w, &Tfrm_wydruk::printingChanged);
    acceptNext<QPrintDialog>();
    QTest::mouseClick(child<QToolButton>(w, "btnPrint"), Qt::LeftButton);
    ASSERT_TRUE(settle(w));
    // A failed job also sends both signals. Without the second one, whatever follows
    // printingChanged would stay locked.
    EXPECT_EQ(printing.count(), 2);
    // Reported once, with the program's own text.
    EXPECT_EQ(m.messages.errors, QStringList{"Nie można rozpocząć wydruku."});
    EXPECT_FALSE(w.isPrinting());
    // The controls locked for the job must be given back after a failure as well, so that the user
    // can try again.
    EXPECT_TRUE(child<QCheckBox>(w, "cbSkala")->isEnabled());
    EXPECT_TRUE(child<QToolButton>(w, "btnPrint")->isEnabled());
}

// The title's font is kept by the viewer, so the tests read it from there and not from the window.
TEST(PreviewWindow, TitleFontComesFromTheFontDialog) {
    Map m;
    Window win(m);
    Tfrm_wydruk& w = win.w;
    ASSERT_TRUE(settle(w));
    EXPECT_TRUE(m.viewer.printTitleFont().bold());
    EXPECT_EQ(m.viewer.printTitleFont().pointSize(), 12);
    QFont wanted(QStringLiteral("DejaVu Serif"), 20);
    wanted.setItalic(true);
    // The lambda holds wanted by reference, which works because the dialog is opened and accepted
    // during the click below, while wanted still exists.
    acceptNext<QFontDialog>([&](QFontDialog& d) { d.setCurrentFont(wanted); });
    QTest::mouseClick(child<QToolButton>(w, "ToolButton2"), Qt::LeftButton);
    // The click returns after the dialog has closed, so the new font can be read at once. The size
    // and the slant differ from the initial 12 point bold; the family is not compared.
    EXPECT_EQ(m.viewer.printTitleFont().pointSize(), 20);
    EXPECT_TRUE(m.viewer.printTitleFont().italic());
    ASSERT_TRUE(settle(w));
}

// By hand, under Xvfb (a window manager maximises it):
//   TRAKVIS_SHOT=preview.png xvfb-run -s '-screen 0 1600x1000x24' \
//     test_print_window --gtest_also_run_disabled_tests --gtest_filter='*Screenshot*'
TEST(PreviewWindow, DISABLED_Screenshot) {
    Map m;
    m.viewer.showFullExtent();
    Window win(m);
    Tfrm_wydruk& w = win.w;
    // The window is opened here with show() and not maximised, so it is given the screen's free
    // area by hand.
    w.resize(w.screen()->availableSize());
    ASSERT_TRUE(settle(w));
    // Half a second more than settle() needs, for the painting of the window itself.
    QTest::qWait(500);
    // The path comes from TRAKVIS_SHOT; without it the picture goes to preview.png in the working
    // directory.
    EXPECT_TRUE(w.grab().save(qEnvironmentVariable("TRAKVIS_SHOT", "preview.png")));
}
