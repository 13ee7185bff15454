// Writing: the PackBits encoder, record setters, the bytes of written
// documents, reading them back, and failures that must not publish a file.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "AddIns/Illustration/LibPSD/PSDInternal.h"
#include "PsdTestSupport.h"
#include "TiffPackBits.h"

using namespace psdtest;
namespace lp = qdrx::libPSD;

namespace {

// Encodes one row with packBits and trims the buffer to the length it returns. A negative capacity
// selects the default of 2n + 2: even a separate one-byte literal for each input byte costs 2n,
// which leaves room for a pad byte.
std::vector<uint8_t> writePack(const std::vector<uint8_t>& in, int32_t capacity = -1)
{
    std::vector<uint8_t> out(size_t(capacity < 0 ? 2 * in.size() + 2 : capacity));
    const int32_t n = lp::packBits(in.data(), int32_t(in.size()), out.data(), int32_t(out.size()));
    // A negative result means the output did not fit. It becomes these two bytes, which match no
    // expected output in the worked examples.
    if (n < 0)
        return {0xDE, 0xAD};
    out.resize(size_t(n));
    return out;
}

// Decodes PackBits independently of the library, so a round trip does not rest on the library's
// own decoder. It expects whole packets. A header below 128 copies the next h + 1 bytes; one above
// 128 repeats the next byte 257 - h times, so 0xFC 7 gives five sevens. Exactly 128 produces
// nothing, which is how the pad byte is skipped.
std::vector<uint8_t> writeUnpack(const std::vector<uint8_t>& in)
{
    std::vector<uint8_t> out;
    for (size_t i = 0; i < in.size();) {
        const uint8_t h = in[i++];
        if (h < 128) {
            out.insert(out.end(), in.begin() + long(i), in.begin() + long(i + h + 1));
            i += h + 1;
        } else if (h > 128) {
            out.insert(out.end(), size_t(257 - h), in[i++]);
        }
    }
    return out;
}

}   // namespace

// The expected outputs have even lengths. A lone pair between literals stays in the literal, as in
// 1 2 2 3, whose five bytes then get the pad 0x80; two adjacent pairs are written as runs. A
// packet covers at most 128 bytes, so 130 nines become a run of 128 (0x81) and a run of 2 (0xFF).
TEST(PsdPackBits, WorkedExamples)
{
    const std::vector<std::pair<std::vector<uint8_t>, std::vector<uint8_t>>> cases = {
        {{7, 7, 7, 7, 7}, {0xFC, 7}},
        {{1, 2, 3}, {0x02, 1, 2, 3}},
        {{1, 2, 2, 3}, {0x03, 1, 2, 2, 3, 0x80}},
        {{1, 2, 2, 3, 3, 4}, {0x00, 1, 0xFF, 2, 0xFF, 3, 0x00, 4}},
        {std::vector<uint8_t>(130, 9), {0x81, 9, 0xFF, 9}},
        // A remainder of one after a split run opens a literal.
        {std::vector<uint8_t>(129, 9), {0x81, 9, 0x00, 9}},
        {{}, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(writePack(c.first), c.second);
    // Five equal bytes need two bytes of output, so a capacity of one must be refused with -1. The
    // temporary vectors live until the call has returned.
    EXPECT_EQ(lp::packBits(std::vector<uint8_t>(5, 1).data(), 5, std::vector<uint8_t>(1).data(), 1), -1);
}

TEST(PsdPackBits, EqualsLibtiffOnRandomRowsAndRoundTrips)
{
    std::mt19937 rng(93);
    for (int runs : {0, 2, 3, 8, 200}) {
        // The widths 127, 128 and 129 lie around the largest packet, where splitting starts.
        for (uint32_t width : {1u, 2u, 3u, 127u, 128u, 129u, 300u, 1000u}) {
            const uint32_t rows = 8;
            std::vector<uint8_t> data = randomPlane(rng, size_t(width) * rows, runs);
            const auto tiff = psdtiff::encodeRows(data.data(), width, rows);
            for (uint32_t r = 0; r < rows; ++r) {
                std::vector<uint8_t> row(data.begin() + long(r * width), data.begin() + long((r + 1) * width));
                std::vector<uint8_t> ours = writePack(row);
                // The round trip is checked before the pad is removed, so the decoder sees the row
                // just as packBits wrote it.
                EXPECT_EQ(writeUnpack(ours), row);
                // The odd-length pad is ours alone.
                if (ours.size() == tiff[r].size() + 1 && ours.back() == 0x80)
                    ours.pop_back();
                EXPECT_EQ(ours, tiff[r]) << "width " << width << " runs " << runs << " row " << r;
            }
        }
    }
}

// Checks the in-memory layer record alone, with no file involved. The steps build on each other:
// later flag and channel checks depend on the state left by earlier setters.
TEST(PsdRecords, SettersAndChannels)
{
    lp::PSDLayerMeta l;
    EXPECT_EQ(l.flags, 0x08);
    l.setOpacity(1.5);
    EXPECT_EQ(l.opacity, 255);
    l.setOpacity(-1);
    EXPECT_EQ(l.opacity, 0);
    // Opacity is clamped to 0..1 and then truncated, not rounded: 0.5 * 255 is 127.5 and gives
    // 127.
    l.setOpacity(0.5);
    EXPECT_EQ(l.opacity, 127);
    l.setVisible(false);
    EXPECT_FALSE(l.isVisible());
    l.setVisible(true);
    EXPECT_TRUE(l.isVisible());
    l.setTransparencyProtected(true);
    // Hiding and showing the layer must have restored 0x08; protecting transparency then adds bit
    // 0, giving 0x09.
    EXPECT_EQ(l.flags, 0x09);
    l.setBlendMode(lp::PSDBlendScreen);
    EXPECT_EQ(l.getBlendMode(), lp::PSDBlendScreen);
    // A mode number out of range falls back to normal instead of keeping the earlier screen mode.
    l.setBlendMode(40);
    EXPECT_EQ(l.getBlendMode(), lp::PSDBlendNormal);

    // The order is top, left, bottom, right: width is 24 - 20 = 4 and height 13 - 10 = 3.
    l.setRect(10, 20, 13, 24);
    EXPECT_EQ(l.width, 4);
    EXPECT_EQ(l.height, 3);
    EXPECT_EQ(l.pixelCount, 12);
    l.channelCount = 4;
    l.createChannels(1, 3);   // count differs from the record's
    EXPECT_TRUE(l.channels.empty());
    l.createChannels(1, 4);
    ASSERT_EQ(l.channels.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        // With four channels the ids run -1, 0, 1, 2, so transparency comes first and the colours
        // follow.
        EXPECT_EQ(l.channels[i].id, i - 1);
        // The 12 pixels plus the two-byte compression code make 14.
        EXPECT_EQ(l.channels[i].dataLength, 14u);
    }
    l.channelCount = 5;
    // The four channels made above must go first, or the list would not be empty even when the
    // call is refused.
    l.channels.clear();
    l.createChannels(1, 5);
    EXPECT_TRUE(l.channels.empty());
}

// Looks for exact byte sequences in the written file, then reads the names back. The third name is
// five bytes of UTF-8 with accents, so it takes a different path from the plain ASCII ones.
TEST(PsdWriteDocument, NamesAreWrittenWithTheirTrueLengthAndZeroPadding)
{
    TempDir dir;
    std::mt19937 rng(1);
    std::vector<WriteLayer> layers(3);
    const char* names[] = {"", "ab", "\xC3\xA9t\xC3\xA9"};
    for (int i = 0; i < 3; ++i) {
        layers[i].right = 2;
        layers[i].bottom = 2;
        layers[i].name = names[i];
        fillPlanes(layers[i], rng);
    }
    std::vector<uint8_t> merged(12, 3);
    const std::string p = dir.file("names.psd");
    ASSERT_EQ(writeDocument(p, 2, 2, layers, &merged), lp::PSDErrorNone);
    const std::vector<uint8_t> b = readFile(p);
    // Searches the whole file, so a match shows that the bytes occur, not where they occur.
    auto find = [&](const std::vector<uint8_t>& needle) {
        return std::search(b.begin(), b.end(), needle.begin(), needle.end()) != b.end();
    };
    // Empty name: four bytes; "ab": length 2, then one zero.
    // Extra data: its length, empty mask and blending ranges, then the name.
    EXPECT_TRUE(find({'n', 'o', 'r', 'm', 255, 0, 0x08, 0, 0, 0, 0, 12, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_TRUE(find({0, 0, 0, 12, 0, 0, 0, 0, 0, 0, 0, 0, 2, 'a', 'b', 0}));
    EXPECT_FALSE(find({3, 'a', 'b', ' '}));
    // The extra data of the first two names is full at 12 bytes, so this Unicode name block can
    // only belong to the accented one.
    EXPECT_TRUE(find({'l', 'u', 'n', 'i'}));

    lp::PSDFile* f = lp::openPSDFile(p.c_str(), false);
    ASSERT_EQ(lp::getLastError(f), lp::PSDErrorNone);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(lp::getLayerMeta(f, uint32_t(i))->name, names[i]);
    EXPECT_EQ(lp::getLayerMeta(f, 0)->flags & 0x18, 0x08);
    lp::closePSDFile(f);
}

// Writes one layer for each blend mode from 0 to 22 and compares the metadata and pixels after
// reading. The other properties cycle with different periods, so they meet in many combinations.
TEST(PsdWriteDocument, ReadsBackIdentically)
{
    TempDir dir;
    std::mt19937 rng(7);
    std::vector<WriteLayer> layers;
    for (int mode = 0; mode <= 22; ++mode) {
        WriteLayer w;
        // The remainder is converted to signed before 2 is subtracted; in unsigned arithmetic a
        // remainder of 0 would wrap instead of giving -2.
        w.top = int32_t(rng() % 5) - 2;
        w.left = int32_t(rng() % 5) - 2;
        w.bottom = w.top + int32_t(rng() % 9);   // some layers are empty
        w.right = w.left + int32_t(rng() % 13) + 1;
        w.channels = mode % 3 == 0 ? 3 : 4;
        w.compression = mode % 4 == 0 ? 0 : 1;
        w.name = "layer " + std::to_string(mode);
        w.opacity = (mode % 5) / 4.0;
        w.mode = mode;
        w.visible = mode % 2 == 0;
        w.protectedAlpha = mode % 3 == 1;
        fillPlanes(w, rng);
        layers.push_back(w);
    }
    std::vector<uint8_t> merged = randomPlane(rng, 10 * 7 * 3, 4);
    const std::string p = dir.file("rt.psd");
    ASSERT_EQ(writeDocument(p, 10, 7, layers, &merged, 300.0f), lp::PSDErrorNone);
    // The temporary name must be gone once the document has been published under its own.
    EXPECT_FALSE(std::filesystem::exists(p + ".tmp"));

    lp::PSDFile* f = lp::openPSDFile(p.c_str(), false);
    ASSERT_EQ(lp::getLastError(f), lp::PSDErrorNone);
    const lp::PSDDocumentMeta* m = lp::getDocumentMeta(f);
    EXPECT_EQ(m->width, 10u);
    EXPECT_EQ(m->height, 7);
    EXPECT_FLOAT_EQ(m->getHorizontalResolution(), 300.0f);
    EXPECT_EQ(m->getResolutionUnit(), 1);
    ASSERT_EQ(m->layerCount, layers.size());
    for (size_t i = 0; i < layers.size(); ++i) {
        const WriteLayer& w = layers[i];
        const lp::PSDLayerMeta* l = lp::getLayerMeta(f, uint32_t(i));
        EXPECT_EQ(l->name, w.name);
        EXPECT_EQ(l->top, w.top);
        EXPECT_EQ(l->right, w.right);
        // The same truncation as in the setter: 0.25 * 255 is 63.75 and is stored as 63.
        EXPECT_EQ(l->opacity, uint8_t(w.opacity * 255));
        EXPECT_EQ(l->isVisible(), w.visible);
        EXPECT_EQ((l->flags & 1) != 0, w.protectedAlpha);
        EXPECT_EQ(l->getBlendMode(), lp::PSDBlendMode(w.mode));
        ASSERT_EQ(l->channels.size(), w.channels);
        for (uint16_t c = 0; c < w.channels; ++c) {
            // Even a channel of a layer with no rows keeps its two-byte compression code.
            EXPECT_GE(l->channels[c].dataLength, 2u);
            const size_t n = w.planes[c].size();
            if (n == 0)
                continue;
            std::vector<uint8_t> out(n);
            ASSERT_TRUE(lp::readLayerChannel(f, uint32_t(i), c, out.data(), n));
            EXPECT_EQ(out, w.planes[c]) << "layer " << i << " channel " << c;
        }
    }
    std::vector<uint8_t> out(merged.size());
    ASSERT_TRUE(lp::readMergedImage(f, 10, 7, out.data(), out.size()));
    EXPECT_EQ(out, merged);
    lp::closePSDFile(f);

    // Layer information has an even length.
    const std::vector<uint8_t> b = readFile(p);
    // Finds the layer and mask section: 26 bytes of header, 4 for the length of the empty colour
    // mode data, 4 for the image resources length, then the resources themselves. That length sits
    // at offset 30, high byte first. At lm comes the section's own length, and at lm + 4 the layer
    // information length.
    const size_t lm = 26 + 4 + 4 + size_t(b[30] << 24 | b[31] << 16 | b[32] << 8 | b[33]);
    const uint32_t infoLength = uint32_t(b[lm + 4] << 24 | b[lm + 5] << 16 | b[lm + 6] << 8 | b[lm + 7]);
    EXPECT_EQ(infoLength % 2, 0u);
}

// A document closed without a merged image still gets its image data
// section: blank, of the document's size, in the layers' compression.
TEST(PsdWriteDocument, WithoutAMergedImageTheImageDataIsBlank)
{
    TempDir dir;
    std::mt19937 rng(7);
    for (uint16_t compression : {0, 1}) {
        WriteLayer w;
        w.left = 1;
        w.right = 6;
        w.bottom = 3;
        w.compression = compression;
        fillPlanes(w, rng);
        const std::string p = dir.file("blank.psd");
        ASSERT_EQ(writeDocument(p, 7, 5, {w, w}, nullptr), lp::PSDErrorNone) << compression;
        lp::PSDFile* f = lp::openPSDFile(p.c_str(), false);
        ASSERT_EQ(lp::getLastError(f), lp::PSDErrorNone) << compression;
        const std::vector<uint8_t> bytes = readFile(p);
        ASSERT_GE(bytes.size(), size_t(f->mergedImageOffset) + 2);
        // The image data section opens with its compression code, high byte first.
        EXPECT_EQ(bytes[size_t(f->mergedImageOffset)] << 8 | bytes[size_t(f->mergedImageOffset) + 1],
                  compression);
        // The buffer starts at 0, so the 255s expected below must come from the read.
        std::vector<uint8_t> merged(7 * 5 * 3, 0);
        EXPECT_TRUE(lp::readMergedImage(f, 7, 5, merged.data(), merged.size())) << compression;
        EXPECT_EQ(merged, std::vector<uint8_t>(merged.size(), 255)) << compression;
        // The last channel of the last layer, 5 by 3 pixels, lies directly before the blank image
        // and must be intact.
        std::vector<uint8_t> px(15);
        EXPECT_TRUE(lp::readLayerChannel(f, 1, 3, px.data(), px.size()));
        EXPECT_EQ(px, w.planes[3]);
        lp::closePSDFile(f);
    }
}

// A new document gets the mode the user's umask gives new files; one that
// replaces a file keeps that file's mode.
TEST(PsdWriteDocument, WrittenFilesTakeTheUmaskOrTheReplacedFilesMode)
{
    TempDir dir;
    std::mt19937 rng(8);
    WriteLayer w;
    w.right = 3;
    w.bottom = 2;
    fillPlanes(w, rng);
    auto modeOf = [](const std::string& p) {
        struct stat st {};
        // On failure the result is 0xFFFF, which no mode masked with 07777 can equal.
        return stat(p.c_str(), &st) == 0 ? st.st_mode & 07777 : 0xFFFFu;
    };
    // The umask belongs to the whole process, so the value found here is put back at the end.
    const mode_t saved = umask(022);
    for (mode_t mask : {mode_t(022), mode_t(077), mode_t(002), mode_t(027)}) {
        umask(mask);
        const std::string p = dir.file("new" + std::to_string(mask) + ".psd");
        EXPECT_EQ(writeDocument(p, 3, 2, {w}, nullptr), lp::PSDErrorNone);
        // For example, 0666 with a mask of 027 leaves 0640.
        EXPECT_EQ(modeOf(p), 0666u & ~unsigned(mask)) << std::oct << mask;
    }
    // This mask would give a new file 0644, which is none of the modes below, so a match shows
    // that the mode came from the replaced file.
    umask(022);
    for (mode_t old : {mode_t(0640), mode_t(0600), mode_t(0664)}) {
        const std::string p = dir.file("old" + std::to_string(old) + ".psd");
        std::ofstream(p) << "the user's file";
        // The umask does not apply to chmod, so the file gets exactly this mode.
        ASSERT_EQ(chmod(p.c_str(), old), 0);
        EXPECT_EQ(writeDocument(p, 3, 2, {w}, nullptr), lp::PSDErrorNone);
        EXPECT_EQ(modeOf(p), unsigned(old)) << std::oct << old;
        lp::PSDFile* f = lp::openPSDFile(p.c_str(), false);
        EXPECT_EQ(lp::getLastError(f), lp::PSDErrorNone);
        lp::closePSDFile(f);
    }
    umask(saved);
}

TEST(PsdWriteDocument, RefusalsLeaveNoFile)
{
    TempDir dir;
    std::mt19937 rng(3);
    WriteLayer big;
    big.right = 30001;
    big.bottom = 1;
    big.channels = 3;
    fillPlanes(big, rng);
    struct Case {
        const char* what;
        uint32_t width, height;
        std::vector<WriteLayer> layers;
    };
    const std::vector<Case> cases = {
        {"document wider than 30000", 30001, 1, {}},
        {"document of height 0", 4, 0, {}},
        {"layer wider than 30000", 4, 4, {big}},
    };
    for (const Case& c : cases) {
        const std::string p = dir.file("refused.psd");
        std::vector<uint8_t> merged(size_t(c.width) * c.height * 3);
        EXPECT_NE(writeDocument(p, c.width, c.height, c.layers, &merged), lp::PSDErrorNone) << c.what;
        EXPECT_FALSE(std::filesystem::exists(p)) << c.what;
    }
    // Counting directory entries also catches a leftover temporary file, whatever its name.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                            std::filesystem::directory_iterator()),
              0);

    // A header without "8BPS".
    lp::PSDFile* f = lp::openPSDFile(dir.file("sig.psd").c_str(), true);
    // The header is left unset here, so beginDocument must refuse it and the later close must
    // report failure too.
    lp::PSDDocumentMeta meta;
    EXPECT_FALSE(lp::beginDocument(f, meta));
    EXPECT_EQ(lp::getLastError(f), lp::PSDErrorSignature);
    EXPECT_FALSE(lp::closePSDFile(f));
    EXPECT_FALSE(std::filesystem::exists(dir.file("sig.psd")));

    f = lp::openPSDFile((dir.path() + "/no/such/folder.psd").c_str(), true);
    // A failed open still returns an object, which holds the error and has to be closed.
    EXPECT_EQ(lp::getLastError(f), lp::PSDErrorOpenFileFail);
    lp::closePSDFile(f);
}

TEST(PsdWriteDocument, IndexErrorsAndChannelOrder)
{
    TempDir dir;
    const std::string p = dir.file("idx.psd");
    lp::PSDFile* f = lp::openPSDFile(p.c_str(), true);
    lp::PSDDocumentMeta meta;
    meta.setHeader(2, 2, 8, 3);
    meta.layerCount = 1;
    ASSERT_TRUE(lp::beginDocument(f, meta));
    uint8_t px[4] = {1, 2, 3, 4};
    // The header announces one layer, but addLayer has not been called, so index 0 is not valid
    // yet.
    EXPECT_FALSE(lp::writeLayerChannel(f, 0, 0, px));
    EXPECT_EQ(lp::getLastError(f), lp::PSDErrorLayerIndex);
    lp::closePSDFile(f);
    EXPECT_FALSE(std::filesystem::exists(p));

    f = lp::openPSDFile(p.c_str(), true);
    ASSERT_TRUE(lp::beginDocument(f, meta));
    lp::PSDLayerMeta l;
    l.setRect(0, 0, 2, 2);
    l.channelCount = 3;
    l.createChannels(1, 3);
    ASSERT_TRUE(lp::addLayer(f, 0, l));
    // Three channels have the indices 0 to 2, so 3 is the first one out of range.
    EXPECT_FALSE(lp::writeLayerChannel(f, 0, 3, px));
    EXPECT_EQ(lp::getLastError(f), lp::PSDErrorChannelIndex);
    lp::closePSDFile(f);

    // Channels out of file order would land under the wrong channel.
    f = lp::openPSDFile(p.c_str(), true);
    ASSERT_TRUE(lp::beginDocument(f, meta));
    ASSERT_TRUE(lp::addLayer(f, 0, l));
    EXPECT_FALSE(lp::writeLayerChannel(f, 0, 1, px));
    EXPECT_EQ(lp::getLastError(f), lp::PSDErrorChannelIndex);
    lp::closePSDFile(f);

    // Closing with channels missing does not publish a broken file.
    f = lp::openPSDFile(p.c_str(), true);
    ASSERT_TRUE(lp::beginDocument(f, meta));
    ASSERT_TRUE(lp::addLayer(f, 0, l));
    // One of the three channels is written; the close must notice the other two and return false.
    ASSERT_TRUE(lp::writeLayerChannel(f, 0, 0, px));
    EXPECT_FALSE(lp::closePSDFile(f));
    EXPECT_FALSE(std::filesystem::exists(p));
}

TEST(PsdWriteDocument, WriteFailuresAreReportedAndNothingIsPublished)
{
    TempDir dir;
    std::mt19937 rng(5);
    WriteLayer w;
    w.right = 300;
    w.bottom = 300;
    w.compression = 0;
    fillPlanes(w, rng);
    std::vector<uint8_t> merged(300 * 300 * 3, 1);
    const std::string p = dir.file("full.psd");
    // A file size limit makes the writes fail part way.
    struct sigaction ignore = {}, old = {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &old);
    rlimit saved;
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit small = saved;
    // Only the soft limit is lowered, so it can be raised again afterwards. One raw channel is 300
    // * 300 = 90000 bytes, well over 50000.
    small.rlim_cur = 50000;
    setrlimit(RLIMIT_FSIZE, &small);
    const lp::PSDError e = writeDocument(p, 300, 300, {w}, &merged);
    // The limit and the signal handler are restored before the checks, so a failure here does not
    // affect later tests.
    setrlimit(RLIMIT_FSIZE, &saved);
    sigaction(SIGXFSZ, &old, nullptr);
    EXPECT_EQ(e, lp::PSDErrorWriteFail);
    EXPECT_FALSE(std::filesystem::exists(p));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                            std::filesystem::directory_iterator()),
              0);
}

TEST(PsdWriteDocument, LongUtf8PathsOpen)
{
    // Deeper than the 260 units some platforms limit paths to.
    TempDir dir;
    std::string folder = dir.path();
    for (int i = 0; i < 6; ++i) {
        // Each level adds a slash, 48 letters and a two-byte character, 51 bytes; six levels give
        // 306 before the file name. Each single name stays below the usual limit of 255 bytes.
        folder += "/" + std::string(48, char('a' + i)) + "\xC3\xA4";
        std::filesystem::create_directory(folder);
    }
    const std::string p = folder + "/\xE6\x96\x87\xE6\xA1\xA3.psd";
    ASSERT_GT(p.size(), 300u);
    std::mt19937 rng(9);
    WriteLayer w;
    w.right = 3;
    w.bottom = 2;
    fillPlanes(w, rng);
    std::vector<uint8_t> merged(18, 4);
    ASSERT_EQ(writeDocument(p, 3, 2, {w}, &merged), lp::PSDErrorNone);
    lp::PSDFile* f = lp::openPSDFile(p.c_str(), false);
    EXPECT_EQ(lp::getLastError(f), lp::PSDErrorNone);
    EXPECT_EQ(lp::getDocumentMeta(f)->layerCount, 1u);
    lp::closePSDFile(f);
}
