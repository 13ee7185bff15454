// A layer's repaint shared out to the helper threads, band by band,
// against the same page painted on the calling thread alone.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "AddIns/Illustration/BrushesAndPresets/BrushParams.h"
#include "AddIns/Illustration/GraphOperators/RasterizeVectorOperators.h"
#include "AddIns/Illustration/GraphOperators/StrokeSnapshots.h"
#include "RasterizeTestLayer.h"

using namespace rastertest;

// Every pixel the same after each step, for strokes of many widths,
// opacities, pressures and sizes that overlap one another and the bands'
// cuts, erasing strokes among them, a long one across the page, hidden
// ones and guides.
namespace rastertest {

struct SideBySidePage {
    int side = 1024;
    int strokes = 240;
    unsigned seed = 1;
};

// Makes the same page in a layer: strokes from a seeded sequence.
void sideBySidePage(Layer& l, const SideBySidePage& page, std::vector<NurbsCurve*>& made)
{
    uint32_t state = page.seed;
    auto next = [&state](int n) {
        state = state * 1103515245u + 12345u;
        return int((state >> 8) % uint32_t(n));
    };
    for (int k = 0; k < page.strokes; ++k) {
        const double x = 8 + next(page.side - 16), y = 8 + next(page.side - 16);
        const double dx = next(161) - 80, dy = next(161) - 80;
        const uint32_t colour = uint32_t(next(0x1000000));
        const double radius = 1 + next(24) + 0.25 * next(4);
        NurbsCurve* c = l.stroke(Point2(x, y), Point2(x + dx, y + dy), colour, radius);
        Stroke& s = of(c);
        s.attribute->opacity = k % 3 == 0 ? 1.0 : 0.2 + 0.1 * next(8);
        s.attribute->aspect = k % 5 == 0 ? 0.4 : 1.0;
        s.attribute->jitter = k % 7 == 0 ? 1.0 : 0.0;
        s.attribute->noise = k % 4 == 0 ? 0.5 : 0.0;
        if (k % 11 == 5)
            s.attribute->mode = epIllustration::BrushParams::eShape;  // erases what is under it
        for (int i = 0; i < s.attribute->getNumOfSPs(); ++i) {
            epIllustration::StampPoint& p = s.attribute->getStampPoint(i);
            p.setPressure(0.3 + 0.7 * ((i * 7 + k) % 10) / 9.0);
            p.setSizeFactor(k % 2 ? 1.0 : 0.5 + 0.1 * (i % 8));
            p.setIntensityFactor(k % 3 ? 1.0 : 0.4 + 0.1 * (i % 6));
        }
        s.visible = k % 17 != 3;
        s.guide = k % 19 == 7;
        made.push_back(c);
    }
    // One stroke across the whole page, through every band.
    made.push_back(l.stroke(Point2(4, 4), Point2(page.side - 4, page.side - 4), 0x336699, 9.0));
}

struct PaintThreads {
    explicit PaintThreads(int n) { RasterizeVectorStrokesOperator::setPaintThreads(n); }
    ~PaintThreads() { RasterizeVectorStrokesOperator::setPaintThreads(0); }
};

// The pixels that differ between the two layers, the first few named.
int sideBySideDiffer(Layer& a, Layer& b, int side, std::string& where)
{
    std::vector<uint32_t> pa(size_t(side) * size_t(side)), pb(pa.size());
    smart(a.out)->getTile(0, 0, side, side, pa.data());
    smart(b.out)->getTile(0, 0, side, side, pb.data());
    int differ = 0;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            if (pa[size_t(y) * size_t(side) + size_t(x)] != pb[size_t(y) * size_t(side) + size_t(x)] && ++differ <= 3)
                where += " (" + std::to_string(x) + "," + std::to_string(y) + ")";
    return differ;
}

}  // namespace rastertest

TEST(RasterizeStrokesOnHelpers, EveryPixelIsWhatOneThreadPaints)
{
    const SideBySidePage pages[] = {{640, 140, 1}};
    for (const SideBySidePage& page : pages) {
        SCOPED_TRACE("seed " + std::to_string(page.seed));
        Layer alone(page.side), shared(page.side);
        std::vector<NurbsCurve*> a, b;
        sideBySidePage(alone, page, a);
        sideBySidePage(shared, page, b);
        auto step = [&](const char* what) {
            {
                PaintThreads one(1);
                alone.evaluate();
            }
            const uint64_t before = epIllustration::strokeBandPaints();
            {
                PaintThreads four(4);
                shared.evaluate();
            }
            std::string where;
            EXPECT_EQ(sideBySideDiffer(alone, shared, page.side, where), 0) << what << where;
            return epIllustration::strokeBandPaints() - before;
        };
        // The first paint of the whole layer goes to the helpers.
        EXPECT_GT(step("first paint"), 0u);
        // A damage across two bands' cut: cleared and painted again there.
        const ilTile part(page.side / 4, page.side / 2 - 100, 0, page.side / 2, 200, 1);
        alone.out->addDamageTile(ilTileManager(part), ilTileManager(part));
        shared.out->addDamageTile(ilTileManager(part), ilTileManager(part));
        step("a damage");
        // Strokes moved, one made hidden: repainted where they were and are.
        for (size_t k = 0; k < a.size(); k += 13) {
            const Point2 from(20 + k % 300, 30 + (k * 7) % (page.side - 60)), to(from[0] + 90, from[1] + 40);
            alone.move(a[k], from, to);
            shared.move(b[k], from, to);
        }
        of(a[4]).visible = of(b[4]).visible = false;
        of(a[4]).dirty = of(b[4]).dirty = 2;
        step("strokes moved");
        // The whole page again.
        const ilTile all(0, 0, 0, page.side, page.side, 1);
        alone.out->addDamageTile(ilTileManager(all), ilTileManager(all));
        shared.out->addDamageTile(ilTileManager(all), ilTileManager(all));
        EXPECT_GT(step("whole page"), 0u);
    }
}

TEST(RasterizeStrokesOnHelpers, WhatCannotBeSharedIsPaintedHere)
{
    // A smudge among the strokes reads the pixels round it: the layer is
    // painted on one thread, as it was; strokes that all cross the page
    // would make every band paint them all.
    struct Case {
        const char* what;
        bool smudge;
        bool crossing;
    } cases[] = {{"a smudge", true, false}, {"all across the page", false, true}};
    for (const Case& c : cases) {
        Layer alone(512), shared(512);
        for (Layer* l : {&alone, &shared})
            for (int k = 0; k < 12; ++k) {
                NurbsCurve* s = c.crossing ? l->stroke(Point2(4, 4 + 40 * k), Point2(508, 500 - 40 * k), 0x804020u * k, 6)
                                           : l->stroke(Point2(20 + 40 * k, 20), Point2(40 + 40 * k, 480), 0x204080u * k, 6);
                if (c.smudge && k == 6)
                    of(s).attribute->mode = epIllustration::BrushParams::eSmudge;
            }
        {
            PaintThreads one(1);
            alone.evaluate();
        }
        const uint64_t before = epIllustration::strokeBandPaints();
        {
            PaintThreads four(4);
            shared.evaluate();
        }
        EXPECT_EQ(epIllustration::strokeBandPaints(), before) << c.what;
        std::string where;
        EXPECT_EQ(sideBySideDiffer(alone, shared, 512, where), 0) << c.what << where;
    }
}
