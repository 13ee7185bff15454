// Endpoints: the filter buffers at the bottom of a stream's chain, which move
// bytes between the chain and the medium.
#pragma once

#include "Base/Packet/Stream.h"

// A file by name, or a descriptor such as the standard input or output.
class PLINTHAR_API ioBufferFD : public ioBuffer {
public:
    static constexpr int32_t kCapacity = 262144;

    // `capacity`: the size of the buffer; an endpoint that is only read
    // through readBlock needs none.
    explicit ioBufferFD(bool reading, int32_t capacity = kCapacity);
    ~ioBufferFD() override;

    void setTruncate(bool on) { m_truncate = on; }
    void open(const krString::IString& name);
    // Takes and owns the descriptor; closing the stream closes it.
    void openDescriptor(int fd);
    int getDescriptor() const { return m_fd; }

    bool seek(int64_t position) override;
    int64_t tell() override;
    int kind() const override { return ioBufferKindFD; }
    void close() override;
    int readBlock(char* bytes, int n) override;
    void writeBlock(const char* bytes, int n) override;

private:
    int m_fd;
    bool m_ownsDescriptor;
    bool m_truncate;
};

// Test hook: after `writes` more write calls on file endpoints the process
// counts as stopped: the next call writes only the first half of its bytes
// and fails, and every later one writes nothing and fails. A negative value
// lifts the limit.
PLINTHAR_API void ioSetFileWriteLimitForTesting(int64_t writes);

// Any krOS::IOStream; the stream is not owned and not closed.
class PLINTHAR_API ioBufferIOStream : public ioBuffer {
public:
    explicit ioBufferIOStream(bool reading);

    void setStream(krOS::IOStream* stream) { m_stream = stream; }

    int kind() const override { return ioBufferKindIOStream; }
    void close() override { m_stream = nullptr; }
    int readBlock(char* bytes, int n) override;
    void writeBlock(const char* bytes, int n) override;

private:
    krOS::IOStream* m_stream;
};

// A read-only window [start, start + length) of a file.
class PLINTHAR_API ioBufferFileSubset : public ioBuffer {
public:
    static constexpr int32_t kCapacity = 65536;

    ioBufferFileSubset();

    void open(const krString::IString& name, int64_t start, int64_t length);

    bool seek(int64_t position) override;
    int64_t tell() override;
    bool seekWithinBuffer(int64_t position) override;
    int kind() const override { return ioBufferKindFileSubset; }
    void close() override { m_file.close(); }
    int readBlock(char* bytes, int n) override;
    void writeBlock(const char*, int) override {}

private:
    ioBufferFD m_file;
    int64_t m_start;
    int64_t m_length;
    int64_t m_slicePosition;
};
