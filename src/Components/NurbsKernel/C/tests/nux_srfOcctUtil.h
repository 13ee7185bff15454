// The kernel surface as an OpenCASCADE B-spline surface, for tests and
// benchmarks that use OpenCASCADE as oracle or peer (never the kernel).
#pragma once

#include <vector>

#include <Geom_BSplineSurface.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColStd_Array2OfReal.hxx>
#include <TColgp_Array2OfPnt.hxx>

#include "NurbsKernel/C/objects/nux_types.h"
#include "NurbsKernel/C/tests/nux_srfTestUtil.h"

namespace nuxtest {

// The kernel keeps one end knot fewer at each end than the flat knot vector.
inline Handle(Geom_BSplineSurface) occt_bspline_surface(NUX_SURFACE *s)
{
    // Walks the node net along one direction. The m - 1 steps back from node0 reach the first
    // stored knot; n is a by-value parameter, so the surface keeps its node0.
    auto knots = [](NUX_SNODE *n, int m, int count, bool u) {
        for (int k = 1; k < m; ++k)
            n = u ? n->uprev : n->vprev;
        std::vector<double> flat;
        for (int k = 0; k < count; ++k, n = u ? n->unext : n->vnext)
            flat.push_back(u ? *n->u : *n->v);
        // Doubling both end values brings the count to spans + 2 * degree + 1, which is poles +
        // degree + 1 as OpenCASCADE expects. Degree 2 with one span: {0, 0, 1, 1} becomes {0, 0,
        // 0, 1, 1, 1}, six knots for three poles.
        flat.insert(flat.begin(), flat.front());
        flat.push_back(flat.back());
        return flat;
    };
    const std::vector<double> fu = knots(s->node0, s->mu, s->nu + 2 * s->mu - 1, true);
    const std::vector<double> fv = knots(s->node0, s->mv, s->nv + 2 * s->mv - 1, false);
    // Turns a flat vector into values with multiplicities: {0, 0, 0, 1, 1, 1} gives {0, 1} and {3,
    // 3}. Equality is exact, so knots a rounding error apart stay separate. The caller owns both
    // arrays.
    auto distinct = [](const std::vector<double> &f, TColStd_Array1OfReal *&k, TColStd_Array1OfInteger *&m) {
        std::vector<double> val;
        std::vector<int> mult;
        for (double x : f) {
            if (!val.empty() && val.back() == x)
                ++mult.back();
            else {
                val.push_back(x);
                mult.push_back(1);
            }
        }
        k = new TColStd_Array1OfReal(1, static_cast<int>(val.size()));
        m = new TColStd_Array1OfInteger(1, static_cast<int>(val.size()));
        for (size_t i = 0; i < val.size(); ++i) {
            k->SetValue(static_cast<int>(i) + 1, val[i]);
            m->SetValue(static_cast<int>(i) + 1, mult[i]);
        }
    };
    TColStd_Array1OfReal *ku, *kv;
    TColStd_Array1OfInteger *mu, *mv;
    distinct(fu, ku, mu);
    distinct(fv, kv, mv);
    const int cu = s->nu + s->mu, cv = s->nv + s->mv;
    TColgp_Array2OfPnt poles(1, cu, 1, cv);
    TColStd_Array2OfReal weights(1, cu, 1, cv);
    const bool rat = s->ratu || s->ratv;
    for (int j = 0; j < cv; ++j)
        for (int i = 0; i < cu; ++i) {
            const double *Pw = nuxtest::snode_at(s, i, j)->Pw;
            const double w = rat ? Pw[3] : 1.0;
            // A flag of -1 in either direction means coordinates stored multiplied by the weight:
            // Pw = (2, 0, 4, 2) gives pole (1, 0, 2) with weight 2.
            const double f = (s->ratu == -1 || s->ratv == -1) ? w : 1.0;
            poles.SetValue(i + 1, j + 1, gp_Pnt(Pw[0] / f, Pw[1] / f, Pw[2] / f));
            weights.SetValue(i + 1, j + 1, w);
        }
    Handle(Geom_BSplineSurface) b = new Geom_BSplineSurface(poles, weights, *ku, *kv, *mu, *mv, s->mu, s->mv);
    // The surface holds its own copies of the arrays.
    delete ku;
    delete kv;
    delete mu;
    delete mv;
    return b;
}

} // namespace nuxtest
