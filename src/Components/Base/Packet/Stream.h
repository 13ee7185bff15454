// Buffered byte streams over a chain of filter buffers.
//
// The bottom of a chain is an endpoint that moves bytes to or from the medium
// (StreamEndpoints.h); filters pushed on top transform them on the way. Every
// filter keeps its own status; the stream copies the top filter's status into
// its own after each operation. Streams report failures only through their
// status and never throw.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>

#include "Base/Utility/Error.h"
#include "Base/Utility/krTypes.h"

namespace krString {
class IString;
}
namespace krOS {
class IOStream;
}
namespace krTCP {
class Socket;
}
class ioPackageFileEntry;
class ioSharedReadFile;

enum ioStreamStatus : int32_t {
    ioStreamGood = 0,
    ioStreamCannotOpen = 1,
    ioStreamEndOfData = 2,
    ioStreamEndOfCompressed = 3,
    ioStreamDeviceFull = 4,
    ioStreamChecksumMismatch = 5,
    ioStreamFailure = 6,
};

// Status codes of a filter buffer (0 is good).
enum ioBufferStatus : int32_t {
    ioBufferGood = 0,
    ioBufferCannotOpen = 1,
    ioBufferEndOfData = 2,
    ioBufferDeviceFull = 3,
    ioBufferChecksumMismatch = 4,
    ioBufferEndOfCompressed = 5,
    ioBufferFailure = 6,
};

// Kinds of filter buffer, as kind() reports them.
enum ioBufferKind : int32_t {
    ioBufferKindFD = 0,
    ioBufferKindCompress = 1,
    ioBufferKindChecksum = 2,
    ioBufferKindSocket = 3,
    ioBufferKindEncrypt = 4,
    ioBufferKindIOStream = 5,
    ioBufferKindFileSubset = 6,
};

// Holds bytes a reading buffer lent it; takes its own copy when told, before
// the buffer reuses them.
class PLINTHAR_API ioBytesBorrower {
public:
    virtual void keepLentBytes() = 0;

protected:
    ~ioBytesBorrower() = default;
};

// Abstract base of every filter and endpoint.
class PLINTHAR_API ioBuffer {
public:
    static constexpr int32_t kDefaultCapacity = 4096;

    ioBuffer(bool reading, int32_t capacity = kDefaultCapacity);
    ioBuffer(const ioBuffer&) = delete;
    ioBuffer& operator=(const ioBuffer&) = delete;
    // Frees the buffer and deletes the filters below; flushes and closes nothing.
    virtual ~ioBuffer();

    virtual bool seek(int64_t position);
    virtual int64_t tell();
    // Reading endpoints: moves to `position` when the bytes buffered now
    // hold it, so they need not be read again; false otherwise.
    virtual bool seekWithinBuffer(int64_t position);
    // Called just before the filter is taken off a chain.
    virtual void finish();
    virtual int kind() const = 0;
    // Closes this filter and, for filters, the chain below.
    virtual void close() = 0;
    // Produces up to n bytes; returns how many (0 or negative: none).
    virtual int readBlock(char* bytes, int n) = 0;
    // Consumes exactly n bytes.
    virtual void writeBlock(const char* bytes, int n) = 0;

    // Reading: refills the buffer from readBlock.
    void fill();
    // Writing: hands waiting bytes to writeBlock; reading: drops the buffer.
    void flush();
    // Copies up to n bytes out, refilling as needed; returns the count copied.
    int read(char* bytes, int n);
    // Buffers n bytes, flushing whenever the buffer is full.
    void write(const char* bytes, int n);
    // Reading: the next n buffered bytes, passed as read() would pass them
    // but left in place for `borrower` instead of copied; null when fewer
    // are buffered. One borrower at a time: a refill, the buffer's end or
    // another lend first has the borrower keep its own copy.
    const char* lend(int32_t n, ioBytesBorrower* borrower);
    void endLend(const ioBytesBorrower* borrower)
    {
        if (m_borrower == borrower)
            m_borrower = nullptr;
    }
    // Flushes this filter and every filter below it.
    void flushChain();
    // Takes the status of the filter below over; end of data (2) and end of
    // compressed data (5) only when passEnd is set.
    void takeStatusFromNext(bool passEnd);

    // Next byte (0..255), or -1 when the buffer is used up.
    int nextBufferedByte()
    {
        return m_position < m_count ? static_cast<unsigned char>(m_buffer[m_position++]) : -1;
    }
    // Stores one byte; false when the buffer is full.
    bool putBufferedByte(char c)
    {
        if (m_position >= m_capacity)
            return false;
        m_buffer[m_position++] = c;
        return true;
    }

    // Reading: the bytes buffered and not taken yet (n of them), and taking
    // n of those, for a filter above that reads them in place.
    const char* bufferedBytes(int32_t& n) const
    {
        n = m_reading ? m_count - m_position : 0;
        return m_buffer + m_position;
    }
    void passBuffered(int32_t n) { m_position += n; }
    // Reading: copies n bytes out when all of them are buffered (as read()
    // would, with no refill); false, nothing taken, otherwise.
    bool takeBuffered(char* bytes, int n)
    {
        if (!m_reading || n > m_count - m_position)
            return false;
        std::memcpy(bytes, m_buffer + m_position, static_cast<size_t>(n));
        m_position += n;
        return true;
    }
    // Bytes a reading filter holds that nobody has taken yet.
    int32_t unreadBytes() const { return m_reading ? m_count - m_position : 0; }
    int32_t getStatus() const { return m_status; }
    void setStatus(int32_t status) { m_status = status; }
    bool isReading() const { return m_reading; }
    uint32_t getTotal() const { return m_total; }
    int32_t getCapacity() const { return m_capacity; }
    const krUtil::Error& getLastError() const { return m_lastError; }
    void setProgressFunction(void (*f)(int)) { m_progress = f; }
    ioBuffer* getNext() const { return m_next; }
    void setNext(ioBuffer* next) { m_next = next; }
    // Detaches and returns the filter below.
    ioBuffer* detachNext()
    {
        ioBuffer* n = m_next;
        m_next = nullptr;
        return n;
    }

protected:
    // Reading filters whose readBlock takes any count into any memory set
    // this: a read of at least a buffer's worth past what is buffered then
    // goes straight into the caller's bytes instead of through the buffer.
    void readIntoCallerWhenLarge() { m_readsIntoCaller = true; }

    krUtil::Error m_lastError;
    char* m_buffer;
    int32_t m_capacity;
    int32_t m_position;
    int32_t m_count;
    uint32_t m_total;
    int32_t m_status;
    bool m_reading;
    ioBuffer* m_next;
    void (*m_progress)(int);

private:
    void reclaimLent();
    // readBlock with the count added to the total and progress told.
    int readCounted(char* bytes, int n);

    ioBytesBorrower* m_borrower;
    bool m_readsIntoCaller;
};

// Makers of the filters that compress(), checksum() and encrypt() push.
// The libraries that provide those filters install their maker at start-up.
using ioFilterFactory = ioBuffer* (*)(bool reading);
PLINTHAR_API void ioSetFilterFactory(ioBufferKind kind, ioFilterFactory factory);
PLINTHAR_API ioFilterFactory ioGetFilterFactory(ioBufferKind kind);

class PLINTHAR_API ioBufferedStream {
public:
    explicit ioBufferedStream(bool reading);
    ioBufferedStream(const ioBufferedStream&) = delete;
    ioBufferedStream& operator=(const ioBufferedStream&) = delete;
    // Deletes the chain without flushing or closing it: call close() first.
    virtual ~ioBufferedStream();

    virtual void openFile(const krString::IString& name) = 0;
    virtual void close();
    virtual void openSocket(krTCP::Socket* socket) = 0;

    bool good() const { return m_status == ioStreamGood; }
    ioStreamStatus getStatus() const { return m_status; }
    void resetStatus() { m_status = ioStreamGood; }
    bool isOpen() const { return m_top != nullptr; }

    // Flushes the chain; the position of a file or file-slice endpoint on
    // top, 0 for any other top.
    int64_t tell();
    bool seek(int64_t position);

    void compress(bool on);
    void checksum(bool on);
    void encrypt(bool on);
    void associateProgressFunction(void (*f)(int));

    // Size of the named file, -1 when the name is empty or the file cannot
    // be examined.
    static int64_t fileSize(const krString::IString& name);

protected:
    void setStatus(ioStreamStatus status) { m_status = status; }
    void promoteBufferStatus();
    ioBuffer* topBuffer() const { return m_top; }
    // Makes `endpoint` the whole chain, opened already; keeps it only when
    // its status is good.
    void installEndpoint(ioBuffer* endpoint, bool keepOnFailure);
    void deleteChain();

    ioBuffer* m_top;

private:
    void pushFilter(ioBufferKind kind);
    void addBufferToChain(ioBuffer* buffer);
    void popBufferChain();

    ioStreamStatus m_status;
    bool m_reading;
};

class PLINTHAR_API ioBufferedStreamInput : public ioBufferedStream {
public:
    ioBufferedStreamInput();

    void openFile(const krString::IString& name) override;
    void openStdin();
    void openIOStream(krOS::IOStream* stream);
    void openSocket(krTCP::Socket* socket) override;  // defined in TcpEndpoint.cpp
    // The bytes [offset, offset + length) of a file.
    void openFileSlice(const krString::IString& name, int64_t offset, int64_t length);
    // The same over a file already open (its size is not checked).
    void openFileSlice(std::shared_ptr<ioSharedReadFile> file, int64_t offset, int64_t length);
    // Provided by the package container.
    void openPackageFileEntry(const ioPackageFileEntry* entry);

    // Next byte, 0 at the end of data or on failure.
    char readChar()
    {
        if (m_top) {
            const int c = m_top->nextBufferedByte();
            if (c >= 0)
                return static_cast<char>(c);
        }
        return readCharSlow();
    }
    int readInt();
    void readLine(char* buffer, int size);
    // Up to n bytes; fewer (with the status telling why) at the end of data
    // or on failure.
    int readData(char* bytes, int n)
    {
        // Bytes the top buffer holds already need no refill (packet heads).
        if (takeBufferedData(bytes, n))
            return n;
        return readDataSlow(bytes, n);
    }
    // All n bytes, as readData would take them, when the top buffer holds
    // them; false, nothing taken, otherwise.
    bool takeBufferedData(char* bytes, int n)
    {
        if (!m_top || n <= 0 || !m_top->takeBuffered(bytes, n))
            return false;
        if (m_top->getStatus() != 0)
            promoteBufferStatus();
        return true;
    }
    // The next n bytes left in the top buffer for `borrower` (ioBuffer::lend),
    // or null when they are not all buffered there; *lender is the buffer to
    // end the lend with.
    const char* lendData(int n, ioBytesBorrower* borrower, ioBuffer** lender);

private:
    void installSlice(ioBuffer* slice);
    char readCharSlow();
    int readDataSlow(char* bytes, int n);
};

class PLINTHAR_API ioBufferedStreamOutput : public ioBufferedStream {
public:
    ioBufferedStreamOutput();

    void truncateOnOpen(bool on) { m_truncate = on; }
    void openFile(const krString::IString& name) override;
    void openStdout();
    void openIOStream(krOS::IOStream* stream);
    void openSocket(krTCP::Socket* socket) override;  // defined in TcpEndpoint.cpp
    // The file from `start` on, kept as it is: seek() and tell() count from
    // `start`, and *extent (outliving the stream) follows the farthest
    // position written.
    void openFileWindow(const krString::IString& name, int64_t start, int64_t* extent);

    void writeChar(char c)
    {
        if (m_top && m_top->getStatus() == 0 && m_top->putBufferedByte(c))
            return;
        writeCharSlow(c);
    }
    void writeData(const char* bytes, int n);
    void writeString(const char* text);
    void printf(const char* format, ...)
#if defined(__GNUC__)
        __attribute__((format(printf, 2, 3)))
#endif
        ;
    void flush();
    void close() override;

private:
    void writeCharSlow(char c);
    bool m_truncate;
};
