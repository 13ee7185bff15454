// Measures what is output: the same drawing code fed a bounding context
// leaves one axis-aligned box of everything, after each output's transform.
#pragma once

#include "GeometryDefinitions/BoundingBox.h"
#include "Render/Output.h"
#include "drawplane_export.h"

namespace krGeom {
class Frustum;
}

namespace krRen {

class BoundingContext;

class DRAWPLANE_API LineBoundingOutput : public LineOutput {
public:
    explicit LineBoundingOutput(BoundingContext* context);
    void reset() override;
    void lineStrip(int count, const float* points) override;
    void beginLineStrip(int count) override;
    void endLineStrip() override;
    void vertex3fv(const float* point) override;

private:
    BoundingContext* m_context;
    krGeom::BoundingBox m_current;
};

class DRAWPLANE_API MeshBoundingOutput : public MeshOutput {
public:
    explicit MeshBoundingOutput(BoundingContext* context);
    void reset() override;
    void outputAll() override;
    void outputActive() override;
    void outputInactive() override;

private:
    BoundingContext* m_context;
};

class DRAWPLANE_API PointBoundingOutput : public PointOutput {
public:
    explicit PointBoundingOutput(BoundingContext* context);
    void reset() override;
    void points(int count, const float* points) override;
    void beginPoints(int count) override;
    void endPoints() override;
    void vertex3fv(const float* point) override;

private:
    BoundingContext* m_context;
    krGeom::BoundingBox m_current;
};

// One context measures one set of geometry; its box is never emptied again.
class DRAWPLANE_API BoundingContext : public OutputContext {
public:
    BoundingContext();

    const krGeom::BoundingBox& getBoundingBox() const { return m_box; }

    LineBoundingOutput& lineOutput() { return static_cast<LineBoundingOutput&>(*m_lineOutput); }
    MeshBoundingOutput& meshOutput() { return static_cast<MeshBoundingOutput&>(*m_meshOutput); }
    PointBoundingOutput& pointOutput() { return static_cast<PointBoundingOutput&>(*m_pointOutput); }
    const LineBoundingOutput& lineOutput() const { return static_cast<const LineBoundingOutput&>(*m_lineOutput); }
    const MeshBoundingOutput& meshOutput() const { return static_cast<const MeshBoundingOutput&>(*m_meshOutput); }
    const PointBoundingOutput& pointOutput() const { return static_cast<const PointBoundingOutput&>(*m_pointOutput); }

    // Transforms a valid local box and adds it to the accumulated box.
    void addLocalBox(const krGeom::BoundingBox& local, const krLinear::AffineMatrix& transform);

private:
    krGeom::BoundingBox m_box;
};

// Whether the mesh's vertex box, moved by the transform, meets the frustum.
DRAWPLANE_API bool intersectBoxFrustum(const krLinear::AffineMatrix& transform, const krGeom::CompactMesh& mesh,
                                       const krGeom::Frustum& frustum);

}  // namespace krRen
