/*
 * Keeps a cached picture of each layer or run of layers, composes them into one frame and paints
 * that frame, while mouse and keys move the view. View changes funnel through setView(), which
 * only stores zoom and centre and asks for a repaint; the drawing waits for paintEvent() or
 * frame(). These call ensureFrame(), where updateLayerImage() decides per image whether to keep,
 * shift or redraw it and queues jobs, runJobs() draws them on several threads, and the results are
 * blended into mFrame. Jobs and caches hold bare pointers to images and layers, so layers have to
 * be forgotten before they go and mCaches must not reallocate between queuing and drawing.
 */
#include "gisui/MapViewer.h"

#include "gis/MapModel.h"
#include "gis/Query.h"

#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintDevice>
#include <QPainter>
#include <QRegion>
#include <QScreen>
#include <QThread>
#include <QWheelEvent>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <numeric>
#include <thread>

namespace gis {

namespace {

// setView() clamps to these limits, which keeps the divisions by mZoom elsewhere finite.
constexpr double kMinZoom = 1e-12;
constexpr double kMaxZoom = 1e9;

// Compares exactly, with no tolerance: a view that differs by the least amount is not the same,
// and it is pixelShift() that then decides whether the old pixels can still be used.
bool sameTransform(const MapTransform& a, const MapTransform& b) {
    return a.zoom() == b.zoom() && a.center() == b.center() && a.target() == b.target();
}

// Whether some section's query reads the selection flag, so that the layer's
// symbols (not only its highlight) change with the selection.
bool dependsOnSelection(const VectorLayer& l) {
    // A query that does not parse counts as not reading the flag, just like an empty one.
    for (const Section& s : l.sections()) {
        if (s.query.trimmed().isEmpty()) continue;
        if (const Result<Query> q = Query::parse(s.query); q.hasValue() && q.value().usesSelection())
            return true;
    }
    return false;
}

// Up to this many layer images are kept; beyond it, runs of consecutive
// opaque layers without a selection to highlight share one image. (Each is
// the size of the view, 4 MB at 1200 x 800: a season's merged layers in
// runs for 32 images kept 80 MB of them through an analysis run.)
constexpr std::size_t kMaxLayerImages = 8;
// Layers with at least this many shapes get an image of their own even when others share, so that
// they can be planned and drawn in bands.
constexpr std::uint32_t kLargeLayerShapes = 65536;

// Runs start at fixed places in the list (every `per` visible layers, `per`
// a power of two), so that a layer added on top, or one that gets a selection
// and is drawn alone, leaves the other runs' images as they are.
std::vector<std::vector<const VectorLayer*>>
imageGroups(const std::vector<const VectorLayer*>& visible,
            const std::function<bool(const VectorLayer&)>& alone) {
    // The run length doubles until the runs fit the limit: 8 visible layers give per = 1 (an image
    // each), 9 give 2, and 100 give 16, which makes 7 runs if none must stand alone. Layers that
    // stand alone come on top, so kMaxLayerImages is a target and not a hard bound.
    std::vector<std::vector<const VectorLayer*>> groups;
    std::size_t per = 1;
    while (visible.size() > per * kMaxLayerImages)
        per *= 2;
    bool open = false;
    for (std::size_t i = 0; i < visible.size(); ++i) {
        const VectorLayer* l = visible[i];
        // A lone layer also closes the current run, because the layers above it must not be
        // painted into an image that lies below it. With per = 4, eight layers and number 1 alone,
        // the groups are {0}, {1}, {2, 3}, {4, 5, 6, 7}.
        if (per == 1 || alone(*l)) {
            groups.push_back({l});
            open = false;
        } else if (open && i % per != 0) {
            groups.back().push_back(l);
        } else {
            groups.push_back({l});
            open = true;
        }
    }
    return groups;
}

} // namespace

MapViewer::MapViewer(QWidget* parent) : QWidget(parent) {
    // Lets the map point in the mouse signals travel through queued connections, which look the
    // type up by name at run time.
    qRegisterMetaType<gis::Point>("gis::Point");
    mThreads = std::clamp(QThread::idealThreadCount(), 1, 8);
    // Without tracking, Qt sends move events only while a button is down, and mouseMoved() would
    // not follow a hovering pointer.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    // Qt no longer clears the background, so paintEvent() has to cover the whole widget itself;
    // both of its branches do.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setCursor(Qt::OpenHandCursor);
    connect(&mEditor, &ShapeEditor::changed, this, [this] {
        update();
        emit editorChanged();
    });
    connect(&mEditor, &ShapeEditor::ended, this, [this] { update(); });
    connect(&mFlashTimer, &QTimer::timeout, this, [this] {
        // Each tick ends one on or off phase. flashShape() starts with the highlight on and
        // mFlashLeft = 2 * times, so times = 3 gives on, off, on, off, on, off, and the sixth tick
        // stops the timer.
        if (--mFlashLeft <= 0) {
            mFlashTimer.stop();
            mFlashOn = false;
            mFlashLayer = nullptr;
        } else {
            mFlashOn = !mFlashOn;
        }
        update();
    });
}

MapViewer::~MapViewer() = default;

void MapViewer::setModel(MapModel* model) {
    if (mModel == model) return;
    if (mModel) disconnect(mModel, nullptr, this, nullptr);
    // Gives back the old model's share of mSuspended. Once disconnected, that model can no longer
    // report the end of its hold, and painting would stay suspended for good.
    followRedrawHold(false);
    mEditor.endEdit();
    mCaches.clear();
    mFlashLayer = nullptr;
    mModel = model;
    mFrameDirty = true;
    if (mModel) {
        // Until a view has been set, each added layer tries to frame the map. showFullExtent()
        // does nothing while the map is empty, so a layer without extent leaves the chance to the
        // next one.
        connect(mModel, &MapModel::layerAdded, this, [this](VectorLayer*) {
            if (!mViewSet) showFullExtent();
            update();
        });
        // Everything here that holds a bare pointer to the layer lets go of it now: the editor,
        // the flash and the cached images.
        connect(mModel, &MapModel::layerAboutToBeRemoved, this, [this](VectorLayer* l) {
            if (mEditor.layer() == l) mEditor.endEdit();
            if (mFlashLayer == l) {
                mFlashTimer.stop();
                mFlashLayer = nullptr;
                mFlashOn = false;
            }
            forget(l);
            update();
        });
        connect(mModel, &MapModel::layerRemoved, this, [this] { update(); });
        connect(mModel, &MapModel::layersReordered, this, [this] { update(); });
        connect(mModel, &MapModel::layerChanged, this, [this](VectorLayer*) { update(); });
        connect(mModel, &MapModel::redrawsHeldChanged, this, [this](bool held) { followRedrawHold(held); });
        // The signal reports changes only, so a hold already in force when the model is attached
        // is picked up here.
        followRedrawHold(mModel->redrawsHeld());
        // destroyed() is emitted from the QObject destructor, when the MapModel part is already
        // gone, so this handler must not call the model.
        connect(mModel, &QObject::destroyed, this, [this] {
            followRedrawHold(false);
            mModel = nullptr;
            mCaches.clear();
            mEditor.endEdit();
        });
        if (!mViewSet) showFullExtent();
    }
    update();
}

bool MapViewer::isMapEmpty() const {
    return !mModel || mModel->isEmpty() || mModel->fullExtent().isEmpty();
}

// --- view ---

MapTransform MapViewer::transform() const {
    // In widget pixels, for mouse positions and overlays. ensureFrame() builds its own transform
    // in screen pixels, and the two must not be mixed on a high-density screen.
    return MapTransform(mCenter, mZoom, QRectF(rect()));
}
Point MapViewer::screenToMap(QPointF pixel) const {
    return transform().toMap(pixel);
}
QPointF MapViewer::mapToScreen(Point p) const {
    return transform().toDevice(p);
}
Extent MapViewer::visibleExtent() const {
    return transform().extent();
}

void MapViewer::setView(Point center, double zoom) {
    // Bad values are dropped and leave the view as it was; a NaN let in here would spread to every
    // later conversion.
    if (!std::isfinite(zoom) || zoom <= 0 || !std::isfinite(center.x) || !std::isfinite(center.y)) return;
    zoom = std::clamp(zoom, kMinZoom, kMaxZoom);
    // Set even when the view turns out to be unchanged: asking for a view is enough to stop added
    // layers from reframing the map.
    mViewSet = true;
    const bool zoomChange = zoom != mZoom;
    if (!zoomChange && center == mCenter) return;
    mZoom = zoom;
    mCenter = center;
    update();
    emit viewChanged();
    if (zoomChange) emit zoomChanged();
}

void MapViewer::setZoom(double zoom) {
    setView(mCenter, zoom);
}
void MapViewer::setCenter(Point c) {
    setView(c, mZoom);
}

void MapViewer::setVisibleExtent(const Extent& e) {
    if (isMapEmpty() || e.isEmpty() || !e.intersects(mModel->fullExtent())) return;
    if (!(e.width() > 0) && !(e.height() > 0)) return;
    // A widget without a size yet is treated as one pixel wide or high, so that the fitted zoom
    // stays above zero and setView() accepts it.
    const MapTransform t =
        MapTransform::fit(e, QRectF(QPointF(0, 0), QSizeF(std::max(1, width()), std::max(1, height()))));
    setView(e.center(), t.zoom());
}

void MapViewer::showFullExtent() {
    if (isMapEmpty()) return;
    const Extent e = mModel->fullExtent();
    // A single point has no size to fit, so the zoom is kept and only the centre moves.
    if (e.width() > 0 || e.height() > 0)
        setVisibleExtent(e);
    else
        setCenter(e.center());
}

void MapViewer::zoomAt(QPointF pixel, double factor) {
    if (!(factor > 0)) return;
    // Zoom and centre change in two steps; the suspension keeps the state between them off the
    // screen. viewChanged() can still be emitted twice.
    suspendPainting();
    const Point p1 = screenToMap(pixel);
    setZoom(mZoom * factor);
    const Point p2 = screenToMap(pixel);
    // Moves the centre by as much as the point under the pixel slipped. In a window 200 wide
    // centred on x = 0 at zoom 1, pixel 150 shows x = 50; after factor 2 it shows 25, so the
    // centre moves to 25 and the pixel shows 50 again. If the zoom is already at its limit, both
    // points agree and nothing moves.
    setCenter({mCenter.x + (p1.x - p2.x), mCenter.y + (p1.y - p2.y)});
    resumePainting();
}

void MapViewer::scrollLine(int dx, int dy) {
    setCenter({mCenter.x + dx * width() / 10.0 / mZoom, mCenter.y + dy * height() / 10.0 / mZoom});
}

double MapViewer::dpi() const {
    if (mDpiOverride > 0) return mDpiOverride;
    const QScreen* s = screen();
    const double d = s ? s->physicalDotsPerInchX() : 0;
    // virtual screens report nonsense sizes now and then
    return d >= 30 && d <= 1200 ? d : double(logicalDpiX());
}

void MapViewer::setDpi(double d) {
    // Zero, a negative value or NaN removes the override. The zoom itself does not change, but the
    // scale derived from it does, hence the signal.
    mDpiOverride = d > 0 ? d : 0;
    emit zoomChanged();
}

double MapViewer::scale() const {
    return Renderer::scaleOf(mZoom, dpi());
}

QString MapViewer::scaleText() const {
    const double s = scale();
    if (!(s > 0) || !std::isfinite(s)) return {};
    // A scale of 0.0001 reads as 1:10000, one of 2 as 2:1.
    if (s < 1) return QStringLiteral("1:") + QString::number(qRound64(1.0 / s));
    return QString::number(qRound64(s)) + QStringLiteral(":1");
}

bool MapViewer::setScaleText(const QString& text) {
    QString t = text;
    // Taking out all spaces also allows grouped digits: "1 : 10 000" becomes "1:10000", a scale of
    // 0.0001.
    t.remove(QLatin1Char(' '));
    const QStringList parts = t.split(QLatin1Char(':'));
    if (parts.size() != 2) return false;
    bool okA = false, okB = false;
    const double a = parts[0].toDouble(&okA), b = parts[1].toDouble(&okB);
    if (!okA || !okB || !(a > 0) || !(b > 0)) return false;
    setZoom(Renderer::zoomOf(a / b, dpi()));
    return true;
}

// --- modes ---

void MapViewer::setMode(Mode m) {
    // Done before the mode changes, so that a drag does not go on under the new mode; a pan or
    // smooth zoom in progress is put back to the view it started from.
    cancelGesture();
    mMode = m;
}

// --- painting ---

void MapViewer::suspendPainting() {
    ++mSuspended;
}

void MapViewer::followRedrawHold(bool held) {
    // Repeated reports of the same state are ignored, so the model adds at most one to mSuspended
    // and takes away only what it added.
    if (held == mModelHold) return;
    mModelHold = held;
    if (held)
        suspendPainting();
    else
        resumePainting();
}

void MapViewer::resumePainting() {
    // A resume without a matching suspend is ignored, so the count cannot go below zero. Only the
    // last resume asks for a repaint.
    if (mSuspended > 0 && --mSuspended == 0) update();
}

void MapViewer::redraw() {
    mCaches.clear();
    mFrameDirty = true;
    update();
}

void MapViewer::redrawShape(const Shape& shape) {
    // the layer's revisions tell the caches what to draw again
    if (shape) update();
}

void MapViewer::flashShape(const Shape& shape, int times, int pauseMs) {
    if (!shape || times <= 0) return;
    // A new flash replaces one still running, as there is a single set of flash fields and start()
    // restarts the timer.
    mFlashLayer = shape.layer();
    mFlashIndex = shape.index();
    mFlashLeft = 2 * times;
    mFlashOn = true;
    mFlashTimer.start(std::max(1, pauseMs));
    update();
}

Shape MapViewer::locate(VectorLayer* layer, Point p, double tolerancePixels) const {
    if (!layer || !layer->isVisible() || !(mZoom > 0)) return {};
    // The tolerance is turned into map units: 5 pixels at zoom 0.5 are 10 units. That is why a
    // zoom of zero is refused above.
    const std::int64_t i = layer->locate(p, tolerancePixels / mZoom);
    return i >= 0 ? layer->shape(std::uint32_t(i)) : Shape();
}

void MapViewer::setSelectionColor(const QColor& c) {
    RenderOptions o = mRenderer.options();
    o.selectionColor = c;
    mRenderer.setOptions(o);
    // The colour is part of the renderer's options, which the layers' revisions do not cover, so
    // the caches have to be dropped by hand.
    redraw();
}

MapViewer::LayerCache& MapViewer::cacheFor(const VectorLayer* l) {
    for (auto& c : mCaches)
        if (c.layer == l) return c;
    // Adding an entry can move the others, which makes earlier references and image pointers
    // invalid unless capacity was reserved first, as ensureFrame() does.
    mCaches.push_back(LayerCache{l, {}, {}});
    return mCaches.back();
}

void MapViewer::forget(const VectorLayer* l) {
    // Also drops images in which the layer is only a later member of a run, since they are stored
    // under the run's first layer.
    std::erase_if(mCaches, [l](const LayerCache& c) {
        return c.layer == l ||
               std::find(c.features.layers.begin(), c.features.layers.end(), l) != c.features.layers.end();
    });
    // The frame key compares layer addresses, and a new layer may get the address of the removed
    // one; marking the frame dirty does not rely on the key.
    mFrameDirty = true;
}

namespace {

// The whole-pixel offset that takes a view to another of the same zoom and
// size, if there is one (else false).
bool pixelShift(const MapTransform& from, const MapTransform& to, QPoint* shift) {
    if (!from.isValid() || from.zoom() != to.zoom() || from.target() != to.target()) return false;
    // Where the old centre now lies, measured from the middle of the target: if the centre goes 10
    // units east at zoom 1, the picture moves by (-10, 0).
    const QPointF d = to.toDevice(from.center()) - from.target().center();
    const double rx = std::round(d.x()), ry = std::round(d.y());
    // The tolerance takes up rounding in the floating-point conversions; a real fraction of a
    // pixel would need resampling, so the image is redrawn instead.
    if (std::abs(d.x() - rx) > 1e-3 || std::abs(d.y() - ry) > 1e-3) return false;
    // A move by the full width or height leaves no old pixel in view.
    if (std::abs(rx) >= to.target().width() || std::abs(ry) >= to.target().height()) return false;
    *shift = QPoint(int(rx), int(ry));
    return true;
}

// Moves an image's pixels by `d` in place; the uncovered part keeps stale pixels.
void shiftImage(QImage& img, QPoint d) {
    const int w = img.width(), h = img.height();
    if (d.isNull() || std::abs(d.x()) >= w || std::abs(d.y()) >= h) return;
    const qsizetype bpl = img.bytesPerLine();
    const int px = img.depth() / 8;
    uchar* bits = img.bits();
    const std::size_t rowBytes = std::size_t(w - std::abs(d.x())) * std::size_t(px);
    const int srcX = d.x() >= 0 ? 0 : -d.x(), dstX = d.x() >= 0 ? d.x() : 0;
    auto row = [&](int y) {
        // memmove, because in a purely sideways shift source and destination overlap within the
        // same row.
        std::memmove(bits + (y + d.y()) * bpl + dstX * px, bits + y * bpl + srcX * px, rowBytes);
    };
    // Rows are copied in the order that reads each one before it is overwritten. With 5 rows moved
    // down by 2, rows 2, 1, 0 go to 4, 3, 2; moving up runs the other way.
    if (d.y() >= 0)
        for (int y = h - 1 - d.y(); y >= 0; --y)
            row(y);
    else
        for (int y = -d.y(); y < h; ++y)
            row(y);
}

} // namespace

MapViewer::Update MapViewer::updateLayerImage(LayerImage& li, const std::vector<const VectorLayer*>& layers,
                                              const MapTransform& t, unsigned pass,
                                              std::vector<RenderJob>& jobs) {
    // This method only prepares the image and queues jobs. The picture is complete once runJobs()
    // has run, although li is already marked valid on return.
    std::vector<std::uint64_t> revisions;
    revisions.reserve(layers.size() * 3);
    bool labels = false;
    for (const VectorLayer* l : layers) {
        // Where the selection plays no part a constant 0 is stored, so that selecting shapes does
        // not redraw the layer's own symbols.
        const bool selMatters = pass == Renderer::Selection || dependsOnSelection(*l);
        revisions.push_back(l->dataRevision());
        revisions.push_back(l->styleRevision());
        revisions.push_back(selMatters ? l->selectionRevision() : 0);
        labels |= mRenderer.drawsLabels(*l, t);
    }
    const bool revSame = li.valid && li.layers == layers && li.revisions == revisions;
    if (revSame && sameTransform(li.t, t)) return Update::Unchanged;

    const QSize size = t.target().size().toSize();
    QPoint shift;
    Update how = Update::Redrawn;
    // a view that only moved by whole pixels: shift the image, draw the strips it uncovers
    if (revSame && li.image.size() == size && pixelShift(li.t, t, &shift) && !labels) {
        shiftImage(li.image, shift);
        QPainter p(&li.image);
        // Source mode replaces pixels. With the default blending, filling with transparent would
        // change nothing and the stale pixels would remain.
        p.setCompositionMode(QPainter::CompositionMode_Source);
        // A diagonal move uncovers an L shape, which the region splits into rectangles: a shift of
        // (10, 5) in 200 x 100 leaves a 200 x 5 strip on top and a 10 x 95 strip at the left, one
        // job each.
        const QRegion exposed = QRegion(QRect(QPoint(0, 0), size)) - QRegion(QRect(shift, size));
        for (const QRect& r : exposed) {
            p.fillRect(r, Qt::transparent);
            jobs.push_back({&li.image, layers, pass, r});
        }
        how = Update::Shifted;
    } else {
        if (li.image.size() != size) li.image = QImage(size, QImage::Format_ARGB32_Premultiplied);
        li.image.fill(Qt::transparent);
        // a few horizontal bands drawn side by side (each walks the layer's
        // shapes in view, so more bands cost more than they save); labels are
        // placed over the whole view, so a layer with labels is one piece
        // only the rows the layer covers are split (a layer seen small at full
        // extent is one piece)
        double top = std::numeric_limits<double>::max(), bottom = std::numeric_limits<double>::lowest();
        for (const VectorLayer* l : layers) {
            const Extent le = l->extent();
            top = std::min(top, t.toDevice({le.xmin, le.ymax}).y());
            bottom = std::max(bottom, t.toDevice({le.xmin, le.ymin}).y());
        }
        // The 64 extra rows leave room for drawing that reaches past the extent. Clamping comes
        // before the conversion to int because at high zoom the device rows can exceed its range.
        const int y0 = int(std::clamp(std::floor(top) - 64, 0.0, double(size.height())));
        const int y1 = int(std::clamp(std::ceil(bottom) + 64, 0.0, double(size.height())));
        // One band per 128 full rows, four at most: with 8 threads, 600 rows give 4 bands, 300
        // give 2, and 100 give 0, raised to 1. mThreads is kept at 1 or more, so the clamp's upper
        // bound is not below its lower one.
        const int bands = labels ? 1 : std::clamp((y1 - y0) / 128, 1, std::min(mThreads, 4));
        std::vector<QRect> rects;
        if (bands == 1) {
            rects.push_back(QRect(QPoint(0, 0), size));
        } else {
            for (int b = 0; b < bands; ++b) {
                // Each band ends on the row where the next begins, so integer division leaves no
                // gap or overlap: 500 rows in 3 bands split at 166 and 333.
                const int a = y0 + (y1 - y0) * b / bands, z = y0 + (y1 - y0) * (b + 1) / bands;
                rects.push_back(QRect(0, a, size.width(), z - a));
            }
        }
        // one layer's features: what its bands share is worked out once for them all
        std::shared_ptr<PlannedImage> planned;
        if (pass == Renderer::Features && layers.size() == 1) {
            planned = std::make_shared<PlannedImage>();
            planned->layer = layers.front();
            planned->bands = rects;
        }
        for (std::size_t b = 0; b < rects.size(); ++b)
            jobs.push_back({&li.image, layers, pass, rects[b], planned, b});
    }
    // Records what the image will show after the jobs have run; the next call compares against
    // this.
    li.t = t;
    li.layers = layers;
    li.revisions = std::move(revisions);
    li.valid = true;
    return how;
}

void MapViewer::runJobs(const std::vector<RenderJob>& jobs, const MapTransform& t) const {
    auto run = [&](const RenderJob& j) {
        // a view onto the job's rows: each piece has its own paint device and painter
        QImage rows(j.image->bits() + qsizetype(j.clip.top()) * j.image->bytesPerLine(), j.image->width(),
                    j.clip.height(), j.image->bytesPerLine(), j.image->format());
        QPainter p(&rows);
        // The painter's row 0 is the clip's top row in the full image, so drawing is moved up to
        // keep using the full image's coordinates.
        p.translate(0, -j.clip.top());
        if (j.planned) {
            // The counter returns its value before the subtraction, so 1 marks the last band. Its
            // acquire-release order makes sure the other threads have finished reading the plan
            // before it is freed.
            mRenderer.renderPlanned(p, *j.planned->plan, j.band);
            // the plan goes with its last band, not with the whole redraw
            if (j.planned->undrawn.fetch_sub(1, std::memory_order_acq_rel) == 1) j.planned->plan.reset();
            return;
        }
        for (const VectorLayer* l : j.layers) {
            // Layers of a run share this painter; restoring it keeps one layer's pen, clip or
            // transform from reaching the next.
            p.save();
            mRenderer.renderLayer(p, *l, t, j.pass, j.clip == j.image->rect() ? QRect() : j.clip);
            p.restore();
        }
    };
    // first the plans, each on every thread (a layer's bands wait for it)
    for (std::size_t k = 0; k < jobs.size(); ++k)
        if (jobs[k].planned && jobs[k].band == 0) {
            // Testing for band 0 builds each plan once however many bands share it. The plan and
            // the count of undrawn bands are both set before any worker starts, so workers find
            // them ready.
            jobs[k].planned->plan =
                mRenderer.planFeatures(*jobs[k].planned->layer, t, jobs[k].planned->bands, mThreads);
            jobs[k].planned->undrawn = jobs[k].planned->bands.size();
        }
    const int workers = std::min<int>(mThreads, int(jobs.size()));
    if (workers <= 1) {
        for (const RenderJob& j : jobs)
            run(j);
        return;
    }
    for (const RenderJob& j : jobs)
        (void)j.image->bits(); // detached here, never inside a worker
    // the bands of planned layers first: they are the long jobs (the
    // pictures do not depend on the order, each job has its own pixels)
    std::vector<std::size_t> order(jobs.size());
    std::iota(order.begin(), order.end(), std::size_t(0));
    std::stable_partition(order.begin(), order.end(), [&](std::size_t k) { return bool(jobs[k].planned); });
    // The shared counter hands each position in the order to exactly one thread, and a thread that
    // finishes early simply takes the next job.
    std::atomic<std::size_t> next{0};
    auto work = [&] {
        for (std::size_t i; (i = next.fetch_add(1)) < jobs.size();)
            run(jobs[order[i]]);
    };
    // The calling thread is one of the workers, so one thread fewer is started. Leaving the
    // function joins them all, and since the pool is declared last it goes before the counter and
    // the order its threads refer to.
    std::vector<std::jthread> pool;
    for (int w = 1; w < workers; ++w)
        pool.emplace_back(work);
    work();
}

bool MapViewer::ensureFrame() {
    // the frame is drawn in the screen's own pixels (several per widget pixel on a high-density screen)
    const double dpr = std::max(1.0, devicePixelRatioF());
    // At a ratio of 1.5 a widget of 1200 x 800 gets a frame of 1800 x 1200. The zoom below is
    // multiplied by the same ratio, so the frame covers the same piece of map.
    const QSize size(int(std::lround(width() * dpr)), int(std::lround(height() * dpr)));
    if (size.isEmpty()) return false;
    QElapsedTimer timer;
    timer.start();
    const MapTransform t(mCenter, mZoom * dpr, QRectF(QPointF(0, 0), QSizeF(size)));
    bool changed = mFrameDirty || mFrame.size() != size || !sameTransform(mFrameT, t);
    // the frame too can be shifted when every layer image only was
    QPoint frameShift;
    bool shiftFrame = !mFrameDirty && mFrame.size() == size && pixelShift(mFrameT, t, &frameShift);

    std::vector<std::uintptr_t> key;
    std::vector<RenderJob> jobs;
    std::vector<std::vector<const VectorLayer*>> groups;
    if (mModel) {
        // Reserves for the worst case, a new entry for each layer.
        mCaches.reserve(mCaches.size() + std::size_t(mModel->count())); // jobs point into the caches
        // screen density follows the window (a move to another screen)
        RenderOptions o = mRenderer.options();
        if (o.dpi != dpi() * dpr || o.pixelSize != dpr) {
            o.dpi = dpi() * dpr;
            o.pixelSize = dpr;
            mRenderer.setOptions(o);
            // Images drawn for the old density are useless even where the transform matches. This
            // comes before any job is queued, and clear() keeps the reserved capacity.
            mCaches.clear();
            changed = true;
            shiftFrame = false;
        }
        std::vector<const VectorLayer*> visible;
        for (int k = 0; k < mModel->count(); ++k) {
            const VectorLayer& l = *mModel->at(k);
            // The key records what the composition depends on besides the images: order,
            // visibility and opacity. The lowest bit holds visibility and the rest the opacity, so
            // a visible layer at 100 gives 201.
            key.push_back(std::uintptr_t(&l));
            key.push_back(std::uintptr_t(l.isVisible()) | (std::uintptr_t(l.transparency()) << 1));
            if (l.isVisible()) visible.push_back(&l);
        }
        // alone: translucent layers (composed with their opacity), selections
        // (highlight right above their layer), and layers large enough or
        // labelled (drawn on threads of their own, in bands when unlabelled)
        groups = imageGroups(visible, [&](const VectorLayer& l) {
            return l.transparency() < 100 || (mRenderer.options().drawSelection && l.selectedCount() > 0) ||
                   l.shapeCount() >= kLargeLayerShapes || mRenderer.drawsLabels(l, t);
        });
        for (const std::vector<const VectorLayer*>& g : groups) {
            const VectorLayer& l = *g.front();
            LayerCache& c = cacheFor(&l);
            const Update f = updateLayerImage(c.features, g, t, Renderer::Features, jobs);
            // One changed image is enough to compose the frame again, but the frame can be shifted
            // only if every image was shifted; a redrawn one may differ anywhere, not just in the
            // uncovered strips.
            changed |= f != Update::Unchanged;
            shiftFrame &= f == Update::Shifted;
            if (g.size() == 1 && l.selectedCount() > 0 && mRenderer.options().drawSelection) {
                const bool had = c.selection.valid;
                const Update s = updateLayerImage(c.selection, g, t, Renderer::Selection, jobs);
                changed |= s != Update::Unchanged;
                shiftFrame &= had && s == Update::Shifted;
            } else if (c.selection.valid) {
                // Nothing is selected any more: this frees the highlight's image, and the frame is
                // composed afresh to remove it.
                c.selection = LayerImage();
                changed = true;
                shiftFrame = false;
            }
        }
    }
    // Has to run before the caches are thinned out below, which moves entries the jobs point into,
    // and before the frame reads the images.
    runJobs(jobs, t);
    // While no image is shared nothing is dropped here, so a hidden layer keeps its picture and
    // can be shown again without drawing it.
    if (std::any_of(groups.begin(), groups.end(), [](const auto& g) { return g.size() > 1; })) {
        // runs share an image: what is not the first layer of one holds none
        std::erase_if(mCaches, [&](const LayerCache& c) {
            return std::none_of(groups.begin(), groups.end(),
                                [&](const auto& g) { return g.front() == c.layer; });
        });
    }
    changed |= key != mFrameKey;
    shiftFrame &= key == mFrameKey;
    if (!changed) return true;

    // The part of the frame to compose: all of it, or after a shift only the strips that were
    // uncovered.
    QRegion area(QRect(QPoint(0, 0), size));
    if (shiftFrame) {
        shiftImage(mFrame, frameShift);
        area -= QRegion(QRect(frameShift, size));
    } else if (mFrame.size() != size) {
        mFrame = QImage(size, QImage::Format_ARGB32_Premultiplied);
    }
    QPainter p(&mFrame);
    for (const QRect& r : area) {
        p.fillRect(r, Qt::white);
        if (!mModel) continue;
        for (const std::vector<const VectorLayer*>& g : groups) {
            const VectorLayer& l = *g.front();
            // Finds the entry made in the loop above for this group; the thinning kept all first
            // layers, so nothing is added here.
            const LayerCache& c = cacheFor(&l);
            // A value of 100 is opaque. The opacity applies to the layer's symbols only; its
            // highlight is drawn at full strength.
            p.setOpacity(std::clamp(l.transparency(), 0, 100) / 100.0);
            if (c.features.valid) p.drawImage(r.topLeft(), c.features.image, r);
            p.setOpacity(1.0);
            if (c.selection.valid) p.drawImage(r.topLeft(), c.selection.image, r);
        }
    }
    p.end();
    mFrameT = t;
    mFrameKey = std::move(key);
    mFrameDirty = false;
    mLastRenderMs = double(timer.nsecsElapsed()) / 1e6;
    return true;
}

QImage MapViewer::frame() {
    // When the widget has no size nothing is drawn, and the previous frame is returned.
    ensureFrame();
    return mFrame;
}

void MapViewer::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // while the mouse drags, the last frame moves with it; a pan is drawn
    // live when frames come quickly (strips only), a smooth zoom never
    const bool moving = mGesture == Gesture::SmoothZoom || (mGesture == Gesture::Pan && mLastRenderMs > 30);
    // The order of the tests matters: ensureFrame() is not called while painting is suspended or
    // the gesture only moves the old picture.
    if (mSuspended > 0 || moving || !ensureFrame()) {
        // the last frame where it now lies
        p.fillRect(rect(), Qt::white);
        if (!mFrame.isNull() && mFrameT.isValid()) {
            const MapTransform t = transform();
            // The old frame's corners go through map coordinates into the current view, which
            // covers shift and zoom alike. A frame 200 wide drawn at zoom 1 spans pixels -100 to
            // 300 after zooming to 2 about its centre.
            const QPointF tl = t.toDevice(mFrameT.toMap(QPointF(0, 0)));
            const QPointF br = t.toDevice(mFrameT.toMap(QPointF(mFrame.width(), mFrame.height())));
            p.drawImage(QRectF(tl, br), mFrame);
        }
    } else {
        // The frame has device pixel ratio times the widget's size, so fitting it to the widget
        // puts one frame pixel on one screen pixel.
        p.drawImage(QRectF(rect()), mFrame, QRectF(mFrame.rect()));
    }
    // The overlays below use widget coordinates and are not part of mFrame, so flashing or editing
    // does not touch the cached images.
    const MapTransform t = transform();
    if (mFlashOn && mFlashLayer && mModel && mModel->indexOf(mFlashLayer) >= 0)
        mRenderer.drawHighlight(p, *mFlashLayer, mFlashIndex, t);
    if (mEditor.isEditing()) {
        p.setPen(QPen(Qt::black, 1));
        p.setBrush(Qt::white);
        for (const Point& v : mEditor.vertices()) {
            const QPointF d = t.toDevice(v);
            p.drawRect(QRectF(d.x() - 3, d.y() - 3, 6, 6));
        }
    }
    if (mGesture == Gesture::ZoomRect) {
        p.setPen(QPen(Qt::black, 1, Qt::DashLine));
        p.setBrush(Qt::NoBrush);
        // Normalised because the drag may run in any direction, while finishGesture() needs the
        // signs.
        p.drawRect(QRectF(mPressPos, mLastPos).normalized());
    }
    // The painter ends with this event, so receivers have to draw during the signal and not keep
    // the reference.
    emit afterPaint(p);
}

void MapViewer::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    update();
}

// --- mouse and keys ---

void MapViewer::mousePressEvent(QMouseEvent* e) {
    const QPointF pos = e->position();
    const Point mp = screenToMap(pos);
    if (e->button() == Qt::LeftButton && mGesture == Gesture::None) {
        // Drags are computed from these values rather than from the previous move, so rounding
        // does not build up and cancelGesture() can put the view back exactly.
        mPressPos = mLastPos = pos;
        mPressCenter = mCenter;
        mPressZoom = mZoom;
        switch (mMode) {
        case Mode::Pan:
            if (!isMapEmpty()) mGesture = Gesture::Pan;
            break;
        case Mode::ZoomRect:
            if (!isMapEmpty()) mGesture = Gesture::ZoomRect;
            break;
        case Mode::SmoothZoom:
            if (!isMapEmpty()) mGesture = Gesture::SmoothZoom;
            break;
        case Mode::Edit:
            // an edit in progress takes the press before the program sees it
            if (mEditor.isEditing()) {
                mGesture = Gesture::Edit;
                // Five pixels of reach, given in map units.
                mEditor.press(mp, e->modifiers(), 5.0 / mZoom);
            }
            break;
        case Mode::Select:
            break;
        }
    }
    // Emitted after the gesture has been set up, so a receiver that asks the editor finds the
    // press already handled.
    emit mousePressed(mp, e->button(), e->modifiers());
}

void MapViewer::mouseMoveEvent(QMouseEvent* e) {
    const QPointF pos = e->position();
    mLastPos = pos;
    switch (mGesture) {
    case Gesture::Pan: {
        const QPointF d = pos - mPressPos;
        // The centre goes against the drag: 30 pixels to the right at zoom 2 move it 15 units
        // west. The sign of y differs because device y grows downwards.
        setCenter({mPressCenter.x - d.x() / mZoom, mPressCenter.y + d.y() / mZoom});
        break;
    }
    case Gesture::ZoomRect:
        update();
        break;
    case Gesture::SmoothZoom:
        // Each 100 pixels upwards double the zoom and each 100 downwards halve it; returning to
        // the press position gives the starting zoom again.
        setZoom(mPressZoom * std::pow(2.0, (mPressPos.y() - pos.y()) / 100.0));
        break;
    case Gesture::Edit:
        mEditor.drag(screenToMap(pos));
        break;
    case Gesture::None:
        break;
    }
    emit mouseMoved(screenToMap(pos), e->buttons(), e->modifiers());
}

void MapViewer::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) finishGesture(e->position());
    emit mouseReleased(screenToMap(e->position()), e->button(), e->modifiers());
}

void MapViewer::finishGesture(QPointF pos) {
    const Gesture g = mGesture;
    // Cleared before the view changes below, so that receivers of viewChanged() and the next paint
    // no longer see a gesture running.
    mGesture = Gesture::None;
    switch (g) {
    case Gesture::ZoomRect: {
        const QRectF r(mPressPos, pos);
        // Less than 3 pixels both ways counts as a click, not a rectangle. The update() at the end
        // still removes the outline.
        if (std::abs(r.width()) < 3 && std::abs(r.height()) < 3) break;
        // The rectangle is left unnormalised on purpose here: a negative width or height, even
        // just one of them, means zooming out.
        if (r.width() >= 0 && r.height() >= 0) {
            setVisibleExtent(transform().toMap(r));
        } else {
            // towards the upper left: zoom out by the diagonals' ratio about the rectangle's centre
            const double ratio = std::hypot(r.width(), r.height()) / std::hypot(width(), height());
            // In an 800 x 600 window (diagonal 1000) a rectangle of 160 x 120 (diagonal 200) gives
            // 0.2, so the zoom drops to a fifth.
            setView(screenToMap(r.center()), mZoom * ratio);
        }
        break;
    }
    case Gesture::Edit:
        mEditor.release(screenToMap(pos));
        break;
    default:
        break;
    }
    // After a pan or smooth zoom the view is already in place; this repaint replaces the moved or
    // stretched old frame with a freshly drawn one.
    update();
}

void MapViewer::cancelGesture() {
    switch (mGesture) {
    case Gesture::Pan:
        setCenter(mPressCenter);
        break;
    case Gesture::SmoothZoom:
        setZoom(mPressZoom);
        break;
    default:
        break;
    }
    mGesture = Gesture::None;
    update();
}

void MapViewer::wheelEvent(QWheelEvent* e) {
    emit wheelTurned(e->position(), e->angleDelta().y(), e->modifiers());
    // Accepting keeps the turn from passing on to a parent widget, such as a scroll area.
    e->accept();
}

void MapViewer::keyPressEvent(QKeyEvent* e) {
    // Escape undoes a running drag first and ends an edit only if there is none. It is accepted
    // even when there was nothing to stop, so it does not reach a parent widget.
    if (e->key() == Qt::Key_Escape) {
        if (mGesture != Gesture::None && mGesture != Gesture::Edit)
            cancelGesture();
        else if (mEditor.isEditing())
            mEditor.endEdit();
        e->accept();
        return;
    }
    QWidget::keyPressEvent(e);
}

std::optional<double> MapViewer::printTo(QPainter& p, const QRectF& target, const Extent& extent,
                                         double scale) const {
    // Without a model nothing is drawn and the requested scale comes back unchanged, which is not
    // the nullopt that reports a failure.
    if (!mModel) return scale;
    return printMap(p, target, *mModel, mRenderer.options(), extent, scale, mPrintModes);
}

} // namespace gis
