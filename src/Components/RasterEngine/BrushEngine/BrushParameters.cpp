/*
 * Converts paint colours to and from pixels, implements the copying and comparison of brush
 * parameter sets, and maps named blend functions onto a painter's factor pairs. A parameter set
 * owns its reference stamp through a raw pointer, so copying clones it, and replacing or
 * destroying deletes it. Shape comparison goes through the stamp's name check before the virtual
 * IsEqualTo. ImageBlender keeps no blend state of its own: setting and querying both go to the
 * painter, which its fills and copies then use.
 */
#include "RasterEngine/BrushEngine/BrushParameters.h"

#include <cstring>

#include "RasterEngine/ImageGraph/ilTypes.h"

PaintColor::PaintColor(const ilPixel& p)
{
    if (p.nc() == 1) {
        Set(0.0f, 0.0f, 0.0f, float(p.getElem(0)));
        return;
    }
    // Element 0 lands in the lowest byte and absent channels stay zero: a three-channel pixel 10,
    // 20, 30 packs to 0x001E140A. The cast through unsigned char stops a sign extension from
    // spilling into higher bytes.
    unsigned int word = 0;
    for (int i = 0; i < 4 && i < p.nc(); ++i)
        word |= unsigned(static_cast<unsigned char>(p.getElem(i))) << (8 * i);
    Set(word);
}

ilPixel PaintColor::GetilPixel() const
{
    unsigned char c[4];
    Get(c[0], c[1], c[2], c[3]);
    return ilPixel(ilTypeUChar, 4, c);
}

// ---------------------------------------------------------------- reference stamps

namespace {
void brushParamsCopyName(char* out, const char* name)
{
    if (!name)
        name = "none";
    // Bounded: a longer name is cut rather than written past the record.
    std::strncpy(out, name, BrushStampReferenceStamp::kNameSize - 1);
    // strncpy adds no terminator when the name fills the 127 bytes it may write, so the last byte
    // is set here.
    out[BrushStampReferenceStamp::kNameSize - 1] = '\0';
}
}  // namespace

BrushStampReferenceStamp::BrushStampReferenceStamp() { brushParamsCopyName(name_, nullptr); }
BrushStampReferenceStamp::BrushStampReferenceStamp(const char* name) { brushParamsCopyName(name_, name); }
BrushStampReferenceStamp::~BrushStampReferenceStamp() = default;

bool BrushStampReferenceStamp::IsBrushStampReferenceType(const char* name) const
{
    return name && std::strcmp(name, name_) == 0;
}

bool BrushStampReferenceStamp::IsEqual(const BrushStampReferenceStamp* other) const
{
    // Matching names come first, so IsEqualTo is called here only with a non-null stamp of the
    // same name.
    if (!other || !other->IsBrushStampReferenceType(name_))
        return false;
    return IsEqualTo(other);
}

// ---------------------------------------------------------------- parameters

BrushParameters::BrushParameters(const BrushParameters& o)
    : profile(o.profile), shape(o.shape), texture(o.texture), ref_stamp(o.ref_stamp ? o.ref_stamp->Clone() : nullptr)
{
    std::memcpy(rgba, o.rgba, sizeof rgba);
    std::memcpy(shape_values, o.shape_values, sizeof shape_values);
}

BrushParameters& BrushParameters::operator=(const BrushParameters& o)
{
    if (this == &o)
        return *this;
    std::memcpy(rgba, o.rgba, sizeof rgba);
    profile = o.profile;
    std::memcpy(shape_values, o.shape_values, sizeof shape_values);
    shape = o.shape;
    texture = o.texture;
    // Cloned before the old stamp is deleted, so ref_stamp still points at a live object if Clone
    // throws.
    BrushStampReferenceStamp* copy = o.ref_stamp ? o.ref_stamp->Clone() : nullptr;
    delete ref_stamp;
    ref_stamp = copy;
    return *this;
}

BrushParameters::~BrushParameters() { delete ref_stamp; }

// Takes ownership of s, which may be null. Passing the stamp already held must do nothing, or it
// would be deleted and then kept.
void BrushParameters::setStamp(BrushStampReferenceStamp* s)
{
    if (s == ref_stamp)
        return;
    delete ref_stamp;
    ref_stamp = s;
}

bool BrushParameters::BrushRGBAIsDifferent(const BrushParameters& o) const
{
    for (int i = 0; i < 4; ++i)
        if (rgba[i] != o.rgba[i])
            return true;
    return false;
}

bool BrushParameters::BrushShapeIsDifferent(const BrushParameters& o) const
{
    if (ref_stamp && !ref_stamp->IsEqual(o.ref_stamp))
        return true;
    // The words are compared as floats, not bits, so 0.0 equals -0.0 and a NaN differs even from
    // itself.
    float a[2], b[2];
    std::memcpy(a, shape_values, sizeof a);
    std::memcpy(b, o.shape_values, sizeof b);
    if (a[0] != b[0] || a[1] != b[1])
        return true;
    return !(profile == o.profile);
}

// ---------------------------------------------------------------- blender

namespace {
struct ImageBlenderPair {
    BlendFactor src, dst;
};
// Indexed by the BlendFunc value, so the order must follow that enum: Over is 1 and picks One with
// OneMinusSrcAlpha.
const ImageBlenderPair kImageBlenderPairs[5] = {
    {BlendState::BlendOne, BlendState::BlendZero},
    {BlendState::BlendOne, BlendState::BlendOneMinusSrcAlpha},
    {BlendState::BlendOneMinusDstAlpha, BlendState::BlendOne},
    {BlendState::BlendZero, BlendState::BlendSrcAlpha},
    {BlendState::BlendZero, BlendState::BlendOneMinusSrcAlpha},
};
}  // namespace

ImageBlender::ImageBlender(kr::TempReference<ilImage> target) : painter_(new PaintOps(target, 1)) {}
ImageBlender::~ImageBlender() = default;

void ImageBlender::SetBlendFunc(BlendFunc f)
{
    // A value outside the enum falls back to entry 0, Replace. Blenders copied from one another
    // share the painter, so the change shows in all of them.
    const int i = (f >= 1 && f <= 4) ? int(f) : 0;
    painter_->blend_func(kImageBlenderPairs[i].src, kImageBlenderPairs[i].dst);
}

ImageBlender::BlendFunc ImageBlender::GetBlendFunc() const
{
    BlendFactor s = BlendState::BlendOne, d = BlendState::BlendZero;
    painter_->get_blend_func(s, d);
    // The five pairs are distinct, so at most one index can match.
    for (int i = 0; i < 5; ++i)
        if (kImageBlenderPairs[i].src == s && kImageBlenderPairs[i].dst == d)
            return BlendFunc(i);
    return Replace;
}

int ImageBlender::fillTile(int x, int y, int w, int h, unsigned int* colour)
{
    return painter_->rect_fill(x, y, w, h, colour, nullptr);
}

int ImageBlender::copyTile(int x, int y, int w, int h, kr::TempReference<ilImage> src, int sx, int sy,
                           const ilConfig* config)
{
    return painter_->rect_copy(x, y, w, h, src, sx, sy, config, 1.0f, 1.0f);
}

kr::TempReference<ilImage> ImageBlender::GetTargetImage() const { return painter_->target_img(); }
