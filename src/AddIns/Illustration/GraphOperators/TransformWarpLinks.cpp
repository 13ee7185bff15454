// The document model's and the tools' calls into the transform warp
// operator: a component layer's live placement warp (made, found, moved,
// refreshed and removed) and the settings the warp tool hands the operator.
#include "AddIns/DesignCapture/Graph/DCEntityPattern.h"
#include "AddIns/CommonModel/Core/NurbsCurve.h"
#include "AddIns/Illustration/DocumentModel/IllustrationNames.h"
#include "AddIns/Illustration/DocumentModel/IllustrationPending.h"
#include "AddIns/Illustration/DocumentModel/Image.h"
#include "AddIns/Illustration/DocumentModel/LayerGroupItem.h"
#include "AddIns/Illustration/DocumentModel/ObjectLayer.h"
#include "AddIns/Illustration/GraphOperators/FillWarpOperator.h"
#include "AddIns/Illustration/GraphOperators/ProxyOperator.h"
#include "AddIns/Illustration/GraphOperators/TransformWarpOperator.h"
#include "AddIns/Illustration/GraphOperators/WarpEngine.h"
#include "RasterEngine/ImageGraph/WarpSolvers.h"

namespace epIllustration {

namespace {

// Role names for the four sides in order, interned once on the first call so that the returned
// references stay valid. The index is not checked and has to be 0 to 3.
const krString::ConstantCString& splineRole(int which)
{
    static const krString::ConstantCString names[4] = {
        krString::intern("RoleWarp_Spline12"), krString::intern("RoleWarp_Spline23"),
        krString::intern("RoleWarp_Spline34"), krString::intern("RoleWarp_Spline41")};
    return names[which];
}

const krString::ConstantCString& biasRole()
{
    static const krString::ConstantCString name = krString::intern("RoleWarp_BiasUV");
    return name;
}

epDC::Role firstOf(const krString::ConstantCString& name) { return epDC::Role(name, 0, true); }

// Sets or, for null, unwires the role's single input.
void wireInput(TransformWarpOperator* op, const krString::ConstantCString& name, epKernel::Entity* entity)
{
    if (entity)
        op->setInput(firstOf(name), entity);
    else if (op->getNumInputs(name) > 0)
        op->removeInput(firstOf(name));
}

}  // namespace

// Puts the operator between the layer's rasterized image and its proxy: rasterized image,
// operator, new output image, proxy input. Gives null unless the layer is an ObjectLayer that
// already has a rasterized image.
TransformWarpOperator* componentLayerStartWarp(LayerGroupItem* layer, WarpEngine* engine, const ilTile& sample)
{
    auto* object = dynamic_cast<ObjectLayer*>(layer);
    Image* rasterized = object ? object->getRasterizedImg() : nullptr;
    if (!rasterized)
        return nullptr;
    kr::Reference<WarpEngine> held(engine);
    if (held.isNull()) {
        // Without an engine from the caller, a fresh one is framed on the sample and its splines
        // start at offset 0, 0.
        held = new WarpEngine;
        held->setSampleRect(::Rect8f(sample));
        held->initSplinesWithSampleRect(0, 0);
    }
    kr::Reference<TransformWarpOperator> op = TransformWarpOperator::create(layer, 6);
    kr::Reference<Image> shown = Image::create(layer, 6);
    if (op.isNull() || shown.isNull())
        return nullptr;
    op->setName(memberKeyName(names::transformWarpOp()), -1);
    op->setWarpEngine(held.get());
    kr::TempReference<ilWQMImage> pixels = rasterized->getWQMImage(false);
    // The channel count comes from the pixels when there are some, otherwise from the image's own
    // record.
    shown->setNumChannel(pixels.isNull() ? rasterized->getNumChannel() : pixels->getNumChans());
    op->setInput(firstOf(names::roleInputImage()), rasterized);
    op->setOutput(firstOf(names::roleOutputImage()), shown.get());
    if (auto* asLayer = dynamic_cast<Layer*>(layer))
        if (ProxyOperator* proxy = asLayer->getProxyOperator())
            proxy->setInput(firstOf(names::roleInputImage()), shown.get());
    return op.get();
}

// Undoes componentLayerStartWarp: unwires both ends, drops the output image and points the proxy
// back at the unwarped raster.
bool componentLayerRemoveWarp(LayerGroupItem* layer, TransformWarpOperator* op)
{
    if (!layer || !op)
        return false;
    // Holds the operator until the function returns, since it is still used after its links are
    // cut and may be released by removeEntity.
    kr::Reference<TransformWarpOperator> keep(op);
    op->setWarpEngine(nullptr);
    // Fetched before removeOutput, because the output image is found through that very link.
    epKernel::Entity* shown = op->getOutputEntity(firstOf(names::roleOutputImage()));
    op->removeInput(firstOf(names::roleInputImage()));
    op->removeOutput(firstOf(names::roleOutputImage()));
    // An image that belongs to another group is left where it is.
    if (shown && shown->getMembership() == layer)
        layer->removeEntity(shown);
    auto* object = dynamic_cast<ObjectLayer*>(layer);
    if (ProxyOperator* proxy = object ? object->getProxyOperator() : nullptr)
        proxy->setInput(firstOf(names::roleInputImage()), object->getRasterizedImg());
    if (op->getMembership() == layer)
        layer->removeEntity(op);
    return true;
}

bool warpOperatorPlace(TransformWarpOperator* op, const krLinear::Point2& p)
{
    WarpEngine* engine = op ? op->getWarpEngine() : nullptr;
    if (!engine)
        return false;
    // The casts cut toward zero, so 12.9 gives 12 and -0.5 gives 0.
    engine->initSplinesWithSampleRect(static_cast<int>(p[0]), static_cast<int>(p[1]));
    // init takes the sample again from the input before the change is announced, so the next
    // evaluation draws from fresh pixels.
    op->init();
    op->warpEngineIsDirty();
    return true;
}

// Moves the engine by whole pixels. The sample rectangle's pixels are not read again here, unlike
// in warpOperatorPlace and warpOperatorRefresh.
bool warpOperatorTranslate(TransformWarpOperator* op, int dx, int dy)
{
    WarpEngine* engine = op ? op->getWarpEngine() : nullptr;
    if (!engine)
        return false;
    engine->translate(dx, dy);
    op->warpEngineIsDirty();
    return true;
}

bool warpOperatorRefresh(TransformWarpOperator* op, const ilTile& sample)
{
    WarpEngine* engine = op ? op->getWarpEngine() : nullptr;
    if (!engine)
        return false;
    // The engine gets the new rectangle first, because init sizes the sample image by the engine's
    // sample rectangle.
    engine->updateSampleRect(::Rect8f(sample));
    op->init();
    op->warpEngineIsDirty();
    return true;
}

bool warpOperatorHasValidBound(TransformWarpOperator* op)
{
    WarpEngine* engine = op ? op->getWarpEngine() : nullptr;
    return engine && engine->isValidBound();
}

bool warpOperatorBoundTile(TransformWarpOperator* op, ilTile& bound)
{
    WarpEngine* engine = op ? op->getWarpEngine() : nullptr;
    if (!engine)
        return false;
    bound = engine->getBoundTile();
    return true;
}

// Entry i of the array goes to splineRole(i). A null entry, or a null bias, unwires that role, so
// a call replaces the whole set of five inputs.
bool warpOperatorSetWarpInputs(TransformWarpOperator* op, epCommonModel::NurbsCurve* const splines[4],
                               epCommonModel::Geometry* bias)
{
    if (!op || !splines)
        return false;
    for (int i = 0; i < 4; ++i)
        wireInput(op, splineRole(i), splines[i]);
    wireInput(op, biasRole(), bias);
    return true;
}

bool warpOperatorSetOutputRect(TransformWarpOperator* op, const ilTile& rect, double zoom)
{
    // Written as !(zoom > 0.0) so that a NaN zoom is refused along with zero and negative ones.
    if (!op || rect.nx <= 0 || rect.ny <= 0 || !(zoom > 0.0))
        return false;
    op->setOutputImageRectAndZoomFactor(IntRect(rect.x, rect.y, rect.nx, rect.ny), zoom);
    return true;
}

bool warpOperatorSetTransient(TransformWarpOperator* op)
{
    if (!op)
        return false;
    op->setTransient(true);
    return true;
}

// Refuses sizes below 1 and leaves the old ones in place. Both setters just store their values, so
// the caller has to cause the next evaluation itself.
bool warpOperatorSetLanczos(TransformWarpOperator* op, int a, int b, int boxA, int boxB)
{
    if (!op || a < 1 || b < 1 || boxA < 1 || boxB < 1)
        return false;
    op->setLanczosFilterSize(a, b);
    op->setBoxShrink(boxA, boxB);
    return true;
}

Image* warpOperatorOutputImage(TransformWarpOperator* op)
{
    return op ? Image::getAsImage(op->getOutputEntity(firstOf(names::roleOutputImage()))) : nullptr;
}

bool isFillWarpOperator(epKernel::Entity* entity) { return FillWarpOperator::getAsFillWarpOperator(entity) != nullptr; }

}  // namespace epIllustration
