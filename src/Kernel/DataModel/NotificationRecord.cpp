#include "Kernel/DataModel/NotificationRecord.h"

#include <cstring>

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

void FieldState::assignWords(const unsigned int words[4])
{
    // set() only fills a null identifier.
    static_cast<krOS::Uuid&>(*this) = krOS::Uuid();
    set(words);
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

void NotificationField::groupUpdate(const NotificationField& oldValue, const NotificationField& newValue)
{
    // The subtraction and the addition in one pass: every step of a
    // propagation runs this for each cumulative type it takes over.
    unsigned int w[4];
    for (int i = 0; i < 4; ++i)
        w[i] = static_cast<unsigned int>(static_cast<uint32_t>(get()[i]) - static_cast<uint32_t>(oldValue.get()[i]) +
                                         static_cast<uint32_t>(newValue.get()[i]));
    assignWords(w);
}

// ---- record ------------------------------------------------------------------------

NotificationRecord::NotificationRecord()
{
    std::memset(m_index, kUnset, sizeof m_index);
}

NotificationRecord::NotificationRecord(const NotificationRecord& other) : NotificationRecord()
{
    *this = other;
}

NotificationRecord& NotificationRecord::operator=(const NotificationRecord& other)
{
    if (this == &other)
        return *this;
    clear();
    // The copy's fields lie in type order.
    for (int t = 0; t < 8; ++t)
        if (other.isSet(t))
            set(t, other.get(t));
    return *this;
}

const NotificationField& NotificationRecord::zeroField()
{
    static const NotificationField zero;
    return zero;
}

NotificationField& NotificationRecord::getField(int type)
{
    if (!validType(type)) {
        // Types are 0 to 7; anything else gets a scratch field that no
        // comparison reads.
        static NotificationField scratch;
        scratch = NotificationField();
        return scratch;
    }
    if (m_index[type] == kUnset) {
        m_fields.push_back(NotificationField());
        m_index[type] = static_cast<uint8_t>(m_fields.size() - 1);
    }
    return m_fields[m_index[type]];
}

void NotificationRecord::set(int type, const NotificationField& field)
{
    NotificationField& f = getField(type);
    static_cast<FieldState&>(f) = field;
}

void NotificationRecord::touch(int type)
{
    getField(type).touch();
}

void NotificationRecord::unSet(int type)
{
    if (!isSet(type))
        return;
    const uint8_t at = m_index[type];
    m_fields.erase(m_fields.begin() + at);
    for (uint8_t& i : m_index)
        if (i != kUnset && i > at)
            --i;
    m_index[type] = kUnset;
}

void NotificationRecord::clear()
{
    m_fields.clear();
    std::memset(m_index, kUnset, sizeof m_index);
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
