// Fixed-point arithmetic, rounding tables and the ordered dither of the
// blend state.
#include "RasterEngine/BlendKernels/BlendState.h"

#include "RasterEngine/BlendKernels/BlendArithInline.h"

#include <cstring>

#include "RasterEngine/ImageGraph/ilImage.h"
#include "RasterEngine/ImageGraph/ilTypes.h"

int BlendState::SingleColorStamp_ = 1;

BlendState::BlendState()
{
    // Entries are picked by quantize method, with the rounding repeated in two 16-bit lanes. The
    // mix sums quarter products, so its entries are a quarter of these: 0x7F >> 2 is 0x1F and 0xFF
    // >> 2 is 0x3F.
    const uint32_t scale[4] = {0, 0x007F007Fu, 0x00FF00FFu, 0};
    const uint32_t blend[4] = {0, 0x001F001Fu, 0x003F003Fu, 0};
    std::memcpy(scale_round_, scale, sizeof scale);
    std::memcpy(blend_round_, blend, sizeof blend);
    std::memset(byte_round_, 0, sizeof byte_round_);
}

BlendState::~BlendState() = default;

uint32_t BlendState::scale_abgr_(QuantizeMethod m)
{
    // Fetching the dither entry sets the flag that lets advance_dither_ step the counter; other
    // methods leave it alone.
    if (m == QuantizeDither)
        dither_used_ = true;
    return scale_round_[m & 3];
}
uint32_t BlendState::blend_u_long_(QuantizeMethod m)
{
    if (m == QuantizeDither)
        dither_used_ = true;
    return blend_round_[m & 3];
}
uint32_t BlendState::scale_alpha_(QuantizeMethod m)
{
    if (m == QuantizeDither)
        dither_used_ = true;
    return byte_round_[m & 3];
}
uint32_t BlendState::scale_alpha_to_abgr_(QuantizeMethod m)
{
    // Only one channel is multiplied here, so the rounding comes from the single-lane byte table.
    return scale_alpha_(m);
}
uint32_t BlendState::scale_abgr_to_alpha_(QuantizeMethod m)
{
    return scale_alpha_(m);
}
uint32_t BlendState::blend_u_char_(QuantizeMethod m)
{
    return scale_alpha_(m);
}

uint32_t BlendState::scale_abgr_(uint32_t p, uint32_t s, uint32_t r)
{
    return blendInlineScale(p, s, r);
}

uint32_t BlendState::scale_alpha_to_abgr_(uint32_t a, uint32_t s, uint32_t r)
{
    // The product carries 8 fraction bits, so a shift by 16 lands its whole part in the alpha
    // byte: 255 * 256 = 0xFF00 becomes 0xFF000000.
    return ((a * s + r) << 16) & 0xFF000000u;
}

uint32_t BlendState::scale_alpha_(uint32_t a, uint32_t s, uint32_t r)
{
    return ((a * s + r) >> 8) & 0xFFu;
}

uint32_t BlendState::scale_abgr_to_alpha_(uint32_t p, uint32_t s, uint32_t r)
{
    return (((p >> 24) * s + r) >> 8) & 0xFFu;
}

uint32_t BlendState::blend_u_long_(uint32_t p, uint32_t sp, uint32_t q, uint32_t sq, uint32_t r)
{
    return blendInlineMix(p, sp, q, sq, r);
}

uint32_t BlendState::blend_u_char_(uint32_t p, uint32_t sp, uint32_t q, uint32_t sq, uint32_t r)
{
    const uint32_t t = p * sp + q * sq + r;
    // Weights may sum past one: 200 * 256 + 200 * 256 = 102400 is pinned to 255 instead of
    // wrapping.
    return t >= 65536u ? 255u : t >> 8;
}

unsigned BlendState::mybitrev_(unsigned n)
{
    // Bit i moves to bit 7 - i, so 1 gives 128 and 6 gives 96; bits above the low eight are
    // ignored.
    unsigned out = 0;
    for (int i = 0; i < 8; ++i)
        if (n & (1u << i))
            out |= 0x80u >> i;
    return out;
}

void BlendState::advance_dither_()
{
    if (!dither_used_)
        return;
    ++dither_count_;
    // Skip counts whose low 6 bits are zero so the offsets keep moving.
    if ((dither_count_ & 63u) == 0)
        ++dither_count_;
    dither_used_ = false;
}

void BlendState::set_dither_rounding_()
{
    const uint32_t d = bitrevnum_();
    scale_round_[QuantizeDither] = d | d << 16;
    // The shift pushes the high lane's low bits into the top of the low lane, and the mask drops
    // them: d = 0x83 gives 0x0020C020, then 0x00200020.
    blend_round_[QuantizeDither] = ((d | d << 16) >> 2) & 0x3FFF3FFFu;
    byte_round_[QuantizeDither] = d;
}

// Returns 1 when no channel changes place. Negative entries clear their byte in writemask, channel
// 0 being the top byte; bits cleared before a return of 0 stay cleared.
int BlendState::straight_thru_(const int* map, int n, uint32_t& writemask)
{
    if (!map)
        return 1;
    static const uint32_t kClear[4] = {0x00FFFFFFu, 0xFF00FFFFu, 0xFFFF00FFu, 0xFFFFFF00u};
    for (int i = 0; i < n; ++i) {
        if (map[i] == i)
            continue;
        if (map[i] < 0) {
            if (i < 4)
                writemask &= kClear[i];
            continue;
        }
        return 0;
    }
    return 1;
}

uint32_t BlendState::add_abgr_sat(uint32_t a, uint32_t b)
{
    return blendInlineAddSat(a, b);
}

int BlendState::add_u8_sat(int a, int b)
{
    const int s = a + b;
    // An overflowing sum becomes 511, which keeps 255 in the low byte with bit 8 set.
    return s >= 256 ? 511 : s;
}

float BlendState::fast_sqrt(float x)
{
    return blendInlineFastSqrt(x);
}

void BlendState::scale_pixels_by_byte(int count, uint32_t b, uint32_t* pixels)
{
    for (int i = 0; i < count; ++i)
        pixels[i] = scale_abgr_(pixels[i], b, 0);
}

namespace {

int32_t blendArithFloorDiv(int32_t v, int32_t d)
{
    // Division truncates toward zero, so negative remainders need one step down: -1 with d = 128
    // gives -128, not 0.
    int32_t q = v / d;
    if ((v % d) != 0 && (v < 0))
        --q;
    return q * d;
}

} // namespace

ilPage* BlendState::lock_image_page_(ilImage* image, int32_t x, int32_t y, ilStatus& status, int mode)
{
    const int32_t pw = image->getPageSizeX();
    const int32_t ph = image->getPageSizeY();
    int32_t px, py;
    if (pw == 128 && ph == 128) {
        // Clearing the low seven bits also floors negative coordinates in two's complement,
        // matching the general branch without a division.
        px = static_cast<int32_t>(static_cast<uint32_t>(x) & ~127u);
        py = static_cast<int32_t>(static_cast<uint32_t>(y) & ~127u);
    } else {
        px = pw > 0 ? blendArithFloorDiv(x, pw) : x;
        py = ph > 0 ? blendArithFloorDiv(y, ph) : y;
    }
    ilLockRequest req;
    req.init(px, py, 0, 0);
    image->lockPageSet(&req, mode, 1);
    status = image->getStatus();
    return req.page;
}

void BlendState::unlock_image_page_(ilImage* image, ilPage* page)
{
    if (!page)
        return;
    ilLockRequest req;
    // The request is rebuilt from the page's own position, so a caller need only keep the pointer
    // from lock_image_page_.
    req.init(page->pos.x, page->pos.y, page->pos.z, page->pos.c);
    req.page = page;
    image->unlockPageSet(&req, 1);
}
