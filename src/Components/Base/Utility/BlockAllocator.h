// kr::BlockAllocator: a pool of equal-sized elements carved out of larger
// blocks. Freed elements go on a free list and are handed out again before
// anything new; memory goes back to the system only when everything is
// freed at once or the pool is destroyed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "Base/Utility/krTypes.h"

namespace kr {

class PLINTHAR_API BlockAllocator {
public:
    // An element size below 8 becomes 8, so that a free element can hold
    // the link to the next one.
    BlockAllocator(uint64_t elementSize, int elementsPerBlock);
    BlockAllocator(const BlockAllocator&) = delete;
    BlockAllocator& operator=(const BlockAllocator&) = delete;
    ~BlockAllocator();

    void* alloc()
    {
        if (m_freeList) {
            void* p = m_freeList;
            m_freeList = readLink(p);
            ++m_numAllocated;
            --m_numFreed;
            return p;
        }
        if (m_left > 0) {
            void* p = m_next;
            m_next += static_cast<size_t>(m_elementSize);
            --m_left;
            ++m_numAllocated;
            return p;
        }
        return allocInNewBlock();
    }
    // Null is ignored.
    void free(void* p)
    {
        if (!p)
            return;
        writeLink(p, m_freeList);
        m_freeList = p;
        --m_numAllocated;
        ++m_numFreed;
    }
    void freeEverything();

    // Only before the first allocation (both counts 0).
    void setNumElementsInBlock(int n);
    void setLazy() { m_lazy = true; }
    bool isLazy() const { return m_lazy; }
    // Each new block as large as all before it together, up to about
    // 64 KiB, for pools that may hold many elements: the first block still
    // holds elementsPerBlock(). On 64-bit Linux, once the blocks hold
    // 2 MiB, each new one is 2 MiB, a mapping aligned to that and advised
    // for large pages (in sanitizer builds a plain block of that size),
    // where elements fit in it more than elementsPerBlock() times.
    void setGrowing() { m_growing = true; }
    bool isGrowing() const { return m_growing; }

    int numAllocated() const { return m_numAllocated; }
    int numFreed() const { return m_numFreed; }
    uint64_t elementSize() const { return m_elementSize; }
    int elementsPerBlock() const { return m_elementsPerBlock; }
    uint64_t blockSize() const { return static_cast<uint64_t>(m_elementsPerBlock) * m_elementSize + headSize(); }

    void swap(BlockAllocator& other);

private:
    struct BlockHead;
    static uint64_t headSize();
    // Sets large where the block is to be one large page.
    int32_t nextBlockCapacity(bool& large) const;
    void* allocInNewBlock();
    // Free elements keep their link at their start; elements of odd sizes
    // need not be aligned for a pointer, so the link is copied bytewise.
    static void* readLink(const void* element)
    {
        void* next;
        std::memcpy(&next, element, sizeof next);
        return next;
    }
    static void writeLink(void* element, void* next) { std::memcpy(element, &next, sizeof next); }

    // Trees and node tables hold a pool each: the fields are packed.
    BlockHead* m_head;
    void* m_freeList;
    // The newest block's first element not handed out yet, and how many
    // follow it.
    char* m_next;
    uint64_t m_elementSize;
    int32_t m_left;
    int32_t m_elementsPerBlock;
    int32_t m_numAllocated;
    int32_t m_numFreed;
    int32_t m_capacity;  // elements of all blocks together
    bool m_lazy;
    bool m_growing;
};

}  // namespace kr
