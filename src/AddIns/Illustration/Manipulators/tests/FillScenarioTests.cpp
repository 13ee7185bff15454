// A fill session as a user makes it on one paint layer: a solid fill by a
// click, then a gradient by a drag with a chip added on its bar and slid,
// each applied; undoing every step brings the page back to what it was
// before the session, pixel for pixel.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "AddIns/CommonModel/Display/Manipulator.h"
#include "AddIns/Illustration/GraphOperators/FillInfo.h"
#include "AddIns/Illustration/GraphOperators/FillWarpOperator.h"
#include "AddIns/Illustration/Manipulators/ColorBarManipulator.h"
#include "AddIns/Illustration/Manipulators/ColorPointManip.h"
#include "AddIns/Illustration/Tools/FillToolContext.h"
#include "AddIns/Illustration/Tools/FillWarpToolContext.h"
#include "Base/Utility/Intern.h"
#include "ManipTestUtil.h"
#include "RasterEngine/PagedImages/ilSmartImage.h"
#include "../../Tools/tests/FillToolsTestUtil.h"

using epIllustration::ColorBarManipulator;
using epIllustration::ColorPointManip;
using epIllustration::FillInfo;
using epIllustration::FillWarpToolContext;
using krLinear::Point2;

namespace fillscenario {

// The types, and the curve solvers the add-in's start-up registers, which
// the page's evaluation runs to solve the gradient's side curves.
struct Types {
    Types()
    {
        filltest::fillTypes();
        EXPECT_TRUE(filltest::curveSolvers());
    }
};

// A white 64x40 paint layer split by a black wall at x 30..31.
struct Session : Types, tooltest::Page {
    epKernel::Instance* layer = nullptr;
    maniptest::Call call;
    Session()
    {
        call.root = view.get();
        epKernel::Transaction* t = start("size");
        doc->setSize(64, 40);
        end(t);
        layer = paint(root);
        fill(layer, 64, 40, nullptr, 0xFFFFFFFFu);
        t = start("wall");
        for (int y = 0; y < 40; ++y)
            for (int x = 30; x < 32; ++x)
                pixelsOf(layer)->SetPixelExp(x, y, 0xFF000000u);
        end(t);
    }
    std::vector<uint32_t> pixels()
    {
        std::vector<uint32_t> out;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 64; ++x)
                out.push_back(pixelsOf(layer)->GetPixel(x, y));
        return out;
    }
    int done()
    {
        kr::vector<kr::Reference<epKernel::Transaction>> list;
        return epKernel::getDoneTransactions(view.get(), list);
    }
    kr::Reference<FillWarpToolContext> begin(FillInfo::EGradientMode mode)
    {
        kr::Reference<FillWarpToolContext> tool = FillWarpToolContext::create(nullptr);
        tool->initialize(item(layer));
        tool->getFillContext()->setFloodFillType(mode);
        EXPECT_TRUE(tool->start(view.get()));
        return tool;
    }
    static void render(FillWarpToolContext& tool)
    {
        const ilTileManager page(ilTile(0, 0, 0, 64, 40, 1));
        tool.getFilledImage()->addDamageTile(page, page);
        tool.getOperator()->evaluate(nullptr);
    }
    // The view's pixel of a world point, as the call's viewport maps it.
    static krUI::MouseEvent mouse(Point2 world, int newButton, int buttons)
    {
        const Point2 p(world[0] + 100, world[1] + 50);
        return krUI::MouseEvent(p, p, p, newButton, buttons, 1, 0);
    }
};

}  // namespace fillscenario

TEST(FillSession, AClickFillAndADraggedGradientWithASlidChipUndoBackToTheFirstState)
{
    fillscenario::Session s;
    const std::vector<uint32_t> first = s.pixels();
    const int firstDone = s.done();

    // A solid red fill by a click on the left of the wall.
    {
        kr::Reference<FillWarpToolContext> tool = s.begin(FillInfo::eFillSolid);
        tool->getFillContext()->resetColorSequence();
        tool->getFillContext()->changeColor(0, PaintColor(1.0f, 0.0f, 0.0f, 1.0f));
        tool->setAnchorPoint(Point2(10, 10), false);
        tool->setEnable(true);
        fillscenario::Session::render(*tool);
        ASSERT_EQ(tool->apply(krString::intern_dynamic(u"fill")), 1);
        tool->end(false, true, false);
    }
    const std::vector<uint32_t> afterClick = s.pixels();
    EXPECT_EQ(afterClick[10 * 64 + 10], 0xFF0000FFu);
    EXPECT_EQ(afterClick[10 * 64 + 50], 0xFFFFFFFFu);

    PaintColor chipColour;
    // A red-to-blue gradient on the right, its end dragged out along the
    // row, a chip added in the bar's middle and slid towards the end.
    {
        kr::Reference<FillWarpToolContext> tool = s.begin(FillInfo::eFillLinear);
        epIllustration::FillToolContext* fill = tool->getFillContext();
        fill->changeColor(0, PaintColor(1.0f, 0.0f, 0.0f, 1.0f));
        fill->changeColor(1, PaintColor(0.0f, 0.0f, 1.0f, 1.0f));
        tool->setAnchorPoint(Point2(50, 10), false);
        tool->setEnable(true);
        kr::Reference<epCommonModel::Manipulator> holder{new epCommonModel::Manipulator()};
        kr::Reference<ColorBarManipulator> bar{new ColorBarManipulator()};
        holder->addChild(kr::Reference<epKernel::ManipulatorBase>(bar.get()));
        bar->setContext(tool.get());
        holder->start(s.view.get());
        // The gradient's drag: pressed at the start, released at the end.
        fill->setStartPoint(Point2(34, 20));
        fill->setEndPoint(Point2(62, 20));
        tool->resetCornersBasedOnStartEndPoints();
        ASSERT_EQ(bar->getChips().size(), 2u);
        const double middle = 48, late = 55;
        krUI::MouseEvent click = fillscenario::Session::mouse(Point2(middle, 20), 1, 1);
        bar->manipEvent(s.call, click, krLinear::AffineMatrix(1.0));
        ASSERT_EQ(bar->getChips().size(), 3u);
        ColorPointManip* chip = bar->getChips().back().get();
        ASSERT_TRUE(chip->isMoving());
        krUI::MouseEvent drag = fillscenario::Session::mouse(Point2(late, 22), 0, 1);
        chip->manipEvent(s.call, drag, krLinear::AffineMatrix(1.0));
        krUI::MouseEvent release = fillscenario::Session::mouse(Point2(late, 22), 1, 0);
        chip->manipEvent(s.call, release, krLinear::AffineMatrix(1.0));
        const FillInfo* info = fill->getFillInfo();
        ASSERT_EQ(info->getColorSequenceSize(), 3);
        EXPECT_GT(info->getColorSequenceIndex(1).position, 0.6);
        EXPECT_EQ(tool->getLastTransaction() ? std::string(tool->getLastTransaction()->getName().str().asUTF8()) : "",
                  "ChangeColorPosition");

        // The end handle dragged a little down turns the quad about the start.
        const double cornerY = tool->getCorner(2)->evalPoint()[1];
        tool->beginMoveEndPoint(Point2(62, 20));
        tool->moveStartEndPoint(Point2(62, 23));
        tool->endMoveEndPoint();
        EXPECT_NE(tool->getCorner(2)->evalPoint()[1], cornerY);
        // The host evaluates the page after every event; that solves the
        // gradient's side curves before the fill renders.
        tool->getLayer()->evaluate(tool->getLayer()->getEvaluationContext(nullptr, nullptr));
        fillscenario::Session::render(*tool);
        chipColour = info->getColorSequenceIndex(1).color;
        ASSERT_EQ(tool->apply(krString::intern_dynamic(u"gradient")), 1);
        holder->end(s.view.get());
        tool->end(false, true, false);
    }
    const std::vector<uint32_t> afterGradient = s.pixels();
    // The left fill stays; the gradient runs red near its start, the slid
    // chip's colour between and blue near its end, all opaque.
    EXPECT_EQ(afterGradient[10 * 64 + 10], 0xFF0000FFu);
    const auto channel = [](uint32_t p, int i) { return int((p >> (8 * i)) & 0xFFu); };
    const auto near = [&](uint32_t p, PaintColor c) {
        const float want[4] = {c.r, c.g, c.b, 1.0f};
        for (int i = 0; i < 4; ++i)
            if (std::abs(channel(p, i) - int(want[i] * 255.0f + 0.5f)) > 40)
                return false;
        return true;
    };
    const uint32_t atStart = afterGradient[20 * 64 + 35], atChip = afterGradient[20 * 64 + 55],
                   atEnd = afterGradient[20 * 64 + 62];
    EXPECT_TRUE(near(atStart, PaintColor(1.0f, 0.0f, 0.0f, 1.0f))) << std::hex << atStart;
    EXPECT_TRUE(near(atChip, chipColour)) << std::hex << atChip;
    EXPECT_TRUE(near(atEnd, PaintColor(0.0f, 0.0f, 1.0f, 1.0f))) << std::hex << atEnd;

    ASSERT_GT(s.done(), firstDone);
    while (s.done() > firstDone)
        ASSERT_TRUE(s.undo());
    EXPECT_EQ(s.pixels(), first);
    // And forward again to the same pixels.
    while (s.redo()) {
    }
    EXPECT_EQ(s.pixels(), afterGradient);
}

// A gradient whose side curves were never solved (no page evaluation ran
// after the drag) cannot be drawn: applying it keeps the layer's pixels,
// the wall and the white beyond it, instead of emptying the fill region.
TEST(FillSession, AGradientThatCannotBeDrawnLeavesThePixelsAsTheyWere)
{
    fillscenario::Session s;
    const std::vector<uint32_t> first = s.pixels();
    {
        kr::Reference<FillWarpToolContext> tool = s.begin(FillInfo::eFillLinear);
        epIllustration::FillToolContext* fill = tool->getFillContext();
        fill->changeColor(0, PaintColor(1.0f, 0.0f, 0.0f, 1.0f));
        fill->changeColor(1, PaintColor(0.0f, 0.0f, 1.0f, 1.0f));
        tool->setAnchorPoint(Point2(50, 10), false);
        tool->setEnable(true);
        fill->setStartPoint(Point2(34, 20));
        fill->setEndPoint(Point2(62, 20));
        tool->resetCornersBasedOnStartEndPoints();
        fillscenario::Session::render(*tool);
        ASSERT_GT(tool->getFillBound().nx, 0);
        tool->apply(krString::intern_dynamic(u"gradient"));
        tool->end(false, true, false);
    }
    const std::vector<uint32_t> after = s.pixels();
    int changed = 0;
    for (size_t i = 0; i < after.size(); ++i)
        changed += after[i] != first[i];
    EXPECT_EQ(changed, 0) << std::hex << after[10 * 64 + 50] << " " << after[10 * 64 + 30];
}
