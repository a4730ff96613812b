/*
 * Feeds chosen files one by one into the map and collects, on the way, the layers whose coordinate
 * system differs from the map's. Each path is tried first as a project, then checked for a known
 * kind, then read as a layer and handed to the map. An unknown kind is skipped, but a failed
 * project, read or add ends the loop with an error. The coordinate system warnings are held back
 * and shown grouped when open() is left, by whichever return.
 */
#include "app/LayerOpener.h"

#include "gis/MapModel.h"
#include "gis/UserMessages.h"
#include "gis/VectorLayer.h"

#include <QDir>
#include <QFileInfo>

namespace trakvis::app {

LayerOpener::LayerOpener(gis::MapModel& map, LayerReaders readers, gis::UserMessages& messages)
    : mMap(map), mReaders(std::move(readers)), mMessages(messages) {}

bool LayerOpener::isProjectFile(const QString& path) {
    // suffix() is the text after the last dot, so "trasa.v2.TTKGP" counts as a project.
    return QFileInfo(path).suffix().compare(QLatin1String("ttkgp"), Qt::CaseInsensitive) == 0;
}

QString LayerOpener::layerNameFor(const QString& path) {
    return QFileInfo(path).fileName();
}

QString LayerOpener::directoryOf(const QString& path) {
    // A relative path is resolved against the working directory; "/dane/maj/a.gpx" gives
    // "/dane/maj".
    return QDir::toNativeSeparators(QFileInfo(path).absolutePath());
}

QString LayerOpener::otherSystemText(const QString& layer, const QString& layerSystem,
                                     const QString& mapSystem) {
    // The three-argument arg() fills all places in one pass, so a "%2" inside a layer name is not
    // taken for a place to fill.
    return QStringLiteral("Warstwa %1 jest w układzie współrzędnych %2, a mapa w układzie %3.\n"
                          "Warstwa nie jest przeliczana: jej obiekty mogą leżeć z dala od pozostałych.")
        .arg(layer, layerSystem, mapSystem);
}

void LayerOpener::checkCoordinateSystem(const gis::VectorLayer& layer, const QString& path,
                                        std::vector<OtherSystem>& found) {
    if (!mReaders.coordinateSystem) return;
    const gis::LayerCoordinateSystem mine = mReaders.coordinateSystem(path);
    // A file that names no system cannot be compared, so it raises no warning.
    if (!mine.isKnown()) return;
    // the map's system: that of the lowest layer that names one
    for (const gis::VectorLayer* other : mMap.layers()) {
        // The new layer is already in the map and must not be compared with itself. Internal
        // layers and those without a path have no file to ask for a system.
        if (other == &layer || other->isInternal() || other->path().isEmpty()) continue;
        const gis::LayerCoordinateSystem theirs = mReaders.coordinateSystem(other->path());
        if (!theirs.isKnown()) continue;
        // The first layer with a known system settles the matter either way; layers after it are
        // not consulted.
        if (gis::sameCoordinateSystem(mine, theirs)) return;
        // Layers with the same pair of system names share one entry, so a later warning can cover
        // them all.
        for (OtherSystem& o : found)
            if (o.layerSystem == mine.name && o.mapSystem == theirs.name) {
                o.layers << layer.name();
                return;
            }
        found.push_back({mine.name, theirs.name, {layer.name()}});
        return;
    }
}

void LayerOpener::warnOtherSystems(const std::vector<OtherSystem>& found) {
    for (const OtherSystem& o : found) {
        QString text = otherSystemText(o.layers.front(), o.layerSystem, o.mapSystem);
        if (o.layers.size() > 1) {
            // The first layer is named in the main text, and up to five more here. With 8 layers,
            // 7 remain: five names, then "…", and the total reads 8. With 6 layers all five others
            // are named and no "…" follows.
            constexpr int kNamed = 5;
            QStringList rest = o.layers.mid(1, kNamed);
            if (o.layers.size() - 1 > kNamed) rest << QStringLiteral("…");
            text += QStringLiteral("\nW tym samym układzie: %1 (razem warstw: %2).")
                        .arg(rest.join(QStringLiteral(", ")))
                        .arg(o.layers.size());
        }
        mMessages.showMessage(text);
    }
}

OpenOutcome LayerOpener::open(const QStringList& paths) {
    OpenOutcome out;
    if (paths.isEmpty()) return out;
    std::vector<OtherSystem> otherSystems;
    // layers opened before a failure stay in the map: their warning still comes
    struct WarnAtEnd {
        LayerOpener& opener;
        std::vector<OtherSystem>& found;
        // Running in the destructor covers the early returns as well as the normal end. The object
        // is declared after otherSystems, so it is destroyed first and the list it refers to is
        // still alive.
        ~WarnAtEnd() { opener.warnOtherSystems(found); }
    } warnAtEnd{*this, otherSystems};
    for (const QString& path : paths) {
        if (isProjectFile(path)) {
            if (const gis::Result<void> project = mReaders.openProject(path, mMap); !project.ok()) {
                mMessages.showError(project.message());
                return out;
            }
            continue;
        }
        // Without this reader no kind is refused beforehand, and openLayer itself has to report
        // what it cannot read.
        if (mReaders.knowsLayerKind && !mReaders.knowsLayerKind(path)) {
            // Skipped with a word, the other files still open.
            mMessages.showMessage(QStringLiteral("Nieznany rodzaj pliku: %1\nPlik pominięto.")
                                      .arg(QDir::toNativeSeparators(path)));
            continue;
        }
        gis::Result<std::unique_ptr<gis::VectorLayer>> read = mReaders.openLayer(path, layerNameFor(path));
        std::unique_ptr<gis::VectorLayer> layer = read.take();
        if (!layer) {
            mMessages.showError(
                read.message().isEmpty()
                    ? QStringLiteral("Nie można otworzyć pliku %1").arg(QDir::toNativeSeparators(path))
                    : read.message());
            return out;
        }
        // Opened, but something beside it (its settings file) could not be read.
        if (!read.message().isEmpty()) mMessages.showMessage(read.message());
        // Ownership passes to the map here and `layer` is empty afterwards, so the check below
        // reaches the layer through the returned pointer.
        const gis::Result<gis::VectorLayer*> added = mMap.add(std::move(layer));
        if (!added.hasValue()) {
            mMessages.showError(added.message());
            return out;
        }
        checkCoordinateSystem(*added.value(), path, otherSystems);
    }
    out.completed = true;
    // Taken from the first path even when that file was skipped as unknown.
    out.dirOpen = directoryOf(paths.front());
    return out;
}

} // namespace trakvis::app
