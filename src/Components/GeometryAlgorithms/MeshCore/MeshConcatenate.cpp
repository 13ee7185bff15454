/*
 * Fills one triangle mesh from a list of placed meshes by sizing the arrays first and then copying
 * mesh after mesh behind running offsets. A first pass over the placements adds up the counts and
 * decides whether strips and fans travel; the attributes to carry are settled next. The second
 * pass writes indices, shifted by the vertices already placed, and attribute values, transformed
 * where they are positions or normals. The change notice is handed over once, after all data is in
 * place. The mirror test makes the flag list that the concatenation takes as its flip argument, in
 * the same order.
 */
#include "MeshConcatenate.h"

#include <algorithm>
#include <cstring>

#include "Base/Linear/Matrix.h"
#include "Base/Linear/Tolerance.h"
#include "GeometryAlgorithms/MeshTransform/MeshTransform.h"
#include "GeometryDefinitions/MeshModification.h"

namespace krGeom {

namespace {

bool concatHasStripsOrFans(const CompactMesh& mesh) { return mesh.getNumTriStrips() > 0 || mesh.getNumTriFans() > 0; }

// n' = n N with N the normal matrix's 3x3 part, row vectors.
void concatTransformNormals(float* normals, int32_t count, const krLinear::AffineMatrixFlt& normalMatrix)
{
    // Rows of N start at m[0], m[3] and m[6], so the normal (0, 0, 1) becomes m[6], m[7], m[8].
    // The input is read into x, y, z first because the result overwrites it; the length is not
    // rescaled.
    const float* m = normalMatrix;
    for (int32_t i = 0; i < count; ++i) {
        float* n = normals + 3 * i;
        const float x = n[0], y = n[1], z = n[2];
        for (int j = 0; j < 3; ++j)
            n[j] = x * m[j] + y * m[3 + j] + z * m[6 + j];
    }
}

}  // namespace

void meshConcatenate(CompactMesh& target, const kr::list<MeshPlacement>& arrangement,
                     const kr::set<krString::CString>* names, const kr::vector<bool>* flip)
{
    if (arrangement.size() == 0)
        return;
    MeshModification notice(&target, MeshModification::eTopologyModified);

    int32_t numVerts = 0, numTris = 0;
    int32_t numStrips = 0, numStripPoints = 0, numFans = 0, numFanPoints = 0;
    bool carryStrips = true;
    for (const MeshPlacement& p : arrangement) {
        numVerts += p.mesh->getNumVertices();
        numTris += p.mesh->getNumTriangles();
        numStrips += p.mesh->getNumTriStrips();
        numStripPoints += p.mesh->getNumTriStripPoints();
        numFans += p.mesh->getNumTriFans();
        numFanPoints += p.mesh->getNumTriFanPoints();
        // One placement with neither strips nor fans turns this off for the whole target; the
        // strips of the others would cover only part of the surface.
        carryStrips = carryStrips && concatHasStripsOrFans(*p.mesh);
    }
    target.resizeVertexArray(numVerts);
    target.resizeTriangleArray(numTris);

    kr::set<krString::CString> carried;
    if (names) {
        carried = *names;
    } else {
        arrangement.front().mesh->getAttributeNames(carried);
        for (const MeshPlacement& p : arrangement) {
            // Intersects the running set with this mesh's names, so {normals, uvs} met by
            // {normals} leaves {normals}.
            kr::set<krString::CString> own, both;
            p.mesh->getAttributeNames(own);
            for (const krString::CString& n : carried)
                if (own.contains(n))
                    both.insert(n);
            carried = both;
        }
    }
    const CompactMesh& first = *arrangement.front().mesh;
    for (const krString::CString& n : carried) {
        // The positions already got their room from resizeVertexArray().
        if (n == "vertices")
            continue;
        const MeshAttributes* src = first.getAttributes(n);
        if (!src)
            continue;
        if (MeshAttributes* a = target.allocAttributes(n, src->getDimension()))
            a->setStoreable(src->isStoreable());
    }
    if (carryStrips) {
        target.resizeTriStripArrays(numStripPoints, numStrips);
        target.resizeTriFanArrays(numFanPoints, numFans);
    }

    // Write offsets into the target, advanced together at the end of each pass. After a first mesh
    // of 4 vertices and 2 triangles, v is 4 and t is 2, so corner 0 of the next mesh is written as
    // 4, starting at triangle 2.
    int32_t v = 0, t = 0, s = 0, sp = 0, f = 0, fp = 0, index = 0;
    int32_t* tris = target.getTrianglesRaw();
    for (const MeshPlacement& p : arrangement) {
        const CompactMesh& mesh = *p.mesh;
        // index counts placements, so flip needs an entry for each one, in list order.
        const bool flipped = flip && (*flip)[index];
        const int32_t* src = mesh.getTrianglesRaw();
        for (int32_t i = 0; i < mesh.getNumTriangles(); ++i) {
            int32_t* dst = tris + 3 * (t + i);
            const int32_t* c = src + 3 * i;
            // Swapping the outer corners reverses the winding: 0 1 2 becomes 2 1 0 while the
            // middle one stays.
            dst[0] = v + (flipped ? c[2] : c[0]);
            dst[1] = v + c[1];
            dst[2] = v + (flipped ? c[0] : c[2]);
        }
        if (carryStrips) {
            std::copy_n(mesh.getTriStripLengths(), mesh.getNumTriStrips(), target.getTriStripLengths() + s);
            const int32_t* lengths = mesh.getTriStripLengths();
            const int32_t* pts = mesh.getTriStripPoints();
            int32_t* out = target.getTriStripPoints() + sp;
            for (int32_t k = 0, at = 0; k < mesh.getNumTriStrips(); at += lengths[k], ++k)
                for (int32_t j = 0; j < lengths[k]; ++j)
                    out[at + j] = v + pts[at + (flipped ? lengths[k] - 1 - j : j)];
            std::copy_n(mesh.getTriFanLengths(), mesh.getNumTriFans(), target.getTriFanLengths() + f);
            lengths = mesh.getTriFanLengths();
            pts = mesh.getTriFanPoints();
            out = target.getTriFanPoints() + fp;
            for (int32_t k = 0, at = 0; k < mesh.getNumTriFans(); at += lengths[k], ++k) {
                if (lengths[k] == 0)
                    continue;
                // The centre stays first; the rim runs the other way.
                out[at] = v + pts[at];
                // A flipped fan 0 1 2 3 has rim 3 and is written as 0 3 2 1, each plus v.
                const int32_t rim = lengths[k] - 1;
                for (int32_t j = 0; j < rim; ++j)
                    out[at + 1 + j] = v + pts[at + 1 + (flipped ? rim - 1 - j : j)];
            }
        }
        // Within tolerance of the identity the copied values are left bit for bit as they were.
        const bool identity =
            krLinear::equivalent(p.transform, krLinear::AffineMatrixFlt::Identity, krLinear::epsilonTolFlt);
        for (const krString::CString& n : carried) {
            const MeshAttributes* a = mesh.getAttributes(n);
            MeshAttributes* dst = target.getAttributes(n);
            if (!a || !dst || mesh.getNumVertices() == 0)
                continue;
            const int32_t width = dst->getDimension();
            float* out = dst->asFloat() + size_t(width) * size_t(v);
            std::memcpy(out, a->asFloat(), sizeof(float) * size_t(width) * size_t(mesh.getNumVertices()));
            if (!identity) {
                if (n == "vertices") {
                    meshTransform(out, mesh.getNumVertices(), p.transform);
                } else if (n == "normals") {
                    // A mirroring placement turns its surface inside out unless
                    // its windings are reversed too; normals follow the windings.
                    bool ok = false;
                    const krLinear::AffineMatrix m(p.transform);
                    const krLinear::AffineMatrix nm = flipped ? m.vectorMatrix(ok) : m.normalMatrix(ok);
                    // Without a usable matrix the normals stay as copied.
                    if (ok)
                        concatTransformNormals(out, mesh.getNumVertices(), krLinear::AffineMatrixFlt(nm));
                }
            }
            dst->invalidateRange();
        }
        v += mesh.getNumVertices();
        t += mesh.getNumTriangles();
        s += mesh.getNumTriStrips();
        sp += mesh.getNumTriStripPoints();
        f += mesh.getNumTriFans();
        fp += mesh.getNumTriFanPoints();
        ++index;
    }

    for (const krString::CString& n : carried)
        notice.vertexAttribsModified(n);
    if (carryStrips)
        notice.stripsAndFansModified();
    target.modified(notice);
}

void testDeterminants(const kr::list<MeshPlacement>& arrangement, kr::vector<bool>& flip)
{
    // A zero determinant, from a placement that flattens, counts as not mirrored; scaling x alone
    // by -1 gives -1 and sets the flag.
    flip.clear();
    for (const MeshPlacement& p : arrangement)
        flip.push_back(krLinear::AffineMatrix(p.transform).det3x3() < 0.0);
}

}  // namespace krGeom
