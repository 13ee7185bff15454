// Samples of a trimmed face's boundary in its own parameter space, and the
// chunked view of a loop's samples that point and box queries walk.
#pragma once

#include "Base/Linear/Range.h"
#include "Base/Utility/ReferenceCount.h"
#include "Base/Utility/Vector.h"
#include "Tessellation/TessMesh.h"
#include "facetor_export.h"

namespace krTess {

class ShellEdgeTesselation;

// One sample on a face boundary: the working-mesh vertices at one place of
// a trimming edge, the edge parameter there, the link to the matching sample
// of the twinned edge and a few flags.
class FACETOR_API BoundaryUVPoint : public kr::ReferenceCount {
public:
    explicit BoundaryUVPoint(ShellEdgeTesselation* edge);
    ~BoundaryUVPoint() override;
    BoundaryUVPoint(const BoundaryUVPoint&) = delete;
    BoundaryUVPoint& operator=(const BoundaryUVPoint&) = delete;

    ShellEdgeTesselation* getEdge() const { return m_edge; }

    // Both links are mutual: setting A's twin to B sets B's twin to A;
    // clearing it clears the former partner's link back.
    BoundaryUVPoint* getTwin() const { return m_twin; }
    void setTwin(BoundaryUVPoint* p);
    BoundaryUVPoint* getMate() const { return m_mate; }
    void setMate(BoundaryUVPoint* p);

    tessMeshVertex* getVertex() const { return m_vertex; }
    tessMeshVertexUV* getVertexUV() const { return m_vertexUV; }
    tessMeshVertexNormal* getVertexNormal() const { return m_vertexNormal; }
    void setVertex(const kr::Reference<tessMeshVertex>& v) { m_vertex = v; }
    void setVertexUV(const kr::Reference<tessMeshVertexUV>& v) { m_vertexUV = v; }
    void setVertexNormal(const kr::Reference<tessMeshVertexNormal>& n) { m_vertexNormal = n; }

    const krLinear::Point& getPoint() const { return m_vertex->point(); }
    void setPosition(const krLinear::Point& p) { m_vertex->setPoint(p); }
    const krLinear::Point2& getUV() const { return m_vertexUV->point(); }

    // -99999.0 until set.
    double getParameter() const { return m_parameter; }
    void setParameter(double t) { m_parameter = t; }
    // -1 until the face triangulation numbers the point.
    int getIndex() const { return m_index; }
    void setIndex(int i) { m_index = i; }

    bool isOnMeshEdge() const { return m_onMeshEdge; }
    void setOnMeshEdge(bool b) { m_onMeshEdge = b; }
    bool isPole() const { return m_pole; }
    void setPole(bool b) { m_pole = b; }
    bool isSeam() const { return m_seam; }
    void setSeam(bool b) { m_seam = b; }
    bool isImprint() const { return m_imprint; }
    void setImprint(bool b) { m_imprint = b; }
    bool isRefine() const { return m_refine; }
    void setRefine(bool b) { m_refine = b; }
    bool isSnapped() const { return m_snapped; }
    void setSnapped(bool b) { m_snapped = b; }

    // For a point inserted between a and b: a pole (seam) point only when
    // both neighbours are.
    void inheritFlags(const BoundaryUVPoint* a, const BoundaryUVPoint* b);
    void copyFlags(const BoundaryUVPoint* a);
    // Snaps each coordinate within tol of a side of the box onto that side.
    void snapToBox(const krLinear::Range2d& box, double tol);

private:
    ShellEdgeTesselation* m_edge;
    BoundaryUVPoint* m_twin;
    BoundaryUVPoint* m_mate;
    kr::Reference<tessMeshVertex> m_vertex;
    kr::Reference<tessMeshVertexUV> m_vertexUV;
    kr::Reference<tessMeshVertexNormal> m_vertexNormal;
    double m_parameter;
    int m_index;
    bool m_onMeshEdge;
    bool m_pole;
    bool m_seam;
    bool m_imprint;
    bool m_refine;
    bool m_snapped;
};

// A loop's closed point list cut into chunks with (u, v) boxes. Consecutive
// chunks share their boundary point. Points may be inserted into the list
// after building: chunk indices follow them on the next query.
class FACETOR_API BoundaryUVPointGroup {
public:
    using PointList = kr::vector<kr::Reference<BoundaryUVPoint>>;

    explicit BoundaryUVPointGroup(int chunkSize);

    void build(PointList& points);
    int getNumChunks() const { return m_chunks.size(); }
    const krLinear::Range2d& getChunkBox(int chunk) const { return m_chunks[chunk].box; }
    int getChunkSize() const { return m_chunkSize; }
    PointList* getPoints() const { return m_points; }

    int getChunkStart(int chunk);
    int getChunkEnd(int chunk);
    void updateChunkBox(int chunk);
    void updateChunkBoxes();
    BoundaryUVPoint* getChunkFirstPoint(int chunk) const { return m_chunks[chunk].firstPoint; }
    BoundaryUVPoint* getChunkLastPoint(int chunk) const { return m_chunks[chunk].lastPoint; }

private:
    struct Chunk {
        krLinear::Range2d box;
        BoundaryUVPoint* firstPoint;
        BoundaryUVPoint* lastPoint;
        int first;
        int last;
    };
    int resync(int chunk, bool start);

    kr::vector<Chunk> m_chunks;
    int m_chunkSize;
    PointList* m_points;
};

}  // namespace krTess
