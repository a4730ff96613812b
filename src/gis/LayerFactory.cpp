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
    static const QStringList known = {QStringLiteral("gpx"), QStringLiteral("shp"), QStringLiteral("tab"),
                                      QStringLiteral("mif"), QStringLiteral("dxf")};
    return known.contains(suffixOf(path));
}

bool isMapProjectFile(const QString& path) {
    return suffixOf(path) == QLatin1String("ttkgp");
}

LayerResult openLayerFile(const QString& path, const QString& name) {
    QString err;
    std::unique_ptr<VectorLayer> layer;
    GpxReadNotes notes;
    if (!isLayerFile(path)) {
        err = QStringLiteral("Nieobsługiwany rodzaj pliku: %1.").arg(QDir::toNativeSeparators(path));
    } else if (suffixOf(path) == QLatin1String("gpx")) {
        layer = readGpx(path, &err, &notes);
    } else if (suffixOf(path) == QLatin1String("shp")) {
        layer = readShapefileOrOgr(path, &err);
    } else {
        layer = readOgrLayer(path, &err);
    }
    if (layer) {
        // a damaged dump opens with what could be read, and says so
        QStringList said;
        for (const QString& n : {notes.damage, notes.invalidText})
            if (!n.isEmpty()) said << n;
        err = said.join(QLatin1Char('\n'));
        if (!name.isEmpty()) layer->setName(name);
        const QString ini = layerSettingsPath(path);
        QString settingsError;
        if (QFileInfo::exists(ini)) settingsError = readLayerSettings(*layer, ini).message();
        if (!settingsError.isEmpty())
            err += (err.isEmpty() ? QString() : QStringLiteral("\n")) + settingsError;
        layer->setDirty(false);
    }
    const QString file = QDir::toNativeSeparators(path);
    if (!layer) return Error{err, file};
    return {std::move(layer), Error{err, file}};
}

} // namespace gis
