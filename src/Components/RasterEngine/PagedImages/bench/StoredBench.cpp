// The end of a small stroke on a large layer just after an undo: the layer's
// page records are shared with the undo snapshot, and the pages under the
// stroke are solid or in memory. The stroke locks
// the pages it paints for writing and reads the pages around them (as a
// masked blend reads its destination copy); the in-memory layer is the floor
// beside the other two. A read lock over a block of solid pages is measured
// on its own, again beside in-memory pages.
#include <benchmark/benchmark.h>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "RasterEngine/BrushEngine/ImageCoreCallbacks.h"
#include "RasterEngine/ImageGraph/ilTypes.h"
#include "RasterEngine/PagedImages/PagedImageState.h"
#include "RasterEngine/PagedImages/SmartImageCache.h"
#include "RasterEngine/PagedImages/SmartImgPage.h"
#include "RasterEngine/PagedImages/ilSmartImage.h"

namespace {

constexpr int kStoredSide = 4096;
constexpr uint32_t kStoredFill = 0xff2040c0u;
constexpr uint32_t kStoredInk = 0xff10e010u;

enum StoredKind : int { StoredSolid = 0, StoredInMemory = 2 };

int storedHostKB = 16 * 1024 * 1024;
int storedHostTotal() { return storedHostKB; }
int storedHostAvailable() { return 1024; }

void storedSetHost(int64_t kb)
{
    storedHostKB = int(kb);
    ImageCoreCB().totalMemoryKB = storedHostTotal;
    ImageCoreCB().availableMemoryKB = storedHostAvailable;
    SetPagedImageMessageSink([](const char*) {});
    SmartImageCache::GetInstance()->ResetBudgetFromHost();
}

// The pages (origins) a stroke of `pages` x `pages` pages at the centre
// paints, and the ring of one page around them that it reads.
struct StoredArea {
    int x0, y0, pages;
    int ringX0() const { return x0 - 128; }
    int ringY0() const { return y0 - 128; }
    int ringPages() const { return pages + 2; }
};

constexpr StoredArea kStroke{kStoredSide / 2 - 128, kStoredSide / 2 - 128, 2};

// A saved layer: solid everywhere; with kind other than solid the pages of
// the stroke's ring hold pixels of their own in memory.
kr::TempReference<ilSmartImage> storedLayer(int kind)
{
    kr::TempReference<ilSmartImage> img = new ilSmartImage(NullPixel);
    uint8_t fill[4] = {uint8_t(kStoredFill), uint8_t(kStoredFill >> 8), uint8_t(kStoredFill >> 16),
                       uint8_t(kStoredFill >> 24)};
    img->fillTile3D(0, 0, 0, kStoredSide, kStoredSide, 1, fill, nullptr, nullptr);
    if (kind != StoredSolid) {
        std::vector<uint32_t> pixels(size_t(128) * 128);
        const int n = kStroke.ringPages();
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i) {
                uint32_t s = uint32_t(0x9e3779b9u + 977u * uint32_t(i + n * j));
                for (uint32_t& p : pixels) {
                    s ^= s << 13;
                    s ^= s >> 17;
                    s ^= s << 5;
                    p = s | 0xff000000u;
                }
                const int x = kStroke.ringX0() + 128 * i, y = kStroke.ringY0() + 128 * j;
                img->setSubTile3D(x, y, 0, 128, 128, 1, pixels.data(), x, y, 0, 128, 128, 1);
            }
    }
    return img;
}

// Solid pages that a lock gave memory are solid again, as the saved layer had them.
void storedResolidify(ilSmartImage* img)
{
    uint8_t fill[4] = {uint8_t(kStoredFill), uint8_t(kStoredFill >> 8), uint8_t(kStoredFill >> 16),
                       uint8_t(kStoredFill >> 24)};
    const int side = 128 * kStroke.ringPages();
    img->fillTile3D(kStroke.ringX0(), kStroke.ringY0(), 0, side, side, 1, fill, nullptr, nullptr);
}

// The layer as an undo leaves it: every record shared with the snapshot.
kr::TempReference<ilSmartImage> storedAfterUndo(ilSmartImage* snapshot)
{
    kr::TempReference<ilSmartImage> layer = new ilSmartImage(NullPixel);
    layer->copyTileCfg(0, 0, 0, kStoredSide, kStoredSide, 1, snapshot, 0, 0, 0, nullptr, 1);
    return layer;
}

struct StoredLock {
    ilLockRequest request;
    bool locked = false;
};

// The locking of a stroke's end: each painted page write-locked and a dab
// of ink put into it, the ring around read-locked, then all unlocked.
void storedStrokeEnd(ilSmartImage* layer, std::vector<StoredLock>& locks)
{
    locks.clear();
    const StoredArea& a = kStroke;
    for (int j = 0; j < a.pages; ++j)
        for (int i = 0; i < a.pages; ++i) {
            StoredLock l;
            l.request.init(a.x0 + 128 * i, a.y0 + 128 * j, 0, 0);
            layer->lockPageSet(&l.request, 512, 1);
            if (l.request.page && l.request.page->getData()) {
                auto* px = static_cast<uint32_t*>(l.request.page->getData());
                for (int y = 40; y < 72; ++y)
                    for (int x = 40; x < 72; ++x)
                        px[y * 128 + x] = kStoredInk;
            }
            locks.push_back(l);
        }
    for (int j = 0; j < a.ringPages(); ++j)
        for (int i = 0; i < a.ringPages(); ++i) {
            StoredLock l;
            l.request.init(a.ringX0() + 128 * i, a.ringY0() + 128 * j, 0, 0);
            layer->lockPageSet(&l.request, 256, 1);
            benchmark::DoNotOptimize(l.request.page ? l.request.page->getData() : nullptr);
            locks.push_back(l);
        }
    for (StoredLock& l : locks)
        layer->unlockPageSet(&l.request, 1);
}

bool storedInked(ilSmartImage* layer)
{
    for (int j = 0; j < kStroke.pages; ++j)
        for (int i = 0; i < kStroke.pages; ++i) {
            const int x = kStroke.x0 + 128 * i, y = kStroke.y0 + 128 * j;
            if (layer->GetPixel(x + 50, y + 50) != kStoredInk)
                return false;
        }
    return true;
}

void BM_StoredStrokeEnd(benchmark::State& state)
{
    const int kind = int(state.range(0));
    storedSetHost(16 * 1024 * 1024);
    kr::TempReference<ilSmartImage> snapshot = storedLayer(kind);
    std::vector<StoredLock> locks;
    locks.reserve(64);
    for (auto _ : state) {
        state.PauseTiming();
        if (kind == StoredSolid)
            storedResolidify(snapshot.get());
        kr::TempReference<ilSmartImage> layer = storedAfterUndo(snapshot.get());
        state.ResumeTiming();
        storedStrokeEnd(layer.get(), locks);
        state.PauseTiming();
        if (!storedInked(layer.get()) || snapshot->GetPixel(kStroke.x0 + 50, kStroke.y0 + 50) == kStoredInk) {
            state.SkipWithError("the stroke's dabs are not where they were put");
            break;
        }
        layer.release();
        state.ResumeTiming();
    }
}

// A read lock of a block of 16 x 16 pages, each looked at, then unlocked.
void BM_StoredReadLock(benchmark::State& state)
{
    storedSetHost(16 * 1024 * 1024);
    const int kind = int(state.range(0));
    kr::TempReference<ilSmartImage> layer = new ilSmartImage(NullPixel);
    const int side = 16 * 128;
    std::vector<uint32_t> pixels(size_t(128) * 128, kStoredFill);
    uint8_t fill[4] = {uint8_t(kStoredFill), uint8_t(kStoredFill >> 8), uint8_t(kStoredFill >> 16),
                       uint8_t(kStoredFill >> 24)};
    layer->fillTile3D(0, 0, 0, side, side, 1, fill, nullptr, nullptr);
    if (kind == StoredInMemory)
        for (int y = 0; y < side; y += 128)
            for (int x = 0; x < side; x += 128) {
                // Pixels of the fill but one, so that no scan turns the page solid.
                pixels[0] = kStoredInk;
                layer->setSubTile3D(x, y, 0, 128, 128, 1, pixels.data(), x, y, 0, 128, 128, 1);
            }
    std::vector<ilLockRequest> requests(size_t(16) * 16);
    for (auto _ : state) {
        uint64_t sum = 0;
        for (int j = 0; j < 16; ++j)
            for (int i = 0; i < 16; ++i) {
                ilLockRequest& r = requests[size_t(j * 16 + i)];
                r = ilLockRequest();
                r.init(128 * i, 128 * j, 0, 0);
                layer->lockPageSet(&r, 256, 1);
                if (r.page && r.page->getData())
                    sum += static_cast<const uint32_t*>(r.page->getData())[128 * 64 + 64];
            }
        for (ilLockRequest& r : requests)
            layer->unlockPageSet(&r, 1);
        state.PauseTiming();
        if (sum != uint64_t(kStoredFill) * 256u) {
            state.SkipWithError("a locked page does not read its pixels");
            break;
        }
        state.ResumeTiming();
    }
}

}  // namespace

BENCHMARK(BM_StoredStrokeEnd)->Arg(StoredSolid)->Arg(StoredInMemory)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_StoredReadLock)->Arg(StoredSolid)->Arg(StoredInMemory)->Unit(benchmark::kMicrosecond)->UseRealTime();
