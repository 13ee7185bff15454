// Services of subsystems that are not built yet: each answers the failure
// value its service defines until its subsystem lands.
#include "NurbsKernel/C/objects/nux_pending.h"

#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/objects/nux_box.h"
#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/surfaces/nux_srfclass.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

#include "NurbsKernel/C/curves/nux_circle.h"
#include "NurbsKernel/C/curves/nux_conic.h"
#include "NurbsKernel/C/objects/nux_solve.h"
#include "NurbsKernel/C/curves/nux_speval.h"
#include "NurbsKernel/C/objects/nux_vec.h"


extern "C" {















NUX_CRV_XING *nux_crv_x_bnds(struct nux_face * /*face*/, struct NUX_CURVE * /*crv*/, double /*tol*/,
                             int *status)
{
    if (status)
        *status = 1;
    return nullptr;
}
















void nux_srf_node_copy_Pws(NUX_SNODE *from, NUX_SNODE *to, int along_u, int count, int len) {
    for (int i = 0; i < count && from && to; ++i) {
        if (from->Pw && to->Pw && from != to)
            std::memcpy(to->Pw, from->Pw, sizeof(double) * (size_t)len);
        from = along_u ? from->unext : from->vnext;
        to = along_u ? to->unext : to->vnext;
    }
}






struct nux_shell *nux_sh_face(struct nux_face *)
{
    return nullptr;
}

// Boxes apart is the one case the boolean settles without cutting a face.
static struct nux_shell *pending_sh_boolean(struct nux_shell *a, struct nux_shell *b, int *err)
{
    if (!a || !b)
        return nullptr;
    nux_mmbox *ba = nux_box(a), *bb = nux_box(b);
    if (ba && bb && ba->min && ba->max && bb->min && bb->max) {
        const double gap = 2.0 * NUX_tol_dist;
        for (int i = 0; i < 3; ++i)
            if (ba->min[i] > bb->max[i] + gap || bb->min[i] > ba->max[i] + gap)
                return nullptr;
    }
    if (err)
        *err = 1;
    return nullptr;
}

struct nux_shell *nux_sh_union(struct nux_shell *a, struct nux_shell *b, double, int *err)
{
    return pending_sh_boolean(a, b, err);
}

struct nux_shell *nux_sh_intsect(struct nux_shell *a, struct nux_shell *b, double, int *err)
{
    return pending_sh_boolean(a, b, err);
}

struct nux_shell *nux_sh_diff(struct nux_shell *a, struct nux_shell *b, double, int *err)
{
    return pending_sh_boolean(a, b, err);
}

struct nux_part *nux_part_sh(struct nux_shell *)
{
    return nullptr;
}


int nux_f_split(struct nux_face * /*face*/, void * /*crv*/, void * /*pcrv*/, double /*tol*/,
                int /*mode*/, int *added, struct nux_face **made, int *err)
{
    if (added)
        *added = 0;
    if (made)
        *made = nullptr;
    if (err)
        *err = 1;
    return -2;
}




} // extern "C"

#include <cstdlib>

extern "C" {


NUX_RBF *as_rbf_srf_srf(NUX_SURFACE * /*a*/, NUX_SURFACE * /*b*/, double /*r*/, double /*tol*/, double /*e*/,
                        double /*tol2*/, int /*railsOnly*/, int *err)
{
    if (err)
        *err = 1;
    return nullptr;
}

void nux_db_rbf_l(NUX_RBF **list)
{
    if (!list)
        return;
    while (*list) {
        NUX_RBF *f = *list;
        *list = f->next;
        nux_delete(&f->srf);
        nux_delete(&f->railA);
        nux_delete(&f->railB);
        std::free(f);
    }
}

int nux_rbf_srf_srf_chk(NUX_SURFACE * /*offA*/, NUX_SURFACE * /*offB*/, int /*nu*/, int /*nv*/) { return -1; }

int nux_fil_srf_srf(NUX_FIL_REC * /*rec*/, int /*mode*/, double /*e*/, int /*flag*/) { return 1; }

int nux_xoo_segs(NUX_FIL_REC * /*rec*/) { return 1; }

int nux_fil_fit_rails(NUX_FIL_REC * /*rec*/, double /*e*/, int /*flag*/) { return 1; }

void nux_db_fil_segs(NUX_FIL_SEG **list)
{
    if (!list)
        return;
    while (*list) {
        NUX_FIL_SEG *g = *list;
        *list = g->next;
        nux_delete(&g->srf);
        nux_delete(&g->railA);
        nux_delete(&g->railB);
        std::free(g);
    }
}

AL_RND_H *al_rnd_bld_rnd_h(struct nux_shell *shell, double tol, double val)
{
    AL_RND_H *h = static_cast<AL_RND_H *>(std::calloc(1, sizeof(AL_RND_H)));
    if (!h)
        return nullptr;
    h->shell = shell;
    h->tol = tol;
    h->val = val;
    return h;
}

void al_rnd_dbl_profil(AL_RND_PROFIL **p)
{
    if (!p || !*p)
        return;
    nux_delete(&(*p)->crv);
    std::free(*p);
    *p = nullptr;
}

void al_rnd_db_rnd_h(AL_RND_H **h)
{
    if (!h || !*h)
        return;
    AL_RND_VE *ve = (*h)->ve0;
    while (ve) {
        AL_RND_VE *nv = ve->next == (*h)->ve0 ? nullptr : ve->next;
        AL_RND_TE *te = ve->te0;
        while (te) {
            AL_RND_TE *nt = te->next == ve->te0 ? nullptr : te->next;
            std::free(te);
            te = nt;
        }
        if (ve->ph) {
            AL_RND_PROFIL *p = ve->ph->profil0;
            while (p) {
                AL_RND_PROFIL *np = p->next == ve->ph->profil0 ? nullptr : p->next;
                al_rnd_dbl_profil(&p);
                p = np;
            }
            std::free(ve->ph);
        }
        nux_delete(&ve->crv);
        nux_delete(&ve->fillet);
        std::free(ve);
        ve = nv;
    }
    AL_RND_CORNER *c = (*h)->corner0;
    while (c) {
        AL_RND_CORNER *nc = c->next == (*h)->corner0 ? nullptr : c->next;
        nux_delete(&c->srf);
        std::free(c);
        c = nc;
    }
    std::free(*h);
    *h = nullptr;
}

int al_rnd_init_ve(AL_RND_H * /*h*/) { return -1; }

} // extern "C"
