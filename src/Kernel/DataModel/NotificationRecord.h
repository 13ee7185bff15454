// Change stamps by which groups and instances notice that something below
// them changed: one 128-bit field per notification type. Fields of the
// cumulative types hold sums of member stamps, so one member's change is
// replaced by a subtraction and an addition.
#pragma once

#include <bit>
#include <cstdint>
#include <type_traits>

#include "Base/OS/SysInfo.h"
#include "Base/Utility/UnorderedSet.h"
#include "Base/Utility/Vector.h"
#include "docframe_export.h"

namespace epKernel {

// 0 to 5 are cumulative; what each stands for is up to the record's users.
enum ENotificationType : int32_t {
    eNotification0 = 0,
    eNotification1 = 1,
    eNotification2 = 2,
    eNotification3 = 3,
    eNotification4 = 4,
    eNotification5 = 5,
    eNotification6 = 6,
    eNotification7 = 7,
};

inline bool isCumulative(int type)
{
    return type < 6;
}

// Four words added and subtracted pairwise modulo 2^32, without carries, so
// that sums do not depend on their order.
class DOCFRAME_API FieldState : public krOS::Uuid {
public:
    FieldState() = default;
    FieldState& operator+=(const FieldState& o)
    {
        add(o);
        return *this;
    }
    FieldState& operator-=(const FieldState& o)
    {
        subtract(o);
        return *this;
    }
    FieldState operator+(const FieldState& o) const
    {
        FieldState r(*this);
        r += o;
        return r;
    }
    FieldState operator-(const FieldState& o) const
    {
        FieldState r(*this);
        r -= o;
        return r;
    }

protected:
    void add(const FieldState& o);
    void subtract(const FieldState& o);
    // Inline: propagation assigns words at every step. The identifier
    // holds exactly its four words and copies trivially.
    void assignWords(const unsigned int words[4])
    {
        struct Words {
            unsigned int w[4];
        };
        static_assert(sizeof(Words) == sizeof(krOS::Uuid) && std::is_trivially_copyable_v<krOS::Uuid>);
        static_cast<krOS::Uuid&>(*this) = std::bit_cast<krOS::Uuid>(Words{{words[0], words[1], words[2], words[3]}});
    }
};

class DOCFRAME_API NotificationField : public FieldState {
public:
    NotificationField() = default;
    virtual ~NotificationField() = default;
    // A fresh unique stamp; all zero when the system cannot make one.
    void touch();
    bool isValid() const;
    // The field sums member fields; one member went from old to new.
    virtual void groupUpdate(const NotificationField& oldValue, const NotificationField& newValue)
    {
        groupUpdateWords(oldValue, newValue);
    }
    // The same without dispatch, for the fields a record holds by value.
    void groupUpdateWords(const NotificationField& oldValue, const NotificationField& newValue)
    {
        // The subtraction and the addition in one pass.
        const unsigned int* x = get();
        const unsigned int* o = oldValue.get();
        const unsigned int* n = newValue.get();
        const unsigned int w[4] = {x[0] - o[0] + n[0], x[1] - o[1] + n[1], x[2] - o[2] + n[2], x[3] - o[3] + n[3]};
        assignWords(w);
    }
};

}  // namespace epKernel

KR_DECLARE_RELOCATABLE(epKernel::NotificationField);

namespace epKernel {

class DOCFRAME_API NotificationRecord {
public:
    NotificationRecord() = default;
    NotificationRecord(const NotificationRecord& other);
    NotificationRecord& operator=(const NotificationRecord& other);
    virtual ~NotificationRecord() = default;

    bool isSet(int type) const { return validType(type) && (m_setTypes >> type & 1u) != 0; }
    // The type's field, or a shared all-zero field when it is not set.
    // Inline: propagation reads every set type of every instance it passes.
    const NotificationField& get(int type) const { return isSet(type) ? m_fields[type] : zeroField(); }
    const NotificationField& operator[](int type) const { return get(type); }
    // The type's field, made (all zero) when missing; counted as a change,
    // so the reference is for a change made at once.
    NotificationField& operator[](int type) { return getField(type); }
    void set(int type, const NotificationField& field) { static_cast<FieldState&>(getField(type)) = field; }
    // Bit t stands for type t being set.
    unsigned int setTypes() const { return m_setTypes; }
    void touch(int type);
    void unSet(int type);
    void clear();
    // By value, type by type: an unset type equals an all-zero field.
    bool operator==(const NotificationRecord& other) const;
    bool operator!=(const NotificationRecord& other) const { return !(*this == other); }
    // Fills the set with the types that differ; their number.
    int diff(const NotificationRecord& other, kr::unordered_set<int>& types) const;

protected:
    NotificationField& getField(int type)
    {
        ++m_changes;
        m_lastTypes = static_cast<uint8_t>(validType(type) ? 1u << type : 0u);
        return isSet(type) ? m_fields[type] : makeField(type);
    }

private:
    // A group's synchronisation reads and writes the fields in place.
    friend class Group;
    static const NotificationField& zeroField();
    NotificationField& makeField(int type);
    static bool validType(int type) { return type >= 0 && type < 8; }
    static uint64_t nextSerial();
    // The record's number, never repeated in the process, and the count of
    // its changes: the same pair means the same content, so a group's
    // synchronisation skips an instance whose record and shown record are
    // as they were when it last made them equal.
    uint64_t m_serial = nextSerial();
    uint64_t m_changes = 0;
    // Bytes' worth of bits, held in words: a synchronisation stores them
    // and the one above loads them at once, and a word's load is forwarded
    // from a word's store where one over two byte stores is not.
    uint32_t m_setTypes = 0;
    // The types the latest change (number m_changes) touched: one change
    // since a synchronisation made two records equal can only have made
    // these differ.
    uint32_t m_lastTypes = 0;
    // Held in place, one per type, so that propagation reads a record's
    // fields on the lines of its owner instead of in an allocation of
    // their own. A field not set stays all zero.
    NotificationField m_fields[8];
};

}  // namespace epKernel

