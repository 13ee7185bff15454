/*
 * Fills a four-sided region with curved edges by building a small operator graph inside the layer
 * and, when the tool ends, copying the result into the paint image. After initialize has picked a
 * layer, doStart starts the nested fill context and then setupFillEntities, which creates the
 * entities or reads them from a given operator, starts the four boundary contexts and connects the
 * inputs by role. Drags transform the shared list of geometries, which holds the four corners and
 * the shape points of the boundaries. doApply counts and marks the fill, while doEnd bakes the
 * pixels unless aborted and then hides or removes the entities. Undo records exchange the held
 * entities with the recorded ones.
 */
#include "AddIns/Illustration/Tools/FillWarpToolContext.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "AddIns/CommonModel/Constraints/ConstrainedCurveOperator.h"
#include "AddIns/CommonModel/Contexts/ConstrainedCurveContext.h"
#include "AddIns/CommonModel/Core/Geometry.h"
#include "AddIns/CommonModel/Core/NurbsCurve.h"
#include "AddIns/DesignCapture/Graph/DCEvaluationContext.h"
#include "AddIns/DesignCapture/Graph/DCGroup.h"
#include "AddIns/Illustration/DocumentModel/FrisketLayerGroup.h"
#include "AddIns/Illustration/DocumentModel/Illustration.h"
#include "AddIns/Illustration/DocumentModel/Image.h"
#include "AddIns/Illustration/DocumentModel/Layer.h"
#include "AddIns/Illustration/DocumentModel/LayerGroupItem.h"
#include "AddIns/Illustration/DocumentModel/MaskImage.h"
#include "AddIns/Illustration/DocumentModel/PaintLayer.h"
#include "AddIns/Illustration/DocumentModel/RootLayerGroup.h"
#include "AddIns/Illustration/GraphOperators/FillWarpOperator.h"
#include "AddIns/Illustration/GraphOperators/ProxyOperator.h"
#include "AddIns/Illustration/RasterPaint/MaskUtil.h"
#include "AddIns/DesignCapture/Graph/DCRole.h"
#include "Kernel/DataModel/CloneContext.h"
#include "AddIns/Illustration/VectorUtilities/ImageIO.h"
#include "Base/Linear/Matrix.h"
#include "Base/Utility/Intern.h"
#include "Kernel/Support/ApplicationFiles.h"
#include "Kernel/Transactions/TxnHelpers.h"
#include "NurbsKernel/C/curves/nux_line.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/Classes/nuxCompactSpline.h"
#include "RasterEngine/ImageGraph/ilZTMemoryImg.h"
#include "RasterEngine/PagedImages/ilSmartImage.h"

namespace epIllustration {

namespace {

// Boundary context i runs from corner kFrom[i] to corner kTo[i].
constexpr int kFrom[4] = {3, 0, 1, 2};
// The two tables close a loop of corners: 3 to 0, 0 to 1, 1 to 2, 2 to 3. A corner is the end of
// one boundary and the start of the next.
constexpr int kTo[4] = {0, 1, 2, 3};

// Both role tables follow the order of the boundary contexts, so index 0 is the left curve from
// corner 3 to corner 0. Reordering one table alone would hand the operator the wrong side.
const char* const kCurveRoles[4] = {"sRoleFillWarp_InputLeftCurve", "sRoleFillWarp_InputLowerCurve",
                                    "sRoleFillWarp_InputRightCurve", "sRoleFillWarp_InputUpperCurve"};
const char* const kOriginalRoles[4] = {"sRoleFillWarp_InputOriginalLeftCurve", "sRoleFillWarp_InputOriginalLowerCurve",
                                       "sRoleFillWarp_InputOriginalRightCurve", "sRoleFillWarp_InputOriginalUpperCurve"};

krString::ConstantCString fwRole(const char* name) { return krString::intern(name); }

// A role that holds one entity: whatever it held goes first.
void fwSetInput(epDC::DCOperator* op, const char* role, epKernel::Entity* entity)
{
    if (!op)
        return;
    // Cleared before the null test, so passing null is a way to empty a role.
    op->clearAllInputs(fwRole(role));
    if (entity)
        op->pushBackInput(fwRole(role), entity);
}

void fwSetOutput(epDC::DCOperator* op, const char* role, epKernel::Entity* entity)
{
    if (!op)
        return;
    op->clearAllOutputs(fwRole(role));
    if (entity)
        op->pushBackOutput(fwRole(role), entity);
}

// Swaps a held entity with a recorded one; the kernel's own records keep
// the one let go alive for the next redo.
template <class T>
void swapHeld(kr::Reference<T>& held, T*& recorded)
{
    T* const was = held.get();
    held = kr::Reference<T>(recorded);
    recorded = was;
}

bool fwTxnReplaying() { return epKernel::TxnHelper::instance().isUndoingRedoing(); }

void fwName(epKernel::Entity* e, const char* name)
{
    if (e)
        e->setName(krString::intern_dynamic(krString::IString(name, krString::UTF8Encoding)), -1);
}

void fwHide(epKernel::Entity* e)
{
    if (e)
        e->setVisible(false);
}

krNUX::nuxCompactSpline fwLine(const krLinear::Point2& a, const krLinear::Point2& b)
{
    // The plane points are lifted to z = 0, since the line is built with three coordinates per
    // point.
    const double P[3] = {a[0], a[1], 0.0};
    const double Q[3] = {b[0], b[1], 0.0};
    nux_spline* k = nux_bs_line_2pt(P, Q, 3);
    krNUX::nuxCompactSpline s(k);
    // k belongs to this function and is deleted once s has been built from it.
    nux_delete(&k);
    return s;
}

// An empty image; one channel for a layer in single-channel mode.
kr::Reference<Image> fwImage(epKernel::Group* group, const Layer* layer)
{
    kr::Reference<Image> made = Image::create(group, 6);
    if (made) {
        // A null layer counts as not single-channel and gets NullPixel.
        const bool single = layer && layer->getChannelMode() == 0;
        made->setWQMImage(kr::TempReference<ilWQMImage>(new ilSmartImage(single ? NullMaskPixel : NullPixel)), false);
    }
    return made;
}

}  // namespace

void FillWarpToolContext::Client::onAdded(epKernel::Entity* e)
{
    // An entity that is not a Point3d arrives as null. Registering ignores null, and removing does
    // not find it, because null is not put into the list.
    owner->shapePointAdded(dynamic_cast<epCommonModel::Point3d*>(e));
}

void FillWarpToolContext::Client::onRemoved(epKernel::Entity* e)
{
    owner->shapePointRemoved(dynamic_cast<epCommonModel::Point3d*>(e));
}

// ---- undo state ----

kr::Reference<epKernel::ITxnState> FillWarpToolContext::FillWarpContextTxnState::create()
{
    return kr::Reference<epKernel::ITxnState>(new FillWarpContextTxnState());
}

bool FillWarpToolContext::FillWarpContextTxnState::cache(void* object, ETxnStateType type)
{
    if (!TransactedObjectTxnState::cache(object, type))
        return false;
    auto* c = static_cast<FillWarpToolContext*>(static_cast<epKernel::TransactedObject*>(object));
    m_colorPosition = c->m_colorPosition;
    m_appliedTimes = c->m_appliedTimes;
    m_filling = c->m_filling;
    // The record stores plain pointers, so it does not itself keep these entities alive; see
    // swapHeld.
    m_inputMask = c->m_inputMask.get();
    m_sampleAllImage = c->m_sampleAllImage.get();
    m_operator = c->m_operator.get();
    m_outputFilledImage = c->m_outputFilledImage.get();
    m_transientMask = c->m_transientMask.get();
    m_transientLL = c->m_transientLL;
    m_transientUR = c->m_transientUR;
    m_outputMask = c->m_outputMask.get();
    m_centerLine = c->m_centerLine.get();
    for (int i = 0; i < 4; ++i) {
        m_originals[i] = c->m_originals[i].get();
        m_corners[i] = c->m_corners[i];
    }
    m_anchor = c->m_anchor;
    m_geometries = c->m_geometries;
    return true;
}

bool FillWarpToolContext::FillWarpContextTxnState::restore(void* object, ETxnStateStatus status, ETxnStateType type)
{
    if (!object)
        return false;
    if (!epKernel::needRestoreTxnState(status, type))
        return true;
    if (!TransactedObjectTxnState::restore(object, status, type))
        return false;
    auto* c = static_cast<FillWarpToolContext*>(static_cast<epKernel::TransactedObject*>(object));
    // Read before the swaps, because afterwards the member holds the restored position and the
    // comparison at the end would have nothing to compare with.
    const double position = c->m_colorPosition;
    // This restore is about to take a sample-all image away, so the layer has to be evaluated
    // again without it. The test must come before the swaps, which exchange the two sides it looks
    // at.
    if (!m_sampleAllImage && c->m_sampleAllImage)
        c->m_needEvaluate = true;
    std::swap(c->m_colorPosition, m_colorPosition);
    std::swap(c->m_appliedTimes, m_appliedTimes);
    std::swap(c->m_filling, m_filling);
    swapHeld(c->m_inputMask, m_inputMask);
    swapHeld(c->m_sampleAllImage, m_sampleAllImage);
    swapHeld(c->m_operator, m_operator);
    swapHeld(c->m_outputFilledImage, m_outputFilledImage);
    swapHeld(c->m_transientMask, m_transientMask);
    std::swap(c->m_transientLL, m_transientLL);
    std::swap(c->m_transientUR, m_transientUR);
    swapHeld(c->m_outputMask, m_outputMask);
    swapHeld(c->m_centerLine, m_centerLine);
    for (int i = 0; i < 4; ++i) {
        swapHeld(c->m_originals[i], m_originals[i]);
        std::swap(c->m_corners[i], m_corners[i]);
    }
    std::swap(c->m_anchor, m_anchor);
    std::swap(c->m_geometries, m_geometries);
    // Reacts when an evaluation is due or the colour position really changed, for example from
    // 0.25 to 0.75. A restore that leaves both alone raises no signal from here.
    if (c->m_needEvaluate || position != c->m_colorPosition)
        c->txnModify();
    return true;
}

// ---- creation ----

FillWarpToolContext::FillWarpToolContext() : OperationContext(nullptr)
{
    m_client.owner = this;
    setStartSubTransaction(true);
    for (auto& boundary : m_boundaryContexts) {
        boundary = epCommonModel::ConstrainedCurveContext::create(this);
        // The boundary contexts work inside this tool's operation with their own transacting
        // switched off, as doStart also arranges for the fill context.
        boundary->setTransacting(false);
    }
    m_fillContext = FillToolContext::create(this);
    m_fillContext->modifiedSignal.connect(&m_client, &Client::onModified);
    setHasEffectiveOperation(false, true);
    defineTxnStateCreator(&FillWarpContextTxnState::create);
}

FillWarpToolContext::~FillWarpToolContext()
{
    // The root layer group may outlive this tool, and its signal would then still call m_client,
    // which is a member of this object.
    if (m_maskRoot)
        m_maskRoot->getMaskChangedSignal().disconnect(&m_client);
}

kr::Reference<FillWarpToolContext> FillWarpToolContext::create(epKernel::OperationContext* parent)
{
    kr::Reference<FillWarpToolContext> made(new FillWarpToolContext());
    made->setParent(parent);
    made->notifyContextCreated();
    return made;
}

FillWarpToolContext* FillWarpToolContext::getAsFillWarpContext(epKernel::OperationContext* context)
{
    return dynamic_cast<FillWarpToolContext*>(context);
}

krString::DynamicIString FillWarpToolContext::getOperationName() const
{
    return krString::intern_dynamic(u"Fill Warp Operation");
}

epKernel::Group* FillWarpToolContext::layerGroup() const { return m_layer; }

RootLayerGroup* FillWarpToolContext::rootGroup() const
{
    if (!m_layer)
        return nullptr;
    Illustration* doc = Illustration::getAsIllustration(m_layer->getDocument());
    return doc ? doc->getRootLayerGroup() : nullptr;
}

void FillWarpToolContext::evaluateLayer(const char*)
{
    if (m_layer)
        m_layer->evaluate(m_layer->getDCEvaluationContext(nullptr, nullptr));
}

void FillWarpToolContext::initialize(LayerGroupItem* item)
{
    auto* layer = dynamic_cast<Layer*>(item);
    // An unsuitable item changes nothing, so a layer set earlier stays in use.
    // FillToolContext::initialize differs: it drops its layer in that case.
    if (!layer || !(layer->isPaintLayer() || layer->isVectorLayer()))
        return;
    m_fillContext->initialize(item);
    for (auto& boundary : m_boundaryContexts)
        boundary->setOwnerGroup(item);
    m_layer = layer;
}

// ---- accessors ----

epCommonModel::ConstrainedCurveContext* FillWarpToolContext::getBoundaryContext(int i) const
{
    // The getters that take a boundary or corner index answer null outside 0 to 3.
    return i >= 0 && i < 4 ? m_boundaryContexts[i].get() : nullptr;
}

const krNUX::nuxCompactSpline* FillWarpToolContext::getBoundarySpline(int i) const
{
    return i >= 0 && i < 4 ? m_boundaryContexts[i]->getSpline() : nullptr;
}

epCommonModel::NurbsCurve* FillWarpToolContext::getResultCurve(int i) const
{
    return i >= 0 && i < 4 ? m_boundaryContexts[i]->getResultCurve() : nullptr;
}

epCommonModel::NurbsCurve* FillWarpToolContext::getOriginalCurve(int i) const
{
    return i >= 0 && i < 4 ? m_originals[i].get() : nullptr;
}

bool FillWarpToolContext::isEnabled() const { return m_operator && m_operator->isEnabled(); }

void FillWarpToolContext::setEnable(bool on)
{
    if (m_operator)
        m_operator->setEnable(on);
    // The manipulators follow the switch even when there is no operator to enable.
    showManipulators(on);
}

void FillWarpToolContext::setColorPosition(double position)
{
    transact(1);
    m_colorPosition = position;
    colorPositionSignal.emit(position);
}

void FillWarpToolContext::notifyColorPosition(double position)
{
    transact(1);
    setColorPosition(position);
}

FillWarpToolContext::EResampleFilterType FillWarpToolContext::getResampleQuality() const
{
    // Answers 0 without an operator or while the tool is inactive, which a caller cannot tell from
    // a real quality of 0.
    return m_operator && isActive() ? EResampleFilterType(m_operator->getResampleQuality()) : 0;
}

void FillWarpToolContext::setResampleQuality(EResampleFilterType quality)
{
    if (m_operator && isActive())
        m_operator->setResampleQuality(epIllustration::EResampleFilterType(quality));
}

// Uses quality 0 during a drag and 1 at rest. bakeFillImage raises the operator to 1 itself if it
// was left at another value.
void FillWarpToolContext::setInteractionMode(bool dragging) { setResampleQuality(dragging ? 0 : 1); }

FillWarpEngine* FillWarpToolContext::getWarpEngine() const { return m_operator ? m_operator->getWarpEngine() : nullptr; }

ilTile FillWarpToolContext::getFillBound() const { return m_operator ? m_operator->getFillBound() : ilTile(); }

ilTile FillWarpToolContext::updateFillBound() { return m_operator ? m_operator->updateFillBound() : ilTile(); }

Image* FillWarpToolContext::getFilledImage()
{
    // Null for a layer that is not a PaintLayer. The code that bakes, damages or connects pixels
    // tests for this and skips its step.
    PaintLayer* paint = dynamic_cast<PaintLayer*>(m_layer);
    return paint ? paint->getPaintImg() : nullptr;
}

kr::Reference<Image> FillWarpToolContext::getTextureImageEntity() const
{
    return kr::Reference<Image>(m_operator ? m_operator->getInputTextureImage() : nullptr);
}

kr::TempReference<ilImage> FillWarpToolContext::getTextureImage()
{
    Image* texture = m_operator ? m_operator->getInputTextureImage() : nullptr;
    if (!texture)
        return kr::TempReference<ilImage>();
    kr::TempReference<ilWQMImage> pixels = texture->getWQMImage(false);
    return kr::TempReference<ilImage>(pixels.get());
}

// ---- the operator ----

void FillWarpToolContext::setOperator(FillWarpOperator* op)
{
    transact(1);
    m_operator = kr::Reference<FillWarpOperator>(op);
    m_operatorGiven = true;
    if (!op)
        return;
    // The fill tool takes its values from the operator's description, so the handles begin with
    // the stored fill and not with defaults.
    m_fillContext->setFillInfo(op->getInputFillInfo());
    if (!hasCentreLineMode())
        return;
    // Curves 0 to 3 of the operator are the edited boundaries; constructEntities reads the
    // originals from 4 to 7.
    for (int i = 0; i < 4; ++i)
        if (epCommonModel::ConstrainedCurveOperator* curveOp =
                epCommonModel::ConstrainedCurveOperator::getOperatorForEntity(op->curve(i)))
            m_boundaryContexts[i]->setCurveOperator(curveOp);
    // The corners are recovered from the end points of the curves. A boundary with fewer than two
    // points leaves its corners as they were.
    auto ends = [](epCommonModel::ConstrainedCurveContext* c, epCommonModel::Point3d*& first,
                   epCommonModel::Point3d*& last) {
        const auto& points = c->getPoints();
        if (points.size() >= 2) {
            first = points.front().get();
            last = points.back().get();
        }
    };
    // Two boundaries are enough: context 1 runs from corner 0 to corner 1 and context 3 from
    // corner 2 to corner 3.
    ends(m_boundaryContexts[1].get(), m_corners[0], m_corners[1]);
    ends(m_boundaryContexts[3].get(), m_corners[2], m_corners[3]);
}

bool FillWarpToolContext::setupFillEntities()
{
    if (m_fillEntitiesSetUp)
        return false;
    transact(1);
    m_fillEntitiesSetUp = true;
    // Must come before the boundaries start, since it makes the corners and gives them to the
    // boundaries as end points.
    constructEntities(m_layer);
    for (epCommonModel::Point3d* corner : m_corners)
        if (corner)
            registerGeometry(corner);
    for (auto& boundary : m_boundaryContexts) {
        // Disconnecting first leaves one connection however often this runs; with two, one added
        // point would be registered twice. The signals are connected before start, so points added
        // from then on reach the geometry list.
        boundary->m_pointAdded.disconnect(&m_client);
        boundary->m_pointRemoved.disconnect(&m_client);
        boundary->m_pointAdded.connect(&m_client, &Client::onAdded);
        boundary->m_pointRemoved.connect(&m_client, &Client::onRemoved);
    }
    for (auto& boundary : m_boundaryContexts) {
        boundary->start(getOccurrenceRoot());
        fwHide(boundary->getResultCurve());
    }
    // Done after the boundaries have started, because it reads their result curves to fill the
    // operator's curve roles.
    connectInputs(m_layer);
    setupRootLayerGroupMaskSignal();
    return true;
}

void FillWarpToolContext::constructEntities(epDC::DCGroup* group)
{
    // With a given operator nothing new is created on this path: the images, curves, anchor and
    // masks are read back from its roles, so editing continues on the stored entities.
    if (m_operator) {
        m_sampleAllImage = kr::Reference<Image>(m_operator->getInputSampleAllImage());
        m_outputMask = kr::Reference<MaskImage>(m_operator->getOutputMask());
        m_outputFilledImage = kr::Reference<Image>(
            Image::getAsImage(m_operator->getOutputEntity(epDC::Role(fwRole("RoleOutputImage"), 0, true))));
        if (hasCentreLineMode()) {
            m_centerLine = kr::Reference<epCommonModel::NurbsCurve>(m_operator->getOutputCenterLine());
            for (int i = 0; i < 4; ++i)
                m_originals[i] = kr::Reference<epCommonModel::NurbsCurve>(m_operator->curve(4 + i));
        }
        if (fillMode() == FillInfo::eFillTexture)
            m_textureImage = epSupport::WeakReference<Image>(m_operator->getInputTextureImage());
        m_anchor = m_operator->getAnchorPoint();
        m_inputMask = kr::Reference<MaskImage>(m_operator->getInputMask());
        m_transientMask = kr::Reference<MaskImage>(m_operator->getInputTranscientMask());
        constructInputTranscientlMaskEntity();
        return;
    }
    for (epCommonModel::Point3d*& corner : m_corners) {
        kr::Reference<epCommonModel::Point3d> made = epCommonModel::Point3d::create(group, 6);
        corner = made.get();
        if (corner && m_entitiesCreatedTransient)
            corner->setTransient(true);
    }
    // Neighbouring boundaries get the same corner object. Corner 0 ends context 0 and starts
    // context 1, so moving that one point moves both curves and the outline stays closed.
    for (int i = 0; i < 4; ++i)
        if (m_corners[kFrom[i]] && m_corners[kTo[i]])
            m_boundaryContexts[i]->setEndPoints(*m_corners[kFrom[i]], *m_corners[kTo[i]]);
    m_operator = FillWarpOperator::create(group, 6);
    // The operator starts switched off, because its inputs are not connected yet and the corners
    // have not been placed.
    setEnable(false);
    if (m_operator && m_layer)
        m_operator->setInvColorLum(m_layer->isFrisketLayer());
    if (m_fillContext->getSampleAllLayers()) {
        m_sampleAllImage = fwImage(group, m_layer);
        // The page is rendered into the image here, before connectInputs hands it to the operator.
        updateSampleAllImage();
    }
    constructInputFillMaskEntity();
    constructInputTranscientlMaskEntity();
    m_outputFilledImage = fwImage(group, m_layer);
    setFillOutputImageName();
    m_outputMask = MaskImage::create(group, 6);
    if (m_outputMask) {
        m_outputMask->setWQMImage(kr::TempReference<ilWQMImage>(new ilSmartImage(NullMaskPixel)), false);
        fwName(m_outputMask.get(), "FillWarpOpOutputMask");
    }
    if (fillMode() == FillInfo::eFillTexture) {
        kr::Reference<Image> texture;
        // The texture comes from the first source that applies: the preset entity itself when the
        // flag is set, a copy of the preset's pixels, the pixels left by setTextureImage, or the
        // texture file among the resources.
        if (m_presetTexture && m_textureFromPreset) {
            texture = kr::Reference<Image>(m_presetTexture);
        } else {
            texture = Image::create(m_layer, 6);
            if (texture) {
                texture->setNeedPersistWQMImage(true);
                kr::TempReference<ilWQMImage> pixels;
                if (m_presetTexture) {
                    kr::TempReference<ilWQMImage> from = m_presetTexture->getWQMImage(false);
                    if (ilSmartImage* smart = from.isNull() ? nullptr : ilSmartImage::As_ilSmartImage(from.get())) {
                        // The pixels are copied into a new raster, so that later changes to this
                        // texture do not reach the preset. Both sides use the same origin, so
                        // bounds that do not start at zero keep their place.
                        kr::TempReference<ilSmartImage> copy(new ilSmartImage(NullPixel));
                        const ilTile b = smart->getBounds();
                        copy->copyTile3D(b.x, b.y, 0, b.nx, b.ny, 1, smart, b.x, b.y, 0);
                        pixels = kr::TempReference<ilWQMImage>(copy.get());
                    }
                } else if (!m_texturePixels.isNull()) {
                    pixels = m_texturePixels;
                } else {
                    ImageIO io;
                    kr::TempReference<ilZTMemoryImg> read = io.ReadImage(
                        epSupport::ApplicationFiles::resourceFile(
                            krString::IString("ui/epIllustration/SymmetryManip/Texture_256.png", krString::UTF8Encoding)),
                        0, 0, false, 4);
                    if (!read.isNull()) {
                        const ilSize size = read->getSize();
                        kr::TempReference<ilSmartImage> copy(new ilSmartImage(NullPixel));
                        copy->copyTile3D(0, 0, 0, size.x, size.y, 1, read.get(), 0, 0, 0);
                        pixels = kr::TempReference<ilWQMImage>(copy.get());
                    }
                }
                // If no source gave pixels, the texture entity still exists, without a raster set
                // here.
                if (!pixels.isNull())
                    texture->setWQMImage(pixels, false);
            }
            // The flag serves one construction; later calls of setTextureImage write into the
            // texture in place.
            m_textureFromPreset = false;
        }
        m_textureImage = epSupport::WeakReference<Image>(texture.get());
    }
    if (hasCentreLineMode()) {
        m_centerLine = epCommonModel::NurbsCurve::create(group, 6);
        for (auto& original : m_originals)
            original = epCommonModel::NurbsCurve::create(group, 6);
    }
}

void FillWarpToolContext::constructInputFillMaskEntity()
{
    RootLayerGroup* root = rootGroup();
    MaskImage* source = root ? root->getTransientMask(6, krString::IString(u"NONE")) : nullptr;
    // Without a mask on the page m_inputMask stays as it was, and connectInputs leaves the mask
    // role alone if it is null.
    if (!source || !m_layer)
        return;
    // The operator gets a clone that lives in this layer, not the page's own mask entity.
    epKernel::CloneContext context = epKernel::CloneContext::cloneEntity(source, m_layer);
    kr::Reference<epKernel::Entity> copy = source->clone(context);
    m_inputMask = kr::Reference<MaskImage>(dynamic_cast<MaskImage*>(copy.get()));
}

void FillWarpToolContext::constructInputTranscientlMaskEntity() {}

void FillWarpToolContext::setFillOutputImageName() { fwName(m_outputFilledImage.get(), "FillWarpOpOutputImg"); }

void FillWarpToolContext::connectInputs(epDC::DCGroup*)
{
    FillWarpOperator* op = m_operator.get();
    if (!op)
        return;
    if (hasCentreLineMode()) {
        for (int i = 0; i < 4; ++i) {
            if (epCommonModel::NurbsCurve* original = m_originals[i].get()) {
                original->setVisible(false);
                // The originals are kept out of sight; they give the operator the shape before
                // warping, beside the edited curves connected below.
                original->setTransient(m_entitiesCreatedTransient);
            }
            fwSetInput(op, kOriginalRoles[i], m_originals[i].get());
        }
        for (int i = 0; i < 4; ++i)
            fwSetInput(op, kCurveRoles[i], getResultCurve(i));
    }
    if (m_anchor) {
        fwSetInput(op, "sRoleFillWarp_AnchorPoint", m_anchor);
        fwHide(m_anchor);
    }
    fwSetInput(op, "sRoleFillWarp_InputFillInfo", m_fillContext->getFillInfo());
    if (Image* filled = getFilledImage())
        fwSetInput(op, "RoleInputImage", filled);
    if (m_sampleAllImage)
        fwSetInput(op, "sRoleFillWarp_InputSampleAllImage", m_sampleAllImage.get());
    if (m_inputMask)
        fwSetInput(op, "sRoleFillWarp_InputMask", m_inputMask.get());
    if (m_transientMask) {
        fwSetInput(op, "sRoleFillWarp_InputTranscientMask", m_transientMask.get());
        fwSetInput(op, "sRoleFillWarp_InputTranscientMaskBoundLL", m_transientLL);
        fwSetInput(op, "sRoleFillWarp_InputTranscientMaskBoundUR", m_transientUR);
    }
    fwSetOutput(op, "RoleOutputImage", m_outputFilledImage.get());
    fwSetOutput(op, "sRoleFillWarp_OutputMask", m_outputMask.get());
    if (m_centerLine) {
        fwSetOutput(op, "sRoleFillWarp_OutputCenterLine", m_centerLine.get());
        fwHide(m_centerLine.get());
    }
    if (fillMode() == FillInfo::eFillTexture && m_textureImage.get())
        fwSetInput(op, "sRoleFillWarp_InputTextureImage", m_textureImage.get());
    if (m_layer && m_layer->isPaintLayer())
        if (ProxyOperator* proxy = m_layer->getProxyOperator()) {
            // While the fill is edited, the layer's proxy takes the operator's output in place of
            // the paint image, so the fill shows without changing stored pixels. disconnectInputs
            // turns this back.
            fwSetInput(proxy, "RoleInputImage", m_outputFilledImage.get());
            proxy->setOutputImageRectAndZoomFactor(proxy->getOutputImageRect(), proxy->getOutputImageZoomFactor());
        }
}

void FillWarpToolContext::disconnectInputs(epDC::DCGroup* group)
{
    if (FillWarpOperator* op = m_operator.get()) {
        // The roles are emptied before removeFillEntities takes the entities out of the layer, so
        // the operator is not left pointing at removed ones.
        for (int i = 0; i < 4; ++i) {
            op->clearAllInputs(fwRole(kOriginalRoles[i]));
            op->clearAllInputs(fwRole(kCurveRoles[i]));
        }
        op->clearAllInputs(fwRole("RoleInputImage"));
        op->clearAllOutputs(fwRole("RoleOutputImage"));
        op->clearAllInputs(fwRole("sRoleFillWarp_InputMask"));
        op->clearAllInputs(fwRole("sRoleFillWarp_AnchorPoint"));
    }
    // The proxy is put back just for this tool's own paint layer, the one case in which
    // connectInputs redirected it.
    if (group != m_layer || !m_layer || !m_layer->isPaintLayer())
        return;
    if (ProxyOperator* proxy = m_layer->getProxyOperator()) {
        proxy->clearAllInputs(fwRole("RoleInputImage"));
        proxy->clearAllInputs(fwRole("sRoleFillWarp_InputTextureImage"));
        // The proxy reads the paint image again. After a bake that image already contains the
        // fill, after an abort it does not.
        fwSetInput(proxy, "RoleInputImage", getFilledImage());
        proxy->setOutputImageRectAndZoomFactor(proxy->getOutputImageRect(), proxy->getOutputImageZoomFactor());
    }
}

void FillWarpToolContext::setupRootLayerGroupMaskSignal()
{
    RootLayerGroup* root = rootGroup();
    // The old root is let go before the new one is connected, so a repeated call does not leave
    // the client connected twice.
    if (m_maskRoot)
        m_maskRoot->getMaskChangedSignal().disconnect(&m_client);
    // Remembered so that the destructor and removeFillEntities can disconnect from the same root,
    // even if the layer's document would by then give another.
    m_maskRoot = root;
    if (root)
        root->getMaskChangedSignal().connect(&m_client, &Client::onMask);
}

void FillWarpToolContext::maskChanged(RootLayerGroup* root)
{
    MaskImage* source = root ? root->getTransientMask(5, krString::IString(u"NONE")) : nullptr;
    if (!source || !m_inputMask)
        return;
    // The raster is replaced inside the existing mask entity, so the operator's input role needs
    // no new connection.
    m_inputMask->setWQMImage(source->getWQMImage(false), false);
}

// ---- texture and sample-all ----

void FillWarpToolContext::setTextureImageFromPreset(kr::Reference<Image> image, bool fromPreset)
{
    // Nothing is built here; constructEntities and setTextureImage look at these values later.
    m_presetTexture = image.get();
    m_textureFromPreset = fromPreset;
}

void FillWarpToolContext::setTextureImage(kr::TempReference<ilWQMImage> pixels)
{
    m_texturePixels = pixels;
    // Without an operator the pixels wait in m_texturePixels until constructEntities picks them
    // up.
    if (!m_operator) {
        return;
    }
    auto give = [&](Image* texture) {
        // Opens the undo record for the raster before it is replaced; the other way round, the
        // record would hold the new pixels.
        texture->transactWQMImage();
        texture->setWQMImage(pixels, false);
        if (ilSmartImage* smart = pixels.isNull() ? nullptr : ilSmartImage::As_ilSmartImage(pixels.get()))
            texture->addDamageTile(ilTileManager(smart->getBounds()));
    };
    // With the preset flag set, a new image is made and connected, so the pixels do not overwrite
    // the entity now in use. Otherwise the current texture is changed in place, or one is made if
    // it is gone.
    if (m_textureFromPreset) {
        kr::Reference<Image> made = fwImage(m_layer, m_layer);
        if (made) {
            m_textureImage = epSupport::WeakReference<Image>(made.get());
            made->setNeedPersistWQMImage(true);
            give(made.get());
            fwSetInput(m_operator.get(), "sRoleFillWarp_InputTextureImage", made.get());
        }
    } else {
        if (!m_textureImage.get()) {
            kr::Reference<Image> made = Image::create(m_layer, 6);
            m_textureImage = epSupport::WeakReference<Image>(made.get());
        }
        if (Image* texture = m_textureImage.get())
            give(texture);
    }
    m_textureFromPreset = false;
    m_texturePixels = kr::TempReference<ilWQMImage>();
}

void FillWarpToolContext::updateSampleAllImage()
{
    if (!m_sampleAllImage || !m_layer)
        return;
    m_sampleAllImage->transactWQMImage();
    Illustration* doc = Illustration::getAsIllustration(m_layer->getDocument());
    if (!doc)
        return;
    LayerGroupItem* root = doc->getRootLayerGroup();
    // For a frisket layer the frisket group is rendered instead of the page's layers, if there is
    // one.
    if (m_layer->isFrisketLayer())
        if (LayerGroupItem* frisket = epFrisketLayerUtil::getRootFrisketLayerGroup(doc->getRootLayerGroup()))
            root = frisket;
    if (root)
        root->forceImmediateFullResolutionRender(m_sampleAllImage->getWQMImage(false));
}

void FillWarpToolContext::sampleAll(bool on)
{
    if (!m_layer)
        return;
    transact(1);
    if (on) {
        // An operator that already has a sample-all image keeps it, so switching on twice does not
        // render again.
        if (!m_operator || m_operator->getInputSampleAllImage())
            return;
        m_sampleAllImage = fwImage(m_layer, m_layer);
        {
            // The operator is switched off and on again just for the render, and this passing
            // change is kept out of the undo records. suppress and unsuppress must stay paired, so
            // no return may be added between them.
            epKernel::TxnHelper::instance().suppress();
            const bool enabled = isEnabled();
            // With the operator off, its own fill does not get into the image it is about to
            // sample. The earlier state is put back afterwards, so a disabled operator stays
            // disabled.
            setEnable(false);
            if (m_fillContext->getSampleAllLayers())
                updateSampleAllImage();
            setEnable(enabled);
            epKernel::TxnHelper::instance().unsuppress();
        }
        fwSetInput(m_operator.get(), "sRoleFillWarp_InputSampleAllImage", m_sampleAllImage.get());
        return;
    }
    if (!m_sampleAllImage)
        return;
    // The role is cleared first, then the image leaves the layer, then the tool's reference goes;
    // the operator does not refer to an image that is no longer in the layer.
    if (m_operator && m_operator->getInputSampleAllImage())
        m_operator->clearAllInputs(fwRole("sRoleFillWarp_InputSampleAllImage"));
    m_layer->removeEntity(m_sampleAllImage.get());
    m_sampleAllImage = kr::Reference<Image>();
}

bool FillWarpToolContext::isInFillRegion(const krLinear::Point2& p) const
{
    if (!m_outputMask || !m_operator)
        return false;
    const int x = int(p[0]), y = int(p[1]);
    const ilTile b = m_operator->getFillBound();
    if (x < b.x || x > b.x + b.nx || y < b.y || y > b.y + b.ny)
        return false;
    kr::TempReference<ilWQMImage> raster = m_outputMask->getWQMImage(false);
    ilSmartImage* smart = raster.isNull() ? nullptr : ilSmartImage::As_ilSmartImage(raster.get());
    if (!smart)
        return false;
    // Low values in the output mask mean filled: a low byte of 249 counts as inside the region,
    // 250 as outside.
    return (smart->GetPixel(x, y) & 0xffu) < 250u;
}

void FillWarpToolContext::updateImage()
{
    if (!m_operator)
        return;
    const ilTileManager bound(m_operator->getFillBound());
    // The damage goes to one image: the transient mask if there is one, otherwise the layer's
    // paint image.
    if (m_transientMask)
        m_transientMask->addDamageTile(bound);
    else if (Image* filled = getFilledImage())
        filled->addDamageTile(bound);
}

void FillWarpToolContext::modifiedFillDirty()
{
    if (isEnabled())
        updateImage();
}

// ---- geometries ----

void FillWarpToolContext::registerGeometry(epCommonModel::Geometry* geometry)
{
    if (!geometry)
        return;
    transact(1);
    // Duplicates are not filtered out, and applyToGeometries would move a point listed twice by
    // double the distance, so a geometry must be registered once.
    m_geometries.push_back(geometry);
}

void FillWarpToolContext::removeGeometry(epCommonModel::Geometry* geometry)
{
    auto it = std::find(m_geometries.begin(), m_geometries.end(), geometry);
    // Tested before transact, so removing something that is not listed opens no record.
    if (it == m_geometries.end())
        return;
    transact(1);
    m_geometries.erase(it);
}

void FillWarpToolContext::removeAllGeometries()
{
    transact(1);
    m_geometries.clear();
    // The corners go straight back into the list, since the region cannot exist without them and a
    // drag has to move them with the rest.
    for (epCommonModel::Point3d* corner : m_corners)
        if (corner)
            m_geometries.push_back(corner);
    for (int i = 0; i < 4; ++i)
        if (m_corners[kFrom[i]] && m_corners[kTo[i]])
            m_boundaryContexts[i]->setEndPoints(*m_corners[kFrom[i]], *m_corners[kTo[i]]);
}

int FillWarpToolContext::getAllGeometries(kr::vector<epCommonModel::Geometry*>& out) const
{
    out = m_geometries;
    return int(out.size());
}

void FillWarpToolContext::shapePointAdded(epCommonModel::Point3d* point)
{
    // During undo and redo the recorded list is swapped back as a whole. Registering the point
    // here as well would list it twice.
    if (!fwTxnReplaying())
        registerGeometry(point);
}

void FillWarpToolContext::shapePointRemoved(epCommonModel::Point3d* point)
{
    if (!fwTxnReplaying())
        removeGeometry(point);
}

void FillWarpToolContext::txnSetupFillEntities()
{
    // Starts the boundaries and sets the flag, but creates no entities, connects no inputs and
    // opens no record. It is the counterpart of txnRemoveFillEntities, and both do nothing to the
    // boundaries if the flag already has its final value.
    if (!m_fillEntitiesSetUp)
        for (auto& boundary : m_boundaryContexts)
            boundary->start(getOccurrenceRoot());
    m_fillEntitiesSetUp = true;
}

void FillWarpToolContext::txnRemoveFillEntities()
{
    if (m_fillEntitiesSetUp)
        for (auto& boundary : m_boundaryContexts)
            boundary->end(false, true, false);
    m_fillEntitiesSetUp = false;
}

void FillWarpToolContext::txnRemoveAllGeometries()
{
    for (auto& boundary : m_boundaryContexts)
        boundary->txnResetEndPoints();
}

// ---- removing and ending ----

void FillWarpToolContext::removeFillEntities(bool keep)
{
    if (!m_fillEntitiesSetUp)
        return;
    // Cleared before the work begins, so a second call, or a later doEnd, returns at once.
    m_fillEntitiesSetUp = false;
    transact(1);
    // Keeping leaves the entities in the layer with their roles connected and just hides them, so
    // the operator can be given to setOperator again. Otherwise the graph is taken apart and
    // removed.
    if (keep) {
        for (auto& boundary : m_boundaryContexts) {
            boundary->setVisible(false);
            boundary->end(false, true, false);
        }
        fwHide(m_centerLine.get());
        if (hasCentreLineMode()) {
            for (auto& original : m_originals)
                fwHide(original.get());
            for (epCommonModel::Point3d* corner : m_corners)
                fwHide(corner);
        }
        fwHide(m_transientLL);
        fwHide(m_transientUR);
        fwHide(m_anchor);
    } else {
        for (auto& boundary : m_boundaryContexts)
            boundary->end(false, true, false);
        disconnectInputs(m_layer);
        if (epKernel::Group* group = layerGroup()) {
            auto drop = [group](epKernel::Entity* e) {
                // Skips null and entities that belong to another group or have already left this
                // one, so the calls below need no tests of their own.
                if (e && e->getMembership() == group)
                    group->removeEntity(e);
            };
            for (epCommonModel::Point3d* corner : m_corners)
                drop(corner);
            drop(m_anchor);
            drop(m_operator.get());
            drop(m_outputFilledImage.get());
            drop(m_outputMask.get());
            drop(m_sampleAllImage.get());
            drop(m_inputMask.get());
            drop(m_centerLine.get());
            for (auto& original : m_originals)
                drop(original.get());
        }
    }
    // The tool lets go of its entities on both paths. Kept ones live on in the layer, not through
    // these references.
    m_sampleAllImage = kr::Reference<Image>();
    m_operator = kr::Reference<FillWarpOperator>();
    m_outputFilledImage = kr::Reference<Image>();
    m_outputMask = kr::Reference<MaskImage>();
    m_inputMask = kr::Reference<MaskImage>();
    m_transientMask = kr::Reference<MaskImage>();
    m_centerLine = kr::Reference<epCommonModel::NurbsCurve>();
    for (auto& original : m_originals)
        original = kr::Reference<epCommonModel::NurbsCurve>();
    for (epCommonModel::Point3d*& corner : m_corners)
        corner = nullptr;
    m_anchor = nullptr;
    m_geometries.clear();
    if (m_maskRoot)
        m_maskRoot->getMaskChangedSignal().disconnect(&m_client);
    m_maskRoot = nullptr;
}

void FillWarpToolContext::bakeFillImage()
{
    if (!m_operator)
        return;
    kr::TempReference<ilImage> region = m_operator->getFillRegionImage();
    // The tests up to the size check come before the first change, so an operator without a result
    // leaves the paint image untouched.
    if (region.isNull())
        return;
    const ilSize size = region->getSize();
    if (size.x <= 0 || size.y <= 0 || size.z <= 0)
        return;
    // A drag may have left the operator at a low quality, and these pixels are going to be
    // permanent. The layer is evaluated again at quality 1 and the region fetched anew, since the
    // first one came from the earlier evaluation.
    if (m_operator->getResampleQuality() != 1) {
        m_operator->setResampleQuality(epIllustration::EResampleFilterType(1));
        if (auto* owner = dynamic_cast<epDC::DCGroup*>(m_operator->getMembership()))
            owner->evaluate(owner->getDCEvaluationContext(nullptr, nullptr));
        region = m_operator->getFillRegionImage();
        if (region.isNull())
            return;
    }
    Image* filled = getFilledImage();
    if (!filled)
        return;
    // Recorded before the copy, so that undo can bring the old pixels back.
    filled->transactWQMImage();
    kr::TempReference<ilWQMImage> target = filled->getWQMImage(false);
    ilSmartImage* smart = target.isNull() ? nullptr : ilSmartImage::As_ilSmartImage(target.get());
    const ilTile b = m_operator->getFillBound();
    // Just the filled bounds are copied, to the same place: a bound at (40, 10) of 100 by 50
    // pixels is read and written at (40, 10). Paint outside it is not touched.
    if (smart && b.nx > 0 && b.ny > 0)
        smart->copyTile3D(b.x, b.y, 0, b.nx, b.ny, 1, region.get(), b.x, b.y, 0);
    // Rendered after the copy, so that the sample image includes the pixels just baked.
    if (m_fillContext->getSampleAllLayers())
        updateSampleAllImage();
    filled->setDirtyPersistence(true);
    filled->addDamageTile();
}

bool FillWarpToolContext::doStart()
{
    m_fillContext->setTransacting(false);
    // The fill context must start first: its doStart makes the fill description that
    // connectInputs, called from setupFillEntities, hands to the operator.
    m_fillContext->start(getOccurrenceRoot());
    setupFillEntities();
    m_filling = false;
    return true;
}

epKernel::OperationContext::EApplyResult FillWarpToolContext::doApply(EApplyOption option)
{
    if (!m_fillEntitiesSetUp)
        return 0;
    transact(1);
    // No pixels are written here. An apply counts and marks the fill as under way, and the bake
    // waits until doEnd.
    ++m_appliedTimes;
    m_filling = true;
    return OperationContext::doApply(option);
}

void FillWarpToolContext::doEnd(bool aborted) { doEnd(aborted, false); }

void FillWarpToolContext::doEnd(bool aborted, bool keep)
{
    if (!m_fillEntitiesSetUp)
        return;
    if (aborted) {
        // An aborted fill has changed no paint, but the display may still show it, so its bounds
        // are marked to be drawn again.
        if (Image* filled = getFilledImage())
            filled->addDamageTile(ilTileManager(getFillBound()));
    } else {
        // Must come before removeFillEntities, which drops the operator that the bake reads its
        // pixels and bounds from.
        bakeFillImage();
    }
    removeFillEntities(keep);
    // Set before the fill context ends, because its doEnd reads the flag to decide whether the
    // description stays in the layer.
    m_fillContext->setKeepFillData(keep);
    m_fillContext->end(aborted, true, false);
    m_appliedTimes = 0;
    m_filling = false;
}

void FillWarpToolContext::txnModify()
{
    OperationContext::txnModify();
    if (!canDoModification(true))
        return;
    m_fillContext->activeColorStopChangedSignal.emit(m_colorPosition);
    if (m_needEvaluate && m_layer) {
        // The evaluation follows from a restore and is no edit of its own, so it runs with
        // transactions suppressed.
        epKernel::TxnHelper::instance().suppress();
        evaluateLayer("FillWarpContext::txnModify");
        epKernel::TxnHelper::instance().unsuppress();
    }
    // Cleared even when there was no layer to evaluate, so a request does not linger until a later
    // change.
    m_needEvaluate = false;
}

// ---- handles ----

epCommonModel::Point3d* FillWarpToolContext::getCorner(int i) const { return i >= 0 && i < 4 ? m_corners[i] : nullptr; }

void FillWarpToolContext::setCorner(int i, const krLinear::Point2& p)
{
    if (epCommonModel::Point3d* corner = getCorner(i))
        corner->setPoint(krLinear::Point(p[0], p[1], 0.0));
}

krLinear::Point2 FillWarpToolContext::transformPoint(const krLinear::Point2& p, const krLinear::Point2& centre,
                                                     double angle)
{
    // Rotates p about centre by an angle in radians, after moving centre to the origin. The point
    // (3, 1) turned by a quarter circle about (1, 1) has x = 2 and y = 0 here and comes out as (1,
    // 3).
    const double x = p[0] - centre[0], y = p[1] - centre[1];
    const double c = std::cos(angle), s = std::sin(angle);
    return krLinear::Point2(x * c - y * s + centre[0], x * s + y * c + centre[1]);
}

void FillWarpToolContext::resetCornersBasedOnStartEndPoints()
{
    const krLinear::Point2 S = m_fillContext->getStartPoint(), E = m_fillContext->getEndPoint();
    double d = std::hypot(E[0] - S[0], E[1] - S[1]);
    // Written as a negated test so that NaN is turned away along with zero. Without a length the
    // drag gives no direction to turn the frame to.
    if (!(d > 0.0))
        return;
    const int mode = fillMode();
    krLinear::Point2 P[4];
    if (mode == FillInfo::eFillLinear || mode == FillInfo::eFillTexture) {
        // Builds the frame as if the drag ran along the x axis; it is turned at the end. A drag
        // from (0, 0) to (30, 40) has d = 50 and gives corners (0, -25), (50, -25), (50, 25) and
        // (0, 25). A drag shorter than 25 still gets a frame of 25.
        d = std::max(d, 25.0);
        P[0] = krLinear::Point2(S[0], S[1] - d / 2);
        P[1] = krLinear::Point2(S[0] + d, S[1] - d / 2);
        P[2] = krLinear::Point2(S[0] + d, S[1] + d / 2);
        P[3] = krLinear::Point2(S[0], S[1] + d / 2);
    } else if (mode == FillInfo::eFillRadial) {
        // For a radial fill the start point is the centre and d is half the side: d = 20 gives a
        // square of 40 by 40, and the smallest square is 30 by 30.
        d = std::max(d, 15.0);
        P[0] = krLinear::Point2(S[0] - d, S[1] - d);
        P[1] = krLinear::Point2(S[0] + d, S[1] - d);
        P[2] = krLinear::Point2(S[0] + d, S[1] + d);
        P[3] = krLinear::Point2(S[0] - d, S[1] + d);
    } else {
        return;
    }
    // The length is taken afresh because d may have been raised to its minimum. The clamp catches
    // a quotient that rounding pushed just past 1, for which acos would give NaN. acos covers 0 to
    // pi, so the sign comes from y below; for (30, 40) the angle is about 53 degrees.
    double angle = std::acos(std::clamp((E[0] - S[0]) / std::hypot(E[0] - S[0], E[1] - S[1]), -1.0, 1.0));
    if (E[1] - S[1] < 0.0)
        angle = -angle;
    for (int k = 0; k < 4; ++k) {
        P[k] = transformPoint(P[k], S, angle);
        setCorner(k, P[k]);
    }
    // The originals become straight lines between the new corners, so the operator's unwarped
    // shape agrees with the frame just set.
    for (int i = 0; i < 4; ++i)
        if (m_originals[i])
            m_originals[i]->replaceSpline(fwLine(P[kFrom[i]], P[kTo[i]]));
    if (m_centerLine) {
        auto mid = [](const krLinear::Point2& a, const krLinear::Point2& b) {
            return krLinear::Point2((a[0] + b[0]) / 2, (a[1] + b[1]) / 2);
        };
        // A radial centre line starts at the middle of the square, halfway between opposite
        // corners; the others start in the middle of the left edge. Both end in the middle of the
        // right edge, which is the end point of the drag unless the minimum size applied.
        const krLinear::Point2 from = mode == FillInfo::eFillRadial ? mid(P[0], P[2]) : mid(P[0], P[3]);
        m_centerLine->replaceSpline(fwLine(from, mid(P[1], P[2])));
    }
}

void FillWarpToolContext::setAnchorPoint(const krLinear::Point2& p, bool notify)
{
    // The anchor is made on first use and connected at once, since connectInputs may have run
    // while there was none.
    if (!m_anchor) {
        transact(1);
        kr::Reference<epCommonModel::Point3d> made = epCommonModel::Point3d::create(layerGroup(), 6);
        m_anchor = made.get();
        if (!m_anchor)
            return;
        fwSetInput(m_operator.get(), "sRoleFillWarp_AnchorPoint", m_anchor);
        fwHide(m_anchor);
    }
    const krLinear::Point& at = m_anchor->evalPoint();
    // An unchanged position marks nothing dirty and sends no signal.
    if (at[0] == p[0] && at[1] == p[1])
        return;
    m_anchor->setPoint(krLinear::Point(p[0], p[1], at[2]));
    // Moving the anchor changes no value through the fill tool's setters, so the description has
    // to be marked dirty here.
    if (FillInfo* info = m_operator ? m_operator->getInputFillInfo() : nullptr)
        info->setFillDirty(0, true);
    if (notify)
        m_fillContext->sendAnchorModifiedSignal();
}

void FillWarpToolContext::applyToGeometries(const krLinear::AffineMatrix& m)
{
    // Works on a copy, so that a point added or removed in answer to a transform cannot upset the
    // loop.
    const kr::vector<epCommonModel::Geometry*> all = m_geometries;
    for (epCommonModel::Geometry* g : all)
        if (g)
            g->transform(m);
}

void FillWarpToolContext::move(const krLinear::Point2& p)
{
    krLinear::AffineMatrix m(1.0);
    // Moves by the step since the last call: from (10, 10) to (13, 9) shifts the geometries by (3,
    // -1). m_lastPoint must hold the start of the drag before the first call, or the first step is
    // wrong.
    m.translate(p[0] - m_lastPoint[0], p[1] - m_lastPoint[1], 0.0);
    applyToGeometries(m);
    m_lastPoint = p;
}

void FillWarpToolContext::beginMoveStartPoint(const krLinear::Point2& p)
{
    if (fillMode() < FillInfo::eFillLinear || fillMode() > FillInfo::eFillTexture)
        return;
    krLinear::Point2 end(0.0, 0.0);
    if (const krNUX::nuxCompactSpline* line = getCenterLine()) {
        double lo = 0, hi = 0, P[3] = {0, 0, 0};
        line->getDomain(lo, hi);
        line->eval(hi, P);
        end = krLinear::Point2(P[0], P[1]);
    }
    // Dragging the start turns and scales the region about the other end of the centre line, which
    // is the upper end of its domain. Without a centre line the pivot is the origin.
    m_pivotPoint = end;
    m_lastPoint = p;
}

void FillWarpToolContext::beginMoveEndPoint(const krLinear::Point2& p)
{
    krLinear::Point2 start(0.0, 0.0);
    if (const krNUX::nuxCompactSpline* line = getCenterLine()) {
        double lo = 0, hi = 0, P[3] = {0, 0, 0};
        line->getDomain(lo, hi);
        line->eval(lo, P);
        start = krLinear::Point2(P[0], P[1]);
    }
    // The mirror of beginMoveStartPoint: the end is dragged, so the start of the centre line stays
    // fixed.
    m_pivotPoint = start;
    m_lastPoint = p;
}

void FillWarpToolContext::moveStartEndPoint(const krLinear::Point2& p)
{
    const int mode = fillMode();
    // A solid fill has no direction to turn, so the drag moves the anchor and the fill's start
    // point.
    if (mode == FillInfo::eFillSolid) {
        setAnchorPoint(p, true);
        m_fillContext->setStartPoint(p);
        return;
    }
    if (mode < FillInfo::eFillLinear || mode > FillInfo::eFillTexture)
        return;
    const double ax = m_lastPoint[0] - m_pivotPoint[0], ay = m_lastPoint[1] - m_pivotPoint[1];
    const double bx = p[0] - m_pivotPoint[0], by = p[1] - m_pivotPoint[1];
    const double from = std::hypot(ax, ay);
    // A drag begun on the pivot has no scale to take: it would write NaN.
    if (!(from > 1.0))
        return;
    const double k = std::hypot(bx, by) / from;
    // The cross and dot products give the signed angle from the last position to the new one. With
    // the pivot at (0, 0), a move from (10, 0) to (0, 20) gives k = 2 and theta = 90 degrees.
    const double theta = std::atan2(ax * by - ay * bx, ax * bx + ay * by);
    krLinear::AffineMatrix toOrigin(1.0), turn(1.0), scale(1.0), back(1.0);
    toOrigin.translate(-m_pivotPoint[0], -m_pivotPoint[1], 0.0);
    turn.rotateZ(theta);
    scale.scale(k, k, 1.0);
    back.translate(m_pivotPoint[0], m_pivotPoint[1], 0.0);
    // The factors stand in the order in which they act: pivot to the origin, turn, scale, and
    // back. Turning before the pivot is at the origin would swing the region around the page's
    // origin instead.
    applyToGeometries(toOrigin * turn * scale * back);
    // k and theta are measured from the last point, so it has to advance with each step that was
    // applied.
    m_lastPoint = p;
}

void FillWarpToolContext::endMoveStartPoint()
{
    m_pivotPoint = krLinear::Point2(0.0, 0.0);
    m_lastPoint = krLinear::Point2(0.0, 0.0);
}

void FillWarpToolContext::endMoveEndPoint() { endMoveStartPoint(); }

bool FillWarpToolContext::isValidStartEndPos(const krLinear::Point2& p) const
{
    // Uses the same limit of one unit from the pivot below which moveStartEndPoint refuses to act,
    // so a position accepted here can also start the next step.
    return std::hypot(p[0] - m_pivotPoint[0], p[1] - m_pivotPoint[1]) > 1.0;
}

krLinear::Point2 FillWarpToolContext::getBias() const { return m_fillContext->getBiasPoint(); }

void FillWarpToolContext::setBias(const krLinear::Point2& uv)
{
    // Forces both parts into 0 to 1: -0.2 becomes 0 and 1.4 becomes 1. NaN is tested separately,
    // because clamp would let it through, and becomes 1.
    auto unit = [](double v) { return std::isnan(v) ? 1.0 : std::clamp(v, 0.0, 1.0); };
    const krLinear::Point2 b(unit(uv[0]), unit(uv[1]));
    // Compares the limited value, so dragging on beyond the edge does not open a record for each
    // move.
    if (b != getBias())
        m_fillContext->setBiasPoint(b);
}

void FillWarpToolContext::setBiasFromXY(const krLinear::Point2& xy)
{
    float u = 0.5f, v = 0.5f;
    // A point the operator cannot map leaves the bias as it is; the 0.5 defaults are not applied.
    if (m_operator && m_operator->getBiasUVFromXY(xy, u, v))
        setBias(krLinear::Point2(u, v));
}

krLinear::Point2 FillWarpToolContext::getBiasXYFromUV(const krLinear::Point2& uv) const
{
    krLinear::Point2 p(0.0, 0.0);
    // A failed mapping answers (0, 0), whatever the operator may have written to p. A caller
    // cannot tell this from a bias that lies at the origin.
    if (!m_operator || !m_operator->getBiasXYFromUV(float(uv[0]), float(uv[1]), p))
        return krLinear::Point2(0.0, 0.0);
    return p;
}

void FillWarpToolContext::setBiasGlued(bool on)
{
    if (on == m_biasGlued)
        return;
    transact(1);
    m_biasGlued = on;
}

const krNUX::nuxCompactSpline* FillWarpToolContext::getCenterLine() const
{
    // The pointer leads into the curve entity, so it must not be kept past a change or removal of
    // the centre line.
    return m_centerLine && m_centerLine->isValid() ? &m_centerLine->getSpline() : nullptr;
}

bool FillWarpToolContext::getCenterLineTangentAndNormal(double t, krLinear::Vector& tangent,
                                                        krLinear::Vector& normal) const
{
    const krNUX::nuxCompactSpline* line = getCenterLine();
    if (!line)
        return false;
    double P[3] = {0, 0, 0}, D1[3] = {0, 0, 0}, D2[3] = {0, 0, 0};
    // tangent and normal receive the first and second derivatives at t as eval gives them, without
    // scaling to unit length. Without a valid centre line both outputs are left untouched.
    line->eval(t, P, D1, D2);
    tangent = krLinear::Vector(D1[0], D1[1], D1[2]);
    normal = krLinear::Vector(D2[0], D2[1], D2[2]);
    return true;
}

}  // namespace epIllustration
