/*
 * Exercises an image stored as a tree of page tables over leaf pages 128 pixels wide. Buffers of
 * different sizes are turned into trees whose shape is checked, and pixels are read back and
 * compared with the source. The second half covers images without a buffer behind them, namely
 * zero-sized, single-colour and unset ones, and iterators over rectangles partly or wholly outside
 * the table.
 */
#include <gtest/gtest.h>

#include <vector>

#include "RasterEngine/ImageGraph/ilMemPageImg.h"

namespace {

// Pixel number times 7 plus the channel, cut to 8 bits: with c = 4, element 5 is pixel 1, channel
// 1, so 8.
std::vector<uint8_t> ramp(int w, int h, int c)
{
    std::vector<uint8_t> v(size_t(w) * size_t(h) * size_t(c));
    for (size_t i = 0; i < v.size(); ++i)
        v[i] = static_cast<uint8_t>((i / size_t(c)) * 7 + i % size_t(c));
    return v;
}

}  // namespace

TEST(ilMemPageImg, TreesFromBuffers)
{
    const auto d512 = ramp(512, 512, 1);
    kr::Reference<ilMemPageTable> full(ilMemPageTable::createMemPageTable(ilSize(512, 512, 1, 1), d512.data(), 0, 512));
    EXPECT_EQ(16, full->getNumberOfColoredPage());
    EXPECT_EQ(128, full->getSubPageSize());
    EXPECT_EQ(512, full->getPageWidth());

    const auto d1024 = ramp(1024, 1024, 4);
    kr::TempReference<ilMemPageImg> im(new ilMemPageImg(ilSize(1024, 1024, 1, 4), d1024.data()));
    ilMemPageTable* root = im->getPageTable();
    // Four 512-pixel tables of 4 by 4 pages give 64; page column 2 starts at x = 1024, past the
    // image, and is empty.
    EXPECT_EQ(64, root->getNumberOfColoredPage());
    EXPECT_EQ(512, root->getSubPageSize());
    EXPECT_NE(nullptr, root->getMemPage(0, 0)->as_ilMemPageTable());
    EXPECT_NE(nullptr, root->getMemPage(2, 0)->as_ilMemPageEmpty());
    // A tile across four pages reads back the buffer.
    std::vector<uint8_t> tile(40 * 30 * 4);
    // Columns 500 to 539 cross the boundary at 512 and rows 120 to 149 the one at 128.
    ASSERT_EQ(ilStatusOk, im->getTile(500, 120, 40, 30, tile.data()));
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            ASSERT_EQ(d1024[(size_t(120 + y) * 1024 + size_t(500 + x)) * 4 + 1], tile[(size_t(y) * 40 + size_t(x)) * 4 + 1])
                << x << "," << y;

    const auto d100 = ramp(100, 50, 1);
    kr::Reference<ilMemPageTable> leaf(ilMemPageTable::createMemPageTable(ilSize(100, 50, 1, 1), d100.data(), 0, 100));
    EXPECT_EQ(1, leaf->getNumberOfColoredPage());
    ASSERT_NE(nullptr, leaf->getMemPage(0, 0)->as_ilMemPageColor());
    const uint8_t* p = static_cast<const uint8_t*>(leaf->getMemPage(0, 0)->as_ilMemPageColor()->getMemoryImg()->getDataPtr());
    // Page rows are 128 bytes apart, not 100, so the last pixel moves from offset 4999 to 6371.
    EXPECT_EQ(d100[49 * 100 + 99], p[49 * 128 + 99]);
}

TEST(ilMemPageImg, EmptySolidAndIterators)
{
    // The cast picks the buffer constructor over the one taking a pixel.
    kr::TempReference<ilMemPageImg> empty(new ilMemPageImg(ilSize(0, 0, 1, 4), static_cast<const uint8_t*>(nullptr)));
    std::vector<uint8_t> buf(8 * 8 * 4, 9);
    ASSERT_EQ(ilStatusOk, empty->getTile(100, 100, 8, 8, buf.data()));
    for (uint8_t v : buf)
        EXPECT_EQ(0, v);
    std::vector<float> fbuf(8 * 8 * 4, 9);
    const ilConfig f(ilTypeFloat, ilOrderInterleaved, 4);
    empty->getTile(0, 0, 8, 8, fbuf.data(), &f);
    EXPECT_EQ(0.f, fbuf.back());  // zeros in the buffer's own layout

    kr::TempReference<ilMemPageImg> solid(new ilMemPageImg(ilSize(64, 64, 1, 4), ilPixel(ilTypeUChar, 4, "\x01\x02\x03\x04")));
    std::vector<uint8_t> s(16, 0);
    // A solid image gives its colour even beyond its 64 by 64 size.
    ASSERT_EQ(ilStatusOk, solid->getTile(200, 300, 2, 2, s.data()));
    EXPECT_EQ(4, s[15]);
    EXPECT_EQ(ilStatusNotAllowed, solid->setTile(0, 0, 2, 2, s.data()));
    EXPECT_EQ(ilStatusUnsupported, solid->fillTile3D(0, 0, 0, 1, 1, 1, s.data()));

    ilMemPageImg none;
    EXPECT_EQ(ilStatusNoData, none.getTile(0, 0, 1, 1, s.data()));

    const auto d = ramp(100, 100, 1);
    kr::Reference<ilMemPageTable> leaf(ilMemPageTable::createMemPageTable(ilSize(100, 100, 1, 1), d.data(), 0, 100));
    EXPECT_EQ(1, ilMemPageIterator(leaf, -10, -10, 20, 20).count());
    EXPECT_EQ(0, ilMemPageIterator(leaf, 600, 0, 10, 10).count());
    ilMemPageIterator left(leaf, 20, 0, -20, 1);  // columns -1 .. 18
    EXPECT_EQ(1, left.count());
}
