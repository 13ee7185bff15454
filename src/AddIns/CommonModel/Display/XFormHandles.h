// The three-dimensional move, turn and scale handles. Each draws its
// handles through child manipulators on a world- or object-space frame at
// 60 pixels to the unit, mirrored so that every handle faces the viewer,
// and drives one transformer through a behaviour per gesture. The turn and
// scale handles can have their pivot frame moved with a temporary move
// handle.
#pragma once

#include <cstdint>

#include "AddIns/CommonModel/Core/Transformer.h"
#include "AddIns/CommonModel/Display/HandleSignals.h"
#include "AddIns/CommonModel/Display/Manipulator.h"
#include "AddIns/CommonModel/Display/XFormBehaviours.h"
#include "Base/Linear/Line.h"
#include "Base/Linear/Matrix.h"
#include "Base/Utility/Color.h"
#include "Base/Utility/Map.h"
#include "Base/Utility/Relocatable.h"
#include "Base/Utility/Vector.h"
#include "curvewright_export.h"

namespace krGeom {
class Camera;
class CompactMesh;
}  // namespace krGeom

namespace epCommonModel {

// One draw item of a handle with its placement in the handle's space.
struct XFormChildItem {
    // Made by createDrawItems on the child's first update and kept from then on.
    kr::Reference<DrawItem> item;
    // Applied before the child's placement, so it is given in the coordinates of a part that
    // points along +X.
    krLinear::AffineMatrix local{1.0};
};

}  // namespace epCommonModel

KR_DECLARE_RELOCATABLE(epCommonModel::XFormChildItem);

namespace epCommonModel {

// One pickable part of a handle. It does not know its own type or meaning: the parent keeps the
// type, fills the items and reacts to the two signals.
class CURVEWRIGHT_API XFormChildManip : public Manipulator {
public:
    using Item = XFormChildItem;

    XFormChildManip();

    void setColorScheme(const krUtil::Color8& normal, const krUtil::Color8& active, const krUtil::Color8& passive);
    const ColorDefn& colorScheme() const { return m_scheme; }
    // Takes effect once, on the first call with a positive count.
    void createDrawItems(UpdateContext& context, int count, bool visible);
    kr::vector<Item>& items() { return m_items; }
    const kr::vector<Item>& items() const { return m_items; }
    // Returned for writing; setChildPlacement fills it and placeItems reads it for each item.
    krLinear::AffineMatrix& placement() { return m_placement; }

    bool manipEvent(CallInfo& call, krUI::MouseEvent& event, const krLinear::AffineMatrix& m) override;
    void handleUpdate(UpdateContext& context) override;

    // The last argument is the answer: a listener sets it to true to have manipEvent report the
    // event as consumed.
    Signal5Args<XFormChildManip&, CallInfo&, krUI::MouseEvent&, const krLinear::AffineMatrix&, bool&>
        manipEventSignal;
    krRTB::Signal2Args<XFormChildManip&, UpdateContext&> updateSignal;

protected:
    ~XFormChildManip() override;
    void handleVisibilityChange() override;

private:
    // Being empty is also the mark of a child that has not been updated yet, on which its
    // placement is then set.
    kr::vector<Item> m_items;
    krLinear::AffineMatrix m_placement{1.0};
    ColorDefn m_scheme;
};

// The part shared by the three handles: the two frames, the shown axes, the transformer and the
// children by type. A concrete handle creates the children and supplies the two handlers they are
// connected to.
class CURVEWRIGHT_API XFormBaseManip : public Manipulator {
public:
    using Axis = int32_t;              // 0 X, 1 Y, 2 Z
    using CoordinateSystem = int32_t;  // 0 world, else object

    void setWorldSpaceFrame(const krLinear::AffineMatrix& m);
    const krLinear::AffineMatrix& getWorldSpaceFrame() const { return m_worldFrame; }
    void setObjectSpaceFrame(const krLinear::AffineMatrix& m);
    const krLinear::AffineMatrix& getObjectSpaceFrame() const { return m_objectFrame; }
    void setCoordinateSystem(CoordinateSystem cs);
    CoordinateSystem getCoordinateSystem() const { return m_coordinateSystem; }
    const krLinear::AffineMatrix& getCurrentFrame() const;
    // Writes the frame that getCurrentFrame reads; the frame of the other coordinate system stays
    // as it was.
    void setCurrentFrame(const krLinear::AffineMatrix& m);
    // Only the axes 0, 1 and 2: others are refused (false, nothing stored).
    void setShowAxis(Axis axis, bool show);
    bool showAxis(Axis axis) const;
    void setCoordinateSystemToggle(bool show);
    bool showCoordinateSystemToggle() const { return m_toggleShown; }
    kr::Reference<Transformer> getTransformer() const { return m_transformer; }
    krLinear::Point getCurrentOrigin() const;
    bool getManipLocation(krLinear::Point& out) const override;
    // Null when no child has the type.
    XFormChildManip* childOfType(int type) const;
    // Counts typed children only, so it is 0 while a temporary move handle stands in, although
    // that handle is a child too.
    int numChildManips() const { return m_childrenByType.size(); }

    virtual void onChildManipEvent(XFormChildManip& child, CallInfo& call, krUI::MouseEvent& event,
                                   const krLinear::AffineMatrix& m, bool& consumed) = 0;
    virtual void onChildHandleUpdate(XFormChildManip& child, UpdateContext& context) = 0;

protected:
    // A null transformer is replaced with a new one, so getTransformer gives an object from the
    // start.
    XFormBaseManip(CallInfo& call, kr::Reference<Transformer> transformer);
    ~XFormBaseManip() override;

    // Whether the frame's axis points away from the viewer; false for an
    // axis outside 0..2.
    bool isAxisReversed(CallInfo& call, int axis) const;
    // Besides the frame, this puts in a mirror for each axis that points away from the viewer.
    void preMultCurrentFrame(krLinear::AffineMatrix& m, const CallInfo& call) const;
    // The pointer returned is not an owning one, and it ceases to be usable once the child is
    // removed.
    XFormChildManip* createChild(int type, bool pickable);
    int childType(const XFormChildManip& child) const;
    void clearChildMaps();
    // The common tail of an update: every item on the frame at the scale.
    void placeItems(XFormChildManip& child, UpdateContext& context);
    // The child's placement, set when its items are made.
    static void setChildPlacement(XFormChildManip& child, int type);
    bool isChildMap(const XFormChildManip* child) const;
    krString::CString childName(const XFormChildManip& child, const char* const names[8]) const;
    // Through the current origin along the frame's axis, made unit.
    krLinear::Line axisLine(int axis) const;
    // Children 0 to 6 by the shown axes and the running gesture (-1 none).
    bool isAxisVisible(int type) const;
    bool isChildVisible(const XFormChildManip* child, int activeType) const;
    void resetVisibility(int activeType);

private:
    void onCameraModified(krGeom::Camera* camera);

    // Keyed by address, so an entry must not outlive its child.
    kr::map<const XFormChildManip*, int> m_childTypes;
    kr::map<int, XFormChildManip*> m_childrenByType;
    kr::Reference<Transformer> m_transformer;
    // Both frames are kept at once, and m_coordinateSystem decides which is drawn and dragged.
    krLinear::AffineMatrix m_worldFrame{1.0};
    bool m_shownAxes[3] = {true, true, true};
    CoordinateSystem m_coordinateSystem = 0;
    krLinear::AffineMatrix m_objectFrame{1.0};
    bool m_toggleShown = true;
    // Used for the change signal alone; drawing and hit tests take the camera from the CallInfo
    // they are given.
    krGeom::Camera* m_camera = nullptr;
    krRTB::Connection* m_cameraConnection = nullptr;
};

// Moves along an axis or in a plane and takes its own frame along with the drag. It also serves as
// the temporary pivot handle of the other two.
class CURVEWRIGHT_API TranslateManip : public XFormBaseManip {
public:
    TranslateManip(CallInfo& call, kr::Reference<Transformer> transformer);

    bool manipEvent(CallInfo& call, krUI::MouseEvent& event, const krLinear::AffineMatrix& m) override;
    void handleUpdate(UpdateContext& context) override;
    void onChildManipEvent(XFormChildManip& child, CallInfo& call, krUI::MouseEvent& event,
                           const krLinear::AffineMatrix& m, bool& consumed) override;
    void onChildHandleUpdate(XFormChildManip& child, UpdateContext& context) override;
    krString::CString getChildName(XFormChildManip& child) const;
    int activeChildType() const { return m_activeChildType; }
    bool isChildVisible(XFormChildManip* child) const;

    // Sent for a double click on the centre while no gesture runs. A pivot move is ended by it.
    krRTB::SignalArg<TranslateManip&> centerDoubleClickSignal;

protected:
    ~TranslateManip() override;

private:
    krLinear::Plane getAxisPlane(int type) const;

    // The current frame at the last press; a drag is computed from it anew at each step.
    krLinear::AffineMatrix m_startFrame{1.0};
    // Null between gestures, and the handlers test exactly that to tell whether one is running.
    kr::Reference<XFormManipBehaviour> m_behaviour;
    int m_activeChildType = -1;
};

// Adds the pivot move: the parts are swapped for a TranslateManip, and its world frame is taken
// over when it ends.
class CURVEWRIGHT_API AdjustablePivotManip : public XFormBaseManip {
public:
    // Called at construction and again after each pivot move. It must enter its children through
    // createChild, or the handlers will not know them.
    virtual void createChildren() = 0;
    // The stand-in move handle while the pivot frame is being moved.
    TranslateManip* pivotManip() const;

protected:
    AdjustablePivotManip(CallInfo& call, kr::Reference<Transformer> transformer);
    ~AdjustablePivotManip() override;
    // Destroys the present children, so a handler that calls it must not use its child afterwards.
    void startPivotInteraction(CallInfo& call);

private:
    void endPivotInteraction(TranslateManip& pivot);
    void destroyChildren();
};

// Turns about a frame axis. During a gesture the arcs, rods and centre give way to one ring that
// shows the angle turned.
class CURVEWRIGHT_API RotateManip : public AdjustablePivotManip {
public:
    RotateManip(CallInfo& call, kr::Reference<Transformer> transformer, bool accumulative);

    void createChildren() override;
    bool manipEvent(CallInfo& call, krUI::MouseEvent& event, const krLinear::AffineMatrix& m) override;
    // Empty because visibility changes only at the start and end of a gesture here, not on each
    // update.
    void handleUpdate(UpdateContext&) override {}
    void onChildManipEvent(XFormChildManip& child, CallInfo& call, krUI::MouseEvent& event,
                           const krLinear::AffineMatrix& m, bool& consumed) override;
    void onChildHandleUpdate(XFormChildManip& child, UpdateContext& context) override;
    krString::CString getChildName(XFormChildManip& child) const;
    double arcOffset() const { return m_arcOffset; }
    krGeom::CompactMesh* ring() const { return m_ring.get(); }

protected:
    ~RotateManip() override;

private:
    krLinear::Plane getArcPlane(CallInfo& call, int type) const;
    krLinear::Normal getFirstAxis(CallInfo& call, int type) const;
    void computeArcOffset(CallInfo& call, krUI::MouseEvent& event, int type);
    void setInteractionVisibility();
    // Hides the base method of the same name that takes an active type; the shown axes are not
    // consulted.
    void resetVisibility();
    void resetInteractionArc(CallInfo& call);

    kr::Reference<XFormManipBehaviour> m_behaviour;
    // Owned by this handle because its shape is rewritten with the angle during a gesture.
    kr::Reference<krGeom::CompactMesh> m_ring;
    int m_activeArcType = -1;
    // Angle in radians from the plane's first axis to the point pressed. It is kept after the
    // gesture until the next press on an arc.
    double m_arcOffset = 0.0;
    bool m_accumulative;
};

// Scales along an axis, in a plane or, from the centre, as a whole. The frame stays fixed while
// the transformer changes.
class CURVEWRIGHT_API ScaleManip : public AdjustablePivotManip {
public:
    ScaleManip(CallInfo& call, kr::Reference<Transformer> transformer);

    void createChildren() override;
    bool manipEvent(CallInfo& call, krUI::MouseEvent& event, const krLinear::AffineMatrix& m) override;
    void handleUpdate(UpdateContext& context) override;
    void onChildManipEvent(XFormChildManip& child, CallInfo& call, krUI::MouseEvent& event,
                           const krLinear::AffineMatrix& m, bool& consumed) override;
    void onChildHandleUpdate(XFormChildManip& child, UpdateContext& context) override;
    krString::CString getChildName(XFormChildManip& child) const;
    bool isChildVisible(XFormChildManip* child) const;

protected:
    ~ScaleManip() override;

private:
    // For types 3 to 5. The two axes keep the frame's scale and are made unit by the caller.
    void getAxisPlane(int type, krLinear::Vector& a, krLinear::Vector& b) const;
    bool isDisplayedFlipped(const krLinear::Normal& n, const CallInfo& call) const;

    kr::Reference<XFormManipBehaviour> m_behaviour;
    // Set to -1 outside a gesture; otherwise the type whose related parts stay visible.
    int m_activeChildType = -1;
};

}  // namespace epCommonModel
