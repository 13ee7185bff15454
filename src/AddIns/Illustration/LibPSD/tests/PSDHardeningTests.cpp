// Damaged and crafted files: every length and count is checked against what
// encloses it; a violation ends the open with an error, never an over-read.
#include <gtest/gtest.h>

#include "PsdTestSupport.h"

using namespace psdtest;
namespace lp = qdrx::libPSD;

namespace {

lp::PSDError hardenedOpenError(const TempDir& dir, const std::vector<uint8_t>& bytes)
{
    lp::PSDFile* f = lp::openPSDFile(dir.write("x.psd", bytes).c_str(), false);
    EXPECT_NE(f, nullptr);
    const lp::PSDError e = lp::getLastError(f);
    lp::closePSDFile(f);
    return e;
}

CraftLayer hardenedLayer()
{
    CraftLayer l;
    l.right = 2;
    l.bottom = 2;
    l.channels.push_back({0, rawChannel({1, 2, 3, 4})});
    return l;
}

// Replaces the 32-bit value at a byte offset.
void hardenedPatch32(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    b[at] = uint8_t(v >> 24);
    b[at + 1] = uint8_t(v >> 16);
    b[at + 2] = uint8_t(v >> 8);
    b[at + 3] = uint8_t(v);
}

}   // namespace

TEST(PsdHardening, LengthsAndCountsBeyondTheirSectionAreBadData)
{
    TempDir dir;
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases;
    {
        Bytes res;
        res.key("8BIM").u16(1000).u16(0).u32(1000).u32(0);   // data longer than the section
        cases.push_back({"resource length", document(2, 2, {hardenedLayer()}, 1, res)});
    }
    {
        Bytes res;
        res.key("8BIM").u16(1057).u16(0).u32(9).u32(1).u8(1).u32(0x40000000).u8(0).u16(0);
        cases.push_back({"version-info name count", document(2, 2, {hardenedLayer()}, 1, res)});
    }
    {
        CraftLayer l = hardenedLayer();
        l.blocks.key("8BIM").key("abcd").u32(0x7FFFFFF0).u32(0);
        cases.push_back({"tagged block length", document(2, 2, {l}, 1)});
    }
    for (uint32_t len : {4u, 12u}) {
        CraftLayer l = hardenedLayer();
        l.haveBlendRanges = true;
        Bytes r;
        r.u32(len).raw(std::vector<uint8_t>(len, 0));
        l.blendRanges = r.v;
        cases.push_back({"blending ranges not a multiple of 8", document(2, 2, {l}, 1)});
    }
    {
        CraftLayer l = hardenedLayer();
        l.blocks.key("8BIM").key("luni").u32(8).u32(1000).u32(0);
        cases.push_back({"luni count", document(2, 2, {l}, 1)});
    }
    {
        CraftLayer l = hardenedLayer();
        l.channels[0].second = {0};
        cases.push_back({"channel length below 2", document(2, 2, {l}, 1)});
    }
    {
        CraftLayer l = hardenedLayer();
        l.right = 30001;
        cases.push_back({"layer wider than 30000", document(2, 2, {l}, 1)});
    }
    {
        CraftLayer l = hardenedLayer();
        l.left = 0x7FFFFFF0;
        l.right = -0x7FFFFFF0;
        cases.push_back({"rectangle wrapping in 32 bits", document(2, 2, {l}, 1)});
    }
    {
        std::vector<uint8_t> b = document(2, 2, {hardenedLayer(), hardenedLayer()}, 2);
        // First channel of the second record claims the bytes of both.
        // Header and empty sections (44 bytes), then one 52-byte record.
        const size_t second = 44 + 52;
        hardenedPatch32(b, second + 18 + 2, 0x00100000);
        cases.push_back({"channel lengths past the layer information", b});
    }
    {
        std::vector<uint8_t> b = document(2, 2, {hardenedLayer()}, 1);
        hardenedPatch32(b, 26 + 4 + 4, 0xFFFFFFF0u);   // layer and mask length
        cases.push_back({"layer and mask length past the file", b});
    }
    {
        std::vector<uint8_t> b = document(2, 2, {hardenedLayer()}, 1);
        hardenedPatch32(b, 26 + 4 + 4 + 4, 0x100);   // layer information past its section
        cases.push_back({"layer information past its section", b});
    }
    {
        std::vector<uint8_t> b = document(2, 2, {hardenedLayer()}, 1);
        b[26 + 4 + 4 + 4 + 4] = 0x7F;   // 32767 records in a few bytes
        cases.push_back({"layer count", b});
    }
    for (const Case& c : cases)
        EXPECT_EQ(hardenedOpenError(dir, c.bytes), lp::PSDErrorBadData) << c.what;
}

TEST(PsdHardening, ResourceLoopIsBoundedByItsSection)
{
    // The layer section starts with bytes that look like another resource;
    // the section length, not the signature, ends the loop.
    TempDir dir;
    Bytes res;
    res.key("8BIM").u16(1000).u16(0).u32(0);
    std::vector<uint8_t> b = document(2, 2, {hardenedLayer()}, 1, res);
    lp::PSDFile* f = lp::openPSDFile(dir.write("loop.psd", b).c_str(), false);
    EXPECT_EQ(lp::getLastError(f), lp::PSDErrorNone);
    EXPECT_EQ(lp::getDocumentMeta(f)->resources.size(), 1u);
    uint8_t px[4];
    EXPECT_TRUE(lp::readLayerChannel(f, 0, 0, px, 4));
    EXPECT_EQ(px[3], 4);
    lp::closePSDFile(f);
}

TEST(PsdHardening, EveryTruncationOfAValidFileEndsCleanly)
{
    TempDir dir;
    CraftLayer l = hardenedLayer();
    l.blocks.key("8BIM").key("luni").u32(8).u32(2).u16('x').u16('y');
    l.channels.push_back({1, {0, 1, 0, 2, 0, 2, 0xFF, 3, 0xFF, 4}});
    Bytes res;
    res.key("8BIM").u16(1005).u16(0).u32(16).u32(72u << 16).u16(1).u16(1).u32(72u << 16).u16(1).u16(1);
    const std::vector<uint8_t> full = document(2, 2, {l}, 1, res);
    for (size_t n = 0; n < full.size(); ++n) {
        std::vector<uint8_t> cut(full.begin(), full.begin() + long(n));
        lp::PSDFile* f = lp::openPSDFile(dir.write("cut.psd", cut).c_str(), false);
        ASSERT_NE(f, nullptr);
        uint8_t out[4] = {};
        for (uint32_t c = 0; c < 2; ++c)
            lp::readLayerChannel(f, 0, c, out, sizeof out);
        uint8_t merged[12];
        lp::readMergedImage(f, 2, 2, merged, sizeof merged);
        lp::closePSDFile(f);
    }
}

TEST(PsdHardening, RleRowsLongerThanTheLayerStayInsideTheBuffer)
{
    TempDir dir;
    CraftLayer l;
    l.right = 2;
    l.bottom = 2;
    // Rows claim 200 bytes each and repeat far past the row width.
    l.channels.push_back({0, {0, 1, 0, 200, 0, 200, 0x81, 5, 0x81, 6, 0x7F, 1, 2}});
    lp::PSDFile* f = lp::openPSDFile(dir.write("rle.psd", document(2, 2, {l}, 1)).c_str(), false);
    ASSERT_EQ(lp::getLastError(f), lp::PSDErrorNone);
    std::vector<uint8_t> out(4 + 16, 0xEE);
    EXPECT_TRUE(lp::readLayerChannel(f, 0, 0, out.data(), 4));
    EXPECT_EQ(out[0], 5);
    EXPECT_EQ(out[1], 5);
    for (size_t i = 4; i < out.size(); ++i)
        EXPECT_EQ(out[i], 0xEE);
    // A table longer than the channel is refused.
    lp::closePSDFile(f);
    l.bottom = 100;
    l.channels[0].second = {0, 1, 0, 5};
    f = lp::openPSDFile(dir.write("rle2.psd", document(2, 2, {l}, 1)).c_str(), false);
    ASSERT_EQ(lp::getLastError(f), lp::PSDErrorNone);
    std::vector<uint8_t> big(200, 0xEE);
    EXPECT_FALSE(lp::readLayerChannel(f, 0, 0, big.data(), big.size()));
    lp::closePSDFile(f);
}

TEST(PsdHardening, BadZipDataFailsWithoutWritingPastTheBuffer)
{
    TempDir dir;
    CraftLayer l;
    l.right = 2;
    l.bottom = 2;
    l.channels.push_back({0, {0, 2, 0x78, 0x9C, 0xFF, 0xFF, 0xFF}});
    lp::PSDFile* f = lp::openPSDFile(dir.write("z.psd", document(2, 2, {l}, 1)).c_str(), false);
    ASSERT_EQ(lp::getLastError(f), lp::PSDErrorNone);
    uint8_t out[4];
    EXPECT_FALSE(lp::readLayerChannel(f, 0, 0, out, sizeof out));
    lp::closePSDFile(f);
}
