#pragma once
// The layers of a map in drawing order (index 0 is drawn first, at the
// bottom). Owns its layers. Names are unique without regard to case. Views
// (viewer, legend, dialogs) observe the signals; code that changes a layer's
// shapes, attributes, selection or sections calls notifyLayerChanged() once
// after the batch.
#include "gis/Geometry.h"
#include "gis/Result.h"
#include "gis/VectorLayer.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <memory>
#include <vector>

namespace gis {

class MapModel : public QObject {
    Q_OBJECT
public:
    explicit MapModel(QObject* parent = nullptr);
    ~MapModel() override;

    int count() const { return int(mLayers.size()); }
    bool isEmpty() const { return mLayers.empty(); }
    VectorLayer* at(int i) const { return mLayers[std::size_t(i)].get(); }
    // Case-insensitive; nullptr if none.
    VectorLayer* layer(const QString& name) const;
    int indexOf(const VectorLayer* l) const;
    std::vector<VectorLayer*> layers() const; // drawing order, bottom first

    // Adds on top and gives the layer as held by the map. A layer without a
    // name, or whose name equals one in the map (ignoring case), is refused
    // with a Polish error naming it (its object is the name).
    Result<VectorLayer*> add(std::unique_ptr<VectorLayer> layer);
    // Removes and frees the layer of that exact name; false if none.
    bool remove(const QString& name);
    bool remove(VectorLayer* layer);
    // Takes a layer out without freeing it.
    std::unique_ptr<VectorLayer> take(VectorLayer* layer);
    void clear();
    void move(int from, int to);

    // Union of the layers' extents (internal and hidden layers included); empty on an empty map.
    Extent fullExtent() const;

    void notifyLayerChanged(VectorLayer* layer);

    // A long batch of changes (the analysis filling its layers stage by
    // stage) holds the map's redraws: views keep showing what they showed
    // and draw once when the last hold is released. Counted.
    void holdRedraws();
    void releaseRedraws();
    bool redrawsHeld() const { return mRedrawHolds > 0; }
    // Holds the redraws for its lifetime.
    class RedrawHold {
    public:
        explicit RedrawHold(MapModel& map) : mMap(map) { mMap.holdRedraws(); }
        ~RedrawHold() { mMap.releaseRedraws(); }
        RedrawHold(const RedrawHold&) = delete;
        RedrawHold& operator=(const RedrawHold&) = delete;

    private:
        MapModel& mMap;
    };

    // Project the map was opened from or saved to; empty if none.
    const QString& projectPath() const { return mProjectPath; }
    void setProjectPath(const QString& p) { mProjectPath = p; }

signals:
    void layerAdded(gis::VectorLayer* layer);
    void layerAboutToBeRemoved(gis::VectorLayer* layer);
    void layerRemoved(const QString& name);
    void layersReordered();
    void layerChanged(gis::VectorLayer* layer);
    // Sent when the first hold begins (true) and the last one ends (false).
    void redrawsHeldChanged(bool held);

private:
    std::vector<std::unique_ptr<VectorLayer>> mLayers;
    QHash<QString, VectorLayer*> mByName; // by case-folded name as added; checked against the layer's own
    QString mProjectPath;
    int mRedrawHolds = 0;
};

} // namespace gis
