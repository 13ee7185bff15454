// The fuzz target's seeds are small documents this writer makes; they stay
// byte-identical to what the writer makes today (set
// KR_PSD_REGENERATE_SEEDS=1 to rewrite them after a deliberate change).
#include <gtest/gtest.h>

#include <cstdlib>

#include "PsdTestSupport.h"

using namespace psdtest;
namespace lp = qdrx::libPSD;

namespace {

std::vector<std::pair<std::string, std::vector<uint8_t>>> seedDocuments()
{
    std::vector<std::pair<std::string, std::vector<uint8_t>>> seeds;
    TempDir dir;
    std::mt19937 rng(2024);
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
    z.channels.push_back({0, {0, 3, 0x78, 0x9C, 0xE3, 0x62, 0x64, 0x64, 0x04, 0x00, 0x00, 0x32, 0x00, 0x0E}});
    seeds.push_back({"zip_prediction.psd", document(4, 1, {z}, 1)});
    return seeds;
}

}   // namespace

TEST(PsdFuzzSeeds, SeedsAreWhatTheWriterMakes)
{
    const char* data = std::getenv("KR_TEST_DATA_DIR");
    if (!data)
        GTEST_SKIP() << "KR_TEST_DATA_DIR is not set";
    const std::string folder = std::string(data) + "/../fuzz/corpus_psd_reader/";
    const bool regenerate = std::getenv("KR_PSD_REGENERATE_SEEDS") != nullptr;
    for (const auto& [name, bytes] : seedDocuments()) {
        if (regenerate) {
            std::ofstream(folder + name, std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        }
        EXPECT_EQ(readFile(folder + name), bytes) << name;
        // Every seed opens cleanly.
        lp::PSDFile* f = lp::openPSDFile((folder + name).c_str(), false);
        EXPECT_EQ(lp::getLastError(f), lp::PSDErrorNone) << name;
        lp::closePSDFile(f);
    }
}
