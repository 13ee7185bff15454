#include <gtest/gtest.h>

#include <new>

#include "GeometryDefinitions/Array.h"
#include "TestAllocator.h"

using krGeom::Array;
using krGeom::ArrayAllocator;
using geomtest::RecordingAllocator;

namespace {

void fill(Array<int>& a, int base)
{
    for (int i = 0; i < a.size(); ++i)
        a[i] = base + i;
}

}  // namespace

TEST(Array, ResizeKeepsLeadingElements)
{
    Array<int> a;
    EXPECT_EQ(a.size(), 0);
    EXPECT_EQ(a.get(), nullptr);
    a.resize(3);
    fill(a, 10);
    a.resize(5);
    ASSERT_EQ(a.size(), 5);
    EXPECT_EQ(a[0], 10);
    EXPECT_EQ(a[1], 11);
    EXPECT_EQ(a[2], 12);
    a[3] = 13;
    a[4] = 14;
    a.resize(3);
    ASSERT_EQ(a.size(), 3);
    EXPECT_EQ(a[2], 12);
}

TEST(Array, ResizeToZeroOrNegativeEmpties)
{
    for (int n : {0, -1, -100}) {
        Array<float> a;
        a.resize(4);
        a.resize(n);
        EXPECT_EQ(a.size(), 0) << n;
        EXPECT_EQ(a.get(), nullptr) << n;
        a.resize(n);  // resizing an empty array again does nothing
        EXPECT_EQ(a.size(), 0);
    }
}

TEST(Array, CopyAndAssignmentCopyTheElements)
{
    Array<int> a;
    a.resize(4);
    fill(a, 1);
    Array<int> copy(a);
    ASSERT_EQ(copy.size(), 4);
    EXPECT_NE(copy.get(), a.get());
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(copy[i], 1 + i);

    Array<int> assigned;
    assigned.resize(9);
    assigned = a;
    ASSERT_EQ(assigned.size(), 4);
    EXPECT_EQ(assigned[3], 4);
    assigned = *&assigned;  // self-assignment, on purpose
    EXPECT_EQ(assigned[3], 4);

    Array<int> empty;
    assigned = empty;
    EXPECT_EQ(assigned.size(), 0);
}

TEST(Array, HeapSwapExchangesBlocks)
{
    Array<int> a, b;
    a.resize(2);
    fill(a, 0);
    b.resize(5);
    fill(b, 100);
    const int* blockA = a.get();
    const int* blockB = b.get();
    a.swap(b);
    EXPECT_EQ(a.get(), blockB);
    EXPECT_EQ(b.get(), blockA);
    EXPECT_EQ(a.size(), 5);
    EXPECT_EQ(b.size(), 2);
    a.swap(a);
    EXPECT_EQ(a.get(), blockB);
}

TEST(Array, AllocatorStorageIsKeyedByTheArrayAddress)
{
    kr::Reference<RecordingAllocator> alloc(new RecordingAllocator);
    {
        Array<int> a{kr::Reference<ArrayAllocator>(alloc.get())};
        a.resize(3);
        fill(a, 7);
        a.resize(5);
        ASSERT_EQ(alloc->resizes.size(), 2u);
        EXPECT_EQ(alloc->resizes[0].key, &a);
        EXPECT_EQ(alloc->resizes[0].bytes, 5u * sizeof(int));
        EXPECT_EQ(alloc->resizes[1].bytes, 7u * sizeof(int));
        // Element 0 lives in slot 1 of the allocator's block.
        EXPECT_EQ(a.get(), static_cast<int*>(alloc->get(&a)) + 1);
        EXPECT_EQ(a[0], 7);
        EXPECT_EQ(a[2], 9);
        a.resize(0);
        EXPECT_EQ(alloc->resizes.back().bytes, 0u);
        EXPECT_EQ(a.get(), nullptr);
    }
    // Destruction frees the key.
    EXPECT_EQ(alloc->frees, 1);
    EXPECT_TRUE(alloc->blocks.empty());
}

TEST(Array, CopySharesTheAllocatorAssignmentKeepsItsOwn)
{
    kr::Reference<ArrayAllocator> alloc(new RecordingAllocator);
    Array<int> onAlloc(alloc);
    onAlloc.resize(3);
    fill(onAlloc, 1);

    Array<int> copy(onAlloc);
    EXPECT_EQ(copy.getArrayAllocator(), alloc);
    ASSERT_EQ(copy.size(), 3);
    EXPECT_EQ(copy[2], 3);

    Array<int> heap;
    heap = onAlloc;
    EXPECT_TRUE(heap.getArrayAllocator().isNull());
    EXPECT_EQ(heap[1], 2);

    Array<int> target(alloc);
    Array<int> src;
    src.resize(2);
    fill(src, 40);
    target = src;
    EXPECT_EQ(target.getArrayAllocator(), alloc);
    EXPECT_EQ(target[1], 41);
}

TEST(Array, SwapWithAnAllocatorCopiesAndKeepsAllocators)
{
    kr::Reference<ArrayAllocator> alloc(new RecordingAllocator);
    Array<int> a(alloc), b;
    a.resize(2);
    fill(a, 0);
    b.resize(4);
    fill(b, 50);
    a.swap(b);
    EXPECT_EQ(a.getArrayAllocator(), alloc);
    EXPECT_TRUE(b.getArrayAllocator().isNull());
    ASSERT_EQ(a.size(), 4);
    ASSERT_EQ(b.size(), 2);
    EXPECT_EQ(a[3], 53);
    EXPECT_EQ(b[1], 1);
    // And back the other way round (this one now the larger).
    a.swap(b);
    EXPECT_EQ(a.size(), 2);
    EXPECT_EQ(b[3], 53);
}

TEST(Array, SetArrayAllocatorMovesTheElements)
{
    kr::Reference<RecordingAllocator> first(new RecordingAllocator);
    kr::Reference<RecordingAllocator> second(new RecordingAllocator);
    Array<int> a;
    a.resize(4);
    fill(a, 20);

    a.setArrayAllocator(kr::Reference<ArrayAllocator>(first.get()));
    EXPECT_EQ(a.getArrayAllocator().get(), first.get());
    ASSERT_EQ(a.size(), 4);
    EXPECT_EQ(a[3], 23);
    EXPECT_EQ(a.get(), static_cast<int*>(first->get(&a)) + 1);

    a.setArrayAllocator(kr::Reference<ArrayAllocator>(second.get()));
    EXPECT_TRUE(first->blocks.empty());  // nothing left behind
    EXPECT_EQ(a[0], 20);
    EXPECT_EQ(a[3], 23);

    a.setArrayAllocator(nullptr);
    EXPECT_TRUE(second->blocks.empty());
    EXPECT_TRUE(a.getArrayAllocator().isNull());
    EXPECT_EQ(a[2], 22);

    // An empty array simply adopts the allocator.
    const size_t calls = first->resizes.size();
    Array<int> empty;
    empty.setArrayAllocator(kr::Reference<ArrayAllocator>(first.get()));
    EXPECT_EQ(empty.getArrayAllocator().get(), first.get());
    EXPECT_EQ(first->resizes.size(), calls);
}

TEST(Array, OversizedAllocatorBlockFailsLikeExhaustion)
{
    // More than 32 bits of bytes cannot be asked of an allocator; the array
    // must not ask for a truncated size and then write past it.
    kr::Reference<RecordingAllocator> alloc(new RecordingAllocator);
    Array<double> a{kr::Reference<ArrayAllocator>(alloc.get())};
    EXPECT_THROW(a.resize(0x7fffffff), std::bad_alloc);
    EXPECT_EQ(a.size(), 0);
    EXPECT_TRUE(alloc->resizes.empty());
}
