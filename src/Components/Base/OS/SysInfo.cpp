#include "Base/OS/SysInfo.h"

#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <sys/random.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace krOS {

namespace {

uint64_t toKiB(uint64_t bytes) { return static_cast<uint64_t>(static_cast<double>(bytes) * (1.0 / 1024.0)); }

// A count replaced by the variable's value only when that is above 0 and
// below the count.
int lowerBy(const char* variable, int count)
{
    const char* text = std::getenv(variable);
    if (!text)
        return count;
    const long value = std::strtol(text, nullptr, 10);
    if (value > 0 && value < count)
        return static_cast<int>(value);
    return count;
}

char* copyText(const char* text)
{
    const std::size_t n = std::strlen(text) + 1;
    char* copy = static_cast<char*>(std::malloc(n));
    if (copy)
        std::memcpy(copy, text, n);
    return copy;
}

// One line "Key:   value kB" of /proc/meminfo, in bytes; false when absent.
bool meminfoBytes(const char* key, uint64_t& bytes)
{
    FILE* f = std::fopen("/proc/meminfo", "re");
    if (!f)
        return false;
    char line[256];
    const std::size_t keyLen = std::strlen(key);
    bool found = false;
    while (std::fgets(line, sizeof line, f)) {
        if (std::strncmp(line, key, keyLen) == 0 && line[keyLen] == ':') {
            bytes = std::strtoull(line + keyLen + 1, nullptr, 10) * 1024u;
            found = true;
            break;
        }
    }
    std::fclose(f);
    return found;
}

// --- Address space -------------------------------------------------------

struct Region {
    uint64_t size;
    int state;
};

struct AddressSpace {
    uint64_t lowest = 0;
    uint64_t highest = 0;
    std::vector<Region> regions;  // covers [lowest, highest) in order
};

uint64_t lowestApplicationAddress()
{
    uint64_t value = 0;
    if (FILE* f = std::fopen("/proc/sys/vm/mmap_min_addr", "re")) {
        unsigned long long v = 0;
        if (std::fscanf(f, "%llu", &v) == 1)
            value = v;
        std::fclose(f);
    }
    if (value == 0)
        value = SysInfo::getPageSize();
    return value;
}

// The regions of /proc/self/maps with the gaps between them. The highest
// application address is the end of the highest mapping (the stack lies at
// the top of user space); the kernel's vsyscall page above it is not ours.
bool readAddressSpace(AddressSpace& space)
{
    FILE* f = std::fopen("/proc/self/maps", "re");
    if (!f)
        return false;
    struct Mapping {
        uint64_t start, end;
        bool reserved;
    };
    std::vector<Mapping> maps;
    char line[4096];
    while (std::fgets(line, sizeof line, f)) {
        // A line longer than the buffer: skip its rest.
        const std::size_t len = std::strlen(line);
        if (len > 0 && line[len - 1] != '\n') {
            int c;
            while ((c = std::fgetc(f)) != EOF && c != '\n') {
            }
        }
        unsigned long long start = 0, end = 0;
        char perms[8] = {0};
        if (std::sscanf(line, "%llx-%llx %7s", &start, &end, perms) != 3 || end <= start)
            continue;
        if (std::strstr(line, "[vsyscall]"))
            continue;
        // A mapping without any access is address space held back.
        const bool reserved = perms[0] == '-' && perms[1] == '-' && perms[2] == '-';
        maps.push_back({start, end, reserved});
    }
    std::fclose(f);
    if (maps.empty())
        return false;

    space.lowest = lowestApplicationAddress();
    space.highest = 0;
    for (const Mapping& m : maps)
        if (m.end > space.highest)
            space.highest = m.end;
    uint64_t cursor = space.lowest;
    for (const Mapping& m : maps) {
        if (m.end <= cursor)
            continue;
        const uint64_t start = m.start < cursor ? cursor : m.start;
        if (start > cursor)
            space.regions.push_back({start - cursor, VMFree});
        space.regions.push_back({m.end - start, m.reserved ? VMReserved : VMCommitted});
        cursor = m.end;
    }
    return !space.regions.empty();
}

uint64_t addressSpaceLimit()
{
    struct rlimit limit;
    if (::getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        return static_cast<uint64_t>(limit.rlim_cur);
    return UINT64_MAX;
}

}  // namespace

// --- SysInfo -------------------------------------------------------------

const SysInfo& sysInfo()
{
    static SysInfo instance;
    return instance;
}

SysInfo::SysInfo() : m_pageSize(getPageSize()) {}

SysInfo::~SysInfo()
{
    std::free(m_hostname);
    std::free(m_username);
}

uint64_t SysInfo::getPageSize()
{
    const long size = ::sysconf(_SC_PAGESIZE);
    return size > 0 ? static_cast<uint64_t>(size) : 4096u;
}

int SysInfo::getProcessID() const { return static_cast<int>(::getpid()); }

uint64_t SysInfo::totalPhysicalMemory() const
{
    if (m_totalPhysical == 0) {
        // From the same source as the available memory, so the two agree; a
        // 32-bit process may see a page count clipped to what fits its long.
        uint64_t bytes = 0;
        if (meminfoBytes("MemTotal", bytes)) {
            m_totalPhysical = toKiB(bytes);
            return m_totalPhysical;
        }
        const long pages = ::sysconf(_SC_PHYS_PAGES);
        if (pages > 0)
            m_totalPhysical = toKiB(static_cast<uint64_t>(pages) * getPageSize());
    }
    return m_totalPhysical;
}

uint64_t SysInfo::availPhysicalMemory() const
{
    // MemAvailable counts the caches the system would give up, as a user
    // would count free memory.
    uint64_t bytes = 0;
    if (meminfoBytes("MemAvailable", bytes))
        return toKiB(bytes);
    const long pages = ::sysconf(_SC_AVPHYS_PAGES);
    return pages > 0 ? toKiB(static_cast<uint64_t>(pages) * getPageSize()) : 0;
}

uint64_t SysInfo::totalVirtualMemory() const
{
    AddressSpace space;
    if (!readAddressSpace(space))
        return 0;
    uint64_t total = space.highest - space.lowest;
    const uint64_t limit = addressSpaceLimit();
    if (limit < total)
        total = limit;
    return toKiB(total);
}

uint64_t SysInfo::availVirtualMemory() const
{
    AddressSpace space;
    if (!readAddressSpace(space))
        return 0;
    uint64_t free = 0, used = 0;
    for (const Region& r : space.regions) {
        if (r.state == VMFree)
            free += r.size;
        else
            used += r.size;
    }
    const uint64_t limit = addressSpaceLimit();
    if (limit != UINT64_MAX) {
        const uint64_t room = limit > used ? limit - used : 0;
        if (room < free)
            free = room;
    }
    return toKiB(free);
}

int SysInfo::numCPUs() const
{
    if (m_numCPUs != 0)
        return m_numCPUs;
    m_numCPUs = 1;
    // The processors this process may run on: in a container or under an
    // affinity mask that is what parallel work can use.
    cpu_set_t set;
    int count = 0;
    if (::sched_getaffinity(0, sizeof set, &set) == 0)
        count = CPU_COUNT(&set);
    if (count <= 0) {
        const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
        count = online > 0 ? static_cast<int>(online) : 1;
    }
    m_numCPUs = lowerBy("KR_NUM_CPUS", count);
    return m_numCPUs;
}

int SysInfo::numPhysicalCPUs() const
{
    if (m_numPhysCPUs != 0)
        return m_numPhysCPUs;
    int count = numCPUs();
    if (count < 1)
        count = 1;
    m_numPhysCPUs = lowerBy("KR_NUM_PHYS_CPUS", count);
    return m_numPhysCPUs;
}

const char* SysInfo::hostname() const
{
    if (!m_hostname) {
        char name[HOST_NAME_MAX + 1] = {0};
        if (::gethostname(name, sizeof name) != 0 || name[0] == '\0')
            std::strcpy(name, "unknown");
        name[HOST_NAME_MAX] = '\0';
        m_hostname = copyText(name);
    }
    return m_hostname ? m_hostname : "unknown";
}

const char* SysInfo::username() const
{
    if (!m_username) {
        const char* name = std::getenv("USERNAME");
        if (!name)
            name = std::getenv("USER");
        if (name)
            m_username = copyText(name);
    }
    return m_username;
}

// --- Uuid ----------------------------------------------------------------

Uuid::Uuid() : m_words{0, 0, 0, 0} {}

Uuid::Uuid(const unsigned int words[4]) : m_words{words[0], words[1], words[2], words[3]} {}

Uuid::Uuid(const krString::CString& text) : m_words{0, 0, 0, 0}
{
    if (text.length() != 35)
        return;
    const char* s = text.asChar();
    if (s[8] != '-' || s[17] != '-' || s[26] != '-')
        return;
    unsigned int words[4];
    for (int i = 0; i < 4; ++i) {
        const char* group = s + i * 9;
        char* end = nullptr;
        errno = 0;
        // As the C library's %x reads into an unsigned int: the same result
        // in 32-bit and 64-bit builds, a negative group taken modulo 2^32.
        const unsigned long long value = std::strtoull(group, &end, 16);
        // Each group must end exactly at its dash (or the end of the text).
        if (end != group + 8 || errno != 0)
            return;
        words[i] = static_cast<unsigned int>(value);
    }
    std::memcpy(m_words, words, sizeof words);
}

Uuid Uuid::fromBytes(const unsigned char bytes[16])
{
    unsigned int words[4];
    for (int i = 0; i < 4; ++i) {
        const unsigned char* b = bytes + 4 * i;
        words[i] = static_cast<unsigned int>(b[0]) | (static_cast<unsigned int>(b[1]) << 8) |
                   (static_cast<unsigned int>(b[2]) << 16) | (static_cast<unsigned int>(b[3]) << 24);
    }
    return Uuid(words);
}

namespace {

// Reads n random bytes from the kernel: getrandom, else the random device.
bool sysInfoRandomBytes(unsigned char* out, std::size_t n)
{
    std::size_t got = 0;
    while (got < n) {
        const ssize_t r = ::getrandom(out + got, n - got, 0);
        if (r < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        got += static_cast<std::size_t>(r);
    }
    if (got == n)
        return true;
    // No getrandom (old kernel): the random device.
    got = 0;
    const int fd = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    while (got < n) {
        const ssize_t r = ::read(fd, out + got, n - got);
        if (r <= 0) {
            if (r < 0 && errno == EINTR)
                continue;
            break;
        }
        got += static_cast<std::size_t>(r);
    }
    ::close(fd);
    return got == n;
}

// Identifiers are made for every recorded edit: each thread draws them from
// a block of kernel randomness instead of one system call apiece. A forked
// child must not hand out its parent's remaining bytes again, so a fork
// empties every block (only the forking thread's survives in the child).
std::atomic<unsigned> g_sysInfoForks{0};

struct SysInfoRandomBlock {
    unsigned char bytes[1024];
    std::size_t used = sizeof bytes;
    unsigned forks = 0;
};

bool sysInfoBlockRandomBytes(unsigned char* out, std::size_t n)
{
    static const bool registered = [] {
        ::pthread_atfork(nullptr, nullptr, [] { g_sysInfoForks.fetch_add(1, std::memory_order_relaxed); });
        return true;
    }();
    (void)registered;
    thread_local SysInfoRandomBlock block;
    const unsigned forks = g_sysInfoForks.load(std::memory_order_relaxed);
    if (block.forks != forks || sizeof block.bytes - block.used < n) {
        if (!sysInfoRandomBytes(block.bytes, sizeof block.bytes)) {
            block.used = sizeof block.bytes;
            return false;
        }
        block.used = 0;
        block.forks = forks;
    }
    std::memcpy(out, block.bytes + block.used, n);
    // Bytes handed out are not kept.
    std::memset(block.bytes + block.used, 0, n);
    block.used += n;
    return true;
}

}  // namespace

bool Uuid::generate()
{
    // A random (version 4) identifier in the record layout of the
    // identifiers stored in documents: a 32-bit, two 16-bit little-endian
    // fields, then eight bytes.
    unsigned char bytes[16];
    if (!sysInfoBlockRandomBytes(bytes, sizeof bytes)) {
        *this = Uuid();
        return false;
    }
    bytes[7] = static_cast<unsigned char>((bytes[7] & 0x0F) | 0x40);
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);
    *this = fromBytes(bytes);
    return valid();
}

bool Uuid::valid() const { return (m_words[0] | m_words[1] | m_words[2] | m_words[3]) != 0; }

void Uuid::get(unsigned int out[4]) const { std::memcpy(out, m_words, sizeof m_words); }

bool Uuid::set(const unsigned int words[4])
{
    if (valid())
        return false;
    std::memcpy(m_words, words, sizeof m_words);
    return true;
}

krString::CString Uuid::asString() const
{
    char text[40];
    std::snprintf(text, sizeof text, "%08x-%08x-%08x-%08x", m_words[0], m_words[1], m_words[2],
                  m_words[3]);
    return krString::CString(text);
}

int Uuid::compare(const Uuid& other) const
{
    for (int i = 0; i < 4; ++i) {
        for (int b = 0; b < 4; ++b) {
            const unsigned int x = (m_words[i] >> (8 * b)) & 0xFFu;
            const unsigned int y = (other.m_words[i] >> (8 * b)) & 0xFFu;
            if (x != y)
                return x < y ? -1 : 1;
        }
    }
    return 0;
}

// --- Virtual-memory iteration -------------------------------------------

// Without platform support every walk is empty and the state unknown.
class VirtualMemoryIteratorImpl {
public:
    virtual ~VirtualMemoryIteratorImpl() = default;
    virtual void reset() {}
    virtual void next() {}
    virtual bool valid() const { return false; }
    virtual uint64_t getSize() const { return 0; }
    virtual int getState() const { return VMUnknown; }
};

namespace {

// A snapshot of /proc/self/maps taken at each reset.
class LinuxVirtualMemoryIterator : public VirtualMemoryIteratorImpl {
public:
    LinuxVirtualMemoryIterator() { reset(); }

    void reset() override
    {
        m_space = AddressSpace();
        m_index = 0;
        m_cursor = 0;
        if (!readAddressSpace(m_space))
            return;
        m_cursor = m_space.lowest + m_space.regions[0].size;
    }
    void next() override
    {
        if (m_index + 1 >= m_space.regions.size()) {
            m_index = m_space.regions.size();
            m_cursor = m_space.highest;
            return;
        }
        ++m_index;
        m_cursor += m_space.regions[m_index].size;
    }
    bool valid() const override { return m_index < m_space.regions.size() && m_cursor < m_space.highest; }
    uint64_t getSize() const override
    {
        return m_index < m_space.regions.size() ? m_space.regions[m_index].size : 0;
    }
    int getState() const override
    {
        return m_index < m_space.regions.size() ? m_space.regions[m_index].state : VMFree;
    }

private:
    AddressSpace m_space;
    std::size_t m_index = 0;
    uint64_t m_cursor = 0;
};

}  // namespace

VirtualMemoryIterator::VirtualMemoryIterator() : m_impl(new LinuxVirtualMemoryIterator()), m_owns(true) {}

VirtualMemoryIterator::VirtualMemoryIterator(const VirtualMemoryIterator& other)
    : m_impl(other.m_impl), m_owns(false)
{
}

VirtualMemoryIterator::~VirtualMemoryIterator()
{
    if (m_owns)
        delete m_impl;
}

void VirtualMemoryIterator::reset() { m_impl->reset(); }
void VirtualMemoryIterator::next() { m_impl->next(); }
bool VirtualMemoryIterator::valid() const { return m_impl->valid(); }
uint64_t VirtualMemoryIterator::getSize() const { return m_impl->getSize(); }
int VirtualMemoryIterator::getState() const { return m_impl->getState(); }

bool IsMemBlockFree(uint64_t size)
{
    VirtualMemoryIterator it;
    if (it.getState() == VMUnknown)
        return true;
    for (; it.valid(); it.next())
        if (it.getState() == VMFree && it.getSize() >= size)
            return true;
    return false;
}

uint64_t GetMaxFreeMemBlockSize()
{
    VirtualMemoryIterator it;
    if (it.getState() == VMUnknown)
        return 0;
    uint64_t largest = 0;
    // Only free regions count: a committed region is no room for a new block.
    for (; it.valid(); it.next())
        if (it.getState() == VMFree && it.getSize() > largest)
            largest = it.getSize();
    return largest;
}

}  // namespace krOS
