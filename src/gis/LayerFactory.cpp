/*
 * Chooses a reader from the file's extension, then names the layer and lays its settings file over
 * it. Messages from the reader and from the settings are joined into one text that travels with
 * the layer, so a partly read file still opens.
 */
#include "gis/LayerFactory.h"

#include "gis/GpxReader.h"
#include "gis/LayerSettings.h"
#include "gis/OgrLayerIo.h"
#include "gis/ShapefileReader.h"

#include <QDir>
#include <QFileInfo>

namespace gis {

namespace {
QString suffixOf(const QString& path) {
    return QFileInfo(path).suffix().toLower();
}
} // namespace

bool isLayerFile(const QString& path) {
    // An extension added here goes to readOgrLayer() unless openLayerFile() gets a branch for it.
    static const QStringList known = {QStringLiteral("gpx"), QStringLiteral("shp"), QStringLiteral("tab"),
                                      QStringLiteral("mif"), QStringLiteral("dxf")};
    return known.contains(suffixOf(path));
}

bool isMapProjectFile(const QString& path) {
    return suffixOf(path) == QLatin1String("ttkgp");
}

LayerResult openLayerFile(const QString& path, const QString& name) {
    const QString file = QDir::toNativeSeparators(path);
    if (!isLayerFile(path)) return Error(QStringLiteral("Nieobsługiwany rodzaj pliku: %1.").arg(file), file);
    GpxReadNotes notes;
    LayerResult read = suffixOf(path) == QLatin1String("gpx")   ? readGpx(path, &notes)
                       : suffixOf(path) == QLatin1String("shp") ? readShapefileOrOgr(path)
                                                                : readOgrLayer(path);
    if (!read.hasValue()) return Error{read.message(), file};
    std::unique_ptr<VectorLayer> layer = read.take();
    // a damaged dump opens with what could be read, and says so
    QStringList said;
    for (const QString& n : {read.message(), notes.invalidText})
        if (!n.isEmpty()) said << n;
    QString err = said.join(QLatin1Char('\n'));
    if (!name.isEmpty()) layer->setName(name);
    const QString ini = layerSettingsPath(path);
    QString settingsError;
    // A settings error does not stop the opening: the layer is already read, and the message
    // follows the reader's on a line of its own.
    if (QFileInfo::exists(ini)) settingsError = readLayerSettings(*layer, ini).message();
    if (!settingsError.isEmpty()) err += (err.isEmpty() ? QString() : QStringLiteral("\n")) + settingsError;
    // Comes after naming and settings, so that opening a file does not itself leave the layer
    // marked as changed.
    layer->setDirty(false);
    return {std::move(layer), Error{err, file}};
}

} // namespace gis
