/*
 * Holds the user's settings for one built-in brush and turns them into a parameter block on
 * demand. Tip, size, intensity and rotation live in a replaceable attribute, the selection type in
 * the brush itself. A setter first compares old and new value, then stores it and goes through
 * changed(), which marks the brush dirty and drops the cached block. getParameters() then asks the
 * definition for a new one. Presets come in by replacing the whole attribute with a clone.
 */
#include "AddIns/Illustration/BrushesAndPresets/BuiltInBrush.h"

#include <cmath>

#include "AddIns/Illustration/BrushesAndPresets/BrushAttribute.h"
#include "AddIns/Illustration/BrushesAndPresets/BrushParams.h"
#include "AddIns/Illustration/BrushesAndPresets/BrushPreset.h"
#include "AddIns/Illustration/BrushesAndPresets/BrushTipDefinition.h"
#include "AddIns/Illustration/BrushesAndPresets/BuiltInBrushDefinition.h"
#include "Base/Linear/Tolerance.h"

namespace epIllustration {

namespace {

// Values closer than the tolerance count as equal, so rounding noise does not throw away the
// cached block. A comparison with NaN is false, so setting NaN changes nothing.
bool differs(double a, double b) { return std::fabs(a - b) >= krLinear::epsilonTol; }

}  // namespace

kr::Reference<BuiltInBrush> BuiltInBrush::create(BuiltInBrushDefinition* definition)
{
    return kr::Reference<BuiltInBrush>(new BuiltInBrush(definition));
}

BuiltInBrush::BuiltInBrush(BuiltInBrushDefinition* definition) : Brush(definition)
{
    m_attribute = kr::Reference<BrushAttribute>(BuiltInBrushAttribute::create(definition).get());
    m_selectionType = definition ? definition->getSelectionTypeDefault() : 0;
}

// Both brushes refer to the same block at first. changed() drops only the reference of the brush
// it runs on, so the other keeps its cache.
BuiltInBrush::BuiltInBrush(const BuiltInBrush& other)
    : Brush(other), m_selectionType(other.m_selectionType), m_params(other.m_params)
{
}

BuiltInBrush::~BuiltInBrush() = default;

kr::Reference<BuiltInBrush> BuiltInBrush::clone() const { return kr::Reference<BuiltInBrush>(new BuiltInBrush(*this)); }

BuiltInBrush* BuiltInBrush::getAsBuiltInBrush(epKernel::Entity* entity) { return dynamic_cast<BuiltInBrush*>(entity); }

const BuiltInBrush* BuiltInBrush::getAsBuiltInBrush(const epKernel::Entity* entity)
{
    return dynamic_cast<const BuiltInBrush*>(entity);
}

BuiltInBrushDefinition* BuiltInBrush::getBuiltInBrushDefn() const
{
    // Answers null when the brush has no definition or one of another kind, and callers test for
    // that.
    return BuiltInBrushDefinition::getAsBuiltInBrushDefinition(m_definition);
}

BuiltInBrushAttribute* BuiltInBrush::getBuiltInBrushAttribute() const
{
    return dynamic_cast<BuiltInBrushAttribute*>(m_attribute.get());
}

std::pair<double, double> BuiltInBrush::getSizeRange() const
{
    // Without a built-in definition the range is 0 to 0.
    const BuiltInBrushDefinition* d = getBuiltInBrushDefn();
    return d ? std::pair<double, double>(d->getSizeRange()[0], d->getSizeRange()[1]) : std::pair<double, double>();
}

std::pair<double, double> BuiltInBrush::getIntensityRange() const
{
    const double* r = BuiltInBrushDefinition::getIntensityRange();
    return {r[0], r[1]};
}

krString::IString BuiltInBrush::getTipLabel(int32_t index) const
{
    const BuiltInBrushDefinition* d = getBuiltInBrushDefn();
    const BrushTipDefinition* tip = d ? d->getTipDefn(index) : nullptr;
    return tip ? tip->getLabel() : krString::IString();
}

// The dirty flag makes Brushes::getBrushAttribute() take a new snapshot, and the empty cache makes
// getParameters() generate again. Whoever still holds the old block keeps it unaltered.
void BuiltInBrush::changed()
{
    setDirty(true);
    m_params = kr::Reference<BrushParams>();
}

int32_t BuiltInBrush::getTip() const
{
    const BuiltInBrushAttribute* a = getBuiltInBrushAttribute();
    return a ? a->getTip() : 0;
}

void BuiltInBrush::setTip(int32_t tip)
{
    BuiltInBrushAttribute* a = getBuiltInBrushAttribute();
    if (!a || a->getTip() == tip)
        return;
    a->setTip(tip);
    // The definition answers its stamp calls without an index for its own current tip, so it is
    // told of the change at once.
    if (BuiltInBrushDefinition* d = getBuiltInBrushDefn())
        d->setCurrentTip(tip);
    changed();
}

double BuiltInBrush::getSize() const
{
    const BuiltInBrushAttribute* a = getBuiltInBrushAttribute();
    return a ? a->getSize() : 0;
}

void BuiltInBrush::setSize(double size)
{
    BuiltInBrushAttribute* a = getBuiltInBrushAttribute();
    if (!a || !differs(a->getSize(), size))
        return;
    a->setSize(size);
    changed();
}

double BuiltInBrush::getIntensity() const
{
    const BuiltInBrushAttribute* a = getBuiltInBrushAttribute();
    return a ? a->getIntensity() : 0;
}

void BuiltInBrush::setIntensity(double intensity)
{
    BuiltInBrushAttribute* a = getBuiltInBrushAttribute();
    if (!a || !differs(a->getIntensity(), intensity))
        return;
    a->setIntensity(intensity);
    changed();
}

double BuiltInBrush::getRotation() const
{
    const BuiltInBrushAttribute* a = getBuiltInBrushAttribute();
    return a ? a->getRotation() : 0;
}

void BuiltInBrush::setRotation(double rotation)
{
    BuiltInBrushAttribute* a = getBuiltInBrushAttribute();
    if (!a || !differs(a->getRotation(), rotation))
        return;
    a->setRotation(rotation);
    changed();
}

void BuiltInBrush::setSelectionType(int32_t type)
{
    if (type == m_selectionType)
        return;
    // Kept outside the attribute, so applyBrushPreset(), which replaces the attribute, leaves the
    // selection as it was.
    m_selectionType = type;
    changed();
}

void BuiltInBrush::createBrushPreset(uint64_t galleryId, const krString::IString& name)
{
    BuiltInBrushPreset::create(galleryId, name, this);
}

void BuiltInBrush::createCustomBrushPreset(uint64_t galleryId, const krString::IString& name)
{
    CustomBrushPreset::create(galleryId, name, this);
}

void BuiltInBrush::applyBrushPreset(kr::Reference<BrushPreset> preset)
{
    if (preset.isNull() || !preset->isBuiltIn())
        return;
    // Presets number their types separately, so the brush's type is converted before comparing. A
    // preset made for another kind of brush is ignored.
    if (preset->getBrushType() != getBrushPresetTypeFromBrushType(getBrushType()))
        return;
    if (preset->getBrushAttribute().isNull())
        return;
    // Cloned so that later setter calls do not write into the preset. The definition's current tip
    // follows when the next block is generated.
    m_attribute = preset->getBrushAttribute()->clone();
    changed();
}

kr::Reference<BrushParams> BuiltInBrush::getParameters()
{
    // A null result is not remembered, so the next call tries again. The answered block is the
    // cache itself, shared by callers until a setting changes.
    if (m_params.isNull() && m_definition)
        m_params = m_definition->generateBrushParameters(this);
    return m_params;
}

}  // namespace epIllustration
