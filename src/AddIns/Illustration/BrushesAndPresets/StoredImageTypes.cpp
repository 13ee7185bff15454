#include "AddIns/Illustration/BrushesAndPresets/StoredImageTypes.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <list>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <unordered_map>
#include <utility>
#include <unordered_set>
#include <vector>

#include "AddIns/Illustration/DocumentModel/IllustrationNames.h"
#include "AddIns/Illustration/DocumentModel/StoredCounts.h"
#include "Base/Packet/LargeArray.h"
#include "Base/OS/IOStream.h"
#include "Base/OS/WriteProblem.h"
#include "Base/Packet/PacketFile.h"
#include "Base/Packet/ReadContext.h"
#include "Base/Packet/Stream.h"
#include "Base/Packet/WriteContext.h"
#include "Base/Utility/String.h"
#include "Kernel/Persistence/PFBinFile.h"
#include "Kernel/Persistence/PFContexts.h"
#include "Kernel/Persistence/PFErrors.h"
#include "Kernel/Persistence/PFReadInterface.h"
#include "Kernel/Persistence/PFWriteInterface.h"
#include "RasterEngine/ImageGraph/ilData.h"
#include "RasterEngine/ImageGraph/ilMemoryImg.h"
#include "RasterEngine/PagedImages/SmartImage.h"
#include "RasterEngine/PagedImages/SmartImgPage.h"
#include "RasterEngine/PagedImages/ilSmartImage.h"

namespace epIllustration {

namespace {

using epKernel::PFBinReadInterface;
using epKernel::PFBinWriteInterface;

constexpr int kPage = SmartImgPage::kSize;
constexpr int kPagePixels = SmartImgPage::kNumPixels;
constexpr int32_t kRange = SmartImage::kRange;

PFBinWriteInterface* typedOf(epKernel::IPFWriteInterface* out) { return dynamic_cast<PFBinWriteInterface*>(out); }

ioReadContext* storedPacketsOf(epKernel::IPFReadInterface* in)
{
    auto* r = dynamic_cast<PFBinReadInterface*>(in);
    return r ? r->getPacketContext() : nullptr;
}

bool registerStoredType(epKernel::Type* type)
{
    return epKernel::TypeRegistry::get()->registerType(kr::Reference<epKernel::Type>(type));
}

// Values are image objects; the stream's references are their addresses
// as paged images.
ilWQMImage* imageOf(const void* value) { return static_cast<ilWQMImage*>(const_cast<void*>(value)); }

void handTo(const krString::ConstantCString& name, epKernel::IPFWriteInterface* out, ilWQMImage* image)
{
    const auto* type = dynamic_cast<const epKernel::ValueType*>(epKernel::Type::getType(name));
    if (type && image)
        type->writeData(out, static_cast<const void*>(image));
}

// Pixel bytes as a word with byte 0 lowest (alpha, byte 3, in bits 24-31),
// the same in either byte order.
uint32_t wordOf(const unsigned char* b)
{
    return uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24);
}

void bytesOf(uint32_t w, unsigned char* b)
{
    b[0] = static_cast<unsigned char>(w);
    b[1] = static_cast<unsigned char>(w >> 8);
    b[2] = static_cast<unsigned char>(w >> 16);
    b[3] = static_cast<unsigned char>(w >> 24);
}

// The first byte, or the first four bytes, of a fill pixel (zero past
// its end).
uint32_t fillWordOf(const ilPixel& fill)
{
    unsigned char b[4] = {0, 0, 0, 0};
    if (fill.elems() && fill.nc() > 0) {
        const int64_t have = ilDataSize(fill.type(), fill.nc());
        std::memcpy(b, fill.elems(), size_t(have < 4 ? have : 4));
    }
    return wordOf(b);
}

// A page's fill word as the page table holds it: pixel bytes in memory.
uint32_t tableWordToStored(uint32_t tableWord)
{
    unsigned char b[4];
    std::memcpy(b, &tableWord, 4);
    return wordOf(b);
}

void writeChannelValue(ioWriteContext* w, int channels, uint32_t stored)
{
    if (channels == 1)
        w->writeUChar(static_cast<unsigned char>(stored));
    else
        w->writeUInt(stored);
}

uint32_t readChannelValue(ioReadContext* r, int channels)
{
    return channels == 1 ? uint32_t(r->readUChar()) : r->readUInt();
}

bool emptyTile(const ilTile& t) { return t.nx <= 0 || t.ny <= 0; }

// ---- pages compressed one by one ------------------------------------------------------

// The parcel form's versions: 1 stores a painted page's pixels as they
// are (the packet file compresses all of them as one stream); 2 stores
// each as an LZW stream of its own (kind 3), so that a save keeps the
// bytes of pages that did not change and a read expands pages apart.
constexpr int32_t kParcelWholeVersion = 1;
constexpr int32_t kParcelPagedVersion = 2;
constexpr int32_t kPageKindSolid = 1;
constexpr int32_t kPageKindPixels = 2;
constexpr int32_t kPageKindCompressed = 3;
// Pages compressed or expanded together: bounds the buffers of one batch.
constexpr size_t kStoredPageBatch = 256;

// Bytes in memory as a stream: written into `bytes`, or read from a span.
class StoredPageMemory : public krOS::IOStream {
public:
    StoredPageMemory() = default;
    StoredPageMemory(const unsigned char* data, size_t size) : m_in(data), m_size(size) {}
    krUtil::Error read(void* buffer, std::size_t size, std::size_t* count) override
    {
        const size_t n = std::min(size, m_size - m_at);
        if (n > 0)
            std::memcpy(buffer, m_in + m_at, n);
        m_at += n;
        if (count)
            *count = n;
        return krUtil::Error();
    }
    krUtil::Error write(const void* buffer, std::size_t size, std::size_t* count) override
    {
        const auto* from = static_cast<const unsigned char*>(buffer);
        bytes.insert(bytes.end(), from, from + size);
        if (count)
            *count = size;
        return krUtil::Error();
    }
    std::vector<unsigned char> bytes;

private:
    const unsigned char* m_in = nullptr;
    size_t m_size = 0;
    size_t m_at = 0;
};

// A page's bytes as one LZW stream; empty when it could not be made.
std::vector<unsigned char> storedPageCompress(const unsigned char* pixels, size_t size)
{
    StoredPageMemory sink;
    ioBufferedStreamOutput out;
    out.openIOStream(&sink);
    out.compress(true);
    out.writeData(reinterpret_cast<const char*>(pixels), static_cast<int>(size));
    out.close();
    return out.good() ? std::move(sink.bytes) : std::vector<unsigned char>();
}

// Whether the stream expands to exactly `want` bytes.
bool storedPageExpand(const unsigned char* in, size_t size, unsigned char* out, size_t want)
{
    StoredPageMemory source(in, size);
    ioBufferedStreamInput stream;
    stream.openIOStream(&source);
    stream.compress(true);
    const int got = stream.readData(reinterpret_cast<char*>(out), static_cast<int>(want));
    char extra = 0;
    const int more = got == static_cast<int>(want) ? stream.readData(&extra, 1) : 0;
    stream.close();
    return got == static_cast<int>(want) && more == 0;
}

// What identifies a page's bytes: two 64-bit digests and the length.
// Only kept in memory, never stored.
struct StoredPageKey {
    uint64_t a = 0, b = 0;
    uint64_t size = 0;
    bool operator==(const StoredPageKey& o) const { return a == o.a && b == o.b && size == o.size; }
};

struct StoredPageKeyHash {
    size_t operator()(const StoredPageKey& k) const { return static_cast<size_t>(k.a ^ (k.b >> 1)); }
};

uint64_t storedPageMix(uint64_t h)
{
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdull;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ull;
    h ^= h >> 33;
    return h;
}

StoredPageKey storedPageKeyOf(const unsigned char* p, size_t n)
{
    constexpr uint64_t kP1 = 0x9e3779b185ebca87ull, kP2 = 0xc2b2ae3d27d4eb4full;
    uint64_t lane[4] = {0x243f6a8885a308d3ull, 0x13198a2e03707344ull, 0xa4093822299f31d0ull, 0x082efa98ec4e6c89ull};
    size_t i = 0;
    for (; i + 32 <= n; i += 32)
        for (int k = 0; k < 4; ++k) {
            uint64_t w = 0;
            std::memcpy(&w, p + i + 8 * size_t(k), 8);
            lane[k] = std::rotl(lane[k] + w * kP2, 31) * kP1;
        }
    for (; i < n; ++i)
        lane[i & 3] = std::rotl(lane[i & 3] + p[i] * kP2, 31) * kP1;
    StoredPageKey key;
    key.a = storedPageMix(std::rotl(lane[0], 1) + std::rotl(lane[1], 7) + std::rotl(lane[2], 12) +
                          std::rotl(lane[3], 18) + n);
    key.b = storedPageMix((lane[0] * kP1) ^ std::rotl(lane[1] * kP2, 17) ^ std::rotl(lane[2] * kP1, 29) ^
                          std::rotl(lane[3] * kP2, 41) ^ (n * kP2));
    key.size = n;
    return key;
}

using StoredPageBytes = std::shared_ptr<const std::vector<unsigned char>>;

// The compressed bytes of pages read or written lately, found by the
// pixels they expand to: a save takes a page's bytes from here instead of
// compressing it again, whatever image the page belongs to now. The
// oldest go first past the limit.
class StoredPageCache {
public:
    static StoredPageCache& get()
    {
        static StoredPageCache cache;
        return cache;
    }
    StoredPageBytes find(const StoredPageKey& key)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_index.find(key);
        if (it == m_index.end())
            return StoredPageBytes();
        m_order.splice(m_order.begin(), m_order, it->second);
        return it->second->second;
    }
    void keep(const StoredPageKey& key, StoredPageBytes bytes)
    {
        if (!bytes || bytes->size() > m_limit)
            return;
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_index.find(key);
        if (it != m_index.end()) {
            m_order.splice(m_order.begin(), m_order, it->second);
            return;
        }
        m_held += bytes->size() + kEntryCost;
        m_order.emplace_front(key, std::move(bytes));
        m_index.emplace(key, m_order.begin());
        while (m_held > m_limit && !m_order.empty()) {
            m_held -= m_order.back().second->size() + kEntryCost;
            m_index.erase(m_order.back().first);
            m_order.pop_back();
        }
    }

private:
    // What an entry costs beside its bytes (empty for pages stored plain).
    static constexpr size_t kEntryCost = 128;
    std::mutex m_mutex;
    std::list<std::pair<StoredPageKey, StoredPageBytes>> m_order;
    std::unordered_map<StoredPageKey, std::list<std::pair<StoredPageKey, StoredPageBytes>>::iterator,
                       StoredPageKeyHash>
        m_index;
    size_t m_held = 0;
    const size_t m_limit = sizeof(void*) >= 8 ? size_t(512) << 20 : size_t(64) << 20;
};

// Runs f(0) .. f(count - 1) on up to `threads` threads (this one among them).
template <class F>
void storedPagesInParallel(size_t count, int threads, F&& f)
{
    const size_t n = std::min(count, static_cast<size_t>(std::max(threads, 1)));
    std::atomic<size_t> next{0};
    // The first failure of any thread, raised on this one once all ended.
    std::mutex failedMutex;
    std::exception_ptr failed;
    auto work = [&] {
        try {
            for (size_t i = next++; i < count; i = next++)
                f(i);
        } catch (...) {
            next = count;
            std::lock_guard<std::mutex> lock(failedMutex);
            if (!failed)
                failed = std::current_exception();
        }
    };
    std::vector<std::thread> pool;
    try {
        pool.reserve(n);
        for (size_t t = 1; t < n; ++t)
            pool.emplace_back(work);
    } catch (const std::exception&) {
        // A thread that cannot start leaves its share to the others.
    }
    work();
    for (std::thread& t : pool)
        t.join();
    if (failed)
        std::rethrow_exception(failed);
}

// A thread's buffer for a batch of pages, kept from one image to the next:
// a fresh one each time would be cleared and faulted in again.
unsigned char* storedPageScratch(size_t bytes)
{
    thread_local std::vector<unsigned char> scratch;
    if (scratch.size() < bytes)
        scratch.resize(bytes);
    return scratch.data();
}

// Threads for `count` pieces of light work (a digest): a few pieces each,
// so that starting them costs less than they take over.
int storedPageLightThreads(size_t count, int threads)
{
    return static_cast<int>(std::min<size_t>(size_t(std::max(threads, 1)), count / 32 + 1));
}

// A program held to a few processors by its starter gets no more threads
// than it has.
int storedPageReadThreads() { return SmartImgPage::ExpansionThreads(); }

// Bytes left as they are when the vector grows: a page's bytes are read
// over them at once, and clearing them first was a pass over every byte
// of the file on the reading thread.
template <class T>
struct UnclearedAllocator : std::allocator<T> {
    template <class U>
    struct rebind {
        using other = UnclearedAllocator<U>;
    };
    UnclearedAllocator() = default;
    template <class U>
    UnclearedAllocator(const UnclearedAllocator<U>&) noexcept
    {
    }
    template <class U>
    void construct(U* at) noexcept
    {
        ::new (static_cast<void*>(at)) U;
    }
    template <class U, class... A>
    void construct(U* at, A&&... a)
    {
        ::new (static_cast<void*>(at)) U(std::forward<A>(a)...);
    }
};
using StoredPageBytesRead = std::vector<unsigned char, UnclearedAllocator<unsigned char>>;

// A painted page read, put into the image with the others of its batch:
// its LZW stream, or its pixel bytes when it was stored as they are.
struct StoredPendingPage {
    int32_t x = 0, y = 0;
    bool plain = false;
    StoredPageBytesRead bytes;
};

// What a parcel reader keeps between a header and the packets after it,
// and the images read for the proxy that takes them; dropped with the read.
struct StoredImageReadState : ioReadState {
    ~StoredImageReadState() override;
    kr::TempReference<ilWQMImage> last;
    int32_t version = 0;
    ilTile bounds{0, 0, 0, 0, 0, 1};
    int channels = 4;
    int64_t expected = 0;
    // A memory image's pixels as its parcels bring them, before the image
    // gets its buffer: a header alone cannot claim memory the file does not
    // hold. `filled` is the end of the pixels read so far.
    // The image stays 0 x 0 meanwhile (a memory image makes its buffer as
    // soon as it is asked anything) and takes the stored size at the end.
    std::vector<unsigned char> staged;
    int64_t filled = 0;
    bool staging = false;
    ilSize stagedSize;

    int64_t received = 0;
    // The corners of the last image's pages read so far: two pages at one
    // corner are damage.
    std::unordered_set<uint64_t> placed;
    std::vector<StoredPendingPage> pending;
    std::vector<kr::TempReference<ilWQMImage>> kept;
    // The batch expanding behind the read, with its pages' corners; ended
    // by the next flush, before any page of it is read, or handed to the
    // scope the read runs in. Last, so that it ends before the images it
    // writes into go.
    std::vector<std::pair<int32_t, int32_t>> behindAt;
    std::unique_ptr<StoredExpansion> behind = std::make_unique<StoredExpansion>();

    // Gives the last image the pixels staged for it; bytes no parcel
    // brought read as zero.
    void settleStagedPixels();
};

// A memory image whose parcels stopped short still gets a buffer when the
// pixels it lacks are in proportion to those read; beyond that it is
// emptied, so that a header alone never claims its size in memory.
constexpr int64_t kStoredImageUnfilledFixed = int64_t(1) << 24;
constexpr int64_t kStoredImageUnfilledPerByte = 64;

void StoredImageReadState::settleStagedPixels()
{
    if (!staging)
        return;
    staging = false;
    auto* image = ilMemoryImg::As_ilMemoryImg(last.get());
    if (!image || expected <= 0)
        return;
    const bool complete = filled >= expected;
    if (!complete && expected - filled > kStoredImageUnfilledFixed + kStoredImageUnfilledPerByte * filled) {
        ioPacketFileError("Memory image of %lld bytes has %lld bytes stored: it is read empty.\n",
                          static_cast<long long>(expected), static_cast<long long>(filled));
        std::vector<unsigned char>().swap(staged);
        return;
    }
    image->setSize(stagedSize);
    auto* data = static_cast<unsigned char*>(image->getDataPtr());
    if (data) {
        const size_t have = size_t(filled < expected ? filled : expected);
        if (have > 0)
            std::memcpy(data, staged.data(), have);
        if (int64_t(have) < expected)
            std::memset(data + have, 0, size_t(expected - int64_t(have)));
    } else {
        ioPacketFileError("No memory for an image of %lld bytes.\n", static_cast<long long>(expected));
    }
    std::vector<unsigned char>().swap(staged);
}

// Copies a page's bytes into the image at the page's corner; false when
// the page cannot be written.
bool storedPagePut(ilSmartImage* image, int32_t x, int32_t y, const unsigned char* bytes, size_t size)
{
    ilLockRequest request;
    request.init(x, y, 0, 0);
    image->lockPageSet(&request, 512, 1);
    auto* pixels = request.page ? static_cast<unsigned char*>(request.page->getData()) : nullptr;
    const bool ok = pixels && request.status == ilStatusOk;
    if (ok)
        std::memcpy(pixels, bytes, size);
    image->unlockPageSet(&request, 1);
    return ok;
}

// A page's bytes as the file holds them, kept by the page: its LZW stream,
// or its pixels when it was stored as they are.
class StoredFilePage : public StoredPageForm {
public:
    StoredFilePage(StoredPageBytesRead bytes, bool plain) : m_bytes(std::move(bytes)), m_plain(plain) {}
    bool Expand(void* pixels, int64_t size) const override
    {
        if (!m_plain)
            return storedPageExpand(m_bytes.data(), m_bytes.size(), static_cast<unsigned char*>(pixels), size_t(size));
        if (int64_t(m_bytes.size()) != size)
            return false;
        std::memcpy(pixels, m_bytes.data(), m_bytes.size());
        return true;
    }
    // The page's sub-packet again, as the file held it.
    void write(epKernel::IPFWriteInterface* out, ioWriteContext* w, int channels, int x, int y) const
    {
        out->startSubPacket();
        w->writeInt(x);
        w->writeInt(y);
        if (!m_plain) {
            w->writeInt(kPageKindCompressed);
            w->writeInt(static_cast<int32_t>(m_bytes.size()));
            w->writeUCharArray(m_bytes.data(), static_cast<int>(m_bytes.size()));
        } else if (channels == 1) {
            w->writeInt(kPageKindPixels);
            w->writeUCharArray(m_bytes.data(), kPagePixels);
        } else {
            w->writeInt(kPageKindPixels);
            std::vector<unsigned int> words(kPagePixels);
            for (int i = 0; i < kPagePixels; ++i)
                words[size_t(i)] = wordOf(m_bytes.data() + 4 * i);
            w->writeUIntArray(words.data(), kPagePixels);
        }
        out->endSubPacket();
    }

private:
    StoredPageBytesRead m_bytes;
    bool m_plain;
};

// The damage `damaged` marks among pages at `at` said to the reader;
// false when there was any. A page that found no memory is no damage: the
// read ends for want of memory, and says so.
bool storedPagesJudged(ioReadContext* r, const std::vector<std::pair<int32_t, int32_t>>& at,
                       const std::vector<unsigned char>& damaged, const std::vector<unsigned char>& unwritten)
{
    for (size_t i = 0; i < at.size(); ++i)
        if (!unwritten[i] && damaged[i] == SmartImgPage::kExpandNoMemory)
            throw std::bad_alloc();
    for (size_t i = 0; i < at.size(); ++i) {
        if (unwritten[i]) {
            if (r)
                r->badData("Page at (%d, %d) cannot be written.\n", static_cast<int>(at[i].first),
                           static_cast<int>(at[i].second));
            return false;
        }
        if (damaged[i]) {
            if (r)
                r->badData("Page at (%d, %d): its compressed pixels do not expand to one page.\n",
                           static_cast<int>(at[i].first), static_cast<int>(at[i].second));
            return false;
        }
    }
    return true;
}

}  // namespace

// The last pages of a read that ended, still expanding, with the image
// they go into (held until they are in) and the mark of their read.
struct StoredPixelsReadScope::Impl {
    // Before the expansion, which ends first.
    kr::TempReference<ilWQMImage> image;
    std::unique_ptr<StoredExpansion> carried;
    std::vector<std::pair<int32_t, int32_t>> at;
    int carriedMark = -1;
    int mark = 0;
    int failed = -1;
    bool failedShort = false;
    StoredPixelsReadScope::Impl* outer = nullptr;
};

namespace {

thread_local StoredPixelsReadScope::Impl* tOpenScope = nullptr;

// Waits for the pages a read left expanding on this thread, if any, and
// keeps what they found for the scope's owner.
void storedCarriedSettle(StoredPixelsReadScope::Impl* s = tOpenScope)
{
    if (!s || !s->carried || !s->carried->Pending())
        return;
    std::vector<std::pair<int32_t, int32_t>> at;
    at.swap(s->at);
    std::vector<unsigned char> damaged(at.size(), 0);
    s->carried->Finish(damaged.data());
    s->image.release();
    for (size_t i = 0; i < at.size() && s->failed < 0; ++i) {
        if (!damaged[i])
            continue;
        s->failed = s->carriedMark;
        s->failedShort = damaged[i] == SmartImgPage::kExpandNoMemory;
        if (!s->failedShort)
            ioPacketFileError("Page at (%d, %d): its compressed pixels do not expand to one page.\n",
                              static_cast<int>(at[i].first), static_cast<int>(at[i].second));
    }
}

// Hands the batch expanding behind a read that ends to the scope open on
// the thread; false when there is none (or nothing to hand).
bool storedCarryBehind(StoredImageReadState& state)
{
    StoredPixelsReadScope::Impl* s = tOpenScope;
    if (!s || !state.behind->Pending() || !state.pending.empty())
        return false;
    storedCarriedSettle();
    s->carried = std::move(state.behind);
    state.behind = std::make_unique<StoredExpansion>();
    s->at = std::move(state.behindAt);
    s->image = state.last;
    s->carriedMark = s->mark;
    return true;
}

// The batch expanding behind the read, waited for and judged.
bool storedPagesBehindDone(ioReadContext* r, StoredImageReadState& state)
{
    if (!state.behind->Pending())
        return true;
    std::vector<unsigned char> damaged(state.behindAt.size(), 0);
    state.behind->Finish(damaged.data());
    std::vector<std::pair<int32_t, int32_t>> at;
    at.swap(state.behindAt);
    return storedPagesJudged(r, at, damaged, std::vector<unsigned char>(at.size(), 0));
}

// Puts the painted pages waiting in the state into its image in the form
// the file stored them, then expands them on every core straight into the
// buffers the pages keep; the first that fails is bad data (reported when
// there is a reader to report to). The pages keep their stored bytes for
// the next save. With `behind`, the expansion runs on while the read goes
// on to the next pages of the image, and the next flush ends it (the read
// of an image ends with a flush that is not behind, but where a scope
// carries its last pages past the read's end): the reading thread parses
// while the others expand.
bool storedPagesFlush(ioReadContext* r, StoredImageReadState& state, bool behind = false)
{
    // Taken first: a read that ends here for want of memory tries no more
    // of them.
    std::vector<StoredPendingPage> pages;
    pages.swap(state.pending);
    // Pages read after a damaged one go in no more than they would have
    // had the damage been found before them.
    if (!storedPagesBehindDone(r, state))
        return false;
    if (pages.empty())
        return true;
    // The last pages of the image read before: the cache takes no new
    // pages while they are out of its reach.
    storedCarriedSettle();
    auto* image = static_cast<ilSmartImage*>(state.last.get());
    if (!image)
        return false;
    const int pixelSize = state.channels == 1 ? 1 : 4;
    SmartImage* table = image->GetSmartImage();
    std::vector<SmartImgPage*> slots(pages.size(), nullptr);
    std::vector<std::pair<int32_t, int32_t>> at(pages.size());
    std::vector<unsigned char> unwritten(pages.size(), 0);
    for (size_t i = 0; i < pages.size(); ++i) {
        at[i] = {pages[i].x, pages[i].y};
        SmartImgPage* slot = table ? table->FindPageFromOrigin(pages[i].x, pages[i].y, 1) : nullptr;
        if (!slot || slot == table->GetDefaultPage()) {
            unwritten[i] = 1;
            continue;
        }
        slot->MakeStored(std::make_shared<const StoredFilePage>(std::move(pages[i].bytes), pages[i].plain), pixelSize);
        slots[i] = slot;
    }
    // Writing a page grows the bounds to it: the stored bounds stand.
    image->SetBounds_(state.bounds, 1);
    // A read already found bad goes no further than it must.
    behind = behind && (!r || r->good()) &&
             std::find(unwritten.begin(), unwritten.end(), 1) == unwritten.end();
    // Pages the budget has no room for stay stored until drawn: expanded
    // now, they would push out others read before them, to be expanded
    // again when drawn.
    if (behind && state.behind->Begin(slots.data(), static_cast<int>(slots.size()), storedPageReadThreads())) {
        state.behindAt = std::move(at);
        return true;
    }
    std::vector<unsigned char> damaged(pages.size(), 0);
    SmartImgPage::ExpandStoredInRoom(slots.data(), static_cast<int>(slots.size()), storedPageReadThreads(),
                                     damaged.data());
    return storedPagesJudged(r, at, damaged, unwritten);
}

// Pages still waiting when the read ends (fewer came than the header
// said) go in as far as they expand; a memory image's staged pixels
// settle as they stand.
StoredImageReadState::~StoredImageReadState()
{
    // A read that ended for want of memory ends so; no more is tried.
    try {
        if (!storedCarryBehind(*this))
            storedPagesFlush(nullptr, *this);
        settleStagedPixels();
    } catch (const std::bad_alloc&) {
    }
}

const char kSmartParcelKey = 0;
const char kMemParcelKey = 0;
const char kPlainKey = 0;

StoredImageReadState& stateOf(ioReadContext* r, const char* key)
{
    auto* s = static_cast<StoredImageReadState*>(r->findReadState(key));
    if (!s) {
        s = new StoredImageReadState();
        r->keepReadState(key, s);
    }
    return *s;
}

// The image defined as the packet's reference, held until the read ends
// so that the proxy reading it can take its own hold.
void defineImage(ioReadContext* r, ilWQMImage* image, void* value)
{
    r->definePacketReference(static_cast<void*>(image));
    stateOf(r, &kPlainKey).kept.emplace_back(image);
    if (value)
        *static_cast<void**>(value) = static_cast<void*>(image);
}

bool slotTaken(void* value) { return value && *static_cast<void**>(value); }

// The packets of a read whose value slot is still empty; null when there
// are none or the slot holds an image already.
ioReadContext* emptySlotReader(epKernel::IPFReadInterface* in, void* value)
{
    ioReadContext* r = storedPacketsOf(in);
    return r && !slotTaken(value) ? r : nullptr;
}

// A parcel header's version, read into the family's state, which first
// expands the pages still waiting and forgets the image before them; the
// state while the version is a stored one (1 or 2).
StoredImageReadState* readParcelVersion(ioReadContext* r, StoredImageReadState& state)
{
    storedPagesFlush(r, state);
    state.version = r->readInt();
    state.last.release();
    state.expected = 0;
    state.received = 0;
    return r->good() && state.version >= kParcelWholeVersion && state.version <= kParcelPagedVersion ? &state
                                                                                             : nullptr;
}

// The image of a value to write when it is of the class, with the writer.
template <class Img, Img* (*As)(ilImage*)>
Img* imageToWrite(epKernel::IPFWriteInterface* out, const void* value, PFBinWriteInterface*& typed)
{
    typed = typedOf(out);
    Img* image = value ? As(imageOf(value)) : nullptr;
    return typed ? image : nullptr;
}

// The five ints of a memory image and their checks.
struct MemHeader {
    int32_t type = 0, width = 0, height = 0, channels = 0, order = 0;
};

void writeMemHeader(ioWriteContext* w, ilMemoryImg* image)
{
    const ilSize s = image->getSize();
    w->writeInt(image->getDataType());
    w->writeInt(s.x);
    w->writeInt(s.y);
    w->writeInt(image->getCsize());
    w->writeInt(image->getOrder());
}

// The raster engine knows a data type when it can size its elements.
bool knownDataType(int32_t t) { return ilDataSize(static_cast<ilType>(t), 1) > 0; }

bool knownOrder(int32_t o) { return o == ilOrderInterleaved || o == ilOrderSequential || o == ilOrderSeparate; }

// Reads and checks the five ints; the pixel byte count of an 8-bit image
// in bytes (0 for other data types), or -1 after bad data.
int64_t readMemHeader(ioReadContext* r, MemHeader& h)
{
    h.type = r->readInt();
    h.width = r->readInt();
    h.height = r->readInt();
    h.channels = r->readInt();
    h.order = r->readInt();
    if (!r->good())
        return -1;
    if (!knownDataType(h.type) || !knownOrder(h.order)) {
        r->badData("Memory image of data type %d, order %d.\n", static_cast<int>(h.type), static_cast<int>(h.order));
        return -1;
    }
    if (h.channels < 1 || h.channels > 4 || h.width < 0 || h.height < 0 || h.width > 2 * kRange ||
        h.height > 2 * kRange) {
        r->badData("Memory image of %d x %d x %d.\n", static_cast<int>(h.width), static_cast<int>(h.height),
                   static_cast<int>(h.channels));
        return -1;
    }
    const int64_t bytes = int64_t(h.width) * h.height * h.channels;
    if (bytes > kStoredImageMaxBytes) {
        r->badData("Memory image of %lld bytes is too large.\n", static_cast<long long>(bytes));
        return -1;
    }
    return h.type == ilTypeUChar ? bytes : 0;
}

// The memory image of a header, its 8-bit pixels zero-filled; null when
// no buffer could be had.
kr::TempReference<ilWQMImage> makeMemImage(ioReadContext* r, const MemHeader& h, int64_t bytes)
{
    auto* image = new ilMemoryImg(ilSize(h.width, h.height, 1, h.channels), static_cast<ilType>(h.type),
                                  static_cast<ilOrder>(h.order), true);
    kr::TempReference<ilWQMImage> hold(image);
    if (bytes > 0) {
        void* data = image->getDataPtr();
        if (!data) {
            r->badData("No memory for an image of %lld bytes.\n", static_cast<long long>(bytes));
            return kr::TempReference<ilWQMImage>();
        }
        std::memset(data, 0, size_t(bytes));
    }
    return hold;
}

}  // namespace

// ---- dispatching types ----------------------------------------------------------------

ILImageType::ILImageType(epKernel::AddIn* addIn) : ValueType(krString::intern("ILImage"), addIn) {}

ILImageType::ILImageType(const krString::ConstantCString& name, epKernel::AddIn* addIn) : ValueType(name, addIn) {}

bool ILImageType::registerType(epKernel::AddIn* addIn) { return registerStoredType(new ILImageType(addIn)); }

int ILImageType::size() const { return static_cast<int>(sizeof(ilWQMImage)); }

void ILImageType::writeData(epKernel::IPFWriteInterface* out, const void* value) const
{
    if (out && value)
        handTo(krString::intern("ILWQMImage"), out, imageOf(value));
}

ILImageParcelType::ILImageParcelType(epKernel::AddIn* addIn) : ValueType(krString::intern("ILImageParcel"), addIn)
{
}

ILImageParcelType::ILImageParcelType(const krString::ConstantCString& name, epKernel::AddIn* addIn)
    : ValueType(name, addIn)
{
}

bool ILImageParcelType::registerType(epKernel::AddIn* addIn) { return registerStoredType(new ILImageParcelType(addIn)); }

int ILImageParcelType::size() const { return static_cast<int>(sizeof(ilWQMImage)); }

void ILImageParcelType::writeData(epKernel::IPFWriteInterface* out, const void* value) const
{
    if (out && value)
        handTo(krString::intern("ILWQMImageParcel"), out, imageOf(value));
}

ILWQMImageType::ILWQMImageType(epKernel::AddIn* addIn) : ILImageType(krString::intern("ILWQMImage"), addIn) {}

bool ILWQMImageType::registerType(epKernel::AddIn* addIn) { return registerStoredType(new ILWQMImageType(addIn)); }

void ILWQMImageType::writeData(epKernel::IPFWriteInterface* out, const void* value) const
{
    if (!out || !value)
        return;
    ilWQMImage* image = imageOf(value);
    if (ilSmartImage::As_ilSmartImage(image))
        handTo(krString::intern("ILSmartImage"), out, image);
    else if (ilMemoryImg::As_ilMemoryImg(image))
        handTo(krString::intern("ILMemImage"), out, image);
}

ILWQMImageParcelType::ILWQMImageParcelType(epKernel::AddIn* addIn)
    : ILImageParcelType(krString::intern("ILWQMImageParcel"), addIn)
{
}

bool ILWQMImageParcelType::registerType(epKernel::AddIn* addIn)
{
    return registerStoredType(new ILWQMImageParcelType(addIn));
}

void ILWQMImageParcelType::writeData(epKernel::IPFWriteInterface* out, const void* value) const
{
    if (!out || !value)
        return;
    ilWQMImage* image = imageOf(value);
    if (ilSmartImage::As_ilSmartImage(image))
        handTo(krString::intern("ILSmartImageParcel"), out, image);
    else if (ilMemoryImg::As_ilMemoryImg(image))
        handTo(krString::intern("ILMemImageParcel"), out, image);
}

// ---- smart images ---------------------------------------------------------------------

ILSmartImageType::ILSmartImageType(epKernel::AddIn* addIn) : ILImageType(krString::intern("ILSmartImage"), addIn)
{
}

bool ILSmartImageType::registerType(epKernel::AddIn* addIn) { return registerStoredType(new ILSmartImageType(addIn)); }

void ILSmartImageType::shrinkSmartImageBounds(ilSmartImage* image)
{
    if (!image || image->getFill().nc() == 1 || image->IsForcedBounds())
        return;
    const ilTile old = image->getBounds();
    if (emptyTile(old))
        return;
    const uint32_t fill = image->GetSmartImage()->GetFill();
    bool any = false;
    int64_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    PageIterator pages(image->GetSmartImage(), old.x, old.y, old.nx, old.ny, 0, 0);
    // A page list that memory could not hold would store the image empty.
    if (pages.Failed())
        throw std::bad_alloc();
    int px = 0, py = 0;
    while (SmartImgPage* p = pages.GetNext(px, py)) {
        if (p->IsSolidFilled() && p->GetFillValue() == fill)
            continue;
        if (!any) {
            x0 = px, y0 = py, x1 = int64_t(px) + kPage, y1 = int64_t(py) + kPage;
            any = true;
        } else {
            x0 = px < x0 ? px : x0;
            y0 = py < y0 ? py : y0;
            x1 = int64_t(px) + kPage > x1 ? int64_t(px) + kPage : x1;
            y1 = int64_t(py) + kPage > y1 ? int64_t(py) + kPage : y1;
        }
    }
    ilTile shrunk(0, 0, 0, 0, 0, 1);
    if (any) {
        const int64_t ix0 = x0 > old.x ? x0 : old.x, iy0 = y0 > old.y ? y0 : old.y;
        const int64_t ox1 = int64_t(old.x) + old.nx, oy1 = int64_t(old.y) + old.ny;
        const int64_t ix1 = x1 < ox1 ? x1 : ox1, iy1 = y1 < oy1 ? y1 : oy1;
        if (ix1 > ix0 && iy1 > iy0)
            shrunk = ilTile(int32_t(ix0), int32_t(iy0), 0, int32_t(ix1 - ix0), int32_t(iy1 - iy0), 1);
    }
    image->SetBounds_(shrunk, 1);
}

int ILSmartImageType::getImagePageCount(ilSmartImage* image)
{
    if (!image)
        return 0;
    const ilTile b = image->getBounds();
    if (emptyTile(b))
        return 0;
    PageIterator pages(image->GetSmartImage(), b.x, b.y, b.nx, b.ny, 0, 0);
    if (pages.Failed())
        throw std::bad_alloc();
    return pages.Count();
}

void ILSmartImageType::writeInfo(epKernel::IPFWriteInterface* out, ilSmartImage* image)
{
    ioWriteContext* w = typedOf(out)->getPacketContext();
    const int channels = image->getCsize();
    out->startSubPacket();
    w->writeInt(channels);
    w->writeInt(kPage);
    w->writeInt(kPage);
    writeChannelValue(w, channels, fillWordOf(image->getFill()));
    out->endSubPacket();
    const ilTile b = image->getBounds();
    out->startSubPacket();
    w->writeInt(b.x);
    w->writeInt(b.y);
    w->writeInt(b.nx);
    w->writeInt(b.ny);
    out->endSubPacket();
}

ilSmartImage* ILSmartImageType::readInfo(epKernel::IPFReadInterface* in, ilTile& bounds, int& channelsRead)
{
    ioReadContext* r = storedPacketsOf(in);
    if (!r || !in->openSubPacket())
        return nullptr;
    const int32_t channels = r->readInt();
    r->readInt();
    r->readInt();
    if (!r->good())
        return nullptr;
    if (channels != 1 && channels != 4) {
        r->badData("Paged image of %d channels; 1 or 4 are stored.\n", static_cast<int>(channels));
        return nullptr;
    }
    const uint32_t stored = readChannelValue(r, channels);
    in->closeSubPacket();
    if (!r->good() || !in->openSubPacket())
        return nullptr;
    int32_t b[4];
    for (int32_t& v : b)
        v = r->readInt();
    in->closeSubPacket();
    if (!r->good())
        return nullptr;
    const int64_t right = int64_t(b[0]) + b[2], top = int64_t(b[1]) + b[3];
    if (b[2] < 0 || b[3] < 0 || b[0] < -kRange || b[1] < -kRange || right > kRange || top > kRange) {
        r->badData("Paged image bounds (%d, %d, %d, %d) outside the coordinate range.\n", static_cast<int>(b[0]),
                   static_cast<int>(b[1]), static_cast<int>(b[2]), static_cast<int>(b[3]));
        return nullptr;
    }
    unsigned char bytes[4];
    bytesOf(stored, bytes);
    const ilPixel fill(ilTypeUChar, channels, bytes);
    auto* image = new ilSmartImage(fill);
    bounds = ilTile(b[0], b[1], 0, b[2], b[3], 1);
    image->SetBounds_(bounds, 0);
    channelsRead = channels;
    return image;
}

void ILSmartImageType::writePage(epKernel::IPFWriteInterface* out, int channels, int x, int y, SmartImgPage* page)
{
    ioWriteContext* w = typedOf(out)->getPacketContext();
    if (!page->IsSolidFilled() && !page->IsInMemory())
        page->Realize(RealizeRead);
    const void* pixels = page->IsSolidFilled() ? nullptr : page->GetDataPtr();
    // Pixels that could not be had (no memory to read them into) are never
    // written as a clear page: the save fails and the file keeps them.
    if (!page->IsSolidFilled() && (!pixels || !page->IsInMemory()))
        throw std::bad_alloc();
    out->startSubPacket();
    w->writeInt(x);
    w->writeInt(y);
    if (!pixels) {
        w->writeInt(1);
        const uint32_t table = page->GetFillValue();
        writeChannelValue(w, channels, channels == 1 ? (table & 0xffu) : tableWordToStored(table));
    } else if (channels == 1) {
        w->writeInt(2);
        w->writeUCharArray(static_cast<const unsigned char*>(pixels), kPagePixels);
    } else {
        w->writeInt(2);
        if constexpr (std::endian::native == std::endian::little) {
            w->writeUIntArray(static_cast<const unsigned int*>(pixels), kPagePixels);
        } else {
            std::vector<unsigned int> words(kPagePixels);
            const auto* b = static_cast<const unsigned char*>(pixels);
            for (int i = 0; i < kPagePixels; ++i)
                words[size_t(i)] = wordOf(b + 4 * i);
            w->writeUIntArray(words.data(), kPagePixels);
        }
    }
    out->endSubPacket();
}

namespace {

uint64_t storedPageKey(int32_t x, int32_t y) { return uint64_t(uint32_t(x)) << 32 | uint32_t(y); }

// One page's sub-packet into the image; with `deferred`, compressed pages
// wait there to be expanded with others. `placed` holds the corners of the
// image's pages read before, and takes this one's.
bool storedReadPage(epKernel::IPFReadInterface* in, ilSmartImage* image, int channelCount, const ilTile& bounds,
                    std::vector<StoredPendingPage>* deferred, std::unordered_set<uint64_t>* placed)
{
    ioReadContext* r = storedPacketsOf(in);
    if (!r || !image || !in->openSubPacket())
        return false;
    const int32_t x = r->readInt(), y = r->readInt(), kind = r->readInt();
    if (!r->good())
        return false;
    // The page must be one of the table's entries over the bounds.
    int bx0 = 0, by0 = 0;
    SmartImgPage::FindOrigin(bounds.x, bounds.y, bx0, by0);
    const bool onGrid = (x % kPage) == 0 && (y % kPage) == 0;
    const bool inside = !emptyTile(bounds) && x >= bx0 && y >= by0 && int64_t(x) < int64_t(bounds.x) + bounds.nx &&
                        int64_t(y) < int64_t(bounds.y) + bounds.ny;
    const bool inRange = x >= -kRange && y >= -kRange && x < kRange && y < kRange;
    if (!onGrid || !inside || !inRange) {
        r->badData("Page at (%d, %d) is not a page of the bounds (%d, %d, %d, %d).\n", static_cast<int>(x),
                   static_cast<int>(y), bounds.x, bounds.y, bounds.nx, bounds.ny);
        return false;
    }
    // Each page is stored once: a second at one corner would take the
    // first one's place and leave its own empty.
    if (placed && !placed->insert(storedPageKey(x, y)).second) {
        r->badData("Page at (%d, %d) is stored twice.\n", static_cast<int>(x), static_cast<int>(y));
        return false;
    }
    // Taken from the information read: asking the image would make it
    // recompute its attributes after every page.
    const int channels = channelCount == 1 ? 1 : 4;
    // Pages written now, not batched, may push out those carried.
    if (kind == kPageKindSolid || (kind == kPageKindPixels && !deferred) || (kind == kPageKindCompressed && !deferred))
        storedCarriedSettle();
    if (kind == kPageKindSolid) {
        const uint32_t stored = readChannelValue(r, channels);
        if (!r->good())
            return false;
        unsigned char bytes[4] = {static_cast<unsigned char>(stored), 0, 0, 0};
        if (channels == 4)
            bytesOf(stored, bytes);
        image->fillTile(x, y, kPage, kPage, bytes);
    } else if (kind == kPageKindPixels && deferred) {
        if (!storedCountFits(r, kPagePixels, channels, "Page pixel"))
            return false;
        StoredPendingPage page;
        page.x = x;
        page.y = y;
        page.plain = true;
        page.bytes.resize(size_t(kPagePixels) * channels);
        if (channels == 1) {
            r->readUCharArray(page.bytes.data(), kPagePixels);
        } else {
            // As for a page's own memory: words hold byte 0 lowest.
            auto* words = reinterpret_cast<unsigned int*>(page.bytes.data());
            r->readUIntArray(words, kPagePixels);
            if constexpr (std::endian::native != std::endian::little)
                for (int i = 0; i < kPagePixels; ++i)
                    bytesOf(words[i], page.bytes.data() + 4 * i);
        }
        if (!r->good())
            return false;
        deferred->push_back(std::move(page));
    } else if (kind == kPageKindPixels) {
        if (!storedCountFits(r, kPagePixels, channels, "Page pixel"))
            return false;
        ilLockRequest request;
        request.init(x, y, 0, 0);
        image->lockPageSet(&request, 512, 1);
        auto* pixels = request.page ? static_cast<unsigned char*>(request.page->getData()) : nullptr;
        if (!pixels || request.status != ilStatusOk) {
            image->unlockPageSet(&request, 1);
            r->badData("Page at (%d, %d) cannot be written.\n", static_cast<int>(x), static_cast<int>(y));
            return false;
        }
        if (channels == 1) {
            r->readUCharArray(pixels, kPagePixels);
        } else {
            // Words hold byte 0 lowest: on a little-endian machine that is
            // their memory layout already.
            auto* words = reinterpret_cast<unsigned int*>(pixels);
            r->readUIntArray(words, kPagePixels);
            if constexpr (std::endian::native != std::endian::little)
                for (int i = 0; i < kPagePixels; ++i)
                    bytesOf(words[i], pixels + 4 * i);
        }
        image->unlockPageSet(&request, 1);
    } else if (kind == kPageKindCompressed) {
        const int32_t length = r->readInt();
        if (!r->good())
            return false;
        if (length <= 0) {
            r->badData("Page at (%d, %d) of %d compressed bytes.\n", static_cast<int>(x), static_cast<int>(y),
                       static_cast<int>(length));
            return false;
        }
        if (!storedCountFits(r, length, 1, "Compressed page byte"))
            return false;
        StoredPendingPage page;
        page.x = x;
        page.y = y;
        page.bytes.resize(size_t(length));
        r->readUCharArray(page.bytes.data(), length);
        if (!r->good())
            return false;
        if (deferred) {
            deferred->push_back(std::move(page));
        } else {
            const size_t pageBytes = size_t(kPagePixels) * channels;
            std::vector<unsigned char> pixels(pageBytes);
            if (!storedPageExpand(page.bytes.data(), page.bytes.size(), pixels.data(), pageBytes)) {
                r->badData("Page at (%d, %d): its compressed pixels do not expand to one page.\n",
                           static_cast<int>(x), static_cast<int>(y));
                return false;
            }
            if (!storedPagePut(image, x, y, pixels.data(), pageBytes)) {
                r->badData("Page at (%d, %d) cannot be written.\n", static_cast<int>(x), static_cast<int>(y));
                return false;
            }
        }
    } else {
        r->badData("Page kind %d; 1 (solid), 2 (pixels) or 3 (compressed pixels) are stored.\n",
                   static_cast<int>(kind));
        return false;
    }
    in->closeSubPacket();
    // Writing a page grows the bounds to it: the stored bounds stand.
    image->SetBounds_(bounds, 1);
    return r->good();
}

}  // namespace

bool ILSmartImageType::readPage(epKernel::IPFReadInterface* in, ilSmartImage* image, int channelCount,
                                const ilTile& bounds)
{
    return storedReadPage(in, image, channelCount, bounds, nullptr, nullptr);
}

void ILSmartImageType::writePages(epKernel::IPFWriteInterface* out, ilSmartImage* image) const
{
    ioWriteContext* w = typedOf(out)->getPacketContext();
    const ilTile b = image->getBounds();
    const int count = getImagePageCount(image);
    out->startSubPacket();
    w->writeInt(count);
    if (count > 0) {
        const int channels = image->getCsize() == 1 ? 1 : 4;
        PageIterator pages(image->GetSmartImage(), b.x, b.y, b.nx, b.ny, 0, 0);
        if (pages.Failed())
            throw std::bad_alloc();
        int px = 0, py = 0;
        while (SmartImgPage* p = pages.GetNext(px, py))
            writePage(out, channels, px, py, p);
    }
    out->endSubPacket();
}

void ILSmartImageType::readPages(epKernel::IPFReadInterface* in, ilSmartImage* image, int channels,
                                 const ilTile& bounds) const
{
    ioReadContext* r = storedPacketsOf(in);
    if (!in->openSubPacket())
        return;
    const int32_t count = r->readInt();
    std::unordered_set<uint64_t> placed;
    // A page's sub-packet holds at least its corner and kind.
    if (r->good() && storedCountFits(r, count, 12, "Page"))
        for (int32_t i = 0; i < count && r->good(); ++i)
            if (!storedReadPage(in, image, channels, bounds, nullptr, &placed))
                break;
    in->closeSubPacket();
}

void ILSmartImageType::writeData(epKernel::IPFWriteInterface* out, const void* value) const
{
    PFBinWriteInterface* typed = nullptr;
    ilSmartImage* image = imageToWrite<ilSmartImage, &ilSmartImage::As_ilSmartImage>(out, value, typed);
    if (!image)
        return;
    typed->startPacket(static_cast<const void*>(imageOf(value)), *this);
    shrinkSmartImageBounds(image);
    out->startSubPacket();
    writeInfo(out, image);
    out->endSubPacket();
    out->startSubPacket();
    writePages(out, image);
    out->endSubPacket();
    typed->endPacket();
}

void ILSmartImageType::readData(epKernel::IPFReadInterface* in, void* value) const
{
    ioReadContext* r = emptySlotReader(in, value);
    if (!r || !in->openSubPacket())
        return;
    ilTile bounds;
    int channels = 0;
    kr::TempReference<ilWQMImage> image(readInfo(in, bounds, channels));
    in->closeSubPacket();
    if (image.isNull() || !r->good())
        return;
    if (in->openSubPacket()) {
        readPages(in, static_cast<ilSmartImage*>(image.get()), channels, bounds);
        in->closeSubPacket();
    }
    if (r->good())
        defineImage(r, image.get(), value);
}

namespace {

// A page painted while its stored pixels could not be read holds the paint
// over a clear page: saved, it would replace the pixels the file holds
// without a word. The save fails instead, saying why; pages left unpainted
// keep their stored bytes and are written by them.
bool refuseLostPages(epKernel::IPFWriteInterface* out, ilSmartImage* image)
{
    const ilTile b = image->getBounds();
    PageIterator pages(image->GetSmartImage(), b.x, b.y, b.nx, b.ny, 0, 0);
    if (pages.Failed())
        throw std::bad_alloc();
    int px = 0, py = 0;
    while (SmartImgPage* p = pages.GetNext(px, py)) {
        if (!p->PixelsLost())
            continue;
        krString::CString text;
        text.format("The pixels of the image's page at (%d, %d) could not be read, and it was painted over since: "
                    "the document is not saved, so that the file keeps them.",
                    px, py);
        std::fprintf(stderr, "%s\n", text.asChar());
        krOS::noteWriteRefused(text.asChar());
        if (epKernel::IPFWriterContext* context = out->getWriterContext())
            context->pushErr(kr::Reference<epKernel::IPFErr>(
                epKernel::PFWriteErr::create(krString::IString(text.asChar(), krString::UTF8Encoding),
                                             epKernel::IPFErr::eStopped)
                    .get()));
        return true;
    }
    return false;
}

}  // namespace

ILSmartImageParcelType::ILSmartImageParcelType(epKernel::AddIn* addIn)
    : ILImageParcelType(krString::intern("ILSmartImageParcel"), addIn)
{
}

bool ILSmartImageParcelType::registerType(epKernel::AddIn* addIn)
{
    return registerStoredType(new ILSmartImageParcelType(addIn));
}

void ILSmartImageParcelType::writeData(epKernel::IPFWriteInterface* out, const void* value) const
{
    PFBinWriteInterface* typed = nullptr;
    ilSmartImage* image = imageToWrite<ilSmartImage, &ilSmartImage::As_ilSmartImage>(out, value, typed);
    if (!image)
        return;
    ioWriteContext* w = typed->getPacketContext();
    if (refuseLostPages(out, image))
        return;
    ILSmartImageType::shrinkSmartImageBounds(image);
    const int count = ILSmartImageType::getImagePageCount(image);
    typed->startPacket(static_cast<const void*>(imageOf(value)), *this);
    w->writeBool(true);
    w->writeInt(kParcelPagedVersion);
    out->startSubPacket();
    w->writeInt(count);
    out->endSubPacket();
    ILSmartImageType::writeInfo(out, image);
    typed->endPacket();
    if (count <= 0)
        return;
    const ilTile b = image->getBounds();
    const int channels = image->getCsize() == 1 ? 1 : 4;
    struct Listed {
        int x, y;
        SmartImgPage* page;
    };
    std::vector<Listed> listed;
    PageIterator pages(image->GetSmartImage(), b.x, b.y, b.nx, b.ny, 0, 0);
    if (pages.Failed())
        throw std::bad_alloc();
    int px = 0, py = 0;
    while (SmartImgPage* p = pages.GetNext(px, py))
        listed.push_back({px, py, p});
    const size_t pageBytes = size_t(kPagePixels) * channels;
    const int threads = epKernel::PFBinPacketFile::getCompressionThreads();
    for (size_t start = 0; start < listed.size(); start += kStoredPageBatch) {
        const size_t n = std::min(kStoredPageBatch, listed.size() - start);
        // Pages that did not change since they were read are written by
        // the bytes they were read from, expanded or not.
        std::vector<const StoredFilePage*> kept(n, nullptr);
        for (size_t i = 0; i < n; ++i) {
            SmartImgPage* p = listed[start + i].page;
            if (p->GetPixelSize() == channels)
                kept[i] = dynamic_cast<const StoredFilePage*>(p->GetStoredForm());
        }
        // The other painted pages are realized first and read in place
        // when all are still in memory at their first address afterwards;
        // realizing one may swap an earlier one out, and then each is
        // copied out as it is realized again.
        std::vector<int> copy(n, -1);
        std::vector<const unsigned char*> from;
        std::vector<const void*> seen(n, nullptr);
        for (size_t i = 0; i < n; ++i) {
            SmartImgPage* p = listed[start + i].page;
            if (kept[i])
                continue;
            if (!p->IsSolidFilled() && !p->IsInMemory())
                p->Realize(RealizeRead);
            seen[i] = p->IsSolidFilled() || p->GetPixelSize() != channels ? nullptr : p->GetDataPtr();
        }
        bool inPlace = true;
        for (size_t i = 0; i < n && inPlace; ++i) {
            SmartImgPage* p = listed[start + i].page;
            inPlace = !seen[i] || (p->IsInMemory() && p->GetDataPtr() == seen[i]);
        }
        if (inPlace) {
            for (size_t i = 0; i < n; ++i)
                if (seen[i]) {
                    copy[i] = static_cast<int>(from.size());
                    from.push_back(static_cast<const unsigned char*>(seen[i]));
                }
        } else {
            unsigned char* copies = storedPageScratch(n * pageBytes);
            for (size_t i = 0; i < n; ++i) {
                SmartImgPage* p = listed[start + i].page;
                if (kept[i])
                    continue;
                if (!p->IsSolidFilled() && !p->IsInMemory())
                    p->Realize(RealizeRead);
                const void* pixels = p->IsSolidFilled() ? nullptr : p->GetDataPtr();
                if (!pixels || p->GetPixelSize() != channels)
                    continue;
                unsigned char* to = copies + from.size() * pageBytes;
                std::memcpy(to, pixels, pageBytes);
                copy[i] = static_cast<int>(from.size());
                from.push_back(to);
            }
        }
        const size_t painted = from.size();
        // Pages whose bytes were read or written before keep them; the
        // others are compressed, each on its own.
        std::vector<StoredPageBytes> packed(painted);
        std::vector<StoredPageKey> keys(painted);
        storedPagesInParallel(painted, storedPageLightThreads(painted, threads), [&](size_t j) {
            keys[j] = storedPageKeyOf(from[j], pageBytes);
            packed[j] = StoredPageCache::get().find(keys[j]);
        });
        std::vector<size_t> missing;
        for (size_t j = 0; j < painted; ++j)
            if (!packed[j])
                missing.push_back(j);
        storedPagesInParallel(missing.size(), threads, [&](size_t m) {
            const size_t j = missing[m];
            const StoredPageKey& key = keys[j];
            std::vector<unsigned char> bytes = storedPageCompress(from[j], pageBytes);
            if (bytes.empty())
                return;
            if (bytes.size() >= pageBytes)
                bytes.clear();
            packed[j] = std::make_shared<const std::vector<unsigned char>>(std::move(bytes));
            StoredPageCache::get().keep(key, packed[j]);
        });
        for (size_t i = 0; i < n; ++i) {
            const Listed& l = listed[start + i];
            typed->startPacket(nullptr, *this);
            w->writeBool(false);
            const StoredPageBytes* bytes = copy[i] >= 0 ? &packed[size_t(copy[i])] : nullptr;
            // A stream no smaller than the pixels (noise) stores the pixels.
            if (kept[i]) {
                kept[i]->write(out, w, channels, l.x, l.y);
            } else if (bytes && *bytes && !(*bytes)->empty() && (*bytes)->size() < pageBytes) {
                out->startSubPacket();
                w->writeInt(l.x);
                w->writeInt(l.y);
                w->writeInt(kPageKindCompressed);
                w->writeInt(static_cast<int32_t>((*bytes)->size()));
                w->writeUCharArray((*bytes)->data(), static_cast<int>((*bytes)->size()));
                out->endSubPacket();
            } else {
                ILSmartImageType::writePage(out, channels, l.x, l.y, l.page);
            }
            typed->endPacket();
        }
    }
}

void ILSmartImageParcelType::readData(epKernel::IPFReadInterface* in, void* value) const
{
    ioReadContext* r = emptySlotReader(in, value);
    if (!r)
        return;
    StoredImageReadState& state = stateOf(r, &kSmartParcelKey);
    const bool info = r->readBool();
    if (!r->good())
        return;
    if (!info) {
        // Pages of an image whose information was refused, or of none,
        // are passed over.
        if (state.version < kParcelWholeVersion || state.last.isNull())
            return;
        if (!storedReadPage(in, static_cast<ilSmartImage*>(state.last.get()), state.channels, state.bounds,
                            &state.pending, &state.placed))
            return;
        ++state.received;
        // The image's last pages end its read with every page settled,
        // but where a scope carries them past it.
        if (state.received >= state.expected)
            storedPagesFlush(r, state, tOpenScope != nullptr);
        else if (state.pending.size() >= kStoredPageBatch)
            storedPagesFlush(r, state, true);
        return;
    }
    if (!readParcelVersion(r, state))
        return;
    if (in->openSubPacket()) {
        state.expected = r->readInt();
        in->closeSubPacket();
    }
    ilTile bounds;
    int channels = 0;
    kr::TempReference<ilWQMImage> image(ILSmartImageType::readInfo(in, bounds, channels));
    if (image.isNull() || !r->good())
        return;
    state.last = image;
    state.bounds = bounds;
    state.channels = channels;
    state.placed.clear();
    defineImage(r, image.get(), value);
}

// ---- memory images --------------------------------------------------------------------

ILMemImageType::ILMemImageType(epKernel::AddIn* addIn) : ILImageType(krString::intern("ILMemImage"), addIn) {}

bool ILMemImageType::registerType(epKernel::AddIn* addIn) { return registerStoredType(new ILMemImageType(addIn)); }

void ILMemImageType::writeData(epKernel::IPFWriteInterface* out, const void* value) const
{
    PFBinWriteInterface* typed = nullptr;
    ilMemoryImg* image = imageToWrite<ilMemoryImg, &ilMemoryImg::As_ilMemoryImg>(out, value, typed);
    if (!image)
        return;
    ioWriteContext* w = typed->getPacketContext();
    typed->startPacket(static_cast<const void*>(imageOf(value)), *this);
    writeMemHeader(w, image);
    if (image->getDataType() == ilTypeUChar) {
        const ilSize s = image->getSize();
        const int64_t bytes = int64_t(s.x) * s.y * image->getCsize();
        const void* data = image->getDataPtr();
        if (data && bytes > 0 && bytes <= kStoredImageMaxBytes)
            w->writeUCharArray(static_cast<const unsigned char*>(data), static_cast<int>(bytes));
    }
    typed->endPacket();
}

void ILMemImageType::readData(epKernel::IPFReadInterface* in, void* value) const
{
    ioReadContext* r = emptySlotReader(in, value);
    if (!r)
        return;
    MemHeader h;
    const int64_t bytes = readMemHeader(r, h);
    if (bytes < 0)
        return;
    if (bytes > 0 && !storedCountFits(r, bytes, 1, "Memory image byte"))
        return;
    kr::TempReference<ilWQMImage> image(makeMemImage(r, h, bytes));
    if (image.isNull())
        return;
    if (bytes > 0)
        r->readUCharArray(static_cast<unsigned char*>(static_cast<ilMemoryImg*>(image.get())->getDataPtr()),
                          static_cast<int>(bytes));
    if (r->good())
        defineImage(r, image.get(), value);
}

ILMemImgaeParcelHeaderType::ILMemImgaeParcelHeaderType(epKernel::AddIn* addIn)
    : ILImageParcelType(krString::intern("ILMemImageParcelHeader"), addIn)
{
}

bool ILMemImgaeParcelHeaderType::registerType(epKernel::AddIn* addIn)
{
    return registerStoredType(new ILMemImgaeParcelHeaderType(addIn));
}

void ILMemImgaeParcelHeaderType::writeData(epKernel::IPFWriteInterface* out, const void* value) const
{
    PFBinWriteInterface* typed = nullptr;
    ilMemoryImg* image = imageToWrite<ilMemoryImg, &ilMemoryImg::As_ilMemoryImg>(out, value, typed);
    if (!image)
        return;
    typed->startPacket(static_cast<const void*>(imageOf(value)), *this);
    typed->getPacketContext()->writeInt(1);
    writeMemHeader(typed->getPacketContext(), image);
    typed->endPacket();
}

void ILMemImgaeParcelHeaderType::readData(epKernel::IPFReadInterface* in, void* value) const
{
    ioReadContext* r = emptySlotReader(in, value);
    if (!r)
        return;
    StoredImageReadState& state = stateOf(r, &kMemParcelKey);
    // The image before this header has had all the parcels it will get.
    state.settleStagedPixels();
    state.filled = 0;
    if (!readParcelVersion(r, state))
        return;
    MemHeader h;
    const int64_t bytes = readMemHeader(r, h);
    if (bytes < 0)
        return;
    // The buffer comes with the pixels: the parcels are packets of their own.
    MemHeader empty = h;
    if (bytes > 0)
        empty.width = empty.height = 0;
    kr::TempReference<ilWQMImage> image(makeMemImage(r, empty, 0));
    if (image.isNull())
        return;
    state.last = image;
    state.expected = bytes;
    state.staging = bytes > 0;
    state.stagedSize = ilSize(h.width, h.height, 1, h.channels);
    defineImage(r, image.get(), value);
}

ILMemImageParcelType::ILMemImageParcelType(epKernel::AddIn* addIn)
    : ILImageParcelType(krString::intern("ILMemImageParcel"), addIn)
{
}

bool ILMemImageParcelType::registerType(epKernel::AddIn* addIn)
{
    ILMemImgaeParcelHeaderType::registerType(addIn);
    return registerStoredType(new ILMemImageParcelType(addIn));
}

void ILMemImageParcelType::writeData(epKernel::IPFWriteInterface* out, const void* value) const
{
    PFBinWriteInterface* typed = nullptr;
    ilMemoryImg* image = imageToWrite<ilMemoryImg, &ilMemoryImg::As_ilMemoryImg>(out, value, typed);
    if (!image)
        return;
    handTo(krString::intern("ILMemImageParcelHeader"), out, image);
    typed->writeValueType(this);
    if (image->getDataType() != ilTypeUChar)
        return;
    const ilSize s = image->getSize();
    const int64_t bytes = int64_t(s.x) * s.y * image->getCsize();
    const void* data = image->getDataPtr();
    if (data && bytes > 0 && bytes <= kStoredImageMaxBytes)
        ioWriteLargeArray(*typed->getPacketContext(), "ILMemImageParcel", static_cast<const void*>(imageOf(value)),
                          static_cast<int>(bytes), static_cast<const unsigned char*>(data));
}

void ILMemImageParcelType::readData(epKernel::IPFReadInterface* in, void*) const
{
    ioReadContext* r = storedPacketsOf(in);
    if (!r)
        return;
    StoredImageReadState& state = stateOf(r, &kMemParcelKey);
    auto* image = ilMemoryImg::As_ilMemoryImg(state.last.get());
    if (state.version != 1 || !image || image->getDataType() != ilTypeUChar || state.expected <= 0)
        return;
    r->readReference();
    if (!state.staging) {
        // Each parcel must lie inside the w x h x c bytes of its header.
        ioReadArrayParcel(*r, static_cast<unsigned char*>(image->getDataPtr()), static_cast<int>(state.expected));
        return;
    }
    // Parcels are written in order: one may go over pixels read already but
    // may not leave a gap, so the staged bytes never outgrow those read.
    const int32_t start = r->readInt();
    const int32_t n = r->readInt();
    if (!r->good())
        return;
    if (start < 0 || n < 1 || n > ioLargeArrayParcelSize || start > state.filled ||
        int64_t(start) + n > state.expected) {
        r->badData("Memory image parcel [%d, %d + %d) does not follow the %lld bytes read of %lld.\n",
                   static_cast<int>(start), static_cast<int>(start), static_cast<int>(n),
                   static_cast<long long>(state.filled), static_cast<long long>(state.expected));
        return;
    }
    const int64_t end = int64_t(start) + n;
    if (end > int64_t(state.staged.size()))
        state.staged.resize(size_t(end));
    r->readUCharArray(state.staged.data() + start, n);
    if (!r->good())
        return;
    state.filled = end > state.filled ? end : state.filled;
    if (state.filled >= state.expected)
        state.settleStagedPixels();
}

// ---- references -----------------------------------------------------------------------

ILWQMImageRefType::ILWQMImageRefType(epKernel::AddIn* addIn) : ValueType(krString::intern("ILWQMImageRef"), addIn)
{
}

bool ILWQMImageRefType::registerType(epKernel::AddIn* addIn) { return registerStoredType(new ILWQMImageRefType(addIn)); }

int ILWQMImageRefType::size() const { return static_cast<int>(sizeof(kr::TempReference<ilWQMImage>)); }

void ILWQMImageRefType::writeData(epKernel::IPFWriteInterface* out, const void* value) const
{
    PFBinWriteInterface* typed = typedOf(out);
    if (!typed || !value)
        return;
    ilWQMImage* image = static_cast<const kr::TempReference<ilWQMImage>*>(value)->get();
    if (image && !typed->isReferenceDefined(static_cast<const void*>(image)))
        handTo(krString::intern("ILImage"), out, image);
    typed->getPacketContext()->writeReference(static_cast<const void*>(image), false);
}

void ILWQMImageRefType::readData(epKernel::IPFReadInterface* in, void* value) const
{
    ioReadContext* r = storedPacketsOf(in);
    if (!r || !value)
        return;
    void* object = r->readReferenceUsage();
    if (object)
        *static_cast<kr::TempReference<ilWQMImage>*>(value) = static_cast<ilWQMImage*>(object);
}

// ---- reads in a row ------------------------------------------------------------------

StoredPixelsReadScope::StoredPixelsReadScope() : m_impl(std::make_unique<Impl>())
{
    // The reads of this one may not find an outer one's pages out of reach.
    storedCarriedSettle(tOpenScope);
    m_impl->outer = tOpenScope;
    tOpenScope = m_impl.get();
}

StoredPixelsReadScope::~StoredPixelsReadScope()
{
    try {
        settle();
    } catch (const std::bad_alloc&) {
    }
    // Whatever the settling met, the pages are the cache's again.
    if (m_impl->carried)
        m_impl->carried->Finish(nullptr);
    tOpenScope = m_impl->outer;
}

void StoredPixelsReadScope::reading(int mark) { m_impl->mark = mark; }

void StoredPixelsReadScope::settle() { storedCarriedSettle(m_impl.get()); }

bool StoredPixelsReadScope::carrying() const { return m_impl->carried && m_impl->carried->Pending(); }

int StoredPixelsReadScope::failedAt(bool& shortOfMemory) const
{
    shortOfMemory = m_impl->failed >= 0 && m_impl->failedShort;
    return m_impl->failed;
}

}  // namespace epIllustration
