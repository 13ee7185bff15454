// The memory of a packet read grows with what the file holds, never with the
// spread of its reference numbers, and a bound relative to the bytes read
// ends a read whose reference table outgrows it. A registry that runs out
// of memory as it takes its types keeps none of them lost.
#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Base/Packet/ReferenceMap.h"
#include "PacketTestTypes.h"

// Every operator new of this program, the library's included, goes through
// these, so a test can see the peak of what is live on the heap. Sizes come
// from malloc_usable_size, the same on both sides.
namespace {
std::atomic<int64_t> g_live{0};
std::atomic<int64_t> g_peak{0};

void account(int64_t n)
{
    const int64_t now = g_live.fetch_add(n) + n;
    int64_t peak = g_peak.load();
    while (now > peak && !g_peak.compare_exchange_weak(peak, now)) {
    }
}

// While counting, the allocation that fails (counted from 1) and whether
// memory stays short after it: every later one fails too.
std::atomic<bool> g_shortCounting{false};
std::atomic<int64_t> g_shortFailAt{0};
std::atomic<int64_t> g_shortMade{0};
std::atomic<bool> g_shortStays{false};

void* allocate(std::size_t n)
{
    if (g_shortCounting.load(std::memory_order_relaxed)) {
        const int64_t at = g_shortMade.fetch_add(1) + 1;
        const int64_t failAt = g_shortFailAt.load();
        if (at == failAt || (g_shortStays.load() && at > failAt))
            return nullptr;
    }
    void* p = std::malloc(n ? n : 1);
    if (p)
        account(static_cast<int64_t>(malloc_usable_size(p)));
    return p;
}

// Heap bytes live now, and the most that was live since the last reset.
struct HeapPeak {
    HeapPeak() : start(g_live.load()) { g_peak.store(start); }
    int64_t peakAbove() const { return g_peak.load() - start; }
    int64_t start;
};
}  // namespace

void* operator new(std::size_t n)
{
    if (void* p = allocate(n))
        return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return ::operator new(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return allocate(n); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return allocate(n); }
void operator delete(void* p) noexcept
{
    if (!p)
        return;
    account(-static_cast<int64_t>(malloc_usable_size(p)));
    std::free(p);
}
void operator delete[](void* p) noexcept { ::operator delete(p); }
void operator delete(void* p, std::size_t) noexcept { ::operator delete(p); }
void operator delete[](void* p, std::size_t) noexcept { ::operator delete(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { ::operator delete(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { ::operator delete(p); }

using namespace packettest;

namespace {

std::string le32(int32_t v)
{
    char b[4];
    std::memcpy(b, &v, 4);
    return std::string(b, 4);
}

const std::string kBinaryHead = "^@\n1\n1 1 1\n1 2 4 8 4 8 8\n@\n";
const std::string kTable = "   0 packetFile_string\n   1 packetFile_EOF\n   2 node\n@\n";

// A chain of nodes whose numbers lie `spacing` apart: each packet defines its
// own number and points forward at the next one, as a linked structure
// written in order would. Numbers stay below the reader's cap.
std::string sparseChain(int count, int spacing)
{
    std::string bytes = kBinaryHead + kTable;
    bytes.reserve(bytes.size() + static_cast<size_t>(count) * 20 + 12);
    for (int i = 0; i < count; ++i) {
        const int32_t number = 7 + i * spacing;
        bytes += le32(2) + le32(1) + le32(8) + le32(number) + le32(number + spacing);
    }
    bytes += le32(1) + le32(0) + le32(0);
    return bytes;
}

struct Chain {
    std::vector<int> nodes;
    std::vector<void*> next;
    int read = 0;
};

ioPacketType* nodeType(Chain& chain)
{
    return new LambdaType("node", [&chain](ioReadContext& r) {
        if (chain.read >= static_cast<int>(chain.nodes.size()))
            return;
        const int i = chain.read++;
        r.definePacketReference(&chain.nodes[static_cast<size_t>(i)]);
        r.readReferenceUsage(&chain.next[static_cast<size_t>(i)], i);
    });
}

struct MemoryFixture : ::testing::Test {
    TempDir dir;
    std::string file = dir.file("sparse");
    DiagnosticCapture diagnostics;
};

}  // namespace

TEST_F(MemoryFixture, SparseReferenceNumbersCostWhatTheFileHolds)
{
    // One number every thousand: before, each took a block of 1250 entries,
    // some 600 MB for this file of about 320 KB.
    const int count = 16000;
    const std::string bytes = sparseChain(count, 1000);
    ASSERT_LT(7 + count * 1000, ioReadContext::kMaxReferenceNumber);
    writeBytes(file, bytes);
    Chain chain;
    chain.nodes.assign(count, 0);
    chain.next.assign(count, reinterpret_cast<void*>(1));

    TestRegistry reg(true, {nodeType(chain)});
    const HeapPeak heap;
    int status = 0;
    {
        ioBufferedStreamInput in;
        in.openFile(wide(file));
        ioReadContext* c = ioReadContextAlloc(in, &reg);
        ASSERT_NE(c, nullptr);
        ioClientReadContext client(*c);
        status = c->readFile(client);
        EXPECT_EQ(c->getBytesRead(), static_cast<int64_t>(count) * 20 + 12);
        auto* map = dynamic_cast<ioReferenceMapImpl*>(c->getReferenceMap());
        ASSERT_NE(map, nullptr);
        EXPECT_EQ(map->denseBlockCount(), 0);
        delete c;
        in.close();
    }
    const int64_t peak = heap.peakAbove();
    EXPECT_EQ(status, ioStatusGood) << diagnostics.get();
    EXPECT_EQ(chain.read, count);
    for (int i = 0; i + 1 < count; ++i)
        ASSERT_EQ(chain.next[static_cast<size_t>(i)], &chain.nodes[static_cast<size_t>(i) + 1]) << i;
    EXPECT_EQ(chain.next.back(), nullptr);  // the last points past the chain
    // The whole read, reference table, packet buffer and stream together.
    EXPECT_LT(peak, 16 * static_cast<int64_t>(bytes.size())) << "peak " << peak << " for " << bytes.size();
    RecordProperty("peak_bytes", std::to_string(peak));
    RecordProperty("file_bytes", std::to_string(bytes.size()));
}

TEST_F(MemoryFixture, DenseNumbersGoToBlocks)
{
    kr::Reference<ioReferenceMap> holder(ioPacketFileNewReferenceMap());
    auto* map = static_cast<ioReferenceMapImpl*>(holder.get());
    std::vector<int> objects(5000);
    for (int& o : objects)
        map->newReference(&o);
    // Blocks 0..3 hold 1..4999; 5000 opens block 4 alone, which stays a list.
    EXPECT_EQ(map->denseBlockCount(), 4);
    EXPECT_EQ(map->entryCount(), 21000);  // grown at 1000 to 1000 + 20000
    for (int i = 0; i < 5000; ++i)
        ASSERT_EQ(map->getReference(&objects[static_cast<size_t>(i)]), i + 1);
    EXPECT_EQ(map->getReferenceDefinition(4321), &objects[4320]);
    EXPECT_EQ(map->getReferenceDefinition(5001), nullptr);
    EXPECT_EQ(map->getReferenceDefinition(24999), nullptr);
    const size_t dense = map->memoryUsed();
    EXPECT_GE(dense, 4u * ioReferenceMapImpl::kBlockSize * 20u);  // at least the arrays themselves

    kr::Reference<ioReferenceMap> sparseHolder(ioPacketFileNewReferenceMap());
    auto* sparse = static_cast<ioReferenceMapImpl*>(sparseHolder.get());
    for (int i = 0; i < 5000; ++i)
        sparse->defineReference(1 + i * 3000, &objects[static_cast<size_t>(i)], false);
    EXPECT_EQ(sparse->denseBlockCount(), 0);
    // Each number alone in its block: a list entry and a block record each,
    // where a dense block would have cost kBlockSize entries.
    EXPECT_LT(sparse->memoryUsed(), 5000u * 400u);
    EXPECT_EQ(sparse->getReference(&objects[4999]), 1 + 4999 * 3000);
}

TEST_F(MemoryFixture, LeftoversAreReportedInNumberOrderAcrossListsAndBlocks)
{
    kr::Reference<ioReferenceMap> holder(ioPacketFileNewReferenceMap());
    auto* map = static_cast<ioReferenceMapImpl*>(holder.get());
    std::vector<int> defined(400);
    for (int i = 0; i < 400; ++i)
        map->defineReference(i + 1, &defined[static_cast<size_t>(i)], false);  // block 0 turns dense
    ASSERT_EQ(map->denseBlockCount(), 1);
    auto* type = new LambdaType("t");
    TestRegistry reg(false, {type});
    reg.init();
    std::vector<void*> slots(8, nullptr);
    const int numbers[] = {999999, 5000, 3, 1251, 2, 1260, 16000000, 401};
    for (int i = 0; i < 8; ++i)
        map->resolveReference(numbers[i], &slots[static_cast<size_t>(i)], type, numbers[i]);
    // 2 and 3 are in the dense block but were never given a defining type.
    static std::vector<int> reported;
    reported.clear();
    map->reportUnresolvedPtrs(type, [](void*, int value) { reported.push_back(value); });
    EXPECT_EQ(reported, (std::vector<int>{2, 3, 401, 1251, 1260, 5000, 999999, 16000000}));
    // A definition fills the waiting pointer and the slot of its use is reused.
    int late = 0;
    map->defineReference(1251, &late, false);
    map->setDefiningType(1251, type);
    EXPECT_EQ(slots[3], &late);
    reported.clear();
    map->reportUnresolvedPtrs(type, [](void*, int value) { reported.push_back(value); });
    EXPECT_EQ(reported, (std::vector<int>{2, 3, 401, 1260, 5000, 999999, 16000000}));
}

TEST_F(MemoryFixture, TheBoundEndsAReadWithBadData)
{
    const int count = 2000;
    const std::string bytes = sparseChain(count, 1000);
    writeBytes(file, bytes);
    Chain chain;
    chain.nodes.assign(count, 0);
    chain.next.assign(count, nullptr);
    TestRegistry reg(true, {nodeType(chain)});
    ioBufferedStreamInput in;
    in.openFile(wide(file));
    ioReadContext* c = ioReadContextAlloc(in, &reg);
    ASSERT_NE(c, nullptr);
    // Two bytes of table per byte of file: far less than a node costs.
    c->setReferenceMemoryBound(0, 2);
    ioClientReadContext client(*c);
    EXPECT_EQ(c->readFile(client), ioStatusBadData);
    EXPECT_LT(chain.read, 10);  // stopped at once, not at the end of the file
    auto* map = dynamic_cast<ioReferenceMapImpl*>(c->getReferenceMap());
    ASSERT_NE(map, nullptr);
    EXPECT_LT(map->memoryUsed(), 16384u);
    delete c;
    in.close();
    EXPECT_NE(diagnostics.get().find("the reference table needs"), std::string::npos) << diagnostics.get();

    // The default bound reads the same file.
    Chain again;
    again.nodes.assign(count, 0);
    again.next.assign(count, nullptr);
    TestRegistry reg2(true, {nodeType(again)});
    EXPECT_EQ(readPacketFile(file, reg2), ioStatusGood);
    EXPECT_EQ(again.read, count);
}

namespace {

// Table lines of a file that names types no registry knows: each becomes a
// placeholder of the registry's.
const std::string kUnknownTable =
    "   0 packetFile_string\n   1 packetFile_EOF\n   2 a.type.no.registry.knows\n   3 another.unknown.type.name\n@\n";

struct ShortRegistryCase {
    const char* name;
    // Makes a registry, uses it and lets it go; the table's file is open
    // before the count begins (the stream's own allocations are not the
    // registry's).
    std::function<void(ioBufferedStreamInput& table)> run;
};

void shortRegistryNothing() {}

}  // namespace

// A registry made and filled with the n-th allocation failing, alone or with
// memory staying short from there on: every type made so far goes with the
// registry, and with no allocation failing nothing fails.
TEST_F(MemoryFixture, ARegistryShortOfMemoryLosesNoType)
{
    const std::string table = dir.file("table");
    writeBytes(table, kUnknownTable);
    const std::vector<ShortRegistryCase> cases = {
        {"the fixed types of an init", [](ioBufferedStreamInput&) { ioSimplePacketRegistry r(false); r.init(); }},
        {"the fixed types of an init, ids from the file",
         [](ioBufferedStreamInput&) { ioSimplePacketRegistry r(true); r.init(); }},
        {"types added by name and with a reader",
         [](ioBufferedStreamInput&) {
             ioSimplePacketRegistry r(false);
             r.init();
             r.add("a.simple.type.with.a.long.name");
             r.add("a.simple.type.read.by.a.function", &shortRegistryNothing);
         }},
        {"placeholders of a table read",
         [](ioBufferedStreamInput& in) {
             ioSimplePacketRegistry r(true);
             r.init();
             r.readRegistry(in);
         }},
    };
    for (const ShortRegistryCase& c : cases)
        for (const bool stays : {false, true})
            for (int64_t n = 1;; ++n) {
                ioBufferedStreamInput in;
                in.openFile(wide(table));
                const int64_t live = g_live.load();
                g_shortMade = 0;
                g_shortFailAt = n;
                g_shortStays = stays;
                g_shortCounting = true;
                bool failed = false;
                try {
                    c.run(in);
                } catch (const std::bad_alloc&) {
                    failed = true;
                }
                g_shortCounting = false;
                const bool reached = g_shortMade.load() >= n;
                EXPECT_EQ(g_live.load(), live) << c.name << (stays ? ", short from allocation " : ", allocation ")
                                               << n << ": bytes lost";
                in.close();
                if (!reached) {
                    EXPECT_FALSE(failed) << c.name << ": failed with no allocation failing";
                    break;
                }
                ASSERT_LT(n, 400) << c.name;
            }
}
