// The transformer a transform handle drives (totals, steps from the last
// set, matrices per kind) and the scoped transaction of a context.
#include <gtest/gtest.h>

#include <cmath>

#include "AddIns/CommonModel/Contexts/ListSelectionContext.h"
#include "AddIns/CommonModel/Core/Geometry.h"
#include "AddIns/CommonModel/Core/Transformer.h"
#include "AddIns/CommonModel/Core/tests/CMTestUtil.h"
#include "AddIns/DesignCapture/Graph/DCGroup.h"
#include "Kernel/Transactions/TransactionManager.h"
#include "Kernel/Transactions/Transactions.h"

using namespace epCommonModel;
using krLinear::AffineMatrix;
using krLinear::Point;
using krLinear::Vector;

namespace transformer_test {

// preMult writes its result into the first argument; this wrapper returns it so that transforms
// can be nested, as in through(step, through(previous, p)).
Point through(const AffineMatrix& m, const Point& p)
{
    Point out;
    m.preMult(out, p);
    return out;
}

void expectPoint(const Point& got, const Point& want, const char* what)
{
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(got[k], want[k], 1e-12) << what << " axis " << k;
}

struct Log {
    std::vector<std::string> events;
    void start(Transformer*) { events.push_back("start"); }
    void change(Transformer*) { events.push_back("change"); }
    // The kind is read inside the callback, so the logged number shows what a listener finds at
    // the moment the signal fires.
    void finish(Transformer* t) { events.push_back("finish " + std::to_string(int(t->getType()))); }
};

}  // namespace transformer_test

namespace tt = transformer_test;

TEST(Transformer, TheFirstStepCountsFromNoChangeAndLaterOnesFromTheLastSet)
{
    kr::Reference<Transformer> t(new Transformer());
    EXPECT_EQ(t->getType(), Transformer::eNone);
    t->startTranslate();
    // With nothing set before, the step equals the total. The next set to (4, 2, 0) gives a step
    // of (3, 0, -3), the difference from (1, 2, 3), while the total stays absolute.
    t->setTranslate(Vector(1, 2, 3));
    tt::expectPoint(Point(0, 0, 0) + t->getTranslateDelta(), Point(1, 2, 3), "first delta");
    t->setTranslate(Vector(4, 2, 0));
    tt::expectPoint(Point(0, 0, 0) + t->getTranslateDelta(), Point(3, 0, -3), "second delta");
    tt::expectPoint(Point(0, 0, 0) + t->getTranslate(), Point(4, 2, 0), "total");

    // A new kind after a finish keeps the old translation but measures from 0.
    t->finish();
    const krLinear::Line axis(Point(1, 0, 0), Vector(0, 0, 1));
    // Starting a rotation leaves the translation total readable but begins its own angle at 0: the
    // first step is 0.5, and the one to 1.25 is 0.75.
    t->startRotate(axis);
    EXPECT_EQ(t->getType(), Transformer::eRotate);
    tt::expectPoint(Point(0, 0, 0) + t->getTranslate(), Point(4, 2, 0), "kept translation");
    t->setRotate(0.5);
    krLinear::Line gotAxis;
    double angle = 0.0;
    t->getRotateDelta(gotAxis, angle);
    EXPECT_DOUBLE_EQ(angle, 0.5);
    t->setRotate(1.25);
    t->getRotateDelta(gotAxis, angle);
    EXPECT_DOUBLE_EQ(angle, 0.75);
    t->getRotate(gotAxis, angle);
    EXPECT_DOUBLE_EQ(angle, 1.25);
    tt::expectPoint(gotAxis.origin, Point(1, 0, 0), "axis");
}

TEST(Transformer, MatricesFollowTheKindAboutItsAxisAndPivot)
{
    kr::Reference<Transformer> t(new Transformer());
    AffineMatrix m(1.0);

    t->startRotate(krLinear::Line(Point(1, 0, 0), Vector(0, 0, 1)));
    // Two sets, so that the total and the step differ: the total is a quarter turn that takes (2,
    // 0, 0) to (1, 1, 0) about the axis at x = 1, and the step is only the second eighth.
    t->setRotate(M_PI / 4);
    t->setRotate(M_PI / 2);
    t->getXForm(m);
    tt::expectPoint(tt::through(m, Point(2, 0, 0)), Point(1, 1, 0), "quarter turn about x = 1");
    t->getXFormDelta(m);
    tt::expectPoint(tt::through(m, Point(2, 0, 0)), Point(1 + std::cos(M_PI / 4), std::sin(M_PI / 4), 0), "step");

    // Another kind may start without a finish in between.
    t->startScale(Point(1, 1, 1));
    t->setScale(Vector(2, 2, 2));
    t->setScale(Vector(4, 1, 2));
    // Scale steps are ratios, not differences: (4, 1, 2) over (2, 2, 2) gives (2, 0.5, 1).
    tt::expectPoint(Point(0, 0, 0) + t->getScaleDelta(), Point(2, 0.5, 1), "scale delta");
    t->getXForm(m);
    // The point lies 1 from the pivot on each axis, so factors 4, 1 and 2 put it at 1 + 4, 1 + 1
    // and 1 + 2.
    tt::expectPoint(tt::through(m, Point(2, 2, 2)), Point(5, 2, 3), "total scale about the pivot");
    tt::expectPoint(tt::through(m, Point(1, 1, 1)), Point(1, 1, 1), "the pivot stays");
    t->getXFormDelta(m);
    // Here the point lies 2 from the pivot, and the step factors 2, 0.5 and 1 give 1 + 4, 1 + 1
    // and 1 + 2. The step therefore uses the same fixed pivot as the total.
    tt::expectPoint(tt::through(m, Point(3, 3, 3)), Point(5, 2, 3), "step about the pivot");

    t->startTranslate();
    t->setTranslate(Vector(1, 0, 0));
    t->setTranslate(Vector(3, 1, 0));
    t->getXForm(m);
    tt::expectPoint(tt::through(m, Point(0, 0, 0)), Point(3, 1, 0), "total translation");
    t->getXFormDelta(m);
    tt::expectPoint(tt::through(m, Point(0, 0, 0)), Point(2, 1, 0), "step translation");
}

TEST(Transformer, AMatrixStepTakesThePreviousPlacementOntoTheCurrent)
{
    kr::Reference<Transformer> t(new Transformer());
    // Rotation and translation do not commute: the order of the step shows.
    AffineMatrix previous(1.0), current(1.0), step(1.0);
    // Both placements mix a turn with a move, so a step composed in the wrong order would send the
    // points elsewhere.
    previous.rotateZ(M_PI / 2);
    previous.translate(5, 0, 0);
    current.translate(1, 2, 3);
    current.rotateX(0.3);
    t->startXForm();
    t->setXForm(previous);
    t->getXFormDelta(step);
    // Before any placement is set the previous one counts as the identity, so the first step is
    // the whole placement.
    tt::expectPoint(tt::through(step, Point(1, 2, 3)), tt::through(previous, Point(1, 2, 3)), "first step");
    t->setXForm(current);
    t->getXFormDelta(step);
    const Point p(0.5, -2, 7);
    // The step undoes the previous placement and then applies the current one. Applying it to
    // something already placed lands where the current placement would put the original.
    tt::expectPoint(tt::through(step, tt::through(previous, p)), tt::through(current, p), "previous then step");
    t->getXForm(step);
    tt::expectPoint(tt::through(step, p), tt::through(current, p), "total");
}

TEST(Transformer, FinishFiresThenLeavesMatricesAlone)
{
    kr::Reference<Transformer> t(new Transformer());
    tt::Log log;
    t->startSignal.connect(&log, &tt::Log::start);
    t->changeSignal.connect(&log, &tt::Log::change);
    t->finishSignal.connect(&log, &tt::Log::finish);
    t->startTranslate();
    t->setTranslate(Vector(1, 1, 1));
    t->finish();
    // Listeners of the finish still see the kind that ran.
    EXPECT_EQ(log.events, (std::vector<std::string>{"start", "change", "finish 1"}));
    // The kind is cleared only after the finish signal has gone out, which is why the log holds
    // the type that ran.
    EXPECT_EQ(t->getType(), Transformer::eNone);

    AffineMatrix m(1.0);
    // The matrix is deliberately not the identity, so a getter that reset its argument instead of
    // leaving it alone would be caught.
    m.scale(3.0);
    const AffineMatrix before = m;
    t->getXForm(m);
    t->getXFormDelta(m);
    // A tolerance this small amounts to exact equality.
    EXPECT_TRUE(krLinear::equivalent(m, before, 1e-300));
}

TEST(Transformer, AScaleStepFromAZeroFactorStaysFinite)
{
    kr::Reference<Transformer> t(new Transformer());
    t->startScale(Point(0, 0, 0));
    t->setScale(Vector(0, 2, 0));
    // Covers three cases at once: x goes from 0 to 3, where a plain ratio would be infinite; z
    // from 0 to 0, where it would not be a number; and y from 2 to 4, which must still give the
    // exact ratio 2.
    t->setScale(Vector(3, 4, 0));
    const Vector d = t->getScaleDelta();
    for (int k = 0; k < 3; ++k)
        EXPECT_TRUE(std::isfinite(d[k])) << k;
    EXPECT_EQ(d[1], 2.0);
    AffineMatrix m(1.0);
    t->getXFormDelta(m);
    // All three coordinates are non-zero, so a bad factor on any axis would show in the result.
    const Point p = tt::through(m, Point(1, 1, 1));
    for (int k = 0; k < 3; ++k)
        EXPECT_TRUE(std::isfinite(p[k])) << k;
}

namespace transformer_test {

// The base document is built first, so its view exists when the context starts, and the context is
// ended before the document goes away.
struct TxnDoc : cmtest::CMDoc {
    kr::Reference<ListSelectionContext> context = ListSelectionContext::create(nullptr);
    TxnDoc() { EXPECT_TRUE(context->start(view.get())); }
    ~TxnDoc() { context->end(true, true, false); }
    // Counts the points in the document's group, which is how these tests see whether a
    // transaction's work was kept or thrown away.
    int points()
    {
        kr::vector<epKernel::Entity*> all;
        group->getAllMembersOfType(Point3d::type(), all);
        return int(all.size());
    }
    epKernel::Transaction* current() { return epKernel::getActiveTransaction(view.get()); }
};

}  // namespace transformer_test

TEST(TransactionObject, ResetDiscardsTheWorkAndReopensUnderTheSameName)
{
    tt::TxnDoc d;
    TransactionObject txn(d.context.get());
    ASSERT_TRUE(txn.start());
    // A second start is refused and the open transaction carries on.
    EXPECT_FALSE(txn.start());
    ASSERT_NE(d.current(), nullptr);
    Point3d::create(Point(1, 2, 3), d.group.get(), 6);
    EXPECT_EQ(d.points(), 1);

    // Aborts the open transaction, which removes the first point, and opens another at once. The
    // point made next belongs to the new transaction and is the one left after end().
    ASSERT_TRUE(txn.reset());
    EXPECT_EQ(d.points(), 0);
    ASSERT_NE(d.current(), nullptr);
    EXPECT_TRUE(d.current()->getName() == d.context->getOperationName());
    Point3d::create(Point(4, 5, 6), d.group.get(), 6);
    ASSERT_TRUE(txn.end());
    EXPECT_EQ(d.points(), 1);
    EXPECT_FALSE(txn.isStarted());
}

TEST(TransactionObject, EndAndResetNeedAStartAndAnOpenOneIsAbortedOnDestruction)
{
    tt::TxnDoc d;
    {
        // Lives in an inner scope and is left open, so its destructor runs while the document can
        // still be inspected. The count then falls from 1 to 0.
        TransactionObject txn(d.context.get());
        // Nothing is open yet, so there is nothing to end or reset. Both calls just return false,
        // and a later start still works.
        EXPECT_FALSE(txn.end());
        EXPECT_FALSE(txn.reset());
        ASSERT_TRUE(txn.start());
        Point3d::create(Point(1, 2, 3), d.group.get(), 6);
        EXPECT_EQ(d.points(), 1);
    }
    EXPECT_EQ(d.points(), 0);
    // Without a context there is nothing to start a transaction on, and start() reports that by
    // returning false.
    TransactionObject none(nullptr);
    EXPECT_FALSE(none.start());
}
