// A transacted document with a design-capture group, a curve-model
// evaluation context and one bridge system over them; the curve model's
// and the bridge's solvers registered once per process, the curve model's
// first.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "AddIns/CommonModel/Constraints/ConstrainedCurveOperator.h"
#include "AddIns/CommonModel/Constraints/ConstraintTypes.h"
#include "AddIns/CommonModel/Constraints/Solvers.h"
#include "AddIns/CommonModel/Contexts/CMEvaluationContext.h"
#include "AddIns/CommonModel/Core/Directions.h"
#include "AddIns/CommonModel/Core/Geometry.h"
#include "AddIns/CommonModel/Core/NurbsCurve.h"
#include "AddIns/CommonModel/Core/Surfaces.h"
#include "AddIns/CommonModel/Core/PlaneOnCurveOperator.h"
#include "AddIns/CommonModel/Core/tests/CMTestUtil.h"
#include "AddIns/CommonModel/Core/tests/KCurveTestUtil.h"
#include "AddIns/CommonModel/KzrBridge/KzrSolvers.h"
#include "AddIns/CommonModel/KzrBridge/KzrSystem.h"
#include "AddIns/DesignCapture/Graph/SolverManager.h"

namespace kzrtest {

inline void registerAll()
{
    static const bool done = [] {
        epCommonModel::registerConstraintTypes(cmtest::cmAddIn());
        epCommonModel::PlaneOnCurveOperator::registerType(cmtest::cmAddIn());
        // The KCurve types and the curve model's solvers, before the bridge's.
        kctest::kcRegister();
        epKzr::onStartup(nullptr);
        return true;
    }();
    (void)done;
}

struct BridgeDoc : cmtest::CMDoc {
    kr::Reference<epCommonModel::CMEvaluationContext> context;
    kr::Reference<epKzr::KzrSystem> system;
    BridgeDoc()
    {
        registerAll();
        context = epCommonModel::CMEvaluationContext::create(nullptr, nullptr);
        system = epKzr::KzrSystem::create(group.get(), context.get());
    }
    epCommonModel::Point3d* point(double x, double y, double z)
    {
        return epCommonModel::Point3d::create(krLinear::Point(x, y, z), group.get(), 6).get();
    }
    epCommonModel::Direction3d* direction(double x, double y, double z)
    {
        return epCommonModel::Direction3d::create(krLinear::Vector(x, y, z), group.get(), 6).get();
    }
    epCommonModel::WorkPlane* plane(const krLinear::Point& o, const krLinear::Normal& n)
    {
        return epCommonModel::WorkPlane::create(o, n, group.get(), 6).get();
    }
    // A constrained curve through the points, evaluated once.
    epCommonModel::ConstrainedCurveOperator* curve(const std::vector<krLinear::Point>& points)
    {
        using epCommonModel::ConstrainedCurveOperator;
        kr::Reference<ConstrainedCurveOperator> op = ConstrainedCurveOperator::create(group.get(), 6);
        for (const krLinear::Point& p : points)
            op->pushBackOutput(epCommonModel::PointSequenceOperator::s_rolePoint,
                               epCommonModel::Point3d::create(p, group.get(), 6).get());
        op->createResultCurve();
        EXPECT_TRUE(op->evaluate(nullptr));
        return op.get();
    }
    // One drag step: the entity is dragged to p and the group evaluates.
    int dragTo(epCommonModel::Point3d* dragged, const krLinear::Point& p)
    {
        context->setDrag(true);
        context->setDraggedEnt(dragged);
        dragged->setPoint(p);
        return group->evaluate(context.get());
    }
};

}  // namespace kzrtest
