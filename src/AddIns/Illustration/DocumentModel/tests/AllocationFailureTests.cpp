// A many-layer page opened and saved with one allocation failing, the N-th
// of those the open or the save makes, on any thread or on the workers
// alone: each run ends with the page or with a clear word of memory, never
// a crash, a hang, a good file called damaged, a file written part way or
// memory lost;
// a failed save leaves the page and the file as they were.
//
// A seeded sample of the N runs in the test command; KR_ALLOC_FAIL_ALL=1
// tries every N (minutes).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <new>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "AddIns/Illustration/DocumentModel/Image.h"
#include "AddIns/Illustration/DocumentModel/LayerGroup.h"
#include "AddIns/Illustration/DocumentModel/PaintLayer.h"
#include "AddIns/Illustration/DocumentModel/RootLayerGroup.h"
#include "Base/OS/WriteProblem.h"
#include "Base/Utility/String.h"
#include "DocumentModelTestUtil.h"
#include "Kernel/Persistence/FileFilter.h"
#include "Kernel/Persistence/NativeFileFilter.h"
#include "Kernel/Persistence/PFPackage.h"
#include "RasterEngine/PagedImages/SmartImageCache.h"
#include "RasterEngine/PagedImages/SmartImgPage.h"
#include "RasterEngine/PagedImages/ilSmartImage.h"

// Every operator new of this program, the libraries' included, goes through
// these, so that a test can make the N-th allocation from now fail.
// ThreadSanitizer's runtime defines them itself: there these tests are left
// to the other builds.
#if defined(__SANITIZE_THREAD__)
#define ALLOCFAIL_HOOK 0
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define ALLOCFAIL_HOOK 0
#endif
#endif
#ifndef ALLOCFAIL_HOOK
#define ALLOCFAIL_HOOK 1
#endif

// Under the leak checker each run is checked as it ends, so that a leak
// names the run that made it.
#if defined(__SANITIZE_ADDRESS__)
#define ALLOCFAIL_LSAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ALLOCFAIL_LSAN 1
#endif
#endif
#ifndef ALLOCFAIL_LSAN
#define ALLOCFAIL_LSAN 0
#endif
#if ALLOCFAIL_LSAN
#include <sanitizer/lsan_interface.h>
#endif

namespace {

// Counting is off at 0; otherwise the allocations left before the one that
// fails. With `g_onlyWorkers` only those of threads other than the test's
// own count.
std::atomic<int64_t> g_allocLeft{0};
std::atomic<int64_t> g_allocCounted{0};
std::atomic<bool> g_counting{false};
std::atomic<bool> g_onlyWorkers{false};
std::atomic<int> g_allocFailures{0};
// The test's own thread (a thread-local here put the linker's read-only
// relocation range on a page it never mapped, and the program did not load).
std::atomic<std::thread::id> g_testThread{};
// What a run allocated, each allocation's place in the run with its size
// (the same sum: the same allocations in the same order), and the size
// and the calling code of the one that failed.
std::atomic<uint64_t> g_allocTrace{0};
std::atomic<uint64_t> g_failedSize{0};
std::atomic<uintptr_t> g_failedCaller{0};
// Memory that stays short: every allocation after the one that failed
// fails too.
std::atomic<bool> g_stayShort{false};

#if ALLOCFAIL_HOOK
uint64_t allocFailMix(uint64_t at, uint64_t size)
{
    uint64_t h = (at + 1) * 0x9e3779b97f4a7c15ull ^ (size + 0x632be59bd9b4e019ull);
    h ^= h >> 29;
    h *= 0xbf58476d1ce4e5b9ull;
    return h ^ (h >> 32);
}

void* allocFailAllocate(std::size_t n, void* caller)
{
    if (g_counting.load(std::memory_order_relaxed) && !(g_onlyWorkers.load(std::memory_order_relaxed) &&
                                                   g_testThread.load(std::memory_order_relaxed) == std::this_thread::get_id())) {
        const int64_t at = g_allocCounted.fetch_add(1, std::memory_order_relaxed);
        g_allocTrace.fetch_add(allocFailMix(uint64_t(at), n), std::memory_order_relaxed);
        if (g_stayShort.load(std::memory_order_relaxed) && g_failedSize.load(std::memory_order_relaxed) != 0) {
            ++g_allocFailures;
            return nullptr;
        }
        if (g_allocLeft.load(std::memory_order_relaxed) > 0 && g_allocLeft.fetch_sub(1) == 1) {
            g_failedSize = n;
            g_failedCaller = reinterpret_cast<uintptr_t>(caller);
            ++g_allocFailures;
            return nullptr;
        }
    }
    return std::malloc(n ? n : 1);
}
#endif

}  // namespace

#if ALLOCFAIL_HOOK
void* operator new(std::size_t n)
{
    if (void* p = allocFailAllocate(n, __builtin_return_address(0)))
        return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n)
{
    if (void* p = allocFailAllocate(n, __builtin_return_address(0)))
        return p;
    throw std::bad_alloc();
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept
{
    return allocFailAllocate(n, __builtin_return_address(0));
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept
{
    return allocFailAllocate(n, __builtin_return_address(0));
}
// Inlined into the program's deletes, these give free() what new returned:
// that is their purpose here, not the mismatch gcc takes it for.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
#endif

using namespace epIllustration;

namespace allocfail {

constexpr int kLayers = 6;
constexpr int kWidth = 300, kHeight = 260;

std::string fileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void putFile(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), std::streamsize(bytes.size()));
}

// Smooth enough to be stored compressed, each layer its own.
uint32_t layerPixel(int layer, int x, int y, int stroke)
{
    const uint32_t v = uint32_t((x / 6) * 13 + (y / 5) * 7 + layer * 31 + stroke * 57);
    return 0xff000000u | ((v * 3u) & 0xffu) << 16 | ((v * 5u + 40u) & 0xffu) << 8 | ((v + uint32_t(layer)) & 0xffu);
}

std::vector<PaintLayer*> paintLayers(RootLayerGroup* root)
{
    std::vector<PaintLayer*> out;
    for (epKernel::Instance* instance : root->getChildren(false, true))
        if (PaintLayer* paint = PaintLayer::getAsPaintLayer(LayerGroupItem::getLayerGroupItem(instance)))
            out.push_back(paint);
    return out;
}

// The pixels of each layer over the page, as read now.
std::vector<std::vector<uint32_t>> pagePixels(RootLayerGroup* root)
{
    std::vector<std::vector<uint32_t>> out;
    for (PaintLayer* layer : paintLayers(root)) {
        auto* pixels = ilSmartImage::As_ilSmartImage(layer->getPaintImg()->getWQMImage(false).get());
        std::vector<uint32_t> px;
        px.reserve(size_t(kWidth) * kHeight);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                px.push_back(pixels ? pixels->GetPixel(x, y) : 0xdeadbeefu);
        out.push_back(std::move(px));
    }
    return out;
}

// Paints a band of every layer (`stroke` tells the bands apart).
void paintBands(RootLayerGroup* root, epKernel::OccurrenceRoot* view, int stroke)
{
    epKernel::Transaction* t =
        epKernel::startTransaction(view, krString::intern_dynamic(dmtest::wide("band")));
    int l = 0;
    for (PaintLayer* layer : paintLayers(root)) {
        Image* image = layer->getPaintImg();
        image->getWQMImage(false);
        image->transactWQMImage();
        auto* pixels = ilSmartImage::As_ilSmartImage(image->getWQMImage(false).get());
        const int y0 = stroke == 0 ? 0 : 40 + 20 * l, y1 = stroke == 0 ? kHeight : y0 + 30;
        for (int y = y0; y < y1; ++y)
            for (int x = stroke == 0 ? 0 : 30; x < (stroke == 0 ? kWidth : 250); ++x)
                pixels->SetPixelExp(x, y, layerPixel(l, x, y, stroke));
        image->addDamageTile();
        ++l;
    }
    epKernel::endTransaction(view, t);
}

// Ends the program with the run's name when a run does not end in time:
// a hang fails the test instead of stopping the test command.
class Watchdog {
public:
    Watchdog()
        : m_thread([this] {
              std::unique_lock<std::mutex> lock(m_mutex);
              while (!m_stop) {
                  const uint64_t seen = m_runs;
                  if (!m_wake.wait_for(lock, std::chrono::seconds(60), [&] { return m_stop || m_runs != seen; })) {
                      std::fprintf(stderr, "allocation failure run \"%s\" did not end in 60 s\n", m_name.c_str());
                      std::abort();
                  }
              }
          })
    {
    }
    ~Watchdog()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }
    // Before a run; the name is made before the allocations count.
    void next(const std::string& name)
    {
        if (std::getenv("KR_ALLOC_FAIL_VERBOSE"))
            std::fprintf(stderr, "run: %s\n", name.c_str());
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_name = name;
            ++m_runs;
        }
        m_wake.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::string m_name;
    uint64_t m_runs = 0;
    bool m_stop = false;
    std::thread m_thread;
};

// What a run came to: the page, or a failure and its words.
struct Outcome {
    bool done = false;
    bool threw = false;  // memory that ran out left as std::bad_alloc
    std::string words;
};

// A page open as the program opens it, with its pixels read.
struct OpenPage {
    kr::Reference<epKernel::Document> doc;
    Illustration* illustration = nullptr;
    kr::Reference<epKernel::OccurrenceRoot> view;
};

Outcome openPage(const std::string& path, OpenPage& page)
{
    Outcome o;
    try {
        kr::Reference<epKernel::FileFilterExecuteContext> context = epKernel::FileFilterExecuteContext::create(
            epKernel::FileFilterExecuteContext::eOpen, krOS::Filename(dmtest::wide(path)), nullptr);
        kr::Reference<epKernel::Document> doc = epKernel::openNativeStreamFile(dmtest::wide(path), context, true);
        if (doc.isNull() || !context->ok()) {
            o.words = "read: " + dmtest::utf8(context->getErrDescription());
            return o;
        }
        kr::vector<epKernel::Entity*> members;
        doc->getAllMembers(members);
        for (epKernel::Entity* member : members)
            if (auto* group = dynamic_cast<epKernel::Group*>(member);
                group && group->getLoadStatus() == epKernel::Group::eSummaryOnly && !doc->load(group)) {
                o.words = "a group did not load";
                return o;
            }
        Illustration* illustration = Illustration::getAsIllustration(doc.get());
        if (!illustration || !illustration->getRootLayerGroup()) {
            o.words = "no page";
            return o;
        }
        krString::IString layer;
        bool shortOfMemory = false;
        if (!illustration->getRootLayerGroup()->loadStoredPixels(layer, &shortOfMemory)) {
            o.words = shortOfMemory ? "short of memory" : "damaged layer " + dmtest::utf8(layer);
            return o;
        }
        page.doc = doc;
        page.illustration = illustration;
        o.done = true;
    } catch (const std::bad_alloc&) {
        o.threw = true;
        o.words = "short of memory";
    }
    return o;
}

// A Save (eSave: the page's own file) or a Save As (eSaveAs: a new name).
Outcome savePageBy(epKernel::FileFilterExecuteContext::EExecuteFlag mode, const std::string& path, OpenPage& page)
{
    Outcome o;
    try {
        krOS::clearWriteError();
        kr::Reference<epKernel::FileFilterExecuteContext> context =
            epKernel::FileFilterExecuteContext::create(mode, krOS::Filename(dmtest::wide(path)), page.doc.get());
        if (mode == epKernel::FileFilterExecuteContext::eSave)
            page.doc->setNeedSave(true);
        o.done = epKernel::saveNativeStreamFile(dmtest::wide(path), context, true) && context->ok();
        if (!o.done)
            o.words = dmtest::utf8(context->getErrDescription());
    } catch (const std::bad_alloc&) {
        o.threw = true;
        o.words = "short of memory";
    }
    return o;
}

Outcome savePage(const std::string& path, OpenPage& page)
{
    return savePageBy(epKernel::FileFilterExecuteContext::eSave, path, page);
}

Outcome saveAsPage(const std::string& path, OpenPage& page)
{
    return savePageBy(epKernel::FileFilterExecuteContext::eSaveAs, path, page);
}

// The names in a folder and in the folders below it, sorted.
std::vector<std::string> namesUnder(const std::string& folder)
{
    std::vector<std::string> out;
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error))
        out.push_back(it->path().string().substr(folder.size()));
    std::sort(out.begin(), out.end());
    return out;
}

// Nothing in the folder but what was there; what else is there is named
// and removed, so that it is reported once.
bool leftNothing(const std::string& folder, const std::vector<std::string>& before)
{
    bool none = true;
    for (const std::string& file : namesUnder(folder))
        if (std::find(before.begin(), before.end(), file) == before.end()) {
            std::fprintf(stderr, "left: %s\n", file.c_str());
            std::error_code error;
            std::filesystem::remove_all(folder + file, error);
            none = false;
        }
    return none;
}

bool saysMemory(const Outcome& o) { return o.threw || o.words.find("memory") != std::string::npos; }

// The N to try among 1 .. total: all of them with KR_ALLOC_FAIL_ALL=1,
// else the first few, the last few and a seeded sample between.
std::vector<int64_t> runsToTry(int64_t total, uint32_t seed, int sample)
{
    std::vector<int64_t> out;
    const char* all = std::getenv("KR_ALLOC_FAIL_ALL");
    if ((all && std::strcmp(all, "1") == 0) || total <= sample) {
        // KR_ALLOC_FAIL_FROM=N resumes a deep run at N, KR_ALLOC_FAIL_TO=M
        // ends it at M (a deep run split among processes).
        const char* from = std::getenv("KR_ALLOC_FAIL_FROM");
        const char* to = std::getenv("KR_ALLOC_FAIL_TO");
        const int64_t last = to ? std::min<int64_t>(total, std::atoll(to)) : total;
        for (int64_t n = from ? std::max<int64_t>(1, std::atoll(from)) : 1; n <= last; ++n)
            out.push_back(n);
        return out;
    }
    for (int64_t n = 1; n <= 4; ++n)
        out.push_back(n);
    for (int64_t n = total - 3; n <= total; ++n)
        out.push_back(n);
    std::mt19937 random(seed);
    std::uniform_int_distribution<int64_t> pick(5, total - 4);
    while (int(out.size()) < sample)
        out.push_back(pick(random));
    return out;
}

// Starts counting, failing the `failAt`-th allocation (0: none fails).
void arm(int64_t failAt, bool onlyWorkers, bool stayShort = false)
{
    g_stayShort = stayShort;
    g_allocCounted = 0;
    g_allocTrace = 0;
    g_failedSize = 0;
    g_failedCaller = 0;
    g_allocLeft = failAt;
    g_onlyWorkers = onlyWorkers;
    g_counting = true;
}

int64_t disarm()
{
    g_counting = false;
    g_stayShort = false;
    g_allocLeft = 0;
    return g_allocCounted.load();
}

// The allocations counted when a save first reserved its target: the
// kept cases name allocations from there, wherever earlier tests leave
// the numbering.
std::atomic<int64_t> g_reserveAt{-1};
// And when it made its private folders (the document's working folder,
// the package's).
std::atomic<int64_t> g_privateAt[4];
std::atomic<int> g_privateFolders{0};

bool noteReserve(int, const char* what)
{
    if (g_counting.load() && g_reserveAt.load() < 0 && std::strcmp(what, "reserve target") == 0)
        g_reserveAt = g_allocCounted.load();
    if (g_counting.load() && std::strcmp(what, "make private folder") == 0) {
        const int at = g_privateFolders++;
        if (at < 4)
            g_privateAt[at] = g_allocCounted.load();
    }
    return true;
}

// The sampled N with the kept cases: the reservation of the target and the
// files beside it (a file reserved and not yet named stayed behind) and the
// last allocations, after the new file is in place (a save that stood was
// reported as failed).
std::vector<int64_t> runsWithKept(int64_t total, int64_t reserveAt, uint32_t seed, int sample)
{
    std::vector<int64_t> out = runsToTry(total, seed, sample);
    const char* all = std::getenv("KR_ALLOC_FAIL_ALL");
    if (all && std::strcmp(all, "1") == 0)
        return out;
    // The temporary and the backup file beside the target are reserved
    // some 45 and 73 allocations after it.
    for (const int64_t from : {reserveAt + 44, reserveAt + 72})
        for (int64_t n = from; reserveAt >= 0 && n <= std::min(total, from + 8); ++n)
            out.push_back(n);
    for (int64_t n = std::max<int64_t>(1, total - 8); n <= total; ++n)
        out.push_back(n);
    // The package's directory written, some 90 before the end (its packet
    // writer was lost; with memory staying short, a type of its registry).
    for (int64_t n = std::max<int64_t>(1, total - 96); n <= total - 84; ++n)
        out.push_back(n);
    // A private folder made and not yet named stayed behind.
    for (int i = 0; i < std::min(g_privateFolders.load(), 4); ++i)
        for (int64_t n = g_privateAt[i].load() + 1; n <= std::min(total, g_privateAt[i].load() + 4); ++n)
            out.push_back(n);
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

// Nothing the run made is lost (its report goes to the log).
bool lostNothing()
{
#if ALLOCFAIL_LSAN
    return __lsan_do_recoverable_leak_check() == 0;
#else
    return true;
#endif
}

// The saved page of kLayers layers, with its pixels as saved.
struct SavedPage {
    dmtest::TempFolder dir;
    std::string path;
    std::string bytes;
    std::vector<std::vector<uint32_t>> pixels;
    SavedPage()
    {
        path = dir.path + "/layers.ils";
        dmtest::PageDoc d;
        epKernel::Transaction* t = d.start("page");
        d.doc->setSize(kWidth, kHeight);
        d.root->createDefaultLayers(true, false);
        for (int i = 1; i < kLayers; ++i)
            d.root->createPaintLayer(-1, eChannelModeColor);
        d.end(t);
        paintBands(d.root, d.view.get(), 0);
        d.doc->setFilename(dmtest::wide(path));
        d.doc->setNeedSave(true);
        d.doc->setDirtyPersistence(true, true);
        EXPECT_TRUE(d.doc->save(false, false));
        pixels = pagePixels(d.root);
        bytes = fileBytes(path);
    }
};

}  // namespace allocfail

class AllocationFailure : public ::testing::Test {
protected:
    void SetUp() override
    {
#if !ALLOCFAIL_HOOK
        GTEST_SKIP() << "ThreadSanitizer's runtime owns operator new";
#endif
        g_testThread = std::this_thread::get_id();
        // The pages of an open expanded in order, on one helper: a run's
        // allocations numbered the same every time.
        SmartImgPage::ExpandInTurn(true);
        // Strings that reuse records freed before allocate by the order of
        // those frees, which can follow addresses.
        krString::keepStringRecords(false);
    }
    void TearDown() override
    {
        allocfail::disarm();
        SmartImgPage::ExpandInTurn(false);
        krString::keepStringRecords(true);
        g_testThread = std::thread::id();
    }
};

// What one play of a run came to, as far as telling two plays apart goes.
struct AllocationPlay {
    int64_t counted = 0;
    uint64_t trace = 0, failedSize = 0;
    uintptr_t failedCaller = 0;
    bool done = false;
    std::string words;
    bool operator==(const AllocationPlay&) const = default;
};

// The same N names the same allocation every time: a run played twice
// makes the same allocations in the same order, fails the same one and
// ends the same way, on any thread and on the workers alone.
TEST_F(AllocationFailure, TheSameNFailsTheSameAllocationEveryRun)
{
    using namespace allocfail;
    SavedPage saved;
    ASSERT_FALSE(saved.bytes.empty());
    Watchdog watchdog;
    auto play = [&](int64_t n, bool workers) {
        OpenPage page;
        arm(n, workers);
        const Outcome o = openPage(saved.path, page);
        AllocationPlay p;
        p.counted = disarm();
        p.trace = g_allocTrace.load();
        p.failedSize = g_failedSize.load();
        p.failedCaller = g_failedCaller.load();
        p.done = o.done;
        p.words = o.words;
        return p;
    };
    {
        OpenPage warm;  // the pool's threads started before any run counts
        ASSERT_TRUE(openPage(saved.path, warm).done);
    }
    for (const bool workers : {false, true}) {
        SCOPED_TRACE(workers ? "on the workers" : "on any thread");
        watchdog.next(workers ? "repeat, workers" : "repeat");
        const AllocationPlay whole = play(0, workers);
        ASSERT_TRUE(whole.done) << whole.words;
        ASSERT_GT(whole.counted, 8);
        for (int again = 0; again < 3; ++again)
            EXPECT_TRUE(play(0, workers) == whole) << "the whole open played again";
        // N along the run, its middle and its end among them.
        for (int64_t n : {int64_t(1), whole.counted / 3, whole.counted / 2, whole.counted * 3 / 4,
                          whole.counted - 2}) {
            watchdog.next("repeat at " + std::to_string(n));
            const AllocationPlay first = play(n, workers);
            EXPECT_NE(first.failedSize, 0u) << n;
            for (int again = 0; again < 2; ++again) {
                const AllocationPlay next = play(n, workers);
                EXPECT_TRUE(next == first) << "allocation " << n << " of " << whole.counted << ": " << first.counted
                                           << " then " << next.counted << " allocations, failing one of "
                                           << first.failedSize << " then " << next.failedSize << " bytes";
            }
        }
    }
}

// The open with the N-th allocation failing: the page whole, or a word of
// memory; never a layer called damaged; the file never touched.
TEST_F(AllocationFailure, EachAllocationOfTheOpenEndsWithThePageOrAWordOfMemory)
{
    using namespace allocfail;
    SavedPage saved;
    ASSERT_FALSE(saved.bytes.empty());
    Watchdog watchdog;
    {
        OpenPage warm;  // the pool's threads started before any run counts
        ASSERT_TRUE(openPage(saved.path, warm).done);
    }
    for (const bool workers : {false, true}) {
        SCOPED_TRACE(workers ? "on the workers" : "on any thread");
        int64_t total = 0;
        {
            OpenPage page;
            arm(0, workers);
            const Outcome whole = openPage(saved.path, page);
            total = disarm();
            ASSERT_TRUE(whole.done) << whole.words;
            EXPECT_TRUE(pagePixels(page.illustration->getRootLayerGroup()) == saved.pixels);
        }
        ASSERT_GT(total, 0);
        for (const int64_t n : runsToTry(total, workers ? 2u : 1u, 48)) {
            const std::string name = std::string(workers ? "open, worker allocation " : "open, allocation ") +
                                     std::to_string(n) + " of " + std::to_string(total);
            watchdog.next(name);
            OpenPage page;
            arm(n, workers);
            const Outcome o = openPage(saved.path, page);
            disarm();
            if (o.done) {
                EXPECT_TRUE(pagePixels(page.illustration->getRootLayerGroup()) == saved.pixels) << name;
            } else {
                EXPECT_TRUE(saysMemory(o)) << name << ": " << o.words;
            }
            EXPECT_TRUE(fileBytes(saved.path) == saved.bytes) << name;
            SmartImageCache::GetInstance()->VerifyLists();
            page = OpenPage();
            EXPECT_TRUE(lostNothing()) << name << ": memory lost";
        }
    }
}

// The save of a painted page with the N-th allocation failing: the file
// holds the painted page exactly, or the save says memory ran short and
// the file is as it was, the page as painted, and the next save is exact.
TEST_F(AllocationFailure, EachAllocationOfTheSaveEndsWithTheFileOrAWordOfMemory)
{
    using namespace allocfail;
    SavedPage saved;
    ASSERT_FALSE(saved.bytes.empty());
    Watchdog watchdog;
    // Opens the saved file and paints a band of every layer over it.
    auto painted = [&](OpenPage& page, std::vector<std::vector<uint32_t>>& expected) {
        const Outcome opened = openPage(saved.path, page);
        if (!opened.done)
            return opened;
        page.view = epKernel::OccurrenceRoot::create(nullptr);
        paintBands(page.illustration->getRootLayerGroup(), page.view.get(), 1);
        expected = pagePixels(page.illustration->getRootLayerGroup());
        return opened;
    };
    auto reopensAs = [&](const std::vector<std::vector<uint32_t>>& expected) {
        OpenPage again;
        const Outcome o = openPage(saved.path, again);
        return o.done && pagePixels(again.illustration->getRootLayerGroup()) == expected;
    };
    {
        // What a first save of the program makes once is not counted.
        OpenPage page;
        std::vector<std::vector<uint32_t>> expected;
        ASSERT_TRUE(painted(page, expected).done);
        ASSERT_TRUE(savePage(saved.path, page).done);
        epKernel::resetActiveOccurrenceRoot(nullptr);
    }
    putFile(saved.path, saved.bytes);
    for (const bool workers : {false, true}) {
        SCOPED_TRACE(workers ? "on the workers" : "on any thread");
        int64_t total = 0;
        {
            OpenPage page;
            std::vector<std::vector<uint32_t>> expected;
            ASSERT_TRUE(painted(page, expected).done);
            ASSERT_FALSE(expected == saved.pixels);
            g_reserveAt = -1;
            g_privateFolders = 0;
            epKernel::PFFileOperations::setOperationHookForTests(&noteReserve);
            arm(0, workers);
            const Outcome whole = savePage(saved.path, page);
            total = disarm();
            epKernel::PFFileOperations::setOperationHookForTests(nullptr);
            ASSERT_TRUE(whole.done) << whole.words;
            EXPECT_TRUE(reopensAs(expected));
            epKernel::resetActiveOccurrenceRoot(nullptr);
        }
        putFile(saved.path, saved.bytes);
        if (total == 0)
            continue;  // a save whose workers allocate nothing
        for (const int64_t n : runsWithKept(total, g_reserveAt.load(), workers ? 4u : 3u, 24)) {
            const std::string name = std::string(workers ? "save, worker allocation " : "save, allocation ") +
                                     std::to_string(n) + " of " + std::to_string(total);
            watchdog.next(name);
            {
                OpenPage page;
                std::vector<std::vector<uint32_t>> expected;
                ASSERT_TRUE(painted(page, expected).done) << name;
                arm(n, workers);
                const Outcome o = savePage(saved.path, page);
                disarm();
                if (o.done) {
                    EXPECT_TRUE(reopensAs(expected)) << name;
                } else {
                    EXPECT_TRUE(saysMemory(o)) << name << ": " << o.words;
                    EXPECT_TRUE(fileBytes(saved.path) == saved.bytes) << name;
                    EXPECT_TRUE(pagePixels(page.illustration->getRootLayerGroup()) == expected) << name;
                    const Outcome next = savePage(saved.path, page);
                    EXPECT_TRUE(next.done) << name << ": the next save: " << next.words;
                    EXPECT_TRUE(reopensAs(expected)) << name << ": the next save";
                }
                epKernel::resetActiveOccurrenceRoot(nullptr);
            }
            putFile(saved.path, saved.bytes);
            SmartImageCache::GetInstance()->VerifyLists();
            EXPECT_TRUE(lostNothing()) << name << ": memory lost";
        }
    }
}

// Save As of a painted page to a new name with the N-th allocation
// failing: the new file holds the page and the document is named by it,
// or the save says memory ran short, no file stands at the new name and
// the document still saves to its old file; the old file never changes,
// and no temporary file is left behind either way.
TEST_F(AllocationFailure, EachAllocationOfTheSaveAsEndsWithTheNewFileOrAWordOfMemory)
{
    using namespace allocfail;
    SavedPage saved;
    ASSERT_FALSE(saved.bytes.empty());
    // The program's own temporary files go to a folder of the test's.
    dmtest::TempFolder temporary;
    const char* before = std::getenv("TMPDIR");
    const std::string keptTmp = before ? before : "";
    ::setenv("TMPDIR", temporary.path.c_str(), 1);
    struct TmpBack {
        std::string value;
        bool had;
        ~TmpBack() { had ? ::setenv("TMPDIR", value.c_str(), 1) : ::unsetenv("TMPDIR"); }
    } tmpBack{keptTmp, before != nullptr};
    const std::string other = saved.dir.path + "/other.ils";
    Watchdog watchdog;
    auto painted = [&](OpenPage& page, std::vector<std::vector<uint32_t>>& expected) {
        const Outcome opened = openPage(saved.path, page);
        if (opened.done) {
            page.view = epKernel::OccurrenceRoot::create(nullptr);
            paintBands(page.illustration->getRootLayerGroup(), page.view.get(), 1);
            expected = pagePixels(page.illustration->getRootLayerGroup());
        }
        return opened;
    };
    auto reopensAs = [&](const std::string& path, const std::vector<std::vector<uint32_t>>& expected) {
        OpenPage again;
        const Outcome o = openPage(path, again);
        return o.done && pagePixels(again.illustration->getRootLayerGroup()) == expected;
    };
    const std::vector<std::string> savedNames = namesUnder(saved.dir.path);
    {
        // What a first Save As of the program makes once is not counted.
        OpenPage page;
        std::vector<std::vector<uint32_t>> expected;
        ASSERT_TRUE(painted(page, expected).done);
        ASSERT_TRUE(saveAsPage(other, page).done);
        epKernel::resetActiveOccurrenceRoot(nullptr);
    }
    std::remove(other.c_str());
    putFile(saved.path, saved.bytes);
    int64_t total = 0;
    {
        OpenPage page;
        std::vector<std::vector<uint32_t>> expected;
        ASSERT_TRUE(painted(page, expected).done);
        g_reserveAt = -1;
        g_privateFolders = 0;
        epKernel::PFFileOperations::setOperationHookForTests(&noteReserve);
        arm(0, false);
        const Outcome whole = saveAsPage(other, page);
        total = disarm();
        epKernel::PFFileOperations::setOperationHookForTests(nullptr);
        ASSERT_TRUE(whole.done) << whole.words;
        EXPECT_TRUE(reopensAs(other, expected));
        EXPECT_EQ(dmtest::utf8(page.doc->getFilename()), other);
        epKernel::resetActiveOccurrenceRoot(nullptr);
    }
    EXPECT_TRUE(fileBytes(saved.path) == saved.bytes);
    std::remove(other.c_str());
    // The Save As reserves beside its file: the temporary folder stays empty.
    const std::vector<std::string> idle = namesUnder(temporary.path);
    ASSERT_TRUE(idle.empty());
    ASSERT_GT(total, 0);
    // After each run: the files put back as they were, and nothing left
    // beside the page, in the temporary folder or in memory.
    auto afterRun = [&](const std::string& name) {
        std::remove(other.c_str());
        putFile(saved.path, saved.bytes);
        EXPECT_TRUE(leftNothing(saved.dir.path, savedNames)) << name << ": a file left beside the page";
        EXPECT_TRUE(leftNothing(temporary.path, idle)) << name << ": a temporary file left";
        SmartImageCache::GetInstance()->VerifyLists();
        EXPECT_TRUE(lostNothing()) << name << ": memory lost";
    };
    const std::vector<int64_t> runs = runsWithKept(total, g_reserveAt.load(), 5u, 24);
    if (std::getenv("KR_ALLOC_FAIL_VERBOSE"))
        std::fprintf(stderr, "reserve at %lld, %d private folders, of %lld\n", (long long)g_reserveAt.load(),
                     g_privateFolders.load(), (long long)total);
    for (const int64_t n : runs) {
        const std::string name = "save as, allocation " + std::to_string(n) + " of " + std::to_string(total);
        watchdog.next(name);
        {
            OpenPage page;
            std::vector<std::vector<uint32_t>> expected;
            ASSERT_TRUE(painted(page, expected).done) << name;
            arm(n, false);
            const Outcome o = saveAsPage(other, page);
            disarm();
            if (o.done) {
                EXPECT_TRUE(reopensAs(other, expected)) << name;
                EXPECT_EQ(dmtest::utf8(page.doc->getFilename()), other) << name;
            } else {
                EXPECT_TRUE(saysMemory(o)) << name << ": " << o.words;
                EXPECT_FALSE(std::filesystem::exists(other)) << name << ": a file at the new name";
                EXPECT_EQ(dmtest::utf8(page.doc->getFilename()), saved.path) << name;
                EXPECT_TRUE(pagePixels(page.illustration->getRootLayerGroup()) == expected) << name;
                const Outcome next = savePage(saved.path, page);
                EXPECT_TRUE(next.done) << name << ": the next save: " << next.words;
                EXPECT_TRUE(reopensAs(saved.path, expected)) << name << ": the next save";
            }
            if (o.done) {
                EXPECT_TRUE(fileBytes(saved.path) == saved.bytes) << name << ": the old file changed";
            }
            epKernel::resetActiveOccurrenceRoot(nullptr);
        }
        afterRun(name);
    }
    // Memory that runs out at the N-th allocation and stays short: what the
    // save can say is up to the memory left, but it cleans up after itself
    // with none: no temporary file stays, the old file is as it was, and a
    // file at the new name is the whole page.
    for (const int64_t n : runsWithKept(total, g_reserveAt.load(), 6u, 16)) {
        const std::string name = "save as short from allocation " + std::to_string(n) + " of " + std::to_string(total);
        watchdog.next(name);
        {
            OpenPage page;
            std::vector<std::vector<uint32_t>> expected;
            ASSERT_TRUE(painted(page, expected).done) << name;
            arm(n, false, true);
            saveAsPage(other, page);
            disarm();
            EXPECT_TRUE(fileBytes(saved.path) == saved.bytes) << name << ": the old file changed";
            if (std::filesystem::exists(other)) {
                EXPECT_TRUE(reopensAs(other, expected)) << name << ": the file at the new name";
            }
            epKernel::resetActiveOccurrenceRoot(nullptr);
        }
        afterRun(name);
    }
}
