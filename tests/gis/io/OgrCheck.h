/*
 * Wraps GDAL's C handles in owning pointers and flattens a layer into plain values that a test can
 * compare. A caller keeps the Dataset from open(), takes a layer handle from it and passes that to
 * fields() or rows(). The layer handle belongs to the dataset, so the Dataset has to outlive it.
 */
#pragma once
// Reads a vector file back with GDAL itself (not with our adapter), for
// checking what our writers produce.
#include <QString>
#include <QStringList>
#include <cpl_conv.h>
#include <gdal.h>
#include <ogr_api.h>
#include <ogr_srs_api.h>

#include <memory>
#include <string>
#include <vector>

namespace ogrcheck {

struct DsCloser {
    void operator()(void* ds) const { GDALClose(ds); }
};
// A feature from OGR_L_GetNextFeature belongs to the caller and must be destroyed before its
// dataset is closed.
struct FeatureCloser {
    void operator()(OGRFeatureH f) const { OGR_F_Destroy(f); }
};
using Dataset = std::unique_ptr<void, DsCloser>;
using Feature = std::unique_ptr<std::remove_pointer_t<OGRFeatureH>, FeatureCloser>;

// Gives a null Dataset when GDAL cannot open the path, so callers test it first. Registering the
// drivers again on later calls does no harm.
inline Dataset open(const QString& path) {
    GDALAllRegister();
    return Dataset(
        GDALOpenEx(path.toUtf8().constData(), GDAL_OF_VECTOR | GDAL_OF_READONLY, nullptr, nullptr, nullptr));
}

struct FieldInfo {
    std::string name;
    OGRFieldType type;
    int width, precision;
};

inline std::vector<FieldInfo> fields(OGRLayerH l) {
    std::vector<FieldInfo> out;
    OGRFeatureDefnH d = OGR_L_GetLayerDefn(l);
    for (int i = 0; i < OGR_FD_GetFieldCount(d); ++i) {
        OGRFieldDefnH f = OGR_FD_GetFieldDefn(d, i);
        out.push_back(
            {OGR_Fld_GetNameRef(f), OGR_Fld_GetType(f), OGR_Fld_GetWidth(f), OGR_Fld_GetPrecision(f)});
    }
    return out;
}

// All features as lines of "WKT | v1 | v2 ..." (null fields as <null>).
inline std::string rows(OGRLayerH l) {
    QStringList out;
    // The read position is kept in the layer, so without the reset a second call would start where
    // the first one stopped.
    OGR_L_ResetReading(l);
    while (Feature f{OGR_L_GetNextFeature(l)}) {
        QString row;
        // The geometry stays owned by the feature and must not be freed here, unlike the WKT text
        // below, which GDAL allocates for the caller.
        OGRGeometryH g = OGR_F_GetGeometryRef(f.get());
        if (g) {
            char* wkt = nullptr;
            OGR_G_ExportToWkt(g, &wkt);
            row = QString::fromUtf8(wkt);
            CPLFree(wkt);
        } else {
            row = QStringLiteral("EMPTY");
        }
        for (int i = 0; i < OGR_F_GetFieldCount(f.get()); ++i)
            row += QStringLiteral(" | ") + (OGR_F_IsFieldSetAndNotNull(f.get(), i)
                                                ? QString::fromUtf8(OGR_F_GetFieldAsString(f.get(), i))
                                                : QStringLiteral("<null>"));
        out << row;
    }
    return out.join(QLatin1Char('\n')).toStdString();
}

} // namespace ogrcheck
