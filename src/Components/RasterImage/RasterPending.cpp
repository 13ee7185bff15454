// Operations of the library that are not here yet. Each answers its
// documented failure value until its own file replaces it; this file only
// shrinks.
#include "Base/OS/Filename.h"
#include "RasterImage/ImageFile.h"

namespace krImage {

// No image-file reader yet: every load fails, leaving the image empty.
bool loadImage(const krOS::Filename&, TypedImage<Byte4>& image, bool)
{
    image.resize(0, 0);
    return false;
}

}  // namespace krImage
