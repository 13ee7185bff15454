// The dab image of a stamp: an 8-bit interleaved memory image of odd size
// whose centre pixel is the dab centre, holding coverage times colour. It
// observes its stamp, rebuilds only the tables a change touches, and renders
// in one pass the first time its pixels are read after a change. The key
// identifies a dab image for reuse; near-identical stamps share one.
#pragma once

#include <cstdint>
#include <mutex>

#include "Base/OS/Mutex.h"
#include "Base/Utility/ReferenceCount.h"
#include "RasterEngine/BrushEngine/Observer.h"
#include "RasterEngine/BrushEngine/Stamp.h"
#include "RasterEngine/ImageGraph/Matrix2D.h"
#include "RasterEngine/ImageGraph/ilZTMemoryImg.h"

class GenericFunction;
class ImagePaintObj;

class PIXELFORGE_API ILStampImgKey {
public:
    ILStampImgKey() = default;
    // ignoreSource nonzero leaves the source out of the key.
    ILStampImgKey(kr::Reference<Stamp> s, float fx, float fy, int ignoreSource);
    ILStampImgKey(const ILStampImgKey&) = default;
    ILStampImgKey& operator=(const ILStampImgKey&) = default;
    ~ILStampImgKey() = default;

    uint32_t computeHash() const;
    uint32_t getHash() const { return hash_; }
    const Matrix2D& get_xform() const { return xform_; }
    int opacityLevel() const { return level_; }
    int tableSize() const { return tableSize_; }
    int channels() const { return channels_; }
    // Whether p has the value of the key's profile.
    bool sameProfile(const kr::Reference<GenericFunction>& p) const;

    // A null source on either side matches any source.
    bool operator==(const ILStampImgKey& k) const;
    bool operator!=(const ILStampImgKey& k) const { return !(*this == k); }

    // The dab's 2 x 2 shape: half-axes, rotation and shear of the stamp,
    // rounded so that near-identical stamps share one image.
    static void MakeStampXform(Matrix2D& m, kr::Reference<Stamp> s);
    // Index 0 to 24 of the opacity's logarithmic level.
    static int OpacityLevel(float opacity);
    static float LevelValue(int level);
    // Falloff-table size of a radius.
    static int TableSize(float radius);

private:
    kr::Reference<GenericFunction> profile_;
    // Serials of the source and mask (0: none), so that a key kept in the
    // cache holds nothing of the painter it was made for.
    uint64_t source_ = 0;
    uint64_t mask_ = 0;
    int level_ = -1;
    int tableSize_ = -1;
    int16_t channels_ = 0;
    Matrix2D xform_;
    uint32_t hash_ = 0;
};

// A profile sampled at 8208 points for each of the 25 opacity levels, as
// alpha bytes; entry 8208 of every row is 0 (beyond the rim).
// Images of several threads share one table, so its count is atomic.
class PIXELFORGE_API ProfileLut : public krThread::ReferenceCount {
public:
    static constexpr int kSamples = 8208;
    static constexpr int kRow = kSamples + 1;
    static constexpr int kLevels = 25;

    // Keeps a copy of the profile of its own.
    explicit ProfileLut(const kr::Reference<GenericFunction>& profile);
    ~ProfileLut() override;
    ProfileLut(const ProfileLut&) = delete;
    ProfileLut& operator=(const ProfileLut&) = delete;

    const uint16_t* rows() const { return table_; }
    const uint16_t* row(int level) const { return table_ + level * kRow; }
    const kr::Reference<GenericFunction>& profile() const { return profile_; }

private:
    kr::Reference<GenericFunction> profile_;
    uint16_t* table_;
};

class PIXELFORGE_API ILStampImg : public ilZTMemoryImg, public Observer {
public:
    static const ilClassList classList;

    ILStampImg();
    ILStampImg(kr::Reference<Stamp> s, const Matrix2D* shape);
    ~ILStampImg() override;

    const char* getDefaultDescription() const override { return "IL Stamp"; }
    const ilClassList* getClassId() const override { return &classList; }

    static ILStampImg* As_ILStampImg(ilImage* image)
    {
        return image && image->derivesFrom(&classList) ? static_cast<ILStampImg*>(image) : nullptr;
    }
    void set_stamp(kr::Reference<Stamp> s, const Matrix2D* shape);
    kr::Reference<Stamp> get_stamp() const { return stamp_; }
    const Matrix2D& shape() const { return shape_; }
    // Index 0 to 7 of the rendering variant chosen by the last reset, -1
    // before any: mask (1), image source (2), transformed (4).
    int rasteriser() const { return variant_; }
    int tableSize() const { return tableSize_; }
    int opacityLevel() const { return level_; }
    // Renders run so far (a dab read again without a change costs none).
    int renderCount() const { return renders_; }
    const uint16_t* profileRows() const { return rows_; }
    const kr::Reference<ProfileLut>& profileTable() const { return lut_; }

    ilStatus getSubTile3D(int32_t x, int32_t y, int32_t z, int32_t nx, int32_t ny, int32_t nz, void* data,
                          int32_t bx, int32_t by, int32_t bz, int32_t bnx, int32_t bny, int32_t bnz,
                          const ilConfig* config = nullptr) override;
    ilStatus copyTileCfg(int32_t x, int32_t y, int32_t z, int32_t nx, int32_t ny, int32_t nz, ilImage* other,
                         int32_t ox, int32_t oy, int32_t oz, const ilConfig* config, int fromOther) override;
    ilStatus lockPageSet(ilLockRequest* requests, int mode, int32_t n) override;
    int64_t mem_used() override;
    // Brings the pixels up to date for reading them in place.
    ilStatus ready() { return prepare(); }

    void update(Observable* o) override;
    void disconnect(Observable*) override {}

    // Painters sharing the image (through the stamp cache) hold this from
    // switching its source and rendering it through their last read of
    // its pixels.
    std::mutex& useLock() { return useLock_; }

    // Distances from the centre cell (512, 512) of a 1026 x 1026 grid, in
    // units of 512.5/8207 pixel, capped at 8208.
    static const uint16_t* DistanceTable();
    static float FastSqrt(float v);

protected:
    void resetAttributes() override;
    void afterReset() override;

private:
    ilStatus prepare();
    // Raises std::bad_alloc when a table cannot be had, leaving none half
    // made and the changes that asked for them still to do.
    void rebuildTables();
    void chooseRasteriser();
    ilStatus render();
    ilStatus renderUntransformed(uint8_t* out);
    ilStatus renderTransformed(uint8_t* out);

    kr::Reference<Stamp> stamp_;
    Matrix2D shape_;
    bool shapeValid_ = false;
    int variant_ = -1;
    int distOffset_ = 0;
    kr::Reference<ProfileLut> lut_;
    const uint16_t* rows_ = nullptr;
    uint16_t* scale_ = nullptr;
    uint16_t* composed_ = nullptr;
    uint8_t* ramp_ = nullptr;
    int rampChannels_ = 0;
    bool fast_ = false;
    bool stale_ = true;
    bool sourceChanged_ = true, composeDirty_ = true, scaleDirty_ = true, profileChanged_ = true;
    int pixelStride_ = 0, rowStride_ = 0, planeStride_ = 0, chanStride_ = 0;
    int byteSize_ = 0;
    int channels_ = 0;
    int level_ = -1;
    int tableSize_ = -1;
    int renders_ = 0;
    std::mutex useLock_;
};
