// Thematic colouring benchmark: colour-layer by a field on one layer (the
// sections of every distinct value, as the map window's action makes them),
// then the first redraw after it (which builds the sections' memberships) and
// later redraws, offscreen at 1600 x 1000.
// Usage: colour_layer LAYER [FIELD [FRAME.png]]   (FIELD default TLV_UD)
#include "../common/Median.h"
#include "app/RandomColour.h"
#include "app/ThematicColouring.h"
#include "gis/LayerFactory.h"
#include "gis/MapModel.h"
#include "gis/VectorLayer.h"
#include "gisui/MapViewer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

using namespace gis;

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: colour_layer LAYER [FIELD]\n");
        return 2;
    }
    const QString path = QString::fromLocal8Bit(argv[1]);
    const QString field = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("TLV_UD");
    QElapsedTimer t;
    t.start();
    QString error;
    auto layerRead = openLayerFile(path, {});
    error = layerRead.message();
    std::unique_ptr<VectorLayer> layer = layerRead.take();
    if (!layer) {
        std::fprintf(stderr, "%s\n", error.toUtf8().constData());
        return 1;
    }
    const double loadMs = t.nsecsElapsed() / 1e6;
    MapModel model;
    VectorLayer* l = model.add(std::move(layer)).take();
    l->buildIndex();

    MapViewer viewer;
    viewer.resize(1600, 1000);
    viewer.setDpi(96);
    viewer.setModel(&model);
    viewer.showFullExtent();
    (void)viewer.frame();

    // colour-layer alone, repeated (each run replaces the sections)
    trakvis::RandomColour colours;
    std::vector<double> colourMs, firstMs, redrawMs;
    int values = 0;
    for (int run = 0; run < 7; ++run) {
        t.restart();
        values = trakvis::colourLayer(*l, field, colours);
        model.notifyLayerChanged(l);
        colourMs.push_back(t.nsecsElapsed() / 1e6);
        // the first redraw after it waits for the new sections' memberships
        t.restart();
        viewer.redraw();
        (void)viewer.frame();
        firstMs.push_back(t.nsecsElapsed() / 1e6);
    }
    for (int i = 0; i < 7; ++i) {
        t.restart();
        viewer.redraw();
        (void)viewer.frame();
        redrawMs.push_back(t.nsecsElapsed() / 1e6);
    }
    if (argc > 3 && argv[3][0]) viewer.frame().save(QString::fromLocal8Bit(argv[3]));
    std::printf("layer: %u shapes, read in %.0f ms; %d values of %s, %zu sections\n", l->shapeCount(), loadMs,
                values, field.toUtf8().constData(), l->sections().size());
    std::printf("colour-layer: %.1f ms (median of 7)\n", median(colourMs));
    std::printf("first redraw after it, full extent 1600x1000: %.1f ms (median of 7)\n", median(firstMs));
    std::printf("later redraws of the coloured layer: %.1f ms (median of 7)\n", median(redrawMs));
    return 0;
}
