// Until the parts they belong to live in this library, these calls find
// nothing to do: a canvas has no page root to move and no document to
// tell, image files are neither read nor written, unbuilt
// classes register nothing, no presets or brushes exist, no outline is
// turned into mask pixels and no selection is feathered, grown, shrunk or
// smoothed.
#include "AddIns/Illustration/DocumentModel/IllustrationPending.h"

#include "AddIns/Illustration/BrushesAndPresets/BrushParams.h"
#include "AddIns/Illustration/DocumentModel/LayerGroupItem.h"
#include "RasterEngine/BrushEngine/PaintColor.h"
#include "RasterEngine/ImageGraph/ilImage.h"

#include "RasterEngine/PagedImages/ilSmartImage.h"

namespace epIllustration {

// Answers most calls with a constant false, null, eNone or empty reference, ignoring the
// arguments, and routes the others through four replaceable slots. One slot holds the canvas size
// resolver; the others hold tables of function pointers for text, strokes and fill warps. Each
// slot is a local static behind an accessor, so it exists by the time anything first uses it, even
// during static initialisation. An installer swaps the whole slot and returns the old value, which
// the caller can pass back later to restore it. The slots have no lock, so install while no other
// thread is using them.
bool pageRootTransform(Canvas&, const krLinear::AffineMatrix2&) { return false; }

bool illustrationSizeChanged(Canvas&, int, int) { return false; }

BrushDefinitionManager* vectorLayerBrushDefinitionManager(epKernel::Group*) { return nullptr; }

kr::TempReference<ilWQMImage> brushPreviewRender(const BrushParams&, const PaintColor&)
{
    return kr::TempReference<ilWQMImage>();
}

namespace {
// Returns the slot itself, not a copy, because the installer assigns through this reference. It
// starts with illustrationCanvasSizeOfMember, so size queries work before anything is installed.
CanvasSizeResolver& canvasSizeResolver()
{
    static CanvasSizeResolver r = &illustrationCanvasSizeOfMember;
    return r;
}
}  // namespace

// A null resolver is allowed and turns the query off: the result is false and sizeX and sizeY keep
// the caller's values.
bool illustrationCanvasSize(epKernel::Entity& member, int& sizeX, int& sizeY)
{
    const CanvasSizeResolver r = canvasSizeResolver();
    return r && r(member, sizeX, sizeY);
}

// Nested replacements must be undone in reverse order. If A and then B are installed, B's
// installer gets A back and A's installer gets the default; restoring the default first and A
// second would leave A in place.
CanvasSizeResolver setCanvasSizeResolver(CanvasSizeResolver resolver)
{
    const CanvasSizeResolver old = canvasSizeResolver();
    canvasSizeResolver() = resolver;
    return old;
}

bool registerPending(epKernel::AddIn*) { return false; }

bool cleanUpPresetManager() { return false; }

bool vectorLayerMoveToVectorLayer(LayerGroupItem*, LayerGroupItem*) { return false; }

TransformWarpOperator* componentLayerStartWarp(LayerGroupItem*, WarpEngine*, const ilTile&) { return nullptr; }

bool componentLayerRemoveWarp(LayerGroupItem*, TransformWarpOperator*) { return false; }

bool warpOperatorPlace(TransformWarpOperator*, const krLinear::Point2&) { return false; }

bool warpOperatorTranslate(TransformWarpOperator*, int, int) { return false; }

bool warpOperatorRefresh(TransformWarpOperator*, const ilTile&) { return false; }

bool warpOperatorHasValidBound(TransformWarpOperator*) { return false; }

bool warpOperatorBoundTile(TransformWarpOperator*, ilTile&) { return false; }

kr::Reference<LayerGroupItem> vectorLayerFromUnderlay(LayerGroupItem*, LayerGroup*)
{
    return kr::Reference<LayerGroupItem>();
}

kr::Reference<LayerGroupItem> vectorLayerCreate(epKernel::Document*, int32_t, int)
{
    return kr::Reference<LayerGroupItem>();
}


bool illustrationUpdateGuideCurves(epKernel::Document*, LayerGroupItem*) { return false; }

TransformWarpOperator* transformWarpOperatorOf(LayerGroupItem*) { return nullptr; }

bool vectorLayerAddPencilStroke(epKernel::Instance*, const kr::vector<krLinear::Point2>&, const kr::vector<float>&,
                                const kr::vector<float>&)
{
    return false;
}


bool importVandrelOperation(epKernel::OccurrenceRoot*, const krString::IString&) { return false; }

// The vector is neither cleared nor filled, so a caller must test the result: entries it already
// held are still there after a false.
bool vectorLayerAllStrokes(epKernel::Entity*, kr::vector<epKernel::Entity*>&) { return false; }

// The output struct is left as passed in, so one reused between strokes still holds the earlier
// stroke's facts after a false.
bool vectorStrokeFacts(epKernel::Entity*, epKernel::Entity*, VectorStrokeFacts&) { return false; }

epKernel::Entity* vectorLayerStrokeOfCurve(epKernel::Entity*, epCommonModel::NurbsCurve*) { return nullptr; }

epKernel::Entity* vectorLayerCreatePenStroke(epKernel::Entity*, const krNUX::nuxCompactSpline&,
                                             const kr::vector<krLinear::Point2>&, const float*)
{
    return nullptr;
}

epKernel::Instance* layerGroupCreateVectorUnderlayLayer(epKernel::Group*, int) { return nullptr; }

bool illustrationActivateRoot(epKernel::Group*, epKernel::Group*, epKernel::OccurrenceRoot*) { return false; }

bool rootLayerGroupCompositedPaintLayers(epKernel::Group*, kr::vector<uint8_t>&) { return false; }

namespace {

// Both pointers begin as null through the struct's default initialisers, which is why the callers
// below test a pointer before using it.
VectorTextServices& vectorTextServices()
{
    static VectorTextServices s;
    return s;
}

}  // namespace

// The tests run left to right and stop at the first failure, so an installed function is not
// called with a null entity.
bool vectorTextIs(epKernel::Entity* entity)
{
    const VectorTextServices& s = vectorTextServices();
    return entity && s.isVectorText && s.isVectorText(entity);
}

// Only the installed function can write the colour; with a null text or no function, the caller's
// value stays.
bool vectorTextFontColor(epKernel::Entity* text, PaintColor& colour)
{
    const VectorTextServices& s = vectorTextServices();
    return text && s.fontColor && s.fontColor(text, colour);
}

// Both pointers are replaced together, not merged. Installing a table that sets only isVectorText
// leaves fontColor null, so vectorTextFontColor then answers false even if the earlier table had
// one.
VectorTextServices setVectorTextServices(const VectorTextServices& services)
{
    const VectorTextServices old = vectorTextServices();
    vectorTextServices() = services;
    return old;
}

namespace {

VectorStrokeServices& strokeServices()
{
    static VectorStrokeServices s;
    return s;
}

FillWarpServices& warpServices()
{
    static FillWarpServices s;
    return s;
}

}  // namespace

// The reference is to the live slot, so one kept by a caller shows later installs as well. Any
// pointer in the table may be null and must be tested before it is called; copy the table if a
// fixed set is needed.
const VectorStrokeServices& vectorStrokeServices() { return strokeServices(); }

// The copy has to be taken before the assignment, since strokeServices() returns the slot itself
// and would otherwise hand back the new table.
VectorStrokeServices setVectorStrokeServices(const VectorStrokeServices& services)
{
    const VectorStrokeServices old = strokeServices();
    strokeServices() = services;
    return old;
}

// As with the stroke table, the two pointers are exposed unchecked, so the caller does the null
// test.
const FillWarpServices& fillWarpServices() { return warpServices(); }

FillWarpServices setFillWarpServices(const FillWarpServices& services)
{
    const FillWarpServices old = warpServices();
    warpServices() = services;
    return old;
}

Brush* brushesCurrentBrush() { return nullptr; }

bool brushesSetCurrentBrush(const krString::IString&) { return false; }

bool brushName(Brush*, krString::IString&) { return false; }

BrushKind brushKind(Brush*) { return BrushKind::eNone; }

// The value is not written, so a caller should set its own default first or use the value only
// after true.
bool brushGetProperty(Brush*, BrushProperty, double&) { return false; }

bool brushSetProperty(Brush*, BrushProperty, double) { return false; }

kr::Reference<BrushParams> brushParameters(Brush*) { return kr::Reference<BrushParams>(); }

bool brushesGetColor(PaintColor&) { return false; }

bool brushesSetColor(const PaintColor&) { return false; }

kr::TempReference<ilWQMImage> brushesBrushPreview(BrushParams*, const PaintColor&) { return kr::TempReference<ilWQMImage>(); }

kr::TempReference<ilImage> brushesStampTexturePreview(BrushParams*, int, int) { return kr::TempReference<ilImage>(); }

bool customBrushCaptureStamp(Brush*, ilWQMImage*, const krLinear::Point2&) { return false; }

}  // namespace epIllustration
