#pragma once
// The legend beside the map: the map's non-internal layers, top layer first,
// each with a check box for its visibility and, expandable below it, the
// captions and symbols of its sections. Dragging a layer onto another moves
// it to that layer's place in the map (MapModel::move). The chosen layer is
// reported on every change, also with nullptr when it leaves the map. A right
// press chooses the layer under the mouse before a context menu opens. The
// model is not owned; the legend rebuilds itself on the model's signals.
#include <QWidget>

class QPainter;
class QTreeWidget;
class QTreeWidgetItem;

namespace gis {

class GisTexts;
class MapModel;
class VectorLayer;

class Legend : public QWidget {
    Q_OBJECT
public:
    explicit Legend(QWidget* parent = nullptr);
    ~Legend() override;

    void setModel(MapModel* model);
    MapModel* model() const { return mModel; }
    void setTexts(const GisTexts* texts);

    VectorLayer* chosenLayer() const { return mChosen; }
    // Chooses a layer of the map (nullptr: none); reports it if it changed.
    void setChosenLayer(VectorLayer* layer);
    // The layer whose entry (or section entry) lies at a point of the legend; nullptr if none.
    VectorLayer* layerAt(QPoint pos) const;
    // Layers in the legend's order (top first).
    QList<VectorLayer*> listedLayers() const;
    // What dropping `moved` onto `onto` does: `moved` takes the map position
    // of `onto` (done once control is back in the event loop, as after a drag).
    void moveLayer(VectorLayer* moved, VectorLayer* onto);
    // Rebuilds the entries from the model (the model's signals do this too).
    void refresh();
    QTreeWidget* tree() const { return mTree; }
    // Draws the legend into a rectangle of a page (see LegendPrinter.h).
    void printTo(QPainter& p, const QRect& target) const;

signals:
    void layerChosen(gis::VectorLayer* layer);
    // A double click on a layer: the layer properties dialog is wanted.
    void propertiesRequested(gis::VectorLayer* layer);

protected:
    bool event(QEvent* e) override;

private:
    friend class LegendTree;
    void applyHint();
    void onCurrentChanged(QTreeWidgetItem* item);
    void onItemChanged(QTreeWidgetItem* item, int column);
    void report(VectorLayer* layer);
    VectorLayer* layerOf(const QTreeWidgetItem* item) const;

    MapModel* mModel = nullptr;
    const GisTexts* mTexts = nullptr;
    QTreeWidget* mTree = nullptr;
    VectorLayer* mChosen = nullptr;
    bool mBuilding = false;
};

} // namespace gis
