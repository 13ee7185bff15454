// The process-wide cache of tessellations: per curve entity one result (and
// its line mesh) per distinct settings, per surface entity one mesh with the default
// settings; dropped when the entity's shape or value changes and
// forgotten when it is destroyed.
#pragma once

#include <list>
#include <memory>
#include <unordered_map>

#include "Base/Utility/ReferenceCount.h"
#include "Base/Utility/Signal.h"
#include "GeometryDefinitions/Polyline.h"
#include "Kernel/Support/ReferenceCount.h"
#include "curvewright_export.h"

namespace krTess {
class CurveData;
class TessellationProperties;
}  // namespace krTess

namespace epKernel {
class Entity;
class EntityModification;
}  // namespace epKernel

namespace krGeom {
class CompactMesh;
}

namespace epCommonModel {

class BoundedCurve;
class NurbsSurface;

class CURVEWRIGHT_API BoundedCurveTessellation : public epSupport::ReferenceCount {
public:
    explicit BoundedCurveTessellation(BoundedCurve* curve);

    // Null for a curve that is no valid NURBS curve, or when the
    // tessellation fails (tried again on the next request).
    const krTess::CurveData* getTessellation(krTess::TessellationProperties* settings);
    // The line mesh of that tessellation, made once for every item that
    // draws the whole curve; null where the tessellation is.
    kr::Reference<krGeom::CompactMesh> getMesh(krTess::TessellationProperties* settings);
    krGeom::Polyline* getPolyline(krTess::TessellationProperties* settings);
    void clear();
    int numRecords() const { return static_cast<int>(m_records.size()); }

protected:
    ~BoundedCurveTessellation() override;

private:
    struct Record {
        kr::Reference<krTess::TessellationProperties> settings;
        std::shared_ptr<krTess::CurveData> curveData;
        kr::Reference<krGeom::CompactMesh> mesh;
        kr::Reference<krGeom::Polyline> polyline;
    };
    // The record made for settings equivalent to these, appended when none.
    Record& getCurveData(krTess::TessellationProperties* settings);

    BoundedCurve* m_curve;
    std::list<Record> m_records;
};

class CURVEWRIGHT_API TessellationManager {
public:
    static TessellationManager& getInstance();
    virtual ~TessellationManager();
    TessellationManager(const TessellationManager&) = delete;
    TessellationManager& operator=(const TessellationManager&) = delete;

    // Adaptive meshing, chordal deviation 0.01, normal tolerance 2.
    krTess::TessellationProperties* getDefaultProperties();
    // Borrowed: valid until the curve changes shape or value or dies.
    const krTess::CurveData* getCurveTessellation(BoundedCurve* curve, krTess::TessellationProperties* settings);
    const krTess::CurveData* getCurveTessellation(BoundedCurve* curve);
    // The mesh of that tessellation, shared; never to be changed in place.
    kr::Reference<krGeom::CompactMesh> getCurveMesh(BoundedCurve* curve, krTess::TessellationProperties* settings);
    kr::Reference<krGeom::CompactMesh> getCurveMesh(BoundedCurve* curve);
    const krGeom::Polyline* getCurveTessPolyline(BoundedCurve* curve, krTess::TessellationProperties* settings);
    const krGeom::Polyline* getCurveTessPolyline(BoundedCurve* curve);

    // The cached entry of a curve, or null.
    BoundedCurveTessellation* findCurve(const BoundedCurve* curve) const;
    // Null for a failing or empty tessellation, which is tried again on the
    // next request.
    kr::Reference<krGeom::CompactMesh> getSurfaceTessellation(NurbsSurface* surface);
    bool hasSurface(const NurbsSurface* surface) const { return m_surfaces.count(surface) != 0; }

protected:
    TessellationManager();

private:
    struct Listener : krRTB::SignalClient {
        TessellationManager* owner = nullptr;
        void onModified(epKernel::EntityModification& m) { owner->entityModified(m); }
        void onDestroyed(const epSupport::ReferenceCount* object) { owner->entityDestroyed(object); }
    };

    kr::Reference<BoundedCurveTessellation> getCurveTess(BoundedCurve* curve);
    void entityModified(epKernel::EntityModification& modification);
    void entityDestroyed(const epSupport::ReferenceCount* object);
    void clearEntity(epKernel::Entity* entity);

    Listener m_listener;
    std::unordered_map<const BoundedCurve*, kr::Reference<BoundedCurveTessellation>> m_curves;
    std::unordered_map<const NurbsSurface*, kr::Reference<krGeom::CompactMesh>> m_surfaces;
    kr::Reference<krTess::TessellationProperties> m_defaults;
};

}  // namespace epCommonModel
