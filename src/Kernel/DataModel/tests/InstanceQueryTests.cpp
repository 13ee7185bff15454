/*
 * Checks findRootOwners and findInstancePath on a small chain of groups linked by instances. The
 * stub groups answer from plain lists that each test may rewrite, so a test can pose shapes such
 * as double showings or cycles without real bindings.
 */
#include <gtest/gtest.h>

#include "KernelTestUtil.h"

using namespace epKernel;

namespace {

class ShapeGroup : public kerneltest::TestGroup {
public:
    std::vector<Instance*> contains;
    std::vector<Instance*> shownBy;
    bool root = false;

    int getAllInstances(kr::vector<Instance*>& out) const override
    {
        // Appends without clearing, so the returned size also counts whatever the caller's vector
        // already held.
        for (Instance* i : contains)
            out.append(i);
        return out.size();
    }
    int getAllInstancedBy(kr::vector<Instance*>& out) const override
    {
        for (Instance* i : shownBy)
            out.append(i);
        return out.size();
    }
    bool isRootGroup() const override { return root; }
};

// root (a root group) holds instance i1 showing g1; g1 holds i2 showing g2;
// g2 holds the target instance t.
struct Structure {
    kr::Reference<ShapeGroup> root{new ShapeGroup()}, g1{new ShapeGroup()}, g2{new ShapeGroup()};
    // stray gets neither owner nor group, so it serves as a candidate that no path reaches.
    kr::Reference<Instance> i1{new Instance()}, i2{new Instance()}, t{new Instance()}, stray{new Instance()};
    Structure()
    {
        root->root = true;
        i1->setOwner(root.get());
        i2->setOwner(g1.get());
        t->setOwner(g2.get());
        root->contains = {i1.get()};
        g1->contains = {i2.get()};
        g2->contains = {t.get()};
        g1->shownBy = {i1.get()};
        g2->shownBy = {i2.get()};
        // Bound for real: the queries follow the instances' own bindings.
        EXPECT_TRUE(i1->setGroup(g1.get()));
        EXPECT_TRUE(i2->setGroup(g2.get()));
    }
};

}  // namespace

TEST(InstanceQueries, RootOwners)
{
    Structure s;
    kr::vector<Group*> result;
    EXPECT_EQ(findRootOwners(nullptr, result), -1);
    EXPECT_EQ(findRootOwners(s.root.get(), result), 0);  // nothing shows it
    EXPECT_EQ(findRootOwners(s.g2.get(), result), 1);
    EXPECT_EQ(result[0], s.root.get());
    // Shown twice from the root: listed once per path.
    s.g1->shownBy = {s.i1.get(), s.i1.get()};
    // The vector still holds the earlier hit, yet the count is 2, not 3: g2 leads through i2 to
    // g1, then through i1 twice to root.
    EXPECT_EQ(findRootOwners(s.g2.get(), result), 2);
}

TEST(InstanceQueries, InstancePath)
{
    Structure s;
    kr::vector<Instance*> candidates, path;
    EXPECT_EQ(findInstancePath(nullptr, candidates, path), -1);
    candidates.append(nullptr);
    candidates.append(s.stray.get());
    candidates.append(s.i1.get());
    // i1 sits at index 2, behind a null and an unrelated entry that must be passed over.
    EXPECT_EQ(findInstancePath(s.t.get(), candidates, path), 2);
    ASSERT_EQ(path.size(), 3);
    EXPECT_EQ(path[0], s.t.get());
    EXPECT_EQ(path[1], s.i2.get());
    EXPECT_EQ(path[2], s.i1.get());

    kr::vector<Instance*> self;
    self.append(s.t.get());
    EXPECT_EQ(findInstancePath(s.t.get(), self, path), 0);
    ASSERT_EQ(path.size(), 1);
    EXPECT_EQ(path[0], s.t.get());

    kr::vector<Instance*> none;
    none.append(s.stray.get());
    // A failed search also empties the path left by the previous call.
    EXPECT_EQ(findInstancePath(s.t.get(), none, path), -1);
    EXPECT_EQ(path.size(), 0);

    // A cycle of groups ends the search.
    s.g2->contains = {s.i1.get()};
    // g2 now lists i1, which shows g1, whose i2 shows g2 again; t is no longer listed.
    EXPECT_EQ(findInstancePath(s.t.get(), candidates, path), -1);
}
