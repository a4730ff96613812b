#pragma once
// "Informacja": one object's attributes ("Dane opisowe") and a summary of its
// geometry ("Geometria"). One window, made on first use and reused; "OK"
// hides it. It only displays: nothing is written back to the layer.
#include <QDialog>
#include <QPointer>
#include <cstdint>

class QTableWidget;
class QPlainTextEdit;
class QTabWidget;

namespace gis {
class Shape;
class VectorLayer;
} // namespace gis

namespace trakvis {

class TfrmInfoOb : public QDialog {
    Q_OBJECT
public:
    explicit TfrmInfoOb(QWidget* parent = nullptr);

    // The one window, made on first use, owned by `parent` or else by the
    // default owner (the main window sets itself).
    static TfrmInfoOb* instance(QWidget* parent = nullptr);
    static void setDefaultOwner(QWidget* owner) { sOwner = owner; }
    static TfrmInfoOb* existing() { return sInstance; }

    // Fills the window for the shape and shows it without modality.
    void ShowObjectInfo(const gis::Shape& shape);

    QTableWidget* grid() const { return mGrid; }
    QPlainTextEdit* geometryText() const { return mMemo; }
    QTabWidget* tabs() const { return mTabs; }

private:
    static inline QPointer<TfrmInfoOb> sInstance;
    static inline QPointer<QWidget> sOwner;
    QTabWidget* mTabs = nullptr;
    QTableWidget* mGrid = nullptr; // stgEditedPart
    QPlainTextEdit* mMemo = nullptr;
    gis::VectorLayer* mLayer = nullptr; // of the object shown; not owned
    std::uint32_t mIndex = 0;
};

} // namespace trakvis
