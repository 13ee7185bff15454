/*
 * Fills the region of a vector layer that surrounds a point, with the mask built from that region.
 * Each accepted anchor move passes through anchorModified: the layer's curve segments give the
 * loop around the point, getRegionFromNUXRegion looks for a stored region with the same outline,
 * and _updateFill then replaces that region's fill or creates a new one. These steps share
 * m_currentRegion, which must be set before _updateFill runs because makeRegions and the mask
 * operator's input are both derived from it. The undo state swaps the mask operator and its images
 * and rebuilds the fill entities when the operator differs.
 */
#include "AddIns/Illustration/Tools/VectorFillContext.h"

#include <cinttypes>
#include <cstdio>
#include <set>
#include <utility>

#include "AddIns/CommonModel/Contexts/ConstrainedCurveContext.h"
#include "AddIns/CommonModel/Core/CurveGeometry.h"
#include "AddIns/CommonModel/Core/Geometry.h"
#include "AddIns/CommonModel/Core/NurbsCurve.h"
#include "AddIns/CommonModel/Core/ParametricDomain.h"
#include "AddIns/CommonModel/Fills/Contour.h"
#include "AddIns/CommonModel/Fills/CurveSegments.h"
#include "AddIns/CommonModel/Fills/RegionOperators.h"
#include "AddIns/CommonModel/Fills/SegmentName.h"
#include "AddIns/CommonModel/Fills/SegmentNames.h"
#include "AddIns/DesignCapture/Graph/DCEvaluationContext.h"
#include "AddIns/DesignCapture/Graph/DCRole.h"
#include "AddIns/Illustration/DocumentModel/Illustration.h"
#include "AddIns/Illustration/DocumentModel/Image.h"
#include "AddIns/Illustration/DocumentModel/MaskImage.h"
#include "AddIns/Illustration/DocumentModel/RootLayerGroup.h"
#include "AddIns/Illustration/GraphOperators/FillWarpOperator.h"
#include "AddIns/Illustration/GraphOperators/VectorFillToMaskOperator.h"
#include "AddIns/Illustration/VectorContent/FillEntities.h"
#include "AddIns/Illustration/VectorContent/VectorLayer.h"
#include "Base/Linear/Point.h"
#include "Base/Utility/Intern.h"
#include "Base/Utility/String.h"
#include "Kernel/DataModel/EntityKey.h"
#include "RasterEngine/PagedImages/ilSmartImage.h"

namespace epIllustration {

namespace {

using epCommonModel::NurbsCurve;
using epCommonModel::SegmentName;

krString::ConstantCString vfRole(const char* name) { return krString::intern(name); }

// The role is cleared before the new entity goes in, so it ends with one input at most, and a null
// entity leaves it empty. A null operator is ignored, which lets callers pass m_maskOperator
// unchecked.
void vfSetInput(epDC::DCOperator* op, const char* role, epKernel::Entity* entity)
{
    if (!op)
        return;
    op->clearAllInputs(vfRole(role));
    if (entity)
        op->pushBackInput(vfRole(role), entity);
}

void vfSetOutput(epDC::DCOperator* op, const char* role, epKernel::Entity* entity)
{
    if (!op)
        return;
    op->clearAllOutputs(vfRole(role));
    if (entity)
        op->pushBackOutput(vfRole(role), entity);
}

void vfName(epKernel::Entity* e, const char* name)
{
    if (e)
        e->setName(krString::intern_dynamic(krString::IString(name, krString::UTF8Encoding)), -1);
}

// Exchanges rather than copies, so after an undo the state holds what the context had before, and
// the next restore brings that back. The old pointer is read before the assignment replaces it.
template <class T>
void vfSwapHeld(kr::Reference<T>& held, T*& recorded)
{
    T* const was = held.get();
    held = kr::Reference<T>(recorded);
    recorded = was;
}

void vfDomain(const NurbsCurve* c, double& lo, double& hi)
{
    epCommonModel::ParametricDomain d;
    c->getDomain(d);
    lo = d.min();
    hi = d.max();
}

bool vfNear(double a, double b) { return std::fabs(a - b) <= 0.01; }

// The intersection parameters on `curve` of its crossings with `other`.
kr::vector<double> vfCrossings(NurbsCurve* curve, NurbsCurve* other)
{
    // With either curve null the list stays empty, so callers read it as no crossings. The
    // parameters on the other curve and the points are computed but not returned.
    kr::vector<krLinear::Point> points;
    kr::vector<double> tA, tB;
    if (curve && other)
        epCommonModel::betterCurveCurveISector(curve, other, 4.0, points, tA, tB);
    return tA;
}

// The count tells which interval between crossings x lies in, and the order of ts does not matter.
// With crossings 0.2 and 0.7, x = 0.5 gives 1 and x = 0.9 gives 2. A crossing exactly at x is not
// counted.
int vfCountBelow(const kr::vector<double>& ts, double x)
{
    int n = 0;
    for (double t : ts)
        n += t < x;
    return n;
}

// Fractions of a name against a segment's parameters, either way round.
bool vfFractionsMatch(const NurbsCurve* curve, double f0, double f1, double t0, double t1)
{
    double lo = 0, hi = 0;
    vfDomain(curve, lo, hi);
    // Fractions are turned into parameters of the curve's domain first. On a domain from 0 to 4,
    // fractions 0.25 and 0.75 become 1 and 3, and a segment running from 3 to 1 matches as well as
    // one from 1 to 3.
    const double p0 = lo * (1 - f0) + hi * f0, p1 = lo * (1 - f1) + hi * f1;
    return (vfNear(t0, p0) && vfNear(t1, p1)) || (vfNear(t0, p1) && vfNear(t1, p0));
}

}  // namespace

krOS::DebugChannel& debugVectorFill()
{
    static krOS::DebugChannel channel;
    return channel;
}

// ---- undo state ----

kr::Reference<epKernel::ITxnState> VectorFillContext::VectorFillContextTxnState::create()
{
    return kr::Reference<epKernel::ITxnState>(new VectorFillContextTxnState());
}

bool VectorFillContext::VectorFillContextTxnState::cache(void* object, ETxnStateType type)
{
    if (!FillWarpContextTxnState::cache(object, type))
        return false;
    // The void pointer is taken as a TransactedObject pointer, so it must go back through that
    // type before the cast down. A direct cast to the context would skip any pointer adjustment
    // between the two classes. restore does the same.
    auto* c = static_cast<VectorFillContext*>(static_cast<epKernel::TransactedObject*>(object));
    m_maskOperator = c->m_maskOperator;
    m_fillMaskImage = c->m_fillMaskImage.get();
    m_boundLL = c->m_boundLL;
    m_boundUR = c->m_boundUR;
    m_filledImage = c->m_filledImage.get();
    m_createNewFill = c->m_createNewFill;
    return true;
}

// The fields are swapped, so one state object serves undo and redo in turn. A state that is not
// due still reports success but leaves this class's fields alone.
bool VectorFillContext::VectorFillContextTxnState::restore(void* object, ETxnStateStatus status, ETxnStateType type)
{
    if (!object)
        return false;
    auto* c = static_cast<VectorFillContext*>(static_cast<epKernel::TransactedObject*>(object));
    const bool due = epKernel::needRestoreTxnState(status, type);
    // The comparison has to be made before the swap below, after which the two pointers have
    // changed places. The result is needed twice, for the teardown before the swap and the rebuild
    // after it.
    const bool otherMask = due && m_maskOperator != c->m_maskOperator;
    // The present fill entities are taken down while the context still points at them. After the
    // swap its members refer to the other mask operator and its images.
    if (otherMask) {
        for (int i = 0; i < 4; ++i)
            if (epCommonModel::ConstrainedCurveContext* b = c->getBoundaryContext(i))
                b->txnResetEndPoints();
        c->deactivateManipulators();
        c->txnRemoveFillEntities();
    }
    if (!FillWarpContextTxnState::restore(object, status, type))
        return false;
    if (!due)
        return true;
    std::swap(c->m_maskOperator, m_maskOperator);
    vfSwapHeld(c->m_fillMaskImage, m_fillMaskImage);
    std::swap(c->m_boundLL, m_boundLL);
    std::swap(c->m_boundUR, m_boundUR);
    vfSwapHeld(c->m_filledImage, m_filledImage);
    std::swap(c->m_createNewFill, m_createNewFill);
    // The rebuild waits until the swapped members are in place, since the entities are set up from
    // them. txnModify does the work if modification is allowed at this moment; otherwise the flag
    // stays set for a later call.
    if (otherMask) {
        c->m_resetupEntities = true;
        c->txnModify();
    }
    return true;
}

// ---- creation ----

VectorFillContext::VectorFillContext()
{
    m_vfClient.owner = this;
    setEntityCreatedTransient(false);
    for (int i = 0; i < 4; ++i)
        getBoundaryContext(i)->setTransientEntities(false);
    m_fillContext->anchorModifiedSignal.connect(&m_vfClient, &Client::onAnchor);
    defineTxnStateCreator(&VectorFillContextTxnState::create);
}

// The signal belongs to the layer group root while m_vfClient is a member here, so the connection
// must be cut before this object goes.
VectorFillContext::~VectorFillContext()
{
    if (m_selectRoot)
        m_selectRoot->getSelectSignal().disconnect(&m_vfClient);
}

kr::Reference<VectorFillContext> VectorFillContext::create(epKernel::OperationContext* parent)
{
    kr::Reference<VectorFillContext> made(new VectorFillContext());
    made->setParent(parent);
    made->notifyContextCreated();
    return made;
}

VectorFillContext* VectorFillContext::getAsVectorFillContext(epKernel::OperationContext* context)
{
    return dynamic_cast<VectorFillContext*>(context);
}

krString::DynamicIString VectorFillContext::getOperationName() const
{
    return krString::intern_dynamic(u"VectorFillContext");
}

// May be called again with another item: the old root is disconnected first, so selections there
// no longer reach this context. An item that is no vector layer leaves m_vectorLayer null, which
// the methods below test for. Without a document there is no root to listen to.
void VectorFillContext::initialize(LayerGroupItem* item)
{
    FillWarpToolContext::initialize(item);
    m_vectorLayer = dynamic_cast<VectorLayer*>(item);
    if (m_selectRoot)
        m_selectRoot->getSelectSignal().disconnect(&m_vfClient);
    m_selectRoot = nullptr;
    Illustration* doc = item ? Illustration::getAsIllustration(item->getDocument()) : nullptr;
    if (RootLayerGroup* root = doc ? doc->getRootLayerGroup() : nullptr) {
        m_selectRoot = root;
        root->getSelectSignal().connect(&m_vfClient, &Client::onSelect);
    }
}

void VectorFillContext::activeLayerChanged(RootLayerGroup* root)
{
    epKernel::Instance* active = root ? root->getActiveLayer() : nullptr;
    auto* layer = active ? dynamic_cast<VectorLayer*>(LayerGroupItem::getLayerGroupItem(active)) : nullptr;
    // Selecting something other than a vector layer keeps the present layer and its regions. A
    // real change of layer drops both regions, because their segments refer to curves of the layer
    // being left.
    if (!layer || layer == m_vectorLayer)
        return;
    clear();
    m_vectorLayer = layer;
}

void VectorFillContext::clear()
{
    m_currentRegion = Contour();
    m_hoverRegion = Contour();
}

kr::Reference<VectorFillToMaskOperator> VectorFillContext::getVectorFillToMaskOperator() const
{
    return kr::Reference<VectorFillToMaskOperator>(m_maskOperator);
}

void VectorFillContext::setEnable(bool on)
{
    if (m_maskOperator)
        m_maskOperator->setEnable(on);
    if (on && m_outputFilledImage)
        m_outputFilledImage->transactWQMImage();
    FillWarpToolContext::setEnable(on);
}

void VectorFillContext::setCreateNewFill(bool on)
{
    // Called before the write because the undo state caches m_createNewFill, and it has to see the
    // old value.
    transact(1);
    m_createNewFill = on;
}

// A region explicitly set for editing wins; otherwise the stored region matching the current
// outline is searched for. Null means that the outline is empty or has no stored match.
VectorFillRegion* VectorFillContext::getEditRegion() const
{
    return m_editRegion ? m_editRegion : getRegionFromNUXRegion(m_currentRegion);
}

VectorFillContext::Contour VectorFillContext::getHoverRegion() const
{
    return m_hoverRegion.outer.segments.empty() ? Contour() : m_hoverRegion;
}

// ---- entities ----

void VectorFillContext::constructEntities(epDC::DCGroup* group)
{
    transact(1);
    m_fillDescription = VectorFillDescription::create(group, 6).get();
    // With a warp operator already in place, the mask operator, mask image and bounds stay as they
    // are, such as those setEntitiesFromRegion took from a stored region. Code that wants a fresh
    // mask must therefore clear m_operator first, as replaceEntities and replaceFill do.
    if (!m_operator && m_vectorLayer) {
        kr::Reference<VectorFillToMaskOperator> mask = VectorFillToMaskOperator::create(m_vectorLayer, 6);
        m_maskOperator = mask.get();
        vfName(m_maskOperator, "VectorFillToMaskOp");
        m_fillMaskImage = MaskImage::create(m_vectorLayer, 6);
        if (m_fillMaskImage) {
            m_fillMaskImage->setWQMImage(kr::TempReference<ilWQMImage>(new ilSmartImage(NullMaskPixel)), false);
            vfName(m_fillMaskImage.get(), "FillMaskImage");
        }
        m_boundLL = epCommonModel::Point3d::create(group, 6).get();
        m_boundUR = epCommonModel::Point3d::create(group, 6).get();
        for (epCommonModel::Point3d* p : {m_boundLL, m_boundUR})
            if (p)
                p->setVisible(false);
    }
    m_filledImage = Image::create(group, 6);
    if (m_filledImage) {
        // The empty image's pixel type follows the layer: channel mode 0 gets the mask pixel type,
        // the other modes and a missing layer get the full pixel type.
        const bool single = m_vectorLayer && m_vectorLayer->getChannelMode() == 0;
        m_filledImage->setWQMImage(kr::TempReference<ilWQMImage>(new ilSmartImage(single ? NullMaskPixel : NullPixel)),
                                   false);
    }
    setEnable(true);
    FillWarpToolContext::constructEntities(group);
}

// Hands over the mask image and bound points already held instead of making new ones, so
// constructEntities or setEntitiesFromRegion must have filled them in before this call.
void VectorFillContext::constructInputTranscientlMaskEntity()
{
    m_transientMask = m_fillMaskImage;
    m_transientLL = m_boundLL;
    m_transientUR = m_boundUR;
}

void VectorFillContext::setFillOutputImageName()
{
    if (!m_outputFilledImage)
        return;
    char text[48];
    // The number is the layer's input count at this moment: with 3 inputs the name is "FilledImage
    // 3", and without a layer the number is 0.
    std::snprintf(text, sizeof text, "FilledImage %d", m_vectorLayer ? m_vectorLayer->getNumOfInputs() : 0);
    vfName(m_outputFilledImage.get(), text);
}

void VectorFillContext::connectInputs(epDC::DCGroup* group)
{
    FillWarpToolContext::connectInputs(group);
    vfSetOutput(m_maskOperator, "RoleVector_Output", m_fillMaskImage.get());
    vfSetOutput(m_maskOperator, "RoleVector_Output_FillBound_LL", m_boundLL);
    vfSetOutput(m_maskOperator, "RoleVector_Output_FillBound_UR", m_boundUR);
    updateVectorFillToMaskOpInput();
    epDC::DCOperator* blend = m_vectorLayer ? m_vectorLayer->getCurveBlendOp() : nullptr;
    if (!blend || !m_outputFilledImage)
        return;
    const krString::ConstantCString role = vfRole("RoleBlend_Input");
    // The image may already be an input of the blend from an earlier connection. Stopping here
    // keeps it from being inserted a second time under a new index.
    for (auto it = blend->getBeginInputs(role); it != blend->getEndInputs(role); ++it)
        if (it->second == m_outputFilledImage->getId())
            return;
    // The new fill takes the index one past the highest in use, so with a maximum of 4 it goes in
    // at 5 and the existing fills keep their places.
    blend->insertInput(epDC::Role(role, m_vectorLayer->getMaxIndexForFill() + 1, true), m_outputFilledImage.get());
}

// An empty outline or one without a stored region leaves the operator's present input untouched
// rather than clearing it. makeRegions must therefore have run before this can connect a newly
// found outline.
void VectorFillContext::updateVectorFillToMaskOpInput()
{
    if (m_currentRegion.outer.segments.empty())
        return;
    if (VectorFillRegion* region = getRegionFromNUXRegion(m_currentRegion))
        vfSetInput(m_maskOperator, "RoleVector_Input_VectorFillRegion", region);
}

// ---- regions ----

VectorFillContext::Contour VectorFillContext::calculateRegionForPoint(const krLinear::Point2Flt& p,
                                                                      SegmentList& visited, SegmentList& whiskers)
{
    // An empty outer loop is the sign for no region, returned both without a segment manager and
    // when no loop surrounds the point. Callers test outer.segments for it.
    Contour out;
    epCommonModel::CurveSegmentManager* manager = m_vectorLayer ? m_vectorLayer->getCurveSegmentManager() : nullptr;
    if (!manager)
        return out;
    epCommonModel::DirSegVec loop;
    kr::vector<epCommonModel::DirSegVec> inner;
    if (manager->findRegionContainingPoint(p, loop, inner, visited, whiskers))
        epCommonModel::PlanerRegionFinder::csmRegionToNuxRegion(loop, inner, out);
    return out;
}

// Tries the cheapest evidence first: the stored fractions, then those of the resolved name, then
// the crossing curves. The last test still recognises a segment whose parameters have shifted
// because its curve was reshaped. A different base curve rules out a match at once.
bool VectorFillContext::segAndNameMatch(const Segment& segment, SegmentName* name)
{
    NurbsCurve* curve = segment.baseCurve.get();
    if (!name || !curve || name->getBaseCurve() != curve)
        return false;
    const double t0 = segment.v0.param, t1 = segment.v1.param;
    if (vfFractionsMatch(curve, name->get0Param(), name->get1Param(), t0, t1))
        return true;
    SegmentName* resolved = name->getResolvedName();
    if (resolved && vfFractionsMatch(curve, resolved->get0Param(), resolved->get1Param(), t0, t1))
        return true;
    SegmentName* by = resolved ? resolved : name;
    auto* c0 = dynamic_cast<NurbsCurve*>(by->getISect0());
    auto* c1 = dynamic_cast<NurbsCurve*>(by->getISect1());
    NurbsCurve* s0 = segment.v0.isect.get();
    NurbsCurve* s1 = segment.v1.isect.get();
    if (!c0 || !c1 || (c0 != s0 && c0 != s1) || (c1 != s0 && c1 != s1))
        return false;
    const kr::vector<double> x0 = vfCrossings(curve, c0), x1 = vfCrossings(curve, c1);
    // If each crossing curve meets the base curve once, there is just one stretch between them, so
    // the curves alone identify the segment.
    if (x0.size() == 1 && x1.size() == 1)
        return true;
    // With several crossings, the segment's middle and the name's bias must lie in the same
    // interval. Take crossings at 1 and 5 with one curve, 3 and 7 with the other, and a segment
    // from 1 to 3. Its middle, 2, has counts 1 and 0. A bias of 2.4 gives the same counts and
    // matches; a bias of 5.5 gives 2 and 1 and does not.
    const double m = (t0 + t1) * 0.5, b = by->getBiasParam();
    return vfCountBelow(x0, m) == vfCountBelow(x0, b) && vfCountBelow(x1, m) == vfCountBelow(x1, b);
}

// Compares the holes by the set of curves they use, ignoring order, repeats and parameters. Two
// regions without holes have two empty sets and match.
bool VectorFillContext::matchInnerCurves(epCommonModel::RegionOperator* op, const Contour& contour) const
{
    std::set<const void*> named, found;
    for (int i = 0; i < op->getNumInnerContours(); ++i)
        if (epCommonModel::Contour* inner = op->getInnerContour(i))
            for (int k = 0; k < inner->getNumNames(); ++k)
                if (SegmentName* name = inner->getSegment(k))
                    named.insert(name->getBaseCurve());
    for (const auto& loop : contour.inner)
        for (const Segment& s : loop.segments)
            found.insert(s.baseCurve.get());
    return named == found;
}

// Narrows the stored contours down to those fed by every curve of the loop, then compares segments
// and holes in detail. The result is null when nothing fits.
VectorFillRegion* VectorFillContext::getRegionFromNUXRegion(const Contour& contour) const
{
    const auto& outer = contour.outer.segments;
    if (outer.empty())
        return nullptr;
    kr::vector<NurbsCurve*> curves;
    // A curve can contribute several segments to one loop; listing it once avoids fetching its
    // operators again.
    for (const Segment& s : outer)
        if (std::find(curves.begin(), curves.end(), s.baseCurve.get()) == curves.end())
            curves.push_back(s.baseCurve.get());
    // The contours every curve of the loop feeds.
    std::set<epCommonModel::Contour*> candidates;
    for (int i = 0; i < curves.size(); ++i) {
        std::set<epCommonModel::Contour*> mine;
        kr::vector<epCommonModel::CurveToContourOperator*> ops;
        // A segment not yet backed by a stored curve contributes no contours, so the candidates
        // become empty and the search ends with null.
        if (curves[i])
            epCommonModel::CurveToContourOperator::getOperatorsForEntity(curves[i], ops);
        for (epCommonModel::CurveToContourOperator* op : ops)
            if (epCommonModel::Contour* c = op ? op->getContour() : nullptr)
                mine.insert(c);
        if (i == 0) {
            candidates = mine;
        } else {
            // Keeps the contours common to the curves seen so far. If the first curve feeds
            // contours A and B and the second feeds B and C, only B remains.
            std::set<epCommonModel::Contour*> both;
            for (epCommonModel::Contour* c : candidates)
                if (mine.count(c))
                    both.insert(c);
            candidates = both;
        }
        if (candidates.empty())
            return nullptr;
    }
    for (epCommonModel::Contour* k : candidates) {
        // The loop below checks that each segment has a name but not the reverse, so the counts
        // must be equal to rule out a stored contour with further segments.
        if (k->getNumNames() != int(outer.size()))
            continue;
        bool all = true;
        for (const Segment& s : outer) {
            bool one = false;
            for (int n = 0; n < k->getNumNames() && !one; ++n)
                one = segAndNameMatch(s, k->getSegment(n));
            if (!one) {
                all = false;
                break;
            }
        }
        if (!all)
            continue;
        epCommonModel::RegionOperator* op = epCommonModel::RegionOperator::getOperatorForOuterContour(k);
        if (!op || !matchInnerCurves(op, contour))
            continue;
        if (VectorFillRegion* region = VectorFillRegion::getAsVectorFillRegion(op->getRegion()))
            return region;
    }
    return nullptr;
}

// The midpoint goes into the name because segAndNameMatch later compares a segment's middle with
// the name's bias to tell intervals apart. The resolved name is given the same data, so both start
// out in agreement.
SegmentName* VectorFillContext::nameSegment(const Segment& segment)
{
    SegmentName* name = epCommonModel::nameSegmentForceParam(segment.baseCurve.get(), segment.v0.isect.get(),
                                                             segment.v0.param, segment.v1.isect.get(),
                                                             segment.v1.param, (segment.v0.param + segment.v1.param) * 0.5);
    if (!name)
        return nullptr;
    if (SegmentName* resolved = name->findOrCreateResolvedName()) {
        epCommonModel::SegmentNameData d;
        epCommonModel::name2Data(name, d);
        epCommonModel::data2Name(resolved, d);
    }
    return name;
}

// Stores m_currentRegion as a region, a region operator and its contours. Without force an outline
// that is already stored adds nothing. The made list gets the new region at the very end, so it
// stays as it was on an early return.
void VectorFillContext::makeRegions(bool force, kr::vector<VectorFillRegion*>* made)
{
    if (!m_vectorLayer || m_currentRegion.outer.segments.empty())
        return;
    if (!force && getRegionFromNUXRegion(m_currentRegion))
        return;
    kr::Reference<VectorFillRegion> region = VectorFillRegion::create(m_vectorLayer, 6);
    kr::Reference<epCommonModel::RegionOperator> op = epCommonModel::RegionOperator::create(m_vectorLayer, 6);
    kr::Reference<epCommonModel::Contour> outer = epCommonModel::Contour::create(m_vectorLayer, 6);
    if (!region || !op || !outer)
        return;
    op->setRegion(region.get());
    op->setOuterContour(outer.get());
    // Taken by reference on purpose: a curve created for a segment is written back into
    // m_currentRegion and its two end vertices. Otherwise later lookups of this outline would find
    // no curve and miss the region just stored.
    for (Segment& s : m_currentRegion.outer.segments) {
        if (!s.baseCurve.get()) {
            kr::Reference<NurbsCurve> curve = NurbsCurve::create(s.spline, m_vectorLayer, 6);
            if (!curve)
                continue;
            if (epCommonModel::Shader* shader = curve->getShader())
                shader->setColorScheme(krString::CString("ui|epIllustration|VectorStrokeCurveDraw"));
            s.baseCurve = epSupport::WeakReference<NurbsCurve>(curve.get());
            s.v0.curve = s.baseCurve;
            s.v1.curve = s.baseCurve;
        }
        if (SegmentName* name = nameSegment(s))
            outer->addSegName(name);
    }
    for (const auto& loop : m_currentRegion.inner) {
        kr::Reference<epCommonModel::Contour> inner = epCommonModel::Contour::create(m_vectorLayer, 6);
        if (!inner)
            continue;
        // Hole segments without a stored curve are passed over, unlike outer ones, for which a
        // curve is created above.
        for (const Segment& s : loop.segments)
            if (s.baseCurve.get())
                if (SegmentName* name = nameSegment(s))
                    inner->addSegName(name);
        op->setInnerContour(inner.get());
    }
    op->evaluate(m_vectorLayer->getDCEvaluationContext(nullptr, nullptr));
    if (made)
        made->push_back(region.get());
}

// The manipulators are off while their entities are exchanged. The operators are cleared between
// removal and setup because constructEntities makes a new mask operator only while m_operator is
// null.
void VectorFillContext::replaceEntities()
{
    deactivateManipulators();
    m_fillContext->setKeepFillData(true);
    removeFillEntities(true);
    m_operator = kr::Reference<FillWarpOperator>();
    m_operatorGiven = false;
    m_maskOperator = nullptr;
    m_fillContext->setupFillEntities();
    setupFillEntities();
    activateManipulators();
}

void VectorFillContext::createFill(bool keepEntities)
{
    makeRegions(false);
    // Entities that are set up but not yet applied can simply be pointed at the new region. Once
    // the fill has been applied, a new set is built instead.
    if (keepEntities || (hasSetupFillEntites() && getAppledTimes() == 0)) {
        updateVectorFillToMaskOpInput();
    } else {
        replaceEntities();
    }
    setAnchorPoint(krLinear::Point2(m_hoverSpot[0], m_hoverSpot[1]), false);
    setEnable(true);
}

// Gives an already stored outline a new region and fill. The region passed in is held as pending
// until the mask no longer uses it, and only then removed from the layer.
void VectorFillContext::replaceFill(VectorFillRegion* region)
{
    debugVectorFill().print("replaceFill-- %p\n", static_cast<void*>(region));
    deactivateManipulators();
    m_fillContext->setKeepFillData(true);
    removeFillEntities(true);
    m_operator = kr::Reference<FillWarpOperator>();
    m_operatorGiven = false;
    m_maskOperator = nullptr;
    // Must come before the assignment below, which would overwrite an earlier pending region and
    // lose track of it.
    removePendingDeleteRegion();
    m_pendingDelete = kr::Reference<VectorFillRegion>(region);
    m_fillContext->setupFillEntities();
    setupFillEntities();
    activateManipulators();
    kr::vector<VectorFillRegion*> made;
    // Forced, because the region being replaced is still stored and would otherwise count as a
    // match, so no new one would be made.
    makeRegions(true, &made);
    // The connection made during setup looks regions up by outline and can pick the one being
    // replaced. The mask is therefore pointed explicitly at the new region. If creation failed the
    // list is empty and the input stays as it is.
    if (made.size() == 1) {
        vfSetInput(m_maskOperator, "RoleVector_Input_VectorFillRegion", nullptr);
        vfSetInput(m_maskOperator, "RoleVector_Input_VectorFillRegion", made[0]);
    }
    setAnchorPoint(krLinear::Point2(m_hoverSpot[0], m_hoverSpot[1]), false);
    setEnable(true);
}

void VectorFillContext::_updateFill()
{
    if (VectorFillRegion* region = getRegionFromNUXRegion(m_currentRegion))
        replaceFill(region);
    else
        createFill(false);
}

// Turns an anchor move into a change of fill. Moves are ignored before the entities exist, and
// outside solid mode unless a new fill is wanted. While an existing operator is being edited, they
// are also ignored until a hover region is known or a new fill is requested.
void VectorFillContext::anchorModified()
{
    if (!m_maskOperator || !hasSetupFillEntites())
        return;
    if (!(m_createNewFill || fillMode() == FillInfo::eFillSolid))
        return;
    if (!(!m_operatorGiven || !m_hoverRegion.outer.segments.empty() || m_createNewFill))
        return;
    krLinear::Point2Flt p(0.0f, 0.0f);
    if (epCommonModel::Point3d* anchor = getAnchorPoint()) {
        const krLinear::Point& at = anchor->evalPoint();
        p = krLinear::Point2Flt(float(at[0]), float(at[1]));
    }
    SegmentList visited, whiskers;
    m_hoverRegion = calculateRegionForPoint(p, visited, whiskers);
    m_hoverSpot = p;
    if (m_hoverRegion.outer.segments.empty())
        return;
    VectorFillRegion* target = getRegionFromNUXRegion(m_hoverRegion);
    // Moving within the current region leaves its fill alone. An empty current region counts as
    // outside, so the first point found can start a fill.
    const bool outside = m_currentRegion.outer.segments.empty() ||
                         !epCommonModel::PlanerRegionFinder::isPointInContour(p, m_currentRegion);
    // A region without a stored fill is never the one being edited.
    if (!(m_createNewFill || (outside && (!target || target != m_editRegion))))
        return;
    // In this mode the former region keeps its fill, so the removal further down is skipped.
    if (m_createNewFill) {
        m_currentRegion = m_hoverRegion;
        m_operatorGiven = false;
        _updateFill();
        return;
    }
    m_operatorGiven = false;
    // The old region is found by its outline, so this lookup has to precede the assignment to
    // m_currentRegion. The reference after it keeps the object alive while _updateFill rebuilds
    // the entities.
    VectorFillRegion* old = m_currentRegion.outer.segments.empty() ? nullptr : getRegionFromNUXRegion(m_currentRegion);
    kr::Reference<VectorFillRegion> holdOld(old);
    m_currentRegion = m_hoverRegion;
    _updateFill();
    // The old region goes only if the mask has really moved on to another one; removing it while
    // still connected would take away the mask's input.
    if (old && m_vectorLayer && !masksRegion(old))
        dropRegion(old);
    removePendingDeleteRegion();
}

void VectorFillContext::dropRegion(VectorFillRegion* region)
{
    // Keeps the region alive through removeFilledRegion, as its membership is still read
    // afterwards.
    kr::Reference<VectorFillRegion> hold(region);
    m_vectorLayer->removeFilledRegion(region);
    // The region is the region operator's input: deleting the contours
    // takes the operator but leaves the region itself.
    if (region->getMembership() == m_vectorLayer)
        m_vectorLayer->removeEntity(region);
}

bool VectorFillContext::masksRegion(VectorFillRegion* region) const
{
    // The tool's own mask operator answers at once; the layer's graph of
    // successors catches up only at its next evaluation.
    if (m_maskOperator)
        return m_maskOperator->getInputEntity(epDC::Role(vfRole("RoleVector_Input_VectorFillRegion"), 0, true)) ==
               region;
    // Without a mask operator, as in the middle of replaceFill, the region counts as in use if the
    // layer's mask image for it is the one held here.
    return m_vectorLayer && m_fillMaskImage.get() == m_vectorLayer->getFillMaskImage(region);
}

void VectorFillContext::removePendingDeleteRegion()
{
    VectorFillRegion* region = m_pendingDelete.get();
    if (!region || !m_vectorLayer)
        return;
    // A region still in use stays pending, and the next call tries again.
    if (masksRegion(region))
        return;
    dropRegion(region);
    debugVectorFill().print("removePendingDeleteRegion()-- %p\n", static_cast<void*>(region));
    m_pendingDelete = kr::Reference<VectorFillRegion>();
}

// Takes over the operators, mask image and bounds of a stored fill so that it can be edited in
// place. Anything the layer has no match for becomes null, and the bounds are null without a mask
// operator.
void VectorFillContext::setEntitiesFromRegion(VectorFillRegion* region)
{
    transact(1);
    if (!region || !m_vectorLayer)
        return;
    m_maskOperator = dynamic_cast<VectorFillToMaskOperator*>(m_vectorLayer->getVectorFillToMaskOperator(region));
    m_fillMaskImage = kr::Reference<MaskImage>(dynamic_cast<MaskImage*>(m_vectorLayer->getFillMaskImage(region)));
    m_boundLL = m_maskOperator ? m_maskOperator->getMaskBoundll() : nullptr;
    m_boundUR = m_maskOperator ? m_maskOperator->getMaskBoundur() : nullptr;
    setOperator(dynamic_cast<FillWarpOperator*>(m_vectorLayer->getFillWarpOperator(region)));
    debugVectorFill().print("[Warning]- we did not find the filled region, it probably is a combined region? \n");
}

// ---- steps ----

bool VectorFillContext::doStart()
{
    transact(1);
    // The stored fill's entities must be in place before the base class starts, so that it works
    // on them.
    if (m_editRegion)
        setEntitiesFromRegion(m_editRegion);
    return FillWarpToolContext::doStart();
}

epKernel::OperationContext::EApplyResult VectorFillContext::doApply(EApplyOption option)
{
    if (Image* raster = m_vectorLayer ? m_vectorLayer->getRasterizedImg() : nullptr)
        raster->transactWQMImage();
    return FillWarpToolContext::doApply(option);
}

// Runs the same cleanup for a finished and an aborted operation. The base class ends first, while
// the images are still held; clearing m_editRegion keeps the next start from picking up this
// region again.
void VectorFillContext::doEnd(bool aborted)
{
    FillWarpToolContext::doEnd(aborted, true);
    if (m_vectorLayer)
        m_vectorLayer->cleanupDataModel();
    m_fillDescription = nullptr;
    m_fillMaskImage = kr::Reference<MaskImage>();
    m_filledImage = kr::Reference<Image>();
    m_editRegion = nullptr;
}

void VectorFillContext::bakeFillImage()
{
    if (!m_operator || !m_outputFilledImage)
        return;
    kr::TempReference<ilWQMImage> pixels = m_outputFilledImage->getWQMImage(false);
    ilSmartImage* smart = pixels.isNull() ? nullptr : ilSmartImage::As_ilSmartImage(pixels.get());
    const ilTile b = smart ? smart->getBounds() : ilTile();
    const int depth = smart ? smart->getSize().z : 0;
    // Nothing is done for an empty image, or if the quality is already 1, which spares a repeated
    // evaluation of the layer. Without a smart image depth is 0, so that case ends here too.
    if (b.nx <= 0 || b.ny <= 0 || depth <= 0 || m_operator->getResampleQuality() == 1)
        return;
    m_operator->setResampleQuality(epIllustration::EResampleFilterType(1));
    if (m_vectorLayer)
        m_vectorLayer->evaluate(m_vectorLayer->getDCEvaluationContext(nullptr, nullptr));
}

void VectorFillContext::txnModify()
{
    // The flag is set by restore when the mask operator changes. It is cleared only after the
    // rebuild, so a call that may not modify yet leaves the request standing.
    if (canDoModification(true) && m_resetupEntities) {
        txnSetupFillEntities();
        activateManipulators();
        m_resetupEntities = false;
    }
    FillWarpToolContext::txnModify();
}

// ---- queries by identifier ----

VectorFillRegion* VectorFillContext::regionById(uint64_t id) const
{
    return m_vectorLayer ? VectorFillRegion::getAsVectorFillRegion(m_vectorLayer->getEntity(epKernel::EntityKey(id)))
                         : nullptr;
}

// Appends to the list without clearing it, and the returned count includes whatever was there
// before the call.
int VectorFillContext::getExistingVectorFillRegions(kr::vector<uint64_t>& out) const
{
    if (m_vectorLayer) {
        kr::vector<epKernel::Entity*> all;
        m_vectorLayer->getAllMembers(all);
        for (epKernel::Entity* e : all)
            if (VectorFillRegion::getAsVectorFillRegion(e))
                out.push_back(e->getId());
    }
    return int(out.size());
}

void VectorFillContext::getRegionOuterBound(uint64_t id, kr::vector<const krNUX::nuxCompactSpline*>& out) const
{
    if (VectorFillRegion* r = regionById(id))
        r->getOuterBound(out);
}

int VectorFillContext::getNumRegionInnerBounds(uint64_t id) const
{
    VectorFillRegion* r = regionById(id);
    return r ? r->getNumInnerBound() : 0;
}

void VectorFillContext::getRegionInnerBound(uint64_t id, int hole, kr::vector<const krNUX::nuxCompactSpline*>& out) const
{
    if (VectorFillRegion* r = regionById(id))
        r->getInnerBound(hole, out);
}

// The index runs through the outer contour's names first, then through each hole in order. With 4
// outer names and a first hole of 3, index 5 is that hole's second name. An index out of range
// gives null.
SegmentName* VectorFillContext::getRegionSegmentByIndex(uint64_t id, int index) const
{
    VectorFillRegion* r = regionById(id);
    epCommonModel::RegionOperator* op = r ? r->getRegionOperator() : nullptr;
    if (!op || index < 0)
        return nullptr;
    kr::vector<SegmentName*> names;
    auto take = [&names](epCommonModel::Contour* c) {
        for (int i = 0; c && i < c->getNumNames(); ++i)
            names.push_back(c->getSegment(i));
    };
    take(op->getOuterContour());
    for (int i = 0; i < op->getNumInnerContours(); ++i)
        take(op->getInnerContour(i));
    return index < int(names.size()) ? names[index] : nullptr;
}

// Returns -1 if there is no such name, with the list left empty. Otherwise the index is handed
// back as given; it is not the number of splines written.
int VectorFillContext::getRegionName(uint64_t id, int index, kr::vector<krNUX::nuxCompactSpline>& out) const
{
    out.clear();
    SegmentName* name = getRegionSegmentByIndex(id, index);
    if (!name)
        return -1;
    epCommonModel::SegmentNameData d;
    epCommonModel::naiveSegmentMatch(name, out, d, epCommonModel::eAcceptBoth);
    return index;
}

std::string VectorFillContext::contourInfo() const
{
    char line[64];
    std::snprintf(line, sizeof line, "contour %d ----------------- \n", m_currentRegion.id);
    std::string text = line;
    text += "   outer bound segments -------------------- \n   ";
    for (const Segment& s : m_currentRegion.outer.segments) {
        // Identifiers are 64-bit on every build.
        if (const NurbsCurve* c = s.baseCurve.get()) {
            std::snprintf(line, sizeof line, "[%" PRIu64 "] ", uint64_t(c->getId()));
            text += line;
        } else {
            text += "[???] ";
        }
    }
    return text;
}

void VectorFillContext::dumpContourInfo() const { debugVectorFill().print("%s", contourInfo().c_str()); }

}  // namespace epIllustration
