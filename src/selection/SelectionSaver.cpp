/*
 * Copies the selected live shapes of a layer into a second layer in memory, writes that layer to
 * files and moves them to the chosen place. saveSelection runs the whole path: it checks the name,
 * the selection and the directory, builds the copy, then writes data, settings and .prj into a
 * temporary directory, and moveIntoPlace brings them out. The small helpers tie formats, filter
 * entries and extensions together and supply the message texts, which the save dialog uses as
 * well. Coordinate systems pass through esriPrjText unless a .prj beside the source is read as it
 * stands.
 */
#include "selection/SelectionSaver.h"

#include "gis/LayerCoordinateSystem.h"
#include "gis/LayerSettings.h"
#include "gis/VectorLayer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cpl_conv.h>
#include <filesystem>
#include <memory>
#include <ogr_srs_api.h>
#include <system_error>
#include <type_traits>
#include <vector>

using namespace gis;

namespace trakvis {

// The order of entries is a contract: formatOfFilterEntry maps their positions to formats and
// kPreselectedSaveFilter points at the third. A new entry needs all three changed together.
QString saveSelectionFilter() {
    return QStringLiteral("Autocad (*.dxf);;Plik wymiany MapInfo (*.mif);;ArcView Shape (*.shp)");
}

VectorFormat formatOfFilterEntry(int entry) {
    switch (entry) {
    case 0:
        return VectorFormat::Dxf;
    case 1:
        return VectorFormat::Mif;
    // Entry 2 and any number out of range, negative ones too, give the shapefile.
    default:
        return VectorFormat::Shapefile;
    }
}

QString extensionOf(VectorFormat format) {
    switch (format) {
    case VectorFormat::Dxf:
        return QStringLiteral(".dxf");
    case VectorFormat::Mif:
        return QStringLiteral(".mif");
    case VectorFormat::Shapefile:
        break;
    }
    return QStringLiteral(".shp");
}

std::optional<VectorFormat> formatOfPath(const QString& path) {
    // suffix() returns the text after the last dot without the dot, so it is put back to compare
    // with extensionOf: "a.b.MIF" gives ".MIF" and matches Mif. A name without a suffix gives "."
    // and matches nothing.
    const QString suffix = QLatin1Char('.') + QFileInfo(path).suffix();
    for (VectorFormat f : {VectorFormat::Dxf, VectorFormat::Mif, VectorFormat::Shapefile})
        if (suffix.compare(extensionOf(f), Qt::CaseInsensitive) == 0) return f;
    return std::nullopt;
}

QString withFormatExtension(const QString& path, VectorFormat format) {
    // Any suffix counts, not just a known one: for Dxf, "roads" becomes "roads.dxf", but
    // "roads.v2" stays as it is and is then refused by extensionMismatchMessage.
    if (!QFileInfo(path).suffix().isEmpty()) return path;
    return path + extensionOf(format);
}

QString extensionMismatchMessage(const QString& path, VectorFormat format) {
    const QString ext = extensionOf(format);
    // The size test also refuses a path that is nothing but the extension, such as ".shp".
    if (path.endsWith(ext, Qt::CaseInsensitive) && path.size() > ext.size()) return {};
    return QStringLiteral("Plik %1 nie ma rozszerzenia %2 wybranego typu pliku. Proszę podać nazwę z "
                          "rozszerzeniem %2 !")
        .arg(QDir::toNativeSeparators(path), ext);
}

QString proposedSelectionName(const QString& caption) {
    return caption + QStringLiteral("_Selekcja");
}

QString existingFileMessage() {
    return QStringLiteral("Plik o podanej nazwie już istnieje. Proszę podać inną nazwę !");
}

QString noSelectionMessage(const VectorLayer& layer) {
    return layer.name() + QStringLiteral(" - Brak obiektów w selekcji !");
}

QString savedMessage(std::uint32_t written) {
    return QStringLiteral("Zapis zakończony powodzeniem. Zapisano: [%1] obiektów").arg(written);
}

std::uint32_t countSelected(const VectorLayer& layer) {
    std::uint32_t n = 0;
    for (std::uint32_t i = 0; i < layer.shapeCount(); ++i)
        if (layer.isSelected(i) && !layer.isDeleted(i)) ++n;
    return n;
}

QString sourceCrsText(const VectorLayer& layer) {
    if (layer.path().isEmpty()) return {};
    const QFileInfo fi(layer.path());
    // The spellings are tried in turn because file names can be case-sensitive. completeBaseName()
    // cuts only the last suffix, so "a.b.shp" looks for "a.b.prj". The first file that opens
    // decides the result.
    for (const char* ext : {".prj", ".PRJ", ".Prj"}) {
        QFile f(fi.path() + QLatin1Char('/') + fi.completeBaseName() + QLatin1String(ext));
        if (f.open(QIODevice::ReadOnly)) return QString::fromUtf8(f.readAll()).trimmed();
    }
    // a GPX file is in WGS 84; MapInfo and DXF files say it inside
    return esriPrjText(coordinateSystemOfFile(layer.path()).wkt);
}

QString esriPrjText(const QString& definition) {
    if (definition.isEmpty()) return {};
    struct Release {
        void operator()(OGRSpatialReferenceH h) const { OSRRelease(h); }
    };
    // The handle is owned here, so that the early returns below release it too.
    std::unique_ptr<std::remove_pointer_t<OGRSpatialReferenceH>, Release> srs(
        OSRNewSpatialReference(nullptr));
    if (OSRSetFromUserInput(srs.get(), definition.toUtf8().constData()) != OGRERR_NONE) return {};
    if (OSRMorphToESRI(srs.get()) != OGRERR_NONE) return {};
    char* wkt = nullptr;
    QString out;
    if (OSRExportToWkt(srs.get(), &wkt) == OGRERR_NONE && wkt) out = QString::fromUtf8(wkt);
    // GDAL allocates this text, so it must go back through CPLFree, and only after QString has
    // taken its copy. It is still null if the export produced nothing, which CPLFree accepts.
    CPLFree(wkt);
    return out;
}

namespace {

QString label(const QString& path) {
    return QDir::toNativeSeparators(path);
}

// Moves every file of `from` into `dir`, the one named `mainName` last, so
// that the main file appears only with all its companions. On failure the
// files already moved are removed again.
Result<void> moveIntoPlace(const QString& from, const QString& dir, const QString& mainName) {
    QStringList names = QDir(from).entryList(QDir::Files | QDir::Hidden);
    // Taken out of the listing and put back at the end, which makes the main file the last to
    // move.
    names.removeAll(mainName);
    names << mainName;
    std::vector<QString> placed;
    for (const QString& n : names) {
        const QString src = from + QLatin1Char('/') + n;
        const QString dst = dir + QLatin1Char('/') + n;
        // The main name is in the list even when the writer spelled the file's extension
        // differently; that file is then moved under its listed name and this entry is passed
        // over.
        if (!QFileInfo::exists(src)) continue;
        std::error_code ec;
        // Both directories must be on one file system for a rename to work. Unlike QFile::rename,
        // this call replaces an existing file, which lets old companion files be overwritten.
        std::filesystem::rename(src.toStdString(), dst.toStdString(), ec);
        if (ec) {
            for (const QString& p : placed)
                QFile::remove(p);
            return Error(QStringLiteral("Nie można zapisać pliku %1: %2.")
                             .arg(label(dst), QString::fromLocal8Bit(ec.message().c_str())),
                         label(dst));
        }
        placed.push_back(dst);
    }
    return {};
}

} // namespace

Result<SavedSelection> saveSelection(const VectorLayer& source, const QString& path, VectorFormat format) {
    const auto fail = [&](const QString& text) { return Error(text, label(path)); };
    // Checked here as well as in the dialog, because a path can come from a SaveAsker that does no
    // checks.
    if (const QString wrongName = extensionMismatchMessage(path, format); !wrongName.isEmpty())
        return fail(wrongName);
    if (QFileInfo::exists(path)) return fail(existingFileMessage());
    if (countSelected(source) == 0) return Error(noSelectionMessage(source), {}, -1, source.name());
    const QFileInfo target(path);
    const QString dir = target.absolutePath();
    if (!QFileInfo(dir).isDir())
        return fail(
            QStringLiteral("Nie można zapisać pliku %1: brak katalogu %2.").arg(label(path), label(dir)));

    VectorLayer copy(target.completeBaseName(), path);
    copy.setDeclaredType(source.declaredType());
    copy.setSupportedTypes(source.supportedTypes());
    copy.setCodePage(source.codePage());
    copy.importStructure(source);
    // Made after importStructure, since it relates the source's fields to those the copy has by
    // then.
    const std::vector<int> fieldMap = copy.mapFields(source);
    copy.reserve(countSelected(source), 0);
    // Shape handles of the source are only read.
    auto& src = const_cast<VectorLayer&>(source);
    for (std::uint32_t i = 0; i < source.shapeCount(); ++i)
        if (source.isSelected(i) && !source.isDeleted(i)) copy.addShapeCopy(src.shape(i), fieldMap);
    copy.sections() = source.sections();
    // The sections were assigned through a reference, so the copy has to be told of the change.
    copy.sectionsChanged();
    copy.setTransparency(source.transparency());
    copy.setSettingsInProject(false);

    // Lying inside the target directory keeps the final move a rename within one file system. The
    // object deletes the directory with whatever is left in it on every return below.
    QTemporaryDir tmp(dir + QStringLiteral("/.selekcja-XXXXXX"));
    if (!tmp.isValid())
        return fail(QStringLiteral("Nie można zapisać pliku %1: %2.").arg(label(path), tmp.errorString()));
    const QString tmpMain = tmp.filePath(target.fileName());
    const QString crs = sourceCrsText(source);
    LayerWriteOptions options(format);
    // Only MIF takes the system through the write options; a shapefile gets it as a .prj further
    // down.
    if (format == VectorFormat::Mif) options.crsWkt = crs;
    const Result<std::uint32_t> written = writeLayerFile(copy, tmpMain, options);
    if (!written.ok()) {
        // the writer names its temporary file; name the chosen one instead
        QString text = written.message();
        return fail(text.replace(label(tmpMain), label(path)));
    }
    // Written from the copy, so it carries the sections and transparency set above.
    if (const Result<void> settings = writeLayerSettings(copy, layerSettingsPath(tmpMain)); !settings.ok()) {
        const QString settingsPath = label(layerSettingsPath(path));
        return Error(settings.message().replace(label(layerSettingsPath(tmpMain)), settingsPath),
                     settingsPath);
    }
    const QString prjText = format == VectorFormat::Shapefile ? crs : QString();
    if (!prjText.isEmpty()) {
        QFile prj(tmp.filePath(target.completeBaseName() + QStringLiteral(".prj")));
        // flush() brings write errors out here, while they can still be reported. The file is
        // closed at the end of this block, before anything is moved.
        if (!prj.open(QIODevice::WriteOnly) || prj.write(prjText.toUtf8()) < 0 || !prj.flush()) {
            const QString prjPath =
                label(target.path() + QLatin1Char('/') + target.completeBaseName() + QStringLiteral(".prj"));
            return Error(QStringLiteral("Nie można zapisać pliku %1: %2.").arg(prjPath, prj.errorString()),
                         prjPath);
        }
    }
    // the settings writer's backup of a previous file has no place in the target
    for (const QString& n : QDir(tmp.path()).entryList({QStringLiteral("*.~ini")}, QDir::Files))
        QFile::remove(tmp.filePath(n));
    // the writer may spell the extension its own way ("a.MIF" gives a.mif):
    // the data file it wrote must not replace one already there either
    for (const QString& n : QDir(tmp.path()).entryList(QDir::Files | QDir::Hidden))
        if (n.endsWith(extensionOf(format), Qt::CaseInsensitive) &&
            QFileInfo::exists(dir + QLatin1Char('/') + n))
            return Error(existingFileMessage(), label(dir + QLatin1Char('/') + n));
    if (Result<void> placed = moveIntoPlace(tmp.path(), dir, target.fileName()); !placed.ok())
        return placed.error();
    // Shapes in the copy that the writer left out: with 10 selected and 7 written, 3 are skipped.
    return SavedSelection{written.value(), copy.liveCount() - written.value()};
}

} // namespace trakvis
