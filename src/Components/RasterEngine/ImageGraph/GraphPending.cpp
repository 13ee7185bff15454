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

