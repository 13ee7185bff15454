// The page table of one paged image: page origins to page handles in
// clusters of 16 x 16 pages, slots filled on demand from the seed or a
// default page, bounds with pruning, and single pixels through a one-page cache.
#pragma once

#include <cstdint>

#include "RasterEngine/ImageGraph/ilTypes.h"
#include "RasterEngine/PagedImages/SmartImgPage.h"
#include "pixelforge_export.h"

class ilImage;
class ilSmartImage;
class SmartImage;

struct Coordinate {
    int32_t x = 0, y = 0;
};

class PIXELFORGE_API PageCluster {
public:
    static constexpr int kSpan = 2048;
    PageCluster() { Init_(); }
    PageCluster(int x, int y) : x_(x), y_(y) { Init_(); }
    PageCluster(const PageCluster& other);
    // Clusters own counted references: assignment is not offered.
    PageCluster& operator=(const PageCluster&) = delete;
    ~PageCluster();

    static void FindOrigin(int x, int y, int& ox, int& oy);
    SmartImgPage* FindPage(int x, int y);
    bool IsIn(int x, int y) const { return x >= x_ && x < x_ + kSpan && y >= y_ && y < y_ + kSpan; }
    int x() const { return x_; }
    int y() const { return y_; }
    int w() const { return kSpan; }
    int h() const { return kSpan; }
    int ux() const { return x_ + kSpan; }
    int uy() const { return y_ + kSpan; }
    PageCluster* GetNext() const { return next_; }
    PageCluster* GetPrev() const { return prev_; }
    void SetNext(PageCluster* c) { next_ = c; }
    void SetPrev(PageCluster* c) { prev_ = c; }
    void PrunePages(int x, int y, int w, int h, SmartImage* table);

private:
    void Init_();
    int32_t x_ = 0, y_ = 0;
    PageCluster* next_ = nullptr;
    PageCluster* prev_ = nullptr;
    SmartImgPage slots_[256];
};

struct PageListItem {
    int32_t x = 0, y = 0;
    SmartImgPage* page = nullptr;
};

class PIXELFORGE_API SmartImage {
public:
    static constexpr int32_t kRange = 102400;

    SmartImage();
    SmartImage(SmartImage&);
    SmartImage(SmartImage&, Coordinate&);
    SmartImage(const SmartImage&) = delete;
    SmartImage& operator=(const SmartImage&) = delete;
    ~SmartImage();

    void Init(int pixelSize, ilSmartImage* parent) { CommonInit(pixelSize, parent); }
    void MakeValid() { marker0_ = marker1_ = kPageLiveMarker; }
    void MakeInvalid() { marker0_ = marker1_ = kPageDeadMarker; }
    bool IsValid() const { return marker0_ == kPageLiveMarker && marker1_ == kPageLiveMarker; }
    void Lock() {}
    void UnLock() {}
    void SetParent(ilSmartImage* parent)
    {
        ++changes_;
        parent_ = parent;
    }
    ilSmartImage* GetParent() const { return parent_; }
    ilImage* GetSeed() const;
    SmartImgPage* GetDefaultPage() { return defaultPage_; }
    int GetPixelSize() const { return pixelSize_; }
    int GetPixelShift() const { return pixelShift_; }
    void SetPixelSize(int size)
    {
        ++changes_;
        pixelSize_ = uint8_t(size);
        pixelShift_ = size == 1 ? 0 : 2;
    }
    unsigned GetFill() const { return fill_; }
    uint32_t* GetFillPtr() { return &fill_; }
    Coordinate GetOffset() const { return offset_; }
    void GetBounds(int& x, int& y, int& w, int& h) const
    {
        x = bx_, y = by_, w = bw_, h = bh_;
    }
    void SetFill(unsigned value);
    void SetSeed(ilImage* seed);
    void SetSeed(ilImage* seed, Coordinate&) { SetSeed(seed); }

    static void FindPageOrigin(int x, int y, int& ox, int& oy) { SmartImgPage::FindOrigin(x, y, ox, oy); }
    static bool IsPageOrigin(int x, int y);
    // A create of FindPage and the page lists that makes the slot for a
    // read (a read lock), not counted as a change.
    static constexpr int kMakeToRead = 2;
    SmartImgPage* FindPage(int x, int y, int create);
    SmartImgPage* FindPageFromOrigin(int x, int y, int create);
    // The slot of the page at the origin as it stands: null where none was
    // made (the page reads as the default page or the seed). Makes nothing.
    SmartImgPage* PeekPageFromOrigin(int x, int y);

    void SetBounds(int x, int y, int w, int h, int keep);
    void ExpandBounds(int x, int y, int w, int h);
    void AddToBounds_(const ilTile& tile);

    unsigned GetPixel(int x, int y);
    void SetPixel(int x, int y, unsigned value);
    unsigned GetAdjacentPixel(int dx, int dy, int move);
    int PixelScan(int x, int y, int step, unsigned value, unsigned mask);
    bool IsFilled(const ilTile& tile, unsigned& value);

    static int64_t GetPageListSize(const ilTile& rect);
    void GetPageList(const ilTile& rect, PageListItem* items, int& count, int create, int sort);

    // Clips a rectangle to the coordinate range; true when it changed.
    static bool RangeClip(int& x, int& y, int& w, int& h);

    // What tells that the pixels may have changed without reading them: a
    // count that moves at every request that may change them (a page
    // handed out to be written, a pixel written, the bounds, the fill, the
    // seed or the pixel size set) and at no read, and a number no other
    // table of the process had, so that one made where another was is not
    // taken for it. Pages an owner seeds this one from change on their own.
    uint64_t GetChangeCount() const { return changes_; }
    uint64_t GetIdentity() const { return identity_; }

private:
    void CommonInit(int pixelSize, ilSmartImage* parent);
    bool InLastPage(int x, int y) const;
    void RemoveFromClusterList(PageCluster* c);
    void ForgetLastPage() { lastPage_ = nullptr; }
    // Slots of pages found lately, by origin: a page found again needs no
    // walk of the cluster list. A slot stays put while its cluster lives, so
    // only dropping a cluster forgets them; a slot whose page went is
    // refilled by the walk.
    static constexpr int kKnownPages = 64;
    struct KnownPage {
        int32_t x = 0, y = 0;
        SmartImgPage* slot = nullptr;
    };
    static int KnownPageIndex(int x, int y)
    {
        return int((uint32_t(x) >> 7) * 7u + (uint32_t(y) >> 7)) & (kKnownPages - 1);
    }
    void ForgetKnownPages();

    uint32_t marker0_ = kPageLiveMarker, marker1_ = kPageLiveMarker;
    Coordinate offset_;
    int32_t bx_ = 0, by_ = 0, bw_ = 0, bh_ = 0;
    uint32_t fill_ = 0xffffffffu;
    SmartImgPage* defaultPage_ = nullptr;
    SmartImgPage* outOfRange_ = nullptr;
    PageCluster* lastCluster_ = nullptr;
    int32_t lastX_ = 0, lastY_ = 0;
    SmartImgPage* lastPage_ = nullptr;
    KnownPage known_[kKnownPages];
    PageCluster first_;
    int32_t pixX_ = 0, pixY_ = 0;
    uint8_t pixelSize_ = 4, pixelShift_ = 2;
    ilSmartImage* parent_ = nullptr;
    uint64_t changes_ = 0;
    uint64_t identity_ = 0;
};

// Walks the pages that meet a rectangle.
class PIXELFORGE_API PageIterator {
public:
    PageIterator(SmartImage* table, int x, int y, int w, int h, int create, int sort);
    ~PageIterator();
    PageIterator(const PageIterator&) = delete;
    PageIterator& operator=(const PageIterator&) = delete;
    SmartImgPage* GetNext(int& x, int& y);
    SmartImgPage* GetNext();
    bool More() const { return index_ < count_; }
    void Reset() { index_ = 0; }
    int Count() const { return count_; }
    // The list of pages could not be had (memory ran out): it walks none.
    bool Failed() const { return failed_; }

private:
    PageListItem* list_ = nullptr;
    bool failed_ = false;
    int count_ = 0;
    int index_ = 0;
    [[maybe_unused]] int create_ = 0;
};

// Widens a tile in place to whole pages.
PIXELFORGE_API void SnapOutTile(ilTile& tile);

// What the page table needs of the image that owns it.
PIXELFORGE_API ilImage* SmartImageParentSeed(ilSmartImage* parent);
PIXELFORGE_API bool SmartImageParentSeedArea(ilSmartImage* parent, ilTile& area);
PIXELFORGE_API void SmartImageParentAddToBounds(ilSmartImage* parent, const ilTile& tile);
