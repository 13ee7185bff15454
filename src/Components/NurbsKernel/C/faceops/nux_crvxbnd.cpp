// Crossings of a space curve with a face's trimming edges, merged along
// the curve and the stretches between them classified.
#include "NurbsKernel/C/faceops/nux_crvxbnd.h"

#include <cmath>
#include <memory>
#include <vector>

#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/ffx/nux_tef2ff.h"
#include "NurbsKernel/C/intersect/nux_ccxeps.h"
#include "NurbsKernel/C/intersect/nux_xrec.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/queries/nux_clpt.h"
#include "NurbsKernel/C/queries/nux_pton.h"
#include "NurbsKernel/C/queries/nux_qpred.h"
#include "NurbsKernel/C/topology/nux_ptface.h"

namespace {

// An edge's 3D curve as a curve record: the curve itself, or a spline
// wrapped for as long as this lives.
class CxbCurve {
public:
    // A curve is only borrowed, while a spline gets a wrapper owned by this object. The pointer
    // from get() must therefore not outlive it, and it is null for a null object or one of another
    // kind.
    explicit CxbCurve(void *obj)
    {
        if (obj && nux_id_object(obj) == NUX_CURVE_ID) {
            c_ = static_cast<NUX_CURVE *>(obj);
        } else if (obj && nux_id_object(obj) == NUX_SPLINE_ID) {
            wrap_ = std::make_unique<NuxOneSplineCurve>(static_cast<NUX_SPLINE *>(obj));
            c_ = &wrap_->c;
        }
    }
    NUX_CURVE *get() const { return c_; }

private:
    std::unique_ptr<NuxOneSplineCurve> wrap_;
    NUX_CURVE *c_ = nullptr;
};

// The trimming edges of every loop of the face that reach a 3D curve.
std::vector<NUX_TEDGE *> cxb_edges(NUX_FACE *face)
{
    // Edges without a 3D curve are left out, so the later steps can count on nux_edge_of_te giving
    // something for each entry.
    std::vector<NUX_TEDGE *> out;
    for (NUX_BOUNDARY *b = face->ob; b;) {
        for (NUX_TEDGE *te = b->te0; te;) {
            if (nux_edge_of_te(te))
                out.push_back(te);
            te = te->next;
            if (te == b->te0)
                break;
        }
        b = b->next;
        if (b == face->ob)
            break;
    }
    return out;
}

// C has one tangent direction at s (no corner there).
bool cxb_smooth(NUX_CURVE *C, double s)
{
    // Compares the derivatives from the right and from the left. If either cannot be evaluated the
    // point counts as a corner, which lets cxb_merge keep it.
    double P[4], Dr[4], Dl[4];
    if (nux_eval1_1(s, C, P, Dr) < 0 || nux_evalb1_1(s, C, P, Dl) < 0)
        return false;
    return nux_q_V_parallel(Dr, Dl, C->dim) == 1;
}

// The record moves to the position of the point as well as taking its edge. seg 1 here marks a
// point whose to is 0 and is provisional: cxb_classify sets it anew for every record but the last.
void cxb_take(NUX_CVXBND *r, const NUX_CCXD_EPS *p, NUX_TEDGE *te)
{
    r->t = p->s;
    r->te = te;
    r->te_t = p->t;
    r->dist = p->dist;
    r->seg = p->to == 0 ? 1 : 0;
}

// Merges one intersection point of C with te's 3D curve into the ring,
// moving *cur along it. False when a record cannot be made.
bool cxb_merge(NUX_CVXBND *head, NUX_CVXBND **cur, const NUX_CCXD_EPS *p, NUX_TEDGE *te, NUX_CURVE *C,
               double tol)
{
    // Head and last are the records at the two ends of the domain. The cursor stays where the
    // previous point left it, so points arriving in order need few steps. It never moves onto
    // last, so there is a following record to compare with.
    const double tk = NUX_tol_knot, s = p->s;
    NUX_CVXBND *last = head->prev;
    NUX_CVXBND *r = *cur;
    while (r != head && s < r->t - tk)
        r = r->prev;
    while (r->next != last && s > r->next->t + tk)
        r = r->next;
    *cur = r;
    NUX_CVXBND *n = r->next;
    NUX_CVXBND *at = std::fabs(s - r->t) <= tk ? r : (std::fabs(s - n->t) <= tk ? n : nullptr);
    if (at) {
        // An existing record is replaced when the new point has to 0 and the record has seg 0,
        // when the record is a bare end and the point is within tolerance, or when the point is
        // closer.
        if ((at->seg == 0 && p->to == 0) || (!at->te && p->dist < NUX_tol_dist + tol) || p->dist < at->dist)
            cxb_take(at, p, te);
        return true;
    }
    // A point outside the domain is dropped, which is not an error, so the result is true.
    if (!(s > r->t && s < n->t))
        return true;
    // A near miss along a smooth stretch of C is no crossing, unless the
    // edge ends there on the curve.
    if (cxb_smooth(C, s) && (!p->md_A_to_B || !p->md_B_to_A)) {
        const int v = nux_at_V_tedge(p->t, te);
        if (!((v == -1 || v == 1) && p->md_B_to_A && p->dist < NUX_tol_dist + tol))
            return true;
    }
    NUX_CVXBND *x = nux_bld_cvxbnd(n, r, s, p->t, te, p->dist, p->to == 0 ? 1 : 0);
    return x != nullptr;
}

bool cxb_on(const double *P, NUX_CURVE *crv, const double *hint, double x)
{
    NUX_PT_ON_BS_DATA rec{};
    return crv && nux_pt_on_crv_eps(P, crv, hint, x, &rec) != 0;
}

// seg of every stretch but the last record's; false on a status.
bool cxb_classify(NUX_CVXBND *head, NUX_FACE *face, NUX_CURVE *C, const std::vector<NUX_TEDGE *> &edges,
                  double tol)
{
    // The tolerance for lying on an edge does not drop below the distance tolerance, even if tol
    // is 0.
    const double s = std::fmax(tol, NUX_tol_dist);
    auto *srf = static_cast<NUX_SURFACE *>(face->srf);
    for (NUX_CVXBND *r = head; r->next != head; r = r->next) {
        NUX_CVXBND *n = r->next;
        // The records split C at its crossings, so the midpoint speaks for the whole stretch.
        double tm = 0.5 * (r->t + n->t), M[4];
        if (nux_eval1_0(tm, C, M) < 0)
            return false;
        int seg = -1;
        void *E = r->te ? nux_edge_of_te(r->te) : nullptr;
        const bool same = E && n->te && nux_edge_of_te(n->te) == E;
        if (same) {
            CxbCurve ec(E);
            double Q[4];
            // Both records naming one edge does not prove that C follows it: a chord meets an arc
            // at both ends too. So the middle of the edge must lie on C and the middle of C on the
            // edge.
            if (ec.get() && nux_eval1_0(0.5 * (r->te_t + n->te_t), ec.get(), Q) >= 0 &&
                cxb_on(Q, C, &tm, r->te->e_tol + s) && cxb_on(M, ec.get(), nullptr, s))
                seg = 1;
        } else {
            for (NUX_TEDGE *te : edges) {
                CxbCurve ec(nux_edge_of_te(te));
                if (cxb_on(M, ec.get(), nullptr, s)) {
                    seg = 1;
                    break;
                }
            }
        }
        if (seg != 1) {
            double uv[2] = {0.0, 0.0};
            int err = 0, doubt = 0;
            const int found = nux_cls_pt_srf(srf, M, uv, &err);
            if (err)
                return false;
            // Ends as 0 for a midpoint inside the boundaries and 2 for one outside or not found on
            // the surface; 1 was given above to a stretch along an edge. A doubtful answer fails
            // the classification.
            const int act = found ? nux_bnd_active(uv[0], uv[1], face->ob, &doubt) : 0;
            if (doubt)
                return false;
            seg = act == 1 ? 0 : 2;
        }
        r->seg = seg;
    }
    return true;
}

} // namespace

extern "C" {

NUX_CVXBND *nux_crv_x_bnds(NUX_FACE *face, NUX_CURVE *crv, double tol, int *status)
{
    int dummy = 0;
    if (!status)
        status = &dummy;
    *status = 0;
    double d[2];
    if (!face || !face->srf || nux_id_object(face->srf) != NUX_SURFACE_ID || !crv ||
        nux_id_object(crv) != NUX_CURVE_ID || nux_domain(crv, d) != 0) {
        *status = 1;
        return nullptr;
    }
    // The ring starts as two bare records at the ends of the domain. cxb_merge relies on both,
    // since it inserts only between existing records.
    NUX_CVXBND *head = nux_bld_cvxbnd(nullptr, nullptr, d[0], 0.0, nullptr, 0.0, 0);
    if (!head || !nux_bld_cvxbnd(head, head, d[1], 0.0, nullptr, 0.0, 0)) {
        nux_dbl_cvxbnd(&head);
        *status = 1;
        return nullptr;
    }
    const std::vector<NUX_TEDGE *> edges = cxb_edges(face);
    NUX_CVXBND *cur = head;
    for (NUX_TEDGE *te : edges) {
        CxbCurve ec(nux_edge_of_te(te));
        if (!ec.get())
            continue;
        NUX_XCC_HEADER *h = nux_bld_ccxh_eps(crv, ec.get(), std::fmax(te->e_tol + tol, NUX_tol_dist), nullptr);
        int st = h ? 0 : 1;
        if (h)
            nux_x_crv_crv_eps(h, &st);
        bool ok = st == 0;
        if (ok && h->ccxd0) {
            NUX_CCXD_EPS *p = h->ccxd0;
            do {
                ok = cxb_merge(head, &cur, p, te, crv, tol);
                p = p->next;
            } while (ok && p != h->ccxd0);
        }
        if (h) {
            // The points hang on the header and are released before it, on success and on failure
            // alike.
            nux_db_ccxdl_eps(&h->ccxd0);
            nux_db_ccxh_eps(&h);
        }
        if (!ok) {
            nux_dbl_cvxbnd(&head);
            *status = st ? st : 1;
            return nullptr;
        }
    }
    // Unlike the earlier failures, which return null, this one still hands back the ring with
    // status 1, and its stretches may be only partly classified.
    if (!cxb_classify(head, face, crv, edges, tol))
        *status = 1;
    return head;
}

} // extern "C"
