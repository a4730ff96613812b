// Redraw benchmark of the analysis' own layers: the layers kept by
// `trakvis-cli analyze --keep-layers DIR` ("_Bufor_Temp", "_Trasa_Temp",
// "_Trasa_segmenty_Temp", "_Trasa_przycieta_Temp"), given the look the run
// gives them, on a map viewer of 1200 x 800 (the analysis dialog benchmark's)
// at the full extent: the whole redraw with the viewer's threads and each
// layer alone on one thread. Optionally the frame is saved, to compare the
// pictures of two builds.
// Usage: analysis_layers KEPT_DIR [LAYER.shp...] [--png FRAME.png]
#include "../common/Median.h"
#include "analysis/TrackReconstruction.h"
#include "gis/LayerFactory.h"
#include "gis/MapModel.h"
#include "gis/VectorLayer.h"
#include "gisui/MapViewer.h"
#include "merge/MergeRun.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPainter>
#include <algorithm>
#include <cstdio>
#include <vector>

using namespace gis;

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    trakvis::KeepFreedMemoryInProcess(); // as the program does
    QStringList args = app.arguments();
    args.removeFirst();
    QString png;
    QStringList extra;
    QString kept;
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--png") && i + 1 < args.size())
            png = args[++i];
        else if (kept.isEmpty())
            kept = args[i];
        else
            extra << args[i];
    }
    if (kept.isEmpty()) {
        std::fprintf(stderr, "usage: analysis_layers KEPT_DIR [LAYER.shp...] [--png FRAME.png]\n");
        return 2;
    }
    MapModel model;
    for (const QString& f : extra) { // below the analysis' layers, as in the dialog's map
        auto read = openLayerFile(f, QString());
        auto l = read.take();
        if (!l) {
            std::fprintf(stderr, "%s\n", qPrintable(read.message()));
            return 2;
        }
        l->buildIndex();
        if (!model.add(std::move(l)).ok()) return 2;
    }
    // the run's order: clipped, tracks, segments, then the buffers
    const trakvis::TTempLayer kinds[] = {trakvis::TTempLayer::Clipped, trakvis::TTempLayer::Tracks,
                                         trakvis::TTempLayer::Segments, trakvis::TTempLayer::Buffers};
    QElapsedTimer t;
    t.start();
    for (const trakvis::TTempLayer k : kinds) {
        MapModel looks;
        const VectorLayer& look = trakvis::PrepareTempLayer(looks, k);
        const QString path = QDir(kept).filePath(look.name() + QStringLiteral(".shp"));
        auto read = openLayerFile(path, QString());
        auto l = read.take();
        if (!l) {
            std::fprintf(stderr, "%s\n", qPrintable(read.message()));
            return 2;
        }
        l->setName(look.name());
        l->sections() = look.sections();
        l->setTransparency(look.transparency());
        l->sectionsChanged();
        l->buildIndex();
        if (!model.add(std::move(l)).ok()) return 2;
    }
    std::printf("loaded %d layers in %.0f ms\n", model.count(), t.nsecsElapsed() / 1e6);

    MapViewer viewer;
    viewer.resize(1200, 800);
    viewer.setDpi(96);
    viewer.setModel(&model);
    viewer.setVisibleExtent(model.fullExtent());
    (void)viewer.frame(); // the members of the sections, built once
    std::vector<double> full;
    for (int i = 0; i < 5; ++i) {
        viewer.redraw();
        t.restart();
        (void)viewer.frame();
        full.push_back(t.nsecsElapsed() / 1e6);
    }
    std::printf("full redraw, %d threads: %.0f ms (median of 5)\n", viewer.renderThreads(), median(full));
    if (!png.isEmpty()) viewer.frame().save(png);

    const MapTransform mt = viewer.transform();
    QImage img(mt.target().size().toSize(), QImage::Format_ARGB32_Premultiplied);
    for (int k = 0; k < model.count(); ++k) {
        VectorLayer& l = *model.at(k);
        img.fill(Qt::transparent);
        QPainter p(&img);
        t.restart();
        viewer.renderer().renderLayer(p, l, mt);
        std::printf("  %s (%u shapes, %zu vertices) alone on one thread: %.0f ms\n", qPrintable(l.name()),
                    l.shapeCount(), l.vertexCount(), t.nsecsElapsed() / 1e6);
    }
    return 0;
}
