// Picking: one hit of a view's hit test, the hit test with its enable
// stack and the filter that lets clicks fall through transparent texels,
// and the delivery of events to hit handlers that are not manipulators.
#pragma once

#include "Base/Linear/Point.h"
#include "Base/Utility/List.h"
#include "Base/Utility/Signal.h"
#include "Base/Utility/Vector.h"
#include "Kernel/Support/ReferenceCount.h"
#include "curvewright_export.h"

namespace krUI {
class Event;
}

namespace epCommonModel {

class CallInfo;
class DrawItem;
class IDrawable;
class IntersectionHandler;
class World;

class CURVEWRIGHT_API Intersection {
public:
    // Only mesh faces carry texture coordinates.
    enum PrimitiveType : int32_t { eNoPrimitive = 0, ePoint = 1, eLine = 2, eMeshFace = 3 };

    Intersection();
    Intersection(const Intersection& other);
    Intersection& operator=(const Intersection& other);
    ~Intersection();

    const krLinear::Point& position() const { return m_position; }
    void position(const krLinear::Point& p) { m_position = p; }
    float distance() const { return m_distance; }
    void distance(float d) { m_distance = d; }
    PrimitiveType primitive() const { return m_primitive; }
    void primitive(PrimitiveType type, int index, float edgeParam, float v);
    int primitiveIndex() const { return m_primitiveIndex; }
    float edgeParam() const { return m_edgeParam; }
    void meshUV(krLinear::Point2& uv) const;
    DrawItem* drawItem() const { return m_drawItem.get(); }
    void drawItem(DrawItem* item);
    IntersectionHandler* handler() const { return m_handler.get(); }
    void handler(IntersectionHandler* handler);
    // The drawable shown by the hit item's scene leaf, or null.
    IDrawable* drawable() const;

private:
    krLinear::Point m_position{0.0, 0.0, 0.0};
    float m_distance = 0.0f;
    PrimitiveType m_primitive = eNoPrimitive;
    int m_primitiveIndex = 0;
    float m_edgeParam = 0.0f;
    float m_v = 0.0f;
    epSupport::WeakReference<DrawItem> m_drawItem;
    epSupport::WeakReference<IntersectionHandler> m_handler;
};

// The host implements the test against its view's draw items.
class CURVEWRIGHT_API IntersectionTest {
public:
    IntersectionTest();
    IntersectionTest(const IntersectionTest& other);
    IntersectionTest& operator=(const IntersectionTest& other);
    virtual ~IntersectionTest();

    void setWorld(World* world) { m_world = world; }
    Intersection* withHandler() const { return m_withHandler; }

    bool enabled() const { return m_enable.back(); }
    void pushEnable(bool on);
    // The bottom entry stays.
    void popEnable();
    void resetEnable();
    int enableDepth() const { return m_enable.size(); }

    // Dead items' hits are dropped first.
    Intersection* nearestResult();
    kr::list<Intersection>& resultsNearToFar();
    const krLinear::Point2& eventPosition() const { return m_eventPosition; }

    // Tests one event: results describe its position afterwards.
    void event(CallInfo& call, krUI::Event& event);

    virtual void clearResults() = 0;
    // Fills the results nearest first.
    virtual void intersect(CallInfo& call, const krLinear::Point2& position) = 0;

protected:
    World* world() const { return m_world; }
    kr::list<Intersection>& results() { return m_results; }
    void setWithHandler(Intersection* hit) { m_withHandler = hit; }

private:
    void alphaTest();

    kr::list<Intersection> m_results;
    World* m_world = nullptr;
    Intersection* m_withHandler = nullptr;
    krLinear::Point2 m_eventPosition{0.0, 0.0};
    kr::vector<bool> m_enable;
};

class CURVEWRIGHT_API IntersectionDispatch : public krRTB::SignalClient {
public:
    IntersectionDispatch();
    IntersectionDispatch(const IntersectionDispatch&) = delete;
    IntersectionDispatch& operator=(const IntersectionDispatch&) = delete;
    virtual ~IntersectionDispatch();

    void dispatch(bool on) { m_enabled = on; }
    bool event(CallInfo& call, krUI::Event& event);
    void focus(IntersectionHandler* handler);
    IntersectionHandler* focus() const { return m_focus.get(); }

    krRTB::SignalArg<IntersectionHandler*> focusGained;
    krRTB::SignalArg<IntersectionHandler*> focusLost;

private:
    bool dispatchEvent(CallInfo& call, krUI::Event& event);

    epSupport::WeakReference<IntersectionHandler> m_focus;
    bool m_enabled = false;
};

}  // namespace epCommonModel
