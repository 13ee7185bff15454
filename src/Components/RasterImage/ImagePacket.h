// Images in packet files: one "kr.zv.image" header packet that defines a
// reference to the image, then parcels of at most 1024 buffer elements that
// name it as their owner. The older 8-bit "kr.zv.bitmap" form is read only.
#pragma once

#include <cstdint>

#include "Base/Packet/ReadContext.h"
#include "pixelio_export.h"

class ioPacketRegistry;
class ioWriteContext;

namespace krImage {

class Image;
struct Irradiance;

namespace packetFile {

class ReadInterface;

// Header and parcels of the image (nothing for null). Double3 images and
// image kinds without parcels write the header alone.
PIXELIO_API void writeImage(ioWriteContext& ctx, const Image* image);

// The three 4 x 4 matrices as one sub-packet of the current packet.
PIXELIO_API void writeIrradiance(ioWriteContext& ctx, const Irradiance& irr);
PIXELIO_API void readIrradiance(ioReadContext& ctx, Irradiance& irr);

// "kr.zv.image", "kr.zv.image.parcel", "kr.zv.bitmap" and
// "kr.zv.bitmap.parcel", bound to the reader (which must outlive the read).
PIXELIO_API void registerTypes(ioPacketRegistry* registry, ReadInterface* reader);

// Rebuilds images from their packets. Every size and parcel is checked
// against the image it names; a bad one ends the read as damaged data.
// The interface keeps one count on every image it made until it goes, so
// images nobody resolved are released with it; a reader that resolves an
// image takes a count of its own.
class PIXELIO_API ReadInterface : public ioClientReadContext {
public:
    explicit ReadInterface(ioReadContext& context);
    ReadInterface(const ReadInterface& other);
    ReadInterface& operator=(const ReadInterface&) = delete;
    ~ReadInterface() override;

    // The image of the most recent image or bitmap packet (null when that
    // packet made none).
    Image* lastImage() const;
    // The image when this reader made it, else null: a reference read from a
    // file is taken as an image only then.
    Image* madeImage(const void* object) const;
    // Bytes of pixels the headers of one read may claim before any data
    // arrives (default 1 GiB); each byte of packets read allows 64 more.
    void setMemoryBound(int64_t fixedBytes);

    void readImage();
    void readImageParcel();
    void readBitmap();
    void readBitmapParcel();

private:
    struct Impl;
    Image* adopt(Image* image, int width, int height, bool wrapX, bool wrapY);
    // The image a parcel's owner reference names, when this reader made it.
    Image* owner();

    Impl* m_impl;
};

}  // namespace packetFile
}  // namespace krImage
