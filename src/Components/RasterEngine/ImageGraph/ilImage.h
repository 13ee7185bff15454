// The common base of every image of the graph: a node that describes a
// four-dimensional array of pixels (x, y, z, channels) by its attributes,
// hands boxes of pixels to buffers and takes them back, copies between
// images and exposes its storage as pages on a grid. Everything is resolved
// through the two transfers each image kind supplies, getSubTile3D and
// setSubTile3D.
//
// Single-threaded by contract, like the graph it belongs to: an image is
// used from one thread at a time, and attribute getters may run a reset.
#pragma once

#include <cstdint>
#include <iosfwd>

#include "RasterEngine/ImageGraph/ilLink.h"
#include "RasterEngine/ImageGraph/ilTypes.h"

// Alteration kinds: bits of the altered, set and allowed words.
constexpr uint32_t ilAlteredDataType = 4;
constexpr uint32_t ilAlteredOrder = 8;
constexpr uint32_t ilAlteredPageSize = 0x10;
constexpr uint32_t ilAlteredXsize = 0x20;
constexpr uint32_t ilAlteredYsize = 0x40;
constexpr uint32_t ilAlteredCsize = 0x80;
constexpr uint32_t ilAlteredZsize = 0x100;
constexpr uint32_t ilAlteredCoordSpace = 0x200;
constexpr uint32_t ilAlteredColorModel = 0x400;
constexpr uint32_t ilAlteredMinValue = 0x800;
constexpr uint32_t ilAlteredMaxValue = 0x1000;
constexpr uint32_t ilAlteredScale = 0x2000;
constexpr uint32_t ilAlteredFill = 0x4000;
constexpr uint32_t ilAlteredCompression = 0x8000;
constexpr uint32_t ilAlteredPageBorder = 0x20000;
constexpr uint32_t ilAlteredConfig = 0x40000;

class ilImage;
class ilHwPass;     // no image kind here produces a hardware pass
class ilSemaphore;  // passed through seekTile3D untouched

// The part of a page of an image that lies inside the image (and border).
struct PIXELFORGE_API ilPgCB {
    int32_t x, y, z, c;
    int32_t nx, ny, nz, nc;
    ilPgCB(ilImage* image, int32_t x, int32_t y, int32_t z, int32_t c);
};

// A lock on every page a tile touches; deleting it unlocks them.
class PIXELFORGE_API ilLockedTile {
public:
    ilLockedTile(ilImage* image, int32_t count);
    ilLockedTile(const ilLockedTile&) = delete;
    ilLockedTile& operator=(const ilLockedTile&) = delete;
    ~ilLockedTile();
    ilStatus getStatus() const { return status; }

    ilImage* image;
    ilLockRequest* requests;
    int32_t count;
    ilStatus status;
};

class PIXELFORGE_API ilImage : public ilLink, public kr::TempReferenceCount {
public:
    static const ilClassList classList;

    ilImage();
    explicit ilImage(const ilSize& size);
    ilImage(const ilImage& other);
    ilImage& operator=(const ilImage& other);
    ~ilImage() override;

    int derivesFrom(const ilClassList* record) const override { return getClassId()->find(record); }
    const char* getClassName(int level = 0) const override { return getClassId()->find(level); }
    // The reset every image kind follows: status cleared, inputs brought up
    // to date (a missing or failed one gives 18 and ends it), attributes not
    // set explicitly computed, the initialisers, and the base reset. Kinds
    // fill in the steps, not the order.
    void reset() final;
    const char* getDefaultDescription() const override { return "Image"; }
    virtual const ilClassList* getClassId() const { return &classList; }

    // Size and layout (each getter first brings the image up to date).
    int32_t getXsize();
    int32_t getYsize();
    int32_t getZsize();
    int32_t getCsize();
    int32_t getNumChans() { return getCsize(); }
    void getSize(ilSize& out);
    const ilSize& getSize();
    ilType getDataType();
    ilOrder getOrder();
    ilCoordSpace getCoordSpace();
    ilColorModel getColorModel();
    ilImageType getImageType() const { return m_imageType; }
    ilCompress getCompression() const { return m_compression; }
    void getConfig(ilConfig& out);
    bool isSigned();

    ilStatus setXsize(int32_t v);
    ilStatus setYsize(int32_t v);
    ilStatus setZsize(int32_t v);
    ilStatus setCsize(int32_t v);
    ilStatus setNumChans(int32_t v) { return setCsize(v); }
    ilStatus setDataType(ilType v);
    ilStatus setOrder(ilOrder v);
    ilStatus setCoordSpace(ilCoordSpace v);
    ilStatus setColorModel(ilColorModel v);
    ilStatus setCompression(ilCompress v);
    ilStatus setSize(const ilSize& size);
    ilStatus setSize(int32_t x, int32_t y);
    ilStatus setPageSize(int32_t px, int32_t py, int32_t pz, int32_t pc);
    ilStatus setPageBorder(int32_t bx, int32_t by, int32_t bz);

    // Value attributes.
    void getFill(ilPixel& out);
    const ilPixel& getFill();
    double getFillValue(int32_t i);
    virtual ilStatus setFill(const ilPixel& pixel);
    ilStatus setFillValue(double v, int32_t i);
    double getMinValue(int32_t i);
    double getMaxValue(int32_t i);
    void getMinPixel(ilPixel& out);
    void getMaxPixel(ilPixel& out);
    ilStatus setMinValue(double v, int32_t i);
    ilStatus setMaxValue(double v, int32_t i);
    ilStatus setMinPixel(const ilPixel& p);
    ilStatus setMaxPixel(const ilPixel& p);
    double getScaleMin();
    double getScaleMax();
    ilStatus setScaleMinMax(double mn, double mx);
    ilStatus setScaleType(ilType type);

    // Page geometry.
    int32_t getPageSize(int32_t& px, int32_t& py, int32_t& pz, int32_t& pc);
    int32_t getPageSize();
    int32_t getPageSizeX();
    int32_t getPageSizeY();
    int32_t getPageSizeZ();
    int32_t getPageSizeC();
    int64_t getPageSizePix();
    int64_t getPageSizeVal();
    void getPageDelta(int32_t& dx, int32_t& dy, int32_t& dz, int32_t& dc);
    void getPageBorder(int32_t& bx, int32_t& by, int32_t& bz) const;
    bool hasPageBorder() const;
    bool isValidPage(int32_t x, int32_t y, int32_t z, int32_t c);
    bool isPartialPage(int32_t x, int32_t y, int32_t z, int32_t c);

    // Inputs.
    ilStatus setInput(ilImage* image, int32_t i);
    ilStatus addInput(ilImage* image) { return setInput(image, getNumInputs()); }
    ilImage* getInput(int32_t i);
    ilStatus removeInput(int32_t i) { return removeParent(i); }
    int32_t getNumInputs();

    // Tile transfer.
    ilStatus getSubTile3Dv2(const ilTile& tile, void* data, const ilTile& box, const ilConfig* config = nullptr);
    virtual ilStatus getSubTile3D(int32_t x, int32_t y, int32_t z, int32_t nx, int32_t ny, int32_t nz, void* data,
                                  int32_t bx, int32_t by, int32_t bz, int32_t bnx, int32_t bny, int32_t bnz,
                                  const ilConfig* config = nullptr) = 0;
    ilStatus setSubTile3Dv2(const ilTile& tile, void* data, const ilTile& box, const ilConfig* config = nullptr);
    virtual ilStatus setSubTile3D(int32_t x, int32_t y, int32_t z, int32_t nx, int32_t ny, int32_t nz, void* data,
                                  int32_t bx, int32_t by, int32_t bz, int32_t bnx, int32_t bny, int32_t bnz,
                                  const ilConfig* config = nullptr) = 0;
    ilStatus copyTileCfgV2(const ilTile& tile, ilImage* other, const ilXYZstruct<int32_t>& origin,
                           const ilConfig* config, int fromOther);
    virtual ilStatus copyTileCfg(int32_t x, int32_t y, int32_t z, int32_t nx, int32_t ny, int32_t nz, ilImage* other,
                                 int32_t ox, int32_t oy, int32_t oz, const ilConfig* config, int fromOther);
    // Sets the tile's pixels to one value laid out as config says; a skip
    // tile, when given, is left out (kinds that hold pixels implement it).
    virtual ilStatus fillTile3D(int32_t x, int32_t y, int32_t z, int32_t nx, int32_t ny, int32_t nz,
                                const void* value, const ilConfig* config = nullptr, const ilTile* skip = nullptr);
    virtual ilStatus seekTile3D(int32_t x, int32_t y, int32_t z, int32_t nx, int32_t ny, int32_t nz,
                                const ilConfig* config, ilSemaphore* semaphore, ilImage* image);
    virtual ilLockedTile* lockTile3D(int32_t x, int32_t y, int32_t z, int32_t nx, int32_t ny, int32_t nz,
                                     const ilConfig* config = nullptr, int mode = 0);
    virtual void evalXY(ilXYstruct<float>& out, const ilXYstruct<float>& in) { out = in; }
    virtual void evalUV(ilXYstruct<float>& out, const ilXYstruct<float>& in) { out = in; }
    virtual bool hasPages() { return false; }
    virtual ilStatus lockPageSet(ilLockRequest* requests, int mode, int32_t n);
    virtual void unlockPageSet(ilLockRequest* requests, int32_t n);
    virtual ilHwPass* hwEval(int pass) { return nullptr; }

    ilStatus getTile3D(int32_t x, int32_t y, int32_t z, int32_t nx, int32_t ny, int32_t nz, void* data,
                       const ilConfig* config = nullptr);
    ilStatus setTile3D(int32_t x, int32_t y, int32_t z, int32_t nx, int32_t ny, int32_t nz, void* data,
                       const ilConfig* config = nullptr);
    ilStatus getTile3Dv2(const ilTile& tile, void* data, const ilConfig* config = nullptr);
    ilStatus setTile3Dv2(const ilTile& tile, void* data, const ilConfig* config = nullptr);
    ilStatus getTile(int32_t x, int32_t y, int32_t nx, int32_t ny, void* data, const ilConfig* config = nullptr);
    ilStatus setTile(int32_t x, int32_t y, int32_t nx, int32_t ny, void* data, const ilConfig* config = nullptr);
    ilStatus getSubTile(int32_t x, int32_t y, int32_t nx, int32_t ny, void* data, int32_t bx, int32_t by,
                        int32_t bnx, int32_t bny, const ilConfig* config = nullptr);
    ilStatus setSubTile(int32_t x, int32_t y, int32_t nx, int32_t ny, void* data, int32_t bx, int32_t by,
                        int32_t bnx, int32_t bny, const ilConfig* config = nullptr);
    ilStatus getPixel(int32_t x, int32_t y, ilPixel& pixel) { return getPixel3D(x, y, 0, pixel); }
    ilStatus setPixel(int32_t x, int32_t y, ilPixel& pixel) { return setPixel3D(x, y, 0, pixel); }
    ilStatus getPixel3D(int32_t x, int32_t y, int32_t z, ilPixel& pixel);
    ilStatus setPixel3D(int32_t x, int32_t y, int32_t z, ilPixel& pixel);
    ilStatus fillTile(int32_t x, int32_t y, int32_t nx, int32_t ny, const void* value,
                      const ilConfig* config = nullptr, const ilTile* skip = nullptr);
    ilStatus seekTile(int32_t x, int32_t y, int32_t nx, int32_t ny, const ilConfig* config,
                      ilSemaphore* semaphore);
    ilLockedTile* lockTile(int32_t x, int32_t y, int32_t nx, int32_t ny, const ilConfig* config = nullptr,
                           int mode = 0);

    ilStatus copyTile3D(int32_t x, int32_t y, int32_t z, int32_t nx, int32_t ny, int32_t nz, ilImage* other,
                        int32_t ox, int32_t oy, int32_t oz, const int32_t* chanList = nullptr, int fromOther = 1);
    ilStatus copyTile3Dv2(const ilTile& tile, ilImage* other, const ilXYZstruct<int32_t>& origin,
                          const int32_t* chanList = nullptr, int fromOther = 1);
    ilStatus copyTile(int32_t x, int32_t y, int32_t nx, int32_t ny, ilImage* other, int32_t ox, int32_t oy,
                      const int32_t* chanList = nullptr, int fromOther = 1);
    ilStatus copyTile(const ilTile& tile, ilImage* other);
    ilImage& operator<<(ilImage* other);

    ilImage* getColorImg(ilColorModel model, ilImage* image) { return this; }
    bool isColorImg() const { return false; }
    bool isDisplayImg() const { return false; }
    int32_t getCacheSize() const { return 0; }
    ilStatus setCacheSize(int32_t) { return ilStatusNotAllowed; }
    ilStatus setCacheWindow(const ilTile&) { return ilStatusNotAllowed; }
    ilStatus setCacheWindowCopy(const ilTile&) { return ilStatusNotAllowed; }
    void setPriority(int32_t p) { m_priority = p; }
    int32_t getPriority() const { return m_priority; }
    void debugHighlightTile(const ilTile&) {}
    static void debugHighlightTile(const ilTile&, int) {}

    // Paging.
    ilPage* lockPage(int32_t x, int32_t y, int32_t z, int32_t c, ilStatus& status, int mode = 0);
    void unlockPage(ilPage* page);
    ilStatus clipTile(ilTile& tile, bool withBorder = false);
    ilStatus clipTile(int32_t& x, int32_t& y, int32_t& z, int32_t& nx, int32_t& ny, int32_t& nz,
                      bool withBorder = false);
    void getStrides(int32_t nx, int32_t& xs, int32_t& ys, int32_t& cs, int32_t& cp,
                    ilOrder order = ilOrderUndefined);
    void getStrides3D(int32_t nx, int32_t ny, int32_t& xs, int32_t& ys, int32_t& zs, int32_t& cs, int32_t& cp,
                      ilOrder order = ilOrderUndefined);

    // Coordinate spaces (0 as a space argument: the image's own).
    ilCoordSpace mapFlipTrans(ilCoordSpace from, int& flip, bool& swap, ilCoordSpace to = ilSpaceUnspecified);
    void mapTile(ilCoordSpace from, ilTile& tile, ilCoordSpace to = ilSpaceUnspecified);
    void mapTile(ilCoordSpace from, ilTileFloat& tile, ilCoordSpace to = ilSpaceUnspecified);
    void mapTile(ilCoordSpace from, ilTile& tile, int& flip, bool& swap, ilCoordSpace to = ilSpaceUnspecified);
    void mapXY(ilCoordSpace from, float& x, float& y, ilCoordSpace to = ilSpaceUnspecified);
    void mapXY(ilCoordSpace from, int32_t& x, int32_t& y, ilCoordSpace to = ilSpaceUnspecified);
    void mapXYSign(ilCoordSpace from, float& dx, float& dy, ilCoordSpace to = ilSpaceUnspecified);
    void mapSize(ilCoordSpace from, int32_t& w, int32_t& h, ilCoordSpace to = ilSpaceUnspecified);
    void getSize(ilSize& out, ilCoordSpace space);
    int32_t getPageSize(int32_t& px, int32_t& py, int32_t& pz, int32_t& pc, ilCoordSpace space);
    int32_t getWidth();
    int32_t getHeight();
    bool isMirrorSpace(ilCoordSpace from, ilCoordSpace to = ilSpaceUnspecified);
    ilCoordSpace mapSpace(bool mirrorX, bool mirrorY, bool transpose);
    void mapToSource(ilXYstruct<float>& out, const ilXYstruct<float>& in);
    void mapFromSource(ilXYstruct<float>& out, const ilXYstruct<float>& in);

    // Diagnostics.
    void dumpAttributes(std::ostream& os, const char* title = nullptr);
    static void dumpTile(std::ostream& os, const ilTile& tile, const char* title = nullptr);
    static void dumpPoint(std::ostream& os, int32_t x, int32_t y);

    // Whether copying with other needs a colour-model conversion.
    bool needColorConv(ilImage* other, int fromOther, const ilConfig* config);

protected:
    virtual bool resetInputs() { return true; }
    virtual void resetAttributes() {}
    // Colour model, minimum and maximum, page size (128 x 128 x 1 with all
    // channels unless a kind says otherwise), then the model check.
    virtual void resetInitializers();
    // Fits the fill to the image, derives the display scale and lets go of
    // related nodes marked for it.
    void baseReset();
    // After a successful reset (an image that copies its input does so here).
    virtual void afterReset() {}

    void releaseRelated() override;
    ilStatus setNumInputs(int32_t n)
    {
        m_maxInputs = n;
        return ilStatusOk;
    }
    bool outOfBound(int32_t x, int32_t y) const { return x < 0 || y < 0 || x >= m_size.x || y >= m_size.y; }
    bool outOfBound(int32_t x, int32_t y, int32_t z) const { return outOfBound(x, y) || z < 0 || z >= m_size.z; }

    // Initialisers of resets; each keeps what was set explicitly.
    void initPageSize(int32_t px, int32_t py, int32_t pz, int32_t pc);
    void initMinMax(bool force);
    void initScaleMinMax(bool force);
    void initColorModel(bool fourIsMulti = false);
    void checkColorModel();
    // The copy when the colour models differ: the one in-memory layout of
    // four-byte pixels (RGBA or ABGR tags) copies as it is; anything else
    // is refused.
    ilStatus copyConverted(int32_t x, int32_t y, int32_t z, int32_t nx, int32_t ny, int32_t nz, ilImage* other,
                           int32_t ox, int32_t oy, int32_t oz, const ilConfig* config, int fromOther);
    ilStatus plainCopy(int32_t x, int32_t y, int32_t z, int32_t nx, int32_t ny, int32_t nz, ilImage* other,
                       int32_t ox, int32_t oy, int32_t oz, const ilConfig* config, int fromOther);
    // A setter of one attribute kind: 29 when not allowed, 0 and marked set
    // when unchanged, else stored and altered.
    template <class T>
    ilStatus setAttr(T& field, T value, uint32_t kind);

    ilSize m_size;
    ilType m_dataType = ilTypeUChar;
    ilOrder m_order = ilOrderInterleaved;
    ilColorModel m_colorModel = ilModelUnspecified;
    ilImageType m_imageType = ilImageTypeGeneric;
    ilCoordSpace m_coordSpace = ilSpaceLowerLeft;
    ilCompress m_compression = ilCompressNone;
    ilPixel m_fillPixel;
    ilPixel m_minPixel;
    ilPixel m_maxPixel;
    double m_scaleMin = 0;
    double m_scaleMax = 0;
    int32_t m_pageBytes = 0;
    int32_t m_pageSize[4] = {0, 0, 0, 0};
    int32_t m_pageBorder[3] = {0, 0, 0};
    int32_t m_priority = 0;
    int32_t m_maxInputs = 0;
};
