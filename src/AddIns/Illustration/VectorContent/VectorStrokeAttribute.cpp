/*
 * Keeps a stroke's basic brush settings in plain fields and derives the detailed ones, such as
 * radii, opacities and spacing, from them through a cached parameter block. Changing the type,
 * tip, size or intensity drops the block, and getBrushParams builds a new one on the next request.
 * The radius, opacity and similar setters write straight into the block, so their values last only
 * until it is dropped: set the basic settings first and the detailed ones after. Setters that take
 * a new value finish by emitting changed.
 */
#include "AddIns/Illustration/VectorContent/VectorStrokeAttribute.h"

#include <algorithm>
#include <cmath>

#include "AddIns/Illustration/BrushesAndPresets/BrushDefinition.h"
#include "AddIns/Illustration/BrushesAndPresets/BuiltInBrush.h"
#include "AddIns/Illustration/BrushesAndPresets/BuiltInBrushDefinition.h"
#include "Base/Linear/Tolerance.h"

namespace epIllustration {

VectorStrokeAttribute::VectorStrokeAttribute() { init(); }

VectorStrokeAttribute::VectorStrokeAttribute(const VectorStrokeAttribute& other) { copyFrom(other); }

// Replaces the values without emitting changed, so listeners on the target hear of an assignment
// only if the caller then calls update.
VectorStrokeAttribute& VectorStrokeAttribute::operator=(const VectorStrokeAttribute& other)
{
    if (this != &other)
        copyFrom(other);
    return *this;
}

VectorStrokeAttribute::~VectorStrokeAttribute() = default;

void VectorStrokeAttribute::init()
{
    m_color = PaintColor(0.0f, 0.0f, 0.0f, 1.0f);
    m_brushType = Brush::ePencil;
    m_tip = 1;
    m_size = 2.0;
    m_intensity = 50.0;
    m_rotation = 0.0;
    m_stampPoints = StampPoints();
    // With no definition there are no ranges, so getSize(true) answers the raw 2.0 until
    // setBrushDefn is called.
    m_definition = nullptr;
    m_params = kr::Reference<BrushParams>();
}

void VectorStrokeAttribute::copyFrom(const VectorStrokeAttribute& other)
{
    m_color = other.m_color;
    m_brushType = other.m_brushType;
    m_tip = other.m_tip;
    m_size = other.m_size;
    m_intensity = other.m_intensity;
    m_rotation = other.m_rotation;
    m_stampPoints = other.m_stampPoints;
    m_definition = other.m_definition;
    m_params = other.m_params;
}

BuiltInBrushDefinition* VectorStrokeAttribute::builtInDefinition() const
{
    // The cast relies on isBuiltIn alone; a null or custom definition gives null, which callers
    // take as having no ranges and no built-in brush.
    return m_definition && m_definition->isBuiltIn() ? static_cast<BuiltInBrushDefinition*>(m_definition) : nullptr;
}

void VectorStrokeAttribute::setColor(const PaintColor& color)
{
    // Colour is not part of the parameter block, so a change emits but keeps the block. The
    // comparison is exact and includes alpha.
    if (color.r == m_color.r && color.g == m_color.g && color.b == m_color.b && color.a == m_color.a)
        return;
    m_color = color;
    update();
}

void VectorStrokeAttribute::setBrushType(int32_t type)
{
    if (type == m_brushType)
        return;
    m_brushType = type;
    // Dropped before update so that a listener asking for the parameters gets a rebuilt block, not
    // the old one. The definition stays as it was, and a built-in block is built from that, not
    // from the type number.
    m_params = kr::Reference<BrushParams>();
    update();
}

void VectorStrokeAttribute::setTip(int32_t tip)
{
    if (tip == m_tip)
        return;
    m_tip = tip;
    m_params = kr::Reference<BrushParams>();
    update();
}

namespace {

double clampTo(double v, const double* range)
{
    // std::clamp needs its lower limit first, so a range stored in reverse is put in order: 12
    // against (10, 2) is limited to 2..10 and gives 10. A null range leaves the value alone.
    return range ? std::clamp(v, std::min(range[0], range[1]), std::max(range[0], range[1])) : v;
}

}  // namespace

double VectorStrokeAttribute::getSize(bool clamped) const
{
    return clamped ? clampTo(m_size, getSizeRange()) : m_size;
}

void VectorStrokeAttribute::setSize(double size)
{
    // Measured against the stored size, so small steps add up: from 2.0, 2.05 is ignored but 2.15
    // is taken. The size is stored unclamped; limits apply only on reading.
    if (std::fabs(size - m_size) < 0.1)
        return;
    m_size = size;
    m_params = kr::Reference<BrushParams>();
    update();
}

double VectorStrokeAttribute::getIntensity(bool clamped) const
{
    return clamped ? clampTo(m_intensity, getIntensityRange()) : m_intensity;
}

void VectorStrokeAttribute::setIntensity(double intensity)
{
    // From 50, a request for 50.6 is ignored and one for 51 is taken.
    if (std::fabs(intensity - m_intensity) < 1.0)
        return;
    m_intensity = intensity;
    m_params = kr::Reference<BrushParams>();
    update();
}

// A custom definition has no ranges: its sizes are not clamped.
const double* VectorStrokeAttribute::getSizeRange() const
{
    const BuiltInBrushDefinition* d = builtInDefinition();
    return d ? d->getSizeRange() : nullptr;
}

const double* VectorStrokeAttribute::getIntensityRange() const
{
    return builtInDefinition() ? BuiltInBrushDefinition::getIntensityRange() : nullptr;
}

double VectorStrokeAttribute::getRotation()
{
    // A custom brush keeps its rotation in the block, so this call may have to build one and
    // cannot be const.
    return m_brushType == Brush::eCustomBrush ? getBrushParams()->getRotation() : m_rotation;
}

void VectorStrokeAttribute::setRotation(double rotation)
{
    if (std::fabs(rotation - m_rotation) < 1.0)
        return;
    if (m_brushType == Brush::eCustomBrush) {
        getBrushParams()->setRotation(rotation);
    } else {
        m_rotation = rotation;
        m_params = kr::Reference<BrushParams>();
    }
    update();
}

// Makes a temporary built-in brush from the fields, from which getBrushParams takes its block.
// Size and intensity go in clamped to the definition's ranges, rotation as stored. Null without a
// built-in definition.
kr::Reference<BuiltInBrush> VectorStrokeAttribute::getStrokeBy() const
{
    BuiltInBrushDefinition* d = builtInDefinition();
    if (!d)
        return kr::Reference<BuiltInBrush>();
    kr::Reference<BuiltInBrush> brush = BuiltInBrush::create(d);
    brush->setTip(m_tip);
    brush->setSize(getSize(true));
    brush->setIntensity(getIntensity(true));
    brush->setRotation(m_rotation);
    return brush;
}

kr::Reference<BrushParams> VectorStrokeAttribute::getBrushParams()
{
    if (!m_params.isNull())
        return m_params;
    kr::Reference<BrushParams> params;
    // The type decides here, whatever the definition is. A custom block starts from its own
    // defaults; the tip, size and intensity fields do not flow into it.
    if (m_brushType == Brush::eCustomBrush) {
        params = BrushParams::create();
        params->setBrushMode(BrushParams::eShapeAndTexture);
    } else if (kr::Reference<BuiltInBrush> brush = getStrokeBy(); !brush.isNull()) {
        params = brush->getParameters();
    }
    // Without a built-in definition there is nothing to build from: a
    // plain block keeps every getter answering.
    if (params.isNull())
        params = BrushParams::create();
    m_params = params;
    return m_params;
}

const double* VectorStrokeAttribute::getRadiusRange() { return getBrushParams()->radiusRange(); }
double VectorStrokeAttribute::getMinRadius() { return getRadiusRange()[0]; }
double VectorStrokeAttribute::getMaxRadius() { return getRadiusRange()[1]; }

void VectorStrokeAttribute::setRadiusRange(const double range[2])
{
    // Changes the block only, not m_size, and passes the pair on without checking that the minimum
    // is below the maximum.
    getBrushParams()->setRadius(range);
    update();
}

void VectorStrokeAttribute::setMinRadius(double r)
{
    // Both ends are copied out so that one can change while the other is kept: with (1, 4), a new
    // minimum of 2 writes (2, 4). A change within epsilonTol writes and emits nothing.
    double range[2] = {getRadiusRange()[0], getRadiusRange()[1]};
    if (std::fabs(r - range[0]) < krLinear::epsilonTol)
        return;
    range[0] = r;
    setRadiusRange(range);
}

void VectorStrokeAttribute::setMaxRadius(double r)
{
    double range[2] = {getRadiusRange()[0], getRadiusRange()[1]};
    if (std::fabs(r - range[1]) < krLinear::epsilonTol)
        return;
    range[1] = r;
    setRadiusRange(range);
}

const double* VectorStrokeAttribute::getOpacityRange() { return getBrushParams()->opacityRange(); }
double VectorStrokeAttribute::getMinOpacity() { return getOpacityRange()[0]; }
double VectorStrokeAttribute::getMaxOpacity() { return getOpacityRange()[1]; }

void VectorStrokeAttribute::setOpacityRange(const double range[2])
{
    getBrushParams()->setOpacity(range);
    update();
}

void VectorStrokeAttribute::setMinOpacity(double o)
{
    double range[2] = {getOpacityRange()[0], getOpacityRange()[1]};
    if (std::fabs(o - range[0]) < krLinear::epsilonTol)
        return;
    range[0] = o;
    setOpacityRange(range);
}

void VectorStrokeAttribute::setMaxOpacity(double o)
{
    double range[2] = {getOpacityRange()[0], getOpacityRange()[1]};
    if (std::fabs(o - range[1]) < krLinear::epsilonTol)
        return;
    range[1] = o;
    setOpacityRange(range);
}

// Each setter builds the block if there is none, writes one value into it and emits. There is no
// comparison, so setting an equal value emits too.
#define KR_STROKE_PARAM_SETTER(Name, Type)              \
    void VectorStrokeAttribute::set##Name(Type v)        \
    {                                                    \
        getBrushParams()->set##Name(v);                  \
        update();                                        \
    }

// A new parameter needs a line here, a matching declaration in the header and a setter of the same
// name in BrushParams.
KR_STROKE_PARAM_SETTER(Aspect, double)
KR_STROKE_PARAM_SETTER(SpacingBias, double)
KR_STROKE_PARAM_SETTER(SpacingNoise, double)
KR_STROKE_PARAM_SETTER(RotationJitter, double)
KR_STROKE_PARAM_SETTER(RotateToStrokeFlag, bool)
KR_STROKE_PARAM_SETTER(Mask, const krString::IString&)
KR_STROKE_PARAM_SETTER(StampTexture, const krString::IString&)
KR_STROKE_PARAM_SETTER(ProfileType, BrushProfile::BrushProfileType)
KR_STROKE_PARAM_SETTER(ProfilePoints, const kr::vector<double>&)

#undef KR_STROKE_PARAM_SETTER

}  // namespace epIllustration
