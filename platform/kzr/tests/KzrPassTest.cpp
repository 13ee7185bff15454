// The outer passes: what reactors hear and may change, curves seen through
// callbacks and their rigidity, the pass budget, and ownership.
#include <gtest/gtest.h>

#include "KzrFixtures.h"

namespace {

using namespace kzrtest;


KZRMMatrix3d shiftBy(double x, double y, double z)
{
    KZRMMatrix3d m;
    return m.setToTranslation(KZRMVector3d(x, y, z));
}

// Shifts by the difference from where the body stands now, so it can be used again after a solve
// has moved the body.
void moveTo(KZRRigidBody* b, const KZRMPoint3d& p)
{
    b->transformBy(shiftBy(p.x - placed(b).x, p.y - placed(b).y, p.z - placed(b).z));
}

// A held anchor, a free follower 2 away that is tied to it, and a bystander with no constraint.
// The reactors are stored in that order, so reactors[1] is the follower's.
class KzrReactors : public testing::Test {
protected:
    void SetUp() override
    {
        anchor = s.point({0.0, 0.0, 0.0});
        anchor->setFixed(true, 0, 0);
        follower = s.point({2.0, 0.0, 0.0});
        bystander = s.point({9.0, 9.0, 9.0});
        ASSERT_EQ(s.coincide(anchor, follower), kzrDone);
        for (KZRRigidBody* b : {anchor, follower, bystander}) {
            // The system takes the reactor over when it is attached; the vector only borrows the
            // pointer for reading messages.
            auto* r = new RecordingReactor;
            ASSERT_EQ(s.sys->attachReactor(r, b), kzrDone);
            EXPECT_EQ(r->attachedBody(), b);
            reactors.push_back(r);
        }
    }
    Scene s;
    KZRRigidBody* anchor = nullptr;
    KZRRigidBody* follower = nullptr;
    KZRRigidBody* bystander = nullptr;
    std::vector<RecordingReactor*> reactors;
};

TEST_F(KzrReactors, EachHearsOncePerPassWhetherItsBodyMoved)
{
    EXPECT_EQ(s.sys->solve(kFirstTry, true), kzrDone);
    EXPECT_EQ(s.sys->lastPassCount(), 1);
    EXPECT_EQ(reactors[0]->messages, (std::vector<int>{0}));
    // Message 1 says the body moved and 0 that it did not. Only the follower has a gap to close,
    // from x = 2 to 0.
    EXPECT_EQ(reactors[1]->messages, (std::vector<int>{1}));
    EXPECT_EQ(reactors[2]->messages, (std::vector<int>{0}));
    EXPECT_EQ(s.sys->lastNotificationCount(), 3);
}

TEST_F(KzrReactors, RepositionedBodyHearsChangedOnce)
{
    // Dragged and held: the solver leaves it, its owner moved it.
    moveTo(anchor, {0.0, 1.0, 0.0});
    // The anchor is held, so without this flag the solver would see no move of its own to report.
    // The solve clears the flag, which is why the second one sends 0.
    anchor->setRepositioned(true);
    EXPECT_EQ(s.sys->solve(kFirstTry, true), kzrDone);
    EXPECT_EQ(reactors[0]->messages, (std::vector<int>{1}));
    EXPECT_FALSE(anchor->isRepositioned());
    EXPECT_EQ(s.sys->solve(kFirstTry, true), kzrDone);
    EXPECT_EQ(reactors[0]->messages, (std::vector<int>{1, 0}));
}

TEST_F(KzrReactors, MoveWithinToleranceIsUnchanged)
{
    // Half the tolerance of 1e-7 away from the follower's place, so the constraint counts as met
    // and the follower's reactor must hear 0.
    moveTo(anchor, {0.0, 0.0, 0.5e-7});
    moveTo(follower, {0.0, 0.0, 0.0});
    EXPECT_EQ(s.sys->solve(kFirstTry, true), kzrDone);
    EXPECT_EQ(reactors[1]->messages, (std::vector<int>{0}));
}

TEST_F(KzrReactors, SilentWithoutTheNotifyBit)
{
    // kFirstTry without 0x2000: the bodies are still solved, but no reactor is told.
    EXPECT_EQ(s.sys->solve(0x2, true), kzrDone);
    EXPECT_TRUE(reactors[1]->messages.empty());

    EXPECT_NEAR(placed(follower).x, 0.0, 1e-7);
}

TEST_F(KzrReactors, WithoutTheSolveBitOnlyChecksAndNotifies)
{
    // The follower stays exactly where it was, its gap of 2 is reported as not converged, and its
    // reactor still hears 0. After a real solve the same call finds the constraint met and returns
    // kzrDone.
    EXPECT_EQ(s.sys->solve(kzrSolveNotify, true), kzrNotConverged);
    EXPECT_NEAR(placed(follower).x, 2.0, 0.0);
    EXPECT_EQ(reactors[1]->messages, (std::vector<int>{0}));
    EXPECT_EQ(s.sys->solve(kFirstTry, true), kzrDone);
    EXPECT_EQ(s.sys->solve(kzrSolveNotify, true), kzrDone);
}

TEST_F(KzrReactors, PlacementsAndFixedFlagsAreReadAgainAfterThePass)
{
    // As a curve's data does after recomputing: the reactor hands the hold
    // to its own body and moves it; the next pass must follow.
    reactors[1]->onNotify = [this](RecordingReactor& r) {
        // Acts on the first message only, so that the second pass can settle what this one
        // changed.
        if (r.messages.size() != 1)
            return;
        // The roles are swapped in the middle of a solve. A solver that kept the flags or
        // placements it read at the start would go on holding the anchor at z = 0 and pull the
        // follower back to it.
        anchor->setFixed(false, 0, 0);
        follower->setFixed(true, 0, 0);
        moveTo(follower, {0.0, 0.0, 5.0});
    };
    EXPECT_EQ(s.sys->solve(kFirstTry, true), kzrDone);
    EXPECT_EQ(s.sys->lastPassCount(), 2);
    EXPECT_NEAR(placed(anchor).z, 5.0, 1e-7);
    // Zero tolerance: the follower is now the held body and may not shift at all.
    EXPECT_NEAR(placed(follower).z, 5.0, 0.0);
    EXPECT_EQ(reactors[0]->messages, (std::vector<int>{0, 1}));
}

TEST(KzrCurves, PointGoesToTheNearestPointOfACircle)
{
    Scene s;
    KZRRigidBody* cb = s.curveBody();
    KZRRigidBody* p = s.point({3.0, 4.0, 1.0});
    // The system owns the curve once it is passed to addPointOnCurve; the pointer is kept to read
    // the curve after the solve.
    auto* circle = new CircleCurve(KZRMPoint3d::kOrigin, 2.0);
    KZRConstraint* c = nullptr;
    ASSERT_EQ(s.sys->addPointOnCurve(c, placed(p), p, cb, placed(p), circle, 0, nullptr), kzrDone);
    EXPECT_EQ(s.sys->solve(kFirstTry, true), kzrDone);
    // Seen from above the point is 5 from the centre, so scaling (3, 4) by 2/5 gives (1.2, 1.6),
    // and z drops from 1 to the plane of the circle.
    EXPECT_NEAR(placed(p).x, 1.2, 1e-7);
    EXPECT_NEAR(placed(p).y, 1.6, 1e-7);
    EXPECT_NEAR(placed(p).z, 0.0, 1e-7);
    // The curve is left at the solved parameter, evaluated.
    EXPECT_NEAR(circle->currentParameter(), std::atan2(4.0, 3.0), 1e-7);
    EXPECT_NEAR(circle->currentPoint().distanceTo(placed(p)), 0.0, 1e-7);
}

TEST(KzrCurves, ParameterStaysInTheDomain)
{
    // Beyond the end of a segment the point can only reach the end.
    Scene s;
    KZRRigidBody* cb = s.curveBody();
    KZRRigidBody* p = s.point({15.0, 3.0, 0.0});
    auto* line = new LineCurve(KZRMPoint3d::kOrigin, {10.0, 0.0, 0.0});
    KZRConstraint* c = nullptr;
    ASSERT_EQ(s.sys->addPointOnCurve(c, placed(p), p, cb, placed(p), line, 0, nullptr), kzrDone);
    EXPECT_EQ(s.sys->solve(kFirstTry, true), kzrDone);
    EXPECT_NEAR(placed(p).x, 10.0, 1e-7);
    EXPECT_NEAR(placed(p).y, 0.0, 1e-7);
    // Unclamped, the nearest parameter would be 1.5. The exact comparison demands the bound
    // itself, not a value close to it.
    EXPECT_EQ(line->currentParameter(), 1.0);
    EXPECT_GT(line->prepares, 0);
}

// A point 2 off a line whose tester first answers "not rigid". The control body is in no
// constraint; it serves to carry the reactor that sets the rigid flag at the end of a pass, if
// becomesRigid allows it.
class KzrRigidWait : public testing::Test {
protected:
    void SetUp() override
    {
        cb = s.curveBody();
        p = s.point({3.0, 2.0, 0.0});
        auto* geometry = new KZRExtGeometry;
        // Ownership goes down a chain: the collection takes the tester, and the geometry goes to
        // the system with the constraint. The flag itself stays in the fixture, where the reactor
        // can set it.
        ASSERT_TRUE(geometry->collection().add(new FlagTester(&rigid)));
        ASSERT_EQ(s.sys->addPointOnCurve(c, placed(p), p, cb, placed(p),
                                         new LineCurve(KZRMPoint3d::kOrigin, {10.0, 0.0, 0.0}), 0, geometry),
                  kzrDone);
        // The curve's control point: its notification makes the curve rigid.
        control = s.point({0.0, 0.0, 0.0});
        control->setFixed(true, 0, 0);
        auto* r = new RecordingReactor;
        r->onNotify = [this](RecordingReactor& self) {
            // Taken at the first message, after the first pass has placed the bodies and before
            // the second begins, so it shows whether that pass touched the point.
            if (self.messages.size() == 1)
                positionSeenByCurve = placed(p);
            // Once true the flag stays true; with becomesRigid false it stays false for the whole
            // test.
            rigid = rigid || becomesRigid;
        };
        ASSERT_EQ(s.sys->attachReactor(r, control), kzrDone);
    }
    Scene s;
    KZRRigidBody* cb = nullptr;
    KZRRigidBody* p = nullptr;
    KZRRigidBody* control = nullptr;
    KZRConstraint* c = nullptr;
    bool rigid = false;
    bool becomesRigid = true;
    KZRMPoint3d positionSeenByCurve;
};

TEST_F(KzrRigidWait, PointOnCurveWaitsUntilTheCurveIsRigid)
{
    // Waiting is known before any solve, as the tester already answers false.
    EXPECT_TRUE(c->isWaiting());
    EXPECT_EQ(s.sys->solve(kFirstTry, true), kzrDone);
    // The first pass left the point alone; the second put it on the curve.
    EXPECT_NEAR(positionSeenByCurve.y, 2.0, 0.0);
    // One pass to send the notification that makes the curve rigid, and at least one more to act
    // on it.
    EXPECT_GE(s.sys->lastPassCount(), 2);
    EXPECT_NEAR(placed(p).y, 0.0, 1e-7);
    EXPECT_LE(c->error(), 1e-7);
}

TEST_F(KzrRigidWait, CurveThatNeverBecomesRigidGivesTwelve)
{
    becomesRigid = false;
    EXPECT_EQ(s.sys->solve(kFirstTry, true), kzrNeverRigid);
    // The point was not pulled to a curve that was not ready: y is still exactly 2.
    EXPECT_NEAR(placed(p).y, 2.0, 0.0);
}

TEST_F(KzrRigidWait, HeldPointOnACurveThatNeverBecomesRigidIsMet)
{
    // A dragged point on a grounded curve: nothing to wait for.
    becomesRigid = false;
    // With the curve body held as well, neither side can move. The constraint then counts as met
    // although the point is 2 off the line, and one pass is enough.
    p->setFixed(true, 0, 0);
    EXPECT_EQ(s.sys->solve(kFirstTry, true), kzrDone);
    EXPECT_EQ(s.sys->lastPassCount(), 1);
}

class KzrBudget : public testing::Test {
protected:
    // A reactor that keeps pushing its body off the constraint for a
    // number of notifications, as a curve that keeps recomputing would.
    void build(int restlessNotifications)
    {
        anchor = s.point({0.0, 0.0, 0.0});
        anchor->setFixed(true, 0, 0);
        follower = s.point({1.0, 0.0, 0.0});
        ASSERT_EQ(s.coincide(anchor, follower), kzrDone);
        auto* r = new RecordingReactor;
        r->onNotify = [this, restlessNotifications](RecordingReactor& self) {
            // The message is counted before this runs, so the reactor pushes exactly
            // restlessNotifications times and then falls silent. Each push moves the anchor by 1
            // in y and opens the constraint again, which calls for another pass.
            if (int(self.messages.size()) <= restlessNotifications)
                anchor->transformBy(shiftBy(0.0, 1.0, 0.0));
        };
        ASSERT_EQ(s.sys->attachReactor(r, anchor), kzrDone);
    }
    Scene s;
    KZRRigidBody* anchor = nullptr;
    KZRRigidBody* follower = nullptr;
};

TEST_F(KzrBudget, RestlessReactorsExhaustThePasses)
{
    // Far more pushes than there are passes, so the solve has to end by its budget of 10.
    build(1000);
    EXPECT_EQ(s.sys->solve(kFirstTry, true), kzrPassesExhausted);
    EXPECT_EQ(s.sys->lastPassCount(), 10);
    // Put back on failure.
    EXPECT_NEAR(placed(follower).x, 1.0, 0.0);
    // The restore undoes the reactor's own pushes as well as the solver's moves, both exactly.
    EXPECT_NEAR(placed(anchor).y, 0.0, 0.0);
}

TEST_F(KzrBudget, RetryFlagsGiveALargerBudget)
{
    build(20);
    EXPECT_EQ(s.sys->solve(kFirstTry, true), kzrPassesExhausted);
    // The reactor's count runs on from the failed solve. At one message a pass, that solve used up
    // at most ten of the twenty pushes, so at least ten are left and the retry needs an eleventh,
    // quiet pass to finish.
    EXPECT_EQ(s.sys->solve(kRetry, true), kzrDone);
    EXPECT_GT(s.sys->lastPassCount(), 10);
    EXPECT_NEAR(placed(follower).distanceTo(placed(anchor)), 0.0, 1e-7);
}

TEST(KzrIterations, SlowConvergenceNeedsTheLargerBudget)
{
    // A curve that reports its derivative ten times too long: each step
    // closes only a tenth of the gap, so fifty steps are not enough.
    struct OverstatedLine : LineCurve {
        using LineCurve::LineCurve;
        // Only the derivative is stretched; the point stays true, so the solver still ends up in
        // the right place, just slowly.
        void evalDerivative(double t, KZRMPoint3d& p, KZRMVector3d& d1) override
        {
            LineCurve::evalDerivative(t, p, d1);
            d1 = d1 * 10.0;
        }
    };
    // At a tenth per step, a gap of 3 is still about 0.015 after fifty steps (3 times 0.9 to the
    // 50th) and needs some 164 to fall below 1e-7.
    const struct {
        unsigned flags;
        KZRStatus status;
    } cases[] = {{kFirstTry, kzrNotConverged}, {kFirstTry | kzrSolveLargeBudget, kzrDone}};
    for (const auto& k : cases) {
        // A fresh scene for each case, so the second does not start from where the first left off.
        Scene s;
        KZRRigidBody* cb = s.curveBody();
        KZRRigidBody* p = s.point({3.0, 0.0, 0.0});
        KZRConstraint* c = nullptr;
        ASSERT_EQ(s.sys->addPointOnCurve(c, placed(p), p, cb, KZRMPoint3d::kOrigin,
                                         new OverstatedLine(KZRMPoint3d::kOrigin, {10.0, 0.0, 0.0}), 0, nullptr),
                  kzrDone);
        EXPECT_EQ(s.sys->solve(k.flags, true), k.status) << k.flags;
        if (k.status == kzrDone) {
            EXPECT_LE(c->error(), 1e-7);
            EXPECT_GT(s.sys->lastIterationCount(), 50);
        } else {
            EXPECT_EQ(s.sys->lastIterationCount(), 50);
        }
    }
}

TEST(KzrOwnership, ClearDeletesEverythingHandedOver)
{
    // Declared before the scene so that it is still there when the system's objects count
    // themselves out.
    int deleted = 0;
    Scene s;
    KZRRigidBody* cb = s.curveBody();
    KZRRigidBody* p = s.point({1.0, 1.0, 0.0});
    // Rigid from the start, so the constraint does not wait and the solve below can succeed.
    bool rigid = true;
    auto* geometry = new KZRExtGeometry;
    ASSERT_TRUE(geometry->collection().add(new FlagTester(&rigid, &deleted)));
    KZRConstraint* c = nullptr;
    ASSERT_EQ(s.sys->addPointOnCurve(c, placed(p), p, cb, placed(p),
                                     new LineCurve(KZRMPoint3d::kOrigin, KZRMVector3d::kXAxis, &deleted), 0, geometry),
              kzrDone);
    ASSERT_EQ(s.sys->attachReactor(new RecordingReactor(&deleted), p), kzrDone);
    // Handed over on calls that fail: still the system's.
    EXPECT_EQ(s.sys->attachReactor(new RecordingReactor(&deleted), nullptr), kzrBadArgument);
    EXPECT_EQ(s.sys->addPointOnCurve(c, placed(p), nullptr, cb, placed(p),
                                     new LineCurve(KZRMPoint3d::kOrigin, KZRMVector3d::kXAxis, &deleted), 0, nullptr),
              kzrBadArgument);
    ASSERT_EQ(s.sys->solve(kFirstTry, true), kzrDone);
    s.sys->clear();
    // The tester, the accepted line and reactor, and the line and reactor from the two refused
    // calls. When the refused pair is deleted is left open; the test only asks that both are gone
    // by now.
    EXPECT_EQ(deleted, 5);
    EXPECT_EQ(s.sys->bodyCount(), 0);
    EXPECT_EQ(s.sys->constraintCount(), 0);
    // Ids start at 1, so this was the curve body.
    EXPECT_EQ(s.sys->findBody(1), nullptr);
}

TEST(KzrOwnership, ObjectsOfAnotherSystemAreRefused)
{
    int deleted = 0;
    Scene s, other;
    KZRRigidBody* a = s.point({0.0, 0.0, 0.0});
    KZRRigidBody* b = other.point({0.0, 0.0, 0.0});
    auto* r = new RecordingReactor(&deleted);
    ASSERT_EQ(s.sys->attachReactor(r, a), kzrDone);
    // Refused because the reactor already belongs to the first system. Unlike a new object passed
    // with a bad body, it is not taken over: a second owner would mean a second deletion.
    EXPECT_EQ(other.sys->attachReactor(r, b), kzrBadArgument);
    EXPECT_EQ(s.sys->attachReactor(r, a), kzrBadArgument);
    auto* line = new LineCurve(KZRMPoint3d::kOrigin, KZRMVector3d::kXAxis, &deleted);
    KZRConstraint* c = nullptr;
    KZRRigidBody* cb = s.curveBody();
    ASSERT_EQ(s.sys->addPointOnCurve(c, placed(a), a, cb, placed(a), line, 0, nullptr), kzrDone);
    KZRRigidBody* ocb = other.curveBody();
    EXPECT_EQ(other.sys->addPointOnCurve(c, placed(b), b, ocb, placed(b), line, 0, nullptr), kzrBadArgument);
    // Clearing the system that refused them must leave the reactor and the line alone; only
    // clearing their true owner brings the count to 2, one deletion each.
    other.sys->clear();
    EXPECT_EQ(deleted, 0);
    s.sys->clear();
    EXPECT_EQ(deleted, 2);
}

// Drags as the bridge runs them: move and hold the dragged body, solve
// with the first flag word, read the others back.
TEST(KzrDrag, MirroredPointFollowsItsDraggedPartner)
{
    Scene s;
    // The mirror is the plane x = 0, so the partner's x changes sign while y and z are carried
    // over.
    KZRRigidBody* pl = s.plane(KZRMPoint3d::kOrigin, KZRMVector3d::kXAxis);
    KZRRigidBody* a = s.point({1.0, 0.5, 0.0});
    KZRRigidBody* b = s.point({-1.0, 0.5, 0.0});
    ASSERT_EQ(s.mirror(a, b, pl), kzrDone);
    auto* heard = new RecordingReactor;
    ASSERT_EQ(s.sys->attachReactor(heard, b), kzrDone);
    for (int step = 1; step <= 20; ++step) {
        // The height grows with the square of the step, so the moves get longer: 0.03 at the first
        // step, 1.17 at the last, which ends at (3, -3.5, 12).
        const KZRMPoint3d target(1.0 + 0.1 * step, 0.5 - 0.2 * step, 0.03 * step * step);
        // Still held from the step before, so it is released first. It is held again before the
        // solve, which leaves b as the only point free to move; otherwise the solver could meet
        // the mirror by shifting a off its target.
        a->setFixed(false, 0, 0);
        moveTo(a, target);
        a->setRepositioned(true);
        a->setFixed(true, 0, 0);
        ASSERT_EQ(s.sys->solve(kFirstTry, true), kzrDone) << step;
        EXPECT_NEAR(placed(b).x, -target.x, 1e-7);
        EXPECT_NEAR(placed(b).y, target.y, 1e-7);
        EXPECT_NEAR(placed(b).z, target.z, 1e-7);
        // Each step moves the partner by far more than the tolerance, so its last message must be
        // 1.
        EXPECT_EQ(heard->messages.back(), 1);
    }
}

TEST(KzrDrag, PointOnAPlaneStaysInIt)
{
    // Tied to the dragged point in x and y only, it slides in a tilted plane.
    Scene s;
    const KZRMVector3d n = KZRMVector3d(0.0, 1.0, 2.0).normal();
    KZRRigidBody* pl = s.plane({0.0, 0.0, 1.0}, n);
    KZRRigidBody* q = s.point({0.0, 0.0, 1.0});
    KZRRigidBody* p = s.point({0.0, 0.0, 1.0});
    ASSERT_EQ(s.onPlane(p, pl), kzrDone);
    KZRConstraint* c = nullptr;
    // Called directly because the coincide helper ties all three coordinates.
    ASSERT_EQ(s.sys->addCoincidence(c, q, p, placed(p), placed(q), 0, 0, 0.0, 2), kzrDone);
    const KZRMPlane plane({0.0, 0.0, 1.0}, n);
    for (int step = 1; step <= 10; ++step) {
        // The constant z of 7 would pull p out of the plane if z were tied too. The plane is y + 2
        // (z - 1) = 0, so p must end at z = 1 + 0.2 step, for instance (3, -4, 3) at step 10.
        moveTo(q, {0.3 * step, -0.4 * step, 7.0});
        q->setFixed(true, 0, 0);
        ASSERT_EQ(s.sys->solve(kFirstTry, true), kzrDone);
        EXPECT_NEAR(plane.signedDistanceTo(placed(p)), 0.0, 1e-7);
        EXPECT_NEAR(placed(p).x, 0.3 * step, 1e-7);
        EXPECT_NEAR(placed(p).y, -0.4 * step, 1e-7);
    }
}

} // namespace

namespace {

using namespace kzrtest;

// A curve recomputed by its control point's reactor, as the bridge's curve
// data does: the line from the control point to a fixed end, rigid once
// recomputed in this solve.
class KzrReshapedCurve : public testing::Test {
protected:
    void SetUp() override
    {
        cb = s.curveBody();
        control = s.point({0.0, 0.0, 0.0});
        end = KZRMPoint3d(10.0, 0.0, 0.0);
        // Parameter 0 is the control point and 1 the fixed end, a layout the reactor keeps when it
        // reshapes the line.
        line = new LineCurve(placed(control), end - placed(control));
        p = s.point({4.0, 0.0, 0.0});
        auto* geometry = new KZRExtGeometry;
        tester = new DependentTester(&rigid, control);
        ASSERT_TRUE(geometry->collection().add(tester));
        ASSERT_EQ(s.sys->addPointOnCurve(c, placed(p), p, cb, placed(p), line, 0, geometry), kzrDone);
        auto* r = new RecordingReactor;
        r->onNotify = [this](RecordingReactor& self) {
            // Reshapes when the control point has moved, and also at the first message after a
            // drag, which clears the flag. The flag is set only after the line is updated: once it
            // is true the solver may use the curve, and it must then see the new shape.
            if (self.messages.back() == 1 || !rigid) {
                line->p0 = placed(control);
                line->d = end - line->p0;
            }
            rigid = true;
        };
        ASSERT_EQ(s.sys->attachReactor(r, control), kzrDone);
    }

    void drag(const KZRMPoint3d& to)
    {
        // Each drag starts with the curve not rigid, so the point waits for the reactor to reshape
        // the line instead of being solved against the old one.
        rigid = false;
        control->setFixed(false, 0, 0);
        control->transformBy(KZRMMatrix3d().setToTranslation(to - placed(control)));
        control->setRepositioned(true);
        control->setFixed(true, 0, 0);
    }

    class DependentTester : public FlagTester {
    public:
        DependentTester(bool* rigidFlag, const KZRRigidBody* on) : FlagTester(rigidFlag), on(on) {}
        bool hasParametricDependency() override { return parametric; }
        // With `on` set to null this denies dependency on any real body, which is how a test
        // switches it off.
        bool hasDependencyOn(const KZRRigidBody* body) override { return body == on; }
        const KZRRigidBody* on;
        bool parametric = false;
    };

    Scene s;
    KZRRigidBody* cb = nullptr;
    KZRRigidBody* control = nullptr;
    KZRRigidBody* p = nullptr;
    KZRMPoint3d end;
    LineCurve* line = nullptr;
    DependentTester* tester = nullptr;
    KZRConstraint* c = nullptr;
    bool rigid = false;
};

TEST_F(KzrReshapedCurve, PointStaysOnTheCurveWhileAControlPointMoves)
{
    for (int step = 1; step <= 10; ++step) {
        drag(KZRMPoint3d(0.0, 0.5 * step, 0.1 * step));
        ASSERT_EQ(s.sys->solve(kFirstTry, true), kzrDone) << step;
        EXPECT_LE(c->error(), 1e-7);
        // On the line as it is now, not as it was.
        const KZRMVector3d off = placed(p) - line->p0;
        // Perpendicular distance from the line, worked out from its present p0 and d, as a check
        // that does not rest on the constraint's own error.
        EXPECT_NEAR(off.crossProduct(line->d).length() / line->d.length(), 0.0, 1e-7);
    }
}

TEST_F(KzrReshapedCurve, DependentCurvesSeatTheirParameterAgain)
{
    // Seated by projection when it first takes part; again only when the
    // tester says the curve follows a body that moved since, or that its
    // parametrisation changes with every shape.
    const struct {
        bool dependsOnControl;
        bool parametric;
        int seatsPerDrag;
    } cases[] = {{false, false, 0}, {true, false, 1}, {false, true, 1}};
    for (const auto& k : cases) {
        tester->on = k.dependsOnControl ? control : nullptr;
        tester->parametric = k.parametric;
        // Settles the scene under the new tester answers and gets the seating asked for by the
        // reseat flag out of the way, so the loop below counts only what the drags cause.
        ASSERT_EQ(s.sys->solve(kzrSolveReseat | kFirstTry, true), kzrDone);
        // Two drags per case, with the counter set back before each, show that the seating is
        // repeated for every drag and not done just once.
        for (double y : {1.0, 3.0}) {
            line->projects = 0;
            drag(KZRMPoint3d(0.0, y, 0.0));
            ASSERT_EQ(s.sys->solve(kFirstTry, true), kzrDone);
            // A curve that depends on nothing keeps its old parameter and is not projected, yet
            // the point still ends on the line. The others are projected once per drag, however
            // many passes the solve takes.
            EXPECT_EQ(line->projects, k.seatsPerDrag) << k.dependsOnControl << k.parametric;
            EXPECT_LE(c->error(), 1e-7);
        }
    }
}

} // namespace

namespace {

using namespace kzrtest;

// A caller's tests script the statuses; the rest stays the real system.
class ScriptedSystem : public KZRSystem {
public:
    // Hands out scripted statuses in order without touching the bodies, then falls back to the
    // real solve when the script is empty. The flags are recorded in both cases.
    KZRStatus solve(unsigned flags, bool restoreOnFailure) override
    {
        flagsSeen.push_back(flags);
        if (script.empty())
            return KZRSystem::solve(flags, restoreOnFailure);
        const KZRStatus s = script.front();
        script.erase(script.begin());
        return s;
    }
    static KZRSystem* make() { return new ScriptedSystem; }
    std::vector<KZRStatus> script;
    std::vector<unsigned> flagsSeen;
};

TEST(KzrFactory, InstalledFactoryMakesTheSystems)
{
    KZRSystem::setFactory(&ScriptedSystem::make);
    KZRSystem* sys = KZRSystem::createKZRSystem();
    // The factory is shared by the whole process, so it is taken out at once, before an assertion
    // can leave the test early and let later tests create scripted systems.
    KZRSystem::setFactory(nullptr);
    auto* scripted = dynamic_cast<ScriptedSystem*>(sys);
    ASSERT_NE(scripted, nullptr);
    // One entry only: the first solve gets it, and the second runs the real solver, which has a
    // single body and no constraint and so succeeds.
    scripted->script = {kzrPassesExhausted};
    KZRRigidBody* b = nullptr;
    ASSERT_EQ(sys->createRigidBody(b, 1, KZRMMatrix3d::kIdentity, KZRMPoint3d::kOrigin), kzrDone);
    EXPECT_EQ(sys->solve(kFirstTry, true), kzrPassesExhausted);
    EXPECT_EQ(sys->solve(kRetry, true), kzrDone);
    EXPECT_EQ(scripted->flagsSeen, (std::vector<unsigned>{kFirstTry, kRetry}));
    delete sys;

    KZRSystem* plain = KZRSystem::createKZRSystem();
    // With the factory set to null, creation goes back to the ordinary system.
    EXPECT_EQ(dynamic_cast<ScriptedSystem*>(plain), nullptr);
    delete plain;
}

} // namespace
