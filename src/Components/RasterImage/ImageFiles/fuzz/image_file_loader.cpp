// Loads arbitrary bytes as an image file. The first byte picks the file
// name's extension, which picks the decoder; the rest is the file. A load
// that succeeds is walked end to end.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "Base/OS/Filename.h"
#include "Base/Utility/String.h"
#include "RasterImage/Image.h"
#include "RasterImage/ImageFile.h"

namespace {

const char* const kImageFileFuzzExtensions[] = {"png", "jpg", "tif", "bmp", "tga", "ppm", "pgm", "pcx",
                                                "gif", "psd", "dds", "ico", "hdr", "sgi", "pic", "xpm"};

std::string imageFileFuzzDir()
{
    static std::string dir = [] {
        std::string d = "/tmp/krimagefuzzXXXXXX";
        return ::mkdtemp(d.data()) ? d : std::string("/tmp");
    }();
    return dir;
}

volatile unsigned g_imageFileFuzzSink;

}  // namespace

// DevIL's own readers lose small buffers on some damaged files (its GIF
// palette, for one); those are its leaks, not ours.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libIL.so\n";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    // A load holds up to three images of this size at once (the decoded
    // file, DevIL's conversion, the copy) beside the sanitizer's quarantine
    // of freed ones: this keeps the run within its resident-memory limit.
    krImage::setImageFileMemoryLimit(uint64_t(16) << 20);
    const size_t n = sizeof(kImageFileFuzzExtensions) / sizeof(kImageFileFuzzExtensions[0]);
    const std::string path = imageFileFuzzDir() + "/in." + kImageFileFuzzExtensions[data[0] % n];
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return 0;
    std::fwrite(data + 1, 1, size - 1, f);
    std::fclose(f);
    krImage::TypedImage<krImage::Byte4> image;
    krImage::SourceImgInfo info;
    if (krImage::loadImage(krOS::Filename(krString::IString(path.c_str(), krString::UTF8Encoding)), image, info,
                           (data[0] & 0x80) != 0)) {
        unsigned sum = 0;
        for (int i = 0; i < image.area(); ++i)
            sum += image.pixels()[i].a;
        g_imageFileFuzzSink = sum;
    }
    return 0;
}
