#include <gtest/gtest.h>

#include "Base/Utility/Pair.h"
#include "Base/Utility/ReferenceCount.h"

namespace {

struct Counted : kr::ReferenceCount {
    explicit Counted(int* deleted) : deleted(deleted) {}
    Counted(const Counted&) = default;
    Counted& operator=(const Counted&) = default;
    ~Counted() override { ++*deleted; }
    int* deleted;
};

TEST(ReferenceCount, UnrefDeletesOnTheLastRelease)
{
    int deleted = 0;
    Counted* c = new Counted(&deleted);
    EXPECT_EQ(c->refs(), 0);
    c->ref();
    c->ref();
    c->unref();
    EXPECT_EQ(c->refs(), 1);
    EXPECT_EQ(deleted, 0);
    c->unref();
    EXPECT_EQ(deleted, 1);
}

TEST(ReferenceCount, UnrefBelowOneOnlyLowersTheCount)
{
    int deleted = 0;
    Counted c(&deleted);
    c.unref();
    EXPECT_EQ(c.refs(), -1);
    EXPECT_EQ(deleted, 0);
    c.ref();
}

TEST(ReferenceCount, CopiesStartAtZeroAndAssignmentKeepsTheCount)
{
    int deleted = 0;
    Counted a(&deleted);
    for (int i = 0; i < 5; ++i)
        a.ref();
    Counted b(a);
    EXPECT_EQ(b.refs(), 0);
    Counted c(&deleted);
    c.ref();
    c = a;
    EXPECT_EQ(c.refs(), 1);
    EXPECT_EQ(a.refs(), 5);
}

TEST(Reference, HandlesCountAndRelease)
{
    int deleted = 0;
    {
        kr::Reference<Counted> r1(new Counted(&deleted));
        EXPECT_EQ(r1->refs(), 1);
        kr::Reference<Counted> r2 = r1;
        EXPECT_EQ(r1->refs(), 2);
        r2.release();
        EXPECT_TRUE(r2.isNull());
        EXPECT_EQ(r1->refs(), 1);
        kr::Reference<Counted> r3(std::move(r1));
        EXPECT_TRUE(r1.isNull());
        EXPECT_EQ(r3->refs(), 1);
        EXPECT_EQ(deleted, 0);
    }
    EXPECT_EQ(deleted, 1);
}

TEST(Reference, AssignmentTakesTheNewObjectFirst)
{
    int deleted = 0;
    kr::Reference<Counted> r(new Counted(&deleted));
    // Self-assignment and assignment through another handle of the same,
    // singly held object must not delete it.
    r = *&r;  // self-assignment, on purpose
    EXPECT_EQ(deleted, 0);
    EXPECT_EQ(r->refs(), 1);
    Counted* raw = r.get();
    r = raw;
    EXPECT_EQ(deleted, 0);
    EXPECT_EQ(r->refs(), 1);

    kr::Reference<Counted> other(new Counted(&deleted));
    r = other;
    EXPECT_EQ(deleted, 1);
    EXPECT_EQ(other->refs(), 2);
    r = nullptr;
    EXPECT_EQ(other->refs(), 1);
}

TEST(Pair, HoldsTwoMembersAndOrders)
{
    kr::pair<int, double> p(3, 1.5);
    EXPECT_EQ(p.first, 3);
    EXPECT_EQ(p.second, 1.5);
    auto q = kr::make_pair(3, 2.5);
    EXPECT_TRUE(p < q);
    EXPECT_FALSE(q < p);
    EXPECT_TRUE(p != q);
    q.second = 1.5;
    EXPECT_TRUE(p == q);
    auto [a, b] = p;
    EXPECT_EQ(a, 3);
    EXPECT_EQ(b, 1.5);
}

}  // namespace
