/*
 * Closes boundary loops by copying the triangles around them into an editable half-edge mesh,
 * filling each loop there and writing the result back once at the end. meshHoleFill marks the
 * surroundings of the listed loops, extracts them and hands the loops one by one to a HoleFiller.
 * Its fill plans which loop vertices to use, triangulates, then splits faces and swaps edges, and
 * last solves a linear system for the new vertices, stopping where the requested quality says. The
 * loops share the one extracted mesh, so later ones see earlier patches. Until the final merge the
 * given mesh is only read.
 */
#include "GeometryAlgorithms/MeshSeam/MeshHoleFill.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "Base/Utility/ParallelSort.h"
#include "Base/Utility/Set.h"
#include "GeometryAlgorithms/MeshCore/MeshConvertRep.h"
#include "GeometryAlgorithms/MeshCore/MeshEdgeSwap.h"
#include "GeometryAlgorithms/MeshCore/MeshSelect.h"
#include "GeometryAlgorithms/MeshCore/MeshTwin.h"
#include "GeometryAlgorithms/MeshSeam/SeamVec.h"
#include "GeometryAlgorithms/Planar/PolygonTriangulation.h"
#include "GeometryAlgorithms/Sparse/ConjugateGradient.h"

namespace krGeom {

using namespace seamvec;

namespace {

// Split factor of refinePass: with a local edge length of 1.0 a face splits only if its centroid
// is more than about 0.707 from every corner.
const double kHoleFillAlpha = 1.4142135623730951;
const double kHoleFillTol = 1e-12;

struct HoleFillShares {
    double triangulation;
    double later;
};

HoleFillShares holeFillShares(HoleQuality q)
{
    if (q == eHoleTriangulate)
        return {1.0, 0.0};
    if (q == eHoleRefine)
        return {0.95, 0.05};
    return {0.85, 0.15};
}

// Valence of v once the faces in `gone` are deleted.
int holeFillValence(TopoMeshVertex v, const std::unordered_set<TopoMeshFaceData*>& gone)
{
    // Outgoing half-edges stand for faces here, so a vertex with one remaining triangle counts 1
    // even though it lies on the border.
    int n = 0;
    for (TopoMeshEdgeVertexIterator it(v); it.valid(); it.next())
        if (!gone.count(it.edge().face().data()))
            ++n;
    return n;
}

// The single remaining face of a tip vertex.
TopoMeshFace holeFillTipFace(TopoMeshVertex v, const std::unordered_set<TopoMeshFaceData*>& gone)
{
    for (TopoMeshEdgeVertexIterator it(v); it.valid(); it.next())
        if (!gone.count(it.edge().face().data()))
            return it.edge().face();
    return TopoMeshFace();
}

bool holeFillEdgeAlive(TopoMeshEdge e, const std::unordered_set<TopoMeshFaceData*>& gone)
{
    return e && !gone.count(e.face().data());
}

// A loop with the tips to delete before it can be filled: loop vertices that
// coincide with another loop vertex and are the tip of a single triangle.
struct HoleLoopPlan {
    std::vector<int32_t> loop;                    // mesh indices, tips erased
    std::vector<TopoMeshVertex> tips;             // to delete from H
    std::unordered_set<TopoMeshFaceData*> gone;   // their faces
};

// Sorts the loop positions by coordinates so that coincident vertices become neighbours, then
// walks neighbouring pairs and marks tips for deletion. It only records the plan, so a false
// result, for a vertex missing from the extracted mesh or a tip that cannot go, leaves nothing to
// undo.
bool holeFillPlanLoop(const MeshBoundaries& boundaries, int hole, const MeshConvertRep& rep,
                      const MeshAdjTris& adjTris, HoleLoopPlan& plan)
{
    std::vector<int32_t> loop(boundaries.getStart(hole), boundaries.getEnd(hole));
    const int n = int(loop.size());
    std::vector<TopoMeshVertex> hv(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        hv[size_t(i)] = rep.getTopoMeshVertex(loop[size_t(i)]);
        if (!hv[size_t(i)])
            return false;
    }
    std::vector<int> order(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        order[size_t(i)] = i;
    // Compares exactly, x first, then y, then z; a tolerance here would break the strict weak
    // ordering that sorting needs.
    auto less = [&](int a, int b) {
        const double* p = hv[size_t(a)].data()->point;
        const double* q = hv[size_t(b)].data()->point;
        for (int k = 0; k < 3; ++k)
            if (p[k] != q[k])
                return p[k] < q[k];
        return false;
    };
    if (n > 0)
        krUtil::parallelSort(order.data(), order.data() + n, less);

    std::vector<bool> drop(static_cast<size_t>(n), false);
    // A tip goes when no other corner of its triangle is a tip too.
    auto removeTip = [&](int position) {
        TopoMeshVertex v = hv[size_t(position)];
        // Its one face must be all the mesh has there: a vertex where
        // another fan meets would leave that fan on a deleted vertex.
        const int32_t index = loop[size_t(position)];
        if (index < 0 || adjTris.numTris(index) != 1)
            return false;
        TopoMeshFace f = holeFillTipFace(v, plan.gone);
        TopoMeshEdge e = f.firstEdge();
        // A neighbour of valence 1 has this triangle as its only face too, and deleting it would
        // leave that neighbour without a face.
        for (int k = 0; k < 3; ++k, e = e.next())
            if (e.firstVertex() != v && holeFillValence(e.firstVertex(), plan.gone) == 1)
                return false;
        // Recorded at once, since the valence tests that follow must already count this face as
        // deleted.
        plan.gone.insert(f.data());
        plan.tips.push_back(v);
        drop[size_t(position)] = true;
        return true;
    };
    int prev = n > 0 ? order[0] : -1;
    for (int s = 1; s < n; ++s) {
        const int cur = order[size_t(s)];
        const double* p = hv[size_t(prev)].data()->point;
        const double* q = hv[size_t(cur)].data()->point;
        const bool same = std::fabs(p[0] - q[0]) <= kHoleFillTol && std::fabs(p[1] - q[1]) <= kHoleFillTol &&
                          std::fabs(p[2] - q[2]) <= kHoleFillTol;
        if (!same || hv[size_t(prev)] == hv[size_t(cur)]) {
            prev = cur;
            continue;
        }
        bool curRemoved = false, prevRemoved = false;
        int current = cur;
        if (holeFillValence(hv[size_t(cur)], plan.gone) == 1) {
            if (!removeTip(cur))
                return false;
            curRemoved = true;
            current = prev;
        }
        if (!drop[size_t(prev)] && holeFillValence(hv[size_t(prev)], plan.gone) == 1) {
            if (!removeTip(prev))
                return false;
            prevRemoved = true;
        }
        // With both gone the next position starts a new comparison: if entries 0 and 1 of the
        // order go at s = 1, prev becomes entry 2 and the loop goes on with s = 3.
        if (curRemoved && prevRemoved) {
            if (s + 1 < n) {
                prev = order[size_t(s + 1)];
                ++s;
            }
        } else {
            prev = curRemoved ? current : cur;
        }
    }
    for (int i = 0; i < n; ++i)
        if (!drop[size_t(i)])
            plan.loop.push_back(loop[size_t(i)]);
    return true;
}

using HoleFillEdgeSet = kr::set<TopoMeshEdge>;

// An edge is stored under just one of its two half-edges, so both have to be looked up.
bool holeFillInSet(const HoleFillEdgeSet& set, TopoMeshEdge e)
{
    return set.find(e) != set.end() || (e.twin() && set.find(e.twin()) != set.end());
}

// Carries the working state of one hole at a time; fill clears each container before using it, so
// one object serves the holes in turn.
class HoleFiller {
public:
    HoleFiller(CompactMesh& mesh, const MeshAdjTris& adjTris, const MeshAdjVertices& adjVerts, TopoMesh& topo,
               MeshModifyRep& rep, MeshEdgeSwapper& swapper)
        : m_mesh(mesh), m_adjTris(adjTris), m_adjVerts(adjVerts), m_topo(topo), m_rep(rep), m_swapper(swapper)
    {
    }

    // Skipped concerns one hole and is decided before the extracted mesh is changed for it;
    // Cancelled ends the whole run, as that mesh may by then be half edited.
    enum Outcome { Filled, Skipped, Cancelled };

    Outcome fill(const MeshBoundaries& boundaries, int hole, HoleQuality quality, krUtil::Progress& progress)
    {
        const HoleFillShares shares = holeFillShares(quality);
        HoleLoopPlan plan;
        if (!holeFillPlanLoop(boundaries, hole, m_rep, m_adjTris, plan))
            return Skipped;
        const int n = int(plan.loop.size());
        if (n < 3)
            return Skipped;
        std::vector<TopoMeshVertex> hv(static_cast<size_t>(n));
        kr::vector<krLinear::Point> polygon;
        for (int i = 0; i < n; ++i) {
            hv[size_t(i)] = m_rep.getTopoMeshVertex(plan.loop[size_t(i)]);
            polygon.push_back(hv[size_t(i)].point());
        }
        // Pairs joined by an interior edge that reaches H's border again
        // would make a fold; the tips' faces are treated as gone already.
        BitVector forbidden(n * n);
        // The table holds ordered pairs, bit i * n + j; with n = 5 the pair (1, 3) is bit 8. Both
        // half-edges must be alive for a pair to be barred, since a border edge still has a free
        // side the patch can use.
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) {
                if (i == j)
                    continue;
                TopoMeshEdge e = TopoMesh::findEdge(hv[size_t(i)], hv[size_t(j)]);
                if (!holeFillEdgeAlive(e, plan.gone) || !holeFillEdgeAlive(e.twin(), plan.gone))
                    continue;
                if (hv[size_t(j)].onBoundary())
                    forbidden.setBit(i * n + j);
            }
        kr::vector<int> triples;
        {
            krUtil::Progress sub;
            progress.subPhase(shares.triangulation, sub);
            const bool ok = triangulatePolygon(polygon, triples, &forbidden, &sub);
            // Asked before ok is looked at, so that a cancelled triangulation is not reported as a
            // hole that cannot be filled.
            if (progress.cancelled())
                return Cancelled;
            if (!ok)
                return Skipped;
            for (int t = 0; t + 2 < triples.size(); t += 3) {
                const TopoMeshVertex a = hv[size_t(triples[t])], b = hv[size_t(triples[t + 1])],
                                     c = hv[size_t(triples[t + 2])];
                // allocTriangle(b, a, c) below will create the half-edges b-a, a-c and c-b; if one
                // is already in use, the patch would give it a second face. All triples are
                // checked before anything changes.
                if (holeFillEdgeAlive(TopoMesh::findEdge(b, a), plan.gone) ||
                    holeFillEdgeAlive(TopoMesh::findEdge(a, c), plan.gone) ||
                    holeFillEdgeAlive(TopoMesh::findEdge(c, b), plan.gone))
                    return Skipped;
            }
            // Only now that the hole will be filled do the tips go.
            for (TopoMeshVertex tip : plan.tips) {
                m_rep.removeVertex(tip);
                m_topo.deleteVertex(tip);
            }
            // Taken after the tips are deleted and before the patch exists, so the set holds no
            // dead edge and none of the patch's own.
            m_oldEdges.clear();
            for (TopoMeshEdge e = m_topo.firstEdge(); e; e = e.nextInMesh())
                m_oldEdges.insert(e.data());
            m_patch.clear();
            for (int t = 0; t + 2 < triples.size(); t += 3) {
                const TopoMeshVertex a = hv[size_t(triples[t])], b = hv[size_t(triples[t + 1])],
                                     c = hv[size_t(triples[t + 2])];
                m_patch.push_back(m_topo.allocTriangle(b, a, c));
            }
            meshTwin(m_topo);
            sub.set(1.0);
        }
        if (quality == eHoleTriangulate)
            return Filled;

        krUtil::Progress sub;
        progress.subPhase(shares.later, sub);
        m_interior.clear();
        for (TopoMeshFace f : m_patch) {
            TopoMeshEdge e = f.firstEdge();
            for (int k = 0; k < 3; ++k, e = e.next()) {
                // An edge is interior only if both of its half-edges are new. Rim edges have an
                // old twin and stay out of the set, which keeps the swaps from changing the hole's
                // outline.
                if (!e.twin() || m_oldEdges.count(e.data()) || m_oldEdges.count(e.twin().data()))
                    continue;
                if (!holeFillInSet(m_interior, e))
                    m_interior.insert(e);
            }
        }
        m_scale.clear();
        m_inserted.clear();
        const float* positions = m_mesh.getVerticesRaw();
        // Each loop vertex gets the mean length of its edges in the given mesh, so patch edges do
        // not count: neighbours at distances 1, 2 and 3 give 2.0. Without neighbours the value is
        // 0.
        for (int i = 0; i < n; ++i) {
            const int32_t v = plan.loop[size_t(i)];
            const int32_t count = m_adjVerts.numVertices(v);
            const int32_t* nb = m_adjVerts.vertexIndices(v);
            double sum = 0;
            const V3 p(positions[3 * size_t(v)], positions[3 * size_t(v) + 1], positions[3 * size_t(v) + 2]);
            for (int32_t k = 0; k < count; ++k) {
                const size_t o = 3 * size_t(nb[k]);
                sum += distance(p, V3(positions[o], positions[o + 1], positions[o + 2]));
            }
            m_scale[hv[size_t(i)].data()] = count > 0 ? sum / count : 0.0;
        }
        // Each round of splits is followed by swaps before the faces are judged again; the first
        // pass that splits nothing ends the loop.
        while (refinePass())
            meshSwapEdgesRepeatedly(m_topo, m_interior, m_swapper);
        if (progress.cancelled())
            return Cancelled;
        if (quality == eHoleRefine)
            return Filled;
        if (!fair(progress, sub) || progress.cancelled())
            return Cancelled;
        return Filled;
    }

private:
    double scaleOf(TopoMeshVertex v) const
    {
        auto it = m_scale.find(v.data());
        return it != m_scale.end() ? it->second : 0.0;
    }

    // Splits the faces that are large for their surroundings and tells whether there were any.
    // With scale 1.0 at all corners, an equilateral face of side 1.3 has its centroid 0.751 from
    // each corner, times the factor 1.061, and splits; at side 1.2 the product is 0.980 and it
    // stays.
    bool refinePass()
    {
        std::vector<TopoMeshFace> next;
        bool split = false;
        for (TopoMeshFace f : m_patch) {
            const V3 c(f.centroid());
            TopoMeshVertex corners[3];
            TopoMeshEdge e = f.firstEdge();
            double s = 0;
            for (int k = 0; k < 3; ++k, e = e.next()) {
                corners[k] = e.firstVertex();
                s += scaleOf(corners[k]);
            }
            s /= 3.0;
            bool doSplit = true;
            for (TopoMeshVertex v : corners) {
                const double d = kHoleFillAlpha * distance(c, pos(v));
                if (!(d > scaleOf(v) && d > s))
                    doSplit = false;
            }
            if (!doSplit) {
                next.push_back(f);
                continue;
            }
            split = true;
            TopoMeshEdge noted[3];
            e = f.firstEdge();
            for (int k = 0; k < 3; ++k, e = e.next())
                noted[k] = e;
            TopoMeshVertex nv = m_topo.subdivideFace(f, c.point());
            // The new vertex takes the mean scale of the corners, so the wanted size blends across
            // the hole.
            m_scale[nv.data()] = s;
            m_inserted.push_back(nv);
            for (TopoMeshEdgeVertexIterator it(nv); it.valid(); it.next()) {
                if (!holeFillInSet(m_interior, it.edge()))
                    m_interior.insert(it.edge());
                next.push_back(it.edge().face());
            }
            for (TopoMeshEdge ne : noted) {
                if (!holeFillInSet(m_interior, ne))
                    continue;
                bool veto = false;
                // The same criterion meshHoleFill connects to the swapper, asked directly here; a
                // veto leaves the edge as it is.
                MeshEdgeSwapper::minimizeOppositeAngleSum(ne, veto);
                if (!veto)
                    m_topo.swapEdge(ne);
            }
        }
        m_patch.swap(next);
        return split;
    }

    // Neighbours of w not on H's border.
    void innerNeighbours(TopoMeshVertex w, std::vector<TopoMeshVertex>& out) const
    {
        out.clear();
        for (TopoMeshEdgeVertexIterator it(w); it.valid(); it.next()) {
            TopoMeshVertex u = it.edge().secondVertex();
            if (!u.onBoundary())
                out.push_back(u);
        }
    }

    // Adds x U(w) to the rows of block `row` (three coordinates).
    void addUmbrella(int row, TopoMeshVertex w, double x, ConjugateGradient& cg, NVector& b,
                     const std::unordered_map<TopoMeshVertexData*, int>& column) const
    {
        std::vector<TopoMeshVertex> nb;
        innerNeighbours(w, nb);
        // Unknown vertices go into the matrix; fixed ones move to the right-hand side with the
        // sign changed. U(w) is the sum of w's inner neighbours minus their count times w, so with
        // x = 1 and two neighbours the factors are 1, 1 and -2.
        for (TopoMeshVertex u : nb) {
            auto it = column.find(u.data());
            for (int k = 0; k < 3; ++k) {
                if (it != column.end())
                    cg.A().addToElement(3 * row + k, 3 * it->second + k, x);
                else
                    b[3 * row + k] -= x * u.data()->point[k];
            }
        }
        const double d = double(nb.size());
        auto it = column.find(w.data());
        for (int k = 0; k < 3; ++k) {
            if (it != column.end())
                cg.A().addToElement(3 * row + k, 3 * it->second + k, -x * d);
            else
                b[3 * row + k] += x * d * w.data()->point[k];
        }
    }

    // Moves the inserted vertices towards the place where the umbrella of the umbrella is zero at
    // each of them, with the other vertices held fixed. False means cancelled, and then no point
    // has been moved.
    bool fair(krUtil::Progress& progress, krUtil::Progress& sub)
    {
        const int k = int(m_inserted.size());
        if (k == 0) {
            sub.set(1.0);
            return true;
        }
        const int n = 3 * k;
        std::unordered_map<TopoMeshVertexData*, int> column;
        for (int i = 0; i < k; ++i)
            column[m_inserted[size_t(i)].data()] = i;
        ConjugateGradient cg(n);
        NVector b(n), x0(n);
        for (int i = 0; i < n; ++i)
            b[i] = 0.0;
        std::vector<TopoMeshVertex> nq;
        for (int i = 0; i < k; ++i) {
            TopoMeshVertex q = m_inserted[size_t(i)];
            for (int c = 0; c < 3; ++c)
                x0[3 * i + c] = q.data()->point[c];
            innerNeighbours(q, nq);
            // U applied twice at q is the sum of U over its neighbours minus their count times
            // U(q); this line adds the second part and the loop the first.
            addUmbrella(i, q, -double(nq.size()), cg, b, column);
            for (TopoMeshVertex c : nq)
                addUmbrella(i, c, 1.0, cg, b, column);
        }
        cg.initDiagonalPreconditioner();
        cg.initialize(b, x0);
        const double pivot = scaledPivotTolerance(b.dot(b), kHoleFillTol);
        // At most one step per unknown; if the solver has not converged by then, the last iterate
        // is used.
        for (int it = 0; it < n; ++it) {
            if (it % 100 == 0) {
                if (progress.cancelled())
                    return false;
                sub.set(double(it + 1) / n);
            }
            if (cg.iterate(kHoleFillTol, pivot).isDone()) {
                sub.set(1.0);
                break;
            }
        }
        const NVector& x = cg.x();
        for (int i = 0; i < k; ++i)
            m_inserted[size_t(i)].setPoint(krLinear::Point(x[3 * i], x[3 * i + 1], x[3 * i + 2]));
        return true;
    }

    CompactMesh& m_mesh;
    const MeshAdjTris& m_adjTris;
    const MeshAdjVertices& m_adjVerts;
    TopoMesh& m_topo;
    MeshModifyRep& m_rep;
    MeshEdgeSwapper& m_swapper;
    std::unordered_set<TopoMeshEdgeData*> m_oldEdges;
    std::vector<TopoMeshFace> m_patch;
    HoleFillEdgeSet m_interior;
    std::unordered_map<TopoMeshVertexData*, double> m_scale;
    // The position in this list is also the block number of the vertex in the linear system.
    std::vector<TopoMeshVertex> m_inserted;
};

}  // namespace

int meshHoleFill(CompactMesh& mesh, const MeshAdjTris& adjTris, const MeshAdjVertices& adjVerts,
                 const MeshBoundaries& boundaries, const kr::list<int>& holes, HoleQuality quality,
                 krUtil::Progress& progress)
{
    if (holes.empty())
        return 0;
    BitVector vertices(mesh.getNumVertices());
    double total = 0;
    for (int h : holes) {
        if (h < 0 || h >= boundaries.size())
            continue;
        for (const int32_t* v = boundaries.getStart(h); v != boundaries.getEnd(h); ++v)
            if (*v >= 0 && *v < vertices.size())
                vertices.setBit(*v);
        total += boundaries.getLength(h);
    }
    // Written this way it also rejects a NaN total, and it keeps the progress shares below from
    // dividing by zero.
    if (!(total > 0))
        return 0;
    BitVector triangles(mesh.getNumTriangles());
    {
        MeshSelect select(mesh, adjTris, triangles, vertices);
        // Fairing leaves out neighbours on H's border, so the selection has to reach some way
        // beyond the loops for the surface around them to count.
        select.selectTrianglesFromVertices(2);
        select.selectTrianglesRecursive(true);
        select.selectTrianglesRecursive(true);
        select.selectVerticesFromTriangles();
    }
    MeshModifyRep rep(mesh, triangles, vertices, adjTris);
    TopoMesh& topo = rep.extract();
    MeshEdgeSwapper swapper;
    swapper.getVetoSignal().connect(&MeshEdgeSwapper::minimizeOppositeAngleSum);
    HoleFiller filler(mesh, adjTris, adjVerts, topo, rep, swapper);

    int filled = 0, number = 0;
    const int count = holes.size();
    for (int h : holes) {
        ++number;
        krUtil::Progress sub;
        const bool listed = h >= 0 && h < boundaries.size();
        // Progress is shared out by loop length: loops of length 2 and 6 get 0.25 and 0.75.
        progress.subPhase(listed ? boundaries.getLength(h) / total : 0.0, sub);
        char caption[64];
        std::snprintf(caption, sizeof caption, "Filling hole %d of %d", number, count);
        sub.setCaption(caption);
        if (!listed)
            continue;
        const HoleFiller::Outcome r = filler.fill(boundaries, h, quality, sub);
        // Returning here skips the merge, so patches already made for earlier holes are dropped as
        // well.
        if (r == HoleFiller::Cancelled)
            return 0;
        if (r == HoleFiller::Filled)
            ++filled;
    }
    if (filled > 0)
        rep.merge();
    return filled;
}

}  // namespace krGeom
