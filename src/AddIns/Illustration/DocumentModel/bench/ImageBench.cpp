// Undo records of image pixels and stored pixels of images.
//
// A 64-pixel dab with its undo record and the undo itself, on paged images
// of 4096 and 16384 pixels a side, beside a memcpy of the image's pixels
// (the peer: what a record that copied the pixels would cost at its best,
// buffers allocated once). The pages share with the record until written,
// so the record should cost a small part of the copy.
//
// Saving a document of 20 images of 4096 x 4096 (noise on one page in ten,
// the rest of one colour, as layers after a few strokes), and opening it
// with every image's pixels loaded, beside a plain copy of the saved file
// (the peer: the file system's own copy through the kernel's file
// operations, the file's bytes read and written once).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "AddIns/Illustration/DocumentModel/Image.h"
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

using epIllustration::Image;

krString::IString benchWide(const std::string& s) { return krString::IString(s.c_str(), krString::UTF8Encoding); }

epKernel::AddIn* benchAddIn()
{
    static epKernel::AddIn* a = [] {
        auto* made = new epKernel::AddIn("QuendrixQXD:IllustrationBench", nullptr, nullptr);
        epKernel::Application::instance().onStartup(made);
        Image::registerType(made);
        return made;
    }();
    return a;
}

const std::string& benchFolder()
{
    struct Folder {
        std::string path;
        Folder()
        {
            char name[] = "/tmp/imgbenchXXXXXX";
            const char* made = ::mkdtemp(name);
            path = made ? made : "/tmp";
        }
        ~Folder() { epKernel::PFFileOperations::deleteDirectory(benchWide(path)); }
    };
    static Folder folder;
    return folder.path;
}

struct BenchDoc {
    kr::Reference<epKernel::Document> doc;
    kr::Reference<epKernel::Group> group;
    kr::Reference<epKernel::OccurrenceRoot> view;
    BenchDoc()
    {
        benchAddIn();
        doc = epKernel::Document::create(2);
        group = epKernel::Group::create(doc.get(), 2);
        doc->setDefaultGroup(group->getId());
        view = epKernel::OccurrenceRoot::create(nullptr);
    }
    ~BenchDoc() { epKernel::resetActiveOccurrenceRoot(nullptr); }
};

// Pixels on every page of a side x side image (a real layer's worth of
// memory), at most the 4096 x 4096 corner for the larger image so that the
// run stays within a shared machine's memory.
void paintPages(ilSmartImage* image, int side)
{
    const int painted = side < 4096 ? side : 4096;
    uint32_t v = 1;
    for (int y = 0; y < painted; y += 128)
        for (int x = 0; x < painted; x += 128)
            for (int k = 0; k < 16; ++k) {
                v = v * 1103515245u + 12345u;
                image->SetPixelExp(x + (k * 7) % 128, y + (k * 13) % 128, v | 0xff000000u);
            }
    const unsigned char solid[4] = {200, 180, 160, 255};
    if (side > painted) {
        image->fillTile(painted, 0, side - painted, side, solid);
        image->fillTile(0, painted, painted, side - painted, solid);
    }
}

void BM_TransactDabAndUndo(benchmark::State& state)
{
    const int side = static_cast<int>(state.range(0));
    BenchDoc d;
    kr::Reference<Image> image = Image::create(d.group.get(), 6);
    paintPages(ilSmartImage::As_ilSmartImage(image->getWQMImage(false).get()), side);
    const unsigned char dab[4] = {10, 20, 30, 255};
    int i = 0;
    for (auto _ : state) {
        epKernel::Transaction* t =
            epKernel::startTransaction(d.view.get(), krString::intern_dynamic(benchWide("dab")));
        image->transactWQMImage();
        const int x = (i * 640) % (side - 64), y = (i * 320) % (side - 64);
        image->getWQMImage(false)->fillTile(x, y, 64, 64, dab);
        image->addDamageTile(ilTileManager(ilTile(x, y, 0, 64, 64, 1)));
        epKernel::endTransaction(d.view.get(), t);
        epKernel::undoTransaction(d.view.get(), nullptr);
        ++i;
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * side * side * 4);
}

// The peer: one copy of the image's pixels.
void BM_TransactDabAndUndo_memcpy(benchmark::State& state)
{
    const size_t bytes = size_t(state.range(0)) * size_t(state.range(0)) * 4;
    std::unique_ptr<unsigned char[]> from(new unsigned char[bytes]);
    std::unique_ptr<unsigned char[]> to(new unsigned char[bytes]);
    std::memset(from.get(), 7, bytes);
    std::memset(to.get(), 0, bytes);
    for (auto _ : state) {
        std::memcpy(to.get(), from.get(), bytes);
        benchmark::DoNotOptimize(to.get());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}

constexpr int kImages = 20;
constexpr int kImageBenchSide = 4096;

void fillImageBenchLayer(ilSmartImage* image, uint32_t seed) { benchlayers::fillLayer(image, kImageBenchSide, seed); }

struct LayeredDoc {
    BenchDoc d;
    std::vector<kr::Reference<Image>> images;
    LayeredDoc()
    {
        for (int i = 0; i < kImages; ++i) {
            kr::Reference<Image> image = Image::create(d.group.get(), 0);
            image->setNeedPersistWQMImage(true);
            fillImageBenchLayer(ilSmartImage::As_ilSmartImage(image->getWQMImage(false).get()), uint32_t(i * 7919 + 1));
            images.push_back(image);
        }
    }
    bool saveAs(const std::string& path)
    {
        d.doc->setFilename(benchWide(path));
        d.doc->setNeedSave(true);
        d.doc->setDirtyPersistence(true, true);
        // Every image is written afresh, as in a first save.
        for (auto& image : images)
            image->setDirtyPersistence(true);
        return d.doc->save(false, false);
    }
};

void BM_ImagesSave(benchmark::State& state)
{
    LayeredDoc layers;
    const std::string path = benchFolder() + "/save.ils";
    for (auto _ : state)
        if (!layers.saveAs(path))
            state.SkipWithError("save failed");
    ::unlink(path.c_str());
}

const std::string& savedLayers()
{
    static const std::string path = [] {
        LayeredDoc layers;
        const std::string p = benchFolder() + "/layers.ils";
        layers.saveAs(p);
        return p;
    }();
    return path;
}

void BM_ImagesOpenAndLoad(benchmark::State& state)
{
    const std::string& path = savedLayers();
    uint64_t groupId = 0;
    {
        kr::Reference<epKernel::IPFReader> reader = epKernel::PFReaderFactory::getPFReader(benchWide(path));
        epKernel::IPFReaderContext context(reader.get());
        kr::Reference<epKernel::Document> doc = reader->read(true);
        groupId = doc && doc->getDefaultGroup() ? doc->getDefaultGroup()->getId() : 0;
    }
    for (auto _ : state) {
        kr::Reference<epKernel::IPFReader> reader = epKernel::PFReaderFactory::getPFReader(benchWide(path));
        epKernel::IPFReaderContext context(reader.get());
        context.setNormallyLoadingFile(true);
        kr::Reference<epKernel::Document> doc = reader->read(true);
        epKernel::Group* group = doc ? doc->getGroup(epKernel::EntityKey(groupId)) : nullptr;
        if (!group || !doc->load(group)) {
            state.SkipWithError("open failed");
            break;
        }
        int loaded = 0;
        kr::vector<epKernel::Entity*> members;
        group->getAllMembers(members);
        for (epKernel::Entity* e : members)
            if (Image* image = Image::getAsImage(e))
                loaded += image->getWQMImage(false).isNull() ? 0 : 1;
        if (loaded != kImages)
            state.SkipWithError("images missing");
    }
}

// The peer: a plain copy of the same file.
void BM_ImagesFileCopy_plain(benchmark::State& state)
{
    const std::string& path = savedLayers();
    const std::string copy = benchFolder() + "/copy.ils";
    for (auto _ : state)
        epKernel::PFFileOperations::copyFile(benchWide(path), benchWide(copy));
    ::unlink(copy.c_str());
}

}  // namespace

BENCHMARK(BM_TransactDabAndUndo)->Arg(4096)->Arg(16384)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_TransactDabAndUndo_memcpy)->Arg(4096)->Arg(16384)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_ImagesSave)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_ImagesOpenAndLoad)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_ImagesFileCopy_plain)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

