// The stored settings of a concrete layer effect as one table: what its
// layouts read and write, what its undo state keeps and what a copy takes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "AddIns/Illustration/EffectFilters/EffectFilter.h"

namespace epKernel {
class MemberDescBase;
}

namespace epIllustration {
namespace effectpattern {

// One setting: its stored name and value type, its place in the filter,
// the member the oldest layout reads it into (handing it to the setter)
// and the copy of it from another filter through the setter.
template <class C> struct Field {
    const char* name;
    const char* typeName;
    int64_t offset;
    size_t size;
    std::function<epKernel::MemberDescBase*(epKernel::AddIn*)> oldest;
    std::function<void(C&, const C&)> copy;
};

// A packed colour (red in bits 0-7, green 8-15, blue 16-23) with the byte
// at the shift replaced by the value's low byte.
inline int32_t withComponent(int32_t packed, int shift, int value)
{
    const uint32_t mask = 0xffu << shift;
    return static_cast<int32_t>((static_cast<uint32_t>(packed) & ~mask) |
                                ((static_cast<uint32_t>(value) & 0xffu) << shift));
}

// The undo state of a filter whose own settings are its table: it keeps
// their bytes after the shared ones and, when a restore changes any, lets
// the layer and the listeners know.
template <class C> class FieldsTxnState : public EffectFilter::EffectFilterTxnState {
public:
    static kr::Reference<epKernel::ITxnState> create();
    bool cache(void* object, ETxnStateType type) override;
    bool restore(void* object, ETxnStateStatus status, ETxnStateType type) override;

protected:
    FieldsTxnState() = default;
    ~FieldsTxnState() override = default;

private:
    std::vector<unsigned char> m_bytes;
};

} // namespace effectpattern
} // namespace epIllustration
