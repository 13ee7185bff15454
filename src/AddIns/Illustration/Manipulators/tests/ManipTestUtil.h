// A transform tool started on a page with a point it moves, its
// manipulator, a call whose camera looks down on the canvas at one pixel
// per canvas unit, and mouse events.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "AddIns/CommonModel/Core/Drawable.h"
#include "AddIns/CommonModel/Core/Geometry.h"
#include "AddIns/CommonModel/Display/tests/DisplayTestUtil.h"
#include "AddIns/Illustration/Manipulators/TransformManip.h"
#include "AddIns/Illustration/Tools/TransformContext.h"
#include "GeometryDefinitions/Camera.h"
#include "GeometryDefinitions/EyeSpaceFrustum.h"
#include "GeometryDefinitions/Viewport.h"
#include "Kernel/Transactions/Transactions.h"
#include "inputkinds/InputEvents.h"
#include "../../Tools/tests/ToolsTestUtil.h"

namespace maniptest {

// Looking down on the canvas, one viewport unit per canvas unit, drawing
// into a world that logs what its items report.
class Call : public epCommonModel::CallInfo {
public:
    krGeom::Camera camera;
    epKernel::OccurrenceRoot* root = nullptr;
    epCommonModel::WorldRefresh refresh{nullptr};
    epCommonModel::test::RecordingWorld world{refresh};
    Call()
    {
        setWorld(&world);
        camera.setWorldToEye(krLinear::Point(0, 0, 0), krLinear::Point(0, 0, 10), krLinear::Normal(0, 1, 0));
        krGeom::EyeSpaceFrustum frustum;
        frustum.setOrthographic(true);
        frustum.setFrame(krLinear::Tuple2(-100, -50), krLinear::Tuple2(100, 50));
        camera.setFrustum(frustum);
        krGeom::Viewport viewport;
        viewport.setSize(200, 100);
        camera.setViewport(viewport);
    }
    epKernel::OccurrenceRoot* getOccurrenceRoot() override { return root; }
    krGeom::Camera& getCamera() override { return camera; }
    const krGeom::Camera& getCamera() const override { return camera; }
    void* getHostView() override { return nullptr; }
    void getEventPosition(krLinear::Point2& out, krUI::PositionEvent*) override { out.set(0.0, 0.0); }
};

inline krUI::MouseEvent press(double x, double y) { return krUI::MouseEvent({x, y}, {x, y}, {x, y}, 1, 1, 1, 0); }
inline krUI::MouseEvent drag(double x, double y) { return krUI::MouseEvent({x, y}, {x, y}, {x, y}, 0, 1, 1, 0); }
inline krUI::MouseEvent release(double x, double y) { return krUI::MouseEvent({x, y}, {x, y}, {x, y}, 1, 0, 1, 0); }

struct States {
    std::vector<std::pair<int, int>> seen;
    void on(int a, int b) { seen.emplace_back(a, b); }
};

// A transform tool started on a page, with a point it moves and the
// manipulator bound to it.
struct Rig : tooltest::Page {
    kr::Reference<epIllustration::TransformContext> tool = epIllustration::TransformContext::create(nullptr);
    kr::Reference<epIllustration::TransformManip> manip{
        new epIllustration::TransformManip(krLinear::Vector(1, 0, 0), krLinear::Vector(0, 1, 0))};
    epCommonModel::Point3d* point = nullptr;
    Call call;
    explicit Rig(int scaleKinds = epIllustration::TransformContext::eScaleRatio)
    {
        call.root = view.get();
        epKernel::Instance* layer = paint(root);
        EXPECT_TRUE(tool->start(view.get()));
        epKernel::Transaction* t = start("point");
        point = epCommonModel::Point3d::create(krLinear::Point(2, 3, 0), Page::item(layer), 6).get();
        tool->registerGeometry(point);
        end(t);
        tool->setScaleManipType(epIllustration::TransformContext::EScaleManipType(scaleKinds));
        manip->setContext(tool.get());
        manip->start(view.get());
    }
    ~Rig()
    {
        manip->end(view.get());
        tool->end(true, true, false);
    }
    std::string lastStep()
    {
        const epKernel::Transaction* t = tool->getLastTransaction();
        const char* name = t ? t->getName().str().asUTF8() : nullptr;
        return name ? name : "";
    }
    // An update pass tells the handles the view's zoom.
    void update()
    {
        epCommonModel::UpdateContext u(call);
        for (int i = 0; i < manip->getNumChildren(); ++i)
            if (auto* h = dynamic_cast<epCommonModel::Manipulator*>(manip->getChild(i)))
                h->handleUpdate(u);
    }

    template <class Handle>
    std::vector<Handle*> handles()
    {
        std::vector<Handle*> out;
        for (int i = 0; i < manip->getNumChildren(); ++i)
            if (auto* h = dynamic_cast<Handle*>(manip->getChild(i)))
                out.push_back(h);
        return out;
    }
};

}  // namespace maniptest
