// INI reader behind Config.ini, layer settings and project files: any bytes
// load; what it reads survives its own writing (same sections, keys and
// values when read again); and the layer settings and project readers built
// on it take the same bytes without a crash.
#include "FuzzFile.h"
#include "gis/IniFile.h"
#include "gis/LayerSettings.h"
#include "gis/ProjectFile.h"
#include "gis/VectorLayer.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString path =
        fuzz::writeScratch(QStringLiteral("t.ini"), reinterpret_cast<const char*>(data), qsizetype(size));
    gis::IniFile ini;
    if (!ini.load(path)) std::abort(); // a readable file always loads
    const gis::IniFile again = gis::IniFile::fromText(ini.toText());
    for (const QString& section : ini.sections())
        for (const auto& [key, value] : ini.entries(section))
            if (again.value(section, key) != value) std::abort();

    gis::VectorLayer layer(QStringLiteral("t"));
    layer.addField(QStringLiteral("TLV_UD"), gis::FieldType::Text, 20);
    layer.addPoint({1, 2});
    (void)gis::readLayerSettings(layer, path);
    (void)gis::readProject(path);
    return 0;
}
