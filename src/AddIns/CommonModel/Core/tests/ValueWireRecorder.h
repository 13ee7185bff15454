// An in-memory writer and reader that keep typed values in order, for the
// value types' own encodings.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "Base/Linear/Point.h"
#include "Base/Linear/Range.h"
#include "Kernel/DataModel/ValueTypes.h"
#include "Kernel/Persistence/PFInterfaces.h"
#include "Kernel/Persistence/PFMemberKinds.h"

namespace cmtest {

// Keeps each written value as its kind plus a raw copy of its bytes, and plays the list back in
// the same order. Sub-packet borders become entries without bytes, and the reader gives out an
// entry only when its kind is the one asked for. A value with its own encoding gets no entry of
// its own: both sides call back into its type, which writes or reads its parts through the same
// object. wireKinds() reduces a recording to its kinds, so that a test can compare the layout with
// an expected list.
struct WireValue {
    int kind;  // a member kind, or -1 open and -2 close of a sub-packet
    std::vector<unsigned char> bytes;
};

// Gives the in-memory size behind a kind, or 0 for a kind that is not listed. The writer turns 0
// into a test failure, so a new kind needs a case here before it can be recorded.
inline size_t wireSize(int kind)
{
    switch (kind) {
    case epKernel::pfKindBool: return sizeof(bool);
    case epKernel::pfKindInt: return sizeof(int32_t);
    case epKernel::pfKindDouble: return sizeof(double);
    case epKernel::pfKindPoint2: return sizeof(krLinear::Point2);
    case epKernel::pfKindRange1d: return sizeof(krLinear::Range1d);
    case epKernel::pfKindRange3d: return sizeof(krLinear::Range3d);
    default: return 0;
    }
}

struct RecordingWriter : epKernel::IPFWriteInterface {
    std::vector<WireValue> values;
    void startSubPacket() override { values.push_back({-1, {}}); }
    void endSubPacket() override { values.push_back({-2, {}}); }
    void writeInt(int32_t v) override { writeData(&v, nullptr, epKernel::pfKindInt); }
    void writeData(const void* address, const epKernel::Type* type, int kind) override
    {
        // The cast is unchecked: with this kind the caller must pass a ValueType.
        if (kind == epKernel::pfKindOwnEncoding) {
            static_cast<const epKernel::ValueType*>(type)->writeData(this, address);
            return;
        }
        const size_t n = wireSize(kind);
        // A failed assertion returns from the function, so nothing is recorded for an unknown
        // kind.
        ASSERT_NE(n, 0u) << "kind " << kind;
        const auto* p = static_cast<const unsigned char*>(address);
        values.push_back({kind, std::vector<unsigned char>(p, p + n)});
    }
    bool isReferenceDefined(const void*) const override { return false; }
    void startPacket(const epKernel::Entity*) override {}
    void writeEntityIdAndName(const epKernel::Entity*) override {}
    void endPacket() override {}
    epKernel::IPFWriterContext* getWriterContext() override { return nullptr; }
};

struct RecordingReader : epKernel::IPFReadInterface {
    std::vector<WireValue> values;
    size_t next = 0;
    explicit RecordingReader(std::vector<WireValue> v) : values(std::move(v)) {}
    // Consumes the next entry if its kind matches. On a mismatch or at the end of the list it
    // reports a failure, leaves the target untouched and does not advance.
    bool take(int kind, void* into)
    {
        if (next >= values.size() || values[next].kind != kind) {
            ADD_FAILURE() << "value " << next << " is not of kind " << kind;
            return false;
        }
        // Markers pass null because they carry no bytes. Otherwise the target must have room for
        // the recorded size, which the matching kind implies.
        if (into)
            std::memcpy(into, values[next].bytes.data(), values[next].bytes.size());
        ++next;
        return true;
    }
    bool openSubPacket() override { return take(-1, nullptr); }
    void closeSubPacket() override { take(-2, nullptr); }
    bool readInt(int32_t& v) override { return take(epKernel::pfKindInt, &v); }
    bool readUInt64(uint64_t&) override { return false; }
    void readData(void* address, const epKernel::Type* type, int kind) override
    {
        if (kind == epKernel::pfKindOwnEncoding) {
            static_cast<const epKernel::ValueType*>(type)->readData(this, address);
            return;
        }
        take(kind, address);
    }
    bool readEntityIdAndName(uint64_t&, krString::DynamicIString&, int&) override { return false; }
    epKernel::Entity* getEntity(epKernel::Group*, uint64_t) override { return nullptr; }
    epKernel::IPFReaderContext* getReaderContext() override { return nullptr; }
    void setIPFContext(epKernel::IPFContext*) override {}
};

inline std::vector<int> wireKinds(const std::vector<WireValue>& values)
{
    std::vector<int> kinds;
    for (const WireValue& v : values)
        kinds.push_back(v.kind);
    return kinds;
}

}  // namespace cmtest
