// Stamp implementations: how a painter puts one dab of a stamp into its
// target. The image-backed one copies the cached dab image through the
// painter; the separable one rasterises only the shape as coverage and has
// the painter blend a colour image through it, shifted by the position's
// fraction for small dabs.
#pragma once

#include <cstdint>
#include <vector>

#include "RasterEngine/BrushEngine/Observer.h"
#include "RasterEngine/BrushEngine/Stamp.h"
#include "RasterEngine/BrushEngine/StampCache.h"
#include "RasterEngine/ImageGraph/ilTypes.h"

// Moves a stamp's coverage by a fraction of a pixel: output (i, j) is the
// weighted sum of the four bytes at (i, j) .. (i + 1, j + 1) of pad, the
// coverage with a zero row above and a zero column on the left (rows of
// w + 1 bytes). 16-bit weights (sum >> 16, at most 255) while more than 16
// pixels remain in a row, 8-bit weights (sum >> 8) for the rest.
PIXELFORGE_API void stampShiftCoverage(const uint8_t* pad, int w, int h, const uint32_t w16[4], const uint32_t w8[4],
                                       uint8_t* out);

class PaintOps;
class SoftPaintOps;
class ilImage;
class ilZTMemoryImg;

class PIXELFORGE_API StampImpl {
public:
    explicit StampImpl(PaintOps* painter) : painter_(painter) {}
    StampImpl() = default;
    StampImpl(const StampImpl&) = delete;
    StampImpl& operator=(const StampImpl&) = delete;

    virtual int put(float x, float y, ilTile& damaged) = 0;
    virtual int begin_put() { return 0; }
    virtual void end_put() {}
    virtual int implemented() = 0;
    virtual int implementing(kr::Reference<Stamp> s) = 0;
    virtual int implement(kr::Reference<Stamp> s) = 0;
    virtual ~StampImpl();

protected:
    PaintOps* painter_ = nullptr;
};

class PIXELFORGE_API ILStampImpl : public StampImpl, public Observer {
public:
    ILStampImpl();
    ILStampImpl(kr::Reference<Stamp> s, PaintOps& painter);
    ~ILStampImpl() override;

    int put(float x, float y, ilTile& damaged) override;
    int begin_put() override
    {
        unit_scale_ = 1;
        return 0;
    }
    int implemented() override { return stamp_ ? 1 : 0; }
    int implementing(kr::Reference<Stamp> s) override { return s && s.get() == stamp_.get(); }
    int implement(kr::Reference<Stamp> s) override;
    void update(Observable*) override {}
    void disconnect(Observable* o) override;

    void set_scale(float sx, float sy)
    {
        scale_x_ = sx;
        scale_y_ = sy;
        unit_scale_ = 0;
    }

protected:
    // The dab image for (x, y), held in use, and where it lands; null
    // without a stamp.
    StampImageUse impl_img_(float x, float y, int& ox, int& oy, int& w, int& h);
    void damaged_rect_(int ox, int oy, int w, int h, ilTile& damaged) const;

    int unit_scale_ = 1;
    float scale_x_ = 1.0f, scale_y_ = 1.0f;
    kr::Reference<Stamp> stamp_;
    StampCacheMemo memo_;  // of stamp_ only: forgotten when it is replaced
};

class PIXELFORGE_API SepILStampImpl : public ILStampImpl {
public:
    SepILStampImpl(kr::Reference<Stamp> s, PaintOps* painter);
    ~SepILStampImpl() override;

    int put(float x, float y, ilTile& damaged) override;
    int begin_put() override
    {
        run_.on = false;
        return ILStampImpl::begin_put();
    }
    void end_put() override { run_.on = false; }
    int implementing(kr::Reference<Stamp> s) override { return s.get() == userStamp_.get(); }
    int implement(kr::Reference<Stamp> s) override;
    void update(Observable* o) override;
    void disconnect(Observable* o) override;

    kr::Reference<Stamp> shape_stamp() const { return shapeStamp_; }
    kr::TempReference<ilImage> color_image() const { return colorImage_; }
    // The replicated colour of single-colour stamps (null otherwise).
    ilZTMemoryImg* color_replica() const { return colorReplica_.get(); }

private:
    bool update_shape_source_();
    void update_color_source_(int size);
    // The coverage bytes of a w x h dab image: in place, or copied into
    // coverageCopy_; null when it cannot be read.
    const uint8_t* coverage_bytes_(ILStampImg* dab, int w, int h);
    // Writes cov (dab's coverage bytes, w x h) moved by (fx, fy) into out,
    // and answers out's row stride: w, or w + 1 when flat lets a narrow dab
    // go as one pass (out then holds (w + 1) x h bytes).
    int shift_bytes_(ILStampImg* dab, const uint8_t* cov, int w, int h, float fx, float fy, uint8_t* out,
                     bool flat = false);
    // Writes pad_ moved by (fx, fy) into out, as shift_bytes_ does, pad_
    // being made already.
    int shift_phase_(int w, int h, float fx, float fy, uint8_t* out, bool flat);
    // The shift of pad_ by the phase's 8- and 16-bit fractions.
    int shift_pad_(int w, int h, int Fx, int Fy, uint32_t Ux, uint32_t Uy, uint8_t* out, bool flat);
    // The shifted coverage (this object's image), or the dab image itself
    // when it cannot be read.
    ilImage* shift_coverage_(ILStampImg* coverage, int w, int h, float fx, float fy);
    // A single-colour dab through the software painter's dab road; false,
    // having done nothing, when the road is closed.
    bool road_put_(StampImageUse& shared, bool shift, float fx, float fy, int ox, int oy, int w, int h,
                   int& r);
    // The next dab of a run through the dab road: the stamp unchanged since
    // the run's first dab, whose coverage is kept padded in pad_, so that
    // neither the cache nor the dab image is asked again. False, having done
    // nothing, when the run does not hold.
    bool run_put_(float x, float y, ilTile& damaged, int& r);

    // Within one draw_stamps call, what the first shifted dab through the
    // road found; the stamps' change counts tell whether it still holds.
    struct DabRun {
        bool on = false;
        const Stamp* user = nullptr;
        const Stamp* shape = nullptr;
        uint64_t userChanges = 0, shapeChanges = 0;
        int w = 0, h = 0;
        uint64_t padSerial = 0;
    };
    DabRun run_;
    // The last shift's weights and output, reused while the sub-pixel
    // phase repeats and pad_ is unchanged.
    struct LastShift {
        bool valid = false;
        int fx8 = 0, fy8 = 0;
        uint32_t fx16 = 0, fy16 = 0;
        const uint8_t* out = nullptr;
        bool flat = false;
        int w = 0, h = 0, stride = 0;
    };
    LastShift lastShift_;

    kr::Reference<Stamp> userStamp_;
    PaintOps* sepPainter_ = nullptr;
    SoftPaintOps* soft_ = nullptr; // sepPainter_ when it is the software painter itself
    kr::Reference<Stamp> shapeStamp_;
    kr::Reference<ImagePaintObj> shapeSource_;
    kr::TempReference<ilImage> colorImage_;
    // The replica's input: the graph does not count its inputs, so the
    // replica keeps it alive through this (declared first, freed last).
    kr::TempReference<ilImage> replicaInput_;
    kr::TempReference<ilZTMemoryImg> colorReplica_;
    kr::TempReference<ilZTMemoryImg> colorWork_;
    kr::TempReference<ilZTMemoryImg> shiftedShape_;
    std::vector<uint8_t> coverageCopy_;
    std::vector<uint8_t> pad_; // the shift's coverage with a zero row and column
    // What pad_ was made from: the dab image, its renders, bytes and size.
    kr::TempReference<ILStampImg> padOf_;
    int padRenders_ = -1;
    const uint8_t* padBytes_ = nullptr;
    int padW_ = 0, padH_ = 0;
    uint64_t padSerial_ = 0; // counts the times pad_ was made
    std::vector<uint8_t> shifted_; // the dab road's shifted coverage
};
