// Chain ends of new trimming edges joined at vertices, in angular order.
#include "NurbsKernel/C/faceops/nux_segcomb.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/curves/nux_knot.h"
#include "NurbsKernel/C/curves/nux_spline.h"
#include "NurbsKernel/C/faceops/nux_fsplit.h"
#include "NurbsKernel/C/objects/nux_box.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/objects/nux_vec.h"
#include "NurbsKernel/C/queries/nux_qpred.h"
#include "NurbsKernel/C/topology/nux_lfpred.h"
#include "NurbsKernel/C/topology/nux_topnav.h"

namespace {

double segc_dot(const double *a, const double *b) { return nux_v_dot(a, b, 3); }

// N . (a x b)
double segc_triple(const double *N, const double *a, const double *b)
{
    return N[0] * (a[1] * b[2] - a[2] * b[1]) + N[1] * (a[2] * b[0] - a[0] * b[2]) + N[2] * (a[0] * b[1] - a[1] * b[0]);
}

int segc_par(const double *a, const double *b, double eps)
{
    const int r = nux_q_V_parallel_tol(a, b, eps, 3);
    return (r == 1 || r == -1) ? r : 0;
}

// Unit tangent and curvature vector of a curve of dimension d from one
// side, padded to three coordinates.
bool segc_eval(void *crv, double t, int side, int d, double *T, double *K)
{
    double P[3] = {0, 0, 0}, t3[3] = {0, 0, 0}, k3[3] = {0, 0, 0};
    if (nux_eval1_0tk(t, crv, side, P, t3, k3) < 0)
        return false;
    for (int i = 0; i < 3; ++i) {
        T[i] = i < d ? t3[i] : 0.0;
        K[i] = i < d ? k3[i] : 0.0;
    }
    return true;
}

// Length of K off N, signed.
double segc_kappa(const double *N, const double *T, const double *K, bool neg_when_positive)
{
    const double kn = segc_dot(K, N);
    const double Kp[3] = {K[0] - kn * N[0], K[1] - kn * N[1], K[2] - kn * N[2]};
    const double k = std::sqrt(segc_dot(Kp, Kp));
    const double tr = segc_triple(N, T, Kp);
    const bool neg = neg_when_positive ? tr > 0.0 : tr < 0.0;
    return neg ? -k : k;
}

int segc_betw_answer(const double *N, const double *TA, const double *KA, const double *T0, const double *K0,
                     const double *T1, const double *K1)
{
    const double eps = NUX_tol_machsqrt * 0.0001;
    const int g = segc_par(T0, T1, eps), a0 = segc_par(TA, T0, eps), a1 = segc_par(TA, T1, eps);
    double k0 = 0.0, k1 = 0.0, kA = 0.0;
    if (g == -1 || a0 == -1 || a1 == 1) {
        k0 = segc_kappa(N, T0, K0, true);
        k1 = segc_kappa(N, T1, K1, false);
        kA = segc_kappa(N, TA, KA, false);
    }
    const double sig = std::sqrt(NUX_tol_mach);
    if (g == -1) {
        const double tau = sig * (std::fabs(k0) + std::fabs(k1) + std::fabs(kA));
        const bool along = a0 == -1 || a1 == 1;
        if (std::fabs(k1 - k0) <= tau)
            return (along && (std::fabs(kA - k0) <= tau || std::fabs(kA - k1) <= tau)) ? 4 : 1;
        if (along) {
            if (std::fabs(kA - k0) <= tau)
                return 2;
            if (std::fabs(kA - k1) <= tau)
                return 3;
            if (k0 <= k1)
                return (k0 < kA && kA < k1) ? 0 : 1;
            return (k1 < kA && kA < k0) ? 1 : 0;
        }
        return k0 <= k1 ? 1 : 0;
    }
    if (a0 == -1) {
        if (std::fabs(kA - k0) <= sig * (std::fabs(kA) + std::fabs(k0)))
            return 2;
        return k0 <= kA ? 0 : 1;
    }
    if (a1 == 1) {
        if (std::fabs(kA - k1) <= sig * (std::fabs(kA) + std::fabs(k1)))
            return 3;
        return kA <= k1 ? 0 : 1;
    }
    const bool in0 = !(a0 == 0 && segc_triple(N, T0, TA) < 0.0);
    const bool in1 = !(a1 == 0 && segc_triple(N, T1, TA) < 0.0);
    if (g == 0 && segc_triple(N, T0, T1) > 0.0)
        return (in0 && in1) ? 1 : 0;
    return (in0 || in1) ? 1 : 0;
}

void segc_report(int id, int loc, int *err) { nux_error(id, loc, NUX_ERR_DEGENERATE, 2, err); }

// A chain end: kind 0 its start, 1 its end.
struct SegcEnd {
    int kind;
    NUX_TESEGL *chain;
};

int segc_vid(const SegcEnd &e) { return e.kind ? e.chain->last->V_id1 : e.chain->first->V_id0; }

bool segc_whole(const NUX_TESEGL *c) { return c && c->first && c->last; }

// The pedge of the end's trimming edge and its parameter at the end.
bool segc_end_curve(const SegcEnd &e, void **crv, double *t)
{
    NUX_TEDL *r = e.kind ? e.chain->last : e.chain->first;
    double d[2];
    if (!r || !r->te || !r->te->pedge || nux_domain(r->te->pedge, d) != 0)
        return false;
    *crv = r->te->pedge;
    *t = e.kind ? d[1] : d[0];
    return true;
}

// Whether 3D parameter t lies at te's end in its loop's sense. An edge
// without its own 3D edge is judged on its pedge, which runs along the
// loop at -t where revedge is set.
bool segc_at_end(NUX_TEDGE *te, double t)
{
    if (te->edge)
        return nux_at_true_end(t, te) != 0;
    NUX_FACE *face = nux_face_of_te(te);
    double d[2];
    if (!face || !te->pedge || nux_domain(te->pedge, d) != 0)
        return false;
    const double s = te->revedge ? -t : t;
    const bool E = std::fabs(d[1] - s) < std::fabs(s - d[0]);
    return E == (face->flipnorm == 0);
}

// The old edges (before, after) at the vertex from an old edge te met at
// parameter t of its 3D edge; next / prev along the ring, or the true
// neighbours.
void segc_pair(NUX_TEDGE *te, double t, int f, bool true_nbrs, NUX_TEDGE **before, NUX_TEDGE **after)
{
    const bool at_end = segc_at_end(te, t);
    if (true_nbrs) {
        if (at_end)
            *before = te, *after = nux_te_next_true(te);
        else
            *before = nux_te_prev_true(te), *after = te;
        if (f)
            std::swap(*before, *after);
        return;
    }
    if (at_end != (f != 0))
        *before = te, *after = te->next;
    else
        *before = te->prev, *after = te;
}

bool segc_singular(NUX_TEDGE *te) { return te && !nux_edge_of_te(te) && te->pedge; }

// Per face working state.
struct SegcFace {
    NUX_FTES *F;
    int f;
    NUX_TESEGL *C;
    int *err;
    std::vector<SegcEnd> *waiting;
};

// Joins chain X's end to chain Y's start; one chain absorbs the other.
void segc_join(SegcFace &w, NUX_TESEGL *X, NUX_TESEGL *Y)
{
    NUX_TEDL *xl = X->last, *yf = Y->first;
    xl->next = yf;
    yf->prev = xl;
    if (xl->te && yf->te) {
        xl->te->next = yf->te;
        yf->te->prev = xl->te;
    }
    xl->ote1 = nullptr;
    yf->ote0 = nullptr;
    if (X == Y)
        return;
    NUX_TESEGL *dead, *keep;
    if (X == w.C) {
        X->last = Y->last;
        dead = Y, keep = X;
    } else {
        Y->first = X->first;
        dead = X, keep = Y;
    }
    if (dead->prev)
        dead->prev->next = dead->next;
    if (dead->next)
        dead->next->prev = dead->prev;
    if (w.F->segl == dead)
        w.F->segl = dead->next;
    if (w.waiting)
        for (SegcEnd &e : *w.waiting)
            if (e.chain == dead)
                e.chain = keep;
    void *p = dead;
    nux_dal_mem(&p, static_cast<int>(sizeof(NUX_TESEGL)));
}

// Between test of chain ends: 0 not, 1 between, -1 along B0 only, -2
// along B1 only, -3 along both.
int segc_end_test(const SegcEnd &A, const SegcEnd &B0, const SegcEnd &B1, int *err)
{
    void *ca, *c0, *c1;
    double ta, t0, t1;
    int on0 = 0, on1 = 0, code = 0;
    int r = -1;
    if (segc_end_curve(A, &ca, &ta) && segc_end_curve(B0, &c0, &t0) && segc_end_curve(B1, &c1, &t1))
        r = nux_eA_betw_eB0_eB1(A.kind == 1, nullptr, 0, ta, ca, B0.kind == 0, t0, c0, B1.kind == 1, t1, c1, &on0,
                                &on1, &code);
    if (r < 0 || code) {
        segc_report(7740, 1, err);
        return 0;
    }
    if (!r)
        return 0;
    if (on0 && on1)
        return -3;
    return on0 ? -1 : on1 ? -2 : 1;
}

void segc_insert(std::vector<SegcEnd> &v, size_t at, const SegcEnd &e)
{
    v.insert(v.begin() + static_cast<std::ptrdiff_t>(at), e);
}

// Rotates the ordered ends so that they begin right after E0.
bool segc_rotate(std::vector<SegcEnd> &ring, NUX_TEDGE *E0, int *err)
{
    const size_t m = ring.size();
    if (m < 2)
        return true;
    auto begin_at = [&](size_t k) { std::rotate(ring.begin(), ring.begin() + static_cast<std::ptrdiff_t>(k % m), ring.end()); };
    if (!E0) {
        if (ring[0].kind == 0)
            begin_at(1);
        return true;
    }
    for (size_t k = 0; k < m; ++k) {
        const SegcEnd &e = ring[k];
        if (e.kind == 0 && e.chain->first->eonf0) {
            begin_at(k + 1);
            return true;
        }
        if (e.kind == 1 && e.chain->last->eonf1) {
            begin_at(k);
            return true;
        }
    }
    double d[2];
    if (!E0->pedge || nux_domain(E0->pedge, d) != 0) {
        segc_report(7741, 1, err);
        return false;
    }
    size_t idx = 0;
    int last = 0;
    for (size_t tests = 0; tests < m; ++tests) {
        const SegcEnd &S = ring[idx], &Su = ring[(idx + 1) % m];
        void *c0, *c1;
        double t0, t1;
        int on0 = 0, on1 = 0, code = 0, r = -1;
        if (segc_end_curve(S, &c0, &t0) && segc_end_curve(Su, &c1, &t1))
            r = nux_eA_betw_eB0_eB1(1, nullptr, 0, d[1], E0->pedge, S.kind == 0, t0, c0, Su.kind == 1, t1, c1, &on0,
                                    &on1, &code);
        if (r < 0 || code) {
            segc_report(7741, 1, err);
            return false;
        }
        last = !r ? 0 : (on0 && on1) ? -3 : on0 ? -1 : on1 ? -2 : 1;
        switch (last) {
        case 0:
            idx = (idx + 1) % m;
            break;
        case 1:
            begin_at(idx + 1);
            return true;
        case -2:
            if (Su.kind == 0) {
                segc_report(7741, 2, err);
                return false;
            }
            begin_at(idx + 1);
            return true;
        case -1:
            if (S.kind == 0) {
                segc_report(7741, 2, err);
                return false;
            }
            begin_at(idx);
            return true;
        default: // along both
            if (m == 2) {
                begin_at(S.kind == 1 ? idx + 1 : idx);
                return true;
            }
            break;
        }
    }
    if (last == -3) {
        begin_at(ring[idx].kind == 1 ? idx + m - 1 : idx);
        return true;
    }
    segc_report(7741, 3, err);
    return false;
}

// Angular order of the ends round the vertex, beginning after E0.
bool segc_order(std::vector<SegcEnd> &ring, NUX_TEDGE *E0, int *err)
{
    std::vector<SegcEnd> ord;
    for (size_t i = 0; i < ring.size(); ++i) {
        const SegcEnd A = ring[i];
        bool placed = false;
        const size_t m = ord.size();
        for (size_t j = 0; i >= 2 && j < m && !placed; ++j) {
            const size_t s = (j + 1) % m;
            const int r = segc_end_test(A, ord[j], ord[s], err);
            placed = r != 0;
            if (r == 1) {
                segc_insert(ord, j + 1, A);
            } else if (r == -1) {
                segc_insert(ord, A.kind == 1 ? j + 1 : j, A);
            } else if (r == -2) {
                segc_insert(ord, A.kind == 1 ? s + 1 : (s == 0 ? m : s), A);
            } else if (r == -3) {
                if (ord[j].kind == 1)
                    std::swap(ord[j], ord[s]);
                segc_insert(ord, j + 1, A);
            }
        }
        if (!placed)
            ord.push_back(A);
    }
    ring = ord;
    if (!segc_rotate(ring, E0, err)) {
        segc_report(7737, 2, err);
        return false;
    }
    return true;
}

// Joins the ordered ends pairwise: a leading start takes E0, a trailing end
// E1, the rest must run end, start, end, start.
bool segc_connect(SegcFace &w, std::vector<SegcEnd> &ring, NUX_TEDGE *E0, NUX_TEDGE *E1)
{
    size_t i = 0, j = ring.size();
    if (i < j && ring[0].kind == 0) {
        ring[0].chain->first->ote0 = E0;
        ++i;
    }
    if (i < j && ring[j - 1].kind == 1) {
        ring[j - 1].chain->last->ote1 = E1;
        --j;
    }
    w.waiting = &ring;
    for (; i < j; i += 2) {
        if (i + 1 >= j || ring[i].kind != 1 || ring[i + 1].kind != 0) {
            w.waiting = nullptr;
            segc_report(7738, 1, w.err);
            return false;
        }
        segc_join(w, ring[i].chain, ring[i + 1].chain);
    }
    w.waiting = nullptr;
    return true;
}

// The ends at V of C and of the chains after it, optionally filtered.
template <class Keep> bool segc_collect(SegcFace &w, int V, std::vector<SegcEnd> &out, Keep keep)
{
    out.clear();
    for (NUX_TESEGL *X = w.C; X; X = X->next) {
        if (!segc_whole(X))
            return false;
        for (int k = 0; k < 2; ++k) {
            const SegcEnd e{k, X};
            if (segc_vid(e) == V && keep(e))
                out.push_back(e);
        }
    }
    return true;
}

struct SegcGather {
    int n = 0;
    NUX_TEDGE *E0 = nullptr, *E1 = nullptr;
    int seam = 0;
    bool singular = false;
};

bool segc_gather(SegcFace &w, int V, SegcGather &g)
{
    NUX_TESEGL *C = w.C;
    if (!segc_whole(C)) {
        segc_report(7745, 1, w.err);
        return false;
    }
    NUX_TEDGE *s = nullptr, *p = nullptr;
    double b = 0.0, c = 0.0;
    for (NUX_TESEGL *X = C; X; X = X->next) {
        if (!segc_whole(X)) {
            segc_report(7745, 2, w.err);
            return false;
        }
        if (X->first->V_id0 == V) {
            ++g.n;
            if (!s && X->first->ote0)
                s = X->first->ote0, b = X->first->t0;
        }
        if (X->last->V_id1 == V) {
            ++g.n;
            if (!p && X->last->ote1)
                p = X->last->ote1, c = X->last->t1;
        }
    }
    if (s)
        segc_pair(s, b, w.f, false, &g.E0, &g.E1);
    else if (p)
        segc_pair(p, c, w.f, false, &g.E0, &g.E1);
    g.singular = segc_singular(g.E0) || segc_singular(g.E1);
    NUX_FACE *face = w.F->face;
    double d[2], P[3] = {0, 0, 0}, dom[4];
    if (g.E0 && g.E0->pedge && face && face->srf && nux_id_object(face->srf) == NUX_SURFACE_ID &&
        nux_domain(g.E0->pedge, d) == 0 && nux_eval1_0(d[1], g.E0->pedge, P) >= 0 &&
        nux_domain(face->srf, dom) == 0) {
        const NUX_SURFACE *S = static_cast<const NUX_SURFACE *>(face->srf);
        if (S->formu > 0 && (std::fabs(P[0] - dom[0]) <= NUX_tol_knot || std::fabs(P[0] - dom[2]) <= NUX_tol_knot))
            g.seam += 1;
        if (S->formv > 0 && (std::fabs(P[1] - dom[1]) <= NUX_tol_knot || std::fabs(P[1] - dom[3]) <= NUX_tol_knot))
            g.seam += 2;
    }
    return true;
}

// n ends at V inside the face or at an old vertex off seams.
bool segc_general(SegcFace &w, int V, const SegcGather &g)
{
    NUX_TESEGL *C = w.C;
    if (g.n == 2 && !g.E0) {
        const bool starts = C->first->V_id0 == V, ends = C->last->V_id1 == V;
        if (starts && ends) {
            segc_join(w, C, C);
            return true;
        }
        for (NUX_TESEGL *X = C->next; X; X = X->next) {
            if (starts && X->last->V_id1 == V) {
                segc_join(w, X, C);
                return true;
            }
            if (!starts && X->first->V_id0 == V) {
                segc_join(w, C, X);
                return true;
            }
        }
        segc_report(7734, 4, w.err);
        return false;
    }
    std::vector<SegcEnd> ring;
    if (!segc_collect(w, V, ring, [](const SegcEnd &) { return true; }) ||
        static_cast<int>(ring.size()) != g.n) {
        segc_report(7734, 1, w.err);
        return false;
    }
    if (!segc_order(ring, g.E0, w.err)) {
        segc_report(7734, 2, w.err);
        return false;
    }
    if (!segc_connect(w, ring, g.E0, g.E1)) {
        segc_report(7734, 3, w.err);
        return false;
    }
    return true;
}

// The end's parameter-space point.
bool segc_end_point(const SegcEnd &e, double *uv)
{
    void *crv;
    double t, P[3] = {0, 0, 0};
    if (!segc_end_curve(e, &crv, &t) || nux_eval1_0(t, crv, P) < 0)
        return false;
    uv[0] = P[0], uv[1] = P[1];
    return true;
}

// Ends at V on a seam, grouped by the side their (u, v) lies on.
bool segc_seam(SegcFace &w, int V, int seam)
{
    double dom[4];
    if (nux_domain(w.F->face->srf, dom) != 0) {
        segc_report(7735, 2, w.err);
        return false;
    }
    // groups as (u side, v side): -1 low, 1 high, 0 any
    std::vector<std::pair<int, int>> groups;
    if (seam == 1)
        groups = {{-1, 0}, {1, 0}};
    else if (seam == 2)
        groups = {{0, -1}, {0, 1}};
    else
        groups = {{-1, -1}, {-1, 1}, {1, -1}, {1, 1}};
    auto on_side = [&](double x, int side, double lo, double hi) {
        return side == 0 || std::fabs(x - (side < 0 ? lo : hi)) <= NUX_tol_knot;
    };
    auto on_seam = [&](const double *uv) {
        return (!(seam & 1) || on_side(uv[0], -1, dom[0], dom[2]) || on_side(uv[0], 1, dom[0], dom[2])) &&
               (!(seam & 2) || on_side(uv[1], -1, dom[1], dom[3]) || on_side(uv[1], 1, dom[1], dom[3]));
    };
    // An end fitted onto a pole lies on the collapsed side, where the
    // other parameter says nothing of the seam side it reached: the old
    // edge it was found on does.
    auto side_point = [&](const SegcEnd &e, double *uv) {
        if (!segc_end_point(e, uv))
            return false;
        NUX_TEDL *r = e.kind ? e.chain->last : e.chain->first;
        NUX_TEDGE *o = e.kind ? r->ote1 : r->ote0;
        double P[3] = {0, 0, 0};
        if (!on_seam(uv) && o && o->pedge &&
            nux_eval1_0(o->revedge ? -(e.kind ? r->t1 : r->t0) : (e.kind ? r->t1 : r->t0), o->pedge, P) >= 0 &&
            on_seam(P))
            uv[0] = P[0], uv[1] = P[1];
        return true;
    };
    for (const auto &gr : groups) {
        std::vector<SegcEnd> ring;
        const bool ok = segc_collect(w, V, ring, [&](const SegcEnd &e) {
            double uv[2];
            return side_point(e, uv) && on_side(uv[0], gr.first, dom[0], dom[2]) &&
                   on_side(uv[1], gr.second, dom[1], dom[3]);
        });
        if (!ok) {
            segc_report(7735, 2, w.err);
            return false;
        }
        if (ring.empty())
            continue;
        NUX_TEDGE *sb = nullptr, *sa = nullptr, *pb = nullptr, *pa = nullptr;
        for (const SegcEnd &e : ring) {
            NUX_TEDL *r = e.kind ? e.chain->last : e.chain->first;
            NUX_TEDGE *o = e.kind ? r->ote1 : r->ote0;
            if (!o)
                continue;
            if (e.kind == 0 && !sb && !sa)
                segc_pair(o, r->t0, w.f, true, &sb, &sa);
            if (e.kind == 1 && !pb && !pa)
                segc_pair(o, r->t1, w.f, true, &pb, &pa);
        }
        NUX_TEDGE *E0 = sb ? sb : pb, *E1 = pa ? pa : sa;
        if (!segc_order(ring, E0, w.err)) {
            segc_report(7735, 2, w.err);
            return false;
        }
        if (!segc_connect(w, ring, E0, E1)) {
            segc_report(7735, 3, w.err);
            return false;
        }
    }
    return true;
}

// Old edges round the joint an end attaches to.
bool segc_joint_edges(const SegcEnd &e, int f, NUX_TEDGE **before, NUX_TEDGE **after)
{
    NUX_TEDL *r = e.kind ? e.chain->last : e.chain->first;
    NUX_TEDGE *o = e.kind ? r->ote1 : r->ote0;
    if (!o)
        return false;
    segc_pair(o, e.kind ? r->t1 : r->t0, f, false, before, after);
    return true;
}

// A singular old edge at V: ends grouped by the joint they attach to.
bool segc_joint(SegcFace &w, int V, std::vector<std::pair<double, double>> &done)
{
    std::vector<SegcEnd> all;
    if (!segc_collect(w, V, all, [](const SegcEnd &) { return true; })) {
        segc_report(7792, 2, w.err);
        segc_report(7733, 1, w.err);
        return false;
    }
    for (const SegcEnd &e : all) {
        if (segc_vid(e) != V)
            continue; // joined away meanwhile
        NUX_TEDGE *before = nullptr, *after = nullptr;
        if (!segc_joint_edges(e, w.f, &before, &after)) {
            segc_report(7792, 3, w.err);
            segc_report(7733, 1, w.err);
            return false;
        }
        double uv[2] = {0, 0}, d[2], P[3] = {0, 0, 0};
        if (before && before->pedge && nux_domain(before->pedge, d) == 0 && nux_eval1_0(d[1], before->pedge, P) >= 0)
            uv[0] = P[0], uv[1] = P[1];
        std::vector<SegcEnd> at;
        const bool ok = segc_collect(w, V, at, [&](const SegcEnd &x) {
            NUX_TEDGE *b2 = nullptr, *a2 = nullptr;
            return segc_joint_edges(x, w.f, &b2, &a2) && b2 == before;
        });
        if (!ok) {
            segc_report(7792, 4, w.err);
            segc_report(7733, 1, w.err);
            return false;
        }
        bool handled = false;
        for (const auto &q : done)
            handled = handled || std::fabs(q.first - uv[0]) + std::fabs(q.second - uv[1]) <= NUX_tol_knot;
        if (handled)
            continue;
        if (at.size() <= 1) {
            NUX_TEDGE *edge = e.kind ? after : before;
            if (!edge) {
                segc_report(7733, 3, w.err);
                return false;
            }
            if (e.kind)
                e.chain->last->ote1 = edge;
            else
                e.chain->first->ote0 = edge;
            continue;
        }
        done.emplace_back(uv[0], uv[1]);
        if (!segc_order(at, before, w.err)) {
            segc_report(7790, 3, w.err);
            segc_report(7733, 4, w.err);
            return false;
        }
        if (!segc_connect(w, at, before, after)) {
            segc_report(7790, 4, w.err);
            segc_report(7733, 4, w.err);
            return false;
        }
    }
    return true;
}


// The collapsed old edge of the face holding the end: the surface
// collapses the edge's side of the domain into the end's point (a curve
// runs through the face's own pole). *t is the edge's parameter at the
// end's place along that side, *gap the end's distance from the pole.
NUX_TEDGE *segc_pole_side(SegcFace &w, const SegcEnd &e, double *t, double *gap)
{
    NUX_FACE *face = w.F->face;
    NUX_TEDL *r = e.kind ? e.chain->last : e.chain->first;
    double uv[2], P[4];
    if (!face || !face->srf || !r || !r->te || !segc_end_point(e, uv) ||
        nux_eval2_0(uv[0], uv[1], face->srf, P) < 0)
        return nullptr;
    const double tol = std::fmax(NUX_tol_dist, r->te->e_tol);
    // the end of the edge's 3D curve, which a curve fitted past the pole
    // leaves off the pole's point even where its pedge reaches the side
    double E[4] = {P[0], P[1], P[2], 0.0}, te_dom[2];
    if (nux_domain(r->te, te_dom) == 0 &&
        (e.kind ? nux_evalb1_0(te_dom[1], r->te, E) : nux_eval1_0(te_dom[0], r->te, E)) < 0)
        E[0] = P[0], E[1] = P[1], E[2] = P[2];
    for (NUX_BOUNDARY *b = face->ob; b;) {
        for (NUX_TEDGE *x = b->te0; x;) {
            double Q[16], d[2], A[4], B[4];
            if (nux_q_te_sing(x, 0, Q) && nux_v_dist(P, Q, 3) <= tol && nux_domain(x->pedge, d) == 0 &&
                nux_eval1_0(d[0], x->pedge, A) >= 0 && nux_eval1_0(d[1], x->pedge, B) >= 0) {
                // the coordinate the side runs along
                const int k = std::fabs(B[0] - A[0]) >= std::fabs(B[1] - A[1]) ? 0 : 1;
                const double span = B[k] - A[k], lo = std::fmin(A[k], B[k]), hi = std::fmax(A[k], B[k]);
                const double m = NUX_tol_knot * std::fmax(1.0, std::fabs(span));
                if (std::fabs(span) > NUX_tol_knot && uv[k] >= lo - m && uv[k] <= hi + m) {
                    const double f = std::fmin(1.0, std::fmax(0.0, (uv[k] - A[k]) / span));
                    *t = d[0] + f * (d[1] - d[0]);
                    *gap = std::fmax(nux_v_dist(P, Q, 3), nux_v_dist(E, Q, 3));
                    return x;
                }
            }
            x = x->next == b->te0 || !x->next ? nullptr : x->next;
        }
        b = b->next == face->ob || !b->next ? nullptr : b->next;
    }
    return nullptr;
}

// Whether the end is free to go to a pole side: no old edge names it, or
// the one that does (a seam ending at the pole) meets the pole elsewhere
// along the collapsed side than the end does.
bool segc_off_named(SegcFace &w, const SegcEnd &e)
{
    NUX_TEDL *r = e.kind ? e.chain->last : e.chain->first;
    NUX_TEDGE *o = e.kind ? r->ote1 : r->ote0;
    if (!o)
        return true;
    NUX_FACE *face = w.F->face;
    double uv[2], P[3] = {0, 0, 0}, dom[4];
    const double t = e.kind ? r->t1 : r->t0;
    if (!face || !face->srf || nux_id_object(face->srf) != NUX_SURFACE_ID || !o->pedge || !segc_end_point(e, uv) ||
        nux_eval1_0(o->revedge ? -t : t, o->pedge, P) < 0 || nux_domain(face->srf, dom) != 0)
        return false;
    NUX_SURFACE *S = static_cast<NUX_SURFACE *>(face->srf);
    const double span = std::fmax(dom[2] - dom[0], dom[3] - dom[1]);
    const double apart = 1e3 * NUX_tol_knot * std::fmax(1.0, span);
    if (std::fabs(P[0] - uv[0]) + std::fabs(P[1] - uv[1]) <= apart)
        return false;
    // inside the collapsed side, off its corners: at a corner the pedge
    // reaches a seam there
    const int k = std::fabs(uv[1] - dom[1]) <= apart || std::fabs(uv[1] - dom[3]) <= apart ? 0 : 1;
    if (uv[k] - dom[k] <= apart || dom[k + 2] - uv[k] <= apart)
        return false;
    // The named point lies by the pole, no farther from the end's own
    // point than the edge's 3D curve ends from it: the pedge, fitted onto
    // the collapsed side, cannot reach the named edge there.
    double X[4], Y[4], E[4] = {0, 0, 0, 0}, d[2];
    const double tol = std::fmax(NUX_tol_dist, r->te ? r->te->e_tol : 0.0);
    if (nux_q_srf_at_pole(S, uv[0], uv[1]) == 0 || nux_eval2_0(uv[0], uv[1], S, X) < 0 ||
        nux_eval2_0(P[0], P[1], S, Y) < 0 || !r->te || nux_domain(r->te, d) != 0 ||
        (e.kind ? nux_evalb1_0(d[1], r->te, E) : nux_eval1_0(d[0], r->te, E)) < 0)
        return false;
    return nux_v_dist(X, Y, 3) <= nux_v_dist(X, E, 3) * (1.0 + 1e-6) + tol;
}

// Ends at V that no old edge names, all on a pole of the face: the curve
// passes through the pole, where each branch meets the collapsed side at
// its own place. The side is divided there and each end attached to its
// piece, so the face's loops go on along the side from there; joining
// the ends to each other instead would run the side backwards wherever
// the face keeps the part across its seam. False when V is not such a
// vertex (nothing changed) or a division failed (*failed set).
bool segc_attach_pole(SegcFace &w, int V, bool *failed)
{
    *failed = false;
    std::vector<SegcEnd> at;
    if (!segc_collect(w, V, at, [](const SegcEnd &) { return true; }) || at.empty())
        return false;
    for (const SegcEnd &e : at) {
        double t = 0.0, gap = 0.0;
        if (!segc_off_named(w, e) || !segc_pole_side(w, e, &t, &gap))
            return false;
    }
    // The side is divided for every end first: a division keeps the part
    // after the cut in the divided edge, so a piece found earlier may no
    // longer reach an end; the second pass finds each end's piece anew.
    for (int pass = 0; pass < 2; ++pass) {
        for (const SegcEnd &e : at) {
            NUX_TEDL *r = e.kind ? e.chain->last : e.chain->first;
            double t = 0.0, gap = 0.0, d[2];
            NUX_TEDGE *side = segc_pole_side(w, e, &t, &gap);
            int st = 0;
            NUX_TEDGE *ending = side ? nux_te_div_at_pt(t, side, nullptr, &st) : nullptr;
            NUX_TEDGE *piece = ending ? (e.kind ? ending->next : ending) : nullptr;
            if (st || !piece || !piece->pedge || nux_domain(piece->pedge, d) != 0) {
                *failed = true;
                return false;
            }
            if (pass == 0)
                continue;
            // a curve passing within the tolerance of the pole ends off its
            // point: the side's tolerance and the curve's (with its twin's)
            // cover the gap, on either side of the joint
            // cover, with a margin for the other roundings the checks meet
            const double cover = gap > NUX_tol_mach10 ? gap * (1.0 + 1e-6) + NUX_tol_mach10 : 0.0;
            piece->e_tol = std::fmax(piece->e_tol, cover);
            r->te->e_tol = std::fmax(r->te->e_tol, cover);
            if (r->te->twin)
                r->te->twin->e_tol = std::fmax(r->te->twin->e_tol, cover);
            if (e.kind) {
                r->ote1 = piece;
                r->t1 = d[0];
            } else {
                r->ote0 = piece;
                r->t0 = d[1];
            }
        }
    }
    return true;
}

// A chain end fitted onto a pole's corner where the seam named there
// ends a gap away along its line, at the point where the edge's 3D curve
// ends: the pedge's end moves onto that point, and the seam keeps its
// place (closing the joint the other way would shrink the seam's piece
// by the pole to nothing in the face's (u, v)).
void segc_onto_named(SegcFace &w, const SegcEnd &e)
{
    NUX_TEDL *r = e.kind ? e.chain->last : e.chain->first;
    NUX_TEDGE *o = e.kind ? r->ote1 : r->ote0;
    NUX_FACE *face = w.F->face;
    if (!o || !o->pedge || !r->te || !r->te->pedge || !face || !face->srf ||
        nux_id_object(face->srf) != NUX_SURFACE_ID)
        return;
    NUX_SURFACE *S = static_cast<NUX_SURFACE *>(face->srf);
    double uv[2], P[3] = {0, 0, 0}, dom[4], X[4], Y[4], E[4] = {0, 0, 0, 0}, d[2];
    const double t = e.kind ? r->t1 : r->t0;
    if (!segc_end_point(e, uv) || nux_eval1_0(o->revedge ? -t : t, o->pedge, P) < 0 || nux_domain(S, dom) != 0)
        return;
    const double span = std::fmax(dom[2] - dom[0], dom[3] - dom[1]);
    const double apart = 1e3 * NUX_tol_knot * std::fmax(1.0, span);
    if (std::fabs(P[0] - uv[0]) + std::fabs(P[1] - uv[1]) <= apart || nux_q_srf_at_pole(S, uv[0], uv[1]) == 0 ||
        nux_q_srf_at_pole(S, P[0], P[1]) != 0)
        return;
    const double tol = std::fmax(NUX_tol_dist, r->te->e_tol);
    if (nux_eval2_0(uv[0], uv[1], S, X) < 0 || nux_eval2_0(P[0], P[1], S, Y) < 0 || nux_domain(r->te, d) != 0 ||
        (e.kind ? nux_evalb1_0(d[1], r->te, E) : nux_eval1_0(d[0], r->te, E)) < 0 || nux_v_dist(Y, E, 3) > tol)
        return;
    void *pc = r->te->pedge;
    NUX_SPLINE *B = nullptr;
    if (nux_id_object(pc) == NUX_CURVE_ID) {
        NUX_SPLINE *b0 = static_cast<NUX_CURVE *>(pc)->bs0;
        B = b0 && e.kind ? (b0->prev ? b0->prev : b0) : b0;
    } else if (nux_id_object(pc) == NUX_SPLINE_ID) {
        B = static_cast<NUX_SPLINE *>(pc);
    }
    NUX_CNODE *n = B ? (e.kind ? nux_f_bs_cnd_k(B) : B->node0) : nullptr;
    if (!B || B->dim != 2 || !n || !n->Pw)
        return;
    for (int i = 0; i < 2; ++i)
        n->Pw[i] = B->rat == -1 ? P[i] * n->Pw[B->dim] : P[i];
    nux_bs_changed(B, NUX_CHG_BOX | NUX_CHG_DERIVED);
    nux_boxdel(B);
    if (pc != B)
        nux_boxdel(pc);
}

// A chain end inside the face with no old edge may meet another such end
// of the opposite kind at one point: a curve through the other face's
// pole reaches it as one branch and leaves it as the next, under two
// vertex ids. The end that continues the chain, if any.
bool segc_pole_partner(SegcFace &w, const SegcEnd &e, SegcEnd &partner)
{
    NUX_FACE *face = w.F->face;
    void *crv = nullptr;
    double t = 0.0, uv[4], P[4];
    if (!face || !face->srf || !segc_end_curve(e, &crv, &t) || nux_eval1_0(t, crv, uv) < 0 ||
        nux_eval2_0(uv[0], uv[1], face->srf, P) < 0)
        return false;
    for (NUX_TESEGL *X = w.F->segl; X; X = X->next) {
        if (!segc_whole(X))
            continue;
        const SegcEnd o{1 - e.kind, X};
        NUX_TEDL *r = o.kind ? X->last : X->first;
        if ((o.kind ? r->ote1 : r->ote0) || segc_vid(o) == segc_vid(e))
            continue;
        void *oc = nullptr;
        double ot = 0.0, ouv[4], Q[4];
        if (!segc_end_curve(o, &oc, &ot) || nux_eval1_0(ot, oc, ouv) < 0 ||
            nux_eval2_0(ouv[0], ouv[1], face->srf, Q) < 0)
            continue;
        const NUX_TEDGE *te = r->te, *me = (e.kind ? e.chain->last : e.chain->first)->te;
        const double tol = std::fmax(NUX_tol_dist, std::fmax(te->e_tol, me->e_tol));
        if (nux_v_dist(P, Q, 3) <= tol) {
            partner = o;
            return true;
        }
    }
    return false;
}
} // namespace

extern "C" {

int nux_eA_betw_eB0_eB1(int senseA, const double *N, int revA, double tA, void *A, int revB0, double tB0, void *B0,
                        int revB1, double tB1, void *B1, int *onB0, int *onB1, int *code)
{
    int on0 = 0, on1 = 0, c = 0;
    int *o0 = onB0 ? onB0 : &on0, *o1 = onB1 ? onB1 : &on1, *cd = code ? code : &c;
    *o0 = *o1 = 0;
    *cd = 0;
    const int d = A ? nux_dim(A) : -1;
    if (!A || !B0 || !B1 || nux_dim(B0) != d || nux_dim(B1) != d) {
        *cd = 1;
        return -1;
    }
    if (d < 2 || d > 3) {
        *cd = d < 2 ? 2 : 3;
        return -1;
    }
    const double Z[3] = {0, 0, 1};
    const double *Nv = (d == 3 && N) ? N : Z;
    double TA[3], KA[3], T0[3], K0[3], T1[3], K1[3];
    if (!segc_eval(A, tA, ((senseA != 0) != (revA != 0)) ? -1 : 1, d, TA, KA)) {
        *cd = 11;
        return -1;
    }
    if (!segc_eval(B0, tB0, revB0 ? 1 : -1, d, T0, K0)) {
        *cd = 21;
        return -1;
    }
    if (!segc_eval(B1, tB1, revB1 ? -1 : 1, d, T1, K1)) {
        *cd = 31;
        return -1;
    }
    for (int i = 0; i < 3; ++i) {
        if (revA)
            TA[i] = -TA[i];
        if (revB0)
            T0[i] = -T0[i];
        if (revB1)
            T1[i] = -T1[i];
    }
    if (d == 3) {
        const double lim = std::min(NUX_tol_ortho, 0.01);
        if (std::fabs(segc_dot(TA, Nv)) > lim)
            *cd = 15;
        else if (std::fabs(segc_dot(T0, Nv)) > lim)
            *cd = 25;
        else if (std::fabs(segc_dot(T1, Nv)) > lim)
            *cd = 35;
        if (*cd)
            return -1;
    }
    if (senseA)
        for (double &x : TA)
            x = -x;
    switch (segc_betw_answer(Nv, TA, KA, T0, K0, T1, K1)) {
    case 0:
        return 0;
    case 1:
        return 1;
    case 2:
        *o0 = 1;
        return 1;
    case 3:
        *o1 = 1;
        return 1;
    case 4:
        *o0 = *o1 = 1;
        return 1;
    default:
        *cd = 113;
        return -1;
    }
}

void nux_te_segs_comb(NUX_FTES **ring, int *count, int *err)
{
    int loose = 0;
    int *cnt = count ? count : &loose;
    const int allow = *cnt;
    *cnt = 0;
    NUX_FTES *first = ring ? *ring : nullptr;
    for (NUX_FTES *F = first; F;) {
        SegcFace w{F, F->face ? F->face->flipnorm : 0, nullptr, err, nullptr};
        std::vector<int> handled;
        std::vector<std::pair<double, double>> joints;
        for (NUX_TESEGL *C = F->segl; C; C = C->next) {
            w.C = C;
            for (int kind = 0; kind < 2; ++kind) {
                for (int guard = 0; guard < 1 << 20; ++guard) {
                    if (!segc_whole(C)) {
                        segc_report(7732, 1, err);
                        return;
                    }
                    const int V = segc_vid(SegcEnd{kind, C});
                    if (std::binary_search(handled.begin(), handled.end(), V))
                        break;
                    SegcGather g;
                    if (!segc_gather(w, V, g)) {
                        segc_report(7732, 2, err);
                        return;
                    }
                    bool failed = false;
                    if (segc_attach_pole(w, V, &failed)) {
                        g = SegcGather{};
                        if (!segc_gather(w, V, g)) {
                            segc_report(7732, 2, err);
                            return;
                        }
                    }
                    if (failed) {
                        segc_report(7732, 7, err);
                        return;
                    }
                    if (g.n > 1)
                        handled.insert(std::lower_bound(handled.begin(), handled.end(), V), V);
                    if (g.n == 1) {
                        NUX_TEDGE *edge = kind ? g.E1 : g.E0;
                        if (kind)
                            C->last->ote1 = edge;
                        else
                            C->first->ote0 = edge;
                        if (!edge) {
                            SegcEnd partner{0, nullptr};
                            if (segc_pole_partner(w, SegcEnd{kind, C}, partner)) {
                                const bool closes = partner.chain == C;
                                if (kind)
                                    segc_join(w, C, partner.chain);
                                else
                                    segc_join(w, partner.chain, C);
                                if (closes)
                                    break;
                                continue;
                            }
                            if (allow <= 0) {
                                segc_report(7732, 4, err);
                                return;
                            }
                            ++*cnt;
                        }
                        break;
                    }
                    if (g.singular) {
                        if (!segc_joint(w, V, joints)) {
                            segc_report(7732, 3, err);
                            return;
                        }
                    } else if (!g.seam) {
                        if (!segc_general(w, V, g)) {
                            segc_report(7732, 6, err);
                            return;
                        }
                    } else if (!segc_seam(w, V, g.seam)) {
                        segc_report(7732, 5, err);
                        return;
                    }
                    if (segc_vid(SegcEnd{kind, C}) == V)
                        break;
                }
            }
        }
        for (NUX_TESEGL *C = F->segl; C; C = C->next)
            if (segc_whole(C))
                for (int kind = 0; kind < 2; ++kind)
                    segc_onto_named(w, SegcEnd{kind, C});
        F = F->next;
        if (F == first)
            break;
    }
}

} // extern "C"
