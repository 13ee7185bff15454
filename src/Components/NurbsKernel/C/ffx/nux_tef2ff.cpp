// Small operations of the conversion of meeting points into face-face data.
#include "NurbsKernel/C/ffx/nux_tef2ff.h"

#include <cmath>
#include <map>

#include "NurbsKernel/C/curves/nux_crvops.h"
#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/ffx/nux_ffxd.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/objects/nux_vec.h"
#include "NurbsKernel/C/queries/nux_qpred.h"
#include "NurbsKernel/C/surfaces/nux_srfnorm.h"

// The start is tested before the end, so on a domain shorter than the tolerance band a parameter
// near both ends gives -1. The meeting-point dispatcher tests the result only against 0, so there
// a 2 counts as lying at a vertex.
int nux_at_V_edge(double t, void *crv)
{
    if (!crv)
        return 2;
    double d[2];
    // A curve object is measured by its default domain, other objects by nux_domain.
    const int ok = nux_id_object(crv) == NUX_CURVE_ID ? nux_dom_def_crv(static_cast<NUX_CURVE *>(crv), d)
                                                      : nux_domain(crv, d);
    if (ok != 0)
        return 2;
    if (t <= d[0] + NUX_tol_knot)
        return -1;
    if (t >= d[1] - NUX_tol_knot)
        return 1;
    return 0;
}

// t must be a parameter of the curve picked here: the 3D edge when there is one, the pcurve
// otherwise.
int nux_at_V_tedge(double t, NUX_TEDGE *te)
{
    if (!te)
        return 2;
    void *E = nux_edge_of_te(te);
    return nux_at_V_edge(t, E ? E : te->pedge);
}

// For N1 = (1, 0, 0) and N2 = (0, 1, 0), D is (0, 0, 1); exchanging the normals reverses it. D
// must not share storage with N1 or N2, because the parallel case reads both again after D has
// been cleared.
int nux_set_dir_ffx(const double *N1, const double *N2, double *D)
{
    double c[3];
    const int r = nux_V_AxB_ok(N1, N2, c);
    D[0] = D[1] = D[2] = 0.0;
    if (r & 3)
        return 2;
    if (r == 4)
        return nux_v_dot(N1, N2, 3) > 0.0 ? 1 : -1;
    const double l = nux_v_len(c, 3);
    for (int i = 0; i < 3; ++i)
        D[i] = c[i] / l;
    return 0;
}

int nux_set_pdir_ffx(int rev, const double *V, const double *Su, const double *Sv, double *out, int *err)
{
    *err = 0;
    // These are the terms of the normal equations a du + c dv = p and c du + b dv = q, with G as
    // their determinant.
    const double a = nux_v_dot(Su, Su, 3), b = nux_v_dot(Sv, Sv, 3), c = nux_v_dot(Su, Sv, 3);
    const double p = nux_v_dot(V, Su, 3), q = nux_v_dot(V, Sv, 3);
    const double G = a * b - c * c;
    double du, dv;
    if (std::fabs(G) > NUX_tol_mach10) {
        // Least squares through the first fundamental form.
        const double x = b * p - c * q, y = a * q - c * p;
        // Only the direction matters, so the solution is divided by its length and not by G. With
        // Su = (2, 0, 0), Sv = (0, 1, 0), V = (1, 1, 0): x = 2, y = 4, giving about (0.447,
        // 0.894), whose image (0.894, 0.894, 0) is parallel to V.
        const double r = std::sqrt(x * x + y * y);
        if (r < NUX_tol_mach10)
            return 1;
        du = x / r;
        dv = y / r;
        // Leaving out the division by G also lost its sign, which is put back here.
        if (G < 0.0) {
            du = -du;
            dv = -dv;
        }
        // Rounding noise is cleared so that a direction along an isoparametric line has an exact
        // zero. A unit vector cannot have both components this small.
        if (std::fabs(du) < NUX_tol_mach10)
            du = 0.0;
        else if (std::fabs(dv) < NUX_tol_mach10)
            dv = 0.0;
    } else if (a < NUX_tol_mach10) {
        if (b < NUX_tol_mach10)
            return 2;
        // With Su vanishing only v can move the point, so the sign of q decides; q = 0 gives -1.
        du = 0.0;
        dv = q > 0.0 ? 1.0 : -1.0;
    } else {
        // Sv vanishes or is nearly parallel to Su, so u alone represents the direction.
        du = p > 0.0 ? 1.0 : -1.0;
        dv = 0.0;
    }
    out[0] = rev ? -du : du;
    out[1] = rev ? -dv : dv;
    return 0;
}

int nux_ffxh_vid_coincide(NUX_FFXDH *handle)
{
    if (!handle || !handle->fafbxd0)
        return 0;
    // Running mean per id; ids in ascending order so the walk is the same on
    // every run.
    struct Tef2ffMean {
        double P[3] = {0.0, 0.0, 0.0};
        int n = 0;
    };
    // Two passes are needed: writing a mean back while others are still being summed would feed
    // moved points into them.
    std::map<int, Tef2ffMean> means;
    // Both lists may be rings or end in null; each loop stops on either, and the head is visited
    // once.
    auto walk = [handle](auto &&visit) {
        NUX_FAFBXD *pair = handle->fafbxd0;
        do {
            NUX_FFXD *d = pair->ffxd0;
            if (d)
                do {
                    const int id = nux_ffxd_vid(d, 0);
                    // Ids of zero or below count as unset, and those data keep their points.
                    if (id > 0)
                        visit(id, d);
                    d = d->next;
                } while (d && d != pair->ffxd0);
            pair = pair->next;
        } while (pair && pair != handle->fafbxd0);
    };
    walk([&means](int id, NUX_FFXD *d) {
        Tef2ffMean &m = means[id];
        ++m.n;
        // Incremental mean: coordinates 1, 2, 6 give 1, then 1.5, then 3.
        for (int k = 0; k < 3; ++k)
            m.P[k] += (d->P1[k] - m.P[k]) / m.n;
    });
    walk([&means](int id, NUX_FFXD *d) {
        const Tef2ffMean &m = means[id];
        for (int k = 0; k < 3; ++k)
            d->P1[k] = m.P[k];
    });
    return (int)means.size();
}

namespace {

// Gives id to every point of the collection within NUX_tol_dist of P that
// has none yet.
void tef2ff_give_id(NUX_TEFXDH *h, const double *P, int id)
{
    if (!h || !h->tefxde0)
        return;
    NUX_TEFXDE *e = h->tefxde0;
    do {
        NUX_TEFXDP *p = e->tefxdp0;
        if (p)
            do {
                double d[3];
                for (int k = 0; k < 3; ++k)
                    d[k] = p->P[k] - P[k];
                // Points that already carry an id keep it, even when they lie within the
                // tolerance.
                if (p->i0 == 0 && nux_v_len(d, 3) <= NUX_tol_dist)
                    p->i0 = id;
                p = p->next;
            } while (p && p != e->tefxdp0);
        e = e->next;
    } while (e && e != h->tefxde0);
}

// q's datum on face ob whose run code before q is r; null when none.
NUX_TEFXD *tef2ff_datum_on(NUX_TEFXDP *q, void *ob, int r)
{
    NUX_TEFXD *x = q->tefxd0;
    if (x)
        do {
            if (x->ob == ob && x->ip1[0] == r)
                return x;
            x = x->next;
        } while (x && x != q->tefxd0);
    return nullptr;
}

// Shared state for emitting the two data of a piece; all pointers are borrowed from the caller.
struct Tef2ffEof {
    NUX_TEFXDH *A, *B;
    int *counter;
    NUX_FFXDH *handle;
    int flag;
    int *err;

    // One datum of the piece of te lying on x's face, at point p (end 0 at
    // its start, 1 at its end). False on a failed direction.
    bool emit(NUX_TEDGE *te, NUX_FACE *face, NUX_TEFXDP *p, NUX_TEFXD *x, int r, int end)
    {
        auto *ob = static_cast<NUX_FACE *>(x->ob);
        if (p->i0 == 0) {
            // The counter is raised before use, so 0 stays free to mean "no id".
            const int id = ++*counter;
            tef2ff_give_id(A, p->P, id);
            tef2ff_give_id(B, p->P, id);
            p->i0 = id;
        }
        double P[3], D[3] = {0, 0, 0}, duvA[2] = {0, 0}, duvB[2] = {0, 0}, T2[3] = {0, 0, 0}, Q2[3];
        // The 3D tangent from the piece's side of the point.
        if (nux_eval1_0tk(p->a, nux_edge_of_te(te), end ? -1 : 1, P, D, nullptr) < 0) {
            *err = 1;
            return false;
        }
        // The pcurve is evaluated from inside the same piece; revedge swaps the side because the
        // two curves then run in opposite directions.
        const int pside = end ? (te->revedge ? 1 : -1) : (te->revedge ? -1 : 1);
        if (nux_eval1_0tk(p->b, te->pedge, pside, Q2, T2, nullptr) < 0) {
            *err = 1;
            return false;
        }
        duvA[0] = T2[0];
        duvA[1] = T2[1];
        double S[3], Su[3], Sv[3], N[3];
        if (nux_eval_face_1_n(x->uv[0], x->uv[1], ob, S, Su, Sv, N) != 0 ||
            nux_set_pdir_ffx(ob->flipnorm == 0, D, Su, Sv, duvB, err) != 0) {
            *err = 1;
            return false;
        }
        // With revedge and flipnorm both 0 the piece's start gets -2 and its end +2; when they
        // differ the two are exchanged.
        int sense = te->revedge == face->flipnorm ? -2 : 2;
        if (end)
            sense = -sense;
        const int c0 = x->ip0[0];
        if (flag && (c0 < 0 || (c0 == 0 && te->revedge == 1)))
            sense = -sense;
        NUX_FFXD *d = nux_bld_ffxd(nullptr, nullptr, nullptr, p->P, D, sense, c0, p->R, x->uv, duvA, duvB,
                                   te->revedge, !ob->flipnorm, te, x->te, p->a, x->d, 1, r == 4 ? 1 : 0);
        nux_ffxd_set_vid(d, 0, p->i0);
        nux_ffxd_set_vid(d, 1, p->i0);
        // The datum was built as (edge's face, other face), so it is turned over before being
        // filed under the exchanged pair.
        if (flag) {
            nux_xff_rev_ffxd(d, face->flipnorm == 0);
            nux_ffxd_add(ob, face, d, handle);
        } else {
            nux_ffxd_add(face, ob, d, handle);
        }
        return true;
    }
};

} // namespace

// B may be null; then only A's points receive the shared ids. On failure, data filed before it
// stay in the handle.
NUX_FAFBXD *nux_tef_to_ff_eof(NUX_TEFXDH *A, NUX_TEFXDH *B, int *counter, NUX_FFXDH *handle, int flag, int *err)
{
    *err = 0;
    if (!A || !counter || !handle) {
        *err = 1;
        return nullptr;
    }
    Tef2ffEof w{A, B, counter, handle, flag, err};
    NUX_TEFXDE *e = A->tefxde0;
    if (e)
        do {
            NUX_TEDGE *te = e->te;
            NUX_FACE *face = te ? nux_face_of_te(te) : nullptr;
            NUX_TEFXDP *p = e->tefxdp0;
            // The ring runs in ascending t: the last point has no next one.
            if (face && p && nux_edge_of_te(te))
                while (p->next && p->next != e->tefxdp0) {
                    NUX_TEFXDP *q = p->next;
                    NUX_TEFXD *x = p->tefxd0;
                    if (x)
                        do {
                            const int r = x->ip1[1];
                            const bool runs = r == 3 || (r == 4 && flag == 0 && x->te && x->te->edge);
                            // A piece counts only if both ends agree: the run code after p must
                            // equal the one before q on the same face. Pieces whose first point is
                            // at a pole of the edge's face are skipped.
                            NUX_TEFXD *y = runs && !nux_q_srf_at_pole(static_cast<NUX_SURFACE *>(face->srf), p->R[0], p->R[1])
                                               ? tef2ff_datum_on(q, x->ob, r)
                                               : nullptr;
                            if (y && (!w.emit(te, face, p, x, r, 0) || !w.emit(te, face, q, y, r, 1)))
                                return nullptr;
                            x = x->next;
                        } while (x && x != p->tefxd0);
                    p = q;
                }
            e = e->next;
        } while (e && e != A->tefxde0);
    // This can be null with *err 0 when the handle holds no pair, so failure is told by *err.
    return handle->fafbxd0;
}
