// Kernel shells of planar faces made apart, for the stitcher's tests.
#pragma once

#include <vector>

#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/topology/nux_topo.h"
#include "NurbsKernel/Classes/nuxCompactSpline.h"
#include "NurbsKernel/Classes/nuxCompactSurface.h"
#include "TessShellTestKit.h"
#include "Tessellation/AutoStitchImpl.h"

// S(u, v) = (u, v, z) over the rectangle.
inline nux_surface* stitchPlane(double u0, double v0, double u1, double v1, double z)
{
    krNUX::nuxCompactSurface s;
    s.initialize(1, 1, 1, 1, 0, 0, 3, false);
    const double ku[4] = {u0, u0, u1, u1}, kv[4] = {v0, v0, v1, v1};
    for (int i = 0; i < 4; ++i) {
        s.knotU(i - 1) = ku[i];
        s.knotV(i - 1) = kv[i];
    }
    for (int j = 0; j < 2; ++j)
        for (int i = 0; i < 2; ++i) {
            s.CV(i, j)[0] = i ? u1 : u0;
            s.CV(i, j)[1] = j ? v1 : v0;
            s.CV(i, j)[2] = z;
        }
    s.modified();
    return s.toNUX();
}

// A quadratic from a through b to c over [t0, t1] (2D or 3D at height z).
inline nux_spline* stitchArc(const krLinear::Point2& a, const krLinear::Point2& b, const krLinear::Point2& c,
                             double t0, double t1, int dim, double z)
{
    krNUX::nuxCompactSpline s;
    s.initialize(1, 2, 0, dim, false);
    s.knot(-2) = s.knot(-1) = s.knot(0) = t0;
    s.knot(1) = s.knot(2) = s.knot(3) = t1;
    const krLinear::Point2* p[3] = {&a, &b, &c};
    for (int i = 0; i < 3; ++i) {
        s.CV(i)[0] = (*p[i])[0];
        s.CV(i)[1] = (*p[i])[1];
        if (dim == 3)
            s.CV(i)[2] = z;
    }
    s.modified();
    return s.toNUX();
}

struct StitchSide {
    StitchSide(const krLinear::Point2& end, bool curved = false,
               const krLinear::Point2& through = krLinear::Point2(0, 0))
        : to(end), arc(curved), via(through)
    {
    }
    krLinear::Point2 to;
    bool arc;
    krLinear::Point2 via;
};

// A face on the plane z over the given (u, v) rectangle with one outer loop
// of open edges from start through every side's end, parameters running on
// by chord length; corners and surface share (x, y) = (u, v).
inline nux_face* stitchFace(nux_shell* shell, nux_face* prev, const krLinear::Point2& start,
                            const std::vector<StitchSide>& sides, double z, int flip,
                            const krLinear::Point2& lo, const krLinear::Point2& hi, double etol = 0.001,
                            double petol = 0.002)
{
    nux_tedge* first = nullptr;
    nux_tedge* last = nullptr;
    krLinear::Point2 a = start;
    double t = 0;
    for (const StitchSide& s : sides) {
        const double len = (s.to - a).length();
        nux_spline* e3;
        nux_spline* e2;
        if (s.arc) {
            e3 = stitchArc(a, s.via, s.to, t, t + len, 3, z);
            e2 = stitchArc(a, s.via, s.to, t, t + len, 2, z);
        } else {
            e3 = tessKitLine(krLinear::Point(a[0], a[1], z), krLinear::Point(s.to[0], s.to[1], z), t, t + len,
                             3);
            e2 = tessKitLine(krLinear::Point(a[0], a[1], 0), krLinear::Point(s.to[0], s.to[1], 0), t, t + len,
                             2);
        }
        // Lines and the quadratic arcs used here are monotone in (u, v).
        nux_tedge* te = nux_bld_te(nullptr, last, nullptr, e3, etol, 0, -1, 1, e2, petol, nullptr);
        if (!first)
            first = te;
        last = te;
        a = s.to;
        t += len;
    }
    nux_boundary* b = nux_bld_bnd(nullptr, nullptr, nullptr, 0, first);
    nux_face* f = nux_bld_face(nullptr, prev, shell, stitchPlane(lo[0], lo[1], hi[0], hi[1], z), flip, 0, b);
    b->owner = f;
    return f;
}

// A rectangle face with its loop counter-clockwise in (u, v).
inline nux_face* stitchRect(nux_shell* shell, nux_face* prev, double x0, double y0, double x1, double y1,
                            int flip = 0, double z = 0)
{
    return stitchFace(shell, prev, krLinear::Point2(x0, y0),
                      {{krLinear::Point2(x1, y0)},
                       {krLinear::Point2(x1, y1)},
                       {krLinear::Point2(x0, y1)},
                       {krLinear::Point2(x0, y0)}},
                      z, flip, krLinear::Point2(x0, y0), krLinear::Point2(x1, y1));
}

// A shell taking its faces in ring order.
struct StitchShell {
    StitchShell() { shell = nux_bld_sh(nullptr, nullptr, nullptr, 0, nullptr); }
    ~StitchShell() { nux_delete(&shell); }
    nux_face* add(nux_face* f)
    {
        if (!shell->face0)
            shell->face0 = f;
        f->owner = shell;
        faces.push_back(f);
        return f;
    }
    nux_face* last() const { return faces.empty() ? nullptr : faces.back(); }
    nux_shell* shell;
    std::vector<nux_face*> faces;
};

inline int stitchCountEdges(nux_face* f)
{
    return krTess::stitchFaceEdges(f).size();
}

// The trimming edges of f that have a twin in face g.
inline int stitchTwinsInto(nux_face* f, nux_face* g)
{
    int n = 0;
    for (nux_tedge* te : krTess::stitchFaceEdges(f))
        n += te->twin && nux_face_of_te(te->twin) == g ? 1 : 0;
    return n;
}

inline krLinear::Point stitchAt(void* crv, double t)
{
    double P[3] = {0, 0, 0};
    nux_eval1_0(t, crv, P);
    return krLinear::Point(P[0], P[1], P[2]);
}

// The two 3D end points of a trimming edge in loop order.
inline void stitchEnds(nux_tedge* te, krLinear::Point& from, krLinear::Point& to)
{
    void* e = nux_edge_of_te(te);
    double d[2] = {0, 0};
    if (nux_domain(e, d) != 0)
        d[0] = d[1] = 0;
    const bool rev = te->revedge != 0;
    from = stitchAt(e, rev ? d[1] : d[0]);
    to = stitchAt(e, rev ? d[0] : d[1]);
}
