// Kernel geometry and output capture shared by the shell boundary tests.
#pragma once

#include <algorithm>
#include <cmath>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include "Base/OS/AppOutput.h"
#include "Base/Utility/String.h"
#include "GeometryDefinitions/CompactMesh.h"
#include "NurbsKernel/Classes/nuxCompactSpline.h"
#include "NurbsKernel/Classes/nuxCompactSurface.h"
#include "Tessellation/TessProperties.h"
#include "TessTestFiles.h"

// A line from a to b over [t0, t1] as a kernel spline of dimension dim.
inline nux_spline* tessKitLine(const krLinear::Point& a, const krLinear::Point& b, double t0, double t1, int dim)
{
    krNUX::nuxCompactSpline s;
    s.initialize(1, 1, 0, dim, false);
    s.knot(-1) = s.knot(0) = t0;
    s.knot(1) = s.knot(2) = t1;
    for (int k = 0; k < dim; ++k) {
        s.CV(0)[k] = a[k];
        s.CV(1)[k] = b[k];
    }
    s.modified();
    return s.toNUX();
}

// S(u, v) = (u, v, tilt u) over [0, 1]^2.
inline krNUX::nuxCompactSurface tessKitPlane(double tilt = 0.0)
{
    krNUX::nuxCompactSurface s;
    s.initialize(1, 1, 1, 1, 0, 0, 3, false);
    const double k[4] = {0, 0, 1, 1};
    for (int i = 0; i < 4; ++i) {
        s.knotU(i - 1) = k[i];
        s.knotV(i - 1) = k[i];
    }
    for (int j = 0; j < 2; ++j)
        for (int i = 0; i < 2; ++i) {
            s.CV(i, j)[0] = i;
            s.CV(i, j)[1] = j;
            s.CV(i, j)[2] = tilt * i;
        }
    s.modified();
    return s;
}

// Distance of p from the surface: Gauss-Newton towards the closest point
// from a parameter guess, kept inside the domain [u0, u1] x [v0, v1].
inline double tessKitSurfaceDistance(const krNUX::nuxCompactSurface& s, const krLinear::Point& p, double u, double v,
                                     const double dom[4])
{
    double best = 1e300;
    for (int it = 0; it < 12; ++it) {
        double S[4], Su[4], Sv[4];
        s.eval(u, v, S, Su, Sv);
        const double r[3] = {S[0] - p[0], S[1] - p[1], S[2] - p[2]};
        best = std::fmin(best, std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]));
        const double a = Su[0] * Su[0] + Su[1] * Su[1] + Su[2] * Su[2];
        const double b = Su[0] * Sv[0] + Su[1] * Sv[1] + Su[2] * Sv[2];
        const double c = Sv[0] * Sv[0] + Sv[1] * Sv[1] + Sv[2] * Sv[2];
        const double gu = r[0] * Su[0] + r[1] * Su[1] + r[2] * Su[2];
        const double gv = r[0] * Sv[0] + r[1] * Sv[1] + r[2] * Sv[2];
        const double det = a * c - b * b;
        if (!(det > 0.0))
            break;
        const double du = (c * gu - b * gv) / det, dv = (a * gv - b * gu) / det;
        u = std::clamp(u - du, dom[0], dom[1]);
        v = std::clamp(v - dv, dom[2], dom[3]);
        if (std::fabs(du) + std::fabs(dv) < 1e-13)
            break;
    }
    return best;
}

// The largest distance of a mesh's triangle centres and edge middles from
// the surface its UVs parametrise.
inline double tessKitMeshDeviation(const krNUX::nuxCompactSurface& s, const krGeom::CompactMesh& m,
                                   const double dom[4])
{
    const krGeom::MeshVertex* pts = m.getVertices();
    const krGeom::MeshUV* uvs = m.getUVs();
    double worst = 0.0;
    for (int t = 0; t < m.getNumTriangles(); ++t) {
        const int* v = m.getTriangles()[t].v;
        double c[3] = {0, 0, 0}, cu = 0, cv = 0;
        for (int k = 0; k < 3; ++k) {
            const krLinear::Point q = pts[v[k]].asPoint();
            for (int d = 0; d < 3; ++d)
                c[d] += q[d] / 3.0;
            cu += uvs[v[k]].u / 3.0;
            cv += uvs[v[k]].v / 3.0;
        }
        worst = std::fmax(worst, tessKitSurfaceDistance(s, krLinear::Point(c[0], c[1], c[2]), cu, cv, dom));
        for (int k = 0; k < 3; ++k) {
            const krLinear::Point a = pts[v[k]].asPoint(), b = pts[v[(k + 1) % 3]].asPoint();
            const krLinear::Point mid(0.5 * (a[0] + b[0]), 0.5 * (a[1] + b[1]), 0.5 * (a[2] + b[2]));
            const double mu = 0.5 * (uvs[v[k]].u + uvs[v[(k + 1) % 3]].u);
            const double mv = 0.5 * (uvs[v[k]].v + uvs[v[(k + 1) % 3]].v);
            worst = std::fmax(worst, tessKitSurfaceDistance(s, mid, mu, mv, dom));
        }
    }
    return worst;
}

// Edges that break a mesh of the domain [u0, u1] x [v0, v1] covered once:
// used by more than two triangles, or by one but off the domain's border.
// The (u, v) area, positive where wound counter-clockwise, goes to area.
inline int tessKitBrokenEdges(const krGeom::CompactMesh& m, const double dom[4], double& area)
{
    const krGeom::MeshUV* w = m.getUVs();
    std::vector<std::pair<int, int>> edges;
    area = 0.0;
    for (int t = 0; t < m.getNumTriangles(); ++t) {
        const int* v = m.getTriangles()[t].v;
        area += 0.5 * ((w[v[1]].u - w[v[0]].u) * (w[v[2]].v - w[v[0]].v) -
                       (w[v[2]].u - w[v[0]].u) * (w[v[1]].v - w[v[0]].v));
        for (int k = 0; k < 3; ++k)
            edges.push_back(std::minmax(v[k], v[(k + 1) % 3]));
    }
    std::sort(edges.begin(), edges.end());
    auto onSide = [&](int a, int b) {
        const double lo[2] = {dom[0], dom[2]}, hi[2] = {dom[1], dom[3]};
        const double p[2] = {w[a].u, w[a].v}, q[2] = {w[b].u, w[b].v};
        for (int d = 0; d < 2; ++d)
            for (double x : {lo[d], hi[d]})
                if (std::fabs(p[d] - x) < 1e-6 && std::fabs(q[d] - x) < 1e-6)
                    return true;
        return false;
    };
    int broken = 0;
    for (size_t i = 0; i < edges.size();) {
        size_t j = i;
        while (j < edges.size() && edges[j] == edges[i])
            ++j;
        if (j - i > 2 || (j - i == 1 && !onSide(edges[i].first, edges[i].second)))
            ++broken;
        i = j;
    }
    return broken;
}

inline krTess::TessellationProperties tessKitPerSpan(int n)
{
    krTess::TessellationProperties p;
    p.setIsAdaptive(false);
    p.setSampleType(krTess::TessellationProperties::samplePerSpan);
    p.setNumSamples(n);
    return p;
}

// Captures what the application output prints up to the given level.
struct TessKitOutCapture {
    explicit TessKitOutCapture(int level)
    {
        char dir[] = "/tmp/tesskitXXXXXX";
        m_dir = mkdtemp(dir);
        m_path = m_dir + "/out.txt";
        out().open(krString::IString(m_path.c_str(), krString::UTF8Encoding), false);
        out().setLevel(level);
    }
    ~TessKitOutCapture()
    {
        out().setLevel(0);
        out().close();
        unlink(m_path.c_str());
        rmdir(m_dir.c_str());
    }
    static krOS::AppOutputStream& out() { return krOS::AppOutput::getInstance().out; }
    std::string text() const { return tessReadFile(m_path); }
    std::string m_dir, m_path;
};
