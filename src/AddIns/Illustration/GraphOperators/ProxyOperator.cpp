/*
 * Brings damaged areas of a full-resolution input image to the zoom of the output image. Control
 * passes through two steps that share m_pairs: computeTile turns the input damage into pairs of
 * matching input and output areas, and compute then fills each output area from its input area. At
 * zoom 1 the pixels are copied; otherwise a PolygonShader draws the area as two triangles, in
 * strips when it is large. computeTile must run before compute, which works from whatever pairs
 * the last call left.
 */
#include "AddIns/Illustration/GraphOperators/ProxyOperator.h"

#include "AddIns/DesignCapture/Graph/DCEntityPattern.h"
#include "AddIns/Illustration/DocumentModel/Image.h"
#include "AddIns/Illustration/GraphOperators/PolygonShader.h"
#include "Base/Utility/ThreadedTask.h"
#include "Kernel/DataModel/Creator.h"
#include "Kernel/DataModel/EntityType.h"
#include "RasterEngine/PagedImages/ilKRTiledImage.h"

namespace epIllustration {

namespace {

// Returned by reference because registration fills it in; until then it is null.
kr::Reference<epKernel::EntityType>& proxyTypeRef()
{
    static kr::Reference<epKernel::EntityType> t;
    return t;
}

}  // namespace

ProxyOperator::ProxyOperator() = default;

ProxyOperator::ProxyOperator(epKernel::IPFContext& context) : LayerProcessingOperator(context) {}

ProxyOperator::~ProxyOperator() = default;

bool ProxyOperator::registerType(epKernel::AddIn* addIn)
{
    // Static because registration is handed its address and may use it after this function
    // returns.
    static epKernel::Creator<ProxyOperator> creator;
    // Registered under the illustration operator, although it is a layer
    // processing operator in code.
    if (!epDC::dcRegisterEntityType(proxyTypeRef(), "epIllustration::ProxyOperator", addIn,
                                    "epIllustration::IllustrationOperator", &creator))
        return false;
    epKernel::MemberDescHelper::registerEntitySchema(1, epKernel::eSchemaVersion1, epKernel::eSchemaWritten,
                                                     proxyTypeRef().get(), true);
    return true;
}

const epKernel::EntityType& ProxyOperator::type()
{
    // Before registration there is no type of its own, so the base type stands in and the returned
    // reference stays valid.
    return proxyTypeRef().isNull() ? LayerProcessingOperator::type() : *proxyTypeRef();
}

const epKernel::EntityType& ProxyOperator::getType() const { return type(); }

ProxyOperator* ProxyOperator::getAsProxyOperator(epKernel::Entity* entity)
{
    return dynamic_cast<ProxyOperator*>(entity);
}

kr::Reference<ProxyOperator> ProxyOperator::create(epKernel::Group* group, int flags)
{
    if (!group)
        return kr::Reference<ProxyOperator>();
    return epDC::dcCreateMember<ProxyOperator>(group, flags);
}

kr::Reference<epKernel::Entity> ProxyOperator::createEntity(epKernel::Group* group, int flags)
{
    return kr::Reference<epKernel::Entity>(create(group, flags).get());
}

void ProxyOperator::txnModify() { canDoModification(true); }

void ProxyOperator::deepCopy(epKernel::CloneContext& context) { LayerProcessingOperator::deepCopy(context); }

kr::Reference<epKernel::Entity> ProxyOperator::clone(epKernel::CloneContext& context)
{
    return epDC::dcCloneEntity<ProxyOperator>(context, epDC::dcCloneOwner(context), &type());
}

// Ignores the requested output area and zoom: the input is always the whole canvas at zoom 1, and
// the reduction to the view happens in compute.
void ProxyOperator::computeInputImageRectAndZoomFactor(const IntRect&, const double&, IntRect& inRect,
                                                       double& inZoom) const
{
    int w = 0, h = 0;
    getCanvasSize(w, h);
    inRect = IntRect(0, 0, w, h);
    inZoom = 1.0;
}

void ProxyOperator::onInputImageRectChanged()
{
    Image* input = getInputImage();
    if (!input)
        return;
    // Old damage is dropped first, since the whole new rectangle is then marked and covers what
    // matters.
    input->resetDamageTile();
    const IntRect& r = getInputImageRect();
    const ilTileManager whole(ilTile(r.x, r.y, 0, r.width, r.height, 1));
    input->addDamageTile(whole, whole);
}

void ProxyOperator::computeTile(Image* input, Image* output)
{
    // Cleared ahead of the early return, so that a pass without damage leaves compute nothing to
    // repeat.
    m_pairs.clear();
    const ilTileManager damage = input->getExpandedDamageTile();
    const ilTile u = damage.getUnionTile();
    if (u.nx <= 0 || u.ny <= 0 || u.nz <= 0)
        return;
    ilTileManager grid;
    // The quick mode brackets the appends when there are several tiles; a single tile is appended
    // directly.
    const bool many = damage.getTiles().size() > 1;
    if (many)
        grid.startQuickComputeMode();
    // The tile is taken by value because expandTileToGrid changes it in place, and the damage list
    // must stay as it is.
    for (ilTile t : damage.getTiles()) {
        expandTileToGrid(t, 10);
        grid.appendTile(t);
    }
    if (many)
        grid.endQuickComputeMode(10);
    const double outZoom = getOutputImageZoomFactor();
    ilTile footprint;
    // The output tile is carried back into input space, so damage outside the visible area can be
    // cut away before it is converted.
    convertCoordinates(getOutputImageTileInOutputSpace(), footprint, eOutputImageSpace, eInputImageSpace, 1.0, outZoom);
    for (const ilTile& t : grid.getTiles()) {
        ilTile in(0, 0, 0, 0, 0, 1);
        if (!footprint.intersects(t, &in) || in.nx <= 0 || in.ny <= 0)
            continue;
        ilTile out;
        convertCoordinates(in, out, eInputImageSpace, eOutputImageSpace, 1.0, outZoom);
        m_pairs.push_back(kr::pair<ilTile, ilTile>(in, out));
        const ilTileManager changed(out);
        // Marks the matching output area as damaged too, so that users of the output image can see
        // what changed.
        output->addDamageTile(changed, changed);
    }
}

void ProxyOperator::compute(Image* input, Image* output)
{
    kr::TempReference<ilWQMImage> in = input->getWQMImage(false);
    kr::TempReference<ilWQMImage> out = output->getWQMImage(false);
    if (in.isNull() || out.isNull())
        return;
    const double zoom = getOutputImageZoomFactor();
    for (const kr::pair<ilTile, ilTile>& pq : m_pairs) {
        const ilTile& p = pq.first;
        const ilTile& q = pq.second;
        if (p.nx <= 0 || p.ny <= 0 || q.nx <= 0 || q.ny <= 0)
            continue;
        // At zoom 1 both areas have the same scale, so a direct copy avoids resampling.
        if (zoom == 1.0) {
            out->copyTile3D(q.x, q.y, 0, p.nx, p.ny, 1, in.get(), p.x, p.y, 0);
            continue;
        }
        // Above zoom 1 the shader magnifies; a plain copy would leave the
        // rest of the enlarged area empty.
        if (int64_t(p.nx) * p.ny <= kMaxScaledArea && int64_t(q.nx) * q.ny <= kMaxScaledArea) {
            // Both areas must be within the limit because either can be the larger one. An input
            // of 1000 by 1000 at zoom 3 becomes 9000000 output pixels and goes to scaleInParts
            // instead. The int64_t casts keep the products from overflowing.
            kr::TempReference<ilKRTiledImage> s = scaleImageTileDown(in.get(), p, q);
            out->copyTile3D(q.x, q.y, 0, q.nx, q.ny, 1, s.get(), q.x, q.y, 0);
        } else {
            scaleInParts(in.get(), p, q, out.get());
        }
    }
}

// Draws the input area p into a new image that covers q. The result keeps output coordinates,
// which is why callers copy from q.x, q.y and not from 0, 0. If init fails, the image is returned
// without anything drawn into it.
kr::TempReference<ilKRTiledImage> ProxyOperator::scaleImageTileDown(ilWQMImage* input, const ilTile& p,
                                                                    const ilTile& q)
{
    const bool bilinear = m_dimensions.filterQuality() == 1;
    // One extra pixel on each side lets the bilinear filter blend across the border of p. An area
    // at 0, 0 of 100 by 100 becomes one at -1, -1 of 102 by 102.
    const ilTile area(p.x - 1, p.y - 1, 0, p.nx + 2, p.ny + 2, 1);
    const bool colour = input->getNumChans() == 4;
    kr::TempReference<ilKRTiledImage> result(new ilKRTiledImage(q, colour ? NullPixel : NullMaskPixel));
    kr::TempReference<ilKRTiledImage> source(new ilKRTiledImage(input, area));
    kr::Reference<PolygonShader> shader(new PolygonShader());
    if (!shader->init(kr::TempReference<ilImage>(source.get()), area, kr::TempReference<ilImage>(result.get()), q))
        return result;
    // The corners lie on pixel edges, not centres, so p is stretched exactly over q. When 200
    // input pixels map to 100 output pixels, the centre of the first output pixel, 0.5, reads 1.0
    // pixel into p.
    const PolygonShader::Vertex c1(q.x, q.y, 1.0, p.x, p.y);
    const PolygonShader::Vertex c2(double(q.x) + q.nx, q.y, 1.0, double(p.x) + p.nx, p.y);
    const PolygonShader::Vertex c3(double(q.x) + q.nx, double(q.y) + q.ny, 1.0, double(p.x) + p.nx,
                                   double(p.y) + p.ny);
    const PolygonShader::Vertex c4(q.x, double(q.y) + q.ny, 1.0, p.x, double(p.y) + p.ny);
    // Texture coordinates are given in source pixels, hence false for normalised ones.
    shader->beginDraw(0, 0, false,
                      createResampleFilter(bilinear ? eBilinearFilter : eNearestFilter, ResampleFilter::eClampToEdge));
    krUtil::ThreadedTaskQueue& queue = krUtil::ThreadedTaskQueue::get();
    queue.acquire();
    queue.submit(new PolygonShader::DrawSingleTriangleTask(shader.get(), c1, c2, c3));
    queue.submit(new PolygonShader::DrawSingleTriangleTask(shader.get(), c1, c3, c4));
    // Both tasks point at this shader and write through its buffers, so they must finish before
    // endDraw releases them.
    queue.wait();
    queue.release();
    shader->endDraw();
    return result;
}

void ProxyOperator::scaleInParts(ilWQMImage* input, const ilTile& p, const ilTile& q, ilImage* output)
{
    // Input rows per output row. A strip is sized to read about 400 input rows: 8000 rows reduced
    // to 2000 give r = 4 and strips of 100 output rows. q.ny must not be zero, which compute has
    // checked.
    const float r = float(p.ny) / float(q.ny);
    int32_t step = int32_t(400.0f / r);
    step = step > q.ny ? q.ny : step;
    // A strip holds at least one output row, however strong the reduction.
    step = step < 1 ? 1 : step;
    for (int32_t c = 0; c < q.ny; c += step) {
        // The last strip takes just the rows that remain.
        const int32_t h = (c + step < q.ny ? c + step : q.ny) - c;
        const ilTile outStrip(q.x, q.y + c, 0, q.nx, h, 1);
        // The start is counted from the top of p for every strip, so rounding errors do not add
        // up. With r = 3 and a step of 133, the second strip starts at input row 399.
        const ilTile inStrip(p.x, p.y + int32_t(float(c) * r), 0, p.nx, int32_t(float(h) * r + 0.5f), 1);
        if (inStrip.ny <= 0)
            continue;
        // The border added in scaleImageTileDown reaches into the neighbouring strips, so bilinear
        // rows at a seam blend with real input.
        kr::TempReference<ilKRTiledImage> s = scaleImageTileDown(input, inStrip, outStrip);
        output->copyTile3D(outStrip.x, outStrip.y, 0, outStrip.nx, outStrip.ny, 1, s.get(), outStrip.x, outStrip.y, 0);
    }
}

}  // namespace epIllustration
