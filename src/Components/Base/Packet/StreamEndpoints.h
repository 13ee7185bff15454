// Endpoints: the filter buffers at the bottom of a stream's chain, which move
// bytes between the chain and the medium.
#pragma once

#include <memory>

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
    // Writing only: the file from `start` on, positions counting from
    // there; the farthest position written is kept in *extent (which must
    // outlive the endpoint), so that what the bytes took is known after the
    // stream's filters have ended them.
    void openWindow(const krString::IString& name, int64_t start, int64_t* extent);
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
    // Where the descriptor stands, when known: a seek to there needs no
    // system call (a package's entries are mostly written end to end).
    bool m_offsetKnown;
    int64_t m_offset;
    int64_t m_base = 0;
    int64_t* m_extent = nullptr;
};

// Test hook: after `writes` more write calls on file endpoints the process
// counts as stopped: the next call writes only the first half of its bytes
// and fails, and every later one writes nothing and fails, as on a full
// disk (ENOSPC is noted). A negative value lifts the limit.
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

// A file opened read-only, shared by the streams on slices of it, which
// read it by position; the last one to let go closes it.
class PLINTHAR_API ioSharedReadFile {
public:
    // Null when the file cannot be opened.
    static std::shared_ptr<ioSharedReadFile> open(const krString::IString& name);
    ~ioSharedReadFile();
    ioSharedReadFile(const ioSharedReadFile&) = delete;
    ioSharedReadFile& operator=(const ioSharedReadFile&) = delete;

    int descriptor() const { return m_fd; }
    // Up to n bytes at `position`; 0 past the end, -1 on failure.
    int readAt(char* bytes, int n, int64_t position) const;

private:
    explicit ioSharedReadFile(int fd) : m_fd(fd) {}
    int m_fd;
};

// A read-only window [start, start + length) of a file.
class PLINTHAR_API ioBufferFileSubset : public ioBuffer {
public:
    static constexpr int32_t kCapacity = 65536;

    ioBufferFileSubset();

    // Opens the file by name; a window reaching past its end delivers
    // nothing (end of data at once).
    void open(const krString::IString& name, int64_t start, int64_t length);
    // A window of a file already open. Its size is not checked here: a
    // file that has become shorter ends the data where it ends.
    void open(std::shared_ptr<ioSharedReadFile> file, int64_t start, int64_t length);

    bool seek(int64_t position) override;
    int64_t tell() override;
    bool seekWithinBuffer(int64_t position) override;
    int kind() const override { return ioBufferKindFileSubset; }
    void close() override { m_file.reset(); }
    int readBlock(char* bytes, int n) override;
    void writeBlock(const char*, int) override {}

private:
    std::shared_ptr<ioSharedReadFile> m_file;
    int64_t m_start;
    int64_t m_length;
    // Where the next block is read, within the window.
    int64_t m_slicePosition;
};
