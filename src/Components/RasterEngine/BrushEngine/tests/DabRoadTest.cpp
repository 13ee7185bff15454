// Dabs painted through draw_stamps (which keeps pages locked between dabs
// and blends single-colour dabs directly) store the same bytes and record
// the same damage as the same dabs put one at a time through the stamp
// implementation, which goes the general rect_copy way.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "BrushTestImages.h"
#include "RasterEngine/BlendKernels/BlendSimd.h"
#include "RasterEngine/BrushEngine/GenericFunction.h"
#include "RasterEngine/BrushEngine/PaintOps.h"
#include "RasterEngine/BrushEngine/SoftPaintOps.h"
#include "RasterEngine/BrushEngine/StampImpl.h"
#include "RasterEngine/PagedImages/ilSmartImage.h"

namespace {

constexpr int kDabSide = 300; // forced bounds: pages of 128 cut at 300

struct DabRoadCase {
    const char* name;
    float radius, squish, angle, opacity;
    bool hard = false;
    bool munged = false; // opacity kept apart: the low-order bytes take part
    int src = BlendState::BlendOne, dst = BlendState::BlendOneMinusSrcAlpha;
    bool alphaLocked = false; // write mask without alpha
    unsigned channelLock = 0;
    bool threadSafe = false; // the paint mutex taken and released around the blends
};

struct DabRoadResult {
    std::vector<uint32_t> pixels;
    std::vector<ilTile> damage;
    size_t changed = 0; // pixels that differ from the start
};

enum class DabWay { Array, Stream, OneByOne };

const std::vector<ilXYobj>& dabRoadPoints()
{
    static const std::vector<ilXYobj> v = {
        // page corners
        {127.5f, 127.5f},
        {128.3f, 127.7f},
        {255.9f, 256.1f},
        {127.0f, 255.5f},
        // the image edge and beyond
        {1.2f, 50.7f},
        {298.6f, 150.2f},
        {150.4f, 299.8f},
        {-2.5f, -2.5f},
        {301.0f, 10.0f},
        // sub-pixel positions on one spot
        {60.13f, 60.77f},
        {60.5f, 60.5f},
        {61.99f, 60.01f},
        {60.0f, 61.0f},
        // every page in turn, more than the road keeps, then back
        {20, 20},
        {150, 20},
        {20, 150},
        {150, 150},
        {280, 20},
        {20, 280},
        {280, 280},
        {150, 280},
        {280, 150},
        {20.4f, 20.6f},
        {150.7f, 20.2f},
        {128.0f, 128.0f},
    };
    return v;
}

DabRoadResult dabRoadPaint(const DabRoadCase& c, DabWay way)
{
    const uint32_t none = 0;
    kr::TempReference<ilSmartImage> layer(new ilSmartImage(ilPixel(ilTypeUChar, 4, &none)));
    layer->SetForcedBounds(ilTile(0, 0, 0, kDabSide, kDabSide, 1));
    layer->EnableForcedBounds(1);
    // Valid premultiplied pixels that differ everywhere, so every blend shows.
    std::vector<uint32_t> start(size_t(kDabSide) * kDabSide);
    for (int y = 0; y < kDabSide; ++y)
        for (int x = 0; x < kDabSide; ++x) {
            const uint32_t a = 96u + uint32_t(x * 7 + y * 3) % 160u;
            start[size_t(y) * kDabSide + size_t(x)] =
                (a << 24) | ((uint32_t(x) % a) << 16) | ((uint32_t(y) % a) << 8) | (uint32_t(x + y) % a);
        }
    EXPECT_EQ(layer->setTile(0, 0, kDabSide, kDabSide, start.data()), ilStatusOk);

    kr::Reference<PaintOps> painter(new PaintOps(kr::TempReference<ilImage>(layer.get()), 1));
    SoftPaintOps* soft = dynamic_cast<SoftPaintOps*>(painter->delegate());
    EXPECT_NE(soft, nullptr);
    painter->blend_func(BlendFactor(c.src), BlendFactor(c.dst));
    if (c.alphaLocked)
        painter->set_writable(1, 1, 1, 0);
    painter->SetChannelLock(c.channelLock);
    painter->requestThreadSafety(c.threadSafe);
    kr::Reference<Stamp> stamp(new Stamp);
    stamp->setMaxRadius(c.radius);
    stamp->set_radius(c.radius);
    stamp->set_squish(c.squish);
    stamp->set_angle(c.angle);
    if (c.munged)
        stamp->set_opacity(c.opacity, c.opacity * 0.6f, true);
    else
        stamp->set_opacity(c.opacity);
    stamp->set_color(0.8f, 0.3f, 0.1f, 1);
    stamp->set_profile(kr::Reference<GenericFunction>(new SolidProfile(c.hard ? 1.0f : 0.8f, c.hard)));
    EXPECT_EQ(painter->set_stamp(stamp), 1);
    EXPECT_TRUE(soft->uses_separable());

    const std::vector<ilXYobj>& pts = dabRoadPoints();
    painter->BeginOperation();
    if (way == DabWay::Array) {
        EXPECT_EQ(painter->draw_stamps(pts.data(), int(pts.size()), nullptr), 0);
    } else if (way == DabWay::Stream) {
        BrushTestStream stream(pts);
        EXPECT_EQ(painter->draw_stamps(stream, nullptr), 0);
    } else {
        soft->AllocateLowOrderBits();
        StampImpl* impl = soft->stamp_impl();
        EXPECT_EQ(impl->begin_put(), 0);
        for (const ilXYobj& p : pts) {
            ilTile t(0, 0, 0, 0, 0, 1);
            EXPECT_EQ(impl->put(p.x - 0.5f, p.y - 0.5f, t), 0);
            painter->damageTile(t);
        }
        impl->end_put();
    }
    painter->EndOperation();

    DabRoadResult r;
    r.pixels.assign(start.size(), 0);
    EXPECT_EQ(layer->getTile(0, 0, kDabSide, kDabSide, r.pixels.data()), ilStatusOk);
    for (size_t i = 0; i < start.size(); ++i)
        r.changed += r.pixels[i] != start[i];
    ilTile t;
    while (painter->getNextDamagedTile(t))
        r.damage.push_back(t);
    return r;
}

bool dabSameTile(const ilTile& a, const ilTile& b)
{
    return a.x == b.x && a.y == b.y && a.nx == b.nx && a.ny == b.ny;
}

} // namespace

TEST(DabRoad, StoresWhatTheGeneralRoadStores)
{
    const float aspect = 1.0f / 1.5f;
    const DabRoadCase cases[] = {
        {"soft, turned, squished, half opacity", 4, aspect, 30, 0.5f},
        {"opacity 1", 4, 1, 0, 1.0f},
        {"opacity 0", 4, aspect, 75, 0.0f},
        {"hard profile (not shifted)", 4, 1, 0, 0.7f, true},
        {"opacity kept apart (low-order bytes)", 6, aspect, 30, 0.5f, false, true},
        {"radius 12, shifted row by row", 12, aspect, 30, 0.5f},
        {"radius 70, wider than the shift takes", 70, aspect, 30, 0.5f},
        {"radius 1.5", 1.5f, 1, 0, 0.9f},
        {"source-alpha factor as given", 4, aspect, 30, 0.5f, false, false, BlendState::BlendSrcAlpha},
        {"erase", 5, 1, 0, 0.8f, false, false, BlendState::BlendZero},
        {"alpha not writable", 5, aspect, 10, 0.8f, false, false, BlendState::BlendOne,
         BlendState::BlendOneMinusSrcAlpha, true},
        {"alpha channel lock", 5, aspect, 10, 0.8f, false, false, BlendState::BlendOne,
         BlendState::BlendOneMinusSrcAlpha, false, 1},
        {"channel lock with low-order bytes", 5, 1, 0, 0.6f, false, true, BlendState::BlendOne,
         BlendState::BlendOneMinusSrcAlpha, false, 1},
        {"thread-safe painter", 4, aspect, 30, 0.5f, false, false, BlendState::BlendOne,
         BlendState::BlendOneMinusSrcAlpha, false, 0, true},
    };
    // On every vector level: the road's narrow shift and blend have forms
    // of their own per level.
    struct LevelGuard {
        int saved = blendSimdLevel();
        ~LevelGuard() { blendSimdForceLevel(saved); }
    } guard;
    for (int level = 0; level <= guard.saved; ++level) {
        for (const DabRoadCase& c : cases) {
            blendSimdForceLevel(level);
            SCOPED_TRACE(testing::Message() << c.name << ", level " << level);
            const DabRoadResult general = dabRoadPaint(c, DabWay::OneByOne);
            for (DabWay way : {DabWay::Array, DabWay::Stream}) {
                const DabRoadResult road = dabRoadPaint(c, way);
                size_t diff = 0, first = 0;
                for (size_t i = 0; i < road.pixels.size(); ++i)
                    if (road.pixels[i] != general.pixels[i] && diff++ == 0)
                        first = i;
                EXPECT_EQ(diff, 0u) << "first at " << first % kDabSide << "," << first / kDabSide;
                ASSERT_EQ(road.damage.size(), general.damage.size());
                for (size_t i = 0; i < road.damage.size(); ++i)
                    EXPECT_TRUE(dabSameTile(road.damage[i], general.damage[i])) << i;
            }
            // The dabs did paint: the comparison is not between two untouched
            // images.
            EXPECT_FALSE(general.damage.empty());
            if (c.opacity > 0) {
                EXPECT_GT(general.changed, 100u);
            }
        }
    }
}
