// Conversion between UTF-32 and UTF-16 in caller buffers. Both positions
// advance past what was read and written; the result tells whether the
// whole source was converted. Strict mode refuses what lenient mode
// replaces by U+FFFD.
#pragma once

#include <cstdint>

#include "propwell_export.h"

namespace epSupport {

PROPWELL_API bool UTF32toUTF16(const uint32_t** source, const uint32_t* sourceEnd, uint16_t** target,
                               uint16_t* targetEnd, bool strict);
PROPWELL_API bool UTF16toUTF32(const uint16_t** source, const uint16_t* sourceEnd, uint32_t** target,
                               uint32_t* targetEnd, bool strict);

}  // namespace epSupport
