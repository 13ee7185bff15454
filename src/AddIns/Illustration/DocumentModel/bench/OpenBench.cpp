// The page as people have it, 4096 x 4096: a picture of 400 strokes of
// many colours and widths (8 to 160 pixels) over a wash, and 19 paint
// layers above it, each of six strokes 260 pixels wide of its own colour
// from the page's left edge to its right, every stroke with a dry brush's
// grain (thousands of colours, pages that do not compress to nothing);
// saved by the page itself.
//
// The page painted over is the same picture under 19 layers that each
// cover the whole page (OPEN_BENCH_PAGE_OVER names a file of the desktop's
// instead).
//
// Opening it as the desktop program does (every group loaded, every
// layer's stored pixels read and checked) up to the first composite of a
// 1920 x 1080 view at one page pixel per screen pixel and with the page
// fitted to the view, on 1 and on 3 cores, beside one plain read of the
// file's bytes (the floor); each checks the frame's digest. The first save
// of the opened page after a stroke, on 1 and on 3 cores, beside one plain
// write of the file's bytes; each checks the saved file's reopened pixels.
// KR_BENCH_QUICK makes the page 1024 square. OPEN_BENCH_PAGE names a page
// file to open instead, the desktop's own (quillcraft_bench keeps its
// painted page where QUILLCRAFT_BENCH_KEEP_PAINTED says): one file for
// both benchmarks; the frames are checked against its first open then.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <sched.h>
#include <unistd.h>
#include <vector>

#include "AddIns/Illustration/DocumentModel/Canvas.h"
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
#include "RasterEngine/PagedImages/ReducedLevels.h"
#include "RasterEngine/PagedImages/SmartImageCache.h"
#include "RasterEngine/PagedImages/SmartImgPage.h"
#include "RasterEngine/PagedImages/ilSmartImage.h"

namespace paintedopen {
namespace {

using namespace epIllustration;

krString::IString openWide(const std::string& s) { return krString::IString(s.c_str(), krString::UTF8Encoding); }

const bool kQuick = std::getenv("KR_BENCH_QUICK") != nullptr;
const int kSide = kQuick ? 1024 : 4096;
// The picture and the layers above it.
constexpr int kLayers = 20;
constexpr int kPictureStrokes = 400;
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

// A dry brush's grain: a hash of the pixel and the stroke or layer.
uint32_t grainAt(uint32_t x, uint32_t y, uint32_t layer)
{
    uint32_t h = x * 0x9e3779b1u ^ (y + 0x7f4a7c15u) * 0x85ebca6bu ^ layer * 0xc2b2ae35u;
    h ^= h >> 15;
    h *= 0x2c1b3c6du;
    h ^= h >> 12;
    return h;
}

// A band of rows at a time into the layer's pages.
template <class Row> void fillLayerRows(ilSmartImage* image, Row row)
{
    const int rows = 128;
    std::vector<uint32_t> buffer(size_t(kSide) * rows);
    kr::TempReference<ilMemoryImg> band(
        new ilMemoryImg(buffer.data(), int64_t(buffer.size() * 4), ilSize(kSide, rows, 1, 4), ilTypeUChar,
                        ilOrderInterleaved));
    for (int y0 = 0; y0 < kSide; y0 += rows) {
        for (int r = 0; r < rows; ++r)
            row(y0 + r, buffer.data() + size_t(r) * size_t(kSide));
        image->copyTile3D(0, y0, 0, kSide, rows, 1, band.get(), 0, 0, 0, nullptr, 1);
    }
}

uint32_t packPremultiplied(double r, double g, double b, double a)
{
    const auto c = [a](double v) { return uint32_t(std::clamp(v * a, 0.0, 255.0)); };
    return c(r) | c(g) << 8 | c(b) << 16 | uint32_t(std::clamp(a * 255.0, 0.0, 255.0)) << 24;
}

// The picture: a wash, then kPictureStrokes curved strokes of many colours
// and widths, each laid as the coverage of a round brush along its curve
// (the most of any dab, as one stroke is), soft at its edge, with a dry
// brush's streaks.
void paintPicture(ilSmartImage* image)
{
    const double s = kSide / 4096.0;
    std::vector<uint32_t> picture(size_t(kSide) * size_t(kSide));
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            const double t = (x + y) / (2.0 * kSide);
            const double n = double(grainAt(uint32_t(x), uint32_t(y), 99u) & 0xff) / 255.0 - 0.5;
            picture[size_t(y) * size_t(kSide) + size_t(x)] =
                packPremultiplied(246 - 48 * t + 4 * n, 238 - 24 * t + 4 * n, 214 + 12 * t + 4 * n, 1.0);
        }
    std::vector<uint8_t> cover;
    for (int k = 0; k < kPictureStrokes; ++k) {
        const uint32_t g0 = grainAt(uint32_t(k), 17u, 3u), g1 = grainAt(uint32_t(k), 29u, 5u);
        const double x0 = (g0 & 0xfff) * s, y0 = ((g0 >> 12) & 0xfff) * s;
        const double reach = (300 + (g1 & 0x3ff) * 1.4) * s, turn = ((g1 >> 10) & 0x3ff) / 1024.0 * 6.283;
        const double width = (8 + ((g1 >> 20) & 0xff) / 255.0 * 152) * s, radius = std::max(1.0, width / 2);
        const double cx[4] = {x0, x0 + reach * std::cos(turn + 0.8), x0 + reach * std::cos(turn - 0.6),
                              x0 + reach * std::cos(turn)};
        const double cy[4] = {y0, y0 + reach * std::sin(turn + 0.8), y0 + reach * std::sin(turn - 0.6),
                              y0 + reach * std::sin(turn)};
        const double colour[3] = {30 + (g0 >> 24) * 0.85, 30 + ((g1 >> 4) & 0xff) * 0.85,
                                  30 + ((g0 >> 4) & 0xff) * 0.85};
        const double strength = 0.6 + 0.4 * ((g1 >> 28) & 0xf) / 15.0;
        // The stroke's box on the page, and its coverage there.
        const int bx0 = std::max(0, int(std::min({cx[0], cx[1], cx[2], cx[3]}) - radius - 1));
        const int by0 = std::max(0, int(std::min({cy[0], cy[1], cy[2], cy[3]}) - radius - 1));
        const int bx1 = std::min(kSide, int(std::max({cx[0], cx[1], cx[2], cx[3]}) + radius + 2));
        const int by1 = std::min(kSide, int(std::max({cy[0], cy[1], cy[2], cy[3]}) + radius + 2));
        if (bx1 <= bx0 || by1 <= by0)
            continue;
        const int bw = bx1 - bx0, bh = by1 - by0;
        cover.assign(size_t(bw) * size_t(bh), 0);
        // Dabs a quarter of the radius apart along the curve, which is at
        // most about one and a half times its reach.
        const int dabs = std::max(8, int(1.5 * reach / (0.25 * radius)));
        for (int d = 0; d <= dabs; ++d) {
            const double t = d / double(dabs), u = 1 - t;
            const double px = u * u * u * cx[0] + 3 * u * u * t * cx[1] + 3 * u * t * t * cx[2] + t * t * t * cx[3];
            const double py = u * u * u * cy[0] + 3 * u * u * t * cy[1] + 3 * u * t * t * cy[2] + t * t * t * cy[3];
            const int x0d = std::max(bx0, int(px - radius)), x1d = std::min(bx1 - 1, int(px + radius) + 1);
            const int y0d = std::max(by0, int(py - radius)), y1d = std::min(by1 - 1, int(py + radius) + 1);
            for (int y = y0d; y <= y1d; ++y)
                for (int x = x0d; x <= x1d; ++x) {
                    const double r = std::hypot(x - px, y - py) / radius;
                    if (r >= 1)
                        continue;
                    const auto a = uint8_t(std::min(255.0, (1 - r * r) * 2 * 255));
                    uint8_t& c = cover[size_t(y - by0) * size_t(bw) + size_t(x - bx0)];
                    c = std::max(c, a);
                }
        }
        for (int y = by0; y < by1; ++y)
            for (int x = bx0; x < bx1; ++x) {
                const uint8_t c = cover[size_t(y - by0) * size_t(bw) + size_t(x - bx0)];
                if (!c)
                    continue;
                const uint32_t grain = grainAt(uint32_t(x), uint32_t(y), uint32_t(k));
                const double n = double(grain & 0xff) / 255.0 - 0.5;
                const double a = c / 255.0 * strength * (0.8 + 0.2 * double((grain >> 8) & 0x1f) / 31.0);
                uint32_t& p = picture[size_t(y) * size_t(kSide) + size_t(x)];
                const double under[3] = {double(p & 0xff), double((p >> 8) & 0xff), double((p >> 16) & 0xff)};
                p = packPremultiplied(under[0] * (1 - a) + a * (colour[0] + 24 * n),
                                      under[1] * (1 - a) + a * (colour[1] + 24 * n),
                                      under[2] * (1 - a) + a * (colour[2] + 24 * n), 1.0);
            }
    }
    fillLayerRows(image, [&](int y, uint32_t* row) {
        std::copy_n(picture.data() + size_t(y) * size_t(kSide), size_t(kSide), row);
    });
}

// A layer above the picture: six strokes 260 pixels wide of the layer's own
// colour across the whole page, each with a slow wave of its own, the rest
// of the layer clear.
void paintAcross(ilSmartImage* image, int layer)
{
    const double s = kSide / 4096.0;
    constexpr int kStrokes = 6;
    const double band = kSide / double(kStrokes);
    const double shift = band * (0.1 + 0.8 * layer / double(kLayers - 1));
    std::vector<double> centre(size_t(kStrokes) * size_t(kSide));
    for (int k = 0; k < kStrokes; ++k)
        for (int x = 0; x < kSide; ++x)
            centre[size_t(k) * size_t(kSide) + size_t(x)] =
                band * k + shift + 60 * s * std::sin(6.283 * x / kSide * 1.5 + layer + k);
    const uint32_t g = grainAt(uint32_t(layer), 7u, 7u);
    const double colour[3] = {30 + (g & 0xff) * 0.8, 30 + ((g >> 8) & 0xff) * 0.8, 30 + ((g >> 16) & 0xff) * 0.8};
    const double half = 130 * s;
    fillLayerRows(image, [&](int y, uint32_t* row) {
        for (int x = 0; x < kSide; ++x) {
            double a = 0;
            for (int k = 0; k < kStrokes; ++k) {
                const double d = std::abs(y - centre[size_t(k) * size_t(kSide) + size_t(x)]) / half;
                if (d < 1)
                    a = std::max(a, std::min(1.0, (1 - d * d) * 3));
            }
            if (a <= 0) {
                row[x] = 0;
                continue;
            }
            // The bristles leave streaks of more and less paint.
            const uint32_t grain = grainAt(uint32_t(x), uint32_t(y), uint32_t(layer));
            const double n = double(grain & 0xff) / 255.0 - 0.5;
            a *= 0.85 + 0.15 * double((grain >> 8) & 0x1f) / 31.0;
            row[x] = packPremultiplied(colour[0] + 24 * n, colour[1] + 24 * n, colour[2] + 24 * n, a);
        }
    });
}

// A layer of the page painted over: the whole page covered in the layer's
// own colour at a little under half its strength, with the dry brush's
// streaks, so that every layer shows through the ones above it.
void paintOver(ilSmartImage* image, int layer)
{
    const uint32_t g = grainAt(uint32_t(layer), 7u, 7u);
    const double colour[3] = {30 + (g & 0xff) * 0.8, 30 + ((g >> 8) & 0xff) * 0.8, 30 + ((g >> 16) & 0xff) * 0.8};
    fillLayerRows(image, [&](int y, uint32_t* row) {
        for (int x = 0; x < kSide; ++x) {
            const uint32_t grain = grainAt(uint32_t(x), uint32_t(y), uint32_t(layer));
            const double n = double(grain & 0xff) / 255.0 - 0.5;
            const double a = 0.3 + 0.15 * double((grain >> 8) & 0x1f) / 31.0;
            row[x] = packPremultiplied(colour[0] + 24 * n, colour[1] + 24 * n, colour[2] + 24 * n, a);
        }
    });
}

void paintLayer(ilSmartImage* image, int layer, bool over)
{
    if (layer == 0)
        paintPicture(image);
    else if (over)
        paintOver(image, layer);
    else
        paintAcross(image, layer);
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
    // The paint layers an open finds.
    int layers = kLayers;
};

// The page saved: the painted page, or (over) the page painted over, whose
// 19 layers above the picture each cover the whole page.
SavedPainted savePainted(bool over)
{
    benchlayers::startAddIn();
    SavedPainted s;
    const char* given = std::getenv(over ? "OPEN_BENCH_PAGE_OVER" : "OPEN_BENCH_PAGE");
    if (given && *given) {
        s.path = given;
        s.layers = 0;
    } else {
        kr::Reference<Illustration> doc = Illustration::create(2);
        RootLayerGroup* root = doc->getRootLayerGroup();
        doc->setSize(kSide, kSide);
        root->createDefaultLayers(false, false);
        for (int i = 0; i < kLayers; ++i) {
            PaintLayer* layer = PaintLayer::getPaintLayer(root->createPaintLayer(-1, eChannelModeColor));
            paintLayer(ilSmartImage::As_ilSmartImage(layer->getPaintImg()->getWQMImage(false).get()), i, over);
        }
        s.path = openFolder() + (over ? "/painted-over.ils" : "/painted.ils");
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
        if (s.layers == 0)
            s.layers = o.layers;
    }
    if (s.layers <= 0)
        s.path.clear();
    std::FILE* probe = std::fopen(s.path.c_str(), "rb");
    if (probe) {
        std::fseek(probe, 0, SEEK_END);
        s.size = std::ftell(probe);
        std::fclose(probe);
    }
    return s;
}

const SavedPainted& savedPainted(bool over = false)
{
    static const SavedPainted painted = savePainted(false);
    if (!over)
        return painted;
    static const SavedPainted paintedOver = savePainted(true);
    return paintedOver;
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

// The stored pages an open made and the expansions of them it ran, over
// the iterations: `decodes_per_page` is 1 when each page read was
// expanded once.
struct StoredWork {
    int64_t made = 0, expanded = 0;
    int64_t madeAt = 0, expandedAt = 0;
    void start()
    {
        madeAt = StoredPagesMade();
        expandedAt = StoredPagesExpanded();
    }
    void stop()
    {
        made += StoredPagesMade() - madeAt;
        expanded += StoredPagesExpanded() - expandedAt;
    }
    void report(benchmark::State& state) const
    {
        state.counters["decodes_per_page"] = made > 0 ? double(expanded) / double(made) : 0.0;
        state.counters["budget_mb"] = double(SmartImageCache::GetInstance()->MaxBytes() >> 20);
    }
};

// Open to the first composite of the view's area: range 0 is 0 at one page
// pixel per screen pixel, 1 fitted; range 1 the cores the open has.
void paintedOpenToFirstFrame(benchmark::State& state, bool over)
{
    const SavedPainted& saved = savedPainted(over);
    if (saved.path.empty()) {
        state.SkipWithError("the page was not saved");
        return;
    }
    const bool fitted = state.range(0) != 0;
    const CoresHeld cores(int(state.range(1)));
    StoredWork work;
    // The part of each open spent reading the file and its pixels, before
    // the first composition.
    double readMs = 0.0;
    for (auto _ : state) {
        work.start();
        const auto start = std::chrono::steady_clock::now();
        std::unique_ptr<OpenedPage> o = std::make_unique<OpenedPage>(saved.path);
        readMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        const uint64_t digest = o->page && o->pixelsRead ? o->draw(fitted) : 0;
        state.PauseTiming();
        work.stop();
        const bool right = digest != 0 && o->layers == saved.layers && digest == saved.digest[fitted];
        o.reset();
        state.ResumeTiming();
        if (!right) {
            state.SkipWithError("the page opened is not the page saved");
            break;
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * saved.size);
    state.counters["read_ms"] = state.iterations() ? readMs / double(state.iterations()) : 0.0;
    work.report(state);
}

void BM_PaintedOpenToFirstFrame(benchmark::State& state) { paintedOpenToFirstFrame(state, false); }
// The same on the page painted over.
void BM_PaintedOverOpenToFirstFrame(benchmark::State& state) { paintedOpenToFirstFrame(state, true); }

// The open to the first frame of the fitted window as the level road
// draws it: the page composed at the level of the fitted view from its
// layers' outputs. The exact page follows through refinement, timed apart
// (`exact_ms`, from the open) and checked against the saved page's frame.
void paintedOpenToLevelFrame(benchmark::State& state, bool over)
{
    const SavedPainted& saved = savedPainted(over);
    if (saved.path.empty()) {
        state.SkipWithError("the page was not saved");
        return;
    }
    const CoresHeld cores(int(state.range(0)));
    double exactMs = 0.0;
    StoredWork work;
    for (auto _ : state) {
        work.start();
        const auto start = std::chrono::steady_clock::now();
        std::unique_ptr<OpenedPage> o = std::make_unique<OpenedPage>(saved.path);
        bool drawn = false;
        if (o->page && o->pixelsRead) {
            o->view = std::make_unique<PageView>(o->page);
            Canvas* canvas = o->page->getRootLayerGroup()->getCanvas();
            const int w = canvas ? canvas->getSizeX() : 0, h = canvas ? canvas->getSizeY() : 0;
            PageView::Area all;
            all.width = w;
            all.height = h;
            const int level = std::max(
                1, ReducedLevels::heldLevelFor(double(kViewH) / std::max(1, h), 0, PageView::kReducedLevels));
            drawn = o->view->openAtLevel(all, level) && !o->view->reduced().pixels.empty();
        }
        state.PauseTiming();
        bool right = drawn;
        if (drawn) {
            PageView::Area all;
            all.width = o->view->width();
            all.height = o->view->height();
            while (o->view->owes())
                o->view->refine(all, PageView::kPieceMs);
            exactMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            work.stop();
            right = o->layers == saved.layers && frameDigest(*o->view, true) == saved.digest[1];
        }
        o.reset();
        state.ResumeTiming();
        if (!right) {
            state.SkipWithError("the page opened is not the page saved");
            break;
        }
    }
    state.counters["exact_ms"] = state.iterations() ? exactMs / double(state.iterations()) : 0.0;
    work.report(state);
}

void BM_PaintedOpenToLevelFrame(benchmark::State& state) { paintedOpenToLevelFrame(state, false); }
void BM_PaintedOverOpenToLevelFrame(benchmark::State& state) { paintedOpenToLevelFrame(state, true); }

// The floor of the open: one read of the whole file into a buffer made once.
void paintedReadFile(benchmark::State& state, bool over)
{
    const SavedPainted& saved = savedPainted(over);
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

void BM_PaintedReadFile_plain(benchmark::State& state) { paintedReadFile(state, false); }
void BM_PaintedOverReadFile_plain(benchmark::State& state) { paintedReadFile(state, true); }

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
            if (o.page && o.pixelsRead && o.layers == saved.layers) {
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
            ok = again.page && again.pixelsRead && again.layers == saved.layers && before != 0 &&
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

// The floor of the save: one write of the file's bytes to a new file,
// made durable as a save makes its file.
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
        size_t put = out ? std::fwrite(bytes.data(), 1, bytes.size(), out) : 0;
        if (out && (std::fflush(out) != 0 || ::fsync(::fileno(out)) != 0))
            put = 0;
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
using paintedopen::BM_PaintedOverOpenToFirstFrame;
using paintedopen::BM_PaintedOpenToLevelFrame;
using paintedopen::BM_PaintedOverOpenToLevelFrame;
using paintedopen::BM_PaintedOverReadFile_plain;
using paintedopen::BM_PaintedFirstSave;
using paintedopen::BM_PaintedWriteFile_plain;

BENCHMARK(BM_PaintedOpenToFirstFrame)
    ->Args({0, 1})
    ->Args({0, 3})
    ->Args({1, 1})
    ->Args({1, 3})
    ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_PaintedOpenToLevelFrame)->Arg(3)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_PaintedOverOpenToLevelFrame)->Arg(3)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_PaintedReadFile_plain)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_PaintedOverOpenToFirstFrame)
    ->Args({0, 1})
    ->Args({0, 3})
    ->Args({1, 1})
    ->Args({1, 3})
    ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_PaintedOverReadFile_plain)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_PaintedFirstSave)->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_PaintedWriteFile_plain)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
