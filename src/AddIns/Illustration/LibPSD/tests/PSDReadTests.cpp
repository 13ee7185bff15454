// Reading documents: header checks, resources, layer records and channel
// decoding, on files crafted byte by byte.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "PsdTestSupport.h"

using namespace psdtest;
namespace lp = qdrx::libPSD;

namespace {

// Builds small documents in memory with the Bytes, CraftLayer and document helpers, writes them to
// a temporary folder, opens them with the library and compares what it reports. OpenedDoc ties the
// open handle to a scope, so a failed ASSERT that leaves a test early still closes the file. A
// failed open also hands back a handle that carries the error, which is why the refusal tests ask
// getLastError rather than look for null. Channel bytes given to readTestLayer begin with their
// two-byte compression field.
struct OpenedDoc {
    lp::PSDFile* f;
    explicit OpenedDoc(const std::string& p) : f(lp::openPSDFile(p.c_str(), false)) {}
    ~OpenedDoc() { lp::closePSDFile(f); }
};

// One layer with a single channel of id 0, red. The data is taken as given, whether or not it fits
// w x h, so tests can change the box afterwards.
CraftLayer readTestLayer(std::vector<uint8_t> channelData, int32_t w = 1, int32_t h = 1)
{
    CraftLayer l;
    l.right = w;
    l.bottom = h;
    l.channels.push_back({0, std::move(channelData)});
    return l;
}

}   // namespace

TEST(PsdReadHeader, RefusesWhatIsNotAn8BitRgbVersionOneDocument)
{
    struct Case {
        const char* what;
        Bytes head;
        lp::PSDError expected;
    };
    // The arguments are width, height, channel count, depth, colour mode and version. Colour mode
    // 3 is RGB, 4 is CMYK and 1 is greyscale.
    const std::vector<Case> cases = {
        {"large document (version 2)", header(4, 4, 3, 8, 3, 2), lp::PSDErrorNotPSD},
        {"16-bit RGB", header(4, 4, 3, 16, 3), lp::PSDErrorColorModeNotSupport},
        {"8-bit CMYK", header(4, 4, 4, 8, 4), lp::PSDErrorColorModeNotSupport},
        {"8-bit greyscale", header(4, 4, 1, 8, 1), lp::PSDErrorColorModeNotSupport},
        {"width 0", header(0, 4), lp::PSDErrorBadData},
        {"height 30001", header(4, 30001), lp::PSDErrorBadData},
    };
    TempDir dir;
    for (const Case& c : cases) {
        Bytes b = c.head;
        // Three empty sections follow, so the header alone is at fault. A reader that let it pass
        // would go on to report PSDErrorNoLayerInfo, not the expected error.
        b.u32(0).u32(0).u32(0);
        OpenedDoc d(dir.write("h.psd", b.v));
        ASSERT_NE(d.f, nullptr) << c.what;
        EXPECT_EQ(lp::getLastError(d.f), c.expected) << c.what;
    }
    Bytes bad;
    // The file stops after six bytes, yet the wrong signature decides the error, not the early
    // end.
    bad.key("8BPX").u16(1);
    OpenedDoc d(dir.write("sig.psd", bad.v));
    EXPECT_EQ(lp::getLastError(d.f), lp::PSDErrorNotPSD);
}

TEST(PsdReadHeader, NullHandleAndMissingFile)
{
    EXPECT_EQ(lp::getLastError(nullptr), lp::PSDErrorNoFile);
    EXPECT_EQ(lp::getDocumentMeta(nullptr), nullptr);
    EXPECT_EQ(lp::getLayerMeta(nullptr, 0), nullptr);
    uint8_t buf[4];
    EXPECT_FALSE(lp::readLayerChannel(nullptr, 0, 0, buf, 4));
    OpenedDoc d("/nonexistent-folder/x.psd");
    ASSERT_NE(d.f, nullptr);
    EXPECT_EQ(lp::getLastError(d.f), lp::PSDErrorOpenFileFail);
}

TEST(PsdReadLayers, EmptyLayerInformationReturnsTheHandleWithError14)
{
    TempDir dir;
    for (int which = 0; which < 2; ++which) {
        Bytes b = header(2, 2);
        b.u32(0).u32(0);
        // Either way there are no layer records: the section has length 0, or it holds 8 bytes
        // that are two zero lengths, for the layer information and the global mask.
        if (which == 0)
            b.u32(0);   // no layer and mask information
        else
            b.u32(8).u32(0).u32(0);   // layer information of length 0
        b.u16(0).raw(std::vector<uint8_t>(12, 7));
        OpenedDoc d(dir.write("e.psd", b.v));
        ASSERT_NE(d.f, nullptr);
        EXPECT_EQ(lp::getLastError(d.f), lp::PSDErrorNoLayerInfo);
    }
}

TEST(PsdReadLayers, NegativeCountGivesItsAbsoluteValueOfRecords)
{
    // In the format the minus sign marks the first alpha channel as the merged image's
    // transparency; it does not change how many records follow.
    std::vector<CraftLayer> layers(3, readTestLayer(rawChannel({5})));
    TempDir dir;
    OpenedDoc d(dir.write("n.psd", document(1, 1, layers, -3)));
    ASSERT_EQ(lp::getLastError(d.f), lp::PSDErrorNone);
    EXPECT_EQ(lp::getDocumentMeta(d.f)->layerCount, 3u);
    EXPECT_NE(lp::getLayerMeta(d.f, 2), nullptr);
    EXPECT_EQ(lp::getLayerMeta(d.f, 3), nullptr);
}

TEST(PsdReadLayers, BlendKeysMapToModes)
{
    // Keys are four bytes matched exactly: the blank in "mul " counts, and NORM is not norm. A key
    // without a mode gives PSDBlendUnknown and the document still opens.
    const std::vector<std::pair<const char*, lp::PSDBlendMode>> keys = {
        {"norm", lp::PSDBlendNormal}, {"mul ", lp::PSDBlendMultiply}, {"smud", lp::PSDBlendExclusion},
        {"idiv", lp::PSDBlendColorBurn}, {"over", lp::PSDBlendOverlay}, {"colr", lp::PSDBlendColor},
        {"hMix", lp::PSDBlendHardMix}, {"xxxx", lp::PSDBlendUnknown}, {"NORM", lp::PSDBlendUnknown},
    };
    std::vector<CraftLayer> layers;
    for (const auto& k : keys) {
        layers.push_back(readTestLayer(rawChannel({1})));
        layers.back().blendKey = k.first;
    }
    TempDir dir;
    OpenedDoc d(dir.write("b.psd", document(1, 1, layers, int16_t(layers.size()))));
    ASSERT_EQ(lp::getLastError(d.f), lp::PSDErrorNone);
    for (size_t i = 0; i < keys.size(); ++i)
        EXPECT_EQ(lp::getLayerMeta(d.f, uint32_t(i))->getBlendMode(), keys[i].second) << keys[i].first;
}

TEST(PsdReadLayers, TaggedBlocksFillTheirFields)
{
    // lspf: bits 0, 1 and 31 protect; bit 2 alone does not.
    std::vector<CraftLayer> layers(5, readTestLayer(rawChannel({1})));
    layers[0].blocks.key("8BIM").key("lspf").u32(4).u32(0x80000000u);
    layers[1].blocks.key("8BIM").key("lspf").u32(4).u32(0x4);
    // lsct of 16 bytes, then blocks that must still be read.
    layers[2].blocks.key("8BIM").key("lsct").u32(16).u32(1).key("8BIM").key("pass").u32(0)
        .key("8BIM").key("lyid").u32(4).u32(77);
    // luni replaces the length-prefixed name, converted to UTF-8.
    layers[3].name = "old";
    // The length 12 covers the count (4 bytes), three UTF-16 units (6) and a padding zero (2). The
    // count is in units, not characters: 0x00E9 is one letter, while 0xD83D and 0xDE00 are the
    // surrogate pair for U+1F600, which takes four bytes in UTF-8.
    layers[3].blocks.key("8BIM").key("luni").u32(12).u32(3).u16(0x00E9).u16(0xD83D).u16(0xDE00).u16(0);
    layers[4].name = "abc";
    TempDir dir;
    OpenedDoc d(dir.write("t.psd", document(1, 1, layers, 5)));
    ASSERT_EQ(lp::getLastError(d.f), lp::PSDErrorNone);
    EXPECT_TRUE(lp::getLayerMeta(d.f, 0)->isProtected);
    EXPECT_FALSE(lp::getLayerMeta(d.f, 1)->isProtected);
    const lp::PSDLayerMeta* s = lp::getLayerMeta(d.f, 2);
    EXPECT_EQ(s->sectionType, 1);
    EXPECT_EQ(s->sectionSignature, lp::psdKey("8BIM"));
    EXPECT_EQ(s->sectionBlendKey, lp::psdKey("pass"));
    // Found only if the reader moved on by the 16 bytes that lsct declares.
    EXPECT_EQ(s->layerId, 77u);
    EXPECT_EQ(lp::getLayerMeta(d.f, 3)->name, "\xC3\xA9\xF0\x9F\x98\x80");
    EXPECT_EQ(lp::getLayerMeta(d.f, 4)->name, "abc");
    // Channels of every record are found behind all records.
    uint8_t px = 0;
    EXPECT_TRUE(lp::readLayerChannel(d.f, 4, 0, &px, 1));
    EXPECT_EQ(px, 1);
}

TEST(PsdReadLayers, NamePaddingDecidesWhereTheBlocksStart)
{
    // Names of 3 and 4 characters take 4 and 8 bytes; the lyid behind them
    // is only found when the padding was skipped right.
    for (const std::string name : {"", "abc", "abcd", "abcdefg"}) {
        CraftLayer l = readTestLayer(rawChannel({9}));
        // The length byte counts towards the padding to 4: the empty name takes 1 byte, padded to
        // 4, and seven characters take 8 with no padding.
        l.name = name;
        l.blocks.key("8BIM").key("lyid").u32(4).u32(5);
        TempDir dir;
        OpenedDoc d(dir.write("p.psd", document(1, 1, {l}, 1)));
        ASSERT_EQ(lp::getLastError(d.f), lp::PSDErrorNone) << name;
        EXPECT_EQ(lp::getLayerMeta(d.f, 0)->name, name);
        EXPECT_EQ(lp::getLayerMeta(d.f, 0)->layerId, 5u) << name;
    }
}

TEST(PsdReadResources, NamesAndOddLengthsArePadded)
{
    Bytes res;
    res.key("8BIM").u16(1000).u8(0).u8(0).u32(3).u8(1).u8(2).u8(3).u8(0);   // empty name, odd data
    res.key("8BIM").u16(1001).u8(2).str("ab").u8(0).u32(2).u16(0xBEEF);      // 2-char name: 4 bytes
    // Resolutions are 16.16 fixed point, so 300 is shifted up by 16. The units differ, 1 behind
    // the horizontal and 2 behind the vertical value, which shows which one getResolutionUnit
    // returns.
    res.key("8BIM").u16(1005).u16(0).u32(16).u32(300u << 16).u16(1).u16(1).u32(150u << 16).u16(2).u16(1);
    res.key("8BIM").u16(1024).u16(0).u32(2).u16(4);
    TempDir dir;
    OpenedDoc d(dir.write("r.psd", document(1, 1, {readTestLayer(rawChannel({1}))}, 1, res)));
    ASSERT_EQ(lp::getLastError(d.f), lp::PSDErrorNone);
    const lp::PSDDocumentMeta* m = lp::getDocumentMeta(d.f);
    ASSERT_EQ(m->resources.size(), 4u);
    // The resource declares 3 bytes; dataLength includes the padding byte that makes it even.
    EXPECT_EQ(m->resources[0].dataLength, 4u);
    EXPECT_EQ(m->resources[1].name, "ab");
    EXPECT_EQ(m->resources[1].data, (std::vector<uint8_t>{0xBE, 0xEF}));
    EXPECT_FLOAT_EQ(m->getHorizontalResolution(), 300.0f);
    EXPECT_FLOAT_EQ(m->getVerticalResolution(), 150.0f);
    EXPECT_EQ(m->getResolutionUnit(), 2);
    ASSERT_TRUE(m->layerState);
    EXPECT_EQ(*m->layerState, 4);
    // The layer record is found only when the resource section ended where it should.
    EXPECT_EQ(lp::getLayerMeta(d.f, 0)->channels.size(), 1u);
}

TEST(PsdReadChannels, DecodesEveryCompression)
{
    struct Case {
        const char* what;
        int32_t w, h;
        std::vector<uint8_t> stored;
        std::vector<uint8_t> expected;
    };
    auto zip = [](const std::vector<uint8_t>& raw, uint16_t method) {
        uLongf n = compressBound(uLong(raw.size()));
        std::vector<uint8_t> out(n);
        compress(out.data(), &n, raw.data(), uLong(raw.size()));
        out.resize(n);
        out.insert(out.begin(), {uint8_t(method >> 8), uint8_t(method)});
        return out;
    };
    // Each stored channel starts with its compression, then for RLE a 16-bit byte count per row. A
    // header byte n from 0x81 up repeats the next byte 257 - n times, so 0xFE gives three; one
    // below 0x80 copies n + 1 bytes, so 0x02 copies three; 0x80 is skipped. Prediction stores
    // differences modulo 256 and starts anew on each row: 10, 1 gives 10, 11, and 20, 255 gives
    // 20, 19, as 275 - 256 is 19.
    const std::vector<Case> cases = {
        {"RLE run", 3, 1, {0, 1, 0, 2, 0xFE, 0xAA}, {0xAA, 0xAA, 0xAA}},
        {"RLE literal", 3, 1, {0, 1, 0, 4, 0x02, 1, 2, 3}, {1, 2, 3}},
        {"RLE no-op header", 3, 1, {0, 1, 0, 5, 0x80, 0x02, 1, 2, 3}, {1, 2, 3}},
        {"RLE two rows", 2, 2, {0, 1, 0, 2, 0, 3, 0xFF, 7, 0x01, 8, 9}, {7, 7, 8, 9}},
        {"raw", 2, 2, {0, 0, 4, 5, 6, 7}, {4, 5, 6, 7}},
        {"ZIP", 2, 2, zip({9, 8, 7, 6}, 2), {9, 8, 7, 6}},
        {"ZIP with prediction", 4, 1, zip({10, 1, 1, 1}, 3), {10, 11, 12, 13}},
        {"ZIP with prediction, two rows", 2, 2, zip({10, 1, 20, 255}, 3), {10, 11, 20, 19}},
    };
    TempDir dir;
    for (const Case& c : cases) {
        OpenedDoc d(dir.write("c.psd", document(4, 4, {readTestLayer(c.stored, c.w, c.h)}, 1)));
        ASSERT_EQ(lp::getLastError(d.f), lp::PSDErrorNone) << c.what;
        // Bytes of 0xEE behind the expected pixels, the first of which is checked below, show a
        // write past the given size.
        std::vector<uint8_t> out(c.expected.size() + 4, 0xEE);
        ASSERT_TRUE(lp::readLayerChannel(d.f, 0, 0, out.data(), c.expected.size())) << c.what;
        EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + long(c.expected.size())), c.expected)
            << c.what;
        // Nothing behind the caller's size is touched.
        EXPECT_EQ(out[c.expected.size()], 0xEE) << c.what;
        // Channels are read again on request, in any order.
        std::vector<uint8_t> again(c.expected.size());
        ASSERT_TRUE(lp::readLayerChannel(d.f, 0, 0, again.data(), again.size()));
        EXPECT_EQ(again, c.expected) << c.what;
    }
}

TEST(PsdReadChannels, BadIndexesAndSizesAreRefused)
{
    TempDir dir;
    OpenedDoc d(dir.write("i.psd", document(1, 1, {readTestLayer(rawChannel({1}))}, 1)));
    uint8_t b = 0;
    EXPECT_FALSE(lp::readLayerChannel(d.f, 1, 0, &b, 1));
    EXPECT_FALSE(lp::readLayerChannel(d.f, 0, 1, &b, 1));
    EXPECT_FALSE(lp::readLayerChannel(d.f, 0, 0, &b, 0));
    EXPECT_TRUE(lp::readLayerChannel(d.f, 0, 0, &b, 1));
}

TEST(PsdReadMerged, RawAndRleMergedImages)
{
    TempDir dir;
    {
        OpenedDoc d(dir.write("m.psd", document(2, 1, {readTestLayer(rawChannel({1}))}, 1)));
        std::vector<uint8_t> out(6);
        ASSERT_TRUE(lp::readMergedImage(d.f, 2, 1, out.data(), out.size()));
        EXPECT_EQ(out, (std::vector<uint8_t>{0, 1, 2, 3, 4, 5}));
    }
    // An RLE merged image of a 2x1 document with three channels.
    std::vector<uint8_t> doc = document(2, 1, {readTestLayer(rawChannel({1}))}, 1);
    // Cuts off the raw merged image: 2 bytes of compression and 2 x 1 x 3 of pixels.
    doc.resize(doc.size() - 8);
    Bytes tail;
    // The byte counts of the rows of all three planes, 2, 3 and 2, stand before the packed rows:
    // 0xFF 4 gives 4, 4, then 0x01 copies 5, 6, and 0xFF 9 gives 9, 9.
    tail.u16(1).u16(2).u16(3).u16(2).raw({0xFF, 4}).raw({0x01, 5, 6}).raw({0xFF, 9});
    doc.insert(doc.end(), tail.v.begin(), tail.v.end());
    OpenedDoc d(dir.write("m2.psd", doc));
    std::vector<uint8_t> out(6);
    ASSERT_TRUE(lp::readMergedImage(d.f, 2, 1, out.data(), out.size()));
    EXPECT_EQ(out, (std::vector<uint8_t>{4, 4, 5, 6, 9, 9}));
}

// Sizes at the edges of the counts the reader forms from them: a header's
// sides past the format's limit, a layer's box spanning the whole 32-bit
// range, a merged image asked at the largest sides. Each is refused, with
// no count wrapping on the way (the sanitizer build checks).
TEST(PsdReadSizes, SizesAtTheEdgesOfTheirCountsAreRefused)
{
    TempDir dir;
    const struct {
        const char* what;
        uint32_t width, height;
    } heads[] = {
        {"largest sides", UINT32_MAX, UINT32_MAX},
        {"sides of 2^31", 1u << 31, 1u << 31},
        {"one side past the limit", 30001, 30000},
    };
    for (const auto& c : heads) {
        Bytes b = header(c.width, c.height);
        b.u32(0).u32(0).u32(0);
        OpenedDoc d(dir.write("h.psd", b.v));
        ASSERT_NE(d.f, nullptr) << c.what;
        EXPECT_EQ(lp::getLastError(d.f), lp::PSDErrorBadData) << c.what;
    }

    // In the first box each side is 2^32 - 1 long, more than a 32-bit difference can hold; the
    // swapped corners of the third give the same length, negative.
    const struct {
        const char* what;
        int32_t top, left, bottom, right;
    } boxes[] = {
        {"the whole 32-bit range", INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX},
        {"sides of 2^31", 0, 0, INT32_MAX, INT32_MAX},
        {"inverted", INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN},
        {"one side past the limit", 0, 0, 1, 30001},
    };
    for (const auto& c : boxes) {
        CraftLayer l = readTestLayer(rawChannel({1}));
        l.top = c.top, l.left = c.left, l.bottom = c.bottom, l.right = c.right;
        OpenedDoc d(dir.write("l.psd", document(1, 1, {l}, 1)));
        ASSERT_NE(d.f, nullptr) << c.what;
        EXPECT_EQ(lp::getLastError(d.f), lp::PSDErrorBadData) << c.what;

        // A record the writer is handed with such a box counts its pixels
        // saturated, in the direction of the box.
        lp::PSDLayerMeta m;
        m.setRect(c.top, c.left, c.bottom, c.right);
        // Widened before the subtraction, which would overflow in 32 bits for the first and third
        // box.
        const int64_t w = int64_t(c.right) - c.left, h = int64_t(c.bottom) - c.top;
        // (2^32 - 1) squared is about 1.8e19, past the range of int64_t, so the product is formed
        // in double.
        const double exact = double(w) * double(h);
        // Two negative sides multiply to a positive count, so the inverted box also ends at
        // INT32_MAX; 30001 x 1 fits and must come out exactly.
        EXPECT_EQ(m.pixelCount, exact > INT32_MAX ? INT32_MAX : exact < INT32_MIN ? INT32_MIN : int32_t(exact))
            << c.what;
    }

    // The merged image asked at sides no document has: refused, whatever
    // the buffer.
    OpenedDoc d(dir.write("m.psd", document(2, 1, {readTestLayer(rawChannel({1}))}, 1)));
    std::vector<uint8_t> out(6);
    // Multiplied in 32 bits, 2^31 by 2^31 wraps to 0, and six bytes would then look like enough
    // room. The first pair spells out its type because the list's type is deduced from it.
    for (const auto& [w, h] : {std::pair<uint32_t, uint32_t>{UINT32_MAX, UINT32_MAX}, {UINT32_MAX, 1u << 31},
                               {1u << 31, 1u << 31}}) {
        EXPECT_FALSE(lp::readMergedImage(d.f, w, h, out.data(), out.size())) << w << " x " << h;
    }
}
