// Visible edges of a round: collecting the sharp edges of a shell, chaining
// tangent runs of one kind, and the vise faces of both sides.
#include "NurbsKernel/C/rounds/nux_rndvis.h"

#include "NurbsKernel/C/curves/nux_crvops.h"
#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/curves/nux_form.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/objects/nux_vec.h"
#include "NurbsKernel/C/rounds/nux_rndutil.h"
#include "NurbsKernel/C/topology/nux_facesh.h"
#include "NurbsKernel/C/topology/nux_topo.h"

#include <cmath>
#include <vector>

namespace {

template <class T> T *rndvis_next(T *p, T *head) { return p->next == head ? nullptr : p->next; }

// Unit normal of the face's surface and the 3D tangent of the pedge at its
// middle, both turned with the face's flip.
bool rndvis_frame(NUX_TEDGE *te, double *N, double *T)
{
    NUX_FACE *f = nux_face_of_te(te);
    if (!f || !f->srf || !te->pedge)
        return false;
    double d[2], uv[3], duv[3], P[3], Su[3], Sv[3];
    if (nux_domain(te->pedge, d) != 0 || nux_eval1_1(0.5 * (d[0] + d[1]), te->pedge, uv, duv) < 0 ||
        nux_eval2_1(uv[0], uv[1], f->srf, P, Su, Sv) < 0)
        return false;
    nux_V_AxB(Su, Sv, N);
    if (!rnd_unit(N, N, NUX_tol_mach10))
        return false;
    for (int i = 0; i < 3; ++i)
        T[i] = duv[0] * Su[i] + duv[1] * Sv[i];
    if (f->flipnorm)
        for (int i = 0; i < 3; ++i)
            N[i] = -N[i], T[i] = -T[i];
    return true;
}

bool rndvis_belongs(const AL_RND_H *h, const NUX_TEDGE *te)
{
    for (AL_RND_VIS_ED *v = h->vis_ed; v; v = rndvis_next(v, h->vis_ed))
        for (AL_RND_ORI_TE *o = v->ori_te; o; o = rndvis_next(o, v->ori_te))
            if (o->te == te || (te->twin && o->te == te->twin))
                return true;
    return false;
}

// Point and unit tangent of a visible edge at one end (0 start, 1 end).
bool rndvis_end(AL_RND_VIS_ED *v, int end, double *P, double *T)
{
    if (!v->spline)
        return false;
    double D[3];
    if (nux_eval1_1(end ? v->t_end : v->t_start, v->spline, P, D) < 0)
        return false;
    return rnd_unit(D, T, NUX_tol_mach10);
}

// The unique partner of P's end among the other visible edges of its kind:
// null when none or several qualify; *qend the partner's matching end.
AL_RND_VIS_ED *rndvis_partner(AL_RND_H *h, AL_RND_VIS_ED *p, int end, int *qend)
{
    double A[3], TA[3];
    if (!rndvis_end(p, end, A, TA))
        return nullptr;
    AL_RND_VIS_ED *found = nullptr;
    int hits = 0;
    for (AL_RND_VIS_ED *q = h->vis_ed; q; q = rndvis_next(q, h->vis_ed)) {
        if (q == p || q->kind != p->kind)
            continue;
        for (int e = 0; e < 2; ++e) {
            double B[3], TB[3];
            if (!rndvis_end(q, e, B, TB) || nux_v_dist(A, B, 3) >= NUX_tol_dist)
                continue;
            const double c = nux_v_dot(TA, TB, 3);
            if (c > NUX_tol_parall || c < -NUX_tol_parall) {
                ++hits;
                found = q;
                *qend = e;
            }
        }
    }
    return hits == 1 ? found : nullptr;
}

// One B-spline for the curve. The kernel's merge leaves a ring where a
// closed piece is continued (a chain that came back to its start), so the
// rest of such a ring is joined here without the form test.
NUX_SPLINE *rndvis_one_spline(NUX_CURVE *c)
{
    NUX_SPLINE *s = nux_bs_crv(c);
    while (s && s->next && s->next != s) {
        NUX_SPLINE *b = s->next;
        if (b->next == s)
            s->next = s->prev = nullptr;
        else {
            s->next = b->next;
            b->next->prev = s;
        }
        b->next = b->prev = nullptr;
        nux_bs_merge_no_form(s, &b);
        nux_delete(&b);
    }
    if (s && s->next == s)
        s->next = s->prev = nullptr;
    return s;
}

// Ranges of the original edges laid end to end from x (each keeps its
// length); the spline follows, reversed first when asked.
void rndvis_reparam(AL_RND_VIS_ED *v, double x, bool reverse)
{
    if (!v->ori_te)
        return;
    if (reverse && v->spline)
        nux_bs_rev_dir(v->spline);
    double at = x;
    for (AL_RND_ORI_TE *o = v->ori_te; o; o = rndvis_next(o, v->ori_te)) {
        const double len = o->t_end - o->t_start;
        al_rnd_ori_te_chv(o, at, at + len);
        at += len;
    }
    if (v->spline && at > x)
        nux_bs_chv_ln(v->spline, x, at);
    v->t_start = x;
    v->t_end = at;
}

// Adds the faces met across the loop of te (edges outside every visible
// edge with a twin) and te's own face to one side.
void rndvis_side(AL_RND_H *h, AL_RND_VIS_ED *v, NUX_TEDGE *te, int side)
{
    al_rnd_bld_vise_f(v, nux_face_of_te(te), side);
    for (NUX_TEDGE *k = te->next; k && k != te; k = k->next)
        if (k->twin && !rndvis_belongs(h, k))
            al_rnd_bld_vise_f(v, nux_face_of_te(k->twin), side);
}

} // namespace

extern "C" {

int al_rnd_te_kind(struct nux_tedge *te)
{
    if (!te)
        return -2;
    if (!te->twin)
        return te->edge ? 0 : -2;
    te->gcon = -1;
    te->twin->gcon = -1;
    int st = 0;
    if (nux_gcon_of_te(te, &st) > 0)
        return -1;
    double Ne[3], T[3], Nt[3], Tt[3], X[3];
    if (!rndvis_frame(te, Ne, T) || !rndvis_frame(te->twin, Nt, Tt))
        return 2;
    nux_V_AxB(Nt, Ne, X);
    return nux_v_dot(X, T, 3) > 0.0 ? 1 : 2;
}

void al_rnd_vis_ed_reverse(AL_RND_VIS_ED *v)
{
    if (!v)
        return;
    const int tag = v->start_tag;
    v->start_tag = v->end_tag;
    v->end_tag = tag;
    std::vector<AL_RND_ORI_TE *> ring;
    for (AL_RND_ORI_TE *o = v->ori_te; o; o = rndvis_next(o, v->ori_te))
        ring.push_back(o);
    if (ring.empty())
        return;
    std::vector<AL_RND_ORI_TE *> rev(ring.rbegin(), ring.rend());
    const size_t n = rev.size();
    for (size_t i = 0; i < n; ++i) {
        AL_RND_ORI_TE *o = rev[i];
        o->next = rev[(i + 1) % n];
        o->prev = rev[(i + n - 1) % n];
        if (o->te && o->te->twin)
            o->te = o->te->twin;
        o->sense = -o->sense;
        for (NUX_CURVE *c : {o->edge_crv, o->pcrv, o->twin_pcrv})
            if (c)
                nux_crv_rev_dir(c);
        double d[2];
        if (o->edge_crv && nux_domain(o->edge_crv, d) == 0)
            o->t_start = d[0], o->t_end = d[1];
        else {
            const double a = o->t_start;
            o->t_start = -o->t_end;
            o->t_end = -a;
        }
    }
    v->ori_te = rev[0];
    rndvis_reparam(v, 0.0, true);
}

void al_rnd_vis_ed_append(AL_RND_VIS_ED *dst, AL_RND_VIS_ED **src)
{
    if (!dst || !src || !*src)
        return;
    AL_RND_VIS_ED *s = *src;
    rndvis_reparam(s, dst->t_end, false);
    dst->t_end = s->t_end;
    if (dst->spline && s->spline) {
        NUX_CURVE *c = nux_crv_bs(dst->spline);
        nux_crv_app_bs(c, s->spline);
        dst->spline = rndvis_one_spline(c);
        s->spline = nullptr;
        nux_delete(&c);
        if (dst->spline)
            nux_bs_chv_ln(dst->spline, dst->t_start, dst->t_end);
    }
    if (s->ori_te) {
        if (!dst->ori_te)
            dst->ori_te = s->ori_te;
        else {
            AL_RND_ORI_TE *dl = dst->ori_te->prev, *sl = s->ori_te->prev;
            dl->next = s->ori_te;
            s->ori_te->prev = dl;
            sl->next = dst->ori_te;
            dst->ori_te->prev = sl;
        }
        dst->n_ori_te += s->n_ori_te;
        s->ori_te = nullptr;
        s->n_ori_te = 0;
    }
    al_rnd_dbl_vis_ed(src);
}

int al_rnd_vis_ed_init(AL_RND_H *round)
{
    if (!round || !round->shell)
        return 0;
    NUX_SHELL *sh = round->shell;
    // Collect: a shared edge is held once, by the trimming edge met first.
    for (NUX_FACE *f = sh->face0; f; f = rndvis_next(f, sh->face0))
        for (NUX_BOUNDARY *b = f->ob; b; b = rndvis_next(b, f->ob))
            for (NUX_TEDGE *te = b->te0; te; te = rndvis_next(te, b->te0)) {
                if (rndvis_belongs(round, te))
                    continue;
                const int kind = al_rnd_te_kind(te);
                if (kind < 0)
                    continue;
                AL_RND_ORI_TE *o = al_rnd_bld_ori_te(nullptr, te);
                AL_RND_VIS_ED *v = al_rnd_bld_vis_ed(round->vis_ed, kind, o);
                if (!round->vis_ed)
                    round->vis_ed = v;
                ++round->n_vis_ed;
            }
    // Chain until a pass joins nothing.
    for (bool joined = true; joined;) {
        joined = false;
        for (AL_RND_VIS_ED *p = round->vis_ed; p; p = rndvis_next(p, round->vis_ed)) {
            int qend = 0, pend = 0;
            AL_RND_VIS_ED *q = rndvis_partner(round, p, 0, &qend);
            if (!q) {
                pend = 1;
                q = rndvis_partner(round, p, 1, &qend);
            }
            if (!q)
                continue;
            if (pend == 0) {
                al_rnd_vis_ed_extract_from_loop(p, &round->vis_ed);
                --round->n_vis_ed;
                if (qend == 0)
                    al_rnd_vis_ed_reverse(q);
                al_rnd_vis_ed_append(q, &p);
            } else {
                al_rnd_vis_ed_extract_from_loop(q, &round->vis_ed);
                --round->n_vis_ed;
                if (qend == 1)
                    al_rnd_vis_ed_reverse(q);
                al_rnd_vis_ed_append(p, &q);
            }
            joined = true;
            break;
        }
    }
    // Vise faces of the sharp edges.
    for (AL_RND_VIS_ED *v = round->vis_ed; v; v = rndvis_next(v, round->vis_ed)) {
        if (v->kind <= 0 || !v->ori_te)
            continue;
        for (AL_RND_ORI_TE *o = v->ori_te; o; o = rndvis_next(o, v->ori_te)) {
            if (!o->te)
                continue;
            rndvis_side(round, v, o->te, 0);
            if (o->te->twin)
                rndvis_side(round, v, o->te->twin, 1);
        }
    }
    return 0;
}

} // extern "C"
