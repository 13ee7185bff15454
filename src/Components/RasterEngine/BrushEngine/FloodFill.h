// Seed flood fills of the 4-connected region around a pixel: FloodFill owns
// the shadow-casting scan and asks its subclass what is inside and how to
// mark it; FloodFillOperation fills paged images with a paint colour (or a
// mask value) within a per-channel tolerance of the seed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>


#include "RasterEngine/PagedImages/CachedSmartImage.h"
#include "pixelforge_export.h"

struct PaintColor;

class PIXELFORGE_API FloodFill {
public:
    struct Shadow {
        Shadow* next;
        int32_t lx, rx, y, parentY;
        uint8_t ok;
    };

    FloodFill() = default;
    // Shadow lists are per flood and empty between floods.
    FloodFill(const FloodFill& o);
    FloodFill& operator=(const FloodFill& o);
    virtual ~FloodFill();

    // Fills the region of the seed within the inclusive limits. False when
    // the fill ran out of memory (what was filled so far stays).
    virtual bool DoFlood(int x, int y, int left, int top, int right, int bottom, bool extend);
    void GetBoundingRect(int& minX_, int& minY_, int& maxX_, int& maxY_) const
    {
        minX_ = minX;
        minY_ = minY;
        maxX_ = maxX;
        maxY_ = maxY;
    }

protected:
    virtual bool IsPointIn(int x, int y) = 0;
    virtual int FindRightRunEnd(int x, int y);
    virtual int FindLeftRunEnd(int x, int y);
    virtual int FindRunStart(int x, int y, int end);
    virtual void SetPoint(int x, int y) = 0;
    virtual void SetRun(int x0, int x1, int y);

    void UpdateBounds(int x0, int x1, int y);
    void UpdateBounds(int x, int y);

    int left = 0, top = 0, right = 0, bottom = 0;
    int minX = 0, minY = 0, maxX = 0, maxY = 0;
    int row = 0;
    Shadow* current = nullptr;
    Shadow* rowList = nullptr;
    Shadow* pending = nullptr;
    Shadow* freeList = nullptr;

private:
    Shadow* NewShadow(int lx, int rx, int y, int parentY);
    void DeleteShadow(Shadow* s);
    void BuildRowList();
    void VisitShadow();
    void MakeShadows(int a, int b);
    void MakeClippedShadow(const Shadow* s, int a, int b, int y);
    void RemoveOverlap(Shadow* q);
    void FreeAll();
    bool outOfMemory_ = false;
};

class PIXELFORGE_API FloodFillOperation : public FloodFill {
public:
    struct Point {
        int32_t x, y;
    };

    FloodFillOperation(int x, int y, float tolerance, PaintColor* color, CachedSmartImage* image, bool maskMode);
    FloodFillOperation(int x, int y, int offsetX, int offsetY, float tolerance, PaintColor* color,
                       CachedSmartImage* source, CachedSmartImage* target, bool floodFillOnMask, bool magicWandOp);
    FloodFillOperation(const FloodFillOperation&) = default;
    FloodFillOperation& operator=(const FloodFillOperation&) = default;
    ~FloodFillOperation() override;

    bool DoFlood(int x, int y, int left, int top, int right, int bottom, bool extend) override;

    void Push(const Point& p) { stack.push_back(p); }
    bool Pop(Point& p);
    bool IsEmptyStack() const { return stack.empty(); }
    void EmptyStack() { stack.clear(); }
    bool GetFloodFillOnMask() const { return floodFillOnMask; }
    void SetFloodFillOnMask() { floodFillOnMask = true; }
    bool GetMagicWandOp() const { return magicWandOp; }
    void SetMagicWandOp() { magicWandOp = true; }
    bool IsFillColorChanged() const { return fillColorChanged; }

protected:
    bool IsPointIn(int x, int y) override;
    void SetPoint(int x, int y) override;

private:
    void Init(int x, int y, float tolerance, PaintColor* color);
    // The seed test on a source pixel, through the tolerance table.
    bool SourceIn(const unsigned char* p) const
    {
        if (floodFillOnMask)
            return (inTolerance_[p[0]] & 1) != 0;
        const unsigned bits = (inTolerance_[p[0]] & 1u) | (inTolerance_[p[1]] & 2u) | (inTolerance_[p[2]] & 4u) |
                              (inTolerance_[p[3]] & 8u);
        return bits == 15u;
    }
    // Points the page views at the source pixel and its target pixel.
    void ViewsAt(int x, int y)
    {
        if (!sourceView_.contains(x, y) || !targetView_.contains(x + offsetX, y + offsetY) ||
            sourceView_.generation != source->lockGeneration() || targetView_.generation != target->lockGeneration())
            RefreshViews(x, y);
    }
    void RefreshViews(int x, int y);
    template <bool OnMask, bool Wand>
    void FillRunRight(int x, int y);
    template <bool OnMask, bool Wand>
    void FillRunLeft(int x, int y);
    template <bool OnMask, bool Wand>
    bool CheckRun(int x, int y);
    bool PushStretch(int x, int y);
    template <bool OnMask, bool Wand>
    bool RowStretches(const unsigned char* sp, const unsigned char* tp, int c, int end, int y, bool& inStretch,
                      int& last);
    template <bool OnMask, bool Wand>
    bool SeedLoop();
    bool TargetIsFill(const unsigned char* p) const;
    void PutFill(unsigned char* p) const;

    uint32_t seed = 0;
    int offsetX = 0, offsetY = 0;
    int tolerance = 0;
    uint32_t fillColor = 0;
    CachedSmartImage* source = nullptr;
    CachedSmartImage* target = nullptr;
    int runRight = 0, runLeft = 0;
    bool floodFillOnMask = false;
    bool magicWandOp = false;
    bool fillColorChanged = false;
    std::vector<Point> stack;
    // Bit i of entry v: channel i's value v lies within the tolerance of
    // the seed's channel i.
    uint8_t inTolerance_[256] = {};
    CachedSmartImage::PageView sourceView_, targetView_;
    // Bound on the seed stack: more seeds than pixels under the limits
    // means something is wrong, not a larger region.
    size_t stackLimit_ = 0;
};
