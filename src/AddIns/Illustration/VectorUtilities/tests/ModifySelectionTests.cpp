// Feather, smooth, expand and contract against their direct definitions:
// window sums and counts over the square or the octagon, pixels outside
// the buffer unselected.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

#include "AddIns/Illustration/VectorUtilities/ModifySelectionUtil.h"

using epIllustration::ModifySelectionUtil;

namespace modifyselectiontest {

using Mask = std::vector<uint8_t>;

struct Buffer {
    int w, h;
    Mask px;
    Buffer(int width, int height) : w(width), h(height), px(size_t(width) * size_t(height), 0) {}
    // Rows are stored one after another, w bytes each. This overload does no range check and is
    // the one picked for a non-const Buffer.
    uint8_t& at(int x, int y) { return px[size_t(y) * size_t(w) + size_t(x)]; }
    // The const overload reads 0 outside the buffer. The direct definitions below take their
    // source by const reference so that windows hanging over an edge land here; through a
    // non-const Buffer the same reads would run out of bounds.
    int at(int x, int y) const
    {
        return x < 0 || y < 0 || x >= w || y >= h ? 0 : px[size_t(y) * size_t(w) + size_t(x)];
    }
    // Only the full value 255 counts as selected; grey values are left out.
    int selected() const
    {
        int n = 0;
        for (uint8_t v : px)
            n += v == 255;
        return n;
    }
};

Buffer randomMask(int w, int h, unsigned seed, int grey)
{
    std::mt19937 rng(seed);
    Buffer b(w, h);
    for (auto& v : b.px) {
        const unsigned r = rng() % 100;
        // With grey = 30, about 45 percent of the pixels are 255, 30 percent are grey and the rest
        // 0. The remainder by 255 yields at most 254, so a grey pixel never turns out fully
        // selected.
        v = r < 45 ? 255 : (r < 45 + unsigned(grey) ? uint8_t(rng() % 255) : 0);
    }
    return b;
}

bool inOctagon(int dx, int dy, int n)
{
    // The square of side 2n + 1 with its corners cut. For n = 3, h is 1 and the limit 5, so only
    // the four corners with sum 6 fall out: 49 - 4 = 45 pixels. For n = 1 nothing is cut and all 9
    // remain.
    const int h = n / 2;
    return std::abs(dx) <= n && std::abs(dy) <= n && std::abs(dx) + std::abs(dy) <= 2 * n - h;
}

Buffer directFeather(const Buffer& s, int r)
{
    Buffer d(s.w, s.h);
    for (int y = 0; y < s.h; ++y)
        for (int x = 0; x < s.w; ++x) {
            long sum = 0;
            for (int dy = -r; dy <= r; ++dy)
                for (int dx = -r; dx <= r; ++dx)
                    sum += s.at(x + dx, y + dy);
            // The divisor is the full window area even where the window leaves the buffer, which
            // is what makes the edges fade. The cast drops the fraction.
            d.at(x, y) = uint8_t(double(sum) / ((2.0 * r + 1) * (2.0 * r + 1)));
        }
    return d;
}

Buffer directSmooth(const Buffer& s, int r)
{
    Buffer d(s.w, s.h);
    for (int y = 0; y < s.h; ++y)
        for (int x = 0; x < s.w; ++x) {
            int n = 0;
            for (int dy = -r; dy <= r; ++dy)
                for (int dx = -r; dx <= r; ++dx)
                    n += s.at(x + dx, y + dy) == 255;
            // The window area is odd, so a tie cannot occur. For r = 1 the integer half of 9 is 4,
            // and five selected pixels are needed.
            d.at(x, y) = n > (2 * r + 1) * (2 * r + 1) / 2 ? 255 : 0;
        }
    return d;
}

// Expand: any selected pixel in the octagon; contract: all of it.
Buffer directOctagon(const Buffer& s, int r, bool all)
{
    Buffer d(s.w, s.h);
    for (int y = 0; y < s.h; ++y)
        for (int x = 0; x < s.w; ++x) {
            // Pixels outside the buffer read as 0 and make every false, so contraction also eats
            // inwards from the buffer's borders.
            bool any = false, every = true;
            for (int dy = -r; dy <= r; ++dy)
                for (int dx = -r; dx <= r; ++dx)
                    if (inOctagon(dx, dy, r)) {
                        const bool on = s.at(x + dx, y + dy) == 255;
                        any = any || on;
                        every = every && on;
                    }
            d.at(x, y) = (all ? every : any) ? 255 : 0;
        }
    return d;
}

enum Op { Feather, Smooth, Expand, Contract };

Buffer run(Op op, const Buffer& s, int r)
{
    ModifySelectionUtil util;
    Buffer d(s.w, s.h);
    // A filler that is neither 0 nor 255, so pixels the utility fails to write show up as
    // differences.
    std::fill(d.px.begin(), d.px.end(), uint8_t(77));
    bool ok = false;
    switch (op) {
    case Feather: ok = util.featherSelection(d.px.data(), s.px.data(), s.w, s.h, r); break;
    case Smooth: ok = util.soomthSelection(d.px.data(), s.px.data(), s.w, s.h, r); break;
    case Expand: ok = util.expandSelection(d.px.data(), s.px.data(), s.w, s.h, r); break;
    case Contract: ok = util.contractSelection(d.px.data(), s.px.data(), s.w, s.h, r); break;
    }
    EXPECT_TRUE(ok);
    return d;
}

Buffer direct(Op op, const Buffer& s, int r)
{
    switch (op) {
    case Feather: return directFeather(s, r);
    case Smooth: return directSmooth(s, r);
    case Expand: return directOctagon(s, r, false);
    case Contract: return directOctagon(s, r, true);
    }
    return s;
}

TEST(ModifySelection, EqualsDirectDefinitionOnRandomMasks)
{
    // Narrow and tall buffers: a radius past the width still reaches
    // along the height.
    const int sizes[][2] = {{37, 29}, {3, 40}, {40, 2}, {1, 17}, {64, 64}};
    const int radii[] = {1, 2, 3, 4, 5, 8, 13};
    unsigned seed = 1;
    for (const auto& sz : sizes)
        for (int r : radii)
            for (Op op : {Feather, Smooth, Expand, Contract}) {
                // Each combination gets its own seed, so a failing case can be repeated exactly.
                // Grey values go only to feather, which averages them; the other direct
                // definitions just test for 255.
                const Buffer s = randomMask(sz[0], sz[1], seed++, op == Feather ? 30 : 0);
                // Contraction of a random mask leaves nothing: give it
                // solid blocks to keep.
                Buffer src = s;
                // The blocks are 11 wide and 9 high, one in three of them solid. One block alone
                // can hold the whole octagon up to r = 4, which spans 9 by 9.
                if (op == Contract)
                    for (int y = 0; y < src.h; ++y)
                        for (int x = 0; x < src.w; ++x)
                            src.at(x, y) = ((x / 11 + y / 9) % 3 == 0 || s.at(x, y) == 255) ? 255 : 0;
                EXPECT_EQ(run(op, src, r).px, direct(op, src, r).px)
                    << "op " << op << " r " << r << " on " << sz[0] << "x" << sz[1];
            }
}

TEST(ModifySelection, ZeroOrNegativeRadiusCopies)
{
    const Buffer s = randomMask(23, 19, 7, 30);
    // The mask contains grey values, so the result must be a true copy and not one cut to 0 and
    // 255.
    for (Op op : {Feather, Smooth, Expand, Contract})
        for (int r : {0, -3})
            EXPECT_EQ(run(op, s, r).px, s.px) << op << " " << r;
}

TEST(ModifySelection, FeatherFallsOffAtTheEdges)
{
    Buffer s(100, 100);
    std::fill(s.px.begin(), s.px.end(), uint8_t(255));
    const Buffer d = run(Feather, s, 2);
    EXPECT_EQ(d.at(50, 50), 255);
    // The nearest pixel to the corner whose 5 by 5 window still lies fully inside.
    EXPECT_EQ(d.at(2, 2), 255);
    // At a corner 9 of the 25 window pixels are inside: 91.8, cut to 91. In the middle of the top
    // edge it is 15 of 25.
    for (const auto& c : {std::pair{0, 0}, {99, 0}, {0, 99}, {99, 99}})
        EXPECT_EQ(d.at(c.first, c.second), 91);  // 255 * 9 / 25
    EXPECT_EQ(d.at(50, 0), 153);                 // 255 * 15 / 25
}

TEST(ModifySelection, SmoothKeepsAMajorityOfNine)
{
    for (int ones = 3; ones <= 6; ++ones) {
        Buffer s(9, 9);
        // Fills the 3 by 3 block around (4, 4) row by row, so the window of that pixel holds
        // exactly this many selected ones.
        for (int i = 0; i < ones; ++i)
            s.at(3 + i % 3, 3 + i / 3) = 255;
        EXPECT_EQ(run(Smooth, s, 1).at(4, 4), ones >= 5 ? 255 : 0) << ones << " of 9";
    }
}

TEST(ModifySelection, OctagonSizes)
{
    // One pixel grows into the octagon; contraction needs all of it.
    const int cases[][2] = {{1, 9}, {2, 21}, {3, 45}, {4, 69}};
    for (const auto& c : cases) {
        // The dot has 10 free pixels on each side, so no octagon up to r = 4 is clipped by the
        // buffer.
        Buffer dot(21, 21);
        dot.at(10, 10) = 255;
        const Buffer grown = run(Expand, dot, c[0]);
        EXPECT_EQ(grown.selected(), c[1]) << "r " << c[0];
        EXPECT_EQ(ModifySelectionUtil::octagonArea(c[0]), c[1]);
        const Buffer back = run(Contract, grown, c[0]);
        EXPECT_EQ(back.selected(), 1) << "r " << c[0];
        EXPECT_EQ(back.at(10, 10), 255);
        Buffer holed = grown;
        // Removes the rightmost pixel of the middle row. It belongs to the octagon of the centre,
        // the one pixel that survived before, so nothing is left.
        holed.at(10 + c[0], 10) = 0;
        EXPECT_EQ(run(Contract, holed, c[0]).selected(), 0) << "r " << c[0];
    }
}

TEST(ModifySelection, HugeRadiiStayInRange)
{
    Buffer s(30, 12);
    std::fill(s.px.begin(), s.px.end(), uint8_t(255));
    // Expected values are worked out by hand, since the direct definitions compute 2 * r + 1 in
    // int and would overflow at INT_MAX. For smooth at r = 30, the buffer's 360 pixels are far
    // below half of 61 * 61.
    for (int r : {30, 31, 1000, INT_MAX}) {
        EXPECT_EQ(run(Contract, s, r).selected(), 0) << r;
        EXPECT_EQ(run(Smooth, s, r).selected(), 0) << r;
        Buffer dot(30, 12);
        dot.at(0, 0) = 255;
        // Already at r = 30 the far corner is reached: its offset (29, 11) sums to 40, within the
        // octagon's limit of 60 - 15 = 45.
        EXPECT_EQ(run(Expand, dot, r).selected(), 30 * 12) << r;
    }
    // The whole buffer over the full square of the radius as given.
    EXPECT_EQ(run(Feather, s, 40).at(15, 6), uint8_t(255.0 * 360 / (81.0 * 81.0)));
    // The sum stays at 255 * 360 while the window area becomes enormous, so the quotient is cut to
    // 0.
    EXPECT_EQ(run(Feather, s, INT_MAX).at(15, 6), 0);
}

TEST(ModifySelection, RefusesNullAndEmptyBuffers)
{
    ModifySelectionUtil util;
    uint8_t a[4] = {255, 255, 255, 255}, b[4] = {1, 2, 3, 4};
    EXPECT_FALSE(util.featherSelection(nullptr, a, 2, 2, 1));
    EXPECT_FALSE(util.expandSelection(b, nullptr, 2, 2, 1));
    EXPECT_FALSE(util.contractSelection(b, a, 0, 2, 1));
    EXPECT_FALSE(util.soomthSelection(b, a, 2, -1, 1));
    // The refused calls must leave the output as it was.
    EXPECT_EQ(b[0], 1);
}

}  // namespace modifyselectiontest
