// Dabs painted through draw_stamps (which keeps pages locked between dabs
// and blends single-colour dabs directly) store the same bytes and record
// the same damage as the same dabs put one at a time through the stamp
// implementation, which goes the general rect_copy way.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "BrushTestImages.h"
#include "RasterEngine/BlendKernels/BlendSimd.h"
#include "RasterEngine/BrushEngine/GenericFunction.h"
#include "RasterEngine/BrushEngine/PaintOps.h"
#include "RasterEngine/BrushEngine/SoftPaintOps.h"
#include "RasterEngine/BrushEngine/StampImpl.h"
#include "RasterEngine/PagedImages/SmartImage.h"
#include "RasterEngine/PagedImages/SmartImgPage.h"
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

// The pixels of the image that a damage list names, one byte each.
std::vector<uint8_t> dabDamagedPixels(const std::vector<ilTile>& damage)
{
    std::vector<uint8_t> m(size_t(kDabSide) * kDabSide, 0);
    for (const ilTile& t : damage) {
        const ilTile c(t, ilTile(0, 0, 0, kDabSide, kDabSide, 1));
        for (int y = c.y; y < c.y + c.ny; ++y)
            for (int x = c.x; x < c.x + c.nx; ++x)
                m[size_t(y) * kDabSide + size_t(x)] = 1;
    }
    return m;
}

ilTile dabUnion(const ilTile& a, const ilTile& b)
{
    const int x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
    const int x1 = std::max(a.x + a.nx, b.x + b.nx), y1 = std::max(a.y + a.ny, b.y + b.ny);
    return ilTile(x0, y0, 0, x1 - x0, y1 - y0, 1);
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
                // Merged per page, the damage still names every pixel the
                // dabs one by one name, and no more records.
                const std::vector<uint8_t> want = dabDamagedPixels(general.damage);
                const std::vector<uint8_t> got = dabDamagedPixels(road.damage);
                size_t missed = 0;
                for (size_t i = 0; i < want.size(); ++i)
                    missed += want[i] && !got[i];
                EXPECT_EQ(missed, 0u);
                EXPECT_LE(road.damage.size(), general.damage.size());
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

TEST(DabRoad, DamageIsMergedPerPage)
{
    // Ten dabs along a line on one page, then ten on a page far off: two
    // records, each the box around its run's dabs.
    const uint32_t none = 0;
    kr::TempReference<ilSmartImage> layer(new ilSmartImage(ilPixel(ilTypeUChar, 4, &none)));
    layer->SetForcedBounds(ilTile(0, 0, 0, kDabSide, kDabSide, 1));
    layer->EnableForcedBounds(1);
    kr::Reference<PaintOps> painter(new PaintOps(kr::TempReference<ilImage>(layer.get()), 1));
    painter->blend_func(BlendState::BlendOne, BlendState::BlendOneMinusSrcAlpha);
    kr::Reference<Stamp> stamp(new Stamp);
    stamp->setMaxRadius(4);
    stamp->set_radius(4);
    stamp->set_color(0.8f, 0.3f, 0.1f, 1);
    stamp->set_profile(kr::Reference<GenericFunction>(new SolidProfile(0.8f, false)));
    ASSERT_EQ(painter->set_stamp(stamp), 1);
    std::vector<ilXYobj> pts;
    for (int i = 0; i < 10; ++i)
        pts.push_back(ilXYobj{20.3f + 3.1f * float(i), 30.6f + 1.7f * float(i)});
    for (int i = 0; i < 10; ++i)
        pts.push_back(ilXYobj{200.3f + 2.1f * float(i), 220.6f - 1.3f * float(i)});
    painter->BeginOperation();
    ASSERT_EQ(painter->draw_stamps(pts.data(), int(pts.size()), nullptr), 0);
    painter->EndOperation();
    std::vector<ilTile> got;
    ilTile t;
    while (painter->getNextDamagedTile(t))
        got.push_back(t);

    // The same dabs one at a time give the boxes to expect.
    SoftPaintOps* soft = dynamic_cast<SoftPaintOps*>(painter->delegate());
    ASSERT_NE(soft, nullptr);
    StampImpl* impl = soft->stamp_impl();
    ilTile want[2];
    ASSERT_EQ(impl->begin_put(), 0);
    for (size_t i = 0; i < pts.size(); ++i) {
        ilTile d(0, 0, 0, 0, 0, 1);
        ASSERT_EQ(impl->put(pts[i].x - 0.5f, pts[i].y - 0.5f, d), 0);
        ilTile& w = want[i / 10];
        w = i % 10 == 0 ? d : dabUnion(w, d);
    }
    impl->end_put();
    ASSERT_EQ(got.size(), 2u);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(got[size_t(i)].x, want[i].x) << i;
        EXPECT_EQ(got[size_t(i)].y, want[i].y) << i;
        EXPECT_EQ(got[size_t(i)].nx, want[i].nx) << i;
        EXPECT_EQ(got[size_t(i)].ny, want[i].ny) << i;
    }
}

TEST(DabRoad, RepeatedPhaseAndRunsKeepTheirPixels)
{
    // Dabs at one sub-pixel phase on a grid (the shifted coverage made once
    // and reused), then runs whose stamp changes between calls. The digest
    // was taken before the road kept anything between dabs; painters of
    // their own per dab would not do as an oracle, their dither starting
    // afresh.
    struct Step {
        float x, y, radius, squish;
    };
    std::vector<Step> steps;
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 6; ++i)
            steps.push_back(Step{30.37f + 41.0f * float(i), 30.61f + 57.0f * float(j), 6, 0.7f});
    for (int i = 0; i < 8; ++i)
        steps.push_back(Step{40.2f + 1.3f * float(i), 250.8f - 0.9f * float(i), i < 4 ? 5.0f : 7.5f, 1});
    auto paint = [&]() {
        const uint32_t none = 0x80402010u;
        kr::TempReference<ilSmartImage> layer(new ilSmartImage(ilPixel(ilTypeUChar, 4, &none)));
        layer->SetForcedBounds(ilTile(0, 0, 0, kDabSide, kDabSide, 1));
        layer->EnableForcedBounds(1);
        kr::Reference<Stamp> stamp(new Stamp);
        stamp->setMaxRadius(8);
        stamp->set_color(0.2f, 0.6f, 0.9f, 1);
        stamp->set_opacity(0.7f);
        stamp->set_angle(25);
        stamp->set_profile(kr::Reference<GenericFunction>(new SolidProfile(0.6f, false)));
        kr::Reference<PaintOps> shared(new PaintOps(kr::TempReference<ilImage>(layer.get()), 1));
        shared->blend_func(BlendState::BlendOne, BlendState::BlendOneMinusSrcAlpha);
        std::vector<ilXYobj> run;
        for (size_t k = 0; k < steps.size(); ++k) {
            const Step& s = steps[k];
            stamp->set_radius(s.radius);
            stamp->set_squish(s.squish);
            const ilXYobj p{s.x, s.y};
            EXPECT_EQ(shared->set_stamp(stamp), 1);
            run.push_back(p);
            // The grid goes as one call; the run in calls of two.
            const bool last = k + 1 == steps.size() || steps[k + 1].radius != s.radius ||
                              steps[k + 1].squish != s.squish || (k >= 24 && run.size() == 2);
            if (last) {
                EXPECT_EQ(shared->draw_stamps(run.data(), int(run.size()), nullptr), 0);
                run.clear();
            }
        }
        std::vector<uint32_t> px(size_t(kDabSide) * kDabSide);
        EXPECT_EQ(layer->getTile(0, 0, kDabSide, kDabSide, px.data()), ilStatusOk);
        return px;
    };
    const std::vector<uint32_t> px = paint();
    uint64_t h = 1469598103934665603ull;
    size_t changed = 0;
    for (uint32_t v : px) {
        changed += v != 0x80402010u;
        for (int b = 0; b < 4; ++b) {
            h ^= (v >> (8 * b)) & 0xffu;
            h *= 1099511628211ull;
        }
    }
    EXPECT_EQ(h, 0xaaa9653002a44032ull) << std::hex << "0x" << h;
    EXPECT_GT(changed, 1000u);
}

namespace {

// One step of a script over several images: dabs on one image, or its
// pages beyond a box dropped (and the bounds grown back).
struct DabCacheStep {
    int image;
    std::vector<ilXYobj> dabs;
    bool drop = false;
};

struct DabCacheImage {
    kr::TempReference<ilSmartImage> image;
    kr::Reference<PaintOps> painter;
};

DabCacheImage dabCacheImage()
{
    const uint32_t none = 0;
    DabCacheImage d;
    d.image = new ilSmartImage(ilPixel(ilTypeUChar, 4, &none));
    d.painter = new PaintOps(kr::TempReference<ilImage>(d.image.get()), 1);
    d.painter->blend_func(BlendState::BlendOne, BlendState::BlendOneMinusSrcAlpha);
    kr::Reference<Stamp> stamp(new Stamp);
    stamp->setMaxRadius(6);
    stamp->set_radius(6);
    stamp->set_color(0.2f, 0.5f, 0.9f, 1);
    stamp->set_profile(kr::Reference<GenericFunction>(new SolidProfile(0.8f, false)));
    EXPECT_EQ(d.painter->set_stamp(stamp), 1);
    return d;
}

void dabCacheRun(DabCacheImage& d, const DabCacheStep& s)
{
    if (s.drop) {
        d.image->GetSmartImage()->SetBounds(0, 0, 900, 900, 0);
        d.image->GetSmartImage()->ExpandBounds(-8192, -8192, 16384, 16384);
        return;
    }
    d.painter->BeginOperation();
    EXPECT_EQ(d.painter->draw_stamps(s.dabs.data(), int(s.dabs.size()), nullptr), 0);
    d.painter->EndOperation();
}

std::vector<uint32_t> dabCacheRead(ilSmartImage* image, const ilXYobj& at)
{
    std::vector<uint32_t> px(24 * 24);
    EXPECT_EQ(image->getTile(int(at.x) - 12, int(at.y) - 12, 24, 24, px.data()), ilStatusOk);
    return px;
}

}  // namespace

// Dabs whose pages are found again by origin land as on images that find
// every page afresh: three images painted in turn, one stroke at a time,
// across clusters, with pages dropped and made again, against each image
// painted alone in a painter of its own per stroke.
TEST(DabRoad, PagesFoundAgainTakeTheDabsAsNewOnes)
{
    std::vector<DabCacheStep> script;
    uint32_t seed = 777;
    auto next = [&seed](int range) {
        seed = seed * 1103515245u + 12345u;
        return int((seed >> 8) % uint32_t(range));
    };
    for (int run = 0; run < 45; ++run) {
        DabCacheStep s{run % 3, {}};
        float x = float(next(5000) - 1000), y = float(next(5000) - 1000);
        for (int i = 0; i < 30; ++i) {
            x += 2.3f + float(next(5)) * 0.5f;
            y += float(next(9) - 4) * 0.7f;
            s.dabs.push_back(ilXYobj{x, y});
        }
        script.push_back(s);
        if (run % 10 == 9)
            script.push_back(DabCacheStep{run % 3, {}, true});
    }
    DabCacheImage together[3] = {dabCacheImage(), dabCacheImage(), dabCacheImage()};
    for (const DabCacheStep& s : script)
        dabCacheRun(together[s.image], s);
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(testing::Message() << "image " << k);
        DabCacheImage alone = dabCacheImage();
        for (const DabCacheStep& s : script)
            if (s.image == k)
                dabCacheRun(alone, s);
        size_t painted = 0;
        for (const DabCacheStep& s : script)
            for (const ilXYobj& at : s.dabs) {
                const std::vector<uint32_t> a = dabCacheRead(together[k].image.get(), at);
                const std::vector<uint32_t> b = dabCacheRead(alone.image.get(), at);
                ASSERT_EQ(a, b) << "near " << at.x << "," << at.y;
                for (uint32_t v : a)
                    painted += v != 0;
            }
        EXPECT_GT(painted, 1000u);
    }
}

// A round dab's box reaches pages its circle does not: those pages are
// left as they were, solid pages solid, without memory of their own, and
// the pages the circle covers take the paint.
TEST(DabRoad, PagesOnlyTheBoxReachesKeepTheirState)
{
    const uint32_t white = 0xffffffffu;
    kr::TempReference<ilSmartImage> layer(new ilSmartImage(ilPixel(ilTypeUChar, 4, &white)));
    const uint32_t paper = 0xff102030u;
    ASSERT_EQ(layer->fillTile3D(0, 0, 0, 384, 384, 1, &paper), ilStatusOk);
    kr::Reference<PaintOps> painter(new PaintOps(kr::TempReference<ilImage>(layer.get()), 1));
    painter->blend_func(BlendState::BlendOne, BlendState::BlendOneMinusSrcAlpha);
    kr::Reference<Stamp> stamp(new Stamp);
    stamp->setMaxRadius(88);
    stamp->set_radius(88);
    stamp->set_color(0.8f, 0.3f, 0.1f, 1);
    stamp->set_profile(kr::Reference<GenericFunction>(new SolidProfile(1.0f, true)));
    ASSERT_EQ(painter->set_stamp(stamp), 1);
    // Its box spans pages 0..2 both ways; the circle keeps 4 pixels and more
    // from the corner pages (92 from its centre) but the one it is nearest.
    const ilXYobj at{200.5f, 200.5f};
    painter->BeginOperation();
    ASSERT_EQ(painter->draw_stamps(&at, 1, nullptr), 0);
    painter->EndOperation();
    SmartImage* table = layer->GetSmartImage();
    for (const auto& corner : {std::make_pair(0, 0), std::make_pair(256, 0), std::make_pair(0, 256)}) {
        SmartImgPage* page = table->FindPageFromOrigin(corner.first, corner.second, 0);
        ASSERT_NE(page, nullptr);
        EXPECT_TRUE(page->IsSolidFilled(paper)) << corner.first << ", " << corner.second;
    }
    for (const auto& covered : {std::make_pair(128, 128), std::make_pair(256, 256), std::make_pair(0, 128)}) {
        SmartImgPage* page = table->FindPageFromOrigin(covered.first, covered.second, 0);
        ASSERT_NE(page, nullptr);
        EXPECT_FALSE(page->IsSolidFilled()) << covered.first << ", " << covered.second;
    }
    EXPECT_NE(layer->GetPixel(200, 200), paper);
    EXPECT_NE(layer->GetPixel(127, 200), paper);
    EXPECT_EQ(layer->GetPixel(115, 115), paper);
}
