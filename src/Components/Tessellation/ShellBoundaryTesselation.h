// One closed loop of a trimmed face in the face's (u, v): the ring of edge
// tessellations, their points gathered into one closed polyline, and the
// point, box and area questions the face tessellator asks of it.
#pragma once

#include <cstdio>

#include "Base/Linear/Point.h"
#include "Base/Linear/Range.h"
#include "Base/Utility/ReferenceCount.h"
#include "Base/Utility/Signal.h"
#include "Base/Utility/Vector.h"
#include "Tessellation/BoundaryUVPoint.h"
#include "facetor_export.h"

struct nux_boundary;

namespace krTess {

class ShellEdgeTesselation;
class ShellFaceTesselation;

class FACETOR_API ShellBoundaryTesselation : public kr::ReferenceCount {
public:
    using PointList = kr::vector<kr::Reference<BoundaryUVPoint>>;

    ShellBoundaryTesselation(ShellFaceTesselation* face, nux_boundary* boundary);
    ~ShellBoundaryTesselation() override;
    ShellBoundaryTesselation(const ShellBoundaryTesselation&) = delete;
    ShellBoundaryTesselation& operator=(const ShellBoundaryTesselation&) = delete;

    ShellFaceTesselation* getFace() const { return m_face; }
    nux_boundary* getBoundary() const { return m_boundary; }
    bool isValid() const { return m_valid; }
    void setInvalid() { m_valid = false; }

    void addEdge(const kr::Reference<ShellEdgeTesselation>& edge);
    int getNumEdges() const { return m_edges.size(); }
    ShellEdgeTesselation* getEdge(int i) const { return m_edges[i]; }
    int nextEdgeIndex(int i) const { return i + 1 < m_edges.size() ? i + 1 : 0; }
    int previousEdgeIndex(int i) const { return i > 0 ? i - 1 : m_edges.size() - 1; }
    int indexOfEdge(const ShellEdgeTesselation* e) const;
    ShellEdgeTesselation* previousValidEdge(int i) const;

    void initEdges();
    void tesselateEdges();

    // Closed: the last entry repeats the first. Built on demand.
    PointList& getPoints();
    int getNumPoints();
    BoundaryUVPoint* getFirstPoint();
    BoundaryUVPoint* getLastPoint();
    // Reads the list as it stands.
    BoundaryUVPoint* getPoint(int i) const { return m_points[i]; }

    const kr::vector<krLinear::Point2>& getUVPolyline();
    const krLinear::Range2d& getUVBox();
    BoundaryUVPointGroup& getPointGroup();

    // A krGeom::pointPolygonRelation value.
    int classifyPoint(const krLinear::Point2& uv);
    // result: 0 box inside, 1 crossed, 2 outside, 3 contains the loop;
    // false for outside.
    bool classifyRange(const krLinear::Range2d& box, int& result);
    // A loop without area becomes invalid.
    bool checkArea();

    int indexOfPoint(const BoundaryUVPoint* p, bool preferClosing);
    BoundaryUVPoint* findPointBefore(const ShellEdgeTesselation* edge, double t);

    BoundaryUVPoint* imprintPoint(const krLinear::Point2& uv, BoundaryUVPoint* end);
    bool insertTwinPoint(double fraction, BoundaryUVPoint* newPoint, ShellEdgeTesselation* twinEdge,
                         BoundaryUVPoint* before);
    void insertPoint(const kr::Reference<BoundaryUVPoint>& p, int index);
    void interpolate(BoundaryUVPoint* from, double fraction, BoundaryUVPoint* to, double& parameter,
                     krLinear::Point& point);

    void markBoundaryEdges();
    void write(FILE* file, bool detailed);
    void writeKernelCurves(FILE* file, bool uvCurves) const;

private:
    void edgeChanged();
    void clampToFace(krLinear::Point2& uv) const;
    void derivedChanged();

    ShellFaceTesselation* m_face;
    nux_boundary* m_boundary;
    kr::vector<kr::Reference<ShellEdgeTesselation>> m_edges;
    bool m_valid;
    PointList m_points;
    bool m_pointsBuilt;
    kr::vector<krLinear::Point2> m_uvPolyline;
    bool m_uvPolylineBuilt;
    krLinear::Range2d m_uvBox;
    BoundaryUVPointGroup m_pointGroup;
    bool m_pointGroupBuilt;
    // Receives the edges' change notices; its connections end with it.
    struct EdgeListener : krRTB::SignalClient {
        ShellBoundaryTesselation* loop = nullptr;
        void edgeChanged() { loop->edgeChanged(); }
    };
    EdgeListener m_client;
};

}  // namespace krTess
