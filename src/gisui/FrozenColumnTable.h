#pragma once
// A table view whose first column stays in view while the others scroll
// sideways (a second view over the same model lies on top of it). The first
// column is kept only while frozen() is on.
#include <QTableView>

namespace gis {

class FrozenColumnTable : public QTableView {
    Q_OBJECT
public:
    explicit FrozenColumnTable(QWidget* parent = nullptr);
    void setModel(QAbstractItemModel* model) override;
    void setFrozen(bool on);
    bool isFrozen() const { return mFrozenOn; }
    QTableView* frozenView() const { return mFrozen; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    void updateGeometries() override;

private:
    void syncColumns();
    void placeFrozen();

    QTableView* mFrozen = nullptr;
    bool mFrozenOn = false;
};

} // namespace gis
