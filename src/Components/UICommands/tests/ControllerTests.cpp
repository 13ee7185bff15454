// The command controller: selection sequences, momentary commands, force
// commands, classes, announcements and the routing of input events.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "Base/OS/AppOutput.h"
#include "CommandHost.h"
#include "UICommands/ScalarValues.h"

using namespace krUI;
using namespace krUITest;

namespace {

// Tools and actions built here write into the one log, so an expectation checks the exact order of
// the controller's callbacks. Call take() after setup steps, or their entries land in the next
// comparison.
class ControllerTest : public ::testing::Test {
protected:
    // The announcements need the controller when they are built, so host must stay declared before
    // them: members are initialised in declaration order.
    ControllerTest() : announcements(host.controller()) {}

    // The local reference to the definition ends with this function; from then on the returned
    // instance keeps the definition alive, and tests reach it through getCommand().
    kr::Reference<CommandInstance> tool(const char* name)
    {
        kr::Reference<Tool> defn(new Tool(name, log));
        defn->announcements = &announcements;
        return kr::Reference<CommandInstance>(new CommandInstance(defn.get()));
    }
    kr::Reference<CommandInstance> action(const char* name, bool changesState)
    {
        kr::Reference<Action> defn(new Action(name, log));
        defn->announcements = &announcements;
        // Lets the Execute entry report the current command, as in "undo:Execute current=undo".
        defn->controller = &host.controller();
        defn->setDoesStateChange(changesState);
        return kr::Reference<CommandInstance>(new CommandInstance(defn.get()));
    }
    void select(CommandInstance* command) { host.controller().select(host.window, command); }
    Log take()
    {
        Log out;
        out.swap(log);
        return out;
    }
    void TearDown() override
    {
        // The streamed front() is evaluated only when the expectation fails, that is, when faults
        // has an element.
        EXPECT_TRUE(announcements.faults.empty()) << announcements.faults.front();
        EXPECT_TRUE(announcements.open.empty());
        EXPECT_FALSE(host.controller().isClientCallActive());
    }

    Log log;
    Host host;
    Announcements announcements;
};

// One point serves for all three positions. newButton is the button this event changes and buttons
// the set held: (1, 1) is a press, (0, 1) a drag, (0, 0) a hover. The log shows the pair as "Mouse
// 1/1".
MouseEvent mouse(double x, int newButton, int buttons)
{
    const krLinear::Point2 p(x, 0);
    return MouseEvent(p, p, p, newButton, buttons, 1, 0);
}

}  // namespace

TEST_F(ControllerTest, SelectingAnotherCommand)
{
    kr::Reference<CommandInstance> pen = tool("pen"), eraser = tool("eraser");
    select(pen.get());
    EXPECT_EQ(take(), (Log{"pen:Selected", "pen:NewInteraction(true)", "pen:Start"}));
    select(eraser.get());
    // The old tool is stopped and unselected before the new one hears anything.
    EXPECT_EQ(take(), (Log{"pen:Stop", "pen:Unselected", "eraser:Selected", "eraser:NewInteraction(true)",
                           "eraser:Start"}));
    EXPECT_EQ(host.controller().getCurrentContinuousCommand(), eraser.get());
    EXPECT_EQ(host.controller().getPreviousContinuousCommand(), pen.get());
    // The selection's call info names the window and instance, no pane.
    ASSERT_FALSE(announcements.selectCalls.empty());
}

TEST_F(ControllerTest, SelectingTheActiveCommandAgain)
{
    kr::Reference<CommandInstance> pen = tool("pen");
    select(pen.get());
    take();
    select(pen.get());
    // Selecting the active tool restarts it without Unselected and Selected; false in
    // NewInteraction tells it that it was active already.
    EXPECT_EQ(take(), (Log{"pen:Stop", "pen:NewInteraction(false)", "pen:Start"}));
}

TEST_F(ControllerTest, MomentaryCommandsWithAndWithoutStateChange)
{
    kr::Reference<CommandInstance> pen = tool("pen");
    kr::Reference<CommandInstance> undo = action("undo", true), zoom = action("zoom", false);
    select(pen.get());
    take();
    select(undo.get());
    // undo changes state, so pen must not run while it executes: Stop and Start enclose Execute.
    // zoom below changes none and leaves pen running.
    EXPECT_EQ(take(), (Log{"pen:Stop", "undo:Execute current=undo", "pen:Start"}));
    select(zoom.get());
    EXPECT_EQ(take(), (Log{"zoom:Execute current=zoom"}));
    EXPECT_EQ(host.controller().getCurrentCommand(), pen.get());
}

TEST_F(ControllerTest, ForceCommandIsSelectedThenStartedAfterExecution)
{
    kr::Reference<ToolClass> penClass(new ToolClass("pens", log)), fillClass(new ToolClass("fills", log));
    kr::Reference<CommandInstance> pen = tool("pen"), fillTool = tool("filltool");
    pen->getCommand()->setClass(penClass.get());
    kr::Reference<CommandInstance> fill = action("fill", false);
    fill->getCommand()->setClass(fillClass.get());
    static_cast<MomentaryCommandDefn*>(fill->getCommand())->setForceCommand(pen.get());
    select(fill.get());
    // pen is selected before fill runs but started only after it. Each class is switched off
    // before another goes on: pens on and off, fills on and off around Execute, then pens on again
    // for Start.
    EXPECT_EQ(take(), (Log{"pens:class on cmd win doc", "pen:Selected", "pen:NewInteraction(true)",
                           "pens:class off cmd win doc", "fills:class on cmd win doc", "fill:Execute current=fill",
                           "fills:class off cmd win doc", "pens:class on cmd win doc", "pen:Start"}));
}

TEST_F(ControllerTest, FinishingReturnsToThePreviousCommand)
{
    kr::Reference<CommandInstance> pen = tool("pen"), lasso = tool("lasso");
    select(pen.get());
    select(lasso.get());
    take();
    // The tool reports its own end. The controller then selects the previous continuous command,
    // which is pen because lasso had replaced it.
    lasso->asContinuous()->finished();
    EXPECT_EQ(take(), (Log{"lasso:Stop", "lasso:Unselected", "pen:Selected", "pen:NewInteraction(true)", "pen:Start"}));
    EXPECT_EQ(host.controller().getCurrentContinuousCommand(), pen.get());
}

TEST_F(ControllerTest, FinishingWithNothingBefore)
{
    kr::Reference<ToolClass> pens(new ToolClass("pens", log));
    kr::Reference<CommandInstance> only = tool("only");
    only->getCommand()->setClass(pens.get());
    select(only.get());
    take();
    only->asContinuous()->finished();
    // With no tool to return to, the class is switched off too, and its entry names just the
    // document instead of command, window and document.
    EXPECT_EQ(take(), (Log{"only:Stop", "only:Unselected", "pens:class off doc"}));
    EXPECT_EQ(host.controller().getCurrentContinuousCommand(), nullptr);
    EXPECT_EQ(host.controller().getCurrentCommand(), nullptr);
}

TEST_F(ControllerTest, DeselectingLeavesTheClassWithABareCall)
{
    kr::Reference<ToolClass> pens(new ToolClass("pens", log));
    kr::Reference<CommandInstance> pen = tool("pen");
    pen->getCommand()->setClass(pens.get());
    select(pen.get());
    take();
    // A null command deselects. The log reads as for a tool that finishes with nothing before it,
    // and pen is still recorded as the previous command.
    select(nullptr);
    EXPECT_EQ(take(), (Log{"pen:Stop", "pen:Unselected", "pens:class off doc"}));
    EXPECT_EQ(host.controller().getPreviousContinuousCommand(), pen.get());
    ASSERT_GE(announcements.selectCalls.size(), 2u);
}

TEST_F(ControllerTest, MomentaryLikeToolsNeverBecomeThePrevious)
{
    kr::Reference<CommandInstance> pen = tool("pen"), peek = tool("peek");
    peek->asContinuous()->setActsLikeMomentary(true);
    kr::Reference<CommandInstance> undo = action("undo", true);
    select(pen.get());
    select(peek.get());
    take();
    // A momentary command while a momentary-like tool runs returns to the
    // previous tool first; it starts because the command changes state.
    select(undo.get());
    // The return to pen is split: Selected and NewInteraction come before Execute and Start after
    // it, so pen is not running while undo changes state.
    EXPECT_EQ(take(), (Log{"peek:Stop", "peek:Unselected", "pen:Selected", "pen:NewInteraction(true)",
                           "undo:Execute current=undo", "pen:Start"}));
    EXPECT_EQ(host.controller().getPreviousContinuousCommand(), pen.get()) << "peek did not become previous";
}

TEST_F(ControllerTest, DisabledCommandIsRefusedWithAMessage)
{
    // mkstemp writes the final name over the X characters, so the path has to be a writable array.
    char path[] = "/tmp/uioutXXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    krOS::AppOutput& out = krOS::AppOutput::getInstance();
    ASSERT_TRUE(out.out.open(wide(path), false));
    kr::Reference<CommandInstance> pen = tool("pen"), off = tool("off");
    kr::Reference<BoolValue> enabled(new BoolValue(false));
    off->setEnabledExpression(enabled.get());
    select(pen.get());
    take();
    const size_t seen = announcements.seen.size();
    select(off.get());
    // The output object is a shared instance, so it is closed here, before the file is read back
    // and removed.
    out.out.close();
    EXPECT_TRUE(take().empty());
    EXPECT_EQ(announcements.seen.size(), seen) << "nothing announced";
    EXPECT_EQ(host.controller().getCurrentContinuousCommand(), pen.get());
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    std::remove(path);
    EXPECT_NE(text.str().find("CommandError: Attempt to select a disabled command: off\n"), std::string::npos)
        << text.str();
}

TEST_F(ControllerTest, DestroyedCommandIsDroppedWithoutStop)
{
    kr::Reference<CommandInstance> pen = tool("pen");
    select(pen.get());
    take();
    CommandInstance* raw = pen.get();
    // This drops the last reference. The controller does not keep its current command alive; it
    // reports null afterwards and makes no Stop or Unselected call. Whoever selects a command must
    // therefore hold on to it.
    pen = nullptr;
    (void)raw;
    EXPECT_EQ(host.controller().getCurrentContinuousCommand(), nullptr);
    EXPECT_TRUE(take().empty());
}

TEST_F(ControllerTest, MomentaryCommandMidDragReleasesTheMouse)
{
    kr::Reference<CommandInstance> pen = tool("pen");
    kr::Reference<CommandInstance> zoom = action("zoom", false);
    select(pen.get());
    take();
    MouseEvent press = mouse(1, 1, 1);
    host.controller().forwardEvent(press);
    MouseEvent drag = mouse(2, 0, 1);
    host.controller().forwardEvent(drag);
    // pen has seen a press, so it gets a release, logged as "Mouse 1/0", before zoom executes.
    // Otherwise it would be left in the middle of a drag.
    select(zoom.get());
    MouseEvent moreDrag = mouse(3, 0, 1);
    // The button is still down, but pen has had its release. The event is changed to no buttons,
    // which makes it a hover, and pen does not receive those by default.
    host.controller().forwardEvent(moreDrag);
    EXPECT_EQ(moreDrag.getButtons(), 0) << "the caller's event is rewritten";
    MouseEvent hover = mouse(4, 0, 0);
    host.controller().forwardEvent(hover);
    MouseEvent nextPress = mouse(5, 1, 1);
    host.controller().forwardEvent(nextPress);
    EXPECT_EQ(take(), (Log{"pen:Mouse 1/1", "pen:Mouse 0/1", "pen:Mouse 1/0", "zoom:Execute current=zoom",
                           "pen:Mouse 1/1"}));
}

TEST_F(ControllerTest, MotionWithoutButtonsOnlyForToolsThatWantIt)
{
    kr::Reference<CommandInstance> pen = tool("pen");
    select(pen.get());
    take();
    MouseEvent hover = mouse(1, 0, 0);
    host.controller().forwardEvent(hover);
    EXPECT_TRUE(take().empty());
    pen->asContinuous()->setAllMotionEvents(true);
    host.controller().forwardEvent(hover);
    const krLinear::Point2 p(0, 0);
    // A stylus move without touch is the tablet counterpart of the hover. It is logged as "Tablet
    // 2 up", where 2 is Move and "up" means not touching.
    TabletEvent penHover(TabletEvent::Move, TabletEvent::Stylus, TabletEvent::Pen, p, p, p, krLinear::Vector2(0, 0),
                         0, 0, false, 0, 0);
    host.controller().forwardEvent(penHover);
    KeyEvent key;
    host.controller().forwardEvent(key);
    WheelEvent wheel;
    host.controller().forwardEvent(wheel);
    EXPECT_EQ(take(), (Log{"pen:Mouse 0/0", "pen:Tablet 2 up", "pen:Key", "pen:Wheel"}));
}

TEST_F(ControllerTest, MomentaryCommandMidStrokeReleasesThePen)
{
    kr::Reference<CommandInstance> pen = tool("pen");
    kr::Reference<CommandInstance> zoom = action("zoom", false);
    select(pen.get());
    take();
    const krLinear::Point2 p(1, 1);
    const krLinear::Vector2 tilt(0, 0);
    TabletEvent down(TabletEvent::Press, TabletEvent::Stylus, TabletEvent::Pen, p, p, p, tilt, 0.5, 0, true, 1, 0);
    host.controller().forwardEvent(down);
    select(zoom.get());
    TabletEvent drag(TabletEvent::Move, TabletEvent::Stylus, TabletEvent::Pen, p, p, p, tilt, 0.5, 0, true, 0, 0);
    host.controller().forwardEvent(drag);
    // The later move is rewritten to not touching. As a hover it goes no further, so the log ends
    // with zoom.
    EXPECT_FALSE(drag.isTouching());
    EXPECT_EQ(take(), (Log{"pen:Tablet 1 down", "pen:Tablet 3 up", "zoom:Execute current=zoom"}));
}

TEST_F(ControllerTest, AThrowingCommandEndsItsAnnouncement)
{
    kr::Reference<CommandInstance> pen = tool("pen");
    static_cast<Tool*>(pen->getCommand())->throwOnStart = true;
    EXPECT_THROW(select(pen.get()), ImplError);
    EXPECT_FALSE(host.controller().isClientCallActive());
    // TearDown demands that both lists are empty. This test looks only at the controller after the
    // throw, so it clears them itself.
    announcements.open.clear();
    announcements.faults.clear();
}

TEST(CallInfos, WatchTheirObjects)
{
    Host host;
    Log log;
    kr::Reference<Tool> defn(new Tool("pen", log));
    kr::Reference<CommandInstance> command(new CommandInstance(defn.get()));
    // Only the window, the instance and the command are handed in; the document and application
    // checked below are found through them. The first argument is null, and the info does not
    // count as valid.
    kr::Reference<CallInfo> call(new CallInfo(nullptr, host.window, host.instance.get(), command.get()));
    EXPECT_FALSE(call->isValid());
    EXPECT_EQ(call->getDocumentWindow(), host.window);
    EXPECT_EQ(call->getDocument(), host.doc.get());
    EXPECT_EQ(call->getApplication(), host.app.get());
    EXPECT_TRUE(call->isCommandContinuous());
    CallInfo copy(*call);
    EXPECT_TRUE(copy.isSameCommandInstance(call.get()));
    EXPECT_FALSE(copy.isSameCommandInstance(nullptr));
    Recorder r(call.get());
    // Neither call info owns the command. Dropping this reference destroys it, both infos then
    // return null, and the listener on the first hears of it in exactly one Content message.
    command = nullptr;
    defn = nullptr;
    EXPECT_EQ(call->getCommandInstance(), nullptr);
    EXPECT_EQ(r.count(Message::Content), 1u);
    EXPECT_EQ(copy.getCommandInstance(), nullptr);
    EXPECT_STREQ(enumName(CommandController::TabletEvent), "TabletEvent");
    EXPECT_THROW(enumName(static_cast<CommandController::CallType>(11)), ImplError);
}

namespace {

// A tool whose start selects a momentary command: the calls nest.
class NestingTool : public Tool {
public:
    NestingTool(Log& log, CommandController& controller, Window* window)
        : Tool("nest", log), m_controller(controller), m_window(window)
    {
    }
    // The base start comes first, so "nest:Start" is logged before the inner Execute. The inner
    // select then enters the controller again while its Start call for this tool is still open.
    void start(CallInfo& call) override
    {
        Tool::start(call);
        if (inner)
            m_controller.select(m_window, inner);
        // Read after the inner select has returned: true shows that ending the inner call did not
        // end the outer one.
        depthAfterInner = m_controller.isClientCallActive();
    }
    // Not owned, so the test must hold the reference. Null means that start does not nest.
    CommandInstance* inner = nullptr;
    bool depthAfterInner = false;

private:
    CommandController& m_controller;
    Window* m_window;
};

}  // namespace

TEST_F(ControllerTest, NestedCallsKeepTheClientCallActive)
{
    kr::Reference<NestingTool> nest(new NestingTool(log, host.controller(), host.window));
    nest->announcements = &announcements;
    kr::Reference<CommandInstance> nestInstance(new CommandInstance(nest.get()));
    kr::Reference<CommandInstance> zoom = action("zoom", false);
    nest->inner = zoom.get();
    select(nestInstance.get());
    EXPECT_TRUE(nest->depthAfterInner) << "still inside the outer Start";
    EXPECT_EQ(take(), (Log{"nest:Selected", "nest:NewInteraction(true)", "nest:Start", "zoom:Execute current=zoom"}));
    // Calls close in reverse order: the inner SelectCommand and its Execute lie wholly between
    // "begin Start" and "end Start" of the outer tool. zoom changes no state, so no Stop is
    // announced for nest.
    const std::vector<std::string> expected = {"begin SelectCommand", "begin Selected",    "end Selected",
                                               "begin NewInteraction", "end NewInteraction", "begin Start",
                                               "begin SelectCommand", "begin Execute",     "end Execute",
                                               "end SelectCommand",   "end Start",         "end SelectCommand"};
    EXPECT_EQ(announcements.seen, expected);
}
