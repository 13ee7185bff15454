/*
 * Edits vector curves on the canvas with grips, delete handles, junction stickers, drag lines over
 * whole curves, and a smoothing circle with a cycle button. A change of selection or layer
 * rebuilds these handles. Drags share one pattern: the press prepares, the moves change curves
 * through the context, and the release commits under a name with apply and refreshes the
 * junctions. Grips are entered in the maps by createManip and taken out by removeGripManip, which
 * keeps the maps in step. isOperReady finds the one curve that the circle and button work on, so
 * it has to run before m_smoothOper is used for them.
 */
#include "AddIns/Illustration/SelectionManipulators/VectorSelectManip.h"

#include <cmath>
#include <cstdio>

#include "AddIns/CommonModel/Constraints/KCurveOperator.h"
#include "AddIns/CommonModel/Core/Drawable.h"
#include "AddIns/CommonModel/Core/NurbsCurve.h"
#include "AddIns/CommonModel/Core/Geometry.h"
#include "AddIns/CommonModel/Core/Polyline2d.h"
#include "AddIns/CommonModel/Display/CurveHandles.h"
#include "AddIns/CommonModel/Display/DeleteHandle.h"
#include "AddIns/CommonModel/Display/ManipulatorSupport.h"
#include "AddIns/CommonModel/Fills/CurveSegments.h"
#include "AddIns/CommonModel/Fills/Contour.h"
#include "AddIns/DesignCapture/Graph/DCGroup.h"
#include "AddIns/Illustration/SelectionManipulators/VectorSelectTool.h"
#include "AddIns/Illustration/VectorUtilities/KCurveUtil.h"
#include "AddIns/Illustration/VectorUtilities/VectorLayerUtility.h"
#include "GeometryDefinitions/Camera.h"
#include "GeometryDefinitions/CompactMesh.h"
#include "Kernel/DataModel/Occurrence.h"
#include "Kernel/DataModel/SelectionSet.h"
#include "Kernel/Support/Resources.h"
#include "StrokeFitting/ConstrainedCurveFitter.h"
#include "StrokeFitting/DmeUtil.h"
#include "StrokeFitting/ShapeCycler.h"
#include "inputkinds/InputEvents.h"

using namespace epCommonModel;
using krLinear::Point;
using krLinear::Point2;

namespace epIllustration {

VectorSelectTool::~VectorSelectTool() = default;

// Pixel distance within which manipCursorQuery counts a pin as near. It is shared by all instances
// and stays 0 when the resource has no value.
double VectorSelectManip::s_dragPinMinPixels = 0.0;

namespace {
// Counts the lookups of the resource; g_dragPinLoaded holds it at one at most.
int g_dragPinReads = 0;
bool g_dragPinLoaded = false;

const char* const kEditGroup = "ui|epIllustration|KCurveEdit";

// Needs an operator with a polyline: unlike vertexCount, it does not test for null.
Point2 vertexOf(const KCurveOperator* op, int i)
{
    Point2 p(0.0, 0.0);
    op->getTess()->getVertex(i, p);
    return p;
}

// A null operator and one without a polyline both count as zero vertices, so callers can use the
// result as their guard.
int vertexCount(const KCurveOperator* op)
{
    const Polyline2d* line = op ? op->getTess() : nullptr;
    return line ? line->getNumVertices() : 0;
}

int pinCount(const KCurveOperator* op)
{
    kr::map<int, Point3d*> pins;
    op->getPins(pins);
    return pins.size();
}

}  // namespace

// ---- construction and the host's calls ------------------------------------------------

VectorSelectManip::VectorSelectManip() : m_shapeCycler(std::make_unique<TolvaneCM::ShapeCycler>())
{
    loadDragPinMinPixels();
}

VectorSelectManip::~VectorSelectManip() = default;

void VectorSelectManip::loadDragPinMinPixels()
{
    if (g_dragPinLoaded)
        return;
    // Set before the lookup, so that a missing value is searched for and warned about once, not
    // for each manipulator.
    g_dragPinLoaded = true;
    ++g_dragPinReads;
    epSupport::ResourceManager& r = epSupport::ResourceManager::getInstance();
    epSupport::ResourceNode* node = r.findNode(krString::CString(kEditGroup));
    epSupport::ResourceValue* v = node ? node->findValue(krString::CString("drag_pin_min_pixels")) : nullptr;
    if (v)
        s_dragPinMinPixels = v->getValue();
    else
        std::fprintf(stderr, "warning: %s has no \"drag_pin_min_pixels\"; pins are never near\n", kEditGroup);
}

int VectorSelectManip::dragPinMinPixelsReads()
{
    return g_dragPinReads;
}

// A tool with an operation gets this manipulator registered there; passing null just drops the
// context.
void VectorSelectManip::setContext(VectorSelectTool* tool)
{
    m_context = tool;
    if (tool && tool->getOperation())
        tool->getOperation()->addManipulator(kr::Reference<epKernel::ManipulatorBase>(this));
}

epKernel::OccurrenceRoot* VectorSelectManip::getOccurrenceRoot() const
{
    return m_context ? m_context->getOccurrenceRoot() : nullptr;
}

// Null without a context or an occurrence root.
epKernel::SelectionSet* VectorSelectManip::selection() const
{
    epKernel::OccurrenceRoot* root = getOccurrenceRoot();
    return root ? root->getSelectionSet() : nullptr;
}

// The stickers are rebuilt at once, and a null info removes them. Grips are not touched here:
// createExistCurveManips makes none while the info is null, so they appear with the next rebuild.
void VectorSelectManip::setDraggingInfo(ConnectorDraggingInfo* info, epKernel::SelectionSet* selection)
{
    m_draggingInfo = info;
    updateStickerJunctionMap(selection);
}

// The selection is cleared first, so the stickers are then worked out for an empty one and not for
// items the undo may have changed.
void VectorSelectManip::onUndoRedo()
{
    if (epKernel::SelectionSet* s = selection())
        s->clear();
    if (m_draggingInfo) {
        m_draggingInfo->refresh();
        updateStickerJunctionMap(selection());
    }
}

// ---- lifecycle ----------------------------------------------------------------------

void VectorSelectManip::start(epKernel::OccurrenceRoot* root)
{
    if (root && root->getRootManip())
        createManips();
    if (epKernel::SelectionSet* s = selection())
        s->sigChanged.connect(this, &VectorSelectManip::selectionChangedSlot);
    if (m_context)
        m_context->activeLayerSignal.connect(this, &VectorSelectManip::layerChangedSlot);
    Manipulator::start(root);
}

// The signals are disconnected before the handles go, so that no change of selection or layer can
// build new ones during the teardown.
void VectorSelectManip::end(epKernel::OccurrenceRoot* root)
{
    if (m_context) {
        m_context->undoRedoSignal.disconnect(this);
        m_context->activeLayerSignal.disconnect(this);
    }
    if (root && root->getSelectionSet())
        root->getSelectionSet()->sigChanged.disconnect(this);
    clearManips();
    Manipulator::end(root);
}

void VectorSelectManip::startInteraction()
{
    Manipulator::startInteraction();
}

void VectorSelectManip::endInteraction()
{
    Manipulator::endInteraction();
}

void VectorSelectManip::createManips()
{
    // First, because onCurveUpdated cannot place the circle and the button before they exist.
    buildControls();
    onCurveUpdated(false);
    refreshCyclerCandidate(false);
    tsltManipsOnSelection(selection());
}

// Leaves the circle and the cycle button standing; buildControls replaces those.
void VectorSelectManip::clearManips()
{
    removeExistCurveManips();
    clearTsltManips();
    clearStickerManips();
}

void VectorSelectManip::handleVisibilityChange()
{
    // isOperReady also sets m_smoothOper anew, so this is more than a query. The circle needs the
    // smoothing stage as well, the button does not.
    const bool ready = isOperReady();
    if (m_cycleButton)
        m_cycleButton->setVisible(ready);
    if (m_smoothCircle)
        m_smoothCircle->setVisible(ready && isInSmoothessStage());
}

void VectorSelectManip::selectionChangedSlot(const epKernel::SelectionItems& added,
                                             const epKernel::SelectionItems& removed)
{
    onSelectionChanged(added, removed);
}

// The selection is put in order first, since the later steps read it. The cycler gets its
// candidate before onCurveUpdated, which takes the circle's radius from the cycler's smoothness.
void VectorSelectManip::onSelectionChanged(const epKernel::SelectionItems& added,
                                           const epKernel::SelectionItems& removed)
{
    enforceCurveSegmentSelectionSet(selection(), added, removed);
    refreshCyclerCandidate(false);
    onCurveUpdated(false);
    tsltManipsOnSelection(selection());
    updateStickerJunctionMap(selection());
}

// Gives the cycler the vertices of the one selected curve. When there is no such curve,
// onlyWhenReady leaves the present candidate alone; otherwise an empty list replaces it.
void VectorSelectManip::refreshCyclerCandidate(bool onlyWhenReady)
{
    const bool ready = isOperReady();
    if (onlyWhenReady && !ready)
        return;
    kr::vector<Point2> points;
    if (ready)
        m_smoothOper->getTess()->getVertices(points);
    m_shapeCycler->setCandidate(points);
}

// Clears m_smoothOper and sets it again only when exactly one item is selected and that item is a
// whole curve. Two curves, or a single curve segment, give false and leave it null. Callers rely
// on this side effect and use m_smoothOper right after a true answer.
bool VectorSelectManip::isOperReady()
{
    m_smoothOper = nullptr;
    epKernel::SelectionSet* s = selection();
    if (!m_context || !s || s->getNumItems() != 1)
        return false;
    epKernel::SelectionItem* first = *s->getIterator();
    KCurveOperator* op = m_context->getOper(first);
    if (op && !m_context->getCurveSegment(first))
        m_smoothOper = op;
    return m_smoothOper != nullptr;
}

void VectorSelectManip::setDragMode(bool on)
{
    if (m_context)
        m_context->setDragMode(on);
}

// Keeps the present grips when there is no context or selection, or while the context is deleting.
void VectorSelectManip::createCurveManipsInternal()
{
    if (!m_context || !selection() || m_context->isDeleting())
        return;
    removeExistCurveManips();
    createExistCurveManips(selection());
}

void VectorSelectManip::layerChangedSlot()
{
    onSelectedLayerChange();
}

void VectorSelectManip::onSelectedLayerChange()
{
    if (!m_context)
        return;
    epDC::DCGroup* active = m_context->getActiveVectorLayer();
    // A null active layer passes even when the context's layer is null too, so that the handles
    // are cleared in that case as well.
    if (m_context->getVectorLayer() != active || !active)
        switchToVectorLayer(active);
}

// Asking for the layer already shown does nothing; a null layer clears the handles and stops
// there.
void VectorSelectManip::switchToVectorLayer(epDC::DCGroup* layer)
{
    if (!m_context || (layer && layer == m_context->getVectorLayer()))
        return;
    clearManips();
    m_smoothOper = nullptr;
    if (!layer)
        return;
    // The context gets the new layer before the handles are built, because the search for fills
    // asks the context for it.
    m_context->setOwnerGroup(layer);
    createManips();
    createExistCurveManips(selection());
}

// Runs while the curve is being destroyed, so its grips are removed without a rebuild. The signal
// passes the reference-count base, hence the cast before the pointers are compared.
void VectorSelectManip::onKOperatorDeleted(const epSupport::ReferenceCount* counted)
{
    for (const auto& [curve, grips] : m_curveGrips) {
        if (static_cast<const epSupport::ReferenceCount*>(curve) == counted) {
            removeManip(curve, false);
            // removeManip has just erased this entry, so the loop must not step on from it.
            break;
        }
    }
    m_curveWatches.erase(counted);
    // Dropped without asking whether it was this curve; isOperReady finds it again when it is next
    // needed.
    m_smoothOper = nullptr;
    if (m_cycleButton)
        m_cycleButton->setVisible(false);
    if (m_smoothCircle)
        m_smoothCircle->setVisible(false);
}

// ---- grips, pins and delete handles -------------------------------------------------------

DeleteHandleManip* VectorSelectManip::deleteHandleOf(Manip* grip) const
{
    auto it = m_gripDeleteHandles.find(grip);
    return it == m_gripDeleteHandles.end() ? nullptr : it->second.get();
}

void VectorSelectManip::createExistCurveManips(epKernel::SelectionSet* s)
{
    // Delete handles put aside by removeGripManip are let go here. That method can run inside a
    // handle's own deleteClicked signal, where releasing the handle at once could destroy the
    // sender.
    m_retired.clear();
    // Without the junction analysis the grips could not be dragged.
    if (!m_context || !s || !m_draggingInfo || !m_context->getActiveVectorLayer())
        return;
    // A set, so that several selected segments of one curve lead to one build for it.
    CurveSet curves;
    for (epKernel::SelectionSet::Iterator it = s->getIterator(); it.valid(); it.next())
        if (KCurveOperator* op = m_context->getOper(*it))
            curves.insert(op);
    for (KCurveOperator* op : curves)
        createManip(op);
}

// The vertex indices of `count` grips on the vertices first .. end - 1.
void VectorSelectManip::getGripIDs(int first, int end, int count, std::set<int>& ids)
{
    ids.clear();
    const int span = end - first;
    if (count <= 0)
        return;
    if (count == 1) {
        // A single grip stands in the middle of the span.
        ids.insert(first + span / 2);
        return;
    }
    ids.insert(first);
    ids.insert(first + span - 1);
    // The inner ids are spaced over the span and rounded: vertices 0..9 with count 4 give 0, 3, 7
    // and 9. Equal ids merge in the set, so a short span can give fewer than count.
    for (int i = 1; i <= count - 2; ++i)
        ids.insert(first + static_cast<int>(i * (1.0 / (count - 1)) * span + 0.5));
}

// Stands grips on a curve and answers how many. With selected segments they go on the stretches
// those cover, each stretch being a run with its own number; without segments they go on the
// curve's pins, all in run 0. Needs a context.
int VectorSelectManip::createManip(KCurveOperator* curve)
{
    kr::vector<CurveSegmentData*> segments;
    m_context->getSegments(curve, segments);
    std::map<int, int> gripRuns;
    const int vertices = vertexCount(curve);
    if (segments.size() > 0) {
        std::set<int> bounds;
        for (int k = 0; k < segments.size(); ++k) {
            int a = -1, mid = -1, b = -1;
            KCurveUtil::getSegPointIndices(*segments[k], curve, a, mid, b);
            if (a < 0)
                continue;
            // The last segment of a closed ring would cancel the two ends left and leave no grips.
            // With 0..5, 5..9 and 9..0 the third is skipped, and 0 and 9 stay.
            if (k == segments.size() - 1 && bounds.size() == 2 && bounds.count(a) && bounds.count(b))
                continue;
            // A vertex seen twice joins two segments and is taken out again, so only the outer
            // ends remain: 0..5 and 5..9 leave 0 and 9.
            for (int v : {a, b})
                if (!bounds.erase(v))
                    bounds.insert(v);
        }
        const std::vector<int> ordered(bounds.begin(), bounds.end());
        // The sorted ends pair up as runs: 0, 9, 20, 30 are run 0 from 0 to 9 and run 1 from 20 to
        // 30.
        for (size_t p = 0; p + 1 < ordered.size(); p += 2) {
            std::set<int> ids;
            // The end is passed one past the last vertex, as getGripIDs expects. A setting of one
            // grip becomes two here, because onGripPositionChanged moves nothing for a run with a
            // single grip.
            getGripIDs(ordered[p], ordered[p + 1] + 1, m_numGrips == 1 ? 2 : m_numGrips, ids);
            for (int id : ids)
                gripRuns[id] = static_cast<int>(p / 2);
        }
    } else {
        kr::map<int, Point3d*> pins;
        curve->getPins(pins);
        for (auto it = pins.begin(); it != pins.end(); ++it)
            gripRuns[it->first] = 0;
    }
    // A pin beyond the polyline (an imported curve over an empty line) has
    // no vertex to stand on.
    for (auto it = gripRuns.begin(); it != gripRuns.end();)
        it = it->first < 0 || it->first >= vertices ? gripRuns.erase(it) : std::next(it);

    // Makes the entry even when no grip follows, so that removeManip still finds the curve and
    // ends its watch.
    GripsOfCurve& grips = m_curveGrips[curve];
    int built = 0;
    const int lowest = gripRuns.empty() ? 0 : gripRuns.begin()->first;
    const int highest = gripRuns.empty() ? 0 : gripRuns.rbegin()->first;
    for (const auto& [index, run] : gripRuns) {
        const Point2 v = vertexOf(curve, index);
        kr::Reference<KCurveGripManip> grip(new KCurveGripManip());
        grip->setPosition(Point(v[0], v[1], 0.0));
        grip->pressSignal.connect(this, &VectorSelectManip::gripPressSlot);
        grip->dragSignal.connect(this, &VectorSelectManip::gripDragSlot);
        grip->releaseSignal.connect(this, &VectorSelectManip::gripReleaseSlot);
        addChild(grip);
        // In curve mode the inner grips get a delete handle, the first and last do not: of grips
        // at 0, 4 and 9 only the one at 4 has one.
        if (m_draggingInfo && m_draggingInfo->isCurveMode() && index != lowest && index != highest) {
            kr::Reference<DeleteHandleManip> handle(new DeleteHandleManip(curve->getFirstNurbs(), grip.get()));
            handle->deleteClicked.connect(this, &VectorSelectManip::deleteHandleClicked);
            addChild(handle);
            m_gripDeleteHandles[grip.get()] = handle;
        }
        grips[grip.get()] = GripInfo(index, run);
        m_gripCurves[grip.get()] = curve;
        ++built;
    }
    // One connection per curve, however often its grips are built. The stored connection is what
    // removeManip disconnects.
    if (!m_curveWatches.count(curve)) {
        const epSupport::ReferenceCount* counted = curve;
        m_curveWatches[counted] = counted->destructionSignal.connect(this, &VectorSelectManip::onKOperatorDeleted);
    }
    return built;
}

// Answers the number of grips removed, less those built again: five removed and three rebuilt give
// 2. An unknown curve gives 0.
int VectorSelectManip::removeManip(KCurveOperator* curve, bool rebuild)
{
    auto found = m_curveGrips.find(curve);
    if (found == m_curveGrips.end())
        return 0;
    // A copy of the keys, because removeGripManip erases from the map that would otherwise be
    // walked here.
    std::vector<Manip*> grips;
    for (const auto& entry : found->second)
        grips.push_back(entry.first);
    for (Manip* g : grips)
        removeGripManip(g);
    int count = static_cast<int>(grips.size());
    m_curveGrips.erase(curve);
    auto watch = m_curveWatches.find(curve);
    if (watch != m_curveWatches.end()) {
        curve->destructionSignal.disconnect(watch->second);
        m_curveWatches.erase(watch);
    }
    kr::vector<CurveSegmentData*> segments;
    // A rebuild happens only for a curve that still has selected segments.
    if (rebuild && m_context && m_context->getSegments(curve, segments) > 0)
        count -= createManip(curve);
    return count;
}

void VectorSelectManip::removeGripManip(Manip* grip)
{
    // Keeps the grip alive to the end of the method: removeThisManip may drop the last other
    // reference, and the pointer is still used as a key below.
    kr::Reference<Manip> keep(grip);
    auto curve = m_gripCurves.find(grip);
    if (curve != m_gripCurves.end()) {
        auto grips = m_curveGrips.find(curve->second);
        if (grips != m_curveGrips.end())
            grips->second.erase(grip);
    }
    grip->removeThisManip();
    m_gripCurves.erase(grip);
    auto handle = m_gripDeleteHandles.find(grip);
    if (handle != m_gripDeleteHandles.end()) {
        handle->second->deleteClicked.disconnect(this);
        handle->second->removeThisManip();
        // Its grip goes now: it must not follow the curve any more.
        handle->second->setCurve(nullptr);
        // Held until the next createExistCurveManips, as the handle may be the one now sending its
        // click.
        m_retired.push_back(handle->second);
        m_gripDeleteHandles.erase(handle);
    }
}

void VectorSelectManip::removeExistCurveManips()
{
    // Starts from the first entry each time, since removeManip erases the one it is given; that
    // also ends the loop.
    while (!m_curveGrips.empty())
        removeManip(m_curveGrips.begin()->first, false);
    m_curveGrips.clear();
    m_gripCurves.clear();
}

// Null for a grip that is not in the maps, and the two outputs are then left as they were.
KCurveOperator* VectorSelectManip::getGripManipInfo(Manip* grip, int& vertexIndex, int& runIndex) const
{
    auto curve = m_gripCurves.find(grip);
    if (curve == m_gripCurves.end())
        return nullptr;
    const GripInfo& info = m_curveGrips.at(curve->second).at(grip);
    vertexIndex = info.first;
    runIndex = info.second;
    return curve->second;
}

void VectorSelectManip::deleteHandleClicked(DeleteHandleManip* handle)
{
    Manip* grip = nullptr;
    // The map is keyed by grip, so the grip of a clicked handle has to be searched for.
    for (const auto& [g, h] : m_gripDeleteHandles)
        if (h.get() == handle)
            grip = g;
    if (!grip)
        return;
    int vertex = 0, run = 0;
    // Read before removeGripManip, which erases the grip's vertex index and curve from the maps.
    KCurveOperator* curve = getGripManipInfo(grip, vertex, run);
    removeGripManip(grip);
    if (!curve)
        return;
    curve->removePin(vertex);
    m_pinCountChanged.emit(pinCount(curve));
    m_context->apply("remove pin");
}

// Sets the count and rebuilds the grips, but unlike updateNumGrips changes no pins and commits
// nothing.
void VectorSelectManip::initNumGrips(int n)
{
    m_numGrips = n;
    createCurveManipsInternal();
}

void VectorSelectManip::updateNumGrips(int n)
{
    if (n == m_numGrips || !m_context)
        return;
    m_numGrips = n;
    // In curve mode the count stands for real pins, so these are changed and committed first; the
    // rebuild below then finds them. In segment mode only the grips change.
    if (m_draggingInfo && m_draggingInfo->isCurveMode()) {
        recreateSelectedCurvePins(n);
        m_context->apply("numPinsChanged");
    }
    createCurveManipsInternal();
}

void VectorSelectManip::recreateSelectedCurvePins(int n)
{
    epKernel::SelectionSet* s = selection();
    if (!s)
        return;
    CurveSet curves;
    for (epKernel::SelectionSet::Iterator it = s->getIterator(); it.valid(); it.next())
        if (KCurveOperator* op = m_context->getOper(*it))
            curves.insert(op);
    for (KCurveOperator* op : curves)
        recreateKCurvePins(op, n);
}

// The count n includes the two curve ends: n = 4 on ten vertices picks 0, 3, 7 and 9, drops 0 and
// 9, and adds pins at 3 and 7.
void VectorSelectManip::recreateKCurvePins(KCurveOperator* curve, int n)
{
    const int c = vertexCount(curve);
    curve->removeMidPins();
    // The old middle pins are gone by now, so a count of two or less leaves the curve without any.
    if (n <= 2 || c < 2)
        return;
    std::set<int> ids;
    getGripIDs(0, c, n, ids);
    ids.erase(0);
    ids.erase(c - 1);
    for (int index : ids)
        curve->addPin(vertexOf(curve, index), index);
}

// ---- grip dragging -----------------------------------------------------------------

void VectorSelectManip::gripPressSlot(KCurveGripManip* g, CallInfo& c, krUI::MouseEvent& e)
{
    onGripPressed(g, &c, &e);
}

void VectorSelectManip::gripDragSlot(KCurveGripManip* g, const Point& p, CallInfo& c, krUI::MouseEvent& e)
{
    onGripPositionChanged(g, p, &c, &e);
}

void VectorSelectManip::gripReleaseSlot(KCurveGripManip* g, CallInfo& c, krUI::MouseEvent& e)
{
    onGripReleased(g, &c, &e);
}

// Wakes the engine and offers it the manager's curves to infer from, without the excluded ones, so
// that a dragged curve does not snap to itself. The engine must exist; the callers test it.
void VectorSelectManip::primeInference(const kr::set<NurbsCurve*>& excluded)
{
    m_inferenceEngine->setIdle(false);
    m_inferenceEngine->setExcludedEntities(excluded);
    epKernel::OccurrenceRoot* root = getOccurrenceRoot();
    CurveSegmentManager* manager = m_context ? m_context->getCurveSegmentManager() : nullptr;
    std::vector<epKernel::EntityOccurrence<epKernel::Entity>> candidates;
    if (manager && root) {
        for (CurveSegmentManager::Iterator it = manager->getIterator(); it.valid(); it.next()) {
            const CurveOcc& occ = it.getCurve();
            if (occ.getEntity() && !excluded.contains(occ.getEntity()))
                candidates.emplace_back(occ.getOccurrence(), occ.getEntity());
        }
    }
    m_inferenceEngine->clearCandidates();
    for (const auto& occ : candidates)
        m_inferenceEngine->addCandidate(occ, false);
}

// Counterpart of primeInference, for the release; it also relies on the caller's test of the
// engine.
void VectorSelectManip::endInference()
{
    m_inferenceEngine->endInference();
    m_inferenceEngine->reset();
    m_inferenceEngine->setIdle(true);
}

// The position comes back unchanged when there is no engine, call info or event.
Point VectorSelectManip::inferPosition(const Point& position, CallInfo* info, krUI::PositionEvent* event)
{
    if (!m_inferenceEngine || !info || !event)
        return position;
    m_inferenceEngine->setAltShiftDown(event->isAltDown() && event->isShiftDown());
    m_inferenceEngine->infer(info, event);
    return m_inferenceEngine->getInferredPosition();
}

// Does not use the call info or the event, which lets onTsltCurvePressed hand over a drag with
// nulls.
void VectorSelectManip::onGripPressed(KCurveGripManip* grip, CallInfo*, krUI::PositionEvent*)
{
    m_dragging = true;
    if (m_inferenceEngine) {
        kr::set<NurbsCurve*> excluded;
        auto curve = m_gripCurves.find(grip);
        if (curve != m_gripCurves.end() && curve->second->getFirstNurbs())
            excluded.insert(curve->second->getFirstNurbs());
        primeInference(excluded);
    }
    // A press alone is not yet a drag; the first move turns the mode on.
    setDragMode(false);
}

void VectorSelectManip::evaluateLayer()
{
    epDC::DCGroup* layer = m_context ? m_context->getVectorLayer() : nullptr;
    if (layer)
        layer->evaluate(layer->getEvaluationContext(getOccurrenceRoot(), nullptr));
}

// Moves the grip and bends its curve to follow. When the grip's run covers just a part of the
// curve, this event only breaks that part out, and the bending starts with the next move.
void VectorSelectManip::onGripPositionChanged(KCurveGripManip* grip, const Point& position, CallInfo* info,
                                              krUI::PositionEvent* event)
{
    auto found = m_gripCurves.find(grip);
    if (found == m_gripCurves.end() || !m_context)
        return;
    setDragMode(true);
    const Point p = inferPosition(position, info, event);
    KCurveOperator* curve = found->second;
    m_smoothOper = curve;
    kr::vector<Point2> vertices;
    curve->getTess()->getVertices(vertices);
    grip->setPosition(p);

    GripsOfCurve& grips = m_curveGrips[curve];
    const int run = grips[grip].second;
    kr::map<int, Point2> chosen;
    // Start values that leave lo >= hi when fewer than two vertices are found, which ends the
    // method below.
    int lo = vertices.size(), hi = 0;
    for (const auto& [g, info2] : grips) {
        // Only the grips of the same run hold the curve; those of other runs have no say in this
        // drag.
        if (info2.second != run)
            continue;
        Point at;
        // Asks the grip, not the curve, so the dragged one answers with the position it was given
        // above while the others hold their places.
        g->getManipLocation(at);
        chosen[info2.first] = Point2(at[0], at[1]);
        lo = std::min(lo, info2.first);
        hi = std::max(hi, info2.first);
    }
    if (lo >= hi)
        return;
    // The run ends short of the curve: on 21 vertices a run 5..15 breaks at both 5 and 15.
    if (lo > 0 || hi < vertices.size() - 1) {
        Point endPoint;
        // The whole parameter range, which stands when no segment end is found for a vertex.
        double tLo = 0.0, tHi = 1.0;
        closestCurveSegmentPnt(curve, lo, endPoint, tLo);
        closestCurveSegmentPnt(curve, hi, endPoint, tHi);
        kr::vector<KCurveOperator*> pieces;
        m_context->breakCurve(curve, lo, tLo, hi, tHi, pieces);
        // Kept for the release, where the selected segment item is changed over to the broken-out
        // curve.
        m_brokenOper = curve;
        updateManipMapOnBreak(curve, lo, hi);
        m_smoothOper = nullptr;
        return;
    }
    kr::vector<Point2> deformed;
    // When the deformation fails the curve stays as it was, though the grip has already moved.
    if (!TolvaneCM::DmeUtil::g1DeltaDeform(vertices, chosen, true, deformed))
        return;
    m_context->updateCurve(curve, deformed);
    evaluateLayer();
    // Curves joined to this one may move along; the grips of those reported as changed are put
    // back on their vertices.
    if (m_draggingInfo) {
        KCurveOperSet changed;
        m_draggingInfo->updateByDraggingPins(curve, selection(), changed);
        updateManipPositions(changed);
    }
}

// Finds the selected segment that has an end closest to vertex i, with that end's point and
// parameter. Without one the result is null, endPoint is the vertex itself, and endParam keeps the
// value the caller gave it.
CurveSegmentData* VectorSelectManip::closestCurveSegmentPnt(KCurveOperator* curve, int i, Point& endPoint,
                                                            double& endParam)
{
    KCurveOperator* source = m_smoothOper ? m_smoothOper : curve;
    const Point2 v2 = vertexOf(source, i);
    const Point v(v2[0], v2[1], 0.0);
    endPoint = v;
    kr::vector<CurveSegmentData*> segments;
    if (m_context->getSegments(curve, segments) == 0)
        return nullptr;
    CurveSegmentData* best = nullptr;
    double bestDistance = 0.0;
    for (int k = 0; k < segments.size(); ++k) {
        CurveSegmentData* s = segments[k];
        for (double t : {s->getParam0(), s->getParam1()}) {
            Point q;
            // Segments without a base curve, and ends that cannot be evaluated, are passed over.
            if (!s->getBaseCurve() || !static_cast<const NurbsCurve*>(s->getBaseCurve())->evalPoint(t, q))
                continue;
            const double d = krLinear::distance2(q, v);
            if (!best || d < bestDistance) {
                best = s;
                bestDistance = d;
                endPoint = q;
                endParam = t;
            }
        }
    }
    return best;
}

// Renumbers the grips after a break, when the curve's n vertices cover what first..last covered
// before. With 5..15 now on 21 vertices, index 5 becomes 0, 10 becomes 10 and 15 becomes 20. Equal
// ends are refused, as the ratio would divide by zero.
void VectorSelectManip::updateManipMapOnBreak(KCurveOperator* curve, int first, int last)
{
    const int n = vertexCount(curve);
    auto found = m_curveGrips.find(curve);
    if (found == m_curveGrips.end() || last == first || n < 1)
        return;
    for (auto& [grip, info] : found->second) {
        const int k = info.first;
        auto* g = dynamic_cast<KCurveGripManip*>(grip);
        // The grips at the two ends are also put on the curve's new end vertices; the ones between
        // keep their place and get only a new index.
        if (g && (k == first || k == last)) {
            const Point2 v = vertexOf(curve, k == first ? 0 : n - 1);
            g->setPosition(Point(v[0], v[1], 0.0));
        }
        // The ratio in double: an integer quotient would collapse the run.
        info.first = static_cast<int>(static_cast<double>(n - 1) / (last - first) * (k - first) + 0.5);
    }
}

// Curves without grips, and indices beyond the curve's present vertices, are passed over.
void VectorSelectManip::updateManipPositions(const KCurveOperSet& operators)
{
    for (KCurveOperator* op : operators) {
        auto found = m_curveGrips.find(op);
        if (found == m_curveGrips.end())
            continue;
        const int n = vertexCount(op);
        for (auto& [grip, info] : found->second) {
            auto* g = dynamic_cast<KCurveGripManip*>(grip);
            if (!g || info.first < 0 || info.first >= n)
                continue;
            const Point2 v = vertexOf(op, info.first);
            g->setPosition(Point(v[0], v[1], 0.0));
        }
    }
}

void VectorSelectManip::onGripReleased(KCurveGripManip*, CallInfo*, krUI::PositionEvent*)
{
    setDragMode(false);
    if (m_inferenceEngine)
        endInference();
    // Does nothing when no break took place, m_brokenOper being null then. It has to come before
    // the pointer is cleared.
    convertSelectionItem(m_brokenOper);
    m_brokenOper = nullptr;
    m_smoothOper = nullptr;
    refreshCyclerCandidate(true);
    if (m_cycleButton && m_smoothCircle && m_cycleButton->isVisible() && m_smoothCircle->isVisible())
        onCurveUpdated(false);
    if (m_context)
        m_context->apply("GripReleased");
    m_dragging = false;
    if (m_draggingInfo) {
        // The junctions are analysed again after the commit, and the stickers are rebuilt from the
        // result.
        m_draggingInfo->refresh();
        updateStickerJunctionMap(selection());
    }
}

// A selected segment referred to a part of the curve before the break. The curve is now that part,
// so the first matching item gets data for the full range 0 to 1.
void VectorSelectManip::convertSelectionItem(KCurveOperator* curve)
{
    epKernel::SelectionSet* s = selection();
    if (!curve || !s || !m_context)
        return;
    for (epKernel::SelectionSet::Iterator it = s->getIterator(); it.valid(); it.next()) {
        if (m_context->getOper(*it) != curve)
            continue;
        CurveSegmentSelectionSubItem* sub = m_context->getCurveSegment(*it);
        NurbsCurve* nurbs = curve->getFirstNurbs();
        if (sub && nurbs) {
            kr::Reference<CurveSegmentData> data(new CurveSegmentData((*it)->getEntityOcc().getOccurrence(), nurbs,
                                                                      nullptr, 0.0, nullptr, nullptr, 1.0, nullptr));
            sub->setData(data);
        }
        return;
    }
}

// The order matters: segments first, then the junction analysis, then the stickers, which are made
// from the junctions.
void VectorSelectManip::refreshAfterEdit()
{
    if (m_context && m_context->getCurveSegmentManager())
        m_context->getCurveSegmentManager()->update();
    if (m_draggingInfo)
        m_draggingInfo->refresh();
    updateStickerJunctionMap(selection());
}

// ---- translation and pin insertion ---------------------------------------------------

void VectorSelectManip::tsltManipsOnSelection(epKernel::SelectionSet* s)
{
    if (!s || !m_context)
        return;
    CurveSet curves;
    bool wholeCurves = true;
    for (epKernel::SelectionSet::Iterator it = s->getIterator(); it.valid(); it.next()) {
        // One selected segment is enough to rule out translation: the old handles are then cleared
        // and no new ones made.
        if ((*it)->getSubItem()) {
            wholeCurves = false;
            break;
        }
        if (KCurveOperator* op = m_context->getOper(*it))
            curves.insert(op);
    }
    clearTsltManips();
    if (!wholeCurves)
        return;
    for (KCurveOperator* op : curves)
        m_tsltManips[op] = addTsltManip(op);
    // Reads m_tsltManips, so it follows the loop that fills them.
    updateSelectedFillGeometries();
}

kr::Reference<PolylineDrawManip> VectorSelectManip::addTsltManip(KCurveOperator* curve)
{
    kr::Reference<PolylineDrawManip> handle(new PolylineDrawManip(curve->getTess(), 0, 0));
    const krUtil::Color clear(1.0f, 0.0f, 0.0f, 0.0f);
    // The same colour for all three states, so that hovering and dragging do not change the line's
    // look.
    handle->setColor(clear, clear, clear);
    handle->setLineWidth(2.0f);
    handle->setHandleEvent(true);
    handle->pressSignal.connect(this, &VectorSelectManip::onTsltCurvePressed);
    handle->dragSignal.connect(this, &VectorSelectManip::onTsltCurveDragged);
    handle->releaseSignal.connect(this, &VectorSelectManip::onTsltCurveReleased);
    // Mode 2 drags the whole curve and mode 1 inserts a pin; manipCursorQuery switches between
    // them as the pointer moves.
    handle->setMode(2);
    addChild(handle);
    return handle;
}

void VectorSelectManip::clearTsltManips()
{
    for (auto& [op, handle] : m_tsltManips)
        handle->removeThisManip();
    m_tsltManips.clear();
}

// Collects the fill geometry that has to travel with the selected curves. Operators with other
// than one NURBS curve are left out, just as onTsltCurveDragged leaves them unmoved.
void VectorSelectManip::updateSelectedFillGeometries()
{
    m_fillGeometries.clear();
    kr::set<NurbsCurve*> curves;
    for (const auto& [op, handle] : m_tsltManips) {
        kr::vector<NurbsCurve*> nurbs;
        op->getNurbsCurves(nurbs);
        if (nurbs.size() == 1)
            curves.insert(nurbs[0]);
    }
    epDC::DCGroup* layer = m_context ? m_context->getVectorLayer() : nullptr;
    if (!layer || curves.empty())
        return;
    kr::set<Geometry*> geometries;
    epVectorLayerUtility::getFillEntities(layer, curves, geometries, true);
    for (Geometry* g : geometries)
        if (dynamic_cast<NurbsCurve*>(g) || dynamic_cast<Region*>(g) || dynamic_cast<Point3d*>(g))
            m_fillGeometries.append(g);
}

// Besides finding the cursor this sets the mode of the line under the pointer, and so decides what
// the next press on it will do.
krUI::Cursor* VectorSelectManip::manipCursorQuery(CallInfo& info, krUI::PositionEvent* event)
{
    if (isSuspended())
        return nullptr;
    if (isActive())
        return onCursorQuery(info);
    const int active = getActiveChild();
    if (active < 0)
        return nullptr;
    Manipulator* child = getChildManip(active);
    auto* line = dynamic_cast<PolylineDrawManip*>(child);
    KCurveOperator* op = line && line->getPolyline2d() ? KCurveOperator::getPLineOperator(line->getPolyline2d())
                                                       : nullptr;
    // The smoothing circle is a line handle too but has no pins, and a line in mid-drag must keep
    // the mode it was pressed in.
    if (line && event && line != m_smoothCircle && !line->isDragging() && op) {
        const Point world = getWorldPosition(&info.getCamera(), event->getLocalXY());
        const int v = op->getTess()->closestVertex(Point2(world[0], world[1]));
        kr::map<int, Point3d*> pins;
        op->getPins(pins);
        int after = -1, before = -1;
        // Finds the pins on either side of the closest vertex: with pins 0, 8 and 20, vertex 5
        // gives 0 and 8.
        for (auto it = pins.begin(); it != pins.end(); ++it) {
            if (it->first >= v) {
                after = it->first;
                break;
            }
            before = it->first;
        }
        // Beyond the last or before the first pin, the one neighbour found stands for both.
        if (after < 0)
            after = before;
        if (before < 0)
            before = after;
        const double m = s_dragPinMinPixels;
        bool near = false;
        for (int pin : {before, after}) {
            if (pin < 0 || pin >= vertexCount(op))
                continue;
            const Point2 q = vertexOf(op, pin);
            Point screen;
            // Nearness is judged on the screen, so it does not depend on the zoom. With a limit of
            // 10, a pin 6 across and 8 down is just near, as 36 + 64 is not above 100.
            info.getCamera().project(Point(q[0], q[1], 0.0), screen);
            const double dx = screen[0] - event->getLocalXY()[0], dy = screen[1] - event->getLocalXY()[1];
            near = near || dx * dx + dy * dy <= m * m;
        }
        line->setMode(near ? 2 : 1);
    }
    if (child)
        if (krUI::Cursor* c = child->manipCursorQuery(info, nullptr))
            return c;
    return onCursorQuery(info);
}

// Sets the circle and the button without regard to stage or selection; on release onCurveUpdated
// corrects them afterwards.
void VectorSelectManip::showEditHandles(bool visible)
{
    for (const auto& [grip, curve] : m_gripCurves)
        grip->setVisible(visible);
    for (const auto& [grip, handle] : m_gripDeleteHandles)
        handle->setVisible(visible);
    if (m_smoothCircle)
        m_smoothCircle->setVisible(visible);
    if (m_cycleButton)
        m_cycleButton->setVisible(visible);
}

void VectorSelectManip::onTsltCurvePressed(PolylineDrawManip* handle, const Point& point)
{
    m_lastDragPoint = point;
    // The whole curve is going to move, and its handles would stay behind, so they are hidden
    // until the release.
    if (handle->getMode() != 1) {
        showEditHandles(false);
        return;
    }
    KCurveOperator* curve = handle->getPolyline2d() ? KCurveOperator::getPLineOperator(handle->getPolyline2d())
                                                    : nullptr;
    if (!curve || !m_context)
        return;
    const int v = curve->getTess()->closestVertex(Point2(point[0], point[1]));
    kr::map<int, Point3d*> pins;
    curve->getPins(pins);
    // A vertex that already has a pin gets no second one.
    if (v < 0 || pins.contains(v))
        return;
    curve->addPin(vertexOf(curve, v), v);
    m_pinCountChanged.emit(pinCount(curve));
    // Committed before the drag starts, so the new pin and its later move are separate steps.
    m_context->apply("insert pin");
    // The line gives up the drag that this press began, since the new pin's grip takes it over
    // below.
    handle->setDragging(false);
    handle->reset();
    // Builds the grips again so that the new pin has one, which the loop then looks for by its
    // vertex.
    removeManip(curve, false);
    createManip(curve);
    for (const auto& [grip, info] : m_curveGrips[curve]) {
        if (info.first != v)
            continue;
        auto* g = dynamic_cast<KCurveGripManip*>(grip);
        if (!g)
            break;
        g->setDragging(true);
        g->activateManip();
        // The grip never received the press itself, so its handling is called directly.
        onGripPressed(g, nullptr, nullptr);
        break;
    }
}

void VectorSelectManip::onTsltCurveDragged(PolylineDrawManip* handle, const Point& point)
{
    if (handle->getMode() == 1 || !m_context)
        return;
    const krLinear::Vector d = point - m_lastDragPoint;
    // Skips steps shorter than 1e-5. m_lastDragPoint is not moved on, so slow movement adds up
    // until it counts.
    if (d.length2() < 1e-10)
        return;
    m_lastDragPoint = point;
    setDragMode(true);
    krLinear::AffineMatrix m(1.0);
    m.setFrame(Point(d[0], d[1], 0.0), krLinear::Vector(1, 0, 0), krLinear::Vector(0, 1, 0),
               krLinear::Vector(0, 0, 1));
    for (auto& [op, tslt] : m_tsltManips) {
        kr::vector<NurbsCurve*> nurbs;
        op->getNurbsCurves(nurbs);
        if (nurbs.size() != 1)
            continue;
        nurbs[0]->transform(m);
        kr::vector<Point> points3;
        // Samples the moved curve with as many vertices as before, so that the indices of its pins
        // and grips stay valid.
        TolvaneCM::ConstrainedCurveFitter::tesselateSpline(nurbs[0]->getSpline(), vertexCount(op), points3, false);
        kr::vector<Point2> points;
        for (int i = 0; i < points3.size(); ++i)
            points.append(Point2(points3[i][0], points3[i][1]));
        m_context->updateCurve(op, points);
        tslt->setModified();
    }
    // Outside the loop over the curves, so the fills take the step once per event.
    for (int i = 0; i < m_fillGeometries.size(); ++i)
        m_fillGeometries[i]->transform(m);
}

void VectorSelectManip::onTsltCurveReleased(PolylineDrawManip* handle, const Point&)
{
    // In this mode the press inserted a pin or did nothing, so there is no translation to commit.
    if (handle->getMode() == 1) {
        setDragMode(false);
        return;
    }
    showEditHandles(true);
    refreshCyclerCandidate(true);
    // Builds the grips at the curve's new place and sets the circle and the button by the current
    // stage.
    onCurveUpdated(false);
    if (m_draggingInfo)
        m_draggingInfo->refresh();
    updateStickerJunctionMap(selection());
    if (m_context)
        m_context->apply("translation by dragging");
    setDragMode(false);
}

// ---- stickers ---------------------------------------------------------------------

void VectorSelectManip::getValidJunctions(std::set<KCurveJunction*, BySerialPtr>& out, epKernel::SelectionSet* s)
{
    out.clear();
    if (!m_draggingInfo)
        return;
    std::map<KCurveJunction*, int> uses;
    // Starts at zero for all junctions, so that those the selection does not touch are judged too.
    for (const kr::Reference<KCurveJunction>& j : m_draggingInfo->getAllJunctions())
        uses[j.get()] = 0;
    // An empty selection is treated like segment mode, which makes all the untouched junctions
    // valid.
    const bool segmentMode = !m_draggingInfo->isCurveMode() || !s || s->isEmpty();
    if (s && m_context) {
        for (epKernel::SelectionSet::Iterator it = s->getIterator(); it.valid(); it.next()) {
            KCurveOperator* op = m_context->getOper(*it);
            if (!op || !op->getFirstNurbs() || (segmentMode && !m_context->getCurveSegment(*it)))
                continue;
            UsesByParam onCurve;
            m_draggingInfo->getCurveJuses(op->getFirstNurbs(), 0.0, 1.0, onCurve);
            for (KCurveJunctionUse* use : onCurve)
                ++uses[use->getJunction()];
        }
    }
    // In segment mode a junction is valid when no selected segment's curve uses it. In curve mode
    // it is valid unless used exactly once: a junction with one selected curve gets no sticker,
    // one with two or none does.
    for (const auto& [j, count] : uses)
        if (segmentMode ? count == 0 : count != 1)
            out.insert(j);
}

void VectorSelectManip::clearStickerManips()
{
    for (auto& [sticker, junction] : m_stickerJunctions)
        sticker->removeThisManip();
    m_stickerJunctions.clear();
}

// Builds the stickers from nothing, so sticker pointers from before must not be used afterwards.
// The junctions come from m_draggingInfo, which is why this follows each refresh of it.
void VectorSelectManip::updateStickerJunctionMap(epKernel::SelectionSet* s)
{
    clearStickerManips();
    if (!m_draggingInfo)
        return;
    std::set<KCurveJunction*, BySerialPtr> junctions;
    getValidJunctions(junctions, s);
    for (KCurveJunction* j : junctions) {
        kr::Reference<StickerManip> sticker(new StickerManip());
        sticker->setForSegment(!m_draggingInfo->isCurveMode());
        sticker->setPosition(Point(j->getCenter()[0], j->getCenter()[1], -0.1));
        addChild(sticker);
        sticker->pressSignal.connect(this, &VectorSelectManip::stickerPressSlot);
        sticker->dragSignal.connect(this, &VectorSelectManip::stickerDragSlot);
        sticker->releaseSignal.connect(this, &VectorSelectManip::stickerReleaseSlot);
        m_stickerJunctions[sticker.get()] = j;
    }
}

void VectorSelectManip::stickerPressSlot(KCurveGripManip* g, CallInfo& c, krUI::MouseEvent& e)
{
    onStickerPressed(g, &c, &e);
}

void VectorSelectManip::stickerDragSlot(KCurveGripManip* g, const Point& p, CallInfo& c, krUI::MouseEvent& e)
{
    onStickerPositionChanged(g, p, &c, &e);
}

void VectorSelectManip::stickerReleaseSlot(KCurveGripManip* g, CallInfo& c, krUI::MouseEvent& e)
{
    onStickerReleased(g, &c, &e);
}

void VectorSelectManip::onStickerPressed(KCurveGripManip* sticker, CallInfo*, krUI::PositionEvent*)
{
    m_dragging = true;
    // Only StickerManip objects are connected to the sticker slots, which is what makes this cast
    // valid.
    auto found = m_stickerJunctions.find(static_cast<StickerManip*>(sticker));
    if (!m_draggingInfo || found == m_stickerJunctions.end())
        return;
    // Comes first, because the segments asked for below are those of the junctions being dragged.
    m_draggingInfo->setDraggingJunctions({found->second}, selection());
    if (m_inferenceEngine) {
        ConnectorDraggingInfo::SegmentSet direct;
        m_draggingInfo->getDirectDraggingSegments(direct);
        kr::set<NurbsCurve*> excluded;
        for (const kr::Reference<ConnectorDraggingInfo::Segment>& seg : direct)
            if (seg->getOperator() && seg->getOperator()->getFirstNurbs())
                excluded.insert(seg->getOperator()->getFirstNurbs());
        primeInference(excluded);
    }
}

// In segment mode the first move breaks the curves around the junction and hands the drag to a new
// sticker; later moves shift the junction. In curve mode the junction moves from the start.
void VectorSelectManip::onStickerPositionChanged(KCurveGripManip* sticker, const Point& position, CallInfo* info,
                                                 krUI::PositionEvent* event)
{
    if (!m_dragging || !m_draggingInfo || !m_context)
        return;
    auto found = m_stickerJunctions.find(static_cast<StickerManip*>(sticker));
    if (found == m_stickerJunctions.end())
        return;
    setDragMode(true);
    const Point p = inferPosition(position, info, event);
    sticker->setPosition(Point(p[0], p[1], 0.0));
    KCurveJunction* junction = found->second;
    BreakInfo breaks;
    if (!m_draggingInfo->isCurveMode() && m_draggingInfo->getCurveBreakInfo(*junction, selection(), breaks)) {
        // Remembered because the refresh below works the junctions out anew, and the centre is
        // then the only link to the one being dragged.
        const Point2 c = junction->getCenter();
        for (const auto& [op, params] : breaks) {
            NurbsCurve* nurbs = op->getFirstNurbs();
            Point a, b;
            if (!nurbs || !nurbs->evalPoint(params.first, a) || !nurbs->evalPoint(params.second, b))
                continue;
            const int i0 = op->getTess()->closestVertex(Point2(a[0], a[1]));
            const int i1 = op->getTess()->closestVertex(Point2(b[0], b[1]));
            kr::vector<KCurveOperator*> pieces;
            m_context->breakCurve(op, i0, params.first, i1, params.second, pieces);
        }
        // Removes the pressed sticker along with the others, so neither it nor the old map entry
        // is used after this.
        clearManips();
        evaluateLayer();
        m_draggingInfo->refresh();
        updateStickerJunctionMap(selection());
        StickerManip* nearest = nullptr;
        double best = 1e10;
        for (const auto& [s, j] : m_stickerJunctions) {
            const double d = krLinear::distance2(j->getCenter(), c);
            if (d < best) {
                best = d;
                nearest = s;
            }
        }
        // The drag passes to the closest new sticker if its junction lies within one canvas unit
        // of the old centre. The junction itself moves with the next event.
        if (nearest && best <= 1.0) {
            nearest->setDragging(true);
            nearest->activateManip();
            m_draggingInfo->setDraggingJunctions({m_stickerJunctions[nearest]}, selection());
        }
        return;
    }
    KCurveOperSet changed;
    m_draggingInfo->moveJunction(junction, Point2(p[0], p[1]), changed);
    updateManipPositions(changed);
    // The move can shift other junctions as well, so all stickers are set on their centres again.
    for (auto& [s, j] : m_stickerJunctions)
        s->setPosition(Point(j->getCenter()[0], j->getCenter()[1], 0.0));
}

void VectorSelectManip::onStickerReleased(KCurveGripManip*, CallInfo*, krUI::PositionEvent*)
{
    m_dragging = false;
    if (m_inferenceEngine)
        endInference();
    setDragMode(false);
    // The layer is evaluated before the commit, so that its result belongs to the same step.
    evaluateLayer();
    if (m_context)
        m_context->apply("StickerReleased");
    refreshAfterEdit();
}

// ---- smoothing circle and shape cycling ------------------------------------------------

void VectorSelectManip::buildControls()
{
    // A later build (a new layer) replaces the pair shown before.
    if (m_smoothCircle)
        m_smoothCircle->removeThisManip();
    if (m_cycleButton)
        m_cycleButton->removeThisManip();
    computeCirclePnts(m_circleCenter, m_circleRadius, m_circlePoints);
    kr::Reference<PolylineDrawManip> circle(new PolylineDrawManip(m_circlePoints, 0, 0));
    circle->setColor(m_circleColor, m_circleHighlightColor, m_circleDragColor);
    // Hidden until onCurveUpdated finds a single curve in the smoothing stage.
    circle->setVisible(false);
    circle->setHandleEvent(true);
    circle->dragSignal.connect(this, &VectorSelectManip::onSmoothManipChanged);
    circle->releaseSignal.connect(this, &VectorSelectManip::onSmoothManipReleased);
    circle->setZoomCenter(m_circleCenter);
    circle->setModified();
    addChild(circle);
    m_smoothCircle = circle.get();

    kr::Reference<CheckMarkManip> button(new CheckMarkManip());
    button->setResources(krString::CString(kEditGroup), krString::CString("cycle_passive"),
                         krString::CString("cycle_hover"), krString::CString("cycle_active"));
    button->clickedSignal.connect(this, &VectorSelectManip::onCycleButtonClicked);
    button->setIgnoreDoubleClick(false);
    // The root must let double clicks through as well, so that quick clicks on the button are not
    // lost.
    if (Manipulator* root = dynamic_cast<Manipulator*>(getRoot()))
        root->setIgnoreDoubleClick(false);
    button->setVisible(false);
    addChild(button);
    m_cycleButton = button.get();
}

// The first point is repeated to close the circle, so n segments give n + 1 points: four at radius
// 2 around the origin give (2, 0), (0, 2), (-2, 0), (0, -2) and (2, 0). With no segments the list
// is empty.
void VectorSelectManip::computeCirclePnts(const Point2& center, double radius, kr::vector<Point2>& points) const
{
    points.clear();
    const int n = m_circleSegments;
    for (int i = 0; i < n; ++i) {
        const double a = i * 2.0 * M_PI / n;
        points.append(Point2(center[0] + radius * std::cos(a), center[1] + radius * std::sin(a)));
    }
    // Passed as a copy, because append may move the storage that points[0] refers to.
    if (n > 0)
        points.append(Point2(points[0]));
}

int VectorSelectManip::getSmoothness() const
{
    return m_shapeCycler->getSmoothIndex();
}

int VectorSelectManip::getMaxSmoothness() const
{
    return m_shapeCycler->getMaxSmoothIndex();
}

bool VectorSelectManip::isInSmoothessStage() const
{
    return m_shapeCycler->getStage() == TolvaneCM::ShapeCycler::Smooth;
}

// Rebuilds the grips, then places the button and the circle beside the selected curve.
// keepButtonPlace leaves the button where it is, so that it stays under the pointer while shapes
// are cycled or smoothed.
void VectorSelectManip::onCurveUpdated(bool keepButtonPlace)
{
    if (m_context && !m_context->isDeleting()) {
        removeExistCurveManips();
        createExistCurveManips(selection());
    }
    // Read before the visibility changes below: only a button that was already showing has a place
    // worth staying near.
    const bool wasVisible = m_cycleButton && m_cycleButton->isVisible();
    const bool ready = isOperReady();
    if (m_cycleButton)
        m_cycleButton->setVisible(ready);
    if (m_smoothCircle)
        m_smoothCircle->setVisible(ready && isInSmoothessStage());
    const int n = vertexCount(m_smoothOper);
    if (!ready || n == 0 || !m_cycleButton || !m_smoothCircle)
        return;
    const Point2 p0 = vertexOf(m_smoothOper, 0), pn = vertexOf(m_smoothOper, n - 1);
    // The direction at each end is taken over ten vertices or so, or from the middle of a short
    // curve: with 50 vertices from 10 to 0 and from 40 to 49.
    const Point2 a = vertexOf(m_smoothOper, n > 20 ? 10 : n / 2);
    const Point2 b = vertexOf(m_smoothOper, n > 20 ? n - 10 : n / 2);
    krLinear::Vector2 t0 = p0 - a, t1 = pn - b;
    // Points that coincide give no direction, so the offset then goes along x.
    if (!t0.normalize())
        t0 = krLinear::Vector2(1.0, 0.0);
    if (!t1.normalize())
        t1 = krLinear::Vector2(1.0, 0.0);
    t0 = t0 * m_cycleButtonOffset;
    t1 = t1 * m_cycleButtonOffset;
    const Point l3 = m_cycleButton->getPosition();
    const Point2 l(l3[0], l3[1]);
    Point2 place = pn + t1;
    if (keepButtonPlace) {
        place = l;
    } else if (wasVisible) {
        const Point2 atStart = p0 + t0, atEnd = pn + t1;
        // Chooses the end nearer to the button's present place, so that it does not jump across
        // the curve.
        place = krLinear::distance(l, atStart) <= krLinear::distance(l, atEnd) ? atStart : atEnd;
    }
    if (!keepButtonPlace)
        m_cycleButton->setPosition(Point(place[0], place[1], 0.0));
    m_circleRadius = calRadius(getSmoothness());
    m_circleCenter = place;
    computeCirclePnts(m_circleCenter, m_circleRadius, m_circlePoints);
    m_smoothCircle->setPoints(m_circlePoints);
    const int level = getSmoothness();
    // The drag colour shows only between the limits; at level 0 and at the highest the circle
    // keeps its normal colour.
    const bool between = level > 0 && level < getMaxSmoothness();
    m_smoothCircle->setColor(m_circleColor, m_circleHighlightColor, between ? m_circleDragColor : m_circleColor);
    m_smoothCircle->setZoomCenter(m_circleCenter);
    m_smoothCircle->setModified();
}

// Refuses a level equal to the present one, which spares a rebuild for each small mouse move
// during a drag.
bool VectorSelectManip::setSmoothness(int level)
{
    if (!m_shapeCycler->isInited() || !isInSmoothessStage() || level == getSmoothness())
        return false;
    m_shapeCycler->setSmoothIndex(level);
    onCycleShapeChanged();
    return true;
}

void VectorSelectManip::onSmoothManipChanged(PolylineDrawManip* circle, const Point& point)
{
    const double d = krLinear::distance(m_circleCenter, Point2(point[0], point[1])) * circle->getScale();
    if (d < 1.0)
        return;
    setDragMode(true);
    // The distance from the centre, scaled by the handle, gives the level: 20 is level 0, each
    // further 4 adds one, so 40 is level 5.
    setSmoothness(static_cast<int>((d - 20.0) * 0.25 + 0.5));
}

void VectorSelectManip::onSmoothManipReleased(PolylineDrawManip*, const Point&)
{
    if (m_context)
        m_context->apply("SmoothCurve");
    refreshAfterEdit();
    setDragMode(false);
}

void VectorSelectManip::onCycleShapeChanged()
{
    // isOperReady also supplies the m_smoothOper used below.
    if (!m_context || !isOperReady())
        return;
    m_context->updateCurve(m_smoothOper, m_shapeCycler->getTess());
    onCurveUpdated(true);
}

void VectorSelectManip::onCycleButtonClicked(CheckMarkManip* button, bool pressed)
{
    // Acts when the button is let go, not when it is pressed.
    if (!pressed && button == m_cycleButton)
        updateToNextShape();
}

void VectorSelectManip::updateToNextShape()
{
    if (!m_shapeCycler->isInited() || !m_context)
        return;
    m_shapeCycler->setAlignDegrees(0.0, 0.0);
    // When the cycler has no further shape, nothing is changed or committed.
    if (!m_shapeCycler->next())
        return;
    onCycleShapeChanged();
    m_context->apply("CycleToNextShape");
    if (isOperReady())
        evaluateLayer();
    refreshAfterEdit();
}

}  // namespace epIllustration
