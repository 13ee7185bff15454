/*
 * Tests an image that keeps its pixels in one block of memory, its own or the caller's. Setters
 * mark the image as altered; the next getStatus or getDataPtr resets it, and there the block is
 * allocated, kept or replaced, depending on the bytes needed. Pointers are therefore fetched again
 * after a change. The other tests check tile reads, writes, fills and copies that reach past the
 * edges, copies taken from an input image, and how a failed allocation is reported.
 */
#include <gtest/gtest.h>

#include <vector>

#include "RasterEngine/ImageGraph/ilConstImg.h"
#include "RasterEngine/ImageGraph/ilData.h"
#include "RasterEngine/ImageGraph/ilMemoryImg.h"
#include "TestImages.h"

namespace {

// A 4 x 4 one-channel unsigned char image whose pixel (x, y) is 10 y + x.
ilMemoryImg* grid4()
{
    ilMemoryImg* m = new ilMemoryImg(ilSize(4, 4, 1, 1), ilTypeUChar, ilOrderInterleaved);
    // Asking for the pointer runs the first reset, without which there would be no memory to fill.
    uint8_t* p = static_cast<uint8_t*>(m->getDataPtr());
    for (int i = 0; i < 16; ++i)
        p[i] = static_cast<uint8_t>(10 * (i / 4) + i % 4);
    return m;
}

}  // namespace

TEST(ilMemoryImg, AllocatesAtTheFirstResetAndFollowsTheType)
{
    ilMemoryImg m(ilSize(4, 3, 1, 4), ilTypeUChar, ilOrderInterleaved);
    EXPECT_EQ(0, m.pixelMemory().size());
    EXPECT_EQ(ilStatusOk, m.getStatus());
    // 4 x 3 pixels of 4 one-byte channels make 48 bytes; as floats the same pixels need 192.
    EXPECT_EQ(48, m.pixelMemory().size());
    EXPECT_EQ(ilImageTypeMemory, m.getImageType());
    EXPECT_EQ(ilModelRGBA, m.getColorModel());
    EXPECT_EQ(4, m.getPageSizeX());
    EXPECT_EQ(ilStatusOk, m.setDataType(ilTypeFloat));
    EXPECT_EQ(ilStatusOk, m.getStatus());
    EXPECT_EQ(192, m.pixelMemory().size());
    EXPECT_STREQ("Memory", m.getDefaultDescription());
    EXPECT_EQ(&m, ilMemoryImg::As_ilMemoryImg(&m));
    ilConstImg c;
    EXPECT_EQ(nullptr, ilMemoryImg::As_ilMemoryImg(&c));

    // Neither size nor type is known here, whereas orphan is given an input that is null; the two
    // get different codes.
    ilMemoryImg undefined;
    EXPECT_EQ(ilStatusIncomplete, undefined.getStatus());
    ilMemoryImg orphan(nullptr, 0);
    EXPECT_EQ(ilStatusBadInput, orphan.getStatus());
}

TEST(ilMemoryImg, CallerBlocksStayTheCallersAndNeverOutliveASizeChange)
{
    std::vector<uint8_t> mine(16, 9);
    // A length of 0 means the block's size is unknown; it is then kept as long as the bytes needed
    // stay the same.
    ilMemoryImg unknown(mine.data(), 0, ilSize(4, 4, 1, 1), ilTypeUChar, ilOrderInterleaved);
    EXPECT_EQ(mine.data(), unknown.getDataPtr());
    unknown.setFillValue(1, 0);  // any alteration: the next read resets
    EXPECT_EQ(mine.data(), unknown.getDataPtr());  // same need: kept
    unknown.setXsize(64);
    void* fresh = unknown.getDataPtr();
    EXPECT_NE(mine.data(), fresh);  // a larger need never writes past it
    EXPECT_TRUE(unknown.pixelMemory().ownsData());
    EXPECT_EQ(64 * 4, unknown.pixelMemory().size());

    std::vector<uint8_t> small(10, 7);
    // The image needs 16 bytes and the block has 10, so it is dropped for memory of the image's
    // own.
    ilMemoryImg wrong(small.data(), 10, ilSize(4, 4, 1, 1), ilTypeUChar, ilOrderInterleaved);
    EXPECT_NE(small.data(), wrong.getDataPtr());
    EXPECT_EQ(7, small[9]);  // let go, untouched
    std::vector<uint8_t> exact(16, 3);
    ilMemoryImg fits(exact.data(), 16, ilSize(4, 4, 1, 1), ilTypeUChar, ilOrderInterleaved);
    EXPECT_EQ(exact.data(), fits.getDataPtr());
}

TEST(ilMemoryImg, ReadsFillOutsideAndFlipsForOtherSpaces)
{
    kr::TempReference<ilMemoryImg> m(grid4());
    m->setFillValue(99, 0);
    std::vector<uint8_t> buf(64, 0);
    // The buffer's own origin is also (-2, -2), so buf[0] is that pixel, and image pixel (2, 1),
    // value 12, lands at buf[3 * 8 + 4].
    ASSERT_EQ(ilStatusOk, m->getSubTile3D(-2, -2, 0, 8, 8, 1, buf.data(), -2, -2, 0, 8, 8, 1));
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            const bool in = x >= 2 && x < 6 && y >= 2 && y < 6;
            EXPECT_EQ(in ? 10 * (y - 2) + (x - 2) : 99, buf[static_cast<size_t>(y * 8 + x)]);
        }
    std::vector<uint8_t> up(16);
    const ilConfig ul(ilTypeUChar, ilOrderInterleaved, 1, nullptr, 0, ilSpaceUpperLeft);
    ASSERT_EQ(ilStatusOk, m->getTile(0, 0, 4, 4, up.data(), &ul));
    EXPECT_EQ(30, up[0]);  // the last row first
    EXPECT_EQ(0, up[12]);
}

TEST(ilMemoryImg, WritesStayInsideAndMarkChildren)
{
    kr::TempReference<ilMemoryImg> m(grid4());
    TestMemImage child(1, 1, 1);
    child.setNumInputs(1);
    child.setInput(m, 0);
    child.getStatus();
    std::vector<uint8_t> ones(9, 1);
    // Of the 3 x 3 tile only columns and rows 2 and 3 lie inside; the other five values are
    // dropped.
    ASSERT_EQ(ilStatusOk, m->setTile(2, 2, 3, 3, ones.data()));
    const uint8_t* p = static_cast<const uint8_t*>(m->getDataPtr());
    EXPECT_EQ(1, p[2 * 4 + 2]);
    EXPECT_EQ(1, p[3 * 4 + 3]);
    EXPECT_EQ(11, p[1 * 4 + 1]);
    EXPECT_TRUE(child.anyAltered());
    // The pixels went straight into the block, so m has nothing to redo; its child does.
    EXPECT_FALSE(m->anyAltered());
}

TEST(ilMemoryImg, FillsAroundASkipTile)
{
    kr::TempReference<ilMemoryImg> m(grid4());
    const uint8_t v = 200;
    const ilTile leftHalf(0, 0, 0, 2, 4, 1);
    ASSERT_EQ(ilStatusOk, m->fillTile3D(0, 0, 0, 4, 4, 1, &v, nullptr, &leftHalf));
    const uint8_t* p = static_cast<const uint8_t*>(m->getDataPtr());
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(x >= 2 ? 200 : 10 * y + x, p[y * 4 + x]);
    // Conversion drops the fraction: 7.9 is stored as 7, not 8.
    const float f = 7.9f;
    const ilConfig fc(ilTypeFloat, ilOrderInterleaved, 1);
    m->fillTile3D(0, 0, 0, 1, 1, 1, &f, &fc);
    EXPECT_EQ(7, p[0]);
}

TEST(ilMemoryImg, CopiesOutWithFillAroundAndReportsTheRealStatus)
{
    ilMemoryImg two(ilSize(2, 2, 1, 1), ilTypeUChar, ilOrderInterleaved);
    uint8_t* p = static_cast<uint8_t*>(two.getDataPtr());
    p[0] = 1;
    p[1] = 2;
    p[2] = 3;
    p[3] = 4;
    two.setFillValue(50, 0);
    TestMemImage target(6, 6, 1);
    // Target pixel (x, y) takes source pixel (x - 1, y - 1): (2, 2) gets 4, while (3, 1) asks for
    // column 2, which the source lacks, and gets the fill value. Pixels outside 1 to 4 are not
    // touched.
    ASSERT_EQ(ilStatusOk, two.copyTileCfg(0, 0, 0, 4, 4, 1, &target, 1, 1, 0, nullptr, 0));
    EXPECT_EQ(1, target.at(1, 1, 0));
    EXPECT_EQ(4, target.at(2, 2, 0));
    EXPECT_EQ(50, target.at(4, 4, 0));
    EXPECT_EQ(50, target.at(3, 1, 0));
    EXPECT_EQ(0, target.at(0, 0, 0));
    EXPECT_EQ(0, target.at(5, 5, 0));

    TestMemImage source(20, 30, 1);
    source.at(11, 21, 0) = 77;
    ilMemoryImg dst(ilSize(4, 4, 1, 1), ilTypeUChar, ilOrderInterleaved);
    const ilXYZstruct<int32_t> at{11, 21, 0};
    // The V2 call runs the other way: it pulls from source, starting at (11, 21), into the tile at
    // (1, 1) of dst.
    ASSERT_EQ(ilStatusOk, dst.copyTileCfgV2(ilTile(1, 1, 0, 2, 2, 1), &source, at, nullptr, 1));
    EXPECT_EQ(77, static_cast<const uint8_t*>(dst.getDataPtr())[1 * 4 + 1]);

    // A target that cannot take the pixels: its failure comes back.
    ilConstImg constant;
    EXPECT_EQ(ilStatusNotAllowed, two.copyTileCfg(0, 0, 0, 2, 2, 1, &constant, 0, 0, 0, nullptr, 0));
}

TEST(ilMemoryImg, OnePageRecordUntilTheNextReset)
{
    kr::TempReference<ilMemoryImg> m(grid4());
    ilLockRequest r[2];
    r[0].init(-1, 0, 0, 0);
    r[1].init(0, 0, 0, 0);
    ASSERT_EQ(ilStatusOk, m->lockPageSet(r, 0, 2));
    // A request outside the image gets a null page, yet the call as a whole succeeds and the other
    // one is served.
    EXPECT_EQ(nullptr, r[0].page);
    ASSERT_NE(nullptr, r[1].page);
    EXPECT_EQ(m->getDataPtr(), r[1].page->getData());
    ilPage* first = r[1].page;
    m->lockPageSet(&r[1], 0, 1);
    EXPECT_EQ(first, r[1].page);
}

TEST(ilMemoryImg, InputsCopiedOnceOrOnEveryReset)
{
    // Seeds are held by count, so the input lives on the heap.
    kr::TempReference<TestMemImage> inputRef(new TestMemImage(3, 3, 1));
    TestMemImage& input = *inputRef;
    input.at(1, 1, 0) = 5;
    kr::TempReference<ilMemoryImg> once(new ilMemoryImg(&input, 0));
    EXPECT_EQ(&input, once->GetSeedImage());
    // One count is inputRef's, the other the seed's inside once.
    EXPECT_EQ(2, input.refs());
    const uint8_t* p = static_cast<const uint8_t*>(once->getDataPtr());
    EXPECT_EQ(5, p[4]);
    EXPECT_EQ(ilModelGrey, once->getColorModel());
    input.at(1, 1, 0) = 6;
    input.setAltered(ilAlteredGeneral);
    p = static_cast<const uint8_t*>(once->getDataPtr());
    EXPECT_EQ(5, p[4]);  // a copy taken at construction
    once->setAutoSync(1);
    p = static_cast<const uint8_t*>(once->getDataPtr());
    EXPECT_EQ(6, p[4]);
    // The image's own 9 bytes plus the 9 of its seed.
    EXPECT_EQ(9 + 9, once->mem_used());

    // Written back into the seed on request.
    static_cast<uint8_t*>(once->getDataPtr())[0] = 42;
    // Stops the copying first, as a reset before the merge would bring the seed's old pixels back
    // over the 42.
    once->setAutoSync(0);
    once->MergeChangesIntoSeed();
    EXPECT_EQ(42, input.at(0, 0, 0));
}

TEST(ilMemoryImg, MoveableSwitchIsReportedNotFollowed)
{
    testing::internal::CaptureStderr();
    EXPECT_FALSE(PixelMemory::decideMoveable("1"));
    EXPECT_NE(std::string::npos, testing::internal::GetCapturedStderr().find("ORVEL_LUMBRIN_MOVEABLE"));
    EXPECT_FALSE(PixelMemory::decideMoveable("yes"));
    EXPECT_FALSE(PixelMemory::decideMoveable(nullptr));
}

TEST(ilMemoryImg, AllocationFailureIsReportedAndStored)
{
    PixelMemory mem(nullptr, false);
    testing::internal::CaptureStderr();
    const int64_t huge = int64_t(1) << 62;
    void* p = mem.allocateMemory(huge);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(nullptr, p);
    EXPECT_NE(std::string::npos, err.find("ilMemoryImg: Could not allocate memory (4611686018427387904 bytes)"));
    ASSERT_NE(nullptr, ilGetFatalError());
    EXPECT_STREQ("ilMemoryImg: Could not allocate memory (4611686018427387904 bytes)", ilGetFatalError());
    // The stored message is global and would otherwise be found by later tests.
    ilSetFatalError(nullptr);
}
