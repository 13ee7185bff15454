// One manipulator per selected drawable entity: made once for the entity's
// first item, removed with its last, left out while an ignore token lives.
#include <gtest/gtest.h>

#include "AddIns/CommonModel/Core/Geometry.h"
#include "AddIns/CommonModel/Core/tests/CMTestUtil.h"
#include "AddIns/CommonModel/Display/ManipulatorCreator.h"
#include "AddIns/CommonModel/Display/RootManipulator.h"
#include "Kernel/DataModel/SelectionSet.h"

using namespace epCommonModel;
using cmtest::CMDoc;

namespace {

// The override would hide the base's overload of the same name that takes a selection item, so a
// using-declaration brings it back. Tests call that overload, which reaches the counted one only
// when a manipulator really has to be built.
class CountingCreator : public ManipulatorCreator {
public:
    using ManipulatorCreator::ManipulatorCreator;
    using ManipulatorCreator::createManipulator;
    int made = 0;

protected:
    kr::Reference<epKernel::ManipulatorBase> createManipulator(
        const epKernel::EntityOccurrence<epKernel::Entity>&) override
    {
        ++made;
        return kr::Reference<epKernel::ManipulatorBase>(new Manipulator());
    }
};

// Gives two items on the same entity different identities: items 0 and 1 compare as -1, and equal
// numbers compare as 0. The cast requires that the other sub-item is a Sub too.
class Sub : public epKernel::SelectionSubItem {
public:
    explicit Sub(int i) : index(i) {}
    int compare(const epKernel::SelectionSubItem& other) const override
    {
        return index - static_cast<const Sub&>(other).index;
    }
    int index;
};

// The document is declared first, so its group exists when the point is created and it is
// destroyed after the point and root references.
struct Selected {
    CMDoc d;
    kr::Reference<RootManipulator> root{new RootManipulator()};
    kr::Reference<Point3d> point = Point3d::create(krLinear::Point(1, 2, 3), d.group.get(), 0);

    // The returned reference holds the new item. Tests assign an empty reference over it to end
    // the item, which is how they signal that it is no longer selected.
    kr::Reference<epKernel::SelectionItem> item(epKernel::Entity* e, int sub)
    {
        return kr::Reference<epKernel::SelectionItem>(new epKernel::SelectionItem(
            epKernel::EntityOccurrence<epKernel::Entity>(d.view.get(), e),
            kr::Reference<epKernel::SelectionSubItem>(new Sub(sub))));
    }
};

struct Heard : krRTB::SignalClient {
    int changes = 0;
    void on() { ++changes; }
};

}  // namespace

TEST(ManipulatorCreator, TwoItemsOfOneEntityMakeOneManipulator)
{
    Selected s;
    CountingCreator creator(nullptr, s.root.get());
    Heard heard;
    creator.manipulatorsChanged.connect(&heard, &Heard::on);
    kr::Reference<epKernel::SelectionItem> first = s.item(s.point.get(), 0);
    kr::Reference<epKernel::SelectionItem> second = s.item(s.point.get(), 1);
    Manipulator* m = creator.createManipulator(first.get());
    ASSERT_NE(m, nullptr);
    // The second item joins the manipulator that the first one made. Asking again for the same
    // item must not count twice, since below one release per item is enough to remove the
    // manipulator.
    EXPECT_EQ(creator.createManipulator(second.get()), m);
    EXPECT_EQ(creator.createManipulator(second.get()), m);
    EXPECT_EQ(creator.made, 1);
    EXPECT_EQ(heard.changes, 1);
    EXPECT_EQ(s.root->getNumChildren(), 1);

    // One of the two items goes, so the manipulator must stay; it leaves the root when the other
    // one goes too.
    first = kr::Reference<epKernel::SelectionItem>();
    EXPECT_EQ(creator.getManipulator(s.point.get()), m);
    second = kr::Reference<epKernel::SelectionItem>();
    EXPECT_EQ(creator.getManipulator(s.point.get()), nullptr);
    EXPECT_EQ(s.root->getNumChildren(), 0);
}

TEST(ManipulatorCreator, FollowsTheSelectionSetAndClearsItWhenItGoes)
{
    Selected s;
    kr::Reference<epKernel::SelectionSet> set(new epKernel::SelectionSet());
    {
        CountingCreator creator(set.get(), s.root.get());
        // No call to createManipulator here: the insertion into the set is enough to have one
        // made.
        set->insert(s.item(s.point.get(), 0).get());
        EXPECT_NE(creator.getManipulator(s.point.get()), nullptr);
        EXPECT_EQ(s.root->getNumChildren(), 1);
    }
    // The creator's end empties the set it followed and takes its manipulator off the root.
    EXPECT_TRUE(set->isEmpty());
    EXPECT_EQ(s.root->getNumChildren(), 0);

    // Without manipulators the selection stays.
    {
        // This creator is not given the set, so the insertion below makes nothing and the
        // creator's end leaves the item selected.
        CountingCreator creator(nullptr, s.root.get());
        set->insert(s.item(s.point.get(), 0).get());
    }
    EXPECT_FALSE(set->isEmpty());
}

TEST(ManipulatorCreator, IgnoredEntitiesGetNoManipulatorWhileTheTokenLives)
{
    Selected s;
    CountingCreator creator(nullptr, s.root.get());
    kr::Reference<epKernel::SelectionItem> a = s.item(s.point.get(), 0);
    kr::Reference<epKernel::SelectionItem> b = s.item(s.point.get(), 1);
    creator.createManipulator(a.get());
    creator.createManipulator(b.get());
    // Two items: one call drops one count, the manipulator stays.
    kr::Reference<DontManipThis> token = creator.ignoreThisEnt(s.point.get());
    EXPECT_TRUE(creator.isIgnored(s.point.get()));
    EXPECT_NE(creator.getManipulator(s.point.get()), nullptr);
    // The second call takes the remaining count from 1 to 0, and the manipulator leaves the root
    // even though items a and b are still alive.
    kr::Reference<DontManipThis> again = creator.ignoreThisEnt(s.point.get());
    EXPECT_EQ(creator.getManipulator(s.point.get()), nullptr);
    EXPECT_EQ(s.root->getNumChildren(), 0);
    kr::Reference<epKernel::SelectionItem> c = s.item(s.point.get(), 2);
    // A refused request gives null and does not reach the factory, which is why the final count is
    // 2 and not 3.
    EXPECT_EQ(creator.createManipulator(c.get()), nullptr);
    // The first token to go ends the exclusion.
    token = kr::Reference<DontManipThis>();
    // The token held in "again" is still alive here, so exclusions are not counted per token.
    EXPECT_FALSE(creator.isIgnored(s.point.get()));
    kr::Reference<epKernel::SelectionItem> d = s.item(s.point.get(), 3);
    c = kr::Reference<epKernel::SelectionItem>();
    EXPECT_NE(creator.createManipulator(d.get()), nullptr);
    EXPECT_EQ(creator.made, 2);
}

TEST(ManipulatorCreator, TokensOutlivingTheirCreatorDoNotReachIt)
{
    // The selection outlives both the creator and the token, so the point itself stays valid
    // throughout.
    Selected s;
    kr::Reference<DontManipThis> token;
    {
        CountingCreator creator(nullptr, s.root.get());
        token = creator.ignoreThisEnt(s.point.get());
        EXPECT_EQ(token->getEnt(), s.point.get());
    }
    // The release comes after the creator's end. There is no value to check: the test passes if
    // the token does not touch the destroyed creator.
    token = kr::Reference<DontManipThis>();
}

TEST(ManipulatorCreator, NonDrawablesAndManipulatorsDestroyedElsewhere)
{
    Selected s;
    CountingCreator creator(nullptr, s.root.get());
    // A group is an entity but not a drawable one, so it is turned down before the factory is
    // called.
    kr::Reference<epKernel::SelectionItem> group = s.item(s.d.group.get(), 0);
    EXPECT_EQ(creator.createManipulator(group.get()), nullptr);
    EXPECT_EQ(creator.made, 0);

    kr::Reference<epKernel::SelectionItem> a = s.item(s.point.get(), 0);
    Manipulator* m = creator.createManipulator(a.get());
    ASSERT_NE(m, nullptr);
    // The manipulator is removed through the root, behind the creator's back. The creator has to
    // forget it, or getManipulator would return a dangling pointer, and the item's later release
    // must find nothing left to remove.
    s.root->removeChild(m);
    EXPECT_EQ(creator.getManipulator(s.point.get()), nullptr);
    a = kr::Reference<epKernel::SelectionItem>();
    EXPECT_EQ(creator.made, 1);

    Heard heard;
    creator.canCreatePointManipsChanged.connect(&heard, &Heard::on);
    creator.setCanCreatePointManips(true);
    creator.setCanCreatePointManips(false);
    // Two calls with opposite values are heard once, so a call that sets the value already held
    // has to stay silent.
    EXPECT_EQ(heard.changes, 1);
}
