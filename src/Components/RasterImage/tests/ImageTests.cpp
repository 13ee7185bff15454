/*
 * Pins down how an image manages its pixel buffer and how pixel values change type. The first
 * tests follow the buffer through creation, resize, adoption with setData and clone, where the
 * ownership flag and the pixel count decide whether memory is kept, replaced or released. The
 * later ones cover coordinate handling, conversion between pixel types, the debug hook and
 * arithmetic on single pixels. The hook and its on/off switch outlive a single image, so the test
 * that uses them puts them back at its end.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "Base/Utility/IntRect.h"
#include "RasterImage/Image.h"

using namespace krImage;

TEST(Image, NewImageIsEmpty)
{
    TypedImage<Byte4> img;
    EXPECT_EQ(img.pixelTypeId(), PixelByte4);
    EXPECT_EQ(img.xSize(), 0);
    EXPECT_EQ(img.ySize(), 0);
    EXPECT_EQ(img.xSizeInv(), 1.0f);
    EXPECT_EQ(img.ySizeInv(), 1.0f);
    EXPECT_EQ(img.byteSize(), sizeof(img));
    EXPECT_EQ(img.data(), nullptr);
    EXPECT_EQ(img.refs(), 0);
}

TEST(Image, FactoryCoversTypesZeroToEight)
{
    // Entry t is the number of bytes per pixel for type id t, so the order must follow the ids.
    const int sizes[] = {1, 4, 4, 16, 8, 4, 12, 16, 24};
    for (int t = 0; t <= 8; ++t) {
        kr::Reference<Image> img = imageCreateByType(static_cast<PixelTypeId>(t));
        ASSERT_FALSE(img.isNull()) << t;
        EXPECT_EQ(img->pixelTypeId(), t);
        EXPECT_EQ(img->bytesPerPixel(), sizes[t]);
        img->resize(3, 2);
        kr::Reference<Image> empty = img->newEmpty();
        EXPECT_EQ(empty->pixelTypeId(), t);
        EXPECT_EQ(empty->area(), 0);
        // byteSize counts the image object as well as its pixels. For a 16-byte type, 3 x 2 pixels
        // add 96 bytes to the size of an empty image.
        EXPECT_EQ(img->byteSize(), empty->byteSize() + 6u * sizes[t]);
    }
    EXPECT_EQ(imageCreateByType(PixelSphericalHarmonics), nullptr);
    EXPECT_EQ(imageCreateByType(static_cast<PixelTypeId>(-1)), nullptr);
}

TEST(Image, ResizeKeepsAnOwnedBufferOfTheSameCount)
{
    TypedImage<Byte4> img;
    img.resize(4, 2);
    for (int i = 0; i < 8; ++i)
        img.pixels()[i] = Byte4{uint8_t(i), 0, 0, 0};
    const void* before = img.data();
    // 4 x 2 and 2 x 4 are both 8 pixels, so the buffer and its contents stay and just the
    // dimensions and their inverses change. Pixels keep their linear index, not their x and y.
    img.resize(2, 4);
    EXPECT_EQ(img.data(), before);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(img.pixels()[i].r, i);
    EXPECT_EQ(img.byteSize(), sizeof(img) + 32);
    EXPECT_FLOAT_EQ(img.xSizeInv(), 0.5f);

    // A zero area drops the owned buffer. The inverse of a zero size is kept at 1, which avoids a
    // division by zero, while the other side still gets 1/3.
    img.resize(3, 0);
    EXPECT_EQ(img.data(), nullptr);
    EXPECT_FLOAT_EQ(img.xSizeInv(), 1.0f / 3.0f);
    EXPECT_EQ(img.ySizeInv(), 1.0f);
}

TEST(Image, AdoptedBufferIsNeverFreed)
{
    Byte4 external[8] = {};
    external[0].r = 77;
    {
        TypedImage<Byte4> img;
        // The last argument says whether the image takes ownership; with false the caller's stack
        // array must outlive its use here.
        img.setData(external, 4, 2, false);
        img.resize(3, 0);  // nothing to allocate: the adopted buffer stays attached
        EXPECT_EQ(img.data(), external);
        img.resize(2, 4);  // same count, but not owned: a fresh buffer
        EXPECT_NE(img.data(), external);
        EXPECT_TRUE(img.ownsData());
    }  // freeing the external buffer here would crash under the sanitizer
    EXPECT_EQ(external[0].r, 77);

    // Adopting the buffer already held keeps it.
    TypedImage<float> f;
    f.resize(2, 2);
    float* own = f.pixels();
    own[3] = 9.0f;
    // The pointer passed in is the one already held, so releasing the old buffer first would leave
    // the image with freed memory.
    f.setData(own, 2, 2, true);
    EXPECT_EQ(f.pixels()[3], 9.0f);

    // Comes from malloc and is handed over by the true flag below, so the test itself must not
    // free it.
    float* mine = static_cast<float*>(std::malloc(sizeof(float) * 6));
    f.setData(mine, 3, 2, true);  // the old owned buffer is freed, this one adopted
    EXPECT_EQ(f.area(), 6);
    EXPECT_FLOAT_EQ(f.ySizeInv(), 0.5f);
}

TEST(Image, CloneCopiesPixelsAndFlags)
{
    TypedImage<float> img;
    img.resize(2, 1);
    img.pixels()[0] = 1.5f;
    img.pixels()[1] = -2.0f;
    img.setWrap(true, false);
    kr::Reference<Image> c = img.clone();
    ASSERT_EQ(c->xSize(), 2);
    EXPECT_NE(c->data(), img.data());
    // Two floats make 8 bytes; the addresses differ but the bits are the same.
    EXPECT_EQ(std::memcmp(c->data(), img.data(), 8), 0);
    EXPECT_TRUE(c->wrapX());
    EXPECT_FALSE(c->wrapY());
    // The clone is held by c alone, so the count is one and no extra reference keeps it alive.
    EXPECT_EQ(c->refs(), 1);

    TypedImage<float> empty;
    kr::Reference<Image> e = empty.clone();
    EXPECT_EQ(e->area(), 0);
    EXPECT_EQ(e->pixelTypeId(), PixelFloat);
}

TEST(Image, FrameAndCoordinates)
{
    TypedImage<unsigned char> img;
    img.resize(10, 10);
    struct Case {
        bool wrap;
        int in, out;
    };
    // Clamping sends -3 to 0 and 12 to 9. Wrapping gives a remainder in 0..9 for negative input
    // too: -23 + 30 = 7, where the C++ % operator alone would give -3.
    const Case cases[] = {{false, -3, 0}, {false, 12, 9}, {false, 5, 5},
                          {true, 12, 2},  {true, -1, 9},  {true, -10, 0}, {true, -23, 7}};
    for (const Case& c : cases) {
        img.setWrap(c.wrap, c.wrap);
        int x = c.in, y = c.in;
        img.frame(x, y);
        EXPECT_EQ(x, c.out) << c.in << (c.wrap ? " wrapped" : "");
        EXPECT_EQ(y, c.out);
    }
    krUtil::IntRange2d r;
    img.range(r);
    EXPECT_EQ(r.width(), 10);
    // The right edge is exclusive: with a width of 10, x = 9 is the last column.
    EXPECT_TRUE(img.contains(9, 0));
    EXPECT_FALSE(img.contains(10, 0));

    TypedImage<unsigned char> four;
    four.resize(4, 4);
    int x, y;
    // 1.0 * 4 would be index 4, one past the end, so the far edge maps to the last pixel, 3.
    four.coordToPixel(1.0f, 1.0f, x, y);
    EXPECT_EQ(x, 3);
    EXPECT_EQ(y, 3);
    float u, v;
    // A pixel's coordinate is its centre: (0 + 0.5) / 4 = 0.125.
    four.pixelToCoord(0, 0, u, v);
    EXPECT_EQ(u, 0.125f);
    EXPECT_EQ(v, 0.125f);
}

TEST(Image, ConversionsWrapWithoutClamping)
{
    TypedImage<float> in;
    in.resize(6, 1);
    const float values[] = {1.0f, 0.5f, 0.0f, 0.999f, 1.2f, -0.5f};
    // Each value is multiplied by 255, truncated, and reduced modulo 256. So 0.999 gives 254.745
    // and 254, 1.2 gives 306 - 256 = 50, and -0.5 gives -127 + 256 = 129.
    const uint8_t expected[] = {255, 127, 0, 254, 50, 129};
    std::memcpy(in.pixels(), values, sizeof values);
    TypedImage<unsigned char> out;
    imageConvert(in, out);
    ASSERT_EQ(out.area(), 6);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(out.pixels()[i], expected[i]) << values[i];

    TypedImage<Byte4> b;
    b.resize(1, 1);
    // 51 is chosen because 51 / 255 is 0.2, which the float results below can be compared with.
    b.pixels()[0] = Byte4{255, 51, 0, 128};
    TypedImage<Float4> f4;
    imageConvert(b, f4);
    EXPECT_EQ(f4.pixels()[0].r, 1.0f);
    EXPECT_EQ(f4.pixels()[0].g, 0.2f);
    EXPECT_EQ(f4.pixels()[0].a, 128 / 255.0f);
    TypedImage<Float3> f3;
    imageConvert(b, f3);
    TypedImage<Float4> back;
    imageConvert(f3, back);
    EXPECT_EQ(back.pixels()[0].g, 0.2f);
    // The three-channel image carries no alpha, so the way back fills in 0, not the 128 / 255 it
    // started from.
    EXPECT_EQ(back.pixels()[0].a, 0.0f);
}

TEST(Image, ConvertToType)
{
    kr::Reference<Image> held = imageCreateByType(PixelByte4);
    held->resize(2, 2);
    Image* original = held.get();
    // An unsupported pair of types returns false and must leave the reference on the same object.
    // Asking for the type already held counts as success.
    EXPECT_FALSE(convertToType(held, PixelFloat4));
    EXPECT_EQ(held.get(), original);
    EXPECT_TRUE(convertToType(held, PixelByte4));
    // On success the reference is switched to an image of the new type, so raw pointers taken
    // before, such as original, must not be used after this.
    EXPECT_TRUE(convertToType(held, PixelFloat3));
    EXPECT_EQ(held->pixelTypeId(), PixelFloat3);

    kr::Reference<Image> f = imageCreateByType(PixelFloat);
    f->resize(3, 2);
    // Index 5 is the last of 3 x 2 pixels, so the check below shows that the conversion reaches
    // the end of the buffer.
    static_cast<TypedImage<float>&>(*f).pixels()[5] = 1.0f;
    EXPECT_TRUE(convertToType(f, PixelUChar));
    EXPECT_EQ(f->pixelTypeId(), PixelUChar);
    EXPECT_EQ(f->xSize(), 3);
    EXPECT_EQ(static_cast<TypedImage<unsigned char>&>(*f).pixels()[5], 255);

    kr::Reference<Image> empty = imageCreateByType(PixelFloat);
    // An image without pixels and a null reference both report failure.
    EXPECT_FALSE(convertToType(empty, PixelUChar));
    kr::Reference<Image> none;
    EXPECT_FALSE(convertToType(none, PixelUChar));
}

namespace {
// A global, because the hook is a plain function pointer and has no other place to keep state.
int g_hookCalls = 0;
void hook(const char*, const Image*)
{
    ++g_hookCalls;
}
}  // namespace

TEST(Image, DebugHookRunsOnlyWhenSwitchedOn)
{
    TypedImage<float> img;
    setDebugImageFunction(hook);
    dumpDebugImage("a", img);
    // Installing a hook is not enough: the switch is still off, so nothing is counted.
    EXPECT_EQ(g_hookCalls, 0);
    enableDebugImages(true);
    dumpDebugImage("a", img);
    EXPECT_EQ(g_hookCalls, 1);
    setDebugImageFunction(nullptr);
    // With the switch on but no function set, the dump must skip the call instead of calling
    // through null.
    dumpDebugImage("a", img);
    EXPECT_EQ(g_hookCalls, 1);
    enableDebugImages(false);
}

TEST(Image, PixelArithmetic)
{
    // Scaling goes back to integers by truncation: 3 * 0.5 = 1.5 becomes 1.
    const Int4 scaled = Int4(10, -1, 3, 0) * 0.5f;
    EXPECT_EQ(scaled.r, 5);
    EXPECT_EQ(scaled.b, 1);
    Int4 sum(1, 2, 3, 4);
    // The byte is widened before the addition, so 1 + 255 is 256 and does not wrap to 0.
    sum += Byte4{255, 1, 1, 1};
    EXPECT_EQ(sum.r, 256);
    // IEEE multiplication of 2 by -0 gives negative zero, bits 0x8000; the half product is
    // expected to come out as plain zero.
    const Half4 h = Half4(half(2.0f)) * Half4(half(-0.0f));
    EXPECT_EQ(h.r.bits(), 0x0000);
}
