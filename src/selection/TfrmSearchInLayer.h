#pragma once
// "Szukaj według atrybutów warstwy": selects the objects of one layer whose
// field meets a comparison with a value (new set, add to it, remove from it),
// over the whole layer or the map window's extent, then opens the selection
// manager on that layer. It stays open after each search. One dialog at a
// time; closing frees it, so the next opening starts with the first choices.
#include "ui/TFormPosition.h"

#include <QPointer>

class QComboBox;
class QPushButton;
class QStatusBar;

namespace gis {
class MapViewer;
class UserMessages;
class VectorLayer;
} // namespace gis

namespace trakvis {

class TfrmSearchInLayer : public TFormPosition {
    Q_OBJECT
public:
    // Messages (query errors, refused values) go to `messages`, which must
    // outlive the dialog.
    TfrmSearchInLayer(gis::UserMessages& messages, QWidget* parent = nullptr);

    // The main window's action: made on first use, the current layer
    // preferred, shown modally to its parent window only (the manager it
    // opens stays usable).
    static void open(gis::MapViewer& viewer, const gis::VectorLayer* currentLayer,
                     gis::UserMessages& messages, QWidget* owner);
    static TfrmSearchInLayer* existing() { return sInstance; }

    void setPreferredLayerName(const QString& name) { mPreferredLayerName = name; }
    void FillLayers(gis::MapViewer* viewer);
    QStringList GetFieldNames(const QString& layerName) const;
    // Refills the operators for the field ("=" chosen) and returns its values.
    QStringList GetSampleValues(const QString& layerName, const QString& fieldName);

    void btnSearchClick();

    QComboBox* layerBox() const { return mCbLayer; }
    QComboBox* fieldBox() const { return mCbField; }
    QComboBox* operationBox() const { return mCbOperation; }
    QComboBox* valueBox() const { return mCbValue; }
    QComboBox* extentBox() const { return mCbExtent; }
    QComboBox* selectionTypeBox() const { return mCbSelTyp; }
    QPushButton* searchButton() const { return mBtnSearch; }

private:
    void cbLayerChange();
    void cbFieldChange();
    gis::VectorLayer* findLayer(const QString& name) const;

    static inline QPointer<TfrmSearchInLayer> sInstance;
    gis::UserMessages& mMessages;
    QPointer<gis::MapViewer> mViewer;
    QString mPreferredLayerName;
    QComboBox* mCbLayer = nullptr;
    QComboBox* mCbField = nullptr;
    QComboBox* mCbOperation = nullptr;
    QComboBox* mCbValue = nullptr;
    QComboBox* mCbExtent = nullptr;
    QComboBox* mCbSelTyp = nullptr;
    QPushButton* mBtnSearch = nullptr;
    QPushButton* mBtnCancel = nullptr;
    QStatusBar* mStatusBar = nullptr;
};

} // namespace trakvis
