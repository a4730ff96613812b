/*
 * Saves a map as an INI project and loads it back. writeProject fills an IniFile with one view
 * section and one numbered section per stored layer, with paths relative to the project's
 * directory. readProject turns that text into a ProjectData without touching any map;
 * openProjectInto then opens the listed layers and puts them into the map. Writer and reader share
 * the section and key names below and the rule that layer numbers run from 1 without a gap.
 */
#include "gis/ProjectFile.h"

#include "gis/IniFile.h"
#include "gis/LayerFactory.h"
#include "gis/MapModel.h"
#include "gis/VectorLayer.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <cmath>

namespace gis {

namespace {

const QString kView = QStringLiteral("TatukGIS");
const QString kLayerPrefix = QStringLiteral("TatukGIS Layer");
const QString kPath = QStringLiteral("Path");
const QString kName = QStringLiteral("Name");

// HexRgb gives "#rrggbb", the form readProject accepts; an alpha value is not kept.
QString colourText(const QColor& c) {
    return c.isValid() ? c.name(QColor::HexRgb) : QString();
}
// 17 significant digits are enough for a double to come back bit for bit, and QString::number
// writes '.' whatever the locale, which the C-locale reading in readProject relies on.
QString number(double d) {
    return QString::number(d, 'g', 17);
}

// Separators as this system writes them; a project made on Windows uses '\'.
QString portablePath(const QString& p) {
    QString s = p;
    if (QDir::separator() != QLatin1Char('\\')) s.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return s;
}

} // namespace

Result<void> writeProject(const MapModel& map, const ProjectViewSettings& view, const QString& projectPath) {
    IniFile ini;
    ini.setValue(kView, QStringLiteral("BackgroundColor"), colourText(view.backgroundColor));
    ini.setValue(kView, QStringLiteral("IncrementalPaint"),
                 view.incrementalPaint ? QStringLiteral("1") : QStringLiteral("0"));
    ini.setValue(kView, QStringLiteral("CodePage"), QString::number(view.codePage));
    ini.setValue(kView, QStringLiteral("OutCodePage"), QString::number(view.outCodePage));
    // An empty extent is left out altogether, so a reader keeps its own empty default instead of
    // meeting meaningless limits.
    if (!view.visibleExtent.isEmpty()) {
        ini.setValue(kView, QStringLiteral("VisibleExtent.XMin"), number(view.visibleExtent.xmin));
        ini.setValue(kView, QStringLiteral("VisibleExtent.XMax"), number(view.visibleExtent.xmax));
        ini.setValue(kView, QStringLiteral("VisibleExtent.YMin"), number(view.visibleExtent.ymin));
        ini.setValue(kView, QStringLiteral("VisibleExtent.YMax"), number(view.visibleExtent.ymax));
    }
    ini.setValue(kView, QStringLiteral("CoordinateSystem"), QString::number(view.coordinateSystem));
    ini.setValue(kView, QStringLiteral("Units"), view.units);

    const QDir dir = QFileInfo(projectPath).absoluteDir();
    int n = 0;
    for (const VectorLayer* l : map.layers()) {
        // Skipped layers must not use up a number, so ++n comes only after this test: a file
        // layer, an in-memory layer and another file layer become Layer1 and Layer2. A gap would
        // end the reading early.
        if (l->isInternal() || l->path().isEmpty()) continue;
        const QString section = kLayerPrefix + QString::number(++n);
        // Where no relative path exists, as between two Windows drives, relativeFilePath gives an
        // absolute one; readProject takes both kinds.
        ini.setValue(section, kPath,
                     QDir::toNativeSeparators(dir.relativeFilePath(QFileInfo(l->path()).absoluteFilePath())));
        ini.setValue(section, kName, l->name());
        if (l->settingsInProject())
            for (const auto& [k, v] : layerSettingsEntries(*l))
                ini.setValue(section, k, v);
    }
    return ini.save(projectPath, IniFile::backupPathFor(projectPath));
}

Result<ProjectData> readProject(const QString& projectPath) {
    ProjectData data;
    ProjectData* out = &data;
    if (!QFileInfo::exists(projectPath))
        return Error{QStringLiteral("Nie znaleziono pliku projektu „%1”.").arg(projectPath), projectPath};
    IniFile ini;
    if (Result<void> read = ini.load(projectPath); !read.ok()) return read.error();
    if (!ini.hasSection(kView) && !ini.hasSection(kLayerPrefix + QStringLiteral("1")))
        return Error{QStringLiteral("Plik „%1” nie jest plikiem projektu mapy (brak sekcji [TatukGIS]).")
                         .arg(projectPath),
                     projectPath};

    // Reports a bad value of the view section with its line, and reading goes on. Value and key go
    // in through one two-argument arg(), so a "%4" inside the value is not itself replaced.
    auto warn = [&](const QString& key) {
        out->warnings << QStringLiteral(
                             "Plik projektu „%1”, wiersz %2: nieprawidłowa wartość „%3” klucza „%4”")
                             .arg(projectPath)
                             .arg(ini.lineOf(kView, key))
                             .arg(ini.value(kView, key), key);
    };
    auto readDouble = [&](const char* key, double* v) {
        const QString k = QLatin1String(key);
        if (!ini.contains(kView, k)) return false;
        bool ok = false;
        const double d = QLocale::c().toDouble(ini.value(kView, k).trimmed(), &ok);
        if (!ok || !std::isfinite(d)) {
            warn(k);
            return false;
        }
        *v = d;
        return true;
    };
    // A missing key or a value toInt refuses (text, a fraction, out of int range) leaves the
    // default in *v; only the refused value is reported.
    auto readInt = [&](const char* key, int* v) {
        const QString k = QLatin1String(key);
        if (!ini.contains(kView, k)) return;
        bool ok = false;
        const int i = ini.value(kView, k).trimmed().toInt(&ok);
        if (ok)
            *v = i;
        else
            warn(k);
    };
    ProjectViewSettings& view = out->view;
    if (ini.contains(kView, QStringLiteral("BackgroundColor"))) {
        const QString t = ini.value(kView, QStringLiteral("BackgroundColor")).trimmed();
        const QColor c(t);
        // The '#' is required because QColor also understands colour names such as "red", which
        // this format does not use.
        if (t.startsWith(QLatin1Char('#')) && c.isValid())
            view.backgroundColor = c;
        else
            warn(QStringLiteral("BackgroundColor"));
    }
    if (ini.contains(kView, QStringLiteral("IncrementalPaint"))) {
        const QString t = ini.value(kView, QStringLiteral("IncrementalPaint")).trimmed();
        if (t == QLatin1String("1") || t == QLatin1String("0"))
            view.incrementalPaint = t == QLatin1String("1");
        else
            warn(QStringLiteral("IncrementalPaint"));
    }
    readInt("CodePage", &view.codePage);
    readInt("OutCodePage", &view.outCodePage);
    readInt("CoordinateSystem", &view.coordinateSystem);
    view.units = ini.value(kView, QStringLiteral("Units"), view.units);
    Extent e;
    // all four read (each bad one is reported), used only together
    const bool x1 = readDouble("VisibleExtent.XMin", &e.xmin), x2 = readDouble("VisibleExtent.XMax", &e.xmax);
    const bool y1 = readDouble("VisibleExtent.YMin", &e.ymin), y2 = readDouble("VisibleExtent.YMax", &e.ymax);
    // With one side missing or bad the other three are dropped too, since a half-filled extent
    // would mix file values with defaults.
    if (x1 && x2 && y1 && y2) view.visibleExtent = e;

    const QDir dir = QFileInfo(projectPath).absoluteDir();
    // The only way out is a section whose Path is missing or blank: with Layer1, Layer2 and Layer4
    // present, Layer4 is not read.
    for (int n = 1;; ++n) {
        const QString section = kLayerPrefix + QString::number(n);
        const QString path = ini.value(section, kPath).trimmed();
        if (path.isEmpty()) break;
        ProjectLayerEntry entry;
        // Separators are converted before the absolute test and the joining. On Linux,
        // "..\dane\drogi.shp" in a project in /mapy becomes "../dane/drogi.shp", and cleanPath
        // then gives /dane/drogi.shp.
        const QString p = portablePath(path);
        entry.path =
            QDir::toNativeSeparators(QDir::cleanPath(QDir::isAbsolutePath(p) ? p : dir.absoluteFilePath(p)));
        entry.name = ini.value(section, kName).trimmed();
        if (entry.name.isEmpty()) entry.name = QFileInfo(entry.path).fileName();
        // Every key other than Path and Name is passed on as a layer setting, unchecked here;
        // applyLayerSettings deals with it when the layer is opened.
        for (const auto& [k, v] : ini.entries(section))
            if (k.compare(kPath, Qt::CaseInsensitive) != 0 && k.compare(kName, Qt::CaseInsensitive) != 0)
                entry.settings.emplace_back(k, v);
        out->layers.push_back(std::move(entry));
    }
    return data;
}

Result<void> openProjectInto(const QString& projectPath, MapModel& map, const ProjectLayerOpener& openLayer) {
    const QString file = QDir::toNativeSeparators(projectPath);
    // The project is read in full before map.clear(), so a read error returns while the map still
    // has its old layers.
    Result<ProjectData> read = readProject(projectPath);
    if (!read.hasValue()) return read.error();
    const ProjectData project = read.take();
    map.clear();
    QStringList failed;
    for (const ProjectLayerEntry& entry : project.layers) {
        const QString name = entry.name.isEmpty() ? QFileInfo(entry.path).fileName() : entry.name;
        Result<std::unique_ptr<VectorLayer>> opened =
            openLayer ? openLayer(entry.path, name) : openLayerFile(entry.path, name);
        // The message is fetched before take() moves the layer out of the result.
        QString why = opened.message();
        std::unique_ptr<VectorLayer> layer = opened.take();
        if (layer) {
            // Settings go on while the layer is still owned here; add() takes the ownership over.
            if (const Result<void> applied = applyLayerSettings(*layer, entry.settings, file); !applied.ok())
                why = applied.message();
            const Result<VectorLayer*> added = map.add(std::move(layer));
            if (added.hasValue()) continue;
            why = added.message();
        }
        // Reached when the opener gave no layer or the map refused it. The loop carries on, so one
        // broken file does not keep the later layers out.
        failed << QDir::toNativeSeparators(entry.path) +
                      (why.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(why));
    }
    // Set even when some layers failed, so the error below can come with a map that is partly
    // filled and already tied to this project.
    map.setProjectPath(projectPath);
    if (failed.isEmpty()) return {};
    return Error{QStringLiteral("Nie można otworzyć warstw projektu %1:\n%2").arg(file, failed.join(u'\n')),
                 file};
}

} // namespace gis
