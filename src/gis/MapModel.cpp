/*
 * Keeps the map's layers in a vector whose order is the drawing order, with a hash from
 * case-folded name to layer beside it for quick lookup. The vector owns the layers and decides;
 * the hash is a shortcut that can go stale when a layer is renamed, so its hits are checked. Both
 * remove() overloads and clear() go through take(), so a departing layer sends the same pair of
 * signals on each route.
 */
#include "gis/MapModel.h"

#include <QCoreApplication>

namespace gis {

MapModel::MapModel(QObject* parent) : QObject(parent) {}
MapModel::~MapModel() = default;

VectorLayer* MapModel::layer(const QString& name) const {
    // a run over a season's layers asks for each of a thousand by name
    if (VectorLayer* l = mByName.value(name.toCaseFolded());
        l && l->name().compare(name, Qt::CaseInsensitive) == 0)
        return l;
    // not there, or a layer renamed since it came: the names themselves decide
    for (const auto& l : mLayers)
        if (l->name().compare(name, Qt::CaseInsensitive) == 0) return l.get();
    return nullptr;
}

int MapModel::indexOf(const VectorLayer* l) const {
    for (std::size_t i = 0; i < mLayers.size(); ++i)
        if (mLayers[i].get() == l) return int(i);
    return -1;
}

std::vector<VectorLayer*> MapModel::layers() const {
    std::vector<VectorLayer*> v;
    v.reserve(mLayers.size());
    for (const auto& l : mLayers)
        v.push_back(l.get());
    return v;
}

Result<VectorLayer*> MapModel::add(std::unique_ptr<VectorLayer> layer) {
    if (!layer) return Error(QStringLiteral("Brak warstwy do dodania do mapy."));
    if (layer->name().isEmpty())
        return Error(QStringLiteral("Warstwa bez nazwy nie może zostać dodana do mapy."));
    if (this->layer(layer->name()))
        return Error(QStringLiteral("Warstwa o nazwie \"%1\" jest już w mapie.").arg(layer->name()), {}, -1,
                     layer->name());
    // The raw pointer is taken before the move, since the hash, the signal and the caller need it
    // once the vector owns the layer.
    VectorLayer* raw = layer.get();
    mLayers.push_back(std::move(layer));
    mByName.insert(raw->name().toCaseFolded(), raw);
    emit layerAdded(raw);
    return raw;
}

bool MapModel::remove(const QString& name) {
    for (auto& l : mLayers)
        if (l->name() == name) return remove(l.get());
    return false;
}

bool MapModel::remove(VectorLayer* layer) {
    auto owned = take(layer);
    return owned != nullptr;
}

std::unique_ptr<VectorLayer> MapModel::take(VectorLayer* layer) {
    const int i = indexOf(layer);
    if (i < 0) return nullptr;
    // Observers hear of the removal while the layer is still in the list, and get layerRemoved
    // once it is gone from both containers.
    emit layerAboutToBeRemoved(layer);
    std::unique_ptr<VectorLayer> owned = std::move(mLayers[std::size_t(i)]);
    mLayers.erase(mLayers.begin() + i);
    // A layer renamed since add() still sits under its old key, so it is then searched for by
    // pointer.
    if (const auto key = owned->name().toCaseFolded(); mByName.value(key) == layer)
        mByName.remove(key);
    else
        mByName.removeIf([layer](auto it) { return it.value() == layer; });
    emit layerRemoved(owned->name());
    return owned;
}

void MapModel::clear() {
    while (!mLayers.empty())
        remove(mLayers.back().get());
    mProjectPath.clear();
}

void MapModel::move(int from, int to) {
    if (from < 0 || from >= count() || to < 0 || to >= count() || from == to) return;
    auto l = std::move(mLayers[std::size_t(from)]);
    mLayers.erase(mLayers.begin() + from);
    // `to` is the final position: moving 0 to 2 in A, B, C gives B, C, A.
    mLayers.insert(mLayers.begin() + to, std::move(l));
    emit layersReordered();
}

void MapModel::holdRedraws() {
    if (mRedrawHolds++ == 0) emit redrawsHeldChanged(true);
}

void MapModel::releaseRedraws() {
    if (mRedrawHolds > 0 && --mRedrawHolds == 0) emit redrawsHeldChanged(false);
}

Extent MapModel::fullExtent() const {
    Extent e;
    for (const auto& l : mLayers)
        e.add(l->extent());
    return e;
}

void MapModel::notifyLayerChanged(VectorLayer* layer) {
    emit layerChanged(layer);
}

} // namespace gis
