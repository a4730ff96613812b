/*
 * Presents a vector layer as a Qt table whose cell texts are worked out when a view asks for them.
 * setLayer fixes the columns, the row count and, if shapes were deleted, a row-to-shape list; the
 * other methods read that state until the next call. A request to data passes through text, which
 * turns the row into a shape index, prefers text typed through setData, and otherwise lets
 * cellText read the layer. Rows and columns are those of the fill, so later additions to the layer
 * appear only after another setLayer.
 */
#include "gisui/AttributeTableModel.h"

#include "gis/VectorLayer.h"

#include <QFont>
#include <algorithm>

namespace gis {

namespace {

// Packs a cell position into one hash key with the row in the high half: row 1, column 2 gives
// 0x100000002. The cast through quint32 keeps the sign bits of a negative column out of the row
// half.
quint64 cellKey(int row, int column) {
    return (quint64(quint32(row)) << 32) | quint32(column);
}

} // namespace

AttributeTableModel::AttributeTableModel(QObject* parent) : QAbstractTableModel(parent) {}

void AttributeTableModel::setLayer(VectorLayer* layer) {
    // Attached views discard what they know of the old table across this pair, so all the state
    // below has to change inside it, for a null layer too.
    beginResetModel();
    mLayer = layer;
    mColumns.clear();
    mFieldOfColumn.clear();
    mRowShapes.clear();
    mTyped.clear();
    mRows = 0;
    mActiveRow = -1;
    mMeasure = Measure::None;
    mFixedColumn = false;
    if (mLayer) {
        mColumns << QStringLiteral("GIS_UID") << QStringLiteral("GIS_SELECTED");
        // Kept in step with mColumns, one entry per column. A polygon layer with two fields ends
        // up with {-1, -1, -1, 0, 1}.
        mFieldOfColumn = {-1, -1};
        switch (mLayer->defaultShapeType()) {
        case ShapeType::Polygon:
            mMeasure = Measure::Area;
            mColumns << QStringLiteral("GIS_AREA");
            mFieldOfColumn.push_back(-1);
            break;
        case ShapeType::Line:
            mMeasure = Measure::Length;
            mColumns << QStringLiteral("GIS_LENGTH");
            mFieldOfColumn.push_back(-1);
            break;
        default:
            break;
        }
        for (int f = 0; f < mLayer->fieldCount(); ++f) {
            mColumns << mLayer->field(f).name;
            mFieldOfColumn.push_back(f);
        }
        mFixedColumn = mLayer->fieldCount() > 0;
        const std::uint32_t n = mLayer->shapeCount();
        // If shapes 1 and 3 of 5 are deleted, mRowShapes becomes {0, 2, 4} and mRows 3.
        if (mLayer->liveCount() == n) {
            mRows = int(n);
        } else {
            mRowShapes.reserve(mLayer->liveCount());
            for (std::uint32_t i = 0; i < n; ++i)
                if (!mLayer->isDeleted(i)) mRowShapes.push_back(i);
            mRows = int(mRowShapes.size());
        }
    }
    endResetModel();
}

std::int64_t AttributeTableModel::shapeIndexOf(int row) const {
    if (!mLayer || row < 0 || row >= mRows) return -1;
    const std::uint32_t i = mRowShapes.empty() ? std::uint32_t(row) : mRowShapes[std::size_t(row)];
    // the layer may have lost shapes since the fill
    return i < mLayer->shapeCount() ? std::int64_t(i) : -1;
}

int AttributeTableModel::rowOf(std::uint32_t shapeIndex) const {
    if (!mLayer) return -1;
    if (mRowShapes.empty()) return shapeIndex < std::uint32_t(mRows) ? int(shapeIndex) : -1;
    // The fill pushed indexes in rising order, which this binary search relies on. In {0, 2, 4},
    // shape 2 is found at row 1, while shape 3 lands on 4, differs and gives -1.
    const auto it = std::lower_bound(mRowShapes.begin(), mRowShapes.end(), shapeIndex);
    return it != mRowShapes.end() && *it == shapeIndex ? int(it - mRowShapes.begin()) : -1;
}

// Checks neither argument nor the layer pointer; text does that before calling.
QString AttributeTableModel::cellText(std::uint32_t shape, int column) const {
    const Shape s = mLayer->shape(shape);
    switch (column) {
    case 0:
        return QString::number(s.uid());
    case 1:
        return s.isSelected() ? QStringLiteral("True") : QStringLiteral("False");
    default:
        break;
    }
    const int field = mFieldOfColumn[std::size_t(column)];
    if (field >= 0) return toText(mLayer->value(shape, field));
    // Only the measure column gets this far, since the first two returned above and field columns
    // have an index of 0 or more.
    return toText(Value(mMeasure == Measure::Area ? s.area() : s.length()));
}

QString AttributeTableModel::text(int row, int column) const {
    if (column < 0 || column >= mColumns.size()) return {};
    const std::int64_t shape = shapeIndexOf(row);
    if (shape < 0) return {};
    const auto typed = mTyped.constFind(cellKey(row, column));
    if (typed != mTyped.constEnd()) return *typed;
    return cellText(std::uint32_t(shape), column);
}

void AttributeTableModel::setActiveRow(int row) {
    if (row == mActiveRow) return;
    const int old = mActiveRow;
    mActiveRow = row;
    const int last = columnCount() - 1;
    if (last < 0) return;
    // The old row is repainted to lose the colour and the new one to gain it; -1 or a row past the
    // end is skipped.
    if (old >= 0 && old < mRows) emit dataChanged(index(old, 0), index(old, last), {Qt::BackgroundRole});
    if (row >= 0 && row < mRows) emit dataChanged(index(row, 0), index(row, last), {Qt::BackgroundRole});
}

int AttributeTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : mRows;
}

int AttributeTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(mColumns.size());
}

QVariant AttributeTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    const bool fixed = mFixedColumn && index.column() == 0;
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return text(index.row(), index.column());
    case Qt::BackgroundRole:
        // Tested before the active row, so the fixed column stays grey even there.
        if (fixed) return QColor(128, 128, 128);
        if (index.row() == mActiveRow) return activeRowColor();
        return {};
    case Qt::ForegroundRole:
        if (fixed) return QColor(Qt::white);
        return {};
    default:
        return {};
    }
}

QVariant AttributeTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= mColumns.size()) return {};
    switch (role) {
    case Qt::DisplayRole:
        return mColumns[section];
    case Qt::FontRole: {
        QFont f;
        f.setBold(true);
        return f;
    }
    default:
        return {};
    }
}

Qt::ItemFlags AttributeTableModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // the identifier column is what a chosen row is looked up by
    if (index.column() > 0) f |= Qt::ItemIsEditable;
    return f;
}

bool AttributeTableModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || role != Qt::EditRole || index.column() == 0 || shapeIndexOf(index.row()) < 0)
        return false;
    // Keyed by position rather than by shape, which is why setLayer has to empty the hash.
    mTyped.insert(cellKey(index.row(), index.column()), value.toString());
    emit dataChanged(index, index, {Qt::DisplayRole, Qt::EditRole});
    return true;
}

} // namespace gis
