#include "Kernel/DataModel/NotificationRecord.h"


namespace epKernel {

void FieldState::add(const FieldState& o)
{
    unsigned int w[4];
    for (int i = 0; i < 4; ++i)
        w[i] = static_cast<unsigned int>(static_cast<uint32_t>(get()[i]) + static_cast<uint32_t>(o.get()[i]));
    assignWords(w);
}

void FieldState::subtract(const FieldState& o)
{
    unsigned int w[4];
    for (int i = 0; i < 4; ++i)
        w[i] = static_cast<unsigned int>(static_cast<uint32_t>(get()[i]) - static_cast<uint32_t>(o.get()[i]));
    assignWords(w);
}

void NotificationField::touch()
{
    krOS::Uuid fresh;
    if (!fresh.generate())
        fresh = krOS::Uuid();
    static_cast<krOS::Uuid&>(*this) = fresh;
}

bool NotificationField::isValid() const
{
    const unsigned int* w = get();
    return (w[0] | w[1] | w[2] | w[3]) != 0;
}

// ---- record ------------------------------------------------------------------------

NotificationRecord::NotificationRecord(const NotificationRecord& other)
{
    *this = other;
}

NotificationRecord& NotificationRecord::operator=(const NotificationRecord& other)
{
    if (this == &other)
        return *this;
    for (int t = 0; t < 8; ++t)
        static_cast<FieldState&>(m_fields[t]) = other.m_fields[t];
    m_setTypes = other.m_setTypes;
    return *this;
}

const NotificationField& NotificationRecord::zeroField()
{
    static const NotificationField zero;
    return zero;
}

NotificationField& NotificationRecord::makeField(int type)
{
    if (!validType(type)) {
        // Types are 0 to 7; anything else gets a scratch field that no
        // comparison reads.
        static NotificationField scratch;
        scratch = NotificationField();
        return scratch;
    }
    m_setTypes = static_cast<uint8_t>(m_setTypes | (1u << type));
    return m_fields[type];
}

void NotificationRecord::touch(int type)
{
    getField(type).touch();
}

void NotificationRecord::unSet(int type)
{
    if (!isSet(type))
        return;
    static_cast<FieldState&>(m_fields[type]) = FieldState();
    m_setTypes = static_cast<uint8_t>(m_setTypes & ~(1u << type));
}

void NotificationRecord::clear()
{
    for (NotificationField& f : m_fields)
        static_cast<FieldState&>(f) = FieldState();
    m_setTypes = 0;
}

bool NotificationRecord::operator==(const NotificationRecord& other) const
{
    for (int t = 0; t < 8; ++t)
        if (get(t) != other.get(t))
            return false;
    return true;
}

int NotificationRecord::diff(const NotificationRecord& other, kr::unordered_set<int>& types) const
{
    types.clear();
    for (int t = 0; t < 8; ++t)
        if (get(t) != other.get(t))
            types.insert(t);
    return types.size();
}

}  // namespace epKernel
