// A layer tree in memory that the layered formats read from and write
// into, and helpers to run the outside readers.
#pragma once

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "AddIns/Illustration/Exchange/LayerTree.h"

namespace xtest {

using namespace epIllustration;

// One item of the tree, either a folder or a layer. A node owns its children through unique_ptr,
// so a raw Node* handed out as a LayerNodeRef stays good while kids grows or shifts, and only
// until the node itself is destroyed. The parent pointer owns nothing.
struct Node {
    bool folder = false;
    LayerItemInfo info;
    LayerRaster pixels;
    Node* parent = nullptr;
    std::vector<std::unique_ptr<Node>> kids;   // bottom first
};

// Serves as both ends of a transfer: a writer walks it through children, background, render and
// composite, and a reader fills it through createFolder and createPaintLayer. A test can therefore
// build one tree, send it through a format and compare what arrives in a second tree.
class MemoryTree : public LayerTreeSource, public LayerTreeTarget {
public:
    MemoryTree(int32_t w, int32_t h) : m_w(w), m_h(h) { root.folder = true; }

    Node root;
    std::unique_ptr<Node> backgroundNode;
    int32_t canvasWidth() const override { return m_w; }
    int32_t canvasHeight() const override { return m_h; }

    // A null reference stands for the root, so a caller can start at the top of the tree without
    // being given a node.
    Node* folderOf(LayerNodeRef ref) { return ref ? static_cast<Node*>(ref) : &root; }
    const Node* folderOf(LayerNodeRef ref) const { return ref ? static_cast<const Node*>(ref) : &root; }

    // Adds an item on top of the folder's children.
    Node* add(Node* folder, bool isFolder, const char* name)
    {
        auto n = std::make_unique<Node>();
        n->folder = isFolder;
        n->info.name = krString::IString(name, krString::UTF8Encoding);
        n->parent = folder;
        Node* raw = n.get();
        folder->kids.push_back(std::move(n));
        return raw;
    }

    // Storage runs bottom first but the list returned runs top first. The order field is filled
    // from the current index, whatever the node's stored info says: three children come back with
    // orders 2, 1, 0.
    std::vector<Child> children(LayerNodeRef folder) const override
    {
        std::vector<Child> out;
        const Node* f = folderOf(folder);
        // The index is unsigned, so it is tested before it is decremented; an empty folder then
        // ends the loop at once instead of wrapping.
        for (size_t i = f->kids.size(); i-- > 0;) {
            Child c;
            c.node = f->kids[i].get();
            c.folder = f->kids[i]->folder;
            c.info = f->kids[i]->info;
            c.info.order = int32_t(i);
            out.push_back(c);
        }
        return out;
    }
    bool background(Child& out) const override
    {
        if (!backgroundNode)
            return false;
        out.node = backgroundNode.get();
        out.folder = false;
        out.info = backgroundNode->info;
        return true;
    }
    bool render(LayerNodeRef node, LayerRaster& out) override
    {
        const Node* n = static_cast<const Node*>(node);
        // A folder holds no pixels of its own, so it yields a raster of the canvas size with
        // nothing drawn into it.
        if (n->folder) {
            out.resize(0, 0, m_w, m_h);
            return true;
        }
        out = n->pixels;
        return true;
    }
    // Normal-mode OVER of the visible layers, premultiplied.
    bool composite(LayerRaster& out) override
    {
        out.resize(0, 0, m_w, m_h);
        if (backgroundNode && backgroundNode->info.visible)
            over(out, *backgroundNode);
        overChildren(out, root);
        return true;
    }

    LayerNodeRef createPaintLayer(LayerNodeRef folder, const LayerItemInfo& info, const LayerRaster& image,
                                  bool centre) override
    {
        Node* f = folderOf(folder);
        auto n = std::make_unique<Node>();
        n->info = info;
        n->pixels = image;
        // Centring replaces only the offset; the pixels stay as given. On a canvas 6 wide an image
        // of 4 lands at x 1, and an image of 9 at -1, because the division of -3 by 2 goes toward
        // zero.
        if (centre) {
            n->pixels.x = (m_w - image.width) / 2;
            n->pixels.y = (m_h - image.height) / 2;
        }
        n->parent = f;
        // info.order is the wanted index counted from the bottom, the same scale that children and
        // orderOf report.
        return insert(f, std::move(n), info.order);
    }
    LayerNodeRef createFolder(LayerNodeRef folder, const LayerItemInfo& info) override
    {
        Node* f = folderOf(folder);
        auto n = std::make_unique<Node>();
        n->folder = true;
        n->info = info;
        n->parent = f;
        return insert(f, std::move(n), info.order);
    }
    int32_t orderOf(LayerNodeRef folder, LayerNodeRef item) const override
    {
        const Node* f = folderOf(folder);
        // Only direct children are searched; an item deeper down, or in another folder, gives -1.
        for (size_t i = 0; i < f->kids.size(); ++i)
            if (f->kids[i].get() == item)
                return int32_t(i);
        return -1;
    }

    // "name(child,child)" from the top, for comparing structure.
    static std::string shape(const Node& f)
    {
        std::string s;
        // Goes from the last child to the first, so the text reads from the top down. An empty
        // folder still shows its brackets, which tells it apart from a layer of the same name.
        for (size_t i = f.kids.size(); i-- > 0;) {
            if (!s.empty())
                s += ",";
            s += f.kids[i]->info.name.asUTF8();
            if (f.kids[i]->folder) {
                s += '(';
                s += shape(*f.kids[i]);
                s += ')';
            }
        }
        return s;
    }

private:
    // A negative order, or one at or past the end, puts the item on top. Otherwise it takes that
    // index and moves the items from there on up by one: order 0 puts it below all its siblings.
    // The raw pointer is taken before the move, which empties n.
    Node* insert(Node* f, std::unique_ptr<Node> n, int32_t order)
    {
        Node* raw = n.get();
        if (order < 0 || size_t(order) >= f->kids.size())
            f->kids.push_back(std::move(n));
        else
            f->kids.insert(f->kids.begin() + order, std::move(n));
        return raw;
    }
    // Blends one layer over the whole canvas. Because the colours are premultiplied, all four
    // channels share one formula. Source alpha 255 at opacity 0.5 gives 128; over an opaque 255
    // the rest is (255 * 127 + 127) / 255 = 127, and the sum is 255 again.
    void over(LayerRaster& dst, const Node& n)
    {
        for (int32_t y = 0; y < m_h; ++y)
            for (int32_t x = 0; x < m_w; ++x) {
                const uint8_t* s = n.pixels.at(x, y);
                uint8_t* d = dst.row(y) + size_t(x) * 4;
                const unsigned a = unsigned(s[3] * n.info.opacity + 0.5f);
                for (int k = 0; k < 4; ++k) {
                    const unsigned sv = unsigned(s[k] * n.info.opacity + 0.5f);
                    d[k] = uint8_t(sv + (d[k] * (255u - a) + 127u) / 255u);
                }
            }
    }
    void overChildren(LayerRaster& dst, const Node& f)
    {
        // Bottom first is also painting order, so later items cover earlier ones. A hidden folder
        // hides everything in it, and a visible one adds no blending step of its own: its children
        // go straight onto the same raster.
        for (const auto& k : f.kids) {
            if (!k->info.visible)
                continue;
            if (k->folder)
                overChildren(dst, *k);
            else
                over(dst, *k);
        }
    }
    int32_t m_w, m_h;
};

// A premultiplied pixel pattern that depends on the position and a seed.
inline void fillPattern(LayerRaster& r, int32_t x, int32_t y, int32_t w, int32_t h, unsigned seed)
{
    r.resize(x, y, w, h);
    for (int32_t j = 0; j < h; ++j)
        for (int32_t i = 0; i < w; ++i) {
            uint8_t* p = r.row(j) + size_t(i) * 4;
            // Alpha comes first because it bounds the colours: taking them modulo a + 1 keeps each
            // at or below alpha, as premultiplied pixels must be. At position 0,0 with seed 1
            // alpha is 31 and the colours are 1, 12 and 23.
            const unsigned a = (unsigned(i * 7 + j * 13) + seed * 31u) % 256u;
            p[3] = uint8_t(a);
            for (int k = 0; k < 3; ++k)
                p[k] = uint8_t(a ? (unsigned(i * 3 + j * 5 + k * 11) + seed) % (a + 1) : 0);
        }
}

// A folder that is removed with everything in it.
struct TempDir {
    std::filesystem::path path;
    TempDir()
    {
        char name[] = "/tmp/kr-exchange-XXXXXX";
        if (mkdtemp(name))
            path = name;
    }
    ~TempDir()
    {
        // The error code form reports a failed removal in ec instead of throwing a filesystem
        // error out of the destructor.
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    std::string file(const char* name) const { return (path / name).string(); }
};

// A command's standard output; its exit status in `status`.
// Lets this process map `more` bytes beyond what it has mapped now: a
// reader that allocates what a file claims rather than what it holds fails
// under it.
inline void limitAddressSpaceGrowth(uint64_t more)
{
    // The first number in statm is the mapped size in pages. With pages of 4096 bytes, 1000 pages
    // and 1000000 more bytes give a limit of 5096000.
    unsigned long long pages = 0;
    FILE* f = std::fopen("/proc/self/statm", "r");
    if (!f || std::fscanf(f, "%llu", &pages) != 1)
        std::_Exit(3);
    std::fclose(f);
    rlimit l{};
    getrlimit(RLIMIT_AS, &l);
    const rlim_t want = rlim_t(pages * uint64_t(sysconf(_SC_PAGESIZE)) + more);
    // Only the soft limit moves, and never above the hard one, which setrlimit would refuse. It
    // holds for the rest of the process and passes to its children. Exit codes 3 and 4 tell a
    // failed measurement from a failed setting.
    l.rlim_cur = l.rlim_max == RLIM_INFINITY ? want : std::min(want, l.rlim_max);
    if (setrlimit(RLIMIT_AS, &l) != 0)
        std::_Exit(4);
}

// The command goes through the shell, and its error output is not collected. The status is what
// pclose returns, a wait status: 0 is success, but on Linux an exit code of 1 shows as 256. It is
// -1 if the pipe could not be opened.
inline std::string run(const std::string& cmd, int& status)
{
    std::string out;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) {
        status = -1;
        return out;
    }
    char buf[65536];
    size_t n;
    // Reads to the end before pclose, so the command can finish writing. Appending by count keeps
    // zero bytes in the output.
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    status = pclose(p);
    return out;
}

// A file that cannot be opened gives an empty string, the same as an empty file.
inline std::string fileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Falls back to the current directory when the variable is not set.
inline std::string dataFile(const char* name)
{
    const char* d = std::getenv("KR_TEST_DATA_DIR");
    return std::string(d ? d : ".") + "/" + name;
}

// True only when the interpreter starts and the import succeeds; either failure makes the result
// non-zero.
inline bool havePsdTools()
{
    return std::system("/usr/bin/python3 -c 'import psd_tools' >/dev/null 2>&1") == 0;
}

inline std::string hexOf(const std::string& s)
{
    static const char* digits = "0123456789abcdef";
    std::string out;
    // The bytes are taken as unsigned so that those from 128 up do not become negative indices.
    // Byte 79 gives "4f"; empty input gives "-", so the result is never empty.
    for (unsigned char c : s) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out.empty() ? "-" : out;
}

}  // namespace xtest
