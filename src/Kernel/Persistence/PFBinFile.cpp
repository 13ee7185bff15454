/*
 * Writes and reads the package of a native document, one entry per packet file, and puts a
 * finished package over the target at close. PFBinFile holds the package, its contents list and
 * the reserved file; PFBinPacketFile takes one entry through begin, its packets and end. The
 * packets of a compressed file gather in memory behind a finished header, then are compressed at
 * once if small, handed to worker threads if larger, or streamed into the entry once past the held
 * limit. The workers touch jobs and not the package, which the saving thread alone writes. A bad
 * status in PFBinFile lasts until close, which then leaves the target unreplaced.
 */
#include "Kernel/Persistence/PFBinFile.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <utility>
#include <vector>

#include "Base/OS/DebugChannel.h"
#include "Base/OS/IOStream.h"
#include "Base/OS/ProtectedWrite.h"
#include "Base/OS/WriteProblem.h"
#include "Base/Packet/PackageFile.h"
#include "Base/Packet/ReadContext.h"
#include "Base/Packet/Stream.h"
#include "Base/Packet/WriteContext.h"
#include "Kernel/DataModel/EntityType.h"
#include "Kernel/DataModel/Group.h"
#include "Kernel/DataModel/KernelDebug.h"
#include "Kernel/Persistence/PFContexts.h"
#include "Kernel/Persistence/PFEvents.h"
#include "Kernel/Persistence/PFFileHeader.h"
#include "Kernel/Persistence/PFReadInterface.h"
#include "Kernel/Persistence/PFTypeRegistry.h"
#include "Kernel/Persistence/PFWriteInterface.h"

namespace epKernel {

namespace {

std::string pfBinFileUtf8(const krString::IString& text)
{
    const char* s = text.asUTF8();
    return s ? std::string(s) : std::string();
}

krString::IString pfBinFileText(const char* text) { return krString::IString(text, krString::UTF8Encoding); }

bool pfBinFileIsFolder(const krString::IString& path)
{
    // A path that cannot be looked up counts as no folder, so a target that does not exist yet
    // passes. stat() follows links, so a link to a folder counts as one.
    struct stat st;
    return !path.isEmpty() && ::stat(pfBinFileUtf8(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Packet files smaller than this are compressed as they are written: a
// thread's hand-over would cost more than it saves.
constexpr size_t kPFBinDeferredCompressionMin = size_t(256) << 10;
// Uncompressed bytes waiting for a compression thread, at most; the writer
// waits beyond it.
constexpr size_t kPFBinCompressionBacklog = sizeof(void*) >= 8 ? size_t(256) << 20 : size_t(64) << 20;
// A packet file larger than this is not held in memory: it is compressed
// as it is written, as a save without threads does.
std::atomic<size_t>& pfBinHeldPacketFileLimit()
{
    // 512 MiB with 64-bit pointers, else 64 MiB. PFBinPendingBytes copies the value when it is
    // made, so a change reaches packet files begun later and not the one being written.
    static std::atomic<size_t> limit{sizeof(void*) >= 8 ? size_t(512) << 20 : size_t(64) << 20};
    return limit;
}

int pfBinDefaultCompressionThreads()
{
    // The library may answer 0 when it cannot tell; one thread is used then. The cap makes 32
    // cores give 16 threads.
    const unsigned n = std::thread::hardware_concurrency();
    return n == 0 ? 1 : static_cast<int>(std::min(n, 16u));
}

std::atomic<int>& pfBinCompressionThreads()
{
    static std::atomic<int> count{pfBinDefaultCompressionThreads()};
    return count;
}

// The compressed form of a packet file's packets behind its header, as the
// packet file's own chain writes it (the LZW filter under the checksum
// filter), then the close.
EPFileStatus pfBinCompressPacketFile(ioBufferedStreamOutput& out, const std::vector<std::vector<char>>& blocks)
{
    // The filters go on in the order in which readFileHeader turns them on for reading. The header
    // must not pass through here: it is read before the reader knows which filters to use.
    out.compress(true);
    out.checksum(true);
    for (const std::vector<char>& block : blocks) {
        if (!out.good())
            break;
        // The blocks hold at most kBlock bytes, 1 MiB, so the length fits an int.
        out.writeData(block.data(), static_cast<int>(block.size()));
    }
    // Closing pushes out what the filters and the buffer still hold, so the stream's status is
    // final only after it.
    out.close();
    if (out.good())
        return ePFGood;
    return out.getStatus() == ioStreamDeviceFull ? ePFDiskFull : ePFWriteFileError;
}

}  // namespace

// The packets of a packet file in memory; past the held limit, they go
// on compressed into its entry in the package behind its header (`direct`,
// begun then) instead.
class PFBinPendingBytes : public krOS::IOStream {
public:
    // The stream, the file and the header are borrowed and must outlive this object. The header's
    // bytes must also stay unchanged, as they are written if the limit is passed; closeWriter
    // resets this object before it moves the header on.
    PFBinPendingBytes(ioBufferedStreamOutput* direct, PFBinFile* file, const std::vector<char>* header)
        : m_direct(direct), m_file(file), m_header(header), m_limit(pfBinHeldPacketFileLimit())
    {
    }
    krUtil::Error read(void*, std::size_t, std::size_t* count) override
    {
        if (count)
            *count = 0;
        return krUtil::Error(1, "The packets in memory are only written.");
    }
    krUtil::Error write(const void* buffer, std::size_t size, std::size_t* count) override
    {
        if (count)
            *count = 0;
        // Tested before the bytes are taken, so the held amount stays within the limit. With a
        // limit of 64 MiB and 63.5 MiB held, a write of 1 MiB switches to streaming, while one of
        // 0.5 MiB lands on exactly 64 and is still held. The switch happens once and is not
        // undone.
        if (!m_streamed && total + size > m_limit) {
            if (!m_file || !m_file->beginPacketEntry(*m_direct))
                return krUtil::Error(1, "The packet file could not be written.");
            m_streamed = true;
            // Header plain, filters on, then the blocks gathered so far: the same layout that
            // compressPacketFile produces, so a reader cannot tell the two roads apart.
            m_direct->writeData(m_header->data(), static_cast<int>(m_header->size()));
            m_direct->compress(true);
            m_direct->checksum(true);
            for (const std::vector<char>& block : bytes)
                m_direct->writeData(block.data(), static_cast<int>(block.size()));
            // The swap gives the memory back here, before more is written, instead of at the end
            // of the packet file.
            std::vector<std::vector<char>>().swap(bytes);
        }
        if (m_streamed) {
            const char* from = static_cast<const char*>(buffer);
            for (std::size_t done = 0; done < size && m_direct->good();) {
                // Cut into pieces because writeData takes an int: one write of 3 GiB would not fit
                // it, but 1 MiB pieces do.
                const std::size_t n = std::min(size - done, kBlock);
                m_direct->writeData(from + done, static_cast<int>(n));
                done += n;
            }
            if (!m_direct->good())
                return krUtil::Error(1, "The packet file could not be written.");
            // Reported only after all pieces went through; after a failure the count stays at the
            // 0 set on entry.
            total += size;
            if (count)
                *count = size;
            return krUtil::Error();
        }
        // In blocks, so that growing never copies what came before.
        const char* from = static_cast<const char*>(buffer);
        std::size_t left = size;
        while (left > 0) {
            // A new block is opened when the last one is full. Writing 1.5 MiB into an empty list
            // gives one full block and one of 0.5 MiB; the next 1 MiB fills the second and starts
            // a third with 0.5 MiB. The reserve keeps the inserts below from reallocating.
            if (bytes.empty() || bytes.back().size() == kBlock) {
                bytes.emplace_back();
                bytes.back().reserve(kBlock);
            }
            std::vector<char>& last = bytes.back();
            const std::size_t n = std::min(left, kBlock - last.size());
            last.insert(last.end(), from, from + n);
            from += n;
            left -= n;
        }
        total += size;
        if (count)
            *count = size;
        return krUtil::Error();
    }
    // Tells closeWriter that the entry is already begun in the package and has to be ended or
    // abandoned there.
    bool streamed() const { return m_streamed; }
    static constexpr std::size_t kBlock = std::size_t(1) << 20;
    std::vector<std::vector<char>> bytes;
    // Uncompressed bytes taken so far, streamed ones included; for a held file it becomes the size
    // that decides between compressing at once and handing over.
    std::size_t total = 0;

private:
    ioBufferedStreamOutput* m_direct;
    PFBinFile* m_file;
    const std::vector<char>* m_header;
    size_t m_limit;
    bool m_streamed = false;
};

namespace {

// Bytes gathered in memory, in blocks. On a compression thread memory that
// runs out fails the write (the saving thread is told) instead of the
// thread.
class PFBinMemoryBlocks : public krOS::IOStream {
public:
    explicit PFBinMemoryBlocks(bool onThread) : m_onThread(onThread) {}
    krUtil::Error read(void*, std::size_t, std::size_t* count) override
    {
        if (count)
            *count = 0;
        return krUtil::Error(1, "The compressed bytes are only written.");
    }
    krUtil::Error write(const void* buffer, std::size_t size, std::size_t* count) override
    {
        if (count)
            *count = 0;
        try {
            const char* from = static_cast<const char*>(buffer);
            for (std::size_t left = size; left > 0;) {
                if (blocks.empty() || blocks.back().size() == PFBinPendingBytes::kBlock) {
                    blocks.emplace_back();
                    blocks.back().reserve(PFBinPendingBytes::kBlock);
                }
                std::vector<char>& last = blocks.back();
                const std::size_t n = std::min(left, PFBinPendingBytes::kBlock - last.size());
                last.insert(last.end(), from, from + n);
                from += n;
                left -= n;
            }
        } catch (const std::bad_alloc&) {
            // On the saving thread the exception goes on to whoever runs the save. On a worker it
            // is turned into a flag and an error, and writeCompressedEntries throws it anew on the
            // saving thread.
            if (!m_onThread)
                throw;
            shortOfMemory = true;
            return krUtil::Error(2, "No memory for the compressed bytes.");
        }
        if (count)
            *count = size;
        return krUtil::Error();
    }
    std::vector<std::vector<char>> blocks;
    bool shortOfMemory = false;

private:
    bool m_onThread;
};

}  // namespace

// A packet file compressed on a thread: its header as written, its packets,
// then their compressed form.
struct PFBinCompressJob {
    // Stored as it will stand in the entry, not compressed; the worker leaves it alone.
    std::vector<char> header;
    // From add() until `done` is seen under the queue's lock these belong to the worker, which
    // frees them once they are compressed.
    std::vector<std::vector<char>> bytes;
    std::vector<std::vector<char>> packed;
    // Uncompressed size, kept after the bytes are freed: the same amount must come off
    // m_compressedHeld as was added to it.
    size_t size = 0;
    krString::DynamicIString name;
    EPFileStatus status = ePFGood;
    // Set under the queue's lock together with status and packed. Once it is seen true there, the
    // worker no longer touches the job, which may then be read and destroyed.
    bool done = false;
    bool shortOfMemory = false;
};

// Packet files waiting for compression, and the threads that compress them.
class PFBinCompressQueue {
public:
    using Job = PFBinCompressJob;

    // A std::thread destroyed while still joinable ends the program, so the workers are joined
    // here. After an earlier finish() nothing is waiting and no worker is left, so a second one
    // passes straight through.
    ~PFBinCompressQueue() { finish(); }

    // The job stays the caller's; it must outlive the queue's work on it.
    void add(Job* job, int threads)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_waiting.push_back(job);
        ++m_added;
        // Workers are started one by one as jobs come, so three jobs with a limit of eight start
        // at most three threads. Lowering the limit later stops none that already run. A new
        // worker waits at the mutex until this call lets it go.
        if (static_cast<int>(m_workers.size()) < threads && m_workers.size() < m_added)
            m_workers.emplace_back([this] { work(); });
        // Workers and the saving thread wait on the same condition, so waking just one could wake
        // the wrong one and leave the job lying.
        m_changed.notify_all();
    }

    // Waits until the job is done.
    void wait(const Job* job)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        waitShowingProgress(lock, [&] { return job->done; });
    }

    // Waits until every job is done; the jobs stay for their statuses.
    void finish()
    {
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            // Both parts are needed: a job a worker has taken is no longer in the waiting list but
            // is still being compressed.
            waitShowingProgress(lock, [&] { return m_waiting.empty() && m_active == 0; });
            m_closing = true;
        }
        m_changed.notify_all();
        // Joined without the lock, since a worker needs the mutex to see m_closing and leave.
        for (std::thread& t : m_workers)
            t.join();
        m_workers.clear();
        // Cleared so that the queue can be used again; the next add() starts new workers.
        m_closing = false;
    }

private:
    // The saving thread's wait for the workers; whoever shows the save's
    // progress hears that it goes on (and of the workers' bytes) at every
    // wake, a job done or a while passed, without the lock held.
    template <class Ready> void waitShowingProgress(std::unique_lock<std::mutex>& lock, Ready ready)
    {
        // The condition is tested with the lock held on every turn, so a job that is already done
        // returns at once without a progress call. A wake without cause, or one meant for a
        // worker, merely goes round again.
        while (!ready()) {
            m_changed.wait_for(lock, std::chrono::milliseconds(100));
            lock.unlock();
            krOS::noteWriteWaiting();
            lock.lock();
        }
    }

    void work()
    {
        for (;;) {
            Job* job = nullptr;
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_changed.wait(lock, [&] { return m_closing || !m_waiting.empty(); });
                // An empty list past the wait means that the queue is closing. While jobs are left
                // a closing worker still takes them.
                if (m_waiting.empty())
                    return;
                job = m_waiting.front();
                m_waiting.pop_front();
                // Counted under the same lock as the removal, so finish() cannot see the job in
                // neither place and return too early.
                ++m_active;
            }
            // The compression runs without the lock, so several workers can compress at the same
            // time. `packed` is declared outside the try because its blocks and its flag are
            // needed after it.
            PFBinMemoryBlocks packed(true);
            EPFileStatus status = ePFWriteFileError;
            bool shortOfMemory = false;
            try {
                // Declared inside the try so that the stream is gone before `packed`, which it
                // writes to. An exception leaving the thread's function would end the program,
                // hence the catch for memory around the whole work.
                ioBufferedStreamOutput out;
                out.openIOStream(&packed);
                status = pfBinCompressPacketFile(out, job->bytes);
            } catch (const std::bad_alloc&) {
                status = ePFWriteFileError;
                shortOfMemory = true;
            }
            shortOfMemory = shortOfMemory || packed.shortOfMemory;
            // The raw bytes go before the job is reported done, so they are not held beside the
            // compressed form until the saving thread gets to it.
            std::vector<std::vector<char>>().swap(job->bytes);
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                // Published in one locked step: wait() takes the same mutex, so a thread that sees
                // `done` sees the status and the packed blocks as well.
                job->status = status;
                job->shortOfMemory = shortOfMemory;
                job->packed.swap(packed.blocks);
                job->done = true;
                --m_active;
            }
            m_changed.notify_all();
        }
    }

    // Guards the waiting list, the active count, the closing flag and the results of the jobs. The
    // workers do not touch m_workers, which is why finish() may walk it without the lock.
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Job*> m_waiting;
    // Jobs added over the queue's whole life; finish() does not reset it.
    size_t m_added = 0;
    std::vector<std::thread> m_workers;
    // Jobs a worker has taken and not finished.
    size_t m_active = 0;
    bool m_closing = false;
};

// ---- packet file --------------------------------------------------------------------

kr::Reference<PFBinPacketFile> PFBinPacketFile::create(PFBinFile* file, const krString::DynamicIString& name,
                                                       EPFileMode mode)
{
    return kr::Reference<PFBinPacketFile>(new PFBinPacketFile(file, name, krString::IString(), nullptr, mode));
}

kr::Reference<PFBinPacketFile> PFBinPacketFile::create(PFBinFile* file, const ioPackageFileEntry* entry,
                                                       EPFileMode mode)
{
    // Reading from the package: the name comes from the entry itself, and a null entry gives an
    // empty name.
    krString::DynamicIString name = entry ? krString::intern_dynamic(entry->getName()) : krString::DynamicIString();
    return kr::Reference<PFBinPacketFile>(new PFBinPacketFile(file, name, krString::IString(), entry, mode));
}

// With no entry given, reading opens entryFileName as a file of its own instead of a part of the
// package.
kr::Reference<PFBinPacketFile> PFBinPacketFile::create(PFBinFile* file, const krString::DynamicIString& name,
                                                       const krString::IString& entryFileName, EPFileMode mode)
{
    return kr::Reference<PFBinPacketFile>(new PFBinPacketFile(file, name, entryFileName, nullptr, mode));
}

PFBinPacketFile::PFBinPacketFile(PFBinFile* file, const krString::DynamicIString& name,
                                 const krString::IString& entryFileName, const ioPackageFileEntry* entry,
                                 EPFileMode mode)
    : m_file(file), m_name(name), m_entryFileName(entryFileName), m_mode(mode), m_entry(entry)
{
    // One event object serves the packet files of a package; PFBinFile owns it, so it must not be
    // used after the file is gone.
    if (file)
        m_events = file->getPacketFileEventObj();
}

PFBinPacketFile::~PFBinPacketFile()
{
    // The interfaces work on the streams, so they go first.
    m_writeInterface = kr::Reference<PFBinWriteInterface>();
    m_readInterface = kr::Reference<PFBinReadInterface>();
    // A packet file dropped part way (memory ran out) has nowhere to put
    // what its buffers still hold; the save it belonged to has failed.
    try {
        // The packet stream flushes into m_pending, which may pass the bytes on into m_out, so it
        // has to close before m_out does.
        if (m_packetOut)
            m_packetOut->close();
        if (m_out)
            m_out->close();
    } catch (const std::bad_alloc&) {
    }
    if (m_in)
        m_in->close();
}

bool PFBinPacketFile::isCompressionEnabled()
{
    // Any value of the variable turns compression off, and the answer of the first call holds for
    // the rest of the run.
    static const bool enabled = std::getenv("ID_EPPF_DISABLE_COMPRESSED") == nullptr;
    return enabled;
}

// Zero means no threads, so packet files are compressed on the saving thread; a negative count is
// taken as zero. The setting is shared by all saves and is read afresh for each packet file handed
// over.
void PFBinPacketFile::setCompressionThreads(int count) { pfBinCompressionThreads() = count < 0 ? 0 : count; }

int PFBinPacketFile::getCompressionThreads() { return pfBinCompressionThreads(); }

void PFBinPacketFile::setHeldPacketFileLimit(size_t bytes) { pfBinHeldPacketFileLimit() = bytes; }

size_t PFBinPacketFile::getHeldPacketFileLimit() { return pfBinHeldPacketFileLimit(); }

uint64_t PFBinPacketFile::getOffset() const
{
    // Without an entry the result is the largest 64-bit value, which becomes -1 when
    // reportStatusErr casts it to signed: the same -1 the compression errors carry for an unknown
    // place.
    return m_entry ? static_cast<uint64_t>(m_entry->getOffset()) : ~uint64_t(0);
}

// Answers false so that a step can end with it in one statement. The status must be a bad one:
// with ePFGood nothing is reported, which is why callers replace a good header status by ePFFailed
// first.
bool PFBinPacketFile::fail(EPFileStatus status, bool reading)
{
    m_status = status;
    if (reading)
        reportReadStatusErr();
    else
        reportWriteStatusErr();
    return false;
}

// E is the error class for reading or writing. Nothing is pushed while the status is good, so the
// end steps may call it without asking first.
template <class E>
void PFBinPacketFile::reportStatusErr()
{
    if (m_status == ePFGood || !m_file)
        return;
    PacketErrData data;
    data.name = krString::intern(pfBinFileUtf8(m_name.str()).c_str());
    data.offset = static_cast<int64_t>(getOffset());
    m_file->pushErr(kr::Reference<IPFErr>(E::create(data, m_status, IPFErr::eStopped).get()));
}

void PFBinPacketFile::reportReadStatusErr() { reportStatusErr<PFReadPacketStatusErr>(); }

void PFBinPacketFile::reportWriteStatusErr() { reportStatusErr<PFWritePacketStatusErr>(); }

// Each step needs the one before: the stream, then the header that says how the packets are
// stored, then the interface on top. The first failure stops the chain, and a failed begin still
// needs end() to clean up what was opened. In a closed packet file this answers false with a good
// status, so callers supply a status of their own.
bool PFBinPacketFile::begin()
{
    m_status = ePFGood;
    if (m_mode == ePFModeRead)
        return openReader() && readFileHeader() && createReadInterface();
    if (m_mode == ePFModeWrite)
        return openWriter() && writeFileHeader() && createWriteInterface();
    return false;
}

// The packets are finished before the stream under them closes. Both halves do nothing if begin
// did not get as far as their part, and the closed mode makes a second call do nothing.
void PFBinPacketFile::end()
{
    if (m_mode == ePFModeRead) {
        endReader();
        closeReader();
    } else if (m_mode == ePFModeWrite) {
        endWriter();
        closeWriter();
    }
    m_mode = ePFModeClosed;
}

// ---- writing

bool PFBinPacketFile::openWriter()
{
    if (!PFFileOperations::operation("open packet file"))
        return fail(ePFFileOpenError, false);
    // Made for a compressed file too, though not opened: PFBinPendingBytes needs it if the limit
    // is passed, and closeWriter takes its presence as the sign that a writer was begun.
    m_out = std::make_unique<ioBufferedStreamOutput>();
    // A compressed file's entry is begun once its size is known, or once it
    // is too large to be held (PFBinPendingBytes).
    if (m_compressed)
        return true;
    if (!m_file || !m_file->beginPacketEntry(*m_out)) {
        m_out.reset();
        return fail(ePFFileOpenError, false);
    }
    return true;
}

bool PFBinPacketFile::writeFileHeader()
{
    // The header tells the reader which filters to turn on, so it must match what is really done:
    // compressed packets pass through the checksum filter as well, whatever m_checkSummed says.
    IPFWriter* writer = m_file ? m_file->getWriter() : nullptr;
    kr::Reference<PFFileHeader> header = PFFileHeader::create(false, nullptr, writer);
    header->setCompressed(m_compressed);
    header->setCheckSummed(m_compressed || m_checkSummed);
    // The packets of a compressed file go to memory first, behind its
    // header kept there; the close compresses them.
    if (m_compressed) {
        // Made for the saving thread, so memory that runs out is thrown and not turned into a
        // status.
        PFBinMemoryBlocks held(false);
        ioBufferedStreamOutput out;
        out.openIOStream(&held);
        const bool written = header->writeBinaryHeader(&out, m_name.str(), m_file ? m_file->getDocument() : nullptr);
        out.close();
        if (!written) {
            const EPFileStatus s = header->getStatus();
            return fail(s == ePFGood ? ePFFailed : s, false);
        }
        if (!out.good())
            return fail(ePFWriteFileError, false);
        for (const std::vector<char>& block : held.blocks)
            m_header.insert(m_header.end(), block.begin(), block.end());
        // The stored offset is the header's own length: a header of 400 bytes records 400, the
        // place where the packets begin. It is known only now that the header is complete.
        PFFileHeader::rewriteOffset(m_header, m_header.size());
        // Takes the address of m_header, which must not change from here until closeWriter has
        // dropped this object.
        m_pending = std::make_unique<PFBinPendingBytes>(m_out.get(), m_file, &m_header);
        m_packetOut = std::make_unique<ioBufferedStreamOutput>();
        m_packetOut->openIOStream(m_pending.get());
        if (!m_packetOut->good())
            return fail(ePFWriteFileError, false);
        return true;
    }
    if (!header->writeBinaryHeader(m_out.get(), m_name.str(), m_file ? m_file->getDocument() : nullptr)) {
        const EPFileStatus s = header->getStatus();
        return fail(s == ePFGood ? ePFFailed : s, false);
    }
    // The header records its own length, where the packet stream begins.
    const int64_t length = m_out->tell();
    // Back to the start to fill in the offset, then forward again; without the second seek the
    // packets would overwrite the header.
    m_out->seek(0);
    PFFileHeader::rewriteOffset(m_out.get(), static_cast<uint64_t>(length));
    m_out->seek(length);
    if (!m_out->good())
        return fail(ePFWriteFileError, false);
    if (m_checkSummed) {
        // Turned on behind the header, which stays plain because the reader learns of the checksum
        // from it.
        m_out->checksum(true);
        if (!m_out->good())
            return fail(ePFWriteFileError, false);
    }
    return true;
}

bool PFBinPacketFile::createWriteInterface()
{
    const ioWriteMethod method = std::getenv("ID_EPPF_ASCII") ? ioWriteAsciiDebug : ioWriteBinary;
    // Held here until the write interface owns it: memory that runs out
    // before then frees it.
    std::unique_ptr<ioWriteContext> made(ioWriteContextAlloc(m_packetOut ? *m_packetOut : *m_out, method, nullptr));
    if (!made)
        return fail(ePFImplementationError, false);
    uint64_t id = 0;
    // The name splits into a kind, which the interface works by, and an id that is needed only for
    // reading.
    const krString::DynamicIString kind = getPacketFileName(m_name, id);
    m_writeInterface = PFBinWriteInterface::create(made.get(), kind, m_file ? m_file->getWriter() : nullptr);
    ioWriteContext* packets = made.release();
    PFTypeRegistry* registry = m_writeInterface->createRegistry();
    if (!registry)
        return fail(ePFImplementationError, false);
    m_writeInterface->useRegistry(registry);
    if (!packets->good()) {
        // Not reported here: the interface exists by now, so end() reaches endWriter, which
        // reports the status.
        m_status = ePFWriteFileError;
        return false;
    }
    packets->startFile();
    return true;
}

// Refuses without an interface, that is when begin() did not succeed; the caller turns the false
// into an error with the packet file's name.
bool PFBinPacketFile::writePacketFileData(void* object, IUnknownObjectWriteHandler* handler, void* data)
{
    if (!handler || !m_writeInterface)
        return false;
    return handler->write(m_name, object, m_writeInterface.get(), data);
}

void PFBinPacketFile::endWriter()
{
    if (!m_writeInterface)
        return;
    ioWriteContext* packets = m_writeInterface->getPacketContext();
    // Ending the file writes too, so the packet status is asked after it. An earlier bad status is
    // kept, being closer to the cause.
    packets->endFile();
    const EPFileStatus s = toFileStatus(packets->getStatus());
    if (s != ePFGood && m_status == ePFGood)
        m_status = s;
    reportWriteStatusErr();
    m_writeInterface = kr::Reference<PFBinWriteInterface>();
}

void PFBinPacketFile::closeWriter()
{
    if (!m_out)
        return;
    const bool written = PFFileOperations::operation("write packet file");
    if (m_packetOut) {
        // The close flushes the last packets into m_pending and may be the write that passes the
        // limit, so streamed(), the bytes and the total are final only after it.
        m_packetOut->close();
        const bool gathered = m_packetOut->good();
        m_packetOut.reset();
        const bool streamed = m_pending->streamed();
        std::vector<std::vector<char>> bytes = std::move(m_pending->bytes);
        const size_t size = m_pending->total;
        m_pending.reset();
        // A held file that went well is handed to PFBinFile, which begins and ends the entry
        // itself. What goes wrong from there on lands in PFBinFile's status and not in this one,
        // so writePacketFile looks at both.
        if (!streamed && written && gathered && m_status == ePFGood && m_file) {
            m_out.reset();
            m_file->compressPacketFile(std::move(m_header), std::move(bytes), size, m_name);
            return;
        }
        // Written straight to the file, its close below says how that went.
        if (!streamed && !gathered && m_status == ePFGood) {
            m_status = ePFWriteFileError;
            reportWriteStatusErr();
        }
    }
    m_out->close();
    if (!written && m_status == ePFGood) {
        m_status = ePFWriteFileError;
        reportWriteStatusErr();
    }
    // A close that cannot flush the last block (a full disk) loses data.
    if (!m_out->good() && m_status == ePFGood) {
        m_status = m_out->getStatus() == ioStreamDeviceFull ? ePFDiskFull : ePFWriteFileError;
        reportWriteStatusErr();
    }
    m_out.reset();
    if (!m_file)
        return;
    // An entry with a bad status is abandoned so that no half-written one is recorded. When ending
    // it fails, endPacketEntry has already pushed the error and just the status is left to set.
    if (m_status != ePFGood)
        m_file->abandonPacketEntry();
    else if (!m_file->endPacketEntry(m_name))
        m_status = ePFWriteFileError;
}

// ---- reading

bool PFBinPacketFile::openReader()
{
    if (!m_in) {
        m_in = std::make_unique<ioBufferedStreamInput>();
        // The entry of the package comes first; the file name is used when there is none.
        if (m_entry)
            m_in->openPackageFileEntry(m_entry);
        else
            m_in->openFile(m_entryFileName);
    }
    if (!m_in->good())
        return fail(ePFFileOpenError, true);
    return true;
}

bool PFBinPacketFile::readFileHeader()
{
    IPFReader* reader = m_file ? m_file->getReader() : nullptr;
    kr::Reference<PFFileHeader> header = PFFileHeader::create(false, reader, nullptr);
    if (!header->readBinaryHeader(m_in.get())) {
        const EPFileStatus s = header->getStatus();
        fail(s == ePFGood ? ePFFailed : s, true);
        reportReadStatusErr();
        return false;
    }
    // A header of later software may carry more lines: the stored offset says
    // where the packet stream starts.
    const int64_t offset = static_cast<int64_t>(header->getOffset());
    // Moves forward only. If parsing stopped at 380 and the header recorded 400, the 20 bytes it
    // did not know are skipped; an offset at or before the current place changes nothing. A failed
    // seek means that the offset points outside the data.
    if (offset > m_in->tell() && !m_in->seek(offset))
        return fail(ePFCorruptFile, true);
    // The filters go on after the seek, because the header and whatever was skipped are stored
    // plain, and in the writer's order.
    if (header->getCompressed())
        m_in->compress(true);
    if (header->getCheckSummed())
        m_in->checksum(true);
    m_compressed = header->getCompressed();
    if (!m_in->good())
        return fail(ePFCorruptFile, true);
    return true;
}

bool PFBinPacketFile::createReadInterface()
{
    // Held here until the read interface owns it, as for writing.
    std::unique_ptr<ioReadContext> made(ioReadContextAlloc(*m_in, nullptr));
    if (!made)
        return fail(ePFCorruptFile, true);
    uint64_t id = 0;
    const krString::DynamicIString kind = getPacketFileName(m_name, id);
    m_readInterface = PFBinReadInterface::create(made.get(), kind, m_file ? m_file->getReader() : nullptr);
    made.release();
    PFTypeRegistry* registry = m_readInterface->createRegistry();
    if (!registry)
        return fail(ePFImplementationError, true);
    m_readInterface->useRegistry(registry);
    // For a group's packet file the id in the name finds the group in the document read so far. If
    // it is missing or is no group, null is set, so the packets do not land in the group of the
    // packet file read before.
    if (m_readInterface->isReadingGroupSummary() || m_readInterface->isReadingGroupDetail()) {
        IPFReaderContext* context = m_readInterface->getReaderContext();
        Entity* found = context ? context->getEntity(context->getDocument(), id) : nullptr;
        if (context)
            context->setGroup(found && found->isGroup() ? static_cast<Group*>(found) : nullptr);
    }
    return true;
}

void PFBinPacketFile::readFile()
{
    if (!m_readInterface)
        return;
    const int packetStatus = m_readInterface->readFile();
    IPFReaderContext* context = m_readInterface->getReaderContext();
    // An error the reader context recorded goes before the packet stream's own status, which
    // counts only when the context has none.
    m_status = context ? context->getStatus() : ePFGood;
    if (m_status == ePFGood)
        m_status = toFileStatus(packetStatus);
}

void PFBinPacketFile::endReader()
{
    if (!m_readInterface)
        return;
    IPFReaderContext* context = m_readInterface->getReaderContext();
    const EPFileStatus s = toFileStatus(m_readInterface->getPacketContext()->getStatus());
    if (s != ePFGood && m_status == ePFGood)
        m_status = s;
    // Only a complete read counts as loaded: a group marked loaded after a
    // failed read would be saved without the members it lacks.
    if (context && m_status == ePFGood) {
        if (m_readInterface->isReadingDocumentSummary())
            context->bindTargetGroups(false);
        // A group's detail marks the group as loaded and the document's summary marks the
        // document. A group's summary marks nothing, since the detail is still to come.
        if (m_readInterface->isReadingGroupDetail()) {
            if (Group* g = context->getGroup())
                g->setLoadStatus(Group::eLoaded);
        } else if (m_readInterface->isReadingDocumentSummary()) {
            if (Document* d = context->getDocument())
                d->setLoadStatus(Group::eLoaded);
        }
    }
    reportReadStatusErr();
    m_readInterface = kr::Reference<PFBinReadInterface>();
}

void PFBinPacketFile::closeReader()
{
    if (m_in) {
        m_in->close();
        m_in.reset();
    }
}

// ---- package file -------------------------------------------------------------------

kr::Reference<PFBinFile> PFBinFile::create(IPFWriter* writer, EPFileMode mode)
{
    return kr::Reference<PFBinFile>(new PFBinFile(writer, nullptr, mode));
}

kr::Reference<PFBinFile> PFBinFile::create(IPFReader* reader, EPFileMode mode)
{
    return kr::Reference<PFBinFile>(new PFBinFile(nullptr, reader, mode));
}

// One of writer and reader is null, and the mode has to match the one given: getDocument and
// _getFileName choose by mode and find nothing otherwise.
PFBinFile::PFBinFile(IPFWriter* writer, IPFReader* reader, EPFileMode mode)
    : m_mode(mode), m_writer(writer), m_reader(reader)
{
}

PFBinFile::~PFBinFile()
{
    // The threads work on the jobs, which go below; a save that gets here
    // reports nothing more, and memory that runs out on the way leaves the
    // reserved file no less removed (by m_protect, last).
    try {
        if (m_compressQueue)
            m_compressQueue->finish();
        // The contents list was made with a plain pointer to the package, so it goes before the
        // package does.
        m_contents = kr::Reference<PFContentList>();
        if (m_package)
            m_package->close();
        m_package.reset();
    } catch (const std::bad_alloc&) {
    }
}

Document* PFBinFile::getDocument() const
{
    if (m_mode == ePFModeWrite)
        return m_writer ? m_writer->getDocument() : nullptr;
    if (m_mode == ePFModeRead)
        return m_reader ? m_reader->getDocument() : nullptr;
    return nullptr;
}

krString::IString PFBinFile::_getFileName() const
{
    if (m_mode == ePFModeWrite && m_writer)
        return m_writer->getFileName();
    if (m_mode == ePFModeRead && m_reader)
        return m_reader->getFileName();
    return krString::IString();
}

PFEventObject* PFBinFile::getPacketFileEventObj()
{
    if (!m_packetEvents)
        m_packetEvents = std::make_unique<PFEventObject>();
    return m_packetEvents.get();
}

void PFBinFile::pushErr(kr::Reference<IPFErr> error)
{
    // The error goes to the context of whichever side this file serves; without a context it is
    // dropped, and the status alone tells of the failure.
    IPFErrContext* context = nullptr;
    if (m_writer)
        context = m_writer->getContext();
    else if (m_reader)
        context = m_reader->getContext();
    if (context)
        context->pushErr(error);
}

void PFBinFile::setFailed(EPFileStatus status)
{
    // The first failure is kept. A good status passed in becomes ePFFailed, so the file is failed
    // after this call in any case.
    if (m_status == ePFGood)
        m_status = status == ePFGood ? ePFFailed : status;
}

krString::IString PFBinFile::getPackageFileName() const
{
    return m_mode == ePFModeWrite && m_package ? m_package->getPackageFileName() : krString::IString();
}

bool PFBinFile::beginPacketEntry(ioBufferedStreamOutput& out)
{
    // Opens `out` onto a new entry of the package. The callers here close that stream before they
    // end or abandon the entry, so that its last bytes are in the package by then. An error object
    // that tests true is a failure, hence the negated answer.
    const krUtil::Error e = m_mode == ePFModeWrite && m_package ? m_package->beginEntry(out)
                                                                : krUtil::Error(3, "No package is being written.");
    if (e)
        pushErr(kr::Reference<IPFErr>(
            PFWriteErr::create(krString::IString(e.message(), krString::MultibyteEncoding), IPFErr::eStopped).get()));
    return !e;
}

bool PFBinFile::endPacketEntry(const krString::DynamicIString& name)
{
    // The package records each entry's time as the save's own, so that
    // saving the same document twice gives the same package.
    const krUtil::Error e = m_package ? m_package->endEntry(name.str(), PFFileHeader::currentTime(), false)
                                      : krUtil::Error(3, "No package is being written.");
    if (e)
        pushErr(kr::Reference<IPFErr>(
            PFWriteErr::create(krString::IString(e.message(), krString::MultibyteEncoding), IPFErr::eStopped).get()));
    return !e;
}

void PFBinFile::abandonPacketEntry()
{
    if (m_package)
        m_package->abandonEntry();
}

bool PFBinFile::open()
{
    m_status = ePFGood;
    m_package = std::make_unique<ioPackageFile>();
    // Made before openWriter runs, which records the package header in it.
    m_contents = PFContentList::create(m_package.get(), this);
    if (m_mode == ePFModeWrite) {
        if (!openWriter()) {
            pushErr(kr::Reference<IPFErr>(
                PFWriteErr::create(pfBinFileText("Failed to open writer."), IPFErr::eStopped).get()));
            return false;
        }
        return true;
    }
    if (m_mode == ePFModeRead) {
        if (!openReader()) {
            pushErr(kr::Reference<IPFErr>(
                PFReadErr::create(pfBinFileText("Failed to open reader."), IPFErr::eStopped).get()));
            return false;
        }
    }
    return true;
}

bool PFBinFile::openWriter()
{
    const krString::IString target = _getFileName();
    if (pfBinFileIsFolder(target)) {
        m_status = ePFTargetIsFolder;
    } else if (target.isEmpty()) {
        m_status = ePFFileOpenError;
    } else {
        // The new package is written in the file reserved beside the
        // target, which the close puts over it. What stopped saves of the
        // target left there goes first, whatever this one meets.
        krOS::ProtectedWrite::removeLeftovers(krOS::Filename(target));
        m_protect = std::make_unique<krOS::ProtectedWrite>(krOS::Filename(target));
        // The two answers run opposite ways: init() gives true for success, while openEmpty gives
        // an error object that tests true when it failed. The reserved file comes first because
        // the package is opened under its name.
        if (!PFFileOperations::operation("reserve target") || !m_protect->init())
            m_status = ePFWriteFileError;
        else if (!PFFileOperations::operation("assemble package") ||
                 m_package->openEmpty(m_protect->getTempFilename().name()))
            m_status = ePFFileOpenError;
    }
    // writePackageHeader pushes its own errors, so an error is pushed here only for what went
    // wrong before it.
    if (m_status == ePFGood)
        writePackageHeader();
    else
        pushErr(kr::Reference<IPFErr>(PFWriteStatusErr::create(static_cast<const void*>(nullptr), m_status,
                                                                IPFErr::eStopped)
                                          .get()));
    return m_status == ePFGood;
}

bool PFBinFile::writePackageHeader()
{
    Document* document = getDocument();
    kr::Reference<PFFileHeader> header = PFFileHeader::create(true, nullptr, m_writer);
    const krString::IString typeName =
        document ? krString::IString(document->getType().getNameText(), krString::UTF8Encoding) : krString::IString();
    const krString::DynamicIString& name = PFNames::s_packageFileHeader();
    ioBufferedStreamOutput out;
    // Remembers whether an entry was begun: after a failure there is something to abandon only
    // then.
    const bool begun = PFFileOperations::operation("write package header") && beginPacketEntry(out);
    if (!begun || !header->writeBinaryHeader(&out, typeName, document)) {
        m_status = header->getStatus() == ePFGood ? ePFWriteFileError : header->getStatus();
        pushErr(kr::Reference<IPFErr>(
            PFWriteStatusErr::create(static_cast<const void*>(nullptr), m_status, IPFErr::eStopped).get()));
    }
    // Closed on the failure path too, before the entry is abandoned. A failure to flush shows up
    // here, so the stream is tested again.
    out.close();
    if (m_status == ePFGood && !out.good()) {
        m_status = ePFWriteFileError;
        pushErr(kr::Reference<IPFErr>(
            PFWriteStatusErr::create(static_cast<const void*>(nullptr), m_status, IPFErr::eStopped).get()));
    }
    if (m_status != ePFGood) {
        if (begun)
            abandonPacketEntry();
    } else if (!endPacketEntry(name)) {
        m_status = ePFWriteFileError;
    } else {
        // Entered in the list only after the entry was ended, so the list does not name a header
        // that failed.
        m_contents->onPacketFileAdded(krString::IString(), name, false, -1.0f, false);
    }
    return m_status == ePFGood;
}

bool PFBinFile::openReader()
{
    const krString::IString fileName = _getFileName();
    struct stat st;
    krUtil::Error opened;
    // Tested from the outside in, so that the user hears the nearest reason: nothing there, not a
    // regular file, cut short, or not to be opened as a package. Only when the package opens is
    // its header read.
    if (fileName.isEmpty() || ::stat(pfBinFileUtf8(fileName).c_str(), &st) != 0)
        m_status = ePFFileMissing;
    else if (!S_ISREG(st.st_mode))
        m_status = ePFFileOpenError;
    else if ((opened = m_package->open(fileName)))
        m_status = opened.num() == ioPackageFile::kEndsEarly ? ePFFileEndsEarly : ePFFileOpenError;
    else
        readPackageHeader();
    // These are the failures from before the header was read; readPackageHeader sees to the
    // reporting of its own.
    if (m_status == ePFFileMissing || m_status == ePFFileOpenError || m_status == ePFFileEndsEarly)
        pushErr(kr::Reference<IPFErr>(PFReadStatusErr::create(m_status, IPFErr::eThrown).get()));
    return m_status == ePFGood;
}

bool PFBinFile::readPackageHeader()
{
    const ioPackageFileEntry* entry = m_package->getEntry(PFNames::s_packageFileHeader().str());
    ioBufferedStreamInput in;
    kr::Reference<PFFileHeader> header = PFFileHeader::create(true, m_reader, nullptr);
    bool ok = false;
    if (entry) {
        in.openPackageFileEntry(entry);
        ok = header->readBinaryHeader(&in);
    }
    if (!ok) {
        // A package without the header entry gives ePFFailed, as the header object then has
        // nothing to say.
        m_status = entry && header->getStatus() != ePFGood ? header->getStatus() : ePFFailed;
        // The header tells of an unknown type or newer software itself.
        if (m_status != ePFUnknownDocumentType && m_status != ePFNewerSoftware)
            pushErr(kr::Reference<IPFErr>(PFReadStatusErr::create(m_status, IPFErr::eStopped).get()));
    }
    in.close();
    return m_status == ePFGood;
}

kr::Reference<PFBinPacketFile> PFBinFile::createPacketFileByName(const krString::DynamicIString& name)
{
    // A null name gives null without an error or a change of status; a name missing from the
    // package gives both.
    if (name.isNull())
        return kr::Reference<PFBinPacketFile>();
    if (m_mode == ePFModeRead) {
        const ioPackageFileEntry* entry = m_package ? m_package->getEntry(name.str()) : nullptr;
        if (entry)
            return PFBinPacketFile::create(this, entry, ePFModeRead);
        if (name == PFNames::s_documentRevision()) {
            m_status = ePFNewerSoftware;
            pushErr(kr::Reference<IPFErr>(PFReadStatusErr::create(ePFPreReleaseSoftware, IPFErr::eStopped).get()));
        } else {
            m_status = ePFPacketFileMissing;
            PacketErrData data;
            data.name = krString::intern(pfBinFileUtf8(name.str()).c_str());
            pushErr(kr::Reference<IPFErr>(
                PFReadPacketStatusErr::create(data, ePFPacketFileMissing, IPFErr::eStopped).get()));
        }
        return kr::Reference<PFBinPacketFile>();
    }
    // Writing needs a package already opened under a name; otherwise null comes back, which
    // writePacketFile reports.
    if (m_mode == ePFModeWrite)
        return m_package && !m_package->getPackageFileName().isEmpty()
                   ? PFBinPacketFile::create(this, name, ePFModeWrite)
                   : kr::Reference<PFBinPacketFile>();
    return kr::Reference<PFBinPacketFile>();
}

kr::Reference<PFBinPacketFile> PFBinFile::createPacketFile(const krString::DynamicIString& name, bool compressed,
                                                           float orderKey)
{
    kr::Reference<PFBinPacketFile> packet = createPacketFileByName(name);
    if (packet) {
        // Must be set before begin(): openWriter and writeFileHeader both branch on it, and the
        // entry is begun early or late accordingly.
        packet->setCompressed(compressed);
        packet->setOrderId(orderKey);
    }
    return packet;
}

bool PFBinFile::writePacketFile(PFBinPacketFile* packet, void* object, IUnknownObjectWriteHandler* handler,
                                void* data)
{
    if (!packet) {
        m_status = ePFImplementationError;
        pushErr(kr::Reference<IPFErr>(PFWriteStatusErr::create(object, m_status, IPFErr::eThrown).get()));
        return false;
    }
    if (!packet->begin()) {
        m_status = packet->getStatus() == ePFGood ? ePFWriteFileError : packet->getStatus();
        pushErr(kr::Reference<IPFErr>(
            PFWriteErr::create(pfBinFileText("Failed to begin writer."), IPFErr::eStopped).get()));
        // Called after a failed begin as well, since the stream and even the entry may already be
        // open; closeWriter then abandons the entry.
        packet->end();
        return false;
    }
    const bool written = packet->writePacketFileData(object, handler, data);
    packet->end();
    // A packet that was not written whole must not let the package be
    // committed without it: the file's status keeps the close from it.
    if (!written || packet->getStatus() != ePFGood) {
        if (m_status == ePFGood)
            m_status = packet->getStatus() == ePFGood ? ePFWriteFileError : packet->getStatus();
        if (!written) {
            debugTypes().print("Error: fail to write the packet: %s. Object-id: %p. \n",
                               pfBinFileUtf8(packet->getName().str()).c_str(), object);
            PacketErrData info;
            info.name = krString::intern(pfBinFileUtf8(packet->getName().str()).c_str());
            pushErr(kr::Reference<IPFErr>(
                PFWritePacketStatusErr::create(info, ePFWriteFileError, IPFErr::eStopped).get()));
        }
        return false;
    }
    // A packet file handed to a thread is listed here before its entry is in the package. If that
    // entry fails later, the bad status keeps the close from publishing the list.
    if (m_status == ePFGood)
        m_contents->onPacketFileAdded(krString::IString(), packet->getName(), packet->isCompressed(),
                                      packet->getOrderId(), false);
    return m_status == ePFGood;
}

bool PFBinFile::writePacketFile(const krString::IString& sourcePackage, const krString::DynamicIString& name,
                                bool compressed)
{
    // Merely notes the entry; the bytes are copied from the source package when closeWriter has
    // the contents list written.
    return m_contents && m_contents->addSourceEntry(sourcePackage, name, compressed);
}

kr::Reference<PFBinPacketFile> PFBinFile::readPacketFile(const krString::DynamicIString& name)
{
    kr::Reference<PFBinPacketFile> packet = createPacketFileByName(name);
    if (!packet)
        return packet;
    if (packet->begin()) {
        // A status left bad by an earlier packet file keeps this one from being read, and an error
        // is pushed in its place.
        if (m_status == ePFGood) {
            packet->readFile();
            // Taken before end(), which may still find an error in finishing the read; the test
            // further down picks that one up.
            m_status = packet->getStatus();
            packet->end();
        } else {
            pushErr(kr::Reference<IPFErr>(PFReadStatusErr::create(m_status, IPFErr::eThrown).get()));
        }
    }
    if (m_status == ePFGood)
        m_status = packet->getStatus();
    return packet;
}

const std::vector<krString::DynamicIString>& PFBinFile::getPacketFiles(bool groupSummariesOnly) const
{
    // A lasting empty list, so that a reference can be returned when there are no contents.
    static const std::vector<krString::DynamicIString> none;
    return m_contents ? m_contents->getPacketFiles(groupSummariesOnly) : none;
}

bool PFBinFile::hasPacketFileOfId(uint64_t id) const
{
    return m_contents && m_contents->hasPacketFileOfId(id);
}

ioPackageFile* PFBinFile::openSrcPackageFile(const krString::IString& path)
{
    return m_contents ? m_contents->openSrcPackageFile(path) : nullptr;
}

const ioPackageFileEntry* PFBinFile::getPackageEntry(const krString::IString& name) const
{
    return m_contents ? m_contents->getPackageEntry(name) : nullptr;
}

bool PFBinFile::close()
{
    bool ok = true;
    if (m_mode == ePFModeWrite) {
        ok = closeWriter();
        if (!ok)
            pushErr(kr::Reference<IPFErr>(
                PFWriteErr::create(pfBinFileText("Failed to close writer."), IPFErr::eStopped).get()));
    } else if (m_mode == ePFModeRead) {
        ok = closeReader();
        if (!ok)
            pushErr(kr::Reference<IPFErr>(
                PFReadErr::create(pfBinFileText("Failed to close reader."), IPFErr::eStopped).get()));
    }
    // Changed only after the two close steps, which still look up the document and the file name
    // by mode.
    m_mode = ePFModeClosed;
    m_contents = kr::Reference<PFContentList>();
    m_package.reset();
    return ok;
}

void PFBinFile::compressPacketFile(std::vector<char> header, std::vector<std::vector<char>> bytes, size_t size,
                                   const krString::DynamicIString& name)
{
    // Keeps the first bad status but pushes an error for each failure, so that the report names
    // every packet file concerned.
    auto failed = [&](EPFileStatus s) {
        if (m_status == ePFGood)
            m_status = s;
        PacketErrData data;
        data.name = krString::intern(pfBinFileUtf8(name.str()).c_str());
        data.offset = -1;
        pushErr(kr::Reference<IPFErr>(PFWritePacketStatusErr::create(data, s, IPFErr::eStopped).get()));
    };
    const int threads = PFBinPacketFile::getCompressionThreads();
    // The threshold is 262144 bytes: with four threads a file of 200000 bytes is compressed right
    // here, one of 300000 goes to a thread. With no threads everything is done here.
    if (threads <= 0 || size < kPFBinDeferredCompressionMin) {
        ioBufferedStreamOutput out;
        if (!beginPacketEntry(out)) {
            failed(ePFWriteFileError);
            return;
        }
        out.writeData(header.data(), static_cast<int>(header.size()));
        const EPFileStatus s = pfBinCompressPacketFile(out, bytes);
        if (s != ePFGood) {
            abandonPacketEntry();
            failed(s);
        } else if (!endPacketEntry(name)) {
            failed(ePFWriteFileError);
        }
        return;
    }
    auto job = std::make_unique<PFBinCompressJob>();
    job->header = std::move(header);
    job->bytes = std::move(bytes);
    job->size = size;
    job->name = name;
    // Bounded by the bytes waiting, whichever are done: the entries come in
    // the same order however fast the threads are.
    writeCompressedEntries(kPFBinCompressionBacklog > size ? kPFBinCompressionBacklog - size : 0);
    // Made for the first packet file that is large enough, so a save of small ones starts no
    // thread.
    if (!m_compressQueue)
        m_compressQueue = std::make_unique<PFBinCompressQueue>();
    // The list owns the job before a worker gets the plain pointer. The job sits behind a
    // unique_ptr, so its address holds while the list grows.
    m_compressed.push_back(std::move(job));
    m_compressedHeld += size;
    m_compressQueue->add(m_compressed.back().get(), threads);
}

bool PFBinFile::writeCompressedEntry(PFBinCompressJob& job)
{
    // A failed compression leaves its reason in job.status. If beginning the entry fails, that
    // status stays good and the caller puts ePFWriteFileError in its place.
    if (job.status != ePFGood)
        return false;
    ioBufferedStreamOutput out;
    if (!beginPacketEntry(out))
        return false;
    // No filter is turned on here: the header belongs in the file plain, and the packed blocks
    // have been through both filters on the worker already.
    out.writeData(job.header.data(), int(job.header.size()));
    for (const std::vector<char>& block : job.packed) {
        if (!out.good())
            break;
        out.writeData(block.data(), int(block.size()));
    }
    out.close();
    if (!out.good()) {
        job.status = out.getStatus() == ioStreamDeviceFull ? ePFDiskFull : ePFWriteFileError;
        abandonPacketEntry();
        return false;
    }
    if (!endPacketEntry(job.name)) {
        job.status = ePFWriteFileError;
        return false;
    }
    return true;
}

// Writes the oldest jobs until at most `keep` uncompressed bytes are still held; 0 empties the
// list. With a backlog of 256 MiB a new job of 40 leaves keep at 216: if 230 are held and the
// oldest jobs have 10 and 20, both are written, giving 220 and then 200. A new job as large as the
// backlog or larger has all others written first.
void PFBinFile::writeCompressedEntries(size_t keep)
{
    size_t first = 0;
    while (first < m_compressed.size() && (keep == 0 || m_compressedHeld > keep)) {
        PFBinCompressJob& job = *m_compressed[first];
        // Waits for the oldest job even if a later one is done, which keeps the order of the
        // entries free of the threads' speed.
        m_compressQueue->wait(&job);
        // Told here as memory running out anywhere in the save is.
        if (job.shortOfMemory)
            throw std::bad_alloc();
        // Once a save failed its package is not kept: nothing more is
        // written to it.
        if (m_status == ePFGood && !writeCompressedEntry(job)) {
            m_status = job.status == ePFGood ? ePFWriteFileError : job.status;
            PacketErrData data;
            data.name = krString::intern(pfBinFileUtf8(job.name.str()).c_str());
            data.offset = -1;
            pushErr(kr::Reference<IPFErr>(
                PFWritePacketStatusErr::create(data, m_status, IPFErr::eStopped).get()));
        }
        // Counted down after a failure too, so the loop still reaches its goal and the list does
        // not fill up in a save that has already failed.
        m_compressedHeld -= job.size;
        ++first;
    }
    // The jobs were seen done above, so no worker holds a pointer to one that is destroyed here.
    m_compressed.erase(m_compressed.begin(), m_compressed.begin() + static_cast<std::ptrdiff_t>(first));
}

void PFBinFile::finishCompression()
{
    if (!m_compressQueue)
        return;
    // The entries come first, while the workers still run to finish them; with the list empty the
    // threads have nothing left and can be joined.
    writeCompressedEntries(0);
    m_compressQueue->finish();
}

bool PFBinFile::closeWriter()
{
    // Every packet file is in the package before it is completed.
    finishCompression();
    // Read while the mode is still that of writing, as an empty name would come back afterwards.
    const krString::IString target = _getFileName();
    // An error of the save that was not ignored keeps the old file.
    IPFWriterContext* context = m_writer ? m_writer->getContext() : nullptr;
    if (context && !context->good(true))
        setFailed(ePFWriteFileError);
    // There is no reserved file when openWriter refused the target, being a folder or without a
    // name, or was not run; then nothing can be put in place.
    if (!m_protect) {
        if (m_status == ePFGood)
            m_status = ePFWriteFileError;
    } else if (m_status == ePFGood) {
        // The entries copied from the source join those written, then the
        // directory: made durable before the pointer names it.
        if (krUtil::Error failure = m_contents->write()) {
            m_status = ePFWriteFileError;
            // Which entry failed, for the report.
            pushErr(kr::Reference<IPFErr>(
                PFWriteErr::create(krString::IString(failure.message(), krString::MultibyteEncoding), IPFErr::eStopped)
                    .get()));
        } else {
            // Closed before the mode is set and before the swap, so that the file is complete by
            // the time it takes the target's place.
            m_package->close();
            // The reserved file is the user's own; the published one takes
            // the mode of the file it replaces, or the umask's.
            PFFileOperations::givePublishedMode(m_protect->getTempFilename().name(), target);
        }
    }
    if (m_status == ePFGood && !PFFileOperations::operation("replace target"))
        m_status = ePFWriteFileError;
    // Reached on the failure paths as well: the package must let go of the reserved file before
    // finalize() deals with it.
    if (m_package)
        m_package->close();
    if (m_protect) {
        // A failed save still goes through finalize() below, but marked invalid, so that the new
        // file does not replace the target.
        if (m_status != ePFGood)
            m_protect->invalidate();
        // A write in place that fails puts the document's own file back as
        // it was, only its times new: the document's source still.
        Document* document = getDocument();
        // Asked before finalize(), which changes the very file the answer is about.
        const bool ownSource = document && document->getSrcFilename() == target && !document->isSourceReplaced();
        // Synced again before the swap, and the folder after it.
        if (!m_protect->finalize() && m_status == ePFGood)
            m_status = ePFWriteFileError;
        if (ownSource && m_protect->oldContentsPutBack())
            document->keepSource();
    }
    // The target is whole, old or new: from here nothing may run out of
    // memory before the answer.
    if (m_status != ePFGood)
        pushErr(kr::Reference<IPFErr>(
            PFWriteStatusErr::create(static_cast<const void*>(nullptr), m_status, IPFErr::eStopped).get()));
    return m_status == ePFGood;
}

bool PFBinFile::closeReader()
{
    if (m_package)
        m_package->close();
    // The status covers the whole time the file was open, so a packet file that failed to read
    // makes the close answer false too.
    return m_status == ePFGood;
}

}  // namespace epKernel
