#include "RasterEngine/BrushEngine/StampImpl.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include "RasterEngine/BrushEngine/GenericFunction.h"
#include "RasterEngine/BrushEngine/ImagePaintObj.h"
#include "RasterEngine/BrushEngine/PaintOps.h"
#include "RasterEngine/BrushEngine/SoftPaintOps.h"
#include "RasterEngine/BrushEngine/StampCache.h"
#include "RasterEngine/BlendKernels/BlendSimd.h"
#include "RasterEngine/ImageGraph/ilConstImg.h"
#include "RasterEngine/ImageGraph/ilZTMemoryImg.h"

StampImpl::~StampImpl() = default;

namespace {

bool stampImplHardSolid(const kr::Reference<GenericFunction>& p)
{
    return p && p->typeId() == SolidProfile::class_id && static_cast<const SolidProfile*>(p.get())->hard();
}

SoftPaintOps* stampImplSoft(PaintOps* p)
{
    while (p && p->delegate())
        p = p->delegate();
    return dynamic_cast<SoftPaintOps*>(p);
}

}  // namespace

// ---------------------------------------------------------------- image-backed

ILStampImpl::ILStampImpl() = default;

ILStampImpl::ILStampImpl(kr::Reference<Stamp> s, PaintOps& painter) : StampImpl(&painter) { implement(s); }

ILStampImpl::~ILStampImpl()
{
    if (stamp_)
        stamp_->detach(this);
}

int ILStampImpl::implement(kr::Reference<Stamp> s)
{
    if (s && s.get() == stamp_.get())
        return 1;
    memo_.forget();
    if (stamp_) {
        stamp_->detach(this);
        stamp_ = nullptr;
    }
    if (!s)
        return 0;
    stamp_ = s;
    stamp_->attach(this);
    return 1;
}

void ILStampImpl::disconnect(Observable* o)
{
    if (stamp_ && o == static_cast<Observable*>(stamp_.get())) {
        stamp_ = nullptr;
        memo_.forget();
    }
}

StampImageUse ILStampImpl::impl_img_(float x, float y, int& ox, int& oy, int& w, int& h)
{
    if (!stamp_)
        return StampImageUse();
    const float fx0 = std::floor(x), fy0 = std::floor(y);
    const int ix = int(fx0), iy = int(fy0);
    StampImageUse img = StampImplCache::instance()->get_stamp_image(stamp_, x - fx0, y - fy0, &memo_);
    if (img.isNull())
        return img;
    const ilSize& size = img->getSize();
    w = size.x;
    h = size.y;
    ox = ix - (w >> 1);
    oy = iy - (h >> 1);
    return img;
}

void ILStampImpl::damaged_rect_(int ox, int oy, int w, int h, ilTile& d) const
{
    if (unit_scale_) {
        d.x = ox;
        d.y = oy;
        d.nx = w;
        d.ny = h;
    } else {
        d.x = int(std::floor(float(ox) * scale_x_));
        d.y = int(std::floor(float(oy) * scale_y_));
        d.nx = int(std::ceil(float(w) * scale_x_));
        d.ny = int(std::ceil(float(h) * scale_y_));
    }
}

int ILStampImpl::put(float x, float y, ilTile& damaged)
{
    if (!stamp_ || !painter_)
        return -1;
    int ox = 0, oy = 0, w = 0, h = 0;
    // Held through the copy: the painter reads the shared image in place.
    StampImageUse img = impl_img_(x, y, ox, oy, w, h);
    if (img.isNull())
        return -1;
    int r;
    {
        ilMemoryImgPin pin(img.get());
        r = painter_->rect_copy(ox, oy, w, h, kr::TempReference<ilImage>(img.get()), 0, 0, nullptr, 1.0f, 1.0f);
    }
    if (r == 0)
        damaged_rect_(ox, oy, w, h, damaged);
    return r;
}

// ---------------------------------------------------------------- separable

SepILStampImpl::SepILStampImpl(kr::Reference<Stamp> s, PaintOps* painter)
{
    painter_ = painter;
    sepPainter_ = painter;
    soft_ = dynamic_cast<SoftPaintOps*>(painter);
    implement(s);
}

SepILStampImpl::~SepILStampImpl()
{
    if (userStamp_)
        userStamp_->detach(this);
    colorImage_.release();
    colorReplica_.release();
}

int SepILStampImpl::implement(kr::Reference<Stamp> s)
{
    if (implementing(s))
        return implemented();
    if (userStamp_)
        userStamp_->detach(this);
    shapeStamp_ = nullptr;
    userStamp_ = s;
    if (!userStamp_)
        return implemented();
    userStamp_->attach(this);
    update_shape_source_();
    update_color_source_(-1);
    shapeStamp_ = kr::Reference<Stamp>(new Stamp(*userStamp_));
    shapeStamp_->set_source(shapeSource_);
    shapeStamp_->set_method(SrcToStampDefault);
    ILStampImpl::implement(shapeStamp_);
    return implemented();
}

bool SepILStampImpl::update_shape_source_()
{
    kr::TempReference<ilImage> src = userStamp_ ? userStamp_->get_il_source() : nullptr;
    const bool marker = sepPainter_ && sepPainter_->IsMarkerBlend();
    if (shapeSource_ && !src.isNull() && !marker) {
        kr::TempReference<ilImage> cur(shapeSource_->image(0, 0).get());
        if (!cur.isNull() && cur->getDataType() == src->getDataType())
            return false;
    }
    const ilType type = src.isNull() ? ilTypeUChar : src->getDataType();
    ilPixel full(type, 1);
    full.setElem(src.isNull() ? 255.0 : src->getMaxValue(0), 0);
    ilConstImg* img = new ilConstImg(full);
    shapeSource_ = kr::Reference<ImagePaintObj>(new ImagePaintObj(kr::Reference<ilImage>(img)));
    return true;
}

void SepILStampImpl::update_color_source_(int size)
{
    if (!userStamp_)
        return;
    SoftPaintOps* soft = stampImplSoft(sepPainter_);
    kr::TempReference<ilImage> s = userStamp_->get_il_source();
    const SrcToStampMethod m = userStamp_->get_method();
    auto prepareWork = [&]() {
        if (s.isNull()) {
            colorWork_.release();
            return;
        }
        if (!colorWork_.isNull() && colorWork_->getNumChans() != s->getNumChans())
            colorWork_.release();
        if (colorWork_.isNull()) {
            colorWork_ = new ilZTMemoryImg(ilSize(1026, 1026, s->getNumChans()), ilTypeUChar, ilOrderInterleaved, false);
            colorWork_->setColorModel(s->getColorModel());
            colorWork_->accessDataPtrBegin();
        }
    };
    if (m == SrcToStampDefault && !s.isNull() && s->getXsize() == 1 && s->getYsize() == 1) {
        const int n = size >= 0 ? size + 2 : 2 + int(2.0f * userStamp_->getMaxRadius());
        if (sepPainter_ && sepPainter_->IsMarkerBlend())
            colorReplica_.release();
        bool keep = false;
        // A replica keeps the input it was made with (the image graph holds
        // it as the replica's seed), so another colour makes a new replica.
        if (size < 0 && !colorReplica_.isNull() && colorReplica_->getInput(0) == s.get())
            keep = true;
        if (!keep) {
            colorImage_.release();
            colorReplica_.release();
            replicaInput_ = s;
            colorReplica_ = new ilZTMemoryImg(s.get(), true);
            colorReplica_->accessDataPtrBegin();
            colorReplica_->setAutoSync(1);
            colorReplica_->setSize(n, n);
        }
        colorImage_ = colorReplica_.get();
        // The single-colour switch of this painter only.
        if (soft)
            soft->single_color_stamp_ = 1;
    } else if (m == SrcToStampDefault) {
        if (soft)
            soft->single_color_stamp_ = 0;
        colorReplica_.release();
        if (!s.isNull()) {
            prepareWork();
            colorImage_ = s;
        } else {
            colorWork_.release();
        }
    } else if (m == SrcToStampSeparable) {
        if (soft)
            soft->single_color_stamp_ = 0;
        colorReplica_.release();
        prepareWork();
        colorImage_ = s;
    }
}

void SepILStampImpl::update(Observable* o)
{
    if (!userStamp_ || o != static_cast<Observable*>(userStamp_.get())) {
        ILStampImpl::update(o);
        return;
    }
    if (!shapeStamp_)
        return;
    Stamp& u = *userStamp_;
    switch (u.updated()) {
    case Stamp::ParamRadius:
        shapeStamp_->set_radius(u.get_radius());
        break;
    case Stamp::ParamProfile:
        shapeStamp_->set_profile(u.get_profile());
        break;
    case Stamp::ParamSource:
    case Stamp::ParamSourceTransp:
        if (update_shape_source_())
            shapeStamp_->set_source(shapeSource_);
        update_color_source_(-1);
        break;
    case Stamp::ParamMethod:
        update_color_source_(-1);
        break;
    case Stamp::ParamOpacity:
        shapeStamp_->set_opacity(u.get_opacity(), u.getRealOpacity(), u.isOpacityMunged());
        break;
    case Stamp::ParamSquish:
        shapeStamp_->set_squish(u.get_squish());
        break;
    case Stamp::ParamAngle:
        shapeStamp_->set_angle(u.get_angle());
        break;
    case Stamp::ParamXform:
        shapeStamp_->set_xform(u.get_xform());
        break;
    case Stamp::ParamAll:
        update_shape_source_();
        update_color_source_(-1);
        *shapeStamp_ = u;
        shapeStamp_->set_source(shapeSource_);
        shapeStamp_->set_method(SrcToStampDefault);
        break;
    default:
        break;
    }
}

void SepILStampImpl::disconnect(Observable* o)
{
    if (userStamp_ && o == static_cast<Observable*>(userStamp_.get()))
        userStamp_ = nullptr;
    else
        ILStampImpl::disconnect(o);
}

namespace {

// Blocks of 16 with 16-bit weights while more than 16 pixels remain; the
// last 1 to 16 with 8-bit weights. A byte times a 16-bit weight, four
// times, stays below 2^26. Integer steps only, so every instruction set
// the compiler vectorises it for stores the same bytes.
//
// With vecTail the 8-bit part goes eight pixels at a time in 16-bit lanes
// (the last group overlapping the one before): with weights summing to at
// most 257 no lane sum passes 65535, so the lanes hold what the 32-bit
// scalar sums hold.
// blocks false leaves the blocks of 16 to a caller that did them already.
template <bool vecTail, bool blocks = true>
#if defined(__GNUC__) || defined(__clang__)
__attribute__((always_inline))
#endif
inline void stampShiftRows(const uint8_t* p, int w, int h, const uint32_t* w16, const uint32_t* w8, uint8_t* out)
{
    const int pw = w + 1;
    const int n16 = w > 16 ? ((w - 1) / 16) * 16 : 0;
#if defined(__SSE2__)
    const bool lanes = vecTail && w - n16 >= 8 && w8[0] + w8[1] + w8[2] + w8[3] <= 257u;
    const __m128i k0 = _mm_set1_epi16(short(w8[0])), k1 = _mm_set1_epi16(short(w8[1]));
    const __m128i k2 = _mm_set1_epi16(short(w8[2])), k3 = _mm_set1_epi16(short(w8[3]));
    const __m128i zero = _mm_setzero_si128();
#endif
    for (int j = 0; j < h; ++j) {
        const uint8_t* __restrict r0 = p + size_t(j) * size_t(pw);
        const uint8_t* __restrict r1 = r0 + pw;
        uint8_t* __restrict o = out + size_t(j) * size_t(w);
        for (int i = 0; blocks && i < n16; ++i) {
            const uint32_t v = (r0[i] * w16[0] + r0[i + 1] * w16[1] + r1[i] * w16[2] + r1[i + 1] * w16[3]) >> 16;
            o[i] = uint8_t(v > 255 ? 255 : v);
        }
#if defined(__SSE2__)
        if (lanes) {
            auto at = [](const uint8_t* q) {
                return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(q)), _mm_setzero_si128());
            };
            for (int i = n16;; i += 8) {
                if (i > w - 8)
                    i = w - 8;
                __m128i v = _mm_mullo_epi16(at(r0 + i), k0);
                v = _mm_add_epi16(v, _mm_mullo_epi16(at(r0 + i + 1), k1));
                v = _mm_add_epi16(v, _mm_mullo_epi16(at(r1 + i), k2));
                v = _mm_add_epi16(v, _mm_mullo_epi16(at(r1 + i + 1), k3));
                v = _mm_srli_epi16(v, 8);
                _mm_storel_epi64(reinterpret_cast<__m128i*>(o + i), _mm_packus_epi16(v, zero));
                if (i == w - 8)
                    break;
            }
            continue;
        }
#endif
        for (int i = n16; i < w; ++i)
            o[i] = uint8_t((r0[i] * w8[0] + r0[i + 1] * w8[1] + r1[i] * w8[2] + r1[i + 1] * w8[3]) >> 8);
    }
}

#if defined(__SSE2__) && (defined(__GNUC__) || defined(__clang__))
// The blocks of 16 with 16-bit weights in 16-bit lanes: each weight split
// into its high and low bytes, so that neighbouring pixels pair up in one
// multiply-add (a byte times a byte) and (high sum << 8) + low sum is the
// exact 32-bit sum the scalar form takes. The 16-to-8 pack saturates as
// the scalar form clamps.
__attribute__((target("avx2"))) inline __m256i stampShiftWide(const uint8_t* q)
{
    return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(q)));
}

__attribute__((target("avx2"))) inline __m256i stampShiftSum(__m256i x0, __m256i x1, __m256i h01, __m256i l01,
                                                              __m256i h23, __m256i l23)
{
    const __m256i hs = _mm256_add_epi32(_mm256_madd_epi16(x0, h01), _mm256_madd_epi16(x1, h23));
    const __m256i ls = _mm256_add_epi32(_mm256_madd_epi16(x0, l01), _mm256_madd_epi16(x1, l23));
    return _mm256_srli_epi32(_mm256_add_epi32(_mm256_slli_epi32(hs, 8), ls), 16);
}

__attribute__((target("avx2"))) void stampShiftBlocksAvx2(const uint8_t* p, int w, int h, const uint32_t* w16,
                                                          uint8_t* out)
{
    const int pw = w + 1;
    const int n16 = w > 16 ? ((w - 1) / 16) * 16 : 0;
    const __m256i h01 = _mm256_set1_epi32(int((w16[0] >> 8) | (w16[1] >> 8) << 16));
    const __m256i l01 = _mm256_set1_epi32(int((w16[0] & 0xFFu) | (w16[1] & 0xFFu) << 16));
    const __m256i h23 = _mm256_set1_epi32(int((w16[2] >> 8) | (w16[3] >> 8) << 16));
    const __m256i l23 = _mm256_set1_epi32(int((w16[2] & 0xFFu) | (w16[3] & 0xFFu) << 16));
    for (int j = 0; j < h; ++j) {
        const uint8_t* r0 = p + size_t(j) * size_t(pw);
        const uint8_t* r1 = r0 + pw;
        uint8_t* o = out + size_t(j) * size_t(w);
        for (int i = 0; i < n16; i += 16) {
            // Pixels i .. i + 3 and i + 8 .. i + 11 in lo, the others in hi.
            const __m256i a0 = stampShiftWide(r0 + i), b0 = stampShiftWide(r0 + i + 1);
            const __m256i a1 = stampShiftWide(r1 + i), b1 = stampShiftWide(r1 + i + 1);
            const __m256i lo = stampShiftSum(_mm256_unpacklo_epi16(a0, b0), _mm256_unpacklo_epi16(a1, b1), h01, l01,
                                             h23, l23);
            const __m256i hi = stampShiftSum(_mm256_unpackhi_epi16(a0, b0), _mm256_unpackhi_epi16(a1, b1), h01, l01,
                                             h23, l23);
            // In order within each half: i .. i + 7 | i + 8 .. i + 15.
            const __m256i v16 = _mm256_packus_epi32(lo, hi);
            const __m256i v8 = _mm256_packus_epi16(v16, v16);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(o + i),
                             _mm256_castsi256_si128(_mm256_permute4x64_epi64(v8, 0x08)));
        }
    }
}

__attribute__((target("avx2"))) void stampShiftRowsAvx2(const uint8_t* p, int w, int h, const uint32_t* w16,
                                                        const uint32_t* w8, uint8_t* out)
{
    stampShiftBlocksAvx2(p, w, h, w16, out);
    stampShiftRows<true, false>(p, w, h, w16, w8, out);
}
#endif

// Dabs at most 16 wide take only the 8-bit weights, and then the shift is
// one pass over the padded rows as a flat array: out[q] for
// q = j * (w + 1) + i reads pad[q], pad[q + 1], pad[q + w + 1] and
// pad[q + w + 2], which are the four bytes the row form reads for (i, j).
// Out rows are w + 1 apart, their last byte a by-product. The pass runs on
// to a multiple of 64 bytes, so that no tail goes one byte at a time: pad
// and out have room for that (stampShiftFlatSize). Integer steps only, as
// above.
inline void stampShiftFlatRows(const uint8_t* __restrict p, int n, int pw, const uint32_t* w8,
                               uint8_t* __restrict out)
{
    const uint32_t a = w8[0], b = w8[1], c = w8[2], d = w8[3];
    for (int q = 0; q < n; ++q)
        out[q] = uint8_t((p[q] * a + p[q + 1] * b + p[q + pw] * c + p[q + pw + 1] * d) >> 8);
}

#if defined(__SSE2__) && (defined(__GNUC__) || defined(__clang__))
__attribute__((target("avx2"))) void stampShiftFlatAvx2(const uint8_t* p, int n, int pw, const uint32_t* w8,
                                                        uint8_t* out)
{
    stampShiftFlatRows(p, n, pw, w8, out);
}
__attribute__((target("avx512f,avx512bw,avx512vl"))) void
stampShiftFlatAvx512(const uint8_t* p, int n, int pw, const uint32_t* w8, uint8_t* out)
{
    stampShiftFlatRows(p, n, pw, w8, out);
}
#endif

// The bytes the flat pass writes, and (plus w + 2) reads.
inline size_t stampShiftFlatSize(int w, int h)
{
    return (size_t(h) * size_t(w + 1) + 63u) & ~size_t(63);
}

void stampShiftFlat(const uint8_t* pad, int w, int h, const uint32_t w8[4], uint8_t* out)
{
    const int pw = w + 1, n = int(stampShiftFlatSize(w, h));
#if defined(__SSE2__) && (defined(__GNUC__) || defined(__clang__))
    const int level = blendSimdLevel();
    if (level >= 3) {
        stampShiftFlatAvx512(pad, n, pw, w8, out);
        return;
    }
    if (level == 2) {
        stampShiftFlatAvx2(pad, n, pw, w8, out);
        return;
    }
#endif
    stampShiftFlatRows(pad, n, pw, w8, out);
}

}  // namespace

void stampShiftCoverage(const uint8_t* pad, int w, int h, const uint32_t w16[4], const uint32_t w8[4], uint8_t* out)
{
#if defined(__SSE2__) && (defined(__GNUC__) || defined(__clang__))
    const int level = blendSimdLevel();
    if (level >= 2) {
        stampShiftRowsAvx2(pad, w, h, w16, w8, out);
        return;
    }
    if (level == 1) {
        stampShiftRows<true>(pad, w, h, w16, w8, out);
        return;
    }
#endif
    stampShiftRows<false>(pad, w, h, w16, w8, out);
}

const uint8_t* SepILStampImpl::coverage_bytes_(ILStampImg* dab, int w, int h)
{
    // Read in place when it holds one byte per pixel at that size, else
    // copied out.
    if (dab->ready() == ilStatusOk) {
        const ilSize& ds = dab->getSize();
        if (ds.c == 1 && ds.x == w && ds.y == h)
            if (const uint8_t* cov = static_cast<const uint8_t*>(dab->getDataPtr()))
                return cov;
    }
    coverageCopy_.assign(size_t(w) * size_t(h), 0);
    ilConfig one(ilTypeUChar, ilOrderInterleaved, 1);
    if (dab->getTile(0, 0, w, h, coverageCopy_.data(), &one) != ilStatusOk)
        return nullptr;
    return coverageCopy_.data();
}

int SepILStampImpl::shift_bytes_(ILStampImg* dab, const uint8_t* cov, int w, int h, float fx, float fy,
                                 uint8_t* out, bool flat)
{
    const int pw = w + 1;
    // Consecutive dabs of one stamp read the same coverage: its padded copy
    // is kept while the image has not rendered again. The key holds the
    // image, so its address cannot come back as another's.
    const bool inPlace = cov != coverageCopy_.data();
    if (!(inPlace && padOf_.get() == dab && padRenders_ == dab->renderCount() && padBytes_ == cov &&
          padW_ == w && padH_ == h)) {
        pad_.resize(std::max(size_t(pw) * size_t(h + 1), stampShiftFlatSize(w, h) + size_t(pw) + 1));
        uint8_t* p = pad_.data();
        std::memset(p, 0, size_t(pw));
        for (int j = 0; j < h; ++j) {
            uint8_t* row = p + size_t(j + 1) * size_t(pw);
            row[0] = 0;
            std::memcpy(row + 1, cov + size_t(j) * size_t(w), size_t(w));
        }
        lastShift_.valid = false;
        ++padSerial_;
        if (inPlace) {
            padOf_ = dab;
            padRenders_ = dab->renderCount();
            padBytes_ = cov;
            padW_ = w;
            padH_ = h;
        } else {
            padOf_.release();
        }
    }
    return shift_phase_(w, h, fx, fy, out, flat);
}

int SepILStampImpl::shift_phase_(int w, int h, float fx, float fy, uint8_t* out, bool flat)
{
    const int Fx = int(fx * 255.0f), Fy = int(fy * 255.0f);
    const uint32_t Ux = uint32_t(fx * 65535.0f), Uy = uint32_t(fy * 65535.0f);
    // Dabs at one sub-pixel phase (a ruler, a grid, a slow pen) shift alike.
    LastShift& last = lastShift_;
    // A narrow flat shift uses the 8-bit weights alone.
    const bool narrow = flat && w <= 16;
    if (last.valid && last.out == out && last.flat == flat && last.w == w && last.h == h && last.fx8 == Fx &&
        last.fy8 == Fy && (narrow || (last.fx16 == Ux && last.fy16 == Uy)))
        return last.stride;
    const int stride = shift_pad_(w, h, Fx, Fy, Ux, Uy, out, flat);
    last.valid = true;
    last.out = out;
    last.flat = flat;
    last.w = w;
    last.h = h;
    last.fx8 = Fx;
    last.fy8 = Fy;
    last.fx16 = Ux;
    last.fy16 = Uy;
    last.stride = stride;
    return stride;
}

int SepILStampImpl::shift_pad_(int w, int h, int Fx, int Fy, uint32_t Ux, uint32_t Uy, uint8_t* out, bool flat)
{
    const int pw = w + 1;
    const uint32_t w8[4] = {uint32_t(((Fx + 1) * (Fy + 1)) >> 8), uint32_t(((Fy + 1) * (255 - Fx)) >> 8),
                            uint32_t(((Fx + 1) * (255 - Fy)) >> 8), uint32_t(((255 - Fx) * (255 - Fy)) >> 8)};
    const uint32_t w16[4] = {(Ux * Uy) >> 16, ((65535 - Ux) * Uy) >> 16, (Ux * (65535 - Uy)) >> 16,
                             ((65535 - Ux) * (65535 - Uy)) >> 16};
    if (flat && w <= 16) {
        stampShiftFlat(pad_.data(), w, h, w8, out);
        return pw;
    }
    stampShiftCoverage(pad_.data(), w, h, w16, w8, out);
    return w;
}

ilImage* SepILStampImpl::shift_coverage_(ILStampImg* coverage, int w, int h, float fx, float fy)
{
    const uint8_t* cov = coverage_bytes_(coverage, w, h);
    if (!cov)
        return coverage;
    if (shiftedShape_.isNull() || shiftedShape_->getXsize() != w || shiftedShape_->getYsize() != h) {
        shiftedShape_ = new ilZTMemoryImg(ilSize(w, h, 1), ilTypeUChar, ilOrderInterleaved, false);
        shiftedShape_->accessDataPtrBegin();
    }
    shift_bytes_(coverage, cov, w, h, fx, fy, static_cast<uint8_t*>(shiftedShape_->getDataPtr()));
    shiftedShape_->markDirty();
    return shiftedShape_.get();
}

bool SepILStampImpl::road_put_(StampImageUse& shared, bool shift, float fx, float fy, int ox, int oy, int w,
                               int h, int& r)
{
    SoftPaintOps* soft = soft_;
    ilZTMemoryImg* colour = colorReplica_.get();
    // The painter blends by the coverage: a factor of one becomes the
    // source alpha for the dab, as in the general road.
    const int sf = soft->src_factor_;
    if (sf == BlendState::BlendOne)
        soft->src_factor_ = BlendState::BlendSrcAlpha;
    const uint8_t* cov = nullptr;
    if (soft->dab_road_open() && soft->dab_colour_fits(colour)) {
        const ilSize& cs = colour->getSize();
        if (cs.x >= w && cs.y >= h)
            cov = coverage_bytes_(shared.get(), w, h);
    }
    if (!cov) {
        soft->src_factor_ = sf;
        return false;
    }
    int covStride = w;
    if (shift) {
        shifted_.resize(std::max(stampShiftFlatSize(w, h), size_t(w) * size_t(h)));
        covStride = shift_bytes_(shared.get(), cov, w, h, fx, fy, shifted_.data(), true);
        cov = shifted_.data();
        shared.release();
    }
    {
        // Read in place while held; the colour block stays pinned by its maker.
        ilMemoryImgPin pin(shared.get());
        r = soft->blend_dab_(ox, oy, w, h, static_cast<const uint32_t*>(colour->getDataPtr()),
                             colour->getPageSizeX(), cov, covStride);
    }
    soft->src_factor_ = sf;
    return true;
}

bool SepILStampImpl::run_put_(float x, float y, ilTile& damaged, int& r)
{
    // pad_ is this painter's copy of its own coverage: other painters'
    // renders of the shared image leave it as it is.
    const DabRun& run = run_;
    if (!(run.user == userStamp_.get() && run.shape == stamp_.get() && run.userChanges == userStamp_->changes() &&
          run.shapeChanges == stamp_->changes() && run.padSerial == padSerial_)) {
        return false;
    }

    SoftPaintOps* soft = soft_;
    ilZTMemoryImg* colour = colorReplica_.get();
    // As on the road: a factor of one becomes the source alpha for the dab.
    const int sf = soft->src_factor_;
    if (sf == BlendState::BlendOne)
        soft->src_factor_ = BlendState::BlendSrcAlpha;
    if (!soft->dab_road_open() || !soft->dab_colour_fits(colour)) {
        soft->src_factor_ = sf;
        return false;
    }
    const float fx0 = std::floor(x), fy0 = std::floor(y);
    const int w = run.w, h = run.h;
    const int ox = int(fx0) - (w >> 1), oy = int(fy0) - (h >> 1);
    shifted_.resize(std::max(stampShiftFlatSize(w, h), size_t(w) * size_t(h)));
    const int stride = shift_phase_(w, h, x - fx0, y - fy0, shifted_.data(), true);
    r = soft->blend_dab_(ox, oy, w, h, static_cast<const uint32_t*>(colour->getDataPtr()), colour->getPageSizeX(),
                         shifted_.data(), stride);
    soft->src_factor_ = sf;
    if (r == 0)
        damaged_rect_(ox, oy, w, h, damaged);
    return true;
}

int SepILStampImpl::put(float x, float y, ilTile& damaged)
{
    if (!implemented() || !sepPainter_ || colorImage_.isNull() || !userStamp_)
        return -1;
    if (run_.on) {
        int r = 0;
        if (run_put_(x, y, damaged, r))
            return r;
        run_.on = false;
    }
    const bool hard = stampImplHardSolid(userStamp_->get_profile());
    if (hard) {
        x += 0.5f;
        y += 0.5f;
    }
    int ox = 0, oy = 0, w = 0, h = 0;
    StampImageUse shared = impl_img_(x, y, ox, oy, w, h);
    if (shared.isNull())
        return -1;
    // Raw pointers below: the hold, this object's members and the calls'
    // own references keep the images alive.
    ilImage* cov = shared.get();
    if (!colorReplica_.isNull()) {
        const ilSize& rs = colorReplica_->getSize();
        if (rs.x < w || rs.y < h)
            update_color_source_(std::max(w, h));
    }
    const SrcToStampMethod m = userStamp_->get_method();
    const bool shift = !hard && w < 128 && h < 128 && (colorWork_.isNull() || m != SrcToStampDefault);
    if (soft_ && colorWork_.isNull() && !colorReplica_.isNull() && colorImage_.get() == colorReplica_.get()) {
        int r = 0;
        if (road_put_(shared, shift, x - std::floor(x), y - std::floor(y), ox, oy, w, h, r)) {
            if (r == 0)
                damaged_rect_(ox, oy, w, h, damaged);
            // The coverage now lies padded in pad_ (read in place from the
            // dab image): the run's next dabs start from it.
            if (shift && padOf_.get() && padBytes_ && padW_ == w && padH_ == h) {
                run_.on = true;
                run_.user = userStamp_.get();
                run_.shape = stamp_.get();
                run_.userChanges = userStamp_->changes();
                run_.shapeChanges = stamp_->changes();
                run_.w = w;
                run_.h = h;
                run_.padSerial = padSerial_;
            }
            return r;
        }
    }
    if (shift)
        cov = shift_coverage_(shared.get(), w, h, x - std::floor(x), y - std::floor(y));
    // A shifted copy is the painter's own; the shared image is held only
    // while the blend reads it in place.
    if (cov != static_cast<ilImage*>(shared.get()))
        shared.release();

    ilImage* c = colorImage_.get();
    kr::TempReference<ilImage> src = colorWork_.isNull() ? nullptr : userStamp_->get_il_source();
    if (!colorWork_.isNull() && !src.isNull() && w <= 1026 && h <= 1026) {
        const int sc = src->getNumChans();
        std::vector<uint8_t> buf(size_t(w) * size_t(h) * size_t(sc), 0);
        ilConfig cfg(ilTypeUChar, ilOrderInterleaved, sc);
        bool ok = false;
        if (m == SrcToStampSeparable) {
            // Anchored to the canvas: the source under the dab.
            int offx = 0, offy = 0;
            userStamp_->get_source_offset(offx, offy);
            ok = src->getTile(offx + ox, offy + oy, w, h, buf.data(), &cfg) == ilStatusOk;
        } else if (m == SrcToStampDefault) {
            // The whole source fitted to the dab's box, turned by its angle
            // in steps of 5 degrees.
            const float r = userStamp_->get_radius(), q = userStamp_->get_squish();
            const float W = q < 1 ? 2 * r : (2 - q) * 2 * r;
            const float H = q < 1 ? 2 * r * q : 2 * r;
            const float a = userStamp_->get_angle() / 5.0f;
            const float ang = 5.0f * float(int(a < 0 ? a - 0.5f : a + 0.5f)) * (3.14159265f / 180.0f);
            const int sw = src->getXsize(), sh = src->getYsize();
            std::vector<uint8_t> whole(size_t(sw) * size_t(sh) * size_t(sc), 0);
            if (W > 0 && H > 0 && src->getTile(0, 0, sw, sh, whole.data(), &cfg) == ilStatusOk) {
                const float cs = std::cos(ang), sn = std::sin(ang);
                for (int j = 0; j < h; ++j)
                    for (int i = 0; i < w; ++i) {
                        const float dx = float(i) + 0.5f - float(w) / 2, dy = float(j) + 0.5f - float(h) / 2;
                        const float u = cs * dx + sn * dy, v = -sn * dx + cs * dy;
                        const int su = int(std::floor((u + W / 2) * float(sw) / W));
                        const int sv = int(std::floor((v + H / 2) * float(sh) / H));
                        if (su < 0 || sv < 0 || su >= sw || sv >= sh)
                            continue;
                        std::memcpy(&buf[(size_t(j) * size_t(w) + size_t(i)) * size_t(sc)],
                                    &whole[(size_t(sv) * size_t(sw) + size_t(su)) * size_t(sc)], size_t(sc));
                    }
                ok = true;
            }
        }
        if (ok && colorWork_->setTile(0, 0, w, h, buf.data(), &cfg) == ilStatusOk)
            c = colorWork_.get();
    }

    BlendFactor sf = BlendState::BlendOne, df = BlendState::BlendZero;
    sepPainter_->get_blend_func(sf, df);
    if (sf == BlendState::BlendOne)
        sepPainter_->blend_func(BlendState::BlendSrcAlpha, df);
    sepPainter_->src_alpha_img(kr::TempReference<ilImage>(cov));
    int r;
    {
        ilMemoryImgPin pin(c);
        r = sepPainter_->rect_copy(ox, oy, w, h, kr::TempReference<ilImage>(c), 0, 0, nullptr, 1.0f, 1.0f);
    }
    if (r == 0)
        damaged_rect_(ox, oy, w, h, damaged);
    sepPainter_->src_alpha_img(nullptr);
    sepPainter_->blend_func(sf, df);
    return r;
}
