// Print preview benchmark: the preview window over the given layers (the
// first at the bottom), offscreen, the map showing the first layer's extent
// (the plots: the work area); "Aktualizuj"
// pressed repeatedly. For each refresh: the time until the preview shows the
// new page, and the longest time the window's event loop was held up
// meanwhile (a 2 ms timer's longest gap), which is what a user feels.
// Usage: print_preview LAYER... [--runs N] [--png FILE]
#include "../common/Median.h"
#include "gis/LayerFactory.h"
#include "gis/MapModel.h"
#include "gis/UserMessages.h"
#include "gisui/Legend.h"
#include "gisui/MapViewer.h"
#include "printing/Tfrm_wydruk.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLocale>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

using namespace gis;

namespace {

class StderrMessages final : public UserMessages {
public:
    void showMessage(const QString& t) override { std::fprintf(stderr, "%s\n", t.toUtf8().constData()); }
    bool askYesNo(const QString&, const QString&) override { return false; }
};

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (QLocale::system().language() == QLocale::C)
        QLocale::setDefault(QLocale(QLocale::Polish, QLocale::Poland));
    QStringList args = app.arguments().mid(1);
    int runs = 7;
    QString png;
    QStringList layers;
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == "--runs" && i + 1 < args.size())
            runs = args[++i].toInt();
        else if (args[i] == "--png" && i + 1 < args.size())
            png = args[++i];
        else
            layers << args[i];
    }
    if (layers.isEmpty()) {
        std::fprintf(stderr, "usage: print_preview LAYER... [--runs N] [--png FILE]\n");
        return 2;
    }
    MapModel model;
    for (const QString& path : layers) {
        QString error;
        auto lRead = openLayerFile(path, QString());
        error = lRead.message();
        auto l = lRead.take();
        if (!l) {
            std::fprintf(stderr, "%s\n", error.toUtf8().constData());
            return 1;
        }
        l->buildIndex();
        if (const auto added = model.add(std::move(l)); !added.hasValue()) {
            std::fprintf(stderr, "%s\n", qPrintable(added.message()));
            return 1;
        }
    }
    MapViewer viewer;
    viewer.resize(1600, 1000);
    viewer.setModel(&model);
    viewer.show();
    viewer.setVisibleExtent(model.at(0)->extent());
    Legend legend;
    legend.setModel(&model);
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    StderrMessages messages;

    trakvis::Tfrm_wydruk w(viewer, legend, printer, messages);
    w.resize(1600, 1000);
    w.setPrintScale(viewer.scale());
    w.SetScaleText(viewer.scaleText().mid(2));
    w.show();
    QTest::qWaitFor([&] { return !w.isRedrawing(); }, 60000);
    QTest::qWait(200);

    // the event loop's longest gap, measured by a fast timer
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0, worst = 0;
    QTimer tick;
    tick.setInterval(2);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        worst = std::max(worst, now - last);
        last = now;
    });
    tick.start();

    auto* update = w.findChild<QPushButton*>("btnSetScale");
    std::vector<double> total, blocked, click;
    for (int r = 0; r < runs; ++r) {
        QTest::qWait(50);
        bool done = false;
        auto c = QObject::connect(&w, &trakvis::Tfrm_wydruk::previewRefreshed, [&] { done = true; });
        last = clock.nsecsElapsed();
        worst = 0;
        const qint64 start = clock.nsecsElapsed();
        QTest::mouseClick(update, Qt::LeftButton);
        const qint64 clicked = clock.nsecsElapsed();
        worst = std::max(worst, clicked - last);
        last = clicked;
        QTest::qWaitFor([&] { return done; }, 60000);
        QTest::qWait(20); // the preview widget repaints the new page
        total.push_back((clock.nsecsElapsed() - start) / 1e6);
        blocked.push_back(worst / 1e6);
        click.push_back((clicked - start) / 1e6);
        QObject::disconnect(c);
    }
    std::printf(
        "preview refresh after \"Aktualizuj\" (%d runs): median %.0f ms to the new page, "
        "window held up at most %.0f ms (median of the longest stalls %.0f ms; the click itself %.0f ms)\n",
        runs, median(total), *std::max_element(blocked.begin(), blocked.end()), median(blocked),
        median(click));
    if (!png.isEmpty()) w.grab().save(png);
    return 0;
}
