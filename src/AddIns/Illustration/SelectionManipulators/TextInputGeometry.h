// Where the text input window and its check mark stand over a canvas text,
// in pane pixels (y downwards). The window reaches 20 pixels left of the
// text's box; the check mark sits right of the text's widest line, above it.
#pragma once

#include <functional>

#include "Base/Linear/Point.h"
#include "drawdeck_export.h"

namespace epIllustration {

// Canvas point to pane pixels, through the pane's camera.
using CanvasToPane = std::function<krLinear::Point2(const krLinear::Point&)>;

struct DRAWDECK_API PaneRect {
    double x = 0.0, y = 0.0;
    int width = 0, height = 0;
    bool contains(const krLinear::Point2& p) const;
};

// The text's box in pane pixels; both corners are mapped, so the size
// follows the zoom. Empty without corners.
DRAWDECK_API PaneRect textEditorRegion(const krLinear::Point* corners, const CanvasToPane& toPane);

// The input window over the region: 20 pixels wider, moved 20 left unless
// that would pass the pane's left edge.
DRAWDECK_API PaneRect inputWindowRect(const PaneRect& region);

// The check mark's 30-pixel square for a text `textWidth` pixels wide; empty
// for an empty text or a hidden check mark.
DRAWDECK_API PaneRect checkMarkRect(const PaneRect& region, int textWidth, bool emptyText, bool visible);

} // namespace epIllustration
