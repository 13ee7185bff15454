// A window onto another image (input 0): a region starting at an offset in
// the parent and a selection of its channels. It stores no pixels; reads
// and writes are moved by the offset and passed to the parent.
#pragma once

#include "RasterEngine/ImageGraph/ilImage.h"

class PIXELFORGE_API ilSubImg : public ilImage {
public:
    static const ilClassList classList;

    ilSubImg(ilImage* parent, int32_t x, int32_t y, int32_t z, int32_t c, int32_t nx, int32_t ny, int32_t nz,
             int32_t nc, const ilConfig* config = nullptr);
    ilSubImg(ilImage* parent, int32_t x, int32_t y, int32_t z, int32_t nx, int32_t ny, int32_t nz,
             const ilConfig* config = nullptr);
    ilSubImg(ilImage* parent, int32_t x, int32_t y, int32_t nx, int32_t ny, const ilConfig* config = nullptr);
    explicit ilSubImg(ilImage* parent, const ilConfig* config = nullptr);
    ilSubImg(const ilSubImg&) = delete;
    ilSubImg& operator=(const ilSubImg&) = delete;
    ~ilSubImg() override;

    const char* getDefaultDescription() const override { return "Sub Image"; }
    const ilClassList* getClassId() const override { return &classList; }

    ilStatus getSubTile3D(int32_t x, int32_t y, int32_t z, int32_t nx, int32_t ny, int32_t nz, void* data,
                          int32_t bx, int32_t by, int32_t bz, int32_t bnx, int32_t bny, int32_t bnz,
                          const ilConfig* config = nullptr) override;
    // Writes are clipped to the window: pixels outside it are not the
    // sub-image's to change.
    ilStatus setSubTile3D(int32_t x, int32_t y, int32_t z, int32_t nx, int32_t ny, int32_t nz, void* data,
                          int32_t bx, int32_t by, int32_t bz, int32_t bnx, int32_t bny, int32_t bnz,
                          const ilConfig* config = nullptr) override;
    ilStatus copyTileCfg(int32_t x, int32_t y, int32_t z, int32_t nx, int32_t ny, int32_t nz, ilImage* other,
                         int32_t ox, int32_t oy, int32_t oz, const ilConfig* config, int fromOther) override;
    bool hasPages() override;

    void getStart(int32_t& x, int32_t& y, int32_t& z) const;
    void getStart(int32_t& x, int32_t& y, int32_t& z, int32_t& c) const;
    void setStart(int32_t x, int32_t y, int32_t z);
    void setStart(int32_t x, int32_t y, int32_t z, int32_t c);
    void setConfig(const ilConfig* config);
    const ilConfig& getConfig() const { return m_config; }

protected:
    bool resetInputs() override;
    void resetAttributes() override;
    // Everything follows the parent: only the model check is left.
    void resetInitializers() override { checkColorModel(); }

private:
    void init(ilImage* parent, int32_t x, int32_t y, int32_t z, int32_t c, const ilConfig* config);
    ilConfig* composeConfig(const ilConfig* request, int& ownership);
    static void freeConfig(ilConfig* config, int ownership);
    ilImage* parentImage();
    ilStatus transfer(bool write, int32_t x, int32_t y, int32_t z, int32_t nx, int32_t ny, int32_t nz, void* data,
                      int32_t bx, int32_t by, int32_t bz, int32_t bnx, int32_t bny, int32_t bnz,
                      const ilConfig* request);

    int32_t m_startX = 0, m_startY = 0, m_startZ = 0;
    int32_t m_startC = 0;
    ilConfig m_config;
    int32_t* m_ownedList = nullptr;
};
