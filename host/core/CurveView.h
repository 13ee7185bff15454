// What a host view gives the curve model: the call context of each event,
// a hit test on the view's draw items (lines within a few pixels, faces
// with their texture coordinates), an inference engine that infers
// nothing, and per occurrence root the scene view, world and root
// manipulator of the curve model.
#pragma once

#include <memory>

#include "AddIns/CommonModel/Core/Drawable.h"
#include "AddIns/CommonModel/Display/Intersection.h"
#include "AddIns/CommonModel/Display/ManipulatorSupport.h"
#include "AddIns/CommonModel/Display/RootManipulator.h"
#include "CurveWorld.h"
#include "GeometryDefinitions/Camera.h"

namespace epCommonModel {
class DrawSceneView;
}
namespace epKernel {
class OccurrenceRoot;
}

namespace krHost {

class ViewCamera;

// The curve model's camera of a host view: the 2D camera at the view's
// scale and centre for its pane, so that picking and screen-sized handles
// see the canvas where the pane shows it.
void matchCurveCamera(const ViewCamera& view, krGeom::Camera& camera);

class CurveCallInfo : public epCommonModel::CallInfo {
public:
    CurveCallInfo(epKernel::OccurrenceRoot* root, krGeom::Camera& camera) : m_root(root), m_camera(&camera) {}

    epKernel::OccurrenceRoot* getOccurrenceRoot() override { return m_root; }
    krGeom::Camera& getCamera() override { return *m_camera; }
    const krGeom::Camera& getCamera() const override { return *m_camera; }
    void* getHostView() override { return nullptr; }
    // The pane's own position: its pixels are the camera's viewport.
    void getEventPosition(krLinear::Point2& out, krUI::PositionEvent* event) override;
    using epCommonModel::CallInfo::setInferenceEngine;

private:
    epKernel::OccurrenceRoot* m_root;
    krGeom::Camera* m_camera;
};

class CurveIntersectionTest : public epCommonModel::IntersectionTest {
public:
    explicit CurveIntersectionTest(const CurveWorld& world) : m_world(&world) {}

    // How near a line counts as on it, in pixels.
    double pickRadius = 4.0;

    void clearResults() override;
    // The front slab first, then the nearest; at equal distance a handle
    // before the drawing under it.
    void intersect(epCommonModel::CallInfo& call, const krLinear::Point2& position) override;

private:
    const CurveWorld* m_world;
};

// Infers nothing: the position of the event is the position to use.
class CurveInferenceEngine : public epCommonModel::InferenceEngine {
public:
    void clearState() override {}
    void clearCache() override {}
    void beginSession() override {}
    void endSession() override {}
    void setIdle(bool) override {}
    void setAltShiftDown(bool) override {}
    void addCandidate(const epKernel::EntityOccurrence<epKernel::Entity>&, bool) override {}
    void clearCandidates() override {}
    void setExcludedEntities(const kr::set<epCommonModel::NurbsCurve*>&) override {}
    void endInference() override {}
    void suspendInference() override {}
    void resumeInference() override {}
    void infer(epCommonModel::CallInfo* call, krUI::PositionEvent* event) override;
    const krLinear::Point& getInferredPosition() override { return m_position; }

private:
    krLinear::Point m_position{0.0, 0.0, 0.0};
};

// The curve model of one occurrence root: its "DrawItemGraph" scene view,
// the world over that view's refresh, the root manipulator installed on the
// occurrence root, the hit test, dispatch and inference engine.
class CurveModelView {
public:
    explicit CurveModelView(epKernel::OccurrenceRoot* root);
    ~CurveModelView();
    CurveModelView(const CurveModelView&) = delete;
    CurveModelView& operator=(const CurveModelView&) = delete;

    // A call context carrying this view's parts.
    void prepare(CurveCallInfo& call);
    // One input event of the pane: the hit test at its position, then the
    // root manipulator, then the handlers that are not manipulators. True
    // when one of them took it; otherwise it goes on to the running tool.
    bool route(CurveCallInfo& call, krUI::Event& event);

    epCommonModel::DrawSceneView& scene() const { return *m_scene; }
    CurveWorld& world() const { return *m_world; }
    epCommonModel::RootManipulator& rootManipulator() const { return *m_rootManip; }
    CurveIntersectionTest& test() const { return *m_test; }
    epCommonModel::IntersectionDispatch& dispatch() { return m_dispatch; }
    CurveInferenceEngine& engine() { return m_engine; }

private:
    epKernel::OccurrenceRoot* m_root;
    kr::Reference<epCommonModel::DrawSceneView> m_scene;
    std::unique_ptr<CurveWorld> m_world;
    kr::Reference<epCommonModel::RootManipulator> m_rootManip;
    std::unique_ptr<CurveIntersectionTest> m_test;
    epCommonModel::IntersectionDispatch m_dispatch;
    CurveInferenceEngine m_engine;
};

}  // namespace krHost
