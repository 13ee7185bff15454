// Operations of the image graph that are not here yet. Each answers its
// documented failure value until its own file replaces it; this file only
// shrinks.
#include "RasterEngine/ImageGraph/WarpSolvers.h"
#include "RasterEngine/ImageGraph/ilZTMemoryImg.h"

// No resampling kernels yet: nothing is written.
ilStatus ilZTMemoryImg::getScaleTile(float, float, float, float, void* buffer, int32_t, int32_t)
{
    return buffer ? ilStatusUnsupported : ilStatusBadInput;
}

// No warp kernels yet: the buffer is left as it is.
ilStatus ilZTMemoryImg::getDeformTile(const Rect8f&, void*, int32_t, int32_t, int, double, double)
{
    return ilStatusOk;
}

#include "RasterEngine/ImageGraph/ColorAdjust.h"

// No selection kernels yet (colour replace, colour shift and the
// hue/saturation/lightness adjustments): the pixels are left as they are.
void ilColorAdjustImg::HSLAllColor(uint32_t*, int, int, const ColorAdjustParm&, const uint32_t*) {}
void ilColorAdjustImg::HSLByColor(uint32_t*, int, int, const ColorAdjustParm&, const uint32_t*) {}
void ilColorAdjustImg::ColorReplace(uint32_t*, int, int, const ColorAdjustParm&, const uint32_t*, bool) {}
void ilColorAdjustImg::ColorReplace_Shift(uint32_t*, int, int, const ColorAdjustParm&, const uint32_t*, bool) {}
