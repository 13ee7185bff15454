// GIMP in batch mode opens a written layered document with its tree,
// names, visibility, opacity and pixels, and the document GIMP saves back
// (RLE, with its groups) imports here with the pixels psd-tools reads.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "AddIns/Illustration/Exchange/PhotoshopExporter.h"
#include "AddIns/Illustration/Exchange/PhotoshopImporter.h"
#include "ExchangeTestSupport.h"

using namespace xtest;

namespace {

// One line per item, depth first, top first: depth, group flag, opacity,
// visibility, offsets, size, name; then for a layer a line of RGBA values.
std::string gimpTreeScript(const std::string& in, const std::string& dump, const std::string& out)
{
    // Builds a Scheme script that loads the document, dumps it and then saves it. The dump
    // function calls itself on a group's children with the depth raised by one. A pixel with fewer
    // than four channels is filled up with 255, so a layer without alpha reads as opaque. The
    // final quit ends GIMP, which lets the waiting test go on.
    std::ostringstream s;
    s << "(define (kr-dump port items depth)\n"
      << "  (let loop ((i 0))\n"
      << "    (when (< i (vector-length items))\n"
      << "      (let* ((l (vector-ref items i)) (g (car (gimp-item-is-group l)))\n"
      << "             (w (car (gimp-drawable-width l))) (h (car (gimp-drawable-height l)))\n"
      << "             (o (gimp-drawable-offsets l)))\n"
      << "        (display depth port) (display \" \" port) (display g port) (display \" \" port)\n"
      << "        (display (car (gimp-layer-get-opacity l)) port) (display \" \" port)\n"
      << "        (display (car (gimp-item-get-visible l)) port) (display \" \" port)\n"
      << "        (display (car o) port) (display \" \" port) (display (cadr o) port) (display \" \" port)\n"
      << "        (display w port) (display \" \" port) (display h port) (display \" \" port)\n"
      << "        (display (car (gimp-item-get-name l)) port) (newline port)\n"
      << "        (if (= g 1)\n"
      << "          (kr-dump port (cadr (gimp-item-get-children l)) (+ depth 1))\n"
      << "          (begin\n"
      << "            (let yl ((y 0)) (when (< y h)\n"
      << "              (let xl ((x 0)) (when (< x w)\n"
      << "                (let ((p (cadr (gimp-drawable-get-pixel l x y))))\n"
      << "                  (let cl ((c 0)) (when (< c 4)\n"
      << "                    (display (if (< c (vector-length p)) (vector-ref p c) 255) port)\n"
      << "                    (display \" \" port) (cl (+ c 1)))))\n"
      << "                (xl (+ x 1))))\n"
      << "              (yl (+ y 1))))\n"
      << "            (newline port))))\n"
      << "      (loop (+ i 1)))))\n"
      << "(let* ((image (car (gimp-file-load RUN-NONINTERACTIVE \"" << in << "\" \"" << in << "\")))\n"
      << "       (layers (cadr (gimp-image-get-layers image)))\n"
      << "       (port (open-output-file \"" << dump << "\")))\n"
      << "  (kr-dump port layers 0)\n"
      << "  (close-output-port port)\n"
      << "  (file-psd-save RUN-NONINTERACTIVE image (vector-ref layers 0) \"" << out << "\" \"" << out
      << "\" 1 0))\n"
      << "(gimp-quit 0)\n";
    return s.str();
}

// One item as GIMP reports it: opacity in percent, offsets from the top left corner of the canvas.
// The pixels stay empty for a group.
struct GimpItem {
    int depth = 0, group = 0, visible = 0, x = 0, y = 0, w = 0, h = 0;
    double opacity = 0;
    std::string name;
    std::vector<int> pixels;
};

// Reads back what the script wrote. The line "1 0 100 0 1 1 3 2 inner" is a hidden layer at depth
// 1, offset 1,1, size 3 by 2.
std::vector<GimpItem> parseTree(const std::string& path)
{
    std::vector<GimpItem> out;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        GimpItem g;
        std::istringstream l(line);
        l >> g.depth >> g.group >> g.opacity >> g.visible >> g.x >> g.y >> g.w >> g.h;
        // The name is the rest of the line, so it may contain blanks; only the one blank that
        // separates it from the height is dropped.
        std::getline(l, g.name);
        if (!g.name.empty() && g.name[0] == ' ')
            g.name.erase(0, 1);
        // Only a layer has a second line. Testing the group flag first matters: reading a line for
        // a group would swallow the item after it.
        if (!g.group && std::getline(in, line)) {
            std::istringstream ps(line);
            int v;
            while (ps >> v)
                g.pixels.push_back(v);
        }
        out.push_back(g);
    }
    return out;
}

}  // namespace

TEST(PhotoshopGimpPeer, OpensTheTreeAndItsSaveImportsBack)
{
    // GIMP is an outside program, so the test is skipped rather than failed where it is not there.
    if (access("/usr/bin/gimp", X_OK) != 0)
        GTEST_SKIP() << "gimp is not installed";
    TempDir dir;
    MemoryTree t(6, 4);
    Node* bottom = t.add(&t.root, false, "bottom");
    Node* g = t.add(&t.root, true, "group");
    Node* inner = t.add(g, false, "inner");
    Node* top = t.add(&t.root, false, "top");
    // The rasters differ in place and size: bottom fills the canvas, while inner and top cover
    // part of it, so offsets are tested as well as pixels.
    fillPattern(bottom->pixels, 0, 0, 6, 4, 1);
    fillPattern(inner->pixels, 1, 1, 3, 2, 2);
    fillPattern(top->pixels, 2, 0, 4, 4, 3);
    // Opaque where GIMP is compared, so that its straight colour is exact.
    for (Node* n : {bottom, inner, top})
        for (size_t i = 3; i < n->pixels.pixels.size(); i += 4) {
            // Index i stands on the alpha byte and the three colours lie just before it. The first
            // pixel becomes 21, 9, 252. Larger products wrap to a byte: i = 95 gives 665, stored
            // as 153. With alpha 255, premultiplied and straight colour are the same number.
            n->pixels.pixels[i - 3] = uint8_t(i * 7);
            n->pixels.pixels[i - 2] = uint8_t(i * 3);
            n->pixels.pixels[i - 1] = uint8_t(255 - i);
            n->pixels.pixels[i] = 255;
        }
    top->info.opacity = 0.5f;
    inner->info.visible = false;
    const std::string ours = dir.file("ours.psd");
    ASSERT_TRUE(krPhotoshopFileExporter().savePSDImg(krOS::Filename(ours.c_str()), t, nullptr, false));

    const std::string script = dir.file("run.scm"), dump = dir.file("dump.txt"), saved = dir.file("gimp.psd");
    std::ofstream(script) << gimpTreeScript(ours, dump, saved);
    // HOME and the configuration directory point into the temporary folder, so the user's own
    // settings neither affect the run nor are changed by it. The script comes in on standard
    // input, the timeout ends a GIMP that hangs, and the log is kept to be shown on failure.
    const std::string cmd = "cd '" + dir.path.string() + "' && HOME='" + dir.path.string() + "' XDG_CONFIG_HOME='" +
                            dir.path.string() + "/cfg' timeout 300 gimp -i -d -f -b - < '" + script + "' > '" +
                            dir.file("gimp.log") + "' 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << fileBytes(dir.file("gimp.log"));

    const std::vector<GimpItem> seen = parseTree(dump);
    // The loops below index four items, so a different count has to stop the test here.
    ASSERT_EQ(seen.size(), 4u) << fileBytes(dump);
    // In the order of the dump, top first and a group before its children. The opacity of 0.5 is
    // stored as a byte, 128, and comes back as 128 * 100 / 255, about 50.196 and not 50. The group
    // has no node because it has no pixels to compare.
    const struct {
        int depth, group;
        const char* name;
        int visible;
        double opacity;
        const Node* node;
    } want[] = {{0, 0, "top", 1, 12800.0 / 255.0, top}, {0, 1, "group", 1, 100, nullptr},
                {1, 0, "inner", 0, 100, inner}, {0, 0, "bottom", 1, 100, bottom}};
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(want[i].name);
        EXPECT_EQ(seen[i].depth, want[i].depth);
        EXPECT_EQ(seen[i].group, want[i].group);
        EXPECT_EQ(seen[i].name, want[i].name);
        EXPECT_EQ(seen[i].visible, want[i].visible);
        EXPECT_NEAR(seen[i].opacity, want[i].opacity, 1e-6);
        if (!want[i].node)
            continue;
        // GIMP trims nothing here: the layers are canvas-sized, rows from the top.
        ASSERT_EQ(seen[i].pixels.size(), size_t(seen[i].w) * seen[i].h * 4);
        for (int y = 0; y < seen[i].h; ++y)
            for (int x = 0; x < seen[i].w; ++x) {
                // GIMP counts rows from the top and the raster from the bottom, so y is flipped on
                // the canvas height of 4. For inner, at offset 1, row 0 gives 4 - 1 - 1 = 2, the
                // upper of its rows 1 and 2.
                const int cx = seen[i].x + x, cy = 4 - 1 - (seen[i].y + y);
                const uint8_t* p = want[i].node->pixels.at(cx, cy);
                // A layer from GIMP may be larger than the raster that was sent; whatever lies
                // around the original rectangle must be transparent.
                const bool inside = cx >= want[i].node->pixels.x && cy >= want[i].node->pixels.y &&
                                    cx < want[i].node->pixels.x + want[i].node->pixels.width &&
                                    cy < want[i].node->pixels.y + want[i].node->pixels.height;
                const size_t at = (size_t(y) * size_t(seen[i].w) + size_t(x)) * 4;
                EXPECT_EQ(seen[i].pixels[at + 3], inside ? 255 : 0) << cx << "," << cy;
                // Colours are compared only inside, since a fully transparent pixel has no
                // meaningful colour.
                if (inside) {
                    for (int k = 0; k < 3; ++k)
                        EXPECT_EQ(seen[i].pixels[at + size_t(k)], p[k]) << cx << "," << cy;
                }
            }
    }

    // GIMP's own document comes back as the same tree with the same pixels.
    MemoryTree back(6, 4);
    bool imported = false;
    krPhotoshopFileImporter().openPSDImage(krOS::Filename(saved.c_str()), back, nullptr, 0, imported, nullptr);
    ASSERT_TRUE(imported);
    EXPECT_EQ(MemoryTree::shape(back.root), "top,group(inner),bottom");
    // Children are stored bottom first, the reverse of the shape text: index 2 is top, 1 the group
    // and 0 bottom. The list of sent nodes follows the same order.
    const Node* got[] = {back.root.kids[2].get(), back.root.kids[1]->kids[0].get(), back.root.kids[0].get()};
    const Node* sent[] = {top, inner, bottom};
    for (size_t i = 0; i < 3; ++i)
        for (int32_t y = 0; y < 4; ++y)
            for (int32_t x = 0; x < 6; ++x)
                for (int k = 0; k < 4; ++k) {
                    // Walks the whole canvas rather than the imported rectangle, which may differ
                    // from the one sent. All four channels must be zero outside the original. The
                    // half opacity of top belongs to its info, so its pixels are expected back at
                    // full strength, and the hidden inner must bring its pixels too.
                    const bool inside = x >= sent[i]->pixels.x && y >= sent[i]->pixels.y &&
                                        x < sent[i]->pixels.x + sent[i]->pixels.width &&
                                        y < sent[i]->pixels.y + sent[i]->pixels.height;
                    EXPECT_EQ(got[i]->pixels.at(x, y)[k], inside ? sent[i]->pixels.at(x, y)[k] : 0)
                        << i << " " << x << "," << y;
                }
}
