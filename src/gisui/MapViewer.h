#pragma once
// The map window over a MapModel (not owned). The view is a zoom (screen
// pixels per map unit) and a centre (map units); map units are taken to be
// metres for the scale. The map is painted into cached images (one per layer
// and one for its selection highlight) that are patched rather than redrawn
// when the view only moves; while a gesture runs the last frame is shown
// shifted or scaled. A layer is redrawn when its revisions change (checked at
// every paint) or the model reports a change.
//
// Modes, driven by the left button: Pan drags the map; ZoomRect zooms to a
// rectangle dragged towards the lower right and out (zoom x the ratio of the
// rectangle's diagonal to the window's) when dragged towards the upper left;
// SmoothZoom zooms continuously while dragging vertically (up = in); Select
// does nothing by itself; Edit hands presses to the editor while it edits.
// Every press, move, release and wheel turn is also reported as a signal in
// map coordinates, so that the program's tools decide what happens; the
// viewer does not zoom on the wheel itself (see zoomAt()).
#include "gis/Geometry.h"
#include "gis/VectorLayer.h"
#include "gisui/MapPrinter.h"
#include "gisui/MapTransform.h"
#include "gisui/Renderer.h"
#include "gisui/ShapeEditor.h"

#include <QFont>
#include <QImage>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace gis {

class MapModel;

class MapViewer : public QWidget {
    Q_OBJECT
public:
    enum class Mode { Pan, ZoomRect, SmoothZoom, Select, Edit };

    explicit MapViewer(QWidget* parent = nullptr);
    ~MapViewer() override;

    void setModel(MapModel* model);
    MapModel* model() const { return mModel; }
    // No layer, or the layers' full extent is empty.
    bool isMapEmpty() const;

    // --- the view ---
    double zoom() const { return mZoom; }
    void setZoom(double zoom); // keeps the centre
    Point center() const { return mCenter; }
    void setCenter(Point c);
    Extent visibleExtent() const;
    // Shows `e` whole, centred. Ignored on an empty map, for an extent that does
    // not meet the layers' full extent, and for an extent of no size.
    void setVisibleExtent(const Extent& e);
    // Shows all layers with no margin (a map of one point: centred on it).
    void showFullExtent();
    // Multiplies the zoom, keeping the map point under `pixel` where it is.
    void zoomAt(QPointF pixel, double factor);
    // Scrolls by one line, a tenth of the window: dx -1 shows more of the west,
    // +1 of the east; dy +1 more of the north, -1 of the south.
    void scrollLine(int dx, int dy);

    // Scale as a fraction (1:N is 1/N) at the screen's real pixel density.
    double scale() const;
    // "1:N" with N rounded when the scale is below 1, "N:1" otherwise, empty
    // when the zoom is not defined.
    QString scaleText() const;
    // Accepts "A:B" (spaces ignored); false and no change for anything else.
    bool setScaleText(const QString& text);
    double dpi() const;      // the screen's physical dots per inch
    void setDpi(double dpi); // overrides it (0: the screen's again)

    Point screenToMap(QPointF pixel) const;
    QPointF mapToScreen(Point p) const;
    MapTransform transform() const;

    // --- modes and cursors ---
    Mode mode() const { return mMode; }
    void setMode(Mode m);
    void setMapCursor(const QCursor& c) { setCursor(c); }
    ShapeEditor& editor() { return mEditor; }

    // --- painting ---
    // Painting waits between suspend and resume (counted); resume repaints.
    // The model's held redraws (MapModel::holdRedraws) suspend it too.
    void suspendPainting();
    void resumePainting();
    bool isPaintingSuspended() const { return mSuspended > 0; }
    // Drops every cached image and repaints.
    void redraw();
    // Repaints after a change of one shape (its flag, its geometry).
    void redrawShape(const Shape& shape);
    // Highlights a shape `times` times for `pauseMs` each, then removes the highlight.
    void flashShape(const Shape& shape, int times = 3, int pauseMs = 150);
    // The nearest shape drawn by a visible section of a visible layer within
    // `tolerancePixels` screen pixels of p (map units); invalid if none.
    Shape locate(VectorLayer* layer, Point p, double tolerancePixels) const;

    Renderer& renderer() { return mRenderer; }
    // Threads that draw the layer images (layers and bands of rows side by
    // side); 1 draws everything on the calling thread.
    void setRenderThreads(int n) { mThreads = std::max(1, n); }
    int renderThreads() const { return mThreads; }
    void setSelectionColor(const QColor& c);
    QColor selectionColor() const { return mRenderer.options().selectionColor; }
    // The current frame (renders it first if needed), without the after-paint
    // drawing, in the screen's pixels (widget size x device pixel ratio).
    QImage frame();
    // The print routine: draws the map into `target` (pixels of the painter's
    // device; the painter has no scaling transform) showing `extent` centred;
    // `scale` is a fraction (1:N is 1/N) at the device's resolution, or 0 to
    // fit the extent. Line widths, marker sizes and fonts follow the device's
    // dpi; in the plain mode lines and markers are antialiased vectors; the
    // print modes below draw an image (see MapPrinter.h). Returns the scale
    // used; nullopt when a mode's image could not be allocated.
    std::optional<double> printTo(QPainter& p, const QRectF& target, const Extent& extent,
                                  double scale) const;
    // Print modes and the title font of printed pages; they stay with the
    // viewer for as long as it lives.
    PrintModes printModes() const { return mPrintModes; }
    void setPrinterModeDraft(bool on) { mPrintModes.draft = on; }
    void setPrinterModeForceBitmap(bool on) { mPrintModes.forceBitmap = on; }
    QFont printTitleFont() const { return mPrintTitleFont; }
    void setPrintTitleFont(const QFont& f) { mPrintTitleFont = f; }

    // Render time of the last frame in milliseconds (for the benchmark).
    double lastRenderMs() const { return mLastRenderMs; }

signals:
    // After the map is painted, on the window's painter, in widget pixels.
    void afterPaint(QPainter& painter);
    void zoomChanged();
    void viewChanged(); // zoom or centre
    void mousePressed(const gis::Point& map, Qt::MouseButton button, Qt::KeyboardModifiers modifiers);
    void mouseMoved(const gis::Point& map, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers);
    void mouseReleased(const gis::Point& map, Qt::MouseButton button, Qt::KeyboardModifiers modifiers);
    // Wheel turn at `pixel` (widget coordinates); the event is accepted.
    void wheelTurned(QPointF pixel, int delta, Qt::KeyboardModifiers modifiers);
    void editorChanged();

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void wheelEvent(QWheelEvent*) override;
    void keyPressEvent(QKeyEvent*) override;

private:
    // The drawing of one layer, or of a run of consecutive opaque layers when
    // the map has more layers than images worth keeping (a season's map holds
    // about a thousand; an image per layer would take gigabytes).
    struct LayerImage {
        QImage image;
        MapTransform t;
        std::vector<const VectorLayer*> layers;
        std::vector<std::uint64_t> revisions; // per layer: data, style, selection (0 if unused)
        bool valid = false;
    };
    struct LayerCache {
        const VectorLayer* layer = nullptr; // the first layer of the image
        LayerImage features, selection;
    };
    enum class Gesture { None, Pan, ZoomRect, SmoothZoom, Edit };

    void setView(Point center, double zoom);
    // How a cached image was brought up to date.
    enum class Update { Unchanged, Shifted, Redrawn };
    bool ensureFrame();
    // A piece of a layer image to draw: the rows of `clip`, by one thread.
    // A layer image drawn from one plan (see Renderer::planFeatures), its bands as jobs.
    struct PlannedImage {
        const VectorLayer* layer = nullptr;
        std::vector<QRect> bands;
        std::shared_ptr<const LayerPlan> plan;
        std::atomic<std::size_t> undrawn{0}; // bands still to draw: the last one frees the plan
    };
    struct RenderJob {
        QImage* image;
        std::vector<const VectorLayer*> layers; // drawn in this order
        unsigned pass;
        QRect clip;
        std::shared_ptr<PlannedImage> planned = {}; // if set, the job draws band `band` of it
        std::size_t band = 0;
    };
    Update updateLayerImage(LayerImage& li, const std::vector<const VectorLayer*>& layers,
                            const MapTransform& t, unsigned pass, std::vector<RenderJob>& jobs);
    void runJobs(const std::vector<RenderJob>& jobs, const MapTransform& t) const;
    LayerCache& cacheFor(const VectorLayer* l);
    void forget(const VectorLayer* l);
    void finishGesture(QPointF pos);
    void cancelGesture();
    void followRedrawHold(bool held);

    MapModel* mModel = nullptr;
    Renderer mRenderer;
    ShapeEditor mEditor;
    PrintModes mPrintModes;
    QFont mPrintTitleFont = gis::defaultPrintTitleFont();
    Mode mMode = Mode::Pan;

    double mZoom = 1;
    Point mCenter;
    bool mViewSet = false;
    double mDpiOverride = 0;
    int mSuspended = 0;
    bool mModelHold = false; // one of mSuspended is the model's held redraws

    std::vector<LayerCache> mCaches;
    QImage mFrame;
    MapTransform mFrameT;
    std::vector<std::uintptr_t> mFrameKey;
    bool mFrameDirty = true;
    double mLastRenderMs = 0;
    int mThreads = 1;

    Gesture mGesture = Gesture::None;
    QPointF mPressPos, mLastPos;
    Point mPressCenter;
    double mPressZoom = 1;

    QTimer mFlashTimer;
    const VectorLayer* mFlashLayer = nullptr;
    std::uint32_t mFlashIndex = 0;
    int mFlashLeft = 0;
    bool mFlashOn = false;
};

} // namespace gis
