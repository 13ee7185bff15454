/*
 * Pairs opposite half-edges of a half-edge mesh and checks such a mesh's links. meshTwin collects
 * the half-edges without a twin, sorts them by the list places of their end vertices and finds
 * each reverse by binary search; setting twins is its only change to the mesh. MeshVerify runs its
 * chosen checks one after another and only reads. Both use VertexPlaces where vertices must be
 * ordered, and the verifier bounds its walks by the edge count so that a damaged ring or fan still
 * ends.
 */
#include "GeometryAlgorithms/MeshCore/MeshTwin.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <set>
#include <stdexcept>
#include <utility>
#include <vector>

#include "Base/Linear/Tolerance.h"
#include "GeometryAlgorithms/MeshCore/PointerFlatMap.h"
#include "GeometryDefinitions/GeomDebug.h"

namespace krGeom {

namespace {

// Places of the vertices in the mesh's list; at() of a vertex that is not
// listed throws, as a damaged mesh must not be paired on.
class VertexPlaces {
public:
    // Places count up from 0 in list order, which makes the sort order in meshTwin the same from
    // run to run.
    explicit VertexPlaces(const TopoMesh& mesh) : m_places(size_t(mesh.getImpl()->numVertices))
    {
        int32_t i = 0;
        for (TopoMeshVertex v = mesh.firstVertex(); v; v = v.nextInMesh())
            m_places.at(v.data()) = i++;
    }

    // meshTwin does all its lookups before the first setTwins, so a throw from here leaves no
    // pairing half done. In the duplicate-edge check the exception leaves the verifier instead of
    // becoming a false result.
    int32_t at(const TopoMeshVertexData* v) const
    {
        const int32_t* place = m_places.find(v);
        if (!place)
            throw std::out_of_range("vertex not in the mesh's list");
        return *place;
    }

private:
    PointerFlatMap<const TopoMeshVertexData, int32_t> m_places;
};

// One half-edge awaiting a twin, keyed by the places of its end vertices. The edge is null in keys
// made only for searching.
struct TwinEntry {
    int32_t origin, destination;
    TopoMeshEdgeData* edge;
};

// Walks the outgoing half-edges of v; gives up after `limit` steps so that
// a damaged mesh cannot loop forever.
template <class F>
void forOutgoing(TopoMeshVertex v, int32_t limit, F&& f)
{
    TopoMeshEdgeVertexIterator it(v);
    for (int32_t n = 0; it.valid() && n <= limit; it.next(), ++n)
        f(it.edge());
}

krLinear::Vector unitBetween(const krLinear::Point& from, const krLinear::Point& to)
{
    krLinear::Vector d(to[0] - from[0], to[1] - from[1], to[2] - from[2]);
    const double len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    // Coincident points give the zero vector instead of a division by zero.
    if (len > 0.0)
        d = krLinear::Vector(d[0] / len, d[1] / len, d[2] / len);
    return d;
}

}  // namespace

void meshTwin(TopoMesh& mesh)
{
    const auto started = std::chrono::steady_clock::now();
    const VertexPlaces places(mesh);
    std::vector<TwinEntry> entries;
    entries.reserve(3 * size_t(mesh.getImpl()->numFaces));
    for (TopoMeshFace f = mesh.firstFace(); f; f = f.nextInMesh()) {
        TopoMeshEdge e = f.firstEdge();
        for (int k = 0; k < 3 && e; ++k, e = e.next()) {
            // Half-edges that already have a twin stay out, so calling this again after adding
            // faces keeps the existing pairs.
            if (e.twin())
                continue;
            entries.push_back({places.at(e.firstVertex().data()), places.at(e.secondVertex().data()), e.data()});
        }
    }
    // Equal keys keep their order of appearance.
    std::stable_sort(entries.begin(), entries.end(), [](const TwinEntry& a, const TwinEntry& b) {
        return a.origin != b.origin ? a.origin < b.origin : a.destination < b.destination;
    });
    // Finds the run of entries going from origin to destination. The comparison must stay the same
    // as the sort's above, or the binary search is meaningless.
    auto range = [&](int32_t origin, int32_t destination) {
        return std::equal_range(entries.begin(), entries.end(), TwinEntry{origin, destination, nullptr},
                                [](const TwinEntry& a, const TwinEntry& b) {
                                    return a.origin != b.origin ? a.origin < b.origin : a.destination < b.destination;
                                });
    };
    // Each pass handles one run of equal keys and jumps past it. With entries (0,1), (1,0) and
    // (1,2), the first finds one reverse and is paired, (1,0) is skipped, and (1,2) finds no
    // reverse and stays open.
    for (size_t i = 0; i < entries.size();) {
        const TwinEntry& entry = entries[i];
        const auto here = range(entry.origin, entry.destination);
        i = size_t(here.second - entries.begin());
        // Each edge is handled once, from its lower place; a half-edge from a vertex to itself is
        // dropped as well.
        if (entry.origin >= entry.destination)
            continue;
        // Only a lone half-edge each way is paired: of three or more on one
        // edge any pairing would leave the vertex fans inconsistent.
        const auto back = range(entry.destination, entry.origin);
        if (here.second - here.first == 1 && back.second - back.first == 1)
            TopoMesh::setTwins(here.first->edge, back.first->edge);
    }
    debugChannel().print("meshTwin: %d vertices: %f s\n", mesh.getImpl()->numVertices,
                         std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
}

bool MeshVerify::operator()(TopoMesh& mesh, const Info& checks) const
{
    const int32_t limit = mesh.getImpl()->numEdges + 1;
    // Visits a face's half-edges from its first one until it is back there, meets a null, or has
    // taken limit steps.
    auto forFaceEdges = [&](TopoMeshFace f, auto&& g) {
        TopoMeshEdge e = f.firstEdge();
        for (int32_t n = 0; e && n < limit; ++n) {
            g(e);
            e = e.next();
            if (e == f.firstEdge())
                break;
        }
    };

    if (checks.checkDegenerateCorners) {
        bool ok = true;
        for (TopoMeshFace f = mesh.firstFace(); f && ok; f = f.nextInMesh()) {
            forFaceEdges(f, [&](TopoMeshEdge e) {
                const krLinear::Point p = e.firstVertex().point();
                const krLinear::Vector u = unitBetween(p, e.secondVertex().point());
                const krLinear::Vector w = unitBetween(p, e.prev().firstVertex().point());
                // The dot product of the unit directions to the next and previous corners is 1
                // when they coincide, meaning the corner folds back on itself. A right angle gives
                // 0 and a straight corner -1, and both pass.
                if (std::fabs(u[0] * w[0] + u[1] * w[1] + u[2] * w[2] - 1.0) < krLinear::epsilonTol)
                    ok = false;
            });
        }
        if (!ok)
            return false;
    }

    if (checks.checkDuplicateEdges) {
        const VertexPlaces places(mesh);
        std::set<std::pair<int32_t, int32_t>> seen;
        bool ok = true;
        for (TopoMeshFace f = mesh.firstFace(); f && ok; f = f.nextInMesh())
            forFaceEdges(f, [&](TopoMeshEdge e) {
                // Directed pairs: (3,5) and (5,3) may both occur, as they do on a shared edge, but
                // a second (3,5) fails.
                if (!seen.insert({places.at(e.firstVertex().data()), places.at(e.secondVertex().data())}).second)
                    ok = false;
            });
        if (!ok)
            return false;
    }

    if (checks.checkFaceLoops) {
        for (TopoMeshFace f = mesh.firstFace(); f; f = f.nextInMesh()) {
            bool ok = true;
            std::set<const TopoMeshVertexData*> origins;
            forFaceEdges(f, [&](TopoMeshEdge e) {
                if (e.face() != f)
                    ok = false;
                origins.insert(e.firstVertex().data());
            });
            // A ring that passes through a vertex twice has fewer distinct origins than steps,
            // which the comparison with the stored corner count brings out.
            if (!ok || int(origins.size()) != f.numVertices())
                return false;
        }
    }

    if (checks.checkVertexFaces) {
        std::vector<std::pair<TopoMeshFace, std::vector<TopoMeshVertex>>> corners;
        for (TopoMeshFace f = mesh.firstFace(); f; f = f.nextInMesh()) {
            corners.push_back({f, {}});
            forFaceEdges(f, [&](TopoMeshEdge e) { corners.back().second.push_back(e.firstVertex()); });
        }
        for (size_t i = 0; i < corners.size(); ++i) {
            for (TopoMeshVertex s : corners[i].second) {
                for (size_t j = i + 1; j < corners.size(); ++j) {
                    const auto& cj = corners[j].second;
                    if (std::find(cj.begin(), cj.end(), s) == cj.end())
                        continue;
                    // Two faces sharing vertex s must both be met on one walk around it. When only
                    // one is, the links around s do not join them into a single fan.
                    bool metF = false, metG = false;
                    forOutgoing(s, limit, [&](TopoMeshEdge e) {
                        metF = metF || e.face() == corners[i].first;
                        metG = metG || e.face() == corners[j].first;
                    });
                    if (!metF || !metG)
                        return false;
                }
            }
        }
    }

    if (checks.checkVertexEdges) {
        std::map<const TopoMeshVertexData*, int32_t> cornerCount;
        for (TopoMeshFace f = mesh.firstFace(); f; f = f.nextInMesh())
            forFaceEdges(f, [&](TopoMeshEdge e) { ++cornerCount[e.firstVertex().data()]; });
        for (TopoMeshVertex v = mesh.firstVertex(); v; v = v.nextInMesh()) {
            int32_t met = 0;
            forOutgoing(v, limit, [&](TopoMeshEdge) { ++met; });
            const auto it = cornerCount.find(v.data());
            // The walk must meet as many half-edges as faces have corners at this vertex: a vertex
            // used by four corners but met three times fails. A vertex in no face must meet none.
            if (met != (it == cornerCount.end() ? 0 : it->second))
                return false;
        }
    }
    return true;
}

void meshVerify(const CompactMesh&) {}

}  // namespace krGeom
