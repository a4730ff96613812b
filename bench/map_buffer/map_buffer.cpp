// Where the time of the map's buffer polygons goes, and what another way of
// building them would change. Over the line objects of the `*_lin.shp` layers
// of a directory (merged tracks, as the analysis buffers them for
// "_Bufor_Temp"), one thread:
//  - the run's way (Geos::mapBuffer with the run's tolerance and piece size):
//    the time of simplifying and buffering the pieces, and of joining them;
//  - a variant (another tolerance and/or piece size), timed the same way;
//  - the plain GEOS buffer of the whole line, as a reference;
// and how far apart the polygons are: the Hausdorff distance of their
// outlines (both ways, holes below 1 m² left out), the largest relative
// difference of area, the holes of at least 4 cm² each has and the largest
// hole only one of the two has.
// Usage: map_buffer DIR [--lines N] [--width W] [--tolerance T] [--piece N]
//                       [--run-tolerance T] [--run-piece N]
//        map_buffer --compare A.shp B.shp   (see compareLayers)
#include "../common/Median.h"
#include "gis/Geos.h"
#include "gis/LayerFactory.h"
#include "gis/VectorLayer.h"

#include <QCoreApplication>
#include <QDir>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

using namespace gis;
using Clock = std::chrono::steady_clock;

namespace {

double seconds(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

struct Timed {
    GeosGeom polygon;
    double pieces = 0, join = 0; // seconds
};

// mapBuffer tells its progress after each piece and once at the end: the
// last piece's report splits the pieces from the join.
Timed timedMapBuffer(Geos& g, const Shape& s, double width, double tolerance, std::size_t piece) {
    const auto start = Clock::now();
    auto lastPiece = start;
    Timed t;
    t.polygon = g.mapBuffer(s, width, tolerance, piece, [&](double share) {
                     if (share < 1.0) lastPiece = Clock::now();
                 }).take();
    const auto end = Clock::now();
    t.pieces = seconds(start, lastPiece);
    t.join = seconds(lastPiece, end);
    return t;
}

// The larger of the two one-way distances between the outlines, each from
// the vertices of one outline, densified to `step`, to the other outline
// (GEOSHausdorffDistanceDensify compares every pair: too slow for outlines of
// ten thousand vertices).
double outlineHausdorff(Geos& g, const GEOSGeometry* a, const GEOSGeometry* b, double step,
                        Point* at = nullptr) {
    if (!a || !b) return a == b ? 0 : -1;
    auto h = g.handle();
    double worst = 0;
    Point worstAt{};
    auto oneWay = [&](const GEOSGeometry* from, const GEOSGeometry* to) {
        auto fromOutline = g.own(GEOSBoundary_r(h, from));
        auto toOutline = g.own(GEOSBoundary_r(h, to));
        auto dense = g.own(GEOSDensify_r(h, fromOutline.get(), step));
        auto target = g.prepare(toOutline.get());
        for (int i = 0, n = GEOSGetNumGeometries_r(h, dense.get()); i < n; ++i) {
            const GEOSCoordSequence* seq = GEOSGeom_getCoordSeq_r(h, GEOSGetGeometryN_r(h, dense.get(), i));
            unsigned size = 0;
            GEOSCoordSeq_getSize_r(h, seq, &size);
            for (unsigned k = 0; k < size; ++k) {
                Point p;
                GEOSCoordSeq_getXY_r(h, seq, k, &p.x, &p.y);
                double d = 0;
                GEOSPreparedDistance_r(h, target.get(), g.point(p).get(), &d);
                if (d > worst) {
                    worst = d;
                    worstAt = p;
                }
            }
        }
    };
    oneWay(a, b);
    oneWay(b, a);
    if (at) *at = worstAt;
    return worst;
}

// Calls `f(i, ring, alone)` for every hole `ring` of m's i-th polygon, `alone`
// being the hole as a polygon of its own (for its area and a point inside).
template <class F> void forEachHole(Geos& g, const GEOSGeometry* m, F&& f) {
    auto h = g.handle();
    for (int i = 0, n = GEOSGetNumGeometries_r(h, m); i < n; ++i) {
        const GEOSGeometry* poly = GEOSGetGeometryN_r(h, m, i);
        for (int k = 0, holes = GEOSGetNumInteriorRings_r(h, poly); k < holes; ++k) {
            const GEOSGeometry* ring = GEOSGetInteriorRingN_r(h, poly, k);
            f(i, ring, g.own(GEOSGeom_createPolygon_r(h, GEOSGeom_clone_r(h, ring), nullptr, 0)));
        }
    }
}

int holesOfAtLeast(Geos& g, const GEOSGeometry* m, double area) {
    if (!m) return 0;
    int count = 0;
    forEachHole(g, m, [&](int, const GEOSGeometry*, GeosGeom alone) {
        if (g.area(alone.get()) >= area) ++count;
    });
    return count;
}

// The polygon without its holes smaller than `area` (GEOS's quantised arcs
// leave gores of square centimetres to decimetres deep inside: they would decide
// any distance of the outlines).
GeosGeom withoutHolesBelow(Geos& g, const GEOSGeometry* m, double area) {
    auto h = g.handle();
    std::vector<std::vector<GEOSGeometry*>> kept(std::size_t(GEOSGetNumGeometries_r(h, m)));
    forEachHole(g, m, [&](int i, const GEOSGeometry* ring, GeosGeom alone) {
        if (g.area(alone.get()) >= area) kept[std::size_t(i)].push_back(GEOSGeom_clone_r(h, ring));
    });
    std::vector<GEOSGeometry*> polys;
    for (std::size_t i = 0; i < kept.size(); ++i) {
        const GEOSGeometry* poly = GEOSGetGeometryN_r(h, m, int(i));
        polys.push_back(GEOSGeom_createPolygon_r(h, GEOSGeom_clone_r(h, GEOSGetExteriorRing_r(h, poly)),
                                                 kept[i].data(), unsigned(kept[i].size())));
    }
    return g.own(GEOSGeom_createCollection_r(h, GEOS_MULTIPOLYGON, polys.data(), unsigned(polys.size())));
}

// The largest hole (of at least `area`) of `a` whose inside `b` covers.
double largestHoleFilled(Geos& g, const GEOSGeometry* a, const GEOSGeometry* b, double area) {
    auto h = g.handle();
    auto prepared = g.prepare(b);
    double largest = 0;
    forEachHole(g, a, [&](int, const GEOSGeometry*, GeosGeom alone) {
        const double holeArea = g.area(alone.get());
        if (holeArea < area || holeArea <= largest) return;
        auto inside = g.own(GEOSPointOnSurface_r(h, alone.get()));
        if (inside && GEOSPreparedContainsProperly_r(h, prepared.get(), inside.get()) == 1)
            largest = holeArea;
    });
    return largest;
}

int vertices(Geos& g, const GEOSGeometry* m) {
    return m ? GEOSGetNumCoordinates_r(g.handle(), m) : 0;
}

// Two polygon layers shape by shape (the "_Bufor_Temp" layers two builds keep
// with `trakvis-cli analyze --keep-layers`): how many shapes are the same to
// the bit, and for the others the largest distance of the outlines (every
// hole counted), of area and of the area between them, and the holes.
int compareLayers(const QString& pathA, const QString& pathB) {
    auto readA = openLayerFile(pathA, QString());
    auto readB = openLayerFile(pathB, QString());
    auto a = readA.take();
    auto b = readB.take();
    if (!a || !b) {
        std::fprintf(stderr, "%s\n", qPrintable(!a ? readA.message() : readB.message()));
        return 2;
    }
    std::printf("%u and %u shapes\n", a->shapeCount(), b->shapeCount());
    if (a->shapeCount() != b->shapeCount()) return 1;
    Geos g;
    std::size_t same = 0, other = 0, typeDiffers = 0;
    int holesA = 0, holesB = 0;
    double worstDistance = 0, worstArea = 0, worstBetween = 0, holeOnlyA = 0, holeOnlyB = 0;
    constexpr double kHoleArea = 0.0004; // 4 cm²
    for (std::uint32_t i = 0; i < a->shapeCount(); ++i) {
        const Shape sa(a.get(), i), sb(b.get(), i);
        if (sa.type() != sb.type()) {
            ++typeDiffers;
            continue;
        }
        const auto pa = sa.points(), pb = sb.points();
        bool equal = pa.size() == pb.size() && sa.partCount() == sb.partCount();
        for (std::size_t k = 0; equal && k < pa.size(); ++k)
            equal = pa[k].x == pb[k].x && pa[k].y == pb[k].y;
        for (int k = 0; equal && k < sa.partCount(); ++k)
            equal = sa.part(k).size() == sb.part(k).size();
        if (equal) {
            ++same;
            continue;
        }
        ++other;
        const GeosGeom ga = g.fromShape(sa), gb = g.fromShape(sb);
        worstDistance = std::max(worstDistance, outlineHausdorff(g, ga.get(), gb.get(), 1.0));
        const double areaA = g.area(ga.get());
        if (areaA > 0) worstArea = std::max(worstArea, std::abs(g.area(gb.get()) / areaA - 1));
        auto between = g.own(GEOSSymDifference_r(g.handle(), ga.get(), gb.get()));
        worstBetween = std::max(worstBetween, g.area(between.get()));
        holesA += holesOfAtLeast(g, ga.get(), kHoleArea);
        holesB += holesOfAtLeast(g, gb.get(), kHoleArea);
        holeOnlyA = std::max(holeOnlyA, largestHoleFilled(g, ga.get(), gb.get(), kHoleArea));
        holeOnlyB = std::max(holeOnlyB, largestHoleFilled(g, gb.get(), ga.get(), kHoleArea));
    }
    std::printf("the same to the bit: %zu; of other type: %zu; otherwise different: %zu\n", same, typeDiffers,
                other);
    if (other > 0) {
        std::printf(
            "of those: largest Hausdorff distance of the outlines %.3g m, largest area difference %.3g %%, "
            "largest area between the two %.3g m2\n",
            worstDistance, 100 * worstArea, worstBetween);
        std::printf(
            "holes of 4 cm2 or more: %d and %d; the largest only the first has %.4g m2, only the second "
            "has %.4g m2\n",
            holesA, holesB, holeOnlyA, holeOnlyB);
    }
    return typeDiffers == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments();
    args.removeFirst();
    if (args.size() == 3 && args[0] == QLatin1String("--compare")) return compareLayers(args[1], args[2]);
    QString dir;
    int maxLines = 40;
    double width = 20, tolerance = 0.05, runTolerance = 0.05;
    std::size_t piece = 300, runPiece = 300;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        const bool hasValue = i + 1 < args.size();
        if (a == QLatin1String("--lines") && hasValue)
            maxLines = args[++i].toInt();
        else if (a == QLatin1String("--width") && hasValue)
            width = args[++i].toDouble();
        else if (a == QLatin1String("--tolerance") && hasValue)
            tolerance = args[++i].toDouble();
        else if (a == QLatin1String("--piece") && hasValue)
            piece = args[++i].toULongLong();
        else if (a == QLatin1String("--run-tolerance") && hasValue)
            runTolerance = args[++i].toDouble();
        else if (a == QLatin1String("--run-piece") && hasValue)
            runPiece = args[++i].toULongLong();
        else if (dir.isEmpty())
            dir = a;
        else {
            dir.clear();
            break;
        }
    }
    if (dir.isEmpty()) {
        std::fprintf(stderr, "usage: map_buffer DIR [--lines N] [--width W] [--tolerance T] [--piece N] "
                             "[--run-tolerance T] [--run-piece N]\n");
        return 2;
    }
    const QStringList files = QDir(dir).entryList({QStringLiteral("*_lin.shp")}, QDir::Files, QDir::Name);
    Geos g;
    int lines = 0;
    std::size_t in = 0, outRun = 0, outVariant = 0, outPlain = 0;
    int holesRun = 0, holesVariant = 0, holesPlain = 0;
    double runPieces = 0, runJoin = 0, variantPieces = 0, variantJoin = 0, plainTime = 0;
    double worstToRun = 0, worstRunToPlain = 0, worstVariantToPlain = 0, worstArea = 0;
    std::vector<double> perLineRatio;
    QString worstPlace;                  // of the largest distance variant-run
    constexpr double kHoleArea = 0.0004; // 4 cm²
    constexpr double kStep = 1.0;        // densification of the outlines, metres
    constexpr double kGore = 1.0;        // holes left out of the distances: below 1 m²
    double holeLost = 0, holeAdded = 0;  // the largest hole only the run's way has, only the variant has
    for (const QString& f : files) {
        if (lines >= maxLines) break;
        auto read = openLayerFile(QDir(dir).filePath(f), QString());
        auto layer = read.take();
        if (!layer) {
            std::fprintf(stderr, "%s\n", qPrintable(read.message()));
            return 2;
        }
        for (std::uint32_t i = 0; i < layer->shapeCount() && lines < maxLines; ++i) {
            const Shape s(layer.get(), i);
            if (s.isDeleted() || s.type() != ShapeType::Line) continue;
            ++lines;
            in += s.points().size();
            Timed run = timedMapBuffer(g, s, width, runTolerance, runPiece);
            Timed variant = timedMapBuffer(g, s, width, tolerance, piece);
            const auto plainStart = Clock::now();
            GeosGeom plain = g.shapeBuffer(s, width).take();
            plainTime += seconds(plainStart, Clock::now());
            runPieces += run.pieces;
            runJoin += run.join;
            variantPieces += variant.pieces;
            variantJoin += variant.join;
            perLineRatio.push_back((variant.pieces + variant.join) / std::max(1e-9, run.pieces + run.join));
            outRun += vertices(g, run.polygon.get());
            outVariant += vertices(g, variant.polygon.get());
            outPlain += vertices(g, plain.get());
            holesRun += holesOfAtLeast(g, run.polygon.get(), kHoleArea);
            holesVariant += holesOfAtLeast(g, variant.polygon.get(), kHoleArea);
            holesPlain += holesOfAtLeast(g, plain.get(), kHoleArea);
            Point at{};
            const GeosGeom runOpen = withoutHolesBelow(g, run.polygon.get(), kGore);
            const GeosGeom variantOpen = withoutHolesBelow(g, variant.polygon.get(), kGore);
            const GeosGeom plainOpen = withoutHolesBelow(g, plain.get(), kGore);
            const double toRun = outlineHausdorff(g, runOpen.get(), variantOpen.get(), kStep, &at);
            holeLost =
                std::max(holeLost, largestHoleFilled(g, run.polygon.get(), variant.polygon.get(), kHoleArea));
            holeAdded = std::max(holeAdded,
                                 largestHoleFilled(g, variant.polygon.get(), run.polygon.get(), kHoleArea));
            if (toRun > worstToRun)
                worstPlace = QStringLiteral("%1 object %2 at %3 %4")
                                 .arg(f)
                                 .arg(i + 1)
                                 .arg(at.x, 0, 'f', 2)
                                 .arg(at.y, 0, 'f', 2);
            worstToRun = std::max(worstToRun, toRun);
            worstRunToPlain =
                std::max(worstRunToPlain, outlineHausdorff(g, runOpen.get(), plainOpen.get(), kStep));
            worstVariantToPlain =
                std::max(worstVariantToPlain, outlineHausdorff(g, variantOpen.get(), plainOpen.get(), kStep));
            const double a = g.area(run.polygon.get());
            if (a > 0) worstArea = std::max(worstArea, std::abs(g.area(variant.polygon.get()) / a - 1));
        }
    }
    if (lines == 0) {
        std::fprintf(stderr, "no line objects in %s/*_lin.shp\n", qPrintable(dir));
        return 2;
    }
    std::printf("%d lines, %zu vertices, buffer width %g m, one thread\n", lines, in, width);
    std::printf(
        "run's way (tolerance %g m, pieces of %zu): %.3f s = pieces %.3f s + join %.3f s; %zu outline "
        "vertices, %d holes of 4 cm2 or more\n",
        runTolerance, runPiece, runPieces + runJoin, runPieces, runJoin, outRun, holesRun);
    std::printf(
        "variant   (tolerance %g m, pieces of %zu): %.3f s = pieces %.3f s + join %.3f s; %zu outline "
        "vertices, %d holes of 4 cm2 or more\n",
        tolerance, piece, variantPieces + variantJoin, variantPieces, variantJoin, outVariant, holesVariant);
    std::printf(
        "plain GEOS buffer of the whole line:       %.3f s; %zu outline vertices, %d holes of 4 cm2 or "
        "more\n",
        plainTime, outPlain, holesPlain);
    std::printf("variant / run's way: %.3f (median per line %.3f)\n",
                (variantPieces + variantJoin) / (runPieces + runJoin), median(perLineRatio));
    std::printf("largest Hausdorff distance of the outlines (holes below 1 m2 left out): variant-run %.3f m, "
                "run-plain %.3f m, variant-plain %.3f m; largest area difference variant-run %.4f %%\n",
                worstToRun, worstRunToPlain, worstVariantToPlain, 100 * worstArea);
    std::printf(
        "largest hole of 4 cm2 or more that only the run's way has: %.4f m2; that only the variant has: "
        "%.4f m2\n",
        holeLost, holeAdded);
    if (!worstPlace.isEmpty()) std::printf("largest distance variant-run: %s\n", qPrintable(worstPlace));
    return 0;
}
