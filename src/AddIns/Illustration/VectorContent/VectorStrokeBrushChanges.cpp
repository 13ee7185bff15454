// Changing the brush of existing strokes: another brush kind, a brush
// preset, or the stroke's brush saved as a preset.
#include "AddIns/Illustration/BrushesAndPresets/Brush.h"
#include "AddIns/Illustration/BrushesAndPresets/BrushAttribute.h"
#include "AddIns/Illustration/BrushesAndPresets/BrushDefinition.h"
#include "AddIns/Illustration/BrushesAndPresets/BrushDefinitionManager.h"
#include "AddIns/Illustration/BrushesAndPresets/BrushPreset.h"
#include "AddIns/Illustration/BrushesAndPresets/Brushes.h"
#include "AddIns/Illustration/BrushesAndPresets/BuiltInBrush.h"
#include "AddIns/Illustration/BrushesAndPresets/BuiltInBrushDefinition.h"
#include "AddIns/Illustration/BrushesAndPresets/CustomBrush.h"
#include "AddIns/Illustration/BrushesAndPresets/CustomBrushDefinition.h"
#include "AddIns/Illustration/DocumentModel/Image.h"
#include "AddIns/Illustration/VectorContent/StrokeAttributes.h"
#include "AddIns/Illustration/VectorContent/VectorLayer.h"
#include "AddIns/Illustration/VectorContent/VectorStroke.h"
#include "Kernel/Transactions/TxnHelpers.h"

#include <algorithm>

namespace epIllustration {

namespace {

// The brush kinds setStrokeAttribute may switch to; for any other number it returns with the
// stroke unchanged.
bool switchable(int32_t type)
{
    switch (type) {
    case Brush::ePencil:
    case Brush::eMarker:
    case Brush::ePen:
    case Brush::eAirbrush:
    case Brush::ePaintBrush:
    case Brush::eCustomBrush:
        return true;
    default:
        return false;
    }
}

// One GUID for every switch to the custom brush while the program runs.
const krString::CString& customSwitchGuid()
{
    static const krString::CString guid = BrushDefinitionManager::createGUID();
    return guid;
}

// Returns a clone because the caller goes on to set size, tip or opacity on it, which would
// otherwise change the shared default. The result is null when there is no brush list or no
// default for the type.
kr::Reference<BrushAttribute> defaultAttributeCopy(int32_t type)
{
    Brushes* list = Brushes::get();
    kr::Reference<BrushAttribute> a = list ? list->getDefaultBrushAttribute(type) : kr::Reference<BrushAttribute>();
    return a.isNull() ? a : a->clone();
}

PaintColor currentColour()
{
    Brushes* list = Brushes::get();
    return list ? list->getColor() : PaintColor(0.0f, 0.0f, 0.0f, 1.0f);
}

// With a null range the value passes unchanged; otherwise range[0] must not exceed range[1], as
// std::clamp requires.
double clampToRange(double v, const double* range) { return range ? std::clamp(v, range[0], range[1]) : v; }

}  // namespace

// Switches the stroke to another brush kind but keeps its colour, stamp points, size and opacity
// where it already has an attribute. Definition and default brush are obtained first, so if either
// is missing the stroke's attribute stays as it was. A change between built-in and custom needs a
// new attribute entity; a change between two built-in kinds edits the present one.
void VectorStroke::setStrokeAttribute(int32_t type)
{
    VectorLayer* layer = VectorLayer::getAsVectorLayer(getMembership());
    if (!layer || !switchable(type))
        return;
    kr::Reference<VectorStrokeAttributeBase> current = getStrokeAttribute();
    // Choosing the same kind again must not replace the stroke's settings with the defaults.
    if (!current.isNull() && current->getBrushType() == type)
        return;
    BrushDefinitionManager* definitions = layer->getBrushDefinitionManager();
    if (!definitions)
        return;
    kr::Reference<BrushDefinition> definition;
    if (type == Brush::eCustomBrush) {
        // Looked up before it is created, so later switches that use the same definition manager
        // share one definition. The null stamp image is set only at creation.
        definition = kr::Reference<BrushDefinition>(definitions->findBrushDefn(customSwitchGuid()));
        if (definition.isNull()) {
            definition = definitions->createBrushDefn(type, customSwitchGuid());
            if (!definition.isNull())
                definition->setStampImage(kr::Reference<Image>());
        }
    } else {
        definition = definitions->getBrushDefn(type);
    }
    kr::Reference<BrushAttribute> brush = defaultAttributeCopy(type);
    if (definition.isNull() || brush.isNull())
        return;
    auto* builtInBrush = dynamic_cast<BuiltInBrushAttribute*>(brush.get());
    auto* customBrush = dynamic_cast<CustomBrushAttribute*>(brush.get());

    // Captures definition and brush by reference. The conversion branches below call it after
    // adjusting brush, so the new attribute receives the size and opacity carried over.
    auto fresh = [&](bool custom) {
        kr::Reference<VectorStrokeAttributeBase> a =
            custom ? kr::Reference<VectorStrokeAttributeBase>(CustomVectorStrokeAttribute::create(nullptr, 3).get())
                   : kr::Reference<VectorStrokeAttributeBase>(BuiltInVectorStrokeAttribute::create(nullptr, 3).get());
        a->setBrushDefn(definition);
        a->setBrushAttribute(brush);
        return a;
    };

    if (current.isNull()) {
        kr::Reference<VectorStrokeAttributeBase> a = fresh(type == Brush::eCustomBrush);
        a->setColor(currentColour());
        a->useDefaultStampPoints();
        setStrokeAttribute(a);
        return;
    }
    auto* oldCustom = CustomVectorStrokeAttribute::getAsCustomVectorStrokeAttribute(current.get());
    auto* oldBuiltIn = BuiltInVectorStrokeAttribute::getAsBuiltInVectorStrokeAttribute(current.get());
    if (oldCustom && builtInBrush) {
        auto* d = BuiltInBrushDefinition::getAsBuiltInBrushDefinition(definition.get());
        builtInBrush->setSize(clampToRange(oldCustom->getMaxRadius(), d ? d->getSizeRange() : nullptr));
        // Custom opacity is a fraction and built-in intensity a percentage: 0.4 becomes 40 here
        // and is then clamped, while the next branch divides 40 by 100 to get 0.4 again.
        builtInBrush->setIntensity(
            clampToRange(oldCustom->getMaxOpacity() * 100.0, d ? BuiltInBrushDefinition::getIntensityRange() : nullptr));
        kr::Reference<VectorStrokeAttributeBase> a = fresh(false);
        a->setColor(current->getColor());
        a->setStampPoints(current->getStampPoints());
        setStrokeAttribute(a);
    } else if (oldBuiltIn && customBrush) {
        const double size = oldBuiltIn->getSize(false), opacity = oldBuiltIn->getIntensity(false) / 100.0;
        // The built-in brush supplies one size and one intensity, so both ends of each custom
        // range get the same value: size 12 gives the range 12 to 12.
        customBrush->setRadiusRange(size, size);
        customBrush->setOpacityRange(opacity, opacity);
        kr::Reference<VectorStrokeAttributeBase> a = fresh(true);
        a->setColor(current->getColor());
        a->setStampPoints(current->getStampPoints());
        setStrokeAttribute(a);
    } else if (oldBuiltIn && builtInBrush) {
        // The attribute entity itself stays in this branch, so its colour and stamp points need no
        // copying; tip, size and intensity must be moved because the brush is replaced.
        builtInBrush->setTip(oldBuiltIn->getTip());
        builtInBrush->setSize(oldBuiltIn->getSize(false));
        builtInBrush->setIntensity(oldBuiltIn->getIntensity(false));
        current->setBrushDefn(definition);
        current->setBrushAttribute(brush);
    }
}

// Applies a preset's brush but keeps the stroke's colour and stamp points. The present attribute
// is edited in place only if the stroke is no guide curve and both its attribute and the preset
// are built-in; otherwise a new attribute is built and set.
void VectorStroke::applyBrushPreset(BrushPreset* preset)
{
    if (!preset)
        return;
    VectorLayer* layer = VectorLayer::getAsVectorLayer(getMembership());
    BrushDefinitionManager* definitions = layer ? layer->getBrushDefinitionManager() : nullptr;
    if (!definitions)
        return;
    kr::Reference<VectorStrokeAttributeBase> current = getStrokeAttribute();
    const bool guide = isGuideCurve();
    const bool currentBuiltIn = !current.isNull() && !current->isCustom();
    const bool needNew = guide || current.isNull() || current->isCustom() || !preset->isBuiltIn();
    const int32_t type = getBrushTypeFromBrushPresetType(preset->getBrushType());
    // Cloned so that later edits of the stroke's brush do not reach the preset.
    kr::Reference<BrushAttribute> brush =
        preset->getBrushAttribute().isNull() ? kr::Reference<BrushAttribute>() : preset->getBrushAttribute()->clone();

    if (!needNew && currentBuiltIn) {
        current->setBrushDefn(definitions->getBrushDefn(type));
        if (!brush.isNull())
            current->setBrushAttribute(brush);
        return;
    }
    kr::Reference<VectorStrokeAttributeBase> a;
    if (preset->isBuiltIn()) {
        kr::Reference<BrushDefinition> d;
        // The definition stored under the preset's GUID is preferred; an empty GUID or a failed
        // lookup falls back to the one for the brush type.
        if (!preset->getGuid().isEmpty())
            d = kr::Reference<BrushDefinition>(definitions->findBrushDefn(preset->getGuid()));
        if (d.isNull())
            d = definitions->getBrushDefn(type);
        a = kr::Reference<VectorStrokeAttributeBase>(BuiltInVectorStrokeAttribute::create(layer, 3).get());
        a->setBrushDefn(d);
    } else {
        kr::Reference<BrushDefinition> d(definitions->findBrushDefn(preset->getGuid()));
        // The stamp is copied only when the definition is created here; a definition already found
        // under the GUID keeps the stamp it has.
        if (d.isNull()) {
            d = definitions->createBrushDefn(type, preset->getGuid());
            auto* custom = dynamic_cast<CustomBrushPreset*>(preset);
            kr::Reference<Image> stamp = custom ? custom->getStampImage() : kr::Reference<Image>();
            if (!d.isNull() && !stamp.isNull()) {
                // Loading the pixels records nothing.
                epKernel::TxnHelper::instance().suppress();
                stamp->getWQMImage(false);
                epKernel::TxnHelper::instance().unsuppress();
                // The definition gets its own copy, made in the stroke's group, and so does not
                // share the preset's image.
                d->setStampImage(stamp->clone(getMembership()));
            }
        }
        a = kr::Reference<VectorStrokeAttributeBase>(CustomVectorStrokeAttribute::create(layer, 3).get());
        a->setBrushDefn(d);
    }
    if (!current.isNull()) {
        a->setColor(current->getColor());
        a->setStampPoints(current->getStampPoints());
    } else {
        a->setColor(currentColour());
        a->useDefaultStampPoints();
    }
    if (!brush.isNull())
        a->setBrushAttribute(brush);
    setStrokeAttribute(a);
    // Done last, when the attribute for the ordinary curve is already set.
    if (guide)
        layer->convertGuideCurveToOrdinaryCurve(this);
}

// Returns false for a guide curve, a stroke without an attribute or when getStrokeBy gives no
// brush; the outcome of the brush's own create call is not passed on. The custom flag matters only
// for a built-in attribute, which can be saved as either kind of preset.
bool VectorStroke::createBrushPreset(uint64_t id, const krString::IString& name, bool custom)
{
    kr::Reference<VectorStrokeAttributeBase> a = getStrokeAttribute();
    if (isGuideCurve() || a.isNull())
        return false;
    if (auto* builtIn = BuiltInVectorStrokeAttribute::getAsBuiltInVectorStrokeAttribute(a.get())) {
        kr::Reference<BuiltInBrush> brush = builtIn->getStrokeBy();
        if (brush.isNull())
            return false;
        if (custom)
            brush->createCustomBrushPreset(id, name);
        else
            brush->createBrushPreset(id, name);
    } else if (auto* c = CustomVectorStrokeAttribute::getAsCustomVectorStrokeAttribute(a.get())) {
        kr::Reference<CustomBrush> brush = c->getStrokeBy();
        if (brush.isNull())
            return false;
        brush->createBrushPreset(id, name);
    }
    return true;
}

}  // namespace epIllustration
