// The transform tool's gizmo: a pivot, three axis arrows, three plane
// squares and three flip handles on the transform context's local frame,
// 60 pixels to a gizmo unit at every zoom. Drags translate the selection in
// steps of a tenth of a unit and carry the pivot along; flips reverse one
// axis of the frame. Geometries the context reports as violating their
// constraints are painted red until the next update.
#pragma once

#include <cstdint>
#include <memory>

#include "AddIns/CommonModel/Display/Manipulator.h"
#include "Base/Linear/Line.h"
#include "Base/Linear/Matrix.h"
#include "Base/Linear/Point.h"
#include "Base/Utility/Color.h"
#include "Base/Utility/ReferenceCount.h"
#include "Base/Utility/Vector.h"
#include "curvewright_export.h"

namespace krGeom {
class Camera;
class CompactMesh;
class MeshSilhouette;
}  // namespace krGeom
namespace epKernel {
class Entity;
}

namespace epCommonModel {

class TransformContext;

// Colours interpolated between stops along a mesh's x coordinate.
class CURVEWRIGHT_API ColorMap {
public:
    struct Stop {
        double x;
        krUtil::Color8 color;
    };
    ColorMap() = default;
    void addStop(double x, const krUtil::Color8& color);
    const kr::vector<Stop>& stops() const { return m_stops; }
    // The first or last stop's colour beyond them.
    krUtil::Color8 colorAt(double x) const;

private:
    kr::vector<Stop> m_stops;
};

class CURVEWRIGHT_API TransformManipResources {
public:
    // 0, 1, 2: the X, Y, Z colours; other axes leave the colour as it is.
    static void getAxisConeColor(int axis, krUtil::Color8& color);
    static void constructOctahedron(float size, krGeom::CompactMesh& mesh, bool wire);
    // The two outer edges of the unit square about the origin.
    static void constructPlaneBorder(krGeom::CompactMesh& mesh);
    // The shared maps and render infos, built from the first mesh given.
    static void setAxisColorMap(kr::Reference<krGeom::CompactMesh> mesh);
    static void setFlipColorMap(kr::Reference<krGeom::CompactMesh> mesh);
    static kr::Reference<krGeom::CompactMesh> getSilhouette(krGeom::MeshSilhouette& extractor,
                                                            const krGeom::Camera& camera,
                                                            const krLinear::AffineMatrix& meshToWorld);
};

class TransformChildManip;

class CURVEWRIGHT_API TransformManip : public Manipulator {
public:
    // 0 pivot, 1-3 axis X Y Z, 4-6 plane XY XZ YZ, 13-15 flip X Y Z.
    using ChildManipType = int32_t;

    explicit TransformManip(TransformContext* context);

    TransformContext* getContext() const { return m_context; }
    void scale(double factor) { m_size *= factor; }
    // The world length of one gizmo unit at the pivot.
    double getScale(const krGeom::Camera& camera) const;
    TransformChildManip* getChildByType(ChildManipType type);

    void start(epKernel::OccurrenceRoot* root) override;
    void end(epKernel::OccurrenceRoot* root) override;
    void handleUpdate(UpdateContext& context) override;
    void onContextModified(TransformContext* context, int32_t reason);
    void applyShader(epKernel::Entity* entity);
    void revertShader(epKernel::Entity* entity);

protected:
    ~TransformManip() override;

private:
    TransformContext* m_context;
    bool m_contextTransformed = false;
    kr::vector<epKernel::Entity*> m_violating;
    double m_size = 60.0;
    krRTB::Connection* m_connection = nullptr;
};

class CURVEWRIGHT_API TransformChildManip : public Manipulator {
public:
    TransformChildManip(TransformManip* parent, TransformManip::ChildManipType type);
    TransformManip* getParent() const { return m_parent; }
    TransformManip::ChildManipType getType() const { return m_type; }
    bool isDragging() const { return m_dragging; }
    // The draw items in the order the child makes them.
    const kr::vector<kr::Reference<DrawItem>>& items() const { return m_items; }

protected:
    ~TransformChildManip() override;
    TransformContext* context() const { return m_parent->getContext(); }
    // Copies the frame, takes the pointer ray and the view direction into it.
    bool beginDrag(CallInfo& call, krUI::MouseEvent& event);
    krLinear::Line frameRay(CallInfo& call, krUI::MouseEvent& event) const;
    // After the context took the step v: the pivot follows through the frame.
    void movePivot(const krLinear::Vector& v);
    // Translates the selection from the last point to p, the pivot along.
    void stepTo(const krLinear::Point& p);
    // Placement, then the child's rotation, then the gizmo scale and frame.
    krLinear::AffineMatrix toWorld(CallInfo& call, const krLinear::AffineMatrix& placement) const;
    // Visible while the manipulator is and no other child drags.
    bool dragVisible() const;
    // Every item shown or hidden by dragVisible; its answer.
    bool showItems();
    void placeAll(const krLinear::AffineMatrix& m);
    void endDrag();
    kr::Reference<DrawItem> item(CallInfo& call, bool pickable, DrawItem::Effect effect, DrawItem::Slab slab);

    TransformManip* m_parent;
    TransformManip::ChildManipType m_type;
    bool m_dragging = false;
    krLinear::Point m_last{0.0, 0.0, 0.0};
    krLinear::AffineMatrix m_frame{1.0};
    krLinear::Vector m_viewDirection{0.0, 0.0, -1.0};
    krLinear::AffineMatrix m_rotation{1.0};
    kr::vector<kr::Reference<DrawItem>> m_items;
};

class CURVEWRIGHT_API PivotManip : public TransformChildManip {
public:
    explicit PivotManip(TransformManip* parent);
    bool manipEvent(CallInfo& call, krUI::MouseEvent& event, const krLinear::AffineMatrix& m) override;
    void handleUpdate(UpdateContext& context) override;
    void setColor();

protected:
    ~PivotManip() override;

private:
    int m_lastMode = -1;
    krLinear::Plane m_plane;
};

// Shared by the axis arrows and the flip handles: a rod and its outline.
class CURVEWRIGHT_API AxisRodManip : public TransformChildManip {
public:
    int axis() const { return m_axis; }

protected:
    AxisRodManip(TransformManip* parent, TransformManip::ChildManipType type, int axis);
    ~AxisRodManip() override;
    void onCameraModified(krGeom::Camera* camera);
    void updateAxisSilhouette(krGeom::Camera* camera);
    void onContextModified(TransformContext* context, int32_t reason);
    // Makes the rod and its outline on the first update, then places them.
    void updateRod(UpdateContext& context, bool flip);

    int m_axis;
    krLinear::AffineMatrix m_rodPlacement{1.0};
    std::unique_ptr<krGeom::MeshSilhouette> m_silhouette;
    bool m_silhouetteStale = true;
    int32_t m_staleReasons = 2;
    krGeom::Camera* m_camera = nullptr;
    krRTB::Connection* m_cameraConnection = nullptr;
    krRTB::Connection* m_contextConnection = nullptr;
    CallInfo* m_call = nullptr;
};

class CURVEWRIGHT_API TranslateOnAxisManip : public AxisRodManip {
public:
    TranslateOnAxisManip(TransformManip* parent, int axis);
    krLinear::Line getAxis() const;
    bool manipEvent(CallInfo& call, krUI::MouseEvent& event, const krLinear::AffineMatrix& m) override;
    void handleUpdate(UpdateContext& context) override;
    void setColor();

protected:
    ~TranslateOnAxisManip() override;

private:
    // The hit of the ray on the plane through the axis facing the viewer,
    // on the axis.
    bool axisPoint(const krLinear::Line& ray, krLinear::Point& out) const;
    krLinear::AffineMatrix m_headPlacement{1.0};
};

class CURVEWRIGHT_API TranslateOnPlaneManip : public TransformChildManip {
public:
    TranslateOnPlaneManip(TransformManip* parent, int plane);
    void getAxes(krLinear::Normal& a, krLinear::Normal& b) const;
    krLinear::Normal getNormal() const;
    bool manipEvent(CallInfo& call, krUI::MouseEvent& event, const krLinear::AffineMatrix& m) override;
    void handleUpdate(UpdateContext& context) override;
    void setColor();

protected:
    ~TranslateOnPlaneManip() override;

private:
    int m_plane;
    krLinear::AffineMatrix m_squarePlacement{1.0};
};

class CURVEWRIGHT_API FlipManip : public AxisRodManip {
public:
    FlipManip(TransformManip* parent, int axis);
    bool manipEvent(CallInfo& call, krUI::MouseEvent& event, const krLinear::AffineMatrix& m) override;
    void handleUpdate(UpdateContext& context) override;
    void setColor();

protected:
    ~FlipManip() override;
};

}  // namespace epCommonModel
