// The tessellation of one trimming edge of one face loop: its boundary
// points in loop direction, the geometry that evaluates it on its face, the
// link to the twinned edge of the neighbouring face, and the vertex cluster
// through which coincident shell corners come to share one position.
#pragma once

#include <cstdio>

#include "Base/Linear/Point.h"
#include "Base/Utility/List.h"
#include "Base/Utility/ReferenceCount.h"
#include "Base/Utility/Signal.h"
#include "Base/Utility/Vector.h"
#include "Tessellation/BoundaryUVPoint.h"
#include "Tessellation/ShellEdges.h"
#include "facetor_export.h"

struct nux_tedge;

namespace krTess {

class ShellBoundaryTesselation;
class ShellEdgeTesselation;
class TessellationProperties;

// Union-find over the shell's corners.
class FACETOR_API ShellVertexCluster {
public:
    ShellVertexCluster() : parent(nullptr) {}
    ShellVertexCluster(const ShellVertexCluster&) = delete;
    ShellVertexCluster& operator=(const ShellVertexCluster&) = delete;

    void addStartEdge(ShellEdgeTesselation* edge) { startEdges.push_back(edge); }
    void addEndEdge(ShellEdgeTesselation* edge) { endEdges.push_back(edge); }
    ShellVertexCluster* root();
    void unite(ShellVertexCluster* other);
    // Moves the corner points of the set's valid edges to their mean.
    void average();

    kr::list<ShellEdgeTesselation*> startEdges;
    kr::list<ShellEdgeTesselation*> endEdges;
    ShellVertexCluster* parent;
};

using BoundaryPointList = kr::vector<kr::Reference<BoundaryUVPoint>>;

class FACETOR_API ShellEdgeTesselation : public kr::ReferenceCount {
public:
    ShellEdgeTesselation(ShellBoundaryTesselation* loop, nux_tedge* trimEdge);
    ~ShellEdgeTesselation() override;
    ShellEdgeTesselation(const ShellEdgeTesselation&) = delete;
    ShellEdgeTesselation& operator=(const ShellEdgeTesselation&) = delete;

    ShellBoundaryTesselation* getLoop() const { return m_loop; }
    nux_tedge* getTrimEdge() const { return m_trimEdge; }
    ShellEdgeTesselation* getTwin() const { return m_twin; }
    void setTwin(ShellEdgeTesselation* twin) { m_twin = twin; }
    bool isValid() const { return m_valid; }
    void invalidate() { m_valid = false; }
    bool isPole() const { return m_isPole; }
    bool isSeamOnLoop() const { return m_seamOnLoop; }
    // This edge's own direction; the kernel's trimming edge is never written.
    bool isReversed() const { return m_reversed; }
    void setReversed(bool r) { m_reversed = r; }
    bool reversedAgainstTwin() const { return m_twin && m_reversed != m_twin->m_reversed; }

    BoundaryPointList& getPoints() { return m_points; }
    const BoundaryPointList& getPoints() const { return m_points; }
    int getNumPoints() const { return m_points.size(); }
    BoundaryUVPoint* getPoint(int i) const { return m_points[i]; }
    BoundaryUVPoint* getFirstPoint() const { return m_points.empty() ? nullptr : m_points[0].get(); }
    BoundaryUVPoint* getLastPoint() const
    {
        return m_points.empty() ? nullptr : m_points[m_points.size() - 1].get();
    }
    int indexOfPoint(const BoundaryUVPoint* p) const;

    ShellEdge* getGeometry() const { return m_geometry; }
    void setGeometry(ShellEdge* g) { m_geometry = g; }

    const TessellationProperties& getTessProperties() const;
    ShellEdgeSampleRecord& getSampleRecord() const;

    void initialize();
    void tesselate();
    void buildPoints(const ShellEdgeSampleRecord& samples, bool twinSide);
    void evaluate(double t, krLinear::Point& point) const;
    BoundaryUVPoint* refine(BoundaryUVPoint* a, BoundaryUVPoint* b);

    void setFirstPointPosition(const krLinear::Point& p);
    void setLastPointPosition(const krLinear::Point& p);

    void writeKernelCurve(FILE* file, bool uvCurve) const;
    void write(FILE* file) const;

    ShellVertexCluster& getStartCluster() { return m_startCluster; }
    ShellVertexCluster* getEndCluster() const { return m_endCluster; }
    void setEndCluster(ShellVertexCluster* c) { m_endCluster = c; }

    krRTB::SignalVoid changed;

private:
    bool poleTest() const;

    ShellBoundaryTesselation* m_loop;
    nux_tedge* m_trimEdge;
    ShellEdgeTesselation* m_twin;
    BoundaryPointList m_points;
    kr::Reference<ShellEdge> m_geometry;
    bool m_reversed;
    bool m_isPole;
    bool m_seamOnLoop;
    bool m_valid;
    ShellVertexCluster m_startCluster;
    ShellVertexCluster* m_endCluster;
};

class FACETOR_API ShellEdgeRefiner : public ShellEdgeVisitor {
public:
    ShellEdgeRefiner(ShellEdgeTesselation& edge, const BoundaryUVPoint& a, const BoundaryUVPoint& b, double t,
                     const krLinear::Point& point, double tolerance);
    void visitPoleEdge(const ShellEdgePoleEdge& edge) override;
    void visitExternalEdge(const ShellEdgeExternalEdge& edge) override;
    void visitInternalEdge(const ShellEdgeInternalEdge& edge) override;
    BoundaryUVPoint* getSample() const { return m_sample; }

private:
    ShellEdgeTesselation& m_edge;
    const BoundaryUVPoint& m_a;
    const BoundaryUVPoint& m_b;
    double m_t;
    krLinear::Point m_point;
    double m_tolerance;
    BoundaryUVPoint* m_sample;
};

// Samples an edge's geometry into boundary points (for a shared edge, into
// both edges' points).
class FACETOR_API TesselationOfEdge : public ShellEdgeVisitor {
public:
    explicit TesselationOfEdge(ShellEdgeTesselation* edge);
    void visitPoleEdge(const ShellEdgePoleEdge& edge) override;
    void visitExternalEdge(const ShellEdgeExternalEdge& edge) override;
    void visitInternalEdge(const ShellEdgeInternalEdge& edge) override;

private:
    void visitNonPoleEdge(const ShellEdgeNonPoleEdge& edge);

    ShellEdgeTesselation* m_edge;
    ShellEdgeSampleRecord* m_samples;
    const TessellationProperties* m_properties;
};

// A refinement sample (boundary vertex, refine flag set).
FACETOR_API BoundaryUVPoint* createSamplePoint(double t, const krLinear::Point& point, const krLinear::Point2& uv,
                                               const krLinear::Normal& normal, ShellEdgeTesselation* owner);
// A point where the surface grid meets the boundary (imprint flag set);
// its parameter is the caller's to set.
FACETOR_API BoundaryUVPoint* createImprintPoint(ShellEdgeTesselation* owner, const krLinear::Point2& uv,
                                                const krLinear::Point& point);
// Inserts p where the list's parameters pass p's; nothing when none do.
FACETOR_API void insertByParameter(BoundaryUVPoint* p, BoundaryPointList& points);

}  // namespace krTess
