// What travels with every input event and update call into the curve
// model's display side, and the mix-in of every drawable entity: its
// picking handler, its shader and its exclusion from bounding boxes.
#pragma once

#include "Base/Linear/LinearFwd.h"
#include "Kernel/DataModel/EntityOccurrence.h"
#include "Kernel/Support/ReferenceCount.h"
#include "curvewright_export.h"

namespace krOS {
class DebugChannel;
}
namespace krGeom {
class Camera;
}
namespace krUI {
class PositionEvent;
}
namespace epKernel {
class OccurrenceRoot;
}

namespace epCommonModel {

class InferenceEngine;
class IntersectionTest;
class IntersectionDispatch;
class IntersectionHandler;
class World;
class Shader;
class CommonModelDocument;

// The refresh traces of the display code; off until the host enables it.
CURVEWRIGHT_API krOS::DebugChannel& debugRefresh();

// Made by the host's view for one event or update call; nothing here owns
// the four pointers.
class CURVEWRIGHT_API CallInfo {
public:
    CallInfo() = default;
    CallInfo(const CallInfo&) = default;
    CallInfo& operator=(const CallInfo&) = default;
    virtual ~CallInfo();

    virtual epKernel::OccurrenceRoot* getOccurrenceRoot() = 0;
    virtual krGeom::Camera& getCamera() = 0;
    virtual const krGeom::Camera& getCamera() const = 0;
    // The view's own context; nothing in the curve model asks for it.
    virtual void* getHostView() = 0;
    // The event's position in the camera's viewport coordinates.
    virtual void getEventPosition(krLinear::Point2& out, krUI::PositionEvent* event) = 0;
    virtual void setCurrentColor(const krLinear::Tuple4& color);

    // The view's document as a curve-model document: empty without a
    // document, a null entity for a document of another kind.
    epKernel::EntityOccurrence<CommonModelDocument> getCommonModelDocument() const;

    // The reference accessors are for calls where the member is set.
    World& world() const { return *m_world; }
    World* worldPointer() const { return m_world; }
    void setWorld(World* world) { m_world = world; }
    IntersectionTest* intersectionTest() const { return m_intersectionTest; }
    void setIntersectionTest(IntersectionTest* test) { m_intersectionTest = test; }
    IntersectionDispatch& intersectionDispatch() const { return *m_intersectionDispatch; }
    IntersectionDispatch* intersectionDispatchPointer() const { return m_intersectionDispatch; }
    void setIntersectionDispatch(IntersectionDispatch* dispatch) { m_intersectionDispatch = dispatch; }
    InferenceEngine& getInferenceEngine() const { return *m_inferenceEngine; }
    InferenceEngine* inferenceEnginePointer() const { return m_inferenceEngine; }

protected:
    void setInferenceEngine(InferenceEngine* engine) { m_inferenceEngine = engine; }

private:
    InferenceEngine* m_inferenceEngine = nullptr;
    IntersectionTest* m_intersectionTest = nullptr;
    IntersectionDispatch* m_intersectionDispatch = nullptr;
    World* m_world = nullptr;
};

// The handler is followed, not counted: its destruction clears it here.
class CURVEWRIGHT_API IDrawable {
public:
    IDrawable();
    IDrawable(const IDrawable& other);
    IDrawable& operator=(const IDrawable& other);
    virtual ~IDrawable();

    virtual Shader* getShader() const = 0;
    virtual bool isBoundingBoxExcluded() const = 0;

    IntersectionHandler* handler() const;
    void handler(IntersectionHandler* handler);

private:
    epSupport::WeakReference<IntersectionHandler> m_handler;
};

}  // namespace epCommonModel
