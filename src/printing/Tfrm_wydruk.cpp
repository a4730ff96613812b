/*
 * Runs the modal window that previews and prints the map page. RefreshPreview copies the settings
 * and view and has a worker render the map, previewMapReady stores the image and makes the preview
 * widget repaint, and paintPreview composes the page with PreviewSource supplying that image.
 * Printing takes its own path, from print through a second worker to printFinished. Both finish
 * handlers run on the GUI thread, the only place where the window's state changes. Refreshes asked
 * for while either worker runs set one flag, so any number of them become a single later refresh.
 * Panning and scaling act on the main window's viewer itself, so execute saves its view and puts
 * it back.
 */
#include "printing/Tfrm_wydruk.h"

#include "gis/MapModel.h"
#include "gis/UserMessages.h"
#include "gisui/Legend.h"
#include "gisui/MapViewer.h"
#include "printing/GisPrintPage.h"
#include "printing/ModelPrintSource.h"
#include "printing/PageLayout.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QFontDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPushButton>
#include <QSpinBox>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <cmath>

// Stays outside the namespace: Q_INIT_RESOURCE declares an external function, which inside trakvis
// would get the wrong qualified name and fail to link.
static void initPrintIcons() {
    Q_INIT_RESOURCE(printing);
}

namespace trakvis {

namespace {

// The preview's map image: finer than the screen, so that zooming into the
// preview stays readable, far coarser than a printer.
constexpr double kPreviewDpi = 150;
// Used when the draft mode is on. Against 150 per inch it leaves (96 / 150)² = 0.41 of the pixels
// to draw.
constexpr double kDraftDpi = 96;

// Collects what a print job on a worker thread has to say, for the window to show.
class JobMessages final : public gis::UserMessages {
public:
    // Needs no lock: the object lives inside the worker's function, and the list is copied into
    // the job's outcome before that function returns.
    QStringList texts;
    void showMessage(const QString& t) override { texts << t; }
    // Answers no without asking, since a worker thread must not open a dialog.
    bool askYesNo(const QString&, const QString&) override { return false; }
};

// The view's centre is read back from a zoomed view (the legend step zooms
// the map), so it differs from the one the image was made for in the last digits.
bool same(gis::Point a, gis::Point b) {
    // The tolerance is relative for large coordinates and absolute for small ones: at 500000 two
    // values may differ by 0.0005, at 0.5 by 0.000000001.
    auto near = [](double u, double v) {
        return std::abs(u - v) <= 1e-9 * std::max({1.0, std::abs(u), std::abs(v)});
    };
    return near(a.x, b.x) && near(a.y, b.y);
}

bool sameModes(const gis::PrintModes& a, const gis::PrintModes& b) {
    return a.draft == b.draft && a.forceBitmap == b.forceBitmap;
}

} // namespace

// The page's map in the preview: the image made on the worker for exactly
// this rectangle, view and scale; blank until it is ready.
class Tfrm_wydruk::PreviewSource final : public ModelPrintSource {
public:
    // The image and the legend are held by reference, so a source must not outlive them;
    // paintPreview makes a new one on its stack for each paint.
    PreviewSource(ModelPrintSource base, const PreviewMap& map, gis::Legend& legend)
        : ModelPrintSource(std::move(base)), mMap(map), mLegend(legend) {}
    void printLegend(QPainter& p, const QRect& target) override { mLegend.printTo(p, target); }
    std::optional<double> printMap(QPainter& p, const QRect& target, const gis::Extent& extent,
                                   double scale) override {
        // At or below the minimum scale the map is fitted to the rectangle, and then the extent
        // decides the picture instead of the centre and scale.
        const bool scaled = scale > gis::kMinPrintScale;
        // With a scale, only centre and scale have to agree, so an extent that has changed its
        // size still matches. When fitted, both corners must agree, and the image must itself have
        // been made fitted.
        const bool sameView =
            scaled ? same(extent.center(), mMap.extent.center()) && scale == mMap.scale
                   : same({extent.xmin, extent.ymin}, {mMap.extent.xmin, mMap.extent.ymin}) &&
                         same({extent.xmax, extent.ymax}, {mMap.extent.xmax, mMap.extent.ymax}) &&
                         !(mMap.scale > gis::kMinPrintScale);
        // An image that does not match is left out rather than shown in the wrong place. The
        // result is the requested scale, not nullopt, because nullopt would report a map that
        // could not be drawn, while here the map is merely not ready.
        if (mMap.image.isNull() || target != mMap.target || !sameView || !sameModes(mLook.modes, mMap.modes))
            return scale;
        // Keeps the smoothing hint from carrying over to what the page draws afterwards with the
        // same painter.
        p.save();
        p.setRenderHint(QPainter::SmoothPixmapTransform, true);
        p.drawImage(QRectF(target), mMap.image);
        p.restore();
        return mMap.usedScale;
    }

private:
    const PreviewMap& mMap;
    gis::Legend& mLegend;
};

void Tfrm_wydruk::execute(gis::MapViewer& viewer, gis::Legend& legend, QPrinter& printer,
                          gis::UserMessages& messages, QWidget* parent) {
    // the view is restored exactly: the same centre and zoom give the same extent
    const gis::Point center = viewer.center();
    const double zoom = viewer.zoom();
    {
        // The inner block destroys the window before the view is put back below, and the
        // destructor waits for the workers, so neither of them is still running when the viewer
        // changes.
        Tfrm_wydruk w(viewer, legend, printer, messages, parent);
        // Must precede SetScaleText, which starts a refresh that copies the print scale into its
        // job.
        w.setPrintScale(viewer.scale());
        // Drops the first two characters, so that "1:25000" leaves "25000" for the scale box.
        w.SetScaleText(viewer.scaleText().mid(2));
        w.setWindowState(Qt::WindowMaximized);
        w.exec();
    }
    viewer.setZoom(zoom);
    viewer.setCenter(center);
    viewer.redraw();
}

Tfrm_wydruk::Tfrm_wydruk(gis::MapViewer& viewer, gis::Legend& legend, QPrinter& printer,
                         gis::UserMessages& messages, QWidget* parent)
    : QDialog(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint),
      mViewer(viewer), mLegend(legend), mPrinter(printer), mMessages(messages) {
    initPrintIcons();
    setWindowTitle(QStringLiteral("Podgląd wydruku"));
    setModal(true);
    auto* lay = new QHBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    mPreview = new QPrintPreviewWidget(&mPrinter, this);
    mPreview->setObjectName(QStringLiteral("preview"));
    mPreview->setZoomMode(QPrintPreviewWidget::FitInView);
    lay->addWidget(mPreview, 1);
    lay->addWidget(buildPanel());
    mGuard = new RunGuard(*this);
    // Comes after buildPanel, which creates these controls; before it the pointers are still null.
    mGuard->addButtons({btnPrint, btnPrintPrev, ToolButton2, cbSkala});
    connect(mPreview, &QPrintPreviewWidget::paintRequested, this, &Tfrm_wydruk::paintPreview);
    // The watchers belong to this window's thread, so both finish handlers run there and may touch
    // widgets and members without locking.
    connect(&mPreviewJob, &QFutureWatcher<PreviewMap>::finished, this, &Tfrm_wydruk::previewMapReady);
    connect(&mPrintJob, &QFutureWatcher<PrintOutcome>::finished, this, &Tfrm_wydruk::printFinished);
}

Tfrm_wydruk::~Tfrm_wydruk() {
    // the workers read the map's layers: they end before the window goes
    mPreviewJob.waitForFinished();
    // The print worker also holds a plain pointer to the printer, which this wait keeps from being
    // used after the window has gone.
    mPrintJob.waitForFinished();
}

// Builds the controls with their starting values first and connects them last, so that setting a
// value here cannot start a refresh before the window is complete.
QWidget* Tfrm_wydruk::buildPanel() {
    auto* panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("panel"));
    panel->setFixedWidth(189);
    // the panel's captions fit its 189 pixels in a small font
    QFont small = panel->font();
    small.setPointSizeF(std::min(small.pointSizeF(), 8.0));
    panel->setFont(small);
    auto* v = new QVBoxLayout(panel);
    v->setContentsMargins(3, 3, 3, 3);
    v->setSpacing(3);
    auto tight = [](QLayout* l) {
        l->setContentsMargins(4, 2, 4, 2);
        l->setSpacing(2);
    };

    auto name = [](QWidget* w, const char* n) {
        w->setObjectName(QLatin1String(n));
        return w;
    };
    auto toolButton = [&](const char* n, const char* icon, const QString& hint) {
        auto* b = new QToolButton(panel);
        name(b, n);
        b->setIcon(QIcon(QStringLiteral(":/print/%1.svg").arg(QLatin1String(icon))));
        b->setIconSize(QSize(24, 24));
        b->setToolTip(hint);
        b->setAutoRaise(true);
        return b;
    };
    auto* tools = new QHBoxLayout;
    btnPrint = toolButton("btnPrint", "print", QStringLiteral("Drukowanie ..."));
    btnPrintPrev = toolButton("btnPrintPrev", "printer_setup", QStringLiteral("Ustawienia drukarki ..."));
    ToolButton2 = toolButton("ToolButton2", "font", QStringLiteral("Tytuł mapy - ustawienia czcionki"));
    tools->addWidget(btnPrint);
    tools->addWidget(btnPrintPrev);
    tools->addWidget(ToolButton2);
    tools->addStretch();
    v->addLayout(tools);

    auto button = [&](const char* n, const QString& caption, QWidget* parent) {
        auto* b = new QPushButton(caption, parent);
        name(b, n);
        // Push buttons in a dialog are auto-default, so without this Enter in another field could
        // click one of them.
        b->setAutoDefault(false);
        return b;
    };
    auto check = [&](const char* n, const QString& caption, QWidget* parent, bool on) {
        auto* c = new QCheckBox(caption, parent);
        name(c, n);
        c->setChecked(on);
        return c;
    };
    auto spin = [&](const char* n, int min, int max, int value, QWidget* parent) {
        auto* s = new QSpinBox(parent);
        name(s, n);
        // The range goes first: a new spin box allows 0 to 99 and would clamp a value above that.
        s->setRange(min, max);
        s->setValue(value);
        s->setFixedWidth(48);
        return s;
    };
    auto spinRow = [&](QGridLayout* g, int row, const QString& caption, QSpinBox* s) {
        auto* l = new QLabel(caption, s->parentWidget());
        l->setBuddy(s);
        l->setWordWrap(true); // the range goes under the caption where the panel is too narrow
        g->addWidget(l, row, 0);
        g->addWidget(s, row, 1);
    };

    // scale
    auto* scaleBox = new QGroupBox(QStringLiteral(" Skala wydruku: "), panel);
    auto* sg = new QHBoxLayout(scaleBox);
    tight(sg);
    auto* oneTo = new QLabel(QStringLiteral("1 : "), scaleBox);
    QFont bold = oneTo->font();
    bold.setBold(true);
    oneTo->setFont(bold);
    cbScala = new QComboBox(scaleBox);
    name(cbScala, "cbScala");
    cbScala->setEditable(true);
    // Keeps a scale typed by the user from being added to the list when Enter is pressed.
    cbScala->setInsertPolicy(QComboBox::NoInsert);
    cbScala->setFont(bold);
    cbScala->setToolTip(QStringLiteral("Ustaw skalę "));
    cbScala->addItems({QStringLiteral("5000"), QStringLiteral("10000"), QStringLiteral("20000"),
                       QStringLiteral("25000"), QStringLiteral("50000")});
    // Adding items to an empty combo box selects the first; without this 5000 would look like the
    // current scale until SetScaleText fills the box.
    cbScala->setCurrentIndex(-1);
    cbScala->lineEdit()->installEventFilter(this);
    btnSetScale = button("btnSetScale", QStringLiteral("Aktualizuj"), scaleBox);
    sg->addWidget(oneTo);
    sg->addWidget(cbScala, 1);
    v->addWidget(scaleBox);
    v->addWidget(btnSetScale);

    // settings
    auto* settings = new QGroupBox(QStringLiteral(" Ustawienia: "), panel);
    auto* sv = new QVBoxLayout(settings);
    tight(sv);
    cbTytul = check("cbTytul", QStringLiteral("Tytuł mapy:"), settings, true);
    Edit8 = new QLineEdit(QStringLiteral(" Trakvis"), settings);
    name(Edit8, "Edit8");
    cbSkala = check("cbSkala", QStringLiteral("Skala mapy"), settings, true);
    chbData = check("chbData", QStringLiteral("Data"), settings, true);
    dtpData = new QDateEdit(QDate::currentDate(), settings);
    name(dtpData, "dtpData");
    dtpData->setCalendarPopup(true);
    dtpData->setDisplayFormat(QLocale().dateFormat(QLocale::ShortFormat));
    auto* dateRow = new QHBoxLayout;
    dateRow->addWidget(chbData);
    dateRow->addWidget(dtpData, 1);
    cbRamkaMapy = check("cbRamkaMapy", QStringLiteral("Ramka widoczna na wydruku"), settings, true);
    sv->addWidget(cbTytul);
    sv->addWidget(Edit8);
    sv->addWidget(cbSkala);
    sv->addLayout(dateRow);
    sv->addWidget(cbRamkaMapy);

    auto* margins = new QGroupBox(QStringLiteral(" Okno mapy - marginesy: "), settings);
    auto* mg = new QGridLayout(margins);
    tight(mg);
    seMapT = spin("seMapT", 0, 900, 0, margins);
    seMapB = spin("seMapB", 0, 900, 0, margins);
    seMapL = spin("seMapL", 0, 300, 0, margins);
    seMapR = spin("seMapR", 0, 300, 0, margins);
    spinRow(mg, 0, QStringLiteral("Od góry [mm]  (0-900)"), seMapT);
    spinRow(mg, 1, QStringLiteral("Od dołu [mm]  (0-900)"), seMapB);
    spinRow(mg, 2, QStringLiteral("Od lewej [mm]  (1-300)"), seMapL);
    spinRow(mg, 3, QStringLiteral("Od prawej [mm]  (1-300)"), seMapR);
    sv->addWidget(margins);

    auto* legend = new QGroupBox(QStringLiteral(" Legenda: "), settings);
    auto* lg = new QGridLayout(legend);
    tight(lg);
    cb1Legenda = check("cb1Legenda", QStringLiteral("Legenda widoczna"), legend, true);
    lg->addWidget(cb1Legenda, 0, 0, 1, 2);
    seLegendT = spin("seLegendT", 0, 900, 1, legend);
    seLegendL = spin("seLegendL", 0, 900, 1, legend);
    seLegendW = spin("seLegendW", 1, 300, 30, legend);
    seLegendH = spin("seLegendH", 1, 300, 70, legend);
    spinRow(lg, 1, QStringLiteral("Od góry [mm]  (0-900)"), seLegendT);
    spinRow(lg, 2, QStringLiteral("Od lewej [mm]  (0-900)"), seLegendL);
    spinRow(lg, 3, QStringLiteral("Szerokość [mm]  (1-300)"), seLegendW);
    spinRow(lg, 4, QStringLiteral("Wysokość [mm]  (1-300)"), seLegendH);
    sv->addWidget(legend);
    btnLegendUpdate = button("btnLegendUpdate", QStringLiteral("Aktualizuj"), settings);
    sv->addWidget(btnLegendUpdate);

    auto* view = new QGroupBox(QStringLiteral(" Widok mapy: "), settings);
    auto* vg = new QGridLayout(view);
    tight(vg);
    auto arrow = [&](const char* n, Qt::ArrowType type, const QString& hint) {
        auto* b = new QToolButton(view);
        name(b, n);
        b->setArrowType(type);
        b->setToolTip(hint);
        return b;
    };
    btnUp = arrow("btnUp", Qt::UpArrow, QStringLiteral("do góry"));
    btnDown = arrow("btnDown", Qt::DownArrow, QStringLiteral("na dół"));
    btnLeft = arrow("btnLeft", Qt::LeftArrow, QStringLiteral("w lewo"));
    btnRight = arrow("btnRight", Qt::RightArrow, QStringLiteral("w prawo"));
    vg->addWidget(btnUp, 0, 1);
    vg->addWidget(btnLeft, 1, 0);
    vg->addWidget(btnRight, 1, 2);
    vg->addWidget(btnDown, 2, 1);
    SpinEdit4 = spin("SpinEdit4", 1, 9, 3, view);
    vg->addWidget(new QLabel(QStringLiteral("Prędkość przewijania (1-9)"), view), 3, 0, 1, 3);
    vg->addWidget(SpinEdit4, 4, 0, 1, 3);
    sv->addWidget(view);
    v->addWidget(settings);
    v->addStretch(1);

    chbDraft = check("chbDraft", QStringLiteral("Szybki druk mniejsza jakość"), panel, false);
    chbForceBitmap = check("chbForceBitmap", QStringLiteral("Wymuś zgodność wydruku"), panel, false);
    v->addWidget(chbDraft);
    v->addWidget(chbForceBitmap);

    // what the controls do
    connect(btnPrint, &QToolButton::clicked, this, &Tfrm_wydruk::print);
    connect(btnPrintPrev, &QToolButton::clicked, this, [this] {
        QPageSetupDialog dlg(&mPrinter, this);
        // The next refresh reads the page size and resolution from the printer again, so accepting
        // the dialog needs no other step.
        if (dlg.exec() == QDialog::Accepted) RefreshPreview();
    });
    connect(ToolButton2, &QToolButton::clicked, this, [this] {
        bool ok = false;
        const QFont f = QFontDialog::getFont(&ok, mViewer.printTitleFont(), this);
        if (!ok) return;
        mViewer.setPrintTitleFont(f);
        RefreshPreview();
    });
    connect(btnSetScale, &QPushButton::clicked, this, &Tfrm_wydruk::applyScale);
    // Sent when the user picks an entry, not when code sets the text, so SetScaleText does not
    // change the map's zoom through here.
    connect(cbScala, &QComboBox::activated, this, [this](int) { applyScale(); });
    // The clicked signal comes from the user's action alone; calling setChecked from code would
    // not refresh.
    for (QCheckBox* c : {cbTytul, cbSkala, cbRamkaMapy})
        connect(c, &QCheckBox::clicked, this, &Tfrm_wydruk::RefreshPreview);
    connect(chbData, &QCheckBox::clicked, this, [this] {
        dtpData->setEnabled(chbData->isChecked());
        RefreshPreview();
    });
    connect(dtpData, &QDateEdit::dateChanged, this, &Tfrm_wydruk::RefreshPreview);
    connect(cb1Legenda, &QCheckBox::clicked, this, [this] {
        const bool on = cb1Legenda->isChecked();
        // The list type is spelled out because spin boxes and a push button have different pointer
        // types, from which no common one would be deduced.
        for (QWidget* w :
             std::initializer_list<QWidget*>{seLegendT, seLegendL, seLegendW, seLegendH, btnLegendUpdate})
            w->setEnabled(on);
        RefreshPreview();
    });
    // The margin and legend spin boxes have no connection of their own, so several can be changed
    // in turn and then shown with one redraw.
    connect(btnLegendUpdate, &QPushButton::clicked, this, &Tfrm_wydruk::RefreshPreview);
    // Read at each click: the initial speed 3 moves the centre by 300 map units, and the range 1
    // to 9 gives 100 to 900.
    auto step = [this] { return 100 * SpinEdit4->value(); };
    connect(btnRight, &QToolButton::clicked, this, [this, step] { PanView(step(), 0); });
    connect(btnLeft, &QToolButton::clicked, this, [this, step] { PanView(-step(), 0); });
    connect(btnUp, &QToolButton::clicked, this, [this, step] { PanView(0, -step()); });
    connect(btnDown, &QToolButton::clicked, this, [this, step] { PanView(0, step()); });
    connect(chbDraft, &QCheckBox::clicked, this, [this] {
        mViewer.setPrinterModeDraft(chbDraft->isChecked());
        RefreshPreview();
    });
    connect(chbForceBitmap, &QCheckBox::clicked, this, [this] {
        mViewer.setPrinterModeForceBitmap(chbForceBitmap->isChecked());
        RefreshPreview();
    });
    return panel;
}

PrintPageSettings Tfrm_wydruk::pageSettings() const {
    PrintPageSettings s;
    s.title = cbTytul->isChecked();
    s.titleText = Edit8->text();
    s.scale = cbSkala->isChecked();
    s.scaleText = cbScala->currentText();
    s.date = chbData->isChecked();
    s.dateValue = dtpData->date();
    s.frame = cbRamkaMapy->isChecked();
    // Filled by position, so the order must follow the struct: top, bottom, left, right here, but
    // left, top, width, height for the legend box below.
    s.margins = {seMapT->value(), seMapB->value(), seMapL->value(), seMapR->value()};
    s.legend = cb1Legenda->isChecked();
    s.legendBox = {seLegendL->value(), seLegendT->value(), seLegendW->value(), seLegendH->value()};
    // True only once setPrinting(true) has run, which is why print calls that first. The preview
    // code overrides it with false.
    s.printing = isPrinting();
    return s;
}

// Changes the text alone; the print scale and the viewer's zoom stay as they are until applyScale
// runs.
void Tfrm_wydruk::SetScaleText(const QString& text) {
    cbScala->setEditText(text);
    RefreshPreview();
}

// Takes everything the worker needs from the controls and the viewer on this thread, then starts
// the render and returns. Nothing new is visible until previewMapReady runs.
void Tfrm_wydruk::RefreshPreview() {
    if (mViewer.isPaintingSuspended() || !mViewer.model()) return; // the map is busy
    if (mRedrawing || isPrinting()) {
        mRefreshPending = true;
        return;
    }
    mRedrawing = true;
    PrintPageSettings s = pageSettings();
    s.printing = false;
    const PageDevice dev = pageDeviceOf(mPrinter);
    PreviewMap job;
    // Comes from the same layout that paintPreview's page uses, because PreviewSource accepts the
    // image only for an identical rectangle.
    job.target = layoutPage(s, dev).map.toQRect();
    job.extent = mViewer.visibleExtent();
    job.scale = mPrintScale;
    job.modes = mViewer.printModes();
    const gis::MapModel* model = mViewer.model();
    const gis::RenderOptions options = mViewer.renderer().options();
    // Gives the worker the physical size, independent of the printer's resolution: 4800 pixels at
    // 600 per inch are 8 inches.
    const QSizeF inches(job.target.width() / dev.dpiX, job.target.height() / dev.dpiY);
    // The job is captured by value and filled in by the worker, hence mutable. The model is shared
    // by pointer, so it has to stay alive until the worker ends.
    mPreviewJob.setFuture(QtConcurrent::run([job, model, options, inches]() mutable {
        // Margins can use up the whole page; the image then stays null and the map area blank.
        if (!job.target.isEmpty()) {
            const double dpi = job.modes.draft ? kDraftDpi : kPreviewDpi;
            job.image = gis::renderMapImage(*model, options, job.extent, inches, job.scale, dpi,
                                            !job.modes.draft, &job.usedScale);
        }
        return job;
    }));
}

// The image is stored before the repaint, which reads it. The redrawing flag stays set during the
// repaint, so a refresh asked for from within it is only noted, and is cleared before the signal
// so that listeners see the window idle.
void Tfrm_wydruk::previewMapReady() {
    mPreviewMap = mPreviewJob.result();
    mPreview->updatePreview(); // draws the page now, through paintPreview
    mRedrawing = false;
    emit previewRefreshed();
    if (mRefreshPending) {
        // Cleared before the call, because RefreshPreview may set it again.
        mRefreshPending = false;
        RefreshPreview();
    }
}

// The widget can also ask for a page by itself, for instance when first shown; the page is then
// drawn with whatever image is stored, or a blank map.
void Tfrm_wydruk::paintPreview(QPrinter* printer) {
    QPainter p;
    if (!p.begin(printer)) return;
    PrintPageSettings s = pageSettings();
    // The widget may repaint while a print job runs, and the page must still use the preview's
    // unit conversion.
    s.printing = false;
    PreviewSource source(ModelPrintSource::ofViewer(mViewer), mPreviewMap, mLegend);
    GisPrintPage(p, pageDeviceOf(*printer), 1, s, mPrintScale, source, mMessages);
    p.end();
    ++mPreviewPaints;
}

// Moves the main window's centre itself; the preview follows because RefreshPreview takes the
// extent from the viewer.
void Tfrm_wydruk::PanView(int dx, int dy) {
    gis::Point c = mViewer.center();
    if (dx != 0) c.x += dx;
    if (dy != 0) c.y += dy;
    mViewer.setCenter(c);
    RefreshPreview();
}

void Tfrm_wydruk::applyScale() {
    const QString text = cbScala->currentText();
    const qint64 n = parseScaleDenominator(text);
    // Text that is not a positive whole number leaves zoom, print scale and preview untouched.
    if (n <= 0) {
        mMessages.showError(QStringLiteral("Skala „%1” nie jest dodatnią liczbą całkowitą.").arg(text));
        return;
    }
    // The zoom is set first, as the print scale is then read back from the viewer. For 25000 the
    // zoom is 56692.91 / 25000, about 2.268 in the unit of 1440 per inch, and the scale is about
    // 0.00004.
    mViewer.setZoom(screenZoomForScale(n, mViewer.dpi()));
    mPrintScale = mViewer.scale();
    RefreshPreview();
}

// The guard's scope object is itself the printing state: isPrinting tests whether it exists. The
// signal follows the change, so listeners that ask get the new answer.
void Tfrm_wydruk::setPrinting(bool on) {
    if (on)
        mPrintRun.emplace(*mGuard);
    else
        mPrintRun.reset();
    emit printingChanged(on);
}

void Tfrm_wydruk::print() {
    if (isPrinting()) return;
    {
        QPrintDialog dlg(&mPrinter, this);
        if (dlg.exec() != QDialog::Accepted) return;
    }
    // Must come before pageSettings, which copies the printing state into the settings the worker
    // receives.
    setPrinting(true);
    // the page is drawn on a worker thread from a copy of the settings and the
    // viewer's look; the legend step's zoom comes back to this thread
    const PrintPageSettings s = pageSettings();
    // Shared ownership keeps the source alive for the worker and lets the lambda, whose captures
    // are const, still pass it on as a modifiable object.
    auto source = std::make_shared<ModelPrintSource>(ModelPrintSource::ofViewer(mViewer));
    QPrinter* printer = &mPrinter;
    const double scale = mPrintScale;
    mPrintJob.setFuture(QtConcurrent::run([s, source, printer, scale] {
        PrintOutcome out;
        JobMessages messages;
        // The worker changes its own copy of the scale, and printFinished takes it over, so the
        // member is never written from the worker's thread.
        out.usedScale = scale;
        out.ok = printPageOn(*printer, s, out.usedScale, *source, messages);
        out.errors = messages.texts;
        return out;
    }));
}

void Tfrm_wydruk::printFinished() {
    PrintOutcome out;
    // An exception thrown in the worker comes out of result(). Catching it lets the steps below
    // run; otherwise the printing state would remain and the window could not be closed.
    try {
        out = mPrintJob.result();
    } catch (const std::exception& e) {
        out.errors << QStringLiteral("Błąd wydruku: %1").arg(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        out.errors << QStringLiteral("Błąd wydruku.");
    }
    // After an exception the outcome still has its default 0, and the previous print scale is
    // kept.
    if (out.usedScale > 0) mPrintScale = out.usedScale;
    // Ends the run before the pending refresh, which would otherwise find the job still active and
    // merely be postponed again.
    setPrinting(false);
    for (const QString& e : out.errors)
        mMessages.showError(e);
    if (mRefreshPending) {
        mRefreshPending = false;
        RefreshPreview();
    }
}

void Tfrm_wydruk::closeEvent(QCloseEvent* e) {
    if (!canClose()) {
        e->ignore();
        return;
    }
    QDialog::closeEvent(e);
}

// Escape arrives here without a close event, so the check in closeEvent alone would not cover it.
void Tfrm_wydruk::reject() {
    if (canClose()) QDialog::reject();
}

bool Tfrm_wydruk::eventFilter(QObject* watched, QEvent* e) {
    if (watched == cbScala->lineEdit() && e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
            applyScale();
            // Consumes the key, so that Enter does not also reach the combo box or the dialog.
            return true;
        }
        // Backspace carries a control character as its text and would be dropped by the test
        // below.
        if (k->key() == Qt::Key_Backspace) return false;
        // keys that type something other than a digit are dropped; moving the cursor is not typing
        const QString t = k->text();
        // An arrow key has no text and passes, "5" passes as a single digit, and "a" is swallowed.
        if (!t.isEmpty() && !(t.size() == 1 && t[0] >= u'0' && t[0] <= u'9')) return true;
    }
    return QDialog::eventFilter(watched, e);
}

} // namespace trakvis
