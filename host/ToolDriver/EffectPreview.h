// An effect filter of the active layer edited live: "tool effect-<filter>"
// switches the filter on, each "set <setting> <value>" shows at once on
// the canvas, "finish" makes the edit one step and "cancel" gives the page
// back as it was.
#pragma once

#include <memory>
#include <string>

namespace epKernel {
class OccurrenceRoot;
}
namespace epIllustration {
class Illustration;
}

namespace krHost {

class SessionHost;
class SessionTool;

bool isEffectPreviewName(const std::string& name);
// Null with why for an unknown filter. A change shows first on the part of
// the page the host's view shows; the rest is owed to the page's
// refinement (PageRefinement), which the canvas draws piece by piece, and
// finishing or cancelling draws all of it.
std::unique_ptr<SessionTool> makeEffectPreview(const std::string& name, epIllustration::Illustration* document,
                                               epKernel::OccurrenceRoot* view, SessionHost& host,
                                               std::string& why);

} // namespace krHost
