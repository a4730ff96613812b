#include "analysis/AnalysisRun.h"

#include "analysis/AnalysisError.h"
#include "analysis/AnalysisSelection.h"
#include "analysis/AreaDistance.h"
#include "analysis/LineClipper.h"
#include "analysis/StatisticData.h"
#include "gis/Geos.h"
#include "gis/ShapeGeometry.h"
#include "gis/WorkerTeam.h"

#include <QDateTime>
#include <QHash>
#include <boost/geometry.hpp>
#include <boost/geometry/index/rtree.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <exception>
#include <functional>
#include <limits>
#include <mutex>
#include <numbers>
#include <optional>
#include <stop_token>
#include <thread>
#include <unordered_map>

namespace trakvis {

using namespace gis;
namespace bg = boost::geometry;
namespace bgi = boost::geometry::index;

namespace {

using BPoint = bg::model::point<double, 2, bg::cs::cartesian>;
using BBox = bg::model::box<BPoint>;
using BEntry = std::pair<BBox, std::uint32_t>;
using RTree = bgi::rtree<BEntry, bgi::rstar<16>>;

BBox toBox(const Extent& e) {
    return BBox(BPoint(e.xmin, e.ymin), BPoint(e.xmax, e.ymax));
}
Extent grown(const Extent& e, double d) {
    return {e.xmin - d, e.ymin - d, e.xmax + d, e.ymax + d};
}

// Segments per chunk of a long line in the spatial indexes: small enough that
// an object meets few chunks, large enough that the index stays small.
constexpr std::uint32_t kChunk = 32;
// The buffers shown in "_Bufor_Temp" are made from lines simplified within
// this many metres (a standing or slow GPS track has many vertices that add
// nothing at map scale) and buffered this many vertices at a time: the cost of
// one GEOS buffer grows faster than its vertex count.
constexpr double kMapBufferTolerance = 0.05;
constexpr std::size_t kMapBufferPiece = 300;
// Controlled objects judged and clipped per batch between two progress updates.
constexpr std::size_t kObjectBatch = 256;

QString layerPath(const VectorLayer& l) {
    return l.path().isEmpty() ? l.name() : l.path();
}

// ---------------------------------------------------------------- GPS objects for the coverage test

enum class PieceKind : std::uint8_t { Point, LineChunk, Area };

// A piece of a counted GPS object: a point, a run of a line part, or a whole
// area. The distance to the object is the least over its pieces.
struct GpsPiece {
    std::uint32_t source; // index into the counted sources
    std::uint32_t shape;
    std::uint32_t begin, end; // vertex range in the shape's points (Point/LineChunk)
    PieceKind kind;
};

struct GpsSource {
    VectorLayer* layer = nullptr;
    std::vector<std::uint32_t> indices; // counted objects, layer order
};

// Lone points are found through their layers' own spatial indexes (and
// measured without GEOS); line runs and areas through one index of pieces.
// Lone points go into a grid of square cells kept as one array sorted by
// cell (no locks, few cache misses); line runs and areas into an R-tree.
struct CoverageIndex {
    std::vector<GpsPiece> pieces;
    RTree tree;
    double cell = 50, x0 = 0, y0 = 0;
    std::vector<std::pair<std::uint64_t, Point>> points; // (cell key, point), sorted by key

    std::int64_t column(double x) const { return std::int64_t(std::floor((x - x0) / cell)); }
    std::int64_t row(double y) const { return std::int64_t(std::floor((y - y0) / cell)); }
    static std::uint64_t key(std::int64_t c, std::int64_t r) {
        return (std::uint64_t(c + (std::int64_t(1) << 31)) << 32) |
               std::uint64_t(r + (std::int64_t(1) << 31));
    }
    // Calls f(point) for the lone points in the cells that meet e; stops when f returns true.
    template <class F> bool anyPoint(const Extent& e, F&& f) const {
        if (points.empty()) return false;
        const std::int64_t c0 = column(e.xmin), c1 = column(e.xmax), r0 = row(e.ymin), r1 = row(e.ymax);
        for (std::int64_t c = c0; c <= c1; ++c) {
            const std::uint64_t lo = key(c, r0), hi = key(c, r1);
            auto it = std::lower_bound(points.begin(), points.end(), lo,
                                       [](const auto& a, std::uint64_t k) { return a.first < k; });
            for (; it != points.end() && it->first <= hi; ++it)
                if (f(it->second)) return true;
        }
        return false;
    }
};

bool isLonePoint(const VectorLayer& l, std::uint32_t i) {
    return l.type(i) == ShapeType::Point && l.points(i).size() == 1;
}

CoverageIndex buildCoverageIndex(const std::vector<GpsSource>& sources, double width) {
    CoverageIndex ci;
    std::vector<BEntry> entries;
    auto add = [&](GpsPiece p, const Extent& e) {
        entries.emplace_back(toBox(e), std::uint32_t(ci.pieces.size()));
        ci.pieces.push_back(p);
    };
    ci.cell = std::max(50.0, 2 * std::abs(width));
    bool first = true;
    for (const auto& src : sources)
        for (std::uint32_t i : src.indices)
            if (isLonePoint(*src.layer, i)) {
                const Point p = src.layer->points(i)[0];
                if (first || p.x < ci.x0) ci.x0 = p.x;
                if (first || p.y < ci.y0) ci.y0 = p.y;
                first = false;
            }
    for (std::uint32_t s = 0; s < sources.size(); ++s) {
        const VectorLayer& l = *sources[s].layer;
        for (std::uint32_t i : sources[s].indices) {
            const ShapeType t = l.type(i);
            if (width < 0 && t != ShapeType::Polygon) continue; // only areas get a buffer then
            const auto pts = l.points(i);
            if (pts.empty()) continue;
            if (isLonePoint(l, i)) {
                const Point p = pts[0];
                ci.points.emplace_back(CoverageIndex::key(ci.column(p.x), ci.row(p.y)), p);
            } else if (t == ShapeType::Polygon) {
                add({s, i, 0, std::uint32_t(pts.size()), PieceKind::Area}, l.shapeExtent(i));
            } else if (t == ShapeType::Point || t == ShapeType::MultiPoint) {
                for (std::uint32_t k = 0; k < pts.size(); ++k)
                    add({s, i, k, k + 1, PieceKind::Point}, Extent::ofPoint(pts[k]));
            } else if (t == ShapeType::Line) {
                for (int p = 0; p < l.partCount(i); ++p) {
                    const auto part = l.part(i, p);
                    const auto off = std::uint32_t(part.data() - pts.data());
                    const auto n = std::uint32_t(part.size());
                    if (n == 1) {
                        add({s, i, off, off + 1, PieceKind::Point}, Extent::ofPoint(part[0]));
                        continue;
                    }
                    for (std::uint32_t b = 0; b + 1 < n; b += kChunk) {
                        const std::uint32_t e = std::min(n, b + kChunk + 1);
                        Extent ext;
                        for (std::uint32_t k = b; k < e; ++k)
                            ext.add(part[k]);
                        add({s, i, off + b, off + e, PieceKind::LineChunk}, ext);
                    }
                }
            }
        }
    }
    std::sort(ci.points.begin(), ci.points.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    ci.tree = RTree(entries.begin(), entries.end());
    return ci;
}

// The real buffer polygons of the GPS objects that a band case needs: each
// worked out once, on first demand, by whichever thread asks first (others
// asking for the same object wait for it). Kept as WKB, an exact copy, so
// that every thread reads it into its own GEOS context: no GEOS object is
// shared between threads.
class BandBuffers {
public:
    BandBuffers(const std::vector<GpsSource>& sources, double width) : mSources(sources), mWidth(width) {}

    // The analysis's buffer of the object as a geometry of g (empty handle: none).
    GeosGeom get(Geos& g, std::uint32_t source, std::uint32_t shape) const {
        Entry* e;
        {
            std::lock_guard lock(mMutex);
            auto& slot = mEntries[(std::uint64_t(source) << 32) | shape];
            if (!slot) slot = std::make_unique<Entry>();
            e = slot.get();
        }
        std::call_once(e->once, [&] {
            // a shape GEOS cannot buffer covers nothing
            auto buf = g.shapeBuffer(Shape(mSources[source].layer, shape), mWidth).take();
            if (!buf) return;
            std::unique_ptr<GEOSWKBWriter, WriterDeleter> w(GEOSWKBWriter_create_r(g.handle()),
                                                            WriterDeleter{g.handle()});
            std::size_t n = 0;
            unsigned char* bytes = w ? GEOSWKBWriter_write_r(g.handle(), w.get(), buf.get(), &n) : nullptr;
            if (!bytes) return;
            e->wkb.assign(bytes, bytes + n);
            GEOSFree_r(g.handle(), bytes);
        });
        if (e->wkb.empty()) return g.own(nullptr);
        std::unique_ptr<GEOSWKBReader, ReaderDeleter> r(GEOSWKBReader_create_r(g.handle()),
                                                        ReaderDeleter{g.handle()});
        return g.own(r ? GEOSWKBReader_read_r(g.handle(), r.get(), e->wkb.data(), e->wkb.size()) : nullptr);
    }

private:
    struct WriterDeleter {
        GEOSContextHandle_t ctx;
        void operator()(GEOSWKBWriter* w) const { GEOSWKBWriter_destroy_r(ctx, w); }
    };
    struct ReaderDeleter {
        GEOSContextHandle_t ctx;
        void operator()(GEOSWKBReader* r) const { GEOSWKBReader_destroy_r(ctx, r); }
    };
    struct Entry {
        std::once_flag once;
        std::vector<unsigned char> wkb; // empty: the object has no buffer
    };
    const std::vector<GpsSource>& mSources;
    double mWidth;
    mutable std::mutex mMutex;
    mutable std::unordered_map<std::uint64_t, std::unique_ptr<Entry>> mEntries;
};

class CoverageJudge {
public:
    CoverageJudge(const std::vector<GpsSource>& sources, const CoverageIndex& index, double width)
        : mSources(sources), mIndex(index), mWidth(width), mAbs(std::abs(width)),
          mBandBuffers(sources, width) {
        const double cos15 = std::cos(std::numbers::pi / 12);
        // margins keep rounding on the safe side: what is not plainly in or
        // out is tested against the real buffer
        mInner = mAbs * cos15 * (1 - 1e-9);
        mOuterPoint = mAbs * (1 + 1e-9) + 1e-9;
        // the buffer's input simplification may widen it by 1% of the width
        mOuterLine = mAbs * 1.02 + 1e-9;
        Geos g;
        mPointOffsets = g.pointBufferOffsets(mAbs);
    }

    bool covered(Geos& g, const Shape& object) const {
        auto geom = g.repaired(g.fromShape(object));
        if (!geom) return false;
        auto prep = g.prepare(geom.get());
        const Extent query = grown(object.extent(), mWidth == 0 ? 0 : mOuterLine);
        const ShapeData rings = g.toShapeData(geom.get());
        const bool measureSelf = mWidth > 0 && rings.type == ShapeType::Polygon;
        const std::optional<AreaDistance> area =
            measureSelf ? std::optional<AreaDistance>(std::in_place, rings) : std::nullopt;
        std::vector<std::pair<std::uint32_t, std::uint32_t>>
            band; // (source, shape) to test against real buffers
        std::vector<Point> bandPoints;
        // lone points
        if (mWidth >= 0) {
            const bool hit = mIndex.anyPoint(query, [&](Point p) {
                if (!query.contains(p)) return false;
                if (measureSelf) {
                    const double d = area->within(p, mOuterPoint);
                    if (d <= mInner) return true;
                    if (d <= mOuterPoint) bandPoints.push_back(p);
                    return false;
                }
                auto pg = g.point(p);
                if (mWidth == 0) return g.preparedIntersects(prep.get(), pg.get());
                if (g.preparedDistanceWithin(prep.get(), pg.get(), mInner)) return true;
                if (g.preparedDistanceWithin(prep.get(), pg.get(), mOuterPoint)) bandPoints.push_back(p);
                return false;
            });
            if (hit) return true;
        }
        // line runs, other points, areas
        std::vector<BEntry> hits;
        mIndex.tree.query(bgi::intersects(toBox(query)), std::back_inserter(hits));
        std::sort(hits.begin(), hits.end(),
                  [](const BEntry& a, const BEntry& b) { return a.second < b.second; });
        for (const auto& h : hits) {
            const GpsPiece& p = mIndex.pieces[h.second];
            const VectorLayer& l = *mSources[p.source].layer;
            const auto pts = l.points(p.shape);
            GeosGeom pg;
            if (p.kind == PieceKind::Point)
                pg = g.point(pts[p.begin]);
            else if (p.kind == PieceKind::LineChunk)
                pg = g.lineString(pts.subspan(p.begin, p.end - p.begin));
            else
                pg = g.repaired(g.fromShape(Shape(const_cast<VectorLayer*>(&l), p.shape)));
            if (!pg) continue;
            if (mWidth == 0) {
                if (g.preparedIntersects(prep.get(), pg.get())) return true;
                continue;
            }
            if (g.preparedDistanceWithin(prep.get(), pg.get(), mInner)) return true;
            const double outer = p.kind == PieceKind::Point ? mOuterPoint : mOuterLine;
            if (g.preparedDistanceWithin(prep.get(), pg.get(), outer)) band.emplace_back(p.source, p.shape);
        }
        // the band: the real buffer polygons
        std::vector<Point> ring(mPointOffsets.size());
        for (Point p : bandPoints) {
            for (std::size_t v = 0; v < ring.size(); ++v)
                ring[v] = {p.x + mPointOffsets[v].x, p.y + mPointOffsets[v].y};
            auto buf = g.fromParts(ShapeType::Polygon, ring, {});
            if (buf && g.preparedIntersects(prep.get(), buf.get())) return true;
        }
        band.erase(std::unique(band.begin(), band.end()), band.end());
        for (auto [s, i] : band) {
            auto buf = mBandBuffers.get(g, s, i);
            if (buf && g.preparedIntersects(prep.get(), buf.get())) return true;
        }
        return false;
    }

private:
    const std::vector<GpsSource>& mSources;
    const CoverageIndex& mIndex;
    double mWidth, mAbs, mInner, mOuterPoint, mOuterLine;
    std::vector<Point> mPointOffsets;
    BandBuffers mBandBuffers;
};

// ---------------------------------------------------------------- clipping tracks by covered objects

struct PointKey {
    std::uint64_t x, y;
    friend bool operator==(const PointKey&, const PointKey&) = default;
};
PointKey keyOf(Point p) {
    // +0.0 and -0.0 are the same place
    if (p.x == 0) p.x = 0;
    if (p.y == 0) p.y = 0;
    PointKey k;
    std::memcpy(&k.x, &p.x, 8);
    std::memcpy(&k.y, &p.y, 8);
    return k;
}

// Exact look-up of the visible point object at a place (the first in layer
// order), as locating with precision 0 finds it. An open-addressing table of
// shape numbers (4 bytes a slot, at most half full) instead of a map of
// coordinates: a season's points would take a few hundred megabytes so.
// A probe stops at the first shape that has the point; since nothing is
// ever removed, that is the first in layer order that has it.
struct GpsPointLookup {
    static constexpr std::uint32_t kFree = 0xFFFFFFFFu;
    const VectorLayer* layer = nullptr;
    int timeField = -1;
    std::vector<std::uint32_t> table;
    std::size_t mask = 0;

    explicit GpsPointLookup(const VectorLayer& l)
        : layer(&l), timeField(l.findField(QStringLiteral("Time"))) {
        std::vector<const std::vector<bool>*> visible;
        for (int s = 0; s < int(l.sections().size()); ++s)
            if (l.sections()[std::size_t(s)].visible) visible.push_back(l.sectionMembers(s));
        std::vector<std::uint32_t> shown;
        std::size_t points = 0;
        for (std::uint32_t i = 0; i < l.shapeCount(); ++i) {
            if (l.isDeleted(i) || l.type(i) != ShapeType::Point) continue;
            bool on = false;
            for (const auto* m : visible)
                on = on || (m && (*m)[i]);
            if (!on) continue;
            shown.push_back(i);
            points += l.points(i).size();
        }
        std::size_t size = 16;
        while (size < 2 * points)
            size *= 2;
        table.assign(size, kFree);
        mask = size - 1;
        for (std::uint32_t i : shown)
            for (Point p : l.points(i)) {
                const PointKey k = keyOf(p);
                std::size_t at = slotOf(k);
                while (table[at] != kFree && !holds(table[at], k))
                    at = (at + 1) & mask;
                if (table[at] == kFree) table[at] = i;
            }
    }
    std::int64_t find(Point p) const {
        const PointKey k = keyOf(p);
        for (std::size_t at = slotOf(k); table[at] != kFree; at = (at + 1) & mask)
            if (holds(table[at], k)) return table[at];
        return -1;
    }

private:
    std::size_t slotOf(const PointKey& k) const {
        std::uint64_t h = k.x * 0x9E3779B97F4A7C15ull ^ k.y * 0xC2B2AE3D27D4EB4Full;
        h ^= h >> 29;
        return std::size_t(h) & mask;
    }
    bool holds(std::uint32_t i, const PointKey& k) const {
        for (Point q : layer->points(i))
            if (keyOf(q) == k) return true;
        return false;
    }
};

struct TrackInfo {
    const GpsPointLookup* source = nullptr;
};

struct ClipPart {
    std::vector<Point> points; // the clipped line C
};

struct TrackClip {
    std::uint32_t track = 0;
    std::vector<ClipPart> parts;
    double length = 0;
    double time = 0;
};

struct ObjectClip {
    std::vector<TrackClip> tracks; // tracks that meet the object, layer order
    QString error;                 // a TIME that is not a time: the run ends here
    double repairedArea = -1;      // square map units, when the object had to be repaired
};

struct TrackIndex {
    RTree tree; // payload: track index * 2^k + chunk, split via the vectors below
    std::vector<std::pair<std::uint32_t, std::uint32_t>> chunks; // (track, first segment)
};

TrackIndex buildTrackIndex(const VectorLayer& tracks) {
    TrackIndex ti;
    std::vector<BEntry> entries;
    for (std::uint32_t t = 0; t < tracks.shapeCount(); ++t) {
        if (tracks.isDeleted(t)) continue;
        const auto pts = tracks.points(t);
        if (pts.empty()) continue;
        const auto n = std::uint32_t(pts.size());
        for (std::uint32_t b = 0; b == 0 || b + 1 < n; b += kChunk) {
            const std::uint32_t e = std::min(n, b + kChunk + 1);
            Extent ext;
            for (std::uint32_t k = b; k < e; ++k)
                ext.add(pts[k]);
            entries.emplace_back(toBox(ext), std::uint32_t(ti.chunks.size()));
            ti.chunks.emplace_back(t, b);
            if (n == 1) break;
        }
    }
    ti.tree = RTree(entries.begin(), entries.end());
    return ti;
}

class Clipper {
public:
    // `keepParts`: the clipped lines are kept for the clipped layer (else
    // only their lengths and times).
    Clipper(const VectorLayer& tracks, const TrackIndex& index, const std::vector<TrackInfo>& info,
            bool keepParts)
        : mTracks(tracks), mIndex(index), mInfo(info), mKeepParts(keepParts) {}

    ObjectClip clip(Geos& g, const Shape& object) const {
        ObjectClip out;
        auto asGiven = g.fromShape(object);
        const GEOSGeometry* given = asGiven.get();
        auto geom = g.repaired(std::move(asGiven));
        if (!geom) return out;
        // a self-intersecting plot is measured as repaired, as its track pieces are
        if (geom.get() != given) out.repairedArea = g.area(geom.get());
        const Extent oe = object.extent();
        // repaired() hands back a valid area as it is: its validity is known then
        TLineClipper lc(g, geom.get(), oe, TLineClipper::Method::Auto, geom.get() == given);
        std::vector<BEntry> hits;
        mIndex.tree.query(bgi::intersects(toBox(oe)), std::back_inserter(hits));
        std::vector<std::pair<std::uint32_t, std::uint32_t>> chunks;
        chunks.reserve(hits.size());
        for (const auto& h : hits)
            chunks.push_back(mIndex.chunks[h.second]);
        std::sort(chunks.begin(), chunks.end());
        for (std::size_t c = 0; c < chunks.size();) {
            const std::uint32_t t = chunks[c].first;
            std::size_t e = c;
            while (e < chunks.size() && chunks[e].first == t)
                ++e;
            // the track's segments in the chunks that meet the object's extent, in order
            lc.reset();
            const auto pts = mTracks.points(t);
            const auto n = std::uint32_t(pts.size());
            if (n == 1) lc.addLonePoint(pts[0]);
            for (std::size_t k = c; k < e && n > 1; ++k) {
                const std::uint32_t se = std::min(n - 1, chunks[k].second + kChunk);
                for (std::uint32_t sg = chunks[k].second; sg < se; ++sg)
                    lc.addSegment(sg, pts[sg], pts[sg + 1]);
            }
            c = e;
            if (!lc.meets()) continue;
            TrackClip tc;
            tc.track = t;
            const bool ok = finishTrack(tc, lc.pieces(), out.error);
            out.tracks.push_back(std::move(tc));
            if (!ok) return out;
        }
        return out;
    }

private:
    // The clipped lines C of one track's pieces, their length and time.
    // False (with the message) when a TIME read is not a time of day.
    bool finishTrack(TrackClip& tc, const std::vector<std::vector<Point>>& pieces, QString& error) const {
        const GpsPointLookup* src = mInfo[tc.track].source;
        for (const auto& v : pieces) {
            const std::size_t n = v.size();
            if (n < 4) continue;
            std::vector<std::int64_t> gps(n, -1);
            if (src)
                for (std::size_t k = 0; k < n; ++k)
                    gps[k] = src->find(v[k]);
            ClipPart cp;
            cp.points.reserve(n);
            // boundary crossings among the first and last two vertices are dropped
            for (std::size_t k = 0; k < 2; ++k)
                if (gps[k] >= 0) cp.points.push_back(v[k]);
            for (std::size_t k = 2; k + 2 < n; ++k)
                cp.points.push_back(v[k]);
            for (std::size_t k = n - 2; k < n; ++k)
                if (gps[k] >= 0) cp.points.push_back(v[k]);
            double len = 0;
            for (std::size_t k = 1; k < cp.points.size(); ++k)
                len += std::hypot(cp.points[k].x - cp.points[k - 1].x, cp.points[k].y - cp.points[k - 1].y);
            // time from the first to the last vertex that is a GPS point; fewer than two: 0
            std::size_t f = 0, l = n;
            while (f < n && gps[f] < 0)
                ++f;
            while (l > 0 && gps[l - 1] < 0)
                --l;
            double time = 0;
            if (f < n && l > 0 && f < l - 1) {
                TTimeStamp ts[2];
                const std::size_t at[2] = {f, l - 1};
                for (int k = 0; k < 2; ++k) {
                    const auto idx = std::uint32_t(gps[at[k]]);
                    const QString stamp = toText(src->layer->value(idx, src->timeField));
                    const auto tod = TimeStampOf(stamp);
                    if (!tod) {
                        error =
                            QStringLiteral("Warstwa „%1”, obiekt %2: wartość pola Time „%3” nie jest czasem "
                                           "(oczekiwano np. 2009-05-22T07:31:02Z). Analizę przerwano.")
                                .arg(src->layer->name())
                                .arg(std::int64_t(idx) + 1)
                                .arg(stamp);
                        return false;
                    }
                    ts[k] = *tod;
                }
                time = std::abs(ElapsedDays(ts[0], ts[1]));
            }
            tc.length += len;
            tc.time += time;
            if (mKeepParts) tc.parts.push_back(std::move(cp));
        }
        return true;
    }

    const VectorLayer& mTracks;
    const TrackIndex& mIndex;
    const std::vector<TrackInfo>& mInfo;
    bool mKeepParts;
};

// ---------------------------------------------------------------- run steps

// The buffers of every counted object for "_Bufor_Temp", in list and layer
// order. Nothing in the run reads them (coverage is judged from the GPS
// objects themselves), so they are worked out on worker threads while the run
// goes on, and added to the layer on the calling thread, in order, whenever it
// waits anyway (and the rest at the end): the layer's contents are those of
// building them first. A point's buffer is the same polygon moved to the
// point, so only other objects' buffers are computed and kept until added.
class BufferJob {
public:
    // The work list is made on the job's thread too: a season's objects take a while.
    BufferJob(const TAnalysisSettings& s, const std::vector<GpsSource>& sources, int threads)
        : mSettings(s), mSources(sources), mWidth(s.BufferWidth), mThreads(threads) {
        mThread = std::jthread([this] {
            prepare();
            mPrepared.store(true, std::memory_order_release);
            run();
            mDone.store(true, std::memory_order_release);
        });
    }
    ~BufferJob() { join(); }
    BufferJob(const BufferJob&) = delete;
    BufferJob& operator=(const BufferJob&) = delete;

    // How far the job is, from 0 to 1 (for the gauge): nine tenths for the
    // buffers worked out (by vertices: all items are worked on side by side),
    // a tenth for those in the layer.
    double shareDone() const {
        if (!mPrepared.load(std::memory_order_acquire)) return 0;
        const double computed =
            mPointsTotal == 0 || done()
                ? 1.0
                : double(mPointsDone.load(std::memory_order_relaxed)) / double(mPointsTotal);
        const double added = mTotal == 0 ? 1.0 : double(mNextAdd) / double(mTotal);
        return 0.9 * computed + 0.1 * added;
    }
    // Whether every buffer is worked out (finish() then does not wait for them).
    bool done() const { return mDone.load(std::memory_order_acquire); }
    // Whether every buffer worked out is in the layer.
    bool allAdded() const { return done() && mNextAdd >= mTotal; }
    // The objects buffered (at most one shape each in the layer); 0 until known.
    std::size_t size() const { return mPrepared.load(std::memory_order_acquire) ? mTotal : 0; }
    // Adds the buffers worked out so far to the layer, in order, until the
    // first one still being worked out or until `deadline`.
    void addReady(VectorLayer& buffers, std::chrono::steady_clock::time_point deadline) {
        if (mPrepared.load(std::memory_order_acquire)) add(buffers, deadline, {});
    }
    // Waits for the job and adds the rest of the buffers to the layer; `tick`
    // is called now and then while they go in.
    void finish(VectorLayer& buffers, const std::function<void()>& tick = {}) {
        join();
        add(buffers, std::chrono::steady_clock::time_point::max(), tick);
        mOut.clear();
        mOut.shrink_to_fit();
    }

private:
    struct Computed {
        std::size_t entry; // in the work list
        std::uint32_t source, object;
    };
    struct Cursor {
        std::size_t source = 0, pos = 0; // in mWorkSources, in that source's objects
    };

    void prepare() {
        const TAnalysisSettings& s = mSettings;
        const std::vector<GpsSource>& sources = mSources;
        // the work list: the counted objects of the sources of the checked
        // items, in that order, walked from the sources themselves (a
        // season's list of pairs would take tens of megabytes)
        std::size_t src = 0;
        for (const auto& item : s.GpsLayers) {
            if (!item.Checked) continue;
            if (src < sources.size() &&
                sources[src].layer->name().compare(item.Name, Qt::CaseInsensitive) == 0) {
                mWorkSources.push_back(std::uint32_t(src));
                mTotal += sources[src].indices.size();
                ++src;
            }
        }
        // results only for the objects that are not lone points
        std::uint64_t points = 0, computed = 0;
        std::size_t k = 0;
        for (std::uint32_t si : mWorkSources) {
            const VectorLayer& l = *mSources[si].layer;
            for (std::uint32_t i : mSources[si].indices) {
                if (!isPlainPoint(l, i)) {
                    mOrder.push_back({k, si, i});
                    const std::size_t n = l.points(i).size();
                    mPointsTotal += n; // the work of a buffer grows with its object's vertices
                    // room for the buffer's outline: each vertex gives at most a few
                    // (pages never written cost nothing)
                    computed += 4 * n + 32;
                }
                ++k;
            }
        }
        const std::size_t outs = mOrder.size();
        mOut.resize(outs);
        mReady = std::vector<std::atomic<bool>>(outs);
        {
            Geos g;
            mPointOffsets = g.pointBufferOffsets(std::abs(double(mWidth)));
        }
        points = computed + (mTotal - outs); // a point's buffer is kept as its centre
        mRoom = {std::uint32_t(mTotal), std::uint32_t(std::min<std::uint64_t>(points, 0xFFFFFFFFu))};
        mCursor = {};
        settle(mCursor);
    }
    // The next work entry's place: a source with objects left, or the end.
    void settle(Cursor& c) const {
        while (c.source < mWorkSources.size() && c.pos >= mSources[mWorkSources[c.source]].indices.size()) {
            ++c.source;
            c.pos = 0;
        }
    }
    static bool isPlainPoint(const VectorLayer& l, std::uint32_t i) {
        return l.type(i) == ShapeType::Point && l.points(i).size() == 1;
    }
    void join() {
        if (mThread.joinable()) mThread.join();
    }
    void add(VectorLayer& buffers, std::chrono::steady_clock::time_point deadline,
             const std::function<void()>& tick) {
        if (mNextAdd == 0 && mTotal > 0) {
            buffers.setRingTemplate(mPointOffsets);
            buffers.reserve(mRoom.first, mRoom.second);
        }
        for (; mNextAdd < mTotal; ++mNextAdd, ++mCursor.pos, settle(mCursor)) {
            const std::size_t k = mNextAdd;
            if (k % kShapesBetweenChecks == 0 && std::chrono::steady_clock::now() >= deadline) return;
            if (tick && k % kShapesBetweenTicks == 0) tick();
            const std::uint32_t si = mWorkSources[mCursor.source];
            const std::uint32_t i = mSources[si].indices[mCursor.pos];
            const VectorLayer& l = *mSources[si].layer;
            if (mOrderAt >= mOrder.size() || mOrder[mOrderAt].entry != k) {
                if (mWidth < 0) continue;
                const Point p = l.points(i)[0];
                if (mWidth == 0) {
                    buffers.addShape(ShapeType::Point, std::span<const Point>(&p, 1));
                    continue;
                }
                buffers.addRingAround(p);
            } else {
                if (!mReady[mOrderAt].load(std::memory_order_acquire)) return; // not worked out yet
                ShapeData& d = mOut[mOrderAt];
                if (!d.isEmpty()) buffers.addShape(d.type, d.points, d.partStarts);
                d = ShapeData{}; // freed as it goes: the layer holds the copy
                ++mOrderAt;
            }
        }
    }
    void run() {
        // in list order, so that the buffers can go into the layer as they come;
        // a day-long line's buffer is built in pieces (Geos::mapBuffer) and
        // needs a few megabytes, so every worker may take one. At the common
        // priority: the run ends only when they are in the layer, so a lower
        // one would only let other programs' work go first.
        parallelFor<Geos>(mOrder.size(), mThreads, [&](Geos& g, std::size_t j) {
            const std::uint32_t si = mOrder[j].source, i = mOrder[j].object;
            // progress by the object's vertices, piece by piece (a day-long line takes a while)
            const auto n = double(mSources[si].layer->points(i).size());
            std::uint64_t told = 0;
            auto buf = g.mapBuffer(Shape(mSources[si].layer, i), mWidth, kMapBufferTolerance, kMapBufferPiece,
                                   [&](double share) {
                                       const auto now = std::uint64_t(std::llround(share * n));
                                       if (now > told)
                                           mPointsDone.fetch_add(now - told, std::memory_order_relaxed);
                                       told = std::max(told, now);
                                   })
                           .take();
            if (buf) mOut[j] = g.toShapeData(buf.get());
            mReady[j].store(true, std::memory_order_release);
        });
    }

    const TAnalysisSettings& mSettings;
    const std::vector<GpsSource>& mSources;
    int mWidth;
    int mThreads;
    std::vector<std::uint32_t> mWorkSources; // the sources whose objects are the work list, in order
    std::size_t mTotal = 0;                  // work entries
    std::vector<ShapeData> mOut;
    std::vector<std::atomic<bool>> mReady; // mOut[k] is worked out
    std::vector<Computed> mOrder;          // the work entries that are computed, in order (mOut's)
    std::vector<Point> mPointOffsets;
    std::pair<std::uint32_t, std::uint32_t> mRoom; // shapes and points to reserve in the layer
    std::size_t mNextAdd = 0;                      // work entries already in the layer
    Cursor mCursor;                                // the entry mNextAdd
    std::size_t mOrderAt = 0;                      // the first of mOrder not in the layer
    std::uint64_t mPointsTotal = 0;
    std::atomic<std::uint64_t> mPointsDone{0};
    std::atomic<bool> mPrepared{false}; // the members above are set
    std::atomic<bool> mDone{false};
    static constexpr std::size_t kShapesBetweenTicks = 1 << 15;
    static constexpr std::size_t kShapesBetweenChecks = 1 << 10;
    std::jthread mThread; // last: joined before the rest goes
};

QString performerKey(const QString& s) {
    return s.toCaseFolded();
}

// One run, stage by stage in the sequential order. Every change to layers and
// to the workbook is made on the calling thread; the heavy kernels run on
// worker threads (members, so that whatever ends the run joins them), and
// while the calling thread waits for them it lets window events through.
class AnalysisRun {
public:
    AnalysisRun(MapModel& map, const TAnalysisSettings& s, UserMessages& messages, Progress& progress,
                const ReportPathChooser& choosePath)
        : mMap(map), mSettings(s), mMessages(messages), mProgress(progress), mChoosePath(choosePath),
          mThreads(workerThreadCount(s.Threads)) {}
    AnalysisRun(const AnalysisRun&) = delete;
    AnalysisRun& operator=(const AnalysisRun&) = delete;

    TAnalysisOutcome run();

private:
    void gatherGpsObjects();
    void startBuffers();
    void startJudging();
    void startStatistics();
    void judgeRefilledAgainstFormerTracks();
    void buildTracks();
    void finishSegments();
    void releaseTrackGroups();
    void finishStatistics();
    void prepareClipping();
    void judgeAndClip();
    void clipObject(Geos& g, std::size_t i, const std::stop_token& stop);
    void writeCoveredObject(std::uint32_t i, Shape object, double areaHa);
    void writeTotalsAndSave();
    void finishBuffers();
    // Adds ready buffers to their layer until `deadline`, and has the layer's
    // index made on a side thread for each whole piece of it; false (nothing
    // done) while such a piece is being indexed: the layer is not touched then.
    bool feedBufferLayer(std::chrono::steady_clock::time_point deadline);
    void joinBufferIndexing();
    void showBufferProgress();
    void stopWorkers();
    void releaseWorkingData();
    void notifyTouched();
    std::vector<VectorLayer*> statisticsLayers() const;
    void collectStatistics(const std::vector<VectorLayer*>& layers);
    // Returns once `done` holds, letting window events through and moving
    // the buffer gauge meanwhile (each wait is at most kEventGap).
    void waitUntil(const std::function<bool()>& done);
    // Runs `work` on a thread of its own and waits for it as above; its
    // exception, if any, comes out here.
    void offThread(const std::function<void()>& work);

    static constexpr auto kEventGap = std::chrono::milliseconds(40);

    MapModel& mMap;
    const TAnalysisSettings& mSettings;
    UserMessages& mMessages;
    Progress& mProgress;
    const ReportPathChooser& mChoosePath;
    const int mThreads;

    TAnalysisOutcome mOutcome;
    TRunNotes mNotes;
    VectorLayer* mControlled = nullptr;
    VectorLayer* mBufferLayer = nullptr;
    std::vector<VectorLayer*> mTouched;
    Extent mRestriction;
    std::vector<GpsSource> mSources;
    std::vector<std::unique_ptr<VectorLayer>> mFormerState; // see judgeRefilledAgainstFormerTracks
    int mGauge0Max = 0;
    bool mControlledRefilled = false;
    bool mRefilledInput = false;
    bool mResultLayers = true; // see TAnalysisSettings::BuildResultLayers

    std::optional<CoverageIndex> mCoverageIndex;
    std::optional<CoverageJudge> mJudge;
    std::uint32_t mObjectCount = 0;
    std::vector<char> mCovered;

    std::unique_ptr<AnalysisReport> mReport;
    TStatisticUser mStats;
    std::exception_ptr mStatisticsError;
    TTrackLayers mTracks;

    std::optional<TrackIndex> mTrackIndex;
    std::vector<TrackInfo> mTrackInfo;
    std::vector<std::unique_ptr<GpsPointLookup>> mLookups;
    std::optional<Clipper> mClipper;
    std::vector<int> mClipFields;
    std::vector<bool> mTextToText;
    std::vector<std::pair<QString, QString>> mTrackUser; // each track's performer, as written and as compared
    std::vector<ObjectClip> mClips;
    std::vector<std::atomic<bool>> mClipDone;
    double mRunLength = 0;
    double mRunTime = 0;

    // Last, so that they are stopped and joined before what they read goes.
    std::unique_ptr<BufferJob> mBufferJob;
    std::atomic<bool> mBufferIndexBusy{false};
    std::uint32_t mBufferIndexedTo = 0; // shapes of the buffer layer indexed or being indexed
    std::exception_ptr mBufferIndexError;
    std::jthread mBufferIndexing;
    std::jthread mJudging;
    std::jthread mStatistics;
    std::jthread mTrackIndexing;
    std::jthread mClipping;
    std::vector<std::vector<TTrackGroup>> mTrackGroups; // of each track source, read by both passes
    std::unique_ptr<VectorLayer> mSegmentStage;         // filled by mSegmentBuilding
    std::exception_ptr mSegmentError;
    std::atomic<bool> mSegmentsDone{false};
    std::jthread mSegmentBuilding;
};

void AnalysisRun::waitUntil(const std::function<bool()>& done) {
    while (!done()) {
        showBufferProgress();
        mProgress.processEvents();
        const auto start = std::chrono::steady_clock::now();
        // the buffers worked out so far go into their layer meanwhile
        feedBufferLayer(start + kEventGap / 2);
        while (!done() && std::chrono::steady_clock::now() - start < kEventGap)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

void AnalysisRun::offThread(const std::function<void()>& work) {
    std::atomic<bool> finished{false};
    std::exception_ptr error;
    {
        std::jthread worker([&] {
            try {
                work();
            } catch (...) {
                error = std::current_exception();
            }
            finished.store(true, std::memory_order_release);
        });
        waitUntil([&] { return finished.load(std::memory_order_acquire); });
    }
    if (error) std::rethrow_exception(error);
}

// The counted GPS objects: within the restriction grown by the buffer width,
// so that a plot at its edge still meets the buffers of objects just outside
// it; selected ones only when asked. The statistics keep the plain restriction.
void AnalysisRun::gatherGpsObjects() {
    const TAnalysisSettings& s = mSettings;
    mRestriction = s.ExtentOnly ? mControlled->extent() : Extent::wholePlane();
    Extent reach = mRestriction;
    if (s.ExtentOnly && s.BufferWidth > 0) reach = reach.grown(s.BufferWidth);
    for (const auto& item : s.GpsLayers) {
        if (!item.Checked) continue;
        VectorLayer* l = mMap.layer(item.Name);
        if (!l || l->name().compare(kBufferLayerName, Qt::CaseInsensitive) == 0) continue;
        mSources.push_back(GpsSource{l, {}});
    }
    // the layers' indexes and searches side by side (they only read the layers)
    offThread([&] {
        parallelFor(mSources.size(), mThreads, [&](std::size_t k) {
            VectorLayer* l = mSources[k].layer;
            l->buildIndex();
            mSources[k].indices = l->search(reach);
            if (s.OnlySelection)
                std::erase_if(mSources[k].indices, [l](std::uint32_t i) { return !l->isSelected(i); });
        });
    });
}

// The buffers for the map are worked out in the background (see BufferJob).
void AnalysisRun::startBuffers() {
    mBufferLayer = &PrepareTempLayer(mMap, TTempLayer::Buffers);
    mTouched.push_back(mBufferLayer);
    mProgress.setValue(0, 0);
    mProgress.setValue(1, 0);
    mGauge0Max = int(mSettings.GpsLayers.size()) - 1;
    mProgress.setMaximum(0, mGauge0Max);
    if (mSettings.BuildBufferLayer) mBufferJob = std::make_unique<BufferJob>(mSettings, mSources, mThreads);
}

// The gauge counts every listed layer, checked or not, as the sequential
// rules do; the job's share (and a twentieth for the layer's index) is spread
// over that whole range.
void AnalysisRun::showBufferProgress() {
    if (!mBufferJob) return;
    const std::size_t shapes = mBufferJob->size();
    const double indexed = shapes == 0 ? 0.0 : std::min(1.0, double(mBufferIndexedTo) / double(shapes));
    const double share = 0.95 * mBufferJob->shareDone() + 0.05 * indexed;
    // full only when everything is done
    mProgress.setValue(0, int(std::floor(share * std::max(0, mGauge0Max))));
}

bool AnalysisRun::feedBufferLayer(std::chrono::steady_clock::time_point deadline) {
    if (!mBufferJob || !mBufferLayer) return false;
    if (mBufferIndexing.joinable()) {
        if (mBufferIndexBusy.load(std::memory_order_acquire)) return false;
        joinBufferIndexing();
    }
    mBufferJob->addReady(*mBufferLayer, deadline);
    const std::uint32_t whole =
        mBufferLayer->shapeCount() / VectorLayer::kIndexPiece * VectorLayer::kIndexPiece;
    if (whole > mBufferIndexedTo) {
        mBufferIndexedTo = whole;
        mBufferIndexBusy.store(true, std::memory_order_release);
        mBufferIndexing = std::jthread([this, whole] {
            try {
                mBufferLayer->buildIndex(whole);
            } catch (...) {
                mBufferIndexError = std::current_exception();
            }
            mBufferIndexBusy.store(false, std::memory_order_release);
        });
    }
    return true;
}

void AnalysisRun::joinBufferIndexing() {
    if (mBufferIndexing.joinable()) mBufferIndexing.join();
    if (mBufferIndexError) std::rethrow_exception(std::exchange(mBufferIndexError, nullptr));
}

void AnalysisRun::finishBuffers() {
    if (mBufferJob) {
        waitUntil([this] { return mBufferJob->done(); });
        // the rest in slices, each whole piece indexed as it fills
        while (!mBufferJob->allAdded()) {
            showBufferProgress();
            mProgress.processEvents();
            if (!feedBufferLayer(std::chrono::steady_clock::now() + kEventGap))
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        waitUntil([this] { return !mBufferIndexBusy.load(std::memory_order_acquire); });
        joinBufferIndexing();
        mBufferJob->finish(*mBufferLayer);
        offThread([this] { mBufferLayer->buildIndex(); });
        mBufferIndexedTo = mBufferLayer->shapeCount();
        showBufferProgress();
        mBufferJob.reset(); // done: later waits leave the full gauge alone
    }
    mProgress.setValue(0, std::max(0, mGauge0Max));
}

// The objects are judged on worker threads while the tracks and the
// statistics are made: neither changes what the judging reads.
void AnalysisRun::startJudging() {
    mControlled->buildIndex();
    mObjectCount = mControlled->shapeCount();
    mCovered.assign(mObjectCount, 0);
    mJudging = std::jthread([this] {
        parallelFor<Geos>(mObjectCount, mThreads, [this](Geos& g, std::size_t i) {
            if (!mControlled->isDeleted(std::uint32_t(i)))
                mCovered[i] = mJudge->covered(g, mControlled->shape(std::uint32_t(i))) ? 1 : 0;
        });
    });
}

std::vector<VectorLayer*> AnalysisRun::statisticsLayers() const {
    std::vector<VectorLayer*> layers;
    for (const auto& item : mSettings.GpsLayers)
        if (item.Checked) layers.push_back(mMap.layer(item.Name));
    return layers;
}

// The workbook's head and the statistics; they read only the GPS layers.
void AnalysisRun::collectStatistics(const std::vector<VectorLayer*>& layers) {
    AnalysisReport& report = *mReport;
    report.WriteSummaryHead(mSettings.BufferWidth, layerPath(*mControlled));
    // each layer counted on its own, side by side, then added in list order
    // (the first error in that order is the one shown)
    std::vector<TStatisticPart> parts(layers.size());
    std::vector<std::exception_ptr> errors(layers.size());
    parallelFor(layers.size(), mThreads, [&](std::size_t k) {
        if (!layers[k]) return;
        try {
            for (std::uint32_t i : layers[k]->search(mRestriction))
                parts[k].AddShape(layers[k]->shape(i));
        } catch (...) {
            errors[k] = std::current_exception();
        }
    });
    for (std::size_t k = 0; k < layers.size(); ++k) {
        report.AddLayerPath(layers[k] ? layerPath(*layers[k]) : QString());
        if (errors[k]) std::rethrow_exception(errors[k]);
        if (layers[k]) mStats.AddPart(parts[k]);
    }
    mStats.ComputeTotals();
    report.WriteStatistics(mStats, mSettings.ExtentOnly);
    report.WriteUncoveredHead();
    report.WriteDetailHead();
    report.WritePerformerSheets(mStats);
}

// Unless some GPS layers are refilled by the tracks, the statistics are
// collected side by side with the tracks (an error of the tracks still comes
// first, as in order).
void AnalysisRun::startStatistics() {
    mReport = std::make_unique<AnalysisReport>(mSettings.ReportFields);
    if (mRefilledInput) return;
    mStatistics = std::jthread([this, layers = statisticsLayers()] {
        try {
            collectStatistics(layers);
        } catch (...) {
            mStatisticsError = std::current_exception();
        }
    });
}

void AnalysisRun::finishStatistics() {
    if (mStatistics.joinable()) {
        offThread([this] { mStatistics.join(); });
        if (mStatisticsError) std::rethrow_exception(mStatisticsError);
    } else {
        collectStatistics(statisticsLayers());
    }
}

// A controlled layer refilled by the tracks is judged afterwards, against the
// GPS objects as they were before (whose buffers came first): track layers
// among the GPS layers are judged from copies of that state.
void AnalysisRun::judgeRefilledAgainstFormerTracks() {
    for (GpsSource& src : mSources) {
        if (!IsAnalysisTempLayer(src.layer->name())) continue;
        auto copy = std::make_unique<VectorLayer>(src.layer->name());
        copy->reserve(src.layer->shapeCount(), std::uint32_t(src.layer->coordinates().size()));
        for (std::uint32_t i = 0; i < src.layer->shapeCount(); ++i) {
            copy->addShapeCopy(src.layer->shape(i),
                               std::vector<int>(std::size_t(src.layer->fieldCount()), -1));
            if (src.layer->isDeleted(i)) copy->removeShape(i);
        }
        src.layer = copy.get();
        mFormerState.push_back(std::move(copy));
    }
}

// The tracks are built off this thread into a layer of their own and moved
// into "_Trasa_Temp" in one step; the segments, which nothing in the run reads
// (unless they are among its own inputs), likewise on one more thread that
// runs on while the objects are judged and clipped (finishSegments).
void AnalysisRun::buildTracks() {
    mTracks = PrepareTrackLayers(mMap);
    mTouched.insert(mTouched.end(), {mTracks.Tracks, mTracks.Segments, mTracks.Clipped});
    const std::vector<VectorLayer*> sources = TrackSourceLayers(mMap, mSettings.GpsLayers, mTracks);
    auto stageFor = [](const VectorLayer& shown) {
        auto l = std::make_unique<VectorLayer>(shown.name());
        l->importStructure(shown);
        l->setShareSegmentEnds(shown.sharesSegmentEnds());
        return l;
    };
    // the points' grouping (most of the work), once for both passes and layer by layer side by side
    mTrackGroups.assign(sources.size(), {});
    offThread([&] {
        parallelFor(sources.size(), mThreads,
                    [&](std::size_t k) { mTrackGroups[k] = GroupTrackPoints(*sources[k]); });
    });
    if (mResultLayers) {
        mSegmentStage = stageFor(*mTracks.Segments);
        mSegmentsDone.store(false, std::memory_order_relaxed);
        mSegmentBuilding = std::jthread([this, sources] {
            try {
                TRunNotes counted; // the tracks' pass counts the same
                FillTracks(sources, nullptr, mSegmentStage.get(), counted, {}, &mTrackGroups);
                mSegmentStage->buildIndex();
            } catch (...) {
                mSegmentError = std::current_exception();
            }
            mSegmentsDone.store(true, std::memory_order_release);
        });
    }
    const std::unique_ptr<VectorLayer> stage = stageFor(*mTracks.Tracks);
    std::exception_ptr error;
    offThread([&] {
        try {
            FillTracks(sources, stage.get(), nullptr, mNotes, {}, &mTrackGroups);
        } catch (...) {
            error = std::current_exception();
        }
    });
    mTracks.Tracks->takeContents(*stage);
    mTracks.Clipped->importStructure(*mTracks.Tracks);
    // track layers among the run's inputs are read again later in the run
    if (error || mRefilledInput || mControlledRefilled) finishSegments();
    if (!mSegmentBuilding.joinable()) releaseTrackGroups();
    if (error) std::rethrow_exception(error);
}

void AnalysisRun::releaseTrackGroups() {
    std::vector<std::vector<TTrackGroup>>().swap(mTrackGroups);
}

// The segments into their layer; an error of theirs is the tracks' own
// (the same pass over the same points), reported there.
void AnalysisRun::finishSegments() {
    if (!mSegmentBuilding.joinable()) return;
    waitUntil([this] { return mSegmentsDone.load(std::memory_order_acquire); });
    mSegmentBuilding.join();
    mTracks.Segments->takeContents(*mSegmentStage);
    mSegmentStage.reset();
    releaseTrackGroups();
    if (mSegmentError) {
        try {
            std::rethrow_exception(std::exchange(mSegmentError, nullptr));
        } catch (const AnalysisError&) {
            // the tracks' pass met it first and reports it
        }
    }
}

// What clipping needs: the tracks' index, a point look-up per source layer
// named by the tracks (made side by side), the field map of the clipped layer
// and each track's performer.
void AnalysisRun::prepareClipping() {
    VectorLayer& tracks = *mTracks.Tracks;
    offThread([&] {
        mTrackIndex.emplace(buildTrackIndex(tracks));
        mTrackInfo.resize(tracks.shapeCount());
        const int fLayer = tracks.findField(QStringLiteral("Warstwa"));
        QHash<QString, std::size_t> byName;
        std::vector<const VectorLayer*> lookupLayers;
        std::vector<std::size_t> lookupOf(mTrackInfo.size());
        for (std::uint32_t t = 0; t < tracks.shapeCount(); ++t) {
            const QString name = toText(tracks.value(t, fLayer));
            auto it = byName.find(name);
            if (it == byName.end()) {
                it = byName.insert(name, lookupLayers.size());
                lookupLayers.push_back(mMap.layer(name));
            }
            lookupOf[t] = it.value();
        }
        mLookups.resize(lookupLayers.size());
        parallelFor(lookupLayers.size(), mThreads, [&](std::size_t k) {
            if (lookupLayers[k]) mLookups[k] = std::make_unique<GpsPointLookup>(*lookupLayers[k]);
        });
        for (std::size_t t = 0; t < mTrackInfo.size(); ++t)
            mTrackInfo[t].source = mLookups[lookupOf[t]].get();
    });
    mClipper.emplace(tracks, *mTrackIndex, mTrackInfo, mResultLayers);
    const int fUser = tracks.findField(QStringLiteral("TLV_USER"));
    mClipFields = mTracks.Clipped->mapFields(tracks);
    mTextToText.assign(mClipFields.size(), false);
    for (std::size_t f = 0; f < mClipFields.size(); ++f)
        mTextToText[f] = mClipFields[f] >= 0 && tracks.field(int(f)).type == FieldType::Text &&
                         mTracks.Clipped->field(mClipFields[f]).type == FieldType::Text;
    mTrackUser.resize(tracks.shapeCount());
    for (std::uint32_t t = 0; t < tracks.shapeCount(); ++t) {
        mTrackUser[t].first = toText(tracks.value(t, fUser));
        mTrackUser[t].second = performerKey(mTrackUser[t].first);
    }
}

void AnalysisRun::clipObject(Geos& g, std::size_t i, const std::stop_token& stop) {
    if (!stop.stop_requested() && !mControlled->isDeleted(std::uint32_t(i)) && mCovered[i])
        mClips[i] = mClipper->clip(g, mControlled->shape(std::uint32_t(i)));
    mClipDone[i].store(true, std::memory_order_release);
    mClipDone[i].notify_one();
}

// The covered objects are clipped on worker threads, running ahead in object
// order, while their pieces go into the layer and the workbook here, in
// order. (A controlled layer that is the clipped-track layer itself grows
// here: it is clipped batch by batch in between instead.)
void AnalysisRun::judgeAndClip() {
    mProgress.setValue(1, 0);
    mProgress.setMaximum(1, int(mObjectCount) - 1);
    mProgress.processEvents();
    if (mJudging.joinable()) offThread([this] { mJudging.join(); });
    // every object is judged: the GPS objects' index is done with
    mJudge.reset();
    mCoverageIndex.reset();
    mClips.resize(mObjectCount);
    mClipDone = std::vector<std::atomic<bool>>(mObjectCount);
    const bool clipAhead = mControlled != mTracks.Clipped;
    if (clipAhead)
        mClipping = std::jthread([this](std::stop_token stop) {
            parallelFor<Geos>(mObjectCount, mThreads,
                              [&](Geos& g, std::size_t i) { clipObject(g, i, stop); });
        });
    const std::stop_token never;
    auto lastEvents = std::chrono::steady_clock::now();
    for (std::size_t b = 0; b < mObjectCount; b += kObjectBatch) {
        const std::size_t n = std::min<std::size_t>(kObjectBatch, mObjectCount - b);
        if (!clipAhead)
            parallelFor<Geos>(n, mThreads, [&](Geos& g, std::size_t k) { clipObject(g, b + k, never); });
        for (std::size_t k = 0; k < n; ++k) {
            const auto i = std::uint32_t(b + k);
            if (!mClipDone[i].load(std::memory_order_acquire))
                waitUntil([&] { return mClipDone[i].load(std::memory_order_acquire); });
            if (mControlled->isDeleted(i)) continue;
            Shape object = mControlled->shape(i);
            const double areaHa = object.area() / 10000.0;
            ++mOutcome.Objects;
            object.setSelected(!mCovered[i]);
            if (!mCovered[i]) {
                ++mOutcome.Uncovered;
                mOutcome.UncoveredUids.push_back(object.uid());
                mReport->AddUncoveredRow(object);
            } else {
                writeCoveredObject(i, object, areaHa);
            }
            mProgress.advance(1, 1);
            if (std::chrono::steady_clock::now() - lastEvents >= kEventGap) {
                mProgress.processEvents();
                lastEvents = std::chrono::steady_clock::now();
            }
        }
        showBufferProgress();
        mProgress.processEvents();
        lastEvents = std::chrono::steady_clock::now();
    }
    if (mClipping.joinable()) mClipping.join();
}

// The object's track pieces into the clipped layer, its rows into the workbook.
void AnalysisRun::writeCoveredObject(std::uint32_t i, Shape object, double areaHa) {
    VectorLayer& tracks = *mTracks.Tracks;
    VectorLayer& clipped = *mTracks.Clipped;
    ++mOutcome.Covered;
    const ObjectClip oc = std::move(mClips[i]);
    if (oc.repairedArea >= 0) areaHa = oc.repairedArea / 10000.0;
    std::vector<std::pair<QString, TDaneW3>> performers;
    QHash<QString, std::size_t> performerAt;
    double objLength = 0, objTime = 0;
    for (const TrackClip& tc : oc.tracks) {
        for (const ClipPart& cp : tc.parts) {
            const std::uint32_t c = clipped.addShape(ShapeType::Line, cp.points).index();
            for (std::size_t f = 0; f < mClipFields.size(); ++f) {
                if (mClipFields[f] < 0) continue;
                if (mTextToText[f]) {
                    const gis::Utf8Text t = tracks.textUtf8(tc.track, int(f));
                    clipped.setTextUtf8(c, mClipFields[f], t);
                } else {
                    clipped.setValue(c, mClipFields[f], tracks.value(tc.track, int(f)));
                }
            }
        }
        if (&tc == &oc.tracks.back() && !oc.error.isEmpty()) throw AnalysisError(oc.error);
        objLength += tc.length;
        objTime += tc.time;
        const auto& [who, key] = mTrackUser[tc.track];
        auto it = performerAt.find(key);
        if (it == performerAt.end()) {
            it = performerAt.insert(key, performers.size());
            performers.push_back({who, TDaneW3{}});
        }
        performers[it.value()].second.Length += tc.length;
        performers[it.value()].second.Time += tc.time;
    }
    for (const auto& [who, share] : performers) {
        const int at = mStats.Performers.IndexOf(who);
        if (at < 0) {
            if (mNotes.MissingPerformers++ == 0)
                mNotes.MissingPerformerExample = QStringLiteral("„%1” w obiekcie %2 warstwy „%3”")
                                                     .arg(who)
                                                     .arg(object.uid())
                                                     .arg(mControlled->name());
            continue;
        }
        mReport->AddPerformerRow(at, mStats.Performers.At(at), object, areaHa, share);
    }
    mReport->AddDetailRow(object, areaHa, objLength, objTime);
    mRunLength += objLength;
    mRunTime += objTime;
}

// Totals, ratios and saving; the workbook does not need the buffers, so it is
// written while they go into their layer.
void AnalysisRun::writeTotalsAndSave() {
    AnalysisReport& report = *mReport;
    report.WriteUncoveredTotals();
    report.WriteDetailTotals(mStats, mRunLength, mRunTime);
    report.WriteRatios(mStats);
    const QString path =
        mChoosePath ? mChoosePath(AnalysisReport::ProposedFileName(QDateTime::currentDateTime())) : QString();
    gis::Result<void> saved;
    std::atomic<bool> savingDone{path.isEmpty()};
    std::jthread saving;
    if (!path.isEmpty())
        saving = std::jthread([&] {
            saved = report.Save(path);
            savingDone.store(true, std::memory_order_release);
        });
    if (mResultLayers) offThread([this] { mTracks.Clipped->buildIndex(); });
    finishBuffers();
    if (mTrackIndexing.joinable()) offThread([this] { mTrackIndexing.join(); });
    finishSegments();
    waitUntil([&] { return savingDone.load(std::memory_order_acquire); });
    saving = {};
    if (path.isEmpty()) return;
    if (saved.ok()) {
        mOutcome.Saved = true;
        mOutcome.ReportPath = path;
    } else {
        mMessages.showError(saved.message());
    }
}

// Stops the clipping that runs ahead and joins every worker, in the order
// the run started them the other way round.
void AnalysisRun::stopWorkers() {
    mClipping = {};
    if (mBufferIndexing.joinable()) mBufferIndexing.join();
    mTrackIndexing = {};
    mStatistics = {};
    mJudging = {};
}

// What the clipping and judging needed (the workers are all joined by now).
void AnalysisRun::releaseWorkingData() {
    mClipper.reset();
    mTrackIndex.reset();
    auto release = [](auto& v) { std::remove_reference_t<decltype(v)>().swap(v); };
    release(mLookups);
    release(mTrackInfo);
    release(mTrackUser);
    release(mClips);
    release(mClipDone);
    release(mCovered);
}

void AnalysisRun::notifyTouched() {
    for (VectorLayer* l : mTouched)
        if (l) mMap.notifyLayerChanged(l);
}

TAnalysisOutcome AnalysisRun::run() {
    if (const gis::Result<void> checked = CheckAnalysisSettings(mSettings); !checked.ok()) {
        mMessages.showMessage(checked.message());
        return std::move(mOutcome);
    }
    mControlled = mMap.layer(mSettings.ControlledLayer);
    if (!mControlled) {
        mMessages.showMessage(NoControlledLayerMessage());
        return std::move(mOutcome);
    }
    mTouched.push_back(mControlled);
    // views show the map as it was until the run ends, then draw it once:
    // the layers are refilled stage by stage, and drawing each half-made
    // state would hold up the window for nothing
    MapModel::RedrawHold hold(mMap);
    try {
        gatherGpsObjects();
        startBuffers();
        // Track layers of an earlier run among the GPS layers are refilled by
        // the tracks: their judging and buffers are done first. A controlled
        // layer that is one of them is judged once refilled, as the loop sees it.
        mControlledRefilled = IsAnalysisTempLayer(mControlled->name());
        offThread([this] { mCoverageIndex.emplace(buildCoverageIndex(mSources, mSettings.BufferWidth)); });
        mJudge.emplace(mSources, *mCoverageIndex, mSettings.BufferWidth);
        if (!mControlledRefilled) startJudging();
        for (const auto& item : mSettings.GpsLayers)
            mRefilledInput = mRefilledInput || (item.Checked && IsAnalysisTempLayer(item.Name));
        mResultLayers = mSettings.BuildResultLayers || mRefilledInput || mControlledRefilled;
        if (mRefilledInput) {
            if (mJudging.joinable()) offThread([this] { mJudging.join(); });
            finishBuffers();
        }
        startStatistics();
        if (mControlledRefilled) judgeRefilledAgainstFormerTracks();
        buildTracks();
        if (mControlledRefilled) startJudging();
        finishStatistics();
        // the tracks' own indexes (for the map) are built aside: nothing in the run searches them
        if (mResultLayers) mTrackIndexing = std::jthread([this] { mTracks.Tracks->buildIndex(); });
        prepareClipping();
        judgeAndClip();
        writeTotalsAndSave();
        // a season's working data takes a while to free: on a worker, before the closing message
        offThread([this] { releaseWorkingData(); });
        mOutcome.Finished = true;
        mOutcome.Report = std::move(mReport);
    } catch (const AnalysisError& e) {
        stopWorkers();
        // what was built stays: the buffers come first in the run's order
        if (mSegmentBuilding.joinable()) {
            mSegmentBuilding.join();
            mTracks.Segments->takeContents(*mSegmentStage);
        }
        if (mBufferJob) {
            mBufferJob->finish(*mBufferLayer);
            mBufferLayer->buildIndex();
        }
        notifyTouched();
        mMessages.showError(e.message());
        return std::move(mOutcome);
    }
    notifyTouched();
    mNotes.Report(mMessages);
    mMessages.showMessage(QStringLiteral("Analiza zakończona."));
    return std::move(mOutcome);
}
} // namespace

gis::Result<void> CheckAnalysisSettings(const TAnalysisSettings& s) {
    return gis::Error(CheckAnalysisSelection(s.ControlledLayer, s.GpsLayers)); // an empty text is no error
}

gis::Result<void> CheckControlledExtent(const VectorLayer& layer) {
    if (!ExtentLooksGeographic(layer.extent())) return {};
    return gis::Error(GeographicExtentMessage(), {}, -1, layer.name());
}

TAnalysisOutcome RunAnalysis(MapModel& map, const TAnalysisSettings& s, UserMessages& messages,
                             Progress& progress, const ReportPathChooser& choosePath) {
    return AnalysisRun(map, s, messages, progress, choosePath).run();
}

} // namespace trakvis
