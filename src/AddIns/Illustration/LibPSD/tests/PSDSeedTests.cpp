// The fuzz target's seeds are small documents this writer makes; they stay
// byte-identical to what the writer makes today (set
// KR_PSD_REGENERATE_SEEDS=1 to rewrite them after a deliberate change).
#include <gtest/gtest.h>

#include <cstdlib>

#include "PsdTestSupport.h"

using namespace psdtest;
namespace lp = qdrx::libPSD;

namespace {

// Builds the seeds that must open without error, as pairs of name and bytes. One generator with a
// fixed seed feeds the documents in turn, so adding, removing or reordering a draw changes the
// random documents built after it.
std::vector<std::pair<std::string, std::vector<uint8_t>>> seedDocuments()
{
    std::vector<std::pair<std::string, std::vector<uint8_t>>> seeds;
    TempDir dir;
    std::mt19937 rng(2024);
    // The layers come in by value: the planes are filled in the copies, so a and b stay reusable
    // templates and a gets freshly drawn pixels in each of its two documents.
    auto add = [&](const std::string& name, uint32_t w, uint32_t h, std::vector<WriteLayer> layers,
                   uint16_t mergedCompression) {
        for (WriteLayer& l : layers)
            fillPlanes(l, rng);
        std::vector<uint8_t> merged = randomPlane(rng, size_t(w) * h * 3, 3);
        const std::string p = dir.file(name);
        EXPECT_EQ(writeDocument(p, w, h, layers, &merged, 72.0f, mergedCompression), lp::PSDErrorNone);
        seeds.push_back({name, readFile(p)});
    };
    WriteLayer a;
    a.right = 6;
    a.bottom = 4;
    a.name = "rle";
    // The copy brings a's right 6 and bottom 4; with top -1 and left 2, b becomes 4 wide and 5
    // high and begins one row above the document.
    WriteLayer b = a;
    b.channels = 3;
    b.compression = 0;
    b.top = -1;
    b.left = 2;
    b.name = "\xC3\xA9raw";
    b.visible = false;
    b.protectedAlpha = true;
    b.mode = lp::PSDBlendOverlay;
    b.opacity = 0.5;
    WriteLayer empty;
    empty.name = "empty";
    add("two_layers.psd", 6, 4, {a, b}, 1);
    add("empty_layer_raw_merged.psd", 3, 2, {empty, a}, 0);

    // A ZIP-with-prediction channel, crafted: the writer makes RLE only.
    CraftLayer z;
    z.right = 4;
    z.bottom = 1;
    // The first two bytes are the compression code, high byte first, here 3; the packed data
    // follows.
    z.channels.push_back({0, {0, 3, 0x78, 0x9C, 0xE3, 0x62, 0x64, 0x64, 0x04, 0x00, 0x00, 0x32, 0x00, 0x0E}});
    seeds.push_back({"zip_prediction.psd", document(4, 1, {z}, 1)});
    return seeds;
}

// Damaged documents that open but whose pixels do not read: an unknown
// compression, an RLE row that claims more than the channel holds, and a
// merged image one byte short.
std::vector<std::pair<std::string, std::vector<uint8_t>>> damagedSeedDocuments()
{
    CraftLayer l;
    l.right = 3;
    l.bottom = 2;
    l.channels.push_back({0, {0, 9, 1, 2, 3, 4, 5, 6}});
    // Code 1, then a two-byte length per row: 0x7FFF claims 32767 bytes where four remain, while
    // the second row's 2 matches its packet 0xFE 8, three eights.
    l.channels.push_back({1, {0, 1, 0x7F, 0xFF, 0, 2, 0xFE, 7, 0xFE, 8}});
    std::vector<uint8_t> shortMerged = document(3, 2, {l}, 1);
    shortMerged.pop_back();
    return {{"damaged_channels.psd", document(3, 2, {l}, 1)}, {"damaged_merged_short.psd", shortMerged}};
}

}   // namespace

TEST(PsdFuzzSeeds, SeedsAreWhatTheWriterMakes)
{
    const char* data = std::getenv("KR_TEST_DATA_DIR");
    if (!data)
        GTEST_SKIP() << "KR_TEST_DATA_DIR is not set";
    const std::string folder = std::string(data) + "/../fuzz/corpus_psd_reader/";
    // The variable's presence alone decides, so a value of 0 also rewrites the files.
    const bool regenerate = std::getenv("KR_PSD_REGENERATE_SEEDS") != nullptr;
    for (const auto& [name, bytes] : seedDocuments()) {
        if (regenerate) {
            // The unnamed stream is destroyed at the end of this statement, which closes the file
            // before it is read back below.
            std::ofstream(folder + name, std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        }
        EXPECT_EQ(readFile(folder + name), bytes) << name;
        // Every seed opens cleanly.
        lp::PSDFile* f = lp::openPSDFile((folder + name).c_str(), false);
        EXPECT_EQ(lp::getLastError(f), lp::PSDErrorNone) << name;
        lp::closePSDFile(f);
    }
    for (const auto& [name, bytes] : damagedSeedDocuments()) {
        if (regenerate) {
            std::ofstream(folder + name, std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        }
        EXPECT_EQ(readFile(folder + name), bytes) << name;
        lp::PSDFile* f = lp::openPSDFile((folder + name).c_str(), false);
        ASSERT_EQ(lp::getLastError(f), lp::PSDErrorNone) << name;
        // For 3 by 2 pixels, one channel takes 6 bytes and the three merged planes take 18.
        uint8_t px[6], merged[18];
        const bool channelsRead =
            lp::readLayerChannel(f, 0, 0, px, sizeof px) && lp::readLayerChannel(f, 0, 1, px, sizeof px);
        EXPECT_FALSE(channelsRead && lp::readMergedImage(f, 3, 2, merged, sizeof merged)) << name;
        EXPECT_EQ(lp::getLastError(f), lp::PSDErrorBadData) << name;
        lp::closePSDFile(f);
    }
}
