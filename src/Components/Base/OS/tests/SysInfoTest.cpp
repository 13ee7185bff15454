#include <gtest/gtest.h>

#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Base/OS/SysInfo.h"

using krOS::Uuid;
using krString::CString;

namespace {

// --- Processor counts and user name, checked in a fresh process -------------

// The counts are read once per process, so each environment is tried in a
// new run of this program that executes only the child test below. Its
// output is handed back for the failure message.
int runChild(const std::vector<std::string>& environment, std::string& output)
{
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        return -1;
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0)
        return -1;
    if (pid == 0) {
        ::dup2(pipeFds[1], 1);
        ::dup2(pipeFds[1], 2);
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        ::unsetenv("KR_NUM_CPUS");
        ::unsetenv("KR_NUM_PHYS_CPUS");
        for (const std::string& e : environment) {
            const std::size_t eq = e.find('=');
            if (eq == std::string::npos)
                ::unsetenv(e.c_str());
            else
                ::setenv(e.substr(0, eq).c_str(), e.substr(eq + 1).c_str(), 1);
        }
        char self[4096] = "/proc/self/exe";
        char filter[] = "--gtest_filter=SysInfoChild.*";
        char brief[] = "--gtest_brief=1";
        // Where the tests run in a user-mode emulator the kernel cannot start
        // this program itself; the emulator starts it again.
        if (const char* emulator = std::getenv("KR_TEST_EMULATOR"); emulator && *emulator) {
            const ssize_t len = ::readlink("/proc/self/exe", self, sizeof self - 1);
            if (len <= 0)
                ::_exit(127);
            self[len] = 0;
            char lib[] = "-L";
            char root[] = "/";
            char* argv[] = {const_cast<char*>(emulator), lib, root, self, filter, brief, nullptr};
            ::execv(emulator, argv);
            ::_exit(127);
        }
        char* argv[] = {self, filter, brief, nullptr};
        ::execv(self, argv);
        ::_exit(127);
    }
    ::close(pipeFds[1]);
    char buf[4096];
    ssize_t n;
    while ((n = ::read(pipeFds[0], buf, sizeof buf)) > 0)
        output.append(buf, static_cast<std::size_t>(n));
    ::close(pipeFds[0]);
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(SysInfoChild, CountsAndNamesMatchTheEnvironment)
{
    const char* expectCpus = std::getenv("KR_TEST_EXPECT_CPUS");
    if (!expectCpus)
        GTEST_SKIP() << "runs only as the child of the processor-count test";
    const krOS::SysInfo& info = krOS::sysInfo();
    EXPECT_EQ(info.numCPUs(), std::atoi(expectCpus));
    EXPECT_EQ(info.numPhysicalCPUs(), std::atoi(std::getenv("KR_TEST_EXPECT_PHYS")));
    if (std::getenv("KR_TEST_NO_USER")) {
        EXPECT_EQ(info.username(), nullptr);
        // Asked again on the next call.
        ::setenv("USER", "late", 1);
        ASSERT_NE(info.username(), nullptr);
        EXPECT_STREQ(info.username(), "late");
    }
}

int realCpuCount()
{
    cpu_set_t set;
    if (::sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        return CPU_COUNT(&set);
    return static_cast<int>(::sysconf(_SC_NPROCESSORS_ONLN));
}

int lowered(const char* value, int count)
{
    if (!value)
        return count;
    const long v = std::strtol(value, nullptr, 10);
    return (v > 0 && v < count) ? static_cast<int>(v) : count;
}

TEST(SysInfo, ProcessorCountsAreOnlyLowered)
{
    const int real = realCpuCount();
    ASSERT_GE(real, 1);
    struct Case {
        const char* cpus;
        const char* phys;
    };
    const Case cases[] = {
        {nullptr, nullptr}, {"1", nullptr}, {"0", nullptr}, {"-1", nullptr}, {"abc", nullptr},
        {"100000", nullptr}, {"2x", "1"},   {nullptr, "1"}, {"2", "5"},
    };
    for (const Case& c : cases) {
        const int cpus = lowered(c.cpus, real);
        const int phys = lowered(c.phys, cpus);
        std::vector<std::string> env = {"KR_TEST_EXPECT_CPUS=" + std::to_string(cpus),
                                        "KR_TEST_EXPECT_PHYS=" + std::to_string(phys)};
        if (c.cpus)
            env.push_back(std::string("KR_NUM_CPUS=") + c.cpus);
        if (c.phys)
            env.push_back(std::string("KR_NUM_PHYS_CPUS=") + c.phys);
        std::string output;
        EXPECT_EQ(runChild(env, output), 0) << "KR_NUM_CPUS=" << (c.cpus ? c.cpus : "-")
                                            << " KR_NUM_PHYS_CPUS=" << (c.phys ? c.phys : "-") << "\n"
                                            << output;
    }
}

TEST(SysInfo, UserNameIsNullWithoutTheVariables)
{
    std::string output;
    EXPECT_EQ(runChild({"KR_TEST_EXPECT_CPUS=" + std::to_string(realCpuCount()),
                        "KR_TEST_EXPECT_PHYS=" + std::to_string(realCpuCount()), "KR_TEST_NO_USER=1", "USER",
                        "USERNAME"},
                       output),
              0)
        << output;
}

TEST(SysInfo, MachineFacts)
{
    const krOS::SysInfo& info = krOS::sysInfo();
    EXPECT_EQ(&info, &krOS::sysInfo());
    EXPECT_EQ(info.pageSize(), static_cast<uint64_t>(::sysconf(_SC_PAGESIZE)));
    EXPECT_EQ(krOS::SysInfo::getPageSize(), info.pageSize());
    EXPECT_EQ(info.getProcessID(), static_cast<int>(::getpid()));
    EXPECT_GT(info.totalPhysicalMemory(), 0u);
    EXPECT_LE(info.availPhysicalMemory(), info.totalPhysicalMemory());
    EXPECT_GT(info.totalVirtualMemory(), 0u);
    EXPECT_LE(info.availVirtualMemory(), info.totalVirtualMemory());
    ASSERT_NE(info.hostname(), nullptr);
    EXPECT_GT(std::strlen(info.hostname()), 0u);
    EXPECT_EQ(info.hostname(), info.hostname());  // cached
}

// --- Identifiers --------------------------------------------------------------------

TEST(Uuid, TextFormFollowsTheRecordBytes)
{
    const unsigned char record[16] = {0x67, 0x45, 0x23, 0x01, 0xab, 0x89, 0xef, 0xcd,
                                      0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef};
    const Uuid id = Uuid::fromBytes(record);
    EXPECT_STREQ(id.asString().asChar(), "01234567-cdef89ab-67452301-efcdab89");
    const Uuid back(id.asString());
    EXPECT_TRUE(back == id);
    EXPECT_TRUE(back.valid());
    unsigned int words[4];
    back.get(words);
    EXPECT_EQ(words[1], 0xcdef89abu);
}

TEST(Uuid, MalformedTextsGiveTheNullIdentifier)
{
    const char* bad[] = {
        "01234567-cdef89ab-67452301-efcdab890",  // 36 characters
        "01234567-cdef89ab-67452301+efcdab89",   // a dash missing
        "0123456g-cdef89ab-67452301-efcdab89",   // not hexadecimal
        "01234567cdef89ab-67452301-efcdab89-",
        "",
    };
    for (const char* text : bad)
        EXPECT_FALSE(Uuid(CString(text)).valid()) << text;
    // The C library's reading allows blanks and a 0x in a group.
    EXPECT_STREQ(Uuid(CString("0x000001-  abcdef-00000000-00000001")).asString().asChar(),
                 "00000001-00abcdef-00000000-00000001");
}

TEST(Uuid, ComparesByTheBytesInMemory)
{
    const unsigned int a[4] = {0x100, 0, 0, 0};
    const unsigned int b[4] = {0x1, 0, 0, 0};
    EXPECT_LT(Uuid(a).compare(Uuid(b)), 0);
    EXPECT_TRUE(Uuid(a) < Uuid(b));
    EXPECT_TRUE(Uuid(a) != Uuid(b));
    EXPECT_EQ(Uuid(a).compare(Uuid(a)), 0);
}

TEST(Uuid, GeneratesAndSetsOnlyOnce)
{
    Uuid id;
    EXPECT_FALSE(id.valid());
    const unsigned int words[4] = {1, 2, 3, 4};
    EXPECT_TRUE(id.set(words));
    EXPECT_FALSE(id.set(words));

    Uuid g1, g2;
    ASSERT_TRUE(g1.generate());
    ASSERT_TRUE(g2.generate());
    EXPECT_TRUE(g1 != g2);
    // A random identifier: version 4 in the text form's third group.
    const std::string text = g1.asString().asChar();
    ASSERT_EQ(text.size(), 35u);
    EXPECT_EQ(text[9], '4');
    const unsigned int before = g1.get()[0];
    EXPECT_FALSE(g1.set(words));
    EXPECT_EQ(g1.get()[0], before);
}

// Identifiers come from a per-thread block of randomness: a forked child
// must not repeat what its parent hands out next, and no two of many
// identifiers, from several threads, are equal.
TEST(Uuid, ForkedChildAndThreadsDrawTheirOwnIdentifiers)
{
    Uuid first;
    ASSERT_TRUE(first.generate());  // the block is filled
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        Uuid child;
        unsigned int words[4] = {};
        if (child.generate())
            child.get(words);
        const ssize_t n = ::write(pipeFds[1], words, sizeof words);
        ::_exit(n == static_cast<ssize_t>(sizeof words) ? 0 : 1);
    }
    ::close(pipeFds[1]);
    unsigned int childWords[4] = {};
    ASSERT_EQ(::read(pipeFds[0], childWords, sizeof childWords), static_cast<ssize_t>(sizeof childWords));
    ::close(pipeFds[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    Uuid parent;
    ASSERT_TRUE(parent.generate());
    Uuid child;
    ASSERT_TRUE(child.set(childWords));
    EXPECT_TRUE(child.valid());
    EXPECT_TRUE(child != parent);

    // 4 threads × 500: far more than one block holds.
    std::vector<std::vector<Uuid>> made(4);
    std::vector<std::thread> threads;
    for (auto& list : made)
        threads.emplace_back([&list] {
            for (int i = 0; i < 500; ++i) {
                Uuid id;
                if (id.generate())
                    list.push_back(id);
            }
        });
    for (auto& t : threads)
        t.join();
    std::set<std::string> seen;
    for (const auto& list : made) {
        EXPECT_EQ(list.size(), 500u);
        for (const Uuid& id : list)
            seen.insert(id.asString().asChar());
    }
    EXPECT_EQ(seen.size(), 2000u);
}

// --- Address space ----------------------------------------------------------------

TEST(VirtualMemory, WalksTheRegionsOfTheProcess)
{
    krOS::VirtualMemoryIterator it;
    int regions = 0, free = 0, used = 0;
    for (; it.valid(); it.next()) {
        ++regions;
        EXPECT_GT(it.getSize(), 0u);
        const int state = it.getState();
        ASSERT_TRUE(state == krOS::VMFree || state == krOS::VMCommitted || state == krOS::VMReserved);
        (state == krOS::VMFree ? free : used)++;
    }
    EXPECT_GT(used, 3);
    EXPECT_GT(free, 0);
    it.reset();
    EXPECT_TRUE(it.valid());

    // A copy is a view on the same walk.
    krOS::VirtualMemoryIterator view(it);
    const uint64_t first = it.getSize();
    view.next();
    EXPECT_EQ(it.getSize(), view.getSize());
    (void)first;

    const uint64_t largest = krOS::GetMaxFreeMemBlockSize();
    EXPECT_GT(largest, 0u);
    EXPECT_TRUE(krOS::IsMemBlockFree(4096));
    EXPECT_FALSE(krOS::IsMemBlockFree(~uint64_t{0}));
}

}  // namespace
