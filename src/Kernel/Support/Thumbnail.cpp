/*
 * Keeps a private heap copy of a small picture and compares two image files. The constructors and
 * the assignment of Thumbnail go through setImage(), which either takes the whole picture or
 * leaves the object empty, so sizes and buffer agree. SimpleImageIO stands apart: it loads both
 * files into images the caller provides, then compares their sizes and bytes.
 */
#include "Kernel/Support/Thumbnail.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "Base/OS/Filename.h"
#include "RasterImage/ImageFile.h"

namespace epSupport {

Thumbnail::Thumbnail() : m_width(0), m_height(0), m_bytesPerChannel(0), m_channels(0), m_data(nullptr) {}

Thumbnail::Thumbnail(int16_t width, int16_t height, int16_t bytesPerChannel, int16_t channels, const void* pixels)
    : Thumbnail()
{
    setImage(width, height, bytesPerChannel, channels, pixels);
}

// The null m_data comes first because setImage() frees the old buffer. An empty source passes null
// pixels and so gives an empty copy.
Thumbnail::Thumbnail(const Thumbnail& other)
    : ReferenceCount(other), m_width(0), m_height(0), m_bytesPerChannel(0), m_channels(0), m_data(nullptr)
{
    setImage(other.m_width, other.m_height, other.m_bytesPerChannel, other.m_channels, other.m_data);
}

Thumbnail& Thumbnail::operator=(const Thumbnail& other)
{
    // Saves a needless copy; setImage() itself would survive its own buffer as source, since it
    // copies before it frees.
    if (this != &other)
        setImage(other.m_width, other.m_height, other.m_bytesPerChannel, other.m_channels, other.m_data);
    return *this;
}

Thumbnail::~Thumbnail()
{
    std::free(m_data);
}

int64_t Thumbnail::getImageSize() const
{
    return m_data ? int64_t(m_width) * m_height * m_bytesPerChannel * m_channels : 0;
}

void Thumbnail::setImage(int16_t width, int16_t height, int16_t bytesPerChannel, int16_t channels,
                         const void* pixels)
{
    uint8_t* copy = nullptr;
    // In 64 bits: the product of four 16-bit sizes overflows 32.
    const int64_t bytes = int64_t(width) * height * bytesPerChannel * channels;
    // Each size is tested by itself, because two negative sizes would multiply to a positive
    // product. The limit is inclusive: 4096 x 4096 with 1 byte and 4 channels is 67108864 bytes,
    // exactly kMaxBytes, and is kept.
    const bool usable = width > 0 && height > 0 && bytesPerChannel > 0 && channels > 0 && bytes <= kMaxBytes &&
                        pixels != nullptr;
    if (usable) {
        copy = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(bytes)));
        // Thrown before any member changes, so the old picture stays whole.
        if (!copy)
            throw std::bad_alloc();
        std::memcpy(copy, pixels, static_cast<size_t>(bytes));
    }
    // The old buffer goes only after the copy is made, so pixels may point into it.
    std::free(m_data);
    m_data = copy;
    if (usable) {
        m_width = width;
        m_height = height;
        m_bytesPerChannel = bytesPerChannel;
        m_channels = channels;
    } else {
        m_width = m_height = m_bytesPerChannel = m_channels = 0;
    }
}

SimpleImageIO::~SimpleImageIO() = default;

bool SimpleImageIO::compareImage(const krOS::Filename& fileA, krImage::TypedImage<krImage::Byte4>& imageA,
                                 const krOS::Filename& fileB, krImage::TypedImage<krImage::Byte4>& imageB)
{
    krImage::loadImage(fileA, imageA, true);
    // An image without extent counts as a failed load. The false returned then is the same as for
    // differing images; only the printed line tells them apart.
    if (imageA.xSize() == 0 || imageA.ySize() == 0) {
        std::printf("can't open %s.\n", fileA.name().asUTF8());
        return false;
    }
    krImage::loadImage(fileB, imageB, true);
    if (imageB.xSize() == 0 || imageB.ySize() == 0) {
        std::printf("can't open %s.\n", fileB.name().asUTF8());
        return false;
    }
    if (imageA.xSize() != imageB.xSize() || imageA.ySize() != imageB.ySize())
        return false;
    // Four bytes for each Byte4 pixel: 10 x 10 pixels compare 400 bytes.
    const size_t bytes = static_cast<size_t>(imageA.area()) * 4;
    const void* a = imageA.data();
    const void* b = imageB.data();
    // memcmp must not get a null pointer. Two missing buffers count as equal, one missing buffer
    // as a difference.
    if (!a || !b)
        return a == b;
    return std::memcmp(a, b, bytes) == 0;
}

}  // namespace epSupport
