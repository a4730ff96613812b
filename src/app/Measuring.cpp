/*
 * Runs a measurement as a cycle: start() empties the helper layer and zeroes the window, press()
 * hands the first point to the viewer's editor, editor changes refresh the read-outs, and end()
 * clears the layer. mLayer is borrowed from the map and can turn null at a layer removal or a
 * refused add, so the later steps test it first. The window is created when first needed and
 * reused while it exists.
 */
#include "app/Measuring.h"

#include "app/TdlgAreaDistance.h"
#include "gis/MapModel.h"
#include "gis/VectorLayer.h"
#include "gisui/MapViewer.h"

namespace trakvis {

Measuring::Measuring(gis::MapViewer& viewer, gis::MapModel& map, Hooks hooks)
    : QObject(&viewer), mViewer(viewer), mMap(map), mHooks(std::move(hooks)) {
    // the reference goes with the layer (all layers removed, a project opened)
    connect(&mMap, &gis::MapModel::layerAboutToBeRemoved, this, [this](gis::VectorLayer* l) {
        if (l == mLayer) mLayer = nullptr;
    });
    connect(&mViewer, &gis::MapViewer::editorChanged, this, &Measuring::editorChanged);
}

TdlgAreaDistance* Measuring::window() const {
    return mWindow.data();
}

Measuring::~Measuring() {
    // The window has no Qt parent that would delete it, so it goes here; the QPointer is null if
    // it is already destroyed.
    if (mWindow) delete mWindow.data();
}

gis::VectorLayer* Measuring::prepareLayer() {
    mLayer = mMap.layer(layerName());
    if (!mLayer) {
        auto l = std::make_unique<gis::VectorLayer>(layerName());
        l->setInternal(true);
        l->setTransparency(80);
        gis::Section& s = l->sections().front();
        s.line.color = QColor(255, 0, 0);
        s.line.pattern = gis::LinePattern::DashDot;
        s.area.pattern = gis::AreaPattern::Solid;
        s.area.color = QColor(255, 0, 0);
        l->sectionsChanged();
        mLayer = mMap.add(std::move(l)).take(); // null if refused: nothing to measure on
    }
    if (mLayer) {
        mLayer->clearShapes();
        mMap.notifyLayerChanged(mLayer);
    }
    return mLayer;
}

void Measuring::showWindow() {
    if (!mWindow) {
        mWindow = new TdlgAreaDistance(nullptr);
        connect(mWindow, &TdlgAreaDistance::closed, this, [this] {
            if (mHooks.endTool) mHooks.endTool();
        });
    }
    mWindow->show();
}

void Measuring::start(Kind kind) {
    // The edit ends before prepareLayer() clears the shapes, since the editor may still be drawing
    // in that same layer.
    if (mViewer.editor().isEditing()) mViewer.editor().endEdit();
    mKind = kind;
    prepareLayer();
    showWindow();
    mWindow->setReadouts(0, 0);
}

void Measuring::press() {
    // A press during an edit changes nothing here, so the shape in progress is not restarted.
    if (!mLayer || mViewer.editor().isEditing()) return;
    const gis::Point p = mHooks.lastMapPoint ? mHooks.lastMapPoint() : gis::Point{};
    mViewer.editor().startShape(mLayer, mKind == Kind::Area ? gis::ShapeType::Polygon : gis::ShapeType::Line,
                                p);
}

void Measuring::editorChanged() {
    if (mHooks.measuring && !mHooks.measuring()) return;
    if (!mWindow) showWindow();
    if (!mLayer) return;
    // Deleted shapes keep their index, so the first live one is read; a line reports area 0. With
    // no live shape the window keeps its last numbers.
    for (std::uint32_t i = 0; i < mLayer->shapeCount(); ++i) {
        if (mLayer->isDeleted(i)) continue;
        const gis::Shape s = mLayer->shape(i);
        mWindow->setReadouts(s.length(), s.type() == gis::ShapeType::Polygon ? s.area() : 0.0);
        break;
    }
    mMap.notifyLayerChanged(mLayer);
}

void Measuring::end() {
    if (mViewer.editor().isEditing()) mViewer.editor().endEdit();
    if (mLayer) {
        mLayer->clearShapes();
        mMap.notifyLayerChanged(mLayer);
    }
}

} // namespace trakvis
