// GIMP 2.10 in batch mode opens written documents with the same layers and
// pixels, and the document GIMP saves back reads here with the pixels
// psd-tools reports. Skipped when gimp (or psd-tools) is missing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "PsdPeerSupport.h"
#include "PsdTestSupport.h"

using namespace psdtest;
namespace lp = qdrx::libPSD;

namespace {

// Has GIMP open documents written by writeDocument and checks what it saw against the WriteLayer
// records behind them. gimpScript builds a Script-Fu program, GIMP runs it in batch mode and
// leaves a text dump and a saved document, and gimpParse turns the dump into GimpLayer records.
// The script must be complete on disk before GIMP starts, and the dump is read only after GIMP has
// exited with status 0. The first test also follows the way back: it opens GIMP's saved document
// with the library and compares it with the same records, and with psd-tools where that is
// installed.
struct GimpLayer {
    std::string name;
    // In percent, 0 to 100, where WriteLayer holds a fraction from 0 to 1.
    double opacity = 0;
    int visible = 0, mode = 0, lockAlpha = 0, x = 0, y = 0, w = 0, h = 0;
    // Row by row, four numbers a pixel with alpha last, so w * h * 4 entries.
    std::vector<int> pixels;
};

// Loads `in`, writes one block per layer (top layer first) to `dump` and
// saves the image as an RLE document to `out`.
std::string gimpScript(const std::string& in, const std::string& dump, const std::string& out)
{
    // The paths go into Scheme string literals as they are, so they must hold no double quote and
    // no backslash.
    std::ostringstream s;
    // Each layer becomes three lines: its name, eight numbers, and all its pixels. A pixel always
    // prints four numbers: where a drawable yields only three, the missing fourth is printed as
    // 255. The port is closed before the save, so the dump is complete by then. The save call
    // names layer 0, so the image needs at least one layer.
    s << "(let* ((image (car (gimp-file-load RUN-NONINTERACTIVE \"" << in << "\" \"" << in << "\")))\n"
      << "       (layers (cadr (gimp-image-get-layers image)))\n"
      << "       (port (open-output-file \"" << dump << "\")))\n"
      << "  (let loop ((i 0))\n"
      << "    (when (< i (vector-length layers))\n"
      << "      (let* ((l (vector-ref layers i)) (w (car (gimp-drawable-width l)))\n"
      << "             (h (car (gimp-drawable-height l))) (o (gimp-drawable-offsets l)))\n"
      << "        (display (car (gimp-item-get-name l)) port) (newline port)\n"
      << "        (display (car (gimp-layer-get-opacity l)) port) (display \" \" port)\n"
      << "        (display (car (gimp-item-get-visible l)) port) (display \" \" port)\n"
      << "        (display (car (gimp-layer-get-mode l)) port) (display \" \" port)\n"
      << "        (display (car (gimp-layer-get-lock-alpha l)) port) (display \" \" port)\n"
      << "        (display (car o) port) (display \" \" port) (display (cadr o) port) (display \" \" port)\n"
      << "        (display w port) (display \" \" port) (display h port) (newline port)\n"
      << "        (let yl ((y 0)) (when (< y h)\n"
      << "          (let xl ((x 0)) (when (< x w)\n"
      << "            (let ((p (cadr (gimp-drawable-get-pixel l x y))))\n"
      << "              (let cl ((c 0)) (when (< c 4)\n"
      << "                (display (if (< c (vector-length p)) (vector-ref p c) 255) port)\n"
      << "                (display \" \" port) (cl (+ c 1)))))\n"
      << "            (xl (+ x 1))))\n"
      << "          (yl (+ y 1))))\n"
      << "        (newline port))\n"
      << "      (loop (+ i 1))))\n"
      << "  (close-output-port port)\n"
      << "  (file-psd-save RUN-NONINTERACTIVE image (vector-ref layers 0) \"" << out << "\" \"" << out
      << "\" 1 0))\n"
      << "(gimp-quit 0)\n";
    return s.str();
}

// Reads back the three lines per layer that gimpScript prints. A group cut off midway is dropped
// and a missing dump gives an empty vector; the callers' count check turns both into a failure.
std::vector<GimpLayer> gimpParse(const std::string& path)
{
    std::vector<GimpLayer> layers;
    std::ifstream in(path);
    std::string name, fields, pixels;
    while (std::getline(in, name) && std::getline(in, fields) && std::getline(in, pixels)) {
        GimpLayer l;
        l.name = name;
        std::istringstream fs(fields);
        // The same order as the display calls in gimpScript; both have to change together.
        fs >> l.opacity >> l.visible >> l.mode >> l.lockAlpha >> l.x >> l.y >> l.w >> l.h;
        std::istringstream ps(pixels);
        int v;
        while (ps >> v)
            l.pixels.push_back(v);
        layers.push_back(l);
    }
    return layers;
}

bool gimpAvailable() { return access("/usr/bin/gimp", X_OK) == 0; }

}   // namespace

TEST(PsdPeerGimp, OpensWrittenDocumentsAndItsSavedDocumentReadsBack)
{
    if (!gimpAvailable())
        GTEST_SKIP() << "gimp is not installed";
    TempDir dir;
    std::mt19937 rng(1022);
    // Modes GIMP has a counterpart for; names without blanks for the dump.
    const int modes[] = {0, 1, 2, 3, 5, 7, 8, 9, 10, 6, 11, 12, 13, 14};
    std::vector<WriteLayer> layers;
    for (int mode : modes) {
        WriteLayer w;
        // The remainder is unsigned, so it is cast before 2 is taken off. Offsets run from -2 to
        // 2, so layers may start outside the canvas.
        w.top = int32_t(rng() % 5) - 2;
        w.left = int32_t(rng() % 5) - 2;
        w.bottom = w.top + 1 + int32_t(rng() % 6);
        w.right = w.left + 1 + int32_t(rng() % 7);
        // Three channels are colour alone; with four, plane 0 is the alpha.
        w.channels = mode % 3 == 0 ? 3 : 4;
        w.compression = mode % 4 == 1 ? 0 : 1;
        w.name = (mode == 7 ? "\xC3\xBC" : "m") + std::to_string(mode);
        w.opacity = ((mode % 5) + 1) / 5.0;
        w.mode = mode;
        w.visible = mode % 2 == 0;
        w.protectedAlpha = mode % 4 == 3;
        fillPlanes(w, rng);
        layers.push_back(w);
    }
    const uint32_t width = 9, height = 7;
    const std::vector<uint8_t> merged = randomPlane(rng, size_t(width) * height * 3, 3);
    const std::string ours = dir.file("ours.psd");
    ASSERT_EQ(writeDocument(ours, width, height, layers, &merged), lp::PSDErrorNone);

    const std::string script = dir.file("run.scm"), dump = dir.file("dump.txt"), saved = dir.file("gimp.psd");
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // script before the shell reads it.
    std::ofstream(script) << gimpScript(ours, dump, saved);
    // GIMP keeps its settings under a home of this test's own.
    const std::string cmd = "cd '" + dir.path() + "' && HOME='" + dir.path() + "' XDG_CONFIG_HOME='" + dir.path() +
                            "/cfg' timeout 300 gimp -i -d -f -b - < '" + script + "' > '" + dir.file("gimp.log") +
                            "' 2>&1";
    // A GIMP still running after 300 seconds is ended by timeout with a status other than 0, so a
    // hang fails here too.
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;

    const std::vector<GimpLayer> seen = gimpParse(dump);
    ASSERT_EQ(seen.size(), layers.size());
    for (size_t i = 0; i < layers.size(); ++i) {
        const WriteLayer& w = layers[i];
        const GimpLayer& g = seen[layers.size() - 1 - i];   // GIMP lists the top layer first
        EXPECT_EQ(g.name, w.name);
        // GIMP reports percent and the file stores a byte. Mode 5 has opacity 0.2, stored as 51;
        // GIMP's 20 percent times 255 / 100 rounds back to 51.
        EXPECT_EQ(int(std::lround(g.opacity * 255.0 / 100.0)), int(uint8_t(w.opacity * 255))) << w.name;
        EXPECT_EQ(g.visible != 0, w.visible) << w.name;
        EXPECT_EQ(g.lockAlpha != 0, w.protectedAlpha) << w.name;
        EXPECT_EQ(g.x, w.left) << w.name;
        EXPECT_EQ(g.y, w.top) << w.name;
        // A wrong size stops the test, because the loops below index both sides by it.
        ASSERT_EQ(g.w, w.right - w.left) << w.name;
        ASSERT_EQ(g.h, w.bottom - w.top) << w.name;
        const size_t n = size_t(g.w) * size_t(g.h);
        ASSERT_EQ(g.pixels.size(), n * 4) << w.name;
        const size_t colour0 = w.channels == 4 ? 1 : 0;
        for (size_t p = 0; p < n; ++p) {
            for (size_t c = 0; c < 3; ++c)
                ASSERT_EQ(g.pixels[p * 4 + c], w.planes[colour0 + c][p]) << w.name << " pixel " << p;
            ASSERT_EQ(g.pixels[p * 4 + 3], w.channels == 4 ? w.planes[0][p] : 255) << w.name << " pixel " << p;
        }
    }

    // GIMP's own document: same layers, pixels and blend modes read here,
    // and the pixels psd-tools reads from it.
    const bool withPsdTools = psdpeer::peerAvailable();
    const psdpeer::PeerDump peer = withPsdTools ? psdpeer::peerDump(saved) : psdpeer::PeerDump();
    if (withPsdTools)
        EXPECT_EQ(peer.count, int(layers.size()));
    lp::PSDFile* f = lp::openPSDFile(saved.c_str(), false);
    ASSERT_EQ(lp::getLastError(f), lp::PSDErrorNone);
    ASSERT_EQ(lp::getDocumentMeta(f)->layerCount, layers.size());
    for (size_t i = 0; i < layers.size(); ++i) {
        const WriteLayer& w = layers[i];
        // The file stores the bottom layer first, as the written list does, so here i needs no
        // reversing.
        const lp::PSDLayerMeta* l = lp::getLayerMeta(f, uint32_t(i));
        EXPECT_EQ(l->name, w.name);
        EXPECT_EQ(l->getBlendMode(), lp::PSDBlendMode(w.mode)) << w.name;
        EXPECT_EQ(l->isVisible(), w.visible);
        for (const lp::PSDChannelInfo& c : l->channels) {
            // Only transparency (-1) and the three colours (0 to 2) have a written plane to
            // compare with; a mask, for one, has not.
            if (c.id < -1 || c.id > 2)
                continue;
            std::vector<uint8_t> px(size_t(l->pixelCount));
            // c refers into l->channels, so its distance from the start is the channel index; with
            // c as a copy this would break.
            const uint32_t ci = uint32_t(&c - l->channels.data());
            ASSERT_TRUE(lp::readLayerChannel(f, uint32_t(i), ci, px.data(), px.size()));
            if (withPsdTools)
                EXPECT_EQ(psdpeer::peerHex(px), peer.channels.at({int(i), int(ci)})) << w.name;
            // GIMP's document may hold a transparency channel for a layer written without one; it
            // must then be 255 throughout. Otherwise the id picks the plane: with four planes -1
            // maps to 0 and 2 to 3, with three 0 maps to 0.
            if (c.id == -1 && w.channels == 3)
                EXPECT_EQ(px, std::vector<uint8_t>(px.size(), 255));
            else
                EXPECT_EQ(px, w.planes[size_t(c.id + (w.channels == 4 ? 1 : 0))]) << w.name << " channel " << c.id;
        }
    }
    lp::closePSDFile(f);
}

// GIMP takes the blank image data section of a document written without a
// merged image, and its layers as written.
TEST(PsdPeerGimp, OpensDocumentsWrittenWithoutAMergedImage)
{
    if (!gimpAvailable())
        GTEST_SKIP() << "gimp is not installed";
    TempDir dir;
    std::mt19937 rng(1023);
    std::vector<WriteLayer> layers(2);
    for (size_t i = 0; i < layers.size(); ++i) {
        WriteLayer& w = layers[i];
        w.right = 4 + int32_t(i);
        w.bottom = 3;
        // Layer 0 is stored raw, layer 1 as RLE.
        w.compression = uint16_t(i);
        w.name = "n" + std::to_string(i);
        fillPlanes(w, rng);
    }
    const std::string ours = dir.file("ours.psd");
    ASSERT_EQ(writeDocument(ours, 6, 4, layers, nullptr), lp::PSDErrorNone);
    const std::string script = dir.file("run.scm"), dump = dir.file("dump.txt"), saved = dir.file("gimp.psd");
    std::ofstream(script) << gimpScript(ours, dump, saved);
    const std::string cmd = "cd '" + dir.path() + "' && HOME='" + dir.path() + "' XDG_CONFIG_HOME='" + dir.path() +
                            "/cfg' timeout 300 gimp -i -d -f -b - < '" + script + "' > '" + dir.file("gimp.log") +
                            "' 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    const std::vector<GimpLayer> seen = gimpParse(dump);
    ASSERT_EQ(seen.size(), layers.size());
    for (size_t i = 0; i < layers.size(); ++i) {
        const WriteLayer& w = layers[i];
        const GimpLayer& g = seen[layers.size() - 1 - i];
        EXPECT_EQ(g.name, w.name);
        ASSERT_EQ(g.pixels.size(), w.planes[0].size() * 4) << w.name;
        // The dump has alpha last and the planes have it first: c = 0, 1, 2 take planes 1, 2, 3,
        // and c = 3 wraps to plane 0.
        for (size_t p = 0; p < w.planes[0].size(); ++p)
            for (size_t c = 0; c < 4; ++c)
                ASSERT_EQ(g.pixels[p * 4 + c], w.planes[(c + 1) % 4][p]) << w.name << " pixel " << p;
    }
}
