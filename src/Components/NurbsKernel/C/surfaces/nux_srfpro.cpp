// Property records of analytic surfaces, read from two rows of the control
// net and checked at the middle of the domain.
#include "NurbsKernel/C/surfaces/nux_srfpro.h"

#include <cmath>
#include <cstring>

#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_vec.h"
#include "NurbsKernel/C/queries/nux_qpred.h"
#include "NurbsKernel/C/surfaces/nux_srfeval.h"
#include "NurbsKernel/C/surfaces/nux_srfnorm.h"
#include "NurbsKernel/C/surfaces/nux_srfprc.h"

namespace {

// Rows of the surfaces built by the kernel have at most ten nodes; a longer
// row in scratch is not analytic.
const int srfpro_scratch_nodes = 16;

double srfpro_dot(const double *a, const double *b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

double srfpro_len(const double *a)
{
    return std::sqrt(srfpro_dot(a, a));
}

// Plain coordinates (3, zero-padded) of a surface node's control point.
void srfpro_pt(const NUX_SURFACE *srf, const NUX_SNODE *n, double *out)
{
    // Coordinates beyond the surface's dimension stay zero, and a zero weight counts as 1 to avoid
    // a division by zero. In dimension 2 a rational point (4, 6, 2) becomes (2, 3, 0).
    const int d = srf->dim < 3 ? srf->dim : 3;
    double w = 1.0;
    if ((srf->ratu == -1 || srf->ratv == -1) && n->Pw[srf->dim] != 0.0)
        w = n->Pw[srf->dim];
    out[0] = out[1] = out[2] = 0.0;
    for (int k = 0; k < d; ++k)
        out[k] = n->Pw[k] / w;
}

// The row (dir 0 a u row, 1 a v row) through the given node as a spline
// over the surface's own points and knots. Nodes come from store (cap
// entries) or, when store is null, from the allocation hook.
bool srfpro_row(NUX_SURFACE *srf, NUX_SNODE *through, int dir, NUX_ROW_BS *row, NUX_CNODE *store, int cap)
{
    // Cleared before the first test, so a record that fails early has no stale node pointer for
    // nux_pro_srv_rows_free to release.
    row->nodes = nullptr;
    row->nnodes = 0;
    if (!through || srf->dim < 1 || srf->dim > 3)
        return false;
    // The row is rebuilt from its very first node, whichever node was passed in; the passed one is
    // remembered as the current node.
    NUX_SNODE *first = through;
    while (dir ? first->vprev : first->uprev)
        first = dir ? first->vprev : first->uprev;
    int count = 0;
    for (NUX_SNODE *n = first; n; n = dir ? n->vnext : n->unext)
        ++count;
    if (count < 2)
        return false;
    // Allocated nodes belong to the row and are released with nnodes as their count. Nodes in
    // store belong to the caller, so such a row must not be passed to the releasing function.
    NUX_CNODE *nodes = store;
    if (!nodes) {
        nodes = static_cast<NUX_CNODE *>(nux_al_mem(static_cast<int>(sizeof(NUX_CNODE)) * count));
        row->nodes = nodes;
        row->nnodes = count;
    } else if (count > cap) {
        return false;
    } else {
        row->nodes = nodes;
        row->nnodes = count;
    }
    NUX_CNODE *current = nullptr;
    int i = 0;
    for (NUX_SNODE *n = first; n; n = dir ? n->vnext : n->unext, ++i) {
        nodes[i].prev = i ? &nodes[i - 1] : nullptr;
        nodes[i].next = i + 1 < count ? &nodes[i + 1] : nullptr;
        // Points and knots are borrowed, not copied: the row sees later changes to the surface and
        // must not outlive it.
        nodes[i].Pw = n->Pw;
        nodes[i].t = dir ? n->v : n->u;
        if (n == through)
            current = &nodes[i];
    }
    // Narrows the row to its real span range by comparing knot pointers, not values. Six nodes
    // whose pointers are a, a, a, b, b, b give i0 = 2 and iN = 3. A row without a span between
    // them, or without a point at either end, is refused.
    int i0 = 0, iN = count - 1;
    while (i0 + 1 < count && nodes[i0 + 1].t == nodes[0].t)
        ++i0;
    while (iN > 0 && nodes[iN - 1].t == nodes[count - 1].t)
        --iN;
    if (i0 >= iN || !nodes[i0].Pw || !nodes[iN].Pw)
        return false;
    NUX_SPLINE *bs = &row->bs;
    std::memset(bs, 0, sizeof *bs);
    bs->id = 11;
    bs->ctype = 3;
    bs->dim = srf->dim;
    bs->m = dir ? srf->mv : srf->mu;
    bs->n = dir ? srf->nv : srf->nu;
    // The weight is stored whenever either direction is rational.
    const int own = dir ? srf->ratv : srf->ratu, other = dir ? srf->ratu : srf->ratv;
    // A u row of a surface rational in v alone still has weights in its points, so it must count
    // as rational too.
    bs->rat = own ? own : other;
    bs->form = dir ? srf->formv : srf->formu;
    bs->node0 = &nodes[i0];
    bs->noden = &nodes[iN];
    bs->node = current ? current : bs->node0;
    // The box points into the row itself, and the spline below points to that box. A row copied by
    // value would still refer to the original.
    row->box.min = row->bmin;
    row->box.max = row->bmax;
    // The box covers all nodes that have a point, the ones outside i0 to iN included, in plain
    // coordinates after division by the weight.
    bool any = false;
    for (int k = 0; k < count; ++k) {
        if (!nodes[k].Pw)
            continue;
        double P[3] = {0, 0, 0};
        const double w = bs->rat == -1 && nodes[k].Pw[bs->dim] != 0.0 ? nodes[k].Pw[bs->dim] : 1.0;
        for (int c = 0; c < bs->dim; ++c)
            P[c] = nodes[k].Pw[c] / w;
        for (int c = 0; c < 3; ++c) {
            row->bmin[c] = any ? std::fmin(row->bmin[c], P[c]) : P[c];
            row->bmax[c] = any ? std::fmax(row->bmax[c], P[c]) : P[c];
        }
        any = true;
    }
    bs->box = &row->box;
    return true;
}

// Span records of the row's non-empty spans; 0 when there are none or more
// than four.
int srfpro_arcs(NUX_ROW_BS *row, NUX_SPAN_PRO *arcs)
{
    // Needs room for five records: a row with five spans fills all five before the count is found
    // too large and 0 is returned.
    NUX_SPLINE *bs = &row->bs;
    int count = 0;
    for (NUX_CNODE *n = bs->node0; n && n != bs->noden; n = n->next) {
        // Neighbours sharing one knot pointer enclose an empty span.
        if (!n->next || n->t == n->next->t)
            continue;
        if (count == 5)
            break;
        NUX_SPAN_PRO *r = &arcs[count++];
        r->type = 0;
        r->dim = 0;
        r->bs = nullptr;
        r->node = nullptr;
        // The span query works on the spline's current node, which is therefore moved along and
        // put back to the start afterwards.
        bs->node = n;
        nux_q_sp_pro(bs, r);
    }
    bs->node = bs->node0;
    return count > 4 ? 0 : count;
}

// Centre, radius and plane normal of the row's first span (a circular arc).
bool srfpro_circle(NUX_ROW_BS *row, NUX_SPAN_PRO *arcs, double *C, double *r, double *N)
{
    // The current node must be the start of the span that arcs[0] describes.
    row->bs.node = row->bs.node0;
    C[0] = C[1] = C[2] = 0.0;
    return nux_pro_cir(&row->bs, &arcs[0], C, r, N) == 1;
}

// Arc slots outlive the scratch row they were read from: drop the links.
void srfpro_unlink(NUX_SPAN_PRO *arcs, int n)
{
    for (int i = 0; i < n; ++i) {
        arcs[i].bs = nullptr;
        arcs[i].node = nullptr;
    }
}

// Arc count and circle of one scratch row.
bool srfpro_read_row(NUX_SURFACE *srf, NUX_SNODE *through, int dir, NUX_SPAN_PRO *arcs, int *narc, double *C, double *r,
                     double *N)
{
    // The row lives on the stack and is gone on return. What survives are the arc records, the
    // centre, the radius and the normal.
    NUX_CNODE store[srfpro_scratch_nodes];
    NUX_ROW_BS row;
    if (!srfpro_row(srf, through, dir, &row, store, srfpro_scratch_nodes))
        return false;
    *narc = srfpro_arcs(&row, arcs);
    const bool ok = *narc > 0 && srfpro_circle(&row, arcs, C, r, N);
    // All five slots are cleared, not just narc of them: a refused row reports 0 spans but may
    // have filled each slot.
    srfpro_unlink(arcs, 5);
    return ok;
}

// Conic type of the first span of the u row through a node.
int srfpro_first_type(NUX_SURFACE *srf, NUX_SNODE *through)
{
    // A row that cannot be built reads as 0, which the callers treat like any type other than 3.
    NUX_CNODE store[srfpro_scratch_nodes];
    NUX_ROW_BS row;
    if (!srfpro_row(srf, through, 0, &row, store, srfpro_scratch_nodes))
        return 0;
    row.bs.node = row.bs.node0;
    return nux_type_conic(&row.bs);
}

// +1 when s lies at +l, -1 at -l (within tol, half-open), else 0.
int srfpro_orient(double s, double l, double tol)
{
    // With l = 5 and tol = 0.01, s = 5.005 gives 1, s = -5 gives -1 and s = 0 gives 0. The
    // positive side is tested first and wins should l be smaller than the tolerance.
    if (l - tol < s && s <= l + tol)
        return 1;
    if (-l - tol < s && s <= -l + tol)
        return -1;
    return 0;
}

bool srfpro_mid(NUX_SURFACE *srf, double *M, double *n)
{
    return nux_eval_srf_norm_mid(srf, M, n) >= 0;
}

// Orientation at the domain's middle against a centre: with an axis, the
// middle's height along it must be h (within tol) and the rest of its
// offset is radial. The offset must be r long (within tol; r < 0 skips the
// test); its component along the normal, at +l or -l, gives +1 or -1,
// anything else 0.
int srfpro_mid_orient(NUX_SURFACE *srf, const double *centre, const double *axis, double h, double r, double l,
                      double tol)
{
    // For a cylinder of length 8 and radius 3 the middle must sit at height 4 and at distance 3
    // from the axis. Its offset along the surface normal is then 3 when the normal points away
    // from the axis and -3 when it points towards it.
    double M[3], n[3], d[3];
    if (!srfpro_mid(srf, M, n))
        return 0;
    for (int k = 0; k < 3; ++k)
        d[k] = M[k] - centre[k];
    if (axis) {
        const double ha = srfpro_dot(d, axis);
        if (ha < h - tol || ha > h + tol)
            return 0;
        for (int k = 0; k < 3; ++k)
            d[k] -= ha * axis[k];
    }
    if (r >= 0.0 && std::fabs(srfpro_len(d) - r) > tol)
        return 0;
    return srfpro_orient(srfpro_dot(d, n), l, tol);
}

// Unit component of P - C perpendicular to the unit axis; false when short.
bool srfpro_ref_dir(const double *P, const double *C, const double *axis, double *out)
{
    // With P = (3, 0, 7), C at the origin and the axis along z, h is 7 and the result is (1, 0,
    // 0). A point on the axis has no such direction, which is why callers pass a neighbour and not
    // the pole itself.
    double d[3];
    for (int k = 0; k < 3; ++k)
        d[k] = P[k] - C[k];
    const double h = srfpro_dot(d, axis);
    for (int k = 0; k < 3; ++k)
        d[k] -= h * axis[k];
    const double L = srfpro_len(d);
    if (L < NUX_tol_dist)
        return false;
    for (int k = 0; k < 3; ++k)
        out[k] = d[k] / L;
    return true;
}

// Unit normal of the plane of three consecutive control points of a row.
bool srfpro_row_plane(NUX_SURFACE *srf, NUX_SNODE *n0, int dir, double *N)
{
    // Missing neighbours and three points in a line both give false. The sign follows the order of
    // the points, which is no problem for the caller, as it compares normals of two rows read in
    // the same order.
    NUX_SNODE *n1 = n0 ? (dir ? n0->vnext : n0->unext) : nullptr;
    NUX_SNODE *n2 = n1 ? (dir ? n1->vnext : n1->unext) : nullptr;
    if (!n2 || !n0->Pw || !n1->Pw || !n2->Pw)
        return false;
    double P0[3], P1[3], P2[3], a[3], b[3];
    srfpro_pt(srf, n0, P0);
    srfpro_pt(srf, n1, P1);
    srfpro_pt(srf, n2, P2);
    for (int k = 0; k < 3; ++k) {
        a[k] = P0[k] - P1[k];
        b[k] = P2[k] - P1[k];
    }
    nux_V_AxB(a, b, N);
    const double L = srfpro_len(N);
    if (L < NUX_tol_dist)
        return false;
    for (int k = 0; k < 3; ++k)
        N[k] /= L;
    return true;
}

// Key under which the property record is kept on the surface; 0 means the type has no record. This
// switch, srfpro_size and srfpro_derive must list the same types, or a block would be allocated
// with one size and filled as another record.
int srfpro_kind_id(int stype)
{
    switch (stype) {
    case 1:
    case 21:
        return 32;
    case 2:
        return 33;
    case 3:
        return 34;
    case 4:
        return 35;
    case 5:
        return 36;
    case 6:
        return 37;
    default:
        return 0;
    }
}

// The same size serves for allocating and for releasing a record, so it has to match the type
// srfpro_derive casts to.
int srfpro_size(int stype)
{
    switch (stype) {
    case 1:
    case 21:
        return static_cast<int>(sizeof(NUX_PRO_PLN));
    case 2:
        return static_cast<int>(sizeof(NUX_PRO_CYL));
    case 3:
        return static_cast<int>(sizeof(NUX_PRO_CNE));
    case 4:
        return static_cast<int>(sizeof(NUX_PRO_SPH));
    case 5:
        return static_cast<int>(sizeof(NUX_PRO_TOR));
    case 6:
        return static_cast<int>(sizeof(NUX_PRO_SRV));
    default:
        return 0;
    }
}

int srfpro_derive(NUX_SURFACE *srf, int stype, void *rec)
{
    switch (stype) {
    case 1:
    case 21:
        return nux_set_pro_pln(srf, static_cast<NUX_PRO_PLN *>(rec));
    case 2:
        return nux_set_pro_cyl(srf, static_cast<NUX_PRO_CYL *>(rec));
    case 3:
        return nux_set_pro_cne(srf, static_cast<NUX_PRO_CNE *>(rec));
    case 4:
        return nux_set_pro_sph(srf, static_cast<NUX_PRO_SPH *>(rec));
    case 5:
        return nux_set_pro_tor(srf, static_cast<NUX_PRO_TOR *>(rec));
    case 6:
        return nux_set_pro_srv(srf, static_cast<NUX_PRO_SRV *>(rec));
    default:
        return 0;
    }
}

// Type 6 owns two node arrays besides its block; they go first, while their pointers can still be
// read. The caller's own pointer is not cleared.
void srfpro_release(void *rec, int stype)
{
    if (stype == 6)
        nux_pro_srv_rows_free(static_cast<NUX_PRO_SRV *>(rec));
    nux_dal_mem(&rec, srfpro_size(stype));
}

// The cached record of the surface's type, derived and cached when absent;
// null when the type has none or the net fails its test.
void *srfpro_cached(NUX_SURFACE *srf)
{
    const int kind = srfpro_kind_id(srf->stype);
    if (!kind)
        return nullptr;
    // An existing record is returned as it stands, without a new check against the control net.
    if (void *rec = nux_sub_str_get(&srf->sub_str, kind))
        return rec;
    const int size = srfpro_size(srf->stype);
    void *rec = nux_al_mem(size);
    // Zeroing matters for the failure path: a derivation that stops early leaves null row
    // pointers, which srfpro_release can deal with.
    std::memset(rec, 0, static_cast<size_t>(size));
    // A failed derivation leaves nothing behind, so the next request repeats the whole test.
    if (!srfpro_derive(srf, srf->stype, rec)) {
        srfpro_release(rec, srf->stype);
        return nullptr;
    }
    // From here on the surface's list holds the record, and callers receive a borrowed pointer.
    nux_sub_str_add(&srf->sub_str, rec, kind, size, 2);
    return rec;
}

} // namespace

extern "C" {

// Returns 1 with a full frame for type 1 and with just a point and normal for type 21; another
// type, or a net that is not planar, gives 0. A record is partly written even when 0 comes back.
int nux_set_pro_pln(NUX_SURFACE *srf, NUX_PRO_PLN *rec)
{
    if (!srf || !rec)
        return 0;
    rec->srf = srf;
    if (!nux_q_pln(srf))
        return 0;
    rec->kind = 1;
    for (int k = 0; k < 3; ++k)
        rec->origin[k] = rec->normal[k] = rec->u_dir[k] = rec->v_dir[k] = 0.0;
    // Serves as the planarity test; the origin and normal it delivers are replaced in both
    // branches below.
    if (!nux_q_srf_plnr(srf, NUX_tol_dist, rec->origin, rec->normal))
        return 0;
    rec->prll = nux_q_pln_prll(srf) ? 1 : 0;
    if (srf->stype == 21) {
        // This type gets no edge directions: u_dir, v_dir and their products stay zero, so they
        // cannot be used to solve for parameters.
        rec->uu = rec->vv = rec->uv = rec->det = 0.0;
        double M[3], n[3];
        if (!srfpro_mid(srf, M, n))
            return 0;
        for (int k = 0; k < 3; ++k) {
            rec->origin[k] = M[k];
            rec->normal[k] = n[k];
        }
        return 1;
    }
    if (srf->stype != 1)
        return 0;
    NUX_SNODE *n00 = srf->node0, *n10 = n00->unext, *n01 = n00->vnext;
    NUX_SNODE *n11 = n10 ? n10->vnext : nullptr;
    if (!n10 || !n01 || !n11)
        return 0;
    double P00[3], P10[3], P01[3], P11[3];
    srfpro_pt(srf, n00, P00);
    srfpro_pt(srf, n10, P10);
    srfpro_pt(srf, n01, P01);
    srfpro_pt(srf, n11, P11);
    // Sets both edge vectors and the normal from them. Dividing by the longer edge makes the
    // normal's length independent of the model's size: edges (10,0,0) and (0,1,0) give (0,0,0.1).
    // The stored edge vectors keep their full length.
    auto frame = [rec](const double *a0, const double *a1, const double *b0, const double *b1) {
        for (int k = 0; k < 3; ++k) {
            rec->u_dir[k] = a1[k] - a0[k];
            rec->v_dir[k] = b1[k] - b0[k];
        }
        const double L = std::fmax(srfpro_len(rec->u_dir), srfpro_len(rec->v_dir));
        if (L < NUX_tol_mach10)
            return false;
        double a[3], b[3];
        for (int k = 0; k < 3; ++k) {
            a[k] = rec->u_dir[k] / L;
            b[k] = rec->v_dir[k] / L;
        }
        nux_V_AxB(a, b, rec->normal);
        return true;
    };
    if (!frame(P00, P10, P00, P01))
        return 0;
    // If P00 and P10 coincide, u_dir is zero and so is the normal. The edges P01 to P11 and P10 to
    // P11 then replace both vectors, while the origin remains P00.
    if (srfpro_len(rec->normal) <= NUX_tol_dist) {
        // A collapsed corner: the opposite corner spans the plane.
        if (!frame(P01, P11, P10, P11))
            return 0;
        if (srfpro_len(rec->normal) < NUX_tol_dist)
            return 0;
    }
    const double L = srfpro_len(rec->normal);
    for (int k = 0; k < 3; ++k) {
        rec->normal[k] /= L;
        rec->origin[k] = P00[k];
    }
    rec->uu = srfpro_dot(rec->u_dir, rec->u_dir);
    rec->vv = srfpro_dot(rec->v_dir, rec->v_dir);
    rec->uv = srfpro_dot(rec->u_dir, rec->v_dir);
    // This is the negative of the usual Gram determinant, so it is below zero for independent
    // edges: u_dir = (2,0,0) and v_dir = (0,3,0) give uu = 4, vv = 9, uv = 0 and det = -36.
    rec->det = rec->uv * rec->uv - rec->uu * rec->vv;
    return 1;
}

// Reads the circle from the row through the first node and the axis from the step to the
// neighbouring row. The middle of the domain then has to confirm both.
int nux_set_pro_cyl(NUX_SURFACE *srf, NUX_PRO_CYL *rec)
{
    if (!srf || !rec)
        return 0;
    rec->srf = srf;
    if (srf->stype != 2 || !srf->node0)
        return 0;
    NUX_SNODE *n0 = srf->node0, *nb;
    double N[3];
    // With mu equal to 1 the circle is the v row and the axis runs along u (kind 1); otherwise the
    // roles are exchanged (kind 2).
    if (srf->mu == 1) {
        rec->kind = 1;
        nb = n0->unext;
        if (!srfpro_read_row(srf, n0, 1, rec->arcs, &rec->narc, rec->cen0, &rec->radius, N))
            return 0;
    } else {
        rec->kind = 2;
        nb = n0->vnext;
        if (!srfpro_read_row(srf, n0, 0, rec->arcs, &rec->narc, rec->cen0, &rec->radius, N))
            return 0;
    }
    if (!nb || !nb->Pw)
        return 0;
    double P0[3], P1[3], V[3];
    srfpro_pt(srf, n0, P0);
    srfpro_pt(srf, nb, P1);
    for (int k = 0; k < 3; ++k)
        V[k] = P1[k] - P0[k];
    rec->length = srfpro_len(V);
    // Guards the division that makes the axis a unit vector.
    if (rec->length == 0.0)
        return 0;
    for (int k = 0; k < 3; ++k) {
        // The second centre is the first one moved by the step between the rows; the second circle
        // is not read.
        rec->cen1[k] = rec->cen0[k] + V[k];
        rec->axis[k] = V[k] / rec->length;
    }
    // Expects the domain's middle halfway along the axis and at the full radius, within a tenth of
    // the usual distance tolerance.
    rec->orient =
        srfpro_mid_orient(srf, rec->cen0, rec->axis, 0.5 * rec->length, rec->radius, rec->radius, 0.1 * NUX_tol_dist);
    return rec->orient != 0;
}

// Reads the two end circles, either of which may have shrunk to an apex, and orders them so that
// rad0 is the smaller one and the axis runs from cen0 to cen1.
int nux_set_pro_cne(NUX_SURFACE *srf, NUX_PRO_CNE *rec)
{
    if (!srf || !rec)
        return 0;
    rec->srf = srf;
    if (srf->stype != 3 || !srf->node0)
        return 0;
    const bool along_u = srf->mu == 1;
    const int dir = along_u ? 1 : 0;
    const int flags = along_u ? srf->poleu : srf->polev;
    // Provisional value, final if the radius grows from row 0 to row 1. The exchange further down
    // turns 3 into 1 and 0 into 2, so the kind tells both the circles' direction and which end is
    // wider.
    rec->kind = along_u ? 3 : 0;
    NUX_SNODE *n0 = srf->node0, *n1 = along_u ? n0->unext : n0->vnext;
    if (!n1)
        return 0;
    NUX_CNODE s0[srfpro_scratch_nodes], s1[srfpro_scratch_nodes];
    NUX_ROW_BS r0, r1;
    if (!srfpro_row(srf, n0, dir, &r0, s0, srfpro_scratch_nodes) ||
        !srfpro_row(srf, n1, dir, &r1, s1, srfpro_scratch_nodes))
        return 0;
    auto extent = [](const NUX_ROW_BS &r) {
        double e = 0.0;
        for (int k = 0; k < 3; ++k)
            e = std::fmax(e, r.bmax[k] - r.bmin[k]);
        return e;
    };
    // The arcs are taken from the row with the larger box, since a row at an apex has no circle to
    // read. Equal extents choose row 1.
    const bool larger0 = extent(r0) > extent(r1);
    NUX_ROW_BS *big = larger0 ? &r0 : &r1;
    rec->narc = srfpro_arcs(big, rec->arcs);
    if (!rec->narc) {
        srfpro_unlink(rec->arcs, 5);
        return 0;
    }
    NUX_SPAN_PRO tmp[5];
    double N[3];
    bool ok = true;
    // Row 1 at an apex on the max edge, row 0 at one on the min edge.
    if (!larger0 && (flags & 1)) {
        rec->rad0 = 0.0;
        srfpro_pt(srf, n0, rec->cen0);
    } else {
        // The larger row's arcs are already in the record. The smaller row is read into tmp, just
        // to obtain its circle.
        NUX_SPAN_PRO *a0 = larger0 ? rec->arcs : tmp;
        if (!larger0 && !srfpro_arcs(&r0, tmp))
            ok = false;
        else
            ok = srfpro_circle(&r0, a0, rec->cen0, &rec->rad0, N);
    }
    if (ok) {
        if (larger0 && (flags & 2)) {
            rec->rad1 = 0.0;
            // The apex: the first control point of row 1.
            const NUX_CNODE *f = r1.bs.node0;
            const double w = r1.bs.rat == -1 && f->Pw[r1.bs.dim] != 0.0 ? f->Pw[r1.bs.dim] : 1.0;
            for (int k = 0; k < 3; ++k)
                rec->cen1[k] = k < r1.bs.dim ? f->Pw[k] / w : 0.0;
        } else {
            NUX_SPAN_PRO *a1 = larger0 ? tmp : rec->arcs;
            if (larger0 && !srfpro_arcs(&r1, tmp))
                ok = false;
            else
                ok = srfpro_circle(&r1, a1, rec->cen1, &rec->rad1, N);
        }
    }
    // The links refer to the two rows on this stack frame, so they are cut before the failure
    // return as well as on success.
    srfpro_unlink(rec->arcs, 5);
    if (!ok)
        return 0;
    double V[3];
    for (int k = 0; k < 3; ++k)
        V[k] = rec->cen1[k] - rec->cen0[k];
    rec->height = srfpro_len(V);
    if (rec->height < NUX_tol_dist)
        return 0;
    for (int k = 0; k < 3; ++k)
        rec->axis[k] = V[k] / rec->height;
    // Radii and centres change places together, and the axis is reversed so that it still points
    // from cen0 to cen1.
    if (rec->rad0 > rec->rad1) {
        std::swap(rec->rad0, rec->rad1);
        for (int k = 0; k < 3; ++k) {
            rec->axis[k] = -rec->axis[k];
            std::swap(rec->cen0[k], rec->cen1[k]);
        }
        rec->kind = rec->kind == 3 ? 1 : 2;
    }
    // Equal radii make a cylinder, not a cone.
    if (std::fabs(rec->rad1 - rec->rad0) < NUX_tol_mach10)
        return 0;
    // l is the mean radius times the cosine of the half angle, the part of the middle's radial
    // offset that lies along the normal. For radii 0 and 3 and height 4, dr = 0.75, the root is
    // 1.25 and l = 1.5 / 1.25 = 1.2. The negative radius skips the separate distance test.
    const double dr = (rec->rad1 - rec->rad0) / rec->height;
    const double l = 0.5 * (rec->rad0 + rec->rad1) / std::sqrt(dr * dr + 1.0);
    rec->orient = srfpro_mid_orient(srf, rec->cen0, rec->axis, 0.5 * rec->height, -1.0, l, NUX_tol_dist);
    return rec->orient != 0;
}

// Reads one circle in each direction. One of them runs through the poles and gives centre and
// radius; the plane normal of the other gives the axis.
int nux_set_pro_sph(NUX_SURFACE *srf, NUX_PRO_SPH *rec)
{
    if (!srf || !rec)
        return 0;
    rec->srf = srf;
    if (srf->stype != 4 || !srf->node0)
        return 0;
    NUX_SNODE *n0 = srf->node0, *nu = n0, *nv = n0;
    // With a pole in v the u row at the edge may be a single point, so the u circle is read one
    // row further in. The v row through the first node still serves.
    if (srf->polev > 0) {
        rec->kind = 1;
        nu = n0->vnext;
    } else if (srf->poleu > 0) {
        rec->kind = 2;
        nv = n0->unext;
    } else {
        rec->kind = 0;
    }
    double Nu[3], Nv[3];
    if (!nu || !nv || !srfpro_read_row(srf, nu, 0, rec->arcs_u, &rec->narc_u, rec->cen_u, &rec->rad_u, Nu) ||
        !srfpro_read_row(srf, nv, 1, rec->arcs_v, &rec->narc_v, rec->cen_v, &rec->rad_v, Nv))
        return 0;
    // Without a pole flag the next u row decides: type 3 gives kind 1, and anything else, a
    // missing row included, gives kind 2.
    if (rec->kind == 0)
        rec->kind = n0->vnext && srfpro_first_type(srf, n0->vnext) == 3 ? 1 : 2;
    NUX_SNODE *refn = rec->kind == 1 ? n0->vnext : n0->unext;
    if (!refn || !refn->Pw)
        return 0;
    for (int k = 0; k < 3; ++k) {
        // The circle around the axis has its own centre and, in general, a smaller radius, so both
        // values come from the other row.
        rec->centre[k] = rec->kind == 1 ? rec->cen_v[k] : rec->cen_u[k];
        rec->axis[k] = rec->kind == 1 ? Nu[k] : Nv[k];
    }
    rec->radius = rec->kind == 1 ? rec->rad_v : rec->rad_u;
    double R[3];
    srfpro_pt(srf, refn, R);
    if (!srfpro_ref_dir(R, rec->centre, rec->axis, rec->ref_dir))
        return 0;
    // No axis is passed, so the whole offset from the centre is measured: it must be one radius
    // long and parallel to the normal, either way round.
    rec->orient = srfpro_mid_orient(srf, rec->centre, nullptr, 0.0, rec->radius, rec->radius, NUX_tol_dist);
    return rec->orient != 0;
}

// Derives the frame from the two circles through the first node, the large one around the axis and
// the small one of the tube, and checks it at the middle of the domain.
int nux_set_pro_tor(NUX_SURFACE *srf, NUX_PRO_TOR *rec)
{
    if (!srf || !rec)
        return 0;
    rec->srf = srf;
    if (srf->stype != 5 || !srf->node0)
        return 0;
    NUX_SNODE *n0 = srf->node0;
    double Nu[3], Nv[3];
    if (!srfpro_read_row(srf, n0, 0, rec->arcs_u, &rec->narc_u, rec->cen_u, &rec->rad_u, Nu) ||
        !srfpro_read_row(srf, n0, 1, rec->arcs_v, &rec->narc_v, rec->cen_v, &rec->rad_v, Nv))
        return 0;
    rec->kind = n0->vnext && srfpro_first_type(srf, n0->vnext) == 3 ? 1 : 2;
    // Q is the centre of the circle around the axis, S that of the tube circle.
    const double *Q = rec->kind == 1 ? rec->cen_u : rec->cen_v;
    const double *S = rec->kind == 1 ? rec->cen_v : rec->cen_u;
    for (int k = 0; k < 3; ++k)
        rec->axis[k] = rec->kind == 1 ? Nu[k] : Nv[k];
    rec->minor = rec->kind == 1 ? rec->rad_v : rec->rad_u;
    double SQ[3];
    for (int k = 0; k < 3; ++k)
        SQ[k] = S[k] - Q[k];
    // Moves Q along the axis to the height of S. With Q = (0,0,1), S = (5,0,0) and the axis along
    // z, h is -1, the centre is the origin, the major radius 5 and the reference direction x.
    const double h = srfpro_dot(SQ, rec->axis);
    double SC[3];
    for (int k = 0; k < 3; ++k) {
        rec->centre[k] = Q[k] + h * rec->axis[k];
        SC[k] = S[k] - rec->centre[k];
    }
    rec->major = srfpro_len(SC);
    // With the tube's centre on the axis there is no reference direction to divide out.
    if (rec->major < NUX_tol_dist)
        return 0;
    for (int k = 0; k < 3; ++k)
        rec->ref_dir[k] = SC[k] / rec->major;
    double M[3], n[3], rho[3], G[3], d[3];
    if (!srfpro_mid(srf, M, n))
        return 0;
    const double tol = NUX_tol_dist;
    if (!srfpro_ref_dir(M, rec->centre, rec->axis, rho))
        return 0;
    // G is the tube's centre in the half plane that holds the domain's middle. The middle must lie
    // one minor radius from it, and the normal there decides the orientation.
    for (int k = 0; k < 3; ++k) {
        G[k] = rec->centre[k] + rec->major * rho[k];
        d[k] = M[k] - G[k];
    }
    if (std::fabs(srfpro_len(d) - rec->minor) > tol)
        return 0;
    rec->orient = srfpro_orient(srfpro_dot(d, n), rec->minor, tol);
    return rec->orient != 0;
}

// Finds which direction carries the circles and keeps both rows. They may be left allocated when 0
// is returned, so the caller has to run nux_pro_srv_rows_free on the record in that case too.
int nux_set_pro_srv(NUX_SURFACE *srf, NUX_PRO_SRV *rec)
{
    if (!srf || !rec)
        return 0;
    rec->srf = srf;
    // Drops the pointers without releasing them: a record that still owns rows must be freed
    // before it is passed in again.
    rec->row_u.nodes = rec->row_v.nodes = nullptr;
    rec->row_u.nnodes = rec->row_v.nnodes = 0;
    if (srf->stype != 6 || !srf->node0)
        return 0;
    NUX_SNODE *n0 = srf->node0, *nu = n0, *nv = n0;
    if (srf->polev >= 1) {
        rec->kind = 1;
        nu = n0->vnext;
    } else if (srf->poleu >= 1) {
        rec->kind = 2;
        nv = n0->unext;
    } else {
        rec->kind = 0;
    }
    // With no store the nodes are allocated, because these rows stay in the record after the call.
    if (!nu || !nv || !srfpro_row(srf, nu, 0, &rec->row_u, nullptr, 0) ||
        !srfpro_row(srf, nv, 1, &rec->row_v, nullptr, 0))
        return 0;
    rec->row_u.bs.node = rec->row_u.bs.node0;
    rec->row_v.bs.node = rec->row_v.bs.node0;
    // A row that is not of type 3 cannot carry the circles, so the other direction is chosen, even
    // against a pole flag. If neither row qualifies, the second test stands.
    if (nux_type_conic(&rec->row_u.bs) != 3)
        rec->kind = 2;
    if (nux_type_conic(&rec->row_v.bs) != 3)
        rec->kind = 1;
    // Both rows are circular and no pole helps. Circles around an axis lie in parallel planes,
    // while the profile's plane turns about it, so the direction whose planes differ less carries
    // the circles. Equal u planes (du = 0) and v planes at right angles (dv = 2) give kind 1.
    if (rec->kind == 0) {
        double Nu0[3], Nu1[3], Nv0[3], Nv1[3];
        if (!srfpro_row_plane(srf, n0, 0, Nu0) || !srfpro_row_plane(srf, n0->vnext, 0, Nu1) ||
            !srfpro_row_plane(srf, n0, 1, Nv0) || !srfpro_row_plane(srf, n0->unext, 1, Nv1))
            return 0;
        double du = 0.0, dv = 0.0;
        for (int k = 0; k < 3; ++k) {
            du += (Nu0[k] - Nu1[k]) * (Nu0[k] - Nu1[k]);
            dv += (Nv0[k] - Nv1[k]) * (Nv0[k] - Nv1[k]);
        }
        rec->kind = dv > du ? 1 : 2;
    }
    NUX_ROW_BS *row = rec->kind == 1 ? &rec->row_u : &rec->row_v;
    NUX_SNODE *refn = rec->kind == 1 ? n0->vnext : n0->unext;
    // The arcs keep their links here, unlike in the other records: the row they were read from is
    // part of this one.
    rec->narc = srfpro_arcs(row, rec->arcs);
    if (!rec->narc || !refn || !refn->Pw)
        return 0;
    if (!srfpro_circle(row, rec->arcs, rec->centre, &rec->radius, rec->axis))
        return 0;
    double R[3];
    srfpro_pt(srf, refn, R);
    // The neighbour across the circles fixes the reference direction; a net where it falls on the
    // axis is rejected.
    return srfpro_ref_dir(R, rec->centre, rec->axis, rec->ref_dir) ? 1 : 0;
}

// The sizes are computed from nnodes, which must still be the count used for the allocation.
// Pointer and count are reset, so a second call does nothing.
void nux_pro_srv_rows_free(NUX_PRO_SRV *rec)
{
    if (!rec)
        return;
    NUX_ROW_BS *rows[2] = {&rec->row_u, &rec->row_v};
    for (NUX_ROW_BS *row : rows) {
        if (row->nodes) {
            void *p = row->nodes;
            nux_dal_mem(&p, static_cast<int>(sizeof(NUX_CNODE)) * row->nnodes);
        }
        row->nodes = nullptr;
        row->nnodes = 0;
    }
}

// Trusts the stored type just for kinds without a property record. For the others the type is
// confirmed by deriving that record, which stays cached on success; a net that fails the test,
// like a procedural surface, reports 0.
int nux_get_srf_type(NUX_SURFACE *srf)
{
    if (!srf)
        return 0;
    if (nux_q_srf_prc(srf))
        return 0;
    if (!srfpro_kind_id(srf->stype))
        return srf->stype;
    return srfpro_cached(srf) ? srf->stype : 0;
}

void *nux_get_srf_pro(NUX_SURFACE *srf, int *status)
{
    // The status is 0 on each path, so a null result is the sign that there is no record. A
    // returned record still belongs to the surface.
    if (status)
        *status = 0;
    if (!srf)
        return nullptr;
    return srfpro_cached(srf);
}

// Derives into the caller's record without looking at or filling the cache. The type is stored
// even if 0 is returned, and for type 6 the caller then owns the allocated rows.
int nux_pro_srf(NUX_SURFACE *srf, NUX_SRF_PRO *rec)
{
    if (!srf || !rec)
        return 0;
    rec->stype = srf->stype;
    if (!srfpro_kind_id(srf->stype))
        return 0;
    return srfpro_derive(srf, srf->stype, &rec->pro);
}

// The rows have to go before the block, since their pointers and counts are stored in it.
void nux_srf_db_pro37(void **entry, int size)
{
    if (!entry || !*entry)
        return;
    nux_pro_srv_rows_free(static_cast<NUX_PRO_SRV *>(*entry));
    nux_dal_mem(entry, size);
}

} // extern "C"
