/*
 * Returns fixed answers that a caller has to test for: null from the solver makers, a plain
 * behaviour that ignores the plane, and false with the output vector untouched.
 */
#include "AddIns/CommonModel/Model/CMPending.h"

#include "AddIns/DesignCapture/Graph/DCGraphSearch.h"

namespace epCommonModel {

namespace pending {

epDC::DCSolver* makeConstrainedCurveSolver()
{
    return nullptr;
}

epDC::DCSolver* makeKCurveSolver()
{
    return nullptr;
}

epDC::DCSolver* makeRegionSolver()
{
    return nullptr;
}

kr::Reference<epDC::Behavior> makeMirrorBehavior(WorkPlane*)
{
    return epDC::Behavior::create();
}

bool kCurveNurbsCurves(KCurveOperator*, kr::vector<NurbsCurve*>&)
{
    return false;
}

}  // namespace pending

}  // namespace epCommonModel
