// Element types and the copy engine behind every tile transfer: a view
// describes a block of memory as a strided (x, y, z, channel) array or as one
// repeated pixel, and copyFrom moves one view into another, converting
// element by element or moving raw memory where the layouts allow it.
#pragma once

#include <cstdint>

#include "RasterEngine/ImageGraph/ilTypes.h"

// Bytes of n elements; 0 for a type outside the table or n <= 0.
PIXELFORGE_API int64_t ilDataSize(ilType type, int64_t n);
PIXELFORGE_API double ilDataMin(ilType type);
PIXELFORGE_API double ilDataMax(ilType type);
// The type masked with the signed types (nonzero for char, short, long,
// float and double).
PIXELFORGE_API unsigned ilDataIsSigned(ilType type);
// Bytes of x*y*z*c elements, or -1 when a factor is negative or the size
// does not fit a signed 64-bit count (or, on a 32-bit build, the address
// space).
PIXELFORGE_API int64_t ilDataBytes(ilType type, int64_t x, int64_t y, int64_t z, int64_t c);

// The process-wide fatal-error text (one thread at a time).
PIXELFORGE_API void ilSetFatalError(const char* text);
PIXELFORGE_API const char* ilGetFatalError();

struct PIXELFORGE_API ilBufferView {
    void* data = nullptr;
    ilTile tile;
    int64_t xStride = 0, yStride = 0, zStride = 0;
    int32_t firstChan = 0;
    int64_t chanStride = 0;
    int32_t numChans = 0;
    ilTile clip;
    ilType type = ilTypeUChar;
    ilOrder order = ilOrderSeparate;
    const int32_t* chanList = nullptr;
    bool clipValid = false;
    bool flipX = false, flipY = false;
    bool transposed = false;
    ilTile skip;
    bool constant = false;

    void describe(void* data, ilType type, ilOrder order, int32_t numChans, const int32_t* chanList,
                  int32_t nx, int32_t ny, int32_t nz, int32_t x, int32_t y, int32_t z, int32_t firstChan);
    void describe(void* data, ilType type, ilOrder order, int32_t numChans, const int32_t* chanList,
                  const ilTile& box, int32_t firstChan);
    // A view of the pixel repeated everywhere. The pixel must outlive the
    // view.
    void describePixel(const ilPixel& pixel, const ilTile* skip, const int32_t* chanList,
                       int32_t firstChan);
    void setClip(int32_t x, int32_t y, int32_t z, int32_t nx, int32_t ny, int32_t nz);
    void setFlip(int flip);
    void setTransposed(bool on);
    void copyFrom(const ilBufferView& src);

    // Element offset of an image point at channel position k (bits for bit
    // data).
    int64_t offsetOf(int32_t x, int32_t y, int32_t z, int32_t k) const;
    void computeStrides();
};

// A block of raw storage for whole-tile transfers between images; the data
// is null when the size does not fit or the allocation failed.
class PIXELFORGE_API ilScratchBuffer {
public:
    ilScratchBuffer(ilType type, int32_t nx, int32_t ny, int32_t nz, int32_t nc);
    ilScratchBuffer(const ilScratchBuffer&) = delete;
    ilScratchBuffer& operator=(const ilScratchBuffer&) = delete;
    ~ilScratchBuffer();
    void* data() const { return m_data; }
    int64_t bytes() const { return m_bytes; }
    // 0, 7 for a size that cannot be described, 3 when no memory was had.
    ilStatus status() const { return m_status; }

private:
    void* m_data = nullptr;
    int64_t m_bytes = 0;
    ilStatus m_status = ilStatusOk;
};
