/*
 * Fills point sets with positions and, on request, normals, by two routes. The face and surface
 * forms evaluate the NURBS surface at the (u, v) stored with each point; the mesh form scans the
 * triangles of an existing mesh over a grid and blends their corner values. The optional bit
 * vector tells which points lie inside or were covered, and its exact meaning differs between the
 * forms. Where a surface is evaluated, one evaluation context is borrowed for the whole loop and
 * handed back at the end.
 */
#include "Tessellation/TessParameterSampling.h"

#include <algorithm>
#include <cmath>

#include "Base/Linear/Tolerance.h"
#include "Base/Utility/String.h"
#include "Base/Utility/Vector.h"
#include "GeometryAlgorithms/Scan/MeshScanConverter.h"
#include "GeometryDefinitions/BitVector.h"
#include "GeometryDefinitions/CompactMesh.h"
#include "GeometryDefinitions/GridMesh.h"
#include "NurbsKernel/C/topology/nux_ptface.h"
#include "NurbsKernel/C/topology/nux_topo.h"
#include "NurbsKernel/Classes/nuxCompactSurface.h"
#include "Tessellation/TessSurfaceSample.h"

namespace krTess {

namespace {

// Whether (u, v) lies in the face's trimmed region: the face alone when it
// belongs to a shell, else every face of its ring in turn.
bool paramSamplingInside(const nux_face* face, double u, double v)
{
    const nux_face* f = face;
    do {
        int doubt = 0;
        if (nux_q_f_uv_act(const_cast<nux_face*>(f), u, v, &doubt))
            return true;
        if (face->owner)
            break;
        // The walk ends at a null link or on coming back to the first face, so an open chain and a
        // closed ring both finish.
        f = f->next;
    } while (f && f != face);
    return false;
}

// Evaluates vertex i at its (u, v) into the point set.
void paramSamplingPlace(const krNUX::nuxCompactSurface& surface, krNUX::nuxCompactSurfaceEval* ctx,
                        krGeom::PointMesh& points, int i, const krGeom::MeshUV& uv, bool withNormals,
                        bool flipNormals)
{
    SurfaceSample s;
    s.uv = krLinear::Point2(uv.u, uv.v);
    s.set(surface, ctx, flipNormals, false, false, false);
    points.getVertices()[i].set(float(s.position[0]), float(s.position[1]), float(s.position[2]));
    if (withNormals)
        points.getNormals()[i].set(float(s.normal[0]), float(s.normal[1]), float(s.normal[2]));
}

const krGeom::MeshUV* paramSamplingUVs(krGeom::PointMesh& points, const krString::CString& uvName)
{
    const krGeom::MeshAttributes* a = points.getAttributes(uvName);
    return a ? a->asMeshUV() : nullptr;
}

}  // namespace

// Returns the number of points evaluated. Trimming is tested only when inside is given: of 10
// points with 4 outside the face, the result is 6 with six bits set, but 10 when inside is null.
int sampleFace(const nux_face* face, krGeom::PointMesh& points, const krString::CString& uvName, bool withNormals,
               bool flipNormals, krGeom::BitVector* inside)
{
    if (!face || !face->srf)
        return 0;
    const krGeom::MeshUV* uvs = paramSamplingUVs(points, uvName);
    const int n = points.getNumVertices();
    // A missing (u, v) attribute is accepted only for an empty set, where the loop never reads
    // uvs. Returning here leaves the points and inside untouched.
    if (!uvs && n > 0)
        return 0;
    krNUX::nuxCompactSurface surface(static_cast<const nux_surface*>(face->srf));
    // The context is borrowed until returnSurfaceEvalCtx, so a new early return below this line
    // would have to hand it back first.
    krNUX::nuxCompactSurfaceEval* ctx = krNUX::getSurfaceEvalCtx(&surface);
    if (withNormals)
        points.allocNormalArray();
    if (inside)
        inside->resize(n);
    int count = 0;
    for (int i = n - 1; i >= 0; --i) {
        if (inside && !paramSamplingInside(face, uvs[i].u, uvs[i].v)) {
            // Points outside get fixed filler values, the origin and a normal of (0, 0, -1). A
            // real point may also lie at the origin, so callers must go by the bits and not by the
            // position.
            points.getVertices()[i].set(0.0f, 0.0f, 0.0f);
            if (withNormals)
                points.getNormals()[i].set(0.0f, 0.0f, -1.0f);
            continue;
        }
        paramSamplingPlace(surface, ctx, points, i, uvs[i], withNormals, flipNormals);
        if (inside)
            inside->setBit(i);
        ++count;
    }
    krNUX::returnSurfaceEvalCtx(ctx);
    return count;
}

// Unlike sampleFace, this evaluates every point, even one outside the domain. The bits only record
// whether (u, v) lies in the domain rectangle, whose borders count as inside.
void sampleSurface(const krNUX::nuxCompactSurface& surface, krGeom::PointMesh& points,
                   const krString::CString& uvName, bool withNormals, bool flipNormals, krGeom::BitVector* inside)
{
    const krGeom::MeshUV* uvs = paramSamplingUVs(points, uvName);
    const int n = points.getNumVertices();
    if (!uvs && n > 0)
        return;
    double u0, u1, v0, v1;
    surface.getUDomain(u0, u1);
    surface.getVDomain(v0, v1);
    krNUX::nuxCompactSurfaceEval* ctx = krNUX::getSurfaceEvalCtx(&surface);
    if (withNormals)
        points.allocNormalArray();
    if (inside)
        inside->resize(n);
    for (int i = n - 1; i >= 0; --i) {
        paramSamplingPlace(surface, ctx, points, i, uvs[i], withNormals, flipNormals);
        const double u = uvs[i].u, v = uvs[i].v;
        if (inside && u >= u0 && u <= u1 && v >= v0 && v <= v1)
            inside->setBit(i);
    }
    krNUX::returnSurfaceEvalCtx(ctx);
}

void sampleSurface(const nux_surface* surface, krGeom::PointMesh& points, const krString::CString& uvName,
                   bool withNormals, bool flipNormals, krGeom::BitVector* inside)
{
    if (!surface)
        return;
    const krNUX::nuxCompactSurface compact(surface);
    sampleSurface(compact, points, uvName, withNormals, flipNormals, inside);
}

namespace {

struct ParamSamplingTriangle {
    float x[3], y[3];
    int index;
    float area;
};

// State handed to the scan callback through its void pointer. The triangle must be set before each
// scan, as the callback looks up its corners through it.
struct ParamSamplingScan {
    const krGeom::CompactMesh* source;
    krGeom::GridMesh* grid;
    const ParamSamplingTriangle* triangle;
    krGeom::BitVector* covered;
    bool withNormals;
    bool flipNormals;
    int count;
};

void paramSamplingPoint(void* data, int col, int row, float b, float c)
{
    ParamSamplingScan& s = *static_cast<ParamSamplingScan*>(data);
    // Grid points are stored row by row along u: with nu = 5, column 2 of row 3 is point 17.
    const int k = col + row * s.grid->nu();
    // The first triangle to reach a point keeps it, so a point on a shared edge is written and
    // counted once.
    if (s.covered->isBitSet(k))
        return;
    const krGeom::MeshTriangle& t = s.source->getTriangles()[s.triangle->index];
    const float a = 1.0f - b - c;
    const krGeom::MeshVertex* v = s.source->getVertices();
    const krGeom::MeshVertex &p0 = v[t.v[0]], &p1 = v[t.v[1]], &p2 = v[t.v[2]];
    s.grid->getVertices()[k].set(a * p0.x + b * p1.x + c * p2.x, a * p0.y + b * p1.y + c * p2.y,
                                 a * p0.z + b * p1.z + c * p2.z);
    if (s.withNormals) {
        const krGeom::MeshNormal* nm = s.source->getNormals();
        const krGeom::MeshNormal &n0 = nm[t.v[0]], &n1 = nm[t.v[1]], &n2 = nm[t.v[2]];
        const float sign = s.flipNormals ? -1.0f : 1.0f;
        s.grid->getNormals()[k].set(sign * (a * n0.x + b * n1.x + c * n2.x), sign * (a * n0.y + b * n1.y + c * n2.y),
                                    sign * (a * n0.z + b * n1.z + c * n2.z));
    }
    s.covered->setBit(k);
    ++s.count;
}

}  // namespace

// Returns the number of grid points covered. Points that no triangle reaches are not written here,
// so covered is what tells them from sampled ones.
int sampleMesh(krGeom::CompactMesh* source, krGeom::GridMesh& grid, const krString::CString& uvName,
               bool withNormals, bool flipNormals, krGeom::BitVector* covered)
{
    if (!source || !source->getUVs())
        return 0;
    // Normals are blended from the source's; without them there are none.
    withNormals = withNormals && source->getNormals();
    const int nu = grid.nu(), nv = grid.nv();
    krGeom::BitVector done(grid.getNumVertices());
    if (withNormals)
        grid.allocNormalArray();

    // Both axes are scaled to 0 to 1 over the range of the source: with uMin = 2 and du = 4, u = 3
    // becomes 0.25. An axis without extent maps to 0 instead of dividing by zero; every triangle
    // then has no area and the result is 0.
    const krLinear::Range2d range = source->getUVRange();
    const double uMin = range.min()[0], vMin = range.min()[1];
    const double du = range.max()[0] - uMin, dv = range.max()[1] - vMin;
    const krGeom::MeshUV* uvs = source->getUVs();
    kr::vector<ParamSamplingTriangle> list;
    for (int t = 0; t < source->getNumTriangles(); ++t) {
        ParamSamplingTriangle tri;
        for (int c = 0; c < 3; ++c) {
            const krGeom::MeshUV& w = uvs[source->getTriangles()[t].v[c]];
            tri.x[c] = float(du > 0 ? (w.u - uMin) / du : 0.0);
            tri.y[c] = float(dv > 0 ? (w.v - vMin) / dv : 0.0);
        }
        // This is twice the triangle's area, which serves equally well for ordering. The corners
        // (0,0), (1,0), (0,1) give 1, and the absolute value makes the winding irrelevant.
        tri.area = std::fabs((tri.y[1] - tri.y[2]) * tri.x[0] + (tri.y[2] - tri.y[0]) * tri.x[1] +
                             (tri.y[0] - tri.y[1]) * tri.x[2]);
        // Sorting moves the entries, so each one carries the number of its source triangle for the
        // callback.
        tri.index = t;
        if (tri.area > krLinear::epsilonTolFlt)
            list.push_back(tri);
    }
    // Largest first, so that it claims the points it covers.
    std::stable_sort(list.begin(), list.end(),
                     [](const ParamSamplingTriangle& a, const ParamSamplingTriangle& b) { return a.area > b.area; });

    ParamSamplingScan scan{source, &grid, nullptr, &done, withNormals, flipNormals, 0};
    krGeom::MeshScanConverter converter(nu, nv, 0.5f);
    converter.setPointSampleCB(paramSamplingPoint, &scan);
    for (const ParamSamplingTriangle& t : list) {
        scan.triangle = &t;
        converter.scanTriangle(t.x[0], t.y[0], t.x[1], t.y[1], t.x[2], t.y[2]);
    }
    // The bits are gathered in a local vector even when the caller wants none, because the
    // callback needs them to skip points already taken. The swap then hands them over without a
    // copy.
    if (covered)
        covered->swap(done);
    return scan.count;
}

}  // namespace krTess
