/*
 * Checks a tiled image from its coordinate arithmetic up to operations on regions. Pixels are
 * grouped into tiles of 128 by 128, and reserve lays out one slot for every tile its bounds touch.
 * A slot is empty and reads as the default colour, solid and holds one colour, or filled and holds
 * pixel data. Slots are converted to a suitable kind before they are written, and compactRect
 * later turns uniform pixel data back into the cheaper kinds.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "RasterEngine/PagedImages/TiledImage.h"

using namespace krTiledImage;

namespace {

using Image4 = TypedImage<krImage::Byte4>;
using Image1 = TypedImage<unsigned char>;

// Copies the bytes instead of casting the pointer, so p needs no alignment and no particular type,
// only four readable bytes.
uint32_t word(const void* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

}  // namespace

TEST(TiledSpace, PixelToTileMapping)
{
    // Division must round towards minus infinity: -129 / 128 truncates to -1 in C++, but the pixel
    // lies in tile -2.
    const struct {
        int32_t pixel, tile;
    } cases[] = {{-1, -1}, {-128, -1}, {-129, -2}, {127, 0}, {128, 1}, {0, 0}, {-256, -2}, {-257, -3}};
    for (const auto& c : cases)
        EXPECT_EQ(Image::pixelSpcToTileSpc(Pos(c.pixel, c.pixel)), Pos(c.tile, c.tile)) << c.pixel;
    EXPECT_EQ(Image::pixelSpcToTileSpc(Rect(100, 100, 60, 20)), Rect(0, 0, 2, 1));
    // The far edge rounds up, so a zero width inside a tile still gives that tile: 200 lies in
    // column 1 and rounds up to 2. At 256 both ends give 2 and the width stays 0.
    EXPECT_EQ(Image::pixelSpcToTileSpc(Rect(200, 0, 0, 10)), Rect(1, 0, 1, 1));
    EXPECT_EQ(Image::pixelSpcToTileSpc(Rect(256, 0, 0, 10)), Rect(2, 0, 0, 1));
}

TEST(TiledSpace, RectangleAlgebra)
{
    EXPECT_EQ(intersectRect(Rect(0, 0, 10, 10), Rect(10, 0, 5, 5)), Rect(0, 0, 0, 0));
    EXPECT_EQ(intersectRect(Rect(0, 0, 10, 10), Rect(5, -3, 10, 5)), Rect(5, 0, 5, 2));
    // An empty operand is ignored whatever its position; with both empty, the second is returned
    // as it stands.
    EXPECT_EQ(unionRect(Rect(3, 3, 0, 5), Rect(7, 7, 0, 0)), Rect(7, 7, 0, 0));
    EXPECT_EQ(unionRect(Rect(0, 0, 2, 2), Rect(5, 5, 0, 0)), Rect(0, 0, 2, 2));
    EXPECT_EQ(unionRect(Rect(0, 0, 2, 2), Rect(-3, 1, 2, 4)), Rect(-3, 0, 5, 5));
    EXPECT_FALSE(Rect(0, 0, 0, 5).contain(Pos(0, 0)));
    EXPECT_TRUE(Rect(0, 0, 3, 3).contain(Rect(1, 1, 2, 2)));
    EXPECT_FALSE(Rect(0, 0, 3, 3).contain(Rect(1, 1, 3, 2)));
}

TEST(TiledStorage, SizesAndMemory)
{
    kr::Reference<Image4> im = new Image4;
    kr::Reference<Image1> mask = new Image1;
    im->reserve(300, 200);
    EXPECT_EQ(im->numBytesForBuffer(), 240000);
    EXPECT_EQ(im->numBytesForTile(), 65536);
    EXPECT_EQ(mask->numBytesForTile(), 16384);
    EXPECT_EQ(im->pixelTypeId(), krImage::PixelByte4);
    EXPECT_EQ(mask->pixelTypeId(), krImage::PixelUChar);
    EXPECT_EQ(im->tileContainer().numTileNodes(), 3 * 2);
    EXPECT_EQ(MemoryManager::instance().type(), 0);
    MemoryManager::instance().enableMoveableMemory();
    EXPECT_EQ(MemoryManager::instance().type(), 0);
    MemoryManager::instance().disableMoveableMemory();
    EXPECT_EQ(MemoryManager::instance().type(), 0);
    TypedTileFilled<krImage::Byte4> f4;
    TypedTileFilled<unsigned char> f1;
    EXPECT_EQ(f4.numBytesData(), 65536);
    EXPECT_EQ(f1.numBytesData(), 16384);
}

TEST(TiledStorage, ConvertKindsAndColours)
{
    kr::Reference<Image4> im = new Image4;
    im->reserve(256, 128);
    const uint32_t def = 0x11223344u;
    im->setDefaultColor(&def);
    TileNode* a = im->tileContainer().getTileNode(Pos(0, 0));
    TileNode* b = im->tileContainer().getTileNode(Pos(1, 0));
    ASSERT_TRUE(a && b);
    EXPECT_EQ(im->tileContainer().getTileNode(Pos(2, 0)), nullptr);
    EXPECT_EQ(im->tileContainer().getTileNode(Pos(-1, 0)), nullptr);
    EXPECT_EQ(word(a->getColor(*im)), def);

    // With true as the last argument the slot's old look is carried over: all 128 * 128 = 16384
    // pixels receive the default colour.
    a->convertTileType(Tile::Filled, *im, true);
    EXPECT_TRUE(a->isFilled());
    EXPECT_EQ(word(a->getColor(*im)), def);  // a pixel-data slot answers the default colour
    const uint32_t* px = static_cast<const uint32_t*>(a->rawData());
    for (int i = 0; i < 16384; ++i)
        ASSERT_EQ(px[i], def);

    b->convertTileType(Tile::Solid, *im, true);
    const uint32_t red = 0xff0000ffu;
    b->setColor(&red, *im);
    EXPECT_EQ(word(b->getColor(*im)), red);
    b->convertTileType(Tile::Filled, *im, true);
    px = static_cast<const uint32_t*>(b->rawData());
    EXPECT_EQ(px[0], red);
    EXPECT_EQ(px[16383], red);
    b->convertTileType(Tile::Empty, *im, true);
    EXPECT_TRUE(b->isEmpty());
    EXPECT_EQ(b->flags() & TileNode::FlagTileType, 0u);
}

TEST(TiledStorage, ReserveRemapsSlotsByPosition)
{
    kr::Reference<Image1> im = new Image1;
    im->reserve(Rect(0, 0, 256, 128));
    const unsigned char v = 7;
    TileNode* n = im->tileContainer().getTileNode(Pos(1, 0));
    n->convertTileType(Tile::Solid, *im, false);
    n->setColor(&v, *im);
    // Same tile count, moved bounds: tile (1, 0) stays at (1, 0).
    im->reserve(Rect(128, 0, 256, 128));
    ASSERT_NE(im->tileContainer().getTileNode(Pos(1, 0)), nullptr);
    EXPECT_TRUE(im->tileContainer().getTileNode(Pos(1, 0))->isSolid());
    // Copying slots by index would have put the solid tile here, since the second slot was (1, 0)
    // before and is (2, 0) now.
    EXPECT_TRUE(im->tileContainer().getTileNode(Pos(2, 0))->isEmpty());
    // Growing keeps it too; shrinking away from it drops it.
    im->reserve(Rect(-128, -128, 640, 384));
    EXPECT_EQ(im->tileContainer().numTileNodes(), 5 * 3);
    EXPECT_TRUE(im->tileContainer().getTileNode(Pos(1, 0))->isSolid());
    im->reserve(Rect(256, 0, 128, 128));
    EXPECT_EQ(im->tileContainer().numTileNodes(), 1);
    EXPECT_TRUE(im->tileContainer().getTileNode(Pos(2, 0))->isEmpty());
}

TEST(TiledAccess, IteratorOrderAndBorders)
{
    kr::Reference<Image4> im = new Image4;
    im->reserve(1024, 1024);
    std::vector<Pos> seen;
    std::vector<bool> border;
    for (TypedTileIteratorRect<ConstType> it(*im, Rect(100, 100, 300, 20)); it.valid(); it.advance()) {
        seen.push_back(it.pos());
        border.push_back(it.isBorder());
    }
    ASSERT_EQ(seen.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(seen[size_t(i)], Pos(i, 0));
        EXPECT_TRUE(border[size_t(i)]);
    }
    int interior = 0;
    // Border means the outer ring of the visited tiles, even where the rectangle covers them
    // whole: of 4 by 4 tiles, 2 by 2 are interior.
    for (TypedTileIteratorRect<Type> it(*im, Rect(0, 0, 512, 512)); it.valid(); it.advance()) {
        if (it.pos() == Pos(1, 1) || it.pos() == Pos(2, 2)) {
            EXPECT_FALSE(it.isBorder());
        }
        if (it.pos() == Pos(0, 3)) {
            EXPECT_TRUE(it.isBorder());
        }
        interior += it.isBorder() ? 0 : 1;
    }
    EXPECT_EQ(interior, 4);
    EXPECT_FALSE(TypedTileIteratorRect<ConstType>(*im, Rect(0, 0, 0, 0)).valid());
    EXPECT_FALSE(TypedTileIteratorRect<ConstType>(*im, Rect(5000, 0, 10, 10)).valid());
    // A zero-width rectangle inside a tile still visits that tile, so code that wants no visit
    // must test for emptiness itself.
    TypedTileIteratorRect<ConstType> z(*im, Rect(200, 0, 0, 10));
    ASSERT_TRUE(z.valid());
    EXPECT_EQ(z.pos(), Pos(1, 0));
    z.advance();
    EXPECT_FALSE(z.valid());
}

TEST(TiledAccess, PixelReaderOriginAndKinds)
{
    kr::Reference<Image4> im = new Image4;
    im->reserve(Rect(-256, -256, 512, 512));
    const uint32_t def = 0x01020304u, solid = 0xa0b0c0d0u;
    im->setDefaultColor(&def);
    TileNode* n = im->tileContainer().getTileNode(Pos(0, -1));
    n->convertTileType(Tile::Solid, *im, false);
    n->setColor(&solid, *im);
    // The rectangle spans pixels -10 to 9, so the reader covers tiles -1 and 0 both ways, and its
    // origin is the corner of tile (-1, -1).
    TypedPixelReader<uint32_t> r(im.get(), Rect(-10, -10, 20, 20));
    EXPECT_EQ(r.originX(), -128);
    EXPECT_EQ(r.originY(), -128);
    EXPECT_EQ(r.numTileColumns(), 2);
    EXPECT_EQ(r.numTileRows(), 2);
    EXPECT_EQ(*r.at(-5, -5), def);
    EXPECT_EQ(*r.at(3, -1), solid);
    EXPECT_EQ(*r.at(9, -10), solid);
    // The limit is the requested rectangle, not the tile: pixel 10 lies in a covered tile but past
    // -10 + 20.
    EXPECT_EQ(r.at(10, 0), nullptr);

    // A reader reaching past the image's tiles answers the default colour.
    TypedPixelReader<uint32_t> wide(im.get(), Rect(200, 200, 200, 10));
    EXPECT_EQ(*wide.at(399, 205), def);
}

TEST(TiledAccess, WriteGuardCopiesSharedTile)
{
    kr::Reference<Image4> im = new Image4;
    im->reserve(256, 128);
    TileNode* a = im->tileContainer().getTileNode(Pos(0, 0));
    TileNode* b = im->tileContainer().getTileNode(Pos(1, 0));
    const uint32_t c = 0xdeadbeefu;
    a->convertTileType(Tile::Filled, *im, false);
    a->setColor(&c, *im);
    *b = *a;
    // Assigning a node copies the pointer to its tile, not the pixels.
    ASSERT_EQ(a->tilePtr(), b->tilePtr());
    {
        // Building the guard already gives b its own copy, before anything is written, so the
        // colour set through it leaves a alone.
        TileNodeWriter w(b);
        EXPECT_NE(b->tilePtr(), a->tilePtr());
        EXPECT_EQ(std::memcmp(a->rawData(), b->rawData(), 65536), 0);
        const uint32_t z = 0;
        w->setColor(&z, *im);
    }
    EXPECT_EQ(static_cast<const uint32_t*>(a->rawData())[100], c);
    EXPECT_EQ(static_cast<const uint32_t*>(b->rawData())[100], 0u);
}

TEST(TiledRegions, ConvertFillSetGetCompact)
{
    kr::Reference<Image4> im = new Image4;
    im->reserve(512, 256);
    // Pixels 64 to 191 cover only half of both tiles. One colour cannot describe that, so they
    // become filled although solid was asked for.
    convertRectTileType(*im, Rect(64, 0, 128, 128), Tile::Solid, true);
    EXPECT_TRUE(im->tileContainer().getTileNode(Pos(0, 0))->isFilled());
    EXPECT_TRUE(im->tileContainer().getTileNode(Pos(1, 0))->isFilled());

    const uint32_t blue = 0xffff0000u;
    const Rect r(0, 128, 384, 128);
    // These three tiles are covered whole and can be solid. Conversion comes first, so the fill
    // finds slots that can take the colour.
    convertRectTileType(*im, r, Tile::Solid, true);
    fillPixelRect(*im, &blue, r);
    int filled, solid, empty;
    GetInfo(*im, filled, solid, empty);
    EXPECT_EQ(filled, 2);
    EXPECT_EQ(solid, 3);
    EXPECT_EQ(empty, 3);

    // A buffer written across tile edges reads back the same.
    const Rect w(100, 50, 200, 150);
    std::vector<uint32_t> src(size_t(w.area()));
    // The multiplier is odd, so the 30000 values all differ modulo 2^32 and a misplaced pixel
    // shows up in the comparison.
    for (size_t i = 0; i < src.size(); ++i)
        src[i] = uint32_t(i * 2654435761u);
    // Keeping the content matters for tiles cut by w: their pixels outside it must survive, such
    // as the blue read back below.
    convertRectTileType(*im, w, Tile::Filled, true);
    setPixelRect(*im, src.data(), w);
    std::vector<uint32_t> back(src.size());
    getPixelRect(*im, back.data(), w);
    EXPECT_EQ(back, src);
    std::vector<uint32_t> strip(10);
    getPixelRect(*im, strip.data(), Rect(380, 200, 10, 1));  // solid, then empty
    EXPECT_EQ(strip[0], blue);
    EXPECT_EQ(strip[9], 0u);

    // Uniform pixel-data tiles collapse even when the rectangle covers a part.
    TileNode* t = im->tileContainer().getTileNode(Pos(3, 0));
    t->convertTileType(Tile::Filled, *im, true);
    TileNode* u = im->tileContainer().getTileNode(Pos(3, 1));
    u->convertTileType(Tile::Filled, *im, false);
    u->setColor(&blue, *im);
    const uint32_t zero = 0;
    // The last argument is the colour that counts as empty: t holds it throughout, while u is
    // uniform in another colour and becomes solid.
    compactRect(*im, Rect(400, 10, 5, 200), &zero);
    EXPECT_TRUE(t->isEmpty());
    EXPECT_TRUE(u->isSolid());
    EXPECT_EQ(word(u->rawData()), blue);
}

TEST(TiledBuffers, FillAndSolidTest)
{
    unsigned char buf[5 * 12] = {};
    const unsigned char px[3] = {1, 2, 3};
    // Fills rows 1 and 2 of five, 3 pixels of 3 bytes in rows of 12. The 3 bytes left at a row's
    // end are neither written nor compared; row 3 stays zero, so the test over 3 rows fails.
    FillBuffer(buf + 12, 12, 3, 2, px, 3);
    EXPECT_TRUE(isSolidBuffer(buf + 12, 12, 3, 2, px, 3));
    EXPECT_FALSE(isSolidBuffer(buf + 12, 12, 3, 3, px, 3));
    EXPECT_EQ(buf[11], 0);
    EXPECT_EQ(buf[12 + 8], 3);
    EXPECT_EQ(buf[12 + 9], 0);
}
