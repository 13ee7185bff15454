// The stored NURBS surface: one compact surface held by value, replaced
// whole with undo, moved by transforms and reflections.
#pragma once

#include <cstdint>

#include "AddIns/CommonModel/Core/Surfaces.h"
#include "NurbsKernel/Classes/nuxCompactSurface.h"
#include "curvewright_export.h"

namespace epCommonModel {

class CURVEWRIGHT_API NurbsSurface : public BoundedSurface {
public:
    class NurbsSurfaceTxnState;

    static bool registerType(epKernel::AddIn* addIn);
    static const epKernel::EntityType& type();
    const epKernel::EntityType& getType() const override;
    static kr::Reference<NurbsSurface> create(epKernel::Group* group, int flags);
    static kr::Reference<NurbsSurface> create(const krNUX::nuxCompactSurface& surface, epKernel::Group* group,
                                              int flags);
    static kr::Reference<epKernel::Entity> createEntity(epKernel::Group* group, int flags);
    kr::Reference<epKernel::Entity> clone(epKernel::CloneContext& context) override;

    const krNUX::nuxCompactSurface& getSurface() const { return m_surface; }
    void replaceSurface(const krNUX::nuxCompactSurface& surface);
    // Given by code or read from a file.
    bool isSurfaceSet() const;

    int getDim() const override { return 3; }
    void getUDomain(ParametricDomain& domain) const override;
    void getVDomain(ParametricDomain& domain) const override;
    void evalPoint(double u, double v, krLinear::Point& p) const override;
    bool supportsMirror() const override { return true; }
    void mirror(const krLinear::Plane& plane) override;
    bool supportsTransform() const override { return true; }
    void transform(const krLinear::AffineMatrix& m) override;

    NurbsSurface();
    explicit NurbsSurface(const krNUX::nuxCompactSurface& surface);
    explicit NurbsSurface(epKernel::IPFContext& context);

protected:
    ~NurbsSurface() override;
    void txnModify() override;
    void deepCopy(epKernel::CloneContext& context) override;

private:
    friend struct NurbsSurfaceAccess;
    krNUX::nuxCompactSurface m_surface;
    bool m_set = false;
    // Counts replacements, so that undo reports only a real exchange.
    uint64_t m_replacements = 0;
    // Set by undo and redo of a replacement for the next txnModify.
    bool m_shapeRestored = false;
};

}  // namespace epCommonModel
