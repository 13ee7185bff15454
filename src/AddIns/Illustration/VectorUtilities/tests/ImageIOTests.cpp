// Image files read into and written from memory images, through real PNG
// files in a private folder; tiling checked against ImageMagick's tile:.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "AddIns/Illustration/DocumentModel/IllustrationPending.h"
#include "AddIns/Illustration/VectorUtilities/ImageIO.h"
#include "Base/OS/Filename.h"
#include "Base/Utility/String.h"
#include "RasterEngine/ImageGraph/ilZTMemoryImg.h"
#include "RasterImage/Image.h"
#include "RasterImage/ImageFile.h"

using epIllustration::ImageIO;

namespace imageiotest {

// Pictures with computable pixels are saved as PNG files in a temporary folder, read or tiled
// through ImageIO, and compared as 32-bit words; the write tests go the other way and load the
// saved file back. Folder owns the directory for the length of a test, Picture owns the RGBA
// bytes, and pixel() and word() bring both sides into the same form. Rows run from the bottom up
// throughout, except where a load asks for the top row first. The last tests turn memory images
// into krImage images and check padding, sharing and lifetime.
struct Folder {
    std::string path;
    Folder()
    {
        // mkdtemp writes the final name over the X's, so this must be a writable array and not a
        // pointer to a literal.
        char name[] = "/tmp/kr-imageio-XXXXXX";
        if (::mkdtemp(name))
            path = name;
    }
    ~Folder()
    {
        // The path stays empty when mkdtemp failed, and then there is nothing to remove.
        if (!path.empty())
            std::system(("rm -rf '" + path + "'").c_str());
    }
    std::string file(const char* name) const { return path + "/" + name; }
};

krString::IString ist(const std::string& s)
{
    return krString::IString(s.c_str(), krString::UTF8Encoding);
}

// RGBA rows, row 0 the picture's bottom (as the image library saves it).
struct Picture {
    int w, h;
    std::vector<uint8_t> px;
    // The bytes start at zero, so a test need set just the channels it wants; alpha is zero too
    // until it is written.
    Picture(int width, int height) : w(width), h(height), px(size_t(width) * size_t(height) * 4, 0) {}
    // Four bytes per pixel, row after row: in a picture 7 wide, (3, 4) starts at byte (4 * 7 + 3)
    // * 4 = 124.
    uint8_t* at(int x, int y) { return &px[(size_t(y) * size_t(w) + size_t(x)) * 4]; }
    bool save(const std::string& path) const
    {
        return krImage::saveImage(krOS::Filename(path.c_str()), w, h, 4, 8, px.data());
    }
};

// A picture whose every pixel tells its position.
Picture numbered(int w, int h)
{
    Picture p(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* q = p.at(x, y);
            // Red holds the column and green the row, modulo 256, so positions are distinct up to
            // 256 x 256. Blue mixes both: (3, 4) gives 21 + 52 = 73.
            q[0] = uint8_t(x);
            q[1] = uint8_t(y);
            q[2] = uint8_t(x * 7 + y * 13);
            q[3] = 255;
        }
    return p;
}

uint32_t pixel(ilImage* image, int x, int y)
{
    uint32_t v = 0;
    image->getTile(x, y, 1, 1, &v);
    return v;
}

// Packs the bytes with red lowest and alpha highest, which is how pixel() sees them on a
// little-endian machine. Opaque black is 0xFF000000 and opaque green 0xFF00FF00.
uint32_t word(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

TEST(ImageIORead, KeepsThePixelsWithTheBottomRowFirst)
{
    Folder dir;
    const Picture p = numbered(7, 5);
    const std::string path = dir.file("p.png");
    ASSERT_TRUE(p.save(path));
    ImageIO io;
    // With sizes of 0 and no tiling the image keeps the file's own 7 x 5.
    kr::TempReference<ilZTMemoryImg> image = io.ReadImage(ist(path), 0, 0, false, 4);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image->getWidth(), 7);
    EXPECT_EQ(image->getHeight(), 5);
    EXPECT_EQ(image->getCsize(), 4);
    // The copy is needed because at() isn't const.
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x)
            ASSERT_EQ(pixel(image.get(), x, y), word(Picture(p).at(x, y))) << x << "," << y;
    // The file's top row, as a top-first reader sees it, is the last row.
    krImage::TypedImage<krImage::Byte4> topFirst;
    // The last argument chooses the row order: false puts the top row first, true the bottom row.
    // Row 0 here is therefore picture row 4, whose green value is 4.
    ASSERT_TRUE(krImage::loadImage(krOS::Filename(path.c_str()), topFirst, false));
    EXPECT_EQ(topFirst.at(3, 0).g, 4);
    EXPECT_EQ(io.getImageInfo().width, 7);
    EXPECT_EQ(io.getImageInfo().height, 5);
}

TEST(ImageIORead, TilesFromTheOriginLikeImageMagick)
{
    Folder dir;
    const Picture p = numbered(100, 50);
    const std::string path = dir.file("tile.png");
    ASSERT_TRUE(p.save(path));
    kr::TempReference<ilZTMemoryImg> image = ImageIO().ReadImage(ist(path), 250, 120, true, 4);
    ASSERT_FALSE(image.isNull());
    ASSERT_EQ(image->getWidth(), 250);
    ASSERT_EQ(image->getHeight(), 120);
    Picture src = p;
    // The samples sit on both sides of the seams, at 99 and 100 or 49 and 50, and at the far
    // corner. 250 x 120 holds two and a half tiles across and two and two fifths up, so (249, 119)
    // must show source pixel (49, 19).
    for (int y : {0, 49, 50, 99, 100, 119})
        for (int x : {0, 99, 100, 199, 200, 249})
            EXPECT_EQ(pixel(image.get(), x, y), word(src.at(x % 100, y % 50))) << x << "," << y;

    // ImageMagick tiles from the top; ours from the bottom row, so the
    // oracle tiles the flipped picture and flips back.
    if (std::system("command -v convert >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "ImageMagick is not installed";
    const std::string flipped = dir.file("flipped.png"), out = dir.file("tiled.png");
    ASSERT_EQ(std::system(("convert '" + path + "' -flip '" + flipped + "' && convert -size 250x120 'tile:" + flipped +
                           "' -flip '" + out + "'")
                              .c_str()),
              0);
    krImage::TypedImage<krImage::Byte4> oracle;
    // Loaded bottom row first, so its rows line up with those of getTile below.
    ASSERT_TRUE(krImage::loadImage(krOS::Filename(out.c_str()), oracle, true));
    ASSERT_EQ(oracle.xSize(), 250);
    ASSERT_EQ(oracle.ySize(), 120);
    std::vector<uint32_t> ours(250 * 120);
    ASSERT_EQ(image->getTile(0, 0, 250, 120, ours.data()), ilStatusOk);
    int differing = 0;
    // Each comparison adds 0 or 1, which reports the number of wrong pixels in one check rather
    // than 30000 separate ones.
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 250; ++x)
            differing += ours[size_t(y) * 250 + size_t(x)] != word(&oracle.at(x, y).r);
    EXPECT_EQ(differing, 0);
}

TEST(ImageIORead, SquareIsTheTopLeftCropScaled)
{
    Folder dir;
    // 300 x 200: white left 100 columns, black from 100 to 199, red beyond
    // the square; the scaled square is 64 x 64 with the edge at 32.
    Picture wide(300, 200);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 300; ++x) {
            uint8_t* q = wide.at(x, y);
            // Red is full in the white and in the red part, green and blue in the white part
            // alone, which leaves columns 100 to 199 black.
            q[0] = x < 100 || x >= 200 ? 255 : 0;
            q[1] = q[2] = x < 100 ? 255 : 0;
            q[3] = 255;
        }
    const std::string widePath = dir.file("wide.png");
    ASSERT_TRUE(wide.save(widePath));
    kr::TempReference<ilZTMemoryImg> sq = ImageIO().ReadImage2(ist(widePath), 64, 0);
    ASSERT_FALSE(sq.isNull());
    ASSERT_EQ(sq->getWidth(), 64);
    ASSERT_EQ(sq->getHeight(), 64);
    // Steps of 9 run from row 0 to row 63, so both outer rows are sampled.
    for (int y = 0; y < 64; y += 9) {
        // Columns 5 and 60 stay well away from the edge at 32, where scaling may blend. Column 60
        // stands for source column 187, which is black; had the full 300 columns been squeezed in,
        // it would stand for 281, which is red.
        EXPECT_EQ(pixel(sq.get(), 5, y), 0xFFFFFFFFu) << y;
        EXPECT_EQ(pixel(sq.get(), 60, y), 0xFF000000u) << "no red from beyond the square, row " << y;
    }
    // 200 x 300: the top 200 rows (the last in memory) are green.
    Picture tall(200, 300);
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 200; ++x) {
            uint8_t* q = tall.at(x, y);
            // Rows from 100 up get green and the rows below them red; the other two colour
            // channels stay at zero.
            q[y >= 100 ? 1 : 0] = 255;
            q[3] = 255;
        }
    const std::string tallPath = dir.file("tall.png");
    ASSERT_TRUE(tall.save(tallPath));
    // The side asked for equals the crop's side of 200, so scaling has nothing to blend.
    kr::TempReference<ilZTMemoryImg> top = ImageIO().ReadImage2(ist(tallPath), 200, 1);
    ASSERT_FALSE(top.isNull());
    EXPECT_EQ(top->getCsize(), 1);
    ASSERT_EQ(top->getWidth(), 200);
    uint8_t grey[2] = {0, 0};
    top->getTile(0, 0, 1, 1, &grey[0]);
    top->getTile(199, 199, 1, 1, &grey[1]);
    // Opposite corners agree only if the crop is of one colour. Taken from the bottom instead, row
    // 0 would be red and row 199 green, with different greys.
    EXPECT_EQ(grey[0], grey[1]);
    kr::TempReference<ilZTMemoryImg> colour = ImageIO().ReadImage2(ist(tallPath), 200, 0);
    ASSERT_FALSE(colour.isNull());
    // Equal greys don't tell which colour was kept; the colour read settles that it is the green
    // part.
    EXPECT_EQ(pixel(colour.get(), 0, 0), 0xFF00FF00u);
    EXPECT_EQ(pixel(colour.get(), 199, 199), 0xFF00FF00u);
}

TEST(ImageIORead, LuminanceOfOneChannel)
{
    Folder dir;
    Picture p(2, 1);
    // White and black are the two ends of the scale, so the expected 255 and 0 don't depend on how
    // the channels are weighted.
    std::memcpy(p.at(0, 0), "\xff\xff\xff\xff", 4);
    std::memcpy(p.at(1, 0), "\x00\x00\x00\xff", 4);
    const std::string path = dir.file("bw.png");
    ASSERT_TRUE(p.save(path));
    kr::TempReference<ilZTMemoryImg> grey = ImageIO().ReadImage(ist(path), 0, 0, false, 1);
    ASSERT_FALSE(grey.isNull());
    EXPECT_EQ(grey->getCsize(), 1);
    // Neither starting value is an expected one, so a getTile that wrote nothing would be noticed.
    uint8_t v[2] = {1, 1};
    grey->getTile(0, 0, 2, 1, v);
    EXPECT_EQ(v[0], 255);
    EXPECT_EQ(v[1], 0);
}

TEST(ImageIORead, RefusesWhatItCannotRead)
{
    Folder dir;
    const std::string junk = dir.file("junk.png");
    FILE* f = std::fopen(junk.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    // A valid PNG signature followed by rubbish: the refusal has to come from reading the content,
    // not from the first bytes.
    std::fputs("\x89PNG\r\n\x1a\n not really", f);
    std::fclose(f);
    ImageIO io;
    EXPECT_TRUE(io.ReadImage(ist(dir.file("missing.png")), 0, 0, false, 4).isNull());
    EXPECT_TRUE(io.ReadImage(ist(junk), 0, 0, false, 4).isNull());
    const std::string good = dir.file("good.png");
    ASSERT_TRUE(numbered(4, 4).save(good));
    // Asked sizes are capped before anything is allocated.
    const int sizes[][2] = {{0, 10}, {10, -1}, {1 << 16, 1 << 16}};
    // The file itself is readable, so the null results come from the sizes: a zero width, a
    // negative height, and 65536 x 65536, whose product of 2^32 would wrap to 0 in 32 bits.
    for (const auto& s : sizes)
        EXPECT_TRUE(io.ReadImage(ist(good), s[0], s[1], true, 4).isNull()) << s[0] << "x" << s[1];
    EXPECT_TRUE(io.ReadImage2(ist(good), 0, 0).isNull());
    // A square of side 32768 at four bytes per pixel would take 4 GiB.
    EXPECT_TRUE(io.ReadImage2(ist(good), 1 << 15, 0).isNull());
    EXPECT_TRUE(epIllustration::imageIORead(ist(junk)).isNull());
}

TEST(ImageIOWrite, OneChannelBecomesOpaqueGrey)
{
    Folder dir;
    kr::TempReference<ilZTMemoryImg> grey(new ilZTMemoryImg(ilSize(3, 2, 1, 1), ilTypeUChar, ilOrderInterleaved));
    uint8_t v[6] = {0, 17, 128, 200, 254, 255};
    ASSERT_EQ(grey->setTile(0, 0, 3, 2, v), ilStatusOk);
    const std::string path = dir.file("grey.png");
    ImageIO io;
    // The resolution is kept in the ImageIO object, so it is set before the write that stores it
    // in the file's header.
    io.setResolution(150);
    ASSERT_TRUE(io.WriteImage(ist(path), kr::TempReference<ilImage>(grey.get())));
    // Without a mode argument the single channel is written as four.
    EXPECT_EQ(io.getImageInfo().channels, 4);
    krImage::TypedImage<krImage::Byte4> back;
    ASSERT_TRUE(krImage::loadImage(krOS::Filename(path.c_str()), back, true));
    for (int i = 0; i < 6; ++i) {
        // Turns the running index into column and row of the 3-wide image: i = 4 is (1, 1), where
        // the grey is 254.
        const krImage::Byte4& q = back.at(i % 3, i / 3);
        EXPECT_EQ(q.r, v[i]);
        EXPECT_EQ(q.g, v[i]);
        EXPECT_EQ(q.b, v[i]);
        EXPECT_EQ(q.a, 255);
    }
    krImage::ImageFileHeader header;
    ASSERT_TRUE(krImage::readImageFileHeader(path.c_str(), header));
    EXPECT_EQ(header.xResolution, 150);
}

TEST(ImageIOWrite, FourChannelsRoundTripThroughTheEntries)
{
    Folder dir;
    const Picture p = numbered(9, 4);
    kr::TempReference<ilZTMemoryImg> image(new ilZTMemoryImg(ilSize(9, 4, 1, 4), ilTypeUChar, ilOrderInterleaved));
    // The copy supplies a buffer that isn't const, and as a temporary it lives until the call has
    // returned.
    ASSERT_EQ(image->setTile(0, 0, 9, 4, Picture(p).px.data()), ilStatusOk);
    const std::string path = dir.file("rgba.png");
    ASSERT_TRUE(epIllustration::imageIOWrite(ist(path), image.get()));
    kr::TempReference<ilWQMImage> back = epIllustration::imageIORead(ist(path));
    ASSERT_FALSE(back.isNull());
    std::vector<uint8_t> px(p.px.size());
    ASSERT_EQ(back->getTile(0, 0, 9, 4, px.data()), ilStatusOk);
    // Compares whole buffers, alpha included, so a swapped channel or a flipped row would show.
    EXPECT_EQ(px, p.px);
    kr::TempReference<ilWQMImage> repeated = epIllustration::imageIOReadRepeated(ist(path), 20, 5);
    ASSERT_FALSE(repeated.isNull());
    // The 9 x 4 picture is repeated over 20 x 5, so (19, 4) wraps to (19 % 9, 4 % 4) = (1, 0).
    EXPECT_EQ(pixel(repeated.get(), 19, 4), pixel(back.get(), 1, 0));
}

TEST(ImageIOWrite, ModeOneWritesOneChannelOnly)
{
    Folder dir;
    kr::TempReference<ilZTMemoryImg> grey(new ilZTMemoryImg(ilSize(2, 2, 1, 1), ilTypeUChar, ilOrderInterleaved));
    uint8_t v[4] = {10, 20, 30, 40};
    grey->setTile(0, 0, 2, 2, v);
    kr::TempReference<ilZTMemoryImg> rgba(new ilZTMemoryImg(ilSize(2, 2, 1, 4), ilTypeUChar, ilOrderInterleaved));
    ImageIO io;
    const std::string path = dir.file("mask.png");
    // An explicit mode is strict about channels: 0 turns down the one-channel image and 1 the
    // four-channel one.
    EXPECT_FALSE(io.WriteImage(ist(dir.file("m0.png")), kr::TempReference<ilImage>(grey.get()), 0));
    EXPECT_FALSE(io.WriteImage(ist(dir.file("m1.png")), kr::TempReference<ilImage>(rgba.get()), 1));
    // A refused write must not leave a file behind, not even an empty one.
    EXPECT_NE(::access(dir.file("m0.png").c_str(), F_OK), 0);
    EXPECT_NE(::access(dir.file("m1.png").c_str(), F_OK), 0);
    ASSERT_TRUE(io.WriteImage(ist(path), kr::TempReference<ilImage>(grey.get()), 1));
    EXPECT_EQ(io.getImageInfo().channels, 1);
    krImage::TypedImage<krImage::Byte4> back;
    krImage::SourceImgInfo info;
    ASSERT_TRUE(krImage::loadImage(krOS::Filename(path.c_str()), back, info, true));
    // The pixels are loaded into four-channel form, so the file's own channel count has to come
    // from info.
    EXPECT_EQ(info.channels, 1);
    EXPECT_EQ(back.at(1, 1).r, 40);
    // A null image is refused even though the path can be written.
    EXPECT_FALSE(io.WriteImage(ist(path), kr::TempReference<ilImage>()));
}

TEST(GetImage, PadsSmallImagesWithZerosAndSharesLargeOnes)
{
    // 32 columns are fewer than the 64 the result gets, so the pixels must be copied into a wider
    // image; the height of 100 stays.
    kr::TempReference<ilZTMemoryImg> small(new ilZTMemoryImg(ilSize(32, 100, 1, 4), ilTypeUChar, ilOrderInterleaved));
    const uint32_t ink = 0x80FF4020u;
    small->fillTile(0, 0, 32, 100, &ink);
    kr::Reference<krImage::Image> padded = epIllustration::getImage(small.get(), false);
    ASSERT_TRUE(padded.get());
    EXPECT_EQ(padded->xSize(), 64);
    EXPECT_EQ(padded->ySize(), 100);
    auto* typed = dynamic_cast<krImage::TypedImage<krImage::Byte4>*>(padded.get());
    ASSERT_NE(typed, nullptr);
    // Column 31 is the last one with ink and column 32 the first of the padding. Row 99 checks
    // that the wider row stride was used down to the last row.
    EXPECT_EQ(word(&typed->at(31, 99).r), ink);
    EXPECT_EQ(word(&typed->at(32, 0).r), 0u);
    EXPECT_EQ(word(&typed->at(63, 99).r), 0u);

    uint8_t* shared = nullptr;
    kr::Reference<krImage::Image> view;
    {
        // The block ends this reference while the view is still held, which sets up the lifetime
        // check after it.
        kr::TempReference<ilZTMemoryImg> large(
            new ilZTMemoryImg(ilSize(64, 70, 1, 1), ilTypeUChar, ilOrderInterleaved));
        const uint8_t g = 99;
        large->fillTile(0, 0, 64, 70, &g);
        view = epIllustration::getImage(large.get(), false);
        ASSERT_TRUE(view.get());
        shared = static_cast<uint8_t*>(large->getDataPtr());
        // At 64 columns no padding is needed, so without a copy being asked for the view uses the
        // very same memory.
        EXPECT_EQ(view->data(), static_cast<void*>(shared));
        // Passing true gives the result a buffer of its own even where sharing is possible.
        kr::Reference<krImage::Image> own = epIllustration::getImage(large.get(), true);
        ASSERT_TRUE(own.get());
        EXPECT_NE(own->data(), view->data());
    }
    // The memory image lives on with the view.
    EXPECT_EQ(static_cast<const uint8_t*>(view->data())[64 * 70 - 1], 99);
}

TEST(GetImage, RefusesOtherLayouts)
{
    EXPECT_FALSE(epIllustration::getImage(static_cast<ilZTMemoryImg*>(nullptr), false).get());
    kr::TempReference<ilZTMemoryImg> two(new ilZTMemoryImg(ilSize(8, 8, 1, 2), ilTypeUChar, ilOrderInterleaved));
    // Two channels are refused even when a copy is asked for.
    EXPECT_FALSE(epIllustration::getImage(two.get(), true).get());
    kr::TempReference<ilZTMemoryImg> grey(new ilZTMemoryImg(ilSize(3, 3, 1, 1), ilTypeUChar, ilOrderInterleaved));
    const uint8_t g = 7;
    grey->fillTile(0, 0, 3, 3, &g);
    // The same conversion through the base class pointer, with a 3 x 3 image whose rows are
    // widened to 64.
    kr::Reference<krImage::Image> copy = epIllustration::getImage(static_cast<ilImage*>(grey.get()));
    ASSERT_TRUE(copy.get());
    EXPECT_EQ(copy->bytesPerPixel(), 1);
    EXPECT_EQ(copy->xSize(), 64);
    // At one byte per pixel the index is the column: 2 is the last grey one, 3 the first padded
    // one.
    EXPECT_EQ(static_cast<const uint8_t*>(copy->data())[2], 7);
    EXPECT_EQ(static_cast<const uint8_t*>(copy->data())[3], 0);
}

}  // namespace imageiotest
