#pragma once
// The selection manager's list as a model over a SelectionListing: lines are
// made only for the rows a view shows, so 100,000 selected objects list at once.
#include "selection/SelectionListing.h"

#include <QAbstractListModel>

namespace trakvis {

class SelectionListModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;
    void setListing(SelectionListing listing);
    const SelectionListing& listing() const { return mListing; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    SelectionListing mListing;
};

} // namespace trakvis
