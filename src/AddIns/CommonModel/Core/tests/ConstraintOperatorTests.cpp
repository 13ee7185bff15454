// The declaration operators: coincidences, mirrors, on-plane and ground.
// They move nothing themselves; what matters is how they are wired, how
// the lookups find them and what goes with them when something is deleted.
#include <gtest/gtest.h>

#include <string>

#include "AddIns/CommonModel/Constraints/CoincidenceOperators.h"
#include "AddIns/CommonModel/Constraints/ConstraintTypes.h"
#include "AddIns/CommonModel/Constraints/MirrorOperators.h"
#include "AddIns/CommonModel/Constraints/OnPlaneOperators.h"
#include "AddIns/CommonModel/Core/Geometry.h"
#include "AddIns/CommonModel/Core/NurbsCurve.h"
#include "AddIns/CommonModel/Core/Surfaces.h"
#include "AddIns/CommonModel/Core/tests/CMTestUtil.h"
#include "AddIns/CommonModel/Model/DesignBlockOperator.h"
#include "Kernel/DataModel/CloneContext.h"
#include "Kernel/DataModel/EntityKey.h"

using namespace epCommonModel;
using krLinear::Point;

namespace {

// Builds small constraint graphs in a fresh document and checks what the constraint operators
// report and what survives when parts are removed. ConsDoc supplies the group and short factories
// for points, planes and curves. The free helpers below create an operator in that group first and
// wire its operands in a second step. The tests then ask the operators and their static lookups,
// delete through DCGroup::deepEntityDelete, and look again by id. Raw pointers are used throughout
// because the group keeps the entities, so an id has to be read before the deletion that removes
// its entity.
struct ConsDoc : cmtest::CMDoc {
    explicit ConsDoc(bool forFile = false) : CMDoc(forFile)
    {
        // Other tests of the program may have registered the types first.
        static const bool registered = (registerConstraintTypes(cmtest::cmAddIn()), true);
        (void)registered;
    }
    // The Reference returned by create is a temporary that ends with this statement. The raw
    // pointer stays usable because the group holds the point, and it stops being usable once the
    // point is deleted from the group.
    Point3d* point(double x, double y, double z)
    {
        return Point3d::create(Point(x, y, z), group.get(), 6).get();
    }
    // The normal is +z, so the signed height of a point over this plane is its z coordinate minus
    // the z given here. The mirror tests rely on that for their expected numbers.
    WorkPlane* plane(double z = 0.0)
    {
        return WorkPlane::create(Point(0, 0, z), krLinear::Normal(0, 0, 1), group.get(), 6).get();
    }
    NurbsCurve* curve() { return NurbsCurve::create(group.get(), 6).get(); }
    // Asks by id and not by pointer, so it can be called after the entity is gone.
    bool has(uint64_t id) const { return group->getEntity(epKernel::EntityKey(id)) != nullptr; }
};

// Operand order matters to callers: a becomes the first operand, which getOtherPoint prefers when
// it is asked about a point that is not part of the pair.
CoincidentPointPointOperator* tie(ConsDoc& d, Point3d* a, Point3d* b)
{
    kr::Reference<CoincidentPointPointOperator> op = CoincidentPointPointOperator::create(d.group.get(), 6);
    op->setPoints(a, b);
    return op.get();
}

// A null point or curve is accepted, but then neither operand is linked.
CoincidentCurvePointOperator* onCurve(ConsDoc& d, Point3d* p, NurbsCurve* c)
{
    kr::Reference<CoincidentCurvePointOperator> op = CoincidentCurvePointOperator::create(d.group.get(), 6);
    op->setPointCurve(p, c);
    return op.get();
}

// a becomes the first side and b the other side. The points are linked as they stand; setting the
// operands does not require them to be mirror images.
MirrorPointPlaneOperator* mirrorPoints(ConsDoc& d, Point3d* a, Point3d* b, WorkPlane* w)
{
    kr::Reference<MirrorPointPlaneOperator> op = MirrorPointPlaneOperator::create(d.group.get(), 6);
    op->setOperands(a, b, w);
    return op.get();
}

}  // namespace

// ---- coincidences ----

TEST(CoincidenceOperators, TheOtherPointIsTheFirstOperandThatIsNotTheGivenOne)
{
    ConsDoc d;
    Point3d* a = d.point(0, 0, 0);
    Point3d* b = d.point(1, 0, 0);
    Point3d* stranger = d.point(5, 5, 5);
    CoincidentPointPointOperator* ab = tie(d, a, b);
    CoincidentPointPointOperator* aa = tie(d, a, a);
    // The last three rows carry the rule. A stranger gets a, since a is the first operand that
    // differs from it. The operator tying a to itself has no operand other than a, so asking for a
    // gives null, while asking it for b gives a.
    struct Case {
        CoincidentPointPointOperator* op;
        Point3d* asked;
        Point3d* expected;
    } cases[] = {{ab, a, b}, {ab, b, a}, {ab, stranger, a}, {aa, a, nullptr}, {aa, b, a}};
    for (const Case& c : cases)
        EXPECT_EQ(c.op->getOtherPoint(c.asked), c.expected);
    // A null argument is enough here, because a declaration has nothing to compute and just
    // reports success.
    EXPECT_TRUE(ab->evaluate(nullptr));
    EXPECT_TRUE(ab->isSimultaneous());

    // A null operand wires nothing.
    CoincidentPointPointOperator* half = tie(d, a, nullptr);
    // The valid operand a is left out too: wiring is all or nothing, so a half-wired operator
    // cannot turn up in a lookup starting from a.
    EXPECT_EQ(half->getNumOutputs(CoincidentPointPointOperator::s_roleCoincidentConstraint), 0);
    CoincidentCurvePointOperator* none = onCurve(d, nullptr, d.curve());
    EXPECT_EQ(none->getPoint(), nullptr);
    EXPECT_EQ(none->getCurve(), nullptr);

    krString::CString label;
    ab->dotLabel(label);
    // rfind with start position 0 can match only at the beginning, which makes this a prefix test.
    // The text after 0x is left unchecked. The label holds a backslash followed by the letter n,
    // not a line break.
    EXPECT_EQ(std::string(label.asChar()).rfind("CoincidentPtPtOp\\n(0x", 0), 0u) << label.asChar();
}

TEST(CoincidenceOperators, LookupsFindTheFirstMetAndOnlyTheirOwnKind)
{
    ConsDoc d;
    Point3d* a = d.point(0, 0, 0);
    Point3d* b = d.point(1, 0, 0);
    Point3d* c = d.point(2, 0, 0);
    NurbsCurve* curve = d.curve();
    NurbsCurve* other = d.curve();
    CoincidentPointPointOperator* first = tie(d, a, b);
    // Ties the same pair again in reverse order. Duplicates are accepted, and the lookups for (a,
    // b) and (b, a) must both return the operator made first.
    CoincidentPointPointOperator* second = tie(d, b, a);
    CoincidentCurvePointOperator* aOn = onCurve(d, a, curve);
    CoincidentCurvePointOperator* cOn = onCurve(d, c, curve);

    kr::vector<CoincidentPointPointOperator*> pp;
    // The results come in the order in which the operators were wired, whichever operand position
    // a holds in them.
    CoincidentPointPointOperator::getConstraintsForEnt(a, pp);
    ASSERT_EQ(pp.size(), 2u);
    EXPECT_EQ(pp[0], first);
    EXPECT_EQ(pp[1], second);
    EXPECT_EQ(CoincidentPointPointOperator::getThisConstraint(a, b), first);
    EXPECT_EQ(CoincidentPointPointOperator::getThisConstraint(b, a), first);
    EXPECT_FALSE(CoincidentPointPointOperator::gotTheseConstrained(a, c));

    // The curve is no point-point operand, and the point no curve operand.
    CoincidentPointPointOperator::getConstraintsForEnt(curve, pp);
    EXPECT_TRUE(pp.empty());
    kr::vector<CoincidentCurvePointOperator*> cp;
    CoincidentCurvePointOperator::getConstraintsForEnt(a, cp);
    ASSERT_EQ(cp.size(), 1u);
    EXPECT_EQ(cp[0], aOn);
    // cp is reused with one entry in it. Two results, not three, mean that the old content was
    // replaced.
    CoincidentCurvePointOperator::getConstraintsForEnt(curve, cp);
    ASSERT_EQ(cp.size(), 2u);
    EXPECT_EQ(cp[0], aOn);
    EXPECT_EQ(cp[1], cOn);
    EXPECT_EQ(aOn->getPoint(), a);
    EXPECT_EQ(aOn->getCurve(), curve);
    EXPECT_EQ(CoincidentCurvePointOperator::getThisConstraint(c, curve), cOn);
    EXPECT_FALSE(CoincidentCurvePointOperator::gotTheseConstrained(c, other));
    // b is tied to a, and a lies on the curve, yet b does not count as constrained to the curve.
    // The lookup sees direct operators and does not follow chains.
    EXPECT_FALSE(CoincidentCurvePointOperator::gotTheseConstrained(b, curve));

    // Outside a design-capture group nothing is found.
    kr::Reference<Point3d> loose = Point3d::create(Point(0, 0, 0), nullptr, 0);
    CoincidentPointPointOperator::getConstraintsForEnt(loose.get(), pp);
    EXPECT_TRUE(pp.empty());
}

TEST(CoincidenceOperators, DeletingACoincidenceKeepsItsOperandsWhereTheyAre)
{
    ConsDoc d;
    Point3d* a = d.point(1, 2, 3);
    Point3d* b = d.point(4, 5, 6);
    NurbsCurve* curve = d.curve();
    CoincidentPointPointOperator* pp = tie(d, a, b);
    CoincidentCurvePointOperator* cp = onCurve(d, a, curve);
    // Read before the deletions, since pp and cp must not be dereferenced afterwards.
    const uint64_t ids[] = {pp->getId(), cp->getId()};
    epDC::DCGroup::deepEntityDelete(pp);
    epDC::DCGroup::deepEntityDelete(cp);
    EXPECT_FALSE(d.has(ids[0]));
    EXPECT_FALSE(d.has(ids[1]));
    EXPECT_TRUE(d.has(a->getId()));
    EXPECT_TRUE(d.has(b->getId()));
    EXPECT_TRUE(d.has(curve->getId()));
    // The tied points started at different places and still have their own coordinates, so neither
    // the tie nor its removal pulled them together.
    EXPECT_EQ(a->evalPoint(), Point(1, 2, 3));
    EXPECT_EQ(b->evalPoint(), Point(4, 5, 6));
    EXPECT_FALSE(CoincidentPointPointOperator::gotTheseConstrained(a, b));
}

// ---- mirrors ----

TEST(MirrorOperators, ForceMirrorMovesBothFeetToTheirMidpointAndSplitsTheHeights)
{
    ConsDoc d;
    WorkPlane* w = d.plane();
    // These two points serve only to give the operator its plane. forceMirror works on the
    // coordinates passed to it, not on the operands.
    MirrorPointPlaneOperator* op = mirrorPoints(d, d.point(0, 0, 1), d.point(0, 0, -1), w);
    // With d = da - db, a ends at height d/2 and b at -d/2 over the midpoint of the feet. Heights
    // 1 and 3 give d = -2, so a goes to -1 and b to 1. Heights 1 and -2 give d = 3, so 1.5 and
    // -1.5, and the feet (1, 2) and (3, 0) meet at (2, 1).
    struct Case {
        Point a, b;
        bool moved;
        Point a2, b2;
    } cases[] = {
        // Heights 1 and 3 over one foot: d = da - db points down.
        {Point(2, 3, 1), Point(2, 3, 3), true, Point(2, 3, -1), Point(2, 3, 1)},
        {Point(1, 2, 1), Point(3, 0, -2), true, Point(2, 1, 1.5), Point(2, 1, -1.5)},
        // Already mirror images, within 1e-6.
        {Point(1, 1, 2), Point(1, 1, -2), false, Point(1, 1, 2), Point(1, 1, -2)},
        {Point(1, 1, 2), Point(1 + 4e-7, 1, -2 + 4e-7), false, Point(1, 1, 2), Point(1 + 4e-7, 1, -2 + 4e-7)},
    };
    for (const Case& c : cases) {
        // forceMirror changes its arguments in place, so each row is copied first and c stays
        // intact for the comparison.
        Point a = c.a, b = c.b;
        EXPECT_EQ(op->forceMirror(a, b), c.moved);
        for (int i = 0; i < 3; ++i) {
            // 1e-12 is far tighter than the 4e-7 offset in the last row. A pair accepted as
            // already mirrored must therefore come back untouched, not snapped to the exact image.
            EXPECT_NEAR(a[i], c.a2[i], 1e-12) << i;
            EXPECT_NEAR(b[i], c.b2[i], 1e-12) << i;
        }
    }
    // Without a plane nothing moves.
    kr::Reference<MirrorPointPlaneOperator> bare = MirrorPointPlaneOperator::create(d.group.get(), 6);
    Point a(0, 0, 1), b(0, 0, 3);
    EXPECT_FALSE(bare->forceMirror(a, b));
    EXPECT_EQ(a, Point(0, 0, 1));
    // The base form never moves points.
    kr::Reference<MirrorOperator> base = MirrorOperator::create(d.group.get(), 6);
    // The plane is set on purpose, so that the refusal below is due to the base form and not to a
    // missing plane.
    base->setPlane(w);
    EXPECT_FALSE(base->forceMirror(a, b));
}

TEST(MirrorOperators, SidesAndPartnersAreFoundThroughTheRightPlane)
{
    ConsDoc d;
    WorkPlane* p1 = d.plane(0);
    WorkPlane* p2 = d.plane(5);
    Point3d* a = d.point(0, 0, 1);
    Point3d* b = d.point(0, 0, -1);
    Point3d* c = d.point(0, 0, 9);
    Point3d* stranger = d.point(7, 7, 7);
    MirrorPointPlaneOperator* ab = mirrorPoints(d, a, b, p1);
    // a now takes part in two mirrors. Its image over the plane at z = 5 is at 5 + (5 - 1) = 9,
    // which is where c lies.
    MirrorPointPlaneOperator* ac = mirrorPoints(d, a, c, p2);
    EXPECT_EQ(ab->getFirstSide(), a);
    EXPECT_EQ(ab->getOtherSide(), b);
    EXPECT_EQ(ab->getPlane(), p1);
    EXPECT_EQ(ab->getOtherEntity(a), b);
    EXPECT_EQ(ab->getOtherEntity(b), a);
    // Same rule as for coincidences: an entity that is neither side gets the first side back, so a
    // non-null answer does not prove that the entity belongs to this mirror.
    EXPECT_EQ(ab->getOtherEntity(stranger), a);
    EXPECT_EQ(ab->getMultiplicity(), 2);

    // Without a plane the later operator wins; with one only its operators count.
    EXPECT_EQ(MirrorOperator::getMirroredEnt(a, nullptr), c);
    EXPECT_EQ(MirrorOperator::getMirroredEnt(a, p1), b);
    EXPECT_EQ(MirrorOperator::getMirroredEnt(a, p2), c);
    EXPECT_EQ(MirrorOperator::getMirroredEnt(b, p2), nullptr);
    EXPECT_TRUE(MirrorOperator::isMirrored(b, p1));
    EXPECT_FALSE(MirrorOperator::isMirrored(stranger, nullptr));
    // Without a plane this returns the earlier operator, while getMirroredEnt above returned the
    // partner from the later one. The two answers need not belong together when an entity has
    // several mirrors; pass the plane to get a matching pair.
    EXPECT_EQ(MirrorOperator::getMirroredOp(a, nullptr), ab);
    EXPECT_EQ(MirrorOperator::getMirroredOp(a, p1), ab);
    EXPECT_EQ(MirrorOperator::getMirroredOp(a, p2), ac);
    EXPECT_EQ(MirrorOperator::getMirroredOp(b, p2), nullptr);
    kr::vector<MirrorOperator*> all;
    EXPECT_EQ(MirrorOperator::getAllMirroredOps(a, all), 2);
    kr::vector<epKernel::Entity*> fellows;
    // Only the partner within ab is reported. c, the partner of a in the other mirror, does not
    // appear.
    ab->getFellows(a, fellows);
    ASSERT_EQ(fellows.size(), 1u);
    EXPECT_EQ(fellows[0], b);

    // A null operand wires nothing.
    kr::Reference<MirrorNurbsCurvePlaneOperator> lone = MirrorNurbsCurvePlaneOperator::create(d.group.get(), 6);
    lone->setOperands(d.curve(), nullptr, p1);
    EXPECT_EQ(lone->getFirstSide(), nullptr);
    EXPECT_EQ(lone->getPlane(), nullptr);
    EXPECT_TRUE(MirrorOperator::haveMirrorError(d.group.get(), nullptr));
    // The three are ab, ac and the unwired one, so the count includes operators without operands.
    EXPECT_EQ(MirrorOperator::countMirroring(d.group.get(), nullptr), 3);
    // Removing the unwired operator clears the error, which shows that the two complete mirrors
    // did not cause it.
    epDC::DCGroup::deepEntityDelete(lone.get());
    EXPECT_FALSE(MirrorOperator::haveMirrorError(d.group.get(), nullptr));
}

TEST(MirrorOperators, DeletionTakesThePartnerButNotASharedPlane)
{
    ConsDoc d;
    WorkPlane* w = d.plane();
    Point3d* a = d.point(0, 0, 1);
    Point3d* b = d.point(0, 0, -1);
    Point3d* c = d.point(1, 0, 1);
    Point3d* e = d.point(1, 0, -1);
    MirrorPointPlaneOperator* ab = mirrorPoints(d, a, b, w);
    MirrorPointPlaneOperator* ce = mirrorPoints(d, c, e, w);
    // All three ids are taken now because deleting a also removes b and the operator.
    const uint64_t abId = ab->getId(), aId = a->getId(), bId = b->getId();

    // Deleting one side takes the other and the operator; the plane is
    // still held by the second mirror.
    epDC::DCGroup::deepEntityDelete(a);
    EXPECT_FALSE(d.has(aId));
    EXPECT_FALSE(d.has(bId));
    EXPECT_FALSE(d.has(abId));
    EXPECT_TRUE(d.has(w->getId()));
    EXPECT_EQ(ce->getPlane(), w);

    // Coincidence mirrors link their siblings without computing them.
    NurbsCurve* k1 = d.curve();
    NurbsCurve* k2 = d.curve();
    CoincidentCurvePointOperator* on1 = onCurve(d, c, k1);
    CoincidentCurvePointOperator* on2 = onCurve(d, e, k2);
    MirrorCoincidentCurvePointOperator* m = MirrorCoincidentCurvePointOperator::create(d.group.get(), 6).get();
    // The sides of this mirror are themselves operators, not geometry. The lookups treat them like
    // any other mirrored entity.
    m->setOperands(on1, on2, w);
    EXPECT_EQ(m->getFirstSide(), on1);
    EXPECT_EQ(m->getOtherSide(), on2);
    EXPECT_EQ(MirrorOperator::getMirroredEnt(on2, w), on1);
    const uint64_t mId = m->getId();
    // Needed up front, because on1 and on2 disappear together with m.
    const uint64_t sides[] = {on1->getId(), on2->getId()};
    // The mirrored coincidences go with their mirror; the shared plane stays.
    epDC::DCGroup::deepEntityDelete(m);
    EXPECT_FALSE(d.has(mId));
    EXPECT_FALSE(d.has(sides[0]));
    EXPECT_FALSE(d.has(sides[1]));
    EXPECT_TRUE(d.has(w->getId()));
    // The cascade reaches the two coincidences but stops at their operands. Deleting a coincidence
    // never takes its curve along, even when a mirror started the deletion.
    EXPECT_TRUE(d.has(k1->getId()));
}

TEST(MirrorOperators, TheCoincidenceMirrorReadsBackUnderItsBlankedName)
{
    // Declared first and so destroyed last, after the reopened document that was read from this
    // folder.
    cmtest::TempFolder folder;
    const std::string path = folder.path + "/mirror.kr";
    // Ids are carried out of the block below because pointers into the first document are
    // worthless once it is gone.
    uint64_t groupId = 0, opId = 0, s0 = 0, s1 = 0, planeId = 0;
    {
        // The inner scope ends the first document before the file is opened, so what is checked
        // later must come from the file and not from objects still in memory.
        ConsDoc d(true);
        // The blank after the double colon is part of the type name. Tidying it away in the type
        // would break this comparison.
        EXPECT_EQ(std::string(MirrorCoincidentCurvePointOperator::type().getName().asChar()),
                  "epCommonModel:: MirrorCoincidentCurvePointOperator");
        groupId = d.group->getId();
        WorkPlane* w = d.plane();
        CoincidentCurvePointOperator* on1 = onCurve(d, d.point(0, 0, 1), d.curve());
        CoincidentCurvePointOperator* on2 = onCurve(d, d.point(0, 0, -1), d.curve());
        kr::Reference<MirrorCoincidentCurvePointOperator> m =
            MirrorCoincidentCurvePointOperator::create(d.group.get(), 6);
        m->setOperands(on1, on2, w);
        opId = m->getId();
        s0 = on1->getId();
        s1 = on2->getId();
        planeId = w->getId();
        ASSERT_TRUE(cmtest::saveAs(d, path));
    }
    cmtest::Opened o = cmtest::open(path);
    ASSERT_FALSE(o.doc.isNull());
    epDC::DCGroup* g = cmtest::loadedGraph(o.doc.get(), groupId);
    ASSERT_NE(g, nullptr);
    // The id is unchanged by saving and loading. The cast checks that the concrete class was
    // restored and not just some entity with that id.
    auto* m = dynamic_cast<MirrorCoincidentCurvePointOperator*>(g->getEntity(epKernel::EntityKey(opId)));
    ASSERT_NE(m, nullptr);
    // ASSERT, not EXPECT, because the next line dereferences the result; the same goes for the
    // pairs below.
    ASSERT_NE(m->getFirstSide(), nullptr);
    EXPECT_EQ(m->getFirstSide()->getId(), s0);
    ASSERT_NE(m->getOtherSide(), nullptr);
    EXPECT_EQ(m->getOtherSide()->getId(), s1);
    ASSERT_NE(m->getPlane(), nullptr);
    EXPECT_EQ(m->getPlane()->getId(), planeId);
}

// ---- on-plane and ground ----

TEST(OnPlaneOperators, OnlyThePointFormReusesAnExistingOperator)
{
    ConsDoc d;
    WorkPlane* w = d.plane();
    WorkPlane* other = d.plane(3);
    Point3d* p = d.point(1, 1, 0);
    kr::Reference<PointOnPlaneOperator> first = PointOnPlaneOperator::create(p, w, d.group.get(), 6);
    ASSERT_FALSE(first.isNull());
    EXPECT_EQ(first->getPoint(), p);
    EXPECT_EQ(first->getPlane(), w);
    // Asking for the same point and plane returns the existing operator, so a caller may be
    // sharing it with others. A different plane, as in the next call, gives a new one.
    EXPECT_EQ(PointOnPlaneOperator::create(p, w, d.group.get(), 6).get(), first.get());
    kr::Reference<PointOnPlaneOperator> second = PointOnPlaneOperator::create(p, other, d.group.get(), 6);
    EXPECT_NE(second.get(), first.get());
    kr::vector<PointOnPlaneOperator*> pops;
    // Three create calls left two operators on p, which confirms that the repeated call added
    // nothing.
    EXPECT_EQ(PointOnPlaneOperator::getOperatorsForEntity(p, pops), 2);

    kr::Reference<Direction3d> v = Direction3d::create(krLinear::Vector(1, 0, 0), d.group.get(), 6);
    kr::Reference<VectorOnPlaneOperator> v1 = VectorOnPlaneOperator::create(v.get(), w, d.group.get(), 6);
    kr::Reference<VectorOnPlaneOperator> v2 = VectorOnPlaneOperator::create(v.get(), w, d.group.get(), 6);
    EXPECT_NE(v1.get(), v2.get());
    // With two equal operators on the same pair, the lookup returns the one created first.
    EXPECT_EQ(VectorOnPlaneOperator::getOperatorForEntity(v.get(), w), v1.get());
    NurbsCurve* curve = d.curve();
    kr::Reference<NurbsCurveOnPlaneOperator> n1 = NurbsCurveOnPlaneOperator::create(curve, w, d.group.get(), 6);
    kr::Reference<NurbsCurveOnPlaneOperator> n2 = NurbsCurveOnPlaneOperator::create(curve, w, d.group.get(), 6);
    EXPECT_NE(n1.get(), n2.get());
    EXPECT_EQ(n1->getCurve(), curve);
    kr::vector<NurbsCurveOnPlaneOperator*> nops;
    // Both operators hold the same curve and plane. Code that wants a single one must look for it
    // before calling create.
    EXPECT_EQ(NurbsCurveOnPlaneOperator::getOperatorsForEntity(curve, nops), 2);
}

TEST(OnPlaneOperators, ANullPlaneFindsOnlyAnOperatorWithoutOne)
{
    ConsDoc d;
    WorkPlane* w = d.plane();
    Point3d* p = d.point(0, 0, 0);
    kr::Reference<PointOnPlaneOperator> withPlane = PointOnPlaneOperator::create(p, w, d.group.get(), 6);
    // Null is not a wildcard here, unlike in MirrorOperator::getMirroredEnt, where a null plane
    // accepts a mirror over any plane.
    EXPECT_EQ(PointOnPlaneOperator::getOperatorForEntity(p, nullptr), nullptr);
    // This create overload takes no operands. Setting just the point leaves the plane empty, which
    // is the state that a null plane matches.
    kr::Reference<PointOnPlaneOperator> planeless = PointOnPlaneOperator::create(d.group.get(), 6);
    planeless->setPoint(p);
    EXPECT_EQ(PointOnPlaneOperator::getOperatorForEntity(p, nullptr), planeless.get());
    // With both operators on p, each plane argument still picks out its own.
    EXPECT_EQ(PointOnPlaneOperator::getOperatorForEntity(p, w), withPlane.get());
    kr::Reference<Point3d> loose = Point3d::create(Point(0, 0, 0), nullptr, 0);
    EXPECT_EQ(PointOnPlaneOperator::getOperatorForEntity(loose.get(), nullptr), nullptr);
}

TEST(OnPlaneOperators, DeletingKeepsOperandsAndOnlyTheVectorFormClones)
{
    ConsDoc d;
    WorkPlane* w = d.plane();
    Point3d* p = d.point(0, 0, 0);
    kr::Reference<Direction3d> v = Direction3d::create(krLinear::Vector(1, 0, 0), d.group.get(), 6);
    NurbsCurve* curve = d.curve();
    kr::Reference<PointOnPlaneOperator> pop = PointOnPlaneOperator::create(p, w, d.group.get(), 6);
    kr::Reference<VectorOnPlaneOperator> vop = VectorOnPlaneOperator::create(v.get(), w, d.group.get(), 6);
    kr::Reference<NurbsCurveOnPlaneOperator> nop = NurbsCurveOnPlaneOperator::create(curve, w, d.group.get(), 6);
    kr::Reference<GroundOperator> ground = GroundOperator::create(d.group.get(), 6);
    ground->setObject(p);
    EXPECT_EQ(ground->getObject(), p);
    EXPECT_EQ(GroundOperator::getOperatorForEntity(p), ground.get());
    EXPECT_TRUE(ground->evaluate(nullptr));

    {
        // The context is built around the entity being cloned, so each clone below gets its own.
        epKernel::CloneContext context(vop.get());
        EXPECT_NE(dynamic_cast<VectorOnPlaneOperator*>(vop->clone(context).get()), nullptr);
    }
    // A null clone is the expected result for these three, not a failure. The type name in the
    // message tells which one broke the rule.
    epKernel::Entity* others[] = {pop.get(), nop.get(), ground.get()};
    for (epKernel::Entity* e : others) {
        epKernel::CloneContext context(e);
        EXPECT_TRUE(e->clone(context).isNull()) << e->getType().getName().asChar();
    }

    // The casts give the braced list a single element type; without them the four pointer types
    // differ and the loop does not compile.
    for (epKernel::Entity* e : {static_cast<epKernel::Entity*>(pop.get()), static_cast<epKernel::Entity*>(vop.get()),
                                static_cast<epKernel::Entity*>(nop.get()), static_cast<epKernel::Entity*>(ground.get())})
        epDC::DCGroup::deepEntityDelete(e);
    EXPECT_TRUE(d.has(p->getId()));
    EXPECT_TRUE(d.has(v->getId()));
    EXPECT_TRUE(d.has(curve->getId()));
    // No operator uses w any more, yet it stays. On-plane operators leave their plane behind,
    // whereas a mirror takes along a plane that nothing else holds.
    EXPECT_TRUE(d.has(w->getId()));
    // pop still refers to the deleted operator, but the lookup starts from the point's links, and
    // those are gone.
    EXPECT_EQ(PointOnPlaneOperator::getOperatorForEntity(p, w), nullptr);
}

TEST(MirrorOperators, DesignBlocksLetGoOfADeletedMirroredCurve)
{
    ConsDoc d;
    WorkPlane* w = d.plane();
    NurbsCurve* left = d.curve();
    NurbsCurve* right = d.curve();
    kr::Reference<MirrorNurbsCurvePlaneOperator> m = MirrorNurbsCurvePlaneOperator::create(d.group.get(), 6);
    m->setOperands(left, right, w);
    DesignBlockOperator* block = DesignBlockOperator::create(d.group.get(), 6).get();
    ASSERT_NE(block, nullptr);
    const krString::ConstantCString role = krString::intern("blockCurve");
    block->pushBackInput(role, left);
    // Both curves feed the block under one role, so the deletion below has to clear two inputs
    // although only one curve is named in it.
    block->pushBackInput(role, right);
    ASSERT_EQ(block->getNumInputs(role), 2);
    // right and w vanish as a consequence of deleting left, so their ids are saved as well.
    const uint64_t blockId = block->getId(), rightId = right->getId(), planeId = w->getId();
    epDC::DCGroup::deepEntityDelete(left);
    EXPECT_FALSE(d.has(rightId));
    // Must stop the test on failure, since block is dereferenced next.
    ASSERT_TRUE(d.has(blockId));
    EXPECT_EQ(block->getNumInputs(role), 0);
    // No other operator held the plane: it goes with the mirror.
    EXPECT_FALSE(d.has(planeId));
}

TEST(ConstraintOperators, UndoAndRedoTakeTheLinksWithTheOperators)
{
    ConsDoc d;
    WorkPlane* w = d.plane();
    Point3d* a = d.point(0, 0, 1);
    Point3d* b = d.point(0, 0, -1);
    // The points and the plane were made before the transaction. Undo therefore removes just the
    // operators, and a, b and w stay valid for the lookups that follow.
    epKernel::Transaction* t = d.start();
    tie(d, a, b);
    mirrorPoints(d, a, b, w);
    kr::Reference<GroundOperator> g = GroundOperator::create(d.group.get(), 6);
    g->setObject(a);
    g.release();
    d.end(t);
    // Confirms that the links exist before the undo; otherwise the negative checks after it would
    // prove nothing.
    ASSERT_TRUE(CoincidentPointPointOperator::gotTheseConstrained(a, b));
    ASSERT_EQ(MirrorOperator::getMirroredEnt(a, w), b);
    ASSERT_NE(GroundOperator::getOperatorForEntity(a), nullptr);
    ASSERT_TRUE(d.undo());
    // These lookups start from the points, so they would still find something if undo removed the
    // operators but left their links on the operands.
    EXPECT_FALSE(CoincidentPointPointOperator::gotTheseConstrained(a, b));
    EXPECT_EQ(MirrorOperator::getMirroredEnt(a, w), nullptr);
    EXPECT_EQ(GroundOperator::getOperatorForEntity(a), nullptr);
    ASSERT_TRUE(d.redo());
    EXPECT_TRUE(CoincidentPointPointOperator::gotTheseConstrained(a, b));
    // Asked from b this time, so the link on the other side has to be back as well.
    EXPECT_EQ(MirrorOperator::getMirroredEnt(b, w), a);
    EXPECT_NE(GroundOperator::getOperatorForEntity(a), nullptr);
}
