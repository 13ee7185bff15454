// An illustration page of 20 paint layers of 4096 x 4096 in two folders
// (one pixel page in ten painted with noise, the rest of one colour, as
// layers after a few strokes).
//
// Opening it (no pixels read), saving it untouched, and saving it after a
// dab on every layer, beside a plain copy of the file (the peer: the file
// system's copy through the kernel's file operations, every byte read and
// written once). The time to the first drawn view after opening (the
// page's output for a 1920 x 1080 view at zoom 1 and 0.25), beside reading
// the whole file once (the peer: one read of the file's bytes into a
// buffer allocated once).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "AddIns/CommonModel/Model/CMAddIn.h"
#include "AddIns/DesignCapture/Graph/DCAddIn.h"
#include "AddIns/Illustration/DocumentModel/Illustration.h"
#include "AddIns/Illustration/DocumentModel/IllustrationAddIn.h"
#include "AddIns/Illustration/DocumentModel/Image.h"
#include "AddIns/Illustration/DocumentModel/PaintLayer.h"
#include "AddIns/Illustration/DocumentModel/RootLayerGroup.h"
#include "AddIns/Illustration/DocumentModel/ScreenspaceDimensions.h"
#include "Kernel/DataModel/Group.h"
#include "Kernel/DataModel/Occurrence.h"
#include "Kernel/ExtensionSystem/AddIn.h"
#include "Kernel/ExtensionSystem/Application.h"
#include "Kernel/Persistence/PFBinIO.h"
#include "Kernel/Persistence/PFContexts.h"
#include "Kernel/Persistence/PFPackage.h"
#include "Kernel/Transactions/TransactionManager.h"
#include "Kernel/Transactions/Transactions.h"
#include "RasterEngine/PagedImages/ilSmartImage.h"
#include "AddIns/Illustration/DocumentModel/bench/BenchLayers.h"

namespace {

using namespace epIllustration;

// The conversion goes through c_str(), so a path ends at its first NUL byte and its bytes are
// taken as UTF-8.
krString::IString pageWide(const std::string& s) { return krString::IString(s.c_str(), krString::UTF8Encoding); }

// Runs from the initializer in savedPage(), so the add-in is started before the first Illustration
// is created or a saved page is opened.
void pageAddIn() { benchlayers::startAddIn(); }

// The folder is made on the first call and kept in a function static, so every caller gets the
// same path and the destructor runs at process exit. savedPage() calls this while building its own
// static, so the folder is complete before that path is.
const std::string& pageFolder()
{
    struct Folder {
        std::string path;
        Folder()
        {
            // mkdtemp writes the final name over the X characters, so this has to be a writable
            // array and not a pointer to a literal.
            char name[] = "/tmp/pagebenchXXXXXX";
            const char* made = ::mkdtemp(name);
            path = made ? made : "/tmp";
        }
        ~Folder() { epKernel::PFFileOperations::deleteDirectory(pageWide(path)); }
    };
    static Folder folder;
    return folder.path;
}

// Must stay even: savedPage() puts kLayers / 2 layers in each of two folders, and the benchmarks
// compare the count they find with kLayers. With 21, only 20 would be made and the checks would
// skip the run.
constexpr int kLayers = 20;
constexpr int kPageBenchSide = 4096;

void fillPageBenchLayer(ilSmartImage* image, uint32_t seed) { benchlayers::fillLayer(image, kPageBenchSide, seed); }

// The name is set first because save() is given no path. The result of save() is handed back to
// the caller.
bool saveDocument(epKernel::Document* doc, const std::string& path)
{
    doc->setFilename(pageWide(path));
    doc->setNeedSave(true);
    doc->setDirtyPersistence(true, true);
    return doc->save(false, false);
}

// Builds the shared page once, on the first call, and returns the same path afterwards. Benchmarks
// call it ahead of their loops, so building the page is not timed whichever of them runs first.
const std::string& savedPage()
{
    static const std::string path = [] {
        pageAddIn();
        kr::Reference<Illustration> doc = Illustration::create(2);
        RootLayerGroup* root = doc->getRootLayerGroup();
        doc->setSize(kPageBenchSide, kPageBenchSide);
        // The later checks expect exactly kLayers paint layers, so whatever is created here must
        // not count as one.
        root->createDefaultLayers(false, false);
        for (int f = 0; f < 2; ++f) {
            LayerGroup* folder = LayerGroup::getLayerGroup(root->createLayerFolder(-1));
            for (int i = 0; i < kLayers / 2; ++i) {
                PaintLayer* layer = PaintLayer::getPaintLayer(folder->createPaintLayer(-1, eChannelModeColor));
                Image* image = layer->getPaintImg();
                // Each layer gets its own seed. Folder 0 uses indices 0 to 9 (seeds 1 to 71272)
                // and folder 1 uses 20 to 29 (seeds 158381 to 229652), so the two ranges never
                // meet.
                fillPageBenchLayer(ilSmartImage::As_ilSmartImage(image->getWQMImage(false).get()),
                          uint32_t((f * kLayers + i) * 7919 + 1));
            }
        }
        const std::string p = pageFolder() + "/page.ils";
        saveDocument(doc.get(), p);
        return p;
    }();
    return path;
}

// Holds one opened page with all it depends on. Members are destroyed in reverse order, so doc
// goes first, then context, then the reader that context was built on; keep this order. page is a
// plain pointer into doc and is valid only while this object lives. If opening fails, the
// constructor returns early and page stays null.
struct OpenedPage {
    kr::Reference<epKernel::IPFReader> reader;
    std::unique_ptr<epKernel::IPFReaderContext> context;
    kr::Reference<epKernel::Document> doc;
    Illustration* page = nullptr;
    explicit OpenedPage(const std::string& path)
    {
        reader = epKernel::PFReaderFactory::getPFReader(pageWide(path));
        if (reader.isNull())
            return;
        context = std::make_unique<epKernel::IPFReaderContext>(reader.get());
        context->setNormallyLoadingFile(true);
        doc = reader->read(true);
        if (doc.isNull())
            return;
        // The members are gathered in a separate vector first, so loading a group does not disturb
        // the list being walked. Entities that are not groups fail the cast and are passed over,
        // as is the default group.
        kr::vector<epKernel::Entity*> members;
        doc->getAllMembers(members);
        for (epKernel::Entity* member : members)
            if (auto* group = dynamic_cast<epKernel::Group*>(member); group && group != doc->getDefaultGroup())
                doc->load(group);
        page = Illustration::getAsIllustration(doc.get());
    }
    // Returns an empty list when the page did not open, so a single count check in the caller
    // covers both a failed open and missing layers. Folders are among the children walked;
    // getPaintLayer gives null for them and they are dropped.
    std::vector<PaintLayer*> layers() const
    {
        std::vector<PaintLayer*> out;
        if (!page || !page->getRootLayerGroup())
            return out;
        for (epKernel::Instance* instance : page->getRootLayerGroup()->getChildren(false, true))
            if (PaintLayer* layer = PaintLayer::getPaintLayer(instance))
                out.push_back(layer);
        return out;
    }
};

void BM_PageOpen(benchmark::State& state)
{
    const std::string& path = savedPage();
    for (auto _ : state) {
        // The object is local to the loop body, so closing the document is timed along with
        // opening it.
        OpenedPage o(path);
        const std::vector<PaintLayer*> layers = o.layers();
        // This check also guards the front() call below, which needs a list that is not empty.
        // SkipWithError does not leave the loop, hence the break.
        if (static_cast<int>(layers.size()) != kLayers) {
            state.SkipWithError("layers missing");
            break;
        }
        // Opening reads no pixels.
        if (layers.front()->getPaintImg()->rasterImage()) {
            state.SkipWithError("pixels were read");
            break;
        }
    }
}

// Times saveAs alone. Each pass opens the page afresh with the clock stopped, so no pass saves a
// document that an earlier one has already loaded, dabbed or saved.
void saveOpened(benchmark::State& state, bool dab)
{
    const std::string& path = savedPage();
    // Saving to another name leaves the shared page as it was for the next pass and the other
    // benchmarks.
    const std::string target = pageFolder() + (dab ? "/dabbed.ils" : "/untouched.ils");
    for (auto _ : state) {
        state.PauseTiming();
        {
            OpenedPage o(path);
            const std::vector<PaintLayer*> layers = o.layers();
            if (static_cast<int>(layers.size()) != kLayers) {
                state.SkipWithError("layers missing");
                break;
            }
            if (dab) {
                const unsigned char colour[4] = {10, 20, 30, 255};
                for (PaintLayer* layer : layers) {
                    Image* image = layer->getPaintImg();
                    // The dab covers 64 x 64 of 4096 x 4096 pixels, 1/4096 of a layer. It is
                    // written to the raster beneath Image, so the Image is then told of the same
                    // rectangle as damage and marked dirty for saving. Pixels loaded for the dab
                    // are read off the clock.
                    image->getWQMImage(false)->fillTile(100, 100, 64, 64, colour);
                    image->addDamageTile(ilTileManager(ilTile(100, 100, 0, 64, 64, 1)));
                    image->setDirtyPersistence(true);
                }
            }
            state.ResumeTiming();
            // Save As, as a user saves an opened page under a new name.
            const bool saved = o.doc->saveAs(pageWide(target), true);
            // Stopped before the inner block ends, so destroying the opened page is not counted.
            state.PauseTiming();
            if (!saved) {
                state.SkipWithError("save failed");
                break;
            }
        }
        ::unlink(target.c_str());
        // The next pass begins with PauseTiming, which needs a running clock.
        state.ResumeTiming();
    }
}

void BM_PageSaveUntouched(benchmark::State& state) { saveOpened(state, false); }

void BM_PageSaveAfterDabs(benchmark::State& state) { saveOpened(state, true); }

// The peer of open and save: a plain copy of the same file.
void BM_PageFileCopy_plain(benchmark::State& state)
{
    const std::string& path = savedPage();
    // Removed after the loop, so the unlink is not timed.
    const std::string copy = pageFolder() + "/copy.ils";
    for (auto _ : state)
        epKernel::PFFileOperations::copyFile(pageWide(path), pageWide(copy));
    ::unlink(copy.c_str());
}

// Open, then the page's output for a 1920 x 1080 view at the zoom (in
// hundredths).
void BM_PageFirstDraw(benchmark::State& state)
{
    const std::string& path = savedPage();
    const float zoom = static_cast<float>(state.range(0)) / 100.0f;
    for (auto _ : state) {
        OpenedPage o(path);
        if (!o.page || !o.page->getRootLayerGroup()) {
            state.SkipWithError("open failed");
            break;
        }
        // The view's size in page pixels is the screen size divided by the zoom. Zoom 1 gives 1920
        // x 1080, a part of the page; zoom 0.25 gives 7680 x 4320, which is larger than the 4096
        // square.
        const int w = static_cast<int>(1920 / zoom), h = static_cast<int>(1080 / zoom);
        ScreenspaceDimensions view(IntRect(0, 0, w, h), IntRect(0, 0, 1920, 1080), IntRect(0, 0, w, h),
                                   IntRect(0, 0, 1920, 1080), zoom, ScreenspaceDimensions::eHigh);
        // The view has to be set before the render is forced, and the output is fetched only after
        // that. Opening, drawing and closing all fall within the timed pass.
        o.page->setScreenspaceDimensions(view);
        RootLayerGroup* root = o.page->getRootLayerGroup();
        root->forceImmediateRender(true, false);
        Image* output = root->getOutputImage();
        benchmark::DoNotOptimize(output ? output->getWQMImage(false).get() : nullptr);
    }
}

// The peer of the first draw: one read of the whole file.
void BM_PageReadFile_plain(benchmark::State& state)
{
    const std::string& path = savedPage();
    std::FILE* probe = std::fopen(path.c_str(), "rb");
    if (!probe) {
        state.SkipWithError("no file");
        return;
    }
    // The size is found and the buffer allocated once, ahead of the loop; each timed pass is an
    // open, one read and a close.
    std::fseek(probe, 0, SEEK_END);
    const long size = std::ftell(probe);
    std::fclose(probe);
    std::unique_ptr<char[]> buffer(new char[static_cast<size_t>(size)]);
    for (auto _ : state) {
        std::FILE* in = std::fopen(path.c_str(), "rb");
        const size_t got = std::fread(buffer.get(), 1, static_cast<size_t>(size), in);
        std::fclose(in);
        benchmark::DoNotOptimize(got);
    }
    // Total bytes over all passes, from which the library reports a rate: three passes give 3 *
    // size.
    state.SetBytesProcessed(int64_t(state.iterations()) * size);
}

}  // namespace

// A fixed count of three makes the library skip its trial runs for choosing one. Real time counts
// waits on the disk and work on other threads, which the CPU time of the main thread would miss.
BENCHMARK(BM_PageOpen)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_PageSaveUntouched)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_PageSaveAfterDabs)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_PageFileCopy_plain)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
// Registers two runs, at zoom 1 and at zoom 0.25, since the argument is divided by 100.
BENCHMARK(BM_PageFirstDraw)->Arg(100)->Arg(25)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_PageReadFile_plain)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
