// Shading zones: shell preparation, the height index of its faces, the
// cutting plane, and the zones of the section at a height.
#include "NurbsKernel/C/rounds/nux_rndshz.h"

#include "NurbsKernel/C/curves/nux_copy.h"
#include "NurbsKernel/C/curves/nux_crvops.h"
#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/faceops/nux_ffint.h"
#include "NurbsKernel/C/faceops/nux_fsptedl.h"
#include "NurbsKernel/C/nearest/nux_rma.h"
#include "NurbsKernel/C/nearest/nux_rmamap.h"
#include "NurbsKernel/C/objects/nux_box.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/objects/nux_point.h"
#include "NurbsKernel/C/objects/nux_vec.h"
#include "NurbsKernel/C/queries/nux_qpred.h"
#include "NurbsKernel/C/surfaces/nux_srfana.h"
#include "NurbsKernel/C/surfaces/nux_srfflag.h"
#include "NurbsKernel/C/surfaces/nux_srfparam.h"
#include "NurbsKernel/C/surfaces/nux_srfsub.h"
#include "NurbsKernel/C/topology/nux_facesh.h"
#include "NurbsKernel/C/topology/nux_tedl.h"
#include "NurbsKernel/C/topology/nux_topo.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

template <class T> T *shz_next(T *p, T *head) { return p->next == head ? nullptr : p->next; }

template <class T> T *shz_alloc(int n)
{
    if (n <= 0)
        return nullptr;
    T *p = static_cast<T *>(nux_al_mem(static_cast<int>(sizeof(T)) * n));
    std::memset(p, 0, sizeof(T) * (size_t)n);
    return p;
}

template <class T> void shz_release(T *&p, int n)
{
    if (!p)
        return;
    void *b = p;
    nux_dal_mem(&b, static_cast<int>(sizeof(T)) * n);
    p = nullptr;
}

// Form flag of a spline or curve.
void shz_set_form(void *c, int form)
{
    if (!c)
        return;
    if (nux_id_object(c) == NUX_SPLINE_ID)
        static_cast<NUX_SPLINE *>(c)->form = form;
    else if (nux_id_object(c) == NUX_CURVE_ID)
        static_cast<NUX_CURVE *>(c)->form = form;
}

void shz_prepare_face(NUX_FACE *f, double tol)
{
    NUX_SURFACE *s = f->srf && nux_id_object(f->srf) == NUX_SURFACE_ID ? static_cast<NUX_SURFACE *>(f->srf) : nullptr;
    if (s) {
        if (s->formu == 2 && nux_q_srf_mek_u(s))
            s->formu = 0;
        if (s->formv == 2 && nux_q_srf_mek_v(s))
            s->formv = 0;
        nux_set_formuv(s);
        double lo[3], hi[3];
        if (s->formu != 2 && s->formv != 2 && f->ob && nux_box_get(f->ob, lo, hi) == 0)
            nux_srf_sub_trim(lo, hi, s);
    }
    for (NUX_BOUNDARY *b = f->ob; b; b = shz_next(b, f->ob))
        for (NUX_TEDGE *te = b->te0; te; te = shz_next(te, b->te0)) {
            shz_set_form(te->pedge, te->next == te ? 1 : 0);
            if (al_shz_te_consistent(te, 0.5 * tol))
                continue;
            if (te->twin) {
                NUX_TEDGE *tw = te->twin;
                if (!tw->edge && te->edge)
                    tw->edge = nux_copy(te->edge);
                else if (!te->edge && tw->edge)
                    te->edge = nux_copy(tw->edge);
                te->twin = tw->twin = nullptr;
                if (al_shz_te_consistent(te, 0.5 * tol))
                    continue;
            }
            double d[2];
            if (!s || !te->pedge || nux_domain(te->pedge, d) != 0)
                continue;
            NUX_SPLINE *bs = nullptr;
            const int r = rma_pushforward(te->pedge, s, d[0], nullptr, nullptr, d[1], nullptr, nullptr, NUX_tol_dist,
                                          10, &bs);
            if (bs && r == 0) {
                nux_delete(&te->edge);
                te->edge = bs;
                te->revedge = 0;
            } else
                nux_delete(&bs);
        }
    nux_boxdel(f);
}

void shz_set_z(void *obj, double z)
{
    if (!obj)
        return;
    if (nux_id_object(obj) == NUX_SPLINE_ID) {
        for (NUX_CNODE *n = static_cast<NUX_SPLINE *>(obj)->node0; n; n = n->next)
            if (n->Pw)
                n->Pw[2] = z;
    } else if (nux_id_object(obj) == NUX_CURVE_ID) {
        NUX_CURVE *c = static_cast<NUX_CURVE *>(obj);
        for (NUX_SPLINE *b = c->bs0; b; b = shz_next(b, c->bs0))
            shz_set_z(b, z);
    }
    nux_boxdel(obj);
}

// Last position of the order qualifying for z, scanned from a guess.
int shz_scan(const AL_SHZ_H *h, bool low, double z, double zlo, double zhi)
{
    const int n = h->n_face;
    const double t = NUX_tol_dist;
    if (n < 1)
        return -1;
    const int *ord = low ? h->by_zmin : h->by_zmax;
    auto ok = [&](int i) { return low ? h->zmin[ord[i]] <= z + t : h->zmax[ord[i]] >= z - t; };
    const double step = (zhi - zlo) / n;
    int g = 0;
    if (!(step < t)) {
        const double x = 0.75 * (low ? z - zlo : zhi - z) / step;
        g = x < 0.0 || x > n ? 0 : static_cast<int>(x);
        if (g >= n || !ok(g))
            g = 0;
    }
    if (!ok(g))
        return -1;
    while (g + 1 < n && ok(g + 1))
        ++g;
    return g;
}

} // namespace

extern "C" {

int al_shz_te_consistent(struct nux_tedge *te, double tol)
{
    if (!te)
        return 1;
    const int chk = nux_check(te);
    if (chk > 0)
        return 0;
    if (chk < 0 || !te->pedge)
        return 1;
    void *E = nux_edge_of_te(te);
    NUX_FACE *f = nux_face_of_te(te);
    if (!E || !te->owner || !f || !f->srf)
        return 1;
    double d[2];
    if (nux_domain(te->pedge, d) != 0)
        return 1;
    for (int i = 0; i <= 5; ++i) {
        const double t = i == 0 ? d[0] : i == 5 ? d[1] : d[0] * (1.0 - i / 5.0) + d[1] * (i / 5.0);
        double uv[3], duv[3], P[3], Su[3], Sv[3], Q[3], D[3];
        if (nux_eval1_1(t, te->pedge, uv, duv) < 0 || nux_eval2_1(uv[0], uv[1], f->srf, P, Su, Sv) < 0)
            return 1;
        double s = 0.0;
        if (rma_clspt_crv(E, P, 0, &s) != 0 || nux_eval1_1(s, E, Q, D) < 0)
            return 1;
        if (nux_v_dist(P, Q, 3) > tol)
            return 0;
        if (i == 2) {
            double T[3];
            for (int k = 0; k < 3; ++k)
                T[k] = duv[0] * Su[k] + duv[1] * Sv[k];
            const double c = nux_v_dot(T, D, 3);
            if ((te->revedge ? c > 0.0 : c < 0.0))
                return 0;
        }
    }
    return 1;
}

int al_shz_init(struct nux_shell *shell, double tol, AL_SHZ_H **zones)
{
    if (zones)
        *zones = nullptr;
    if (!shell || !shell->face0 || !zones)
        return -1;
    int n = 0;
    for (NUX_FACE *f = shell->face0; f; f = shz_next(f, shell->face0)) {
        shz_prepare_face(f, tol);
        ++n;
    }
    nux_boxdel(shell);
    double lo[3], hi[3];
    if (nux_box_get(shell, lo, hi) != 0)
        return -1;
    AL_SHZ_H *h = shz_alloc<AL_SHZ_H>(1);
    h->n_face = n;
    h->face = shz_alloc<NUX_FACE *>(n);
    h->zmin = shz_alloc<double>(n);
    h->zmax = shz_alloc<double>(n);
    h->by_zmin = shz_alloc<int>(n);
    h->by_zmax = shz_alloc<int>(n);
    // The square plane: (u, v) are (x, y), 2L a side round the shell.
    const double L = nux_v_dist(lo, hi, 3), mx = 0.5 * (lo[0] + hi[0]), my = 0.5 * (lo[1] + hi[1]);
    const double P0[3] = {mx - L, my - L, 0}, P1[3] = {mx + L, my - L, 0}, P2[3] = {mx - L, my + L, 0};
    NUX_SURFACE *pl = nux_srf_pln(P0, P1, P2);
    if (pl) {
        nux_srf_chv_lnu(pl, mx - L, mx + L);
        nux_srf_chv_lnv(pl, my - L, my + L);
        pl->stype = 0;
        h->plane = nux_face_srf(pl);
    }
    std::vector<double> negmax(n);
    int i = 0;
    for (NUX_FACE *f = shell->face0; f; f = shz_next(f, shell->face0), ++i) {
        h->face[i] = f;
        double a[3] = {0, 0, 0}, b[3] = {0, 0, 0};
        nux_box_get(f, a, b);
        h->zmin[i] = a[2];
        h->zmax[i] = b[2];
        negmax[i] = -b[2];
        h->by_zmin[i] = h->by_zmax[i] = i;
    }
    nux_heap_sort_dk(h->zmin, h->by_zmin, n);
    nux_heap_sort_dk(negmax.data(), h->by_zmax, n);
    *zones = h;
    return 0;
}

void al_shz_cleanup(AL_SHZ_H **zones)
{
    if (!zones || !*zones)
        return;
    AL_SHZ_H *h = *zones;
    const int n = h->n_face;
    shz_release(h->face, n);
    shz_release(h->zmin, n);
    shz_release(h->zmax, n);
    shz_release(h->by_zmin, n);
    shz_release(h->by_zmax, n);
    nux_delete(&h->plane);
    shz_release(h, 1);
    *zones = nullptr;
}

void al_shz_plane_at(AL_SHZ_H *zones, double z)
{
    if (!zones || !zones->plane)
        return;
    NUX_FACE *f = zones->plane;
    NUX_SURFACE *s = static_cast<NUX_SURFACE *>(f->srf);
    NUX_SNODE *first = s->node0;
    while (first->vprev)
        first = first->vprev;
    while (first->uprev)
        first = first->uprev;
    for (NUX_SNODE *r = first; r; r = r->vnext)
        for (NUX_SNODE *n = r; n; n = n->unext)
            if (n->Pw)
                n->Pw[2] = z;
    nux_boxdel(s);
    for (NUX_BOUNDARY *b = f->ob; b; b = shz_next(b, f->ob)) {
        for (NUX_TEDGE *te = b->te0; te; te = shz_next(te, b->te0)) {
            shz_set_z(te->edge, z);
            nux_boxdel(te);
        }
        nux_boxdel(b);
    }
    nux_boxdel(f);
}

const int *al_shz_candidates(AL_SHZ_H *zones, struct nux_shell *shell, double z, int *last)
{
    if (!zones || !shell || !last)
        return nullptr;
    double lo[3], hi[3];
    if (nux_box_get(shell, lo, hi) != 0)
        return nullptr;
    const int half = zones->n_face / 2;
    const bool low = z < 0.5 * (lo[2] + hi[2]);
    const int a = shz_scan(zones, low, z, lo[2], hi[2]);
    if (a < 0)
        return nullptr;
    const int *first = low ? zones->by_zmin : zones->by_zmax, *second = low ? zones->by_zmax : zones->by_zmin;
    *last = a;
    if (a > half) {
        const int b = shz_scan(zones, !low, z, lo[2], hi[2]);
        if (b < 0)
            return nullptr;
        // The other order when it holds fewer faces (a tie goes to by_zmax).
        if (low ? a >= b : b < a) {
            *last = b;
            return second;
        }
    }
    return first;
}

} // extern "C"
