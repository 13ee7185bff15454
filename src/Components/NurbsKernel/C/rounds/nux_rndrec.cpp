// Round records: builders, ring operations and frees.
#include "NurbsKernel/C/rounds/nux_rndrec.h"

#include "NurbsKernel/C/curves/nux_arclen.h"
#include "NurbsKernel/C/curves/nux_crvops.h"
#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/curves/nux_form.h"
#include "NurbsKernel/C/objects/nux_box.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/topology/nux_tedl.h"
#include "NurbsKernel/C/topology/nux_topo.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Builds, links and frees the records of an edge round, one allocation per record. Records start
// zeroed, so a fresh one has null links, zero counts and null owned pointers, which the frees
// later rely on. Builders link a record in front of a ring head, which appends it. Frees go from
// the header down through visible edges to original edges, faces, definition and profiles, and
// release a record only after what it owns.
template <class T> T *rndrec_alloc()
{
    T *p = static_cast<T *>(nux_al_mem(static_cast<int>(sizeof(T))));
    std::memset(p, 0, sizeof(T));
    return p;
}

// The size must be that of the type rndrec_alloc was called with. nux_dal_mem wants the address of
// a void pointer, so it gets a local one and the caller's pointer is cleared by hand.
template <class T> void rndrec_release(T **p)
{
    void *b = *p;
    nux_dal_mem(&b, static_cast<int>(sizeof(T)));
    *p = nullptr;
}

// Links rec in front of ring (at the end of the ring it heads), or makes it
// a ring of one.
template <class T> void rndrec_link_before(T *rec, T *ring)
{
    if (!ring) {
        rec->next = rec->prev = rec;
        return;
    }
    rec->next = ring;
    rec->prev = ring->prev;
    ring->prev->next = rec;
    ring->prev = rec;
}

// The head is moved before the links change, because rec->next is overwritten at the end. The
// record leaves linked to itself, so it can be freed or linked into another ring.
template <class T> void rndrec_extract(T *rec, T **head)
{
    if (!rec || !head || !*head)
        return;
    // A ring of one has no neighbours to join. The head is cleared only if it is this very record,
    // so a lone record that is not in the head's ring leaves that ring alone.
    if (rec->next == rec) {
        if (*head == rec)
            *head = nullptr;
        return;
    }
    if (*head == rec)
        *head = rec->next;
    rec->prev->next = rec->next;
    rec->next->prev = rec->prev;
    rec->next = rec->prev = rec;
}

// Each record is taken out before it is freed, so the head never points at released memory. For a
// ring A, B, C the head goes A, B, C, null, and the null ends the loop.
template <class T, class F> void rndrec_free_loop(T **head, F free_one)
{
    if (!head)
        return;
    while (*head) {
        T *r = *head;
        rndrec_extract(r, head);
        free_one(&r);
    }
}

// A copy of a 3D or parameter-space curve as a curve object.
NUX_CURVE *rndrec_curve_copy(void *obj)
{
    if (!obj)
        return nullptr;
    void *c = nux_copy(obj);
    if (!c)
        return nullptr;
    // A bare spline is wrapped, so that the later reversal, length and re-parameterisation calls
    // all work on one class. A copy of another class is deleted and the result is null.
    if (nux_id_object(c) == NUX_SPLINE_ID)
        return nux_crv_bs(static_cast<NUX_SPLINE *>(c));
    if (nux_id_object(c) == NUX_CURVE_ID)
        return static_cast<NUX_CURVE *>(c);
    nux_delete(&c);
    return nullptr;
}

// A failed box query gives 0, which makes the caller's length tolerance fall back to NUX_tol_dist.
// A box of 3 by 4 by 0 gives 5.
double rndrec_box_diag(void *obj)
{
    double lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
    if (nux_box_get(obj, lo, hi) != 0)
        return 0.0;
    double s = 0.0;
    for (int i = 0; i < 3; ++i)
        s += (hi[i] - lo[i]) * (hi[i] - lo[i]);
    return std::sqrt(s);
}

} // namespace

extern "C" {

AL_RND_H *al_rnd_bld_rnd_h(struct nux_shell *shell, double fit_tol, double ratio)
{
    AL_RND_H *h = rndrec_alloc<AL_RND_H>();
    h->shell = shell;
    h->fit_tol = fit_tol;
    h->ratio = ratio;
    return h;
}

// The record takes ori_te over: al_rnd_dbl_vis_ed frees it with the ring. As the count is set to
// 1, ori_te should be a ring of one. Without it the spline stays null and the parameter range
// zero.
AL_RND_VIS_ED *al_rnd_bld_vis_ed(AL_RND_VIS_ED *ring, int kind, AL_RND_ORI_TE *ori_te)
{
    AL_RND_VIS_ED *v = rndrec_alloc<AL_RND_VIS_ED>();
    rndrec_link_before(v, ring);
    v->kind = kind;
    if (ori_te) {
        v->spline = ori_te->edge_crv ? nux_bs_crv(ori_te->edge_crv) : nullptr;
        v->t_start = ori_te->t_start;
        v->t_end = ori_te->t_end;
        v->n_ori_te = 1;
        v->ori_te = ori_te;
    }
    return v;
}

// All present curves get the same range, so the 3D curve and both parameter-space curves start at
// a and end at b together. The stored range is set even where a curve is null.
void al_rnd_ori_te_chv(AL_RND_ORI_TE *o, double a, double b)
{
    for (NUX_CURVE *c : {o->edge_crv, o->pcrv, o->twin_pcrv})
        if (c)
            nux_crv_chv_ln(c, a, b);
    o->t_start = a;
    o->t_end = b;
}

AL_RND_ORI_TE *al_rnd_bld_ori_te(AL_RND_ORI_TE *ring, struct nux_tedge *te)
{
    AL_RND_ORI_TE *o = rndrec_alloc<AL_RND_ORI_TE>();
    rndrec_link_before(o, ring);
    o->te = te;
    // A null te still gives a linked record, with sense 0 and no curves.
    if (!te)
        return o;
    // The 3D edge may be stored on only one of two twins, so the twin's is used when te has none.
    o->edge_crv = rndrec_curve_copy(te->edge ? te->edge : (te->twin ? te->twin->edge : nullptr));
    o->pcrv = rndrec_curve_copy(te->pedge);
    // revedge marks a parameter-space curve that runs against the 3D edge. After this and the same
    // step for the twin, the three copies run the same way.
    if (o->pcrv && te->revedge)
        nux_crv_rev_dir(o->pcrv);
    if (te->twin) {
        o->twin_pcrv = rndrec_curve_copy(te->twin->pedge);
        if (o->twin_pcrv && te->twin->revedge)
            nux_crv_rev_dir(o->twin_pcrv);
    }
    NUX_FACE *f = nux_face_of_te(te);
    const int flip = f ? f->flipnorm : 0;
    // Equal flags give +1: unflipped and unreversed, or flipped and reversed. An unflipped face
    // with a reversed edge gives -1. An edge without a face counts as unflipped.
    o->sense = (flip != 0) == (te->revedge != 0) ? 1 : -1;
    // The three curves are reversed together, or they would no longer agree in direction.
    if (o->sense < 0)
        for (NUX_CURVE *c : {o->edge_crv, o->pcrv, o->twin_pcrv})
            if (c)
                nux_crv_rev_dir(c);
    double len = 0.0;
    if (o->edge_crv) {
        // One percent of the box diagonal, but not below NUX_tol_dist: a diagonal of 5 gives 0.05.
        const double tol = std::max(NUX_tol_dist, 0.01 * rndrec_box_diag(o->edge_crv));
        int bad = 0;
        len = nux_len_crv(o->edge_crv, tol, &bad);
        // The negated test also catches a length that is not a number. The width of the curve's
        // own domain then stands in for the arc length.
        if (bad != 0 || !(len > 0.0)) {
            double d[2] = {0.0, 0.0};
            len = nux_domain(o->edge_crv, d) == 0 ? d[1] - d[0] : 0.0;
        }
    }
    // With no usable length the curves keep their own parameters, and t_start and t_end stay 0.
    if (len > 0.0)
        al_rnd_ori_te_chv(o, 0.0, len);
    return o;
}

AL_RND_VISE_F *al_rnd_bld_vise_f(AL_RND_VIS_ED *vis_ed, struct nux_face *face, int side)
{
    AL_RND_VISE_F **ring = side == 0 ? &vis_ed->vise_f0 : &vis_ed->vise_f1;
    int *count = side == 0 ? &vis_ed->n_vise_f0 : &vis_ed->n_vise_f1;
    // The walk stops when next is the head again. A face already on this side returns its record
    // and leaves the count as it was.
    for (AL_RND_VISE_F *f = *ring; f; f = f->next == *ring ? nullptr : f->next)
        if (f->face == face)
            return f;
    AL_RND_VISE_F *f = rndrec_alloc<AL_RND_VISE_F>();
    f->face = face;
    rndrec_link_before(f, *ring);
    // The head is set only for the first face; later ones are already linked at the end.
    if (!*ring)
        *ring = f;
    ++*count;
    return f;
}

AL_RND_PROFIL *al_rnd_bld_profil(AL_RND_PROFIL *prev, AL_RND_BL_DEF *bl_def, double t, const double *point,
                                 const double *tangent, double value1, double value2, NUX_SPLINE *crv,
                                 struct nux_face *face0, const double *uv0, const double *duv0,
                                 struct nux_face *face1, const double *uv1, const double *duv1,
                                 const double *axis)
{
    AL_RND_PROFIL *p = rndrec_alloc<AL_RND_PROFIL>();
    p->t = t;
    if (point)
        std::memcpy(p->point, point, sizeof p->point);
    if (tangent)
        std::memcpy(p->tangent, tangent, sizeof p->tangent);
    p->value1 = value1;
    p->value2 = value2;
    p->crv = crv;
    p->face0 = face0;
    p->face1 = face1;
    if (uv0)
        std::memcpy(p->uv0, uv0, sizeof p->uv0);
    if (duv0)
        std::memcpy(p->duv0, duv0, sizeof p->duv0);
    if (uv1)
        std::memcpy(p->uv1, uv1, sizeof p->uv1);
    if (duv1)
        std::memcpy(p->duv1, duv1, sizeof p->duv1);
    if (axis)
        std::memcpy(p->axis, axis, sizeof p->axis);
    // Without prev the new profile replaces the definition's head and resets its count, so the
    // definition must have no profiles yet.
    if (!prev) {
        rndrec_link_before(p, static_cast<AL_RND_PROFIL *>(nullptr));
        if (bl_def) {
            bl_def->profil = p;
            bl_def->n_profil = 1;
        }
        return p;
    }
    // The caller picks prev as the profile that should follow the new one. In a ring 0, 1,
    // inserting 0.5 before 1 gives 0, 0.5, 1.
    rndrec_link_before(p, prev);
    if (bl_def) {
        ++bl_def->n_profil;
        // In front of the head is also the end of the ring, so only the head decides which it is.
        // For a ring 0, 1 with prev at the head, t = 2 stays last, while t = -1 becomes the head.
        if (prev == bl_def->profil && t < prev->t)
            bl_def->profil = p;
    }
    return p;
}

AL_RND_BL_DEF *al_rnd_bld_bl_def(AL_RND_VIS_ED *vis_ed, int type, int varying, int shape)
{
    AL_RND_BL_DEF *d = rndrec_alloc<AL_RND_BL_DEF>();
    d->type = type;
    d->varying = varying;
    d->shape = shape;
    // The range is copied once, so a visible edge that changes later does not update the
    // definition.
    if (vis_ed) {
        d->t_start = vis_ed->t_start;
        d->t_end = vis_ed->t_end;
    }
    return d;
}

AL_RND_BL_FTD *al_rnd_bld_bl_ftd(void) { return rndrec_alloc<AL_RND_BL_FTD>(); }

AL_RND_CORNER *al_rnd_bld_corner(AL_RND_CORNER *ring)
{
    AL_RND_CORNER *c = rndrec_alloc<AL_RND_CORNER>();
    rndrec_link_before(c, ring);
    return c;
}

// Templates cannot have C linkage, so each record type gets its own exported wrapper.
void al_rnd_vis_ed_extract_from_loop(AL_RND_VIS_ED *rec, AL_RND_VIS_ED **head) { rndrec_extract(rec, head); }
void al_rnd_ori_te_extract_from_loop(AL_RND_ORI_TE *rec, AL_RND_ORI_TE **head) { rndrec_extract(rec, head); }
void al_rnd_vise_f_extract_from_loop(AL_RND_VISE_F *rec, AL_RND_VISE_F **head) { rndrec_extract(rec, head); }
void al_rnd_profil_extract_from_loop(AL_RND_PROFIL *rec, AL_RND_PROFIL **head) { rndrec_extract(rec, head); }
void al_rnd_corner_extract_from_loop(AL_RND_CORNER *rec, AL_RND_CORNER **head) { rndrec_extract(rec, head); }

void al_rnd_dbl_vis_ed_loop(AL_RND_VIS_ED **head) { rndrec_free_loop(head, al_rnd_dbl_vis_ed); }
void al_rnd_dbl_ori_te_loop(AL_RND_ORI_TE **head) { rndrec_free_loop(head, al_rnd_dbl_ori_te); }
void al_rnd_dbl_vise_f_loop(AL_RND_VISE_F **head) { rndrec_free_loop(head, al_rnd_dbl_vise_f); }
void al_rnd_dbl_profil_loop(AL_RND_PROFIL **head) { rndrec_free_loop(head, al_rnd_dbl_profil); }
void al_rnd_dbl_corner_loop(AL_RND_CORNER **head) { rndrec_free_loop(head, al_rnd_dbl_corner); }

void al_rnd_dbl_rnd_h(AL_RND_H **h)
{
    if (!h || !*h)
        return;
    AL_RND_H *r = *h;
    // The count decides whether the ring is freed at all, so whoever links visible edges or
    // corners must keep the header's counts in step.
    if (r->n_vis_ed != 0)
        al_rnd_dbl_vis_ed_loop(&r->vis_ed);
    if (r->n_corner != 0)
        al_rnd_dbl_corner_loop(&r->corner);
    nux_delete(&r->owned_ob1);
    nux_delete(&r->owned_ob2);
    rndrec_release(h);
}

void al_rnd_dbl_vis_ed(AL_RND_VIS_ED **v)
{
    if (!v || !*v)
        return;
    AL_RND_VIS_ED *r = *v;
    nux_delete(&r->spline);
    // This ring too is freed only when its count is not zero; the face rings below depend on their
    // heads alone.
    if (r->n_ori_te != 0)
        al_rnd_dbl_ori_te_loop(&r->ori_te);
    al_rnd_dbl_vise_f_loop(&r->vise_f0);
    al_rnd_dbl_vise_f_loop(&r->vise_f1);
    al_rnd_dbl_bl_def(&r->bl_def);
    al_rnd_dbl_bl_ftd(&r->bl_ftd);
    rndrec_release(v);
}

void al_rnd_dbl_ori_te(AL_RND_ORI_TE **o)
{
    if (!o || !*o)
        return;
    nux_delete(&(*o)->edge_crv);
    nux_delete(&(*o)->pcrv);
    nux_delete(&(*o)->twin_pcrv);
    rndrec_release(o);
}

// Only the record goes; the face belongs to the shell's side and is left alone.
void al_rnd_dbl_vise_f(AL_RND_VISE_F **f)
{
    if (f && *f)
        rndrec_release(f);
}

void al_rnd_dbl_profil(AL_RND_PROFIL **p)
{
    if (!p || !*p)
        return;
    nux_delete(&(*p)->crv);
    rndrec_release(p);
}

// The profiles go with their cross-section curves, so no profile may be kept in use after its
// definition is freed.
void al_rnd_dbl_bl_def(AL_RND_BL_DEF **d)
{
    if (!d || !*d)
        return;
    nux_delete(&(*d)->owned_ob1);
    nux_delete(&(*d)->owned_ob2);
    al_rnd_dbl_profil_loop(&(*d)->profil);
    rndrec_release(d);
}

void al_rnd_dbl_bl_ftd(AL_RND_BL_FTD **d)
{
    if (!d || !*d)
        return;
    nux_delete(&(*d)->ob);
    // Each trimming list is tested on its own, since either may be absent.
    if ((*d)->tedl1)
        nux_db_tedl(&(*d)->tedl1);
    if ((*d)->tedl2)
        nux_db_tedl(&(*d)->tedl2);
    rndrec_release(d);
}

void al_rnd_dbl_corner(AL_RND_CORNER **c)
{
    if (!c || !*c)
        return;
    al_rnd_dbl_bl_ftd(&(*c)->bl_ftd);
    rndrec_release(c);
}

} // extern "C"
