#include <gtest/gtest.h>

#include <vector>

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

struct DamageTestWatcher : Observer {
    int updates = 0, gone = 0;
    void update(Observable*) override { ++updates; }
    void disconnect(Observable*) override { ++gone; }
};

}  // namespace

TEST(DamageControl, MergesOnlyWhenItSavesArea)
{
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
    DamageControl::BypassIterateDamageRegion(true);
    d.damage(damageTestTile(0, 0, 1, 1));
    d.damage(damageTestTile(100, 100, 1, 1));
    DamageControl::BypassIterateDamageRegion(false);
    damageTestExpect(damageTestTile(0, 0, 101, 101), d.nextDamaged());
    EXPECT_FALSE(d.anyDamaged());
}

TEST(DamageControl, ComposeGivesThePartsOfAOutsideB)
{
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
