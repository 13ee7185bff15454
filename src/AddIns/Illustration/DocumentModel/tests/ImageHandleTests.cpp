// The exported value handles: colours clamp and pack, images answer their
// size and move pixels through tiles only inside image and buffer, tile
// lists answer copies or no rectangle.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "AddIns/Illustration/DocumentModel/ImageHandles.h"
#include "RasterEngine/ImageGraph/ilTileManager.h"

using namespace epIllustration;

// Drives the exported handles for colours, images and tile lists to the edges of their input
// ranges. Each test makes handles through their create functions, passes values inside and outside
// the range, and reads the result back through the handle or the object beneath it. Where tile
// calls are refused, both the answer and the untouched buffers or variables are checked.
TEST(ImageHandles, ColourClampsAndPacks)
{
    // Red 1.5 clamps to 1, green -0.2 clamps to 0, and blue and alpha are already in range.
    const double values[4] = {1.5, -0.2, 0.5, 1.0};
    kr::Reference<epColor> c = epColor::create(values);
    ASSERT_FALSE(c.isNull());
    EXPECT_EQ(c->getRed(), 1.0);
    EXPECT_EQ(c->getGreen(), 0.0);
    EXPECT_EQ(c->getBlue(), 0.5);
    // 0.5 * 255 truncates to 127; an opaque colour packs negative.
    EXPECT_EQ(static_cast<uint32_t>(c->getColor()), 0xFF7F00FFu);
    EXPECT_LT(c->getColor(), 0);
    const int32_t packed = c->getColor();
    c->setColor(packed);
    // Blue went into the word as 127, so it may come back as 127/255, about 0.498, instead of 0.5.
    EXPECT_NEAR(c->getBlue(), 0.5, 1.0 / 255.0);
    // Packing again must give the same word: the truncation may cost precision once, but must not
    // drift from 127 to 126 on each round trip.
    EXPECT_EQ(c->getColor(), packed);
    for (const auto& [in, want] : {std::pair{2.0, 1.0}, {-1.0, 0.0}, {0.25, 0.25}}) {
        c->setRed(in);
        c->setGreeen(in);
        c->setBlue(in);
        EXPECT_EQ(c->getRed(), want) << in;
        EXPECT_EQ(c->getGreen(), want) << in;
        EXPECT_EQ(c->getBlue(), want) << in;
    }
    EXPECT_TRUE(epColor::create(nullptr).isNull());
}

TEST(ImageHandles, MadeImageAnswersItsSize)
{
    kr::Reference<epIllustrationImage> image = epIllustrationImage::create(64, 32, 4, 0);
    EXPECT_EQ(image->getWidth(), 64);
    EXPECT_EQ(image->getHeight(), 32);
    EXPECT_EQ(image->getNumOfChannel(), 4);
    EXPECT_EQ(image->bitPerChannel(), 8);
    EXPECT_NE(image->getWQMImage(), nullptr);
    // Covers a zero width, a negative height, channel counts on either side of 1 to 4, and a size
    // whose 65536 * 65536 pixels are 2^32, which wraps to 0 in 32 bits. A refused size still gives
    // a handle that can be called, unlike a null colour array, which gives a null handle.
    for (const auto& [w, h, c] : {std::tuple{0, 4, 4}, {4, -1, 4}, {4, 4, 0}, {4, 4, 5}, {65536, 65536, 4}}) {
        kr::Reference<epIllustrationImage> bad = epIllustrationImage::create(w, h, c, 0);
        EXPECT_EQ(bad->getWQMImage(), nullptr) << w << " " << h << " " << c;
        EXPECT_EQ(bad->getWidth(), 0);
        EXPECT_FALSE(bad->exportImage(krString::IString()));
    }
    // A file that cannot be read gives a handle without an image.
    kr::Reference<epIllustrationImage> unread =
        epIllustrationImage::create(krString::IString("/nowhere/picture.png", krString::UTF8Encoding));
    EXPECT_EQ(unread->getWQMImage(), nullptr);
    EXPECT_EQ(unread->getNumOfChannel(), 0);
}

TEST(ImageHandles, TilesMoveOnlyInsideImageAndBuffer)
{
    kr::Reference<epIllustrationImage> image = epIllustrationImage::create(8, 4, 4, 0);
    // A 5 x 3 buffer of which the 2 x 2 block at (1, 1) goes to (6, 2).
    std::vector<uint32_t> buffer(15, 0u);
    // Rows are 5 words wide, so (x, y) is at y * 5 + x: the block takes indices 6, 7, 11 and 12.
    buffer[1 * 5 + 1] = 0x11223344u;
    buffer[1 * 5 + 2] = 0x55667788u;
    buffer[2 * 5 + 1] = 0x99AABBCCu;
    buffer[2 * 5 + 2] = 0xDDEEFF00u;
    // The arguments are the place in the image, the block size, the place in the buffer and the
    // buffer size. The block ends exactly at the image's corner, 6 + 2 = 8 and 2 + 2 = 4, so the
    // last column and row must be accepted.
    ASSERT_TRUE(image->setTile(buffer.data(), 6, 2, 2, 2, 1, 1, 5, 3));
    std::vector<uint32_t> back(4, 0u);
    ASSERT_TRUE(image->getTile(back.data(), 6, 2, 2, 2, 0, 0, 2, 2));
    EXPECT_EQ(back, (std::vector<uint32_t>{0x11223344u, 0x55667788u, 0x99AABBCCu, 0xDDEEFF00u}));

    struct Case {
        const char* name;
        // Each case breaks one limit and keeps the others: x 7 + 2 = 9 passes the image's 8, and
        // bx 4 + 2 = 6 passes the buffer's 5.
        int x, y, w, h, bx, by, bw, bh;
    } refused[] = {
        {"past the image's right", 7, 0, 2, 2, 0, 0, 5, 3},
        {"past the image's bottom", 0, 3, 2, 2, 0, 0, 5, 3},
        {"left of the image", -1, 0, 2, 2, 0, 0, 5, 3},
        {"past the buffer's right", 0, 0, 2, 2, 4, 0, 5, 3},
        {"past the buffer's bottom", 0, 0, 2, 2, 0, 2, 5, 3},
        {"before the buffer", 0, 0, 2, 2, -1, 0, 5, 3},
        {"empty", 0, 0, 0, 2, 0, 0, 5, 3},
    };
    for (const Case& c : refused) {
        // The guard is the source for setTile and the target for getTile, so a refused read that
        // still copied something would show here.
        std::vector<uint32_t> guard(15, 0xABABABABu);
        EXPECT_FALSE(image->setTile(guard.data(), c.x, c.y, c.w, c.h, c.bx, c.by, c.bw, c.bh)) << c.name;
        EXPECT_FALSE(image->getTile(guard.data(), c.x, c.y, c.w, c.h, c.bx, c.by, c.bw, c.bh)) << c.name;
        EXPECT_EQ(guard, std::vector<uint32_t>(15, 0xABABABABu)) << c.name;
    }
    // The numbers are valid for a 1 x 1 block, which leaves the null buffer as the only reason to
    // refuse.
    EXPECT_FALSE(image->setTile(nullptr, 0, 0, 1, 1, 0, 0, 1, 1));
    // Nothing refused reached the image.
    ASSERT_TRUE(image->getTile(back.data(), 6, 2, 2, 2, 0, 0, 2, 2));
    EXPECT_EQ(back[0], 0x11223344u);
}

TEST(ImageHandles, TileListsAnswerCopiesOrNoRectangle)
{
    ilTileManager list;
    list.appendTile(ilTile(1, 2, 0, 3, 4, 1));
    list.appendTile(ilTile(10, 20, 0, 5, 5, 1));
    kr::Reference<epIllustrationImageTiles> tiles = epIllustrationImageTiles::create(&list);
    ASSERT_EQ(tiles->getNumOfTiles(), static_cast<int>(list.getTiles().size()));
    // Values no tile here has, so a refused getTile that wrote to its outputs is noticed.
    int x = -7, y = -7, w = -7, h = -7;
    // The index just before the first tile and the one just past the last.
    for (int i : {-1, tiles->getNumOfTiles()}) {
        epIllustrationImageTile none = tiles->getTile(i);
        EXPECT_FALSE(none.describesRectangle()) << i;
        EXPECT_FALSE(none.getTile(x, y, w, h)) << i;
        EXPECT_FALSE(none.setTile(1, 1, 1, 1)) << i;
    }
    EXPECT_EQ(x, -7);
    epIllustrationImageTile first = tiles->getTile(0);
    // A copy of the handle describes its own copy of the rectangle.
    epIllustrationImageTile copy = first;
    ASSERT_TRUE(copy.setTile(9, 9, 9, 9));
    // Read from first after the write to copy: x must still be the list's value and not 9.
    ASSERT_TRUE(first.getTile(x, y, w, h));
    EXPECT_EQ(x, list.getTiles()[0].x);
    EXPECT_EQ(w, list.getTiles()[0].nx);
    ASSERT_TRUE(tiles->getUnionTile().getTile(x, y, w, h));
    const ilTile u = list.getUnionTile();
    EXPECT_EQ(x, u.x);
    EXPECT_EQ(y, u.y);
    EXPECT_EQ(w, u.nx);
    EXPECT_EQ(h, u.ny);

    // Over the caller's rectangle: writes reach it, z and depth stay.
    ilTile mine(0, 0, 3, 1, 1, 2);
    // Unlike the handles taken from the list, this one writes through to mine, which therefore has
    // to outlive it.
    kr::Reference<epIllustrationImageTile> over = epIllustrationImageTile::create(&mine);
    ASSERT_TRUE(over->setTile(4, 5, 6, 7));
    EXPECT_EQ(mine.x, 4);
    EXPECT_EQ(mine.ny, 7);
    EXPECT_EQ(mine.z, 3);
    EXPECT_EQ(mine.nz, 2);
}
