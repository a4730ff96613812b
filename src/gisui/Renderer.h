#pragma once
// Draws the layers of a MapModel into any QPainter (screen image, printer,
// preview) for a MapTransform. Layers bottom first, visible layers only
// (internal ones included), each layer's visible sections in order over the
// shapes of their cached query membership, then the highlight of the selected
// shapes. Nothing is evaluated per frame beyond what is in view: shapes are
// culled through the layer's spatial index, vertices closer than a device
// pixel are merged, and markers falling on the same pixel are drawn once.
//
// Sizes in the sections (line widths, marker sizes, the selection outline)
// are screen pixels at 96 dpi; RenderOptions::pixelSize scales them for
// devices of another resolution (a printer). The painter's state is restored
// on return; no background is painted.
#include "gis/Geometry.h"
#include "gis/Section.h"
#include "gisui/MapTransform.h"

#include <QColor>
#include <QRect>
#include <cstdint>
#include <memory>
#include <vector>

class QPainter;

namespace gis {

class MapModel;
class VectorLayer;
struct LayerPlan;

struct RenderOptions {
    double dpi = 96;           // the device's dots per inch, for the sections' scale ranges
    double pixelSize = 1;      // device pixels per screen pixel (dpi / 96 for a printer)
    bool antialias = false;    // smooth lines and markers (slow for big sets; printing)
    bool drawSelection = true; // highlight selected shapes
    bool drawLabels = true;
    // on raster images, set marker pixels directly instead of through QPainter
    // (the same picture; off gives the reference drawing)
    bool rasterShortcuts = true;
    // with the shortcuts, a batch of at least this many point shapes is
    // walked on worker threads (the same picture)
    std::size_t parallelWalkShapes = 65536;
    int walkThreads = 0; // threads of such a walk; 0: by the machine's cores
    // a planned batch of at least this many shapes in a band (or in a layer
    // drawn in one piece) is shared out to threads when its pixels allow it
    std::size_t parallelShareShapes = 65536;
    // a plan whose last batch is at least this many labels places them while
    // a helper thread draws the batches under them (the same picture)
    std::size_t overlapLabels = 65536;
    // apart from the defaults of sections (red markers, black lines) and from the measuring layer (red)
    QColor selectionColor = QColor(0, 200, 255);
};

class Renderer {
public:
    // What renderLayer draws: the sections' symbols, the selection highlight, or both.
    enum Pass : unsigned { Features = 1, Selection = 2, All = 3 };

    Renderer() = default;
    explicit Renderer(const RenderOptions& o) : mOptions(o) {}
    const RenderOptions& options() const { return mOptions; }
    void setOptions(const RenderOptions& o) { mOptions = o; }

    // Every visible layer, bottom first, with the layer's transparency applied
    // to its symbols (the highlight stays opaque).
    void render(QPainter& p, const MapModel& model, const MapTransform& t) const;

    // One layer, opaque (the caller applies transparency when it composes
    // cached layer images). `deviceClip`: draw only what falls in that device
    // rectangle (a strip exposed by panning); empty means the whole target.
    // The layer's visibility flag is not checked here.
    void renderLayer(QPainter& p, const VectorLayer& layer, const MapTransform& t, unsigned passes = All,
                     const QRect& deviceClip = {}) const;

    // The features of one layer worked out for drawing it in `bands` of the
    // target (rows of it, each at least an eighth of the target, or the one
    // whole target) on `threads` threads: the shapes in view, the sections'
    // batches, what of them reaches each band, the pieces of the lines and
    // the labels' anchors. Then renderPlanned draws one band from it, on any
    // thread: the same pixels as renderLayer(p, layer, t, Features, band),
    // with each shape looked at once rather than once per band.
    std::shared_ptr<const LayerPlan> planFeatures(const VectorLayer& layer, const MapTransform& t,
                                                  const std::vector<QRect>& bands, int threads) const;
    void renderPlanned(QPainter& p, const LayerPlan& plan, std::size_t band) const;

    // The selection highlight of one shape (flashing, editing), whatever its flag.
    void drawHighlight(QPainter& p, const VectorLayer& layer, std::uint32_t index,
                       const MapTransform& t) const;

    // Whether the layer draws labels at the transform's zoom (their placement
    // depends on the whole view, so a cached image cannot be patched in strips).
    bool drawsLabels(const VectorLayer& layer, const MapTransform& t) const;

    // The scale as a fraction (1:N is 1/N) of a zoom in device pixels per metre at `dpi`.
    static double scaleOf(double zoom, double dpi) { return zoom * 0.0254 / dpi; }
    // The zoom that gives `scale` (a fraction) at `dpi`.
    static double zoomOf(double scale, double dpi) { return scale * dpi / 0.0254; }
    // Whether a section is drawn at that zoom and scale (fraction).
    static bool inRange(const Section& s, double zoom, double scale);
    // The colour of the value v under a ramp; invalid QColor outside it (use the default colour).
    static QColor rampColor(const RenderParams& r, double v);

    // A legend symbol of a section for shapes of `type` (Unknown: a mixed
    // layer, drawn as marker, line and area together) inside `r`.
    static void drawSymbol(QPainter& p, const QRect& r, const Section& s, ShapeType type);

private:
    RenderOptions mOptions;
};

} // namespace gis
