// The element pool of the trees and hash tables.
#include "Base/Utility/BlockAllocator.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

namespace kr {

// Head of a block: how many elements it holds and the next older
// block. The elements follow at a fully aligned offset.
struct BlockAllocator::BlockHead {
    int32_t capacity;
    BlockHead* next;
};

namespace {

constexpr uint64_t kAlign = alignof(std::max_align_t);
// Growing blocks stay below the size the C library would map on its own.
constexpr uint64_t kMaxGrowingBlockBytes = 65536;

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
    const int32_t capacity = nextBlockCapacity();
    const uint64_t bytes = static_cast<uint64_t>(capacity) * m_elementSize + headSize();
    if (bytes > static_cast<uint64_t>(SIZE_MAX / 2))
        throw std::bad_alloc();
    void* mem = std::malloc(static_cast<size_t>(bytes));
    if (!mem)
        throw std::bad_alloc();
    BlockHead* block = static_cast<BlockHead*>(mem);
    block->capacity = capacity;
    block->next = m_head;
    m_head = block;
    m_capacity += capacity;
    char* elements = reinterpret_cast<char*>(block) + headSize();
    m_next = elements + static_cast<size_t>(m_elementSize);
    m_left = capacity - 1;
    ++m_numAllocated;
    return elements;
}

int32_t BlockAllocator::nextBlockCapacity() const
{
    if (!m_growing || m_capacity < m_elementsPerBlock)
        return m_elementsPerBlock;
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
        std::free(block);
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
