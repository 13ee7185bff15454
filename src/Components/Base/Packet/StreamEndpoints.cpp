#include "Base/Packet/StreamEndpoints.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "Base/OS/IOStream.h"
#include "Base/Utility/String.h"

// ---------------------------------------------------------------- ioBufferFD

namespace {
// -1: no limit; -2: stopped; otherwise the write calls still allowed.
std::atomic<int64_t> g_writeLimit{-1};

// How many of n bytes the test limit lets the next write call take: all
// while calls are left, half of them once (a write torn by the stop), and
// none after that.
int writeAllowance(int n)
{
    int64_t left = g_writeLimit.load();
    for (;;) {
        if (left == -1)
            return n;
        if (left == -2)
            return 0;
        const int64_t next = left == 0 ? -2 : left - 1;
        if (g_writeLimit.compare_exchange_weak(left, next))
            return left == 0 ? n / 2 : n;
    }
}
}  // namespace

void ioSetFileWriteLimitForTesting(int64_t writes) { g_writeLimit.store(writes < 0 ? -1 : writes); }

ioBufferFD::ioBufferFD(bool reading, int32_t capacity) : ioBuffer(reading, capacity), m_fd(-1), m_ownsDescriptor(false), m_truncate(true)
{
}

// Deleting an endpoint does not close its descriptor; the stream's close does.
ioBufferFD::~ioBufferFD() = default;

void ioBufferFD::open(const krString::IString& name)
{
    const char* path = name.asMultibyte();
    int flags = O_CLOEXEC;
    if (m_reading)
        flags |= O_RDONLY;
    else
        flags |= O_WRONLY | O_CREAT | (m_truncate ? O_TRUNC : 0);
    int fd;
    do {
        fd = ::open(path, flags, S_IRUSR | S_IWUSR);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        m_status = ioBufferCannotOpen;
        return;
    }
    m_fd = fd;
    m_ownsDescriptor = true;
}

void ioBufferFD::openDescriptor(int fd)
{
    if (fd < 0) {
        m_status = ioBufferCannotOpen;
        return;
    }
    m_fd = fd;
    m_ownsDescriptor = true;
}

void ioBufferFD::close()
{
    if (m_fd >= 0 && m_ownsDescriptor) {
        int r;
        do {
            r = ::close(m_fd);
        } while (r != 0 && errno == EINTR);
        if (r != 0)
            m_status = ioBufferFailure;
    }
    m_fd = -1;
}

int ioBufferFD::readBlock(char* bytes, int n)
{
    if (m_fd < 0) {
        m_status = ioBufferFailure;
        return -1;
    }
    while (m_status == 0) {
        const ssize_t r = ::read(m_fd, bytes, static_cast<size_t>(n));
        if (r > 0)
            return static_cast<int>(r);
        if (r == 0) {
            m_status = ioBufferEndOfData;
            return 0;
        }
        if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)
            continue;
        m_status = ioBufferFailure;
        return -1;
    }
    return -1;
}

void ioBufferFD::writeBlock(const char* bytes, int n)
{
    if (m_fd < 0) {
        m_status = ioBufferFailure;
        return;
    }
    while (n > 0 && m_status == 0) {
        const int allowed = writeAllowance(n);
        if (allowed < n) {
            // What the torn write managed does not matter: it fails anyway.
            if (allowed > 0 && ::write(m_fd, bytes, static_cast<size_t>(allowed)) < 0) {
            }
            m_status = ioBufferFailure;
            return;
        }
        const ssize_t r = ::write(m_fd, bytes, static_cast<size_t>(n));
        if (r >= 0) {
            bytes += r;
            n -= static_cast<int>(r);
            continue;
        }
        if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)
            continue;
        m_status = (errno == ENOSPC || errno == EDQUOT) ? ioBufferDeviceFull : ioBufferFailure;
    }
}

bool ioBufferFD::seek(int64_t position)
{
    if (m_fd < 0)
        return false;
    const off_t r = position < 0 ? ::lseek(m_fd, 0, SEEK_END) : ::lseek(m_fd, static_cast<off_t>(position), SEEK_SET);
    return r != static_cast<off_t>(-1);
}

int64_t ioBufferFD::tell()
{
    if (m_fd < 0)
        return 0;
    const off_t r = ::lseek(m_fd, 0, SEEK_CUR);
    return r < 0 ? 0 : static_cast<int64_t>(r);
}

// ---------------------------------------------------------------- ioBufferIOStream

ioBufferIOStream::ioBufferIOStream(bool reading) : ioBuffer(reading), m_stream(nullptr) {}

int ioBufferIOStream::readBlock(char* bytes, int n)
{
    if (!m_stream) {
        m_status = ioBufferFailure;
        return 0;
    }
    std::size_t count = 0;
    m_lastError = m_stream->read(bytes, static_cast<std::size_t>(n), &count);
    if (count > static_cast<std::size_t>(n))
        count = static_cast<std::size_t>(n);
    // No bytes, with or without an error, ends the data: a stream that keeps
    // delivering nothing must not keep a reader waiting.
    if (count == 0)
        m_status = ioBufferEndOfData;
    return static_cast<int>(count);
}

void ioBufferIOStream::writeBlock(const char* bytes, int n)
{
    if (!m_stream) {
        m_status = ioBufferFailure;
        return;
    }
    m_lastError = m_stream->write(bytes, static_cast<std::size_t>(n), nullptr);
    if (m_lastError)
        m_status = ioBufferFailure;
}

// ---------------------------------------------------------------- ioBufferFileSubset

// The window's file is read only through its readBlock, into this buffer.
ioBufferFileSubset::ioBufferFileSubset()
    : ioBuffer(true, kCapacity), m_file(true, 0), m_start(-1), m_length(-1), m_slicePosition(-1)
{
}

void ioBufferFileSubset::open(const krString::IString& name, int64_t start, int64_t length)
{
    m_file.open(name);
    m_start = start;
    m_length = length;
    m_status = m_file.getStatus();
    if (m_status != 0)
        return;
    struct stat st;
    if (start < 0 || length < 0 || ::fstat(m_file.getDescriptor(), &st) != 0) {
        m_status = ioBufferFailure;
        return;
    }
    if (static_cast<int64_t>(st.st_size) - start < length) {
        m_status = ioBufferEndOfData;
        return;
    }
    seek(0);
}

bool ioBufferFileSubset::seek(int64_t position)
{
    if (position < 0 || position >= m_length) {
        m_slicePosition = -1;
        m_status = ioBufferEndOfData;
        return false;
    }
    const bool ok = m_file.seek(m_start + position);
    m_slicePosition = ok ? position : -1;
    return ok;
}

int64_t ioBufferFileSubset::tell() { return m_file.tell() - m_start; }

bool ioBufferFileSubset::seekWithinBuffer(int64_t position)
{
    // The buffer holds [m_slicePosition - m_count, m_slicePosition) and the
    // file stands at its end.
    if (m_status != 0 || m_slicePosition < 0)
        return false;
    const int64_t first = m_slicePosition - m_count;
    if (position < first || position > m_slicePosition || position >= m_length)
        return false;
    m_position = static_cast<int32_t>(position - first);
    return true;
}

int ioBufferFileSubset::readBlock(char* bytes, int n)
{
    if (m_status != 0)
        return -1;
    if (m_slicePosition < 0)
        m_slicePosition = tell();
    int64_t want = m_length - m_slicePosition;
    if (want > n)
        want = n;
    if (want <= 0) {
        m_status = ioBufferEndOfData;
        return 0;
    }
    const int got = m_file.readBlock(bytes, static_cast<int>(want));
    if (got > 0)
        m_slicePosition += got;
    else
        m_status = m_file.getStatus() ? m_file.getStatus() : ioBufferEndOfData;
    return got;
}
