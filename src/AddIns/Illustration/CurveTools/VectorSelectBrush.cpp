// The brush settings of the strokes the vector selection tool has selected.
#include "AddIns/Illustration/BrushesAndPresets/Brush.h"
#include "AddIns/Illustration/BrushesAndPresets/BrushPreset.h"
#include "AddIns/Illustration/BrushesAndPresets/Brushes.h"
#include "AddIns/Illustration/BrushesAndPresets/BuiltInBrushDefinition.h"
#include "AddIns/Illustration/CurveTools/VectorSelectContext.h"
#include "AddIns/Illustration/VectorContent/StrokeAttributes.h"
#include "AddIns/Illustration/VectorContent/VectorLayer.h"
#include "AddIns/Illustration/VectorContent/VectorStroke.h"
#include "AddIns/Illustration/VectorUtilities/KCurveContextUtil.h"
#include "RasterEngine/ImageGraph/ilWQMImage.h"

namespace epIllustration {

namespace {

// The brush type that marks a guide curve: choosing it converts an ordinary stroke to a guide, and
// choosing another type converts a guide back.
constexpr int32_t kGuideType = 20;

// Answers null for a missing attribute as well as for one of the other kind, so callers need a
// single test. The kind is checked first because static_cast does no checking of its own.
BuiltInVectorStrokeAttribute* builtIn(VectorStrokeAttributeBase* a)
{
    return a && a->isBuiltIn() ? static_cast<BuiltInVectorStrokeAttribute*>(a) : nullptr;
}

// The counterpart for custom attributes, with the same null answer for a missing attribute or the
// wrong kind.
CustomVectorStrokeAttribute* custom(VectorStrokeAttributeBase* a)
{
    return a && a->isCustom() ? static_cast<CustomVectorStrokeAttribute*>(a) : nullptr;
}

// The identity, for settings stored in the unit they are shown in. Settings that are integers,
// flags or enumerations pass no converter at all, and the macro's parentheses then merely enclose
// the value.
double same(double v) { return v; }
// Opacities are percentages at this tool's interface and fractions in the attribute: 35 is stored
// as 0.35 and read back as 35. The setter and the getter must use opposite converters, or each
// read and write would shift the value.
double asPercent(double v) { return v * 100.0; }
double ofPercent(double v) { return v / 100.0; }

}  // namespace

// Replaces the contents of the list and returns its length. The result of the cast is not checked
// here, so an entry can be null and callers test each one before use.
int VectorSelectContext::getAllSelectedVectorStrokes(kr::vector<VectorStroke*>& out) const
{
    out.clear();
    kr::vector<epKernel::Entity*> strokes;
    KCurveContextUtil::getVectorStrokes(getSelectionSet(), strokes);
    for (epKernel::Entity* e : strokes)
        out.push_back(VectorStroke::getAsVectorStroke(e));
    return out.size();
}

// The base stroke is the one whose settings the getters show, while the setters work on the whole
// selection.
VectorStroke* VectorSelectContext::getSelectedBaseVectorStroke() const
{
    return VectorStroke::getAsVectorStroke(KCurveContextUtil::getBaseVectorStroke(getSelectionSet()));
}

// Null when nothing is selected, but also when the base stroke is a guide curve, even one that has
// an attribute. The getters then fall back to their defaults.
VectorStrokeAttributeBase* VectorSelectContext::getSelectedVectorStrokeAttribute() const
{
    VectorStroke* base = getSelectedBaseVectorStroke();
    return base && !base->isGuideCurve() ? base->getStrokeAttribute().get() : nullptr;
}

// More than a query: each attribute it returns has been recorded together with its stroke, so the
// caller can write at once and undo still works. Call it just before an edit, not to inspect the
// selection.
kr::vector<VectorStrokeAttributeBase*> VectorSelectContext::attributesToEdit(bool wantBuiltIn)
{
    kr::vector<VectorStrokeAttributeBase*> out;
    kr::vector<VectorStroke*> strokes;
    getAllSelectedVectorStrokes(strokes);
    for (VectorStroke* s : strokes) {
        if (!s || s->isGuideCurve())
            continue;
        VectorStrokeAttributeBase* a = s->getStrokeAttribute().get();
        // The kind is tested before anything is recorded, so strokes the setting does not apply to
        // stay out of the transaction.
        if (!(wantBuiltIn ? a && a->isBuiltIn() : a && a->isCustom()))
            continue;
        s->transact(1);
        a->transact(1);
        out.push_back(a);
    }
    return out;
}

// One setting of one kind: the setter reaches every selected stroke of the
// kind, the getter reads the first selected one or answers the default.
#define KR_SELECTED_STROKE_SETTING(Set, Get, Type, Kind, IsBuiltIn, AttrSet, AttrGet, ToAttr, FromAttr, Default) \
    void VectorSelectContext::Set(Type v)                                                                         \
    {                                                                                                             \
        for (VectorStrokeAttributeBase* a : attributesToEdit(IsBuiltIn))                                          \
            Kind(a)->AttrSet(ToAttr(v));                                                                          \
    }                                                                                                             \
    Type VectorSelectContext::Get() const                                                                         \
    {                                                                                                             \
        auto* a = Kind(getSelectedVectorStrokeAttribute());                                                       \
        return a ? static_cast<Type>(FromAttr(a->AttrGet)) : (Default);                                           \
    }

// With two built-in strokes and one custom stroke selected, setBrushSize(12) changes the two and
// skips the third. The getter looks at the base stroke alone: if that is the custom one it answers
// 0.0, although the others have a size.
KR_SELECTED_STROKE_SETTING(setBrushSize, getBrushSize, double, builtIn, true, setSize, getSize(false), same,
                           same, 0.0)
KR_SELECTED_STROKE_SETTING(setBrushIntensity, getBrushIntensity, double, builtIn, true, setIntensity,
                           getIntensity(false), same, same, 0.0)
KR_SELECTED_STROKE_SETTING(setBrushTip, getBrushTip, int, builtIn, true, setTip, getTip(), , , 0)
KR_SELECTED_STROKE_SETTING(setBrushRotation, getBrushRotation, double, builtIn, true, setRotation, getRotation(),
                           same, same, 0.0)
KR_SELECTED_STROKE_SETTING(setMinRadius, getMinRadius, double, custom, false, setMinRadius, getMinRadius(), same,
                           same, 0.0)
KR_SELECTED_STROKE_SETTING(setMaxRadius, getMaxRadius, double, custom, false, setMaxRadius, getMaxRadius(), same,
                           same, 0.0)
KR_SELECTED_STROKE_SETTING(setMinOpacity, getMinOpacity, double, custom, false, setMinOpacity, getMinOpacity(),
                           ofPercent, asPercent, 0.0)
KR_SELECTED_STROKE_SETTING(setMaxOpacity, getMaxOpacity, double, custom, false, setMaxOpacity, getMaxOpacity(),
                           ofPercent, asPercent, 0.0)
KR_SELECTED_STROKE_SETTING(setAspect, getAspect, double, custom, false, setAspect, getAspect(), same, same, 0.0)
KR_SELECTED_STROKE_SETTING(setSpacingBias, getSpacingBias, double, custom, false, setSpacingBias, getSpacingBias(),
                           same, same, 0.0)
KR_SELECTED_STROKE_SETTING(setSpacingNoise, getSpacingNoise, double, custom, false, setSpacingNoise,
                           getSpacingNoise(), same, same, 0.0)
KR_SELECTED_STROKE_SETTING(setRotation, getRotation, double, custom, false, setRotation, getRotation(), same,
                           same, 0.0)
KR_SELECTED_STROKE_SETTING(setRotationJitter, getRotationJitter, double, custom, false, setRotationJitter,
                           getRotationJitter(), same, same, 0.0)
KR_SELECTED_STROKE_SETTING(setRotateToStrokeFlag, getRotateToStrokeFlag, bool, custom, false, setRotateToStrokeFlag,
                           getRotateToStrokeFlag(), , , false)
KR_SELECTED_STROKE_SETTING(setProfileType, getProfileType, BrushProfile::BrushProfileType, custom, false,
                           setProfileType, getProfileType(), , , static_cast<BrushProfile::BrushProfileType>(0))
KR_SELECTED_STROKE_SETTING(setStampMode, getStampMode, BrushAttribute::EStampMode, custom, false, setStampMode,
                           getStampMode(), , , static_cast<BrushAttribute::EStampMode>(0))
KR_SELECTED_STROKE_SETTING(setBrushMode, getBrushMode, BrushParams::EBrushMode, custom, false, setBrushMode,
                           getBrushMode(), , , static_cast<BrushParams::EBrushMode>(1))

#undef KR_SELECTED_STROKE_SETTING

const double* VectorSelectContext::getBrushSizeRange() const
{
    // Null unless the base stroke has a built-in brush, so callers must test the pointer before
    // reading the two bounds.
    BuiltInVectorStrokeAttribute* a = builtIn(getSelectedVectorStrokeAttribute());
    return a ? a->getSizeRange() : nullptr;
}

const double* VectorSelectContext::getBrushIntensityRange() const
{
    // Follows the same rule as the size range.
    BuiltInVectorStrokeAttribute* a = builtIn(getSelectedVectorStrokeAttribute());
    return a ? a->getIntensityRange() : nullptr;
}

void VectorSelectContext::setBrushColor(const PaintColor& colour)
{
    kr::vector<VectorStroke*> strokes;
    getAllSelectedVectorStrokes(strokes);
    for (VectorStroke* s : strokes) {
        // Colour belongs to both kinds of attribute, so this does not go through
        // attributesToEdit(), which picks one kind. Guide curves and strokes without an attribute
        // are passed over.
        VectorStrokeAttributeBase* a = s && !s->isGuideCurve() ? s->getStrokeAttribute().get() : nullptr;
        if (!a)
            continue;
        s->transact(1);
        a->setColor(colour);
    }
}

// With no usable attribute the answer is the current colour of the brush collection, and a default
// colour when there is no collection.
PaintColor VectorSelectContext::getBrushColor() const
{
    if (VectorStrokeAttributeBase* a = getSelectedVectorStrokeAttribute())
        return a->getColor();
    Brushes* brushes = Brushes::get();
    return brushes ? brushes->getColor() : PaintColor();
}

void VectorSelectContext::setCurrentBrush(const krString::CString& name)
{
    const int32_t type = Brush::toBrushType(name);
    kr::vector<VectorStroke*> strokes;
    // The strokes are gathered into a separate list first, so the conversions below do not disturb
    // the loop.
    getAllSelectedVectorStrokes(strokes);
    for (VectorStroke* s : strokes) {
        if (!s)
            continue;
        s->transact(1);
        // Must be worked out before the next call: once the stroke has been given an attribute,
        // the test for a missing one could no longer tell a bare guide from a guide that already
        // had a brush.
        const bool bareGuide = s->isGuideCurve() && type != kGuideType && s->getStrokeAttribute().isNull();
        s->setStrokeAttribute(type);
        VectorLayer* layer = VectorLayer::getAsVectorLayer(s->getMembership());
        // A stroke outside a vector layer has its new attribute by now but is not converted, since
        // the conversion is the layer's work.
        if (!layer)
            continue;
        // Conversion happens just when the stroke crosses between guide and ordinary. Guide to
        // guide, or one ordinary brush to another, changes the attribute alone.
        if (s->isGuideCurve() && type != kGuideType) {
            layer->convertGuideCurveToOrdinaryCurve(s);
            // A guide curve had no size of its own: start at the brush's smallest.
            if (bareGuide)
                if (BuiltInVectorStrokeAttribute* a = builtIn(s->getStrokeAttribute().get()))
                    if (BuiltInBrushDefinition* d = a->getBuiltInBrushDefn())
                        a->setSize(d->getSizeRange()[0]);
        } else if (!s->isGuideCurve() && type == kGuideType) {
            // The opposite crossing; no size is set here.
            layer->convertOrdinaryCurveToGuideCurve(s);
        }
    }
}

// Looks in three places in turn: the base stroke's attribute, the guide type, then the brush
// collection. An empty name means that none of them had an answer.
krString::CString VectorSelectContext::getCurrentBrush() const
{
    if (VectorStrokeAttributeBase* a = getSelectedVectorStrokeAttribute())
        return Brush::toBrushName(a->getBrushType());
    // A guide curve gets here because getSelectedVectorStrokeAttribute() answers null for it;
    // without this test the collection's current brush would be reported instead.
    if (VectorStroke* base = getSelectedBaseVectorStroke(); base && base->isGuideCurve())
        return Brush::toBrushName(kGuideType);
    Brushes* brushes = Brushes::get();
    Brush* current = brushes ? brushes->getCurrentBrush() : nullptr;
    return current ? current->getName() : krString::CString();
}

// Visibility belongs to the stroke, not to its attribute, so guide curves are included and just
// the stroke is recorded.
void VectorSelectContext::setEnableRasterize(bool on)
{
    kr::vector<VectorStroke*> strokes;
    getAllSelectedVectorStrokes(strokes);
    for (VectorStroke* s : strokes)
        if (s) {
            s->transact(1);
            s->setStrokeVisibility(on);
        }
}

bool VectorSelectContext::getEnableRasterize() const
{
    VectorStroke* base = getSelectedBaseVectorStroke();
    // With nothing selected the answer is true.
    return base ? base->getStrokeVisibility() : true;
}

void VectorSelectContext::applyBrushPreset(BrushPreset* preset)
{
    kr::vector<VectorStroke*> strokes;
    getAllSelectedVectorStrokes(strokes);
    // Strokes of both kinds and guide curves are passed to the preset; each is recorded before it
    // changes.
    for (VectorStroke* s : strokes)
        if (s) {
            s->transact(1);
            s->applyBrushPreset(preset);
        }
}

// The preset is taken from the base stroke alone, however many are selected. With no base stroke,
// or with a guide curve as the base, nothing is created and the answer is false.
bool VectorSelectContext::createBrushPreset(uint64_t id, const krString::IString& name, bool customPreset)
{
    VectorStroke* base = getSelectedBaseVectorStroke();
    if (!base || base->isGuideCurve())
        return false;
    return base->createBrushPreset(id, name, customPreset);
}

// Works for a custom brush on the base stroke; a built-in brush, a missing brush collection or
// missing parameters give an empty reference, which the caller must test.
kr::TempReference<ilWQMImage> VectorSelectContext::getStampTexturePreview(int width, int height)
{
    CustomVectorStrokeAttribute* a = custom(getSelectedVectorStrokeAttribute());
    Brushes* brushes = Brushes::get();
    if (!a || !brushes)
        return kr::TempReference<ilWQMImage>();
    kr::Reference<BrushParams> params = a->getBrushParams();
    // Checked because the parameters are dereferenced in the call below.
    if (params.isNull())
        return kr::TempReference<ilWQMImage>();
    return brushes->getStampTexturePreview(*params, width, height);
}

// Marks the selected strokes, guides included, as dirty in full. No setting changes, so unlike the
// setters it records no transaction.
void VectorSelectContext::refreshStroke()
{
    kr::vector<VectorStroke*> strokes;
    getAllSelectedVectorStrokes(strokes);
    for (VectorStroke* s : strokes)
        if (s)
            s->setDirty(VectorStroke::eDirtyAll, true);
}

}  // namespace epIllustration
