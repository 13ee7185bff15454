// The operator bases: coordinate conversion, grid snapping and widened
// damage, the geometry request and the damage it causes, propagation
// upstream, and the two-step evaluation.
#include <gtest/gtest.h>

#include "Kernel/DataModel/CloneContext.h"
#include "OperatorTestUtil.h"

using epIllustration::Image;
using epIllustration::IntRect;
using epIllustration::LayerProcessingOperator;
using namespace optest;

namespace lpotest {

// Counts its steps; asks upstream for half the output size unless told not
// to, so that the whole-canvas rule for chain sources shows.
class CountingOp : public LayerProcessingOperator {
public:
    bool multi = false;
    // Kept apart so that a test can tell each step ran once, which a single total of two would not
    // prove.
    int tileSteps = 0, pixelSteps = 0;
    bool acceptsMultipleInputImages() const override { return multi; }
    void computeInputImageRectAndZoomFactor(const IntRect& outRect, const double& outZoom, IntRect& inRect,
                                            double& inZoom) const override
    {
        // The origin stays and only the size is halved, in integer division: an output of 200x100
        // at zoom 0.5 asks for 100x50 at 0.25.
        inRect = IntRect(outRect.x, outRect.y, outRect.width / 2, outRect.height / 2);
        inZoom = outZoom / 2;
    }
    // The four overrides draw nothing, so when a test sees an output pixel change, the base class
    // changed it and not this operator.
    void computeTile(Image*, Image*) override { ++tileSteps; }
    void compute(Image*, Image*) override { ++pixelSteps; }
    void computeTile(kr::vector<Image*>&, Image*) override { ++tileSteps; }
    void compute(kr::vector<Image*>&, Image*) override { ++pixelSteps; }
    using LayerProcessingOperator::getInputImage;
};

// Either image may be null, which leaves that side of the operator unconnected; the evaluation
// test relies on this.
CountingOp* countingOp(ChainDoc& d, Image* in, Image* out)
{
    CountingOp* op = d.add(kr::Reference<CountingOp>(new CountingOp()));
    d.wire(op, in, out);
    return op;
}

}  // namespace lpotest

using namespace lpotest;

// Going to the canvas divides by the image's zoom and leaving it multiplies: 3 / 0.5 = 6, and 7 *
// 0.25 = 1.75, which rounds to 2. The pair 2.5 and -2.5 fixes the rounding, since rounding halves
// up would give -2 for the second. The last case stays in one space and must come back unchanged
// whatever the zooms.
TEST(OperatorConversions, PointsRoundHalvesAwayFromZero)
{
    ChainDoc d;
    TestCanvas canvas(100, 100);
    CountingOp* op = countingOp(d, d.image(), d.image());
    struct Case {
        double v;
        LayerProcessingOperator::TileCoordinateSpace from, to;
        double inZoom, outZoom, want;
    } cases[] = {
        {3, LayerProcessingOperator::eInputImageSpace, LayerProcessingOperator::eCanvasSpace, 0.5, 1, 6},
        {2.5, LayerProcessingOperator::eCanvasSpace, LayerProcessingOperator::eOutputImageSpace, 1, 1, 3},
        {-2.5, LayerProcessingOperator::eCanvasSpace, LayerProcessingOperator::eOutputImageSpace, 1, 1, -3},
        {7, LayerProcessingOperator::eCanvasSpace, LayerProcessingOperator::eInputImageSpace, 0.25, 1, 2},
        {5, LayerProcessingOperator::eCanvasSpace, LayerProcessingOperator::eCanvasSpace, 0.5, 0.5, 5},
    };
    for (const Case& c : cases) {
        const krLinear::Point2 p = op->convertCoordinates(krLinear::Point2(c.v, c.v), c.from, c.to, c.inZoom, c.outZoom);
        EXPECT_EQ(p[0], c.want) << c.v;
        EXPECT_EQ(p[1], c.want) << c.v;
    }
}

TEST(OperatorConversions, GridSnappingAndWidenedDamage)
{
    ChainDoc d;
    TestCanvas canvas(100, 100);
    CountingOp* op = countingOp(d, d.image(), d.image());
    struct Case {
        ilTile in, want;
    } cases[] = {
        {ilTile(12, 7, 0, 5, 5, 1), ilTile(10, 0, 0, 10, 20, 1)},
        {ilTile(10, 20, 0, 30, 10, 1), ilTile(10, 20, 0, 30, 10, 1)},
        {ilTile(-3, -12, 0, 2, 2, 1), ilTile(-10, -20, 0, 10, 10, 1)},
    };
    for (const Case& c : cases) {
        // Snapping changes the tile in place, hence the copy. Edges move outwards to multiples of
        // ten: y from 7 to 12 becomes 0 to 20. Negative starts must go down, not towards zero, so
        // x from -3 to -1 becomes -10 to 0. Ends are exclusive, so one already on the grid, such
        // as -10 in the third case, adds no further cell.
        ilTile t = c.in;
        op->expandTileToGrid(t, 10);
        EXPECT_TRUE(sameTile(t, c.want)) << t.x << "," << t.y << " " << t.nx << "x" << t.ny;
    }

    // With the origin at zero and zoom 1, canvas and output coordinates coincide, so both tiles
    // below can be held to the same numbers.
    op->setOutputImageRectAndZoomFactor(IntRect(0, 0, 100, 100), 1.0);
    ilTile canvasTile(25, 25, 0, 1, 1, 1), outTile;
    // The pixel at 25 lies in the cell from 20 to 30, and one more cell on each side gives 10 to
    // 40. Both arguments are written: the canvas tile is widened too, so it has to be set afresh
    // before the next call.
    op->expandDamagedTile(canvasTile, outTile, 1.0f);
    EXPECT_TRUE(sameTile(outTile, ilTile(10, 10, 0, 30, 30, 1)));
    EXPECT_TRUE(sameTile(canvasTile, ilTile(10, 10, 0, 30, 30, 1)));
    // Cropped to the output image.
    canvasTile = ilTile(95, 95, 0, 2, 2, 1);
    op->expandDamagedTile(canvasTile, outTile, 1.0f);
    // The cell from 90 to 100 widens to 80 to 110, and the image's edge at 100 cuts that to 20
    // pixels.
    EXPECT_TRUE(sameTile(outTile, ilTile(80, 80, 0, 20, 20, 1)));
}

// No operator writes the input here, so the operator's own answer, 100x75 at zoom 0.25, is
// overruled by the canvas size at zoom one.
TEST(OperatorGeometry, ChainSourceTakesTheWholeCanvasAtZoomOne)
{
    ChainDoc d;
    TestCanvas canvas(400, 300);
    Image* in = d.image();
    Image* out = d.image();
    CountingOp* op = countingOp(d, in, out);
    op->setOutputImageRectAndZoomFactor(IntRect(10, 20, 200, 150), 0.5);
    EXPECT_TRUE(epIllustration::sameImageRect(op->getInputImageRect(), IntRect(0, 0, 400, 300)));
    EXPECT_EQ(op->getInputImageZoomFactor(), 1.0);
    EXPECT_TRUE(epIllustration::sameImageRect(op->getOutputImageRect(), IntRect(10, 20, 200, 150)));
    EXPECT_EQ(op->getOutputImageZoomFactor(), 0.5);
    ilTile forced;
    smart(out)->GetForcedBounds(forced);
    EXPECT_TRUE(smart(out)->IsForcedBounds());
    // Forced bounds are in the image's own pixels: they start at zero and leave out the request's
    // origin of 10, 20.
    EXPECT_TRUE(sameTile(forced, ilTile(0, 0, 0, 200, 150, 1)));
    // The last pixel of the 200x150 output; finding it damaged shows that the damage reaches the
    // far corner.
    EXPECT_TRUE(out->getExpandedDamageTile().isIntersected(ilTile(199, 149, 0, 1, 1, 1)));
}

// The requests build on one another, each being compared with the one before, so their order
// matters. A painted pixel shows whether the output was cleared, and the damage shows what has to
// be drawn again.
TEST(OperatorGeometry, RepeatedZoomOnlyAndMovedRequests)
{
    ChainDoc d;
    TestCanvas canvas(400, 300);
    Image* in = d.image();
    Image* out = d.image();
    CountingOp* op = countingOp(d, in, out);
    op->setOutputImageRectAndZoomFactor(IntRect(0, 0, 200, 150), 0.5);
    smart(out)->SetPixelExp(5, 5, 0xFF0000FFu);
    // The first request causes damage of its own, which would hide what the next one does.
    in->resetDamageTile();
    out->resetDamageTile();

    // The same request clears and damages nothing.
    op->setOutputImageRectAndZoomFactor(IntRect(0, 0, 200, 150), 0.5);
    EXPECT_EQ(pixel(out, 5, 5), 0xFF0000FFu);
    EXPECT_FALSE(out->isDamaged());
    EXPECT_FALSE(in->isDamaged());

    // A zoom-only change clears the output but damages no input.
    op->setOutputImageRectAndZoomFactor(IntRect(0, 0, 200, 150), 0.25);
    EXPECT_EQ(pixel(out, 5, 5), 0u);
    EXPECT_TRUE(out->isDamaged());
    EXPECT_FALSE(in->isDamaged());

    // A move keeps the forced bounds, clears the output and damages the
    // input whole.
    out->resetDamageTile();
    // The zoom change wiped the marker, so it is painted again. The input needs no reset, having
    // just been found undamaged; the damage seen at the end therefore comes from the move.
    smart(out)->SetPixelExp(5, 5, 0xFF0000FFu);
    op->setOutputImageRectAndZoomFactor(IntRect(30, 40, 200, 150), 0.25);
    EXPECT_EQ(pixel(out, 5, 5), 0u);
    ilTile forced;
    smart(out)->GetForcedBounds(forced);
    EXPECT_TRUE(sameTile(forced, ilTile(0, 0, 0, 200, 150, 1)));
    EXPECT_TRUE(in->isDamaged());
}

// Sharing the middle image is what links the two operators. Only the second gets a request, so
// whatever geometry the first one has must have come to it through that link.
TEST(OperatorGeometry, RequestsTravelUpstream)
{
    ChainDoc d;
    TestCanvas canvas(400, 300);
    Image* src = d.image();
    Image* mid = d.image();
    Image* out = d.image();
    CountingOp* first = countingOp(d, src, mid);
    CountingOp* second = countingOp(d, mid, out);
    kr::vector<LayerProcessingOperator*> prev;
    second->getPrevOperators(prev);
    // Stops the test before an empty list is indexed.
    ASSERT_EQ(prev.size(), 1);
    EXPECT_EQ(prev[0], first);
    second->setOutputImageRectAndZoomFactor(IntRect(0, 0, 200, 100), 0.5);
    // The second asks for half; the first, a chain source, reads the canvas.
    EXPECT_TRUE(epIllustration::sameImageRect(second->getInputImageRect(), IntRect(0, 0, 100, 50)));
    EXPECT_EQ(second->getInputImageZoomFactor(), 0.25);
    // The first operator's output is exactly what the second asked for as input, both in rectangle
    // and in zoom.
    EXPECT_TRUE(epIllustration::sameImageRect(first->getOutputImageRect(), IntRect(0, 0, 100, 50)));
    EXPECT_EQ(first->getOutputImageZoomFactor(), 0.25);
    EXPECT_TRUE(epIllustration::sameImageRect(first->getInputImageRect(), IntRect(0, 0, 400, 300)));
}

// Having nothing to compute still counts as success: evaluation returns true and neither counter
// moves. Only the operator that belongs to no group returns false.
TEST(OperatorEvaluation, TwoStepsOnlyWithInputAndOutput)
{
    ChainDoc d;
    TestCanvas canvas(100, 100);
    CountingOp* full = countingOp(d, d.image(), d.image());
    EXPECT_TRUE(full->evaluate(nullptr));
    EXPECT_EQ(full->tileSteps, 1);
    EXPECT_EQ(full->pixelSteps, 1);

    CountingOp* noOutput = countingOp(d, d.image(), nullptr);
    EXPECT_TRUE(noOutput->evaluate(nullptr));
    EXPECT_EQ(noOutput->tileSteps + noOutput->pixelSteps, 0);

    // Without an input a single-input operator has nothing to compute.
    CountingOp* noInput = countingOp(d, nullptr, d.image());
    EXPECT_TRUE(noInput->evaluate(nullptr));
    EXPECT_EQ(noInput->tileSteps + noInput->pixelSteps, 0);

    // Outside a design-capture group evaluation fails.
    kr::Reference<CountingOp> loose(new CountingOp());
    EXPECT_FALSE(loose->evaluate(nullptr));
}

TEST(OperatorBase, CloneOfTheBaseYieldsNothingAndUnneededRestoresSucceed)
{
    ChainDoc d;
    TestCanvas canvas(100, 100);
    CountingOp* op = countingOp(d, d.image(), d.image());
    epKernel::CloneContext context(op);
    // The qualified name bypasses virtual dispatch, so the base's own clone runs even if a derived
    // class overrides it.
    EXPECT_TRUE(op->LayerProcessingOperator::clone(context).isNull());
    kr::Reference<epKernel::ITxnState> state =
        epIllustration::IllustrationOperator::IllustrationOperatorTxnState::create();
    // The state is fresh, with no change recorded in it, and still both restores must report
    // success.
    EXPECT_TRUE(state->restore(op, epKernel::ITxnState::eUndone, epKernel::ITxnState::eCreation));
    EXPECT_TRUE(state->restore(op, epKernel::ITxnState::eDone, epKernel::ITxnState::eDeletion));
}
