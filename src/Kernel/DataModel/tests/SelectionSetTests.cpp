// Selection sets: items of entities seen through occurrences, their order
// and equivalence, change signals, set algebra and clean-up when a
// selected entity is destroyed.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Kernel/DataModel/Group.h"
#include "Kernel/DataModel/Occurrence.h"
#include "Kernel/DataModel/SelectionSet.h"
#include "Kernel/DataModel/tests/KernelTestUtil.h"
#include "Kernel/ExtensionSystem/Application.h"

using namespace epKernel;

namespace selectiontest {

class IndexSubItem : public SelectionSubItem {
public:
    explicit IndexSubItem(int index) : m_index(index) {}
    int compare(const SelectionSubItem& other) const override
    {
        return m_index - static_cast<const IndexSubItem&>(other).m_index;
    }

private:
    int m_index;
};

struct SelectionHeard : krRTB::SignalClient {
    void onChanged(const SelectionItems& added, const SelectionItems& removed)
    {
        calls.push_back({added.size(), removed.size()});
        for (const auto& r : removed)
            removedItems.push_back(r.get());
    }
    std::vector<std::pair<int, int>> calls;
    std::vector<SelectionItem*> removedItems;
};

// top shows `shared` twice; shared holds the entities x, y and z.
struct Picked {
    Picked()
    {
        kerneltest::kernelAddIn();
        document = Document::create(0);
        top = Group::create(document.get(), 0);
        shared = Group::create(document.get(), 0);
        document->setDefaultGroup(top->getId());
        first = Instance::create(top.get(), 0).get();
        EXPECT_TRUE(first->setGroup(shared.get()));
        second = Instance::create(top.get(), 0).get();
        EXPECT_TRUE(second->setGroup(shared.get()));
        for (Entity** e : {&x, &y, &z}) {
            kr::Reference<Entity> made(new kerneltest::TestEntity());
            EXPECT_TRUE(shared->addEntity(made, true));
            *e = made.get();
        }
        root = Application::instance().createOccurrenceRoot(top.get());
        viaFirst = root->getChild(first);
        viaSecond = root->getChild(second);
        set->sigChanged.connect(&heard, &SelectionHeard::onChanged);
    }
    ~Picked() { resetActiveOccurrenceRoot(nullptr); }
    kr::Reference<SelectionItem> item(Entity* e, Occurrence* o = nullptr, int sub = -1) const
    {
        kr::Reference<SelectionSubItem> s;
        if (sub >= 0)
            s = kr::Reference<SelectionSubItem>(new IndexSubItem(sub));
        return kr::Reference<SelectionItem>(new SelectionItem(EntityOccurrence<Entity>(o ? o : viaFirst, e), s));
    }
    kr::Reference<Document> document;
    kr::Reference<Group> top, shared;
    Instance* first;
    Instance* second;
    Entity* x;
    Entity* y;
    Entity* z;
    kr::Reference<OccurrenceRoot> root;
    Occurrence* viaFirst = nullptr;
    Occurrence* viaSecond = nullptr;
    kr::Reference<SelectionSet> set{new SelectionSet()};
    SelectionHeard heard;
};

std::vector<Entity*> entitiesOf(const SelectionSet& set)
{
    std::vector<Entity*> out;
    for (SelectionSet::Iterator it = set.getIterator(); it.valid(); it.next())
        out.push_back((*it)->getEntityOcc().getEntityPointer());
    return out;
}

std::vector<Entity*> sorted(std::vector<Entity*> v)
{
    std::sort(v.begin(), v.end(), std::less<Entity*>());
    return v;
}

}  // namespace selectiontest

using namespace selectiontest;

TEST(SelectionSets, EachViewRootMakesItsOwnEmptySet)
{
    Picked p;
    ASSERT_NE(p.root->getSelectionSet(), nullptr);
    EXPECT_TRUE(p.root->getSelectionSet()->isEmpty());
}

TEST(SelectionSets, AnEquivalentItemIsKeptOnceAndAnnouncedOnce)
{
    Picked p;
    kr::Reference<SelectionItem> a = p.item(p.x);
    kr::Reference<SelectionItem> again = p.item(p.x);
    p.set->insert(a.get());
    p.set->insert(again.get());
    p.set->insert(nullptr);
    EXPECT_EQ(p.set->getNumItems(), 1);
    EXPECT_EQ(p.heard.calls, (std::vector<std::pair<int, int>>{{1, 0}}));
    EXPECT_TRUE(p.set->itemExisted(again.get()));
    EXPECT_TRUE(p.set->itemExisted(EntityOccurrence<Entity>(p.viaFirst, p.x)));
    EXPECT_FALSE(p.set->itemExisted(EntityOccurrence<Entity>(p.viaSecond, p.x)));
    EXPECT_FALSE(p.set->itemExisted(EntityOccurrence<Entity>()));

    // Removing through an equivalent item takes the stored one out.
    p.set->remove(again.get());
    p.set->remove(again.get());
    EXPECT_TRUE(p.set->isEmpty());
    EXPECT_EQ(p.heard.calls.size(), 2u);
}

TEST(SelectionSets, WholeEntityAndSubItemsAreSeparateItems)
{
    Picked p;
    kr::Reference<SelectionItem> part2 = p.item(p.x, nullptr, 2);
    kr::Reference<SelectionItem> whole = p.item(p.x);
    kr::Reference<SelectionItem> part1 = p.item(p.x, nullptr, 1);
    for (auto* i : {part2.get(), whole.get(), part1.get()})
        p.set->insert(i);
    EXPECT_EQ(p.set->getNumItems(), 3);
    EntityOccurrence<Entity> handle(p.viaFirst, p.x);
    EXPECT_EQ(p.set->findItem(handle), whole.get());
    IndexSubItem two(2), three(3);
    EXPECT_EQ(p.set->findItem(handle, &two), part2.get());
    EXPECT_EQ(p.set->findItem(handle, &three), nullptr);
    // The whole entity sorts before its parts, the parts by their order.
    SelectionSet::Iterator it = p.set->getIterator();
    EXPECT_EQ(*it, whole.get());
    it.next();
    EXPECT_EQ(*it, part1.get());
}

TEST(SelectionSets, SuppressionSilencesUntilClear)
{
    Picked p;
    p.set->setSigChangedSuppressed(true);
    p.set->insert(p.item(p.x).get());
    EXPECT_EQ(p.set->getNumItems(), 1);
    EXPECT_TRUE(p.heard.calls.empty());
    p.set->clear();
    EXPECT_TRUE(p.heard.calls.empty());
    EXPECT_FALSE(p.set->isSigChangedSuppressed());

    // Clearing an empty set sends nothing but still ends a suppression.
    p.set->setSigChangedSuppressed(true);
    p.set->clear();
    EXPECT_FALSE(p.set->isSigChangedSuppressed());
    EXPECT_TRUE(p.heard.calls.empty());

    p.set->insert(p.item(p.x).get());
    p.set->insert(p.item(p.y).get());
    p.set->clear();
    EXPECT_EQ(p.heard.calls, (std::vector<std::pair<int, int>>{{1, 0}, {1, 0}, {0, 2}}));
}

TEST(SelectionSets, DestroyingAnEntityRemovesEachOfItsItemsWithASignalEach)
{
    Picked p;
    kr::Reference<SelectionItem> one = p.item(p.x, p.viaFirst);
    kr::Reference<SelectionItem> two = p.item(p.x, p.viaSecond);
    p.set->insert(one.get());
    p.set->insert(two.get());
    p.set->insert(p.item(p.y).get());
    ASSERT_EQ(p.set->getNumItems(), 3);
    p.heard.calls.clear();

    ASSERT_TRUE(p.shared->removeEntity(p.x));
    EXPECT_EQ(entitiesOf(*p.set), std::vector<Entity*>{p.y});
    EXPECT_EQ(p.heard.calls, (std::vector<std::pair<int, int>>{{0, 1}, {0, 1}}));
    std::vector<SelectionItem*> gone = p.heard.removedItems;
    std::sort(gone.begin(), gone.end());
    std::vector<SelectionItem*> expected{one.get(), two.get()};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(gone, expected);
}

TEST(SelectionSets, RemovingOneItemKeepsTheEntitysOtherItemsCleanedUp)
{
    Picked p;
    kr::Reference<SelectionItem> one = p.item(p.x, p.viaFirst);
    kr::Reference<SelectionItem> two = p.item(p.x, p.viaSecond);
    kr::Reference<SelectionItem> part = p.item(p.x, p.viaFirst, 4);
    for (auto* i : {one.get(), two.get(), part.get()})
        p.set->insert(i);
    p.set->remove(one.get());
    p.heard.calls.clear();

    ASSERT_TRUE(p.shared->removeEntity(p.x));
    EXPECT_TRUE(p.set->isEmpty());
    EXPECT_EQ(p.heard.calls, (std::vector<std::pair<int, int>>{{0, 1}, {0, 1}}));
}

TEST(SelectionSets, SetAlgebraMergesInOrderKeepingTheFirstSetsItems)
{
    Picked p;
    kr::Reference<SelectionSet> a(new SelectionSet()), b(new SelectionSet());
    kr::Reference<SelectionItem> yOfA = p.item(p.y);
    a->insert(p.item(p.x).get());
    a->insert(yOfA.get());
    b->insert(p.item(p.y).get());
    b->insert(p.item(p.z).get());

    struct Case {
        const char* name;
        void (SelectionSet::*op)(const SelectionSet&, const SelectionSet&);
        std::vector<Entity*> expected;
    };
    const Case cases[] = {
        {"union", &SelectionSet::unionOf, {p.x, p.y, p.z}},
        {"intersection", &SelectionSet::intersectionOf, {p.y}},
        {"difference", &SelectionSet::differenceOf, {p.x, p.z}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        p.set->clear();
        p.heard.calls.clear();
        ((*p.set).*c.op)(*a, *b);
        EXPECT_EQ(sorted(entitiesOf(*p.set)), sorted(c.expected));
        ASSERT_EQ(p.heard.calls.size(), 1u);
        EXPECT_EQ(p.heard.calls[0], std::make_pair(static_cast<int>(c.expected.size()), 0));
        if (SelectionItem* y = p.set->findItem(EntityOccurrence<Entity>(p.viaFirst, p.y))) {
            EXPECT_EQ(y, yOfA.get());
        }
    }
    // A merge that changes nothing still announces itself, with empty sets.
    p.heard.calls.clear();
    p.set->differenceOf(*a, *b);
    EXPECT_EQ(p.heard.calls, (std::vector<std::pair<int, int>>{{0, 0}}));
    // The merged set follows destruction like any other.
    ASSERT_TRUE(p.shared->removeEntity(p.z));
    EXPECT_EQ(entitiesOf(*p.set), std::vector<Entity*>{p.x});
}

TEST(SelectionSets, AssignmentAndSwapAnnounceWhatEachSideGainedAndLost)
{
    Picked p;
    kr::Reference<SelectionSet> other(new SelectionSet());
    SelectionHeard otherHeard;
    other->sigChanged.connect(&otherHeard, &SelectionHeard::onChanged);
    kr::Reference<SelectionItem> x = p.item(p.x), y = p.item(p.y);
    p.set->insert(x.get());
    other->insert(x.get());
    other->insert(y.get());
    EXPECT_FALSE(p.set->equivalent(*other));
    p.heard.calls.clear();
    otherHeard.calls.clear();

    p.set->swap(*other);
    EXPECT_EQ(p.set->getNumItems(), 2);
    EXPECT_EQ(other->getNumItems(), 1);
    EXPECT_EQ(otherHeard.calls, (std::vector<std::pair<int, int>>{{0, 1}}));
    EXPECT_EQ(p.heard.calls, (std::vector<std::pair<int, int>>{{1, 0}}));

    p.heard.calls.clear();
    *p.set = *other;
    EXPECT_TRUE(p.set->equivalent(*other));
    EXPECT_EQ(p.heard.calls, (std::vector<std::pair<int, int>>{{0, 1}}));
    // The same items again: an announcement with two empty sets.
    *p.set = *other;
    EXPECT_EQ(p.heard.calls.back(), std::make_pair(0, 0));
    // Swapped items stay watched: y's destruction reaches its new set.
    *p.set = *other;
    p.set->swap(*other);
    other->insert(y.get());
    ASSERT_TRUE(p.shared->removeEntity(p.y));
    EXPECT_EQ(other->getNumItems(), 1);
}
