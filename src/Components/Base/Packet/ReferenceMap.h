// The table behind the reference numbers of a packet file.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Base/Utility/ReferenceCount.h"
#include "Base/Utility/krTypes.h"

class ioClientReadContext;
class ioPacketType;

class PLINTHAR_API ioReferenceMap : public kr::ReferenceCount {
public:
    ~ioReferenceMap() override;

    virtual int newReference(const void* object) = 0;
    virtual void defineReference(int number, const void* object, bool alias) = 0;
    // 0 for null, -1 when the object has no (valid) number.
    virtual int getReference(const void* object) = 0;
    virtual bool isReferenceDefined(int number) = 0;
    virtual void* getReferenceDefinition(int number) = 0;
    virtual void setDefiningType(int number, ioPacketType* type) = 0;
    virtual void useReference(int number, ioPacketType* type, int value) = 0;
    virtual void undefineReference(int number) = 0;
    virtual void undefineReference(const void* object) = 0;
    virtual void resolveReference(int number, void** location, ioPacketType* type, int value) = 0;
    virtual void resolveRemainingReferences(ioClientReadContext& client) = 0;
    virtual void reportUnresolvedPtrs(ioPacketType* type, void (*report)(void* location, int value)) = 0;
};

// The implementation. Numbers are grouped in blocks of kBlockSize; a block
// keeps the entries of the numbers actually used in a short sorted list and
// becomes a dense array only once a quarter of its numbers are used. So the
// memory of a map grows with the numbers it holds, never with their spread:
// one number every thousand costs a list entry each, not a block each.
class PLINTHAR_API ioReferenceMapImpl : public ioReferenceMap {
public:
    static constexpr int32_t kBlockSize = 1250;
    // A block turns dense when this many of its numbers have entries: the
    // dense array then costs at most about three times the list it replaces.
    static constexpr int32_t kDenseThreshold = kBlockSize / 4;

    ioReferenceMapImpl();
    ~ioReferenceMapImpl() override;

    int newReference(const void* object) override;
    void defineReference(int number, const void* object, bool alias) override;
    int getReference(const void* object) override;
    bool isReferenceDefined(int number) override;
    void* getReferenceDefinition(int number) override;
    void setDefiningType(int number, ioPacketType* type) override;
    void useReference(int number, ioPacketType* type, int value) override;
    void undefineReference(int number) override;
    void undefineReference(const void* object) override;
    void resolveReference(int number, void** location, ioPacketType* type, int value) override;
    void resolveRemainingReferences(ioClientReadContext& client) override;
    void reportUnresolvedPtrs(ioPacketType* type, void (*report)(void* location, int value)) override;

    // Numbers 0 to entryCount() - 1 are covered (the table grows over every number up
    // to the highest used);
    // storage exists only for the numbers that were stored.
    int32_t entryCount() const { return m_entryCount; }
    int32_t highestTouched() const { return m_highestTouched; }
    int32_t useCount(int number) const;
    // True while the number is defined as this object and the map has not
    // handed it to anyone (a resolved use, a filled waiting use or a request
    // for the definition) since.
    bool isUnclaimed(int number, const void* object) const;
    bool holdsObject(int number, const void* object) const;
    // The number stays defined, as null: its object is gone.
    void forgetObject(int number);
    // Bytes the map holds on the heap (a close estimate that never runs
    // behind: entries, blocks, pending uses and the object numbers). The
    // read context bounds it by the bytes read.
    size_t memoryUsed() const { return m_memory; }
    // Blocks stored as dense arrays (tests).
    int32_t denseBlockCount() const;

private:
    struct Impl;
    struct Entry;
    Entry* entry(int number, bool make);
    const Entry* findEntry(int number) const;
    void cover(int number);
    void touch(int number, Entry* e);
    void updateMemory();

    Impl* m_impl;
    size_t m_memory;
    int32_t m_entryCount;
    int32_t m_lastNumber;
    int32_t m_highestTouched;
};

// A new map; its count is 0.
PLINTHAR_API ioReferenceMap* ioPacketFileNewReferenceMap();
