// The services through which the document model reaches parts built
// beside it or in the host: each is installed by its part, and answers
// failure (null, false) until it is.
#include "AddIns/Illustration/DocumentModel/IllustrationPending.h"

#include "AddIns/Illustration/BrushesAndPresets/BrushParams.h"
#include "AddIns/Illustration/DocumentModel/LayerGroupItem.h"
#include "RasterEngine/BrushEngine/PaintColor.h"
#include "RasterEngine/ImageGraph/ilImage.h"

#include "RasterEngine/PagedImages/ilSmartImage.h"

namespace epIllustration {

namespace {
// Holds the function pointers and service structs that other parts install, and forwards calls
// through them. Each slot is a static local inside its accessor, so it is built on first use and a
// setter may run during static initialisation. A setter swaps in the new value and hands back the
// previous one, which lets a caller install a replacement for a while and then put the old one
// back. The forwarding functions test the slot before calling, and two of the structs are also
// handed out whole for callers to test themselves.
CanvasSizeResolver& canvasSizeResolver()
{
    // Starts filled, unlike the other slots, so canvas sizes resolve before anything is installed;
    // installing null switches the query off.
    static CanvasSizeResolver r = &illustrationCanvasSizeOfMember;
    return r;
}
}  // namespace

bool illustrationCanvasSize(epKernel::Entity& member, int& sizeX, int& sizeY)
{
    // Taken by value, so the test and the call use the same function even if the resolver installs
    // another one while it runs.
    const CanvasSizeResolver r = canvasSizeResolver();
    return r && r(member, sizeX, sizeY);
}

CanvasSizeResolver setCanvasSizeResolver(CanvasSizeResolver resolver)
{
    // Copied before the write: the accessor returns a reference, so a later read would give the
    // new value.
    const CanvasSizeResolver old = canvasSizeResolver();
    canvasSizeResolver() = resolver;
    return old;
}

namespace {
CurveSliderMaker& curveSliderMaker()
{
    static CurveSliderMaker m = nullptr;
    return m;
}
CurveFlipMaker& curveFlipMaker()
{
    static CurveFlipMaker m = nullptr;
    return m;
}
}  // namespace

FlipHandle* makeCurveFlip()
{
    const CurveFlipMaker m = curveFlipMaker();
    return m ? m() : nullptr;
}

CurveFlipMaker setCurveFlipMaker(CurveFlipMaker maker)
{
    const CurveFlipMaker old = curveFlipMaker();
    curveFlipMaker() = maker;
    return old;
}

SliderHandle* makeCurveSlider(const kr::vector<krLinear::Point2>& points, int position, int id)
{
    const CurveSliderMaker m = curveSliderMaker();
    // The arguments go through unchecked, so an empty point list reaches the maker as it is.
    return m ? m(points, position, id) : nullptr;
}

CurveSliderMaker setCurveSliderMaker(CurveSliderMaker maker)
{
    const CurveSliderMaker old = curveSliderMaker();
    curveSliderMaker() = maker;
    return old;
}


namespace {

VectorTextServices& vectorTextServices()
{
    static VectorTextServices s;
    return s;
}

}  // namespace

bool vectorTextIs(epKernel::Entity* entity)
{
    const VectorTextServices& s = vectorTextServices();
    // Tests the one member it needs, as the struct may be installed partly filled; a null entity
    // does not reach the service.
    return entity && s.isVectorText && s.isVectorText(entity);
}

bool vectorTextFontColor(epKernel::Entity* text, PaintColor& colour)
{
    const VectorTextServices& s = vectorTextServices();
    // With no service or no text the colour is left untouched, so read it only after true.
    return text && s.fontColor && s.fontColor(text, colour);
}

VectorTextServices setVectorTextServices(const VectorTextServices& services)
{
    const VectorTextServices old = vectorTextServices();
    // Replaces the whole struct: a member left empty in the new services is uninstalled, not kept
    // from the old ones.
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

// Gives the live slot rather than a copy, so a held reference sees later installs; the caller
// tests each member before calling it.
const VectorStrokeServices& vectorStrokeServices() { return strokeServices(); }

VectorStrokeServices setVectorStrokeServices(const VectorStrokeServices& services)
{
    const VectorStrokeServices old = strokeServices();
    strokeServices() = services;
    return old;
}

namespace {
TextItemServices& textItemServices()
{
    static TextItemServices s;
    return s;
}
}  // namespace

bool vectorTextFields(epKernel::Entity* text, TextItemFields& out)
{
    const TextItemServices& s = textItemServices();
    return s.fields && text && s.fields(text, out);
}

bool vectorTextSetDirty(epKernel::Entity* text, int32_t dirty)
{
    const TextItemServices& s = textItemServices();
    return s.setDirty && text && s.setDirty(text, dirty);
}

TextItemServices setTextItemServices(const TextItemServices& services)
{
    const TextItemServices old = textItemServices();
    textItemServices() = services;
    return old;
}

const FillWarpServices& fillWarpServices() { return warpServices(); }

FillWarpServices setFillWarpServices(const FillWarpServices& services)
{
    const FillWarpServices old = warpServices();
    warpServices() = services;
    return old;
}

namespace {
PaneUpdater& paneUpdater()
{
    static PaneUpdater u = nullptr;
    return u;
}
}  // namespace

bool activeDocumentPaneAddUpdate()
{
    const PaneUpdater u = paneUpdater();
    // False means either that no updater is installed or that the updater itself said no.
    return u && u();
}

PaneUpdater setActiveDocumentPaneUpdater(PaneUpdater updater)
{
    const PaneUpdater old = paneUpdater();
    paneUpdater() = updater;
    return old;
}
namespace {
VectorTextUtilServices& textUtilServices()
{
    static VectorTextUtilServices s;
    return s;
}
}  // namespace

const VectorTextUtilServices& vectorTextUtilServices() { return textUtilServices(); }

VectorTextUtilServices setVectorTextUtilServices(const VectorTextUtilServices& services)
{
    const VectorTextUtilServices old = textUtilServices();
    textUtilServices() = services;
    return old;
}

}  // namespace epIllustration
