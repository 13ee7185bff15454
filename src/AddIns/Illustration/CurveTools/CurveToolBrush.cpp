/*
 * Carries brush settings from the curve tools to two receivers: the catalogue's current brush and
 * the attribute of the tool's target stroke. Getters read from the catalogue side alone, so a
 * stroke that differs from the current brush does not show through them. Simple settings come from
 * one macro, whose rows name the brush kind, the accessors and the unit conversions;
 * attributeToEdit decides whether the stroke may be written and records it beforehand. Colour,
 * brush choice and presets are written out by hand because they act on either kind of attribute,
 * replace it, or also feed the preview.
 */
#include "AddIns/Illustration/BrushesAndPresets/BrushPreset.h"
#include "AddIns/Illustration/BrushesAndPresets/BrushPreviewRender.h"
#include "AddIns/Illustration/BrushesAndPresets/Brushes.h"
#include "AddIns/Illustration/BrushesAndPresets/BuiltInBrush.h"
#include "AddIns/Illustration/BrushesAndPresets/CustomBrush.h"
#include "AddIns/Illustration/CurveTools/CurveToolBrush.h"
#include "AddIns/Illustration/DocumentModel/IllustrationPending.h"
#include "AddIns/Illustration/DocumentModel/Image.h"
#include "AddIns/Illustration/Tools/StrokeContext.h"
#include "AddIns/Illustration/VectorContent/StrokeAttributes.h"
#include "AddIns/Illustration/VectorContent/VectorLayer.h"
#include "AddIns/Illustration/VectorContent/VectorStroke.h"
#include "RasterEngine/ImageGraph/ilWQMImage.h"

namespace epIllustration {

namespace {

// The brush type of the guide brush.
constexpr int32_t kGuideBrushType = 20;

// Both helpers cast the current brush to one kind. The settings below test the result for null,
// which is how they learn that the brush in use is of the other kind.
BuiltInBrush* currentBuiltIn() { return BuiltInBrush::getAsBuiltInBrush(CurveToolBrush::getCurrentBrush()); }
CustomBrush* currentCustom() { return CustomBrush::getAsCustomBrush(CurveToolBrush::getCurrentBrush()); }

}  // namespace

// The preview is made once, here, because setBrushColor, setCurrentBrush and
// updateBrushPreviewRender use m_preview without testing it.
CurveToolBrush::CurveToolBrush() : m_preview(BrushPreviewRender::create()) {}

// Defined here rather than in the header, which only forward-declares BrushPreviewRender;
// releasing m_preview needs the full type.
CurveToolBrush::~CurveToolBrush() = default;

// Static, so the file-local helpers can ask for the brush without a tool at hand. Null stands both
// for no catalogue and for no current brush.
Brush* CurveToolBrush::getCurrentBrush()
{
    Brushes* brushes = Brushes::get();
    return brushes ? brushes->getCurrentBrush() : nullptr;
}

// The result is a plain pointer: the local reference ends on return, so callers write through it
// at once and do not keep it.
VectorStrokeAttributeBase* CurveToolBrush::attributeToEdit(bool builtIn)
{
    VectorStroke* stroke = brushTargetStroke();
    if (!stroke || stroke->isGuideCurve())
        return nullptr;
    kr::Reference<VectorStrokeAttributeBase> a = stroke->getStrokeAttribute();
    // This test is what makes the callers' static_cast valid. A call with true gets through only
    // for an attribute that reports itself built-in, a call with false only for a custom one.
    if (a.isNull() || (builtIn ? !a->isBuiltIn() : !a->isCustom()))
        return nullptr;
    // Stroke and attribute are both recorded before the caller writes its value; recorded
    // afterwards, undo would hold the new value. The dirty mark is set here too, so the setters
    // need no step after their write.
    stroke->transact(1);
    a->transact(1);
    stroke->setDirty(VectorStroke::eDirtyAll, true);
    return a.get();
}

// Get reads the current brush of the kind (Otherwise for the other kind);
// Set writes it there and into a matching attribute of the active stroke.
#define KR_STROKE_BRUSH_SETTING(Get, Set, Type, Kind, Attribute, BuiltIn, BrushGet, BrushSet, ToTool, ToBrush,   \
                                Otherwise)                                                                        \
    Type CurveToolBrush::Get() const                                                                      \
    {                                                                                                            \
        auto* b = current##Kind();                                                                                \
        return b ? static_cast<Type>(ToTool(b->BrushGet())) : (Otherwise);                                       \
    }                                                                                                            \
    void CurveToolBrush::Set(Type v)                                                                      \
    {                                                                                                            \
        if (auto* b = current##Kind())                                                                            \
            b->BrushSet(ToBrush(v));                                                                             \
        if (VectorStrokeAttributeBase* a = attributeToEdit(BuiltIn))                                             \
            static_cast<Attribute*>(a)->BrushSet(ToBrush(v));                                                    \
    }

// The conversions a row passes as ToTool and ToBrush. Setters apply ToBrush separately for brush
// and attribute, so both store the same brush-side value.
#define KR_SAME(v) (v)
// A stored opacity of 0.25 reads as 0.25 * 100 = 25 at the tool, and setting 25 stores 25 / 100 =
// 0.25. The two macros must stay inverse, or a value would drift each time it is read and written
// back.
#define KR_TO_PERCENT(v) ((v) * 100.0)
#define KR_FROM_PERCENT(v) ((v) / 100.0)
#define KR_TIP(v) static_cast<int32_t>(v)
// Profile types have gaps, so a plain cast will not do: edge type 3 is profile type 5.
// StrokeContext does the mapping in both directions.
#define KR_EDGE_OF_PROFILE(v) StrokeContext::edgeTypeOfProfile(static_cast<int>(v))
#define KR_PROFILE_OF_EDGE(v) static_cast<BrushProfile::BrushProfileType>(StrokeContext::profileOfEdgeType(v))

// Within a row, Kind, Attribute and the flag must agree: Kind selects currentBuiltIn or
// currentCustom, and the flag selects the attribute that is then cast to Attribute. Some names
// change on the way: roundness is stored as aspect, slant as rotation, spacing as spacing bias.
// Brush and stroke are written independently, so with a built-in current brush setBrushMinRadius
// changes no brush yet still edits a target stroke with a custom attribute.
KR_STROKE_BRUSH_SETTING(getBrushSize, setBrushSize, double, BuiltIn, BuiltInVectorStrokeAttribute, true, getSize,
                        setSize, KR_SAME, KR_SAME, 0.0)
KR_STROKE_BRUSH_SETTING(getBrushIntensity, setBrushIntensity, double, BuiltIn, BuiltInVectorStrokeAttribute, true,
                        getIntensity, setIntensity, KR_SAME, KR_SAME, 0.0)
KR_STROKE_BRUSH_SETTING(getBrushTip, setBrushTip, int, BuiltIn, BuiltInVectorStrokeAttribute, true, getTip, setTip,
                        KR_SAME, KR_TIP, 0)
KR_STROKE_BRUSH_SETTING(getBrushRotation, setBrushRotation, double, BuiltIn, BuiltInVectorStrokeAttribute, true,
                        getRotation, setRotation, KR_SAME, KR_SAME, 0.0)
KR_STROKE_BRUSH_SETTING(getBrushMinRadius, setBrushMinRadius, double, Custom, CustomVectorStrokeAttribute, false,
                        getMinRadius, setMinRadius, KR_SAME, KR_SAME, 0.0)
KR_STROKE_BRUSH_SETTING(getBrushMaxRadius, setBrushMaxRadius, double, Custom, CustomVectorStrokeAttribute, false,
                        getMaxRadius, setMaxRadius, KR_SAME, KR_SAME, 0.0)
KR_STROKE_BRUSH_SETTING(getBrushMinOpacity, setBrushMinOpacity, double, Custom, CustomVectorStrokeAttribute, false,
                        getMinOpacity, setMinOpacity, KR_TO_PERCENT, KR_FROM_PERCENT, 0.0)
KR_STROKE_BRUSH_SETTING(getBrushMaxOpacity, setBrushMaxOpacity, double, Custom, CustomVectorStrokeAttribute, false,
                        getMaxOpacity, setMaxOpacity, KR_TO_PERCENT, KR_FROM_PERCENT, 0.0)
KR_STROKE_BRUSH_SETTING(getBrushRoundness, setBrushRoundness, double, Custom, CustomVectorStrokeAttribute, false,
                        getAspect, setAspect, KR_SAME, KR_SAME, 0.0)
KR_STROKE_BRUSH_SETTING(getBrushSlantToStroke, setBrushSlantToStroke, bool, Custom, CustomVectorStrokeAttribute,
                        false, getRotateToStrokeFlag, setRotateToStrokeFlag, KR_SAME, KR_SAME, false)
KR_STROKE_BRUSH_SETTING(getBrushSlant, setBrushSlant, double, Custom, CustomVectorStrokeAttribute, false, getRotation,
                        setRotation, KR_SAME, KR_SAME, 0.0)
KR_STROKE_BRUSH_SETTING(getBrushSlantNoise, setBrushSlantNoise, double, Custom, CustomVectorStrokeAttribute, false,
                        getRotationJitter, setRotationJitter, KR_SAME, KR_SAME, 0.0)
KR_STROKE_BRUSH_SETTING(getBrushSpacing, setBrushSpacing, double, Custom, CustomVectorStrokeAttribute, false,
                        getSpacingBias, setSpacingBias, KR_SAME, KR_SAME, 0.0)
KR_STROKE_BRUSH_SETTING(getBrushSpacingNoise, setBrushSpacingNoise, double, Custom, CustomVectorStrokeAttribute, false,
                        getSpacingNoise, setSpacingNoise, KR_SAME, KR_SAME, 0.0)
KR_STROKE_BRUSH_SETTING(getBrushEdgeType, setBrushEdgeType, int, Custom, CustomVectorStrokeAttribute, false,
                        getProfileType, setProfileType, KR_EDGE_OF_PROFILE, KR_PROFILE_OF_EDGE, 0)

double CurveToolBrush::getCurrentBrushMaxRadius() const
{
    // Answers for both kinds, where getBrushMaxRadius gives 0 for a built-in brush: a custom brush
    // reports its maximum radius, a built-in one its size.
    if (CustomBrush* c = currentCustom())
        return c->getMaxRadius();
    if (BuiltInBrush* b = currentBuiltIn())
        return b->getSize();
    return 0.0;
}

int CurveToolBrush::getStampMode() const
{
    // 0 is also the answer when the current brush is not custom, so the value alone does not tell
    // the two cases apart.
    CustomBrush* b = currentCustom();
    return b ? static_cast<int>(b->getStampMode()) : 0;
}

void CurveToolBrush::setStampMode(int mode)
{
    CustomBrush* b = currentCustom();
    // Stricter than the macro setters: without a custom current brush the stroke is left alone as
    // well.
    if (!b)
        return;
    // The int is cast without a range check, so callers must pass a value of the enum.
    b->setStampMode(static_cast<BrushAttribute::EStampMode>(mode));
    if (VectorStrokeAttributeBase* a = attributeToEdit(false))
        static_cast<CustomVectorStrokeAttribute*>(a)->setStampMode(static_cast<BrushAttribute::EStampMode>(mode));
}

int CurveToolBrush::getBrushMode() const
{
    CustomBrush* b = currentCustom();
    // The fallback here is 1, unlike the 0 of the stamp mode.
    return b ? static_cast<int>(b->getBrushMode()) : 1;
}

void CurveToolBrush::setBrushMode(int mode)
{
    CustomBrush* b = currentCustom();
    // As in setStampMode, no custom brush means neither brush nor stroke changes.
    if (!b)
        return;
    b->setBrushMode(static_cast<BrushParams::EBrushMode>(mode));
    if (VectorStrokeAttributeBase* a = attributeToEdit(false))
        static_cast<CustomVectorStrokeAttribute*>(a)->setBrushMode(static_cast<BrushParams::EBrushMode>(mode));
}

PaintColor CurveToolBrush::getBrushColor() const
{
    // The colour belongs to the catalogue and not to a brush, so it is available whichever kind is
    // current.
    Brushes* brushes = Brushes::get();
    return brushes ? brushes->getColor() : PaintColor();
}

void CurveToolBrush::setBrushColor(const PaintColor& colour)
{
    if (Brushes* brushes = Brushes::get())
        brushes->setColor(colour);
    // attributeToEdit is not used because it asks for one kind, while colour is set on built-in
    // and custom attributes alike. The same order holds: record stroke and attribute, then write.
    VectorStroke* stroke = brushTargetStroke();
    if (stroke && !stroke->isGuideCurve()) {
        kr::Reference<VectorStrokeAttributeBase> a = stroke->getStrokeAttribute();
        if (!a.isNull()) {
            stroke->transact(1);
            a->transact(1);
            a->setColor(colour);
            stroke->setDirty(VectorStroke::eDirtyAll, true);
        }
    }
    // Reached with or without a catalogue or stroke, so the preview follows the chosen colour in
    // each case.
    m_preview->setBrushColor(colour);
}

void CurveToolBrush::setCurrentBrush(const krString::CString& name)
{
    Brushes* brushes = Brushes::get();
    Brush* current = getCurrentBrush();
    // A brush that is already current is not selected again, but the stroke below is still brought
    // into line with it.
    if (brushes && (!current || current->getName() != name))
        brushes->setCurrentBrush(name);
    // The type comes from the name and not from the current brush, so the stroke is converted
    // correctly even when there is no catalogue.
    const int32_t type = Brush::toBrushType(name);
    VectorStroke* stroke = brushTargetStroke();
    VectorLayer* layer = brushTargetLayer();
    // The layer is needed as well as the stroke, since it creates attributes and converts to and
    // from guide curves.
    if (stroke && layer) {
        stroke->transact(1);
        if (type != kGuideBrushType) {
            kr::Reference<VectorStrokeAttributeBase> old = stroke->getStrokeAttribute();
            kr::Reference<VectorStrokeAttributeBase> fresh = layer->createVectorStrokeAttribute(
                static_cast<Brush::EBrushType>(type), VectorStrokeAttributeBase::eDefaultTaper);
            // When no attribute could be created the stroke keeps its old one, but a guide curve
            // is still turned into an ordinary curve below.
            if (!fresh.isNull()) {
                // The stroke keeps its colour and its pressure along the curve.
                if (!old.isNull()) {
                    fresh->setColor(old->getColor());
                    fresh->setStampPoints(old->getStampPoints());
                }
                stroke->setStrokeAttribute(fresh);
            }
            // Comes after the new attribute is in place, so the curve becomes ordinary with the
            // chosen brush already on it.
            if (stroke->isGuideCurve())
                layer->convertGuideCurveToOrdinaryCurve(stroke);
            stroke->setDirty(VectorStroke::eDirtyAll, true);
        } else if (!stroke->isGuideCurve()) {
            layer->convertOrdinaryCurveToGuideCurve(stroke);
        }
    }
    // The guide brush is previewed as no brush at all.
    m_preview->setBrush(type == kGuideBrushType ? nullptr : getCurrentBrush());
}

void CurveToolBrush::applyBrushPreset(kr::Reference<BrushPreset> preset)
{
    if (Brushes* brushes = Brushes::get())
        brushes->applyBrushPreset(preset);
    // Neither guide curves nor the attribute's kind are tested here; the helper receives the whole
    // stroke, which is recorded first.
    if (VectorStroke* stroke = brushTargetStroke()) {
        stroke->transact(1);
        vectorStrokeApplyBrushPreset(stroke, preset.get());
    }
}

void CurveToolBrush::updateBrushPreviewRender()
{
    // The engine depends on whether the layer is a frisket layer, so call this again when the
    // target layer changes. Without a layer the preview keeps the engine it has.
    if (VectorLayer* layer = brushTargetLayer())
        m_preview->updateStrokeEngine(layer->isFrisketLayer());
}

bool CurveToolBrush::captureStamp(const krLinear::Point2& point)
{
    CustomBrush* b = currentCustom();
    VectorLayer* layer = brushTargetLayer();
    // A stamp needs a custom brush to receive it and a rasterized layer image to take it from;
    // false reports that either is absent.
    if (!b || !layer || !layer->getRasterizedImg())
        return false;
    // The reference keeps the raster alive while captureStamp reads it through a plain pointer.
    kr::TempReference<ilWQMImage> raster = layer->getRasterizedImg()->getWQMImage(false);
    return b->captureStamp(raster.get(), point);
}

kr::TempReference<ilWQMImage> CurveToolBrush::getStampTexturePreview(int width, int height)
{
    CustomBrush* b = currentCustom();
    Brushes* brushes = Brushes::get();
    if (!b || !brushes)
        return kr::TempReference<ilWQMImage>();
    // Held in a reference for the duration of the call, because the catalogue gets the parameters
    // as a dereferenced object.
    kr::Reference<BrushParams> params = b->getParameters();
    return brushes->getStampTexturePreview(*params, width, height);
}

}  // namespace epIllustration
