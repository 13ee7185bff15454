/*
 * Drives an illustration page through the toolkit's command controller, for a script or for a
 * program that delivers its own events. A page is opened or adopted first, because the tool and
 * command factories are made over its document and view and are registered anew for the next page.
 * An event goes to the pane, the selected command instance hands it back to the driver, and the
 * driver passes it to a pen stroke, to the running session tool or to the key handler. One-shot
 * commands take the same road: selecting their instance runs them. The controller's callbacks
 * return nothing, so outcomes are left in the shared state as a flag and a reason, reset before an
 * event is routed and read after it.
 */
#include "ToolDriver.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <new>
#include <sstream>

#include "AddIns/Illustration/DocumentModel/PageRefinement.h"
#include "AddIns/CommonModel/Constraints/KCurveOperator.h"
#include "AddIns/CommonModel/Core/NurbsCurve.h"
#include "AddIns/CommonModel/Core/ParametricDomain.h"
#include "AddIns/CommonModel/Core/Polyline2d.h"
#include "AddIns/CommonModel/Fills/CurveSegments.h"
#include "AddIns/Illustration/BrushesAndPresets/Brushes.h"
#include "AddIns/Illustration/BrushesAndPresets/BuiltInBrush.h"
#include "AddIns/Illustration/CurveTools/KCurveCombineContext.h"
#include "AddIns/Illustration/CurveTools/KCurveILStrokeContext.h"
#include "AddIns/Illustration/CurveTools/KCurveZoneContext.h"
#include "AddIns/Illustration/CurveTools/VectorSelectContext.h"
#include "AddIns/Illustration/DocumentModel/Canvas.h"
#include "AddIns/Illustration/DocumentModel/Illustration.h"
#include "AddIns/Illustration/DocumentModel/IllustrationAddIn.h"
#include "AddIns/Illustration/DocumentModel/IllustrationPending.h"
#include "AddIns/Illustration/DocumentModel/ItemCopiedData.h"
#include "AddIns/Illustration/DocumentModel/Layer.h"
#include "AddIns/Illustration/DocumentModel/Image.h"
#include "AddIns/Illustration/DocumentModel/LayerGroup.h"
#include "AddIns/Illustration/DocumentModel/LayerGroupItem.h"
#include "AddIns/Illustration/DocumentModel/MaskImage.h"
#include "AddIns/Illustration/DocumentModel/PaintLayer.h"
#include "AddIns/Illustration/DocumentModel/RootLayerGroup.h"
#include "AddIns/Illustration/Tools/CanvasContexts.h"
#include "AddIns/Illustration/Tools/ClipboardContexts.h"
#include "AddIns/Illustration/Tools/ContentContexts.h"
#include "AddIns/Illustration/Tools/EffectContexts.h"
#include "AddIns/Illustration/Tools/ImportContext.h"
#include "AddIns/Illustration/Tools/LayerContexts.h"
#include "AddIns/Illustration/Tools/SelectionContexts.h"
#include "AddIns/Illustration/Tools/StrokeContext.h"
#include "AddIns/Illustration/VectorContent/VectorLayer.h"
#include "AddIns/Illustration/VectorContent/VectorStroke.h"
#include "Base/Utility/Intern.h"
#include "EffectCommands.h"
#include "CurveSessions.h"
#include "GuideCurves.h"
#include "HeadlessPane.h"
#include "PanePicture.h"
#include "HostKernel.h"
#include "Kernel/DataModel/Group.h"
#include "Kernel/DataModel/GroupCopiedData.h"
#include "Kernel/DataModel/Occurrence.h"
#include "Kernel/DataModel/SelectionSet.h"
#include "Kernel/ExtensionSystem/Application.h"
#include "Kernel/Persistence/FileFilter.h"
#include "Kernel/Transactions/OperationContext.h"
#include "Kernel/Transactions/TransactionManager.h"
#include "Kernel/Transactions/Transactions.h"
#include "LayerCommands.h"
#include "LayerPen.h"
#include "RasterEngine/ImageGraph/ilTileIter.h"
#include "RasterEngine/ImageGraph/ilImage.h"
#include "RasterEngine/PagedImages/SmartImgPage.h"
#include "RasterEngine/PagedImages/ilSmartImage.h"
#include "SessionTools.h"
#include "UICommands/Application.h"
#include "UICommands/CommandController.h"
#include "UICommands/Commands.h"
#include "UICommands/Document.h"
#include "UICommands/Errors.h"
#include "UICommands/Window.h"
#include "Widgets/InteractivePane.h"
#include "inputkinds/KeyNames.h"

namespace krHost {

using epIllustration::Illustration;
using epIllustration::LayerGroup;
using epIllustration::LayerGroupItem;

namespace {

// The three parts of a stroke, the same for tablet and mouse. PenCommand picks the phase from the
// event, and ToolDriver::pen takes it as a plain int: a press makes the tool, a move feeds it and
// a release commits it.
enum PenPhase { ePenPress, ePenMove, ePenRelease };

} // namespace

// What the driver keeps between events. The command classes are nested here and hold only the
// driver, so they reach the page through this state at the moment they run and not through
// pointers of their own. Members are destroyed in the reverse of their order here, which makes the
// order of declaration part of the behaviour.
struct ToolDriver::State {
    class Tool;
    class PenCommand;
    class SessionCommand;
    class Command;

    // The page and the view made over it. registerTools copies plain pointers out of these two
    // into its factories, so replacing them has to be followed by registering again.
    kr::Reference<Illustration> document;
    kr::Reference<epKernel::OccurrenceRoot> view;
    // The headless road: the toolkit's application (the process's own when
    // there is one), a document instance, its window and the pane in it.
    kr::Reference<krUI::Application> application;
    kr::Reference<krUI::Document> uiDocument;
    kr::Reference<krUI::DocumentInstance> instance;
    // Made together with the pane in window() and handed to it there. The state keeps a plain
    // pointer and does not delete it.
    krUI::DocumentWindow* window = nullptr;
    kr::Reference<HeadlessPane> pane;
    // What the headless pane draws of the page, when asked to draw it.
    std::unique_ptr<PanePicture> picture;
    // The tools' and commands' commands by name, made at their first use.
    std::map<std::string, kr::Reference<krUI::CommandInstance>> tools;
    // Kept apart from the tools, so a command and a tool may carry the same name without sharing
    // an instance.
    std::map<std::string, kr::Reference<krUI::CommandInstance>> commands;
    // Points at an instance held by the tools map. Entries of that map are not erased while the
    // driver lives, so the pointer stays good when the page is replaced.
    krUI::CommandInstance* selected = nullptr;
    // The pen tool the pointer goes back to when a running tool ends.
    std::string pen = "paint";
    // A tool chosen that could not start: it stays chosen, its presses
    // start it where it now can, else say why; none paints.
    std::string refused;
    // The running tool's command, while it runs.
    krUI::CommandInstance* session = nullptr;
    // Set from an accepted press until its release. While it is set, choosing a tool and running a
    // command are refused, and a second press is too.
    std::unique_ptr<PenTool> stroke;
    // What the last routed event or command came to.
    bool ok = true;
    // Empty whenever ok is true, because result() clears it on success.
    std::string why;
    // The controller calls a command without arguments of the driver's kind, so
    // ToolDriver::command leaves them here just before it selects the instance and clears them
    // right after.
    std::vector<std::string> args;
    // Last: it goes before the view it hangs its handles on.
    std::unique_ptr<SessionHost> sessions;

    // Leaves an outcome for the caller further up the stack: provide, route and command read it
    // once the controller has returned. A success clears the reason, so an old message cannot be
    // reported with a later event.
    void result(bool done, const std::string& reason)
    {
        ok = done;
        why = done ? std::string() : reason;
    }
};

// A tool of the driver as a command of the controller: every motion
// reaches it, none merged.
class ToolDriver::State::Tool : public krUI::ContinuousCommandDefn {
public:
    Tool(ToolDriver& driver, const std::string& name)
        : krUI::ContinuousCommandDefn(krString::CString(name.c_str())), m_driver(driver)
    {
        setCompressMotionEvents(false);
        setAllMotionEvents(true);
    }
    // Both kinds of tool send their keys to the driver, which decides between the running tool and
    // the page's own key handler.
    void handleEvent(krUI::CallInfo&, krUI::KeyEvent& event) override { m_driver.key(event); }
    // The wheel is the view's; the tools keep their state in the driver.
    void handleEvent(krUI::CallInfo&, krUI::WheelEvent&) override {}
    // The life cycle hooks do nothing at this level, because strokes and sessions live in the
    // driver's state and not in the command. SessionCommand overrides commandUnselected, since
    // losing the selection has to commit its tool.
    void commandSelected(krUI::CallInfo&) override {}
    void newInteraction(krUI::CallInfo&, bool) override {}
    void commandUnselected(krUI::CallInfo&) override {}
    void start(krUI::CallInfo&) override {}
    void stop(krUI::CallInfo&) override {}

protected:
    ToolDriver& m_driver;
};

// A pen tool: the samples of a press, its motion and its release.
class ToolDriver::State::PenCommand : public Tool {
public:
    using Tool::handleEvent;
    using Tool::Tool;
    // Turns a tablet event into one pen sample. While a chosen tool stands refused, the event is
    // handed on as a mouse event instead, so that a press can try to start that tool and no stroke
    // is painted in its place.
    void handleEvent(krUI::CallInfo&, krUI::TabletEvent& event) override
    {
        if (!m_driver.m_state->refused.empty()) {
            krUI::MouseEvent mouse(event);
            m_driver.refusedMouse(mouse);
            return;
        }
        const krLinear::Vector2& tilt = event.getTilt();
        const auto type = event.getType();
        // The tilt vector is reduced to its length, so a tilt of (3, 4) is passed on as 5 and its
        // direction is dropped. A type other than Press or Release counts as motion.
        sample(event, event.getPressure(), std::sqrt(tilt[0] * tilt[0] + tilt[1] * tilt[1]),
               type == krUI::TabletEvent::Press     ? ePenPress
               : type == krUI::TabletEvent::Release ? ePenRelease
                                                    : ePenMove);
    }
    void handleEvent(krUI::CallInfo&, krUI::MouseEvent& event) override
    {
        if (!m_driver.m_state->refused.empty()) {
            m_driver.refusedMouse(event);
            return;
        }
        // Both masks are needed. On the release the left button is no longer held, so it shows
        // only in newButton, while during a drag it shows only in getButtons. Motion with no left
        // button matches neither and makes no sample. A mouse has no pressure or tilt, so it draws
        // with 1.0 and 0.0.
        if ((event.newButton() | event.getButtons()) & krUI::MouseEvent::LeftButton)
            sample(event, 1.0, 0.0,
                   event.isButtonPress()     ? ePenPress
                   : event.isButtonRelease() ? ePenRelease
                                             : ePenMove);
    }

private:
    // The one place where a pen position changes from pane to canvas coordinates. Pen tools can
    // therefore take PenSample::canvas as it is. The time is the event's own, which for played
    // lines comes from tick().
    void sample(const krUI::PositionEvent& event, double pressure, double tilt, int phase)
    {
        PenSample s;
        s.canvas = m_driver.toCanvas(event.getLocalXY());
        s.pressure = pressure;
        s.tilt = tilt;
        s.seconds = event.getTime();
        m_driver.pen(s, phase);
    }
};

// A tool that runs from its choice to its end: its handles first, then the tool.
class ToolDriver::State::SessionCommand : public Tool {
public:
    using Tool::handleEvent;
    using Tool::Tool;
    void handleEvent(krUI::CallInfo&, krUI::MouseEvent& event) override { m_driver.sessionMouse(event); }
    // A pen on the page works the tool and its handles as the mouse does.
    void handleEvent(krUI::CallInfo&, krUI::TabletEvent& event) override
    {
        krUI::MouseEvent mouse(event);
        m_driver.sessionMouse(mouse);
    }
    // Another tool chosen on the controller ends this one, committed.
    void commandUnselected(krUI::CallInfo&) override
    {
        State& state = *m_driver.m_state;
        // Guards against ending a tool twice. endSession clears the session pointer before it
        // selects the pen, so the unselect which that causes finds null here. The comparison with
        // this also keeps one session command from ending the tool of another.
        if (state.session && state.session->getCommand() == this) {
            std::string why;
            // result() takes the reason by reference, so the text that finish writes into it is
            // seen whichever of the two arguments is evaluated first. The same form is used
            // wherever a call both returns success and fills in why.
            state.result(state.sessions->finish(false, m_driver.m_log, why), why);
            state.session = nullptr;
            m_driver.changed();
        }
    }
};

// A one-shot command: the controller runs it with the arguments given.
class ToolDriver::State::Command : public krUI::MomentaryCommandDefn {
public:
    // Keeps the name and not the factory, so that one instance can serve page after page.
    Command(ToolDriver& driver, const std::string& name)
        : krUI::MomentaryCommandDefn(krString::CString(name.c_str())), m_driver(driver), m_name(name)
    {
    }
    // Runs inside the select call made by ToolDriver::command, which has stored the arguments and
    // preset a failure. A name without a factory and a factory that returns null are reported with
    // the same reason. The one-shot object lives for this run only.
    void execute(krUI::CallInfo&) override
    {
        State& state = *m_driver.m_state;
        // Looked up at each run: a page opened since made the table again
        // over its own view, and the old one's commands are gone with it.
        const CommandLayer::CommandFactory* make = m_driver.m_layer.command(m_name);
        std::unique_ptr<OneShotCommand> command = make ? (*make)() : nullptr;
        if (!command) {
            state.result(false, "the command \"" + m_name + "\" was not made");
            return;
        }
        std::string why;
        state.result(command->run(state.args, m_driver.m_log, why), why);
        m_driver.changed();
    }

private:
    ToolDriver& m_driver;
    std::string m_name;
};

namespace {

std::string narrow(const krString::IString& s) { return hostNarrow(s); }

// Accepts a text only when the whole of it is one finite number. "1.5x" fails because reading
// stops before the end, an empty text and "+1" fail in from_chars, and "inf" or "nan" are parsed
// but turned away by isfinite. from_chars ignores the locale, so the decimal sign in scripts is a
// point everywhere.
bool number(const std::string& text, double& out)
{
    const char* end = text.data() + text.size();
    auto [p, ec] = std::from_chars(text.data(), end, out);
    return ec == std::errc() && p == end && std::isfinite(out);
}

// Appends to out and does not clear it, so callers pass an empty vector. On a bad word the numbers
// before it have already been appended, and why names the word.
bool numbers(const std::vector<std::string>& args, size_t from, std::vector<double>& out, std::string& why)
{
    for (size_t i = from; i < args.size(); ++i) {
        double v = 0;
        if (!number(args[i], v)) {
            why = "\"" + args[i] + "\" is no number";
            return false;
        }
        out.push_back(v);
    }
    return true;
}

// Only the exact words on and off are taken; on anything else out keeps its value.
bool onOff(const std::string& text, bool& out, std::string& why)
{
    if (text == "on" || text == "off") {
        out = text == "on";
        return true;
    }
    why = "\"" + text + "\" is neither on nor off";
    return false;
}

// Passes null through, so a caller can look up an active layer and test just the resulting item.
LayerGroupItem* itemOf(epKernel::Instance* i) { return i ? LayerGroupItem::getLayerGroupItem(i) : nullptr; }

// Tools leave a locked or hidden layer as it is.
bool paintable(LayerGroupItem* item, StepLog& log, std::string& why)
{
    // The lock is tested before the visibility, so a layer that is both locked and hidden is
    // reported as locked.
    if (item->isLockedInHierarchy(false)) {
        why = "the active layer is locked";
        log.step("refused: locked layer");
        return false;
    }
    if (!item->isVisibleInHierarchy(false)) {
        why = "the active layer is hidden";
        log.step("refused: hidden layer");
        return false;
    }
    return true;
}

// The paint tool: one stroke of the brush list's current brush into the
// active layer, committed as one step.
class PaintPen : public PenTool {
public:
    // Holds plain pointers to the page and its view. takePage drops a running stroke before it
    // lets go of either, which keeps them good for the life of the pen.
    PaintPen(Illustration* document, epKernel::OccurrenceRoot* view, int renderMode)
        : m_document(document), m_view(view), m_renderMode(renderMode)
    {
    }
    // Reached with m_started still set when a stroke is dropped without its release, as when the
    // page is replaced under it. The tool is then ended with its abort flag set, so nothing of the
    // stroke is committed.
    ~PaintPen() override
    {
        if (m_started)
            m_tool->end(true, true, false);
    }

    // The layer is checked before the tool is made, so a refused press has nothing to take back.
    // m_started becomes true only after start has succeeded; if start fails, the destructor leaves
    // the tool alone. ToolDriver::pen throws away the object of a refused press.
    bool press(const PenSample& s, StepLog& log, std::string& why) override
    {
        epIllustration::RootLayerGroup* root = m_document->getRootLayerGroup();
        epKernel::Instance* active = root ? root->getActiveLayer() : nullptr;
        epIllustration::PaintLayer* layer = epIllustration::PaintLayer::getPaintLayer(active);
        LayerGroupItem* item = itemOf(active);
        // The tool itself paints whatever layer it is given.
        if (!layer || !item) {
            why = "the active layer is no paint layer";
            return false;
        }
        if (!paintable(item, log, why))
            return false;
        m_tool = epIllustration::StrokeContext::create(nullptr);
        log.step("create " + narrow(krString::IString(m_tool->getOperationName())));
        m_tool->initialize(m_document, layer);
        // A negative mode leaves the tool's own setting as it is. The render-mode line stores 0 to
        // 3, and the factory reads the value when the pen is made, so a change counts from the
        // next press on.
        if (m_renderMode >= 0)
            m_tool->setRenderMode(static_cast<epIllustration::StrokeEngine::ERenderStampMode>(m_renderMode));
        log.step("initialize");
        if (!m_tool->start(m_view)) {
            why = "the paint tool did not start";
            return false;
        }
        m_started = true;
        log.step("start");
        m_tool->startStroke();
        log.step("startStroke");
        // The press is the first point of the stroke, and release() adds its own position too, so
        // a press and a release without motion between them still give two points.
        add(s, log);
        return true;
    }
    // The canvas shows every sample: each asks for a redraw, which brings
    // the stroke up to date.
    bool move(const PenSample& s, StepLog& log) override
    {
        add(s, log);
        return true;
    }
    // Called from the pane's redraw through ToolDriver::render and not from move(), so several
    // samples may be added before one applyStroke takes them up.
    void render(StepLog& log) override
    {
        m_tool->applyStroke(true);
        log.step("applyStroke");
    }
    // The engine draws at most every few hundredths of a second while
    // samples stream in; a resting pen must not leave its last samples out.
    void settle(StepLog& log) override
    {
        m_tool->applyStroke(false);
        log.step("applyStroke");
    }
    // The release position is added before endStroke closes the stroke. The tool is then applied
    // and ended in that order, and the answer of apply is judged only after end, so a stroke that
    // was not committed still leaves its tool ended.
    bool release(const PenSample& s, StepLog& log, std::string& why) override
    {
        add(s, log);
        m_tool->endStroke();
        log.step("endStroke");
        const int applied = m_tool->apply(m_tool->getOperationName());
        log.step("apply");
        m_tool->end(false, true, false);
        // Cleared right after end, or the destructor would end the tool a second time.
        m_started = false;
        log.step("end");
        if (applied != 1) {
            why = "the stroke was not committed";
            return false;
        }
        return true;
    }

private:
    void add(const PenSample& s, StepLog& log)
    {
        (void)m_tool->addStrokePoint(s.canvas, s.pressure, s.tilt, s.seconds);
        log.step("addStrokePoint");
    }

    Illustration* m_document;
    epKernel::OccurrenceRoot* m_view;
    int m_renderMode;
    kr::Reference<epIllustration::StrokeContext> m_tool;
    bool m_started = false;
};

// The active vector layer when the tools may change it; null with why.
epIllustration::VectorLayer* editableVectorLayer(Illustration* document, StepLog& log, std::string& why)
{
    epIllustration::RootLayerGroup* root = document->getRootLayerGroup();
    epKernel::Instance* active = root ? root->getActiveLayer() : nullptr;
    epIllustration::VectorLayer* layer = epIllustration::VectorLayer::getVectorLayer(active);
    LayerGroupItem* item = itemOf(active);
    if (!layer || !item) {
        why = "the active layer is no vector layer";
        return nullptr;
    }
    // Null for a locked or hidden layer as well, with the reason written by paintable, so callers
    // need a single test.
    return paintable(item, log, why) ? layer : nullptr;
}

// A pen stroke drawn as a curve on the active vector layer.
class VectorPen : public PenTool {
public:
    VectorPen(Illustration* document, epKernel::OccurrenceRoot* view) : m_document(document), m_view(view) {}
    // As in PaintPen, a curve whose release never came is ended as aborted.
    ~VectorPen() override
    {
        if (m_started)
            m_tool->end(true, false, false);
    }
    // Takes its layer when the tool is created and keeps working on it: choosing another active
    // layer later does not move a stroke that is under way.
    bool press(const PenSample& s, StepLog& log, std::string& why) override
    {
        epIllustration::VectorLayer* layer = editableVectorLayer(m_document, log, why);
        if (!layer)
            return false;
        m_tool = epIllustration::KCurveILStrokeContext::create(nullptr, layer);
        log.step("create " + narrow(krString::IString(m_tool->getOperationName())));
        // Drawing guide curves is a mode of this tool, not a brush. It is read once per stroke,
        // here, before the tool starts.
        m_tool->setGuideCurveRendering(guidePenOn());
        if (!m_tool->start(m_view)) {
            why = "the curve pen did not start";
            return false;
        }
        m_started = true;
        log.step("start");
        m_tool->startStroke();
        log.step("startStroke");
        add(s, false, log);
        m_ink.push_back(s);
        return true;
    }
    bool move(const PenSample& s, StepLog& log) override
    {
        add(s, false, log);
        m_ink.push_back(s);
        return true;
    }
    // The curve is fitted when the stroke ends; till then the canvas draws
    // the samples.
    void render(StepLog&) override {}
    // Points into this object, so it is good only while the stroke runs. A caller has to ask again
    // after each event and not keep it.
    const std::vector<PenSample>* ink() const override { return &m_ink; }
    // The release sample goes to the tool marked as the last one, but not into m_ink.
    // ToolDriver::pen has already moved the stroke out of the state by now, so ToolDriver::ink()
    // answers null and nobody would draw it.
    bool release(const PenSample& s, StepLog& log, std::string& why) override
    {
        add(s, true, log);
        const int applied = m_tool->apply(m_tool->getOperationName());
        log.step("apply");
        m_tool->end(false, false, false);
        m_started = false;
        log.step("end");
        if (applied != 1) {
            why = "the curve was not committed";
            return false;
        }
        return true;
    }

private:
    // Of a sample only the position and the pressure reach the curve tool; its tilt and its time
    // are not used here.
    void add(const PenSample& s, bool last, StepLog& log)
    {
        m_tool->addStrokePoint(s.canvas, s.pressure, 0.0, last);
        log.step("addStrokePoint");
    }
    Illustration* m_document;
    epKernel::OccurrenceRoot* m_view;
    kr::Reference<epIllustration::KCurveILStrokeContext> m_tool;
    std::vector<PenSample> m_ink;
    bool m_started = false;
};

// The curves of a vector layer, in the layer's order.
kr::vector<epCommonModel::KCurveOperator*> curvesOf(epIllustration::VectorLayer* layer)
{
    // Curve indices in select-segment, select-curve, reshape and combine count through this list.
    // It is fetched anew for each command, so an index is good only until an edit adds or removes
    // curves. A null layer gives an empty list, for which every index is out of range.
    kr::vector<epCommonModel::KCurveOperator*> out;
    if (layer)
        layer->getAllKOpers(out);
    return out;
}

// An edit of the vector selection tool on the active vector layer: the
// tool started, the edit (which records its own steps), the tool ended.
class VectorSelectEdit : public OneShotCommand {
public:
    using Edit = std::function<bool(epIllustration::VectorSelectContext&, epIllustration::VectorLayer*,
                                    const std::vector<std::string>&, std::string&)>;
    // The argument count has to match exactly, and it is checked before the layer, so a wrong call
    // is reported as such on a paint layer too.
    VectorSelectEdit(Illustration* document, epKernel::OccurrenceRoot* view, size_t argCount, Edit edit)
        : m_document(document), m_view(view), m_argCount(argCount), m_edit(std::move(edit))
    {
    }
    bool run(const std::vector<std::string>& args, StepLog& log, std::string& why) override
    {
        if (args.size() != m_argCount) {
            why = std::to_string(m_argCount) + " arguments wanted, " + std::to_string(args.size()) + " given";
            return false;
        }
        epIllustration::VectorLayer* layer = editableVectorLayer(m_document, log, why);
        if (!layer)
            return false;
        kr::Reference<epIllustration::VectorSelectContext> tool =
            epIllustration::VectorSelectContext::create(nullptr, layer);
        log.step("create " + narrow(krString::IString(tool->getOperationName())));
        if (!tool->start(m_view)) {
            why = "the vector selection tool did not start";
            return false;
        }
        log.step("start");
        const bool done = m_edit(*tool, layer, args, why);
        log.step("edit");
        // Ended without the abort flag even when the edit was refused, unlike CurveToolRun.
        // Nothing is rolled back here, so an edit must make its checks before its first change to
        // the page.
        tool->end(false, false, false);
        log.step("end");
        return done;
    }

private:
    Illustration* m_document;
    epKernel::OccurrenceRoot* m_view;
    size_t m_argCount;
    Edit m_edit;
};

// A curve tool of the active vector layer, driven by its arguments as its
// handles drive it, then committed (or aborted when they are refused).
template <class Tool>
class CurveToolRun : public OneShotCommand {
public:
    using Drive = std::function<bool(Tool&, const kr::vector<epCommonModel::KCurveOperator*>&,
                                     const std::vector<double>&, std::string&)>;
    // Keeps the usage text as a pointer, so it has to outlive the command; the callers pass string
    // literals.
    CurveToolRun(Illustration* document, epKernel::OccurrenceRoot* view, size_t argCount, const char* usage, Drive drive)
        : m_document(document), m_view(view), m_argCount(argCount), m_usage(usage), m_drive(std::move(drive))
    {
    }
    bool run(const std::vector<std::string>& args, StepLog& log, std::string& why) override
    {
        std::vector<double> v;
        // The usage text replaces the reason given by numbers(), so a wrong count and a word that
        // is no number are answered alike.
        if (args.size() != m_argCount || !numbers(args, 0, v, why)) {
            why = m_usage;
            return false;
        }
        epIllustration::VectorLayer* layer = editableVectorLayer(m_document, log, why);
        if (!layer)
            return false;
        kr::Reference<Tool> tool = Tool::create(nullptr, layer);
        const std::string name = narrow(krString::IString(tool->getOperationName()));
        log.step("create " + name);
        if (!tool->start(m_view)) {
            why = "\"" + name + "\" did not start";
            return false;
        }
        log.step("start");
        // The drive gets the curves as they are once the tool has started, and the arguments as
        // numbers whose count is already checked. It may therefore index v up to the declared
        // count, but must test the values itself.
        const bool done = m_drive(*tool, curvesOf(layer), v, why);
        log.step(done ? "drive" : "refused");
        // The first argument is the abort flag. The reshape drive has already called apply by the
        // time this runs, while the combine drive has only built its preview.
        tool->end(!done, false, false);
        log.step(done ? "end" : "abort");
        return done;
    }

private:
    Illustration* m_document;
    epKernel::OccurrenceRoot* m_view;
    size_t m_argCount;
    const char* m_usage;
    Drive m_drive;
};

// The index when it is a whole number below the count; -1 otherwise.
int indexBelow(double v, size_t count)
{
    // With a count of 3, the value 2 gives 2, while 3, 1.5 and -1 all give -1. With a count of 0
    // everything gives -1, which callers use to let a bad curve fail its vertices as well. The
    // cast comes after the range test, so a huge number never reaches it.
    return v == std::floor(v) && v >= 0 && v < static_cast<double>(count) ? static_cast<int>(v) : -1;
}

// A null operator, or one without a tessellation, gives an empty list, so a vertex index looked up
// against it is refused by indexBelow without a further test.
kr::vector<krLinear::Point2> verticesOf(epCommonModel::KCurveOperator* op)
{
    kr::vector<krLinear::Point2> v;
    if (op && op->getTess())
        op->getTess()->getVertices(v);
    return v;
}

// Stands for a free number of arguments and leaves the counting to the setter. It is the largest
// size_t, which no real argument list reaches.
constexpr size_t kAnyCount = static_cast<size_t>(-1);

// A page edit no tool context covers (a new layer, a new name): one step of
// its own name around the document's own calls, refused when they fail.
class PageEdit : public OneShotCommand {
public:
    using Edit = std::function<bool(const std::vector<std::string>&, std::string&)>;
    // The count is a minimum and not an exact number, because the trailing words may form one
    // name. The step's name is kept as a pointer and has to outlive the command, as the literals
    // passed here do.
    PageEdit(epKernel::OccurrenceRoot* view, const char* name, size_t minArgs, Edit edit)
        : m_view(view), m_name(name), m_minArgs(minArgs), m_edit(std::move(edit))
    {
    }
    // The edit runs between the start and the end of one transaction, so whatever it changed
    // before it failed is taken back by the abort. The arguments are counted before the
    // transaction starts, so a wrong call opens none.
    bool run(const std::vector<std::string>& args, StepLog& log, std::string& why) override
    {
        if (args.size() < m_minArgs) {
            why = std::to_string(m_minArgs) + " arguments wanted, " + std::to_string(args.size()) + " given";
            return false;
        }
        epKernel::Transaction* t =
            epKernel::startTransaction(m_view, krString::intern_dynamic(krString::IString(m_name, krString::UTF8Encoding)));
        log.step(std::string("start ") + m_name);
        const bool done = m_edit(args, why);
        if (!done) {
            epKernel::abortTransaction(m_view, t, true);
            log.step("abort");
            return false;
        }
        epKernel::endTransaction(m_view, t);
        log.step("end");
        return true;
    }

private:
    epKernel::OccurrenceRoot* m_view;
    const char* m_name;
    size_t m_minArgs;
    Edit m_edit;
};

// Puts a name back together from the words of a line: {"paint", "My", "Layer"} from 1 gives "My
// Layer". A run of blanks in a played line comes back as one, since the line was split at white
// space.
std::string joined(const std::vector<std::string>& words, size_t from)
{
    std::string out;
    for (size_t i = from; i < words.size(); ++i)
        out += (i > from ? " " : "") + words[i];
    return out;
}

// A one-shot command: its tool made for the arguments, started, set,
// applied and ended; refused when the tool or its setting refuses.
class MadeOneShot : public OneShotCommand {
public:
    // The tool for the arguments, and what to set on it once it runs (its
    // step records the changes between start and apply); null with why.
    using Set = std::function<bool(std::string&)>;
    using Make = std::function<kr::Reference<epKernel::OperationContext>(const std::vector<std::string>&, std::string&,
                                                                         Set&)>;
    // The base for tools that need their arguments when they are made, or a check of their own
    // before that. OneShot builds on it for tools made from nothing.
    MadeOneShot(epKernel::OccurrenceRoot* view, Make make) : m_view(view), m_make(std::move(make)) {}
    // The order matters: the tool is made and started first, and the changes come after, inside
    // its open step. Each way out after a successful start ends the tool, with the abort flag when
    // the setting was refused. A null tool means that m_make has already written the reason.
    bool run(const std::vector<std::string>& args, StepLog& log, std::string& why) override
    {
        Set set;
        kr::Reference<epKernel::OperationContext> tool = m_make(args, why, set);
        if (!tool)
            return false;
        const std::string name = narrow(krString::IString(tool->getOperationName()));
        log.step("create " + name);
        if (!tool->start(m_view)) {
            why = "\"" + name + "\" did not start";
            return false;
        }
        log.step("start");
        // An empty function is allowed and means that there is nothing to set after the start, as
        // with bake-effects.
        if (set && !set(why)) {
            tool->end(true, true, false);
            return false;
        }
        log.step("set");
        // Only an answer of 1 counts as committed. The tool is ended before the answer is judged,
        // so a refused apply does not leave it running.
        const int applied = tool->apply(tool->getOperationName());
        log.step("apply");
        tool->end(false, true, false);
        log.step("end");
        if (applied != 1) {
            why = "\"" + name + "\" was refused";
            return false;
        }
        return true;
    }

private:
    epKernel::OccurrenceRoot* m_view;
    Make m_make;
};

// A one-shot command of a tool made without arguments, its setter given
// them once the tool runs.
template <class Tool>
class OneShot : public MadeOneShot {
public:
    using Setter = std::function<bool(Tool&, const std::vector<std::string>&, std::string&)>;
    // The count is checked before the tool is made, except for kAnyCount. The setter therefore may
    // read its fixed number of arguments without testing the size.
    OneShot(epKernel::OccurrenceRoot* view, size_t argCount, Setter set)
        : MadeOneShot(view, [argCount, set](const std::vector<std::string>& args, std::string& why, Set& then) {
              if (argCount != kAnyCount && args.size() != argCount) {
                  why = std::to_string(argCount) + " arguments wanted, " + std::to_string(args.size()) + " given";
                  return kr::Reference<epKernel::OperationContext>();
              }
              kr::Reference<Tool> tool = Tool::create(nullptr);
              // The setter is stored now and called after start. It takes its own copy of the
              // arguments and a plain pointer to the tool; run() holds the counted reference until
              // the setter has returned, which keeps the pointer good.
              Tool* t = tool.get();
              then = [t, set, args](std::string& why) { return set(*t, args, why); };
              return kr::Reference<epKernel::OperationContext>(tool.get());
          })
    {
    }
};

// A selection a command makes is in the page's mask once the layers are
// evaluated, as the window's redraw after the step evaluates them: with no
// pane drawn nothing did, and the next command read the mask as it was (a
// cut was refused, a copy took the whole layer, a delete cleared it).
class MakesSelection : public OneShotCommand {
public:
    MakesSelection(Illustration* document, std::unique_ptr<OneShotCommand> command)
        : m_document(document), m_command(std::move(command))
    {
    }
    // Wraps a whole command, so the evaluation comes after its tool has been applied and ended.
    // When the command is refused, its reason is passed on and the layers are not evaluated.
    bool run(const std::vector<std::string>& args, StepLog& log, std::string& why) override
    {
        if (!m_command->run(args, log, why))
            return false;
        evaluateLayers(m_document);
        return true;
    }

private:
    Illustration* m_document;
    std::unique_ptr<OneShotCommand> m_command;
};

// The selected pixels of the selected paint layers cleared, one step.
class DeleteSelection : public OneShotCommand {
public:
    DeleteSelection(Illustration* document, epKernel::OccurrenceRoot* view) : m_document(document), m_view(view) {}
    bool run(const std::vector<std::string>& args, StepLog& log, std::string& why) override
    {
        using epIllustration::PaintSelectContext;
        if (!args.empty()) {
            why = "delete-selection takes no arguments";
            return false;
        }
        epIllustration::RootLayerGroup* root = m_document->getRootLayerGroup();
        epIllustration::MaskImage* mask = root ? root->getMask() : nullptr;
        // A mask can exist and still hold no selection, which is why both its presence and its
        // validity are tested.
        if (!mask || !mask->isValid()) {
            why = "nothing is selected";
            return false;
        }
        // root needs no test of its own here, since the mask accepted above came from it. The
        // second condition asks for more than the tool does: the active layer itself has to be a
        // paint layer.
        if (PaintSelectContext::allowDeletePaintSelect(m_view) != PaintSelectContext::eDeleteAllowed ||
            !epIllustration::PaintLayer::getPaintLayer(root->getActiveLayer())) {
            why = "the selection's layers cannot be cleared (no paint layer, or locked or hidden)";
            return false;
        }
        kr::Reference<PaintSelectContext> tool = PaintSelectContext::create(nullptr);
        log.step("create Paint Layer Selection Operation");
        // This tool is given the view directly and is not started first, unlike those of the other
        // one-shot commands. Its end call still has to follow, as an abort when nothing was
        // cleared.
        const bool done = tool->deleteSelectedContent(m_view);
        log.step(done ? "delete" : "refused");
        tool->end(!done, true, false);
        log.step(done ? "end" : "abort");
        if (!done)
            why = "the selection was not cleared";
        return done;
    }

private:
    Illustration* m_document;
    epKernel::OccurrenceRoot* m_view;
};

// The selected curves of the active vector layer, when no pixels are
// selected: Copy and Cut take those curves rather than the layer.
bool curvesSelected(Illustration* document, epKernel::OccurrenceRoot* view)
{
    // A valid pixel selection wins over selected curves: with both present the answer is false,
    // and the clipboard commands take the pixels.
    epIllustration::RootLayerGroup* root = document->getRootLayerGroup();
    epIllustration::MaskImage* mask = root ? root->getMask() : nullptr;
    if (!root || (mask && mask->isValid()))
        return false;
    epIllustration::VectorLayer* layer = epIllustration::VectorLayer::getVectorLayer(root->getActiveLayer());
    epKernel::SelectionSet* selection = view->getSelectionSet();
    if (!layer || !selection)
        return false;
    // One curve is enough. An entity counts only when it belongs to the active layer itself and is
    // a curve, so curves selected on another vector layer do not draw Copy or Cut to this road.
    for (epKernel::SelectionSet::Iterator it = selection->getIterator(); it.valid(); it.next()) {
        epKernel::Entity* e = (*it)->getEntityOcc().getEntity();
        if (e && e->getMembership() == layer && epCommonModel::NurbsCurve::getAsNurbsCurve(e))
            return true;
    }
    return false;
}

// The selected curves of the active vector layer onto the clipboard, as
// vector content of that layer; Cut then takes them out. One step each.
class CurveClipboard : public OneShotCommand {
public:
    CurveClipboard(Illustration* document, epKernel::OccurrenceRoot* view, bool cut)
        : m_document(document), m_view(view), m_cut(cut)
    {
    }
    // Cut needs a layer that may be changed, while copy takes a locked or hidden one as well. The
    // root group is used without a test because EditClipboard comes here only after curvesSelected
    // has found a root, a vector layer and a selected curve in it.
    bool run(const std::vector<std::string>& args, StepLog& log, std::string& why) override
    {
        if (!args.empty()) {
            why = m_cut ? "cut takes no arguments" : "copy takes no arguments";
            return false;
        }
        epIllustration::RootLayerGroup* root = m_document->getRootLayerGroup();
        epIllustration::VectorLayer* layer =
            m_cut ? editableVectorLayer(m_document, log, why)
                  : epIllustration::VectorLayer::getVectorLayer(root->getActiveLayer());
        if (!layer)
            return false;
        if (!m_cut) {
            // Copying has no tool of its own to open a step, so a transaction is opened for it. It
            // has to be open before copy() runs, because copy() insists that this view is the
            // active one.
            epKernel::Transaction* t = epKernel::startTransaction(
                m_view, krString::intern_dynamic(krString::IString(u"Copy Layer Operation")));
            log.step("start Copy Layer Operation");
            const bool done = copy(layer, why);
            log.step(done ? "copy" : "refused");
            if (!done) {
                epKernel::abortTransaction(m_view, t, true);
                log.step("abort");
                return false;
            }
            epKernel::endTransaction(m_view, t);
            log.step("end");
            return true;
        }
        kr::Reference<epIllustration::VectorSelectContext> tool =
            epIllustration::VectorSelectContext::create(nullptr, layer);
        log.step("create " + narrow(krString::IString(tool->getOperationName())));
        if (!tool->start(m_view)) {
            why = "the vector selection tool did not start";
            return false;
        }
        log.step("start");
        // The copy comes before the deletion, so when it fails the curves are still on the layer
        // and the tool is aborted.
        if (!copy(layer, why)) {
            tool->end(true, false, false);
            log.step("abort");
            return false;
        }
        log.step("copy");
        tool->deleteSelectionSet(m_view);
        log.step("delete");
        tool->end(false, false, false);
        log.step("end");
        return true;
    }

private:
    // The layer item's copy writes the selected curves as its content; it
    // reads the selection of the view the open step belongs to.
    bool copy(epIllustration::VectorLayer* layer, std::string& why)
    {
        // Checked because onCopy reads the selection of the kernel's active view and not of a view
        // it is given. Another active view would put the wrong curves on the clipboard, or none.
        if (epKernel::Application::instance().getActiveOccurrenceRoot() != m_view) {
            why = "the page is not the active view";
            return false;
        }
        epIllustration::ItemCopiedData data;
        layer->onCopy(data, true);
        // onCopy reports no success of its own here, so the result is read back: it has to be
        // content and not a whole layer, and it has to hold at least one curve.
        if (data.m_type != epKernel::GroupCopiedData::eContent || data.getCurveSelection().empty()) {
            why = "no selected curve of the active layer was copied";
            return false;
        }
        // A new copy starts the paste counting again, as a layer copy does.
        std::vector<epKernel::OccurrenceRoot*> views;
        epKernel::Application::instance().getAllOccurrenceRoots(views);
        // Goes through all open views and not just this page, since the copied curves may be
        // pasted into another one. Views without a layer tree are passed over, and so are layers
        // that are not vector layers.
        for (epKernel::OccurrenceRoot* v : views)
            if (epIllustration::RootLayerGroup* tree = epIllustration::layerTreeOf(v))
                for (epKernel::Instance* i : tree->getChildren(false, true))
                    if (epIllustration::Layer* l = epIllustration::Layer::getLayer(i); l && l->isVectorLayer())
                        epIllustration::vectorLayerResetPasteCount(l);
        return true;
    }

    Illustration* m_document;
    epKernel::OccurrenceRoot* m_view;
    bool m_cut;
};

// Copy and Cut: the selected curves of a vector layer, or else the layers'
// selected pixels through the layer clipboard.
class EditClipboard : public OneShotCommand {
public:
    EditClipboard(Illustration* document, epKernel::OccurrenceRoot* view, bool cut,
                  std::unique_ptr<OneShotCommand> layers)
        : m_document(document), m_view(view), m_curves(document, view, cut), m_layers(std::move(layers))
    {
    }
    // The road is chosen at each run, from the selection as it stands then. Both sides were built
    // for the same operation, copy or cut, when the command was made.
    bool run(const std::vector<std::string>& args, StepLog& log, std::string& why) override
    {
        if (curvesSelected(m_document, m_view))
            return m_curves.run(args, log, why);
        return m_layers->run(args, log, why);
    }

private:
    Illustration* m_document;
    epKernel::OccurrenceRoot* m_view;
    CurveClipboard m_curves;
    std::unique_ptr<OneShotCommand> m_layers;
};

// Shift, Ctrl, Alt and Meta by themselves; AltGr, Caps Lock, Num Lock and
// the like come as no key of the table and type nothing.
bool modifierAlone(const krUI::KeyEvent& event)
{
    // A character that is missing from the key table still brings its text, so it does not count
    // as a modifier. It goes on to the key handler, which can refuse it.
    return event.getModifierKey() != krUI::NoModifierKey ||
           (event.getKey() == krUI::Key_None && event.getText().length() == 0);
}

// Takes names such as Ctrl+Shift+Z, spelled with these capitals; "ctrl+Z" is refused. The result
// is true only when the last part is a known key. On failure the modifiers read so far may already
// be set in the output.
bool parseKeys(const std::string& text, krUI::KeyName& key, int32_t& modifiers)
{
    modifiers = 0;
    std::string rest = text;
    for (;;) {
        // A plus at the very end is the key itself and not a separator. For "Ctrl++" the first
        // plus is at 4 and the text is 6 long, so Ctrl is taken off and "+" is left; the next
        // round finds its plus at the end and stops.
        const size_t plus = rest.find('+');
        if (plus == std::string::npos || plus + 1 == rest.size())
            break;
        const std::string mod = rest.substr(0, plus);
        if (mod == "Ctrl" || mod == "Control")
            modifiers |= krUI::ControlModifier;
        else if (mod == "Shift")
            modifiers |= krUI::ShiftModifier;
        else if (mod == "Alt")
            modifiers |= krUI::AltModifier;
        else if (mod == "Meta")
            modifiers |= krUI::MetaModifier;
        else
            return false;
        rest = rest.substr(plus + 1);
    }
    key = krUI::keyNameStringToKeyName(rest.c_str());
    return key != krUI::Key_None;
}

} // namespace

ToolDriver::ToolDriver() : m_state(std::make_unique<State>()) {}

ToolDriver::~ToolDriver()
{
    // The kernel's tools end before the page they work on, and the
    // controller lets go of the driver's commands.
    m_state->session = nullptr;
    m_state->sessions.reset();
    m_state->stroke.reset();
    if (m_state->instance) {
        // The unselect caused here may reach SessionCommand::commandUnselected. It finds the
        // session pointer already cleared and so does not call into the session host, which has
        // been freed by now.
        m_state->instance->getCommandController().select(nullptr, nullptr);
        // The application may be shared with a program's own windows, so only this driver's
        // document is taken out of it, and only when it is still listed.
        const int at = m_state->application->findDocument(m_state->uiDocument.get());
        if (at >= 0)
            m_state->application->removeDocument(at);
    }
    // The kernel keeps a notion of the active view. It is cleared before the state drops its
    // reference, so that it does not go on naming a view that is gone.
    if (m_state->view)
        epKernel::resetActiveOccurrenceRoot(nullptr);
}

// Puts a new document and view in the place of the old ones and tells whether the view could be
// made. Until attach() has registered the tools again, the factories still hold pointers to the
// old page, so no tool or command may be run in between. When the answer is false, the state
// already holds the new document but no view.
bool ToolDriver::takePage(kr::Reference<Illustration> document)
{
    // The running tool and the handles' view hang on the page's view: they
    // go before it does.
    m_state->session = nullptr;
    m_state->sessions.reset();
    // Dropping a running stroke ends its tool as aborted, which needs the old view to be there
    // still.
    m_state->stroke.reset();
    // The pane's picture is of the old page: the new page's is made whole.
    const bool drawn = m_state->picture != nullptr;
    m_state->picture.reset();
    // The old view goes first, its occurrences naming the old page's
    // groups; the old page stands until the new page's view is made (the
    // two may share groups), and goes after it.
    if (m_state->view) {
        epKernel::resetActiveOccurrenceRoot(nullptr);
        m_state->view = kr::Reference<epKernel::OccurrenceRoot>();
    }
    // Held for the length of the switch, so that assigning the new document does not free the old
    // one at once.
    kr::Reference<Illustration> oldDocument = m_state->document;
    m_state->document = document;
    m_state->view = epKernel::Application::instance().createOccurrenceRoot(document.get());
    oldDocument = kr::Reference<Illustration>();
    if (drawn)
        m_state->picture = std::make_unique<PanePicture>(document.get());
    return !m_state->view.isNull();
}

// Reads a comma-separated list in which a trailing brace opens a folder and a brace alone closes
// it. "sketch,inks{,line:locked,}" gives four entries: a layer, a folder, a locked layer and an
// end mark. An empty text gives an empty list and succeeds. On failure, out holds what was read up
// to that point.
bool ToolDriver::parseLayers(const std::string& text, std::vector<DriverLayer>& out, std::string& why)
{
    out.clear();
    int depth = 0;
    std::stringstream in(text);
    std::string token;
    while (std::getline(in, token, ',')) {
        DriverLayer layer;
        if (token == "}") {
            // Depth falls below zero at a brace without its folder. Together with the test for
            // zero at the end this makes the list balanced, on which the folder stack in open()
            // relies.
            if (--depth < 0) {
                why = "a \"}\" closes no folder";
                return false;
            }
            layer.end = true;
            out.push_back(layer);
            continue;
        }
        // The brace is taken off before the flags are read, so a folder may carry flags too, as in
        // "inks:hidden{".
        if (!token.empty() && token.back() == '{') {
            layer.folder = true;
            token.pop_back();
            ++depth;
        }
        const size_t colon = token.find(':');
        layer.name = token.substr(0, colon);
        for (size_t at = colon; at != std::string::npos;) {
            const size_t next = token.find(':', at + 1);
            // For "line:locked:hidden" the first colon is at 4 and the next at 11, so the flag is
            // the 11 - 4 - 1 = 6 characters from 5, "locked". The last flag has no colon after it
            // and runs to the end of the text.
            const std::string flag = token.substr(at + 1, next == std::string::npos ? std::string::npos : next - at - 1);
            if (flag == "locked")
                layer.locked = true;
            else if (flag == "hidden")
                layer.hidden = true;
            else {
                why = "unknown layer flag \"" + flag + "\"";
                return false;
            }
            at = next;
        }
        if (layer.name.empty()) {
            why = "a layer without a name";
            return false;
        }
        out.push_back(layer);
    }
    if (depth != 0) {
        why = "a folder is not closed";
        return false;
    }
    return true;
}

// Builds a new page from a description: the document is made, takePage puts it in place, and the
// layers are created within one transaction. The tools are attached last, when the transaction has
// been closed. Failures before takePage leave the open page as it was; later ones do not bring it
// back.
bool ToolDriver::open(const DriverPage& page, std::string& why)
{
    // The page may come to hold texts, drawn with Qt's fonts.
    guiApplicationForWidgets();
    if (!epIllustration::getAddIn()) {
        why = "the illustration add-in has not started";
        return false;
    }
    // Written as a negated comparison so that a zoom which is not a number is refused together
    // with zero and negative ones.
    if (page.width < 1 || page.height < 1 || !(page.zoom > 0)) {
        why = "the page needs a positive size and zoom";
        return false;
    }
    kr::Reference<Illustration> made = Illustration::create(2);
    epIllustration::RootLayerGroup* root = made ? made->getRootLayerGroup() : nullptr;
    if (!root) {
        why = "no illustration document was made";
        return false;
    }
    Illustration* doc = made.get();
    if (!takePage(made)) {
        why = "no view of the document";
        return false;
    }
    epKernel::Transaction* t = epKernel::startTransaction(m_state->view.get(), krString::intern_dynamic(u"Page"));
    doc->setSize(page.width, page.height);
    // A stack of open folders with the page's root at the bottom; new layers go into the one on
    // top. Each end mark takes one off, so the list must be balanced, as parseLayers makes it, or
    // the root itself would be removed.
    std::vector<LayerGroup*> folders{root};
    epKernel::Instance* active = nullptr;
    // Ends up as the last layer made that is no folder. It becomes the active one when the page
    // asks for none by name.
    epKernel::Instance* top = nullptr;
    for (const DriverLayer& wanted : page.layers) {
        if (wanted.end) {
            folders.pop_back();
            continue;
        }
        epKernel::Instance* made = wanted.folder ? folders.back()->createLayerFolder(-1)
                                               : folders.back()->createPaintLayer(-1, epIllustration::eChannelModeColor);
        LayerGroupItem* item = itemOf(made);
        if (!item) {
            // The transaction is open from before the loop, so each way out from here on has to
            // end it first.
            epKernel::endTransaction(m_state->view.get(), t);
            why = "the layer \"" + wanted.name + "\" was not made";
            return false;
        }
        item->setDisplayName(hostWide(wanted.name), -1, false);
        item->setLockState(wanted.locked);
        item->setVisibility(!wanted.hidden);
        if (wanted.folder)
            folders.push_back(LayerGroup::getLayerGroup(made));
        else
            top = made;
        // Folders can be named as the active item as well. When several items share the name, the
        // last one made is taken.
        if (wanted.name == page.active)
            active = made;
    }
    if (!page.active.empty() && !active) {
        epKernel::endTransaction(m_state->view.get(), t);
        why = "no layer \"" + page.active + "\"";
        return false;
    }
    if (active || top)
        root->setSelectedLayer(active ? active : top, true, epIllustration::eSetReplace, LayerGroup::eBuildNow);
    epKernel::endTransaction(m_state->view.get(), t);
    attach(page);
    return true;
}

// Takes a document that already exists, as openFile reads it. The groups and the pixels are loaded
// and checked before takePage, so a document refused by those checks leaves the open page in
// place.
bool ToolDriver::adopt(kr::Reference<Illustration> document, std::string& why)
{
    if (!epIllustration::getAddIn()) {
        why = "the illustration add-in has not started";
        return false;
    }
    epIllustration::RootLayerGroup* root = document ? document->getRootLayerGroup() : nullptr;
    if (!root || !root->getCanvas()) {
        why = "the document holds no page";
        return false;
    }
    // A file's groups come with their summary only: the layers' names,
    // locks and visibility are in the rest.
    kr::vector<epKernel::Entity*> members;
    document->getAllMembers(members);
    // Only groups that hold nothing but their summary are loaded; those already complete are
    // passed over. One failure refuses the whole document, since a missing layer would otherwise
    // be lost at the next save.
    for (epKernel::Entity* e : members)
        if (auto* group = dynamic_cast<epKernel::Group*>(e))
            if (group->getLoadStatus() == epKernel::Group::eSummaryOnly && !document->load(group)) {
                why = "a layer of the page did not load";
                return false;
            }
    // Pixels are read on first need: read now, a damaged layer would show
    // blank and the next save would store it so.
    krString::IString damaged;
    bool shortOfMemory = false;
    bool read = false;
    // Running out of memory is turned into the same flag that loadStoredPixels can set itself. The
    // user is then told of the memory and not of a damaged layer.
    try {
        read = root->loadStoredPixels(damaged, &shortOfMemory);
    } catch (const std::bad_alloc&) {
        shortOfMemory = true;
    }
    if (!read) {
        const std::string layer = damaged.asUTF8() ? damaged.asUTF8() : "";
        why = shortOfMemory ? "there is not enough memory to open the page" +
                                  (layer.empty() ? std::string() : " (its layer \"" + layer + "\")") +
                                  "; the file is left as it is"
                            : "the stored pixels of layer \"" + layer +
                                  "\" are damaged and cannot be read; the file is left as it is";
        return false;
    }
    // Each folder built its compositor as it loaded, before the groups
    // loaded after it: built again over them all, or a folder, and a layer
    // of a blend mode, draws nothing.
    root->rebuildOptimizer(true);
    if (!takePage(document)) {
        why = "no view of the document";
        return false;
    }
    // A page read from a file may come with no layer chosen: the tools act
    // on the top one then, as on a new page.
    if (!root->getActiveLayer()) {
        // The list runs from the top down, so its first entry is the topmost item of the page. A
        // page without layers is adopted with none active.
        kr::vector<epKernel::Instance*> all = root->getChildren(false, false);
        if (!all.empty()) {
            epKernel::Transaction* t = epKernel::startTransaction(m_state->view.get(), krString::intern_dynamic(u"Page"));
            root->setSelectedLayer(all[0], true, epIllustration::eSetReplace, LayerGroup::eBuildNow);
            epKernel::endTransaction(m_state->view.get(), t);
        }
    }
    // A default description is enough: attach() reads only the zoom and the origin from it, and
    // takes the canvas size from the document.
    attach(DriverPage());
    return true;
}

// The last step of opening a page, with document and view already in place. The old session host
// goes before the new one is made, and the host has to exist before showReducedOnPane can hang its
// callback on it.
void ToolDriver::attach(const DriverPage& page)
{
    epIllustration::Canvas* canvas = m_state->document->getRootLayerGroup()->getCanvas();
    m_state->sessions.reset();
    // The pane's size in pixels is the canvas times the zoom, rounded up so that a partly covered
    // pixel still counts: 1001 at a zoom of 0.5 gives 501. The lower bound of 1 keeps a tiny zoom
    // from making an empty pane.
    m_state->sessions = std::make_unique<SessionHost>(
        m_state->view.get(), std::max(1, static_cast<int>(std::ceil(canvas->getSizeX() * page.zoom))),
        std::max(1, static_cast<int>(std::ceil(canvas->getSizeY() * page.zoom))), page.zoom, page.origin);
    registerTools();
    showReducedOnPane();
}

// Does nothing without a page or with a zoom that is not above zero. A running tool has its
// handles placed again for the new view, and a redraw is asked for but not served here.
void ToolDriver::setView(double zoom, const krLinear::Point2& origin)
{
    SessionHost* sessions = m_state->sessions.get();
    epIllustration::RootLayerGroup* root = document() ? document()->getRootLayerGroup() : nullptr;
    epIllustration::Canvas* canvas = root ? root->getCanvas() : nullptr;
    if (!sessions || !canvas || !(zoom > 0))
        return;
    sessions->setView(std::max(1, static_cast<int>(std::ceil(canvas->getSizeX() * zoom))),
                      std::max(1, static_cast<int>(std::ceil(canvas->getSizeY() * zoom))), zoom, origin);
    if (sessions->running())
        sessions->update();
    changed();
}

SessionHost* ToolDriver::sessions() const { return m_state->sessions.get(); }

// Called for each page, so that the factories are built over its document and view, which they
// hold as plain pointers. Lambdas that capture the driver read its settings when they run, so
// those may change after the registration. The pen goes back to paint with each page.
void ToolDriver::registerTools()
{
    Illustration* doc = m_state->document.get();
    epKernel::OccurrenceRoot* view = m_state->view.get();
    m_layer.addPenTool("paint", [this, doc, view] { return std::make_unique<PaintPen>(doc, view, m_renderMode); });
    std::string ignored;
    selectTool("paint", ignored);
    m_layer.setKeyHandler([this, view](const krUI::KeyEvent& key, StepLog& log, std::string& why) {
        const int32_t mods = key.getModifiers();
        const bool ctrl = (mods & krUI::ControlModifier) != 0, shift = (mods & krUI::ShiftModifier) != 0;
        // Ctrl+Z undoes; Ctrl+Shift+Z and Ctrl+Y redo. Alt and Meta are not looked at. Other keys
        // are refused with a reason, which the pointer listener hears through key().
        const bool undo = ctrl && !shift && key.getKey() == krUI::Key_Z;
        const bool redo = ctrl && ((shift && key.getKey() == krUI::Key_Z) || (!shift && key.getKey() == 'Y'));
        if (!undo && !redo) {
            why = "the key does nothing here";
            return false;
        }
        // A running tool takes back its own steps.
        SessionHost* sessions = m_state->sessions.get();
        // Null also when the running tool has no operation context of its own. The key then acts
        // on the page's steps, although the tool goes on running.
        epKernel::OperationContext* tool = sessions && sessions->running() ? sessions->tool()->context() : nullptr;
        const bool done = tool                ? sessions->tool()->undo(redo)
                          : undo ? epKernel::undoTransaction(view, nullptr)
                                 : epKernel::redoTransaction(view, nullptr);
        if (tool) {
            sessions->tool()->refresh();
            sessions->update();
        } else {
            // A page step undone changes layers without a tool's redraw behind it, so they are
            // evaluated here and the next command reads their present state.
            evaluateLayers(document());
        }
        // A curve tool's handles follow the page's undo too.
        if (!tool && sessions && sessions->running() && followsPageUndo(sessions->tool())) {
            sessions->tool()->refresh();
            sessions->update();
        }
        // A session still running records its next drag into the step the
        // undo opened: the view stays the one its changes are recorded in.
        if (!sessions || !sessions->running() || !sessions->tool()->context())
            epKernel::resetActiveOccurrenceRoot(nullptr);
        // Logged whether or not there was a step to take; the return value tells the two apart.
        log.step(undo ? "undo" : "redo");
        if (!done)
            why = undo ? "nothing to undo" : "nothing to redo";
        return done;
    });

    // Shared by the commands that take a layer by name. It is copied into their factories and
    // looks the name up when a command runs, so layers added or renamed since are found.
    auto layerArg = [this](const std::string& name, epKernel::Instance*& out, std::string& why) {
        out = layer(name);
        if (!out)
            why = "no layer \"" + name + "\"";
        return out != nullptr;
    };
    using epIllustration::SelectLayerContext;
    m_layer.addCommand("select", [view, layerArg] {
        return std::make_unique<OneShot<SelectLayerContext>>(
            view, 1, [layerArg](SelectLayerContext& c, const std::vector<std::string>& a, std::string& why) {
                epKernel::Instance* i = nullptr;
                if (!layerArg(a[0], i, why))
                    return false;
                // The new layer replaces the present choice: without clearing first it would be
                // added to the layers already selected. The name is looked up before, so a wrong
                // one leaves the choice alone.
                c.removeAllSelect(true);
                c.addSelect(i, true);
                return true;
            });
    });
    using epIllustration::SetLayerLockContext;
    m_layer.addCommand("lock", [view, layerArg] {
        return std::make_unique<OneShot<SetLayerLockContext>>(
            view, 2, [layerArg](SetLayerLockContext& c, const std::vector<std::string>& a, std::string& why) {
                epKernel::Instance* i = nullptr;
                bool on = false;
                // Both arguments are read before the tool is touched. When both are wrong, the
                // reason given is that of the layer.
                if (!layerArg(a[0], i, why) || !onOff(a[1], on, why))
                    return false;
                c.setLayerInstance(i);
                c.setTargetLock(on);
                return true;
            });
    });
    using epIllustration::SetLayerVisibilityContext;
    m_layer.addCommand("visible", [view, layerArg] {
        return std::make_unique<OneShot<SetLayerVisibilityContext>>(
            view, 2, [layerArg](SetLayerVisibilityContext& c, const std::vector<std::string>& a, std::string& why) {
                epKernel::Instance* i = nullptr;
                bool on = false;
                if (!layerArg(a[0], i, why) || !onOff(a[1], on, why))
                    return false;
                c.setLayerInstance(i);
                c.setTargetVisibility(on);
                return true;
            });
    });
    using epIllustration::ChangeOpacityContext;
    m_layer.addCommand("opacity", [view] {
        return std::make_unique<OneShot<ChangeOpacityContext>>(
            view, 1, [](ChangeOpacityContext& c, const std::vector<std::string>& a, std::string& why) {
                double v = 0;
                // An opacity here is a fraction from 0 to 1 with both ends allowed, unlike the
                // shadow command, which takes whole percents.
                if (!number(a[0], v) || v < 0 || v > 1) {
                    why = "an opacity from 0 to 1";
                    return false;
                }
                c.setOpacity(v);
                return true;
            });
    });
    using epIllustration::DeleteLayerContext;
    m_layer.addCommand("delete-layer", [view] {
        // The setter has nothing to set and only agrees; the work is done by the tool's apply. A
        // count of 0 makes the command refuse a layer name, so that nobody takes it for a way to
        // choose the layer.
        return std::make_unique<OneShot<DeleteLayerContext>>(
            view, 0, [](DeleteLayerContext&, const std::vector<std::string>&, std::string&) { return true; });
    });
    m_layer.addCommand("add-layer", [this, view, doc] {
        return std::make_unique<PageEdit>(view, "New Layer", 2, [this, doc](const std::vector<std::string>& a, std::string& why) {
            // add-layer paint|vector <name ...>: on top, and the one the tools act on.
            if (a[0] != "paint" && a[0] != "vector") {
                why = "add-layer paint|vector <name>";
                return false;
            }
            // The words after the kind form the name, so it may hold blanks. At least two
            // arguments are demanded above, hence there is a word to join.
            const std::string name = joined(a, 1);
            // Other commands find layers by name and get one match, so a second layer of the same
            // name could hide the first from them.
            if (layer(name)) {
                why = "a layer \"" + name + "\" is there already";
                return false;
            }
            epIllustration::RootLayerGroup* root = doc->getRootLayerGroup();
            epKernel::Instance* made = a[0] == "paint" ? root->createPaintLayer(-1, epIllustration::eChannelModeColor)
                                                       : root->createVectorLayer(-1, epIllustration::eChannelModeColor);
            LayerGroupItem* item = itemOf(made);
            if (!item) {
                why = "the layer was not made";
                return false;
            }
            item->setDisplayName(hostWide(name), -1, false);
            root->setSelectedLayer(made, true, epIllustration::eSetReplace, LayerGroup::eBuildNow);
            return true;
        });
    });
    m_layer.addCommand("rename", [this, view] {
        // The first argument is a single word in a played line, so a layer whose name holds blanks
        // can be renamed only by a caller that passes the arguments itself. Since the new name
        // must not be in use, the layer's present name is refused too.
        return std::make_unique<PageEdit>(view, "Rename Layer", 2, [this](const std::vector<std::string>& a, std::string& why) {
            // rename <layer> <new name ...>: names are one word in scripts, any text in the panel.
            LayerGroupItem* item = itemOf(layer(a[0]));
            const std::string name = joined(a, 1);
            if (!item) {
                why = "no layer \"" + a[0] + "\"";
                return false;
            }
            if (layer(name)) {
                why = "a layer \"" + name + "\" is there already";
                return false;
            }
            item->setDisplayName(hostWide(name), -1, false);
            return true;
        });
    });
    using epIllustration::ReorderLayerContext;
    m_layer.addCommand("move", [this, view, doc] {
        return std::make_unique<OneShot<ReorderLayerContext>>(
            view, 2, [this, doc](ReorderLayerContext& c, const std::vector<std::string>& a, std::string& why) {
                epKernel::Instance* moved = layer(a[0]);
                if (!moved) {
                    why = "no layer \"" + a[0] + "\"";
                    return false;
                }
                if (a[1] != "up" && a[1] != "down") {
                    why = "move <layer> up|down";
                    return false;
                }
                epIllustration::RootLayerGroup* root = doc->getRootLayerGroup();
                // Siblings top first; the move puts the layer right above its reference.
                kr::vector<epKernel::Instance*> siblings = root->getChildren(false, false);
                // Stays -1 when the layer sits in a folder: layer() searches the whole tree, but
                // the siblings are those directly on the page.
                int at = -1;
                for (int i = 0; i < siblings.size(); ++i)
                    if (siblings[i] == moved)
                        at = i;
                if (at < 0) {
                    why = "only layers of the page itself move";
                    return false;
                }
                const bool up = a[1] == "up";
                if ((up && at == 0) || (!up && at + 1 == siblings.size())) {
                    why = std::string("the layer is at the ") + (up ? "top" : "bottom");
                    return false;
                }
                // With siblings A, B, C from the top, moving C up takes B as its reference and
                // gives A, C, B. Moving A down has to pass B, so the reference is two places on,
                // C, which gives B, A, C. Moving B down finds nothing two places on; the reference
                // is then null, for the bottom.
                epKernel::Instance* reference = up ? siblings[at - 1] : at + 2 < siblings.size() ? siblings[at + 2] : nullptr;
                kr::vector<epKernel::Instance*> list;
                list.push_back(moved);
                c.setMovedInstances(&list);
                c.setTargetGroup(root);
                c.setTargetPoint(reference);
                return true;
            });
    });
    using epIllustration::CropContext;
    m_layer.addCommand("crop", [view] {
        return std::make_unique<OneShot<CropContext>>(
            view, 4, [](CropContext& c, const std::vector<std::string>& a, std::string& why) {
                std::vector<double> v;
                if (!numbers(a, 0, v, why))
                    return false;
                c.setCropMode(CropContext::eCropToRectangle);
                c.setCropRectangle(::Rect8f(static_cast<float>(v[0]), static_cast<float>(v[1]),
                                            static_cast<float>(v[2]), static_cast<float>(v[3])));
                return true;
            });
    });
    using epIllustration::CanvasSizeContext;
    m_layer.addCommand("canvas-size", [view, doc] {
        return std::make_unique<OneShot<CanvasSizeContext>>(
            view, 3, [doc](CanvasSizeContext& c, const std::vector<std::string>& a, std::string& why) {
                std::vector<double> v;
                if (!numbers(a, 0, v, why))
                    return false;
                // Tested before the casts below, which would otherwise cut 100.5 down to 100
                // without a word.
                if (v[0] < 1 || v[1] < 1 || v[0] != std::floor(v[0]) || v[1] != std::floor(v[1]) ||
                    v[2] != std::floor(v[2])) {
                    why = "canvas-size <width> <height> <anchor>: whole numbers, the size positive";
                    return false;
                }
                c.initialize(doc);
                c.setOriginPosition(static_cast<int32_t>(v[2]));
                c.resize(static_cast<int>(v[0]), static_cast<int>(v[1]));
                return true;
            });
    });
    using epIllustration::LassoContext;
    m_layer.addCommand("lasso", [doc, view] {
        // The number of points is free, so the setter counts by itself: at least six numbers, and
        // an even count. The command is wrapped so that the selection can be read by the very next
        // one.
        return std::make_unique<MakesSelection>(doc, std::make_unique<OneShot<LassoContext>>(
            view, kAnyCount, [](LassoContext& c, const std::vector<std::string>& a, std::string& why) {
                std::vector<double> v;
                if (!numbers(a, 0, v, why))
                    return false;
                if (v.size() < 6 || v.size() % 2) {
                    why = "lasso x y x y x y ...: three points or more";
                    return false;
                }
                c.startPoint();
                for (size_t i = 0; i < v.size(); i += 2)
                    c.addPoint(krLinear::Point2(v[i], v[i + 1]));
                return true;
            }));
    });
    using epIllustration::MergeLayerContext;
    m_layer.addCommand("merge-below", [view] {
        return std::make_unique<OneShot<MergeLayerContext>>(
            view, 0, [](MergeLayerContext& c, const std::vector<std::string>&, std::string&) {
                c.setMergeType(MergeLayerContext::eMergeBelow);
                return true;
            });
    });
    using epIllustration::ClearLayerContext;
    m_layer.addCommand("clear-layer", [view] {
        return std::make_unique<OneShot<ClearLayerContext>>(
            view, 0, [](ClearLayerContext&, const std::vector<std::string>&, std::string&) { return true; });
    });
    using epIllustration::CopyLayerContext;
    m_layer.addCommand("copy", [doc, view] {
        return std::make_unique<EditClipboard>(doc, view, false,
            std::make_unique<OneShot<CopyLayerContext>>(
                view, 0, [](CopyLayerContext&, const std::vector<std::string>&, std::string&) { return true; }));
    });
    using epIllustration::CutLayerContext;
    m_layer.addCommand("cut", [doc, view] {
        // The same wrapper as for copy, with cut set: the choice between curves and pixels is made
        // when the command runs, and the layer tool below serves the second case only.
        return std::make_unique<EditClipboard>(doc, view, true,
            std::make_unique<OneShot<CutLayerContext>>(
                view, 0, [view](CutLayerContext&, const std::vector<std::string>&, std::string& why) {
                    // Asked inside the setter, when the tool has already started. A refusal makes
                    // run() abort the tool, and the reason written here is the one reported.
                    if (CutLayerContext::allowCutLayer(view))
                        return true;
                    why = "nothing is selected to cut, or a layer it cuts is locked or hidden";
                    return false;
                }));
    });
    m_layer.addCommand("delete-selection", [doc, view] { return std::make_unique<DeleteSelection>(doc, view); });
    using epIllustration::PasteLayerContext;
    m_layer.addCommand("paste", [view] {
        return std::make_unique<OneShot<PasteLayerContext>>(
            view, 0, [view](PasteLayerContext&, const std::vector<std::string>&, std::string& why) {
                if (PasteLayerContext::allowPasteLayer(view))
                    return true;
                why = "the clipboard holds nothing to paste";
                return false;
            });
    });
    // The layer commands are given a lookup function and not the driver, which is enough for them
    // to find a layer by its name at the time they run.
    addLayerCommands(m_layer, doc, view, [this](const std::string& name) { return layer(name); });
    addEffectCommands(m_layer, doc, view);
    m_layer.addPenTool("curve", [doc, view] { return std::make_unique<VectorPen>(doc, view); });
    // The page's pen: paint or curve by the active layer's kind.
    m_layer.addPenTool("pen", [this, doc, view] {
        return std::make_unique<LayerPen>(
            doc, [this, doc, view] { return std::make_unique<PaintPen>(doc, view, m_renderMode); },
            [doc, view] { return std::make_unique<VectorPen>(doc, view); });
    });
    using epIllustration::VectorSelectContext;
    using epIllustration::VectorLayer;
    // Holds a reference to each segment picked. It is shared by the copies of the factory, so the
    // segments stay alive after the command that made them is gone.
    auto segments = std::make_shared<std::vector<kr::Reference<epCommonModel::CurveSegmentData>>>();
    m_layer.addCommand("select-segment", [doc, view, segments] {
        // select-segment <curve> <from> <to>: a range over [0, 1] of the curve's domain joins the selection.
        return std::make_unique<VectorSelectEdit>(doc, view, 3,
            [view, segments](VectorSelectContext&, VectorLayer* layer, const std::vector<std::string>& a, std::string& why) {
                std::vector<double> v;
                if (!numbers(a, 0, v, why))
                    return false;
                const kr::vector<epCommonModel::KCurveOperator*> curves = curvesOf(layer);
                // The bounds have to be in order and apart, so a range of no length is refused.
                // Written as a positive condition that is then negated.
                if (v[0] != std::floor(v[0]) || v[0] < 0 || v[0] >= curves.size() || !(v[1] >= 0 && v[1] < v[2] && v[2] <= 1)) {
                    why = "select-segment <curve index> <from> <to>, 0 <= from < to <= 1";
                    return false;
                }
                epCommonModel::NurbsCurve* c = curves[static_cast<int>(v[0])]->getFirstNurbs();
                epCommonModel::ParametricDomain d;
                c->getDomain(d);
                // Maps a fraction to the curve's own parameters. On a domain from 2 to 6, a
                // fraction of 0.25 gives 2 + 0.25 * 4 = 3.
                auto at = [&d](double u) { return d.min() + u * (d.max() - d.min()); };
                kr::Reference<epCommonModel::CurveSegmentData> data(
                    new epCommonModel::CurveSegmentData(view, c, nullptr, at(v[1]), nullptr, nullptr, at(v[2]), nullptr));
                segments->push_back(data);
                kr::Reference<epKernel::SelectionSubItem> sub(new epCommonModel::CurveSegmentSelectionSubItem(data.get()));
                kr::Reference<epKernel::SelectionItem> item(
                    new epKernel::SelectionItem(epKernel::EntityOccurrence<epKernel::Entity>(view, c), sub));
                // Adds to the selection and does not replace it, so several segments can be
                // gathered by repeating the command; select-none empties it.
                view->getSelectionSet()->insert(item.get());
                return true;
            });
    });
    m_layer.addCommand("select-curve", [doc, view] {
        // select-curve <curve>: the whole curve joins the selection.
        return std::make_unique<VectorSelectEdit>(doc, view, 1,
            [view](VectorSelectContext&, VectorLayer* layer, const std::vector<std::string>& a, std::string& why) {
                double v = 0;
                const kr::vector<epCommonModel::KCurveOperator*> curves = curvesOf(layer);
                if (!number(a[0], v) || v != std::floor(v) || v < 0 || v >= curves.size()) {
                    why = "select-curve <curve index>";
                    return false;
                }
                // The empty sub-item is what makes this the whole curve; select-segment fills the
                // same place with a part of one.
                kr::Reference<epKernel::SelectionItem> item(new epKernel::SelectionItem(
                    epKernel::EntityOccurrence<epKernel::Entity>(view, curves[static_cast<int>(v)]->getFirstNurbs()),
                    kr::Reference<epKernel::SelectionSubItem>()));
                view->getSelectionSet()->insert(item.get());
                return true;
            });
    });
    m_layer.addCommand("select-none", [doc, view] {
        return std::make_unique<VectorSelectEdit>(doc, view, 0,
            [view](VectorSelectContext&, VectorLayer*, const std::vector<std::string>&, std::string&) {
                view->getSelectionSet()->clear();
                return true;
            });
    });
    m_layer.addCommand("break", [doc, view] {
        return std::make_unique<VectorSelectEdit>(doc, view, 0,
            [](VectorSelectContext& tool, VectorLayer*, const std::vector<std::string>&, std::string& why) {
                if (tool.getCurveSegments().empty()) {
                    why = "no selected segment to break at";
                    return false;
                }
                return tool.breakSelectedSegments();
            });
    });
    m_layer.addCommand("delete", [doc, view] {
        // Works on the vector selection, whole curves and parts alike. The pixel mask has its own
        // command, delete-selection.
        return std::make_unique<VectorSelectEdit>(doc, view, 0,
            [view](VectorSelectContext& tool, VectorLayer*, const std::vector<std::string>&, std::string& why) {
                if (view->getSelectionSet()->isEmpty()) {
                    why = "nothing is selected";
                    return false;
                }
                tool.deleteSelectionSet(view);
                return true;
            });
    });
    m_layer.addCommand("duplicate", [doc, view] {
        return std::make_unique<VectorSelectEdit>(doc, view, 0,
            [view](VectorSelectContext& tool, VectorLayer* layer, const std::vector<std::string>&, std::string& why) {
                if (view->getSelectionSet()->isEmpty()) {
                    why = "nothing is selected";
                    return false;
                }
                tool.duplicateSelectionSet(view, layer);
                return true;
            });
    });
    using epIllustration::KCurveReshapeContext;
    m_layer.addCommand("reshape", [doc, view] {
        // reshape <curve> <zone start> <zone end> <grip> <dx> <dy>: the grip vertex dragged by (dx, dy).
        return std::make_unique<CurveToolRun<KCurveReshapeContext>>(doc, view, 6,
            "reshape <curve> <zone start> <zone end> <grip vertex> <dx> <dy>",
            [](KCurveReshapeContext& tool, const kr::vector<epCommonModel::KCurveOperator*>& curves,
               const std::vector<double>& v, std::string& why) {
                const int c = indexBelow(v[0], curves.size());
                // A wrong curve leaves n at 0, which makes the three vertex indices -1, so a
                // single test afterwards covers all four numbers.
                const size_t n = c < 0 ? 0 : verticesOf(curves[c]).size();
                const int s = indexBelow(v[1], n), e = indexBelow(v[2], n), g = indexBelow(v[3], n);
                // The grip has to lie strictly inside: a zone from 2 to 8 takes grips 3 to 7. A
                // grip of -1 needs no test of its own, since s is at least 0 by then and g <= s
                // catches it. A reversed zone leaves no grip that passes.
                if (c < 0 || s < 0 || e < 0 || g <= s || g >= e) {
                    why = "reshape: a curve and vertices of it, the grip inside the zone";
                    return false;
                }
                tool.setOperator(curves[c]);
                tool.setInitWorkZone(s, e);
                tool.setGripIndex(g);
                // The drag is relative to where the grip vertex stood before: from (10, 20) with
                // dx 5 and dy -3 the target is (15, 17).
                const krLinear::Point2 from = tool.getOldCurve()[g];
                tool.setGripPosition(krLinear::Point(from[0] + v[4], from[1] + v[5], 0));
                // Computing the zone puts it on the curve.
                if (!tool.compute()) {
                    why = "the reshape did not compute";
                    return false;
                }
                return tool.apply(tool.getOperationName()) == 1;
            });
    });
    using epIllustration::KCurveCombineContext;
    m_layer.addCommand("combine", [doc, view] {
        // combine <curve> <vertex> <curve> <vertex>: the two curves joined between the two vertices.
        return std::make_unique<CurveToolRun<KCurveCombineContext>>(doc, view, 4,
            "combine <curve> <vertex> <other curve> <vertex>",
            [](KCurveCombineContext& tool, const kr::vector<epCommonModel::KCurveOperator*>& curves,
               const std::vector<double>& v, std::string& why) {
                const int a = indexBelow(v[0], curves.size()), b = indexBelow(v[2], curves.size());
                // A bad curve index is turned into a null operator and so into an empty list,
                // which makes its vertex index fail below without reading outside the curves.
                const kr::vector<krLinear::Point2> pa = verticesOf(a < 0 ? nullptr : curves[a]),
                                                   pb = verticesOf(b < 0 ? nullptr : curves[b]);
                const int i = indexBelow(v[1], pa.size()), j = indexBelow(v[3], pb.size());
                if (a < 0 || b < 0 || i < 0 || j < 0) {
                    why = "combine: two curves and a vertex of each";
                    return false;
                }
                if (!tool.setStartPoint(pa[i], curves[a]) || !tool.setEndPoint(pb[j], curves[b])) {
                    why = "the combine tool refused the picks";
                    return false;
                }
                bool startForward = true, endForward = true;
                tool.updateCurveProxy(startForward, endForward, false);
                // updateCurveProxy is not asked for a result, so an empty preview is what tells
                // that the two curves could not be joined.
                if (tool.getPreview().empty()) {
                    why = "the combine made no curve";
                    return false;
                }
                return true;
            });
    });
    // shadow <distance> <size> <opacity>: the active layer's drop shadow, on.
    m_layer.addCommand("shadow", [doc, view] {
        // Built on MadeOneShot directly, because this tool is created for the item of the active
        // layer, while OneShot makes its tools without one. The layer is therefore looked up
        // before the tool exists.
        return std::make_unique<MadeOneShot>(view, [doc](const std::vector<std::string>& a, std::string& why, MadeOneShot::Set& set) {
            kr::Reference<epKernel::OperationContext> none;
            std::vector<double> v;
            // The size is tested first, which keeps the reads of v below within bounds. The usage
            // text then overwrites the reason that numbers() may have written.
            if (a.size() != 3 || !numbers(a, 0, v, why) || v[0] != std::floor(v[0]) || v[1] != std::floor(v[1]) ||
                v[2] != std::floor(v[2]) || v[0] < 0 || v[1] < 0 || v[2] < 0 || v[2] > 100) {
                why = "shadow <distance> <size> <opacity 0-100>, whole numbers";
                return none;
            }
            epIllustration::RootLayerGroup* root = doc->getRootLayerGroup();
            LayerGroupItem* item = itemOf(root ? root->getActiveLayer() : nullptr);
            if (!item) {
                why = "no active layer";
                return none;
            }
            kr::Reference<epIllustration::DropShadowEffectContext> tool =
                epIllustration::DropShadowEffectContext::create(item, nullptr);
            epIllustration::DropShadowEffectContext* shadow = tool.get();
            // The numbers are copied into the setter, since it is called after this function has
            // returned. The plain pointer to the tool stays good because the caller holds the
            // reference returned below.
            set = [shadow, v](std::string&) {
                shadow->setEnabled(true);
                shadow->setOffsetDistance(static_cast<int>(v[0]));
                shadow->setOffsetSize(static_cast<int>(v[1]));
                shadow->setOpacity(static_cast<int>(v[2]));
                return true;
            };
            return kr::Reference<epKernel::OperationContext>(tool.get());
        });
    });
    // bake-effects [new]: the active layer's effects into its pixels, or onto a new layer above it.
    m_layer.addCommand("bake-effects", [view] {
        return std::make_unique<MadeOneShot>(view, [](const std::vector<std::string>& a, std::string& why, MadeOneShot::Set&) {
            if (a.size() > 1 || (a.size() == 1 && a[0] != "new")) {
                why = "bake-effects [new]";
                return kr::Reference<epKernel::OperationContext>();
            }
            kr::Reference<epIllustration::BakeEffectContext> tool = epIllustration::BakeEffectContext::create(nullptr);
            // One argument can only be the word new at this point. The flag is set before the tool
            // starts, so the Set function is left empty.
            tool->setBakeOnNewLayer(a.size() == 1);
            return kr::Reference<epKernel::OperationContext>(tool.get());
        });
    });
    using epIllustration::ImportVandrelContext;
    // The path is a single argument, so in a played line it cannot hold blanks. It is not checked
    // here: whether the file can be taken in shows when the tool is applied.
    m_layer.addCommand("import", [view] {
        return std::make_unique<OneShot<ImportVandrelContext>>(
            view, 1, [](ImportVandrelContext& c, const std::vector<std::string>& a, std::string&) {
                c.setFilename(krOS::Filename(hostWide(a[0])));
                return true;
            });
    });
}

// The clock of played events: it hands out the present time and then moves on. With an interval of
// 0.5 and the clock at 2, one event gets 2 and the next 2.5. Time thus grows from event to event,
// whatever the real speed of playing.
double ToolDriver::tick()
{
    const double now = m_clock;
    m_clock += m_interval;
    return now;
}

void ToolDriver::serveRedraws()
{
    // A real pane's queue is the toolkit's to serve.
    if (m_state->pane && !m_shownOn)
        m_state->pane->serve();
}

// Brings the running stroke up to date before the pane is drawn. With m_live set it is settled at
// each redraw, so no sample waits for a later one; otherwise the engine's own pace applies.
void ToolDriver::render()
{
    if (!m_state->stroke)
        return;
    if (m_live)
        m_state->stroke->settle(m_log);
    else
        m_state->stroke->render(m_log);
}

const std::string& ToolDriver::refusedTool() const { return m_state->refused; }

// Null without a stroke; with one, whatever its pen tool offers. The samples belong to the stroke,
// so the pointer is not to be kept past the event that ends it.
const std::vector<PenSample>* ToolDriver::ink() const
{
    return m_state->stroke ? m_state->stroke->ink() : nullptr;
}

// Meant for a pause in the input: the stroke takes up the samples it still holds, then the
// headless pane draws what was asked for.
void ToolDriver::settle()
{
    if (m_state->stroke)
        m_state->stroke->settle(m_log);
    serveRedraws();
}

// The picture is made again even when it was on already. takePage looks at whether there is one
// and makes another for the next page, so the choice outlasts the page, but switching it on
// without a page has no effect.
void ToolDriver::setPaneDrawn(bool on)
{
    m_state->picture.reset();
    if (on && document())
        m_state->picture = std::make_unique<PanePicture>(document());
    showReducedOnPane();
    redrawPane();
}

void ToolDriver::showReducedOnPane()
{
    SessionHost* sessions = m_state->sessions.get();
    if (!sessions || m_shownOn)
        return;
    if (!m_state->picture) {
        sessions->setReducedShow({});
        return;
    }
    // The driver's pane shows a live operation small as the window does.
    sessions->setReducedShow([this](const epIllustration::LayerGroupItem* item, int level, ilSmartImage* output) {
        // The picture is looked up at each call and not captured, because it can be replaced or
        // switched off after this was installed. An answer of false tells that nothing was shown.
        PanePicture* picture = m_state->picture.get();
        if (!picture || m_shownOn)
            return false;
        const bool shown = picture->showReduced(item, level, output);
        if (m_state->pane)
            m_state->pane->ask();
        return shown;
    });
}

// window() makes the headless pane at its first use, so the pane is there once the test below has
// passed.
void ToolDriver::redrawPane()
{
    if (m_shownOn || !window())
        return;
    m_state->pane->ask();
    serveRedraws();
}

const PanePicture* ToolDriver::panePicture() const { return m_shownOn ? nullptr : m_state->picture.get(); }

// Gives the picture the view that the session host has at this moment, then draws it. Both the
// pane's redraw and catchUp come through here, so they agree on what is in view.
void ToolDriver::drawPicture()
{
    PanePicture* picture = m_state->picture.get();
    SessionHost* sessions = m_state->sessions.get();
    epIllustration::RootLayerGroup* root = document() ? document()->getRootLayerGroup() : nullptr;
    epIllustration::Canvas* canvas = root ? root->getCanvas() : nullptr;
    if (!picture || !sessions || !canvas)
        return;
    // The handles' view is the pane's: its pixels count up from the
    // canvas point at its bottom left; the picture's rows count down.
    const double zoom = sessions->zoom();
    const int width = std::max(1, static_cast<int>(std::lround(sessions->shownWidth() * zoom)));
    const int height = std::max(1, static_cast<int>(std::lround(sessions->shownHeight() * zoom)));
    const krLinear::Point2 origin = sessions->shownOrigin();
    // The canvas's upper edge has to be found in rows that count down. With a canvas 100 high, an
    // origin at 20, a zoom of 2 and 50 shown, the height is 100 rows and the offset 100 - 80 * 2 =
    // -60: the upper edge lies 60 rows above the picture.
    picture->setView(width, height, zoom, -origin[0] * zoom, height - (canvas->getSizeY() - origin[1]) * zoom);
    picture->draw();
}

// Stores the pointer and nothing more; the pane is not owned, and no tool is selected on it here.
// From then on it takes the events and redraws in place of the headless one; null goes back to
// that.
void ToolDriver::showOn(krUI::InteractivePane* pane)
{
    m_shownOn = pane;
}

krUI::CommandInstance* ToolDriver::tool() const
{
    return m_state->selected;
}

// With a real pane shown this is that pane's window. Otherwise the headless chain is built once,
// at first need, each part on the one before it: application, document, instance, pane, window.
krUI::Window* ToolDriver::window()
{
    if (m_shownOn)
        return m_shownOn->getWindow();
    State& s = *m_state;
    if (!s.pane) {
        // One toolkit application a process: a driver beside a program's
        // windows joins its application.
        try {
            s.application = &krUI::Application::getInstance();
        } catch (const krUI::ImplError&) {
            s.application = kr::Reference<krUI::Application>(new krUI::Application());
        }
        s.uiDocument = kr::Reference<krUI::Document>(new krUI::Document(s.application.get()));
        s.instance = kr::Reference<krUI::DocumentInstance>(new krUI::DocumentInstance(s.uiDocument.get()));
        s.pane = kr::Reference<HeadlessPane>(new HeadlessPane());
        // The stroke is brought up to date first, so that the picture drawn after it shows the
        // newest samples.
        s.pane->setRedraw([this] {
            render();
            drawPicture();
        });
        s.window = new HeadlessWindow(s.instance.get(), s.pane.get());
        s.pane->setWindow(s.window);
        // Makes good a choice that selectTool could only note down while there was no pane.
        if (s.selected)
            s.instance->getCommandController().select(s.window, s.selected);
    }
    return s.window;
}

// Without a session host there is no view to convert by, and the position is returned unchanged.
krLinear::Point2 ToolDriver::toCanvas(const krLinear::Point2& pane) const
{
    return m_state->sessions ? m_state->sessions->canvasOf(pane) : pane;
}

// Only asks for a redraw. On the headless pane it is carried out by serveRedraws, so several
// changes within one event lead to drawing after the event and not during it.
void ToolDriver::changed()
{
    if (m_shownOn)
        m_shownOn->addUpdate();
    else if (m_state->pane)
        m_state->pane->ask();
}

// Selecting an instance unselects the one before it, and that may commit a running session tool.
// The outcome is reset first, so that a failure of that commit is what gets returned.
bool ToolDriver::route(krUI::CommandInstance* instance, std::string& why)
{
    m_state->result(true, std::string());
    krUI::Window* w = window();
    if (!w) {
        why = "the page is shown in no window";
        return false;
    }
    w->getCommandController().select(w, instance);
    if (!m_state->ok)
        why = m_state->why;
    return m_state->ok;
}

// Refused while a stroke runs. The instance is remembered as selected even when no window exists
// yet, in which case window() selects it later.
bool ToolDriver::selectTool(const std::string& name, std::string& why)
{
    State& s = *m_state;
    if (s.stroke) {
        why = "a stroke is running";
        return false;
    }
    const bool session = isSessionToolName(name);
    if (!session && !m_layer.penTool(name)) {
        why = "no pen tool \"" + name + "\"";
        return false;
    }
    // Instances are kept by name across pages. They refer to the driver, which finds the present
    // page's factory at each press, so they need not be made again.
    kr::Reference<krUI::CommandInstance>& slot = s.tools[name];
    if (!slot) {
        kr::Reference<krUI::CommandDefn> made(
            session ? static_cast<krUI::CommandDefn*>(new State::SessionCommand(*this, name))
                    : new State::PenCommand(*this, name));
        slot = kr::Reference<krUI::CommandInstance>(new krUI::CommandInstance(made.get()));
    }
    s.selected = slot.get();
    // Only pen tools are remembered here, so that the end of a session tool leads back to a pen
    // and not to the tool that has just ended.
    if (!session)
        s.pen = name;
    // Without a pane yet the tool is selected when the road is made.
    if (!m_shownOn && !s.pane)
        return true;
    return route(slot.get(), why);
}

// Ends the running tool, committed or aborted, and gives the pointer back to the pen. The session
// pointer is cleared between the two, or selecting the pen would end the tool again through
// commandUnselected. The reason returned is that of the ending; one from selecting the pen is
// dropped.
bool ToolDriver::endSession(bool abort, std::string& why)
{
    State& s = *m_state;
    const bool done = s.sessions->finish(abort, m_log, why);
    s.session = nullptr;
    std::string ignored;
    selectTool(s.pen, ignored);
    changed();
    return done;
}

// The tool is made and started before it is selected, so one that cannot start leaves the
// selection as it was. The session pointer is set last, from the instance that selectTool has just
// recorded.
bool ToolDriver::startSession(const std::string& name, std::string& why)
{
    State& s = *m_state;
    std::unique_ptr<SessionTool> tool = makeSessionTool(name, document(), view(), *s.sessions, why);
    if (!tool || !s.sessions->start(std::move(tool), m_log, why))
        return false;
    const bool ok = selectTool(name, why);
    s.session = s.selected;
    return ok;
}

void ToolDriver::refusedMouse(krUI::MouseEvent& event)
{
    State& s = *m_state;
    // Only a left press tries again. The motions and the release that follow a failed try are
    // ignored, so one drag gives one report.
    if (!event.isButtonPress() || !(event.newButton() & krUI::MouseEvent::LeftButton))
        return;
    // The page may allow it now (another layer chosen): the press is its first.
    std::string why;
    const std::string name = s.refused;
    if (startSession(name, why)) {
        // Cleared before the press is handed on: the tool runs now, and later events reach it
        // through its own command.
        s.refused.clear();
        sessionMouse(event);
        return;
    }
    s.result(false, why);
    seen(true);
}

// Tells the listener, when there is one, how the latest event came out. The last value says that
// the gesture is over or never began, so no more of it is to be expected.
void ToolDriver::seen(bool ended)
{
    if (m_pointerSeen)
        m_pointerSeen(m_state->ok, m_state->why, ended);
}

// Takes a stroke through its phases. The tool is made anew for each press, by the factory of the
// pen chosen last, and is destroyed after its release.
void ToolDriver::pen(const PenSample& sample, int phase)
{
    State& s = *m_state;
    std::string why;
    if (phase == ePenPress) {
        if (s.stroke) {
            s.result(false, "a press while a stroke runs");
        } else if (const CommandLayer::PenToolFactory* make = m_layer.penTool(s.pen)) {
            std::unique_ptr<PenTool> tool = (*make)();
            if (!tool) {
                s.result(false, "the pen tool \"" + s.pen + "\" was not made");
            } else if (!tool->press(sample, m_log, why)) {
                s.result(false, why);
            } else {
                // The hand does something else: an earlier refusal is over.
                s.result(true, std::string());
                // Stored only once the press was accepted. After a refused press there is no
                // stroke, so the rest of that drag falls through below.
                s.stroke = std::move(tool);
                changed();
            }
        }
        seen(!s.ok);
        return;
    }
    // Motion and releases without a press reach no tool.
    if (!s.stroke)
        return;
    if (phase == ePenMove) {
        // A key refused while the stroke runs is over as it goes on.
        s.result(true, std::string());
        if (s.stroke->move(sample, m_log))
            changed();
        seen(false);
        return;
    }
    // Moved out of the state before the release, so the driver is ready for the next press even
    // when the commit fails. The local owner destroys the tool at the end of this call.
    std::unique_ptr<PenTool> tool = std::move(s.stroke);
    s.result(tool->release(sample, m_log, why), why);
    changed();
    seen(true);
}

// Feeds a running session tool. Hovering without the left button does not reach it. The handles
// get the event in pane coordinates and the tool the same place on the canvas, so both positions
// are passed.
void ToolDriver::sessionMouse(krUI::MouseEvent& event)
{
    State& s = *m_state;
    SessionHost* sessions = s.sessions.get();
    if (!sessions->running() || !((event.newButton() | event.getButtons()) & krUI::MouseEvent::LeftButton))
        return;
    // The handles' view is the pane's: they take its position as it is.
    std::string why;
    s.result(sessions->mouse(event, toCanvas(event.getLocalXY()), m_log, why), why);
    changed();
    // The gesture ends with the release, or at a press that was refused. A motion that fails does
    // not end it, since its release is still to come.
    seen(event.isButtonRelease() || (!s.ok && event.isButtonPress()));
}

// The running session tool is asked first. A key it does not take goes on to the page's handler,
// which is how Ctrl+Z reaches the undo during a session. Releases of keys are ignored.
void ToolDriver::key(krUI::KeyEvent& event)
{
    State& s = *m_state;
    if (!event.isPress())
        return;
    SessionHost* sessions = s.sessions.get();
    if (sessions && sessions->running() && sessions->tool()->key(event, m_log)) {
        sessions->tool()->refresh();
        event.setHandled(true);
        changed();
        return;
    }
    // A modifier or a lock pressed alone comes before the key it changes,
    // or changes what the pointer does: nothing to take, nothing refused.
    if (modifierAlone(event))
        return;
    std::string why;
    // A stroke blocks the page's keys, since an undo would change the steps under an open
    // operation. The refusal stands only until the stroke's next motion, which clears it.
    if (s.stroke) {
        s.result(false, "a key while a stroke runs");
    } else if (!m_layer.keys()) {
        s.result(false, "no key handler");
    } else if (!m_layer.keys()(event, m_log, why)) {
        s.result(false, why);
    } else {
        s.result(true, std::string());
        event.setHandled(true);
        changed();
    }
    // Said as the key is refused, not at the pointer's next event.
    seen(!s.stroke);
}

// The names of the steps that can be undone, in the order of their ids. The kernel's own order is
// not relied upon. The references in list keep the transactions alive while plain pointers to them
// are sorted.
std::vector<std::string> ToolDriver::doneSteps() const
{
    std::vector<std::string> names;
    if (!view())
        return names;
    kr::vector<kr::Reference<epKernel::Transaction>> list;
    const int n = epKernel::getDoneTransactions(view(), list);
    std::vector<epKernel::Transaction*> done;
    for (int i = 0; i < n; ++i)
        done.push_back(list[i].get());
    std::sort(done.begin(), done.end(),
              [](epKernel::Transaction* a, epKernel::Transaction* b) { return a->getId() < b->getId(); });
    for (epKernel::Transaction* t : done)
        names.push_back(narrow(t->getName()));
    return names;
}

// Tells whether work was put off that catchUp could still do: by the running tool, in the pane's
// picture, or in the page's refinement. The questions are asked in that order and the first yes
// ends them.
bool ToolDriver::behind() const
{
    SessionHost* sessions = m_state->sessions.get();
    if (sessions && sessions->running() && sessions->tool()->behind())
        return true;
    const PanePicture* picture = panePicture();
    if (picture && picture->page().owes())
        return true;
    epIllustration::PageRefinement* refinement = epIllustration::PageRefinement::of(document());
    return refinement && refinement->owes();
}

// Does one piece of the work put off and answers whether more is left, so a caller can repeat it
// until it says false. A running tool that is behind takes its own turn instead of the page's.
bool ToolDriver::catchUp()
{
    // A tool that still keeps its own catch-up goes first.
    SessionHost* sessions = m_state->sessions.get();
    if (sessions && sessions->running() && sessions->tool()->behind())
        return sessions->tool()->catchUp() || behind();
    // As the canvas's idle time does: one piece of what the page owes, what
    // the pane shows first.
    epIllustration::PageRefinement* refinement = epIllustration::PageRefinement::of(document());
    if (!refinement)
        return false;
    ilTile view(0, 0, 0, 0, 0, 1);
    if (sessions) {
        // The part of the canvas in view, rounded outwards: from 10.3 and 20 wide, it runs from 10
        // to 31. The values are clamped before they are cast, since an extreme zoom could give
        // numbers that an int cannot hold.
        const krLinear::Point2 o = sessions->shownOrigin();
        const double x0 = std::floor(o[0]), y0 = std::floor(o[1]);
        const double x1 = std::ceil(o[0] + sessions->shownWidth()), y1 = std::ceil(o[1] + sessions->shownHeight());
        const auto clamp = [](double v) { return static_cast<int>(std::clamp(v, -1.0e9, 1.0e9)); };
        view = ilTile(clamp(x0), clamp(y0), 0, clamp(x1 - x0), clamp(y1 - y0), 1);
    }
    const bool hasView = view.nx > 0 && view.ny > 0;
    if (PanePicture* picture = m_shownOn ? nullptr : m_state->picture.get()) {
        // The picture is given the present view before it refines, so that the piece it picks is
        // chosen for what is shown now.
        drawPicture();
        // The least budget: a piece a call.
        picture->refine(1.0e-9);
    } else {
        const ilTile piece = epIllustration::PageRefinement::nextPiece(refinement->owed(), hasView ? &view : nullptr);
        if (piece.nx <= 0 || piece.ny <= 0)
            return false;
        // Without a picture the refinement itself does one piece, with evaluating the layers
        // passed in as the work to do.
        refinement->evaluate(piece, [this] { evaluateLayers(document()); });
    }
    // The small picture shows only where the page is not refined: once the
    // view is, it goes.
    bool inView = false;
    for (const ilTile& t : refinement->owed()) {
        // When there is no view, whatever is owed counts as being in view, so the small picture
        // stays until the whole page is done.
        const ilTile in = hasView ? ilTileIntersection(t, view) : t;
        inView = inView || (in.nx > 0 && in.ny > 0);
    }
    if (sessions && !inView)
        sessions->showReduced(nullptr, 0, nullptr);
    changed();
    serveRedraws();
    return behind();
}

int ToolDriver::redraws() const { return m_state->pane ? m_state->pane->redraws() : 0; }

Illustration* ToolDriver::document() const { return m_state->document.get(); }

epKernel::OccurrenceRoot* ToolDriver::view() const { return m_state->view.get(); }

// Searches the whole tree, folders and the layers inside them. The list is walked from its end, so
// among items of the same name the one latest in it is found. Names are compared exactly, and null
// means none.
epKernel::Instance* ToolDriver::layer(const std::string& name) const
{
    epIllustration::RootLayerGroup* root = document() ? document()->getRootLayerGroup() : nullptr;
    if (!root)
        return nullptr;
    kr::vector<epKernel::Instance*> all = root->getChildren(false, true);
    for (int i = all.size() - 1; i >= 0; --i) {
        LayerGroupItem* item = itemOf(all[i]);
        if (item && narrow(item->getDisplayName()) == name)
            return all[i];
    }
    return nullptr;
}

template <class Event> bool ToolDriver::provide(Event& event, std::string& why)
{
    // Set to success first, because an event may reach no command, or one that has nothing to say
    // about it. What was left by an earlier event would be reported otherwise.
    m_state->result(true, std::string());
    if (window())
        (m_shownOn ? m_shownOn : m_state->pane.get())->provideEvent(event);
    // Redraws asked for by the event are served before it returns, so a caller that looks at the
    // page next sees the event's effect.
    serveRedraws();
    if (!m_state->ok)
        why = m_state->why;
    return m_state->ok;
}

bool ToolDriver::deliver(krUI::TabletEvent& event, std::string& why)
{
    return provide(event, why);
}

bool ToolDriver::deliver(krUI::MouseEvent& event, std::string& why)
{
    return provide(event, why);
}

bool ToolDriver::deliver(krUI::KeyEvent& event, std::string& why)
{
    return provide(event, why);
}

// Runs a one-shot command by selecting its instance. It is refused while a stroke runs; a session
// tool is committed first, unless it says that it keeps running through this command. If that
// commit fails, the command is not run.
bool ToolDriver::command(const std::string& name, const std::vector<std::string>& args, std::string& why)
{
    State& s = *m_state;
    if (s.stroke) {
        why = "a command while a stroke runs";
        return false;
    }
    // A command works on the page as the running tool left it.
    const bool keep = s.sessions && s.sessions->running() && s.sessions->tool()->keepsThrough(name);
    if (s.sessions && s.sessions->running() && !keep && !endSession(false, why))
        return false;
    if (!m_layer.command(name)) {
        why = "no command \"" + name + "\"";
        return false;
    }
    kr::Reference<krUI::CommandInstance>& slot = s.commands[name];
    if (!slot)
        slot = kr::Reference<krUI::CommandInstance>(new krUI::CommandInstance(
            kr::Reference<krUI::CommandDefn>(new State::Command(*this, name)).get()));
    s.args = args;
    // A failure is preset, since it is the controller that decides whether the command is
    // executed. Command::execute overwrites it with the real outcome; if it is never called, this
    // is what the caller gets.
    m_state->result(false, "the command \"" + name + "\" did not run");
    krUI::Window* w = window();
    if (w)
        w->getCommandController().select(w, slot.get());
    s.args.clear();
    // The kept tool's handles follow what the command left.
    if (keep && s.sessions->running()) {
        s.sessions->tool()->refresh();
        changed();
    }
    serveRedraws();
    if (!s.ok)
        why = s.why;
    return s.ok;
}

bool ToolDriver::curvesSelected() const
{
    // The namespace is spelled out because inside this class the plain name means this method,
    // which takes no arguments.
    return document() && view() && krHost::curvesSelected(document(), view());
}

// Stops at the first line that fails and numbers it from 1. The lines before it have taken effect
// and stay so.
bool ToolDriver::play(const std::vector<std::string>& lines, std::string& why)
{
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string failed;
        if (!playLine(lines[i], failed)) {
            why = "line " + std::to_string(i + 1) + " (" + lines[i] + "): " + failed;
            return false;
        }
    }
    return true;
}

bool ToolDriver::playLine(const std::string& line, std::string& why)
{
    std::istringstream in(line);
    // Splits at white space and knows no quotes, so an argument is one word. Commands that take
    // longer names join the rest of the words themselves.
    std::vector<std::string> words{std::istream_iterator<std::string>(in), std::istream_iterator<std::string>()};
    // Blank lines and those starting with a hash succeed, even when no page is open. The test for
    // empty comes first, so there is a first word to look into.
    if (words.empty() || words[0][0] == '#')
        return true;
    if (!document()) {
        why = "no page is open";
        return false;
    }
    const std::string op = words[0];
    std::vector<std::string> args(words.begin() + 1, words.end());
    if (op == "mouse" || op == "pen" || op == "tablet") {
        // The count of numbers per point: x and y for the mouse, the pressure as the third for the
        // pen, and two tilt values more for the tablet. "pen 0 0 0.5 10 0 1" is thus two points of
        // three numbers.
        const size_t k = op == "mouse" ? 2 : op == "pen" ? 3 : 5;
        std::vector<double> v;
        if (!numbers(args, 0, v, why))
            return false;
        // The first point is the press and the last one the release, so a single point could not
        // make a whole stroke.
        if (v.size() < 2 * k || v.size() % k) {
            why = op + " needs at least two points of " + std::to_string(k) + " numbers";
            return false;
        }
        const size_t n = v.size() / k;
        // A pressure out of range refuses the line before its press.
        for (size_t i = 0; k > 2 && i < n; ++i)
            if (v[k * i + 2] < 0 || v[k * i + 2] > 1) {
                why = "a pressure from 0 to 1";
                return false;
            }
        for (size_t i = 0; i < n; ++i) {
            const krLinear::Point2 at(v[k * i], v[k * i + 1]);
            bool ok = false;
            if (op == "mouse") {
                // With three points the button changes at the first and the last, and is held at
                // the first two. The release thus reports the change while the button is no longer
                // down, as the mouse handlers expect.
                const int32_t change = i == 0 || i + 1 == n ? krUI::MouseEvent::LeftButton : 0;
                const int32_t held = i + 1 == n ? 0 : krUI::MouseEvent::LeftButton;
                krUI::MouseEvent e(at, at, at, change, held, 0, 0);
                e.setTime(tick());
                ok = deliver(e, why);
            } else {
                const auto type = i == 0 ? krUI::TabletEvent::Press
                                  : i + 1 == n ? krUI::TabletEvent::Release
                                               : krUI::TabletEvent::Move;
                const double pressure = v[k * i + 2];
                const krLinear::Vector2 tilt = k == 5 ? krLinear::Vector2(v[k * i + 3], v[k * i + 4])
                                                      : krLinear::Vector2(0.0, 0.0);
                krUI::TabletEvent e(type, krUI::TabletEvent::Stylus, krUI::TabletEvent::Pen, at, at, at, tilt,
                                    pressure, 0.0, type != krUI::TabletEvent::Release, 0, 0);
                e.setTime(tick());
                ok = deliver(e, why);
            }
            if (!ok) {
                // The hand lets go however its press was taken: a button
                // left down in the window makes the next drag's press a
                // motion of this one.
                if (op == "mouse" && i + 1 < n) {
                    const krLinear::Point2 end(v[k * (n - 1)], v[k * (n - 1) + 1]);
                    krUI::MouseEvent up(end, end, end, krUI::MouseEvent::LeftButton, 0, 0, 0);
                    up.setTime(tick());
                    std::string ignored;
                    deliver(up, ignored);
                    // Delivering the release has overwritten the outcome, so the failure that
                    // stopped the line is put back.
                    m_state->result(false, why);
                }
                return false;
            }
        }
        return true;
    }
    if (op == "key") {
        krUI::KeyName key = krUI::Key_None;
        int32_t mods = 0;
        if (args.size() != 1 || !parseKeys(args[0], key, mods)) {
            why = "key <keys>, e.g. Ctrl+Z";
            return false;
        }
        // The key comes without text and with its modifiers as flags. No release is sent, since
        // key() acts on presses only.
        krUI::KeyEvent e(true, krString::IString(), key, krUI::NoModifierKey, mods, false);
        e.setTime(tick());
        return deliver(e, why);
    }
    if (op == "tool") {
        if (args.size() != 1) {
            why = "tool <name>";
            return false;
        }
        State& s = *m_state;
        SessionHost* sessions = s.sessions.get();
        if (isSessionToolName(args[0])) {
            if (s.stroke) {
                why = "a stroke is running";
                return false;
            }
            // The running tool ends, committed, before the next begins.
            if (sessions->running() && !endSession(false, why))
                return false;
            s.refused.clear();
            const bool ok = startSession(args[0], why);
            // The pen does not take its place: the tool stays chosen.
            if (!ok && sessions->tool() == nullptr)
                s.refused = args[0];
            changed();
            serveRedraws();
            return ok;
        }
        // Choosing the pen on the controller ends the running tool.
        const bool running = sessions->running();
        const bool ok = selectTool(args[0], why);
        if (ok)
            s.refused.clear();
        if (running) {
            changed();
            serveRedraws();
        }
        return ok;
    }
    if (op == "finish" || op == "cancel") {
        if (!args.empty()) {
            why = op + " takes no arguments";
            return false;
        }
        // A chosen tool that never started ends as the pen.
        if (!m_state->sessions->running() && !m_state->refused.empty()) {
            m_state->refused.clear();
            return true;
        }
        if (!m_state->sessions->running()) {
            why = "no tool runs";
            return false;
        }
        // The two words differ only in the abort flag: finish commits what the tool has done,
        // cancel drops it.
        const bool ok = endSession(op == "cancel", why);
        serveRedraws();
        return ok;
    }
    if (op == "set") {
        if (args.empty()) {
            why = "set <name> [args]";
            return false;
        }
        SessionHost* sessions = m_state->sessions.get();
        if (!sessions->running()) {
            why = "no tool runs";
            return false;
        }
        const std::string name = args[0];
        args.erase(args.begin());
        // Changes a setting of the running tool. The handles are refreshed even when the edit was
        // refused, so they show what the tool really holds.
        const bool ok = sessions->tool()->edit(name, args, m_log, why);
        sessions->tool()->refresh();
        sessions->update();
        changed();
        serveRedraws();
        return ok;
    }
    if (op == "command") {
        if (args.empty()) {
            why = "command <name> [args]";
            return false;
        }
        const std::string name = args[0];
        args.erase(args.begin());
        return command(name, args, why);
    }
    if (op == "view") {
        std::vector<double> v;
        // The count is tested first, so v holds three numbers when the zoom is read. The two
        // others are the canvas point at the pane's lower left.
        if (args.size() != 3 || !numbers(args, 0, v, why) || !(v[0] > 0)) {
            why = "view <zoom above 0> <canvas x> <canvas y>";
            return false;
        }
        setView(v[0], krLinear::Point2(v[1], v[2]));
        return true;
    }
    if (op == "interval") {
        double v = 0;
        if (args.size() != 1 || !number(args[0], v) || !(v > 0)) {
            why = "interval <seconds>, above 0";
            return false;
        }
        // Counts from the next event on; times already handed out do not change.
        m_interval = v;
        return true;
    }
    if (op == "brush") {
        double size = 0;
        if (args.empty() || args.size() > 2 || (args.size() == 2 && (!number(args[1], size) || !(size > 0)))) {
            why = "brush <name> [size above 0]";
            return false;
        }
        // The guide pen is no brush of the list: the pen keeps it apart.
        if (args.size() == 1 && args[0] == kGuidePenBrush) {
            setGuidePen(true);
            return true;
        }
        epIllustration::Brushes* list = epIllustration::Brushes::get();
        epIllustration::Brush* brush = list ? list->getBrush(krString::CString(args[0].c_str())) : nullptr;
        if (!brush) {
            why = "no brush \"" + args[0] + "\"";
            return false;
        }
        list->setCurrentBrush(brush->getName());
        // Choosing a brush of the list turns the guide pen off, so the two are never chosen
        // together. An unknown name has returned before this and leaves both as they were.
        setGuidePen(false);
        if (args.size() == 2) {
            epIllustration::BuiltInBrush* builtIn = epIllustration::BuiltInBrush::getAsBuiltInBrush(brush);
            if (!builtIn) {
                why = "the brush \"" + args[0] + "\" has no size";
                return false;
            }
            builtIn->setSize(size);
        }
        return true;
    }
    if (op == "guides") {
        if (args.size() != 1) {
            why = "guides active, all or hidden";
            return false;
        }
        return setGuideCurveMode(document(), args[0], why);
    }
    if (op == "render-mode") {
        double v = 0;
        if (args.size() != 1 || !number(args[0], v) || v != std::floor(v) || v < 0 || v > 3) {
            why = "render-mode 0, 1, 2 or 3";
            return false;
        }
        // Kept in the driver and read by the factory at each press. The value stays in force for
        // pages opened later.
        m_renderMode = static_cast<int>(v);
        return true;
    }
    if (op == "save") {
        if (args.size() != 1) {
            why = "save <path>";
            return false;
        }
        return saveTo(args[0], why);
    }
    why = "the driver does not play \"" + op + "\"";
    return false;
}

// Describes the page as text, so that two states can be compared as strings: the canvas, the
// selection, then one line per layer with its settings and a hash of its pixels. Vector layers add
// their curves below. The result is empty without a page.
std::string ToolDriver::pageState() const
{
    epIllustration::RootLayerGroup* root = document() ? document()->getRootLayerGroup() : nullptr;
    epIllustration::Canvas* canvas = root ? root->getCanvas() : nullptr;
    if (!canvas)
        return std::string();
    const int w = canvas->getSizeX(), h = canvas->getSizeY();
    std::ostringstream out;
    out << "canvas " << w << "x" << h << "\n";
    // A null image gives the bare starting value, the same as an image that has no page table.
    auto hashOf = [w, h](ilSmartImage* image) {
        // FNV-1a over the pixels of the canvas area, row by row. Each
        // page's run of a row starts with GetPixel, which realises the page
        // or answers its fill; the rest of a run on a page in memory is read
        // from its pixels, as GetPixel reads them there (the per-pixel calls
        // were most of a dump of a large page).
        uint64_t hash = 1469598103934665603ull;
        // Takes a pixel as one 32-bit value and not byte by byte, so the results cannot be
        // compared with those of a byte-wise FNV-1a.
        auto mix = [&hash](uint32_t v) {
            hash ^= v;
            hash *= 1099511628211ull;
        };
        SmartImage* table = image ? image->GetSmartImage() : nullptr;
        for (int y = 0; table && y < h; ++y)
            for (int x = 0; x < w;) {
                int ox, oy;
                SmartImgPage::FindOrigin(x, y, ox, oy);
                // A run ends with the page or with the canvas, whichever comes first, so pixels
                // beyond the canvas do not enter the hash.
                const int end = std::min(w, ox + SmartImgPage::kSize);
                mix(image->GetPixel(x, y));
                ++x;
                int bx, by, bw, bh;
                // Asked for again in each run and only after GetPixel, because that call may have
                // brought the page into being and changed the bounds with it.
                table->GetBounds(bx, by, bw, bh);
                SmartImgPage* page = table->PeekPageFromOrigin(ox, oy);
                const PageData* data = page && page->IsInMemory() ? page->GetData() : nullptr;
                // A page GetPixel finds: within the coordinate range and meeting the bounds.
                if (data && data->pixels && std::abs(ox) <= SmartImage::kRange && std::abs(oy) <= SmartImage::kRange &&
                    bw > 0 && bh > 0 && ox < bx + bw && bx < ox + SmartImgPage::kSize && oy < by + bh &&
                    by < oy + SmartImgPage::kSize) {
                    // The offset of the row's first pixel within the page; x - ox then counts
                    // along the row. pixelShift tells whether the pixels are 32-bit values or
                    // single bytes, and so through which pointer type they are read.
                    const int row = SmartImgPage::GetPixelOffset(0, y - oy);
                    if (data->pixelShift)
                        for (const uint32_t* p = static_cast<const uint32_t*>(data->pixels) + row; x < end; ++x)
                            mix(p[x - ox]);
                    else
                        for (const uint8_t* p = static_cast<const uint8_t*>(data->pixels) + row; x < end; ++x)
                            mix(p[x - ox]);
                }
                // Takes up what the direct read did not cover, such as a page that is not in
                // memory. After a direct read x has reached end and nothing is left to do.
                for (; x < end; ++x)
                    mix(image->GetPixel(x, y));
            }
        return hash;
    };
    if (epIllustration::MaskImage* mask = root->getMask()) {
        kr::TempReference<ilWQMImage> raster = mask->getWQMImage(false);
        // The stream keeps its number base, so it is set back to decimal after each hash; the
        // sizes and counts that follow would otherwise come out in hexadecimal.
        out << "selection " << std::hex << hashOf(ilSmartImage::As_ilSmartImage(raster.get())) << std::dec << "\n";
    }
    const kr::vector<epKernel::Instance*>* selected = root->getSelectedLayers();
    kr::vector<epKernel::Instance*> all = root->getChildren(false, true);
    for (epKernel::Instance* instance : all) {
        LayerGroupItem* item = itemOf(instance);
        if (!item)
            continue;
        bool isSelected = false;
        if (selected)
            for (epKernel::Instance* s : *selected)
                isSelected = isSelected || s == instance;
        out << narrow(item->getDisplayName()) << (LayerGroup::getLayerGroup(instance) ? " folder" : " layer")
            << " lock " << item->getLockState() << " visible " << item->getVisibility() << " channels "
            << item->getChannelLock() << " opacity " << item->getOpacity() << " selected " << isSelected
            << " active " << (root->getActiveLayer() == instance) << " blend " << item->getBlendMode();
        // Only items inside a folder name their parent, so those directly on the page have no such
        // ending.
        if (instance->getMembership() != root)
            if (LayerGroupItem* folder = LayerGroupItem::getAsLayerGroupItem(instance->getMembership()))
                out << " in " << narrow(folder->getDisplayName());
        epIllustration::PaintLayer* paint = epIllustration::PaintLayer::getPaintLayer(instance);
        if (paint && paint->getPaintImg()) {
            kr::TempReference<ilWQMImage> raster = paint->getPaintImg()->getWQMImage(false);
            out << " pixels " << std::hex << hashOf(ilSmartImage::As_ilSmartImage(raster.get())) << std::dec;
        }
        if (epIllustration::VectorLayer* vector = epIllustration::VectorLayer::getVectorLayer(instance)) {
            kr::vector<epKernel::Entity*> strokes;
            out << " strokes " << vector->getAllVectorStrokes(strokes);
            // Each curve's vertices to a thousandth and its stroke's stamp
            // points, sorted: the layer's list of curves has no order a file keeps.
            std::vector<std::string> lines;
            for (epCommonModel::KCurveOperator* op : curvesOf(vector)) {
                std::ostringstream line;
                kr::vector<krLinear::Point2> v;
                if (op->getTess())
                    op->getTess()->getVertices(v);
                line << "\n  curve " << v.size();
                // Written as whole numbers, so a coordinate of 2.5 appears as 2500. Differences
                // far below a thousandth mostly vanish in the rounding, and the text does not
                // depend on how fractions are printed.
                for (const krLinear::Point2& p : v)
                    line << ' ' << std::lround(p[0] * 1000) << ',' << std::lround(p[1] * 1000);
                epIllustration::VectorStroke* s = vector->getVectorStroke(op->getFirstNurbs());
                // A curve may have no stroke, and a stroke no attribute; in both cases the line
                // ends after the vertices.
                kr::Reference<epIllustration::VectorStrokeAttributeBase> a =
                    s ? s->getStrokeAttribute() : kr::Reference<epIllustration::VectorStrokeAttributeBase>();
                if (!a.isNull()) {
                    line << " stamps";
                    for (int i = 0; i < a->getNumOfSPs(); ++i)
                        line << ' ' << std::lround(a->getStampPoint(i).getParam() * 1e6) << ':'
                             << std::lround(a->getStampPoint(i).getPressure() * 1e6);
                }
                lines.push_back(line.str());
            }
            std::sort(lines.begin(), lines.end());
            for (const std::string& line : lines)
                out << line;
        }
        out << "\n";
    }
    return out.str();
}

bool ToolDriver::saveTo(const std::string& path, std::string& why)
{
    if (!document()) {
        why = "no page is open";
        return false;
    }
    kr::Reference<epKernel::FileFilterExecuteContext> context;
    return hostExecuteFilter(epKernel::FileFilterExecuteContext::eSaveAs, path, document(), context, why);
}

// Reads the file through the kernel's filter and hands the document to adopt(), which makes the
// remaining checks. A file that was read but holds another kind of document is refused here. The
// open page is not touched before adopt() takes the new one.
bool ToolDriver::openFile(const std::string& path, std::string& why)
{
    guiApplicationForWidgets();
    kr::Reference<epKernel::FileFilterExecuteContext> context;
    if (!hostExecuteFilter(epKernel::FileFilterExecuteContext::eOpen, path, nullptr, context, why))
        return false;
    kr::Reference<Illustration> read(context ? Illustration::getAsIllustration(context->getDocument()) : nullptr);
    if (!read) {
        why = "\"" + path + "\" holds no illustration page";
        return false;
    }
    return adopt(read, why);
}

// Saves by way of a temporary file, since the filters write to a path. The file is removed whether
// or not the saving worked, and bytes is replaced only when it did.
bool ToolDriver::save(std::vector<uint8_t>& bytes, std::string& why)
{
    // A TMPDIR that is set but empty counts as not set.
    const char* tmp = std::getenv("TMPDIR");
    std::string name = std::string(tmp && *tmp ? tmp : "/tmp") + "/tooldriverXXXXXX.ils";
    // mkstemps writes the chosen name into its argument, so it needs a buffer that may be changed
    // and that ends in a null.
    std::vector<char> buffer(name.begin(), name.end());
    buffer.push_back('\0');
    // The 4 is the length of ".ils", which stays as it is; the six X before it are replaced. The
    // file is created by this call, so the name is taken from here on, and the filter opens it
    // again by its path.
    const int fd = ::mkstemps(buffer.data(), 4);
    if (fd < 0) {
        why = std::string("no temporary file: ") + std::strerror(errno);
        return false;
    }
    ::close(fd);
    const std::string path(buffer.data());
    const bool ok = saveTo(path, why);
    if (ok) {
        // The stream lives inside this block, so the file is closed again before it is removed.
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    ::unlink(path.c_str());
    return ok;
}

} // namespace krHost
