// Handlers of document file events by priority, and the entities redrawn
// once after a read.
#include <gtest/gtest.h>

#include <vector>

#include "Kernel/DataModel/Entity.h"
#include "Kernel/Persistence/PFEvents.h"

using namespace epKernel;

namespace pfeventtest {

// Reduces the entries to their handlers, in stored order, so that one comparison checks both the
// members and their order.
std::vector<IUtilPFEventHandler*> order(const PFEventObject& o)
{
    std::vector<IUtilPFEventHandler*> v;
    for (const PFEventObject::Entry& e : o.getHandlers())
        v.push_back(e.handler);
    return v;
}

// Notes each kind of change before passing it on to Entity, which lets the test count redraws.
class RedrawnEntity : public Entity {
public:
    void modified(EModificationType kind, Entity* member) override
    {
        kinds.push_back(kind);
        Entity::modified(kind, member);
    }
    std::vector<int> kinds;
};

}  // namespace pfeventtest

using namespace pfeventtest;

TEST(PFEvents, HandlersRunByDescendingPriorityInConnectionOrder)
{
    // The handlers are declared before the connector and so outlive it; they are told apart by
    // address alone.
    IUtilPFEventHandler low, firstHigh, secondHigh;
    IPFEventConnector c;
    EXPECT_TRUE(c.connect(&low, EPFEventPriority(1)));
    EXPECT_TRUE(c.connect(&firstHigh, EPFEventPriority(5)));
    EXPECT_TRUE(IPFEventConnector::connect(c, &secondHigh, EPFEventPriority(5)));
    EXPECT_EQ(order(c.getEventObject()), (std::vector<IUtilPFEventHandler*>{&firstHigh, &secondHigh, &low}));
    // A handler that is already connected is refused even under another priority, and its entry is
    // not doubled: the list stays at three.
    EXPECT_FALSE(c.connect(&low, EPFEventPriority(9)));
    EXPECT_EQ(c.getEventObject().getHandlers().size(), 3u);

    // A copy shares the list; either may go first.
    {
        PFEventObject copy = c.getEventObject();
        IPFEventConnector::disconnect(copy, &firstHigh);
    }
    EXPECT_EQ(order(c.getEventObject()), (std::vector<IUtilPFEventHandler*>{&secondHigh, &low}));
    c.disconnectAll();
    EXPECT_TRUE(c.getEventObject().getHandlers().empty());

    IPFEventContext context(nullptr);
    EXPECT_FALSE(context.isCancelled());
    EXPECT_FALSE(context.isHandled());
    EXPECT_EQ(context.getTiming(), 0);
}

TEST(PFEvents, EntitiesPushedDuringAReadRedrawOnce)
{
    kr::Reference<RedrawnEntity> e(new RedrawnEntity());
    // Two pushes of one entity and a null push must end in a single eAppearance change.
    pfPushSceneUpdater(e.get());
    pfPushSceneUpdater(e.get());
    pfPushSceneUpdater(nullptr);
    pfUpdateScene();
    EXPECT_EQ(e->kinds, std::vector<int>{Entity::eAppearance});
    // The first update used up what was pushed, so this one changes nothing, and the manager no
    // longer exists afterwards.
    pfUpdateScene();
    EXPECT_EQ(e->kinds.size(), 1u);
    EXPECT_FALSE(PFSceneUpdaterManager::exists());
}
