#include "analysis/LineClipper.h"

#include <algorithm>

using namespace gis;

namespace trakvis {

TLineClipper::TLineClipper(Geos& geos, const GEOSGeometry* area, const Extent& areaExtent)
    : mGeos(geos), mArea(area), mPrepared(geos.prepare(area)), mExtent(areaExtent) {}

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

void TLineClipper::addLonePoint(Point p) {
    auto g = mGeos.point(p);
    if (mGeos.preparedIntersects(mPrepared.get(), g.get())) mMeets = true;
}

void TLineClipper::addSegment(std::uint32_t s, Point a, Point b) {
    if (std::max(a.x, b.x) < mExtent.xmin || std::min(a.x, b.x) > mExtent.xmax ||
        std::max(a.y, b.y) < mExtent.ymin || std::min(a.y, b.y) > mExtent.ymax)
        return;
    if (a == b) {
        auto g = mGeos.point(a);
        if (!mGeos.preparedIntersects(mPrepared.get(), g.get())) return;
        mMeets = true;
        // a standstill inside continues the run it belongs to
        if (!mPieces.empty() && mLastSeg == std::int64_t(s) - 1 && mPieces.back().back() == a) {
            mPieces.back().push_back(a);
            mLastSeg = s;
        }
        return;
    }
    auto seg = mGeos.segment(a, b);
    if (mGeos.preparedContainsProperly(mPrepared.get(), seg.get())) {
        mMeets = true;
        const Point whole[2] = {a, b};
        append(whole, whole + 2, s);
        return;
    }
    if (!mGeos.preparedIntersects(mPrepared.get(), seg.get())) return;
    mMeets = true;
    // the area is the same for every cut: its validity is checked once
    if (mAreaValid < 0) mAreaValid = mGeos.isValid(mArea) ? 1 : 0;
    auto cut =
        mAreaValid ? mGeos.intersectionOfValid(seg.get(), mArea) : mGeos.intersection(seg.get(), mArea);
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

} // namespace trakvis
