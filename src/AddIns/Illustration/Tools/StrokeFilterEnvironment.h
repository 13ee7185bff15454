// Reads the settings of the paint tool's input filter from the environment.
// A value must be a C-locale decimal of the whole text, finite and above 0
// (the switch: a whole number, on only at 1); anything else keeps the value
// in force and warns once, naming the variable, so that no threshold ever
// becomes infinite or NaN.
#pragma once

#include "drawdeck_export.h"

namespace epIllustration {

// The variable's number when it is set and valid; else `value` stays.
// Returns whether it replaced the value.
DRAWDECK_API bool readPositiveSetting(const char* variable, double& value);
DRAWDECK_API bool readSwitchSetting(const char* variable, bool& value);

}  // namespace epIllustration
