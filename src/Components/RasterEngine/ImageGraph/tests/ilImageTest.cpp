/*
 * Tests the behaviour shared by images through TestMemImage: inputs, setters, attribute resets,
 * coordinate spaces, copies, page locks and the text dump, plus the tile iterators and box
 * arithmetic. Setters record a change, and a later query such as getStatus() settles it; several
 * tests call getStatus() first so that anyAltered() reflects only the next setter. Tiles are given
 * as a start and a size, and pages lie on a grid that begins at 0.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include "RasterEngine/ImageGraph/ilConstImg.h"
#include "RasterEngine/ImageGraph/ilImage.h"
#include "RasterEngine/ImageGraph/ilTileIter.h"
#include "TestImages.h"

namespace {

// An image kind whose reset takes a one-element fill, as a kind that
// derives its fill from elsewhere does.
class DerivedFill : public TestMemImage {
public:
    DerivedFill(int32_t x, int32_t y, int32_t c) : TestMemImage(x, y, c) {}
    void resetAttributes() override
    {
        // Only an unset, empty fill gets the default, so an explicit fill, or one already fitted
        // to the channel count, survives later resets. It must be in place before the base reset
        // runs, since that step widens the single element to all channels.
        if (!isSet(ilAlteredFill)) {
            const uint8_t five = 5;
            if (m_fillPixel.isEmpty())
                m_fillPixel.set(ilTypeUChar, 1, &five);
        }
        TestMemImage::resetAttributes();
    }
    using ilImage::checkColorModel;
};

}  // namespace

TEST(ilImageBase, DefaultsAndInputs)
{
    TestMemImage im(1, 1, 1);
    EXPECT_EQ(ilCompressNone, im.getCompression());
    EXPECT_EQ(ilImageTypeGeneric, im.getImageType());
    EXPECT_EQ(0, im.getNumInputs());
    TestMemImage other(1, 1, 1);
    EXPECT_EQ(ilStatusBadIndex, im.addInput(&other));  // no input slots yet
    im.setNumInputs(2);
    EXPECT_EQ(ilStatusOk, im.addInput(&other));
    EXPECT_EQ(&other, im.getInput(0));
    // Two slots exist but one is filled: the count is of connected inputs, not slots.
    EXPECT_EQ(1, im.getNumInputs());
    EXPECT_EQ(ilStatusBadIndex, im.setInput(&other, 2));
    EXPECT_EQ(1, im.derivesFrom(&ilWQMImage::classList));
    EXPECT_EQ(3, im.derivesFrom(&ilLink::classList));
    EXPECT_STREQ("ilWQMImage", im.getClassName());
    EXPECT_STREQ("Image", im.getDefaultDescription());
}

TEST(ilImageBase, SettersFollowOneRule)
{
    TestMemImage im(10, 10, 4);
    im.getStatus();
    // Setting the value already held changes nothing, so nothing is marked altered, but the
    // attribute now counts as set by the caller and is no longer derived.
    EXPECT_EQ(ilStatusOk, im.setXsize(10));
    EXPECT_FALSE(im.anyAltered());
    EXPECT_TRUE(im.isSet(ilAlteredXsize));
    // Compression and page border are refused unless setAllowed() has opened them, as is done for
    // the page size below.
    EXPECT_EQ(ilStatusNotAllowed, im.setCompression(ilCompressLZW));
    EXPECT_EQ(ilStatusNotAllowed, im.setPageBorder(1, 1, 0));

    TestMemImage child(1, 1, 1);
    child.setNumInputs(1);
    child.setInput(&im, 0);
    child.getStatus();
    im.setAllowed(ilAlteredPageSize);
    EXPECT_EQ(ilStatusOk, im.setPageSize(64, 64, 1, 4));
    EXPECT_TRUE(im.anyAltered());
    EXPECT_FALSE(child.anyAltered());  // page size stays local
    im.getStatus();
    EXPECT_EQ(ilStatusOk, im.setScaleMinMax(1, 2));
    EXPECT_FALSE(im.anyAltered());
    EXPECT_TRUE(child.anyAltered());  // the scale tells children quietly
    EXPECT_EQ(1, im.getScaleMin());
    EXPECT_EQ(ilStatusOk, im.setXsize(12));
    EXPECT_EQ(12, im.getXsize());
    // 64 * 64 * 4 = 16384; the new width does not make the image work out its page size again.
    EXPECT_EQ(64 * 64 * 4, im.getPageSize());  // kept: it was set
}

TEST(ilImageBase, ResetFitsFillAndDerivesMinMax)
{
    DerivedFill im(4, 4, 3);
    ilPixel fill;
    // The reset has spread the single 5 over all three channels.
    im.getFill(fill);
    EXPECT_EQ(3, fill.nc());
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(5, fill.getElem(i));
    EXPECT_EQ(0, im.getMinValue(-1));
    EXPECT_EQ(255, im.getMaxValue(2));
    EXPECT_EQ(255, im.getScaleMax());

    TestMemImage empty(2, 2, 2, ilTypeShort);
    empty.getFill(fill);
    EXPECT_EQ(ilTypeShort, fill.type());
    EXPECT_EQ(-32768, fill.getElem(1));  // the channel minima

    EXPECT_EQ(ilStatusOk, empty.setMinValue(-5, -1));
    EXPECT_EQ(-5, empty.getMinValue(1));
    // Writing element 3 makes the fill four elements long although the image has two channels.
    EXPECT_EQ(ilStatusOk, empty.setFillValue(7, 3));
    empty.getFill(fill);
    EXPECT_EQ(4, fill.nc());  // set explicitly: kept as given
}

TEST(ilImageBase, ColourModelFollowsOrRefusesTheChannelCount)
{
    DerivedFill im(4, 4, 2);
    im.setColorModel(ilModelRGB);
    EXPECT_EQ(3, im.getCsize());
    EXPECT_EQ(ilStatusOk, im.getStatus());

    DerivedFill fixed(4, 4, 2);
    // Here the count is pinned by an explicit call, so the model cannot change it to 3 as it did
    // above, and the mismatch becomes the image's status.
    fixed.setCsize(2);
    fixed.setColorModel(ilModelRGB);
    EXPECT_EQ(ilStatusModelMismatch, fixed.getStatus());
    EXPECT_EQ(2, fixed.getCsize());
}

TEST(ilImageBase, ClipTileAndStrides)
{
    TestMemImage im(100, 100, 4);
    ilTile t(-10, -10, 0, 20, 20, 1);
    EXPECT_EQ(ilStatusClipped, im.clipTile(t));
    EXPECT_EQ(ilTile(0, 0, 0, 10, 10, 1), t);
    ilTile inside(5, 5, 0, 10, 10, 1);
    EXPECT_EQ(ilStatusOk, im.clipTile(inside));
    ilTile outside(200, 0, 0, 10, 10, 1);
    // A tile wholly outside ends with a size of zero or less, which callers must test before using
    // it.
    im.clipTile(outside);
    EXPECT_LE(outside.nx, 0);

    int32_t xs, ys, cs, cp, zs;
    im.getStrides(10, xs, ys, cs, cp);
    EXPECT_EQ(4, xs);
    EXPECT_EQ(40, ys);
    EXPECT_EQ(1, cs);
    EXPECT_EQ(4, cp);
    // In sequential order a row holds its 10 samples of one channel, then the next channel's, so
    // channels are 10 apart and a slice is 10 * 3 * 4 = 120.
    im.getStrides3D(10, 3, xs, ys, zs, cs, cp, ilOrderSequential);
    EXPECT_EQ(1, xs);
    EXPECT_EQ(10, cs);
    EXPECT_EQ(120, zs);
    im.getStrides(10, xs, ys, cs, cp, ilOrderSeparate);
    EXPECT_EQ(10, ys);
    EXPECT_EQ(1, cp);
}

TEST(ilImageSpaces, MappingBetweenCorners)
{
    TestMemImage im(100, 50, 1, ilTypeUChar, ilSpaceUpperLeft);
    int32_t x = 3, y = 4;
    // Rows are counted from the other edge: 50 - 1 - 4 = 45.
    im.mapXY(ilSpaceUpperLeft, x, y, ilSpaceLowerLeft);
    EXPECT_EQ(3, x);
    EXPECT_EQ(45, y);

    ilTile t(0, 0, 0, 10, 20, 1);
    // Left-upper swaps the axes, so the 10 x 20 tile becomes 20 x 10.
    im.mapTile(ilSpaceUpperLeft, t, ilSpaceLeftUpper);
    EXPECT_EQ(20, t.nx);
    EXPECT_EQ(10, t.ny);
    EXPECT_EQ(0, t.x);

    ilTile f(0, 4, 0, 10, 6, 1);
    // A tile is mapped by its far edge, 50 - 4 - 6 = 40, without the extra 1 a single point needs.
    im.mapTile(ilSpaceUpperLeft, f, ilSpaceLowerLeft);
    EXPECT_EQ(40, f.y);  // H - y - ny

    // Going to the opposite corner flips both axes, which is a half turn and not a mirror image;
    // one flip alone is.
    EXPECT_FALSE(im.isMirrorSpace(ilSpaceUpperLeft, ilSpaceLowerRight));
    EXPECT_TRUE(im.isMirrorSpace(ilSpaceUpperLeft, ilSpaceUpperRight));
    EXPECT_EQ(ilSpaceUpperRight, im.mapSpace(true, false, false));
    EXPECT_EQ(ilSpaceRightLower, im.mapSpace(true, true, true));

    TestMemImage tall(30, 40, 1, ilTypeUChar, ilSpaceLeftUpper);
    // In a left-upper space the second size, 40, is the width seen on screen.
    EXPECT_EQ(40, tall.getWidth());
    EXPECT_EQ(30, tall.getHeight());
    float dx = 1, dy = 2;
    im.mapXYSign(ilSpaceUpperLeft, dx, dy, ilSpaceLowerRight);
    EXPECT_EQ(-1, dx);
    EXPECT_EQ(-2, dy);
    // Own space for 0 on both sides: nothing moves.
    int32_t px = 7, py = 8;
    im.mapXY(ilSpaceUnspecified, px, py, ilSpaceUnspecified);
    EXPECT_EQ(7, px);
    EXPECT_EQ(8, py);
}

TEST(ilImageSpaces, TransfersInAnotherSpace)
{
    TestMemImage im(4, 3, 1);  // lower-left
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            im.at(x, y, 0) = static_cast<uint8_t>(10 * y + x);
    uint8_t buf[12];
    const ilConfig ul(ilTypeUChar, ilOrderInterleaved, 1, nullptr, 0, ilSpaceUpperLeft);
    // Row 0 of the image is the bottom one, so the upper-left buffer begins with y = 2, whose
    // first sample is 20.
    ASSERT_EQ(ilStatusOk, im.getTile(0, 0, 4, 3, buf, &ul));
    EXPECT_EQ(20, buf[0]);  // the top row first
    EXPECT_EQ(0, buf[8]);
}

TEST(ilImageCopy, BetweenImagesAndColourModels)
{
    TestMemImage a(4, 4, 4), b(4, 4, 4);
    for (int i = 0; i < 64; ++i)
        a.bytes()[i] = static_cast<uint8_t>(i);
    ASSERT_EQ(ilStatusOk, b.copyTile(ilTile(1, 1, 0, 2, 2, 1), &a));
    EXPECT_EQ(a.at(1, 1, 2), b.at(1, 1, 2));
    EXPECT_EQ(0, b.at(0, 0, 0));

    // One in-memory layout of four-byte pixels: RGBA and ABGR tags copy as
    // they are.
    b.setColorModel(ilModelABGR);
    ASSERT_EQ(ilStatusOk, b.copyTile(ilTile(0, 0, 0, 4, 4, 1), &a));
    // Equal storage shows that no channels were swapped despite the different tags.
    EXPECT_EQ(a.storage, b.storage);

    // Any other mismatch without a channel map is refused, not looped on.
    TestMemImage grey(4, 4, 1), rgb(4, 4, 3);
    EXPECT_EQ(ilStatusUnsupported, rgb.copyTile(ilTile(0, 0, 0, 4, 4, 1), &grey));
    EXPECT_EQ(ilStatusUnsupported, grey.copyTile3D(0, 0, 0, 2, 2, 1, &rgb, 0, 0, 0, nullptr, 0));
    // With a channel map the caller says what goes where.
    const int32_t pick[1] = {1};
    grey.setNumChans(1);
    // pick names the channel of a to read: channel 1 of pixel (1, 1), value 21, goes to channel 0
    // of grey.
    EXPECT_EQ(ilStatusOk, grey.copyTile3D(0, 0, 0, 2, 2, 1, &a, 0, 0, 0, pick, 1));
    EXPECT_EQ(a.at(1, 1, 1), grey.at(1, 1, 0));

    // The literal contains zero bytes, so its length comes from the channel count of 4 and not
    // from a terminator.
    ilConstImg red(ilPixel(ilTypeUChar, 4, "\xff\x00\x00\xff"));
    TestMemImage c(3, 3, 4);
    c << &red;
    EXPECT_EQ(ilStatusOk, c.getStatus());
    EXPECT_EQ(255, c.at(2, 2, 0));
    EXPECT_EQ(0, c.at(2, 2, 1));
}

TEST(ilImageLocks, PrivatePagesOnTheGrid)
{
    TestMemImage im(5, 3, 2);
    im.setAllowed(ilAlteredPageSize);
    im.setPageSize(4, 2, 1, 2);
    uint8_t v = 1;
    for (auto& b : im.storage)
        b = v++;
    // Started with a failure value so that the ilStatusOk seen after the call must have been
    // stored by it. A page outside the image gives null without being an error.
    ilStatus st = ilStatusNotAllowed;
    EXPECT_EQ(nullptr, im.lockPage(8, 0, 0, 0, st));
    EXPECT_EQ(ilStatusOk, st);
    // Page (4, 2) covers 4 x 2 pixels but only pixel (4, 2) lies in the 5 x 3 image. Its two
    // channels hold 29 and 30; the rest of the page is fill.
    ilPage* edge = im.lockPage(4, 2, 0, 0, st);  // partial page at the corner
    ASSERT_NE(nullptr, edge);
    EXPECT_TRUE(im.isPartialPage(4, 2, 0, 0));
    const uint8_t* d = static_cast<const uint8_t*>(edge->getData());
    EXPECT_EQ(im.at(4, 2, 0), d[0]);
    EXPECT_EQ(im.at(4, 2, 1), d[1]);
    EXPECT_EQ(0, d[2]);  // past the edge: the fill value
    im.unlockPage(edge);

    const ilPgCB corner(&im, 4, 2, 0, 0);
    EXPECT_EQ(1, corner.nx);  // the page reaches one column into the image
    EXPECT_EQ(1, corner.ny);
    EXPECT_EQ(2, corner.nc);

    // Columns 1 to 4 and rows 0 to 2 touch two pages each way. x runs fastest, so requests[3] is
    // the page at (4, 2).
    ilLockedTile* locked = im.lockTile(1, 0, 4, 3);
    ASSERT_NE(nullptr, locked);
    EXPECT_EQ(ilStatusOk, locked->getStatus());
    EXPECT_EQ(4, locked->count);  // pages at x 0 and 4, y 0 and 2
    EXPECT_EQ(4, locked->requests[3].x);
    EXPECT_EQ(2, locked->requests[3].y);
    delete locked;
}

TEST(ilTileIter, WalksPagesInOrder)
{
    ilTileIter it(ilTile(0, 0, 300, 200), 128, 128, 1, 4, 4);
    EXPECT_EQ(6, it.getCount());
    std::vector<std::pair<int, int>> seen;
    while (it.more())
        seen.emplace_back(it.x, it.y);
    EXPECT_EQ((std::vector<std::pair<int, int>>{{0, 0}, {128, 0}, {256, 0}, {0, 128}, {128, 128}, {256, 128}}),
              seen);

    // Page starts round down, so -5 belongs to the page at -128 and not the one at 0.
    ilTileIter neg(ilTile(-5, 0, 10, 10), 128, 128, 1, 1, 1);
    ASSERT_TRUE(neg.more());
    EXPECT_EQ(-128, neg.x);
    // With the last argument true the walk begins at the tile's own corner instead of the grid.
    ilTileIter un(ilTile(-5, 3, 10, 10), 128, 128, 1, 1, 1, nullptr, true);
    ASSERT_TRUE(un.more());
    EXPECT_EQ(-5, un.x);
    EXPECT_EQ(3, un.y);

    const int32_t two[1] = {2};
    const ilConfig sep(ilTypeUChar, ilOrderSeparate, 1, two);
    // Pages hold one channel each, and only those with a requested channel are visited: one page
    // instead of four.
    ilTileIter chans(ilTile(0, 0, 10, 10), 128, 128, 1, 1, 4, &sep);
    int pages = 0;
    while (chans.more()) {
        EXPECT_EQ(2, chans.c);
        ++pages;
    }
    EXPECT_EQ(1, pages);

    // Pages with a border overlap; border mode 0 skips pages whose interior
    // starts past the tile.
    ilTileIter bordered(ilTile(0, 0, 12, 1), 8, 8, 1, 1, 1);
    bordered.setPageBorder(2, 0, 0, 0);
    // A border of 2 on each side leaves 4 useful columns in 8, so pages start at -2, 2 and 6 with
    // interiors at 0, 4 and 8. The next interior would begin at 12, past the tile.
    EXPECT_EQ(3, bordered.getCount());
    ASSERT_TRUE(bordered.more());
    EXPECT_EQ(-2, bordered.x);
}

TEST(ilTileAlgebra, ComposeUnionAndHalving)
{
    const ilTile A(0, 0, 0, 10, 10, 10), B(3, 3, 3, 4, 4, 4);
    // Walks A with B cut out as separate boxes. The volume would exceed 936 if the boxes
    // overlapped each other or fall short if one were missing.
    ilTileComposeIter it(A, B, ilComposeAOutB);
    int64_t volume = 0;
    int boxes = 0;
    std::vector<ilTile> got;
    while (it.more()) {
        ++boxes;
        volume += int64_t(it.tile.nx) * it.tile.ny * it.tile.nz;
        EXPECT_TRUE(ilTile(it.tile, B).nx == 0 || ilTile(it.tile, B).ny == 0 || ilTile(it.tile, B).nz == 0);
        got.push_back(it.tile);
    }
    EXPECT_EQ(6, boxes);
    EXPECT_EQ(1000 - 64, volume);

    ilTileComposeIter covered(B, A, ilComposeAOutB);
    EXPECT_FALSE(covered.more());
    ilTileComposeIter apart(B, ilTile(50, 50, 0, 2, 2, 1), ilComposeAOutB);
    ASSERT_TRUE(apart.more());
    EXPECT_EQ(B, apart.tile);
    EXPECT_FALSE(apart.more());
    ilTileComposeIter noB(B, ilTile(0, 0, 0, 0, 0, 0), ilComposeAOutB);
    ASSERT_TRUE(noB.more());
    EXPECT_EQ(B, noB.tile);

    // Columns 3 to 7 halve to 1 to 3, so both ends are rounded down and the size follows from
    // them. An empty tile still comes out one pixel wide.
    EXPECT_EQ(ilTile(1, 0, 0, 3, 1, 1), ilTileHalfScale(ilTile(3, 0, 0, 5, 2, 1)));
    EXPECT_EQ(1, ilTileHalfScale(ilTile(4, 4, 0, 0, 0, 1)).nx);
    // An empty tile adds nothing to a union, whatever its position.
    EXPECT_EQ(ilTile(2, 2, 0, 3, 3, 1), ilTileUnion(ilTile(2, 2, 0, 3, 3, 1), ilTile(9, 9, 0, 0, 0, 1)));
    EXPECT_TRUE(ilTile_intersected(ilTile(0, 0, 10, 10), ilTile(10, 0, 10, 10)));
    // The gap shows as a negative size, 10 - 15 = -5. ilTile_intersected() above also counts boxes
    // that merely touch.
    EXPECT_EQ(-5, ilTileIntersection(ilTile(0, 0, 10, 10), ilTile(15, 0, 10, 10)).nx);
    ilTile e(5, 5, 2, 2);
    // The start moves back by 3 and the size grows by 6, while z is left alone.
    ilTile_expand(e, 3);
    EXPECT_EQ(ilTile(2, 2, 0, 8, 8, 1), e);
}

TEST(ilImageDump, AttributeLines)
{
    TestMemImage im(3, 2, 1);
    std::ostringstream os;
    im.dumpAttributes(os, "probe");
    const std::string s = os.str();
    // Searched for as substrings including tabs and line ends, so other lines may be added to the
    // dump but the spacing of these must stay.
    EXPECT_NE(std::string::npos, s.find("Dimensions (x,y,z,c):\t3, 2, 1, 1\n"));
    EXPECT_NE(std::string::npos, s.find("Data type:\t\tunsigned char\n"));
    EXPECT_NE(std::string::npos, s.find("Coordinate space:\tlower-left (X varies fastest)\n"));
    EXPECT_NE(std::string::npos, s.find("Min/Max:\t\t0 - 255\n"));
    std::ostringstream t;
    ilImage::dumpTile(t, ilTile(1, 2, 0, 3, 4, 1));
    EXPECT_EQ("Tile (x,y,z,nx,ny,nz):\t1, 2, 0, 3, 4, 1\n", t.str());
}
