// Face-face intersection: boundary points, then closed forms or the
// general road, then orientation, end data and pieces along edges.
#include "NurbsKernel/C/ffx/nux_xffdrv.h"

#include "NurbsKernel/C/curves/nux_copy.h"
#include "NurbsKernel/C/curves/nux_crvops.h"
#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/curves/nux_flags.h"
#include "NurbsKernel/C/faceops/nux_tefxd.h"
#include "NurbsKernel/C/ffx/nux_ffxana.h"
#include "NurbsKernel/C/ffx/nux_ffxd.h"
#include "NurbsKernel/C/ffx/nux_ffxsph.h"
#include "NurbsKernel/C/ffx/nux_ffxte.h"
#include "NurbsKernel/C/ffx/nux_tef2ff.h"
#include "NurbsKernel/C/ffx/nux_xffpc.h"
#include "NurbsKernel/C/ffx/nux_xffseg.h"
#include "NurbsKernel/C/intersect/nux_csxdist.h"
#include "NurbsKernel/C/intersect/nux_csxnbr.h"
#include "NurbsKernel/C/interface/nux_nuxiinter.h"
#include "NurbsKernel/C/objects/nux_box.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/ssx/nux_ssxdstrb.h"
#include "NurbsKernel/C/ssx/nux_ssxexbi.h"
#include "NurbsKernel/C/ssx/nux_ssxgath.h"
#include "NurbsKernel/C/ssx/nux_ssxrec.h"
#include "NurbsKernel/C/ssx/nux_ssxres.h"
#include "NurbsKernel/C/ssx/nux_ssxtree.h"
#include "NurbsKernel/C/ssxana/nux_ssxtyp.h"
#include "NurbsKernel/C/surfaces/nux_srfpro.h"
#include "NurbsKernel/C/surfaces/nux_tanpl.h"
#include "NurbsKernel/C/topology/nux_tedl.h"
#include "NurbsKernel/C/topomap/nux_tedit.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

double xff_dot(const double *a, const double *b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// Normalises in place. The negated test also turns away a NaN length, and a rejected vector is
// left as it was.
bool xff_unit(double *a)
{
    const double l = std::sqrt(xff_dot(a, a));
    if (!(l > 0.0))
        return false;
    for (int i = 0; i < 3; ++i)
        a[i] /= l;
    return true;
}

// Calls f(ra, rb) for every record pair of the parallel lists.
template <class F> void xff_each_pair(NUX_TEDL *listA, NUX_TEDL *listB, F f)
{
    // An empty list on either side means no calls at all, so callers need not test for it.
    if (!listA || !listB)
        return;
    NUX_TEDL *a = listA, *b = listB;
    do {
        // Both successors are read before f runs, so f may relink or move the records it is given.
        // The walk still stops correctly, because the last record keeps pointing at the old head.
        NUX_TEDL *na = a->next, *nb = b->next;
        f(a, b);
        a = na, b = nb;
    } while (a && b && a != listA && b != listB);
}

void *xff_edge3(NUX_TEDGE *te)
{
    // The B record of a pair is built with no 3D curve of its own, so the curve is reached through
    // its twin. Null comes back only when neither edge holds one.
    if (!te)
        return nullptr;
    return te->edge ? te->edge : (te->twin ? te->twin->edge : nullptr);
}

// Point and unit tangent of a curve (or spline) at t.
bool xff_tan(void *crv, double t, double *P, double *T)
{
    double D[4];
    if (!crv || nux_eval1_1(t, crv, P, D) < 0)
        return false;
    for (int i = 0; i < 3; ++i)
        T[i] = D[i];
    return xff_unit(T);
}

// End data of one record pair from the datum matching each end.
void xff_ote_one(NUX_FAFBXD *pair, NUX_TEDL *ra, NUX_TEDL *rb)
{
    // The ends of the 3D curve's domain are the two ends of the record. A record without a curve
    // keeps its end data unchanged.
    void *c = ra->te ? xff_edge3(ra->te) : nullptr;
    double dom[2];
    if (!c || nux_domain(c, dom) != 0)
        return;
    for (int end = 0; end < 2; ++end) {
        double P[3], T[3];
        if (!xff_tan(c, dom[end], P, T))
            continue;
        // The lookup needs the end's vertex id, its sense (-1 at the start, 1 at the end) and the
        // unit tangent there to agree. The id alone would not tell apart several data at one
        // vertex.
        NUX_FFXD *d = nux_ffxd_find_dV(end ? ra->V_id1 : ra->V_id0, end ? 1 : -1, T, pair->ffxd0, NUX_tol_ortho);
        // An end that matches no datum keeps its earlier values, while the other end is still
        // tried.
        if (!d)
            continue;
        if (end) {
            // One datum serves both faces: te1, d0 and i4 describe the edge of A, te2, d1 and i5
            // that of B.
            ra->ote1 = d->te1, ra->t1 = d->d0, ra->eonf1 = d->i4;
            rb->ote1 = d->te2, rb->t1 = d->d1, rb->eonf1 = d->i5;
        } else {
            ra->ote0 = d->te1, ra->t0 = d->d0, ra->eonf0 = d->i4;
            rb->ote0 = d->te2, rb->t0 = d->d1, rb->eonf0 = d->i5;
        }
    }
}

// The datum at the record pair's start, else at its end.
NUX_FFXD *xff_end_datum(NUX_FAFBXD *pair, NUX_TEDL *ra)
{
    // Repeats the matching of xff_ote_one instead of reading its result, so it does not depend on
    // that pass having found anything.
    void *c = ra->te ? xff_edge3(ra->te) : nullptr;
    double dom[2];
    if (!c || nux_domain(c, dom) != 0)
        return nullptr;
    for (int end = 0; end < 2; ++end) {
        double P[3], T[3];
        if (!xff_tan(c, dom[end], P, T))
            continue;
        if (NUX_FFXD *d =
                nux_ffxd_find_dV(end ? ra->V_id1 : ra->V_id0, end ? 1 : -1, T, pair->ffxd0, NUX_tol_ortho))
            return d;
    }
    return nullptr;
}

void xff_pe_one(NUX_FAFBXD *pair, NUX_TEDL *ra, NUX_TEDL *rb)
{
    // Without a datum the two tests are opposite on purpose of sense: with flip 1 on both faces
    // only A's pcurve is reversed, with flip 0 on both only B's.
    NUX_FFXD *d = xff_end_datum(pair, ra);
    const bool revA = d ? d->i2 != 0 : nux_ffx_face_flip(pair->fA) == 1;
    const bool revB = d ? d->i3 != 0 : nux_ffx_face_flip(pair->fB) == 0;
    if (revA)
        nux_tedl_rev_pe(ra);
    if (revB)
        nux_tedl_rev_pe(rb);
}

// One record pair reversed (3D curve and both pcurves, end ids and
// tangency flags), as the list reversal does for every pair.
void xff_rev_pair(NUX_TEDL *ra, NUX_TEDL *rb)
{
    // The list reversal works on whole rings, so the pair is first closed into rings of one. The
    // neighbours are not touched and still point at ra and rb, which makes restoring the four
    // links enough.
    NUX_TEDL *an = ra->next, *ap = ra->prev, *bn = rb->next, *bp = rb->prev;
    ra->next = ra->prev = ra;
    rb->next = rb->prev = rb;
    nux_xff_tedl_rev(ra, rb);
    ra->next = an, ra->prev = ap, rb->next = bn, rb->prev = bp;
}

// Appends record pair (ra, rb), rings of one, to the lists.
void xff_append(NUX_TEDL *ra, NUX_TEDL *rb, NUX_TEDL **listA, NUX_TEDL **listB)
{
    NUX_TEDL *r[2] = {ra, rb};
    NUX_TEDL **l[2] = {listA, listB};
    for (int k = 0; k < 2; ++k) {
        // The record becomes the head as it stands, which is a valid ring only because it already
        // links to itself.
        if (!*l[k]) {
            *l[k] = r[k];
            continue;
        }
        // The head's prev is the tail, so a new record goes in between tail and head and the order
        // of arrival is kept.
        NUX_TEDL *last = (*l[k])->prev;
        last->next = r[k];
        r[k]->prev = last;
        r[k]->next = *l[k];
        (*l[k])->prev = r[k];
    }
}

// The part of curve c between parameters a and b, running from a to b
// over [min, max].
NUX_CURVE *xff_trim(void *c, double a, double b)
{
    // Trimming is done on a copy, since c belongs to an existing edge that must keep its full
    // curve.
    NUX_CURVE *whole = nux_xff_curve_copy(c);
    if (!whole)
        return nullptr;
    NUX_CURVE *part = nux_crv_trim(whole, std::min(a, b), std::max(a, b));
    nux_db_crv(&whole);
    // For a = 3 and b = 1 the part is cut over [1, 3]; after both reversals the point that was at
    // 3 lies at parameter 1, and the domain is still [1, 3].
    if (part && a > b) {
        nux_crv_rev_dir(part);
        nux_crv_rev_par(part);
    }
    return part;
}

// The pcurve of crv on face f at equal parameters, one curve.
NUX_CURVE *xff_map_on(NUX_CURVE *crv, NUX_FACE *f, double eps)
{
    int err = 0;
    // The boundary is only a carrier for the result: its pedges are copied out below and it is
    // freed on every path.
    NUX_BOUNDARY *b = nux_bnd_bseg_cof(crv, f, eps, eps, &err);
    if (!b || err) {
        if (b)
            nux_db_bnd(&b);
        return nullptr;
    }
    NUX_CURVE *out = nullptr;
    // The mapped curve may come back as several edges, whose pcurves are joined in ring order. The
    // ring is left when next returns to te0.
    for (NUX_TEDGE *te = b->te0; te; te = te->next == b->te0 ? nullptr : te->next) {
        NUX_CURVE *p = nux_xff_curve_copy(te->pedge);
        if (!p)
            continue;
        if (!out) {
            out = p;
        } else {
            nux_crv_combine(out, p);
            nux_db_crv(&p);
        }
    }
    nux_db_bnd(&b);
    return out;
}

// The datum of positive sense on edge te (teA when onA, else teB) whose
// parameter lies nearest beyond t in direction s.
NUX_FFXD *xff_partner(NUX_FAFBXD *pair, NUX_TEDGE *te, bool onA, double t, double s)
{
    // Null is returned when no datum qualifies, and the caller then makes no piece from this
    // start.
    NUX_FFXD *best = nullptr;
    double bd = 1e300;
    NUX_FFXD *d = pair->ffxd0;
    if (d)
        do {
            const bool on = onA ? d->i4 && d->te1 == te : d->i5 && d->te2 == te;
            // Distance is signed along the direction of travel. With t = 2 and s = -1 a datum at
            // 0.5 gives 1.5 and qualifies, while one at 3 gives -1 and is skipped.
            const double dt = ((onA ? d->d0 : d->d1) - t) * s;
            // The knot tolerance keeps out data at the start point itself, which would give a
            // piece of no length. On equal distances the first in ring order wins.
            if (on && d->i0 > 0 && dt > NUX_tol_knot && dt < bd)
                bd = dt, best = d;
            d = d->next;
        } while (d && d != pair->ffxd0);
    return best;
}

// Point and unit tangent of te's 3D curve (own or the twin's) at its own
// parameter t. The data name edges by that parameter; a pedge of revedge 1
// runs at -t.
bool xff_te_tan(NUX_TEDGE *te, double t, double *P, double *T)
{
    return xff_tan(xff_edge3(te), t, P, T);
}

bool xff_near_lists(const double *P, double eps, NUX_TEDL *listA)
{
    // The list is walked against itself because the lists are parallel and both records of a pair
    // resolve to the same 3D curve. Once found is set the walk goes on, but without further
    // projections.
    bool found = false;
    xff_each_pair(listA, listA, [&](NUX_TEDL *ra, NUX_TEDL *) {
        void *c = ra->te ? xff_edge3(ra->te) : nullptr;
        double t = 0.0, Q[4];
        if (!found && c && nux_close_point(c, P, &t) >= 0 && nux_eval1_0(t, c, Q) >= 0) {
            const double D[3] = {P[0] - Q[0], P[1] - Q[1], P[2] - Q[2]};
            found = std::sqrt(xff_dot(D, D)) <= eps;
        }
    });
    return found;
}

} // namespace

extern "C" {

void nux_xff_tedls_ote(NUX_FAFBXD *pair, NUX_TEDL *listA, NUX_TEDL *listB)
{
    if (pair)
        xff_each_pair(listA, listB, [pair](NUX_TEDL *a, NUX_TEDL *b) { xff_ote_one(pair, a, b); });
}

void nux_xff_tedls_pe(NUX_FAFBXD *pair, NUX_TEDL *listA, NUX_TEDL *listB)
{
    if (pair)
        xff_each_pair(listA, listB, [pair](NUX_TEDL *a, NUX_TEDL *b) { xff_pe_one(pair, a, b); });
}

int nux_xff_edge_pieces(NUX_FAFBXD *pair, double eps, NUX_TEDL **listA, NUX_TEDL **listB)
{
    // Pieces run from datum to datum, so a pair without data has none.
    if (!pair || !listA || !listB || !pair->ffxd0)
        return 0;
    auto *fA = static_cast<NUX_FACE *>(pair->fA), *fB = static_cast<NUX_FACE *>(pair->fB);
    NUX_SURFACE *sA = nux_ffx_face_srf(fA), *sB = nux_ffx_face_srf(fB);
    if (!sA || !sB)
        return 0;
    int made = 0;
    NUX_FFXD *S = pair->ffxd0;
    do {
        NUX_FFXD *next = S->next;
        NUX_FFXD *E = nullptr;
        // Pieces start at data of negative sense and end at data of positive sense. A datum on an
        // edge of A is followed along that edge; B's edge is tried only when the datum is not on
        // one of A's.
        if (S->i0 < 0 && S->i4 && S->te1) {
            double P[3], Tt[3];
            if (xff_te_tan(S->te1, S->d0, P, Tt)) {
                // The loop runs along the 3D edge unless the edge's
                // reversal differs from the face's flip.
                const double sg = (S->te1->revedge != 0) != (fA->flipnorm != 0) ? -1.0 : 1.0;
                // The datum's direction P2 is replaced with the edge tangent in the sense of
                // travel, before the new record's ends are looked up in the data.
                for (int i = 0; i < 3; ++i)
                    S->P2[i] = sg * Tt[i];
                E = xff_partner(pair, S->te1, true, S->d0, sg);
            }
        } else if (S->i0 < 0 && S->i5 && S->te2) {
            double P[3], Tt[3], nA[3], nB[3];
            if (xff_te_tan(S->te2, S->d1, P, Tt) &&
                nux_eval_srf_flipn(S->uv[0][0], S->uv[0][1], sA, fA->flipnorm, nA) >= 0 &&
                nux_eval_srf_flipn(S->uv[1][0], S->uv[1][1], sB, fB->flipnorm, nB) >= 0) {
                // The sign of dn tells whether the flipped normals agree or oppose. With B
                // unflipped and its edge not reversed, opposing normals run along the 3D edge (sg
                // = 1) and agreeing ones against it (sg = -1).
                const double dn = xff_dot(nA, nB);
                double sg;
                // Near-perpendicular normals give dn no dependable sign, so the direction already
                // stored in the datum decides instead.
                if (std::fabs(dn) > NUX_tol_ortho)
                    sg = ((dn < 0) != ((fB->flipnorm != 0) == (S->te2->revedge != 0))) ? -1.0 : 1.0;
                else
                    sg = xff_dot(Tt, S->P2) < 0 ? -1.0 : 1.0;
                for (int i = 0; i < 3; ++i)
                    S->P2[i] = sg * Tt[i];
                E = xff_partner(pair, S->te2, false, S->d1, sg);
            }
        }
        if (E) {
            // The partner was sought on one face's edge, but both data may also share an edge of
            // the other face, as where two trimming edges coincide.
            const bool sameA = S->i4 && E->i4 && S->te1 == E->te1;
            const bool sameB = S->i5 && E->i5 && S->te2 == E->te2;
            bool useA = sameA && !sameB;
            if (sameA && sameB)
                useA = S->te1->e_tol < S->te2->e_tol;
            if (sameA || sameB) {
                NUX_TEDGE *te = useA ? S->te1 : S->te2;
                // ts may be greater than tt, since travel can run against the edge's parameter.
                // xff_trim deals with that order.
                const double ts = useA ? S->d0 : S->d1, tt = useA ? E->d0 : E->d1;
                // A reversed edge has its pcurve at negated parameters. For ts = 2 and tt = 5 it
                // is trimmed from -2 to -5, giving the domain [-5, -2], which is then shifted to
                // [2, 5] to match the 3D curve.
                const double sgp = te->revedge ? -1.0 : 1.0;
                double Pm[3], Tm[3];
                // The probe lies inside the piece, 0.63 of the way from start to end, because an
                // end point may also belong to a neighbouring record and would look like a
                // duplicate.
                const bool have = xff_te_tan(te, 0.37 * ts + 0.63 * tt, Pm, Tm);
                // Pieces made earlier in this loop are already in the list, so the test also stops
                // the same stretch from being added twice.
                if (have && !xff_near_lists(Pm, eps, *listA)) {
                    NUX_CURVE *c3 = xff_trim(xff_edge3(te), ts, tt);
                    NUX_CURVE *own = xff_trim(te->pedge, sgp * ts, sgp * tt);
                    double d3[2] = {0, 0};
                    // The domain call fills d3 as part of the condition; d3 is then also the
                    // reference for the check on the mapped curve.
                    if (c3 && nux_domain(c3, d3) == 0 && own)
                        nux_crv_re_par(d3[0], own);
                    // The missing pcurve comes from mapping the trimmed 3D curve onto the opposite
                    // face, which keeps its parameters.
                    NUX_CURVE *other = c3 ? xff_map_on(c3, useA ? fB : fA, eps) : nullptr;
                    double dom[2];
                    // Twin edges are evaluated at one common parameter, so a mapped pcurve whose
                    // domain differs from the 3D curve's at either end by more than the knot
                    // tolerance is refused.
                    const bool ok = c3 && own && other && nux_get_form_crv(other) >= -1 &&
                                    nux_domain(other, dom) == 0 && std::fabs(dom[0] - d3[0]) <= NUX_tol_knot &&
                                    std::fabs(dom[1] - d3[1]) <= NUX_tol_knot;
                    if (ok) {
                        NUX_CURVE *pa = useA ? own : other, *pb = useA ? other : own;
                        NUX_TEDGE *ta = nux_bld_te(nullptr, nullptr, nullptr, c3, eps, 0, 2, 0, pa, eps, nullptr);
                        // Only ta carries the 3D curve; tb gets none and reaches it through its
                        // twin. As ta exists first, its own twin link can be set only afterwards.
                        NUX_TEDGE *tb = nux_bld_te(nullptr, nullptr, nullptr, nullptr, eps, 0, 2, 0, pb, eps, ta);
                        ta->twin = tb;
                        // Both records take the same two vertex ids, which is what later ties
                        // their ends to the data S and E.
                        const int v0 = nux_ffxd_vid(S, 0), v1 = nux_ffxd_vid(E, 0);
                        NUX_TEDL *ra = nux_bld_tedl_data(nullptr, nullptr, v0, v1, ta, S->i1, E->i1, 3, 0);
                        NUX_TEDL *rb = nux_bld_tedl_data(nullptr, nullptr, v0, v1, tb, S->i1, E->i1, 3, 0);
                        // In nux_xff_tedls the passes over the whole lists are already done by
                        // now, so each new pair gets its end data and orientation here. Running
                        // the orientation pass on it again would apply the reversal twice.
                        xff_ote_one(pair, ra, rb);
                        xff_pe_one(pair, ra, rb);
                        xff_append(ra, rb, listA, listB);
                        ++made;
                    } else {
                        // No edge has taken the curves over on this path, so whichever of the
                        // three exist are freed here.
                        for (NUX_CURVE *c : {c3, own, other})
                            if (c)
                                nux_db_crv(&c);
                    }
                }
            }
        }
        S = next;
    } while (S && S != pair->ffxd0);
    return made;
}

int nux_xff_dir_ok(NUX_FACE *fA, NUX_FACE *fB, NUX_TEDL *ra, NUX_TEDL *rb)
{
    // The caller reverses a pair on 0, so whatever cannot be judged answers 1 and leaves the pair
    // alone.
    if (!fA || !fB || !ra || !rb || !ra->te || !rb->te)
        return 1;
    void *c = xff_edge3(ra->te);
    NUX_SURFACE *sA = nux_ffx_face_srf(fA), *sB = nux_ffx_face_srf(fB);
    double dom[2];
    if (!c || !sA || !sB || nux_domain(c, dom) != 0)
        return 1;
    const bool mid = ra->ff_tan0 && ra->ff_tan1;
    // Normals are parallel at a tangent end and give no direction. The start is used if not
    // tangent, else the end, else the middle: with domain [0, 4] and both ends tangent, t is 2.
    const double t = !ra->ff_tan0 ? dom[0] : (!ra->ff_tan1 ? dom[1] : 0.5 * (dom[0] + dom[1]));
    double uvA[3], uvB[3], P[3], T3[3];
    // One t serves the 3D curve and both pcurves, which relies on the three sharing their
    // parameter.
    if (nux_eval1_0(t, ra->te->pedge, uvA) < 0 || nux_eval1_0(t, rb->te->pedge, uvB) < 0 || !xff_tan(c, t, P, T3))
        return 1;
    if (mid) {
        // At a middle point the pcurves only approximate the intersection, so both parameter pairs
        // are refined from P. If that does not succeed the unrefined values are used.
        double oa[2], ob[2], PA[3], PB[3], dist = 0.0;
        if (nux_uvuv_to_ss_it(sA, sB, uvA, uvB, P, P, oa, ob, PA, PB, &dist) > 0)
            uvA[0] = oa[0], uvA[1] = oa[1], uvB[0] = ob[0], uvB[1] = ob[1];
    }
    // surface normals: nB x nA turns with the faces' flips, as the general
    // road's pieces do
    double nA[3], nB[3], T[3];
    // The normals are taken unflipped; the flips enter once, through sg below. Passing them here
    // too would count them twice.
    if (nux_eval_srf_flipn(uvA[0], uvA[1], sA, 0, nA) < 0 || nux_eval_srf_flipn(uvB[0], uvB[1], sB, 0, nB) < 0 ||
        nux_set_ssx_dir(nB, nA, T) != 0)
        return 1;
    const double sg = fA->flipnorm != fB->flipnorm ? -1.0 : 1.0;
    return sg * xff_dot(T, T3) >= 0.0 ? 1 : 0;
}

} // extern "C"

namespace {

// The values 1 to 4 match the codes of nux_get_srf_type, which lets xff_type pass them through
// unchanged.
enum { kXffGeneral = 0, kXffPlane = 1, kXffCyl = 2, kXffCone = 3, kXffSphere = 4 };

int xff_type(NUX_SURFACE *s)
{
    const int t = nux_get_srf_type(s);
    // Code 21 is handled as a plane as well, in line with the test in nux_xff_srfd_init.
    if (t == 21)
        return kXffPlane;
    return t >= kXffPlane && t <= kXffSphere ? t : kXffGeneral;
}

// True when a datum lies at a singular point of s (side 0 A, 1 B).
bool xff_datum_at_pole(NUX_FAFBXD *pair, NUX_SURFACE *s, int side)
{
    // One singular datum is enough, and a pair without data answers false.
    NUX_FFXD *d = pair->ffxd0;
    if (d)
        do {
            int flags[4] = {0, 0, 0, 0};
            if (nux_q_srf_singular_pt(s, d->uv[side][0], d->uv[side][1], flags))
                return true;
            d = d->next;
        } while (d && d != pair->ffxd0);
    return false;
}

// The general road on the pair's surfaces, its pieces cut by both faces.
void xff_general(int *counter, NUX_FAFBXD *pair, double eps, NUX_TEDL **listA, NUX_TEDL **listB, int *st)
{
    auto *fA = static_cast<NUX_FACE *>(pair->fA), *fB = static_cast<NUX_FACE *>(pair->fB);
    NUX_SURFACE *sA = nux_ffx_face_srf(fA), *sB = nux_ffx_face_srf(fB);
    const nux_mmbox *ba = nux_box(sA), *bb = nux_box(sB);
    // Boxes that do not meet within eps leave the lists and the status untouched: no intersection
    // is not an error.
    if (!ba || !bb || !nux_box_Xover(ba, bb, eps, 3))
        return;
    NUX_XSS_3D_HEADER *h = nux_bld_ssxh(sA, sB, nullptr, nullptr, nullptr, eps);
    NUX_XSS_HSPSP hs;
    NUX_XSS_HEADER hseg{};
    nux_init_Hspsp_Hsegs(h, std::max(eps, NUX_tol_dist), &hs, &hseg);
    // The trees come whole with status 0, or not at all with the tree
    // builder's own status, which is no code of this road.
    nux_xss_tree_prep(sA, sB, 0, eps, &hs.treeA, &hs.treeB, st);
    if (*st || !hs.treeA || !hs.treeB) {
        std::printf("error in tree prep\n");
        *st = NUX_XFF_ST_TREE;
    }
    // Each stage runs only while the status is 0. A failure skips the later ones but still reaches
    // the clean-up at the end, so no early return belongs in this chain.
    if (!*st) {
        nux_xss_g_exbi_all(&hs, eps, st);
        nux_xss_db_ve(&hs.ve);
    }
    if (!*st)
        nux_xss_dstrb_cnorm(&hs, &hseg, eps, counter, st);
    if (!*st)
        nux_xss_dstrb_exbi(&hs, counter, st);
    if (!*st)
        nux_xss_resolve(&hs, &hseg, eps, counter, st);
    // The piece list is tested again after nux_xff_psegs, which works on hseg and may leave
    // nothing to fit.
    if (!*st && hseg.pseg0 && nux_xff_psegs(pair, &hseg, &hs, eps, st) <= 0 && !*st && hseg.pseg0) {
        // The fitter reports with its own plain flag, turned here into the road's code. Pieces
        // that could be fitted are already in the lists and stay there.
        int fit = 0;
        nux_xff_te_psegs(fA, fB, &hs, &hseg, listA, listB, &fit);
        if (fit)
            *st = NUX_XFF_ST_FIT;
    }
    nux_db_Hsegs_contents(&hseg);
    nux_db_Hspsp_contents(&hs);
    nux_db_ssxh(&h);
}

int xff_count(NUX_TEDL *l)
{
    int n = 0;
    xff_each_pair(l, l, [&n](NUX_TEDL *, NUX_TEDL *) { ++n; });
    return n;
}

// The closed-form builder of the pair's types: -1 none for these types, 0
// not handled (the general road decides), 1 handled.
int xff_analytic(int *counter, NUX_FAFBXD *pair, int ta, int tb, double eps, NUX_TEDL **lA, NUX_TEDL **lB, int *st)
{
    // Builders take the cylinder, cone or sphere as A; swapped pairs run
    // with the faces and lists exchanged and come back reversed.
    const bool swap = (ta == kXffPlane && tb != kXffPlane) || (ta == kXffCyl && tb == kXffSphere) ||
                      (ta == kXffCone && (tb == kXffCyl || tb == kXffSphere));
    int a = ta, b = tb;
    NUX_TEDL **la = lA, **lb = lB;
    // For a plane as A and a cylinder as B, a and b become cylinder and plane, la points at B's
    // list and the pair itself is exchanged, so the builder sees one consistent order.
    if (swap) {
        std::swap(a, b);
        std::swap(la, lb);
        nux_fafbxd_swap(pair);
    }
    // Builders without a return value count as having handled the pair; the others overwrite this.
    int handled = 1;
    if (a == kXffPlane && b == kXffPlane)
        nux_te_pln_pln(pair, eps, la, lb);
    else if (a == kXffCyl && b == kXffPlane)
        nux_te_cyl_pln(pair, eps, la, lb, st);
    else if (a == kXffCone && b == kXffPlane)
        nux_te_cne_pln(pair, eps, la, lb, st);
    else if (a == kXffSphere && b == kXffPlane)
        nux_te_sph_pln(counter, pair, eps, la, lb, st);
    else if (a == kXffCyl && b == kXffCyl)
        handled = nux_te_cyl_cyl(pair, la, lb, st);
    else if (a == kXffCyl && b == kXffCone)
        handled = nux_te_cyl_cne(pair, la, lb, st);
    else if (a == kXffCone && b == kXffCone)
        handled = nux_te_cne_cne(pair, la, lb, st);
    else if (a == kXffSphere && b == kXffCyl)
        handled = nux_te_sph_cyl(pair, eps, la, lb, st);
    else if (a == kXffSphere && b == kXffCone)
        handled = nux_te_sph_cne(counter, pair, eps, la, lb, st);
    else if (a == kXffSphere && b == kXffSphere)
        nux_te_sph_sph(counter, pair, eps, la, lb, st);
    else
        handled = -1;
    // Exchanging the faces turns nB x nA into its opposite, so the records are reversed before the
    // pair is put back in its first order. The caller relies on pair being unchanged in order.
    if (swap) {
        nux_xff_tedl_rev(*la, *lb);
        nux_fafbxd_swap(pair);
    }
    return handled;
}

} // namespace

extern "C" {

int nux_xff_tedls(int *counter, NUX_FAFBXD *pair, double eps, NUX_TEDL **listA, NUX_TEDL **listB, int *status)
{
    int local = 0;
    int *st = status ? status : &local;
    if (!counter || !pair || !listA || !listB)
        return 0;
    auto *fA = static_cast<NUX_FACE *>(pair->fA), *fB = static_cast<NUX_FACE *>(pair->fB);
    NUX_SURFACE *sA = nux_ffx_face_srf(fA), *sB = nux_ffx_face_srf(fB);
    if (!sA || !sB)
        return 0;
    double measure = 0.0;
    int ovst = 0;
    // A result of 1 skips both the closed forms and the general road. End data, orientation and
    // pieces along edges are still worked out below.
    if (nux_xss_q_spec_ov(sA, sB, NUX_tol_dist, &measure, &ovst) != 1) {
        int ta = xff_type(sA), tb = xff_type(sB);
        // One datum at a pole or apex sends the whole pair to the general road, so both types are
        // reset together.
        if (((ta == kXffCone || ta == kXffSphere) && xff_datum_at_pole(pair, sA, 0)) ||
            ((tb == kXffCone || tb == kXffSphere) && xff_datum_at_pole(pair, sB, 1)))
            ta = tb = kXffGeneral;
        int handled = -1;
        if (ta != kXffGeneral && tb != kXffGeneral) {
            const int before = xff_count(*listA);
            handled = xff_analytic(counter, pair, ta, tb, eps, listA, listB, st);
            // A closed form that failed or added no record is not final. Without boundary data the
            // call ends here with the builder's status; with data, the points show the faces do
            // meet, so the status is cleared and the general road tries.
            if (handled == 1 && (*st || xff_count(*listA) == before)) {
                if (!pair->ffxd0)
                    return 0;
                *st = 0;
                handled = 0;
            }
        }
        if (handled == 1) {
            // Pairs of a cone with anything but a plane have each piece's direction checked on its
            // own, since one piece may need reversing while its neighbour does not.
            const bool cone = (ta == kXffCone && tb != kXffPlane) || (tb == kXffCone && ta != kXffPlane);
            if (cone)
                xff_each_pair(*listA, *listB, [&](NUX_TEDL *ra, NUX_TEDL *rb) {
                    if (!nux_xff_dir_ok(fA, fB, ra, rb))
                        xff_rev_pair(ra, rb);
                });
        } else {
            // The general road fills lists of its own, so the reversal for differing flips touches
            // only its records and not those already in the caller's lists.
            NUX_TEDL *oldA = *listA, *oldB = *listB;
            NUX_TEDL *newA = nullptr, *newB = nullptr;
            xff_general(counter, pair, eps, &newA, &newB, st);
            if (newA && fA->flipnorm != fB->flipnorm)
                nux_xff_tedl_rev(newA, newB);
            *listA = oldA, *listB = oldB;
            if (newA)
                xff_each_pair(newA, newB, [&](NUX_TEDL *ra, NUX_TEDL *rb) {
                    // xff_append expects rings of one. Cutting the record loose is harmless to the
                    // walk, which has already read its successor.
                    ra->next = ra->prev = ra;
                    rb->next = rb->prev = rb;
                    xff_append(ra, rb, listA, listB);
                });
            // A failed fit concerns single pieces, so the ones that were made still go through the
            // final passes. Any other status ends the work here.
            if (*st && *st != NUX_XFF_ST_FIT)
                return 0;
        }
    }
    // Pieces along edges come last, because they are compared with the finished records and bring
    // their own end data. The result counts these pieces only, not the intersection records.
    nux_xff_tedls_ote(pair, *listA, *listB);
    nux_xff_tedls_pe(pair, *listA, *listB);
    return nux_xff_edge_pieces(pair, eps, listA, listB);
}

int nux_xff_eps(NUX_XFF_HEADER *header, int eof, int *status)
{
    int local = 0;
    int *st = status ? status : &local;
    *st = 0;
    if (!header || header->fA == header->fB || !header->fA || !header->fB)
        return 0;
    auto *fA = static_cast<NUX_FACE *>(header->fA), *fB = static_cast<NUX_FACE *>(header->fB);
    // This widened tolerance is for the box test alone; the intersection itself runs at
    // header->ftol.
    const double tol = std::max(2.0 * NUX_tol_dist, header->ftol);
    const nux_mmbox *ba = nux_box(fA), *bb = nux_box(fB);
    if (!ba || !bb || !nux_box_Xover(ba, bb, tol, 3))
        return 0;
    NUX_TEFXDH *A = nux_bld_tefxdh(nullptr), *B = nux_bld_tefxdh(nullptr);
    NUX_FFXDH *h = nullptr;
    int made = 0;
    // Edges of A are met with face B first, then edges of B with face A. Both sets are needed
    // before they can be reconciled and converted.
    nux_x_tes_faces_eps(fA, fB, 0.0, 1, A, st);
    if (!*st)
        nux_x_tes_faces_eps(fB, fA, 0.0, 1, B, st);
    if (!*st) {
        nux_tefxhs_consistent(A, B);
        h = nux_bld_ffxdh(nullptr);
        // One counter runs through the conversion, the edge-of-face passes and the pair's
        // intersection, so new vertex ids continue after those already given.
        int counter = 0;
        const int r = nux_tef_to_ff(A, B, &counter, h, 0);
        if (r)
            *st = r;
        if (!*st && eof) {
            int err = 0;
            // Existing edge-of-face data are removed before the two passes add theirs, one for
            // each order of the faces.
            nux_ffxh_rem_eof(h);
            nux_tef_to_ff_eof(A, B, &counter, h, 0, &err);
            if (!err)
                nux_tef_to_ff_eof(B, A, &counter, h, 1, &err);
            if (err)
                *st = err;
        }
        if (!*st) {
            NUX_FAFBXD *pair = nullptr;
            if (NUX_FAFBXD *p = h->fafbxd0)
                do {
                    // Only a pair stored in the same order as the header is accepted, since the
                    // data's A and B fields depend on it.
                    if (p->fA == fA && p->fB == fB)
                        pair = p;
                    p = p->next;
                } while (!pair && p && p != h->fafbxd0);
            // Faces can meet without any boundary point, as when a sphere cuts a plane in a circle
            // inside both faces. A pair without data, closed on itself, lets such curves be found;
            // it lives on the stack and never joins h.
            NUX_FAFBXD bare{};
            if (!pair) {
                bare.next = bare.prev = &bare;
                bare.fA = fA;
                bare.fB = fB;
                pair = &bare;
            }
            made = nux_xff_tedls(&counter, pair, header->ftol, &header->nteAdp, &header->nteBdp, st);
        }
    }
    // The clean-up is reached from every outcome after the headers were made; h is still null if
    // an edge pass failed.
    nux_db_tefxdh(&A);
    nux_db_tefxdh(&B);
    if (h)
        nux_db_ffxdh(&h);
    return made;
}

int nux_x_fac_fac_eps(NUX_XFF_HEADER *header, int *status) { return nux_xff_eps(header, 1, status); }

} // extern "C"
