// Grouped documents written by ag-psd (npm; RLE and ZIP) read here with the
// records and pixels psd-tools reports. ag-psd is installed by
// tests/install_ag_psd.sh; the test skips when it, node or psd-tools is missing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>

#include "PsdPeerSupport.h"
#include "PsdTestSupport.h"

using namespace psdtest;
namespace lp = qdrx::libPSD;

namespace {

// Checks the library against ag-psd in both directions by running node scripts. One test has
// ag-psd write a document per compression form and compares the library's reading of it with
// psd-tools' dump; the other has the library write documents and compares the text ag-psd's script
// prints with lines built from the source planes. Both find the package through agModule, which
// prefers a non-empty KR_AG_PSD_DIR to a cache folder under HOME, and both skip when node or the
// package is missing.
std::string agModule()
{
    const char* dir = std::getenv("KR_AG_PSD_DIR");
    const char* home = std::getenv("HOME");
    const std::string base = dir && *dir ? dir : std::string(home ? home : "") + "/.cache/kr-ag-psd";
    return base + "/node_modules/ag-psd";
}

}   // namespace

TEST(PsdPeerAgPsd, GroupedDocumentsReadAsPsdToolsReadsThem)
{
    if (access("/usr/bin/node", X_OK) != 0 || access((agModule() + "/package.json").c_str(), R_OK) != 0)
        GTEST_SKIP() << "ag-psd is not installed (run tests/install_ag_psd.sh)";
    if (!psdpeer::peerAvailable())
        GTEST_SKIP() << "psd-tools is not installed";
    const std::string script = std::string(std::getenv("KR_TEST_DATA_DIR")) + "/ag_psd_write.js";
    TempDir dir;
    for (const char* form : {"rle", "zip"}) {
        const std::string p = dir.file(std::string(form) + ".psd");
        const std::string cmd = "/usr/bin/node '" + script + "' '" + agModule() + "' '" + p + "' " + form;
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
        const psdpeer::PeerDump peer = psdpeer::peerDump(p);
        lp::PSDFile* f = lp::openPSDFile(p.c_str(), false);
        ASSERT_EQ(lp::getLastError(f), lp::PSDErrorNone) << form;
        ASSERT_EQ(int(lp::getDocumentMeta(f)->layerCount), peer.count);
        int groups = 0;
        for (int i = 0; i < peer.count; ++i) {
            const lp::PSDLayerMeta* l = lp::getLayerMeta(f, uint32_t(i));
            // The line must match the peer dump's field order and spacing exactly, since both are
            // compared as whole strings. The name is written in hex, so spaces or non-ASCII bytes
            // in it cannot blur the fields.
            std::ostringstream line;
            line << "layer " << i << " " << psdpeer::peerHex({l->name.begin(), l->name.end()}) << " "
                 << int(l->opacity) << " " << (l->isVisible() ? 1 : 0) << " " << psdpeer::peerKey(l->blendKey) << " "
                 << (l->flags & 1) << " " << l->top << " " << l->left << " " << l->bottom << " " << l->right;
            EXPECT_EQ(line.str(), peer.layers[size_t(i)]) << form;
            EXPECT_EQ(l->sectionType, peer.sections.at(i)) << form << " layer " << i;
            // Section types 1 and 2 mark an open and a closed folder. The divider that ends a
            // group has another type and is not counted, so a single group gives 1.
            groups += l->sectionType == 1 || l->sectionType == 2;
            for (uint32_t c = 0; c < l->channels.size(); ++c) {
                std::vector<uint8_t> px(size_t(l->pixelCount));
                // An empty channel is not read, but it is still compared below and must be empty
                // in the peer's dump too.
                if (!px.empty()) {
                    ASSERT_TRUE(lp::readLayerChannel(f, uint32_t(i), c, px.data(), px.size()));
                }
                EXPECT_EQ(psdpeer::peerHex(px), peer.channels.at({i, int(c)})) << form << " layer " << i;
            }
        }
        EXPECT_EQ(groups, 1) << form;
        const lp::PSDDocumentMeta* m = lp::getDocumentMeta(f);
        std::vector<uint8_t> merged(size_t(m->width) * size_t(m->height) * 3);
        ASSERT_TRUE(lp::readMergedImage(f, m->width, uint32_t(m->height), merged.data(), merged.size()));
        EXPECT_EQ(psdpeer::peerHex(merged), peer.merged) << form;
        lp::closePSDFile(f);
    }
}

// ag-psd refuses a document without its image data section; one written
// without a merged image has a blank one.
TEST(PsdPeerAgPsd, ReadsDocumentsWrittenWithoutAMergedImage)
{
    if (access("/usr/bin/node", X_OK) != 0 || access((agModule() + "/package.json").c_str(), R_OK) != 0)
        GTEST_SKIP() << "ag-psd is not installed (run tests/install_ag_psd.sh)";
    const std::string script = std::string(std::getenv("KR_TEST_DATA_DIR")) + "/ag_psd_read.js";
    TempDir dir;
    std::mt19937 rng(124);
    // In the PSD format 0 is raw data and 1 is RLE.
    for (uint16_t compression : {0, 1}) {
        std::vector<WriteLayer> layers(2);
        for (WriteLayer& w : layers) {
            w.right = 5;
            w.bottom = 3;
            w.compression = compression;
            fillPlanes(w, rng);
        }
        const std::string p = dir.file("nomerged.psd");
        ASSERT_EQ(writeDocument(p, 5, 3, layers, nullptr), lp::PSDErrorNone);
        int status = 0;
        // Error output is merged in so that a failing script explains itself in the assertion
        // message; it also means that any warning would break the exact comparison below.
        const std::string out =
            psdpeer::peerRun("/usr/bin/node '" + script + "' '" + agModule() + "' '" + p + "' 2>&1", status);
        ASSERT_EQ(status, 0) << out;
        std::string expected = "layers 2\n";
        for (const WriteLayer& w : layers) {
            std::vector<uint8_t> rgba;
            for (size_t i = 0; i < w.planes[0].size(); ++i)
                for (size_t c : {1, 2, 3, 0})
                    rgba.push_back(w.planes[c][i]);
            expected += "layer " + psdpeer::peerHex(rgba) + "\n";
        }
        // The blank merged image is expected as opaque white: 15 pixels of four bytes, all 255.
        expected += "merged " + psdpeer::peerHex(std::vector<uint8_t>(5 * 3 * 4, 255)) + "\n";
        EXPECT_EQ(out, expected) << "compression " << compression;
    }
}
