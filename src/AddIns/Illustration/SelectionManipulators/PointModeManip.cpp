#include "AddIns/Illustration/SelectionManipulators/PointModeManip.h"

#include "AddIns/CommonModel/Core/NurbsCurve.h"
#include "AddIns/CommonModel/Display/CurveHandles.h"
#include "AddIns/CommonModel/Display/DeleteHandle.h"
#include "AddIns/CommonModel/Display/ManipulatorSupport.h"
#include "AddIns/CommonModel/Fills/CurveSegments.h"
#include "AddIns/Illustration/SelectionManipulators/CurveEditTools.h"
#include "GeometryDefinitions/CompactMesh.h"
#include "Kernel/DataModel/Occurrence.h"
#include "Kernel/Transactions/TxnHelpers.h"
#include "StrokeFitting/DmeFitter.h"
#include "StrokeFitting/StrokeGeometry.h"
#include "inputkinds/InputEvents.h"

using namespace epCommonModel;
using krLinear::Point;
using krLinear::Point2;

namespace epIllustration {

namespace {
enum Shape { eFreeCurve = 0, ePolyline = 1, eCircle = 2, eEllipse = 3, eRectangle = 4 };
// Closer than this the first two points are pushed apart.
constexpr double kMinSpan = 10.0;
}  // namespace

KCurvePointModeManip::KCurvePointModeManip() = default;

KCurvePointModeManip::~KCurvePointModeManip() = default;

epKernel::OccurrenceRoot* KCurvePointModeManip::getOccurrenceRoot() const
{
    return m_context ? m_context->getOccurrenceRoot() : nullptr;
}

void KCurvePointModeManip::setContext(PointTool* tool)
{
    m_context = tool;
    if (m_context && m_context->getOperation())
        m_context->getOperation()->addManipulator(kr::Reference<epKernel::ManipulatorBase>(this));
}

void KCurvePointModeManip::start(epKernel::OccurrenceRoot* root)
{
    if (m_context && root && root->getRootManip()) {
        m_context->pointCountSignal.connect(this, &KCurvePointModeManip::onPinNumChanged);
        m_context->undoRedoSignal.connect(this, &KCurvePointModeManip::onUndoRedo);
    }
    if (m_curveDraw.isNull()) {
        m_curveDraw = kr::Reference<PolylineDrawManip>(new PolylineDrawManip(m_previewPoints, 0, 0));
        const krUtil::Color clear(1.0f, 0.0f, 0.0f, 0.0f);
        m_curveDraw->setColor(clear, clear, clear);
        m_curveDraw->setLineWidth(2.0f);
        m_curveDraw->pressSignal.connect(this, &KCurvePointModeManip::onCurvePressed);
        m_curveDraw->releaseSignal.connect(this, &KCurvePointModeManip::onCurveReleased);
        m_curveDraw->setHandleEvent(true);
        m_curveDraw->setMode(1);
        addChild(m_curveDraw);
    }
    Manipulator::start(root);
}

void KCurvePointModeManip::end(epKernel::OccurrenceRoot* root)
{
    if (m_context) {
        m_context->pointCountSignal.disconnect(this);
        m_context->undoRedoSignal.disconnect(this);
    }
    clearManips(true);
    m_retired.clear();
    Manipulator::end(root);
}

void KCurvePointModeManip::startInteraction()
{
    Manipulator::startInteraction();
}

void KCurvePointModeManip::endInteraction()
{
    Manipulator::endInteraction();
}

void KCurvePointModeManip::removeDeletionHandles()
{
    for (const kr::Reference<DeleteHandleManip>& h : m_deleteHandles) {
        h->removeThisManip();
        // Its grip goes now: it must not follow the curve any more.
        h->setCurve(nullptr);
        m_retired.push_back(h);
    }
    m_deleteHandles.clear();
}

void KCurvePointModeManip::clearManips(bool withCurveOverlay)
{
    removeDeletionHandles();
    for (const kr::Reference<KCurveGripManip>& g : m_grips)
        g->removeThisManip();
    m_grips.clear();
    if (withCurveOverlay && !m_curveDraw.isNull()) {
        m_curveDraw->removeThisManip();
        m_curveDraw = nullptr;
    }
    if (!m_checkMark.isNull()) {
        m_checkMark->removeThisManip();
        m_checkMark = nullptr;
    }
    m_previewPoints.clear();
}

KCurveGripManip* KCurvePointModeManip::addPin(const Point2& p)
{
    kr::Reference<KCurveGripManip> grip(new KCurveGripManip());
    grip->pressSignal.connect(this, &KCurvePointModeManip::onGripPressed);
    grip->dragSignal.connect(this, &KCurvePointModeManip::onGripDragged);
    grip->releaseSignal.connect(this, &KCurvePointModeManip::onGripReleased);
    grip->setPosition(Point(p[0], p[1], 0.0));
    m_grips.push_back(grip);
    addChild(grip);
    return grip.get();
}

void KCurvePointModeManip::computePreview(kr::vector<Point2>& points, kr::vector<int32_t>& pinIndices) const
{
    points.clear();
    pinIndices.clear();
    if (m_grips.size() < 2 || !m_context || m_context->getShapeType() != eFreeCurve)
        return;
    kr::vector<Point2> anchors;
    for (const kr::Reference<KCurveGripManip>& g : m_grips)
        anchors.append(Point2(g->getPosition()[0], g->getPosition()[1]));
    TolvaneCM::SimpleDmeFitter fitter;
    fitter.setNumResultPntsHint(512);
    if (!fitter.solve(anchors, points))
        return;
    pinIndices.append(0);
    const kr::vector<int>& gaps = fitter.getPntsDistribution();
    for (int i = 0; i < gaps.size(); ++i)
        pinIndices.append(pinIndices[pinIndices.size() - 1] + gaps[i] + 1);
}

void KCurvePointModeManip::enableManipInference(bool on)
{
    if (on) {
        if (m_inferenceOn)
            return;
        m_inferenceOn = true;
        if (!m_inferenceEngine || !m_context)
            return;
        kr::set<NurbsCurve*> excluded;
        if (NurbsCurve* c = m_context->getActiveCurve())
            excluded.insert(c);
        const kr::vector<NurbsCurve*> extra = m_context->getExtraCurves();
        for (int i = 0; i < extra.size(); ++i)
            excluded.insert(extra[i]);
        m_inferenceEngine->setExcludedEntities(excluded);
        std::vector<epKernel::EntityOccurrence<epKernel::Entity>> others;
        if (CurveSegmentManager* manager = m_context->getCurveSegmentManager())
            for (CurveSegmentManager::Iterator it = manager->getIterator(); it.valid(); it.next())
                if (it.getCurve().getEntity() && !excluded.contains(it.getCurve().getEntity()))
                    others.emplace_back(it.getCurve().getOccurrence(), it.getCurve().getEntity());
        m_inferenceEngine->clearCandidates();
        for (const auto& occ : others)
            m_inferenceEngine->addCandidate(occ, false);
        return;
    }
    m_inferenceOn = false;
    if (m_inferenceEngine) {
        m_inferenceEngine->endInference();
        m_inferenceEngine->reset();
    }
}

void KCurvePointModeManip::placeCheckMark()
{
    if (m_checkMark.isNull())
        return;
    const kr::vector<Point2> d = m_context->getDefinitionPoints();
    if (d.size() == 0)
        return;
    const Point2& last = d[d.size() - 1];
    m_checkMark->setPosition(Point(last[0] + m_checkMarkOffset, last[1] + m_checkMarkOffset, 0.0));
}

void KCurvePointModeManip::onPinNumChanged()
{
    if (m_addingPin || !m_context)
        return;
    const kr::vector<Point2> d = m_context->getDefinitionPoints();
    const int n = d.size();
    const bool added = !epKernel::TxnHelper::instance().isUndoingRedoing() && static_cast<int>(m_grips.size()) < n;
    clearManips(false);
    epKernel::OccurrenceRoot* root = getOccurrenceRoot();
    if (!root || !root->getRootManip())
        return;
    const bool overlayDragged = !m_curveDraw.isNull() && m_curveDraw->isDragging();
    const int shape = m_context->getShapeType();
    const bool pointwise = shape == eFreeCurve || shape == ePolyline;
    for (int i = 0; i < n; ++i) {
        KCurveGripManip* grip = addPin(d[i]);
        if (!pointwise)
            continue;
        kr::Reference<DeleteHandleManip> handle(new DeleteHandleManip(m_context->getActiveCurve(), grip));
        handle->deleteClicked.connect(this, &KCurvePointModeManip::deleteHandleClicked);
        m_deleteHandles.push_back(handle);
        addChild(handle);
    }
    if (!overlayDragged && added)
        m_insertIndex = static_cast<int>(m_grips.size()) - 1;
    if ((overlayDragged || added) && m_insertIndex >= 0 && m_insertIndex < static_cast<int>(m_grips.size())) {
        if (!m_curveDraw.isNull())
            m_curveDraw->setDragging(false);
        m_grips[m_insertIndex]->setDragging(true);
        m_grips[m_insertIndex]->activateManip();
    }
    computePreview(m_previewPoints, m_pinIndices);
    if (!m_curveDraw.isNull())
        m_curveDraw->setPoints(m_previewPoints);
    if (n > 1 && pointwise) {
        m_checkMark = kr::Reference<CheckMarkManip>(new CheckMarkManip());
        m_checkMark->clickedSignal.connect(this, &KCurvePointModeManip::onCheckMarkClicked);
        addChild(m_checkMark);
        m_checkMark->setVisible(true);
        placeCheckMark();
    }
}

void KCurvePointModeManip::onUndoRedo()
{
    onPinNumChanged();
}

int KCurvePointModeManip::gripIndex(const KCurveGripManip* grip) const
{
    for (size_t i = 0; i < m_grips.size(); ++i)
        if (m_grips[i].get() == grip)
            return static_cast<int>(i);
    return -1;
}

void KCurvePointModeManip::moveGripsToPoints()
{
    const kr::vector<Point2> d = m_context->getDefinitionPoints();
    for (size_t j = 0; j < m_grips.size() && static_cast<int>(j) < d.size(); ++j)
        m_grips[j]->setPosition(Point(d[j][0], d[j][1], 0.0));
}

void KCurvePointModeManip::onGripPressed(KCurveGripManip*, CallInfo&, krUI::MouseEvent&)
{
    m_gripPressed = true;
    enableManipInference(true);
    if (m_context && m_context->getDefinitionPoints().size() >= 2)
        m_editingDefined = true;
}

void KCurvePointModeManip::onGripDragged(KCurveGripManip* grip, const Point& p, CallInfo& call, krUI::MouseEvent& event)
{
    onGripPositionChanged(grip, p, &call, &event);
}

void KCurvePointModeManip::onGripPositionChanged(KCurveGripManip* grip, Point p, CallInfo* call,
                                                 krUI::PositionEvent* event)
{
    if (!m_context)
        return;
    enableManipInference(true);
    if (m_inferenceEngine && call && event) {
        m_inferenceEngine->setAltShiftDown(event->isAltDown() && event->isShiftDown());
        m_inferenceEngine->infer(call, event);
        p = m_inferenceEngine->getInferredPosition();
    }
    const int i = gripIndex(grip);
    if (i < 0)
        return;
    const Point2 q(p[0], p[1]);
    const int shape = m_context->getShapeType();
    const bool placesSecond = !m_gripPressed && m_context->getDefinitionPoints().size() == 1;
    switch (shape) {
    case eCircle:
    case eEllipse:
        if (i == 0 && placesSecond) {
            m_context->setRadiusPoint(q);
            m_editingDefined = false;
        } else if (i == 0) {
            m_context->setCenter(q);
        } else if (i == 1) {
            m_context->setRadiusPoint(q);
        } else if (shape == eEllipse) {
            m_context->set2ndRadiusPoint(q);
        }
        break;
    case eRectangle:
        if (i == 0 && placesSecond) {
            m_context->setCorner2(q);
            m_editingDefined = false;
        } else if (i == 0) {
            m_context->setCorner1(q);
        } else {
            m_context->setCorner2(q);
        }
        break;
    default:
        m_context->modifyPinPoint(i, q);
        break;
    }
    moveGripsToPoints();
}

void KCurvePointModeManip::onGripReleased(KCurveGripManip* grip, CallInfo&, krUI::MouseEvent&)
{
    if (!m_context)
        return;
    enableManipInference(false);
    m_gripPressed = false;
    computePreview(m_previewPoints, m_pinIndices);
    if (!m_curveDraw.isNull())
        m_curveDraw->setPoints(m_previewPoints);
    const int i = gripIndex(grip);
    if (i < 0)
        return;
    placeCheckMark();
    const int shape = m_context->getShapeType();
    if (shape == eEllipse && m_context->getDefinitionPoints().size() == 2) {
        m_addingPin = true;
        const Point2 second = m_context->getDefault2ndRadiusPoint();
        m_context->set2ndRadiusPoint(second);
        addPin(second);
        m_addingPin = false;
    }
    kr::vector<Point2> d = m_context->getDefinitionPoints();
    if (!m_editingDefined && d.size() >= 2 && krLinear::distance2(d[0], d[1]) < kMinSpan * kMinSpan) {
        const Point2 pushed(d[0][0] > d[1][0] ? d[0][0] - kMinSpan : d[0][0] + kMinSpan,
                            d[0][1] > d[1][1] ? d[0][1] - kMinSpan : d[0][1] + kMinSpan);
        if (shape == eCircle || shape == eEllipse) {
            m_context->setRadiusPoint(pushed);
            if (shape == eEllipse)
                m_context->set2ndRadiusPoint(m_context->getDefault2ndRadiusPoint());
        } else if (shape == eRectangle) {
            m_context->setCorner2(pushed);
        }
        moveGripsToPoints();
    }
    if (shape != eFreeCurve && shape != ePolyline)
        return;
    const Point at = grip->getPosition();
    m_context->modifyPinPoint(i, Point2(at[0], at[1]));
    if (!m_curveDraw.isNull())
        m_curveDraw->setModified();
    if (m_insertIndex == -1)
        m_context->apply("EditKCurve");
    else if (m_insertIndex < static_cast<int>(m_grips.size()) - 1)
        m_context->apply("insertPoint");
    m_insertIndex = -1;
}

void KCurvePointModeManip::onCurvePressed(PolylineDrawManip*, const Point& p)
{
    m_insertIndex = -1;
    if (!m_context || m_previewPoints.size() == 0)
        return;
    const int a = TolvaneCM::closestVertex(Point2(p[0], p[1]), m_previewPoints);
    for (int k = 0; k + 1 < m_pinIndices.size(); ++k) {
        if (m_pinIndices[k] < a && a < m_pinIndices[k + 1]) {
            m_insertIndex = k + 1;
            m_context->insertPoint(m_previewPoints[a], k + 1);
            return;
        }
    }
}

void KCurvePointModeManip::onCurveReleased(PolylineDrawManip*, const Point&)
{
    m_insertIndex = -1;
}

void KCurvePointModeManip::deleteHandleClicked(DeleteHandleManip* handle)
{
    if (!m_context)
        return;
    // Those retired at an earlier click are no longer sending.
    std::vector<kr::Reference<DeleteHandleManip>> stillSending;
    for (kr::Reference<DeleteHandleManip>& h : m_retired)
        if (h.get() == handle)
            stillSending.push_back(h);
    m_retired.swap(stillSending);
    int i = -1;
    for (size_t k = 0; k < m_deleteHandles.size(); ++k)
        if (m_deleteHandles[k].get() == handle)
            i = static_cast<int>(k);
    const int shape = m_context->getShapeType();
    if (i >= 0 && (shape == eFreeCurve || shape == ePolyline))
        m_context->removeIndexedPoint(i);
}

void KCurvePointModeManip::onCheckMarkClicked(CheckMarkManip*, bool pressed)
{
    if (pressed || !m_context)
        return;
    kr::Reference<KCurvePointModeManip> self(this);
    // Nothing produced: nothing to keep.
    m_context->finishTool(!m_context->hasActiveVectorStroke());
}

}  // namespace epIllustration
