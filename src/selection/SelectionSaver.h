#pragma once
// Saving the selected shapes of a layer as a new DXF, MIF/MID or shapefile,
// with the layer's fields (names, types, widths, decimals), the drawing
// parameters in "<file>.ini" and, where the source layer has a coordinate
// system (a .prj beside its file, a GPX file's WGS 84, a MapInfo file's
// own), that system: a .prj beside a shapefile,
// the header of a MIF file (DXF has none).
//
// Every file is first written into a temporary directory inside the target
// directory and moved into place only when all are complete, the main file
// last; a failure leaves no new file behind and nothing in the system's
// temporary folder. Companion files of the chosen name that already exist
// (.dbf, .shx, .mid, .ini, .prj) are replaced; an existing main file is
// refused.
#include "gis/OgrLayerIo.h"
#include "gis/Result.h"

#include <QString>
#include <cstdint>
#include <optional>

namespace gis {
class VectorLayer;
}

namespace trakvis {

// The save dialog's filters in the order of its entries, and the entry
// preselected (the shapefile).
QString saveSelectionFilter();
constexpr int kPreselectedSaveFilter = 2;
gis::VectorFormat formatOfFilterEntry(int entry); // 0 DXF, 1 MIF, 2 shapefile
QString extensionOf(gis::VectorFormat format);    // ".dxf", ".mif", ".shp"
// The format a file name's extension names (any case); nothing for others.
std::optional<gis::VectorFormat> formatOfPath(const QString& path);
// The name with the format's extension appended when it has none.
QString withFormatExtension(const QString& path, gis::VectorFormat format);
// Empty when the name ends in the format's extension (any case); otherwise
// the refusal: a shapefile written under a ".mif" name would land beside it
// as another file, over whatever had that name.
QString extensionMismatchMessage(const QString& path, gis::VectorFormat format);

QString proposedSelectionName(const QString& caption); // caption + "_Selekcja"
QString existingFileMessage();
QString noSelectionMessage(const gis::VectorLayer& layer);
QString savedMessage(std::uint32_t written);

// Selected live shapes.
std::uint32_t countSelected(const gis::VectorLayer& layer);

// The source layer's coordinate system: the .prj text beside its file (same
// base name, ".prj" in any case), else what the file says (WGS 84 for GPX,
// the header of MapInfo files) in the ESRI form of a .prj; empty when there
// is none.
QString sourceCrsText(const gis::VectorLayer& layer);
// A definition (WKT or any form GDAL reads) in the ESRI form of a .prj;
// empty when GDAL cannot read it.
QString esriPrjText(const QString& definition);

struct SavedSelection {
    std::uint32_t written = 0; // shapes written
    std::uint32_t skipped = 0; // selected shapes a shapefile of one type cannot hold
};

// Writes the selected shapes of `source` to `path` in `format`. The source
// layer and its selection are not changed. An existing `path` is refused
// with existingFileMessage(); a layer without selected shapes with
// noSelectionMessage() (its object: the layer). Other errors are Polish and
// name the file that could not be written.
gis::Result<SavedSelection> saveSelection(const gis::VectorLayer& source, const QString& path,
                                          gis::VectorFormat format);

} // namespace trakvis
