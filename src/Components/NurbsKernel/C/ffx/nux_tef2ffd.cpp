// Conversion of the two shells' trimming-edge/face meeting points into
// face-face data: classification of each point and the common emission of
// one datum per intersection curve starting or ending there.
#include <cmath>
#include <vector>

#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/curves/nux_pd.h"
#include "NurbsKernel/C/faceops/nux_ewrtf.h"
#include "NurbsKernel/C/faceops/nux_fbetw.h"
#include "NurbsKernel/C/faceops/nux_segcomb.h"
#include "NurbsKernel/C/faceops/nux_tefxd.h"
#include "NurbsKernel/C/ffx/nux_ffxd.h"
#include "NurbsKernel/C/ffx/nux_tef2ff.h"
#include "NurbsKernel/C/fitting/nux_srfmatch.h"
#include "NurbsKernel/C/nearest/nux_rma.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/queries/nux_clpt.h"
#include "NurbsKernel/C/queries/nux_qpred.h"
#include "NurbsKernel/C/ssx/nux_ssxdstrb.h"
#include "NurbsKernel/C/ssxana/nux_ssxsing.h"
#include "NurbsKernel/C/surfaces/nux_srfnorm.h"
#include "NurbsKernel/C/topology/nux_lfpred.h"
#include "NurbsKernel/C/topology/nux_topnav.h"

namespace {

// A case's failure on faces that coincide with opposed normals (contact
// -2): no routine writes their data, and the boolean may still do without.
const int kTef2ffOpposed = 1000;

// One face's side of a meeting point: the face, (u, v) on it and, when
// the point lies on its boundary, the edges arriving (p) and leaving (q)
// with their points.
struct Tef2ffSide {
    NUX_FACE* face = nullptr;
    double uv[2] = {0, 0};
    NUX_TEDGE *p = nullptr, *q = nullptr;
    NUX_TEFXDP *pp = nullptr, *qp = nullptr;
    Tef2ffSide() = default;
    Tef2ffSide(NUX_FACE* f, const double* at, NUX_TEDGE* p_ = nullptr, NUX_TEFXDP* pp_ = nullptr,
               NUX_TEDGE* q_ = nullptr, NUX_TEFXDP* qp_ = nullptr)
        : face(f), uv{at[0], at[1]}, p(p_), q(q_), pp(pp_), qp(qp_)
    {
    }
    bool edge() const { return p && q && pp && qp; }
};

struct Tef2ffCtx {
    NUX_TEFXDH *A, *B;
    int* counter;
    NUX_FFXDH* handle;
    int both;
    // Set when a face of the point coincides with opposed normals: only
    // that face is given up, the point's other faces still get their data
    // (a face crossing the coincident ones often bounds the result).
    bool opposed = false;
};

// The datum of point for face (made the first of its ring), or null.
NUX_TEFXD* tef2ffd_first_on(NUX_TEFXDP* point, NUX_FACE* face, const double* uv)
{
    NUX_TEFXD* d = point ? nux_tefxd_find(face, uv, point) : nullptr;
    if (d)
        point->tefxd0 = d;
    return d;
}

// Whether pedge parameter s lies at te's end in its loop's sense (the
// pedge runs along the loop, the face's flip turns the sense round).
bool tef2ffd_pedge_at_end(NUX_TEDGE* te, double s)
{
    double d[2];
    if (!te->pedge || nux_domain(te->pedge, d) != 0)
        return false;
    const bool E = std::fabs(d[1] - s) < std::fabs(s - d[0]);
    return E == (nux_face_of_te(te)->flipnorm == 0);
}

// Whether the entry's point lies at te's end in its loop's sense (side k:
// 0 the entry's edge, 1 its twin). An edge without its own 3D edge is
// judged on its pedge.
bool tef2ffd_at_true_end(NUX_TEDGE* te, NUX_TEDGE* entry, NUX_TEFXDP* pt, int k)
{
    if (!te->edge)
        return tef2ffd_pedge_at_end(te, k ? pt->c : pt->b);
    double t = pt->a;
    if (te->edge != nux_edge_of_te(entry) && rma_clspt_crv(te->edge, pt->P, 20, &t) != 0)
        t = pt->a;
    return nux_at_true_end(t, te) != 0;
}

void tef2ffd_mid(NUX_TEFXDP* a, NUX_TEFXDP* b)
{
    for (int i = 0; i < 3; ++i)
        a->P[i] = b->P[i] = 0.5 * (a->P[i] + b->P[i]);
}

// What one datum names on each face.
struct Tef2ffName {
    NUX_TEDGE *teA = nullptr, *teB = nullptr;
    double tA = 0.0, tB = 0.0;
};

// The vertex id of a point: one its points already have, else one found
// around the vertex of side v's edges (v null: none), else a new one; it
// goes to every point without one.
int tef2ffd_take_id(Tef2ffCtx& c, const std::vector<NUX_TEFXDP*>& points, const Tef2ffSide* v,
                    NUX_TEFXDH* head)
{
    int id = 0;
    for (NUX_TEFXDP* p : points)
        if (!id && p && p->i0)
            id = p->i0;
    if (!id && v)
        id = nux_find_V_id(v->p, v->pp, v->q, v->qp, head);
    if (!id)
        id = ++*c.counter;
    for (NUX_TEFXDP* p : points)
        if (p && !p->i0)
            p->i0 = id;
    return id;
}

// The data of a point, in ring order.
std::vector<NUX_TEFXD*> tef2ffd_data_of(NUX_TEFXDP* pt)
{
    std::vector<NUX_TEFXD*> data;
    for (NUX_TEFXD* d = pt->tefxd0; d;) {
        data.push_back(d);
        d = d->next == pt->tefxd0 ? nullptr : d->next;
    }
    return data;
}

// The common emission step: 0 done (written or nothing to write), else a
// failure code. vtx 1 (2) looks an id up around the vertex of side A's
// (B's) edges. plus / minus name the edges of the +2 / -2 datum
// of a two-sided point.
int tef2ffd_emit(Tef2ffCtx& c, const Tef2ffSide& a, const Tef2ffSide& b, int vtx,
                 const std::vector<NUX_TEFXDP*>& points, const Tef2ffName& plus, const Tef2ffName& minus)
{
    double SA[3], SuA[3], SvA[3], nA[3], SB[3], SuB[3], SvB[3], nB[3], D[3];
    if (nux_eval_face_1_n(a.uv[0], a.uv[1], a.face, SA, SuA, SvA, nA) < 0 ||
        nux_eval_face_1_n(b.uv[0], b.uv[1], b.face, SB, SuB, SvB, nB) < 0)
        return 1;
    // Tangent faces in a transversal case: no curve to start here.
    if (nux_set_dir_ffx(nB, nA, D) != 0)
        return 0;
    NUX_EWF_RES EA{0, 0, 0}, SA_{0, 0, 0}, EB{0, 0, 0}, SB_{0, 0, 0};
    int st = 0;
    if (a.edge() && nux_e_wrt_f(0, a.p, a.pp, a.q, a.qp, nA, nB, &EA, &SA_, &st) != 0)
        return 3;
    if (b.edge() && nux_e_wrt_f(1, b.p, b.pp, b.q, b.qp, nB, nA, &EB, &SB_, &st) != 0)
        return 3;
    struct Out {
        int sense;
        Tef2ffName name;
        int onA, onB, flipA, flipB;
    };
    std::vector<Out> out;
    if (a.edge() && b.edge()) {
        if (EA.flag && SB_.flag)
            out.push_back({2, plus, EA.side, SB_.side, EA.side == -1, SB_.side == -1});
        if (SA_.flag && EB.flag)
            out.push_back({-2, minus, SA_.side, EB.side, SA_.side == -1, EB.side == -1});
    } else if (a.edge()) {
        if (EA.flag)
            out.push_back({2, {EA.on ? a.p : nullptr, nullptr, a.pp->a, 0.0}, EA.side, 0, EA.side == -1, 0});
        if (SA_.flag)
            out.push_back(
                {-2, {SA_.on ? a.q : nullptr, nullptr, a.qp->a, 0.0}, SA_.side, 0, SA_.side == -1, 0});
    } else if (b.edge()) {
        if (EB.flag)
            out.push_back({-2, {nullptr, EB.on ? b.p : nullptr, 0.0, b.pp->a}, 0, EB.side, 0, EB.side == -1});
        if (SB_.flag)
            out.push_back(
                {2, {nullptr, SB_.on ? b.q : nullptr, 0.0, b.qp->a}, 0, SB_.side, 0, SB_.side == -1});
    }
    if (out.empty())
        return 0;
    const int id = vtx ? tef2ffd_take_id(c, points, vtx == 1 ? &a : &b, vtx == 1 ? c.A : c.B)
                       : tef2ffd_take_id(c, points, nullptr, nullptr);
    // Side B keeps an id its own points already had.
    const int idB = b.pp && b.pp->i0 ? b.pp->i0 : id;
    double duvA[2], duvB[2];
    int err = 0;
    if (nux_set_pdir_ffx(0, D, SuA, SvA, duvA, &err) != 0)
        return 4;
    if (nux_set_pdir_ffx(0, D, SuB, SvB, duvB, &err) != 0)
        return 5;
    const double* P = points.empty() || !points[0] ? SA : points[0]->P;
    for (const Out& o : out) {
        const int revA = a.face->flipnorm ^ o.flipA, revB = (!b.face->flipnorm) ^ o.flipB;
        NUX_FFXD* d = nux_bld_ffxd(nullptr, nullptr, nullptr, P, D, o.sense, 0, a.uv, b.uv, duvA, duvB, revA,
                                   revB, o.name.teA, o.name.teB, o.name.tA, o.name.tB, o.onA, o.onB);
        nux_ffxd_set_vid(d, 0, id);
        nux_ffxd_set_vid(d, 1, idB);
        nux_ffxd_add(a.face, b.face, d, c.handle);
    }
    return 0;
}

// The entry's edge and, as the both-faces flag allows, its twin.
std::vector<NUX_TEDGE*> tef2ffd_sides(const Tef2ffCtx& c, NUX_TEDGE* te)
{
    std::vector<NUX_TEDGE*> v{te};
    if (te->twin && (c.both || nux_face_of_te(te->twin) == nux_face_of_te(te)))
        v.push_back(te->twin);
    return v;
}

// Second-order data of both faces (A, B) at a touching point and the
// directions the intersection leaves it in: K the primary, L the
// secondary (exchanged for opposite flips); one when they count as one.
struct Tef2ffTan {
    double PA[6][3], PB[6][3], nA[3], nB[3], D1[3], D2[3];
    NUX_SNODE gA[6], gB[6];
    NUX_SNODE *tA = nullptr, *tB = nullptr;
    const double *K = D1, *L = D2;
    int nd = 0;
    bool one = false;
    Tef2ffTan() = default;
    Tef2ffTan(const Tef2ffTan&) = delete;
    Tef2ffTan& operator=(const Tef2ffTan&) = delete;
    // 0, 1 when a face cannot be evaluated, 2 when the directions fail.
    int eval(const Tef2ffSide& a, const Tef2ffSide& b)
    {
        tA = nux_set_sp2(&gA[0], &gA[1], &gA[2], &gA[3], &gA[4], &gA[5], PA[0], PA[1], PA[2], PA[3], PA[4], PA[5]);
        tB = nux_set_sp2(&gB[0], &gB[1], &gB[2], &gB[3], &gB[4], &gB[5], PB[0], PB[1], PB[2], PB[3], PB[4], PB[5]);
        if (nux_eval_face_2n(a.uv[0], a.uv[1], a.face, tA, nA) != 1 ||
            nux_eval_face_2n(b.uv[0], b.uv[1], b.face, tB, nB) != 1)
            return 1;
        int st = 0;
        nd = nux_dir_xsrf_tan(tA, tB, D1, D2, &st);
        if (nd < 0 || st)
            return 2;
        const bool same = a.face->flipnorm == b.face->flipnorm;
        K = same ? D1 : D2;
        L = same ? D2 : D1;
        const double x[3] = {D1[1] * D2[2] - D1[2] * D2[1], D1[2] * D2[0] - D1[0] * D2[2],
                             D1[0] * D2[1] - D1[1] * D2[0]};
        one = nd == 1 || std::fabs(x[0] * nA[0] + x[1] * nA[1] + x[2] * nA[2]) < NUX_tol_ortho;
        return 0;
    }
};

// The tangent edge tests of side e's edges against face f (eA: e is side
// A) along X1 (and X2 with two directions): 0, or 1 / 2 when the side
// class of e's / f's surface is not decided, 3 when the tests fail.
int tef2ffd_tan_tests(const Tef2ffTan& t, const Tef2ffSide& e, const Tef2ffSide& f, bool eA, const double* X1,
                      const double* X2, NUX_EWF_TAN_RES* E, NUX_EWF_TAN_RES* S)
{
    const double *NE = eA ? t.nA : t.nB, *NF = eA ? t.nB : t.nA;
    NUX_SNODE *tE = eA ? t.tA : t.tB, *tF = eA ? t.tB : t.tA;
    const int flag = eA ? 0 : 1;
    int st = 0;
    if (!t.one)
        return nux_e_wrt_f_tan2(flag, e.p, e.pp, e.q, e.qp, X1, X2, NE, NF, tE, tF, E, S, &st) != 0 ? 3 : 0;
    double Dtmp[3];
    const int sense = nux_set_dir_ffx(NE, NF, Dtmp);
    // The side classes of the faces on either side of the point along X1.
    // The sense comes from the faces' normals, so each curvature must turn
    // with its face's flip too; the edge tests read them against the
    // reversed normal of an unflipped face.
    int b1 = 0, b2 = 0, err = 0;
    nux_side_srfA_srfB_tan(X1, sense, !e.face->flipnorm, e.uv, static_cast<NUX_SURFACE*>(e.face->srf),
                           !f.face->flipnorm, f.uv, static_cast<NUX_SURFACE*>(f.face->srf), &b1, &b2, &err);
    if (err || (b1 != 2 && b1 != -2))
        return 1;
    if (b2 != 2 && b2 != -2)
        return 2;
    return nux_e_wrt_f_tan1(flag, e.p, e.pp, e.q, e.qp, X1, b1, b2, NE, NF, tE, tF, E, S, &st) != 0 ? 3 : 0;
}

// One datum of a touching point: direction g X, the edges it names and
// each face's mark (-1 turns that face's orientation round).
struct Tef2ffTanOut {
    int sense;
    double g;
    const double* X;
    Tef2ffName name;
    int markA, markB;
};

// Whether te (3D parameter t) runs along D there.
bool tef2ffd_runs_along(NUX_TEDGE* te, double t, const double* D)
{
    void* E = te ? nux_edge_of_te(te) : nullptr;
    double P[4], T[4];
    if (!E || nux_eval1_1(t, E, P, T) < 0)
        return false;
    const double l = std::sqrt(T[0] * T[0] + T[1] * T[1] + T[2] * T[2]);
    const double m = std::sqrt(D[0] * D[0] + D[1] * D[1] + D[2] * D[2]);
    const double k = T[0] * D[0] + T[1] * D[1] + T[2] * D[2];
    return l > NUX_tol_mach && m > NUX_tol_mach && std::fabs(k) / (l * m) > 1.0 - NUX_tol_ortho;
}

// The datum already filed for (fA, fB) at P with id, sense and direction
// D: the same curve, met again from the other corner of a seam vertex.
NUX_FFXD* tef2ffd_filed(const Tef2ffCtx& c, NUX_FACE* fA, NUX_FACE* fB, int id, int sense, const double* P,
                        const double* D)
{
    NUX_FAFBXD* first = c.handle->fafbxd0;
    for (NUX_FAFBXD* p = first; p;) {
        if (p->fA == fA && p->fB == fB) {
            const double m = std::sqrt(D[0] * D[0] + D[1] * D[1] + D[2] * D[2]);
            for (NUX_FFXD* x = p->ffxd0; x;) {
                const double* X = x->P2;
                const double l = std::sqrt(X[0] * X[0] + X[1] * X[1] + X[2] * X[2]);
                const double dP = std::sqrt((x->P1[0] - P[0]) * (x->P1[0] - P[0]) +
                                            (x->P1[1] - P[1]) * (x->P1[1] - P[1]) +
                                            (x->P1[2] - P[2]) * (x->P1[2] - P[2]));
                if (nux_ffxd_vid(x, 0) == id && x->i0 == sense && dP <= NUX_tol_dist && l > NUX_tol_mach &&
                    m > NUX_tol_mach && (X[0] * D[0] + X[1] * D[1] + X[2] * D[2]) / (l * m) > 1.0 - NUX_tol_ortho)
                    return x;
                x = x->next == p->ffxd0 ? nullptr : x->next;
            }
            return nullptr;
        }
        p = p->next == first ? nullptr : p->next;
    }
    return nullptr;
}

// Writes o for the pair (a, b): 0, or 1 / 2 when the direction has no
// parameter direction on A / B. A curve already filed at the point is
// kept once, by the datum naming more edges that run along it.
int tef2ffd_tan_write(Tef2ffCtx& c, const Tef2ffTan& t, const Tef2ffSide& a, const Tef2ffSide& b, const double* P,
                      int code, int id, int idB, const Tef2ffTanOut& o)
{
    const double D[3] = {o.g * o.X[0], o.g * o.X[1], o.g * o.X[2]};
    double duvA[2], duvB[2];
    int err = 0;
    if (nux_set_pdir_ffx(0, D, t.PA[1], t.PA[2], duvA, &err) != 0)
        return 1;
    if (nux_set_pdir_ffx(0, D, t.PB[1], t.PB[2], duvB, &err) != 0)
        return 2;
    const int revA = a.face->flipnorm ^ (o.markA == -1 ? 1 : 0);
    const int revB = (!b.face->flipnorm) ^ (o.markB == -1 ? 1 : 0);
    NUX_FFXD* d = nux_bld_ffxd(nullptr, nullptr, nullptr, P, D, o.sense, code, a.uv, b.uv, duvA, duvB, revA, revB,
                               o.name.teA, o.name.teB, o.name.tA, o.name.tB, o.markA, o.markB);
    nux_ffxd_set_vid(d, 0, id);
    nux_ffxd_set_vid(d, 1, idB);
    if (NUX_FFXD* x = tef2ffd_filed(c, a.face, b.face, id, o.sense, P, D)) {
        const int given = tef2ffd_runs_along(o.name.teA, o.name.tA, D) + tef2ffd_runs_along(o.name.teB, o.name.tB, D);
        const int filed = tef2ffd_runs_along(x->te1, x->d0, D) + tef2ffd_runs_along(x->te2, x->d1, D);
        if (given > filed) {
            NUX_FFXD *next = x->next, *prev = x->prev;
            *x = *d;
            x->next = next;
            x->prev = prev;
        }
        d->next = d->prev = d;
        nux_db_ffxdl(&d);
        return 0;
    }
    nux_ffxd_add(a.face, b.face, d, c.handle);
    return 0;
}

// One curve of a tangent test record.
struct Tef2ffCurve {
    int side, on, mark;
};

// The curves of a record: the first only with one direction.
std::vector<Tef2ffCurve> tef2ffd_curves(const NUX_EWF_TAN_RES& R, bool one)
{
    std::vector<Tef2ffCurve> v;
    if (R.side0)
        v.push_back({R.side0, R.on0, R.mark0});
    if (!one && R.side1)
        v.push_back({R.side1, R.on1, R.mark1});
    return v;
}

// Touching faces at a point of side e's edges (p arriving, q leaving)
// inside face f: a datum for each intersection curve the tangent edge
// tests report, along the contact directions. mine 0: e is face A's side.
int tef2ffd_tan_vertex(Tef2ffCtx& c, const Tef2ffSide& e, const Tef2ffSide& f, int mine, int code, int vtx,
                       const std::vector<NUX_TEFXDP*>& points)
{
    const Tef2ffSide& a = mine == 0 ? e : f;
    const Tef2ffSide& b = mine == 0 ? f : e;
    Tef2ffTan t;
    if (const int r = t.eval(a, b))
        return r;
    if (t.nd == 0)
        return 0; // an isolated touching point: no curve
    NUX_EWF_TAN_RES E{}, S{};
    if (const int r = tef2ffd_tan_tests(t, e, f, mine == 0, t.K, t.L, &E, &S))
        return t.one ? 2 + r : 9;
    const std::vector<Tef2ffCurve> ends = tef2ffd_curves(E, t.one), starts = tef2ffd_curves(S, t.one);
    if (ends.empty() && starts.empty())
        return 0;
    const int id = tef2ffd_take_id(c, points, vtx ? &e : nullptr, mine == 0 ? c.A : c.B);
    for (int k = 0; k < 2; ++k)
        for (const Tef2ffCurve& cv : k == 0 ? ends : starts) {
            // A curve ending at an edge of A ends there on both faces; seen
            // from an edge of B the senses turn round, as in the crossing case.
            const bool end = k == 0;
            const int sense = (end ? 2 : -2) * (mine == 1 ? -1 : 1);
            NUX_TEDGE* te = cv.on ? (end ? e.p : e.q) : nullptr;
            const double te_t = end ? e.pp->a : e.qp->a;
            const Tef2ffName name = mine == 0 ? Tef2ffName{te, nullptr, te_t, 0.0} : Tef2ffName{nullptr, te, 0.0, te_t};
            // Seen from B the direction turns round with the sense.
            const double g = (cv.side < 0 ? -1.0 : 1.0) * (mine == 1 ? -1.0 : 1.0);
            const Tef2ffTanOut o{sense, g, t.one || end ? t.K : t.L, name, mine == 0 ? cv.mark : 0,
                                 mine == 1 ? cv.mark : 0};
            if (const int r = tef2ffd_tan_write(c, t, a, b, points[0]->P, code, id, id, o))
                return 6 + r;
        }
    return 0;
}

// Touching faces where A's edges (p arriving, q leaving) meet B's (r
// arriving, s leaving): the tangent edge tests of both sides, and a datum
// for each curve they agree on, +2 naming p and s, -2 naming q and r. vtx
// 1 (2) looks the id up around the vertex of A's (B's) edges.
int tef2ffd_tan_edges(Tef2ffCtx& c, const Tef2ffSide& a, const Tef2ffSide& b, int code, int vtx,
                      const std::vector<NUX_TEFXDP*>& points)
{
    Tef2ffTan t;
    if (const int r = t.eval(a, b))
        return r;
    if (t.nd == 0)
        return 0;
    NUX_EWF_TAN_RES EA{}, SA{}, EB{}, SB{};
    if (const int r = tef2ffd_tan_tests(t, a, b, true, t.K, t.L, &EA, &SA))
        return t.one ? 2 + r : 9;
    // B's view exchanges the roles: its starting curves run along K.
    if (const int r = tef2ffd_tan_tests(t, b, a, false, t.L, t.K, &EB, &SB))
        return t.one ? 5 + r : 12;
    auto name = [&](int sense, int onA, int onB) {
        return sense > 0 ? Tef2ffName{onA ? a.p : nullptr, onB ? b.q : nullptr, a.pp->a, b.qp->a}
                         : Tef2ffName{onA ? a.q : nullptr, onB ? b.p : nullptr, a.qp->a, b.pp->a};
    };
    std::vector<Tef2ffTanOut> out;
    if (t.one) {
        // A curve both sides report, or one marked on either side alone (a
        // curve along the marked face's edge); from B alone its direction
        // turns round.
        struct Pick {
            bool w;
            double g;
            int onA, onB, markA, markB;
        };
        auto pick = [](const NUX_EWF_TAN_RES& x, const NUX_EWF_TAN_RES& y) {
            Pick k{false, 1.0, 0, 0, 0, 0};
            if (x.side0 && (y.side0 || x.mark0)) {
                k = {true, x.side0 < 0 ? -1.0 : 1.0, x.on0, y.side0 ? y.on0 : 0, x.mark0, y.side0 ? y.mark0 : 0};
            } else if (!x.side0 && y.side0 && y.mark0) {
                k = {true, y.side0 < 0 ? 1.0 : -1.0, 0, y.on0, 0, y.mark0};
            }
            return k;
        };
        Pick plus = pick(EA, SB), minus = pick(SA, EB);
        // Whether te runs along the contact direction at its point.
        auto along = [&](NUX_TEDGE* te, NUX_TEFXDP* pt) { return pt && tef2ffd_runs_along(te, pt->a, t.K); };
        // A curve marked by A alone and one marked by B alone at the same
        // point are one curve, along one side's edge and through the
        // other's: the along side's datum names both edges (B's when
        // neither or both run along).
        auto alone_a = [](const Pick& k) { return k.w && k.markA && !k.onB && !k.markB; };
        auto alone_b = [](const Pick& k) { return k.w && k.markB && !k.onA && !k.markA; };
        Pick* ka = alone_a(plus) && alone_b(minus) ? &plus : alone_a(minus) && alone_b(plus) ? &minus : nullptr;
        if (ka) {
            Pick* kb = ka == &plus ? &minus : &plus;
            const bool a_along = ka == &plus ? along(a.p, a.pp) : along(a.q, a.qp);
            const bool b_along = kb == &plus ? along(b.q, b.qp) : along(b.p, b.pp);
            if (a_along && !b_along) {
                ka->onB = kb->onB;
                ka->markB = kb->markB;
                kb->w = false;
            } else {
                kb->onA = ka->onA;
                kb->markA = ka->markA;
                ka->w = false;
            }
        }
        // A curve marked along one side's edge alone ends on, or runs
        // along, the other side's edge at the point too: it names both.
        auto also = [](Pick& k, bool mine_marked, int& on, int& mark) {
            if (k.w && mine_marked && !on) {
                on = 1;
                mark = 1;
            }
        };
        also(plus, plus.markA, plus.onB, plus.markB);
        also(minus, minus.markA, minus.onB, minus.markB);
        also(plus, plus.markB, plus.onA, plus.markA);
        also(minus, minus.markB, minus.onA, minus.markA);
        const double g = minus.w ? minus.g : plus.g;
        if (plus.w)
            out.push_back({2, g, t.K, name(2, plus.onA, plus.onB), plus.markA, plus.markB});
        if (minus.w)
            out.push_back({-2, g, t.K, name(-2, minus.onA, minus.onB), minus.markA, minus.markB});
    } else {
        // Pairs of curves of opposite side: ending on A and starting on B
        // along K, starting on A and ending on B along L.
        for (int k = 0; k < 2; ++k)
            for (const Tef2ffCurve& x : tef2ffd_curves(k ? SA : EA, false))
                for (const Tef2ffCurve& y : tef2ffd_curves(k ? EB : SB, false))
                    if (x.side == -y.side) {
                        const int sense = k ? -2 : 2;
                        out.push_back({sense, x.side < 0 ? -1.0 : 1.0, k ? t.L : t.K, name(sense, x.on, y.on),
                                       x.mark, y.mark});
                    }
    }
    if (out.empty())
        return 0;
    const int id = tef2ffd_take_id(c, points, vtx == 1 ? &a : vtx == 2 ? &b : nullptr, vtx == 2 ? c.B : c.A);
    // Side B keeps an id its own points already had.
    const int idB = b.pp && b.pp->i0 ? b.pp->i0 : id;
    for (const Tef2ffTanOut& o : out)
        if (const int r = tef2ffd_tan_write(c, t, a, b, points[0]->P, code, id, idB, o))
            return 9 + r;
    return 0;
}

// Unit tangent of te's 3D edge at 3D parameter t along its face's loop.
bool tef2ffd_loop_tan(NUX_TEDGE* te, double t, double* O)
{
    void* E = nux_edge_of_te(te);
    double P[4], D[4];
    if (!E || nux_eval1_1(t, E, P, D) < 0)
        return false;
    const double l = std::sqrt(D[0] * D[0] + D[1] * D[1] + D[2] * D[2]);
    if (!(l > NUX_tol_mach))
        return false;
    const bool rev = (nux_face_of_te(te)->flipnorm != 0) != (te->revedge != 0);
    for (int i = 0; i < 3; ++i)
        O[i] = (rev ? -D[i] : D[i]) / l;
    return true;
}

// Whether the loop tangent O of te leaves into the overlap of faces X and
// Y (normal nX), judged against the face across te. Across a seam that is
// X itself, on both sides of it: no curve runs along a seam (taken as an
// edge without a face across, the seam of a wall on a coaxial wall once
// carried one, and the end circles' cuts could not close).
int tef2ffd_ovl_betw(NUX_TEDGE* te, const double* O, const double* nX, NUX_FACE* X, NUX_FACE* Y, const double* uvX,
                     const double* uvY, const double* P, int* st)
{
    NUX_FACE* T = te->twin ? nux_face_of_te(te->twin) : nullptr;
    double uvT[2] = {0.0, 0.0};
    if (T) {
        int err = 0;
        if (nux_cls_pt_srf(static_cast<NUX_SURFACE*>(T->srf), P, uvT, &err) != 1 || err)
            T = nullptr;
    }
    return nux_f_betw_fe_ft_ovl(0, O, nX, X, Y, T, uvX, uvY, T ? uvT : nullptr, st);
}

// Writes an overlap datum for A's face pair.
int tef2ffd_ovl_datum(Tef2ffCtx& c, const Tef2ffSide& a, const Tef2ffSide& b, const double* P, const double* O,
                      int sense, int id, const Tef2ffName& name, int onB, const double* SuA, const double* SvA,
                      const double* SuB, const double* SvB)
{
    double duvA[2], duvB[2];
    int err = 0;
    if (nux_set_pdir_ffx(0, O, SuA, SvA, duvA, &err) != 0)
        return 9;
    if (nux_set_pdir_ffx(0, O, SuB, SvB, duvB, &err) != 0)
        return 10;
    NUX_FFXD* d = nux_bld_ffxd(nullptr, nullptr, nullptr, P, O, sense, 2, a.uv, b.uv, duvA, duvB, a.face->flipnorm,
                               !b.face->flipnorm, name.teA, name.teB, name.tA, name.tB, 1, onB);
    nux_ffxd_set_vid(d, 0, id);
    nux_ffxd_set_vid(d, 1, id);
    nux_ffxd_add(a.face, b.face, d, c.handle);
    return 0;
}

// Overlapping faces at a vertex of A's edges (p arriving, q leaving)
// inside B's face: a datum for each edge leaving into the overlap.
// First-order data of both faces at the point: 0, or 1 / 2 when A / B
// cannot be evaluated.
struct Tef2ffFirst {
    double SA[3], SuA[3], SvA[3], nA[3], SB[3], SuB[3], SvB[3], nB[3];
    int eval(const Tef2ffSide& a, const Tef2ffSide& b)
    {
        if (nux_eval_face_1_n(a.uv[0], a.uv[1], a.face, SA, SuA, SvA, nA) < 0)
            return 1;
        return nux_eval_face_1_n(b.uv[0], b.uv[1], b.face, SB, SuB, SvB, nB) < 0 ? 2 : 0;
    }
};

int tef2ffd_ovl_vertex(Tef2ffCtx& c, const Tef2ffSide& a, const Tef2ffSide& b, const std::vector<NUX_TEFXDP*>& points)
{
    Tef2ffFirst f;
    if (const int r = f.eval(a, b))
        return r;
    const double *nA = f.nA, *SuA = f.SuA, *SvA = f.SvA, *SuB = f.SuB, *SvB = f.SvB;
    const int id = tef2ffd_take_id(c, points, &a, c.A);
    for (int k = 0; k < 2; ++k) {
        NUX_TEDGE* te = k ? a.q : a.p;
        NUX_TEFXDP* tp = k ? a.qp : a.pp;
        double O[3];
        if (!tef2ffd_loop_tan(te, tp->a, O))
            return 3;
        int st = 0;
        const int in = tef2ffd_ovl_betw(te, O, nA, a.face, b.face, a.uv, b.uv, tp->P, &st);
        if (st)
            return 4;
        if (in == 1) {
            const int r = tef2ffd_ovl_datum(c, a, b, tp->P, O, k ? -2 : 2, id, {te, nullptr, tp->a, 0.0}, 0, SuA,
                                            SvA, SuB, SvB);
            if (r)
                return r;
        }
    }
    return 0;
}

// The run code of te's point datum for face f, before (0) or after (1) it
// in te's loop. The codes follow the 3D edge's parameter, which runs
// against the loop where the face's flip and te's revedge differ.
int tef2ffd_run(NUX_TEDGE* te, NUX_TEFXDP* pt, const Tef2ffSide& f, int after, NUX_TEDGE** along)
{
    NUX_TEFXD* d = tef2ffd_first_on(pt, f.face, f.uv);
    *along = d ? d->te : nullptr;
    const int w = (nux_face_of_te(te)->flipnorm != 0) != (te->revedge != 0) ? 1 : 0;
    return d ? d->ip1[after ^ w] : -1;
}

// Whether side s lies at the vertex of a loop of one edge: arriving and
// leaving edge the same, met at its two ends.
bool tef2ffd_one_edge_vertex(const Tef2ffSide& s) { return s.p == s.q && s.pp != s.qp; }

// Overlapping faces at a point where A's edges (p arriving, q leaving)
// meet B's (r arriving, s leaving): a +2 datum when p runs into the
// overlap, a -2 datum when q leaves into it.
int tef2ffd_ovl_edges(Tef2ffCtx& c, const Tef2ffSide& a, const Tef2ffSide& b, const std::vector<NUX_TEFXDP*>& points)
{
    Tef2ffFirst f;
    if (const int r = f.eval(a, b))
        return r;
    const double *nA = f.nA, *nB = f.nB, *SuA = f.SuA, *SvA = f.SvA, *SuB = f.SuB, *SvB = f.SvB;
    NUX_TEDGE *ap = nullptr, *aq = nullptr, *br = nullptr, *bs = nullptr;
    const int cp = tef2ffd_run(a.p, a.pp, b, 0, &ap), cq = tef2ffd_run(a.q, a.qp, b, 1, &aq);
    const int cr = tef2ffd_run(b.p, b.pp, a, 0, &br), cs = tef2ffd_run(b.q, b.qp, a, 1, &bs);
    const int id = tef2ffd_take_id(c, points, &a, c.A);
    auto rev = [](NUX_TEDGE* te) { return (nux_face_of_te(te)->flipnorm != 0) != (te->revedge != 0) ? 1 : 0; };
    for (int k = 0; k < 2; ++k) {
        // k 0: p with s; k 1: q with r.
        NUX_TEDGE *e = k ? a.q : a.p, *o = k ? b.p : b.q;
        NUX_TEFXDP *ep = k ? a.qp : a.pp, *op = k ? b.pp : b.qp;
        const bool along = (k ? cq : cp) == 4;
        bool counts;
        if (along && (tef2ffd_one_edge_vertex(a) || tef2ffd_one_edge_vertex(b))) {
            // A loop of one edge names that edge on both sides of its
            // vertex, so the names cannot tell p running along s (against
            // it: the faces lie on either side) from p running along r
            // (with it: the boundaries coincide and bound no overlap, as
            // at a corner of a cube with itself). The tangents can.
            double O[3], W[3];
            if (!tef2ffd_loop_tan(e, ep->a, O) || !tef2ffd_loop_tan(o, op->a, W))
                return k ? 12 : 3;
            counts = (k ? cr : cs) == 4 && O[0] * W[0] + O[1] * W[1] + O[2] * W[2] < 0.0;
        } else if (along) {
            // the other side's edge must run along too: its datum names
            // the edge its point lies on even where it leaves that edge
            counts = (k ? cr : cs) == 4 && (b.p == b.q || ((k ? aq : ap) == o && (k ? br : bs) == e));
        } else {
            int on0 = 0, on1 = 0, code = 0;
            const int r = nux_eA_betw_eB0_eB1(k ? 0 : 1, nA, rev(e), ep->a, nux_edge_of_te(e), rev(b.p), b.pp->a,
                                              nux_edge_of_te(b.p), rev(b.q), b.qp->a, nux_edge_of_te(b.q), &on0,
                                              &on1, &code);
            if (r < 0)
                return k ? 11 : 3;
            counts = r == 1;
        }
        if (!counts)
            continue;
        double O[3], W[3];
        if (!tef2ffd_loop_tan(e, ep->a, O))
            return k ? 12 : 3;
        int st = 0;
        if (tef2ffd_ovl_betw(e, O, nA, a.face, b.face, a.uv, b.uv, ep->P, &st) != 1 || st) {
            if (st)
                return k ? 13 : 4;
            continue;
        }
        if (along) {
            if (!tef2ffd_loop_tan(o, op->a, W))
                return k ? 14 : 6;
            if (tef2ffd_ovl_betw(o, W, nB, b.face, a.face, b.uv, a.uv, op->P, &st) != 1 || st) {
                if (st)
                    return k ? 15 : 7;
                continue;
            }
        }
        const int r = tef2ffd_ovl_datum(c, a, b, ep->P, O, k ? -2 : 2, id, {e, o, ep->a, op->a}, along ? 1 : 0, SuA,
                                        SvA, SuB, SvB);
        if (r)
            return r;
    }
    return 0;
}

// Case 1: an edge's interior crosses a face of the other shell. mine 0
// for an edge of A, 1 for one of B.
int tef2ffd_case1(Tef2ffCtx& c, NUX_TEDGE* te, NUX_TEFXDP* pt, int mine)
{
    NUX_TEFXD* d = pt->tefxd0;
    const std::vector<NUX_TEDGE*> sides = tef2ffd_sides(c, te);
    for (size_t k = 0; k < sides.size(); ++k) {
        const int code = d->ip0[k];
        if (code != 0 && code != 1 && code != -1)
            return 0;
        const Tef2ffSide e(nux_face_of_te(sides[k]), &pt->R[2 * k], sides[k], pt, sides[k], pt);
        const Tef2ffSide f(static_cast<NUX_FACE*>(d->ob), d->uv);
        const int r = code != 0   ? tef2ffd_tan_vertex(c, e, f, mine, code, 0, {pt})
                      : mine == 0 ? tef2ffd_emit(c, e, f, 0, {pt}, {}, {})
                                  : tef2ffd_emit(c, f, e, 0, {pt}, {}, {});
        if (r)
            return r;
    }
    return 0;
}

// Case 5: a vertex of an edge lies inside a face of the other shell.
int tef2ffd_case5(Tef2ffCtx& c, NUX_TEDGE* te, NUX_TEFXDP* pt, int mine)
{
    NUX_TEFXDH* own = mine == 0 ? c.A : c.B;
    NUX_TEFXD* d = pt->tefxd0;
    const std::vector<NUX_TEDGE*> sides = tef2ffd_sides(c, te);
    for (size_t k = 0; k < sides.size(); ++k) {
        NUX_TEDGE* p = sides[k];
        if (!tef2ffd_at_true_end(p, te, pt, (int)k))
            continue;
        NUX_TEDGE* b = nux_te_next_true(p);
        NUX_TEFXDP* cp = b ? nux_tefxdp_find_end(1, b, own) : nullptr;
        if (!cp)
            return 1;
        NUX_FACE* face = nux_face_of_te(p);
        if (nux_q_srf_at_pole(static_cast<NUX_SURFACE*>(face->srf), pt->R[2 * k], pt->R[2 * k + 1])) {
            // A pole where a collapsed edge joins is that edge's point.
            NUX_TEDGE* n = face->flipnorm ? p->prev : p->next;
            return n && !nux_edge_of_te(n) ? 0 : 2;
        }
        NUX_FACE* F = static_cast<NUX_FACE*>(d->ob);
        if (!tef2ffd_first_on(cp, F, d->uv))
            return 1;
        const int code = d->ip0[k];
        if (code == -2) {
            // one side of the vertex is handled per edge, as below
            c.opposed = true;
            return 0;
        }
        const Tef2ffSide e(face, &pt->R[2 * k], p, pt, b, cp);
        const Tef2ffSide f(F, d->uv);
        if (code == 2)
            return mine == 0 ? tef2ffd_ovl_vertex(c, e, f, {pt, cp}) : 0;
        if (code != 0 && code != 1 && code != -1)
            return 7;
        if (code != 0)
            return tef2ffd_tan_vertex(c, e, f, mine, code, 1, {pt, cp});
        return mine == 0 ? tef2ffd_emit(c, e, f, 1, {pt, cp}, {}, {})
                         : tef2ffd_emit(c, f, e, 2, {pt, cp}, {}, {});
    }
    return 0;
}

// Case 3: an edge of A crosses an edge of B.
int tef2ffd_case3(Tef2ffCtx& c, NUX_TEDGE* te, NUX_TEFXDP* pt, NUX_TEDGE* e, NUX_TEFXDP* ot)
{
    tef2ffd_mid(pt, ot);
    const std::vector<NUX_TEDGE*> sa = tef2ffd_sides(c, te), sb = tef2ffd_sides(c, e);
    for (size_t k = 0; k < sa.size(); ++k)
        for (size_t j = 0; j < sb.size(); ++j) {
            const Tef2ffSide a(nux_face_of_te(sa[k]), &pt->R[2 * k], sa[k], pt, sa[k], pt);
            const Tef2ffSide b(nux_face_of_te(sb[j]), &ot->R[2 * j], sb[j], ot, sb[j], ot);
            NUX_TEFXD *da = tef2ffd_first_on(pt, b.face, b.uv), *db = tef2ffd_first_on(ot, a.face, a.uv);
            if (!da || !db)
                return 2;
            const int code = da->ip0[k];
            if (code != db->ip0[j])
                return 3;
            if (code == 2) {
                const int r = tef2ffd_ovl_edges(c, a, b, {pt, ot});
                if (r)
                    return r;
                continue;
            }
            if (code == 1 || code == -1) {
                const int r = tef2ffd_tan_edges(c, a, b, code, 0, {pt, ot});
                if (r)
                    return r;
                continue;
            }
            if (code == -2) {
                c.opposed = true;
                continue;
            }
            if (code != 0)
                return 7;
            const Tef2ffName both{sa[k], sb[j], pt->a, ot->a};
            const int r = tef2ffd_emit(c, a, b, 0, {pt, ot}, both, both);
            if (r)
                return r;
        }
    return 0;
}

// The other shell's edges arriving at (u) and leaving (c) the vertex at
// parameter t of ote (uv on its face).
bool tef2ffd_arrive_leave(NUX_TEDGE* ote, double t, const double* uv, NUX_TEDGE** u, NUX_TEDGE** c)
{
    bool at_end;
    if (ote->edge) {
        at_end = nux_at_true_end(t, ote) != 0;
    } else {
        // t lies on the twin's 3D edge: place the vertex on the pedge, which
        // runs along the loop.
        const double P[3] = {uv[0], uv[1], 0.0};
        if (rma_clspt_crv(ote->pedge, P, 20, &t) != 0)
            return false;
        at_end = tef2ffd_pedge_at_end(ote, t);
    }
    if (at_end) {
        *u = ote;
        *c = nux_te_next_true(ote);
    } else {
        *u = nux_te_prev_true(ote);
        *c = ote;
    }
    return *u && *c;
}

// Case 4: an edge's interior passes through a vertex of the other shell.
int tef2ffd_case4(Tef2ffCtx& c, NUX_TEDGE* te, NUX_TEFXDP* pt, int mine)
{
    NUX_TEFXDH* other = mine == 0 ? c.B : c.A;
    const std::vector<NUX_TEFXD*> data = tef2ffd_data_of(pt);
    const std::vector<NUX_TEDGE*> sides = tef2ffd_sides(c, te);
    for (NUX_TEFXD* d : data) {
        if (!d->te)
            continue;
        NUX_TEDGE *u = nullptr, *cc = nullptr;
        if (!tef2ffd_arrive_leave(d->te, d->d, d->uv, &u, &cc))
            return 2;
        NUX_TEFXDP *up = nux_tefxdp_find_end(0, u, other), *cp = nux_tefxdp_find_end(1, cc, other);
        if (!up || !cp)
            return 2;
        NUX_FACE* F = static_cast<NUX_FACE*>(d->ob);
        for (size_t k = 0; k < sides.size(); ++k) {
            Tef2ffSide e(nux_face_of_te(sides[k]), &pt->R[2 * k]);
            if (!tef2ffd_first_on(up, e.face, e.uv) || !tef2ffd_first_on(cp, e.face, e.uv))
                return 3;
            pt->tefxd0 = d;
            tef2ffd_mid(pt, up);
            for (int i = 0; i < 3; ++i)
                cp->P[i] = pt->P[i];
            e.p = e.q = sides[k];
            e.pp = e.qp = pt;
            const Tef2ffSide f(F, d->uv, u, up, cc, cp);
            if (d->ip0[k] == 2) {
                const int r = mine == 0 ? tef2ffd_ovl_edges(c, e, f, {pt, up, cp}) : tef2ffd_ovl_edges(c, f, e, {pt, up, cp});
                if (r)
                    return r;
                continue;
            }
            if (d->ip0[k] == 1 || d->ip0[k] == -1) {
                const int r = mine == 0 ? tef2ffd_tan_edges(c, e, f, d->ip0[k], 2, {pt, up, cp})
                                        : tef2ffd_tan_edges(c, f, e, d->ip0[k], 1, {pt, up, cp});
                if (r)
                    return r;
                continue;
            }
            if (d->ip0[k] == -2) {
                c.opposed = true;
                continue;
            }
            if (d->ip0[k] != 0)
                return 7;
            const int r = mine == 0 ? tef2ffd_emit(c, e, f, 2, {pt, up, cp}, {sides[k], cc, pt->a, cp->a},
                                                   {sides[k], u, pt->a, up->a})
                                    : tef2ffd_emit(c, f, e, 1, {pt, up, cp}, {cc, sides[k], cp->a, pt->a},
                                                   {u, sides[k], up->a, pt->a});
            if (r)
                return r;
        }
    }
    return 0;
}

// Case 6: a vertex of A's edge on a vertex of B's edges.
int tef2ffd_case6(Tef2ffCtx& c, NUX_TEDGE* te, NUX_TEFXDP* pt)
{
    const std::vector<NUX_TEFXD*> data = tef2ffd_data_of(pt);
    const std::vector<NUX_TEDGE*> sides = tef2ffd_sides(c, te);
    for (size_t k = 0; k < sides.size(); ++k) {
        NUX_TEDGE* p = sides[k];
        if (!tef2ffd_at_true_end(p, te, pt, (int)k))
            continue;
        NUX_TEDGE* cc = nux_te_next_true(p);
        NUX_TEFXDP* cp = cc ? nux_tefxdp_find_end(1, cc, c.A) : nullptr;
        if (!cp)
            return 1;
        const Tef2ffSide a(nux_face_of_te(p), &pt->R[2 * k], p, pt, cc, cp);
        for (NUX_TEFXD* d : data) {
            NUX_TEDGE *h = nullptr, *m = nullptr;
            if (!d->te || !tef2ffd_arrive_leave(d->te, d->d, d->uv, &h, &m))
                return 2;
            NUX_TEFXDP *o = nux_tefxdp_find_end(0, h, c.B), *tp = nux_tefxdp_find_end(1, m, c.B);
            if (!o || !tp)
                return 3;
            NUX_FACE* F = static_cast<NUX_FACE*>(d->ob);
            if (!tef2ffd_first_on(o, a.face, a.uv) || !tef2ffd_first_on(tp, a.face, a.uv))
                return 4;
            if (!tef2ffd_first_on(cp, F, d->uv))
                return 5;
            pt->tefxd0 = d;
            tef2ffd_mid(pt, o);
            for (int i = 0; i < 3; ++i)
                tp->P[i] = cp->P[i] = pt->P[i];
            const Tef2ffSide b(F, d->uv, h, o, m, tp);
            if (d->ip0[k] == 2) {
                const int r = tef2ffd_ovl_edges(c, a, b, {pt, cp, o, tp});
                if (r)
                    return r;
                continue;
            }
            if (d->ip0[k] == 1 || d->ip0[k] == -1) {
                const int r = tef2ffd_tan_edges(c, a, b, d->ip0[k], 1, {pt, cp, o, tp});
                if (r)
                    return r;
                continue;
            }
            if (d->ip0[k] == -2) {
                c.opposed = true;
                continue;
            }
            if (d->ip0[k] != 0)
                return 7;
            const int r =
                tef2ffd_emit(c, a, b, 1, {pt, cp, o, tp}, {p, m, pt->a, tp->a}, {cc, h, cp->a, o->a});
            if (r)
                return r;
        }
        return 0;
    }
    return 0;
}

// The neighbour n of a collapsed edge at their joint in the loop (at_end:
// n follows the edge): 1 to keep the branch with parameter direction d on
// the face (*np n's point at the joint when the branch runs along n in the
// face's sense, else null), 0 to skip it (it leaves across n, out of the
// face); -1 / -2 when n's entry or point is missing or off the joint.
int tef2ffd_pole_neighbour(NUX_TEDGE* n, bool at_end, const double* d, NUX_TEFXDP* pt, NUX_TEDGE* te,
                           NUX_TEFXDH* own, NUX_TEFXDP** np)
{
    *np = nullptr;
    double dom[2], uv[4], T[4];
    if (!n || !n->pedge || nux_domain(n->pedge, dom) != 0)
        return 1;
    // The pedges run along the ring: n starts (ends) at the joint.
    if ((at_end ? nux_eval1_1(dom[0], n->pedge, uv, T) : nux_evalb1_1(dom[1], n->pedge, uv, T)) < 0)
        return 1;
    const double l = std::sqrt(T[0] * T[0] + T[1] * T[1]), ld = std::sqrt(d[0] * d[0] + d[1] * d[1]);
    if (!(l > NUX_tol_mach) || !(ld > NUX_tol_mach))
        return 1;
    const double cr = (d[1] * T[0] - d[0] * T[1]) / (l * ld), dt = (d[0] * T[0] + d[1] * T[1]) / (l * ld);
    if (std::fabs(cr) >= NUX_tol_ortho) {
        // Across the neighbour: kept only when it leaves into the face.
        const double k = cr * dt;
        return (at_end ? k > 0.0 : k < 0.0) ? 1 : 0;
    }
    // Along n but against the face's sense: kept on the edge itself, since
    // dropping it loses the piece that runs along n (a seam in the other
    // face) from this pole.
    const bool alike = dt > 0.0;
    if (nux_face_of_te(te)->flipnorm ? alike : !alike)
        return 1;
    NUX_TEFXDP *e0 = nux_tefxdp_find_end(0, n, own), *e1 = nux_tefxdp_find_end(1, n, own);
    if (!e0 && !e1)
        return -1;
    // n's (u, v) on the face: its own when the entry is n's, else its twin's.
    const int k = nux_tefxde_find(n, own) && nux_tefxde_find(n, own)->te == n ? 0 : 2;
    for (NUX_TEFXDP* q : {e0, e1}) {
        if (!q)
            continue;
        const double dP[3] = {q->P[0] - pt->P[0], q->P[1] - pt->P[1], q->P[2] - pt->P[2]};
        if (std::sqrt(dP[0] * dP[0] + dP[1] * dP[1] + dP[2] * dP[2]) <= NUX_tol_dist &&
            std::fabs(q->R[k] - uv[0]) + std::fabs(q->R[k + 1] - uv[1]) <= NUX_tol_knot) {
            *np = q;
            return 1;
        }
    }
    return -2;
}

// Case 7: a collapsed trimming edge (no 3D edge). Each point carries the
// surface intersection's branch through the pole, which gives the datum's
// direction and parameters; at the edge's ends the neighbour in the ring
// is named when the branch runs along it.
int tef2ffd_case7(Tef2ffCtx& c, NUX_TEFXDE* en, int mine)
{
    NUX_TEDGE* te = en->te;
    NUX_TEFXDH* own = mine == 0 ? c.A : c.B;
    NUX_FACE* face = nux_face_of_te(te);
    double dom[2], uv0[4], uv1[4];
    if (!face || !te->pedge || nux_domain(te->pedge, dom) != 0 || nux_eval1_0(dom[0], te->pedge, uv0) < 0 ||
        nux_eval1_0(dom[1], te->pedge, uv1) < 0)
        return 1;
    const NUX_XSS_SING_PT* prev = nullptr;
    for (NUX_TEFXDP* pt = en->tefxdp0; pt;) {
        NUX_TEFXDP* next = pt->next == en->tefxdp0 ? nullptr : pt->next;
        const auto* r = static_cast<const NUX_XSS_SING_PT*>(pt->sing);
        if (!r)
            return 2;
        if (r->kind != 1)
            return 3;
        NUX_TEFXD* d = pt->tefxd0;
        // On an edge of the other shell too (its seam through the pole):
        // an isolated touch gives no curve, and where the surfaces cross,
        // that edge's own entry gives the curve's end its data; a second
        // datum here would start the curve twice.
        if (d && d->te && d->ob) {
            prev = nullptr;
            pt = next;
            continue;
        }
        if (!d || d->te)
            return 4;
        if (d->ip0[0] != 0)
            return 5;
        auto par = [](const double* a, const double* b) { return std::fabs(a[0] * b[1] - a[1] * b[0]) < NUX_tol_ortho; };
        // The same branch recorded twice.
        const bool repeat = prev && nux_q_dist1(prev->uvA, r->uvA, NUX_tol_knot, 2) &&
                            nux_q_dist1(prev->uvB, r->uvB, NUX_tol_knot, 2) && par(prev->duvA, r->duvA) &&
                            par(prev->duvB, r->duvB);
        prev = r;
        if (repeat) {
            pt = next;
            continue;
        }
        NUX_FACE* F = static_cast<NUX_FACE*>(d->ob);
        int s = r->sense * (face->flipnorm ? -1 : 1) * (F->flipnorm ? -1 : 1);
        if (s == 0)
            return 9;
        NUX_TEDGE* nb = nullptr;
        NUX_TEFXDP* np = nullptr;
        const bool at0 = nux_q_dist1(r->uvA, uv0, NUX_tol_knot, 2) != 0;
        const bool at1 = !at0 && nux_q_dist1(r->uvA, uv1, NUX_tol_knot, 2) != 0;
        if (at0 || at1) {
            const int k = tef2ffd_pole_neighbour(at1 ? te->next : te->prev, at1, r->duvA, pt, te, own, &np);
            if (k < 0)
                return k == -1 ? 6 : 7;
            if (k == 0) {
                pt = next;
                continue;
            }
            nb = np ? (at1 ? te->next : te->prev) : nullptr;
        }
        // Seen from B the curve runs the other way: the whole orientation
        // turns, not only the sense.
        const double g = (s < 0 ? -1.0 : 1.0) * (mine == 1 ? -1.0 : 1.0);
        const double D[3] = {g * r->dir[0], g * r->dir[1], g * r->dir[2]};
        const double duvE[2] = {g * r->duvA[0], g * r->duvA[1]}, duvF[2] = {g * r->duvB[0], g * r->duvB[1]};
        std::vector<NUX_TEFXDP*> points{pt};
        Tef2ffSide v(face, r->uvA, at1 ? te : nb, at1 ? pt : np, at1 ? nb : te, at1 ? np : pt);
        if (np)
            points.push_back(np);
        const int id = tef2ffd_take_id(c, points, np ? &v : nullptr, own);
        NUX_TEDGE* named = nb ? nb : te;
        const double t = np ? np->a : pt->a;
        const int sense = s > 0 ? -3 : 3, on = s > 0 ? 1 : -1;
        NUX_FFXD* x =
            mine == 0
                ? nux_bld_ffxd(nullptr, nullptr, nullptr, pt->P, D, sense, 0, r->uvA, r->uvB, duvE, duvF,
                               face->flipnorm, !F->flipnorm, named, nullptr, t, 0.0, on, 0)
                : nux_bld_ffxd(nullptr, nullptr, nullptr, pt->P, D, -sense, 0, r->uvB, r->uvA, duvF, duvE,
                               F->flipnorm, !face->flipnorm, nullptr, named, 0.0, t, 0, on);
        nux_ffxd_set_vid(x, 0, id);
        nux_ffxd_set_vid(x, 1, id);
        if (mine == 0)
            nux_ffxd_add(face, F, x, c.handle);
        else
            nux_ffxd_add(F, face, x, c.handle);
        pt = next;
    }
    return 0;
}

} // namespace

extern "C" {

int nux_tef_to_ff(NUX_TEFXDH* A, NUX_TEFXDH* B, int* counter, NUX_FFXDH* handle, int both)
{
    int opposed = 0;
    return nux_tef_to_ff_opp(A, B, counter, handle, both, &opposed);
}

int nux_tef_to_ff_opp(NUX_TEFXDH* A, NUX_TEFXDH* B, int* counter, NUX_FFXDH* handle, int both, int* opposed)
{
    *opposed = 0;
    if (!A || !B || !counter || !handle)
        return -1;
    Tef2ffCtx c{A, B, counter, handle, both};
    int result = 0;
    bool other_failed = false;
    for (int side = 0; side < 2; ++side) {
        NUX_TEFXDH *h = side ? B : A, *other = side ? A : B;
        NUX_TEFXDE* e0 = h->tefxde0;
        for (NUX_TEFXDE* en = e0; en;) {
            NUX_TEDGE* te = en->te;
            if (te && !nux_edge_of_te(te)) {
                if (tef2ffd_case7(c, en, side)) {
                    result = 7;
                    other_failed = true;
                }
            } else if (te) {
                for (NUX_TEFXDP* pt = en->tefxdp0; pt;) {
                    NUX_TEFXD* d = pt->tefxd0;
                    if (d) {
                        const int v = nux_at_V_tedge(pt->a, te);
                        NUX_TEDGE* e = d->te;
                        const int w = e ? nux_at_V_tedge(d->d, e) : 0;
                        int kase = 0, r = 0;
                        if (v != 0 && !e) {
                            kase = 5;
                            r = tef2ffd_case5(c, te, pt, side);
                        } else if (v != 0 && e) {
                            // A vertex on an edge's interior is B's case 4.
                            if (side == 0 && w != 0) {
                                kase = 6;
                                r = tef2ffd_case6(c, te, pt);
                            }
                        } else if (!e) {
                            kase = 1;
                            r = tef2ffd_case1(c, te, pt, side);
                        } else if (w != 0) {
                            kase = 4;
                            r = tef2ffd_case4(c, te, pt, side);
                        } else {
                            NUX_TEFXDP* ot = nux_tefxdp_find(te, pt, other);
                            if (ot && side == 0) {
                                kase = 3;
                                NUX_TEDGE* oe = e->edge ? e : (e->twin ? e->twin : e);
                                r = tef2ffd_case3(c, te, pt, oe, ot);
                            } else if (!ot && d->x > -NUX_tol_mach10) {
                                kase = 1;
                                r = tef2ffd_case1(c, te, pt, side);
                            }
                        }
                        if (!r && c.opposed)
                            r = kTef2ffOpposed;
                        c.opposed = false;
                        if (r) {
                            result = kase;
                            if (r == kTef2ffOpposed)
                                *opposed = 1;
                            else
                                other_failed = true;
                        }
                    }
                    pt = pt->next == en->tefxdp0 ? nullptr : pt->next;
                }
            }
            en = en->next == e0 ? nullptr : en->next;
        }
    }
    nux_ffxh_vid_coincide(handle);
    if (other_failed)
        *opposed = 0;
    return result;
}

} // extern "C"
