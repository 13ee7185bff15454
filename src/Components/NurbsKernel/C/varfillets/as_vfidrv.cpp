// The variable fillet's driver: end sections, optional extensions past the
// edges of the side faces, densification, the fit, the rails and the trim;
// and its entry for two whole surfaces.
#include "NurbsKernel/C/varfillets/as_vfi.h"

#include <cmath>

#include "NurbsKernel/C/curves/nux_crvops.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/curves/nux_flags.h"
#include "NurbsKernel/C/curves/nux_knot.h"
#include "NurbsKernel/C/curves/nux_line.h"
#include "NurbsKernel/C/nearest/nux_rma.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/objects/nux_vec.h"
#include "NurbsKernel/C/ssx/nux_ssxdrv.h"
#include "NurbsKernel/C/ssx/nux_ssxrec.h"
#include "NurbsKernel/C/surfaces/nux_srfana.h"
#include "NurbsKernel/C/surfaces/nux_srfparam.h"

namespace {

// Links the lone record x after a.
void vfidrv_link_after(as_vfi_xse *a, as_vfi_xse *x)
{
    // a->next is still read two steps on, so it is overwritten last. In a ring of one, a and x end
    // up pointing at each other.
    x->next = a->next;
    x->prev = a;
    a->next->prev = x;
    a->next = x;
}

bool vfidrv_same(const as_vfi_xse *a, const as_vfi_xse *b, double t)
{
    return nux_v_dist(a->pnt1, b->pnt1, 3) <= t && nux_v_dist(a->pnt2, b->pnt2, 3) <= t &&
           nux_v_dist(a->ctr, b->ctr, 3) <= t;
}

int vfidrv_spans(as_vfi_ve *head)
{
    int n = 0;
    as_vfi_ve *v = head;
    do {
        n += nux_n_sp_in_crv(v->crv);
        v = v->next;
    } while (v != head);
    return n;
}

int vfidrv_count(as_vfi_xse *head)
{
    int n = 0;
    as_vfi_xse *x = head;
    do {
        ++n;
        x = x->next;
    } while (x != head);
    return n;
}

// A plane touching the side at its contact, reaching x ahead along the
// contact's travel and x to either side; (u*, v*) of the contact on it.
NUX_SURFACE *vfidrv_tan_plane(void *obj, int sel, const double *uv, const double *g, double x, double *pv)
{
    double P[3], Su[3], Sv[3], N[3], Nu[3], Nv[3];
    if (as_obj_nrm_eval(obj, sel, uv[0], uv[1], P, Su, Sv, N, Nu, Nv) < 0)
        return nullptr;
    NUX_FACE *f;
    NUX_SURFACE *s;
    as_vfi_obj_get_fsrf(obj, sel, &f, &s);
    double Q[4], Qu[4], Qv[4], M[3], q[3], o[3], t[3];
    if (nux_eval2_1normal(uv[0], uv[1], s, 0, Q, Qu, Qv, M) < 0)
        return nullptr;
    nux_V_aApbB(g[0], Qu, g[1], Qv, t, 3);
    if (!nux_V_unit_eps(t, q, 3, NUX_tol_mach10) || !nux_V_unit_eps(nux_V_AxB(M, q, t), o, 3, NUX_tol_mach10))
        return nullptr;
    // K, K1 and K2 are three corners, so the contact lies midway along the plane's starting edge.
    // With x = 6 the plane runs 6 ahead and spans 12 across.
    double K[3], K1[3], K2[3];
    nux_V_AmbB(P, x, o, K, 3);
    nux_V_ApbB(K, x, q, K1, 3);
    nux_V_ApbB(P, x, o, K2, 3);
    NUX_SURFACE *pl = nux_srf_pln(K, K1, K2);
    if (!pl)
        return nullptr;
    double puv[2], X[3], PN[3];
    if (rma_clspt_srf(pl, P, 0, puv) < 0 || nux_eval2_0normal(puv[0], puv[1], pl, 0, X, PN) < 0) {
        nux_delete(&pl);
        return nullptr;
    }
    // The plane has to face the way the side does, because the new edge uses it with side 1.
    // Reversing v turns its normal, and the contact's v is mirrored to stay on the same point: a
    // fraction of 0.25 becomes 0.75.
    if (nux_v_dot(PN, N, 3) < 0.0) {
        double d[4];
        nux_domain(pl, d);
        const double sfr = (puv[1] - d[1]) / (d[3] - d[1]);
        nux_srf_rev_dir_v(pl);
        nux_domain(pl, d);
        puv[1] = (1.0 - sfr) * d[3] + sfr * d[1];
    }
    pv[0] = puv[0];
    pv[1] = puv[1];
    return pl;
}

// An added spine edge, with flags for the side objects that are planes made for it. Only those are
// freed with the edge; an object taken over from the neighbouring edge is still in use there.
struct vfidrv_ext {
    as_vfi_ve *ve = nullptr;
    bool plane1 = false, plane2 = false;
};

void vfidrv_drop_ext(as_vfi_ve **head, vfidrv_ext &e)
{
    if (!e.ve)
        return;
    void *p1 = e.plane1 ? e.ve->obj1 : nullptr, *p2 = e.plane2 ? e.ve->obj2 : nullptr;
    as_vfi_db_ve(head, &e.ve, 0);
    if (p1)
        nux_delete(&p1);
    if (p2)
        nux_delete(&p2);
    e = vfidrv_ext{};
}

// A straight spine piece beyond one end, with tangent planes on the sides
// whose contacts reach the edge there; linked after the ring's last.
vfidrv_ext vfidrv_extend(as_vfi_ve *head, NUX_CURVE *law, const as_vfi_xse *X, int n1, int n2, int end)
{
    vfidrv_ext e;
    double r, dr, t0, t1;
    if (as_vfi_get_r(X->u, law, &r, &dr) < 0 || as_vfi_get_ve_range(head, 1, &t0, &t1) != 0)
        return e;
    as_vfi_ve *ev = end ? head->prev : head;
    double P[3], T[3];
    const int st = end ? nux_evalb1_1(t1, ev->crv, P, T) : nux_eval1_1(t0, ev->crv, P, T);
    const double tl = nux_v_len(T, 3);
    if (st < 0 || tl < NUX_tol_mach10)
        return e;
    // L is a parameter length: divided by the spine's speed, it gives a piece 2.5 radii long. For
    // r = 2 and speed 4, L is 1.25 and the piece is 5 long, within the 6 that the planes reach.
    const double L = 2.5 * r / tl;
    double A[3], B[3];
    if (end) {
        nux_V_copy(P, A, 3);
        nux_V_ApbB(P, L, T, B, 3);
    } else {
        nux_V_AmbB(P, L, T, A, 3);
        nux_V_copy(P, B, 3);
    }
    const double a = end ? t1 : t0 - L, b = end ? t1 + L : t0;
    void *obj[2] = {nullptr, nullptr};
    NUX_CURVE *pc[2] = {nullptr, nullptr};
    for (int s = 0; s < 2; ++s) {
        if (!(s == 0 ? n1 : n2))
            continue;
        const double *rate = s == 0 ? X->duv1 : X->duv2;
        // At the start the rates point into the fillet, so they are negated to send the plane
        // outwards.
        const double g[2] = {end ? rate[0] : -rate[0], end ? rate[1] : -rate[1]};
        double pv[2];
        NUX_SURFACE *pl = vfidrv_tan_plane(s == 0 ? X->obj1 : X->obj2, s == 0 ? X->side1 : X->side2,
                                          s == 0 ? X->uv1 : X->uv2, g, 3.0 * r, pv);
        if (!pl)
            continue;
        double d[4];
        nux_domain(pl, d);
        // The contact sits at u = d[0]. Before the start the spine parameter rises towards the
        // contact, so there the line runs from the plane's far edge back to it.
        const double U0[2] = {end ? d[0] : d[2], pv[1]}, U1[2] = {end ? d[2] : d[0], pv[1]};
        obj[s] = pl;
        pc[s] = nux_crv_line_t2pt(a, b, U0, U1, 2);
    }
    if (!obj[0] && !obj[1])
        return e;
    NUX_CURVE *line = nux_crv_line_t2pt(a, b, A, B, 3);
    if (!line) {
        for (int s = 0; s < 2; ++s) {
            if (obj[s])
                nux_delete(&obj[s]);
            if (pc[s])
                nux_delete(&pc[s]);
        }
        return e;
    }
    e.plane1 = obj[0] != nullptr;
    e.plane2 = obj[1] != nullptr;
    auto keep = [&](NUX_CURVE *c) { return c ? static_cast<NUX_CURVE *>(nux_copy(c)) : nullptr; };
    // In a ring, the place after the last edge is also the place before the first, so this call
    // serves both ends; for the start the driver then takes the new edge as the spine's head.
    e.ve = as_vfi_ve_bld(head->prev, e.plane1 ? obj[0] : ev->obj1, e.plane2 ? obj[1] : ev->obj2,
                         e.plane1 ? 1 : ev->side1, e.plane2 ? 1 : ev->side2, line,
                         e.plane1 ? pc[0] : keep(ev->uv1_crv), e.plane2 ? pc[1] : keep(ev->uv2_crv));
    return e;
}

} // namespace

extern "C" {

// Returns 0, -1 when the input or an end section fails, and -2 when no surface comes out. A
// nonzero mode asks for an extension at that end, and mode 2 also allows a further search for an
// end section.
int as_vfi(as_vfi_ve *ring, NUX_CURVE *law, int start_mode, int end_mode, int method, double tol, double atol,
           double spare, void **fillet, as_vfi_rail_rec **rails1, as_vfi_rail_rec **rails2)
{
    *fillet = nullptr;
    *rails1 = *rails2 = nullptr;
    if (!ring || !law)
        return -1;
    double lo[1] = {0.0}, hi[1] = {0.0};
    // The law is a curve in one dimension, so its box holds the smallest and largest radius. The
    // working tolerance is held to a tenth of their mean, though not below NUX_tol_dist: radii
    // from 0.02 to 0.06 turn a tol of 0.01 into 0.004.
    nux_box(law);
    nux_box_get(law, lo, hi);
    double t = tol;
    const double mean = (hi[0] + lo[0]) / 2.0 / 10.0;
    if (mean < t)
        t = std::fmax(mean, NUX_tol_dist);
    const int spans0 = vfidrv_spans(ring);
    double u;
    int s1, s2, e1, e2, ok;
    as_vfi_xse *S0 = as_vfi_end_xse(ring, law, nullptr, 0, 1.0, 0, t, &u, &s1, &s2, &ok);
    if (!S0)
        return -1;
    as_vfi_xse *E0 = as_vfi_end_xse(ring, law, S0, 0, 1.0, 1, t, &u, &e1, &e2, &ok);
    if (!E0) {
        as_vfi_db_xse(nullptr, &S0);
        return -1;
    }
    // S0 and E0 keep marking the fillet's own two ends. More sections may be linked outside them,
    // and the fit cuts its surface at these two.
    vfidrv_link_after(S0, E0);
    as_vfi_xse *head = S0;
    const bool closed = vfidrv_same(S0, E0, t);
    if (!closed && (start_mode == 2 || end_mode == 2)) {
        double Cs[3], Ce[3], D[3];
        nux_set_pt_soe_crv(ring->crv, 0, Cs);
        nux_set_pt_soe_crv(ring->prev->crv, 1, Ce);
        nux_V_AmB(Ce, Cs, D, 3);
        // The further search is skipped when the spine nearly returns to its start. With a largest
        // radius of 3, a gap above 6 between the spine's ends is enough, or the last end must lie
        // ahead of the first along its travel.
        if (2.0 * hi[0] < nux_v_len(D, 3) || nux_v_dot(D, S0->tan1, 3) > NUX_tol_dist) {
            int n1, n2;
            if (!s1 && !s2) {
                if (as_vfi_xse *x = as_vfi_end_xse(ring, law, head, 1, 1.0, 0, t, &u, &n1, &n2, &ok)) {
                    // Linked behind the last section and then made the head, x becomes the first;
                    // the end section below leaves the head alone and so becomes the last.
                    vfidrv_link_after(head->prev, x);
                    head = x;
                    s1 = n1, s2 = n2;
                }
            }
            if (!e1 && !e2) {
                if (as_vfi_xse *x = as_vfi_end_xse(ring, law, head, 1, 1.0, 1, t, &u, &n1, &n2, &ok)) {
                    vfidrv_link_after(head->prev, x);
                    e1 = n1, e2 = n2;
                }
            }
        }
    }
    as_vfi_ve *spine = ring, *keep_head = ring;
    vfidrv_ext V, W;
    bool extended = false;
    if (start_mode && !closed) {
        V = vfidrv_extend(spine, law, head, s1, s2, 0);
        if (V.ve) {
            int n1, n2;
            if (as_vfi_xse *x = as_vfi_end_xse(V.ve, law, head, 0, 1.0, 0, t, &u, &n1, &n2, &ok)) {
                spine = V.ve;
                vfidrv_link_after(head->prev, x);
                head = x;
                extended = true;
            } else {
                vfidrv_drop_ext(&keep_head, V);
            }
        }
    }
    if (end_mode && !closed) {
        W = vfidrv_extend(spine, law, head->prev, e1, e2, 1);
        if (W.ve) {
            int n1, n2;
            if (as_vfi_xse *x = as_vfi_end_xse(spine, law, head, 0, 1.0, 1, t, &u, &n1, &n2, &ok)) {
                vfidrv_link_after(head->prev, x);
                extended = true;
            } else {
                vfidrv_drop_ext(&keep_head, W);
            }
        }
    }
    const int spans = vfidrv_spans(spine);
    int count = vfidrv_count(head);
    // A nonzero method asks for a light spread of sections, capped at 10 (14 spans give 10) and
    // skipped when the spine had one span before extension. Method 0 goes on to skinning, which
    // adds no sections, so it asks for 5 times the span count and then a second pass.
    if (method != 0) {
        const int d = spans < 10 ? spans : 10;
        if (spans0 != 1 && d > 1)
            as_vfi_xse_densify(spine, law, &count, head, 1, t, d);
    } else {
        const int d = 5 * spans;
        if (d > 1)
            as_vfi_xse_densify(spine, law, &count, head, 1, t, d);
        as_vfi_xse_densify(spine, law, &count, head, 2, t, 5);
    }
    int st = 0;
    count = vfidrv_count(head);
    NUX_SURFACE *srf = as_vfi_fit_srf(spine, law, count, method, head, S0, E0, t, atol, spare, &st);
    // The fit measures against the planes, so the added edges live until here. They go before the
    // rails, which are built on the ring the caller passed in.
    vfidrv_drop_ext(&keep_head, V);
    vfidrv_drop_ext(&keep_head, W);
    as_vfi_db_xse_loop(&head);
    if (!srf)
        return -2;
    *rails1 = as_vfi_rail(0, srf, ring, t, &st);
    *rails2 = as_vfi_rail(1, srf, ring, t, &st);
    *fillet = srf;
    // An extended surface runs past the side faces, so it is trimmed by the rails. If no face
    // results, the whole surface stays as the fillet and the result is still 0.
    if (extended) {
        if (NUX_FACE *f = as_vfi_trim(srf, *rails1, *rails2, t, &st))
            *fillet = f;
    }
    return 0;
}

// Builds a one-edge ring from the first segment of the intersection and runs as_vfi on it. The
// start is passed as mode 0, so only the far end can be extended. A result of -3 means no usable
// intersection.
int as_vfi_srf_srf(NUX_SURFACE *srf1, int sel1, NUX_SURFACE *srf2, int sel2, double r0, double r1, int end_mode,
                   int method, double tol, double atol, double spare, void **fillet, as_vfi_rail_rec **rails1,
                   as_vfi_rail_rec **rails2)
{
    *fillet = nullptr;
    *rails1 = *rails2 = nullptr;
    NUX_XSS_HEADER *h = nux_bld_xss_Hsegs(srf1, srf2, tol, tol, nullptr, nullptr, nullptr);
    if (!h)
        return -3;
    int st = 0;
    nux_xss_3cvs(h, 0, &st);
    NUX_CSEG *cs = h->cseg0;
    auto as_crv = [](void *c) -> NUX_CURVE * {
        void *k = c ? nux_copy(c) : nullptr;
        if (k && nux_id_object(k) == NUX_SPLINE_ID)
            return nux_crv_bs(static_cast<NUX_SPLINE *>(k));
        return static_cast<NUX_CURVE *>(k);
    };
    NUX_CURVE *crv = cs ? as_crv(cs->crv) : nullptr;
    double d[2];
    if (!crv || nux_domain(crv, d) != 0) {
        if (crv)
            nux_delete(&crv);
        nux_db_Hsegs_contents(h);
        nux_delete(&h);
        return -3;
    }
    as_vfi_ve *ve = as_vfi_ve_bld(nullptr, srf1, srf2, sel1, sel2, crv, as_crv(cs->pcrvA), as_crv(cs->pcrvB));
    // A constant law is a line between equal values.
    NUX_CURVE *law = nux_crv_bs(nux_bs_line_t2pt(d[0], d[1], &r0, &r1, 1));
    const int res = as_vfi(ve, law, 0, end_mode, method, tol, atol, spare, fillet, rails1, rails2);
    nux_delete(&law);
    as_vfi_db_ve_loop(&ve, 0);
    nux_db_Hsegs_contents(h);
    nux_delete(&h);
    return res;
}

} // extern "C"
