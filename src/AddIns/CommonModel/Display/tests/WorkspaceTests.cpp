// The backdrop shows, of each pair of opposite walls, the one away from the
// eye, mirrored so that its texture reads the same from every side.
#include <gtest/gtest.h>

#include "AddIns/CommonModel/Display/Workspace.h"
#include "AddIns/CommonModel/Display/tests/DisplayTestUtil.h"

using namespace epCommonModel;
using namespace epCommonModel::test;

namespace {

void lookFrom(krGeom::Camera& camera, double x, double y, double z)
{
    const krLinear::Vector side(y, -x, 0);
    const bool vertical = side.length() < 1e-9;
    camera.setWorldToEye(krLinear::Point(0, 0, 0), krLinear::Point(x, y, z),
                         vertical ? krLinear::Normal(0, 1, 0) : krLinear::Normal(0, 0, 1));
    camera.update();
}

// Where the wall's square puts its far corner.
krLinear::Point farCorner(const Workspace::Wall& w, int axis)
{
    krLinear::Point corner(1.5, 1.5, 1.5);
    const double c[3] = {corner[0], corner[1], corner[2]};
    double p[3] = {c[0], c[1], c[2]};
    p[axis] = 0.0;
    return krLinear::Point(p[0], p[1], p[2]) * w.item->transform();
}

}  // namespace

TEST(Workspace, ShowsTheWallsAwayFromTheEye)
{
    WorldRefresh refresh(nullptr);
    RecordingWorld world(refresh);
    TestCall call;
    call.setWorld(&world);
    kr::Reference<Workspace> ws(new Workspace());
    lookFrom(call.camera, 5, 5, 5);
    ws->initialize(call);
    // Added, mesh, image and transform each; three hidden.
    EXPECT_EQ(world.log.size(), 6u * 4u + 3u);
    // No texture in the resources: a 10 x 10 magenta one in its place.
    ASSERT_NE(ws->texture(), nullptr);
    EXPECT_EQ(ws->texture()->xSize(), 10);
    EXPECT_EQ(static_cast<const krImage::TypedImage<krImage::Byte4>*>(ws->texture())->at(3, 3).g, 0);
    EXPECT_EQ(ws->wall(0).item->image(), ws->texture());
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(ws->wall(i).item->visible(), i < 3) << i;
    // Octant 0: the three walls at -0.75, unmirrored.
    for (int i = 0; i < 3; ++i) {
        const krLinear::Point far = farCorner(ws->wall(i), i);
        EXPECT_DOUBLE_EQ(far[i], -0.75) << i;
        EXPECT_DOUBLE_EQ(far[(i + 1) % 3], 0.75) << i;
        EXPECT_DOUBLE_EQ(far[(i + 2) % 3], 0.75) << i;
    }

    // From negative x: the x wall at +0.75 shows, the others mirror along x.
    lookFrom(call.camera, -5, 5, 5);
    EXPECT_EQ(ws->octant(), 1);
    const bool visible[6] = {false, true, true, true, false, false};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(ws->wall(i).item->visible(), visible[i]) << i;
    // Mirrored along x about the wall's own centre: the corner moves to -x.
    EXPECT_DOUBLE_EQ(farCorner(ws->wall(1), 1)[0], -0.75);
    EXPECT_DOUBLE_EQ(farCorner(ws->wall(1), 1)[1], -0.75);
    EXPECT_DOUBLE_EQ(farCorner(ws->wall(3), 0)[0], 0.75);

    // Back again: as built.
    lookFrom(call.camera, 5, 5, 5);
    EXPECT_DOUBLE_EQ(farCorner(ws->wall(1), 1)[0], 0.75);
}
