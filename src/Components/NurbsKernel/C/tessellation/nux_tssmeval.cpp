/* Piecewise-planar evaluation of a tessellation mesh. */
#include "NurbsKernel/C/tessellation/nux_tssmeval.h"

#include <cmath>
#include <cstring>

#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_file.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/tessellation/nux_tsspoly.h"

namespace {

/* Grids finer than this per direction are not made (a cell record is
 * about 80 bytes): a mesh of needles cannot ask for a huge grid. */
const int kTssMevalMaxCells = 1024;

// Finds the linear map from (u, v) to space for one polygon: P[i] = map[i] + u * map[3+i] + v *
// map[6+i]. Entries 9 to 12 must already hold the polygon's u and v range. The first three
// consecutive corners that are not in line in (u, v) fix the plane; further corners have no
// influence.
void tssmeval_planar_map(const NUX_TSS_POLY *p, void *srf, double *map)
{
    if (p->num_edge >= 3) {
        const NUX_TSS_EDGE *e = p->edge0;
        for (int k = 0; k < p->num_edge - 2; ++k, e = e->pnext) {
            const NUX_TSS_EDGE *eb = e->pnext, *ec = eb->pnext;
            const double *a = e->end[0].uv, *b = eb->end[0].uv, *c = ec->end[0].uv;
            const double *A = e->vert[0]->xyz, *B = eb->vert[0]->xyz, *C = ec->vert[0]->xyz;
            // Twice the signed area of the triangle in (u, v). For a = (0,0), b = (2,0), c = (0,2)
            // it is 4; with x values 0, 4, 0 at the corners, map[3] = (2*4 - 0*0) / 4 = 2, so x =
            // 2u and corner b gets its 4 back.
            const double det = (b[0] - a[0]) * (c[1] - a[1]) - (c[0] - a[0]) * (b[1] - a[1]);
            // Corners in line would mean a division by almost zero, so the next triple is tried.
            if (std::fabs(det) < NUX_tol_mach10)
                continue;
            for (int i = 0; i < 3; ++i) {
                map[3 + i] = ((c[1] - a[1]) * (B[i] - A[i]) - (b[1] - a[1]) * (C[i] - A[i])) / det;
                map[6 + i] = ((b[0] - a[0]) * (C[i] - A[i]) - (c[0] - a[0]) * (B[i] - A[i])) / det;
                map[i] = A[i] - a[0] * map[3 + i] - a[1] * map[6 + i];
            }
            return;
        }
    }
    /* No corner triple spans the plane: the tangent plane at the centre. */
    const double uc = 0.5 * (map[9] + map[10]), vc = 0.5 * (map[11] + map[12]);
    double S[3] = {0, 0, 0}, Su[3] = {0, 0, 0}, Sv[3] = {0, 0, 0};
    nux_eval2_1(uc, vc, srf, S, Su, Sv);
    // The constant part is chosen so that the map gives exactly S at (uc, vc).
    for (int i = 0; i < 3; ++i) {
        map[3 + i] = Su[i];
        map[6 + i] = Sv[i];
        map[i] = S[i] - uc * Su[i] - vc * Sv[i];
    }
}

// The first eight entries sit in the cell itself and the rest in chained blocks of eight. Entry 21
// is in block (21 - 8) / 8 = 1, the second, at slot 13 % 8 = 5. k must be below the cell's count.
int tssmeval_index(const NUX_TSS_CELL *c, int k)
{
    if (k < 8)
        return c->first8[k];
    const NUX_TSS_CELL_BLK *b = c->more->first;
    for (int i = (k - 8) / 8; i > 0; --i)
        b = b->next;
    return b->idx[(k - 8) % 8];
}

// Uses the same addressing as tssmeval_index and allocates nothing, so the block for k must
// already be chained.
void tssmeval_set_index(NUX_TSS_CELL *c, int k, int value)
{
    if (k < 8) {
        c->first8[k] = value;
        return;
    }
    NUX_TSS_CELL_BLK *b = c->more->first;
    for (int i = (k - 8) / 8; i > 0; --i)
        b = b->next;
    b->idx[(k - 8) % 8] = value;
}

// Enters polygon k in a cell according to the mode: mode 0 keeps just the first polygon, mode 1
// takes polygons until one covers the whole cell, and mode 2 takes each one offered.
void tssmeval_add(NUX_TSS_MESH_EVAL *ev, NUX_TSS_CELL *c, int k)
{
    if (ev->mode == 0 && c->count > 0)
        return;
    if (ev->mode == 1 && c->covered)
        return;
    const int at = c->count++;
    bool covers = false;
    if (ev->mode == 1) {
        const double *m = ev->maps[k];
        // Covering means that the polygon's (u, v) range, not its outline, contains the full cell.
        // That is enough in mode 1, where evaluation tests ranges only.
        covers = m[9] <= c->corner_u && c->corner_u + ev->du <= m[10] && m[11] <= c->corner_v &&
                 c->corner_v + ev->dv <= m[12];
        if (covers)
            c->covered = 1;
    }
    // True for entries 8, 16, 24 and so on, the first slot of a block not yet made. It must happen
    // before the index is set.
    if (at >= 8 && (at - 8) % 8 == 0) {
        if (!c->more) {
            c->more = static_cast<NUX_TSS_CELL_MORE *>(nux_al_mem(static_cast<int>(sizeof(NUX_TSS_CELL_MORE))));
            std::memset(c->more, 0, sizeof *c->more);
        }
        auto *b = static_cast<NUX_TSS_CELL_BLK *>(nux_al_mem(static_cast<int>(sizeof(NUX_TSS_CELL_BLK))));
        b->next = nullptr;
        b->prev = c->more->last;
        b->cap = 8;
        for (int &x : b->idx)
            x = -1;
        if (c->more->last)
            c->more->last->next = b;
        else
            c->more->first = b;
        c->more->last = b;
        ++c->more->nblocks;
    }
    tssmeval_set_index(c, at, k);
    // Swaps the new entry with entry 0. A covering polygon arriving as entry 3 moves to the front
    // and the former first one takes place 3.
    if (covers && at > 0) {
        /* The covering polygon is tried first. */
        tssmeval_set_index(c, at, tssmeval_index(c, 0));
        c->first8[0] = k;
    }
}

int tssmeval_clamp(double x, int n)
{
    if (!(x >= 0.0))
        return 0;
    if (x >= n)
        return n - 1;
    return static_cast<int>(x);
}

// Picks the number of cells so that one is about as wide as an average polygon: extent 10 with
// mean 2.5 gives 4. Polygons with almost no width give a fixed 3, and a mean above the extent
// gives 1.
int tssmeval_cells(double extent, double mean)
{
    if (mean < NUX_tol_mach10)
        return 3;
    const double q = extent / mean;
    if (!(q >= 1.0))
        return 1;
    return q >= kTssMevalMaxCells ? kTssMevalMaxCells : static_cast<int>(q);
}

/* Whether (u, v) lies in the polygon or on its boundary. */
bool tssmeval_contains(const NUX_TSS_POLY *p, double u, double v)
{
    const double e = NUX_tol_mach10;
    if (p->num_edge < 2)
        return false;
    // Counts the boundary segments met on the way from the point towards smaller u. The segment
    // helper returns 2 for a point on the segment, 1 for a crossing to its left and 0 otherwise.
    int crossed = 0;
    auto segment = [&](const double *s0, const double *s1) -> int {
        const double x0 = s0[0], y0 = s0[1], x1 = s1[0], y1 = s1[1];
        // Segments wholly above, below or to the right cannot matter; those wholly to the left
        // must stay, since they are the ones counted.
        if ((y0 > v + e && y1 > v + e) || (y0 < v - e && y1 < v - e) || (x0 > u + e && x1 > u + e))
            return 0;
        // A segment level with the point cannot be crossed, only touched. From x0 = 0 to x1 = 4, u
        // = 1 gives f = 0.25, which lies on it; e / dx is the tolerance in units of f.
        if (std::fabs(y1 - y0) < e) {
            const double dx = std::fabs(x1 - x0);
            if (dx < e)
                return 0;
            const double f = (u - x0) / (x1 - x0);
            return (f > -e / dx && f < 1.0 + e / dx) ? 2 : 0;
        }
        const double m = e / std::fabs(y1 - y0);
        const double h = (v - y0) / (y1 - y0);
        if (h < m || h > 1.0 + m)
            return 0;
        const double xc = x0 + h * (x1 - x0);
        if (std::fabs(xc - u) < e)
            return 2;
        return xc < u ? 1 : 0;
    };
    const NUX_TSS_EDGE *ed = p->edge0;
    for (int k = 0; k < p->num_edge; ++k, ed = ed->pnext) {
        int r = segment(ed->end[0].uv, ed->end[1].uv);
        if (r == 2)
            return true;
        crossed += r;
        const double *nx = ed->pnext->end[0].uv;
        // Edge ends carry their own (u, v), so one edge may stop at a different place from where
        // the next begins. The gap is closed with a straight segment, because an open outline
        // would make the count meaningless.
        if (std::fabs(nx[0] - ed->end[1].uv[0]) > e || std::fabs(nx[1] - ed->end[1].uv[1]) > e) {
            r = segment(ed->end[1].uv, nx);
            if (r == 2)
                return true;
            crossed += r;
        }
    }
    // In a square, an inner point has one side to its left and a point beyond the right side has
    // two, so an odd count means inside.
    return crossed % 2 == 1;
}

} // namespace

extern "C" {

// Builds the lookup: one plane and (u, v) range per polygon, and a grid of cells listing the
// polygons near them. Returns null for a mesh without polygons, a mode outside 0 to 2, or an
// object that leads to no usable surface. The result points at the mesh's polygons without owning
// them, so the mesh must outlive it; the planes are computed here and do not follow later vertex
// moves.
NUX_TSS_MESH_EVAL *nux_tss_init_mesh_eval(NUX_TSS_MESH *mesh, void *obj, int mode)
{
    if (!mesh || mesh->num_poly < 1 || !mesh->poly0 || !obj || mode < 0 || mode > 2)
        return nullptr;
    void *face = nullptr, *srf = nullptr;
    nux_tss_get_srf_face(obj, &face, &srf);
    if (!srf || nux_id_object(srf) != NUX_SURFACE_ID)
        return nullptr;
    const NUX_SURFACE *s = static_cast<const NUX_SURFACE *>(srf);
    if (!s->node0 || !s->noden)
        return nullptr;
    auto *ev = static_cast<NUX_TSS_MESH_EVAL *>(nux_al_mem(static_cast<int>(sizeof(NUX_TSS_MESH_EVAL))));
    std::memset(ev, 0, sizeof *ev);
    ev->face = face;
    ev->srf = srf;
    ev->umin = *s->node0->u;
    ev->vmin = *s->node0->v;
    ev->umax = *s->noden->u;
    ev->vmax = *s->noden->v;
    ev->npoly = mesh->num_poly;
    ev->cap = 8;
    ev->nrec = 13;
    ev->mode = mode;
    int bytes = 0;
    // Checks that the size of the pointer arrays fits an int before allocating; at this point only
    // ev has to be given back.
    if (!nux_mul_ok(ev->npoly, static_cast<int>(sizeof(void *)), &bytes)) {
        nux_dal_mem(reinterpret_cast<void **>(&ev), static_cast<int>(sizeof *ev));
        return nullptr;
    }
    ev->polys = static_cast<NUX_TSS_POLY **>(nux_al_mem(bytes));
    ev->maps = static_cast<double **>(nux_al_mem(bytes));
    double su = 0.0, sv = 0.0;
    NUX_TSS_POLY *p = mesh->poly0;
    for (int k = 0; k < ev->npoly; ++k, p = p->next) {
        ev->polys[k] = p;
        double *m = ev->maps[k] = nux_al_dbl(13);
        // The range goes in before the plane, because the tangent-plane case takes its centre from
        // it.
        nux_tss_poly_get_uv_maxmin(p, &m[9], &m[10], &m[11], &m[12]);
        tssmeval_planar_map(p, srf, m);
        // Dividing each term builds the mean directly: widths 1 and 3 over two polygons give 0.5 +
        // 1.5 = 2.
        su += (m[10] - m[9]) / ev->npoly;
        sv += (m[12] - m[11]) / ev->npoly;
    }
    ev->nu = tssmeval_cells(ev->umax - ev->umin, su);
    ev->nv = tssmeval_cells(ev->vmax - ev->vmin, sv);
    ev->du = (ev->umax - ev->umin) / ev->nu;
    ev->dv = (ev->vmax - ev->vmin) / ev->nv;
    const int ncell = ev->nu * ev->nv;
    ev->cells = static_cast<NUX_TSS_CELL *>(nux_al_mem(ncell * static_cast<int>(sizeof(NUX_TSS_CELL))));
    for (int j = 0; j < ev->nv; ++j)
        for (int i = 0; i < ev->nu; ++i) {
            NUX_TSS_CELL *c = &ev->cells[j * ev->nu + i];
            // Zeroing gives the cell a count of 0, no covering polygon and no overflow blocks,
            // which tssmeval_add expects.
            std::memset(c, 0, sizeof *c);
            c->corner_u = ev->umin + i * ev->du;
            c->corner_v = ev->vmin + j * ev->dv;
        }
    for (int k = 0; k < ev->npoly; ++k) {
        const double *m = ev->maps[k];
        // The range is widened by the knot tolerance, so a polygon ending on a cell border is also
        // listed in the neighbouring cell. Ranges reaching past the domain are clamped to the
        // border cells.
        const int i0 = tssmeval_clamp((m[9] - NUX_tol_knot - ev->umin) / ev->du, ev->nu);
        const int i1 = tssmeval_clamp((m[10] + NUX_tol_knot - ev->umin) / ev->du, ev->nu);
        const int j0 = tssmeval_clamp((m[11] - NUX_tol_knot - ev->vmin) / ev->dv, ev->nv);
        const int j1 = tssmeval_clamp((m[12] + NUX_tol_knot - ev->vmin) / ev->dv, ev->nv);
        for (int j = j0; j <= j1; ++j)
            for (int i = i0; i <= i1; ++i)
                tssmeval_add(ev, &ev->cells[j * ev->nu + i], k);
    }
    return ev;
}

// Finds the cell of (u, v) and evaluates the plane of the first listed polygon that passes the
// mode's tests. Mode 0 tests nothing, mode 1 the range, mode 2 the range and then the outline.
// Points outside the domain use the nearest border cell. If no polygon passes, the result is -1
// and P is left unwritten.
int nux_tss_poly_uv_eval(const NUX_TSS_MESH_EVAL *ev, const double *uv, double *P)
{
    if (!ev || !uv || !P)
        return -1;
    const double u = uv[0], v = uv[1];
    const int i = tssmeval_clamp((u - ev->umin) / ev->du, ev->nu);
    const int j = tssmeval_clamp((v - ev->vmin) / ev->dv, ev->nv);
    const NUX_TSS_CELL *c = &ev->cells[j * ev->nu + i];
    const double w = NUX_tol_knot;
    for (int k = 0; k < c->count; ++k) {
        const int idx = tssmeval_index(c, k);
        const double *m = ev->maps[idx];
        // The cheap range test comes before the outline test and allows the same tolerance as was
        // used to fill the cells.
        if (ev->mode >= 1 && !(m[9] - w < u && u < m[10] + w && m[11] - w < v && v < m[12] + w))
            continue;
        if (ev->mode == 2 && !tssmeval_contains(ev->polys[idx], u, v))
            continue;
        for (int d = 0; d < 3; ++d)
            P[d] = m[d] + u * m[3 + d] + v * m[6 + d];
        return 0;
    }
    return -1;
}

// Frees from the inside out, since each level is reached through the next. The sizes are
// recomputed from nu, nv and npoly, so these must not change after the build. A null argument or
// an already cleared pointer is ignored.
void nux_tss_dealloc_mesh_eval(NUX_TSS_MESH_EVAL **eval)
{
    if (!eval || !*eval)
        return;
    NUX_TSS_MESH_EVAL *ev = *eval;
    if (ev->cells) {
        for (int k = 0; k < ev->nu * ev->nv; ++k) {
            NUX_TSS_CELL_MORE *more = ev->cells[k].more;
            if (!more)
                continue;
            for (NUX_TSS_CELL_BLK *b = more->first; b;) {
                // Read before the block is freed, as the link lies inside it.
                NUX_TSS_CELL_BLK *nx = b->next;
                void *pb = b;
                nux_dal_mem(&pb, static_cast<int>(sizeof *b));
                b = nx;
            }
            void *pm = more;
            nux_dal_mem(&pm, static_cast<int>(sizeof *more));
        }
        void *pc = ev->cells;
        nux_dal_mem(&pc, ev->nu * ev->nv * static_cast<int>(sizeof(NUX_TSS_CELL)));
    }
    if (ev->maps) {
        for (int k = 0; k < ev->npoly; ++k)
            nux_dal_dbl(&ev->maps[k], 13);
        void *pm = ev->maps;
        nux_dal_mem(&pm, ev->npoly * static_cast<int>(sizeof(void *)));
    }
    // Only the array goes; the polygons in it belong to the mesh.
    if (ev->polys) {
        void *pp = ev->polys;
        nux_dal_mem(&pp, ev->npoly * static_cast<int>(sizeof(void *)));
    }
    void *pe = ev;
    nux_dal_mem(&pe, static_cast<int>(sizeof *ev));
    *eval = nullptr;
}

} // extern "C"
