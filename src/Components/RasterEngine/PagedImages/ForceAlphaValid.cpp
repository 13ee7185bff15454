/*
 * Repairs a run of pixels in place by classifying it as a whole, reporting at most one warning,
 * then applying the repair for that class.
 */
#include "RasterEngine/PagedImages/ForceAlphaValid.h"

#include "RasterEngine/PagedImages/PagedImageState.h"
#include "RasterEngine/PagedImages/SmartImgPage.h"

void ForceAlphaValidPixels(uint32_t* pixels, int count)
{
    if (!pixels || count <= 0)
        return;
    const AlphaClass how = ClassifyAlphaPixels(pixels, count);
    if (how == AlphaBump)
        PagedImageMessage("WQM: Warning: Bumping Alpha values.\n");
    else if (how == AlphaPremultiply)
        PagedImageMessage("WQM: Warning: Premultiplying RGB values.\n");
    else if (how == AlphaForceOpaque)
        PagedImageMessage("WQM: Warning: Forcing image Alpha to be opaque.\n");
    // Runs for every class, including those that print nothing.
    RepairAlphaPixels(pixels, count, how);
}
