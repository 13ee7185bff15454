// Image files to and from 8-bit memory images of the image graph, and
// memory images handed to the raster image library. The format follows
// the file name's extension. Memory-image row 0 is the picture's bottom.
#pragma once

#include <cstdint>

#include "Base/Utility/ReferenceCount.h"
#include "RasterEngine/ImageGraph/ilTypes.h"
#include "RasterImage/ImageFile.h"
#include "drawdeck_export.h"

class ilImage;
class ilZTMemoryImg;
namespace krString {
class IString;
}

namespace epIllustration {

class DRAWDECK_API ImageIO {
public:
    ImageIO();
    virtual ~ImageIO();

    // The last file's information after a read; the resolution written
    // with the next image.
    void setImageInfo(const krImage::SourceImgInfo& info) { info_ = info; }
    const krImage::SourceImgInfo& getImageInfo() const { return info_; }
    void setResolution(int dotsPerInch);

    // The file as a four-channel image, or its luminance when channels is
    // not 4. With tile, a width by height image with the picture repeated
    // from the origin, cut off at the far edges. Null when the file does
    // not load, holds no pixels, or the asked size is empty or too large.
    kr::TempReference<ilZTMemoryImg> ReadImage(const krString::IString& file, int width, int height, bool tile,
                                               int channels);
    // The picture's top-left square, scaled to size by size; its luminance
    // when luminance is 1.
    kr::TempReference<ilZTMemoryImg> ReadImage2(const krString::IString& file, int size, int luminance);
    // Four channels as they are; any other image as grey (g, g, g, 255).
    bool WriteImage(const krString::IString& file, kr::TempReference<ilImage> image);
    // Mode 1 writes a one-channel image as a one-channel file; anything
    // else writes nothing.
    bool WriteImage(const krString::IString& file, kr::TempReference<ilImage> image, int mode);

private:
    kr::TempReference<ilZTMemoryImg> load(const krString::IString& file);

    krImage::SourceImgInfo info_;
};

// A raster-library image of the memory image's pixels (4-byte pixels for
// four channels, bytes for one; null otherwise). Images below 64 pixels on
// a side, and copies, get a buffer of their own padded to 64 with zeros;
// otherwise the pixels are shared and the memory image is kept alive by
// the result.
DRAWDECK_API kr::Reference<krImage::Image> getImage(ilZTMemoryImg* image, bool copy);
// A copy of any 8-bit image of one or four channels.
DRAWDECK_API kr::Reference<krImage::Image> getImage(ilImage* image);

}  // namespace epIllustration
