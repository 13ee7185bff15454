// Directions, the point information of constrained curves and the
// operator bases.
#include <gtest/gtest.h>

#include <vector>

#include "AddIns/CommonModel/Core/Directions.h"
#include "AddIns/CommonModel/Core/tests/CMTestUtil.h"
#include "Base/Linear/Line.h"
#include "Base/Linear/Matrix.h"
#include "Kernel/DataModel/CloneContext.h"
#include "Kernel/Transactions/Transactions.h"

using namespace epCommonModel;
using namespace cmtest;
using epKernel::Entity;

// A direction holds a point and a vector, and the two answer differently: a mirror flips both,
// while a translation reaches the point alone.
TEST(Direction3d, CreatedFromAVectorAndMirroredAboutAPlane)
{
    CMDoc d;
    kr::Reference<Direction3d> dir = Direction3d::create(krLinear::Vector(1, 2, 3), d.group.get(), 6);
    // Created from a vector only, the direction starts at the origin.
    EXPECT_EQ(dir->evalPoint(), krLinear::Point(0, 0, 0));
    EXPECT_FALSE(dir->isActive());
    EXPECT_EQ(dir->getShader(), nullptr);
    dir->setPoint(krLinear::Point(4, 5, 6));
    // Attached after setPoint, so the log holds only what mirror reports.
    ModLog log(dir.get());
    dir->mirror(krLinear::Plane(krLinear::Point(0, 0, 0), krLinear::Normal(0, 0, 1)));
    EXPECT_EQ(dir->evalPoint(), krLinear::Point(4, 5, -6));
    EXPECT_EQ(dir->evalVector(), krLinear::Vector(1, 2, -3));
    // One mirror gives two value events, as both the point and the vector change.
    EXPECT_EQ(log.kinds, (std::vector<Entity::EModificationType>{Entity::eValue, Entity::eValue}));
    // A translation moves the point, not the vector.
    krLinear::AffineMatrix shift(1.0);
    // Element 9 is the x translation, so the point goes from x = 4 to x = 5.
    shift[9] = 1.0;
    dir->transform(shift);
    EXPECT_EQ(dir->evalPoint(), krLinear::Point(5, 5, -6));
    EXPECT_EQ(dir->evalVector(), krLinear::Vector(1, 2, -3));
}

// The active flag and the vector both take part in undo but notify differently: undoing the flag
// reports no value change, while undoing the vector does.
TEST(Direction3d, TheActiveFlagIsAnAppearanceAndUndoesSilently)
{
    CMDoc d;
    kr::Reference<Direction3d> dir = Direction3d::create(krLinear::Vector(1, 0, 0), d.group.get(), 6);
    ModLog log(dir.get());
    epKernel::Transaction* t = d.start();
    dir->setActive(true);
    // Setting the same state again must add no event, so the log below has one entry for two
    // calls.
    dir->setActive(true);
    d.end(t);
    EXPECT_EQ(log.kinds, std::vector<Entity::EModificationType>{Entity::eAppearance});
    // Cleared before the undo so that only the undo's own events are counted.
    log.kinds.clear();
    ASSERT_TRUE(d.undo());
    EXPECT_FALSE(dir->isActive());
    EXPECT_EQ(log.count(Entity::eValue), 0);

    t = d.start();
    dir->setVector(krLinear::Vector(0, 1, 0));
    d.end(t);
    log.kinds.clear();
    ASSERT_TRUE(d.undo());
    EXPECT_EQ(dir->evalVector(), krLinear::Vector(1, 0, 0));
    EXPECT_GE(log.count(Entity::eValue), 1);
}

TEST(Direction3d, ACloneIsInactive)
{
    CMDoc d;
    kr::Reference<Direction3d> dir =
        Direction3d::create(krLinear::Vector(0, 0, 1), krLinear::Point(1, 1, 1), d.group.get(), 6);
    // Set on the original first; otherwise the clone would be inactive even if the flag were
    // copied.
    dir->setActive(true);
    epKernel::CloneContext context(dir.get());
    kr::Reference<Entity> copy = dir->clone(context);
    auto* c = dynamic_cast<Direction3d*>(copy.get());
    ASSERT_NE(c, nullptr);
    EXPECT_FALSE(c->isActive());
    EXPECT_EQ(c->evalVector(), krLinear::Vector(0, 0, 1));
    EXPECT_EQ(c->evalPoint(), krLinear::Point(1, 1, 1));
}

// The kinds are saved, so a fresh entity must hold defined values.
TEST(ConstrainedCurvePointInfo, KindsStartAtZeroAndRecordOnlyChanges)
{
    CMDoc d;
    // A single fresh entity could read zero by chance from memory never set; eight in a row make
    // that less likely.
    for (int i = 0; i < 8; ++i) {
        kr::Reference<ConstrainedCurvePointInfo> fresh = ConstrainedCurvePointInfo::create(d.group.get(), 6);
        EXPECT_EQ(fresh->getPositionConstraint(), 0);
        EXPECT_EQ(fresh->getTangentConstraint(), 0);
        EXPECT_EQ(fresh->getCurvatureConstraint(), 0);
    }
    using K = ConstrainedCurvePointInfo::EConstraintType;
    kr::Reference<ConstrainedCurvePointInfo> info =
        ConstrainedCurvePointInfo::create(K(1), K(2), K(0), d.group.get(), 6);
    EXPECT_EQ(info->getPositionConstraint(), 1);
    EXPECT_EQ(info->getTangentConstraint(), 2);
    EXPECT_EQ(info->getCurvatureConstraint(), 0);
    ModLog log(info.get());
    epKernel::Transaction* t = d.start();
    // The value is already 2, so nothing may be recorded in the transaction; the change to 1 that
    // follows must be.
    info->setTangentConstraint(K(2));
    EXPECT_FALSE(recorded(t, info.get()));
    info->setTangentConstraint(K(1));
    EXPECT_TRUE(recorded(t, info.get()));
    d.end(t);
    // The change is recorded for undo but sends no modification event to listeners.
    EXPECT_TRUE(log.kinds.empty());
    ASSERT_TRUE(d.undo());
    EXPECT_EQ(info->getTangentConstraint(), 2);
}

TEST(ModelOperator, TheBaseHasNoCreatorAndItsSubclassesAreOfIt)
{
    // Called first for its effect: the result is not used, but the types are examined only after
    // the add-in has been obtained.
    cmAddIn();
    const epKernel::EntityType& model = ModelOperator::type();
    EXPECT_EQ(std::string(model.getName().asChar()), "epCommonModel::ModelOperator");
    EXPECT_EQ(model.getCreator(), nullptr);
    // Without a creator the type is abstract: asking it for an instance gives a null reference and
    // no crash.
    EXPECT_TRUE(model.createInstance(nullptr, 6).isNull());
    EXPECT_TRUE(model.isA(*epDC::DCOperator::type()));
    EXPECT_TRUE(GeometricOperator::type().isA(model));
    EXPECT_EQ(GeometricOperator::type().getCreator(), nullptr);
    EXPECT_TRUE(ConstrainedCurvePointInfo::type().isA(GeometricInfo::type()));
    EXPECT_TRUE(ConstrainedCurvePointInfo::type().isA(ModelEntity::type()));
    // The point information belongs to the info branch of the types, not to the operators, even
    // though it describes an operator's points.
    EXPECT_FALSE(ConstrainedCurvePointInfo::type().isA(model));
}
