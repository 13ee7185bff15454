/*
 * Turns drags, clicks and the select-all edit into page selections, each started, applied and
 * ended as an operation of its own within one call. Press, motion and release gather canvas points
 * in m_points; the release hands them to select(), which builds a wand for the colour shape and a
 * lasso for the others. Since no operation stays open between events, the session has no handles,
 * no context to undo and nothing to apply at its end. A failed selection puts its reason in why,
 * and the next press starts afresh.
 */
#include "SelectionSessions.h"

#include <utility>
#include <vector>

#include "AddIns/Illustration/DocumentModel/Illustration.h"
#include "AddIns/Illustration/Tools/SelectionContexts.h"
#include "Kernel/Transactions/OperationContext.h"
#include "SessionTools.h"
#include "inputkinds/InputEvents.h"

namespace krHost {

namespace {

enum class SelectionShape { eRectangle, eEllipse, eLasso, eColour };

// Holds the document and the view as plain pointers it does not own, so both must outlive the
// session.
class SelectionSession : public SessionTool {
public:
    SelectionSession(SelectionShape shape, epIllustration::Illustration* document,
                     epKernel::OccurrenceRoot* view)
        : m_shape(shape), m_document(document), m_view(view)
    {
    }
    bool begin(StepLog&, std::string&) override { return true; }
    // With no manipulator, SessionHost::mouse routes no press to a handle: every event comes to
    // mouse() below.
    epCommonModel::Manipulator* manipulator() const override { return nullptr; }
    bool mouse(epCommonModel::CallInfo&, krUI::MouseEvent& event, const krLinear::Point2& canvas,
               StepLog& log, std::string& why) override
    {
        if (event.isButtonPress()) {
            // Drops the points of the drag before, so front() is the press from here on.
            m_points.assign(1, canvas);
            m_pressed = true;
            return true;
        }
        // A motion or release without a press of its own is accepted and ignored, as after a
        // select-all in mid-drag.
        if (!m_pressed)
            return true;
        if (!event.isButtonRelease()) {
            // Only the lasso needs the path between. A rectangle or ellipse ends with two points,
            // press and release; a lasso with two motions ends with four.
            if (m_shape == SelectionShape::eLasso)
                m_points.push_back(canvas);
            return true;
        }
        m_pressed = false;
        m_points.push_back(canvas);
        return select(log, why);
    }
    bool edit(const std::string& name, const std::vector<std::string>& args, StepLog& log,
              std::string& why) override
    {
        if (name == "select-all" && args.empty()) {
            // The page's every pixel, as one selection step of its own.
            m_pressed = false;
            m_points = {krLinear::Point2(0.0, 0.0),
                        krLinear::Point2(m_document->getWidth(), m_document->getHeight())};
            // The shape is passed rather than stored: a colour session selects the whole page by
            // outline here, and its next click still uses the wand. A page of 800 by 600 gives the
            // corners (0, 0) and (800, 600).
            return select(SelectionShape::eRectangle, log, why);
        }
        if (name != "tolerance" || m_shape != SelectionShape::eColour)
            return SessionTool::edit(name, args, log, why);
        // The mask's wand counts colour levels, as the fill does.
        if (!parseFillTolerance(args, m_tolerance, why))
            return false;
        log.step("tolerance");
        return true;
    }
    // Aborting takes back no selection: each was closed when it was made, so only a drag under way
    // is forgotten.
    bool finish(bool, StepLog&, std::string&) override
    {
        m_pressed = false;
        return true;
    }
    // Null makes SessionTool::undo return false.
    epKernel::OperationContext* context() const override { return nullptr; }

private:
    // The outline (or the seed) selected as one step of its own tool.
    bool select(StepLog& log, std::string& why) { return select(m_shape, log, why); }
    // Needs m_points filled, as front() and back() are read unchecked; both callers see to it.
    bool select(SelectionShape shape, StepLog& log, std::string& why)
    {
        const krLinear::Point2 a = m_points.front(), b = m_points.back();
        kr::Reference<epKernel::OperationContext> tool;
        if (shape == SelectionShape::eColour) {
            kr::Reference<epIllustration::MagicWandContext> wand =
                epIllustration::MagicWandContext::create(nullptr);
            // The seed is the release point, so a press that slides before letting go selects by
            // the colour where it ended.
            wand->setSeedPoint(b);
            wand->setTolerance(m_tolerance);
            tool = kr::Reference<epKernel::OperationContext>(wand.get());
        } else {
            kr::vector<krLinear::Point2> outline;
            if (shape == SelectionShape::eRectangle)
                epIllustration::LassoContext::getRectanglePointList(a, b, false, outline);
            else if (shape == SelectionShape::eEllipse)
                epIllustration::LassoContext::getEllipsePointList(a, b, false, outline);
            else
                for (const krLinear::Point2& p : m_points)
                    outline.push_back(p);
            // A lasso click without motion stops here: press and release are only two points.
            if (outline.size() < 3) {
                why = "the outline is too small to select";
                return false;
            }
            kr::Reference<epIllustration::LassoContext> lasso = epIllustration::LassoContext::create(nullptr);
            lasso->startPoint();
            for (const krLinear::Point2& p : outline)
                lasso->addPoint(p);
            lasso->endPoint();
            // Counted again on the points the lasso itself holds, before anything is started that
            // would need ending.
            if (lasso->getInputPointList().size() < 3) {
                why = "the outline is too small to select";
                return false;
            }
            tool = kr::Reference<epKernel::OperationContext>(lasso.get());
        }
        log.step("create selection");
        if (!tool->start(m_view)) {
            why = "the selection did not start";
            return false;
        }
        const int applied = tool->apply(tool->getOperationName());
        // Any result but 1 ends the operation as aborted, so a started tool is ended on both
        // paths.
        tool->end(applied != 1, true, false);
        log.step(applied == 1 ? "end" : "abort");
        if (applied != 1) {
            why = "nothing was selected";
            return false;
        }
        // Reached only after a selection was applied; the failures above return without evaluating
        // the layers.
        evaluateLayers(m_document);
        return true;
    }

    SelectionShape m_shape;
    epIllustration::Illustration* m_document;
    epKernel::OccurrenceRoot* m_view;
    std::vector<krLinear::Point2> m_points;
    // True from a press to its release, a select-all or the finish.
    bool m_pressed = false;
    // Colour levels from 0 to 255; the fill's options start at 10.
    double m_tolerance = 10.0;
};

// Both functions below read this table, so a name that isSelectionToolName accepts is one
// makeSelectionTool can make.
const std::pair<const char*, SelectionShape> kSelectionToolNames[] = {
    {"select-rectangle", SelectionShape::eRectangle},
    {"select-ellipse", SelectionShape::eEllipse},
    {"select-lasso", SelectionShape::eLasso},
    {"select-colour", SelectionShape::eColour}};

} // namespace

bool isSelectionToolName(const std::string& name)
{
    for (const auto& n : kSelectionToolNames)
        if (name == n.first)
            return true;
    return false;
}

std::unique_ptr<SessionTool> makeSelectionTool(const std::string& name,
                                               epIllustration::Illustration* document,
                                               epKernel::OccurrenceRoot* view, std::string& why)
{
    for (const auto& n : kSelectionToolNames)
        if (name == n.first)
            return std::make_unique<SelectionSession>(n.second, document, view);
    why = "no tool \"" + name + "\"";
    return nullptr;
}

} // namespace krHost
