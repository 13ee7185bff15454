/*
 * Counts connected pieces by flood fill, once over an indexed triangle mesh and once over a
 * half-edge mesh. Each outer loop takes the next face not yet reached, counts a new piece and
 * empties a local stack before moving on, so a piece is complete when the next one starts. The
 * first version walks from corner to corner through the adjacency, which must have been built from
 * the same mesh; the second walks across twin half-edges.
 */
#include "MeshComponents.h"

#include "Base/OS/StopWatch.h"
#include "Base/Utility/Set.h"
#include "Base/Utility/Vector.h"
#include "GeometryDefinitions/BitVector.h"
#include "GeometryDefinitions/GeomDebug.h"

namespace krGeom {

int meshComponents(const CompactMesh& mesh, const MeshAdjTris& adjacency, Array<int>* labels)
{
    const int32_t nt = mesh.getNumTriangles();
    debugChannel().print("meshComponents(): %d triangles\n", nt);
    krOS::StopWatch watch;
    watch.start();
    if (labels) {
        labels->resize(mesh.getNumVertices());
        for (int32_t v = 0; v < labels->size(); ++v)
            (*labels)[v] = -1;
    }
    BitVector visited(nt);
    // Every triangle is pushed once when first marked, and a piece's start
    // once more, so nt + 1 entries always suffice.
    Array<int32_t> stack;
    stack.resize(nt + 1);
    const int32_t* tris = mesh.getTrianglesRaw();
    int count = 0;
    for (int32_t seed = 0; seed < nt; ++seed) {
        if (visited.isBitSet(seed))
            continue;
        int32_t top = 0;
        // The seed is not marked here. Its own corners list it among their triangles, so the scan
        // below marks it and pushes it a second time, and that second pass finds nothing new.
        stack[top++] = seed;
        while (top > 0) {
            const int32_t t = stack[--top];
            for (int c = 0; c < 3; ++c) {
                const int32_t v = tris[3 * t + c];
                if (labels)
                    (*labels)[v] = count;
                const int32_t n = adjacency.numTris(v);
                const int32_t* around = adjacency.triIndices(v);
                for (int32_t k = 0; k < n; ++k) {
                    if (!visited.isBitSet(around[k])) {
                        visited.setBit(around[k]);
                        stack[top++] = around[k];
                    }
                }
            }
        }
        ++count;
    }
    debugChannel().print("   %d components: %f s\n", count, watch.clear());
    return count;
}

int meshComponents(TopoMesh& mesh)
{
    kr::set<TopoMeshFace> reached;
    kr::vector<TopoMeshFace> stack;
    int count = 0;
    for (TopoMeshFace f = mesh.firstFace(); f.data(); f = f.nextInMesh()) {
        if (reached.contains(f))
            continue;
        // Marked when pushed, not when popped, so a face reached over several edges enters the
        // stack once.
        reached.insert(f);
        stack.push_back(f);
        ++count;
        while (!stack.empty()) {
            const TopoMeshFace face = stack.back();
            stack.pop_back();
            const TopoMeshEdge first = face.firstEdge();
            TopoMeshEdge e = first;
            do {
                const TopoMeshEdge twin = e.twin();
                // An open edge has no twin, and a twin may have no face; either way the flood
                // stops at this edge.
                if (twin.data()) {
                    const TopoMeshFace other = twin.face();
                    if (other.data() && !reached.contains(other)) {
                        reached.insert(other);
                        stack.push_back(other);
                    }
                }
                e = e.next();
            } while (e.data() != first.data());
        }
    }
    return count;
}

}  // namespace krGeom
