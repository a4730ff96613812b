#include "printing/GisPrintPage.h"

#include "gis/UserMessages.h"

#include <QFontMetrics>
#include <QPaintDevice>
#include <QPainter>
#include <QSvgRenderer>

static void initPrintResources() {
    Q_INIT_RESOURCE(printing);
}

namespace trakvis {

namespace {

// A one-pixel black frame along the rectangle's edge (its last column and row
// are the ones just inside right and bottom). The pen is cosmetic: one pixel
// on the device, also when the preview scales the page down.
void drawFrame(QPainter& p, const PageRect& r) {
    const QRect q = r.toQRect();
    if (q.isEmpty()) return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QPen(Qt::black, 0));
    p.setBrush(Qt::NoBrush);
    p.drawRect(q.adjusted(0, 0, -1, -1));
    p.restore();
}

// A white rectangle with a one-pixel black frame along its edge.
void FillFrame(QPainter& p, const PageRect& r) {
    const QRect q = r.toQRect();
    if (q.isEmpty()) return;
    p.fillRect(q, Qt::white);
    drawFrame(p, r);
}

} // namespace

PageDevice pageDeviceOf(const QPaintDevice& device) {
    PageDevice d;
    d.width = device.width();
    d.height = device.height();
    d.dpiX = device.logicalDpiX();
    d.dpiY = device.logicalDpiY();
    // fonts on a Qt paint device are sized by its vertical resolution
    d.fontDpi = device.logicalDpiY();
    return d;
}

namespace {

// Tells whether an error was shown, passing everything on.
class ErrorWatch final : public gis::UserMessages {
public:
    explicit ErrorWatch(gis::UserMessages& to) : mTo(to) {}
    bool failed = false;
    void showMessage(const QString& text) override { mTo.showMessage(text); }
    void showError(const QString& text) override {
        failed = true;
        mTo.showError(text);
    }
    bool askYesNo(const QString& caption, const QString& text) override {
        return mTo.askYesNo(caption, text);
    }

private:
    gis::UserMessages& mTo;
};

} // namespace

bool printPageOn(QPaintDevice& device, PrintPageSettings settings, double& printScale, PrintMapSource& source,
                 gis::UserMessages& messages) {
    settings.printing = true;
    QPainter painter;
    if (!painter.begin(&device)) {
        messages.showError(QStringLiteral("Nie można rozpocząć wydruku."));
        return false;
    }
    ErrorWatch watch(messages);
    GisPrintPage(painter, pageDeviceOf(device), 1, settings, printScale, source, watch);
    return painter.end() && !watch.failed;
}

QString printLogoResource() {
    return QStringLiteral(":/print/logo.svg");
}

bool GisPrintPage(QPainter& canvas, const PageDevice& page, int pageNumber, const PrintPageSettings& s,
                  double& printScale, PrintMapSource& source, gis::UserMessages& messages) {
    const bool last = pageNumber >= 1;
    const PageLayout lay = layoutPage(s, page);
    canvas.save();
    auto fail = [&](const QString& text) {
        canvas.restore();
        messages.showError(text);
        return last;
    };

    // map
    if (const auto used = source.printMap(canvas, lay.map.toQRect(), source.visibleExtent(), printScale))
        printScale = *used;
    else
        return fail(QStringLiteral("Nie można narysować mapy na stronie: za mało pamięci na jej obraz."));

    // legend, at the scale of the scale box
    if (lay.legend) {
        const qint64 n = parseScaleDenominator(s.scaleText);
        if (n <= 0)
            return fail(QStringLiteral("Skala „%1” nie jest dodatnią liczbą całkowitą.").arg(s.scaleText));
        source.showScreenScale(n);
        FillFrame(canvas, lay.legendBox);
        source.printLegend(canvas, lay.legendInner.toQRect());
    }

    // logo
    initPrintResources();
    QSvgRenderer logo(printLogoResource());
    if (!logo.isValid())
        return fail(QStringLiteral("Nie można wczytać logo wydruku %1.").arg(printLogoResource()));
    FillFrame(canvas, lay.logoBox);
    if (!lay.logoInner.toQRect().isEmpty()) logo.render(&canvas, QRectF(lay.logoInner.toQRect()));

    // title and the scale and date line, on white
    canvas.setFont(source.printTitleFont());
    canvas.setPen(Qt::black);
    const QFontMetrics fm(canvas.font(), canvas.device());
    auto text = [&](QPoint at, const QString& t) {
        const QRect box(at, QSize(fm.horizontalAdvance(t), fm.height()));
        canvas.fillRect(box, Qt::white);
        canvas.drawText(QPoint(at.x(), at.y() + fm.ascent()), t);
    };
    if (lay.title) text(lay.titleAt, s.titleText);
    if (!lay.secondLine.isEmpty()) text(lay.secondLineAt, lay.secondLine);

    // frames
    for (const PageRect& r : lay.frames)
        drawFrame(canvas, r);
    canvas.restore();
    return last;
}

} // namespace trakvis
