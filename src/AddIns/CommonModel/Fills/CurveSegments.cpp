/*
 * Cuts the drawn curves of one group into pieces where other curves meet them, and keeps the
 * pieces selectable while the cuts move. The manager walks the scene view for curves, registers
 * them with its crossing record, has the junctions resolved and then lets each CurveSegments
 * rebuild its own pieces. Two cuts stand side by side: pieces between curve crossings, which
 * become draw items with a selection sub-item, and pieces between intersection uses, which are
 * kept as data. Change signals only raise dirty marks on the curve's entry and on the manager. The
 * rebuilding happens in the manager's update(), so lookups answer from the last pass until it runs
 * again.
 */
#include "AddIns/CommonModel/Fills/CurveSegments.h"

#include <cmath>
#include <cstdio>
#include <memory>
#include <set>
#include <vector>

#include "AddIns/CommonModel/Core/NurbsCurve.h"
#include "AddIns/CommonModel/Core/ParametricDomain.h"
#include "AddIns/CommonModel/Display/DrawScene.h"
#include "AddIns/CommonModel/Display/Shader.h"
#include "AddIns/CommonModel/Display/TessellationManager.h"
#include "AddIns/CommonModel/Display/World.h"
#include "AddIns/CommonModel/Fills/Tracks.h"
#include "AddIns/DesignCapture/Graph/SolverManager.h"
#include "Base/Linear/Tolerance.h"
#include "GeometryDefinitions/CompactMesh.h"
#include "Kernel/DataModel/Entity.h"
#include "Kernel/DataModel/Group.h"
#include "Kernel/DataModel/Occurrence.h"
#include "Kernel/DataModel/SceneGraph.h"
#include "Kernel/Transactions/TransactionManager.h"
#include "NurbsKernel/Classes/nuxCompactSpline.h"
#include "Tessellation/TessCurve.h"
#include "Tessellation/TessResults.h"

namespace epCommonModel {

namespace {

// Two crossings closer than this along a curve are one boundary.
const double kSameCrossing = 0.000001;

// Cuts a local spline value down to the range from a to b and returns it. A null or invalid curve
// and a failed cut all give a default-constructed spline, so callers must be ready for one. Only
// the result of trim decides; the changed flag is there because the call asks for it.
krNUX::nuxCompactSpline trimmed(const NurbsCurve* curve, double a, double b)
{
    if (!curve || !curve->isValid())
        return krNUX::nuxCompactSpline();
    krNUX::nuxCompactSpline s = curve->getSpline();
    bool changed = false;
    // A stretch too short to cut, or none at all (two junctions at one
    // place on the curve), has no piece of its own: untrimmed it would
    // stand for the whole curve, a ring's seam stretch for the whole ring.
    if (!krNUX::trim(s, a, b, changed))
        return krNUX::nuxCompactSpline();
    return s;
}

// A missing curve gives an empty CurveOcc, not an occurrence paired with a null curve.
CurveOcc occOf(epKernel::Occurrence* occurrence, NurbsCurve* curve)
{
    return curve ? CurveOcc(occurrence, curve) : CurveOcc();
}

// On false lo and hi are left as they were, so callers that ignore the result set them to 0 first
// and then work with a domain of 0 to 0.
bool domainOf(const NurbsCurve* curve, double& lo, double& hi)
{
    if (!curve || !curve->isValid())
        return false;
    ParametricDomain domain;
    curve->getDomain(domain);
    lo = domain.min();
    hi = domain.max();
    return true;
}

// For the dumps: 0 is printed where there is no curve.
unsigned long long idOf(const NurbsCurve* curve)
{
    return curve ? static_cast<unsigned long long>(curve->getId()) : 0ull;
}

epKernel::EntityOccurrence<epKernel::Entity> asEntity(const CurveOcc& curve)
{
    return epKernel::EntityOccurrence<epKernel::Entity>(curve.getOccurrence(), curve.getEntity());
}

}  // namespace

// ---- segment data --------------------------------------------------------------

CurveSegmentData::CurveSegmentData(epKernel::Occurrence* occurrence, NurbsCurve* base, NurbsCurve* curve0,
                                   double param0, CrvCrvIntersection* isect0, NurbsCurve* curve1, double param1,
                                   CrvCrvIntersection* isect1)
    : m_occurrence(occurrence), m_base(base), m_curve0(curve0), m_curve1(curve1), m_isect0(isect0), m_isect1(isect1),
      m_param0(param0), m_param1(param1)
{
}

CurveSegmentData::~CurveSegmentData() = default;

CurveOcc CurveSegmentData::getBaseCurveNCO() const
{
    return occOf(getOccurrence(), getBaseCurve());
}

CurveOcc CurveSegmentData::getIntersectCurve0NCO() const
{
    return occOf(getOccurrence(), getIntersectCurve0());
}

CurveOcc CurveSegmentData::getIntersectCurve1NCO() const
{
    return occOf(getOccurrence(), getIntersectCurve1());
}

// Cut anew on each call from the present ends, so the result follows assign() without any cache to
// clear.
krNUX::nuxCompactSpline CurveSegmentData::getSpline() const
{
    return trimmed(getBaseCurve(), m_param0, m_param1);
}

// Takes over both ends (curve, parameter and crossing) but not the base curve, the occurrence or
// the active flag. Callers should therefore pair pieces of the same curve. No signal is sent for
// the moved ends.
void CurveSegmentData::assign(const CurveSegmentData* other)
{
    if (!other || other == this)
        return;
    m_curve0 = other->m_curve0;
    m_curve1 = other->m_curve1;
    m_param0 = other->m_param0;
    m_param1 = other->m_param1;
    m_isect0 = other->m_isect0;
    m_isect1 = other->m_isect1;
}

// Signals real changes only, so repeated calls with the same value are silent. The flag is stored
// before the signal goes out, so a listener that asks the piece sees the new state.
void CurveSegmentData::setSegmentActive(bool active)
{
    if (active == m_active)
        return;
    m_active = active;
    segmentActiveSignal.emit(this);
}

UseUseCurveSegmentData::UseUseCurveSegmentData(epKernel::Occurrence* occurrence, NurbsCurve* base,
                                               CurveIntersectionUse* use0, CurveIntersectionUse* use1)
    : m_occurrence(occurrence), m_base(base), m_use0(use0), m_use1(use1)
{
}

UseUseCurveSegmentData::~UseUseCurveSegmentData() = default;

CurveOcc UseUseCurveSegmentData::getBaseCurveNCO() const
{
    return occOf(getOccurrence(), getBaseCurve());
}

CurveIntersection* UseUseCurveSegmentData::getIntersection0() const
{
    return m_use0 ? m_use0->getIntersection() : nullptr;
}

CurveIntersection* UseUseCurveSegmentData::getIntersection1() const
{
    return m_use1 ? m_use1->getIntersection() : nullptr;
}

// The start is read from the use at each call and so follows it when its parameter moves. Without
// a use the piece starts where the curve does: on a domain of 0 to 10 with a first use at 4, the
// leading piece reports 0 here and 4 from getParam1().
double UseUseCurveSegmentData::getParam0() const
{
    if (m_use0)
        return m_use0->getParam();
    double lo = 0, hi = 0;
    domainOf(getBaseCurve(), lo, hi);
    return lo;
}

// Mirror of getParam0(): a missing use means the upper end of the domain. With an invalid curve
// both fall back to 0.
double UseUseCurveSegmentData::getParam1() const
{
    if (m_use1)
        return m_use1->getParam();
    double lo = 0, hi = 0;
    domainOf(getBaseCurve(), lo, hi);
    return hi;
}

krNUX::nuxCompactSpline UseUseCurveSegmentData::getSpline() const
{
    return trimmed(getBaseCurve(), getParam0(), getParam1());
}

void UseUseCurveSegmentData::assign(const UseUseCurveSegmentData* other)
{
    if (!other || other == this)
        return;
    m_use0 = other->m_use0;
    m_use1 = other->m_use1;
    // Whatever was measured between the former uses does not fit the new ends.
    forgetGeometry();
}

void UseUseCurveSegmentData::setSegmentActive(bool active)
{
    if (active == m_active)
        return;
    m_active = active;
    segmentActiveSignal.emit(this);
}

// ---- selection sub-item --------------------------------------------------------

CurveSegmentSelectionSubItem::CurveSegmentSelectionSubItem(CurveSegmentData* data, CurveSegmentManager* manager)
    : m_data(data), m_manager(manager)
{
}

CurveSegmentSelectionSubItem::CurveSegmentSelectionSubItem(CurveSegmentData* data)
    : CurveSegmentSelectionSubItem(data, nullptr)
{
}

CurveSegmentSelectionSubItem::CurveSegmentSelectionSubItem(const CurveSegmentSelectionSubItem& other)
    : epKernel::SelectionSubItem(), m_data(other.m_data), m_manager(other.m_manager)
{
    // The base part is default-constructed, not copied, so its attribute list flag has to be
    // carried over by hand.
    setOnAttributeList(other.isOnAttributeList());
}

CurveSegmentSelectionSubItem& CurveSegmentSelectionSubItem::operator=(const CurveSegmentSelectionSubItem& other)
{
    setOnAttributeList(other.isOnAttributeList());
    m_data = other.m_data;
    m_manager = other.m_manager;
    return *this;
}

CurveSegmentSelectionSubItem::~CurveSegmentSelectionSubItem() = default;

void CurveSegmentSelectionSubItem::setData(kr::Reference<CurveSegmentData>& data)
{
    // The extra reference holds the new data while m_data lets go of the old, which matters if the
    // caller's reference goes away together with the old data.
    const kr::Reference<CurveSegmentData> held = data;
    m_data = held;
}

// Orders by address, so two sub-items are equal only when they are the same object; a copy with
// the same data compares as different. This is why a sub-item is handed on from draw item to draw
// item instead of being rebuilt. The order means nothing beyond one run of the program.
int CurveSegmentSelectionSubItem::compare(const epKernel::SelectionSubItem& other) const
{
    const void* a = this;
    const void* b = &other;
    return std::less<const void*>()(a, b) ? -1 : std::less<const void*>()(b, a) ? 1 : 0;
}

// ---- segment draw item ---------------------------------------------------------

CurveSegmentDrawItem::CurveSegmentDrawItem(World& world, CurveSegmentData* data, CurveSegmentManager* manager)
    : DrawItem(world, nullptr, eNoEffect, eSlab3)
{
    // A new identity for the piece. If the piece continues an earlier one, or is already selected,
    // assignSelectionStructures() replaces it afterwards.
    m_subItem = kr::Reference<CurveSegmentSelectionSubItem>(new CurveSegmentSelectionSubItem(data, manager));
    if (!data)
        return;
    // The data counts as active for as long as a draw item shows it; the destructor ends this.
    data->setSegmentActive(true);
    selectionSubItem(asEntity(data->getBaseCurveNCO()), m_subItem.get());
    // Colour, state and visibility are read from the curve's shader once, at construction, so the
    // pieces look like the curve they are cut from. Without a shader the draw item's own defaults
    // stay.
    if (NurbsCurve* base = data->getBaseCurve()) {
        if (Shader* shader = base->getShader()) {
            krUtil::Color colour(0, 0, 0, 1);
            shader->getColor(colour);
            color(colour, static_cast<EState>(shader->getState()));
            visible(shader->getDisplayMode() != Shader::eNeverDisplay);
        }
    }
    createTessellation();
}

// An item whose sub-item was handed to its successor has nothing to deactivate here.
CurveSegmentDrawItem::~CurveSegmentDrawItem()
{
    if (m_subItem && m_subItem->getData())
        m_subItem->getData()->setSegmentActive(false);
}

// Gives the item its line mesh, either the one shared with the whole curve or one made for this
// piece. On failure a message is printed and the item stays without a mesh from here, but it still
// exists and keeps its index among the curve's pieces.
void CurveSegmentDrawItem::createTessellation()
{
    const CurveSegmentData* data = getCurveSegmentData();
    const NurbsCurve* base = data ? data->getBaseCurve() : nullptr;
    krTess::TessellationProperties* properties = TessellationManager::getInstance().getDefaultProperties();
    if (!base || !properties) {
        std::fputs("Tessellation failed in CurveSegmentDrawItem!\n", stdout);
        return;
    }
    // A segment over the whole curve draws the curve's own mesh, which its
    // scene leaf has made already; the same spline and settings give the
    // same lines.
    double lo = 0, hi = 0;
    // Exact comparison is enough, because an uncut curve gets the domain ends passed through
    // unchanged: a domain of 0 to 10 without crossings gives a piece from exactly 0 to 10. A piece
    // that starts at a crossing a hair away from 0 is tessellated on its own.
    if (domainOf(base, lo, hi) && data->getParam0() == lo && data->getParam1() == hi) {
        double slo = 0, shi = 0;
        // The spline may have a domain that differs from the curve's. The whole mesh is taken only
        // when both agree; otherwise the piece is trimmed and tessellated like a partial one.
        base->getSpline().getDomain(slo, shi);
        if (slo == lo && shi == hi) {
            NurbsCurve* whole = const_cast<NurbsCurve*>(base);
            if (kr::Reference<krGeom::CompactMesh> shared =
                    TessellationManager::getInstance().getCurveMesh(whole, properties)) {
                mesh(shared.get());
                return;
            }
        }
    }
    // A stretch that could not be trimmed arrives here as an empty spline, not as the whole curve.
    krTess::TesselateCurve tessellator(data->getSpline(), *properties);
    if (!tessellator.compute()) {
        std::fputs("Tessellation failed in CurveSegmentDrawItem!\n", stdout);
        return;
    }
    kr::Reference<krGeom::CompactMesh> lines(krTess::createMesh(&tessellator.getCurveData()));
    mesh(lines.get());
}

// Lets this new item continue the identity of an old one. The old sub-item and its data object
// live on and only receive the new ends, so a selection that refers to them now means the recut
// piece without being touched.
void CurveSegmentDrawItem::assignSelectionStructures(CurveSegmentDrawItem* old)
{
    if (!old || !old->m_subItem)
        return;
    // The new ends must be copied before this item's own sub-item is replaced below, as that
    // sub-item holds the fresh data they come from.
    if (CurveSegmentData* kept = old->m_subItem->getData())
        kept->assign(getCurveSegmentData());
    // Released without deactivating: the fresh data was never shown alone.
    m_subItem = old->m_subItem;
    // Emptied so that the old item's destructor does not switch off the data that is now shown by
    // this one.
    old->m_subItem = kr::Reference<CurveSegmentSelectionSubItem>();
    if (CurveSegmentData* data = getCurveSegmentData())
        selectionSubItem(asEntity(data->getBaseCurveNCO()), m_subItem.get());
}

// Makes the draw item use the sub-item that a selection already holds, so that both are the same
// object and compare as equal. The adopted data keeps its own ends, so the caller must first make
// sure that it describes this piece, as updateFromSelectionSet() does with findMatching(). An item
// without a curve segment sub-item changes nothing.
void CurveSegmentDrawItem::assignSelectionStructures(epKernel::SelectionItem* item)
{
    kr::Reference<CurveSegmentSelectionSubItem> adopted(
        item ? dynamic_cast<CurveSegmentSelectionSubItem*>(item->getSubItem().get()) : nullptr);
    if (!adopted)
        return;
    m_subItem = adopted;
    if (CurveSegmentData* data = m_subItem->getData()) {
        selectionSubItem(asEntity(data->getBaseCurveNCO()), m_subItem.get());
        // The adopted data may have been inactive until now, while the data activated by the
        // constructor is dropped. If it is active already, the call does nothing.
        data->setSegmentActive(true);
    }
}

// Keeps a curve and its pieces from being selected together; what was added last wins. With two
// pieces of a curve selected, adding the whole curve removes both pieces, and adding a piece
// afterwards removes the whole curve. The removed items play no part, and entities that are not
// curves are passed over.
void enforceCurveSegmentSelectionSet(epKernel::SelectionSet* set, const epKernel::SelectionItems& added,
                                     const epKernel::SelectionItems&)
{
    if (!set || added.empty())
        return;
    for (const kr::Reference<epKernel::SelectionItem>& q : added) {
        const epKernel::EntityOccurrence<epKernel::Entity>& entity = q->getEntityOcc();
        if (!dynamic_cast<NurbsCurve*>(entity.getEntityPointer()))
            continue;
        const kr::Reference<epKernel::SelectionSubItem> sub = q->getSubItem();
        if (sub && dynamic_cast<CurveSegmentSelectionSubItem*>(sub.get())) {
            // The lookup goes by entity alone, so the test for a missing sub-item makes sure that
            // the whole curve is removed and not one of its pieces.
            if (epKernel::SelectionItem* whole = set->findItem(entity))
                if (!whole->getSubItem())
                    set->remove(whole);
        } else if (!sub) {
            // The pieces are gathered first and removed afterwards, so the set does not change
            // under its own iterator. The references keep the items alive meanwhile. The
            // occurrence is compared too: pieces of the same curve in another occurrence stay
            // selected.
            kr::vector<kr::Reference<epKernel::SelectionItem>> parts;
            for (epKernel::SelectionSet::Iterator it = set->getIterator(); it.valid(); it.next()) {
                epKernel::SelectionItem* item = *it;
                if (item->getSubItem() && item->getEntityOcc().getEntityPointer() == entity.getEntityPointer() &&
                    item->getEntityOcc().getOccurrence() == entity.getOccurrence())
                    parts.push_back(kr::Reference<epKernel::SelectionItem>(item));
            }
            for (const kr::Reference<epKernel::SelectionItem>& part : parts)
                set->remove(part.get());
        }
    }
}

// ---- one curve's segments ------------------------------------------------------

CurveSegments::CurveSegments(CurveSegmentManager* manager, const CurveOcc& curve) : m_manager(manager), m_curve(curve)
{
    // From here on a reshaped curve marks its own entry, without the manager having to look for
    // it.
    if (NurbsCurve* c = curve.getEntity())
        c->getSplineModSignal()->connect(this, &CurveSegments::curveShapeModified);
}

CurveSegments::~CurveSegments() = default;

// Finds a piece by what it describes, not by the address of its sub-item: same base curve, same
// crossing curves and both ends within tolerance. The occurrence is not compared, since the caller
// has already chosen the entry for one. Returns the index of the first match, or -1 if there is
// none or the sub-item has no data.
int CurveSegments::findMatching(const CurveSegmentSelectionSubItem* subItem) const
{
    const CurveSegmentData* d = subItem ? subItem->getData() : nullptr;
    if (!d)
        return -1;
    for (int i = 0; i < m_segments.size(); ++i) {
        const CurveSegmentData* s = m_segments[i]->getCurveSegmentData();
        if (s && s->getBaseCurve() == d->getBaseCurve() && s->getIntersectCurve0() == d->getIntersectCurve0() &&
            s->getIntersectCurve1() == d->getIntersectCurve1() &&
            std::fabs(s->getParam0() - d->getParam0()) < krLinear::epsilonTol &&
            std::fabs(s->getParam1() - d->getParam1()) < krLinear::epsilonTol)
            return i;
    }
    return -1;
}

// Bounding box of the whole spline, measured on first request and kept until the shape changes or
// the pieces are rebuilt. m_hull holds the three low values followed by the three high ones. On
// false lo and hi are not written.
bool CurveSegments::hullBox(double lo[3], double hi[3]) const
{
    const NurbsCurve* c = m_curve.getEntity();
    if (!c || !c->isValid())
        return false;
    if (!m_hullKnown) {
        c->getSpline().getBoundingBox(m_hull, m_hull + 3);
        m_hullKnown = true;
    }
    for (int i = 0; i < 3; ++i) {
        lo[i] = m_hull[i];
        hi[i] = m_hull[3 + i];
    }
    return true;
}

void CurveSegments::curveShapeModified()
{
    // What was measured of the old shape no longer holds.
    for (const kr::Reference<UseUseCurveSegmentData>& g : m_useUse)
        g->forgetGeometry();
    m_kernelCurve = kr::Reference<krNUX::NUXShared>();
    m_hullKnown = false;
    // Both marks are needed: the manager's update() returns at once if it is not dirty itself, and
    // then passes over the cutting of entries that are not.
    setDirty();
    m_manager->setDirty();
}

// Rebuilds both sets of pieces. The early returns leave the dirty mark standing, so a curve that
// is not ready is tried again in a later pass of the manager.
void CurveSegments::update(World* world)
{
    if (!m_dirty)
        return;
    // A curve without its spline yet is cut once it has one.
    NurbsCurve* curve = m_curve.getEntity();
    if (!curve || !curve->isValid() || !world)
        return;
    CurveIntersections* record = m_manager->getIntersections(m_curve);
    if (!record)
        return;
    // Not read again; it keeps this object alive if a listener called below has its entry erased
    // from the manager.
    const kr::Reference<CurveSegments> self(this);
    Items fresh;
    // The new pieces are complete before the old ones are let go, because matching hands selection
    // identities from one set to the other.
    createCrvCrvSegments(world, record, fresh);
    matchNewSegments(fresh);
    // These pieces are made anew without matching. A plain pointer to one taken before this point
    // is no longer kept alive by the list.
    m_useUse.clear();
    m_kernelCurve = kr::Reference<krNUX::NUXShared>();
    m_hullKnown = false;
    createUseUseSegments(record);
    ++m_manager->m_segmentsChanged;
    curve->setCurveSegmentManager(m_manager);
    // Cleared before the signal below, so that a mark raised by one of its listeners is not lost.
    m_dirty = false;
    epKernel::EntityModification m(curve, epKernel::Entity::eAppearance);
    curve->getSignal().emit(m);
}

// Makes the drawn pieces from the crossings, which are taken to be in order along the curve.
// Stretches of practically no length are left out. On a domain of 0 to 10 with crossings at 0, 4,
// 4.0000001 and 10, the first and last stretch and the one between the two middle crossings are
// skipped, which leaves 0 to 4 and 4.0000001 to 10. A null curve and crossing mark an end that is
// the curve's own.
void CurveSegments::createCrvCrvSegments(World* world, CurveIntersections* record, Items& out)
{
    double dmin = 0, dmax = 0;
    domainOf(m_curve.getEntity(), dmin, dmax);
    const int n = record->getNumPoints();
    if (n == 0) {
        createSegment(out, world, nullptr, dmin, nullptr, nullptr, dmax, nullptr);
        return;
    }
    auto t = [&](int i) { return record->getBaseParam(i); };
    auto c = [&](int i) { return record->getIntersectingCurve(i).getEntity(); };
    auto x = [&](int i) { return record->getIntersection(i); };
    if (std::fabs(dmin - t(0)) >= krLinear::epsilonTol)
        createSegment(out, world, nullptr, dmin, nullptr, c(0), t(0), x(0));
    for (int i = 1; i < n; ++i)
        if (std::fabs(t(i - 1) - t(i)) >= kSameCrossing)
            createSegment(out, world, c(i - 1), t(i - 1), x(i - 1), c(i), t(i), x(i));
    if (std::fabs(t(n - 1) - dmax) >= krLinear::epsilonTol)
        createSegment(out, world, c(n - 1), t(n - 1), x(n - 1), nullptr, dmax, nullptr);
}

void CurveSegments::createSegment(Items& out, World* world, NurbsCurve* curve0, double param0,
                                  CrvCrvIntersection* isect0, NurbsCurve* curve1, double param1,
                                  CrvCrvIntersection* isect1)
{
    const kr::Reference<CurveSegmentData> data(new CurveSegmentData(m_curve.getOccurrence(), m_curve.getEntity(), curve0,
                                                                    param0, isect0, curve1, param1, isect1));
    // Building the item activates the data and makes the mesh at once. The item's sub-item keeps
    // the data alive after the local reference ends.
    out.push_back(kr::Reference<CurveSegmentDrawItem>(new CurveSegmentDrawItem(*world, data.get(), m_manager)));
}

// Pairs old and new pieces by position, and only if their number is unchanged: with three before
// and three after, the second takes over the identity of the second. From three to four there is
// no telling which piece was split, so all start with new identities.
void CurveSegments::matchNewSegments(Items& fresh)
{
    if (!m_segments.empty() && m_segments.size() == fresh.size())
        for (int i = 0; i < fresh.size(); ++i)
            fresh[i]->assignSelectionStructures(m_segments[i].get());
    m_segments = fresh;
}

// Makes the pieces between intersection uses and notes for each use which pieces meet there. With
// uses at 4 and 7 on a domain of 0 to 10 the pieces are 0 to 4, 4 to 7 and 7 to 10, numbered 0, 1
// and 2. The first use is then recorded as (1, 0) and the second as (2, 1): the piece that starts
// there, then the piece that ends there. -1 stands for no piece on that side.
void CurveSegments::createUseUseSegments(CurveIntersections* record)
{
    double dmin = 0, dmax = 0;
    domainOf(m_curve.getEntity(), dmin, dmax);
    epKernel::Occurrence* occurrence = m_curve.getOccurrence();
    NurbsCurve* base = m_curve.getEntity();
    const kr::vector<kr::Reference<CurveIntersectionUse>>& uses = record->getIntersectionUses();
    const int m = uses.size();
    // The recorded numbers are positions in m_useUse, which the caller has emptied just before;
    // the two must be renewed together.
    m_atUse.clear();
    auto add = [&](CurveIntersectionUse* u0, CurveIntersectionUse* u1) {
        const int at = m_useUse.size();
        m_useUse.push_back(kr::Reference<UseUseCurveSegmentData>(new UseUseCurveSegmentData(occurrence, base, u0, u1)));
        // emplace leaves an existing pair alone, so the side noted by the neighbouring piece is
        // kept and only this side is written.
        if (u0)
            m_atUse.emplace(u0, std::pair<int, int>(-1, -1)).first->second.first = at;
        if (u1)
            m_atUse.emplace(u1, std::pair<int, int>(-1, -1)).first->second.second = at;
    };
    if (m == 0) {
        add(nullptr, nullptr);
        return;
    }
    if (std::fabs(dmin - uses[0]->getParam()) >= krLinear::epsilonTol)
        add(nullptr, uses[0].get());
    // Unlike the drawn pieces, neighbours at the same parameter still get a piece between them, so
    // each use keeps a link to the next. Such a piece gives an empty spline.
    for (int i = 1; i < m; ++i)
        add(uses[i - 1].get(), uses[i].get());
    if (std::fabs(uses[m - 1]->getParam() - dmax) >= krLinear::epsilonTol)
        add(uses[m - 1].get(), nullptr);
}

// ---- manager -------------------------------------------------------------------

CurveSegmentManager::Iterator::Iterator(CurveSegmentManager& manager)
    : m_pos(manager.m_segments.begin()), m_end(manager.m_segments.end())
{
}

CurveSegmentManager::CurveSegmentManager() : m_stretchTracks(std::make_unique<StretchTracks>(*this))
{
    m_intersections.curveModifiedSignal.connect(this, &CurveSegmentManager::curveChanged);
    m_intersections.curveDeletedSignal.connect(this, &CurveSegmentManager::curveDeleted);
}

CurveSegmentManager::~CurveSegmentManager()
{
    // The transaction manager may live on after this object and must not call back into it.
    if (m_txns)
        m_txns->stateSignal().disconnect(this);
    // The segments go before the crossings they were cut at are taken apart.
    m_intersections.curveModifiedSignal.disconnect(this);
    m_intersections.curveDeletedSignal.disconnect(this);
}

// update() takes up only leaves that belong to this group, so the group has to be set before
// enable() runs its first pass.
void CurveSegmentManager::setGroup(epKernel::Group* group)
{
    m_group = group;
    if (group)
        group->getSignal().connect(this, &CurveSegmentManager::groupModified);
}

// Reacts to changes that can alter which curves are shown, and only marks; the next update()
// compares the view with the known entries.
void CurveSegmentManager::groupModified(epKernel::EntityModification& modification)
{
    switch (modification.getType()) {
    case epKernel::Entity::eVisibilityOfGroupMember:
    case epKernel::Entity::eMembership:
    case epKernel::Entity::eSuppressionOfGroupMember: setDirty(); break;
    default: break;
    }
}

// Starts the manager and builds everything at once. A second call without disable() in between is
// ignored, even with another root or world. Without the named view no curves are collected.
void CurveSegmentManager::enable(epKernel::OccurrenceRoot* root, World* world)
{
    if (m_enabled)
        return;
    m_root = root;
    const int index = epKernel::SceneViewManager::getInstance().findIndex(krString::CString("DrawItemGraph"));
    if (root && index >= 0)
        if (DrawSceneView* view = dynamic_cast<DrawSceneView*>(root->getSceneView(index)))
            m_view = view;
    m_world = world;
    m_enabled = true;
    m_dirty = true;
    // Undo and redo give curves back to the group, or take them, without
    // a word to the group's listeners.
    if (epKernel::TransactionManager* txns = root ? root->getTransactionManager() : nullptr) {
        m_txns = kr::Reference<epKernel::TransactionManager>(txns);
        txns->stateSignal().connect(this, &CurveSegmentManager::transactionState);
    }
    clear();
    update();
    // Has to follow update(): items that are already selected are matched against the pieces just
    // made.
    if (epKernel::SelectionSet* set = root ? root->getSelectionSet() : nullptr)
        if (set->getNumItems() > 0)
            updateFromSelectionSet(set);
}

void CurveSegmentManager::transactionState(int phase, int state)
{
    if (phase == 1 && (state == epKernel::TransactionManager::Undone || state == epKernel::TransactionManager::Redone))
        setDirty();
}

void CurveSegmentManager::disable()
{
    if (!m_enabled)
        return;
    if (m_txns) {
        // Undoes the connection made by enable(), so that switching on again does not add a second
        // one.
        m_txns->stateSignal().disconnect(this);
        m_txns = kr::Reference<epKernel::TransactionManager>();
    }
    clear();
    m_enabled = false;
    m_world = nullptr;
    m_root = nullptr;
}

void CurveSegmentManager::clear()
{
    for (const auto& entry : m_segments)
        m_intersections.removeCurve(entry.second->getCurve());
    // The two maps are emptied together, as m_keys only leads to entries of m_segments.
    m_segments.clear();
    m_keys.clear();
    m_traces.clear();
    ++m_segmentsChanged;
}

// Looks up in two steps: curve and occurrence give the key, and the key gives the entry. Null
// means that the manager is disabled or the curve has not been taken up.
CurveSegments* CurveSegmentManager::getSegments(const CurveOcc& curve) const
{
    if (!m_enabled)
        return nullptr;
    auto key = m_keys.find({curve.getEntity(), curve.getOccurrence()});
    if (key == m_keys.end())
        return nullptr;
    auto found = m_segments.find(key->second);
    return found == m_segments.end() ? nullptr : found->second.get();
}

CurveIntersections* CurveSegmentManager::getIntersections(const CurveOcc& curve)
{
    return m_enabled ? m_intersections.getIntersections(curve) : nullptr;
}

// Brings entries and pieces in line with the scene view. A call that comes in while a pass is
// running, for example from a listener, returns at once, and so does one when nothing is marked.
void CurveSegmentManager::update()
{
    if (!m_enabled || !m_dirty || m_updating)
        return;
    m_updating = true;
    // Cleared first: a mark raised while this runs is for the next update.
    m_dirty = false;
    if (m_view) {
        epDC::EvalFrom from("CurveSegmentManager::update");
        // The view is brought up to date first, since its leaves decide which curves count as
        // present.
        m_view->update();
        // Id and occurrence together identify a shown curve: several leaves for the same pair
        // count once, while the same curve in two occurrences gets two entries.
        std::set<std::pair<uint64_t, const void*>> seen;
        std::vector<CurveOcc> current;
        for (epKernel::SceneNodeIterator it(m_view); it.isValid(); it.next()) {
            auto* leaf = dynamic_cast<epKernel::SceneLeaf*>(it.getSceneNode());
            if (!leaf || !leaf->isVisible())
                continue;
            auto* parent = dynamic_cast<epKernel::SceneView*>(leaf->getParent());
            if (!parent || parent->getGroup() != m_group)
                continue;
            const epKernel::EntityOccurrence<epKernel::Entity> e = leaf->getEntity();
            NurbsCurve* curve = dynamic_cast<NurbsCurve*>(e.getEntityPointer());
            if (!curve || !e.getOccurrence())
                continue;
            // A curve taken out of the group's drawn entities stays its
            // member, and keeps its leaf while anything holds it: it
            // leaves with its removal, not its destruction.
            if (m_group->getRootEntity(curve->getId()) != curve)
                continue;
            if (seen.insert({curve->getId(), e.getOccurrence()}).second)
                current.push_back(CurveOcc(e.getOccurrence(), curve));
        }
        // Collected first, because curveDeleted() erases from the map that is being walked.
        std::vector<CurveOcc> gone;
        for (const auto& entry : m_segments) {
            const CurveOcc& c = entry.second->getCurve();
            if (!c.getEntity() || !seen.count({c.getEntity()->getId(), c.getOccurrence()}))
                gone.push_back(c);
        }
        for (const CurveOcc& c : gone)
            curveDeleted(c);
        for (const CurveOcc& c : current) {
            // A new curve must be visible itself as well as have a visible leaf. A known one is
            // kept as long as its leaf passes the tests above.
            if (m_keys.count({c.getEntity(), c.getOccurrence()}) || !c.getEntity()->isVisible())
                continue;
            // The serial number keeps keys apart when the id is the same: a curve with id 42 in
            // two occurrences may get (42, 5) and (42, 6).
            const Key key(c.getEntity()->getId(), ++m_serial);
            // The entry is in both maps before the curve joins the crossing record, so a change
            // reported while it is being added finds an entry to mark.
            m_keys[{c.getEntity(), c.getOccurrence()}] = key;
            m_segments[key] = kr::Reference<CurveSegments>(new CurveSegments(this, c));
            ++m_segmentsChanged;
            m_intersections.addCurve(c);
        }
    }
    // A list of references, so that entries erased by listeners during the pass neither disturb
    // the loops nor destroy an object in use.
    kr::vector<kr::Reference<CurveSegments>> all;
    for (const auto& entry : m_segments)
        all.push_back(entry.second);
    // Every crossing first, the junctions they make resolved once, and
    // only then the curves cut and walked.
    m_intersections.holdPlaces();
    for (const kr::Reference<CurveSegments>& segments : all) {
        // The same conditions as in CurveSegments::update(), so crossings are asked for just where
        // pieces are about to be cut. The returned record is not needed yet.
        NurbsCurve* curve = segments->getCurve().getEntity();
        if (segments->isDirty() && curve && curve->isValid() && m_world)
            m_intersections.getIntersections(segments->getCurve());
    }
    m_intersections.resolveJunctions();
    for (const kr::Reference<CurveSegments>& segments : all)
        segments->update(m_world);
    m_updating = false;
}

// Joins items that are already selected to the drawn pieces they describe. The set is copied
// first, because adopting a sub-item can activate its data, and listeners to that may change the
// set. Items that match no present piece are left as they are.
void CurveSegmentManager::updateFromSelectionSet(epKernel::SelectionSet* set)
{
    kr::vector<kr::Reference<epKernel::SelectionItem>> items;
    for (epKernel::SelectionSet::Iterator it = set->getIterator(); it.valid(); it.next())
        items.push_back(kr::Reference<epKernel::SelectionItem>(*it));
    for (const kr::Reference<epKernel::SelectionItem>& item : items) {
        auto* sub = dynamic_cast<CurveSegmentSelectionSubItem*>(item->getSubItem().get());
        if (!sub)
            continue;
        const epKernel::EntityOccurrence<epKernel::Entity>& e = item->getEntityOcc();
        NurbsCurve* curve = dynamic_cast<NurbsCurve*>(e.getEntityPointer());
        CurveSegments* segments = curve ? getSegments(CurveOcc(e.getOccurrence(), curve)) : nullptr;
        const int at = segments ? segments->findMatching(sub) : -1;
        if (at >= 0)
            segments->getCurveSegment(at)->assignSelectionStructures(item.get());
    }
}

void CurveSegmentManager::curveChanged(const CurveOcc& curve)
{
    // Marked even if the curve has no entry; a known curve is also marked itself, or its pieces
    // would not be recut.
    setDirty();
    auto key = m_keys.find({curve.getEntity(), curve.getOccurrence()});
    if (key == m_keys.end())
        return;
    auto found = m_segments.find(key->second);
    if (found != m_segments.end())
        found->second->setDirty();
}

// Removes a curve from both maps; an unknown curve is ignored. The key is copied because erasing
// ends the iterator it was read from.
void CurveSegmentManager::eraseEntry(const CurveOcc& curve)
{
    auto key = m_keys.find({curve.getEntity(), curve.getOccurrence()});
    if (key == m_keys.end())
        return;
    const Key k = key->second;
    m_keys.erase(key);
    auto found = m_segments.find(k);
    if (found == m_segments.end())
        return;
    // Delays the release until the end of the function. Pieces destroyed with the entry send their
    // deactivation signal, and by then the maps no longer contain it.
    const kr::Reference<CurveSegments> held = found->second;
    m_segments.erase(found);
    ++m_segmentsChanged;
}

void CurveSegmentManager::curveDeleted(const CurveOcc& curve)
{
    // The argument may belong to the entry erased here.
    const CurveOcc kept = curve;
    eraseEntry(kept);
    // This is reached from update() as well as from the record's own deletion signal, so the curve
    // may already be gone from the record.
    if (m_intersections.containsCurve(kept))
        m_intersections.removeCurve(kept);
}

// Searches by the pieces' base curve, so a curve that has not been cut yet is not found. For a
// curve in several occurrences the first entry in map order answers; with no match the result is
// empty.
CurveOcc CurveSegmentManager::getCurveOccForCurve(const NurbsCurve* curve) const
{
    for (const auto& entry : m_segments) {
        const CurveSegments& s = *entry.second;
        for (int i = 0; i < s.getNumSegments(); ++i) {
            const CurveSegmentData* d = s.getCurveSegment(i)->getCurveSegmentData();
            if (d && d->getBaseCurve() == curve)
                return s.getCurve();
        }
    }
    return CurveOcc();
}

// Both ends count as inside, in either order, and the search goes on after a hit, so the last
// match wins. With pieces 0 to 4 and 4 to 7, the value 4 gives the second one. The result is null
// for an unknown curve or a value outside all pieces, and should not be kept across an update.
void CurveSegmentManager::findSegmentContainingParamValue(const CurveOcc& curve, double t,
                                                          UseUseCurveSegmentData*& result) const
{
    result = nullptr;
    CurveSegments* segments = getSegments(curve);
    if (!segments)
        return;
    for (const kr::Reference<UseUseCurveSegmentData>& s : segments->getUseUseSegments()) {
        const double p0 = s->getParam0(), p1 = s->getParam1();
        if ((p0 <= t && t <= p1) || (p1 <= t && t <= p0))
            result = s.get();
    }
}

void CurveSegmentManager::DebugDump() const
{
    std::printf("\nSegManager Dump\n");
    for (const auto& entry : m_segments) {
        const CurveSegments& s = *entry.second;
        const NurbsCurve* curve = s.getCurve().getEntity();
        CurveIntersections* record = m_intersections.findIntersections(s.getCurve());
        std::printf("NCO %llu has %d segs and %d intersections\n", idOf(curve), s.getNumSegments(),
                    record ? record->getNumPoints() : 0);
        for (int i = 0; i < s.getNumSegments(); ++i) {
            const CurveSegmentData* d = s.getCurveSegment(i)->getCurveSegmentData();
            if (!d)
                continue;
            // With an invalid curve both points stay at the origin and are printed as zeros. Only
            // x and y are shown, rounded to whole numbers.
            krLinear::Point a(0, 0, 0), b(0, 0, 0);
            if (curve && curve->isValid()) {
                curve->evalPoint(d->getParam0(), a);
                curve->evalPoint(d->getParam1(), b);
            }
            std::printf("  csd %d: from %f to %f, ", i, d->getParam0(), d->getParam1());
            std::printf(":: %4.0f, %4.0f to %4.0f, %4.0f\n", a[0], a[1], b[0], b[1]);
        }
        for (int i = 0; record && i < record->getNumPoints(); ++i)
            std::printf("  %d: with curve %llu, base param %f, other param %f\n", i,
                        idOf(record->getIntersectingCurve(i).getEntity()), record->getBaseParam(i),
                        record->getOtherParam(i));
    }
}

// Prints counts only. For a curve that is up to date they check each other: no uses make one
// piece, and three uses make two to four, depending on whether the outer ones lie at the ends of
// the curve.
void CurveSegmentManager::UseUseDebugDump() const
{
    std::printf("\nSegManager Use Use Dump\n");
    for (const auto& entry : m_segments) {
        CurveSegments& s = *entry.second;
        CurveIntersections* record = m_intersections.findIntersections(s.getCurve());
        std::printf("NCO %llu has %d UseUseSegs and %d intersections\n", idOf(s.getCurve().getEntity()),
                    static_cast<int>(s.getUseUseSegments().size()),
                    record ? static_cast<int>(record->getIntersectionUses().size()) : 0);
    }
}

}  // namespace epCommonModel
