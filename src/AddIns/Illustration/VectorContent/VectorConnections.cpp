/*
 * Lets code that knows only groups, entities and curves work with vector layers, strokes, text and
 * fill regions. Four builder functions fill tables of callbacks, and connectVectorServices() hands
 * each table to its setter, which must happen before anything relies on these services. A typical
 * callback narrows the generic pointer to the concrete class, forwards the call and converts the
 * result back; when the object is of another kind it gives a neutral answer or does nothing. The
 * callbacks capture nothing, so all state stays in the objects passed in.
 */
#include "AddIns/Illustration/VectorContent/VectorConnections.h"

#include "AddIns/DesignCapture/Graph/DCOperator.h"
#include "AddIns/Illustration/DocumentModel/IllustrationPending.h"
#include "AddIns/Illustration/VectorContent/FillEntities.h"
#include "AddIns/Illustration/VectorContent/GuideCurveDisplaySetting.h"
#include "AddIns/Illustration/VectorContent/StrokeAttributes.h"
#include "AddIns/Illustration/VectorContent/VectorLayer.h"
#include "AddIns/Illustration/VectorContent/VectorStroke.h"
#include "AddIns/Illustration/VectorContent/VectorText.h"
#include "AddIns/CommonModel/Core/NurbsCurve.h"

namespace epIllustration {

namespace {

// A null result means the group is not a vector layer. Each callback tests it before use, as it
// does with strokeOf().
VectorLayer* layerOf(epKernel::Group* group) { return VectorLayer::getAsVectorLayer(group); }
VectorStroke* strokeOf(epKernel::Entity* entity) { return VectorStroke::getAsVectorStroke(entity); }

VectorStrokeServices strokeServices()
{
    VectorStrokeServices s;
    // The return type is spelled out so that the callback yields the generic pointer rather than
    // the concrete stroke type.
    s.findStroke = [](epKernel::Group* group, const epCommonModel::NurbsCurve* curve) -> epKernel::Entity* {
        VectorLayer* layer = layerOf(group);
        return layer ? layer->getVectorStroke(curve) : nullptr;
    };
    // The attribute arrives as a raw pointer and is wrapped in a counted reference for the layer.
    // When the group is not a layer, no wrapping takes place and the result is null.
    s.createStroke = [](epKernel::Group* group, epCommonModel::NurbsCurve* curve, VectorStrokeAttributeBase* attribute,
                        bool guide) -> epKernel::Entity* {
        VectorLayer* layer = layerOf(group);
        return layer ? layer->createVectorStroke(curve, kr::Reference<VectorStrokeAttributeBase>(attribute), guide)
                     : nullptr;
    };
    // Registration is tried first, for guides too, and the guide test only decides what a refusal
    // means. An ordinary stroke that is refused gives false; a refused guide gives true; a wrong
    // group or entity gives false before anything is registered.
    s.registerStroke = [](epKernel::Group* group, epKernel::Entity* entity, bool undoable) {
        VectorLayer* layer = layerOf(group);
        VectorStroke* stroke = strokeOf(entity);
        // A guide registers nothing, which is not a failure.
        return layer && stroke && (layer->registerStroke(stroke, undoable) || stroke->isGuideCurve());
    };
    // The style must be a value of EStrokeStyle, 0 or 1, since the cast does not check it. A group
    // that is not a layer gives an empty reference.
    s.createAttribute = [](epKernel::Group* group, int style) {
        VectorLayer* layer = layerOf(group);
        return layer ? layer->createVectorStrokeAttribute(static_cast<VectorStrokeAttributeBase::EStrokeStyle>(style))
                     : kr::Reference<VectorStrokeAttributeBase>();
    };
    s.isFrisketLayer = [](epKernel::Group* group) {
        VectorLayer* layer = layerOf(group);
        return layer && layer->isFrisketLayer();
    };
    s.curve = [](epKernel::Entity* e) -> epCommonModel::NurbsCurve* {
        VectorStroke* stroke = strokeOf(e);
        return stroke ? stroke->getNurbsCurve() : nullptr;
    };
    s.isGuideCurve = [](epKernel::Entity* e) {
        VectorStroke* stroke = strokeOf(e);
        return stroke && stroke->isGuideCurve();
    };
    s.isVisible = [](epKernel::Entity* e) {
        VectorStroke* stroke = strokeOf(e);
        return stroke && stroke->getStrokeVisibility();
    };
    // The pointer is not counted and relies on the stroke keeping its attribute. Callers that hold
    // it longer need a reference of their own.
    s.attribute = [](epKernel::Entity* e) -> VectorStrokeAttributeBase* {
        VectorStroke* stroke = strokeOf(e);
        return stroke ? stroke->getStrokeAttribute().get() : nullptr;
    };
    // The 0 for a non-stroke cannot be told apart from a stroke whose state has the value 0.
    s.dirtyState = [](epKernel::Entity* e) {
        VectorStroke* stroke = strokeOf(e);
        return stroke ? static_cast<int>(stroke->getDirty()) : 0;
    };
    // The state must be a valid VectorStroke::EDirty value, because it is cast without a range
    // test.
    s.setDirty = [](epKernel::Entity* e, int state, bool notify) {
        if (VectorStroke* stroke = strokeOf(e))
            stroke->setDirty(static_cast<VectorStroke::EDirty>(state), notify);
    };
    s.resetDirty = [](epKernel::Entity* e) {
        if (VectorStroke* stroke = strokeOf(e))
            stroke->resetDirty();
    };
    // A non-stroke counts as already quantized, so a caller that quantizes whenever this is false
    // has nothing to do for it.
    s.hasQuantized = [](epKernel::Entity* e) {
        VectorStroke* stroke = strokeOf(e);
        return !stroke || stroke->hasQuantized();
    };
    s.quantizeStampPoints = [](epKernel::Entity* e) {
        if (VectorStroke* stroke = strokeOf(e))
            stroke->quantizeStampPoints();
    };
    // The fallback is 1.0 rather than 0, so callers get a positive radius even for an entity that
    // is not a stroke.
    s.safeRadius = [](epKernel::Entity* e, int first, int last) {
        VectorStroke* stroke = strokeOf(e);
        return stroke ? stroke->getSafeRadius(first, last) : 1.0;
    };
    s.curveLength = [](epKernel::Entity* e) {
        VectorStroke* stroke = strokeOf(e);
        return stroke ? stroke->getCurveLength() : 0.0;
    };
    // On false, out is left as it was, so the caller must test the result before using it.
    s.lastStrokeBound = [](epKernel::Entity* e, ilTileManager& out) {
        VectorStroke* stroke = strokeOf(e);
        if (!stroke)
            return false;
        out = stroke->getLastStrokeBound();
        return true;
    };
    // getLastStrokeBound() returns a reference into the stroke, so this assignment updates the
    // stored bound directly.
    s.setLastStrokeBound = [](epKernel::Entity* e, const ilTileManager& bound) {
        if (VectorStroke* stroke = strokeOf(e))
            stroke->getLastStrokeBound() = bound;
    };
    s.hasGuideCurves = [](epKernel::Group* group) {
        VectorLayer* layer = layerOf(group);
        return layer && layer->hasGuideCurve();
    };
    // False means the document has no setting. The mode is then untouched, so a default placed in
    // it beforehand survives.
    s.guideCurveDisplayMode = [](epKernel::Document* document, int& mode) {
        GuideCurveDisplaySetting* setting = GuideCurveDisplaySetting::of(document);
        if (!setting)
            return false;
        mode = static_cast<int>(setting->getMode());
        return true;
    };
    return s;
}

VectorTextServices textServices()
{
    VectorTextServices s;
    s.isVectorText = [](epKernel::Entity* e) { return VectorText::getAsVectorText(e) != nullptr; };
    // The font may be missing even on a real text, so it is tested before its colour is read. In
    // both failing cases the colour passed in stays unchanged.
    s.fontColor = [](epKernel::Entity* e, PaintColor& colour) {
        VectorText* t = VectorText::getAsVectorText(e);
        if (!t || t->getFontInfo().isNull())
            return false;
        colour = t->getFontInfo()->getColor();
        return true;
    };
    return s;
}

TextItemServices textItemServices()
{
    TextItemServices s;
    s.fields = [](epKernel::Entity* e, TextItemFields& out) {
        VectorText* t = VectorText::getAsVectorText(e);
        if (!t)
            return false;
        // Clears whatever a reused record still holds. Without this, a text with no font would
        // keep the font fields of the item read before it. A non-text has already returned,
        // leaving the record untouched.
        out = TextItemFields();
        out.text = std::string(t->getString().asUTF8());
        if (FontInfo* f = t->getFontInfo().get()) {
            out.font.family = std::string(f->getFamily().asUTF8());
            out.font.pointSize = f->getPointSize();
            out.font.pixelSize = f->getPixelSize();
            out.font.weight = f->getWeight();
            out.font.style = f->getStyle();
            out.font.stretch = f->getStretch();
            out.font.capitalization = f->getCapitalization();
            out.font.underline = f->getUnderline();
            out.font.overline = f->getOverline();
            out.font.strikeOut = f->getStrikeOut();
            out.font.kerning = f->getKerning();
            out.font.letterSpacing = f->getLetterSpacing();
            out.font.wordSpacing = f->getWordSpacing();
            out.font.colour = f->getColor();
        }
        out.width = t->getWidth();
        out.height = t->getHeight();
        // The corner enumeration must run from 0 to 3, in the order in which readers of the array
        // expect the corners.
        for (int i = 0; i < 4; ++i)
            out.corners[i] = t->getCorner(static_cast<VectorText::ETextCorner>(i));
        out.dirty = t->getDirty();
        out.visible = t->getVisibility();
        out.translate = t->getGlobalTranslate();
        out.rotation = t->getGlobalRotate();
        return true;
    };
    s.setDirty = [](epKernel::Entity* e, int32_t dirty) {
        VectorText* t = VectorText::getAsVectorText(e);
        // Both ends are checked before the cast, which relies on eDirtyNone being the lowest state
        // and eDirtyVisibility the highest. A state added above eDirtyVisibility would be refused
        // here until this bound is raised.
        if (!t || dirty < VectorText::eDirtyNone || dirty > VectorText::eDirtyVisibility)
            return false;
        t->setDirty(static_cast<VectorText::EDirty>(dirty));
        return true;
    };
    return s;
}

FillWarpServices fillServices()
{
    FillWarpServices s;
    // Appends to out without clearing it, so regions from several layers can be gathered in one
    // list. True with nothing added means a layer without fill regions; false means the group is
    // not a layer.
    s.fillRegions = [](epKernel::Group* group, kr::vector<epCommonModel::Region*>& out) {
        VectorLayer* layer = layerOf(group);
        if (!layer)
            return false;
        // The layer lists its regions as plain entities, while callers want Region pointers. Hence
        // the temporary list and the cast of each entry; one that is not a fill region is skipped.
        kr::vector<epKernel::Entity*> regions;
        layer->getAllVectorFillRegion(regions);
        for (epKernel::Entity* e : regions)
            if (VectorFillRegion* region = VectorFillRegion::getAsVectorFillRegion(e))
                out.push_back(region);
        return true;
    };
    // Needs both a vector layer and a fill region; a region of another kind gives null without
    // asking the layer.
    s.fillWarpOperator = [](epKernel::Group* group, epCommonModel::Region* region) -> epKernel::Entity* {
        VectorLayer* layer = layerOf(group);
        VectorFillRegion* fill = VectorFillRegion::getAsVectorFillRegion(region);
        return layer && fill ? layer->getFillWarpOperator(fill) : nullptr;
    };
    return s;
}

}  // namespace

// Each table is filled completely before its setter receives it, so no setter is given a
// half-built one. A callback added to a services type must also be assigned in the matching
// builder above.
void connectVectorServices()
{
    setVectorStrokeServices(strokeServices());
    setVectorTextServices(textServices());
    setTextItemServices(textItemServices());
    setFillWarpServices(fillServices());
}

}  // namespace epIllustration
