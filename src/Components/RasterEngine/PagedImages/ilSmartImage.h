// The paged image of the raster engine: an image of the graph whose pixels
// live in a page table of 128 x 128 pages, shared copy on write with a smart
// seed (or read page by page from any other seed), with bounds that grow on
// writes and shrink on request, and optional forced bounds.
#pragma once

#include <cstdint>

#include "RasterEngine/ImageGraph/ilWQMImage.h"
#include "RasterEngine/PagedImages/SmartImage.h"

class ilTileManager;

class PIXELFORGE_API ilSmartImage : public ilWQMImage {
public:
    static const ilClassList classList;
    static constexpr uint32_t kLiveMarker = 0xf00dfaceu;
    static constexpr uint32_t kDeadMarker = 0xdeadbeefu;

    explicit ilSmartImage(ilImage* seed = nullptr, int a = 0, int b = 0, int c = 0, int d = -1);
    explicit ilSmartImage(const ilPixel& fill);
    // Bases and members only; the image is left uninitialised.
    ilSmartImage(int, void**);
    ilSmartImage(const ilSmartImage&) = delete;
    ilSmartImage& operator=(const ilSmartImage&) = delete;
    ~ilSmartImage() override;

    const ilClassList* getClassId() const override { return &classList; }
    const char* getDefaultDescription() const override { return "ilSmartImage"; }
    static ilSmartImage* As_ilSmartImage(ilImage* image);
    static bool IsSmartImage(ilImage* image);

    bool IsValid() const;
    bool CheckValid() const;

    // Seed and dependants.
    ilImage* GetSeed();
    ilImage* GetSeedImage() override { return GetSeed(); }
    bool HaveSeed() { return getNumInputs() == 1; }
    bool HasSeed() { return HaveSeed(); }
    void SetSeedImage(ilImage* seed) override;
    void AddDependency(ilSmartImage* d);
    void RemoveDependency(ilSmartImage* d);
    int32_t GetDependencyCount() const { return dependCount_; }
    void GetSeedImagePages();
    void ReferenceSeedPages(ilTile* tile);
    // The area inside which pages are taken from the seed.
    const ilTile& GetSeedArea() const { return seedArea_; }

    // Bounds.
    ilTile getBounds() override;
    ilTile& RealBounds();
    ilTile getRealBounds();
    void UpdateBounds();
    void SetBounds_(const ilTile& tile, int keep);
    void AddToBounds_(const ilTile& tile);
    void ExpandBounds(int n);
    void ClipToBounds(ilTile& tile);
    void ForceFastShrink() { ShrinkBounds_(); }
    void ForceShrinkAttempt(bool force);
    bool IsPixelRowSolid_(int y);
    bool IsPixelColumnSolid_(int x);
    void SetForcedBounds(const ilTile& tile);
    void GetForcedBounds(ilTile& tile) const { tile = forced_; }
    void EnableForcedBounds(int on) { isForced_ = on; }
    bool IsForcedBounds() const { return isForced_ != 0; }
    const ilTile& GetWrittenArea() const { return written_; }

    ilStatus setFill(const ilPixel& pixel) override;

    // Pixels: 32-bit words for four channels (red in the low byte), bytes
    // otherwise.
    unsigned GetPixel(int x, int y) { return table_.GetPixel(x, y); }
    // Also counts as written, so that a merge into the seed takes it.
    void SetPixel(int x, int y, unsigned value);
    unsigned GetAdjacentPixel(int dx, int dy, int move) { return table_.GetAdjacentPixel(dx, dy, move); }
    int PixelScan(int x, int y, int step, unsigned value, unsigned mask)
    {
        return table_.PixelScan(x, y, step, value, mask);
    }
    void SetPixelExp(int x, int y, unsigned value);
    void SetSpan(int x, int y0, int y1, unsigned value);
    SmartImgPage* FindPageFromOrigin(int x, int y, int create) { return table_.FindPageFromOrigin(x, y, create); }
    SmartImage* GetSmartImage() { return &table_; }
    // Expands together, on this thread with the expansion threads helping,
    // the pages of `images` over `area` that are still in their stored
    // form (each image's pages within its own bounds): a walk that
    // realises them one by one would expand them one after another.
    // Across several images (a composition's band), room in the budget is
    // made first from their pages in the rows above `area`, which the
    // band's pass has left; answers how many were expanded.
    static int ExpandStoredAhead(ilSmartImage* const* images, int count, const ilTile& area);

    // Tests.
    bool is_filled(const ilTile& tile, ilPixel& value, int walk);
    bool is_filled(ilPixel& value, int walk);
    SmartImgTrans TestTransparency(ilTile& tile, int force);
    SmartImgTrans TestTransparency(int force);
    SmartImgTrans TestPageTransparency(int x, int y, int force);
    SmartImgTrans TestFillTransparency();
    int GetNumPages(int& solid) const;
    // Where this image's pixels may differ from the other's: whole pages,
    // clipped to the bounds of both, those that do not share one record or
    // one solid value nor show the same pixels; pages swapped out or still
    // in their seed are read where they are kept, without being made
    // resident. False when the images cannot be told apart page by page
    // (other fills or pixel sizes, an area of too many pages).
    bool DifferingArea(ilSmartImage* other, ilTileManager& out);

    // Alpha.
    void SetCheckAlphaOnCopy(int on);
    int GetCheckAlphaOnCopy() const { return checkAlpha_; }
    int GetAlphaState() const { return alphaState_; }
    void ForceAlphaValid();
    void ForceAlphaValid(int mode);

    // Saving: the size figure of a saved form; nothing is written.
    int64_t GetImageFileSize(int& pages);
    int64_t GetImageFileSize()
    {
        int pages;
        return GetImageFileSize(pages);
    }
    int SaveImageToFile();
    static int SaveImageBegin(void*, int) { return 0; }
    static int SaveImageData(void*, int) { return 0; }
    static int SaveImageEnd(int) { return 0; }
    static bool ReadImageData(void* p, int) { return p != nullptr; }

    // Tile operations.
    ilStatus getSubTile3D(int32_t x, int32_t y, int32_t z, int32_t nx, int32_t ny, int32_t nz, void* data,
                          int32_t bx, int32_t by, int32_t bz, int32_t bnx, int32_t bny, int32_t bnz,
                          const ilConfig* config = nullptr) override;
    ilStatus setSubTile3D(int32_t x, int32_t y, int32_t z, int32_t nx, int32_t ny, int32_t nz, void* data,
                          int32_t bx, int32_t by, int32_t bz, int32_t bnx, int32_t bny, int32_t bnz,
                          const ilConfig* config = nullptr) override;
    ilStatus copyTileCfg(int32_t x, int32_t y, int32_t z, int32_t nx, int32_t ny, int32_t nz, ilImage* other,
                         int32_t ox, int32_t oy, int32_t oz, const ilConfig* config, int into) override;
    ilStatus fillTile3D(int32_t x, int32_t y, int32_t z, int32_t nx, int32_t ny, int32_t nz, const void* value,
                        const ilConfig* config = nullptr, const ilTile* keep = nullptr) override;
    ilStatus seekTile3D(int32_t x, int32_t y, int32_t z, int32_t nx, int32_t ny, int32_t nz, const ilConfig* config,
                        ilSemaphore* semaphore, ilImage* image) override
    {
        return ilImage::seekTile3D(x, y, z, nx, ny, nz, config, semaphore, image);
    }
    bool hasPages() override { return false; }
    ilStatus lockPageSet(ilLockRequest* requests, int mode, int32_t count) override;
    void unlockPageSet(ilLockRequest* requests, int32_t count) override;
    void MergeChangesIntoSeed() override { merge_into_seed(); }
    ilStatus merge_into_seed();

    // What the page table asks of its owner.
    bool SeedAreaForTable(ilTile& area) const;

protected:
    void resetAttributes() override;
    void resetInitializers() override;

private:
    void CommonInit(ilImage* seed);
    void BreakDependency(ilSmartImage* d);
    void ShrinkBounds_();
    void TryToShrinkBounds_();
    bool PixelShrinkLeft_();
    bool PixelShrinkRight_();
    bool PixelShrinkTop_();
    bool PixelShrinkBottom_();
    bool LineSolid_(const ilTile& line, bool row, int at);
    void ApplyForcedBounds(const ilTile& tile);
    void force_in_img_(ilTile& tile);
    void force_in_img_(int& x, int& y, int& w, int& h);
    void force_in_img_(int& x, int& y, int& z, int& w, int& h, int& d);
    void SetImageSizeFromBounds();
    unsigned FillWord() const;
    void CombineAlpha(SmartImgPage* page);
    void Lock_() {}
    void UnLock_() {}

    uint32_t marker_ = kLiveMarker;
    SmartImage table_;
    ilTile bounds_{0, 0, 0, 0, 0, 1};
    ilTile realBounds_{0, 0, 0, 0, 0, 1};
    ilTile seedArea_{0, 0, 0, 0, 0, 1};
    int32_t shrinkRequested_ = 0;
    ilTile forced_{0, 0, 0, 0, 0, 1};
    int32_t isForced_ = 0;
    int32_t checkAlpha_ = 0;
    int32_t alphaState_ = 1;
    int32_t dependCount_ = 0;
    ilSmartImage** depends_ = nullptr;
    ilTile written_{0, 0, 0, 0, 0, 1};
    // The counted reference taken on a smart seed.
    ilSmartImage* heldSeed_ = nullptr;
    bool initialised_ = false;
};
