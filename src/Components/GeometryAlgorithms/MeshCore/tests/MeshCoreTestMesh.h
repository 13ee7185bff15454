// Small meshes for the mesh core tests.
#pragma once

#include <cmath>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "GeometryAlgorithms/MeshCore/MeshCurveTopology.h"
#include "GeometryAlgorithms/MeshCore/MeshTwin.h"
#include "GeometryDefinitions/CompactMesh.h"
#include "GeometryDefinitions/MeshSequence.h"

namespace krGeomTest {

// positions: three floats a vertex; tris: three indices a triangle.
inline std::unique_ptr<krGeom::CompactMesh> makeMesh(const std::vector<float>& positions,
                                                     const std::vector<int32_t>& tris)
{
    const int32_t n = int32_t(positions.size() / 3);
    auto mesh = std::make_unique<krGeom::CompactMesh>(n, nullptr);
    float* v = mesh->getVerticesRaw();
    for (size_t i = 0; i < positions.size(); ++i)
        v[i] = positions[i];
    mesh->copyTriangles(int32_t(tris.size() / 3), tris.data());
    return mesh;
}

// A sequence of vertex-index runs (line strips, mesh lines).
inline krGeom::MeshSequence makeSequence(const std::vector<std::vector<int32_t>>& runs)
{
    krGeom::MeshSequence s;
    std::vector<int32_t> points, lengths;
    for (const auto& r : runs) {
        points.insert(points.end(), r.begin(), r.end());
        lengths.push_back(int32_t(r.size()));
    }
    s.getPoints().resize(int32_t(points.size()));
    s.getLengths().resize(int32_t(lengths.size()));
    for (size_t i = 0; i < points.size(); ++i)
        s.getPoints()[int32_t(i)] = points[i];
    for (size_t i = 0; i < lengths.size(); ++i)
        s.getLengths()[int32_t(i)] = lengths[i];
    return s;
}

// n vertices at the origin: for tests where only the connectivity counts.
inline std::unique_ptr<krGeom::CompactMesh> makeTopology(int32_t n, const std::vector<int32_t>& tris)
{
    return makeMesh(std::vector<float>(3 * size_t(n), 0.0f), tris);
}

// A (w + 1) x (h + 1) grid of unit squares in z = 0, two counter-clockwise
// triangles a square; with `closed` every border vertex is joined to one
// extra apex below, which closes the surface.
inline std::unique_ptr<krGeom::CompactMesh> makeGrid(int w, int h, bool closed = false)
{
    std::vector<float> pos;
    std::vector<int32_t> tris;
    auto at = [&](int x, int y) { return int32_t(y * (w + 1) + x); };
    for (int y = 0; y <= h; ++y)
        for (int x = 0; x <= w; ++x)
            pos.insert(pos.end(), {float(x), float(y), 0.0f});
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            tris.insert(tris.end(), {at(x, y), at(x + 1, y), at(x + 1, y + 1)});
            tris.insert(tris.end(), {at(x, y), at(x + 1, y + 1), at(x, y + 1)});
        }
    }
    if (closed) {
        const int32_t apex = int32_t(pos.size() / 3);
        pos.insert(pos.end(), {w / 2.0f, h / 2.0f, -1.0f});
        // The border runs counter-clockwise seen from above; the cap below
        // runs each border edge the other way.
        std::vector<int32_t> ring;
        for (int x = 0; x < w; ++x)
            ring.push_back(at(x, 0));
        for (int y = 0; y < h; ++y)
            ring.push_back(at(w, y));
        for (int x = w; x > 0; --x)
            ring.push_back(at(x, h));
        for (int y = h; y > 0; --y)
            ring.push_back(at(0, y));
        for (size_t i = 0; i < ring.size(); ++i)
            tris.insert(tris.end(), {ring[(i + 1) % ring.size()], ring[i], apex});
    }
    return makeMesh(pos, tris);
}

// A closed band of n quads with a half twist.
inline std::unique_ptr<krGeom::CompactMesh> makeMoebius(int n)
{
    std::vector<float> pos;
    std::vector<int32_t> tris;
    const double pi = 3.14159265358979323846;
    for (int i = 0; i < n; ++i) {
        const double a = 2 * pi * i / n, h = a / 2;
        for (int s : {-1, 1}) {
            const double r = 3 + 0.5 * s * std::cos(h);
            pos.insert(pos.end(), {float(r * std::cos(a)), float(r * std::sin(a)), float(0.5 * s * std::sin(h))});
        }
    }
    for (int i = 0; i < n; ++i) {
        const int32_t a0 = 2 * i, a1 = 2 * i + 1;
        int32_t b0 = 2 * ((i + 1) % n), b1 = b0 + 1;
        if (i == n - 1)
            std::swap(b0, b1);  // the twist
        tris.insert(tris.end(), {a0, b0, b1, a0, b1, a1});
    }
    return makeMesh(pos, tris);
}

// A w x h grid of unit squares in z = 0 in half-edge form, each square
// split by its rising diagonal, with places on it as curve points.
struct TopoGrid {
    explicit TopoGrid(int w = 4, int h = 4)
    {
        std::vector<krGeom::TopoMeshVertex> v;
        for (int y = 0; y <= h; ++y)
            for (int x = 0; x <= w; ++x)
                v.push_back(mesh.allocVertex(krLinear::Point(x, y, 0)));
        auto at = [&](int x, int y) { return v[size_t(y * (w + 1) + x)]; };
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                mesh.allocTriangle(at(x, y), at(x + 1, y), at(x + 1, y + 1));
                mesh.allocTriangle(at(x, y), at(x + 1, y + 1), at(x, y + 1));
            }
        krGeom::meshTwin(mesh);
    }

    // A new point object at (x, y), snapped to a vertex or an edge within
    // kTol.
    krGeom::TopoCurvePoint point(double x, double y) const
    {
        const krLinear::Point p(x, y, 0);
        for (krGeom::TopoMeshFace f = mesh.firstFace(); f; f = f.nextInMesh()) {
            krGeom::TopoMeshCoord c;
            c.setFromPoint(f, p);
            if (c.w0 > -1e-12 && c.w1 > -1e-12 && c.w2 > -1e-12)
                return krGeom::TopoCurvePoint(new krGeom::TopoMeshPoint(c, kTol));
        }
        return nullptr;
    }

    krGeom::TopoCurve curve(const std::vector<std::pair<double, double>>& xy) const
    {
        krGeom::TopoCurve c;
        for (auto [x, y] : xy)
            c.push_back(point(x, y));
        return c;
    }

    static constexpr double kTol = 1e-6;
    krGeom::TopoMesh mesh;
};

}  // namespace krGeomTest
