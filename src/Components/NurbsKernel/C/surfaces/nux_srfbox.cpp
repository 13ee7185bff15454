// Surface and bispan boxes, and sampled boxes of functions over parameter
// rectangles (procedural surfaces, pole tests, cakes).
#include "NurbsKernel/C/surfaces/nux_srfbox.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/surfaces/nux_srfeval.h"
#include "NurbsKernel/C/surfaces/nux_srfnorm.h"
#include "NurbsKernel/C/surfaces/nux_srfprc.h"

namespace {

double srfbox_dot(const double *a, const double *b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// c must not overlap a or b, since it is written while they are still being read.
void srfbox_cross(const double *a, const double *b, double *c)
{
    c[0] = a[1] * b[2] - a[2] * b[1];
    c[1] = a[2] * b[0] - a[0] * b[2];
    c[2] = a[0] * b[1] - a[1] * b[0];
}

// Plain coordinates of a stored control point.
void srfbox_plain(const NUX_SURFACE *s, const double *Pw, double *out)
{
    // Only a ratio flag of -1 marks coordinates multiplied by their weight: (4, 6, 2) with weight
    // 2 gives (2, 3, 1). A zero weight leaves them undivided.
    const bool hom = s->ratu == -1 || s->ratv == -1;
    const double w = hom && Pw[s->dim] != 0.0 ? Pw[s->dim] : 1.0;
    for (int k = 0; k < s->dim; ++k)
        out[k] = Pw[k] / w;
}

// Samples of up to this many coordinates sit on the stack.
const int srfbox_stack = 16;

// Sample buffer that goes to the kernel's allocator only above 16 coordinates. n is kept because
// the release call needs the count.
struct SrfboxScratch {
    double fixed[srfbox_stack];
    double *p = fixed;
    int n;
    explicit SrfboxScratch(int count) : n(count)
    {
        if (count > srfbox_stack)
            p = nux_al_dbl(count);
    }
    ~SrfboxScratch()
    {
        if (p != fixed)
            nux_dal_dbl(&p, n);
    }
    // p may point into the object's own array or own an allocation, so a copy would dangle or free
    // twice.
    SrfboxScratch(const SrfboxScratch &) = delete;
    SrfboxScratch &operator=(const SrfboxScratch &) = delete;
};

void srfbox_widen(nux_mmbox *box, int n, double m)
{
    for (int k = 0; k < n; ++k) {
        box->min[k] -= m;
        box->max[k] += m;
    }
}

// Joins the sampled box of [ua, ub] x [va, vb] into out (first: copied).
void srfbox_join_bispan(NUX_SURFACE *srf, double ua, double ub, double va, double vb, nux_mmbox *out, bool first)
{
    const int d = srf->dim;
    nux_mmbox *b = nux_bld_mmbox(d);
    nux_srf_sub_boxf(srf, ua, va, ub, vb, d, nullptr, nullptr, NUX_tol_dist, b, nullptr);
    // out may hold no valid box before the first bispan, so that one is copied rather than joined.
    if (first)
        nux_box_copy(b, out, d);
    else
        nux_box_box_join(out, b, out, d);
    nux_db_mmbox(&b, d);
}

} // namespace

extern "C" {

// Box of the control points of the bispan at the cursor, which encloses the patch as long as the
// weights are positive. A box is made when none is given and then belongs to the caller; a null
// surface returns the argument as it came.
nux_mmbox *nux_box_spsp(NUX_SURFACE *srf, nux_mmbox *box)
{
    if (!srf || srf->dim < 1)
        return box;
    const int d = srf->dim;
    if (!box)
        box = nux_bld_mmbox(d);
    // A procedural surface is boxed through its own hook or by sampling, with mode 1 for the
    // cursor's bispan only.
    if (nux_q_srf_prc(srf)) {
        nux_srf_box_prc(srf, 1, box);
        return box;
    }
    NUX_SNODE *n0 = srf->node ? srf->node : srf->node0;
    SrfboxScratch X(d);
    bool first = true;
    NUX_SNODE *col = n0;
    // The bispan depends on the (mu + 1)(mv + 1) points from its node onwards, 16 for a bicubic.
    // Nodes without a point are skipped.
    for (int i = 0; col && i <= srf->mu; ++i, col = col->unext) {
        NUX_SNODE *nd = col;
        for (int j = 0; nd && j <= srf->mv; ++j, nd = nd->vnext) {
            if (!nd->Pw)
                continue;
            srfbox_plain(srf, nd->Pw, X.p);
            if (first) {
                std::memcpy(box->min, X.p, sizeof(double) * static_cast<size_t>(d));
                std::memcpy(box->max, X.p, sizeof(double) * static_cast<size_t>(d));
                first = false;
            } else {
                nux_box_V_join(box, X.p, box, d);
            }
        }
    }
    return box;
}

int nux_eval_srf_dist(NUX_SURFACE *srf, double u, double v, void *data, double *out)
{
    const auto *d = static_cast<const NUX_SRF_SAMPLE_DATA *>(data);
    double P[4] = {0, 0, 0, 0};
    if (!srf || !d || !d->ref || nux_eval_srf_0(u, v, srf, P) < 0) {
        // The box sampler does not look at the return value, so out needs a defined number on
        // failure too.
        out[0] = 0.0;
        return 0;
    }
    double s = 0.0;
    for (int k = 0; k < srf->dim && k < 3; ++k)
        s += (P[k] - d->ref[k]) * (P[k] - d->ref[k]);
    out[0] = std::sqrt(s);
    return 1;
}

int nux_eval_srf_ang(NUX_SURFACE *srf, double u, double v, void *data, double *out)
{
    const auto *d = static_cast<const NUX_SRF_SAMPLE_DATA *>(data);
    double S[3], N[3];
    if (!srf || !d || !d->ref || nux_eval_srf_0_n(u, v, srf, S, N) < 0 || srfbox_dot(N, N) == 0.0) {
        // An unusable normal is reported as perpendicular to the reference, so it breaks a limit
        // on the normal cone instead of passing unnoticed.
        out[0] = 0.0;
        out[1] = 1.0;
        return 1;
    }
    const double c = srfbox_dot(N, d->ref);
    out[0] = c;
    // The squared sine of the angle, for unit vectors: at 30 degrees c is 0.866 and this is 0.25.
    // Rounding can push c just past 1, hence the clamp at zero.
    out[1] = std::fmax(0.0, 1.0 - c * c);
    return 1;
}

int nux_eval_srf_cake(NUX_SURFACE *srf, double u, double v, void *data, double *out)
{
    const auto *d = static_cast<const NUX_SRF_SAMPLE_DATA *>(data);
    double P[4] = {0, 0, 0, 0};
    nux_eval_srf_0(u, v, srf, P);
    // The dual vectors turn the offset from ref into coordinates along the oblique axes, so D =
    // out[0] axis_u + out[1] axis_v + out[2] normal. ref, both duals and the normal must be set.
    const double D[3] = {P[0] - d->ref[0], P[1] - d->ref[1], P[2] - d->ref[2]};
    out[0] = srfbox_dot(d->dual_u, D);
    out[1] = srfbox_dot(d->dual_v, D);
    out[2] = srfbox_dot(d->normal, D);
    return 1;
}

// Adds one sample to the box, or starts the box with it when init is set. Returns 1 as soon as a
// checked bound is exceeded; since joining only ever grows the box, later samples could not undo
// that.
int nux_srf_box_upd(NUX_SURFACE *srf, double u, double v, int n, nux_srf_sample_fn f, void *data, nux_mmbox *box,
                    int init, const NUX_SRF_BOX_LIM *lim)
{
    SrfboxScratch X(n > 4 ? n : 4);
    if (f)
        f(srf, u, v, data, X.p);
    else
        nux_eval_srf_0(u, v, srf, X.p);
    if (init) {
        std::memcpy(box->min, X.p, sizeof(double) * static_cast<size_t>(n));
        std::memcpy(box->max, X.p, sizeof(double) * static_cast<size_t>(n));
    } else {
        nux_box_V_join(box, X.p, box, n);
    }
    if (lim)
        for (int k = 0; k < n; ++k) {
            if (lim->check_min && lim->check_min[k] && box->min[k] < lim->min[k])
                return 1;
            if (lim->check_max && lim->check_max[k] && box->max[k] > lim->max[k])
                return 1;
        }
    return 0;
}

int nux_srf_box_ini_e(NUX_SURFACE *srf, int line, double ua, double va, double ub, double vb, int count, int ends,
                      int n, nux_srf_sample_fn f, void *data, nux_mmbox *box, const NUX_SRF_BOX_LIM *lim)
{
    if (count < 1)
        return 0;
    // (u, v) of the line's start and end.
    double s[2], e[2];
    switch (line) {
    case 0:
        s[0] = ua, s[1] = va, e[0] = ub, e[1] = va;
        break;
    case 1:
        s[0] = ub, s[1] = va, e[0] = ub, e[1] = vb;
        break;
    case 2:
        s[0] = ua, s[1] = vb, e[0] = ub, e[1] = vb;
        break;
    case 3:
        s[0] = ua, s[1] = va, e[0] = ua, e[1] = vb;
        break;
    case 4:
        s[0] = ua, s[1] = e[1] = 0.5 * (va + vb), e[0] = ub;
        break;
    default:
        s[0] = e[0] = 0.5 * (ua + ub), s[1] = va, e[1] = vb;
        break;
    }
    // ends 0 leaves out the end point, 1 the start point, 2 neither and 3 both. With count 6 that
    // is 6, 6, 7 and 5 samples.
    const int i0 = (ends == 1 || ends == 3) ? 1 : 0;
    const int i1 = (ends == 1 || ends == 2) ? count : count - 1;
    for (int i = i0; i <= i1; ++i) {
        const double u = ((count - i) * s[0] + i * e[0]) / count, v = ((count - i) * s[1] + i * e[1]) / count;
        if (nux_srf_box_upd(srf, u, v, n, f, data, box, 0, lim))
            return 1;
    }
    return 0;
}

int nux_srf_box_pwr_2(NUX_SURFACE *srf, double ua, double va, double ub, double vb, int g, int n, nux_srf_sample_fn f,
                      void *data, nux_mmbox *box, double *change, const NUX_SRF_BOX_LIM *lim)
{
    if (change)
        *change = 0.0;
    if (g < 1)
        return 0;
    // One buffer keeps the old minima followed by the old maxima, to measure how far this grid
    // moves the bounds.
    SrfboxScratch prev(2 * n);
    std::memcpy(prev.p, box->min, sizeof(double) * static_cast<size_t>(n));
    std::memcpy(prev.p + n, box->max, sizeof(double) * static_cast<size_t>(n));
    for (int i = 0; i <= g; ++i)
        for (int j = 0; j <= g; ++j) {
            // Points with both indices even belong to the grid of half the density and are taken
            // as already sampled. For g = 4 that leaves 16 of 25 points, for g = 8 it leaves 56 of
            // 81.
            if (g != 2 && i % 2 == 0 && j % 2 == 0)
                continue;
            const double u = ((g - i) * ua + i * ub) / g, v = ((g - j) * va + j * vb) / g;
            if (nux_srf_box_upd(srf, u, v, n, f, data, box, 0, lim))
                return 1;
        }
    if (change && g > 1) {
        double c = 0.0;
        for (int k = 0; k < n; ++k) {
            c = std::fmax(c, std::fabs(box->min[k] - prev.p[k]));
            c = std::fmax(c, std::fabs(box->max[k] - prev.p[n + k]));
        }
        *change = c;
    }
    return 0;
}

// Estimates the range of f (or of the surface point when f is null) from the centre, the edges and
// then finer grids, until the bounds settle relative to e. The result rests on samples plus a
// margin and is not a proven bound. On a return of 1 the box is partial and unwidened.
int nux_srf_sub_boxf(NUX_SURFACE *srf, double ua, double va, double ub, double vb, int n, nux_srf_sample_fn f,
                     void *data, double e, nux_mmbox *box, const NUX_SRF_BOX_LIM *lim)
{
    if (!box || n < 1)
        return 0;
    // The centre comes first because it initialises the box that all later samples are joined to.
    if (nux_srf_box_upd(srf, 0.5 * (ua + ub), 0.5 * (va + vb), n, f, data, box, 1, lim))
        return 1;
    // Pairs of line and ends: the two u edges take the corners and the two v edges leave them out,
    // so no corner is evaluated twice.
    const int edges[4][2] = {{0, 2}, {1, 3}, {2, 2}, {3, 3}};
    for (const auto &ed : edges)
        if (nux_srf_box_ini_e(srf, ed[0], ua, va, ub, vb, 6, ed[1], n, f, data, box, lim))
            return 1;
    double change = 0.0;
    for (int g : {4, 8}) {
        if (nux_srf_box_pwr_2(srf, ua, va, ub, vb, g, n, f, data, box, &change, lim))
            return 1;
        // Settled once a grid moves no bound by more than e/2. For e = 0.01, a change of 0.004
        // widens by 0.004, while a change of 0.0002 widens by the floor of 0.001.
        if (change <= 0.5 * e) {
            srfbox_widen(box, n, std::fmax(change, 0.1 * e));
            return 0;
        }
    }
    // The bounds were still moving on the finest grid, so the margin is doubled: a change of 0.02
    // widens by 0.04.
    srfbox_widen(box, n, 2.0 * change);
    return 0;
}

int nux_srf_box_gen(NUX_SURFACE *srf, int mode, nux_mmbox *box)
{
    if (!srf || !box || !srf->node0 || !srf->noden)
        return 0;
    const double *uend = srf->noden->u, *vend = srf->noden->v;
    // A non-zero mode boxes the cursor's bispan alone, and mode 0 walks every bispan from node0.
    NUX_SNODE *row = mode ? (srf->node ? srf->node : srf->node0) : srf->node0;
    bool first = true;
    while (row) {
        // The next node of the row with another v knot.
        NUX_SNODE *vn = row->vnext;
        // Nodes of a multiple knot share the knot's storage, so comparing addresses steps over
        // empty spans.
        while (vn && vn->v == row->v)
            vn = vn->vnext;
        if (!vn)
            break;
        for (NUX_SNODE *nd = row; nd;) {
            NUX_SNODE *un = nd->unext;
            while (un && un->u == nd->u)
                un = un->unext;
            if (!un)
                break;
            srfbox_join_bispan(srf, *nd->u, *un->u, *row->v, *vn->v, box, first);
            first = false;
            // Nodes beyond noden carry control points but start no bispan, so the walk stops at
            // the domain's end knot.
            if (mode || un->u == uend)
                break;
            nd = un;
        }
        if (mode || vn->v == vend)
            break;
        row = vn;
    }
    return 0;
}

int nux_srf_box_prc(NUX_SURFACE *srf, int mode, nux_mmbox *box)
{
    NUX_PRC_SRF *rec = srf ? nux_srf_get_prc(srf) : nullptr;
    if (rec && rec->ops && rec->ops->box)
        return rec->ops->box(srf, mode, box);
    return nux_srf_box_gen(srf, mode, box);
}

// Fits a slab around the patch: oblique axes along the central tangents, extents along them, a
// thickness along the normal, and a bound on how far normals turn. Returns 2 when the surface is
// missing or the central tangents vanish or are parallel, otherwise 0, unless the surface's own
// hook decides.
int nux_cake_prc_Bez(NUX_SURFACE *srf, NUX_CAKE *cake)
{
    if (!srf || !cake || !srf->node0 || !srf->noden)
        return 2;
    NUX_PRC_SRF *rec = nux_srf_get_prc(srf);
    if (rec && rec->ops && rec->ops->cake)
        return rec->ops->cake(srf, cake);
    const double t = NUX_tol_dist * 0.001;
    const double u0 = *srf->node0->u, u1 = *srf->noden->u, v0 = *srf->node0->v, v1 = *srf->noden->v;
    double P[4], Su[4], Sv[4];
    nux_eval_srf_1(0.5 * (u0 + u1), 0.5 * (v0 + v1), srf, P, Su, Sv);
    const double lu = std::sqrt(srfbox_dot(Su, Su)), lv = std::sqrt(srfbox_dot(Sv, Sv));
    if (lu < t || lv < t)
        return 2;
    double au[3], av[3], N[3];
    for (int k = 0; k < 3; ++k) {
        cake->O[k] = P[k];
        au[k] = Su[k] / lu;
        av[k] = Sv[k] / lv;
    }
    srfbox_cross(au, av, N);
    // au and av are unit vectors, so this length is the sine of the angle between them.
    const double ln = std::sqrt(srfbox_dot(N, N));
    if (ln < t)
        return 2;
    for (int k = 0; k < 3; ++k)
        N[k] /= ln;
    double du[3], dv[3];
    srfbox_cross(N, au, dv);
    srfbox_cross(N, av, du);
    // Scaling makes dv.av = du.au = 1, while dv.au = du.av = 0 already holds. With au = (1,0,0)
    // and av = (0.6,0.8,0): dv = (0,1.25,0) and du = (1,-0.75,0), so the offset (1.6,0.8,0) has
    // coordinates 1 and 1.
    const double sv = srfbox_dot(dv, av), su = srfbox_dot(du, au);
    for (int k = 0; k < 3; ++k) {
        dv[k] /= sv;
        du[k] /= su;
    }
    // Oblique extents, with a margin from the patch's size.
    double m = 0.0;
    if (nux_mmbox *b = nux_box(srf))
        for (int k = 0; k < srf->dim && k < 3; ++k)
            m = std::fmax(m, b->max[k] - b->min[k]);
    // A tenth of the longest box side is accuracy enough for the extents: a patch 50 long gives e
    // = 5 and a margin of at least 0.5.
    const double e = std::fmax(NUX_tol_dist, 0.1 * m);
    // The frame refers to cake->O itself, so O must stay at the central point until the sampling
    // is finished.
    NUX_SRF_SAMPLE_DATA frame{cake->O, au, av, N, du, dv};
    nux_mmbox *ob = nux_bld_mmbox(3);
    nux_srf_sub_boxf(srf, u0, v0, u1, v1, 3, nux_eval_srf_cake, &frame, e, ob, nullptr);
    // Normals within 30 degrees of the central one.
    NUX_SRF_SAMPLE_DATA ref{N, nullptr, nullptr, nullptr, nullptr, nullptr};
    // The cosine has only its minimum checked and the squared sine only its maximum, against cos
    // 30 and sin^2 30. The zeros in the limit arrays are never compared.
    const int cmin[2] = {1, 0}, cmax[2] = {0, 1};
    const double lmin[2] = {0.8660254037844386, 0.0}, lmax[2] = {0.0, 0.25};
    NUX_SRF_BOX_LIM lim{cmin, cmax, lmin, lmax};
    nux_mmbox *nb = nux_bld_mmbox(2);
    const int wide = nux_srf_sub_boxf(srf, u0, v0, u1, v1, 2, nux_eval_srf_ang, &ref, 0.001, nb, &lim);
    for (int k = 0; k < 3; ++k) {
        // O moves to the low corner along both tangents but to mid-thickness along N. Ranges of -2
        // to 3 along au and -0.1 to 0.3 along N shift it by -2 and 0.1, with ext_t = 5 and
        // half_thick = 0.2.
        cake->O[k] += ob->min[0] * au[k] + ob->min[1] * av[k] + 0.5 * (ob->min[2] + ob->max[2]) * N[k];
        cake->t[k] = au[k];
        cake->u[k] = av[k];
        cake->p[k] = N[k];
    }
    cake->ext_t = ob->max[0] - ob->min[0];
    cake->ext_u = ob->max[1] - ob->min[1];
    cake->half_thick = 0.5 * (ob->max[2] - ob->min[2]);
    // The largest squared sine including its margin, or 1 when the sampling stopped early at a
    // limit and nb is incomplete.
    cake->nbound = wide ? 1.0 : nb->max[1];
    nux_db_mmbox(&ob, 3);
    nux_db_mmbox(&nb, 2);
    return 0;
}

} // extern "C"
