#include <gtest/gtest.h>

#include <string>

#include "Base/Utility/ReferenceCount.h"
#include "Base/Utility/Vector.h"

namespace {

// Element that counts its constructions and destructions and keeps a heap
// block, so that leaks and double destruction show under the sanitizers.
struct Tracked {
    static int alive;
    static int copies;
    explicit Tracked(int v = 0) : value(new int(v)) { ++alive; }
    Tracked(const Tracked& o) : value(new int(*o.value))
    {
        ++alive;
        ++copies;
    }
    Tracked& operator=(const Tracked& o)
    {
        *value = *o.value;
        return *this;
    }
    ~Tracked()
    {
        delete value;
        --alive;
    }
    int get() const { return *value; }
    int* value;
};
int Tracked::alive = 0;
int Tracked::copies = 0;

// Copies throw while `fail` is set.
struct Fragile : Tracked {
    static bool fail;
    explicit Fragile(int v = 0) : Tracked(v) {}
    Fragile(const Fragile& o) : Tracked(check(o)) {}
    static const Fragile& check(const Fragile& o)
    {
        if (fail)
            throw 42;
        return o;
    }
};
bool Fragile::fail = false;

}  // namespace

KR_DECLARE_RELOCATABLE(Tracked);
KR_DECLARE_RELOCATABLE(Fragile);

namespace {

class VectorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Tracked::alive = 0;
        Tracked::copies = 0;
    }
    void TearDown() override { EXPECT_EQ(Tracked::alive, 0); }
};

template <class T>
std::vector<int> values(const kr::vector<T>& v)
{
    std::vector<int> out;
    for (const T& e : v) {
        if constexpr (std::is_same_v<T, int>)
            out.push_back(e);
        else
            out.push_back(e.get());
    }
    return out;
}

TEST_F(VectorTest, AppendGrowsBy8Below32ThenDoubles)
{
    kr::vector<int> v;
    EXPECT_EQ(v.capacity(), 0);
    EXPECT_EQ(v.data(), nullptr);
    std::vector<int> seen;
    for (int i = 0; i < 129; ++i) {
        v.append(i);
        if (seen.empty() || seen.back() != v.capacity())
            seen.push_back(v.capacity());
    }
    EXPECT_EQ(seen, (std::vector<int>{8, 16, 24, 32, 64, 128, 256}));
    for (int i = 0; i < 129; ++i)
        ASSERT_EQ(v[i], i);
}

TEST_F(VectorTest, MultiElementOperationsSizeExactly)
{
    kr::vector<int> v;
    for (int i = 0; i < 9; ++i)
        v.append(i);
    EXPECT_EQ(v.capacity(), 16);
    v.reserve(10);
    EXPECT_EQ(v.capacity(), 16);
    v.reserve(20);
    EXPECT_EQ(v.capacity(), 20);
    while (v.size() < 20)
        v.append(0);
    EXPECT_EQ(v.capacity(), 20);
    v.append(0);
    EXPECT_EQ(v.capacity(), 28);  // below 32: plus 8

    kr::vector<int> big;
    big.reserve(64);
    big.append(1);
    big.append(2);
    big.append(3);
    kr::vector<int> two{4, 5};
    big.append(two);
    EXPECT_EQ(big.capacity(), 5);
    EXPECT_EQ(values(big), (std::vector<int>{1, 2, 3, 4, 5}));

    kr::vector<int> w;
    w.insert(w.end(), 3, 7);
    EXPECT_EQ(w.capacity(), 3);
    w.setSize(10);
    EXPECT_EQ(w.capacity(), 10);
    EXPECT_EQ(values(w), (std::vector<int>{7, 7, 7, 0, 0, 0, 0, 0, 0, 0}));
}

TEST_F(VectorTest, ZeroCopiesHoldNoStorage)
{
    Tracked t(1);
    kr::vector<Tracked> v(0, t);
    EXPECT_EQ(v.size(), 0);
    EXPECT_EQ(v.capacity(), 0);
    EXPECT_EQ(v.data(), nullptr);
    kr::vector<Tracked> copy(v);
    EXPECT_EQ(copy.data(), nullptr);
    kr::vector<Tracked> three(3, t);
    EXPECT_EQ(three.capacity(), 3);
    EXPECT_EQ(Tracked::alive, 4);
}

TEST_F(VectorTest, SetSizeConstructsAndDestroysTheDifference)
{
    kr::vector<Tracked> v;
    for (int i = 0; i < 5; ++i)
        v.append(Tracked(i));
    const int cap = v.capacity();
    v.setSize(2);
    EXPECT_EQ(Tracked::alive, 2);
    EXPECT_EQ(v.capacity(), cap);
    v.setSize(7, Tracked(9));
    EXPECT_EQ(Tracked::alive, 7);
    EXPECT_EQ(values(v), (std::vector<int>{0, 1, 9, 9, 9, 9, 9}));
    v.setSize(8);
    EXPECT_EQ(v[7].get(), 0);
}

TEST_F(VectorTest, InsertAndEraseKeepOrderAndOwnership)
{
    kr::vector<Tracked> v;
    for (int i = 0; i < 4; ++i)
        v.append(Tracked(i));
    auto it = v.insert(v.begin() + 1, Tracked(10));
    EXPECT_EQ(it->get(), 10);
    v.insert(v.end(), Tracked(11));
    v.insert(v.begin(), 2, Tracked(12));
    EXPECT_EQ(values(v), (std::vector<int>{12, 12, 0, 10, 1, 2, 3, 11}));
    it = v.erase(v.begin() + 2);
    EXPECT_EQ(it->get(), 10);
    it = v.erase(v.begin() + 1, v.begin() + 4);
    EXPECT_EQ(it->get(), 2);
    EXPECT_EQ(values(v), (std::vector<int>{12, 2, 3, 11}));
    v.eraseBack();
    EXPECT_EQ(values(v), (std::vector<int>{12, 2, 3}));
    EXPECT_EQ(Tracked::alive, 3);
    const Tracked src[] = {Tracked(20), Tracked(21)};
    v.insert(v.begin() + 1, src, src + 2);
    EXPECT_EQ(values(v), (std::vector<int>{12, 20, 21, 2, 3}));
    v.clear();
    EXPECT_EQ(v.size(), 0);
    EXPECT_GT(v.capacity(), 0);
}

TEST_F(VectorTest, OwnElementsAsSourcesSurviveGrowth)
{
    kr::vector<Tracked> v;
    for (int i = 0; i < 8; ++i)
        v.append(Tracked(i));
    ASSERT_EQ(v.size(), v.capacity());
    v.append(v[0]);  // grows while the source lives in the old storage
    EXPECT_EQ(v[8].get(), 0);

    while (v.size() < v.capacity())
        v.append(Tracked(99));
    v.insert(v.begin(), v[3]);  // the source moves up by one
    EXPECT_EQ(v[0].get(), 3);
    EXPECT_EQ(v[4].get(), 3);

    v.insert(v.begin() + 1, 2, v.back());
    EXPECT_EQ(v[1].get(), 99);
    EXPECT_EQ(v[2].get(), 99);

    kr::vector<int> w{1, 2, 3, 4};
    w.insert(w.begin() + 1, w.begin() + 2, w.end());
    EXPECT_EQ(values(w), (std::vector<int>{1, 3, 4, 2, 3, 4}));
    w.assign(w.begin() + 3, w.end());
    EXPECT_EQ(values(w), (std::vector<int>{2, 3, 4}));
    w.append(w);
    EXPECT_EQ(values(w), (std::vector<int>{2, 3, 4, 2, 3, 4}));
}

TEST_F(VectorTest, EmplaceBuildsInPlaceAndTakesOwnElements)
{
    kr::vector<Tracked> v;
    v.reserve(4);
    v.emplace_back(1);
    v.emplace_back(*v[0].value + 1);  // spare room: built where it stays
    EXPECT_EQ(Tracked::copies, 0);
    v.emplace_back(v[1]);  // an own element as the source, room to spare
    EXPECT_EQ(values(v), (std::vector<int>{1, 2, 2}));
    v.emplace_back(7);
    ASSERT_EQ(v.size(), v.capacity());
    v.emplace_back(v[0]);  // grows while the source lives in the old storage
    EXPECT_EQ(values(v), (std::vector<int>{1, 2, 2, 7, 1}));

    // A constructor that throws leaves the vector as it was, with or without room.
    kr::vector<Fragile> f;
    f.reserve(2);
    f.emplace_back(5);
    Fragile::fail = true;
    EXPECT_THROW(f.emplace_back(f[0]), int);
    f.emplace_back(6);
    EXPECT_THROW(f.emplace_back(f[0]), int);
    Fragile::fail = false;
    EXPECT_EQ(values(f), (std::vector<int>{5, 6}));
}

TEST_F(VectorTest, CopySwapAndMove)
{
    kr::vector<Tracked> a;
    for (int i = 0; i < 3; ++i)
        a.append(Tracked(i));
    kr::vector<Tracked> b(a);
    EXPECT_EQ(b.capacity(), 3);
    EXPECT_TRUE(values(a) == values(b));
    b = *&b;  // self-assignment, on purpose
    EXPECT_EQ(values(b), (std::vector<int>{0, 1, 2}));
    kr::vector<Tracked> c;
    c.append(Tracked(7));
    c.swap(a);
    EXPECT_EQ(values(a), (std::vector<int>{7}));
    EXPECT_EQ(values(c), (std::vector<int>{0, 1, 2}));
    kr::vector<Tracked> d(std::move(c));
    EXPECT_EQ(c.size(), 0);
    EXPECT_EQ(values(d), (std::vector<int>{0, 1, 2}));
    d = std::move(a);
    EXPECT_EQ(values(d), (std::vector<int>{7}));
    d.freeStorage();
    EXPECT_EQ(d.capacity(), 0);
    EXPECT_EQ(d.data(), nullptr);
    kr::vector<int> x{1, 2}, y{1, 2}, z{1, 3};
    EXPECT_TRUE(x == y);
    EXPECT_TRUE(x != z);
}

TEST_F(VectorTest, GrowthMovesBytesWithoutCopying)
{
    kr::vector<Tracked> v;
    for (int i = 0; i < 40; ++i)
        v.append(Tracked(i));
    // One copy per append; none when the storage moved five times.
    EXPECT_EQ(Tracked::copies, 40);
}

TEST_F(VectorTest, PointerElementsAndTheirTable)
{
    const kr::VectorImpl::TypeUtil& t = kr::VectorImpl::pointerTypeUtil;
    EXPECT_EQ(t.elementSize, static_cast<int32_t>(sizeof(void*)));
    void* arr[5] = {};
    EXPECT_EQ(t.distance(arr + 5, arr), 5);
    EXPECT_EQ(t.destroyOne, nullptr);

    kr::VectorImpl impl(&t);
    int a = 1, b = 2, c = 3;
    impl.appendAndAssignPtr(&a);
    impl.appendAndAssignPtr(&c);
    impl.insertAndAssignPtr(static_cast<char*>(impl.data()) + sizeof(void*), &b);
    ASSERT_EQ(impl.size(), 3);
    int** p = static_cast<int**>(impl.data());
    EXPECT_EQ(*p[0] + 10 * *p[1] + 100 * *p[2], 321);

    kr::vector<int*> vp;
    vp.appendAndAssignPtr(&b);
    EXPECT_EQ(vp[0], &b);
}

TEST_F(VectorTest, ThrowingCopiesLeaveTheVectorAsItWas)
{
    kr::vector<Fragile> v;
    for (int i = 0; i < 8; ++i)
        v.append(Fragile(i));
    Fragile extra(100);
    Fragile::fail = true;
    EXPECT_THROW(v.insert(v.begin() + 3, extra), int);
    EXPECT_THROW(v.append(extra), int);
    EXPECT_THROW(v.impl().insert(v.impl().data(), &extra), int);
    Fragile::fail = false;
    EXPECT_EQ(v.size(), 8);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(v[i].get(), i);
}

struct VectorTestCounted : kr::ReferenceCount {};

TEST_F(VectorTest, CountedHandlesAreCopiedAndReleased)
{
    kr::Reference<VectorTestCounted> n(new VectorTestCounted);
    {
        kr::vector<kr::Reference<VectorTestCounted>> v;
        for (int i = 0; i < 20; ++i)
            v.append(n);
        EXPECT_EQ(n->refs(), 21);
        v.erase(v.begin());
        v.eraseBack();
        EXPECT_EQ(n->refs(), 19);
        kr::vector<kr::Reference<VectorTestCounted>> w(v);
        EXPECT_EQ(n->refs(), 37);
    }
    EXPECT_EQ(n->refs(), 1);
}

}  // namespace
