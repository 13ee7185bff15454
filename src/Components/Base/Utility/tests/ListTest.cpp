#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "Base/Utility/List.h"

namespace {

template <class T>
std::vector<T> items(const kr::list<T>& l)
{
    return std::vector<T>(l.begin(), l.end());
}

struct Keyed {
    int key;
    int tag;
    bool operator==(const Keyed& o) const { return key == o.key; }
};

TEST(List, AppendPrependInsertAndIterateBothWays)
{
    kr::list<std::string> l;
    EXPECT_TRUE(l.empty());
    EXPECT_EQ(l.impl().begin(), l.impl().end());
    l.append("b");
    l.prepend("a");
    l.append("d");
    auto it = l.begin();
    ++it;
    ++it;
    l.insert(it, "c");
    EXPECT_EQ(items(l), (std::vector<std::string>{"a", "b", "c", "d"}));
    EXPECT_EQ(l.size(), 4);
    std::vector<std::string> back;
    for (auto b = l.end(); b != l.begin();)
        back.push_back(*--b);
    EXPECT_EQ(back, (std::vector<std::string>{"d", "c", "b", "a"}));
    EXPECT_EQ(l.front(), "a");
    EXPECT_EQ(l.back(), "d");
}

TEST(List, UniqueKeepsTheLastOfEachRun)
{
    kr::list<Keyed> l;
    const int keys[] = {1, 1, 2, 2, 2, 1};
    for (int i = 0; i < 6; ++i)
        l.append(Keyed{keys[i], i + 1});
    l.unique();
    std::vector<int> tags;
    for (const Keyed& k : l)
        tags.push_back(k.tag);
    EXPECT_EQ(tags, (std::vector<int>{2, 5, 6}));
    EXPECT_EQ(l.size(), 3);
}

TEST(List, EraseRangesValuesAndEnds)
{
    kr::list<int> l{1, 2, 3, 2, 4, 2};
    EXPECT_EQ(l.remove(2), 3);
    EXPECT_EQ(items(l), (std::vector<int>{1, 3, 4}));
    // The value may be one of the list's own elements.
    kr::list<int> m{5, 6, 5, 5};
    EXPECT_EQ(m.remove(m.front()), 3);
    EXPECT_EQ(items(m), (std::vector<int>{6}));

    auto whole = l.erase(l.begin(), l.end());
    EXPECT_EQ(whole, l.end());
    EXPECT_TRUE(l.empty());
    l = {7, 8, 9};
    l.eraseFront();
    l.eraseBack();
    EXPECT_EQ(items(l), (std::vector<int>{8}));
    EXPECT_NE(l.find(8), l.end());
    EXPECT_EQ(l.find(7), l.end());
}

TEST(List, SortIsStable)
{
    kr::list<Keyed> l;
    const int keys[] = {3, 1, 2, 1, 3, 2, 1, 0, 3, 2, 2, 1};
    for (int i = 0; i < 12; ++i)
        l.append(Keyed{keys[i], i});
    l.sort([](const Keyed& a, const Keyed& b) { return a.key < b.key; });
    std::vector<int> order;
    for (const Keyed& k : l)
        order.push_back(k.tag);
    EXPECT_EQ(order, (std::vector<int>{7, 1, 3, 6, 11, 2, 5, 9, 10, 0, 4, 8}));

    kr::list<Keyed> same;
    for (int i = 0; i < 40; ++i)
        same.append(Keyed{4, i});
    same.sort([](const Keyed& a, const Keyed& b) { return a.key < b.key; });
    int expect = 0;
    for (const Keyed& k : same)
        EXPECT_EQ(k.tag, expect++);

    kr::list<int> big;
    for (int i = 0; i < 1000; ++i)
        big.append((i * 7919) % 1000);
    big.sort();
    int prev = -1;
    for (int v : big) {
        EXPECT_EQ(v, prev + 1);
        prev = v;
    }
    EXPECT_EQ(big.size(), 1000);
}

TEST(List, SpliceMovesNodesAndCorrectsSizes)
{
    kr::list<int> a{1, 2, 3};
    kr::list<int> b{10, 20, 30, 40};
    const int* addr = &*b.begin();
    a.splice(a.end(), b, b.begin());
    EXPECT_EQ(&a.back(), addr);  // the node itself moved
    EXPECT_EQ(a.size(), 4);
    EXPECT_EQ(b.size(), 3);
    auto first = b.begin();
    auto last = b.end();
    --last;
    a.splice(a.begin(), b, first, last);
    EXPECT_EQ(items(a), (std::vector<int>{20, 30, 1, 2, 3, 10}));
    EXPECT_EQ(items(b), (std::vector<int>{40}));
    a.splice(a.end(), b);
    EXPECT_TRUE(b.empty());
    EXPECT_EQ(b.size(), 0);
    EXPECT_EQ(a.size(), 7);
    a.reverse();
    EXPECT_EQ(items(a), (std::vector<int>{40, 10, 3, 2, 1, 30, 20}));
}

TEST(List, CopyAssignSwapAndMerge)
{
    kr::list<std::string> a{"x", "y", "z"};
    kr::list<std::string> b{"1"};
    b = a;
    EXPECT_EQ(items(b), items(a));
    b = *&b;  // self-assignment, on purpose
    EXPECT_EQ(b.size(), 3);
    const std::string arr[] = {"p", "q"};
    b.assign(arr, arr + 2);
    EXPECT_EQ(items(b), (std::vector<std::string>{"p", "q"}));
    kr::list<std::string> empty;
    empty.swap(b);
    EXPECT_TRUE(b.empty());
    EXPECT_EQ(b.impl().begin(), b.impl().end());
    EXPECT_EQ(items(empty), (std::vector<std::string>{"p", "q"}));
    b.append("still usable");
    EXPECT_EQ(b.size(), 1);

    // Inserting a list's own range into itself copies it once.
    kr::list<int> self{1, 2};
    self.insert(self.end(), self.begin(), self.end());
    EXPECT_EQ(items(self), (std::vector<int>{1, 2, 1, 2}));

    kr::list<int> m1{1, 3, 5}, m2{2, 3, 6};
    m1.merge(m2);
    EXPECT_EQ(items(m1), (std::vector<int>{1, 2, 3, 3, 5, 6}));
    EXPECT_TRUE(m2.empty());
    EXPECT_EQ(m1.size(), 6);
}

TEST(List, PointerElementsAndRawImpl)
{
    kr::list<int*> l;
    int a = 1, b = 2;
    l.appendAndAssignPtr(&a);
    l.appendAndAssignPtr(&b);
    EXPECT_EQ(*l.front() + *l.back(), 3);
    kr::ListImpl& impl = l.impl();
    kr::ListImpl::Node* n = impl.begin();
    kr::ListImpl::Node* following = impl.unlink(n);
    EXPECT_EQ(impl.size(), 1);
    EXPECT_EQ(*static_cast<int**>(impl.elementPtr(following)), &b);
    // An unlinked node is the caller's; its element is a plain pointer.
    EXPECT_EQ(*static_cast<int**>(impl.elementPtr(n)), &a);
    std::free(n);
}

}  // namespace
