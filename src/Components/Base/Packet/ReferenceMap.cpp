/*
 * Keeps the table that ties reference numbers to objects, and fills in pointers that were read
 * before the object they name. Numbers are grouped into blocks that start as sorted lists and turn
 * into arrays when they fill up, while a separate hash table answers the opposite question, object
 * to number. A definition takes two steps: defineReference stores the object, then setDefiningType
 * marks the number defined and writes the object to the locations waiting for it. Uses that come
 * earlier wait in a shared pool, chained by index. What still waits at the end is reported to the
 * packet types.
 */
#include "Base/Packet/ReferenceMap.h"

#include <algorithm>
#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Base/Packet/PacketType.h"

ioReferenceMap::~ioReferenceMap() = default;

namespace {

constexpr int32_t kNoUse = -1;

// Heap bytes of one node of a node-based container holding `value` bytes:
// the link, the value and the allocator's own header, rounded as malloc does.
constexpr size_t nodeBytes(size_t value)
{
    // With 8-byte pointers and a 40-byte value: 16 + 40 + 8 + 15 = 79, cut down to a multiple of
    // 16, gives 64.
    return (2 * sizeof(void*) + value + sizeof(size_t) + 15) / 16 * 16;
}

}  // namespace

struct ioReferenceMapImpl::Entry {
    uint16_t offset = 0;  // place in the block; kept for list entries
    // Tells a number that was really touched from an array slot that merely exists because its
    // block became dense.
    bool inUse = false;
    // Set by setDefiningType, not by defineReference, so an entry can hold an object and still
    // collect pending uses.
    bool defined = false;
    // Cleared by undefineReference; getReference, isReferenceDefined and the end-of-read reports
    // then pass the number over.
    bool valid = true;
    bool handedOut = false;  // the object went to a caller since its definition
    // Counts pending uses as well as filled ones; zero on a defined entry is what makes it
    // unreferenced memory at the end.
    int32_t uses = 0;
    int32_t pending = kNoUse;  // newest pending use: an index into the use pool
    void* object = nullptr;
    ioPacketType* definingType = nullptr;
};

// Named, not anonymous: the map's own record holds one by value.
namespace ioReferenceMapDetail {

// Objects to their numbers, open-addressed with linear probing and at most
// half full; a removal moves the entries after it back, so that no probe
// chain breaks. A node per object made a hash map the larger part of
// defining a reference.
class ObjectNumbers {
public:
    // The result points into the table, so it holds only until the next set or erase. The loop
    // needs no bound because a table at most half full has an empty slot to stop at.
    const int32_t* find(const void* object) const
    {
        if (m_slots.empty())
            return nullptr;
        for (size_t i = home(object);; i = next(i)) {
            if (!m_slots[i].object)
                return nullptr;
            if (m_slots[i].object == object)
                return &m_slots[i].number;
        }
    }
    void set(const void* object, int32_t number)
    {
        // Tested before probing, so an empty table gets its first slots here and home has a size
        // to mask with. With 64 slots the 33rd object triggers growth, as 2 * 33 > 64.
        if (2 * (m_count + 1) > m_slots.size())
            grow();
        size_t i = home(object);
        while (m_slots[i].object && m_slots[i].object != object)
            i = next(i);
        if (!m_slots[i].object) {
            m_slots[i].object = object;
            ++m_count;
        }
        // An object already present takes the newer number, so of several numbers for one object
        // the last defined is the one found.
        m_slots[i].number = number;
    }
    void erase(const void* object)
    {
        if (m_slots.empty())
            return;
        size_t hole = home(object);
        while (m_slots[hole].object != object) {
            if (!m_slots[hole].object)
                return;
            hole = next(hole);
        }
        for (size_t j = next(hole); m_slots[j].object; j = next(j)) {
            // An entry may fill the hole unless its home lies after the
            // hole, up to its own place.
            const size_t k = home(m_slots[j].object);
            // The second form covers a probe that wrapped past the end. With the hole at 5 and an
            // entry at 7, home 6 stays, since its probe doesn't cross 5, but home 5 must move or
            // find would stop at the hole. With 64 slots, the hole at 62 and an entry at 1, homes
            // 63, 0 and 1 stay.
            const bool between = hole <= j ? (hole < k && k <= j) : (hole < k || k <= j);
            if (!between) {
                m_slots[hole] = m_slots[j];
                hole = j;
            }
        }
        // Only the last hole is emptied; the earlier ones were filled by the moves.
        m_slots[hole] = Slot();
        --m_count;
    }
    size_t size() const { return m_count; }
    size_t bytes() const { return m_slots.capacity() * sizeof(Slot); }

private:
    struct Slot {
        // Null marks an empty slot, so null can't be a key; the map's methods turn null objects
        // away before they get here.
        const void* object = nullptr;
        int32_t number = 0;
    };
    size_t home(const void* object) const
    {
        const uint64_t v = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(object));
        // The mask works as a modulo only because the size is a power of two. Taking bits from 32
        // upward of the product spreads aligned addresses, whose low bits are all zero and would
        // collide if masked directly.
        return static_cast<size_t>((v * 0x9E3779B97F4A7C15ull) >> 32) & (m_slots.size() - 1);
    }
    size_t next(size_t i) const { return (i + 1) & (m_slots.size() - 1); }
    void grow()
    {
        // Starts at 64 and doubles, which keeps the size a power of two. After the swap this
        // vector holds the old slots.
        std::vector<Slot> old(m_slots.empty() ? 64 : 2 * m_slots.size());
        old.swap(m_slots);
        // set counts each object again as it is put back; the doubled table has room, so it
        // doesn't call grow in turn.
        m_count = 0;
        for (const Slot& slot : old)
            if (slot.object)
                set(slot.object, slot.number);
    }
    std::vector<Slot> m_slots;
    size_t m_count = 0;
};

}  // namespace ioReferenceMapDetail

struct ioReferenceMapImpl::Impl {
    // A use recorded before its number's definition; the uses of one entry
    // are chained newest first through `next`.
    struct Use {
        // May be null: useReference records a use that has no pointer to fill.
        void** location;
        ioPacketType* type;
        int32_t value;
        int32_t next;
    };
    // kBlockSize numbers: a list of the entries made, sorted by offset, until
    // kDenseThreshold of them exist, then an array of all of them.
    struct Block {
        Entry* dense = nullptr;
        std::vector<Entry> list;
    };
    using BlockMap = std::unordered_map<int32_t, Block>;

    ioReferenceMapDetail::ObjectNumbers numbers;
    BlockMap blocks;  // only blocks with at least one entry
    // Block indices are not negative, so -1 matches none. Const queries write this cache too, so
    // one map must not be queried from two threads at once.
    int32_t cachedIndex = -1;
    Block* cachedBlock = nullptr;  // nodes never move, blocks are never removed
    std::vector<Use> uses;
    int32_t freeUses = kNoUse;  // chain of released pool slots
    // Adjusted by hand wherever blocks or lists grow; updateMemory adds the use pool, the buckets
    // and the object table.
    size_t bytes = 0;           // dense arrays, list capacity, block nodes
    int32_t denseBlocks = 0;

    ~Impl()
    {
        for (auto& kv : blocks)
            delete[] kv.second.dense;
    }

    Block* findBlock(int32_t index)
    {
        if (index == cachedIndex)
            return cachedBlock;
        auto it = blocks.find(index);
        if (it == blocks.end())
            return nullptr;
        cachedIndex = index;
        cachedBlock = &it->second;
        return cachedBlock;
    }

    // Call only after findBlock returned null: the node's bytes are added without checking whether
    // the block was already there.
    Block* makeBlock(int32_t index)
    {
        Block* b = &blocks[index];
        bytes += nodeBytes(sizeof(BlockMap::value_type));
        cachedIndex = index;
        cachedBlock = b;
        return b;
    }

    // The entry at `offset` of a block, made when `make` is set.
    Entry* entryIn(Block& b, int32_t offset, bool make)
    {
        if (b.dense)
            return &b.dense[offset];
        std::vector<Entry>& list = b.list;
        auto it = list.end();
        // Numbers that arrive in rising order skip the search and are appended; otherwise the
        // search also gives the place that keeps the list sorted.
        if (!list.empty() && list.back().offset >= offset)
            it = std::lower_bound(list.begin(), list.end(), offset,
                                  [](const Entry& e, int32_t o) { return e.offset < o; });
        if (it != list.end() && it->offset == offset)
            return &*it;
        if (!make)
            return nullptr;
        // The entry about to be added counts toward the threshold, so the list is replaced just
        // before it would reach that size. A block doesn't go back to a list.
        if (static_cast<int32_t>(list.size()) + 1 >= kDenseThreshold) {
            Entry* dense = new Entry[kBlockSize];
            for (const Entry& e : list)
                dense[e.offset] = e;
            // Must come before the swap, which leaves the list with no capacity to subtract.
            bytes -= list.capacity() * sizeof(Entry);
            std::vector<Entry>().swap(list);
            bytes += kBlockSize * sizeof(Entry);
            ++denseBlocks;
            b.dense = dense;
            return &dense[offset];
        }
        const size_t before = list.capacity();
        Entry fresh;
        fresh.offset = static_cast<uint16_t>(offset);
        it = list.insert(it, fresh);
        bytes += (list.capacity() - before) * sizeof(Entry);
        return &*it;
    }

    // Returns an index because the pool may move when it grows. Slots released by setDefiningType
    // are used up before the pool is extended.
    int32_t addUse(void** location, ioPacketType* type, int value, int32_t next)
    {
        const Use u{location, type, value, next};
        if (freeUses != kNoUse) {
            const int32_t i = freeUses;
            freeUses = uses[static_cast<size_t>(i)].next;
            uses[static_cast<size_t>(i)] = u;
            return i;
        }
        uses.push_back(u);
        return static_cast<int32_t>(uses.size() - 1);
    }

    // Numbers with an entry, from 1 to `last`, in increasing order. Collected
    // first, so that callbacks made while walking them may add entries.
    std::vector<int32_t> numbersInOrder(int32_t last) const
    {
        std::vector<int32_t> indices;
        indices.reserve(blocks.size());
        // Hash order is arbitrary, so the block indices are sorted below. The product is taken in
        // 64 bits since index times block size could pass the 32-bit range.
        for (const auto& kv : blocks)
            if (static_cast<int64_t>(kv.first) * kBlockSize <= last)
                indices.push_back(kv.first);
        std::sort(indices.begin(), indices.end());
        std::vector<int32_t> out;
        for (int32_t index : indices) {
            const Block& b = blocks.find(index)->second;
            const int64_t first = static_cast<int64_t>(index) * kBlockSize;
            auto add = [&](int64_t number) {
                if (number >= 1 && number <= last)
                    out.push_back(static_cast<int32_t>(number));
            };
            if (b.dense) {
                for (int32_t i = 0; i < kBlockSize; ++i)
                    if (b.dense[i].inUse)
                        add(first + i);
            } else {
                for (const Entry& e : b.list)
                    if (e.inUse)
                        add(first + e.offset);
            }
        }
        return out;
    }
};

ioReferenceMapImpl::ioReferenceMapImpl()
    : m_impl(new Impl), m_memory(0), m_entryCount(0), m_lastNumber(0), m_highestTouched(0)
{
    // Gives the memory figure its starting value, the size of the empty structures, before
    // anything is defined.
    updateMemory();
}

ioReferenceMapImpl::~ioReferenceMapImpl() { delete m_impl; }

// Only raises the limit that lookups check; no entries are allocated. Number 5 gives 10, 10 gives
// 100 and 1000 gives 21000.
void ioReferenceMapImpl::cover(int number)
{
    if (number < m_entryCount)
        return;
    int64_t size;
    if (number < 10)
        size = 10;
    else if (number < 100)
        size = 100;
    else if (number < 1000)
        size = 1000;
    else
        size = static_cast<int64_t>(number) + 20000;
    if (size > INT32_MAX)
        size = INT32_MAX;
    m_entryCount = static_cast<int32_t>(size);
}

const ioReferenceMapImpl::Entry* ioReferenceMapImpl::findEntry(int number) const
{
    // Entries are made only after cover has raised the count, so a number at or beyond it can't
    // have one.
    if (number < 1 || number >= m_entryCount)
        return nullptr;
    Impl::Block* b = m_impl->findBlock(number / kBlockSize);
    return b ? m_impl->entryIn(*b, number % kBlockSize, false) : nullptr;
}

ioReferenceMapImpl::Entry* ioReferenceMapImpl::entry(int number, bool make)
{
    if (number < 1)
        return nullptr;
    if (!make)
        return const_cast<Entry*>(findEntry(number));
    cover(number);
    if (number >= m_entryCount)
        return nullptr;  // INT32_MAX itself: the table cannot cover it
    const int32_t index = number / kBlockSize;
    Impl::Block* b = m_impl->findBlock(index);
    if (!b)
        b = m_impl->makeBlock(index);
    return m_impl->entryIn(*b, number % kBlockSize, true);
}

void ioReferenceMapImpl::touch(int number, Entry* e)
{
    e->inUse = true;
    if (number > m_highestTouched)
        m_highestTouched = number;
}

int ioReferenceMapImpl::newReference(const void* object)
{
    // The first number given is 1. A null object still uses up a number, although defineReference
    // then makes no entry for it.
    ++m_lastNumber;
    defineReference(m_lastNumber, object, false);
    return m_lastNumber;
}

// Stores the object without filling the uses that wait for it; setDefiningType does that. The
// alias flag makes no difference here.
void ioReferenceMapImpl::defineReference(int number, const void* object, bool)
{
    if (!object || number < 1)
        return;
    Entry* e = entry(number, true);
    if (!e)
        return;
    m_impl->numbers.set(object, number);
    e->object = const_cast<void*>(object);
    // A new object has not been given to anyone yet, whatever happened to the one before it.
    e->handedOut = false;
    touch(number, e);
    updateMemory();
}

// Gives 0 for null, -1 for an object that is unknown or whose number was undefined, and otherwise
// its latest number.
int ioReferenceMapImpl::getReference(const void* object)
{
    if (!object)
        return 0;
    const int32_t* number = m_impl->numbers.find(object);
    if (!number)
        return -1;
    const Entry* e = findEntry(*number);
    if (e && !e->valid)
        return -1;
    return *number;
}

bool ioReferenceMapImpl::isReferenceDefined(int number)
{
    const Entry* e = findEntry(number);
    return e && e->valid && e->defined;
}

void* ioReferenceMapImpl::getReferenceDefinition(int number)
{
    Entry* e = entry(number, false);
    if (!e)
        return nullptr;
    // From here on isUnclaimed answers false, so whoever would free unclaimed objects leaves this
    // one to the caller.
    if (e->object)
        e->handedOut = true;
    return e->object;
}

// Call after defineReference: waiting locations receive whatever object is stored now, which is
// null if none was.
void ioReferenceMapImpl::setDefiningType(int number, ioPacketType* type)
{
    if (number < 1)
        return;
    Entry* e = entry(number, true);
    if (!e)
        return;
    e->definingType = type;
    e->defined = true;
    int32_t u = e->pending;
    while (u != kNoUse) {
        Impl::Use& use = m_impl->uses[static_cast<size_t>(u)];
        if (use.location) {
            *use.location = e->object;
            e->handedOut = e->handedOut || e->object;
        }
        // Read before the slot joins the free chain, which overwrites the link. With uses 7 then 3
        // pending, the free chain afterwards starts at 3 and goes on to 7.
        const int32_t next = use.next;
        use.next = m_impl->freeUses;
        m_impl->freeUses = u;
        u = next;
    }
    e->pending = kNoUse;
    touch(number, e);
    updateMemory();
}

void ioReferenceMapImpl::useReference(int number, ioPacketType* type, int value)
{
    resolveReference(number, nullptr, type, value);
}

void ioReferenceMapImpl::undefineReference(int number)
{
    Entry* e = entry(number, false);
    if (!e)
        return;
    // The object table keeps its record; getReference sees this flag and answers -1.
    e->valid = false;
    e->object = nullptr;
    touch(number, e);
}

void ioReferenceMapImpl::undefineReference(const void* object)
{
    if (!object)
        return;
    if (const int32_t* number = m_impl->numbers.find(object))
        undefineReference(*number);
}

void ioReferenceMapImpl::resolveReference(int number, void** location, ioPacketType* type, int value)
{
    // Cleared first, so the pointer is null rather than stale while the use waits, or if the
    // number is refused.
    if (location)
        *location = nullptr;
    if (number < 1)
        return;
    Entry* e = entry(number, true);
    if (!e)
        return;
    ++e->uses;
    if (e->defined) {
        if (location) {
            *location = e->object;
            e->handedOut = e->handedOut || e->object;
        }
    } else {
        // The new use becomes the head and links to the former one, hence newest first.
        e->pending = m_impl->addUse(location, type, value, e->pending);
    }
    touch(number, e);
    updateMemory();
}

void ioReferenceMapImpl::resolveRemainingReferences(ioClientReadContext& client)
{
    for (int32_t number : m_impl->numbersInOrder(m_highestTouched)) {
        const Entry* e = findEntry(number);
        if (!e || !e->inUse || !e->valid)
            continue;
        // Indices, not references: a report may record uses of its own.
        for (int32_t u = e->pending; u != kNoUse; u = m_impl->uses[static_cast<size_t>(u)].next) {
            // Copied because a handler that records a use may reallocate the pool.
            const Impl::Use use = m_impl->uses[static_cast<size_t>(u)];
            if (use.type)
                use.type->handleUnresolvedPtr(client, use.location, use.value);
        }
        e = findEntry(number);  // a report may have made entries and moved this one
        if (e->defined && e->uses == 0 && e->definingType)
            e->definingType->handleUnreferencedMemory(client, e->object);
    }
}

// Changes nothing: the uses stay pending and can be reported again.
void ioReferenceMapImpl::reportUnresolvedPtrs(ioPacketType* type, void (*report)(void*, int))
{
    if (!report)
        return;
    for (int32_t number : m_impl->numbersInOrder(m_highestTouched)) {
        const Entry* e = findEntry(number);
        if (!e || !e->inUse || !e->valid)
            continue;
        for (int32_t u = e->pending; u != kNoUse; u = m_impl->uses[static_cast<size_t>(u)].next) {
            const Impl::Use use = m_impl->uses[static_cast<size_t>(u)];
            if (use.type == type)
                report(use.location, use.value);
        }
    }
}

int32_t ioReferenceMapImpl::useCount(int number) const
{
    const Entry* e = findEntry(number);
    return e ? e->uses : 0;
}

bool ioReferenceMapImpl::holdsObject(int number, const void* object) const
{
    const Entry* e = findEntry(number);
    return e && object && e->object == object;
}

// True while the object is still the number's own and neither a use, a filled location nor
// getReferenceDefinition has passed it on.
bool ioReferenceMapImpl::isUnclaimed(int number, const void* object) const
{
    const Entry* e = findEntry(number);
    return e && object && e->object == object && !e->handedOut;
}

// Drops the object without freeing it. Unlike undefineReference it leaves the number valid and
// defined, so later uses of a defined number are filled with null.
void ioReferenceMapImpl::forgetObject(int number)
{
    Entry* e = entry(number, false);
    if (!e || !e->object)
        return;
    const int32_t* known = m_impl->numbers.find(e->object);
    // The object may be known under another number: if it was defined as 3 and then 9, forgetting
    // 3 must leave the record for 9.
    if (known && *known == number)
        m_impl->numbers.erase(e->object);
    e->object = nullptr;
    updateMemory();
}

void ioReferenceMapImpl::updateMemory()
{
    const Impl& m = *m_impl;
    // Counts capacity, not elements, since that is what the containers hold on the heap. Methods
    // that may allocate call this last, or the stored figure would lag behind.
    m_memory = sizeof(Impl) + m.bytes + m.uses.capacity() * sizeof(Impl::Use) +
               m.blocks.bucket_count() * sizeof(void*) +
               m.numbers.bytes();
}

int32_t ioReferenceMapImpl::denseBlockCount() const { return m_impl->denseBlocks; }

// The map is made with new and belongs to the caller.
ioReferenceMap* ioPacketFileNewReferenceMap() { return new ioReferenceMapImpl(); }
