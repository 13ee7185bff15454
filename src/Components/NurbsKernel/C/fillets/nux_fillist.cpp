// Fillet lists: append, merge of strips that continue one another, free.
#include "NurbsKernel/C/fillets/nux_fillist.h"

#include "NurbsKernel/C/curves/nux_crvops.h"
#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/fillets/nux_filmem.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/surfaces/nux_srfjoin.h"

namespace {

// p's spline followed by q's as one spline; q's is consumed.
void fillist_join_bs(NUX_SPLINE **p, NUX_SPLINE **q)
{
    // When one side is missing the other is kept whole, and when both are missing *p stays null.
    // In each case *q ends null, so the caller cannot free a spline that *p now holds.
    if (!*p || !*q) {
        // Nothing to join onto: keep whichever exists.
        if (!*p)
            *p = *q;
        else
            nux_delete(q);
        *q = nullptr;
        return;
    }
    // The curve is a temporary holder. *p goes in first and *q is appended, so the argument order
    // fixes the order of the pieces in the joined spline.
    NUX_CURVE *c = nux_crv_bs(*p);
    nux_crv_app_bs(c, *q);
    *q = nullptr;
    NUX_SPLINE *one = nux_bs_crv(c);
    nux_db_crv(&c);
    *p = one;
}

} // namespace

extern "C" {

as_fillet *as_fillets_list_add_fillet(as_fillets_list **list, NUX_SURFACE *srf, NUX_SPLINE *rail1, NUX_SPLINE *rail2,
                                      NUX_SPLINE *pcrv1, NUX_SPLINE *pcrv2, int key)
{
    // A null return means nothing was stored, so the five objects are still the caller's.
    if (!list)
        return nullptr;
    auto *f = nux_fil_alloc<as_fillet>();
    f->key = key;
    f->srf = srf;
    f->rail1 = rail1;
    f->rail2 = rail2;
    f->pcrv1 = pcrv1;
    f->pcrv2 = pcrv2;
    auto *e = nux_fil_alloc<as_fillets_list_entry>();
    e->fil = f;
    // The first fillet creates the list with n = 1. The entry's next and prev need no setting
    // because nux_fil_alloc zeroes the record.
    if (!*list) {
        auto *l = nux_fil_alloc<as_fillets_list>();
        l->n = 1;
        l->first = e;
        *list = l;
        return f;
    }
    // The list keeps no tail pointer, so an append walks the whole chain. Strips therefore stay in
    // the order they were added, which the merge relies on.
    as_fillets_list_entry *last = (*list)->first;
    if (!last)
        (*list)->first = e;
    else {
        while (last->next)
            last = last->next;
        last->next = e;
        e->prev = last;
    }
    ++(*list)->n;
    return f;
}

void as_fillets_list_merge(as_fillets_list *list)
{
    if (!list || list->n < 2 || !list->first)
        return;
    as_fillets_list_entry *p = list->first;
    while (p && p->next) {
        // Only neighbours are compared, and p stays put after a merge so that one strip can absorb
        // several. If the surfaces meet, keys 1, 1, 1, 2 end as two entries with n = 2.
        as_fillets_list_entry *q = p->next;
        as_fillet *a = p->fil, *b = q->fil;
        if (a->key != b->key || !a->srf || !b->srf || !nux_srf_srf_chku(a->srf, b->srf)) {
            p = q;
            continue;
        }
        --list->n;
        p->next = q->next;
        if (q->next)
            q->next->prev = p;
        // The entry can go first because its fillet b was read above. The fillet record itself
        // goes last, once its curves and surface have been handed over or deleted.
        nux_fil_free(&q);
        nux_srf_mrg_u(a->srf, &b->srf);
        fillist_join_bs(&a->rail1, &b->rail1);
        fillist_join_bs(&a->rail2, &b->rail2);
        fillist_join_bs(&a->pcrv1, &b->pcrv1);
        fillist_join_bs(&a->pcrv2, &b->pcrv2);
        if (b->srf)
            nux_delete(&b->srf);
        nux_fil_free(&b);
    }
}

void as_db_fillets_list(as_fillets_list **list, int keep)
{
    if (!list || !*list)
        return;
    as_fillets_list_entry *e = (*list)->first;
    while (e) {
        // The successor is read before the entry is released, since nux_fil_free also clears e.
        as_fillets_list_entry *n = e->next;
        if (as_fillet *f = e->fil) {
            if (!keep) {
                nux_delete(&f->srf);
                nux_delete(&f->rail1);
                nux_delete(&f->rail2);
                nux_delete(&f->pcrv1);
                nux_delete(&f->pcrv2);
            }
            nux_fil_free(&f);
        }
        nux_fil_free(&e);
        e = n;
    }
    nux_fil_free(list);
}

} // extern "C"
