/*
 * Shows a map model's layers as a tree that is rebuilt on the model's signals, and turns clicks,
 * check marks and drops into calls on the model. Rows carry a bare layer pointer, which layerOf
 * accepts only while the model still lists it. Changes of the current row meet in report, which
 * keeps mChosen and emits layerChosen. mBuilding marks a rebuild, so that the tree's own signals
 * are not taken for user actions. Drops and layerChanged are handled by queued calls, so rows are
 * not deleted while the tree still works on them.
 */
#include "gisui/Legend.h"

#include "gis/MapModel.h"
#include "gis/VectorLayer.h"
#include "gisui/LegendPrinter.h"
#include "gisui/Renderer.h"
#include "gisui/UiText.h"

#include <QDropEvent>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace gis {

namespace {

constexpr int kLayerRole = Qt::UserRole + 1;

// The pixmap is sized in device pixels but painted in logical ones: at a ratio of 1.5 it has 36 by
// 24 pixels, while drawing still uses 24 by 16.
QIcon symbolIcon(const Section& s, ShapeType t, double dpr) {
    QPixmap pm(int(std::lround(24 * dpr)), int(std::lround(16 * dpr)));
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    Renderer::drawSymbol(p, QRect(0, 0, 24, 16), s, t);
    return QIcon(pm);
}

} // namespace

// The tree with a drop that moves layers in the map instead of items.
class LegendTree : public QTreeWidget {
public:
    explicit LegendTree(Legend* owner) : QTreeWidget(owner), mOwner(owner) {}

protected:
    void dropEvent(QDropEvent* e) override {
        QTreeWidgetItem* moved = currentItem();
        QTreeWidgetItem* onto = itemAt(e->position().toPoint());
        // An ignored drop keeps Qt's internal move from deleting the dragged row; the order
        // changes in the model and the rows follow from a rebuild.
        e->setDropAction(Qt::IgnoreAction);
        e->accept();
        if (!moved || !onto) return;
        mOwner->moveLayer(mOwner->layerOf(moved), mOwner->layerOf(onto));
    }
    void mousePressEvent(QMouseEvent* e) override {
        // a right press chooses the layer first, so that the menu acts on it
        if (e->button() == Qt::RightButton) {
            if (QTreeWidgetItem* it = itemAt(e->position().toPoint())) setCurrentItem(it);
        }
        // Taken before the base class runs, which may change the choice and so report it;
        // comparing with the earlier value keeps one press from being reported twice.
        VectorLayer* before = mOwner->mChosen;
        QTreeWidget::mousePressEvent(e);
        // A press on the layer already chosen reports it again: the program may
        // have let go of its choice meanwhile (opening files does).
        VectorLayer* pressed = mOwner->layerOf(itemAt(e->position().toPoint()));
        if (pressed && pressed == before && pressed == mOwner->mChosen) emit mOwner->layerChosen(pressed);
    }

private:
    Legend* mOwner;
};

Legend::Legend(QWidget* parent) : QWidget(parent) {
    qRegisterMetaType<gis::VectorLayer*>("gis::VectorLayer*");
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    mTree = new LegendTree(this);
    mTree->setHeaderHidden(true);
    mTree->setColumnCount(1);
    mTree->setIconSize(QSize(24, 16));
    mTree->setDragDropMode(QAbstractItemView::InternalMove);
    mTree->setSelectionMode(QAbstractItemView::SingleSelection);
    mTree->setExpandsOnDoubleClick(false);
    mTree->setIndentation(14);
    mTree->setStyleSheet(QStringLiteral("QTreeView::item { padding: 3px 0px; }"));
    // Names of merged layers differ in their day and their _pkt/_lin ending:
    // a name too long for the legend loses its middle, and its tooltip shows it whole.
    mTree->setTextElideMode(Qt::ElideMiddle);
    mTree->header()->setStretchLastSection(true);
    mTree->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    mTree->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    lay->addWidget(mTree);
    setFocusProxy(mTree); // focus given to the legend reaches its entries
    connect(mTree, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* cur, QTreeWidgetItem*) { onCurrentChanged(cur); });
    connect(mTree, &QTreeWidget::itemChanged, this, &Legend::onItemChanged);
    connect(mTree, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* it, int) {
        if (VectorLayer* l = layerOf(it)) emit propertiesRequested(l);
    });
    setTexts(nullptr);
}

Legend::~Legend() = default;

void Legend::printTo(QPainter& p, const QRect& target) const {
    if (mModel) printLegend(p, target, *mModel);
}

void Legend::setTexts(const GisTexts* texts) {
    mTexts = texts;
    applyHint();
}

void Legend::applyHint() {
    // A hint given to the legend itself wins over the built-in one.
    mTree->setToolTip(toolTip().isEmpty() ? uiText(mTexts, "GIS_RS_LEGEND_HINT") : toolTip());
}

// setToolTip on the legend arrives here as ToolTipChange and is passed on to the tree that covers
// it. applyHint changes the tree's tooltip, not the legend's own, so this does not call itself
// again.
bool Legend::event(QEvent* e) {
    if (e->type() == QEvent::ToolTipChange) applyHint();
    return QWidget::event(e);
}

void Legend::setModel(MapModel* model) {
    if (mModel == model) return;
    if (mModel) disconnect(mModel, nullptr, this, nullptr);
    mModel = model;
    if (mModel) {
        connect(mModel, &MapModel::layerAdded, this, [this] { refresh(); });
        connect(mModel, &MapModel::layerRemoved, this, [this] { refresh(); });
        connect(mModel, &MapModel::layersReordered, this, [this] { refresh(); });
        // queued: a change may come from a handler of the tree's own items (the check box)
        connect(
            mModel, &MapModel::layerChanged, this, [this] { refresh(); }, Qt::QueuedConnection);
        // Lets go of the layer before it leaves the model. The row is deselected under mBuilding
        // so that nullptr is reported once, and the flag's earlier value is put back in case a
        // rebuild is running.
        connect(mModel, &MapModel::layerAboutToBeRemoved, this, [this](VectorLayer* l) {
            if (l == mChosen) {
                mChosen = nullptr;
                const bool b = mBuilding;
                mBuilding = true;
                mTree->setCurrentItem(nullptr);
                mBuilding = b;
                emit layerChosen(nullptr);
            }
        });
        // When destroyed arrives, the MapModel part of the object is already gone, so the pointer
        // is cleared before refresh, which then empties the tree and drops the choice.
        connect(mModel, &QObject::destroyed, this, [this] {
            mModel = nullptr;
            refresh();
        });
    }
    refresh();
}

// Climbs from a section row to its layer row and looks the stored pointer up in the model. The
// result is null for a null item, without a model, or for a layer the model no longer holds.
VectorLayer* Legend::layerOf(const QTreeWidgetItem* item) const {
    while (item && item->parent())
        item = item->parent();
    if (!item || !mModel) return nullptr;
    auto* l = static_cast<VectorLayer*>(item->data(0, kLayerRole).value<void*>());
    return mModel->indexOf(l) >= 0 ? l : nullptr;
}

QList<VectorLayer*> Legend::listedLayers() const {
    QList<VectorLayer*> out;
    for (int i = 0; i < mTree->topLevelItemCount(); ++i)
        if (VectorLayer* l = layerOf(mTree->topLevelItem(i))) out.append(l);
    return out;
}

VectorLayer* Legend::layerAt(QPoint pos) const {
    const QPoint vp = mTree->viewport()->mapFrom(this, pos);
    return layerOf(mTree->itemAt(vp));
}

void Legend::refresh() {
    // Without the flag, clearing the tree would report a lost choice, and a new row that has its
    // layer pointer but not yet its check state would read as unchecked and hide the layer.
    mBuilding = true;
    // keep which layers were expanded
    QList<const void*> expanded;
    // Expansion is remembered by layer address because the rows are about to be deleted; the
    // addresses are compared, never followed.
    for (int i = 0; i < mTree->topLevelItemCount(); ++i)
        if (mTree->topLevelItem(i)->isExpanded())
            expanded.append(mTree->topLevelItem(i)->data(0, kLayerRole).value<void*>());
    mTree->clear();
    QFont title = sansFont(11);
    QFont subtitle = sansFont(9);
    QTreeWidgetItem* current = nullptr;
    const double dpr = std::max(1.0, devicePixelRatioF());
    if (mModel) {
        // The last model index is the top layer, so the walk runs backwards: of three layers,
        // index 2 gets the first row.
        for (int k = mModel->count() - 1; k >= 0; --k) {
            VectorLayer* l = mModel->at(k);
            if (l->isInternal()) continue;
            auto* it = new QTreeWidgetItem(mTree);
            it->setText(0, l->name());
            it->setToolTip(0, l->name());
            it->setFont(0, title);
            it->setData(0, kLayerRole, QVariant::fromValue(static_cast<void*>(l)));
            it->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable |
                         Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled);
            it->setCheckState(0, l->isVisible() ? Qt::Checked : Qt::Unchecked);
            const ShapeType type = legendSymbolType(*l);
            const auto& secs = l->sections();
            // one section without a caption: its symbol stands by the layer's name
            if (secs.size() == 1 && secs.front().caption.isEmpty()) {
                if (shownInLegend(secs.front(), type)) it->setIcon(0, symbolIcon(secs.front(), type, dpr));
            }
            for (const Section& s : secs) {
                if (s.caption.isEmpty()) continue;
                auto* c = new QTreeWidgetItem(it);
                c->setText(0, s.caption);
                c->setToolTip(0, s.caption);
                c->setFont(0, subtitle);
                c->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
                if (shownInLegend(s, type)) c->setIcon(0, symbolIcon(s, type, dpr));
                if (!s.visible) c->setForeground(0, QBrush(Qt::gray));
            }
            if (expanded.contains(l)) it->setExpanded(true);
            if (l == mChosen) current = it;
        }
    }
    if (mChosen && !current) {
        // the chosen layer left the map (or became internal)
        mChosen = nullptr;
        mTree->setCurrentItem(nullptr);
        // Lowered before the signal, so that a handler choosing another layer gets its choice
        // reported.
        mBuilding = false;
        emit layerChosen(nullptr);
        return;
    }
    // The layer is the same and only its row is new, so the row becomes current while mBuilding
    // still silences the report.
    mTree->setCurrentItem(current);
    mBuilding = false;
}

// Selects the layer's row and leaves the reporting to currentItemChanged. A layer without a row,
// such as an internal one, leaves the choice as it was.
void Legend::setChosenLayer(VectorLayer* layer) {
    if (!layer) {
        mTree->setCurrentItem(nullptr);
        // If no row was current, setCurrentItem raises no signal, so the choice is cleared here;
        // after a signal this call finds nothing to change.
        report(nullptr);
        return;
    }
    for (int i = 0; i < mTree->topLevelItemCount(); ++i)
        if (layerOf(mTree->topLevelItem(i)) == layer) {
            mTree->setCurrentItem(mTree->topLevelItem(i));
            return;
        }
}

// mChosen is stored before the signal so that handlers reading chosenLayer see the new value.
// Moving between section rows of one layer emits nothing.
void Legend::report(VectorLayer* layer) {
    if (layer == mChosen) return;
    mChosen = layer;
    emit layerChosen(layer);
}

void Legend::onCurrentChanged(QTreeWidgetItem* item) {
    if (mBuilding) return;
    report(layerOf(item));
}

void Legend::onItemChanged(QTreeWidgetItem* item, int) {
    if (mBuilding || item->parent()) return;
    VectorLayer* l = layerOf(item);
    if (!l) return;
    const bool on = item->checkState(0) == Qt::Checked;
    // itemChanged comes for other row data too, so only a check state that differs from the
    // layer's visibility goes on to the model.
    if (on == l->isVisible()) return;
    l->setVisible(on);
    mModel->notifyLayerChanged(l);
}

void Legend::moveLayer(VectorLayer* moved, VectorLayer* target) {
    if (!mModel || !moved || !target || moved == target) return;
    // after the drag has finished with the tree's items
    QMetaObject::invokeMethod(
        this,
        [this, moved, target] {
            if (!mModel) return;
            // Looked up when the queued call runs, since the layers may have moved or left after
            // the drop. With rows A, B, C at indices 2, 1, 0, dropping A on C calls move(2, 0).
            const int f = mModel->indexOf(moved), t = mModel->indexOf(target);
            if (f < 0 || t < 0) return;
            mModel->move(f, t);
            setChosenLayer(moved);
        },
        Qt::QueuedConnection);
}

} // namespace gis
