// The bridge's solvers: the choice among solvers, runs without a system,
// the drag's kept system, the retry with a larger budget, and the scaffold
// solver's two passes.
#include <gtest/gtest.h>

#include <string>
#include <typeinfo>
#include <vector>

#include "AddIns/CommonModel/Constraints/CoincidenceOperators.h"
#include "AddIns/CommonModel/Constraints/KCurveOperator.h"
#include "AddIns/CommonModel/Constraints/MirrorOperators.h"
#include "AddIns/CommonModel/Core/PlaneOnCurveOperator.h"
#include "AddIns/CommonModel/Core/tests/KCurveTestUtil.h"
#include "KzrBridgeFixture.h"
#include "Kernel/ExtensionSystem/AddIn.h"
#include "Kernel/ExtensionSystem/Application.h"

using namespace epCommonModel;
using namespace epKzr;
using kzrtest::BridgeDoc;
using krLinear::Point;

namespace {

// A solver system whose solve answers the scripted statuses in turn (after
// solving for real when the status is "done").
class ScriptedKzr : public KZRSystem {
public:
    // The script and the recorded flags are function statics because the factory is a plain
    // function without arguments: a test never holds the system it wants to steer, so the two can
    // only meet in shared state.
    static std::vector<KZRStatus>& script()
    {
        static std::vector<KZRStatus> s;
        return s;
    }
    static std::vector<unsigned>& flagsSeen()
    {
        static std::vector<unsigned> f;
        return f;
    }
    static KZRSystem* make() { return new ScriptedKzr(); }

    // Records the flags of each call, then uses up one scripted status. An empty script or kzrDone
    // runs the real solve; any other status is returned as it stands. With {kzrPassesExhausted,
    // kzrDone} the first call disturbs the bodies and fails, and the second really solves.
    KZRStatus solve(unsigned flags, bool restore) override
    {
        flagsSeen().push_back(flags);
        if (script().empty())
            return KZRSystem::solve(flags, restore);
        const KZRStatus s = script().front();
        script().erase(script().begin());
        if (s == kzrDone)
            return KZRSystem::solve(flags, restore);
        // A failing solve that moved bodies on its way.
        for (int id = 1; id < 20; ++id)
            if (KZRRigidBody* b = findBody(id); b && !b->isFixed()) {
                // Free bodies go 7 along z while the retry test keeps its points at z = 0, so a
                // write-back after a failed solve would show as a wrong position.
                KZRMMatrix3d shift;
                shift.setToTranslation(KZRMVector3d(0, 0, 7));
                b->transformBy(shift);
            }
        return s;
    }
};

// Installs the script and the factory for the length of a scope. It has to be constructed before
// the solver under test makes its system. The constructor replaces the script and clears the
// flags, so nothing left over from an earlier case counts in the next one; the destructor takes
// the factory out again.
struct Scripted {
    explicit Scripted(std::vector<KZRStatus> statuses)
    {
        ScriptedKzr::script() = std::move(statuses);
        ScriptedKzr::flagsSeen().clear();
        KZRSystem::setFactory(&ScriptedKzr::make);
    }
    ~Scripted() { KZRSystem::setFactory(nullptr); }
};

// Two points already symmetric about x = 0, with the operator that ties them. Each pair makes its
// own plane, so two pairs in one document share no operand and form separate networks.
struct MirrorPair {
    Point3d* a;
    Point3d* b;
    kr::Reference<MirrorPointPlaneOperator> op;
    explicit MirrorPair(BridgeDoc& d)
        : a(d.point(1, 0, 0)), b(d.point(-1, 0, 0)), op(MirrorPointPlaneOperator::create(d.group.get(), 6))
    {
        op->setOperands(a, b, d.plane(Point(0, 0, 0), krLinear::Normal(1, 0, 0)));
    }
};

// The dynamic type of the solver the manager picks for the run.
const std::type_info& chosen(BridgeDoc& d, std::vector<epDC::DCOperator*> run)
{
    epDC::DCSolver* s =
        epDC::SolverManager::getSolverManager()->solver(d.context.get(), run.data(), run.data() + run.size());
    // Dereferencing inside typeid gives the type of the actual solver object. With no solver the
    // answer is typeid(void), which equals no solver class, so the comparison fails cleanly and no
    // null pointer is touched.
    return s ? typeid(*s) : typeid(void);
}

}  // namespace

TEST(KzrSolvers, PrecedenceAndTheSolverEachRunGoesTo)
{
    BridgeDoc d;
    // These two are asked only for their precedence and handlers. The choices checked through
    // chosen() come from the solver manager.
    KZRSolver bridge;
    ScaffoldSolver scaffold;
    EXPECT_EQ(bridge.precedence(), 99);
    EXPECT_EQ(scaffold.precedence(), 100);

    MirrorPair pair(d);
    EXPECT_EQ(chosen(d, {pair.op.get()}), typeid(KZRSolver));
    ConstrainedCurveOperator* c = d.curve({Point(0, 0, 0), Point(1, 1, 0)});
    // Equal precedence: the curve model's solver was registered first.
    EXPECT_EQ(chosen(d, {c}), typeid(ConstrainedCurveSolver));
    // One mirror operator in the run is enough to take it away from the curve model's solver,
    // which was chosen for the curve alone.
    EXPECT_EQ(chosen(d, {c, pair.op.get()}), typeid(KZRSolver));
    // A priority of 0 is enough: having an entry for the curve, not the size of the number, moves
    // the same run to the scaffold solver.
    d.context->getCurvePriority()[c->getResultCurve()] = 0;
    EXPECT_EQ(chosen(d, {c}), typeid(ScaffoldSolver));
    kr::Reference<KCurveOperator> k = KCurveOperator::create(kctest::xLine(10), d.group.get(), 6);
    EXPECT_EQ(chosen(d, {k.get()}), typeid(KCurveSolver));
    // Fifteen operator types each have the bridge's handler.
    bridge.registerOperators(nullptr, &bridge);
    EXPECT_NE(bridge.getHandler(&MirrorCoincidentCurvePointOperator::type()), nullptr);
    // The cast gives null both for a missing handler and for one of another class, so this single
    // check covers presence and type.
    EXPECT_NE(dynamic_cast<NormalPlaneCurveHandler*>(bridge.getHandler(&PlaneOnCurveOperator::type())), nullptr);
    EXPECT_EQ(bridge.getHandler(&Point3d::type()), nullptr);
}

TEST(KzrSolvers, AnEmptyRunIsTrueWithoutASystem)
{
    BridgeDoc d;
    KZRSolver s;
    // C++ has no arrays of length zero, so a one-slot array passed as both begin and end stands
    // for the empty run. The null slot is never part of the range.
    epDC::DCOperator* none[1] = {nullptr};
    EXPECT_TRUE(s.evaluate(d.context.get(), none, none));
    EXPECT_EQ(d.context->getSolverState(), nullptr);
    EXPECT_EQ(d.context->getSolveCount(), 0);
}

TEST(KzrSolvers, OneSystemServesAWholeDragAndAFailedSetUpIsNeverKept)
{
    BridgeDoc d;
    MirrorPair pair(d);
    KZRSolver s;
    s.registerOperators(nullptr, &s);
    epDC::DCOperator* run[1] = {pair.op.get()};
    // The dragged entity is what makes this a drag, during which the system stays in the context
    // between evaluations.
    d.context->setDraggedEnt(pair.a);
    ASSERT_TRUE(s.evaluate(d.context.get(), run, run + 1));
    auto* kept = dynamic_cast<KzrSystem*>(d.context->getSolverState());
    ASSERT_NE(kept, nullptr);
    // The count is taken after the first step and compared after the second. If the operators were
    // set up again on the kept system, their constraints would be added twice and the count would
    // grow.
    const int constraints = kept->getKzr()->constraintCount();
    // Writing the point directly plays the part of the next drag step. The kept system has to take
    // up this new position, or the partner could not reach (-3, 1, 0).
    pair.a->setPoint(Point(3, 1, 0));
    ASSERT_TRUE(s.evaluate(d.context.get(), run, run + 1));
    EXPECT_EQ(d.context->getSolverState(), kept);
    EXPECT_EQ(kept->getKzr()->constraintCount(), constraints);
    EXPECT_NEAR(krLinear::distance(pair.b->evalPoint(), Point(-3, 1, 0)), 0.0, 1e-7);

    BridgeDoc e;
    Point3d* x = e.point(1, 0, 0);
    Point3d* y = e.point(-1, 0, 0);
    kr::Reference<MirrorPointPlaneOperator> planeless = MirrorPointPlaneOperator::create(e.group.get(), 6);
    // Both siblings are pushed on by hand and no plane is given, so the operator can't be set up.
    // A dragged entity is set as well, since without a drag an empty solver state would prove
    // nothing.
    planeless->pushBackOutput(SymmetricOperator::s_roleSymmetricSibling, x);
    planeless->pushBackOutput(SymmetricOperator::s_roleSymmetricSibling, y);
    epDC::DCOperator* bad[1] = {planeless.get()};
    e.context->setDraggedEnt(x);
    EXPECT_FALSE(s.evaluate(e.context.get(), bad, bad + 1));
    EXPECT_EQ(e.context->getSolverState(), nullptr);
}

TEST(KzrSolvers, AFailedFirstSolveIsRetriedWithTheLargerBudgetAndASecondFailureWritesNothing)
{
    // Each case gives the scripted statuses, the expected result and the flags each solve must be
    // called with. The retry keeps the bits of the first call and adds 0x40004: 0x2002 becomes
    // 0x42006. Both kinds of failure lead to the retry, and after a second failure there is no
    // third call.
    const struct {
        std::vector<KZRStatus> statuses;
        bool ok;
        std::vector<unsigned> flags;
    } cases[] = {
        {{kzrDone}, true, {0x2002}},
        {{kzrPassesExhausted, kzrDone}, true, {0x2002, 0x42006}},
        {{kzrNeverRigid, kzrDone}, true, {0x2002, 0x42006}},
        {{kzrPassesExhausted, kzrPassesExhausted}, false, {0x2002, 0x42006}},
    };
    for (const auto& c : cases) {
        // The trace number tells the outcomes apart: 11 for success at once, 21 for success on the
        // retry, 20 for two failures.
        SCOPED_TRACE(c.flags.size() * 10 + c.ok);
        BridgeDoc d;
        Scripted scripted(c.statuses);
        MirrorPair pair(d);
        KZRSolver s;
        s.registerOperators(nullptr, &s);
        epDC::DCOperator* run[1] = {pair.op.get()};
        d.context->setDraggedEnt(pair.a);
        // Moved off the symmetric position so that the outcome shows in b: a successful solve
        // takes it to x = -2, and a failed one must leave it at -1.
        pair.a->setPoint(Point(2, 0, 0));
        EXPECT_EQ(s.evaluate(d.context.get(), run, run + 1), c.ok);
        EXPECT_EQ(ScriptedKzr::flagsSeen(), c.flags);
        if (c.ok) {
            EXPECT_NEAR(krLinear::distance(pair.b->evalPoint(), Point(-2, 0, 0)), 0.0, 1e-7);
        } else {
            EXPECT_EQ(int(d.context->getError()), 2);
            // Compared exactly. The failing solves shifted free bodies on their way, and none of
            // that may reach the document.
            EXPECT_EQ(pair.b->evalPoint(), Point(-1, 0, 0));
        }
    }
}

TEST(KzrSolvers, TheScaffoldSolverSolvesOnceWithoutJunctionsTwiceWithThemAndRestoresTheClassification)
{
    for (bool junctions : {false, true}) {
        SCOPED_TRACE(junctions);
        BridgeDoc d;
        // An empty script solves for real each time; the scripted class is used here only because
        // it records one flag entry per solve.
        Scripted scripted({});
        MirrorPair pair(d);
        ConstrainedCurveOperator* c = d.curve({Point(0, 0, 0), Point(1, 1, 0)});
        d.context->getCurvePriority()[c->getResultCurve()] = 0;
        d.context->getPointClassification()[pair.a] = CMEvaluationContext::eJunctionNoFloat;
        if (junctions) {
            Junction j;
            // A junction in the context is the only difference between the two rounds, and it is
            // what calls for the second pass.
            j.points.insert(pair.b);
            d.context->setSimJunctions({j});
        }
        // This has to be a copy taken before the run. A reference would follow the changes made
        // during the solve and the comparison would prove nothing.
        const CMEvaluationContext::PointClassMap before = d.context->getPointClassification();
        ScaffoldSolver s;
        s.registerOperators(nullptr, &s);
        epDC::DCOperator* run[2] = {c, pair.op.get()};
        ASSERT_TRUE(s.accept(d.context.get(), run, run + 2));
        EXPECT_TRUE(s.evaluate(d.context.get(), run, run + 2));
        EXPECT_EQ(ScriptedKzr::flagsSeen().size(), junctions ? 2u : 1u);
        EXPECT_EQ(d.context->getSolveCount(), junctions ? 2 : 1);
        // The size is checked before the loop, because looking up a missing point with [] would
        // insert it. Equal sizes together with a match for each old entry mean that no point was
        // added, lost or reclassified.
        ASSERT_EQ(d.context->getPointClassification().size(), before.size());
        for (const auto& [point, cls] : before)
            EXPECT_EQ(d.context->getPointClassification()[point], cls);
        EXPECT_FALSE(d.context->getBreakJunctions());
    }
}

TEST(KzrSolvers, TheScaffoldSolverTakesOnlyRunsWithAPrioritisedConstrainedCurve)
{
    BridgeDoc d;
    MirrorPair pair(d);
    ConstrainedCurveOperator* c = d.curve({Point(0, 0, 0), Point(1, 1, 0)});
    ScaffoldSolver s;
    // The curve comes second, so the solver must look past the first operator to find it. Without
    // a priority for the curve, or with an empty range, it declines.
    epDC::DCOperator* run[2] = {pair.op.get(), c};
    EXPECT_FALSE(s.accept(d.context.get(), run, run + 2));
    EXPECT_FALSE(s.accept(d.context.get(), run, run));
    d.context->getCurvePriority()[c->getResultCurve()] = 3;
    EXPECT_TRUE(s.accept(d.context.get(), run, run + 2));
    // A plain evaluation context has no curve priorities. The solver must turn it down in accept
    // and, if called regardless, answer false from evaluate.
    kr::Reference<epDC::DCEvaluationContext> plain = epDC::DCEvaluationContext::create(nullptr, nullptr);
    EXPECT_FALSE(s.accept(plain.get(), run, run + 2));
    EXPECT_FALSE(s.evaluate(plain.get(), run, run + 2));
}

// The library's add-ins start first to last and stop last to first.
TEST(KzrAddIn, IsTheLibrarysLastAddInRightAfterTheCurveModel)
{
    const std::vector<epKernel::AddIn*>& addIns = epKernel::Application::instance().getAddInRegistry().getAddIns();
    // -1 means not found. Model is asserted first, so a missing bridge, still at -1, can't equal
    // model + 1.
    int model = -1;
    int bridge = -1;
    for (size_t i = 0; i < addIns.size(); ++i) {
        const std::string name = addIns[i]->getName().asUTF8();
        if (name == "QuendrixQXD:CommonModel")
            model = int(i);
        if (name == "QuendrixQXD:Kzr")
            bridge = int(i);
    }
    ASSERT_GE(model, 0);
    // Being next in the list means that the bridge starts once the curve model is up and stops
    // before the model does.
    EXPECT_EQ(bridge, model + 1);
    EXPECT_EQ(addIns[size_t(bridge)]->getStartup(), &epKzr::onStartup);
    EXPECT_EQ(addIns[size_t(bridge)]->getShutdown(), &epKzr::onShutdown);
}

TEST(KzrAddIn, StartUpMakesOneManagerAndRegistersBothSolversOnce)
{
    kzrtest::registerAll();
    epDC::SolverManager* manager = epDC::SolverManager::getSolverManager();
    ASSERT_NE(getManager(), nullptr);
    Manager* first = getManager();
    const int solvers = manager->numSolvers();
    // The bridge is already started at this point, so a second start-up must change nothing: same
    // manager object, same number of solvers.
    onStartup(nullptr);
    EXPECT_EQ(getManager(), first);
    EXPECT_EQ(manager->numSolvers(), solvers);
    onShutdown();
    EXPECT_EQ(getManager(), nullptr);
    // The solvers stay with the manager; a new start-up adds two more.
    EXPECT_EQ(manager->numSolvers(), solvers);
    // Measured against the same base count: shutting down removed no solver, so a fresh start
    // brings the total to solvers + 2. The test also ends with the bridge started, as it found it.
    onStartup(nullptr);
    EXPECT_NE(getManager(), nullptr);
    EXPECT_EQ(manager->numSolvers(), solvers + 2);
}

TEST(KzrSolvers, TwoRunsOfOneDragEachSolveTheirOwnNetwork)
{
    BridgeDoc d;
    MirrorPair first(d);
    MirrorPair second(d);
    second.a->setPoint(Point(1, 5, 0));
    second.b->setPoint(Point(-1, 5, 0));
    KZRSolver s;
    s.registerOperators(nullptr, &s);
    epDC::DCOperator* run1[1] = {first.op.get()};
    epDC::DCOperator* run2[1] = {second.op.get()};
    d.context->setDraggedEntities({first.a, second.a});
    // The first step sets up what the drag keeps, and the second has to work with it for both runs
    // in turn. At step 2 the first pair must stand at x = 3 and -3 with y = 0, the second at the
    // same x with y = 5. Solving the wrong network would leave one partner a step behind.
    for (int step = 1; step <= 2; ++step) {
        first.a->setPoint(Point(1 + step, 0, 0));
        second.a->setPoint(Point(1 + step, 5, 0));
        ASSERT_TRUE(s.evaluate(d.context.get(), run1, run1 + 1));
        ASSERT_TRUE(s.evaluate(d.context.get(), run2, run2 + 1));
        EXPECT_NEAR(krLinear::distance(first.b->evalPoint(), Point(-1 - step, 0, 0)), 0.0, 1e-7) << step;
        EXPECT_NEAR(krLinear::distance(second.b->evalPoint(), Point(-1 - step, 5, 0)), 0.0, 1e-7) << step;
    }
}

TEST(KzrSolvers, KCurvesAreRankedAloneFirstThenTheDraggedThenOutwards)
{
    BridgeDoc d;
    auto make = [&] { return KCurveOperator::create(kctest::xLine(10), d.group.get(), 6); };
    kr::Reference<KCurveOperator> alone = make();
    kr::Reference<KCurveOperator> dragged = make();
    kr::Reference<KCurveOperator> next = make();
    kr::Reference<KCurveOperator> far = make();
    auto firstPin = [](KCurveOperator* k) { return kctest::pinsOf(*k).begin()->second; };
    // Walks all the pins and keeps the last, the counterpart of firstPin. Tying the last pin of
    // one curve to the first pin of the next builds a chain.
    auto lastPin = [](KCurveOperator* k) {
        Point3d* last = nullptr;
        for (const auto& pin : kctest::pinsOf(*k))
            last = pin.second;
        return last;
    };
    kr::Reference<CoincidentPointPointOperator> t1 = CoincidentPointPointOperator::create(d.group.get(), 6);
    t1->setPoints(lastPin(dragged.get()), firstPin(next.get()));
    kr::Reference<CoincidentPointPointOperator> t2 = CoincidentPointPointOperator::create(d.group.get(), 6);
    t2->setPoints(lastPin(next.get()), firstPin(far.get()));
    d.context->setDraggedEnt(firstPin(dragged.get()));

    KCurvePoolSolver pool;
    // The run is deliberately out of order, so the levels can't simply mirror the position in the
    // run.
    epDC::DCOperator* run[4] = {far.get(), next.get(), alone.get(), dragged.get()};
    KCurvePoolSolver::Levels levels;
    KCurvePoolSolver::LevelOf levelOf;
    pool.calPriority(d.context.get(), run, run + 4, levels, levelOf);
    // The untied curve gets level 0 and the dragged one level 1. From there each tie adds one:
    // next is one tie away and gets 2, far is two ties away and gets 3.
    EXPECT_EQ(levelOf[alone.get()], 0);
    EXPECT_EQ(levelOf[dragged.get()], 1);
    EXPECT_EQ(levelOf[next.get()], 2);
    EXPECT_EQ(levelOf[far.get()], 3);
    EXPECT_EQ(levels.size(), 4u);
}
