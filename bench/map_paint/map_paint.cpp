// Paint benchmark of the map viewer on the merged layers of a data set:
// a full redraw at full extent and a redraw after a pan of a zoomed-in view,
// offscreen at 1600 x 1000, with the memory the process holds.
// Usage: map_paint POINTS.shp LINES.shp PLOTS.shp
//        [FULL.png [WORK.png [THEMED.png [PAN.png [THEMED_FULL.png]]]]]
#include "../common/Median.h"
#include "gis/LayerFactory.h"
#include "gis/MapModel.h"
#include "gis/Query.h"
#include "gis/VectorLayer.h"
#include "gisui/MapViewer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRandomGenerator>
#include <algorithm>
#include <cstdio>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <gdal.h>
#include <memory>
#include <ogr_api.h>
#include <set>
#include <vector>

using namespace gis;

namespace {

double rssMb(const char* key) {
    QFile f("/proc/self/status");
    if (!f.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(int(strlen(key))).trimmed().split(' ').front().toDouble() / 1024.0;
    return 0;
}

// One section per distinct value of a field, random colours (as the thematic colouring does).
void colourBy(VectorLayer& l, const QString& field) {
    const int f = l.findField(field);
    if (f < 0) return;
    std::set<QString> values;
    for (std::uint32_t i = 0; i < l.shapeCount(); ++i)
        values.insert(toText(l.value(i, f)));
    auto& secs = l.sections();
    secs.resize(1);
    secs.front().line.pattern = LinePattern::Transparent;
    secs.front().marker.size = 0;
    QRandomGenerator rng(1);
    for (const QString& v : values) {
        Section s = secs.front();
        s.caption = v;
        s.query = field + " = '" + QString(v).replace("'", "''") + "'";
        const QColor c(rng.bounded(255), rng.bounded(255), rng.bounded(255));
        if (l.shapeCount() && l.type(0) == ShapeType::Line) {
            s.line.pattern = LinePattern::Solid;
            s.line.color = c;
        } else {
            s.marker.size = 8;
            s.marker.color = c;
        }
        secs.push_back(s);
    }
    l.sectionsChanged();
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
#ifdef __GLIBC__
    // freed memory kept in the process, as the program keeps it (see main.cpp)
    mallopt(M_MMAP_THRESHOLD, 64 << 20);
    mallopt(M_TRIM_THRESHOLD, 128 << 20);
#endif
    if (argc < 4) {
        std::fprintf(stderr, "usage: map_paint POINTS.shp LINES.shp PLOTS.shp [FULL.png [WORK.png "
                             "[THEMED.png [PAN.png [THEMED_FULL.png]]]]]\n");
        return 2;
    }
    GDALAllRegister();
    QElapsedTimer t;
    t.start();
    MapModel model;
    std::size_t points = 0, vertices = 0, layerBytes = 0;
    double indexMs = 0;
    for (const char* path : {argv[3], argv[2], argv[1]}) { // plots at the bottom, points on top
        // the program's own path: the layer factory (our shapefile reader), then the index
        QString error;
        auto lRead = openLayerFile(QString::fromLocal8Bit(path), QString());
        error = lRead.message();
        auto l = lRead.take();
        if (!l) {
            std::fprintf(stderr, "cannot read %s: %s\n", path, qPrintable(error));
            return 1;
        }
        const qint64 beforeIndex = t.nsecsElapsed();
        l->buildIndex();
        indexMs += (t.nsecsElapsed() - beforeIndex) / 1e6;
        if (l->shapeCount() && l->type(0) == ShapeType::Polygon) {
            l->sections().front().area.pattern = AreaPattern::Transparent;
            l->sections().front().area.outlineColor = QColor(0, 128, 0);
            l->sectionsChanged();
        }
        for (std::uint32_t i = 0; i < l->shapeCount(); ++i) {
            (l->type(i) == ShapeType::Point ? points : vertices) += l->points(i).size();
        }
        layerBytes += l->memoryUsage();
        if (const auto added = model.add(std::move(l)); !added.hasValue()) {
            std::fprintf(stderr, "%s\n", qPrintable(added.message()));
            return 2;
        }
    }
    const double loadMs = t.nsecsElapsed() / 1e6;
    const double rssLoaded = rssMb("VmRSS:");

    MapViewer viewer;
    viewer.resize(1600, 1000);
    viewer.setDpi(96);
    viewer.setModel(&model);
    viewer.showFullExtent();

    auto timeFrame = [&](auto&& prepare) {
        prepare();
        t.restart();
        (void)viewer.frame();
        return t.nsecsElapsed() / 1e6;
    };
    std::vector<double> full, pan, zoomedFull;
    (void)viewer.frame(); // membership caches and the index are built once, not per frame
    for (int i = 0; i < 7; ++i)
        full.push_back(timeFrame([&] { viewer.redraw(); }));
    if (argc > 4 && argv[4][0]) viewer.frame().save(QString::fromLocal8Bit(argv[4]));

    // the work area: the plots, where the tracks are dense (the full extent
    // also holds the few points recorded far away)
    const Extent work = model.at(0)->extent();
    viewer.setVisibleExtent(work);
    (void)viewer.frame();
    std::vector<double> workFull;
    for (int i = 0; i < 7; ++i)
        workFull.push_back(timeFrame([&] { viewer.redraw(); }));
    if (argc > 5 && argv[5][0]) viewer.frame().save(QString::fromLocal8Bit(argv[5]));

    viewer.zoomAt(QPointF(800, 500), 8);
    (void)viewer.frame();
    for (int i = 0; i < 7; ++i)
        zoomedFull.push_back(timeFrame([&] { viewer.redraw(); }));
    for (int i = 0; i < 10; ++i) {
        const int dx = (i % 2 ? -1 : 1) * 40, dy = 25;
        pan.push_back(timeFrame([&] {
            const Point c = viewer.center();
            viewer.setCenter({c.x - dx / viewer.zoom(), c.y + dy / viewer.zoom()});
        }));
    }
    if (argc > 7 && argv[7][0]) viewer.frame().save(QString::fromLocal8Bit(argv[7]));

    // the same after a thematic colouring by performer and date on both track layers
    for (VectorLayer* l : model.layers())
        colourBy(*l, "TLV_UD");
    // building every section's membership (what the first paint after a
    // colouring waits for), and on data sets up to S (or with
    // MAP_PAINT_REFERENCE=1) the reference path beside it: each section's
    // query evaluated over every shape on its own, which must give the same members
    std::size_t shapes = 0;
    for (VectorLayer* l : model.layers())
        shapes += l->shapeCount();
    t.restart();
    for (VectorLayer* l : model.layers())
        for (int s = 0; s < int(l->sections().size()); ++s) {
            (void)l->sectionMembers(s);
            (void)l->sectionMemberList(s);
        }
    const double membersMs = t.nsecsElapsed() / 1e6;
    double referenceMs = -1;
    bool same = true;
    if (qEnvironmentVariable("MAP_PAINT_REFERENCE", shapes <= 2000000 ? "1" : "0") == "1") {
        t.restart();
        for (VectorLayer* l : model.layers())
            for (int s = 0; s < int(l->sections().size()); ++s) {
                const Result<Query> q = Query::parse(l->sections()[std::size_t(s)].query);
                if (!q.hasValue()) { // such a section has no members to compare
                    same = false;
                    continue;
                }
                const BoundQuery b = q.value().bind(*l);
                std::vector<bool> bits(l->shapeCount());
                std::vector<std::uint32_t> list;
                for (std::uint32_t i = 0; i < l->shapeCount(); ++i)
                    if ((bits[i] = b.matches(i))) list.push_back(i);
                same = same && l->sectionMembers(s) && *l->sectionMembers(s) == bits &&
                       *l->sectionMemberList(s) == list;
            }
        referenceMs = t.nsecsElapsed() / 1e6;
    }
    viewer.showFullExtent();
    (void)viewer.frame();
    std::vector<double> themed, themedWork;
    for (int i = 0; i < 7; ++i)
        themed.push_back(timeFrame([&] { viewer.redraw(); }));
    if (argc > 8 && argv[8][0]) viewer.frame().save(QString::fromLocal8Bit(argv[8]));
    viewer.setVisibleExtent(work);
    (void)viewer.frame();
    for (int i = 0; i < 7; ++i)
        themedWork.push_back(timeFrame([&] { viewer.redraw(); }));
    if (argc > 6 && argv[6][0]) viewer.frame().save(QString::fromLocal8Bit(argv[6]));

    std::printf("data: %zu points, %zu line and area vertices in %d layers (loaded in %.0f ms with their "
                "indexes, %.0f ms of it waiting for an index after reading; target <= 2000 ms)\n",
                points, vertices, model.count(), loadMs, indexMs);
    std::printf("full redraw at full extent, 1600x1000: %.1f ms (median of 7; target <= 150 ms)\n",
                median(full));
    const Extent fe = model.fullExtent();
    std::printf("  (full extent %.0f x %.0f m; work area of the plots %.0f x %.0f m)\n", fe.width(),
                fe.height(), work.width(), work.height());
    std::printf("full redraw of the work area (all tracks in view): %.1f ms\n", median(workFull));
    std::printf("redraw after a pan of a view zoomed in 8x: %.1f ms (median of 10; target <= 30 ms)\n",
                median(pan));
    std::printf("full redraw of that zoomed-in view: %.1f ms\n", median(zoomedFull));
    std::printf("coloured by TLV_UD (%zu + %zu sections): full extent %.1f ms, work area %.1f ms\n",
                model.at(1)->sections().size(), model.at(2)->sections().size(), median(themed),
                median(themedWork));
    if (referenceMs >= 0)
        std::printf("section membership after the colouring: %.1f ms; section by section %.1f ms (%.1fx), "
                    "members %s\n",
                    membersMs, referenceMs, referenceMs / std::max(membersMs, 1e-3),
                    same ? "identical" : "DIFFERENT");
    else
        std::printf("section membership after the colouring: %.1f ms (target <= 500 ms)\n", membersMs);
    std::printf(
        "memory: layers %.1f MB; process RSS %.1f MB after loading, %.1f MB at the end (peak %.1f MB)\n",
        layerBytes / 1048576.0, rssLoaded, rssMb("VmRSS:"), rssMb("VmHWM:"));
    return same ? 0 : 1;
}
