/*
 * Turns chained setter calls into brush definitions and announces each finished brush to the
 * program. A brush builder creates its definition at once, each setter writes straight into it and
 * returns the same builder, and the builder's destructor does the registering. That destructor
 * first adds a run-time brush to the Brushes list, if there is one, and then hands the builder to
 * the registry. Tip builders register nothing; they fill a tip definition that a built-in brush
 * takes over through its tip call. The registry is created on first use and is tied to the process
 * shutdown signal.
 */
#include "AddIns/Illustration/BrushesAndPresets/BrushDefinitionBuilders.h"

#include "AddIns/Illustration/BrushesAndPresets/BrushParams.h"
#include "AddIns/Illustration/BrushesAndPresets/BrushTipDefinition.h"
#include "AddIns/Illustration/BrushesAndPresets/Brushes.h"
#include "AddIns/Illustration/BrushesAndPresets/BuiltInBrush.h"
#include "AddIns/Illustration/BrushesAndPresets/BuiltInBrushDefinition.h"
#include "AddIns/Illustration/BrushesAndPresets/CustomBrush.h"
#include "AddIns/Illustration/BrushesAndPresets/CustomBrushDefinition.h"
#include "Kernel/Support/OSInfo.h"

namespace epIllustration {

namespace {

// Reads the bytes as multibyte text. Names and paths given to the builders as narrow strings pass
// through here before they reach a definition, so they have to be written in that encoding.
krString::IString fromCodePage(const krString::CString& text) { return krString::IString(text, krString::MultibyteEncoding); }

// Returns a reference to the pointer itself, so that getInstance can fill it and shutdown can
// clear it. As a local static that starts as null, it is ready even when a builder runs during the
// static initialisation of another source file.
BrushDefnRegistry*& registrySlot()
{
    static BrushDefnRegistry* slot = nullptr;
    return slot;
}

}  // namespace

// ---- tips ----------------------------------------------------------------------------

BuiltInTipDefn::BuiltInTipDefn(const krString::CString& tipName, const krString::IString& label)
    : m_tip(BrushTipDefinition::create(nullptr, 2))
{
    m_tip->setTipName(tipName);
    m_tip->setLabel(label);
}

BuiltInTipDefn::~BuiltInTipDefn() = default;

// Like the other tip setters, this changes the parameter block of the tip's own definition, so two
// tips of one brush can differ in aspect, rotation or spacing. Returning the builder itself keeps
// a chain working on one tip.
BuiltInTipDefn& BuiltInTipDefn::aspect(double v)
{
    m_tip->getBrushParams()->setAspect(v);
    return *this;
}

BuiltInTipDefn& BuiltInTipDefn::rotation(double v)
{
    m_tip->getBrushParams()->setRotation(v);
    return *this;
}

BuiltInTipDefn& BuiltInTipDefn::spacingBias(double v)
{
    m_tip->getBrushParams()->setSpacingBias(v);
    return *this;
}

BuiltInTipDefn& BuiltInTipDefn::spacingNoise(double v)
{
    m_tip->getBrushParams()->setSpacingNoise(v);
    return *this;
}

BuiltInTipDefn& BuiltInTipDefn::rotateJitter(double v)
{
    m_tip->getBrushParams()->setRotationJitter(v);
    return *this;
}

BuiltInTipDefn& BuiltInTipDefn::rotateToStroke(bool v)
{
    m_tip->getBrushParams()->setRotateToStrokeFlag(v);
    return *this;
}

BuiltInTipDefn& BuiltInTipDefn::profile(BrushProfile::BrushProfileType type)
{
    m_tip->getBrushParams()->setProfileType(type);
    return *this;
}

BuiltInTipDefn& BuiltInTipDefn::profilePoints(const kr::vector<double>& points)
{
    m_tip->getBrushParams()->setProfilePoints(points);
    return *this;
}

BuiltInTipDefn& BuiltInTipDefn::maskName(const krString::CString& name)
{
    m_tip->getBrushParams()->setMask(fromCodePage(name));
    return *this;
}

BuiltInTipDefn& BuiltInTipDefn::stampTextureName(const krString::CString& name)
{
    m_tip->getBrushParams()->setStampTexture(fromCodePage(name));
    return *this;
}

// Writes both factors in place through the pointer the definition returns, smallest first:
// radiusMinMaxFactors(0.5, 2.0) leaves 0.5 at index 0 and 2.0 at index 1. The order is not checked
// here, so the caller must pass the minimum first.
BuiltInTipDefn& BuiltInTipDefn::radiusMinMaxFactors(double min, double max)
{
    m_tip->getRadiusMinMaxFactors()[0] = min;
    m_tip->getRadiusMinMaxFactors()[1] = max;
    return *this;
}

BuiltInTipDefn& BuiltInTipDefn::opacityMinMaxFactors(double min, double max)
{
    m_tip->getOpacityMinMaxFactors()[0] = min;
    m_tip->getOpacityMinMaxFactors()[1] = max;
    return *this;
}

// ---- built-in brushes ----------------------------------------------------------------

BuiltInBrushDefn::BuiltInBrushDefn(int32_t type, const krString::CString& name, const krString::IString&)
    : m_definition(BuiltInBrushDefinition::create(nullptr, 2))
{
    m_definition->setBrushType(type);
    m_definition->setBrushName(name);
}

// Finishing the builder is what publishes the brush. For a temporary that happens at the end of
// the full statement, after the last setter in the chain has run, so every setting must be made
// before then. A reference returned by a setter must not be kept beyond that statement.
BuiltInBrushDefn::~BuiltInBrushDefn()
{
    if (m_committed || m_definition.isNull())
        return;
    // Set before the builder is handed on, so that a copy carrying the flag leaves its own
    // destructor early. Otherwise destroying such a copy would register the brush again, and that
    // would repeat with each further copy.
    m_committed = true;
    // With no list the brush is still recorded in the registry below. The reference returned by
    // create lives until the whole expression ends, which keeps the new brush alive while its raw
    // pointer is wrapped again as a base Brush reference.
    if (Brushes* list = Brushes::get())
        list->addBrush(kr::Reference<Brush>(BuiltInBrush::create(m_definition.get()).get()));
    BrushDefnRegistry::getInstance()->addBrush(*this);
}

// The builder comes in by value, but what is added is the tip definition it holds. The builder
// itself is gone after the call, so a tip has to be fully set up before it is passed.
BuiltInBrushDefn& BuiltInBrushDefn::tip(BuiltInTipDefn tip)
{
    m_definition->addTipDefn(tip.getTip());
    return *this;
}

BuiltInBrushDefn& BuiltInBrushDefn::guid(const krString::CString& text)
{
    m_definition->setGuid(text);
    return *this;
}

BuiltInBrushDefn& BuiltInBrushDefn::icon(const krString::CString& path)
{
    m_definition->setIcon(fromCodePage(path));
    return *this;
}

// The index is passed on without being compared with the tips added so far, so this call may come
// before or after the tip calls.
BuiltInBrushDefn& BuiltInBrushDefn::tipIndexDefault(int32_t index)
{
    m_definition->setTipDefault(index);
    return *this;
}

// Index 0 takes the lower limit and index 1 the upper one. The default size is set separately and
// is not fitted into this range here.
BuiltInBrushDefn& BuiltInBrushDefn::sizeMinMax(double min, double max)
{
    m_definition->getSizeRange()[0] = min;
    m_definition->getSizeRange()[1] = max;
    return *this;
}

BuiltInBrushDefn& BuiltInBrushDefn::sizeDefault(double v)
{
    m_definition->setSizeDefault(v);
    return *this;
}

BuiltInBrushDefn& BuiltInBrushDefn::intensityDefault(double v)
{
    m_definition->setIntensityDefault(v);
    return *this;
}

// Generates one setter for each response curve. The three numbers overwrite the definition's array
// in place and in argument order: minRadiusCurve(1, 2, 3) stores 1, 2 and 3 at indexes 0, 1 and 2.
// The getter must therefore return an array of at least three doubles.
#define KR_CURVE_SETTER(Name, Getter)                                                                               \
    BuiltInBrushDefn& BuiltInBrushDefn::Name(double a, double b, double c)                                          \
    {                                                                                                               \
        double* curve = m_definition->Getter();                                                                     \
        curve[0] = a;                                                                                               \
        curve[1] = b;                                                                                               \
        curve[2] = c;                                                                                               \
        return *this;                                                                                               \
    }
KR_CURVE_SETTER(minRadiusCurve, getRadiusMinCurve)
KR_CURVE_SETTER(maxRadiusCurve, getRadiusMaxCurve)
KR_CURVE_SETTER(minOpacityCurve, getOpacityMinCurve)
KR_CURVE_SETTER(maxOpacityCurve, getOpacityMaxCurve)
KR_CURVE_SETTER(strengthCurve, getStrengthCurve)
KR_CURVE_SETTER(sharpnessCurve, getSharpnessCurve)
#undef KR_CURVE_SETTER

// ---- custom brushes ------------------------------------------------------------------

CustomBrushDefn::CustomBrushDefn(int32_t type, const krString::CString& name, const krString::IString&)
    : m_definition(CustomBrushDefinition::create(nullptr, 2))
{
    m_definition->setBrushType(type);
    m_definition->setBrushName(name);
}

// Publishes in the same way as the built-in builder, with the flag set first, then the list, then
// the registry, but wraps the definition in a CustomBrush.
CustomBrushDefn::~CustomBrushDefn()
{
    if (m_committed || m_definition.isNull())
        return;
    m_committed = true;
    if (Brushes* list = Brushes::get())
        list->addBrush(kr::Reference<Brush>(CustomBrush::create(m_definition.get()).get()));
    BrushDefnRegistry::getInstance()->addBrush(*this);
}

CustomBrushDefn& CustomBrushDefn::guid(const krString::CString& text)
{
    m_definition->setGuid(text);
    return *this;
}

CustomBrushDefn& CustomBrushDefn::icon(const krString::CString& path)
{
    m_definition->setIcon(fromCodePage(path));
    return *this;
}

// A custom brush has no tips here: its settings go into the single parameter block of the
// definition. Each limit is written alone, so setting only the minimum leaves the maximum at index
// 1 as it was.
CustomBrushDefn& CustomBrushDefn::minRadius(double v)
{
    m_definition->getBrushParams()->radiusRange()[0] = v;
    return *this;
}

CustomBrushDefn& CustomBrushDefn::maxRadius(double v)
{
    m_definition->getBrushParams()->radiusRange()[1] = v;
    return *this;
}

CustomBrushDefn& CustomBrushDefn::minOpacity(double v)
{
    m_definition->getBrushParams()->opacityRange()[0] = v;
    return *this;
}

CustomBrushDefn& CustomBrushDefn::maxOpacity(double v)
{
    m_definition->getBrushParams()->opacityRange()[1] = v;
    return *this;
}

CustomBrushDefn& CustomBrushDefn::aspect(double v)
{
    m_definition->getBrushParams()->setAspect(v);
    return *this;
}

CustomBrushDefn& CustomBrushDefn::rotation(double v)
{
    m_definition->getBrushParams()->setRotation(v);
    return *this;
}

CustomBrushDefn& CustomBrushDefn::spacingBias(double v)
{
    m_definition->getBrushParams()->setSpacingBias(v);
    return *this;
}

CustomBrushDefn& CustomBrushDefn::spacingNoise(double v)
{
    m_definition->getBrushParams()->setSpacingNoise(v);
    return *this;
}

CustomBrushDefn& CustomBrushDefn::rotateToStroke(bool v)
{
    m_definition->getBrushParams()->setRotateToStrokeFlag(v);
    return *this;
}

CustomBrushDefn& CustomBrushDefn::profile(BrushProfile::BrushProfileType type)
{
    m_definition->getBrushParams()->setProfileType(type);
    return *this;
}

CustomBrushDefn& CustomBrushDefn::profilePoints(const kr::vector<double>& points)
{
    m_definition->getBrushParams()->setProfilePoints(points);
    return *this;
}

CustomBrushDefn& CustomBrushDefn::maskName(const krString::CString& name)
{
    m_definition->getBrushParams()->setMask(fromCodePage(name));
    return *this;
}

CustomBrushDefn& CustomBrushDefn::stampTextureName(const krString::CString& name)
{
    m_definition->getBrushParams()->setStampTexture(fromCodePage(name));
    return *this;
}

// ---- registry ------------------------------------------------------------------------

BrushDefnRegistry::BrushDefnRegistry()
{
    // The owner is filled in before the receiver is connected, so the signal can't reach a
    // receiver that has no registry yet.
    m_receiver.owner = this;
    epSupport::getProcessShutdownSignal().connect(&m_receiver, &Receiver::onShutdown);
}

// Clears the back pointer so that the receiver no longer names a registry that is being destroyed.
BrushDefnRegistry::~BrushDefnRegistry() { m_receiver.owner = nullptr; }

BrushDefnRegistry* BrushDefnRegistry::getInstance()
{
    BrushDefnRegistry*& slot = registrySlot();
    if (!slot)
        slot = new BrushDefnRegistry();
    return slot;
}

// The argument is a builder in the middle of its own destructor. It has to be stored by value,
// because a kept address would dangle as soon as that destructor ends.
void BrushDefnRegistry::addBrush(const BuiltInBrushDefn& builder) { m_builtIn.push_back(builder); }

void BrushDefnRegistry::addBrush(const CustomBrushDefn& builder) { m_custom.push_back(builder); }

void BrushDefnRegistry::shutdown(bool)
{
    // The slot is cleared before the delete, so getInstance can't return the dying object; a later
    // call would create a new, empty registry. The comparison leaves the slot alone if it holds
    // another instance.
    BrushDefnRegistry*& slot = registrySlot();
    if (slot == this)
        slot = nullptr;
    // The registry must have been allocated with new, as getInstance does, and neither this method
    // nor its caller may touch the object afterwards.
    delete this;
}

}  // namespace epIllustration
