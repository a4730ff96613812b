/*
 * Keeps a table of one layer's attributes in a dock and links it to the map. The constructor
 * builds the grid and connects the signals; open() and refill() then put a layer into the model,
 * and clear() takes it out. A change of current cell runs chooseRow(), which finds the shape by
 * the uid in column 0 and moves the viewer to it. Signals from the map model keep the rows in step
 * with the layer or drop them.
 */
#include "app/AttributeTablePanel.h"

#include "gis/MapModel.h"
#include "gis/UserMessages.h"
#include "gis/VectorLayer.h"
#include "gisui/AttributeTableModel.h"
#include "gisui/FrozenColumnTable.h"
#include "gisui/MapViewer.h"

#include <QApplication>
#include <QDockWidget>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMainWindow>
#include <QPalette>

namespace trakvis {

namespace {

constexpr int kRowHeight = 16;
constexpr int kColumnWidth = 70;
constexpr int kUidWidth = 50;
constexpr int kDockedHeight = 80;

// Ties the wait cursor to a scope, so that each early return also restores the previous cursor; Qt
// stacks override cursors, so the calls must stay paired.
struct WaitCursor {
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

} // namespace

AttributeTablePanel::AttributeTablePanel(QDockWidget& dock, gis::MapViewer& viewer, gis::MapModel& map,
                                         gis::UserMessages& messages,
                                         std::function<gis::VectorLayer*()> currentLayer)
    : mDock(dock), mViewer(viewer), mMessages(messages), mCurrentLayer(std::move(currentLayer)) {
    mDock.setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable |
                      QDockWidget::DockWidgetFloatable);
    // The model is a child of the panel and the grid a child of the dock, so Qt deletes both with
    // their parents.
    mModel = new gis::AttributeTableModel(this);
    mGrid = new gis::FrozenColumnTable(&mDock);
    mGrid->setObjectName(QStringLiteral("GridTabela"));
    mGrid->setMinimumSize(200, 80);
    mGrid->verticalHeader()->hide();
    mGrid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // The minimum is lowered before the default is set, since a header does not make its sections
    // smaller than its minimum.
    mGrid->verticalHeader()->setMinimumSectionSize(kRowHeight);
    mGrid->verticalHeader()->setDefaultSectionSize(kRowHeight);
    mGrid->horizontalHeader()->setDefaultSectionSize(kColumnWidth);
    mGrid->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    mGrid->horizontalHeader()->setHighlightSections(false);
    // white bold captions on grey; through the palette, since a style sheet
    // slows the painting of every scroll step
    for (QHeaderView* h : {mGrid->horizontalHeader(), mGrid->frozenView()->horizontalHeader()}) {
        QPalette pal = h->palette();
        pal.setColor(QPalette::Button, QColor(128, 128, 128));
        pal.setColor(QPalette::Window, QColor(128, 128, 128));
        pal.setColor(QPalette::ButtonText, Qt::white);
        pal.setColor(QPalette::WindowText, Qt::white);
        h->setPalette(pal);
        QFont bold = h->font();
        bold.setBold(true);
        h->setFont(bold);
    }
    mGrid->setShowGrid(true);
    mGrid->setWordWrap(false);
    mGrid->setTabKeyNavigation(true);
    mGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    mGrid->setSelectionBehavior(QAbstractItemView::SelectItems);
    mGrid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                           QAbstractItemView::AnyKeyPressed);
    mGrid->setModel(mModel);
    // The frozen column is a view of its own; it needs the same row height, or its rows would
    // drift away from those of the main grid.
    mGrid->frozenView()->verticalHeader()->setMinimumSectionSize(kRowHeight);
    mGrid->frozenView()->verticalHeader()->setDefaultSectionSize(kRowHeight);
    mDock.setWidget(mGrid);

    // Must follow setModel(), which gives the view a new selection model; a connection made
    // earlier would stay on the old one.
    connect(mGrid->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& now, const QModelIndex&) {
                // The index is invalid when no cell is current any more, for example after the
                // rows were removed.
                if (!now.isValid()) return;
                mModel->setActiveRow(now.row());
                chooseRow(now.row());
            });
    // A layer leaving the map must not stay behind in the table.
    connect(&map, &gis::MapModel::layerAboutToBeRemoved, this, [this](gis::VectorLayer* l) {
        if (l == mModel->layer()) clear();
    });
    connect(&map, &gis::MapModel::layerChanged, this, [this](gis::VectorLayer* l) {
        // shapes added or removed elsewhere (a run refilling a layer): rows follow
        if (l && l == mModel->layer() && mModel->rowCount() != int(l->liveCount())) {
            // refill() returns at once while the dock is hidden and would leave outdated rows, so
            // here the layer is dropped instead; open() fills the table again.
            if (mDock.isVisible())
                refill(l);
            else
                clear();
        }
    });
}

AttributeTablePanel::~AttributeTablePanel() = default;

void AttributeTablePanel::open(gis::VectorLayer* layer) {
    if (!layer) return;
    // The dock has to be shown before refill(), which does nothing while it is hidden.
    mDock.show();
    if (!mSized) {
        // docked 80 pixels high the first time; the user's height afterwards
        if (auto* window = qobject_cast<QMainWindow*>(mDock.parentWidget()))
            window->resizeDocks({&mDock}, {kDockedHeight}, Qt::Vertical);
        mSized = true;
    }
    refill(layer);
}

void AttributeTablePanel::refill(gis::VectorLayer* layer) {
    // Tested before the layer, so a hidden table gives no message about a missing one.
    if (!mDock.isVisible()) return;
    if (!layer) {
        mDock.setWindowTitle(emptyCaption());
        mMessages.showMessage(noLayerText());
        return;
    }
    WaitCursor wait;
    mModel->setLayer(layer);
    // Set after setLayer(), when the columns of the new layer exist; column 0 holds the uid and is
    // narrower than the others.
    mGrid->setColumnWidth(0, kUidWidth);
    mGrid->setFrozen(mModel->hasFixedColumn());
    mDock.setWindowTitle(QStringLiteral("Tabela warstwy [%1]  ::  Liczba obiektów [%2]  ::  W selekcji [%3]")
                             .arg(layer->name())
                             .arg(layer->shapeCount())
                             .arg(layer->selectedCount()));
}

void AttributeTablePanel::clear() {
    mModel->setLayer(nullptr);
    mGrid->setFrozen(false);
}

void AttributeTablePanel::chooseRow(int row) {
    gis::VectorLayer* current = mCurrentLayer ? mCurrentLayer() : nullptr;
    if (!current) {
        mMessages.showMessage(noActiveLayerText());
        return;
    }
    WaitCursor wait;
    // The uid is read back from the cell's text, and the shape is then looked up in the layer that
    // mCurrentLayer returns. An unknown uid ends the call with the map unmoved.
    const qint64 uid = mModel->text(row, 0).toLongLong();
    const gis::Shape shape = current->shapeByUid(uid);
    if (!shape) return;
    const gis::Extent e = shape.extent();
    // A horizontal or vertical line still has one side above zero and is zoomed to; only an extent
    // with no size at all is centred.
    if (e.width() > 0 || e.height() > 0)
        mViewer.setVisibleExtent(e);
    else
        mViewer.setCenter(e.center()); // a point: centred at the current scale
    mViewer.flashShape(shape, 2, 100);
}

} // namespace trakvis
