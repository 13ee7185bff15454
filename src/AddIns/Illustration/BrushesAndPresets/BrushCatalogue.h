// The built-in brush catalogue: twelve built-in brushes with their tips and
// the custom stamp brush, built in code at every add-in start-up and filed
// in the brush list and the definition registry, in catalogue order.
#pragma once

#include "drawdeck_export.h"

namespace epIllustration {

// Needs the brush list; labels come from the add-in's language package.
DRAWDECK_API void createBuiltInBrushes();

}  // namespace epIllustration
