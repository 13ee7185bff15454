// Stored values written on a machine of the other byte order read back as
// the same values: the packet file is turned into the big-endian form field
// by field, as such a machine writes it.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "AddIns/Illustration/BrushesAndPresets/IllustrationValueTypes.h"
#include "AddIns/Illustration/BrushesAndPresets/StoredImageTypes.h"
#include "AddIns/Illustration/DocumentModel/LineSeg.h"
#include "RasterEngine/BrushEngine/PaintColor.h"
#include "RasterEngine/ImageGraph/ilTypes.h"
#include "RasterEngine/PagedImages/SmartImgPage.h"
#include "RasterEngine/PagedImages/ilSmartImage.h"
#include "ValueTypeTestUtil.h"

// Names one by one: a using-directive would make them clash with the
// raster engine's in a unity batch.
using epIllustration::ILPixelType;
using epIllustration::ILSmartImageType;
using epIllustration::ILTileType;
using epIllustration::LineSeg;
using epIllustration::LineSegType;
using epIllustration::PaintColorType;
using epIllustration::Rect8fType;

namespace {

// Writes the value natively, then reads it from both byte orders into the
// two slots.
bool bothOrders(const epKernel::ValueType& type, const void* value, const std::vector<int>& widths, void* nativeSlot,
                void* swappedSlot)
{
    vttest::ProbeFile f;
    // One file serves both reads. The native read must come first, because the swap rewrites the
    // file itself.
    f.write([&](epKernel::PFBinWriteInterface& w) { type.writeData(&w, value); });
    if (!f.read([&](epKernel::PFBinReadInterface& r) { type.readData(&r, nativeSlot); }))
        return false;
    // The widths list the size in bytes of each stored field in file order. A missing or wrong
    // entry would shift every field after it.
    if (!vttest::swapByteOrder(f.path, widths))
        return false;
    return f.read([&](epKernel::PFBinReadInterface& r) {
        // Confirms that the reader recognised the other byte order. Without this check, a swap
        // that had no effect would let both slots match and the test would prove nothing.
        EXPECT_EQ(r.getPacketContext()->getReadMethod(), ioReadBinarySwapped);
        type.readData(&r, swappedSlot);
    });
}

TEST(StoredValuesByteOrder, ReadAlikeFromEitherOrder)
{
    {
        kr::Reference<epKernel::ValueType> t(new PaintColorType(nullptr));
        const PaintColor c(1.0f, 0.5f, 0.0f, 1.0f);
        PaintColor a, b;
        // The colour itself takes one four-byte word, the last entry of the list.
        ASSERT_TRUE(bothOrders(*t, &c, {1, 4, 4}, &a, &b));
        EXPECT_EQ(a, b);
        // Half intensity is truncated to a byte when stored: 0.5 × 255 = 127.5 becomes 127, and
        // 127 / 255 is 0.498039.
        EXPECT_NEAR(b.g, 0.498039, 1e-6);
        EXPECT_EQ(b.r, 1.0f);
    }
    {
        // Alpha (byte 3) stays in bits 24-31 of the stored word.
        kr::Reference<epKernel::ValueType> t(new ILPixelType(nullptr));
        const unsigned char v[4] = {0x11, 0x22, 0x33, 0xEE};
        const ilPixel px(ilTypeUChar, 4, v);
        ilPixel a, b;
        // The last two entries are the element count and the word that holds all four elements.
        ASSERT_TRUE(bothOrders(*t, &px, {1, 4, 4, 4}, &a, &b));
        EXPECT_EQ(a, px);
        EXPECT_EQ(b, px);
    }
    {
        kr::Reference<epKernel::ValueType> t(new ILPixelType(nullptr));
        const unsigned char v = 200;
        const ilPixel px(ilTypeUChar, 1, &v);
        ilPixel a, b;
        // A one-element pixel ends in a single byte, which has no order to swap; only the count
        // before it changes form.
        ASSERT_TRUE(bothOrders(*t, &px, {1, 4, 4, 1}, &a, &b));
        EXPECT_EQ(b, px);
    }
    {
        kr::Reference<epKernel::ValueType> t(new Rect8fType(nullptr));
        epIllustration::Rect8f q;
        for (int i = 0; i < 8; ++i)
            q.v[i] = 1.5f * float(i) - 3;
        epIllustration::Rect8f a, b;
        // The nine trailing fours are the version number and the eight coordinates. The values -3
        // to 7.5 are exact in float, so comparing raw bytes is fair.
        ASSERT_TRUE(bothOrders(*t, &q, {1, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4}, &a, &b));
        EXPECT_EQ(std::memcmp(b.v, q.v, sizeof q.v), 0);
    }
    {
        kr::Reference<epKernel::ValueType> t(new LineSegType(nullptr));
        const LineSeg s(5, 7, 9);
        LineSeg a(0, 0, 0), b(0, 0, 0);
        ASSERT_TRUE(bothOrders(*t, &s, {1, 4, 4, 4, 4}, &a, &b));
        EXPECT_EQ(b, s);
    }
    {
        kr::Reference<epKernel::ValueType> t(new ILTileType(nullptr));
        const ilTile tile(-128, 256, 0, 384, 512, 1);
        ilTile a, b;
        // Six of the fours are the tile's fields. The negative x also shows that the sign survives
        // the swap.
        ASSERT_TRUE(bothOrders(*t, &tile, {1, 4, 4, 4, 4, 4, 4, 4}, &a, &b));
        EXPECT_TRUE(b.x == -128 && b.y == 256 && b.nx == 384 && b.ny == 512 && b.nz == 1);
    }
}

// A painted page and a solid one written natively, read from both byte
// orders into fresh images: the same pixel bytes either way.
TEST(StoredValuesByteOrder, PagesReadAlikeFromEitherOrder)
{
    kr::TempReference<ilWQMImage> source(new ilSmartImage(NullPixel));
    auto* s = ilSmartImage::As_ilSmartImage(source.get());
    // A fixed seed gives the same varied pixels on every run. The multiplication wraps modulo
    // 2^32, which is well defined for unsigned numbers.
    uint32_t v = 12345;
    for (int y = 0; y < 128; ++y)
        for (int x = 128; x < 256; ++x) {
            v = v * 1103515245u + 12345u;
            s->SetPixelExp(x, y, v);
        }
    const unsigned char solid[4] = {0x11, 0x22, 0x33, 0xEE};
    s->fillTile(0, 0, 128, 128, solid);
    // The list covers both pages in the order they are written. It ends with 128 × 128 = 16384
    // pixel words for the painted page; the solid page has no such run.
    std::vector<int> widths = {1, 4, 4, 4, 4, 4, 1, 4, 4, 4, 4};
    widths.insert(widths.end(), 16384, 4);
    const ilTile bounds(0, 0, 0, 256, 128, 1);
    vttest::ProbeFile f;
    f.write([&](epKernel::PFBinWriteInterface& w) {
        ILSmartImageType::writePage(&w, 4, 0, 0, s->FindPageFromOrigin(0, 0, 0));
        ILSmartImageType::writePage(&w, 4, 128, 0, s->FindPageFromOrigin(128, 0, 0));
    });
    auto readInto = [&](ilSmartImage* into) {
        return f.read([&](epKernel::PFBinReadInterface& r) {
            // One read per stored page, in writing order. The bounds of 256 by 128 take in both.
            EXPECT_TRUE(ILSmartImageType::readPage(&r, into, 4, bounds));
            EXPECT_TRUE(ILSmartImageType::readPage(&r, into, 4, bounds));
        });
    };
    // Each byte order gets an empty image of its own, so pixels from the first read cannot hide a
    // failure in the second.
    kr::TempReference<ilWQMImage> native(new ilSmartImage(NullPixel)), swapped(new ilSmartImage(NullPixel));
    ASSERT_TRUE(readInto(ilSmartImage::As_ilSmartImage(native.get())));
    // The file is changed in place, so the native read has to be finished by now.
    ASSERT_TRUE(vttest::swapByteOrder(f.path, widths));
    ASSERT_TRUE(readInto(ilSmartImage::As_ilSmartImage(swapped.get())));
    // Steps of 3 and 5 sample both pages without comparing all 32768 pixels. The first mismatch
    // ends the test and reports its position.
    for (int y = 0; y < 128; y += 3)
        for (int x = 0; x < 256; x += 5) {
            const unsigned want = s->GetPixel(x, y);
            ASSERT_EQ(ilSmartImage::As_ilSmartImage(native.get())->GetPixel(x, y), want) << x << "," << y;
            ASSERT_EQ(ilSmartImage::As_ilSmartImage(swapped.get())->GetPixel(x, y), want) << x << "," << y;
        }
}

}  // namespace
