// The bias point handle of a distort transform: the diagonal crossing
// against shapely, snapping with the texture's middle first, glue set by
// the crossing and dropped by a free step, and "Move BiasPoint" per drag.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "AddIns/CommonModel/Display/ManipulatorSupport.h"
#include "AddIns/Illustration/Manipulators/BiasPointManip.h"
#include "AddIns/Illustration/Manipulators/TransformManip.h"
#include "AddIns/Illustration/Manipulators/WarpManip.h"
#include "AddIns/Illustration/Tools/TransformContext.h"
#include "AddIns/Illustration/Tools/TransformWarpContext.h"
#include "AddIns/Illustration/GraphOperators/WarpEngine.h"
#include "GeometryDefinitions/CompactMesh.h"
#include "HandleLookFixture.h"
#include "ManipTestUtil.h"

using epIllustration::BiasDiagonalSetter;
using epIllustration::BiasPointManip;
using epIllustration::TransformManip;
using epIllustration::TransformWarpContext;
using epIllustration::TransformWarpManip;
using krLinear::Point2;

namespace biastest {

// shapely's crossing of the segments P3-P1 and P2-P0, or "none".
std::string shapelyCrossing(const Point2 c[4])
{
    // Seventeen significant digits carry a double through text unchanged, so shapely works on
    // exactly the corners the setter gets, and the 1e-9 tolerance measures only the two
    // calculations.
    std::ostringstream py;
    py.precision(17);
    py << "from shapely.geometry import LineString as L\n"
       << "a = L([(" << c[3][0] << "," << c[3][1] << "),(" << c[1][0] << "," << c[1][1] << ")])\n"
       << "b = L([(" << c[2][0] << "," << c[2][1] << "),(" << c[0][0] << "," << c[0][1] << ")])\n"
       << "x = a.intersection(b)\n"
       << "print('none' if x.is_empty or x.geom_type != 'Point' else '%.17g %.17g' % (x.x, x.y))\n";
    char name[] = "/tmp/crossingXXXXXX";
    const int fd = ::mkstemp(name);
    if (fd < 0)
        return "";
    FILE* f = ::fdopen(fd, "w");
    std::fputs(py.str().c_str(), f);
    // Closing flushes the script to disk and releases the descriptor from mkstemp; the interpreter
    // started next would otherwise read an empty or partial file.
    std::fclose(f);
    // Standard error is merged into the output, so a Python failure such as a missing shapely
    // comes back as text and shows in the caller's trace.
    FILE* out = ::popen(("/usr/bin/python3 '" + std::string(name) + "' 2>&1").c_str(), "r");
    std::string text;
    char buffer[256];
    while (out && std::fgets(buffer, sizeof buffer, out))
        text += buffer;
    if (out)
        ::pclose(out);
    // The script can go only now, as pclose has waited for the interpreter to finish with it.
    std::remove(name);
    return text;
}

// A warp over a 50 by 50 cage with its manipulator started.
struct BiasRig : tooltest::Page {
    kr::Reference<TransformWarpContext> warp = TransformWarpContext::create(nullptr);
    kr::Reference<TransformWarpManip> manip{new TransformWarpManip()};
    maniptest::Call call;
    BiasRig()
    {
        epKernel::Transaction* t = start("size");
        doc->setSize(128, 96);
        end(t);
        epKernel::Instance* layer = paint(root);
        // Pixels 2 to 49 are set on both axes, a block covering 2 to 50. The cage lies one unit
        // outside it, from 1 to 51, which gives the 50 by 50 size and the crossing at 26 that the
        // tests count on.
        std::vector<uint8_t> picture(60 * 60, 0);
        for (int y = 2; y < 50; ++y)
            for (int x = 2; x < 50; ++x)
                picture[y * 60 + x] = 1;
        fill(layer, 60, 60, picture.data(), 0xff808080u);
        select({layer});
        // The warp context has to be running before the manipulator is bound to it and started.
        // The destructor goes the other way round, ending the manipulator while its context is
        // still active.
        warp->initialize(view.get(), root, true);
        EXPECT_TRUE(warp->start(view.get()));
        manip->setContext(warp.get());
        manip->start(view.get());
        call.root = view.get();
    }
    ~BiasRig()
    {
        manip->end(view.get());
        warp->end(true, true, false);
    }
    BiasPointManip* handle()
    {
        // The handle is a child of the inner transform manipulator and is found by its type.
        // Without that manipulator, or without such a child, the result is null, so tests assert
        // on it first.
        TransformManip* affine = manip->getTransformManipulator();
        for (int i = 0; affine && i < affine->getNumChildren(); ++i)
            if (auto* h = dynamic_cast<BiasPointManip*>(affine->getChild(i)))
                return h;
        return nullptr;
    }
    // The viewport position over a canvas point.
    krUI::MouseEvent at(int newButton, int buttons, const Point2& p)
    {
        // Inverts the camera's mapping from two samples: the world point under viewport (0, 0) and
        // the world step of one pixel in y, whose sign tells which way y runs. The x axis is taken
        // as one unit a pixel. With the origin at (-100, -50) and y not flipped, canvas (40, 40)
        // becomes viewport (140, 90).
        const krLinear::Point o = epCommonModel::getWorldPosition(&call.camera, {0, 0});
        const double ySign = epCommonModel::getWorldPosition(&call.camera, {0, 1})[1] - o[1];
        const Point2 v(p[0] - o[0], (p[1] - o[1]) / ySign);
        return krUI::MouseEvent(v, v, v, newButton, buttons, 1, 0);
    }
};

}  // namespace biastest

TEST(BiasPoint, TheDiagonalCrossingMatchesShapely)
{
    // The first two quads cross inside. In the third, the diagonal from (0, 0) ends at (4, 3),
    // where x + y is 7, short of the other diagonal's line x + y = 10. In the fourth, the segment
    // from (-5, 1) to (3, 8) stays 5 to 6 above the diagonal y = x.
    const Point2 quads[][4] = {
        {{0, 0}, {10, 0}, {10, 10}, {0, 10}},
        {{1, 2}, {17, -3}, {14, 11}, {-2, 9}},
        {{0, 0}, {10, 0}, {4, 3}, {0, 10}},   // concave: the diagonals cross outside
        {{0, 0}, {3, 8}, {10, 10}, {-5, 1}},
    };
    for (const auto& q : quads) {
        const std::string peer = biastest::shapelyCrossing(q);
        SCOPED_TRACE(peer);
        Point2 got(0, 0);
        const bool inside = BiasDiagonalSetter::crossing(q, got);
        // Only the start is compared, because the printed answer ends with a newline.
        if (peer.rfind("none", 0) == 0) {
            EXPECT_FALSE(inside);
            continue;
        }
        // An empty answer, as when no temporary file could be made, leaves x as NAN, and the
        // assert below stops the test instead of comparing against a made-up point.
        double x = NAN, y = NAN;
        std::istringstream(peer) >> x >> y;
        ASSERT_TRUE(std::isfinite(x)) << peer;
        EXPECT_TRUE(inside);
        EXPECT_NEAR(got[0], x, 1e-9);
        EXPECT_NEAR(got[1], y, 1e-9);
    }
}

TEST(BiasPoint, SnappingToTheCrossingGluesAndAFreeStepLetsGo)
{
    biastest::BiasRig rig;
    BiasPointManip* h = rig.handle();
    ASSERT_NE(h, nullptr);
    // The order of the setters matters to these tests: index 0 is the texture's middle, index 1
    // the diagonal crossing.
    ASSERT_EQ(h->getSetters().size(), 2u);
    const Point2 crossing = h->getSetters()[1]->getTargetXY();
    EXPECT_NEAR(crossing[0], 26, 1e-9);  // the cage (1, 1) to (51, 51)
    // The two button arguments tell the events of a drag apart: (1, 1) is the press, (0, 1) a move
    // with the button held and (1, 0) the release.
    krUI::MouseEvent e = rig.at(1, 1, Point2(40, 40));
    h->manipEvent(rig.call, e, krLinear::AffineMatrix(1.0));
    EXPECT_EQ(rig.manip->getTransformManipulator()->getState(), TransformManip::eMovingBiasPoint);
    // The offset (3, -2) is about 3.6 long, inside the snap radius but not on the target, so the
    // glue must come from snapping.
    e = rig.at(0, 1, Point2(crossing[0] + 3, crossing[1] - 2));  // within 12 pixels
    h->manipEvent(rig.call, e, krLinear::AffineMatrix(1.0));
    EXPECT_EQ(h->getGluedSetter(), h->getSetters()[1].get());
    EXPECT_TRUE(rig.warp->isBiasGlued());
    e = rig.at(0, 1, Point2(45, 10));  // far from both
    h->manipEvent(rig.call, e, krLinear::AffineMatrix(1.0));
    EXPECT_EQ(h->getGluedSetter(), nullptr);
    EXPECT_FALSE(rig.warp->isBiasGlued());
    EXPECT_TRUE(h->hasMoved());
    struct Applies {
        int n = 0;
        void on(epKernel::OperationContext::EApplyResult) { ++n; }
    } applies;
    // Connected only after the moves, so the count covers the release alone. The listener is a
    // local object and is disconnected before it goes out of scope.
    rig.warp->getTransformContext()->m_appliedSignal.connect(&applies, &Applies::on);
    e = rig.at(1, 0, Point2(45, 10));
    h->manipEvent(rig.call, e, krLinear::AffineMatrix(1.0));
    rig.warp->getTransformContext()->m_appliedSignal.disconnect(&applies);
    EXPECT_EQ(applies.n, 1);
    EXPECT_EQ(rig.manip->getTransformManipulator()->getState(), TransformManip::eIdle);
}

TEST(BiasPoint, WithBothTargetsInReachTheTexturesMiddleWins)
{
    biastest::BiasRig rig;
    BiasPointManip* h = rig.handle();
    ASSERT_NE(h, nullptr);
    // Move the cage so that its crossing lies on the texture middle's
    // target (the canvas origin while no engine maps the texture).
    const Point2 crossing = h->getSetters()[1]->getTargetXY();
    // The crossing goes from (26, 26) to (4, 0), four units from the origin, so both targets are
    // in reach of one pointer position yet remain distinct points.
    rig.warp->getTransformContext()->translate(krLinear::Vector2(-crossing[0] + 4, -crossing[1]));
    // Both targets are read again, since the translation has moved the cage under them.
    const Point2 init = h->getSetters()[0]->getTargetXY(), cross = h->getSetters()[1]->getTargetXY();
    ASSERT_LT(std::hypot(init[0] - cross[0], init[1] - cross[1]), 12.0);
    krUI::MouseEvent e = rig.at(1, 1, Point2(30, 30));
    h->manipEvent(rig.call, e, krLinear::AffineMatrix(1.0));
    // The point (2, 1) is about 2.24 from (0, 0) and just as far from (4, 0), so the order of the
    // setters decides here, not the distance.
    e = rig.at(0, 1, Point2(2, 1));
    h->manipEvent(rig.call, e, krLinear::AffineMatrix(1.0));
    EXPECT_EQ(h->getGluedSetter(), nullptr);  // the middle does not glue
    EXPECT_FALSE(rig.warp->isBiasGlued());
    EXPECT_EQ(rig.warp->getBias(), Point2(0.5, 0.5));
    e = rig.at(1, 0, Point2(2, 1));
    h->manipEvent(rig.call, e, krLinear::AffineMatrix(1.0));
}

TEST(BiasDrawing, TheHandleSitsOnTheBiasOutsideTheScaleModeAndItsButtonsShowOnlyWhileDragged)
{
    maniptest::Look::ensure();
    biastest::BiasRig rig;
    BiasPointManip* bias = rig.handle();
    ASSERT_NE(bias, nullptr);
    epCommonModel::UpdateContext u(rig.call);
    // In the scale mode the handle is a quad of no size.
    rig.warp->setTransformMode(0);
    bias->handleUpdate(u);
    ASSERT_NE(bias->quad().item(), nullptr);
    EXPECT_EQ(bias->quad().item()->mesh()->getNumVertices() > 0, true);
    // Measures the mesh in its own coordinates, before the item's transform. A missing mesh gives
    // -1, which cannot pass for the zero width expected in the scale mode.
    auto width = [](const epCommonModel::DrawItem* item) {
        const krGeom::CompactMesh* m = item->mesh();
        if (!m)
            return -1.0;
        double lo = 1e300, hi = -1e300;
        for (int i = 0; i < m->getNumVertices(); ++i) {
            lo = std::min(lo, double(m->getVertices()[i].x));
            hi = std::max(hi, double(m->getVertices()[i].x));
        }
        return hi - lo;
    };
    EXPECT_NEAR(width(bias->quad().item()), 0.0, 1e-9);
    rig.warp->setTransformMode(1);
    // An off-centre bias keeps the handle's expected place apart from the texture's middle, so a
    // handle left at the default (0.5, 0.5) would fail the position checks.
    rig.warp->setBias(Point2(0.25, 0.75));
    bias->handleUpdate(u);
    // The 14-pixel "rotate_default" at one pixel a unit, on the bias.
    EXPECT_NEAR(width(bias->quad().item()), 14.0, 1e-4);
    EXPECT_EQ(bias->quad().item()->image(), BiasPointManip::look().image(BiasPointManip::eDefault));
    // Sending the local origin through the item's transform yields the spot where the quad is
    // centred.
    const krLinear::Point on = krLinear::Point(0, 0, 0) * bias->quad().item()->transform();
    EXPECT_NEAR(on[0], rig.warp->getBiasXY()[0], 1e-9);
    EXPECT_NEAR(on[1], rig.warp->getBiasXY()[1], 1e-9);
    // Buttons: the middle's and the crossing's images, hidden at rest.
    ASSERT_EQ(bias->buttons().size(), 2u);
    // The widths differ, 8 against 10, so these checks also pin which button belongs to which
    // setter.
    EXPECT_NEAR(width(bias->buttons()[0].item()), 8.0, 1e-4);
    EXPECT_NEAR(width(bias->buttons()[1].item()), 10.0, 1e-4);
    EXPECT_FALSE(bias->buttons()[0].item()->visible());
    // Dragging the bias shows the middle's button at the texture's middle.
    TransformManip* affine = rig.manip->getTransformManipulator();
    // The state is set directly, without a press, so the bias stays where it was and only the
    // visibility of the buttons changes with the next update.
    affine->setState(TransformManip::eMovingBiasPoint);
    bias->handleUpdate(u);
    EXPECT_TRUE(bias->buttons()[0].item()->visible());
    const krLinear::Point middle = krLinear::Point(0, 0, 0) * bias->buttons()[0].item()->transform();
    const Point2 want = rig.warp->getBiasXYFromUV(Point2(0.5, 0.5));
    EXPECT_NEAR(middle[0], want[0], 1e-9);
    EXPECT_NEAR(middle[1], want[1], 1e-9);
    // The crossing's button shows exactly when the engine maps its target.
    float uu = 0, vv = 0;
    const Point2 cross = bias->getSetters()[1]->getTargetXY();
    // Without an engine the expected answer is hidden; otherwise it depends on whether the engine
    // finds texture coordinates for the crossing.
    const bool inside = rig.warp->getWarpEngine() && rig.warp->getWarpEngine()->getUVFromPoint(cross, uu, vv, true);
    EXPECT_EQ(bias->buttons()[1].item()->visible(), inside);
    // No release event ends this drag, so the state is put back by hand before the rig is torn
    // down.
    affine->setState(TransformManip::eIdle);
}
