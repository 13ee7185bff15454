#include "Tessellation/TessQuadMesh.h"

#include "GeometryAlgorithms/MeshCore/MeshAdjacencyBuild.h"
#include "GeometryAlgorithms/MeshDisplay/MeshTriStrip.h"
#include "GeometryDefinitions/CompactMesh.h"
#include "NurbsKernel/Classes/nuxCompactSurface.h"
#include "Tessellation/Tess2dConstrainedTriangulate.h"
#include "Tessellation/TessQuadTree.h"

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
    int count = 0;
    if (root)
        getSamples(root, ws, next, count);
    return count;
}

void TessQuadTreeSampleCollector::addSample(SurfaceSample* s, compactMeshWorkSpace& ws, int& next, int& count)
{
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
    for (SurfaceSample* s = a; s && s != aEnd; s = s->*Up) {
        const double x = s->uv[Axis];
        while (b != bEnd && b->*Up && x > b->uv[Axis])
            b = b->*Up;
        if (!(x < b->uv[Axis]))
            continue;
        const krLinear::Point2 at = Axis == 0 ? krLinear::Point2(x, b->uv[1]) : krLinear::Point2(b->uv[0], x);
        SurfaceSample* fresh = m.alloc->findOrCreateSample(at);
        fresh->position = s->position;
        fresh->normal = s->normal;
        fresh->flags |= flag | SurfaceSample::kInitialized;
        fresh->*Up = b;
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
                      krGeom::CompactMesh* mesh)
{
    if (!root || !alloc || !mesh)
        return false;
    QuadMeshContext m;
    m.alloc = alloc;
    if (!surface.singularitiesKnown)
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
            s->index = m.ws.points.size();
            quadMeshLoad(*s, m.ws);
        }
    }

    SurfaceQuadLeafIterator leaves;
    for (leaves.sampleFrom(root); leaves.valid(); leaves.next())
        quadMeshTriangulateLeaf(m, leaves.getQuad());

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
    m.ws.toCompactMesh(*mesh);
    return true;
}

// ---- grid mesher ----

bool buildGridMesh(const krNUX::nuxCompactSurface& surface, const kr::vector<SurfaceSample>& samples,
                   const kr::vector<double>& uParams, const kr::vector<double>& vParams, bool strips,
                   krGeom::CompactMesh* mesh)
{
    const int nu = uParams.size(), nv = vParams.size();
    if (!mesh || mesh->getNumVertices() > 0 || samples.size() != nu * nv)
        return false;
    compactMeshWorkSpace ws;
    for (const SurfaceSample& s : samples)
        quadMeshLoad(s, ws);
    if (!surface.singularitiesKnown)
        surface.determineSingularities();
    const bool degenerate = surface.poleU != 0 || surface.poleV != 0;
    auto onPole = [&](int k) { return samples[k].isUPole() || samples[k].isVPole(); };
    auto add = [&](int a, int b, int c) {
        if (degenerate && int(onPole(a)) + int(onPole(b)) + int(onPole(c)) >= 2)
            return;
        ws.triangles.append(a);
        ws.triangles.append(b);
        ws.triangles.append(c);
    };
    for (int j = 0; j + 1 < nv; ++j)
        for (int i = 0; i + 1 < nu; ++i) {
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
    krGeom::MeshAdjTris adjacency;
    krGeom::meshAdjTris(*mesh, adjacency);
    krGeom::MeshTriStrip builder(*mesh, adjacency);
    builder.computeStrips(16);
    return true;
}

}  // namespace krTess
