// Value types that carry raster images into the document's packet stream
// and build them again on reading. Two families: the plain one writes an
// image as one packet, the parcel one as a header packet followed by a
// packet per page (paged images) or array parcels (memory images), so that
// no packet grows with the image. Only paged smart images and memory
// images are stored; any other image writes nothing.
//
// What a parcel reader carries from a header to the packets after it is
// kept in the read itself (ioReadState), never in these shared objects.
#pragma once

#include <cstdint>
#include <memory>

#include "Kernel/DataModel/ValueTypes.h"
#include "RasterEngine/ImageGraph/ilTypes.h"
#include "drawdeck_export.h"

class ilSmartImage;
class ilWQMImage;
class SmartImgPage;

namespace epIllustration {

// Opened around reads of several images' stored pixels in a row (a page's
// layers), on the thread that reads them: an image's last pages go on
// expanding on the helper threads when its read ends, while the next image
// is read; the next read that puts pages into an image, or `settle`, waits
// for them. Meanwhile nothing but those reads may touch the pages.
// Damage or a want of memory found in pages so carried past their read is
// kept for `failedAt`, under the mark given to `reading` before the read
// (a read reported nothing of them). At most one scope per thread.
class DRAWDECK_API StoredPixelsReadScope {
public:
    StoredPixelsReadScope();
    // Settles what is carried; a want of memory then is dropped.
    ~StoredPixelsReadScope();
    StoredPixelsReadScope(const StoredPixelsReadScope&) = delete;
    StoredPixelsReadScope& operator=(const StoredPixelsReadScope&) = delete;
    // The mark of the reads that follow.
    void reading(int mark);
    // Waits for the pages carried and settles them.
    void settle();
    // True while pages of a read that ended are still being expanded.
    bool carrying() const;
    // The mark of the first read whose carried pages failed, -1 when none;
    // `shortOfMemory` says whether they found no memory (no damage).
    int failedAt(bool& shortOfMemory) const;

    struct Impl;

private:
    std::unique_ptr<Impl> m_impl;
};

// Pixels a stored memory image may hold; larger sizes are bad data.
constexpr int64_t kStoredImageMaxBytes = int64_t(1) << 30;

class DRAWDECK_API ILImageType : public epKernel::ValueType {
public:
    explicit ILImageType(epKernel::AddIn* addIn);
    static bool registerType(epKernel::AddIn* addIn);
    int size() const override;
    bool isGenericValue() const override { return false; }
    bool isPacketValue() const override { return true; }
    // A paged image, handed to "ILWQMImage".
    void writeData(epKernel::IPFWriteInterface* out, const void* value) const override;

protected:
    ILImageType(const krString::ConstantCString& name, epKernel::AddIn* addIn);
    ~ILImageType() override = default;
};

class DRAWDECK_API ILImageParcelType : public epKernel::ValueType {
public:
    explicit ILImageParcelType(epKernel::AddIn* addIn);
    static bool registerType(epKernel::AddIn* addIn);
    int size() const override;
    bool isGenericValue() const override { return false; }
    bool isPacketValue() const override { return true; }
    // A paged image, handed to "ILWQMImageParcel".
    void writeData(epKernel::IPFWriteInterface* out, const void* value) const override;

protected:
    ILImageParcelType(const krString::ConstantCString& name, epKernel::AddIn* addIn);
    ~ILImageParcelType() override = default;
};

class DRAWDECK_API ILWQMImageType : public ILImageType {
public:
    explicit ILWQMImageType(epKernel::AddIn* addIn);
    static bool registerType(epKernel::AddIn* addIn);
    // Smart images to "ILSmartImage", memory images to "ILMemImage".
    void writeData(epKernel::IPFWriteInterface* out, const void* value) const override;

protected:
    ~ILWQMImageType() override = default;
};

class DRAWDECK_API ILWQMImageParcelType : public ILImageParcelType {
public:
    explicit ILWQMImageParcelType(epKernel::AddIn* addIn);
    static bool registerType(epKernel::AddIn* addIn);
    // Smart images to "ILSmartImageParcel", memory images to "ILMemImageParcel".
    void writeData(epKernel::IPFWriteInterface* out, const void* value) const override;

protected:
    ~ILWQMImageParcelType() override = default;
};

class DRAWDECK_API ILSmartImageType : public ILImageType {
public:
    explicit ILSmartImageType(epKernel::AddIn* addIn);
    static bool registerType(epKernel::AddIn* addIn);
    void writeData(epKernel::IPFWriteInterface* out, const void* value) const override;
    void readData(epKernel::IPFReadInterface* in, void* value) const override;

    // Shrinks four-channel images without forced bounds to the pages that
    // differ from the fill, so that only those are written.
    static void shrinkSmartImageBounds(ilSmartImage* image);
    // Entries of the page table over the bounds; 0 for empty bounds.
    static int getImagePageCount(ilSmartImage* image);

    // One page's sub-packet: its corner, then kind 1 and a value for a
    // solid page, or kind 2 and its 16384 pixels.
    static void writePage(epKernel::IPFWriteInterface* out, int channels, int x, int y, SmartImgPage* page);
    // Reads one page's sub-packet into the image: kinds 1 and 2, and kind
    // 3 (the parcel form's pixels as an LZW stream of their own: its byte
    // count, then the bytes); corners off the page grid, outside the bounds
    // or the coordinate range, unknown kinds and compressed pixels that do
    // not expand to one page are bad data (false).
    static bool readPage(epKernel::IPFReadInterface* in, ilSmartImage* image, int channels, const ilTile& bounds);
    // The two information sub-packets: channels, page size and fill; the
    // bounds. readInfo makes the image (null after bad data) and gives the
    // bounds and channel count it read.
    static void writeInfo(epKernel::IPFWriteInterface* out, ilSmartImage* image);
    static ilSmartImage* readInfo(epKernel::IPFReadInterface* in, ilTile& bounds, int& channels);

protected:
    ~ILSmartImageType() override = default;

private:
    void writePages(epKernel::IPFWriteInterface* out, ilSmartImage* image) const;
    void readPages(epKernel::IPFReadInterface* in, ilSmartImage* image, int channels, const ilTile& bounds) const;
};

class DRAWDECK_API ILSmartImageParcelType : public ILImageParcelType {
public:
    explicit ILSmartImageParcelType(epKernel::AddIn* addIn);
    static bool registerType(epKernel::AddIn* addIn);
    // Writes version 2: painted pages compressed one by one (kind 3), the
    // bytes of a page read or written before taken again while its pixels
    // are the same.
    void writeData(epKernel::IPFWriteInterface* out, const void* value) const override;
    // An information packet (version 1 or 2) makes the image; a page packet
    // fills the image of the last information packet of this read.
    // Compressed pages are expanded in parallel, in batches.
    void readData(epKernel::IPFReadInterface* in, void* value) const override;

protected:
    ~ILSmartImageParcelType() override = default;
};

class DRAWDECK_API ILMemImageType : public ILImageType {
public:
    explicit ILMemImageType(epKernel::AddIn* addIn);
    static bool registerType(epKernel::AddIn* addIn);
    void writeData(epKernel::IPFWriteInterface* out, const void* value) const override;
    void readData(epKernel::IPFReadInterface* in, void* value) const override;

protected:
    ~ILMemImageType() override = default;
};

// The header of a memory image's parcel form; the name keeps its old
// spelling, its type name is "ILMemImageParcelHeader".
class DRAWDECK_API ILMemImgaeParcelHeaderType : public ILImageParcelType {
public:
    explicit ILMemImgaeParcelHeaderType(epKernel::AddIn* addIn);
    static bool registerType(epKernel::AddIn* addIn);
    void writeData(epKernel::IPFWriteInterface* out, const void* value) const override;
    void readData(epKernel::IPFReadInterface* in, void* value) const override;

protected:
    ~ILMemImgaeParcelHeaderType() override = default;
};

class DRAWDECK_API ILMemImageParcelType : public ILImageParcelType {
public:
    explicit ILMemImageParcelType(epKernel::AddIn* addIn);
    // Registers the header type first.
    static bool registerType(epKernel::AddIn* addIn);
    void writeData(epKernel::IPFWriteInterface* out, const void* value) const override;
    // One array parcel into the image of the last header of this read.
    void readData(epKernel::IPFReadInterface* in, void* value) const override;

protected:
    ~ILMemImageParcelType() override = default;
};

// A reference to a paged image (the value is a kr::TempReference<ilWQMImage>);
// the image itself is written at most once per stream.
class DRAWDECK_API ILWQMImageRefType : public epKernel::ValueType {
public:
    explicit ILWQMImageRefType(epKernel::AddIn* addIn);
    static bool registerType(epKernel::AddIn* addIn);
    int size() const override;
    void writeData(epKernel::IPFWriteInterface* out, const void* value) const override;
    void readData(epKernel::IPFReadInterface* in, void* value) const override;

protected:
    ~ILWQMImageRefType() override = default;
};

}  // namespace epIllustration
