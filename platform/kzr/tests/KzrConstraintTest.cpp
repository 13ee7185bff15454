// Each constraint kind alone, which body a minimum-norm step moves, the
// failure statuses and refused input.
#include <functional>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "KzrFixtures.h"

namespace {

using namespace kzrtest;


// A tolerance of 0.0 passes only on exact equality; tests use it to show that a body was not
// touched at all.
void expectAt(const KZRMPoint3d& p, double x, double y, double z, double tol = 1e-7)
{
    EXPECT_NEAR(p.x, x, tol);
    EXPECT_NEAR(p.y, y, tol);
    EXPECT_NEAR(p.z, z, tol);
}

// The check lambdas copy the body pointer (m = b.moving) because the Built they are assigned to is
// a local of the builder. A reference to it would dangle once the builder returns.
struct Built {
    KZRConstraint* c = nullptr;
    KZRRigidBody* moving = nullptr;
    KZRRigidBody* held = nullptr;
    // Where the solve must leave the moving body, beyond the residual.
    std::function<void()> check;
};

// The builder runs inside the test, since its bodies must belong to that test's own Scene.
struct KindCase {
    const char* name;
    std::function<Built(Scene&)> build;
};

// The result becomes part of the test's name, so the table entries must be unique and made of
// letters and digits only.
std::string kindName(const testing::TestParamInfo<KindCase>& i)
{
    return i.param.name;
}

class KzrKindAlone : public testing::TestWithParam<KindCase> {};

TEST_P(KzrKindAlone, MeetsTheConstraintMovingOnlyTheFreeBody)
{
    Scene s;
    Built b = GetParam().build(s);
    ASSERT_NE(b.c, nullptr);
    // The case must start clearly violated; otherwise a solve that does nothing would pass the
    // error check below.
    ASSERT_GT(b.c->error(), 1e-3);
    const KZRMMatrix3d heldBefore = b.held->getTransform();
    const KZRMMatrix3d movingBefore = b.moving->getTransform();

    EXPECT_EQ(s.sys->solve(kFirstTry, true), kzrDone);
    EXPECT_LE(b.c->error(), 1e-7);
    // Compared with exactly zero: the held body's transform must come back unchanged, not merely
    // close. The next check demands the opposite of the moving body, so the correction cannot land
    // on the wrong one.
    EXPECT_EQ(b.held->getTransform().maxDifference(heldBefore), 0.0);
    EXPECT_GT(b.moving->getTransform().maxDifference(movingBefore), 1e-3);
    if (b.check)
        b.check();
}

const KindCase kKinds[] = {
    {"Coincidence",
     [](Scene& s) {
         Built b;
         b.held = s.point({1.0, 2.0, 3.0});
         b.held->setFixed(true, 0, 0);
         b.moving = s.point({4.0, 0.0, 0.0});
         // The points are given in reverse of the bodies: the moving body's point first, then the
         // held body's.
         s.sys->addCoincidence(b.c, b.held, b.moving, placed(b.moving), placed(b.held), 0, 0, 0.0, 3);
         b.check = [m = b.moving] { expectAt(placed(m), 1.0, 2.0, 3.0); };
         return b;
     }},
    {"PointOnPlane",
     [](Scene& s) {
         Built b;
         b.held = s.plane({0.0, 0.0, 2.0}, KZRMVector3d::kZAxis);
         b.moving = s.point({1.0, 1.0, 5.0});
         const KZRMPoint3d o(0.0, 0.0, 2.0);
         s.sys->addPointOnPlane(b.c, 0, o, b.moving, b.held, placed(b.moving), KZRMPlane(o, KZRMVector3d::kZAxis), 0,
                                0, 0.0, 0);
         // The shortest way in: straight down.
         b.check = [m = b.moving] { expectAt(placed(m), 1.0, 1.0, 2.0); };
         return b;
     }},
    {"VectorOnPlane",
     [](Scene& s) {
         Built b;
         b.held = s.plane(KZRMPoint3d::kOrigin, KZRMVector3d::kZAxis);
         const KZRMVector3d v(0.0, 1.0, 1.0);
         b.moving = s.direction(v);
         s.sys->addVectorOnPlane(b.c, 0, KZRMPoint3d::kOrigin, KZRMPoint3d::kOrigin, b.moving, b.held,
                                 KZRMLine3d(KZRMPoint3d::kOrigin, v), KZRMPlane(KZRMPoint3d::kOrigin, KZRMVector3d::kZAxis),
                                 0, 0, 0.0, 0);
         // The least turn lays it flat along y.
         b.check = [m = b.moving] {
             const KZRMVector3d z = zOf(m);
             EXPECT_NEAR(z.length(), 1.0, 1e-12);
             // The sign matters. Starting from (0, 1, 1), y is 45 degrees away and -y is 135
             // degrees away; both lie in the plane, but only the first is the least turn.
             EXPECT_NEAR(z.y, 1.0, 1e-7);
         };
         return b;
     }},
    {"SymmetricPoints",
     [](Scene& s) {
         Built b;
         KZRRigidBody* pl = s.plane(KZRMPoint3d::kOrigin, KZRMVector3d::kXAxis);
         b.held = s.point({2.0, 1.0, 0.0});
         b.held->setFixed(true, 0, 0);
         // With the other point fixed, this one must make the whole move, from the origin to the
         // mirror image of (2, 1, 0) about x = 0, which is (-2, 1, 0).
         b.moving = s.point(KZRMPoint3d::kOrigin);
         s.sys->addSymmetricPoints(b.c, b.held, b.moving, placed(b.held), placed(b.moving), pl,
                                   KZRMPlane(KZRMPoint3d::kOrigin, KZRMVector3d::kXAxis));
         b.check = [m = b.moving] { expectAt(placed(m), -2.0, 1.0, 0.0); };
         return b;
     }},
    {"SymmetricDirections",
     [](Scene& s) {
         Built b;
         KZRRigidBody* pl = s.plane(KZRMPoint3d::kOrigin, KZRMVector3d::kXAxis);
         // This vector is not of unit length. Its mirror image is (-1, 1, 0), which as a unit
         // vector gives the -sqrt(0.5) and sqrt(0.5) expected below.
         const KZRMVector3d d0(1.0, 1.0, 0.0);
         b.held = s.direction(d0);
         b.held->setFixed(true, 0, 0);
         b.moving = s.direction(KZRMVector3d::kZAxis);
         s.sys->addSymmetricDirections(b.c, b.held, b.moving, d0, KZRMVector3d::kZAxis, pl,
                                       KZRMPlane(KZRMPoint3d::kOrigin, KZRMVector3d::kXAxis));
         b.check = [m = b.moving] {
             const KZRMVector3d z = zOf(m);
             EXPECT_NEAR(z.x, -std::sqrt(0.5), 1e-7);
             EXPECT_NEAR(z.y, std::sqrt(0.5), 1e-7);
         };
         return b;
     }},
    {"PointOnLine",
     [](Scene& s) {
         Built b;
         b.held = s.curveBody();
         b.moving = s.point({3.0, 2.0, 0.0});
         // The line runs along x, so the nearest point on it to (3, 2, 0) is (3, 0, 0): the point
         // should drop straight onto the line without sliding along it.
         s.sys->addPointOnCurve(b.c, placed(b.moving), b.moving, b.held, placed(b.moving),
                                new LineCurve(KZRMPoint3d::kOrigin, {10.0, 0.0, 0.0}), 0, nullptr);
         b.check = [m = b.moving] { expectAt(placed(m), 3.0, 0.0, 0.0); };
         return b;
     }},
    {"CurveNormalToPlane",
     [](Scene& s) {
         Built b;
         b.held = s.curveBody();
         const KZRMVector3d n(1.0, 1.0, 0.0);
         // The last argument leaves this plane free, which the case needs because the plane is the
         // body that has to move and turn.
         b.moving = s.plane({2.0, 1.0, 0.5}, n, false);
         const KZRMPoint3d o = placed(b.moving);
         s.sys->addCurveNormalToPlane(b.c, o, o, b.moving, b.held, KZRMLine3d(o, n),
                                      new LineCurve(KZRMPoint3d::kOrigin, {10.0, 0.0, 0.0}), 0, nullptr);
         // Through the line, facing along it.
         b.check = [m = b.moving] {
             const KZRMPoint3d p = placed(m);
             EXPECT_NEAR(p.y, 0.0, 1e-7);
             EXPECT_NEAR(p.z, 0.0, 1e-7);
             // The absolute value accepts either facing, since a plane with normal -x is just as
             // normal to the line. The x position goes unchecked because any place along the line
             // meets the constraint.
             EXPECT_NEAR(std::fabs(zOf(m).normal().x), 1.0, 1e-7);
         };
         return b;
     }},
};

INSTANTIATE_TEST_SUITE_P(Kinds, KzrKindAlone, testing::ValuesIn(kKinds), kindName);

// With both ends fixed there is nothing to solve for, so solve answers kzrDone although the points
// stay 5 apart. A caller therefore cannot read kzrDone as proof that every constraint has a small
// error.
TEST(KzrFixedBodies, ConstraintBetweenFixedBodiesCountsAsMet)
{
    Scene s;
    KZRRigidBody* a = s.point({0.0, 0.0, 0.0});
    KZRRigidBody* b = s.point({5.0, 0.0, 0.0});
    a->setFixed(true, 0, 0);
    b->setFixed(true, 0, 0);
    ASSERT_EQ(s.coincide(a, b), kzrDone);
    EXPECT_EQ(s.sys->solve(kFirstTry, true), kzrDone);
    expectAt(placed(b), 5.0, 0.0, 0.0, 0.0);
}

TEST(KzrFixedBodies, HeldTranslationStillTurns)
{
    // A direction body held in translation only keeps rotating freely.
    Scene s;
    KZRRigidBody* pl = s.plane(KZRMPoint3d::kOrigin, KZRMVector3d::kZAxis);
    const KZRMVector3d v(0.0, 1.0, 1.0);
    KZRRigidBody* d = s.direction(v);
    // The two trailing flags choose what is held: 1, 0 holds translation only, 0, 1 holds rotation
    // only, and 0, 0 is used throughout for a body held completely.
    d->setFixed(true, 1, 0);
    KZRConstraint* c = nullptr;
    s.sys->addVectorOnPlane(c, 0, KZRMPoint3d::kOrigin, KZRMPoint3d::kOrigin, d, pl, KZRMLine3d(KZRMPoint3d::kOrigin, v),
                            KZRMPlane(KZRMPoint3d::kOrigin, KZRMVector3d::kZAxis), 0, 0, 0.0, 0);
    EXPECT_EQ(s.sys->solve(kFirstTry, true), kzrDone);
    EXPECT_LE(c->error(), 1e-7);
    // Body d already meets its constraint by now; holding its rotation keeps the second solve
    // about e alone.
    d->setFixed(true, 0, 1);
    KZRRigidBody* e = s.direction(v);
    e->setFixed(true, 0, 1);
    KZRConstraint* c2 = nullptr;
    s.sys->addVectorOnPlane(c2, 0, KZRMPoint3d::kOrigin, KZRMPoint3d::kOrigin, e, pl, KZRMLine3d(KZRMPoint3d::kOrigin, v),
                            KZRMPlane(KZRMPoint3d::kOrigin, KZRMVector3d::kZAxis), 0, 0, 0.0, 0);
    // Held in rotation, a direction has nothing left to move.
    EXPECT_EQ(s.sys->solve(kFirstTry, true), kzrDone);
    // The direction still stands 45 degrees out of the plane, so its error stays large even though
    // the solve reported kzrDone.
    EXPECT_GT(c2->error(), 0.5);
}

// The gap is (4, 2, 0). Sharing it equally gives a squared step of 5 + 5 = 10, while moving one
// point alone would give 20, so the smallest step brings both to (2, 1, 0).
TEST(KzrMinimumNorm, TwoFreePointsMeetHalfway)
{
    Scene s;
    KZRRigidBody* a = s.point({0.0, 0.0, 0.0});
    KZRRigidBody* b = s.point({4.0, 2.0, 0.0});
    ASSERT_EQ(s.coincide(a, b), kzrDone);
    EXPECT_EQ(s.sys->solve(kFirstTry, true), kzrDone);
    expectAt(placed(a), 2.0, 1.0, 0.0);
    expectAt(placed(b), 2.0, 1.0, 0.0);
}

TEST(KzrMinimumNorm, PointHeldByAPlaneLeavesTheMoveToItsPartner)
{
    // p may only slide in its plane; the gap across the plane is q's to close.
    Scene s;
    KZRRigidBody* pl = s.plane(KZRMPoint3d::kOrigin, KZRMVector3d::kZAxis);
    KZRRigidBody* p = s.point({0.0, 0.0, 0.0});
    KZRRigidBody* q = s.point({0.0, 0.0, 1.0});
    ASSERT_EQ(s.onPlane(p, pl), kzrDone);
    ASSERT_EQ(s.coincide(p, q), kzrDone);
    EXPECT_EQ(s.sys->solve(kFirstTry, true), kzrDone);
    // Without the plane the two points would meet at z = 0.5. Here that would break the plane
    // constraint, so p stays and q moves the full distance.
    expectAt(placed(p), 0.0, 0.0, 0.0);
    expectAt(placed(q), 0.0, 0.0, 0.0);
}

TEST(KzrMinimumNorm, DraggedPointPullsItsChain)
{
    Scene s;
    KZRRigidBody* a = s.point({0.0, 0.0, 0.0});
    KZRRigidBody* b = s.point({0.0, 0.0, 0.0});
    KZRRigidBody* c = s.point({0.0, 0.0, 0.0});
    ASSERT_EQ(s.coincide(a, b), kzrDone);
    ASSERT_EQ(s.coincide(b, c), kzrDone);
    KZRMMatrix3d shift;
    // The constraints are added while all three points coincide, and the head is shifted only
    // afterwards, so the shift is what violates them. Fixing the head then keeps it from moving
    // back to share the correction.
    a->transformBy(shift.setToTranslation(KZRMVector3d(1.0, -2.0, 0.5)));
    a->setFixed(true, 0, 0);
    EXPECT_EQ(s.sys->solve(kFirstTry, true), kzrDone);
    expectAt(placed(b), 1.0, -2.0, 0.5);
    expectAt(placed(c), 1.0, -2.0, 0.5);
}

// Mirroring about x = 0 needs a.x + b.x = 0, but the sum starts at 1 - 3 = -2. Each point takes
// half of the missing 2, giving 2 and -2.
TEST(KzrMinimumNorm, MirroredPairSharesTheCorrection)
{
    Scene s;
    KZRRigidBody* pl = s.plane(KZRMPoint3d::kOrigin, KZRMVector3d::kXAxis);
    KZRRigidBody* a = s.point({1.0, 0.0, 0.0});
    KZRRigidBody* b = s.point({-3.0, 0.0, 0.0});
    ASSERT_EQ(s.mirror(a, b, pl), kzrDone);
    EXPECT_EQ(s.sys->solve(kFirstTry, true), kzrDone);
    expectAt(placed(a), 2.0, 0.0, 0.0);
    expectAt(placed(b), -2.0, 0.0, 0.0);
}

TEST(KzrMinimumNorm, CoincidenceInTwoCoordinatesLeavesTheThird)
{
    Scene s;
    KZRRigidBody* a = s.point({1.0, 1.0, 1.0});
    a->setFixed(true, 0, 0);
    KZRRigidBody* b = s.point({0.0, 0.0, 7.0});
    KZRConstraint* c = nullptr;
    // With dimension 2 only x and y are matched; z stays at 7 although the fixed point has z = 1.
    ASSERT_EQ(s.sys->addCoincidence(c, a, b, placed(b), placed(a), 0, 0, 0.0, 2), kzrDone);
    EXPECT_EQ(s.sys->solve(kFirstTry, true), kzrDone);
    expectAt(placed(b), 1.0, 1.0, 7.0);
}

TEST(KzrFailure, ParallelPlanesAreInconsistent)
{
    Scene s;
    KZRRigidBody* low = s.plane({0.0, 0.0, 0.0}, KZRMVector3d::kZAxis);
    KZRRigidBody* high = s.plane({0.0, 0.0, 1.0}, KZRMVector3d::kZAxis);
    KZRRigidBody* p = s.point({3.0, 0.0, 4.0});
    ASSERT_EQ(s.onPlane(p, low), kzrDone);
    ASSERT_EQ(s.onPlane(p, high), kzrDone);
    // The second argument decides what a failed solve leaves behind: true restores the start
    // positions, false keeps the last result. The restore is checked exactly, and it also means
    // that the second solve starts from z = 4 again.
    EXPECT_EQ(s.sys->solve(kFirstTry, true), kzrInconsistent);
    // Put back where it was.
    expectAt(placed(p), 3.0, 0.0, 4.0, 0.0);
    // Kept: the least-squares compromise between the planes.
    EXPECT_EQ(s.sys->solve(kFirstTry, false), kzrInconsistent);
    // At z = 0.5 the point misses each plane by 0.5, a squared sum of 0.5, against 1.0 when lying
    // on either plane. No constraint acts on x, so it stays at 3.
    expectAt(placed(p), 3.0, 0.0, 0.5);
}

TEST(KzrFailure, PointPinnedTwiceIsOverDetermined)
{
    Scene s;
    KZRRigidBody* a = s.point({0.0, 0.0, 0.0});
    KZRRigidBody* b = s.point({1.0, 0.0, 0.0});
    a->setFixed(true, 0, 0);
    b->setFixed(true, 0, 0);
    KZRRigidBody* p = s.point({0.0, 3.0, 0.0});
    ASSERT_EQ(s.coincide(a, p), kzrDone);
    ASSERT_EQ(s.coincide(b, p), kzrDone);
    // Six equations act on the three coordinates of p and contradict each other, which gives a
    // different status from the parallel planes, where two equations act on three coordinates. The
    // count alone is no failure, as the next test has six equations too and solves.
    EXPECT_EQ(s.sys->solve(kFirstTry, true), kzrOverDetermined);
}

TEST(KzrFailure, RedundantButConsistentConstraintsSolve)
{
    // Two coincidences to the same fixed point agree: redundancy is no fault.
    Scene s;
    KZRRigidBody* a = s.point({1.0, 1.0, 1.0});
    a->setFixed(true, 0, 0);
    KZRRigidBody* p = s.point({0.0, 0.0, 0.0});
    ASSERT_EQ(s.coincide(a, p), kzrDone);
    // Adding the same coincidence a second time is accepted as well; duplicates are not refused
    // when they are added.
    ASSERT_EQ(s.coincide(a, p), kzrDone);
    EXPECT_EQ(s.sys->solve(kFirstTry, true), kzrDone);
    expectAt(placed(p), 1.0, 1.0, 1.0);
}

TEST(KzrBadInput, RefusedCallsAnswerBadArgumentAndAddNothing)
{
    Scene s;
    Scene other;
    KZRRigidBody* a = s.point({0.0, 0.0, 0.0});
    KZRRigidBody* foreign = other.point({1.0, 0.0, 0.0});
    KZRRigidBody* pl = s.plane(KZRMPoint3d::kOrigin, KZRMVector3d::kZAxis);
    const KZRMPoint3d o = KZRMPoint3d::kOrigin;
    const KZRMPlane zPlane(o, KZRMVector3d::kZAxis);
    // A non-null value that is never dereferenced. It lets the loop see that a refused call itself
    // sets its output to null.
    KZRConstraint* c = reinterpret_cast<KZRConstraint*>(&s);
    // The calls are stored as functions so that each one runs inside the loop, after c has been
    // reset, and a failure can be reported by its name.
    const struct {
        const char* what;
        std::function<KZRStatus()> call;
    } cases[] = {
        {"null body", [&] { return s.sys->addCoincidence(c, a, nullptr, o, o, 0, 0, 0.0, 3); }},
        {"body of another system", [&] { return s.sys->addCoincidence(c, a, foreign, o, o, 0, 0, 0.0, 3); }},
        {"dimension 4", [&] { return s.sys->addCoincidence(c, a, a, o, o, 0, 0, 0.0, 4); }},
        {"reserved argument", [&] { return s.sys->addCoincidence(c, a, a, o, o, 1, 0, 0.0, 3); }},
        {"zero normal", [&] { return s.sys->addPointOnPlane(c, 0, o, a, pl, o, KZRMPlane(o, KZRMVector3d()), 0, 0, 0.0, 0); }},
        {"null plane body", [&] { return s.sys->addPointOnPlane(c, 0, o, a, nullptr, o, zPlane, 0, 0, 0.0, 0); }},
        {"zero line", [&] {
             return s.sys->addVectorOnPlane(c, 0, o, o, a, pl, KZRMLine3d(o, o), zPlane, 0, 0, 0.0, 0);
         }},
        {"foreign mirror plane", [&] { return s.sys->addSymmetricPoints(c, a, a, o, o, foreign, zPlane); }},
        {"zero direction", [&] {
             return s.sys->addSymmetricDirections(c, a, a, KZRMVector3d(), KZRMVector3d::kXAxis, pl, zPlane);
         }},
        {"no curve", [&] { return s.sys->addPointOnCurve(c, o, a, pl, o, nullptr, 0, nullptr); }},
        {"curve on null body", [&] {
             return s.sys->addPointOnCurve(c, o, a, nullptr, o, new LineCurve(o, KZRMVector3d::kXAxis), 0, nullptr);
         }},
        {"normal plane without body", [&] {
             return s.sys->addCurveNormalToPlane(c, o, o, nullptr, pl, KZRMLine3d(o, KZRMVector3d::kZAxis),
                                                 new LineCurve(o, KZRMVector3d::kXAxis), 0, nullptr);
         }},
    };
    for (const auto& k : cases) {
        // The previous refusal has cleared c, so it must be set again or the null check would
        // prove nothing for this case.
        c = reinterpret_cast<KZRConstraint*>(&s);
        EXPECT_EQ(k.call(), kzrBadArgument) << k.what;
        EXPECT_EQ(c, nullptr) << k.what;
    }
    // No refused call may leave a constraint behind, and a system with bodies but no constraints
    // still solves.
    EXPECT_EQ(s.sys->constraintCount(), 0);
    EXPECT_EQ(s.sys->solve(kFirstTry, true), kzrDone);
}

TEST(KzrBadInput, BodiesNeedAnUnusedIdAndAnInvertibleFrame)
{
    Scene s;
    KZRRigidBody* b = nullptr;
    ASSERT_EQ(s.sys->createRigidBody(b, 7, KZRMMatrix3d::kIdentity, KZRMPoint3d::kOrigin), kzrDone);
    EXPECT_EQ(s.sys->findBody(7), b);
    EXPECT_EQ(b->getId(), 7);
    // Starts as a valid pointer so that the null check below shows that the refused call cleared
    // it.
    KZRRigidBody* again = b;
    EXPECT_EQ(s.sys->createRigidBody(again, 7, KZRMMatrix3d::kIdentity, KZRMPoint3d::kOrigin), kzrBadArgument);
    EXPECT_EQ(again, nullptr);
    KZRMMatrix3d flat;
    // The x axis is used twice, so the frame is flat and has no inverse. The id 8 is unused, which
    // leaves the frame as the only reason to refuse the call below.
    flat.setCoordSystem(KZRMPoint3d::kOrigin, KZRMVector3d::kXAxis, KZRMVector3d::kXAxis, KZRMVector3d::kZAxis);
    EXPECT_EQ(s.sys->createRigidBody(again, 8, flat, KZRMPoint3d::kOrigin), kzrBadArgument);
    // Only the first body counts; neither refused call added one.
    EXPECT_EQ(s.sys->bodyCount(), 1);
}

// The callback tries both a nested solve and a new constraint while the outer solve is running.
// Both must be turned away without disturbing the outer solve, which still finishes with kzrDone.
TEST(KzrBadInput, CallbacksCannotReenterTheSolve)
{
    Scene s;
    KZRRigidBody* a = s.point({0.0, 0.0, 0.0});
    a->setFixed(true, 0, 0);
    KZRRigidBody* b = s.point({1.0, 0.0, 0.0});
    ASSERT_EQ(s.coincide(a, b), kzrDone);
    auto* r = new RecordingReactor;
    // Both start as kzrDone, a value the checks below reject, so the test also fails if the
    // callback never runs. The callback writes to them by reference, which works because the solve
    // ends before they go out of scope.
    KZRStatus inner = kzrDone, added = kzrDone;
    r->onNotify = [&](RecordingReactor&) {
        inner = s.sys->solve(kFirstTry, true);
        added = s.coincide(a, b);
    };
    ASSERT_EQ(s.sys->attachReactor(r, b), kzrDone);
    EXPECT_EQ(s.sys->solve(kFirstTry, true), kzrDone);
    EXPECT_EQ(inner, kzrNotRun);
    EXPECT_EQ(added, kzrBadArgument);
    EXPECT_EQ(s.sys->constraintCount(), 1);
}

} // namespace

namespace {

using namespace kzrtest;

TEST(KzrBodyPlacement, TransformByPostMultipliesSoAFrameCanBeReached)
{
    // Turning a body to a frame F is done with transformBy(M^-1 * F).
    Scene s;
    KZRRigidBody* d = s.direction(KZRMVector3d(0.0, 0.0, 1.0));
    const KZRMMatrix3d f = frameFromNormal(KZRMVector3d(1.0, 2.0, 2.0).normal());
    // With M as the present transform, M * (M^-1 * F) = F, so the body lands on the frame whatever
    // its present placement is.
    d->transformBy(d->getTransform().inverse() * f);
    EXPECT_LT(d->getState().t().maxDifference(f), 1e-14);
    KZRMMatrix3d shift;
    d->transformBy(shift.setToTranslation(KZRMVector3d(0.0, 0.0, 4.0)));
    // The shift acts after the frame: the origin moves in world z.
    EXPECT_NEAR(placed(d).z, 4.0, 1e-15);
    // The vector (1, 2, 2) has length 3, so its unit y part is 2/3; the shift must leave the
    // direction alone.
    EXPECT_NEAR(zOf(d).y, 2.0 / 3.0, 1e-15);
}

} // namespace

namespace {

using namespace kzrtest;

// Bodies that carry planes and curves turn as well as translate. Gauss-
// Newton on exact derivatives needs only a few steps for these; a wrong
// derivative of a turn shows as many more, or as no solution.
struct FreePlaneCase {
    // Unlike KindCase, a builder here returns only the constraint. The tests judge the error and
    // the number of steps, not the final place, because a plane can often meet its constraint in
    // many positions.
    const char* name;
    std::function<KZRConstraint*(Scene&)> build;
};

class KzrTurningBodies : public testing::TestWithParam<FreePlaneCase> {};

TEST_P(KzrTurningBodies, MeetTheConstraintInAFewSteps)
{
    Scene s;
    KZRConstraint* c = GetParam().build(s);
    ASSERT_NE(c, nullptr);
    ASSERT_GT(c->error(), 0.1);
    EXPECT_EQ(s.sys->solve(kFirstTry, true), kzrDone);
    EXPECT_LE(c->error(), 1e-7);
    // This limit is what catches a wrong derivative that still converges slowly, which the error
    // check alone would let through.
    EXPECT_LE(s.sys->lastIterationCount(), 5);
}

// Holding the point completely leaves the whole correction to the plane or curve body, the one
// whose derivatives are under test.
KZRRigidBody* fixedPoint(Scene& s, const KZRMPoint3d& p)
{
    KZRRigidBody* b = s.point(p);
    b->setFixed(true, 0, 0);
    return b;
}

KZRRigidBody* fixedDirection(Scene& s, const KZRMVector3d& v)
{
    KZRRigidBody* b = s.direction(v);
    b->setFixed(true, 0, 0);
    return b;
}

const FreePlaneCase kTurning[] = {
    {"PointOnPlane",
     [](Scene& s) {
         KZRRigidBody* pl = s.plane(KZRMPoint3d::kOrigin, KZRMVector3d(0.2, 0.1, 1.0), false);
         s.onPlane(fixedPoint(s, {1.0, 2.0, 3.0}), pl);
         // The Scene helpers return a status and not the constraint, so the builder picks up the
         // one just added from here.
         return s.last;
     }},
    {"MirrorPlaneOfTwoPoints",
     [](Scene& s) {
         KZRRigidBody* pl = s.plane({0.5, 0.0, 0.0}, KZRMVector3d::kXAxis, false);
         // The mirror must pass through the midpoint (0.5, 0.75, 0.25) with its normal along (3,
         // -1.5, -0.5). It starts facing x, so it has to turn by about 28 degrees as well as
         // shift.
         s.mirror(fixedPoint(s, {2.0, 0.0, 0.0}), fixedPoint(s, {-1.0, 1.5, 0.5}), pl);
         return s.last;
     }},
    {"VectorOnPlane",
     [](Scene& s) {
         // To contain the z direction the plane must stand upright. Its normal starts only about
         // 17 degrees from z, so the plane has to turn by about 73 degrees, far from a small
         // correction.
         KZRRigidBody* pl = s.plane(KZRMPoint3d::kOrigin, KZRMVector3d(0.0, 0.3, 1.0), false);
         const KZRMVector3d v(0.0, 0.0, 1.0);
         KZRConstraint* c = nullptr;
         s.sys->addVectorOnPlane(c, 0, KZRMPoint3d::kOrigin, KZRMPoint3d::kOrigin, fixedDirection(s, v), pl,
                                 KZRMLine3d(KZRMPoint3d::kOrigin, v), KZRMPlane(KZRMPoint3d::kOrigin, zOf(pl)), 0, 0,
                                 0.0, 0);
         return c;
     }},
    {"MirrorPlaneOfTwoDirections",
     [](Scene& s) {
         KZRRigidBody* pl = s.plane(KZRMPoint3d::kOrigin, KZRMVector3d::kXAxis, false);
         // The vectors have different lengths, about 1.02 and 1.12, so no mirror can map one
         // exactly onto the other; only their directions can be matched. The mirror's normal must
         // lie along the difference of the two unit vectors.
         const KZRMVector3d d0(1.0, 0.2, 0.0), d1(-0.3, 1.0, 0.4);
         KZRConstraint* c = nullptr;
         s.sys->addSymmetricDirections(c, fixedDirection(s, d0), fixedDirection(s, d1), d0, d1, pl,
                                       KZRMPlane(KZRMPoint3d::kOrigin, KZRMVector3d::kXAxis));
         return c;
     }},
    {"CurveThroughAFixedPoint",
     [](Scene& s) {
         // The curve's body moves: nothing else may.
         KZRRigidBody* cb = s.curveBody();
         // Releases the curve's body, which the other cases use as the held one.
         cb->setFixed(false, 0, 0);
         KZRRigidBody* p = fixedPoint(s, {2.0, 3.0, 1.0});
         KZRConstraint* c = nullptr;
         s.sys->addPointOnCurve(c, placed(p), p, cb, placed(p), new CircleCurve(KZRMPoint3d::kOrigin, 1.0), 0,
                                nullptr);
         return c;
     }},
    {"TiltedPlaneNormalToACurve",
     [](Scene& s) {
         KZRRigidBody* cb = s.curveBody();
         const KZRMVector3d n(0.3, 1.0, 0.2);
         KZRRigidBody* pl = s.plane({1.0, 2.5, 0.3}, n, false);
         const KZRMPoint3d o = placed(pl);
         KZRConstraint* c = nullptr;
         // On a circle the tangent changes from point to point, so the plane's turn depends on
         // where it meets the curve. The straight line in the earlier table does not exercise
         // this.
         s.sys->addCurveNormalToPlane(c, o, o, pl, cb, KZRMLine3d(o, n), new CircleCurve(KZRMPoint3d::kOrigin, 2.0), 0,
                                      nullptr);
         return c;
     }},
};

std::string turningName(const testing::TestParamInfo<FreePlaneCase>& i)
{
    return i.param.name;
}

INSTANTIATE_TEST_SUITE_P(Kinds, KzrTurningBodies, testing::ValuesIn(kTurning), turningName);

} // namespace

namespace {

using namespace kzrtest;

// Random networks with a known solution: groups of three coincident points
// led by a held head, the mirror image of each group's last point about
// x = 0, some groups in the plane z = 1.5 (redundant but consistent with
// their heads). Every free point starts off its place; the solve must put
// each one back, however the network splits into independent parts.
TEST(KzrNetworks, RandomConsistentNetworksSolveToTheirKnownPlaces)
{
    // A fixed seed gives the same networks on every run with the same standard library, so a
    // failing round can be repeated.
    std::mt19937 rng(141);
    std::uniform_real_distribution<double> spot(-5.0, 5.0), jitter(-0.5, 0.5);
    for (int round = 0; round < 12; ++round) {
        Scene s;
        KZRRigidBody* mirrorPlane = s.plane(KZRMPoint3d::kOrigin, KZRMVector3d::kXAxis);
        KZRRigidBody* workPlane = s.plane({0.0, 0.0, 1.5}, KZRMVector3d::kZAxis);
        std::vector<std::pair<KZRRigidBody*, KZRMPoint3d>> expected;
        // The rounds grow from 3 groups to 14, and group 0 is always in the work plane, so each
        // round contains some redundant constraints.
        const int groups = 3 + round;
        for (int g = 0; g < groups; ++g) {
            const bool inPlane = g % 3 == 0;
            const KZRMPoint3d at(spot(rng), spot(rng), inPlane ? 1.5 : spot(rng));
            KZRRigidBody* head = s.point(at);
            head->setFixed(true, 0, 0);
            KZRRigidBody* prev = head;
            for (int k = 0; k < 2; ++k) {
                // The jitter also acts in z, so points of the in-plane groups start off their
                // plane too. Each point is tied to the one before it, so only the first is tied to
                // the head directly.
                KZRRigidBody* p = s.point(at + KZRMVector3d(jitter(rng), jitter(rng), jitter(rng)));
                ASSERT_EQ(s.coincide(prev, p), kzrDone);
                if (inPlane) {
                    // An in-plane group has 6 coincidence, 2 plane and 3 mirror equations for the
                    // 9 coordinates of its free points: 11 against 9. The other groups have
                    // exactly 9, so in both cases the solution is unique.
                    ASSERT_EQ(s.onPlane(p, workPlane), kzrDone);
                }
                expected.emplace_back(p, at);
                prev = p;
            }
            // Here y starts at its final value and only x and z are disturbed. The image must
            // still end at the mirror of the known place, although the point it mirrors starts off
            // that place.
            KZRRigidBody* image = s.point(KZRMPoint3d(-at.x + jitter(rng), at.y, at.z + jitter(rng)));
            ASSERT_EQ(s.mirror(prev, image, mirrorPlane), kzrDone);
            expected.emplace_back(image, KZRMPoint3d(-at.x, at.y, at.z));
        }
        // Stops the test at the first round that does not solve, since the distance checks below
        // would mean nothing then; the round number is printed with the failure.
        ASSERT_EQ(s.sys->solve(kFirstTry, true), kzrDone) << round;
        for (const auto& e : expected)
            EXPECT_LT(placed(e.first).distanceTo(e.second), 1e-7) << round;
    }
}

} // namespace
