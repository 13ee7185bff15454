// The tools of vector layers that run across events: the fill of the
// regions the layer's curves bound, and the vector selection. Each works
// on the active vector layer and refuses a locked or hidden one.
#pragma once

#include <memory>
#include <string>

#include "SessionTools.h"

namespace epIllustration {
class KCurveFairManip;
class KCurveStraightenManip;
}

namespace krHost {

// The fill tool on a vector layer: a click fills the region that closed
// curves bound under it with the brush colour, one step a click.
std::unique_ptr<SessionTool> makeVectorFillSession(epIllustration::Illustration* document,
                                                   epKernel::OccurrenceRoot* view, SessionHost& host);
// The reshape tool: a drag from a point of a curve bends the curve around
// it, one step a drag; Escape during the drag gives the curve back.
std::unique_ptr<SessionTool> makeReshapeSession(epIllustration::Illustration* document,
                                                epKernel::OccurrenceRoot* view, SessionHost& host);
// The combine tool: a drag from one curve's end to another's joins them.
std::unique_ptr<SessionTool> makeCombineSession(epIllustration::Illustration* document,
                                                epKernel::OccurrenceRoot* view, SessionHost& host);
// The curve point tool: clicks add the points of a new curve, drags move
// them, Delete takes one out; the tool's end makes the curve.
std::unique_ptr<SessionTool> makeCurvePointSession(epIllustration::Illustration* document,
                                                   epKernel::OccurrenceRoot* view, SessionHost& host);
// The straighten and fair tools: a drag along a curve marks a stretch of
// it, a click the whole curve; the release lays out the tool's handles
// (range sliders, grip, check mark, and straighten's fillet circles),
// whose check mark straightens or fairs it, one step; Escape during the
// drag marks nothing, after it drops the handles. The curves selected when the
// tool starts are taken whole at once, one step for all.
std::unique_ptr<SessionTool> makeStraightenSession(epIllustration::Illustration* document,
                                                   epKernel::OccurrenceRoot* view, SessionHost& host);
std::unique_ptr<SessionTool> makeFairSession(epIllustration::Illustration* document, epKernel::OccurrenceRoot* view,
                                             SessionHost& host);
// The vector selection tool: a click selects the curve under it (shift
// adds or takes it out), a drag off every curve selects the curves inside
// its band, Delete deletes what is selected; the curves' handles take the
// presses on them.
std::unique_ptr<SessionTool> makeVectorSelectSession(epIllustration::Illustration* document,
                                                     epKernel::OccurrenceRoot* view, SessionHost& host);

// The handles of a running straighten or fair tool while they offer a
// stretch; null otherwise.
epIllustration::KCurveStraightenManip* straightenHandlesOf(SessionTool* tool);
epIllustration::KCurveFairManip* fairHandlesOf(SessionTool* tool);

// Whether a running tool is brought up to the page after each undo and
// redo of the page (the curve tools are: their handles sit on the curves).
bool followsPageUndo(const SessionTool* tool);

// Every vector layer's curves and fills, as text: per layer (tree order,
// top first) its name and its curve and fill counts, then per curve its
// degree and each control point (with its weight when rational) to the
// last bit, so that two pages compare exactly. A guide curve's line starts
// "guide" in place of "degree".
std::string pageCurves(epIllustration::Illustration* document);

} // namespace krHost
