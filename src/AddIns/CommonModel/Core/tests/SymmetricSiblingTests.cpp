// Symmetric families: what is reached through "sibling" links, with and
// without the start, and one family shared by all members of a cache.
#include <gtest/gtest.h>

#include <set>

#include "AddIns/CommonModel/Constraints/ConstraintTypes.h"
#include "AddIns/CommonModel/Constraints/MirrorOperators.h"
#include "AddIns/CommonModel/Constraints/SymmetricSiblings.h"
#include "AddIns/CommonModel/Core/Geometry.h"
#include "AddIns/CommonModel/Core/Surfaces.h"
#include "AddIns/CommonModel/Core/tests/CMTestUtil.h"

using namespace epCommonModel;

namespace {

struct SiblingDoc : cmtest::CMDoc {
    WorkPlane* w = nullptr;
    Point3d* a = nullptr;
    Point3d* b = nullptr;
    Point3d* c = nullptr;
    Point3d* loner = nullptr;
    MirrorPointPlaneOperator* ab = nullptr;
    MirrorPointPlaneOperator* bc = nullptr;
    SiblingDoc()
    {
        static const bool registered = (registerConstraintTypes(cmtest::cmAddIn()), true);
        (void)registered;
        w = WorkPlane::create(krLinear::Point(0, 0, 0), krLinear::Normal(0, 0, 1), group.get(), 6).get();
        a = Point3d::create(krLinear::Point(0, 0, 1), group.get(), 6).get();
        b = Point3d::create(krLinear::Point(0, 0, -1), group.get(), 6).get();
        c = Point3d::create(krLinear::Point(0, 1, 1), group.get(), 6).get();
        loner = Point3d::create(krLinear::Point(5, 5, 5), group.get(), 6).get();
        ab = MirrorPointPlaneOperator::create(group.get(), 6).get();
        ab->setOperands(a, b, w);
        bc = MirrorPointPlaneOperator::create(group.get(), 6).get();
        bc->setOperands(b, c, w);
    }
};

std::set<epKernel::Entity*> members(SymmetricSiblings& s)
{
    std::set<epKernel::Entity*> out;
    for (auto it = s.begin(); it != s.end(); ++it)
        out.insert(*it);
    return out;
}

}  // namespace

TEST(SymmetricSiblings, AChainOfOperatorsMakesOneFamily)
{
    SiblingDoc d;
    SymmetricSiblingCache cache(d.group.get());
    SymmetricSiblings* ofA = cache.getSymmetricSiblings(d.a);
    EXPECT_EQ(members(*ofA), (std::set<epKernel::Entity*>{d.a, d.b, d.c}));
    EXPECT_EQ(ofA->sizeOfOps(), 2u);
    std::set<epKernel::Entity*> ops{ofA->getOp(0), ofA->getOp(1)};
    EXPECT_EQ(ops, (std::set<epKernel::Entity*>{d.ab, d.bc}));
    EXPECT_EQ(ofA->getOp(ofA->sizeOfOps()), nullptr);
    // Every member shares the one family object.
    EXPECT_EQ(cache.getSymmetricSiblings(d.b), ofA);
    EXPECT_EQ(cache.getSymmetricSiblings(d.c), ofA);

    // The plane is an output of the operators but no sibling.
    EXPECT_FALSE(ofA->contains(d.w));

    SymmetricSiblings* alone = cache.getSymmetricSiblings(d.loner);
    EXPECT_EQ(alone->size(), 1u);
    EXPECT_EQ(alone->sizeOfOps(), 0u);
    cache.reset();
    EXPECT_NE(cache.getSymmetricSiblings(d.a), nullptr);
}

TEST(SymmetricSiblings, WithoutTheStartOnlyTheOthersAreListed)
{
    SiblingDoc d;
    SymmetricSiblings others(d.group.get(), d.a, false);
    EXPECT_EQ(others.size(), 2u);
    EXPECT_FALSE(others.empty());
    EXPECT_EQ(members(others), (std::set<epKernel::Entity*>{d.b, d.c}));
    SymmetricSiblings fromMiddle(d.group.get(), d.b, false);
    EXPECT_EQ(members(fromMiddle), (std::set<epKernel::Entity*>{d.a, d.c}));
    SymmetricSiblings none(d.group.get(), d.loner, false);
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(none.getOp(0), nullptr);
}
