#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "Base/Utility/Map.h"
#include "Base/Utility/Set.h"

namespace {

using Node = kr::RBTreeImpl::Node;

int keyOf(const kr::map<int, int>& m, const Node* n)
{
    return *static_cast<const int*>(m.impl().keyPtrOfNode(n));
}

TEST(RBTree, FreshTreeIsEmpty)
{
    kr::map<int, int> m;
    EXPECT_EQ(m.impl().begin(), m.impl().end());
    EXPECT_EQ(m.impl().size(), 0);
    EXPECT_EQ(m.impl().root(), nullptr);
    EXPECT_TRUE(m.begin() == m.end());
    EXPECT_EQ(m.find(3), m.end());
    EXPECT_TRUE(m.impl().isValid());
}

TEST(RBTree, ThreeAscendingKeysBalance)
{
    kr::map<int, int> m;
    for (int k : {1, 2, 3})
        m.insert(k, k * 10);
    const Node* r = m.impl().root();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(keyOf(m, r), 2);
    EXPECT_EQ(r->color, kr::RBTreeImpl::Black);
    ASSERT_TRUE(r->left && r->right);
    EXPECT_EQ(keyOf(m, r->left), 1);
    EXPECT_EQ(keyOf(m, r->right), 3);
    EXPECT_EQ(r->left->color, kr::RBTreeImpl::Red);
    EXPECT_EQ(r->right->color, kr::RBTreeImpl::Red);
    // Stepping back from the end reaches the rightmost node.
    EXPECT_EQ(keyOf(m, m.impl().end()->prev()), 3);
    EXPECT_EQ(m.impl().end()->prev()->next(), m.impl().end());
}

TEST(RBTree, UniqueAndNonUniqueInsertion)
{
    kr::RBTreeImpl& t = *new kr::RBTreeImpl(&kr::detail::TreeTypeUtil<int, int, kr::pair<const int, int>,
                                                                   kr::less<int>>::table);
    const int k = 5, v1 = 1, v2 = 2, v3 = 3;
    Node* a = t.insertNodeUnique(&k, &v1);
    EXPECT_EQ(t.insertNodeUnique(&k, &v2), a);
    EXPECT_EQ(t.size(), 1);
    Node* b = t.insertNodeNonUnique(&k, &v2);
    Node* c = t.insertNodeNonUnique(&k, &v3);
    EXPECT_EQ(t.size(), 3);
    // Equal keys keep insertion order.
    EXPECT_EQ(t.begin(), a);
    EXPECT_EQ(a->next(), b);
    EXPECT_EQ(b->next(), c);
    EXPECT_EQ(t.count(&k), 3);
    EXPECT_EQ(t.eraseNodesMatching(&k), 3);
    EXPECT_EQ(t.size(), 0);
    EXPECT_TRUE(t.isValid());
    delete &t;
}

TEST(RBTree, IndexingInsertsADefaultValueOnce)
{
    kr::map<std::string, int> m;
    int& v = m["absent"];
    EXPECT_EQ(v, 0);
    v = 7;
    EXPECT_EQ(&m["absent"], &v);
    EXPECT_EQ(m.size(), 1);
    kr::map<int, std::string> s;
    EXPECT_EQ(s[4], "");
    s[4] = "four";
    EXPECT_EQ(s.find(4)->second, "four");
}

TEST(RBTree, ErasedNodesGoBackToThePool)
{
    kr::map<int, int> m;
    for (int i = 0; i < 25; ++i)
        m.insert(i, i);
    const kr::BlockAllocator& pool = m.impl().pool();
    EXPECT_EQ(pool.numAllocated(), 25);
    EXPECT_EQ(pool.elementsPerBlock(), 10);
    m.erase(3);
    m.erase(m.find(4));
    EXPECT_EQ(pool.numFreed(), 2);
    m.insert(100, 1);
    EXPECT_EQ(pool.numFreed(), 1);
    m.clear();
    EXPECT_EQ(pool.numAllocated(), 0);
    EXPECT_EQ(pool.numFreed(), 25);
}

// Random insertions (plain and hinted) and erasures against the standard
// multimap, checking the tree's invariants all along.
TEST(RBTree, RandomOperationsMatchTheStandardContainers)
{
    std::mt19937 rng(12345);
    kr::multimap<int, int> m;
    std::multimap<int, int> ref;
    kr::map<int, int> u;
    std::map<int, int> uref;
    for (int step = 0; step < 4000; ++step) {
        const int k = static_cast<int>(rng() % 200);
        const int op = static_cast<int>(rng() % 6);
        if (op < 2) {
            m.insert(k, step);
            ref.emplace(k, step);
            u.insert(k, step);
            uref.emplace(k, step);
        } else if (op == 2) {
            // A hint near, at or far from the key.
            auto h = rng() % 2 ? m.lower_bound(static_cast<int>(rng() % 200)) : m.end();
            m.insert(h, kr::pair<const int, int>(k, step));
            ref.emplace(k, step);
            auto uh = u.lower_bound(static_cast<int>(rng() % 200));
            u.insert(uh, kr::pair<const int, int>(k, step));
            uref.emplace(k, step);
        } else if (op == 3) {
            EXPECT_EQ(m.erase(k), static_cast<int>(ref.erase(k)));
            EXPECT_EQ(u.erase(k), static_cast<int>(uref.erase(k)));
        } else if (op == 4 && !m.empty()) {
            auto it = m.lower_bound(k);
            auto rit = ref.lower_bound(k);
            if (it != m.end()) {
                m.erase(it);
                ref.erase(rit);
            }
        } else {
            EXPECT_EQ(m.count(k), static_cast<int>(ref.count(k)));
            EXPECT_EQ(u.contains(k), uref.count(k) == 1);
        }
        if (step % 50 == 0) {
            ASSERT_TRUE(m.impl().isValid()) << step;
            ASSERT_TRUE(u.impl().isValid()) << step;
        }
    }
    ASSERT_TRUE(m.impl().isValid());
    ASSERT_EQ(m.size(), static_cast<int>(ref.size()));
    std::vector<std::pair<int, int>> a, b;
    for (const auto& p : m)
        a.emplace_back(p.first, p.second);
    for (const auto& p : ref)
        b.emplace_back(p.first, p.second);
    // Keys ascending, equal keys in insertion order for the plain inserts.
    for (size_t i = 0; i < a.size(); ++i)
        ASSERT_EQ(a[i].first, b[i].first);
    std::vector<std::pair<int, int>> ua, ub;
    for (const auto& p : u)
        ua.emplace_back(p.first, p.second);
    for (const auto& p : uref)
        ub.emplace_back(p.first, p.second);
    EXPECT_EQ(ua, ub);

    // Backwards iteration sees the same keys.
    std::vector<int> back;
    for (auto it = m.end(); it != m.begin();)
        back.push_back((--it)->first);
    ASSERT_EQ(back.size(), a.size());
    for (size_t i = 0; i < a.size(); ++i)
        EXPECT_EQ(back[i], a[a.size() - 1 - i].first);
}

TEST(RBTree, CopySwapAndMoveKeepContents)
{
    kr::map<std::string, std::string> a{{"b", "2"}, {"a", "1"}, {"c", "3"}};
    kr::map<std::string, std::string> b(a);
    EXPECT_EQ(b.size(), 3);
    EXPECT_TRUE(b.impl().isValid());
    b = *&b;  // self-assignment, on purpose
    EXPECT_EQ(b.size(), 3);
    kr::map<std::string, std::string> empty;
    empty.swap(a);
    EXPECT_EQ(a.size(), 0);
    EXPECT_TRUE(a.impl().isValid());
    EXPECT_TRUE(empty.impl().isValid());
    EXPECT_EQ(empty.begin()->first, "a");
    a["x"] = "y";  // the emptied side still works
    kr::map<std::string, std::string> moved(std::move(empty));
    EXPECT_EQ(moved.size(), 3);
    EXPECT_EQ(empty.size(), 0);
    std::string keys;
    for (const auto& [k, v] : moved)
        keys += k + v;
    EXPECT_EQ(keys, "a1b2c3");
    moved.erase(moved.begin(), moved.end());
    EXPECT_TRUE(moved.empty());
}

struct ByLength {
    bool operator()(const std::string& a, const std::string& b) const { return a.size() < b.size(); }
};

TEST(RBTree, SetsOrderByTheirComparator)
{
    kr::set<std::string, ByLength> s;
    EXPECT_TRUE(s.insert("ccc").second);
    EXPECT_TRUE(s.insert("a").second);
    EXPECT_FALSE(s.insert("b").second);  // same length: equal
    std::string all;
    for (const std::string& x : s)
        all += x;
    EXPECT_EQ(all, "accc");

    kr::multiset<int> ms{3, 1, 3, 2};
    EXPECT_EQ(ms.count(3), 2);
    auto r = ms.equal_range(3);
    int n = 0;
    for (auto it = r.first; it != r.second; ++it)
        ++n;
    EXPECT_EQ(n, 2);
    EXPECT_EQ(*ms.lower_bound(2), 2);
    EXPECT_EQ(ms.upper_bound(3), ms.end());

    kr::set<const char*> names;
    std::string dynamic = "beta";
    names.insert("alpha");
    names.insert(dynamic.c_str());
    EXPECT_TRUE(names.contains("beta"));  // by content, not by address
}

}  // namespace
