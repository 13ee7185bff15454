// Procedural interface: Bezier spans, spline comparison, periodicity
// diagnosis and surface copies.
#include "NurbsKernel/C/interface/nux_nuxibez.h"

#include "NurbsKernel/C/curves/nux_bsquery.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/interface/nux_nuxi.h"
#include "NurbsKernel/C/objects/nux_box.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/objects/nux_store.h"
#include "NurbsKernel/C/queries/nux_qpred.h"
#include "NurbsKernel/C/surfaces/nux_snode.h"
#include "NurbsKernel/C/surfaces/nux_srfbez.h"
#include "NurbsKernel/C/topology/nux_topo.h"

#include <cmath>
#include <vector>

namespace {

// Knot values of the chain around the span at node: u[m - 1] is the span's
// start, u[m] its end; entries past the chain repeat the last one.
bool nuxibez_knots(NUX_CNODE *node, int m, std::vector<double> &u)
{
    u.assign(static_cast<size_t>(2 * m), 0.0);
    NUX_CNODE *p = node;
    // Filled backwards from the span's start. Where the chain has no earlier node, p stays put and
    // the first knot value is repeated.
    for (int i = m - 1; i >= 0; --i) {
        if (!p || !p->t)
            return false;
        u[static_cast<size_t>(i)] = *p->t;
        p = p->prev ? p->prev : p;
    }
    // The node must not be null. If it is the last of the chain there is no span after it, and the
    // loop fails on its first pass.
    p = node->next;
    for (int i = m; i < 2 * m; ++i) {
        if (!p || !p->t)
            return false;
        u[static_cast<size_t>(i)] = *p->t;
        p = p->next ? p->next : p;
    }
    return true;
}

double nuxibez_dist(const double *a, const double *b, int n)
{
    double s = 0.0;
    for (int i = 0; i < n; ++i)
        s += (a[i] - b[i]) * (a[i] - b[i]);
    return std::sqrt(s);
}

bool nuxibez_weights_agree(const NUX_CNODE *pa, const NUX_CNODE *a, const NUX_CNODE *na,
                           const NUX_CNODE *pb, const NUX_CNODE *b, const NUX_CNODE *nb, int dim)
{
    const double e = std::sqrt(NUX_tol_mach);
    const double wpa = pa->Pw[dim], wa = a->Pw[dim], wna = na->Pw[dim];
    const double wpb = pb->Pw[dim], wb = b->Pw[dim], wnb = nb->Pw[dim];
    if (std::fabs(wpa - wpb) <= e && std::fabs(wa - wb) <= e && std::fabs(wna - wnb) <= e)
        return true;
    // Weights may differ and still describe the same curve, as when they are multiplied by a
    // geometric progression. What stays fixed is next * previous / middle squared, compared here
    // cross-multiplied to avoid a division. Weights 1, 2, 4 against 1, 1, 1 give 4 on both sides
    // and agree. If both products are zero the strict comparison answers no.
    const double x = wna * wpa * wb * wb, y = wnb * wpb * wa * wa;
    return std::fabs(x - y) < 100.0 * e * (std::fabs(x) + std::fabs(y));
}

} // namespace

extern "C" {

int NUXI_bSplineSurfaceBispanAsBezier(NUX_SURFACE *surface, int i, int j, void **bezier)
{
    if (!surface)
        return -1;
    NUX_SNODE *nd = nux_snd_ij(surface, i, j);
    if (!nd || !bezier)
        return -2;
    // A Bezier passed in is reused; otherwise one is created and left in *bezier for the caller,
    // even if the conversion below fails.
    if (!*bezier)
        *bezier = nux_get_bi_Bez(surface->mu, surface->mv, surface->ratu, surface->ratv, surface->dim);
    if (!*bezier)
        return -3;
    // The conversion is given only the surface, so the patch is selected through its current node.
    // That node stays changed after the call.
    surface->node = nd;
    int err = 0;
    NUX_SURFACE *r = nux_srf_sp_to_Bez(surface, static_cast<NUX_SURFACE *>(*bezier), &err);
    return (!r || err) ? -3 : 0;
}

int NUXI_cubicSpanToBezierPoints(NUX_SPLINE *spline, double *p0, double *p1, double *p2, double *p3)
{
    if (!spline || !spline->node || !spline->node->next || spline->m != 3)
        return 0;
    NUX_CNODE *c = spline->node;
    // A shared knot pointer marks a span of zero length. Pointers are compared here, not values.
    if (c->t == c->next->t)
        return 0;
    const int dim = spline->dim, k = spline->rat ? dim + 1 : dim;
    double P[4][5] = {};
    NUX_CNODE *n = c;
    for (int i = 0; i < 4; ++i, n = n->next) {
        if (!n || !n->Pw)
            return 0;
        for (int d = 0; d < k && d < 5; ++d)
            P[i][d] = n->Pw[d];
        // The nodes hold plain coordinates beside the weight. Knot insertion blends linearly only
        // in homogeneous form, so the coordinates are multiplied by the weight first.
        if (spline->rat)
            for (int d = 0; d < dim; ++d)
                P[i][d] *= n->Pw[dim];
    }
    // P[i] belongs to the basis function starting at knot index i of u,
    // with u[2] the span start and u[3] its end (knots u[0..5]).
    std::vector<double> u;
    if (!nuxibez_knots(c, 3, u))
        return 0;
    const double a = u[2], b = u[3];
    // Raise b to multiplicity 3 (it counts from the span's end on).
    for (int mult = 0; mult < 3; ++mult) {
        // u[3] already equals b, so at most two insertions are needed. With knots 0 1 2 3 4 5 the
        // span is 2 to 3, and the knots become 0 1 2 3 3 4, then 0 1 2 3 3 3.
        int have = 0;
        for (int i = 3; i < 6; ++i)
            if (u[static_cast<size_t>(i)] == b)
                ++have;
        if (have >= 3)
            break;
        // Insert b: points i = 1..3 blend with knots u[i-1 .. i+2].
        for (int i = 3; i >= 1; --i) {
            const double tl = u[static_cast<size_t>(i) - 1], tr = u[static_cast<size_t>(i) + 2];
            const double al = tr > tl ? (b - tl) / (tr - tl) : 1.0;
            for (int d = 0; d < k; ++d)
                P[i][d] = (1.0 - al) * P[i - 1][d] + al * P[i][d];
        }
        // The later knots move up one place and the last is dropped, as it no longer affects this
        // span.
        for (int i = 5; i > 3; --i)
            u[static_cast<size_t>(i)] = u[static_cast<size_t>(i) - 1];
        u[3] = b;
    }
    // Then a, at the front.
    for (int mult = 0; mult < 3; ++mult) {
        int have = 0;
        for (int i = 0; i < 3; ++i)
            if (u[static_cast<size_t>(i)] == a)
                ++have;
        if (have >= 3)
            break;
        // The mirror image of the step above: it runs upwards because P[i] needs the old P[i + 1],
        // and factor 0 keeps the point. In the example the factors are 2/3, 1/2 and 0, and the
        // front knots go from 0 1 2 to 1 2 2, then to 2 2 2.
        for (int i = 0; i <= 2; ++i) {
            const double tl = u[static_cast<size_t>(i)], tr = u[static_cast<size_t>(i) + 3];
            const double al = tr > tl ? (a - tl) / (tr - tl) : 0.0;
            for (int d = 0; d < k; ++d)
                P[i][d] = (1.0 - al) * P[i][d] + al * P[i + 1][d];
        }
        for (int i = 0; i < 2; ++i)
            u[static_cast<size_t>(i)] = u[static_cast<size_t>(i) + 1];
        u[2] = a;
    }
    // Nothing is written before this point, so a return of 0 leaves the outputs untouched. A
    // rational spline's points stay multiplied by their weight, with the weight last, so each
    // array needs dim + 1 places. Null outputs are skipped.
    double *out[4] = {p0, p1, p2, p3};
    for (int i = 0; i < 4; ++i)
        if (out[i])
            for (int d = 0; d < k; ++d)
                out[i][d] = P[i][d];
    return 1;
}

int NUXI_areSplinesTheSame(NUX_SPLINE *a, NUX_SPLINE *b, int sameDirection)
{
    if (!a || !b || a->dim != b->dim || a->m != b->m || a->rat != b->rat || a->n != b->n)
        return 0;
    if (!nux_q_bs_mek(a) || !nux_q_bs_mek(b) || !a->node0 || !b->node0 || !b->noden)
        return 0;
    double tol = 1e-6;
    NUXI_getDistanceTolerance(&tol);
    const int m = a->m, dim = a->dim;
    NUX_CNODE *pa = a->node0;
    NUX_CNODE *pb = b->node0;
    // In the reversed comparison b is walked from its far end. The chain goes on past noden, so m
    // - 1 further steps reach the last control point: two for a cubic.
    if (!sameDirection) {
        pb = b->noden;
        for (int i = 0; i < m - 1 && pb && pb->next; ++i)
            pb = pb->next;
    }
    // These hide the direction, so the neighbours of pb match those of pa in either case.
    auto stepb = [sameDirection](NUX_CNODE *n) { return sameDirection ? n->next : n->prev; };
    auto backb = [sameDirection](NUX_CNODE *n) { return sameDirection ? n->prev : n->next; };
    for (int i = 0; i <= m; ++i) {
        if (!pa || !pb || !pa->Pw || !pb->Pw)
            return 0;
        if (!nux_q_dist(pa->Pw, pb->Pw, tol, dim))
            return 0;
        // The weight test needs a neighbour on both sides, so the first and last points compared
        // are left out of it.
        if (a->rat && i > 0 && i < m) {
            NUX_CNODE *qa = pa->prev, *na = pa->next, *qb = backb(pb), *nb = stepb(pb);
            if (!qa || !na || !qb || !nb || !qa->Pw || !na->Pw || !qb->Pw || !nb->Pw ||
                !nuxibez_weights_agree(qa, pa, na, qb, pb, nb, dim))
                return 0;
        }
        pa = pa->next;
        pb = stepb(pb);
    }
    return 1;
}

void NUXI_canBePeriodic(NUX_SPLINE *spline, int *pointsDiffer, int *knotsDiffer, int *notApplicable)
{
    int pd = 0, kd = 0, na = 0;
    double kt = 1e-10, d = 1e-6;
    NUXI_getKnotTolerance(&kt);
    NUXI_getDistanceTolerance(&d);
    double dom[4];
    // When the question does not apply, the other two answers stay 0, so a caller has to read
    // notApplicable first.
    if (!spline || nux_id_object(spline) != NUX_SPLINE_ID || spline->dim <= 0 || spline->m < 1 ||
        !spline->node0 || !spline->noden || nux_domain(spline, dom) != 0) {
        na = 1;
    } else {
        nux_mmbox *box = nux_box(spline);
        const int k = spline->dim + (spline->rat ? 1 : 0);
        // A negative diagonal means that no box was available; the distance tolerance is then left
        // unscaled.
        double diag = -1.0;
        if (box && box->min && box->max) {
            diag = 0.0;
            for (int i = 0; i < spline->dim; ++i)
                diag += (box->max[i] - box->min[i]) * (box->max[i] - box->min[i]);
            diag = std::sqrt(diag);
        }
        if (diag >= 0.0 && diag < d) {
            na = 1;
        } else {
            // Small splines get a tighter tolerance: a diagonal of 0.1 turns 1e-6 into 1e-7. The
            // machine tolerance is the lower limit. The knot tolerance shrinks in the same way
            // with a domain shorter than 1.
            if (diag >= 0.0 && diag < 1.0)
                d *= diag;
            d = std::fmax(d, NUX_tol_mach);
            const double range = *spline->noden->t - *spline->node0->t;
            if (range < 1.0)
                kt *= range;
            kt = std::fmax(std::fmax(kt, NUX_tol_mach), 0.0);
            NUX_CNODE *e = spline->noden, *f = spline->node0;
            // The distance covers k values, so for a rational spline a difference in weight counts
            // as well.
            if (nuxibez_dist(e->Pw, f->Pw, k) > d)
                pd = 1;
            const double t0 = *f->t, t1 = *e->t;
            NUX_CNODE *ea = e->next, *fa = f->next, *fb = f->prev, *eb = e->prev;
            // The nodes after the end must repeat those after the start, and the nodes before the
            // start those before the end, one period apart. For a domain 0 to 4, knots 5 and 6
            // past the end match 1 and 2, and -1 before the start matches 3. Points are compared
            // only where the knots agree.
            for (; ea; ea = ea->next, fa = fa ? fa->next : nullptr, fb = fb ? fb->prev : nullptr,
                       eb = eb ? eb->prev : nullptr) {
                if (!fa || !fa->t || !ea->t)
                    break;
                bool differ = std::fabs((*ea->t - t1) - (*fa->t - t0)) > kt;
                if (fb && fb->t && eb && eb->t)
                    differ = differ || std::fabs((*fb->t - t0) - (*eb->t - t1)) > kt;
                if (differ)
                    kd = 1;
                else if (ea->Pw && fa->Pw && nuxibez_dist(ea->Pw, fa->Pw, k) > d)
                    pd = 1;
            }
        }
    }
    if (pointsDiffer)
        *pointsDiffer = pd;
    if (knotsDiffer)
        *knotsDiffer = kd;
    if (notApplicable)
        *notApplicable = na;
}

int NUXI_copySurface(void *ob, void **out)
{
    if (out)
        *out = nullptr;
    if (!ob || !out)
        return -1;
    const int id = nux_id_object(ob);
    if (id == NUX_SURFACE_ID) {
        *out = nux_copy(ob);
        return 0;
    }
    if (id != NUX_FACE_ID)
        return -1;
    NUX_FACE *first = static_cast<NUX_FACE *>(ob);
    // The surface is copied once, from the first face, and every face copy is given that one.
    void *srf = first->srf ? nux_copy(first->srf) : nullptr;
    NUX_FACE *ring = nullptr, *last = nullptr;
    NUX_FACE *f = first;
    do {
        // Each copy is made without its surface; all share the new one.
        void *own = f->srf;
        f->srf = nullptr;
        NUX_FACE *cp = static_cast<NUX_FACE *>(nux_copy(f));
        // The source face gets its surface back at once, before the result of the copy is even
        // tested.
        f->srf = own;
        if (cp) {
            cp->srf = srf;
            cp->next = cp->prev = cp;
            if (!ring) {
                ring = last = cp;
            } else {
                // Appends at the tail, so the copies keep the order of the source. A face whose
                // copy failed is left out of the ring.
                cp->prev = last;
                cp->next = ring;
                last->next = cp;
                ring->prev = cp;
                last = cp;
            }
        }
        f = f->next;
    } while (f && f != first);
    // With no face copied, nothing refers to the new surface, so it has to be released here.
    if (!ring && srf)
        nux_delete(&srf);
    *out = ring;
    return 0;
}

int NUXI_getNumberFacesinList(struct nux_face *face)
{
    if (!face)
        return 0;
    int n = 0;
    NUX_FACE *f = face;
    // Stops at a null link or on returning to the starting face, so open lists count from the
    // given face on. A chain that loops back to some other face would not end.
    do {
        ++n;
        f = f->next;
    } while (f && f != face);
    return n;
}

} // extern "C"
