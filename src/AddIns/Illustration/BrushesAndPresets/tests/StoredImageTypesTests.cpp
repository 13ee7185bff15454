// The stored-image value types at the level of their fields: what the
// readers refuse, how a parcel reader ties pages to the header before
// them within one read only, and the stored forms of pages and bounds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "AddIns/Illustration/BrushesAndPresets/StoredImageTypes.h"
#include "Base/OS/IOStream.h"
#include "Base/Packet/ReadContext.h"
#include "Base/Packet/Stream.h"
#include "Base/Packet/WriteContext.h"
#include "Kernel/Persistence/PFTypeRegistry.h"
#include "RasterEngine/ImageGraph/ilMemoryImg.h"
#include "RasterEngine/PagedImages/SmartImgPage.h"
#include "RasterEngine/PagedImages/ilSmartImage.h"
#include "ValueTypeTestUtil.h"

// Names one by one: a using-directive would make them clash with the
// raster engine's in a unity batch.
using epIllustration::ILImageType;
using epIllustration::ILMemImageParcelType;
using epIllustration::ILMemImageType;
using epIllustration::ILMemImgaeParcelHeaderType;
using epIllustration::ILSmartImageParcelType;
using epIllustration::ILSmartImageType;
using epIllustration::ILWQMImageRefType;
using epIllustration::ILWQMImageType;
using vttest::ProbeFile;

namespace {

using Fields = std::function<void(ioWriteContext&, epKernel::PFBinWriteInterface&)>;

// Raw fields in a probe packet, read by the type into a null slot; the
// image it handed out (null when none) and whether the read stayed good.
struct ReadResult {
    kr::TempReference<ilWQMImage> image;
    bool good = false;
};

ReadResult readFields(const epKernel::ValueType& type, const Fields& fields)
{
    ProbeFile f;
    f.write([&](epKernel::PFBinWriteInterface& w) { fields(*w.getPacketContext(), w); });
    ReadResult out;
    out.good = f.read([&](epKernel::PFBinReadInterface& r) {
        void* slot = nullptr;
        type.readData(&r, &slot);
        if (slot)
            out.image = static_cast<ilWQMImage*>(slot);
    });
    return out;
}

void info(ioWriteContext& c, epKernel::PFBinWriteInterface& w, int channels, uint32_t fill, int x, int y, int nx,
          int ny)
{
    w.startSubPacket();
    c.writeInt(channels);
    c.writeInt(128);
    c.writeInt(128);
    if (channels == 1)
        c.writeUChar(static_cast<unsigned char>(fill));
    else
        c.writeUInt(fill);
    w.endSubPacket();
    w.startSubPacket();
    for (int v : {x, y, nx, ny})
        c.writeInt(v);
    w.endSubPacket();
}

void solidPage(ioWriteContext& c, epKernel::PFBinWriteInterface& w, int x, int y, int kind, uint32_t value)
{
    w.startSubPacket();
    c.writeInt(x);
    c.writeInt(y);
    c.writeInt(kind);
    c.writeUInt(value);
    w.endSubPacket();
}

template <class T>
kr::Reference<epKernel::ValueType> makeImageType()
{
    return kr::Reference<epKernel::ValueType>(new T(nullptr));
}

}  // namespace

// ---- what the readers refuse ------------------------------------------------------------

TEST(StoredImageReaders, SmartImageFieldsOutsideWhatIsStoredAreRefused)
{
    kr::Reference<epKernel::ValueType> t = makeImageType<ILSmartImageType>();
    const struct {
        const char* what;
        int channels, x, y, nx, ny, pageX, pageY, kind;
        bool ok;
    } cases[] = {
        {"a good solid page", 4, 0, 0, 300, 200, 256, 128, 1, true},
        {"three channels", 3, 0, 0, 300, 200, 0, 0, 1, false},
        {"no channels", 0, 0, 0, 300, 200, 0, 0, 1, false},
        {"bounds past the range", 4, 102400 - 100, 0, 300, 200, 0, 0, 1, false},
        {"negative width", 4, 0, 0, -5, 200, 0, 0, 1, false},
        {"corner off the page grid", 4, 0, 0, 300, 200, 64, 0, 1, false},
        {"corner outside the bounds", 4, 0, 0, 300, 200, 384, 0, 1, false},
        {"corner before the bounds", 4, 200, 0, 300, 200, -128, 0, 1, false},
        {"unknown page kind", 4, 0, 0, 300, 200, 0, 0, 7, false},
        {"negative corner in the bounds", 4, -200, -130, 300, 200, -256, -256, 1, true},
    };
    for (const auto& k : cases) {
        ReadResult r = readFields(*t, [&](ioWriteContext& c, epKernel::PFBinWriteInterface& w) {
            w.startSubPacket();
            info(c, w, k.channels, 0xFF000000u, k.x, k.y, k.nx, k.ny);
            w.endSubPacket();
            w.startSubPacket();
            w.startSubPacket();
            c.writeInt(1);
            solidPage(c, w, k.pageX, k.pageY, k.kind, 0xFF0000FFu);
            w.endSubPacket();
            w.endSubPacket();
        });
        EXPECT_EQ(r.good, k.ok) << k.what;
        EXPECT_EQ(!r.image.isNull(), k.ok) << k.what;
        if (k.ok && !r.image.isNull()) {
            ilSmartImage* s = ilSmartImage::As_ilSmartImage(r.image.get());
            ASSERT_NE(s, nullptr);
            EXPECT_EQ(s->GetPixel(k.pageX + 5, k.pageY + 7), 0xFF0000FFu) << k.what;
            // The stored bounds stand after the pages.
            const ilTile b = s->getBounds();
            EXPECT_TRUE(b.x == k.x && b.y == k.y && b.nx == k.nx && b.ny == k.ny) << k.what;
        }
    }
}

// A page count that cannot fit the bytes left is refused before any page
// is read.
TEST(StoredImageReaders, PageCountsAreBoundedByTheBytesLeft)
{
    kr::Reference<epKernel::ValueType> t = makeImageType<ILSmartImageType>();
    ReadResult r = readFields(*t, [&](ioWriteContext& c, epKernel::PFBinWriteInterface& w) {
        w.startSubPacket();
        info(c, w, 4, 0, 0, 0, 300, 200);
        w.endSubPacket();
        w.startSubPacket();
        w.startSubPacket();
        c.writeInt(1 << 28);
        solidPage(c, w, 0, 0, 1, 1u);
        w.endSubPacket();
        w.endSubPacket();
    });
    EXPECT_FALSE(r.good);
    EXPECT_TRUE(r.image.isNull());
}

TEST(StoredImageReaders, MemoryImageHeadersAreChecked)
{
    kr::Reference<epKernel::ValueType> t = makeImageType<ILMemImageType>();
    const struct {
        const char* what;
        int type, w, h, c, order, bytes;
        bool ok;
    } cases[] = {
        {"8-bit pixels", ilTypeUChar, 3, 2, 4, ilOrderInterleaved, 24, true},
        {"float pixels, header only", ilTypeFloat, 3, 2, 1, ilOrderInterleaved, 0, true},
        {"unknown data type", 3, 3, 2, 4, ilOrderInterleaved, 24, false},
        {"unknown order", ilTypeUChar, 3, 2, 4, 9, 24, false},
        {"five channels", ilTypeUChar, 3, 2, 5, ilOrderInterleaved, 30, false},
        {"negative height", ilTypeUChar, 3, -2, 4, ilOrderInterleaved, 0, false},
        // 65536 x 65536 x 4 overflows 32 bits and passes the cap.
        {"over the cap", ilTypeUChar, 65536, 65536, 4, ilOrderInterleaved, 16, false},
        {"fewer bytes than the sizes say", ilTypeUChar, 30, 20, 4, ilOrderInterleaved, 24, false},
    };
    for (const auto& k : cases) {
        std::vector<unsigned char> data(size_t(k.bytes));
        for (size_t i = 0; i < data.size(); ++i)
            data[i] = static_cast<unsigned char>(i + 1);
        ReadResult r = readFields(*t, [&](ioWriteContext& c, epKernel::PFBinWriteInterface&) {
            for (int v : {k.type, k.w, k.h, k.c, k.order})
                c.writeInt(v);
            if (!data.empty())
                c.writeUCharArray(data.data(), int(data.size()));
        });
        EXPECT_EQ(r.good, k.ok) << k.what;
        EXPECT_EQ(!r.image.isNull(), k.ok) << k.what;
        ilMemoryImg* m = ilMemoryImg::As_ilMemoryImg(r.image.get());
        if (k.ok && m) {
            EXPECT_EQ(m->getSize(), ilSize(k.w, k.h, 1, k.c)) << k.what;
            if (k.type == ilTypeUChar) {
                EXPECT_EQ(std::memcmp(m->getDataPtr(), data.data(), data.size()), 0) << k.what;
            }
        }
    }
}

// ---- parcel state -----------------------------------------------------------------------

// Page packets fill the image of the information packet before them in
// the same read; without one, or after one of another version, they
// change nothing.
TEST(StoredImageParcels, PagesFollowTheirInformationWithinOneRead)
{
    kr::Reference<epKernel::ValueType> t = makeImageType<ILSmartImageParcelType>();
    auto infoPacket = [](ioWriteContext& c, epKernel::PFBinWriteInterface& w, int version) {
        c.writeBool(true);
        c.writeInt(version);
        w.startSubPacket();
        c.writeInt(1);
        w.endSubPacket();
        info(c, w, 4, 0, 0, 0, 256, 256);
    };
    auto pagePacket = [](ioWriteContext& c, epKernel::PFBinWriteInterface& w) {
        c.writeBool(false);
        solidPage(c, w, 128, 128, 1, 0xFF00FF00u);
    };
    // Information, then a page, read in the one probe packet as two
    // packets of the type would be: the page lands in the image.
    {
        ProbeFile f;
        f.write([&](epKernel::PFBinWriteInterface& w) {
            infoPacket(*w.getPacketContext(), w, 1);
            pagePacket(*w.getPacketContext(), w);
        });
        kr::TempReference<ilWQMImage> image;
        EXPECT_TRUE(f.read([&](epKernel::PFBinReadInterface& r) {
            void* slot = nullptr;
            t->readData(&r, &slot);
            image = static_cast<ilWQMImage*>(slot);
            void* none = nullptr;
            t->readData(&r, &none);
            EXPECT_EQ(none, nullptr);
        }));
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(ilSmartImage::As_ilSmartImage(image.get())->GetPixel(130, 140), 0xFF00FF00u);
        // A page in a read of its own finds no image: it changes nothing.
        ProbeFile g;
        g.write([&](epKernel::PFBinWriteInterface& w) { pagePacket(*w.getPacketContext(), w); });
        EXPECT_TRUE(g.read([&](epKernel::PFBinReadInterface& r) {
            void* slot = nullptr;
            t->readData(&r, &slot);
            EXPECT_EQ(slot, nullptr);
        }));
    }
    // A later version is refused: no image, and its page is passed over.
    {
        ProbeFile f;
        f.write([&](epKernel::PFBinWriteInterface& w) {
            infoPacket(*w.getPacketContext(), w, 3);
            pagePacket(*w.getPacketContext(), w);
        });
        EXPECT_TRUE(f.read([&](epKernel::PFBinReadInterface& r) {
            void* slot = nullptr;
            t->readData(&r, &slot);
            EXPECT_EQ(slot, nullptr);
            t->readData(&r, &slot);
            EXPECT_EQ(slot, nullptr);
        }));
    }
}

// A memory image's header holds no pixels: its parcels bring them, and the
// image claims memory only as they do. Parcels that leave a gap are damaged
// data; an image whose parcels stop short reads as zero past them, unless
// nearly all of it is missing, when it reads empty.
TEST(StoredImageParcels, MemoryImagePixelsComeWithTheirParcels)
{
    kr::Reference<epKernel::ValueType> header = makeImageType<ILMemImgaeParcelHeaderType>();
    kr::Reference<epKernel::ValueType> parcel = makeImageType<ILMemImageParcelType>();
    struct Parcel {
        int start, n;
    };
    const struct {
        const char* what;
        int w, h;
        std::vector<Parcel> parcels;
        bool good;
        int width;   // of the image read
        int stored;  // bytes that must hold the pattern; the rest is zero
    } cases[] = {
        {"all parcels in order", 30, 20, {{0, 1024}, {1024, 1024}, {2048, 352}}, true, 30, 2400},
        {"a parcel sent again", 30, 20, {{0, 1024}, {0, 1024}, {1024, 1024}, {2048, 352}}, true, 30, 2400},
        {"parcels that stop short", 30, 20, {{0, 1024}}, true, 30, 1024},
        {"a gap before a parcel", 30, 20, {{0, 1024}, {2048, 352}}, false, 30, 1024},
        {"a parcel past the pixels", 30, 20, {{0, 1024}, {1024, 1024}, {2048, 400}}, false, 30, 2048},
        // 32 MiB claimed with nothing stored: no buffer of that size.
        {"a large header alone", 4096, 2048, {}, true, 0, 0},
    };
    for (const auto& k : cases) {
        const int bytes = k.w * k.h * 4;
        std::vector<unsigned char> pattern(static_cast<size_t>(bytes));
        for (size_t i = 0; i < pattern.size(); ++i)
            pattern[i] = static_cast<unsigned char>(i % 251 + 1);
        ProbeFile f;
        f.write([&](epKernel::PFBinWriteInterface& w) {
            ioWriteContext& c = *w.getPacketContext();
            c.writeInt(1);
            for (int v : {int(ilTypeUChar), k.w, k.h, 4, int(ilOrderInterleaved)})
                c.writeInt(v);
            for (const Parcel& p : k.parcels) {
                c.writeUInt(0);
                c.writeInt(p.start);
                c.writeInt(p.n);
                std::vector<unsigned char> body(size_t(p.n));
                for (int i = 0; i < p.n; ++i)
                    body[size_t(i)] = size_t(p.start + i) < pattern.size() ? pattern[size_t(p.start + i)] : 0;
                c.writeUCharArray(body.data(), p.n);
            }
        });
        kr::TempReference<ilWQMImage> image;
        const bool good = f.read([&](epKernel::PFBinReadInterface& r) {
            void* slot = nullptr;
            header->readData(&r, &slot);
            image = static_cast<ilWQMImage*>(slot);
            for (size_t i = 0; i < k.parcels.size() && r.good(); ++i)
                parcel->readData(&r, nullptr);
        });
        EXPECT_EQ(good, k.good) << k.what;
        ilMemoryImg* m = ilMemoryImg::As_ilMemoryImg(image.get());
        ASSERT_NE(m, nullptr) << k.what;
        EXPECT_EQ(m->getSize().x, k.width) << k.what;
        if (k.width == 0)
            continue;
        const auto* data = static_cast<const unsigned char*>(m->getDataPtr());
        ASSERT_NE(data, nullptr) << k.what;
        EXPECT_EQ(std::memcmp(data, pattern.data(), size_t(k.stored)), 0) << k.what;
        EXPECT_TRUE(std::all_of(data + k.stored, data + bytes, [](unsigned char b) { return b == 0; })) << k.what;
    }
}

// ---- pages compressed one by one --------------------------------------------------------

// Bytes written through the stream chain collect here.
struct StoredTestSink : krOS::IOStream {
    std::vector<unsigned char> bytes;
    krUtil::Error read(void*, std::size_t, std::size_t* count) override
    {
        if (count)
            *count = 0;
        return krUtil::Error(1, "write only");
    }
    krUtil::Error write(const void* buffer, std::size_t size, std::size_t* count) override
    {
        const auto* b = static_cast<const unsigned char*>(buffer);
        bytes.insert(bytes.end(), b, b + size);
        if (count)
            *count = size;
        return krUtil::Error();
    }
};

std::vector<unsigned char> lzwOf(const std::vector<unsigned char>& data)
{
    StoredTestSink sink;
    ioBufferedStreamOutput out;
    out.openIOStream(&sink);
    out.compress(true);
    out.writeData(reinterpret_cast<const char*>(data.data()), static_cast<int>(data.size()));
    out.close();
    return sink.bytes;
}

// A version 2 parcel of one 256 x 128 image whose page at (128, 0) is
// kind 3: the byte count `length` as stored, then `bytes`.
ReadResult readCompressedParcel(const epKernel::ValueType& t, int32_t length, const std::vector<unsigned char>& bytes)
{
    ProbeFile f;
    f.write([&](epKernel::PFBinWriteInterface& w) {
        ioWriteContext& c = *w.getPacketContext();
        c.writeBool(true);
        c.writeInt(2);
        w.startSubPacket();
        c.writeInt(1);
        w.endSubPacket();
        info(c, w, 4, 0, 0, 0, 256, 128);
        c.writeBool(false);
        w.startSubPacket();
        c.writeInt(128);
        c.writeInt(0);
        c.writeInt(3);
        c.writeInt(length);
        if (!bytes.empty())
            c.writeUCharArray(bytes.data(), static_cast<int>(bytes.size()));
        w.endSubPacket();
    });
    ReadResult out;
    out.good = f.read([&](epKernel::PFBinReadInterface& r) {
        void* slot = nullptr;
        t.readData(&r, &slot);
        if (slot)
            out.image = static_cast<ilWQMImage*>(slot);
        void* none = nullptr;
        t.readData(&r, &none);
    });
    return out;
}

// A compressed page expands into the image; a byte count that does not
// fit the packet, or a stream that is not exactly one page, is refused
// with a message that says which.
TEST(StoredImageParcels, CompressedPagesExpandAndDamagedOnesAreRefused)
{
    kr::Reference<epKernel::ValueType> t = makeImageType<ILSmartImageParcelType>();
    std::vector<unsigned char> page(16384 * 4);
    for (size_t i = 0; i < page.size(); ++i)
        page[i] = static_cast<unsigned char>((i * 7) ^ (i >> 9));
    const std::vector<unsigned char> good = lzwOf(page);
    const std::vector<unsigned char> half = lzwOf(std::vector<unsigned char>(page.begin(), page.begin() + 8192 * 4));
    std::vector<unsigned char> longer = page;
    longer.push_back(1);
    std::vector<unsigned char> cut(good.begin(), good.begin() + static_cast<long>(good.size() / 2));
    struct Case {
        const char* what;
        int32_t length;
        std::vector<unsigned char> bytes;
        const char* said;
    };
    const Case cases[] = {
        {"whole page", int32_t(good.size()), good, nullptr},
        {"count past the packet", int32_t(good.size() + 1), good, "does not fit"},
        {"count far past the packet", INT32_MAX, good, "does not fit"},
        {"no bytes", 0, {}, "0 compressed bytes"},
        {"negative count", -5, {}, "-5 compressed bytes"},
        {"half a page", int32_t(half.size()), half, "do not expand to one page"},
        {"more than a page", int32_t(lzwOf(longer).size()), lzwOf(longer), "do not expand to one page"},
        {"stream cut short", int32_t(cut.size()), cut, "do not expand to one page"},
    };
    for (const Case& k : cases) {
        testing::internal::CaptureStderr();
        const ReadResult r = readCompressedParcel(*t, k.length, k.bytes);
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(r.good, k.said == nullptr) << k.what;
        if (k.said) {
            EXPECT_NE(said.find(k.said), std::string::npos) << k.what << ": " << said;
            continue;
        }
        ASSERT_FALSE(r.image.isNull()) << k.what;
        auto* s = ilSmartImage::As_ilSmartImage(r.image.get());
        SmartImgPage* p = s->FindPageFromOrigin(128, 0, 0);
        ASSERT_NE(p, nullptr);
        ASSERT_FALSE(p->IsSolidFilled());
        EXPECT_EQ(std::memcmp(p->GetDataPtr(), page.data(), page.size()), 0) << k.what;
    }
}

// ---- stored forms -----------------------------------------------------------------------

TEST(StoredImageForms, BoundsShrinkToPagesThatDifferFromTheFill)
{
    // A four-channel image: only the pages off the fill count.
    kr::TempReference<ilWQMImage> colour(new ilSmartImage(NullPixel));
    auto* s = ilSmartImage::As_ilSmartImage(colour.get());
    s->SetPixelExp(10, 10, 0xFFFFFFFFu);
    s->SetPixelExp(1000, 700, 0xFF0000FFu);
    s->fillTile(0, 0, 128, 128, NullPixel.elems());
    ILSmartImageType::shrinkSmartImageBounds(s);
    ilTile b = s->getBounds();
    EXPECT_EQ(b.x, 896);
    EXPECT_EQ(b.y, 640);
    EXPECT_EQ(b.nx, 105);
    EXPECT_EQ(b.ny, 61);
    EXPECT_EQ(ILSmartImageType::getImagePageCount(s), 1);
    // All fill: empty bounds, no pages.
    s->fillTile(896, 640, 128, 128, NullPixel.elems());
    ILSmartImageType::shrinkSmartImageBounds(s);
    b = s->getBounds();
    EXPECT_TRUE(b.nx <= 0 || b.ny <= 0);
    EXPECT_EQ(ILSmartImageType::getImagePageCount(s), 0);
    // Masks keep their bounds.
    kr::TempReference<ilWQMImage> mask(new ilSmartImage(NullMaskPixel));
    auto* m = ilSmartImage::As_ilSmartImage(mask.get());
    m->SetPixelExp(300, 300, 0);
    const ilTile before = m->getBounds();
    ILSmartImageType::shrinkSmartImageBounds(m);
    const ilTile after = m->getBounds();
    EXPECT_TRUE(before.x == after.x && before.y == after.y && before.nx == after.nx && before.ny == after.ny);
}

// A solid page is one value of kind 1; a painted one is kind 2 with its
// pixels as words whose bits 24-31 are alpha.
TEST(StoredImageForms, PagesAreStoredAsKindAndValues)
{
    kr::TempReference<ilWQMImage> image(new ilSmartImage(NullPixel));
    auto* s = ilSmartImage::As_ilSmartImage(image.get());
    const unsigned char solid[4] = {1, 2, 3, 250};
    s->fillTile(0, 0, 128, 128, solid);
    s->SetPixelExp(130, 5, 0x80402010u);
    SmartImgPage* page0 = s->FindPageFromOrigin(0, 0, 0);
    SmartImgPage* page1 = s->FindPageFromOrigin(128, 0, 0);
    ASSERT_TRUE(page0->IsSolidFilled());
    ASSERT_FALSE(page1->IsSolidFilled());
    ProbeFile f;
    f.write([&](epKernel::PFBinWriteInterface& w) {
        ILSmartImageType::writePage(&w, 4, 0, 0, page0);
        ILSmartImageType::writePage(&w, 4, 128, 0, page1);
    });
    EXPECT_TRUE(f.read([&](epKernel::PFBinReadInterface& r) {
        ioReadContext* c = r.getPacketContext();
        ASSERT_TRUE(r.openSubPacket());
        EXPECT_EQ(c->readInt(), 0);
        EXPECT_EQ(c->readInt(), 0);
        EXPECT_EQ(c->readInt(), 1);
        EXPECT_EQ(c->readUInt(), 0xFA030201u);
        r.closeSubPacket();
        ASSERT_TRUE(r.openSubPacket());
        EXPECT_EQ(c->readInt(), 128);
        EXPECT_EQ(c->readInt(), 0);
        EXPECT_EQ(c->readInt(), 2);
        std::vector<unsigned int> words(16384);
        c->readUIntArray(words.data(), 16384);
        EXPECT_EQ(words[2 + 128 * 5], 0x80402010u);
        EXPECT_EQ(words[0], 0u);
        r.closeSubPacket();
    }));
}

// A reference writes its image the first time the stream meets it and
// only the reference after that.
TEST(StoredImageForms, ReferencesWriteTheirImageOnce)
{
    vttest::kernelAddIn();
    kr::Reference<epKernel::ValueType> plain = makeImageType<ILImageType>();
    kr::Reference<epKernel::ValueType> paged = makeImageType<ILWQMImageType>();
    kr::Reference<epKernel::ValueType> smartType = makeImageType<ILSmartImageType>();
    kr::Reference<epKernel::ValueType> ref = makeImageType<ILWQMImageRefType>();
    for (epKernel::ValueType* t : {plain.get(), paged.get(), smartType.get()})
        if (!epKernel::Type::getType(t->getName()))
            epKernel::TypeRegistry::get()->registerType(kr::Reference<epKernel::Type>(t));
    const epKernel::Type* registered = epKernel::Type::getType(krString::intern("ILSmartImage"));
    ASSERT_NE(registered, nullptr);
    kr::TempReference<ilWQMImage> image(new ilSmartImage(NullPixel));
    ilSmartImage::As_ilSmartImage(image.get())->SetPixelExp(3, 4, 0xFF112233u);
    ProbeFile f;
    int usages = -1;
    f.write([&](epKernel::PFBinWriteInterface& w) {
        epKernel::PFTypeRegistry* types = w.createRegistry();
        types->registerAllTypes();
        w.useRegistry(types);
        ref->writeData(&w, &image);
        ref->writeData(&w, &image);
        const epKernel::PFTypeWrapper* wrapper = types->getTypeWrapper("ILSmartImage");
        usages = wrapper ? wrapper->getNumUsages() : -1;
    });
    EXPECT_EQ(usages, 1);
}
