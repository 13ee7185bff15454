// An image whose every pixel, at every position, is its fill value. It
// stores no pixels, has no inputs and cannot be written.
#pragma once

#include "RasterEngine/ImageGraph/ilImage.h"

class PIXELFORGE_API ilConstImg : public ilImage {
public:
    static const ilClassList classList;

    // One unsigned char channel of value 0.
    ilConstImg();
    explicit ilConstImg(const ilPixel& value);
    ilConstImg(const ilConstImg& other) = default;
    ilConstImg& operator=(const ilConstImg& other) = default;
    ~ilConstImg() override;

    const char* getDefaultDescription() const override { return "Constant"; }
    const ilClassList* getClassId() const override { return &classList; }

    ilStatus getSubTile3D(int32_t x, int32_t y, int32_t z, int32_t nx, int32_t ny, int32_t nz, void* data,
                          int32_t bx, int32_t by, int32_t bz, int32_t bnx, int32_t bny, int32_t bnz,
                          const ilConfig* config = nullptr) override;
    ilStatus setSubTile3D(int32_t x, int32_t y, int32_t z, int32_t nx, int32_t ny, int32_t nz, void* data,
                          int32_t bx, int32_t by, int32_t bz, int32_t bnx, int32_t bny, int32_t bnz,
                          const ilConfig* config = nullptr) override;
    ilStatus copyTileCfg(int32_t x, int32_t y, int32_t z, int32_t nx, int32_t ny, int32_t nz, ilImage* target,
                         int32_t tx, int32_t ty, int32_t tz, const ilConfig* config, int fromOther) override;

protected:
    void resetAttributes() override;

private:
    void init(const ilPixel& value);
};
