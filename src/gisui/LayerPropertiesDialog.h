#pragma once
// The layer properties dialog ("Właściwości" of the legend's menu): edits a
// layer's sections (add, remove, reorder; caption, query, visibility, scale
// range, line, area, marker and label) and the layer's transparency on a
// copy; OK checks every query with the query language and, when all parse,
// stores the sections in the layer and notifies the model. A query that does
// not parse keeps the dialog open with the parser's message. Texts through
// GIS_RS_* keys.
#include "gis/Section.h"

#include <QDialog>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;

namespace gis {

class GisTexts;
class MapModel;
class VectorLayer;
class ColorButton;

class LayerPropertiesDialog : public QDialog {
    Q_OBJECT
public:
    LayerPropertiesDialog(VectorLayer* layer, MapModel* model, const GisTexts* texts = nullptr,
                          QWidget* parent = nullptr);
    ~LayerPropertiesDialog() override;

    // Runs the dialog modally for a layer; true if the layer was changed.
    static bool edit(VectorLayer* layer, MapModel* model, const GisTexts* texts, QWidget* parent);

    // The sections being edited (not yet stored), for callers and tests.
    const std::vector<Section>& sections() const { return mSections; }
    int currentSection() const { return mCurrent; }
    void setCurrentSection(int i);
    void addSection();
    void removeSection();
    void moveSection(int delta);
    QLineEdit* queryEdit() const { return mQuery; }
    QLineEdit* captionEdit() const { return mCaption; }
    QLabel* errorLabel() const { return mError; }

    void accept() override;

private:
    void buildUi();
    void loadSection();
    void storeSection();
    void refreshList();
    void checkQuery();
    QString t(const char* key) const;

    VectorLayer* mLayer;
    MapModel* mModel;
    const GisTexts* mTexts;
    std::vector<Section> mSections;
    int mCurrent = 0;
    bool mLoading = false;

    QListWidget* mList = nullptr;
    QPushButton *mAdd = nullptr, *mRemove = nullptr, *mUp = nullptr, *mDown = nullptr;
    QLineEdit *mCaption = nullptr, *mQuery = nullptr, *mMinScale = nullptr, *mMaxScale = nullptr;
    QLabel* mError = nullptr;
    QCheckBox* mVisible = nullptr;
    QSpinBox* mTransparency = nullptr;
    ColorButton *mLineColor = nullptr, *mLineOutlineColor = nullptr;
    QComboBox* mLinePattern = nullptr;
    QSpinBox *mLineWidth = nullptr, *mLineOutlineWidth = nullptr;
    QCheckBox* mLineLegend = nullptr;
    ColorButton *mAreaColor = nullptr, *mAreaOutlineColor = nullptr;
    QComboBox *mAreaPattern = nullptr, *mAreaOutlinePattern = nullptr;
    QSpinBox* mAreaOutlineWidth = nullptr;
    QCheckBox* mAreaLegend = nullptr;
    ColorButton *mMarkerColor = nullptr, *mMarkerOutlineColor = nullptr;
    QComboBox* mMarkerStyle = nullptr;
    QSpinBox* mMarkerSize = nullptr;
    QCheckBox* mMarkerLegend = nullptr;
    QComboBox *mLabelField = nullptr, *mLabelPosition = nullptr;
    ColorButton* mLabelColor = nullptr;
    QSpinBox *mLabelSize = nullptr, *mLabelWidth = nullptr;
    QCheckBox* mLabelVisible = nullptr;
};

} // namespace gis
