#include "AddIns/Illustration/CurveTools/KCurveZoneContext.h"

#include <algorithm>
#include <cmath>

#include "AddIns/CommonModel/Constraints/KCurveFit.h"
#include "AddIns/CommonModel/Constraints/KCurveOperator.h"
#include "AddIns/CommonModel/Core/NurbsCurve.h"
#include "AddIns/CommonModel/Core/Polyline2d.h"
#include "AddIns/DesignCapture/Graph/DCGroup.h"
#include "AddIns/Illustration/VectorUtilities/KCurveContextUtil.h"
#include "Base/Utility/Intern.h"
#include "Kernel/Transactions/TransactionManager.h"
#include "StrokeFitting/DmeFitter.h"
#include "StrokeFitting/ParamPolyline.h"
#include "StrokeFitting/StrokeGeometry.h"

namespace epIllustration {

using krLinear::Point;
using krLinear::Point2;
using krLinear::Vector2;

namespace {

// Sampled at equal parameter steps, z dropped.
kr::vector<Point2> sample(const krNUX::nuxCompactSpline& spline, int count)
{
    kr::vector<Point2> out;
    if (count >= 2)
        TolvaneCM::tesselateSpline(spline, count, out);
    return out;
}

bool holdsCurve(const krNUX::nuxCompactSpline& s) { return s.getNumCVs() > 0; }

kr::vector<Point2> tessOf(const epCommonModel::KCurveOperator* op)
{
    kr::vector<Point2> v;
    if (op && op->getTess())
        op->getTess()->getVertices(v);
    return v;
}

double polylineLength(const kr::vector<Point2>& p, int first, int last)
{
    double length = 0.0;
    for (int i = first; i < last; ++i)
        length += (p[i + 1] - p[i]).length();
    return length;
}

// Point counts never come from a division by (almost) nothing, and stay
// within what a curve can hold.
constexpr int kMaxZonePoints = 4096;

}  // namespace

// ---------------------------------------------------------------- zone base: undo

kr::Reference<epKernel::ITxnState> KCurveZoneContext::KCurveZoneContextTxnState::create()
{
    return kr::Reference<epKernel::ITxnState>(new KCurveZoneContextTxnState());
}

bool KCurveZoneContext::KCurveZoneContextTxnState::cache(void* object, ETxnStateType type)
{
    const bool cached = KCurveILContextTxnState::cache(object, type);
    auto* tool = static_cast<KCurveZoneContext*>(static_cast<epKernel::TransactedObject*>(object));
    m_startButton = tool->m_startButton;
    m_endButton = tool->m_endButton;
    m_zoneStart = tool->m_zoneStart;
    m_zoneEnd = tool->m_zoneEnd;
    m_preview = tool->m_preview;
    m_oldCurve = tool->m_oldCurve;
    return cached;
}

bool KCurveZoneContext::KCurveZoneContextTxnState::restore(void* object, ETxnStateStatus status, ETxnStateType type)
{
    if (!epKernel::needRestoreTxnState(status, type))
        return true;
    const bool restored = KCurveILContextTxnState::restore(object, status, type);
    auto* tool = static_cast<KCurveZoneContext*>(static_cast<epKernel::TransactedObject*>(object));
    std::swap(m_startButton, tool->m_startButton);
    std::swap(m_endButton, tool->m_endButton);
    std::swap(m_zoneStart, tool->m_zoneStart);
    std::swap(m_zoneEnd, tool->m_zoneEnd);
    std::swap(m_preview, tool->m_preview);
    std::swap(m_oldCurve, tool->m_oldCurve);
    tool->txnModify();
    return restored;
}

// ---------------------------------------------------------------- zone base

KCurveZoneContext::KCurveZoneContext(VectorLayer* layer) : KCurveILContext(layer)
{
    setSwitchTool(false);
    setHasEffectiveOperation(false, true);
    defineTxnStateCreator(&KCurveZoneContextTxnState::create);
}

KCurveZoneContext::~KCurveZoneContext() = default;

KCurveZoneContext* KCurveZoneContext::getAsKCurveZoneContext(epKernel::OperationContext* context)
{
    return dynamic_cast<KCurveZoneContext*>(context);
}

krString::DynamicIString KCurveZoneContext::getOperationName() const
{
    return krString::intern_dynamic(krString::IString("KCurve Zone Operation", krString::UTF8Encoding));
}

bool KCurveZoneContext::doStart()
{
    if (!KCurveILContext::doStart())
        return false;
    setHasEffectiveOperation(false, true);
    return true;
}

KCurveZoneContext::EApplyResult KCurveZoneContext::doApply(EApplyOption option)
{
    return OperationContext::doApply(option);
}

void KCurveZoneContext::doEnd(bool aborted)
{
    // Nothing recorded the edit: put it back by hand.
    if (aborted && epKernel::transactionDisabled())
        cancelChange();
    KCurveILContext::doEnd(aborted);
}

void KCurveZoneContext::txnModify()
{
    KCurveILContext::txnModify();
    epKernel::TransactionManager* manager = epKernel::getActiveTransactionManager(getOccurrenceRoot());
    if (canDoModification(true) && !(manager && manager->isDuringAborting()))
        undoRedoSignal.emit();
}

void KCurveZoneContext::setOperator(epCommonModel::KCurveOperator* op)
{
    transact(1);
    KCurveILContext::setOperator(op);
    m_working = epCommonModel::NurbsCurve::create(nullptr, 6);
    if (!op) {
        m_zoneStart = m_zoneEnd = 0;
        m_preview.clear();
        m_oldCurve.clear();
        return;
    }
    const int n = op->getTess() ? op->getTess()->getNumVertices() : 0;
    epCommonModel::NurbsCurve* curve = op->getFirstNurbs();
    m_oldSpline = curve ? curve->getSpline() : krNUX::nuxCompactSpline();
    m_oldCurve = holdsCurve(m_oldSpline) ? sample(m_oldSpline, n) : tessOf(op);
    if (!holdsCurve(m_oldSpline) || m_oldCurve.empty() || m_working.isNull())
        return;
    // The zone works on the curve as a refit of its own samples would give it.
    const double tolerance = epCommonModel::KCurveFit::getFitTolerance(m_oldCurve);
    krNUX::nuxCompactSpline scratch;
    epCommonModel::KCurveFit().fitSpline(m_oldCurve, nullptr, tolerance, m_working.get(), scratch, false, true, true);
    if (m_working->isValid())
        m_oldCurve = sample(m_working->getSpline(), m_oldCurve.size());
}

void KCurveZoneContext::setInitWorkZone(int start, int end)
{
    transact(1);
    const kr::vector<Point2> tess = tessOf(getOperator());
    const int n = tess.size();
    m_zoneStart = std::clamp(start, 0, n);
    m_zoneEnd = std::clamp(end, m_zoneStart, n);
    m_preview.clear();
    for (int i = m_zoneStart; i < m_zoneEnd; ++i)
        m_preview.push_back(tess[i]);
    onInitWorkZoneToBeSet();
    workZoneModifiedSignal.emit();
}

bool KCurveZoneContext::suggestWorkZoneBoundary(int index, int which)
{
    transact(1);
    if (which == 0) {
        if (index >= m_zoneEnd - 6)
            return false;
        if (index == m_zoneStart)
            return true;
        m_zoneStart = index;
        return compute();
    }
    if (index <= m_zoneStart + 5)
        return false;
    if (m_zoneEnd == index + 1)
        return true;
    m_zoneEnd = index + 1;
    return compute();
}

bool KCurveZoneContext::compute()
{
    transact(1);
    computePreview(m_preview);
    onPreviewChanged();
    return true;
}

void KCurveZoneContext::setStartButtonPosition(const Point& p)
{
    transact(1);
    m_startButton = p;
}

void KCurveZoneContext::setEndButtonPosition(const Point& p)
{
    transact(1);
    m_endButton = p;
}

bool KCurveZoneContext::isCurveChanged() const
{
    if (!getOperator())
        return false;
    for (int i = 0; i < static_cast<int>(m_preview.size()); ++i) {
        const int at = m_zoneStart + i;
        if (at >= static_cast<int>(m_oldCurve.size()) || !krLinear::equivalent(m_preview[i], m_oldCurve[at], 1e-6))
            return true;
    }
    return false;
}

void KCurveZoneContext::getFullPreview(kr::vector<Point2>& out) const
{
    out.clear();
    if (!getOperator())
        return;
    const int m = m_oldCurve.size();
    auto add = [&out](const Point2& p) {
        if (out.empty() || !krLinear::equivalent(p, out.back(), 0.001))
            out.push_back(p);
    };
    for (int i = 0; i < std::min(m_zoneStart, m); ++i)
        out.push_back(m_oldCurve[i]);
    for (const Point2& p : m_preview)
        add(p);
    for (int i = std::max(m_zoneEnd, 0); i < m; ++i)
        add(m_oldCurve[i]);
}

void KCurveZoneContext::updateCurve()
{
    epCommonModel::KCurveOperator* op = getOperator();
    if (!op || m_zoneEnd <= 0 || m_preview.empty())
        return;
    kr::vector<Point2> full;
    getFullPreview(full);
    if (full.size() < 2)
        return;
    const int last = full.size() - 1;
    const int a = std::min(m_zoneStart, last);
    const int b = std::min(m_zoneStart + static_cast<int>(m_preview.size()) + 1, last);
    // Equal parameter steps between the anchors, the anchors kept.
    kr::vector<int> anchors{a};
    if (b > a)
        anchors.push_back(b);
    TolvaneCM::ParamPolyline2D line(full, false);
    line.quasi(anchors, full);
    op->updateTessAndPins(full);
    if (epDC::DCGroup* group = epDC::DCGroup::getAsDCGroup(op->getMembership()))
        group->evaluate(group->getDCEvaluationContext(nullptr, nullptr));
}

void KCurveZoneContext::onPreviewChanged()
{
    if (m_preview.empty())
        return;
    previewChangedSignal.emit();
    updateCurve();
}

void KCurveZoneContext::rebuildOldCurve(int count)
{
    m_oldCurve = sample(m_oldSpline, count);
}

bool KCurveZoneContext::cancelChange()
{
    transact(1);
    m_preview.clear();
    for (int i = m_zoneStart; i < m_zoneEnd && i < static_cast<int>(m_oldCurve.size()); ++i)
        m_preview.push_back(m_oldCurve[i]);
    if (!m_working.isNull() && m_working->isValid() && holdsCurve(m_oldSpline)) {
        m_working->replaceSpline(m_oldSpline);
        rebuildOldCurve(m_oldCurve.size());
    }
    onPreviewChanged();
    return true;
}

void KCurveZoneContext::bakeChanges()
{
    updateCurve();
    if (epCommonModel::KCurveOperator* op = getOperator()) {
        const int n = op->getTess() ? op->getTess()->getNumVertices() : 0;
        if (epCommonModel::NurbsCurve* curve = op->getFirstNurbs())
            m_oldSpline = curve->getSpline();
        rebuildOldCurve(n);
    }
    end(false, false, false);
}

// ---------------------------------------------------------------- reshape: undo

kr::Reference<epKernel::ITxnState> KCurveReshapeContext::KCurveReshapeContextTxnState::create()
{
    return kr::Reference<epKernel::ITxnState>(new KCurveReshapeContextTxnState());
}

bool KCurveReshapeContext::KCurveReshapeContextTxnState::cache(void* object, ETxnStateType type)
{
    const bool cached = KCurveZoneContextTxnState::cache(object, type);
    auto* tool = static_cast<KCurveReshapeContext*>(static_cast<epKernel::TransactedObject*>(object));
    m_grip = tool->m_grip;
    m_gripPosition = tool->m_gripPosition;
    return cached;
}

bool KCurveReshapeContext::KCurveReshapeContextTxnState::restore(void* object, ETxnStateStatus status,
                                                                ETxnStateType type)
{
    if (!epKernel::needRestoreTxnState(status, type))
        return true;
    const bool restored = KCurveZoneContextTxnState::restore(object, status, type);
    auto* tool = static_cast<KCurveReshapeContext*>(static_cast<epKernel::TransactedObject*>(object));
    std::swap(m_grip, tool->m_grip);
    std::swap(m_gripPosition, tool->m_gripPosition);
    tool->txnModify();
    return restored;
}

// ---------------------------------------------------------------- reshape

kr::Reference<KCurveReshapeContext> KCurveReshapeContext::create(epKernel::OperationContext* parent,
                                                                 VectorLayer* layer)
{
    kr::Reference<KCurveReshapeContext> made(new KCurveReshapeContext(layer));
    made->setParent(parent);
    made->notifyContextCreated();
    return made;
}

KCurveReshapeContext* KCurveReshapeContext::getAsKCurveReshapeContext(epKernel::OperationContext* context)
{
    return dynamic_cast<KCurveReshapeContext*>(context);
}

KCurveReshapeContext::KCurveReshapeContext(VectorLayer* layer) : KCurveZoneContext(layer)
{
    defineTxnStateCreator(&KCurveReshapeContextTxnState::create);
}

KCurveReshapeContext::~KCurveReshapeContext() = default;

krString::DynamicIString KCurveReshapeContext::getOperationName() const
{
    return krString::intern_dynamic(krString::IString("KCurve Reshape Operation", krString::UTF8Encoding));
}

KCurveReshapeContext::EApplyResult KCurveReshapeContext::doApply(EApplyOption option)
{
    return KCurveZoneContext::doApply(option);
}

void KCurveReshapeContext::setGripIndex(int index)
{
    transact(1);
    m_grip = index;
    if (index < 0)
        return;
    kr::vector<Point2> full;
    getFullPreview(full);
    if (index >= static_cast<int>(full.size()))
        return;
    m_gripPosition = Point(full[index][0], full[index][1], 0.0);
    const krLinear::Vector offset = KCurveContextUtil::calculateOffset(full, -1, -1);
    gripPlacedSignal.emit(m_gripPosition, m_gripPosition + offset);
}

void KCurveReshapeContext::setGripPosition(const Point& p)
{
    transact(1);
    m_gripPosition = p;
}

void KCurveReshapeContext::updateGripPosition()
{
    if (m_grip < 0)
        return;
    kr::vector<Point2> full;
    getFullPreview(full);
    if (m_grip >= static_cast<int>(full.size()))
        return;
    transact(1);
    m_gripPosition = Point(full[m_grip][0], full[m_grip][1], 0.0);
}

bool KCurveReshapeContext::suggestWorkZoneBoundary(int index, int which)
{
    // Recorded before the boundary moves, so that the step's undo puts it back.
    transact(1);
    if (which == 0) {
        if (index >= m_grip - 6)
            return false;
        if (index == m_zoneStart)
            return true;
        m_zoneStart = index;
        compute();
        return true;
    }
    if (index <= m_grip + 5)
        return false;
    if (m_zoneEnd == index + 1)
        return true;
    m_zoneEnd = index + 1;
    compute();
    return true;
}

bool KCurveReshapeContext::cancelChange()
{
    if (epKernel::transactionDisabled()) {
        const int grip = m_grip;
        const bool done = KCurveZoneContext::cancelChange();
        setGripIndex(grip);
        return done;
    }
    epKernel::OccurrenceRoot* root = getOccurrenceRoot();
    // The abort reverts all the operation changed, zone and grip included.
    end(true, false, false);
    int grip = m_grip;
    if (grip != m_zoneStart && grip != m_zoneEnd - 1)
        grip = (m_zoneStart + m_zoneEnd) / 2;
    start(root);
    setGripIndex(grip);
    return true;
}

void KCurveReshapeContext::computePreview(kr::vector<Point2>& preview) const
{
    if (m_zoneEnd > 0 && m_zoneStart < m_zoneEnd && m_grip >= 0)
        workZoneDeform(getOldCurve(), kr::vector<int>{m_grip}, preview);
}

std::map<int, Vector2> KCurveReshapeContext::deformAnchors(int m, int s, int e, int g, const Vector2& d)
{
    std::map<int, Vector2> anchors;
    const int e1 = e - 1;
    const int dS = g - s, dE = e1 - g;
    const bool extraStart = s > 0 && g > s + 2 && g < e1 && dS > 4 * dE;
    const bool extraEnd = e1 + 1 < m && g > s && g + 2 < e1 && dE > 4 * dS;
    const Vector2 zero(0.0, 0.0);
    auto near = [&d](int gap, int steps) { return d * (1.0 - double(steps * steps) / double(gap * gap)); };
    if (g > s) {
        if (s > 0)
            anchors[s - 1] = zero;
        anchors[s] = zero;
    }
    if (extraStart)
        anchors[g - 2] = near(dS, 3);
    if (g > s + 1 && g < e1)
        anchors[g - 1] = near(dS, 1);
    anchors[g] = d;
    if (g > s && g + 1 < e1)
        anchors[g + 1] = near(dE, 1);
    if (extraEnd)
        anchors[g + 2] = near(dE, 3);
    if (g < e1) {
        anchors[e1] = zero;
        if (e1 + 1 < m)
            anchors[e1 + 1] = zero;
    }
    return anchors;
}

bool KCurveReshapeContext::workZoneDeform(const kr::vector<Point2>& points, kr::vector<int> indices,
                                          kr::vector<Point2>& result) const
{
    const int m = points.size();
    const int s = m_zoneStart, e = std::min(m_zoneEnd, m);
    if (indices.empty() || m_grip < 0 || m_grip >= m || s < 0 || s >= e)
        return true;
    const int g = indices[0];
    const Vector2 d = Point2(m_gripPosition[0], m_gripPosition[1]) - points[m_grip];
    const std::map<int, Vector2> anchors = deformAnchors(m, s, e, g, d);

    // The displacement of every vertex from the first anchor to the last.
    kr::vector<Point2> values;
    kr::vector<int> gaps;
    int previous = -1;
    for (const auto& [index, value] : anchors) {
        if (previous >= 0)
            gaps.push_back(index - previous - 1);
        values.push_back(Point2(value[0], value[1]));
        previous = index;
    }
    kr::vector<Point2> field;
    if (values.size() == 1) {
        field = values;
    } else {
        TolvaneCM::SimpleDmeFitter fitter;
        fitter.setPntsDistribution(gaps);
        if (!fitter.solve(values, field))
            field.clear();
    }
    const int first = anchors.begin()->first;
    result.clear();
    for (int i = s; i < e; ++i) {
        const int k = i - first;
        if (k >= 0 && k < static_cast<int>(field.size()))
            result.push_back(Point2(points[i][0] + static_cast<double>(static_cast<float>(field[k][0])),
                                    points[i][1] + static_cast<double>(static_cast<float>(field[k][1]))));
        else
            result.push_back(points[i]);
    }

    // Keep the old spacing: the zone gains or loses points as it stretches.
    const int intervals = e - s - 1;
    if (intervals <= 0)
        return true;
    const double mean = polylineLength(points, s, e - 1) / intervals;
    if (mean < 1e-9)
        return true;
    const double wanted = std::floor(polylineLength(result, 0, result.size() - 1) / mean + 0.5);
    if (!std::isfinite(wanted))
        return true;
    const int c = static_cast<int>(std::clamp(wanted, 1.0, double(kMaxZonePoints - 1)));
    if (c != intervals) {
        TolvaneCM::ParamPolyline2D line(result, false);
        line.quasi(result, c + 1);
    }
    return true;
}

// ---------------------------------------------------------------- the handles' view

ReshapeHandlesTool::ReshapeHandlesTool(KCurveReshapeContext* tool) : m_tool(tool)
{
    m_relay.owner = this;
    m_tool->undoRedoSignal.connect(&m_relay, &Relay::undoRedo);
    m_tool->previewChangedSignal.connect(&m_relay, &Relay::preview);
    m_tool->workZoneModifiedSignal.connect(&m_relay, &Relay::workZone);
    m_tool->gripPlacedSignal.connect(&m_relay, &Relay::grip);
}

ReshapeHandlesTool::~ReshapeHandlesTool()
{
    m_tool->undoRedoSignal.disconnect(&m_relay);
    m_tool->previewChangedSignal.disconnect(&m_relay);
    m_tool->workZoneModifiedSignal.disconnect(&m_relay);
    m_tool->gripPlacedSignal.disconnect(&m_relay);
}

epKernel::OperationContext::EApplyResult ReshapeHandlesTool::apply(const char* name)
{
    return m_tool->apply(krString::intern_dynamic(krString::IString(name, krString::UTF8Encoding)));
}

bool ReshapeHandlesTool::startTool(epKernel::OccurrenceRoot* root)
{
    if (!m_tool->start(root))
        return false;
    startedSignal.emit();
    return true;
}

bool ReshapeHandlesTool::endTool()
{
    const bool done = m_tool->end(false, false, false);
    endedSignal.emit();
    return done;
}

void ReshapeHandlesTool::bakeChanges()
{
    m_tool->bakeChanges();
    endedSignal.emit();
}

}  // namespace epIllustration
