/*
 * Joins open boundary loops of a mesh that run within a tolerance of each other. The listed loops
 * are sampled into a separate line mesh, a topology computation on it finds which stretches belong
 * together, and the surface near the boundaries is then split at the ends of those stretches and
 * sewn. If some loops run the wrong way round, their windings are reversed and one more pass is
 * made. On failure the reversals are undone.
 */
#include "GeometryAlgorithms/MeshSeam/MeshStitch.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "GeometryAlgorithms/MeshCore/MeshCache.h"
#include "GeometryAlgorithms/MeshCore/MeshConvertRep.h"
#include "GeometryAlgorithms/MeshCore/MeshSelect.h"
#include "GeometryAlgorithms/MeshDisplay/MeshWinding.h"
#include "GeometryAlgorithms/MeshSeam/MeshLineTopology.h"
#include "GeometryAlgorithms/MeshSeam/MeshStitchSeam.h"
#include "GeometryAlgorithms/MeshSeam/SeamVec.h"

namespace krGeom {

using namespace seamvec;
namespace LT = MeshLineTopology;

namespace {

// A place on a boundary loop: segment is a position in the loop, not a mesh vertex, and the place
// is t times that vertex plus 1 - t times the next one.
struct StitchSample {
    int32_t loop;
    int32_t segment;
    float t;  // weight of the segment's first vertex
};

// The listed loops sampled into the line strips of a mesh of their own.
class StitchSampler {
public:
    // Returns false when fewer than two loops are left, as there is then nothing to pair.
    // Duplicate loop numbers collapse in the set, and numbers outside the boundaries match
    // nothing.
    bool build(const CompactMesh& mesh, const MeshBoundaries& boundaries, const kr::vector<int>& loops, double d)
    {
        std::set<int> listed(loops.begin(), loops.end());
        const double s = d / 5;
        const float* p = mesh.getVerticesRaw();
        std::vector<std::vector<StitchSample>> taking;
        for (int i = 0; i < boundaries.size(); ++i) {
            if (!listed.count(i))
                continue;
            std::vector<StitchSample> q;
            const int len = boundaries.getLength(i);
            const int32_t* v = boundaries.getStart(i);
            for (int k = 0; k < len; ++k) {
                q.push_back(StitchSample{i, k, 1.0f});
                const int32_t a = v[k], b = v[(k + 1) % len];
                const double l = std::sqrt(length2(V3(p[3 * a], p[3 * a + 1], p[3 * a + 2]) -
                                                   V3(p[3 * b], p[3 * b + 1], p[3 * b + 2])));
                // Pieces per segment, rounded to the nearest count for a step of a fifth of d.
                // With d = 1 and a segment of length 1, n is 5 and t takes 1, 0.8, 0.6, 0.4, 0.2;
                // the far end is the next segment's first sample.
                const int n = int(std::floor(l / s + 0.5));
                for (int j = 1; n > 1 && j < n; ++j)
                    q.push_back(StitchSample{i, k, float(1.0 - double(j) / n)});
            }
            // Loops with nine samples or fewer are left out. Strip numbers can therefore differ
            // from loop numbers, and stripLoop leads back from one to the other.
            if (q.size() > 9) {
                taking.push_back(q);
                stripLoop.push_back(i);
            }
        }
        if (taking.size() < 2)
            return false;
        std::vector<float> pos;
        std::vector<int32_t> points, lengths, lines;
        for (const auto& q : taking) {
            const int32_t first = int32_t(samples.size());
            for (const StitchSample& smp : q) {
                const int len = boundaries.getLength(smp.loop);
                const int32_t* v = boundaries.getStart(smp.loop);
                const int32_t a = v[smp.segment], b = v[(smp.segment + 1) % len];
                for (int c = 0; c < 3; ++c)
                    pos.push_back(smp.t * p[3 * a + c] + (1.0f - smp.t) * p[3 * b + c]);
                // Strip points are numbered like samples, so a line-mesh vertex index is also the
                // index of its sample; stitchTopology() depends on this.
                points.push_back(int32_t(samples.size()));
                samples.push_back(smp);
            }
            const int32_t n = int32_t(q.size());
            lengths.push_back(n);
            // The modulo joins the last sample to the first, making each strip a closed ring.
            for (int32_t k = 0; k < n; ++k)
                lines.insert(lines.end(), {first + k, first + (k + 1) % n});
        }
        lineMesh = kr::Reference<CompactMesh>(new CompactMesh(int32_t(samples.size()), nullptr));
        std::copy(pos.begin(), pos.end(), lineMesh->getVerticesRaw());
        lineMesh->resizeLineStripArrays(int32_t(points.size()), int32_t(lengths.size()));
        std::copy(points.begin(), points.end(), lineMesh->getLineStripPoints());
        std::copy(lengths.begin(), lengths.end(), lineMesh->getLineStripLengths());
        // Lengths were written through the raw pointer, so derived starts are cleared;
        // stitchTopology() later reads the strips by their starts.
        lineMesh->getLineStrips().clearStartsAndOffsets();
        lineMesh->resizeLineArray(int32_t(lines.size() / 2));
        std::copy(lines.begin(), lines.end(), reinterpret_cast<int32_t*>(lineMesh->getLines()));
        return true;
    }

    kr::Reference<CompactMesh> lineMesh;
    std::vector<StitchSample> samples;  // per line-mesh vertex
    std::vector<int> stripLoop;         // boundary loop of each strip
};

class Stitcher {
public:
    Stitcher(CompactMesh& mesh, kr::Reference<MeshAdjTris> adjacency, kr::Reference<MeshBoundaries> boundaries,
             const kr::vector<int>& loops, double tolerance, double seamTolerance)
        : m_mesh(mesh), m_adj(adjacency), m_boundaries(boundaries), m_loops(loops), m_tol(tolerance),
          m_seamTol(seamTolerance)
    {
    }

    bool run()
    {
        // A second pass happens only when the first returned 0 after reversing windings; needing a
        // reversal again counts as failure, so this cannot go back and forth.
        for (int pass = 0; pass < 2; ++pass) {
            const int r = onePass(pass);
            if (r == 1)
                return true;
            if (r < 0)
                break;
        }
        restore();
        return false;
    }

private:
    // 1 stitched, 0 windings reversed (another pass), -1 failed.
    int onePass(int pass)
    {
        StitchSampler sampler;
        if (!sampler.build(m_mesh, *m_boundaries, m_loops, m_tol))
            return -1;
        BitVector tris(m_mesh.getNumTriangles()), verts(m_mesh.getNumVertices());
        // Seeds the selection with the vertices of all boundary loops, not just the listed ones;
        // the two rounds below widen it so that the extracted patch reaches past the triangles at
        // the rim.
        for (int i = 0; i < m_boundaries->size(); ++i)
            for (const int32_t* v = m_boundaries->getStart(i); v != m_boundaries->getEnd(i); ++v)
                verts.setBit(*v);
        {
            MeshSelect select(m_mesh, *m_adj, tris, verts);
            select.selectTrianglesFromVertices(1);
            select.selectVerticesFromTriangles();
            select.selectTrianglesFromVertices(1);
            select.selectVerticesFromTriangles();
        }
        LT::TopologyAlg topology(*sampler.lineMesh);
        if (!topology.compute(m_tol))
            return -1;
        const BitVector& flip = topology.getOrientation();
        if (flip.numSet() > 0) {
            if (pass > 0)
                return -1;
            for (int s = 0; s < flip.size(); ++s) {
                if (!flip.isBitSet(s))
                    continue;
                // One triangle at the strip's loop is enough to start the reversal. m_boundaries
                // must stay as it is until this loop ends, since stripLoop holds numbers into it.
                const int first = *m_boundaries->getStart(sampler.stripLoop[size_t(s)]);
                if (m_adj->numTris(first) == 0)
                    return -1;
                const int t = m_adj->triIndices(first)[0];
                meshReverseWinding(m_mesh, *m_adj, t);
                m_reversed.push_back(t);
                // The reversal changed the mesh, so the next strip needs fresh adjacency.
                m_adj = m_cache.getAdjTris(m_mesh);
            }
            m_boundaries = m_cache.getBoundaries(m_mesh);
            return 0;
        }
        MeshModifyRep rep(m_mesh, tris, verts, *m_adj);
        TopoMesh& topo = rep.extract();
        if (!stitchTopology(topology, sampler, rep, topo))
            return -1;
        // The edited patch is merged back only after all stitching succeeded.
        rep.merge();
        return 1;
    }

    TopoMeshVertex segmentVertex(const MeshModifyRep& rep, const StitchSample& s, int end) const
    {
        // The modulo lets the last segment end at the loop's first vertex: in a loop of 12,
        // segment 11 with end 1 gives position 0.
        const int len = m_boundaries->getLength(s.loop);
        return rep.getTopoMeshVertex(m_boundaries->getStart(s.loop)[(s.segment + end) % len]);
    }

    // Works in two stages: first all splits, then all seams. A sample names its segment by the two
    // original loop vertices, so the edge between them must be looked up before any of them is
    // split.
    bool stitchTopology(LT::TopologyAlg& topology, const StitchSampler& sampler, MeshModifyRep& rep, TopoMesh& topo)
    {
        const CompactMesh& lines = *sampler.lineMesh;
        auto sampleOf = [&](const LT::Point& p, const StitchSample*& out) {
            // Point numbers are checked against the strips before use; a point outside them ends
            // the stitching.
            if (p.boundary < 0 || p.boundary >= lines.getNumLineStrips() || p.index < 0 ||
                p.index >= lines.getLineStripLengths()[p.boundary])
                return false;
            out = &sampler.samples[size_t(lines.getLineStripStarts()[p.boundary][p.index])];
            return true;
        };
        // Points on half-edges, to split there.
        std::map<TopoMeshEdgeData*, std::vector<std::pair<float, LT::Point*>>> filed;
        // The map is ordered by address, which can differ between runs, so the edges are also kept
        // in the order they were found.
        std::vector<TopoMeshEdge> order;
        for (LT::EdgeIterator it(topology); it.valid(); it.next()) {
            kr::Reference<LT::Edge> e = it.getEdge();
            for (LT::Point* p : {e->getFirstPoint().get(), e->getSecondPoint().get()}) {
                // Neighbouring edges can share a point, which must be placed just once.
                if (m_pointVertex.count(p) || filedPoints.count(p))
                    continue;
                const StitchSample* s = nullptr;
                if (!sampleOf(*p, s))
                    return false;
                const TopoMeshVertex a = segmentVertex(rep, *s, 0), b = segmentVertex(rep, *s, 1);
                if (!a || !b)
                    return false;
                // An edge covering a whole ring needs no exact corner, so its point moves to the
                // nearer segment end without a split; t = 0.5 goes to b.
                if (e->isCircular()) {
                    m_pointVertex[p] = s->t > 0.5f ? a : b;
                    continue;
                }
                TopoMeshEdge h = TopoMesh::findEdge(a, b);
                if (!h)
                    return false;
                if (!filed.count(h.data()))
                    order.push_back(h);
                filed[h.data()].push_back({s->t, p});
                filedPoints.insert(p);
            }
        }
        for (TopoMeshEdge h : order) {
            auto& pts = filed[h.data()];
            // Descending t walks from the first vertex to the second. With 0.8 and 0.4, the split
            // at 0.8 leaves a piece up to second that still contains 0.4.
            std::stable_sort(pts.begin(), pts.end(), [](const auto& x, const auto& y) { return x.first > y.first; });
            const TopoMeshVertex first = h.firstVertex(), second = h.secondVertex();
            TopoMeshEdge piece = h;
            for (const auto& pt : pts) {
                // Weight 1 is the first vertex itself. Because of the order such points come
                // before any split, when piece still starts there.
                if (pt.first >= 1.0f) {
                    m_pointVertex[pt.second] = piece.firstVertex();
                    continue;
                }
                // Taken between the ends of the whole edge, not of the remaining piece, because t
                // was measured on the whole segment.
                const V3 at = double(pt.first) * pos(first) + (1.0 - pt.first) * pos(second);
                const TopoMeshVertex v = insertOnEdge(topo, piece, at);
                m_pointVertex[pt.second] = v;
                piece = TopoMesh::findEdge(v, second);
                if (!piece)
                    return false;
            }
        }
        MeshStitchSeam seam(topo);
        // Connected before the first seam, so that rep learns of vertices the stitching takes away
        // before merge() runs.
        seam.getVertexSignal().connect(&rep, &MeshModifyRep::removeVertex);
        std::set<LT::Edge*> done;
        for (LT::EdgeIterator it(topology); it.valid(); it.next()) {
            kr::Reference<LT::Edge> e = it.getEdge();
            if (done.count(e.get()))
                continue;
            kr::Reference<LT::Edge> t = e->getTwin();
            done.insert(e.get());
            // An edge and its twin describe the same seam, so marking both keeps it from being
            // sewn twice.
            done.insert(t.get());
            LT::Point *e1 = e->getFirstPoint().get(), *e2 = e->getSecondPoint().get();
            LT::Point *t1 = t->getFirstPoint().get(), *t2 = t->getSecondPoint().get();
            if (!m_pointVertex.count(e1) || !m_pointVertex.count(e2) || !m_pointVertex.count(t1) ||
                !m_pointVertex.count(t2))
                return false;
            if (e->isCircular()) {
                if (!seam.stitchCircular(m_pointVertex[e1], m_pointVertex[t2], m_seamTol, true))
                    return false;
            } else if (!e->isTwinReversed()) {
                // The two sides run in opposite directions, so e1 meets t2 and e2 meets t1.
                if (!seam.stitch(m_pointVertex[e1], m_pointVertex[e2], m_pointVertex[t2], m_pointVertex[t1], m_seamTol,
                                 true))
                    return false;
                // Whichever side survived, points of the other side must be moved to its vertices,
                // because later edges look up their ends in m_pointVertex.
                if (seam.preservedA()) {
                    unite(t2, e1);
                    unite(t1, e2);
                } else {
                    unite(e1, t2);
                    unite(e2, t1);
                }
            }
        }
        return true;
    }

    // `point` and every point sharing its vertex take the vertex of `to`.
    void unite(LT::Point* point, LT::Point* to)
    {
        const TopoMeshVertex gone = m_pointVertex[point], kept = m_pointVertex[to];
        if (gone == kept)
            return;
        for (auto& e : m_pointVertex)
            if (e.second == gone)
                e.second = kept;
    }

    void restore()
    {
        // Undone last first, each with adjacency fetched anew, since each reversal changes the
        // mesh.
        for (auto it = m_reversed.rbegin(); it != m_reversed.rend(); ++it) {
            kr::Reference<MeshAdjTris> adj = m_cache.getAdjTris(m_mesh);
            meshReverseWinding(m_mesh, *adj, *it);
        }
        m_reversed.clear();
    }

    CompactMesh& m_mesh;
    SimpleMeshCache m_cache;
    kr::Reference<MeshAdjTris> m_adj;
    kr::Reference<MeshBoundaries> m_boundaries;
    // Held by reference, so the caller's list must outlive run().
    const kr::vector<int>& m_loops;
    double m_tol, m_seamTol;
    std::vector<int> m_reversed;
    // The keys point into the topology made in onePass(). Only a pass without reversals gets as
    // far as filling this, so it refers to one topology.
    std::map<LT::Point*, TopoMeshVertex> m_pointVertex;
    std::set<LT::Point*> filedPoints;
};

}  // namespace

bool meshStitch(CompactMesh& mesh, kr::Reference<MeshAdjTris> adjacency, kr::Reference<MeshBoundaries> boundaries,
                const kr::vector<int>& loops, double tolerance, double seamTolerance)
{
    if (!adjacency || !boundaries)
        return false;
    return Stitcher(mesh, adjacency, boundaries, loops, tolerance, seamTolerance).run();
}

bool meshStitch(CompactMesh& mesh, kr::Reference<MeshAdjTris> adjacency, kr::Reference<MeshBoundaries> boundaries,
                double tolerance, double seamTolerance)
{
    kr::vector<int> all;
    // With null boundaries the list stays empty, and the overload called below returns false.
    for (int i = 0; boundaries && i < boundaries->size(); ++i)
        all.push_back(i);
    return meshStitch(mesh, adjacency, boundaries, all, tolerance, seamTolerance);
}

}  // namespace krGeom
