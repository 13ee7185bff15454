// Painters on different threads: the sub-pixel shift of small dabs keeps a
// scratch image between dabs, and two painters shifting at once must not
// share it.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "BrushTestImages.h"
#include "RasterEngine/BrushEngine/GenericFunction.h"
#include "RasterEngine/BrushEngine/PaintOps.h"
#include "RasterEngine/BrushEngine/SoftPaintOps.h"

namespace {

// One painter's stroke of small soft dabs at fractional positions, the
// radius changing from dab to dab so the scratch image changes size too.
// The two painters' radii differ, so that they share no cached stamp.
std::vector<uint32_t> paintShiftedDabs(int which)
{
    const int side = 96;
    kr::TempReference<ilImage> target = brushTestRgba(side, side);
    kr::Reference<PaintOps> p(new PaintOps(target, 1));
    kr::Reference<Stamp> s(new Stamp);
    s->setMaxRadius(12);
    s->set_profile(kr::Reference<GenericFunction>(new Poly1D(1, 0, 0, 0, 0, 0, 0, 0)));
    s->set_opacity(0.5f);
    if (which == 0)
        s->set_color(1, 0, 0, 1);
    else
        s->set_color(0, 0, 1, 1);
    p->blend_func(BlendState::BlendOne, BlendState::BlendOneMinusSrcAlpha);
    EXPECT_EQ(p->set_stamp(s), 1);
    const float radii[2][5] = {{2.5f, 4.0f, 3.25f, 6.0f, 5.5f}, {3.0f, 4.5f, 2.75f, 6.5f, 5.0f}};
    for (int i = 0; i < 400; ++i) {
        s->set_radius(radii[which][i % 5]);
        const float t = float(i) * 0.37f;
        const ilXYobj at{10.0f + float((i * 7 + which * 13) % 76) + (t - float(int(t))),
                         10.0f + float((i * 11 + which * 5) % 76) + 0.13f * float(i % 7)};
        EXPECT_EQ(p->draw_stamps(&at, 1, nullptr), 0);
    }
    std::vector<uint32_t> px(size_t(side) * size_t(side));
    EXPECT_EQ(target->getTile(0, 0, side, side, px.data()), ilStatusOk);
    return px;
}

}  // namespace

TEST(StampThreads, TwoPaintersShiftingAtOnceMatchOneThread)
{
    // The stroke goes through the separable stamp, which shifts coverage.
    {
        kr::TempReference<ilImage> t = brushTestRgba(8, 8);
        kr::Reference<PaintOps> p(new PaintOps(t, 1));
        kr::Reference<Stamp> s(new Stamp);
        s->set_profile(kr::Reference<GenericFunction>(new Poly1D(1, 0, 0, 0, 0, 0, 0, 0)));
        ASSERT_EQ(p->set_stamp(s), 1);
        ASSERT_TRUE(dynamic_cast<SoftPaintOps*>(p->delegate())->uses_separable());
    }
    const std::vector<uint32_t> wantA = paintShiftedDabs(0), wantB = paintShiftedDabs(1);
    ASSERT_NE(wantA, wantB);
    for (int round = 0; round < 3; ++round) {
        std::vector<uint32_t> gotA, gotB;
        std::thread ta([&] { gotA = paintShiftedDabs(0); });
        std::thread tb([&] { gotB = paintShiftedDabs(1); });
        ta.join();
        tb.join();
        EXPECT_EQ(gotA, wantA) << "round " << round;
        EXPECT_EQ(gotB, wantB) << "round " << round;
    }
}
