// The paint engine's memory image: 8-bit pixels in one block, lower-left,
// with display transforms (scale, rotation about a centre, offset, sampling
// modes) and direct, unconverted paths for reading, writing and filling.
// Four-channel pixels are 32-bit words: red in the low byte, then green,
// blue, alpha.
#pragma once

#include <cstdint>

#include "RasterEngine/ImageGraph/ilMemoryImg.h"

struct Rect8f;
class QuadSolver;

class PIXELFORGE_API ilZTMemoryImg : public ilMemoryImg {
public:
    static const ilClassList classList;

    // Source-coordinate table of one axis and its scale factor.
    struct CacheBuffer {
        uint32_t* table = nullptr;
        int32_t first = 0, last = 0;
        uint32_t sourceStart = 0, sourceEnd = 0;
        int32_t minifyMode = 1, magnifyMode = 1;
        float scale = 1.0f;
        void drop();
    };

    explicit ilZTMemoryImg(bool moveable = true);
    ilZTMemoryImg(const ilSize& size, ilType type, ilOrder order, bool moveable = true);
    ilZTMemoryImg(void* data, const ilSize& size, ilType type, ilOrder order, bool moveable = true);
    ilZTMemoryImg(ilImage* input, bool autoSync);
    ~ilZTMemoryImg() override;

    const char* getDefaultDescription() const override { return "ZT Memory"; }
    const ilClassList* getClassId() const override { return &classList; }

    ilStatus getSubTile3D(int32_t x, int32_t y, int32_t z, int32_t nx, int32_t ny, int32_t nz, void* data,
                          int32_t bx, int32_t by, int32_t bz, int32_t bnx, int32_t bny, int32_t bnz,
                          const ilConfig* config = nullptr) override;
    ilStatus copyTileCfg(int32_t x, int32_t y, int32_t z, int32_t nx, int32_t ny, int32_t nz, ilImage* other,
                         int32_t ox, int32_t oy, int32_t oz, const ilConfig* config, int fromOther) override;
    ilStatus fillTile3D(int32_t x, int32_t y, int32_t z, int32_t nx, int32_t ny, int32_t nz, const void* value,
                        const ilConfig* config = nullptr, const ilTile* exclude = nullptr) override;
    ilStatus lockPageSet(ilLockRequest* requests, int mode, int32_t n) override;

    // The display transform applied to a region (resampling kernels of the
    // sampling Part).
    virtual ilStatus getScaleTile(float x, float y, float w, float h, void* buffer, int32_t bw, int32_t bh);
    virtual ilStatus getDeformTile(const Rect8f& quad, void* buffer, int32_t bw, int32_t bh, int forcePerspective,
                                   double uBias, double vBias);

    void SetScaleFactors(float sx, float sy);
    void GetScaleFactors(float& sx, float& sy) const
    {
        sx = m_xCache.scale;
        sy = m_yCache.scale;
    }
    void SetScaleAndRotation(float sx, float sy, float angle, float cx, float cy);
    float GetRotation() const { return m_angle; }
    void GetCenter(float& cx, float& cy) const
    {
        cx = m_centerX;
        cy = m_centerY;
    }
    void SetOffset(float x, float y)
    {
        m_offsetX = x;
        m_offsetY = y;
    }
    void GetOffset(float& x, float& y) const
    {
        x = m_offsetX;
        y = m_offsetY;
    }
    void SetRGBAScaleAndOffset(uint32_t scale, uint32_t offset)
    {
        m_rgbaScale = scale;
        m_rgbaOffset = offset;
    }
    void GetRGBAScaleAndOffset(uint32_t& scale, uint32_t& offset) const
    {
        scale = m_rgbaScale;
        offset = m_rgbaOffset;
    }
    void SetRGBAScaleAndOffset(float rs, float gs, float bs, float as, float ro, float go, float bo, float ao);
    void SetMinifyScaleMode(unsigned m) { m_minifyMode = m; }
    unsigned GetMinifyScaleMode() const { return m_minifyMode; }
    void SetMagnifyScaleMode(unsigned m) { m_magnifyMode = m; }
    unsigned GetMagnifyScaleMode() const { return m_magnifyMode; }
    int64_t GetDataSize();
    void returnSize(int32_t& w, int32_t& h);
    static int GetMemImgCount();
    void RotateDimensions();

    static void getTargetSizeAndOffset(int32_t x, int32_t y, int32_t w, int32_t h, float cx, float cy, float sx,
                                       float sy, float angle, int32_t& outW, int32_t& outH, int32_t& outX,
                                       int32_t& outY);
    static void getTargetSizeAndOffset(float x, float y, float w, float h, float cx, float cy, float sx, float sy,
                                       float angle, float& outW, float& outH, float& outX, float& outY);
    void getTargetSizeAndOffset(int32_t x, int32_t y, int32_t w, int32_t h, int32_t& outW, int32_t& outH,
                                int32_t& outX, int32_t& outY);
    void getTargetSizeAndOffset(float x, float y, float w, float h, float& outW, float& outH, float& outX,
                                float& outY);

    // A reduced copy averaging 2, 4, 8 or 16 pixel square boxes (four
    // 8-bit channels), or null.
    ilZTMemoryImg* BoxFilter(float factor);
    // Means of 4 x 4 blocks of a one-channel 8-bit mask into out.
    void BoxFilter1_4(unsigned char* out);
    void MarchingAntsPreProcess(unsigned char threshold, const ilTile* region, ilTile* edgeBounds);
    void MarchingAntsApply(const unsigned char* mask, unsigned phase, const ilTile* region);
    // The process-wide bicubic weight table (256 packed entries).
    static const uint32_t* bicubicTable();

    void HorizontalFlip();
    void VerticalFlip();
    void SimpleRotateLeft();
    void SimpleRotateRight();
    void ForceAlphaValid();

protected:
    // No conversion asked for: no configuration, or one that says what the
    // image is.
    bool isNative(const ilConfig* config);
    // The direct paths read and write 8-bit interleaved pixels of one or
    // four channels only; anything else takes the generic paths.
    bool directLayout() const;
    void fillDirect(const ilTile& region, const void* value);
    void makeAxisTable(CacheBuffer& cb, int a, int b, int size, float s, unsigned modeInForce);
    template <int C>
    void scaleKernel(unsigned mode, const uint8_t* src, float x, float y, float w, float h, void* buffer, int dx,
                     int dy, int bw, int bh);
    template <int C>
    void rotateKernel(unsigned mode, const uint8_t* src, float x, float y, float w, float h, void* buffer, int dx,
                      int dy, int bw, int bh);
    template <int C>
    void deformKernel(unsigned mode, const uint8_t* src, QuadSolver& solver, void* buffer, int bw, int bh);
    void rotate(bool left);

    CacheBuffer m_xCache, m_yCache;
    float m_offsetX = 0, m_offsetY = 0;
    float m_centerX = 0, m_centerY = 0;
    float m_angle = 0;
    unsigned m_minifyMode = 1, m_magnifyMode = 1;
    uint32_t m_rgbaScale = 0xFFFFFFFFu;
    uint32_t m_rgbaOffset = 0;
};
