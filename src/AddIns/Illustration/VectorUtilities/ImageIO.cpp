/*
 * Loads picture files into four-channel memory images, tiles, crops, scales or greys them on
 * request, and writes images back as 8-bit files. Both readers go through load, which also
 * replaces info_; the writers reuse info_ for the resolution and overwrite its size and channel
 * fields. The getImage functions go the other way, from memory images to raster-library images,
 * either sharing pixels or copying them into a zero-padded buffer. The free functions at the end
 * each use a temporary ImageIO, so no file information passes from one call to the next.
 */
#include "AddIns/Illustration/VectorUtilities/ImageIO.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "AddIns/Illustration/DocumentModel/IllustrationPending.h"
#include "Base/OS/Filename.h"
#include "Base/Utility/CheckedSize.h"
#include "RasterEngine/ImageGraph/ColorSpaces.h"
#include "RasterEngine/ImageGraph/ilZTMemoryImg.h"
#include "RasterEngine/PagedImages/ImageScaling.h"
#include "RasterImage/Image.h"

namespace epIllustration {

namespace {

// An asked size the reader will make: positive and no more pixels than the
// image library itself accepts from a file.
bool acceptableSize(int64_t width, int64_t height)
{
    // The signs are tested first, so the product is only taken of positive sizes.
    return width > 0 && height > 0 && krUtil::productAtMost(krImage::imageFileMaxPixels, width, height);
}

kr::TempReference<ilZTMemoryImg> memoryImage(int width, int height, int channels, void* pixels)
{
    // Callers pass buffers that end with their own scope, so the image must not depend on them
    // after setTile. A failed setTile gives null, not a blank image.
    kr::TempReference<ilZTMemoryImg> image(
        new ilZTMemoryImg(ilSize(width, height, 1, channels), ilTypeUChar, ilOrderInterleaved));
    if (image->setTile(0, 0, width, height, pixels) != ilStatusOk)
        return kr::TempReference<ilZTMemoryImg>();
    return image;
}

// The whole image as 8-bit pixels of the given channel count.
bool readPixels(ilImage* image, int channels, std::vector<uint8_t>& out)
{
    const int w = image->getWidth(), h = image->getHeight();
    // The size is checked before the buffer is allocated, and the casts below keep the product out
    // of int arithmetic.
    if (!acceptableSize(w, h))
        return false;
    out.assign(size_t(w) * size_t(h) * size_t(channels), 0);
    const ilConfig config(ilTypeUChar, ilOrderInterleaved, channels);
    return image->getTile(0, 0, w, h, out.data(), &config) == ilStatusOk;
}

// A raster-library image over a memory image's own pixels, holding the
// memory image for as long as it lives.
template <class T>
class SharedPixels : public krImage::TypedImage<T> {
public:
    SharedPixels(ilZTMemoryImg* owner, T* pixels, int width, int height) : owner_(owner)
    {
        // The last argument is false because the memory image owns the pixels; wrapOrCopy passes
        // true for a buffer it hands over.
        this->setData(pixels, width, height, false);
    }

private:
    kr::TempReference<ilZTMemoryImg> owner_;
};

template <class T>
kr::Reference<krImage::Image> wrapOrCopy(ilZTMemoryImg* image, bool copy)
{
    const int w = image->getWidth(), h = image->getHeight();
    if (w <= 0 || h <= 0)
        return kr::Reference<krImage::Image>();
    // Sharing needs both sides to be at least 64. A 100 by 40 image is copied even when copy is
    // false, and comes out as 100 by 64.
    if (!copy && w >= 64 && h >= 64) {
        T* pixels = static_cast<T*>(image->getDataPtr());
        if (!pixels)
            return kr::Reference<krImage::Image>();
        return kr::Reference<krImage::Image>(new SharedPixels<T>(image, pixels, w, h));
    }
    std::vector<uint8_t> rows;
    if (!readPixels(image, int(sizeof(T)), rows))
        return kr::Reference<krImage::Image>();
    // A 40 by 100 image gets a 64 by 100 buffer: row y starts at pixel y * 64, its first 40 pixels
    // are copied and the other 24 stay zero.
    const int pw = std::max(w, 64), ph = std::max(h, 64);
    // Zeros beyond the copied pixels: the padding is read by whoever samples
    // the whole buffer.
    T* buffer = static_cast<T*>(std::calloc(size_t(pw) * size_t(ph), sizeof(T)));
    if (!buffer)
        return kr::Reference<krImage::Image>();
    const size_t rowBytes = size_t(w) * sizeof(T);
    for (int y = 0; y < h; ++y)
        std::memcpy(buffer + size_t(y) * size_t(pw), rows.data() + size_t(y) * rowBytes, rowBytes);
    kr::Reference<krImage::TypedImage<T>> out(new krImage::TypedImage<T>());
    // Ownership of the calloc buffer passes to the image here, and the size it reports is the
    // padded one.
    out->setData(buffer, pw, ph, true);
    return kr::Reference<krImage::Image>(out.get());
}

}  // namespace

ImageIO::ImageIO() = default;
ImageIO::~ImageIO() = default;

void ImageIO::setResolution(int dotsPerInch)
{
    // A later load replaces info_ as a whole, so a resolution meant for a file has to be set after
    // reading and before writing.
    info_.xResolution = dotsPerInch;
    info_.yResolution = dotsPerInch;
}

kr::TempReference<ilZTMemoryImg> ImageIO::load(const krString::IString& file)
{
    krImage::TypedImage<krImage::Byte4> picture;
    krImage::SourceImgInfo info;
    // Flipped: memory-image row 0 is the picture's bottom row.
    if (!krImage::loadImage(krOS::Filename(file), picture, info, true))
        return kr::TempReference<ilZTMemoryImg>();
    if (!acceptableSize(picture.xSize(), picture.ySize()) || !picture.pixels())
        return kr::TempReference<ilZTMemoryImg>();
    // The size comes from the decoded picture. info_ changes only once all checks have passed, so
    // a failed load keeps the previous information.
    info.width = picture.xSize();
    info.height = picture.ySize();
    info_ = info;
    return memoryImage(picture.xSize(), picture.ySize(), 4, picture.pixels());
}

kr::TempReference<ilZTMemoryImg> ImageIO::ReadImage(const krString::IString& file, int width, int height, bool tile,
                                                    int channels)
{
    // The asked size matters only for tiling; imageIORead passes 0 by 0 without it.
    if (tile && !acceptableSize(width, height))
        return kr::TempReference<ilZTMemoryImg>();
    kr::TempReference<ilZTMemoryImg> image = load(file);
    if (image.isNull())
        return image;
    if (tile) {
        const int w = image->getWidth(), h = image->getHeight();
        // One uint32_t holds one four-channel pixel, so whole pixels move in each copy.
        std::vector<uint32_t> picture(size_t(w) * size_t(h));
        if (image->getTile(0, 0, w, h, picture.data()) != ilStatusOk)
            return kr::TempReference<ilZTMemoryImg>();
        std::vector<uint32_t> tiled(size_t(width) * size_t(height));
        // Row y repeats picture row y % h, and each row is filled in runs of w. A 100 wide picture
        // in a 250 wide image is copied as 100, 100 and 50 pixels.
        for (int y = 0; y < height; ++y) {
            const uint32_t* from = picture.data() + size_t(y % h) * size_t(w);
            uint32_t* to = tiled.data() + size_t(y) * size_t(width);
            for (int x = 0; x < width; x += w)
                std::memcpy(to + x, from, size_t(std::min(w, width - x)) * sizeof(uint32_t));
        }
        image = memoryImage(width, height, 4, tiled.data());
        if (image.isNull())
            return image;
    }
    return channels == 4 ? image : ConvertImagetoLuminance(image);
}

kr::TempReference<ilZTMemoryImg> ImageIO::ReadImage2(const krString::IString& file, int size, int luminance)
{
    if (!acceptableSize(size, size))
        return kr::TempReference<ilZTMemoryImg>();
    kr::TempReference<ilZTMemoryImg> image = load(file);
    if (image.isNull())
        return image;
    const int w = image->getWidth(), h = image->getHeight();
    const int m = std::min(w, h);
    if (w != h) {
        // The picture's top-left square: the top rows sit at the end.
        std::vector<uint32_t> square(size_t(m) * size_t(m));
        // A 200 by 300 picture gives m = 200 and starts at row 100, which keeps the upper 200
        // rows. A 300 by 200 picture starts at row 0 and loses its right 100 columns.
        if (image->getTile(0, h - m, m, m, square.data()) != ilStatusOk)
            return kr::TempReference<ilZTMemoryImg>();
        image = memoryImage(m, m, 4, square.data());
        if (image.isNull())
            return image;
    }
    // The factor is relative to the cropped side: size 64 from m = 200 scales by 0.32. An exact
    // match skips the resampling.
    if (size != m) {
        kr::Reference<ilZTMemoryImg> scaled =
            ScaleImage(kr::Reference<ilImage>(image.get()), float(size) / float(m));
        image = scaled.get();
        if (image.isNull())
            return image;
    }
    return luminance == 1 ? ConvertImagetoLuminance(image) : image;
}

bool ImageIO::WriteImage(const krString::IString& file, kr::TempReference<ilImage> image)
{
    if (image.isNull())
        return false;
    std::vector<uint8_t> pixels;
    // Any channel count other than 4 is read as a single channel.
    const bool rgba = image->getCsize() == 4;
    if (!readPixels(image.get(), rgba ? 4 : 1, pixels))
        return false;
    if (!rgba) {
        std::vector<uint8_t> grey;
        // The grey bytes move out so that pixels can grow to four bytes each; a grey of 90 becomes
        // 90, 90, 90, 255.
        grey.swap(pixels);
        pixels.resize(grey.size() * 4);
        for (size_t i = 0; i < grey.size(); ++i) {
            pixels[4 * i] = pixels[4 * i + 1] = pixels[4 * i + 2] = grey[i];
            pixels[4 * i + 3] = 255;
        }
    }
    // Only size and format are replaced; the resolution in info_ goes to the file as it was last
    // set or loaded.
    info_.width = image->getWidth();
    info_.height = image->getHeight();
    info_.channels = 4;
    info_.bitsPerChannel = 8;
    return krImage::saveImage(krOS::Filename(file), info_, pixels.data());
}

bool ImageIO::WriteImage(const krString::IString& file, kr::TempReference<ilImage> image, int mode)
{
    // Refuses rather than converts: the image must already have one channel.
    if (image.isNull() || mode != 1 || image->getCsize() != 1)
        return false;
    std::vector<uint8_t> pixels;
    if (!readPixels(image.get(), 1, pixels))
        return false;
    info_.width = image->getWidth();
    info_.height = image->getHeight();
    info_.channels = 1;
    info_.bitsPerChannel = 8;
    return krImage::saveImage(krOS::Filename(file), info_, pixels.data());
}

kr::Reference<krImage::Image> getImage(ilZTMemoryImg* image, bool copy)
{
    // wrapOrCopy casts the data pointer to byte pixels, so other data types are turned away first.
    if (!image || image->getDataType() != ilTypeUChar)
        return kr::Reference<krImage::Image>();
    switch (image->getCsize()) {
    case 4:
        return wrapOrCopy<krImage::Byte4>(image, copy);
    case 1:
        return wrapOrCopy<unsigned char>(image, copy);
    default:
        return kr::Reference<krImage::Image>();
    }
}

kr::Reference<krImage::Image> getImage(ilImage* image)
{
    if (!image)
        return kr::Reference<krImage::Image>();
    // Anything but one channel is read as four. The intermediate image is local, hence the forced
    // copy, which also pads the result to at least 64 on each side.
    const int channels = image->getCsize() == 1 ? 1 : 4;
    std::vector<uint8_t> pixels;
    if (!readPixels(image, channels, pixels))
        return kr::Reference<krImage::Image>();
    kr::TempReference<ilZTMemoryImg> copy = memoryImage(image->getWidth(), image->getHeight(), channels, pixels.data());
    return getImage(copy.get(), true);
}

// The reader and writer the document model calls.
kr::TempReference<ilWQMImage> imageIORead(const krString::IString& path)
{
    return kr::TempReference<ilWQMImage>(ImageIO().ReadImage(path, 0, 0, false, 4).get());
}

kr::TempReference<ilWQMImage> imageIOReadRepeated(const krString::IString& path, int width, int height)
{
    return kr::TempReference<ilWQMImage>(ImageIO().ReadImage(path, width, height, true, 4).get());
}

kr::TempReference<ilWQMImage> imageIOReadImage2(const krString::IString& path, int size, int luminance)
{
    return kr::TempReference<ilWQMImage>(ImageIO().ReadImage2(path, size, luminance).get());
}

bool imageIOWrite(const krString::IString& path, ilWQMImage* image)
{
    return ImageIO().WriteImage(path, kr::TempReference<ilImage>(image));
}

bool imageIOWriteImage(const krString::IString& path, ilImage* image)
{
    return ImageIO().WriteImage(path, kr::TempReference<ilImage>(image));
}

}  // namespace epIllustration
