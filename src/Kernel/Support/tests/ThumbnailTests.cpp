/*
 * Checks that a Thumbnail owns its pixels and refuses unusable sizes, and that SimpleImageIO
 * reports a file it can't open.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "Base/OS/Filename.h"
#include "Kernel/Support/Thumbnail.h"

using epSupport::Thumbnail;

TEST(Thumbnail, OwnsACopyOfItsPixels)
{
    // Sized for the first thumbnail: 4 wide * 2 high * 1 byte * 3 channels = 24.
    unsigned char pixels[24];
    for (int i = 0; i < 24; ++i)
        pixels[i] = static_cast<unsigned char>(i);
    kr::Reference<Thumbnail> t(new Thumbnail(4, 2, 1, 3, pixels));
    EXPECT_EQ(t->getWidth(), 4);
    EXPECT_EQ(t->getHeight(), 2);
    EXPECT_EQ(t->getBytesPerChannel(), 1);
    EXPECT_EQ(t->getNumOfChannel(), 3);
    EXPECT_EQ(t->getImageSize(), 24);
    // Changing the source afterwards must not show in the thumbnail, which still has 5 there.
    pixels[5] = 99;
    EXPECT_EQ(t->getImageData()[5], 5);

    kr::Reference<Thumbnail> copy(new Thumbnail(*t));
    EXPECT_NE(copy->getImageData(), t->getImageData());
    EXPECT_EQ(std::memcmp(copy->getImageData(), t->getImageData(), 24), 0);
    // The copy starts its own reference count instead of taking over that of t.
    EXPECT_EQ(copy->refs(), 1);

    Thumbnail& target = *copy;
    kr::Reference<Thumbnail> other(new Thumbnail(1, 1, 1, 1, pixels));
    // Assignment swaps the 24-byte image for a separate copy of the single byte.
    target = *other;
    EXPECT_EQ(target.getImageSize(), 1);
    EXPECT_NE(target.getImageData(), other->getImageData());
}

TEST(Thumbnail, UnusableSizesGiveAnEmptyThumbnail)
{
    static unsigned char byte = 1;
    struct Case {
        int16_t w, h, bpc, ch;
    };
    // Zero, negative, and a product beyond 64 MiB (which overflowed 32 bits).
    const Case cases[] = {{0, 4, 1, 4}, {-3, 4, 1, 4}, {4, 4, 0, 4}, {32767, 32767, 4, 4}, {32767, 32767, 1, 1}};
    // One source byte is enough, as a refused size must not read any. The last row, 32767 * 32767
    // = 1,073,676,289, still fits in 32 bits, so it is the size limit that rejects it.
    for (const Case& c : cases) {
        kr::Reference<Thumbnail> t(new Thumbnail(c.w, c.h, c.bpc, c.ch, &byte));
        EXPECT_EQ(t->getImageData(), nullptr) << c.w << "x" << c.h;
        EXPECT_EQ(t->getWidth(), 0);
        EXPECT_EQ(t->getImageSize(), 0);
    }
    kr::Reference<Thumbnail> empty(new Thumbnail());
    EXPECT_EQ(empty->getImageData(), nullptr);
}

TEST(SimpleImageIO, MissingFileIsReported)
{
    epSupport::SimpleImageIO io;
    krImage::TypedImage<krImage::Byte4> a, b;
    testing::internal::CaptureStdout();
    const bool same = io.compareImage(krOS::Filename("/nonexistent/é.png"), a, krOS::Filename("/other.png"), b);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(same);
    // A build without the image codecs (the 32-bit one) says so first.
    const std::string absent = "image files are not supported in this build\n";
    // rfind from position 0 matches at the very start only, so just a leading notice is cut off.
    // The rest must be exactly one report: the comparison ends at the first file.
    const std::string rest = out.rfind(absent, 0) == 0 ? out.substr(absent.size()) : out;
    EXPECT_EQ(rest, "can't open /nonexistent/\xc3\xa9.png.\n");
}
