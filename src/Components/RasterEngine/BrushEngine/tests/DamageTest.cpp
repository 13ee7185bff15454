/*
 * Checks how damage tiles are recorded, merged and handed back oldest first, how one tile is cut
 * by another, and how observers and their source let go of each other. Expected tiles go through
 * damageTestExpect, which looks at position and size in x and y. Fixed cases run against both
 * damage classes, while a long random run feeds CheckAllDamageControl and a plain list side by
 * side and drains both in step. The SIMD level and the bypass switch reach beyond one object, so
 * the tests that change them put them back.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "RasterEngine/BlendKernels/BlendSimd.h"
#include "RasterEngine/BrushEngine/Observer.h"
#include "RasterEngine/ImageGraph/ilTileIter.h"

namespace {

ilTile damageTestTile(int x, int y, int w, int h) { return ilTile(x, y, 0, w, h, 1); }

void damageTestExpect(const ilTile& want, const ilTile& got)
{
    EXPECT_EQ(want.x, got.x);
    EXPECT_EQ(want.y, got.y);
    EXPECT_EQ(want.nx, got.nx);
    EXPECT_EQ(want.ny, got.ny);
}

// Counts calls instead of reacting to them, so a test can tell one notification from two, and a
// source that went away from a plain detach.
struct DamageTestWatcher : Observer {
    int updates = 0, gone = 0;
    void update(Observable*) override { ++updates; }
    void disconnect(Observable*) override { ++gone; }
};

}  // namespace

TEST(DamageControl, MergesOnlyWhenItSavesArea)
{
    // Merging needs the two areas together to exceed their bounding box. The inner tile gives 100
    // + 36 > 100 and is absorbed; the corner overlap gives 200 against 15 x 15 = 225 and stays
    // apart. The abutting pair gives 200 against 200, so equality does not merge.
    struct Case {
        ilTile a, b;
        std::vector<ilTile> out;  // oldest first
    } cases[] = {
        {damageTestTile(0, 0, 10, 10), damageTestTile(2, 2, 6, 6), {damageTestTile(0, 0, 10, 10)}},
        {damageTestTile(0, 0, 10, 10), damageTestTile(5, 5, 10, 10),
         {damageTestTile(0, 0, 10, 10), damageTestTile(5, 5, 10, 10)}},
        {damageTestTile(0, 0, 10, 10), damageTestTile(10, 0, 10, 10),
         {damageTestTile(0, 0, 10, 10), damageTestTile(10, 0, 10, 10)}},
        {damageTestTile(0, 0, 10, 10), damageTestTile(50, 50, 2, 2),
         {damageTestTile(0, 0, 10, 10), damageTestTile(50, 50, 2, 2)}},
    };
    for (const Case& c : cases) {
        DamageControl plain;
        CheckAllDamageControl all;
        for (DamageControl* d : {&plain, static_cast<DamageControl*>(&all)}) {
            d->damage(c.a);
            d->damage(c.b);
            for (const ilTile& want : c.out) {
                ASSERT_TRUE(d->anyDamaged());
                damageTestExpect(want, d->nextDamaged());
            }
            EXPECT_FALSE(d->anyDamaged());
        }
    }
}

TEST(DamageControl, PreviewAndBypass)
{
    CheckAllDamageControl d;
    damageTestExpect(damageTestTile(0, 0, 0, 0), d.previewEntireDamaged());
    d.damage(damageTestTile(5, 5, 2, 2));
    damageTestExpect(damageTestTile(5, 5, 2, 2), d.previewEntireDamaged());
    d.resetDamaged();
    // Two far 1 x 1 tiles would stay apart under the area rule; with the switch on they come back
    // as one box of 101 x 101. The switch is set on the class, so it must go off again before
    // other controls are used.
    DamageControl::BypassIterateDamageRegion(true);
    d.damage(damageTestTile(0, 0, 1, 1));
    d.damage(damageTestTile(100, 100, 1, 1));
    DamageControl::BypassIterateDamageRegion(false);
    damageTestExpect(damageTestTile(0, 0, 101, 101), d.nextDamaged());
    EXPECT_FALSE(d.anyDamaged());
}

TEST(DamageControl, ComposeGivesThePartsOfAOutsideB)
{
    // The parts come as the full-width band above b, the band below, then the pieces left and
    // right of b within its rows. In the first case they cover 2000 + 7000 + 100 + 800 = 9900
    // pixels, which is 10000 less b's 100. In the third, b merely shares rows with a, yet a is
    // still cut into bands.
    struct Case {
        ilTile a, b;
        std::vector<ilTile> parts;
    } cases[] = {
        {damageTestTile(0, 0, 100, 100), damageTestTile(10, 20, 10, 10),
         {damageTestTile(0, 0, 100, 20), damageTestTile(0, 30, 100, 70), damageTestTile(0, 20, 10, 10),
          damageTestTile(20, 20, 80, 10)}},
        {damageTestTile(0, 0, 10, 10), damageTestTile(10, 0, 10, 10), {damageTestTile(0, 0, 10, 10)}},
        {damageTestTile(0, 0, 10, 10), damageTestTile(20, 5, 10, 2),
         {damageTestTile(0, 0, 10, 5), damageTestTile(0, 7, 10, 3), damageTestTile(0, 5, 10, 2)}},
        {damageTestTile(0, 0, 10, 10), damageTestTile(-5, -5, 30, 30), {}},
    };
    for (const Case& c : cases) {
        ilTileComposeIter it(c.a, c.b, ilComposeAOutB);
        for (const ilTile& want : c.parts) {
            ASSERT_TRUE(it.more());
            damageTestExpect(want, it.tile);
        }
        EXPECT_FALSE(it.more());
        EXPECT_FALSE(it.more());
    }
}

TEST(Observers, AttachOnceNotifyAndDetach)
{
    DamageTestWatcher w;
    {
        Observable source;
        source.attach(&w);
        source.attach(&w);
        source.notify();
        EXPECT_EQ(1, w.updates);
        source.detach(&w);
        source.notify();
        EXPECT_EQ(1, w.updates);
        source.attach(&w);
        EXPECT_TRUE(w.isAttachedTo(&source));
    }
    // The observable went: the observer heard and forgot it.
    EXPECT_EQ(1, w.gone);
    {
        Observable source;
        auto* late = new DamageTestWatcher;
        source.attach(late);
        delete late;  // its connection ends with it
        source.notify();
    }
}

// The search rules out four records at a time where it can: on every vector
// level, and with ends past 32 bits, the list is what the one-by-one rule
// gives (newest touching record first, merged when that saves area).
TEST(DamageControl, CheckAllKeepsItsRuleOnEveryLevel)
{
    // Entries before head are already handed out; those from head on are pending, oldest first. A
    // merge rewrites a record in place and stops, so the record keeps its turn and is not tested
    // again against the others.
    struct Ref {
        std::vector<ilTile> tiles;
        size_t head = 0;
        void damage(const ilTile& t)
        {
            if (head >= tiles.size()) {
                tiles.clear();
                head = 0;
                tiles.push_back(t);
                return;
            }
            const int64_t tx0 = t.x, ty0 = t.y, tx1 = tx0 + t.nx, ty1 = ty0 + t.ny;
            for (size_t i = tiles.size(); i-- > head;) {
                ilTile& r = tiles[i];
                // Strict comparisons let tiles that share just an edge count as touching; the area
                // test then decides. The ends are summed in 64 bits because 2147483000 + 2000 is
                // past the int range.
                if (tx1 < r.x || ty1 < r.y || int64_t(r.x) + r.nx < tx0 || int64_t(r.y) + r.ny < ty0)
                    continue;
                const int64_t x0 = std::min<int64_t>(r.x, t.x), y0 = std::min<int64_t>(r.y, t.y);
                const int64_t x1 = std::max<int64_t>(int64_t(r.x) + r.nx, tx1);
                const int64_t y1 = std::max<int64_t>(int64_t(r.y) + r.ny, ty1);
                if (int64_t(r.nx) * r.ny + int64_t(t.nx) * t.ny > (x1 - x0) * (y1 - y0)) {
                    r = ilTile(int(x0), int(y0), 0, int(x1 - x0), int(y1 - y0), 1);
                    return;
                }
            }
            tiles.push_back(t);
        }
    };
    const int saved = blendSimdLevel();
    for (int wide = 0; wide <= 1; ++wide)
        for (int level = 0; level <= 2; ++level) {
            blendSimdForceLevel(level);
            if (blendSimdLevel() != level)
                continue;
            // Seeding by wide alone gives the tested levels the same tiles.
            uint32_t s = 77u + uint32_t(wide);
            auto next = [&s](uint32_t n) {
                s = s * 1664525u + 1013904223u;
                return int((s >> 8) % n);
            };
            CheckAllDamageControl got;
            Ref want;
            ilTile last = damageTestTile(0, 0, 0, 0);
            for (int i = 0; i < 600; ++i) {
                // Small dabs over a large canvas, some touching; far out
                // ones whose ends do not fit in 32 bits.
                const int x = wide && i % 97 == 5 ? 2147483000 : next(3000) - 500;
                const int w = wide && i % 97 == 5 ? 2000 : 1 + next(40);
                ilTile t = damageTestTile(x, next(2000), w, 1 + next(40));
                // Now and then a dab inside the one before (a slow stroke).
                if (i % 7 == 3 && last.nx > 2 && last.ny > 2)
                    t = damageTestTile(last.x + 1, last.y + 1, last.nx - 2, last.ny - 2);
                last = t;
                got.damage(t);
                want.damage(t);
                // Taking 20 records after steps 149, 299, 449 and 599 moves the head off the
                // start, so later searches run over a list with a used-up front.
                if (i % 150 == 149)
                    for (int k = 0; k < 20; ++k) {
                        const ilTile a = got.nextDamaged();
                        ASSERT_LT(want.head, want.tiles.size());
                        damageTestExpect(want.tiles[want.head++], a);
                    }
            }
            for (; want.head < want.tiles.size(); ++want.head) {
                ASSERT_TRUE(got.anyDamaged()) << "level " << level;
                damageTestExpect(want.tiles[want.head], got.nextDamaged());
            }
            EXPECT_FALSE(got.anyDamaged());
        }
    blendSimdForceLevel(saved);
}
