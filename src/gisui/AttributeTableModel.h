#pragma once
// A read-only table over a vector layer (not owned) for a Qt view: one row per
// live shape in layer order, columns GIS_UID, GIS_SELECTED, then GIS_AREA for
// a polygon layer or GIS_LENGTH for a line layer (by the default shape type),
// then the layer's fields. Cells are read from the layer when the view asks
// for them, so a table of millions of shapes costs one index per row at most
// (none when no shape is deleted). Text typed into a cell stays in the table
// until it is refilled and never reaches the layer. The model must be cleared
// (setLayer(nullptr)) before its layer is freed.
#include <QAbstractTableModel>
#include <QColor>
#include <QHash>
#include <cstdint>
#include <vector>

namespace gis {

class VectorLayer;

class AttributeTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum class Measure { None, Area, Length };

    explicit AttributeTableModel(QObject* parent = nullptr);

    // Rebuilds rows and columns for `layer` (nullptr: empty table, no columns).
    void setLayer(VectorLayer* layer);
    VectorLayer* layer() const { return mLayer; }
    Measure measure() const { return mMeasure; }

    // The shape index in the layer of a row; -1 when out of range.
    std::int64_t shapeIndexOf(int row) const;
    // The row of a shape index; -1 when the shape is not listed.
    int rowOf(std::uint32_t shapeIndex) const;
    // Column names in order (also the header captions).
    const QStringList& columnNames() const { return mColumns; }
    // The text of a cell as the table shows it.
    QString text(int row, int column) const;

    // The row drawn in the active-row colour (-1: none).
    void setActiveRow(int row);
    int activeRow() const { return mActiveRow; }
    static QColor activeRowColor() { return QColor(252, 218, 154); }
    // The first column is fixed (kept in view) when the layer has fields.
    bool hasFixedColumn() const { return mFixedColumn; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

private:
    QString cellText(std::uint32_t shape, int column) const;

    VectorLayer* mLayer = nullptr;
    Measure mMeasure = Measure::None;
    QStringList mColumns;
    std::vector<int> mFieldOfColumn; // -1 for the virtual columns
    bool mFixedColumn = false;
    int mRows = 0;
    std::vector<std::uint32_t> mRowShapes; // empty: row == shape index
    QHash<quint64, QString> mTyped;        // (row, column) -> text typed into the table
    int mActiveRow = -1;
};

} // namespace gis
