#pragma once
// The attribute table under the map: a dock holding a table over the chosen
// layer (read on demand through gis::AttributeTableModel). Refilling does
// nothing while the dock is hidden, so opening it always refills. Moving to a
// cell zooms the map to that row's shape and flashes it twice. The dock and
// the viewer belong to the main window; the panel forgets its layer when the
// layer leaves the map.
#include <QObject>
#include <functional>

class QDockWidget;

namespace gis {
class AttributeTableModel;
class FrozenColumnTable;
class MapModel;
class MapViewer;
class UserMessages;
class VectorLayer;
} // namespace gis

namespace trakvis {

class AttributeTablePanel : public QObject {
    Q_OBJECT
public:
    // `currentLayer` answers CurrentLayer when a row is chosen.
    AttributeTablePanel(QDockWidget& dock, gis::MapViewer& viewer, gis::MapModel& map,
                        gis::UserMessages& messages, std::function<gis::VectorLayer*()> currentLayer);
    ~AttributeTablePanel() override;

    // "Tabela warstwy": nothing without a layer; else shows the dock and refills.
    void open(gis::VectorLayer* layer);
    // Refills for `layer` while the dock is visible (nullptr: says so and stops).
    void refill(gis::VectorLayer* layer);
    // Rows and columns removed; the caption is left as it is.
    void clear();
    // What moving to a cell of `row` does.
    void chooseRow(int row);

    gis::AttributeTableModel& model() const { return *mModel; }
    gis::FrozenColumnTable& view() const { return *mGrid; }
    QDockWidget& dock() const { return mDock; }

    static QString emptyCaption() { return QStringLiteral("Tabela"); }
    static QString noLayerText() {
        return QStringLiteral("Brak zaznaczonej warstwy wektorowej w legendzie !");
    }
    static QString noActiveLayerText() { return QStringLiteral("Brak aktywnej warstwy !"); }

private:
    QDockWidget& mDock;
    gis::MapViewer& mViewer;
    gis::UserMessages& mMessages;
    std::function<gis::VectorLayer*()> mCurrentLayer;
    gis::AttributeTableModel* mModel = nullptr;
    gis::FrozenColumnTable* mGrid = nullptr;
    bool mSized = false;
};

} // namespace trakvis
