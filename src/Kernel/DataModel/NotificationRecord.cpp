#include "Kernel/DataModel/NotificationRecord.h"

#include <atomic>
#include <cstdint>

#include <pthread.h>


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

namespace {

// Every change draws a stamp. Asking the system's random source for each
// cost a call into the operating system per change; instead each thread
// seeds a generator (xoshiro256**) from that source once and draws from it.
// Stamps stay random 128-bit values, so sums of them do not collide by
// arithmetic as counters would.
// A forked child would go on with its parent's sequence: a fork makes every
// thread's generator seed itself again.
std::atomic<unsigned> g_stampForks{0};

struct StampSource {
    uint64_t state[4] = {0, 0, 0, 0};
    bool seeded = false;
    unsigned forks = 0;

    bool ready()
    {
        if (seeded && forks == g_stampForks.load(std::memory_order_relaxed))
            return true;
        return reseed();
    }

    // Out of line of the draw: taken once per thread and after a fork.
    bool reseed()
    {
        static const bool registered = [] {
            ::pthread_atfork(nullptr, nullptr, [] { g_stampForks.fetch_add(1, std::memory_order_relaxed); });
            return true;
        }();
        (void)registered;
        forks = g_stampForks.load(std::memory_order_relaxed);
        return seed();
    }

    bool seed()
    {
        krOS::Uuid a, b;
        if (!a.generate() || !b.generate())
            return false;
        const unsigned int* x = a.get();
        const unsigned int* y = b.get();
        state[0] = (static_cast<uint64_t>(x[0]) << 32) | x[1];
        state[1] = (static_cast<uint64_t>(x[2]) << 32) | x[3];
        state[2] = (static_cast<uint64_t>(y[0]) << 32) | y[1];
        state[3] = (static_cast<uint64_t>(y[2]) << 32) | y[3];
        seeded = true;
        return true;
    }

    static uint64_t rotl(uint64_t v, int k) { return (v << k) | (v >> (64 - k)); }

    uint64_t next()
    {
        const uint64_t result = rotl(state[1] * 5, 7) * 9;
        const uint64_t t = state[1] << 17;
        state[2] ^= state[0];
        state[3] ^= state[1];
        state[1] ^= state[2];
        state[0] ^= state[3];
        state[2] ^= t;
        state[3] = rotl(state[3], 45);
        return result;
    }
};

thread_local StampSource t_stamps;

}  // namespace

void NotificationField::touch()
{
    StampSource& stamps = t_stamps;
    // Without a seed (the system's source failed) the stamp is null, as a
    // failed draw from the source always gave.
    if (!stamps.ready()) {
        static_cast<krOS::Uuid&>(*this) = krOS::Uuid();
        return;
    }
    uint64_t low = stamps.next();
    uint64_t high = stamps.next();
    // The layout of a random (version 4) identifier, as before: the words
    // are the bytes of the two draws in little-endian order, the version in
    // the high nibble of byte 7 and the variant in the top bits of byte 8.
    low = (low & ~(uint64_t{0xF0} << 56)) | (uint64_t{0x40} << 56);
    high = (high & ~uint64_t{0xC0}) | uint64_t{0x80};
    const unsigned int words[4] = {static_cast<unsigned int>(static_cast<uint32_t>(low)),
                                   static_cast<unsigned int>(static_cast<uint32_t>(low >> 32)),
                                   static_cast<unsigned int>(static_cast<uint32_t>(high)),
                                   static_cast<unsigned int>(static_cast<uint32_t>(high >> 32))};
    assignWords(words);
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

uint64_t NotificationRecord::nextSerial()
{
    // Records may be made on any thread; their changes only on the editing one.
    static std::atomic<uint64_t> serials{0};
    return serials.fetch_add(1, std::memory_order_relaxed) + 1;
}

NotificationRecord& NotificationRecord::operator=(const NotificationRecord& other)
{
    if (this == &other)
        return *this;
    ++m_changes;
    m_lastTypes = 0xFF;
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
    ++m_changes;
    m_lastTypes = static_cast<uint8_t>(1u << type);
    static_cast<FieldState&>(m_fields[type]) = FieldState();
    m_setTypes = static_cast<uint8_t>(m_setTypes & ~(1u << type));
}

void NotificationRecord::clear()
{
    ++m_changes;
    m_lastTypes = 0xFF;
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
