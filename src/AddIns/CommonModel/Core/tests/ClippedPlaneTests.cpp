// Clipped planes and the ground plane: the quad, its edges and the grid
// cut to the clip box with its fades, when the cache is dropped, the
// ground plane's line sets and their bounds, undo and the stored form.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>

#include "AddIns/CommonModel/Core/ClippedPlanes.h"
#include "AddIns/CommonModel/Core/tests/CMTestUtil.h"
#include "Base/Linear/Line.h"
#include "Base/Linear/Matrix.h"
#include "GeometryDefinitions/CompactMesh.h"
#include "GeometryDefinitions/MeshElements.h"

using namespace epCommonModel;
using namespace cmtest;

namespace {

void registerPlaneTypes()
{
    ParamClippedPlane::registerType(cmAddIn());
    GroundPlane::registerType(cmAddIn());
}

ParametricDomain range(double a, double b)
{
    return ParametricDomain(a, b, false);
}

// Values of constant u of a ground plane's set: the u of the first point
// of each pair of u lines (u lines come first, two segments each).
std::vector<double> uValues(const kr::vector<epKernel::FadedLineDrawData>& lines, int count)
{
    std::vector<double> out;
    for (int i = 0; i < 2 * count && i < lines.size(); i += 2)
        out.push_back(lines[i].start[0]);
    return out;
}

}  // namespace

TEST(ParamClippedPlane, UnboundedGivesNothingAndWithoutAClipBoxOnlyTheQuadAndEdges)
{
    registerPlaneTypes();
    CMDoc d;
    kr::Reference<ParamClippedPlane> p = ParamClippedPlane::create(d.group.get(), 2);
    EXPECT_FALSE(p->isBounded());
    EXPECT_EQ(p->getTessellation(), nullptr);
    EXPECT_TRUE(p->getEdges().empty());
    EXPECT_TRUE(p->getGrid().empty());

    p->setUDomain(range(0, 2));
    p->setVDomain(range(0, 2));
    const krGeom::CompactMesh* mesh = p->getTessellation();
    ASSERT_NE(mesh, nullptr);
    ASSERT_EQ(mesh->getNumVertices(), 4);
    ASSERT_EQ(mesh->getNumTriangles(), 2);
    const krGeom::MeshTriangle* t = mesh->getTriangles();
    EXPECT_EQ(t[0][0], 0);
    EXPECT_EQ(t[0][1], 2);
    EXPECT_EQ(t[0][2], 3);
    EXPECT_EQ(t[1][0], 2);
    EXPECT_EQ(t[1][1], 0);
    EXPECT_EQ(t[1][2], 1);
    EXPECT_EQ(p->getEdges().size(), 4);
    EXPECT_TRUE(p->getGrid().empty());
    const krLinear::Point c = p->evalCentroid();
    EXPECT_EQ(c, krLinear::Point(1, 1, 0));
    EXPECT_TRUE(p->isParamOnPlane(2, 0));
    EXPECT_FALSE(p->isParamOnPlane(2.0001, 0));
}

TEST(ParamClippedPlane, TheGridIsCutToTheClipBoxAndKeepsItsFading)
{
    epKernel::FadedLineDrawData s(krLinear::PointFlt(0, 0, 0), 0.0, krLinear::PointFlt(1, 0, 0), 0.6);
    epKernel::FadedLineDrawData cut;
    ASSERT_TRUE(clipFadedSegment(s, krLinear::Range3d(krLinear::Point(0.5, -1, -1), krLinear::Point(2, 1, 1)), cut));
    EXPECT_NEAR(cut.startFade, 0.3, 1e-12);
    EXPECT_NEAR(cut.endFade, 0.6, 1e-12);
    EXPECT_FLOAT_EQ(cut.start[0], 0.5f);
    EXPECT_FALSE(clipFadedSegment(s, krLinear::Range3d(krLinear::Point(3, -1, -1), krLinear::Point(4, 1, 1)), cut));
    // Touching the box in one point is nothing.
    EXPECT_FALSE(clipFadedSegment(s, krLinear::Range3d(krLinear::Point(1, -1, -1), krLinear::Point(2, 1, 1)), cut));

    registerPlaneTypes();
    CMDoc d;
    kr::Reference<ParamClippedPlane> p = ParamClippedPlane::create(d.group.get(), 2);
    p->setUDomain(range(-5, 5));
    p->setVDomain(range(-5, 5));
    p->setClipBox(BoundingBox(krLinear::Point(-2, -2, -1), krLinear::Point(2, 2, 1)));
    const kr::vector<epKernel::FadedLineDrawData>& grid = p->getGrid();
    ASSERT_FALSE(grid.empty());
    for (const epKernel::FadedLineDrawData& g : grid) {
        for (const krLinear::PointFlt& q : {g.start, g.end}) {
            EXPECT_LE(std::fabs(q[0]), 2.0f + 1e-5f);
            EXPECT_LE(std::fabs(q[1]), 2.0f + 1e-5f);
        }
    }
}

TEST(ParamClippedPlane, TheCacheFollowsDomainsClipBoxAndPlane)
{
    registerPlaneTypes();
    CMDoc d;
    kr::Reference<ParamClippedPlane> p = ParamClippedPlane::create(d.group.get(), 2);
    p->setUDomain(range(0, 2));
    p->setVDomain(range(0, 2));
    const krGeom::CompactMesh* first = p->getTessellation();
    p->setUDomain(range(0, 2));
    EXPECT_EQ(p->getTessellation(), first);
    p->setClipBox(p->getClipBox());
    const krGeom::CompactMesh* second = p->getTessellation();
    ASSERT_NE(second, nullptr);
    // A moved plane must not keep the corners of where it was.
    krLinear::AffineMatrix up(1.0);
    up.translate(krLinear::Vector(0, 0, 7));
    p->transform(up);
    const krGeom::CompactMesh* moved = p->getTessellation();
    ASSERT_NE(moved, nullptr);
    EXPECT_FLOAT_EQ(moved->getVertices()[0].z, 7.0f);
    EXPECT_FLOAT_EQ(p->getEdges()[0].start[2], 7.0f);
}

TEST(GroundPlane, MajorAndMinorValuesOfTheDomains)
{
    registerPlaneTypes();
    CMDoc d;
    kr::Reference<GroundPlane> g = GroundPlane::create(d.group.get(), 2);
    EXPECT_EQ(g->getMajorIncrement(), 1.0);
    EXPECT_FALSE(g->isSelectable());
    // Defaults: 21 values a direction, centre lines at full opacity.
    EXPECT_EQ(g->getMajorLines().size(), 4 * 21);
    EXPECT_EQ(g->getMinorLines().size(), 0);
    g->setMajorIncrement(2.5);
    g->setMinorDivisions(1);
    const std::vector<double> major = uValues(g->getMajorLines(), 9);
    EXPECT_EQ(g->getMajorLines().size(), 4 * 9);
    EXPECT_EQ(major, (std::vector<double>{-10, -7.5, -5, -2.5, 0, 2.5, 5, 7.5, 10}));
    ASSERT_EQ(g->getMinorLines().size(), 4 * 8);
    EXPECT_EQ(uValues(g->getMinorLines(), 8), (std::vector<double>{-8.75, -6.25, -3.75, -1.25, 1.25, 3.75, 6.25, 8.75}));
    // The centre line peaks at 1, the border lines stay at 0.
    EXPECT_EQ(g->getMajorLines()[8].endFade, 1.0);
    EXPECT_EQ(g->getMajorLines()[0].endFade, 0.0);
    EXPECT_EQ(g->getOrthoLines().size(), 4);

    // A u domain that holds neither 0 nor -2.5: no u lines; v lines span it.
    g->setUDomain(range(1, 2));
    EXPECT_EQ(g->getMajorLines().size(), 2 * 9);
    EXPECT_FLOAT_EQ(g->getMajorLines()[0].start[0], 1.0f);
}

// No increment or count may make the line sets endless or huge.
TEST(GroundPlane, IncrementsThatCannotWalkTheDomainGiveNoLines)
{
    registerPlaneTypes();
    CMDoc d;
    kr::Reference<GroundPlane> g = GroundPlane::create(d.group.get(), 2);
    // What a file may not hold, the setters refuse too.
    const double major = g->getMajorIncrement();
    for (double bad : {0.0, -1.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        g->setMajorIncrement(bad);
        EXPECT_EQ(g->getMajorIncrement(), major) << bad;
    }
    g->setMajorIncrement(1e-9);
    EXPECT_TRUE(g->getMajorLines().empty());
    g->setMajorIncrement(1.0);
    const int minor = g->getMinorDivisions();
    g->setMinorDivisions(1000000000);
    EXPECT_EQ(g->getMinorDivisions(), minor);
    g->setMinorDivisions(GroundPlane::kMaxLines);
    EXPECT_TRUE(g->getMinorLines().empty());
    EXPECT_LE(g->getMajorLines().size(), GroundPlane::kMaxLines);
    g->setMinorDivisions(1);
    ParametricDomain open;
    open.setLowerBound(-10);
    g->setUDomain(open);
    EXPECT_EQ(g->getMajorLines().size(), 2 * 21);
}

// A domain ending at 0 has an upper extent of 0: its lines stay at 0
// opacity instead of dividing by it.
TEST(GroundPlane, AZeroUpperExtentFadesToZero)
{
    registerPlaneTypes();
    CMDoc d;
    kr::Reference<GroundPlane> g = GroundPlane::create(d.group.get(), 2);
    g->setUDomain(range(-10, 0));
    const kr::vector<epKernel::FadedLineDrawData>& lines = g->getMajorLines();
    ASSERT_FALSE(lines.empty());
    for (const epKernel::FadedLineDrawData& l : lines) {
        EXPECT_TRUE(std::isfinite(l.startFade));
        EXPECT_TRUE(std::isfinite(l.endFade));
    }
    // The u lines come first: the one at u = 0 has no fade to peak at.
    EXPECT_EQ(lines[2 * 10].endFade, 0.0);
}

TEST(GroundPlane, UndoRestoresTheHeightAndTheIncrement)
{
    registerPlaneTypes();
    CMDoc d;
    kr::Reference<GroundPlane> g = GroundPlane::create(d.group.get(), 2);
    EXPECT_EQ(g->getMajorLines().size(), 4 * 21);
    epKernel::Transaction* t = d.start();
    g->setHeight(3.0);
    g->setMajorIncrement(5.0);
    d.end(t);
    EXPECT_EQ(g->getPlane().origin[1], 3.0);
    EXPECT_EQ(g->getMajorLines().size(), 4 * 5);
    ASSERT_TRUE(d.undo());
    EXPECT_EQ(g->getHeight(), 0.0);
    EXPECT_EQ(g->getPlane().origin[1], 0.0);
    EXPECT_EQ(g->getMajorIncrement(), 1.0);
    EXPECT_EQ(g->getMajorLines().size(), 4 * 21);
}

namespace {

struct ReopenedGround {
    bool loaded = false;
    double major = 0.0;
    int minor = 0;
    ParametricDomain u;
};

// Saves a ground plane with its own increment, divisions and u domain and
// reads it back from the file.
ReopenedGround savedAndReopenedGround()
{
    TempFolder dir;
    uint64_t id = 0, groupId = 0;
    {
        CMDoc d(true);
        kr::Reference<GroundPlane> g = GroundPlane::create(d.group.get(), 0);
        g->setMajorIncrement(2.5);
        g->setMinorDivisions(3);
        g->setUDomain(range(-4, 6));
        id = g->getId();
        groupId = d.group->getId();
        if (!saveAs(d, dir.path + "/ground.ils"))
            return {};
    }
    Opened o = open(dir.path + "/ground.ils");
    epDC::DCGroup* group = o.doc.isNull() ? nullptr : loadedGraph(o.doc.get(), groupId);
    GroundPlane* g = group ? GroundPlane::getAsGroundPlane(group->getEntity(epKernel::EntityKey(id))) : nullptr;
    ReopenedGround r;
    if (!g)
        return r;
    r.loaded = true;
    r.major = g->getMajorIncrement();
    r.minor = g->getMinorDivisions();
    g->getUDomain(r.u);
    return r;
}

}  // namespace

TEST(GroundPlane, SavedAndReopenedItHoldsItsValues)
{
    registerPlaneTypes();
    ReopenedGround r = savedAndReopenedGround();
    ASSERT_TRUE(r.loaded);
    EXPECT_EQ(r.major, 2.5);
    EXPECT_EQ(r.minor, 3);
    EXPECT_EQ(r.u, range(-4, 6));
}

// Registered before its base in a fresh process, as a caller may well do: it
// must still be a clipped plane and keep its domain through a file.
TEST(GroundPlane, RegisteredAloneItStillStoresItsBase)
{
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            GroundPlane::registerType(cmAddIn());
            const bool isClipped = GroundPlane::type().isA(ParamClippedPlane::type());
            const ReopenedGround r = savedAndReopenedGround();
            std::exit(isClipped && r.loaded && r.u == range(-4, 6) ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
    GTEST_FLAG_SET(death_test_style, style);
}
