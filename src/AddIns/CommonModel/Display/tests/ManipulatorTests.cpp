// Routing of events through a view's manipulator tree: hit test at the
// root, interactions along the active chain, double-click filter, hover,
// receive-all-events forwarding, key walk, colours and the update pass.
#include <gtest/gtest.h>

#include "AddIns/CommonModel/Display/Intersection.h"
#include "AddIns/CommonModel/Display/RootManipulator.h"
#include "AddIns/CommonModel/Display/tests/DisplayTestUtil.h"
#include "Kernel/Support/Resources.h"
#include "inputkinds/InputEvents.h"

using namespace epCommonModel;
using namespace epCommonModel::test;

namespace {

using Log = std::vector<std::string>;

// Manipulator that logs what reaches it as "name what" and answers as the test has set it up, so
// one string list shows both the route and the order of calls across a tree.
class LogManip : public Manipulator {
public:
    std::string name;
    Log* log = nullptr;
    // The answer to mouse events. True ends the walk along the chain at this manipulator; keys
    // have their own switch below.
    bool consumes = false;
    bool takesKeys = false;
    double shift = 0;  // placement this manipulator adds along x
    // Placement passed with the latest mouse event, kept so a test can check what the tree
    // accumulated.
    krLinear::AffineMatrix lastMatrix{1.0};
    krUI::Cursor* cursor = nullptr;

    bool manipEvent(CallInfo&, krUI::MouseEvent& e, const krLinear::AffineMatrix& m) override
    {
        lastMatrix = m;
        // Press and release are tested before isButtonDown because a press also has its button
        // down. mouse(1, 1) is a press, mouse(1, 0) a release, mouse(0, 1) a drag and mouse(0, 0)
        // a hover.
        note(std::string(e.isButtonPress() ? "press" : e.isButtonRelease() ? "release" : e.isButtonDown() ? "drag" : "hover"));
        return consumes;
    }
    bool manipEvent(CallInfo& call, krUI::TabletEvent& e, const krLinear::AffineMatrix& m) override
    {
        note("tablet");
        // Passing on to the base form is what produces the mouse entry that follows the tablet
        // entry in the log.
        return Manipulator::manipEvent(call, e, m);
    }
    bool manipEvent(CallInfo&, krUI::KeyEvent&) override
    {
        note("key");
        return takesKeys;
    }
    void handleInteraction(bool on) override { note(on ? "start" : "end"); }
    // Adds its own shift to the matrix it is given, so shifts add up over a chain: 2 on the parent
    // and 5 on the child place the child at 7.
    void accumulateTransform(krLinear::AffineMatrix& m) override
    {
        krLinear::AffineMatrix t(1.0);
        t.translate(shift, 0, 0);
        m = t * m;
    }
    krUI::Cursor* onCursorQuery(CallInfo&) override { return cursor; }
    void handleUpdate(UpdateContext& context) override
    {
        // When the context has no colour to give, the old one stays, so {1, 2, 3, 4} means that no
        // colour was ever received.
        krUtil::Color8 c;
        if (context.color(this, c))
            color = c;
        note("update");
    }
    using Manipulator::createAffordance;
    using Manipulator::setReceivingEvents;
    krUtil::Color8 color{1, 2, 3, 4};

private:
    // Without a log the manipulator works silently. The log is borrowed and must outlive it.
    void note(const std::string& what)
    {
        if (log)
            log->push_back(name + " " + what);
    }
};

// Root that logs and refuses mouse events, so they go on to its children. Its tablet form is not
// overridden, which is why a tablet press shows up as "root press" alone.
class TestRoot : public RootManipulator {
public:
    Log* log = nullptr;
    bool manipEvent(CallInfo&, krUI::MouseEvent& e, const krLinear::AffineMatrix&) override
    {
        if (log)
            log->push_back(std::string("root ") + (e.isButtonPress() ? "press" : e.isButtonRelease() ? "release" : "drag"));
        return false;
    }
    void handleInteraction(bool on) override
    {
        if (log)
            log->push_back(on ? "root start" : "root end");
    }
};

// Builds an event at a fixed place, since the hit is set by hand and not found from the position.
// newButton is the button that changed, buttons the ones now held, clicks the click count.
krUI::MouseEvent mouse(int newButton, int buttons, int clicks = 1)
{
    const krLinear::Point2 p(1, 1);
    return krUI::MouseEvent(p, p, p, newButton, buttons, clicks, 0);
}

// root > a > b, with b pickable through its affordance.
struct Tree {
    // Member order matters here. The world is built from refresh, and manip() hands out the
    // address of log, so both come before their users. Destruction runs backwards, so the log
    // outlives the manipulators held here.
    WorldRefresh refresh{nullptr};
    RecordingWorld world{refresh};
    TestCall call;
    ItemHitTest test;
    Log log;
    kr::Reference<TestRoot> root{new TestRoot()};
    kr::Reference<LogManip> a = manip("a");
    kr::Reference<LogManip> b = manip("b");
    kr::Reference<DrawItem> bItem;

    Tree()
    {
        // The call and the hit test get their world before the affordance is created with that
        // call.
        call.setWorld(&world);
        test.setWorld(&world);
        root->log = &log;
        root->addChild(a.get());
        a->addChild(b.get());
        // This draw item stands for b: handing it to send() means the pointer is on b.
        bItem = b->createAffordance(call, true, DrawItem::eNoEffect, DrawItem::eSlab3);
    }
    kr::Reference<LogManip> manip(const char* name)
    {
        kr::Reference<LogManip> m(new LogManip());
        m->name = name;
        m->log = &log;
        return m;
    }
    // The host's order: hit test, then the root.
    bool send(krUI::MouseEvent e, DrawItem* hit)
    {
        // A null hit means the pointer is on nothing. It is set for each event, so a hit does not
        // carry over from the one before.
        test.item = hit;
        test.event(call, e);
        // The root receives just the call and the event, so the hit test has to have run first.
        return root->event(call, e);
    }
};

}  // namespace

TEST(Manipulator, PressStartsTheChainDeepestFirstAndOffersFromTheRootDown)
{
    Tree t;
    // The press counts as consumed although no manipulator here takes it, since it started an
    // interaction.
    EXPECT_TRUE(t.send(mouse(1, 1), t.bItem.get()));
    EXPECT_TRUE(t.b->isActive());
    EXPECT_EQ(t.log, (Log{"b start", "a start", "root start", "root press", "a press", "b press"}));
    EXPECT_TRUE(t.root->isReceivingEvents() && t.a->isReceivingEvents() && t.b->isReceivingEvents());

    // A drag stops at the first manipulator that takes it.
    t.log.clear();
    // With a taking the drag, b below it must not see it. The null hit in the next line shows that
    // a drag follows the active chain, whatever lies under the pointer.
    t.a->consumes = true;
    EXPECT_TRUE(t.send(mouse(0, 1), nullptr));
    EXPECT_EQ(t.log, (Log{"root drag", "a drag"}));

    // The release ends the interaction along the chain and resets the tree.
    t.log.clear();
    t.a->consumes = false;
    EXPECT_TRUE(t.send(mouse(1, 0), nullptr));
    // The release runs from the root down like the press, and only after it has been delivered do
    // the interactions end, deepest first.
    EXPECT_EQ(t.log, (Log{"root release", "a release", "b release", "b end", "a end", "root end"}));
    // -1 stands for no active child.
    EXPECT_EQ(t.root->getActiveChild(), -1);
    EXPECT_FALSE(t.b->isReceivingEvents());

    // With nothing active a release is not consumed, and a press on
    // nothing neither.
    t.log.clear();
    EXPECT_FALSE(t.send(mouse(1, 0), nullptr));
    EXPECT_FALSE(t.send(mouse(1, 1), nullptr));
    EXPECT_TRUE(t.log.empty());
}

TEST(Manipulator, HoverDrawsActiveWithoutDelivering)
{
    Tree t;
    int cursorMark = 0;
    // The address of a local serves as a cursor that can be told apart from null. It is only
    // compared, so no real cursor is needed.
    t.b->cursor = reinterpret_cast<krUI::Cursor*>(&cursorMark);
    EXPECT_EQ(t.root->manipCursorQuery(t.call, nullptr), nullptr);
    // A hover on a handle reports true although nothing is delivered: the true tells of the hit,
    // and the log stays empty.
    EXPECT_TRUE(t.send(mouse(0, 0), t.bItem.get()));
    EXPECT_TRUE(t.log.empty());
    EXPECT_TRUE(t.b->isDrawnActive());
    EXPECT_TRUE(t.a->isDrawnActive());
    EXPECT_FALSE(t.b->isReceivingEvents());
    // The query returns the cursor of b, the hovered manipulator, where before the hover it gave
    // null.
    EXPECT_EQ(t.root->manipCursorQuery(t.call, nullptr), t.b->cursor);
    // Off it again: the tree goes back to normal.
    EXPECT_FALSE(t.send(mouse(0, 0), nullptr));
    EXPECT_TRUE(t.b->isDrawnNormal());
    EXPECT_EQ(t.root->manipCursorQuery(t.call, nullptr), nullptr);
}

TEST(Manipulator, ADragOnAChainNotReceivingIsSwallowed)
{
    Tree t;
    t.send(mouse(0, 0), t.bItem.get());  // hover: active, not receiving
    // The capture has to start before the send, as the message is printed to standard output while
    // the drag is handled.
    testing::internal::CaptureStdout();
    EXPECT_TRUE(t.send(mouse(0, 1), nullptr));
    // The text is compared exactly, including the space before the line break.
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Manipulator::eventHandler - isReceivingEvents assertion happened...? \n");
    EXPECT_TRUE(t.log.empty());
    EXPECT_TRUE(t.b->isActive());
}

TEST(Manipulator, DoubleClickDeliversOnlyItsFirstClick)
{
    for (bool ignore : {true, false}) {
        // A fresh tree for each setting, so neither the log nor an active chain carries over.
        Tree t;
        t.root->setIgnoreDoubleClick(ignore);
        t.b->consumes = true;
        t.send(mouse(1, 1, 1), t.bItem.get());
        t.send(mouse(1, 0, 1), nullptr);
        // From here the click count is 2. With the filter on, the press, drag and release of the
        // second click are all dropped, not just the press.
        t.send(mouse(1, 1, 2), t.bItem.get());
        t.send(mouse(0, 1, 2), nullptr);
        t.send(mouse(1, 0, 2), nullptr);
        Log delivered;
        // Keeps just the events delivered to b. rfind with position 0 matches at the start of the
        // line only, and the start and end entries are dropped because they mark interactions, not
        // events.
        for (const std::string& line : t.log)
            if (line.rfind("b ", 0) == 0 && line != "b start" && line != "b end")
                delivered.push_back(line);
        if (ignore)
            EXPECT_EQ(delivered, (Log{"b press", "b release"}));
        else
            EXPECT_EQ(delivered, (Log{"b press", "b release", "b press", "b drag", "b release"}));
    }
}

TEST(Manipulator, TabletEventsFollowTheMouseRoute)
{
    Tree t;
    const krLinear::Point2 p(1, 1);
    krUI::TabletEvent press(krUI::TabletEvent::Press, krUI::TabletEvent::Stylus, krUI::TabletEvent::Pen, p, p, p,
                            krLinear::Vector2(0, 0), 1, 0, true, 1, 0);
    t.test.item = t.bItem.get();
    t.test.event(t.call, press);
    // The root is called directly because send() takes mouse events; the two steps keep the same
    // order.
    EXPECT_TRUE(t.root->event(t.call, press));
    // The default tablet form hands the pen on as the mouse.
    EXPECT_EQ(t.log, (Log{"b start", "a start", "root start", "root press", "a tablet", "a press", "b tablet",
                          "b press"}));
}

TEST(Manipulator, WheelAndHiddenOrSuspendedTakeNothing)
{
    Tree t;
    krUI::WheelEvent wheel;
    // b would take whatever it is offered, so a false result shows that the wheel event was not
    // delivered.
    t.b->consumes = true;
    EXPECT_FALSE(t.root->event(t.call, wheel));
    t.send(mouse(1, 1), t.bItem.get());
    // Asked again with b on the active chain, where a mouse event would be taken.
    EXPECT_FALSE(t.root->event(t.call, wheel));
    t.send(mouse(1, 0), nullptr);

    t.log.clear();
    t.root->setSuspend(true);
    // Suspending the root shuts off the whole tree: the press is refused, the cursor query gives
    // null and the update pass does not reach the children.
    EXPECT_FALSE(t.send(mouse(1, 1), t.bItem.get()));
    EXPECT_TRUE(t.log.empty());
    EXPECT_EQ(t.root->manipCursorQuery(t.call, nullptr), nullptr);
    UpdateContext context(t.call);
    t.root->update(context);
    EXPECT_TRUE(t.log.empty());
    t.root->setSuspend(false);
    // A hidden manipulator is no hit.
    t.b->setVisible(false);
    EXPECT_FALSE(t.send(mouse(1, 1), t.bItem.get()));
    // Hiding the manipulator also hides its draw item.
    EXPECT_FALSE(t.bItem->visible());
}

TEST(Manipulator, KeysWalkEveryChildDepthFirst)
{
    Tree t;
    kr::Reference<LogManip> c = t.manip("c");
    t.root->addChild(c.get());
    // Suspending b does not take it out of the key walk, as the expected log shows, unlike the
    // suspended root for mouse events.
    t.b->setSuspend(true);
    krUI::KeyEvent key;
    // Keys need no hit test and no active chain, so the root is called directly. A false result
    // means that everyone was asked and nobody took the key.
    EXPECT_FALSE(t.root->event(t.call, key));
    EXPECT_EQ(t.log, (Log{"a key", "b key", "c key"}));
    t.log.clear();
    t.b->takesKeys = true;
    EXPECT_TRUE(t.root->event(t.call, key));
    // The walk ends at the first taker, so c, which comes after the subtree of a, is not asked.
    EXPECT_EQ(t.log, (Log{"a key", "b key"}));
}

TEST(RootManipulator, AllEventsManipulatorsAreHeldOnceAndForwarded)
{
    Tree t;
    kr::Reference<LogManip> watcher = t.manip("w");
    // Shifts of 5 here and 2 on a let the matrix check below tell a full placement, 7, from one
    // that leaves out the parent.
    watcher->shift = 5;
    t.a->shift = 2;
    // Asked before it has a root: registered when its subtree joins one.
    watcher->receiveAllEvents(true);
    // With no root to register at, the request is only remembered.
    EXPECT_EQ(t.root->numRegistered(), 0);
    t.a->addChild(watcher.get());
    EXPECT_EQ(t.root->numRegistered(), 1);
    // Switching off and then on twice must leave a single entry; a second one would deliver each
    // event twice.
    watcher->receiveAllEvents(false);
    watcher->receiveAllEvents(true);
    watcher->receiveAllEvents(true);
    EXPECT_EQ(t.root->numRegistered(), 1);

    // A hover on nothing still reaches it, placed by its tree.
    EXPECT_FALSE(t.send(mouse(0, 0), nullptr));
    EXPECT_EQ(t.log, Log{"w hover"});
    EXPECT_DOUBLE_EQ(watcher->lastMatrix.getTranslate()[0], 7.0);

    // On the active chain it gets the event once, through the chain.
    t.log.clear();
    watcher->consumes = true;
    // Makes root > a > w the active chain without a press. The log is cleared again afterwards to
    // drop what the activation wrote.
    watcher->activateManip();
    t.log.clear();
    t.send(mouse(0, 1), nullptr);
    // A second "w drag" would mean that the registered list had delivered the event on top of the
    // chain.
    EXPECT_EQ(t.log, (Log{"root drag", "a drag", "w drag"}));

    // Removing the subtree unregisters it; destroying one drops it too.
    t.root->reset();
    t.a->removeChild(watcher.get());
    EXPECT_EQ(t.root->numRegistered(), 0);
    kr::Reference<LogManip> short_lived = t.manip("s");
    t.root->addChild(short_lived.get());
    // This time the manipulator is already below the root, so it registers at once.
    short_lived->receiveAllEvents(true);
    EXPECT_EQ(t.root->numRegistered(), 1);
    // The local reference still keeps the manipulator alive, so it is the removal that unregisters
    // it, not its destruction.
    t.root->removeChild(short_lived.get());
    EXPECT_EQ(t.root->numRegistered(), 0);
}

TEST(Manipulator, ColoursComeFromTheNearestAncestorWithColours)
{
    // The resource manager is shared by the whole program, so these groups sit under a name used
    // by this test alone.
    epSupport::ResourceNode* outer = epSupport::ResourceManager::getInstance().createNode(krString::CString("ui|mtColors|Outer"));
    outer->addType(krString::CString("manip-normal"), new epSupport::ResourceColor(1, 0, 0, 1));
    outer->addType(krString::CString("manip-active"), new epSupport::ResourceColor(0, 1, 0, 1));
    epSupport::ResourceNode* inner =
        epSupport::ResourceManager::getInstance().createNode(krString::CString("ui|mtColors|Outer|Inner"));
    // The inner group defines just the normal colour. Its active colour has to come from the outer
    // group, one step up the path.
    inner->addType(krString::CString("manip-normal"), new epSupport::ResourceColor(0, 0, 1, 1));

    Tree t;
    t.a->setStandardColorResources(krString::CString("ui|mtColors|Outer"));
    t.b->setStandardColorResources(krString::CString("ui|mtColors|Outer|Inner"));
    ASSERT_TRUE(t.b->getStandardColors().valid);
    // Channels go from 0..1 to 0..255, so (0, 0, 1, 1) becomes (0, 0, 255, 255).
    EXPECT_EQ(t.b->getStandardColors().normal, krUtil::Color8(0, 0, 255, 255));
    // A missing colour is found on the ancestors.
    EXPECT_EQ(t.b->getStandardColors().active, krUtil::Color8(0, 255, 0, 255));

    UpdateContext context(t.call);
    t.root->update(context);
    EXPECT_EQ(t.b->color, krUtil::Color8(255, 0, 0, 255));  // a's, not its own
    // Children update from the last to the first; each one after its parent.
    EXPECT_EQ(t.log, (Log{"a update", "b update"}));
    // The update pass clears the modified flags; the follower tests below use it for the same
    // purpose.
    EXPECT_FALSE(t.root->isModified());

    // The hover draws b active, so the next update gives it the active colour, green, instead of
    // the normal red.
    t.send(mouse(0, 0), t.bItem.get());
    t.root->update(context);
    EXPECT_EQ(t.b->color, krUtil::Color8(0, 255, 0, 255));
    EXPECT_EQ(context.getDrawItemState(t.b.get()), DrawItem::eActive);
    t.root->reset();
    EXPECT_EQ(context.getDrawItemState(t.b.get()), DrawItem::eDefaultState);
    // Without a manipulator there is no ancestor to take a colour from, so the lookup reports
    // false.
    EXPECT_FALSE(context.color(nullptr, t.b->color));
}

TEST(ManipFollower, ReportsChangesOfWhatItFollows)
{
    Tree t;
    struct Listener : krRTB::SignalClient {
        std::vector<int> reasons;
        void on(epKernel::ManipulatorBase*, ManipFollower::Reason r) { reasons.push_back(r); }
    } listener;
    kr::Reference<ManipFollower> follower(new ManipFollower(t.a.get()));
    // Connected before follow() is called, because follow() itself reports a first change.
    follower->followChanged.connect(&listener, &Listener::on);
    follower->follow(t.call, t.b.get());
    EXPECT_EQ(follower->followManip(), t.b.get());
    EXPECT_EQ(follower->camera(), &t.call.camera);
    // Everything clean, then the followed one changes, the camera moves and
    // the followed one goes.
    UpdateContext context(t.call);
    t.root->update(context);
    t.b->modified();
    t.call.camera.setWorldToEye(krLinear::Point(0, 0, 0), krLinear::Point(0, 0, 5), krLinear::Normal(0, 1, 0));
    t.call.camera.update();
    // Changes of the followed manipulator or the camera also mark the owner, a, as modified, so it
    // is updated in the next pass.
    EXPECT_TRUE(t.a->isModified());
    // Removing b from the tree ends the following by itself, without a call to removeFollow().
    t.a->removeChild(t.b.get());
    EXPECT_EQ(follower->followManip(), nullptr);
    EXPECT_EQ(follower->camera(), nullptr);
    t.b->modified();
    // The four entries are the call to follow(), the change of b, the camera move and the removal.
    // The last modified() on b adds nothing, since it is no longer followed.
    EXPECT_EQ(listener.reasons, (std::vector<int>{ManipFollower::eFollowModified, ManipFollower::eFollowModified,
                                                  ManipFollower::eCameraModified, ManipFollower::eFollowRemoved}));
}

namespace {

// Records the reports of a follower; reasons[i] and manips[i] belong to the same report. The
// owner's own signal is counted separately.
struct FollowLog : krRTB::SignalClient {
    std::vector<int> reasons;
    std::vector<epKernel::ManipulatorBase*> manips;
    int ownerModified = 0;
    void on(epKernel::ManipulatorBase* m, ManipFollower::Reason r)
    {
        reasons.push_back(r);
        manips.push_back(m);
    }
    void onOwner(epKernel::ManipulatorBase*) { ++ownerModified; }
};

// Changes the view and then updates the camera, which together give a follower one camera report,
// not two.
void moveCamera(TestCall& call, double z)
{
    call.camera.setWorldToEye(krLinear::Point(0, 0, 0), krLinear::Point(0, 0, z), krLinear::Normal(0, 1, 0));
    call.camera.update();
}

}  // namespace

TEST(ManipFollower, StrangersAreIgnoredAndRemovalLeavesItIdle)
{
    Tree t;
    UpdateContext context(t.call);
    // Starts from a clean tree, so the owner's count below comes from follow() alone.
    t.root->update(context);
    FollowLog log;
    kr::Reference<ManipFollower> follower(new ManipFollower(t.a.get()));
    follower->followChanged.connect(&log, &FollowLog::on);
    t.a->sigModified.connect(&log, &FollowLog::onOwner);

    follower->follow(t.call, t.b.get());
    EXPECT_EQ(log.reasons, (std::vector<int>{ManipFollower::eFollowModified}));
    EXPECT_EQ(log.ownerModified, 1);

    t.root->update(context);
    // The signal is b's, but it names the root as the one changed. The follower goes by the
    // manipulator named and ignores it.
    t.b->sigModified.emit(t.root.get());
    EXPECT_EQ(log.reasons.size(), 1u);
    EXPECT_FALSE(t.a->isModified());

    follower->removeFollow();
    EXPECT_EQ(log.reasons, (std::vector<int>{ManipFollower::eFollowModified, ManipFollower::eFollowRemoved}));
    EXPECT_EQ(log.manips.back(), t.b.get());
    // Ending the following is reported to listeners but does not mark the owner as modified.
    EXPECT_FALSE(t.a->isModified());
    EXPECT_EQ(follower->followManip(), nullptr);
    // Idle: neither the camera nor the old manipulator reaches it, and a
    // second removal has nothing to end.
    moveCamera(t.call, 5.0);
    t.b->modified();
    follower->removeFollow();
    // Still the two reports from before: the camera move, the change of b and the second removal
    // added none.
    EXPECT_EQ(log.reasons.size(), 2u);
}

TEST(ManipFollower, FollowingNothingRelaysTheCameraOnce)
{
    Tree t;
    FollowLog log;
    kr::Reference<ManipFollower> follower(new ManipFollower(t.a.get()));
    follower->followChanged.connect(&log, &FollowLog::on);
    // Following null is allowed and still watches the camera of the call.
    follower->follow(t.call, nullptr);
    follower->follow(t.call, nullptr);
    EXPECT_EQ(follower->camera(), &t.call.camera);
    // Drops the reports made by the two follow() calls, so what remains comes from the camera
    // move.
    log.reasons.clear();
    log.manips.clear();
    moveCamera(t.call, 7.0);
    // Following again replaces the camera connection rather than adding one.
    EXPECT_EQ(log.reasons, (std::vector<int>{ManipFollower::eCameraModified}));
    // A camera report carries the followed manipulator, which is null here.
    EXPECT_EQ(log.manips, (std::vector<epKernel::ManipulatorBase*>{nullptr}));
}
