#include "Base/Packet/StreamEndpoints.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "Base/OS/IOStream.h"
#include "Base/OS/WriteProblem.h"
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

ioBufferFD::ioBufferFD(bool reading, int32_t capacity)
    : ioBuffer(reading, capacity), m_fd(-1), m_ownsDescriptor(false), m_truncate(true), m_offsetKnown(false),
      m_offset(0)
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
    m_offsetKnown = true;
    m_offset = 0;
}

void ioBufferFD::openWindow(const krString::IString& name, int64_t start, int64_t* extent)
{
    m_truncate = false;
    open(name);
    if (m_fd < 0)
        return;
    m_base = start;
    m_extent = extent;
    if (m_extent)
        *m_extent = 0;
    if (!seek(0))
        m_status = ioBufferFailure;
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
        if (r != 0) {
            // The descriptor is gone: its file cannot be named now.
            if (!m_reading)
                krOS::noteWriteError(errno);
            m_status = ioBufferFailure;
        }
    }
    m_fd = -1;
    m_offsetKnown = false;
}

int ioBufferFD::readBlock(char* bytes, int n)
{
    if (m_fd < 0) {
        m_status = ioBufferFailure;
        return -1;
    }
    while (m_status == 0) {
        const ssize_t r = ::read(m_fd, bytes, static_cast<size_t>(n));
        if (r > 0) {
            m_offset += r;
            return static_cast<int>(r);
        }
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
            // What the torn write managed does not matter: it fails anyway,
            // as on a full disk.
            if (allowed > 0 && ::write(m_fd, bytes, static_cast<size_t>(allowed)) < 0) {
            }
            m_offsetKnown = false;
            krOS::noteWriteErrorOnFile(ENOSPC, m_fd);
            m_status = ioBufferDeviceFull;
            return;
        }
        const ssize_t r = ::write(m_fd, bytes, static_cast<size_t>(n));
        if (r >= 0) {
            bytes += r;
            n -= static_cast<int>(r);
            m_offset += r;
            if (m_extent && m_offsetKnown && m_offset - m_base > *m_extent)
                *m_extent = m_offset - m_base;
            krOS::noteBytesWritten(static_cast<uint64_t>(r));
            continue;
        }
        if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)
            continue;
        m_offsetKnown = false;
        const int error = errno;
        krOS::noteWriteErrorOnFile(error, m_fd);
        m_status = (error == ENOSPC || error == EDQUOT) ? ioBufferDeviceFull : ioBufferFailure;
    }
}

bool ioBufferFD::seek(int64_t position)
{
    if (m_fd < 0)
        return false;
    if (position >= 0)
        position += m_base;
    if (position >= 0 && m_offsetKnown && position == m_offset)
        return true;
    const off_t r = position < 0 ? ::lseek(m_fd, 0, SEEK_END) : ::lseek(m_fd, static_cast<off_t>(position), SEEK_SET);
    m_offsetKnown = r != static_cast<off_t>(-1);
    if (m_offsetKnown)
        m_offset = static_cast<int64_t>(r);
    return m_offsetKnown;
}

int64_t ioBufferFD::tell()
{
    if (m_fd < 0)
        return 0;
    if (m_offsetKnown)
        return m_offset - m_base;
    const off_t r = ::lseek(m_fd, 0, SEEK_CUR);
    return r < 0 ? 0 : static_cast<int64_t>(r) - m_base;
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

// ---------------------------------------------------------------- ioSharedReadFile

std::shared_ptr<ioSharedReadFile> ioSharedReadFile::open(const krString::IString& name)
{
    int fd;
    do {
        fd = ::open(name.asMultibyte(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return nullptr;
    return std::shared_ptr<ioSharedReadFile>(new ioSharedReadFile(fd));
}

ioSharedReadFile::~ioSharedReadFile() { ::close(m_fd); }

int ioSharedReadFile::readAt(char* bytes, int n, int64_t position) const
{
    for (;;) {
        const ssize_t r = ::pread(m_fd, bytes, static_cast<size_t>(n), static_cast<off_t>(position));
        if (r >= 0)
            return static_cast<int>(r);
        if (errno != EINTR)
            return -1;
    }
}

// ---------------------------------------------------------------- ioBufferFileSubset

ioBufferFileSubset::ioBufferFileSubset() : ioBuffer(true, kCapacity), m_start(-1), m_length(-1), m_slicePosition(0) {}

void ioBufferFileSubset::open(const krString::IString& name, int64_t start, int64_t length)
{
    std::shared_ptr<ioSharedReadFile> file = ioSharedReadFile::open(name);
    if (!file) {
        m_status = ioBufferCannotOpen;
        return;
    }
    struct stat st;
    if (start < 0 || length < 0 || ::fstat(file->descriptor(), &st) != 0) {
        m_file = std::move(file);
        m_status = ioBufferFailure;
        return;
    }
    const bool fits = static_cast<int64_t>(st.st_size) - start >= length;
    open(std::move(file), start, length);
    if (!fits)
        m_status = ioBufferEndOfData;
}

void ioBufferFileSubset::open(std::shared_ptr<ioSharedReadFile> file, int64_t start, int64_t length)
{
    m_file = std::move(file);
    m_start = start;
    m_length = length;
    m_slicePosition = 0;
    if (!m_file) {
        m_status = ioBufferCannotOpen;
        return;
    }
    if (start < 0 || length < 0) {
        m_status = ioBufferFailure;
        return;
    }
    // An empty window is at its end from the start.
    seek(0);
}

bool ioBufferFileSubset::seek(int64_t position)
{
    if (position < 0 || position >= m_length) {
        m_status = ioBufferEndOfData;
        return false;
    }
    m_slicePosition = position;
    return true;
}

int64_t ioBufferFileSubset::tell() { return m_slicePosition; }

bool ioBufferFileSubset::seekWithinBuffer(int64_t position)
{
    // The buffer holds [m_slicePosition - m_count, m_slicePosition).
    if (m_status != 0)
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
    if (!m_file) {
        m_status = ioBufferFailure;
        return -1;
    }
    int64_t want = m_length - m_slicePosition;
    if (want > n)
        want = n;
    if (want <= 0) {
        m_status = ioBufferEndOfData;
        return 0;
    }
    const int got = m_file->readAt(bytes, static_cast<int>(want), m_start + m_slicePosition);
    if (got > 0)
        m_slicePosition += got;
    else
        m_status = got == 0 ? ioBufferEndOfData : ioBufferFailure;
    return got;
}
