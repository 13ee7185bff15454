// The element pool of the trees and hash tables.
#include "Base/Utility/BlockAllocator.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#if defined(__linux__) && UINTPTR_MAX > 0xffffffffu
#include <sys/mman.h>
#define KR_POOL_LARGE_BLOCKS 1
#else
#define KR_POOL_LARGE_BLOCKS 0
#endif

// Sanitizers see pool memory as the C library's blocks: a mapping of our
// own would hide the pointers it holds from the leak checker.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define KR_POOL_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define KR_POOL_SANITIZED 1
#endif
#endif
#ifndef KR_POOL_SANITIZED
#define KR_POOL_SANITIZED 0
#endif

namespace kr {

// Head of a block: how many elements it holds, whether it is a mapping of
// its own and the next older block. The elements follow at a fully aligned
// offset.
struct BlockAllocator::BlockHead {
    int32_t capacity;
    int32_t mapped;
    BlockHead* next;
};

namespace {

constexpr uint64_t kAlign = alignof(std::max_align_t);
// Growing blocks stay below the size the C library would map on its own.
constexpr uint64_t kMaxGrowingBlockBytes = 65536;
// Once a growing pool holds this much, each new block is one large page,
// taken aligned where the system can back it so: a walk over a large table
// then misses the address translation cache once per 2 MiB, not per 4 KiB.
constexpr uint64_t kLargeBlockBytes = 2u * 1024u * 1024u;
constexpr uint64_t kLargeBlocksFromBytes = kLargeBlockBytes;

#if KR_POOL_LARGE_BLOCKS && !KR_POOL_SANITIZED
// A fresh mapping of one large page, aligned to its size; null if none.
void* mapLargeBlock()
{
    const size_t size = static_cast<size_t>(kLargeBlockBytes);
    void* raw = mmap(nullptr, 2 * size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED)
        return nullptr;
    char* start = static_cast<char*>(raw);
    char* aligned = reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(start) + size - 1) & ~(uintptr_t(size) - 1));
    if (aligned > start)
        munmap(start, static_cast<size_t>(aligned - start));
    char* end = start + 2 * size;
    if (end > aligned + size)
        munmap(aligned + size, static_cast<size_t>(end - (aligned + size)));
#ifdef MADV_HUGEPAGE
    // Only advice: without large pages the block is plain memory.
    madvise(aligned, size, MADV_HUGEPAGE);
#endif
    return aligned;
}
#endif

uint64_t roundUp(uint64_t v, uint64_t a)
{
    return (v + a - 1) / a * a;
}

}  // namespace

uint64_t BlockAllocator::headSize()
{
    return roundUp(sizeof(BlockHead), kAlign);
}

BlockAllocator::BlockAllocator(uint64_t elementSize, int elementsPerBlock)
    : m_head(nullptr),
      m_freeList(nullptr),
      m_next(nullptr),
      m_elementSize(elementSize < 8 ? 8 : elementSize),
      m_left(0),
      m_elementsPerBlock(elementsPerBlock > 0 ? elementsPerBlock : 1),
      m_numAllocated(0),
      m_numFreed(0),
      m_capacity(0),
      m_lazy(false),
      m_growing(false)
{
}

BlockAllocator::~BlockAllocator()
{
    freeEverything();
}

void* BlockAllocator::allocInNewBlock()
{
    bool large = false;
    const int32_t capacity = nextBlockCapacity(large);
    const uint64_t bytes = static_cast<uint64_t>(capacity) * m_elementSize + headSize();
    if (bytes > static_cast<uint64_t>(SIZE_MAX / 2))
        throw std::bad_alloc();
    void* mem = nullptr;
    int32_t mapped = 0;
#if KR_POOL_LARGE_BLOCKS && !KR_POOL_SANITIZED
    if (large) {
        mem = mapLargeBlock();
        mapped = mem ? 1 : 0;
    }
#else
    (void)large;
#endif
    if (!mem)
        mem = std::malloc(static_cast<size_t>(bytes));
    if (!mem)
        throw std::bad_alloc();
    BlockHead* block = static_cast<BlockHead*>(mem);
    block->capacity = capacity;
    block->mapped = mapped;
    block->next = m_head;
    m_head = block;
    m_capacity += capacity;
    char* elements = reinterpret_cast<char*>(block) + headSize();
    m_next = elements + static_cast<size_t>(m_elementSize);
    m_left = capacity - 1;
    ++m_numAllocated;
    return elements;
}

int32_t BlockAllocator::nextBlockCapacity(bool& large) const
{
    large = false;
    if (!m_growing || m_capacity < m_elementsPerBlock)
        return m_elementsPerBlock;
#if KR_POOL_LARGE_BLOCKS
    if (static_cast<uint64_t>(m_capacity) * m_elementSize >= kLargeBlocksFromBytes) {
        const uint64_t fits = (kLargeBlockBytes - headSize()) / m_elementSize;
        if (fits > static_cast<uint64_t>(m_elementsPerBlock)) {
            large = true;
            return static_cast<int32_t>(fits);
        }
    }
#endif
    const uint64_t most = (kMaxGrowingBlockBytes - headSize()) / m_elementSize;
    if (most <= static_cast<uint64_t>(m_elementsPerBlock))
        return m_elementsPerBlock;
    return static_cast<uint64_t>(m_capacity) < most ? m_capacity : static_cast<int32_t>(most);
}

void BlockAllocator::freeEverything()
{
    BlockHead* block = m_head;
    while (block) {
        BlockHead* next = block->next;
#if KR_POOL_LARGE_BLOCKS && !KR_POOL_SANITIZED
        if (block->mapped)
            munmap(block, static_cast<size_t>(kLargeBlockBytes));
        else
            std::free(block);
#else
        std::free(block);
#endif
        block = next;
    }
    m_head = nullptr;
    m_freeList = nullptr;
    m_next = nullptr;
    m_left = 0;
    m_numAllocated = 0;
    m_numFreed = 0;
    m_capacity = 0;
}

void BlockAllocator::setNumElementsInBlock(int n)
{
    if (m_numAllocated != 0 || m_numFreed != 0 || m_head || n <= 0)
        return;
    m_elementsPerBlock = n;
}

void BlockAllocator::swap(BlockAllocator& other)
{
    std::swap(m_head, other.m_head);
    std::swap(m_freeList, other.m_freeList);
    std::swap(m_next, other.m_next);
    std::swap(m_left, other.m_left);
    std::swap(m_elementSize, other.m_elementSize);
    std::swap(m_elementsPerBlock, other.m_elementsPerBlock);
    std::swap(m_numAllocated, other.m_numAllocated);
    std::swap(m_numFreed, other.m_numFreed);
    std::swap(m_capacity, other.m_capacity);
    std::swap(m_lazy, other.m_lazy);
    std::swap(m_growing, other.m_growing);
}

}  // namespace kr
