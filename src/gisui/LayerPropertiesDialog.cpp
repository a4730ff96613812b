/*
 * Edits a vector layer's display sections in a modal dialog, working on a copy until the user
 * confirms. One set of editors serves every section: loadSection fills it from mSections[mCurrent]
 * and storeSection writes it back, so each operation that leaves a section it keeps must store
 * before mCurrent changes. mLoading silences the list's selection signal while the code itself
 * rebuilds the widgets. Only accept touches the layer, after the queries of all sections have
 * parsed; cancelling just drops the copy.
 */
#include "gisui/LayerPropertiesDialog.h"

#include "gis/MapModel.h"
#include "gis/Query.h"
#include "gis/VectorLayer.h"
#include "gisui/UiText.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

namespace gis {

// A button showing a colour; a click picks another. An invalid colour means none.
class ColorButton : public QPushButton {
public:
    explicit ColorButton(QWidget* parent) : QPushButton(parent) {
        setMinimumWidth(60);
        connect(this, &QPushButton::clicked, this, [this] {
            // A cancelled colour dialog returns an invalid colour, so the present one is kept. A
            // button without a colour opens the dialog on black and can get back to none only
            // through setColor.
            const QColor c = QColorDialog::getColor(mColor.isValid() ? mColor : QColor(Qt::black), this);
            if (c.isValid()) setColor(c);
        });
    }
    QColor color() const { return mColor; }
    void setColor(const QColor& c) {
        mColor = c;
        QPixmap pm(40, 14);
        pm.fill(c.isValid() ? c : QColor(Qt::transparent));
        QPainter p(&pm);
        p.setPen(Qt::black);
        // An outline one pixel wide reaches one pixel past the rectangle's width and height, hence
        // 39 by 13 for a 40 by 14 pixmap.
        p.drawRect(pm.rect().adjusted(0, 0, -1, -1));
        setIcon(QIcon(pm));
        setIconSize(pm.size());
    }

private:
    QColor mColor;
};

namespace {

// Turns a scale fraction into its denominator: 0.0001 gives "10000". Blank stands for no limit,
// which is 1e300 or more for an upper limit and 0 or less for a lower one. The negated comparisons
// make NaN blank as well.
QString scaleToText(double fraction, bool upper) {
    if (upper ? !(fraction < 1e300) : !(fraction > 0)) return {};
    return QString::number(qRound64(1.0 / fraction));
}

// "N" or "1:N" to a fraction; empty: no limit.
bool textToScale(const QString& text, bool upper, double* out) {
    // Blanks inside the number go too, so "1: 5 000" becomes "1:5000", then "5000", and yields
    // 0.0002.
    QString t = text.trimmed();
    t.remove(QLatin1Char(' '));
    if (t.startsWith(QLatin1String("1:"))) t = t.mid(2);
    if (t.isEmpty()) {
        *out = upper ? 1.7e308 : 0.0;
        return true;
    }
    bool ok = false;
    const double n = t.toDouble(&ok);
    // Zero, negative and unreadable input is refused with *out left as it was, which lets
    // storeSection keep the earlier limit. The check also prevents a division by zero below.
    if (!ok || !(n > 0)) return false;
    *out = 1.0 / n;
    return true;
}

} // namespace

LayerPropertiesDialog::LayerPropertiesDialog(VectorLayer* layer, MapModel* model, const GisTexts* texts,
                                             QWidget* parent)
    : QDialog(parent), mLayer(layer), mModel(model), mTexts(texts) {
    // A working copy; adding, moving and deleting sections leave the layer alone until accept.
    mSections = layer->sections();
    // The editors need a section to show, and mCurrent must always index one, so a layer without
    // sections starts with a default one.
    if (mSections.empty()) mSections.emplace_back();
    // Has to come first, as the next two calls write into the widgets it creates.
    buildUi();
    refreshList();
    setCurrentSection(0);
}

LayerPropertiesDialog::~LayerPropertiesDialog() = default;

QString LayerPropertiesDialog::t(const char* key) const {
    return uiText(mTexts, key);
}

bool LayerPropertiesDialog::edit(VectorLayer* layer, MapModel* model, const GisTexts* texts,
                                 QWidget* parent) {
    // The constructor reads the layer at once, so null has to be turned away before it runs.
    if (!layer) return false;
    LayerPropertiesDialog d(layer, model, texts, parent);
    // True means that accept got through its checks and has already written to the layer.
    return d.exec() == QDialog::Accepted;
}

// Creates the section list on the left and the editor tabs on the right, and wires their signals.
// Section values are not filled in here; that is left to loadSection, which runs again for each
// section shown.
void LayerPropertiesDialog::buildUi() {
    setWindowTitle(t("GIS_RS_LEGEND_DLGPARAMS") + QStringLiteral(" - ") + mLayer->name());
    auto* root = new QVBoxLayout(this);
    auto* body = new QHBoxLayout;
    root->addLayout(body);

    // sections
    auto* left = new QVBoxLayout;
    left->addWidget(new QLabel(t("GIS_RS_LEGEND_PRM_SECTION"), this));
    mList = new QListWidget(this);
    mList->setMinimumWidth(150);
    left->addWidget(mList);
    auto* btns = new QHBoxLayout;
    mAdd = new QPushButton(t("GIS_RS_BTN_ADD"), this);
    mRemove = new QPushButton(t("GIS_RS_BTN_DELETE"), this);
    mUp = new QPushButton(t("GIS_RS_LEGEND_PRM_MOVEUP"), this);
    mDown = new QPushButton(t("GIS_RS_LEGEND_PRM_MOVEDOWN"), this);
    for (auto* b : {mAdd, mRemove, mUp, mDown})
        btns->addWidget(b);
    left->addLayout(btns);
    body->addLayout(left);
    connect(mAdd, &QPushButton::clicked, this, &LayerPropertiesDialog::addSection);
    connect(mRemove, &QPushButton::clicked, this, &LayerPropertiesDialog::removeSection);
    connect(mUp, &QPushButton::clicked, this, [this] { moveSection(-1); });
    connect(mDown, &QPushButton::clicked, this, [this] { moveSection(1); });
    // Clearing and refilling the list in refreshList changes the current row too. Without the
    // mLoading test those changes would switch sections in the middle of the rebuild; a row of -1
    // means that nothing is selected.
    connect(mList, &QListWidget::currentRowChanged, this, [this](int r) {
        if (!mLoading && r >= 0) setCurrentSection(r);
    });

    auto* tabs = new QTabWidget(this);
    body->addWidget(tabs, 1);
    // A QSpinBox holds its value within lo and hi, so these ranges also bound what loadSection can
    // show and storeSection can save.
    auto spin = [this](int lo, int hi) {
        auto* s = new QSpinBox(this);
        s->setRange(lo, hi);
        return s;
    };
    // Serves both the line pattern and the area outline pattern. An item's position is cast
    // straight to LinePattern and back, so the order of the keys must match the values of that
    // enum.
    auto lineCombo = [this] {
        auto* c = new QComboBox(this);
        for (const char* k : {"GIS_RS_LEGEND_PRM_PEN_SOLID", "GIS_RS_LEGEND_PRM_PEN_CLEAR",
                              "GIS_RS_LEGEND_PRM_PEN_DASH", "GIS_RS_LEGEND_PRM_PEN_DOT",
                              "GIS_RS_LEGEND_PRM_PEN_DASHDOT", "GIS_RS_LEGEND_PRM_PEN_DASHDOTDOT"})
            c->addItem(t(k));
        return c;
    };

    // general
    auto* gen = new QWidget(this);
    auto* gf = new QFormLayout(gen);
    mCaption = new QLineEdit(gen);
    mQuery = new QLineEdit(gen);
    mError = new QLabel(gen);
    mError->setStyleSheet(QStringLiteral("color: #b00000"));
    mError->setWordWrap(true);
    mVisible = new QCheckBox(t("GIS_RS_LEGEND_PRM_VISIBLE"), gen);
    mMinScale = new QLineEdit(gen);
    mMaxScale = new QLineEdit(gen);
    mMinScale->setPlaceholderText(QStringLiteral("1:N"));
    mMaxScale->setPlaceholderText(QStringLiteral("1:N"));
    mTransparency = spin(0, 100);
    // Transparency belongs to the layer and not to a section, so it is set once here, left alone
    // when sections change, and written back in accept.
    mTransparency->setValue(mLayer->transparency());
    gf->addRow(t("GIS_RS_LEGEND_PRM_CAPTION"), mCaption);
    gf->addRow(t("GIS_RS_LEGEND_PRM_QUERY"), mQuery);
    gf->addRow(QString(), mError);
    gf->addRow(QString(), mVisible);
    gf->addRow(t("GIS_RS_LEGEND_PRM_MINSCALE") + QStringLiteral(" 1:"), mMinScale);
    gf->addRow(t("GIS_RS_LEGEND_PRM_MAXSCALE") + QStringLiteral(" 1:"), mMaxScale);
    gf->addRow(t("GIS_RS_LEGEND_PRM_TRANSPARENCY"), mTransparency);
    tabs->addTab(gen, t("GIS_RS_LEGEND_PRM_GENERAL"));
    // textChanged also fires when loadSection sets the text, so the message follows the section
    // shown as well as the typing.
    connect(mQuery, &QLineEdit::textChanged, this, &LayerPropertiesDialog::checkQuery);
    // textEdited fires for typing only. With textChanged, the caption set at the start of
    // loadSection would store the editors while most still held the previous section's values,
    // overwriting the new section with them.
    connect(mCaption, &QLineEdit::textEdited, this, [this] {
        storeSection();
        refreshList();
    });

    // line
    auto* line = new QWidget(this);
    auto* lf = new QFormLayout(line);
    mLineColor = new ColorButton(line);
    mLinePattern = lineCombo();
    mLineWidth = spin(0, 50);
    mLineOutlineColor = new ColorButton(line);
    mLineOutlineWidth = spin(0, 50);
    mLineLegend = new QCheckBox(t("GIS_RS_LEGEND_PRM_SHOWLEGEND"), line);
    lf->addRow(t("GIS_RS_LEGEND_PRM_COLOR"), mLineColor);
    lf->addRow(t("GIS_RS_LEGEND_PRM_PATTERN"), mLinePattern);
    lf->addRow(t("GIS_RS_LEGEND_PRM_WIDTH"), mLineWidth);
    lf->addRow(t("GIS_RS_LEGEND_PRM_OUTLINECOLOR"), mLineOutlineColor);
    lf->addRow(t("GIS_RS_LEGEND_PRM_OUTLINEWIDTH"), mLineOutlineWidth);
    lf->addRow(QString(), mLineLegend);
    tabs->addTab(line, t("GIS_RS_LEGEND_PRM_LINE"));

    // area
    auto* area = new QWidget(this);
    auto* af = new QFormLayout(area);
    mAreaColor = new ColorButton(area);
    mAreaPattern = new QComboBox(area);
    // As with the line patterns, the item position is the AreaPattern value, so new entries must
    // keep both in the same order.
    for (const char* k : {"GIS_RS_LEGEND_PRM_BRUSH_SOLID", "GIS_RS_LEGEND_PRM_BRUSH_CLEAR",
                          "GIS_RS_LEGEND_PRM_BRUSH_HORIZONTAL", "GIS_RS_LEGEND_PRM_BRUSH_VERTICAL",
                          "GIS_RS_LEGEND_PRM_BRUSH_FDIAGONAL", "GIS_RS_LEGEND_PRM_BRUSH_BDIAGONAL",
                          "GIS_RS_LEGEND_PRM_BRUSH_CROSS", "GIS_RS_LEGEND_PRM_BRUSH_DIAGCROSS"})
        mAreaPattern->addItem(t(k));
    mAreaOutlineColor = new ColorButton(area);
    mAreaOutlinePattern = lineCombo();
    mAreaOutlineWidth = spin(0, 50);
    mAreaLegend = new QCheckBox(t("GIS_RS_LEGEND_PRM_SHOWLEGEND"), area);
    af->addRow(t("GIS_RS_LEGEND_PRM_COLOR"), mAreaColor);
    af->addRow(t("GIS_RS_LEGEND_PRM_PATTERN"), mAreaPattern);
    af->addRow(t("GIS_RS_LEGEND_PRM_OUTLINECOLOR"), mAreaOutlineColor);
    af->addRow(t("GIS_RS_LEGEND_PRM_OUTLINEPATTERN"), mAreaOutlinePattern);
    af->addRow(t("GIS_RS_LEGEND_PRM_OUTLINEWIDTH"), mAreaOutlineWidth);
    af->addRow(QString(), mAreaLegend);
    tabs->addTab(area, t("GIS_RS_LEGEND_PRM_AREA"));

    // marker
    auto* marker = new QWidget(this);
    auto* mf = new QFormLayout(marker);
    mMarkerColor = new ColorButton(marker);
    mMarkerOutlineColor = new ColorButton(marker);
    mMarkerStyle = new QComboBox(marker);
    // The position in this list is cast to MarkerStyle when stored.
    for (const char* k : {"GIS_RS_LEGEND_PRM_MARKER_BOX", "GIS_RS_LEGEND_PRM_MARKER_CIRCLE",
                          "GIS_RS_LEGEND_PRM_MARKER_CROSS", "GIS_RS_LEGEND_PRM_MARKER_DIAGCROSS",
                          "GIS_RS_LEGEND_PRM_MARKER_TRIANGLEUP", "GIS_RS_LEGEND_PRM_MARKER_TRIANGLEDOWN"})
        mMarkerStyle->addItem(t(k));
    mMarkerSize = spin(0, 100);
    mMarkerLegend = new QCheckBox(t("GIS_RS_LEGEND_PRM_SHOWLEGEND"), marker);
    mf->addRow(t("GIS_RS_LEGEND_PRM_COLOR"), mMarkerColor);
    mf->addRow(t("GIS_RS_LEGEND_PRM_OUTLINECOLOR"), mMarkerOutlineColor);
    mf->addRow(t("GIS_RS_LEGEND_PRM_STYLE"), mMarkerStyle);
    mf->addRow(t("GIS_RS_LEGEND_PRM_SIZE"), mMarkerSize);
    mf->addRow(QString(), mMarkerLegend);
    tabs->addTab(marker, t("GIS_RS_LEGEND_PRM_MARKER"));

    // label
    auto* label = new QWidget(this);
    auto* bf = new QFormLayout(label);
    mLabelField = new QComboBox(label);
    // The blank entry at index 0 stands for no label field, and loadSection falls back on it.
    mLabelField->addItem(QString());
    for (const Field& f : mLayer->fields())
        mLabelField->addItem(f.name);
    mLabelColor = new ColorButton(label);
    mLabelSize = spin(1, 72);
    mLabelWidth = spin(0, 1000);
    mLabelPosition = new QComboBox(label);
    // The position in this list is cast to LabelPosition when stored.
    for (const char* k : {"GIS_RS_LEGEND_PRM_LABEL_UPRIGHT", "GIS_RS_LEGEND_PRM_LABEL_UPCENTER",
                          "GIS_RS_LEGEND_PRM_LABEL_MIDDLERIGHT", "GIS_RS_LEGEND_PRM_LABEL_MIDDLECENTER",
                          "GIS_RS_LEGEND_PRM_LABEL_DOWNCENTER"})
        mLabelPosition->addItem(t(k));
    mLabelVisible = new QCheckBox(t("GIS_RS_LEGEND_PRM_VISIBLE"), label);
    bf->addRow(t("GIS_RS_LEGEND_PRM_FIELD"), mLabelField);
    bf->addRow(t("GIS_RS_LEGEND_PRM_COLOR"), mLabelColor);
    bf->addRow(t("GIS_RS_LEGEND_PRM_FONTSIZE"), mLabelSize);
    bf->addRow(t("GIS_RS_LEGEND_PRM_WIDTH"), mLabelWidth);
    bf->addRow(t("GIS_RS_LEGEND_PRM_POSITION"), mLabelPosition);
    bf->addRow(QString(), mLabelVisible);
    tabs->addTab(label, t("GIS_RS_LEGEND_PRM_LABEL"));
    // every tab's title in sight, none behind scroll arrows
    tabs->setUsesScrollButtons(false);

    auto* box = new QDialogButtonBox(this);
    box->addButton(t("GIS_RS_BTN_OK"), QDialogButtonBox::AcceptRole)->setDefault(true);
    box->addButton(t("GIS_RS_BTN_CANCEL"), QDialogButtonBox::RejectRole);
    // Leads to the accept below, which may return without closing the dialog when a query does not
    // parse.
    connect(box, &QDialogButtonBox::accepted, this, &LayerPropertiesDialog::accept);
    connect(box, &QDialogButtonBox::rejected, this, &LayerPropertiesDialog::reject);
    root->addWidget(box);
}

// Rebuilds the list from mSections and selects mCurrent, which must already be a valid index. It
// has to be called after any change to the number, order, captions or choice of sections, since
// the list keeps no link to them.
void LayerPropertiesDialog::refreshList() {
    mLoading = true;
    mList->clear();
    for (std::size_t i = 0; i < mSections.size(); ++i) {
        const Section& s = mSections[i];
        // A section without a caption is shown by its place, counted from 1, so the name changes
        // as it moves: index 2 gets the number 3.
        mList->addItem(s.caption.isEmpty()
                           ? QStringLiteral("%1 %2").arg(t("GIS_RS_LEGEND_PRM_SECTION")).arg(i + 1)
                           : s.caption);
    }
    mList->setCurrentRow(mCurrent);
    mRemove->setEnabled(mSections.size() > 1); // the first section always exists
    mUp->setEnabled(mCurrent > 0);
    // With three sections and mCurrent 2, 2 + 1 < 3 fails and the last section cannot go further
    // down.
    mDown->setEnabled(mCurrent + 1 < int(mSections.size()));
    mLoading = false;
}

// Switches the editors to another section. An index out of range is ignored, and choosing the
// current section again reloads it without storing, so a caller that wants to keep pending edits
// stores them first.
void LayerPropertiesDialog::setCurrentSection(int i) {
    if (i < 0 || i >= int(mSections.size())) return;
    // storeSection writes to mSections[mCurrent], so it must run while mCurrent still names the
    // section being left.
    if (!mLoading && i != mCurrent) storeSection();
    mCurrent = i;
    loadSection();
    refreshList();
}

// Fills every section editor from mSections[mCurrent], replacing whatever was in them. Each field
// set here needs its counterpart in storeSection, or edits to it are lost.
void LayerPropertiesDialog::loadSection() {
    mLoading = true;
    const Section& s = mSections[std::size_t(mCurrent)];
    mCaption->setText(s.caption);
    mQuery->setText(s.query);
    mVisible->setChecked(s.visible);
    mMinScale->setText(scaleToText(s.maxScale, true)); // the smallest denominator is the largest scale
    mMaxScale->setText(scaleToText(s.minScale, false));
    mLineColor->setColor(s.line.color);
    mLinePattern->setCurrentIndex(int(s.line.pattern));
    mLineWidth->setValue(s.line.width);
    mLineOutlineColor->setColor(s.line.outlineColor);
    mLineOutlineWidth->setValue(s.line.outlineWidth);
    mLineLegend->setChecked(s.line.showLegend);
    mAreaColor->setColor(s.area.color);
    mAreaPattern->setCurrentIndex(int(s.area.pattern));
    mAreaOutlineColor->setColor(s.area.outlineColor);
    mAreaOutlinePattern->setCurrentIndex(int(s.area.outlinePattern));
    mAreaOutlineWidth->setValue(s.area.outlineWidth);
    mAreaLegend->setChecked(s.area.showLegend);
    mMarkerColor->setColor(s.marker.color);
    mMarkerOutlineColor->setColor(s.marker.outlineColor);
    mMarkerStyle->setCurrentIndex(int(s.marker.style));
    mMarkerSize->setValue(s.marker.size);
    mMarkerLegend->setChecked(s.marker.showLegend);
    // MatchFixedString ignores case, so a stored "name" finds the field "NAME", and the next
    // storeSection saves the spelling of the list.
    int f = mLabelField->findText(s.label.field, Qt::MatchFixedString);
    if (f < 0 && !s.label.field.isEmpty()) {
        // A field name that the layer does not have is added as an entry, so that storeSection
        // writes it back instead of replacing it with blank. The entry stays in the list for the
        // other sections.
        mLabelField->addItem(s.label.field);
        f = mLabelField->count() - 1;
    }
    mLabelField->setCurrentIndex(std::max(0, f));
    mLabelColor->setColor(s.label.color);
    mLabelSize->setValue(s.label.fontSize);
    mLabelWidth->setValue(s.label.width);
    mLabelPosition->setCurrentIndex(int(s.label.position));
    mLabelVisible->setChecked(s.label.visible);
    mLoading = false;
    // Setting a text equal to the old one emits no textChanged, so the message is brought up to
    // date here explicitly.
    checkQuery();
}

// Copies the editors into mSections[mCurrent], which must still be the section they were loaded
// from. The query is taken as typed, even if it does not parse; accept rejects it later.
void LayerPropertiesDialog::storeSection() {
    Section& s = mSections[std::size_t(mCurrent)];
    s.caption = mCaption->text();
    s.query = mQuery->text();
    s.visible = mVisible->isChecked();
    double v = 0;
    // The limits cross over because a small denominator is a large fraction: "1:1000" in mMinScale
    // gives a maxScale of 0.001, and "1:10000" in mMaxScale a minScale of 0.0001. Text that cannot
    // be read leaves the section's earlier limit in place.
    if (textToScale(mMinScale->text(), true, &v)) s.maxScale = v;
    if (textToScale(mMaxScale->text(), false, &v)) s.minScale = v;
    s.line.color = mLineColor->color();
    s.line.pattern = LinePattern(mLinePattern->currentIndex());
    s.line.width = mLineWidth->value();
    s.line.outlineColor = mLineOutlineColor->color();
    s.line.outlineWidth = mLineOutlineWidth->value();
    s.line.showLegend = mLineLegend->isChecked();
    s.area.color = mAreaColor->color();
    s.area.pattern = AreaPattern(mAreaPattern->currentIndex());
    s.area.outlineColor = mAreaOutlineColor->color();
    s.area.outlinePattern = LinePattern(mAreaOutlinePattern->currentIndex());
    s.area.outlineWidth = mAreaOutlineWidth->value();
    s.area.showLegend = mAreaLegend->isChecked();
    s.marker.color = mMarkerColor->color();
    s.marker.outlineColor = mMarkerOutlineColor->color();
    s.marker.style = MarkerStyle(mMarkerStyle->currentIndex());
    s.marker.size = mMarkerSize->value();
    s.marker.showLegend = mMarkerLegend->isChecked();
    s.label.field = mLabelField->currentText();
    s.label.color = mLabelColor->color();
    s.label.fontSize = mLabelSize->value();
    s.label.width = mLabelWidth->value();
    s.label.position = LabelPosition(mLabelPosition->currentIndex());
    s.label.visible = mLabelVisible->isChecked();
}

// Only reports: a query that does not parse shows its message under the field, but the user can go
// on editing and change sections.
void LayerPropertiesDialog::checkQuery() {
    if (const Result<Query> parsed = Query::parse(mQuery->text()); parsed.hasValue())
        mError->clear();
    else
        mError->setText(parsed.message());
}

void LayerPropertiesDialog::addSection() {
    // Done before the copy is taken, so that edits still in the widgets reach both the current
    // section and the new one.
    storeSection();
    // a new section starts as a copy of the current one, below it
    Section s = mSections[std::size_t(mCurrent)];
    // Without a caption of its own the new section is listed by number and cannot be mistaken for
    // its source.
    s.caption.clear();
    s.query.clear();
    // With mCurrent 0 of two sections, the copy lands at index 1 and the former second section
    // moves to 2.
    mSections.insert(mSections.begin() + mCurrent + 1, s);
    mLoading = true;
    mCurrent = mCurrent + 1;
    mLoading = false;
    loadSection();
    refreshList();
}

void LayerPropertiesDialog::removeSection() {
    if (mSections.size() <= 1) return;
    // The editors are not stored first, because what they hold belongs to the section being
    // erased.
    mSections.erase(mSections.begin() + mCurrent);
    // The next section slides into the freed index. If the last was erased there is none: removing
    // index 2 of three leaves two sections, and min(2, 1) selects index 1. Assigning mCurrent
    // directly, and not through setCurrentSection, keeps the erased section's values from being
    // stored over a neighbour.
    mCurrent = std::min(mCurrent, int(mSections.size()) - 1);
    loadSection();
    refreshList();
}

// Swaps the current section with its neighbour, above for -1 and below for 1, and keeps it
// selected at its new place. A move past either end does nothing.
void LayerPropertiesDialog::moveSection(int delta) {
    const int to = mCurrent + delta;
    if (to < 0 || to >= int(mSections.size())) return;
    // Must come before the swap; afterwards mCurrent would index the neighbour, and the edits
    // would overwrite it.
    storeSection();
    std::swap(mSections[std::size_t(mCurrent)], mSections[std::size_t(to)]);
    mCurrent = to;
    loadSection();
    refreshList();
}

// Checks everything before writing anything, so a query that does not parse leaves the layer as it
// was and the dialog open.
void LayerPropertiesDialog::accept() {
    storeSection();
    for (std::size_t i = 0; i < mSections.size(); ++i) {
        if (const Result<Query> parsed = Query::parse(mSections[i].query); !parsed.hasValue()) {
            // Shows the first section whose query failed, which may not be the one being edited.
            // Its editors are loaded before the message and the focus are set.
            setCurrentSection(int(i));
            mError->setText(parsed.message());
            mQuery->setFocus();
            return;
        }
    }
    // Replaces the whole section list, so deletions and the new order take effect as well.
    // sectionsChanged follows because the assignment goes straight into the layer's own list.
    mLayer->sections() = mSections;
    mLayer->sectionsChanged();
    mLayer->setTransparency(mTransparency->value());
    // The model is optional; with one given, it is told only after sections and transparency are
    // both in place.
    if (mModel) mModel->notifyLayerChanged(mLayer);
    // Ends exec with Accepted, the result that edit turns into true.
    QDialog::accept();
}

} // namespace gis
