// A page of 20 paint layers of 4096 x 4096 painted as by hand (six
// zig-zag strokes a layer with a dry brush's grain: thousands of colours,
// pages that do not compress to nothing), saved by the page itself.
//
// Opening it as the desktop program does (every group loaded, every
// layer's stored pixels read and checked) up to the first composite of a
// 1920 x 1080 view at one page pixel per screen pixel and with the page
// fitted to the view, on 1 and on 3 cores, beside one plain read of the
// file's bytes (the floor); each checks the frame's digest. The first save
// of the opened page after a stroke, on 1 and on 3 cores, beside one plain
// write of the file's bytes; each checks the saved file's reopened pixels.
// KR_BENCH_QUICK makes the page 1024 square.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <sched.h>
#include <unistd.h>
#include <vector>

#include "AddIns/Illustration/DocumentModel/Illustration.h"
#include "AddIns/Illustration/DocumentModel/Image.h"
#include "AddIns/Illustration/DocumentModel/PaintLayer.h"
#include "AddIns/Illustration/DocumentModel/RootLayerGroup.h"
#include "AddIns/Illustration/DocumentModel/PageView.h"
#include "AddIns/Illustration/DocumentModel/bench/BenchLayers.h"
#include "Kernel/DataModel/Group.h"
#include "Kernel/Persistence/PFBinIO.h"
#include "Kernel/Persistence/PFContexts.h"
#include "Kernel/Persistence/PFPackage.h"
#include "RasterEngine/ImageGraph/ilMemoryImg.h"
#include "RasterEngine/PagedImages/ilSmartImage.h"

namespace paintedopen {
namespace {

using namespace epIllustration;

krString::IString openWide(const std::string& s) { return krString::IString(s.c_str(), krString::UTF8Encoding); }

const bool kQuick = std::getenv("KR_BENCH_QUICK") != nullptr;
const int kSide = kQuick ? 1024 : 4096;
constexpr int kLayers = 20;
constexpr int kViewW = 1920, kViewH = 1080;

const std::string& openFolder()
{
    struct Folder {
        std::string path;
        Folder()
        {
            char name[] = "/tmp/openbenchXXXXXX";
            const char* made = ::mkdtemp(name);
            path = made ? made : "/tmp";
        }
        ~Folder() { epKernel::PFFileOperations::deleteDirectory(openWide(path)); }
    };
    static Folder folder;
    return folder.path;
}

// A layer painted by hand: six wide zig-zag strokes of the layer's own
// colours over a light wash, with the grain of a dry brush in every pixel
// (thousands of colours; its pages do not compress to nothing).
uint32_t grainAt(uint32_t x, uint32_t y, uint32_t layer)
{
    uint32_t h = x * 0x9e3779b1u ^ (y + 0x7f4a7c15u) * 0x85ebca6bu ^ layer * 0xc2b2ae35u;
    h ^= h >> 15;
    h *= 0x2c1b3c6du;
    h ^= h >> 12;
    return h;
}

void paintLayer(ilSmartImage* image, int layer)
{
    const int rows = 128;
    std::vector<uint32_t> buffer(size_t(kSide) * rows);
    kr::TempReference<ilMemoryImg> band(
        new ilMemoryImg(buffer.data(), int64_t(buffer.size() * 4), ilSize(kSide, rows, 1, 4), ilTypeUChar,
                        ilOrderInterleaved));
    const double s = kSide / 4096.0;
    constexpr int kStrokes = 6;
    // Each stroke's centre line, a column at a time: a zig-zag of its own
    // period and swing.
    std::vector<double> centre(size_t(kStrokes) * size_t(kSide));
    double colour[kStrokes][3];
    for (int k = 0; k < kStrokes; ++k) {
        const double period = (700 + 90 * k + 37 * layer) * s, swing = (260 + 30 * ((k + layer) % 4)) * s;
        const double base = (340 + 640 * k) * s;
        for (int x = 0; x < kSide; ++x) {
            const double t = std::fmod(x / period + 0.13 * k + 0.07 * layer, 1.0);
            centre[size_t(k) * size_t(kSide) + size_t(x)] = base + swing * (std::abs(2 * t - 1) * 2 - 1);
        }
        const uint32_t g = grainAt(uint32_t(k), uint32_t(layer), 7u);
        colour[k][0] = 30 + (g & 0xff) * 0.8;
        colour[k][1] = 30 + ((g >> 8) & 0xff) * 0.8;
        colour[k][2] = 30 + ((g >> 16) & 0xff) * 0.8;
    }
    const double half = 210 * s;
    for (int y0 = 0; y0 < kSide; y0 += rows) {
        for (int r = 0; r < rows; ++r) {
            const int y = y0 + r;
            uint32_t* row = buffer.data() + size_t(r) * size_t(kSide);
            for (int x = 0; x < kSide; ++x) {
                const uint32_t grain = grainAt(uint32_t(x), uint32_t(y), uint32_t(layer));
                const double n = double(grain & 0xff) / 255.0 - 0.5;
                double cr = 236 + 4 * n, cg = 230 + 4 * n, cb = 220 + 4 * n;
                for (int k = 0; k < kStrokes; ++k) {
                    const double d = std::abs(y - centre[size_t(k) * size_t(kSide) + size_t(x)]) / half;
                    if (d >= 1)
                        continue;
                    // Soft at the edges, and the brush's bristles leave
                    // streaks of more and less paint.
                    const double streak = double((grain >> (8 + 3 * k)) & 0x1f) / 31.0;
                    const double a = (1 - d * d) * (0.7 + 0.25 * streak);
                    cr = cr * (1 - a) + a * (colour[k][0] + 24 * n);
                    cg = cg * (1 - a) + a * (colour[k][1] + 24 * n);
                    cb = cb * (1 - a) + a * (colour[k][2] + 24 * n);
                }
                const auto c = [](double v) { return uint32_t(std::clamp(v, 0.0, 255.0)); };
                row[x] = c(cr) | c(cg) << 8 | c(cb) << 16 | 0xffu << 24;
            }
        }
        image->copyTile3D(0, y0, 0, kSide, rows, 1, band.get(), 0, 0, 0, nullptr, 1);
    }
}

bool saveDocument(epKernel::Document* doc, const std::string& path)
{
    doc->setFilename(openWide(path));
    doc->setNeedSave(true);
    doc->setDirtyPersistence(true, true);
    return doc->save(false, false);
}

// The digest of what a 1920 x 1080 window shows of the picture: its top
// left corner at one page pixel per screen pixel, or the whole picture
// fitted into the window's height (the nearest pixel of each screen
// pixel). 0 when nothing was drawn or every pixel is the same.
uint64_t frameDigest(const PageView& view, bool fitted)
{
    const uint32_t* pixels = view.pixels();
    const int w = view.width(), h = view.height();
    if (!pixels || w <= 0 || h <= 0)
        return 0;
    const double step = fitted ? double(h) / kViewH : 1.0;
    const int cols = std::min(kViewW, int(w / step)), rows = std::min(kViewH, int(h / step));
    uint64_t digest = 1469598103934665603ull ^ uint64_t(cols) << 32 ^ uint64_t(rows);
    bool varied = false;
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < cols; ++x) {
            const uint32_t v = pixels[size_t(int(y * step)) * size_t(w) + size_t(int(x * step))];
            varied = varied || v != pixels[0];
            digest = (digest ^ v) * 1099511628211ull;
        }
    return varied ? digest : 0;
}

// The page opened as the desktop program opens a file.
struct OpenedPage {
    kr::Reference<epKernel::IPFReader> reader;
    std::unique_ptr<epKernel::IPFReaderContext> context;
    kr::Reference<epKernel::Document> doc;
    Illustration* page = nullptr;
    int layers = 0;
    bool pixelsRead = false;
    explicit OpenedPage(const std::string& path)
    {
        reader = epKernel::PFReaderFactory::getPFReader(openWide(path));
        if (reader.isNull())
            return;
        context = std::make_unique<epKernel::IPFReaderContext>(reader.get());
        context->setNormallyLoadingFile(true);
        doc = reader->read(true);
        if (doc.isNull())
            return;
        kr::vector<epKernel::Entity*> members;
        doc->getAllMembers(members);
        for (epKernel::Entity* member : members)
            if (auto* group = dynamic_cast<epKernel::Group*>(member))
                if (group->getLoadStatus() == epKernel::Group::eSummaryOnly && !doc->load(group))
                    return;
        page = Illustration::getAsIllustration(doc.get());
        RootLayerGroup* root = page ? page->getRootLayerGroup() : nullptr;
        if (!root)
            return;
        krString::IString damaged;
        pixelsRead = root->loadStoredPixels(damaged);
        root->rebuildOptimizer(true);
        for (epKernel::Instance* instance : root->getChildren(false, true))
            if (PaintLayer::getPaintLayer(instance))
                ++layers;
    }
    // The first frame, as the desktop program's window draws it; its
    // digest.
    uint64_t draw(bool fitted)
    {
        view = std::make_unique<PageView>(page);
        view->update();
        return frameDigest(*view, fitted);
    }
    std::unique_ptr<PageView> view;
};

struct SavedPainted {
    std::string path;
    uint64_t digest[2] = {0, 0};
    int64_t size = 0;
};

const SavedPainted& savedPainted()
{
    static const SavedPainted saved = [] {
        benchlayers::startAddIn();
        SavedPainted s;
        {
            kr::Reference<Illustration> doc = Illustration::create(2);
            RootLayerGroup* root = doc->getRootLayerGroup();
            doc->setSize(kSide, kSide);
            root->createDefaultLayers(false, false);
            for (int i = 0; i < kLayers; ++i) {
                PaintLayer* layer = PaintLayer::getPaintLayer(root->createPaintLayer(-1, eChannelModeColor));
                // Layers blend over each other: each a little see-through.
                layer->setOpacity(0.6f);
                paintLayer(ilSmartImage::As_ilSmartImage(layer->getPaintImg()->getWQMImage(false).get()), i);
            }
            s.path = openFolder() + "/painted.ils";
            if (!saveDocument(doc.get(), s.path))
                s.path.clear();
        }
        if (s.path.empty())
            return s;
        // The reference digests come from an open that draws nothing else.
        for (int fitted = 0; fitted < 2; ++fitted) {
            OpenedPage o(s.path);
            if (o.page)
                s.digest[fitted] = o.draw(fitted != 0);
        }
        std::FILE* probe = std::fopen(s.path.c_str(), "rb");
        if (probe) {
            std::fseek(probe, 0, SEEK_END);
            s.size = std::ftell(probe);
            std::fclose(probe);
        }
        return s;
    }();
    return saved;
}

// The process held to its first `cores` processors while this lives, as
// taskset holds a program; the threads it starts meanwhile inherit it.
class CoresHeld {
public:
    explicit CoresHeld(int cores)
    {
        if (cores <= 0 || ::sched_getaffinity(0, sizeof m_before, &m_before) != 0)
            return;
        cpu_set_t only;
        CPU_ZERO(&only);
        for (int c = 0, n = 0; c < CPU_SETSIZE && n < cores; ++c)
            if (CPU_ISSET(c, &m_before)) {
                CPU_SET(c, &only);
                ++n;
            }
        m_held = ::sched_setaffinity(0, sizeof only, &only) == 0;
    }
    ~CoresHeld()
    {
        if (m_held)
            ::sched_setaffinity(0, sizeof m_before, &m_before);
    }
    CoresHeld(const CoresHeld&) = delete;
    CoresHeld& operator=(const CoresHeld&) = delete;

private:
    cpu_set_t m_before;
    bool m_held = false;
};

// Open to the first composite of the view's area: range 0 is 0 at one page
// pixel per screen pixel, 1 fitted; range 1 the cores the open has.
void BM_PaintedOpenToFirstFrame(benchmark::State& state)
{
    const SavedPainted& saved = savedPainted();
    if (saved.path.empty()) {
        state.SkipWithError("the page was not saved");
        return;
    }
    const bool fitted = state.range(0) != 0;
    const CoresHeld cores(int(state.range(1)));
    for (auto _ : state) {
        std::unique_ptr<OpenedPage> o = std::make_unique<OpenedPage>(saved.path);
        const uint64_t digest = o->page && o->pixelsRead ? o->draw(fitted) : 0;
        state.PauseTiming();
        const bool right = digest != 0 && o->layers == kLayers && digest == saved.digest[fitted];
        o.reset();
        state.ResumeTiming();
        if (!right) {
            state.SkipWithError("the page opened is not the page saved");
            break;
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * saved.size);
}

// The floor of the open: one read of the whole file into a buffer made once.
void BM_PaintedReadFile_plain(benchmark::State& state)
{
    const SavedPainted& saved = savedPainted();
    if (saved.path.empty() || saved.size <= 0) {
        state.SkipWithError("the page was not saved");
        return;
    }
    std::unique_ptr<char[]> buffer(new char[size_t(saved.size)]);
    for (auto _ : state) {
        std::FILE* in = std::fopen(saved.path.c_str(), "rb");
        const size_t got = in ? std::fread(buffer.get(), 1, size_t(saved.size), in) : 0;
        if (in)
            std::fclose(in);
        benchmark::DoNotOptimize(got);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * saved.size);
}

// A stroke across the page on the top layer: a band of the stroke's
// colour over the whole width, near the top of the picture (canvas rows
// count from the bottom).
void strokeAcross(Illustration* page)
{
    const unsigned char colour[4] = {10, 20, 30, 255};
    // The layers come topmost first.
    PaintLayer* top = nullptr;
    for (epKernel::Instance* instance : page->getRootLayerGroup()->getChildren(false, true))
        if (PaintLayer* layer = PaintLayer::getPaintLayer(instance); layer && !top)
            top = layer;
    if (!top)
        return;
    Image* image = top->getPaintImg();
    const ilTile band(0, kSide - kSide / 5, 0, kSide, 48, 1);
    image->getWQMImage(true)->fillTile(band.x, band.y, band.nx, band.ny, colour);
    image->addDamageTile(ilTileManager(band));
    image->setDirtyPersistence(true);
}

// The first save of the opened page under a new name after one stroke, as
// a user saves after a first touch; range 0 the cores the save has. The
// saved file opens to the page as it was drawn before the save.
void BM_PaintedFirstSave(benchmark::State& state)
{
    const SavedPainted& saved = savedPainted();
    if (saved.path.empty()) {
        state.SkipWithError("the page was not saved");
        return;
    }
    const std::string target = openFolder() + "/saved-again.ils";
    for (auto _ : state) {
        state.PauseTiming();
        bool ok = false;
        uint64_t before = 0;
        {
            OpenedPage o(saved.path);
            if (o.page && o.pixelsRead && o.layers == kLayers) {
                strokeAcross(o.page);
                before = o.draw(false);
                const CoresHeld cores(int(state.range(0)));
                state.ResumeTiming();
                ok = o.doc->saveAs(openWide(target), true);
                state.PauseTiming();
            }
        }
        if (ok) {
            OpenedPage again(target);
            ok = again.page && again.pixelsRead && again.layers == kLayers && before != 0 &&
                 before != saved.digest[0] && again.draw(false) == before;
        }
        ::unlink(target.c_str());
        state.ResumeTiming();
        if (!ok) {
            state.SkipWithError("the save failed or does not open to the page saved");
            break;
        }
    }
}

// The floor of the save: one write of the file's bytes to a new file.
void BM_PaintedWriteFile_plain(benchmark::State& state)
{
    const SavedPainted& saved = savedPainted();
    if (saved.path.empty() || saved.size <= 0) {
        state.SkipWithError("the page was not saved");
        return;
    }
    std::vector<char> bytes(size_t(saved.size));
    if (std::FILE* in = std::fopen(saved.path.c_str(), "rb")) {
        const size_t got = std::fread(bytes.data(), 1, bytes.size(), in);
        std::fclose(in);
        benchmark::DoNotOptimize(got);
    }
    const std::string target = openFolder() + "/plain-write.ils";
    for (auto _ : state) {
        std::FILE* out = std::fopen(target.c_str(), "wb");
        const size_t put = out ? std::fwrite(bytes.data(), 1, bytes.size(), out) : 0;
        if (out)
            std::fclose(out);
        state.PauseTiming();
        ::unlink(target.c_str());
        state.ResumeTiming();
        if (put != bytes.size()) {
            state.SkipWithError("write failed");
            break;
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * saved.size);
}

}  // namespace
}  // namespace paintedopen

using paintedopen::BM_PaintedOpenToFirstFrame;
using paintedopen::BM_PaintedReadFile_plain;
using paintedopen::BM_PaintedFirstSave;
using paintedopen::BM_PaintedWriteFile_plain;

BENCHMARK(BM_PaintedOpenToFirstFrame)
    ->Args({0, 1})
    ->Args({0, 3})
    ->Args({1, 1})
    ->Args({1, 3})
    ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_PaintedReadFile_plain)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_PaintedFirstSave)->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_PaintedWriteFile_plain)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
