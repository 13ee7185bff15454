// Walks over entities and entity collections, the cycle check, and the
// evaluation context.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "Kernel/DataModel/EntityCollection.h"
#include "Kernel/DataModel/GraphVisitor.h"
#include "Kernel/DataModel/tests/KernelTestUtil.h"

using namespace epKernel;

namespace {

// Records every visit as (entity, visit type).
class RecordingVisitor : public GraphVisitor {
public:
    // The flag becomes the answer to each entity visit: true lets a walk go into a collection,
    // false keeps it out.
    explicit RecordingVisitor(bool enter) : m_enter(enter) {}
    std::vector<std::pair<Entity*, int>> visits;

    bool apply(Occurrence&, EVisitType, Occurrence*) override { return false; }
    // The four entity overloads share one recorder, so a visit is logged alike whichever of them
    // the walk picks.
    bool apply(Entity& e, EVisitType type, Entity*) override { return record(e, type); }
    bool apply(Instance& e, EVisitType type, Entity*) override { return record(e, type); }
    bool apply(Group& e, EVisitType type, Entity*) override { return record(e, type); }
    bool apply(Document& e, EVisitType type, Entity*) override { return record(e, type); }

private:
    bool record(Entity& e, EVisitType type)
    {
        // Raw pointers are stored, so the visited entities must outlive any use of the list.
        visits.push_back({&e, static_cast<int>(type)});
        return m_enter;
    }
    bool m_enter;
};

}  // namespace

TEST(GraphVisitor, CollectionIsEnteredVisitedAndLeft)
{
    kerneltest::kernelAddIn();
    kr::Reference<EntityCollection> c = EntityCollection::create(nullptr, 0);
    kr::Reference<kerneltest::TestEntity> a(new kerneltest::TestEntity());
    kr::Reference<kerneltest::TestEntity> b(new kerneltest::TestEntity());
    a->setId(3);
    b->setId(5);
    c->addEntity(kr::Reference<Entity>(a.get()));
    c->addEntity(kr::Reference<Entity>(b.get()));

    kr::Reference<RecordingVisitor> walk(new RecordingVisitor(true));
    c->accept(*walk, nullptr);
    // One entry on entering, two members and one on leaving make 4. In the recorded numbers 0 is
    // entering, 2 a member's visit and 1 leaving.
    ASSERT_EQ(walk->visits.size(), 4u);
    // The cast gives the expected pair the same type as the recorded ones, whose first part is an
    // Entity pointer.
    EXPECT_EQ(walk->visits.front(), std::make_pair(static_cast<Entity*>(c.get()), 0));
    EXPECT_EQ(walk->visits[1].second, 2);
    EXPECT_EQ(walk->visits[2].second, 2);
    // Only the members' difference is checked, so the test does not depend on the order in which
    // the collection walks them.
    EXPECT_NE(walk->visits[1].first, walk->visits[2].first);
    EXPECT_EQ(walk->visits.back(), std::make_pair(static_cast<Entity*>(c.get()), 1));

    kr::Reference<RecordingVisitor> refusing(new RecordingVisitor(false));
    c->accept(*refusing, nullptr);
    // A refused entry skips both members, yet the leaving visit still comes: 0, then 1. A visitor
    // that pairs the two can rely on that.
    ASSERT_EQ(refusing->visits.size(), 2u);
    EXPECT_EQ(refusing->visits[0].second, 0);
    EXPECT_EQ(refusing->visits[1].second, 1);
}

TEST(GraphVisitor, CycleCheckFindsTheTargetEnteredAgain)
{
    kerneltest::kernelAddIn();
    kr::Reference<kerneltest::TestGroup> g(new kerneltest::TestGroup());
    kr::Reference<kerneltest::TestEntity> e(new kerneltest::TestEntity());
    kr::Reference<GraphCycleVisitor> check = GraphCycleVisitor::create();
    EXPECT_TRUE(check->doCycleCheck(e.get()));
    EXPECT_TRUE(check->doCycleCheck(g.get()));
    // Connecting a group to itself would enter it again.
    EXPECT_FALSE(check->doConnectionCheck(g.get(), g.get()));
    EXPECT_TRUE(check->cycleFound());
    EXPECT_TRUE(check->doConnectionCheck(g.get(), e.get()));
    // The same visitor found a cycle just before, so this shows that each check starts with the
    // result cleared.
    EXPECT_FALSE(check->cycleFound());
}

TEST(EvaluationContext, AnOccurrenceReplacesTheResolver)
{
    // Made-up addresses serve as markers: the test compares them and never reads through them, so
    // no real occurrence or resolver is needed.
    Occurrence* occurrence = reinterpret_cast<Occurrence*>(0x10);
    OutOfGroupResolver* resolver = reinterpret_cast<OutOfGroupResolver*>(0x20);
    kr::Reference<EvaluationContext> context = EvaluationContext::create(nullptr, resolver);
    EXPECT_EQ(context->getResolver(), resolver);
    *context = occurrence;
    EXPECT_EQ(context->getOccurrence(), occurrence);
    // Assigning the occurrence has to drop the resolver given at creation; one set afterwards is
    // kept, as the last check shows.
    EXPECT_EQ(context->getResolver(), nullptr);
    context->setResolver(resolver);
    EXPECT_EQ(context->getResolver(), resolver);
}
