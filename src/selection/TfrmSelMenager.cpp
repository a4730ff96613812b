/*
 * Lists the selected objects of one map layer and steps the map from one to the next. Control runs
 * from setPGIS, which binds the viewer and fills the layer box, through setCurentLayerName or the
 * user's choice, to FillSelectionList, which builds one SelectionListing and takes the rows, the
 * sums and the zoom extent from it. The row picked in the list is the state the buttons share: its
 * text is parsed back into an object uid, and the shape is fetched from the layer again at each
 * step. setPGIS has to come before setCurentLayerName, because the name is looked up in the box
 * that setPGIS fills.
 */
#include "selection/TfrmSelMenager.h"

#include "gis/MapModel.h"
#include "gis/VectorLayer.h"
#include "gisui/MapViewer.h"
#include "selection/SelectionListModel.h"
#include "selection/TfrmInfoOb.h"

#include <QComboBox>
#include <QFile>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

using namespace gis;

namespace trakvis {

namespace {

// Goes from the last index down, so layers 0, 1, 2 are listed as 2, 1, 0. A null viewer, or one
// without a model, gives an empty list.
std::vector<VectorLayer*> listedLayers(const MapViewer* viewer) {
    std::vector<VectorLayer*> out;
    if (!viewer || !viewer->model()) return out;
    const MapModel& m = *viewer->model();
    for (int i = m.count() - 1; i >= 0; --i)
        if (!m.at(i)->isInternal()) out.push_back(m.at(i));
    return out;
}

QLabel* navyLabel(const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setStyleSheet(QStringLiteral("color: navy;"));
    return l;
}

} // namespace

TfrmSelMenager::TfrmSelMenager(QWidget* parent)
    : TFormPosition(parent, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowCloseButtonHint |
                                Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint) {
    // openFromAction and showAfterSearch ignore the result of `new` and find the window through
    // sInstance, so it has to be set here.
    sInstance = this;
    setObjectName(QStringLiteral("frmSelMenager"));
    setWindowTitle(QStringLiteral("Menadżer selekcji"));
    // Closing deletes the window, and sInstance, a QPointer, then becomes null by itself; the next
    // opening therefore builds a new window.
    setAttribute(Qt::WA_DeleteOnClose);
    setMinimumSize(189, 200);
    resize(234, 379);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(4, 4, 4, 4);
    auto* top = new QGridLayout;
    mCbLayers = new QComboBox(this);
    mCbLayers->setObjectName(QStringLiteral("cbLayers"));
    mCbFields = new QComboBox(this);
    mCbFields->setObjectName(QStringLiteral("cbFields"));
    top->addWidget(new QLabel(QStringLiteral("Warstwa:"), this), 0, 0);
    top->addWidget(mCbLayers, 0, 1);
    top->addWidget(new QLabel(QStringLiteral("Pole:"), this), 1, 0);
    top->addWidget(mCbFields, 1, 1);
    top->setColumnStretch(1, 1);
    root->addLayout(top);

    mTabs = new QTabWidget(this);
    mModel = new SelectionListModel(this);
    mList = new QListView(mTabs);
    mList->setObjectName(QStringLiteral("ListBox1"));
    mList->setModel(mModel);
    mList->setUniformItemSizes(true); // no per-row measuring: long lists show at once
    mList->setSelectionMode(QAbstractItemView::SingleSelection);
    mList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    mTabs->addTab(mList, QStringLiteral("Dane"));
    auto* geom = new QWidget(mTabs);
    auto* g = new QGridLayout(geom);
    mEdCount = navyLabel(QStringLiteral("0"), geom);
    mEdCount->setObjectName(QStringLiteral("edCount"));
    mEdArea = navyLabel(QStringLiteral("0,00"), geom);
    mEdArea->setObjectName(QStringLiteral("edArea"));
    mEdDist = navyLabel(QStringLiteral("0,00"), geom);
    mEdDist->setObjectName(QStringLiteral("edDist"));
    g->addWidget(navyLabel(QStringLiteral("W selekcji: "), geom), 0, 0);
    g->addWidget(mEdCount, 0, 1);
    g->addWidget(navyLabel(QStringLiteral("Powierzchnia:"), geom), 1, 0);
    g->addWidget(mEdArea, 1, 1);
    g->addWidget(navyLabel(QStringLiteral("[ar]"), geom), 1, 2);
    g->addWidget(navyLabel(QStringLiteral("Długość:"), geom), 2, 0);
    g->addWidget(mEdDist, 2, 1);
    g->addWidget(navyLabel(QStringLiteral("[m]"), geom), 2, 2);
    g->setRowStretch(3, 1);
    g->setColumnStretch(1, 1);
    mTabs->addTab(geom, QStringLiteral("Geometria"));
    root->addWidget(mTabs, 1);

    auto* bottom = new QHBoxLayout;
    bottom->setSpacing(1);
    auto button = [&](const QString& text, const QString& hint, const char* name) {
        auto* b = new QPushButton(text, this);
        b->setToolTip(hint);
        b->setObjectName(QLatin1String(name));
        // Push buttons in a dialog are auto-default unless told otherwise, and Enter would then
        // press one of them.
        b->setAutoDefault(false);
        b->setFixedWidth(b->fontMetrics().horizontalAdvance(text) + 16);
        bottom->addWidget(b);
        return b;
    };
    mBtnPrior = button(QStringLiteral("<<"), QStringLiteral("Poprzedni"), "btnPrior");
    mBtnNext = button(QStringLiteral(">>"), QStringLiteral("Następny"), "btnNext");
    mBtnZoomTo = button(QStringLiteral("Powieksz"),
                        QStringLiteral("Powiększ do wszystkich obiektów w selekcji"), "btnZoomTo");
    mBtnInfo = new QToolButton(this);
    mBtnInfo->setObjectName(QStringLiteral("sbtnInfoObj"));
    mBtnInfo->setToolTip(QStringLiteral("Informacja o obiekcie"));
    // the picture of the information tool, where the program's pictures are linked in
    const QString picture = QStringLiteral(":/icons/15.svg");
    if (QFile::exists(picture))
        mBtnInfo->setIcon(QIcon(picture));
    else
        mBtnInfo->setText(QStringLiteral("i"));
    bottom->addWidget(mBtnInfo);
    bottom->addStretch(1);
    mBtnClose = button(QStringLiteral("Zamknij"), QString(), "btnClose");
    root->addLayout(bottom);

    // `activated` comes from a user's choice and not from setCurrentIndex, so filling the boxes in
    // code does not start another refill. Choosing a layer passes no field and so resets the field
    // box; choosing a field keeps it.
    connect(mCbLayers, &QComboBox::activated, this, [this] { FillSelectionList(); });
    connect(mCbFields, &QComboBox::activated, this, [this] { FillSelectionList(mCbFields->currentText()); });
    connect(mList, &QListView::clicked, this, [this] {
        if (chosenRow() >= 0) goToListedObject();
    });
    connect(mBtnPrior, &QPushButton::clicked, this, &TfrmSelMenager::btnPriorClick);
    connect(mBtnNext, &QPushButton::clicked, this, &TfrmSelMenager::btnNextClick);
    connect(mBtnZoomTo, &QPushButton::clicked, this, &TfrmSelMenager::btnZoomToClick);
    connect(mBtnInfo, &QToolButton::clicked, this, &TfrmSelMenager::sbtnInfoObjClick);
    connect(mBtnClose, &QPushButton::clicked, this, &QDialog::close);
}

TfrmSelMenager::~TfrmSelMenager() {
    // give the information window back before this window's children go
    if (mLentInfo && mLentInfo->parentWidget() == this) {
        mLentInfo->hide();
        // The flags are passed again because setParent without them resets them and would turn the
        // window into an embedded child. If the former owner has been destroyed meanwhile,
        // mInfoOwner is null and the window is left without a parent.
        mLentInfo->setParent(mInfoOwner, mLentInfo->windowFlags());
    }
}

void TfrmSelMenager::openFromAction(MapViewer& viewer, const VectorLayer* currentLayer, QWidget* owner) {
    if (sInstance && sInstance->isVisible()) {
        sInstance->setPGIS(&viewer);
        if (currentLayer) sInstance->setCurentLayerName(currentLayer->name());
        sInstance->raise();
        sInstance->activateWindow();
        return;
    }
    if (!sInstance) new TfrmSelMenager(owner); // owned by `owner`, freed on closing
    QPointer<TfrmSelMenager> w = sInstance;
    w->setPGIS(&viewer);
    if (currentLayer) w->setCurentLayerName(currentLayer->name());
    // With WA_DeleteOnClose the window is deleted as exec() returns, so nothing may use it after
    // this call.
    w->exec();
}

TfrmSelMenager* TfrmSelMenager::showAfterSearch(MapViewer& viewer, const QString& layerName) {
    if (!sInstance) new TfrmSelMenager(nullptr); // freed on closing (WA_DeleteOnClose)
    TfrmSelMenager* w = sInstance;
    w->setPGIS(&viewer);
    w->setCurentLayerName(layerName);
    // show() returns at once, unlike exec(), so the caller goes on running; a window that is
    // already open is just refilled and raised.
    if (!w->isVisible()) w->show();
    w->raise();
    return w;
}

void TfrmSelMenager::setPGIS(MapViewer* viewer) {
    // Drops the connection made by the previous call. Without this, calling again for the same
    // model would add a second removal handler.
    if (mViewer && mViewer->model()) disconnect(mViewer->model(), nullptr, this, nullptr);
    mViewer = viewer;
    mCbLayers->clear();
    for (VectorLayer* l : listedLayers(viewer))
        mCbLayers->addItem(l->name());
    // A combo box makes its first added item current. Clearing that keeps it from naming a layer
    // whose objects have not been listed.
    mCbLayers->setCurrentIndex(-1);
    // mLayer is a bare pointer, so it must be nulled before the layer goes; goToListedObject and
    // sbtnInfoObjClick test it before use.
    if (viewer && viewer->model())
        connect(viewer->model(), &MapModel::layerAboutToBeRemoved, this, [this](VectorLayer* l) {
            if (l != mLayer) return;
            mModel->setListing({});
            mLayer = nullptr;
        });
}

// A name that is not in the box, such as that of an internal layer, changes nothing.
// FillSelectionList is called explicitly because setCurrentIndex does not emit `activated`.
void TfrmSelMenager::setCurentLayerName(const QString& name) {
    const int i = mCbLayers->findText(name, Qt::MatchFixedString); // letter case ignored
    if (i < 0) return;
    mCbLayers->setCurrentIndex(i);
    FillSelectionList();
}

void TfrmSelMenager::FillSelectionList(const std::optional<QString>& field) {
    if (!mViewer || !mViewer->model()) return;
    VectorLayer* layer = mViewer->model()->layer(mCbLayers->currentText());
    if (!layer) return;
    mLayer = layer;
    // Without a field the box is rebuilt from the layer and left with no choice; with one it must
    // stay as it is, since chosenUid reads it later to interpret the rows.
    if (!field) {
        mCbFields->clear();
        for (const Field& f : layer->fields())
            mCbFields->addItem(f.name);
        mCbFields->setCurrentIndex(-1);
    }
    const int fieldIndex = field ? layer->findField(*field) : -1;
    SelectionListing listing(*layer, fieldIndex);
    mSelectionExtent = listing.extent();
    mEdCount->setText(QString::number(listing.count()));
    // One are is 100 square metres, so a sum of 2500 is shown as 25 ar.
    mEdArea->setText(formatTwoDecimals(listing.areaSum() / 100));
    mEdDist->setText(formatTwoDecimals(listing.lengthSum()));
    // The listing is moved from here, so its extent, count and sums have to be read before this
    // line.
    mModel->setListing(std::move(listing));
}

QString TfrmSelMenager::countText() const {
    return mEdCount->text();
}
QString TfrmSelMenager::areaText() const {
    return mEdArea->text();
}
QString TfrmSelMenager::lengthText() const {
    return mEdDist->text();
}

// The current index alone is not enough: it can remain while its row is no longer selected. Such a
// row counts as not chosen, and the result is -1.
int TfrmSelMenager::chosenRow() const {
    const QModelIndex i = mList->currentIndex();
    return i.isValid() && mList->selectionModel()->isSelected(i) ? i.row() : -1;
}

// In a single-selection list setCurrentIndex also selects the row, which is what lets chosenRow
// find it afterwards. Callers check that the row exists.
void TfrmSelMenager::chooseRow(int row) {
    const QModelIndex i = mModel->index(row);
    mList->setCurrentIndex(i);
    mList->scrollTo(i);
}

std::optional<std::int64_t> TfrmSelMenager::chosenUid() const {
    const int row = chosenRow();
    if (row < 0) return std::nullopt;
    const QString line = mModel->data(mModel->index(row)).toString();
    // The second argument says whether a field is chosen, so it has to agree with the field the
    // listing was built with; otherwise the row text would be read in the wrong form.
    return uidOfLine(line, mCbFields->currentIndex() >= 0 && !mCbFields->currentText().isEmpty());
}

// Leaves the map as it is when no row is chosen, the row gives no uid, the layer or viewer is
// gone, or the layer no longer has the object.
void TfrmSelMenager::goToListedObject() {
    const auto uid = chosenUid();
    if (!uid || !mLayer || !mViewer) return;
    const Shape s = mLayer->shapeByUid(*uid);
    if (!s) return;
    mCurrentUid = *uid;
    mViewer->setVisibleExtent(s.extent().grown(50));
    // The map is moved and redrawn first, so that the flash falls on the new view.
    mViewer->redraw();
    mViewer->flashShape(s, 1, 100);
}

void TfrmSelMenager::btnPriorClick() {
    const int row = chosenRow();
    // Covers both no chosen row (-1) and the first row (0).
    if (row <= 0) return;
    chooseRow(row - 1);
    goToListedObject();
}

// With three rows and none chosen, repeated clicks go to rows 0, 1 and 2; a further click does
// nothing, not even a new flash.
void TfrmSelMenager::btnNextClick() {
    const int n = mModel->rowCount();
    if (n == 0) return;
    const int row = chosenRow();
    if (row < 0)
        chooseRow(0);
    else if (row < n - 1)
        chooseRow(row + 1);
    else
        return;
    goToListedObject();
}

// Uses the extent stored when the list was last filled, without widening it, so it matches the
// listed rows even if the layer's selection has changed since.
void TfrmSelMenager::btnZoomToClick() {
    if (mModel->rowCount() == 0 || !mViewer) return;
    mViewer->setVisibleExtent(mSelectionExtent);
    mViewer->redraw();
}

void TfrmSelMenager::sbtnInfoObjClick() {
    if (mModel->rowCount() == 0 || !mLayer) return;
    const auto uid = chosenUid();
    if (!uid) return;
    const Shape s = mLayer->shapeByUid(*uid);
    if (!s) return;
    TfrmInfoOb* ob = TfrmInfoOb::instance();
    // A modal window (this one from the main window's action, or the search
    // dialog) blocks the main window's other windows: while this window is
    // open the information window is its child, so it takes input.
    if (ob->parentWidget() != this) {
        // The owner is recorded just when the window is not yet a child of this one. On a second
        // click it would otherwise record this window as the owner, and the destructor would hand
        // the information window back to the window being destroyed.
        mInfoOwner = ob->parentWidget();
        mLentInfo = ob;
        ob->setParent(this, ob->windowFlags());
    }
    ob->ShowObjectInfo(s);
}

void TfrmSelMenager::showEvent(QShowEvent* e) {
    TFormPosition::showEvent(e);
    if (const QScreen* screen = this->screen()) {
        const QRect a = screen->geometry();
        // Puts the frame against the right edge of the screen and keeps the height set before.
        // QRect::right() is the last pixel inside, hence the + 1: on a screen from 0 to 1919, a
        // frame 240 wide goes to x = 1680.
        move(a.right() + 1 - frameGeometry().width(), y());
    }
}

} // namespace trakvis
