/*
 * Flattens a triangle mesh by solving a sparse linear system for a least-squares conformal map,
 * then writes the result as UVs. flatten() runs the steps in a fixed order: clean a working copy,
 * check its topology and cut it open if needed, pin two boundary vertices, rotate, number the
 * unknowns, triangulate inner holes, solve, copy back. The steps share m_working, m_map,
 * m_projected and m_free, so each relies on the earlier ones having run. The target is written in
 * the last step alone, which is reached after a successful solve.
 */
#include "GeometryAlgorithms/MeshSeam/MeshReparameterize.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "Base/Linear/Tolerance.h"
#include "Base/OS/AppOutput.h"
#include "Base/OS/StopWatch.h"
#include "GeometryAlgorithms/MeshCore/MeshBoundary.h"
#include "GeometryAlgorithms/MeshCore/MeshCompact.h"
#include "GeometryAlgorithms/MeshSeam/CutSurface.h"
#include "GeometryAlgorithms/MeshSeam/SeamVec.h"
#include "GeometryAlgorithms/Planar/PolygonTriangulation.h"
#include "GeometryAlgorithms/Sparse/ConjugateGradient.h"
#include "GeometryDefinitions/MeshModification.h"

namespace krGeom {

using namespace seamvec;

namespace {

// Acceptance limit for the relative residual, tested once the iteration has ended, whatever ended
// it.
const double kReparamResidual = 1e-6;
// Much stricter limit, tested after each iteration to stop early.
const double kReparamDone = 1e-10;

// A rotation taking n (unit) to the z axis, as rows.
void reparamRotationToZ(const V3& n, double m[3][3])
{
    const V3 z(0, 0, 1);
    // The cross product gives the turning axis and, because n is unit, its length is the sine of
    // the angle; the dot product is the cosine.
    const V3 axis = cross(n, z);
    const double s = length(axis), c = dot(n, z);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            m[i][j] = i == j ? 1.0 : 0.0;
    // With n on the z axis the turning axis has no direction and 1 / s could overflow. The
    // identity set above then serves, or diag(1, -1, -1) when n points down, which takes (0, 0,
    // -1) to (0, 0, 1).
    if (s < 1e-300) {
        if (c < 0) {  // half a turn about x
            m[1][1] = -1;
            m[2][2] = -1;
        }
        return;
    }
    // Rodrigues' rotation formula written out. For n = (1, 0, 0): s = 1, c = 0, k = (0, -1, 0),
    // and the rows become (0, 0, -1), (0, 1, 0), (1, 0, 0), so n lands on (0, 0, 1).
    const V3 k = (1.0 / s) * axis;
    const double kx = k.x, ky = k.y, kz = k.z, t = 1 - c;
    m[0][0] = c + kx * kx * t, m[0][1] = kx * ky * t - kz * s, m[0][2] = kx * kz * t + ky * s;
    m[1][0] = ky * kx * t + kz * s, m[1][1] = c + ky * ky * t, m[1][2] = ky * kz * t - kx * s;
    m[2][0] = kz * kx * t - ky * s, m[2][1] = kz * ky * t + kx * s, m[2][2] = c + kz * kz * t;
}

V3 reparamOrthogonal(const V3& d)
{
    // The helper axis must not be nearly parallel to d, or the cross product would lose its
    // precision. x is used unless d lies within about 26 degrees of it; there d.y is at most about
    // 0.44 of the length, so y is well apart.
    const V3 a = std::fabs(d.x) < 0.9 * length(d) ? V3(1, 0, 0) : V3(0, 1, 0);
    return unit(cross(d, a));
}

}  // namespace

reparameterizeMesh::reparameterizeMesh(CompactMesh& mesh)
    : m_target(mesh), m_output(krOS::AppOutput::getInstance()), m_compact(true), m_cut(true)
{
    // The copy is taken here and not in flatten(), so edits made to the target after construction
    // are not part of it.
    m_working = mesh;
}

reparameterizeMesh::~reparameterizeMesh() = default;

bool reparameterizeMesh::flatten()
{
    krUtil::Progress progress;
    return flatten(progress);
}

bool reparameterizeMesh::flatten(krUtil::Progress& progress)
{
    {
        krUtil::Progress sub;
        // The slices handed out below (0.025, 0.1, four of 0.025, 0.75 and 0.025, after this one)
        // add up to 1. Each sub-progress of the earlier steps lives in its own block, so it ends
        // before the next slice starts.
        progress.subPhase(0.025, sub);
        sub.setCaption("Copying Mesh");
        prepareMesh(sub);
    }
    if (progress.cancelled())
        return false;
    Loops loops;
    int genus;
    {
        krUtil::Progress sub;
        progress.subPhase(0.1, sub);
        progress.setCaption("Finding Mesh Boundaries");
        genus = getMeshGenus(loops);
    }
    if (progress.cancelled())
        return false;
    m_output.info("- - - MeshReparameterize: genus = %d\n", genus);
    if (genus < 0)
        return false;
    // A closed mesh has no rim to pin, and a handle cannot be laid flat, so both need cutting. A
    // genus 0 mesh with several boundaries is not cut: its longest loop becomes the rim and
    // fillHoles() covers the others.
    if (genus > 0 || loops.size() == 0) {
        if (!m_cut)
            return false;
        cutSurface cut;
        if (!cut.makeDisk(m_working))
            return false;
        // getMeshGenus() appends to loops, so loops from before the cut must go first. The second
        // call also verifies that the cut really gave genus 0.
        loops.clear();
        if (getMeshGenus(loops) != 0)
            return false;
    }
    int fixed1 = -1, fixed2 = -1, outer;
    {
        krUtil::Progress sub;
        progress.subPhase(0.025, sub);
        progress.setCaption("Getting Extreme Vertices");
        outer = getExtremeVerts(loops, fixed1, fixed2);
    }
    // No loop was chosen, either because there is none or because each has zero extent; fixed1 and
    // fixed2 are then still -1 and must not be used as indices.
    if (outer < 0) {
        m_output.error("There must be a boundary for the disk, none found. No changes made.\n");
        m_output.info("- - - MeshReparameterize: outerBoundary = %d\n", -1);
        return false;
    }
    {
        krUtil::Progress sub;
        progress.subPhase(0.025, sub);
        progress.setCaption("Creating Plane");
        rotateAndProject(loops, outer, fixed1, fixed2);
    }
    {
        krUtil::Progress sub;
        progress.subPhase(0.025, sub);
        // Must come before fillHoles(), which copies the free indices from m_free into the filling
        // triangles.
        buildFreeToCompleteMapping(fixed1, fixed2);
    }
    kr::vector<triIndices> filling;
    {
        krUtil::Progress sub;
        progress.subPhase(0.025, sub);
        progress.setCaption("Filling Mesh Holes");
        fillHoles(loops, outer, filling);
    }
    kr::vector<double> uv;
    {
        krUtil::Progress sub;
        progress.subPhase(0.75, sub);
        progress.setCaption("Solving");
        const bool solved = doCG(filling, sub, uv);
        if (progress.cancelled() || !solved)
            return false;
    }
    krUtil::Progress sub;
    progress.subPhase(0.025, sub);
    progress.setCaption("Applying to Mesh");
    // Cancellation is no longer checked from here on, so the target gets its UVs completely or not
    // at all.
    applyUvsToMesh(uv);
    return true;
}

void reparameterizeMesh::prepareMesh(krUtil::Progress& progress)
{
    // Only positions and connectivity matter for the flattening; the target keeps its own UVs and
    // normals, as this is the working copy.
    m_working.deleteUVs();
    m_working.deleteNormals();
    meshCompact(m_working, progress, m_map);
    // m_map leads from target vertices to working vertices and applyUvsToMesh() reads the result
    // through it. If the compaction left a map of another size, a one-to-one map takes its place.
    if (m_map.getDomainSize() != m_target.getNumVertices()) {
        m_map.resize(m_target.getNumVertices(), m_working.getNumVertices());
        m_map.setSequential();
    }
    if (m_compact)
        return;
    // Counting boundary loops is the test for changed topology: merging vertices can close a slit
    // or join two rims, which changes the count.
    auto loopsOf = [this](const CompactMesh& mesh) {
        MeshBoundaries b;
        meshComputeBoundary(mesh, *m_cache.getAdjTris(mesh), *m_cache.getAdjVertices(mesh), b);
        return b.size();
    };
    const int original = loopsOf(m_target), compacted = loopsOf(m_working);
    m_output.info("prepareMesh: numBoundaries o = %d, c = %d\n", original, compacted);
    if (original != compacted) {
        m_output.info("prepareMesh: compacting changed topology, reverting\n");
        m_working = m_target;
        // The cache was asked for the compacted mesh's adjacency just above, so replacing the
        // whole mesh is reported as a topology change before anything asks for adjacency again.
        MeshModification m(&m_working, MeshModification::eTopologyModified);
        m_working.modified(m);
        const int n = m_target.getNumVertices();
        m_map.resize(n, n);
        m_map.setSequential();
    }
}

// Returns the genus, or -1 for a mesh that cannot be handled: a triangle with a repeated vertex, a
// loop shorter than three edges, or a negative computed genus. Loops are appended only on success,
// as closed chains of edges.
int reparameterizeMesh::getMeshGenus(Loops& loops)
{
    const int t = m_working.getNumTriangles();
    const MeshTriangle* tris = m_working.getTriangles();
    for (int i = 0; i < t; ++i) {
        const MeshTriangle& c = tris[i];
        if (c[0] == c[1] || c[1] == c[2] || c[0] == c[2]) {
            m_output.error("Found degenerate triangle %d (%d,%d,%d), mesh not changed. \n", i, c[0], c[1], c[2]);
            m_output.info("getMeshGenus: testDegenerate == true\n");
            return -1;
        }
    }
    MeshBoundaries b;
    meshComputeBoundary(m_working, *m_cache.getAdjTris(m_working), *m_cache.getAdjVertices(m_working), b);
    const int nb = b.size();
    m_output.info("getMeshGenus: numBoundaries %d \n", nb);
    int eb = 0;
    for (int i = 0; i < nb; ++i) {
        if (b.getLength(i) < 3) {
            m_output.info("getMeshGenus: boundary length < 3 \n");
            return -1;
        }
        eb += b.getLength(i);
    }
    const int v = m_working.getNumVertices();
    m_output.info("getMeshGenus: numBoundaryEdges %d \n", eb);
    m_output.info("getMeshGenus: numVertices %d \n", v);
    m_output.info("getMeshGenus: numTriangles %d \n", t);
    // Counting three edges per triangle takes inner edges twice and boundary edges once; adding
    // the boundary edges evens this out. Two triangles sharing an edge give (6 + 4) / 2 = 5.
    const int e = (3 * t + eb) / 2;
    m_output.info("getMeshGenus: numEdges %d \n", e);
    // Euler characteristic with each boundary loop counted as one extra face, as if capped. A
    // single triangle gives 1 + 3 + 1 - 3 = 2, hence genus 0; a closed torus gives 0, hence genus
    // 1.
    const int chi = nb + v + t - e;
    m_output.info("getMeshGenus: chi = %d + %d + %d - %d = %d \n", nb, v, t, e, chi);
    const int genus = (2 - chi) / 2;
    m_output.info("getMeshGenus: genus = ( 2 - %d ) / 2 = %d \n", chi, genus);
    // Separate pieces raise chi by 2 each. Two lone triangles give 2 + 6 + 2 - 6 = 4 and genus -1,
    // so a mesh in two such pieces is rejected here.
    if (genus < 0) {
        m_output.info("getMeshGenus: genus = %d \n", genus);
        return -1;
    }
    for (int i = 0; i < nb; ++i) {
        kr::vector<boundaryEdge> loop;
        const int32_t* s = b.getStart(i);
        const int len = b.getLength(i);
        for (int k = 0; k < len; ++k)
            loop.push_back(boundaryEdge{s[k], s[(k + 1) % len]});
        loops.push_back(loop);
    }
    return genus;
}

// Picks the loop with the largest bounding-box side as outer rim, and its lowest and highest
// vertex along that side as the two to pin. Returns the loop's index, or -1 with fixed1 and fixed2
// unchanged.
int reparameterizeMesh::getExtremeVerts(const Loops& loops, int& fixed1, int& fixed2)
{
    const float* p = m_working.getVerticesRaw();
    int best = -1;
    double bestExtent = 0;
    for (int l = 0; l < loops.size(); ++l) {
        double lo[3], hi[3];
        int loV[3] = {-1, -1, -1}, hiV[3] = {-1, -1, -1};
        for (int k = 0; k < 3; ++k)
            lo[k] = std::numeric_limits<double>::max(), hi[k] = -std::numeric_limits<double>::max();
        for (const boundaryEdge& e : loops[l])
            for (int k = 0; k < 3; ++k) {
                const double x = p[3 * size_t(e.from) + k];
                if (x < lo[k])
                    lo[k] = x, loV[k] = e.from;
                if (x > hi[k])
                    hi[k] = x, hiV[k] = e.from;
            }
        const double rx = hi[0] - lo[0], ry = hi[1] - lo[1], rz = hi[2] - lo[2];
        const int axis = rx >= ry && rx >= rz ? 0 : (ry >= rz ? 1 : 2);
        const double extent = hi[axis] - lo[axis];
        // The strict comparison starting from 0 rejects loops shrunk to a point, so the two pinned
        // vertices differ in position and thus in index. On a tie the earlier loop stays. Loops
        // with box sides (4, 1, 0) and (2, 3, 2) compare as 4 against 3.
        if (extent > bestExtent) {
            bestExtent = extent;
            best = l;
            fixed1 = loV[axis];
            fixed2 = hiV[axis];
        }
    }
    return best;
}

// Turns the mesh so that the plane fitted to the outer loop becomes the xy plane. The result
// supplies the pinned UVs, the start values and the triangle shapes for doCG().
void reparameterizeMesh::rotateAndProject(const Loops& loops, int outer, int fixed1, int fixed2)
{
    const float* p = m_working.getVerticesRaw();
    auto at = [p](int v) { return V3(p[3 * size_t(v)], p[3 * size_t(v) + 1], p[3 * size_t(v) + 2]); };
    const V3 d = at(fixed1) - at(fixed2);
    V3 normal;
    const kr::vector<boundaryEdge>& loop = loops[outer];
    if (loop.size() > 2) {
        for (int i = 0; i < loop.size(); ++i) {
            const int prevFrom = loop[i == 0 ? loop.size() - 1 : i - 1].from;
            // Sums the cross product of the outgoing and incoming edge at each corner, so left and
            // right turns cancel. A unit square running counterclockwise seen from +z adds (0, 0,
            // -1) four times, giving a normal along -z.
            normal += cross(at(loop[i].to) - at(loop[i].from), at(loop[i].from) - at(prevFrom));
        }
        normal = unit(normal);
    }
    if (length(normal) > 0) {
        const V3 dn = unit(d);
        // If the normal runs along the line between the pinned vertices, removing that component
        // would leave almost nothing to normalize, so a perpendicular is built from the line
        // itself.
        if (std::fabs(dot(normal, dn)) >= krLinear::parallelTol) {
            m_output.info("Parameterization: calculated planeNormal is (anti-)parallel to the vector between the fixed "
                          "vertices of the 3D-boundary.  Choosing a random orthogonal vector instead.\n");
            normal = reparamOrthogonal(dn);
        } else {
            m_output.info("Parameterization: calculated planeNormal is good.  Using orthogonal component.\n");
            // With the normal perpendicular to d, the pinned vertices get equal z after the
            // rotation, so their distance in x and y is their full 3D distance and they cannot
            // fall on one point.
            normal = unit(normal - dot(normal, dn) * dn);
        }
    } else {
        m_output.info("Parameterization: failed to calculateD planeNormal.  Choosing Z-axis instead.\n");
        normal = V3(0, 0, 1);
    }
    double m[3][3];
    reparamRotationToZ(normal, m);
    const int n = m_working.getNumVertices();
    m_projected.clear();
    for (int v = 0; v < n; ++v) {
        const V3 q = at(v);
        for (int r = 0; r < 3; ++r)
            m_projected.push_back(m[r][0] * q.x + m[r][1] * q.y + m[r][2] * q.z);
    }
}

// Numbers the vertices that are not pinned without gaps, in vertex order. With five vertices and 1
// and 3 pinned, m_free becomes 0, -1, 1, -1, 2. The two must be distinct for the count to match
// the 2n - 4 unknowns in doCG().
void reparameterizeMesh::buildFreeToCompleteMapping(int fixed1, int fixed2)
{
    m_fixed1 = fixed1;
    m_fixed2 = fixed2;
    m_free.clear();
    int next = 0;
    for (int v = 0; v < m_working.getNumVertices(); ++v)
        m_free.push_back(v == fixed1 || v == fixed2 ? -1 : next++);
}

// The triangles made here take part in the solve only; m_working is not changed.
void reparameterizeMesh::fillHoles(const Loops& loops, int outer, kr::vector<triIndices>& filling)
{
    const float* p = m_working.getVerticesRaw();
    for (int l = 0; l < loops.size(); ++l) {
        if (l == outer)
            continue;
        kr::vector<krLinear::Point> polygon;
        for (const boundaryEdge& e : loops[l])
            polygon.push_back(krLinear::Point(p[3 * size_t(e.from)], p[3 * size_t(e.from) + 1], p[3 * size_t(e.from) + 2]));
        kr::vector<int> tris;
        // A hole that cannot be triangulated is left open and the flattening goes on without it.
        if (!triangulatePolygon(polygon, tris, nullptr, nullptr))
            continue;
        for (int t = 0; t + 2 < tris.size(); t += 3) {
            // The corners are read in the order 2, 1, 0, which turns the winding round. tris holds
            // positions within the loop, so each goes through the loop's edge to reach a mesh
            // vertex.
            const int a = loops[l][tris[t + 2]].from, b = loops[l][tris[t + 1]].from, c = loops[l][tris[t]].from;
            filling.push_back(triIndices{{a, b, c, m_free[a], m_free[b], m_free[c]}});
        }
    }
}

// Assembles and solves for u and v of each free vertex; unknown 2 * f is u and 2 * f + 1 is v of
// free index f. Returns false on cancellation, when nothing is free, or when the residual stays
// too large.
bool reparameterizeMesh::doCG(const kr::vector<triIndices>& filling, krUtil::Progress& progress,
                              kr::vector<double>& uv)
{
    krOS::StopWatch watch;
    watch.start();
    const int n = m_working.getNumVertices();
    // Two unknowns for each vertex but the two pinned ones. Pinning two fixes position, turn and
    // size of the map; otherwise all vertices on one point would solve the system as well.
    const int size = 2 * n - 4;
    m_solveInfo = SolveInfo();
    if (size <= 0)
        return false;
    ConjugateGradient cg(size);
    NVector b(size), x0(size);
    for (int i = 0; i < size; ++i)
        b[i] = x0[i] = 0.0;
    const double eps = krLinear::epsilonTol;
    auto proj = [this](int v) { return V3(m_projected[3 * v], m_projected[3 * v + 1], m_projected[3 * v + 2]); };
    kr::Reference<MeshAdjTris> adj = m_cache.getAdjTris(m_working);
    // Filling triangles by vertex.
    std::vector<std::vector<int>> fillAt(static_cast<size_t>(n));
    for (int f = 0; f < filling.size(); ++f)
        for (int k = 0; k < 3; ++k)
            fillAt[size_t(filling[f].v[k])].push_back(f);
    const MeshTriangle* tris = m_working.getTriangles();
    // Adds what one triangle contributes to the two rows of vertex i. The corners must come in
    // winding order, because j and k get cross terms of opposite sign.
    auto addTriangle = [&](int fi, int i, int j, int k) {
        const V3 pi = proj(i), pj = proj(j), pk = proj(k);
        const V3 ij = pi - pj, kj = pk - pj, ik = pi - pk, jk = pj - pk;
        const double aj = length(cross(ij, kj)), ak = length(cross(ik, jk));
        // Too thin for cotangent weights: the sines of the angles at j and k
        // are tested, not the area, which would drop every triangle of a
        // small model (and a zero side counts as thin).
        if (!(aj > eps * length(ij) * length(kj)) || !(ak > eps * length(ik) * length(jk)))
            return;
        // Cotangent of the angle at k, opposite edge ij: the dot product over twice the area. The
        // next weight is the same for the angle at j. With i = (0, 0), j = (1, 0), k = (0, 1) both
        // are 1, the diagonal gets 2, and the u row reads 2ui - uj - vj - uk + vk = 0, which the
        // triangle's own coordinates satisfy: -1 + 1 = 0.
        const double wij = dot(pi - pk, pj - pk) / ak;
        const double wik = dot(pi - pj, pk - pj) / aj;
        SparseMatrix& a = cg.A();
        a.addToElement(2 * fi, 2 * fi, wij + wik);
        a.addToElement(2 * fi + 1, 2 * fi + 1, wij + wik);
        const int fj = m_free[j], fk = m_free[k];
        if (fj >= 0) {
            // A right angle opposite the edge has cotangent 0, so no entry is stored for it.
            if (std::fabs(wij) >= eps) {
                a.addToElement(2 * fi, 2 * fj, -wij);
                a.addToElement(2 * fi + 1, 2 * fj + 1, -wij);
            }
            // These unit terms couple u with v. Across an edge shared by two consistently wound
            // triangles j follows i in one and precedes it in the other, so they cancel and remain
            // only along open edges.
            a.addToElement(2 * fi, 2 * fj + 1, -1.0);
            a.addToElement(2 * fi + 1, 2 * fj, 1.0);
        } else {
            // A pinned neighbour is known, so its terms move to the right side with changed sign,
            // using its projected x and y as u and v.
            b[2 * fi] += wij * pj.x + pj.y;
            b[2 * fi + 1] += wij * pj.y - pj.x;
        }
        if (fk >= 0) {
            if (std::fabs(wik) >= eps) {
                a.addToElement(2 * fi, 2 * fk, -wik);
                a.addToElement(2 * fi + 1, 2 * fk + 1, -wik);
            }
            a.addToElement(2 * fi, 2 * fk + 1, 1.0);
            a.addToElement(2 * fi + 1, 2 * fk, -1.0);
        } else {
            b[2 * fi] += wik * pk.x - pk.y;
            b[2 * fi + 1] += wik * pk.y + pk.x;
        }
    };
    {
        krUtil::Progress sub;
        progress.subPhase(0.1, sub);
        for (int i = 0; i < n; ++i) {
            sub.set(double(i) / n);
            if (sub.cancelled())
                return false;
            const int fi = m_free[i];
            if (fi < 0)
                continue;
            // The projected position is the start value for the iteration, closer to the answer
            // than zero for a nearly flat mesh.
            x0[2 * fi] = m_projected[3 * i];
            x0[2 * fi + 1] = m_projected[3 * i + 1];
            const int32_t count = adj->numTris(i);
            const int32_t* around = adj->triIndices(i);
            for (int32_t s = 0; s < count; ++s) {
                const MeshTriangle& t = tris[around[s]];
                const int at = t[0] == i ? 0 : (t[1] == i ? 1 : 2);
                // Stepping cyclically from i keeps the triangle's winding whichever corner i is.
                addTriangle(fi, i, t[(at + 1) % 3], t[(at + 2) % 3]);
            }
            for (int f : fillAt[size_t(i)]) {
                const int32_t* v = filling[f].v;
                const int at = v[0] == i ? 0 : (v[1] == i ? 1 : 2);
                addTriangle(fi, i, v[(at + 1) % 3], v[(at + 2) % 3]);
            }
            // A vertex no triangle uses keeps its projected place.
            double diag = 0;
            // An empty row would make the matrix singular. With 1 on the diagonal and x0 on the
            // right the row simply reads u = x0.
            if (!cg.A().getElement(2 * fi, 2 * fi, diag) || diag == 0.0) {
                cg.A().addToElement(2 * fi, 2 * fi, 1.0);
                cg.A().addToElement(2 * fi + 1, 2 * fi + 1, 1.0);
                b[2 * fi] += x0[2 * fi];
                b[2 * fi + 1] += x0[2 * fi + 1];
            }
        }
    }
    if (progress.cancelled())
        return false;
    bool solved = false;
    {
        krUtil::Progress sub;
        progress.subPhase(0.8, sub);
        // Incomplete Cholesky is known not to break down for M-matrices. Obtuse angles or the unit
        // terms on open edges can give positive off-diagonal entries, and then the plain diagonal
        // is used.
        if (cg.A().isMMatrix())
            cg.initIncompleteCholeskyPreconditioner();
        else
            cg.initDiagonalPreconditioner();
        cg.initialize(b, x0);
        const double pivot = scaledPivotTolerance(b.dot(b), eps);
        m_solveInfo.setupSeconds = watch.stop();
        watch.clear();
        watch.start();
        int code = ConjugateGradient::Running;
        // In exact arithmetic conjugate gradients finish within as many steps as there are
        // unknowns, hence the limit. If it is reached, code stays Running and the residual
        // decides.
        for (int i = 0; i < size && !sub.cancelled(); ++i) {
            if (i % 100 == 0)
                sub.set(double(i) / size);
            // The size test keeps size / 20 from being zero in the modulo. For 1000 unknowns a
            // line appears every 50 steps, and step 500 reports 50%.
            if (size > 100 && i % (size / 20) == 0)
                m_output.info("Parameterization %5.1f%% complete\n", double(i) / size * 90 + 5);
            const ConjugateGradient::Status status = cg.iterate(eps, pivot);
            // Far below the residual accepted: as good as converged.
            const bool enough = cg.getConvergenceValue() < kReparamDone;
            if (status.isDone() || enough) {
                code = status.isDone() ? status.code() : ConjugateGradient::Converged;
                m_output.info("Parameterization: CG finished, code = %d\n", int(code));
                sub.set(1.0);
                break;
            }
        }
        m_solveInfo.solveSeconds = watch.stop();
        m_solveInfo.iterations = cg.getIteration();
        m_solveInfo.code = code;
        m_solveInfo.relativeResidual = cg.getConvergenceValue();
        // The tolerances are strict enough that the solver usually stops at
        // its iteration limit: accept only a small enough residual.
        solved = code == ConjugateGradient::Converged || m_solveInfo.relativeResidual < kReparamResidual;
        if (!solved)
            m_output.info("Parameterization: CG did not converge, residual = %g\n", m_solveInfo.relativeResidual);
    }
    if (progress.cancelled() || !solved)
        return false;
    krUtil::Progress sub;
    progress.subPhase(0.1, sub);
    uv.clear();
    const NVector& x = cg.x();
    for (int i = 0; i < n; ++i) {
        if (i % 100 == 0) {
            sub.set(double(i) / n);
            if (sub.cancelled())
                return false;
        }
        const int fi = m_free[i];
        // Pinned vertices take the same projected values that went into the right side, so the
        // result has two numbers for each working vertex, in vertex order.
        uv.push_back(fi < 0 ? m_projected[3 * i] : x[2 * fi]);
        uv.push_back(fi < 0 ? m_projected[3 * i + 1] : x[2 * fi + 1]);
    }
    return true;
}

void reparameterizeMesh::applyUvsToMesh(const kr::vector<double>& uv)
{
    const int n = uv.size() / 2;
    double lo[2] = {std::numeric_limits<double>::max(), std::numeric_limits<double>::max()};
    double hi[2] = {-std::numeric_limits<double>::max(), -std::numeric_limits<double>::max()};
    for (int i = 0; i < n; ++i)
        for (int k = 0; k < 2; ++k) {
            lo[k] = std::min(lo[k], uv[2 * i + k]);
            hi[k] = std::max(hi[k], uv[2 * i + k]);
        }
    // The longer side becomes 1; a side of zero length (all on one line)
    // takes the other's scale, a single point scale 1.
    const double ru = hi[0] - lo[0], rv = hi[1] - lo[1];
    double scale = 1.0;
    // One scale for both directions keeps the proportions, and with them the angles. A result 4
    // wide and 2 high gets min(0.25, 0.5) = 0.25 and fills 1 by 0.5.
    if (ru > 0 && rv > 0)
        scale = std::min(1.0 / ru, 1.0 / rv);
    else if (ru > 0 || rv > 0)
        scale = 1.0 / std::max(ru, rv);
    if (!m_target.getUVs())
        m_target.allocUVArray();
    float* out = m_target.getUVsRaw();
    for (int i = 0; i < m_target.getNumVertices(); ++i) {
        const int o = i < m_map.getDomainSize() ? m_map(i) : -1;
        if (o < 0 || o >= n)
            continue;  // dropped by the compaction: keeps its UV
        out[2 * i] = float((uv[2 * o] - lo[0]) * scale);
        out[2 * i + 1] = float((uv[2 * o + 1] - lo[1]) * scale);
    }
    MeshModification m(&m_target, MeshModification::eAttributesModified);
    m.uvsModified();
    m_target.modified(m);
}

// Tests edge e of triangle t against triangle s and records s as neighbour when it has the edge in
// the opposite direction. Returns true for an invalid mesh: the same direction in both triangles,
// or a further triangle on an edge that already has a neighbour.
bool reparameterizeMesh::compareTriangles(int e, int t, int s, int neighbours[3])
{
    const MeshTriangle* tris = m_working.getTriangles();
    const int a = tris[t][e], b = tris[t][(e + 1) % 3];
    auto has = [&](int from, int to) {
        for (int k = 0; k < 3; ++k)
            if (tris[s][k] == from && tris[s][(k + 1) % 3] == to)
                return true;
        return false;
    };
    if (neighbours[e] == -1) {
        if (has(b, a)) {
            neighbours[e] = s;
            return false;
        }
        if (has(a, b)) {
            m_output.error("Invalid mesh, reverse wound triangle %d (%d,%d,%d) \n", s, tris[s][0], tris[s][1], tris[s][2]);
            return true;
        }
        return false;
    }
    if (has(a, b) || has(b, a)) {
        m_output.error("Invalid mesh, non-manifold triangle %d (%d,%d,%d) \n", s, tris[s][0], tris[s][1], tris[s][2]);
        return true;
    }
    return false;
}

// Compares each triangle with all others, so the time grows with the square of the count. Edges
// left without neighbour are appended; the return value is the total number of edges, or -1.
int reparameterizeMesh::findBoundaryEdges(int triangleCount, kr::vector<unsortedEdge>& edges,
                                          krUtil::Progress& progress)
{
    const MeshTriangle* tris = m_working.getTriangles();
    int boundary = 0;
    for (int t = 0; t < triangleCount; ++t) {
        if (t % 100 == 0) {
            progress.set(double(t) / triangleCount);
            if (progress.cancelled())
                return -1;
        }
        const MeshTriangle& c = tris[t];
        if (c[0] == c[1] || c[1] == c[2] || c[0] == c[2]) {
            m_output.error("Found degenerate triangle %d (%d,%d,%d), mesh not changed. \n", t, c[0], c[1], c[2]);
            m_output.info("getMeshGenus: testDegenerate == true\n");
            return -1;
        }
        int neighbours[3] = {-1, -1, -1};
        for (int s = 0; s < triangleCount; ++s) {
            if (s == t)
                continue;
            for (int e = 0; e < 3; ++e)
                if (compareTriangles(e, t, s, neighbours))
                    return -1;
        }
        for (int e = 0; e < 3; ++e)
            if (neighbours[e] == -1) {
                edges.push_back(unsortedEdge{c[e], c[(e + 1) % 3], t, int8_t(e), false});
                ++boundary;
            }
    }
    return (boundary + 3 * triangleCount) / 2;
}

// Chains loose edges into closed loops by matching each end with an unused edge's start. Edges
// (0,1), (2,0), (1,2) become 0-1-2-0.
int reparameterizeMesh::orderBoundaries(kr::vector<unsortedEdge>& edges, Loops& loops)
{
    const int n = edges.size();
    for (int first = 0; first < n; ++first) {
        if (edges[first].used)
            continue;
        edges[first].used = true;
        kr::vector<boundaryEdge> loop;
        loop.push_back(boundaryEdge{edges[first].from, edges[first].to});
        if (edges[first].from == edges[first].to) {
            m_output.error("A degenerate boundary found, mesh not changed. \n");
            return -1;
        }
        while (loop.back().to != loop.front().from) {
            int found = -1;
            // Edges before first are already used, so the search can begin after it.
            for (int k = first + 1; k < n && found < 0; ++k)
                if (!edges[k].used && edges[k].from == loop.back().to)
                    found = k;
            if (found < 0) {
                m_output.error("Found an un-closed boundary, mesh not changed. \n");
                return -1;
            }
            if (edges[found].from == edges[found].to) {
                m_output.error("A degenerate boundary found, mesh not changed. \n");
                return -1;
            }
            edges[found].used = true;
            loop.push_back(boundaryEdge{edges[found].from, edges[found].to});
        }
        if (loop.size() < 3) {
            m_output.error("A degenerate boundary found, mesh not changed. \n");
            return -1;
        }
        loops.push_back(loop);
    }
    return loops.size();
}

}  // namespace krGeom
