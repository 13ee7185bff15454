// A linear gradient from (0, 0) to (40, 0) on a paint layer with keys at
// 0, 0.4 and 1 (red, green, blue), and its colour bar under a holder that
// stands for the fill manipulator, with a call looking down at one pixel
// per unit.
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AddIns/CommonModel/Display/Manipulator.h"
#include "AddIns/Illustration/GraphOperators/FillInfo.h"
#include "AddIns/Illustration/Manipulators/ColorBarManipulator.h"
#include "AddIns/Illustration/Manipulators/ColorPointManip.h"
#include "AddIns/Illustration/Tools/FillToolContext.h"
#include "AddIns/Illustration/Tools/FillWarpToolContext.h"
#include "ManipTestUtil.h"
#include "../../Tools/tests/FillToolsTestUtil.h"

namespace chiptest {

struct Types {
    Types() { filltest::fillTypes(); }
};

// A linear gradient from (0, 0) to (40, 0) with keys at 0, 0.4 and 1, and a
// colour bar under a holder that stands for the fill manipulator.
struct Bar : Types, tooltest::Page {
    using ColorBarManipulator = epIllustration::ColorBarManipulator;
    using ColorPointManip = epIllustration::ColorPointManip;
    using FillInfo = epIllustration::FillInfo;
    using FillToolContext = epIllustration::FillToolContext;
    using FillWarpToolContext = epIllustration::FillWarpToolContext;
    using Point2 = krLinear::Point2;
    kr::Reference<FillWarpToolContext> tool = FillWarpToolContext::create(nullptr);
    kr::Reference<epCommonModel::Manipulator> holder{new epCommonModel::Manipulator()};
    kr::Reference<ColorBarManipulator> bar{new ColorBarManipulator()};
    maniptest::Call call;
    explicit Bar(std::vector<double> middles = {0.4})
    {
        call.root = view.get();
        epKernel::Instance* layer = paint(root);
        tool->initialize(item(layer));
        tool->getFillContext()->setFloodFillType(FillInfo::eFillLinear);
        EXPECT_TRUE(tool->start(view.get()));
        FillToolContext* fill = tool->getFillContext();
        fill->changeColor(0, PaintColor(1.0f, 0.0f, 0.0f, 1.0f));
        fill->changeColor(1, PaintColor(0.0f, 0.0f, 1.0f, 1.0f));
        for (double m : middles)
            fill->addColor(m, PaintColor(0.0f, 1.0f, 0.0f, 1.0f));
        tool->setEnable(true);
        holder->addChild(kr::Reference<epKernel::ManipulatorBase>(bar.get()));
        bar->setContext(tool.get());
        holder->start(view.get());
        fill->setStartPoint(Point2(0, 0));
        fill->setEndPoint(Point2(40, 0));
        // Rebuilding the quad replaces the centre line's spline.
        tool->resetCornersBasedOnStartEndPoints();
    }
    ~Bar()
    {
        holder->end(view.get());
        if (tool->isActive())
            tool->end(true, true, false);
    }
    // An update pass over the bar and its chips.
    void update()
    {
        epCommonModel::UpdateContext u(call);
        holder->update(u);
    }
    std::vector<ColorPointManip*> chips() const
    {
        std::vector<ColorPointManip*> out;
        for (int i = 0; i < holder->getNumChildren(); ++i)
            if (auto* c = dynamic_cast<ColorPointManip*>(holder->getChild(i)))
                out.push_back(c);
        return out;
    }
    std::vector<double> keys() const
    {
        std::vector<double> out;
        const FillInfo* info = tool->getFillContext()->getFillInfo();
        for (int i = 0; info && i < info->getColorSequenceSize(); ++i)
            out.push_back(info->getColorSequenceIndex(i).position);
        return out;
    }
    std::string lastStep() const
    {
        const epKernel::Transaction* t = tool->getLastTransaction();
        const char* name = t ? t->getName().str().asUTF8() : nullptr;
        return name ? name : "";
    }
    // The world's (x, y) as the call's viewport sees it.
    static krLinear::Point2 at(double x, double y) { return krLinear::Point2(x + 100, y + 50); }
    static krUI::MouseEvent mouse(krLinear::Point2 p, int newButton, int buttons, int modifiers)
    {
        return krUI::MouseEvent(p, p, p, newButton, buttons, 1, modifiers);
    }
};

}  // namespace chiptest
