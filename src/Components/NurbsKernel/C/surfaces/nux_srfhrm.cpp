// Tensor-product cubic Hermite interpolation on a parameter grid.
#include "NurbsKernel/C/surfaces/nux_srfhrm.h"

#include <cstddef>
#include <vector>

#include "NurbsKernel/C/curves/nux_cubic.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/curves/nux_spline.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/surfaces/nux_srfflag.h"

namespace {

// Entry (i, j) of a point array, i along u.
const double *srfhrm_at(const NUX_SP_ARRAY *a, int i, int j)
{
    // Walks the links from sp1, so one lookup costs i + j steps. Running off the grid gives null
    // instead of a read past its end.
    const NUX_SRFPT *p = a->sp1;
    for (; j > 0 && p; --j)
        p = p->vnext;
    for (; i > 0 && p; --i)
        p = p->unext;
    return p ? p->P : nullptr;
}

// The grid sizes must match exactly because entries are paired by index. A larger dim is accepted,
// since only the first dim coordinates of a point are read.
bool srfhrm_grid_ok(const NUX_SP_ARRAY *a, int nu, int nv, int dim)
{
    return a && a->sp1 && a->nu == nu && a->nv == nv && a->dim >= dim;
}

// Lists the nodes in curve order so that control points can be picked by index. The pointers still
// belong to the spline and are valid only while it lives.
std::vector<NUX_CNODE *> srfhrm_cps(const NUX_SPLINE *bs)
{
    std::vector<NUX_CNODE *> v;
    for (NUX_CNODE *p = bs->node0; p; p = p->next)
        v.push_back(p);
    return v;
}

// Null entries are expected: rows not reached after a failure, or a curve that could not be built.
void srfhrm_free(std::vector<NUX_SPLINE *> &v)
{
    for (NUX_SPLINE *&s : v)
        if (s)
            nux_delete(&s);
}

// Hermite curve through values a[k] with derivatives b[k] (dim each).
NUX_SPLINE *srfhrm_curve(int count, int dim, const double *param,
                         const std::vector<const double *> &a, const std::vector<const double *> &b)
{
    // Values and derivatives alternate. With dim 3, a[0] fills 0..2, b[0] fills 3..5, a[1] fills
    // 6..8 and b[1] fills 9..11.
    std::vector<double> data((size_t)count * 2 * dim);
    for (int k = 0; k < count; ++k)
        for (int c = 0; c < dim; ++c) {
            data[(size_t)(2 * k) * dim + c] = a[(size_t)k][c];
            data[(size_t)(2 * k + 1) * dim + c] = b[(size_t)k][c];
        }
    return nux_bs_hrm_intp(count, 1, dim, param, data.data());
}

// Distinct knots of one direction, each span cut into parts pieces.
std::vector<double> srfhrm_values(const NUX_SURFACE *s, bool along_u, int parts)
{
    // Repeated knots collapse to one value, so the result increases strictly. Knots 0, 0, 1, 3
    // with parts 2 give 0, 0.5, 1, 2, 3.
    std::vector<double> kn;
    for (const NUX_SNODE *n = s->node0; n; n = along_u ? n->unext : n->vnext) {
        const double x = along_u ? *n->u : *n->v;
        if (kn.empty() || x > kn.back())
            kn.push_back(x);
        // The walk stays on node0's line and normally never meets noden itself, so the shared knot
        // pointer marks the domain end. Lines beyond it are left out.
        if (n == s->noden || (along_u ? n->u == s->noden->u : n->v == s->noden->v))
            break;
    }
    std::vector<double> out;
    // Each span adds its start and inner cuts but not its end, which the next span adds. The last
    // knot is therefore appended after the loop.
    for (size_t i = 0; i + 1 < kn.size(); ++i)
        for (int p = 0; p < parts; ++p)
            out.push_back(kn[i] + (kn[i + 1] - kn[i]) * p / parts);
    out.push_back(kn.back());
    return out;
}

} // namespace

extern "C" {

// Works in two passes. Each grid row j gives two u curves: R[j] from P and Pu, and D[j] from Pv
// and Puv. Control points i of all R and D then serve as values and v derivatives of a v curve
// C[i], whose control points become column i of the surface.
NUX_SURFACE *nux_srf_hrm_cub(NUX_SP_ARRAY *P, NUX_SP_ARRAY *Pu, NUX_SP_ARRAY *Pv,
                             NUX_SP_ARRAY *Puv, const double *uval, const double *vval, int,
                             int, int dim, int *status)
{
    int dummy;
    if (!status)
        status = &dummy;
    *status = 0;
    if (!P || !P->sp1 || P->nu < 2 || P->nv < 2 || dim < 1 || !uval || !vval) {
        *status = 1;
        return nullptr;
    }
    const int Nu = P->nu, Nv = P->nv;
    if (!srfhrm_grid_ok(P, Nu, Nv, dim) || !srfhrm_grid_ok(Pu, Nu, Nv, dim) ||
        !srfhrm_grid_ok(Pv, Nu, Nv, dim) || !srfhrm_grid_ok(Puv, Nu, Nv, dim)) {
        *status = 1;
        return nullptr;
    }
    // R and D start as nulls so that the cleanup can run after a failure in any row.
    std::vector<NUX_SPLINE *> R((size_t)Nv, nullptr), D((size_t)Nv, nullptr), C;
    std::vector<const double *> a((size_t)Nu), b((size_t)Nu);
    NUX_SURFACE *srf = nullptr;
    for (int j = 0; j < Nv && *status == 0; ++j) {
        for (int i = 0; i < Nu; ++i) {
            a[(size_t)i] = srfhrm_at(P, i, j);
            b[(size_t)i] = srfhrm_at(Pu, i, j);
        }
        R[(size_t)j] = srfhrm_curve(Nu, dim, uval, a, b);
        for (int i = 0; i < Nu; ++i) {
            a[(size_t)i] = srfhrm_at(Pv, i, j);
            b[(size_t)i] = srfhrm_at(Puv, i, j);
        }
        D[(size_t)j] = srfhrm_curve(Nu, dim, uval, a, b);
        if (!R[(size_t)j] || !D[(size_t)j])
            *status = 2;
    }
    if (*status == 0) {
        std::vector<std::vector<NUX_CNODE *>> rc, dc;
        for (int j = 0; j < Nv; ++j) {
            rc.push_back(srfhrm_cps(R[(size_t)j]));
            dc.push_back(srfhrm_cps(D[(size_t)j]));
        }
        // All rows are built from the same count and uval, so row 0's number of control points is
        // used for every row.
        const size_t e = rc[0].size();
        std::vector<const double *> ca((size_t)Nv), cb((size_t)Nv);
        for (size_t i = 0; i < e && *status == 0; ++i) {
            for (int j = 0; j < Nv; ++j) {
                ca[(size_t)j] = rc[(size_t)j][i]->Pw;
                cb[(size_t)j] = dc[(size_t)j][i]->Pw;
            }
            NUX_SPLINE *c = srfhrm_curve(Nv, dim, vval, ca, cb);
            if (!c)
                *status = 2;
            // A null from a failed curve is stored too; srfhrm_free skips it.
            C.push_back(c);
        }
        if (*status == 0) {
            // R[0] and C[0] stand for the u and v directions of the grid. The control points are
            // written in the loop below.
            srf = nux_bld_srf_uv_bs(dim, R[0], C[0]);
            if (!srf) {
                *status = 3;
            } else {
                NUX_SNODE *col = srf->node0;
                for (size_t i = 0; i < e && col; ++i, col = col->unext) {
                    NUX_SNODE *n = col;
                    for (NUX_CNODE *p = C[i]->node0; p && n; p = p->next, n = n->vnext)
                        for (int c = 0; c < dim; ++c)
                            n->Pw[c] = p->Pw[c];
                }
                // Runs after the copy, when the control points have their final values.
                nux_set_poleuv(srf);
                nux_set_formuv(srf);
            }
        }
    }
    // Success and failure both end here, so the helper curves are released either way.
    srfhrm_free(R);
    srfhrm_free(D);
    srfhrm_free(C);
    return srf;
}

NUX_SURFACE *nux_srf_hrm_knot(NUX_SURFACE *srf, int k, int l)
{
    // The grids and the evaluation buffers below hold three coordinates, hence the fixed
    // dimension.
    if (!srf || srf->dim != 3 || k < 0 || l < 0)
        return nullptr;
    const std::vector<double> uv = srfhrm_values(srf, true, k + 1);
    const std::vector<double> vv = srfhrm_values(srf, false, l + 1);
    const int Nu = (int)uv.size(), Nv = (int)vv.size();
    if (Nu < 2 || Nv < 2)
        return nullptr;
    NUX_SP_ARRAY *g[4];
    for (NUX_SP_ARRAY *&a : g)
        a = nux_bld_sp_ary(Nu, Nv, 3);
    bool ok = true;
    // row keeps the first node of the current v line while p moves along u, so the grids are
    // filled without a walk from the corner for each entry.
    NUX_SRFPT *row[4] = {g[0]->sp1, g[1]->sp1, g[2]->sp1, g[3]->sp1};
    for (int j = 0; j < Nv && ok; ++j) {
        NUX_SRFPT *p[4] = {row[0], row[1], row[2], row[3]};
        for (int i = 0; i < Nu && ok; ++i) {
            double Puu[3], Pvv[3];
            // The grids g hold P, Pu, Pv and Puv in that order. Puu and Pvv are demanded by the
            // call but not used.
            if (nux_eval2_2(uv[(size_t)i], vv[(size_t)j], srf, p[0]->P, p[1]->P, p[2]->P, Puu,
                            p[3]->P, Pvv) < 0)
                ok = false;
            for (NUX_SRFPT *&q : p)
                q = q->unext;
        }
        for (NUX_SRFPT *&q : row)
            q = q->vnext;
    }
    NUX_SURFACE *out = nullptr;
    if (ok) {
        // The status is not passed on; a failed interpolation shows as a null result.
        int st = 0;
        out = nux_srf_hrm_cub(g[0], g[1], g[2], g[3], uv.data(), vv.data(), Nu, Nv, 3, &st);
    }
    for (NUX_SP_ARRAY *&a : g)
        nux_db_sp_ary(&a);
    return out;
}

} // extern "C"
