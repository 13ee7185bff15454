// Vector forms of the hottest rules, chosen at run time (SSE2 baseline,
// AVX2 where the processor has it). Each stores exactly what the scalar
// rule stores.
#pragma once

#include <cstdint>

#include "pixelforge_export.h"

// Premultiplied src-over S + ((D * (256 - Sa)) >> 8), saturating, on n
// pixels. With keepTransparent a source of alpha 0 leaves its pixel as it
// was; wm selects the bits that may change.
PIXELFORGE_API void blendSimdOverRow(uint32_t* dst, const uint32_t* src, int n, uint32_t wm,
                                     bool keepTransparent);

// The same with the source of pixel i at src[map[i]] (a scaled row).
PIXELFORGE_API void blendSimdOverRowMapped(uint32_t* dst, const uint32_t* src, const int* map, int n, uint32_t wm,
                                           bool keep);

// Coverage blend of one colour (C * m + D * (256 - m) + dither) >> 8 per
// channel, m the mask byte of each pixel.
PIXELFORGE_API void blendSimdMaskedConstRow(uint32_t* dst, uint32_t colour, const uint8_t* mask, int n,
                                            uint32_t dither);

// The same over h rows (strides in pixels and mask bytes), the path chosen
// once for the rectangle.
PIXELFORGE_API void blendSimdMaskedConstRect(uint32_t* dst, int dst_stride, uint32_t colour,
                                             const uint8_t* mask, int mask_stride, int w, int h,
                                             uint32_t dither);

// Sixteen-bit coverage blend of one colour through the low-order bytes
// (four per pixel): h = e * m per pixel, each channel
// (D16 * (65535 - h) >> 16) + (C16 * h >> 16) with C16 the colour byte over
// the dither byte; pixels of mask 0 are left alone.
PIXELFORGE_API void blendSimdMaskedConst16Row(uint32_t* dst, uint8_t* low, uint32_t colour, const uint8_t* mask,
                                              int n, uint32_t e, uint32_t dither);

// Which paths the rows take: 0 scalar, 1 SSE2, 2 AVX2, 3 AVX-512 (F, BW,
// DQ, VL; the rows without an AVX-512 form take AVX2). A forced
// level (tests) is capped at what the processor has.
PIXELFORGE_API int blendSimdLevel();
PIXELFORGE_API void blendSimdForceLevel(int level);
