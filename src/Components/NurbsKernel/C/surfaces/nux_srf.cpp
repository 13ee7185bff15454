/* Surface nodes, surface builders, the GL-style export and point arrays. */
#include "NurbsKernel/C/surfaces/nux_srf.h"

#include <climits>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "NurbsKernel/C/curves/nux_crvops.h"
#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/curves/nux_flags.h"
#include "NurbsKernel/C/curves/nux_knot.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/objects/nux_pending.h"
#include "NurbsKernel/C/curves/nux_spline.h"
#include "NurbsKernel/C/surfaces/nux_srfclass.h"
#include "NurbsKernel/C/surfaces/nux_srfcrv.h"
#include "NurbsKernel/C/topology/nux_topo.h"

namespace {

// The record is zeroed, so a node starts with null links, a null point and null knots until its
// builder sets them.
NUX_SNODE *new_snode()
{
    NUX_SNODE *nd = static_cast<NUX_SNODE *>(nux_al_mem((int)sizeof(NUX_SNODE)));
    std::memset(nd, 0, sizeof(NUX_SNODE));
    return nd;
}

// Releases the record alone; the point and the knot cells must be released or handed on before.
// The size passed has to match the one used in new_snode.
void free_snode(NUX_SNODE *nd)
{
    void *p = nd;
    nux_dal_mem(&p, (int)sizeof(NUX_SNODE));
}

// Makes the neighbours named in nd point back to it. Whatever those neighbours were linked to
// before is not told, so inserting between two nodes needs both of them set in nd.
void link_snode(NUX_SNODE *nd)
{
    if (nd->unext)
        nd->unext->uprev = nd;
    if (nd->uprev)
        nd->uprev->unext = nd;
    if (nd->vnext)
        nd->vnext->vprev = nd;
    if (nd->vprev)
        nd->vprev->vnext = nd;
}

// Each knot is a heap cell of its own because nodes share it by pointer, and pointer equality is
// how the grid walks detect a repeated knot.
double *new_knot(double v)
{
    double *d = nux_al_dbl(1);
    *d = v;
    return d;
}

/* Grids beyond these cannot be addressed by int counts. */
bool sizes_ok(int dim, int mu, int mv, int nu, int nv)
{
    if (dim < 1 || mu < 1 || mv < 1 || nu < 1 || nv < 1)
        return false;
    // Computed in long long so the counts cannot wrap before they are tested. With mu = 3 and nu =
    // 4 a row has 4 + 6 - 1 = 9 nodes.
    const long long cols = (long long)nu + 2LL * mu - 1, rows = (long long)nv + 2LL * mv - 1;
    // Bounding each side first keeps cols * rows within long long.
    if (cols >= INT_MAX / 64 || rows >= INT_MAX / 64)
        return false;
    const long long nodes = cols * rows;
    // One extra double per point is always counted, as if the surface were rational.
    const long long doubles = ((long long)nu + mu) * ((long long)nv + mv) * ((long long)dim + 1);
    return nodes < INT_MAX / 64 && doubles < INT_MAX / 16;
}

/* Bottom-left node of the grid. */
NUX_SNODE *corner(const NUX_SURFACE *srf)
{
    // node0 is the domain start, mu - 1 columns and mv - 1 rows inside the grid, so the corner is
    // found by walking back in both directions.
    NUX_SNODE *c = srf->node0;
    while (c && c->uprev)
        c = c->uprev;
    while (c && c->vprev)
        c = c->vprev;
    return c;
}

// nux_srf_data and nux_srf_from_array ask this to skip pole detection, and the former form
// detection as well, for power types.
inline bool has_types_of_power(int stype)
{
    return stype == NUX_POWER || stype == NUX_POWER01 || stype == NUX_POWER_STD;
}

/* Equality rule of a knot filler: tolerance (< 0: exact). */
double *share_or_new(double *prev, double value, double tol)
{
    // The comparison is with the first value of the run, not with the latest input, so creeping
    // values do not chain: at 0, 0.6 tol and 1.2 tol the second shares the first cell and the
    // third gets a new one.
    if (prev && (tol < 0.0 ? value == *prev : std::fabs(value - *prev) <= tol))
        return prev;
    return new_knot(value);
}

/* The value of grid column c (1 - m .. n + m - 1) from a full array of
 * n + 2m - 1 values or, clamped, of n + 1 values. */
inline double knot_value(const double *a, int c, int m, int n, int clamp)
{
    // Clamped arrays hold only the domain knots and their ends are repeated: m = 3, n = 2 reads
    // a[0],a[0],a[0],a[1],a[2],a[2],a[2] for columns -2 to 4.
    if (clamp)
        return a[c < 0 ? 0 : (c > n ? n : c)];
    return a[c + m - 1];
}

/* Fills the knots: the bottom row one value per column, the left column one
 * per row, then every node shares its column's u and its row's v. */
void fill_knots(NUX_SURFACE *srf, const double *uk, const double *vk, int clampu, int clampv,
                double tol)
{
    NUX_SNODE *c0 = corner(srf);
    double *prev = nullptr;
    int c = 1 - srf->mu;
    for (NUX_SNODE *col = c0; col; col = col->unext, ++c) {
        prev = share_or_new(prev, knot_value(uk, c, srf->mu, srf->nu, clampu), tol);
        for (NUX_SNODE *p = col; p; p = p->vnext)
            p->u = prev;
    }
    // Starting again from null keeps a v knot from sharing a cell with the last u knot, even at
    // equal values.
    prev = nullptr;
    c = 1 - srf->mv;
    for (NUX_SNODE *row = c0; row; row = row->vnext, ++c) {
        prev = share_or_new(prev, knot_value(vk, c, srf->mv, srf->nv, clampv), tol);
        for (NUX_SNODE *p = row; p; p = p->unext)
            p->v = prev;
    }
}

/* Builders that read points row by row with the weights apart. */
NUX_SURFACE *build_rows(int dim, int stype, int mu, int mv, int nu, int nv, int clampu,
                        int clampv, int ratu, int ratv, const double *points,
                        const double *weights, int formu, int formv, const double *uknots,
                        const double *vknots, double tol)
{
    NUX_SURFACE *srf = nux_bld_srf(dim, stype, mu, mv, nu, nv, ratu, ratv, formu, formv);
    if (!srf)
        return nullptr;
    fill_knots(srf, uknots, vknots, clampu, clampv, tol);
    const bool rat = ratu != 0 || ratv != 0;
    int k = 0;
    // Points begin at node0, and u runs fastest: point (i, j) is number j * (nu + mu) + i, so with
    // nu = 2 and mu = 3 point (1, 2) is number 11. Coordinates are stored as given, not multiplied
    // by the weight.
    NUX_SNODE *row = srf->node0;
    for (int j = 0; j < nv + mv && row; ++j, row = row->vnext) {
        NUX_SNODE *p = row;
        for (int i = 0; i < nu + mu && p; ++i, p = p->unext, ++k) {
            std::memcpy(p->Pw, points + (size_t)k * (size_t)dim, sizeof(double) * (size_t)dim);
            if (rat)
                p->Pw[dim] = weights[k];
        }
    }
    return srf;
}

/* Domain length and knot tolerance of one direction of nux_srf_array; false
 * for a short domain, a decreasing knot or a run longer than m. */
bool check_knots(const double *k, int m, int n, double *tol)
{
    *tol = NUX_tol_knot;
    // A missing array is acceptable here; nux_srf_array then makes uniform knots itself.
    if (!k)
        return true;
    // The domain runs from column 0 to column n, which are entries m - 1 and n + m - 1 of the full
    // array. The negated test below also refuses a NaN length.
    const double L = k[n + m - 1] - k[m - 1];
    if (!(L > NUX_tol_knot))
        return false;
    // The tolerance grows with domains longer than 1, so a domain of length 100 merges knots up to
    // 100 times further apart.
    if (L > 1.0)
        *tol = NUX_tol_knot * L;
    double last = k[0];
    int mult = 1;
    for (int i = 1; i < n + 2 * m - 1; ++i) {
        // A small decrease within the tolerance counts as a repeat; only a larger one is refused
        // below. With m = 3 a third equal knot passes and a fourth fails.
        if (std::fabs(k[i] - last) <= *tol) {
            if (++mult > m)
                return false;
        } else {
            if (k[i] < last)
                return false;
            last = k[i];
            mult = 1;
        }
    }
    return true;
}

// Zeroed like a surface node, so links and coordinates are null until nux_bld_spt fills them.
NUX_SRFPT *new_spt()
{
    NUX_SRFPT *pt = static_cast<NUX_SRFPT *>(nux_al_mem((int)sizeof(NUX_SRFPT)));
    std::memset(pt, 0, sizeof(NUX_SRFPT));
    return pt;
}

} // namespace

extern "C" {

/* ----------------------------------------------------------------- nodes */

NUX_SNODE *nux_bld_snode(NUX_SNODE *unext, NUX_SNODE *uprev, NUX_SNODE *vnext, NUX_SNODE *vprev,
                         double *Pw, double *u, double *v)
{
    // Any neighbour may be null. Pw, u and v are adopted as pointers, not copied, so the node
    // refers to the caller's storage from here on.
    NUX_SNODE *nd = new_snode();
    nd->unext = unext;
    nd->uprev = uprev;
    nd->vnext = vnext;
    nd->vprev = vprev;
    nd->Pw = Pw;
    nd->u = u;
    nd->v = v;
    link_snode(nd);
    return nd;
}

// Unlike nux_bld_snode this copies the n doubles of P; a null P or n below 1 leaves the node
// without a point. The knots stay null for the caller to build or merge.
NUX_SNODE *nux_bld_snode_Pw(NUX_SNODE *unext, NUX_SNODE *uprev, NUX_SNODE *vnext,
                            NUX_SNODE *vprev, int n, const double *P)
{
    double *Pw = nullptr;
    if (P && n > 0) {
        Pw = nux_al_dbl(n);
        std::memcpy(Pw, P, sizeof(double) * (size_t)n);
    }
    return nux_bld_snode(unext, uprev, vnext, vprev, Pw, nullptr, nullptr);
}

// Joins the neighbours across the gap before releasing anything. The u and v cells are released
// too, so a node whose knots are shared with others must first drop them with the nux_snode_clr
// calls, or those others would keep dangling pointers. n must be the length Pw was allocated with.
void nux_db_snode(NUX_SNODE **node, int n)
{
    if (!node || !*node)
        return;
    NUX_SNODE *nd = *node;
    if (nd->unext)
        nd->unext->uprev = nd->uprev;
    if (nd->uprev)
        nd->uprev->unext = nd->unext;
    if (nd->vnext)
        nd->vnext->vprev = nd->vprev;
    if (nd->vprev)
        nd->vprev->vnext = nd->vnext;
    if (nd->Pw)
        nux_dal_dbl(&nd->Pw, n);
    if (nd->u)
        nux_dal_dbl(&nd->u, 1);
    if (nd->v)
        nux_dal_dbl(&nd->v, 1);
    free_snode(nd);
    *node = nullptr;
}

// Releases a whole line of nodes through the given one, along u when dir is nonzero and along v
// otherwise. Knot cells are left alone because crossing lines share them. Nodes beside the line
// are not relinked, so the caller has to join the neighbouring lines itself.
void nux_row_snd(NUX_SNODE *node, int dir, int n)
{
    if (!node)
        return;
    NUX_SNODE *p = dir ? node->unext : node->vnext;
    while (p) {
        // The successor is read before its predecessor is released, since the link lives in the
        // record being freed.
        NUX_SNODE *nx = dir ? p->unext : p->vnext;
        if (p->Pw)
            nux_dal_dbl(&p->Pw, n);
        free_snode(p);
        p = nx;
    }
    // The given node is released last because both passes start from its links.
    p = dir ? node->uprev : node->vprev;
    while (p) {
        NUX_SNODE *nx = dir ? p->uprev : p->vprev;
        if (p->Pw)
            nux_dal_dbl(&p->Pw, n);
        free_snode(p);
        p = nx;
    }
    if (node->Pw)
        nux_dal_dbl(&node->Pw, n);
    free_snode(node);
}

// Gives this one node a new cell and overwrites the old pointer without releasing it. Other nodes
// of the column take the same cell through nux_snode_merge_u.
double *nux_snode_bld_u(NUX_SNODE *node, double value)
{
    if (!node)
        return nullptr;
    return node->u = new_knot(value);
}

double *nux_snode_bld_v(NUX_SNODE *node, double value)
{
    if (!node)
        return nullptr;
    return node->v = new_knot(value);
}

// Releases the cell itself, so among nodes sharing a knot only one may do this, after the others
// have been given another cell or cleared.
void nux_snode_db_u(NUX_SNODE *node)
{
    if (node && node->u)
        nux_dal_dbl(&node->u, 1);
}

void nux_snode_db_v(NUX_SNODE *node)
{
    if (node && node->v)
        nux_dal_dbl(&node->v, 1);
}

// Forgets the knot without releasing it, for a node that shares its cell with others. The node is
// returned so the call can be nested in another.
NUX_SNODE *nux_snode_clr_u(NUX_SNODE *node)
{
    if (node)
        node->u = nullptr;
    return node;
}

NUX_SNODE *nux_snode_clr_v(NUX_SNODE *node)
{
    if (node)
        node->v = nullptr;
    return node;
}

NUX_SNODE *nux_snode_clr_uv(NUX_SNODE *node)
{
    if (node)
        node->u = node->v = nullptr;
    return node;
}

// Shares the cell instead of copying the value, which is what makes the two nodes count as equal
// knots. The previous cell of dst is not released.
void nux_snode_merge_u(NUX_SNODE *dst, const NUX_SNODE *src)
{
    if (dst && src)
        dst->u = src->u;
}

void nux_snode_merge_v(NUX_SNODE *dst, const NUX_SNODE *src)
{
    if (dst && src)
        dst->v = src->v;
}

/* -------------------------------------------------------------- surfaces */

NUX_SURFACE *nux_bld_srf(int dim, int stype, int mu, int mv, int nu, int nv, int ratu, int ratv,
                         int formu, int formv)
{
    if (!sizes_ok(dim, mu, mv, nu, nv))
        return nullptr;
    NUX_SURFACE *srf = static_cast<NUX_SURFACE *>(nux_create(NUX_SURFACE_ID));
    if (!srf)
        return nullptr;
    srf->dim = dim;
    srf->stype = stype;
    srf->mu = mu;
    srf->mv = mv;
    srf->nu = nu;
    srf->nv = nv;
    srf->ratu = ratu;
    srf->ratv = ratv;
    srf->formu = formu;
    srf->formv = formv;
    srf->poleu = srf->polev = 0;
    srf->node0 = srf->noden = srf->node = nullptr;
    srf->box = nullptr;
    srf->sub_str = nullptr;
    // One weight slot serves both directions, so it exists when either one is rational.
    const int pd = dim + ((ratu || ratv) ? 1 : 0);
    // A single bicubic patch, mu = mv = 3 and nu = nv = 1, has 6 x 6 = 36 nodes but only 4 x 4 =
    // 16 points.
    const int cols = nu + 2 * mu - 1, rows = nv + 2 * mv - 1;
    const int npts = (nu + mu) * (nv + mv);
    double *pblock = nullptr;
    NUX_SNODE *nblock = nullptr;
    // The optional hook may supply one block for the points, one for the nodes, both or neither;
    // whatever stays null is allocated piece by piece below.
    if (nux_bld_srf_pre_allocate)
        nux_bld_srf_pre_allocate(npts, cols * rows, pd, &pblock, &nblock);
    /* Block nodes sit at a stride of their size rounded up to 8 bytes. */
    const size_t nstride = (sizeof(NUX_SNODE) + 7u) & ~(size_t)7u;
    char *nnext = reinterpret_cast<char *>(nblock);
    double *pnext = pblock;

    NUX_SNODE *first = nullptr, *below_row = nullptr;
    for (int j = 1 - mv; j <= nv + mv - 1; ++j) {
        NUX_SNODE *left = nullptr, *below = below_row, *row_first = nullptr;
        for (int i = 1 - mu; i <= nu + mu - 1; ++i) {
            NUX_SNODE *nd;
            if (nnext) {
                nd = reinterpret_cast<NUX_SNODE *>(nnext);
                nnext += nstride;
                // A block node has not been through new_snode, so its point pointer is cleared
                // here; nodes outside the point range must end up with null.
                nd->Pw = nullptr;
            } else {
                nd = new_snode();
            }
            nd->unext = nd->vnext = nullptr;
            nd->uprev = left;
            nd->vprev = below;
            if (left)
                left->unext = nd;
            if (below) {
                below->vnext = nd;
                // below moves along the finished row in step with the new one, which ties each
                // node to the one under it without a search.
                below = below->unext;
            }
            // Only nodes from column 0 and row 0 on carry points; those before them exist for
            // their knots alone.
            if (i >= 0 && j >= 0) {
                if (pnext) {
                    nd->Pw = pnext;
                    pnext += pd;
                } else {
                    nd->Pw = nux_al_dbl(pd);
                }
                // Cleared for block storage as well, so a new surface has zero coordinates and,
                // when rational, zero weights until the caller sets them.
                std::memset(nd->Pw, 0, sizeof(double) * (size_t)pd);
            }
            if (!row_first)
                row_first = nd;
            left = nd;
        }
        if (!first)
            first = row_first;
        below_row = row_first;
    }
    // first is node (1 - mu, 1 - mv), so mu - 1 steps right and mv - 1 steps up lead to (0, 0).
    // The knots are still unset at this stage and must be filled before any knot walk.
    NUX_SNODE *n0 = first;
    for (int i = 0; i < mu - 1; ++i)
        n0 = n0->unext;
    for (int j = 0; j < mv - 1; ++j)
        n0 = n0->vnext;
    srf->node0 = srf->node = n0;
    NUX_SNODE *nn = n0;
    for (int i = 0; i < nu; ++i)
        nn = nn->unext;
    for (int j = 0; j < nv; ++j)
        nn = nn->vnext;
    srf->noden = nn;
    return srf;
}

int nux_db_srf(NUX_SURFACE **srf)
{
    return nux_delete(srf);
}

// Takes degrees, span counts, forms and knots of u from bsu and of v from bsv. The points stay
// zero, weights included, so the caller has to fill them.
NUX_SURFACE *nux_bld_srf_uv_bs(int dim, NUX_SPLINE *bsu, NUX_SPLINE *bsv)
{
    if (!bsu || !bsv)
        return nullptr;
    NUX_SURFACE *srf = nux_bld_srf(dim, 0, bsu->m, bsv->m, bsu->n, bsv->n, bsu->rat, bsv->rat,
                                   nux_get_form_bs(bsu), nux_get_form_bs(bsv));
    if (!srf)
        return nullptr;
    nux_set_srf_bs_knu(bsu, srf);
    nux_set_srf_bs_knv(bsv, srf);
    return srf;
}

NUX_SURFACE *nux_bld_srf_Bez(int dim, int stype, int mu, int mv, int ratu, int ratv, int formu,
                             int formv)
{
    // One span in each direction makes the point grid (mu + 1) x (mv + 1). Points and weights are
    // left at zero for the caller.
    NUX_SURFACE *srf = nux_bld_srf(dim, stype, mu, mv, 1, 1, ratu, ratv, formu, formv);
    if (!srf)
        return nullptr;
    nux_set_srf_sim_knu(srf);
    nux_set_srf_sim_knv(srf);
    return srf;
}

NUX_SURFACE *nux_srf_IGES(int dim, int stype, int mu, int mv, int nu, int nv, int clampu,
                          int clampv, int ratu, int ratv, const double *points,
                          const double *weights, int formu, int formv, const double *uknots,
                          const double *vknots)
{
    if (!points || !uknots || !vknots || ((ratu || ratv) && !weights))
        return nullptr;
    // Knots within the tolerance collapse onto the first value of their run. The forms are taken
    // from the caller unchecked, while poles are detected once the points are in place.
    NUX_SURFACE *srf = build_rows(dim, stype, mu, mv, nu, nv, clampu, clampv, ratu, ratv, points,
                                  weights, formu, formv, uknots, vknots, NUX_tol_knot);
    if (srf)
        nux_set_poleuv(srf);
    return srf;
}

NUX_SURFACE *nux_srf_data(int dim, int stype, int mu, int mv, int nu, int nv, int clampu,
                          int clampv, int ratu, int ratv, const double *points,
                          const double *uknots, const double *vknots)
{
    if (!uknots || !vknots)
        return nullptr;
    NUX_SURFACE *srf = nux_bld_srf(dim, stype, mu, mv, nu, nv, ratu, ratv, 0, 0);
    if (!srf)
        return nullptr;
    fill_knots(srf, uknots, vknots, clampu, clampv, NUX_tol_knot);
    // Without points the surface comes back with its knots and zero points, and pole and form
    // detection, which need real points, are skipped.
    if (!points)
        return srf;
    const int pd = dim + ((ratu || ratv) ? 1 : 0);
    int k = 0;
    NUX_SNODE *col = srf->node0;
    for (int i = 0; i < nu + mu && col; ++i, col = col->unext) {
        NUX_SNODE *p = col;
        // Here v runs fastest and the weight sits inside each point, unlike build_rows. With nv =
        // 2 and mv = 3 point (1, 2) is number 7, which for rational 3D data starts at double 28.
        for (int j = 0; j < nv + mv && p; ++j, p = p->vnext, ++k)
            std::memcpy(p->Pw, points + (size_t)k * (size_t)pd, sizeof(double) * (size_t)pd);
    }
    if (!has_types_of_power(stype)) {
        nux_set_poleuv(srf);
        nux_set_formuv(srf);
    }
    return srf;
}

NUX_SURFACE *nux_srf_from_array(int dim, int stype, int mu, int mv, int nu, int nv, int ratu,
                                int ratv, const double *points, const double *weights, int formu,
                                int formv, const double *uknots, const double *vknots)
{
    if (!points || !uknots || !vknots || ((ratu || ratv) && !weights))
        return nullptr;
    // Full knot arrays are expected, and the negative tolerance shares a cell only between exactly
    // equal neighbours, so nearly equal knots stay distinct.
    NUX_SURFACE *srf = build_rows(dim, stype, mu, mv, nu, nv, 0, 0, ratu, ratv, points, weights,
                                  formu, formv, uknots, vknots, -1.0);
    if (srf && !has_types_of_power(stype))
        nux_set_poleuv(srf);
    return srf;
}

NUX_SURFACE *nux_srf_array(int mu, int nu, const double *uknots, int mv, int nv,
                           const double *vknots, int ustride, int vstride, const double *points,
                           int dim, int rational, int *err)
{
    int dummy;
    if (!err)
        err = &dummy;
    *err = 0;
    // Codes -1 to -3 stand for the u degree, span count and knots, -4 to -6 for the same in v, and
    // -7 for the dimension or a surface that cannot be built. The sizes are tested before the
    // knots because check_knots uses them to index the arrays.
    if (mu < 1) {
        *err = -1;
        return nullptr;
    }
    if (mv < 1) {
        *err = -4;
        return nullptr;
    }
    if (nu < 1) {
        *err = -2;
        return nullptr;
    }
    if (nv < 1) {
        *err = -5;
        return nullptr;
    }
    double tolu, tolv;
    if (!check_knots(uknots, mu, nu, &tolu)) {
        *err = -3;
        return nullptr;
    }
    if (!check_knots(vknots, mv, nv, &tolv)) {
        *err = -6;
        return nullptr;
    }
    if (dim < 1) {
        *err = -7;
        return nullptr;
    }
    // -1 marks points stored multiplied by their weight, which is how the input arrives.
    const int r = rational ? -1 : 0;
    NUX_SURFACE *srf = nux_bld_srf(dim, 0, mu, mv, nu, nv, r, r, 0, 0);
    if (!srf) {
        *err = -7;
        return nullptr;
    }
    NUX_SNODE *c0 = corner(srf);
    double *prev = nullptr;
    int c = 1 - mu;
    for (NUX_SNODE *col = c0; col; col = col->unext, ++c) {
        // Without an array the knots are whole numbers clamped to the domain: mu = 3 and nu = 2
        // give 0,0,0,1,2,2,2.
        const double x = uknots ? uknots[c + mu - 1] : (double)(c < 0 ? 0 : (c > nu ? nu : c));
        // No absolute value is needed, since check_knots has already refused real decreases.
        if (!prev || x - *prev > tolu)
            prev = new_knot(x);
        for (NUX_SNODE *p = col; p; p = p->vnext)
            p->u = prev;
    }
    prev = nullptr;
    c = 1 - mv;
    for (NUX_SNODE *row = c0; row; row = row->vnext, ++c) {
        const double x = vknots ? vknots[c + mv - 1] : (double)(c < 0 ? 0 : (c > nv ? nv : c));
        if (!prev || x - *prev > tolv)
            prev = new_knot(x);
        for (NUX_SNODE *p = row; p; p = p->unext)
            p->v = prev;
    }
    const int pd = dim + (rational ? 1 : 0);
    // Strides count doubles, and a value below 1 selects packed data. For rational 3D points with
    // mu = 3 and nu = 2 that means 4 between points and 20 between rows.
    if (ustride < 1)
        ustride = pd;
    if (vstride < 1)
        vstride = (mu + nu) * pd;
    bool positive = true;
    NUX_SNODE *row = srf->node0;
    for (int j = 0; j < nv + mv && row; ++j, row = row->vnext) {
        NUX_SNODE *p = row;
        for (int i = 0; i < nu + mu && p; ++i, p = p->unext) {
            double *Pw = p->Pw;
            if (points) {
                std::memcpy(Pw, points + (size_t)j * (size_t)vstride + (size_t)i * (size_t)ustride,
                            sizeof(double) * (size_t)pd);
                // Written as a negation so a NaN weight also counts as not positive.
                if (rational && !(Pw[dim] > 0.0))
                    positive = false;
            } else {
                std::memset(Pw, 0, sizeof(double) * (size_t)pd);
                // Default points form a unit grid, point (i, j) at (i, j, 0, ...); with a single
                // coordinate they stay at zero.
                if (dim > 1) {
                    Pw[0] = (double)i;
                    Pw[1] = (double)j;
                }
                if (rational)
                    Pw[dim] = 1.0;
            }
        }
    }
    // A weight that is not positive leaves the surface in its premultiplied form, without the
    // pole, form and type detection that follows.
    if (points && (!rational || positive)) {
        if (rational) {
            /* The points arrive premultiplied; with every weight positive
             * they are kept as real coordinates, the form the surface
             * services expect. */
            for (NUX_SNODE *rw = srf->node0; rw; rw = rw->vnext)
                for (NUX_SNODE *p = rw; p; p = p->unext) {
                    // For example, stored (4, 2, 6) with weight 2 becomes (2, 1, 3), the weight
                    // itself being kept. The flags then change from -1 to 1 to match.
                    const double inv = 1.0 / p->Pw[dim];
                    for (int q = 0; q < dim; ++q)
                        p->Pw[q] *= inv;
                }
            srf->ratu = srf->ratv = 1;
        }
        nux_set_poleuv(srf);
        nux_set_formuv(srf);
        nux_set_stype(srf);
    }
    srf->node = srf->node0;
    return srf;
}

void nux_SGI_srf(NUX_SURFACE *srf, const double *P, int *nuk, double *uknots, int *nvk,
                 double *vknots, double *ctl, const double *V, double s)
{
    if (!srf || !srf->node0)
        return;
    NUX_SURFACE *cp = nullptr;
    // A direction with a positive form is reworked at its domain ends before export. That alters
    // the surface, so it happens on a copy and the caller's surface stays as it was.
    if (srf->formu > 0 || srf->formv > 0) {
        cp = nux_srf_copy(srf, nullptr);
        if (!cp)
            return;
        if (cp->formu > 0) {
            nux_srf_knmeu(*cp->node0->u, *cp->noden->u, cp);
            cp->formu = 0;
        }
        if (cp->formv > 0) {
            nux_srf_knmev(*cp->node0->v, *cp->noden->v, cp);
            cp->formv = 0;
        }
        srf = cp;
    }
    const int dim = srf->dim;
    // r sums up both directions: 0 without weights, -1 when either side holds premultiplied
    // points, 1 when real coordinates sit beside a weight.
    const int r = (srf->ratu == 0 && srf->ratv == 0) ? 0
                  : (srf->ratu == -1 || srf->ratv == -1) ? -1
                                                          : 1;
    const int mu = srf->mu, mv = srf->mv, nu = srf->nu, nv = srf->nv;
    // GL needs points plus order knots, two more than the grid has columns, so the first and last
    // are written twice below. With mu = 3 and nu = 1 that is 8 knots for 4 points. Null arrays
    // are skipped, so a first call can fetch just the counts.
    if (nuk)
        *nuk = nu + 2 * mu + 1;
    if (nvk)
        *nvk = nv + 2 * mv + 1;
    if (ctl) {
        double *out = ctl;
        NUX_SNODE *row = srf->node0;
        for (int j = 0; j < nv + mv && row; ++j, row = row->vnext) {
            NUX_SNODE *p = row;
            for (int i = 0; i < nu + mu && p; ++i, p = p->unext) {
                const double w = r ? p->Pw[dim] : 1.0;
                for (int q = 0; q < dim; ++q) {
                    // The point is moved relative to P and then by s times V before any weighting,
                    // so real coordinates leave as w times the shifted point.
                    double x = p->Pw[q] - (P ? P[q] : 0.0);
                    if (s != 0.0 && V)
                        x += s * V[q];
                    *out++ = r == 1 ? x * w : x;
                }
                if (r)
                    *out++ = w;
            }
        }
    }
    NUX_SNODE *c0 = corner(srf);
    if (uknots && c0) {
        double *out = uknots;
        *out++ = *c0->u;
        const NUX_SNODE *last = c0;
        for (const NUX_SNODE *p = c0; p; p = p->unext) {
            *out++ = *p->u;
            last = p;
        }
        *out++ = *last->u;
    }
    if (vknots && c0) {
        double *out = vknots;
        *out++ = *c0->v;
        const NUX_SNODE *last = c0;
        for (const NUX_SNODE *p = c0; p; p = p->vnext) {
            *out++ = *p->v;
            last = p;
        }
        *out++ = *last->v;
    }
    if (cp)
        nux_db_srf(&cp);
}

NUX_BOUNDARY *nux_bld_srf_bnd(NUX_SURFACE *srf, int with3d)
{
    if (!srf || !srf->node0 || !srf->noden)
        return nullptr;
    NUX_TEDGE *te[4] = {};
    NUX_TEDGE *prev = nullptr;
    for (int k = 0; k < 4; ++k) {
        NUX_CURVE *pedge = nux_crv_srf_uv_e(srf, k);
        NUX_TEDGE *twin = nullptr;
        // On a surface closed in v, edge 2 coincides with edge 0, and closed in u, edge 3 with
        // edge 1; the later edge is then tied to the earlier as its twin.
        if ((k == 2 && srf->formv > 0) || (k == 3 && srf->formu > 0))
            twin = te[k - 2];
        void *edge = nullptr;
        int revedge = with3d ? 0 : -1;
        if (twin) {
            // A twin gets no 3D curve of its own. Opposite sides run against each other round the
            // loop, so its parameter curve is reversed and the use is flagged as reversed.
            if (with3d) {
                nux_crv_rev_par(pedge);
                revedge = 1;
            }
        } else if (with3d) {
            edge = nux_crv_srf_e(srf, k);
        }
        te[k] = nux_bld_te(nullptr, prev, nullptr, edge, 0.0, revedge, -1, 1, pedge, 0.0, twin);
        prev = te[k];
    }
    return nux_bld_bnd(nullptr, nullptr, nullptr, 0, te[0]);
}

/* ----------------------------------------------------------- point arrays */

NUX_SP_ARRAY *nux_bld_sp_ary(int nu, int nv, int dim)
{
    NUX_SP_ARRAY *a = static_cast<NUX_SP_ARRAY *>(nux_create(NUX_SP_ARRAY_ID));
    if (!a)
        return nullptr;
    a->dim = dim;
    a->nu = nu;
    a->nv = nv;
    a->box = nullptr;
    // nu and nv count points here, not spans, so the last point is nu - 1 and nv - 1 steps away.
    // Sizes refused by nux_bld_spt_n leave sp1 and spn null in an array that is still returned.
    a->sp1 = nux_bld_spt_n(nu, nv, dim);
    NUX_SRFPT *p = a->sp1;
    for (int i = 1; p && i < nu; ++i)
        p = p->unext;
    for (int j = 1; p && j < nv; ++j)
        p = p->vnext;
    a->spn = p;
    return a;
}

int nux_db_sp_ary(NUX_SP_ARRAY **array)
{
    return nux_delete(array);
}

NUX_SRFPT *nux_bld_spt(NUX_SRFPT *unext, NUX_SRFPT *uprev, NUX_SRFPT *vnext, NUX_SRFPT *vprev,
                       double *P)
{
    // P is adopted, not copied, and nux_db_spt later releases it, so it must come from the
    // kernel's double allocator. The given neighbours are linked back to the new point.
    NUX_SRFPT *pt = new_spt();
    pt->unext = unext;
    pt->uprev = uprev;
    pt->vnext = vnext;
    pt->vprev = vprev;
    pt->P = P;
    if (unext)
        unext->uprev = pt;
    if (uprev)
        uprev->unext = pt;
    if (vnext)
        vnext->vprev = pt;
    if (vprev)
        vprev->vnext = pt;
    return pt;
}

// Closes the gap between the neighbours before releasing the point. dim must be the length P was
// allocated with, and the caller's pointer is cleared.
void nux_db_spt(NUX_SRFPT **point, int dim)
{
    if (!point || !*point)
        return;
    NUX_SRFPT *pt = *point;
    if (pt->unext)
        pt->unext->uprev = pt->uprev;
    if (pt->uprev)
        pt->uprev->unext = pt->unext;
    if (pt->vnext)
        pt->vnext->vprev = pt->vprev;
    if (pt->vprev)
        pt->vprev->vnext = pt->vnext;
    if (pt->P)
        nux_dal_dbl(&pt->P, dim);
    void *p = pt;
    nux_dal_mem(&p, (int)sizeof(NUX_SRFPT));
    *point = nullptr;
}

NUX_SRFPT *nux_bld_spt_n(int nu, int nv, int dim)
{
    // The tests run in this order so nu * nv is already bounded when it is multiplied by dim. A
    // dim of 0 is allowed and gives points without coordinates.
    if (nu < 1 || nv < 1 || dim < 0 || (long long)nu * nv >= INT_MAX / 64 ||
        (long long)nu * nv * (dim > 0 ? dim : 1) >= INT_MAX / 16)
        return nullptr;
    NUX_SRFPT *first = nullptr, *below_row = nullptr;
    for (int j = 0; j < nv; ++j) {
        NUX_SRFPT *left = nullptr, *below = below_row, *row_first = nullptr;
        for (int i = 0; i < nu; ++i) {
            double *P = nullptr;
            if (dim > 0) {
                P = nux_al_dbl(dim);
                std::memset(P, 0, sizeof(double) * (size_t)dim);
            }
            NUX_SRFPT *pt = nux_bld_spt(nullptr, left, nullptr, below, P);
            if (below)
                below = below->unext;
            if (!row_first)
                row_first = pt;
            left = pt;
        }
        if (!first)
            first = row_first;
        below_row = row_first;
    }
    return first;
}

void nux_db_spt_blk(NUX_SRFPT **first, int dim)
{
    if (!first || !*first)
        return;
    NUX_SRFPT *cur = *first;
    while (cur) {
        // Picks the next point before the current one goes: right, else left, else up. Since
        // released points are unlinked, the walk snakes through the grid; 3 x 2 points go (0,0),
        // (1,0), (2,0), (2,1), (1,1), (0,1). It never moves down, so it must start in the bottom
        // row.
        NUX_SRFPT *nx = cur->unext ? cur->unext : cur->uprev ? cur->uprev : cur->vnext;
        nux_db_spt(&cur, dim);
        cur = nx;
    }
    *first = nullptr;
}

} // extern "C"
