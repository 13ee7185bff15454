// Shading-zone test fixtures: shells of boxes and walls whose twin edges
// share one 3D curve, and a section's results held and measured.
#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

#include "NurbsKernel/C/curves/nux_arclen.h"
#include "NurbsKernel/C/curves/nux_crvops.h"
#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/rounds/nux_rndshz.h"
#include "NurbsKernel/C/surfaces/nux_srfana.h"
#include "nux_topoShellTestUtil.h"

namespace nuxshztest {

// The kernel's check wants one 3D curve per twin pair, run against by one
// of the two: the second edge of each pair gives its copy up and reverses
// the shared one when it ran the other way (its pcurve's interval negated).
inline NUX_SHELL *shell(const std::vector<std::vector<NUX_FACE *>> &boxes)
{
    NUX_SHELL *s = nuxshelltest::shell_of(boxes);
    for (NUX_FACE *f = s->face0;; f = f->next) {
        NUX_TEDGE *te = f->ob->te0;
        do {
            if (te->twin && te->edge && te->twin->edge) {
                double a0[3] = {}, a1[3] = {}, b0[3] = {}, b1[3] = {};
                const bool ends = nuxshelltest::edge_ends(te, a0, a1) && nuxshelltest::edge_ends(te->twin, b0, b1);
                nux_delete(&te->twin->edge);
                te->twin->revedge = ends && nuxshelltest::same_point(a0, b1) ? 1 : 0;
                // A reversed edge's pcurve runs over the negated interval
                // of the 3D curve, as the kernel's check wants.
                double d[2];
                if (te->twin->revedge && nux_domain(te->twin->pedge, d) == 0) {
                    if (nux_id_object(te->twin->pedge) == NUX_CURVE_ID)
                        nux_crv_re_par(-d[1], static_cast<NUX_CURVE *>(te->twin->pedge));
                    else if (nux_id_object(te->twin->pedge) == NUX_SPLINE_ID)
                        nux_bs_re_par(-d[1], static_cast<NUX_SPLINE *>(te->twin->pedge));
                }
            }
            te = te->next;
        } while (te != f->ob->te0);
        if (f->next == s->face0)
            break;
    }
    return s;
}

struct ShzZones {
    AL_SHZ_H *h = nullptr;
    ~ShzZones() { al_shz_cleanup(&h); }
};

// The four vertical walls of the box [lo, hi] (outward, or inward for a
// hole).
inline std::vector<NUX_FACE *> walls(const double *lo, const double *hi, bool hole = false)
{
    std::vector<NUX_FACE *> all = nuxshelltest::box_faces(lo, hi, hole ? 1 : 0);
    std::vector<NUX_FACE *> walls(all.begin() + 2, all.end());
    // Bottom and top go; the walls' edges along them become open.
    for (int i = 0; i < 2; ++i) {
        NUX_TEDGE *te = all[i]->ob->te0;
        do {
            if (te->twin)
                te->twin->twin = nullptr;
            te->twin = nullptr;
            te = te->next;
        } while (te != all[i]->ob->te0);
        nux_delete(&all[i]);
    }
    return walls;
}

// A round wall about the vertical axis through (x, y): a cylinder of
// radius |r| from z = 0 to 2, or a sphere of radius |r| about (x, y, 0);
// r < 0 turns its normal in (the wall of a hole).
inline NUX_FACE *round_wall(double x, double y, double r, bool sphere)
{
    int st = 0;
    const double C[3] = {x, y, 0}, T[3] = {x, y, 2}, D[3] = {0, 0, 1}, R[3] = {1, 0, 0};
    NUX_SURFACE *s = sphere ? nux_srf_sph_seg(C, std::fabs(r), D, R, 0.0, M_PI, 0.0, 2.0 * M_PI, &st)
                            : nux_srf_cyl(C, T, std::fabs(r), &st);
    NUX_FACE *f = s ? nux_face_srf(s) : nullptr;
    if (f && r < 0)
        f->flipnorm = !f->flipnorm;
    return f;
}

inline bool ends(NUX_CURVE *c, double *A, double *B)
{
    double d[2];
    return c && nux_domain(c, d) == 0 && nux_eval1_0(d[0], c, A) >= 0 && nux_eval1_0(d[1], c, B) >= 0;
}

struct ShzResult {
    int r = -9, n_curves = -1, n_regions = -1, n_left = -1;
    NUX_LIST *regions = nullptr;
    NUX_CRVS_LIST *left = nullptr;
    ~ShzResult()
    {
        nux_delete(&regions);
        nux_delete(&left);
    }
    std::vector<int> loops() const
    {
        std::vector<int> v;
        NUX_LINK *k = regions ? regions->link0 : nullptr;
        for (int i = 0; k && i < regions->length; ++i, k = k->next)
            v.push_back(static_cast<NUX_CRVS_LIST *>(k->ob)->n);
        std::sort(v.begin(), v.end());
        return v;
    }
    // All loops of all zones.
    std::vector<NUX_CURVE *> curves() const
    {
        std::vector<NUX_CURVE *> v;
        NUX_LINK *k = regions ? regions->link0 : nullptr;
        for (int i = 0; k && i < regions->length; ++i, k = k->next)
            for (NUX_CRVS *c = static_cast<NUX_CRVS_LIST *>(k->ob)->crvs0; c; c = c->next)
                v.push_back(static_cast<NUX_CURVE *>(c->crv));
        return v;
    }
    // Lengths of all loops, ascending.
    std::vector<double> lengths() const
    {
        std::vector<double> v;
        NUX_LINK *k = regions ? regions->link0 : nullptr;
        for (int i = 0; k && i < regions->length; ++i, k = k->next)
            for (NUX_CRVS *c = static_cast<NUX_CRVS_LIST *>(k->ob)->crvs0; c; c = c->next)
                v.push_back(nux_len_crv(static_cast<NUX_CURVE *>(c->crv), 1e-9, nullptr));
        std::sort(v.begin(), v.end());
        return v;
    }
    double length() const
    {
        double len = 0.0;
        NUX_LINK *k = regions ? regions->link0 : nullptr;
        for (int i = 0; k && i < regions->length; ++i, k = k->next)
            for (NUX_CRVS *c = static_cast<NUX_CRVS_LIST *>(k->ob)->crvs0; c; c = c->next)
                len += nux_len_crv(static_cast<NUX_CURVE *>(c->crv), 1e-9, nullptr);
        return len;
    }
};

inline void run(const std::vector<std::vector<NUX_FACE *>> &parts, double z, ShzResult &res)
{
    nuxshelltest::HeldShells sh(shell(parts));
    ShzZones zones;
    if (al_shz_init(sh.s, 1e-3, &zones.h) != 0)
        return;
    res.r = al_shz(z, sh.s, zones.h, 0, 0, 0.1, 1e-4, 1e-3, 0.0, &res.n_curves, &res.n_regions, &res.regions,
                   &res.n_left, &res.left);
}


} // namespace nuxshztest
