// A tiled image presented as an image of the graph: tile transfers, fills,
// copies and page locks work directly on the tiles, and paged images copy
// to and from it page by tile.
#pragma once

#include "RasterEngine/ImageGraph/ilWQMImage.h"
#include "RasterEngine/PagedImages/TiledImage.h"

class ilSmartImage;

class PIXELFORGE_API ilKRTiledImage : public ilWQMImage {
public:
    static const ilClassList classList;

    ilKRTiledImage();
    // Channel counts 1 and 4 only; any other leaves an empty image whose
    // status is 18.
    ilKRTiledImage(const ilSize& size, const ilPixel& fill);
    // pixels: size.x * size.y packed pixels of one byte (1 channel) or four
    // bytes (4 channels); other channel counts are refused as above.
    ilKRTiledImage(const ilSize& size, void* pixels);
    ilKRTiledImage(const ilTile& tile, const ilPixel& fill);
    ilKRTiledImage(ilImage* other, const ilTile& tile);
    ilKRTiledImage(const ilKRTiledImage& o);
    ilKRTiledImage& operator=(const ilKRTiledImage& o);
    ~ilKRTiledImage() override;

    const ilClassList* getClassId() const override { return &classList; }
    const char* getDefaultDescription() const override { return "ilKRTiledImage"; }
    static ilKRTiledImage* as_ilKRTiledImage(ilImage* image)
    {
        return image && image->derivesFrom(&classList) ? static_cast<ilKRTiledImage*>(image) : nullptr;
    }

    ilStatus setFill(const ilPixel& p) override;
    void getTiledFill(ilPixel& out) const { out = fill_; }

    // A buffer of bnx x bny pixels whose first pixel is (bx, by); the
    // configuration, when given, must describe the tiles' own layout.
    ilStatus getSubTile3D(int32_t x, int32_t y, int32_t z, int32_t nx, int32_t ny, int32_t nz, void* data,
                          int32_t bx, int32_t by, int32_t bz, int32_t bnx, int32_t bny, int32_t bnz,
                          const ilConfig* config = nullptr) override;
    ilStatus setSubTile3D(int32_t x, int32_t y, int32_t z, int32_t nx, int32_t ny, int32_t nz, void* data,
                          int32_t bx, int32_t by, int32_t bz, int32_t bnx, int32_t bny, int32_t bnz,
                          const ilConfig* config = nullptr) override;
    ilStatus copyTileCfg(int32_t x, int32_t y, int32_t z, int32_t nx, int32_t ny, int32_t nz, ilImage* other,
                         int32_t ox, int32_t oy, int32_t oz, const ilConfig* config, int fromOther) override;
    ilStatus fillTile3D(int32_t x, int32_t y, int32_t z, int32_t nx, int32_t ny, int32_t nz, const void* value,
                        const ilConfig* config = nullptr, const ilTile* skip = nullptr) override;
    ilStatus lockPageSet(ilLockRequest* requests, int mode, int32_t count) override;
    void unlockPageSet(ilLockRequest* requests, int32_t count) override;
    void MergeChangesIntoSeed() override {}

    ilStatus copyFromSmartImage(ilSmartImage* smart, const ilTile& tile);
    // 29 when the paged image's pixel size differs from the tiles'.
    ilStatus copyToSmartImage(ilSmartImage* smart, const ilTile& tile);

    kr::Reference<krTiledImage::Image> image() { return tiled_; }
    kr::Reference<const krTiledImage::Image> image() const { return kr::Reference<const krTiledImage::Image>(tiled_.get()); }

private:
    void CommonInit();
    void makeTiled(int channels);
    bool configUsable(const ilConfig* config) const;
    void fillBytes(unsigned char out[4]) const;

    kr::Reference<krTiledImage::Image> tiled_;
    ilPixel fill_;
    ilSize size_;
};
