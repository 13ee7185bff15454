/*
 * Helpers for whole meshes and single triangles: swapping with change notices, listing edges,
 * bounding boxes, nearest places, normals and grid parameters. They share no state and can be
 * called in any order. The triangle helpers work on raw arrays with three floats to a vertex and
 * three indices to a triangle, and use the indices unchecked, so callers must pass valid ones. The
 * nearest-place query is a thin wrapper over the weight computation, and the box array is filled
 * by the single-triangle version.
 */
#include "GeometryAlgorithms/MeshCore/MeshUtilities.h"

#include <algorithm>
#include <cfloat>
#include <chrono>
#include <cmath>
#include <utility>
#include <vector>

#include "Base/Linear/Tolerance.h"
#include "GeometryAlgorithms/Spatial/TriangleTests.h"
#include "GeometryDefinitions/GeomDebug.h"
#include "GeometryDefinitions/MeshModification.h"

namespace krGeom {

// Exchanges the contents, then tells both meshes what changed. Each notice covers what either mesh
// holds, because the mesh that lost its lines or normals has changed as much as the one that
// gained them.
void meshSwap(CompactMesh& a, CompactMesh& b)
{
    a.swap(b);
    MeshModification na(&a, MeshModification::eTopologyModified);
    MeshModification nb(&b, MeshModification::eTopologyModified);
    for (const CompactMesh* m : {&a, &b}) {
        // Ends at the first null attribute. A name present on both meshes is reported to each
        // notice twice.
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
    // Both meshes already hold their new contents when the first notice goes out.
    a.modified(na);
    b.modified(nb);
}

// Lists each undirected edge once as a pair of vertex indices, in ascending order. The caller owns
// the array and releases it with delete[]; without triangles it is null and count is 0.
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
            // Putting the smaller index first makes both directions of a shared edge equal, so
            // unique drops one. Triangles 0 1 2 and 2 1 3 give six entries and five edges.
            edges.emplace_back(std::min(a, b), std::max(a, b));
        }
    }
    std::sort(edges.begin(), edges.end());
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
    // Sized for the case where no edge is shared, three pairs a triangle. Only the first 2 * count
    // ints are filled: 10 of 12 in the example above.
    pairs = new int[6 * size_t(numTris)];
    for (const auto& e : edges) {
        pairs[2 * count] = e.first;
        pairs[2 * count + 1] = e.second;
        ++count;
    }
}

void meshTriBoundingBox(const MeshVertex* vertices, const MeshTriangle& triangle, BoundingBox& box)
{
    // Reads a MeshVertex as three consecutive floats. Starting from the first corner leaves only
    // two to compare.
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

// boxes must have room for count entries; a count of zero or less writes none.
void meshTriBoundingBoxes(const MeshVertex* vertices, const MeshTriangle* triangles, int count, BoundingBox* boxes)
{
    const auto started = std::chrono::steady_clock::now();
    for (int t = 0; t < count; ++t)
        meshTriBoundingBox(vertices, triangles[t], boxes[t]);
    debugChannel().print("meshTriBoundingBoxes: %d triangles, %f s\n", count,
                         std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
}

// Gives the weights of the triangle's point nearest to p and returns the squared distance to it. A
// degenerate triangle returns -1 with zero weights, so a caller looking for the smallest distance
// must test for a negative result first.
double meshTriClosestWeights(const float* fa, const float* fb, const float* fc, const double p[3],
                             double weights[3])
{
    const double a[3] = {fa[0], fa[1], fa[2]}, b[3] = {fb[0], fb[1], fb[2]}, c[3] = {fc[0], fc[1], fc[2]};
    double ab[3], ac[3], ap[3], bp[3], cp[3];
    for (int k = 0; k < 3; ++k) {
        ab[k] = b[k] - a[k];
        ac[k] = c[k] - a[k];
        ap[k] = p[k] - a[k];
        bp[k] = p[k] - b[k];
        cp[k] = p[k] - c[k];
    }
    // The same degeneracy rule as the mesh coordinate projection.
    const double n[3] = {ab[1] * ac[2] - ab[2] * ac[1], ab[2] * ac[0] - ab[0] * ac[2], ab[0] * ac[1] - ab[1] * ac[0]};
    // n is as long as twice the triangle's area. Returning here also keeps the divisions below
    // from having a zero divisor.
    if (n[0] * n[0] + n[1] * n[1] + n[2] * n[2] < krLinear::epsilon2Tol) {
        weights[0] = weights[1] = weights[2] = 0.0;
        return -1.0;
    }
    auto dot = [](const double* u, const double* v) { return u[0] * v[0] + u[1] * v[1] + u[2] * v[2]; };
    auto set = [&](double wa, double wb, double wc) {
        weights[0] = wa, weights[1] = wb, weights[2] = wc;
        double d2 = 0.0;
        for (int k = 0; k < 3; ++k) {
            const double q = wa * a[k] + wb * b[k] + wc * c[k] - p[k];
            d2 += q * q;
        }
        return d2;
    };
    // Voronoi regions of the corners, then of the edges, then the inside.
    const double d1 = dot(ab, ap), d2 = dot(ac, ap);
    if (d1 <= 0.0 && d2 <= 0.0)
        return set(1.0, 0.0, 0.0);
    const double d3 = dot(ab, bp), d4 = dot(ac, bp);
    if (d3 >= 0.0 && d4 <= d3)
        return set(0.0, 1.0, 0.0);
    const double vc = d1 * d4 - d3 * d2;
    if (vc <= 0.0 && d1 >= 0.0 && d3 <= 0.0) {
        // d1 - d3 equals the squared length of ab, so v is the fraction along that edge. With a
        // (0,0,0), b (4,0,0), c (0,4,0) and p (1,-2,0), d1 is 4 and d3 is -12: v is 0.25, the
        // nearest point (1,0,0) and the squared distance 4.
        const double v = d1 / (d1 - d3);
        return set(1.0 - v, v, 0.0);
    }
    const double d5 = dot(ab, cp), d6 = dot(ac, cp);
    if (d6 >= 0.0 && d5 <= d6)
        return set(0.0, 0.0, 1.0);
    const double vb = d5 * d2 - d1 * d6;
    if (vb <= 0.0 && d2 >= 0.0 && d6 <= 0.0) {
        const double w = d2 / (d2 - d6);
        return set(1.0 - w, 0.0, w);
    }
    const double va = d3 * d6 - d5 * d4;
    if (va <= 0.0 && (d4 - d3) >= 0.0 && (d5 - d6) >= 0.0) {
        // The same fraction along the edge from b to c; the divisor is that edge's squared length.
        const double w = (d4 - d3) / ((d4 - d3) + (d5 - d6));
        return set(0.0, 1.0 - w, w);
    }
    const double sum = va + vb + vc;
    const double v = vb / sum, w = vc / sum;
    // The first weight is taken as the remainder so that the three add up to one. For p (1,1,0) in
    // the same triangle va, vb and vc are 128, 64 and 64, giving weights 0.5, 0.25 and 0.25.
    return set(1.0 - v - w, v, w);
}

MeshCoord meshTriClosestPt(const float* vertices, const int* triangles, int t, const krLinear::Point& p)
{
    // Clamping the projection weight by weight can land on a corner while
    // an edge is nearer; the regions of the triangle give the nearest place.
    const int* c = triangles + 3 * size_t(t);
    const double q[3] = {p[0], p[1], p[2]};
    double w[3];
    // The returned distance is not used, so a degenerate triangle shows only as three zero weights
    // in the result.
    meshTriClosestWeights(vertices + 3 * size_t(c[0]), vertices + 3 * size_t(c[1]), vertices + 3 * size_t(c[2]), q,
                          w);
    return MeshCoord(t, w[0], w[1], w[2]);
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
    // Conversion rounds to the nearest float, which may lie just outside; one step inwards
    // corrects that. An upper end of 0.1 becomes about 0.1000000015 and is stepped down, while as
    // a lower end it is kept.
    flo = float(lo);
    if (double(flo) < lo)
        flo = std::nextafterf(flo, FLT_MAX);
    fhi = float(hi);
    if (double(fhi) > hi)
        fhi = std::nextafterf(fhi, -FLT_MAX);
}

}  // namespace

// Fills a two-float attribute with evenly spaced values over the range. margin is measured in grid
// spacings and is left free at both ends; 0 puts the outer vertices on the range's ends.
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
            // The slot comes from the grid's own vertex numbering, not from the loop order.
            float* uv = out + 2 * size_t(grid.vertexNum(k, j));
            uv[0] = (umin + du) * (1 - tu) + (umax - du) * tu;
            uv[1] = (vmin + dv) * (1 - tv) + (vmax - dv) * tv;
        }
    }
}

}  // namespace krGeom
