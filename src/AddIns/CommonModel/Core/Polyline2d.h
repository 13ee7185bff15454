// The stored 2D polyline that carries a KCurve's tessellation: the
// resampled stroke its operator reads and keeps in step with the curve.
// Its vertices are not written; a polyline read from a file is re-derived
// from its KCurve operator.
#pragma once

#include "AddIns/CommonModel/Core/Geometry.h"
#include "Base/Linear/Point.h"
#include "Base/Linear/Range.h"
#include "Base/Utility/Map.h"
#include "Base/Utility/Vector.h"
#include "GeometryDefinitions/Polyline.h"
#include "curvewright_export.h"

namespace epDC {
class DCGroup;
}

namespace epCommonModel {

class NurbsCurve;

// What a polyline reads back from the KCurve operator it feeds, to
// re-derive its vertices.
class CURVEWRIGHT_API KCurveTessellationSource {
public:
    virtual void getNurbsCurves(kr::vector<NurbsCurve*>& curves) const = 0;
    // Pin index to pin point, ordered by index.
    virtual void getPins(kr::map<int, Point3d*>& pins) const = 0;
    // Takes a tessellation whose count differs from the pins' span.
    virtual bool updateTessAndPins(const kr::vector<krLinear::Point2>& points) = 0;
    // The polyline was made again from the first curve (on reading): the
    // curve is what those vertices fit to, not a fit of them made afresh.
    virtual void tessellationDerived() {}

protected:
    virtual ~KCurveTessellationSource() = default;
};

class CURVEWRIGHT_API Polyline2d : public Geometry {
public:
    class Polyline2dTxnState;

    static bool registerType(epKernel::AddIn* addIn);
    static const epKernel::EntityType& type();
    const epKernel::EntityType& getType() const override;
    static kr::Reference<Polyline2d> create(epKernel::Group* group, int flags);
    static kr::Reference<Polyline2d> create(const kr::vector<krLinear::Point2>& points, epKernel::Group* group,
                                            int flags);
    static kr::Reference<epKernel::Entity> createEntity(epKernel::Group* group, int flags);
    kr::Reference<epKernel::Entity> clone(epKernel::CloneContext& context) override;

    // Re-derives every polyline of the group read from a file, once and
    // outside undo; the reader calls it when the group's graph is whole.
    // The number re-derived.
    static int rederiveAfterRead(epDC::DCGroup* group);
    // Makes every polyline of the group again from its curve, as reading
    // the group from a file does (a file keeps the curves, not the points
    // they were fitted to), outside undo. The number made again.
    static int rederiveAll(epDC::DCGroup* group);

    bool isInitialized() const { return m_initialized || m_geometry.getNumVertices() > 0; }
    const krGeom::Polyline2d& getGeom() const { return m_geometry; }
    // Undoable; undo and redo report the shape again.
    void replaceGeom(const kr::vector<krLinear::Point2>& points);

    int getNumVertices() const;
    void getVertex(int i, krLinear::Point2& p) const;
    void getVertices(kr::vector<krLinear::Point2>& points) const;
    // The unit direction through vertex i; (1, 0) where it has none.
    void getVertexDirection(int i, krLinear::Point2& point, krLinear::Vector2Flt& dir) const;
    // Ties go to the lower index.
    int closestVertex(const krLinear::Point2& p) const;
    // Walks from `start` and stops once it has come within `threshold` of p
    // and left again.
    int closestVertex(const krLinear::Point2& p, int start, bool forward, double threshold) const;
    krLinear::Range2d getBoundingBox() const;
    // Equal parameter steps, same count and ends.
    void quasilize();

    int getDim() const override { return 2; }
    bool supportsMirror() const override { return false; }
    void mirror(const krLinear::Plane&) override {}
    bool supportsTransform() const override { return false; }
    void transform(const krLinear::AffineMatrix&) override {}
    void migrate(int storedRevision) override;

    Polyline2d();
    explicit Polyline2d(const kr::vector<krLinear::Point2>& points);
    explicit Polyline2d(epKernel::IPFContext& context);

protected:
    ~Polyline2d() override;
    void txnDestroy() override;
    void txnModify() override;
    void deepCopy(epKernel::CloneContext& context) override;

private:
    friend struct Polyline2dAccess;
    // The lazy re-derivation, for polylines created empty.
    void syncToKCurve() const;
    // Steps shared by both paths; recording is off while they run.
    bool rederive();
    void _io_setGeom(const krGeom::Polyline2d& geometry);
    static void tessCurve(const NurbsCurve* curve, kr::vector<krLinear::Point2>& points, int n);

    krGeom::Polyline2d m_geometry;
    bool m_initialized = false;
    // Read from a file and not yet re-derived: left to rederiveAfterRead.
    bool m_awaitsRead = false;
};

}  // namespace epCommonModel
