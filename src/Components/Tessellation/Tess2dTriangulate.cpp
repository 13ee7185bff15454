/*
 * Cuts one polygon, given as points in boundary order, into index triples by ear clipping.
 * triangulate keeps the indices of the corners still left in polygon, and each pass cuts off one
 * corner that isEar accepts, or falls back to a fan. The orientation flag it stores decides which
 * area sign counts as convex, both there and in classifyVertex. The classification lists are a
 * separate path: classifyPoints fills them and classifyEars then reads them, while triangulate
 * only empties them.
 */
#include "Tessellation/Tess2dTriangulate.h"

#include <cmath>

#include "Base/Linear/Tolerance.h"
#include "GeometryAlgorithms/Spatial/TriangleTests.h"
#include "Tessellation/TessPredicates.h"

namespace krTess {

using krLinear::Point2;

Tess2dTriangulate::Tess2dTriangulate() : improved(false), counterClockwise(false), skipEarTest(false) {}

void Tess2dTriangulate::init()
{
    polygon.clear();
    convexVertices.clear();
    reflexVertices.clear();
    flatVertices.clear();
    ears.clear();
}

// i, j and k are positions in polygon, not point indices, so they go stale once a corner is
// erased.
bool Tess2dTriangulate::isEar(const kr::vector<Point2>& points, int i, int j, int k) const
{
    const Point2& a = points[polygon[i]];
    const Point2& b = points[polygon[j]];
    const Point2& c = points[polygon[k]];
    const double e = area2d(a, b, c);
    // The negated comparison also rejects a NaN area.
    if (counterClockwise ? !(e > 0.0) : !(e < 0.0))
        return false;
    if (std::fabs(e) < krLinear::epsilonTol)
        return false;
    // The slack scales with the triangle: for an area value of 2 it is 2e-5, so a corner with a
    // wrong-signed value of 1e-5 still counts as inside and blocks the ear. Corners on an edge
    // block it too.
    const double limit = 1e-5 * std::fabs(e);
    for (int pos = 0; pos < polygon.size(); ++pos) {
        if (pos == i || pos == j || pos == k)
            continue;
        const Point2& q = points[polygon[pos]];
        const double sub[3] = {area2d(q, b, c), area2d(q, c, a), area2d(q, a, b)};
        bool outside = false;
        for (double s : sub)
            if ((counterClockwise ? s < 0.0 : s > 0.0) && std::fabs(s) >= limit)
                outside = true;
        if (!outside)
            return false;
    }
    return true;
}

bool Tess2dTriangulate::triangulate(const kr::vector<Point2>& points, bool ccw, bool skip,
                                    kr::vector<int>& triangles)
{
    counterClockwise = ccw;
    skipEarTest = skip;
    init();
    triangles.clear();
    for (int i = 0; i < points.size(); ++i)
        polygon.append(i);
    while (polygon.size() >= 3) {
        // The last three corners are emitted untested, so n points give n - 2 triangles, and fewer
        // than 3 give none but still return true.
        if (polygon.size() == 3) {
            triangles.append(polygon[0]);
            triangles.append(polygon[1]);
            triangles.append(polygon[2]);
            break;
        }
        const int size = polygon.size();
        bool clipped = false;
        for (int i = 0; i < size; ++i) {
            const int j = (i + 1) % size;
            const int k = (i + 2) % size;
            if (skipEarTest || isEar(points, i, j, k)) {
                triangles.append(polygon[i]);
                triangles.append(polygon[j]);
                triangles.append(polygon[k]);
                // Drops the ear's tip; the scan must restart because size and the positions have
                // changed. With the test skipped, i stays 0, so corners 0 1 2 3 give 0 1 2, then 0
                // 2 3.
                polygon.erase(polygon.begin() + j);
                clipped = true;
                break;
            }
        }
        if (!clipped) {
            // No ear left: the fan covers the rest.
            for (int m = 1; m + 1 < polygon.size(); ++m) {
                triangles.append(polygon[0]);
                triangles.append(polygon[m]);
                triangles.append(polygon[m + 1]);
            }
            break;
        }
    }
    return true;
}

void Tess2dTriangulate::classifyVertex(const kr::vector<Point2>& points, int previous, int current, int next,
                                       implTriang::tessTriang2dVertexType& type) const
{
    // Such points end up in none of the three lists.
    if (points.size() < 3) {
        type = implTriang::vertexUnclassified;
        return;
    }
    const double a = area2d(points[previous], points[current], points[next]);
    if (std::fabs(a) < 1e-7)
        type = implTriang::vertexFlat;
    else if (counterClockwise ? a > 0.0 : a < 0.0)
        type = implTriang::vertexConvex;
    else
        type = implTriang::vertexReflex;
}

void Tess2dTriangulate::classifyPoints(const kr::vector<Point2>& points)
{
    convexVertices.clear();
    reflexVertices.clear();
    flatVertices.clear();
    const int n = points.size();
    for (int i = 0; i < n; ++i) {
        implTriang::tessTriang2dVertexType type;
        classifyVertex(points, i == 0 ? n - 1 : i - 1, i, (i + 1) % n, type);
        if (type == implTriang::vertexConvex)
            convexVertices.append(i);
        else if (type == implTriang::vertexReflex)
            reflexVertices.append(i);
        else if (type == implTriang::vertexFlat)
            flatVertices.append(i);
    }
}

bool Tess2dTriangulate::isConvexVertexEar(const kr::vector<Point2>& points, int p, int c, int q) const
{
    if (p == c || c == q || p == q)
        return false;
    const krLinear::Point a = points[p].asPoint(), b = points[c].asPoint(), d = points[q].asPoint();
    // Convex corners need no test: in a simple polygon, if any corner lies in the triangle, a
    // reflex one does too.
    for (const kr::vector<int>* list : {&reflexVertices, &flatVertices})
        for (int v : *list) {
            if (v == p || v == c || v == q)
                continue;
            if (krGeom::isPointInTriangleInclusive(points[v].asPoint(), a, b, d))
                return false;
        }
    return true;
}

// Needs classifyPoints run first on the same points; neighbours come from the full outline, not
// from what clipping has left.
void Tess2dTriangulate::classifyEars(const kr::vector<Point2>& points)
{
    ears.clear();
    const int n = points.size();
    for (int a : convexVertices)
        if (isConvexVertexEar(points, a == 0 ? n - 1 : a - 1, a, (a + 1) % n))
            ears.append(a);
}

}  // namespace krTess
