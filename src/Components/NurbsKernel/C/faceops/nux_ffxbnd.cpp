/*
 * Carries the curve triples of a face intersection and decides which stretches of them each face
 * keeps. Triples come either from fitted surface intersections or from an edge lying on the other
 * surface, and sit in a circular list that owns their curves. For a triple, one chain of boundary
 * crossings per face is merged by curve parameter into two chains of equal length, where each
 * stretch gets a class combining both faces. A selection type then turns the classes into keep or
 * drop codes, which the trimming-edge builder reads.
 */
#include "NurbsKernel/C/faceops/nux_ffxbnd.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "NurbsKernel/C/curves/nux_crvops.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/faceops/nux_crvtedl.h"
#include "NurbsKernel/C/intersect/nux_csx.h"
#include "NurbsKernel/C/intersect/nux_csxdrv.h"
#include "NurbsKernel/C/nearest/nux_rma.h"
#include "NurbsKernel/C/nearest/nux_rmapull.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/objects/nux_pending.h"

namespace {

void ffb_del_crv(NUX_CURVE** c)
{
    if (c && *c)
        nux_delete(c);
}

// |C'(t)|, or 0 where the curve cannot be evaluated.
double ffb_speed(NUX_CURVE* c, double t)
{
    // Callers compare the result with a small bound before dividing by it, so 0 leads to their
    // fallback step.
    double P[4], D[4];
    if (!c || nux_eval1_1(t, c, P, D) < 0)
        return 0.0;
    return std::sqrt(D[0] * D[0] + D[1] * D[1] + D[2] * D[2]);
}

// The class of the stretch after a record: 1 inside, 0 along, -1 outside
// (the chain's end codes count as outside).
int ffb_stretch(int to)
{
    return to == 1 || to == 0 ? to : -1;
}

// Packs the classes on faces A and B into one number: 3 inside both, 2 inside A and along B, 1
// along A and inside B, 0 along both, -1 outside at least one.
int ffb_combine(int a, int b)
{
    return a == -1 || b == -1 ? -1 : 2 * a + b;
}

// Turns a combined class into the code of the stretch, 1 to keep and -1 to drop. Type 4 instead
// grades by face A alone once B is not outside: 1 inside A, 0 along A. Type 1 accepts class 2 for
// the first stretch of the chain but not for later ones.
int ffb_select(int type, int x, bool first)
{
    switch (type) {
    case 0:
        return x == 3 ? 1 : -1;
    case 1:
        return x == 3 || (first && x == 2) ? 1 : -1;
    case 2:
        return x == 1 || x == 3 ? 1 : -1;
    case 4:
        return x == 2 || x == 3 ? 1 : (x == 0 || x == 1) ? 0 : -1;
    default:
        return x != -1 ? 1 : -1;
    }
}

std::vector<NUX_2CVXBND> ffb_chain_vec(const NUX_2CVXBND* ring)
{
    // Records are copied by value, so they outlive the ring; their next and prev links are stale
    // from then on.
    std::vector<NUX_2CVXBND> v;
    for (const NUX_2CVXBND* r = ring; r;) {
        v.push_back(*r);
        r = r->next == ring ? nullptr : r->next;
    }
    return v;
}

// A crossing of the other chain placed on this face: (u, v) on its
// surface and the parameter on its curve; no trimming edge.
bool ffb_locate(NUX_2CVXBND* x, NUX_FACE* face, NUX_CURVE* pcrv)
{
    NUX_SURFACE* srf = face ? static_cast<NUX_SURFACE*>(face->srf) : nullptr;
    double uv[3] = {0, 0, 0};
    // Both searches come before the first write, so a failed call leaves the record unchanged and
    // the caller sets face and te itself.
    if (!srf || !pcrv || rma_clspt_srf(srf, x->P, 0, uv) < 0)
        return false;
    double pt = 0.0;
    if (rma_clspt_crv(pcrv, uv, 0, &pt) != 0)
        return false;
    // The record was copied from the other face's chain, so the edge data it carries must be
    // overwritten. Its t and P stay, being common to both faces.
    const double far = 99999.0;
    x->face = face;
    x->te = nullptr;
    x->uv[0] = uv[0];
    x->uv[1] = uv[1];
    x->pt = pt;
    x->e_t = x->pe_t = x->tw_pe_t = far;
    x->pe_uv[0] = x->pe_uv[1] = x->tw_uv[0] = x->tw_uv[1] = far;
    x->eP[0] = x->eP[1] = x->eP[2] = 0.0;
    x->dist = x->pdist = 0.0;
    return true;
}

// One crossing of the merged chain; code is the combined class of the stretch after it.
struct FfbMerged {
    NUX_2CVXBND rec; // chain A's data
    int bidx;        // the B record it stands for, -1 none
    int aclass;      // class on A of the stretch after it
    int code;
};

// Rebuilds a ring whose records agree with their neighbours: from repeats the previous to,
// starting at -2, and the last to is 2 whatever its code. Codes 3, -1, 5 with type 0 give to 1,
// -1, 2 and from -2, 1, -1.
NUX_2CVXBND* ffb_build_chain(const std::vector<NUX_2CVXBND>& recs, const std::vector<int>& codes, int type)
{
    NUX_2CVXBND* ring = nullptr;
    int prev = -2;
    for (size_t i = 0; i < recs.size(); ++i) {
        const NUX_2CVXBND& r = recs[i];
        const bool last = i + 1 == recs.size();
        const int to = last ? 2 : ffb_select(type, codes[i], i == 0);
        nux_bld_2cvxbnd(&ring, r.face, r.te, r.t, r.P, r.pt, r.uv, r.e_t, r.eP, r.pe_t, r.pe_uv, r.tw_pe_t,
                        r.tw_uv, r.dist, r.pdist, prev, to, r.via2d);
        prev = to;
    }
    return ring;
}

// Copies of both curves of the triple restricted to the run [i, j] of
// the intersection points, with the pullback on the other surface.
struct FfbFaceX {
    NUX_CURVE *crv, *pcrv;
    NUX_SURFACE *own, *other;
    double tol;
};

// Returns 0 with the triple added, or -3 with everything built here freed and the list unchanged.
int ffb_add_piece(const FfbFaceX& f, const NUX_CSXD_EPS& a, const NUX_CSXD_EPS& b, NUX_XCRV** list)
{
    NUX_CURVE* piece = nux_crv_trim(f.crv, a.t, b.t);
    if (!piece)
        return -3;
    NUX_SPLINE* bs = nullptr;
    const int r = rma_pullback(f.other, piece, a.t, a.uv, nullptr, b.t, b.uv, nullptr, f.tol, 8, &bs);
    if (r < 0 || !bs) {
        ffb_del_crv(&piece);
        return -3;
    }
    NUX_CURVE* onother = nux_crv_bs(bs);
    double s[2];
    for (int e = 0; e < 2; ++e) {
        const NUX_CSXD_EPS& x = e ? b : a;
        double uv[3] = {0, 0, 0};
        // The end parameters on pcrv are found by projecting the 3D point, so the two curves need
        // not share a parametrization; they must run in the same direction.
        nux_eval1_0(x.t, f.pcrv, uv);
        if (rma_clspt_srf(f.own, x.C, 1, uv) < 0 || rma_clspt_crv(f.pcrv, uv, 0, &s[e]) != 0) {
            ffb_del_crv(&piece);
            ffb_del_crv(&onother);
            return -3;
        }
    }
    // Falling parameters mean that pcrv runs against crv, and the piece is refused.
    NUX_CURVE* own = s[0] <= s[1] ? nux_crv_trim(f.pcrv, s[0], s[1]) : nullptr;
    if (!own) {
        ffb_del_crv(&piece);
        ffb_del_crv(&onother);
        return -3;
    }
    nux_ff_add_xcrv(list, piece, own, onother);
    return 0;
}

} // namespace

extern "C" {

// The list takes over the three curves. The new triple goes in before the head, which is the tail
// of the ring, so order is kept. With a null list nothing is taken.
NUX_XCRV* nux_ff_add_xcrv(NUX_XCRV** list, NUX_CURVE* crv3d, NUX_CURVE* pcrvA, NUX_CURVE* pcrvB)
{
    if (!list)
        return nullptr;
    NUX_XCRV* x = new NUX_XCRV{crv3d, pcrvA, pcrvB, nullptr, nullptr};
    if (!*list) {
        x->next = x->prev = x;
        *list = x;
    } else {
        NUX_XCRV* h = *list;
        x->prev = h->prev;
        x->next = h;
        h->prev->next = x;
        h->prev = x;
    }
    return x;
}

NUX_XCRV* nux_ff_xss_to_crvl(NUX_XSS_HEADER* h)
{
    if (!h || !h->cseg0)
        return nullptr;
    NUX_XCRV* list = nullptr;
    for (NUX_CSEG* s = h->cseg0; s;) {
        nux_ff_add_xcrv(&list, static_cast<NUX_CURVE*>(s->crv), static_cast<NUX_CURVE*>(s->pcrvA),
                        static_cast<NUX_CURVE*>(s->pcrvB));
        // Detached before nux_db_Hsegs_contents runs below, so the curves now belong to the list
        // alone.
        s->crv = s->pcrvA = s->pcrvB = nullptr;
        s = s->next == h->cseg0 ? nullptr : s->next;
    }
    nux_db_Hsegs_contents(h);
    return list;
}

void nux_ff_db_xcrvl(NUX_XCRV** list)
{
    if (!list || !*list)
        return;
    NUX_XCRV* h = *list;
    for (NUX_XCRV* x = h; x;) {
        // The successor is read before x is deleted; the head's address marks the end of the ring.
        NUX_XCRV* n = x->next == h ? nullptr : x->next;
        ffb_del_crv(&x->crv3d);
        ffb_del_crv(&x->pcrvA);
        ffb_del_crv(&x->pcrvB);
        delete x;
        x = n;
    }
    *list = nullptr;
}

// Finds where crv3d lies on the surface other and adds one triple per run. *status is the number
// of runs added, -1 for a missing argument, -2 when the intersection fails, or -3 when a piece
// fails, with the pieces added earlier left in the list.
void nux_ff_crv_face_x(NUX_CURVE* crv3d, NUX_CURVE* pcrv, NUX_SURFACE* own, NUX_SURFACE* other, double tol,
                       NUX_XCRV** list, int* status)
{
    if (!status)
        return;
    if (!crv3d || !pcrv || !own || !other || !list) {
        *status = -1;
        return;
    }
    *status = 0;
    const double tl = std::max(tol, NUX_tol_dist);
    NUX_XCS_HEADER* h = nux_bld_csxh_eps(crv3d, other, tl, nullptr);
    if (!h) {
        *status = -2;
        return;
    }
    auto free_h = [&h]() {
        nux_db_csxdl_eps(&h->csxd0);
        nux_db_csxh_eps(&h);
    };
    int st = 0;
    nux_x_crv_srf_eps(h, &st);
    if (st) {
        free_h();
        *status = -2;
        return;
    }
    nux_thin_Hcs(h);
    std::vector<NUX_CSXD_EPS> pts;
    for (NUX_CSXD_EPS* x = h->csxd0; x;) {
        pts.push_back(*x);
        x = x->next == h->csxd0 ? nullptr : x->next;
    }
    free_h();
    // The pairing below walks neighbours in rising t; points with equal t keep their ring order.
    std::stable_sort(pts.begin(), pts.end(),
                     [](const NUX_CSXD_EPS& a, const NUX_CSXD_EPS& b) { return a.t < b.t; });
    const FfbFaceX f{crv3d, pcrv, own, other, tl};
    const size_t n = pts.size();
    int added = 0;
    for (size_t i = 0; n >= 2 && i + 1 < n;) {
        // A to of 0 says the curve stays on the surface after this point; other points cannot
        // start a run.
        if (pts[i].to != 0) {
            ++i;
            continue;
        }
        const double v0 = ffb_speed(crv3d, pts[i].t);
        // A 3D distance turned into a parameter step by the speed. Points closer than this to the
        // start are skipped as its end, unless no later point is left.
        const double s = v0 < NUX_tol_mach10 ? NUX_tol_machsqrt : 10.0 * NUX_tol_dist / v0;
        size_t j = i + 1;
        while (j + 1 < n && pts[j].t - pts[i].t < s)
            ++j;
        const double v1 = ffb_speed(crv3d, pts[j].t);
        // Runs shorter than tl in 3D are dropped, measured with the speed at the end: tl 0.001 at
        // speed 2 asks for a parameter length of at least 0.0005.
        const double minlen = v1 < NUX_tol_mach10 ? tl : tl / v1;
        if (pts[j].from == 0 && pts[j].t - pts[i].t >= minlen) {
            if (ffb_add_piece(f, pts[i], pts[j], list) != 0) {
                *status = -3;
                return;
            }
            ++added;
        }
        // The end point is looked at again as a start, so touching runs at t 0, 0.4 and 1 give two
        // pieces.
        i = j;
    }
    *status = added;
}

// Builds the two-record chain of a curve that runs along the face's boundary from end to end: to
// is 0, then 2. Start is paired with start, so both curves must run the same way. Without a 3D
// curve, t comes from pcrv and P is zero.
NUX_2CVXBND* nux_ff_crv_cvxbnd(NUX_CURVE* pcrv, NUX_FACE* face, NUX_CURVE* crv3d)
{
    double pd[2], cd[2];
    if (!pcrv || !face || nux_domain(pcrv, pd) != 0)
        return nullptr;
    if (!crv3d || nux_domain(crv3d, cd) != 0) {
        cd[0] = pd[0];
        cd[1] = pd[1];
    }
    const double zero[3] = {0, 0, 0};
    NUX_2CVXBND* ring = nullptr;
    for (int e = 0; e < 2; ++e) {
        double uv[3] = {0, 0, 0}, P[4] = {0, 0, 0, 0};
        nux_eval1_0(pd[e], pcrv, uv);
        if (crv3d)
            nux_eval1_0(cd[e], crv3d, P);
        nux_bld_2cvxbnd(&ring, face, nullptr, cd[e], P, pd[e], uv, 0.0, zero, 0.0, zero, 0.0, zero, 0.0, 0.0,
                        e ? 0 : -2, e ? 2 : 0, 0);
    }
    return ring;
}

void nux_ff_add_cvxbnd(NUX_2CVXBND** chainA, int typeA, int typeB, double tol, NUX_XCRV* triple,
                       NUX_2CVXBND** chainB)
{
    if (!chainA || !*chainA || !chainB || !*chainB)
        return;
    const std::vector<NUX_2CVXBND> a = ffb_chain_vec(*chainA), b = ffb_chain_vec(*chainB);
    NUX_CURVE* crv = triple ? triple->crv3d : nullptr;
    NUX_FACE *faceA = a[0].face, *faceB = b[0].face;
    // Starts from A's records and works B's in. With A at t 0 (inside), 0.5 (outside), 1 and B at
    // 0 (inside), 0.3 (along), 1, the merged codes at 0, 0.3, 0.5 and 1 are 3, 2, -1 and 5.
    std::vector<FfbMerged> m;
    for (const NUX_2CVXBND& r : a)
        m.push_back({r, -1, ffb_stretch(r.to), 0});
    // Both chains begin at the start of the same curve, so their first records are paired without
    // comparing t.
    m[0].bidx = 0;
    m[0].code = ffb_combine(m[0].aclass, ffb_stretch(b[0].to));
    const double h = 0.5 * tol;
    int bclass = ffb_stretch(b[0].to);
    size_t pos = 1;
    for (size_t k = 1; k < b.size(); ++k) {
        const NUX_2CVXBND& x = b[k];
        const double v = ffb_speed(crv, x.t);
        // Half the tolerance as a parameter distance: h 0.005 at speed 2 gives 0.0025. A nearly
        // still point would make the quotient huge, so h itself is used there.
        const double d = v < NUX_tol_machsqrt * h ? h : h / v;
        size_t p = pos;
        // A's records passed on the way lie in B's previous stretch, so they take its class.
        for (; p < m.size() && m[p].rec.t < x.t - d; ++p)
            m[p].code = ffb_combine(m[p].aclass, bclass);
        if (p < m.size() && m[p].rec.t <= x.t + d && m[p].bidx < 0) {
            // Both faces' boundaries are crossed here: the stretch after
            // carries both classes, as every other stretch does.
            m[p].bidx = (int)k;
            m[p].code = ffb_combine(m[p].aclass, ffb_stretch(x.to));
        } else {
            // A crossing of B alone does not change the class on A, so it inherits that of the
            // record before it. That record exists because pos starts at 1.
            FfbMerged nw{x, (int)k, m[p - 1].aclass, 0};
            if (!ffb_locate(&nw.rec, faceA, triple ? triple->pcrvA : nullptr)) {
                nw.rec.face = faceA;
                nw.rec.te = nullptr;
            }
            nw.code = ffb_combine(nw.aclass, ffb_stretch(x.to));
            m.insert(m.begin() + (std::ptrdiff_t)p, nw);
        }
        // Later B records go behind this one, so no A record is paired twice and B's order is
        // kept.
        pos = p + 1;
        bclass = ffb_stretch(x.to);
    }
    for (size_t p = pos; p < m.size(); ++p)
        m[p].code = ffb_combine(m[p].aclass, bclass);
    m.back().code = 5;
    std::vector<NUX_2CVXBND> ra, rb;
    std::vector<int> codes;
    for (FfbMerged& e : m) {
        ra.push_back(e.rec);
        codes.push_back(e.code);
        // A paired record keeps B's own edge data; a crossing of A alone is placed on face B
        // instead. Both chains thus end up with the same number of records, sharing one list of
        // codes.
        NUX_2CVXBND y = e.bidx >= 0 ? b[(size_t)e.bidx] : e.rec;
        if (e.bidx < 0 && !ffb_locate(&y, faceB, triple ? triple->pcrvB : nullptr)) {
            y.face = faceB;
            y.te = nullptr;
        }
        rb.push_back(y);
    }
    nux_db_2cvxbnd(chainA);
    nux_db_2cvxbnd(chainB);
    *chainA = ffb_build_chain(ra, codes, typeA);
    *chainB = ffb_build_chain(rb, codes, typeB);
}

// Returns A's trimming-edge data for stretches along A's boundary and puts those inside A into
// *inside, leaving out whatever is outside B. The input curves stay the caller's. After a failed
// piece *err is 1, but both results are still handed over.
NUX_TEDL* nux_3cvs_to_fa_tedls(NUX_FACE* A, NUX_FACE* B, NUX_CURVE* crv3d, NUX_CURVE* pcrvA, NUX_CURVE* pcrvB,
                               double tol, NUX_TEDL** inside, int* err)
{
    if (err)
        *err = 0;
    if (inside)
        *inside = nullptr;
    if (!A || !B || !crv3d || !pcrvA || !pcrvB || !inside) {
        if (err)
            *err = 1;
        return nullptr;
    }
    NUX_2CVXBND* ca = nux_2crv_x_bnd(A, pcrvA, crv3d, tol);
    NUX_2CVXBND* cb = nux_2crv_x_bnd(B, pcrvB, crv3d, tol);
    NUX_XCRV tr{crv3d, pcrvA, pcrvB, nullptr, nullptr};
    nux_ff_add_cvxbnd(&ca, 4, 4, tol, &tr, &cb);
    nux_db_2cvxbnd(&cb);
    // The copy must be made before the zeros in ca are overwritten. Codes 1, 0, -1, 2 become -1,
    // 1, -1, 2 here and 1, -1, -1, 2 in ca, so each stretch is built at most once.
    NUX_2CVXBND* along = nux_2cvxbnd_list_copy(ca);
    for (NUX_2CVXBND* r = along; r;) {
        r->to = r->to == 1 ? -1 : r->to == 0 ? 1 : r->to;
        r = r->next == along ? nullptr : r->next;
    }
    for (NUX_2CVXBND* r = ca; r;) {
        if (r->to == 0)
            r->to = -1;
        r = r->next == ca ? nullptr : r->next;
    }
    int f1 = 0, f2 = 0;
    // Each builder takes curves through its pointers, so each gets its own set; whatever it leaves
    // is deleted below.
    NUX_CURVE *p1 = nux_crv_copy(pcrvA, nullptr), *c1 = nux_crv_copy(crv3d, nullptr);
    NUX_CURVE *p2 = nux_crv_copy(pcrvA, nullptr), *c2 = nux_crv_copy(crv3d, nullptr);
    *inside = ca ? nux_2cvxbnd_to_tedls(&ca, A, &p1, &c1, 0.5 * tol, &f1) : nullptr;
    NUX_TEDL* out = along ? nux_2cvxbnd_to_tedls(&along, A, &p2, &c2, 0.5 * tol, &f2) : nullptr;
    nux_db_2cvxbnd(&ca);
    nux_db_2cvxbnd(&along);
    ffb_del_crv(&p1);
    ffb_del_crv(&c1);
    ffb_del_crv(&p2);
    ffb_del_crv(&c2);
    if (err && (f1 || f2))
        *err = 1;
    return out;
}

} // extern "C"
