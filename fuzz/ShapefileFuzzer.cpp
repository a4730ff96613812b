// Shapefile + dBASE reader. An input is "<shp size>\n<dbf size>\n" (decimal)
// followed by the .shp bytes, the .dbf bytes and the rest as the .cpg, so the
// fuzzer mutates the three files together. A file the reader takes gives a
// layer or a message; one it leaves to OGR says nothing.
#include "FuzzFile.h"
#include "gis/ShapefileReader.h"

#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {
bool takeSize(std::string_view& in, std::size_t& out) {
    const auto nl = in.find('\n');
    if (nl == std::string_view::npos) return false;
    const auto r = std::from_chars(in.data(), in.data() + nl, out);
    if (r.ec != std::errc() || r.ptr != in.data() + nl) return false;
    in.remove_prefix(nl + 1);
    return true;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view in(reinterpret_cast<const char*>(data), size);
    std::size_t shpSize = 0, dbfSize = 0;
    if (!takeSize(in, shpSize) || !takeSize(in, dbfSize) || shpSize > in.size() ||
        dbfSize > in.size() - shpSize)
        return -1; // not an input of this shape: keep it out of the corpus
    const QString shp = fuzz::writeScratch(QStringLiteral("t.shp"), in.data(), qsizetype(shpSize));
    fuzz::writeScratch(QStringLiteral("t.dbf"), in.data() + shpSize, qsizetype(dbfSize));
    fuzz::writeScratch(QStringLiteral("t.cpg"), in.data() + shpSize + dbfSize,
                       qsizetype(in.size() - shpSize - dbfSize));
    auto read = gis::readShapefile(shp);
    if (!read) return 0;                                    // not ours: left to OGR
    if (read->hasValue() == read->hasError()) std::abort(); // a layer or a message, not both
    if (!read->hasValue()) {
        if (read->message().isEmpty()) std::abort(); // a failure must say why
        return 0;
    }
    const auto layer = read->take();
    for (std::uint32_t i = 0; i < layer->shapeCount(); ++i) {
        (void)layer->points(i).size();
        (void)layer->partCount(i);
        (void)layer->shapeExtent(i);
        for (int f = 0; f < layer->fieldCount(); ++f)
            (void)gis::toText(layer->value(i, f));
    }
    return 0;
}
