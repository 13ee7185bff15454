// The memory a long polyline's import holds at its height, stage by stage
// (the drawing read into records, the record made the stroke's spline), per
// vertex, counted by the allocator: a million-vertex outline opens in
// memory that grows with its vertices by a small constant, light or bulged.
#include <gtest/gtest.h>
#include <malloc.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "AddIns/DrawingExchange/Bridge/DWGCurveImporter.h"
#include "AddIns/Illustration/Exchange/CurveImport.h"
#include "AddIns/Illustration/Exchange/ExchangeRecords.h"
#include "BridgeRuntime.h"
#include "Components/NurbsKernel/C/objects/nux_env.h"
#include "Components/NurbsKernel/Classes/nuxCompactSpline.h"
#include "ktdb/KtDbDrawing.h"
#include "ktdb/KtDbImport.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define IMPORT_MEMORY_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define IMPORT_MEMORY_SANITIZER 1
#endif
#ifdef IMPORT_MEMORY_SANITIZER
#include <sanitizer/allocator_interface.h>
#endif

namespace importmemory {

// Live bytes, and their height since it was last set, of every allocation.
std::atomic<int64_t> g_live{0}, g_height{0};

void counted(int64_t bytes)
{
    const int64_t now = g_live.fetch_add(bytes, std::memory_order_relaxed) + bytes;
    int64_t h = g_height.load(std::memory_order_relaxed);
    while (now > h && !g_height.compare_exchange_weak(h, now, std::memory_order_relaxed)) {
    }
}

}  // namespace importmemory

#ifdef IMPORT_MEMORY_SANITIZER
namespace importmemory {
bool hooked()
{
    static const bool installed = [] {
        return __sanitizer_install_malloc_and_free_hooks(
                   [](const volatile void*, size_t size) { counted(static_cast<int64_t>(size)); },
                   [](const volatile void* p) {
                       counted(-static_cast<int64_t>(__sanitizer_get_allocated_size(const_cast<const void*>(p))));
                   }) != 0;
    }();
    return installed;
}
}  // namespace importmemory
#elif defined(__GLIBC__)
// The C library's allocator, counted: every block is counted by the size
// the allocator gave it, so a block from before is freed without harm. Seen
// by the libraries (the program's symbols are hidden by default).
#define IMPORT_MEMORY_SEEN __attribute__((visibility("default")))
extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
void __libc_free(void*);

static void* countedBlock(void* p)
{
    if (p)
        importmemory::counted(static_cast<int64_t>(malloc_usable_size(p)));
    return p;
}
IMPORT_MEMORY_SEEN void* malloc(size_t n) { return countedBlock(__libc_malloc(n)); }
IMPORT_MEMORY_SEEN void* calloc(size_t n, size_t m) { return countedBlock(__libc_calloc(n, m)); }
IMPORT_MEMORY_SEEN void* memalign(size_t a, size_t n) { return countedBlock(__libc_memalign(a, n)); }
IMPORT_MEMORY_SEEN void* aligned_alloc(size_t a, size_t n) { return countedBlock(__libc_memalign(a, n)); }
IMPORT_MEMORY_SEEN int posix_memalign(void** out, size_t a, size_t n)
{
    void* p = countedBlock(__libc_memalign(a, n));
    if (!p)
        return 12;  // ENOMEM
    *out = p;
    return 0;
}
IMPORT_MEMORY_SEEN void free(void* p)
{
    if (p)
        importmemory::counted(-static_cast<int64_t>(malloc_usable_size(p)));
    __libc_free(p);
}
IMPORT_MEMORY_SEEN void* realloc(void* p, size_t n)
{
    const int64_t was = p ? static_cast<int64_t>(malloc_usable_size(p)) : 0;
    void* q = __libc_realloc(p, n);
    if (q || n == 0)
        importmemory::counted((q ? static_cast<int64_t>(malloc_usable_size(q)) : 0) - was);
    return q;
}
}
namespace importmemory {
bool hooked() { return true; }
}  // namespace importmemory
#else
namespace importmemory {
bool hooked() { return false; }
}  // namespace importmemory
#endif

namespace importmemory {

using epDWG::DWGCurveImporter;
using namespace epIllustration;

krString::IString u16(const std::string& s) { return krString::IString(s.c_str(), krString::UTF8Encoding); }

void* plainBlock(int bytes) { return std::malloc(bytes > 0 ? static_cast<size_t>(bytes) : 1u); }

// The height of live bytes over the current ones while f runs. The NURBS
// kernel's blocks come from the C library meanwhile, not from its pool of
// small blocks: they count as the curve holds them, not as the pool had
// room from before (its release frees either kind).
template <class F>
int64_t heightOf(F&& f)
{
    const nux_al_mem_fn alloc = nux_al_mem;
    const nux_dal_mem_fn release = nux_dal_mem;
    nux_mem_init_func(plainBlock, nux_dal_mem_default);
    const int64_t from = g_live.load();
    g_height.store(from);
    f();
    const int64_t height = g_height.load() - from;
    nux_mem_init_func(alloc, release);
    return height;
}

struct ImportMemory : bridgetest::BridgeRuntime {
    void SetUp() override
    {
        BridgeRuntime::SetUp();
        if (!started())
            return;
        char t[] = "/tmp/kr-memory-XXXXXX";
        ASSERT_NE(mkdtemp(t), nullptr);
        dir = t;
    }
    void TearDown() override
    {
        BridgeRuntime::TearDown();
        if (!dir.empty())
            std::system(("rm -rf '" + dir + "'").c_str());
    }
    std::string dir;
};

// The wavy closed outline of the drawing benchmark, every other segment a
// shallow arc when bulged.
std::string writeOutline(const std::string& dir, int n, bool bulged)
{
    KtDbDatabase db;
    auto* p = new KtDbPolyline;
    for (int i = 0; i < n; ++i) {
        const double a = 6.283185307179586 * i / n;
        const double r = 1000 + 30 * std::sin(40 * a) + 10 * std::sin(997 * a);
        p->vertices.push_back({{1000 + r * std::cos(a), 1000 + r * std::sin(a)}, bulged && i % 2 ? 0.2 : 0.0});
    }
    p->closed = true;
    p->setLayer(db.layerZeroId());
    KtDbObjectId id;
    db.appendToModelSpace(p, id);
    const std::string path = dir + "/outline.dxf";
    return db.saveAs(path.c_str()) == Ostd::eOk ? path : std::string();
}

TEST_F(ImportMemory, ALongPolylineHoldsAFewHundredBytesAVertexAtEachStage)
{
    if (!hooked())
        GTEST_SKIP() << "no allocator to count with";
    struct Case {
        bool bulged;
        int n;
    };
    for (const Case k : {Case{false, 10000}, Case{false, 100000}, Case{true, 10000}, Case{true, 100000}}) {
        const std::string name = std::to_string(k.n) + (k.bulged ? "_bulged" : "_light");
        SCOPED_TRACE(name);
        const std::string path = writeOutline(dir, k.n, k.bulged);
        ASSERT_FALSE(path.empty());
        testing::internal::CaptureStdout();
        kr::Reference<PageInfo> page;
        DWGCurveImporter importer(u16(path), true, {});
        const int64_t read = heightOf([&] { EXPECT_EQ(importer.getPageInfo(u16("Model"), page), Ostd::eOk); });
        krNUX::nuxCompactSpline spline;
        ImportCurvesVisitor visitor;
        int64_t made = 0;
        if (page && page->getLayerInfoNum() == 1 && page->getLayerInfo(0)->getCurveInfoNum() == 1)
            made = heightOf([&] { EXPECT_TRUE(visitor.getSpline(page->getLayerInfo(0)->getCurveInfo(0), spline)); });
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(spline.numSpans, 3 * k.n - 2);
        const double readPer = double(read) / k.n, madePer = double(made) / k.n;
        RecordProperty(name + "_read_bytes_a_vertex", std::to_string(int(readPer)));
        RecordProperty(name + "_spline_bytes_a_vertex", std::to_string(int(madePer)));
        // The file's text, its groups and the records: a bulge's box once
        // took a list of 180 points an arc (over 6 KB a vertex).
        EXPECT_LE(read, 1000 * int64_t(k.n)) << readPer << " bytes a vertex";
        // Three cubic spans a vertex, the spline they were raised from and
        // the kernel's chains of a piece at a time (a few megabytes); the
        // kernel's raise of the whole took about 600 bytes a vertex.
        EXPECT_LE(made, 300 * int64_t(k.n) + (int64_t(4) << 20)) << madePer << " bytes a vertex";
    }
}

}  // namespace importmemory
