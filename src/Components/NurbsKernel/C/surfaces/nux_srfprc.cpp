// Procedural surface records: build, look-up, evaluation, copies sharing
// one counted data block, release, and procedural iso-curves.
#include "NurbsKernel/C/surfaces/nux_srfprc.h"

#include <cstring>

#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/surfaces/nux_srfcrv.h"

namespace {

NUX_PRC_OPS *srfprc_ops(const NUX_PRC_OPS *from)
{
    // Each record gets a table of its own, so nux_srf_db_prc can free it without asking who else
    // uses it. Without a source the slots start as null, which selects the generic operation.
    auto *ops = static_cast<NUX_PRC_OPS *>(nux_al_mem(static_cast<int>(sizeof(NUX_PRC_OPS))));
    if (from)
        *ops = *from;
    else
        std::memset(ops, 0, sizeof *ops);
    return ops;
}

// A record sharing rec's data block (counted), owned by owner.
} // namespace

extern "C" NUX_PRC_SRF *nux_prc_srf_share(const NUX_PRC_SRF *rec, NUX_SURFACE *owner)
{
    auto *r = static_cast<NUX_PRC_SRF *>(nux_al_mem(static_cast<int>(sizeof(NUX_PRC_SRF))));
    r->owner = owner;
    r->tol = rec->tol;
    r->kind = rec->kind;
    r->master = rec->master;
    r->data = rec->data;
    r->ops = srfprc_ops(rec->ops);
    // Only the pointer to the counter is copied, so all sharing records count in the same int. The
    // increment is what keeps the data block alive when the original record is released first.
    r->refs = rec->refs;
    if (r->refs)
        ++*r->refs;
    return r;
}

extern "C" {

NUX_PRC_SRF *nux_prc_srf_bld(NUX_SURFACE *srf, double tol, int kind, NUX_PRC_SRF *master, void *data,
                             nux_prc_srf_eval_fn eval, nux_prc_srf_box_fn box, nux_prc_srf_free_fn free_data)
{
    auto *r = static_cast<NUX_PRC_SRF *>(nux_al_mem(static_cast<int>(sizeof(NUX_PRC_SRF))));
    r->owner = srf;
    r->tol = tol;
    r->kind = kind;
    r->master = master ? master : r;
    r->data = data;
    // Only three slots are filled. iso_bs, copy and cake stay null, and a caller that wants
    // special handling sets them on the returned record.
    r->ops = srfprc_ops(nullptr);
    r->ops->eval = eval;
    r->ops->box = box;
    r->ops->free_data = free_data;
    // A record built on a master joins the master's count; otherwise a new counter starts at 1 for
    // this record alone.
    if (master && master->refs) {
        r->refs = master->refs;
        ++*r->refs;
    } else {
        r->refs = static_cast<int *>(nux_al_mem(static_cast<int>(sizeof(int))));
        *r->refs = 1;
    }
    return r;
}

NUX_PRC_SRF *nux_srf_get_prc(const NUX_SURFACE *srf)
{
    if (!srf || !srf->sub_str)
        return nullptr;
    return static_cast<NUX_PRC_SRF *>(
        nux_sub_str_get(const_cast<NUX_SUB_STR **>(&srf->sub_str), NUX_SUB_STR_PRC_SRF));
}

int nux_q_srf_prc(const NUX_SURFACE *srf) { return nux_srf_get_prc(srf) ? 1 : 0; }

int nux_eval_srf_prc(double u, double v, int Ku, int Kv, NUX_SURFACE *srf, double **out)
{
    NUX_PRC_SRF *r = nux_srf_get_prc(srf);
    // A record without an evaluator is treated like no record: the answer is 0 and out is
    // untouched.
    if (!r || !r->ops || !r->ops->eval)
        return 0;
    return r->ops->eval(u, v, Ku, Kv, srf, out);
}

int nux_srf_copy_prc(NUX_SURFACE *src, NUX_SURFACE *dst, int flag)
{
    NUX_PRC_SRF *r = nux_srf_get_prc(src);
    if (!r || !dst)
        return 1;
    if (dst->sub_str)
        nux_sub_str_clr(&dst->sub_str);
    // A copy slot takes over the whole job, including attaching a record to dst, since nothing is
    // added here after it returns.
    if (r->ops && r->ops->copy)
        return r->ops->copy(src, dst, flag);
    NUX_PRC_SRF *c = nux_prc_srf_share(r, dst);
    nux_sub_str_add(&dst->sub_str, c, NUX_SUB_STR_PRC_SRF, static_cast<int>(sizeof(NUX_PRC_SRF)), 1);
    return 0;
}

int nux_srf_db_prc(void **entry)
{
    if (!entry || !*entry)
        return 0;
    auto *r = static_cast<NUX_PRC_SRF *>(*entry);
    // The last record sharing the data block releases it, master or copy.
    bool last = true;
    if (r->refs) {
        // With three sharing records the count runs 3, 2, 1, 0, and only the release that reaches
        // 0 frees the counter and the data block. A record without a counter counts as the last.
        last = --*r->refs <= 0;
        if (last) {
            void *p = r->refs;
            nux_dal_mem(&p, static_cast<int>(sizeof(int)));
        }
        r->refs = nullptr;
    }
    // The data goes before the table, because free_data is reached through the table. It receives
    // the address of r and can clear it, so r is tested again below.
    if (last && r->ops && r->ops->free_data)
        r->ops->free_data(&r);
    if (r && r->ops) {
        void *p = r->ops;
        nux_dal_mem(&p, static_cast<int>(sizeof(NUX_PRC_OPS)));
    }
    nux_dal_mem(entry, static_cast<int>(sizeof(NUX_PRC_SRF)));
    return 0;
}

NUX_SPLINE *nux_srf_prc_bs(NUX_SURFACE *srf, NUX_SPLINE *bs, int dir, double x)
{
    NUX_PRC_SRF *r = nux_srf_get_prc(srf);
    if (!r)
        return nullptr;
    // An iso_bs slot replaces the generic construction completely.
    if (r->ops && r->ops->iso_bs)
        return r->ops->iso_bs(srf, bs, dir, x);
    // Without a given spline the skeleton's own iso-curve serves as the base. A given spline is
    // reused, and its old derived data is dropped so that it does not end up beside the new
    // record.
    if (!bs)
        bs = dir ? nux_bs_srf_v(x, srf, nullptr) : nux_bs_srf_u(x, srf, nullptr);
    else if (bs->sub_str)
        nux_sub_str_clr(&bs->sub_str);
    if (!bs)
        return nullptr;
    // The block stores a plain pointer to the surface, not a copy, so the surface must outlive the
    // curve: nux_srf_prc_bs_ev evaluates through it at each call.
    auto *iso = static_cast<NUX_ISO_DATA *>(nux_al_mem(static_cast<int>(sizeof(NUX_ISO_DATA))));
    iso->dir = dir ? 1 : 0;
    iso->value = x;
    iso->srf = srf;
    NUX_PRC_BS *rec = nux_prc_bs_bld(bs, 0.0, 1, nullptr, iso, nux_srf_prc_bs_ev, nux_srf_prc_bs_db);
    nux_sub_str_add(&bs->sub_str, rec, NUX_SUB_STR_PRC_BS, static_cast<int>(sizeof(NUX_PRC_BS)), 1);
    nux_bs_prc_lin(bs);
    nux_box(bs);
    return bs;
}

int nux_srf_prc_bs_ev(double t, int order, NUX_SPLINE *bs, double **out)
{
    NUX_PRC_BS *rec = nux_bs_get_prc(bs);
    if (!rec || !rec->data)
        return 2;
    const auto *iso = static_cast<const NUX_ISO_DATA *>(rec->data);
    // The curve parameter takes the running direction and the stored value the fixed one, with
    // derivatives only along the curve. For dir 0, value 0.5, t = 0.3 and order 2, the surface is
    // evaluated at u = 0.5, v = 0.3 with orders 0 and 2.
    if (iso->dir)
        nux_eval_srf_prc(t, iso->value, order, 0, iso->srf, out);
    else
        nux_eval_srf_prc(iso->value, t, 0, order, iso->srf, out);
    return 0;
}

void nux_srf_prc_bs_db(NUX_PRC_BS *rec)
{
    // Only the small data block is freed; the surface it points to belongs to someone else.
    if (rec && rec->data)
        nux_dal_mem(&rec->data, static_cast<int>(sizeof(NUX_ISO_DATA)));
}

} // extern "C"
