/*
 * Carries bytes between callers and a medium through a linked chain of buffers that a stream owns
 * from the top down. A read takes bytes from the top buffer and refills it through readBlock when
 * it runs dry; a write gathers bytes there and passes them to writeBlock when it is full. After an
 * operation the stream translates a non-zero status of the top buffer into its own, which stays
 * until it is reset. Opening therefore starts from a good status, installs an endpoint as the
 * whole chain, and lets filters be pushed on it and popped in reverse order.
 */
#include "Base/Packet/Stream.h"

#include <sys/stat.h>

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <unistd.h>

#include "Base/OS/IOStream.h"
#include "Base/Packet/StreamEndpoints.h"
#include "Base/Utility/Format.h"
#include "Base/Utility/String.h"

// ---------------------------------------------------------------- ioBuffer

ioBuffer::ioBuffer(bool reading, int32_t capacity)
    : m_buffer(new char[static_cast<size_t>(capacity)]),
      m_capacity(capacity),
      m_position(0),
      m_count(0),
      m_total(0),
      m_status(0),
      m_reading(reading),
      m_next(nullptr),
      m_progress(nullptr),
      m_borrower(nullptr),
      m_readsIntoCaller(false)
{
}

ioBuffer::~ioBuffer()
{
    // The borrower must copy its bytes while m_buffer still exists. Deleting m_next then takes the
    // rest of the chain along, one destructor calling the next.
    reclaimLent();
    delete[] m_buffer;
    delete m_next;
}

// Defaults for buffers without a position of their own: seeking fails, tell() gives 0, and there
// is nothing to complete before removal.
bool ioBuffer::seek(int64_t) { return false; }
int64_t ioBuffer::tell() { return 0; }
bool ioBuffer::seekWithinBuffer(int64_t) { return false; }
void ioBuffer::finish() {}

void ioBuffer::reclaimLent()
{
    // The lend is cleared before the callback, so an endLend() or another reclaim made from inside
    // it finds nothing and the borrower is told once.
    if (ioBytesBorrower* b = m_borrower) {
        m_borrower = nullptr;
        b->keepLentBytes();
    }
}

const char* ioBuffer::lend(int32_t n, ioBytesBorrower* borrower)
{
    // All or nothing: with m_count 4096 and m_position 4000, a lend of 96 bytes succeeds and one
    // of 97 returns null with nothing taken.
    if (!m_reading || n <= 0 || n > m_count - m_position)
        return nullptr;
    // A borrower that lends again need not copy: its earlier bytes lie before m_position and stay
    // in place until the next refill.
    if (m_borrower != borrower)
        reclaimLent();
    m_borrower = borrower;
    const char* p = m_buffer + m_position;
    m_position += n;
    return p;
}

// Discards whatever is unread, so call it only once the buffer is used up. With a status set it
// does nothing, and buffered bytes and lends stay as they are.
void ioBuffer::fill()
{
    if (m_status != 0)
        return;
    reclaimLent();
    m_position = 0;
    m_count = readCounted(m_buffer, m_capacity);
}

int ioBuffer::readCounted(char* bytes, int n)
{
    const int got = readBlock(bytes, n);
    // A negative count becomes 0, which keeps m_count from going below zero and m_total from
    // shrinking. Progress is reported even when nothing arrived.
    const int kept = got > 0 ? got : 0;
    m_total += static_cast<uint32_t>(kept);
    if (m_progress)
        m_progress(static_cast<int>(m_total));
    return kept;
}

void ioBuffer::flush()
{
    if (m_status != 0)
        return;
    // Only the indexes are reset; the memory is untouched, so lent bytes remain readable until
    // fill() reclaims them.
    if (m_reading) {
        m_position = 0;
        m_count = 0;
        return;
    }
    // The position goes back to 0 even if writeBlock sets a failure status, so the same bytes are
    // not handed over twice.
    if (m_position > 0) {
        const int n = m_position;
        writeBlock(m_buffer, n);
        m_total += static_cast<uint32_t>(n);
        m_position = 0;
        if (m_progress)
            m_progress(static_cast<int>(m_total));
    }
}

// Large reads may mix both paths. With capacity 4096, 100 bytes buffered and n = 10000, the 100
// are copied first; the remaining 9900 then go straight to the caller if m_readsIntoCaller is set,
// and otherwise pass through the buffer in refills.
int ioBuffer::read(char* bytes, int n)
{
    int done = 0;
    while (done < n && m_status == 0) {
        if (m_position >= m_count) {
            // Nothing is buffered, so the bytes read now are the next ones
            // either way; the buffer stays empty for later reads.
            if (m_readsIntoCaller && n - done >= m_capacity) {
                const int got = readCounted(bytes + done, n - done);
                // Without this exit, a medium that gives no bytes and sets no status would keep
                // the loop running forever.
                if (got == 0)
                    break;
                done += got;
                continue;
            }
            fill();
            if (m_count == 0)
                break;  // no bytes and no status: nothing more to hand out
            continue;
        }
        int take = m_count - m_position;
        if (take > n - done)
            take = n - done;
        std::memcpy(bytes + done, m_buffer + m_position, static_cast<size_t>(take));
        m_position += take;
        done += take;
    }
    // Bytes already buffered stay valid after a failure below.
    while (done < n && m_position < m_count) {
        // Reached when a refill delivered bytes and set a status at once: if it brought 300 bytes
        // together with end of data, the loop above stops on the status and these 300 are still
        // handed out.
        int take = m_count - m_position;
        if (take > n - done)
            take = n - done;
        std::memcpy(bytes + done, m_buffer + m_position, static_cast<size_t>(take));
        m_position += take;
        done += take;
    }
    return done;
}

// Returns no count: once a status is set the remaining bytes are dropped, and the caller learns of
// it from the status. With capacity 4096, position 4000 and n = 200, 96 bytes fill the buffer, it
// is flushed, and 104 wait in it.
void ioBuffer::write(const char* bytes, int n)
{
    int done = 0;
    while (done < n && m_status == 0) {
        int room = m_capacity - m_position;
        if (room == 0) {
            flush();
            continue;
        }
        if (room > n - done)
            room = n - done;
        std::memcpy(m_buffer + m_position, bytes + done, static_cast<size_t>(room));
        m_position += room;
        done += room;
        // Flushes only if more bytes follow; a write that fills the buffer exactly leaves it full
        // for the next write or flush.
        if (m_position == m_capacity && done < n)
            flush();
    }
}

void ioBuffer::flushChain()
{
    // The order is top to bottom, because this buffer's writeBlock may leave new bytes waiting in
    // the one below.
    flush();
    if (m_next) {
        m_next->flushChain();
        takeStatusFromNext(true);
    }
}

void ioBuffer::takeStatusFromNext(bool passEnd)
{
    if (!m_next)
        return;
    const int32_t s = m_next->getStatus();
    // A good status below does not clear one already set here. The two end codes are passed up on
    // request only, while failures come up regardless.
    switch (s) {
    case 0:
        break;
    case ioBufferEndOfData:
    case ioBufferEndOfCompressed:
        if (passEnd)
            m_status = s;
        break;
    default:
        m_status = s;
        break;
    }
}

// ---------------------------------------------------------------- factories

namespace {
// One maker per kind for the whole process, null until installed.
ioFilterFactory g_compressFactory = nullptr;
ioFilterFactory g_checksumFactory = nullptr;
ioFilterFactory g_encryptFactory = nullptr;

// The two enumerations number their codes differently, so a cast would mislead: 3 is a full device
// for a buffer but the end of compressed data for a stream. Unlisted codes become ioStreamFailure.
ioStreamStatus streamStatusOf(int32_t filterStatus)
{
    switch (filterStatus) {
    case ioBufferGood:
        return ioStreamGood;
    case ioBufferCannotOpen:
        return ioStreamCannotOpen;
    case ioBufferEndOfData:
        return ioStreamEndOfData;
    case ioBufferDeviceFull:
        return ioStreamDeviceFull;
    case ioBufferChecksumMismatch:
        return ioStreamChecksumMismatch;
    case ioBufferEndOfCompressed:
        return ioStreamEndOfCompressed;
    default:
        return ioStreamFailure;
    }
}
}  // namespace

// Replaces the earlier maker, and null removes it. Kinds other than these three are ignored.
void ioSetFilterFactory(ioBufferKind kind, ioFilterFactory factory)
{
    switch (kind) {
    case ioBufferKindCompress:
        g_compressFactory = factory;
        break;
    case ioBufferKindChecksum:
        g_checksumFactory = factory;
        break;
    case ioBufferKindEncrypt:
        g_encryptFactory = factory;
        break;
    default:
        break;
    }
}

ioFilterFactory ioGetFilterFactory(ioBufferKind kind)
{
    switch (kind) {
    case ioBufferKindCompress:
        return g_compressFactory;
    case ioBufferKindChecksum:
        return g_checksumFactory;
    case ioBufferKindEncrypt:
        return g_encryptFactory;
    default:
        return nullptr;
    }
}

// ---------------------------------------------------------------- ioBufferedStream

ioBufferedStream::ioBufferedStream(bool reading) : m_top(nullptr), m_status(ioStreamGood), m_reading(reading) {}

ioBufferedStream::~ioBufferedStream() { deleteChain(); }

void ioBufferedStream::deleteChain()
{
    delete m_top;
    m_top = nullptr;
}

// Copies only a non-zero status, so a good buffer never clears an earlier stream failure.
void ioBufferedStream::promoteBufferStatus()
{
    if (m_top && m_top->getStatus() != 0)
        m_status = streamStatusOf(m_top->getStatus());
}

void ioBufferedStream::installEndpoint(ioBuffer* endpoint, bool keepOnFailure)
{
    // The old chain goes without a flush, so output still waiting in it is lost unless close()
    // came first.
    deleteChain();
    m_top = endpoint;
    promoteBufferStatus();
    // This tests the stream's own status, which is why the open methods reset it beforehand; a
    // status left from an earlier use would discard a good endpoint. The stream keeps the failure
    // after the chain is gone.
    if (m_status != ioStreamGood && !keepOnFailure)
        deleteChain();
}

void ioBufferedStream::close()
{
    if (!m_top)
        return;
    m_top->close();
    // The status must be copied before the chain that holds it is deleted.
    promoteBufferStatus();
    deleteChain();
}

int64_t ioBufferedStream::tell()
{
    if (!m_top)
        return 0;
    if (m_reading) {
        // Dropping the buffered bytes here would lose them for the next
        // read; the position is the endpoint's less what is still buffered.
        if (m_top->kind() != ioBufferKindFD && m_top->kind() != ioBufferKindFileSubset)
            return 0;
        // With the endpoint at 8192 and 3000 bytes still unread, the caller stands at 5192.
        return m_top->tell() - m_top->unreadBytes();
    }
    // Waiting output has to reach the endpoint first, or its position would not count those bytes.
    m_top->flushChain();
    return m_top->tell();
}

bool ioBufferedStream::seek(int64_t position)
{
    if (!m_top)
        return false;
    // The shortcut needs a lone endpoint: with a filter on top, its buffered bytes do not
    // correspond to file positions.
    if (m_reading && !m_top->getNext() && m_top->seekWithinBuffer(position))
        return true;
    // Delivers waiting output at the old position, or when reading drops bytes that belong to it,
    // before the endpoint moves.
    m_top->flushChain();
    const bool ok = m_top->seek(position);
    promoteBufferStatus();
    return ok;
}

void ioBufferedStream::addBufferToChain(ioBuffer* buffer)
{
    buffer->setNext(m_top);
    m_top = buffer;
}

void ioBufferedStream::popBufferChain()
{
    if (!m_top)
        return;
    // finish() runs while the filter is still linked, so it can pass on what it holds. The link is
    // then cut, since deleting the filter would otherwise delete everything below it.
    m_top->finish();
    ioBuffer* below = m_top->detachNext();
    delete m_top;
    m_top = below;
}

void ioBufferedStream::pushFilter(ioBufferKind kind)
{
    if (!m_top)
        return;
    // Any kind other than compress and checksum selects the encrypt maker.
    ioFilterFactory f = kind == ioBufferKindCompress   ? g_compressFactory
                        : kind == ioBufferKindChecksum ? g_checksumFactory
                                                       : g_encryptFactory;
    ioBuffer* filter = f ? f(m_reading) : nullptr;
    if (!filter) {
        // No filter of that kind in this process: the bytes cannot be
        // transformed, so the stream must not go on as if they were.
        m_status = ioStreamFailure;
        return;
    }
    addBufferToChain(filter);
}

void ioBufferedStream::compress(bool on)
{
    if (on) {
        pushFilter(ioBufferKindCompress);
    } else {
        // Pops whatever is on top without checking its kind, so filters must be switched off in
        // the reverse order of switching on; the same holds for checksum() and encrypt().
        popBufferChain();
        // The compressed section has ended but the data below it may go on, so this status is
        // cleared. Other failures stay.
        if (m_status == ioStreamEndOfCompressed)
            m_status = ioStreamGood;
    }
}

void ioBufferedStream::checksum(bool on)
{
    if (on)
        pushFilter(ioBufferKindChecksum);
    else
        popBufferChain();
}

void ioBufferedStream::encrypt(bool on)
{
    if (on)
        pushFilter(ioBufferKindEncrypt);
    else
        popBufferChain();
}

void ioBufferedStream::associateProgressFunction(void (*f)(int))
{
    // Only the current top buffer gets the function; filters pushed later do not inherit it.
    if (m_top)
        m_top->setProgressFunction(f);
}

int64_t ioBufferedStream::fileSize(const krString::IString& name)
{
    if (name.isEmpty())
        return -1;
    struct stat st;
    if (::stat(name.asMultibyte(), &st) != 0)
        return -1;
    return static_cast<int64_t>(st.st_size);
}

// ---------------------------------------------------------------- input

ioBufferedStreamInput::ioBufferedStreamInput() : ioBufferedStream(true) {}

void ioBufferedStreamInput::openFile(const krString::IString& name)
{
    setStatus(ioStreamGood);
    // Owned here until the stream takes it: a failure on the way frees it.
    std::unique_ptr<ioBufferFD> fd(new ioBufferFD(true));
    fd->open(name);
    installEndpoint(fd.release(), false);
}

void ioBufferedStreamInput::openStdin()
{
    setStatus(ioStreamGood);
    std::unique_ptr<ioBufferFD> fd(new ioBufferFD(true));
    fd->openDescriptor(STDIN_FILENO);
    installEndpoint(fd.release(), false);
}

void ioBufferedStreamInput::openIOStream(krOS::IOStream* stream)
{
    setStatus(ioStreamGood);
    std::unique_ptr<ioBufferIOStream> b(new ioBufferIOStream(true));
    b->setStream(stream);
    installEndpoint(b.release(), false);
}

void ioBufferedStreamInput::openFileSlice(const krString::IString& name, int64_t offset, int64_t length)
{
    auto* b = new ioBufferFileSubset();
    b->open(name, offset, length);
    installSlice(b);
}

void ioBufferedStreamInput::openFileSlice(std::shared_ptr<ioSharedReadFile> file, int64_t offset, int64_t length)
{
    auto* b = new ioBufferFileSubset();
    b->open(std::move(file), offset, length);
    installSlice(b);
}

void ioBufferedStreamInput::installSlice(ioBuffer* slice)
{
    deleteChain();
    m_top = slice;
    // With a slice that starts at its end, the stream is open but not good().
    promoteBufferStatus();
    // A slice past the end of the file stays open and delivers nothing.
    if (slice->getStatus() != 0 && slice->getStatus() != ioBufferEndOfData)
        deleteChain();
}

char ioBufferedStreamInput::readCharSlow()
{
    if (!m_top)
        return 0;
    // readChar() comes here once the buffer is used up, as fill() requires.
    m_top->fill();
    promoteBufferStatus();
    // The int result keeps a real zero byte (0) apart from an empty buffer (-1). A byte can be
    // returned although the fill has already set a status.
    const int c = m_top->nextBufferedByte();
    if (c < 0) {
        // A medium that delivers nothing without saying why has ended.
        if (m_top->getStatus() == 0)
            m_top->setStatus(ioBufferEndOfData);
        promoteBufferStatus();
        return 0;
    }
    return static_cast<char>(c);
}

// The character that ends the number is consumed: from "12,7" this returns 12 and the next read
// starts at the 7. Without digits the result is 0.
int ioBufferedStreamInput::readInt()
{
    char c = readChar();
    while (good() && (c == ' ' || c == '\t' || c == '\n'))
        c = readChar();
    char text[41];
    int n = 0;
    if (c == '-') {
        text[n++] = c;
        c = readChar();
    }
    while (n < 39 && c >= '0' && c <= '9') {
        text[n++] = c;
        // No character is fetched once 39 are stored, so further digits stay in the stream and the
        // terminator still fits.
        if (n < 39)
            c = readChar();
    }
    text[n] = 0;
    // atoi has no defined result on overflow; clamp like strtol does.
    const long long v = std::strtoll(text, nullptr, 10);
    // For example, "3000000000" gives 2147483647.
    if (v > INT32_MAX)
        return INT32_MAX;
    if (v < INT32_MIN)
        return INT32_MIN;
    return static_cast<int>(v);
}

// Keeps the newline and always terminates the text when size is at least 1. With size 4, "abcdef"
// yields "abc" and the rest waits for the next call.
void ioBufferedStreamInput::readLine(char* buffer, int size)
{
    if (!buffer)
        return;
    if (size < 1 || !good()) {
        if (size >= 1)
            buffer[0] = 0;
        return;
    }
    int n = 0;
    while (n < size - 1) {
        const char c = readChar();
        // Testing c as well keeps a last byte that arrived together with the end status, and a
        // zero byte read in good state is stored like any other.
        if (!good() && c == 0)
            break;
        buffer[n++] = c;
        if (c == '\n')
            break;
    }
    buffer[n] = 0;
}

int ioBufferedStreamInput::readDataSlow(char* bytes, int n)
{
    if (!m_top || n <= 0)
        return 0;
    const int got = m_top->read(bytes, n);
    promoteBufferStatus();
    // A short count must come with a reason. Any status from the buffer was taken over just above,
    // so only a silent shortage is marked as end of data.
    if (got < n && good()) {
        m_top->setStatus(ioBufferEndOfData);
        promoteBufferStatus();
    }
    return got;
}

const char* ioBufferedStreamInput::lendData(int n, ioBytesBorrower* borrower, ioBuffer** lender)
{
    const char* p = m_top ? m_top->lend(n, borrower) : nullptr;
    *lender = p ? m_top : nullptr;
    return p;
}

// ---------------------------------------------------------------- output

ioBufferedStreamOutput::ioBufferedStreamOutput() : ioBufferedStream(false), m_truncate(true) {}

void ioBufferedStreamOutput::openFile(const krString::IString& name)
{
    setStatus(ioStreamGood);
    std::unique_ptr<ioBufferFD> fd(new ioBufferFD(false));
    // The truncate choice must be set before open() acts on the file.
    fd->setTruncate(m_truncate);
    fd->open(name);
    // A failed endpoint is kept: the stream counts as open, and later writes do nothing because of
    // its status.
    installEndpoint(fd.release(), true);
}

void ioBufferedStreamOutput::openFileWindow(const krString::IString& name, int64_t start, int64_t* extent)
{
    setStatus(ioStreamGood);
    std::unique_ptr<ioBufferFD> fd(new ioBufferFD(false));
    fd->openWindow(name, start, extent);
    installEndpoint(fd.release(), true);
}

void ioBufferedStreamOutput::openStdout()
{
    setStatus(ioStreamGood);
    std::unique_ptr<ioBufferFD> fd(new ioBufferFD(false));
    fd->openDescriptor(STDOUT_FILENO);
    installEndpoint(fd.release(), true);
}

void ioBufferedStreamOutput::openIOStream(krOS::IOStream* stream)
{
    setStatus(ioStreamGood);
    std::unique_ptr<ioBufferIOStream> b(new ioBufferIOStream(false));
    b->setStream(stream);
    installEndpoint(b.release(), false);
}

void ioBufferedStreamOutput::writeCharSlow(char c)
{
    if (!m_top || m_top->getStatus() != 0)
        return;
    // Flushing makes room for c, even when it sets a failure.
    m_top->flush();
    promoteBufferStatus();
    m_top->putBufferedByte(c);
}

void ioBufferedStreamOutput::writeData(const char* bytes, int n)
{
    if (!m_top || n <= 0)
        return;
    m_top->write(bytes, n);
    promoteBufferStatus();
}

void ioBufferedStreamOutput::writeString(const char* text)
{
    if (text)
        writeData(text, static_cast<int>(std::strlen(text)));
}

void ioBufferedStreamOutput::printf(const char* format, ...)
{
    char text[1024];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (n < 0)
        return;
    // Output longer than 1023 characters is cut there; writeString() measures the text itself, so
    // the larger n does not matter.
    text[sizeof text - 1] = 0;
    writeString(text);
}

void ioBufferedStreamOutput::flush()
{
    if (!m_top)
        return;
    m_top->flushChain();
    promoteBufferStatus();
}

void ioBufferedStreamOutput::close()
{
    // Flushing has to come first, since the base close() deletes the chain.
    flush();
    ioBufferedStream::close();
}
