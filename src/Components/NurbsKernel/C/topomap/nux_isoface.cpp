// Iso-parametric curves of trimmed faces: the whole iso spline of the
// surface cut at the line's crossings with the face's boundaries.
#include "NurbsKernel/C/topomap/nux_isoface.h"

#include <algorithm>
#include <vector>

#include "NurbsKernel/C/curves/nux_copy.h"
#include "NurbsKernel/C/curves/nux_crvops.h"
#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/surfaces/nux_srfcrv.h"
#include "NurbsKernel/C/topology/nux_bndray.h"

namespace {

struct IsofaceSpan {
    double a, b;
};

void isoface_values(NUX_CP_LIST *l, std::vector<double> &out)
{
    if (!l)
        return;
    for (NUX_CPOINT *p = l->cp1; p; p = p->next) {
        out.push_back(p->P[0]);
        if (p == l->cpn)
            break;
    }
}

// Crossings (in pairs, entering then leaving) and, when along is set, the
// intervals where the line runs along a boundary. False on a query error.
bool isoface_cross(NUX_SURFACE *srf, NUX_BOUNDARY *bnd, int dir, double x, std::vector<double> &xs,
                   std::vector<double> *along, int *err)
{
    double dom[4];
    if (nux_domain(srf, dom) != 0) {
        *err = 1;
        return false;
    }
    const int k = dir ? 0 : 1; // the coordinate along the line
    if (!bnd) {
        xs = {dom[k], dom[k + 2]};
        return true;
    }
    NUX_CP_LIST *xl = nullptr, *tl = nullptr;
    const int r = dir ? nux_x_bnd_rayv(x, bnd, &xl, &tl, err) : nux_x_bnd_rayu(x, bnd, &xl, &tl, err);
    const bool ok = r == 0 && *err == 0;
    if (ok) {
        isoface_values(xl, xs);
        if (along)
            isoface_values(tl, *along);
    }
    nux_db_cpl(&xl);
    nux_db_cpl(&tl);
    for (double &v : xs)
        v = std::min(std::max(v, dom[k]), dom[k + 2]);
    if (along)
        for (double &v : *along)
            v = std::min(std::max(v, dom[k]), dom[k + 2]);
    return ok;
}

// The iso spline of srf at x: constant u (dir 0) or constant v.
NUX_SPLINE *isoface_line(NUX_SURFACE *srf, int dir, double x)
{
    return dir ? nux_bs_srf_v(x, srf, nullptr) : nux_bs_srf_u(x, srf, nullptr);
}

NUX_SURFACE *isoface_surface(void *srf)
{
    return srf && nux_id_object(srf) == NUX_SURFACE_ID ? static_cast<NUX_SURFACE *>(srf) : nullptr;
}

// The crossings (and runs along the boundary when along is set) and the
// whole iso spline of the line; null on a bad surface, a crossing error or
// a line outside the domain.
NUX_SPLINE *isoface_setup(double x, void *srf_, NUX_BOUNDARY *bnd, int dir, int *err, std::vector<double> &xs,
                          std::vector<double> *along)
{
    *err = 0;
    NUX_SURFACE *srf = isoface_surface(srf_);
    if (!srf || !isoface_cross(srf, bnd, dir, x, xs, along, err))
        return nullptr;
    return isoface_line(srf, dir, x);
}

// Pieces of the line inside the face, each in its own parameter.
NUX_CURVE *isoface_pieces(double x, void *srf, NUX_BOUNDARY *bnd, int dir, int *err)
{
    int dummy = 0;
    std::vector<double> xs;
    NUX_SPLINE *iso = isoface_setup(x, srf, bnd, dir, err ? err : &dummy, xs, nullptr);
    if (!iso)
        return nullptr;
    NUX_CURVE *res = nullptr;
    for (size_t i = 0; i + 1 < xs.size(); i += 2) {
        const double a = xs[i], b = xs[i + 1];
        if (b - a < NUX_tol_knot)
            continue; // a touch
        NUX_SPLINE *piece = nux_bs_trim(a, b, iso);
        if (!piece)
            continue;
        if (!res) {
            res = nux_crv_bs(piece);
        } else {
            nux_bs_app_bsl(res->bs0, piece);
            ++res->nbs;
            res->form = -2;
        }
    }
    void *p = iso;
    nux_delete(&p);
    return res;
}

} // namespace

extern "C" {

NUX_CURVE *nux_crv_uface(double x, void *srf, NUX_BOUNDARY *bnd, int *err)
{
    return isoface_pieces(x, srf, bnd, 0, err);
}

NUX_CURVE *nux_crv_vface(double x, void *srf, NUX_BOUNDARY *bnd, int *err)
{
    return isoface_pieces(x, srf, bnd, 1, err);
}

NUX_CURVE *nux_crv_u_v_face_all(double t, void *srf, NUX_BOUNDARY *bnd, int dir, int *err)
{
    int dummy = 0;
    std::vector<double> xs, along;
    NUX_SPLINE *iso = isoface_setup(t, srf, bnd, dir ? 1 : 0, err ? err : &dummy, xs, &along);
    if (!iso)
        return nullptr;
    // Inside stretches and runs along the boundary, merged where they meet.
    std::vector<IsofaceSpan> spans;
    for (size_t i = 0; i + 1 < xs.size(); i += 2)
        spans.push_back({xs[i], xs[i + 1]});
    for (size_t i = 0; i + 1 < along.size(); i += 2)
        spans.push_back({along[i], along[i + 1]});
    std::sort(spans.begin(), spans.end(), [](const IsofaceSpan &p, const IsofaceSpan &q) { return p.a < q.a; });
    std::vector<IsofaceSpan> merged;
    for (const IsofaceSpan &s : spans) {
        if (!merged.empty() && s.a <= merged.back().b + NUX_tol_knot)
            merged.back().b = std::max(merged.back().b, s.b);
        else
            merged.push_back(s);
    }
    NUX_CURVE *res = nullptr;
    for (const IsofaceSpan &s : merged) {
        if (s.b - s.a < NUX_tol_knot)
            continue;
        NUX_SPLINE *piece = nux_bs_trim(s.a, s.b, iso);
        if (!piece)
            continue;
        if (!res)
            res = nux_crv_bs(piece);
        else
            nux_crv_app_bs(res, piece);
    }
    void *p = iso;
    nux_delete(&p);
    return res;
}

} // extern "C"
