#include "Base/Packet/ChecksumFilter.h"

#include <atomic>
#include <cstring>
#include <utility>

#include "Base/OS/BlockCipher.h"

namespace {
struct InstallChecksum {
    InstallChecksum()
    {
        ioSetFilterFactory(ioBufferKindChecksum, &ioBufferChecksum::make);
        ioSetFilterFactory(ioBufferKindEncrypt, &ioBufferEncrypt::make);
    }
} g_installChecksum;

void putBigEndian(unsigned char* p, uint32_t v)
{
    p[0] = static_cast<unsigned char>(v >> 24);
    p[1] = static_cast<unsigned char>(v >> 16);
    p[2] = static_cast<unsigned char>(v >> 8);
    p[3] = static_cast<unsigned char>(v);
}

uint32_t getBigEndian(const unsigned char* p)
{
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
           (static_cast<uint32_t>(p[2]) << 8) | static_cast<uint32_t>(p[3]);
}
}  // namespace

ioBuffer* ioBufferChecksum::make(bool reading) { return new ioBufferChecksum(reading); }

ioBufferChecksum::ioBufferChecksum(bool reading)
    : ioBuffer(reading), m_sum(0), m_staging(nullptr), m_stagingCapacity(0), m_stagedCount(0), m_stagedPosition(0)
{
}

ioBufferChecksum::~ioBufferChecksum() { delete[] m_staging; }

uint16_t ioBufferChecksum::addToSum(uint16_t sum, const unsigned char* bytes, int n)
{
    // The end-around carries can all wait for the end: a 64-bit total keeps
    // the sum's value modulo 0xFFFF and whether it is zero, so the folded
    // result is the one folding as we go gives.
    uint64_t total = sum;
    int i = 0;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    // Four words a step into two 32-bit counters, emptied before they can
    // overflow (each takes at most 2 * 0xFFFF a step).
    const uint64_t words = 0x0000FFFF0000FFFFull;
    while (n - i >= 8) {
        const int steps = (n - i) / 8 < 16384 ? (n - i) / 8 : 16384;
        uint64_t lanes = 0;
        for (int k = 0; k < steps; ++k, i += 8) {
            uint64_t x;
            std::memcpy(&x, bytes + i, 8);
            lanes += (x & words) + ((x >> 16) & words);
        }
        total += (lanes & 0xFFFFFFFFu) + (lanes >> 32);
    }
#endif
    for (; i + 1 < n; i += 2)
        total += static_cast<uint32_t>(bytes[i]) | (static_cast<uint32_t>(bytes[i + 1]) << 8);
    if (i < n)
        total += bytes[i];
    while (total >> 16)
        total = (total & 0xFFFFu) + (total >> 16);
    return static_cast<uint16_t>(total);
}

void ioBufferChecksum::writeBlock(const char* bytes, int n)
{
    if (m_reading || !m_next || n <= 0)
        return;
    m_sum = addToSum(m_sum, reinterpret_cast<const unsigned char*>(bytes), n);
    unsigned char header[10];
    putBigEndian(header, static_cast<uint32_t>(n));
    putBigEndian(header + 4, ~static_cast<uint32_t>(n));
    header[8] = static_cast<unsigned char>(m_sum);
    header[9] = static_cast<unsigned char>(m_sum >> 8);
    m_next->write(reinterpret_cast<const char*>(header), 10);
    m_next->write(bytes, n);
    takeStatusFromNext(true);
}

int ioBufferChecksum::readBlock(char* bytes, int n)
{
    if (!m_reading || !m_next || n <= 0)
        return 0;
    if (m_stagedPosition < m_stagedCount) {
        int take = m_stagedCount - m_stagedPosition;
        if (take > n)
            take = n;
        std::memcpy(bytes, m_staging + m_stagedPosition, static_cast<size_t>(take));
        m_stagedPosition += take;
        return take;
    }
    unsigned char header[10];
    const int headerBytes = m_next->read(reinterpret_cast<char*>(header), 10);
    const int32_t length = static_cast<int32_t>(getBigEndian(header));
    const int32_t complement = static_cast<int32_t>(getBigEndian(header + 4));
    // Frames longer than any writer makes are damage, not a request to
    // allocate whatever the file says.
    const bool valid = headerBytes == 10 && (length ^ complement) == -1 && length > 0 && length <= kMaxFrame;
    const uint16_t stored = static_cast<uint16_t>(header[8] | (header[9] << 8));
    bool mismatch = false;
    if (m_next->getStatus() == 0 && valid) {
        if (n < length) {
            if (m_stagingCapacity < length) {
                delete[] m_staging;
                m_staging = new char[static_cast<size_t>(length)];
                m_stagingCapacity = length;
            }
            const int got = m_next->read(m_staging, length);
            m_sum = addToSum(m_sum, reinterpret_cast<const unsigned char*>(m_staging), got > 0 ? got : 0);
            if (stored == m_sum && got == length) {
                m_stagedCount = length;
                m_stagedPosition = 0;
                return readBlock(bytes, n);
            }
            mismatch = true;
        } else {
            const int got = m_next->read(bytes, length);
            const int have = got > 0 ? got : 0;
            m_sum = addToSum(m_sum, reinterpret_cast<const unsigned char*>(bytes), have);
            if (have > 0) {
                if (stored != m_sum || have != length)
                    m_status = ioBufferChecksumMismatch;
                return have;
            }
            mismatch = true;
        }
    }
    if (m_next->getStatus() != 0) {
        // A header cut short is damage; no header at all is the end.
        if (headerBytes > 0 && headerBytes < 10)
            m_status = ioBufferChecksumMismatch;
        else if (mismatch)
            m_status = ioBufferChecksumMismatch;
        else
            takeStatusFromNext(true);
        return 0;
    }
    if (!valid || mismatch)
        m_status = ioBufferChecksumMismatch;
    return 0;
}

void ioBufferChecksum::finish()
{
    if (m_reading || !m_next)
        return;
    flush();
    m_next->flushChain();
    takeStatusFromNext(true);
}

void ioBufferChecksum::close()
{
    if (m_next) {
        m_next->close();
        takeStatusFromNext(false);
    }
}

// ---------------------------------------------------------------- ioBufferEncrypt

static_assert(krOS::kBlockCipherScheduleWords == 44, "schedule size of ioBufferEncrypt");

namespace {
// Placeholder until the program sets its own key; the words only have to be
// the same for writer and reader.
std::atomic<uint32_t> g_key[8] = {0x51756E64u, 0x72697850u, 0x6C616365u, 0x686F6C64u,
                                  0x65724B65u, 0x79303030u, 0x30303030u, 0x30303031u};

void reverseWords(unsigned char* block)
{
    for (int w = 0; w < 16; w += 4) {
        std::swap(block[w], block[w + 3]);
        std::swap(block[w + 1], block[w + 2]);
    }
}
}  // namespace

void ioSetEncryptionKey(const uint32_t key[8])
{
    for (int i = 0; i < 8; ++i)
        g_key[i].store(key[i]);
}

void ioGetEncryptionKey(uint32_t key[8])
{
    for (int i = 0; i < 8; ++i)
        key[i] = g_key[i].load();
}

ioBuffer* ioBufferEncrypt::make(bool reading) { return new ioBufferEncrypt(reading); }

ioBufferEncrypt::ioBufferEncrypt(bool reading)
    : ioBuffer(reading), m_started(false), m_reverseWords(false), m_frameLength(0), m_framePosition(0)
{
    std::memset(m_schedule, 0, sizeof m_schedule);
    std::memset(m_frame, 0, sizeof m_frame);
}

ioBufferEncrypt::~ioBufferEncrypt()
{
    std::memset(m_schedule, 0, sizeof m_schedule);
    std::memset(m_frame, 0, sizeof m_frame);
}

void ioBufferEncrypt::start()
{
    m_started = true;
    uint32_t words[8];
    ioGetEncryptionKey(words);
    unsigned char key[32];
    for (int i = 0; i < 8; ++i)
        for (int b = 0; b < 4; ++b)
            key[4 * i + b] = static_cast<unsigned char>(words[i] >> (8 * b));
    krOS::blockCipherSchedule(key, 256, m_schedule);
    std::memset(key, 0, sizeof key);
    std::memset(words, 0, sizeof words);
}

void ioBufferEncrypt::writeBlock(const char* bytes, int n)
{
    if (m_reading || !m_next)
        return;
    if (!m_started) {
        start();
        const char mode = 1;
        m_next->write(&mode, 1);
        takeStatusFromNext(true);
    }
    while (n > 0 && m_status == 0) {
        const int k = n < kMaxFrame ? n : kMaxFrame;
        std::memcpy(m_frame, bytes, static_cast<size_t>(k));
        for (int b = 0; b + 16 <= k; b += 16)
            krOS::blockCipherEncrypt(m_frame + b, m_frame + b, m_schedule);
        const char length = static_cast<char>(k);
        m_next->write(&length, 1);
        m_next->write(reinterpret_cast<const char*>(m_frame), k);
        takeStatusFromNext(true);
        bytes += k;
        n -= k;
    }
}

void ioBufferEncrypt::decipherFrame()
{
    for (int b = 0; b + 16 <= m_frameLength; b += 16) {
        if (m_reverseWords)
            reverseWords(m_frame + b);
        krOS::blockCipherDecrypt(m_frame + b, m_frame + b, m_schedule);
        if (m_reverseWords)
            reverseWords(m_frame + b);
    }
}

int ioBufferEncrypt::readBlock(char* bytes, int n)
{
    if (!m_reading || !m_next || n <= 0)
        return 0;
    if (!m_started) {
        start();
        char mode = 0;
        if (m_next->read(&mode, 1) != 1) {
            takeStatusFromNext(true);
            return 0;
        }
        if (mode != 0 && mode != 1) {
            m_status = ioBufferFailure;
            return 0;
        }
        m_reverseWords = mode == 0;
    }
    // Empty frames carry nothing; a writer never makes them.
    while (m_framePosition >= m_frameLength) {
        if (m_status != 0)
            return 0;
        unsigned char length = 0;
        if (m_next->read(reinterpret_cast<char*>(&length), 1) != 1) {
            takeStatusFromNext(true);
            return 0;
        }
        m_frameLength = 0;
        m_framePosition = 0;
        if (length > kMaxFrame) {
            // Longer than the frame buffer and than any writer makes.
            m_status = ioBufferFailure;
            return 0;
        }
        if (length == 0)
            continue;
        const int got = m_next->read(reinterpret_cast<char*>(m_frame), length);
        if (got != length) {
            m_status = ioBufferFailure;
            return 0;
        }
        m_frameLength = length;
        decipherFrame();
        takeStatusFromNext(m_next->getStatus() != 0);
    }
    int take = m_frameLength - m_framePosition;
    if (take > n)
        take = n;
    std::memcpy(bytes, m_frame + m_framePosition, static_cast<size_t>(take));
    m_framePosition += take;
    return take;
}

void ioBufferEncrypt::finish()
{
    if (m_reading || !m_next)
        return;
    flush();
    m_next->flushChain();
    takeStatusFromNext(true);
}

void ioBufferEncrypt::close()
{
    if (m_next) {
        m_next->close();
        takeStatusFromNext(false);
    }
}
