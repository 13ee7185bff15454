// Model caches and the point-sequence operator: its point, tangent and
// result entities, and what it reads back from them.
#include <gtest/gtest.h>

#include "AddIns/CommonModel/Core/ModelCaches.h"
#include "AddIns/DesignCapture/Graph/DCEntityPattern.h"
#include "AddIns/CommonModel/Core/NurbsCurve.h"
#include "AddIns/CommonModel/Core/ValueEntities.h"
#include "AddIns/CommonModel/Core/tests/CMTestUtil.h"

using namespace epCommonModel;
using namespace cmtest;

namespace {

// Makes the abstract operator concrete. Its evaluate does no work and reports success, so the
// tests see only the inputs and outputs wired by the base class.
class SequenceOp : public PointSequenceOperator {
public:
    static const epKernel::EntityType& type()
    {
        // The static local runs the registration once, on first use. The add-in is set up first
        // because the new type names a base type that has to be known by then.
        static kr::Reference<epKernel::EntityType> t = [] {
            cmAddIn();
            kr::Reference<epKernel::EntityType> made;
            epDC::dcRegisterEntityType(made, "cmtest.SequenceOp", commonModelAddInObject(),
                                       "epCommonModel::PointSequenceOperator", nullptr);
            return made;
        }();
        return *t;
    }
    const epKernel::EntityType& getType() const override { return type(); }
    bool evaluate(epKernel::EvaluationContext*) override { return true; }
};

// Registers the type before the first instance is built. The returned raw pointer is kept alive by
// the group, so it is valid as long as the document is.
SequenceOp* addOp(CMDoc& d)
{
    SequenceOp::type();
    kr::Reference<SequenceOp> op(new SequenceOp());
    op->setGroupOwns(true);
    d.group->addEntity(kr::Reference<epKernel::Entity>(op.get()), true);
    return op.get();
}

// Returns the index of each input under the role in the order the operator stores them, so the
// tests check the order as well as the numbers.
std::vector<int> indices(const PointSequenceOperator& op, const krString::ConstantCString& role)
{
    std::vector<int> out;
    for (auto it = op.getBeginInputs(role); it != op.getEndInputs(role); ++it)
        out.push_back(it->first.getIndex());
    return out;
}

}  // namespace

TEST(PointSequenceOperator, PointsAndPlainTangentsBecomeIndexedInputsAndOneResult)
{
    CMDoc d;
    SequenceOp* op = addOp(d);
    const kr::vector<krLinear::Point> pts{krLinear::Point(0, 0, 0), krLinear::Point(1, 0, 0), krLinear::Point(2, 1, 0)};
    const kr::vector<krLinear::Vector> tans{krLinear::Vector(1, 0, 0), krLinear::Vector(0, 1, 0)};
    // There are fewer tangents than points. Plain vectors have no index of their own and take
    // their position in the list, so the two become tangents 0 and 1, and point 2 has none.
    op->setPtsAndTans(pts, tans);
    EXPECT_EQ(indices(*op, PointSequenceOperator::s_rolePoint), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(indices(*op, PointSequenceOperator::s_roleTangent), (std::vector<int>{0, 1}));
    auto* result = dynamic_cast<NurbsCurve*>(op->getOutputEntity(epDC::Role(PointSequenceOperator::s_roleResult, 0, true)));
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->getName().str(), krString::IString(u"Curve"));
    // The way back from the curve to its operator goes through the graph, so this also shows that
    // the output was wired and not merely created.
    EXPECT_EQ(getPointSequenceCreator(result), op);

    kr::vector<krLinear::Point> back;
    op->getPointList(back);
    ASSERT_EQ(back.size(), 3);
    EXPECT_EQ(back[2], krLinear::Point(2, 1, 0));
    kr::vector<IndexedVector> tangents;
    op->getTangentList(tangents);
    ASSERT_EQ(tangents.size(), 2);
    // A tangent is read back as a pair of index and vector, because with gaps allowed its place in
    // the list need not be its index.
    EXPECT_EQ(tangents[1].first, 1);
    EXPECT_EQ(tangents[1].second, krLinear::Vector(0, 1, 0));
    std::vector<epKernel::EntityOccurrence<Point3d>> occurrences;
    op->getInputPointList(nullptr, occurrences);
    ASSERT_EQ(occurrences.size(), 3u);
    EXPECT_EQ(occurrences[0].getEntity()->evalPoint(), krLinear::Point(0, 0, 0));

    // A second call replaces the points and tangents and keeps the curve.
    op->setPtsAndTans(kr::vector<krLinear::Point>{krLinear::Point(5, 5, 5)}, kr::vector<krLinear::Vector>{});
    // The indices start again at 0. Had the new point been appended, the list would be 0, 1, 2, 3.
    EXPECT_EQ(indices(*op, PointSequenceOperator::s_rolePoint), (std::vector<int>{0}));
    EXPECT_TRUE(indices(*op, PointSequenceOperator::s_roleTangent).empty());
    // The same object and not just an equal curve, so whatever refers to the result survives a
    // change of the points.
    EXPECT_EQ(op->getOutputEntity(epDC::Role(PointSequenceOperator::s_roleResult, 0, true)), result);
}

TEST(PointSequenceOperator, WithNothingGivenOnlyTheResultCurveIsMade)
{
    CMDoc d;
    SequenceOp* op = addOp(d);
    // The element type of the empty list selects the overload that takes indexed tangents, so this
    // covers the other form of the call as well.
    op->setPtsAndTans(kr::vector<krLinear::Point>{}, kr::vector<IndexedVector>{});
    EXPECT_TRUE(indices(*op, PointSequenceOperator::s_rolePoint).empty());
    // The result curve is made even with no points, so code that uses it may meet a curve with
    // nothing behind it yet.
    EXPECT_EQ(op->getNumOutputs(PointSequenceOperator::s_roleResult), 1);
    auto* result = op->getOutputEntity(epDC::Role(PointSequenceOperator::s_roleResult, 0, true));
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->getName().str(), krString::IString(u"Curve"));
    // The cast gives the null pointer a curve type for the call, and asking for the creator of no
    // curve gives null.
    EXPECT_EQ(getPointSequenceCreator(static_cast<NurbsCurve*>(nullptr)), nullptr);
}

// Inputs of other kinds under the point and tangent roles are not read as
// points or directions.
TEST(PointSequenceOperator, InputsOfAnotherKindAreSkipped)
{
    CMDoc d;
    SequenceOp* op = addOp(d);
    op->setPtsAndTans(kr::vector<krLinear::Point>{krLinear::Point(1, 1, 1)},
                      kr::vector<krLinear::Vector>{krLinear::Vector(0, 0, 1)});
    // A number is neither a point nor a direction. The same entity is put under both roles.
    kr::Reference<Real> stranger = Real::create(3.0, d.group.get(), 6);
    op->pushBackInput(PointSequenceOperator::s_rolePoint, stranger.get());
    // Slot 4 leaves slots 1 to 3 empty, so the tangent list has to cope with gaps as well as with
    // the wrong kind.
    op->insertInput(epDC::Role(PointSequenceOperator::s_roleTangent, 4, true), stranger.get());
    kr::vector<krLinear::Point> back;
    op->getInputPointList(back);
    ASSERT_EQ(back.size(), 1);
    EXPECT_EQ(back[0], krLinear::Point(1, 1, 1));
    kr::vector<IndexedVector> tangents;
    op->getTangentList(tangents);
    ASSERT_EQ(tangents.size(), 1);
    // A value that no tangent here has, so it shows whether a failed read touches the output.
    krLinear::Vector v(7, 7, 7);
    EXPECT_FALSE(op->getInputTangent(epDC::Role(PointSequenceOperator::s_roleTangent, 4, true), v));
    // Slot 4 holds an entity of the wrong kind and slot 9 holds nothing. Both give false and leave
    // v as it was, so a caller may set a default beforehand.
    EXPECT_FALSE(op->getInputTangent(epDC::Role(PointSequenceOperator::s_roleTangent, 9, true), v));
    EXPECT_EQ(v, krLinear::Vector(7, 7, 7));
    EXPECT_TRUE(op->getInputTangent(epDC::Role(PointSequenceOperator::s_roleTangent, 0, true), v));
    EXPECT_EQ(v, krLinear::Vector(0, 0, 1));
}

TEST(ModelCache, CachesAreNeitherRecordedNorSavedAndAreNoGeometry)
{
    // A group that turns down every entity type, used to see how creation behaves when the group
    // does not accept the cache.
    struct Refusing : epDC::DCGroup {
        bool isAllowed(const epKernel::EntityType&) const override { return false; }
    };
    CMDoc d;
    kr::Reference<epDC::DCGroup> refusing(new Refusing());
    // A refusal shows up as an empty reference, so callers have to test the result before using
    // it.
    EXPECT_TRUE(ConstrainedCurveCache::create(refusing.get(), 6).isNull());
    kr::Reference<ConstrainedCurveCache> cache = ConstrainedCurveCache::create(d.group.get(), 6);
    ASSERT_FALSE(cache.isNull());
    EXPECT_TRUE(cache->isTransient());
    EXPECT_TRUE(cache->isVolatile());
    // The flag starts out true on a newly created cache.
    EXPECT_TRUE(cache->flag);
    EXPECT_EQ(std::string(ModelCache::s_roleCachedData.asChar()), "cachedData");
    // The stored base is the geometry type, the class is not a geometry.
    EXPECT_TRUE(cache->getType().isA(Geometry::type()));
    // The cast to Entity comes first so that the dynamic cast tests the object's real class. Since
    // isA says yes and this says no, a positive isA for Geometry is not enough to justify a static
    // cast to it.
    EXPECT_EQ(dynamic_cast<Geometry*>(static_cast<epKernel::Entity*>(cache.get())), nullptr);
    // With no creator the type alone cannot produce an instance. Caches are made through concrete
    // types such as the one above.
    EXPECT_TRUE(ModelCache::type().getCreator() == nullptr);
}
