// Documents the library writes open in psd-tools with the same layers and
// pixels, and files psd-tools re-encodes with ZIP read back the same here.
// Skipped when psd-tools (Debian's python3-psd-tools) is missing.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>

#include "PsdPeerSupport.h"
#include "PsdTestSupport.h"

using namespace psdtest;
using namespace psdpeer;
namespace lp = qdrx::libPSD;

namespace {

// Checks the writer and the ZIP reader against psd-tools, which runs as a separate Python process.
// peerLayers draws one layer for each mode from 0 to 22, varying size, channel count, compression
// and flags; writeDocument writes them, and peerDump returns what psd-tools read, as text lines
// and hexadecimal channel strings. The second test has psd-tools store the channels anew with ZIP
// and reads that file here. Layers are matched by index, channels by the pair of layer and channel
// index.
std::vector<WriteLayer> peerLayers(std::mt19937& rng)
{
    std::vector<WriteLayer> layers;
    for (int mode = 0; mode <= 22; ++mode) {
        WriteLayer w;
        w.top = int32_t(rng() % 7) - 3;
        w.left = int32_t(rng() % 7) - 3;
        // Every fifth layer is empty: its channels hold just the compression.
        w.bottom = mode % 5 == 4 ? w.top : w.top + 1 + int32_t(rng() % 9);
        // Tests the same remainder as bottom, so both sides collapse together: modes 4, 9, 14 and
        // 19 are empty.
        w.right = mode % 5 == 4 ? w.left : w.left + 1 + int32_t(rng() % 17);
        w.channels = mode % 3 == 0 ? 3 : 4;
        w.compression = mode % 4 == 1 ? 0 : 1;
        // The literal is split because a hexadecimal escape takes in every hexadecimal digit after
        // it, and the b and e of "ber" are such digits.
        w.name = mode == 7 ? "\xC3\xBC" "ber " + std::to_string(mode) : "layer " + std::to_string(mode);
        w.opacity = (mode % 6) / 5.0;
        w.mode = mode;
        w.visible = mode % 2 == 0;
        w.protectedAlpha = mode % 4 == 3;
        fillPlanes(w, rng);
        layers.push_back(w);
    }
    return layers;
}

}   // namespace

TEST(PsdPeerPsdTools, ReadsWrittenDocumentsAsWritten)
{
    if (!peerAvailable())
        GTEST_SKIP() << "psd-tools is not installed";
    TempDir dir;
    std::mt19937 rng(121);
    const std::vector<WriteLayer> layers = peerLayers(rng);
    for (uint16_t mergedCompression : {0, 1}) {
        const uint32_t w = 13, h = 9;
        const std::vector<uint8_t> merged = randomPlane(rng, size_t(w) * h * 3, 3);
        const std::string p = dir.file("peer.psd");
        ASSERT_EQ(writeDocument(p, w, h, layers, &merged, 150.0f, mergedCompression), lp::PSDErrorNone);
        const PeerDump d = peerDump(p);
        ASSERT_EQ(d.count, int(layers.size()));
        ASSERT_EQ(d.layers.size(), layers.size());
        for (size_t i = 0; i < layers.size(); ++i) {
            const WriteLayer& l = layers[i];
            // The library itself turns the mode into its key here, so the line below shows that
            // psd-tools read the key the library uses for that mode.
            lp::PSDLayerMeta m;
            m.setBlendMode(l.mode);
            std::ostringstream want;
            // Has to match the dump line blank for blank. The opacity is the truncated byte, so
            // 0.2 gives 51, and an empty name is a dash.
            want << "layer " << i << " " << (l.name.empty() ? "-" : peerHex({l.name.begin(), l.name.end()})) << " "
                 << int(uint8_t(l.opacity * 255)) << " " << (l.visible ? 1 : 0) << " " << peerKey(m.blendKey) << " "
                 << (l.protectedAlpha ? 1 : 0) << " " << l.top << " " << l.left << " " << l.bottom << " "
                 << l.right;
            EXPECT_EQ(d.layers[i], want.str());
            for (uint16_t c = 0; c < l.channels; ++c) {
                // find lets a missing channel fail with its indexes, where at would throw.
                auto it = d.channels.find({int(i), int(c)});
                ASSERT_NE(it, d.channels.end()) << i << " " << c;
                EXPECT_EQ(it->second, peerHex(l.planes[c])) << "layer " << i << " channel " << c;
            }
        }
        EXPECT_EQ(d.merged, peerHex(merged));
    }
}

TEST(PsdPeerPsdTools, ZipChannelsReadAsPsdToolsReadsThem)
{
    if (!peerAvailable())
        GTEST_SKIP() << "psd-tools is not installed";
    TempDir dir;
    std::mt19937 rng(122);
    const std::vector<WriteLayer> layers = peerLayers(rng);
    const std::vector<uint8_t> merged = randomPlane(rng, size_t(13) * 9 * 3, 3);
    const std::string src = dir.file("src.psd");
    ASSERT_EQ(writeDocument(src, 13, 9, layers, &merged), lp::PSDErrorNone);
    // 2 is plain ZIP, 3 is ZIP with prediction.
    for (int method : {2, 3}) {
        const std::string zipped = dir.file("zip" + std::to_string(method) + ".psd");
        int status = 0;
        // Error output joins out, so a failed run shows its reason in the assertion below.
        const std::string out = peerRun(std::string(kPeerPython) + " '" + peerScript() + "' rezip '" + src + "' '" +
                                            zipped + "' " + std::to_string(method) + " 2>&1",
                                        status);
        ASSERT_EQ(status, 0) << out;
        const PeerDump d = peerDump(zipped);
        lp::PSDFile* f = lp::openPSDFile(zipped.c_str(), false);
        ASSERT_EQ(lp::getLastError(f), lp::PSDErrorNone);
        ASSERT_EQ(lp::getDocumentMeta(f)->layerCount, layers.size());
        for (size_t i = 0; i < layers.size(); ++i) {
            const lp::PSDLayerMeta* l = lp::getLayerMeta(f, uint32_t(i));
            EXPECT_EQ(l->name, layers[i].name);
            for (uint32_t c = 0; c < l->channels.size(); ++c) {
                std::vector<uint8_t> px(size_t(l->pixelCount));
                // An empty layer has no pixels to read; its empty buffer is still compared below.
                if (!px.empty()) {
                    ASSERT_TRUE(lp::readLayerChannel(f, uint32_t(i), c, px.data(), px.size()));
                }
                EXPECT_EQ(peerHex(px), d.channels.at({int(i), int(c)})) << "method " << method;
                EXPECT_EQ(px, layers[i].planes[c]);
            }
        }
        lp::closePSDFile(f);
    }
}

TEST(PsdPeerPsdTools, OpensDocumentsWrittenWithoutAMergedImage)
{
    if (!peerAvailable())
        GTEST_SKIP() << "psd-tools is not installed";
    TempDir dir;
    std::mt19937 rng(123);
    std::vector<WriteLayer> layers = peerLayers(rng);
    // Keeps modes 0 to 3, which leaves out the empty layers, the first being mode 4.
    layers.resize(4);
    const std::string p = dir.file("nomerged.psd");
    ASSERT_EQ(writeDocument(p, 13, 9, layers, nullptr), lp::PSDErrorNone);
    const PeerDump d = peerDump(p);
    ASSERT_EQ(d.count, int(layers.size()));
    for (size_t i = 0; i < layers.size(); ++i)
        for (uint16_t c = 0; c < layers[i].channels; ++c)
            EXPECT_EQ(d.channels.at({int(i), int(c)}), peerHex(layers[i].planes[c])) << i << " " << c;
    // Without a merged image, the 13 x 9 pixels of all three planes read as 255, which is white.
    EXPECT_EQ(d.merged, peerHex(std::vector<uint8_t>(13 * 9 * 3, 255)));
}
