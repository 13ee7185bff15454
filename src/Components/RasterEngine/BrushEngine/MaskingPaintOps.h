// A painter that limits another painter's effect with an 8-bit mask
// (selection, frisket): it snapshots the target where a write will land,
// lets the delegate paint, and brings the snapshot back by the mask value.
#pragma once

#include "RasterEngine/BrushEngine/PaintOps.h"

class PIXELFORGE_API MaskingPaintOps : public PaintOps {
public:
    MaskingPaintOps(kr::TempReference<ilSmartImage> target, kr::TempReference<ilSmartImage> mask, int x, int y);
    MaskingPaintOps(PaintOps* painter, kr::TempReference<ilSmartImage> mask, int x, int y);
    ~MaskingPaintOps() override;

    int set_stamp(kr::Reference<Stamp> s) override;
    int draw_stamps(XYStream& points, float (*callback)()) override;
    int draw_stamps(const ilXYobj* points, int count, float (*callback)()) override;
    int rect_read(int x, int y, int w, int h, void* pixels, const ilConfig* config) override;
    int rect_write(int x, int y, int w, int h, void* pixels, const ilConfig* config) override;
    int rect_copy(int x, int y, int w, int h, kr::TempReference<ilImage> src, int sx, int sy,
                  const ilConfig* config, float xscale, float yscale) override;
    int tile_copy(const ilTile& tile, kr::TempReference<ilImage> src, const ilConfig* config) override;
    ilTile getUnMaskedBounds() override;
    void BeginOperation() override;
    void EndOperation() override;
    kr::TempReference<ilWQMImage> GetMaskedTargetImg(const ilTile& tile) override;
    int rect_fill(int x, int y, int w, int h, void* pixel, const ilConfig* config) override;
    int tile_fill(const ilTile& tile, void* pixel, const ilConfig* config) override;

    // Installs p as the unowned delegate and keeps its stamp.
    virtual void painter(PaintOps* p);
    // The offset always; the mask only outside an operation.
    virtual void mask(kr::TempReference<ilSmartImage> image, int x, int y);

    // The snapshot while a restore is pending, else null.
    kr::TempReference<ilWQMImage> GetOriginalImage() const;

private:
    void Init_();
    bool MaskObliterates(const ilTile& region);
    void PreMask(ilTile region);
    void PostMask();
    void DoPostMask(PaintOps* p, ilTile region);
    // The mask's bounds in target coordinates, and its fill byte.
    ilTile maskBoundsInTarget_();
    int maskFillByte_();
    ilTile stampRegion_(float minX, float minY, float maxX, float maxY) const;
    template <class Write>
    int maskedWrite_(const ilTile& region, Write write);

    kr::TempReference<ilSmartImage> masked_view_;
    kr::Reference<PaintOps> view_painter_;
    kr::TempReference<ilSmartImage> snapshot_;
    kr::TempReference<ilSmartImage> mask_;
    int mask_x_ = 0, mask_y_ = 0;
    kr::Reference<Stamp> stamp_;
    ilTile covered_{0, 0, 0, 0, 0, 1};
    bool pending_ = false;
    bool in_operation_ = false;
    ilTile pending_rect_{0, 0, 0, 0, 0, 1};
};
