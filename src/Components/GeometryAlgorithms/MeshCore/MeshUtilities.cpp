#include "GeometryAlgorithms/MeshCore/MeshUtilities.h"

#include <algorithm>
#include <cfloat>
#include <chrono>
#include <cmath>
#include <utility>
#include <vector>

#include "GeometryAlgorithms/Spatial/TriangleTests.h"
#include "GeometryDefinitions/GeomDebug.h"
#include "GeometryDefinitions/MeshModification.h"

namespace krGeom {

void meshSwap(CompactMesh& a, CompactMesh& b)
{
    a.swap(b);
    MeshModification na(&a, MeshModification::eTopologyModified);
    MeshModification nb(&b, MeshModification::eTopologyModified);
    for (const CompactMesh* m : {&a, &b}) {
        for (int32_t i = 0; const MeshAttributes* attr = m->getAttributes(i); ++i) {
            na.vertexAttribsModified(attr->getName());
            nb.vertexAttribsModified(attr->getName());
        }
    }
    auto either = [&](auto has) { return has(a) || has(b); };
    for (MeshModification* n : {&na, &nb}) {
        if (either([](const CompactMesh& m) { return m.getNumPolys() > 0; }))
            n->polysModified();
        if (either([](const CompactMesh& m) { return m.getNumTriStrips() > 0 || m.getNumTriFans() > 0; }))
            n->stripsAndFansModified();
        if (either([](const CompactMesh& m) { return m.getTriangleNormalsRaw() != nullptr; }))
            n->triangleNormalsModified();
        if (either([](const CompactMesh& m) { return m.getNumLines() > 0; }))
            n->linesModified();
        if (either([](const CompactMesh& m) { return m.getNumLineStrips() > 0; }))
            n->lineStripsModified();
    }
    a.modified(na);
    b.modified(nb);
}

void meshTrianglesAsLines(const CompactMesh& mesh, int& count, int*& pairs)
{
    const int32_t numTris = mesh.getNumTriangles();
    count = 0;
    pairs = nullptr;
    if (numTris <= 0)
        return;
    const int32_t* tris = mesh.getTrianglesRaw();
    std::vector<std::pair<int, int>> edges;
    edges.reserve(3 * size_t(numTris));
    for (int32_t t = 0; t < numTris; ++t) {
        for (int e = 0; e < 3; ++e) {
            const int a = tris[3 * size_t(t) + e], b = tris[3 * size_t(t) + (e + 1) % 3];
            edges.emplace_back(std::min(a, b), std::max(a, b));
        }
    }
    std::sort(edges.begin(), edges.end());
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
    pairs = new int[6 * size_t(numTris)];
    for (const auto& e : edges) {
        pairs[2 * count] = e.first;
        pairs[2 * count + 1] = e.second;
        ++count;
    }
}

void meshTriBoundingBox(const MeshVertex* vertices, const MeshTriangle& triangle, BoundingBox& box)
{
    const float* p = reinterpret_cast<const float*>(vertices + triangle[0]);
    float lo[3] = {p[0], p[1], p[2]}, hi[3] = {p[0], p[1], p[2]};
    for (int c = 1; c < 3; ++c) {
        const float* q = reinterpret_cast<const float*>(vertices + triangle[c]);
        for (int a = 0; a < 3; ++a) {
            lo[a] = std::min(lo[a], q[a]);
            hi[a] = std::max(hi[a], q[a]);
        }
    }
    box = BoundingBox(lo, hi);
}

void meshTriBoundingBoxes(const MeshVertex* vertices, const MeshTriangle* triangles, int count, BoundingBox* boxes)
{
    const auto started = std::chrono::steady_clock::now();
    for (int t = 0; t < count; ++t)
        meshTriBoundingBox(vertices, triangles[t], boxes[t]);
    debugChannel().print("meshTriBoundingBoxes: %d triangles, %f s\n", count,
                         std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
}

MeshCoord meshTriClosestPt(const float* vertices, const int* triangles, int t, const krLinear::Point& p)
{
    MeshCoord mc;
    mc.project(t, vertices, triangles, p);
    return mc;
}

krLinear::Normal meshTriNormal(const float* vertices, const int* triangle)
{
    krLinear::Point c[3];
    for (int k = 0; k < 3; ++k) {
        const float* v = vertices + 3 * size_t(triangle[k]);
        c[k] = krLinear::Point(v[0], v[1], v[2]);
    }
    return triNormal(c[0], c[1], c[2]);
}

namespace {

// The float range inside the double one.
void narrowInside(double lo, double hi, float& flo, float& fhi)
{
    flo = float(lo);
    if (double(flo) < lo)
        flo = std::nextafterf(flo, FLT_MAX);
    fhi = float(hi);
    if (double(fhi) > hi)
        fhi = std::nextafterf(fhi, -FLT_MAX);
}

}  // namespace

void createUniformParameterization(GridMesh& grid, const krString::CString& attribute,
                                   const krLinear::Range2d& range, double margin)
{
    float umin, umax, vmin, vmax;
    narrowInside(range.min()[0], range.max()[0], umin, umax);
    narrowInside(range.min()[1], range.max()[1], vmin, vmax);
    MeshAttributes* attr = grid.allocAttributes(attribute, 2);
    if (!attr)
        return;
    const int32_t nu = grid.nu(), nv = grid.nv();
    const float m = float(margin);
    // One column (row) has no spacing: it sits in the middle.
    const float du = nu > 1 ? m * (umax - umin) / (2 * m + float(nu - 1)) : 0.0f;
    const float dv = nv > 1 ? m * (vmax - vmin) / (2 * m + float(nv - 1)) : 0.0f;
    float* out = attr->asFloat();
    for (int32_t j = 0; j < nv; ++j) {
        const float tv = nv > 1 ? float(j) / float(nv - 1) : 0.5f;
        for (int32_t k = 0; k < nu; ++k) {
            const float tu = nu > 1 ? float(k) / float(nu - 1) : 0.5f;
            float* uv = out + 2 * size_t(grid.vertexNum(k, j));
            uv[0] = (umin + du) * (1 - tu) + (umax - du) * tu;
            uv[1] = (vmin + dv) * (1 - tv) + (vmax - dv) * tv;
        }
    }
}

}  // namespace krGeom
