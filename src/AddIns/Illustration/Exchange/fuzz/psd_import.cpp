// Photoshop documents come from outside: importing one into the layer tree
// must end on every input without reading or writing out of bounds.
#include <cstdint>

#include "AddIns/Illustration/Exchange/PhotoshopImporter.h"
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string& path = xfuzz::fuzzPath("psdimport");
    if (!xfuzz::writeBytes(path, data, size))
        return 0;
    xfuzz::CountingTarget target;
    bool imported = false;
    epIllustration::krFileMetadata metadata;
    epIllustration::krPhotoshopFileImporter importer;
    importer.openPSDImage(krOS::Filename(path.c_str()), target, nullptr, 0, imported, &metadata);
    int32_t w = 0, h = 0;
    epIllustration::krPhotoshopFileImporter::getPSDImageSize(krOS::Filename(path.c_str()), w, h);
    return 0;
}
