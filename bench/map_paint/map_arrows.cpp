// The cost of line direction arrows on a redraw: 10,000 track-like lines in
// view (random walks of 10 m steps, fixed seed) under the map viewer
// offscreen at 1600 x 1000. Times full redraws with the arrows off and on
// (the after-paint hook the program uses), the arrows alone, and, given the
// merged line layer of a data set, the arrows over its real tracks.
// Usage: map_arrows [LINES.shp]
#include "../common/Median.h"
#include "gis/LayerFactory.h"
#include "gis/MapModel.h"
#include "gis/VectorLayer.h"
#include "gisui/DirectionArrows.h"
#include "gisui/MapViewer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

using namespace gis;

namespace {

// Wall time of one call in milliseconds, with fractions kept from the nanosecond clock.
template <class F> double ms(F&& f) {
    QElapsedTimer t;
    t.start();
    f();
    return double(t.nsecsElapsed()) / 1e6;
}

// The order of the calls to the generator fixes the data: adding, dropping or moving one changes
// every later line, and figures from before and after can no longer be compared.
std::unique_ptr<VectorLayer> walks(int count) {
    auto l = std::make_unique<VectorLayer>(QStringLiteral("walks"));
    l->setSupportedTypes(CanLine);
    QRandomGenerator rng(7);
    std::vector<Point> pts;
    for (int i = 0; i < count; ++i) {
        pts.clear();
        Point p{500000 + rng.bounded(20000.0), 300000 + rng.bounded(12000.0)};
        double heading = rng.bounded(6.283);
        // From 20 to 199 points a line, so 190 to 1980 m long; 10,000 lines come to about 1.1
        // million vertices.
        const int n = 20 + int(rng.bounded(180));
        for (int k = 0; k < n; ++k) {
            pts.push_back(p);
            // Each step turns by at most 0.3 radians (about 17 degrees) either way, which gives
            // smooth bends instead of a scribble.
            heading += rng.bounded(0.6) - 0.3;
            p = {p.x + 10 * std::cos(heading), p.y + 10 * std::sin(heading)};
        }
        l->addShape(ShapeType::Line, pts);
    }
    // Done here so that no redraw being timed has to pay for it.
    l->buildIndex();
    return l;
}

// The times are medians in milliseconds; drawn is the number of arrows in the last redraw that had
// them on.
struct Figures {
    double off, on, alone;
    int drawn;
};

// Expects the viewer to show this model at the wanted extent already. It leaves the arrows
// switched on, which doesn't disturb a second call, since each redraw sets the switch itself.
Figures measure(MapViewer& viewer, DirectionArrows& arrows, MapModel& model) {
    std::vector<double> off, on, alone;
    auto redraw = [&](bool withArrows) {
        // Switched before the clock starts, so only the drawing is timed. grab() renders the
        // widget before returning, which keeps the painting inside the measured call.
        arrows.setOn(withArrows);
        return ms([&] {
            viewer.redraw();
            (void)viewer.grab();
        });
    };
    // One untimed redraw in each state, so that work done only the first time stays out of the
    // medians.
    redraw(false);
    redraw(true);
    // off and on by turns, so that the machine's other work weighs on both alike
    for (int i = 0; i < 11; ++i) {
        off.push_back(redraw(false));
        on.push_back(redraw(true));
    }
    // The loop ends with the arrows on, so this count belongs to a full redraw; it is read before
    // the separate drawing below.
    const int drawn = arrows.lastCount();
    QImage img(viewer.size(), QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::white);
    // Kept outside the loop so that every pass is handed the same image.
    QImage scratch;
    for (int i = 0; i < 11; ++i) {
        QPainter p(&img);
        alone.push_back(ms([&] { drawDirectionArrows(p, model, viewer.transform(), &scratch); }));
    }
    return {median(off), median(on), median(alone), drawn};
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    MapViewer viewer;
    viewer.resize(1600, 1000);
    viewer.setDpi(96);
    DirectionArrows arrows(viewer);
    {
        // The model lives only in this block, while the viewer and the arrows serve both
        // measurements.
        MapModel model;
        if (const auto added = model.add(walks(10000)); !added.hasValue()) {
            std::fprintf(stderr, "%s\n", qPrintable(added.message()));
            return 2;
        }
        viewer.setModel(&model);
        viewer.showFullExtent();
        const Figures f = measure(viewer, arrows, model);
        std::printf(
            "arrows on 10000 lines in view (%d drawn), 1600x1000: redraw %.1f ms without, %.1f ms with "
            "(+%.1f ms); the arrows alone %.1f ms (medians of 11; target <= 20 ms)\n",
            f.drawn, f.off, f.on, f.on - f.off, f.alone);
        // The viewer was given a pointer to the model, so it must let go before the block ends and
        // the model is destroyed.
        viewer.setModel(nullptr);
    }
    if (argc > 1) {
        MapModel model;
        QString error;
        auto lRead = openLayerFile(QString::fromLocal8Bit(argv[1]), {});
        error = lRead.message();
        std::unique_ptr<VectorLayer> l = lRead.take();
        if (!l) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 2;
        }
        // Read before the layer is moved into the model, because l no longer owns it afterwards.
        const std::uint32_t n = l->liveCount();
        if (const auto added = model.add(std::move(l)); !added.hasValue()) {
            std::fprintf(stderr, "%s\n", qPrintable(added.message()));
            return 2;
        }
        viewer.setModel(&model);
        viewer.showFullExtent();
        const Figures f = measure(viewer, arrows, model);
        // The bracketed figure is the difference of two medians: 42.0 ms with and 30.5 ms without
        // print as +11.5. It need not equal the time of the arrows alone, which is measured on a
        // separate image.
        std::printf("arrows on the merged tracks (%u lines, %d drawn): redraw %.1f ms without, %.1f ms with "
                    "(+%.1f ms); the arrows alone %.1f ms\n",
                    n, f.drawn, f.off, f.on, f.on - f.off, f.alone);
        viewer.setModel(nullptr);
    }
    return 0;
}
