// The colour-distance flood fill for sketches: floods the region of a seed
// pixel and also covers the soft rim of the strokes that bound it, up to
// each stroke's crest, producing a one-byte coverage mask.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "RasterEngine/ImageGraph/ilTypes.h"
#include "RasterEngine/PagedImages/CachedSmartImage.h"
#include "pixelforge_export.h"

class ilSmartImage;
struct PaintColor;

class PIXELFORGE_API SketchFloodFillOperation {
public:
    struct Point {
        int32_t x, y;
    };

    SketchFloodFillOperation(CachedSmartImage* source, ilTile floodTile, ilTile outerTile, bool oneChannel,
                             ilSmartImage* target, CachedSmartImage* limitMask, bool alwaysSmooth, bool softEdges);
    // The working mask and rows exist only inside DoFlood, so copies share
    // nothing but the target.
    SketchFloodFillOperation(const SketchFloodFillOperation&) = default;
    SketchFloodFillOperation& operator=(const SketchFloodFillOperation&) = default;
    ~SketchFloodFillOperation();

    // tolerance is a fraction 0..1. False when the flood ran out of memory
    // or seeds; the target is then left as it was.
    bool DoFlood(int x, int y, float tolerance, bool smooth, bool blur);
    void GetFillBoundingRegion(ilTile& tile) const;
    void BlendSolidColor(const PaintColor& color, CachedSmartImage* image);

private:
    void InitFlood(int x, int y, float tolerance);
    // The flood's working rows: each source pixel's distance to the seed
    // (0 within the tolerance) and the mask, a row made when the flood
    // first reaches it, over the columns rowsX0_.. of the limits and a
    // pixel beyond.
    const uint8_t* DistRow(int y);
    uint8_t* MaskRow(int y);
    // The mask row where one was made, else null (all 0).
    uint8_t* MadeMaskRow(int y);
    uint8_t Cover(int d) const;
    bool CheckLine(int x0, int x1, int y, int yFrom);
    int PushLineSeeds(int x, int end, int y, int yFrom, bool& ok);
    bool PushSeed(int x, int y);
    void HandleOverflow();
    bool IsFillSmooth();
    void RevertToBasicFill();
    void WriteRows(const std::vector<std::vector<uint8_t>>& rows, ilSmartImage& image, int x0, int x1, int y0,
                   int y1) const;
    void WriteRowsToMask();
    void SoftenEdges(int threshold, const ilTile& tile);
    void SmoothFillMask(bool blur);
    void ApplyFillMaskToTarget();
    void DropFillMask();
    bool IsInMask(int x, int y);
    static bool IsDistIn(int a, int b) { return (a == 0 && b == 0) || a > b; }
    int ColorDistanceToSeed(const unsigned char* p) const;
    int ColorDistanceToSeed(unsigned char v) const;

    uint32_t seed = 0;
    int seedBlue = 0, seedGreen = 0, seedRed = 0, seedAlpha = 0;
    int seedValue = 0;
    int tolerance = 0;
    CachedSmartImage* source;
    kr::TempReference<ilSmartImage> fillMaskImage;
    CachedSmartImage* limitMask;
    kr::TempReference<ilSmartImage> target;
    bool oneChannel;
    bool alwaysSmooth;
    bool softEdges;
    int left, top, right, bottom;
    int minX = 0, minY = 0, maxX = 0, maxY = 0;
    int floodLeft, floodTop, floodRight, floodBottom;
    int outerLeft, outerTop, outerRight, outerBottom;
    std::vector<Point> seeds;
    int rowsX0_ = 0, rowsY0_ = 0, rowsW_ = 0;
    std::vector<std::vector<uint8_t>> distRows_, maskRows_;
    CachedPixelCursor limitAt_;
    size_t seedLimit_ = 0;
};
