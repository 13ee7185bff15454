// Guide curves on vector layers: curves drawn with the guide pen, shown on
// the canvas as thin lines to draw by and never painted into the picture.
// Where they show is the user's display mode: on the active layer only, on
// every visible layer, or nowhere.
#pragma once

#include <string>
#include <vector>

namespace epIllustration {
class Illustration;
}

namespace krHost {

// The pen's brush name that makes guide curves: the brush list files no
// brush under it, so the pen keeps its own switch.
extern const char* const kGuidePenBrush;

// Whether the pen and the point tool make guide curves; process-wide, as
// the current brush is.
bool guidePenOn();
void setGuidePen(bool on);

// The display mode by its name ("active", "all", "hidden"); false with why
// for another name or a document without its setting. Stored for later
// documents too.
bool setGuideCurveMode(epIllustration::Illustration* document, const std::string& name, std::string& why);
// "active", "all" or "hidden"; "all" without a document.
std::string guideCurveMode(epIllustration::Illustration* document);

// One guide curve as the canvas draws it: points along it in page units
// (x right, y up), close enough for a line at any zoom.
struct GuideLine {
    std::vector<double> xy;
};

// The guide curves the display mode shows now, layers in tree order.
std::vector<GuideLine> shownGuideCurves(epIllustration::Illustration* document);

// The colour of guide curves as the resources give it, 0xAARRGGBB.
unsigned guideCurveColour();

} // namespace krHost
