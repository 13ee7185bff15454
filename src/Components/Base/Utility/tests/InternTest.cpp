#include "Base/Utility/Intern.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Base/Utility/Set.h"
#include "Base/Utility/UnorderedMap.h"

using namespace krString;

namespace {

TEST(InternedStrings, EqualTextsShareOneEntry)
{
    int before = numInternedCStrings();
    ConstantCString a = intern("intern-test-same");
    ConstantCString b = intern(CString("intern-test-same"));
    EXPECT_EQ(a.entry(), b.entry());
    EXPECT_TRUE(a == b);
    EXPECT_EQ(numInternedCStrings(), before + 1);
    EXPECT_STREQ(a.asChar(), "intern-test-same");
    EXPECT_TRUE(a.entry()->permanent);

    ConstantCString other = intern("intern-test-other");
    EXPECT_FALSE(a == other);
    ConstantCString copy = other;
    EXPECT_EQ(copy.entry(), other.entry());
}

TEST(InternedStrings, NarrowAndWideTablesAreSeparate)
{
    int narrow = numInternedCStrings();
    int wide = numInternedIStrings();
    ConstantCString n = intern("intern-test-abc");
    ConstantIString w = intern(u"intern-test-abc");
    EXPECT_STREQ(n.asChar(), "intern-test-abc");
    EXPECT_EQ(numInternedCStrings(), narrow + 1);
    EXPECT_EQ(numInternedIStrings(), wide + 1);
    EXPECT_EQ(std::u16string(w.asWChar()), u"intern-test-abc");
    EXPECT_EQ(intern(IString(u"intern-test-abc")), w);
}

TEST(InternedStrings, NullTextGivesNullHandle)
{
    int narrow = numInternedCStrings();
    int wide = numInternedIStrings();
    ConstantCString c = intern(static_cast<const char*>(nullptr));
    ConstantIString w = intern(static_cast<const krwchar*>(nullptr));
    DynamicCString d = intern_dynamic(static_cast<const char*>(nullptr));
    DynamicIString dw = intern_dynamic(static_cast<const krwchar*>(nullptr));
    EXPECT_TRUE(c.isNull());
    EXPECT_TRUE(w.isNull());
    EXPECT_TRUE(d.isNull());
    EXPECT_TRUE(dw.isNull());
    EXPECT_STREQ(c.asChar(), "");
    EXPECT_EQ(numInternedCStrings(), narrow);
    EXPECT_EQ(numInternedIStrings(), wide);
}

// Deleting the tables invalidates every handle in the process, so it runs
// in a child process of its own.
int freshTables()
{
    deleteStringTables();
    if (numInternedCStrings() != 0 || numInternedIStrings() != 0)
        return 1;
    if (!intern(static_cast<const char*>(nullptr)).isNull() || numInternedCStrings() != 0)
        return 2;
    ConstantCString again = intern("intern-test-again");
    if (again.isNull() || numInternedCStrings() != 1 || numInternedIStrings() != 0)
        return 3;
    deleteStringTables();
    return numInternedCStrings() == 0 ? 0 : 4;
}

TEST(InternedStrings, DeletedTablesStartAfresh)
{
    EXPECT_EXIT(std::exit(freshTables()), ::testing::ExitedWithCode(0), "");
}

TEST(InternedStrings, DynamicEntryLeavesWithItsLastHandle)
{
    int before = numInternedIStrings();
    {
        DynamicIString a = intern_dynamic(u"intern-test-dyn");
        EXPECT_EQ(a.entry()->count, 1);
        EXPECT_EQ(numInternedIStrings(), before + 1);
        DynamicIString b = intern_dynamic(IString(u"intern-test-dyn"));
        DynamicIString c(a);
        EXPECT_EQ(a.entry(), b.entry());
        EXPECT_EQ(a.entry()->count, 3);
        c = *&c;  // self-assignment keeps the entry
        EXPECT_EQ(a.entry()->count, 3);
        DynamicIString moved(std::move(c));
        EXPECT_TRUE(c.isNull());
        EXPECT_EQ(a.entry()->count, 3);
        b = DynamicIString();
        EXPECT_EQ(a.entry()->count, 2);
        EXPECT_EQ(numInternedIStrings(), before + 1);
    }
    EXPECT_EQ(numInternedIStrings(), before);
}

TEST(InternedStrings, ConstantKeepsADynamicEntry)
{
    int before = numInternedCStrings();
    {
        DynamicCString d = intern_dynamic("intern-test-both");
        ConstantCString c = intern("intern-test-both");
        EXPECT_EQ(c.entry(), d.entry());
        EXPECT_EQ(d.entry()->count, 1);
    }
    EXPECT_EQ(numInternedCStrings(), before + 1);
    // A later dynamic handle finds the permanent entry and leaves it be.
    { DynamicCString again = intern_dynamic("intern-test-both"); }
    EXPECT_EQ(numInternedCStrings(), before + 1);
}

TEST(InternedStrings, HandlesInContainersOrderByText)
{
    kr::set<ConstantCString> names;
    names.insert(intern("intern-test-b"));
    names.insert(intern("intern-test-a"));
    names.insert(intern("intern-test-b"));
    ASSERT_EQ(names.size(), 2);
    EXPECT_STREQ(names.begin()->asChar(), "intern-test-a");
    kr::unordered_map<DynamicCString, int> counts;
    counts[intern_dynamic("intern-test-k")] = 4;
    EXPECT_EQ(counts[intern_dynamic("intern-test-k")], 4);
    EXPECT_EQ(hashfunction(intern("intern-test-k")), hashfunction(CString("intern-test-k")));
}

// Threading hooks of the kind the kernel installs.
std::recursive_mutex g_mutex;
std::atomic<int> g_depth{0};
std::atomic<int> g_zeroOutsideLock{0};
std::atomic<int> g_hookCalls{0};

void hookLock()
{
    g_mutex.lock();
    ++g_depth;
}
void hookUnlock()
{
    --g_depth;
    g_mutex.unlock();
}
int32_t hookIncrement(int32_t& v)
{
    ++g_hookCalls;
    return std::atomic_ref<int32_t>(v).fetch_add(1) + 1;
}
int32_t hookDecrement(int32_t& v)
{
    ++g_hookCalls;
    int32_t n = std::atomic_ref<int32_t>(v).fetch_sub(1) - 1;
    if (n == 0 && g_depth.load() == 0)
        ++g_zeroOutsideLock;
    return n;
}

class InternedThreading : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_zeroOutsideLock = 0;
        g_hookCalls = 0;
        sharedStringThreading(&hookLock, &hookUnlock, &hookIncrement, &hookDecrement);
    }
    void TearDown() override { sharedStringThreading(nullptr, nullptr, nullptr, nullptr); }
};

TEST_F(InternedThreading, LastReleaseIsDecidedUnderTheLock)
{
    int before = numInternedCStrings();
    {
        DynamicCString a = intern_dynamic("intern-test-hooks");
        DynamicCString b = a;
        EXPECT_EQ(a.entry()->count, 2);
    }
    EXPECT_GE(g_hookCalls.load(), 4);
    EXPECT_EQ(g_zeroOutsideLock.load(), 0);
    EXPECT_EQ(numInternedCStrings(), before);
}

TEST_F(InternedThreading, ConcurrentInternAndRelease)
{
    int before = numInternedCStrings();
    const char* texts[] = {"intern-mt-0", "intern-mt-1", "intern-mt-2"};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&texts, t] {
            for (int i = 0; i < 2000; ++i) {
                DynamicCString d = intern_dynamic(texts[(i + t) % 3]);
                DynamicCString copy = d;
                if (std::strcmp(copy.asChar(), texts[(i + t) % 3]) != 0)
                    std::abort();
            }
        });
    }
    for (std::thread& th : threads)
        th.join();
    EXPECT_EQ(numInternedCStrings(), before);
    EXPECT_EQ(g_zeroOutsideLock.load(), 0);
}

}  // namespace
