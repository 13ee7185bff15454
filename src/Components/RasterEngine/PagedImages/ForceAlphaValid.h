// Repair of four-byte pixels (alpha in the top byte, then blue, green, red)
// that are not valid premultiplied colour.
#pragma once

#include <cstdint>

#include "pixelforge_export.h"

PIXELFORGE_API void ForceAlphaValidPixels(uint32_t* pixels, int count);
