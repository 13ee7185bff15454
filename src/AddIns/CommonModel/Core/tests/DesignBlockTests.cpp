// The design block: its box placed by the alpha point on the anchor, also
// for a turned frame, the 12 edges and 6 sides, the grid slices and their
// bound, and the caches kept until modified.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "AddIns/CommonModel/Core/DesignBlock.h"
#include "AddIns/CommonModel/Core/tests/CMTestUtil.h"
#include "Base/Linear/Line.h"
#include "Base/Linear/Matrix.h"
#include "GeometryDefinitions/CompactMesh.h"
#include "GeometryDefinitions/MeshElements.h"

using namespace epCommonModel;
using namespace cmtest;
using krLinear::Normal;
using krLinear::Point;

namespace {

kr::Reference<DesignBlock> block(CMDoc& d, double w, double h, double depth)
{
    DesignBlock::registerType(cmAddIn());
    kr::Reference<DesignBlock> b = DesignBlock::create(d.group.get(), 2);
    b->setFrame(Normal(1, 0, 0), Normal(0, 1, 0), Normal(0, 0, 1));
    b->setSize(w, h, depth);
    b->modified();
    return b;
}

}  // namespace

TEST(DesignBlock, TheBoxPutsTheAlphaPointOnTheAnchor)
{
    CMDoc d;
    kr::Reference<DesignBlock> b = block(d, 2, 4, 6);
    EXPECT_FALSE(b->isSelectable());
    BoundingBox box = b->getBoundingBox();
    EXPECT_EQ(box.getRange().min(), Point(-1, -2, -3));
    EXPECT_EQ(box.getRange().max(), Point(1, 2, 3));
    b->setAlpha(0, 0, 1);
    b->setAnchor(10, 0, 0);
    box = b->getBoundingBox();
    EXPECT_EQ(box.getRange().min(), Point(10, 0, -6));
}

// A frame turned 45 degrees about z: the corner X + Y lies at y = 2·w·√½,
// which the origin and the three axis tips alone would miss.
TEST(DesignBlock, ATurnedFrameBoxHoldsAllEightCorners)
{
    CMDoc d;
    kr::Reference<DesignBlock> b = block(d, 2, 2, 2);
    const double r = std::sqrt(0.5);
    b->setFrame(Normal(r, r, 0), Normal(-r, r, 0), Normal(0, 0, 1));
    b->setAlpha(0, 0, 0);
    const krLinear::Range3d box = b->getBoundingBox().getRange();
    EXPECT_NEAR(box.max()[0] - box.min()[0], 4 * r, 1e-12);
    EXPECT_NEAR(box.max()[1] - box.min()[1], 4 * r, 1e-12);
    EXPECT_EQ(box.min(), Point(0, 0, 0));
}

TEST(DesignBlock, EdgesAndSidesAlsoOfAZeroSizeBlock)
{
    CMDoc d;
    for (double size : {1.0, 0.0}) {
        kr::Reference<DesignBlock> b = block(d, size, size, size);
        ASSERT_EQ(b->getEdges().size(), 12);
        const auto& sides = b->getSides();
        ASSERT_EQ(sides.size(), 6);
        for (const auto& s : sides) {
            ASSERT_EQ(s->getNumTriangles(), 2);
            const krGeom::MeshTriangle* t = s->getTriangles();
            EXPECT_EQ(t[0][0], 0);
            EXPECT_EQ(t[0][1], 2);
            EXPECT_EQ(t[0][2], 3);
            EXPECT_EQ(t[1][0], 2);
            EXPECT_EQ(t[1][1], 0);
            EXPECT_EQ(t[1][2], 1);
        }
    }
    kr::Reference<DesignBlock> b = block(d, 1, 1, 1);
    EXPECT_EQ(b->getSides()[0]->getNormals()[0].z, 1.0f);
    EXPECT_EQ(b->getSides()[5]->getNormals()[0].z, -1.0f);
    // Kept until modified.
    const kr::vector<epKernel::LineDrawData>* edges = &b->getEdges();
    const krGeom::CompactMesh* side = b->getSides()[0].get();
    EXPECT_EQ(b->getSides()[0].get(), side);
    b->setSize(2, 2, 2);
    EXPECT_EQ(b->getEdges()[0].end[0], 0.5f);
    b->modified();
    EXPECT_EQ(&b->getEdges(), edges);
    EXPECT_EQ(b->getEdges()[0].end[0], 1.0f);
    EXPECT_NE(b->getSides()[0].get(), side);
    // Neither moves.
    krLinear::AffineMatrix m(1.0);
    m.translate(krLinear::Vector(5, 0, 0));
    b->transform(m);
    b->mirror(krLinear::Plane(Point(0, 0, 0), Normal(1, 0, 0)));
    EXPECT_EQ(b->getBoundingBox().getRange().min(), Point(-1, -1, -1));
}

TEST(DesignBlock, GridSlicesAtEqualStepsAndBounded)
{
    CMDoc d;
    kr::Reference<DesignBlock> b = block(d, 7, 7, 7);
    EXPECT_EQ(b->getNumGrids(), 0);
    EXPECT_EQ(b->getNumGridLines(), 0);
    b->setGridSpacing(2.5);
    b->modified();
    EXPECT_EQ(b->getNumGrids(), 3);
    const kr::vector<epKernel::LineDrawData>& lines = b->getGridLines();
    ASSERT_EQ(lines.size(), 12 * 3);
    // Depth slices first, at 7/3.5 = 2 steps from the minimum z of -3.5.
    for (int j = 0; j < 3; ++j)
        EXPECT_FLOAT_EQ(lines[4 * j].start[2], -3.5f + 2.0f * (j + 1));
    // Height slices next, then width slices.
    EXPECT_FLOAT_EQ(lines[12].start[1], -1.5f);
    EXPECT_FLOAT_EQ(lines[24].start[0], -1.5f);

    // A spacing read from a file cannot ask for endless slices.
    for (double huge : {1e12, std::numeric_limits<double>::infinity()}) {
        b->setGridSpacing(huge);
        b->modified();
        EXPECT_EQ(b->getNumGrids(), DesignBlock::kMaxGrids);
        EXPECT_EQ(b->getNumGridLines(), 12 * DesignBlock::kMaxGrids);
    }
    b->setGridSpacing(std::numeric_limits<double>::quiet_NaN());
    b->modified();
    EXPECT_EQ(b->getNumGridLines(), 0);
}
