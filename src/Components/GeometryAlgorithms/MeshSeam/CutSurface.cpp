/*
 * Cuts a triangle mesh open along edges by giving vertices copies and pointing some of their
 * triangles at the copies. For a disk, a region grows from the triangles around vertex 0; edges it
 * cannot cross are collected, chained into one walk, and each vertex on the walk is split into the
 * wedges between its walk edges. A given open path is cut in a similar way, with one side moved to
 * the copies. Both cuts read triangles and adjacency by the original indices throughout and record
 * the changes, which are applied at the end.
 */
#include "GeometryAlgorithms/MeshSeam/CutSurface.h"

#include <memory>
#include <vector>

#include "GeometryAlgorithms/MeshCore/MeshAdjacencyBuild.h"
#include "GeometryAlgorithms/MeshCore/MeshBoundary.h"
#include "GeometryDefinitions/MeshModification.h"

namespace krGeom {

namespace {

itineraryItem cutItem(int n, int t, int from, int to)
{
    // The last two fields start equal to the edge's ends; a later difference marks an end that has
    // moved to a copy.
    return itineraryItem{n, t, from, to, from, to};
}

bool cutHasCorner(const MeshTriangle& t, int v) { return t[0] == v || t[1] == v || t[2] == v; }

// A corner change that waits until all fans have been read, because changing a triangle earlier
// would make it disagree with the adjacency.
struct CutCornerReplace {
    int triangle, from, to;
};

// Vertices n.. become copies (positions only) of their sources.
void cutAppendCopies(CompactMesh& mesh, int n, const std::vector<int>& source)
{
    const int next = n + int(source.size());
    mesh.resizeVertexArray(next);
    // The pointer is taken after the resize, which may move the array. With n = 10 and sources {3,
    // 7}, vertices 10 and 11 get the positions of 3 and 7.
    MeshVertex* pos = mesh.getVertices();
    for (int i = n; i < next; ++i)
        pos[i] = pos[source[size_t(i - n)]];
}

// The first corner equal to `from` of each recorded triangle.
void cutReplaceCorners(MeshTriangle* triangles, const std::vector<CutCornerReplace>& replace)
{
    for (const CutCornerReplace& r : replace)
        for (int k = 0; k < 3; ++k)
            if (triangles[r.triangle][k] == r.from) {
                triangles[r.triangle][k] = r.to;
                break;
            }
}

}  // namespace

// Rotates a triangle so that v leads: 7 in (3, 7, 9) gives (7, 9, 3). The fan code relies on
// out[1] being the corner after v and out[2] the one before it. v must be a corner, since any
// other value is treated as if it were the third.
void cutSurface::orientVertices(int v, const int triangle[3], int out[3])
{
    if (v == triangle[0]) {
        out[0] = triangle[0], out[1] = triangle[1], out[2] = triangle[2];
    } else if (v == triangle[1]) {
        out[0] = triangle[1], out[1] = triangle[2], out[2] = triangle[0];
    } else {
        out[0] = triangle[2], out[1] = triangle[0], out[2] = triangle[1];
    }
}

// Compares corner by corner without rotation. It is used to skip a triangle in its own
// neighbourhood, so a second triangle with the same corners in the same order is skipped as well.
bool cutSurface::sameTriangle(const int a[3], const int b[3]) { return a[0] == b[0] && a[1] == b[1] && a[2] == b[2]; }

// Edges have a direction here: 2 to 5 does not match 5 to 2.
bool cutSurface::listContainsEdge(itineraryItem& item, kr::list<itineraryItem>& list)
{
    for (const itineraryItem& e : list)
        if (e.fromVert == item.fromVert && e.toVert == item.toVert)
            return true;
    return false;
}

void cutSurface::extractVertices(kr::list<itineraryItem>& list, kr::set<int>& vertices)
{
    for (const itineraryItem& e : list) {
        vertices.insert(e.fromVert);
        vertices.insert(e.toVert);
    }
}

void cutSurface::pushNeighbor(int k, int neighbour, int t, const int corners[3], bool visited[], int neighbours[3],
                              kr::list<itineraryItem>& queue)
{
    // The slot is filled even when the neighbour was visited, or the edge would be taken for a
    // border. Such a neighbour needs no queue entry: on an evenly wound mesh it has queued the
    // edge from its own side, or both triangles belong to the start fan, whose inner edges stay
    // uncut.
    neighbours[k] = neighbour;
    if (!visited[neighbour])
        queue.push_back(cutItem(neighbour, t, corners[k], corners[(k + 1) % 3]));
}

// Finds the neighbours of t across its three edges, where slot k stands for the edge from corner k
// to the next. A neighbour has to run the shared edge the other way, so a triangle wound against t
// does not count and the edge is treated as a border. The fan of corner a serves edges 0 and 2,
// that of b serves edge 1.
void cutSurface::checkNeighborhood(int t, const MeshAdjTris& adjacency, MeshTriangle* triangles, bool visited[],
                                   kr::list<itineraryItem>& queue, kr::list<itineraryItem>& edges)
{
    const int* c = triangles[t].v;
    const int a = c[0], b = c[1], cc = c[2];
    int slots[3] = {-1, -1, -1};
    const int32_t na = adjacency.numTris(a);
    const int32_t* ta = adjacency.triIndices(a);
    for (int32_t i = 0; i < na && (slots[0] < 0 || slots[2] < 0); ++i) {
        const int s = ta[i];
        if (sameTriangle(triangles[s].v, c))
            continue;
        int o[3];
        orientVertices(a, triangles[s].v, o);
        if (o[1] == cc && slots[2] < 0)
            pushNeighbor(2, s, t, c, visited, slots, queue);
        else if (o[2] == b && slots[0] < 0)
            pushNeighbor(0, s, t, c, visited, slots, queue);
    }
    const int32_t nb = adjacency.numTris(b);
    const int32_t* tb = adjacency.triIndices(b);
    for (int32_t i = 0; i < nb; ++i) {
        const int s = tb[i];
        if (sameTriangle(triangles[s].v, c))
            continue;
        int o[3];
        orientVertices(b, triangles[s].v, o);
        if (o[2] == cc) {
            pushNeighbor(1, s, t, c, visited, slots, queue);
            break;
        }
    }
    // A border edge has neighbour -1 and is recorded in one direction only, as there is no
    // triangle on its other side.
    for (int k = 0; k < 3; ++k)
        if (slots[k] < 0)
            edges.push_back(cutItem(-1, t, c[k], c[(k + 1) % 3]));
}

// Grows a region breadth first from the triangles at vertex 0. Crossing an edge to an unvisited
// triangle keeps that edge inside the region; an edge whose far side has been reached by another
// way has to be cut. Triangles not connected to vertex 0 are never reached.
void cutSurface::findUnresolvedBoundary(kr::list<itineraryItem>& edges, MeshTriangle* triangles, int triangleCount,
                                        MeshAdjTris& adjacency)
{
    std::unique_ptr<bool[]> visitedStore(new bool[size_t(triangleCount > 0 ? triangleCount : 1)]());
    bool* visited = visitedStore.get();
    kr::list<itineraryItem> queue;
    if (triangleCount <= 0 || adjacency.getSets().getNumSets() == 0)
        return;
    const int32_t n0 = adjacency.numTris(0);
    const int32_t* t0 = adjacency.triIndices(0);
    // The whole start fan is marked before any of it is checked, so that its triangles do not
    // queue each other.
    for (int32_t i = 0; i < n0; ++i)
        visited[t0[i]] = true;
    for (int32_t i = 0; i < n0; ++i)
        checkNeighborhood(t0[i], adjacency, triangles, visited, queue, edges);
    while (!queue.empty()) {
        // Taken by value, since checking the neighbour appends to the queue before this entry is
        // removed.
        const itineraryItem item = queue.front();
        if (visited[item.neighborTri]) {
            // A cut edge has two sides and the walk passes both, so it goes in twice: with
            // triangles 4 and 7, once as 2 to 5 owned by 4 and once as 5 to 2 owned by 7.
            edges.push_back(item);
            edges.push_back(itineraryItem{item.ownTri, item.neighborTri, item.toVert, item.fromVert, item.toVert,
                                          item.fromVert});
        } else {
            visited[item.neighborTri] = true;
            checkNeighborhood(item.neighborTri, adjacency, triangles, visited, queue, edges);
        }
        queue.eraseFront();
    }
}

// Orders the triangles around v so that each one's corner after v is the corner before v in its
// predecessor. The chain starts at fan[0]. If it ends early, the fan is open and began in the
// middle. For an open fan A B C D given with C first, C and D are placed, D moves to the end, and
// C, B and A are then found backwards from it.
void cutSurface::sortFanTriangles(int v, int count, int fan[], MeshTriangle* triangles)
{
    if (count <= 1)
        return;
    int placed = 1;
    while (placed < count) {
        int o[3];
        orientVertices(v, triangles[fan[placed - 1]].v, o);
        int found = -1;
        for (int j = placed; j < count; ++j) {
            int p[3];
            orientVertices(v, triangles[fan[j]].v, p);
            if (p[1] == o[2]) {
                found = j;
                break;
            }
        }
        if (found < 0)
            break;
        std::swap(fan[placed], fan[found]);
        ++placed;
    }
    if (placed == count)
        return;
    // Open fan: rebuild from the last placed triangle towards the front.
    std::swap(fan[placed - 1], fan[count - 1]);
    for (int p = count - 1; p > 0; --p) {
        int o[3];
        orientVertices(v, triangles[fan[p]].v, o);
        for (int j = 0; j < p; ++j) {
            int q[3];
            orientVertices(v, triangles[fan[j]].v, q);
            if (q[2] == o[1]) {
                std::swap(fan[p - 1], fan[j]);
                break;
            }
        }
    }
}

// Gives the edge from v that fan[position] shares with the triangle before it. Position 0 looks at
// the last triangle, which makes sense just for a closed fan. The fan must already be sorted.
void cutSurface::getFirstCCEdge(MeshTriangle* triangles, int v, int fan[], int position, int count,
                                itineraryItem& item)
{
    const MeshTriangle& p = triangles[fan[position == 0 ? count - 1 : position - 1]];
    int o[3];
    orientVertices(v, triangles[fan[position]].v, o);
    item.fromVert = v;
    item.toVert = cutHasCorner(p, o[1]) ? o[1] : o[2];
}

// Moves the edges one by one into a walk in which each starts where the previous ended. False
// means that no continuation was found; both lists are then partly used up and of no further use.
bool cutSurface::sequenceEdges(kr::list<itineraryItem>& edges, kr::list<itineraryItem>& walk, MeshTriangle* triangles,
                               const MeshAdjTris& adjacency)
{
    if (edges.empty())
        return true;
    walk.push_back(edges.front());
    edges.eraseFront();
    const int limit = edges.size();
    for (int step = 0; !edges.empty(); ++step) {
        if (step > limit)
            return false;
        const itineraryItem cur = walk.back();
        const int v = cur.toVert;
        std::vector<kr::list<itineraryItem>::iterator> cands;
        for (auto it = edges.begin(); it != edges.end(); ++it)
            if (it->fromVert == v)
                cands.push_back(it);
        kr::list<itineraryItem>::iterator taken = edges.end();
        if (cands.size() == 1) {
            taken = cands[0];
        } else if (cands.size() == 2) {
            // Of two continuations, one may be the other side of the edge just walked, recognised
            // by its swapped triangles. Taking the other one avoids turning back too early.
            for (int k = 0; k < 2; ++k)
                if (cands[size_t(k)]->neighborTri == cur.ownTri && cands[size_t(k)]->ownTri == cur.neighborTri)
                    taken = cands[size_t(1 - k)];
        }
        if (taken == edges.end() && !cands.empty()) {
            const int count = adjacency.numTris(v);
            std::vector<int> fan(adjacency.triIndices(v), adjacency.triIndices(v) + count);
            sortFanTriangles(v, count, fan.data(), triangles);
            int i = -1;
            // Finds the triangle that runs the current edge into v, which is the one the walk
            // keeps beside it.
            for (int p = 0; p < count; ++p) {
                int o[3];
                orientVertices(v, triangles[fan[size_t(p)]].v, o);
                if (o[2] == cur.fromVert)
                    i = p;
            }
            // Turns around v from that triangle, backwards through the fan, and takes the first
            // walk edge it meets. Going past it would cross a cut and leave the wedge the walk is
            // following.
            for (int s = 0; i >= 0 && s < count && taken == edges.end(); ++s) {
                // The remainder of a negative number is negative in C++, so count is added: i = 0,
                // s = 1 and count = 5 give 4.
                const int p = ((i - s) % count + count) % count;
                int o[3];
                orientVertices(v, triangles[fan[size_t(p)]].v, o);
                for (auto c : cands)
                    if (c->toVert == o[1]) {
                        taken = c;
                        break;
                    }
            }
        }
        if (taken == edges.end())
            return false;
        // Copied before the erase, which invalidates the iterator.
        walk.push_back(*taken);
        edges.erase(taken);
    }
    return true;
}

// Divides the triangles around v into wedges separated by walk edges. A vertex with no triangles
// gets no wedge. For a closed fan, one walk edge still leaves a single wedge, so the end of a slit
// is not split.
void cutSurface::sortEdgePartitions(int v, kr::list<itineraryItem>& walk, MeshTriangle* triangles,
                                    const MeshAdjTris& adjacency, kr::vector<kr::vector<int>>& wedges)
{
    wedges.clear();
    const int count = adjacency.numTris(v);
    if (count == 0)
        return;
    std::vector<int> fan(adjacency.triIndices(v), adjacency.triIndices(v) + count);
    sortFanTriangles(v, count, fan.data(), triangles);
    // Closed when each triangle's successor (the last's being the first)
    // lies across the edge from v to the corner preceding v.
    bool closed = true;
    for (int p = 0; p < count && closed; ++p) {
        int o[3], q[3];
        orientVertices(v, triangles[fan[size_t(p)]].v, o);
        orientVertices(v, triangles[fan[size_t((p + 1) % count)]].v, q);
        closed = q[1] == o[2];
    }
    // cut[b]: the edge between fan[b - 1] and fan[b] is on the walk.
    std::vector<bool> cut(size_t(count), false);
    for (int b = 0; b < count; ++b) {
        if (b == 0 && !closed)
            continue;  // an open fan's ends are its boundary edges
        itineraryItem e{};
        getFirstCCEdge(triangles, v, fan.data(), b, count, e);
        cut[size_t(b)] = listContainsEdge(e, walk);
    }
    int start = 0;
    // A closed fan is read from a cut edge on, so that no wedge is torn apart at the array's end:
    // with six triangles and cuts at 1 and 4, the wedges are 1, 2, 3 and 4, 5, 0.
    if (closed) {
        start = -1;
        for (int b = 0; b < count && start < 0; ++b)
            if (cut[size_t(b)])
                start = b;
        if (start < 0) {
            // No walk edge of its own: one wedge.
            kr::vector<int> all;
            for (int t : fan)
                all.push_back(t);
            wedges.push_back(all);
            return;
        }
    }
    kr::vector<int> current;
    for (int s = 0; s < count; ++s) {
        const int b = (start + s) % count;
        if (s > 0 && cut[size_t(b)] && !current.empty()) {
            wedges.push_back(current);
            current.clear();
        }
        current.push_back(fan[size_t(b)]);
    }
    if (!current.empty())
        wedges.push_back(current);
}

void cutSurface::processCut(kr::list<itineraryItem>& walk, MeshTriangle* triangles, const MeshAdjTris& adjacency,
                            CompactMesh& mesh)
{
    const int n = mesh.getNumVertices();
    int next = n;
    kr::set<int> vertices;
    extractVertices(walk, vertices);
    std::vector<CutCornerReplace> replace;
    std::vector<int> source;
    for (int v : vertices) {
        kr::vector<kr::vector<int>> wedges;
        sortEdgePartitions(v, walk, triangles, adjacency, wedges);
        // Wedge 0 keeps the original vertex and each further wedge gets a new one. With n = 10,
        // three wedges at vertex 3 use the indices 3, 10 and 11.
        for (int k = 1; k < wedges.size(); ++k) {
            const int copy = next++;
            source.push_back(v);
            for (int t : wedges[k])
                replace.push_back(CutCornerReplace{t, v, copy});
        }
    }
    if (next == n)
        return;
    cutAppendCopies(mesh, n, source);
    cutReplaceCorners(mesh.getTriangles(), replace);
}

// Returns false with the mesh unchanged if it is empty, if vertex 0 has no triangle to start from,
// or if the edges cannot be chained. On success the change is announced even when no vertex had to
// be copied.
bool cutSurface::makeDisk(CompactMesh& mesh)
{
    const int triangleCount = mesh.getNumTriangles();
    if (triangleCount == 0 || mesh.getNumVertices() == 0)
        return false;
    MeshAdjTris adjacency;
    meshAdjTris(mesh, adjacency);
    if (adjacency.getSets().getNumSets() == 0 || adjacency.numTris(0) == 0)
        return false;
    MeshTriangle* triangles = mesh.getTriangles();
    kr::list<itineraryItem> edges, walk;
    findUnresolvedBoundary(edges, triangles, triangleCount, adjacency);
    if (!sequenceEdges(edges, walk, triangles, adjacency))
        return false;
    processCut(walk, triangles, adjacency, mesh);
    MeshModification m(&mesh, MeshModification::eTopologyModified);
    mesh.modified(m);
    return true;
}

bool cutSurface::boundaryVertex(const MeshBoundaries& boundaries, int v)
{
    for (int i = 0; i < boundaries.size(); ++i)
        for (const int32_t* p = boundaries.getStart(i); p != boundaries.getEnd(i); ++p)
            if (*p == v)
                return true;
    return false;
}

// True when t has an edge at v that no other triangle of the fan shares:
// t ends an open fan.
bool cutSurface::boundaryTriangle(int t, MeshTriangle* triangles, const int fan[], int count, int v)
{
    int o[3];
    orientVertices(v, triangles[t].v, o);
    // Looks at the corners after and before v in turn. A triangle alone in its fan shares neither
    // and counts as an end.
    for (int side = 1; side <= 2; ++side) {
        int shared = 0;
        for (int i = 0; i < count; ++i)
            if (!sameTriangle(triangles[fan[i]].v, triangles[t].v) && cutHasCorner(triangles[fan[i]], o[side]))
                ++shared;
        if (shared == 0)
            return true;
    }
    return false;
}

void cutSurface::makeSingleCurveCut(kr::list<itineraryItem>& path, CompactMesh& mesh, MeshCache& cache)
{
    if (mesh.getNumVertices() == 0)
        return;
    kr::Reference<MeshAdjVertices> adj = cache.getAdjVertices(mesh);
    int u = 0;
    for (int k = 0; k < 4; ++k) {
        if (adj->numVertices(u) == 0)
            return;
        const int w = adj->vertexIndices(u)[0];
        path.push_back(cutItem(0, 0, u, w));
        u = w;
    }
}

void cutSurface::updateVertReferences(kr::list<itineraryItem>& walk, MeshTriangle* triangles, CompactMesh& mesh)
{
    const int n = mesh.getNumVertices();
    int next = n;
    std::vector<int> visits(size_t(n), 0);
    std::vector<int> source;
    itineraryItem* prev = nullptr;
    bool first = true;
    for (itineraryItem& item : walk) {
        if (item.fromVert >= 0 && item.fromVert < n) {
            // The first departure from a vertex keeps its index and each later one gets a copy,
            // which also becomes the end of the edge before it. With n = 10, the walk 1-2, 2-3,
            // 3-2, 2-4 turns its last two edges into 3-10 and 10-4.
            if (visits[size_t(item.fromVert)]++ > 0 && !first) {
                item.newFromVert = next++;
                source.push_back(item.fromVert);
                if (prev)
                    prev->newToVert = item.newFromVert;
            }
        }
        first = false;
        prev = &item;
    }
    if (next == n)
        return;
    cutAppendCopies(mesh, n, source);
    for (itineraryItem& item : walk) {
        if (item.ownTri < 0 || item.ownTri >= mesh.getNumTriangles())
            continue;
        for (int k = 0; k < 3; ++k) {
            if (item.newFromVert != item.fromVert && triangles[item.ownTri][k] == item.fromVert)
                triangles[item.ownTri][k] = item.newFromVert;
            else if (item.newToVert != item.toVert && triangles[item.ownTri][k] == item.toVert)
                triangles[item.ownTri][k] = item.newToVert;
        }
    }
}

// Cuts along an open path by moving the triangles on one side of it to copies of the path's
// vertices. Inner vertices are split between their two path edges. An end is split if it lies on
// the border; otherwise it stays whole and the slit closes there.
void cutSurface::processSingleCurveCut(kr::list<itineraryItem>& path, MeshTriangle* triangles,
                                       const MeshAdjTris& adjacency, CompactMesh& mesh, MeshCache& cache)
{
    if (path.empty())
        return;
    kr::Reference<MeshAdjVertices> adjVerts = cache.getAdjVertices(mesh);
    MeshBoundaries boundaries;
    meshComputeBoundary(mesh, adjacency, *adjVerts, boundaries);
    std::vector<int> verts;
    // Only the first edge's start and then each edge's end are read, so consecutive edges have to
    // meet. A path of k edges gives k + 1 vertices.
    verts.push_back(path.front().fromVert);
    for (const itineraryItem& e : path)
        verts.push_back(e.toVert);
    const int n = mesh.getNumVertices();
    int next = n;
    std::vector<CutCornerReplace> replace;
    std::vector<int> source;
    auto sortedFan = [&](int v) {
        // Sorts a copy, leaving the adjacency as it is.
        std::vector<int> fan(adjacency.triIndices(v), adjacency.triIndices(v) + adjacency.numTris(v));
        sortFanTriangles(v, int(fan.size()), fan.data(), triangles);
        return fan;
    };
    auto holds = [&](int t, int v) { return cutHasCorner(triangles[t], v); };
    const int count = int(verts.size());
    for (int i = 1; i + 1 < count; ++i) {
        const int m = verts[size_t(i)], p = verts[size_t(i - 1)], q = verts[size_t(i + 1)];
        std::vector<int> fan = sortedFan(m);
        const int fc = int(fan.size());
        int startAt = -1;
        // Two triangles share the edge to p, and the later one in fan order is the start. If p
        // lies between triangles 1 and 2 and q between 4 and 5, triangles 2, 3 and 4 go to the
        // copy and 5, 0 and 1 keep the original.
        for (int k = 0; k < fc; ++k)
            if (holds(fan[size_t(k)], p) && !holds(fan[size_t((k + 1) % fc)], p))
                startAt = k;
        if (startAt < 0)
            continue;
        const int copy = next++;
        source.push_back(m);
        for (int s = 0; s < fc; ++s) {
            const int t = fan[size_t((startAt + s) % fc)];
            replace.push_back(CutCornerReplace{t, m, copy});
            if (holds(t, q))
                break;
        }
    }
    // A path end on the border: the triangles on the copies' side, from the
    // one at the path's edge to the end of the fan.
    auto endCopy = [&](int v, int other, bool backwards) {
        if (!boundaryVertex(boundaries, v))
            return;
        std::vector<int> fan = sortedFan(v);
        const int fc = int(fan.size());
        int startAt = -1;
        for (int k = 0; k < fc; ++k) {
            const bool h = holds(fan[size_t(k)], other);
            // Going backwards, the start is the first of the two triangles at the path's edge;
            // going forwards, it is the later one, because the last match wins. This picks the
            // same side of the path as at the inner vertices.
            if (backwards ? (h && k + 1 < fc && holds(fan[size_t(k + 1)], other)) : h)
                startAt = k;
        }
        if (startAt < 0)
            return;
        const int copy = next++;
        source.push_back(v);
        for (int k = startAt; k >= 0 && k < fc; k += backwards ? -1 : 1) {
            const int t = fan[size_t(k)];
            replace.push_back(CutCornerReplace{t, v, copy});
            if (k != startAt && boundaryTriangle(t, triangles, fan.data(), fc, v))
                break;
        }
    };
    if (count >= 2) {
        // The front vertex sees the path leaving and the back vertex sees it arriving, so the
        // copied side lies towards opposite ends of their fans.
        endCopy(verts.front(), verts[1], true);
        endCopy(verts.back(), verts[size_t(count - 2)], false);
    }
    // Nothing to do, for example, when a path of one edge has both ends inside the mesh.
    if (next == n)
        return;
    cutAppendCopies(mesh, n, source);
    cutReplaceCorners(triangles, replace);
}

}  // namespace krGeom
