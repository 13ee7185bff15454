// One connected piece of the working mesh: it creates and owns the
// vertices, (u, v) vertices, normals and faces, links twins as faces are
// built, and offers the region-wide queries, edits and ear-cutting
// triangulation of its faces.
#pragma once

#include <cstdio>

#include "Base/Utility/ReferenceCount.h"
#include "Base/Utility/Vector.h"
#include "Tessellation/TessMesh.h"
#include "facetor_export.h"

namespace krTess {

// Both triangulators are only named here, which is enough for the pointer members at the end of
// the region; code that calls or deletes them needs their full definitions.
class Tess2dTriangulate;
class TessGreedyTriangulate;

// Scratch space that the region keeps as a member and hands out by reference, so two users at the
// same time would overwrite each other. The face list holds counted references: a face left in it
// stays alive after the region has dropped it.
struct FACETOR_API meshRegionTriangulationWorkspace {
    kr::vector<int> indices;
    kr::vector<kr::Reference<tessMeshFace>> faces;
    kr::vector<krLinear::Point> points;
    kr::vector<krLinear::Point2> uvs;
};

struct FACETOR_API meshRegionWorkspace {
    kr::vector<kr::Reference<tessMeshVertex>> vertices;
    kr::vector<kr::Reference<tessMeshVertexNormal>> normals;
    kr::vector<kr::Reference<tessMeshVertexUV>> uvs;
};

// Elements are held by counted reference, while several calls take or return raw pointers. A raw
// pointer does not keep its element alive, so wrap it in a kr::Reference before an edit that may
// drop the element from the region.
class FACETOR_API tessMeshRegion : public kr::ReferenceCount {
public:
    using VertexList = kr::vector<kr::Reference<tessMeshVertex>>;
    using UVList = kr::vector<kr::Reference<tessMeshVertexUV>>;
    using NormalList = kr::vector<kr::Reference<tessMeshVertexNormal>>;
    using FaceList = kr::vector<kr::Reference<tessMeshFace>>;

    tessMeshRegion();
    ~tessMeshRegion() override;
    // A memberwise copy would share m_greedy and m_polygon and list the same faces and vertices in
    // two regions, so an edit through one would change elements the other still counts.
    tessMeshRegion(const tessMeshRegion&) = delete;
    tessMeshRegion& operator=(const tessMeshRegion&) = delete;

    // Hands out the live list, not a snapshot. An edit that adds or removes faces can move its
    // storage and shift positions, so a loop that edits the mesh should work on a copy.
    const FaceList& getFaces() const { return m_faces; }
    int getFaceCount() const { return m_faces.size(); }
    // This accessor adds no range check: i must lie in 0 to getFaceCount() - 1. The counted
    // reference returned keeps the face alive even if it later leaves the list.
    kr::Reference<tessMeshFace> face(int i) const { return m_faces[i]; }
    const VertexList& getVertices() const { return m_vertices; }
    int getVertexCount() const { return m_vertices.size(); }
    kr::Reference<tessMeshVertex> vertex(int i) const { return m_vertices[i]; }
    const UVList& getVerticesUV() const { return m_verticesUV; }
    // Reads a stored count. The region has lists of faces, vertices and normals but none of edges,
    // so code that adds or drops edges has to keep m_edgeCount in step.
    int getEdgeCount() const { return m_edgeCount; }
    meshRegionWorkspace& regionWorkSpace(bool clear);
    meshRegionTriangulationWorkspace& triangulationWorkSpace(bool clear);

    tessMeshVertex* createVertex(const krLinear::Point& p, tessMeshVertexType type);
    tessMeshVertexUV* createUVVertex(const krLinear::Point2& p);
    tessMeshVertexNormal* createVertexNormal(const krLinear::Vector& n);
    kr::Reference<tessMeshFace> createFace(const VertexList& vertices, const UVList& uvs);
    kr::Reference<tessMeshFace> createFace(const VertexList& vertices, const UVList& uvs, const NormalList& normals);
    kr::Reference<tessMeshFace> createTriangle(const kr::Reference<tessMeshVertex>& a,
                                               const kr::Reference<tessMeshVertexUV>& ua,
                                               const kr::Reference<tessMeshVertex>& b,
                                               const kr::Reference<tessMeshVertexUV>& ub,
                                               const kr::Reference<tessMeshVertex>& c,
                                               const kr::Reference<tessMeshVertexUV>& uc);
    kr::Reference<tessMeshFace> createQuad(const kr::Reference<tessMeshVertex>& a,
                                           const kr::Reference<tessMeshVertexUV>& ua,
                                           const kr::Reference<tessMeshVertex>& b,
                                           const kr::Reference<tessMeshVertexUV>& ub,
                                           const kr::Reference<tessMeshVertex>& c,
                                           const kr::Reference<tessMeshVertexUV>& uc,
                                           const kr::Reference<tessMeshVertex>& d,
                                           const kr::Reference<tessMeshVertexUV>& ud);
    // The same with a normal reference at every corner.
    kr::Reference<tessMeshFace> createTriangle(
        const kr::Reference<tessMeshVertex>& a, const kr::Reference<tessMeshVertexUV>& ua,
        const kr::Reference<tessMeshVertexNormal>& na, const kr::Reference<tessMeshVertex>& b,
        const kr::Reference<tessMeshVertexUV>& ub, const kr::Reference<tessMeshVertexNormal>& nb,
        const kr::Reference<tessMeshVertex>& c, const kr::Reference<tessMeshVertexUV>& uc,
        const kr::Reference<tessMeshVertexNormal>& nc);
    kr::Reference<tessMeshFace> createQuad(
        const kr::Reference<tessMeshVertex>& a, const kr::Reference<tessMeshVertexUV>& ua,
        const kr::Reference<tessMeshVertexNormal>& na, const kr::Reference<tessMeshVertex>& b,
        const kr::Reference<tessMeshVertexUV>& ub, const kr::Reference<tessMeshVertexNormal>& nb,
        const kr::Reference<tessMeshVertex>& c, const kr::Reference<tessMeshVertexUV>& uc,
        const kr::Reference<tessMeshVertexNormal>& nc, const kr::Reference<tessMeshVertex>& d,
        const kr::Reference<tessMeshVertexUV>& ud, const kr::Reference<tessMeshVertexNormal>& nd);

    void reverse();
    tessMeshFace* getUVQuad(const krLinear::Point2& p) const;
    int removeInvalidFaces();
    void getVertexFaces(const kr::Reference<tessMeshVertex>& v, FaceList& faces) const;
    // A vertex can have more than one (u, v) position, as the two taken by splitSeamEdge show, so
    // the vertex alone does not fix a place in parameter space. The uv and tol arguments narrow
    // the search.
    void getVertexFaces(const kr::Reference<tessMeshVertex>& v, const krLinear::Point2& uv, FaceList& faces,
                        double tol) const;
    // The rectangular face at the vertex (at uv) that lies towards target.
    tessMeshFace* findFaceInDir(const kr::Reference<tessMeshVertex>& v, const krLinear::Point2& uv,
                                const krLinear::Point2& target, double tol) const;
    void getCommonFaces(const kr::Reference<tessMeshVertex>& a, const kr::Reference<tessMeshVertex>& b,
                        FaceList& faces) const;
    bool isTriangularMesh();

    // Cuts the face along the chain from corner C[0] to corner C[n-1]; the
    // new face (right of the chain) or null when the ends are no corners.
    tessMeshFace* splitFace(tessMeshFace* face, const VertexList& chain, const UVList& uvs);
    // The three lists run in parallel, one entry per chain point. For example, cutting a square
    // with corners 0, 1, 2, 3 from 0 to 2 through one inner point P takes a chain of three entries
    // and leaves two four-cornered faces, 0-1-2-P and 2-3-0-P.
    tessMeshFace* splitFace(tessMeshFace* face, const VertexList& chain, const UVList& uvs,
                            const NormalList& normals);
    bool mergeFaces(tessMeshEdge* e);

    // e = A->B becomes A->V; returns the new V->B (and splits the twin).
    tessMeshEdge* splitNonSeamEdge(tessMeshEdge* e, tessMeshVertex* v, tessMeshVertexUV* w, tessMeshVertexNormal* n);
    tessMeshEdge* splitNonSeamEdge(tessMeshEdge* e, tessMeshVertex* v, tessMeshVertexUV* w);
    tessMeshEdge* splitNonSeamEdge(tessMeshEdge* e, tessMeshVertex* v, double u, double vv);
    // Both sides of a seam share the 3D vertex v but lie at different places in (u, v), hence two
    // positions and two normals. On a surface closed in u over 0 to 1, a split halfway up could
    // need (0, 0.5) on one side and (1, 0.5) on the other.
    tessMeshEdge* splitSeamEdge(tessMeshEdge* e, tessMeshVertex* v, tessMeshVertexUV* w1, tessMeshVertexUV* w2,
                                tessMeshVertexNormal* n1, tessMeshVertexNormal* n2);
    tessMeshEdge* splitSeamEdge(tessMeshEdge* e, tessMeshVertex* v, tessMeshVertexUV* w1, tessMeshVertexUV* w2);
    tessMeshEdge* splitEdge(tessMeshEdge* e, tessMeshVertex* v, tessMeshVertexUV* w, tessMeshVertexNormal* n);
    tessMeshEdge* splitEdge(tessMeshEdge* e, tessMeshVertex* v, tessMeshVertexUV* w);
    bool splitTriangularFace(tessMeshFace* face, tessMeshVertex* v, tessMeshVertexUV* w, tessMeshVertexNormal* n);
    // The two triangles at e become four around V on e.
    bool splitTriangularEdge(tessMeshEdge* e, tessMeshVertex* v, tessMeshVertexUV* w, tessMeshVertexNormal* n);
    bool removeBoundaryVertex(const kr::Reference<tessMeshVertex>& v);
    void findSplitFace(const kr::Reference<tessMeshVertex>& a, const kr::Reference<tessMeshVertexUV>& wa,
                       const kr::Reference<tessMeshVertex>& b, const kr::Reference<tessMeshVertexUV>& wb,
                       kr::Reference<tessMeshFace>& out) const;

    // Ear cutting of every counter-clockwise face that is in and valid.
    void triangulate(bool clockwise);
    void triangulateSimplePolygon(tessMeshFace* face, bool clockwise);

    void dumpTesselation(FILE* file, bool uv) const;

private:
    // The flag travels apart from n, so a null normal passed by a caller can be told from the
    // forms that take no normal at all.
    tessMeshEdge* splitEdgeImpl(tessMeshEdge* e, tessMeshVertex* v, tessMeshVertexUV* w, tessMeshVertexNormal* n,
                                bool withNormals);
    tessMeshEdge* splitSeamImpl(tessMeshEdge* e, tessMeshVertex* v, tessMeshVertexUV* w1, tessMeshVertexUV* w2,
                                tessMeshVertexNormal* n1, tessMeshVertexNormal* n2, bool withNormals);
    kr::Reference<tessMeshEdge> createEdge(tessMeshVertex* start, tessMeshVertex* end, tessMeshFace* face);
    // The normals come by pointer rather than by reference, which lets null stand for a face built
    // without them.
    kr::Reference<tessMeshFace> buildFace(const VertexList& vertices, const UVList& uvs, const NormalList* normals);
    tessMeshFace* splitFaceImpl(tessMeshFace* face, const VertexList& chain, const UVList& uvs,
                                const NormalList* normals);
    void triangulateCCWFace(tessMeshFace* face);
    // Guards the ear cutting, in (u, v): an ear may be cut only if no other corner of the
    // remaining polygon lies in it. In the polygon (0,0), (4,0), (4,4), (2,1) the last corner lies
    // inside the triangle of the other three, so cutting off (4,0) would cover area outside the
    // face.
    bool isEdgeChainVertexInTriangle(tessMeshEdge* from, tessMeshEdge* to, const tessMeshVertexUV* a,
                                     const tessMeshVertexUV* b, const tessMeshVertexUV* c) const;

    FaceList m_faces;
    VertexList m_vertices;
    UVList m_verticesUV;
    NormalList m_vertexNormals;
    int m_edgeCount;
    meshRegionTriangulationWorkspace m_triangulationWorkspace;
    meshRegionWorkspace m_regionWorkspace;
    TessGreedyTriangulate* m_greedy;
    Tess2dTriangulate* m_polygon;
};

class CurveData;

// One run per listed face (every in and valid face for the region form):
// its half-edges counter-clockwise, in (u, v) or in 3D.
FACETOR_API void tessFacesToData(const kr::Reference<tessMeshRegion>& region, const kr::vector<int>& faces,
                                 CurveData& data, bool useUV);
FACETOR_API void tessRegionToData(const kr::Reference<tessMeshRegion>& region, CurveData& data, bool useUV);

}  // namespace krTess
