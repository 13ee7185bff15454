// The colour chips and colour bar of a linear gradient on a paint layer:
// chips built from the key colours, selection and delete buttons, a
// Ctrl-click that marks a chip and the bar's update that removes the marked
// keys in one step, the slide that steps off taken positions (and gives up
// rather than loop), and a click on the bar that adds a key where the
// gradient already has that colour.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AddIns/CommonModel/Display/DeleteHandle.h"
#include "AddIns/CommonModel/Display/Manipulator.h"
#include "AddIns/Illustration/GraphOperators/FillInfo.h"
#include "AddIns/Illustration/Manipulators/ColorBarManipulator.h"
#include "AddIns/Illustration/Manipulators/ColorPointManip.h"
#include "AddIns/Illustration/Tools/FillToolContext.h"
#include "AddIns/Illustration/Tools/FillWarpToolContext.h"
#include "ColorChipTestUtil.h"

using epIllustration::ColorBarManipulator;
using epIllustration::ColorPointManip;
using epIllustration::FillInfo;
using epIllustration::FillToolContext;
using epIllustration::FillWarpToolContext;
using krLinear::Point2;
using chiptest::Bar;

TEST(ColorBar, TheFirstBuildMakesAChipForEveryKeyWithOnlyTheMiddleOneSelected)
{
    Bar b;
    const std::vector<ColorPointManip*> chips = b.chips();
    ASSERT_EQ(chips.size(), 3u);
    const int types[3] = {ColorPointManip::eStart, ColorPointManip::eMiddle, ColorPointManip::eEnd};
    const double positions[3] = {0, 0.4, 1};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(chips[i]->getPointType(), types[i]);
        EXPECT_EQ(chips[i]->getPosition(), positions[i]);
        EXPECT_NEAR(chips[i]->getPoint()[0], 40 * positions[i], 1e-9);
        EXPECT_EQ(chips[i]->isSelected(), i == 1);
        EXPECT_EQ(chips[i]->deleteHandle() != nullptr, i == 1);
    }
    EXPECT_EQ(b.tool->getColorPosition(), 0.4);
    EXPECT_EQ(chips[1]->getFillColor().g(), 1.0f);
    EXPECT_EQ(b.bar->getChips().size(), 3u);
    // A later rebuild moves the chips and makes none.
    b.tool->getFillContext()->setEndPoint(Point2(80, 0));
    b.tool->resetCornersBasedOnStartEndPoints();
    EXPECT_EQ(b.chips().size(), 3u);
    EXPECT_NEAR(b.chips()[1]->getPoint()[0], 32, 1e-9);
}

TEST(ColorBar, ACtrlClickMarksAChipAndTheNextUpdateRemovesItsKey)
{
    Bar b;
    ColorPointManip* middle = b.chips()[1];
    krUI::MouseEvent press = Bar::mouse(Bar::at(16, 0), 1, 1, 2);
    middle->manipEvent(b.call, press, krLinear::AffineMatrix(1.0));
    EXPECT_TRUE(middle->markedForRemoval());
    krUI::MouseEvent release = Bar::mouse(Bar::at(16, 0), 1, 0, 2);
    middle->manipEvent(b.call, release, krLinear::AffineMatrix(1.0));
    EXPECT_EQ(b.lastStep(), "ChangeColorPosition");
    EXPECT_EQ(b.keys(), (std::vector<double>{0, 0.4, 1}));
    b.bar->removeMarkedChips();
    EXPECT_EQ(b.lastStep(), "Remove Color Point");
    EXPECT_EQ(b.keys(), (std::vector<double>{0, 1}));
    EXPECT_EQ(b.chips().size(), 2u);
    // End chips cannot be removed: a chip that may not be deleted stays.
    ColorPointManip* start = b.chips()[0];
    start->setCanDelete(false);
    start->setMarkedForRemoval(true);
    b.bar->removeMarkedChips();
    EXPECT_EQ(b.chips().size(), 2u);
}

TEST(ColorBar, TwoMarkedChipsGoInOneStep)
{
    Bar b({0.3, 0.6});
    ASSERT_EQ(b.chips().size(), 4u);
    b.chips()[1]->setMarkedForRemoval(true);
    b.chips()[2]->setMarkedForRemoval(true);
    ASSERT_EQ(b.tool->apply(krString::intern_dynamic(u"before")), 1);
    const epKernel::Transaction* before = b.tool->getLastTransaction();
    b.bar->removeMarkedChips();
    EXPECT_EQ(b.keys(), (std::vector<double>{0, 1}));
    EXPECT_NE(b.tool->getLastTransaction(), before);
    EXPECT_EQ(b.lastStep(), "Remove Color Point");
    ASSERT_TRUE(b.tool->undo());
    EXPECT_EQ(b.keys(), (std::vector<double>{0, 0.3, 0.6, 1}));
}

TEST(ColorChipSlide, ASlideOntoATakenPlaceStopsShortTowardsTheMiddle)
{
    struct Row {
        const char* name;
        std::vector<double> middles;
        double own, p;
        bool found;
        double want;
    };
    const Row rows[] = {
        {"free", {0.3, 0.7}, 0.3, 0.45, true, 0.45},
        {"above the middle", {0.3, 0.7}, 0.3, 0.7, true, 0.69},
        {"below the middle", {0.2, 0.7}, 0.7, 0.2, true, 0.21},
        {"its own key is free", {0.5}, 0.5, 0.5, true, 0.5},
        // Keys at 0.50 and 0.51 sent the old search back and forth for ever.
        {"between two keys", {0.3, 0.5, 0.51}, 0.3, 0.51, true, 0.52},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Bar b(r.middles);
        double out = -1;
        EXPECT_EQ(ColorPointManip::freeSlidePosition(*b.tool->getFillContext(), r.own, r.p, out), r.found);
        EXPECT_NEAR(out, r.want, 1e-12);
    }
    // Every place taken: the chip stays, nothing loops.
    std::vector<double> all;
    for (int i = 1; i < 100; ++i)
        all.push_back(i / 100.0);
    Bar full(all);
    double out = -1;
    EXPECT_FALSE(ColorPointManip::freeSlidePosition(*full.tool->getFillContext(), 2.0, 0.5, out));
}

TEST(ColorChipSlide, DraggingAMiddleChipMovesItsKeyAlongTheLine)
{
    Bar b({0.4, 0.7});
    ColorPointManip* chip = b.chips()[1];
    ASSERT_EQ(chip->getPosition(), 0.4);
    krUI::MouseEvent press = Bar::mouse(Bar::at(16, 0), 1, 1, 0);
    chip->manipEvent(b.call, press, krLinear::AffineMatrix(1.0));
    // Onto the key at 0.7 (x 28, above the line): it stops at 0.69.
    krUI::MouseEvent drag = Bar::mouse(Bar::at(28, 3), 0, 1, 0);
    chip->manipEvent(b.call, drag, krLinear::AffineMatrix(1.0));
    EXPECT_NEAR(chip->getPosition(), 0.69, 1e-9);
    krUI::MouseEvent release = Bar::mouse(Bar::at(28, 3), 1, 0, 0);
    chip->manipEvent(b.call, release, krLinear::AffineMatrix(1.0));
    EXPECT_EQ(b.lastStep(), "ChangeColorPosition");
    const std::vector<double> keys = b.keys();
    ASSERT_EQ(keys.size(), 4u);
    EXPECT_NEAR(keys[1], 0.69, 1e-9);
    EXPECT_EQ(keys[2], 0.7);
}

// The end margin is 2 world units along the line; in parameter units it
// covered the whole of a line on [0, 1].
TEST(ColorBar, AClickOnTheBarAddsAKeyOfTheGradientsOwnColourAwayFromItsEnds)
{
    Bar b(std::vector<double>{});
    ASSERT_EQ(b.keys(), (std::vector<double>{0, 1}));
    const PaintColor before = b.tool->getFillContext()->getColor(0.5);
    krUI::MouseEvent nearEnd = Bar::mouse(Bar::at(1, 0), 1, 1, 0);
    b.bar->manipEvent(b.call, nearEnd, krLinear::AffineMatrix(1.0));
    EXPECT_EQ(b.keys(), (std::vector<double>{0, 1}));
    krUI::MouseEvent middle = Bar::mouse(Bar::at(20, 0), 1, 1, 0);
    b.bar->manipEvent(b.call, middle, krLinear::AffineMatrix(1.0));
    ASSERT_EQ(b.keys(), (std::vector<double>{0, 0.5, 1}));
    const PaintColor after = b.tool->getFillContext()->getColor(0.5);
    EXPECT_NEAR(after.r, before.r, 1e-6);
    EXPECT_NEAR(after.b, before.b, 1e-6);
    // The new chip takes the drag and is the selected one.
    ASSERT_EQ(b.bar->getChips().size(), 3u);
    ColorPointManip* made = b.bar->getChips().back().get();
    EXPECT_TRUE(made->isSelected());
    EXPECT_TRUE(made->isMoving());
}
