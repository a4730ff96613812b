// GPX reader: any bytes give a layer or a message, never a crash; a layer
// read is walked whole (every shape, part and value).
#include "FuzzFile.h"
#include "gis/GpxReader.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString path =
        fuzz::writeScratch(QStringLiteral("dump.gpx"), reinterpret_cast<const char*>(data), qsizetype(size));
    auto read = gis::readGpx(path);
    if (!read.hasValue()) {
        if (read.message().isEmpty()) std::abort(); // a failure must say why
        return 0;
    }
    const auto layer = read.take();
    if (!layer) std::abort(); // a result's layer is never null
    for (std::uint32_t i = 0; i < layer->shapeCount(); ++i) {
        (void)layer->points(i).size();
        (void)layer->partCount(i);
        (void)layer->shapeExtent(i);
        for (int f = 0; f < layer->fieldCount(); ++f)
            (void)gis::toText(layer->value(i, f));
    }
    return 0;
}
