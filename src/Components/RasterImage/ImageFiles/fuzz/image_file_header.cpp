// Reads the size, resolution and alpha kind of arbitrary bytes taken as a
// PNG, JPEG or TIFF file.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "RasterImage/ImageFile.h"

namespace {

std::string imageHeaderFuzzPath()
{
    static std::string path = [] {
        std::string d = "/tmp/krimagehdrXXXXXX";
        return (::mkdtemp(d.data()) ? d : std::string("/tmp")) + "/in";
    }();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = imageHeaderFuzzPath();
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    krImage::ImageFileHeader header;
    if (krImage::readImageFileHeader(path.c_str(), header) && (header.width < 0 || header.height < 0))
        __builtin_trap();
    return 0;
}
