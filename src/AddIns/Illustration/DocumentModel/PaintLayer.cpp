/*
 * Implements the layer that holds painted pixels: its registration and creation, its one named
 * paint image, and the edits made to that image. The image feeds an operator chain, and edits
 * report damage tiles so that the chain redraws just what changed. Edits that overwrite pixels
 * call transactWQMImage first, since undo needs the old content. An interactive transformation
 * puts a warp operator between the paint image and the proxy, which leaves the stored pixels
 * alone; applyTransform or bakeTransform writes the result into them, and endTransformation
 * restores the direct link.
 */
#include "AddIns/Illustration/DocumentModel/PaintLayer.h"

#include <algorithm>
#include <cmath>

#include "AddIns/Illustration/BrushesAndPresets/IllustrationValueTypes.h"
#include "AddIns/Illustration/DocumentModel/IllustrationAddIn.h"
#include "AddIns/Illustration/DocumentModel/IllustrationNames.h"
#include "AddIns/Illustration/DocumentModel/IllustrationPending.h"
#include "AddIns/Illustration/DocumentModel/Illustration.h"
#include "AddIns/Illustration/DocumentModel/Image.h"
#include "AddIns/Illustration/EffectFilters/EffectOperator.h"
#include "AddIns/Illustration/GraphOperators/PolygonShader.h"
#include "AddIns/Illustration/GraphOperators/ProxyOperator.h"
#include "AddIns/Illustration/GraphOperators/TransformWarpOperator.h"
#include "AddIns/Illustration/GraphOperators/WarpEngine.h"
#include "AddIns/Illustration/RasterPaint/ResampleFilter.h"
#include "Base/Linear/Matrix2.h"
#include "Base/Utility/Intern.h"
#include "Kernel/DataModel/CloneContext.h"
#include "Kernel/DataModel/Creator.h"
#include "Kernel/DataModel/EntityType.h"
#include "Kernel/DataModel/GroupType.h"
#include "Kernel/ExtensionSystem/AddIn.h"
#include "Kernel/Transactions/TxnHelpers.h"
#include "RasterEngine/BrushEngine/PaintOps.h"
#include "RasterEngine/ImageGraph/ilTileManager.h"
#include "RasterEngine/PagedImages/ilKRTiledImage.h"
#include "RasterEngine/PagedImages/ilSmartImage.h"

namespace epIllustration {

namespace {

// Empty until registerType fills it, and built on first use, so it does not depend on the order in
// which other statics are set up.
kr::Reference<epKernel::EntityType>& paintTypeRef()
{
    static kr::Reference<epKernel::EntityType> t;
    return t;
}

LocalisedText& maskPaintName()
{
    static LocalisedText t("lclzMaskPaintLayerDisplayBaseName", u"Mask Paint");
    return t;
}

LocalisedText& paintName()
{
    static LocalisedText t("lclzPaintLayerDisplayBaseName", u"Paint");
    return t;
}

bool positive(const ilTile& t) { return t.nx > 0 && t.ny > 0 && t.nz > 0; }

// The first slot of a named role, which is the one the warp operator and the proxy are wired
// through.
epDC::Role firstOf(const krString::ConstantCString& name) { return epDC::Role(name, 0, true); }

// Multiplies the pixels by the alpha of `mask` over `area`.
void blendMask(kr::TempReference<ilWQMImage> pixels, kr::TempReference<ilWQMImage> mask, const ilTile& area,
               BlendFactor destination)
{
    kr::Reference<PaintOps> painter(new PaintOps(kr::TempReference<ilImage>(pixels.get()), 1));
    // A source factor of zero adds nothing of the mask's own colour, so the pixels are just
    // scaled. At a mask alpha of 0.25, BlendSrcAlpha keeps 0.25 of a pixel and
    // BlendOneMinusSrcAlpha keeps 0.75: the first keeps what the mask covers, the second what it
    // leaves out.
    painter->blend_func(BlendState::BlendZero, destination);
    painter->rect_copy(area.x, area.y, area.nx, area.ny, kr::TempReference<ilImage>(mask.get()), area.x, area.y,
                       nullptr, 1.0f, 1.0f);
}

}  // namespace

// What the folder code asks of paint layers before it knows the class.
kr::Reference<LayerGroupItem> paintLayerCreate(epKernel::Document* document, int32_t channelMode, int flags)
{
    return kr::Reference<LayerGroupItem>(PaintLayer::create(document, channelMode, flags).get());
}

Image* paintLayerImage(LayerGroupItem* item)
{
    PaintLayer* layer = PaintLayer::getAsPaintLayer(item);
    return layer ? layer->getPaintImg() : nullptr;
}

kr::Reference<epKernel::ITxnState> PaintLayer::PaintLayerTxnState::create()
{
    return kr::Reference<epKernel::ITxnState>(new PaintLayerTxnState());
}

PaintLayer::PaintLayerTxnState::~PaintLayerTxnState() = default;

// A layer made this way is not set transactable here: create does so when its flags ask for it,
// and clone once the content is copied. The restoring constructor below does it at once.
PaintLayer::PaintLayer() { defineTxnStateCreator(&PaintLayerTxnState::create); }

PaintLayer::PaintLayer(epKernel::IPFContext& context) : Layer(context)
{
    defineTxnStateCreator(&PaintLayerTxnState::create);
    setTransactable(true);
}

PaintLayer::~PaintLayer() = default;

bool PaintLayer::registerType(epKernel::AddIn* addIn)
{
    maskPaintName().fill();
    paintName().fill();
    // Static because the registered type is given its address, which has to stay valid after this
    // call.
    static epKernel::SummaryCreator<PaintLayer> creator;
    kr::Reference<epKernel::EntityType> made(epKernel::GroupType::create("PaintLayer", addIn, "Layer", &creator).get());
    const bool registered = epKernel::TypeRegistry::get()->registerType(kr::Reference<epKernel::Type>(made.get()));
    // If a type is already held, a failed registration keeps it. On a first attempt the new type
    // is stored even though false is answered, so type() still has something to give.
    if (!registered && !paintTypeRef().isNull())
        return false;
    paintTypeRef() = made;
    epKernel::MemberDescHelper::registerEntitySchema(1, epKernel::eSchemaVersion1, epKernel::eSchemaWritten,
                                                     made.get(), true);
    return registered;
}

// Before registration this falls back to the base layer's type, so the reference is valid at any
// time.
const epKernel::EntityType& PaintLayer::type() { return paintTypeRef().isNull() ? Layer::type() : *paintTypeRef(); }

const epKernel::EntityType& PaintLayer::getType() const { return type(); }

PaintLayer* PaintLayer::getAsPaintLayer(epKernel::Entity* entity) { return dynamic_cast<PaintLayer*>(entity); }

PaintLayer* PaintLayer::getPaintLayer(epKernel::Instance* instance)
{
    return instance ? getAsPaintLayer(instance->getGroupIfBound()) : nullptr;
}

// Null when the owner does not allow paint layers; a null owner is accepted and gives a layer in
// no document. Bit 2 of flags makes the layer transactable.
kr::Reference<PaintLayer> PaintLayer::create(epKernel::Document* owner, int32_t channelMode, int flags)
{
    if (owner && !owner->isAllowed(type()))
        return kr::Reference<PaintLayer>();
    kr::Reference<PaintLayer> made(new PaintLayer());
    if (owner)
        owner->addEntity(kr::Reference<epKernel::Entity>(made.get()), true);
    // Must come before createOperatorChain, which reads the mode to choose the image's channel
    // count.
    made->setChannelMode(channelMode);
    if (flags & 2)
        made->setTransactable(true);
    made->notifyEntityCreated();
    made->createOperatorChain(nullptr);
    return made;
}

kr::Reference<PaintLayer> PaintLayer::create(Illustration* owner, int32_t channelMode, int flags)
{
    return create(static_cast<epKernel::Document*>(owner), channelMode, flags);
}

// The group is not used: the layer is created without an owner, and adding it to one is left to
// the caller.
kr::Reference<epKernel::Entity> PaintLayer::createEntity(epKernel::Group*, int flags)
{
    return kr::Reference<epKernel::Entity>(create(static_cast<epKernel::Document*>(nullptr), 1, flags).get());
}

Image* PaintLayer::createOperatorChain(Image*)
{
    kr::Reference<Image> image = Image::create(this, 6);
    if (image.isNull())
        return nullptr;
    m_paintImage = image.get();
    // A mask layer stores one channel, and this is set before the image gets any pixels.
    if (getChannelMode() == eChannelModeMask)
        image->setNumChannel(1);
    // getPaintImg looks the image up by this name, so the name has to be set before the base class
    // is handed the image below.
    image->setName(memberKeyName(names::paintImg()), -1);
    image->setNeedPersistWQMImage(true);
    return Layer::createOperatorChain(getPaintImg());
}

// Looks the image up by its member name on each call and does not use m_paintImage. Null when the
// layer has no such member, which the callers test for.
Image* PaintLayer::getPaintImg() const
{
    return Image::getAsImage(getEntity(epKernel::EntityKey(memberKeyName(names::paintImg()))));
}

krString::IString PaintLayer::getDisplayBaseName() const
{
    return const_cast<PaintLayer*>(this)->isFrisketLayer() ? maskPaintName().text() : paintName().text();
}

void PaintLayer::deepCopy(epKernel::CloneContext& context) { Layer::deepCopy(context); }

kr::Reference<epKernel::Entity> PaintLayer::clone(epKernel::CloneContext& context)
{
    auto* owner = dynamic_cast<epKernel::Group*>(context.getOwner());
    if (owner && !owner->isAllowed(type()))
        return kr::Reference<epKernel::Entity>();
    kr::Reference<PaintLayer> copy(new PaintLayer());
    // Transactions stay off while the content is copied, so that filling the new layer is not
    // recorded as a series of edits. They are switched on before the layer is announced.
    copy->setTransactable(false);
    copy->deepCopy(context);
    copy->setTransactable(true);
    copy->notifyEntityCreated();
    return kr::Reference<epKernel::Entity>(copy.get());
}

void PaintLayer::doPostRestoreUpdate()
{
    Layer::doPostRestoreUpdate();
    Image* image = getPaintImg();
    int width = 0, height = 0;
    // Restored pixels arrive without damage, so the whole canvas is marked for redrawing. This is
    // skipped when no pixels are stored or the canvas size is not known.
    if (image && image->rasterImage() &&
        illustrationCanvasSizeOf(Illustration::getAsIllustration(getDocument()), width, height))
        image->addDamageTile(ilTileManager(ilTile(0, 0, 0, width, height, 1)));
}

kr::TempReference<ilImage> PaintLayer::getPreview(int width, int height) const
{
    return generatePreview(getPaintImg(), width, height);
}

void PaintLayer::setVisibility(bool visible)
{
    // An unchanged value normally needs no work. During undo or redo the value may already have
    // been put back, so comparing proves nothing and the redraw must still happen.
    if (visible == getVisibility() && !epKernel::TxnHelper::instance().isUndoingRedoing())
        return;
    Layer::setVisibility(visible);
    // The visible pixels do not change, but the picture does wherever they lie, so their full
    // bounds are damaged.
    Image* image = getPaintImg();
    if (image && image->rasterImage())
        image->addDamageTile(ilTileManager(image->rasterImage()->getBounds()));
}

// Asks the image to shrink its extent to what is really painted. Without that, bounds left over
// from erased strokes would make a blank layer look filled. Though const, this can change the
// bounds of the stored image.
kr::TempReference<ilWQMImage> PaintLayer::shrunkPixels() const
{
    Image* image = getPaintImg();
    kr::TempReference<ilWQMImage> pixels = image ? image->getWQMImage(false) : kr::TempReference<ilWQMImage>();
    if (auto* smart = dynamic_cast<ilSmartImage*>(pixels.get()))
        smart->ForceShrinkAttempt(true);
    return pixels;
}

bool PaintLayer::isEmpty()
{
    kr::TempReference<ilWQMImage> pixels = shrunkPixels();
    if (pixels.isNull())
        return true;
    const ilTile bounds = pixels->getBounds();
    return bounds.nx == 0 || bounds.ny == 0;
}

// A layer without pixels answers a tile of zero width and height, which callers can test like any
// other.
ilTile PaintLayer::getBoundaryTile(bool)
{
    kr::TempReference<ilWQMImage> pixels = shrunkPixels();
    return pixels.isNull() ? ilTile(0, 0, 0, 0, 0, 1) : pixels->getBounds();
}

void PaintLayer::damageCurrentTile(bool alsoEffectOutput)
{
    Image* image = getPaintImg();
    if (!image)
        return;
    // The pixels as they are stored: a damage is no edit, so it neither
    // shrinks them nor makes blank ones for a layer never painted, which
    // would change what the document saves outside any undo step.
    ilWQMImage* pixels = image->rasterImage();
    // Pixels that are not in memory but have an object proxy are fetched; without a proxy there is
    // nothing to damage.
    if (!pixels && image->getObjectProxy())
        pixels = image->getWQMImage(true).get();
    if (!pixels)
        return;
    ilTileManager tiles(pixels->getBounds());
    if (alsoEffectOutput)
        if (Image* effect = getEffectOutputImg(); effect && effect->rasterImage())
            tiles.appendTile(effect->rasterImage()->getBounds());
    image->addDamageTile(tiles);
}

namespace {

// The whole-pixel shift a matrix that only translates makes; false for any
// other matrix.
bool paintLayerWholePixelShift(const krLinear::AffineMatrix2& m, int& dx, int& dy)
{
    // The first four values are the linear part and the last two the shift. The comparison is
    // exact on purpose: the slightest scale or turn needs resampling.
    double e[6];
    m.get(e);
    if (e[0] != 1.0 || e[1] != 0.0 || e[2] != 0.0 || e[3] != 1.0)
        return false;
    // Written as a negated less-than so that NaN is refused too, and the limit keeps the casts
    // below within an int. A shift of (3.0, -2.0) passes as 3 and -2; (3.5, 0) does not and is
    // resampled.
    if (!(std::fabs(e[4]) < 1073741824.0) || !(std::fabs(e[5]) < 1073741824.0) || e[4] != std::trunc(e[4]) ||
        e[5] != std::trunc(e[5]))
        return false;
    dx = static_cast<int>(e[4]);
    dy = static_cast<int>(e[5]);
    return true;
}

}  // namespace

void PaintLayer::transform(const krLinear::AffineMatrix2& m)
{
    Image* image = getPaintImg();
    // isEmpty also shrinks the image, so the transform works on tight bounds.
    if (!image || isEmpty())
        return;
    // Undo needs the pixels as they were.
    image->transactWQMImage();
    ilTileManager damage;
    // Resampling a whole-pixel move trims the edges, so the anchored resize
    // and its undo would not give the pixels back: such a move shifts them.
    int dx = 0, dy = 0;
    const bool moved = paintLayerWholePixelShift(m, dx, dy)
                           ? imageUtilityImageTranslate(image->getWQMImage(false), dx, dy, damage)
                           : imageUtilityImageTransform(image->getWQMImage(true), m, damage);
    if (moved)
        image->addDamageTile(damage);
}

void PaintLayer::translate(int dx, int dy)
{
    Image* image = getPaintImg();
    if (!image || isEmpty())
        return;
    image->transactWQMImage();
    ilTileManager damage;
    // Damage is reported just when the shift took place; the helper has then collected the tiles
    // it touched.
    if (imageUtilityImageTranslate(image->getWQMImage(false), dx, dy, damage))
        image->addDamageTile(damage);
}

// Keeps the pixels in proportion to the mask's alpha and erases the rest. It records nothing for
// undo itself, so a caller must have called transactWQMImage, as clear and applyMaskImage do.
bool PaintLayer::maskPixels(kr::TempReference<ilWQMImage> mask)
{
    Image* image = getPaintImg();
    kr::TempReference<ilWQMImage> pixels = image ? image->getWQMImage(false) : kr::TempReference<ilWQMImage>();
    if (pixels.isNull() || mask.isNull())
        return false;
    const ilTile bounds = pixels->getBounds();
    if (!positive(bounds))
        return false;
    blendMask(pixels, mask, bounds, BlendState::BlendSrcAlpha);
    image->addDamageTile(ilTileManager(bounds));
    return true;
}

// Without a mask everything goes. With one, the mask marks what stays: alpha 1 keeps a pixel and
// alpha 0 erases it. False when there was nothing to clear or the layer is in no illustration.
bool PaintLayer::clear(kr::TempReference<ilWQMImage> mask)
{
    Image* image = getPaintImg();
    if (!image || isEmpty() || !Illustration::getAsIllustration(getDocument())) {
        mask.release();
        return false;
    }
    kr::TempReference<ilWQMImage> full = image->getWQMImage(true);
    // Taken before the pixels go, since clearing can shrink the extent that is put back below.
    const ilTile before = full->getBounds();
    image->transactWQMImage();
    if (!mask.isNull())
        maskPixels(mask);
    else
        image->clearImage();
    if (auto* smart = dynamic_cast<ilSmartImage*>(full.get())) {
        // The stroke engine keeps painting into the old extent.
        smart->SetForcedBounds(before);
    }
    // Comes after the pixels have changed, so that the proxy is made from the cleared image.
    image->refreshProxyImage();
    mask.release();
    return true;
}

void PaintLayer::applyMaskImage(const kr::vector<kr::vector<LineSeg>>& lists)
{
    Image* image = getPaintImg();
    if (lists.empty() || !image || !image->rasterImage())
        return;
    kr::TempReference<ilSmartImage> mask(new ilSmartImage(NullMaskPixel));
    // Tested before the transaction, so a selection that gives no mask leaves neither a change nor
    // an undo step.
    if (!selectionMaskGenerateImage(mask, lists))
        return;
    // Undo needs the pixels as they were.
    image->transactWQMImage();
    maskPixels(kr::TempReference<ilWQMImage>(mask.get()));
}

// Cuts out a rectangle, turned or not, and lays it upright at the origin. The eight values are
// four corners as x, y pairs; if they do not form a rectangle the pixels stay as they are.
void PaintLayer::crop(const Rect8f& rect)
{
    Image* image = getPaintImg();
    kr::TempReference<ilWQMImage> pixels = image ? image->getWQMImage(false) : kr::TempReference<ilWQMImage>();
    if (pixels.isNull())
        return;
    const double px[4] = {rect.v[0], rect.v[2], rect.v[4], rect.v[6]};
    const double py[4] = {rect.v[1], rect.v[3], rect.v[5], rect.v[7]};
    struct V {
        double x, y;
    };
    // The sides run round the corners in the order 0, 3, 2, 1 and back to 0. So e0 is the width
    // and e1 the height of the result.
    const V e0{px[3] - px[0], py[3] - py[0]}, e1{px[2] - px[3], py[2] - py[3]};
    const V e2{px[1] - px[2], py[1] - py[2]}, e3{px[0] - px[1], py[0] - py[1]};
    auto dot = [](const V& a, const V& b) { return a.x * b.x + a.y * b.y; };
    auto len = [](const V& a) { return std::sqrt(a.x * a.x + a.y * a.y); };
    // Right angles within a tolerance relative to the sides: corners of a
    // rotated rectangle come as floats and miss an absolute 1e-8.
    auto square = [&](const V& a, const V& b) { return std::fabs(dot(a, b)) <= 1e-5 * len(a) * len(b); };
    // With sides of 100 and 50, the dot product may be off by up to 0.05. A side of zero length
    // passes this test and is caught by the size check below.
    if (!square(e0, e1) || !square(e2, e1) || !square(e3, e2) || !square(e3, e0))
        return;
    const double w = len(e0), h = len(e1);
    // Sizes are rounded up so that no part of a pixel is lost. A width of 100.4 gives 101 columns,
    // and the margin mx of 0.3 on either side centres the content.
    const int W = static_cast<int>(std::ceil(w)), H = static_cast<int>(std::ceil(h));
    if (W <= 0 || H <= 0)
        return;
    const double mx = (W - w) / 2.0, my = (H - h) / 2.0;
    // Rounded outwards to whole pixels, so the source area holds all four corners even when the
    // rectangle is turned.
    const double minX = std::floor(*std::min_element(px, px + 4)), maxX = std::ceil(*std::max_element(px, px + 4));
    const double minY = std::floor(*std::min_element(py, py + 4)), maxY = std::ceil(*std::max_element(py, py + 4));
    const ilTile sourceArea(static_cast<int>(minX), static_cast<int>(minY), 0, static_cast<int>(maxX - minX),
                            static_cast<int>(maxY - minY), 1);
    image->transactWQMImage();
    const int channels = pixels->getCsize();
    kr::TempReference<ilKRTiledImage> source(new ilKRTiledImage(pixels.get(), sourceArea));
    kr::TempReference<ilKRTiledImage> target(
        new ilKRTiledImage(ilTile(0, 0, 0, W, H, 1), channels == 1 ? NullMaskPixel : NullPixel));
    // A side along an axis, quarter turns included, needs no blending between pixels, so the
    // nearest one is taken and edges stay sharp. Any other angle is sampled bilinearly.
    const bool aligned = std::fabs(e0.x) < 1e-8 || std::fabs(e0.y) < 1e-8;
    kr::Reference<ResampleFilter> filter;
    if (aligned)
        filter = kr::Reference<ResampleFilter>(new NearestFilter(ResampleFilter::eClampToEdge));
    else
        filter = kr::Reference<ResampleFilter>(new BilinearFilter(ResampleFilter::eClampToEdge));
    kr::Reference<PolygonShader> shader(new PolygonShader());
    if (!shader->init(kr::TempReference<ilImage>(source.get()), sourceArea, kr::TempReference<ilImage>(target.get()),
                      ilTile(0, 0, 0, W, H, 1)))
        return;
    shader->beginDraw(0, 0, false, filter);
    using Vx = PolygonShader::Vertex;
    // Two triangles share the diagonal from corner 0 to corner 2. Corner 0 goes to the top left, 3
    // to the top right, 2 to the bottom right and 1 to the bottom left; each vertex pairs a target
    // position with the source position it samples.
    kr::vector<PolygonShader::CoordTriangle> triangles(2);
    triangles[0].v[0] = Vx(mx, my, 1.0, px[0], py[0]);
    triangles[0].v[1] = Vx(W - mx, my, 1.0, px[3], py[3]);
    triangles[0].v[2] = Vx(W - mx, H - my, 1.0, px[2], py[2]);
    triangles[1].v[0] = Vx(mx, my, 1.0, px[0], py[0]);
    triangles[1].v[1] = Vx(W - mx, H - my, 1.0, px[2], py[2]);
    triangles[1].v[2] = Vx(mx, H - my, 1.0, px[1], py[1]);
    shader->drawCoordTriangles(triangles);
    shader->endDraw();
    // The paint image is cleared just now, when the result is complete in its own image. Pixels
    // outside the rectangle must go before the result is laid at (0, 0).
    image->clearImage(static_cast<const ilTile*>(nullptr));
    image->copyImageFrom(kr::TempReference<ilWQMImage>(target.get()), ilTile(0, 0, 0, W, H, 1), 0, 0);
    image->addDamageTile(ilTileManager(ilTile(0, 0, 0, W, H, 1)));
}

void PaintLayer::bakeEffectFrom(LayerGroupItem* item)
{
    Image* image = getPaintImg();
    if (!image || !item)
        return;
    // Rendered into an image of its own, because the item may be this very layer and its pixels
    // are needed until the render is done.
    kr::TempReference<ilSmartImage> rendered(new ilSmartImage(NullPixel));
    item->forceImmediateFullResolutionRender(kr::TempReference<ilWQMImage>(rendered.get()));
    // The filters' effect is now in the rendered pixels; left active on this layer they would be
    // applied a second time. They are reset after the render, which still needs them.
    if (item == this)
        if (EffectOperator* effect = getEffectOperator())
            effect->resetAllFilters();
    image->transactWQMImage();
    image->clearImage(static_cast<const ilTile*>(nullptr));
    const ilTile area(0, 0, 0, rendered->getWidth(), rendered->getHeight(), 1);
    image->copyImageFrom(kr::TempReference<ilWQMImage>(rendered.get()), area, 0, 0);
    image->addDamageTile();
}

// ---- interactive transformation ----

TransformWarpOperator* PaintLayer::createWarpOperator(WarpEngine* engine)
{
    // A layer has one warp operator at a time, so one left from an earlier transformation is
    // removed first.
    if (TransformWarpOperator* old = transformWarpOperatorOf(this))
        removeEntity(old);
    kr::Reference<TransformWarpOperator> op = TransformWarpOperator::create(this, 6);
    if (op.isNull())
        return nullptr;
    op->setName(memberKeyName(names::transformWarpOp()), -1);
    op->setWarpEngine(engine);
    return op.get();
}

// Reroutes the chain from paint image to proxy into paint image, warp operator, shown image,
// proxy. The view then follows the warp while the painted pixels stay untouched. Null when the
// layer has no paint image or a part could not be made.
TransformWarpOperator* PaintLayer::startTransformation(WarpEngine* engine, bool)
{
    Image* paint = getPaintImg();
    if (!paint)
        return nullptr;
    TransformWarpOperator* op = createWarpOperator(engine);
    kr::Reference<Image> shown = Image::create(this, 6);
    if (!op || shown.isNull())
        return nullptr;
    kr::TempReference<ilWQMImage> pixels = paint->getWQMImage(false);
    // The shown image must match the stored pixels in channels; the image's own setting serves
    // when none are stored.
    shown->setNumChannel(pixels.isNull() ? paint->getNumChannel() : pixels->getNumChans());
    op->setInput(firstOf(names::roleInputImage()), paint);
    op->setOutput(firstOf(names::roleOutputImage()), shown.get());
    if (ProxyOperator* proxy = getProxyOperator())
        proxy->setInput(firstOf(names::roleInputImage()), shown.get());
    return op;
}

// Takes the warp operator out and links the proxy to the paint image again. It writes no pixels,
// so a result that should last has to be applied or baked before this call. False when no
// transformation was running.
bool PaintLayer::endTransformation()
{
    TransformWarpOperator* op = transformWarpOperatorOf(this);
    if (!op)
        return false;
    // Keeps the operator alive while its links are undone and until its membership has been
    // checked.
    kr::Reference<TransformWarpOperator> keep(op);
    epKernel::Entity* shown = op->getOutputEntity(firstOf(names::roleOutputImage()));
    if (shown && shown->getMembership() == this)
        removeEntity(shown);
    // Removing the shown image may already have dropped a link, so the slots are counted before
    // they are removed.
    if (op->getNumInputs(names::roleInputImage()) > 0)
        op->removeInput(firstOf(names::roleInputImage()));
    if (op->getNumOutputs(names::roleOutputImage()) > 0)
        op->removeOutput(firstOf(names::roleOutputImage()));
    if (ProxyOperator* proxy = getProxyOperator())
        proxy->setInput(firstOf(names::roleInputImage()), getPaintImg());
    if (op->getMembership() == this)
        removeEntity(op);
    return true;
}

// Warps the stored pixels themselves, from the engine's sample rectangle into its target bounds,
// with the quality set on the operator. A locked or hidden layer, counting the folders above it,
// is left alone.
void PaintLayer::applyTransform(TransformWarpOperator* op)
{
    Image* image = getPaintImg();
    WarpEngine* engine = op ? op->getWarpEngine() : nullptr;
    if (!image || !engine || isLockedInHierarchy(false) || !isVisibleInHierarchy(false))
        return;
    const ilTile sourceArea = engine->getSampleRect().GetBoundsTile();
    if (!positive(sourceArea))
        return;
    transact(1);
    image->transactWQMImage();
    Image* mask = op->getInputMaskImage();
    kr::TempReference<ilWQMImage> maskPixels = mask ? mask->getWQMImage(false) : kr::TempReference<ilWQMImage>();
    int lanczosX = 0, lanczosY = 0;
    op->getLanczosFilterSize(lanczosX, lanczosY);
    const ilTile target = engine->getBoundTile();
    if (target.nx <= 0 || target.ny <= 0)
        return;
    kr::TempReference<ilWQMImage> pixels = image->getWQMImage(false);
    if (pixels.isNull())
        return;
    // The warp is drawn into a blank image covering just the target bounds, so source and
    // destination can overlap without the result being read back as input.
    kr::TempReference<ilKRTiledImage> destination(new ilKRTiledImage(target, NullPixel));
    kr::TempReference<ilKRTiledImage> source(new ilKRTiledImage(pixels.get(), sourceArea));
    // Only the masked pixels move.
    if (!maskPixels.isNull())
        blendMask(kr::TempReference<ilWQMImage>(source.get()), maskPixels, sourceArea, BlendState::BlendSrcAlpha);
    kr::Reference<ResampleFilter> filter = createResampleFilter(op->getResampleQuality(), ResampleFilter::eClampToEdge);
    if (filter.isNull())
        return;
    filter->setFilterSize(lanczosX, lanczosY);
    kr::Reference<PolygonShader> shader(new PolygonShader());
    if (!shader->init(kr::TempReference<ilImage>(source.get()), sourceArea,
                      kr::TempReference<ilImage>(destination.get()), target))
        return;
    shader->beginDraw(0, 0, true, filter);
    engine->doWarp(shader.get());
    shader->endDraw();
    if (!maskPixels.isNull()) {
        // First the moved part is taken out of the old pixels, then the warped part is laid over
        // them. Where the mask's alpha is 0.25, a quarter of the pixel travels and three quarters
        // remain.
        blendMask(pixels, maskPixels, pixels->getBounds(), BlendState::BlendOneMinusSrcAlpha);
        kr::Reference<PaintOps> painter(new PaintOps(kr::TempReference<ilImage>(pixels.get()), 1));
        // Source over destination for premultiplied pixels: the warped part is added in full, and
        // what lies beneath shows through by one minus its alpha.
        painter->blend_func(BlendState::BlendOne, BlendState::BlendOneMinusSrcAlpha);
        painter->rect_copy(target.x, target.y, target.nx, target.ny, kr::TempReference<ilImage>(destination.get()),
                           target.x, target.y, nullptr, 1.0f, 1.0f);
    } else {
        // Without a mask the whole content moves, so the old pixels are dropped and the warped
        // ones stand alone.
        image->clearImage();
        image->copyImageFrom(kr::TempReference<ilWQMImage>(destination.get()), target, target.x, target.y);
    }
    // Both areas need redrawing: the one the pixels left and the one they now fill.
    ilTileManager damage(sourceArea);
    damage.appendTile(target);
    image->addDamageTile(damage);
    image->setDirtyPersistence(true);
    modified(epKernel::Entity::eShape);
}

// Unlike applyTransform, this lets the operator chain do the warp at full quality and copies the
// operator's output image into the paint image.
void PaintLayer::bakeTransform()
{
    TransformWarpOperator* op = transformWarpOperatorOf(this);
    Image* image = getPaintImg();
    if (!op || !image)
        return;
    transact(1);
    image->transactWQMImage();
    auto* shown = Image::getAsImage(op->getOutputEntity(firstOf(names::roleOutputImage())));
    if (!shown)
        return;
    const EResampleFilterType quality = op->getResampleQuality();
    // The final render uses bicubic sampling unless Lanczos was chosen. The user's setting is put
    // back right after it, so the change of quality lasts for this one render.
    if (quality != eLanczosFilter)
        op->setResampleQuality(eBicubicFilter);
    // Has to run before the paint image is cleared below, because that image is the operator's
    // input.
    forceImmediateRender(false, false);
    if (quality != eLanczosFilter)
        op->setResampleQuality(quality);
    // Taken before the clearing, as the old extent is needed for the damage at the end.
    const ilTile before = getBoundaryTile(false);
    // With an input mask the old pixels are kept, and the operator's output is copied over them.
    if (!op->getInputMaskImage())
        image->clearImage();
    kr::TempReference<ilWQMImage> warped = shown->getWQMImage(false);
    if (warped.isNull())
        return;
    const ilTile bounds = warped->getBounds();
    if (positive(bounds))
        image->copyImageFrom(warped, bounds, bounds.x, bounds.y);
    image->setDirtyPersistence(true);
    // The page redraws where the pixels were and where they went.
    ilTileManager damage(before);
    damage.appendTile(bounds);
    image->addDamageTile(damage);
}

}  // namespace epIllustration
