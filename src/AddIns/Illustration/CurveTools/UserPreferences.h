// The designer's preferences of the "UserPreferences" group of the
// platform settings store, read through one checked reader.
#pragma once

#include "drawdeck_export.h"

namespace epIllustration {

// The integer under the key; the fallback when the key is missing, and the
// fallback with a warning when the stored value is no integer or `accept`
// refuses it.
DRAWDECK_API int readUserPreferenceInt(const char* key, int fallback, bool (*accept)(int) = nullptr);

// "MinimumCurveLength": a non-negative integer, 5 otherwise.
DRAWDECK_API int minimumCurveLengthPreference();
// "CycleSmoothManip" = 1 hides the cycle button and dial unless the
// clutch is down; any other value leaves them shown.
DRAWDECK_API bool cycleSmoothManipPreference();

}  // namespace epIllustration
