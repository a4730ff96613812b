/*
 * Runs an attribute search on one layer of the viewer's map and shows the result in the selection
 * manager. The boxes depend on each other from left to right: the layer decides the fields, and
 * the field decides the operators and sample values, so each change clears what follows from it.
 * open() reuses a living window or makes one, fills it through FillLayers and blocks until it
 * closes. Layers are kept by name and looked up at each use, so the dialog holds no layer pointer
 * between events.
 */
#include "selection/TfrmSearchInLayer.h"

#include "gis/MapModel.h"
#include "gis/UserMessages.h"
#include "gis/VectorLayer.h"
#include "gisui/MapViewer.h"
#include "selection/AttributeSearch.h"
#include "selection/TfrmSelMenager.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>

using namespace gis;

namespace trakvis {

namespace {

constexpr int kDropDownLines = 20;

// The parent owns the combo box; positions and sizes are fixed pixels within the 500 by 108
// window.
QComboBox* comboAt(QWidget* parent, const char* name, int x, int y, int width, bool editable) {
    auto* c = new QComboBox(parent);
    c->setObjectName(QLatin1String(name));
    c->setEditable(editable);
    c->setMaxVisibleItems(kDropDownLines);
    c->setGeometry(x, y, width, 22);
    return c;
}

void labelAt(QWidget* parent, const QString& text, int x, int y) {
    auto* l = new QLabel(text, parent);
    l->move(x, y);
}

} // namespace

TfrmSearchInLayer::TfrmSearchInLayer(UserMessages& messages, QWidget* parent)
    : TFormPosition(parent, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowCloseButtonHint |
                                Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint),
      mMessages(messages) {
    // Registers the window before open() goes on, which reads it back from sInstance rather than
    // from `new`.
    sInstance = this;
    setObjectName(QStringLiteral("frmSearchInLayer"));
    setWindowTitle(QStringLiteral("Szukaj według atrybutów warstwy"));
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(500, 108);
    // the labels of the fixed layout are set in the small dialog font
    QFont small = font();
    small.setPointSize(8);
    setFont(small);

    labelAt(this, QStringLiteral("Warstwa: "), 2, 2);
    labelAt(this, QStringLiteral("Pole: "), 193, 2);
    labelAt(this, QStringLiteral("Wartość przykładowe:"), 354, 2);
    mCbLayer = comboAt(this, "cbLayer", 2, 18, 189, false);
    mCbField = comboAt(this, "cbField", 193, 18, 115, false);
    mCbOperation = comboAt(this, "cbOperation", 310, 18, 42, false);
    mCbValue = comboAt(this, "cbValue", 354, 18, 145, true);
    // Pressing Enter in the editable box must not add the typed text to the sample values.
    mCbValue->setInsertPolicy(QComboBox::NoInsert);

    labelAt(this, QStringLiteral("Zakres wyszukiwania:"), 2, 44);
    labelAt(this, QStringLiteral("Typ selekcji:"), 128, 44);
    mCbExtent = comboAt(this, "cbExtent", 2, 60, 124, false);
    // btnSearchClick goes by position: 1 is the map window, anything else the whole plane.
    mCbExtent->addItems({QStringLiteral("Zasięg warstwy"), QStringLiteral("Zasięg okna mapy")});
    mCbSelTyp = comboAt(this, "cbSelTyp", 128, 60, 125, false);
    // The order matters here too: btnSearchClick takes 1 as adding, 2 as removing and anything
    // else as a new set.
    mCbSelTyp->addItems({QStringLiteral("Nowy zestaw"), QStringLiteral("Dodaj do zestawu"),
                         QStringLiteral("Usuń z zestawu")});
    // colour 13428479: red 255, green 230, blue 204
    for (QComboBox* c : {mCbExtent, mCbSelTyp})
        c->setStyleSheet(QStringLiteral("QComboBox { background-color: rgb(255, 230, 204); }"));
    mCbExtent->setCurrentIndex(0);
    mCbSelTyp->setCurrentIndex(0);

    mBtnSearch = new QPushButton(QStringLiteral("Szukaj"), this);
    mBtnSearch->setObjectName(QStringLiteral("btnSearch"));
    mBtnSearch->setGeometry(338, 58, 78, 25);
    // Without this, Enter in the value box would press a button of the dialog.
    mBtnSearch->setAutoDefault(false);
    mBtnCancel = new QPushButton(QStringLiteral("Anuluj"), this);
    mBtnCancel->setObjectName(QStringLiteral("BitBtn1"));
    mBtnCancel->setGeometry(420, 58, 78, 25);
    mBtnCancel->setAutoDefault(false);
    mStatusBar = new QStatusBar(this);
    mStatusBar->setObjectName(QStringLiteral("StatusBar1"));
    mStatusBar->setSizeGripEnabled(false);
    mStatusBar->setGeometry(0, 88, 500, 20);

    // activated fires only when the user picks an entry, so the index changes made by FillLayers
    // do not set off these handlers.
    connect(mCbLayer, &QComboBox::activated, this, &TfrmSearchInLayer::cbLayerChange);
    connect(mCbField, &QComboBox::activated, this, &TfrmSearchInLayer::cbFieldChange);
    connect(mBtnSearch, &QPushButton::clicked, this, &TfrmSearchInLayer::btnSearchClick);
    connect(mBtnCancel, &QPushButton::clicked, this, &QDialog::close);
}

void TfrmSearchInLayer::open(MapViewer& viewer, const VectorLayer* currentLayer, UserMessages& messages,
                             QWidget* owner) {
    // While a window exists, the `messages` and `owner` of a later call are not used.
    if (!sInstance) new TfrmSearchInLayer(messages, owner); // owned by `owner`, freed on closing
    // The window deletes itself on closing, so it is followed through a guarded pointer that turns
    // null then.
    QPointer<TfrmSearchInLayer> w = sInstance;
    // Has to come before FillLayers, which looks for this name. Without a current layer the name
    // from an earlier call stays in force.
    if (currentLayer) w->setPreferredLayerName(currentLayer->name());
    w->FillLayers(&viewer);
    // On a 1920 by 1080 screen at the origin the centre is (959, 539); less the window's own (249,
    // 53) this gives (710, 486).
    if (const QScreen* s = w->screen()) w->move(s->geometry().center() - w->rect().center());
    // A visible window is only raised, since starting exec() on it again would nest a second event
    // loop.
    if (w->isVisible()) {
        w->raise();
        return;
    }
    w->setWindowModality(Qt::WindowModal);
    w->exec();
}

VectorLayer* TfrmSearchInLayer::findLayer(const QString& name) const {
    // Null when the viewer, its model or the layer is missing; callers test for that.
    return mViewer && mViewer->model() ? mViewer->model()->layer(name) : nullptr;
}

void TfrmSearchInLayer::FillLayers(MapViewer* viewer) {
    mViewer = viewer;
    mCbLayer->clear();
    mCbField->clear();
    mCbValue->clear();
    if (!viewer || !viewer->model()) return;
    const MapModel& m = *viewer->model();
    // Goes from the model's last layer to its first and leaves out internal ones.
    for (int i = m.count() - 1; i >= 0; --i)
        if (!m.at(i)->isInternal()) mCbLayer->addItem(m.at(i)->name());
    if (mCbLayer->count() == 0) return;
    int chosen = -1;
    if (!mPreferredLayerName.isEmpty())
        chosen = mCbLayer->findText(mPreferredLayerName, Qt::MatchFixedString);
    mCbLayer->setCurrentIndex(chosen < 0 ? 0 : chosen);
    mCbField->addItems(GetFieldNames(mCbLayer->currentText()));
    // No field is chosen at first, and btnSearchClick does nothing until one is.
    mCbField->setCurrentIndex(-1);
    mCbValue->setCurrentIndex(-1);
    mCbValue->setEditText(QString());
}

QStringList TfrmSearchInLayer::GetFieldNames(const QString& layerName) const {
    const VectorLayer* l = findLayer(layerName);
    return l ? searchableFieldNames(*l) : QStringList();
}

QStringList TfrmSearchInLayer::GetSampleValues(const QString& layerName, const QString& fieldName) {
    // Besides returning samples, this refills the operator box to suit the field's type. Clearing
    // first means an unknown layer or field leaves no operators behind.
    mCbOperation->clear();
    const VectorLayer* l = findLayer(layerName);
    if (!l) return {};
    const int f = l->findField(fieldName);
    if (f < 0) return {};
    mCbOperation->addItems(operatorsFor(l->field(f).type));
    mCbOperation->setCurrentIndex(0);
    return sampleValues(*l, f);
}

void TfrmSearchInLayer::cbLayerChange() {
    mCbValue->clear();
    mCbValue->setEditText(QString());
    // Repainting is held back while the list is emptied and refilled.
    mCbField->setUpdatesEnabled(false);
    mCbField->clear();
    mCbField->addItems(GetFieldNames(mCbLayer->currentText()));
    mCbField->setCurrentIndex(-1);
    mCbField->setUpdatesEnabled(true);
    // With no field selected by now, this call only clears the values and returns.
    cbFieldChange();
}

void TfrmSearchInLayer::cbFieldChange() {
    mCbValue->clear();
    mCbValue->setEditText(QString());
    if (mCbField->currentText().isEmpty()) return;
    const QStringList values = GetSampleValues(mCbLayer->currentText(), mCbField->currentText());
    mCbValue->addItems(values);
    // Adding items to an empty combo box selects the first one, so the selection and text are
    // reset; otherwise a sample would pass for a value the user entered.
    mCbValue->setCurrentIndex(-1);
    mCbValue->setEditText(QString());
}

void TfrmSearchInLayer::btnSearchClick() {
    VectorLayer* layer = findLayer(mCbLayer->currentText());
    if (!layer || !mViewer) return;
    SearchRequest r;
    r.value = mCbValue->currentText();
    // An empty value or no chosen field ends the click without a message.
    if (r.value.isEmpty() || mCbField->currentIndex() < 0) return;
    r.field = mCbField->currentText();
    r.op = mCbOperation->currentText();
    // The visible extent is read at each click, so it follows any panning or zooming.
    r.extent = mCbExtent->currentIndex() == 1 ? mViewer->visibleExtent() : Extent::wholePlane();
    r.type = mCbSelTyp->currentIndex() == 1   ? SelectionType::AddToSet
             : mCbSelTyp->currentIndex() == 2 ? SelectionType::RemoveFromSet
                                              : SelectionType::NewSet;
    const gis::Result<SearchOutcome> res = runAttributeSearch(*layer, r);
    // A search that changed no shape's selection needs no notification or redraw.
    if (res.hasValue() && !res.value().changed.empty()) {
        if (mViewer->model()) mViewer->model()->notifyLayerChanged(layer);
        mViewer->redraw();
    }
    if (res.hasError()) {
        mMessages.showError(res.message());
        return;
    }
    // Reached after every search without an error, even when the selection stayed the same.
    TfrmSelMenager::showAfterSearch(*mViewer, layer->name());
}

} // namespace trakvis
