// Intersection curves starting or ending where a trimming edge meets a face.
#include "NurbsKernel/C/faceops/nux_ewrtf.h"

#include <cmath>

#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/faceops/nux_fbetw.h"
#include "NurbsKernel/C/ffx/nux_tef2ff.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/objects/nux_vec.h"
#include "NurbsKernel/C/queries/nux_qpred.h"
#include "NurbsKernel/C/surfaces/nux_srfnorm.h"
#include "NurbsKernel/C/topology/nux_lfpred.h"
#include "NurbsKernel/C/topology/nux_topnav.h"

namespace {

double ewrtf_dot(const double *a, const double *b) { return nux_v_dot(a, b, 3); }

// The triple product N . (a x b) is positive when a turns to b counterclockwise about N. With N =
// (0,0,1), a = (1,0,0) and b = (0,1,0) it gives 1; swapping a and b gives -1.
double ewrtf_triple(const double *N, const double *a, const double *b)
{
    double c[3];
    nux_V_AxB(a, b, c);
    return ewrtf_dot(N, c);
}

// Unit tangent (padded to 3) of a curve of dimension d.
bool ewrtf_tangent(void *crv, double t, int side, double *T)
{
    double P[3] = {0, 0, 0}, t3[3] = {0, 0, 0};
    const int d = nux_dim(crv);
    // T is written after this test has passed, so on failure the caller's T keeps its old contents
    // and must not be read.
    if (d < 1 || d > 3 || nux_eval1_0tk(t, crv, side, P, t3, nullptr) < 0)
        return false;
    for (int i = 0; i < 3; ++i)
        T[i] = i < d ? t3[i] : 0.0;
    return true;
}

// Direction D against the boundary edge of F that datum x names: +-1, or 2
// no 3D edge, 3 not an edge of F, 4 no tangent, 5 perpendicular.
int ewrtf_dir_ote(const double *D, NUX_TEFXD *x, NUX_FACE *F)
{
    NUX_TEDGE *ote = x ? x->te : nullptr;
    void *E = ote ? nux_edge_of_te(ote) : nullptr;
    if (!E)
        return 2;
    if (nux_face_of_te(ote) != F)
        return 3;
    double T[3];
    if (!ewrtf_tangent(E, x->d, 1, T))
        return 4;
    double dt = ewrtf_dot(D, T);
    // Only an exactly zero product at a vertex reaches the neighbour test. Any other product,
    // however small, already has a usable sign.
    if (dt == 0.0 && ote->edge && nux_at_V_tedge(x->d, ote) != 0) {
        // At a vertex of F the datum names one of its two edges there; the
        // run may lie along the other (a seam leaving an end circle). Its
        // tangent is taken at its own end nearest the vertex.
        NUX_TEDGE *n = nux_at_true_end(x->d, ote) ? nux_te_next_true(ote) : nux_te_prev_true(ote);
        // The neighbour counts only if it also bounds F; otherwise En is null, the step is skipped
        // and the result stays 5.
        void *En = n && nux_face_of_te(n) == F ? nux_edge_of_te(n) : nullptr;
        double P[4], P0[4], P1[4], dom[2], Tn[3];
        if (En && nux_eval1_0(x->d, E, P) >= 0 && nux_domain(En, dom) == 0 && nux_eval1_0(dom[0], En, P0) >= 0 &&
            nux_eval1_0(dom[1], En, P1) >= 0) {
            double d0 = 0.0, d1 = 0.0;
            for (int i = 0; i < 3; ++i) {
                d0 += (P0[i] - P[i]) * (P0[i] - P[i]);
                d1 += (P1[i] - P[i]) * (P1[i] - P[i]);
            }
            // The neighbour's end is picked by squared distance to the point, not by its direction
            // flags. The tangent side then looks into the curve: 1 at the start of its domain, -1
            // at the end.
            const bool end = d1 < d0;
            if (ewrtf_tangent(En, dom[end ? 1 : 0], end ? -1 : 1, Tn) && ewrtf_dot(D, Tn) != 0.0) {
                // ote must move to the neighbour together with dt, because the sign below is read
                // against ote->revedge.
                ote = n;
                dt = ewrtf_dot(D, Tn);
            }
        }
    }
    if (dt == 0.0)
        return 5;
    const int s = dt > 0.0 ? 1 : -1;
    // The sign is relative to the direction in which F runs the edge, not to the curve's own
    // parameter. With dt = 0.3, flipnorm 0 and revedge 1, s is 1 and the flags differ, so the
    // result is -1.
    return F->flipnorm == ote->revedge ? s : -s;
}

// Class of a run code: 1 positive side, 0 in or along the face, -1
// negative side, 9 none.
int ewrtf_class(int G)
{
    if (G == 1 || G == 2)
        return 1;
    if (G == 3 || G == 4)
        return 0;
    if (G == -1 || G == -2)
        return -1;
    return 9;
}

// Whether B lies in the sector from A to C turning positively about N.
bool ewrtf_sector(const double *A, const double *B, const double *C, const double *N)
{
    // B must turn positively from A, and C positively from B. With N = z, A = x and C = y, B =
    // (1,1,0) gives 1 and 1 and lies inside, while B = (-1,1,0) gives 1 and -1 and lies outside.
    const double m = NUX_tol_machsqrt;
    const double ab = ewrtf_triple(N, A, B);
    // Nearly parallel directions make the product's sign meaningless, so the dot product decides:
    // B on the sector's border counts as inside, B pointing the opposite way does not.
    if (std::fabs(ab) < m)
        return ewrtf_dot(A, B) > 0.0;
    if (ab < 0.0)
        return false;
    const double bc = ewrtf_triple(N, B, C);
    if (std::fabs(bc) < m)
        return ewrtf_dot(C, B) > 0.0;
    return bc > 0.0;
}

// Face f's (u, v) at point pt: R holds the entry edge's face first and its
// twin's second, and the edge met may be either of the two, so the half
// other than the expected one (side) is taken where only it lies at P.
const double *ewrtf_uv_on(NUX_TEFXDP *pt, NUX_FACE *f, int side)
{
    // A (u, v) pair is accepted when the face point it gives is within NUX_tol_dist of P; a failed
    // evaluation counts as not at P.
    auto at_P = [&](const double *uv) {
        double S[3], N[3];
        if (nux_eval_face_0_n(uv[0], uv[1], f, S, N) < 0)
            return false;
        const double d[3] = {S[0] - pt->P[0], S[1] - pt->P[1], S[2] - pt->P[2]};
        return std::sqrt(ewrtf_dot(d, d)) <= NUX_tol_dist;
    };
    const double *want = pt->R + 2 * side, *other = pt->R + 2 * (1 - side);
    // The swap needs proof on both sides: the expected pair misses P and the other hits it. If
    // both or neither fit, the expected pair stays. A null f short-circuits before any evaluation,
    // so callers may pass a missing face across.
    return f && !at_P(want) && at_P(other) ? other : want;
}

// Where face T, across an edge with unit tangent t along the contact
// direction (t . X = tX), leaves against F's normal N_F: 1 in front, -1
// behind, 0 where there is no T, the edge does not run along the contact
// or T leaves tangent to F.
int ewrtf_across_side(const double *t, double tX, NUX_FACE *T, NUX_TEFXDP *pt, const double *N_F)
{
    // The comparison with 1 presumes that t and X are unit vectors; only then is tX the cosine of
    // the angle between them.
    if (!T || std::fabs(tX) < 1.0 - NUX_tol_ortho)
        return 0;
    double S[3], NT[3], w[3];
    const double *uvT = ewrtf_uv_on(pt, T, 1);
    if (nux_eval_face_0_n(uvT[0], uvT[1], T, S, NT) < 0)
        return 0;
    // T's side of the edge runs towards t x N_T
    nux_V_AxB(t, NT, w);
    // With t = x and N_T = y, w is z: against N_F = z that gives 1, in front. With N_T = -y, w is
    // -z and the result is -1. Values within NUX_tol_machsqrt of zero count as tangent.
    const double d = ewrtf_dot(w, N_F);
    return d > NUX_tol_machsqrt ? 1 : d < -NUX_tol_machsqrt ? -1 : 0;
}

// Whether te, at point pt with datum d on F and run code raw 0 on that
// side, leaves F there: the point lies on F's boundary, not at te's end.
bool ewrtf_leaves_face(NUX_TEDGE *te, NUX_TEFXDP *pt, NUX_TEFXD *d, int raw)
{
    // raw must be the run code as stored. Callers replace a 0 with another code before
    // classifying, and a replaced code would stop this test from answering yes.
    if (raw != 0 || !d || !d->te)
        return false;
    void *E = nux_edge_of_te(te);
    double dm[2];
    if (!E || nux_domain(E, dm) != 0)
        return false;
    // Both domain ends are excluded because there the 0 can simply mean that the edge stops, which
    // says nothing about leaving F.
    return std::fabs(pt->a - dm[0]) >= NUX_tol_machsqrt && std::fabs(pt->a - dm[1]) >= NUX_tol_machsqrt;
}

// What the three decisions share at one point.
struct EwrtfPoint {
    // p is the edge by which C's boundary arrives at the point and q the one by which it goes on;
    // pp and qp are the matching points on them.
    NUX_TEDGE *p, *q;
    NUX_TEFXDP *pp, *qp;
    NUX_TEFXD *dp = nullptr, *dq = nullptr;
    // C is the face that owns p, F the face met, Tp and Tq the faces across p and q. The last two
    // stay null on an edge without a twin, and whole() does not ask for them.
    NUX_FACE *C = nullptr, *F = nullptr, *Tp = nullptr, *Tq = nullptr;
    // wp and wq are 1 where the edge's curve runs against the direction in which C's boundary uses
    // it.
    int wp = 0, wq = 0;
    void *Ep = nullptr, *Eq = nullptr;
    double tp[3] = {0, 0, 0}, tq[3] = {0, 0, 0};
    int U = 0;
    int rawGp = 0, rawGq = 0;

    EwrtfPoint(NUX_TEDGE *p_, NUX_TEFXDP *pp_, NUX_TEDGE *q_, NUX_TEFXDP *qp_) : p(p_), q(q_), pp(pp_), qp(qp_)
    {
        dp = pp ? pp->tefxd0 : nullptr;
        dq = qp ? qp->tefxd0 : nullptr;
        C = p ? nux_face_of_te(p) : nullptr;
        F = dp ? static_cast<NUX_FACE *>(dp->ob) : nullptr;
        Tp = (p && p->twin) ? nux_face_of_te(p->twin) : nullptr;
        Tq = (q && q->twin) ? nux_face_of_te(q->twin) : nullptr;
        const int f = C ? C->flipnorm : 0;
        wp = p && f != p->revedge;
        wq = q && f != q->revedge;
        Ep = p ? nux_edge_of_te(p) : nullptr;
        Eq = q ? nux_edge_of_te(q) : nullptr;
        // For p the code before the point is wanted, for q the one after it. A curve used in
        // reverse swaps the two entries, so wp = 1 reads ip1[1] for p, while wq = 1 reads ip1[0]
        // for q.
        if (dp)
            rawGp = wp ? dp->ip1[1] : dp->ip1[0];
        if (dq)
            rawGq = wq ? dq->ip1[0] : dq->ip1[1];
    }
    // This must hold before turn(), which reads pp->a and qp->a unchecked. The edge curves Ep and
    // Eq are not covered here, so the callers test those themselves.
    bool whole() const { return p && q && pp && qp && dp && dq && C && F; }
    // Turning code with the oriented tangents; the turning status.
    int turn(const double *N)
    {
        int st = 0;
        // Besides U this fills tp and tq, the tangents in C's boundary direction that the later
        // decisions use. On a nonzero status U is 99 and the tangents are not to be used.
        U = nux_turn_at_V(N, wp, pp->a, Ep, wq, qp->a, Eq, tp, tq, &st);
        return st;
    }
};

void ewrtf_clear(NUX_EWF_TAN_RES *R)
{
    if (R)
        *R = NUX_EWF_TAN_RES{0, 0, 0, 0, 0, 0};
}

// Only the first of the two result slots is written; side1, on1 and mark1 keep what they had.
void ewrtf_set0(NUX_EWF_TAN_RES *R, int side, int on, int mark)
{
    R->side0 = side;
    R->on0 = on;
    R->mark0 = mark;
}

// The set-up both tangent cases share: run codes, directions against F's
// edges and the between-faces test of the tangent variant.
struct EwrtfTan {
    // setup() has to succeed before Bp() or Bq() is asked, since they use the tangents and faces
    // it has checked. Callers test bst once after all their decisions.
    EwrtfPoint w;
    int id, flag;
    const double *N_C, *N_F;
    NUX_SNODE *dataC, *dataF;
    int *status;
    // cp and cq are the classes of Gp and Gq. hp and hq stay 0 unless the code is 4, so hp == -1
    // already implies a run along an edge of F. bst keeps the first failure of the between-faces
    // test.
    int Gp = 3, Gq = 3, cp = 0, cq = 0, hp = 0, hq = 0, bst = 0;

    EwrtfTan(int id_, int flag_, NUX_TEDGE *p, NUX_TEFXDP *pp, NUX_TEDGE *q, NUX_TEFXDP *qp, const double *nc,
             const double *nf, NUX_SNODE *dc, NUX_SNODE *df, int *st)
        : w(p, pp, q, qp), id(id_), flag(flag_), N_C(nc), N_F(nf), dataC(dc), dataF(df), status(st)
    {
    }
    int fail(int loc)
    {
        nux_error(id, loc, NUX_ERR_DEGENERATE, 2, status);
        return 1;
    }
    // 0, or the failure location; run codes 0 read as read0 gives them.
    template <class Read0> int setup(Read0 read0)
    {
        // The locations returned are 1 for incomplete input or an unknown run code, 2 for a failed
        // turning code and 4 for a missing direction along F's edge. Location 3 is left to the
        // callers for a failed between-faces test.
        if (!w.whole() || !w.Ep || !w.Eq)
            return 1;
        if (w.turn(N_C))
            return 2;
        // read0 runs after whole() has passed, because it may read the points and edges of w
        // without checking them.
        read0(*this);
        cp = ewrtf_class(Gp);
        cq = ewrtf_class(Gq);
        if (cp == 9 || cq == 9)
            return 1;
        int est = 0;
        // nux_e_on_e_dir reports failure by returning 0; its own status goes into the local est,
        // and the caller receives location 4 instead.
        if (Gp == 4 && (hp = nux_e_on_e_dir(w.tp, w.dp->d, w.dp->te, &est)) == 0)
            return 4;
        if (Gq == 4 && (hq = nux_e_on_e_dir(w.tq, w.dq->d, w.dq->te, &est)) == 0)
            return 4;
        return 0;
    }
    bool between(const double *t, NUX_FACE *T, NUX_TEFXDP *pt)
    {
        // After one failure no further test is run, so bst cannot be overwritten and every later
        // answer is false until the caller reports it.
        if (bst)
            return false;
        const double *uvT = ewrtf_uv_on(pt, T, 1);
        const int r = nux_f_betw_fe_ft_tan(flag, t, N_F, N_C, w.F, w.C, T, dataF, dataC, uvT, &bst);
        return !bst && r != 0;
    }
    bool Bp() { return between(w.tp, w.Tp, w.pp); }
    bool Bq() { return between(w.tq, w.Tq, w.qp); }
};

} // namespace

extern "C" {

// Turn of the path from P, ending at a, to Q, starting at b, about N: 0 straight on, 1 positive,
// -1 negative, 2 a cusp whose curves bend alike, 4 no sign. On failure it returns 99 with *status
// 1 or 2 for a missing tangent of P or Q, 3 or 4 for one not perpendicular to N; T1o and T2o are
// then not written.
int nux_turn_at_V(const double *N, int rev1, double a, void *P, int rev2, double b, void *Q, double *T1o,
                  double *T2o, int *status)
{
    int st0 = 0;
    int *st = status ? status : &st0;
    *st = 0;
    const double Z[3] = {0, 0, 1};
    const double *Nv = N ? N : Z;
    double T1[3], T2[3];
    if (!P || !ewrtf_tangent(P, a, 1, T1)) {
        *st = 1;
        return 99;
    }
    if (rev1)
        for (double &x : T1)
            x = -x;
    auto out = [&](int r) {
        for (int i = 0; i < 3; ++i) {
            if (T1o)
                T1o[i] = T1[i];
            if (T2o)
                T2o[i] = T2[i];
        }
        return r;
    };
    // The same curve at the same parameter goes straight on by definition, so Q is not evaluated
    // and rev2 is not read.
    if (P == Q && a == b) {
        for (int i = 0; i < 3; ++i)
            T2[i] = T1[i];
        return out(0);
    }
    if (!Q || !ewrtf_tangent(Q, b, 1, T2)) {
        *st = 2;
        return 99;
    }
    if (rev2)
        for (double &x : T2)
            x = -x;
    const int d = nux_dim(P);
    if (d == 3) {
        // In space the turn is measured about N, so a tangent leaning out of the plane of N is
        // refused. Plane curves skip this test.
        if (std::fabs(ewrtf_dot(T1, Nv)) > NUX_tol_ortho) {
            *st = 3;
            return 99;
        }
        if (std::fabs(ewrtf_dot(T2, Nv)) > NUX_tol_ortho) {
            *st = 4;
            return 99;
        }
    }
    // in the plane only the normal's z counts
    const double Np[3] = {0, 0, Nv[2]};
    // With a plane curve and a normal such as (1,0,0), Np is zero and so is the area below; for
    // tangents that are not parallel the result is then 4.
    const double *Nc = d == 3 ? Nv : Np;
    const int par = nux_q_V_parallel(T1, T2, 3);
    if (par == 1)
        return out(0);
    if (par != -1) {
        const double area = ewrtf_triple(Nc, T1, T2);
        return out(area > 0.0 ? 1 : area < 0.0 ? -1 : 4);
    }
    // a cusp: which way the two curves bend away from each other
    double K1[3] = {0, 0, 0}, K2[3] = {0, 0, 0}, k1[3] = {0, 0, 0}, k2[3] = {0, 0, 0};
    // Each curvature is taken on the stretch the path really covers: before the point on P, after
    // it on Q. Reversal swaps which parameter side that is, hence the opposite choice of function
    // in the two lines. A failed evaluation counts as a straight curve.
    const int r1 = rev1 ? nux_eval1_k(a, P, k1) : nux_evalb1_k(a, P, k1);
    const int r2 = rev2 ? nux_evalb1_k(b, Q, k2) : nux_eval1_k(b, Q, k2);
    for (int i = 0; i < d && i < 3; ++i) {
        K1[i] = r1 >= 0 ? k1[i] : 0.0;
        K2[i] = r2 >= 0 ? k2[i] : 0.0;
    }
    double dd, cc;
    const double l1 = std::sqrt(ewrtf_dot(K1, K1)), l2 = std::sqrt(ewrtf_dot(K2, K2));
    if (d == 3) {
        const double n1 = ewrtf_dot(K1, Nv), n2 = ewrtf_dot(K2, Nv);
        // Only bending within the plane of N can separate the curves, so the part along N is
        // removed first. dd and cc are positive where a curve bends to the left of its own
        // tangent.
        const double P1[3] = {K1[0] - n1 * Nv[0], K1[1] - n1 * Nv[1], K1[2] - n1 * Nv[2]};
        const double P2[3] = {K2[0] - n2 * Nv[0], K2[1] - n2 * Nv[1], K2[2] - n2 * Nv[2]};
        dd = ewrtf_triple(Nv, T1, P1);
        cc = ewrtf_triple(Nv, T2, P2);
    } else {
        dd = ewrtf_triple(Nc, T1, K1) >= 0.0 ? l1 : -l1;
        cc = ewrtf_triple(Nc, T2, K2) >= 0.0 ? l2 : -l2;
    }
    const double e = (l1 + l2) * NUX_tol_mach / 2.0;
    // The tangents are opposite here, so equal curvature vectors give cc = -dd. A sum of about
    // zero therefore means the two curves lie on each other to second order. The margin e grows
    // with the curvatures.
    if (std::fabs(cc + dd) <= e)
        return out(2);
    // Both bend left: arriving along +x, P lies above the tangent line at x < 0, while Q going
    // back along -x bends below it. The path therefore turns right, giving -1.
    if (dd >= 0.0 && cc >= 0.0)
        return out(-1);
    if (dd <= 0.0 && cc <= 0.0)
        return out(1);
    // For dd = -2 and cc = 1 both curves lie below the arriving tangent, P more strongly. Q is
    // thus above P, on the left, and the result is 1; with cc = 3 it would be -1.
    if (dd <= 0.0)
        return out(std::fabs(cc) < std::fabs(dd) ? 1 : -1);
    return out(std::fabs(cc) >= std::fabs(dd) ? 1 : -1);
}

// Unlike ewrtf_dir_ote this looks at te alone, without trying the neighbour at a vertex. An
// exactly perpendicular D gives -1, so 0 is free to mean failure.
int nux_e_on_e_dir(const double *D, double t, NUX_TEDGE *te, int *status)
{
    NUX_FACE *face = te ? nux_face_of_te(te) : nullptr;
    void *E = te ? nux_edge_of_te(te) : nullptr;
    double P[3] = {0, 0, 0}, D1[3] = {0, 0, 0};
    if (!face || !E || nux_dim(E) > 3 || nux_eval1_1(t, E, P, D1) < 0) {
        nux_error(6858, 1, NUX_ERR_DEGENERATE, 2, status);
        return 0;
    }
    double dt = ewrtf_dot(D, D1);
    if (face->flipnorm != te->revedge)
        dt = -dt;
    return dt > 0.0 ? 1 : -1;
}

// Decides for two faces that cross whether an intersection curve ends (E) or starts (S) at the
// point. In each result on tells that the curve is on the boundary there, and side whether it
// follows the edge (1), runs against it (-1) or follows none (0).
int nux_e_wrt_f(int flag, NUX_TEDGE *p, NUX_TEFXDP *pp, NUX_TEDGE *q, NUX_TEFXDP *qp, const double *N_C,
                const double *N_F, NUX_EWF_RES *E, NUX_EWF_RES *S, int *status)
{
    *E = NUX_EWF_RES{0, 0, 0};
    *S = NUX_EWF_RES{0, 0, 0};
    auto fail = [&](int loc) {
        nux_error(6866, loc, NUX_ERR_DEGENERATE, 2, status);
        return 1;
    };
    double X[3];
    // X is the direction of the intersection curve, built from the two normals. Everything below
    // is measured against it, so without it nothing can be decided.
    if (nux_set_dir_ffx(N_F, N_C, X) != 0)
        return fail(1);
    EwrtfPoint w(p, pp, q, qp);
    if (!w.Ep)
        return fail(13);
    if (!w.Eq)
        return fail(14);
    if (!w.whole())
        return fail(10);
    const int st = w.turn(N_C);
    if (st > 4)
        return 1;
    if (st) {
        // Index is the turning status: for example status 3, p's tangent not perpendicular to N_C,
        // is reported as location 7.
        static const int loc_of[5] = {0, 3, 5, 7, 8};
        return fail(loc_of[st]);
    }
    const int U = w.U;
    if (U < -1 || U > 2)
        return fail(2);
    // A stored code 0 is read as 3, a run inside F, which puts it in class 0.
    const int Gp = w.rawGp ? w.rawGp : 3, Gq = w.rawGq ? w.rawGq : 3;
    const int cp = ewrtf_class(Gp), cq = ewrtf_class(Gq);
    if (cp == 9 || cq == 9)
        return fail(10);
    int hp = 0, hq = 0;
    // Values above 1 are reasons why no direction was found, not directions, so the call ends
    // here.
    if (Gp == 4 && (hp = ewrtf_dir_ote(w.tp, w.dp, w.F)) > 1)
        return 1;
    if (Gq == 4 && (hq = ewrtf_dir_ote(w.tq, w.dq, w.F)) > 1)
        return 1;

    int bst = 0;
    // F between C and the face across p (or q); confirmed: the reversed F
    // must not pass the same test.
    auto between = [&](const double *t, NUX_FACE *T, NUX_TEFXD *d, NUX_TEFXDP *pt, bool confirm) {
        if (bst)
            return false;
        const double *uvC = ewrtf_uv_on(pt, w.C, 0), *uvT = ewrtf_uv_on(pt, T, 1);
        int r = nux_f_betw_fe_ft(flag, t, N_F, N_C, w.F, w.C, T, d->uv, uvC, uvT, &bst);
        if (bst || !r)
            return false;
        // If the reversed F passes too, the first yes did not depend on which side of F is meant
        // and is dropped. F->flipnorm is changed in the shared face for the length of one call and
        // must be restored before any return.
        if (confirm && T) {
            const double nF[3] = {-N_F[0], -N_F[1], -N_F[2]};
            w.F->flipnorm = !w.F->flipnorm;
            r = nux_f_betw_fe_ft(0, t, nF, N_C, w.F, w.C, T, d->uv, uvC, uvT, &bst);
            w.F->flipnorm = !w.F->flipnorm;
            return !bst && r == 0;
        }
        return true;
    };
    auto Bp = [&](bool confirm) { return between(w.tp, w.Tp, w.dp, pp, confirm); };
    auto Bq = [&](bool confirm) { return between(w.tq, w.Tq, w.dq, qp, confirm); };
    const double tpX = ewrtf_dot(w.tp, X), tqX = ewrtf_dot(w.tq, X);
    auto set = [](NUX_EWF_RES *R, int on, int side) { *R = NUX_EWF_RES{1, on, side}; };
    auto row_po_ahead = [&]() { // P-O with tq.X >= 0
        if ((hq == -1 || hq == 0) && Bq(hq == 0))
            set(S, 1, 1);
    };
    auto row_op_ahead = [&]() { // O-P with tp.X > 0
        if ((hp == -1 || hp == 0) && Bp(hp == 0))
            set(E, 1, 1);
    };
    // Both edges lie in front of F. The curve passes through the point only where C reaches behind
    // F there: at a corner turning negatively, at a cusp, or on a straight run against X. It then
    // ends and starts again.
    if (cp == 1 && cq == 1) {
        if ((U == 0 && tpX < 0.0) || U == 2 || U == -1)
            set(E, 1, 0), set(S, 1, 0);
    } else if (cp == 1 && cq == 0) {
        // q runs on F against X, so a curve leaves into C's inside. A second one may arrive along
        // q, opposite to q's direction, hence side -1.
        if (tqX < 0.0) {
            set(S, 1, 0);
            if (hq == -1 && Bq(false))
                set(E, 1, -1);
        } else {
            row_po_ahead();
        }
    } else if (cp == 1 && cq == -1) {
        set(S, 1, 0);
    } else if (cp == 0 && cq == 1) {
        // Mirror of the case above: with tp along X the curve can only arrive along p; otherwise
        // one ends from the inside and another may leave back along p.
        if (tpX > 0.0) {
            row_op_ahead();
        } else {
            set(E, 1, 0);
            if (hp == -1 && Bp(false))
                set(S, 1, -1);
        }
    } else if (cp == 0 && cq == 0) {
        if (tpX > 0.0) {
            row_op_ahead();
            row_po_ahead();
        } else {
            if (hp == -1 && Bp(false))
                set(S, 1, -1);
            if (hq == -1 && Bq(false))
                set(E, 1, -1);
        }
    } else if (cp == 0 && cq == -1) {
        if (tpX > 0.0) {
            set(S, 1, 0);
            row_op_ahead();
        } else if (hp == -1 && Bp(false)) {
            set(S, 1, -1);
        }
    } else if (cp == -1 && cq == 1) {
        set(E, 1, 0);
    } else if (cp == -1 && cq == 0) {
        if (tqX > 0.0) {
            set(E, 1, 0);
            row_po_ahead();
        } else if (hq == -1 && Bq(false)) {
            set(E, 1, -1);
        }
    } else if ((U == 0 && tpX > 0.0) || U == 2 || U == -1) {
        // What remains is both edges behind F. The condition on tpX is the reverse of the one for
        // two edges in front, and on stays 0, where that case sets it to 1.
        E->flag = S->flag = 1;
    }
    // E and S may already hold part of an answer here, so the return value has to be tested before
    // they are read.
    if (bst) {
        if (status)
            *status = bst;
        return 1;
    }
    return 0;
}

// Tangent case with a single contact direction X. The side fields hold a sign along X; mark0 is 1
// for a curve following the edge, -1 for one running against it and 0 for one along no edge.
int nux_e_wrt_f_tan1(int flag, NUX_TEDGE *p, NUX_TEFXDP *pp, NUX_TEDGE *q, NUX_TEFXDP *qp, const double *X, int b,
                     int c, const double *N_C, const double *N_F, NUX_SNODE *dataC, NUX_SNODE *dataF,
                     NUX_EWF_TAN_RES *E, NUX_EWF_TAN_RES *S, int *status)
{
    ewrtf_clear(E);
    ewrtf_clear(S);
    EwrtfTan z(6869, flag, p, pp, q, qp, N_C, N_F, dataC, dataF, status);
    if (const int loc = z.setup([](EwrtfTan &x) {
            x.Gp = x.w.rawGp ? x.w.rawGp : 3;
            x.Gq = x.w.rawGq ? x.w.rawGq : 3;
        }))
        return z.fail(loc);
    EwrtfPoint &w = z.w;
    const int U = w.U, Gp = z.Gp, Gq = z.Gq, cp = z.cp, cq = z.cq, hp = z.hp, hq = z.hq;
    auto Bp = [&]() { return z.Bp(); };
    auto Bq = [&]() { return z.Bq(); };
    // b = -1 and c = 1 give M = 1, b = 1 and c = -1 give M = -1. Equal signs, or a zero in either,
    // give M = 0 and lead to the last branch, where only curves along an edge can arise.
    const int M = (b < 0 && 0 < c) ? 1 : (b > 0 && 0 > c) ? -1 : 0;
    const bool both_pos = b > 0 && c > 0;
    const double tpX = ewrtf_dot(w.tp, X), tqX = ewrtf_dot(w.tq, X);
    auto b_rule = [&]() {
        if (hq == -1 && Bq())
            ewrtf_set0(E, M, 1, -1);
    };
    if (M != 0) {
        if (cp == -1) {
            if (cq == -1) {
                // On a straight run (U = 0) p's tangent is compared with N_F x N_C rather than
                // with X to tell whether the contact lies inside C.
                double FC[3];
                nux_V_AxB(N_F, N_C, FC);
                if (!(U > 0) && !(U == 0 && ewrtf_dot(w.tp, FC) <= 0.0))
                    E->side0 = S->side0 = M;
            } else if (cq == 0) {
                // Multiplying by M turns X into the direction the curve really takes, so one test
                // serves both signs.
                if (tqX * M > 0.0) {
                    ewrtf_set0(E, M, 1, 0);
                    if ((Gq == 3 || hq == -1) && Bq())
                        ewrtf_set0(S, M, 1, 1);
                } else {
                    b_rule();
                }
            } else {
                ewrtf_set0(E, M, 1, 0);
            }
        } else if (cp == 1) {
            if (cq == -1) {
                ewrtf_set0(S, M, 1, 0);
            } else if (cq == 0) {
                if (tqX * M > 0.0) {
                    if ((Gq == 3 || hq == -1) && Bq())
                        ewrtf_set0(S, M, 1, 1);
                } else {
                    ewrtf_set0(S, M, 1, 0);
                    b_rule();
                }
            } else if (!(U > 0) && !(U == 0 && tpX * M >= 0.0)) {
                ewrtf_set0(E, M, 1, 0);
                ewrtf_set0(S, M, 1, 0);
            }
        } else {
            const int h = Gp == 4 ? hp : Gq == 4 ? hq : 0;
            if (tpX * M > 0.0) {
                if ((Gp == 3 || (Gp == 4 && h == -1)) && Bp())
                    ewrtf_set0(E, M, 1, 1);
                if (cq == -1)
                    ewrtf_set0(S, M, 1, 0);
                else if (cq == 0 && (Gq == 3 || (Gq == 4 && h == -1)) && Bq())
                    ewrtf_set0(S, M, 1, 1);
            } else {
                if (Gp == 4 && h == -1 && Bp())
                    ewrtf_set0(S, M, 1, -1);
                if (cq == 0 && Gq == 4 && h == -1 && Bq())
                    ewrtf_set0(E, M, 1, -1);
                else if (cq == 1)
                    ewrtf_set0(E, M, 1, 0);
            }
        }
    } else {
        // An edge along the contact carries a curve where its two faces
        // lie on opposite sides of F: its own face behind F (both classes
        // positive) with the face across not behind, or in front (both
        // negative) with the face across behind.
        const bool both_neg = b < 0 && c < 0;
        auto asks = [&](int G, int h, const double *t, double tX, NUX_FACE *T, NUX_TEFXDP *pt, auto between) {
            // For a run inside F the face across decides first: with b = c = 1 a T leaving behind
            // F ends the question without the costlier between-faces test. With both negative a T
            // behind F is enough by itself.
            if (G == 3 && both_pos)
                return ewrtf_across_side(t, tX, T, pt, N_F) != -1 && between();
            if (G == 3 && both_neg)
                return ewrtf_across_side(t, tX, T, pt, N_F) == -1;
            return G == 4 && h == -1 && between();
        };
        if (asks(Gp, hp, w.tp, tpX, w.Tp, w.pp, Bp))
            ewrtf_set0(E, tpX > 0.0 ? 1 : -1, 1, 1);
        if (asks(Gq, hq, w.tq, tqX, w.Tq, w.qp, Bq))
            ewrtf_set0(S, tqX > 0.0 ? 1 : -1, 1, 1);
    }
    // A curve along an edge that runs off F before (after) the point
    // cannot arrive (leave) along it: its run code 0 there is no inside.
    if (E->side0 && E->on0 && std::fabs(tpX) > 1.0 - NUX_tol_ortho && ewrtf_leaves_face(w.p, w.pp, w.dp, w.rawGp))
        ewrtf_set0(E, 0, 0, 0);
    if (S->side0 && S->on0 && std::fabs(tqX) > 1.0 - NUX_tol_ortho && ewrtf_leaves_face(w.q, w.qp, w.dq, w.rawGq))
        ewrtf_set0(S, 0, 0, 0);
    if (z.bst)
        return z.fail(3);
    return 0;
}

// Tangent case with two contact directions. E receives only signs along X1 (Q or -Q) and S only
// signs along X2 (Nn or -Nn). The slots 0 and 1 let both ways along one direction be reported at
// the same point.
int nux_e_wrt_f_tan2(int flag, NUX_TEDGE *p, NUX_TEFXDP *pp, NUX_TEDGE *q, NUX_TEFXDP *qp, const double *X1,
                     const double *X2, const double *N_C, const double *N_F, NUX_SNODE *dataC, NUX_SNODE *dataF,
                     NUX_EWF_TAN_RES *E, NUX_EWF_TAN_RES *S, int *status)
{
    ewrtf_clear(E);
    ewrtf_clear(S);
    EwrtfTan z(6870, flag, p, pp, q, qp, N_C, N_F, dataC, dataF, status);
    // a code 0 next to an edge end reads as inside, else as its neighbour's
    if (const int loc = z.setup([](EwrtfTan &x) {
            auto at_end = [](NUX_TEDGE *te, double t) {
                void *Ed = nux_edge_of_te(te);
                double d[2];
                // An edge whose domain cannot be read is treated as being at its end, so its code
                // 0 becomes 3.
                if (!Ed || nux_domain(Ed, d) != 0)
                    return true;
                return std::fabs(t - d[0]) < NUX_tol_machsqrt || std::fabs(t - d[1]) < NUX_tol_machsqrt;
            };
            x.Gp = x.w.rawGp;
            x.Gq = x.w.rawGq;
            // For example, stored codes 0 for p and 1 for q with p's point in mid-edge make Gp 1:
            // both edges then count as on the positive side. p is settled first, since q may in
            // turn take p's code.
            if (x.Gp == 0)
                x.Gp = at_end(x.w.p, x.w.pp->a) ? 3 : x.Gq;
            if (x.Gq == 0)
                x.Gq = at_end(x.w.q, x.w.qp->a) ? 3 : x.Gp;
            if (x.Gp == 0)
                x.Gp = 3;
        }))
        return z.fail(loc);
    EwrtfPoint &w = z.w;
    int U = w.U;
    const int Gp = z.Gp, Gq = z.Gq, cp = z.cp, cq = z.cq, hp = z.hp, hq = z.hq;
    auto Bp = [&]() { return z.Bp(); };
    auto Bq = [&]() { return z.Bq(); };
    const double eps = NUX_tol_dist;
    const double *L = w.tp, *O = w.tq;
    double D[3];
    // D points from the arriving edge to C's side, so the sign of D . X1 tells whether X1 leads
    // into C or away from it.
    nux_V_AxB(N_C, L, D);
    const double DX1 = ewrtf_dot(D, X1);
    int Q, Nn;
    if (cp != 0) {
        // X1 signed to leave on the far side of L, X2 signed against it
        if (std::fabs(DX1) < eps)
            Q = cp == -1 ? (ewrtf_dot(X1, L) < 0.0 ? -1 : 1) : (ewrtf_dot(X1, L) > 0.0 ? -1 : 1);
        else
            Q = DX1 < 0.0 ? 1 : -1;
        const double M[3] = {Q * X1[0], Q * X1[1], Q * X1[2]};
        double CM[3];
        // CM points to the left of M. Nn is chosen so that P lies on that side; if X1 and X2 are
        // parallel, P is turned opposite to M instead.
        nux_V_AxB(N_C, M, CM);
        const double g = ewrtf_dot(X2, CM);
        if (std::fabs(g) < eps)
            Nn = ewrtf_dot(M, X2) < 0.0 ? 1 : -1;
        else
            Nn = g < 0.0 ? -1 : 1;
        const double P[3] = {Nn * X2[0], Nn * X2[1], Nn * X2[2]};
        const double DM = ewrtf_dot(D, M);
        double CO[3];
        nux_V_AxB(N_C, O, CO);
        if (cp == -1) {
            if (cq == -1) {
                // With U = 0 or the leaving edge between M and P, one way along each direction is
                // inside C. Beyond the sector, a negative turn opens C far enough for all four
                // ways, and a positive one leaves none.
                if (U != 0 && !ewrtf_sector(M, O, P, N_C)) {
                    if (U < 0) {
                        E->side0 = Q, S->side0 = Nn, E->side1 = -Q, S->side1 = -Nn;
                    }
                } else {
                    E->side0 = Q, S->side0 = Nn;
                }
            } else if (cq == 1) {
                if ((U != 0 && U < 1) || (U == 0 && std::fabs(DM) < eps)) {
                    E->side0 = Q, S->side0 = Nn, E->side1 = -Q, E->on1 = 1;
                } else {
                    E->side0 = Q, E->on0 = 1;
                }
            } else {
                const double gq = ewrtf_dot(CO, P);
                // gq near zero means the X2 curve runs along q itself. The sign of O . X2 then
                // tells whether q follows it or goes against it.
                if (std::fabs(gq) < eps) {
                    E->side0 = Q;
                    if (ewrtf_dot(O, X2) > 0.0) {
                        E->on0 = 1;
                        if ((Gq == 3 || hq == -1) && Bq())
                            S->side0 = Nn, S->on1 = 1, S->mark0 = 1;
                    } else {
                        S->side0 = Nn, E->side1 = -Q, E->on1 = 1;
                        if ((Gq == 3 || hq == -1) && Bq())
                            S->side1 = -Nn, S->on1 = 1, S->mark0 = 1;
                    }
                } else if (ewrtf_dot(O, M) < 0.0) {
                    if (hq == -1 && Bq())
                        E->side0 = Q, E->on0 = 1, E->mark0 = -1;
                } else {
                    E->side0 = Q, S->side0 = Nn;
                    if (hq == -1 && Bq())
                        E->side1 = -Q, E->on1 = 1, E->mark1 = -1;
                }
            }
        } else {
            const int s = Nn;
            if (cq == -1) {
                S->side0 = -s, S->on0 = 1;
                if ((U == 0 && std::fabs(DM) >= eps) || U < 0)
                    E->side1 = Q, S->side1 = s;
            } else if (cq == 1) {
                const double mM[3] = {-M[0], -M[1], -M[2]};
                if (U != 0 && !ewrtf_sector(P, O, mM, N_C)) {
                    if (U < 0) {
                        S->side0 = -Nn, S->on0 = 1, E->side1 = Q, S->side1 = Nn, E->side0 = -Q, E->on0 = 1;
                    }
                } else {
                    S->side0 = -s, S->on0 = 1, E->side1 = Q, E->on1 = 1;
                }
            } else {
                // A straight run has no turn to read, so it is put with the positive turns where M
                // runs along p, and with the negative ones otherwise.
                if (U == 0)
                    U = std::fabs(DM) < eps ? 1 : -1;
                const double V = ewrtf_dot(CO, P);
                // k says that X2 does not run along q; r says that q does not run against an edge
                // of F.
                const bool k = std::fabs(V) >= eps, r = Gq != 4 || hq != -1;
                if (U < 1) {
                    S->side0 = -s, S->on0 = 1, E->side1 = Q, E->on1 = 1;
                    if (k) {
                        // X2 leaves q here, so the on1 set two lines earlier for E is taken back
                        // while S gains its second way.
                        S->side1 = s, E->on1 = 0;
                        if (!r && Bq())
                            E->side0 = -Q, E->mark0 = -1;
                    } else if (!(Gq != 3 && r) && Bq()) {
                        S->side1 = s, E->on1 = 0, S->mark1 = 1;
                    }
                } else if (k) {
                    S->side0 = -s, S->on0 = 1;
                    if (!r && Bq())
                        E->side1 = Q, E->on1 = 1, E->mark1 = -1;
                } else if (!(Gq != 3 && r) && Bq()) {
                    S->side0 = -s, S->on0 = 1, S->mark0 = 1;
                }
            }
        }
    } else {
        const bool tangent = std::fabs(DX1) < eps;
        // p lies on F along X1, so -Q * X1 follows p's direction and -Nn * X2 points to C's side.
        if (tangent) {
            Q = ewrtf_dot(L, X1) > 0.0 ? -1 : 1;
            Nn = ewrtf_dot(D, X2) > 0.0 ? -1 : 1;
        } else {
            // p does not run along X1. Here Q * X1 points away from C's side, and -Nn * X2 goes
            // back against p, which is why the curve found along p below gets mark0 = -1.
            Q = DX1 > 0.0 ? -1 : 1;
            Nn = ewrtf_dot(L, X2) < 0.0 ? -1 : 1;
        }
        const int h = Gp == 4 ? hp : Gq == 4 ? hq : 0;
        // Either q runs inside F, or along an edge of F in the opposite direction; in both cases
        // the between-faces test still has to agree.
        const bool qin = Gq == 3 || (Gq == 4 && h == -1);
        if (tangent) {
            if ((Gp == 3 || (Gp == 4 && h == -1)) && Bp())
                E->side0 = -Q, E->on0 = 1, E->mark0 = 1;
            if (cq == -1) {
                S->side0 = -Nn, S->on0 = 1;
                if (U < 0)
                    E->side0 = Q, S->side0 = Nn;
            } else if (cq == 1) {
                if (!(U > 0))
                    S->side0 = -Nn, S->on0 = 1, E->side1 = Q, E->on1 = 1;
            } else if (U < 0) {
                S->side0 = -Nn, S->on0 = 1, E->side1 = Q, E->on1 = 1;
                if (qin && Bq())
                    S->side1 = -Nn, S->on1 = 1, S->mark1 = 1;
            } else if (U == 0) {
                S->side0 = -Nn, S->on0 = 1;
                if (Gq == 4 && h == -1 && Bq())
                    E->side1 = Q, E->on1 = 1, E->mark1 = -1;
            } else if (qin && Bq()) {
                S->side0 = -Nn, S->on0 = 1, S->mark0 = 1;
            }
        } else {
            if (Gp == 4 && h == -1 && Bp())
                S->side0 = -Nn, S->on0 = 1, S->mark0 = -1;
            if (cq == -1) {
                if (!(U > 0))
                    E->side1 = Q, S->side1 = Nn;
            } else if (cq == 1) {
                E->side1 = Q;
                if (U < 0)
                    S->side1 = Nn, E->side0 = -Q;
                else
                    E->on1 = 1;
            } else if (U >= 1) {
                if (Gq == 4 && h == -1 && Bq())
                    E->side1 = Q, E->on1 = 1, E->mark1 = -1;
            } else if (U < 0) {
                E->side1 = Q, S->side1 = Nn;
                if (Gq == 4 && h == -1 && Bq())
                    E->side1 = -Q, E->on1 = 1, E->mark1 = -1;
            } else {
                E->side1 = Q, E->on1 = 1;
                if (qin && Bq())
                    S->side1 = Nn, S->on1 = 1, S->mark1 = 1;
            }
        }
    }
    // A failed between-faces test answered no above, so the slots may be incomplete and the whole
    // result is given up.
    if (z.bst)
        return z.fail(3);
    return 0;
}

} // extern "C"
