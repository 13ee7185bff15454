/*
 * Brings two boundary chains to the same vertices at the same places, then merges them edge by
 * edge if asked. Both public calls measure the chains, take the longer as the first chain and pass
 * the ends to SeamZipper, which edits the mesh as it walks. seamGlue follows and needs the equal
 * edge counts that a finished zip leaves. The first chain is followed along the boundary and the
 * second against it, so facing vertices advance together. The mesh is the shared state, and
 * boundary edges are looked up afresh as the zip proceeds.
 */
#include "GeometryAlgorithms/MeshSeam/MeshStitchSeam.h"

#include <cmath>
#include <vector>

#include "Base/Utility/ReferenceCount.h"
#include "GeometryAlgorithms/MeshSeam/SeamVec.h"

namespace krGeom {

using namespace seamvec;

// preserved is written by both stitch calls before any zipping, so it describes the latest call
// that got past its checks, even if that call then failed.
class MeshStitchSeamImpl : public kr::ImplBase {
public:
    MeshStitchSeamImpl(TopoMesh& m, MeshStitchSeam& s) : mesh(&m), seam(&s) {}
    TopoMesh* mesh;
    MeshStitchSeam* seam;
    bool preserved = true;
};

namespace {

const double kSeamTurnSlack = 0.08726646259971647;  // five degrees
const double kSeamRightAngle = 1.5707963267948966;

TopoMeshEdge seamAfter(TopoMeshVertex v)
{
    TopoMeshEdge p, n;
    TopoMeshBoundaryIterator::getPrevNextEdges(v, p, n);
    return n;
}

TopoMeshEdge seamBefore(TopoMeshVertex v)
{
    TopoMeshEdge p, n;
    TopoMeshBoundaryIterator::getPrevNextEdges(v, p, n);
    return p;
}

// A null vertex means there is no boundary edge on that side, and callers take it as the end of
// the walk.
TopoMeshVertex seamStep(TopoMeshVertex v, bool forward)
{
    TopoMeshEdge e = forward ? seamAfter(v) : seamBefore(v);
    if (!e)
        return TopoMeshVertex();
    return forward ? e.secondVertex() : e.firstVertex();
}

// Edges from `from` to `to` along the boundary, -1 when `to` is not met
// within the mesh's vertex count.
int seamChainLength(const TopoMesh& mesh, TopoMeshVertex from, TopoMeshVertex to, bool forward)
{
    if (!from || !to)
        return -1;
    // Without a bound, a walk around a closed loop that does not contain `to` would never end.
    // When from equals to, the result is the whole loop and not 0: on a loop of 5 edges the fifth
    // step comes home and returns 5.
    const int limit = mesh.numVertices();
    TopoMeshVertex v = from;
    for (int n = 0; n <= limit; ++n) {
        if (n > 0 && v == to)
            return n;
        if (n == 0 && from == to && !seamStep(v, forward))
            return -1;
        v = seamStep(v, forward);
        if (!v)
            return -1;
        if (v == to)
            return n + 1;
    }
    return -1;
}

class SeamZipper {
public:
    SeamZipper(TopoMesh& mesh, TopoMeshVertex a0, TopoMeshVertex a1, TopoMeshVertex b0, TopoMeshVertex b1)
        : m_mesh(mesh), A0(a0), B0(b0), A1(a1), B1(b1)
    {
    }

    bool zip(double tau, int limit)
    {
        B0.setPoint(pos(A0).point());
        B1.setPoint(pos(A1).point());
        prevA = A0;
        prevB = B0;
        a = seamStep(A0, true);
        b = seamStep(B0, false);
        V3 L = pos(A0);
        // At the top of each pass prevA and prevB lie together at L, while a and b are the next
        // unmatched vertices. Every branch must restore this before it continues.
        for (int steps = 0; !(a == A1 && b == B1); ++steps) {
            if (!a || !b || steps > limit)
                return false;
            const V3 pa = pos(a), pb = pos(b);
            TopoMeshEdge edgeA = seamBefore(a);  // prevA -> a
            TopoMeshEdge edgeB = seamAfter(b);   // b -> prevB
            if (!edgeA || !edgeB)
                return false;
            // Only the closing edge of the first chain is left while the second still has
            // vertices. Each of them gets a partner at the middle of what remains: over 0 to 1
            // these fall at 0.5, 0.75 and 0.875.
            if (a == A1) {
                const V3 p = 0.5 * (L + pa);
                prevA = insertOnEdge(m_mesh, edgeA, p);
                matchB(p);
                L = p;
                continue;
            }
            if (b == B1) {
                prevB = insertOnEdge(m_mesh, edgeB, pa);
                stepA();
                L = pa;
                continue;
            }
            const V3 dirA = pa - pos(prevA), dirB = pb - pos(prevB);
            const double la = length(dirA), lb = length(dirB);
            // A zero-length edge has no direction; a cosine of 1 gives it angle 0, so it does not
            // trigger a collapse.
            const double c = la > 0 && lb > 0 ? dot(dirA, dirB) / (la * lb) : 1.0;
            const double theta = std::acos(std::max(-1.0, std::min(1.0, c)));
            // True above 85 degrees. The shorter edge is collapsed and the merged vertex put back
            // where the matched one was, which keeps the pair at L. The next vertex is fetched
            // before the contraction, while the old one is still valid. An edge starting at A0 is
            // not collapsed but goes on to the projection below.
            if (theta + kSeamTurnSlack > kSeamRightAngle) {
                if (lb <= la) {
                    if (b != B1) {
                        const TopoMeshVertex nextB = seamStep(b, false);
                        const V3 keep = pos(prevB);
                        prevB = m_mesh.contractEdge(edgeB);
                        prevB.setPoint(keep.point());
                        b = nextB;
                        continue;
                    }
                } else if (prevA != A0) {
                    const V3 keep = pos(prevA);
                    const TopoMeshVertex nextA = seamStep(a, true);
                    TopoMeshVertex merged = m_mesh.contractEdge(edgeA);
                    merged.setPoint(keep.point());
                    prevA = merged;
                    a = nextA;
                    continue;
                }
            }
            // t is where b projects onto the edge prevA to a, as a fraction of it. With tau 0.1, t
            // = 0.95 snaps b onto a, 0.4 puts a new vertex at 0.4 and moves b there, and 1.3 gives
            // the second chain a new vertex at a. At 0.05 or below 0 the edge is split halfway
            // instead, avoiding a sliver.
            const double t = la > 0 ? dot(pb - pos(prevA), dirA) / (la * la) : 0.0;
            if (t < 0 || std::fabs(t) < tau) {
                const V3 p = 0.5 * (L + pa);
                prevA = insertOnEdge(m_mesh, edgeA, p);
                matchB(p);
                L = p;
            } else if (std::fabs(t - 1) < tau) {
                b.setPoint(pa.point());
                prevB = b;
                b = seamStep(b, false);
                stepA();
                L = pa;
            } else if (t < 1) {
                const V3 p = pos(prevA) + t * dirA;
                prevA = insertOnEdge(m_mesh, edgeA, p);
                matchB(p);
                L = p;
            } else {
                prevB = insertOnEdge(m_mesh, edgeB, pa);
                stepA();
                L = pa;
            }
        }
        return true;
    }

private:
    void matchB(const V3& p)
    {
        b.setPoint(p.point());
        prevB = b;
        b = seamStep(b, false);
    }
    void stepA()
    {
        prevA = a;
        a = seamStep(a, true);
    }

    TopoMesh& m_mesh;
    TopoMeshVertex A0, B0, A1, B1;
    TopoMeshVertex a, b, prevA, prevB;
};

}  // namespace

MeshStitchSeam::MeshStitchSeam(TopoMesh& mesh) : m_impl(new MeshStitchSeamImpl(mesh, *this)), m_owner(true) {}

MeshStitchSeam::~MeshStitchSeam()
{
    if (m_owner)
        delete m_impl;
}

bool MeshStitchSeam::preservedA() const { return m_impl->preserved; }

namespace {

// Glues A0 .. A1 (forward) with B0 .. B1 (backward), pair by pair.
bool seamGlue(TopoMesh& mesh, TopoMeshVertex A0, TopoMeshVertex A1, TopoMeshVertex B0, TopoMeshVertex B1,
              krRTB::SignalArg<TopoMeshVertex>& signal)
{
    // All edges are collected before the first merge, because merging changes the boundary that
    // seamStep follows.
    std::vector<TopoMeshEdge> ea, eb;
    const int limit = mesh.numVertices();
    for (TopoMeshVertex v = A0; v != A1; v = seamStep(v, true)) {
        if (!v || int(ea.size()) > limit)
            return false;
        ea.push_back(seamAfter(v));
    }
    for (TopoMeshVertex v = B0; v != B1; v = seamStep(v, false)) {
        if (!v || int(eb.size()) > limit)
            return false;
        eb.push_back(seamBefore(v));
    }
    if (ea.size() != eb.size())
        return false;
    for (size_t i = 0; i < ea.size(); ++i) {
        const TopoMeshVertex ai = ea[i].firstVertex(), ai1 = ea[i].secondVertex();
        const TopoMeshVertex bi = eb[i].secondVertex(), bi1 = eb[i].firstVertex();
        // The signal has to precede the merge, while listeners can still read the vertex. Ends
        // already shared by both chains fire nothing.
        if (bi != ai)
            signal.emit(bi);
        if (bi1 != ai1)
            signal.emit(bi1);
        mesh.mergeVertices(ea[i], eb[i]);
    }
    return true;
}

}  // namespace

bool MeshStitchSeam::stitch(TopoMeshVertex a0, TopoMeshVertex a1, TopoMeshVertex b0, TopoMeshVertex b1,
                            double tolerance, bool merge)
{
    TopoMesh& mesh = *m_impl->mesh;
    const int nA = seamChainLength(mesh, a0, a1, true);
    const int nB = seamChainLength(mesh, b0, b1, false);
    if (nA < 0 || nB < 0)
        return false;
    TopoMeshVertex A0 = a0, A1 = a1, B0 = b0, B1 = b1;
    m_impl->preserved = nA >= nB;
    if (!m_impl->preserved) {
        // Swapping roles also swaps ends: the second chain runs backward from b0 to b1, so walked
        // forward it starts at b1, which faces a1.
        A0 = b1, A1 = b0, B0 = a1, B1 = a0;
    }
    const int limit = 4 * (mesh.numVertices() + nA + nB) + 16;
    // From here on a false result does not undo vertices already inserted or moved.
    if (!SeamZipper(mesh, A0, A1, B0, B1).zip(tolerance, limit))
        return false;
    return !merge || seamGlue(mesh, A0, A1, B0, B1, m_signal);
}

bool MeshStitchSeam::stitchCircular(TopoMeshVertex a, TopoMeshVertex b, double tolerance, bool merge)
{
    TopoMesh& mesh = *m_impl->mesh;
    int nA = seamChainLength(mesh, a, a, true);
    int nB = seamChainLength(mesh, b, b, true);
    if (nA < 0 || nB < 0 || seamChainLength(mesh, a, b, true) >= 0)
        return false;
    m_impl->preserved = nA >= nB;
    if (!m_impl->preserved) {
        std::swap(a, b);
        std::swap(nA, nB);
    }
    const int n = nA;
    // h lies halfway round, splitting the loop into two open chains: with 7 edges the halves have
    // 3 and 4.
    TopoMeshVertex h = a;
    for (int i = 0; i < n / 2; ++i)
        h = seamStep(h, true);
    auto nearest = [&](TopoMeshVertex start, const V3& to) {
        TopoMeshVertex best = start, v = start;
        double bestD = length2(pos(start) - to);
        for (int i = 1; i < nB; ++i) {
            v = seamStep(v, true);
            const double d = length2(pos(v) - to);
            if (d < bestD)
                bestD = d, best = v;
        }
        return best;
    };
    const TopoMeshVertex b1 = nearest(b, pos(a));
    TopoMeshVertex b2 = nearest(b1, pos(h));
    if (b2 == b1)
        b2 = seamStep(b1, false);  // the halves need distinct ends
    const int limit = 4 * (mesh.numVertices() + nA + nB) + 16;
    if (!SeamZipper(mesh, a, h, b1, b2).zip(tolerance, limit))
        return false;
    // The other half of each loop. Here the second loop is the one that runs forward, from b1 to
    // b2, so it takes the first chain's part.
    if (!SeamZipper(mesh, b1, b2, a, h).zip(tolerance, limit))
        return false;
    if (!merge)
        return true;
    if (!seamGlue(mesh, a, h, b1, b2, m_signal))
        return false;
    // The first gluing has joined b1 to a and b2 to h, so what is left is one gap with both sides
    // running from h to a.
    return seamGlue(mesh, h, a, h, a, m_signal);
}

}  // namespace krGeom
