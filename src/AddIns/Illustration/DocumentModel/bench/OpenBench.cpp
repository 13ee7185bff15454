// A page of 20 painted paint layers of 4096 x 4096 (six soft strokes a
// layer over most of its area, so that its pages compress as painted ones
// do), saved by the page itself.
//
// Opening it as the desktop program does (every group loaded, every
// layer's stored pixels read and checked) up to the first composite of a
// 1920 x 1080 view at one page pixel per screen pixel and with the page
// fitted to the view, beside one plain read of the file's bytes (the
// floor). The first save of the opened page, beside one plain write of the
// file's bytes. KR_BENCH_QUICK makes the page 1024 square.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "AddIns/Illustration/DocumentModel/Illustration.h"
#include "AddIns/Illustration/DocumentModel/Image.h"
#include "AddIns/Illustration/DocumentModel/PaintLayer.h"
#include "AddIns/Illustration/DocumentModel/RootLayerGroup.h"
#include "AddIns/Illustration/DocumentModel/ScreenspaceDimensions.h"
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

// Six wide soft strokes across the layer, each a band along a wave whose
// colour drifts slowly along it and fades at its edges, over a light wash.
void paintLayer(ilSmartImage* image, int layer)
{
    const int rows = 128;
    std::vector<uint32_t> buffer(size_t(kSide) * rows);
    kr::TempReference<ilMemoryImg> band(
        new ilMemoryImg(buffer.data(), int64_t(buffer.size() * 4), ilSize(kSide, rows, 1, 4), ilTypeUChar,
                        ilOrderInterleaved));
    const double s = kSide / 4096.0;
    for (int y0 = 0; y0 < kSide; y0 += rows) {
        for (int r = 0; r < rows; ++r) {
            const int y = y0 + r;
            uint32_t* row = buffer.data() + size_t(r) * size_t(kSide);
            for (int x = 0; x < kSide; ++x) {
                double cr = 235 + 10 * std::sin(x * 0.002 + layer), cg = 230 + 8 * std::sin(y * 0.003), cb = 220;
                for (int k = 0; k < 6; ++k) {
                    const double centre = (300 + 650 * k + 120 * std::sin(x * 0.0017 + k + layer * 0.7)) * s;
                    const double half = (190 + 40 * std::sin(x * 0.004 + k)) * s;
                    const double d = std::abs(y - centre) / half;
                    if (d >= 1)
                        continue;
                    const double a = (1 - d * d) * 0.85;
                    const double tone = 0.5 + 0.5 * std::sin(x * 0.003 + k * 1.3 + layer);
                    cr = cr * (1 - a) + a * (60 + 120 * tone + 7 * k);
                    cg = cg * (1 - a) + a * (90 + 60 * (1 - tone) + 11 * layer % 40);
                    cb = cb * (1 - a) + a * (140 + 80 * tone);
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

ScreenspaceDimensions viewAt(bool fitted)
{
    // Fitted: the whole page into the view's height.
    const float zoom = fitted ? float(kViewH) / float(kSide) : 1.0f;
    const int w = std::min(kSide, int(std::ceil(kViewW / zoom))), h = std::min(kSide, int(std::ceil(kViewH / zoom)));
    return ScreenspaceDimensions(IntRect(0, 0, w, h), IntRect(0, 0, kViewW, kViewH), IntRect(0, 0, w, h),
                                 IntRect(0, 0, kViewW, kViewH), zoom, ScreenspaceDimensions::eHigh);
}

uint64_t digestOf(Image* output, const ScreenspaceDimensions& view)
{
    if (!output)
        return 0;
    kr::TempReference<ilWQMImage> image = output->getWQMImage(false);
    if (image.isNull())
        return 0;
    const ilTile b = image->getBounds();
    if (b.nx <= 0 || b.ny <= 0)
        return 0;
    (void)view;
    std::vector<unsigned char> pixels(size_t(b.nx) * size_t(b.ny) * size_t(image->getCsize()));
    image->getTile(b.x, b.y, b.nx, b.ny, pixels.data());
    uint64_t h = 1469598103934665603ull ^ uint64_t(b.nx) << 32 ^ uint64_t(b.ny);
    for (unsigned char v : pixels)
        h = (h ^ v) * 1099511628211ull;
    return h;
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
    Image* draw(const ScreenspaceDimensions& view)
    {
        page->setScreenspaceDimensions(view);
        RootLayerGroup* root = page->getRootLayerGroup();
        root->forceImmediateRender(true, false);
        return root->getOutputImage();
    }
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
                s.digest[fitted] = digestOf(o.draw(viewAt(fitted != 0)), viewAt(fitted != 0));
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

// Open to the first composite of the view's area: 0 at one page pixel per
// screen pixel, 1 fitted.
void BM_PaintedOpenToFirstFrame(benchmark::State& state)
{
    const SavedPainted& saved = savedPainted();
    if (saved.path.empty()) {
        state.SkipWithError("the page was not saved");
        return;
    }
    const bool fitted = state.range(0) != 0;
    const ScreenspaceDimensions view = viewAt(fitted);
    for (auto _ : state) {
        std::unique_ptr<OpenedPage> o = std::make_unique<OpenedPage>(saved.path);
        Image* output = o->page && o->pixelsRead ? o->draw(view) : nullptr;
        state.PauseTiming();
        const bool right = output && o->layers == kLayers && digestOf(output, view) == saved.digest[fitted];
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

// The first save of the opened page under a new name after one dab on
// every layer, as a user saves after a first touch.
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
        {
            OpenedPage o(saved.path);
            if (o.page && o.pixelsRead && o.layers == kLayers) {
                const unsigned char colour[4] = {10, 20, 30, 255};
                for (epKernel::Instance* instance : o.page->getRootLayerGroup()->getChildren(false, true))
                    if (PaintLayer* layer = PaintLayer::getPaintLayer(instance)) {
                        Image* image = layer->getPaintImg();
                        image->getWQMImage(false)->fillTile(100, 100, 64, 64, colour);
                        image->addDamageTile(ilTileManager(ilTile(100, 100, 0, 64, 64, 1)));
                        image->setDirtyPersistence(true);
                    }
                state.ResumeTiming();
                ok = o.doc->saveAs(openWide(target), true);
                state.PauseTiming();
            }
        }
        if (ok) {
            OpenedPage again(target);
            ok = again.page && again.pixelsRead && again.layers == kLayers;
        }
        ::unlink(target.c_str());
        state.ResumeTiming();
        if (!ok) {
            state.SkipWithError("the save failed or does not open");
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

BENCHMARK(BM_PaintedOpenToFirstFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_PaintedReadFile_plain)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_PaintedFirstSave)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_PaintedWriteFile_plain)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
