/*
 * Smooths pen samples into stroke points and, on apply, builds a polyline and an operator from
 * them in the owner group. startStroke resets the state, addStrokePoint feeds the smoother and
 * keeps what comes out, and doApply settles the tail, resamples, optionally recognises a shape and
 * pins both ends. An apply that gets as far as the length test empties the stroke points, so
 * another apply without new samples builds nothing.
 */
#include "AddIns/CommonModel/Contexts/KCurveStrokeContext.h"

#include <algorithm>

#include "AddIns/CommonModel/Constraints/KCurveOperator.h"
#include "AddIns/CommonModel/Core/Polyline2d.h"
#include "AddIns/DesignCapture/Graph/DCGroup.h"
#include "Base/Utility/Intern.h"
#include "GeometryAlgorithms/Interpolate/Interpolate2D.h"
#include "StrokeFitting/ParamPolyline.h"
#include "StrokeFitting/StrokeGeometry.h"

namespace epCommonModel {

using krLinear::Point2;

namespace {

// Samples closer than this to the last kept point are dropped.
constexpr float kSameSample = 0.001f;
// The smoother's output spacing.
constexpr float kSampleStep = 2.0f;
// Stroke ends this close make a closed stroke.
constexpr double kClosedStroke = 1e-6;
// Repeats of the last sample that let the smoother settle on it; each
// closes about a third of the remaining lag.
constexpr int kSettleRounds = 32;

}  // namespace

KCurveStrokeContext::KCurveStrokeContext(epKernel::OperationContext* parent, epDC::DCGroup* group)
    : KCurveContext(parent, group)
{
    defineTxnStateCreator(&KCurveStrokeContextTxnState::create);
}

KCurveStrokeContext::~KCurveStrokeContext() = default;

kr::Reference<KCurveStrokeContext> KCurveStrokeContext::create(epKernel::OperationContext* parent,
                                                               epDC::DCGroup* group)
{
    kr::Reference<KCurveStrokeContext> made(new KCurveStrokeContext(parent, group));
    made->setParent(parent);
    made->notifyContextCreated();
    return made;
}

KCurveStrokeContext* KCurveStrokeContext::getAsKCurveStrokeContext(epKernel::OperationContext* context)
{
    return dynamic_cast<KCurveStrokeContext*>(context);
}

krString::DynamicIString KCurveStrokeContext::getOperationName() const
{
    return krString::intern_dynamic(krString::IString("KCurve Stroke Operation", krString::UTF8Encoding));
}

void KCurveStrokeContext::startStroke()
{
    initOnNewStroke();
}

void KCurveStrokeContext::initOnNewStroke()
{
    // Letting go of the operator is recorded for undo; the resets below are not.
    setOperator(nullptr);
    m_interpolator = kr::Reference<krGeom::SmoothInterpolate2D>(new krGeom::SmoothInterpolate2D(6, 1.5f, 0.921f));
    m_strokePoints.clear();
    m_hasLastSample = false;
    m_strokeFinished = false;
}

bool KCurveStrokeContext::addStrokePoint(const krLinear::Point2Flt& sample)
{
    // Samples may arrive without startStroke; the smoother is then made here, with the same
    // settings as in initOnNewStroke.
    if (m_interpolator.isNull())
        m_interpolator = kr::Reference<krGeom::SmoothInterpolate2D>(new krGeom::SmoothInterpolate2D(6, 1.5f, 0.921f));
    m_lastSample = sample;
    m_hasLastSample = true;
    // A further sample reopens a finished stroke, so the next apply settles the tail again.
    m_strokeFinished = false;
    m_interpolator->add_point(sample);
    drainSmoother();
    return true;
}

void KCurveStrokeContext::drainSmoother()
{
    krLinear::Point2Flt out;
    // One sample can yield several points or none, so the smoother is emptied before the next
    // sample goes in.
    while (m_interpolator->interpolate(kSampleStep, out, nullptr))
        keepStrokePoint(out);
}

void KCurveStrokeContext::keepStrokePoint(const krLinear::Point2Flt& p)
{
    if (!m_strokePoints.empty()) {
        const Point2& last = m_strokePoints[m_strokePoints.size() - 1];
        const krLinear::Point2Flt lastFlt(static_cast<float>(last[0]), static_cast<float>(last[1]));
        if (krLinear::equivalent(p, lastFlt, kSameSample))
            return;
    }
    m_strokePoints.append(Point2(p[0], p[1]));
}

void KCurveStrokeContext::finishStroke()
{
    // The smoother trails the pen: without this the curve stops short of
    // where the pen lifted. A stroke it has not begun has no end to reach.
    if (m_strokeFinished || !m_hasLastSample || m_interpolator.isNull() || m_strokePoints.empty())
        return;
    m_strokeFinished = true;
    // With a third of the lag closed per round, about (2/3)^32 or 0.000002 of it is left: a lag of
    // 10 shrinks to some 0.00002.
    for (int i = 0; i < kSettleRounds; ++i) {
        m_interpolator->add_point(m_lastSample);
        drainSmoother();
    }
    // Ends the stroke on the pen's last sample, unless the last kept point already lies within
    // kSameSample of it.
    keepStrokePoint(m_lastSample);
}

KCurveStrokeContext::EApplyResult KCurveStrokeContext::doApply(EApplyOption)
{
    finishStroke();
    if (!isNewCurveInputReady())
        return 1;
    // A stroke of 10 kept points asks for 64, one of 300 for 300 and one of 2000 for 800.
    const int n = std::clamp(m_strokePoints.size(), kMinSamples, kMaxSamples);
    TolvaneCM::ParamPolyline2D stroke(m_strokePoints, false);
    stroke.quasilize(n);
    kr::vector<Point2> P = stroke.getPnts();

    if (m_fitHint.autoDetect) {
        TolvaneCM::EllipseFitter recogniser;
        recogniser.setLineAlignAngle(m_lineAlignAngle);
        recogniser.setAxisAlignAngle(m_axisAlignAngle);
        recogniser.setScreenAngle(m_screenAngle);
        recogniser.setAlignToScreen(m_alignToScreen);
        // The result overwrites P, so the length test, the polyline and the pins below work on the
        // recognised shape and not on the drawn samples.
        if (recogniser.fit(P))
            recogniser.getFitResult(P);
    }
    // A recognised point leaves one point: the length is over what P holds.
    epDC::DCGroup* group = getOwnerGroup();
    // The size is tested before the length is measured, and it also guards the reads of the first
    // and last point further down.
    if (!group || P.size() < 2 || TolvaneCM::strokeLength(P, 0, P.size()) < m_minCurveLength) {
        m_strokePoints.clear();
        return 1;
    }
    const int count = P.size();
    kr::Reference<Polyline2d> line = Polyline2d::create(P, group, 6);
    kr::Reference<KCurveOperator> op = KCurveOperator::create(group, 6);
    if (line.isNull() || op.isNull()) {
        m_strokePoints.clear();
        return 1;
    }
    // Set only after both objects exist, so a failed creation leaves the current operator as it
    // was.
    setOperator(op.get());
    op->setTess(*line);
    const Point2 ends[2] = {P[0], P[count - 1]};
    for (int e = 0; e < 2; ++e) {
        int index = TolvaneCM::closestVertex(ends[e], P);
        // On a closed stroke the last point can match vertex 0 as well, which would put both pins
        // on one vertex. The second pin then takes the last vertex: with 64 points the pins sit at
        // 0 and 63.
        if (e == 1 && index == 0 && (P[0] - P[count - 1]).length() <= kClosedStroke)
            index = count - 1;
        op->addPin(ends[e], index);
    }
    m_strokePoints.clear();
    return 1;
}

}  // namespace epCommonModel
