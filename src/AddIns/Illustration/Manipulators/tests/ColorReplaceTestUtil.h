// A paint layer's colour-replace effect edited through its tool and the
// colour-replace widget started over it, with a call looking down on the
// canvas at one unit per pixel, and the view point of a canvas point.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "AddIns/CommonModel/Display/ManipulatorSupport.h"
#include "AddIns/Illustration/Manipulators/ColorReplaceManip.h"
#include "AddIns/Illustration/Tools/EffectContexts.h"
#include "AddIns/Illustration/VectorContent/tests/VectorContentTestUtil.h"
#include "UICommands/UIFunctions.h"
#include "AddIns/Illustration/Manipulators/tests/ManipTestUtil.h"

namespace crtest {

using namespace epIllustration;
using krLinear::Point2;

// Keeps the side carried by each signal in arrival order, 0 for the source and 1 for the target,
// so a test can check both how many signals came and whose they were.
struct Params : krRTB::SignalClient {
    std::vector<int> sides;
    void on(int side) { sides.push_back(side); }
};

struct ReplaceRig : tooltest::Page {
    epKernel::Instance* layer = nullptr;
    kr::Reference<ColorReplaceContext> context;
    kr::Reference<ColorReplaceManip> widget{new ColorReplaceManip()};
    maniptest::Call call;
    Params params;
    explicit ReplaceRig(int mode = 1, bool enabled = true)
    {
        vctest::offscreenApp();
        call.root = view.get();
        layer = paint(root);
        context = ColorReplaceContext::create(Page::item(layer), false, nullptr);
        EXPECT_TRUE(context->start(view.get()));
        context->setEnabled(enabled);
        context->setColorReplaceMode(mode);
        // Connected after the enabled flag and the mode are set, so anything those two calls
        // signal stays out of params.sides.
        context->paramChangedSignal.connect(&params, &Params::on);
        widget->setContext(context.get());
        widget->start(view.get());
        update();
    }
    ~ReplaceRig()
    {
        // The widget ends first because it was started over the context, which must still be there
        // for it.
        widget->end(view.get());
        context->end(true, true, false);
    }
    void update()
    {
        epCommonModel::UpdateContext u(call);
        widget->handleUpdate(u);
        for (int i = 0; i < widget->getNumChildren(); ++i)
            if (auto* h = dynamic_cast<epCommonModel::Manipulator*>(widget->getChild(i)))
                h->handleUpdate(u);
    }
    // The result keeps child order, and tests index into it: among the dots, even entries belong
    // to the target wheel and odd ones to the source wheel.
    template <class Part>
    std::vector<Part*> parts()
    {
        std::vector<Part*> out;
        for (int i = 0; i < widget->getNumChildren(); ++i)
            if (auto* h = dynamic_cast<Part*>(widget->getChild(i)))
                out.push_back(h);
        return out;
    }
    HueWheelManip* wheel(EColorReplaceSourceTarget side)
    {
        for (HueWheelManip* w : parts<HueWheelManip>())
            if (w->getSourceTarget() == side)
                return w;
        return nullptr;
    }
    // Takes away the world position of view point (0, 0). That inverts the camera only while it
    // looks straight down at one unit per pixel.
    Point2 viewAt(double x, double y)
    {
        const krLinear::Point o = epCommonModel::getWorldPosition(&call.camera, Point2(0, 0));
        return Point2(x - o[0], y - o[1]);
    }
    // Goes straight to one handle, with no hit test and no root. The event is a by-value copy, so
    // a temporary from maniptest can be passed.
    bool send(epCommonModel::Manipulator& h, krUI::MouseEvent e) { return h.manipEvent(call, e, krLinear::AffineMatrix(1.0)); }
    // Canvas point at a hue's wheel angle, 40 units out.
    Point2 atHue(double hue)
    {
        // Hue and wheel angle are not proportional (pi / 3 is about hue 34, not 60), so the angle
        // has to come from the widget's own mapping.
        const double a = krUI::getAngleFromHue(hue);
        return viewAt(40 * std::cos(a), 40 * std::sin(a));
    }
};

}  // namespace crtest
