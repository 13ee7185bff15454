// Interference test: cheap point iterations from the domain midpoints
// first, then the stages of the general road, stopping at the first one
// that settles the question.
#include "NurbsKernel/C/ssx/nux_ssxintf.h"

#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/intersect/nux_csxdist.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/queries/nux_clpt.h"
#include "NurbsKernel/C/queries/nux_cnorm.h"
#include "NurbsKernel/C/ssx/nux_ssxdstrb.h"
#include "NurbsKernel/C/ssx/nux_ssxexbi.h"
#include "NurbsKernel/C/ssx/nux_ssxgath.h"
#include "NurbsKernel/C/ssx/nux_ssxrec.h"
#include "NurbsKernel/C/ssx/nux_ssxres.h"
#include "NurbsKernel/C/ssx/nux_ssxtree.h"
#include "NurbsKernel/C/surfaces/nux_srfparam.h"
#include "NurbsKernel/C/topology/nux_evalte.h"

#include <cmath>
#include <cstring>

namespace {

// Decides whether two surfaces meet by trying cheap point iterations first and the costly stages
// only when these settle nothing. nux_xss_intf_chk drives the run. It tests for overlap, tries the
// two domain midpoints, builds both trees, tries the middle of the first near leaf pair, and then
// gathers, distributes and resolves, returning at the first stage that gives an answer. The later
// stages share the records in ssxintf_run, so they must run in this order, each reading what the
// one before left there. The two point functions can also be called on their own and update their
// start parameters in place.
void ssxintf_mid(const NUX_SURFACE *s, double *uv)
{
    double du[2], dv[2];
    nux_dom_def_srf(s, du, dv);
    uv[0] = 0.5 * (du[0] + du[1]);
    uv[1] = 0.5 * (dv[0] + dv[1]);
}

void ssxintf_node_mid(const NUX_SNODE *n, double *uv)
{
    // A node without a successor stands in for its own end, so the middle falls on its knot. With
    // knots 0.2 and 0.6 the middle is 0.4.
    const double u1 = n->unext ? *n->unext->u : *n->u, v1 = n->vnext ? *n->vnext->v : *n->v;
    uv[0] = 0.5 * (*n->u + u1);
    uv[1] = 0.5 * (*n->v + v1);
}

double ssxintf_dot(const double *a, const double *b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

void ssxintf_copy2(double *dst, const double *src)
{
    // Callers of the test may pass null for results they don't want; this check is what allows it.
    if (dst)
        dst[0] = src[0], dst[1] = src[1];
}

// The working records of one test, freed on every return.
struct ssxintf_run {
    NUX_XSS_HSPSP hs;
    NUX_XSS_HEADER hseg;
    ssxintf_run(NUX_SURFACE *a, NUX_SURFACE *b, double ftol)
    {
        NUX_XSS_3D_HEADER x3{};
        x3.srfA = a;
        x3.srfB = b;
        x3.ftol = ftol;
        // The initialiser clears the header but keeps its id, so the id needs a value before the
        // call; otherwise it would read an unset one.
        hseg.id = 0;
        nux_init_Hspsp_Hsegs(&x3, NUX_tol_dist, &hs, &hseg);
    }
    // Frees the contents only, since both records are members. This covers every early return of
    // the test, so no return path there needs its own cleanup.
    ~ssxintf_run()
    {
        nux_db_Hsegs_contents(&hseg);
        nux_db_Hspsp_contents(&hs);
    }
    // A copy would hold the same ring pointers, and both destructors would free them.
    ssxintf_run(const ssxintf_run &) = delete;
    ssxintf_run &operator=(const ssxintf_run &) = delete;
};

// The first point of any span pair, span records and pairs in ring order.
const NUX_XSSD *nux_xss_intf_first_xssd(const NUX_XSS_HSPSP *h)
{
    const NUX_XSS_SPA *a = h->spa0;
    if (!a)
        return nullptr;
    do {
        const NUX_XSS_SPASPB *p = a->spspb0;
        // A span pair can exist without points, so the walk goes on to the next pair instead of
        // stopping at the first one.
        if (p)
            do {
                if (p->xssd0)
                    return p->xssd0;
                p = p->next;
            } while (p && p != a->spspb0);
        a = a->next;
    } while (a && a != h->spa0);
    return nullptr;
}

} // namespace

extern "C" {

double nux_xss_intf_near_pt(NUX_SURFACE *a, NUX_SURFACE *b, double tol, int n, double *uvA, double *uvB)
{
    if (!a || !b || !uvA || !uvB)
        return -1.0;
    // The start values in uvA and uvB are overwritten: only A's midpoint is evaluated, and the
    // first step replaces B's.
    ssxintf_mid(a, uvA);
    ssxintf_mid(b, uvB);
    double PA[3], PB[3];
    if (nux_eval2_0(uvA[0], uvA[1], a, PA) < 0)
        return -1.0;
    double d1 = -1.0, d = -1.0;
    // Each step moves one side only, so uvA and uvB match the two points whose distance is
    // returned. With n below 1 no step runs and the result stays -1.
    for (int i = 1; i <= n; ++i) {
        int err = 0;
        if (i % 2) {
            if (nux_cls_pt_srf(b, PA, uvB, &err) != 1 || err || nux_eval2_0(uvB[0], uvB[1], b, PB) < 0)
                return -1.0;
        } else if (nux_cls_pt_srf(a, PB, uvA, &err) != 1 || err || nux_eval2_0(uvA[0], uvA[1], a, PA) < 0)
            return -1.0;
        const double D[3] = {PA[0] - PB[0], PA[1] - PB[1], PA[2] - PB[2]};
        d = std::sqrt(ssxintf_dot(D, D));
        if (i == 1)
            d1 = d;
        // The comparison is with the first step's distance, not the previous one. With tol 0.001
        // and a first distance of 0.5, a second of 0.4996 stops the loop because it exceeds
        // 0.4995, while 0.49 lets it go on.
        if (d < tol || (i > 1 && d > d1 - 0.5 * tol))
            break;
    }
    return d;
}

int nux_xss_intf_mid_pt(NUX_SURFACE *a, NUX_SURFACE *b, double tol, double *uvA, double *uvB)
{
    if (!a || !b || !uvA || !uvB)
        return 0;
    double PA[3], PB[3], NA[3], NB[3];
    if (nux_eval2_0normal(uvA[0], uvA[1], a, 1, PA, NA) < 0 || nux_eval2_0normal(uvB[0], uvB[1], b, 1, PB, NB) < 0)
        return 0;
    // The cross product of the normals runs along the intersection curve, so the plane through A's
    // point with this normal cuts the curve crosswise and gives the iteration a definite target.
    const double T[3] = {NA[1] * NB[2] - NA[2] * NB[1], NA[2] * NB[0] - NA[0] * NB[2], NA[0] * NB[1] - NA[1] * NB[0]};
    if (std::sqrt(ssxintf_dot(T, T)) <= NUX_tol_mach10)
        return 0; // parallel normals: no plane to step in
    // The iterations work on copies. When the plane iteration fails, the fallback can start again
    // from the caller's untouched parameters.
    double sa[2] = {uvA[0], uvA[1]}, sb[2] = {uvB[0], uvB[1]};
    if (nux_x_sspl_itr(a, b, sa, sb, PA, T, 0.01 * NUX_tol_dist) <= 0) {
        double oa[2], ob[2], QA[3], QB[3], dist = 0.0;
        if (nux_uvuv_to_ss_it(a, b, uvA, uvB, PA, PB, oa, ob, QA, QB, &dist) <= 0)
            return 0;
        sa[0] = oa[0], sa[1] = oa[1], sb[0] = ob[0], sb[1] = ob[1];
    }
    // Points and normals are taken again at the parameters reached, because those from the start
    // say nothing about the angle and gap there.
    if (nux_eval2_0normal(sa[0], sa[1], a, 1, PA, NA) < 0 || nux_eval2_0normal(sb[0], sb[1], b, 1, PB, NB) < 0)
        return 0;
    const double D[3] = {PA[0] - PB[0], PA[1] - PB[1], PA[2] - PB[2]};
    // Both tests are written as negated "less than", so a distance or cosine that is not a number
    // is rejected too. The caller's parameters change only after this line.
    if (!(ssxintf_dot(NA, NB) < NUX_tol_parall) || !(std::sqrt(ssxintf_dot(D, D)) < tol))
        return 0;
    ssxintf_copy2(uvA, sa);
    ssxintf_copy2(uvB, sb);
    return 1;
}

int nux_xss_intf_chk(NUX_SURFACE *a, NUX_SURFACE *b, double tol, int full, int *found, double *uvA, double *uvB,
                     double *tA, double *tB, int *status)
{
    if (found)
        *found = 0;
    if (status)
        *status = 0;
    if (!a || !b) {
        if (status)
            *status = 1;
        return -1;
    }
    const double x = NUX_tol_dist;
    double nA[2], nB[2];
    // The nearest pair into tA, tB; found only when the projections worked.
    auto nearest = [&]() {
        // At most five projections. When they fail, tA, tB and found stay as they were, which
        // leaves found at 0.
        if (nux_xss_intf_near_pt(a, b, x, 5, nA, nB) >= 0.0) {
            ssxintf_copy2(tA, nA);
            ssxintf_copy2(tB, nB);
            if (found)
                *found = 1;
        }
    };
    // A transversal point from the start parameters; the full form also
    // asks for a common normal from there.
    auto attempt = [&](double *sa, double *sb) {
        if (!nux_xss_intf_mid_pt(a, b, x, sa, sb))
            return false;
        // The meeting point is stored before the common normal is sought, so in the full form it
        // stays in uvA and uvB even when the attempt then fails and the later stages run.
        ssxintf_copy2(uvA, sa);
        ssxintf_copy2(uvB, sb);
        if (!full)
            return true;
        double ca[2] = {sa[0], sa[1]}, cb[2] = {sb[0], sb[1]};
        if (nux_cnor_srf_it(a, &ca[0], &ca[1], b, &cb[0], &cb[1], x, x, 5) <= 0)
            return false;
        ssxintf_copy2(tA, ca);
        ssxintf_copy2(tB, cb);
        if (found)
            *found = 1;
        return true;
    };
    if (!nux_xss_q_srf2_ov(a, b, x)) {
        if (full)
            nearest();
        return 0;
    }
    double sa[2], sb[2];
    ssxintf_mid(a, sa);
    ssxintf_mid(b, sb);
    if (attempt(sa, sb))
        return 1;
    // Built only after the cheap attempt, so a quick answer needs no trees or rings.
    ssxintf_run run(a, b, tol);
    int st = 0;
    nux_xss_tree_prep(a, b, 0, x, &run.hs.treeA, &run.hs.treeB, &st);
    auto fail = [&](int s) {
        if (status)
            *status = s;
        if (found)
            *found = 0;
        return -1;
    };
    // A tree may be missing although the status is 0; the failure is then reported as 1, so that
    // -1 never comes with a zero status here.
    if (st || !run.hs.treeA || !run.hs.treeB)
        return fail(st ? st : 1);
    // Looks for the first leaf of A that has a near leaf in B. If no leaf has one, nothing of A
    // lies near B and the answer is 0 without any gathering.
    const NUX_XSS_TNODE *leaf = nux_xss_tree_init_leaf(run.hs.treeA);
    while (leaf && !leaf->pairs)
        leaf = nux_xss_tree_next_leaf(const_cast<NUX_XSS_TNODE *>(leaf));
    if (!leaf) {
        if (full)
            nearest();
        return 0;
    }
    ssxintf_node_mid(leaf->node, sa);
    ssxintf_node_mid(leaf->pairs->leaf->node, sb);
    if (attempt(sa, sb))
        return 1;
    if (full)
        nux_xss_g_exbi_all(&run.hs, x, &st);
    else {
        // nux_xss_g_exbi_all makes its own cache, but the two passes called directly need one in
        // place. The B pass uses the same cache and runs only when the A pass found no crossing.
        nux_xss_db_ve(&run.hs.ve);
        run.hs.ve = static_cast<NUX_XSS_VE *>(nux_al_mem(static_cast<int>(sizeof(NUX_XSS_VE))));
        std::memset(static_cast<void *>(run.hs.ve), 0, sizeof(NUX_XSS_VE));
        int hit = 0;
        double ha[2] = {0, 0}, hb[2] = {0, 0};
        nux_xss_g_exbi_eA(&run.hs, x, 1, &hit, ha, hb, &st);
        if (!hit && !st)
            nux_xss_g_exbi_eB(&run.hs, x, 1, &hit, ha, hb, &st);
        // An error outranks a hit: with a nonzero status the crossing is not reported.
        if (hit) {
            if (st)
                return fail(st);
            ssxintf_copy2(uvA, ha);
            ssxintf_copy2(uvB, hb);
            return 1;
        }
    }
    if (st)
        return fail(st);
    // Gathering is over, so the cache is released before the next stages take memory. The call
    // also nulls the pointer, and the destructor then finds nothing left to free.
    nux_xss_db_ve(&run.hs.ve);
    int counter = 1;
    nux_xss_dstrb_cnorm(&run.hs, &run.hseg, x, &counter, &st);
    if (!st)
        nux_xss_dstrb_exbi(&run.hs, &counter, &st);
    if (st)
        return fail(st);
    // The short form needs just one point, so any distributed point answers it and resolving is
    // skipped. The full form goes on because it wants the segments.
    if (!full)
        if (const NUX_XSSD *p = nux_xss_intf_first_xssd(&run.hs)) {
            ssxintf_copy2(uvA, p->A.pV);
            ssxintf_copy2(uvB, p->B.pV);
            return 1;
        }
    nux_xss_resolve(&run.hs, &run.hseg, x, &counter, &st);
    if (st)
        return fail(st);
    NUX_XSS_PSEG *seg0 = reinterpret_cast<NUX_XSS_PSEG *>(run.hseg.pseg0);
    // Without segments the surfaces may still touch. A reference point with ptype -1 or 1 counts
    // as a meeting and goes to tA and tB; uvA and uvB are not set from it.
    if (!seg0) {
        const NUX_REFPT *r = run.hseg.refpt0;
        if (r)
            do {
                if (r->ptype == -1 || r->ptype == 1) {
                    ssxintf_copy2(tA, r->pVa);
                    ssxintf_copy2(tB, r->pVb);
                    if (found)
                        *found = 1;
                    return 1;
                }
                r = r->next;
            } while (r && r != run.hseg.refpt0);
        if (full)
            nearest();
        return 0;
    }
    if (seg0->ssxd0) {
        ssxintf_copy2(uvA, seg0->ssxd0->A.pV);
        ssxintf_copy2(uvB, seg0->ssxd0->B.pV);
    }
    if (!full)
        return 1;
    // A closed loop: a common normal from the mean of its parameters.
    const NUX_XSS_PSEG *loop = nullptr;
    const NUX_XSS_PSEG *s = seg0;
    do {
        // Equal vertex ids at both ends mark a closed loop. The search ends at the first one.
        if (s->ssxd0 && s->ssxd1 && s->ssxd0->V_id == s->ssxd1->V_id)
            loop = s;
        s = s->next;
    } while (!loop && s && s != seg0);
    if (!loop)
        return 1;
    double ma[2] = {0, 0}, mb[2] = {0, 0};
    int n = 0;
    for (const NUX_XSSD *p = loop->ssxd0; p; p = p->next) {
        // Counting the repeated end point would pull the mean towards it. For u values 0, 1, 1, 0,
        // 0 the four distinct points give 2 / 4 = 0.5, while all five would give 0.4.
        if (p == loop->ssxd1)
            break; // the last point is the first one again
        ma[0] += p->A.pV[0], ma[1] += p->A.pV[1], mb[0] += p->B.pV[0], mb[1] += p->B.pV[1];
        ++n;
        // Ends the walk after one turn of the ring if the end point was not met.
        if (p->next == loop->ssxd0)
            break;
    }
    if (n > 0) {
        ma[0] /= n, ma[1] /= n, mb[0] /= n, mb[1] /= n;
        nux_cnor_srf_it(a, &ma[0], &ma[1], b, &mb[0], &mb[1], x, x, 5);
    }
    ssxintf_copy2(tA, ma);
    ssxintf_copy2(tB, mb);
    if (found)
        *found = 1;
    return 1;
}

} // extern "C"
