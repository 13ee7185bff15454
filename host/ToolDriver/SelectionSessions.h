// The selection tools of the page: a drag selects a rectangle, an ellipse
// or the lasso's outline; a click selects the pixels of the clicked colour.
// Each selection is one step; it replaces the selection before it.
//
//   select-rectangle, select-ellipse, select-lasso, select-colour
//   ("set tolerance 0-1" for the colour's; "set select-all" in each: the
//   page's every pixel, one step)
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

class SessionTool;

bool isSelectionToolName(const std::string& name);
// Null with why for another name.
std::unique_ptr<SessionTool> makeSelectionTool(const std::string& name,
                                               epIllustration::Illustration* document,
                                               epKernel::OccurrenceRoot* view, std::string& why);

} // namespace krHost
