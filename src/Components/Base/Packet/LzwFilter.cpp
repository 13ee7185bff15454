#include "Base/Packet/LzwFilter.h"

#include <bit>
#include <cstring>

namespace {
const unsigned char kSignature[3] = {0x1F, 0x9D, 0x90};

// A string's head with `byte` put at position `at` (below eight), so that
// storing the word writes the bytes in order.
inline uint64_t lzwHeadWith(uint64_t head, uint32_t at, unsigned byte)
{
    const uint32_t shift = std::endian::native == std::endian::little ? 8 * at : 56 - 8 * at;
    return head | (uint64_t(byte) << shift);
}

inline unsigned lzwFirstOf(uint64_t head)
{
    return static_cast<unsigned char>(std::endian::native == std::endian::little ? head : head >> 56);
}

// The code of `mask`'s width at bit `bit` of a group, least significant bit
// first; four bytes from the code's first byte must be readable.
inline uint32_t lzwCodeAt(const unsigned char* group, int32_t bit, uint32_t mask)
{
    uint32_t window;
    std::memcpy(&window, group + (bit >> 3), 4);
    if constexpr (std::endian::native == std::endian::big)
        window = __builtin_bswap32(window);
    return (window >> (bit & 7)) & mask;
}

struct InstallCompress {
    InstallCompress() { ioSetFilterFactory(ioBufferKindCompress, &ioBufferCompress::make); }
} g_installCompress;
}  // namespace

ioBuffer* ioBufferCompress::make(bool reading) { return new ioBufferCompress(reading); }

ioBufferCompress::ioBufferCompress(bool reading)
    : ioBuffer(reading),
      m_started(false),
      m_finished(false),
      m_width(9),
      m_maxCode(511),
      m_freeCode(kFirstFree),
      m_clearPending(0),
      m_bestRatio(0),
      m_checkpoint(10000),
      m_prefixCode(0),
      m_lastCode(0),
      m_previousCode(-1),
      m_stackTop(0),
      m_bitOffset(0),
      m_bitsAvailable(0),
      m_bytesIn(0),
      m_bytesOut(0),
      m_hash(nullptr),
      m_codes(nullptr),
      m_present(nullptr),
      m_table(nullptr),
      m_stack(nullptr)
{
    std::memset(m_group, 0, sizeof m_group);
    // The decoder writes any count anywhere; large reads skip the buffer.
    readIntoCallerWhenLarge();
}

ioBufferCompress::~ioBufferCompress()
{
    delete[] m_hash;
    delete[] m_codes;
    delete[] m_present;
    giveBackDecodeBuffers();
}

namespace {
// The thread's spare decoding table and stack; null while a decoder of the
// thread holds them (a nested decoder allocates its own).
struct LzwSpareBuffers {
    void* table = nullptr;
    unsigned char* stack = nullptr;
    void (*freeTable)(void*) = nullptr;
    ~LzwSpareBuffers()
    {
        if (freeTable)
            freeTable(table);
        delete[] stack;
    }
};
thread_local LzwSpareBuffers lzwSpare;
} // namespace

void ioBufferCompress::takeDecodeBuffers()
{
    if (lzwSpare.table && lzwSpare.stack) {
        m_table = static_cast<DecodeEntry*>(lzwSpare.table);
        m_stack = lzwSpare.stack;
        lzwSpare.table = nullptr;
        lzwSpare.stack = nullptr;
        return;
    }
    m_table = new DecodeEntry[kCodeLimit];
    m_stack = new unsigned char[kStackSize];
}

void ioBufferCompress::giveBackDecodeBuffers()
{
    if (m_table && m_stack && !lzwSpare.table && !lzwSpare.stack) {
        lzwSpare.table = m_table;
        lzwSpare.stack = m_stack;
        lzwSpare.freeTable = [](void* t) { delete[] static_cast<DecodeEntry*>(t); };
    } else {
        delete[] m_table;
        delete[] m_stack;
    }
    m_table = nullptr;
    m_stack = nullptr;
}

void ioBufferCompress::growWidth()
{
    ++m_width;
    // At 16 bits the limit is one above the last code, so the width stops there.
    m_maxCode = m_width >= 16 ? kCodeLimit : (1 << m_width) - 1;
}

// ---------------------------------------------------------------- encoder

void ioBufferCompress::startEncoder(bool withFirstByte, unsigned char first)
{
    m_started = true;
    m_hash = new int32_t[kHashSize];
    m_codes = new uint16_t[kHashSize];
    for (int32_t i = 0; i < kHashSize; ++i)
        m_hash[i] = -1;
    std::memset(m_codes, 0, sizeof(uint16_t) * kHashSize);
    m_next->write(reinterpret_cast<const char*>(kSignature), 3);
    if (withFirstByte) {
        m_prefixCode = first;
        m_bytesIn = 1;
    }
}

void ioBufferCompress::writeGroup()
{
    m_next->write(reinterpret_cast<const char*>(m_group), m_width);
    m_bytesOut += m_width;
    m_bitOffset = 0;
    std::memset(m_group, 0, sizeof m_group);
}

inline void ioBufferCompress::outputCode(int32_t code)
{
    // The code's bits are ORed into the zeros of the group with one 4-byte
    // load and store: 16 bits from any bit reach three bytes, and the array
    // has room past the largest group.
    const int32_t bit = m_bitOffset;
    unsigned char* const at = m_group + (bit >> 3);
    uint32_t window;
    std::memcpy(&window, at, 4);
    if constexpr (std::endian::native == std::endian::big)
        window = __builtin_bswap32(window);
    window |= (static_cast<uint32_t>(code) & ((1u << m_width) - 1u)) << (bit & 7);
    if constexpr (std::endian::native == std::endian::big)
        window = __builtin_bswap32(window);
    std::memcpy(at, &window, 4);
    m_bitOffset = bit + m_width;
    if (m_bitOffset >= 8 * m_width)
        writeGroup();
    if (m_freeCode > m_maxCode || m_clearPending) {
        if (m_bitOffset > 0)
            writeGroup();
        if (m_clearPending) {
            m_width = 9;
            m_maxCode = 511;
            m_clearPending = 0;
        } else {
            growWidth();
        }
    }
}

namespace {
// 2^20 bits: a table's 65,278 keys leave nineteen in twenty clear.
constexpr int32_t kPresentBits = 20;

inline uint32_t lzwPresentBit(int32_t key)
{
    return (static_cast<uint32_t>(key) * 0x9E3779B1u) >> (32 - kPresentBits);
}
}  // namespace

void ioBufferCompress::markPresentKeys()
{
    constexpr size_t words = (size_t(1) << kPresentBits) / 64;
    if (!m_present)
        m_present = new uint64_t[words];
    std::memset(m_present, 0, words * sizeof(uint64_t));
    for (int32_t s = 0; s < kHashSize; ++s) {
        // Every key the table holds is found again by its probe: probes only
        // stop early at a free slot, and none lies before a key's own.
        if (m_hash[s] >= 0) {
            const uint32_t bit = lzwPresentBit(m_hash[s]);
            m_present[bit >> 6] |= uint64_t(1) << (bit & 63);
        }
    }
}

void ioBufferCompress::writeBlock(const char* bytes, int n)
{
    if (m_reading || m_finished || !m_next)
        return;
    int i = 0;
    if (!m_started && n > 0) {
        startEncoder(true, static_cast<unsigned char>(bytes[0]));
        i = 1;
    }
    // The state the loop changes lives in locals, written back where
    // outputCode and the ratio test read it.
    const auto* const in = reinterpret_cast<const unsigned char*>(bytes);
    int32_t* const hash = m_hash;
    uint16_t* const codes = m_codes;
    int32_t prefix = m_prefixCode;
    int32_t freeCode = m_freeCode;
    int64_t bytesIn = m_bytesIn;
    for (; i < n; ++i) {
        const int32_t c = in[i];
        ++bytesIn;
        const int32_t key = (c << 16) + prefix;
        int32_t slot = (c << 8) ^ prefix;
        if (freeCode >= kCodeLimit) [[unlikely]] {
            const uint32_t bit = lzwPresentBit(key);
            if (((m_present[bit >> 6] >> (bit & 63)) & 1) == 0)
                goto notFound;
        }
        int32_t entry;
        entry = hash[slot];
        if (entry == key) {
            prefix = codes[slot];
            continue;
        }
        if (entry >= 0) {
            const int32_t step = slot == 0 ? 1 : kHashSize - slot;
            for (;;) {
                slot -= step;
                if (slot < 0)
                    slot += kHashSize;
                entry = hash[slot];
                if (entry == key || entry <= 0)
                    break;
            }
            if (entry == key) {
                prefix = codes[slot];
                continue;
            }
        }
    notFound:
        m_freeCode = freeCode;
        outputCode(prefix);
        prefix = c;
        if (freeCode < kCodeLimit) {
            codes[slot] = static_cast<uint16_t>(freeCode++);
            hash[slot] = key;
            if (freeCode == kCodeLimit)
                markPresentKeys();
        } else if (bytesIn >= m_checkpoint) {
            // The table is full: start again when the ratio stops improving.
            m_checkpoint = bytesIn + 10000;
            int64_t ratio;
            if (bytesIn > 0x7FFFFF) {
                const int64_t out = m_bytesOut >> 8;
                ratio = out == 0 ? INT32_MAX : bytesIn / out;
            } else {
                ratio = m_bytesOut == 0 ? INT32_MAX : (bytesIn << 8) / m_bytesOut;
            }
            if (ratio > m_bestRatio) {
                m_bestRatio = ratio;
            } else {
                m_bestRatio = 0;
                for (int32_t k = 0; k < kHashSize; ++k)
                    hash[k] = -1;
                freeCode = kFirstFree;
                m_freeCode = freeCode;
                m_clearPending = 1;
                outputCode(kClearCode);
            }
        }
    }
    m_prefixCode = prefix;
    m_freeCode = freeCode;
    m_bytesIn = bytesIn;
    takeStatusFromNext(true);
}

void ioBufferCompress::finish()
{
    if (m_reading || m_finished || !m_next)
        return;
    flush();
    if (m_status != 0 && m_status != ioBufferEndOfData)
        return;
    m_finished = true;
    if (!m_started) {
        // An empty section still carries the signature and the end code.
        startEncoder(false, 0);
    } else {
        outputCode(m_prefixCode);
    }
    outputCode(kEndCode);
    if (m_bitOffset > 0)
        writeGroup();
    m_next->flushChain();
    takeStatusFromNext(true);
}

void ioBufferCompress::close()
{
    finish();
    if (m_next) {
        m_next->close();
        takeStatusFromNext(false);
    }
}

// ---------------------------------------------------------------- decoder

void ioBufferCompress::startGroup()
{
    if (m_freeCode > m_maxCode)
        growWidth();
    if (m_clearPending) {
        m_width = 9;
        m_maxCode = 511;
        m_clearPending = 0;
    }
}

bool ioBufferCompress::readGroup()
{
    startGroup();
    std::memset(m_group, 0, sizeof m_group);
    const int got = m_next->read(reinterpret_cast<char*>(m_group), m_width);
    if (got <= 0) {
        m_lastCode = -1;
        return false;
    }
    m_bitOffset = 0;
    m_bitsAvailable = 8 * got - (m_width - 1);
    if (m_bitsAvailable <= 0) {
        m_lastCode = -1;
        return false;
    }
    return true;
}

bool ioBufferCompress::nextGroup(const unsigned char*& group)
{
    startGroup();
    // In place when a load past the group's last code stays in the bytes
    // the filter below holds; they are taken just as read() would take them.
    int32_t held = 0;
    const char* at = m_next->bufferedBytes(held);
    if (held >= static_cast<int32_t>(sizeof m_group)) {
        // The next group's codes name entries anywhere in the table: asking
        // for them now hides their cache misses behind this group's work.
        if (held >= m_width + static_cast<int32_t>(sizeof m_group)) {
            const auto* after = reinterpret_cast<const unsigned char*>(at) + m_width;
            const uint32_t mask = (1u << m_width) - 1u;
            for (int32_t i = 0; i < 8; ++i)
                __builtin_prefetch(m_table + lzwCodeAt(after, i * m_width, mask));
        }
        m_next->passBuffered(m_width);
        group = reinterpret_cast<const unsigned char*>(at);
        m_bitOffset = 0;
        m_bitsAvailable = 8 * m_width - (m_width - 1);
        return true;
    }
    group = m_group;
    return readGroup();
}

// Inline in the decoding loop: all but one code in eight come from the group.
inline int32_t ioBufferCompress::readCode()
{
    if (m_clearPending || m_bitOffset >= m_bitsAvailable || m_freeCode > m_maxCode) [[unlikely]] {
        if (!readGroup())
            return -1;
    }
    // The group is zero beyond what was read, and the array has two bytes of
    // room past the largest group, so three bytes can always be loaded.
    const int32_t bit = m_bitOffset;
    const unsigned char* g = m_group + (bit >> 3);
    const uint32_t window = uint32_t(g[0]) | (uint32_t(g[1]) << 8) | (uint32_t(g[2]) << 16);
    const uint32_t code = (window >> (bit & 7)) & ((1u << m_width) - 1u);
    m_bitOffset = bit + m_width;
    m_lastCode = static_cast<int32_t>(code);
    return m_lastCode;
}

bool ioBufferCompress::startDecoder(char*, int, int&)
{
    m_started = true;
    takeDecodeBuffers();
    // Entries from the first free code on are written before any is read
    // (codes past the next free one are refused), so only the fixed ones
    // are cleared: the whole table would be a megabyte per section.
    std::memset(static_cast<void*>(m_table), 0, sizeof(DecodeEntry) * kFirstFree);
    for (int32_t i = 0; i < 256; ++i)
        m_table[i] = DecodeEntry{lzwHeadWith(0, 0, static_cast<unsigned>(i)), 1, 0, static_cast<unsigned char>(i), 0};
    // The clear and end codes look like long strings, so that the runs of
    // short ones stop at them with the test they make anyway.
    m_table[kClearCode].length = UINT32_MAX;
    m_table[kEndCode].length = UINT32_MAX;
    unsigned char sig[3] = {0, 0, 0};
    const int got = m_next->read(reinterpret_cast<char*>(sig), 3);
    if (got != 3 || std::memcmp(sig, kSignature, 3) != 0) {
        m_status = ioBufferFailure;
        m_lastCode = -1;
        return false;
    }
    const int32_t first = readCode();
    if (first >= 0 && first != kEndCode) {
        if (first > 255) {
            m_status = ioBufferFailure;
            m_lastCode = -1;
            return false;
        }
        m_previousCode = first;
        m_stack[m_stackTop++] = static_cast<unsigned char>(first);
    }
    return true;
}

// The entry of the previous string (head, length) and `first`, written in
// two stores rather than four: the table's lines are mostly out of cache
// when entries are written, and fewer waiting stores stall less.
template <class Entry>
inline void lzwPutEntry(Entry* at, uint64_t head, uint32_t length, int32_t prefix, unsigned first)
{
    const Entry e{length < 8 ? lzwHeadWith(head, length, first) : head, length + 1, static_cast<uint16_t>(prefix),
                  static_cast<unsigned char>(first), 0};
    std::memcpy(static_cast<void*>(at), &e, sizeof e);
}

// The entry of a previous string shorter than eight bytes and `first`: its
// head and length alone, as nothing reads the prefix and last byte of a
// string that its head holds whole.
template <class Entry>
inline void lzwPutShortEntry(Entry* at, uint64_t head, uint32_t length, unsigned first)
{
    const uint64_t put = std::endian::native == std::endian::little ? uint64_t(first) << (8 * length)
                                                                    : (uint64_t(first) << 56) >> (8 * length);
    at->head = head | put;
    at->length = length + 1;
}

template <int32_t Width, bool Full>
int32_t ioBufferCompress::decodeRun(DecodeEntry* table, const unsigned char* in, int32_t groups, unsigned char* dst,
                                    int32_t end, ShortRun& run)
{
    constexpr uint32_t mask = (1u << Width) - 1u;
    const unsigned char* const first = in;
    const unsigned char* const last = in + static_cast<ptrdiff_t>(groups) * Width;
    unsigned char* o = dst + run.out;
    // A group writes at most 64 bytes, each string with one 8-byte store.
    unsigned char* const roomEnd = dst + end - 64;
    uint64_t beforeHead = run.beforeHead;
    uint32_t beforeLength = run.beforeLength;
    uint32_t freeCode = static_cast<uint32_t>(run.freeCode);
    int32_t i = 0;
    for (; in < last && o <= roomEnd; in += Width) {
        // The next group's codes name entries anywhere in the table: asking
        // for them now hides their misses behind this group's work.
        if (in + Width < last) {
#pragma GCC unroll 8
            for (int32_t k = 0; k < 8; ++k)
                __builtin_prefetch(table + lzwCodeAt(in + Width, k * Width, mask));
        }
        // The group's entries, at fixed places from here.
        DecodeEntry* const put = table + freeCode;
#pragma GCC unroll 8
        for (i = 0; i < 8; ++i) {
            const uint32_t code = lzwCodeAt(in, i * Width, mask);
            if constexpr (Full) {
                // No entry is defined any more, so every code names one.
                if (table[code].length > 8)
                    goto stopped;
                beforeHead = table[code].head;
                beforeLength = table[code].length;
            } else if (code < freeCode + i) [[likely]] {
                // Below eight bytes, so that the next entry is one head too.
                const uint32_t length = table[code].length;
                if (length > 7)
                    goto stopped;
                lzwPutShortEntry(put + i, beforeHead, beforeLength, lzwFirstOf(table[code].head));
                beforeHead = table[code].head;
                beforeLength = length;
            } else {
                // The entry being defined: the previous string and its own first byte.
                if (code != freeCode + i || beforeLength >= 7)
                    goto stopped;
                lzwPutShortEntry(put + i, beforeHead, beforeLength, lzwFirstOf(beforeHead));
                beforeHead = table[code].head;
                beforeLength = beforeLength + 1;
            }
            std::memcpy(o, &beforeHead, 8);
            o += beforeLength;
        }
        if constexpr (!Full)
            freeCode += 8;
    }
    i = 0;
stopped:
    const int32_t taken = static_cast<int32_t>((in - first) / Width) * 8 + i;
    if (taken > 0) {
        // The last code taken is the previous one for what follows.
        const int32_t at = taken - 1;
        run.previous = static_cast<int32_t>(lzwCodeAt(first + (at / 8) * Width, (at % 8) * Width, mask));
    }
    run.beforeHead = beforeHead;
    run.beforeLength = beforeLength;
    run.freeCode = static_cast<int32_t>(freeCode) + (Full ? 0 : i);
    run.out = static_cast<int32_t>(o - dst);
    return taken;
}

bool ioBufferCompress::decodeHeldGroups(const unsigned char*& group, unsigned char* dst, int32_t end, ShortRun& run,
                                        int32_t& bitOffset, int32_t& bitsAvailable)
{
    const int32_t width = m_width;
    const bool full = run.freeCode >= kCodeLimit;
    if (run.previous < 0 || end - run.out < 64 || run.freeCode < kFirstFree ||
        (!full && (run.freeCode + 8 > m_maxCode || run.beforeLength > 7)))
        return false;
    int32_t held = 0;
    const auto* at = reinterpret_cast<const unsigned char*>(m_next->bufferedBytes(held));
    // Four bytes past a group's last code are loaded with it.
    int32_t groups = (held - 4) / width;
    if (!full && groups > (m_maxCode - run.freeCode) / 8)
        groups = (m_maxCode - run.freeCode) / 8;
    if (groups <= 0)
        return false;
    int32_t taken = 0;
    switch (width) {
    case 9: taken = decodeRun<9, false>(m_table, at, groups, dst, end, run); break;
    case 10: taken = decodeRun<10, false>(m_table, at, groups, dst, end, run); break;
    case 11: taken = decodeRun<11, false>(m_table, at, groups, dst, end, run); break;
    case 12: taken = decodeRun<12, false>(m_table, at, groups, dst, end, run); break;
    case 13: taken = decodeRun<13, false>(m_table, at, groups, dst, end, run); break;
    case 14: taken = decodeRun<14, false>(m_table, at, groups, dst, end, run); break;
    case 15: taken = decodeRun<15, false>(m_table, at, groups, dst, end, run); break;
    default:
        taken = full ? decodeRun<16, true>(m_table, at, groups, dst, end, run)
                     : decodeRun<16, false>(m_table, at, groups, dst, end, run);
        break;
    }
    if (taken == 0)
        return false;
    const int32_t whole = taken / 8;
    m_next->passBuffered(whole * width);
    if (taken % 8 != 0) {
        // Stopped inside a group: the single steps go on from that code.
        group = at + whole * width;
        m_next->passBuffered(width);
        bitOffset = (taken % 8) * width;
        bitsAvailable = 7 * width + 1;
    } else {
        bitOffset = 0;
        bitsAvailable = 0;
    }
    return true;
}

int ioBufferCompress::decode(char* bytes, int n)
{
    unsigned char* const dst = reinterpret_cast<unsigned char*>(bytes);
    int out = 0;
    while (out < n && m_stackTop > 0)
        dst[out++] = m_stack[--m_stackTop];
    // The decoding state lives in locals: stores through the caller's bytes
    // would otherwise make every member be reloaded after each one.
    DecodeEntry* const table = m_table;
    const unsigned char* group = m_group;
    int32_t bitOffset = m_bitOffset;
    int32_t bitsAvailable = m_bitsAvailable;
    int32_t width = m_width;
    int32_t freeCode = m_freeCode;
    int32_t maxCode = m_maxCode;
    int32_t clearPending = m_clearPending;
    int32_t previous = m_previousCode;
    int32_t lastCode = m_lastCode;
    uint32_t mask = (1u << width) - 1u;
    // The previous string's entry, kept from the last step.
    uint64_t beforeHead = previous >= 0 ? table[previous].head : 0;
    uint32_t beforeLength = previous >= 0 ? table[previous].length : 0;
    bool failed = false;
    const auto keepState = [&] {
        m_bitOffset = bitOffset;
        m_bitsAvailable = bitsAvailable;
        m_width = width;
        m_freeCode = freeCode;
        m_maxCode = maxCode;
        m_clearPending = clearPending;
    };
    while (out < n) {
        // A clear code or a width change ends the group early by emptying it.
        if (bitOffset >= bitsAvailable) [[unlikely]] {
            keepState();
            startGroup();
            width = m_width;
            maxCode = m_maxCode;
            clearPending = m_clearPending;
            mask = (1u << width) - 1u;
            {
                ShortRun run{beforeHead, beforeLength, previous, freeCode, out};
                if (decodeHeldGroups(group, dst, n, run, bitOffset, bitsAvailable)) {
                    beforeHead = run.beforeHead;
                    beforeLength = run.beforeLength;
                    previous = lastCode = run.previous;
                    freeCode = run.freeCode;
                    out = run.out;
                    continue;
                }
            }
            const bool more = nextGroup(group);
            width = m_width;
            maxCode = m_maxCode;
            clearPending = m_clearPending;
            bitOffset = m_bitOffset;
            bitsAvailable = m_bitsAvailable;
            mask = (1u << width) - 1u;
            if (!more) {
                lastCode = -1;
                break;
            }
        }
        // The group is zero beyond what was read, the array has room past the
        // largest group, and a group read in place has as many bytes after
        // it, so four bytes can always be loaded.
        const int32_t code = static_cast<int32_t>(lzwCodeAt(group, bitOffset, mask));
        bitOffset += width;
        if (code == kClearCode) [[unlikely]] {
            clearPending = 1;
            freeCode = kEndCode;
            bitsAvailable = 0;
            lastCode = code;
            continue;
        }
        if (code == kEndCode) [[unlikely]] {
            lastCode = code;
            break;
        }
        // Damaged data must not reach entries that were never defined.
        if (code > freeCode || previous < 0) [[unlikely]] {
            failed = true;
            break;
        }
        // The new entry is the previous string and this string's first byte;
        // a code not in the table yet is that very entry, so its first byte is
        // the previous string's.
        const unsigned first = lzwFirstOf(code == freeCode ? beforeHead : table[code].head);
        if (freeCode < kCodeLimit) {
            // The entry after a clear is the end code's, which keeps its mark.
            if (freeCode != kEndCode)
                lzwPutEntry(table + freeCode, beforeHead, beforeLength, previous, first);
            if (++freeCode > maxCode)
                bitsAvailable = 0;
        }
        previous = lastCode = code;
        const DecodeEntry& entry = table[code];
        beforeHead = entry.head;
        beforeLength = entry.length;
        const uint32_t length = beforeLength;
        const uint32_t room = static_cast<uint32_t>(n - out);
        if (length <= 8 && room >= 8) {
            std::memcpy(dst + out, &beforeHead, 8);
            out += static_cast<int>(length);
        } else if (length <= room && room >= 8) {
            // Backwards from the end down to the eight-byte ancestor, whose
            // head completes the string.
            unsigned char* p = dst + out + length;
            int32_t c = code;
            for (uint32_t left = length; left > 8; --left) {
                const DecodeEntry& e = table[c];
                *--p = e.suffix;
                c = e.prefix;
            }
            std::memcpy(dst + out, &table[c].head, 8);
            out += static_cast<int>(length);
        } else {
            // Near the end of the caller's bytes: through the stack.
            if (length >= static_cast<uint32_t>(kStackSize)) {
                failed = true;
                break;
            }
            int32_t c = code;
            uint32_t left = length;
            for (; left > 8; --left) {
                const DecodeEntry& e = table[c];
                m_stack[m_stackTop++] = e.suffix;
                c = e.prefix;
            }
            unsigned char head[8];
            std::memcpy(head, &table[c].head, 8);
            while (left > 0)
                m_stack[m_stackTop++] = head[--left];
            while (out < n && m_stackTop > 0)
                dst[out++] = m_stack[--m_stackTop];
        }
    }
    // A group read in place belongs to the filter below, which may reuse its
    // bytes before the next call: what is left of it moves here.
    if (group != m_group && bitOffset < bitsAvailable) {
        std::memset(m_group, 0, sizeof m_group);
        std::memcpy(m_group, group, static_cast<size_t>(width));
    }
    keepState();
    m_previousCode = previous;
    m_lastCode = lastCode;
    if (failed) {
        m_status = ioBufferFailure;
        m_lastCode = -1;
    }
    return out;
}

int ioBufferCompress::readBlock(char* bytes, int n)
{
    if (!m_reading || !m_next)
        return 0;
    if (!m_started) {
        int unused = 0;
        if (!startDecoder(bytes, n, unused))
            return 0;
    }
    if (m_stackTop == 0 && m_lastCode == kEndCode) {
        m_status = ioBufferEndOfCompressed;
        m_lastCode = -1;
        return 0;
    }
    int out = 0;
    if (m_status == 0 && (m_lastCode >= 0 || m_stackTop > 0))
        out = decode(bytes, n);
    if (out == 0) {
        if (m_status == 0 && m_lastCode == kEndCode) {
            m_status = ioBufferEndOfCompressed;
            m_lastCode = -1;
            return 0;
        }
        takeStatusFromNext(true);
        // The data ended before its end code.
        if (m_status == ioBufferEndOfData || (m_status == 0 && m_lastCode < 0))
            m_status = ioBufferFailure;
    } else {
        takeStatusFromNext(false);
    }
    return out;
}
