// A long stroke of dabs keeps its exact pixels: 2,000 dabs of radius 1 to
// 128, squish, angle, opacity and profile varied, in runs along a path and
// as single dabs, on a layer whose pixels all differ. The digest was taken
// from the plain per-dab road before the dab road learnt to keep pages,
// damage and shifted coverage between dabs; any change to what a dab
// stores shows here.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "RasterEngine/BlendKernels/BlendSimd.h"
#include "RasterEngine/BrushEngine/GenericFunction.h"
#include "RasterEngine/BrushEngine/PaintOps.h"
#include "RasterEngine/BrushEngine/SoftPaintOps.h"
#include "RasterEngine/BrushEngine/Stamp.h"
#include "RasterEngine/PagedImages/ilSmartImage.h"

namespace {

constexpr int kDabRefSide = 1024;
constexpr int kDabRefRuns = 100;
constexpr int kDabRefRunLength = 20;

uint64_t dabRefDigest(const std::vector<uint32_t>& px)
{
    uint64_t h = 1469598103934665603ull;
    for (uint32_t v : px)
        for (int b = 0; b < 4; ++b) {
            h ^= (v >> (8 * b)) & 0xffu;
            h *= 1099511628211ull;
        }
    return h;
}

// The painted layer's pixels and the union of the damage recorded.
struct DabRefResult {
    std::vector<uint32_t> pixels;
    std::vector<uint8_t> damaged; // one byte per pixel
};

DabRefResult dabRefPaint()
{
    const uint32_t none = 0;
    kr::TempReference<ilSmartImage> layer(new ilSmartImage(ilPixel(ilTypeUChar, 4, &none)));
    layer->SetForcedBounds(ilTile(0, 0, 0, kDabRefSide, kDabRefSide, 1));
    layer->EnableForcedBounds(1);
    std::vector<uint32_t> start(size_t(kDabRefSide) * kDabRefSide);
    for (int y = 0; y < kDabRefSide; ++y)
        for (int x = 0; x < kDabRefSide; ++x) {
            // Transparent bands beside valid premultiplied pixels, as a
            // painted layer has both.
            const uint32_t a = ((x / 96 + y / 80) % 3 == 0) ? 0u : 64u + uint32_t(x * 5 + y * 3) % 192u;
            start[size_t(y) * kDabRefSide + size_t(x)] =
                a ? (a << 24) | ((uint32_t(x) % a) << 16) | ((uint32_t(y) % a) << 8) | (uint32_t(x ^ y) % a) : 0;
        }
    EXPECT_EQ(layer->setTile(0, 0, kDabRefSide, kDabRefSide, start.data()), ilStatusOk);

    kr::Reference<PaintOps> painter(new PaintOps(kr::TempReference<ilImage>(layer.get()), 1));
    painter->blend_func(BlendState::BlendOne, BlendState::BlendOneMinusSrcAlpha);
    kr::Reference<Stamp> stamp(new Stamp);
    stamp->setMaxRadius(128);
    EXPECT_EQ(painter->set_stamp(stamp), 1);

    uint32_t seed = 0x9e3779b9u;
    auto next = [&seed]() {
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        return seed;
    };
    float x = 140.37f, y = 160.61f, heading = 0.3f;
    painter->BeginOperation();
    for (int run = 0; run < kDabRefRuns; ++run) {
        // Radii spread evenly in log from 1 to 128, mostly small as pens are.
        const float radius = std::round(std::exp2(7.0f * float(next() % 1000u) / 999.0f) * 8.0f) / 8.0f;
        const float squish = run % 4 == 0 ? 1.0f : 0.25f + 0.75f * float(next() % 100u) / 100.0f;
        const float angle = run % 4 == 0 ? 0.0f : float(next() % 360u) - 180.0f;
        const float opacity = 0.1f + 0.9f * float(next() % 100u) / 100.0f;
        const int kind = run % 5;
        stamp->set_radius(radius);
        stamp->set_squish(squish);
        stamp->set_angle(angle);
        if (kind == 3)
            stamp->set_opacity(opacity, opacity * 0.6f, true);
        else
            stamp->set_opacity(opacity);
        // One at a time: the order of a call's arguments is the compiler's.
        const float red = float(next() % 256u) / 255.0f;
        const float green = float(next() % 256u) / 255.0f;
        const float blue = float(next() % 256u) / 255.0f;
        stamp->set_color(red, green, blue, 1);
        stamp->set_profile(kr::Reference<GenericFunction>(
            kind == 1 ? new SolidProfile(1.0f, true) : new SolidProfile(0.2f + 0.7f * float(run % 7) / 6.0f, false)));
        EXPECT_EQ(painter->set_stamp(stamp), 1);
        std::vector<ilXYobj> pts;
        const float spacing = std::fmax(0.7f, 0.25f * radius);
        for (int i = 0; i < kDabRefRunLength; ++i) {
            heading += 0.15f * (float(next() % 100u) / 100.0f - 0.5f);
            x += spacing * std::cos(heading);
            y += spacing * std::sin(heading);
            // Turned back at the edges, some dabs hanging over them.
            if (x < -20 || x > kDabRefSide + 20 || y < -20 || y > kDabRefSide + 20) {
                heading += 3.14159265f;
                x = std::fmin(std::fmax(x, 0.0f), float(kDabRefSide));
                y = std::fmin(std::fmax(y, 0.0f), float(kDabRefSide));
            }
            pts.push_back(ilXYobj{x, y});
        }
        if (kind == 4) {
            for (const ilXYobj& p : pts)
                EXPECT_EQ(painter->draw_stamps(&p, 1, nullptr), 0);
        } else {
            EXPECT_EQ(painter->draw_stamps(pts.data(), int(pts.size()), nullptr), 0);
        }
    }
    painter->EndOperation();

    DabRefResult r;
    r.pixels.assign(start.size(), 0);
    EXPECT_EQ(layer->getTile(0, 0, kDabRefSide, kDabRefSide, r.pixels.data()), ilStatusOk);
    r.damaged.assign(start.size(), 0);
    ilTile t;
    while (painter->getNextDamagedTile(t)) {
        const ilTile c(t, ilTile(0, 0, 0, kDabRefSide, kDabRefSide, 1));
        for (int j = c.y; j < c.y + c.ny; ++j)
            for (int i = c.x; i < c.x + c.nx; ++i)
                r.damaged[size_t(j) * kDabRefSide + size_t(i)] = 1;
    }
    // Every changed pixel lies in the damage.
    size_t undamaged = 0, changed = 0;
    for (size_t i = 0; i < start.size(); ++i)
        if (r.pixels[i] != start[i]) {
            ++changed;
            undamaged += !r.damaged[i];
        }
    EXPECT_EQ(undamaged, 0u);
    EXPECT_GT(changed, start.size() / 8);
    return r;
}

}  // namespace

TEST(DabReference, LongVariedStrokeKeepsItsPixels)
{
    constexpr uint64_t kPixels = 0x72231a07ff3d27f7ull;
    struct LevelGuard {
        int saved = blendSimdLevel();
        ~LevelGuard() { blendSimdForceLevel(saved); }
    } guard;
    // Every vector level stores the same bytes.
    for (int level = 0; level <= guard.saved; ++level) {
        blendSimdForceLevel(level);
        const DabRefResult r = dabRefPaint();
        EXPECT_EQ(dabRefDigest(r.pixels), kPixels) << "level " << level << std::hex << ": 0x" << dabRefDigest(r.pixels);
    }
}
