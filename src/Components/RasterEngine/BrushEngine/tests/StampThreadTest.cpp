// Painters on different threads: the sub-pixel shift of small dabs keeps a
// scratch image between dabs, and two painters shifting at once must not
// share it; painters of the same stamp settings share one cached dab image,
// which must be rendered for each before it reads it and never while
// another reads it.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "BrushTestImages.h"
#include "RasterEngine/BrushEngine/GenericFunction.h"
#include "RasterEngine/BrushEngine/PaintOps.h"
#include "RasterEngine/BrushEngine/SoftPaintOps.h"
#include "RasterEngine/BrushEngine/StampCache.h"
#include "RasterEngine/ImageGraph/WarpSolvers.h"

namespace {

// Dabs at fractional positions over a side x side target, the radius cycling
// through radii; which moves the positions. The target's pixels come back.
std::vector<uint32_t> strokeDabs(PaintOps& p, Stamp& s, ilImage* target, int side, const float* radii, int n,
                                 int dabs, int which)
{
    const int span = side - 20;
    for (int i = 0; i < dabs; ++i) {
        s.set_radius(radii[i % n]);
        const float t = float(i) * 0.37f;
        const ilXYobj at{10.0f + float((i * 7 + which * 13) % span) + (t - float(int(t))),
                         10.0f + float((i * 11 + which * 5) % span) + 0.13f * float(i % 7)};
        EXPECT_EQ(p.draw_stamps(&at, 1, nullptr), 0);
    }
    std::vector<uint32_t> px(size_t(side) * size_t(side));
    EXPECT_EQ(target->getTile(0, 0, side, side, px.data()), ilStatusOk);
    return px;
}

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
    return strokeDabs(*p, *s, target.get(), side, radii[which], 5, 400, which);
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

namespace {

// Stamp settings every painter of a case shares (so they share cached
// entries), and where each painter's dabs land.
struct SharedDabCase {
    const char* name;
    bool imageSource;    // a 5 x 5 image source (the image-backed stamp), else one colour
    bool hard;           // hard solid profile: the separable stamp does not shift it
    bool ownColours;     // each painter its own colour, else one for all
    float angle, squish;
    std::vector<float> radii;  // cycled dab by dab
    int dabs;
    int side;
};

const uint32_t kSharedColours[4] = {0xff2050e0u, 0xff20e050u, 0xffe05020u, 0xff808080u};

std::vector<uint32_t> paintSharedDabs(const SharedDabCase& c, int which)
{
    const int side = c.side;
    kr::TempReference<ilImage> target = brushTestRgba(side, side, 0x40101010u);
    kr::Reference<PaintOps> p(new PaintOps(target, 1));
    const uint32_t colour = kSharedColours[c.ownColours ? which % 4 : 0];
    kr::Reference<Stamp> s;
    if (c.imageSource) {
        s = brushTestImageStamp(5, colour);
    } else {
        s = kr::Reference<Stamp>(new Stamp);
        s->set_color(float(colour & 0xFF) / 255.0f, float((colour >> 8) & 0xFF) / 255.0f,
                     float((colour >> 16) & 0xFF) / 255.0f, 1);
    }
    s->setMaxRadius(80);
    if (c.hard)
        s->set_profile(kr::Reference<GenericFunction>(new SolidProfile(1, true)));
    else
        s->set_profile(kr::Reference<GenericFunction>(new Poly1D(1, 0, 1.42525f, -7.01f, 4.587f, 0, 0, 0)));
    s->set_opacity(0.5f);
    s->set_angle(c.angle);
    s->set_squish(c.squish);
    p->blend_func(BlendState::BlendOne, BlendState::BlendOneMinusSrcAlpha);
    EXPECT_EQ(p->set_stamp(s), 1);
    return strokeDabs(*p, *s, target.get(), side, c.radii.data(), int(c.radii.size()), c.dabs, which);
}

}  // namespace

TEST(StampThreads, PaintersOfOneStampShareItsCachedImage)
{
    const SharedDabCase cases[] = {
        // The separable stamp, shifting its coverage into the painter's copy.
        {"shifted", false, false, false, 0, 1, {2.5f, 4.0f, 3.25f, 6.0f, 5.5f}, 150, 96},
        {"shifted, turned", false, false, false, 30, 0.6f, {3.0f, 7.5f, 5.0f}, 150, 96},
        // Read in place through the blend: hard dabs, and dabs too wide to shift.
        {"hard", false, true, false, 0, 1, {2.5f, 4.0f, 6.0f}, 150, 96},
        {"wide", false, false, false, 0, 1, {64.5f, 70.0f}, 8, 200},
        // The image-backed stamp, read in place; with a colour per painter
        // each lookup swaps the shared entry's source.
        {"image source", true, false, false, 20, 0.8f, {3.5f, 5.0f, 8.0f}, 120, 96},
        {"image source, own colours", true, false, true, 20, 0.8f, {3.5f, 5.0f, 8.0f}, 120, 96},
        // Runs of dabs with the stamp unchanged reuse the painter's last
        // entry, which the other painters may evict meanwhile.
        {"shifted, runs", false, false, false, 0, 1, {4.0f, 4.0f, 4.0f, 6.0f}, 150, 96},
        {"image source, own colours, runs", true, false, true, 20, 0.8f, {5.0f, 5.0f, 5.0f, 8.0f}, 120, 96},
    };
    StampImplCache::destroy();
    for (const SharedDabCase& c : cases) {
        std::vector<std::vector<uint32_t>> want;
        for (int i = 0; i < 4; ++i)
            want.push_back(paintSharedDabs(c, i));
        if (c.ownColours) {
            EXPECT_NE(want[0], want[1]) << c.name;
        }
        for (int threads : {2, 4})
            for (int round = 0; round < 3; ++round) {
                // Round 0 starts from an empty cache (the painters race to
                // make the entries), round 1 keeps about one entry (they
                // evict each other's), round 2 keeps all.
                if (round == 0)
                    StampImplCache::destroy();
                StampImplCache::instance()->set_max_cache_size(round == 1 ? 1 : StampImplCache::kDefaultMax);
                std::vector<std::vector<uint32_t>> got(static_cast<size_t>(threads));
                std::vector<std::thread> painters;
                for (int i = 0; i < threads; ++i)
                    painters.emplace_back([&, i] { got[size_t(i)] = paintSharedDabs(c, i); });
                for (std::thread& t : painters)
                    t.join();
                for (int i = 0; i < threads; ++i)
                    EXPECT_TRUE(got[size_t(i)] == want[size_t(i)])
                        << c.name << ": painter " << i << " of " << threads << ", round " << round;
            }
        StampImplCache::instance()->set_max_cache_size(StampImplCache::kDefaultMax);
    }
    StampImplCache::destroy();
}
