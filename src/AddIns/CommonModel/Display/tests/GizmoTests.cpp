// Gizmos turn raw position events into interactions and drags, holding the
// dispatch's focus while the pointer is over them or a drag runs.
#include <gtest/gtest.h>

#include "AddIns/CommonModel/Display/Gizmo.h"
#include "AddIns/CommonModel/Display/Intersection.h"
#include "AddIns/CommonModel/Display/tests/DisplayTestUtil.h"
#include "GeometryDefinitions/Viewport.h"
#include "inputkinds/InputEvents.h"

using namespace epCommonModel;
using namespace epCommonModel::test;

namespace {

using Log = std::vector<std::string>;

// Drives gizmos with made-up mouse events and checks which callbacks run, in what order, and who
// holds the focus afterwards. An event first goes through a hit test that hits the chosen item or
// nothing, then through the dispatch, which passes it to the gizmo set as the item's handler.
// Focus persists from one event to the next, so the sequence of sends matters and each test starts
// from a new scene.
class LogGizmo : public Gizmo {
public:
    Log log;
    bool onBeginInteraction(CallInfo&, krUI::PositionEvent&) override { return note("begin"); }
    bool onBeginDrag(CallInfo&, krUI::PositionEvent&) override { return note("beginDrag"); }
    bool onDrag(CallInfo&, krUI::PositionEvent&) override { return note("drag"); }
    bool onEndDrag(CallInfo&, krUI::PositionEvent&) override { return note("endDrag"); }
    bool onEndInteraction(CallInfo&, krUI::PositionEvent&) override { return note("end"); }

private:
    // Returning true marks the event as handled, which is what send passes back.
    bool note(const char* what)
    {
        log.push_back(what);
        return true;
    }
};

class PointCall : public TestCall {
public:
    // The base class answers with the origin for any event; drags need the real position to have a
    // start and a span.
    void getEventPosition(krLinear::Point2& out, krUI::PositionEvent* e) override { out = e->getLocalXY(); }
};

struct GizmoScene {
    WorldRefresh refresh{nullptr};
    RecordingWorld world{refresh};
    PointCall call;
    ItemHitTest test;
    IntersectionDispatch dispatch;
    kr::Reference<LogGizmo> gizmo{new LogGizmo()};
    kr::Reference<DrawItem> item;

    GizmoScene()
    {
        call.setWorld(&world);
        test.setWorld(&world);
        dispatch.dispatch(true);
        // The gizmo is the item's handler, and the hit test copies that handler into its hit.
        item = kr::Reference<DrawItem>(new DrawItem(world, gizmo.get(), DrawItem::eNoEffect, DrawItem::eSlab3));
        // Looking down on the canvas; one viewport unit per world unit.
        call.camera.setWorldToEye(krLinear::Point(0, 0, 0), krLinear::Point(0, 0, 10), krLinear::Normal(0, 1, 0));
    }
    bool send(int newButton, int buttons, double x, bool over)
    {
        const krLinear::Point2 p(x, 0);
        krUI::MouseEvent e(p, p, p, newButton, buttons, 1, 0);
        test.item = over ? item.get() : nullptr;
        // The hit test has to run first: the dispatch is to act on this event's hit, not look for
        // one itself.
        test.event(call, e);
        return dispatch.event(call, e);
    }
};

}  // namespace

TEST(Gizmo, NotDraggableOnlyBeginsAndEndsInteraction)
{
    GizmoScene s;
    EXPECT_TRUE(s.send(0, 0, 1, true));
    EXPECT_EQ(s.dispatch.focus(), s.gizmo.get());
    // Press, move and release over the gizmo add nothing to the log while it is not draggable.
    s.send(1, 1, 1, true);
    s.send(0, 1, 2, true);
    s.send(1, 0, 2, true);
    // Leaving is still handled by the gizmo, which ends the interaction and gives up the focus.
    EXPECT_TRUE(s.send(0, 0, 3, false));
    EXPECT_EQ(s.gizmo->log, (Log{"begin", "end"}));
    EXPECT_EQ(s.dispatch.focus(), nullptr);
}

TEST(Gizmo, ReleaseOutsideEndsTheDragThenTheInteraction)
{
    for (bool allEvents : {false, true}) {
        GizmoScene s;
        s.gizmo->setDraggable(true);
        if (allEvents)
            s.gizmo->setReceiveAllEvents(s.dispatch, true);
        s.send(0, 0, 1, true);
        s.send(1, 1, 1, true);
        EXPECT_TRUE(s.gizmo->isDragging());
        // Dragged off the gizmo: still dragging, focus kept.
        s.send(0, 1, 4, false);
        EXPECT_EQ(s.dispatch.focus(), s.gizmo.get());
        // One release off the gizmo causes two callbacks, and the drag has to end before the
        // interaction that contains it.
        s.send(1, 0, 6, false);
        EXPECT_EQ(s.gizmo->log, (Log{"begin", "beginDrag", "drag", "endDrag", "end"})) << allEvents;
        EXPECT_FALSE(s.gizmo->isDragging());
        // A gizmo that receives all events keeps the focus even after its interaction ends.
        EXPECT_EQ(s.dispatch.focus(), allEvents ? s.gizmo.get() : nullptr);
        EXPECT_EQ(s.gizmo->screenSpaceDragStart(), krLinear::Point2(1, 0));
        // Start and span can be read after the drag: from x = 1 to 6 is 5.
        EXPECT_DOUBLE_EQ(s.gizmo->screenSpaceDragSpan()[0], 5.0);
    }
}

TEST(SampleGizmo, ColoursItsStateAndFollowsTheDrag)
{
    GizmoScene s;
    kr::Reference<SampleGizmo> sample(new SampleGizmo(s.call));
    DrawItem* item = sample->drawItem();
    EXPECT_EQ(item->color(), krUtil::Color(0, 0, 1, 1));
    // Makes send hit the sample's own item, so events reach the sample instead of the logging
    // gizmo.
    s.item = kr::Reference<DrawItem>(item);
    s.send(0, 0, 0, true);
    EXPECT_EQ(item->color(), krUtil::Color(0.3f, 0.1f, 1, 1));
    s.send(1, 1, 0, true);
    EXPECT_EQ(item->color(), krUtil::Color(1, 0, 0, 1));
    s.send(0, 1, 0, true);
    s.send(1, 0, 0, true);
    // The release happens over the item, so the colour returns to the hover one and not yet to
    // idle blue.
    EXPECT_EQ(item->color(), krUtil::Color(0.3f, 0.1f, 1, 1));
    s.send(0, 0, 0, false);
    EXPECT_EQ(item->color(), krUtil::Color(0, 0, 1, 1));
    // The scene outlives sample; letting go here keeps it from holding the item after its gizmo is
    // gone.
    s.item = kr::Reference<DrawItem>();
}
