/*
 * Keeps column 0 in sight by laying a second table view, showing just that column, over the left
 * edge of the main one. Both views share the model and the selection model, and their vertical
 * scroll bars drive each other. syncColumns decides what the overlay shows, and placeFrozen puts
 * it in position again after each change of size, layout or column width.
 */
#include "gisui/FrozenColumnTable.h"

#include <QHeaderView>
#include <QScrollBar>

namespace gis {

FrozenColumnTable::FrozenColumnTable(QWidget* parent) : QTableView(parent) {
    mFrozen = new QTableView(this);
    mFrozen->setObjectName(QStringLiteral("frozenColumn"));
    mFrozen->setFocusPolicy(Qt::NoFocus);
    mFrozen->verticalHeader()->hide();
    // The user cannot drag a Fixed section, but setColumnWidth still works, so the width follows
    // the main view through the handler below.
    mFrozen->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    mFrozen->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    mFrozen->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    mFrozen->setVerticalScrollMode(ScrollPerPixel);
    mFrozen->setEditTriggers(NoEditTriggers);
    mFrozen->setFrameShape(QFrame::NoFrame);
    mFrozen->hide();
    setVerticalScrollMode(ScrollPerPixel);
    setHorizontalScrollMode(ScrollPerPixel);
    connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this](int section, int, int size) {
        if (section != 0) return;
        mFrozen->setColumnWidth(0, size);
        placeFrozen();
    });
    // The two connections do not loop forever, because a slider emits valueChanged only when its
    // value really changes.
    connect(verticalScrollBar(), &QAbstractSlider::valueChanged, mFrozen->verticalScrollBar(),
            &QAbstractSlider::setValue);
    connect(mFrozen->verticalScrollBar(), &QAbstractSlider::valueChanged, verticalScrollBar(),
            &QAbstractSlider::setValue);
}

void FrozenColumnTable::setModel(QAbstractItemModel* m) {
    if (model()) disconnect(model(), nullptr, this, nullptr);
    QTableView::setModel(m);
    mFrozen->setModel(m);
    // Has to follow both setModel calls, since each gives its view a selection model of its own.
    mFrozen->setSelectionModel(selectionModel());
    if (m) {
        connect(m, &QAbstractItemModel::modelReset, this, &FrozenColumnTable::syncColumns);
        connect(m, &QAbstractItemModel::columnsInserted, this, &FrozenColumnTable::syncColumns);
    }
    syncColumns();
}

void FrozenColumnTable::setFrozen(bool on) {
    mFrozenOn = on;
    syncColumns();
}

void FrozenColumnTable::syncColumns() {
    const int n = model() ? model()->columnCount() : 0;
    const bool show = mFrozenOn && n > 0;
    // Runs over all columns again after a reset or insertion, as new columns would otherwise show
    // in the overlay.
    for (int c = 0; c < n; ++c)
        mFrozen->setColumnHidden(c, c != 0);
    mFrozen->verticalHeader()->setDefaultSectionSize(verticalHeader()->defaultSectionSize());
    mFrozen->setPalette(palette());
    if (n > 0) mFrozen->setColumnWidth(0, columnWidth(0));
    mFrozen->setVisible(show);
    placeFrozen();
}

void FrozenColumnTable::placeFrozen() {
    if (!mFrozen->isVisible()) return;
    // Starts right of the row header and inside the frame, and is tall enough for the overlay's
    // own column header plus the rows.
    mFrozen->setGeometry(verticalHeader()->width() + frameWidth(), frameWidth(), columnWidth(0),
                         viewport()->height() + horizontalHeader()->height());
    mFrozen->verticalScrollBar()->setValue(verticalScrollBar()->value());
}

void FrozenColumnTable::resizeEvent(QResizeEvent* event) {
    QTableView::resizeEvent(event);
    placeFrozen();
}

void FrozenColumnTable::updateGeometries() {
    QTableView::updateGeometries();
    placeFrozen();
}

QModelIndex FrozenColumnTable::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) {
    QModelIndex current = QTableView::moveCursor(cursorAction, modifiers);
    // a cell moved to from the right must not end up under the fixed column
    if (mFrozenOn && cursorAction == MoveLeft && current.column() > 0 &&
        visualRect(current).topLeft().x() < mFrozen->columnWidth(0)) {
        // Scrolls by just the covered part: with a frozen width of 100, a cell at x 60 and a
        // scroll value of 250, the new value is 210 and the cell moves to x 100. This needs
        // per-pixel scrolling.
        const int newValue =
            horizontalScrollBar()->value() + visualRect(current).topLeft().x() - mFrozen->columnWidth(0);
        horizontalScrollBar()->setValue(newValue);
    }
    return current;
}

void FrozenColumnTable::scrollTo(const QModelIndex& index, ScrollHint hint) {
    // Column 0 is kept in sight by the overlay, so scrolling to it would only pull the other
    // columns back.
    if (!mFrozenOn || index.column() > 0) QTableView::scrollTo(index, hint);
}

} // namespace gis
