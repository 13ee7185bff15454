// Generated trimmed shells for the benchmarks: rows of unit plates with a
// square hole each, neighbours sharing their side edges as twins.
#pragma once

#include <vector>

#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/topology/nux_topo.h"
#include "NurbsKernel/Classes/nuxCompactSurface.h"
#include "Tessellation/tests/TessShellTestKit.h"

inline nux_spline* tessBenchLine(const krLinear::Point& a, const krLinear::Point& b, double t0, double t1,
                                 int dim)
{
    return tessKitLine(a, b, t0, t1, dim);
}

// S(u, v) = (offset + u, v, 0) over [0, 1]^2.
inline nux_surface* tessBenchPlane(double offset)
{
    krNUX::nuxCompactSurface s;
    s.initialize(1, 1, 1, 1, 0, 0, 3, false);
    // With one span of degree 1 the knot indices run from -1 to 2, so k[0] goes to index -1 and
    // both directions get the clamped vector 0, 0, 1, 1.
    const double k[4] = {0, 0, 1, 1};
    for (int i = 0; i < 4; ++i)
        s.knotU(i - 1) = s.knotV(i - 1) = k[i];
    for (int j = 0; j < 2; ++j)
        for (int i = 0; i < 2; ++i) {
            s.CV(i, j)[0] = offset + i;
            s.CV(i, j)[1] = j;
            s.CV(i, j)[2] = 0.0;
        }
    s.modified();
    return s.toNUX();
}

// Chains one trimming edge per side of the closed polygon c, whose corners are in the face's own
// (u, v). A 3D curve is made at x = offset + u, except on a left side that gets twinOfLeft, which
// passes no 3D curve. The edge along u = 1 is handed back through right, when given.
inline nux_boundary* tessBenchLoop(const std::vector<krLinear::Point2>& c, double offset, int btype,
                                   nux_tedge* twinOfLeft, nux_tedge** right)
{
    nux_tedge* first = nullptr;
    nux_tedge* last = nullptr;
    for (size_t i = 0; i < c.size(); ++i) {
        const krLinear::Point2& a = c[i];
        // The modulo closes the loop: with four corners, side 3 runs from c[3] back to c[0].
        const krLinear::Point2& b = c[(i + 1) % c.size()];
        const bool leftSide = a[0] == 0.0 && b[0] == 0.0 && btype == 0;
        nux_tedge* te;
        // The neighbour's right side runs upwards over [0, 1] and this side downwards, so its
        // parameters are negated to [-1, 0]. At t = -0.25 the trim line is at v = 0.25, the height
        // the twin's curve has at 0.25.
        if (leftSide && twinOfLeft)
            te = nux_bld_te(
                nullptr, last, nullptr, nullptr, 0, 1, -1, 0,
                tessBenchLine(krLinear::Point(a[0], a[1], 0), krLinear::Point(b[0], b[1], 0), -1, 0, 2), 0,
                twinOfLeft);
        else
            te = nux_bld_te(
                nullptr, last, nullptr,
                tessBenchLine(krLinear::Point(offset + a[0], a[1], 0),
                              krLinear::Point(offset + b[0], b[1], 0), 0, 1, 3),
                0, 0, -1, 0,
                tessBenchLine(krLinear::Point(a[0], a[1], 0), krLinear::Point(b[0], b[1], 0), 0, 1, 2), 0,
                nullptr);
        if (right && a[0] == 1.0 && b[0] == 1.0 && btype == 0)
            *right = te;
        if (!first)
            first = te;
        last = te;
    }
    return nux_bld_bnd(nullptr, nullptr, nullptr, btype, first);
}

// A row of n faces, each the unit square with a square hole.
inline nux_shell* tessBenchShell(int n)
{
    nux_face* first = nullptr;
    nux_face* prev = nullptr;
    nux_tedge* right = nullptr;
    for (int i = 0; i < n; ++i) {
        // Take the previous face's right edge before right is cleared. For i = 0 it is null, so
        // the first plate's left side gets its own curve.
        nux_tedge* leftTwin = right;
        right = nullptr;
        nux_boundary* outer = tessBenchLoop({{0, 0}, {1, 0}, {1, 1}, {0, 1}}, i, 0, leftTwin, &right);
        // The hole's corners run clockwise, against the counterclockwise outer loop.
        nux_boundary* hole =
            tessBenchLoop({{0.4, 0.4}, {0.4, 0.6}, {0.6, 0.6}, {0.6, 0.4}}, i, 1, nullptr, nullptr);
        // Two loops form a ring of two, so next and prev of each are the other one.
        outer->next = outer->prev = hole;
        hole->next = hole->prev = outer;
        nux_face* f = nux_bld_face(nullptr, prev, nullptr, tessBenchPlane(i), 0, 0, outer);
        outer->owner = hole->owner = f;
        if (!first)
            first = f;
        prev = f;
    }
    nux_shell* shell = nux_bld_sh(nullptr, nullptr, nullptr, 0, first);
    // The face list may be a ring, so the walk ends on coming back to first as well as on null.
    for (nux_face* f = first; f; f = f->next == first ? nullptr : f->next)
        f->owner = shell;
    return shell;
}
