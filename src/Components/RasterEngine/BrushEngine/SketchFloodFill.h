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
    // The working mask exists only inside DoFlood, so copies share nothing
    // but the target.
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
    void SetPoint(int x, int y);
    // SetPoint where the pixel's distance d is known already.
    void SetPointAtDist(int x, int y, int d);
    void SetPoint(int xFrom, int xTo, int y, unsigned char value);
    int FillToRight(int x, int y);
    int FillToLeft(int x, int y);
    int FillToRightMemPage(int a, int b, int y);
    int FillToRightSolidPage(int a, int b, int y);
    int FillToLeftMemPage(int a, int b, int y);
    int FillToLeftSolidPage(int a, int b, int y);
    bool CheckLine(int x0, int x1, int y, int yFrom);
    int PushLineSeeds(int x, int end, int y, int yFrom, bool& ok);
    bool PushSeed(int x, int y);
    void HandleOverflow();
    void SmoothFillMask(bool blur);
    bool IsFillSmooth();
    void RevertToBasicFill();
    void ApplyFillMaskToTarget();
    void DropFillMask();
    unsigned char MaskValue(int x, int y);
    bool IsFilled(int x, int y) { return MaskValue(x, y) != 0; }
    bool IsInMask(int x, int y);
    int GetDist(int x, int y);
    static bool IsDistIn(int a, int b) { return (a == 0 && b == 0) || a > b; }
    int ColorDistanceToSeed(const unsigned char* p) const;
    int ColorDistanceToSeed(unsigned char v) const;

    uint32_t seed = 0;
    int seedBlue = 0, seedGreen = 0, seedRed = 0, seedAlpha = 0;
    int seedValue = 0;
    int tolerance = 0;
    CachedSmartImage* source;
    CachedSmartImage* fillMask = nullptr;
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
    // Page cursors of the working mask (set while it exists), the source
    // and the limit mask.
    CachedPixelCursor maskAt_, sourceAt_, limitAt_;
    size_t seedLimit_ = 0;
};
