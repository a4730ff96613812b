/*
 * Keeps a working copy of one shape's vertices and writes the whole list back to the layer after
 * each edit. startShape or editShape opens a session, and endEdit closes it. Within a session,
 * press either grabs a vertex or adds one at once; drag and release then act only on a grabbed
 * vertex. The vertex operations end in store(), which updates the layer and emits changed().
 */
#include "gisui/ShapeEditor.h"

#include "gis/ShapeGeometry.h"

#include <cmath>
#include <limits>

namespace gis {

ShapeEditor::ShapeEditor(QObject* parent) : QObject(parent) {}

Shape ShapeEditor::startShape(VectorLayer* layer, ShapeType type, Point p) {
    // Runs before the arguments are checked, so even a rejected call ends the current session.
    if (isEditing()) endEdit();
    if (!layer || (type != ShapeType::Line && type != ShapeType::Polygon)) return {};
    mLayer = layer;
    mType = type;
    mVertices = {p};
    const Shape s = layer->addShape(type, std::span<const Point>(mVertices));
    mIndex = s.index();
    emit changed();
    return s;
}

bool ShapeEditor::editShape(const Shape& shape) {
    if (isEditing()) endEdit();
    if (!shape || shape.isDeleted() ||
        (shape.type() != ShapeType::Line && shape.type() != ShapeType::Polygon))
        return false;
    mLayer = shape.layer();
    mIndex = shape.index();
    mType = shape.type();
    const auto part = shape.partCount() > 0 ? shape.part(0) : std::span<const Point>();
    mVertices.assign(part.begin(), part.end());
    return true;
}

void ShapeEditor::endEdit() {
    if (!isEditing()) return;
    // Cleared before ended() is emitted, so slots already see isEditing() as false.
    mLayer = nullptr;
    mVertices.clear();
    mGrabbed = -1;
    emit ended();
}

void ShapeEditor::store() {
    // If the shape has been deleted, the edit stays in mVertices only and changed() is not
    // emitted.
    if (!mLayer || mIndex >= mLayer->shapeCount() || mLayer->isDeleted(mIndex)) return;
    mLayer->setGeometry(mIndex, mType, std::span<const Point>(mVertices));
    emit changed();
}

int ShapeEditor::vertexAt(Point p, double tolerance) const {
    int best = -1;
    double bestD = std::numeric_limits<double>::infinity();
    for (int i = 0; i < int(mVertices.size()); ++i) {
        const double d = std::hypot(mVertices[std::size_t(i)].x - p.x, mVertices[std::size_t(i)].y - p.y);
        // The strict comparison keeps the lowest index when vertices are equally near.
        if (d <= tolerance && d < bestD) bestD = d, best = i;
    }
    return best;
}

void ShapeEditor::appendVertex(Point p) {
    if (!isEditing()) return;
    mVertices.push_back(p);
    store();
}

void ShapeEditor::insertVertex(Point p) {
    if (!isEditing()) return;
    if (mVertices.size() < 2) {
        appendVertex(p);
        return;
    }
    // the segment nearest to p; a polygon's closing segment counts too
    const std::size_t n = mVertices.size();
    // With two vertices the closing segment would only repeat the first.
    const std::size_t segments = mType == ShapeType::Polygon && n > 2 ? n : n - 1;
    std::size_t best = 0;
    double bestD = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < segments; ++i) {
        const double d = segmentDistance(p, mVertices[i], mVertices[(i + 1) % n]);
        if (d < bestD) bestD = d, best = i;
    }
    // For a polygon of 4 vertices, the closing segment is best = 3, so p goes in at index 4, the
    // end of the list.
    mVertices.insert(mVertices.begin() + std::ptrdiff_t(best + 1), p);
    store();
}

void ShapeEditor::moveVertex(int i, Point p) {
    if (!isEditing() || i < 0 || i >= int(mVertices.size())) return;
    mVertices[std::size_t(i)] = p;
    store();
}

void ShapeEditor::deleteVertex(int i) {
    if (!isEditing() || i < 0 || i >= int(mVertices.size())) return;
    mVertices.erase(mVertices.begin() + i);
    store();
}

void ShapeEditor::press(Point p, Qt::KeyboardModifiers mods, double tolerance) {
    if (!isEditing()) return;
    mTolerance = tolerance;
    mPressPoint = p;
    mMoved = false;
    mGrabbed = vertexAt(p, tolerance);
    if (mGrabbed >= 0) return; // deleted on release unless dragged
    if (mods & Qt::ControlModifier)
        appendVertex(p);
    else
        insertVertex(p);
}

void ShapeEditor::drag(Point p) {
    if (mGrabbed < 0) return;
    // Movement up to the tolerance still counts as a click. Once it is exceeded, mMoved stays set,
    // so the vertex can be dragged back near its start.
    if (!mMoved && std::hypot(p.x - mPressPoint.x, p.y - mPressPoint.y) <= mTolerance) return;
    mMoved = true;
    moveVertex(mGrabbed, p);
}

void ShapeEditor::release(Point p) {
    if (mGrabbed < 0) return;
    const int i = mGrabbed;
    // Released before the edit, so slots of changed() no longer see a drag.
    mGrabbed = -1;
    if (mMoved)
        moveVertex(i, p);
    else
        deleteVertex(i);
    mMoved = false;
}

} // namespace gis
