// The transform tool's context: its local frame, steps given in that frame
// about the pivot, and undo of the frame and the geometry set.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "AddIns/CommonModel/Contexts/TransformContext.h"
#include "AddIns/CommonModel/Core/Geometry.h"
#include "AddIns/CommonModel/Core/tests/CMTestUtil.h"
#include "AddIns/DesignCapture/Graph/DCGroup.h"

using namespace epCommonModel;
using krLinear::Point;
using krLinear::Vector;

namespace transform_context_test {

struct Changes {
    std::vector<int> bits;
    void on(TransformContext*, TransformContext::EModify m) { bits.push_back(m); }
};

// A context started on the document's view, so its changes are recorded.
struct ToolDoc : cmtest::CMDoc {
    kr::Reference<TransformContext> tool = TransformContext::create(nullptr);
    Changes changes;
    ToolDoc()
    {
        EXPECT_TRUE(tool->start(view.get()));
        tool->modifiedSignal.connect(&changes, &Changes::on);
    }
    ~ToolDoc() { tool->end(true, true, false); }
};

void expectPoint(const Point& got, const Point& want)
{
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(got[k], want[k], 1e-12) << "axis " << k;
}

}  // namespace transform_context_test

namespace tct = transform_context_test;

TEST(TransformContext, ModeAndPivotChangeOnlyWhenTheyDiffer)
{
    tct::ToolDoc d;
    EXPECT_EQ(d.tool->getMode(), 0);
    EXPECT_TRUE(d.tool->setMode(0));
    EXPECT_TRUE(d.changes.bits.empty());
    EXPECT_TRUE(d.tool->setMode(3));
    EXPECT_EQ(d.tool->getMode(), 3);
    d.tool->setPivot(Point(0, 0, 0.5e-12));
    EXPECT_EQ(d.changes.bits, (std::vector<int>{1}));
    d.tool->setPivot(Point(1, 2, 3));
    tct::expectPoint(d.tool->getPivot(), Point(1, 2, 3));
    EXPECT_EQ(d.changes.bits, (std::vector<int>{1, 2}));
    EXPECT_EQ(d.tool->getOperationName(),
              krString::intern_dynamic(krString::IString("TransformOperation", krString::UTF8Encoding)));
}

TEST(TransformContext, TheFrameTakesItsAxesInTheOrderNamed)
{
    tct::ToolDoc d;
    // u on the second axis, w on the first: the third is u x w = +Z, a
    // left-handed frame.
    ASSERT_TRUE(d.tool->setLocalCS(Point(1, 0, 0), Vector(2, 0, 0), Vector(0, 3, 0), 1, 0));
    tct::expectPoint(Point(0, 0, 0) + Vector(d.tool->getAxisDirection(0)), Point(0, 1, 0));
    tct::expectPoint(Point(0, 0, 0) + Vector(d.tool->getAxisDirection(1)), Point(1, 0, 0));
    tct::expectPoint(Point(0, 0, 0) + Vector(d.tool->getAxisDirection(2)), Point(0, 0, 1));
    tct::expectPoint(Point(0, 0, 0) + Vector(d.tool->getAxisDirection(9)), Point(0, 0, 1));
    EXPECT_EQ(d.changes.bits, (std::vector<int>{2}));

    const krLinear::AffineMatrix before = d.tool->getLocalCS();
    EXPECT_FALSE(d.tool->setLocalCS(Point(0, 0, 0), Vector(1, 0, 0), Vector(1, 1, 0), 0, 1));
    EXPECT_TRUE(d.tool->getLocalCS() == before);
    EXPECT_EQ(d.changes.bits.size(), 1u);

    d.tool->setAxisDirection(2, Vector(0, 0, -4));
    tct::expectPoint(Point(0, 0, 0) + Vector(d.tool->getAxisDirection(2)), Point(0, 0, -1));
    tct::expectPoint(Point(0, 0, 0) + Vector(d.tool->getAxisDirection(0)), Point(0, 1, 0));
}

TEST(TransformContext, StepsActInTheLocalFrameAboutThePivot)
{
    tct::ToolDoc d;
    Point3d* p = Point3d::create(Point(2, 1, 0), d.group.get(), 6).get();
    // Frame at (1, 1, 0) with its first axis along world Y.
    ASSERT_TRUE(d.tool->setLocalCS(Point(1, 1, 0), Vector(0, 1, 0), Vector(-1, 0, 0), 0, 1));
    d.tool->addGeometry(p);
    d.tool->addGeometry(p);
    ASSERT_TRUE(d.tool->startTransform(1));
    EXPECT_EQ(d.tool->getTransformConstraint(), 1);

    ASSERT_TRUE(d.tool->translate(Vector(1, 0, 0)));  // local X = world Y
    tct::expectPoint(p->evalPoint(), Point(2, 2, 0));
    ASSERT_TRUE(d.tool->scale(Vector(3, 1, 1)));  // three times along world Y about y = 1
    tct::expectPoint(p->evalPoint(), Point(2, 4, 0));
    ASSERT_TRUE(d.tool->rotate(Vector(0, 0, 1), M_PI));  // half a turn about the pivot
    tct::expectPoint(p->evalPoint(), Point(0, -2, 0));
    EXPECT_EQ(d.changes.bits, (std::vector<int>{2, 4, 4, 4}));
    EXPECT_TRUE(d.tool->endTransform());
    EXPECT_EQ(d.tool->getTransformConstraint(), 0);

    // Once in the set: removed, nothing moves.
    d.tool->removeGeometry(p);
    ASSERT_TRUE(d.tool->translate(Vector(5, 5, 5)));
    tct::expectPoint(p->evalPoint(), Point(0, -2, 0));
}

TEST(TransformContext, UndoRestoresFrameAndGeometriesButKeepsTheMode)
{
    tct::ToolDoc d;
    Point3d* p = Point3d::create(Point(0, 0, 0), d.group.get(), 6).get();
    epKernel::Transaction* t = d.start("setup");
    d.tool->addGeometry(p);
    d.tool->setPivot(Point(1, 0, 0));
    d.end(t);

    t = d.start("move");
    d.tool->clearGeometry();
    d.tool->setPivot(Point(5, 5, 5));
    d.tool->setMode(2);
    d.end(t);
    d.changes.bits.clear();

    ASSERT_TRUE(d.undo());
    EXPECT_NE(std::find(d.changes.bits.begin(), d.changes.bits.end(), 7), d.changes.bits.end());
    tct::expectPoint(d.tool->getPivot(), Point(1, 0, 0));
    EXPECT_EQ(d.tool->getMode(), 2);
    // The set came back: a translation moves the point again.
    ASSERT_TRUE(d.tool->translate(Vector(0, 0, 2)));
    tct::expectPoint(p->evalPoint(), Point(0, 0, 2));
}

TEST(TransformContext, WithoutGeometriesATransformSucceedsAndMovesNothing)
{
    tct::ToolDoc d;
    Point3d* p = Point3d::create(Point(3, 3, 3), d.group.get(), 6).get();
    EXPECT_TRUE(d.tool->translate(Vector(1, 1, 1)));
    tct::expectPoint(p->evalPoint(), Point(3, 3, 3));
}
