/*
 * Builds and copies the setting values that run-time brushes hold. A create call makes an object,
 * lets init fill it from a definition and returns it counted. clone goes through the copy
 * constructor instead, so a copy does not consult the definition again. The built-in kind reads
 * single defaults from its definition, the custom kind a whole parameter block.
 */
#include "AddIns/Illustration/BrushesAndPresets/BrushAttribute.h"

#include "AddIns/Illustration/BrushesAndPresets/BuiltInBrushDefinition.h"
#include "AddIns/Illustration/BrushesAndPresets/CustomBrushDefinition.h"

namespace epIllustration {

BrushAttribute::~BrushAttribute() = default;

kr::Reference<BrushAttribute> BrushAttribute::create() { return kr::Reference<BrushAttribute>(new BrushAttribute()); }

kr::Reference<BrushAttribute> BrushAttribute::clone() const
{
    // The base has no settings of its own, so a fresh object serves as the copy.
    return kr::Reference<BrushAttribute>(new BrushAttribute());
}

// ---- built-in ------------------------------------------------------------------------

BuiltInBrushAttribute::~BuiltInBrushAttribute() = default;

kr::Reference<BuiltInBrushAttribute> BuiltInBrushAttribute::create(const BuiltInBrushDefinition* definition)
{
    kr::Reference<BuiltInBrushAttribute> made(new BuiltInBrushAttribute());
    made->init(definition);
    return made;
}

kr::Reference<BrushAttribute> BuiltInBrushAttribute::clone() const
{
    return kr::Reference<BrushAttribute>(new BuiltInBrushAttribute(*this));
}

void BuiltInBrushAttribute::init(const BuiltInBrushDefinition* definition)
{
    if (!definition) {
        m_tip = 1;
        m_size = 2.0;
        m_intensity = 50.0;
        m_rotation = 0;
        return;
    }
    // For a type 3 definition with defaults size 20, intensity 80 and tip 0, the result is those
    // three values and a rotation of 45.
    m_size = definition->getSizeDefault();
    m_intensity = definition->getIntensityDefault();
    m_tip = definition->getTipDefault();
    // The marker's chisel tip starts slanted.
    m_rotation = definition->getBrushType() == 3 ? 45.0 : 0.0;
}

// ---- custom --------------------------------------------------------------------------

CustomBrushAttribute::~CustomBrushAttribute() = default;

kr::Reference<CustomBrushAttribute> CustomBrushAttribute::create(const CustomBrushDefinition* definition)
{
    kr::Reference<CustomBrushAttribute> made(new CustomBrushAttribute());
    made->init(definition);
    return made;
}

kr::Reference<BrushAttribute> CustomBrushAttribute::clone() const
{
    return kr::Reference<BrushAttribute>(new CustomBrushAttribute(*this));
}

void CustomBrushAttribute::init(const CustomBrushDefinition* definition)
{
    // Leaves the member initialisers standing: radius 1 to 32, opacity 0.1 to 1, profile 2, shape
    // stamp.
    if (!definition)
        return;
    const BrushParams* p = definition->getBrushParams();
    // A definition without a block keeps the initial values too, but still passes on its stamp
    // mode below.
    if (p) {
        m_radius[0] = p->radiusRange()[0];
        m_radius[1] = p->radiusRange()[1];
        m_opacity[0] = p->opacityRange()[0];
        m_opacity[1] = p->opacityRange()[1];
        m_aspect = p->getAspect();
        m_rotation = p->getRotation();
        m_spacingBias = p->getSpacingBias();
        m_spacingNoise = p->getSpacingNoise();
        m_rotationJitter = p->getRotationJitter();
        m_rotateToStroke = p->getRotateToStrokeFlag();
        m_profileType = p->getProfileType();
        m_profilePoints = p->getProfilePoints();
        m_brushMode = p->getBrushMode();
    }
    // The number is carried over unchecked, so both stamp mode enums have to agree on their
    // values.
    m_stampMode = static_cast<EStampMode>(definition->getStampMode());
}

}  // namespace epIllustration
