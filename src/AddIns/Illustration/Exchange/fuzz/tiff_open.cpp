// Layered TIFF files come from outside: testing and opening one must end on
// every input without reading or writing out of bounds.
#include <cstdint>

#include "AddIns/Illustration/Exchange/LayeredTiffIO.h"
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string& path = xfuzz::fuzzPath("tiffopen");
    if (!xfuzz::writeBytes(path, data, size))
        return 0;
    const krOS::Filename file(path.c_str());
    epIllustration::krLayeredTiffIO io;
    int32_t w = 0, h = 0;
    io.getTiffDimensions(file, w, h);
    xfuzz::CountingTarget target;
    bool imported = false;
    epIllustration::krFileMetadata metadata;
    io.openTiffImg(file, &target, nullptr, -1, imported, &metadata);
    return 0;
}
