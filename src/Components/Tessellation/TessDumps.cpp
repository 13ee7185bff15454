/*
 * Writes tessellation results as text blocks of curves and surfaces, and the objects of a shell
 * through nux_write(). A text block is opened by ttOpenBlock(), filled with elements that state
 * their vertex count ahead of the vertices, and closed by the writer that opened it. Where a
 * writer takes either a name or a FILE, the named form opens the file, passes it on and closes it,
 * while the other leaves it open for its caller. A file that cannot be opened ends the call
 * silently. The text writers put TessCNumericLocale in place before they print the first
 * coordinate.
 */
#include "Tessellation/TessDumps.h"

#include <clocale>
#include <cmath>
#include <locale.h>

#include "GeometryDefinitions/CompactMesh.h"
#include "NurbsKernel/C/objects/nux_file.h"
#include "NurbsKernel/C/topology/nux_topo.h"
#include "Tessellation/TessResults.h"

namespace krTess {

using krLinear::Point;
using krLinear::Point2;

namespace {

// The writers print with %f: decimal points whatever the process locale.
class TessCNumericLocale {
public:
    // uselocale() switches the calling thread alone, so other threads keep their number format. If
    // newlocale() fails, the object does nothing and the current locale stays in force.
    TessCNumericLocale() : m_c(newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(nullptr))), m_old(nullptr)
    {
        if (m_c)
            m_old = uselocale(m_c);
    }
    // The old locale is put back before the new one is freed, since freeing a locale that is still
    // in use is undefined.
    ~TessCNumericLocale()
    {
        if (m_c) {
            uselocale(m_old);
            freelocale(m_c);
        }
    }
    // A copy would restore and free the same locale a second time.
    TessCNumericLocale(const TessCNumericLocale&) = delete;
    TessCNumericLocale& operator=(const TessCNumericLocale&) = delete;

private:
    locale_t m_c;
    locale_t m_old;
};

// Leaves the outer brace open; the caller closes it after its last element.
void ttOpenBlock(FILE* f, const char* type)
{
    std::fprintf(f, "tesselation {\n");
    std::fprintf(f, "  type { \"%s\" }\n", type);
}

// A null strip is written as a run of size 0. The matrix moves the position, while the parameter
// goes out unchanged.
void ttCurveRun(FILE* f, const CurveLineStrip* strip, const krLinear::AffineMatrix* matrix)
{
    const int n = strip ? strip->vertices.size() : 0;
    std::fprintf(f, "  crv_line_strip {\n");
    std::fprintf(f, "    size { %d }\n", n);
    std::fprintf(f, "    vertices {\n");
    for (int i = 0; i < n; ++i) {
        const CurveVertex& v = strip->vertices[i];
        Point p(double(v.point[0]), double(v.point[1]), double(v.point[2]));
        if (matrix)
            p = p * *matrix;
        std::fprintf(f, "      %f %f %f %f\n", p[0], p[1], p[2], v.param);
    }
    std::fprintf(f, "    }\n");
    std::fprintf(f, "  }\n");
}

void ttCurveBlock(FILE* f, const CurveData& data, const krLinear::AffineMatrix* matrix)
{
    ttOpenBlock(f, "curve");
    for (const CurveLineStrip* s : data.lineStrips)
        ttCurveRun(f, s, matrix);
    std::fprintf(f, "}\n");
}

void ttVertexWithNormal(FILE* f, const Point& p, const krLinear::Vector& n, const Point2& uv)
{
    std::fprintf(f, "      %f %f %f %f %f %f %f %f\n", p[0], p[1], p[2], n[0], n[1], n[2], uv[0], uv[1]);
}

void ttVertexWithoutNormal(FILE* f, const Point& p, const Point2& uv)
{
    std::fprintf(f, "      %f %f %f %f %f\n", p[0], p[1], p[2], uv[0], uv[1]);
}

// size counts vertices, not triangles: 4 separate triangles give 12. A negative faceNum leaves out
// the face_num entry, as is done for a single surface. Two braces stay open for ttElementTail().
void ttElementHead(FILE* f, const char* tag, int faceNum, int normals, int size)
{
    std::fprintf(f, "  %s {\n", tag);
    if (faceNum >= 0)
        std::fprintf(f, "    face_num { %d }\n", faceNum);
    std::fprintf(f, "   normals { %d }\n", normals);
    std::fprintf(f, "    size { %d }\n", size);
    std::fprintf(f, "    vertices {\n");
}

void ttElementTail(FILE* f)
{
    std::fprintf(f, "    }\n");
    std::fprintf(f, "  }\n");
}

Point ttPoint(const krLinear::PointFlt& p) { return Point(double(p[0]), double(p[1]), double(p[2])); }
krLinear::Vector ttVector(const krLinear::VectorFlt& v) { return krLinear::Vector(double(v[0]), double(v[1]), double(v[2])); }

void ttSurfaceVertex(FILE* f, const SurfaceVertex& v, bool withNormal)
{
    if (withNormal)
        ttVertexWithNormal(f, ttPoint(v.point), ttVector(v.normal), v.uv);
    else
        ttVertexWithoutNormal(f, ttPoint(v.point), v.uv);
}

// A null entry still produces an element, with size 0. The normals flag and the vertex columns
// both follow withNormal, so they agree: 8 numbers per line with normals, 5 without.
template <class Strip>
void ttStrips(FILE* f, const kr::vector<Strip*>& list, const char* tag, int faceNum, bool withNormal)
{
    for (const Strip* s : list) {
        const int n = s ? s->vertices.size() : 0;
        ttElementHead(f, tag, faceNum, withNormal ? 1 : 0, n);
        for (int i = 0; i < n; ++i)
            ttSurfaceVertex(f, s->vertices[i], withNormal);
        ttElementTail(f);
    }
}

// Reads point, normal and uv at i whatever the output format, so the index must lie within all
// three arrays; callers check that with ttPrimitiveInRange(). normalMatrix is read only when
// matrix is set.
void ttCompactVertex(FILE* f, const CompactFaceData& d, int i, const krLinear::AffineMatrix* matrix,
                     const krLinear::AffineMatrix* normalMatrix, bool withNormal)
{
    Point p = ttPoint(d.points[i]);
    krLinear::Vector n = ttVector(d.normals[i]);
    if (matrix) {
        p = p * *matrix;
        n = n * *normalMatrix;
        // Scaling in the matrix changes the length of a normal, so it is brought back to unit
        // length before printing.
        n.normalize();
    }
    if (withNormal)
        ttVertexWithNormal(f, p, n, d.uvs[i]);
    else
        ttVertexWithoutNormal(f, p, d.uvs[i]);
}

// Subtracting count from the size, instead of adding it to first, keeps large values from
// overflowing. With 10 points, first 7 and count 3 pass because 7 <= 7, while first 8 fails. The
// equal sizes let one index serve points, normals and uvs.
bool ttPrimitiveInRange(const CompactFaceData& d, const SurfaceStripInfo& info)
{
    return info.first >= 0 && info.count >= 0 && info.first <= d.points.size() - info.count &&
           d.normals.size() == d.points.size() && d.uvs.size() == d.points.size();
}

}  // namespace

// Appends one new strip and keeps those already in data, which receives it as a raw pointer. The
// index becomes the parameter, so three points get 0.0, 1.0 and 2.0, and the polygon lies at z =
// 0.
void pointsToData(const kr::vector<Point2>& points, CurveData& data)
{
    CurveLineStrip* strip = new CurveLineStrip();
    strip->vertices.reserve(points.size());
    for (int i = 0; i < points.size(); ++i)
        strip->vertices.append(CurveVertex(krLinear::PointFlt(points[i][0], points[i][1], 0.0), double(i)));
    data.lineStrips.append(strip);
}

void pointsToData(const kr::vector<Point>& points, CurveData& data)
{
    CurveLineStrip* strip = new CurveLineStrip();
    strip->vertices.reserve(points.size());
    for (int i = 0; i < points.size(); ++i)
        strip->vertices.append(CurveVertex(krLinear::PointFlt(points[i]), double(i)));
    data.lineStrips.append(strip);
}

void write_pallix_tt_curve_tess(FILE* file, const CurveData& data)
{
    if (!file)
        return;
    TessCNumericLocale locale;
    ttCurveBlock(file, data, nullptr);
}

// untransformed takes priority over the matrix: the points then go out as stored.
void write_pallix_tt_curve_tess(FILE* file, const CurveData& data, const krLinear::AffineMatrix& matrix,
                                bool untransformed)
{
    if (!file)
        return;
    TessCNumericLocale locale;
    ttCurveBlock(file, data, untransformed ? nullptr : &matrix);
}

void write_pallix_tt_curve_tess(const char* fileName, const CurveData& data)
{
    FILE* file = fileName ? std::fopen(fileName, "wb") : nullptr;
    if (!file)
        return;
    write_pallix_tt_curve_tess(file, data);
    std::fclose(file);
}

void draw_pallix_tt_curve_tess(const CurveData&) {}

void write_pallix_tt_face_tess(FILE* file, const kr::vector<FaceData*>& faces)
{
    if (!file)
        return;
    TessCNumericLocale locale;
    // A list of any length but one is a shell, so an empty list gives a shell block without
    // elements. Face numbers are list positions, and a null face is skipped without renumbering:
    // with a null in the middle of three, the others are 0 and 2.
    const bool shell = faces.size() != 1;
    ttOpenBlock(file, shell ? "shell" : "surface");
    for (int fi = 0; fi < faces.size(); ++fi) {
        const FaceData* face = faces[fi];
        if (!face)
            continue;
        const int faceNum = shell ? fi : -1;
        if (face->triangles.size() > 0) {
            ttElementHead(file, "srf_triangles", faceNum, 1, 3 * face->triangles.size());
            for (const SurfaceTriangle& t : face->triangles)
                for (int c = 0; c < 3; ++c)
                    ttSurfaceVertex(file, t.vertices[c], true);
            ttElementTail(file);
        }
        ttStrips(file, face->triStrips, "srf_tri_strip", faceNum, true);
        ttStrips(file, face->triFans, "srf_tri_fan", faceNum, true);
        // Quad strips go out without normals, as type 3 does in the compact writer.
        ttStrips(file, face->quadStrips, "srf_quad_strip", faceNum, false);
    }
    std::fprintf(file, "}\n");
}

// The const_cast just satisfies the element type of the list; the list writer reads the face
// through a const pointer. A null face gives a surface block without elements.
void write_pallix_tt_face_tess(FILE* file, const FaceData* face)
{
    kr::vector<FaceData*> faces;
    faces.append(const_cast<FaceData*>(face));
    write_pallix_tt_face_tess(file, faces);
}

void write_pallix_tt_face_tess(FILE* file, const kr::vector<CompactFaceData*>& faces,
                               const krLinear::AffineMatrix& matrix, bool untransformed)
{
    if (!file)
        return;
    TessCNumericLocale locale;
    // Stays the identity when untransformed is set; ttCompactVertex() then gets a null matrix and
    // does not use it.
    krLinear::AffineMatrix normalMatrix(1.0);
    const krLinear::AffineMatrix* m = nullptr;
    if (!untransformed) {
        bool ok = false;
        normalMatrix = matrix.normalMatrix(ok);
        m = &matrix;
    }
    const bool shell = faces.size() != 1;
    ttOpenBlock(file, shell ? "shell" : "surface");
    for (int fi = 0; fi < faces.size(); ++fi) {
        const CompactFaceData* face = faces[fi];
        if (!face)
            continue;
        const int faceNum = shell ? fi : -1;
        // Strips and fans are written as they come, but separate triangles are first counted,
        // because they share one element whose size precedes its vertices. Four triangles and a
        // fan give the fan first, then one element of size 12.
        int numTriangles = 0;
        for (const SurfaceStripInfo& info : face->primitives) {
            if (!ttPrimitiveInRange(*face, info))
                continue;
            if (info.type == 0) {
                ++numTriangles;
                continue;
            }
            const char* tag = info.type == 1 ? "srf_tri_strip" : info.type == 2 ? "srf_tri_fan" : "srf_quad_strip";
            const bool withNormal = info.type != 3;
            ttElementHead(file, tag, faceNum, withNormal ? 1 : 0, info.count);
            for (int i = 0; i < info.count; ++i)
                ttCompactVertex(file, *face, info.first + i, m, &normalMatrix, withNormal);
            ttElementTail(file);
        }
        if (numTriangles > 0) {
            ttElementHead(file, "srf_triangles", faceNum, 1, 3 * numTriangles);
            // Applies the same type and range tests as the counting pass, so both select the same
            // triangles.
            for (const SurfaceStripInfo& info : face->primitives) {
                if (info.type != 0 || !ttPrimitiveInRange(*face, info))
                    continue;
                for (int i = 0; i < 3 && i < info.count; ++i)
                    ttCompactVertex(file, *face, info.first + i, m, &normalMatrix, true);
            }
            ttElementTail(file);
        }
    }
    std::fprintf(file, "}\n");
}

// With untransformed set the identity is not applied at all, so the normals also keep their stored
// length instead of being normalized.
void write_pallix_tt_face_tess(FILE* file, const kr::vector<CompactFaceData*>& faces)
{
    write_pallix_tt_face_tess(file, faces, krLinear::AffineMatrix(1.0), true);
}

void write_pallix_tt_face_tess(const char* fileName, const kr::vector<FaceData*>& faces)
{
    FILE* file = fileName ? std::fopen(fileName, "wb") : nullptr;
    if (!file)
        return;
    write_pallix_tt_face_tess(file, faces);
    std::fclose(file);
}

void write_pallix_tt_face_tess(const char* fileName, const FaceData* face)
{
    FILE* file = fileName ? std::fopen(fileName, "wb") : nullptr;
    if (!file)
        return;
    write_pallix_tt_face_tess(file, face);
    std::fclose(file);
}

void write_pallix_tt_face_tess(const char* fileName, const kr::vector<CompactFaceData*>& faces)
{
    FILE* file = fileName ? std::fopen(fileName, "wb") : nullptr;
    if (!file)
        return;
    write_pallix_tt_face_tess(file, faces);
    std::fclose(file);
}

// loopSizes cuts loopIndices into consecutive loops, and each loop becomes a curve block of its
// own. The first point is not repeated at the end. Indices outside points are dropped before the
// strip is built, so the size written matches the vertices.
void write_pallix_tt_cdt_boundaries(const char* fileName, const kr::vector<Point2>& points,
                                    const kr::vector<int>& loopIndices, const kr::vector<int>& loopSizes)
{
    FILE* file = fileName ? std::fopen(fileName, "w") : nullptr;
    if (!file)
        return;
    TessCNumericLocale locale;
    int at = 0;
    for (int l = 0; l < loopSizes.size(); ++l) {
        kr::vector<Point2> loop;
        for (int k = 0; k < loopSizes[l] && at + k < loopIndices.size(); ++k) {
            const int idx = loopIndices[at + k];
            if (idx >= 0 && idx < points.size())
                loop.append(points[idx]);
        }
        // Advances by the stated size even if indices were dropped, so the next loop still starts
        // at its own slice: with sizes 4 and 3 the second loop reads positions 4 to 6.
        at += loopSizes[l];
        CurveData data;
        pointsToData(loop, data);
        ttCurveBlock(file, data, nullptr);
    }
    std::fclose(file);
}

// Writes three blocks for one mesh: the triangles in space, a short line along the normal at each
// vertex, and the same triangles laid out in the uv plane.
void write_pallix_tt_compact_mesh(const char* fileName, const krGeom::CompactMesh& mesh)
{
    FILE* file = fileName ? std::fopen(fileName, "w") : nullptr;
    if (!file)
        return;
    TessCNumericLocale locale;
    const int numTris = mesh.getNumTriangles();
    const int numVerts = mesh.getNumVertices();
    const krGeom::MeshVertex* verts = mesh.getVertices();
    const krGeom::MeshNormal* normals = mesh.getNormals();
    const krGeom::MeshUV* uvs = mesh.getUVs();
    const krGeom::MeshTriangle* tris = mesh.getTriangles();
    // These accessors return zeros when the mesh lacks the array, so the columns of a line stay
    // complete.
    auto pointOf = [&](int k) { return verts ? Point(verts[k].x, verts[k].y, verts[k].z) : Point(0.0, 0.0, 0.0); };
    auto normalOf = [&](int k) {
        return normals ? krLinear::Vector(normals[k].x, normals[k].y, normals[k].z) : krLinear::Vector(0.0, 0.0, 0.0);
    };
    auto uvOf = [&](int k) { return uvs ? Point2(uvs[k].u, uvs[k].v) : Point2(0.0, 0.0); };
    auto valid = [&](int k) { return k >= 0 && k < numVerts; };

    ttOpenBlock(file, "surface");
    ttElementHead(file, "srf_triangles", -1, 1, 3 * numTris);
    for (int t = 0; t < numTris; ++t)
        for (int c = 0; c < 3; ++c) {
            const int k = tris[t].v[c];
            if (valid(k))
                ttVertexWithNormal(file, pointOf(k), normalOf(k), uvOf(k));
        }
    // Closes the vertices, the element and the block in one go, in place of ttElementTail() and
    // the final brace.
    std::fprintf(file, "  }\n  }\n  }\n");

    ttOpenBlock(file, "curve");
    for (int k = 0; k < numVerts; ++k) {
        const Point p = pointOf(k);
        krLinear::Vector n = normalOf(k);
        n.normalize();
        // The line has a fixed length of 0.1 in mesh units, whatever the size of the mesh: a
        // vertex at the origin with normal (0, 0, 1) ends at (0, 0, 0.1).
        const Point q(p[0] + 0.1 * n[0], p[1] + 0.1 * n[1], p[2] + 0.1 * n[2]);
        std::fprintf(file, "  crv_line_strip {\n    size { 2 }\n    vertices {\n");
        std::fprintf(file, "      %f %f %f %f\n", p[0], p[1], p[2], 0.0);
        std::fprintf(file, "      %f %f %f %f\n", q[0], q[1], q[2], 1.0);
        std::fprintf(file, "    }\n  }\n");
    }
    std::fprintf(file, "}\n");

    ttOpenBlock(file, "surface");
    ttElementHead(file, "srf_triangles", -1, 0, 3 * numTris);
    for (int t = 0; t < numTris; ++t)
        for (int c = 0; c < 3; ++c) {
            const int k = tris[t].v[c];
            if (valid(k)) {
                const Point2 uv = uvOf(k);
                // uv takes the place of x and y, with z and the uv columns at 0. That is the
                // five-number layout, matching the normals value of 0 in the head above.
                std::fprintf(file, "      %f %f %f %f %f\n", uv[0], uv[1], 0.0, 0.0, 0.0);
            }
        }
    std::fprintf(file, "  }\n  }\n  }\n");
    std::fclose(file);
}

namespace {
// Rings are walked to their start or a null link, never further.
template <class FaceFn, class EdgeFn>
void ttForEachFace(NUX_SHELL* shell, FaceFn faceFn, EdgeFn edgeFn)
{
    // A face is reported before its trim edges, which follow loop by loop.
    NUX_FACE* face = shell->face0;
    while (face) {
        faceFn(face);
        for (NUX_BOUNDARY* bnd = face->ob; bnd;) {
            for (NUX_TEDGE* te = bnd->te0; te;) {
                edgeFn(te);
                te = te->next;
                // The comparison comes after the callback and the step, so the starting edge is
                // handled once; made before them, it would end the walk at once. Loops and faces
                // follow the same pattern.
                if (te == bnd->te0)
                    break;
            }
            bnd = bnd->next;
            if (bnd == face->ob)
                break;
        }
        face = face->next;
        if (face == shell->face0)
            break;
    }
}
}  // namespace

// Writes the surface of a face followed by the pedge objects of its trim edges, skipping null
// ones. A null shell still creates the file and leaves it empty.
void writeShellFaceObjects(const char* fileName, nux_shell* shell)
{
    FILE* file = fileName ? std::fopen(fileName, "wb") : nullptr;
    if (!file)
        return;
    if (shell)
        ttForEachFace(
            shell,
            [&](NUX_FACE* face) {
                if (face->srf)
                    nux_write(face->srf, file);
            },
            [&](NUX_TEDGE* te) {
                if (te->pedge)
                    nux_write(te->pedge, file);
            });
    std::fclose(file);
}

// Nothing records what was already written, so an edge reached through two trim edges appears
// twice in the file.
void writeShellTrimEdges(const char* fileName, nux_shell* shell)
{
    FILE* file = fileName ? std::fopen(fileName, "wb") : nullptr;
    if (!file)
        return;
    if (shell)
        ttForEachFace(
            shell, [](NUX_FACE*) {},
            [&](NUX_TEDGE* te) {
                void* edge = nux_edge_of_te(te);
                if (edge)
                    nux_write(edge, file);
            });
    std::fclose(file);
}

}  // namespace krTess
