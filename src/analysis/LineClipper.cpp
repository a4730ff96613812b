#include "analysis/LineClipper.h"

#include "gis/ShapeGeometry.h"

#include <algorithm>
#include <cmath>

using namespace gis;

namespace trakvis {

namespace {
// areas of this many vertices or more are cut through the edges near each segment
constexpr int kEdgeCutVertices = 512;

// cut points closer than this are left to GEOS (its overlay may snap them)
double hair(Point p) {
    return 1e-11 * (1 + std::abs(p.x) + std::abs(p.y));
}

bool inBox(Point a, Point b, Point q) {
    return q.x >= std::min(a.x, b.x) && q.x <= std::max(a.x, b.x) && q.y >= std::min(a.y, b.y) &&
           q.y <= std::max(a.y, b.y);
}
} // namespace

TLineClipper::TLineClipper(Geos& geos, const GEOSGeometry* area, const Extent& areaExtent, Method method,
                           bool knownValid)
    : mGeos(geos), mArea(area), mPrepared(geos.prepare(area)), mExtent(areaExtent), mMethod(method) {
    if (knownValid) mAreaValid = 1;
    const int type = area ? GEOSGeomTypeId_r(geos.handle(), area) : -1;
    if (type != GEOS_POLYGON && type != GEOS_MULTIPOLYGON)
        mMethod = Method::Overlay; // only areas have an inside
    if (mMethod == Method::Auto)
        mMethod = area && GEOSGetNumCoordinates_r(geos.handle(), area) >= kEdgeCutVertices ? Method::Edges
                                                                                           : Method::Overlay;
}

void TLineClipper::reset() {
    mMeets = false;
    mLastSeg = -2;
    mPieces.clear();
}

void TLineClipper::append(const Point* begin, const Point* end, std::uint32_t seg) {
    if (!mPieces.empty() && mLastSeg >= std::int64_t(seg) - 1 && mPieces.back().back() == *begin)
        mPieces.back().insert(mPieces.back().end(), begin + 1, end);
    else
        mPieces.emplace_back(begin, end);
    mLastSeg = seg;
}

bool TLineClipper::areaValid() {
    // the area is the same for every cut: its validity is checked once
    if (mAreaValid < 0) mAreaValid = mGeos.isValid(mArea) ? 1 : 0;
    return mAreaValid == 1;
}

const AreaEdges* TLineClipper::edges() {
    if (mMethod != Method::Edges || !areaValid()) return nullptr;
    if (!mEdges) mEdges = std::make_unique<AreaEdges>(mGeos, mGeos.toShapeData(mArea));
    return mEdges.get();
}

bool TLineClipper::located(Point p) {
    if (const AreaEdges* e = edges()) return e->locate(p) != AreaLocation::Exterior;
    auto g = mGeos.point(p);
    return mGeos.preparedIntersects(mPrepared.get(), g.get());
}

void TLineClipper::addLonePoint(Point p) {
    if (located(p)) mMeets = true;
}

void TLineClipper::addSegment(std::uint32_t s, Point a, Point b) {
    if (std::max(a.x, b.x) < mExtent.xmin || std::min(a.x, b.x) > mExtent.xmax ||
        std::max(a.y, b.y) < mExtent.ymin || std::min(a.y, b.y) > mExtent.ymax)
        return;
    if (a == b) {
        if (!located(a)) return;
        mMeets = true;
        // a standstill inside continues the run it belongs to
        if (!mPieces.empty() && mLastSeg == std::int64_t(s) - 1 && mPieces.back().back() == a) {
            mPieces.back().push_back(a);
            mLastSeg = s;
        }
        return;
    }
    if (edges() && cutByEdges(s, a, b)) return;
    cutByOverlay(s, a, b);
}

void TLineClipper::cutByOverlay(std::uint32_t s, Point a, Point b) {
    ++mOverlayCuts;
    auto seg = mGeos.segment(a, b);
    if (mGeos.preparedContainsProperly(mPrepared.get(), seg.get())) {
        mMeets = true;
        const Point whole[2] = {a, b};
        append(whole, whole + 2, s);
        return;
    }
    if (!mGeos.preparedIntersects(mPrepared.get(), seg.get())) return;
    mMeets = true;
    // a segment GEOS cannot cut adds nothing
    auto cut =
        (areaValid() ? mGeos.intersectionOfValid(seg.get(), mArea) : mGeos.intersection(seg.get(), mArea))
            .take();
    if (!cut) return;
    ShapeData d = mGeos.toShapeData(cut.get());
    if (d.type != ShapeType::Line) return; // touches in points only
    // the cut's parts in the segment's order, each in the segment's direction
    const double dx = b.x - a.x, dy = b.y - a.y;
    auto param = [&](Point p) { return (p.x - a.x) * dx + (p.y - a.y) * dy; };
    std::vector<std::vector<Point>> subs;
    for (int k = 0; k < d.partCount(); ++k) {
        auto part = d.part(k);
        if (part.size() < 2) continue;
        std::vector<Point> v(part.begin(), part.end());
        if (param(v.front()) > param(v.back())) std::reverse(v.begin(), v.end());
        subs.push_back(std::move(v));
    }
    std::sort(subs.begin(), subs.end(),
              [&](const auto& x, const auto& y) { return param(x.front()) < param(y.front()); });
    for (const auto& v : subs)
        append(v.data(), v.data() + v.size(), s);
}

// The overlay nodes the segment at every point it shares with an edge (the
// edge's vertices where they run together, else the one point of GEOS's
// segment intersection) and keeps the pieces between nodes that lie inside
// or along the boundary; the same is done here with the edges near it.
bool TLineClipper::cutByEdges(std::uint32_t s, Point a, Point b) {
    const AreaEdges& area = *mEdges;
    area.edgesNear(Extent::of(a.x, a.y, b.x, b.y), mNear);
    mNodes.assign({a, b});
    std::vector<std::uint32_t> along;                      // edges the segment runs along
    std::vector<std::pair<Point, std::uint32_t>> computed; // proper crossings and their edges
    bool contact = false, bOnEdge = false;
    for (std::uint32_t k : mNear) {
        const auto [q1, q2] = area.edge(k);
        if (std::max(a.x, b.x) < std::min(q1.x, q2.x) || std::min(a.x, b.x) > std::max(q1.x, q2.x) ||
            std::max(a.y, b.y) < std::min(q1.y, q2.y) || std::min(a.y, b.y) > std::max(q1.y, q2.y))
            continue;
        const int pq1 = area.orientation(a, b, q1), pq2 = area.orientation(a, b, q2);
        if (std::abs(pq1) > 1 || std::abs(pq2) > 1) return false;
        if ((pq1 > 0 && pq2 > 0) || (pq1 < 0 && pq2 < 0)) continue;
        const int qp1 = area.orientation(q1, q2, a), qp2 = area.orientation(q1, q2, b);
        if (std::abs(qp1) > 1 || std::abs(qp2) > 1) return false;
        if ((qp1 > 0 && qp2 > 0) || (qp1 < 0 && qp2 < 0)) continue;
        contact = true;
        if (qp2 == 0 && inBox(q1, q2, b)) bOnEdge = true;
        if (pq1 == 0 && pq2 == 0 && qp1 == 0 && qp2 == 0) {
            if (inBox(a, b, q1)) mNodes.push_back(q1);
            if (inBox(a, b, q2)) mNodes.push_back(q2);
            along.push_back(k);
        } else if (a == q1 || a == q2) {
            mNodes.push_back(a);
        } else if (b == q1 || b == q2) {
            mNodes.push_back(b);
        } else if (pq1 == 0) {
            mNodes.push_back(q1);
        } else if (pq2 == 0) {
            mNodes.push_back(q2);
        } else if (qp1 == 0) {
            mNodes.push_back(a);
        } else if (qp2 == 0) {
            mNodes.push_back(b);
        } else {
            Point at;
            if (!area.crossing(a, b, q1, q2, at)) return false;
            mNodes.push_back(at);
            computed.emplace_back(at, k);
        }
    }
    if (!contact) {
        // wholly inside or wholly outside (and a not on an edge)
        const AreaLocation at = mEndKnown && mEnd == a ? mEndAt : area.locate(a);
        mEndKnown = true;
        mEnd = b;
        mEndAt = at;
        if (at != AreaLocation::Interior) return true;
        mMeets = true;
        const Point whole[2] = {a, b};
        append(whole, whole + 2, s);
        return true;
    }
    const double dx = b.x - a.x, dy = b.y - a.y;
    auto param = [&](Point p) { return (p.x - a.x) * dx + (p.y - a.y) * dy; };
    std::sort(mNodes.begin(), mNodes.end(), [&](Point p, Point q) {
        const double tp = param(p), tq = param(q);
        return tp < tq || (tp == tq && (p.x < q.x || (p.x == q.x && p.y < q.y)));
    });
    mNodes.erase(std::unique(mNodes.begin(), mNodes.end()), mNodes.end());
    for (std::size_t i = 1; i < mNodes.size(); ++i)
        if (std::hypot(mNodes[i].x - mNodes[i - 1].x, mNodes[i].y - mNodes[i - 1].y) <= hair(mNodes[i]))
            return false;
    for (const auto& [p, own] : computed)
        for (std::uint32_t k : mNear) {
            const auto [q1, q2] = area.edge(k);
            if (k != own && segmentDistance(p, q1, q2) <= hair(p)) return false;
        }
    // each piece between nodes: along an edge, or placed by its middle
    mEndKnown = false;
    std::vector<char> keep(mNodes.size() - 1, 0);
    for (std::size_t i = 0; i + 1 < mNodes.size(); ++i) {
        const Point p = mNodes[i], q = mNodes[i + 1];
        bool on = false;
        for (std::uint32_t k : along) {
            const auto [q1, q2] = area.edge(k);
            on = on || (inBox(q1, q2, p) && inBox(q1, q2, q));
        }
        if (on) {
            keep[i] = 1;
            continue;
        }
        // a middle a hair from an edge may be rounded to either side of it
        const Point mid{(p.x + q.x) / 2, (p.y + q.y) / 2};
        for (std::uint32_t k : mNear) {
            const auto [q1, q2] = area.edge(k);
            if (segmentDistance(mid, q1, q2) <= hair(mid)) return false;
        }
        const AreaLocation at = area.locate(mid);
        if (at == AreaLocation::Boundary) return false;
        keep[i] = at == AreaLocation::Interior;
    }
    mMeets = true;
    for (std::size_t i = 0; i < keep.size(); ++i)
        if (keep[i]) append(&mNodes[i], &mNodes[i] + 2, s);
    if (!bOnEdge) { // b lies where the last piece does
        mEndKnown = true;
        mEnd = b;
        mEndAt = keep.back() ? AreaLocation::Interior : AreaLocation::Exterior;
    }
    return true;
}

} // namespace trakvis
