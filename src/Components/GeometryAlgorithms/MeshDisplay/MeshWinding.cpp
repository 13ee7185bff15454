/*
 * Turns triangles over by reordering their corners in place, for the whole mesh or for the
 * selected triangles. The whole-mesh path treats the triangle list, strips and fans separately so
 * that they go on describing the same faces, while the selected path edits only the triangle list.
 * The overload taking a triangle index grows the selection from that triangle and hands over to
 * the selected path. Both paths write the raw arrays first and then send the mesh one notice
 * saying what changed and what is still valid.
 */
#include "GeometryAlgorithms/MeshDisplay/MeshWinding.h"

#include <algorithm>
#include <vector>

#include "Base/OS/StopWatch.h"
#include "GeometryAlgorithms/MeshCore/MeshSelect.h"
#include "GeometryDefinitions/BitVector.h"
#include "GeometryDefinitions/CompactMesh.h"
#include "GeometryDefinitions/GeomDebug.h"
#include "GeometryDefinitions/MeshElements.h"
#include "GeometryDefinitions/MeshModification.h"

namespace krGeom {

namespace {

// count is in floats, so callers pass three per normal.
void windingNegate(float* v, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        v[i] = -v[i];
}

// Reversing n points turns triangle i into triangle n-3-i. With n odd the two indices have the
// same parity, so the winding flips: a b c d e holds abc, cbd, cde and its reverse holds edc, cdb,
// cba. With n even the parity changes too and cancels the flip, so even strips need other
// treatment.
void windingReverseStrips(CompactMesh& mesh)
{
    const int32_t numStrips = mesh.getNumTriStrips();
    int32_t* points = mesh.getTriStripPoints();
    const int32_t* lengths = mesh.getTriStripLengths();
    // Even lengths below 3 are counted as well, which only makes the reservations below larger
    // than needed.
    int32_t evenOther = 0;
    for (int32_t s = 0; s < numStrips; ++s)
        if (lengths[s] % 2 == 0 && lengths[s] != 4)
            ++evenOther;

    // No strip has to be split, so the points can be rewritten without moving any strip.
    if (evenOther == 0) {
        int32_t* q = points;
        for (int32_t s = 0; s < numStrips; ++s) {
            // Swapping the middle points of a b c d turns abc, cbd into acb, bcd, with no extra
            // points.
            if (lengths[s] == 4)
                std::swap(q[1], q[2]);
            else
                std::reverse(q, q + lengths[s]);
            q += lengths[s];
        }
        mesh.getTriStrips().clearStartsAndOffsets();
        return;
    }

    std::vector<int32_t> newPoints;
    std::vector<int32_t> newLengths;
    // A split strip of n points becomes 3 plus n-1 points, two more than before, and adds one
    // length.
    newPoints.reserve(static_cast<size_t>(mesh.getNumTriStripPoints()) + 2 * static_cast<size_t>(evenOther));
    newLengths.reserve(static_cast<size_t>(numStrips) + static_cast<size_t>(evenOther));
    const int32_t* q = points;
    for (int32_t s = 0; s < numStrips; ++s) {
        const int32_t n = lengths[s];
        if (n < 3) {
            // Holds no triangle: nothing to turn.
            newPoints.insert(newPoints.end(), q, q + n);
            newLengths.push_back(n);
        } else if (n == 4) {
            newPoints.insert(newPoints.end(), {q[0], q[2], q[1], q[3]});
            newLengths.push_back(4);
        } else if (n % 2 == 0) {
            // Dropping the first point turns every remaining triangle; the
            // first triangle gets a strip of its own.
            newPoints.insert(newPoints.end(), {q[2], q[1], q[0]});
            newLengths.push_back(3);
            newPoints.insert(newPoints.end(), q + 1, q + n);
            newLengths.push_back(n - 1);
        } else {
            newPoints.insert(newPoints.end(), std::make_reverse_iterator(q + n), std::make_reverse_iterator(q));
            newLengths.push_back(n);
        }
        q += n;
    }
    // The resize must follow the loop, which still reads the old arrays through q and lengths; the
    // pointers are fetched again afterwards.
    mesh.resizeTriStripArrays(static_cast<int32_t>(newPoints.size()), static_cast<int32_t>(newLengths.size()));
    std::copy(newPoints.begin(), newPoints.end(), mesh.getTriStripPoints());
    std::copy(newLengths.begin(), newLengths.end(), mesh.getTriStripLengths());
    mesh.getTriStrips().clearStartsAndOffsets();
}

// A topology notice drops whatever it does not call valid; turning
// triangles leaves every vertex attribute and the line primitives as they are.
void windingKeepUnchanged(CompactMesh& mesh, MeshModification& notice)
{
    // The first null attribute ends the list.
    for (int32_t a = 0; mesh.getAttributes(a); ++a)
        notice.vertexAttribsValid(mesh.getAttributes(a)->getName());
    notice.linesValid();
    notice.lineStripsValid();
}

}  // namespace

void meshReverseWinding(CompactMesh& mesh, bool flipNormals)
{
    const int32_t numTris = mesh.getNumTriangles();
    debugChannel().print("meshReverseWinding: %d triangles\n", numTris);
    krOS::StopWatch watch;
    watch.start();

    int32_t* tris = mesh.getTrianglesRaw();
    // Any two corners would do for the swap. The index is widened first because 3 * t no longer
    // fits in 32 bits once t passes 715827882.
    for (int32_t t = 0; t < numTris; ++t)
        std::swap(tris[3 * static_cast<size_t>(t)], tris[3 * static_cast<size_t>(t) + 1]);

    windingReverseStrips(mesh);

    int32_t* fan = mesh.getTriFanPoints();
    const int32_t* fanLengths = mesh.getTriFanLengths();
    for (int32_t f = 0; f < mesh.getNumTriFans(); ++f) {
        // The centre point stays first and only the rim is reversed: c r1 r2 r3 becomes c r3 r2
        // r1. An empty fan would give std::reverse an end before its start.
        if (fanLengths[f] > 1)
            std::reverse(fan + 1, fan + fanLengths[f]);
        fan += fanLengths[f];
    }

    if (flipNormals && mesh.getNormalsRaw())
        windingNegate(mesh.getNormalsRaw(), 3 * static_cast<size_t>(mesh.getNumVertices()));
    if (mesh.getTriangleNormalsRaw())
        windingNegate(mesh.getTriangleNormalsRaw(), 3 * static_cast<size_t>(numTris));

    MeshModification notice(&mesh, MeshModification::eTopologyModified);
    windingKeepUnchanged(mesh, notice);
    if (flipNormals)
        notice.normalsModified();
    else
        notice.normalsValid();
    notice.triangleNormalsModified();
    notice.uvsValid();
    // The strips and fans were already turned above, so they are reported as modified; the
    // selected path makes no such call.
    notice.stripsAndFansModified();
    mesh.modified(notice);
    debugChannel().print("  remapped triangle indices: %f s\n", watch.stop());
}

void meshReverseSelectedWinding(CompactMesh& mesh)
{
    const BitVector& selected = mesh.getSelectedTriangles();
    debugChannel().print("meshReverseSelectedWinding: %d triangles\n", selected.size());
    krOS::StopWatch watch;
    watch.start();

    // The selection may be shorter or longer than the triangle list, and neither may be read past
    // its end.
    const int32_t numTris = std::min(mesh.getNumTriangles(), selected.size());
    // One bit per vertex. Without it, a vertex shared by two selected triangles would be negated
    // twice and end up unchanged.
    BitVector flipped(mesh.getNumVertices());
    int32_t* tris = mesh.getTrianglesRaw();
    float* normals = mesh.getNormalsRaw();
    float* triNormals = mesh.getTriangleNormalsRaw();
    for (int32_t t = 0; t < numTris; ++t) {
        if (!selected.isBitSet(t))
            continue;
        int32_t* tri = tris + 3 * static_cast<size_t>(t);
        std::swap(tri[0], tri[1]);
        if (normals) {
            for (int32_t c = 0; c < 3; ++c) {
                if (!flipped.isBitSet(tri[c])) {
                    flipped.setBit(tri[c]);
                    windingNegate(normals + 3 * static_cast<size_t>(tri[c]), 3);
                }
            }
        }
        if (triNormals)
            windingNegate(triNormals + 3 * static_cast<size_t>(t), 3);
    }

    MeshModification notice(&mesh, MeshModification::eTopologyModified);
    windingKeepUnchanged(mesh, notice);
    notice.normalsModified();
    notice.triangleNormalsModified();
    notice.uvsValid();
    mesh.modified(notice);
    debugChannel().print("  mesh reverse selected winding: %f s\n", watch.stop());
}

void meshReverseWinding(CompactMesh& mesh, const MeshAdjTris& adjacency, int32_t triangle)
{
    // The check comes before setBit, so a bad index leaves the selection alone too.
    if (triangle < 0 || triangle >= mesh.getNumTriangles()) {
        debugChannel().print("meshReverseWinding: no triangle %d, nothing reversed\n", triangle);
        return;
    }
    MeshSelect select(mesh, adjacency);
    select.getSelectedTriangles().setBit(triangle);
    select.selectTrianglesRecursive(false);
    meshReverseSelectedWinding(mesh);
}

}  // namespace krGeom
