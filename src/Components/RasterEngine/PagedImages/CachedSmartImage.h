// Fast pixel access to a paged image: a ring of 32 locked pages, so that
// walks and flood fills address pixels with a rectangle test and a
// multiply-add, and pages stay locked between accesses.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_set>

#include "RasterEngine/ImageGraph/ilTypes.h"
#include "pixelforge_export.h"

class ilSmartImage;

struct PIXELFORGE_API CSImgPage {
    static constexpr int32_t kNone = -2147483647;

    unsigned char* data = nullptr;
    unsigned char* current = nullptr;
    int32_t x0 = kNone, y0 = kNone, x1 = kNone, y1 = kNone;
    int32_t currentX = kNone;
    kr::TempReference<ilSmartImage> image;
    ilPage* page = nullptr;
    uint8_t pixelSize = 0;
    uint8_t pixelShift = 0;
    // The lock mode the page is held with (256 read, 512 write; 0 none).
    int lockMode = 0;

    bool contains(int32_t x, int32_t y) const { return x0 <= x && x < x1 && y0 <= y && y < y1; }
    // Releases the image reference; the page stays locked (see unlock).
    void clear();
};

class PIXELFORGE_API CachedSmartImage {
public:
    static constexpr int kSlots = 32;
    static constexpr int kRead = 256;
    static constexpr int kWrite = 512;

    CachedSmartImage(kr::TempReference<ilSmartImage> image, int offsetX, int offsetY);
    ~CachedSmartImage();
    // Each slot holds a page lock of its own: a copy would unlock twice.
    CachedSmartImage(const CachedSmartImage&) = delete;
    CachedSmartImage& operator=(const CachedSmartImage&) = delete;

    kr::TempReference<ilSmartImage> GetImage() const { return image_; }
    // Address of the pixel's first byte (caller coordinates). A page held
    // for reading is locked again for writing when a write asks for it, so
    // a page shared with a seed is copied before it is written.
    unsigned char* GetPixel(int x, int y, int mode);
    unsigned char* GetPixel(int x, int y) { return GetPixel(x, y, kWrite); }
    const unsigned char* GetReadOnlyPixel(int x, int y) { return GetPixel(x, y, kRead); }
    // The pixel right (left) of the one addressed last, in the same row.
    unsigned char* GetNextPixel();
    unsigned char* GetPrevPixel();
    // The locked page that holds the pixel, so that walks address its
    // pixels directly. The view is good while lockGeneration() still
    // equals its generation: any page lock of this cache may move pages.
    struct PageView {
        unsigned char* base = nullptr;  // pixel (x0, y0); null where the page holds no data
        int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // caller coordinates, x1 and y1 exclusive
        int32_t step = 0, stride = 0;             // bytes per pixel and per row
        uint32_t generation = 0;
        bool contains(int32_t x, int32_t y) const { return x0 <= x && x < x1 && y0 <= y && y < y1; }
        unsigned char* at(int32_t x, int32_t y) const
        {
            return base + (ptrdiff_t(y - y0) * stride + ptrdiff_t(x - x0) * step);
        }
    };
    PageView GetPageView(int x, int y, int mode);
    uint32_t lockGeneration() const { return lockGeneration_; }
    // The columns x0..x1 - 1 (caller coordinates) of the page holding the
    // pixel; locks nothing.
    void PageColumns(int x, int y, int& x0, int& x1) const;
    unsigned char* GetNextPagePixel(int x, int y, int& end);
    unsigned char* GetPrevPagePixel(int x, int y, int& start);
    // Whether the pixel's page was one solid value when the cache was made.
    bool IsInSolidPage(int x, int y) const;
    // Softens the edges of a one-byte mask inside the tile (caller
    // coordinates): inside is a value of at least threshold.
    void AntiAliasEdges(unsigned char threshold, ilTile tile);
    void SetLastUsedPage(CSImgPage* page) { lastUsed_ = page; }

    // For tests and walks: the ring position of the current slot.
    int currentSlot() const { return currentSlot_; }
    const CSImgPage& slot(int i) const { return slots_[i]; }

private:
    CSImgPage* searchList(int x, int y, int mode);
    void lockSlot(CSImgPage& s, int x, int y, int mode);
    void unlockSlot(CSImgPage& s);
    void checkSlot(const CSImgPage& s, int x, int y) const;
    void InitialPageSolid();
    unsigned char* address(CSImgPage& s, int x, int y);
    // A ramp along a row (or a column) into the scratch, never lowering it.
    void fillRamp(bool row, int line, int start, int end, int a, int b);
    void antiAliasHorizontalEdges(unsigned char threshold, const ilTile& tile);
    void antiAliasVerticalEdges(unsigned char threshold, const ilTile& tile);
    static uint64_t pageKey(int32_t ox, int32_t oy)
    {
        return (uint64_t(uint32_t(ox)) << 32) | uint64_t(uint32_t(oy));
    }

    CSImgPage slots_[kSlots];
    kr::TempReference<ilSmartImage> image_;
    int32_t currentX_ = CSImgPage::kNone, currentY_ = CSImgPage::kNone;
    int32_t offsetX_ = 0, offsetY_ = 0;
    CSImgPage* lastUsed_ = nullptr;
    uint8_t currentSlot_ = 0;
    uint32_t lockGeneration_ = 0;
    // Origins (image coordinates) of the pages found solid at construction.
    std::unordered_set<uint64_t> solidPages_;
    CachedSmartImage* scratch_ = nullptr;
};

// Keeps the page of the pixel addressed last, so that walks addressing
// pixels one by one skip the page lookup while the cache locks nothing.
// The addresses are the ones GetPixel gives with the cursor's mode.
class CachedPixelCursor {
public:
    CachedPixelCursor() = default;
    CachedPixelCursor(CachedSmartImage* cache, int mode) : cache_(cache), mode_(mode) {}
    unsigned char* at(int x, int y)
    {
        if (!view_.contains(x, y) || view_.generation != cache_->lockGeneration())
            view_ = cache_->GetPageView(x, y, mode_);
        return view_.base ? view_.at(x, y) : nullptr;
    }

private:
    CachedSmartImage* cache_ = nullptr;
    int mode_ = 0;
    CachedSmartImage::PageView view_;
};
