// What the KCurve tests share: the types and solvers registered once, a
// document whose group evaluates with the curve model's context, stroke
// operators on simple polylines and a reader of printed diagnostics.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

#include "AddIns/CommonModel/Constraints/KCurveOperator.h"
#include "AddIns/CommonModel/Constraints/Solvers.h"
#include "AddIns/CommonModel/Contexts/CMEvaluationContext.h"
#include "AddIns/CommonModel/Core/NurbsCurve.h"
#include "AddIns/CommonModel/Core/Polyline2d.h"
#include "AddIns/CommonModel/Core/tests/CMTestUtil.h"
#include "AddIns/DesignCapture/Graph/DCNodeInfo.h"
#include "AddIns/DesignCapture/Graph/SolverManager.h"
#include "Kernel/DataModel/EntityKey.h"

namespace kctest {

using krLinear::Point2;

// The work sits in the initializer of a function-local static, so it runs on the first call in the
// process and later calls do nothing. gtest allows one stdout capture at a time, so that first
// call must not fall inside a capture a test has already opened.
inline void kcRegister()
{
    static const bool done = [] {
        cmtest::cmAddIn();
        epCommonModel::registerKCurveTypes(epCommonModel::commonModelAddInObject());
        // The solver manager has to exist before solvers are registered, and one that another test
        // already started is kept.
        if (!epDC::SolverManager::getSolverManager())
            epDC::SolverManager::startup();
        ::testing::internal::CaptureStdout();
        // Whatever registration prints is captured and dropped, so it does not mix with the output
        // that tests read.
        epCommonModel::registerCurveModelSolvers();
        ::testing::internal::GetCapturedStdout();
        return true;
    }();
    (void)done;
}

// A document whose group evaluates with a curve-model context.
struct KDoc : cmtest::CMDoc {
    kr::Reference<epCommonModel::CMEvaluationContext> context;
    // The comma expression registers the types before the base document is built; a call in the
    // constructor body would come after the base.
    explicit KDoc(bool forFile = false) : CMDoc((kcRegister(), forFile))
    {
        context = epCommonModel::CMEvaluationContext::create(nullptr, nullptr);
        group->setEvaluationContext(context.get());
    }
    // Passes the same context that the constructor set on the group, so what info() returns
    // belongs to the evaluation just run.
    int evaluate() { return group->evaluate(context.get()); }
    epCommonModel::KCurveCmCtxtInfo& info() { return *context->getKCurveInfo(); }
};

// n points from (0, 0) along x, `step` apart.
inline kr::vector<Point2> xLine(int n, double step = 1.0)
{
    kr::vector<Point2> out;
    for (int i = 0; i < n; ++i)
        out.append(Point2(i * step, 0.0));
    return out;
}

// An operator without a tessellation gives an empty list.
inline kr::vector<Point2> vertices(const epCommonModel::KCurveOperator& op)
{
    kr::vector<Point2> v;
    if (const epCommonModel::Polyline2d* line = op.getTess())
        line->getVertices(v);
    return v;
}

inline kr::map<int, epCommonModel::Point3d*> pinsOf(const epCommonModel::KCurveOperator& op)
{
    kr::map<int, epCommonModel::Point3d*> pins;
    op.getPins(pins);
    return pins;
}

inline std::set<int> stdSet(const kr::set<int>& s)
{
    return std::set<int>(s.begin(), s.end());
}

// Looks the entity up by id and then compares addresses, so another entity found under that id
// does not count.
inline bool inGroup(cmtest::CMDoc& d, const epKernel::Entity* e)
{
    return d.group->getEntity(epKernel::EntityKey(e->getId())) == e;
}

inline Point2 xyOf(const epCommonModel::Point3d* p)
{
    return Point2(p->evalPoint()[0], p->evalPoint()[1]);
}

// An entity without a node in the group's graph reads as not dirty.
inline bool isDirty(epDC::DCGroup& group, const epKernel::Entity* e)
{
    epDC::DCNodeInfo* node = group.getInfo(e);
    return node && node->isDirty();
}

// Largest distance of the curve from the points, sampled densely.
inline double farthest(const epCommonModel::NurbsCurve& curve, const kr::vector<Point2>& points)
{
    const krNUX::nuxCompactSpline& s = curve.getSpline();
    // The measure goes from the points to the curve: parts of the curve far from the points do not
    // show, and an empty list gives 0.
    double worst = 0.0;
    for (const Point2& p : points) {
        double best = 1e300;
        // 4001 samples, with both ends k = 0 and k = 4000 included. A sampled distance can only be
        // as large as the true one or larger, so a small result is reliable.
        for (int k = 0; k <= 4000; ++k) {
            double P[4] = {0, 0, 0, 0};
            s.eval(k / 4000.0, P);
            best = std::min(best, std::hypot(P[0] - p[0], P[1] - p[1]));
        }
        worst = std::max(worst, best);
    }
    return worst;
}

}  // namespace kctest
