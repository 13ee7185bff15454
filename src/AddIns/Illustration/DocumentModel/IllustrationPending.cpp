// Until the parts they belong to live in this library, these calls find
// nothing to do: a canvas has no page root to move and no document to
// tell, image files are neither read nor written, unbuilt
// classes register nothing, no presets or brushes exist, no outline is
// turned into mask pixels and no selection is feathered, grown, shrunk or
// smoothed.
#include "AddIns/Illustration/DocumentModel/IllustrationPending.h"

#include "AddIns/Illustration/DocumentModel/LayerGroupItem.h"

#include "RasterEngine/PagedImages/ilSmartImage.h"

namespace epIllustration {

bool pageRootTransform(Canvas&, const krLinear::AffineMatrix2&) { return false; }

bool illustrationSizeChanged(Canvas&, int, int) { return false; }

namespace {
CanvasSizeResolver& canvasSizeResolver()
{
    static CanvasSizeResolver r = &illustrationCanvasSizeOfMember;
    return r;
}
}  // namespace

bool illustrationCanvasSize(epKernel::Entity& member, int& sizeX, int& sizeY)
{
    const CanvasSizeResolver r = canvasSizeResolver();
    return r && r(member, sizeX, sizeY);
}

CanvasSizeResolver setCanvasSizeResolver(CanvasSizeResolver resolver)
{
    const CanvasSizeResolver old = canvasSizeResolver();
    canvasSizeResolver() = resolver;
    return old;
}

bool registerPending(epKernel::AddIn*) { return false; }

bool loadPresets() { return false; }

bool createBrushes() { return false; }

bool buildBrushCatalogue() { return false; }

bool cleanUpPresetManager() { return false; }

bool layerGroupCopyInstanceOpAndProxyImage(epKernel::Group*, epKernel::Instance*, epKernel::Instance*) { return false; }

kr::Reference<LayerGroupItem> vectorLayerCreate(epKernel::Document*, int32_t, int)
{
    return kr::Reference<LayerGroupItem>();
}

bool kcurveCreateBoundaryGuideCurves(LayerGroupItem*, int, int) { return false; }

Viewport* viewportOf(const ObjectLayer*) { return nullptr; }

bool illustrationUpdateGuideCurves(epKernel::Document*, LayerGroupItem*) { return false; }

TransformWarpOperator* transformWarpOperatorOf(LayerGroupItem*) { return nullptr; }

bool vectorLayerAddPencilStroke(epKernel::Instance*, const kr::vector<krLinear::Point2>&, const kr::vector<float>&,
                                const kr::vector<float>&)
{
    return false;
}


bool importVandrelOperation(epKernel::OccurrenceRoot*, const krString::IString&) { return false; }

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
    return entity && s.isVectorText && s.isVectorText(entity);
}

bool vectorTextFontColor(epKernel::Entity* text, PaintColor& colour)
{
    const VectorTextServices& s = vectorTextServices();
    return text && s.fontColor && s.fontColor(text, colour);
}

VectorTextServices setVectorTextServices(const VectorTextServices& services)
{
    const VectorTextServices old = vectorTextServices();
    vectorTextServices() = services;
    return old;
}

}  // namespace epIllustration
