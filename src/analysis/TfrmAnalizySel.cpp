/*
 * Builds a fixed-size dialog, fills its lists from a map and turns the user's choices into the
 * settings of one analysis run. FillLayerLists stores the map and has to come before any choice; a
 * choice in cbLayer1 then leads through cbLayer1Change, which resets the layer ticks, the report
 * fields and the run button, to chlbLayersClickCheck, which recounts the selected objects.
 * bbtnRunClick checks the choice, starts the run guard and calls runAnalysis, which copies the
 * controls into TAnalysisSettings. The buffer width and the extent flag are also written to the
 * settings file as they change.
 */
#include "analysis/TfrmAnalizySel.h"

#include "analysis/AnalysisRun.h"
#include "analysis/AnalysisSelection.h"
#include "gis/MapModel.h"
#include "gis/UserMessages.h"
#include "ui/GaugeProgress.h"
#include "ui/MessageBoxes.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QTimer>

#include <climits>

namespace trakvis {

namespace {

// With the left margin of 5 the controls end at x = 395, inside the dialog's fixed width of 401.
constexpr int ListWidth = 390;

// The parent owns the gauge. The range of 0 to 100 means that values are percentages.
QProgressBar* makeGauge(QWidget* parent, int y) {
    auto* g = new QProgressBar(parent);
    g->setGeometry(5, y, ListWidth, 20);
    g->setRange(0, 100);
    g->setValue(0);
    g->setTextVisible(false);
    // fore colour 8573179 (red in the lowest byte) = #FBD082
    g->setStyleSheet(QStringLiteral("QProgressBar::chunk { background-color: #FBD082; }"));
    return g;
}

} // namespace

// mMessages takes its pointer from mBoxes, which works because the header declares mBoxes first
// and members are initialised in that order.
TfrmAnalizySel::TfrmAnalizySel(const QString& configPath, QWidget* parent)
    : TFormPosition(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                                Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      mSettings(configPath), mBoxes(std::make_unique<MessageBoxes>(this)), mMessages(mBoxes.get()),
      mRunGuard(new RunGuard(*this)) {
    setWindowTitle(QStringLiteral("Trakvis"));
    setFixedSize(401, 525);
    QFont f(QStringLiteral("MS Sans Serif"));
    f.setPixelSize(11);
    setFont(f);

    mControlledCaption = new QLabel(QStringLiteral("Wybierz obiekty z warstwy:"), this);
    mControlledCaption->setGeometry(5, 3, ListWidth, 14);
    cbLayer1 = new QComboBox(this);
    cbLayer1->setEditable(false);
    cbLayer1->setGeometry(5, 17, ListWidth, 21);
    mGpsLayersCaption = new QLabel(QStringLiteral("Których nie przecinają obiekty z warstw:"), this);
    mGpsLayersCaption->setGeometry(5, 41, ListWidth, 14);
    chlbLayers = new QListWidget(this);
    chlbLayers->setGeometry(5, 55, ListWidth, 185);
    chbBufor2 = new QCheckBox(QStringLiteral("Użyj bufora: [m]"), this);
    chbBufor2->setGeometry(5, 243, 120, 20);
    chbBufor2->setChecked(true);
    seBufor = new QSpinBox(this);
    seBufor->setGeometry(130, 243, 80, 20);
    seBufor->setRange(INT_MIN, INT_MAX); // no limits
    seBufor->setValue(20);
    chbSel = new QCheckBox(SelectionCaption(0), this);
    chbSel->setGeometry(5, 264, ListWidth, 17);
    chbSel->setEnabled(false);
    chbBuforExt = new QCheckBox(
        QStringLiteral("Bufor i statystyki tylko dla zasięgu warstwy kontrolowanej (mniej obiektów)"), this);
    chbBuforExt->setGeometry(5, 281, ListWidth, 17);
    // The caption was drawn for a narrow font; with a wider substitute, shrink it to fit.
    for (QFont small = chbBuforExt->font();
         chbBuforExt->sizeHint().width() > ListWidth && small.pixelSize() > 8;) {
        // One pixel less per pass, at most three passes from 11 down to 8. The font was set in
        // pixels above; for one set in points pixelSize() would be -1 and the loop would never
        // start.
        small.setPixelSize(small.pixelSize() - 1);
        chbBuforExt->setFont(small);
    }
    // If the caption is still too wide at 8 pixels, the tooltip shows it whole.
    chbBuforExt->setToolTip(chbBuforExt->text());
    mReportFieldsCaption = new QLabel(QStringLiteral("Raport - Dołącz wartości z pola:"), this);
    mReportFieldsCaption->setGeometry(5, 300, ListWidth, 14);
    chlbRaportFields = new QListWidget(this);
    chlbRaportFields->setGeometry(5, 313, ListWidth, 137);
    bufferGauge = makeGauge(this, 453);
    objectGauge = makeGauge(this, 475);
    bbtnRun = new QPushButton(QStringLiteral("Wykonaj"), this);
    // The buttons are laid out from the lists' right edge at 395: this one starts at 395 - 160 - 5
    // = 230 and ends at 310, the next runs from 315 to 395.
    bbtnRun->setGeometry(ListWidth + 5 - 2 * 80 - 5, 498, 80, 24);
    bbtnRun->setDefault(true);
    bbtClose = new QPushButton(QStringLiteral("Zamknij"), this);
    bbtClose->setGeometry(ListWidth + 5 - 80, 498, 80, 24);
    // The run works on the map and the report; it cannot be left half-way.
    mRunGuard->addButtons({bbtnRun, bbtClose});

    // A choice runs cbLayer1Change once, also when the same layer is chosen
    // again (activated alone) or the index is set by code (no activated).
    connect(cbLayer1, &QComboBox::currentIndexChanged, this, [this](int i) {
        if (i < 0) return;
        cbLayer1Change();
        // For a choice that changes the index Qt emits currentIndexChanged before activated, so
        // this flag keeps the second handler from repeating the work. It is set after
        // cbLayer1Change has returned, so a message box shown there cannot let the timer clear it
        // too early.
        mChangeHandled = true;
        // When code sets the index no activated follows; without this reset the user's next choice
        // of the same layer would be ignored.
        QTimer::singleShot(0, this, [this] { mChangeHandled = false; });
    });
    connect(cbLayer1, &QComboBox::activated, this, [this](int i) {
        if (i >= 0 && !mChangeHandled) cbLayer1Change();
        mChangeHandled = false;
    });
    connect(chlbLayers, &QListWidget::itemChanged, this, [this] { chlbLayersClickCheck(); });
    connect(chbBuforExt, &QCheckBox::toggled, this, [this] { chbBuforExtClick(); });
    connect(seBufor, &QSpinBox::valueChanged, this, [this] { seBuforChange(); });
    connect(bbtnRun, &QPushButton::clicked, this, [this] { bbtnRunClick(); });
    connect(bbtClose, &QPushButton::clicked, this, [this] { bbtCloseClick(); });
    // Centred on the screen, not over the owner (a moved window keeps its place on show).
    if (const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    // Comes last because it needs the controls, and because a stored value then passes through the
    // handlers connected above.
    FormCreate();
}

// Defined here because deleting mBoxes needs the complete gis::UserMessages, which the header only
// declares.
TfrmAnalizySel::~TfrmAnalizySel() = default;

// The dialog lives on the heap because WA_DeleteOnClose deletes it. Once exec() has returned, dlg
// must not be used.
void TfrmAnalizySel::Open(gis::MapModel& map, const QString& configPath, QWidget* parent) {
    auto* dlg = new TfrmAnalizySel(configPath, parent);
    dlg->setAttribute(Qt::WA_DeleteOnClose);
    dlg->FillLayerLists(&map);
    dlg->exec();
}

void TfrmAnalizySel::FormCreate() {
    // A value that differs from the control's own fires its change handler,
    // which writes the same value back.
    chbBuforExt->setChecked(mSettings.buforExt());
    seBufor->setValue(mSettings.bufor());
}

// A failed write is reported but the tick stays: ExtentOnly() reads the control, so the next run
// still uses the new choice.
void TfrmAnalizySel::chbBuforExtClick() {
    if (const gis::Result<void> written = mSettings.setBuforExt(chbBuforExt->isChecked()); !written.ok())
        showMessage(written.message());
}

// A spin box reports each change while typing by default, so entering 150 into an empty field
// writes 1, 15 and 150 in turn.
void TfrmAnalizySel::seBuforChange() {
    if (const gis::Result<void> written = mSettings.setBufor(seBufor->value()); !written.ok())
        showMessage(written.message());
}

// A null map is allowed and leaves all the lists empty.
void TfrmAnalizySel::FillLayerLists(gis::MapModel* map) {
    mMap = map;
    const QStringList names = map ? AnalysisLayerNames(*map) : QStringList();
    {
        // Without the blockers each setCheckState below would trigger a recount on a half-filled
        // list.
        const QSignalBlocker b1(cbLayer1), b2(chlbLayers);
        cbLayer1->clear();
        cbLayer1->addItems(names);
        // Adding items to an empty combo box selects the first one; -1 restores "nothing chosen",
        // which ControlledLayer() reports as an empty string.
        cbLayer1->setCurrentIndex(-1);
        chlbLayers->clear();
        for (const QString& n : names) {
            auto* item = new QListWidgetItem(n, chlbLayers);
            item->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            item->setCheckState(Qt::Unchecked);
        }
    }
    chlbRaportFields->clear();
}

// Ticks the user had set in chlbLayers are replaced by the states that LayerItemStateFor gives for
// the new choice.
void TfrmAnalizySel::cbLayer1Change() {
    const QString chosen = ControlledLayer();
    {
        // Every changed tick or flag would emit itemChanged and recount the selection; the single
        // call at the end of the method does it once.
        const QSignalBlocker block(chlbLayers);
        for (int i = 0; i < chlbLayers->count(); ++i) {
            QListWidgetItem* item = chlbLayers->item(i);
            const TLayerItemState s = LayerItemStateFor(item->text(), chosen);
            item->setCheckState(s.Checked ? Qt::Checked : Qt::Unchecked);
            item->setFlags(s.Enabled ? (item->flags() | Qt::ItemIsEnabled)
                                     : (item->flags() & ~Qt::ItemIsEnabled));
        }
    }
    chlbRaportFields->clear();
    // mMap is a QPointer, so it turns null if the map is deleted; the field list then stays empty.
    const gis::VectorLayer* layer = mMap ? mMap->layer(chosen) : nullptr;
    if (layer) {
        const bool geographic = ExtentLooksGeographic(layer->extent());
        // The buffer width is entered in metres, so a layer that seems to be in degrees blocks the
        // run until another layer is chosen.
        bbtnRun->setEnabled(!geographic);
        if (geographic) showMessage(GeographicExtentMessage());
        for (const TReportFieldItem& f : ReportFieldItems(*layer)) {
            auto* item = new QListWidgetItem(f.Text, chlbRaportFields);
            Qt::ItemFlags flags = Qt::ItemIsUserCheckable | Qt::ItemIsSelectable;
            // A locked field cannot be changed by the user, yet if it is ticked
            // CheckedReportFields() still returns it.
            if (!f.Locked) flags |= Qt::ItemIsEnabled;
            item->setFlags(flags);
            item->setCheckState(f.Checked ? Qt::Checked : Qt::Unchecked);
        }
    }
    chlbLayersClickCheck();
}

// Unticks chbSel on every call, so the user has to choose it again after each change of layers.
// With two ticked layers of 3 and 4 selected objects the count is 7 and the box is enabled; with 0
// it stays disabled and OnlySelected() is false.
void TfrmAnalizySel::chlbLayersClickCheck() {
    mSelectedCount = 0;
    chbSel->setChecked(false);
    chbSel->setText(SelectionCaption(0));
    for (int i = 0; i < chlbLayers->count(); ++i) {
        const QListWidgetItem* item = chlbLayers->item(i);
        if (item->checkState() != Qt::Checked || !mMap) continue;
        if (const gis::VectorLayer* l = mMap->layer(item->text())) mSelectedCount += CountSelectedObjects(*l);
    }
    chbSel->setText(SelectionCaption(mSelectedCount));
    chbSel->setEnabled(mSelectedCount > 0);
}

QString TfrmAnalizySel::ControlledLayer() const {
    return cbLayer1->currentIndex() >= 0 ? cbLayer1->currentText() : QString();
}
int TfrmAnalizySel::BufferWidth() const {
    return seBufor->value();
}
bool TfrmAnalizySel::OnlySelected() const {
    return chbSel->isChecked();
}
bool TfrmAnalizySel::ExtentOnly() const {
    return chbBuforExt->isChecked();
}

// Fields come in list order. Each is recovered from its row's text, so the texts must keep the
// form that ReportFieldOfItem can read.
std::vector<ReportField> TfrmAnalizySel::CheckedReportFields() const {
    std::vector<ReportField> fields;
    for (int i = 0; i < chlbRaportFields->count(); ++i)
        if (chlbRaportFields->item(i)->checkState() == Qt::Checked)
            fields.push_back(ReportFieldOfItem(chlbRaportFields->item(i)->text()));
    return fields;
}

namespace {
// A busy cursor over the dialog while its run works: the run's last stretch,
// the saving of the workbook, moves no gauge. Off while the file dialog asks
// and from the run's first message on (its messages come at the end).
class BusyCursor {
public:
    explicit BusyCursor(QWidget& dialog) : mDialog(&dialog) { on(); }
    ~BusyCursor() { off(); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
    void on() {
        // Once a message has been shown, on() does nothing, so the return from the file dialog
        // cannot bring the busy cursor back.
        if (mDialog && !mSpoken) mDialog->setCursor(Qt::BusyCursor);
    }
    void off() {
        if (mDialog) mDialog->unsetCursor();
    }
    void spoken() {
        mSpoken = true;
        off();
    }

private:
    QPointer<QWidget> mDialog; // the run's events may free the dialog
    bool mSpoken = false;
};

// Restores the cursor before passing a message on, because the wrapped call may wait for the user.
// Both references must outlive this object.
class MessagesAfterBusy final : public gis::UserMessages {
public:
    MessagesAfterBusy(gis::UserMessages& messages, BusyCursor& busy) : mMessages(messages), mBusy(busy) {}
    void showMessage(const QString& text) override {
        mBusy.spoken();
        mMessages.showMessage(text);
    }
    void showError(const QString& text) override {
        mBusy.spoken();
        mMessages.showError(text);
    }
    bool askYesNo(const QString& title, const QString& text) override {
        mBusy.spoken();
        return mMessages.askYesNo(title, text);
    }

private:
    gis::UserMessages& mMessages;
    BusyCursor& mBusy;
};

struct ListItem {
    QString Name;
    bool Checked;
};
std::vector<ListItem> listItems(const QListWidget* list) {
    std::vector<ListItem> items;
    for (int i = 0; i < list->count(); ++i)
        items.push_back({list->item(i)->text(), list->item(i)->checkState() == Qt::Checked});
    return items;
}
} // namespace

void TfrmAnalizySel::bbtnRunClick() {
    if (mRunGuard->isRunning()) return;
    // An empty text means that the choice can be run.
    const QString problem = CheckAnalysisSelection(ControlledLayer(), listItems(chlbLayers));
    if (!problem.isEmpty()) {
        showMessage(problem);
        return;
    }
    // Held in a named variable so that it lasts until runAnalysis() has returned; a discarded
    // temporary would end before that call.
    auto run = mRunGuard->start();
    runAnalysis();
}

void TfrmAnalizySel::runAnalysis() {
    if (!mMap) return;
    TAnalysisSettings settings;
    settings.ControlledLayer = ControlledLayer();
    // Unticked layers are passed too, each with its flag.
    for (const ListItem& item : listItems(chlbLayers))
        settings.GpsLayers.push_back({item.Name, item.Checked});
    settings.BufferWidth = BufferWidth();
    settings.OnlySelection = OnlySelected();
    settings.ExtentOnly = ExtentOnly();
    settings.ReportFields = CheckedReportFields();
    GaugeProgress gauges(bufferGauge, objectGauge);
    // Declared before the wrapper that refers to it, so it is destroyed after it.
    BusyCursor busy(*this);
    MessagesAfterBusy messages(*mMessages, busy);
    // The callback holds busy by reference and is valid only during this call. A chooser set
    // through setReportPathChooser replaces the save dialog.
    RunAnalysis(*mMap, settings, messages, gauges, [this, &busy](const QString& proposed) {
        busy.off();
        const QString path = mChooser ? mChooser(proposed) : askReportPath(proposed);
        busy.on();
        return path;
    });
}

QString TfrmAnalizySel::askReportPath(const QString& proposedName) {
    QFileDialog dlg(this, AnalysisReport::SaveDialogTitle());
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    dlg.setNameFilter(AnalysisReport::SaveDialogFilter());
    dlg.setDefaultSuffix(QStringLiteral("xlsx"));
    dlg.selectFile(proposedName);
    // An empty path stands for a cancelled dialog.
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return {};
    return dlg.selectedFiles().constFirst();
}

// Null restores the dialog's own message boxes. A passed object must outlive its use here.
void TfrmAnalizySel::setMessages(gis::UserMessages* messages) {
    mMessages = messages ? messages : mBoxes.get();
}

void TfrmAnalizySel::showMessage(const QString& text) {
    mMessages->showMessage(text);
}

// QDialog sends both Escape and closing the window through reject(), so ignoring it keeps the
// dialog open while a run is working.
void TfrmAnalizySel::reject() {
    if (!mRunGuard->isRunning()) TFormPosition::reject();
}

} // namespace trakvis
