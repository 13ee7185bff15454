/*
 * Writes images as a header packet followed by parcels of pixel data, and rebuilds them from such
 * packets during a read. A header handler creates the image, lets adopt check its claimed size and
 * take a count on it, and defines the packet's reference. A later parcel handler finds the image
 * again through owner and fills part of its buffer. These steps share the list of built images in
 * Impl, so a header has to be read before its parcels. Writer and reader must keep the same order
 * of fields and the same element type for each pixel type.
 */
#include "RasterImage/ImagePacket.h"

#include <cstring>
#include <new>
#include <vector>

#include "Base/Packet/LargeArray.h"
#include "Base/Packet/PacketType.h"
#include "Base/Packet/WriteContext.h"
#include "Base/Utility/CheckedSize.h"
#include "RasterImage/Image.h"
#include "RasterImage/SphericalHarmonics.h"

namespace krImage {
namespace packetFile {

namespace {

const char* const kImagePacketName = "kr.zv.image";
const char* const kImageParcelName = "kr.zv.image.parcel";
const char* const kBitmapPacketName = "kr.zv.bitmap";
const char* const kBitmapParcelName = "kr.zv.bitmap.parcel";

constexpr int64_t kImagePacketClaimDefault = int64_t(1) << 30;
constexpr int64_t kImagePacketClaimPerByte = 64;

using imagePacket = ioPacketReadByOperation<ReadInterface>;

// Buffer elements per pixel, as the parcels count them; 0 for pixel types
// that are not stored.
int imagePacketElementsPerPixel(int type)
{
    // A type that gains a count here also needs a case in writeImage, where it would otherwise be
    // written as floats, and in readImageParcel, where its parcels would be passed over.
    switch (type) {
    case PixelUChar:
    case PixelUInt:
    case PixelFloat:
        return 1;
    case PixelFloat3:
        return 3;
    case PixelByte4:
    case PixelInt4:
    case PixelHalf4:
    case PixelFloat4:
        return 4;
    default:
        return 0;
    }
}

// Buffer elements of an image this read made: its size was bounded when it
// was made, but an empty side may come with any length on the other.
int imagePacketCapacity(const Image* image)
{
    int32_t n = 0;
    // An overflowing product gives 0, which leaves no room for parcel data instead of a wrapped,
    // wrong length.
    return krUtil::checkedProduct(n, imagePacketElementsPerPixel(image->pixelTypeId()), image->xSize(),
                                  image->ySize()) ? n : 0;
}

}  // namespace

void writeImage(ioWriteContext& ctx, const Image* image)
{
    if (!image)
        return;
    const int type = image->pixelTypeId();
    // The image's address is its identity in the file: the same pointer goes to the parcels below,
    // which is how they name this packet as their owner.
    ctx.startPacket(kImagePacketName, image);
    ctx.writeInt(type);
    ctx.writeInt(image->xSize());
    ctx.writeInt(image->ySize());
    ctx.writeBool(image->wrapX());
    ctx.writeBool(image->wrapY());
    ctx.endPacket();

    const int per = imagePacketElementsPerPixel(type);
    int32_t count = 0;
    // A count of 0 covers both an empty side and a pixel type without parcels, so the header
    // stands alone. A Float3 image of 100 x 50 counts 3 * 100 * 50 = 15000 elements and goes on to
    // the parcels.
    if (!krUtil::checkedProduct(count, per, image->xSize(), image->ySize()) || count == 0)
        return;
    const void* data = image->data();
    switch (type) {
    case PixelUChar:
    case PixelByte4:
        ioWriteLargeArray(ctx, kImageParcelName, image, count, static_cast<const char*>(data));
        break;
    case PixelUInt:
    case PixelInt4:
        ioWriteLargeArray(ctx, kImageParcelName, image, count, static_cast<const int*>(data));
        break;
    // Halves travel as their 16-bit patterns, with no conversion to float.
    case PixelHalf4:
        ioWriteLargeArray(ctx, kImageParcelName, image, count, static_cast<const short*>(data));
        break;
    // Only the three float types get here, because types without parcels had a count of 0 and
    // returned above.
    default:
        ioWriteLargeArray(ctx, kImageParcelName, image, count, static_cast<const float*>(data));
        break;
    }
}

void writeIrradiance(ioWriteContext& ctx, const Irradiance& irr)
{
    // 48 doubles, one colour after the other. readIrradiance must take them in this same order,
    // since nothing in the data marks the colours.
    ctx.startSubPacket();
    ctx.writeDoubleArray(irr.red, 16);
    ctx.writeDoubleArray(irr.green, 16);
    ctx.writeDoubleArray(irr.blue, 16);
    ctx.endSubPacket();
}

void readIrradiance(ioReadContext& ctx, Irradiance& irr)
{
    // Fills irr directly and does not look at the state of the context, so a caller that needs to
    // know whether the read succeeded must ask ctx.
    ctx.startSubPacket();
    ctx.readDoubleArray(irr.red, 16);
    ctx.readDoubleArray(irr.green, 16);
    ctx.readDoubleArray(irr.blue, 16);
    ctx.endSubPacket();
}

void registerTypes(ioPacketRegistry* registry, ReadInterface* reader)
{
    // All four handlers go to one reader because parcels look up images that the header handlers
    // recorded in it.
    registry->supportedType(new imagePacket(kImagePacketName, reader, &ReadInterface::readImage));
    registry->supportedType(new imagePacket(kImageParcelName, reader, &ReadInterface::readImageParcel));
    registry->supportedType(new imagePacket(kBitmapPacketName, reader, &ReadInterface::readBitmap));
    registry->supportedType(new imagePacket(kBitmapParcelName, reader, &ReadInterface::readBitmapParcel));
}

// ---------------------------------------------------------------- reading

struct ReadInterface::Impl {
    // Every image made by this read, each with one count held here.
    std::vector<Image*> built;
    // Borrowed from built, with no count of its own.
    Image* last = nullptr;
    // Pixel bytes of all images accepted so far. It is compared with the allowance as a running
    // total, so many small images are limited just like one large one.
    int64_t claimed = 0;
    int64_t bound = kImagePacketClaimDefault;
};

ReadInterface::ReadInterface(ioReadContext& context) : ioClientReadContext(context), m_impl(new Impl) {}

ReadInterface::ReadInterface(const ReadInterface& other)
    : ioClientReadContext(other.readContext), m_impl(new Impl(*other.m_impl))
{
    // Copying Impl copied only the pointers. Each copy needs its own count, because both
    // destructors give one back per image.
    for (Image* i : m_impl->built)
        i->ref();
}

ReadInterface::~ReadInterface()
{
    // An image that someone else still counts survives this; the others go with the reader.
    for (Image* i : m_impl->built)
        i->unref();
    delete m_impl;
}

Image* ReadInterface::lastImage() const { return m_impl->last; }

Image* ReadInterface::madeImage(const void* object) const
{
    // Compares addresses only and never follows the pointer, so an object of some other type can
    // be passed in.
    for (Image* i : m_impl->built)
        if (i == object)
            return i;
    return nullptr;
}

void ReadInterface::setMemoryBound(int64_t fixedBytes) { m_impl->bound = fixedBytes; }

// Takes over a newly created image. On success it is sized, zeroed and counted in built; on
// refusal it is deleted here and null is returned, so callers have nothing to free.
Image* ReadInterface::adopt(Image* image, int width, int height, bool wrapX, bool wrapY)
{
    ioReadContext& r = readContext;
    int64_t pixels = -1, bytes = -1;
    // The pixel limit of INT32_MAX / 4 = 536870911 keeps the element count of a four-element pixel
    // within int32, as imagePacketCapacity needs. Any failure leaves bytes at -1, which is refused
    // below.
    if (!krUtil::checkedProduct(pixels, width, height) || pixels > INT32_MAX / 4 ||
        !krUtil::checkedProduct(bytes, pixels, image->bytesPerPixel()))
        bytes = -1;
    // The bytes read count what packets declare: saturate rather than wrap.
    const int64_t read = r.getBytesRead();
    // With the default bound and 1000 bytes read, the headers may claim 1073741824 + 64 * 1000 =
    // 1073805824 bytes. The division tests for overflow before the multiplication could cause it.
    const int64_t allowed = read > (INT64_MAX - m_impl->bound) / kImagePacketClaimPerByte
                                ? INT64_MAX
                                : m_impl->bound + kImagePacketClaimPerByte * read;
    // Subtracting claimed from the allowance avoids a sum that could overflow. This test has to
    // come before resize, so that a tiny file cannot demand a huge allocation.
    if (bytes < 0 || bytes > allowed - m_impl->claimed) {
        r.badData("ioPacketFile: an image of %d x %d pixels of type %d is refused (%lld bytes claimed, at most %lld).\n",
                  width, height, static_cast<int>(image->pixelTypeId()),
                  static_cast<long long>(m_impl->claimed + bytes), static_cast<long long>(allowed));
        delete image;
        return nullptr;
    }
    try {
        image->resize(width, height);
    } catch (const std::bad_alloc&) {
        r.badData("ioPacketFile: no memory for an image of %d x %d pixels.\n", width, height);
        delete image;
        return nullptr;
    }
    // Charged only once the memory has really been obtained.
    m_impl->claimed += bytes;
    image->ref();
    m_impl->built.push_back(image);
    // What no parcel fills reads as zero, never as old heap contents.
    if (bytes > 0)
        std::memset(image->data(), 0, static_cast<size_t>(bytes));
    image->setWrap(wrapX, wrapY);
    return image;
}

Image* ReadInterface::owner()
{
    ioReadContext& r = readContext;
    const int number = r.readReference();
    // A reference that is missing or not yet defined gives null, and the parcel handlers then
    // return without storing anything.
    if (!r.good() || number <= 0 || !r.isReferenceDefined(number))
        return nullptr;
    void* p = r.getReferenceDefinition(number);
    // The reference may name any object of the file: only images this read
    // made are written into.
    for (Image* i : m_impl->built)
        if (i == p)
            return i;
    return nullptr;
}

void ReadInterface::readImage()
{
    ioReadContext& r = readContext;
    // Cleared first, so that an early return below cannot leave the previous packet's image as the
    // last one.
    m_impl->last = nullptr;
    const int type = r.readInt();
    const int width = r.readInt();
    const int height = r.readInt();
    const bool wrapX = r.readBool();
    const bool wrapY = r.readBool();
    if (!r.good())
        return;
    if (imagePacketElementsPerPixel(type) == 0) {
        // No image and no definition: the packet is passed over, so that
        // its undefined reference does not fail the whole read.
        r.invalidPacket();
        return;
    }
    // The cast is sound because only listed pixel types have a nonzero element count.
    Image* image = imageCreateByType(static_cast<PixelTypeId>(type));
    // adopt has already deleted an image it refuses and reported bad data.
    if (!image || !(image = adopt(image, width, height, wrapX, wrapY)))
        return;
    m_impl->last = image;
    // A packet without a reference number still yields an image through lastImage, but no parcel
    // can name it.
    if (r.getPacketReference() != 0)
        r.definePacketReference(image);
}

void ReadInterface::readImageParcel()
{
    ioReadContext& r = readContext;
    Image* image = owner();
    if (!image)
        return;
    // The limit comes from the image itself, not from the parcel: a Half4 image of 10 x 20 has
    // room for 4 * 10 * 20 = 800 shorts.
    const int capacity = imagePacketCapacity(image);
    void* data = image->data();
    switch (image->pixelTypeId()) {
    case PixelUChar:
    case PixelByte4:
        ioReadArrayParcel(r, static_cast<char*>(data), capacity);
        break;
    case PixelUInt:
    case PixelInt4:
        ioReadArrayParcel(r, static_cast<int*>(data), capacity);
        break;
    case PixelHalf4:
        ioReadArrayParcel(r, static_cast<short*>(data), capacity);
        break;
    case PixelFloat:
    case PixelFloat3:
    case PixelFloat4:
        ioReadArrayParcel(r, static_cast<float*>(data), capacity);
        break;
    default:
        break;
    }
}

void ReadInterface::readBitmap()
{
    ioReadContext& r = readContext;
    m_impl->last = nullptr;
    const int channels = r.readInt();
    const int width = r.readInt();
    const int height = r.readInt();
    bool wrapX = false, wrapY = false;
    // The wrap flags sit in a chunk of their own that may be absent; both then stay false.
    r.nextChunk();
    if (r.chunkHasData()) {
        wrapX = r.readBool();
        wrapY = r.readBool();
    }
    if (!r.good())
        return;
    Image* image = nullptr;
    if (channels == 1 || channels == 4) {
        image = adopt(imageCreateByType(channels == 1 ? PixelUChar : PixelByte4), width, height, wrapX, wrapY);
        if (!image)
            return;
    }
    // With a channel count other than 1 or 4 the image is null here, yet the reference is still
    // defined. Its parcels then match nothing in built and are passed over.
    m_impl->last = image;
    if (r.getPacketReference() != 0)
        r.definePacketReference(image);
}

void ReadInterface::readBitmapParcel()
{
    ioReadContext& r = readContext;
    Image* image = owner();
    // The reference may name an image from the newer form with another pixel type, and bytes must
    // not be stored into a buffer of floats or halves.
    if (!image || (image->pixelTypeId() != PixelUChar && image->pixelTypeId() != PixelByte4))
        return;
    const int capacity = imagePacketCapacity(image);
    ioReadArrayParcel(r, static_cast<unsigned char*>(image->data()), capacity);
}

}  // namespace packetFile
}  // namespace krImage
