#include "AddIns/Illustration/CurveTools/KCurveVectorRestrokeContext.h"

#include "AddIns/CommonModel/Constraints/KCurveOperator.h"
#include "AddIns/CommonModel/Core/NurbsCurve.h"
#include "AddIns/DesignCapture/Graph/DCGroup.h"
#include "AddIns/Illustration/VectorContent/VectorStroke.h"
#include "AddIns/Illustration/VectorUtilities/KCurveContextUtil.h"
#include "Base/Utility/Intern.h"
#include "GeometryAlgorithms/Interpolate/Interpolate2D.h"
#include "StrokeFitting/BasicSketchSolver.h"
#include "StrokeFitting/CurveAdapters.h"
#include "StrokeFitting/ParamPolyline.h"
#include "StrokeFitting/Stroke.h"
#include "StrokeFitting/StrokeGeometry.h"

namespace epIllustration {

using krLinear::Point2;

namespace {

// The even spacing of accepted stroke points.
constexpr float kSpacing = 2.0f;
// Points this close to the last accepted one are the same point.
constexpr float kSamePoint = 0.001f;

}  // namespace

kr::Reference<epKernel::ITxnState> KCurveVectorRestrokeContext::KCurveVectorRestrokeContextTxnState::create()
{
    return kr::Reference<epKernel::ITxnState>(new KCurveVectorRestrokeContextTxnState());
}

kr::Reference<KCurveVectorRestrokeContext> KCurveVectorRestrokeContext::create(epKernel::OperationContext* parent,
                                                                               VectorLayer* layer)
{
    kr::Reference<KCurveVectorRestrokeContext> made(new KCurveVectorRestrokeContext(layer));
    made->setParent(parent);
    made->notifyContextCreated();
    return made;
}

KCurveVectorRestrokeContext* KCurveVectorRestrokeContext::getAsKCurveVectorRestrokeContext(
    epKernel::OperationContext* context)
{
    return dynamic_cast<KCurveVectorRestrokeContext*>(context);
}

KCurveVectorRestrokeContext::KCurveVectorRestrokeContext(VectorLayer* layer)
    : KCurveILContext(layer), m_solver(new TolvaneCM::BasicSketchSolver())
{
    setStartSubTransaction(true);
    defineTxnStateCreator(&KCurveVectorRestrokeContextTxnState::create);
    m_solver->getBlender()->setFairnessType(TolvaneCM::Fairness3);
}

KCurveVectorRestrokeContext::~KCurveVectorRestrokeContext() = default;

krString::DynamicIString KCurveVectorRestrokeContext::getOperationName() const
{
    return krString::intern_dynamic(krString::IString("KCurve Restroke", krString::UTF8Encoding));
}

bool KCurveVectorRestrokeContext::doStart() { return KCurveILContext::doStart(); }

KCurveVectorRestrokeContext::EApplyResult KCurveVectorRestrokeContext::doApply(EApplyOption) { return 1; }

void KCurveVectorRestrokeContext::doEnd(bool aborted) { KCurveILContext::doEnd(aborted); }

void KCurveVectorRestrokeContext::initContext(epKernel::SelectionSet* selection)
{
    m_strokes.clear();
    kr::vector<epKernel::Entity*> found;
    KCurveContextUtil::getVectorStrokes(selection, found);
    for (epKernel::Entity* e : found)
        if (VectorStroke* s = VectorStroke::getAsVectorStroke(e))
            m_strokes.append(s);
}

void KCurveVectorRestrokeContext::startStroke() { initOnNewStroke(); }

void KCurveVectorRestrokeContext::initOnNewStroke()
{
    m_interpolator = kr::Reference<krGeom::SmoothInterpolate2D>(new krGeom::SmoothInterpolate2D(6, 1.5f, 0.921f));
    m_strokePoints.clear();
    m_solver->clear();
    if (epCommonModel::KCurveOperator* op = getOperator())
        setActiveCurve(op->getFirstNurbs());
    m_solver->beginSketch();
}

void KCurveVectorRestrokeContext::setActiveCurve(const epCommonModel::NurbsCurve* curve)
{
    if (!curve || !curve->isValid())
        return;
    m_solver->setActiveCurve(
        kr::Reference<TolvaneCM::ICurve>(new TolvaneCM::NUXSplineCurve(curve->getSpline())));
}

bool KCurveVectorRestrokeContext::addStrokePoint(const Point2& point, double, double, bool)
{
    if (m_interpolator.isNull())
        initOnNewStroke();
    m_interpolator->add_point(krLinear::Point2Flt(static_cast<float>(point[0]), static_cast<float>(point[1])));
    bool blended = false;
    krLinear::Point2Flt out;
    while (m_interpolator->interpolate(kSpacing, out, nullptr)) {
        if (!m_strokePoints.empty()) {
            const Point2& last = m_strokePoints[m_strokePoints.size() - 1];
            if (krLinear::equivalent(out, krLinear::Point2Flt(static_cast<float>(last[0]), static_cast<float>(last[1])),
                                     kSamePoint))
                continue;
        }
        const Point2 accepted(out[0], out[1]);
        m_strokePoints.append(accepted);
        m_solver->addPoint(accepted);
        if (m_doubleBack && tryBlend())
            blended = true;
    }
    return blended;
}

void KCurveVectorRestrokeContext::endStroke()
{
    m_solver->endSketch();
    if (getOperator() && getOwnerGroup())
        tryBlend();
}

bool KCurveVectorRestrokeContext::tryBlend()
{
    epDC::DCGroup* group = getOwnerGroup();
    epCommonModel::KCurveOperator* op = getOperator();
    if (!group || !op || !m_solver->solve())
        return false;
    kr::Reference<TolvaneCM::Stroke> stroke = m_solver->getActiveStroke();
    if (stroke.isNull())
        return false;
    kr::vector<Point2> blended;
    TolvaneCM::toStroke2d(stroke->getStroke3D(), blended);
    if (blended.size() < 2)
        return false;
    op->updateTessAndPins(blended);
    group->evaluate(group->getDCEvaluationContext(nullptr, nullptr));
    return true;
}

const TolvaneCM::ParamPolyline2D& KCurveVectorRestrokeContext::getBlendedCurve() const
{
    static const TolvaneCM::ParamPolyline2D none;
    kr::Reference<TolvaneCM::Stroke> stroke = m_solver->getActiveStroke();
    return stroke.isNull() ? none : stroke->getCurve2D();
}

void KCurveVectorRestrokeContext::setFairness(TolvaneCM::FairnessType type)
{
    m_solver->getBlender()->setFairnessType(type);
}

}  // namespace epIllustration
