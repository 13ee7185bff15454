// Two-parameter geometry: the surface base, its bounded level, the abstract
// parametric plane, and work planes (a base and an offset plane with
// optional u and v directions in the graph).
#pragma once

#include "AddIns/CommonModel/Core/Geometry.h"
#include "Base/Linear/Line.h"
#include "Base/Utility/Signal.h"
#include "Base/Utility/Vector.h"
#include "curvewright_export.h"

namespace krGeom {
class CompactMesh;
}
namespace epKernel {
struct LineDrawData;
}

namespace epCommonModel {

class Direction3d;
class ParametricDomain;

// Adds no fields to Geometry, so its transaction state is just another name for the one of
// Geometry.
class CURVEWRIGHT_API Surface : public Geometry {
public:
    using SurfaceTxnState = GeometryTxnState;

    static bool registerType(epKernel::AddIn* addIn);
    static const epKernel::EntityType& type();
    const epKernel::EntityType& getType() const override;
    // Returns a null reference, since an abstract level cannot make a copy of itself. A concrete
    // surface has to override this, or callers of clone get nothing.
    kr::Reference<epKernel::Entity> clone(epKernel::CloneContext&) override { return kr::Reference<epKernel::Entity>(); }

    virtual void getUDomain(ParametricDomain& domain) const = 0;
    virtual void getVDomain(ParametricDomain& domain) const = 0;
    virtual void evalPoint(double u, double v, krLinear::Point& p) const = 0;

protected:
    Surface();
    explicit Surface(epKernel::IPFContext& context);
    ~Surface() override;
};

// Adds no fields and no new virtual functions; it is a separate level in the type hierarchy that
// can be tested for and registered on its own.
class CURVEWRIGHT_API BoundedSurface : public Surface {
public:
    using BoundedSurfaceTxnState = SurfaceTxnState;

    static bool registerType(epKernel::AddIn* addIn);
    static const epKernel::EntityType& type();
    const epKernel::EntityType& getType() const override;
    kr::Reference<epKernel::Entity> clone(epKernel::CloneContext&) override { return kr::Reference<epKernel::Entity>(); }

protected:
    BoundedSurface();
    explicit BoundedSurface(epKernel::IPFContext& context);
    ~BoundedSurface() override;
};

// Holds the parametric plane and the edits on it, and leaves extent, centroid and display data to
// derived classes. Changes to the private m_plane by derived classes have to go through setPlane,
// which records them.
class CURVEWRIGHT_API Plane : public Surface {
public:
    class PlaneTxnState;

    static bool registerType(epKernel::AddIn* addIn);
    static const epKernel::EntityType& type();
    const epKernel::EntityType& getType() const override;
    kr::Reference<epKernel::Entity> clone(epKernel::CloneContext&) override { return kr::Reference<epKernel::Entity>(); }

    // A reference to the live field: it shows later edits and must not outlive the entity.
    const krLinear::ParamPlane& getPlane() const { return m_plane; }
    void setPlane(const krLinear::ParamPlane& plane);
    // The projection of p and its plane parameters.
    krLinear::Point project(const krLinear::Point& p, double& u, double& v) const;

    int getDim() const override { return 3; }
    bool supportsMirror() const override { return true; }
    void mirror(const krLinear::Plane& plane) override;
    bool supportsTransform() const override { return true; }
    void transform(const krLinear::AffineMatrix& m) override;

    virtual bool isBounded() const = 0;
    // This and the next two are not const, so a derived class may compute the result on demand and
    // keep it.
    virtual krLinear::Point evalCentroid() = 0;
    virtual const krGeom::CompactMesh* getTessellation() = 0;
    // Returned by reference, so the derived class must hold the vector in a place that outlives
    // the call.
    virtual const kr::vector<epKernel::LineDrawData>& getEdges() = 0;

protected:
    // The x-y plane through the origin.
    Plane();
    explicit Plane(const krLinear::ParamPlane& plane);
    explicit Plane(epKernel::IPFContext& context);
    ~Plane() override;
    void txnModify() override;
    void deepCopy(epKernel::CloneContext& context) override;
    // After `setPlane` changed the plane.
    virtual void onPlaneChanged() {}

private:
    friend struct SurfaceAccess;
    krLinear::ParamPlane m_plane;
};

// The plane before a change; derived planes add their own members.
class CURVEWRIGHT_API Plane::PlaneTxnState : public CMTxnState<Plane::PlaneTxnState, Plane, Surface::SurfaceTxnState> {
public:
    void take(const Plane& p) { m_plane = p.m_plane; }
    // Exchanges the live and the saved plane, so the same state serves undo and then redo. The
    // entity is announced after the swap, and not at all when both planes are equal.
    void swapWith(Plane& p)
    {
        const bool changed = p.m_plane != m_plane;
        std::swap(p.m_plane, m_plane);
        if (changed)
            p.txnModify();
    }

protected:
    // The constructor is protected, so the base template needs friendship to create the state.
    friend class CMTxnState<Plane::PlaneTxnState, Plane, Surface::SurfaceTxnState>;
    PlaneTxnState() = default;
    ~PlaneTxnState() override = default;

private:
    krLinear::ParamPlane m_plane;
};

// Keeps two independent planes that start out equal. Unlike the state of Plane, its transaction
// state is defined in the source file, so other files cannot extend it.
class CURVEWRIGHT_API WorkPlane : public ModelEntity {
public:
    class WorkPlaneTxnState;

    static const krString::ConstantCString& s_roleUDir;
    static const krString::ConstantCString& s_roleVDir;

    static bool registerType(epKernel::AddIn* addIn);
    static const epKernel::EntityType& type();
    const epKernel::EntityType& getType() const override;
    // Work geometry; the group is not asked whether it takes the type.
    static kr::Reference<WorkPlane> create(epKernel::Group* group, int flags);
    static kr::Reference<WorkPlane> create(const krLinear::Point& point, const krLinear::Normal& normal,
                                           epKernel::Group* group, int flags);
    static kr::Reference<epKernel::Entity> createEntity(epKernel::Group* group, int flags);
    kr::Reference<epKernel::Entity> clone(epKernel::CloneContext& context) override;

    // Both planes are returned by value, so a caller's copy does not follow later edits.
    krLinear::Plane getBasePlane() const { return m_basePlane; }
    krLinear::Plane getOffsetPlane() const { return m_offsetPlane; }
    // The point and normal come from the offset plane, not the base plane. After setBasePlane
    // alone, both still report the old values.
    krLinear::Point getOffsetPoint() const { return m_offsetPlane.point; }
    krLinear::Normal getNormal() const { return m_offsetPlane.normal; }
    void setBasePlane(const krLinear::Plane& plane);
    void setOffsetPlane(const krLinear::Plane& plane);
    // Fired by `setOffsetPlane`, not by undo or redo.
    krRTB::SignalVoid& getOffsetPlaneSignal() { return m_offsetSignal; }

    // Null when the work plane is not in a DCGroup or has no direction for the role; callers must
    // handle both.
    epKernel::Entity* getUDirection() const;
    epKernel::Entity* getVDirection() const;
    // Replaces an earlier direction for the same role. False when there is no DCGroup to hold the
    // edge, so the work plane has to be added to its group first.
    bool setUDirection(Direction3d* direction);
    bool setVDirection(Direction3d* direction);

    WorkPlane();
    WorkPlane(const krLinear::Point& point, const krLinear::Normal& normal);
    explicit WorkPlane(epKernel::IPFContext& context);

protected:
    ~WorkPlane() override;
    void txnModify() override;
    void deepCopy(epKernel::CloneContext& context) override;

private:
    friend struct SurfaceAccess;
    // For constructors: overwrites both planes without recording the change.
    void init(const krLinear::Plane& plane);
    epKernel::Entity* direction(const krString::ConstantCString& role) const;
    bool setDirection(const krString::ConstantCString& role, Direction3d* direction);

    krLinear::Plane m_basePlane;
    krLinear::Plane m_offsetPlane;
    // Belongs to this object and is not copied by deepCopy, so listeners on the source have to
    // connect to the copy themselves.
    krRTB::SignalVoid m_offsetSignal;
};

}  // namespace epCommonModel
