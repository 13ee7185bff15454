/*
 * Builds the altered images that effect brushes paint with, and decides when two such brushes
 * count as the same. Blur and sharpen share one convolution helper, dodge and burn share one
 * colour adjustment helper, and each brush only supplies its own parameters. Both helpers copy the
 * source into a plain working image, process that, and copy the outcome into a new smart image.
 * Every comparison first requires the same concrete class, then weighs the parameters.
 */
#include "RasterEngine/BrushEngine/EffectBrush.h"

#include <cmath>
#include <memory>
#include <typeinfo>

#include "RasterEngine/ImageGraph/ColorAdjust.h"
#include "RasterEngine/ImageGraph/Convolution.h"
#include "RasterEngine/ImageGraph/ImageAnalysis.h"
#include "RasterEngine/PagedImages/ilSmartImage.h"

namespace {

// Brush parameters count as equal within a tenth, measured without the
// rounding of single precision.
inline bool effectClose(float a, float b)
{
    // The test is strict and not transitive: 1.0 matches 1.06 and 1.06 matches 1.12, yet 1.0 and
    // 1.12 differ. A NaN matches nothing.
    return std::fabs(static_cast<long double>(a) - static_cast<long double>(b)) < static_cast<long double>(0.1f);
}

ilSmartImage* effectSource(const kr::TempReference<ilImage>& source)
{
    // The type tag is checked before the static_cast, which has no check of its own. The pointer
    // returned holds no reference, so the caller's source must outlive its use.
    return source && source->getImageType() == ilImageTypeSmart ? static_cast<ilSmartImage*>(source.get()) : nullptr;
}

// Blur and sharpen: the bounds padded by the kernel size are convolved; the
// blur keeps the whole padded block (its spread), the sharpen only the centre.
kr::TempReference<ilSmartImage> effectConvolve(ilSmartImage* src, float sharpness, float radius, bool keepPadding)
{
    src->ForceShrinkAttempt(false);
    ilPixel fill;
    src->getFill(fill);
    // Starting from the source's fill gives the area outside the copied block the same background
    // as the source.
    kr::TempReference<ilSmartImage> result = new ilSmartImage(fill);
    const ConvolutionKernel kernel(sharpness, radius, 0.33333334f);
    const int n = int(kernel.GetSize());
    const ilTile b = src->getBounds();
    // With empty bounds there is nothing to convolve, and the result holds the fill alone.
    if (b.nx <= 0 || b.ny <= 0 || b.nz <= 0)
        return result;
    // The margin is n pixels on each side, so bounds of 100 by 50 with n = 5 give a working image
    // of 110 by 60.
    const int w = b.nx + 2 * n, h = b.ny + 2 * n;
    kr::TempReference<ilConvolutionImg> conv =
        new ilConvolutionImg(ilSize(w, h, b.nz, src->getNumChans()), ilTypeUChar, ilOrderInterleaved);
    // Working pixel (0, 0) is source pixel (b.x - n, b.y - n); both copies back below rely on this
    // offset to keep the effect aligned with the source.
    conv->copyTile3D(0, 0, 0, w, h, 1, src, b.x - n, b.y - n, 0, nullptr, 1);
    conv->Convolve(kernel, true);
    if (keepPadding)
        result->copyTile3D(b.x - n, b.y - n, 0, w, h, 1, conv.get(), 0, 0, 0, nullptr, 1);
    else
        result->copyTile3D(b.x, b.y, 0, b.nx, b.ny, 1, conv.get(), n, n, 0, nullptr, 1);
    return result;
}

kr::TempReference<ilSmartImage> effectAdjust(ilSmartImage* src, ColorAdjustParm::AdjustType type,
                                             ColorAdjustParm::SelectionType selection, float amount,
                                             const PaintColor& color)
{
    ColorAdjustParm parm;
    parm.SetAdjustType(type);
    if (type == ColorAdjustParm::Dodge)
        parm.SetDodgeParm(selection, amount, color);
    else
        parm.SetBurnParm(selection, amount, color);
    // Covers the rectangle from (0, 0) to the image's size, unlike effectConvolve, which follows
    // the bounds.
    const int w = src->getXsize(), h = src->getYsize();
    kr::TempReference<ilColorAdjustImg> adjusted =
        new ilColorAdjustImg(ilSize(w, h, 1, src->getNumChans()), ilTypeUChar, ilOrderInterleaved);
    adjusted->copyTile3D(0, 0, 0, w, h, 1, src, 0, 0, 0, nullptr, 1);
    // The analysis is taken from the copy before ColorAdjust changes it, and the unique_ptr frees
    // it.
    std::unique_ptr<ImageAnalysisData> analysis(GetImageAnalysisData(adjusted.get()));
    adjusted->ColorAdjust(&parm, analysis.get());
    analysis.reset();
    ilPixel fill;
    // The fill is read from the working image after the adjustment, not from src.
    adjusted->getFill(fill);
    kr::TempReference<ilSmartImage> result = new ilSmartImage(fill);
    result->copyTile3D(0, 0, 0, w, h, 1, adjusted.get(), 0, 0, 0, nullptr, 1);
    return result;
}

}  // namespace

EffectBrush::~EffectBrush() = default;

kr::TempReference<ilSmartImage> EffectBrushBlur::generateEffectImage(kr::TempReference<ilImage> source)
{
    ilSmartImage* src = effectSource(source);
    // Keeping the padding lets the blur reach past the source's bounds.
    return src ? effectConvolve(src, -1.0f, m_radius, true) : nullptr;
}

bool EffectBrushBlur::isEqual(const EffectBrush* other) const
{
    // typeid compares the exact dynamic type, so a class derived from this one is unequal, and the
    // static_cast below is valid.
    if (!other || typeid(*other) != typeid(*this))
        return false;
    return effectClose(m_radius, static_cast<const EffectBrushBlur*>(other)->m_radius);
}

kr::TempReference<ilSmartImage> EffectBrushSharpen::generateEffectImage(kr::TempReference<ilImage> source)
{
    ilSmartImage* src = effectSource(source);
    return src ? effectConvolve(src, m_sharpness, m_radius, false) : nullptr;
}

bool EffectBrushSharpen::isEqual(const EffectBrush* other) const
{
    if (!other || typeid(*other) != typeid(*this))
        return false;
    const auto* o = static_cast<const EffectBrushSharpen*>(other);
    return effectClose(m_radius, o->m_radius) && effectClose(m_sharpness, o->m_sharpness);
}

kr::TempReference<ilSmartImage> EffectBrushDodge::generateEffectImage(kr::TempReference<ilImage> source)
{
    ilSmartImage* src = effectSource(source);
    return src ? effectAdjust(src, ColorAdjustParm::Dodge, m_selection, m_amount, m_color) : nullptr;
}

bool EffectBrushDodge::isEqual(const EffectBrush* other) const
{
    if (!other || typeid(*other) != typeid(*this))
        return false;
    const auto* o = static_cast<const EffectBrushDodge*>(other);
    // The amount must match exactly here: 0.50 and 0.55 are different dodge brushes.
    return m_amount == o->m_amount && m_selection == o->m_selection && m_color == o->m_color;
}

kr::TempReference<ilSmartImage> EffectBrushBurn::generateEffectImage(kr::TempReference<ilImage> source)
{
    ilSmartImage* src = effectSource(source);
    return src ? effectAdjust(src, ColorAdjustParm::Burn, m_selection, m_amount, m_color) : nullptr;
}

bool EffectBrushBurn::isEqual(const EffectBrush* other) const
{
    if (!other || typeid(*other) != typeid(*this))
        return false;
    const auto* o = static_cast<const EffectBrushBurn*>(other);
    // The amount has the tolerance of a tenth, so 0.50 and 0.55 compare equal when selection and
    // colour match.
    return effectClose(m_amount, o->m_amount) && m_selection == o->m_selection && m_color == o->m_color;
}
