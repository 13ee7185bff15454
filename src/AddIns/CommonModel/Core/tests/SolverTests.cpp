// The curve model's solvers and evaluation context: precedence and choice
// of solver, runs that go on past a failing operator, the failed operator
// left dirty with its error code, the region solver's line, and the
// context's scratch maps and KCurve record.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "AddIns/CommonModel/Core/tests/KCurveTestUtil.h"
#include "AddIns/DesignCapture/Graph/DCEvaluationContext.h"

using namespace epCommonModel;
using namespace kctest;
using krLinear::Point;

namespace {

// Counts the calls around its runs.
class CountingRegionSolver : public RegionSolver {
public:
    // The count is taken before the call is forwarded, and the forwarding keeps the base solver's
    // own begin and end work running.
    void onEvaluateBegin(epKernel::EvaluationContext* context) override
    {
        ++begins;
        RegionSolver::onEvaluateBegin(context);
    }
    void onEvaluateEnd() override
    {
        ++ends;
        RegionSolver::onEvaluateEnd();
    }
    int begins = 0;
    int ends = 0;
};

}  // namespace

TEST(CMSolvers, PrecedenceAndTheSolverChosenForAKCurveRun)
{
    kcRegister();
    ConstrainedCurveSolver cc;
    KCurveSolver kc;
    RegionSolver rs;
    EXPECT_EQ(cc.precedence(), 99);
    EXPECT_EQ(kc.precedence(), 100);
    EXPECT_EQ(rs.precedence(), 99);

    KDoc d;
    kr::Reference<KCurveOperator> op = KCurveOperator::create(xLine(10), d.group.get(), 6);
    // The manager takes the run as a half-open pointer range, here [run, run + 1) for a single
    // operator.
    epDC::DCOperator* run[1] = {op.get()};
    epDC::DCSolver* chosen = epDC::SolverManager::getSolverManager()->solver(d.context.get(), run, run + 1);
    // The cast gives null for a solver of another class, so this checks which kind was picked and
    // not just that one was found.
    EXPECT_NE(dynamic_cast<KCurveSolver*>(chosen), nullptr);
}

TEST(CMSolvers, AFailingKCurveLeavesTheOthersEvaluatedAndItsErrorOnTheContext)
{
    KDoc d;
    // Outside a design-capture group its evaluation fails.
    kr::Reference<KCurveOperator> lost = KCurveOperator::create(nullptr, 0);
    kr::Reference<KCurveOperator> a = KCurveOperator::create(xLine(10), d.group.get(), 6);
    kr::Reference<KCurveOperator> b = KCurveOperator::create(xLine(12, 2.0), d.group.get(), 6);
    // The failing operator stands between the two good ones: a shows that the failure does not
    // undo earlier work, b that the run goes on after it.
    epDC::DCOperator* run[3] = {a.get(), lost.get(), b.get()};
    KCurveSolver solver;
    ::testing::internal::CaptureStdout();
    // The result is true although one of the three operators failed; the failure shows in the
    // printed line and in the context's error.
    EXPECT_TRUE(solver.evaluate(d.context.get(), run, run + 3));
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              " failed in KCurveOperator::evaluate -- epDC::DCGroup::isDCGroup\n");
    EXPECT_TRUE(a->getFirstNurbs()->isValid());
    EXPECT_TRUE(b->getFirstNurbs()->isValid());
    EXPECT_EQ(static_cast<int>(d.context->getError()), CMSolver::kOperatorFailed);
}

TEST(CMSolvers, AFailedOperatorStaysDirtyAndTheNextEvaluationRunsIt)
{
    KDoc d;
    kr::Reference<KCurveOperator> op = KCurveOperator::create(xLine(10), d.group.get(), 6);
    // The switch is static, so it acts on the class and not on this one operator. With it off the
    // operator fails. It is put back right after the evaluation, or the second evaluation and
    // later tests in the same process would run with it off.
    KCurveOperator::setUseDmeFitter(false);
    EXPECT_GE(d.evaluate(), 0);
    KCurveOperator::setUseDmeFitter(true);
    EXPECT_TRUE(isDirty(*d.group, op.get()));
    EXPECT_TRUE(d.group->isDirty());
    EXPECT_EQ(static_cast<int>(d.context->getError()), CMSolver::kOperatorFailed);
    EXPECT_FALSE(op->getFirstNurbs()->isValid());

    // Nothing is edited in between: the dirty mark left by the failure is what brings the operator
    // back into the run, and its success clears both the mark and the context's error.
    EXPECT_GE(d.evaluate(), 0);
    EXPECT_TRUE(op->getFirstNurbs()->isValid());
    EXPECT_FALSE(isDirty(*d.group, op.get()));
    EXPECT_EQ(d.context->getError(), epDC::DCEvaluationContext::eNoError);
}

TEST(CMSolvers, AnEmptyRegionRunSaysSoAndStillBeginsAndEnds)
{
    CountingRegionSolver solver;
    ::testing::internal::CaptureStdout();
    // Equal begin and end pointers mean no operators. The context is null as well, so this path
    // has to finish without one.
    EXPECT_TRUE(solver.evaluate(nullptr, nullptr, nullptr));
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "RegionSolver::evaluate (numOperators == 0)\n");
    EXPECT_EQ(solver.begins, 1);
    EXPECT_EQ(solver.ends, 1);
}

TEST(CMEvaluationContext, ScratchMapsAndFloatControl)
{
    KDoc d;
    kr::Reference<Point3d> p = Point3d::create(Point(0, 0, 0), d.group.get(), 6);
    kr::Reference<Point3d> q = Point3d::create(Point(1, 0, 0), d.group.get(), 6);
    kr::Reference<NurbsCurve> c = NurbsCurve::create(d.group.get(), 6);
    CMEvaluationContext& ctx = *d.context;

    // Starts true so that the next call can be seen to leave it alone when the point has no
    // classification.
    bool controls = true;
    EXPECT_FALSE(ctx.getFloatControl(p.get(), controls));
    EXPECT_TRUE(controls);
    ctx.getPointClassification()[p.get()] = CMEvaluationContext::eJunctionNoFloat;
    ctx.getPointClassification()[q.get()] = CMEvaluationContext::eFloatingControl;
    // The return value says whether the point is classified, the output whether it is a floating
    // control. So p gives true with false, and q gives true with true.
    EXPECT_TRUE(ctx.getFloatControl(p.get(), controls));
    EXPECT_FALSE(controls);
    EXPECT_TRUE(ctx.getFloatControl(q.get(), controls));
    EXPECT_TRUE(controls);

    EXPECT_TRUE(ctx.getLowerCurves(c.get()).empty());
    ctx.setLowerCurves(c.get(), kr::set<NurbsCurve*>{c.get()});
    EXPECT_EQ(ctx.getLowerCurves(c.get()).size(), 1);
    EXPECT_FALSE(ctx.getBreakJunctions());
}

TEST(KCurveCmCtxtInfo, VirtualPinsOnlyOnInnerVerticesAndClearKeepsTheRefitSwitch)
{
    KDoc d;
    kr::Reference<KCurveOperator> op = KCurveOperator::create(xLine(11), d.group.get(), 6);
    KCurveCmCtxtInfo& info = d.info();
    EXPECT_EQ(info.getInfo(op.get()), nullptr);
    info.addVirtualPin(op.get(), 0, Point(0, 1, 0));
    info.addVirtualPin(op.get(), 10, Point(10, 1, 0));
    info.addVirtualPin(op.get(), 11, Point(11, 1, 0));
    // Indices 0 and 10 are the ends of this line and 11 lies past it. All three pins are dropped
    // without a record being made, so the lookup still gives null.
    EXPECT_EQ(info.getInfo(op.get()), nullptr);
    info.addVirtualPin(op.get(), 4, Point(4, 1, 0));
    info.addVirtualPin(op.get(), 4, Point(4, 2, 0));
    // By position: the vertex nearest its x and y.
    info.addVirtualPin(op.get(), 0.25, Point(6.8, 0.3, 5));
    // The second pin on vertex 4 replaces the first, and (6.8, 0.3, 5) lands on vertex 7, so two
    // entries remain. A pin keeps the point as it was given, z of 5 included, and not the vertex's
    // own position.
    const KCurveCmCtxtInfo::PinMap* pins = info.getInfo(op.get());
    ASSERT_NE(pins, nullptr);
    EXPECT_EQ(pins->size(), 2);
    EXPECT_EQ(pins->find(4)->second, Point(4, 2, 0));
    EXPECT_EQ(pins->find(7)->second, Point(6.8, 0.3, 5));

    info.setUseMiddlePins(false);
    info.setCheckRefitSimilarity(false);
    info.setOldCurveCompatible(false);
    // All three switches are off at this point. Clearing drops the pins and turns the middle pins
    // back on, but leaves the other two as the caller set them.
    info.clear();
    EXPECT_EQ(info.getInfo(op.get()), nullptr);
    EXPECT_TRUE(info.getUseMiddlePins());
    EXPECT_FALSE(info.getCheckRefitSimilarity());
    EXPECT_FALSE(info.getOldCurveCompatible());
}

TEST(CMEvaluationContext, CopiesShareOneKCurveRecordThatOutlivesTheOriginal)
{
    KDoc d;
    kr::Reference<CMEvaluationContext> original = CMEvaluationContext::create(nullptr, nullptr);
    original->getKCurveInfo()->setUseMiddlePins(false);
    original->setBreakJunctions(true);
    auto* copy = new CMEvaluationContext(*original);
    kr::Reference<CMEvaluationContext> held(copy);
    EXPECT_EQ(copy->getKCurveInfo(), original->getKCurveInfo());
    EXPECT_TRUE(copy->getBreakJunctions());
    // Assigning an empty reference lets go of the original. The false written through it above
    // must still be readable through the copy.
    original = kr::Reference<CMEvaluationContext>();
    // The record is still alive (a double free or a use after free shows
    // under the sanitizers).
    EXPECT_FALSE(copy->getKCurveInfo()->getUseMiddlePins());
    // Assignment is checked apart from copy construction: the target has to end up with the very
    // same record, not with equal values in another one.
    kr::Reference<CMEvaluationContext> other = CMEvaluationContext::create(nullptr, nullptr);
    *other = *copy;
    EXPECT_EQ(other->getKCurveInfo(), copy->getKCurveInfo());
}
