// The bridge's solver system: bodies for points, directions, work planes
// and curves, writing solved placements back once per solve, the reset
// before a solve and what a drag holds still.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "AddIns/CommonModel/Constraints/CoincidenceOperators.h"
#include "AddIns/CommonModel/Constraints/ConstraintTypes.h"
#include "AddIns/CommonModel/Contexts/CMEvaluationContext.h"
#include "AddIns/CommonModel/Core/Directions.h"
#include "AddIns/CommonModel/Core/Geometry.h"
#include "AddIns/CommonModel/Core/NurbsCurve.h"
#include "AddIns/CommonModel/Core/Surfaces.h"
#include "AddIns/CommonModel/Core/tests/CMTestUtil.h"
#include "AddIns/CommonModel/KzrBridge/KzrSystem.h"
#include "KzrBridgeFixture.h"

using namespace epCommonModel;
using namespace epKzr;
using krLinear::Point;
using krLinear::Vector;

namespace {

using kzrtest::BridgeDoc;

// Expects the rows of m to hold the X, Y and Z axes, and z to be of unit length. Y against Z needs
// no check of its own: if X cross Y equals z, Y is perpendicular to z as well.
void expectFrame(const KZRMMatrix3d& m, const KZRMVector3d& z)
{
    const KZRMVector3d x = m.row(0);
    const KZRMVector3d y = m.row(1);
    EXPECT_NEAR(x.length(), 1.0, 1e-12);
    EXPECT_NEAR(y.length(), 1.0, 1e-12);
    EXPECT_NEAR(x.dotProduct(y), 0.0, 1e-12);
    EXPECT_NEAR(x.dotProduct(z), 0.0, 1e-12);
    // Right-handed with Z the normal.
    EXPECT_NEAR((x.crossProduct(y) - z).length(), 0.0, 1e-12);
    EXPECT_NEAR((m.row(2) - z).length(), 0.0, 1e-12);
}

// Counts its deletions in an integer owned by the test, because the object is gone by the time
// that count matters. The resets are a plain member, read while the object is still alive.
class CountedData : public KzrApplicationData {
public:
    explicit CountedData(int* deleted) : m_deleted(deleted) {}
    ~CountedData() override { ++*m_deleted; }
    void reset() override { ++resets; }
    int resets = 0;

private:
    int* m_deleted;
};

// Takes the print function as a member pointer, so one helper captures the output of each of the
// system's dumps as a string.
std::string dump(void (KzrSystem::*print)(FILE*) const, const KzrSystem& s)
{
    char* text = nullptr;
    size_t size = 0;
    FILE* f = open_memstream(&text, &size);
    (s.*print)(f);
    // The memory stream brings text and size up to date only on a flush or close, so it must be
    // closed before they are read. The buffer comes from malloc and belongs to the caller, hence
    // the copy and the free.
    std::fclose(f);
    std::string out(text, size);
    std::free(text);
    return out;
}

}  // namespace

TEST(KzrSystemFrames, AFrameFromANormalIsRightHandedForEveryAxisAndSlantedNormals)
{
    // Covers each axis, since a fixed helper axis would fail for the normal parallel to it, as
    // well as a reversed and a slanted normal. The slanted one is normalised because expectFrame
    // compares the Z row with it directly.
    const KZRMVector3d normals[] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, -1}, KZRMVector3d(1, 2, 3).normal()};
    for (const KZRMVector3d& n : normals) {
        SCOPED_TRACE(::testing::Message() << n.x << " " << n.y << " " << n.z);
        KZRMMatrix3d m;
        frameFromNormal(n, m);
        expectFrame(m, n);
        EXPECT_NEAR(m.translation().length(), 0.0, 0.0);
    }
}

TEST(KzrSystemBodies, AWorkPlaneWithoutUAndVTakesAFrameFromItsNormalWithThemItsOwnAxes)
{
    BridgeDoc d;
    WorkPlane* bare = d.plane(Point(1, 2, 3), krLinear::Normal(0, 0, 1));
    KZRRigidBody* body = nullptr;
    ASSERT_TRUE(makeWorkPlaneBody(d.system.get(), bare, body));
    expectFrame(body->getTransform(), KZRMVector3d::kZAxis);
    EXPECT_NEAR((body->getTransform().translation() - KZRMVector3d(1, 2, 3)).length(), 0.0, 1e-15);
    EXPECT_TRUE(d.system->isGrounded(body));

    // U and V have lengths 2 and 3 and must come out as unit rows: (0, 2, 0) gives (0, 1, 0) and
    // (-3, 0, 0) gives (-1, 0, 0). Their cross product is (0, 0, 1), so they agree with the
    // plane's normal.
    WorkPlane* framed = d.plane(Point(0, 0, 0), krLinear::Normal(0, 0, 1));
    ASSERT_TRUE(framed->setUDirection(d.direction(0, 2, 0)));
    ASSERT_TRUE(framed->setVDirection(d.direction(-3, 0, 0)));
    ASSERT_TRUE(makeWorkPlaneBody(d.system.get(), framed, body));
    const KZRMMatrix3d& m = body->getTransform();
    EXPECT_NEAR((m.row(0) - KZRMVector3d(0, 1, 0)).length(), 0.0, 1e-15);
    EXPECT_NEAR((m.row(1) - KZRMVector3d(-1, 0, 0)).length(), 0.0, 1e-15);
    EXPECT_NEAR((m.row(2) - KZRMVector3d(0, 0, 1)).length(), 0.0, 1e-15);
}

TEST(KzrSystemBodies, IdsRunByAttemptAndASecondRequestReturnsTheSameBodyWithTheCurrentValue)
{
    BridgeDoc d;
    Point3d* p = d.point(1, 0, 0);
    Direction3d* zero = d.direction(0, 0, 0);
    Direction3d* dir = d.direction(0, 3, 0);
    KZRRigidBody* bp = nullptr;
    KZRRigidBody* bd = nullptr;
    Point at;
    Vector v;
    ASSERT_TRUE(makePointBody(d.system.get(), p, bp, at));
    EXPECT_EQ(bp->getId(), 1);
    // A zero direction has no frame: the solver refuses the body, the id is spent.
    EXPECT_FALSE(makeDirectionBody(d.system.get(), zero, bd, v));
    EXPECT_EQ(d.system->getBody(zero), nullptr);
    ASSERT_TRUE(makeDirectionBody(d.system.get(), dir, bd, v));
    // The point took id 1 and the refused zero direction used up 2, so this body gets 3. Only the
    // two accepted bodies count as pairs.
    EXPECT_EQ(bd->getId(), 3);
    EXPECT_EQ(d.system->getPairCount(), 2);

    // Both entities change after their bodies were made. A repeated request must find the same
    // body and spend no id, yet report the value the entity has now: (5, 5, 5), not the (1, 0, 0)
    // from the first call.
    p->setPoint(Point(5, 5, 5));
    dir->setVector(Vector(0, 0, 7));
    KZRRigidBody* again = nullptr;
    ASSERT_TRUE(makePointBody(d.system.get(), p, again, at));
    EXPECT_EQ(again, bp);
    EXPECT_EQ(at, Point(5, 5, 5));
    ASSERT_TRUE(makeDirectionBody(d.system.get(), dir, again, v));
    EXPECT_EQ(again, bd);
    EXPECT_EQ(v, Vector(0, 0, 7));
    EXPECT_EQ(d.system->getNextId(), 4);
    EXPECT_EQ(d.system->getEntity(bp), p);
    EXPECT_FALSE(d.system->isGrounded(bp));
}

TEST(KzrSystemBodies, ACurveBodyIsGroundedAtTheIdentity)
{
    BridgeDoc d;
    // The curve is given no shape here, so the identity placement can't have been derived from
    // one.
    NurbsCurve* c = NurbsCurve::create(d.group.get(), 6).get();
    KZRRigidBody* body = nullptr;
    ASSERT_TRUE(makeCurveBody(d.system.get(), c, d.context.get(), body));
    EXPECT_TRUE(d.system->isGrounded(body));
    EXPECT_EQ(body->getTransform().maxDifference(KZRMMatrix3d::kIdentity), 0.0);
}

TEST(KzrSystemWriteBack, APointMovesADirectionKeepsItsLengthAPlaneMovesRigidlyOncePerSolve)
{
    BridgeDoc d;
    Point3d* p = d.point(1, 0, 0);
    Direction3d* dir = d.direction(0, 0, 2);
    WorkPlane* w = d.plane(Point(0, 0, 0), krLinear::Normal(0, 0, 1));
    Direction3d* u = d.direction(1, 0, 0);
    Direction3d* v = d.direction(0, 1, 0);
    ASSERT_TRUE(w->setUDirection(u));
    ASSERT_TRUE(w->setVDirection(v));
    KZRRigidBody* bp = nullptr;
    KZRRigidBody* bd = nullptr;
    KZRRigidBody* bw = nullptr;
    Point at;
    Vector vec;
    ASSERT_TRUE(makePointBody(d.system.get(), p, bp, at));
    ASSERT_TRUE(makeDirectionBody(d.system.get(), dir, bd, vec));
    ASSERT_TRUE(makeWorkPlaneBody(d.system.get(), w, bw));

    // The bodies are moved by hand, standing in for a solve, so that the write-back can be tested
    // alone.
    moveBodyToPoint(bp, Point(4, 5, 6));
    turnBodyToDirection(bd, Vector(1, 0, 0));
    // A quarter turn about Z, then a shift.
    KZRMMatrix3d motion;
    motion.setCoordSystem(KZRMPoint3d(10, 0, 0), KZRMVector3d(0, 1, 0), KZRMVector3d(-1, 0, 0), KZRMVector3d::kZAxis);
    bw->transformBy(motion);

    pushBackPoint(d.system.get(), p);
    pushBackDirection(d.system.get(), dir);
    pushBackWorkPlane(d.system.get(), w);
    EXPECT_NEAR(krLinear::distance(p->evalPoint(), Point(4, 5, 6)), 0.0, 1e-12);
    // A body holds only an orientation, so the length has to come from the entity: (0, 0, 2)
    // turned to the X axis must become (2, 0, 0), not (1, 0, 0).
    EXPECT_NEAR((dir->evalVector() - Vector(2, 0, 0)).length(), 0.0, 1e-12);
    EXPECT_NEAR(krLinear::distance(w->getOffsetPoint(), Point(10, 0, 0)), 0.0, 1e-12);
    EXPECT_NEAR((Vector(w->getNormal()) - Vector(0, 0, 1)).length(), 0.0, 1e-12);
    // U and V were given no bodies of their own. They are written through the plane's body and
    // make the same quarter turn as the plane, while the normal, being the axis of the turn, stays
    // put.
    EXPECT_NEAR((u->evalVector() - Vector(0, 1, 0)).length(), 0.0, 1e-12);
    EXPECT_NEAR((v->evalVector() - Vector(-1, 0, 0)).length(), 0.0, 1e-12);
    EXPECT_TRUE(d.system->bodyMovedBack(bp));

    // Written once: a second write-back waits for the flag to clear.
    moveBodyToPoint(bp, Point(0, 0, 0));
    pushBackPoint(d.system.get(), p);
    EXPECT_NEAR(krLinear::distance(p->evalPoint(), Point(4, 5, 6)), 0.0, 1e-12);
    d.system->unsetBodyBack(bp);
    pushBackPoint(d.system.get(), p);
    EXPECT_NEAR(krLinear::distance(p->evalPoint(), Point(0, 0, 0)), 0.0, 1e-12);
}

TEST(KzrSystemWriteBack, AnEntityThatLeftTheGroupIsNoLongerReachedThroughItsBody)
{
    BridgeDoc d;
    Point3d* p = d.point(1, 0, 0);
    // Copied before the deletion, because p must not be read afterwards.
    const uint64_t id = p->getId();
    KZRRigidBody* body = nullptr;
    Point at;
    ASSERT_TRUE(makePointBody(d.system.get(), p, body, at));
    epDC::DCGroup::deepEntityDelete(p);
    ASSERT_EQ(d.group->getEntity(epKernel::EntityKey(id)), nullptr);
    // The body itself is still there, but asking for its entity must give null, not a pointer to
    // the deleted point.
    EXPECT_EQ(d.system->getEntity(body), nullptr);
    EXPECT_NE(dump(&KzrSystem::printEntBodyMap, *d.system).find("(deleted)"), std::string::npos);
}

TEST(KzrSystemSolveState, ResetReleasesAllButTheGroundedAndClearsRecordsAndFlags)
{
    BridgeDoc d;
    Point3d* p = d.point(0, 0, 0);
    WorkPlane* w = d.plane(Point(0, 0, 0), krLinear::Normal(0, 0, 1));
    KZRRigidBody* bp = nullptr;
    KZRRigidBody* bw = nullptr;
    Point at;
    ASSERT_TRUE(makePointBody(d.system.get(), p, bp, at));
    ASSERT_TRUE(makeWorkPlaneBody(d.system.get(), w, bw));
    int deleted = 0;
    auto* data = new CountedData(&deleted);
    d.system->setBodyApplicationData(bp, data);
    // A body keeps the first data it is given. The second object is deleted at once, which is why
    // the count is already 1 while data is still in place.
    d.system->setBodyApplicationData(bp, new CountedData(&deleted));
    EXPECT_EQ(deleted, 1);
    EXPECT_EQ(d.system->getBodyApplicationData(bp), data);

    // Both bodies are put into the state opposite to the one reset must leave: the free point is
    // fixed and the grounded plane released. Reset has to correct each of them, so doing nothing
    // would fail both checks.
    bp->setFixed(true);
    bw->setFixed(false);
    d.system->setBodyBack(bp);
    d.system->reset(false);
    EXPECT_FALSE(bp->isFixed());
    EXPECT_TRUE(bw->isFixed());
    EXPECT_FALSE(d.system->bodyMovedBack(bp));
    EXPECT_EQ(data->resets, 1);

    // Dropping the system's reference must delete the data it still holds. With the object refused
    // earlier, that makes 2.
    d.system = kr::Reference<KzrSystem>();
    EXPECT_EQ(deleted, 2);
}

TEST(KzrSystemSolveState, ADraggedPointHoldsItsWholeBundleAtItsPlaceAndBodilessEntitiesAreSkipped)
{
    BridgeDoc d;
    Point3d* dragged = d.point(2, 2, 0);
    Point3d* welded = d.point(0, 0, 0);
    Point3d* other = d.point(9, 9, 9);
    kr::Reference<CoincidentPointPointOperator> tie = CoincidentPointPointOperator::create(d.group.get(), 6);
    // Coincident points form one bundle. The welded point isn't in the dragged list, so it can be
    // held only by way of this tie.
    tie->setPoints(dragged, welded);
    // Dragged too, but without a body: passed over, the others still held.
    Point3d* bodiless[4] = {d.point(1, 1, 1), d.point(1, 1, 2), d.point(1, 1, 3), d.point(1, 1, 4)};
    Direction3d* dir = d.direction(0, 0, 1);
    KZRRigidBody* bd = nullptr;
    KZRRigidBody* bw = nullptr;
    KZRRigidBody* bo = nullptr;
    KZRRigidBody* bdir = nullptr;
    Point at;
    Vector vec;
    ASSERT_TRUE(makePointBody(d.system.get(), dragged, bd, at));
    ASSERT_TRUE(makePointBody(d.system.get(), welded, bw, at));
    ASSERT_TRUE(makePointBody(d.system.get(), other, bo, at));
    ASSERT_TRUE(makeDirectionBody(d.system.get(), dir, bdir, vec));
    // Changed after its body was made, so the body still points along (0, 0, 1). Holding it still
    // must first turn it to the current value, which the last check reads from the Z row.
    dir->setVector(Vector(0, 1, 0));

    // The entities without bodies stand before and after the dragged point, so stopping at the
    // first one would leave the point or the direction unheld.
    kr::vector<epKernel::Entity*> draggedList = {bodiless[0], bodiless[1], dragged, bodiless[2], bodiless[3], dir};
    d.context->setDraggedEntities(draggedList);
    // Reset must come first: it releases bodies that aren't grounded, and would undo the temporary
    // holds if it ran after them.
    d.system->reset(true);
    d.system->setTemporaryGrounds(d.context.get());

    EXPECT_TRUE(bd->isFixed());
    EXPECT_TRUE(bw->isFixed());
    EXPECT_TRUE(bw->isRepositioned());
    // The welded body was made at the origin and must now sit at the dragged point's (2, 2, 0).
    // The untied point at (9, 9, 9) stays free.
    EXPECT_NEAR((bw->getTransform().translation() - KZRMVector3d(2, 2, 0)).length(), 0.0, 1e-15);
    EXPECT_FALSE(bo->isFixed());
    EXPECT_TRUE(bdir->isFixed());
    EXPECT_NEAR((bdir->getTransform().row(2) - KZRMVector3d(0, 1, 0)).length(), 0.0, 1e-12);
}

TEST(KzrSystemDumps, TheMapsArePrintedOneLinePerPair)
{
    BridgeDoc d;
    // With no bodies the heading is printed alone. The entity map checked further down has no
    // heading, so its whole output is the one line.
    EXPECT_EQ(dump(&KzrSystem::printNeedGroundMap, *d.system), "need body map: \n");
    WorkPlane* w = d.plane(Point(0, 0, 0), krLinear::Normal(0, 0, 1));
    KZRRigidBody* bw = nullptr;
    ASSERT_TRUE(makeWorkPlaneBody(d.system.get(), w, bw));
    EXPECT_EQ(dump(&KzrSystem::printNeedGroundMap, *d.system), "need body map: \n   body 1 needs ground=1\n");
    d.system->reset(false);
    // The entity's id and type name are read at run time, so the expected text doesn't depend on
    // how many entities the fixture made before.
    const std::string line = "   ent " + std::to_string(w->getId()) + " " + w->getType().getName().asChar() +
                             " body 1 grounded=1\n";
    EXPECT_EQ(dump(&KzrSystem::printEntBodyMap, *d.system), line);
    EXPECT_TRUE(d.system->checkCurveGroundIntegrity(nullptr));
}
