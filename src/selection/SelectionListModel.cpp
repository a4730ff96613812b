/*
 * Holds its own listing and swaps it inside a model reset, so that attached views drop their old
 * indexes and ask again for row count and texts.
 */
#include "selection/SelectionListModel.h"

namespace trakvis {

void SelectionListModel::setListing(SelectionListing listing) {
    beginResetModel();
    mListing = std::move(listing);
    endResetModel();
}

int SelectionListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : mListing.count();
}

QVariant SelectionListModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= mListing.count()) return {};
    return mListing.line(index.row());
}

} // namespace trakvis
