// Photoshop documents out of and into the layer tree, read back by
// psd-tools and by the document library.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "AddIns/Illustration/Exchange/PhotoshopExporter.h"
#include "AddIns/Illustration/Exchange/PhotoshopImporter.h"
#include "AddIns/Illustration/GraphOperators/OpacityOperator.h"
#include "AddIns/Illustration/LibPSD/LibPSD.h"
#include "AddIns/Illustration/LibPSD/tests/PsdTestSupport.h"
#include "Base/OS/ProtectedWrite.h"
#include "ExchangeTestSupport.h"

using namespace xtest;
namespace lp = qdrx::libPSD;

namespace {

struct PeerItem {
    int depth = 0;
    std::string kind, name;
    int visible = 0, opacity = 0, locked = 0, id = 0;
    std::string blend;
};
struct PeerView {
    std::vector<PeerItem> items;
    std::map<std::string, std::string> pixels;   // name -> "top left bottom right hex"
    std::string merged;
};

std::string unhex(const std::string& h)
{
    std::string out;
    if (h == "-")
        return out;
    for (size_t i = 0; i + 1 < h.size(); i += 2)
        out += char(std::stoi(h.substr(i, 2), nullptr, 16));
    return out;
}

PeerView peerView(const std::string& path)
{
    int status = 0;
    const std::string out =
        run("/usr/bin/python3 '" + dataFile("psd_tree.py") + "' '" + path + "' 2>&1", status);
    EXPECT_EQ(status, 0) << out;
    PeerView v;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream l(line);
        std::string tag;
        l >> tag;
        if (tag == "item") {
            PeerItem it;
            std::string name;
            l >> it.depth >> it.kind >> name >> it.visible >> it.opacity >> it.blend >> it.locked >> it.id;
            it.name = unhex(name);
            v.items.push_back(it);
        } else if (tag == "pixels") {
            std::string name, rest;
            l >> name;
            std::getline(l, rest);
            v.pixels[unhex(name)] = rest.substr(1);
        } else if (tag == "merged")
            l >> v.merged;
    }
    return v;
}

// The straight colour a reader should see at canvas position (x, y).
std::string straightRowsHex(const LayerRaster& r, int32_t w, int32_t h)
{
    std::string bytes;
    for (int32_t y = h - 1; y >= 0; --y)
        for (int32_t x = 0; x < w; ++x) {
            const uint8_t* p = r.at(x, y);
            bool inside = x >= std::max(0, r.x) && y >= std::max(0, r.y) && x < r.x + r.width && y < r.y + r.height;
            uint8_t q[4] = {0, 0, 0, 0};
            if (inside)
                for (int k = 0; k < 4; ++k)
                    q[k] = k == 3 ? p[3] : unpremultiply(p[k], p[3]);
            bytes.append(reinterpret_cast<const char*>(q), 4);
        }
    return hexOf(bytes);
}

std::vector<std::pair<std::string, lp::PSDLayerMeta>> libraryRecords(const std::string& path)
{
    std::vector<std::pair<std::string, lp::PSDLayerMeta>> out;
    lp::PSDFile* f = lp::openPSDFile(path.c_str(), false);
    EXPECT_EQ(lp::getLastError(f), lp::PSDErrorNone);
    if (lp::getLastError(f) == lp::PSDErrorNone)
        for (uint32_t i = 0; i < lp::getDocumentMeta(f)->layerCount; ++i) {
            lp::PSDLayerMeta copy;
            copy.copyFrom(*lp::getLayerMeta(f, i));
            out.emplace_back(copy.name, std::move(copy));
        }
    lp::closePSDFile(f);
    return out;
}

// ag-psd's tree of a document with its masks (ag_psd_masks.js); empty
// when ag-psd or node is missing.
std::string agPsdMasks(const std::string& path)
{
    const char* dir = std::getenv("KR_AG_PSD_DIR");
    const char* home = std::getenv("HOME");
    const std::string module =
        (dir && *dir ? std::string(dir) : std::string(home ? home : "") + "/.cache/kr-ag-psd") + "/node_modules/ag-psd";
    if (::access("/usr/bin/node", X_OK) != 0 || ::access((module + "/package.json").c_str(), R_OK) != 0)
        return std::string();
    int status = 0;
    const std::string out =
        run("/usr/bin/node '" + dataFile("ag_psd_masks.js") + "' '" + module + "' '" + path + "' 2>&1", status);
    return status == 0 ? out : "failed: " + out;
}

// L1 on top, folder F holding L2 above L3, L4 at the bottom.
void buildNested(MemoryTree& t)
{
    Node* l4 = t.add(&t.root, false, "L4");
    Node* f = t.add(&t.root, true, "F");
    Node* l3 = t.add(f, false, "L3");
    Node* l2 = t.add(f, false, "L2");
    Node* l1 = t.add(&t.root, false, "L1");
    fillPattern(l1->pixels, 1, 2, 5, 4, 1);
    fillPattern(l2->pixels, -3, -2, 8, 6, 2);   // reaches past the lower-left corner
    fillPattern(l3->pixels, 6, 5, 9, 9, 3);     // reaches past the upper-right corner
    fillPattern(l4->pixels, 0, 0, 12, 10, 4);
    l1->info.opacity = 0.5f;
    l1->info.blendMode = 6;
    l2->info.visible = false;
    l3->info.locked = true;
    f->info.blendMode = 2;
    f->info.opacity = 0.25f;
}

}  // namespace

TEST(PhotoshopWriter, TreeIdsAndAttributesAsPsdToolsReadThem)
{
    if (!havePsdTools())
        GTEST_SKIP() << "psd-tools is not installed";
    TempDir dir;
    MemoryTree t(12, 10);
    buildNested(t);
    const std::string p = dir.file("tree.psd");
    krPhotoshopFileExporter w;
    ASSERT_TRUE(w.savePSDImg(krOS::Filename(p.c_str()), t, nullptr, false));

    const PeerView v = peerView(p);
    ASSERT_EQ(v.items.size(), 5u);
    const struct {
        int depth;
        const char *kind, *name;
        int visible, opacity;
        const char* blend;
        int locked, id;
    } want[] = {{0, "pixel", "L1", 1, 128, "scrn", 0, 3}, {0, "group", "F", 1, 64, "mul_", 0, 4},
                {1, "pixel", "L2", 0, 255, "norm", 0, 5}, {1, "pixel", "L3", 1, 255, "norm", 1, 6},
                {0, "pixel", "L4", 1, 255, "norm", 0, 9}};
    for (size_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(want[i].name);
        EXPECT_EQ(v.items[i].depth, want[i].depth);
        EXPECT_EQ(v.items[i].kind, want[i].kind);
        EXPECT_EQ(v.items[i].name, want[i].name);
        EXPECT_EQ(v.items[i].visible, want[i].visible);
        EXPECT_EQ(v.items[i].opacity, want[i].opacity);
        EXPECT_EQ(v.items[i].blend, want[i].blend);
        EXPECT_EQ(v.items[i].locked, want[i].locked);
        EXPECT_EQ(v.items[i].id, want[i].id);
    }
    // Pixels: straight colour, clipped to the canvas, every layer canvas-sized.
    for (const char* name : {"L1", "L2", "L3", "L4"}) {
        SCOPED_TRACE(name);
        const Node* n = nullptr;
        std::function<void(const Node&)> find = [&](const Node& f) {
            for (const auto& k : f.kids) {
                if (k->info.name == krString::IString(name, krString::UTF8Encoding))
                    n = k.get();
                find(*k);
            }
        };
        find(t.root);
        ASSERT_TRUE(n);
        EXPECT_EQ(v.pixels.at(name), "0 0 10 12 " + straightRowsHex(n->pixels, 12, 10));
    }

    // File order and the group end, as the document library reads them.
    const auto recs = libraryRecords(p);
    ASSERT_EQ(recs.size(), 6u);
    const char* order[] = {"L4", "</Layer group>", "L3", "L2", "F", "L1"};
    const uint32_t ids[] = {9, 8, 6, 5, 4, 3};
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(recs[i].first, order[i]);
        EXPECT_EQ(recs[i].second.layerId, ids[i]);
    }
    EXPECT_EQ(recs[1].second.sectionType, 3);
    EXPECT_EQ(recs[4].second.sectionType, 1);
    // Group records carry four channels of just their compression field.
    for (size_t i : {size_t(1), size_t(4)})
        for (const lp::PSDChannelInfo& c : recs[i].second.channels)
            EXPECT_EQ(c.dataLength, 2u);
}

// A layer's opacity is written as the level the page composites it at
// (nearly clear clear, nearly opaque opaque, else the level of the page's
// opacity pass): a truncated level drew the layer a level fainter than the
// page, and 0.7 and 0.9 narrowed to single precision first came out a
// level below the page's 179 and 230.
TEST(PhotoshopWriter, OpacityIsTheLevelThePageCompositesAt)
{
    struct Case {
        double opacity;
        int level;
    };
    std::vector<Case> cases = {{0.5, 128}, {0.1, 26},  {0.37, 94},  {0.25, 64}, {0.999, 255},
                               {0.001, 0}, {1.0, 255}, {0.0, 0},    {0.7, 179}, {0.9, 230}};
    // Every hundredth a person types, at the page's own level.
    for (int k = 1; k < 100; ++k)
        cases.push_back({k / 100.0, int(epIllustration::OpacityOperator::fillValue(k / 100.0))});
    TempDir dir;
    MemoryTree t(4, 4);
    for (const Case& c : cases) {
        Node* n = t.add(&t.root, false, std::to_string(c.opacity).c_str());
        n->info.opacity = c.opacity;
        fillPattern(n->pixels, 0, 0, 4, 4, 1);
    }
    const std::string p = dir.file("opacity.psd");
    ASSERT_TRUE(krPhotoshopFileExporter().savePSDImg(krOS::Filename(p.c_str()), t, nullptr, false));
    const auto recs = libraryRecords(p);
    ASSERT_EQ(recs.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(int(recs[i].second.opacity), cases[i].level) << cases[i].opacity;
}

TEST(PhotoshopWriter, BlendKeysOfEveryMode)
{
    if (!havePsdTools())
        GTEST_SKIP() << "psd-tools is not installed";
    TempDir dir;
    MemoryTree t(2, 2);
    const char* keys[16] = {"norm", "norm", "mul_", "dark", "idiv", "lite", "scrn", "div_",
                            "over", "sLit", "hLit", "hue_", "sat_", "colr", "norm", "norm"};
    for (int m = 0; m < 16; ++m) {
        const std::string name = std::string("m").append(std::to_string(m));
        Node* n = t.add(&t.root, false, name.c_str());
        n->info.blendMode = m;
        fillPattern(n->pixels, 0, 0, 2, 2, unsigned(m));
    }
    const std::string p = dir.file("modes.psd");
    ASSERT_TRUE(krPhotoshopFileExporter().savePSDImg(krOS::Filename(p.c_str()), t, nullptr, false));
    const PeerView v = peerView(p);
    ASSERT_EQ(v.items.size(), 16u);
    for (int m = 0; m < 16; ++m)
        EXPECT_EQ(v.items[size_t(15 - m)].blend, keys[m]) << "mode " << m;
}

TEST(PhotoshopWriter, NamesPaddingAndDefaults)
{
    TempDir dir;
    MemoryTree t(3, 3);
    for (int i = 0; i < 6; ++i)
        t.add(&t.root, false, i == 0 ? "0123456789" : "x");
    t.add(&t.root, false, "");   // index 7 from the bottom
    Node* g = t.add(&t.root, true, "");
    t.add(g, false, "in");
    const std::string p = dir.file("names.psd");
    ASSERT_TRUE(krPhotoshopFileExporter().savePSDImg(krOS::Filename(p.c_str()), t, nullptr, false));
    const std::string bytes = fileBytes(p);
    // A zero-padded Pascal name of 9 bytes fills 12; 10 bytes fill 12.
    EXPECT_NE(bytes.find(std::string("\x09Layer 007\0\0", 12)), std::string::npos);
    EXPECT_NE(bytes.find(std::string("\x0a" "0123456789\0", 12)), std::string::npos);
    // The group end takes index 8, the group's own record 10.
    EXPECT_NE(bytes.find(std::string("\x09Group 010\0\0", 12)), std::string::npos);
    EXPECT_NE(bytes.find(std::string("\x0e</Layer group>\0", 16)), std::string::npos);
}

TEST(PhotoshopWriter, EmptyRowsPackToTwoBytes)
{
    TempDir dir;
    for (int32_t w = 2; w <= 128; ++w) {
        MemoryTree t(w, 3);
        t.add(&t.root, false, "empty");
        const std::string p = dir.file("zero.psd");
        ASSERT_TRUE(krPhotoshopFileExporter().savePSDImg(krOS::Filename(p.c_str()), t, nullptr, false));
        const auto recs = libraryRecords(p);
        ASSERT_EQ(recs.size(), 1u);
        for (const lp::PSDChannelInfo& c : recs[0].second.channels)
            ASSERT_EQ(c.dataLength, 2u + 3u * 2u + 3u * 2u) << "width " << w;
    }
}

TEST(PhotoshopWriter, BackgroundRecordAndResolution)
{
    TempDir dir;
    const struct {
        bool visible, locked;
        uint8_t flags;
    } cases[] = {{true, false, 0x08}, {false, false, 0x0A}, {true, true, 0x09}};
    for (const auto& c : cases) {
        MemoryTree t(4, 4);
        t.backgroundNode = std::make_unique<Node>();
        t.backgroundNode->info.visible = c.visible;
        t.backgroundNode->info.locked = c.locked;
        t.backgroundNode->info.opacity = 0.5f;
        fillPattern(t.backgroundNode->pixels, 0, 0, 4, 4, 9);
        krFileMetadata md;
        md.setResolution(118.11, 118.11, 3);
        const std::string p = dir.file("bg.psd");
        ASSERT_TRUE(krPhotoshopFileExporter().savePSDImg(krOS::Filename(p.c_str()), t, &md, true));
        const auto recs = libraryRecords(p);
        ASSERT_EQ(recs.size(), 1u);
        EXPECT_EQ(recs[0].first, "Background (Quillcraft Vereroru) ");
        EXPECT_EQ(recs[0].second.flags, c.flags);
        EXPECT_EQ(recs[0].second.opacity, 128);
        EXPECT_EQ(recs[0].second.layerId, 2u);
        lp::PSDFile* f = lp::openPSDFile(p.c_str(), false);
        EXPECT_FLOAT_EQ(lp::getDocumentMeta(f)->getHorizontalResolution(), 300.0f);
        lp::closePSDFile(f);
    }
}

// Over a paper record the page's layers go into a normal group of their
// own, so that a reader blends them among themselves and lays the result
// on the paper, as the page does: its divider right over the paper, the
// group the top record. The items keep their ids and default names; the
// group and its divider take the ids after them.
TEST(PhotoshopWriter, ThePagesLayersGoInANormalGroupOverThePaper)
{
    TempDir dir;
    MemoryTree t(12, 10);
    buildNested(t);
    t.add(&t.root, false, "");
    t.backgroundNode = std::make_unique<Node>();
    fillPattern(t.backgroundNode->pixels, 0, 0, 12, 10, 9);
    const std::string p = dir.file("paper.psd");
    ASSERT_TRUE(krPhotoshopFileExporter().savePSDImg(krOS::Filename(p.c_str()), t, nullptr, true));
    const auto recs = libraryRecords(p);
    const struct {
        const char* name;
        int32_t section;
        uint32_t id;
    } want[] = {{kPsdBackgroundRecordName, 0, 2}, {"</Layer group>", 3, 12}, {"L4", 0, 10},
                {"</Layer group>", 3, 9},         {"L3", 0, 7},              {"L2", 0, 6},
                {"F", 1, 5},                      {"L1", 0, 4},              {"", 0, 3},
                {kPsdPageGroupRecordName, 1, 11}};
    ASSERT_EQ(recs.size(), std::size(want));
    for (size_t i = 0; i < std::size(want); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(recs[i].first, want[i].name);
        EXPECT_EQ(recs[i].second.sectionType, want[i].section);
        EXPECT_EQ(recs[i].second.layerId, want[i].id);
    }
    const lp::PSDLayerMeta& group = recs.back().second;
    EXPECT_EQ(group.blendKey, lp::psdKey("norm"));
    EXPECT_EQ(group.sectionBlendKey, lp::psdKey("norm"));
    EXPECT_EQ(group.opacity, 255);
    EXPECT_EQ(group.flags, 0x18);
    EXPECT_FALSE(group.isProtected);
    // The nameless layer's record name counts from the bottom item, as
    // without the group.
    EXPECT_NE(fileBytes(p).find(std::string("\x09Layer 007\0\0", 12)), std::string::npos);

    // Without a paper record there is nothing to keep the layers from.
    ASSERT_TRUE(krPhotoshopFileExporter().savePSDImg(krOS::Filename(p.c_str()), t, nullptr, false));
    const auto bare = libraryRecords(p);
    ASSERT_EQ(bare.size(), std::size(want) - 3);
    EXPECT_EQ(bare.front().first, "L4");
    EXPECT_EQ(bare.back().second.layerId, 3u);
}

TEST(PhotoshopWriter, RefusalsWriteNothingAndFailuresKeepTheOldFile)
{
    TempDir dir;
    const std::string p = dir.file("keep.psd");
    {
        std::ofstream(p) << "old";
    }
    MemoryTree empty(4, 4);
    EXPECT_FALSE(krPhotoshopFileExporter().savePSDImg(krOS::Filename(p.c_str()), empty, nullptr, true));
    MemoryTree huge(30001, 1);
    huge.add(&huge.root, false, "a");
    EXPECT_FALSE(krPhotoshopFileExporter().savePSDImg(krOS::Filename(p.c_str()), huge, nullptr, false));
    EXPECT_EQ(fileBytes(p), "old");

    MemoryTree t(4, 4);
    fillPattern(t.add(&t.root, false, "a")->pixels, 0, 0, 4, 4, 1);
    krOS::ProtectedWrite::setRenameFunctionForTesting([](const char*, const char*) { return -1; });
    const bool saved = krPhotoshopFileExporter().savePSDImg(krOS::Filename(p.c_str()), t, nullptr, false);
    krOS::ProtectedWrite::setRenameFunctionForTesting(nullptr);
    EXPECT_FALSE(saved);
    EXPECT_EQ(fileBytes(p), "old");

    EXPECT_FALSE(krPhotoshopFileExporter().savePSDImg(krOS::Filename(dir.file("no/such/x.psd").c_str()), t, nullptr,
                                                      false));
}

TEST(PhotoshopWriter, MergedSaveIsOneLayerOverWhite)
{
    if (!havePsdTools())
        GTEST_SKIP() << "psd-tools is not installed";
    TempDir dir;
    LayerRaster img;
    fillPattern(img, 0, 0, 5, 3, 6);
    const std::string p = dir.file("merged.psd");
    ASSERT_TRUE(krPhotoshopFileExporter().savePSDImg(krOS::Filename(p.c_str()), img, nullptr));
    const PeerView v = peerView(p);
    ASSERT_EQ(v.items.size(), 1u);
    EXPECT_EQ(v.items[0].name, "Layer 001");
    EXPECT_EQ(v.items[0].id, 3);
    EXPECT_EQ(v.pixels.at("Layer 001"), "0 0 3 5 " + straightRowsHex(img, 5, 3));
    std::string planes[3];
    for (int32_t y = 2; y >= 0; --y)
        for (int32_t x = 0; x < 5; ++x)
            for (int k = 0; k < 3; ++k)
                planes[k] += char(img.at(x, y)[k] + 255 - img.at(x, y)[3]);
    EXPECT_EQ(v.merged, hexOf(planes[0] + planes[1] + planes[2]));
}

// A reader's composite of a layered document whose page is not opaque is
// the page: soft edges of every coverage keep their colour, neither
// darkened nor lightened. The readers take such a merged image as matted
// against white.
TEST(PhotoshopWriter, ATransparentMergedImageReadsBackAsThePage)
{
    if (!havePsdTools())
        GTEST_SKIP() << "psd-tools is not installed";
    // Every coverage 0..255 along x, in a red and a blue ink, premultiplied.
    constexpr int32_t w = 256, h = 2;
    MemoryTree t(w, h);
    LayerRaster& px = t.add(&t.root, false, "Soft")->pixels;
    px.resize(0, 0, w, h);
    const uint8_t inks[2][3] = {{208, 0, 0}, {30, 30, 200}};
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            uint8_t* q = px.row(y) + size_t(x) * 4;
            for (int k = 0; k < 3; ++k)
                q[k] = uint8_t((inks[y][k] * x + 127) / 255);
            q[3] = uint8_t(x);
        }
    TempDir dir;
    const std::string p = dir.file("soft.psd");
    ASSERT_TRUE(krPhotoshopFileExporter().savePSDImg(krOS::Filename(p.c_str()), t, nullptr, false));
    int status = 0;
    const std::string out = run("/usr/bin/python3 -c \"from psd_tools import PSDImage; "
                                "im = PSDImage.open('" + p + "').composite(); "
                                "print(im.mode, im.convert('RGBA').tobytes().hex())\" 2>&1",
                                status);
    ASSERT_EQ(status, 0) << out;
    ASSERT_EQ(out.substr(0, 5), "RGBA ") << out;
    const std::string read = unhex(out.substr(5, size_t(w) * h * 8));
    ASSERT_EQ(read.size(), size_t(w) * h * 4);
    int worst = 0, worstAt = -1;
    for (int32_t r = 0; r < h; ++r)
        for (int32_t x = 0; x < w; ++x) {
            const uint8_t* q = px.at(x, h - 1 - r);   // the reader's rows run from the top
            const auto* got = reinterpret_cast<const uint8_t*>(read.data()) + (size_t(r) * w + size_t(x)) * 4;
            ASSERT_EQ(got[3], q[3]) << "alpha at " << x << "," << r;
            // Compared premultiplied: a faint pixel's colour is only as
            // precise as its coverage.
            for (int k = 0; k < 3; ++k) {
                const int off = std::abs(int(std::lround(got[k] * q[3] / 255.0)) - int(q[k]));
                if (off > worst)
                    worst = off, worstAt = x;
            }
        }
    EXPECT_LE(worst, 1) << "at coverage " << worstAt;
}

// ---- reading ----

TEST(PhotoshopReader, RoundTripKeepsTreeAttributesAndEveryPremultipliedPixel)
{
    TempDir dir;
    MemoryTree src(256, 256);
    Node* f = src.add(&src.root, true, "Folder");
    Node* a = src.add(f, false, "A");
    Node* b = src.add(&src.root, false, "Bé");
    // Every colour value under every alpha.
    a->pixels.resize(0, 0, 256, 256);
    for (int32_t al = 0; al < 256; ++al)
        for (int32_t c = 0; c < 256; ++c) {
            uint8_t* p = a->pixels.row(al) + size_t(c) * 4;
            p[0] = uint8_t(std::min(c, al));
            p[1] = uint8_t(al - std::min(c, al));
            p[2] = uint8_t(std::min(255 - c, al));
            p[3] = uint8_t(al);
        }
    fillPattern(b->pixels, 10, 20, 30, 40, 5);
    b->info.opacity = 128.0f / 255.0f;
    b->info.locked = true;
    b->info.visible = false;
    b->info.blendMode = 8;
    f->info.blendMode = 14;   // no key for it: comes back normal
    const std::string p = dir.file("rt.psd");
    ASSERT_TRUE(krPhotoshopFileExporter().savePSDImg(krOS::Filename(p.c_str()), src, nullptr, false));

    MemoryTree dst(256, 256);
    dst.add(&dst.root, false, "below");
    dst.add(&dst.root, false, "above");
    krPhotoshopFileImporter r;
    bool imported = false;
    int32_t w = 0, h = 0;
    r.openPSDImage(krOS::Filename(p.c_str()), dst, nullptr, 1, imported, nullptr, &w, &h);
    EXPECT_TRUE(imported);
    EXPECT_EQ(w, 256);
    EXPECT_EQ(h, 256);
    EXPECT_EQ(MemoryTree::shape(dst.root), "above,Bé,Folder(A),below");
    const Node& rb = *dst.root.kids[2];
    EXPECT_FLOAT_EQ(rb.info.opacity, 128.0f / 255.0f);
    EXPECT_TRUE(rb.info.locked);
    EXPECT_FALSE(rb.info.visible);
    EXPECT_EQ(rb.info.blendMode, 8);
    EXPECT_EQ(dst.root.kids[1]->info.blendMode, 0);
    const Node& ra = *dst.root.kids[1]->kids[0];
    size_t mismatches = 0;
    for (int32_t y = 0; y < 256; ++y)
        for (int32_t x = 0; x < 256; ++x)
            mismatches += std::memcmp(ra.pixels.at(x, y), a->pixels.at(x, y), 4) != 0;
    EXPECT_EQ(mismatches, 0u);
    for (int32_t y = 0; y < 256; ++y)
        for (int32_t x = 0; x < 256; ++x)
            ASSERT_EQ(std::memcmp(rb.pixels.at(x, y), b->pixels.at(x, y), 4), 0) << x << "," << y;
}

TEST(PhotoshopReader, DividerLayersAndGroupBuildTheFolder)
{
    TempDir dir;
    const std::string p = dir.file("crafted.psd");
    std::vector<psdtest::WriteLayer> layers(4);
    const char* names[] = {"</Layer group>", "A", "B", "Group"};
    for (int i = 0; i < 4; ++i) {
        layers[size_t(i)].name = names[i];
        layers[size_t(i)].top = 1;
        layers[size_t(i)].left = 1;
        layers[size_t(i)].bottom = i == 0 || i == 3 ? 1 : 3;
        layers[size_t(i)].right = i == 0 || i == 3 ? 1 : 3;
        layers[size_t(i)].planes.assign(4, std::vector<uint8_t>(4, uint8_t(60 * i)));
    }
    layers[1].mode = lp::PSDBlendDifference;
    layers[2].mode = lp::PSDBlendScreen;
    ASSERT_EQ(psdtest::writeDocument(p, 4, 4, layers, nullptr), lp::PSDErrorNone);
    // The library's writer emits no section blocks: the folder comes from a
    // document of the exporter, the blend keys from this one.
    MemoryTree src(4, 4);
    Node* g = src.add(&src.root, true, "Group");
    src.add(g, false, "A");
    src.add(g, false, "B");
    const std::string q = dir.file("group.psd");
    ASSERT_TRUE(krPhotoshopFileExporter().savePSDImg(krOS::Filename(q.c_str()), src, nullptr, false));
    const auto recs = libraryRecords(q);
    ASSERT_EQ(recs.size(), 4u);
    EXPECT_EQ(recs[0].second.sectionType, 3);
    EXPECT_EQ(recs[1].first, "A");
    EXPECT_EQ(recs[2].first, "B");
    EXPECT_EQ(recs[3].first, "Group");
    MemoryTree dst(4, 4);
    bool imported = false;
    krPhotoshopFileImporter().openPSDImage(krOS::Filename(q.c_str()), dst, nullptr, 0, imported, nullptr);
    EXPECT_TRUE(imported);
    EXPECT_EQ(MemoryTree::shape(dst.root), "Group(B,A)");

    // Without sections every record is a layer; blend keys map as the table says.
    MemoryTree flat(4, 4);
    krPhotoshopFileImporter().openPSDImage(krOS::Filename(p.c_str()), flat, nullptr, 0, imported, nullptr);
    ASSERT_EQ(flat.root.kids.size(), 4u);
    EXPECT_EQ(flat.root.kids[1]->info.blendMode, 0);   // "diff"
    EXPECT_EQ(flat.root.kids[2]->info.blendMode, 6);   // "scrn"
}

namespace {

// A target that takes the file's paper record as its own paper, as an
// opened page does.
struct PaperTakingTree : MemoryTree {
    using MemoryTree::MemoryTree;
    bool took = false;
    bool takeBackground(const LayerItemInfo&, const LayerRaster&) override { return took = true; }
};

// Records of crafted documents: a 1 x 1 pixel layer, a group or a divider.
psdtest::CraftLayer craftedPixels(const std::string& name)
{
    psdtest::CraftLayer l;
    l.name = name;
    for (int16_t c = -1; c < 3; ++c)
        l.channels.push_back({c, {0, 0, 200}});
    return l;
}

psdtest::CraftLayer craftedSection(const std::string& name, uint32_t type, const char* key = "norm",
                                   uint8_t opacity = 255, uint8_t flags = 0x18)
{
    psdtest::CraftLayer l;
    l.name = name;
    l.bottom = l.right = 0;
    l.blendKey = key;
    l.opacity = opacity;
    l.flags = flags;
    l.blocks.key("8BIM").key("lsct");
    if (type == 3)
        l.blocks.u32(4).u32(3);
    else
        l.blocks.u32(12).u32(type).key("8BIM").key(key);
    return l;
}

}  // namespace

// The group this system writes around the page's layers over its paper is
// the page itself: its layers open at the page's top, with no folder more,
// and the record under it is the paper. Where another program gave the
// group a state of its own or moved it off the paper, it is a folder:
// dropping it would change the picture. Without the page's group right over
// it the paper's record is a layer like the others (other readers blend the
// records over it, the page blends its layers apart from its paper), but
// alone it is still the paper, which draws the same.
TEST(PhotoshopReader, TheGroupOverThePaperOpensAsThePageItself)
{
    const std::string page = kPsdPageGroupRecordName, paper = kPsdBackgroundRecordName;
    const auto P = [&] { return craftedPixels(paper); };
    const auto D = [] { return craftedSection("</Layer group>", 3); };
    const auto G = [&](const char* key = "norm", uint8_t opacity = 255, uint8_t flags = 0x18) {
        return craftedSection(page, 1, key, opacity, flags);
    };
    const auto L = [](const char* name) { return craftedPixels(name); };
    const struct {
        const char* name;
        std::vector<psdtest::CraftLayer> records;   // bottom first
        std::string shape;
        bool paperTaken;
    } cases[] = {
        {"paper alone", {P()}, "", true},
        {"no group over the paper", {P(), L("A"), L("B")}, "B,A," + paper, false},
        {"group over the paper", {P(), D(), L("A"), L("B"), G()}, "B,A", true},
        {"group alone", {D(), L("A"), L("B"), G()}, "B,A", false},
        {"folder inside", {P(), D(), D(), L("A"), craftedSection("F", 1), L("B"), G()}, "B,F(A)", true},
        {"group at half", {P(), D(), L("A"), L("B"), G("norm", 128)}, page + "(B,A)," + paper, false},
        {"group hidden", {P(), D(), L("A"), L("B"), G("norm", 255, 0x1A)}, page + "(B,A)," + paper, false},
        {"group in screen", {P(), D(), L("A"), L("B"), G("scrn")}, page + "(B,A)," + paper, false},
        {"group passing through", {P(), D(), L("A"), L("B"), G("pass")}, page + "(B,A)," + paper, false},
        {"a layer under the group", {P(), L("C"), D(), L("A"), L("B"), G()}, page + "(B,A),C," + paper, false},
        {"a layer over the group", {P(), D(), L("A"), L("B"), G(), L("E")}, "E," + page + "(B,A)," + paper, false},
        {"a group of another name", {P(), D(), L("A"), craftedSection("Layers", 1)}, "Layers(A)," + paper, false},
    };
    TempDir dir;
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        const std::string p = dir.file("crafted.psd");
        {
            const std::vector<uint8_t> bytes = psdtest::document(1, 1, k.records, int16_t(k.records.size()));
            std::ofstream(p, std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        }
        PaperTakingTree back(1, 1);
        bool imported = false;
        krPhotoshopFileImporter().openPSDImage(krOS::Filename(p.c_str()), back, nullptr, 0, imported, nullptr);
        ASSERT_TRUE(imported);
        EXPECT_EQ(MemoryTree::shape(back.root), k.shape);
        EXPECT_EQ(back.took, k.paperTaken);
    }
}

TEST(PhotoshopReader, MissingChannelsAndStripRows)
{
    TempDir dir;
    const std::string p = dir.file("channels.psd");
    lp::PSDFile* f = lp::openPSDFile(p.c_str(), true);
    lp::PSDDocumentMeta meta;
    meta.setHeader(20, 310, 8, 3);
    meta.layerCount = 2;
    ASSERT_TRUE(lp::beginDocument(f, meta));
    // Layer 0: red only, 10 wide at left 5, 300 rows from top 4.
    lp::PSDLayerMeta red;
    red.setRect(4, 5, 304, 15);
    red.channelCount = 1;
    lp::PSDChannelInfo c;
    c.id = 0;
    c.compression = 0;
    c.dataLength = 10 * 300 + 2;
    red.channels = {c};
    red.setName("red");
    ASSERT_TRUE(lp::addLayer(f, 0, red));
    // Layer 1: transparency only.
    lp::PSDLayerMeta alpha = red;
    alpha.channels[0].id = -1;
    alpha.setName("alpha");
    ASSERT_TRUE(lp::addLayer(f, 1, alpha));
    std::vector<uint8_t> plane(10 * 300);
    for (size_t i = 0; i < plane.size(); ++i)
        plane[i] = uint8_t(i / 10);   // row number, mod 256
    ASSERT_TRUE(lp::writeLayerChannel(f, 0, 0, plane.data()));
    ASSERT_TRUE(lp::writeLayerChannel(f, 1, 0, plane.data()));
    std::vector<uint8_t> merged(20 * 310 * 3, 0);
    ASSERT_TRUE(lp::writeMergedImage(f, 20, 310, 0, merged.data()));
    ASSERT_TRUE(lp::closePSDFile(f));

    MemoryTree dst(20, 310);
    bool imported = false;
    krPhotoshopFileImporter().openPSDImage(krOS::Filename(p.c_str()), dst, nullptr, 0, imported, nullptr);
    ASSERT_EQ(dst.root.kids.size(), 2u);
    const LayerRaster& g = dst.root.kids[0]->pixels;
    for (int32_t row = 0; row < 300; ++row) {
        const int32_t y = 310 - 4 - 1 - row;   // from the bottom
        const uint8_t* p0 = g.at(5, y);
        const uint8_t v = uint8_t(row);
        ASSERT_TRUE(p0[0] == v && p0[1] == v && p0[2] == v && p0[3] == 255) << row;
        EXPECT_EQ(g.at(4, y)[3], 0);
        EXPECT_EQ(g.at(14, y)[3], 255);
        EXPECT_EQ(g.at(15, y)[3], 0);
    }
    const LayerRaster& a = dst.root.kids[1]->pixels;
    for (const uint8_t px : a.pixels)
        ASSERT_EQ(px, 0);
}

TEST(PhotoshopReader, WarningsOfRefusedDocuments)
{
    TempDir dir;
    const std::string notPsd = dir.file("not.psd");
    std::ofstream(notPsd) << "GIF89a not a document at all";
    const std::string flat = dir.file("flat.psd");
    std::vector<uint8_t> merged(3 * 2 * 3, 7);
    ASSERT_EQ(psdtest::writeDocument(flat, 3, 2, {}, &merged), lp::PSDErrorNone);
    // A flattened document whose merged picture is cut short.
    const std::string cut = dir.file("cut.psd");
    {
        std::ifstream in(flat, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::ofstream(cut, std::ios::binary) << bytes.substr(0, bytes.size() - 4);
    }
    const struct {
        std::string path;
        const char* warning;
    } cases[] = {{notPsd, "The file is not a Photoshop document!"},
                 {cut, "The file ends early: it is cut short."},
                 {dir.file("missing.psd"), "Open file failed!"}};
    for (const auto& c : cases) {
        MemoryTree dst(3, 2);
        krPhotoshopFileImporter r;
        bool imported = true;
        r.openPSDImage(krOS::Filename(c.path.c_str()), dst, nullptr, 0, imported, nullptr);
        EXPECT_FALSE(imported) << c.path;
        EXPECT_TRUE(dst.root.kids.empty());
        EXPECT_STREQ(r.getLastWarning().asUTF8(), c.warning) << c.path;
    }
    int32_t w = 0, h = 0;
    EXPECT_TRUE(krPhotoshopFileImporter::getPSDImageSize(krOS::Filename(flat.c_str()), w, h));
    EXPECT_EQ(w, 3);
    EXPECT_EQ(h, 2);
}

// A document cut short, at every length, says that it ends early and
// brings nothing in: cut inside its header, its resources, its layer
// records, its channels or the merged picture behind them, layered as this
// system saves one and flattened in both of its forms.
TEST(PhotoshopReader, DocumentsCutShortSayThatTheyEndEarly)
{
    TempDir dir;
    MemoryTree src(12, 10);
    buildNested(src);
    const std::string layered = dir.file("layered.psd");
    ASSERT_TRUE(krPhotoshopFileExporter().savePSDImg(krOS::Filename(layered.c_str()), src, nullptr, false));
    std::vector<std::string> files = {layered};
    const std::vector<uint8_t> merged = {10, 20, 30, 40, 50, 60, 1, 2, 3, 4, 5, 6, 200, 201, 202, 203, 204, 205};
    for (const uint16_t compression : {0, 1}) {
        files.push_back(dir.file(("flat" + std::to_string(compression) + ".psd").c_str()));
        ASSERT_EQ(psdtest::writeDocument(files.back(), 3, 2, {}, &merged, 72.0f, compression), lp::PSDErrorNone);
    }
    const std::string cut = dir.file("cut.psd");
    for (const std::string& path : files) {
        SCOPED_TRACE(path);
        std::ifstream in(path, std::ios::binary);
        const std::string whole((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        {
            MemoryTree dst(12, 10);
            bool imported = false;
            krPhotoshopFileImporter().openPSDImage(krOS::Filename(path.c_str()), dst, nullptr, 0, imported, nullptr);
            ASSERT_TRUE(imported);
        }
        for (size_t n = 1; n < whole.size(); ++n) {
            std::ofstream(cut, std::ios::binary | std::ios::trunc) << whole.substr(0, n);
            MemoryTree dst(12, 10);
            krPhotoshopFileImporter r;
            bool imported = true;
            r.openPSDImage(krOS::Filename(cut.c_str()), dst, nullptr, 0, imported, nullptr);
            EXPECT_FALSE(imported) << "cut at " << n << " of " << whole.size();
            EXPECT_TRUE(dst.root.kids.empty()) << "cut at " << n;
            EXPECT_STREQ(r.getLastWarning().asUTF8(), "The file ends early: it is cut short.")
                << "cut at " << n << " of " << whole.size();
        }
    }
}

// A document without layer records is its merged picture: one opaque paint
// layer named after the file, centred on the canvas like a layer would be.
TEST(PhotoshopReader, FlattenedDocumentOpensAsOnePaintLayer)
{
    TempDir dir;
    const std::string flat = dir.file("flat.psd");
    // Planes of a 3x2 picture: red, green, blue, rows from the top.
    const std::vector<uint8_t> merged = {10, 20, 30, 40, 50, 60, 1, 2, 3, 4, 5, 6, 200, 201, 202, 203, 204, 205};
    for (const uint16_t compression : {0, 1}) {
        SCOPED_TRACE(compression);
        ASSERT_EQ(psdtest::writeDocument(flat, 3, 2, {}, &merged, 72.0f, compression), lp::PSDErrorNone);
        MemoryTree dst(5, 4);
        krPhotoshopFileImporter r;
        bool imported = false;
        r.openPSDImage(krOS::Filename(flat.c_str()), dst, nullptr, 0, imported, nullptr);
        ASSERT_TRUE(imported) << r.getLastWarning().asUTF8();
        ASSERT_EQ(dst.root.kids.size(), 1u);
        const auto& layer = *dst.root.kids[0];
        EXPECT_FALSE(layer.folder);
        EXPECT_STREQ(layer.info.name.asUTF8(), "flat");
        const LayerRaster& px = layer.pixels;
        EXPECT_EQ(px.x, 1);
        EXPECT_EQ(px.y, 1);
        ASSERT_EQ(px.width, 3);
        ASSERT_EQ(px.height, 2);
        for (int32_t docRow = 0; docRow < 2; ++docRow)
            for (int32_t x = 0; x < 3; ++x) {
                const uint8_t* p = px.row(1 - docRow) + 4 * x;
                const size_t at = size_t(docRow * 3 + x);
                EXPECT_EQ(p[0], merged[at]);
                EXPECT_EQ(p[1], merged[6 + at]);
                EXPECT_EQ(p[2], merged[12 + at]);
                EXPECT_EQ(p[3], 255);
            }
    }
}

TEST(PhotoshopReader, PeerWrittenDocumentsImportWithPsdToolsPixels)
{
    if (!havePsdTools())
        GTEST_SKIP() << "psd-tools is not installed";
    for (const char* name : {"two_layers.psd", "zip_prediction.psd"}) {
        SCOPED_TRACE(name);
        const std::string p = dataFile((std::string("../../LibPSD/fuzz/corpus_psd_reader/") + name).c_str());
        ASSERT_TRUE(std::filesystem::exists(p));
        const PeerView v = peerView(p);
        int32_t w = 0, h = 0;
        ASSERT_TRUE(krPhotoshopFileImporter::getPSDImageSize(krOS::Filename(p.c_str()), w, h));
        MemoryTree dst(w, h);
        bool imported = false;
        krPhotoshopFileImporter().openPSDImage(krOS::Filename(p.c_str()), dst, nullptr, 0, imported, nullptr);
        ASSERT_TRUE(imported);
        size_t checked = 0;
        for (size_t i = dst.root.kids.size(); i-- > 0;) {
            const Node& n = *dst.root.kids[i];
            const auto it = v.pixels.find(n.info.name.asUTF8());
            ASSERT_NE(it, v.pixels.end());
            std::istringstream in(it->second);
            int top, left, bottom, right;
            std::string hex;
            in >> top >> left >> bottom >> right >> hex;
            const std::string px = unhex(hex);
            for (int y = top; y < bottom; ++y)
                for (int x = left; x < right; ++x) {
                    if (x < 0 || y < 0 || x >= w || y >= h)
                        continue;
                    const size_t at = (size_t(y - top) * size_t(right - left) + size_t(x - left)) * 4;
                    const uint8_t al = uint8_t(px[at + 3]);
                    const uint8_t* got = n.pixels.at(x, h - 1 - y);
                    for (int k = 0; k < 3; ++k)
                        ASSERT_EQ(got[k], premultiply(uint8_t(px[at + size_t(k)]), al)) << x << "," << y;
                    ASSERT_EQ(got[3], al);
                    ++checked;
                }
        }
        EXPECT_GT(checked, 0u);
    }
}

namespace {

// A good 2 x 2 layer below the one under test, so that a half-made import
// would show.
psdtest::CraftLayer goodCraftLayer()
{
    psdtest::CraftLayer l;
    l.right = 2;
    l.bottom = 2;
    l.name = "good";
    l.channels.push_back({0, psdtest::rawChannel({1, 2, 3, 4})});
    return l;
}

}  // namespace

// Each says what is wrong with the layer, naming it and its channel.
TEST(PhotoshopReader, DamagedLayerDataFailsTheWholeOpen)
{
    struct Case {
        const char* what;
        int32_t bottom, right;
        std::vector<uint8_t> stored;
        std::string said;
    };
    const std::vector<Case> cases = {
        {"RLE row count past its data", 2, 2, {0, 1, 0x7F, 0xFF, 0, 2, 0xFF, 5, 0xFF, 6},
         "The layer \"bad\"'s red channel is damaged: its 8 bytes of run-length data do not decode to its 2 x 2 "
         "pixels."},
        {"bounds of 30000 x 30000 over four bytes", 30000, 30000, psdtest::rawChannel({1, 2, 3, 4}),
         "The layer \"bad\"'s red channel holds 6 bytes, too few for its 30000 x 30000 pixels in any compression. "
         "The file is damaged."},
        // A zlib header alone, then one whose first block has the
        // reserved type.
        {"ZIP stream cut short", 2, 2, {0, 2, 0x78, 0x9C},
         "The layer \"bad\"'s red channel is damaged: its 2 bytes of zip data do not decode to its 2 x 2 pixels."},
        {"corrupt ZIP stream", 2, 2, {0, 2, 0x78, 0x9C, 0xFF, 0xFF, 0xFF, 0xFF},
         "The layer \"bad\"'s red channel is damaged: its 6 bytes of zip data do not decode to its 2 x 2 pixels."},
        // A compression past those the format defines: the layer and the
        // compression are named.
        {"compression 7", 2, 2, {0, 7, 1, 2, 3, 4},
         "The layer \"bad\" is stored in compression 7, which cannot be read (raw, run-length and zip data can)."},
        {"compression 256", 2, 2, {1, 0, 1, 2, 3, 4},
         "The layer \"bad\" is stored in compression 256, which cannot be read (raw, run-length and zip data can)."},
    };
    psdtest::TempDir dir;
    for (const Case& c : cases) {
        psdtest::CraftLayer bad;
        bad.name = "bad";
        bad.bottom = c.bottom;
        bad.right = c.right;
        bad.channels.push_back({0, c.stored});
        const std::string p = dir.write("d.psd", psdtest::document(4, 4, {goodCraftLayer(), bad}, 2));
        MemoryTree dst(4, 4);
        dst.add(&dst.root, false, "kept");
        krPhotoshopFileImporter r;
        bool imported = true;
        r.openPSDImage(krOS::Filename(p.c_str()), dst, nullptr, 0, imported, nullptr);
        EXPECT_FALSE(imported) << c.what;
        EXPECT_EQ(MemoryTree::shape(dst.root), "kept") << c.what;
        EXPECT_EQ(r.getLastWarning().asUTF8(), c.said) << c.what;
    }
}

TEST(PhotoshopReader, MemoryIsBoundedByWhatTheFileHolds)
{
    psdtest::TempDir dir;
    // A 2 x 2 layer of a 300 x 200 document takes a raster of its own box,
    // placed where the centred document puts it.
    psdtest::CraftLayer small = goodCraftLayer();
    small.top = 10;
    small.left = 20;
    small.bottom = 12;
    small.right = 22;
    const std::string p = dir.write("small.psd", psdtest::document(300, 200, {small}, 1));
    MemoryTree dst(310, 220);
    bool imported = false;
    krPhotoshopFileImporter().openPSDImage(krOS::Filename(p.c_str()), dst, nullptr, 0, imported, nullptr);
    ASSERT_TRUE(imported);
    ASSERT_EQ(dst.root.kids.size(), 1u);
    const LayerRaster& got = dst.root.kids[0]->pixels;
    EXPECT_EQ(got.width, 2);
    EXPECT_EQ(got.height, 2);
    EXPECT_EQ(got.x, 5 + 20);
    EXPECT_EQ(got.y, 10 + (200 - 12));
    EXPECT_EQ(got.at(25, 198 + 1)[0], 1);   // the top row holds bytes 1, 2
    EXPECT_EQ(got.at(26, 198)[0], 4);

    // The same file declaring 13056 x 13056: no compression stores that in
    // a few hundred bytes, so the open is refused and reports no size.
    std::vector<uint8_t> bytes = psdtest::document(2, 2, {goodCraftLayer()}, 1);
    for (size_t at : {size_t(14), size_t(18)}) {
        bytes[at] = 0;
        bytes[at + 1] = 0;
        bytes[at + 2] = 0x33;
        bytes[at + 3] = 0;
    }
    const std::string huge = dir.write("huge.psd", bytes);
    MemoryTree none(4, 4);
    krPhotoshopFileImporter r;
    r.openPSDImage(krOS::Filename(huge.c_str()), none, nullptr, 0, imported, nullptr);
    EXPECT_FALSE(imported);
    EXPECT_TRUE(none.root.kids.empty());
    EXPECT_EQ(r.getLastWarning().asUTF8(), "The document's size, 13056 x 13056 pixels, is impossible: the file's " +
                                                std::to_string(bytes.size()) +
                                                " bytes cannot hold so many pixels. The file is damaged.");
    int32_t w = 0, h = 0;
    EXPECT_FALSE(krPhotoshopFileImporter::getPSDImageSize(krOS::Filename(huge.c_str()), w, h));

    // Sides out of the format's range (height, width at 14 and 18) are
    // named too; a damaged file of a possible size keeps its own words.
    struct Side {
        uint32_t height, width;
        std::string said;
    };
    const std::vector<Side> sides = {
        {2, 40000, "The document's size, 40000 x 2 pixels, is impossible: each side holds 1 to 30000 pixels."},
        {30001, 2, "The document's size, 2 x 30001 pixels, is impossible: each side holds 1 to 30000 pixels."},
        {0, 2, "The document's size, 2 x 0 pixels, is impossible: each side holds 1 to 30000 pixels."},
        {0xFFFFFFFFu, 2, "The document's size, 2 x 4294967295 pixels, is impossible: each side holds 1 to 30000 "
                         "pixels."},
    };
    for (const Side& side : sides) {
        std::vector<uint8_t> b = psdtest::document(2, 2, {goodCraftLayer()}, 1);
        for (int k = 0; k < 4; ++k) {
            b[size_t(14 + k)] = uint8_t(side.height >> (24 - 8 * k));
            b[size_t(18 + k)] = uint8_t(side.width >> (24 - 8 * k));
        }
        MemoryTree kept(4, 4);
        krPhotoshopFileImporter reader;
        reader.openPSDImage(krOS::Filename(dir.write("side.psd", b).c_str()), kept, nullptr, 0, imported, nullptr);
        EXPECT_FALSE(imported) << side.said;
        EXPECT_EQ(reader.getLastWarning().asUTF8(), side.said);
    }
}

// ---- refusals in words ----

namespace {

// A flattened document: no layer section, the merged image's compression
// field and `data` behind it; `padding` bytes of an image resource make the
// file large enough for its size.
std::vector<uint8_t> refusalFlat(uint32_t w, uint32_t h, uint16_t channels, uint16_t compression,
                                 const std::vector<uint8_t>& data, uint32_t padding = 0)
{
    psdtest::Bytes res;
    if (padding)
        res.key("8BIM").u16(4000).u16(0).u32(padding).raw(std::vector<uint8_t>(padding, 0));
    psdtest::Bytes b = psdtest::header(w, h, channels);
    b.u32(0).u32(uint32_t(res.size())).raw(res.v).u32(0).u16(compression).raw(data);
    return b.v;
}

// A 4 x 4 document of the layer under test at the bottom and a good one
// over it.
std::vector<uint8_t> refusalLayered(const psdtest::CraftLayer& bad)
{
    return psdtest::document(4, 4, {bad, goodCraftLayer()}, 2);
}

psdtest::CraftLayer refusalLayer(int32_t top, int32_t left, int32_t bottom, int32_t right, const char* name)
{
    psdtest::CraftLayer l;
    l.top = top;
    l.left = left;
    l.bottom = bottom;
    l.right = right;
    l.name = name;
    l.channels.push_back({0, psdtest::rawChannel({1, 2, 3, 4})});
    return l;
}

// A 2 x 2 layer with the mask record given and a four-byte mask channel.
psdtest::CraftLayer refusalMasked(const std::vector<uint8_t>& mask, const char* name)
{
    psdtest::CraftLayer l = refusalLayer(0, 0, 2, 2, name);
    l.mask = mask;
    l.channels.push_back({-2, psdtest::rawChannel({0, 64, 128, 255})});
    return l;
}

// The bottom record's first channel length (header 26, empty colour data and
// resources, the section's two lengths, the count, then the record's box,
// channel count and channel id).
constexpr size_t kRefusalFirstChannelLength = 26 + 4 + 4 + 4 + 4 + 2 + 16 + 2 + 2;

std::vector<uint8_t> refusalPatched(std::vector<uint8_t> b, size_t at, uint32_t v)
{
    for (int k = 0; k < 4; ++k)
        b[at + size_t(k)] = uint8_t(v >> (24 - 8 * k));
    return b;
}

// The warnings that say only that something failed.
bool refusalSaysNothing(const std::string& words)
{
    return words.empty() || words == "Import PSD file failed!" || words == "Layer information is not found!" ||
           words == "Some layer are invalid, import file failed!";
}

}  // namespace

// Every document refused says what is wrong with it, in the words the
// person sees; none of them takes memory for what it only claims: the
// opens run in a process held to a gigabyte more address space, where the
// flattened 30000 x 30000 documents would take 2.7 gigabytes.
TEST(PhotoshopReader, RefusedDocumentsSayWhatIsWrongWithThem)
{
    const int32_t lo = INT32_MIN, hi = INT32_MAX;
    const std::vector<uint8_t> pixels64(64, 0x55);
    const uint32_t held = 900000;   // past 30000 x 30000 over 1032
    const std::string cut = "The file ends early: it is cut short.";
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
        std::string said;
    } cases[] = {
        {"a layer's box of 2^32 a side", refusalLayered(refusalLayer(lo, lo, hi, hi, "huge")),
         "The layer \"huge\"'s box, 4294967295 x 4294967295 pixels from (-2147483648, -2147483648) to "
         "(2147483647, 2147483647), is impossible: each side holds 0 to 30000 pixels."},
        {"a layer's box turned over past 2^31", refusalLayered(refusalLayer(0, hi, 2, lo, "over")),
         "The layer \"over\"'s box, -4294967295 x 2 pixels from (2147483647, 0) to (-2147483648, 2), is "
         "impossible: each side holds 0 to 30000 pixels."},
        {"a layer one pixel wider than a page", refusalLayered(refusalLayer(0, 0, 2, 30001, "wide")),
         "The layer \"wide\"'s box, 30001 x 2 pixels from (0, 0) to (30001, 2), is impossible: each side holds 0 "
         "to 30000 pixels."},
        {"a layer without a name", refusalLayered(refusalLayer(lo, 0, hi, 2, "")),
         "Layer 1's box, 2 x 4294967295 pixels from (0, -2147483648) to (2, 2147483647), is impossible: each side "
         "holds 0 to 30000 pixels."},
        {"a channel of 4 GB",
         refusalPatched(refusalLayered(refusalLayer(0, 0, 2, 2, "big")), kRefusalFirstChannelLength, 0xFFFFFFFFu),
         "The layer \"big\"'s red channel states a length of 4294967295 bytes, which runs past the end of the file."},
        {"a channel past its section, not the file",
         refusalPatched(refusalLayered(refusalLayer(0, 0, 2, 2, "long")), kRefusalFirstChannelLength, 6 + 13),
         "The layer \"long\"'s red channel states a length of 19 bytes, which runs past the end of the layer "
         "section."},
        {"a channel shorter than its compression field",
         refusalPatched(refusalLayered(refusalLayer(0, 0, 2, 2, "short")), kRefusalFirstChannelLength, 1),
         "The layer \"short\"'s red channel states a length of 1 byte, too short to hold its compression field."},
        {"a mask box wider than a page", refusalLayered(refusalMasked(psdtest::maskRecord(0, 0, 2, 40000), "m")),
         "The layer \"m\"'s mask box, 40000 x 2 pixels from (0, 0) to (40000, 2), is impossible: each side holds 0 "
         "to 30000 pixels."},
        {"a mask of 30000 x 30000 over four bytes",
         refusalLayered(refusalMasked(psdtest::maskRecord(0, 0, 30000, 30000), "m")),
         "The layer \"m\"'s mask channel holds 6 bytes, too few for its 30000 x 30000 pixels in any compression. The "
         "file is damaged."},
        {"flat 30000 x 30000, 64 raw bytes", refusalFlat(30000, 30000, 3, 0, pixels64), cut},
        {"flat 30000 x 30000, 64 run-length bytes", refusalFlat(30000, 30000, 3, 1, pixels64), cut},
        {"flat 30000 x 30000, 64 zip bytes", refusalFlat(30000, 30000, 3, 2, pixels64), cut},
        {"flat 30000 x 30000, 64 raw bytes, a file large enough", refusalFlat(30000, 30000, 3, 0, pixels64, held),
         cut},
        {"flat 30000 x 30000, 64 zip bytes, a file large enough", refusalFlat(30000, 30000, 3, 2, pixels64, held),
         cut},
        {"flat 30000 x 30000, 64 predicted zip bytes, a file large enough",
         refusalFlat(30000, 30000, 3, 3, pixels64, held), cut},
        {"flat in compression 7", refusalFlat(3, 2, 3, 7, std::vector<uint8_t>(18, 1)),
         "The document's merged image is stored in compression 7, which cannot be read (raw, run-length and zip "
         "data can)."},
        // Six rows of two bytes each, every one a literal of six bytes
        // holding one.
        {"flat, run-length rows that do not decode",
         refusalFlat(3, 2, 3, 1, {0, 2, 0, 2, 0, 2, 0, 2, 0, 2, 0, 2, 5, 1, 5, 1, 5, 1, 5, 1, 5, 1, 5, 1}),
         "The document's merged image is damaged: its run-length rows do not decode to 3 x 2 pixels."},
        {"flat, zip data that does not inflate", refusalFlat(3, 2, 3, 2, {0x78, 0x9C, 0xFF, 0xFF, 0xFF, 0xFF}),
         "The document's merged image is damaged: its zip data does not decode to 3 x 2 pixels."},
        {"flat of one channel", refusalFlat(3, 2, 1, 0, std::vector<uint8_t>(6, 1)),
         "The document holds no layers, and its merged image has 1 channel where red, green and blue take 3."},
        {"a header of no channels", refusalFlat(3, 2, 0, 0, std::vector<uint8_t>(18, 1)),
         "The document's header states 0 channels, which is impossible: a document holds 1 to 56."},
        {"a resource longer than its section",
         psdtest::document(4, 4, {goodCraftLayer()}, 1, psdtest::Bytes().key("8BIM").u16(1000).u16(0).u32(1000).u32(0)),
         "The file is damaged: a length or count in its image resources does not fit in what holds it."},
    };
    psdtest::TempDir dir;
    std::vector<std::string> paths;
    for (const auto& c : cases)
        paths.push_back(dir.write("refused" + std::to_string(paths.size()) + ".psd", c.bytes));
    ASSERT_EXIT(
        {
            limitAddressSpaceGrowth(uint64_t(1) << 30);
            for (const std::string& p : paths) {
                MemoryTree into(4, 4);
                bool imported = false;
                krPhotoshopFileImporter().openPSDImage(krOS::Filename(p.c_str()), into, nullptr, 0, imported,
                                                       nullptr);
            }
            std::_Exit(0);
        },
        testing::ExitedWithCode(0), "");
    for (size_t k = 0; k < paths.size(); ++k) {
        SCOPED_TRACE(cases[k].what);
        MemoryTree into(4, 4);
        into.add(&into.root, false, "kept");
        krPhotoshopFileImporter r;
        bool imported = true;
        r.openPSDImage(krOS::Filename(paths[k].c_str()), into, nullptr, 0, imported, nullptr);
        EXPECT_FALSE(imported);
        EXPECT_EQ(MemoryTree::shape(into.root), "kept");
        EXPECT_EQ(r.getLastWarning().asUTF8(), cases[k].said);
    }
    // A small layer far off the page is no damage: it opens, showing nothing.
    const std::string far = dir.write("far.psd", refusalLayered(refusalLayer(hi - 2, lo, hi, lo + 2, "far")));
    MemoryTree into(4, 4);
    bool imported = false;
    krPhotoshopFileImporter r;
    r.openPSDImage(krOS::Filename(far.c_str()), into, nullptr, 0, imported, nullptr);
    EXPECT_TRUE(imported) << r.getLastWarning().asUTF8();
    ASSERT_EQ(into.root.kids.size(), 2u);
    EXPECT_EQ(into.root.kids[0]->pixels.width * into.root.kids[0]->pixels.height, 0);
}

// Each field of a layered document spoilt in turn, with the values at the
// edges of what it counts (every byte offset, four bytes of 0, 2^31 - 1,
// 2^31, 2^32 - 1; one byte of 0 and 255), then seeded spoils of several
// bytes at once: every refusal says what is wrong, none allocates past a
// gigabyte more. KR_PSD_DAMAGE_SEEDS=N runs N spoils instead of 300.
TEST(PhotoshopReader, EverySpoiltFieldIsRefusedInWords)
{
    psdtest::CraftLayer a = refusalLayer(0, 0, 2, 2, "A");
    a.channels.clear();
    a.channels.push_back({-1, psdtest::rawChannel({255, 255, 128, 0})});
    a.channels.push_back({0, {0, 1, 0, 3, 0, 3, 1, 9, 8, 1, 7, 6}});   // run-length rows
    a.channels.push_back({1, psdtest::rawChannel({5, 6, 7, 8})});
    a.channels.push_back({2, psdtest::rawChannel({9, 9, 9, 9})});
    a.blocks.key("8BIM").key("lyid").u32(4).u32(7);
    a.mask = psdtest::maskRecord(1, 1, 3, 3, 255);
    a.channels.push_back({-2, psdtest::rawChannel({0, 64, 128, 255})});
    psdtest::CraftLayer b = refusalLayer(1, 1, 2, 4, "B");
    b.channels.clear();
    b.channels.push_back({0, psdtest::rawChannel({1, 2, 3})});
    b.blocks.key("8BIM").key("luni").u32(8).u32(1).u16('B').u16(0);
    psdtest::Bytes res;
    res.key("8BIM").u16(1005).u16(0).u32(16).u32(72 << 16).u16(1).u16(1).u32(72 << 16).u16(1).u16(1);
    const std::vector<uint8_t> whole = psdtest::document(4, 4, {a, b}, 2, res);
    psdtest::TempDir dir;
    {
        MemoryTree into(4, 4);
        bool imported = false;
        krPhotoshopFileImporter r;
        r.openPSDImage(krOS::Filename(dir.write("whole.psd", whole).c_str()), into, nullptr, 0, imported, nullptr);
        ASSERT_TRUE(imported) << r.getLastWarning().asUTF8();
    }
    std::vector<std::pair<size_t, std::vector<uint8_t>>> spoils;   // offset, bytes
    for (size_t at = 0; at < whole.size(); ++at) {
        for (const uint32_t v : {0u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu})
            spoils.push_back({at, {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)}});
        spoils.push_back({at, {0}});
        spoils.push_back({at, {255}});
    }
    const char* deep = std::getenv("KR_PSD_DAMAGE_SEEDS");
    const int seeds = deep ? std::atoi(deep) : 300;
    std::vector<std::vector<uint8_t>> mixed;
    for (int seed = 1; seed <= seeds; ++seed) {
        std::mt19937 rng{uint32_t(seed)};
        std::vector<uint8_t> m = whole;
        for (int n = 1 + int(rng() % 4); n > 0; --n)
            m[rng() % m.size()] = uint8_t(rng());
        mixed.push_back(std::move(m));
    }
    // Opens every spoilt file; answers how many were refused without words.
    const std::string p = dir.file("spoilt.psd");
    auto walk = [&] {
        int silent = 0;
        auto open = [&](const std::vector<uint8_t>& bytes, const std::string& what) {
            dir.write("spoilt.psd", bytes);
            MemoryTree into(4, 4);
            bool imported = false;
            krPhotoshopFileImporter r;
            r.openPSDImage(krOS::Filename(p.c_str()), into, nullptr, 0, imported, nullptr);
            const std::string said = r.getLastWarning().asUTF8();
            if (!imported && refusalSaysNothing(said) && ++silent <= 10)
                std::fprintf(stderr, "%s: \"%s\"\n", what.c_str(), said.c_str());
        };
        for (const auto& s : spoils) {
            std::vector<uint8_t> bytes = whole;
            for (size_t k = 0; k < s.second.size() && s.first + k < bytes.size(); ++k)
                bytes[s.first + k] = s.second[k];
            open(bytes, "offset " + std::to_string(s.first) + ", " + std::to_string(s.second.size()) + " bytes of " +
                            std::to_string(s.second[0]));
        }
        for (size_t k = 0; k < mixed.size(); ++k)
            open(mixed[k], "seed " + std::to_string(k + 1));
        return silent;
    };
    ASSERT_EXIT(
        {
            limitAddressSpaceGrowth(uint64_t(1) << 30);
            std::_Exit(walk() == 0 ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

// ---- layer masks ----

// A layer and the luminance mask over it, in a folder of their own as the
// mask command makes them, are one record with its layer mask: psd-tools
// sees the layer, its mask and composes the two; reading gives back the
// folder, the layer and the mask.
TEST(PhotoshopMasks, AMaskedLayerIsOneRecordWithItsMask)
{
    if (!havePsdTools())
        GTEST_SKIP() << "psd-tools is not installed";
    constexpr int32_t w = 6, h = 4;
    // Columns of the mask: clear, clear, black at half alpha, black.
    const uint8_t maskAlpha[w] = {0, 0, 128, 255, 255, 255};
    const struct {
        int32_t mode;
        const char* alphas;   // psd-tools' composition of the layer, row 0
    } cases[] = {{14, "255 255 127 0 0 0"}, {15, "0 0 128 255 255 255"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        TempDir dir;
        MemoryTree t(w, h);
        Node* bottom = t.add(&t.root, false, "Paper Ink");
        fillPattern(bottom->pixels, 0, 0, w, h, 3);
        Node* folder = t.add(&t.root, true, "Green Ink masked");
        Node* ink = t.add(folder, false, "Green Ink");
        ink->pixels.resize(0, 0, w, h);
        for (size_t i = 0; i < ink->pixels.pixels.size(); i += 4)
            ink->pixels.pixels[i + 1] = 200, ink->pixels.pixels[i + 3] = 255;
        Node* mask = t.add(folder, false, "Green Ink mask");
        mask->info.blendMode = c.mode;
        mask->pixels.resize(0, 0, w, h);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                mask->pixels.row(y)[size_t(x) * 4 + 3] = maskAlpha[x];
        const std::string p = dir.file("masked.psd");
        ASSERT_TRUE(krPhotoshopFileExporter().savePSDImg(krOS::Filename(p.c_str()), t, nullptr, false));

        int status = 0;
        const std::string peer =
            run("/usr/bin/python3 '" + dataFile("psd_masks.py") + "' '" + p + "' 2>&1", status);
        ASSERT_EQ(status, 0) << peer;
        EXPECT_EQ(peer, "layer " + hexOf("Paper Ink") + " pixel 0 0 132 139 146 153 160 167\nlayer " + hexOf("Green Ink") +
                            " pixel 1 0 " + c.alphas + "\n");
        const auto recs = libraryRecords(p);
        ASSERT_EQ(recs.size(), 2u);
        EXPECT_EQ(recs[1].second.maskLength, 20u);

        MemoryTree back(w, h);
        bool imported = false;
        krPhotoshopFileImporter().openPSDImage(krOS::Filename(p.c_str()), back, nullptr, 0, imported, nullptr);
        ASSERT_TRUE(imported);
        ASSERT_EQ(MemoryTree::shape(back.root), "Green Ink masked(Green Ink mask,Green Ink),Paper Ink");
        const Node& f = *back.root.kids[1];
        const Node& m = *f.kids[1];
        EXPECT_EQ(m.info.blendMode, 14);
        EXPECT_TRUE(m.info.visible);
        EXPECT_EQ(std::memcmp(f.kids[0]->pixels.at(2, 1), ink->pixels.at(2, 1), 4), 0);
        // The mask read back keeps what the written one kept: an inverse
        // mask comes back as the plain mask of the same effect.
        for (int32_t x = 0; x < w; ++x) {
            const int keep = 255 - maskAlpha[x];
            EXPECT_EQ(255 - m.pixels.at(x, 1)[3], c.mode == 14 ? keep : 255 - keep) << x;
        }
    }
}

// A mask masks what lies under it in its folder, however much that is:
// the folder's top mask is the group's layer mask, a mask lower down the
// mask of a group of its own around what lies under it. psd-tools composes
// the group as the page does; reading gives the mask back over the same
// items. (Written as a plain layer, the mask drew its own pixels over
// them instead.)
TEST(PhotoshopMasks, AMaskMasksWhatLiesUnderItInItsFolder)
{
    if (!havePsdTools())
        GTEST_SKIP() << "psd-tools is not installed";
    constexpr int32_t w = 6, h = 4;
    const uint8_t maskAlpha[w] = {0, 0, 128, 255, 255, 255};
    const struct {
        const char* name;
        bool above;   // an item over the mask in the folder
        const char* shape;
    } cases[] = {{"the folder's top item", false, "Inks(Inks mask,B,A),Paper Ink"},
                 {"under another item", true, "Inks(Top,mask(mask mask,B,A)),Paper Ink"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        MemoryTree t(w, h);
        fillPattern(t.add(&t.root, false, "Paper Ink")->pixels, 0, 0, w, h, 3);
        Node* folder = t.add(&t.root, true, "Inks");
        for (const char* name : {"A", "B"}) {
            Node* ink = t.add(folder, false, name);
            ink->pixels.resize(0, 0, w, h);
            for (size_t i = 0; i < ink->pixels.pixels.size(); i += 4)
                ink->pixels.pixels[i + 1] = 200, ink->pixels.pixels[i + 3] = 255;
        }
        Node* mask = t.add(folder, false, c.above ? "mask" : "Inks mask");
        mask->info.blendMode = 14;
        mask->pixels.resize(0, 0, w, h);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                mask->pixels.row(y)[size_t(x) * 4 + 3] = maskAlpha[x];
        if (c.above) {
            // Over the mask, in the bottom row only.
            Node* top = t.add(folder, false, "Top");
            top->pixels.resize(0, 0, w, 1);
            for (size_t i = 0; i < top->pixels.pixels.size(); i += 4)
                top->pixels.pixels[i] = 90, top->pixels.pixels[i + 3] = 255;
        }
        const std::string p = dir.file("masked.psd");
        ASSERT_TRUE(krPhotoshopFileExporter().savePSDImg(krOS::Filename(p.c_str()), t, nullptr, false));

        int status = 0;
        const std::string peer =
            run("/usr/bin/python3 '" + dataFile("psd_masks.py") + "' '" + p + "' 2>&1", status);
        ASSERT_EQ(status, 0) << peer;
        EXPECT_EQ(peer, "layer " + hexOf("Paper Ink") + " pixel 0 0 132 139 146 153 160 167\nlayer " + hexOf("Inks") +
                            " group " + (c.above ? "0" : "1") + " 0 255 255 127 0 0 0\n");

        // ag-psd finds the mask on the group that holds what it masks.
        if (const std::string ag = agPsdMasks(p); !ag.empty()) {
            EXPECT_EQ(ag, c.above ? "0 " + hexOf("Inks") + " group 0 0\n1 " + hexOf("Top") + " pixel 0 0\n1 " +
                                        hexOf("mask") + " group 1 0\n2 " + hexOf("B") + " pixel 0 0\n2 " +
                                        hexOf("A") + " pixel 0 0\n0 " + hexOf("Paper Ink") + " pixel 0 0\n"
                                  : "0 " + hexOf("Inks") + " group 1 0\n1 " + hexOf("B") + " pixel 0 0\n1 " +
                                        hexOf("A") + " pixel 0 0\n0 " + hexOf("Paper Ink") + " pixel 0 0\n");
        }

        MemoryTree back(w, h);
        bool imported = false;
        krPhotoshopFileImporter().openPSDImage(krOS::Filename(p.c_str()), back, nullptr, 0, imported, nullptr);
        ASSERT_TRUE(imported);
        EXPECT_EQ(MemoryTree::shape(back.root), c.shape);
        const Node& f = *back.root.kids[1];
        const Node& m = c.above ? *f.kids[0]->kids.back() : *f.kids.back();
        EXPECT_EQ(m.info.blendMode, 14);
        for (int32_t x = 0; x < w; ++x)
            EXPECT_EQ(m.pixels.at(x, 1)[3], maskAlpha[x]) << x;
    }
}
