// Box and sphere shells as the booleans see them (of two twins only one
// holds the 3D edge), the enclosed volume of a shell, and checks of a
// shell's topology.
#pragma once

#include <cmath>
#include <vector>

#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/curves/nux_form.h"
#include "NurbsKernel/C/integrals/nux_region.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/shells/nux_fcond.h"
#include "NurbsKernel/C/shells/nux_shbool.h"
#include "NurbsKernel/C/surfaces/nux_srfana.h"
#include "NurbsKernel/C/topology/nux_topo.h"
#include "nux_topoShellTestUtil.h"

namespace nuxshbooltest {

inline std::vector<NUX_FACE*> faces_of(NUX_SHELL* sh)
{
    std::vector<NUX_FACE*> v;
    for (NUX_FACE* f = sh ? sh->face0 : nullptr; f;) {
        v.push_back(f);
        f = f->next == sh->face0 ? nullptr : f->next;
    }
    return v;
}

inline std::vector<NUX_TEDGE*> edges_of(NUX_FACE* f)
{
    std::vector<NUX_TEDGE*> v;
    for (NUX_BOUNDARY* b = f->ob; b;) {
        for (NUX_TEDGE* te = b->te0; te;) {
            v.push_back(te);
            te = te->next == b->te0 ? nullptr : te->next;
        }
        b = b->next == f->ob ? nullptr : b->next;
    }
    return v;
}

// Of two twins the first keeps the 3D edge; the other's pedge is made to
// run at -t where it ran the same way.
inline void share_edges(const std::vector<NUX_FACE*>& faces)
{
    for (NUX_FACE* f : faces)
        for (NUX_TEDGE* te : edges_of(f)) {
            NUX_TEDGE* tw = te->twin;
            if (!tw || !te->edge || !tw->edge)
                continue;
            double a0[3] = {0, 0, 0}, a1[3] = {0, 0, 0}, b0[3] = {0, 0, 0}, b1[3] = {0, 0, 0};
            if (!nuxshelltest::edge_ends(te, a0, a1) || !nuxshelltest::edge_ends(tw, b0, b1))
                continue;
            const bool same = nuxshelltest::same_point(a0, b0);
            nux_delete(&tw->edge);
            tw->edge = nullptr;
            if (!same) {
                void* pe = tw->pedge;
                double d[2];
                nux_domain(pe, d);
                if (*static_cast<int*>(pe) == NUX_CURVE_ID)
                    nux_crv_chv_ln(static_cast<NUX_CURVE*>(pe), -d[1], -d[0]);
                else
                    nux_bs_chv_ln(static_cast<NUX_SPLINE*>(pe), -d[1], -d[0]);
                tw->revedge = !tw->revedge;
            }
        }
}

inline NUX_SHELL* box(const double* lo, const double* hi)
{
    std::vector<NUX_FACE*> f = nuxshelltest::box_faces(lo, hi);
    share_edges(f);
    return nuxshelltest::shell_of({f}, 1);
}

// The volume the shell's faces enclose (outward normals positive).
inline double volume(NUX_SHELL* sh, double tol = 1e-10)
{
    double total = 0.0;
    for (NUX_FACE* f : faces_of(sh)) {
        NUX_VOL_SRF_DATA d{};
        double v = 0.0, e = 0.0;
        nux_integ_face(f, nux_vol_srf_fn, &d, &d.srf, tol, tol, 1, &v, &e);
        total += v;
    }
    return total / 3.0;
}

// Boxes on an eighth grid sharing walls with the unit cube, with equal or
// opposite normals, six kinds in turn (box i is of kind i % 6): beside it,
// coplanar with its bottom and top, touching its y = 1 wall from inside, a
// corner notch, sitting on its top, coplanar with its x walls.
struct WallGrid {
    unsigned seed = 99u;
    double next()
    {
        seed = seed * 1103515245u + 12345u;
        return ((seed >> 8) & 0xffff) / 65535.0;
    }
    // on the grid, so that faces coincide exactly
    double grid(double a, double b) { return a + std::round((b - a) * next() * 8) / 8.0; }
    void box(int i, double* lo, double* sz, double* hi)
    {
        const int kind = i % 6;
        for (int k = 0; k < 3; ++k) {
            lo[k] = grid(-0.75, 0.75);
            sz[k] = grid(0.25, 1.25);
        }
        if (kind == 0)
            lo[0] = 1;
        else if (kind == 1)
            lo[2] = 0, sz[2] = 1;
        else if (kind == 2)
            lo[1] = std::fmax(0.0, 1 - sz[1]), sz[1] = 1 - lo[1];
        else if (kind == 3)
            lo[0] = 1 - sz[0], lo[1] = 0.75, sz[1] = 0.25;
        else if (kind == 4)
            lo[2] = 1;
        else
            lo[0] = 0, sz[0] = 1;
        for (int k = 0; k < 3; ++k)
            hi[k] = lo[k] + sz[k];
    }
};

// The volume an answer of Nux_bool_* (op 0 union, 1 intersection, 2
// difference) stands for, given the operands' volumes: the shell or part
// returned, or the containment code's reading (-7: apart, or in a
// difference a inside b; -8: a difference of solids apart; -3: the same
// solid). NAN for a failure.
inline double answer_volume(int op, int code, void* res, double vA, double vB)
{
    if (code == 0 || (code == 1 && op == 2)) {
        double v = 0.0;
        NUX_SHELL* s0 =
            nux_id_object(res) == NUX_PART_ID ? static_cast<NUX_PART*>(res)->oshell : static_cast<NUX_SHELL*>(res);
        NUX_SHELL* s = s0;
        do {
            v += volume(s);
            s = s->next;
        } while (s && s != s0);
        return v;
    }
    const double apart[3] = {vA + vB, 0.0, vA};
    switch (code) {
    case 1:
        return op == 0 ? vA : vB;
    case 2:
        return op == 0 ? vB : vA;
    case -3:
        return op == 2 ? 0.0 : vA;
    case -7:
        return op == 2 ? 0.0 : apart[op];
    case -8:
        return op == 2 ? vA : NAN;
    default:
        return NAN;
    }
}

// Edges whose twin is missing or does not point back.
inline int open_edges(NUX_SHELL* sh)
{
    int n = 0;
    for (NUX_FACE* f : faces_of(sh))
        for (NUX_TEDGE* te : edges_of(f))
            n += !te->twin || te->twin->twin != te;
    return n;
}

// Edges with a 3D curve whose twin is missing or does not point back (a
// pole's side has neither).
inline int open_curved_edges(NUX_SHELL* sh)
{
    int n = 0;
    for (NUX_FACE* f : faces_of(sh))
        for (NUX_TEDGE* te : edges_of(f))
            n += nux_edge_of_te(te) && (!te->twin || te->twin->twin != te);
    return n;
}

// The whole sphere as a one-face shell.
inline NUX_SHELL* sphere(const double* C, double r)
{
    int st = 0;
    void* s = nux_srf_sph(C, r, &st);
    return nux_shell_srf(&s);
}

inline int flips(NUX_SHELL* sh)
{
    int n = 0;
    for (NUX_FACE* f : faces_of(sh))
        n += f->flipnorm;
    return n;
}

// Boxes against the unit cube whose walls coincide with opposite normals
// where the other faces' curves still bound the result: a shared whole
// wall, a box sitting on part of a wall or touching it from inside, walls
// meeting over part of each, coplanar walls in a difference, a notch, a
// slot. made: which operations give a shell, A op B and B op A (union,
// intersection, difference).
struct OpposedWallPair {
    double lo[3], hi[3];
    bool made[2][3];
};

inline const std::vector<OpposedWallPair>& opposed_wall_pairs()
{
    static const std::vector<OpposedWallPair> v = {
        {{1, 0, 0}, {2, 1, 1}, {{true, false, false}, {true, false, false}}},
        {{1, 0.25, 0.25}, {2, 0.75, 0.75}, {{true, false, false}, {true, false, false}}},
        {{0.25, 0.25, 0.5}, {0.75, 0.75, 1}, {{false, true, true}, {true, false, false}}},
        {{0, 0, 0.5}, {1, 1, 1.5}, {{true, true, true}, {true, true, true}}},
        {{0.5, 0, 0.5}, {1.5, 1, 1.5}, {{true, true, true}, {true, true, true}}},
        {{0.25, 0.5, 0.5}, {0.75, 1, 1.5}, {{true, true, true}, {true, true, true}}},
        // walls meeting over part of each: the union
        {{1, 0.5, 0}, {2, 1.5, 1}, {{true, false, false}, {true, false, false}}},
        {{1, -0.3, 0.4}, {2, 0.7, 1.4}, {{true, false, false}, {true, false, false}}},
        {{1, 0.5, 0.5}, {2, 1.5, 1.5}, {{true, false, false}, {true, false, false}}},
        // coplanar tops and bottoms: the differences too
        {{0.5, 0, 0}, {1.5, 1, 1}, {{true, true, true}, {true, true, true}}},
        {{0.25, 0.5, 0}, {1.25, 1.5, 1}, {{true, true, true}, {true, true, true}}},
        {{0.3, -0.6, 0}, {1.3, 0.4, 1}, {{true, true, true}, {true, true, true}}},
        {{0.25, 0.5, 0}, {0.75, 1.5, 1}, {{true, true, true}, {true, true, true}}},
    };
    return v;
}

// Operation op (union, intersection, difference) of pair q in the order
// given, on fresh boxes that are deleted before returning.
inline NUX_SHELL* opposed_wall_run(const OpposedWallPair& q, int order, int op, int* err)
{
    NUX_SHELL* (*ops[3])(NUX_SHELL*, NUX_SHELL*, double, int*) = {nux_sh_union, nux_sh_intsect, nux_sh_diff};
    const double l0[3] = {0, 0, 0}, h0[3] = {1, 1, 1};
    NUX_SHELL *a = box(l0, h0), *b = box(q.lo, q.hi);
    *err = 0;
    NUX_SHELL* r = order ? ops[op](b, a, 1e-6, err) : ops[op](a, b, 1e-6, err);
    nux_delete(&a);
    nux_delete(&b);
    return r;
}

} // namespace nuxshbooltest
