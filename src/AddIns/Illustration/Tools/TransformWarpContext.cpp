/*
 * Runs an interactive warp of the selected layers: four corners joined by four boundary curves,
 * plus a bias point, shape a warp engine that the layers' operators read. initialize chooses the
 * layers, the engine and the rest rectangle; doStart then creates the points and mask images in
 * the first layer's group and wires the signals. While the tool runs, a changed curve or bias is
 * passed to the engine, and imageModified notes that a bake is due. doEnd bakes first and only
 * then takes the wiring, images and points apart. Undo goes through the txn state, which swaps
 * values and calls txnModify to bring the engine into line.
 */
#include "AddIns/Illustration/Tools/TransformWarpContext.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "AddIns/CommonModel/Contexts/ConstrainedCurveContext.h"
#include "AddIns/CommonModel/Constraints/ConstrainedCurveOperator.h"
#include "AddIns/CommonModel/Core/Geometry.h"
#include "AddIns/CommonModel/Core/NurbsCurve.h"
#include "AddIns/DesignCapture/Graph/DCEvaluationContext.h"
#include "AddIns/Illustration/DocumentModel/Canvas.h"
#include "AddIns/Illustration/DocumentModel/IllustrationPending.h"
#include "AddIns/Illustration/DocumentModel/Image.h"
#include "AddIns/Illustration/DocumentModel/Layer.h"
#include "AddIns/Illustration/DocumentModel/LayerGroup.h"
#include "AddIns/Illustration/DocumentModel/LayerGroupItem.h"
#include "AddIns/Illustration/DocumentModel/MaskImage.h"
#include "AddIns/Illustration/DocumentModel/RootLayerGroup.h"
#include "AddIns/Illustration/GraphOperators/TransformWarpOperator.h"
#include "AddIns/Illustration/Tools/TransformContext.h"
#include "AddIns/Illustration/Tools/WarpEngineLink.h"
#include "AddIns/Illustration/VectorContent/VectorLayer.h"
#include "AddIns/Illustration/VectorUtilities/LayerUtilities.h"
#include "AddIns/Illustration/VectorUtilities/VectorLayerUtility.h"
#include "Base/Linear/Line.h"
#include "Base/Linear/Tolerance.h"
#include "Base/Utility/Intern.h"
#include "Kernel/DataModel/Entity.h"
#include "Kernel/Transactions/TxnHelpers.h"
#include "RasterEngine/PagedImages/ilSmartImage.h"

namespace epIllustration {

namespace {

// Boundary spline i runs from corner kSplineFrom[i] to corner kSplineTo[i].
constexpr int kSplineFrom[4] = {3, 0, 1, 2};
constexpr int kSplineTo[4] = {0, 1, 2, 3};

// The eight floats are four x, y pairs, so corner 2 is read from v[4] and v[5].
krLinear::Point2 warpRectCorner(const Rect8f& r, int i) { return krLinear::Point2(r.v[2 * i], r.v[2 * i + 1]); }

// p0 at the tile's origin, p1 up its height, p2 across, p3 along its width:
// the first side (p0 to p3) lies along the canvas x axis.
Rect8f warpRectOfTile(const ilTile& t)
{
    Rect8f r;
    const float x0 = float(t.x), y0 = float(t.y), x1 = float(t.x + t.nx), y1 = float(t.y + t.ny);
    // A tile at (10, 20) of size 30 by 40 gives p0 (10, 20), p1 (10, 60), p2 (40, 60) and p3 (40,
    // 20).
    const float v[8] = {x0, y0, x0, y1, x1, y1, x1, y0};
    for (int i = 0; i < 8; ++i)
        r.v[i] = v[i];
    return r;
}

double warpSideLength(const krLinear::Point2& a, const krLinear::Point2& b) { return std::hypot(b[0] - a[0], b[1] - a[1]); }

LayerGroupItem* warpItemOf(epKernel::Instance* i) { return i ? LayerGroupItem::getLayerGroupItem(i) : nullptr; }

bool warpIsComponent(epDC::DCGroup* group)
{
    const Layer* layer = dynamic_cast<const Layer*>(group);
    return layer && layer->isComponentLayer();
}

TransformWarpOperator* warpOperatorOf(epKernel::Instance* i)
{
    LayerGroupItem* item = warpItemOf(i);
    return item ? transformWarpOperatorOf(item) : nullptr;
}

TransformWarpOperator* warpOperatorOfGroup(epDC::DCGroup* group)
{
    auto* item = dynamic_cast<LayerGroupItem*>(group);
    return item ? transformWarpOperatorOf(item) : nullptr;
}

// Lanczos taps for one side: more for a stronger shrink, never more than
// the cap; a shrink the cap cannot follow is first box-filtered by a whole
// factor.
void warpSideFilter(double rate, int& taps, int& box)
{
    taps = 4;
    box = 1;
    const double r = std::fabs(rate);
    // Both tests are negated so that a NaN rate returns here too. Enlargements, an unchanged size
    // and a side collapsed to nearly nothing all keep 4 taps and no box.
    if (!(r < 1.0) || !(r >= 1e-9))
        return;
    // The smallest rate the tap cap can follow, found by solving 5 / r - 1 = cap for r. With a cap
    // of 19 it would be 5 / 20 = 0.25.
    const double least = 5.0 / (WarpBakeFilter::kMaxLanczosSize + 1);
    if (r < least)
        box = int(std::ceil(least / r));
    const double left = r * box;
    // The taps follow the shrink that is left after the box. A rate of 0.5 gives floor(10) - 1 = 9
    // taps. With a cap of 19, a rate of 0.1 is first boxed by ceil(0.25 / 0.1) = 3, which leaves
    // 0.3 and floor(16.67) - 1 = 15 taps.
    const double a = std::floor(5.0 / left) - 1.0;
    taps = a > WarpBakeFilter::kMaxLanczosSize ? WarpBakeFilter::kMaxLanczosSize : int(a);
    if (taps < 4)
        taps = 4;
}

// The bounds of what a valid mask holds, after shrinking its pages to it;
// false for a missing, disabled or empty mask.
bool warpMaskBounds(MaskImage* mask, ilTile& bounds)
{
    if (!mask || !mask->isValid())
        return false;
    kr::TempReference<ilWQMImage> raster = mask->getWQMImage(false);
    ilSmartImage* smart = raster.isNull() ? nullptr : ilSmartImage::As_ilSmartImage(raster.get());
    if (!smart)
        return false;
    smart->ForceShrinkAttempt(true);
    bounds = smart->getBounds();
    return bounds.nx > 0 && bounds.ny > 0;
}

// A one-channel image in the group: a copy of the source's pixels over the
// bounds, or, without bounds, the source's own pixels shared.
kr::Reference<Image> warpMaskImage(epDC::DCGroup* group, Image* source, const ilTile* bounds)
{
    kr::Reference<Image> made = Image::create(group, 6);
    if (made.isNull())
        return made;
    made->setNumChannel(1);
    if (bounds)
        made->copyImageFrom(source->getWQMImage(false), *bounds, bounds->x, bounds->y);
    else
        made->shareWQMImageWith(source, false);
    return made;
}

void warpEvaluateItem(LayerGroupItem* item)
{
    if (item)
        item->evaluate(item->getDCEvaluationContext(nullptr, nullptr));
}

}  // namespace

WarpBakeFilter WarpBakeFilter::fromRates(double rateA, double rateB)
{
    WarpBakeFilter f;
    warpSideFilter(rateA, f.lanczosA, f.boxA);
    warpSideFilter(rateB, f.lanczosB, f.boxB);
    f.highQuality = f.lanczosA > 4 || f.lanczosB > 4 || f.boxA > 1 || f.boxB > 1;
    return f;
}

// ---- undo state ----

kr::Reference<epKernel::ITxnState> TransformWarpContext::TransformWarpContextTxnState::create()
{
    return kr::Reference<epKernel::ITxnState>(new TransformWarpContextTxnState());
}

bool TransformWarpContext::TransformWarpContextTxnState::cache(void* object, ETxnStateType type)
{
    if (!TransactedObjectTxnState::cache(object, type))
        return false;
    // The object arrives as a void pointer, so it is cast to TransactedObject first and then down
    // to the context. Casting straight to the context would skip any pointer adjustment between
    // the two types.
    auto* c = static_cast<TransformWarpContext*>(static_cast<epKernel::TransactedObject*>(object));
    m_biasGlued = c->m_biasGlued;
    m_mappingMode = c->m_mappingMode;
    return true;
}

bool TransformWarpContext::TransformWarpContextTxnState::restore(void* object, ETxnStateStatus status,
                                                                 ETxnStateType type)
{
    if (!object)
        return false;
    // A status that needs no restore counts as success and leaves both the context and this state
    // untouched.
    if (!epKernel::needRestoreTxnState(status, type))
        return true;
    if (!TransactedObjectTxnState::restore(object, status, type))
        return false;
    auto* c = static_cast<TransformWarpContext*>(static_cast<epKernel::TransactedObject*>(object));
    // Swapping rather than copying leaves the replaced value in this state, so the same state
    // serves undo and then redo. If the context holds true and the state false, afterwards the
    // context holds false and the state true.
    std::swap(c->m_biasGlued, m_biasGlued);
    std::swap(c->m_mappingMode, m_mappingMode);
    // This must follow the swaps: txnModify compares the restored m_mappingMode with the engine's
    // mode and would see the old one if it ran earlier.
    c->txnModify();
    return true;
}

// ---- construction ----

TransformWarpContext::TransformWarpContext() : OperationContext(nullptr)
{
    // The boundary contexts exist from here until destruction, which is why the other methods use
    // them without a null check. Each watch carries its spline's index, so one callback type can
    // tell the four curves apart.
    for (int i = 0; i < 4; ++i) {
        m_boundaryContexts[i] = epCommonModel::ConstrainedCurveContext::create(this);
        m_curveWatch[i].owner = this;
        m_curveWatch[i].spline = i;
    }
    m_biasWatch.owner = this;
    m_transformContext = TransformContext::create(this);
    setStartSubTransaction(true);
    setHasEffectiveOperation(false, true);
    defineTxnStateCreator(&TransformWarpContextTxnState::create);
}

TransformWarpContext::~TransformWarpContext() { releaseEngine(); }

kr::Reference<TransformWarpContext> TransformWarpContext::create(epKernel::OperationContext* parent)
{
    kr::Reference<TransformWarpContext> made(new TransformWarpContext());
    made->setParent(parent);
    made->notifyContextCreated();
    return made;
}

krString::DynamicIString TransformWarpContext::getOperationName() const
{
    return krString::intern_dynamic(u"Transform Warp Operation");
}

bool TransformWarpContext::canTransform(Illustration* document) { return isSelectedLayersEditable(document); }

// Clearing the pointer makes a second call do nothing. Both initialize and the destructor rely on
// that, since either may run with no engine held.
void TransformWarpContext::releaseEngine()
{
    if (m_warpEngine)
        warpEngineRelease(m_warpEngine);
    m_warpEngine = nullptr;
}

TransformContext* TransformWarpContext::getTransformContext() const { return m_transformContext.get(); }

// ---- initialisation ----

void TransformWarpContext::initialize(epKernel::OccurrenceRoot* root, RootLayerGroup* rootGroup, bool resetEngine)
{
    m_layers.clear();
    m_group = nullptr;
    m_rootGroup = rootGroup;
    if (rootGroup) {
        // A copy of the selection, because folders are expanded in place and the root group's own
        // list must stay as it is. Layers that cannot be edited are filtered out afterwards, so
        // m_layers may end up empty even with a selection.
        LayerInstanceList selected = *rootGroup->getSelectedLayers();
        expandFolders(selected);
        filterInstances(selected, m_layers, &filterUneditableLayer);
    }
    m_frameAngle = 0.0;
    m_resampleQuality = 0;
    // Without a reset, an engine that is already held stays. The adoption and creation steps below
    // are then both passed over, and only the sample rectangle is read from it again.
    if (resetEngine) {
        releaseEngine();
        m_engineFromLayer = false;
    }
    // A lone component layer may already carry a warp. Its operator's engine is adopted, and
    // m_engineFromLayer tells initEntityValues to rebuild the corners and curves from it instead
    // of starting from the plain rectangle.
    if (m_layers.size() == 1 && !m_warpEngine) {
        const Layer* layer = Layer::getLayer(m_layers[0]);
        if (layer && layer->isComponentLayer())
            if (WarpEngine* engine = warpOperatorEngine(warpOperatorOf(m_layers[0]))) {
                m_warpEngine = engine;
                m_engineFromLayer = true;
            }
    }
    initBoundRect(root, rootGroup);
    if (!m_warpEngine) {
        // The rest rectangle has to be known by now: it is handed to the new engine and restLimit
        // also measures it, so initBoundRect runs before this.
        m_warpEngine = warpEngineCreate(m_restRect, restLimit(), m_sizeLimitEnabled);
        int32_t mode = m_mappingMode;
        if (warpEngineMappingMode(m_warpEngine, mode))
            m_mappingMode = mode;
    }
    // The engine's own sample rectangle, where it has one, wins over the bounds just measured. An
    // adopted engine was set up on its earlier rectangle, and the corners must refer to that one.
    Rect8f sample;
    if (warpEngineSampleRect(m_warpEngine, sample))
        m_restRect = sample;
    m_group = m_layers.empty() ? nullptr : warpItemOf(m_layers[0]);
    m_transformContext->initialize(m_group);
    // The midpoint of the diagonal from p0 to p2, which is the centre of a turned rectangle as
    // well. The pivot is set only after the engine has been asked for its own sample centre.
    krLinear::Point2 centre((warpRectCorner(m_restRect, 0)[0] + warpRectCorner(m_restRect, 2)[0]) / 2.0,
                            (warpRectCorner(m_restRect, 0)[1] + warpRectCorner(m_restRect, 2)[1]) / 2.0);
    warpEngineSampleCenter(m_warpEngine, centre);
    m_transformContext->setPivot(centre);
    for (auto& boundary : m_boundaryContexts)
        boundary->setOwnerGroup(m_group);
}

// Chooses the rest rectangle in order of preference: the selected geometries of a single vector
// layer, possibly turned; then the bounds of the selection mask; then the bounds of the layers.
// The first case returns early and is the one that sets m_frameAngle; the others leave it at the 0
// that initialize gave it.
void TransformWarpContext::initBoundRect(epKernel::OccurrenceRoot* root, RootLayerGroup* rootGroup)
{
    // Only a mask the warp reads frames it: a disabled one keeps its pixels
    // but cuts nothing, and a frame of its bounds would drop the rest of
    // the layer.
    ilTile bounds;
    const bool maskPresent = warpMaskBounds(rootGroup ? rootGroup->getMask() : nullptr, bounds);
    int selectedGeometries = 0;
    bool valid = false;
    if (getSingleVectorLayer()) {
        Rect8f rect;
        selectedGeometries = vectorLayerTransformSelectedGeometries(warpItemOf(m_layers[0]), root, rect, valid, m_axisAligned);
        if (selectedGeometries > 0 && valid) {
            m_restRect = rect;
            const krLinear::Point2 p0 = warpRectCorner(rect, 0), p3 = warpRectCorner(rect, 3);
            // The direction of the side from p0 to p3, in radians. With p0 at (0, 0) and p3 at
            // (10, 10) it is a quarter of pi. doStart passes it on as the transform context's rest
            // angle.
            m_frameAngle = double(std::atan2(float(p3[1] - p0[1]), float(p3[0] - p0[0])));
            return;
        }
    }
    // The texts of a vector layer are in the frame: they move with the rest
    // (that layer's bound leaves them out when asked with true).
    if (!maskPresent || selectedGeometries > 0)
        bounds = getMinBound(m_layers, false);
    // One pixel of margin on each side: a tile at (0, 0) of 100 by 50 becomes (-1, -1) of 102 by
    // 52, so the frame's corners are (-1, -1) and (101, 51).
    bounds = ilTile(bounds.x - 1, bounds.y - 1, bounds.nx + 2, bounds.ny + 2);
    m_restRect = warpRectOfTile(bounds);
}

// ---- start ----

bool TransformWarpContext::doStart()
{
    // Nothing editable was selected: there is no layer item to hold the
    // corners.
    if (!m_group || m_layers.empty())
        return false;
    // This comes first because the steps below use what it makes: the corner points are registered
    // with the transform context, the boundaries are started with their end points tied, and the
    // bias point is watched.
    constructEntities(m_group);
    if (warpIsComponent(m_group))
        if (TransformWarpOperator* op = warpOperatorOfGroup(m_group))
            warpOperatorInit(op);  // records the operator's state through the operator itself
    warpEngineStartInteraction(m_warpEngine, this);
    for (epCommonModel::Point3d* corner : m_corners)
        m_transformContext->registerGeometry(corner);
    for (auto& boundary : m_boundaryContexts) {
        boundary->m_pointAdded.connect(this, &TransformWarpContext::shapePointAdded);
        boundary->m_pointRemoved.connect(this, &TransformWarpContext::shapePointRemoved);
    }
    for (int i = 0; i < 4; ++i) {
        // The result curve is read only after start. The curve is remembered along with its
        // connection, so that doEnd disconnects from the very curve that was watched, whatever the
        // context returns by then.
        m_boundaryContexts[i]->setTransacting(false);
        m_boundaryContexts[i]->start(getOccurrenceRoot());
        m_watchedCurves[i] = m_boundaryContexts[i]->getResultCurve();
        if (m_watchedCurves[i])
            m_curveConnections[i] = m_watchedCurves[i]->getSignal().connect(&m_curveWatch[i], &Watch::onModified);
    }
    if (m_biasPoint)
        m_biasConnection = m_biasPoint->getSignal().connect(&m_biasWatch, &Watch::onModified);
    m_transformContext->setTransacting(false);
    m_transformContext->start(getOccurrenceRoot());
    // The operators take the boundaries' result curves as inputs, so this waits until the boundary
    // contexts have been started.
    connectInputs();
    for (epKernel::Instance* layer : m_layers)
        warpOperatorInit(warpOperatorOf(layer));
    // A new warp begins with the bias in the middle. The watch on the bias point is already
    // connected, so a change made here also reaches the engine. An adopted engine keeps the bias
    // that initEntityValues read from it.
    if (!m_engineFromLayer)
        setBias(krLinear::Point2(0.5, 0.5));
    for (auto& boundary : m_boundaryContexts)
        if (epCommonModel::NurbsCurve* curve = boundary->getResultCurve())
            curve->setVisible(false);
    m_transformContext->setRestAngle(m_frameAngle);
    return true;
}

// Makes the mask images in the first layer's group, for folders, paint layers and vector layers
// only; with another kind the image references stay as they were. Masks that are missing, disabled
// or empty are passed over, and the operators then receive a null image in that place.
void TransformWarpContext::constructImages(epDC::DCGroup* group)
{
    const Layer* layer = dynamic_cast<const Layer*>(group);
    const bool folder = dynamic_cast<LayerGroup*>(group) != nullptr;
    if (!folder && !(layer && (layer->isPaintLayer() || layer->isVectorLayer())))
        return;
    ilTile bounds;
    MaskImage* selection = m_rootGroup ? m_rootGroup->getMask() : nullptr;
    if (warpMaskBounds(selection, bounds)) {
        // The warped selection is written back into the selection's pixels.
        selection->transactWQMImage();
        // The input must be a copy of its own. The output image on the next line shares the
        // selection's pixels, so an input sharing them too would be overwritten by its own warped
        // result and warped again at the next evaluation.
        m_maskInputImage = warpMaskImage(group, selection, &bounds);
        m_transformedMaskImage = warpMaskImage(group, selection, nullptr);
    }
    MaskImage* frisket = m_rootGroup ? m_rootGroup->getCompositeFrisket() : nullptr;
    // The frisket is only read by the warp through this copy; unlike the selection, it gets no
    // output image here.
    if (warpMaskBounds(frisket, bounds)) {
        frisket->transactWQMImage();
        m_frisketInputImage = warpMaskImage(group, frisket, &bounds);
    }
}

// Takes each image out of the group that owns it and drops the reference. It can be called with
// some or none of the images made, and disconnectInputs must come before it.
void TransformWarpContext::removeMaskImages()
{
    auto remove = [](kr::Reference<Image>& image) {
        if (image.isNull())
            return;
        // Membership is asked of the image itself, because the shared images were created in the
        // groups of the other layers and not in m_group.
        if (epKernel::Group* owner = image->getMembership())
            owner->removeEntity(image.get());
        image = kr::Reference<Image>();
    };
    remove(m_maskInputImage);
    remove(m_frisketInputImage);
    remove(m_transformedMaskImage);
    for (kr::Reference<Image>& shared : m_sharedMaskImages)
        remove(shared);
    m_sharedMaskImages.clear();
}

void TransformWarpContext::constructEntities(epDC::DCGroup* group)
{
    constructImages(group);
    for (epCommonModel::Point3d*& corner : m_corners) {
        // Only a plain pointer is kept; the local reference ends with the loop body, and the group
        // keeps the point alive. removeShapeEntities therefore clears the pointer as it takes the
        // point out of the group.
        kr::Reference<epCommonModel::Point3d> made = epCommonModel::Point3d::create(group, 6);
        corner = made.get();
        if (corner)
            corner->setTransient(true);
    }
    kr::Reference<epCommonModel::Point3d> bias = epCommonModel::Point3d::create(group, 6);
    m_biasPoint = bias.get();
    if (m_biasPoint) {
        m_biasPoint->setTransient(true);
        m_biasPoint->setVisible(false);
    }
    // The points get their values before any layer starts its transformation, so the operators do
    // not begin with unplaced corners.
    initEntityValues();
    const bool several = m_layers.size() > 1;
    Canvas* canvas = nullptr;
    if (auto* item = dynamic_cast<LayerGroupItem*>(group))
        canvas = illustrationCanvas(item->getDocument());
    // An item with no canvas gives an empty page of size 0 by 0, which is still passed on as the
    // output rectangle.
    const ilTile page(0, 0, canvas ? canvas->getSizeX() : 0, canvas ? canvas->getSizeY() : 0);
    for (epKernel::Instance* layer : m_layers) {
        LayerGroupItem* item = warpItemOf(layer);
        TransformWarpOperator* op = item ? item->startTransformation(m_warpEngine, several) : nullptr;
        if (!op)
            continue;
        warpOperatorSetOutputRect(op, page, 1.0);
        // The operator of a component layer is not marked transient. That is the kind of layer
        // whose warp initialize can pick up again from its operator.
        const Layer* asLayer = Layer::getLayer(layer);
        if (!asLayer || !asLayer->isComponentLayer())
            warpOperatorSetTransient(op);
    }
}

// Gives each boundary its two end points from the corner tables: spline 0 runs from corner 3 to 0,
// spline 1 from 0 to 1, and so on round the frame. Neighbouring splines hold the same corner
// object, so moving one corner moves both sides that meet there.
void TransformWarpContext::tieBoundaries()
{
    for (int i = 0; i < 4; ++i)
        if (m_corners[kSplineFrom[i]] && m_corners[kSplineTo[i]])
            m_boundaryContexts[i]->setEndPoints(*m_corners[kSplineFrom[i]], *m_corners[kSplineTo[i]]);
}

void TransformWarpContext::initEntityValues()
{
    kr::vector<krLinear::Point2> splines[4];
    bool fromEngine = m_engineFromLayer;
    // All four splines must be readable and have at least two points. If one fails, the loop stops
    // and the whole shape falls back to the rest rectangle, so engine curves and default sides are
    // never mixed.
    for (int i = 0; fromEngine && i < 4; ++i)
        fromEngine = warpEngineSplinePoints(m_warpEngine, i, splines[i]) && splines[i].size() >= 2;
    if (fromEngine) {
        krLinear::Point2 uv = m_bias;
        if (warpEngineBias(m_warpEngine, uv))
            m_bias = uv;
        if (m_biasPoint)
            m_biasPoint->setPoint(krLinear::Point(m_bias[0], m_bias[1], 0.0));
        auto place = [&](int corner, const krLinear::Point2& p) {
            if (m_corners[corner])
                m_corners[corner]->setPoint(krLinear::Point(p[0], p[1], 0.0));
        };
        // Splines 0 and 2 are opposite sides and between them touch all four corners: 3 and 0 from
        // the first, 1 and 2 from the second.
        place(3, splines[0].front());
        place(0, splines[0].back());
        place(1, splines[2].front());
        place(2, splines[2].back());
        // The ends have to be tied before the inner points go in, since insertPoint uses positions
        // between them. For a spline of 4 points the loop inserts at 1 and then 2; a straight side
        // of 2 points inserts nothing.
        tieBoundaries();
        for (int i = 0; i < 4; ++i)
            for (int k = 1; k + 1 < splines[i].size(); ++k)
                m_boundaryContexts[i]->insertPoint(k, krLinear::Point(splines[i][k][0], splines[i][k][1], 0.0));
        warpEngineSyncXformValues(m_warpEngine, m_transformContext.get());
        return;
    }
    // The first image change after a fresh start comes from building the unwarped frame and not
    // from an edit. Skipping it keeps m_needsBake false, so closing the tool without a change
    // bakes nothing. The engine branch above returns before this, so there the first change does
    // count.
    m_skipNextImageChange = true;
    if (m_biasPoint)
        m_biasPoint->setPoint(krLinear::Point(m_bias[0], m_bias[1], 0.0));
    // Corner 0 at p0, 1 at p3, 2 at p2, 3 at p1.
    const int fromRest[4] = {0, 3, 2, 1};
    for (int c = 0; c < 4; ++c)
        if (m_corners[c]) {
            const krLinear::Point2 p = warpRectCorner(m_restRect, fromRest[c]);
            m_corners[c]->setPoint(krLinear::Point(p[0], p[1], 0.0));
        }
    tieBoundaries();
}

void TransformWarpContext::connectInputs()
{
    if (TransformWarpOperator* op = warpOperatorOfGroup(m_group)) {
        epCommonModel::NurbsCurve* curves[4];
        for (int i = 0; i < 4; ++i)
            curves[i] = m_boundaryContexts[i]->getResultCurve();
        warpOperatorSetWarpInputs(op, curves, m_biasPoint);
        if (krRTB::SignalVoid* changed = warpOperatorImageChangedSignal(op))
            changed->connect(this, &TransformWarpContext::imageModified);
    }
    // The first layer, m_group, uses the original mask images and is the only one given the output
    // image, so a single operator writes the warped selection. The others receive inputs only.
    for (epKernel::Instance* layer : m_layers) {
        LayerGroupItem* item = warpItemOf(layer);
        TransformWarpOperator* other = warpOperatorOf(layer);
        if (!item || !other)
            continue;
        if (item == m_group) {
            warpOperatorSetMaskImages(other, m_maskInputImage.get(), m_frisketInputImage.get(),
                                      m_transformedMaskImage.get());
            continue;
        }
        // Every other layer reads the same pixels through images of its own.
        Image* shared[2] = {nullptr, nullptr};
        Image* sources[2] = {m_maskInputImage.get(), m_frisketInputImage.get()};
        for (int i = 0; i < 2; ++i)
            if (sources[i]) {
                // The vector keeps a reference to each image until removeMaskImages, while the
                // operators are handed plain pointers. Growing the vector moves the references,
                // not the images they point to.
                m_sharedMaskImages.push_back(warpMaskImage(item, sources[i], nullptr));
                shared[i] = m_sharedMaskImages.back().get();
            }
        warpOperatorSetMaskImages(other, shared[0], shared[1], nullptr);
    }
}

// Undoes connectInputs, and needs m_group and m_layers still filled to find the same operators
// again. That is why doEnd clears m_layers last.
void TransformWarpContext::disconnectInputs()
{
    if (TransformWarpOperator* op = warpOperatorOfGroup(m_group)) {
        epCommonModel::NurbsCurve* none[4] = {nullptr, nullptr, nullptr, nullptr};
        warpOperatorSetWarpInputs(op, none, nullptr);
        if (krRTB::SignalVoid* changed = warpOperatorImageChangedSignal(op))
            changed->disconnect(this);
    }
    // The mask images leave the groups next: no operator may still read them.
    for (epKernel::Instance* layer : m_layers)
        warpOperatorSetMaskImages(warpOperatorOf(layer), nullptr, nullptr, nullptr);
}

// ---- reactions ----

void TransformWarpContext::Watch::onModified(epKernel::EntityModification& m)
{
    // A negative index marks the watch on the bias point; 0 to 3 are the boundary curves.
    if (spline < 0)
        owner->onBiasModified(m);
    else
        owner->onCurveModified(spline, m);
}

void TransformWarpContext::onCurveModified(int spline, epKernel::EntityModification& m)
{
    // Only a change of shape in this side's current result curve matters. Other notices, such as
    // one caused by hiding the curve, would make the layers evaluate again for nothing.
    if (m_warpEngine && m.getType() == epKernel::Entity::eShape &&
        m.getEntity() == m_boundaryContexts[spline]->getResultCurve()) {
        warpEngineUpdateSplines(m_warpEngine, this, spline);
        // The layers' operators read the engine: their output is stale now.
        for (epKernel::Instance* layer : m_layers)
            warpOperatorMarkEngineDirty(warpOperatorOf(layer));
    }
}

void TransformWarpContext::onBiasModified(epKernel::EntityModification& m)
{
    // The point is the source and the engine follows it. m_bias is not updated here, so it can lag
    // behind when the point is changed other than through setBias; doEnd reads the final value
    // from the point.
    if (m_warpEngine && m.getType() == epKernel::Entity::eValue && m_biasPoint) {
        const krLinear::Point& p = m_biasPoint->evalPoint();
        warpEngineSetBias(m_warpEngine, krLinear::Point2(p[0], p[1]));
    }
}

void TransformWarpContext::imageModified()
{
    if (m_skipNextImageChange)
        m_skipNextImageChange = false;
    else
        m_needsBake = true;
    // Only the first layer's operator is connected to this signal. The others read the same
    // engine, so they are marked stale here to follow it.
    for (epKernel::Instance* layer : m_layers)
        if (warpItemOf(layer) != m_group)
            warpOperatorMarkEngineDirty(warpOperatorOf(layer));
    // The selection shares the warped mask's pixels: it redraws where they changed.
    MaskImage* selection = m_rootGroup ? m_rootGroup->getMask() : nullptr;
    if (m_transformedMaskImage && selection && selection->isValid())
        selection->addDamageTile(m_transformedMaskImage->getViewableDamageTile());
    imageChanged.emit();
}

void TransformWarpContext::shapePointAdded(epKernel::Entity* point)
{
    m_transformContext->registerGeometry(epCommonModel::Point3d::getAsPoint3d(point));
}

void TransformWarpContext::shapePointRemoved(epKernel::Entity* point)
{
    m_transformContext->removeGeometry(epCommonModel::Point3d::getAsPoint3d(point));
}

// ---- bias, modes and limits ----

krLinear::Point2 TransformWarpContext::getBiasUV() const
{
    if (!m_biasPoint)
        return krLinear::Point2(0.5, 0.5);
    const krLinear::Point& p = m_biasPoint->evalPoint();
    return krLinear::Point2(p[0], p[1]);
}

krLinear::Point2 TransformWarpContext::getBiasXYFromUV(const krLinear::Point2& uv) const
{
    // The result is written again on failure, so a caller gets exactly (0, 0) whatever the engine
    // left in xy. The value cannot be told apart from a bias that really lies at the origin.
    krLinear::Point2 xy(0.0, 0.0);
    if (!warpEnginePointFromUV(m_warpEngine, uv, xy))
        return krLinear::Point2(0.0, 0.0);
    return xy;
}

krLinear::Point2 TransformWarpContext::getBiasXY() const { return getBiasXYFromUV(getBiasUV()); }

// The one place where m_bias is limited to the unit square: (1.4, -0.2) becomes (1, 0). Setting
// the current value again changes nothing and raises no border change. The point is moved only
// while the tool is active; before that, m_bias waits for initEntityValues to place it.
void TransformWarpContext::setBias(krLinear::Point2 uv)
{
    // fmin and fmax also turn a NaN into a bound.
    const krLinear::Point2 clamped(std::fmax(0.0, std::fmin(1.0, uv[0])), std::fmax(0.0, std::fmin(1.0, uv[1])));
    if (clamped == m_bias)
        return;
    m_bias = clamped;
    m_borderChanged = true;
    if (isActive() && m_biasPoint)
        m_biasPoint->setPoint(krLinear::Point(m_bias[0], m_bias[1], 0.0));
}

void TransformWarpContext::setBiasFromXY(const krLinear::Point2& xy)
{
    krLinear::Point2 uv(0.0, 0.0);
    if (warpOperatorBiasUVFromXY(warpOperatorOfGroup(m_group), xy, uv))
        setBias(uv);
}

void TransformWarpContext::moveBias(const krLinear::Vector2& v)
{
    // The step is added to m_bias, and setBias clamps the sum, so a move of 0.3 from 0.9 stops at
    // 1.
    krLinear::Point2 p = m_bias;
    p += v;
    setBias(p);
}

void TransformWarpContext::setBiasGlued(bool on)
{
    if (on == m_biasGlued)
        return;
    // transact comes before the assignment so that the value recorded for undo is the old one. The
    // early return above keeps an unchanged setting from adding an undo step.
    transact(1);
    m_biasGlued = on;
}

void TransformWarpContext::setTransformMode(int mode)
{
    // Unlike the bias glue and the mapping mode, this mode is not part of the undo state.
    // Listeners hear only of real changes.
    if (mode == m_transformMode)
        return;
    m_transformMode = mode;
    modeChanged.emit(mode);
}

TransformWarpContext::EMappingMode TransformWarpContext::getMappingMode() const
{
    // 2 stands for no answer from an engine. setMappingMode accepts only 0 and 1, so handing this
    // result back to it has no effect.
    int32_t mode = 2;
    if (!m_warpEngine || !warpEngineMappingMode(m_warpEngine, mode))
        return 2;
    return mode;
}

void TransformWarpContext::setMappingMode(EMappingMode mode)
{
    int32_t current = 0;
    if (int32_t(mode) != 0 && int32_t(mode) != 1)
        return;
    if (!m_warpEngine || !warpEngineMappingMode(m_warpEngine, current) || current == mode)
        return;
    // The order matters: the old mode is recorded for undo, then the member and the engine change
    // together, so that txnModify finds them equal unless an undo or redo has swapped the member.
    transact(1);
    m_mappingMode = mode;
    warpEngineSetMappingMode(m_warpEngine, mode);
    setBias(krLinear::Point2(0.5, 0.5));
    // A copy of its own spline makes the first side evaluate the warp again.
    if (epCommonModel::NurbsCurve* curve = getResultCurve(eSpline0)) {
        const krNUX::nuxCompactSpline copy = curve->getSpline();
        curve->replaceSpline(copy);
    }
}

void TransformWarpContext::setResampleQuality(EResampleFilterType quality)
{
    // Whether the transform is simple is tested once, at this call. A simple one always gets
    // quality 0 and looseness 4, whatever was asked for; otherwise a non-zero quality is kept and
    // the looseness becomes 1.
    const bool simple = isSimpleTransform();
    m_resampleQuality = simple ? 0 : quality;
    warpEngineSetGridLooseness(m_warpEngine, !simple && quality != 0 ? 1 : 4);
    for (epKernel::Instance* layer : m_layers)
        warpOperatorSetResampleQuality(warpOperatorOf(layer), m_resampleQuality);
}

void TransformWarpContext::setTransformSizeLimit(const krLinear::Range2d& limit)
{
    // Stored first, because restLimit reads m_sizeLimit to work out the range sent to the engine.
    m_sizeLimit = limit;
    warpEngineSetBoundLimit(m_warpEngine, restLimit());
}

krLinear::Range2d TransformWarpContext::restLimit() const
{
    // Content at rest may already lie outside the limit: a layer painted
    // past a large page's edges is larger than it, a one-pixel line is
    // thinner. Either is shown and moved as it is, and kept from going
    // further past the limit, rather than left undrawn while the tool runs.
    // A turn may bring either side onto either axis: both axes take the
    // longest and the shortest side.
    double w = 0, h = 0;
    const krLinear::Point2 p0 = warpRectCorner(m_restRect, 0);
    for (int i = 1; i < 4; ++i) {
        const krLinear::Point2 p = warpRectCorner(m_restRect, i);
        w = std::max(w, std::fabs(p[0] - p0[0]));
        h = std::max(h, std::fabs(p[1] - p0[1]));
    }
    // The sides are rounded outwards so that the rest shape itself always fits. With a limit of 5
    // to 10000 and a rest rectangle of 12000 by 3.5, longest is 12000 and shortest 3, and both
    // axes get 3 to 12000.
    const double longest = std::ceil(std::max(w, h)), shortest = std::floor(std::min(w, h));
    const krLinear::Point2 most(std::max(m_sizeLimit.max()[0], longest), std::max(m_sizeLimit.max()[1], longest));
    const krLinear::Point2 least(std::min(m_sizeLimit.min()[0], shortest), std::min(m_sizeLimit.min()[1], shortest));
    return krLinear::Range2d(least, most);
}

void TransformWarpContext::setEnableSizeLimit(bool on)
{
    m_sizeLimitEnabled = on;
    warpEngineSetEnableBoundLimit(m_warpEngine, on, on);
}

bool TransformWarpContext::isBoundRectSizeValid() const
{
    bool valid = false;
    if (warpEngineBoundRectSizeValid(m_warpEngine, valid))
        return valid;
    // Without an engine: the corners' bounding box against the limit.
    if (!m_sizeLimitEnabled)
        return true;
    krLinear::Range2d box;
    bool any = false;
    for (epCommonModel::Point3d* c : m_corners)
        if (c) {
            const krLinear::Point2 p(c->evalPoint()[0], c->evalPoint()[1]);
            // The first corner found seeds the box, so the result does not depend on what a newly
            // made range holds. With no corners at all there is nothing to measure and the answer
            // is false.
            if (!any)
                box = krLinear::Range2d(p, p);
            else
                box.include(krLinear::Range2d(p, p));
            any = true;
        }
    if (!any)
        return false;
    const double w = box.max()[0] - box.min()[0], h = box.max()[1] - box.min()[1];
    return w >= m_sizeLimit.min()[0] && h >= m_sizeLimit.min()[1] && w <= m_sizeLimit.max()[0] &&
           h <= m_sizeLimit.max()[1];
}

// ---- accessors ----

epCommonModel::Point3d* TransformWarpContext::getCorner(EWarpCorners corner) const
{
    return corner >= 0 && corner < 4 ? m_corners[corner] : nullptr;
}

krLinear::Point2 TransformWarpContext::getCornerPoint2(EWarpCorners corner) const
{
    const epCommonModel::Point3d* c = getCorner(corner);
    // A corner that does not exist or is out of range reads as (0, 0), so a caller that must tell
    // the cases apart should ask getCorner for null.
    return c ? krLinear::Point2(c->evalPoint()[0], c->evalPoint()[1]) : krLinear::Point2(0.0, 0.0);
}

void TransformWarpContext::getRestAxes(krLinear::ParamLine& first, krLinear::ParamLine& second) const
{
    const krLinear::Point2 p0 = warpRectCorner(m_restRect, 0), p1 = warpRectCorner(m_restRect, 1),
                           p3 = warpRectCorner(m_restRect, 3);
    const krLinear::Point o(p0[0], p0[1], 0.0);
    first = krLinear::ParamLine(o, krLinear::Vector(p3[0] - p0[0], p3[1] - p0[1], 0.0));
    second = krLinear::ParamLine(o, krLinear::Vector(p1[0] - p0[0], p1[1] - p0[1], 0.0));
}

epCommonModel::ConstrainedCurveContext* TransformWarpContext::getBoundaryContext(EWarpSplines spline) const
{
    return spline >= 0 && spline < 4 ? m_boundaryContexts[spline].get() : nullptr;
}

epCommonModel::NurbsCurve* TransformWarpContext::getResultCurve(EWarpSplines spline) const
{
    epCommonModel::ConstrainedCurveContext* c = getBoundaryContext(spline);
    return c ? c->getResultCurve() : nullptr;
}

const krNUX::nuxCompactSpline* TransformWarpContext::getBoundarySpline(EWarpSplines spline) const
{
    epCommonModel::ConstrainedCurveContext* c = getBoundaryContext(spline);
    return c ? c->getSpline() : nullptr;
}

bool TransformWarpContext::isValidSpline(EWarpSplines spline) const
{
    epCommonModel::NurbsCurve* curve = getResultCurve(spline);
    return curve && curve->isValid();
}

bool TransformWarpContext::isValidSplines() const
{
    for (int i = 0; i < 4; ++i)
        if (!isValidSpline(EWarpSplines(i)))
            return false;
    return true;
}

Image* TransformWarpContext::getTransformedImage() const { return warpOperatorOutputImage(warpOperatorOfGroup(m_group)); }

// Null unless exactly one layer is being warped and it is a vector layer. initBoundRect uses this
// to decide whether selected geometries may frame the warp.
VectorLayer* TransformWarpContext::getSingleVectorLayer() const
{
    if (m_layers.size() != 1)
        return nullptr;
    const Layer* layer = Layer::getLayer(m_layers[0]);
    return layer && layer->isVectorLayer() ? VectorLayer::getAsVectorLayer(warpItemOf(m_layers[0])) : nullptr;
}

void TransformWarpContext::getAllVisibleGuideCurves(kr::vector<const epCommonModel::Polyline2d*>& out) const
{
    for (epKernel::Instance* layer : m_layers)
        if (LayerGroupItem* item = warpItemOf(layer))
            if (GuideCurveUtil::isGuideCurveVisible(item))
                vectorLayerTransformGuideCurves(item, out);
}

void TransformWarpContext::cleanupDataModel()
{
    for (epKernel::Instance* layer : m_layers) {
        const Layer* asLayer = Layer::getLayer(layer);
        if (asLayer && asLayer->isVectorLayer())
            vectorLayerCleanupDataModel(warpItemOf(layer));
    }
}

// ---- shape tests ----

bool TransformWarpContext::straightSideStarts(krLinear::Point2 (&starts)[4]) const
{
    // A boundary with more than two points has an inner point and may be bent, so the answer is
    // false. On false, starts may be partly filled and must not be used. On true, starts holds
    // corners 3, 0, 1 and 2 in that order, since each spline starts at its kSplineFrom corner.
    for (int i = 0; i < 4; ++i) {
        const epCommonModel::ConstrainedCurveContext* b = m_boundaryContexts[i].get();
        if (b->getNumPoints() > 2 || b->getNumPoints() < 1)
            return false;
        const krLinear::Point& p = b->getPoints()[0]->evalPoint();
        starts[i] = krLinear::Point2(p[0], p[1]);
    }
    return true;
}

// True for a warp that leaves the pixels' size alone: a move, a turn by a right angle or a
// mirroring, with straight sides and a centred bias. The two halves of the alignment test cover
// the upright frame and the one turned by a quarter.
bool TransformWarpContext::isSimpleTransform() const
{
    krLinear::Point2 c[4];
    if (!straightSideStarts(c))
        return false;
    const double tol = krLinear::epsilonTol;
    auto same = [tol](double a, double b) { return std::fabs(a - b) <= tol; };
    // c0 to c3 are corners 3, 0, 1, 2: corner 3 over corner 0, 0 beside 1.
    const bool aligned = (same(c[0][0], c[1][0]) && same(c[1][1], c[2][1]) && same(c[2][0], c[3][0]) &&
                          same(c[3][1], c[0][1])) ||
                         (same(c[0][1], c[1][1]) && same(c[1][0], c[2][0]) && same(c[2][1], c[3][1]) &&
                          same(c[3][0], c[0][0]));
    if (!aligned)
        return false;
    // The sample rectangle of the engine is the reference size, with m_restRect as the fallback.
    // The side from c0 to c1 is compared with the height and the one from c1 to c2 with the width,
    // matching p1 to p0 and p0 to p3 at rest.
    Rect8f sample = m_restRect;
    warpEngineSampleRect(m_warpEngine, sample);
    const double height = warpSideLength(warpRectCorner(sample, 0), warpRectCorner(sample, 1));
    const double width = warpSideLength(warpRectCorner(sample, 0), warpRectCorner(sample, 3));
    if (!same(warpSideLength(c[0], c[1]), height) || !same(warpSideLength(c[1], c[2]), width))
        return false;
    // A bias off the middle shifts the content inside an unchanged frame, so it must be centred
    // for the transform to count as simple.
    const krLinear::Point2 bias = getBiasUV();
    return same(bias[0], 0.5) && same(bias[1], 0.5);
}

// Gives the scale along each side when the shape is still a rectangle at whatever angle: rateA for
// the side from p0 to p3, rateB for the side from p0 to p1. On false both outputs keep the values
// the caller gave them. The bias is not looked at.
bool TransformWarpContext::getBasicTransformScaleRate(double& rateA, double& rateB) const
{
    krLinear::Point2 c[4];
    if (!straightSideStarts(c))
        return false;
    krLinear::Vector2 s[4];
    for (int i = 0; i < 4; ++i)
        s[i] = krLinear::Vector2(c[(i + 1) % 4][0] - c[i][0], c[(i + 1) % 4][1] - c[i][1]);
    for (int i = 0; i < 4; ++i) {
        const krLinear::Vector2& a = s[i];
        const krLinear::Vector2& b = s[(i + 1) % 4];
        // The dot product of two neighbouring sides is zero when they meet at a right angle.
        // Testing all four pairs rules out sheared and perspective shapes, which have no single
        // rate per side.
        if (std::fabs(a[0] * b[0] + a[1] * b[1]) >= 1e-8)
            return false;
    }
    Rect8f sample = m_restRect;
    warpEngineSampleRect(m_warpEngine, sample);
    const double restA = warpSideLength(warpRectCorner(sample, 0), warpRectCorner(sample, 3));
    const double restB = warpSideLength(warpRectCorner(sample, 0), warpRectCorner(sample, 1));
    if (!(restA > 0.0) || !(restB > 0.0))
        return false;
    // Side 1 runs from corner 0 to corner 1, that is p0 to p3, and so is measured against restA. A
    // side 100 long over a rest of 200 gives a rate of 0.5.
    const double a = std::hypot(s[1][0], s[1][1]) / restA;
    const double b = std::hypot(s[0][0], s[0][1]) / restB;
    // A collapsed side has no filter size.
    if (!(a >= 1e-9) || !(b >= 1e-9))
        return false;
    rateA = a;
    rateB = b;
    return true;
}

// ---- bake and end ----

void TransformWarpContext::bakeTransform()
{
    // With no image change since the last bake there is nothing to write, and baking again would
    // resample the pixels for no gain.
    if (m_layers.empty() || !m_needsBake)
        return;
    double rateA = 1.0, rateB = 1.0;
    m_lastBake = WarpBakeFilter();
    // The stronger filter is chosen only for a scaled or turned rectangle. A rest of 200 by 100
    // squeezed to 100 by 100 has rates 0.5 and 1, so side A needs more than 4 taps if the cap
    // allows, and fromRates sets highQuality. Simple transforms and free warps keep the default
    // filter.
    if (!isSimpleTransform() && getBasicTransformScaleRate(rateA, rateB))
        m_lastBake = WarpBakeFilter::fromRates(rateA, rateB);
    for (epKernel::Instance* layer : m_layers) {
        LayerGroupItem* item = warpItemOf(layer);
        if (!item)
            continue;
        // The quality and taps must be set on each operator before its item bakes, since the bake
        // reads them. When highQuality is off, the operators keep the quality they had while the
        // tool ran.
        if (m_lastBake.highQuality) {
            TransformWarpOperator* op = warpOperatorOf(layer);
            warpOperatorSetResampleQuality(op, 3);
            warpOperatorSetLanczos(op, m_lastBake.lanczosA, m_lastBake.lanczosB, m_lastBake.boxA, m_lastBake.boxB);
        }
        item->bakeTransform();
    }
    m_needsBake = false;
}

void TransformWarpContext::removeShapeEntities()
{
    for (epCommonModel::Point3d*& corner : m_corners) {
        if (!corner)
            continue;
        // The transform context lets go of the point before the group does, so it is not left
        // holding a point that may be gone.
        m_transformContext->removeGeometry(corner);
        if (m_group)
            m_group->removeEntity(corner);
        corner = nullptr;
    }
    if (m_biasPoint && m_group)
        m_group->removeEntity(m_biasPoint);
    m_biasPoint = nullptr;
}

// The order here is strict: the bake needs the engine, inputs, curves and masks still connected,
// and the teardown needs m_layers and m_group to find what it undoes. The argument is not read, so
// ending runs the same way for either value.
void TransformWarpContext::doEnd(bool)
{
    // A drag shown at the view's level owes its full resolution: the bake
    // reads it.
    for (epKernel::Instance* layer : m_layers)
        if (TransformWarpOperator* op = warpOperatorOf(layer))
            op->holdFullResolution(false);
    if (warpIsComponent(m_group))
        if (TransformWarpOperator* op = warpOperatorOfGroup(m_group))
            warpOperatorInit(op);
    bakeTransform();
    warpEngineEndInteraction(m_warpEngine, this);
    m_engineFromLayer = false;
    // The bias is saved while its point still exists, since removeShapeEntities drops the point
    // below. Because it is kept in m_bias, it outlives this run of the tool.
    if (m_biasPoint) {
        const krLinear::Point& p = m_biasPoint->evalPoint();
        m_bias = krLinear::Point2(p[0], p[1]);
    }
    int32_t quality = m_resampleQuality;
    if (warpOperatorResampleQuality(warpOperatorOfGroup(m_group), quality))
        m_resampleQuality = quality;
    m_transformContext->end(false, true, false);
    // The watches come off before the boundary contexts end, so changes made to the curves while
    // ending do not reach the engine or mark the layers stale.
    for (int i = 0; i < 4; ++i) {
        if (m_watchedCurves[i] && m_curveConnections[i])
            m_watchedCurves[i]->getSignal().disconnect(m_curveConnections[i]);
        m_watchedCurves[i] = nullptr;
        m_curveConnections[i] = nullptr;
    }
    for (auto& boundary : m_boundaryContexts)
        boundary->end(false, true, false);
    for (auto& boundary : m_boundaryContexts) {
        boundary->m_pointAdded.disconnect(this);
        boundary->m_pointRemoved.disconnect(this);
    }
    if (m_biasPoint && m_biasConnection)
        m_biasPoint->getSignal().disconnect(m_biasConnection);
    m_biasConnection = nullptr;
    disconnectInputs();
    removeMaskImages();
    for (epKernel::Instance* layer : m_layers)
        if (LayerGroupItem* item = warpItemOf(layer)) {
            // The item is evaluated after its transformation has ended, so that its output no
            // longer comes from the warp inputs and mask images just taken away.
            item->endTransformation();
            warpEvaluateItem(item);
        }
    removeShapeEntities();
    cleanupDataModel();
    // Cleared last, because the loops above and cleanupDataModel all walk this list. With it
    // empty, a later bakeTransform returns at once and doStart refuses to run until initialize
    // fills it again.
    m_layers.clear();
}

// Brings what the undo state does not hold back into line after an undo or redo: the curve
// operators' caches are cleared, and the engine is given the restored mapping mode.
void TransformWarpContext::txnModify()
{
    if (canDoModification(true)) {
        for (auto& boundary : m_boundaryContexts)
            if (epCommonModel::ConstrainedCurveOperator* op = boundary->getCurveOperator())
                op->clearCache();
    }
    int32_t engineMode = 0;
    // If a change from mode 0 to 1 is undone, m_mappingMode is 0 again while the engine still has
    // 1. The engine is set first and the layers are evaluated afterwards, so they already use the
    // restored mode. With equal modes no layer is evaluated here.
    if (warpEngineMappingMode(m_warpEngine, engineMode) && engineMode != m_mappingMode) {
        warpEngineSetMappingMode(m_warpEngine, m_mappingMode);
        for (epKernel::Instance* layer : m_layers)
            warpEvaluateItem(warpItemOf(layer));
    }
    stateRestored.emit();
    OperationContext::txnModify();
}

}  // namespace epIllustration
