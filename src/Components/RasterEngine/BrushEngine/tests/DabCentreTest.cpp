// Where a dab sits: squished and turned dabs are centred on the same pixel
// as round ones, and their shapes are libmypaint's.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "RasterEngine/BrushEngine/StampImg.h"
#include "RasterEngine/ImageGraph/WarpSolvers.h"

#if defined(KR_HAVE_MYPAINT)
extern "C" {
#include <mypaint-fixed-tiled-surface.h>
#include <mypaint-surface.h>
#include <mypaint-tiled-surface.h>
}
#endif

namespace {

struct DabCentreImage {
    int w = 0, h = 0;
    std::vector<uint8_t> alpha;
    int at(int x, int y) const { return alpha[size_t(y) * size_t(w) + size_t(x)]; }
};

// The alpha of a flat-profile dab image.
DabCentreImage dabCentreRender(float radius, float squish, float angle)
{
    kr::Reference<Stamp> s(new Stamp);
    s->set_radius(radius);
    s->set_squish(squish);
    s->set_angle(angle);
    s->set_profile(kr::Reference<GenericFunction>(new Poly1D(1, 0, 0, 0, 0, 0, 0, 0)));
    kr::TempReference<ILStampImg> img(new ILStampImg(s, nullptr));
    DabCentreImage r;
    if (img->resetCheck() != ilStatusOk)
        return r;
    r.w = img->getXsize();
    r.h = img->getYsize();
    std::vector<uint8_t> px(size_t(r.w) * size_t(r.h) * 4);
    if (img->getTile(0, 0, r.w, r.h, px.data()) != ilStatusOk)
        return DabCentreImage();
    for (size_t i = 3; i < px.size(); i += 4)
        r.alpha.push_back(px[i]);
    return r;
}

struct DabCentreCase {
    float radius, squish, angle;
};

// Half-axes and angles the dab image keeps unrounded (eighths of a pixel,
// multiples of 5 degrees), so that both sides draw the same ellipse.
const DabCentreCase kDabCentreCases[] = {
    {10, 0.5f, 0}, {8, 1, 30}, {6, 0.75f, 45}, {12.5f, 0.4f, 20}, {20, 0.6f, 90}, {4, 0.5f, 60}, {31, 0.75f, 135},
};

// The squared elliptical distance of a pixel centre (dx, dy) from the dab
// centre, 1 on the rim, as libmypaint measures it.
double dabCentreRr(const DabCentreCase& c, double dx, double dy)
{
    const double a = double(c.angle) * 3.14159265358979323846 / 180.0;
    const double along = dx * std::cos(a) + dy * std::sin(a);
    const double across = (dy * std::cos(a) - dx * std::sin(a)) / double(c.squish);
    return (along * along + across * across) / (double(c.radius) * double(c.radius));
}

// The dab's rim lies 1/1025 of the radius inside the ellipse: pixel
// centres on the rim itself may go either way.
bool dabCentreOnRim(const DabCentreCase& c, double dx, double dy)
{
    return std::fabs(dabCentreRr(c, dx, dy) - 1.0) < 0.01;
}

}  // namespace

TEST(DabCentre, TransformedDabIsCentredOnTheCentrePixel)
{
    for (const DabCentreCase& c : kDabCentreCases) {
        SCOPED_TRACE(testing::Message() << c.radius << " " << c.squish << " " << c.angle);
        const DabCentreImage d = dabCentreRender(c.radius, c.squish, c.angle);
        ASSERT_GT(d.w, 0);
        const int cx = d.w >> 1, cy = d.h >> 1;
        // An ellipse is symmetric through its centre: pixel (x, y) and its
        // mirror through the centre pixel are both covered or both not.
        int mismatched = 0;
        double sx = 0, sy = 0, sum = 0;
        for (int y = 0; y < d.h; ++y)
            for (int x = 0; x < d.w; ++x) {
                if ((d.at(x, y) > 0) != (d.at(d.w - 1 - x, d.h - 1 - y) > 0) && !dabCentreOnRim(c, x - cx, y - cy))
                    ++mismatched;
                sx += double(d.at(x, y)) * x;
                sy += double(d.at(x, y)) * y;
                sum += d.at(x, y);
            }
        EXPECT_EQ(mismatched, 0);
        ASSERT_GT(sum, 0);
        EXPECT_NEAR(sx / sum, double(cx), 0.1);
        EXPECT_NEAR(sy / sum, double(cy), 0.1);
    }
}

#if defined(KR_HAVE_MYPAINT)
// libmypaint's hard dab of the same ellipse, centred on a pixel centre of
// its own surface: covered where its alpha reaches one half. The two agree
// on every pixel but those whose centres lie on the rim.
TEST(DabCentre, ShapesMatchLibmypaint)
{
    for (const DabCentreCase& c : kDabCentreCases) {
        SCOPED_TRACE(testing::Message() << c.radius << " " << c.squish << " " << c.angle);
        const DabCentreImage d = dabCentreRender(c.radius, c.squish, c.angle);
        ASSERT_GT(d.w, 0);
        const int side = 64, cx = 32, cy = 32;
        MyPaintFixedTiledSurface* fixed = mypaint_fixed_tiled_surface_new(side, side);
        MyPaintSurface* surface = mypaint_fixed_tiled_surface_interface(fixed);
        MyPaintTiledSurface* tiled = reinterpret_cast<MyPaintTiledSurface*>(surface);
        // Its tile starts uncleared.
        MyPaintTileRequest clear;
        mypaint_tile_request_init(&clear, 0, 0, 0, FALSE);
        mypaint_tiled_surface_tile_request_start(tiled, &clear);
        std::fill(clear.buffer, clear.buffer + side * side * 4, uint16_t(0));
        mypaint_tiled_surface_tile_request_end(tiled, &clear);
        mypaint_surface_begin_atomic(surface);
        mypaint_surface_draw_dab(surface, float(cx) + 0.5f, float(cy) + 0.5f, c.radius, 1, 1, 1, 1, 1.0f, 1.0f,
                                 1.0f / c.squish, c.angle, 0, 0);
        MyPaintRectangle roi;
        mypaint_surface_end_atomic(surface, &roi);
        MyPaintTileRequest req;
        mypaint_tile_request_init(&req, 0, 0, 0, TRUE);
        mypaint_tiled_surface_tile_request_start(tiled, &req);
        int differ = 0, covered = 0;
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x) {
                const bool theirs = req.buffer[(size_t(y) * side + size_t(x)) * 4 + 3] >= (1 << 14);
                const int dx = x - cx + (d.w >> 1), dy = y - cy + (d.h >> 1);
                const bool ours = dx >= 0 && dy >= 0 && dx < d.w && dy < d.h && d.at(dx, dy) > 0;
                if (theirs != ours && !dabCentreOnRim(c, x - cx, y - cy))
                    ++differ;
                covered += ours;
            }
        mypaint_tiled_surface_tile_request_end(tiled, &req);
        mypaint_surface_unref(surface);
        EXPECT_GT(covered, 2.5f * c.radius * c.radius * c.squish);
        EXPECT_EQ(differ, 0);
    }
}
#endif
