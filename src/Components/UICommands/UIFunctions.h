// Free helpers shared across the user interface: RGB and HSL colours, the
// artist's colour wheel, angle units, and the search for the argument that
// shows a value.
#pragma once

#include <cstdint>

#include "cmdstage_export.h"

namespace krUI {

class GroupOfArguments;
class ArgumentItem;
class Value;

// r, g, b from 0 to 255; h in degrees from 0 up to 360, s and l from 0 to
// 100. A grey takes the hue of the last coloured conversion.
CMDSTAGE_API void getHSLFromRGB(float r, float g, float b, float& h, float& s, float& l);
// The hue is taken modulo 360; a hue that is not finite raises ImplError.
CMDSTAGE_API void getRGBFromHSL(float h, float s, float l, float& r, float& g, float& b);

// The colour wheel: angle in radians about the centre to hue in degrees and
// back, whole turns kept. Input that is not finite raises ImplError.
CMDSTAGE_API double getHueFromAngle(double angle);
CMDSTAGE_API double getAngleFromHue(double hue);

enum AngleUnit : int32_t { radian = 0, degree = 1 };

CMDSTAGE_API const char* enumName(AngleUnit unit, bool shortName);
// Size of the unit in degrees.
CMDSTAGE_API double angleUnitMagnitude(AngleUnit unit);
CMDSTAGE_API AngleUnit angleUnitFromMagnitude(double magnitude);

// The argument item of the group (or of a group nested in it) that shows
// the value; null when there is none or either is null.
CMDSTAGE_API ArgumentItem* findArgumentOfValue(GroupOfArguments* group, Value* value);

}  // namespace krUI
