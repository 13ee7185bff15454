// The vector layer's stack: later inputs on top, uncovered damage cleared,
// full-resolution drawing under proxy mode, and the tile outline.
#include <gtest/gtest.h>

#include <vector>

#include "AddIns/DesignCapture/Graph/DCRole.h"
#include "AddIns/Illustration/DocumentModel/IllustrationNames.h"
#include "AddIns/Illustration/DocumentModel/Image.h"
#include "AddIns/Illustration/GraphOperators/SimpleBlendOperator.h"
#include "OperatorTestUtil.h"

using epIllustration::Image;
using epIllustration::SimpleBlendOperator;
using namespace optest;

namespace simpleblendtest {

// Evaluates a small blend graph and compares single output pixels with the words expected there.
// Stack wires two images as ordered blend inputs and gives the output a stale opaque red; fill
// paints a tile and reports it as damage, evaluate redraws the output from that, and pixel reads
// it back. A test fills before it evaluates, since the damage tells the operator where to draw.
// Pixel words carry alpha in the top byte and red in the lowest, with colour premultiplied.
struct Stack {
    ChainDoc d;
    TestCanvas canvas{64, 64};
    Image* lower;
    Image* upper;
    Image* out;
    SimpleBlendOperator* op;
    Stack()
    {
        lower = d.image();
        upper = d.image();
        out = d.image(0xFF0000FFu);  // stale pixels the damage must clear
        op = d.add(SimpleBlendOperator::create(nullptr, 6));
        // The order of the pushes is the stacking order: lower takes index 0 and upper index 1,
        // the indices by which the rewiring cases below address them.
        op->pushBackInput(epIllustration::names::roleBlendInput(), lower);
        op->pushBackInput(epIllustration::names::roleBlendInput(), upper);
        op->pushBackOutput(epIllustration::names::roleBlendOutput(), out);
    }
    void fill(Image* image, const ilTile& t, uint32_t word)
    {
        // Writes the one word across the whole tile in the underlying image; the damage is
        // reported separately below.
        smart(image)->fillTile3D(t.x, t.y, 0, t.nx, t.ny, 1, &word, nullptr);
        const ilTileManager m(t);
        image->addDamageTile(m, m);
    }
};

}  // namespace simpleblendtest

using namespace simpleblendtest;

TEST(SimpleBlend, LaterInputLiesOnTopAndUncoveredDamageEndsTransparent)
{
    Stack s;
    s.fill(s.lower, ilTile(0, 0, 20, 20), 0xFF00FF00u);          // opaque green
    // The tiles overlap at 10..19 both ways. Their common bounding square is 0..29, so (25, 5)
    // lies in it but in neither tile: x is past the lower one and y is above the upper one.
    s.fill(s.upper, ilTile(10, 10, 20, 20), 0x80000080u);        // half red, premultiplied
    ASSERT_TRUE(s.op->evaluate(nullptr));
    EXPECT_EQ(pixel(s.out, 5, 5), 0xFF00FF00u);
    // Red over green: 0x80 + 0xFF * (1 - 0x80 / 255) in green, red kept.
    const uint32_t mixed = pixel(s.out, 15, 15);
    // Alpha: 128 + 255 * (127 / 255) = 255. Red: 128 + 0 = 128, as the green below has none.
    EXPECT_EQ(mixed >> 24, 0xFFu);
    EXPECT_EQ(mixed & 0xFFu, 0x80u);
    // Green: 0 + 255 * (127 / 255) = 127, with one level allowed for rounding.
    EXPECT_NEAR(double((mixed >> 8) & 0xFFu), 127.0, 1.0);
    EXPECT_EQ(pixel(s.out, 25, 25), 0x80000080u);
    // Damaged but covered by neither input: the stale pixel is cleared.
    EXPECT_EQ(pixel(s.out, 25, 5), 0u);
    // Outside the damage the output is untouched.
    EXPECT_EQ(pixel(s.out, 50, 50), 0xFF0000FFu);
    // The redraw must be recorded as damage on the output too, or a reader of the output could not
    // tell that it changed.
    EXPECT_FALSE(s.out->getExpandedDamageTile().isEmpty());
}

TEST(SimpleBlend, InputOrderDecidesWhichIsOnTop)
{
    Stack s;
    s.fill(s.lower, ilTile(0, 0, 10, 10), 0xFF00FF00u);
    // Both tiles are opaque and coincide, so nothing mixes: blue means the later input won, green
    // would mean the order was reversed.
    s.fill(s.upper, ilTile(0, 0, 10, 10), 0xFFFF0000u);
    ASSERT_TRUE(s.op->evaluate(nullptr));
    EXPECT_EQ(pixel(s.out, 3, 3), 0xFFFF0000u);
}

// An input that comes, goes or changes place brings no damage of its own
// (an undo takes an image away whole): the stack redraws where it lies.
TEST(SimpleBlend, AnInputComingGoingOrMovingRedrawsWhereItLies)
{
    struct Want {
        int x, y;
        uint32_t pixel;
    };
    const struct {
        const char* name;
        // A plain function pointer, so the lambdas can capture nothing and get all they touch
        // through the arguments.
        void (*change)(Stack&, Image* extra);
        std::vector<Want> wants;
    } cases[] = {
        {"the upper input unwired",
         [](Stack& s, Image*) { s.op->removeInput(epDC::Role(epIllustration::names::roleBlendInput(), 1, true)); },
         {{15, 15, 0xFF00FF00u}, {25, 25, 0u}}},
        {"the inputs swapped",
         [](Stack& s, Image*) {
             // Swaps by taking the upper image out of index 1 and putting it back at index 0. At
             // (15, 15) the opaque green then hides the half red; at (25, 25) the red still shows,
             // as the green ends at 19.
             s.op->removeInput(epDC::Role(epIllustration::names::roleBlendInput(), 1, true));
             s.op->insertInput(epDC::Role(epIllustration::names::roleBlendInput(), 0, true), s.upper);
         },
         {{15, 15, 0xFF00FF00u}, {25, 25, 0x80000080u}, {5, 5, 0xFF00FF00u}}},
        {"a third input wired",
         [](Stack& s, Image* extra) { s.op->pushBackInput(epIllustration::names::roleBlendInput(), extra); },
         {{45, 45, 0xFFFFFFFFu}, {25, 25, 0x80000080u}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new stack per case, so one case's rewiring cannot reach the next.
        Stack s;
        Image* extra = s.d.image();
        s.fill(s.lower, ilTile(0, 0, 20, 20), 0xFF00FF00u);
        s.fill(s.upper, ilTile(10, 10, 20, 20), 0x80000080u);
        // Painted but not wired: this image can reach the output only in the case that pushes it
        // as a third input.
        s.fill(extra, ilTile(40, 40, 10, 10), 0xFFFFFFFFu);
        ASSERT_TRUE(s.op->evaluate(nullptr));
        // With all damage reset, the second evaluate can learn of the change from the wiring
        // alone.
        for (Image* image : {s.lower, s.upper, extra, s.out})
            image->resetDamageTile();
        c.change(s, extra);
        ASSERT_TRUE(s.op->evaluate(nullptr));
        for (const Want& w : c.wants)
            EXPECT_EQ(pixel(s.out, w.x, w.y), w.pixel) << w.x << "," << w.y;
    }
}

TEST(SimpleBlend, ProxyModeIsOffWhileDrawingAndRestoredAfter)
{
    for (bool proxy : {true, false}) {
        Stack s;
        if (proxy)
            s.out->setProxyMode(true);
        s.fill(s.lower, ilTile(0, 0, 10, 10), 0xFF00FF00u);
        ASSERT_TRUE(s.op->evaluate(nullptr));
        // The mode must come back as it was found, so the loop tries both states.
        EXPECT_EQ(s.out->getProxyMode(), proxy);
        EXPECT_EQ(ilSmartImage::As_ilSmartImage(s.out->getWQMImage(true).get())->GetPixel(3, 3), 0xFF00FF00u);
        // The proxy shows what was drawn into the real pixels.
        EXPECT_EQ(pixel(s.out, 3, 3), 0xFF00FF00u) << proxy;
    }
}

TEST(SimpleBlend, OutsideAGraphGroupNothingIsDrawn)
{
    ChainDoc d;
    // Made without a group and never added to the document, unlike the operator in Stack.
    kr::Reference<SimpleBlendOperator> loose = SimpleBlendOperator::create(nullptr, 0);
    EXPECT_FALSE(loose->evaluate(nullptr));
    EXPECT_EQ(SimpleBlendOperator::getAsSimpleBlendOperator(loose.get()), loose.get());
    EXPECT_EQ(SimpleBlendOperator::getAsSimpleBlendOperator(d.image()), nullptr);
}

TEST(TileOutline, FivePointsClosedWithParametersZeroToFour)
{
    // Corner (2, 3) and size 10 x 20 give x 2..12 and y 3..23. The outline runs along y first and
    // repeats its first point to close, hence five vertices for four corners.
    const krGeom::Polyline2d line = epIllustration::tileToPolyline(ilTile(2, 3, 0, 10, 20, 1));
    const double want[5][2] = {{2, 3}, {2, 23}, {12, 23}, {12, 3}, {2, 3}};
    ASSERT_EQ(line.getNumVertices(), 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(line.getVertex(i).point[0], want[i][0]) << i;
        EXPECT_EQ(line.getVertex(i).point[1], want[i][1]) << i;
        EXPECT_EQ(line.getVertex(i).t, double(i));
    }
}
