// The base of every on-canvas handle: the kernel's manipulator tree, the
// picking and event sides, routing of events along the active chain,
// interactions, state colours from the UI resources, the update pass and
// the draw items through which a handle is seen and picked.
#pragma once

#include "AddIns/CommonModel/Display/DrawItem.h"
#include "AddIns/CommonModel/Display/EventHandler.h"
#include "Base/Linear/Matrix.h"
#include "Base/Utility/Color.h"
#include "Base/Utility/List.h"
#include "Base/Utility/Signal.h"
#include "Base/Utility/String.h"
#include "Kernel/Support/ReferenceCount.h"
#include "Kernel/Transactions/Manipulator.h"
#include "curvewright_export.h"

namespace krGeom {
class Camera;
}
namespace krUI {
class Cursor;
}
namespace epSupport {
class ResourceNode;
}

namespace epCommonModel {

class CallInfo;
class Manipulator;
class RootManipulator;

// The colours of the three draw states of a manipulator.
class CURVEWRIGHT_API ColorDefn {
public:
    ColorDefn() = default;
    // "manip-normal", "manip-active" and "manip-passive" of the node or its
    // ancestors; a missing one stays opaque black.
    void setStandard(epSupport::ResourceNode* node);

    bool valid = false;
    krUtil::Color8 normal{0, 0, 0, 255};
    krUtil::Color8 active{0, 0, 0, 255};
    krUtil::Color8 passive{0, 0, 0, 255};
};

// One update pass: the call it serves and the colours of the subtree.
class CURVEWRIGHT_API UpdateContext {
public:
    explicit UpdateContext(CallInfo& call) : m_call(&call) {}
    UpdateContext(const UpdateContext&) = default;
    UpdateContext& operator=(const UpdateContext&) = default;

    CallInfo& callInfo() const { return *m_call; }
    // Only the first valid colours count: the manipulator nearest the root
    // that has them colours its subtree.
    void set(const ColorDefn& colors);
    const ColorDefn& colors() const { return m_colors; }
    bool color(const Manipulator* manipulator, krUtil::Color8& out) const;
    DrawItem::EState getDrawItemState(const Manipulator* manipulator) const;

private:
    CallInfo* m_call;
    ColorDefn m_colors;
};

class CURVEWRIGHT_API Manipulator : public epKernel::ManipulatorBase, public IntersectionHandler {
public:
    Manipulator();

    void reset() override;

    virtual bool oldStyle() const { return false; }
    virtual bool suppressIntersectionTest();
    virtual void receiveAllEvents(bool on);
    virtual bool getManipLocation(krLinear::Point& out) const;
    virtual krUI::Cursor* manipCursorQuery(CallInfo& call, krUI::PositionEvent* event);
    virtual bool manipEvent(CallInfo& call, krUI::KeyEvent& event);
    // The pen as the first mouse button, to the mouse form.
    virtual bool manipEvent(CallInfo& call, krUI::TabletEvent& event, const krLinear::AffineMatrix& m);
    virtual bool manipEvent(CallInfo& call, krUI::MouseEvent& event, const krLinear::AffineMatrix& m);
    virtual krUI::Cursor* onCursorQuery(CallInfo& call);
    virtual void handleUpdate(UpdateContext& context);
    virtual void handleInteraction(bool on);
    virtual void accumulateTransform(krLinear::AffineMatrix& m);

    bool event(CallInfo& call, krUI::TabletEvent& event) override;
    bool event(CallInfo& call, krUI::WheelEvent& event) override;
    bool event(CallInfo& call, krUI::MouseEvent& event) override;
    bool event(CallInfo& call, krUI::KeyEvent& event) override;

    bool isRoutedThroughRoot() const override { return true; }

    // The top of the tree when it is a root manipulator.
    Manipulator* getRootManip();
    Manipulator* getChildManip(int index);
    void setStandardColorResources(const krString::CString& groupPath);
    const ColorDefn& getStandardColors() const { return m_colors; }
    void update(UpdateContext& context);
    bool isReceivingEvents() const { return m_receivingEvents; }
    bool getReceiveAllEvents() const { return m_receiveAllEvents; }
    void setIgnoreDoubleClick(bool on) { m_ignoreDoubleClick = on; }
    bool getIgnoreDoubleClick() const { return m_ignoreDoubleClick; }
    // Starts an interaction without a press on this manipulator.
    void activateManip();

protected:
    ~Manipulator() override;

    void handleVisibilityChange() override;
    void childAdded(epKernel::ManipulatorBase* child) override;
    void childRemoved(epKernel::ManipulatorBase* child) override;
    // The registration list is the root's.
    virtual void setReceiveAllEvents(Manipulator* manipulator, bool on);

    void setReceivingEvents(bool on);
    kr::Reference<DrawItem> createAffordance(CallInfo& call, bool pickable, DrawItem::Effect effect,
                                             DrawItem::Slab slab);
    void accumulateTransform(CallInfo& call, krLinear::AffineMatrix& m);
    // Valid only while the call camera is set.
    double scaleAtPoint(const krLinear::Point& p, double size) const;
    double scaleAtPoint(CallInfo& call, const krLinear::Point& p, double size);
    double pixelScaleAtPoint(const krLinear::Point& p, double size) const;
    double pixelScaleAtPoint(CallInfo& call, const krLinear::Point& p, double size);
    static void processAllEventManips(Manipulator* root, Manipulator* subtree, bool on);
    const kr::list<epSupport::WeakReference<DrawItem>>& affordances() const { return m_affordances; }

private:
    friend class RootManipulator;
    template <class E>
    static bool route(Manipulator& n, CallInfo& call, E& event, const krLinear::AffineMatrix& m);
    bool isDlbClkEvent(krUI::MouseEvent& event);

    ColorDefn m_colors;
    // Entries stay when their items go; they turn null.
    kr::list<epSupport::WeakReference<DrawItem>> m_affordances;
    bool m_receivingEvents = false;
    bool m_receiveAllEvents = false;
    bool m_inDoubleClick = false;
    bool m_ignoreDoubleClick = true;
    const krGeom::Camera* m_callCamera = nullptr;
};

// Keeps one manipulator placed relative to another and to the camera.
class CURVEWRIGHT_API ManipFollower : public epSupport::ReferenceCount, public krRTB::SignalClient {
public:
    enum Reason : int32_t { eFollowModified = 1, eFollowRemoved = 2, eCameraModified = 3 };

    explicit ManipFollower(Manipulator* owner);

    void follow(CallInfo& call, Manipulator* followed);
    void removeFollow();
    const Manipulator* followManip() const { return m_followed; }
    const krGeom::Camera* camera() const { return m_camera; }

    krRTB::Signal2Args<epKernel::ManipulatorBase*, Reason> followChanged;

protected:
    ~ManipFollower() override;

private:
    void onFollowModified(epKernel::ManipulatorBase* manipulator);
    void onFollowRemoved(epKernel::ManipulatorBase* manipulator);
    void onCameraModified(krGeom::Camera* camera);
    void disconnectAll();

    Manipulator* m_owner;
    // Watched: the followed manipulator may go first.
    epSupport::WeakReference<Manipulator> m_followed;
    krRTB::Connection* m_modifiedConnection = nullptr;
    krRTB::Connection* m_removedConnection = nullptr;
    krRTB::Connection* m_cameraConnection = nullptr;
    krGeom::Camera* m_camera = nullptr;
};

}  // namespace epCommonModel
