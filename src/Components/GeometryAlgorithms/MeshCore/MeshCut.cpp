/*
 * Cuts a triangle mesh open along a network of curves and then improves the triangles beside the
 * new boundary. The cut turns curve points into mesh vertices, first on edges and then inside
 * faces, so that each curve becomes a chain of mesh edges; those edges are opened and leftover
 * polygons triangulated. Point objects are rewritten in place, so curves that share a point see
 * the new vertex at once, and later steps rely on that. Conditioning then alternates edge flips
 * with vertex removals, using clock stamps to avoid asking again about unchanged triangles. The
 * compact mesh entry converts its part to the half-edge form, runs the same cut there and merges
 * back only on success.
 */
#include "GeometryAlgorithms/MeshCore/MeshCut.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <unordered_map>
#include <vector>

#include "Base/Linear/Point.h"
#include "GeometryAlgorithms/MeshCore/MeshConvertRep.h"
#include "GeometryAlgorithms/MeshCore/PointerFlatMap.h"
#include "GeometryAlgorithms/Planar/PolygonTriangulation.h"
#include "GeometryDefinitions/GeomDebug.h"

namespace krGeom {

namespace {

// Area of the parallelogram over a-b divided by its base, so the distance is to the endless line
// and not to the segment. With a = (0,0,0), b = (4,0,0) and p = (1,3,0) the cross product has
// length 12 and the result is 12 / 4 = 3.
double cutDistanceToLine(const krLinear::Point& p, const krLinear::Point& a, const krLinear::Point& b)
{
    const krLinear::Vector ab = b - a;
    const double len = ab.length();
    // Coincident a and b define no line and would divide by zero, so the plain distance to the
    // point is used.
    if (len == 0.0)
        return (p - a).length();
    return krLinear::cross(ab, p - a).length() / len;
}

using CutVertexSet = std::unordered_set<TopoMeshVertexData*>;

}  // namespace

// ---------------------------------------------------------------------------
// Conditioning

namespace {

// A cached boundary or candidate answer of -1 means it must be worked out again. The candidate
// answer also lapses when stamp is later than checkedAt.
struct ConditionVertexState {
    uint32_t stamp = 0;  // flip clock when its triangles last changed
    uint32_t checkedAt = 0;  // flip clock when candidate was found
    bool member = false;
    int8_t boundary = -1;   // unknown since its triangles last changed
    int8_t candidate = -1;  // unknown, or whether it was a candidate
};

// What the flip passes keep per edge record: the clock at which the edge
// (as listed) was last refused a flip, whether the swapper allowed it and
// only the far corners being joined already stopped it, and the smoothing
// call that last listed it or its twin.
struct ConditionEdgeState {
    // Zero means no refusal is on record, which is unambiguous because the clock starts at 1.
    uint32_t refusedAt = 0;
    uint32_t listedIn = 0;
    bool joined = false;
};

}  // namespace

// While run() works: set membership, the flip clock's stamps on vertices
// and faces, and the edges' refusals and listings.
struct ConditionMesh::FlipState {
    explicit FlipState(size_t vertices) : vertices(vertices), edges(4 * vertices), faces(2 * vertices) {}

    // A face without an entry has stamp 0, older than any refusal, so it counts as unchanged.
    uint32_t stampOf(const TopoMeshFaceData* f) const
    {
        const uint32_t* s = faces.find(f);
        return s ? *s : 0;
    }

    void touch(TopoMeshFace f) { faces.at(f.data()) = clock; }

    uint32_t stampOf(const TopoMeshVertexData* v) const
    {
        const ConditionVertexState* s = vertices.find(v);
        return s ? s->stamp : 0;
    }

    // The new stamp also outdates a cached candidate answer, because the clock was advanced after
    // that answer was stored.
    void touch(TopoMeshVertexData* v)
    {
        ConditionVertexState& s = vertices.at(v);
        s.stamp = clock;
        s.boundary = -1;
    }

    // For changes at a neighbour that leave v's own stamp alone but may still alter its candidate
    // answer.
    void forget(TopoMeshVertexData* v) { vertices.at(v).candidate = -1; }

    bool onBoundary(TopoMeshVertex v)
    {
        ConditionVertexState& s = vertices.at(v.data());
        if (s.boundary < 0)
            s.boundary = v.onBoundary() ? 1 : 0;
        return s.boundary != 0;
    }

    PointerFlatMap<TopoMeshVertexData, ConditionVertexState> vertices;
    PointerFlatMap<TopoMeshEdgeData, ConditionEdgeState> edges;
    // The clock when a face's triangle last changed.
    PointerFlatMap<TopoMeshFaceData, uint32_t> faces;
    uint32_t clock = 1;
    // Advanced before use, so the first listing is number 1 and a fresh edge record with 0 belongs
    // to none.
    uint32_t listings = 0;
};

ConditionMesh::ConditionMesh(TopoMesh& mesh, std::unordered_set<TopoMeshVertexData*>& vertices)
    : m_mesh(mesh), m_vertices(vertices)
{
}

ConditionMesh::~ConditionMesh() = default;

// While the flip state exists its member flag answers instead of the hash set. The two agree only
// because membership changes during a run go through leaveSet and joinSet.
bool ConditionMesh::inSet(TopoMeshVertex v) const
{
    if (!m_flips)
        return m_vertices.count(v.data()) != 0;
    const ConditionVertexState* s = m_flips->vertices.find(v.data());
    return s && s->member;
}

void ConditionMesh::leaveSet(TopoMeshVertex v)
{
    m_vertices.erase(v.data());
    if (m_flips)
        m_flips->vertices.at(v.data()).member = false;
}

void ConditionMesh::joinSet(TopoMeshVertex v)
{
    m_vertices.insert(v.data());
    if (m_flips)
        m_flips->vertices.at(v.data()).member = true;
}

// The three swappers differ in strictness. Smoothing keeps features and must improve the angles,
// removal keeps features and must not fold the surface, and the last resort is held back by the
// set alone.
void ConditionMesh::setupSwappers()
{
    m_smoothing.getVetoSignal().connect(this, &ConditionMesh::vetoOutsideSet);
    m_smoothing.getVetoSignal().connect(&MeshEdgeSwapper::preserveFeatures);
    m_smoothing.getVetoSignal().connect(&MeshEdgeSwapper::minimizeOppositeAngleSum);
    m_removalSwapper.getVetoSignal().connect(this, &ConditionMesh::vetoOutsideSet);
    m_removalSwapper.getVetoSignal().connect(&MeshEdgeSwapper::preserveFeatures);
    m_removalSwapper.getVetoSignal().connect(&MeshEdgeSwapper::preventFoldover);
    m_lastResort.getVetoSignal().connect(this, &ConditionMesh::vetoOutsideSet);
}

// The edge runs a-b now and would run c-d after the flip, so one end of each pair must be in the
// set. If only a and c are members the flip may go ahead; if only a and b are, it is refused. The
// edge must have a twin, which both callers check first.
void ConditionMesh::vetoOutsideSet(TopoMeshEdge e, bool& veto)
{
    const TopoMeshVertex a = e.firstVertex(), b = e.secondVertex();
    const TopoMeshVertex c = e.prev().firstVertex(), d = e.twin().prev().firstVertex();
    if ((!inSet(a) && !inSet(b)) || (!inSet(c) && !inSet(d)))
        veto = true;
}

bool ConditionMesh::onBoundary(TopoMeshVertex v) const
{
    return m_flips ? m_flips->onBoundary(v) : v.onBoundary();
}

// Judges the triangles at v that have v or the neighbour across the edge on the boundary. A
// triangle is poor when a side at v is under 0.15 of both other sides, or when its longest side
// starts at v and the third corner lies within 0.15 of that length from it. Sides 1, 10, 10 with
// the 1 at v are poor, since 1 < 1.5.
bool ConditionMesh::hasPoorTriangle(TopoMeshVertex v) const
{
    const double f = 0.15;
    const bool boundary = onBoundary(v);
    for (TopoMeshEdgeVertexIterator it(v); it.valid(); it.next()) {
        const TopoMeshEdge e = it.edge();
        const TopoMeshVertex bv = e.secondVertex();
        if (!boundary && !onBoundary(bv))
            continue;
        const krLinear::Point a = v.point(), b = bv.point(), c = e.prev().firstVertex().point();
        const double ab = (b - a).length(), bc = (c - b).length(), ca = (a - c).length();
        if ((ab < f * bc && ab < f * ca) || (ca < f * ab && ca < f * bc))
            return true;
        // The comparisons are strict, so two equally long sides at v enter neither branch. Such a
        // needle has its short side opposite v and is caught by the first test when one of its
        // other corners is examined.
        if (ab > bc && ab > ca) {
            if (cutDistanceToLine(c, a, b) < f * ab)
                return true;
        } else if (ca > ab && ca > bc) {
            if (cutDistanceToLine(b, a, c) < f * ca)
                return true;
        }
    }
    return false;
}

// Removing a boundary vertex replaces its two boundary sides by one between its neighbours, so v
// may lie only slightly off that line. With a tolerance of 0.01 the distance must stay below
// 0.011. Interior vertices pass, as their removal leaves the outline alone.
bool ConditionMesh::isBoundaryStraight(TopoMeshVertex v, double tolerance) const
{
    if (!onBoundary(v))
        return true;
    TopoMeshBoundaryIterator it(v, true);
    if (!it.valid())
        return false;
    const krLinear::Point p = it.prevEdge().firstVertex().point();
    const krLinear::Point n = it.edge().secondVertex().point();
    return cutDistanceToLine(v.point(), p, n) < 1.1 * tolerance;
}

bool ConditionMesh::isCandidate(TopoMeshVertex v, double tolerance) const
{
    return hasPoorTriangle(v) && isBoundaryStraight(v, tolerance);
}

bool ConditionMesh::candidate(TopoMeshVertex v, double tolerance)
{
    // The answer reads v's triangles and the boundary sides at v and its
    // neighbours: a flip at v changes its stamp, a flip elsewhere moves no
    // boundary side, and a removal forgets the answers around the hole.
    ConditionVertexState& s = m_flips->vertices.at(v.data());
    // An equal stamp is still current: the clock advances before each stamp is written, so a stamp
    // equal to checkedAt was already there when the answer was found.
    if (s.candidate >= 0 && s.stamp <= s.checkedAt)
        return s.candidate != 0;
    const bool is = isCandidate(v, tolerance);
    // Looked up afresh because isCandidate asks for the boundary state of neighbours, which may
    // add entries to the map and move the one s refers to.
    ConditionVertexState& again = m_flips->vertices.at(v.data());
    again.candidate = is ? 1 : 0;
    again.checkedAt = m_flips->clock;
    return is;
}

// Flips edges away from v until its valence is 3 inside the mesh or 1 on the boundary, then
// deletes it and lets the mesh close the hole. If the flips get stuck they are undone and the
// result is false. After true the handle v must not be used again.
bool ConditionMesh::removeVertex(TopoMeshVertex v)
{
    const int target = onBoundary(v) ? 1 : 3;
    int i = v.valence();
    std::vector<TopoMeshEdge> swapped;
    // A pass over the fan is repeated as long as the last one lowered the valence, since a flip
    // can make an edge acceptable that was refused before. Starting from -1 lets the first pass
    // run.
    for (int before = -1; i != before;) {
        before = i;
        if (i <= target)
            break;
        TopoMeshEdgeVertexIterator it(v);
        while (it.valid() && i > target) {
            const TopoMeshEdge e = it.edge();
            // Valence 2 is above the target only for a boundary vertex, so the loose swapper
            // serves just the last flip before such a vertex can go.
            MeshEdgeSwapper& swapper = i == 2 ? m_lastResort : m_removalSwapper;
            if (e.twin() && swapper.shouldSwap(e) && flip(e)) {
                swapped.push_back(e);
                --i;
                // The flip took this edge out of v's fan, so the walk has to start again from what
                // is left.
                it.reset(v);
                continue;
            }
            it.next();
        }
    }
    // A vertex that began below its target, such as an interior one of valence 2, also fails here,
    // without any flip to undo.
    if (i == target) {
        // Listeners are told while v still exists, so they can read it.
        m_removal.emit(v);
        std::vector<TopoMeshVertex> ring;
        if (m_flips) {
            // Every triangle left around the hole is new or lost a neighbour.
            ++m_flips->clock;
            for (TopoMeshEdgeVertexIterator it(v); it.valid(); it.next()) {
                // Both outer corners of each triangle are taken, because on an open fan one alone
                // would miss a corner at the end. Repeats do no harm, as stamping and forgetting
                // twice gives the same state.
                ring.push_back(it.edge().secondVertex());
                ring.push_back(it.edge().prev().firstVertex());
                m_flips->touch(ring[ring.size() - 2].data());
                m_flips->touch(ring.back().data());
            }
        }
        // The ring had to be gathered before this call, because v's fan is gone afterwards.
        const TopoMeshFace closed = m_mesh.deleteVertex(v);
        if (m_flips && closed)
            m_flips->touch(closed);
        // A corner of the hole may have gained or lost a boundary side,
        // which its neighbours' candidacy reads.
        for (TopoMeshVertex u : ring)
            for (TopoMeshEdgeVertexIterator it(u); it.valid(); it.next()) {
                m_flips->forget(it.edge().secondVertex().data());
                m_flips->forget(it.edge().prev().firstVertex().data());
            }
        return true;
    }
    // Undone last flip first, so each edge finds the same four corners around it as when it was
    // flipped. The undoing goes through flip as well and moves the stamps on, so cached answers
    // are not taken for current.
    for (auto it = swapped.rbegin(); it != swapped.rend(); ++it)
        flip(*it);
    return false;
}

void ConditionMesh::smooth(const std::vector<TopoMeshVertex>& order)
{
    // Repeated flip passes as over the whole mesh, each pair asked once;
    // only edges at the set's vertices are visited, since the set veto
    // refuses every other edge and a flip it allows leaves the edge at the
    // set. The order is the vertex list's and each vertex's fan, never by
    // address.
    FlipState& state = *m_flips;
    const uint32_t listing = ++state.listings;
    std::vector<TopoMeshEdge> listed;
    for (TopoMeshVertex v : order) {
        if (!inSet(v))
            continue;
        for (TopoMeshEdgeVertexIterator it(v); it.valid(); it.next()) {
            const TopoMeshEdge e = it.edge();
            if (!e.twin())
                continue;
            ConditionEdgeState& met = state.edges.at(e.data());
            // An edge between two set vertices turns up in both fans. Marking it and its twin with
            // this call's number lists the pair once, and no marks need clearing between calls.
            if (met.listedIn != listing) {
                // Written before the twin is looked up, since that lookup may add an entry and
                // move the record met refers to.
                met.listedIn = listing;
                state.edges.at(e.twin().data()).listedIn = listing;
                listed.push_back(e);
            }
        }
    }
    // Every listed edge has its entry now and the passes add none, so the
    // entries stay where they are while the passes read and write them.
    std::vector<ConditionEdgeState*> kept(listed.size());
    for (size_t i = 0; i < listed.size(); ++i)
        kept[i] = &state.edges.at(listed[i].data());
    // The swapper's answer reads the edge's two triangles and the set's
    // members among their corners, which change only with those triangles:
    // an edge it refused is asked again only once a flip or a removal has
    // changed one of its two faces (an edge moved to another face moves to
    // a changed one). An edge it allowed but whose far corners were joined
    // is asked again once the triangles at one of its corners change.
    // Refusals hold from one sweep to the next.
    const auto askAgain = [&state](TopoMeshEdge e, const ConditionEdgeState& s) {
        // Stamps are compared strictly. After a refusal at clock 7 the next flip raises the clock
        // to 8 and stamps its faces 8, so 8 > 7 asks the edge again, while faces stamped 7 or less
        // leave the refusal standing.
        const uint32_t at = s.refusedAt;
        if (at == 0 || state.stampOf(e.face().data()) > at || state.stampOf(e.twin().face().data()) > at)
            return true;
        return s.joined &&
               (state.stampOf(e.firstVertex().data()) > at || state.stampOf(e.secondVertex().data()) > at ||
                state.stampOf(e.prev().firstVertex().data()) > at ||
                state.stampOf(e.twin().prev().firstVertex().data()) > at);
    };
    // Ends with the first pass that flips nothing; the starting value 1 only lets the first pass
    // run.
    for (int swaps = 1; swaps > 0;) {
        swaps = 0;
        for (size_t i = 0; i < listed.size(); ++i) {
            const TopoMeshEdge e = listed[i];
            ConditionEdgeState& s = *kept[i];
            if (!askAgain(e, s))
                continue;
            const bool allowed = m_smoothing.shouldSwap(e);
            if (allowed && flip(e)) {
                ++swaps;
                // The edge is now the other diagonal, about which nothing has been asked, so no
                // refusal may be carried over to it.
                s.refusedAt = 0;
            } else {
                s.refusedAt = state.clock;
                // True here means the swapper agreed but the mesh declined the flip, so a change
                // at any of the four corners is reason to ask again, not just one in the two
                // faces.
                s.joined = allowed;
            }
        }
    }
}

// Each successful flip made here advances the clock once and gives its four corners and two faces
// the new stamp. A declined flip leaves the clock alone, so standing refusals remain valid. The
// edge must have a twin.
bool ConditionMesh::flip(TopoMeshEdge e)
{
    TopoMeshVertexData* corners[4] = {e.firstVertex().data(), e.secondVertex().data(), e.prev().firstVertex().data(),
                                      e.twin().prev().firstVertex().data()};
    if (!m_mesh.swapEdge(e))
        return false;
    if (m_flips) {
        ++m_flips->clock;
        for (TopoMeshVertexData* c : corners)
            m_flips->touch(c);
        m_flips->touch(e.face());
        m_flips->touch(e.twin().face());
    }
    return true;
}

// Runs at most five sweeps, each smoothing first and then removing candidates, and stops early
// when the set is empty or a sweep removes nothing. The caller's set is edited in place and ends
// up holding only the vertices that stayed.
void ConditionMesh::run(double tolerance)
{
    setupSwappers();
    m_flips = std::make_unique<FlipState>(m_vertices.size());
    // The set's vertices in the mesh's vertex order, never by address. No
    // vertex is made here and removed ones leave the set, so one walk over
    // the mesh serves every sweep.
    std::vector<TopoMeshVertex> order;
    for (TopoMeshVertex v = m_mesh.firstVertex(); v; v = v.nextInMesh())
        if (m_vertices.count(v.data()))
            order.push_back(v);
    // From here on inSet reads these flags, so they must be filled before the first sweep asks.
    for (TopoMeshVertex v : order)
        m_flips->vertices.at(v.data()).member = true;
    for (int sweep = 0; sweep < 5; ++sweep) {
        // Neighbours of a removed boundary vertex are kept for the rest of the sweep. Otherwise a
        // row of removals could each pass the straightness test against an already shortened
        // boundary and their deviations add up within one sweep.
        CutVertexSet protectedVertices;
        smooth(order);
        if (m_vertices.empty())
            break;
        bool removed = false;
        for (TopoMeshVertex v : order) {
            // The order still lists vertices removed earlier. They have left the set, so testing
            // membership first keeps candidate from reading a deleted vertex.
            if (!inSet(v) || !candidate(v, tolerance))
                continue;
            TopoMeshVertex prev, next;
            const bool boundary = onBoundary(v);
            if (boundary) {
                if (protectedVertices.count(v.data()))
                    continue;
                // The boundary neighbours have to be fetched now, because v cannot be walked from
                // once it is removed.
                TopoMeshBoundaryIterator it(v, true);
                prev = it.prevEdge().firstVertex();
                next = it.edge().secondVertex();
            }
            // Leaving first makes the set veto judge v's edges by the other vertices alone, and
            // keeps a deleted vertex's address out of the caller's set. A vertex that could not be
            // removed joins again.
            leaveSet(v);
            if (!removeVertex(v)) {
                joinSet(v);
                continue;
            }
            if (boundary) {
                protectedVertices.insert(prev.data());
                protectedVertices.insert(next.data());
            }
            removed = true;
        }
        if (!removed)
            break;
    }
    m_flips.reset();
}

// ---------------------------------------------------------------------------
// The cut

namespace {

// Carries the state of a single cut. The records and problem counters are not reset, so each cut
// needs its own object.
class MeshCut : public krRTB::SignalClient {
public:
    MeshCut(TopoMesh& mesh, krRTB::SignalArg<TopoMeshVertex>* removed) : m_mesh(mesh), m_removed(removed) {}

    TopoMeshCutResult cut(MeshCurveTopology& topology);

private:
    using Run = std::vector<TopoCurvePoint>;

    TopoMeshCutResult checkDanglingEnds(MeshCurveTopology& topology);
    TopoMeshCutResult checkPieces(MeshCurveTopology& topology);
    void recordFaceNormals(TopoCurveList& curves);
    void splitEdgesAtCurvePoints(TopoCurveList& curves);
    void cutFaces(MeshCurveTopology& topology);
    void cutThroughFacePoint(MeshCurveTopology& topology, const TopoCurvePoint& p);
    void cutRun(const Run& run);
    TopoMeshFace pickFace(TopoMeshVertex v1, TopoMeshVertex v2, const Run& run, bool& flag, bool& alongEdge);
    void collectCutEdges(TopoCurveList& curves);
    void openCutEdges();
    void openEdge(TopoMeshEdge e);
    TopoMeshEdge findPartnerEdge(TopoMeshEdge e);
    // The set holds one half of each cut pair, so either half has to be accepted.
    bool isCutEdge(TopoMeshEdge e) const
    {
        return m_cutEdges.count(e.data()) || (e.twin() && m_cutEdges.count(e.twin().data()));
    }
    void triangulateFaces();
    void connectVertices(TopoMeshVertex v, TopoMeshVertex w);
    void noteBoundaryBefore(TopoCurveList& curves);
    void conditionNewBoundary(double tolerance);
    void onVertexRemoved(TopoMeshVertex v)
    {
        if (m_removed)
            m_removed->emit(v);
    }
    // Counts each failed run but keeps only the first position, which is the one reported.
    void noteUnplaced(const krLinear::Point& where)
    {
        if (m_unplacedRuns++ == 0)
            m_firstProblem = where;
    }

    TopoMesh& m_mesh;
    krRTB::SignalArg<TopoMeshVertex>* m_removed;
    // Normals by face as they were before the cut changed the faces; pickFace uses them to tell
    // the two sides of an edge apart.
    std::unordered_map<TopoMeshFaceData*, krLinear::Normal> m_faceNormals;
    std::unordered_set<TopoMeshEdgeData*> m_cutEdges;
    // The same edges in the order the curves met them, so that opening does not follow the hash
    // set's order.
    std::vector<TopoMeshEdge> m_cutOrder;
    // Before the cut: the last vertex of the list, and the vertices the
    // curves pass through with whether each was on the boundary.
    TopoMeshVertexData* m_lastBefore = nullptr;
    std::vector<std::pair<TopoMeshVertex, bool>> m_curveVertices;
    int m_unplacedRuns = 0;
    int m_unopenedEdges = 0;
    krLinear::Point m_firstProblem;
};

// An intersection point inside a face that fewer than two curve passages hold would end the cut in
// the middle of the face. Ends on edges or vertices are accepted. The mesh is still unchanged at
// this stage.
TopoMeshCutResult MeshCut::checkDanglingEnds(MeshCurveTopology& topology)
{
    TopoMeshCutResult result;
    for (auto& [key, ip] : topology.getIPoints())
        if (ip.getDegree() < 2 && ip.point->isFacePoint() && ip.point->getFace()) {
            result.setError(CutDanglingEnd, ip.point->getCoord());
            return result;
        }
    return result;
}

// Refuses a stretch between intersection points that stays in one face. Such a stretch reaches no
// edge, so it offers no vertices for a face cut to run between. If A and B both lie in face F, one
// point between them on an edge is enough to make the stretch acceptable.
TopoMeshCutResult MeshCut::checkPieces(MeshCurveTopology& topology)
{
    TopoMeshCutResult result;
    for (TopoCurve& c : topology.getCurves()) {
        auto start = c.begin();
        for (auto it = c.begin(); it != c.end(); ++it) {
            if (it == c.begin() || !topology.getIPoint(*it))
                continue;
            const TopoCurvePoint& last = *it;
            bool inside = (*start)->isFacePoint() && last->isFacePoint();
            for (auto p = start; inside && p != it; ++p)
                inside = (*p)->isFacePoint() && (*p)->getFace() == last->getFace();
            if (inside) {
                result.setError(CutPieceInsideFace, last->getFace());
                return result;
            }
            start = it;
        }
    }
    return result;
}

// Has to run before edges are split: a vertex inserted on an edge can put the first three corners
// in line, and their cross product would vanish. Corners (0,0,0), (1,0,0), (0,1,0) give (0,0,1),
// so counterclockwise corners face the viewer.
void MeshCut::recordFaceNormals(TopoCurveList& curves)
{
    for (MeshCurveTopologyIterator it(curves); it.valid(); it.next()) {
        const TopoCurvePoint& p = *it.getIterator();
        if (!p->isFacePoint() || !p->getFace())
            continue;
        const TopoMeshEdge e = p->getFace().firstEdge();
        const krLinear::Point c0 = e.firstVertex().point(), c1 = e.next().firstVertex().point(),
                              c2 = e.next().next().firstVertex().point();
        m_faceNormals[p->getFace().data()] = krLinear::Normal(krLinear::cross(c2 - c1, c0 - c1));
    }
}

void MeshCut::splitEdgesAtCurvePoints(TopoCurveList& curves)
{
    // The places in the mesh's edge list of the half-edges holding curve
    // points and of their twins: one walk over the list, numbering only
    // those (place + 1; 0 until the walk meets it).
    std::vector<TopoCurvePoint> onEdges;
    for (MeshCurveTopologyIterator it(curves); it.valid(); it.next())
        if ((*it.getIterator())->isEdgePoint())
            onEdges.push_back(*it.getIterator());
    PointerFlatMap<TopoMeshEdgeData, int32_t> place(2 * onEdges.size());
    for (const TopoCurvePoint& p : onEdges) {
        const TopoMeshEdge e = p->getEdge();
        // The lookup alone creates the entry with place 0, which marks the half-edge as wanted for
        // the walk below.
        place.at(e.data());
        if (e.twin())
            place.at(e.twin().data());
    }
    // Counts down the entries not yet met so that the walk can stop before the end of the list.
    size_t unplaced = place.size();
    int32_t k = 0;
    for (TopoMeshEdge e = m_mesh.firstEdge(); e && unplaced > 0; e = e.nextInMesh(), ++k)
        if (place.find(e.data())) {
            place.at(e.data()) = k + 1;
            --unplaced;
        }
    // Keyed by place in the mesh's list, so the edges are split in an order that does not depend
    // on addresses.
    std::map<int32_t, std::pair<TopoMeshEdge, std::vector<TopoCurvePoint>>> byEdge;
    for (const TopoCurvePoint& p : onEdges) {
        TopoMeshEdge e = p->getEdge();
        // Points on either half of a pair are gathered on the half that comes first in the list.
        // Moving a point to the twin swaps its weights, so 0.25 and 0.75 become 0.75 and 0.25. A
        // shared object met again already names the chosen half and is left as it is.
        if (e.twin() && place.at(e.twin().data()) < place.at(e.data())) {
            double wa = 0.0, wb = 0.0;
            p->getEdgeWeights(wa, wb);
            *p = TopoMeshPoint(e.twin(), e.twin().face(), wb, wa);
            e = e.twin();
        }
        auto& slot = byEdge[place.at(e.data())];
        slot.first = e;
        // A point object shared by several curves comes up repeatedly but may split the edge only
        // once.
        if (std::find(slot.second.begin(), slot.second.end(), p) == slot.second.end())
            slot.second.push_back(p);
    }
    for (auto& [key, entry] : byEdge) {
        const TopoMeshEdge e = entry.first;
        std::vector<TopoCurvePoint>& points = entry.second;
        const krLinear::Point origin = e.firstVertex().point();
        std::stable_sort(points.begin(), points.end(), [&origin](const TopoCurvePoint& a, const TopoCurvePoint& b) {
            return (a->point() - origin).length2() < (b->point() - origin).length2();
        });
        // From the far end, so that e keeps its origin and the rest.
        for (auto it = points.rbegin(); it != points.rend(); ++it) {
            // With points at 0.2 and 0.7 along e, the split at 0.7 leaves e covering 0 to 0.7,
            // which still contains 0.2. The point object is then rewritten as a vertex point,
            // which each curve holding it sees.
            const TopoMeshVertex v = m_mesh.subdivideEdge(e, (*it)->point());
            **it = TopoMeshPoint(v, e.face());
        }
    }
}

// Finds the face that a run from v1 to v2 has to divide. A null face with alongEdge set means the
// run already is a mesh edge and needs no cut; a null face without it means no face was found.
// flag tells that the face lies on the v2-v1 half.
TopoMeshFace MeshCut::pickFace(TopoMeshVertex v1, TopoMeshVertex v2, const Run& run, bool& flag, bool& alongEdge)
{
    const TopoMeshEdge e12 = TopoMesh::findEdge(v1, v2);
    const TopoMeshEdge e21 = TopoMesh::findEdge(v2, v1);
    const bool interior = run.size() > 2;
    flag = false;
    alongEdge = false;
    if ((e12 || e21) && !interior) {
        alongEdge = true;
        return TopoMeshFace();
    }
    // The edge exists with a face on each side, and the run bulges into one of them. The first
    // interior point decides: with normal (0,0,1), b = (1,0,0) and a = (0.5,0.2,0) the cross
    // product is (0,1,0) and the dot product 0.2, so the face of e12 is taken.
    if (e12 && e21) {
        const krLinear::Vector a = run[1]->point() - v1.point();
        const krLinear::Vector b = v2.point() - v1.point();
        auto n = m_faceNormals.find(run[1]->getFace().data());
        const krLinear::Normal normal = n != m_faceNormals.end() ? n->second : krLinear::Normal(0, 0, 1);
        if (krLinear::dot(krLinear::cross(normal, b), a) > 0.0)
            return e12.face();
        flag = true;
        return e21.face();
    }
    if (e12)
        return e12.face();
    if (e21) {
        flag = true;
        return e21.face();
    }
    // No edge joins the two vertices, so the run must cross a face that has both as corners.
    return v1.adjacent(v2);
}

// A run must start and end at vertices, with face points between. Two points add a diagonal; more
// add a path of new vertices, and the interior point objects become vertex points. A run that
// cannot be placed is noted and the cut goes on.
void MeshCut::cutRun(const Run& run)
{
    if (run.size() < 2)
        return;
    if (!run.front()->isVertexPoint() || !run.back()->isVertexPoint()) {
        noteUnplaced(run.front()->point());
        return;
    }
    const TopoMeshVertex v1 = run.front()->getVertex(), v2 = run.back()->getVertex();
    bool flag = false, alongEdge = false;
    const TopoMeshFace f = pickFace(v1, v2, run, flag, alongEdge);
    if (!f) {
        if (!alongEdge)
            noteUnplaced(run.front()->point());
        return;
    }
    if (run.size() == 2) {
        m_mesh.subdivideFace(f, v1, v2);
        return;
    }
    kr::vector<krLinear::Point> positions;
    for (size_t i = 1; i + 1 < run.size(); ++i)
        positions.push_back(run[i]->point());
    m_mesh.subdivideFace(f, v1, v2, positions);
    // The new vertices follow one another from v1 at the interior points'
    // positions.
    TopoMeshVertex at = v1;
    for (size_t i = 1; i + 1 < run.size(); ++i) {
        TopoMeshEdge found;
        // The next vertex of the path is recognised by exactly equal coordinates, not by nearness,
        // among the neighbours of the one before. Entry i of the run matches position i - 1.
        for (TopoMeshEdgeVertexIterator it(at); it.valid() && !found; it.next())
            if (it.edge().secondVertex().point() == positions[int(i - 1)])
                found = it.edge();
        if (!found) {
            noteUnplaced(positions[int(i - 1)]);
            return;
        }
        at = found.secondVertex();
        *run[i] = TopoMeshPoint(at, found.face());
    }
}

// Handles a curve end p inside a face, where one curve alone gives no run between vertices. Two
// paths from p out to the nearest point off a face are joined through p, so that the face is cut
// once from side to side.
void MeshCut::cutThroughFacePoint(MeshCurveTopology& topology, const TopoCurvePoint& p)
{
    MeshCurveTopology::IPoint* ip = topology.getIPoint(p);
    if (!ip)
        return;
    // Returns the entries after pos in the given direction up to and including the first that is
    // not a face point, or nothing if the curve ends before one is reached.
    auto collect = [](TopoCurve& curve, TopoCurve::iterator pos, bool forward) {
        Run out;
        for (;;) {
            if (forward) {
                if (++pos == curve.end())
                    return Run();
            } else {
                if (pos == curve.begin())
                    return Run();
                --pos;
            }
            out.push_back(*pos);
            if (!(*pos)->isFacePoint())
                return out;
        }
    };
    Run l1, l2;
    for (const MeshCurveTopology::Incidence& inc : ip->curves) {
        Run forward = collect(*inc.curve, inc.position, true);
        Run backward = collect(*inc.curve, inc.position, false);
        // Swapping empties the path that was taken, so l2 cannot pick the same one. If curves C1
        // and C2 both start at p, C1's forward path becomes l1 and C2's becomes l2; a curve
        // passing through p can supply both.
        if (l1.empty()) {
            if (!forward.empty())
                l1.swap(forward);
            else if (!backward.empty())
                l1.swap(backward);
        }
        if (l2.empty()) {
            if (!forward.empty())
                l2.swap(forward);
            else if (!backward.empty())
                l2.swap(backward);
        }
        if (!l1.empty() && !l2.empty())
            break;
    }
    // l1 leads away from p, so it is reversed to make the run arrive at p before l2 leaves it.
    Run run(l1.rbegin(), l1.rend());
    run.push_back(p);
    run.insert(run.end(), l2.begin(), l2.end());
    cutRun(run);
}

// Curve ends inside faces come first, because the second pass needs its runs to begin and end at
// vertices. What the first pass has cut then appears there as runs along existing edges, which
// need no further work.
void MeshCut::cutFaces(MeshCurveTopology& topology)
{
    for (TopoCurve& c : topology.getCurves()) {
        if (c.empty())
            continue;
        const TopoCurvePoint first = c.front(), last = c.back();
        // The test reads the shared point object, so an end already turned into a vertex through
        // another curve, or through the other end of a closed one, is not cut again.
        if (first->isFacePoint())
            cutThroughFacePoint(topology, first);
        if (last->isFacePoint())
            cutThroughFacePoint(topology, last);
    }
    for (TopoCurve& c : topology.getCurves()) {
        auto pos = c.begin();
        // Each run reaches to the next vertex point or the last entry, and the next run starts
        // where it stopped. The entries V1 F F V2 V3 give the runs V1 F F V2 and V2 V3.
        while (pos != c.end()) {
            auto q = pos;
            if (++q == c.end())
                break;
            Run run{*pos};
            for (;; ++q) {
                run.push_back(*q);
                auto after = q;
                if ((*q)->isVertexPoint() || ++after == c.end())
                    break;
            }
            cutRun(run);
            pos = q;
        }
    }
}

// Runs after the faces are cut, when consecutive curve points should be joined by mesh edges. Both
// directions are tried since a boundary edge may exist as one half only, and an edge used by
// several curves is recorded once.
void MeshCut::collectCutEdges(TopoCurveList& curves)
{
    for (MeshCurveTopologyIterator it(curves); it.valid(); it.next()) {
        auto next = it.getIterator();
        if (++next == it.getCurve().end())
            continue;
        const TopoCurvePoint& a = *it.getIterator();
        const TopoCurvePoint& b = *next;
        if (!a->isVertexPoint() || !b->isVertexPoint())
            continue;
        TopoMeshEdge e = TopoMesh::findEdge(a->getVertex(), b->getVertex());
        if (!e)
            e = TopoMesh::findEdge(b->getVertex(), a->getVertex());
        if (e && !isCutEdge(e)) {
            m_cutEdges.insert(e.data());
            m_cutOrder.push_back(e);
        }
    }
}

// Looks for a second cut edge that continues e at either end and whose far vertex is off the
// boundary. The result is directed to lie in line with e: it either ends at e's first vertex or
// starts at its second, which openEdge uses to order the pair.
TopoMeshEdge MeshCut::findPartnerEdge(TopoMeshEdge e)
{
    const TopoMeshVertex a = e.firstVertex(), b = e.secondVertex();
    for (TopoMeshEdgeVertexIterator it(a); it.valid(); it.next()) {
        const TopoMeshEdge q = it.edge();
        if (q != e && q.twin() && !q.secondVertex().onBoundary() && isCutEdge(q))
            return q.twin();
    }
    for (TopoMeshEdgeVertexIterator it(b); it.valid(); it.next()) {
        const TopoMeshEdge r = it.edge();
        if (r.twin() && r.twin() != e && !r.secondVertex().onBoundary() && isCutEdge(r))
            return r;
    }
    return TopoMeshEdge();
}

// What can be opened depends on the ends. With both on the boundary the edge itself splits, with
// one the cut advances from that vertex, and with none a hole is started from two consecutive cut
// edges.
void MeshCut::openEdge(TopoMeshEdge e)
{
    const TopoMeshVertex a = e.firstVertex(), b = e.secondVertex();
    const bool ab = a.onBoundary(), bb = b.onBoundary();
    if (ab && bb) {
        m_mesh.splitEdge(e);
    } else if (ab) {
        m_mesh.splitVertex(a, e);
    } else if (bb) {
        m_mesh.splitVertex(b, e.twin());
    } else {
        const TopoMeshEdge f = findPartnerEdge(e);
        // Without a partner the edge stays in the set; a later pass may find one of its ends on
        // the boundary.
        if (!f)
            return;
        // The edge arriving at the shared vertex is passed first and the one leaving it second.
        if (f.secondVertex() == a)
            m_mesh.splitVertex(f, e);
        else if (f.firstVertex() == b)
            m_mesh.splitVertex(e, f);
    }
}

void MeshCut::openCutEdges()
{
    // Passes in the order the curves met the edges while one shrinks the
    // set; opening splits vertices and edges but makes no new half-edges.
    for (size_t before = m_cutEdges.size() + 1; m_cutEdges.size() < before;) {
        before = m_cutEdges.size();
        for (TopoMeshEdge e : m_cutOrder) {
            if (!m_cutEdges.count(e.data()))
                continue;
            if (e.twin())
                openEdge(e);
            // The twin is asked for again after the attempt. An edge that was open from the start,
            // or that was opened along with a neighbour, is dropped here too.
            if (!e.twin())
                m_cutEdges.erase(e.data());
        }
    }
    for (TopoMeshEdge e : m_cutOrder)
        if (m_cutEdges.count(e.data()) && m_unopenedEdges++ == 0 && m_unplacedRuns == 0)
            m_firstProblem = e.firstVertex().point();
}

void MeshCut::connectVertices(TopoMeshVertex v, TopoMeshVertex w)
{
    // Joined either way already: a second edge would make a two-sided face.
    if (TopoMesh::findEdge(v, w) || TopoMesh::findEdge(w, v))
        return;
    // The face is searched for anew on each call, because an earlier diagonal may have split the
    // polygon the two vertices came from.
    for (TopoMeshEdgeVertexIterator it(v); it.valid(); it.next()) {
        const TopoMeshFace f = it.edge().face();
        if (f.adjacent(w)) {
            m_mesh.subdivideFace(f, v, w);
            return;
        }
    }
}

// Polygons are collected before any is divided, since dividing adds faces to the list being
// walked.
void MeshCut::triangulateFaces()
{
    std::vector<TopoMeshFace> polygons;
    for (TopoMeshFace f = m_mesh.firstFace(); f; f = f.nextInMesh())
        if (f.numVertices() > 3)
            polygons.push_back(f);
    for (TopoMeshFace f : polygons) {
        std::vector<TopoMeshVertex> corners;
        kr::vector<krLinear::Point> positions;
        TopoMeshEdge e = f.firstEdge();
        do {
            corners.push_back(e.firstVertex());
            positions.push_back(e.firstVertex().point());
            e = e.next();
        } while (e != f.firstEdge());
        kr::vector<int> triangles;
        triangulatePolygon(positions, triangles, nullptr, nullptr);
        // All three sides of each triangle are offered, and connectVertices skips those already
        // there. For a quad with triangles 0 1 2 and 0 2 3 only the side between 2 and 0 adds an
        // edge.
        for (int t = 0; t + 2 < triangles.size(); t += 3) {
            const int i = triangles[t], j = triangles[t + 1], k = triangles[t + 2];
            connectVertices(corners[size_t(i)], corners[size_t(j)]);
            connectVertices(corners[size_t(j)], corners[size_t(k)]);
            connectVertices(corners[size_t(k)], corners[size_t(i)]);
        }
    }
}

// Has to run before the edge points are split, as they turn into vertex points then and would no
// longer be told apart from vertices the curves passed through beforehand.
void MeshCut::noteBoundaryBefore(TopoCurveList& curves)
{
    // The cut opens only edges between curve points, so the only vertices
    // it brings to the boundary are the ones it makes (appended to the list)
    // and the ones the curves already pass through; no other vertex needs
    // its boundary state taken now.
    m_lastBefore = m_mesh.getImpl()->lastVertex;
    CutVertexSet seen;
    for (MeshCurveTopologyIterator it(curves); it.valid(); it.next()) {
        const TopoCurvePoint& p = *it.getIterator();
        if (p->isVertexPoint() && p->getVertex() && seen.insert(p->getVertex().data()).second)
            m_curveVertices.emplace_back(p->getVertex(), p->getVertex().onBoundary());
    }
}

// The set to condition is made of the vertices the cut brought to the boundary and their interior
// neighbours.
void MeshCut::conditionNewBoundary(double tolerance)
{
    CutVertexSet set;
    // New vertices follow the remembered last one in the list. A null marker means the mesh had no
    // vertices, and the walk starts at the front.
    for (TopoMeshVertex v = m_lastBefore ? TopoMeshVertex(m_lastBefore).nextInMesh() : m_mesh.firstVertex(); v;
         v = v.nextInMesh())
        if (v.onBoundary())
            set.insert(v.data());
    for (const auto& [v, before] : m_curveVertices)
        if (!before && v.onBoundary())
            set.insert(v.data());
    // A copy, because inserting into the set while walking it could invalidate the walk, and the
    // neighbours just added must not bring in theirs.
    std::vector<TopoMeshVertexData*> fresh(set.begin(), set.end());
    for (TopoMeshVertexData* v : fresh)
        for (TopoMeshEdgeVertexIterator it{TopoMeshVertex(v)}; it.valid(); it.next())
            if (!it.edge().secondVertex().onBoundary())
                set.insert(it.edge().secondVertex().data());
    ConditionMesh condition(m_mesh, set);
    condition.removalSignal().connect(this, &MeshCut::onVertexRemoved);
    // Taken before the run, which shrinks this same set as vertices are removed.
    const int32_t vertices = int32_t(set.size());
    const auto started = std::chrono::steady_clock::now();
    condition.run(tolerance);
    // The benchmarks read this line for the conditioning's share of a cut.
    debugChannel().print("meshCut: condition vertices(%d) left(%d) %g s\n", int(vertices), int(set.size()),
                         std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
}

// The two checks reject bad curves while the mesh is untouched. Later problems are only counted
// and the remaining steps still run, so an incomplete result comes with a mesh that has already
// been changed.
TopoMeshCutResult MeshCut::cut(MeshCurveTopology& topology)
{
    TopoMeshCutResult result = checkDanglingEnds(topology);
    if (!result)
        return result;
    result = checkPieces(topology);
    if (!result)
        return result;
    noteBoundaryBefore(topology.getCurves());
    recordFaceNormals(topology.getCurves());
    splitEdgesAtCurvePoints(topology.getCurves());
    cutFaces(topology);
    collectCutEdges(topology.getCurves());
    openCutEdges();
    triangulateFaces();
    conditionNewBoundary(topology.getTolerance());
    if (m_unplacedRuns > 0 || m_unopenedEdges > 0) {
        debugChannel().print("meshCut: incomplete: runs without face(%d) edges not opened(%d)\n", m_unplacedRuns,
                             m_unopenedEdges);
        TopoMeshCutResult incomplete;
        TopoMeshCoord where;
        // Looks for a triangle that holds the problem point to within 1e-9, the root of 1e-18, so
        // that the error can name a place on the finished mesh.
        for (TopoMeshFace f = m_mesh.firstFace(); f; f = f.nextInMesh())
            if (f.numVertices() == 3 && where.project(f, m_firstProblem) &&
                (where.evaluate() - m_firstProblem).length2() < 1e-18)
                break;
        // Tested once more because the loop may also end without a match, leaving the projection
        // onto some unrelated triangle.
        if (where.face && (where.evaluate() - m_firstProblem).length2() < 1e-18)
            incomplete.setError(CutIncomplete, where);
        else
            incomplete.setError(CutIncomplete);
        return incomplete;
    }
    return result;
}

}  // namespace

// An empty curve list or a curve with fewer than two points is refused as CutBadCurves before
// anything is changed. removed may be null when nobody needs to hear of deleted vertices.
TopoMeshCutResult meshCut(TopoMesh& mesh, MeshCurveTopology& topology, krRTB::SignalArg<TopoMeshVertex>* removed)
{
    TopoCurveList& curves = topology.getCurves();
    debugChannel().print("meshCut:  curves(%d) IPoints(%d) faces(%d)\n", curves.size(), topology.getIPoints().size(),
                         mesh.numFaces());
    const auto started = std::chrono::steady_clock::now();
    TopoMeshCutResult result;
    result.setError(CutBadCurves);
    if (curves.empty())
        return result;
    for (const TopoCurve& c : curves)
        if (c.size() < 2)
            return result;
    MeshCut cut(mesh, removed);
    result = cut.cut(topology);
    debugChannel().print("  after: faces(%d)  %g s\n", mesh.numFaces(),
                         std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    return result;
}

namespace {

// Owns the half-edge form of the affected part of a compact mesh for one cut, and passes removed
// vertices on to it.
class CompactMeshCut : public krRTB::SignalClient {
public:
    CompactMeshCut(CompactMesh& mesh, const MeshAdjTris& adjacency, double tolerance)
        : m_rep(mesh, adjacency), m_tolerance(tolerance)
    {
    }

    CompactMeshCutResult cut(const std::deque<std::deque<MeshCoord>>& curves);
    void removeVertex(TopoMeshVertex v) { m_rep.removeVertex(v); }

private:
    MeshModifyRep m_rep;
    double m_tolerance;
};

CompactMeshCutResult CompactMeshCut::cut(const std::deque<std::deque<MeshCoord>>& curves)
{
    CompactMeshCutResult result;
    TopoMesh& topo = m_rep.extract();
    TopoCurveList list;
    bool placed = true;
    for (const std::deque<MeshCoord>& curve : curves) {
        std::deque<TopoMeshCoord> coords;
        for (const MeshCoord& c : curve)
            coords.push_back(m_rep.copy(c));
        // The conversion stands before the && so that it still runs for the remaining curves after
        // one has failed.
        placed = MeshCurveTopology::convert(list, coords, m_tolerance) && placed;
    }
    // A place outside the converted part cannot be cut along.
    if (!placed) {
        result.setError(CutBadCurves);
        return result;
    }
    // Ends are extended to the edges before the topology is built, so that the crossings found
    // there include the lengthened pieces. Trimming afterwards cuts back ends that still dangle.
    MeshCurveTopology::extend(list, m_tolerance);
    MeshCurveTopology topology(topo, list, m_tolerance);
    topology.trimInteriorEndPoints();
    // With no intersection point left after trimming there is nothing to cut along.
    if (topology.getIPoints().size() == 0) {
        result.setError(CutNoIntersections);
        return result;
    }
    krRTB::SignalArg<TopoMeshVertex> removal;
    removal.connect(this, &CompactMeshCut::removeVertex);
    const TopoMeshCutResult cut = meshCut(topo, topology, &removal);
    if (!cut) {
        // Only a place on a face is a place.
        if (cut.getProblemPoint().face)
            result.setError(cut.getStatus(), cut.getProblemPoint().evaluate());
        else
            result.setError(cut.getStatus());
        return result;
    }
    // Reached only when the cut succeeded; the error returns above leave without merging.
    m_rep.merge();
    return result;
}

}  // namespace

CompactMeshCutResult meshCut(CompactMesh& mesh, const MeshAdjTris& adjacency,
                             const std::deque<std::deque<MeshCoord>>& curves, double tolerance)
{
    CompactMeshCut cut(mesh, adjacency, tolerance);
    return cut.cut(curves);
}

}  // namespace krGeom
