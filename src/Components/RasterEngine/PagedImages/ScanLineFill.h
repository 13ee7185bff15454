// Coverage masks of closed outlines made of straight segments: a horizontal
// pass sampling four sub-rows per pixel row, then a vertical pass that refines
// the edge pixels from column samples.
#pragma once

#include <cstdint>

#include "RasterEngine/BrushEngine/LineSeg.h"
#include "RasterEngine/ImageGraph/ilTypes.h"
#include "pixelforge_export.h"

class ilSmartImage;

// 1/dx and 1/dy of the segment with the same index.
struct InvDelta {
    float idx = 0, idy = 0;
};

PIXELFORGE_API void ComputeInvDeltas(const LineSeg* segs, InvDelta* inv, int count);

// Both passes work on a mask of tile.nx x tile.ny bytes, row 0 at tile.y.
// Far from the origin they scan the outline as moved to the tile's origin,
// so an outline moved by whole pixels keeps its mask wherever floats hold
// its points. They answer false, leaving the mask as it was, for a tile
// wider or taller than 2^22 pixels or with pixels past 2^31 - 1 (its scan
// lines could not be placed exactly), and when their scratch memory cannot
// be had.
PIXELFORGE_API bool HorizontalScan(const LineSeg* segs, const InvDelta* inv, int count, const ilTile& tile,
                                   uint8_t* mask);
PIXELFORGE_API bool VerticalScan(const LineSeg* segs, const InvDelta* inv, int count, const ilTile& tile,
                                 uint8_t* mask);

// Masks larger than this many bytes are refused.
constexpr int64_t kScanMaskMaxBytes = int64_t(1) << 30;

// The coverage mask of the outline over the tile as a one-channel smart image
// whose fill is 0; null when the mask is too large, the passes refuse the
// tile or memory runs out.
PIXELFORGE_API kr::TempReference<ilSmartImage> ScanLineFilling(const LineSeg* segs, int count, const ilTile& tile);
