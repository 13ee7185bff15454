// Building blocks of the constrained-curve tests: registration of the
// constraint types (and the constrained-curve solver), curves through given
// points and the symmetry plane x = 0.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "AddIns/CommonModel/Constraints/ConstrainedCurveOperator.h"
#include "AddIns/CommonModel/Constraints/ConstraintTypes.h"
#include "AddIns/CommonModel/Constraints/Solvers.h"
#include "AddIns/CommonModel/Core/Geometry.h"
#include "AddIns/CommonModel/Core/Surfaces.h"
#include "AddIns/CommonModel/Core/tests/CMTestUtil.h"
#include "AddIns/DesignCapture/Graph/SolverManager.h"

namespace cmtest {

// Once per process; with the solver, groups hand constrained curves to it.
inline void registerConstraints(bool withSolver)
{
    static const bool types = [] {
        epCommonModel::registerConstraintTypes(cmAddIn());
        return true;
    }();
    (void)types;
    if (!withSolver)
        return;
    static const bool solver = [] {
        if (!epDC::SolverManager::getSolverManager())
            epDC::SolverManager::startup();
        ::testing::internal::CaptureStdout();
        epDC::SolverManager::getSolverManager()->registerSolver(new epCommonModel::ConstrainedCurveSolver());
        ::testing::internal::GetCapturedStdout();
        return true;
    }();
    (void)solver;
}

// A constrained curve through the points with its result curve, evaluated
// once.
inline epCommonModel::ConstrainedCurveOperator* evaluatedCurve(epKernel::Group* group,
                                                               const std::vector<krLinear::Point>& points,
                                                               bool periodic)
{
    using epCommonModel::ConstrainedCurveOperator;
    kr::Reference<ConstrainedCurveOperator> op = ConstrainedCurveOperator::create(group, 6);
    for (const krLinear::Point& p : points)
        op->pushBackOutput(epCommonModel::PointSequenceOperator::s_rolePoint,
                           epCommonModel::Point3d::create(p, group, 6).get());
    op->createResultCurve();
    op->setPeriodic(periodic);
    EXPECT_TRUE(op->evaluate(nullptr));
    return op.get();
}

// The identifiers of the curve's points, in order.
inline std::vector<uint64_t> pointIds(epCommonModel::ConstrainedCurveOperator* op)
{
    std::vector<uint64_t> out;
    for (int i = 0; i < op->numPoints(); ++i)
        out.push_back(op->getPoint(i)->getId());
    return out;
}

// The plane x = 0.
inline epCommonModel::WorkPlane* xPlane(epKernel::Group* group)
{
    return epCommonModel::WorkPlane::create(krLinear::Point(0, 0, 0), krLinear::Normal(1, 0, 0), group, 6).get();
}

}  // namespace cmtest
