#pragma once
// How map coordinates fall onto a paint device: a uniform zoom (device pixels
// per map unit) about a centre, into a target rectangle. Device y grows
// downwards, map y (northing) upwards.
#include "gis/Geometry.h"

#include <QPointF>
#include <QRectF>

namespace gis {

class MapTransform {
public:
    MapTransform() = default;
    MapTransform(Point center, double zoom, const QRectF& target)
        : mCenter(center), mZoom(zoom), mTarget(target) {
        mOx = target.center().x() - center.x * zoom;
        mOy = target.center().y() + center.y * zoom;
    }
    // The largest zoom that shows all of `e` in `target`, centred on it. A
    // degenerate extent keeps `fallbackZoom`.
    static MapTransform fit(const Extent& e, const QRectF& target, double fallbackZoom = 1.0) {
        double z = fallbackZoom;
        if (e.width() > 0 || e.height() > 0) {
            const double zx = e.width() > 0 ? target.width() / e.width() : 1e300;
            const double zy = e.height() > 0 ? target.height() / e.height() : 1e300;
            z = std::min(zx, zy);
        }
        return MapTransform(e.center(), z, target);
    }

    bool isValid() const { return mZoom > 0 && std::isfinite(mZoom) && !mTarget.isEmpty(); }
    QPointF toDevice(Point p) const { return {mOx + p.x * mZoom, mOy - p.y * mZoom}; }
    double toDeviceX(double x) const { return mOx + x * mZoom; }
    double toDeviceY(double y) const { return mOy - y * mZoom; }
    Point toMap(QPointF d) const { return {(d.x() - mOx) / mZoom, (mOy - d.y()) / mZoom}; }
    // Map extent covered by a device rectangle.
    Extent toMap(const QRectF& r) const {
        const Point a = toMap(r.topLeft()), b = toMap(r.bottomRight());
        return Extent::of(a.x, a.y, b.x, b.y);
    }
    Extent extent() const { return toMap(mTarget); }

    Point center() const { return mCenter; }
    double zoom() const { return mZoom; }
    const QRectF& target() const { return mTarget; }

private:
    Point mCenter;
    double mZoom = 0;
    QRectF mTarget;
    double mOx = 0, mOy = 0;
};

} // namespace gis
