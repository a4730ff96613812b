// Layer loading benchmark: reads every GPX dump under a directory with our
// reader into one point layer (as the merge does), writes it as one point
// shapefile with our writer, reads that back (our reader, then OGR), and runs extent
// searches. Prints key=value lines for bench/layer_load/run.sh.
// Usage: bench_layer_load DUMP_DIR OUT_DIR
#include "gis/GpxReader.h"
#include "gis/OgrLayerIo.h"
#include "gis/ShapefileReader.h"
#include "gis/ShapefileWriter.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <pugixml.hpp>

#include <algorithm>
#include <cstdio>
#include <random>
#include <unistd.h>

using namespace gis;

namespace {

// Resident memory in decimal megabytes: the second field of statm counts pages, so 25600 pages of
// 4096 bytes give 104.9. Where the file can't be opened the result is 0, and the differences
// printed at the end are then 0 too.
double residentMB() {
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    const QList<QByteArray> parts = f.readAll().split(' ');
    return parts.size() > 1 ? parts[1].toDouble() * double(sysconf(_SC_PAGESIZE)) / 1e6 : 0;
}

double seconds(const QElapsedTimer& t) {
    return double(t.nsecsElapsed()) / 1e9;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_layer_load DUMP_DIR OUT_DIR\n");
        return 2;
    }
    const QString dumps = QString::fromLocal8Bit(argv[1]), out = QString::fromLocal8Bit(argv[2]);
    QStringList files;
    QDirIterator it(dumps, {QStringLiteral("*.gpx")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    // The iterator promises no order. Sorting puts the points into the merged layer in the same
    // order on every run, so the fixed seed of the searches picks the same ones.
    files.sort();
    double bytes = 0;
    for (const auto& f : files)
        bytes += double(QFileInfo(f).size());

    // XML parsing alone (pugixml, in place), to show where the reader's time goes
    double parseOnly = 0;
    for (const auto& f : files) {
        QFile file(f);
        file.open(QIODevice::ReadOnly);
        QByteArray data = file.readAll();
        // The clock starts once the bytes are in memory, so this figure leaves out the disk, while
        // readGpx() below is given a path and its time includes reading the file.
        QElapsedTimer t;
        t.start();
        pugi::xml_document doc;
        // Parsing in place writes into the buffer and leaves the document pointing into it, so
        // data has to outlive doc; being declared first, it is destroyed last.
        doc.load_buffer_inplace(data.data(), std::size_t(data.size()),
                                pugi::parse_cdata | pugi::parse_escapes);
        // Taken while doc still exists, so freeing the tree is not counted.
        parseOnly += seconds(t);
    }

    // The baseline comes after the parsing pass, so memory the allocator still holds from that
    // pass is not charged to the layer.
    const double rssBefore = residentMB();
    VectorLayer merged(QStringLiteral("merged_pkt.shp"));
    merged.setDeclaredType(ShapeType::Point);
    double readTime = 0, copyTime = 0;
    QElapsedTimer total;
    total.start();
    for (const auto& f : files) {
        QElapsedTimer t;
        t.start();
        auto read = readGpx(f);
        readTime += seconds(t);
        if (!read.hasValue()) {
            std::fprintf(stderr, "%s\n", qPrintable(read.message()));
            return 1;
        }
        const auto l = read.take();
        t.restart();
        merged.importStructure(*l);
        // The map from this dump's fields to the merged ones is made after importStructure(),
        // which may have just added some of them, and is then used for every shape of the dump.
        const auto map = merged.mapFields(*l);
        for (std::uint32_t i = 0; i < l->shapeCount(); ++i)
            if (l->type(i) == ShapeType::Point) merged.addShapeCopy(l->shape(i), map);
        // The dump's own layer is freed only at the end of the loop body, after this reading. That
        // time goes into the total alone, so load_s can exceed gpx_read_s plus copy_s.
        copyTime += seconds(t);
    }
    const double loadTime = seconds(total);
    const double rssAfter = residentMB();
    // Only point shapes were copied, so this is both the count that the read-back must match and
    // the divisor of the per-point figures.
    const auto points = merged.shapeCount();

    const QString shp = out + QStringLiteral("/merged_pkt.shp");
    QElapsedTimer t;
    t.start();
    const Result<std::uint32_t> w = writeShapefile(merged, shp, ShapefileOptions(ShapeType::Point, {}, true));
    const double writeTime = seconds(t);
    if (!w.ok()) {
        std::fprintf(stderr, "%s\n", qPrintable(w.message()));
        return 1;
    }

    t.restart();
    auto backRead = readShapefileOrOgr(shp);
    const double readBackTime = seconds(t);
    t.restart();
    auto backOgrRead = readOgrLayer(shp);
    const double readBackOgrTime = seconds(t);
    const auto back = backRead.take(), backOgr = backOgrRead.take();
    // Both readers must return a layer with exactly the number of points written; otherwise the
    // program ends before printing any figure, so timings of an incomplete read are not reported.
    if (!back || back->shapeCount() != points || !backOgr || backOgr->shapeCount() != points) {
        std::fprintf(stderr, "read back failed: %s\n",
                     qPrintable(backRead.message() + backOgrRead.message()));
        return 1;
    }

    // searches: boxes of about 200 m around random points of the layer
    t.restart();
    // Built and timed on its own, so that the search rate below doesn't include it.
    merged.buildIndex();
    const double indexTime = seconds(t);
    std::mt19937 rng(1);
    // Both bounds are inclusive, hence points - 1 for the last shape.
    std::uniform_int_distribution<std::uint32_t> pick(0, points - 1);
    const int queries = 20000;
    std::size_t hits = 0;
    t.restart();
    for (int q = 0; q < queries; ++q) {
        const Point c = merged.points(pick(rng))[0];
        // The box is 0.003 degrees of longitude by 0.002 of latitude. The height is about 222 m
        // anywhere; the width shrinks with the cosine of the latitude, from about 334 m at the
        // equator to about 205 m at 52 degrees.
        hits += merged.search(Extent{c.x - 0.0015, c.y - 0.001, c.x + 0.0015, c.y + 0.001}).size();
    }
    const double searchTime = seconds(t);

    std::printf("dumps=%lld\n", static_cast<long long>(files.size()));
    std::printf("gpx_mb=%.1f\n", bytes / 1e6);
    std::printf("points=%u\n", points);
    std::printf("fields=%d\n", merged.fieldCount());
    std::printf("xml_parse_s=%.3f\n", parseOnly);
    std::printf("gpx_read_s=%.3f\n", readTime);
    std::printf("gpx_read_mb_s=%.0f\n", bytes / 1e6 / readTime);
    std::printf("xml_parse_mb_s=%.0f\n", bytes / 1e6 / parseOnly);
    std::printf("copy_s=%.3f\n", copyTime);
    std::printf("load_s=%.3f\n", loadTime);
    std::printf("shp_write_s=%.3f\n", writeTime);
    std::printf("shp_read_s=%.3f\n", readBackTime);
    std::printf("shp_read_ogr_s=%.3f\n", readBackOgrTime);
    std::printf("rss_layer_mb=%.1f\n", rssAfter - rssBefore);
    std::printf("rss_total_mb=%.1f\n", rssAfter);
    std::printf("layer_bytes_per_point=%.0f\n", double(merged.memoryUsage()) / points);
    // Growth of the whole process per point, to set against the layer's own count above: 500 MB
    // over 2,000,000 points gives 250 bytes.
    std::printf("rss_bytes_per_point=%.0f\n", (rssAfter - rssBefore) * 1e6 / points);
    std::printf("index_s=%.3f\n", indexTime);
    std::printf("search_per_s=%.0f\n", queries / searchTime);
    std::printf("search_hits_per_query=%.1f\n", double(hits) / queries);
    return 0;
}
