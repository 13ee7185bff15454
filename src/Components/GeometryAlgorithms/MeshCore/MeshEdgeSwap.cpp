/*
 * Flips interior edges of a triangle mesh, replacing the diagonal shared by two triangles with the
 * other one, wherever the connected tests allow it. For each candidate the swapper emits a signal
 * with the edge and a veto flag; the tests here only ever raise that flag, so one objection is
 * enough. Passes walk the mesh's edge list, once or until a pass flips nothing, and return the
 * number of flips.
 */
#include "GeometryAlgorithms/MeshCore/MeshEdgeSwap.h"

#include <cmath>
#include <unordered_map>

#include "Base/Linear/Intersect.h"
#include "Base/Linear/Line.h"
#include "Base/Linear/Point.h"

namespace krGeom {

namespace {

// The quad around an edge: p0 and p1 are its ends, p2 is the apex of its own triangle and p3 that
// of the twin's. A flip joins p2 and p3. The edge must have a twin, since the constructor follows
// it.
struct EdgeSwapCorners {
    explicit EdgeSwapCorners(TopoMeshEdge e)
        : p0(e.firstVertex().point()),
          p1(e.secondVertex().point()),
          p2(e.prev().firstVertex().point()),
          p3(e.twin().prev().firstVertex().point())
    {
    }
    krLinear::Point p0, p1, p2, p3;
};

double edgeSwapCornerAngle(const krLinear::Point& at, const krLinear::Point& a, const krLinear::Point& b)
{
    return krLinear::angle(krLinear::Normal(a - at), krLinear::Normal(b - at));
}

// The signed crease across the edge p0-p1 between triangle (p0, p1, p2)
// and the triangle beyond holding p3; false when either is degenerate.
bool edgeSwapCrease(const krLinear::Point& p0, const krLinear::Point& p1, const krLinear::Point& p2,
                    const krLinear::Point& p3, double& result)
{
    const krLinear::Normal n(krLinear::cross(p2 - p1, p0 - p1));
    const krLinear::Normal m(krLinear::cross(p3 - p0, p1 - p0));
    if (!n.isValid() || !m.isValid())
        return false;
    result = krLinear::angle(n, m);
    // Makes the angle negative where p3 rises above the first triangle's plane, so a valley and a
    // ridge of equal angle stay distinct.
    if (krLinear::isAbove(p3, krLinear::Plane(p0, n), krLinear::epsilonTol))
        result = -result;
    return true;
}

int edgeSwapListed(TopoMesh& mesh, const kr::set<TopoMeshEdge>& edges, MeshEdgeSwapper& swapper)
{
    if (edges.empty())
        return 0;
    // A flip relinks records but never reorders the edge list.
    int swaps = 0;
    // Unlike the full pass, this asks a pair twice when both halves are in the set.
    for (TopoMeshEdge e = mesh.firstEdge(); e; e = e.nextInMesh())
        if (e.twin() && edges.find(e) != edges.end() && swapper.shouldSwap(e) && mesh.swapEdge(e))
            ++swaps;
    return swaps;
}

}  // namespace

MeshEdgeSwapper::MeshEdgeSwapper() : m_veto(nullptr) {}

MeshEdgeSwapper::~MeshEdgeSwapper() { clearVetoSignal(); }

MeshEdgeSwapper::VetoSignal& MeshEdgeSwapper::getVetoSignal()
{
    if (!m_veto)
        m_veto = new VetoSignal;
    return *m_veto;
}

void MeshEdgeSwapper::clearVetoSignal()
{
    delete m_veto;
    m_veto = nullptr;
}

bool MeshEdgeSwapper::shouldSwap(TopoMeshEdge e)
{
    // With no test connected nothing is flipped, and an edge without a twin has no second triangle
    // to flip with.
    if (!m_veto || !m_veto->isConnected() || !e.twin())
        return false;
    bool veto = false;
    m_veto->emit(e, veto);
    return !veto;
}

void MeshEdgeSwapper::minimizeOppositeAngleSum(TopoMeshEdge e, bool& veto)
{
    const EdgeSwapCorners c(e);
    const double alpha = edgeSwapCornerAngle(c.p2, c.p0, c.p1) + edgeSwapCornerAngle(c.p3, c.p0, c.p1);
    const double beta = edgeSwapCornerAngle(c.p1, c.p2, c.p3) + edgeSwapCornerAngle(c.p0, c.p2, c.p3);
    // Equal sums veto, so a tie is not flipped back and forth by repeated passes. A square gives
    // 180 degrees for both and stays; corners of 120 at p2 and p3 with 60 at p0 and p1 compare 240
    // with 120 and flip.
    if (beta >= alpha)
        veto = true;
}

void MeshEdgeSwapper::preventFoldover(TopoMeshEdge e, bool& veto)
{
    const EdgeSwapCorners c(e);
    // Normals of the two triangles the flip would create. In a flat quad that is not convex they
    // point opposite ways, an angle of pi, which exceeds the limit of pi/2.
    const krLinear::Normal n1(krLinear::cross(c.p1 - c.p3, c.p2 - c.p3));
    const krLinear::Normal n2(krLinear::cross(c.p2 - c.p3, c.p0 - c.p3));
    if (!n1.isValid() || !n2.isValid() || krLinear::angle(n1, n2) > 1.5707963267948966)
        veto = true;
}

void MeshEdgeSwapper::preserveBoundary(TopoMeshEdge e, bool& veto)
{
    if ((e.firstVertex().onBoundary() && e.secondVertex().onBoundary()) ||
        (e.prev().firstVertex().onBoundary() && e.twin().prev().firstVertex().onBoundary()))
        veto = true;
}

void MeshEdgeSwapper::preserveFeatures(TopoMeshEdge e, bool& veto)
{
    const EdgeSwapCorners c(e);
    double a = 0.0;
    double b = 0.0;
    // Compares the crease along the present diagonal with that along the other, in radians: 0.50
    // against 0.48 passes, 0 against 0.10 does not. The negated comparison also vetoes a NaN.
    if (!edgeSwapCrease(c.p0, c.p1, c.p2, c.p3, a) || !edgeSwapCrease(c.p3, c.p2, c.p0, c.p1, b) ||
        !(std::fabs(a - b) < 0.04363323129985824))
        veto = true;
}

namespace {

using EdgeSwapPlaces = std::unordered_map<TopoMeshEdgeData*, int32_t>;

// Places in the edge list decide which half of a pair is asked; a flip
// keeps both records and the list, so the places hold across passes.
void edgeSwapPlaces(const TopoMesh& mesh, EdgeSwapPlaces& place)
{
    place.reserve(size_t(mesh.numEdges()));
    int32_t k = 0;
    for (TopoMeshEdge e = mesh.firstEdge(); e; e = e.nextInMesh())
        place.emplace(e.data(), k++);
}

int edgeSwapPass(TopoMesh& mesh, MeshEdgeSwapper& swapper, const EdgeSwapPlaces& place)
{
    int swaps = 0;
    int32_t k = 0;
    for (TopoMeshEdge e = mesh.firstEdge(); e; e = e.nextInMesh(), ++k) {
        TopoMeshEdge t = e.twin();
        // Asks each pair at its earlier half: with halves at places 4 and 9, the edge at 4 is
        // tested, and at 9 the lookup gives 4 and skips. The map must cover every edge, as the
        // lookup result is used unchecked.
        if (!t || place.find(t.data())->second < k)
            continue;
        if (swapper.shouldSwap(e) && mesh.swapEdge(e))
            ++swaps;
    }
    return swaps;
}

}  // namespace

int meshSwapEdgesOnce(TopoMesh& mesh, MeshEdgeSwapper& swapper)
{
    EdgeSwapPlaces place;
    edgeSwapPlaces(mesh, place);
    return edgeSwapPass(mesh, swapper, place);
}

int meshSwapEdgesOnce(TopoMesh& mesh, const kr::set<TopoMeshEdge>& edges, MeshEdgeSwapper& swapper)
{
    return edgeSwapListed(mesh, edges, swapper);
}

int meshSwapEdgesRepeatedly(TopoMesh& mesh, MeshEdgeSwapper& swapper)
{
    EdgeSwapPlaces place;
    edgeSwapPlaces(mesh, place);
    int total = 0;
    // The number of passes has no limit, so the loop ends only once the tests veto every remaining
    // candidate or the mesh refuses the swap. An edge flipped in two passes counts twice.
    for (int n; (n = edgeSwapPass(mesh, swapper, place)) > 0;)
        total += n;
    return total;
}

int meshSwapEdgesRepeatedly(TopoMesh& mesh, const kr::set<TopoMeshEdge>& edges, MeshEdgeSwapper& swapper)
{
    int total = 0;
    for (int n; (n = edgeSwapListed(mesh, edges, swapper)) > 0;)
        total += n;
    return total;
}

}  // namespace krGeom
