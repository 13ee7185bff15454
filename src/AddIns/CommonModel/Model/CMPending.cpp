#include "AddIns/CommonModel/Model/CMPending.h"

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

bool kCurveNurbsCurves(KCurveOperator*, kr::vector<NurbsCurve*>&)
{
    return false;
}

}  // namespace pending

}  // namespace epCommonModel
