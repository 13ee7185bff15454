/*
 * Turns a stamp's radius, squish, angle, opacity, profile, source and mask into the pixels of one
 * dab, and derives the rounded key by which near-equal stamps compare as equal. Changes to the
 * stamp only raise dirty flags; the next reset rebuilds the lookup tables those flags name, sizes
 * the image and picks a rasteriser, and the pixels are drawn when a caller first asks for them.
 * Every access path therefore goes through prepare() before it reaches the base class. An upright
 * round dab reads its alpha from a shared distance table, while other shapes map each pixel back
 * through the inverse shape. The distance, opacity and square-root tables, and the last profile
 * table made, are shared by the whole process.
 */
#include "RasterEngine/BrushEngine/StampImg.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "RasterEngine/BrushEngine/GenericFunction.h"
#include "RasterEngine/BrushEngine/ImagePaintObj.h"
#include "RasterEngine/ImageGraph/WarpSolvers.h"

// constinit makes the compiler reject this unless it is initialised at compile time, so it is
// ready before any dynamic initialiser in another file can refer to it.
constinit const ilClassList ILStampImg::classList("ILStampImg", &ilZTMemoryImg::classList);

namespace {

// The table's centre sits at index 512. The largest upright dab has a half-size of 512 and so
// reads indices 0 to 1024, inside the 1026 entries.
constexpr int kStampDistSide = 1026;
// Distance entries stop at 8208, so any value from the distance table is a valid index into an
// array of this length.
constexpr int kStampComposed = 11655;
constexpr float kStampDegToRad = 3.14159265358979323846f / 180.0f;
// Largest half-axis a shape may have, so that a huge extra transform cannot
// ask for an image of unbounded size.
constexpr float kStampMaxHalfAxis = 512.0f;

// The process-wide tables, built once on the first stamp image.
struct StampImgTables {
    // Distance from the centre in profile steps, where 8207 steps span 512.5 pixels, or about 16
    // steps a pixel. A pixel 5 columns off centre holds int(80.07 + 0.5) = 80; everything past the
    // end is capped at 8208.
    uint16_t* dist = nullptr;
    // Opacity levels are spaced logarithmically, finer near zero: level 12 is about 0.24 and level
    // 18 about 0.51.
    float levels[25] = {};
    int levelMap[101] = {};
    // Mantissas of square roots, indexed by the parity of the exponent and the top 11 mantissa
    // bits. Row 0 serves even exponents, row 1 odd ones, whose spare factor of two goes under the
    // root.
    uint32_t sqrtMant[2][2048] = {};
    // The last table made, for the next image of an equal profile; images
    // of several threads ask for it.
    std::mutex lastLock;
    // Guarded by lastLock. Images hold their own reference to the table they use, so replacing
    // this one leaves their rows alive.
    kr::Reference<ProfileLut> lastLut;

    StampImgTables()
    {
        // A failed allocation raises std::bad_alloc from the image being
        // made, as its own allocation would; the next image makes the tables.
        dist = new uint16_t[size_t(kStampDistSide) * kStampDistSide];
        for (int i = 0; i < kStampDistSide; ++i)
            for (int j = 0; j < kStampDistSide; ++j) {
                const float d2 = float((j - 512) * (j - 512) + (i - 512) * (i - 512));
                const int v = int(std::sqrt(d2) * (1.0f / 512.5f) * 8207.0f + 0.5f);
                dist[i * kStampDistSide + j] = uint16_t(v > 8208 ? 8208 : v);
            }
        for (int j = 0; j < 25; ++j)
            levels[j] = (std::pow(10.0f, float(j) / 24.0f) - 1.0f) / 9.0f;
        // The ends are pinned so that rounding in pow cannot leave a clear stamp faintly visible
        // or a full one just short of opaque.
        levels[0] = 0;
        levels[24] = 1;
        for (int k = 0; k <= 100; ++k) {
            const float v = float(k) * 0.01f;
            int j = 1;
            while (j < 24 && levels[j] < v)
                ++j;
            // Picks the nearer of the two levels around v, the upper one on a tie. For 0.50 the
            // neighbours are level 17 (0.457) and level 18 (0.514), so it maps to 18.
            levelMap[k] = (v - levels[j - 1] < levels[j] - v) ? j - 1 : j;
        }
        for (int i = 0; i < 2048; ++i) {
            const float a = std::sqrt(1.0f + float(i) / 2048.0f);
            const float b = std::sqrt(2.0f + 2.0f * float(i) / 2048.0f);
            uint32_t ba, bb;
            std::memcpy(&ba, &a, 4);
            std::memcpy(&bb, &b, 4);
            sqrtMant[0][i] = ba & 0x7FFFFFu;
            sqrtMant[1][i] = bb & 0x7FFFFFu;
        }
    }
    // Kept for the life of the process.
    ~StampImgTables() = default;
};

StampImgTables& stampImgTables()
{
    // A function-local static is initialised once even when several threads arrive together. The
    // object is never deleted, so an image destroyed late in process exit can still use the
    // tables.
    static StampImgTables* t = new StampImgTables;
    return *t;
}

// Two null profiles count as equal and one null does not match a profile. Otherwise the functions
// are compared by value, so separate copies of one profile can share tables.
bool stampProfilesEqual(const kr::Reference<GenericFunction>& a, const kr::Reference<GenericFunction>& b)
{
    if (a.get() == b.get())
        return true;
    return a && b && *a == *b;
}

// The source or mask pixels in their own 8-bit interleaved layout.
struct StampImgPixels {
    std::vector<uint8_t> data;
    int w = 0, h = 0, c = 0;
    const uint8_t* at(int x, int y) const { return data.data() + (size_t(y) * size_t(w) + size_t(x)) * size_t(c); }
};

ilStatus stampReadPixels(ilImage* img, StampImgPixels& out)
{
    out.w = img->getXsize();
    out.h = img->getYsize();
    out.c = img->getNumChans();
    if (out.w <= 0 || out.h <= 0 || out.c <= 0)
        return ilStatusBadInput;
    // Zeroed before the read, so no byte is left indeterminate whatever the image writes. The
    // result of getTile is passed on, and callers must check it before using the pixels.
    out.data.assign(size_t(out.w) * size_t(out.h) * size_t(out.c), 0);
    ilConfig cfg(ilTypeUChar, ilOrderInterleaved, out.c);
    return img->getTile(0, 0, out.w, out.h, out.data.data(), &cfg);
}

// Sample of an 8-bit one-channel image with neighbours beyond the last
// column or row (or before the first) counted as 0.
int stampMaskBilinear(const StampImgPixels& m, float px, float py)
{
    const float fx0 = std::floor(px), fy0 = std::floor(py);
    // The test runs on floats before the casts, so NaN and huge positions never reach int. A
    // position in the column or row just before the first still passes, because its right or lower
    // neighbour may lie inside.
    if (!(fx0 > -2.0f && fy0 > -2.0f && fx0 < float(m.w) && fy0 < float(m.h)))
        return 0;
    const int ix = int(fx0), iy = int(fy0);
    // Weights run from 0 to 254 and are paired with 256 minus the weight, so the two always add up
    // to 256 and the shift by 16 restores the 0 to 255 range. Halfway between 0 and 255 the weight
    // is 127 and the result 126.
    const int fx = int((px - fx0) * 255.0f), fy = int((py - fy0) * 255.0f);
    auto c = [&](int x, int y) -> int { return (x < 0 || y < 0 || x >= m.w || y >= m.h) ? 0 : *m.at(x, y); };
    const int c00 = c(ix, iy), c01 = c(ix + 1, iy), c10 = c(ix, iy + 1), c11 = c(ix + 1, iy + 1);
    return ((c01 * fx + c00 * (256 - fx)) * (256 - fy) + fy * (c11 * fx + c10 * (256 - fx))) >> 16;
}

// Inverse of a 2 x 2 matrix; a singular one is kept unchanged.
Matrix2D stampInverse(const Matrix2D& m)
{
    Matrix2D q = m;
    const float d = m.m00 * m.m11 - m.m01 * m.m10;
    if (d == 0 || !std::isfinite(d))
        return q;
    q.m00 = m.m11 / d;
    q.m01 = -m.m01 / d;
    q.m10 = -m.m10 / d;
    q.m11 = m.m00 / d;
    return q;
}

// Position in 16.16 fixed point, truncated; far-off positions (from a
// nearly singular shape) come back as -1, outside every image.
inline int stampFixed(float v)
{
    // The limit keeps v * 65536 within a 32-bit int: 30000 * 65536 is about 1.97e9. Written as a
    // negated test so that NaN is turned away too.
    if (!(v > -30000.0f && v < 30000.0f))
        return -1;
    return int(std::floor(v * 65536.0f)) >> 16;
}

}  // namespace

// ---------------------------------------------------------------- key

int ILStampImgKey::OpacityLevel(float o)
{
    float k = o * 100.0f + 0.5f;
    k = k < 0 ? 0 : (k > 100 ? 100 : k);
    return stampImgTables().levelMap[int(k)];
}

float ILStampImgKey::LevelValue(int level) { return stampImgTables().levels[level < 0 ? 0 : (level > 24 ? 24 : level)]; }

// Number of distance steps from the centre to the rim. Up to 56 a fractional radius counts, so 10
// gives 160; above that all radii within one whole pixel share a size, so 56.5 and 57 both give
// 913. A radius of 512 gives exactly 8207, the profile's last step.
int ILStampImgKey::TableSize(float r)
{
    if (!(r > 0))
        return 0;
    return r <= 56 ? int(r * 16.029296875f) : int(std::ceil(r) * 16.029296875f);
}

// Builds the matrix that carries the unit circle onto the dab, rounded so that stamps too alike to
// tell apart get identical floats. Keys compare these values exactly, so every rounding step here
// decides which stamps share an entry.
void ILStampImgKey::MakeStampXform(Matrix2D& m, kr::Reference<Stamp> s)
{
    const float r = s->get_radius(), q = s->get_squish();
    float rx, ry;
    // A squish below 1 shortens the second axis and one above 1 the first. With radius 40, squish
    // 0.5 gives 40 by 20 and squish 1.5 gives 20 by 40.
    if (q <= 1) {
        rx = r;
        ry = q * r;
    } else {
        rx = (2 - q) * r;
        ry = r;
    }
    float a = -s->get_angle();
    while (a < -360)
        a += 360;
    while (a > 0)
        a -= 360;
    float h = 0;
    const Matrix2D& X = s->get_xform();
    const bool ident = X.isIdentity();
    // With an extra transform, the combined matrix is split again into two half-axes, an angle and
    // a shear, so that the same rounding can be applied to each. The second column gives ry and
    // the angle, the determinant over ry gives rx, and the dot product of the columns over the
    // determinant gives the shear.
    if (!ident) {
        const float t = a * kStampDegToRad;
        Matrix2D sh;
        sh.m00 = std::cos(t) * rx;
        sh.m01 = std::sin(t) * ry;
        sh.m10 = -std::sin(t) * rx;
        sh.m11 = std::cos(t) * ry;
        sh = Matrix2D::product(X, sh);
        ry = std::hypot(sh.m01, sh.m11);
        const float d = sh.m00 * sh.m11 - sh.m01 * sh.m10;
        if (ry == 0 || d == 0 || !std::isfinite(d) || !std::isfinite(ry)) {
            // A singular transform flattens the dab to a line (or a point).
            rx = 0;
            if (!std::isfinite(ry))
                ry = 0;
        } else {
            rx = d / ry;
            h = (sh.m00 * sh.m01 + sh.m11 * sh.m10) / d;
        }
        a = std::atan2(sh.m01, sh.m11) * (180.0f / 3.14159265358979323846f);
        if (!std::isfinite(a))
            a = 0;
    }
    // Rounds to steps of 5 degrees. For an angle at or below zero, as the loops above leave it,
    // taking 0.5 before the truncation gives the nearest step: -12 becomes -10 and -13 becomes
    // -15.
    a = 5.0f * float(int(a / 5.0f - 0.5f));
    rx = std::fmax(-kStampMaxHalfAxis, std::fmin(kStampMaxHalfAxis, rx));
    ry = std::fmax(-kStampMaxHalfAxis, std::fmin(kStampMaxHalfAxis, ry));
    // Small untransformed dabs keep eighths of a pixel, where a size change shows: 10.3 becomes
    // 10.25. Larger or transformed ones go to whole pixels, so 60.4 becomes 60.
    if (ident && std::fmax(rx, ry) <= 56) {
        rx = float(int(8 * rx + 0.5f)) / 8;
        ry = float(int(8 * ry + 0.5f)) / 8;
    } else {
        rx = float(int(rx + 0.5f));
        ry = float(int(ry + 0.5f));
    }
    // Shear is held within 1.5 either way and rounded to tenths, with the negative side mirroring
    // the positive: 0.47 becomes 0.5 and -0.47 becomes -0.5.
    if (h > 1.5f)
        h = 1.5f;
    else if (h > 0)
        h = std::floor((h + 0.05f) * 10) * 0.1f;
    else if (h < -1.5f)
        h = -1.5f;
    else if (h < 0)
        h = -std::floor((0.05f - h) * 10) * 0.1f;
    const float t = a * kStampDegToRad;
    const float c = std::cos(t), sn = std::sin(t);
    // Puts the rounded parts back together: the second column is ry along the angle, the first is
    // rx across it plus the shear times rx along it.
    m.m00 = (c + h * sn) * rx;
    m.m01 = sn * ry;
    m.m10 = (h * c - sn) * rx;
    m.m11 = c * ry;
}

// The two floats are not used, so position within a pixel does not tell keys apart. A null stamp
// leaves all fields at their defaults.
ILStampImgKey::ILStampImgKey(kr::Reference<Stamp> s, float, float, int ignoreSource)
{
    if (!s)
        return;
    profile_ = s->get_profile();
    if (const kr::Reference<ImagePaintObj> m = s->get_stamp_mask())
        mask_ = m->serial();
    // With ignoreSource the serial is left out, and operator== then lets this key match a key of
    // any source. The channel count is still taken from the source below, so a match has the same
    // pixel layout.
    if (!ignoreSource)
        if (const kr::Reference<ImagePaintObj> src = s->get_source())
            source_ = src->serial();
    kr::TempReference<ilImage> src = s->get_il_source();
    channels_ = int16_t(src.isNull() ? 0 : src->getNumChans());
    level_ = OpacityLevel(s->get_opacity());
    MakeStampXform(xform_, s);
    tableSize_ = TableSize(s->get_radius());
    // Must come last, since the hash is computed from the shape, table size and level set above.
    hash_ = computeHash();
}

// Mixes only shape, table size and level. Source must stay out, because keys that differ in it can
// compare equal and equal keys need equal hashes. An unrotated radius of 10 at full opacity gives
// 10 + 3 * 10 = 40, then 40 + 4 * 160 + 24 = 704.
uint32_t ILStampImgKey::computeHash() const
{
    long double sum = 217.0L * xform_.m01 + xform_.m00 + 81.0L * xform_.m10 + 3.0L * xform_.m11;
    int64_t t = 0;
    // Converting NaN or a value outside the 64-bit range to an integer is undefined, so such sums
    // hash as 0.
    if (sum == sum && sum < 9.0e18L && sum > -9.0e18L)
        t = int64_t(sum);
    return uint32_t(t) + 4u * uint32_t(tableSize_) + uint32_t(level_);
}

bool ILStampImgKey::sameProfile(const kr::Reference<GenericFunction>& p) const { return stampProfilesEqual(profile_, p); }

bool ILStampImgKey::operator==(const ILStampImgKey& k) const
{
    // Sources conflict only when both keys name one; a zero serial matches anything. An equal key
    // therefore does not prove that an image was rendered from the same source. Masks have no such
    // exception.
    if (source_ && k.source_ && source_ != k.source_)
        return false;
    if (mask_ != k.mask_)
        return false;
    if (!stampProfilesEqual(profile_, k.profile_))
        return false;
    return channels_ == k.channels_ && level_ == k.level_ && tableSize_ == k.tableSize_ &&
           xform_.m00 == k.xform_.m00 && xform_.m01 == k.xform_.m01 && xform_.m10 == k.xform_.m10 &&
           xform_.m11 == k.xform_.m11;
}

// ---------------------------------------------------------------- profile table

ProfileLut::ProfileLut(const kr::Reference<GenericFunction>& profile)
    : profile_(profile ? profile->copy() : nullptr),
      table_(new uint16_t[size_t(kLevels) * kRow]())
{
    const StampImgTables& t = stampImgTables();
    // The profile is sampled once and reused for all the levels, which saves evaluating the
    // function again for each row. A null profile samples as 0 and gives a fully clear table.
    std::vector<float> p(kSamples, 0.0f);
    float fi = 0;
    for (int i = 0; i < kSamples; ++i, fi += 1.0f)
        p[size_t(i)] = profile_ ? (*profile_)(fi * (1.0f / 8207.0f)) : 0.0f;
    for (int j = 0; j < kLevels; ++j) {
        uint16_t* row = table_ + j * kRow;
        for (int i = 0; i < kSamples; ++i) {
            const float v = t.levels[j] * p[size_t(i)];
            // Stores the final 8-bit alpha, truncated: a profile value of 1 at level 12 gives
            // int(0.2403 * 255) = 61.
            row[i] = v <= 0 ? 0 : (v >= 1 ? 255 : uint16_t(int(v * 255.0f)));
        }
        // An extra zero entry after the samples, so that an index just past the rim reads as clear
        // instead of running into the next row.
        row[kSamples] = 0;
    }
}

ProfileLut::~ProfileLut() { delete[] table_; }

// ---------------------------------------------------------------- image

const uint16_t* ILStampImg::DistanceTable() { return stampImgTables().dist; }

// Halves the exponent and looks the mantissa up, dropping the low 12 bits, for a relative error of
// about 1 in 4096. For 9 = 1.125 * 2^3 the odd exponent selects row 1, entry 256, which is
// sqrt(2.25) = 1.5, and half the exponent gives 1.5 * 2 = 3. Zero, negative and NaN input return
// 0.
float ILStampImg::FastSqrt(float v)
{
    if (!(v > 0))
        return 0;
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    const int e = int((bits >> 23) & 0xFF) - 127;
    // The arithmetic shift rounds down for negative exponents as well, which agrees with e & 1: an
    // exponent of -1 gives half -1 and the odd row.
    const int half = e >> 1;
    const uint32_t mant = stampImgTables().sqrtMant[e & 1][(bits >> 12) & 0x7FF];
    const uint32_t out = (uint32_t(half + 127) << 23) | mant;
    float r;
    std::memcpy(&r, &out, 4);
    return r;
}

ILStampImg::ILStampImg() : ilZTMemoryImg(false)
{
    stampImgTables();
    m_dataType = ilTypeUChar;
    m_order = ilOrderInterleaved;
    m_coordSpace = ilSpaceLowerLeft;
    m_colorModel = ilModelRGBA;
    // Both arrays stay in smart pointers until both exist. A throw here would not run this class's
    // destructor, so raw pointers would leak.
    std::unique_ptr<uint16_t[]> scale(new uint16_t[ProfileLut::kSamples]());
    std::unique_ptr<uint16_t[]> composed(new uint16_t[kStampComposed]());
    accessDataPtrBegin();
    scale_ = scale.release();
    composed_ = composed.release();
}

// The delegated constructor has finished by the time set_stamp runs, so if set_stamp throws, the
// destructor runs and frees the tables.
ILStampImg::ILStampImg(kr::Reference<Stamp> s, const Matrix2D* shape) : ILStampImg() { set_stamp(s, shape); }

ILStampImg::~ILStampImg()
{
    // Detached first, so the stamp does not go on notifying an image that is gone. rows_ is not
    // deleted here because it points into the table that lut_ keeps alive.
    if (stamp_)
        stamp_->detach(this);
    accessDataPtrEnd();
    delete[] scale_;
    delete[] composed_;
    delete[] ramp_;
}

// Swaps the stamp and marks only the tables that differ between the old and the new one; with no
// old stamp all are marked. Flags are raised here and never lowered, so work still pending from an
// earlier change is not lost. A caller that already has the rounded shape can pass it in, but it
// is ignored when the stamp is the same object.
void ILStampImg::set_stamp(kr::Reference<Stamp> s, const Matrix2D* shape)
{
    if (s.get() == stamp_.get())
        return;
    // Keeps the old stamp alive after stamp_ is overwritten, as its profile, radius and opacity
    // are compared below.
    kr::Reference<Stamp> old = stamp_;
    if (old)
        old->detach(this);
    stamp_ = s;
    setFill(NullPixel);
    if (s) {
        const bool sameProfile = old && stampProfilesEqual(old->get_profile(), s->get_profile());
        const bool sameRadius = old && old->get_radius() == s->get_radius();
        const bool sameOpacity = old && old->get_opacity() == s->get_opacity();
        if (!sameProfile)
            profileChanged_ = true;
        if (!sameRadius)
            scaleDirty_ = true;
        if (!(sameProfile && sameRadius && sameOpacity))
            composeDirty_ = true;
        sourceChanged_ = true;
        s->attach(this);
        if (shape)
            shape_ = *shape;
        else
            ILStampImgKey::MakeStampXform(shape_, s);
        shapeValid_ = true;
    }
    setAltered(ilAlteredGeneral);
}

// Called when the stamp changes. Each case marks what depends on the changed parameter, and
// returns without flagging the image as altered where rounding leaves the dab as it was.
void ILStampImg::update(Observable*)
{
    if (!stamp_)
        return;
    switch (stamp_->updated()) {
    case Stamp::ParamRadius: {
        // The dab's size follows the radius even where the falloff table
        // does not change (radii above 56 share a table per whole pixel).
        Matrix2D m;
        ILStampImgKey::MakeStampXform(m, stamp_);
        const bool reshaped = shapeValid_ && (m.m00 != shape_.m00 || m.m01 != shape_.m01 ||
                                              m.m10 != shape_.m10 || m.m11 != shape_.m11);
        // Shape and table size round differently, so both are tested. Going from radius 60.2 to
        // 60.6 moves the shape from 60 to 61 while the table size stays that of 61; going from
        // 60.2 to 60.4 changes neither and keeps the rendered dab.
        const bool rescaled = ILStampImgKey::TableSize(stamp_->get_radius()) != tableSize_;
        if (!reshaped && !rescaled)
            return;
        if (rescaled)
            scaleDirty_ = composeDirty_ = true;
        if (reshaped)
            shapeValid_ = false;
        break;
    }
    case Stamp::ParamProfile:
        // The composed table is built from the profile rows, so a new profile always makes it out
        // of date too.
        profileChanged_ = composeDirty_ = true;
        break;
    case Stamp::ParamSource:
        sourceChanged_ = true;
        break;
    // No table depends on the mask. Its pixels are read at render time, so flagging the image as
    // altered is enough.
    case Stamp::ParamMask:
        break;
    case Stamp::ParamSides:
    case Stamp::ParamMethod:
        std::printf("WQM: Unexpected change in stamp\n");
        return;
    case Stamp::ParamOpacity:
        // level_ is the level last composed, so an opacity that rounds to the same level needs no
        // new pixels.
        if (ILStampImgKey::OpacityLevel(stamp_->get_opacity()) == level_)
            return;
        composeDirty_ = true;
        break;
    case Stamp::ParamSquish:
    case Stamp::ParamAngle:
    case Stamp::ParamXform:
        shapeValid_ = false;
        break;
    case Stamp::ParamAll:
        sourceChanged_ = composeDirty_ = scaleDirty_ = profileChanged_ = true;
        break;
    default:
        return;
    }
    setAltered(ilAlteredGeneral);
}

// Brings the marked tables up to date. Scale and profile come before the composed table, which
// reads both. The flags are cleared only at the end, so if an allocation throws they stay set and
// the next call does the work again.
void ILStampImg::rebuildTables()
{
    StampImgTables& t = stampImgTables();
    if (scaleDirty_) {
        if (stamp_->get_radius() > 512) {
            std::printf("WQM: Warning -- clamping stamp radius. (%f)\n", double(stamp_->get_radius()));
            stamp_->set_radius(stamp_->get_radius());
        }
        int n = ILStampImgKey::TableSize(stamp_->get_radius());
        if (n >= ProfileLut::kSamples) {
            std::printf("WQM: Warning -- Clamping profile LUT size (%d)\n", n);
            n = ProfileLut::kSamples - 1;
        }
        tableSize_ = n;
        if (!scale_) {
            std::printf("WQM: Warning -- bad profile scaling LUT\n");
        } else {
            scale_[0] = 0;
            if (n > 0) {
                // Stretches the n steps of this radius over the whole profile. At radius 10, n is
                // 160 and a step is about 51.29, so a pixel 5 columns off centre, distance entry
                // 80, reads profile sample 4103, halfway out.
                const float step = (1.0f / float(n)) * 8207.0f;
                for (int i = 1; i <= n; ++i)
                    scale_[i] = uint16_t(int(float(i) * step));
            }
            for (int i = n + 1; i < ProfileLut::kSamples; ++i)
                scale_[i] = 8208;
        }
    }
    if (profileChanged_) {
        // Dropped together, so that rows_ does not point into a released table if building the new
        // one throws.
        lut_ = nullptr;
        rows_ = nullptr;
        const kr::Reference<GenericFunction> p = stamp_->get_profile();
        // Held while a new table is built, so another thread asking for the same profile waits and
        // then shares the result instead of making its own.
        std::lock_guard<std::mutex> g(t.lastLock);
        if (t.lastLut && stampProfilesEqual(t.lastLut->profile(), p))
            lut_ = t.lastLut;
        else {
            lut_ = kr::Reference<ProfileLut>(new ProfileLut(p));
            t.lastLut = lut_;
        }
        rows_ = lut_->rows();
    }
    if (sourceChanged_) {
        kr::TempReference<ilImage> src = stamp_->get_il_source();
        bool keep = false;
        if (src.isNull()) {
            // A one-pixel source is a solid colour. Its product with all 256 alphas is worked out
            // once, so drawing a pixel becomes a copy: value 200 at alpha 128 is stored as 25600
            // >> 8 = 100. Sources with more than 16 channels do not fit px and are drawn as
            // images.
            m_status = ilStatusBadInput;
        } else if (src->getXsize() == 1 && src->getYsize() == 1 && src->getZsize() == 1) {
            const int c = src->getNumChans();
            uint8_t px[16] = {};
            ilConfig cfg(ilTypeUChar, ilOrderInterleaved, c);
            if (c > 0 && c <= 16 && src->getTile(0, 0, 1, 1, px, &cfg) == ilStatusOk) {
                // rampChannels_ is also the stride of an entry. A wider old ramp is reused for
                // fewer channels; a narrower one is replaced.
                if (!ramp_ || rampChannels_ < c) {
                    // Nothing half-made stays if the allocation raises.
                    delete[] ramp_;
                    ramp_ = nullptr;
                    rampChannels_ = 0;
                    ramp_ = new uint8_t[size_t(256) * size_t(c)];
                }
                rampChannels_ = c;
                for (int a = 0; a < 256; ++a)
                    for (int ch = 0; ch < c; ++ch)
                        ramp_[a * c + ch] = uint8_t((a * px[ch]) >> 8);
                keep = true;
            }
        }
        if (!keep) {
            delete[] ramp_;
            ramp_ = nullptr;
            rampChannels_ = 0;
        }
    }
    // Folds radius scaling and opacity into one table, so the upright rasteriser needs a single
    // lookup from distance to alpha. level_ is also read directly by renderTransformed.
    if (composeDirty_) {
        level_ = ILStampImgKey::OpacityLevel(stamp_->get_opacity());
        const uint16_t* row = rows_ + level_ * ProfileLut::kRow;
        for (int k = 0; k < ProfileLut::kSamples; ++k)
            composed_[k] = row[scale_[k]];
        for (int k = ProfileLut::kSamples; k < kStampComposed; ++k)
            composed_[k] = 0;
    }
    sourceChanged_ = composeDirty_ = scaleDirty_ = profileChanged_ = false;
}

// Works out everything about the image except its pixels. Tables come first, because the ramp they
// may leave behind decides fast_, and the size rests on a valid shape.
void ILStampImg::resetAttributes()
{
    ilZTMemoryImg::resetAttributes();
    if (!stamp_) {
        m_status = ilStatusBadInput;
        return;
    }
    try {
        rebuildTables();
    } catch (const std::bad_alloc&) {
        // Reported as an image with no pixels to give; the tables left to
        // make are tried again at the next reset.
        m_status = ilStatusNoData;
        return;
    }
    kr::TempReference<ilImage> src = stamp_->get_il_source();
    if (src.isNull()) {
        m_status = ilStatusBadInput;
        return;
    }
    if (!shapeValid_) {
        ILStampImgKey::MakeStampXform(shape_, stamp_);
        shapeValid_ = true;
    }
    // The length of a matrix row is the farthest the transformed unit circle reaches along that
    // axis. Half-axes of 40 and 20 without rotation give 81 by 41 pixels; the odd size leaves one
    // pixel exactly at the centre.
    const int hx = int(std::ceil(std::hypot(shape_.m00, shape_.m01)));
    const int hy = int(std::ceil(std::hypot(shape_.m10, shape_.m11)));
    m_size.x = 2 * hx + 1;
    m_size.y = 2 * hy + 1;
    m_size.z = 1;
    channels_ = src->getNumChans();
    m_size.c = channels_;
    // Lines the dab's centre up with the distance table's: for a half-size of 10 the offset is
    // 502, and pixel 10 reads entry 512. Only the upright rasteriser uses it.
    distOffset_ = 512 - hx;
    m_colorModel = src->getColorModel();
    m_coordSpace = src->getCoordSpace();
    m_dataType = ilTypeUChar;
    m_order = ilOrderInterleaved;
    pixelStride_ = channels_;
    chanStride_ = 1;
    rowStride_ = m_size.x * channels_;
    planeStride_ = rowStride_ * m_size.y;
    byteSize_ = planeStride_;
    fast_ = ramp_ && channels_ == 4 && rampChannels_ == 4;
    stale_ = true;
}

void ILStampImg::afterReset()
{
    // The choice of rasteriser compares the mask and source with the size set in resetAttributes,
    // so it has to wait until the reset is done.
    ilZTMemoryImg::afterReset();
    chooseRasteriser();
}

// Packs the choice into three bits: 1 for a mask, 2 for an image source, 4 for a transformed dab.
// A rotated dab with both mask and image is 7; a plain round one in a solid colour is 0.
void ILStampImg::chooseRasteriser()
{
    kr::TempReference<ilImage> src = stamp_ ? stamp_->get_il_source() : nullptr;
    if (src.isNull())
        return;
    kr::TempReference<ilImage> mask = stamp_->get_il_stamp_mask();
    const int w = m_size.x, h = m_size.y;
    bool transformed = stamp_->get_squish() != 1 || stamp_->get_angle() != 0 || !stamp_->get_xform().isIdentity();
    // The upright rasteriser indexes mask and source with the dab's own coordinates and no bounds
    // check. Any difference in size must therefore go to the transformed path, which scales and
    // checks.
    if (!mask.isNull() && (mask->getXsize() != w || mask->getYsize() != h))
        transformed = true;
    if (!ramp_ && (src->getXsize() != w || src->getYsize() != h))
        transformed = true;
    variant_ = (mask.isNull() ? 0 : 1) + (ramp_ ? 0 : 2) + (transformed ? 4 : 0);
}

// Completes a pending reset, then draws if the pixels are out of date. Must run before the base
// class gives out the buffer.
ilStatus ILStampImg::prepare()
{
    ilStatus st = resetCheck();
    if (st != ilStatusOk)
        return st;
    if (stale_)
        st = render();
    return st;
}

ilStatus ILStampImg::render()
{
    uint8_t* out = static_cast<uint8_t*>(getDataPtr());
    // Returns with stale_ still set, so the next access tries again once there is a buffer.
    if (!out || byteSize_ <= 0)
        return ilStatusNoData;
    ++renders_;
    const ilStatus st = (variant_ & 4) ? renderTransformed(out) : renderUntransformed(out);
    setTimeStamp();
    // Cleared even when the rasteriser failed, so a bad source or mask is not read again on every
    // access; m_status keeps the failure.
    stale_ = false;
    m_status = st;
    return st;
}

ilStatus ILStampImg::renderUntransformed(uint8_t* out)
{
    const uint16_t* dist = stampImgTables().dist;
    const int w = m_size.x, h = m_size.y, c = channels_;
    const bool withMask = variant_ & 1, fromImage = variant_ & 2;
    StampImgPixels mask, src;
    if (withMask) {
        kr::TempReference<ilImage> m = stamp_->get_il_stamp_mask();
        const ilStatus st = stampReadPixels(m.get(), mask);
        if (st != ilStatusOk)
            return st;
    }
    if (fromImage) {
        kr::TempReference<ilImage> s = stamp_->get_il_source();
        const ilStatus st = stampReadPixels(s.get(), src);
        if (st != ilStatusOk)
            return st;
        if (src.c != c)
            return ilStatusBadInput;
    }
    for (int y = 0; y < h; ++y) {
        const uint16_t* drow = dist + size_t(y + distOffset_) * kStampDistSide + distOffset_;
        uint8_t* o = out + size_t(y) * size_t(rowStride_);
        for (int x = 0; x < w; ++x, o += pixelStride_) {
            // The one lookup that turns distance into alpha, with profile, radius and opacity
            // already folded in.
            int alpha = composed_[drow[x]];
            if (withMask)
                alpha = (alpha * *mask.at(x, y)) >> 8;
            if (!fromImage) {
                if (fast_) {
                    uint32_t word;
                    // Copies four bytes as one word; memcpy avoids alignment and aliasing trouble
                    // and compiles to a plain load and store.
                    std::memcpy(&word, ramp_ + alpha * 4, 4);
                    std::memcpy(o, &word, 4);
                } else {
                    std::memcpy(o, ramp_ + alpha * rampChannels_, size_t(c));
                }
                continue;
            }
            const uint8_t* s = src.at(x, y);
            if (c == 4) {
                // Premultiplied red, green, blue, alpha: alpha is byte 3.
                if (alpha == 0 || s[3] == 0) {
                    std::memset(o, 0, 4);
                    continue;
                }
                // An opaque source pixel passes alpha on unchanged, since the shift would lose a
                // step: 200 * 255 >> 8 is 199. The colours do take the shift, so they stay at or
                // below alpha as premultiplied values must.
                o[3] = s[3] == 255 ? uint8_t(alpha) : uint8_t((alpha * s[3]) >> 8);
                for (int ch = 0; ch < 3; ++ch)
                    o[ch] = uint8_t((alpha * s[ch]) >> 8);
            } else {
                for (int ch = 0; ch < c; ++ch)
                    o[ch] = uint8_t((alpha * s[ch]) >> 8);
            }
        }
    }
    return ilStatusOk;
}

// Walks the dab's pixels and maps each back through the inverse shape to a point in the unit
// circle, which gives the profile step, and through separate inverses to mask and source
// positions. It reads the profile row directly, not composed_, because the inverse shape already
// accounts for the radius.
ilStatus ILStampImg::renderTransformed(uint8_t* out)
{
    const int w = m_size.x, h = m_size.y, c = channels_;
    const bool withMask = variant_ & 1, fromImage = variant_ & 2;
    const float f = 8207.0f * 1024.0f / 1025.0f;
    const Matrix2D q = stampInverse(shape_);
    const uint16_t* row = rows_ + level_ * ProfileLut::kRow;

    StampImgPixels mask, src;
    Matrix2D maskInv, srcInv;
    if (withMask) {
        kr::TempReference<ilImage> m =
            (variant_ == 7) ? stamp_->get_il_stamp_mask() : stamp_->get_il_stamp_mask_size();
        const ilStatus st = stampReadPixels(m.get(), mask);
        if (st != ilStatusOk)
            return st;
        Matrix2D P;
        // Both branches scale by half the mask's size, but variant 7 applies it to the dab offset
        // before the inverse shape, the other one after it. For an unrotated shape they agree:
        // with a half-axis of 40 and a mask 100 wide, an offset of 20 lands 25 columns from the
        // mask's centre.
        if (variant_ == 7) {
            const float s0 = 2.0f / float(mask.w), s3 = 2.0f / float(mask.h);
            P.m00 = s0 * shape_.m00;
            P.m01 = s0 * shape_.m01;
            P.m10 = s3 * shape_.m10;
            P.m11 = s3 * shape_.m11;
        } else {
            // Integer halves; a one-pixel mask counts as half-size 1.
            const float s0 = 1.0f / float(mask.w / 2 > 0 ? mask.w / 2 : 1);
            const float s3 = 1.0f / float(mask.h / 2 > 0 ? mask.h / 2 : 1);
            P.m00 = shape_.m00 * s0;
            P.m01 = shape_.m01 * s3;
            P.m10 = shape_.m10 * s0;
            P.m11 = shape_.m11 * s3;
        }
        maskInv = stampInverse(P);
    }
    if (fromImage) {
        kr::TempReference<ilImage> s = (variant_ == 7) ? stamp_->get_il_source() : stamp_->get_il_source_size();
        const ilStatus st = stampReadPixels(s.get(), src);
        if (st != ilStatusOk)
            return st;
        // The output loop copies c bytes from each source pixel, so a sized source with another
        // channel count cannot be used.
        if (src.c != c)
            return ilStatusBadInput;
        const float s0 = 2.0f / float(src.w), s3 = 2.0f / float(src.h);
        Matrix2D P;
        if (variant_ == 7) {
            P.m00 = s0 * shape_.m00;
            P.m01 = s0 * shape_.m01;
            P.m10 = s3 * shape_.m10;
            P.m11 = s3 * shape_.m11;
        } else {
            P.m00 = shape_.m00 * s0;
            P.m01 = shape_.m01 * s3;
            P.m10 = shape_.m10 * s0;
            P.m11 = shape_.m11 * s3;
        }
        srcInv = stampInverse(P);
    }
    // Measured from the centre pixel, as the round dab is: real halves of
    // the odd size would put the dab half a pixel off its centre.
    const float halfW = float(w >> 1), halfH = float(h >> 1);
    const float ff = f * f;
    for (int y = 0; y < h; ++y) {
        const float dy = float(y) - halfH;
        float dx = -halfW;
        // Position in profile steps for the row's first pixel; moving one column adds a constant,
        // so the row needs no further matrix products. With a half-axis of 40, an offset of 20
        // gives u of about 4099, halfway along the profile.
        float u = f * (q.m00 * dx + q.m01 * dy), v = f * (q.m10 * dx + q.m11 * dy);
        const float du = f * q.m00, dv = f * q.m10;
        uint8_t* o = out + size_t(y) * size_t(rowStride_);
        for (int x = 0; x < w; ++x, o += pixelStride_, u += du, v += dv, dx += 1.0f) {
            const float r2 = u * u + v * v;
            // Comparing squares spares the root for pixels outside the rim. The negated form also
            // clears pixels whose position came out as NaN.
            if (!(r2 < ff)) {
                std::memset(o, 0, size_t(c));
                continue;
            }
            int idx = int(FastSqrt(r2) + 0.5f);
            // Caps the index at the zero entry that ends each row.
            if (idx > ProfileLut::kSamples)
                idx = ProfileLut::kSamples;
            int alpha = row[idx];
            if (withMask) {
                const float mx = maskInv.m00 * dx + maskInv.m01 * dy + float(mask.w) / 2.0f;
                const float my = maskInv.m10 * dx + maskInv.m11 * dy + float(mask.h) / 2.0f;
                int mv = 0;
                // Variant 7 takes the nearest mask pixel and treats positions outside the mask as
                // 0; otherwise the mask is blended between four neighbours.
                if (variant_ == 7) {
                    const int ix = stampFixed(mx + 0.5f), iy = stampFixed(my + 0.5f);
                    if (ix >= 0 && iy >= 0 && ix < mask.w && iy < mask.h)
                        mv = *mask.at(ix, iy);
                } else {
                    mv = stampMaskBilinear(mask, mx, my);
                }
                alpha = (alpha * mv) >> 8;
            }
            if (!fromImage) {
                // Table entries are at most 255 and the mask can only lower them, so alpha stays
                // within the ramp's 256 entries.
                std::memcpy(o, ramp_ + alpha * rampChannels_, size_t(c));
                continue;
            }
            const float sx = srcInv.m00 * dx + srcInv.m01 * dy + float(src.w) / 2.0f;
            const float sy = srcInv.m10 * dx + srcInv.m11 * dy + float(src.h) / 2.0f;
            if (variant_ == 6 && c == 4) {
                const float fx0 = std::floor(sx), fy0 = std::floor(sy);
                // Each 8-byte copy below takes two neighbouring pixels, and the second copy takes
                // the next row, so the position must stop short of the last column and row. Pixels
                // beyond that are cleared.
                if (fx0 >= 0 && fy0 >= 0 && fx0 < float(src.w - 1) && fy0 < float(src.h - 1)) {
                    const int ix = int(fx0), iy = int(fy0);
                    uint32_t r0[2], r1[2], res = 0;
                    std::memcpy(r0, src.at(ix, iy), 8);
                    std::memcpy(r1, src.at(ix, iy + 1), 8);
                    BilinearInterp(r0, r1, uint8_t(int((sx - fx0) * 255.0f)), uint8_t(int((sy - fy0) * 255.0f)),
                                   &res);
                    uint8_t b[4];
                    std::memcpy(b, &res, 4);
                    for (int ch = 0; ch < 4; ++ch)
                        o[ch] = uint8_t((alpha * b[ch]) >> 8);
                } else {
                    std::memset(o, 0, 4);
                }
                continue;
            }
            // Variant 7 rounds to the nearest source pixel. Variant 6 gets here only with a
            // channel count other than 4, and truncates.
            const int ix = variant_ == 7 ? stampFixed(sx + 0.5f) : stampFixed(sx);
            const int iy = variant_ == 7 ? stampFixed(sy + 0.5f) : stampFixed(sy);
            if (ix < 0 || iy < 0 || ix >= src.w || iy >= src.h) {
                std::memset(o, 0, size_t(c));
                continue;
            }
            const uint8_t* s = src.at(ix, iy);
            for (int ch = 0; ch < c; ++ch)
                o[ch] = uint8_t((alpha * s[ch]) >> 8);
        }
    }
    return ilStatusOk;
}

ilStatus ILStampImg::getSubTile3D(int32_t x, int32_t y, int32_t z, int32_t nx, int32_t ny, int32_t nz, void* data,
                                  int32_t bx, int32_t by, int32_t bz, int32_t bnx, int32_t bny, int32_t bnz,
                                  const ilConfig* config)
{
    // The base class copies straight from the buffer, which may still hold an earlier dab or
    // nothing until prepare() has drawn it.
    const ilStatus st = prepare();
    if (st != ilStatusOk)
        return st;
    return ilZTMemoryImg::getSubTile3D(x, y, z, nx, ny, nz, data, bx, by, bz, bnx, bny, bnz, config);
}

ilStatus ILStampImg::copyTileCfg(int32_t x, int32_t y, int32_t z, int32_t nx, int32_t ny, int32_t nz, ilImage* other,
                                 int32_t ox, int32_t oy, int32_t oz, const ilConfig* config, int fromOther)
{
    const ilStatus st = prepare();
    if (st != ilStatusOk)
        return st;
    return ilZTMemoryImg::copyTileCfg(x, y, z, nx, ny, nz, other, ox, oy, oz, config, fromOther);
}

ilStatus ILStampImg::lockPageSet(ilLockRequest* requests, int mode, int32_t n)
{
    // Locked pages expose the buffer itself, so it has to be drawn before the lock is given.
    const ilStatus st = prepare();
    if (st != ilStatusOk)
        return st;
    return ilZTMemoryImg::lockPageSet(requests, mode, n);
}

// The ramp counts only while the source is a single pixel, adding 1024 bytes for four channels.
// The result can thus change when the source is switched, so a caller keeping a total should
// subtract the amount it once added, not a fresh reading.
int64_t ILStampImg::mem_used()
{
    return ilZTMemoryImg::mem_used() + 25224 + (ramp_ ? int64_t(256) * rampChannels_ : 0);
}
