// Drawable entities of the curve model: the geometry base with its display
// flags and shader, the stored 3D point and the abstract curve.
#pragma once

#include "AddIns/CommonModel/Core/Drawable.h"
#include "AddIns/CommonModel/Core/ModelEntity.h"
#include "AddIns/CommonModel/Display/Shader.h"
#include "Base/Linear/Point.h"
#include "Base/Utility/Signal.h"
#include "curvewright_export.h"

#include "Base/Linear/LinearFwd.h"
namespace epKernel {
class Group;
}

namespace epCommonModel {

class ParametricDomain;

// Base of the drawable entities. Its three flags are both undoable and stored, so a further flag
// of that sort needs a place in take, swapWith, registerType and deepCopy; leaving out one loses
// it in undo, the file or copies. The shader is left out of the first three on purpose of its role
// as display data, and is copied by value in deepCopy.
class CURVEWRIGHT_API Geometry : public ModelEntity, public IDrawable {
public:
    // Saved flags for one transaction step. Swapping lets the same state serve both directions: if
    // it holds pierce = false and the entity has true, one swap puts false into the entity and
    // keeps true here, and a second swap brings true back.
    class CURVEWRIGHT_API GeometryTxnState : public CMTxnState<GeometryTxnState, Geometry, ModelEntityTxnState> {
    public:
        void take(const Geometry& g)
        {
            m_pierce = g.m_pierce;
            m_coincident = g.m_coincident;
            m_boundingBoxExcluded = g.m_boundingBoxExcluded;
        }
        void swapWith(Geometry& g)
        {
            std::swap(m_pierce, g.m_pierce);
            std::swap(m_coincident, g.m_coincident);
            std::swap(m_boundingBoxExcluded, g.m_boundingBoxExcluded);
        }

    protected:
        // The constructor is protected, and create comes from this base template, which therefore
        // needs access.
        friend class CMTxnState<GeometryTxnState, Geometry, ModelEntityTxnState>;
        GeometryTxnState() = default;
        ~GeometryTxnState() override = default;

    private:
        bool m_pierce = false;
        bool m_coincident = false;
        bool m_boundingBoxExcluded = false;
    };

    static bool registerType(epKernel::AddIn* addIn);
    static const epKernel::EntityType& type();
    const epKernel::EntityType& getType() const override;
    // Abstract: no copy.
    kr::Reference<epKernel::Entity> clone(epKernel::CloneContext& context) override;

    virtual int getDim() const = 0;
    // Callers ask this before mirror: a class that cannot be mirrored must still define the pure
    // virtual mirror, and the answer here is what tells them apart. The transform pair works the
    // same way.
    virtual bool supportsMirror() const { return false; }
    virtual void mirror(const krLinear::Plane& plane) = 0;
    virtual bool supportsTransform() const { return false; }
    virtual void transform(const krLinear::AffineMatrix& m) = 0;

    bool isPierce() const { return m_pierce; }
    void setPierce(bool on);
    bool isCoincidentWithActivePlane() const { return m_coincident; }
    void setCoincidentWithActivePlane(bool on);
    bool isBoundingBoxExcluded() const override { return m_boundingBoxExcluded; }
    void setBoundingBoxExcluded(bool on);
    Shader* getShader() const override { return m_shader.get(); }

protected:
    Geometry();
    explicit Geometry(epKernel::IPFContext& context);
    ~Geometry() override;
    void deepCopy(epKernel::CloneContext& context) override;
    // Outside undo and the file; no modification is reported.
    void setShader(Shader* shader);
    // Full: a modification through the group; else only the signal.
    virtual void onShaderChanged(bool full);

private:
    friend struct GeometryAccess;
    bool m_pierce = false;
    bool m_coincident = false;
    // Replace it through setShader only; a direct assignment would leave m_shaderConnection tied
    // to the previous shader.
    kr::Reference<Shader> m_shader;
    bool m_boundingBoxExcluded = false;
    // Made by the current shader's changed signal, and null while there is no shader.
    krRTB::Connection* m_shaderConnection = nullptr;
};

// A stored point that starts with a shader of its own from whichever constructor made it. Value
// changes belong in setPoint, which handles recording, the modification and the point signal
// together; mirror and transform both end there.
class CURVEWRIGHT_API Point3d : public Geometry {
public:
    class Point3dTxnState;

    static bool registerType(epKernel::AddIn* addIn);
    static const epKernel::EntityType& type();
    const epKernel::EntityType& getType() const override;
    static kr::Reference<Point3d> create(epKernel::Group* group, int flags);
    static kr::Reference<Point3d> create(const krLinear::Point& p, epKernel::Group* group, int flags);
    static kr::Reference<epKernel::Entity> createEntity(epKernel::Group* group, int flags);
    static Point3d* getAsPoint3d(epKernel::Entity* entity);
    kr::Reference<epKernel::Entity> clone(epKernel::CloneContext& context) override;
    void dotLabel(krString::CString& label) const override;

    // Returns a reference to the member, so a caller that needs the old position must copy it
    // before setPoint. An override changes what callers see here, but mirror and transform still
    // start from m_point.
    virtual const krLinear::Point& evalPoint() const { return m_point; }
    void setPoint(const krLinear::Point& p);
    // Fired by `setPoint`, not by undo or redo.
    krRTB::SignalVoid& getPointSignal() { return m_pointSignal; }

    int getDim() const override { return 3; }
    bool supportsMirror() const override { return true; }
    void mirror(const krLinear::Plane& plane) override;
    bool supportsTransform() const override { return true; }
    void transform(const krLinear::AffineMatrix& m) override;

    Point3d();
    explicit Point3d(const krLinear::Point& p);
    explicit Point3d(epKernel::IPFContext& context);

protected:
    ~Point3d() override;
    void txnModify() override;
    void deepCopy(epKernel::CloneContext& context) override;

private:
    friend struct GeometryAccess;
    // Its offset is registered with the file schema, and Point3dTxnState saves it for undo.
    krLinear::Point m_point{0.0, 0.0, 0.0};
    krRTB::SignalVoid m_pointSignal;
};

// Abstract curve: it adds questions about domain, position and planarity but no data, which is why
// the geometry's transaction state is enough.
class CURVEWRIGHT_API Curve : public Geometry {
public:
    using CurveTxnState = GeometryTxnState;

    static bool registerType(epKernel::AddIn* addIn);
    static const epKernel::EntityType& type();
    const epKernel::EntityType& getType() const override;
    kr::Reference<epKernel::Entity> clone(epKernel::CloneContext& context) override;

    virtual void getDomain(ParametricDomain& domain) const = 0;
    // Not const, unlike the queries around it, so an implementation may update the curve while
    // evaluating, and a const curve cannot be evaluated.
    virtual bool evalPoint(double t, krLinear::Point& p) = 0;
    // The plane is an output here, whereas isOnPlane tests against a plane the caller supplies.
    virtual bool isPlanar(krLinear::Plane& plane, double tolerance) const = 0;
    virtual bool isOnPlane(const krLinear::Plane& plane, double tolerance) const = 0;
    virtual bool isIncident(const krLinear::Point& p, double tolerance) const = 0;

protected:
    Curve();
    explicit Curve(epKernel::IPFContext& context);
    ~Curve() override;
};

}  // namespace epCommonModel
