// Records of the variable fillet (visible edges, cross sections, rails)
// and the small lookups every step of it uses.
#include "NurbsKernel/C/varfillets/as_vfi.h"

#include <cstring>

#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/objects/nux_vec.h"
#include "NurbsKernel/C/topology/nux_ptface.h"

namespace {

// Records live in circular rings: an empty ring is a null head, and a single record points to
// itself both ways. With a null after, the new record starts such a ring of one; otherwise it goes
// in directly behind after.
template <class T> T *vfirec_alloc(T *after)
{
    T *r = static_cast<T *>(nux_al_mem((int)sizeof(T)));
    // The builders set some of the fields; the others, such as dr and dctr of a cross section,
    // rely on this zero fill.
    std::memset(r, 0, sizeof(T));
    if (after) {
        r->next = after->next;
        r->prev = after;
        // The old successor is reached through after->next, so it has to be relinked before that
        // pointer is overwritten.
        after->next->prev = r;
        after->next = r;
    } else {
        r->next = r->prev = r;
    }
    return r;
}

// Takes *rec out of the ring held by *head; the head moves on when needed.
template <class T> void vfirec_unlink(T **head, T *rec)
{
    // For a ring of one the head becomes null, which is how the loops that free a ring learn that
    // they are done.
    if (rec->next == rec) {
        if (head && *head == rec)
            *head = nullptr;
    } else {
        if (head && *head == rec)
            *head = rec->next;
        rec->prev->next = rec->next;
        rec->next->prev = rec->prev;
    }
    // The record is left as a ring of its own, so unlinking it again would not touch its former
    // neighbours.
    rec->next = rec->prev = rec;
}

// The size has to match the one requested in vfirec_alloc, so T must be the record's real type.
// The caller's pointer ends up null.
template <class T> void vfirec_free(T **rec)
{
    void *p = *rec;
    nux_dal_mem(&p, (int)sizeof(T));
    *rec = nullptr;
}

// Frees a whole ring from its head with the record's own free.
template <class T, class F> void vfirec_free_ring(T **head, F db)
{
    // This terminates because db unlinks the record and so moves or nulls *head. r is a separate
    // copy, so when db nulls it the new head is not disturbed.
    while (head && *head) {
        T *r = *head;
        db(head, &r);
    }
}

// The address passed on is that of the local parameter, so the caller's own field keeps its old
// value. The callers here free the record right afterwards.
void vfirec_del(void *obj)
{
    if (obj)
        nux_delete(&obj);
}

} // namespace

extern "C" {

// The record takes over the three curves, which as_vfi_db_ve deletes with it. The two objects are
// deleted along with it just when that call asks for it.
as_vfi_ve *as_vfi_ve_bld(as_vfi_ve *after, void *obj1, void *obj2, int side1, int side2, NUX_CURVE *crv,
                         NUX_CURVE *uv1_crv, NUX_CURVE *uv2_crv)
{
    as_vfi_ve *v = vfirec_alloc(after);
    v->obj1 = obj1;
    v->obj2 = obj2;
    v->side1 = side1;
    v->side2 = side2;
    v->crv = crv;
    v->uv1_crv = uv1_crv;
    v->uv2_crv = uv2_crv;
    return v;
}

// Returns 1 when a record was freed and 0 when there was none. Pass the ring's head if the record
// may be the head, or the head would be left pointing at freed memory.
int as_vfi_db_ve(as_vfi_ve **head, as_vfi_ve **rec, int objects)
{
    if (!rec || !*rec)
        return 0;
    as_vfi_ve *v = *rec;
    vfirec_unlink(head, v);
    if (objects) {
        vfirec_del(v->obj1);
        // One object may serve both sides, and it must be deleted once.
        if (v->obj2 != v->obj1)
            vfirec_del(v->obj2);
    }
    vfirec_del(v->crv);
    vfirec_del(v->uv1_crv);
    vfirec_del(v->uv2_crv);
    vfirec_free(rec);
    return 1;
}

void as_vfi_db_ve_loop(as_vfi_ve **head, int objects)
{
    if (!head || !*head)
        return;
    if (objects) {
        // Each object is freed by the first record that holds it.
        as_vfi_ve *h = *head;
        as_vfi_ve *cur = h;
        do {
            // Clearing the duplicate here leaves obj1 as the one holder within this record.
            if (cur->obj2 == cur->obj1)
                cur->obj2 = nullptr;
            // Looking ahead is enough, because earlier records have already cleared their objects
            // from this one. With records (a,b), (b,c), (c,a) the first pass leaves (a,b),
            // (null,c), (c,null) and the second (a,b), (null,c), (null,null), so a, b and c are
            // each deleted once.
            for (as_vfi_ve *l = cur->next; l != h; l = l->next) {
                if (cur->obj1 && (l->obj1 == cur->obj1 || l->obj2 == cur->obj1)) {
                    if (l->obj1 == cur->obj1)
                        l->obj1 = nullptr;
                    if (l->obj2 == cur->obj1)
                        l->obj2 = nullptr;
                }
                if (cur->obj2 && (l->obj1 == cur->obj2 || l->obj2 == cur->obj2)) {
                    if (l->obj1 == cur->obj2)
                        l->obj1 = nullptr;
                    if (l->obj2 == cur->obj2)
                        l->obj2 = nullptr;
                }
            }
            cur = cur->next;
        } while (cur != h);
    }
    vfirec_free_ring(head, [objects](as_vfi_ve **h, as_vfi_ve **v) { as_vfi_db_ve(h, v, objects); });
}

as_vfi_rail_rec *as_vfi_rail_bld(as_vfi_rail_rec *after, void *obj, NUX_CURVE *crv, NUX_CURVE *pcrv, int orient)
{
    as_vfi_rail_rec *r = vfirec_alloc(after);
    r->obj = obj;
    r->crv = crv;
    r->pcrv = pcrv;
    r->orient = orient;
    return r;
}

// The rail's two curves go with the record, while obj is merely referred to and stays alive.
int as_vfi_db_rail(as_vfi_rail_rec **head, as_vfi_rail_rec **rec)
{
    if (!rec || !*rec)
        return 0;
    as_vfi_rail_rec *r = *rec;
    vfirec_unlink(head, r);
    vfirec_del(r->crv);
    vfirec_del(r->pcrv);
    vfirec_free(rec);
    return 1;
}

void as_vfi_db_rail_loop(as_vfi_rail_rec **head)
{
    vfirec_free_ring(head, as_vfi_db_rail);
}

// The vectors are copied into the record, two components for uv and duv and three for the others,
// so the caller's arrays may be temporary.
as_vfi_xse *as_vfi_bld_xse(as_vfi_xse *after, double u, double r, void *obj1, void *obj2, int side1, int side2,
                           const double *uv1, const double *uv2, const double *pnt1, const double *pnt2,
                           const double *ctr, const double *duv1, const double *duv2, const double *tan1,
                           const double *tan2)
{
    as_vfi_xse *x = vfirec_alloc(after);
    x->u = u;
    x->r = r;
    x->obj1 = obj1;
    x->obj2 = obj2;
    x->side1 = side1;
    x->side2 = side2;
    nux_V_copy(uv1, x->uv1, 2);
    nux_V_copy(uv2, x->uv2, 2);
    nux_V_copy(pnt1, x->pnt1, 3);
    nux_V_copy(pnt2, x->pnt2, 3);
    nux_V_copy(ctr, x->ctr, 3);
    nux_V_copy(duv1, x->duv1, 2);
    nux_V_copy(duv2, x->duv2, 2);
    nux_V_copy(tan1, x->tan1, 3);
    nux_V_copy(tan2, x->tan2, 3);
    return x;
}

// dr and dctr are not handed over and start at zero in the new record; as_vfi_xse_set_derivs fills
// them.
as_vfi_xse *as_vfi_bld_xse_from_xse(as_vfi_xse *after, const as_vfi_xse *s)
{
    return as_vfi_bld_xse(after, s->u, s->r, s->obj1, s->obj2, s->side1, s->side2, s->uv1, s->uv2, s->pnt1,
                          s->pnt2, s->ctr, s->duv1, s->duv2, s->tan1, s->tan2);
}

// A cross section owns nothing besides its own memory; obj1 and obj2 are left alone.
int as_vfi_db_xse(as_vfi_xse **head, as_vfi_xse **rec)
{
    if (!rec || !*rec)
        return 0;
    vfirec_unlink(head, *rec);
    vfirec_free(rec);
    return 1;
}

void as_vfi_db_xse_loop(as_vfi_xse **head)
{
    vfirec_free_ring(head, as_vfi_db_xse);
}

int as_vfi_get_ve_range(as_vfi_ve *ve, int whole, double *start, double *end)
{
    double d[2], e[2];
    if (!ve || nux_domain(ve->crv, d) != 0)
        return -1;
    *start = d[0];
    *end = d[1];
    // With whole set, ve has to be the first piece, because its prev is then the last one. Pieces
    // over [0,4], [4,9] and [9,12] give 0 and 12 from the first piece.
    if (whole && ve->prev != ve) {
        if (nux_domain(ve->prev->crv, e) != 0)
            return -1;
        *end = e[1];
    }
    return 0;
}

// Returns the sign to apply to the surface's own normal, or 0 when obj yields no usable surface. A
// bare surface leaves *face null, which callers take to mean that there is no trimming to test.
int as_vfi_obj_get_fsrf(void *obj, int side, NUX_FACE **face, NUX_SURFACE **srf)
{
    *face = nullptr;
    *srf = nullptr;
    const int id = obj ? nux_id_object(obj) : 0;
    if (id == NUX_SURFACE_ID) {
        *srf = static_cast<NUX_SURFACE *>(obj);
        return side <= 0 ? -1 : 1;
    }
    if (id == NUX_FACE_ID) {
        NUX_FACE *f = static_cast<NUX_FACE *>(obj);
        if (!f->srf || nux_id_object(f->srf) != NUX_SURFACE_ID)
            return 0;
        *face = f;
        *srf = static_cast<NUX_SURFACE *>(f->srf);
        // The face's flip and the requested side multiply: a flipped face with side -1 gives -(-1)
        // = 1.
        const int c = f->flipnorm ? -1 : 1;
        return side == -1 ? -c : c;
    }
    return 0;
}

int as_vfi_f_uv_act(NUX_FACE *face, const double *uv, double tol)
{
    // code starts below the -2 limit, so a call that leaves it unset counts as not on the face.
    int code = -4, flag = 0;
    double Q[3], e_t = 0.0, pe_t = 0.0, side = 0.0;
    NUX_TEDGE *te = nullptr;
    nux_act_pt_face(face, uv, tol, &code, Q, &te, &e_t, &pe_t, &side, &flag);
    return code >= -2 ? 1 : 0;
}

as_vfi_ve *as_vfi_find_ve_u(as_vfi_ve *ring, double u, double *P, double *D1, double *D2)
{
    if (!ring)
        return nullptr;
    as_vfi_ve *ve = nullptr;
    double d[2];
    as_vfi_ve *v = ring;
    do {
        if (nux_domain(v->crv, d) != 0)
            return nullptr;
        // The first piece that ends at or after u wins, so the ring must start at its head and run
        // in rising parameter order. At a joint shared by two pieces the earlier one is taken.
        if (d[1] >= u - NUX_tol_knot) {
            ve = v;
            break;
        }
        v = v->next;
    } while (v != ring);
    // u lies past the last piece, which is the head's prev. Its domain is read again because d
    // must belong to the chosen piece for the tests below.
    if (!ve) {
        ve = ring->prev;
        if (nux_domain(ve->crv, d) != 0)
            return nullptr;
    }
    if (u >= d[0] && u <= d[1])
        return nux_eval1_2(u, ve->crv, P, D1, D2) < 0 ? nullptr : ve;
    // Beyond the piece the spine goes on along its end tangent.
    const double t = u < d[0] ? d[0] : d[1];
    const int st = u < d[0] ? nux_eval1_1(t, ve->crv, P, D1) : nux_evalb1_1(t, ve->crv, P, D1);
    if (st < 0)
        return nullptr;
    // On a piece over [0,10], u = 12 gives t = 10 and moves the end point by 2 * D1. A straight
    // extension has no second derivative, hence the zero D2.
    for (int k = 0; k < 3; ++k) {
        P[k] += (u - t) * D1[k];
        D2[k] = 0.0;
    }
    return ve;
}

int as_vfi_get_r(double u, NUX_CURVE *law, double *r, double *dr)
{
    *r = *dr = 0.0;
    double d[2], R[2], D[2];
    if (!law || nux_domain(law, d) != 0)
        return -1;
    if (u >= d[0] && u <= d[1]) {
        if (nux_eval1_1(u, law, R, D) < 0)
            return -1;
        *r = R[0];
        *dr = D[0];
    } else {
        // Outside its domain the law goes on linearly. A law ending at u = 10 with radius 1 and
        // slope -0.25 gives 0.5 at u = 12.
        const double t = u < d[0] ? d[0] : d[1];
        const int st = u < d[0] ? nux_eval1_1(t, law, R, D) : nux_evalb1_1(t, law, R, D);
        if (st < 0)
            return -1;
        *r = R[0] + (u - t) * D[0];
        *dr = D[0];
    }
    // A negative radius is reported as failure although *r still holds it; a zero radius is
    // accepted. The law of the example above would fail at u = 15, where it reaches -0.25.
    return *r < 0.0 ? -1 : 0;
}

} // extern "C"
