/*
 * Splits a brush's state between two objects: an attribute holds the adjustable settings, and the
 * definition holds the stamp image and its GUID. Setters write to one of these and then drop the
 * cached parameter block, so the next getParameters call has the definition build a new one.
 * Capturing a stamp and applying a preset replace several pieces at once, with undo recording
 * suppressed while they do so. Attribute and definition are looked up by checked cast, and getters
 * return a fallback when the lookup gives null.
 */
#include "AddIns/Illustration/BrushesAndPresets/CustomBrush.h"

#include <cmath>

#include "AddIns/Illustration/BrushesAndPresets/BrushParams.h"
#include "AddIns/Illustration/BrushesAndPresets/BrushPreset.h"
#include "AddIns/Illustration/BrushesAndPresets/CustomBrushDefinition.h"
#include "AddIns/Illustration/DocumentModel/Image.h"
#include "Base/Linear/Tolerance.h"
#include "Kernel/Transactions/TxnHelpers.h"
#include "RasterEngine/ImageGraph/ilZTMemoryImg.h"
#include "RasterEngine/PagedImages/ilSmartImage.h"

namespace epIllustration {

namespace {

// A NaN difference compares false, so a setter given NaN keeps the old value.
bool customDiffers(double a, double b) { return std::fabs(a - b) >= krLinear::epsilonTol; }

// Changes to the definition that nobody may undo.
struct Unrecorded {
    // Suppression lasts as long as the object, and the destructor lifts it on every way out of the
    // scope, an early return or exception included.
    Unrecorded() { epKernel::TxnHelper::instance().suppress(); }
    ~Unrecorded() { epKernel::TxnHelper::instance().unsuppress(); }
    // A copy would call unsuppress a second time for a single suppress.
    Unrecorded(const Unrecorded&) = delete;
    Unrecorded& operator=(const Unrecorded&) = delete;
};

}  // namespace

kr::Reference<CustomBrush> CustomBrush::create(CustomBrushDefinition* definition)
{
    return kr::Reference<CustomBrush>(new CustomBrush(definition));
}

CustomBrush::CustomBrush(CustomBrushDefinition* definition) : Brush(definition)
{
    m_attribute = kr::Reference<BrushAttribute>(CustomBrushAttribute::create(definition).get());
}

// The copy shares the cached block with its source. A later change to either brush resets only
// that brush's own reference, so the other keeps its block.
CustomBrush::CustomBrush(const CustomBrush& other) : Brush(other), m_params(other.m_params) {}

CustomBrush::~CustomBrush() = default;

kr::Reference<CustomBrush> CustomBrush::clone() const { return kr::Reference<CustomBrush>(new CustomBrush(*this)); }

CustomBrush* CustomBrush::getAsCustomBrush(epKernel::Entity* entity) { return dynamic_cast<CustomBrush*>(entity); }

const CustomBrush* CustomBrush::getAsCustomBrush(const epKernel::Entity* entity)
{
    return dynamic_cast<const CustomBrush*>(entity);
}

CustomBrushDefinition* CustomBrush::getCustomBrushDefn() const
{
    return CustomBrushDefinition::getAsCustomBrushDefinition(m_definition);
}

CustomBrushAttribute* CustomBrush::getCustomBrushAttribute() const
{
    // Null when there is no attribute or it is of another kind. Callers must test the result,
    // since applyBrushPreset can replace the attribute object; don't keep the pointer across that
    // call.
    return dynamic_cast<CustomBrushAttribute*>(m_attribute.get());
}

void CustomBrush::changed()
{
    setDirty(true);
    m_params = kr::Reference<BrushParams>();
}

void CustomBrush::stampChanged()
{
    // The stamp belongs to the definition, so the definition is marked dirty here and not the
    // brush, as changed() does.
    if (CustomBrushDefinition* d = getCustomBrushDefn())
        d->setDirty(true);
    m_params = kr::Reference<BrushParams>();
}

// Generates a getter and setter pair for one double setting. With a stored value of 20, setting 20
// again returns before changed(), so the cached block survives; setting 21 stores it and drops the
// block.
#define KR_CUSTOM_DOUBLE(Name)                                                                                      \
    double CustomBrush::get##Name() const                                                                           \
    {                                                                                                               \
        const CustomBrushAttribute* a = getCustomBrushAttribute();                                                  \
        return a ? a->get##Name() : 0;                                                                              \
    }                                                                                                               \
    void CustomBrush::set##Name(double v)                                                                           \
    {                                                                                                               \
        CustomBrushAttribute* a = getCustomBrushAttribute();                                                        \
        if (!a || !customDiffers(a->get##Name(), v))                                                                \
            return;                                                                                                 \
        a->set##Name(v);                                                                                            \
        changed();                                                                                                  \
    }
KR_CUSTOM_DOUBLE(MinRadius)
KR_CUSTOM_DOUBLE(MaxRadius)
KR_CUSTOM_DOUBLE(MinOpacity)
KR_CUSTOM_DOUBLE(MaxOpacity)
KR_CUSTOM_DOUBLE(Aspect)
KR_CUSTOM_DOUBLE(Rotation)
KR_CUSTOM_DOUBLE(RotationJitter)
KR_CUSTOM_DOUBLE(SpacingBias)
KR_CUSTOM_DOUBLE(SpacingNoise)
#undef KR_CUSTOM_DOUBLE

bool CustomBrush::getRotateToStrokeFlag() const
{
    const CustomBrushAttribute* a = getCustomBrushAttribute();
    return a && a->getRotateToStrokeFlag();
}

void CustomBrush::setRotateToStrokeFlag(bool v)
{
    CustomBrushAttribute* a = getCustomBrushAttribute();
    if (!a || a->getRotateToStrokeFlag() == v)
        return;
    a->setRotateToStrokeFlag(v);
    changed();
}

BrushProfile::BrushProfileType CustomBrush::getProfileType() const
{
    const CustomBrushAttribute* a = getCustomBrushAttribute();
    return a ? a->getProfileType() : static_cast<BrushProfile::BrushProfileType>(2);
}

void CustomBrush::setProfileType(BrushProfile::BrushProfileType v)
{
    CustomBrushAttribute* a = getCustomBrushAttribute();
    if (!a || a->getProfileType() == v)
        return;
    a->setProfileType(v);
    changed();
}

const kr::vector<double>& CustomBrush::getProfilePoints() const
{
    // Static because the method returns a reference, which must stay valid after the call when
    // there is no attribute.
    static const kr::vector<double> none;
    const CustomBrushAttribute* a = getCustomBrushAttribute();
    return a ? a->getProfilePoints() : none;
}

void CustomBrush::setProfilePoints(const kr::vector<double>& points)
{
    CustomBrushAttribute* a = getCustomBrushAttribute();
    if (!a || a->getProfilePoints() == points)
        return;
    a->setProfilePoints(points);
    changed();
}

BrushAttribute::EStampMode CustomBrush::getStampMode() const
{
    const CustomBrushAttribute* a = getCustomBrushAttribute();
    return a ? a->getStampMode() : BrushAttribute::eShape;
}

void CustomBrush::setStampMode(BrushAttribute::EStampMode v)
{
    CustomBrushAttribute* a = getCustomBrushAttribute();
    if (!a || a->getStampMode() == v)
        return;
    a->setStampMode(v);
    changed();
}

BrushParams::EBrushMode CustomBrush::getBrushMode() const
{
    const CustomBrushAttribute* a = getCustomBrushAttribute();
    return a ? a->getBrushMode() : BrushParams::eShapeAndTexture;
}

void CustomBrush::setBrushMode(BrushParams::EBrushMode v)
{
    CustomBrushAttribute* a = getCustomBrushAttribute();
    if (a && a->getBrushMode() != v)
        a->setBrushMode(v);
    // Outside the test above, so the brush is marked dirty even when the mode is the same or there
    // is no attribute.
    changed();
}

void CustomBrush::setStampImage(kr::TempReference<ilWQMImage> raster)
{
    if (CustomBrushDefinition* d = getCustomBrushDefn())
        d->setStampImage(raster);
    stampChanged();
}

void CustomBrush::setStampImage(kr::Reference<Image> image)
{
    if (CustomBrushDefinition* d = getCustomBrushDefn())
        d->setStampImage(image);
    stampChanged();
}

kr::Reference<Image> CustomBrush::getStampImage() const
{
    const CustomBrushDefinition* d = getCustomBrushDefn();
    return d ? d->getStampImage() : kr::Reference<Image>();
}

bool CustomBrush::captureStamp(ilWQMImage* source, const krLinear::Point2& point)
{
    CustomBrushDefinition* d = getCustomBrushDefn();
    if (!source || !d)
        return false;
    // A larger radius would ask for a square beyond any picture's memory.
    double r = getMaxRadius();
    // Written as a negated test so that a NaN radius also ends up at the limit; with r >
    // kMaxCaptureRadius it would slip through to the integer conversion below.
    if (!(r <= kMaxCaptureRadius))
        r = kMaxCaptureRadius;
    if (r < 0)
        r = 0;
    // Rounds the diameter to whole pixels: a radius of 2.5 gives 5, the limit of 1024 gives 2048,
    // and a radius below 0.25 gives 0.
    const int side = int(2 * r + 0.5);
    double px = 0, py = 0;
    point.get(px, py);
    // Left edge of the square, rounded likewise: px = 10 with r = 2.5 gives 8, so the 5 columns
    // are 8 to 12.
    const int x0 = int(px - r + 0.5);
    const int y0 = int(py - r + 0.5);
    const int c = source->getCsize();
    // At least 1 by 1 pixel, so an image exists even for a zero side; the copy is then skipped and
    // the capture counts as not taken. The source's channel count is kept.
    kr::TempReference<ilZTMemoryImg> capture(
        new ilZTMemoryImg(ilSize(side < 1 ? 1 : side, side < 1 ? 1 : side, c), ilTypeUChar, ilOrderInterleaved));
    if (side > 0)
        capture->copyTile3D(0, 0, 0, side, side, 1, source, x0, y0, 0, nullptr, 1);
    // The paged copy serves only to measure the content: its bounds after the shrink attempt
    // decide the result, while the definition receives the full, uncropped capture.
    kr::TempReference<ilSmartImage> paged(new ilSmartImage(capture.get()));
    paged->copyTile3D(0, 0, 0, side, side, 1, capture.get(), 0, 0, 0, nullptr, 1);
    paged->ForceShrinkAttempt(false);
    const ilTile b = paged->getBounds();
    // Bounds one pixel wide or high count as empty too.
    const bool taken = side > 0 && b.nx > 1 && b.ny > 1;
    {
        Unrecorded quiet;
        if (taken)
            d->setStampImage(kr::TempReference<ilWQMImage>(capture.get()));
        else
            d->setStampImage(kr::Reference<Image>());
        d->setGuid(BrushDefinition::createGuid());
    }
    m_params = kr::Reference<BrushParams>();
    return taken;
}

void CustomBrush::createBrushPreset(uint64_t galleryId, const krString::IString& name)
{
    CustomBrushPreset::create(galleryId, name, this);
}

void CustomBrush::applyBrushPreset(kr::Reference<BrushPreset> preset)
{
    // The null test must come first, and the static_cast below relies on the two kind tests.
    if (preset.isNull() || !preset->isCustom() || preset->getBrushType() != getBrushPresetTypeFromBrushType(19))
        return;
    CustomBrushDefinition* d = getCustomBrushDefn();
    // Lives to the end of the method, so the new attribute, the stamp and changed() are all
    // covered.
    Unrecorded quiet;
    // A clone, so later setter calls on this brush don't write into the preset. A preset without
    // an attribute leaves the current settings alone.
    if (!preset->getBrushAttribute().isNull())
        m_attribute = preset->getBrushAttribute()->clone();
    // An equal GUID means the definition already holds this preset's stamp, so the image is left
    // as it is. captureStamp assigns a new GUID, so reapplying the earlier preset after a capture
    // brings its stamp back.
    if (d && preset->getGuid() != d->getGuid()) {
        auto* custom = static_cast<CustomBrushPreset*>(preset.get());
        d->setStampImage(custom->getStampImage());
        d->setGuid(preset->getGuid());
    }
    changed();
}

kr::Reference<BrushParams> CustomBrush::getParameters()
{
    // Built on first use after a change. Without a definition the result is null, and a null
    // result is not remembered: the next call tries again.
    if (m_params.isNull() && m_definition)
        m_params = m_definition->generateBrushParameters(this);
    return m_params;
}

}  // namespace epIllustration
