#pragma once
// The viewer's editor: draws one line or polygon of a layer vertex by vertex.
// A press with Ctrl adds a vertex after the last one; a press without Ctrl
// inserts one between the two neighbouring vertices nearest to it; a press on
// a vertex deletes it on release, or moves it when dragged. Every change of
// the shape emits changed(). The layer is not owned; the editor forgets the
// shape when its layer leaves the map (MapViewer calls endEdit()).
#include "gis/Geometry.h"
#include "gis/VectorLayer.h"

#include <QObject>
#include <vector>

namespace gis {

class ShapeEditor : public QObject {
    Q_OBJECT
public:
    explicit ShapeEditor(QObject* parent = nullptr);

    bool isEditing() const { return mLayer != nullptr; }
    VectorLayer* layer() const { return mLayer; }
    Shape shape() const { return mLayer ? Shape(mLayer, mIndex) : Shape(); }
    const std::vector<Point>& vertices() const { return mVertices; }

    // Adds a shape of `type` (Line or Polygon) with its first vertex at p and
    // starts editing it. Returns the new shape (invalid for other types).
    Shape startShape(VectorLayer* layer, ShapeType type, Point p);
    // Edits an existing line or polygon (its first part).
    bool editShape(const Shape& shape);
    void endEdit();

    // Gestures in map units; `tolerance` is how near a vertex a press must be to hit it.
    void press(Point p, Qt::KeyboardModifiers mods, double tolerance);
    void drag(Point p);
    void release(Point p);
    bool isDragging() const { return mGrabbed >= 0 && mMoved; }

    // Operations the gestures use, for callers and tests.
    void appendVertex(Point p);
    void insertVertex(Point p); // between the two neighbours nearest to p
    void moveVertex(int i, Point p);
    void deleteVertex(int i);
    int vertexAt(Point p, double tolerance) const; // -1 if none

signals:
    void changed();
    void ended();

private:
    void store();

    VectorLayer* mLayer = nullptr;
    std::uint32_t mIndex = 0;
    ShapeType mType = ShapeType::Unknown;
    std::vector<Point> mVertices;
    int mGrabbed = -1;
    bool mMoved = false;
    Point mPressPoint;
    double mTolerance = 0;
};

} // namespace gis
