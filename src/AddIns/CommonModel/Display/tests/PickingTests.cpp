// Picking and event delivery: the hit test drops hits on hidden items and
// on transparent texels, the enable stack never empties, events reach the
// overload of their kind with the call context, and the dispatch offers an
// event to hit handlers nearest first.
#include <gtest/gtest.h>

#include "AddIns/CommonModel/Display/EventHandler.h"
#include "AddIns/CommonModel/Display/Intersection.h"
#include "AddIns/CommonModel/Display/tests/DisplayTestUtil.h"

using namespace epCommonModel;
using namespace epCommonModel::test;

namespace {

// Feeds scripted hits through the hit test and checks which survive, then who receives an event.
// ListTest stands in for the geometry: its intersect() reports the hits a test has listed, and the
// base class filters them during event(). That call also records the test and its world in the
// shared call context, where IntersectionDispatch finds them, so event() on the test has to run
// before event() on the dispatch. TestHandler objects share one log, which makes the order of
// delivery across handlers visible.
class TestHandler : public IntersectionHandler {
public:
    std::string name;
    // Not owned; null means nothing is logged, while lastCall is still recorded.
    std::vector<std::string>* log = nullptr;
    bool takes = false;
    bool routedThroughRoot = false;
    CallInfo* lastCall = nullptr;

    bool isRoutedThroughRoot() const override { return routedThroughRoot; }
    bool event(CallInfo& call, krUI::MouseEvent&) override { return note(call, "mouse"); }
    bool event(CallInfo& call, krUI::KeyEvent&) override { return note(call, "key"); }
    // Goes straight to the base answer and bypasses note(), so a wheel event leaves no log entry
    // and ignores takes.
    bool event(CallInfo& call, krUI::WheelEvent& e) override { return EventHandler::event(call, e); }
    bool event(CallInfo& call, krUI::TabletEvent& e) override { return EventHandler::event(call, e); }

private:
    bool note(CallInfo& call, const char* kind)
    {
        lastCall = &call;
        if (log)
            log->push_back(name + " " + kind);
        return takes;
    }
};

kr::Reference<TestHandler> handler(const std::string& name, std::vector<std::string>* log = nullptr)
{
    kr::Reference<TestHandler> h(new TestHandler());
    h->name = name;
    h->log = log;
    return h;
}

// Holds raw pointers and keeps nothing alive. Once an item or handler has been released, the list
// must be refilled before event() runs again.
struct Hit {
    DrawItem* item;
    IntersectionHandler* handler;
    Intersection::PrimitiveType primitive;
    float u, v;
};

class ListTest : public IntersectionTest {
public:
    std::vector<Hit> hits;
    int intersectCalls = 0;

    // intersect() appends, so without this emptying, hits from an earlier event would be counted
    // again, as in the loop over the texel cases.
    void clearResults() override { results() = kr::list<Intersection>(); }
    void intersect(CallInfo&, const krLinear::Point2&) override
    {
        ++intersectCalls;
        float distance = 1.0f;
        for (const Hit& h : hits) {
            Intersection hit;
            hit.drawItem(h.item);
            hit.handler(h.handler);
            hit.primitive(h.primitive, 0, h.u, h.v);
            // Post-increment gives the listed hits distances 1, 2, 3 and so on, so the order in
            // hits is the order from near to far.
            hit.distance(distance++);
            results().push_back(hit);
        }
    }
};

// Member order matters: world is built on refresh, so refresh has to be constructed first and
// destroyed last.
struct PickScene {
    WorldRefresh refresh{nullptr};
    RecordingWorld world{refresh};
    TestCall call;
    ListTest test;
    krUI::MouseEvent press{krLinear::Point2(4, 5), krLinear::Point2(4, 5), krLinear::Point2(4, 5), 1, 1, 1, 0};

    PickScene() { test.setWorld(&world); }
    // The caller has to hold the returned reference, since hits store the bare pointer. A null
    // handler is allowed and gives an item that can be hit but has nobody to notify.
    kr::Reference<DrawItem> item(IntersectionHandler* h)
    {
        return kr::Reference<DrawItem>(new DrawItem(world, h, DrawItem::eNoEffect, DrawItem::eSlab3));
    }
};

}  // namespace

// With two texels per side, each covers 0.5 in u and v. The front hit at (0.1, 0.1) lands in the
// clear one and is dropped, so the item behind, at distance 2, becomes the nearest.
TEST(IntersectionTest, ClicksFallThroughTransparentTexels)
{
    PickScene s;
    kr::Reference<TestHandler> front = handler("image");
    kr::Reference<TestHandler> back = handler("behind");
    kr::Reference<DrawItem> imageItem = s.item(front.get());
    kr::Reference<DrawItem> behind = s.item(back.get());
    // Top-left texel clear, the others opaque.
    kr::Reference<krImage::Image> image = alphaImage(2, 2, {0, 255, 255, 255});
    imageItem->image(image.get(), DrawItem::eMinification1, DrawItem::eMagnification1);

    s.test.hits = {{imageItem.get(), front.get(), Intersection::eMeshFace, 0.1f, 0.1f},
                   {behind.get(), back.get(), Intersection::eMeshFace, 0.5f, 0.5f}};
    s.test.event(s.call, s.press);
    EXPECT_EQ(s.call.intersectionTest(), &s.test);
    EXPECT_EQ(s.call.worldPointer(), &s.world);
    EXPECT_EQ(s.test.eventPosition(), krLinear::Point2(4, 5));
    ASSERT_NE(s.test.nearestResult(), nullptr);
    EXPECT_EQ(s.test.nearestResult()->handler(), back.get());

    const struct {
        float u, v;
        Intersection::PrimitiveType primitive;
        bool kept;
    } cases[] = {
        {0.9f, 0.1f, Intersection::eMeshFace, true},   // opaque texel
        {0.1f, 0.9f, Intersection::eMeshFace, true},   // opaque texel, second row
        {0.0f, 0.0f, Intersection::eMeshFace, false},  // the clear texel's corner
        {0.1f, 0.1f, Intersection::eLine, true},       // only faces carry texture coordinates
        {1.0f, 1.0f, Intersection::eMeshFace, true},   // the far corner stays in the last texel
        {1.5f, 0.5f, Intersection::eMeshFace, true},   // the host's coordinates out of range name no texel
        {0.5f, -3.0f, Intersection::eMeshFace, true},
    };
    // One hit per case, so the result count is 1 or 0. At u = 1.0 the product 1.0 * 2 = 2 lies one
    // past the last column, yet the hit must count as column 1, whereas 1.5 is outside the image
    // and is kept without a texel lookup.
    for (const auto& c : cases) {
        s.test.hits = {{imageItem.get(), front.get(), c.primitive, c.u, c.v}};
        s.test.event(s.call, s.press);
        EXPECT_EQ(s.test.resultsNearToFar().size(), c.kept ? 1 : 0) << c.u << ", " << c.v;
    }
}

// Two filters act at different times: visibility when the event is processed, which leaves 2 of 3
// hits, and destruction when the results are read.
TEST(IntersectionTest, HiddenAndDestroyedItemsAreNoHits)
{
    PickScene s;
    kr::Reference<DrawItem> hidden = s.item(nullptr);
    kr::Reference<DrawItem> near = s.item(nullptr);
    kr::Reference<DrawItem> far = s.item(nullptr);
    hidden->visible(false);
    s.test.hits = {{hidden.get(), nullptr, Intersection::eMeshFace, 0, 0},
                   {near.get(), nullptr, Intersection::eMeshFace, 0, 0},
                   {far.get(), nullptr, Intersection::eLine, 0, 0}};
    s.test.event(s.call, s.press);
    EXPECT_EQ(s.test.resultsNearToFar().size(), 2);
    // Releasing the item is enough to make its hit disappear, with no new event. The results must
    // therefore follow items without owning them, and the next living one moves up to nearest.
    near = kr::Reference<DrawItem>();
    ASSERT_NE(s.test.nearestResult(), nullptr);
    EXPECT_EQ(s.test.nearestResult()->drawItem(), far.get());
    far = kr::Reference<DrawItem>();
    EXPECT_EQ(s.test.nearestResult(), nullptr);
    EXPECT_TRUE(s.test.resultsNearToFar().empty());
}

// The top entry alone decides, not a combination of all: with false below and true on top the test
// is enabled, and popping that true exposes the false. Popping at depth 1 changes nothing.
TEST(IntersectionTest, EnableStackKeepsItsBottom)
{
    PickScene s;
    EXPECT_TRUE(s.test.enabled());
    s.test.popEnable();
    s.test.popEnable();
    EXPECT_EQ(s.test.enableDepth(), 1);
    EXPECT_TRUE(s.test.enabled());

    s.test.pushEnable(false);
    s.test.pushEnable(true);
    EXPECT_TRUE(s.test.enabled());
    s.test.popEnable();
    EXPECT_FALSE(s.test.enabled());
    kr::Reference<DrawItem> item = s.item(nullptr);
    s.test.hits = {{item.get(), nullptr, Intersection::eLine, 0, 0}};
    s.test.event(s.call, s.press);
    // A disabled test skips the geometry query altogether instead of discarding its hits
    // afterwards.
    EXPECT_EQ(s.test.intersectCalls, 0);
    EXPECT_TRUE(s.test.resultsNearToFar().empty());

    // The stack is three deep here, with two false entries above the bottom; the reset drops both
    // at once.
    s.test.pushEnable(false);
    s.test.resetEnable();
    EXPECT_EQ(s.test.enableDepth(), 1);
    EXPECT_TRUE(s.test.enabled());
    s.test.event(s.call, s.press);
    EXPECT_EQ(s.test.intersectCalls, 1);
}

TEST(EventHandler, DispatchCarriesTheCallToTheOverloadOfTheKind)
{
    std::vector<std::string> log;
    kr::Reference<TestHandler> h = handler("h", &log);
    TestCall call;
    krUI::MouseEvent mouse;
    krUI::KeyEvent key;
    krUI::WheelEvent wheel;
    // With takes set, a false answer further down cannot have come from note().
    h->takes = true;
    EXPECT_TRUE(h->dispatch(call, mouse));
    EXPECT_EQ(h->lastCall, &call);
    EXPECT_TRUE(h->dispatch(call, key));
    // No overload of its own for the wheel: the base answers false.
    EXPECT_FALSE(h->dispatch(call, wheel));
    EXPECT_EQ(log, (std::vector<std::string>{"h mouse", "h key"}));
    // Outside a dispatch there is no call context to hand on.
    log.clear();
    // Enters through the toolkit's own interface, which passes no CallInfo. The context of the
    // earlier dispatches must not linger, so the event is refused before it reaches an overload.
    EXPECT_FALSE(static_cast<krUI::Handler&>(*h).handle(mouse));
    EXPECT_TRUE(log.empty());
}

// Expected walk over the five hits: the root-routed handler is skipped although it is nearest and
// would accept, the item without a handler is passed over, a declines, b accepts, and c is not
// asked.
TEST(IntersectionDispatch, OffersEventsToHitHandlersNearestFirst)
{
    PickScene s;
    std::vector<std::string> log;
    kr::Reference<TestHandler> root = handler("manipulator", &log);
    root->routedThroughRoot = true;
    root->takes = true;
    kr::Reference<TestHandler> a = handler("a", &log);
    kr::Reference<TestHandler> b = handler("b", &log);
    kr::Reference<TestHandler> c = handler("c", &log);
    b->takes = true;
    kr::Reference<DrawItem> items[] = {s.item(root.get()), s.item(nullptr), s.item(a.get()), s.item(b.get()),
                                       s.item(c.get())};
    s.test.hits = {{items[0].get(), root.get(), Intersection::eLine, 0, 0},
                   {items[1].get(), nullptr, Intersection::eLine, 0, 0},
                   {items[2].get(), a.get(), Intersection::eLine, 0, 0},
                   {items[3].get(), b.get(), Intersection::eLine, 0, 0},
                   {items[4].get(), c.get(), Intersection::eLine, 0, 0}};
    s.test.event(s.call, s.press);

    IntersectionDispatch dispatch;
    // Delivery is off until asked for.
    EXPECT_FALSE(dispatch.event(s.call, s.press));
    // The dispatch registers itself in the call even while its delivery is switched off.
    EXPECT_EQ(s.call.intersectionDispatchPointer(), &dispatch);
    EXPECT_TRUE(log.empty());
    dispatch.dispatch(true);
    EXPECT_TRUE(dispatch.event(s.call, s.press));
    EXPECT_EQ(log, (std::vector<std::string>{"a mouse", "b mouse"}));

    // The focused handler alone hears the event.
    log.clear();
    // c lies behind b and was not reached before. Focus bypasses the hit order, and the result is
    // c's own answer, which is false because its takes is unset.
    dispatch.focus(c.get());
    EXPECT_FALSE(dispatch.event(s.call, s.press));
    EXPECT_EQ(log, std::vector<std::string>{"c mouse"});

    // A disabled test delivers nothing.
    log.clear();
    // Focus still rests on c, so this shows that the enable state outranks focus.
    s.test.pushEnable(false);
    EXPECT_FALSE(dispatch.event(s.call, s.press));
    EXPECT_TRUE(log.empty());
}

namespace {

struct FocusLog : krRTB::SignalClient {
    std::vector<std::string> log;
    // The downcast holds because the tests using this log focus nothing but TestHandler objects.
    void gained(IntersectionHandler* h) { log.push_back("gained " + static_cast<TestHandler*>(h)->name); }
    void lost(IntersectionHandler* h) { log.push_back("lost " + static_cast<TestHandler*>(h)->name); }
};

}  // namespace

// Four focus calls give four entries: the repeated a is silent, moving to b reports the loss
// before the gain, and null reports a loss alone.
TEST(IntersectionDispatch, FocusChangesAreSignalled)
{
    IntersectionDispatch dispatch;
    FocusLog focus;
    dispatch.focusGained.connect(&focus, &FocusLog::gained);
    dispatch.focusLost.connect(&focus, &FocusLog::lost);
    kr::Reference<TestHandler> a = handler("a");
    kr::Reference<TestHandler> b = handler("b");
    dispatch.focus(a.get());
    dispatch.focus(a.get());
    dispatch.focus(b.get());
    dispatch.focus(nullptr);
    EXPECT_EQ(focus.log, (std::vector<std::string>{"gained a", "lost a", "gained b", "lost b"}));
    // A destroyed handler loses the focus with it.
    dispatch.focus(a.get());
    a = kr::Reference<TestHandler>();
    EXPECT_EQ(dispatch.focus(), nullptr);
}

namespace {

class Drawable : public IDrawable {
public:
    Shader* getShader() const override { return nullptr; }
    bool isBoundingBoxExcluded() const override { return false; }
};

}  // namespace

// The link must not change the reference count, even when set twice, and must turn null when the
// handler dies.
TEST(IDrawable, FollowsItsHandlerWithoutCountingIt)
{
    kr::Reference<TestHandler> h = handler("h");
    const int32_t refs = h->refs();
    Drawable d;
    EXPECT_EQ(d.handler(), nullptr);
    d.handler(h.get());
    d.handler(h.get());
    EXPECT_EQ(h->refs(), refs);
    // Copy construction and assignment each need a link of their own; a plainly copied pointer
    // would dangle once h is released below.
    Drawable copy(d);
    Drawable assigned;
    assigned = d;
    EXPECT_EQ(copy.handler(), h.get());
    EXPECT_EQ(assigned.handler(), h.get());
    h = kr::Reference<TestHandler>();
    EXPECT_EQ(d.handler(), nullptr);
    EXPECT_EQ(copy.handler(), nullptr);
    EXPECT_EQ(assigned.handler(), nullptr);
    // A drawable whose handler has died must still accept a new one.
    kr::Reference<TestHandler> next = handler("next");
    d.handler(next.get());
    EXPECT_EQ(d.handler(), next.get());
    d.handler(nullptr);
    EXPECT_EQ(d.handler(), nullptr);
}
