// Damaged and crafted files: every length and count is checked against what
// encloses it; a violation ends the open with an error, never an over-read.
#include <gtest/gtest.h>
#include <zlib.h>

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
        // A length that reaches past the file's end is that of a file cut short.
        lp::PSDError error = lp::PSDErrorBadData;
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
        cases.push_back({"layer and mask length past the file", b, lp::PSDErrorEndsEarly});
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
    for (const Case& c : cases) {
        EXPECT_EQ(hardenedOpenError(dir, c.bytes), c.error) << c.what;
        // Damage is named; a file cut short is that alone.
        lp::PSDFile* f = lp::openPSDFile(dir.write("x.psd", c.bytes).c_str(), false);
        EXPECT_EQ(lp::lastProblem(f).empty(), c.error != lp::PSDErrorBadData) << c.what << ": " << lp::lastProblem(f);
        lp::closePSDFile(f);
    }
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

TEST(PsdHardening, EveryTruncationOfAValidFileEndsCleanlyAndSaysSo)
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
        // Wherever the cut falls, what the reader reports is that.
        if (n > 0)
            EXPECT_EQ(lp::getLastError(f), lp::PSDErrorEndsEarly) << "cut at " << n << " of " << full.size();
        lp::closePSDFile(f);
    }
}

// Channel data that does not decode to the layer's pixels fails the read
// with its status, and nothing is written past the caller's buffer.
TEST(PsdHardening, DamagedChannelDataIsAnError)
{
    auto zip = [](const std::vector<uint8_t>& raw, size_t cut) {
        uLongf n = compressBound(uLong(raw.size()));
        std::vector<uint8_t> out(n);
        compress(out.data(), &n, raw.data(), uLong(raw.size()));
        out.resize(n - cut);
        out.insert(out.begin(), {0, 2});
        return out;
    };
    struct Case {
        const char* what;
        std::vector<uint8_t> stored;   // a 2 x 2 channel
    };
    const std::vector<Case> cases = {
        {"compression 9", {0, 9, 1, 2, 3, 4}},
        {"raw one byte short", {0, 0, 1, 2, 3}},
        {"RLE row count past the data", {0, 1, 0x7F, 0xFF, 0, 2, 0xFF, 5, 0xFF, 6}},
        {"RLE rows past the data, runs past the row", {0, 1, 0, 200, 0, 200, 0x81, 5, 0x81, 6, 0x7F, 1, 2}},
        {"RLE table longer than the channel", {0, 1, 0, 2}},
        {"RLE row one byte short", {0, 1, 0, 2, 0, 2, 0x00, 5, 0xFF, 6}},
        {"RLE literal longer than its row", {0, 1, 0, 2, 0, 4, 0xFF, 5, 0x02, 6, 7, 8}},
        {"ZIP stream cut short", zip({9, 8, 7, 6}, 4)},
        {"ZIP of three bytes", zip({9, 8, 7}, 0)},
        {"ZIP of five bytes", zip({9, 8, 7, 6, 5}, 0)},
    };
    TempDir dir;
    for (const Case& c : cases) {
        CraftLayer l = hardenedLayer();
        l.channels[0].second = c.stored;
        lp::PSDFile* f = lp::openPSDFile(dir.write("d.psd", document(2, 2, {l}, 1)).c_str(), false);
        ASSERT_EQ(lp::getLastError(f), lp::PSDErrorNone) << c.what;
        std::vector<uint8_t> out(4 + 16, 0xEE);
        EXPECT_FALSE(lp::readLayerChannel(f, 0, 0, out.data(), 4)) << c.what;
        EXPECT_EQ(lp::getLastError(f), lp::PSDErrorBadData) << c.what;
        for (size_t i = 4; i < out.size(); ++i)
            ASSERT_EQ(out[i], 0xEE) << c.what;
        lp::closePSDFile(f);
    }
}

// The merged image likewise: every pixel of the three planes must be in
// the file.
TEST(PsdHardening, DamagedMergedImageIsAnError)
{
    const std::vector<uint8_t> doc = document(2, 2, {hardenedLayer()}, 1);
    const size_t merged = doc.size() - 2 - 12;   // the compression field
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        lp::PSDError error;
    };
    std::vector<Case> cases;
    // Planes or rows that reach past the file's end are those of a file cut short.
    cases.push_back({"raw one byte short", std::vector<uint8_t>(doc.begin(), doc.end() - 1), lp::PSDErrorEndsEarly});
    std::vector<uint8_t> nine = doc;
    nine[merged + 1] = 9;
    cases.push_back({"compression 9", nine, lp::PSDErrorBadData});
    std::vector<uint8_t> rle(doc.begin(), doc.begin() + long(merged));
    Bytes tail;
    tail.u16(1).u16(2).u16(2).u16(2).u16(0x7FFF).u16(2).u16(2).raw({0xFF, 1, 0xFF, 2, 0xFF, 3});
    rle.insert(rle.end(), tail.v.begin(), tail.v.end());
    cases.push_back({"RLE row count past the data", rle, lp::PSDErrorEndsEarly});
    TempDir dir;
    for (const auto& [what, bytes, error] : cases) {
        lp::PSDFile* f = lp::openPSDFile(dir.write("m.psd", bytes).c_str(), false);
        ASSERT_EQ(lp::getLastError(f), lp::PSDErrorNone) << what;
        std::vector<uint8_t> out(12 + 16, 0xEE);
        EXPECT_FALSE(lp::readMergedImage(f, 2, 2, out.data(), 12)) << what;
        EXPECT_EQ(lp::getLastError(f), error) << what;
        for (size_t i = 12; i < out.size(); ++i)
            ASSERT_EQ(out[i], 0xEE) << what;
        lp::closePSDFile(f);
    }
    // The whole file reads.
    lp::PSDFile* f = lp::openPSDFile(dir.write("whole.psd", doc).c_str(), false);
    std::vector<uint8_t> out(12);
    EXPECT_TRUE(lp::readMergedImage(f, 2, 2, out.data(), out.size()));
    EXPECT_EQ(lp::getLastError(f), lp::PSDErrorNone);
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
