// The small picture a document group carries for galleries and previews,
// and a pixel-by-pixel comparison of two image files.
#pragma once

#include <cstdint>

#include "Kernel/Support/ReferenceCount.h"
#include "RasterImage/Image.h"

namespace krOS {
class Filename;
}

namespace epKernel {
class ThumbnailAccess;
}

namespace epSupport {

class PROPWELL_API Thumbnail : public ReferenceCount {
public:
    // The largest pixel buffer a thumbnail holds; larger sizes give an empty
    // thumbnail.
    static constexpr int64_t kMaxBytes = int64_t(64) * 1024 * 1024;

    Thumbnail();
    // Keeps its own copy of width * height * bytesPerChannel * channels bytes.
    Thumbnail(int16_t width, int16_t height, int16_t bytesPerChannel, int16_t channels, const void* pixels);
    Thumbnail(const Thumbnail& other);
    Thumbnail& operator=(const Thumbnail& other);

    int16_t getWidth() const { return m_width; }
    int16_t getHeight() const { return m_height; }
    int16_t getBytesPerChannel() const { return m_bytesPerChannel; }
    int16_t getNumOfChannel() const { return m_channels; }
    // Null when empty.
    const uint8_t* getImageData() const { return m_data; }
    // The byte count of the buffer.
    int64_t getImageSize() const;

protected:
    ~Thumbnail() override;

private:
    // The kernel's thumbnail reading fills a default-constructed thumbnail.
    friend class epKernel::ThumbnailAccess;
    void setImage(int16_t width, int16_t height, int16_t bytesPerChannel, int16_t channels, const void* pixels);

    int16_t m_width;
    int16_t m_height;
    int16_t m_bytesPerChannel;
    int16_t m_channels;
    uint8_t* m_data;
};

class PROPWELL_API SimpleImageIO {
public:
    virtual ~SimpleImageIO();

    // Loads both files (flipped vertically) and compares them byte for byte;
    // prints "can't open <path>." for a file that does not load.
    bool compareImage(const krOS::Filename& fileA, krImage::TypedImage<krImage::Byte4>& imageA,
                      const krOS::Filename& fileB, krImage::TypedImage<krImage::Byte4>& imageB);
};

}  // namespace epSupport
