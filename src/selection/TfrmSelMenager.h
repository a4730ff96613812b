#pragma once
// "Menadżer selekcji": the selected objects of one layer, stepping through
// them (each step zooms to the object widened by 50 map units and flashes
// it), zooming to all of them, their object information, count and sums.
// It reads the selection and never changes it; the list is rebuilt when a
// layer or field is chosen or a layer name is set, not on every change of the
// selection. One window at a time; closing frees it.
#include "gis/Geometry.h"
#include "ui/TFormPosition.h"

#include <QPointer>
#include <optional>

class QComboBox;
class QLabel;
class QListView;
class QPushButton;
class QTabWidget;
class QToolButton;

namespace gis {
class MapViewer;
class VectorLayer;
} // namespace gis

namespace trakvis {

class SelectionListModel;

class TfrmSelMenager : public TFormPosition {
    Q_OBJECT
public:
    explicit TfrmSelMenager(QWidget* parent = nullptr);
    ~TfrmSelMenager() override;

    static TfrmSelMenager* existing() { return sInstance; }
    // The main window's action: made on first use (owned by `owner`), shown
    // modally. When the window is already open without modality (after a
    // search) it is refreshed for the layer and brought to the front instead.
    static void openFromAction(gis::MapViewer& viewer, const gis::VectorLayer* currentLayer, QWidget* owner);
    // After a search: made on first use (no owner), shown without modality.
    static TfrmSelMenager* showAfterSearch(gis::MapViewer& viewer, const QString& layerName);

    void setPGIS(gis::MapViewer* viewer);
    void setCurentLayerName(const QString& name);
    void FillSelectionList(const std::optional<QString>& field = std::nullopt);

    // What the window shows (tests and callers).
    gis::VectorLayer* layer() const { return mLayer; }
    const gis::Extent& selectionExtent() const { return mSelectionExtent; }
    QListView* list() const { return mList; }
    QComboBox* layerBox() const { return mCbLayers; }
    QComboBox* fieldBox() const { return mCbFields; }
    QString countText() const;
    QString areaText() const;
    QString lengthText() const;

    void btnPriorClick();
    void btnNextClick();
    void btnZoomToClick();
    void sbtnInfoObjClick();

protected:
    void showEvent(QShowEvent* e) override;

private:
    void goToListedObject();
    void chooseRow(int row);
    int chosenRow() const;
    std::optional<std::int64_t> chosenUid() const;

    static inline QPointer<TfrmSelMenager> sInstance;
    // The information window lent to this window while it is open, and its owner before.
    QPointer<QWidget> mLentInfo, mInfoOwner;
    QPointer<gis::MapViewer> mViewer;
    gis::VectorLayer* mLayer = nullptr; // not owned; cleared when the map drops it
    std::int64_t mCurrentUid = 0;
    gis::Extent mSelectionExtent;
    bool mFilling = false;

    QComboBox* mCbLayers = nullptr;
    QComboBox* mCbFields = nullptr;
    QTabWidget* mTabs = nullptr;
    QListView* mList = nullptr; // ListBox1
    SelectionListModel* mModel = nullptr;
    QLabel* mEdCount = nullptr;
    QLabel* mEdArea = nullptr;
    QLabel* mEdDist = nullptr;
    QPushButton* mBtnPrior = nullptr;
    QPushButton* mBtnNext = nullptr;
    QPushButton* mBtnZoomTo = nullptr;
    QToolButton* mBtnInfo = nullptr;
    QPushButton* mBtnClose = nullptr;
};

} // namespace trakvis
