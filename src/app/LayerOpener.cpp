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
    return QFileInfo(path).suffix().compare(QLatin1String("ttkgp"), Qt::CaseInsensitive) == 0;
}

QString LayerOpener::layerNameFor(const QString& path) {
    return QFileInfo(path).fileName();
}

QString LayerOpener::directoryOf(const QString& path) {
    return QDir::toNativeSeparators(QFileInfo(path).absolutePath());
}

OpenOutcome LayerOpener::open(const QStringList& paths) {
    OpenOutcome out;
    if (paths.isEmpty()) return out;
    for (const QString& path : paths) {
        QString error;
        if (isProjectFile(path)) {
            if (!mReaders.openProject(path, mMap, &error)) {
                mMessages.showError(error);
                return out;
            }
            continue;
        }
        if (mReaders.knowsLayerKind && !mReaders.knowsLayerKind(path)) {
            // Skipped with a word, the other files still open.
            mMessages.showMessage(QStringLiteral("Nieznany rodzaj pliku: %1\nPlik pominięto.")
                                      .arg(QDir::toNativeSeparators(path)));
            continue;
        }
        std::unique_ptr<gis::VectorLayer> layer = mReaders.openLayer(path, layerNameFor(path), &error);
        if (!layer) {
            mMessages.showError(
                error.isEmpty()
                    ? QStringLiteral("Nie można otworzyć pliku %1").arg(QDir::toNativeSeparators(path))
                    : error);
            return out;
        }
        if (!error.isEmpty()) {
            // Opened, but something beside it (its settings file) could not be read.
            mMessages.showMessage(error);
            error.clear();
        }
        if (!mMap.add(std::move(layer), &error)) {
            mMessages.showError(error);
            return out;
        }
    }
    out.completed = true;
    out.dirOpen = directoryOf(paths.front());
    return out;
}

} // namespace trakvis::app
