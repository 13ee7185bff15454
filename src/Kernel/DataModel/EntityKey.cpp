/*
 * Computes hashes and order for entity keys, and carries out the matching by which one probe steps
 * through group members of the same name. The hash of a key name covers its name, or its type and
 * number when unnamed, followed by the group identifier; a probe that knows just name and group
 * therefore hashes like the entries it looks for. Both the step position and the cached hash are
 * changed through const references, so a probe belongs to one search at a time.
 */
#include "Kernel/DataModel/EntityKey.h"

#include <vector>

#include "Base/Utility/Hash.h"
#include "Base/Utility/String.h"
#include "Kernel/DataModel/Entity.h"
#include "Kernel/DataModel/EntityType.h"
#include "Kernel/DataModel/Group.h"
#include "Kernel/DataModel/Type.h"
#include "Kernel/KernelVisitors.h"

namespace epKernel {

EntityKey& EntityKey::operator=(const EntityKey& other)
{
    m_id = other.m_id;
    m_name = other.m_name;  // the handle counts the new text before the old goes
    return *this;
}

EntityKey::~EntityKey() = default;

namespace {

uint64_t keyValue(const EntityKey& k)
{
    // A name outranks the identifier and counts by the address of its entry, not by its text, so
    // the value can differ from run to run and must not be stored.
    return k.isName() ? static_cast<uint64_t>(reinterpret_cast<uintptr_t>(k.getName().entry())) : k.getId();
}

}  // namespace

uint64_t EntityKey::getHashcode(const EntityKey& key)
{
    return keyValue(key);
}

int EntityKey::compare(const EntityKey& a, const EntityKey& b)
{
    const int64_t d = static_cast<int64_t>(keyValue(a) - keyValue(b));
    return d > 0 ? 1 : (d == 0 ? 0 : -1);
}

void EntityKey::handleEntityId(TransactedObjectVisitor& visitor)
{
    if (isId())
        visitor.apply(static_cast<const void*>(&m_id));
}

EntityKeyName::EntityKeyName(const krString::DynamicIString& name, Group* group, const EntityType* type, int unique)
    : m_name(name), m_group(group), m_type(type), m_unique(unique), m_lastMatch(nullptr), m_pastLastMatch(false)
{
}

EntityKeyName::~EntityKeyName() = default;

bool EntityKeyName::operator==(const EntityKeyName& probe) const
{
    if (m_group != probe.m_group)
        return false;
    if (!probe.matchesByNameOnly())
        return m_name == probe.m_name && m_type == probe.m_type && m_unique == probe.m_unique;
    if (m_name.isNull() || m_name != probe.m_name)
        return false;
    // Take entries A and B of one name, visited in that order. The first lookup returns A; the
    // second passes A, which sets the flag, and returns B; the third passes B and finds nothing; a
    // fourth starts again at A. This relies on a stable visiting order.
    if (!probe.m_lastMatch && !probe.m_pastLastMatch) {
        probe.m_lastMatch = this;
        return true;
    }
    if (probe.m_lastMatch == this) {
        probe.m_pastLastMatch = true;
        return false;
    }
    if (!probe.m_pastLastMatch)
        return false;
    probe.m_pastLastMatch = false;
    probe.m_lastMatch = this;
    return true;
}

namespace {

// The text of a key name is assembled in place: names, type names and
// decimal numbers, hashed as the one string they form.
struct KeyNameHashText {
    krwchar local[128];
    std::vector<krwchar> spill;
    int n = 0;
    void put(krwchar c)
    {
        if (n < 128) {
            local[n++] = c;
            return;
        }
        // The first 128 characters stay in the local array. The 129th copies them over, so that
        // spill then holds the whole text.
        if (spill.empty())
            spill.assign(local, local + 128);
        spill.push_back(c);
        ++n;
    }
    void put(const krwchar* text, unsigned count)
    {
        for (unsigned i = 0; i < count; ++i)
            put(text[i]);
    }
    void putNumber(unsigned long long v)
    {
        krwchar digits[24];
        int d = 0;
        // Running the body once before the test makes zero come out as one digit. Digits arise
        // lowest first and are put in reverse.
        do {
            digits[d++] = static_cast<krwchar>(u'0' + v % 10);
            v /= 10;
        } while (v);
        while (d)
            put(digits[--d]);
    }
    uint32_t hash() const { return kr::hashfunction(n <= 128 ? local : spill.data(), n); }
};

}  // namespace

uint64_t EntityKeyName::getHashcode(const EntityKeyName& k)
{
    const uint64_t groupId = k.m_group ? k.m_group->getId() : 0;
    if (k.m_hashed && k.m_hashGroupId == groupId)
        return k.m_hash;
    KeyNameHashText text;
    if (!k.m_name.isNull()) {
        const krString::IString& name = k.m_name.str();
        text.put(name.asWChar(), name.length());
    } else {
        if (k.m_type) {
            const char* typeName = k.m_type->getNameText();
            for (const char* c = typeName; *c; ++c) {
                if (static_cast<unsigned char>(*c) >= 0x80) {
                    // Not plain ASCII: converted as the locale says.
                    const krString::IString wide(typeName, krString::MultibyteEncoding);
                    // Drops the characters already put, because the converted text covers the
                    // whole type name.
                    text = KeyNameHashText();
                    text.put(wide.asWChar(), wide.length());
                    break;
                }
                text.put(static_cast<krwchar>(*c));
            }
        }
        // Type "Wall" with number 3 in group 12 hashes as "Wall312", and so does number 31 in
        // group 2; operator== tells such entries apart.
        if (k.m_unique > 0)
            text.putNumber(static_cast<unsigned long long>(k.m_unique));
    }
    if (k.m_group)
        text.putNumber(static_cast<unsigned long long>(groupId));
    k.m_hash = text.hash();
    k.m_hashGroupId = groupId;
    k.m_hashed = true;
    return k.m_hash;
}

}  // namespace epKernel
