// Wires vector strokes and texts to the stroke rasteriser and the layer utilities,
// which read them through the stroke services of IllustrationPending.
#pragma once

#include "drawdeck_export.h"

namespace epIllustration {

// Installs the stroke services of the real classes; the add-in does it at
// start-up.
DRAWDECK_API void connectVectorServices();

}  // namespace epIllustration
