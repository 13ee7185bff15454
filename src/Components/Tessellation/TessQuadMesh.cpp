/*
 * Turns a quadtree of surface samples, or a regular grid of them, into a triangle mesh. Both
 * routes gather vertices and index triples in a compactMeshWorkSpace, whose points, uvs and
 * normals run parallel, and copy it into the CompactMesh at the end. The quadtree route numbers
 * the samples, gives opposite seam edges matching ones, triangulates leaf by leaf and may then
 * split triangles that stray from the surface. A sample's index is its place in the workspace, so
 * numbering and loading must stay in step.
 */
#include "Tessellation/TessQuadMesh.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unordered_map>

#include "GeometryAlgorithms/MeshCore/MeshAdjacencyBuild.h"
#include "GeometryAlgorithms/MeshDisplay/MeshTriStrip.h"
#include "GeometryDefinitions/CompactMesh.h"
#include "NurbsKernel/Classes/nuxCompactSurface.h"
#include "Tessellation/Tess2dConstrainedTriangulate.h"
#include "Tessellation/TessQuadTree.h"
#include "Tessellation/TessSurfaceSample.h"

namespace krTess {

// ---- workspace ----

void compactMeshWorkSpace::init()
{
    points.clear();
    uvs.clear();
    normals.clear();
    triangles.clear();
}

void compactMeshWorkSpace::toCompactMesh(krGeom::CompactMesh& mesh) const
{
    // uvs and normals must be as long as points, since one index reads all three. Coordinates drop
    // from double to float here, so refinement has to be finished before.
    const int n = points.size();
    mesh.resizeVertexArray(n);
    if (n > 0) {
        mesh.allocUVArray();
        mesh.allocNormalArray();
        krGeom::MeshVertex* v = mesh.getVertices();
        krGeom::MeshUV* t = mesh.getUVs();
        krGeom::MeshNormal* nm = mesh.getNormals();
        for (int i = 0; i < n; ++i) {
            v[i].set(float(points[i][0]), float(points[i][1]), float(points[i][2]));
            t[i].set(float(uvs[i][0]), float(uvs[i][1]));
            nm[i].set(float(normals[i][0]), float(normals[i][1]), float(normals[i][2]));
        }
    }
    const int nt = triangles.size() / 3;
    mesh.resizeTriangleArray(nt);
    krGeom::MeshTriangle* tris = mesh.getTriangles();
    for (int k = 0; k < nt; ++k)
        for (int c = 0; c < 3; ++c)
            tris[k].v[c] = triangles[3 * k + c];
}

namespace {

uint64_t refineEdgeKey(int a, int b)
{
    // Ordering the ends gives both triangles at an edge the same key, whichever way each runs
    // along it: (7, 3) and (3, 7) both put 7 in the high half and 3 in the low.
    const uint32_t lo = uint32_t(a < b ? a : b), hi = uint32_t(a < b ? b : a);
    return (uint64_t(hi) << 32) | lo;
}

double refineDistance(const krLinear::Point& a, const krLinear::Point& b)
{
    const double x = a[0] - b[0], y = a[1] - b[1], z = a[2] - b[2];
    return std::sqrt(x * x + y * y + z * z);
}

// Whether p lies further than `deviation` from the surface: the point at
// the guessed parameters, then Gauss-Newton steps towards the closest
// point. Distances to points of the surface bound the true one from above,
// and the steps keep a skewed parametrisation from counting as deviation.
bool refineStrays(const krNUX::nuxCompactSurface& s, const double dom[4], const krLinear::Point& p,
                  krLinear::Point2 uv, double deviation)
{
    // At most four points of the surface are tried. Running out of tries, or meeting a det that is
    // not positive, counts as straying, so doubt leads to a split.
    for (int it = 0; it < 4; ++it) {
        double S[4], Su[4], Sv[4];
        s.eval(uv[0], uv[1], S, Su, Sv);
        const double r[3] = {S[0] - p[0], S[1] - p[1], S[2] - p[2]};
        if (std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]) <= deviation)
            return false;
        const double a = Su[0] * Su[0] + Su[1] * Su[1] + Su[2] * Su[2];
        const double b = Su[0] * Sv[0] + Su[1] * Sv[1] + Su[2] * Sv[2];
        const double c = Sv[0] * Sv[0] + Sv[1] * Sv[1] + Sv[2] * Sv[2];
        const double gu = r[0] * Su[0] + r[1] * Su[1] + r[2] * Su[2];
        const double gv = r[0] * Sv[0] + r[1] * Sv[1] + r[2] * Sv[2];
        // The step solves the 2 by 2 normal equations by Cramer's rule. With a = 4, b = 0, c = 1,
        // gu = 2 and gv = 0, det is 4 and u moves back by 0.5. det is 0 where the derivatives are
        // parallel or one vanishes, and the negated comparison also stops on NaN.
        const double det = a * c - b * b;
        if (!(det > 0.0))
            break;
        uv = krLinear::Point2(std::clamp(uv[0] - (c * gu - b * gv) / det, dom[0], dom[1]),
                              std::clamp(uv[1] - (a * gv - b * gu) / det, dom[2], dom[3]));
    }
    return true;
}

}  // namespace

// Works in rounds: measure the unsettled triangles, mark an edge for each that strays, create the
// midpoints, then rebuild the triangle list from the marks. Marks go by edge key, so both
// triangles at an edge are cut at the same new vertex and no crack opens. Returns the number of
// vertices added.
int compactMeshWorkSpace::refineToDeviation(double deviation, const krNUX::nuxCompactSurface& surface,
                                            const SurfacePoint& at, const HeldEdge& held)
{
    if (!(deviation > 0.0) || triangles.empty())
        return 0;
    const int start = points.size();
    // Bounds the work on a surface that the samples do not resolve at all.
    const int limit = 8 * start + 4096;
    // A new vertex: the surface there, its normal turned to the side of
    // the points it comes from.
    auto addVertex = [&](const krLinear::Point2& uv, std::initializer_list<int> from) {
        krLinear::Point p;
        krLinear::Vector n;
        at(uv, p, n);
        double side = 0.0;
        for (int i : from)
            side += n[0] * normals[i][0] + n[1] * normals[i][1] + n[2] * normals[i][2];
        if (side < 0.0)
            n = krLinear::Vector(-n[0], -n[1], -n[2]);
        points.append(p);
        uvs.append(uv);
        normals.append(n);
        return points.size() - 1;
    };
    double dom[4];
    surface.getUDomain(dom[0], dom[1]);
    surface.getVDomain(dom[2], dom[3]);
    auto edgeStrays = [&](int a, int b) {
        const krLinear::Point2 uv(0.5 * (uvs[a][0] + uvs[b][0]), 0.5 * (uvs[a][1] + uvs[b][1]));
        const krLinear::Point m(0.5 * (points[a][0] + points[b][0]), 0.5 * (points[a][1] + points[b][1]),
                                0.5 * (points[a][2] + points[b][2]));
        return refineStrays(surface, dom, m, uv, deviation);
    };
    std::unordered_map<uint64_t, int> split, uses;
    kr::vector<int> centres, next;
    // Triangles measured within the deviation stay so while unchanged.
    kr::vector<char> settled(triangles.size() / 3, 0), nextSettled;
    // Starting from 100 points, the limit is 4896. It is tested between rounds only, so the last
    // round can pass it.
    for (int round = 0; round < 12 && points.size() < limit; ++round) {
        bool counted = false;
        auto onBorder = [&](int a, int b) {
            // Edge uses are counted at most once a round, and only when a held edge asks. The
            // count stays valid because triangles is replaced only at the end of the round. An
            // edge used once lies on the border.
            if (!counted) {
                uses.clear();
                for (int k = 0; k < triangles.size(); ++k)
                    ++uses[refineEdgeKey(triangles[k], triangles[k - k % 3 + (k + 1) % 3])];
                counted = true;
            }
            return uses[refineEdgeKey(a, b)] == 1;
        };
        split.clear();
        centres.clear();
        const int nt = triangles.size() / 3;
        for (int t = 0; t < nt; ++t) {
            if (settled[t])
                continue;
            const int* v = &triangles[3 * t];
            // A triangle that strays at an edge or its centre is split
            // across its longest edge that may split (or at a point of its
            // own): halving the longest edge keeps the triangles from
            // thinning out, which halving the straying one does not.
            int longest = -1;
            bool strays = false;
            double longestLength = 0.0;
            for (int e = 0; e < 3; ++e) {
                const int a = v[e], b = v[(e + 1) % 3];
                // A held border edge is neither measured nor split. Belonging to one triangle, it
                // has no neighbour that could split it either.
                if (held && held(a, b) && onBorder(a, b))
                    continue;
                const double length = refineDistance(points[a], points[b]);
                if (length > longestLength) {
                    longestLength = length;
                    longest = e;
                }
                // Once one edge strays, the surface test is skipped for the rest, but the loop
                // goes on to find the longest edge.
                strays = strays || edgeStrays(a, b);
            }
            // The edges can all lie close to the surface while it bulges between them, so the
            // centre is measured before the triangle is settled.
            if (!strays) {
                const krLinear::Point2 uv((uvs[v[0]][0] + uvs[v[1]][0] + uvs[v[2]][0]) / 3.0,
                                          (uvs[v[0]][1] + uvs[v[1]][1] + uvs[v[2]][1]) / 3.0);
                const krLinear::Point c((points[v[0]][0] + points[v[1]][0] + points[v[2]][0]) / 3.0,
                                        (points[v[0]][1] + points[v[1]][1] + points[v[2]][1]) / 3.0,
                                        (points[v[0]][2] + points[v[1]][2] + points[v[2]][2]) / 3.0);
                if (!refineStrays(surface, dom, c, uv, deviation)) {
                    settled[t] = 1;
                    continue;
                }
            }
            if (longest < 0) {
                centres.append(t);
                continue;
            }
            // emplace leaves an existing entry alone, so an edge chosen from both sides is listed
            // once; -1 stands for a vertex not made yet.
            split.emplace(refineEdgeKey(v[longest], v[(longest + 1) % 3]), -1);
        }
        if (split.empty() && centres.empty())
            break;
        // Vertices are made in triangle order, so their numbering does not depend on the order of
        // the hash table. The first triangle to reach a marked edge makes its vertex.
        for (int t = 0; t < nt; ++t) {
            const int* v = &triangles[3 * t];
            for (int e = 0; e < 3; ++e) {
                auto it = split.find(refineEdgeKey(v[e], v[(e + 1) % 3]));
                if (it != split.end() && it->second < 0) {
                    const int a = v[e], b = v[(e + 1) % 3];
                    it->second = addVertex(
                        krLinear::Point2(0.5 * (uvs[a][0] + uvs[b][0]), 0.5 * (uvs[a][1] + uvs[b][1])), {a, b});
                }
            }
        }
        next.clear();
        nextSettled.clear();
        // kept defaults to 0, so triangles produced by a cut are measured in the next round; an
        // unchanged one passes on its settled mark.
        auto emit = [&](int a, int b, int c, char kept = 0) {
            next.append(a);
            next.append(b);
            next.append(c);
            nextSettled.append(kept);
        };
        // centres was filled in ascending order of t, so one cursor finds its entries without a
        // search.
        int centre = 0;
        for (int t = 0; t < nt; ++t) {
            const int v[3] = {triangles[3 * t], triangles[3 * t + 1], triangles[3 * t + 2]};
            // m[e] is the midpoint of the edge from v[e] to v[(e + 1) % 3], or -1. Neighbours can
            // mark edges this triangle did not choose, so there may be up to three, even in a
            // settled triangle.
            int m[3], count = 0;
            for (int e = 0; e < 3; ++e) {
                auto it = split.find(refineEdgeKey(v[e], v[(e + 1) % 3]));
                m[e] = it == split.end() ? -1 : it->second;
                count += m[e] >= 0;
            }
            const bool own = centre < centres.size() && centres[centre] == t;
            if (own)
                ++centre;
            if (count == 0) {
                if (own) {
                    const int g = addVertex(krLinear::Point2((uvs[v[0]][0] + uvs[v[1]][0] + uvs[v[2]][0]) / 3.0,
                                                             (uvs[v[0]][1] + uvs[v[1]][1] + uvs[v[2]][1]) / 3.0),
                                            {v[0], v[1], v[2]});
                    emit(v[0], v[1], g);
                    emit(v[1], v[2], g);
                    emit(v[2], v[0], g);
                } else {
                    emit(v[0], v[1], v[2], settled[t]);
                }
            } else if (count == 3) {
                emit(v[0], m[0], m[2]);
                emit(m[0], v[1], m[1]);
                emit(m[2], m[1], v[2]);
                emit(m[0], m[1], m[2]);
            } else if (count == 1) {
                // With only m[1] set, e is 1 and the cut runs from the midpoint to the opposite
                // corner, giving (v1, m1, v0) and (m1, v2, v0).
                const int e = m[0] >= 0 ? 0 : m[1] >= 0 ? 1 : 2;
                emit(v[e], m[e], v[(e + 2) % 3]);
                emit(m[e], v[(e + 1) % 3], v[(e + 2) % 3]);
            } else {
                // Edges e and e + 1 split: a corner triangle, and the rest
                // across its shorter diagonal.
                const int e = m[2] < 0 ? 0 : m[0] < 0 ? 1 : 2;
                // The missing midpoint picks e: without m[2] it is 0, without m[0] 1, without m[1]
                // 2. b is then the corner between the two cut edges, p lies on a-b and q on b-c,
                // and a, p, q, c is the quadrilateral left over.
                const int a = v[e], b = v[(e + 1) % 3], c = v[(e + 2) % 3], p = m[e], q = m[(e + 1) % 3];
                emit(p, b, q);
                if (refineDistance(points[a], points[q]) <= refineDistance(points[p], points[c])) {
                    emit(a, p, q);
                    emit(a, q, c);
                } else {
                    emit(a, p, c);
                    emit(p, q, c);
                }
            }
        }
        triangles.swap(next);
        settled.swap(nextSettled);
    }
    return points.size() - start;
}

namespace {
int quadMeshLoad(const SurfaceSample& s, compactMeshWorkSpace& ws)
{
    ws.points.append(s.position);
    ws.uvs.append(s.uv);
    ws.normals.append(krLinear::Vector(s.normal[0], s.normal[1], s.normal[2]));
    return ws.points.size() - 1;
}
}  // namespace

// ---- collector ----

TessQuadTreeSampleCollector::~TessQuadTreeSampleCollector() = default;

int TessQuadTreeSampleCollector::collectSamples(SurfaceQuad* root, compactMeshWorkSpace& ws, int& next)
{
    // next must equal the number of points already in ws, because addSample hands it out as the
    // index and appends the sample in the same step.
    int count = 0;
    if (root)
        getSamples(root, ws, next, count);
    return count;
}

void TessQuadTreeSampleCollector::addSample(SurfaceSample* s, compactMeshWorkSpace& ws, int& next, int& count)
{
    // Neighbouring quads share corner samples; the visited mark gives a shared one a single
    // vertex.
    if (!s || s->visited)
        return;
    if (m_collectUnclassified ? s->classification != 3 : !s->isInside())
        return;
    s->index = next;
    quadMeshLoad(*s, ws);
    s->visited = true;
    ++next;
    ++count;
}

// The order of the calls decides the vertex numbering, and samples met again further down are
// dropped by the visited mark. A divided quad starts with samples on its inner cut lines: c0 with
// c1 is a left and right pair, c0 with c2 a lower and upper one.
void TessQuadTreeSampleCollector::getSamples(SurfaceQuad* q, compactMeshWorkSpace& ws, int& next, int& count)
{
    SurfaceQuad* c0 = q->getSubQuad(0);
    SurfaceQuad* c1 = q->getSubQuad(1);
    SurfaceQuad* c2 = q->getSubQuad(2);
    SurfaceQuad* c3 = q->getSubQuad(3);
    if (q->isLeafQuad()) {
        addSample(q->getSample(0), ws, next, count);
        addSample(q->getSample(1), ws, next, count);
        addSample(q->getSample(3), ws, next, count);
        addSample(q->getSample(2), ws, next, count);
    } else if (c0 && c1 && c3) {
        addSample(c0->getSample(3), ws, next, count);
        addSample(c0->getSample(1), ws, next, count);
        addSample(c1->getSample(3), ws, next, count);
        addSample(c2 ? c2->getSample(3) : nullptr, ws, next, count);
        addSample(c0->getSample(2), ws, next, count);
        addSample(q->getSample(0), ws, next, count);
        addSample(q->getSample(1), ws, next, count);
        addSample(q->getSample(3), ws, next, count);
        addSample(q->getSample(2), ws, next, count);
    } else if (c0 && c1) {
        addSample(c0->getSample(3), ws, next, count);
        addSample(c0->getSample(1), ws, next, count);
        addSample(c1->getSample(1), ws, next, count);
        addSample(c1->getSample(3), ws, next, count);
        addSample(c0->getSample(2), ws, next, count);
        addSample(c0->getSample(0), ws, next, count);
    } else if (c0 && c2) {
        addSample(c0->getSample(2), ws, next, count);
        addSample(c0->getSample(3), ws, next, count);
        addSample(c0->getSample(1), ws, next, count);
        addSample(c0->getSample(0), ws, next, count);
        addSample(c2->getSample(2), ws, next, count);
        addSample(c2->getSample(3), ws, next, count);
    }
    for (SurfaceQuad* c : {c0, c1, c2, c3})
        if (c)
            getSamples(c, ws, next, count);
}

// ---- untrimmed surface mesher ----

namespace {

// Working buffers reused from leaf to leaf. polygon holds the walk round the current leaf, points
// and contour the triangulation input, and out the resulting triples of positions in polygon, not
// of vertex numbers. inserted lists the samples added for seam matching.
struct QuadMeshContext {
    compactMeshWorkSpace ws;
    Tess2dConstrainedTriangulate cdt;
    kr::vector<SurfaceSample*> polygon;
    kr::vector<krLinear::Point2> points;
    kr::vector<int> contour;
    kr::vector<int> lengths;
    kr::vector<int> out;
    kr::vector<SurfaceSample*> boundary;
    kr::vector<SurfaceSample*> inserted;
    bool hasPoleEdge = false;
    SurfaceQuadAllocator* alloc = nullptr;
};

// The counter-clockwise polygon of every sample on q's edges.
void quadMeshBoundaryWalk(SurfaceQuad* q, kr::vector<SurfaceSample*>& walk)
{
    // Each side stops short of its end corner, which the next side then adds, so no corner appears
    // twice. A leaf with one extra sample x on its right side gives c0, c1, x, c3, c2.
    walk.clear();
    SurfaceSample* c[4] = {q->getSample(0), q->getSample(1), q->getSample(2), q->getSample(3)};
    for (SurfaceSample* s = c[0]; s && s != c[1]; s = s->right)
        walk.append(s);
    for (SurfaceSample* s = c[1]; s && s != c[3]; s = s->above)
        walk.append(s);
    for (SurfaceSample* s = c[3]; s && s != c[2]; s = s->left)
        walk.append(s);
    for (SurfaceSample* s = c[2]; s && s != c[0]; s = s->below)
        walk.append(s);
}

void quadMeshEmit(QuadMeshContext& m, int a, int b, int c)
{
    if (m.hasPoleEdge) {
        int onPole = 0;
        for (int i : {a, b, c})
            if (i < m.boundary.size() && (m.boundary[i]->isUPole() || m.boundary[i]->isVPole()))
                ++onPole;
        if (onPole >= 2)
            return;
    }
    m.ws.triangles.append(a);
    m.ws.triangles.append(b);
    m.ws.triangles.append(c);
}

void quadMeshTriangulateLeaf(QuadMeshContext& m, SurfaceQuad* q)
{
    SurfaceSample* c0 = q->getSample(0);
    SurfaceSample* c1 = q->getSample(1);
    SurfaceSample* c2 = q->getSample(2);
    SurfaceSample* c3 = q->getSample(3);
    // Corners linked directly to each other mean that no finer neighbour has put a sample on these
    // edges, so two triangles across the c0-c3 diagonal suffice.
    if (c0->right == c1 && c0->above == c2 && c2->right == c3 && c1->above == c3) {
        quadMeshEmit(m, c0->index, c1->index, c3->index);
        quadMeshEmit(m, c3->index, c2->index, c0->index);
        return;
    }
    quadMeshBoundaryWalk(q, m.polygon);
    const int n = m.polygon.size();
    m.points.clear();
    m.contour.clear();
    m.lengths.clear();
    for (int i = 0; i < n; ++i) {
        m.points.append(m.polygon[i]->uv);
        m.contour.append(i);
    }
    // The contour is closed by repeating its first entry: five samples give 0 1 2 3 4 0 and a
    // length of 6. If the triangulation fails, the leaf contributes no triangles.
    m.contour.append(0);
    m.lengths.append(n + 1);
    if (!m.cdt.triangulate(m.points, n, m.contour, m.lengths, true, m.out))
        return;
    for (int t = 0; t + 2 < m.out.size(); t += 3)
        quadMeshEmit(m, m.polygon[m.out[t]]->index, m.polygon[m.out[t + 1]]->index, m.polygon[m.out[t + 2]]->index);
}

// Gives the opposite seam edge a sample at every parameter of this one.
template <SurfaceSample* SurfaceSample::*Up, SurfaceSample* SurfaceSample::*Down, int Axis>
void quadMeshMatchSeam(QuadMeshContext& m, SurfaceSample* a, SurfaceSample* aEnd, SurfaceSample* b,
                       SurfaceSample* bEnd, uint32_t flag)
{
    // Both edges are walked in ascending parameter. With 0, 0.25, 0.5, 1 on one and 0, 0.5, 1 on
    // the other, s at 0.25 moves b on to 0.5 and links a new sample in before it; s at 0.5 meets
    // an equal value and adds nothing.
    for (SurfaceSample* s = a; s && s != aEnd; s = s->*Up) {
        const double x = s->uv[Axis];
        while (b != bEnd && b->*Up && x > b->uv[Axis])
            b = b->*Up;
        if (!(x < b->uv[Axis]))
            continue;
        const krLinear::Point2 at = Axis == 0 ? krLinear::Point2(x, b->uv[1]) : krLinear::Point2(b->uv[0], x);
        SurfaceSample* fresh = m.alloc->findOrCreateSample(at);
        // Position and normal are copied instead of evaluated again, so both sides of the seam
        // agree exactly and no gap shows.
        fresh->position = s->position;
        fresh->normal = s->normal;
        fresh->flags |= flag | SurfaceSample::kInitialized;
        fresh->*Up = b;
        // b's old Down neighbour is read and relinked before b's own pointer is overwritten;
        // afterwards it could not be reached from b.
        fresh->*Down = b->*Down;
        if (b->*Down)
            (b->*Down)->*Up = fresh;
        b->*Down = fresh;
        m.inserted.append(fresh);
        b = fresh;
    }
}

}  // namespace

bool buildSurfaceMesh(const krNUX::nuxCompactSurface& surface, SurfaceQuad* root, SurfaceQuadAllocator* alloc,
                      krGeom::CompactMesh* mesh, double deviation)
{
    if (!root || !alloc || !mesh)
        return false;
    QuadMeshContext m;
    m.alloc = alloc;
    // poleU and poleV are read just below, so the singularities have to be known first.
    if (!surface.knowsSingularities())
        surface.determineSingularities();
    m.hasPoleEdge = surface.poleU != 0 || surface.poleV != 0;
    setQuadSampleNeighbours(root);

    int next = 0;
    if (m.hasPoleEdge) {
        quadMeshBoundaryWalk(root, m.boundary);
        for (SurfaceSample* s : m.boundary) {
            s->classification = 1;
            s->index = next++;
            quadMeshLoad(*s, m.ws);
        }
    }
    TessQuadTreeSampleCollector collector(true);
    collector.collectSamples(root, m.ws, next);

    // Seam matching applies only to a quad without a parent. Each pair is run in both directions,
    // so that each side receives what only the other had; on the second run the samples just added
    // meet equal parameters and are not doubled.
    if (!root->getParent()) {
        SurfaceSample* c0 = root->getSample(0);
        SurfaceSample* c1 = root->getSample(1);
        SurfaceSample* c2 = root->getSample(2);
        SurfaceSample* c3 = root->getSample(3);
        if (c0->isUSeam() && c1->isUSeam()) {
            quadMeshMatchSeam<&SurfaceSample::above, &SurfaceSample::below, 1>(m, c0, c2, c1, c3,
                                                                              SurfaceSample::kUSeam);
            quadMeshMatchSeam<&SurfaceSample::above, &SurfaceSample::below, 1>(m, c1, c3, c0, c2,
                                                                              SurfaceSample::kUSeam);
        }
        if (c0->isVSeam() && c2->isVSeam()) {
            quadMeshMatchSeam<&SurfaceSample::right, &SurfaceSample::left, 0>(m, c0, c1, c2, c3,
                                                                             SurfaceSample::kVSeam);
            quadMeshMatchSeam<&SurfaceSample::right, &SurfaceSample::left, 0>(m, c2, c3, c0, c1,
                                                                             SurfaceSample::kVSeam);
        }
        for (SurfaceSample* s : m.inserted) {
            // Numbered before the leaves are triangulated, because their boundary walks pick up
            // the new samples and use index.
            s->index = m.ws.points.size();
            quadMeshLoad(*s, m.ws);
        }
    }

    SurfaceQuadLeafIterator leaves;
    for (leaves.sampleFrom(root); leaves.valid(); leaves.next())
        quadMeshTriangulateLeaf(m, leaves.getQuad());

    // Triangles hold numbers and the workspace holds copies, so the added samples are no longer
    // needed. One from a u seam is linked above and below, one from a v seam right and left; its
    // neighbours are joined across it before its release.
    for (SurfaceSample* s : m.inserted) {
        if (s->above && s->below) {
            s->above->below = s->below;
            s->below->above = s->above;
            s->above = s->below = nullptr;
        } else if (s->right && s->left) {
            s->right->left = s->left;
            s->left->right = s->right;
            s->right = s->left = nullptr;
        } else {
            continue;
        }
        alloc->releaseSample(s);
    }

    if (m.ws.triangles.empty())
        return false;
    if (deviation > 0.0) {
        // The split tests measure rows, columns and quad centres only, and
        // a leaf beside finer ones is triangulated across chords nobody
        // measured: the triangles are refined where they stray.
        const krLinear::Point2 lo = root->getSample(0)->uv, hi = root->getSample(3)->uv;
        const bool uSeam = root->getSample(0)->isUSeam() && root->getSample(1)->isUSeam();
        const bool vSeam = root->getSample(0)->isVSeam() && root->getSample(2)->isVSeam();
        const kr::vector<krLinear::Point2>& uvs = m.ws.uvs;
        // A seam edge keeps its points: the opposite side has the same ones.
        auto held = [&](int a, int b) {
            const krLinear::Point2 &p = uvs[a], &q = uvs[b];
            // An edge is held when both its ends lie on one and the same seam side of the domain.
            return (uSeam && p[0] == q[0] && (p[0] == lo[0] || p[0] == hi[0])) ||
                   (vSeam && p[1] == q[1] && (p[1] == lo[1] || p[1] == hi[1]));
        };
        krNUX::nuxCompactSurfaceEval* ctx = krNUX::getSurfaceEvalCtx(&surface);
        SurfaceSample sample;
        auto at = [&](const krLinear::Point2& uv, krLinear::Point& p, krLinear::Vector& n) {
            sample.uv = uv;
            sample.set(surface, ctx, false, false, false, false);
            p = sample.position;
            n = krLinear::Vector(sample.normal[0], sample.normal[1], sample.normal[2]);
        };
        m.ws.refineToDeviation(deviation, surface, at, held);
        // The evaluation context is borrowed for the whole refinement and goes back only after the
        // last call of at.
        krNUX::returnSurfaceEvalCtx(ctx);
    }
    m.ws.toCompactMesh(*mesh);
    return true;
}

// ---- grid mesher ----

bool buildGridMesh(const krNUX::nuxCompactSurface& surface, const kr::vector<SurfaceSample>& samples,
                   const kr::vector<double>& uParams, const kr::vector<double>& vParams, bool strips,
                   krGeom::CompactMesh* mesh)
{
    // samples must hold nu * nv entries row by row, with u running fastest. Only the lengths of
    // the parameter lists are used, and a mesh that already has vertices is refused.
    const int nu = uParams.size(), nv = vParams.size();
    if (!mesh || mesh->getNumVertices() > 0 || samples.size() != nu * nv)
        return false;
    compactMeshWorkSpace ws;
    for (const SurfaceSample& s : samples)
        quadMeshLoad(s, ws);
    if (!surface.knowsSingularities())
        surface.determineSingularities();
    const bool degenerate = surface.poleU != 0 || surface.poleV != 0;
    // Samples were loaded in order into an empty workspace, so a vertex number is also a position
    // in samples.
    auto onPole = [&](int k) { return samples[k].isUPole() || samples[k].isVPole(); };
    auto add = [&](int a, int b, int c) {
        // Where a grid edge collapses to a pole, two corners share one place and the triangle
        // would have no area.
        if (degenerate && int(onPole(a)) + int(onPole(b)) + int(onPole(c)) >= 2)
            return;
        ws.triangles.append(a);
        ws.triangles.append(b);
        ws.triangles.append(c);
    };
    for (int j = 0; j + 1 < nv; ++j)
        for (int i = 0; i + 1 < nu; ++i) {
            // With nu = 4, i = 1 and j = 2 the corners are a = 9, b = 10, c = 14 and d = 13. Fewer
            // than two rows or columns give vertices without triangles.
            const int a = j * nu + i, b = a + 1, c = a + nu + 1, d = a + nu;
            add(a, b, c);
            add(c, d, a);
        }
    ws.toCompactMesh(*mesh);
    if (strips)
        stripMesh(mesh);
    return true;
}

// ---- strips ----

bool stripMesh(krGeom::CompactMesh* mesh)
{
    if (!mesh)
        return false;
    // The builder takes both the mesh and its adjacency, so the adjacency is filled first and,
    // being declared earlier, outlives the builder. The return value does not tell how many strips
    // were found.
    krGeom::MeshAdjTris adjacency;
    krGeom::meshAdjTris(*mesh, adjacency);
    krGeom::MeshTriStrip builder(*mesh, adjacency);
    builder.computeStrips(16);
    return true;
}

}  // namespace krTess
