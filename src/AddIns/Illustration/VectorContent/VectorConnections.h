// Wires vector layers and strokes to the stroke rasteriser, the simple
// blend and the layer utilities, which reach each other through the service
// tables of IllustrationPending.
#pragma once

#include "drawdeck_export.h"

namespace epIllustration {

// Installs both tables with the real classes; the add-in does it at start-up.
DRAWDECK_API void connectVectorServices();

}  // namespace epIllustration
