// Compatibility of a rectangular grid of surfaces: ends, degrees, rational
// form, domains, knots, weights, shared edges and derivative lengths.
#include "NurbsKernel/C/surfaces/nux_srfgrid.h"

#include <cmath>

#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/surfaces/nux_srfclass.h"
#include "NurbsKernel/C/surfaces/nux_srfeval.h"
#include "NurbsKernel/C/surfaces/nux_srfflag.h"
#include "NurbsKernel/C/surfaces/nux_srfknot.h"
#include "NurbsKernel/C/surfaces/nux_srfparam.h"
#include "NurbsKernel/C/surfaces/nux_srftwo.h"

namespace {

// Domain limits copied by value, index 0 the start and 1 the end; a copy goes stale once the
// surface is reparametrised, so the steps read it afresh.
struct SrfgridDom {
    double u[2], v[2];
};

SrfgridDom srfgrid_dom(const NUX_SURFACE *s)
{
    SrfgridDom d;
    nux_dom_def_srf(s, d.u, d.v);
    return d;
}

// Control point (i, j) counted from node0.
NUX_SNODE *srfgrid_cp(NUX_SURFACE *s, int i, int j)
{
    NUX_SNODE *n = s->node0;
    for (; n && i > 0; --i)
        n = n->unext;
    for (; n && j > 0; --j)
        n = n->vnext;
    return n;
}

// Either flag makes the whole surface rational, and the sign only tells the storage: -1 means
// homogeneous coordinates.
bool srfgrid_rational(const NUX_SURFACE *s)
{
    return s->ratu != 0 || s->ratv != 0;
}

// Raises one direction of the grid's surface to degree m; false on a
// failed raise.
bool srfgrid_raise(NUX_SURFACE *s, int dir, int m)
{
    // The raised result is transferred into s and its shell deleted, so the pointers held by the
    // grid stay valid. A direction already at degree m or above is left alone.
    while ((dir ? s->mv : s->mu) < m) {
        NUX_SURFACE *r = dir ? nux_srf_deg_up_v(s) : nux_srf_deg_up_u(s);
        if (!r)
            return false;
        nux_srf_transfer(s, r);
        nux_delete(&r);
    }
    return true;
}

// Multiplies every weight of a rational surface by t (a homogeneous one
// scales its coordinates too, so the shape stays).
void srfgrid_scale_weights(NUX_SURFACE *s, double t)
{
    // Homogeneous (2, 4, 6, 2) times 0.5 gives (1, 2, 3, 1), still the point (1, 2, 3). In the
    // other form the coordinates are stored undivided by nothing but themselves, so only index d,
    // the weight, is scaled.
    const bool hom = s->ratu == -1 || s->ratv == -1;
    const int d = s->dim;
    for (int j = 0; j < s->nv + s->mv; ++j)
        for (int i = 0; i < s->nu + s->mu; ++i) {
            NUX_SNODE *n = srfgrid_cp(s, i, j);
            if (!n || !n->Pw)
                continue;
            for (int k = hom ? 0 : d; k <= d; ++k)
                n->Pw[k] *= t;
        }
    nux_srf_drop_derived(s);
}

// The weight sits just after the dim coordinates, so this is meaningful only for a rational
// surface; a missing control point counts as weight 1.
double srfgrid_weight(NUX_SURFACE *s, int i, int j)
{
    NUX_SNODE *n = srfgrid_cp(s, i, j);
    return n && n->Pw ? n->Pw[s->dim] : 1.0;
}

double srfgrid_len(const double *a)
{
    return std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
}

// One step; returns the status.
int srfgrid_step(NUX_SURFACE ***S, int count, int n, int step)
{
    // In S[k][j], j advances along u and k along v. Later steps build on earlier ones: knots are
    // matched on common domains and degrees, and edges are averaged point by point on equal nets.
    switch (step) {
    case 1:
        for (int k = 0; k < n; ++k)
            for (int j = 0; j < count; ++j) {
                SrfgridDom d = srfgrid_dom(S[k][j]);
                nux_srf_knmeu(d.u[0], d.u[1], S[k][j]);
                nux_srf_knmev(d.v[0], d.v[1], S[k][j]);
            }
        return 0;
    // The target is the highest degree found in each direction separately: degrees (3, 1) and (2,
    // 2) give (3, 2), so each surface is raised in one direction.
    case 2: {
        int mu = 0, mv = 0;
        bool same = true;
        for (int k = 0; k < n; ++k)
            for (int j = 0; j < count; ++j) {
                mu = S[k][j]->mu > mu ? S[k][j]->mu : mu;
                mv = S[k][j]->mv > mv ? S[k][j]->mv : mv;
            }
        for (int k = 0; k < n; ++k)
            for (int j = 0; j < count; ++j)
                same = same && S[k][j]->mu == mu && S[k][j]->mv == mv;
        if (same)
            return 0;
        // Checked before any raise, so status 201 leaves the grid as it was, whereas 202 and 203
        // can leave some surfaces already raised.
        if (mu >= 32 || mv >= 32)
            return 201;
        for (int k = 0; k < n; ++k)
            for (int j = 0; j < count; ++j) {
                if (!srfgrid_raise(S[k][j], 0, mu))
                    return 202;
                if (!srfgrid_raise(S[k][j], 1, mv))
                    return 203;
            }
        return 0;
    }
    case 3: {
        // Comparing with the first surface is enough to detect a mixture; a grid that is uniformly
        // rational or uniformly non-rational is not touched.
        const bool r0 = srfgrid_rational(S[0][0]);
        bool mixed = false;
        for (int k = 0; k < n; ++k)
            for (int j = 0; j < count; ++j)
                mixed = mixed || srfgrid_rational(S[k][j]) != r0;
        if (!mixed)
            return 0;
        for (int k = 0; k < n; ++k)
            for (int j = 0; j < count; ++j) {
                nux_srf_to_rat(S[k][j]);
                nux_srf_drop_derived(S[k][j]);
            }
        return 0;
    }
    case 4:
        // Each column gets one u domain of average length. Domains [0, 2] and [0, 4] become [0,
        // 3]; if the next column holds [5, 6] and [7, 10], its average length 2 makes it [3, 5].
        for (int j = 0; j < count; ++j) {
            double s = 0.0, L = 0.0;
            for (int k = 0; k < n; ++k) {
                SrfgridDom d = srfgrid_dom(S[k][j]);
                s += d.u[0];
                L += d.u[1] - d.u[0];
            }
            s /= n;
            L /= n;
            // The averaged start counts only for the first column. Later ones begin where the
            // previous column, already rewritten, now ends, so the domains adjoin without gaps.
            if (j > 0)
                s = srfgrid_dom(S[0][j - 1]).u[1];
            for (int k = 0; k < n; ++k)
                nux_srf_chv_lnu(S[k][j], s, s + L);
        }
        return 0;
    case 5:
        // The same scheme along v: a row shares one v domain, and each row starts at the end of
        // the row before it.
        for (int k = 0; k < n; ++k) {
            double s = 0.0, L = 0.0;
            for (int j = 0; j < count; ++j) {
                SrfgridDom d = srfgrid_dom(S[k][j]);
                s += d.v[0];
                L += d.v[1] - d.v[0];
            }
            s /= count;
            L /= count;
            if (k > 0)
                s = srfgrid_dom(S[k - 1][0]).v[1];
            for (int j = 0; j < count; ++j)
                nux_srf_chv_lnv(S[k][j], s, s + L);
        }
        return 0;
    case 6:
        // S[0][j] is the hub of its column: the other surfaces are paired with it in both argument
        // orders and never with each other. Knots are matched by value within the tolerance, which
        // presumes the common u domain of step 4.
        for (int j = 0; j < count; ++j) {
            for (int k = 1; k < n; ++k)
                nux_refine_srf_u(S[k][j], S[0][j], NUX_tol_knot);
            for (int k = 1; k < n; ++k)
                nux_refine_srf_u(S[0][j], S[k][j], NUX_tol_knot);
        }
        return 0;
    case 7:
        // Here the hub is the first surface of each row, and the common v domain of step 5 is
        // presumed.
        for (int k = 0; k < n; ++k) {
            for (int j = 1; j < count; ++j)
                nux_refine_srf_v(S[k][j], S[k][0], NUX_tol_knot);
            for (int j = 1; j < count; ++j)
                nux_refine_srf_v(S[k][0], S[k][j], NUX_tol_knot);
        }
        return 0;
    case 8: {
        if (!srfgrid_rational(S[0][0]))
            return 0;
        for (int k = 0; k < n; ++k)
            for (int j = 0; j < count; ++j) {
                NUX_SURFACE *s = S[k][j];
                if (!srfgrid_rational(s))
                    return 801;
                // t is the factor that brings the surface's weights to those of a neighbour
                // handled earlier in this loop: the left one, or the one below for the first
                // column. The very first surface is only flipped in sign when its corner weight is
                // negative.
                double t = 1.0;
                if (k == 0 && j == 0) {
                    if (srfgrid_weight(s, 0, 0) < 0.0)
                        t = -1.0;
                } else if (j > 0) {
                    NUX_SURFACE *l = S[k][j - 1];
                    const int cnt = l->nv + l->mv, last = l->nu + l->mu - 1;
                    double sum = 0.0;
                    for (int r = 0; r < cnt; ++r)
                        sum += srfgrid_weight(l, last, r) / srfgrid_weight(s, 0, r);
                    // The mean ratio along the shared edge: neighbour weights 2, 2, 4 against 1,
                    // 1, 2 give 6 / 3 = 2, an exact match. Unequal ratios match only on average,
                    // and step 9 evens out the rest.
                    t = sum / cnt;
                } else {
                    NUX_SURFACE *b = S[k - 1][j];
                    const int cnt = b->nu + b->mu, last = b->nv + b->mv - 1;
                    double sum = 0.0;
                    for (int c = 0; c < cnt; ++c)
                        sum += srfgrid_weight(b, c, last) / srfgrid_weight(s, c, 0);
                    t = sum / cnt;
                }
                if (t != 1.0)
                    srfgrid_scale_weights(s, t);
            }
        return 0;
    }
    case 9: {
        // The weight is averaged along with the coordinates, and the component count of the first
        // surface is applied to the whole grid.
        const int c = S[0][0]->dim + (srfgrid_rational(S[0][0]) ? 1 : 0);
        auto average = [c](NUX_SNODE *a, NUX_SNODE *b) {
            if (!a || !b || !a->Pw || !b->Pw)
                return;
            for (int q = 0; q < c; ++q)
                a->Pw[q] = b->Pw[q] = 0.5 * (a->Pw[q] + b->Pw[q]);
        };
        // Doing all v joins before the u joins also closes corners where four surfaces meet:
        // values 1, 2 in one row and 3, 4 in the next become 2, 3 in both rows, then 2.5
        // everywhere.
        for (int k = 1; k < n; ++k)
            for (int j = 0; j < count; ++j) {
                NUX_SURFACE *a = S[k - 1][j], *b = S[k][j];
                const int la = a->nv + a->mv - 1;
                for (int i = 0; i < a->nu + a->mu && i < b->nu + b->mu; ++i)
                    average(srfgrid_cp(a, i, la), srfgrid_cp(b, i, 0));
                nux_srf_drop_derived(a);
                nux_srf_drop_derived(b);
            }
        for (int j = 1; j < count; ++j)
            for (int k = 0; k < n; ++k) {
                NUX_SURFACE *a = S[k][j - 1], *b = S[k][j];
                const int la = a->nu + a->mu - 1;
                for (int r = 0; r < a->nv + a->mv && r < b->nv + b->mv; ++r)
                    average(srfgrid_cp(a, la, r), srfgrid_cp(b, 0, r));
                nux_srf_drop_derived(a);
                nux_srf_drop_derived(b);
            }
        return 0;
    }
    case 10:
    case 11: {
        // Step 10 treats the joins along u, measured in the middle row; step 11 those along v,
        // measured in the middle column. Da and Db receive the derivative across the join at the
        // middle of the shared edge.
        const bool in_u = step == 10;
        const int joins = in_u ? count - 1 : n - 1;
        for (int q = 0; q < joins; ++q) {
            NUX_SURFACE *A = in_u ? S[n / 2][q] : S[q][count / 2];
            NUX_SURFACE *B = in_u ? S[n / 2][q + 1] : S[q + 1][count / 2];
            const SrfgridDom da = srfgrid_dom(A), db = srfgrid_dom(B);
            double P[3], Du[3], Dv[3], Da[3], Db[3];
            if (in_u) {
                nux_eval_srf_1(da.u[1], 0.5 * (da.v[0] + da.v[1]), A, P, Da, Dv);
                nux_eval_srf_1(db.u[0], 0.5 * (db.v[0] + db.v[1]), B, P, Db, Dv);
            } else {
                nux_eval_srf_1(0.5 * (da.u[0] + da.u[1]), da.v[1], A, P, Du, Da);
                nux_eval_srf_1(0.5 * (db.u[0] + db.u[1]), db.v[0], B, P, Du, Db);
            }
            const double la = srfgrid_len(Da), lb = srfgrid_len(Db);
            // Rejects vanishing derivatives and, through the second test, lengths whose ratio is
            // extreme either way, since the new domain would collapse or explode. Joins handled
            // before the failure keep their new domains.
            if (la < NUX_tol_mach || lb < NUX_tol_mach || (la * la + lb * lb) * NUX_tol_dist > la * lb)
                return in_u ? 1001 : 1101;
            const double e = in_u ? da.u[1] : da.v[1];
            const double L = in_u ? db.u[1] - db.u[0] : db.v[1] - db.v[0];
            // Stretching a domain divides the derivative by the same factor. With la = 2, lb = 6
            // and L = 1 the new length is 3, and B's derivative becomes 6 / 3 = 2, equal to A's.
            const double b = e + lb * L / la;
            // The whole column or row takes the same interval, so it keeps a common domain. The
            // next join reads this result as its A, which carries the adjustment onward through
            // the grid.
            if (in_u)
                for (int k = 0; k < n; ++k)
                    nux_srf_prm_ab(S[k][q + 1], 0, e, b);
            else
                for (int j = 0; j < count; ++j)
                    nux_srf_prm_ab(S[q + 1][j], 1, e, b);
        }
        return 0;
    }
    default:
        return 0;
    }
}

} // namespace

extern "C" {

void nux_srf_ary_compat(NUX_SURFACE ***S, int count, int n, int step, int *status)
{
    int dummy;
    if (!status)
        status = &dummy;
    *status = 0;
    if (!S || count < 1 || n < 1)
        return;
    // The steps dereference the surfaces unchecked, so the whole grid is tested first; an
    // incomplete one is left unchanged with status 0.
    for (int k = 0; k < n; ++k) {
        if (!S[k])
            return;
        for (int j = 0; j < count; ++j)
            if (!S[k][j] || !S[k][j]->node0)
                return;
    }
    if (step >= 1 && step <= 11) {
        *status = srfgrid_step(S, count, n, step);
        return;
    }
    // A negative step runs all steps from 1 up to its magnitude, capped at 11, and stops at the
    // first nonzero status: -3 runs 1, 2, 3 and -20 runs all eleven. Zero and values above 11 do
    // nothing.
    if (step < 0) {
        const int last = -step < 11 ? -step : 11;
        for (int s = 1; s <= last && *status == 0; ++s)
            *status = srfgrid_step(S, count, n, s);
    }
}

} // extern "C"
