// Overlap segments of the fillet pipeline: chain points on the base
// surfaces and the segments over them.
#include "NurbsKernel/C/ssxana/nux_ssxoseg.h"

#include "NurbsKernel/C/curves/nux_knot.h"
#include "NurbsKernel/C/curves/nux_spline.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/objects/nux_vec.h"
#include "NurbsKernel/C/surfaces/nux_srfeval.h"

#include <cstring>

namespace {

// Turns the point chain of a point segment into owned segment records on the base surfaces.
// nux_pseg_to_oseg drives the work: each source point becomes a one-point ring, the rings are
// spliced into one chain, a first segment is laid over it, and nux_xood_q_join tells where the
// tail segment must be split. Points and segments both live in circular doubly linked rings, so a
// helper that relinks them has to leave next and prev closed. The nux_db_ functions take the rings
// apart again, a segment releasing its points, splines and surface.
void ssxoseg_side(NUX_SURFACE *base, const NUX_XSS_PTDAT &in, NUX_XOOD_SIDE &out)
{
    std::memset(&out, 0, sizeof out);
    std::memcpy(out.pV, in.pV, sizeof out.pV);
    std::memcpy(out.dpV, in.dpV, sizeof out.dpV);
    out.sing = in.sing;
    out.udir = in.udir;
    out.vdir = in.vdir;
    out.pc_on_s = in.pc_on_s;
    out.lhs = in.lhs;
    out.rhs = in.rhs;
    if (!base)
        return;
    double S[4] = {}, Su[4] = {}, Sv[4] = {};
    if (nux_eval_srf_1(in.pV[0], in.pV[1], base, S, Su, Sv) < 0)
        return;
    out.node = base->node;
    std::memcpy(out.P, S, sizeof out.P);
    double d[3];
    for (int k = 0; k < 3; ++k)
        d[k] = in.dpV[0] * Su[k] + in.dpV[1] * Sv[k];
    // A direction too short to normalise leaves D at zero, so its dot product with any other
    // direction is 0 when nux_xood_q_join compares them.
    if (!nux_V_unit_eps(d, out.D, 3, NUX_tol_mach10))
        out.D[0] = out.D[1] = out.D[2] = 0.0;
}

NUX_XOOD *ssxoseg_new()
{
    auto *x = static_cast<NUX_XOOD *>(nux_al_mem(static_cast<int>(sizeof(NUX_XOOD))));
    std::memset(x, 0, sizeof *x);
    x->next = x->prev = x;
    return x;
}

void ssxoseg_free_xood(NUX_XOOD *x)
{
    void *p = x;
    nux_dal_mem(&p, static_cast<int>(sizeof(NUX_XOOD)));
}

} // namespace

extern "C" {

void nux_copy_xd_to_od(NUX_SURFACE *baseA, NUX_SURFACE *baseB, const NUX_XSSD *xssd, NUX_XOOD *xood, int tag)
{
    if (!xssd || !xood)
        return;
    xood->tag = tag;
    xood->V_id = xssd->V_id;
    xood->ss_tan = xssd->ss_tan;
    xood->s_e_i = xssd->s_e_i;
    std::memcpy(xood->V, xssd->V, sizeof xood->V);
    std::memcpy(xood->dV, xssd->dV, sizeof xood->dV);
    xood->spare = 0;
    ssxoseg_side(baseA, xssd->A, xood->A);
    ssxoseg_side(baseB, xssd->B, xood->B);
}

NUX_XOOD *nux_xssd_to_xood(NUX_SURFACE *baseA, NUX_SURFACE *baseB, const NUX_XSSD *xssd, int tag)
{
    if (!xssd)
        return nullptr;
    NUX_XOOD *x = ssxoseg_new();
    nux_copy_xd_to_od(baseA, baseB, xssd, x, tag);
    return x;
}

// Splices a whole ring, not just one point: with a, b in *ring and c, d behind xood the result
// runs a, b, c, d. xood must not already be part of *ring, and its links must be closed.
void nux_xood_insert(NUX_XOOD **ring, NUX_XOOD *xood)
{
    if (!ring || !xood)
        return;
    if (!*ring) {
        *ring = xood;
        return;
    }
    NUX_XOOD *head = *ring, *tail = head->prev, *last = xood->prev;
    tail->next = xood;
    xood->prev = tail;
    last->next = head;
    head->prev = last;
}

NUX_OSEG *nux_bld_xoo_seg(NUX_OSEG *ring, NUX_XOOD *first, NUX_XOOD *last, int lhsA, int rhsA, int lhsB, int rhsB,
                          NUX_SPLINE *bs1, NUX_SPLINE *bs2, NUX_SPLINE *bs3, NUX_SPLINE *bs4, NUX_SPLINE *bs5)
{
    auto *o = static_cast<NUX_OSEG *>(nux_al_mem(static_cast<int>(sizeof(NUX_OSEG))));
    std::memset(o, 0, sizeof *o);
    o->first = first;
    o->last = last;
    o->lhsA = lhsA;
    o->rhsA = rhsA;
    o->lhsB = lhsB;
    o->rhsB = rhsB;
    NUX_SPLINE *bs[5] = {bs1, bs2, bs3, bs4, bs5};
    std::memcpy(o->bs, bs, sizeof o->bs);
    if (!ring) {
        o->next = o->prev = o;
    } else {
        o->prev = ring->prev;
        o->next = ring;
        ring->prev->next = o;
        ring->prev = o;
    }
    return o;
}

int nux_xood_q_join(const NUX_XOOD *p, const NUX_XOOD *s)
{
    if (!p)
        return 1;
    const NUX_XOOD *n = p->next;
    // s_e_i above 0 marks an end and below 0 a start. The test n == s keeps the closing link from
    // the last point back to the first from counting as a turn, so a segment is not cut at its own
    // wrap.
    if (!n || n->V_id != p->V_id || n == s || p->s_e_i <= 0 || n->s_e_i >= 0)
        return 1;
    // An end meeting a start of the same point: one chain only while it
    // does not turn there.
    return nux_v_dot(p->dV, n->dV, 3) >= NUX_tol_parall && nux_v_dot(p->A.D, n->A.D, 3) >= NUX_tol_parall &&
                   nux_v_dot(p->B.D, n->B.D, 3) >= NUX_tol_parall
               ? 1
               : 0;
}

NUX_OSEG *nux_pseg_to_oseg(NUX_SURFACE *baseA, NUX_SURFACE *baseB, const NUX_XSS_PSEG *pseg)
{
    if (!pseg || !pseg->ssxd0)
        return nullptr;
    NUX_XOOD *ring = nullptr;
    const NUX_XSSD *x = pseg->ssxd0;
    do {
        nux_xood_insert(&ring, nux_xssd_to_xood(baseA, baseB, x, 0));
        x = x->next;
    } while (x && x != pseg->ssxd0);
    NUX_OSEG *segs = nux_bld_xoo_seg(nullptr, ring, ring->prev, pseg->lhsA, pseg->rhsA, pseg->lhsB, pseg->rhsB,
                                     nullptr, nullptr, nullptr, nullptr, nullptr);
    // Only the tail segment is scanned, because those before it were already scanned up to their
    // cut. Each cut hands the points after it to a new, shorter tail, so the loop ends. With
    // points 1, 2, 3 (end), 3 (start), 4 turning at 3, the first pass leaves 1, 2, 3 and appends
    // 3, 4; the second finds no cut.
    for (;;) {
        NUX_OSEG *last = segs->prev;
        NUX_XOOD *s = last->first, *p = s, *cut = nullptr;
        do {
            if (!nux_xood_q_join(p, s)) {
                cut = p;
                break;
            }
            p = p->next;
        } while (p != s);
        if (!cut)
            break;
        // Two rings: s .. cut and cut's successor .. the old tail.
        NUX_XOOD *h2 = cut->next, *tail = s->prev;
        cut->next = s;
        s->prev = cut;
        tail->next = h2;
        h2->prev = tail;
        last->last = cut;
        nux_bld_xoo_seg(segs, h2, tail, last->lhsA, last->rhsA, last->lhsB, last->rhsB, nullptr, nullptr, nullptr,
                        nullptr, nullptr);
    }
    return segs;
}

void nux_db_xoodl(NUX_XOOD **ring)
{
    if (!ring || !*ring)
        return;
    NUX_XOOD *h = *ring;
    // Opening the ring gives the walk below a null to stop at; a closed ring would lead it back to
    // the freed head.
    h->prev->next = nullptr;
    while (h) {
        NUX_XOOD *n = h->next;
        ssxoseg_free_xood(h);
        h = n;
    }
    *ring = nullptr;
}

void nux_db_xoo_seg(NUX_OSEG **oseg)
{
    if (!oseg || !*oseg)
        return;
    NUX_OSEG *o = *oseg;
    // Picked while o's links are still valid. A segment that is its own successor is the last one,
    // and the null then stored in the holder ends the loop of nux_db_xoo_segl.
    NUX_OSEG *next = o->next != o ? o->next : nullptr;
    o->prev->next = o->next;
    o->next->prev = o->prev;
    // Frees the closed ring starting at first, so last goes with it and has to lie in that same
    // ring.
    nux_db_xoodl(&o->first);
    for (NUX_SPLINE *&b : o->bs)
        if (b)
            nux_db_bs(&b);
    if (o->srf)
        nux_delete(reinterpret_cast<void **>(&o->srf));
    void *p = o;
    nux_dal_mem(&p, static_cast<int>(sizeof(NUX_OSEG)));
    *oseg = next;
}

void nux_db_xoo_segl(NUX_OSEG **ring)
{
    if (!ring)
        return;
    while (*ring)
        nux_db_xoo_seg(ring);
}

} // extern "C"
