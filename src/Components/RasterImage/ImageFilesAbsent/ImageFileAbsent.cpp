// Image files in a build without the image codecs (the 32-bit build, whose
// machine lacks their 32-bit libraries): every load and save fails and says
// why.
#include <cstdio>

#include "Base/OS/Filename.h"
#include "RasterImage/ImageFile.h"

namespace krImage {

namespace {
void imageFilesAbsentNote()
{
    std::fputs("image files are not supported in this build\n", stdout);
    std::fflush(stdout);
}
}  // namespace

bool loadImage(const krOS::Filename&, TypedImage<Byte4>&, SourceImgInfo&, bool)
{
    imageFilesAbsentNote();
    return false;
}

bool loadImage(const krOS::Filename&, TypedImage<Byte4>&, bool)
{
    imageFilesAbsentNote();
    return false;
}

bool saveImage(const krOS::Filename&, const SourceImgInfo&, const void*)
{
    imageFilesAbsentNote();
    return false;
}

bool saveImage(const krOS::Filename&, int, int, int, int, const void*)
{
    imageFilesAbsentNote();
    return false;
}

bool saveImage(const krOS::Filename&, const Image*)
{
    imageFilesAbsentNote();
    return false;
}

void setImageFileMemoryLimit(uint64_t) {}

bool readImageFileHeader(const char*, ImageFileHeader& header)
{
    header = ImageFileHeader();
    return false;
}

}  // namespace krImage
