/* The NUX_SURFACE class: check, compare, copy, create, delete, print, the
 * stored form, size, boxes, affine maps, domain, spans, activity, point
 * test, evaluation and iso-curves; and the small surface services the
 * slots rest on (control-point box, grid copy, rational forms, patch and
 * side queries). */
#include "NurbsKernel/C/surfaces/nux_srfclass.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

#include "NurbsKernel/C/objects/nux_box.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/objects/nux_file.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/objects/nux_pending.h"
#include "NurbsKernel/C/surfaces/nux_snode.h"
#include "NurbsKernel/C/surfaces/nux_srfbox.h"
#include "NurbsKernel/C/surfaces/nux_srfprc.h"
#include "NurbsKernel/C/curves/nux_splint.h"
#include "NurbsKernel/C/surfaces/nux_srfeval.h"
#include "NurbsKernel/C/queries/nux_clpt.h"
#include "NurbsKernel/C/queries/nux_ptsply.h"
#include "NurbsKernel/C/patches/nux_biply.h"
#include "NurbsKernel/C/surfaces/nux_srfops.h"
#include "NurbsKernel/C/objects/nux_store.h"
#include "NurbsKernel/C/objects/nux_vec.h"

namespace {

// Implements a spline surface held as a linked grid of nodes, where a knot of multiplicity m is
// one double shared by m neighbouring columns or rows, so repeated knots are found by comparing
// pointers, not values. nux__register_SURFACE_ID enters the functions in the class record, and
// calls arrive through its slots. Control points sit from node0 rightwards and upwards; the
// columns left of it and the rows below it carry knots alone. The node field is a cursor that
// picks the bispan to evaluate, and srf_eval moves it. The box is a cache, stale while max[0] <
// min[0] and rebuilt on the next request. Point block sizes follow from dim, ratu and ratv, so
// these must match the blocks whenever they are freed.
const char *const surface_check_msgs[] = {
    "0: 58 (number of valid NUX_SURFACE nux_check() messages)",
    "1: The NUX_OB object class record is corrupt.",
    "2: ->node0 is NULL.",
    "3: ->noden is NULL.",
    "4: ->dim < 1.",
    "5: ->mu < 1.",
    "6: ->mv < 1.",
    "7: ->nu < 1.",
    "8: ->nv < 1.",
    "9: ->ratu < -1 or ->ratu > 1.",
    "10: ->ratv < -1 or ->ratv > 1.",
    "11: ->formu < 0 or ->formu > 2.",
    "12: ->formv < 0 or ->formv > 2.",
    "13: ->stype < 0 or ->stype > 255.",
    "14: ->poleu < 0 or ->poleu > 3.",
    "15: ->polev < 0 or ->polev > 3.",
    "16: Too few u nodes to the left of node0.",
    "17: Too many u nodes to the left of node0.",
    "18: Too few v nodes below node0.",
    "19: Too many v nodes below node0.",
    "20: Nodes below and left of node0 are a cartesian array.",
    "21: ->node0->u is NULL.",
    "22: ->noden->u is NULL.",
    "23: *->noden->u <= *->node0->u.",
    "24: node in bottom row has non-NULL ->vprev.",
    "25: node in bottom row has NULL ->u.",
    "26: node in bottom row has ->v != ->node0->v.",
    "27: Too few nodes in u direction.",
    "28: Too many nodes in u direction.",
    "29: u knot has multiplicity > ->mu.",
    "30: ->u != ->unext->u but (->unext->u - *->u) <= knot tol.",
    "31: ->node0->v is NULL.",
    "32: ->noden->v is NULL.",
    "33: *->noden->v <= *->node0->v.",
    "34: Node on left side has non-NULL ->uprev.",
    "35: Node on left side has NULL ->u.",
    "36: Node on left side has ->u != ->node0->u.",
    "37: Too few nodes in v direction.",
    "38: Too many nodes in v direction.",
    "39: v knot has multiplicity > ->mv.",
    "40: ->v != ->vnext->v but (->vnext->v - *->v) <= knot tol.",
    "41: ->u != ->vprev->u.",
    "42: ->v != ->uprev->v.",
    "43: nd->uprev->vnext != nd->vnext->uprev.",
    "44: nd->uprev->unext != nd.",
    "45: nd->vprev->vnext != nd.",
    "46: Too many nodes in u direction.",
    "47: Too many nodes in u direction.",
    "48: Node on top row has non->NULL ->vnext.",
    "49: NULL control point.",
    "50: Non-singular edge has coincident control points.",
    "51: Internal control points are coincident.",
    "52: ->stype = NUX_POWER.. or NUX_BEZIER.. but not a Bezier",
    "53: ->stype = NUX_C2_CUBIC but surface is not a cubic",
    "54: ->stype = NUX_POWER or NUX_POWER01 - convert to bi-Bezier",
    "55: surface is not G1",
    "56: non-NULL node->Pw found left of node0 column",
    "57: non-NULL node->Pw found below node0 row",
    "58: srf->node not Null nor equal to any srf node",
};
// The index is the return value of srf_compare. Field k of its twelve integers answers k + 2, so
// the order of texts 2 to 13 is tied to the two arrays there.
const char *const surface_compare_msgs[] = {
    "0: 20 (number of valid NUX_SURFACE nux_compare() messages)",
    "1: null snode",
    "2: Different ->dim values",
    "3: Different ->stype values",
    "4: Different ->mu values",
    "5: Different ->mv values",
    "6: Different ->nu values",
    "7: Different ->nv values",
    "8: Different ->ratu values",
    "9: Different ->ratv values",
    "10: Different ->formu values",
    "11: Different ->formv values",
    "12: Different ->poleu values",
    "13: Different ->polev values",
    "14: Different bounding boxes",
    "15: Different domains",
    "16: Rows of different lengths",
    "17: Different numbers of rows",
    "18: Different control points",
    "19: Different u knots",
    "20: Different v knots",
};
const char *const *const surface_messages[] = {surface_check_msgs, surface_compare_msgs};

/* ---------------------------------------------------------- grid walks */

NUX_SNODE *left_of(NUX_SNODE *nd, int k)
{
    // A positive k follows uprev here and a negative one follows unext in the second loop. Running
    // off the grid gives null instead of stopping at the last node, so callers can tell a short
    // row from a full one.
    for (; nd && k > 0; --k)
        nd = nd->uprev;
    for (; nd && k < 0; ++k)
        nd = nd->unext;
    return nd;
}

// Relies on left_of taking negative counts, so the null result past the end of a row is the same.
NUX_SNODE *right_of(NUX_SNODE *nd, int k) { return left_of(nd, -k); }

/* k nodes down (up for k < 0). */
NUX_SNODE *below(NUX_SNODE *nd, int k)
{
    for (; nd && k > 0; --k)
        nd = nd->vprev;
    for (; nd && k < 0; ++k)
        nd = nd->vnext;
    return nd;
}

/* The bottom-left node of the grid: mv - 1 steps below node0, then mu - 1
 * steps left; null when a step is missing. */
NUX_SNODE *corner(const NUX_SURFACE *s)
{
    // Degrees below 1 are refused because mu - 1 and mv - 1 would turn negative and send the walk
    // up and to the right.
    if (!s || !s->node0 || s->mu < 1 || s->mv < 1)
        return nullptr;
    // For mu = mv = 3 the corner lies two rows below node0 and two columns to its left. With
    // degree 1 in both directions it is node0 itself.
    return left_of(below(s->node0, s->mv - 1), s->mu - 1);
}

// A weight is stored as soon as one direction is rational: a 3D surface with ratu = 1 and ratv = 0
// has 4 doubles per point. Allocation and release both take their size from here.
int point_doubles(const NUX_SURFACE *s) { return s->dim + ((s->ratu != 0 || s->ratv != 0) ? 1 : 0); }

bool domain_of(const NUX_SURFACE *s, double *out)
{
    // Cleared first, so a caller that ignores the false result reads an empty domain at 0. The
    // order is u min, v min, u max, v max.
    out[0] = out[1] = out[2] = out[3] = 0.0;
    if (!s->node0 || !s->noden || !s->node0->u || !s->node0->v || !s->noden->u || !s->noden->v)
        return false;
    out[0] = *s->node0->u;
    out[1] = *s->node0->v;
    out[2] = *s->noden->u;
    out[3] = *s->noden->v;
    return true;
}

/* Both end knots of a direction have full multiplicity (the degree). */
bool full_end(const NUX_SURFACE *s, bool along_u)
{
    // For degree 3 node0 and the two nodes before it must share one knot, as must noden and the
    // two after it. For degree 1 the loop does not run and the answer is true.
    const int m = along_u ? s->mu : s->mv;
    NUX_SNODE *a = s->node0, *b = s->noden;
    if (!a || !b)
        return false;
    for (int i = 1; i < m; ++i) {
        a = along_u ? a->uprev : a->vprev;
        b = along_u ? b->unext : b->vnext;
        if (!a || !b)
            return false;
        // Pointers are compared, so equal values held in separate doubles do not count as one
        // multiple knot.
        if ((along_u ? a->u != s->node0->u : a->v != s->node0->v) ||
            (along_u ? b->u != s->noden->u : b->v != s->noden->v))
            return false;
    }
    return true;
}

/* Growing arrays through the kernel's memory hooks. */
struct Runs {
    // mult and value are parallel arrays with one shared capacity; entry g is the multiplicity and
    // the value of knot run g.
    int *mult = nullptr;
    double *value = nullptr;
    int count = 0;
    int capacity = 0;

    Runs() = default;
    Runs(const Runs &) = delete;
    Runs &operator=(const Runs &) = delete;
    ~Runs() { release(); }
    void release()
    {
        // The size handed back must be the size requested, so capacity may be cleared only after
        // both arrays are gone.
        if (mult) {
            void *p = mult;
            nux_dal_mem(&p, capacity * static_cast<int>(sizeof(int)));
            mult = nullptr;
        }
        if (value)
            nux_dal_dbl(&value, capacity);
        capacity = 0;
    }
    void push(int m, double v)
    {
        // Capacity goes 16, 32, 64 and so on. The entries are copied to the new arrays before
        // release drops the old ones, and capacity is set afterwards because release still needs
        // the old figure.
        if (count == capacity) {
            const int grown = capacity ? 2 * capacity : 16;
            int *nm = static_cast<int *>(nux_al_mem(grown * static_cast<int>(sizeof(int))));
            double *nv = nux_al_dbl(grown);
            for (int i = 0; i < count; ++i) {
                nm[i] = mult[i];
                nv[i] = value[i];
            }
            const int n = count;
            release();
            mult = nm;
            value = nv;
            capacity = grown;
            count = n;
        }
        mult[count] = m;
        value[count] = v;
        ++count;
    }
    // The number of grid columns or rows the runs describe: runs of 3, 1 and 3 give 7.
    int total() const
    {
        int t = 0;
        for (int i = 0; i < count; ++i)
            t += mult[i];
        return t;
    }
};

struct Doubles {
    // size counts the doubles handed out and capacity those allocated; the destructor needs the
    // latter to give the block back.
    double *data = nullptr;
    int size = 0;
    int capacity = 0;

    Doubles() = default;
    Doubles(const Doubles &) = delete;
    Doubles &operator=(const Doubles &) = delete;
    ~Doubles()
    {
        if (data)
            nux_dal_dbl(&data, capacity);
    }
    /* Room for k more doubles at the end. */
    double *grow(int k)
    {
        // Starts at 64 doubles and doubles until the request fits: with 62 in use, asking for 4
        // moves to a block of 128.
        if (size + k > capacity) {
            int grown = capacity ? 2 * capacity : 64;
            while (grown < size + k)
                grown *= 2;
            double *nd = nux_al_dbl(grown);
            if (size)
                std::memcpy(nd, data, sizeof(double) * static_cast<size_t>(size));
            if (data)
                nux_dal_dbl(&data, capacity);
            data = nd;
            capacity = grown;
        }
        // The pointer holds until the next grow, which may move the whole array. The k doubles
        // count as used at once, even if the caller then fails to fill them.
        double *p = data + size;
        size += k;
        return p;
    }
};

/* Builds the full node grid of s from the knot runs (one shared double per
 * run), row by row from the bottom; sets node0, noden and node. The counts
 * of s must match the runs. Without src no control points are allocated;
 * with it, each node from node0 on takes a copy of the k doubles of src's
 * node in the same place, where that node has points. Copying while the
 * node is being made saves a second walk that misses the cache on every
 * node of a large grid. */
void build_grid(NUX_SURFACE *s, const Runs &ur, const Runs &vr, const NUX_SNODE *src = nullptr,
                int k = 0)
{
    // The totals must equal nu + 2 * mu - 1 and nv + 2 * mv - 1. Otherwise node0 and noden, placed
    // below by index, land on the wrong nodes or are not set.
    const int cols = ur.total(), rows = vr.total();
    const int pb = static_cast<int>(sizeof(double *));
    double **ucol = static_cast<double **>(nux_al_mem(cols * pb));
    double **vrow = static_cast<double **>(nux_al_mem(rows * pb));
    // ucol[i] is the knot pointer of column i. With mu = 3, nu = 1 and runs (3, 0) and (3, 1),
    // columns 0 to 2 share one double and columns 3 to 5 share another.
    for (int g = 0, i = 0; g < ur.count; ++g) {
        double *x = nux_al_dbl(1);
        *x = ur.value[g];
        for (int r = 0; r < ur.mult[g]; ++r)
            ucol[i++] = x;
    }
    for (int g = 0, j = 0; g < vr.count; ++g) {
        double *x = nux_al_dbl(1);
        *x = vr.value[g];
        for (int r = 0; r < vr.mult[g]; ++r)
            vrow[j++] = x;
    }
    // One row at a time: the row's nodes, then the points it takes, each
    // in one request.
    void **row_nodes = static_cast<void **>(nux_al_mem(3 * cols * pb));
    // One scratch block is cut into three arrays of cols pointers: new nodes, new point blocks,
    // and source points to copy from.
    void **row_pts = row_nodes + cols;
    const double **row_src = static_cast<const double **>(static_cast<void *>(row_pts + cols));
    NUX_SNODE *lower = nullptr; /* first node of the row below */
    const NUX_SNODE *src_row = src;
    for (int j = 0; j < rows; ++j) {
        int np = 0;
        const NUX_SNODE *x = src_row;
        for (int i = 0; i < cols; ++i) {
            // The index test keeps points off the columns left of node0 and the rows below it,
            // even if the source has some there. src must be the corner of a grid of the same
            // shape, since both grids are walked in step.
            row_src[i] = x && x->Pw && i >= s->mu - 1 && j >= s->mv - 1 ? x->Pw : nullptr;
            if (row_src[i]) {
                nux_prefetch(row_src[i]);
                ++np;
            }
            if (x && x->unext)
                nux_prefetch_walk(x, x->unext);
            x = x ? x->unext : nullptr;
        }
        // Nodes come as one request per row and points as another for just the np that have a
        // source, which is why the row had to be scanned first.
        nux_al_mem_n(static_cast<int>(sizeof(NUX_SNODE)), cols, row_nodes);
        nux_al_mem_n(k * static_cast<int>(sizeof(double)), np, row_pts);
        // left trails one column behind and down walks the finished row below, so both directions
        // can be linked as the nodes are visited.
        NUX_SNODE *left = nullptr, *down = lower;
        for (int i = 0, q = 0; i < cols; ++i) {
            NUX_SNODE *nd = static_cast<NUX_SNODE *>(row_nodes[i]);
            // The forward links start out null and are filled by the next node and the next row.
            // The last column and the top row keep the null that ends walks over the grid.
            nd->unext = nullptr;
            nd->vnext = nullptr;
            nd->Pw = nullptr;
            if (const double *from = row_src[i]) {
                // q counts the points taken, not the columns, because row_pts holds blocks for the
                // columns with a source alone.
                double *P = static_cast<double *>(row_pts[q++]);
                for (int d = 0; d < k; ++d)
                    P[d] = from[d];
                nd->Pw = P;
            }
            // The pointer is stored, not the value, so changing one knot double moves its whole
            // run of columns.
            nd->u = ucol[i];
            nd->v = vrow[j];
            nd->uprev = left;
            if (left)
                left->unext = nd;
            nd->vprev = down;
            if (down) {
                down->vnext = nd;
                down = down->unext;
            }
            // For mu = 3 and nu = 1, node0 is in column 2 and noden in column 3, and the points
            // fill columns 2 to 5.
            if (j == s->mv - 1 && i == s->mu - 1)
                s->node0 = nd;
            if (j == s->mv - 1 + s->nv && i == s->mu - 1 + s->nu)
                s->noden = nd;
            left = nd;
        }
        lower = static_cast<NUX_SNODE *>(row_nodes[0]);
        if (src_row)
            src_row = src_row->vnext;
    }
    void *scratch = row_nodes;
    nux_dal_mem(&scratch, 3 * cols * pb);
    // The cursor must point into the new grid, since it still holds whatever node it had before.
    s->node = s->node0;
    void *p = ucol;
    nux_dal_mem(&p, cols * pb);
    p = vrow;
    nux_dal_mem(&p, rows * pb);
}

/* Frees the knots (each shared double once, by the last node of its run),
 * the nodes and their control points; clears node0, noden and node. */
void free_grid(NUX_SURFACE *s)
{
    // The walk begins at node0, so a grid whose node0 was not set is not reached from here.
    NUX_SNODE *c = s->node0;
    // Walk to the first node as far as the links go: a partly built grid
    // is freed whole as well.
    while (c && (c->uprev || c->vprev))
        c = c->uprev ? c->uprev : c->vprev;
    if (c) {
        // Freeing at the last node of a run means no later test in this loop reads a pointer
        // already given back. The bottom row reaches the u knots and the left column the v knots,
        // and both go before the nodes that lead to them.
        for (NUX_SNODE *nd = c; nd; nd = nd->unext)
            if (nd->u && (!nd->unext || nd->unext->u != nd->u))
                nux_dal_dbl(&nd->u, 1);
        for (NUX_SNODE *nd = c; nd; nd = nd->vnext)
            if (nd->v && (!nd->vnext || nd->vnext->v != nd->v))
                nux_dal_dbl(&nd->v, 1);
        // Taken from the current dim, ratu and ratv. Changing any of them without replacing the
        // point blocks would give the blocks back under the wrong size.
        const int k = point_doubles(s) > 0 ? point_doubles(s) : 0;
        // Last node first: the pools hand blocks out last in first out, so
        // the next grid built gets these blocks in the order this one took
        // them, and a grid taken in address order stays in address order.
        // Rows are found from the left column, so rows of unequal length
        // go whole as well. Blocks go back in batches, points first.
        constexpr int batch = 64;
        // A node adds at most one point, so npts cannot pass nn and the test for a full node array
        // covers both.
        void *nodes[batch], *pts[batch];
        int nn = 0, npts = 0;
        auto flush = [&] {
            nux_dal_mem_n(pts, npts, k * static_cast<int>(sizeof(double)));
            nux_dal_mem_n(nodes, nn, static_cast<int>(sizeof(NUX_SNODE)));
            nn = npts = 0;
        };
        NUX_SNODE *row = c;
        while (row->vnext)
            row = row->vnext;
        while (row) {
            // Read before the row is walked, because a flush may give back the row's first node.
            NUX_SNODE *down = row->vprev;
            NUX_SNODE *nd = row;
            // Runs to the right end first; the release then goes leftwards through uprev until it
            // is back at the row's first node.
            for (; nd->unext; nd = nd->unext)
                nux_prefetch_walk(nd, nd->unext);
            for (;;) {
                // The left neighbour is fetched before nd joins the batch, since the flush below
                // may release nd.
                NUX_SNODE *nx = nd == row ? nullptr : nd->uprev;
                if (nd->Pw)
                    pts[npts++] = nd->Pw;
                nodes[nn++] = nd;
                if (nn == batch)
                    flush();
                if (!nx)
                    break;
                nd = nx;
            }
            row = down;
        }
        // The last, partly filled batch: a grid of 100 nodes flushes once at 64 and leaves 36 for
        // this call.
        flush();
    }
    // Cleared even for an empty grid, so a second call finds nothing to free.
    s->node0 = s->noden = s->node = nullptr;
}

} // namespace

namespace {

NUX_SURFACE *as_srf(void *obj) { return static_cast<NUX_SURFACE *>(obj); }

/* ---------------------------------------------------------------- check */

/* Walks a row (u) or column (v) of count nodes from first; the checks of
 * the bottom row and of the left column. */
struct Edge {
    bool short_run = false; /* ended before count nodes */
    bool too_long = false;  /* the count-th node has a successor */
};

int run_checks(NUX_SURFACE *s, bool verbose, int indent)
{
    // A true return from ck.fail ends the run with the first failure. Otherwise the checks go on
    // and ck.done gives the result, so each later block must cope with the damage found by earlier
    // ones.
    nuxsp::Checker ck{s, verbose, indent};
    if (ck.bad_class_rec(NUX_SURFACE_ID, NUX_POB2_ID, "NUX_SURFACE"))
        return ck.first;
    if ((s->stype == NUX_POWER || s->stype == NUX_POWER01) && ck.fail(54))
        return ck.first;
    if (!s->node0 && ck.fail(2))
        return ck.first;
    if (!s->noden && ck.fail(3))
        return ck.first;
    const struct {
        bool bad;
        int k;
    } fields[] = {
        {s->dim < 1, 4},
        {s->mu < 1, 5},
        {s->mv < 1, 6},
        {s->nu < 1, 7},
        {s->nv < 1, 8},
        {s->ratu < -1 || s->ratu > 1, 9},
        {s->ratv < -1 || s->ratv > 1, 10},
        {s->formu < 0 || s->formu > 2, 11},
        {s->formv < 0 || s->formv > 2, 12},
        {s->stype < 0 || s->stype > 255, 13},
        {s->poleu < 0 || s->poleu > 3, 14},
        {s->polev < 0 || s->polev > 3, 15},
    };
    // Rules 4 to 8 cover dim, the degrees and the span counts. If one fails, the size of the grid
    // is unknown and the walks below have no bounds, while a bad rat, form or pole value does not
    // stop them.
    bool counts_ok = true;
    for (const auto &f : fields)
        if (f.bad) {
            if (f.k <= 8)
                counts_ok = false;
            if (ck.fail(f.k))
                return ck.first;
        }
    if (!s->node0 || !s->noden || !counts_ok)
        return ck.done();
    const int mu = s->mu, mv = s->mv, nu = s->nu, nv = s->nv;
    // The full grid with its knot-only columns: nu = 2 and mu = 3 give 7 columns, of which the
    // last nu + mu = 5 carry points.
    const int cols = nu + 2 * mu - 1, rows = nv + 2 * mv - 1;

    /* 58 needs the corner, so the search starts from the first node reached
     * by walking left and down as far as the links go (bounded). */
    if (s->node) {
        NUX_SNODE *c = s->node0;
        for (int i = 0; i < mu - 1 && c && c->uprev; ++i)
            c = c->uprev;
        for (int j = 0; j < mv - 1 && c && c->vprev; ++j)
            c = c->vprev;
        bool found = false;
        NUX_SNODE *row = c;
        // The limits on j and i end the search even when damaged links form a loop.
        for (int j = 0; row && j <= rows && !found; ++j, row = row->vnext) {
            NUX_SNODE *nd = row;
            for (int i = 0; nd && i <= cols; ++i, nd = nd->unext)
                if (nd == s->node) {
                    found = true;
                    break;
                }
        }
        if (!found && ck.fail(58))
            return ck.first;
    }

    /* Failures of the grid's links and of its knots; check_print keeps
     * going after them, but the point and G1 tests walk and evaluate the
     * grid and need both sound. */
    bool links_ok = true, knots_ok = true;
    // Sorts each failure as one of knots or of links. The coincidence test for 51 needs sound
    // links, and the G1 test needs both.
    auto gfail = [&](int k) {
        const bool knot = (k >= 21 && k <= 23) || (k >= 25 && k <= 26) || (k >= 29 && k <= 33) ||
                          (k >= 35 && k <= 36) || (k >= 39 && k <= 42);
        (knot ? knots_ok : links_ok) = false;
        return ck.fail(k);
    };

    /* 16 to 20: the nodes left of and below node0, and the corner. */
    NUX_SNODE *l = s->node0;
    int nl = 0;
    while (nl < mu - 1 && l->uprev) {
        l = l->uprev;
        ++nl;
    }
    if (nl < mu - 1 && gfail(16))
        return ck.first;
    if (nl == mu - 1 && l->uprev && gfail(17))
        return ck.first;
    NUX_SNODE *b = s->node0;
    int nb = 0;
    while (nb < mv - 1 && b->vprev) {
        b = b->vprev;
        ++nb;
    }
    if (nb < mv - 1 && gfail(18))
        return ck.first;
    if (nb == mv - 1 && b->vprev && gfail(19))
        return ck.first;
    // The corner is reached once down then left, and once left then down. Two different nodes mean
    // the part below and left of node0 is not a proper array.
    NUX_SNODE *C = (nb == mv - 1) ? left_of(b, mu - 1) : nullptr;
    NUX_SNODE *C2 = (nl == mu - 1) ? below(l, mv - 1) : nullptr;
    if ((!C || C->uprev || C->vprev) && gfail(20))
        return ck.first;
    if (C != C2 && gfail(20))
        return ck.first;
    if (!C)
        return ck.done(); /* nothing further can be walked */

    /* 21 to 23 */
    bool uknots = true, vknots = true;
    // The flags keep the test of the end values from reading a knot that is missing.
    if (!s->node0->u) {
        uknots = false;
        if (gfail(21))
            return ck.first;
    }
    if (!s->noden->u) {
        uknots = false;
        if (gfail(22))
            return ck.first;
    }
    // Written as a negated comparison so that a NaN knot fails too.
    if (uknots && !(*s->noden->u > *s->node0->u) && gfail(23))
        return ck.first;

    /* The bottom row: 24, 25, 26, 43 per node, then 27, 28, then 29, 30. */
    {
        NUX_SNODE *nd = C, *before = nullptr;
        int k = 0;
        for (; nd && k < cols; ++k, before = nd, nd = nd->unext) {
            const bool last = k == cols - 1;
            if (!last && nd->vprev && gfail(24))
                return ck.first;
            if (!nd->u && gfail(25))
                return ck.first;
            if (!last && nd->v != C->v && gfail(26))
                return ck.first;
            if (k > 0 && !last && nd->uprev != before && gfail(43))
                return ck.first;
        }
        if (k < cols && gfail(27))
            return ck.first;
        if (k == cols && before && before->unext && gfail(28))
            return ck.first;
        // Multiplicity is the number of neighbours sharing one double. Testing for exactly mu + 1
        // reports a long run once: for degree 3 the fourth node fails and a fifth adds nothing.
        int run = 1;
        NUX_SNODE *p = C;
        for (int i = 1; i < cols && p && p->unext; ++i, p = p->unext) {
            NUX_SNODE *q = p->unext;
            if (!p->u || !q->u)
                continue;
            if (q->u == p->u) {
                if (++run == mu + 1 && gfail(29))
                    return ck.first;
            } else {
                run = 1;
                // Separate doubles must differ by more than the knot tolerance. Equal or falling
                // values are caught here as well, since a true multiple knot has to share its
                // double.
                if (!(*q->u - *p->u > NUX_tol_knot) && gfail(30))
                    return ck.first;
            }
        }
    }

    /* 31 to 33 */
    if (!s->node0->v) {
        vknots = false;
        if (gfail(31))
            return ck.first;
    }
    if (!s->noden->v) {
        vknots = false;
        if (gfail(32))
            return ck.first;
    }
    if (vknots && !(*s->noden->v > *s->node0->v) && gfail(33))
        return ck.first;

    /* The left column: 34, 35, 36, 45 per node, then 37, 38, then 39, 40. */
    {
        NUX_SNODE *nd = C, *before = nullptr;
        int k = 0;
        for (; nd && k < rows; ++k, before = nd, nd = nd->vnext) {
            const bool last = k == rows - 1;
            if (!last && nd->uprev && gfail(34))
                return ck.first;
            if (!last && !nd->u && gfail(35))
                return ck.first;
            if (!last && nd->u != C->u && gfail(36))
                return ck.first;
            if (k > 0 && nd->vprev != before && gfail(45))
                return ck.first;
        }
        if (k < rows && gfail(37))
            return ck.first;
        if (k == rows && before && before->vnext && gfail(38))
            return ck.first;
        int run = 1;
        NUX_SNODE *p = C;
        for (int j = 1; j < rows && p && p->vnext; ++j, p = p->vnext) {
            NUX_SNODE *q = p->vnext;
            if (!p->v || !q->v)
                continue;
            if (q->v == p->v) {
                if (++run == mv + 1 && gfail(39))
                    return ck.first;
            } else {
                run = 1;
                if (!(*q->v - *p->v > NUX_tol_knot) && gfail(40))
                    return ck.first;
            }
        }
    }

    /* The rows above the bottom one, lowest first, walked in step with the
     * row below: 41, 42, 44, 45 per interior node, then 46 or 47. */
    {
        // Comparing each node with its left and lower neighbours carries the bottom row's u knots
        // and the left column's v knots over the whole grid, so these two are the ones tested in
        // full.
        NUX_SNODE *lower = C;
        NUX_SNODE *first = C->vnext;
        for (int r = 1; r < rows && first && lower; ++r, lower = first, first = first->vnext) {
            NUX_SNODE *nd = first->unext, *left = first, *down = lower->unext;
            int i = 1;
            for (; nd && down && i < cols; ++i, left = nd, nd = nd->unext, down = down->unext) {
                if (nd->u != down->u && gfail(41))
                    return ck.first;
                if (nd->v != left->v && gfail(42))
                    return ck.first;
                if ((nd->uprev != left || left->unext != nd) && gfail(44))
                    return ck.first;
                if ((nd->vprev != down || down->vnext != nd) && gfail(45))
                    return ck.first;
            }
            // Both walks should run out together; one that ends early means this row and the one
            // below it differ in length.
            if (nd && !down && gfail(46))
                return ck.first;
            if (!nd && down && gfail(47))
                return ck.first;
        }
    }
    /* 48: the top row. */
    NUX_SNODE *top = below(C, -(rows - 1));
    for (int i = 0; top && i < cols; ++i, top = top->unext)
        if (top->vnext) {
            // One node is enough; leaving the loop avoids a report per column.
            if (gfail(48))
                return ck.first;
            break;
        }

    /* 49, 56, 57: control points where they belong and nowhere else. */
    {
        bool missing = false, left_pw = false, low_pw = false;
        NUX_SNODE *row = C;
        for (int j = 0; row && j < rows; ++j, row = row->vnext) {
            NUX_SNODE *nd = row;
            for (int i = 0; nd && i < cols; ++i, nd = nd->unext) {
                // The region from node0 on. Inside it a point is required, and outside it none is
                // allowed.
                const bool own = i >= mu - 1 && j >= mv - 1;
                if (own && !nd->Pw)
                    missing = true;
                if (!own && nd->Pw) {
                    // A node left of and below node0 breaks both rules.
                    if (i < mu - 1)
                        left_pw = true;
                    if (j < mv - 1)
                        low_pw = true;
                }
            }
        }
        // A missing point counts as a link failure on purpose: it switches off the coincidence and
        // G1 tests, which read the points. Stray points outside the region do not, so 56 and 57 go
        // directly to ck.fail.
        if (missing && gfail(49))
            return ck.first;
        if (mu > 1 && left_pw && ck.fail(56))
            return ck.first;
        if (mv > 1 && low_pw && ck.fail(57))
            return ck.first;
    }

    const bool kinks_allowed = nux_o_check_srf_kinks_allowed() != 0;
    /* 50: a side that is not marked singular has coincident points. */
    if (!kinks_allowed || verbose) {
        for (int k = 0; k < 4; ++k)
            if (nux_q_srf_sing_e(s, k) && ck.fail(50))
                return ck.first;
    }
    /* 51: coincident interior control points. */
    if (links_ok) {
        // Interior points have i from 1 to nci - 2 and j from 1 to ncj - 2; for nu = 2 and mu = 3
        // these are columns 1 to 3 of 5.
        const int nci = nu + mu, ncj = nv + mv;
        bool bad = false;
        NUX_SNODE *row = s->node0->vnext;
        for (int j = 1; row && j <= ncj - 2 && !bad; ++j, row = row->vnext) {
            NUX_SNODE *nd = row->unext;
            for (int i = 1; nd && i <= nci - 2 && !bad; ++i, nd = nd->unext) {
                // Each interior point is compared with its left and lower neighbour, which covers
                // the pairs with the first row and column. The last interior row and column also
                // look up and right, so the pairs with the far sides are covered too. Weights are
                // not compared.
                if (nux_q_V_equal(nd->Pw, nd->uprev->Pw, s->dim) ||
                    nux_q_V_equal(nd->Pw, nd->vprev->Pw, s->dim))
                    bad = true;
                else if (j == ncj - 2 && nd->vnext && nux_q_V_equal(nd->Pw, nd->vnext->Pw, s->dim))
                    bad = true;
                else if (i == nci - 2 && nd->unext && nux_q_V_equal(nd->Pw, nd->unext->Pw, s->dim))
                    bad = true;
            }
        }
        if (bad && ck.fail(51))
            return ck.first;
    }
    /* 53 or 52 */
    if (s->stype == NUX_C2_CUBIC) {
        if ((mu != 3 || mv != 3) && ck.fail(53))
            return ck.first;
    } else if (s->stype >= NUX_POWER && s->stype <= NUX_BEZIER01) {
        const int keep = s->stype;
        // nux_q_biBez answers from stype alone for some of these types. Clearing it for the call
        // forces the test of the knots, and the old value must be put back before any return.
        s->stype = 0;
        const int bez = nux_q_biBez(s);
        s->stype = keep;
        if (!bez && ck.fail(52))
            return ck.first;
    }
    /* 55 */
    if ((!kinks_allowed || verbose) && links_ok && knots_ok) {
        // The G1 test evaluates; the check leaves the cursor where it was.
        NUX_SNODE *cursor = s->node;
        const int g1 = nux_q_G1(s);
        s->node = cursor;
        if (!g1 && ck.fail(55))
            return ck.first;
    }
    return ck.done();
}

int srf_check(void *obj) { return run_checks(as_srf(obj), false, 0); }

int srf_check_print(void *obj, int indent) { return run_checks(as_srf(obj), true, indent); }

/* -------------------------------------------------------------- compare */

nux_mmbox *srf_box(void *obj);

int srf_compare(void *pa, void *pb)
{
    NUX_SURFACE *a = as_srf(pa), *b = as_srf(pb);
    // Comparing can write to both surfaces: a missing or stale box is built here, before any field
    // is looked at.
    srf_box(a);
    srf_box(b);
    // Two surfaces without a grid are equal, whatever their other fields hold.
    if (!a->node0 && !b->node0)
        return 0;
    if (!a->node0 || !b->node0)
        return 1;
    const int fa[] = {a->dim, a->stype, a->mu, a->mv, a->nu, a->nv, a->ratu, a->ratv, a->formu, a->formv, a->poleu, a->polev};
    const int fb[] = {b->dim, b->stype, b->mu, b->mv, b->nu, b->nv, b->ratu, b->ratv, b->formu, b->formv, b->poleu, b->polev};
    // The index maps to the message: dim is entry 0 and answers 2, polev is entry 11 and answers
    // 13.
    for (int k = 0; k < 12; ++k)
        if (fa[k] != fb[k])
            return k + 2;
    NUX_SNODE *ra = corner(a), *rb = corner(b);
    if (!ra || !rb)
        return 1;
    // The rat fields were found equal above, so the count taken from a holds for b as well.
    const int k = point_doubles(a);
    for (; ra && rb; ra = ra->vnext, rb = rb->vnext) {
        NUX_SNODE *x = ra, *y = rb;
        for (; x && y; x = x->unext, y = y->unext) {
            // Nodes without points are normal left of and below node0; what matters is that both
            // grids lack them in the same places.
            if ((!x->Pw) != (!y->Pw))
                return 18;
            if (x->Pw && !nux_q_V_equal(x->Pw, y->Pw, k))
                return 18;
            // Knot values are compared exactly, without a tolerance. Points come first at each
            // node, so a node that differs in both answers 18.
            if (!x->u || !y->u || *x->u != *y->u)
                return 19;
            if (!x->v || !y->v || *x->v != *y->v)
                return 20;
        }
        if (x || y)
            return 16;
    }
    // One column of rows outlasting the other means different row counts.
    return (ra || rb) ? 17 : 0;
}

/* --------------------------------------------------- create, copy, delete */

void *srf_create(int id)
{
    NUX_SURFACE *s = static_cast<NUX_SURFACE *>(nux_al_mem(static_cast<int>(sizeof(NUX_SURFACE))));
    // Zeroed fields mean no grid, no box and no cursor, which lets srf_delete take a surface that
    // was not filled.
    std::memset(s, 0, sizeof(NUX_SURFACE));
    s->id = id;
    return s;
}

void *srf_copy(void *obj) { return nux_srf_copy(as_srf(obj), nullptr); }

int srf_delete(void **obj)
{
    NUX_SURFACE *s = as_srf(*obj);
    // The box and the grid are sized from dim and the rat fields, so both have to go before the
    // surface itself.
    if (s->box)
        nux_db_mmbox(&s->box, s->dim);
    nux_sub_str_clr(&s->sub_str);
    free_grid(s);
    nux_dal_mem(obj, static_cast<int>(sizeof(NUX_SURFACE)));
    return 0;
}

/* ---------------------------------------------------------------- print */

const char *stype_name(int t)
{
    switch (t) {
    case 0: return "nothing special";
    case 1: return "PLANE";
    case 2: return "CYLINDER";
    case 3: return "CONE";
    case 4: return "SPHERE";
    case 5: return "TORUS";
    case 6: return "SRF_REV";
    case 7: return "SRF_TAB_CYL";
    case 8: return "SRF_RULED";
    case 9: return "SRF_GEN_QUAD";
    case 10: return "SRF_C2_CUBIC";
    case 21: return "PLNQUAD";
    case 30: return "TRISRF";
    case 101: return "POWER";
    case 102: return "POWER01";
    case 103: return "BEZIER";
    case 104: return "BEZIER01";
    case 105: return "POWER_STD";
    default: return "?UNKNOWN?";
    }
}

void print_choice(const char *head, int value, int lo, const char *const *texts, int n)
{
    nux_prstrf(head, value);
    // Shifts the value so that lo is entry 0: ratu = -1 picks the first text and 1 the third. The
    // head opens a bracket that the chosen text closes.
    const int k = value - lo;
    nux_prstr(k >= 0 && k < n ? texts[k] : "Illegal value)\n");
}

/* The runs of shared knot doubles along count nodes from first (u along a
 * row, v up a column), five to a line. */
int print_runs(NUX_SNODE *first, int count, bool along_u)
{
    NUX_SNODE *nd = first;
    int printed = 0, seen = 0;
    while (seen < count) {
        if (!nd)
            return -1;
        double *x = along_u ? nd->u : nd->v;
        if (!x)
            return -1;
        int mult = 0;
        // Groups by shared double, so equal values in separate doubles print as separate runs. The
        // count stops the last run at the expected number of nodes.
        while (nd && seen < count && (along_u ? nd->u : nd->v) == x) {
            ++mult;
            ++seen;
            nd = along_u ? nd->unext : nd->vnext;
        }
        // The separator goes before a run, not after it, so the list does not end in blanks; the
        // sixth run starts the second line.
        if (printed > 0)
            nux_prstr(printed % 5 == 0 ? "\n" : "   ");
        nux_prstrf("(%d) %g", mult, *x);
        ++printed;
    }
    nux_prstr("\n");
    return 0;
}

int srf_print(void *obj, int level)
{
    NUX_SURFACE *s = as_srf(obj);
    // Level 0 prints nothing, 1 the header fields, 2 adds the box and the knots, and higher levels
    // add the control points.
    if (level == 0)
        return 0;
    static const char *const rat_texts[] = {"homogeneous rational)\n", "not rational)\n", "non-homogeneous rational)\n"};
    static const char *const form_texts[] = {"open)\n", "closed)\n", "closed with periodic control data)\n"};
    static const char *const poleu_texts[] = {"umin and umax edges nonsingular)\n", "umin edge singular)\n",
                                              "umax edge singular)\n", "umin and umax edges singular)\n"};
    static const char *const polev_texts[] = {"vmin and vmax edges nonsingular)\n", "vmin edge singular)\n",
                                              "vmax edge singular)\n", "vmin and vmax edges singular)\n"};
    nux_prstrf("dimension: %d\n", s->dim);
    nux_prstrf("u degree %d  u spans %d\n", s->mu, s->nu);
    nux_prstrf("v degree %d  v spans %d\n", s->mv, s->nv);
    print_choice("->ratu  %d  (", s->ratu, -1, rat_texts, 3);
    print_choice("->ratv  %d  (", s->ratv, -1, rat_texts, 3);
    nux_prstrf("surface type: %d (%s)\n", s->stype, stype_name(s->stype));
    print_choice("->formu %d  (", s->formu, 0, form_texts, 3);
    print_choice("->formv %d  (", s->formv, 0, form_texts, 3);
    print_choice("->poleu %d  (", s->poleu, 0, poleu_texts, 4);
    print_choice("->polev %d  (", s->polev, 0, polev_texts, 4);
    if (level == 1)
        return 0;
    if (s->box)
        nux_box_print(s->box, s->dim);
    // The header above prints even for a damaged surface; from here on the grid has to be
    // walkable.
    NUX_SNODE *c = corner(s);
    if (!c || s->mu < 1 || s->mv < 1 || s->nu < 1 || s->nv < 1) {
        nux_prstr("This surface data structure contains errors.\n");
        return -1;
    }
    nux_prstr("u knot vector (multiplicity) value\n");
    if (print_runs(c, s->nu + 2 * s->mu - 1, true) != 0) {
        nux_prstr("Not enough u knots\n");
        return -1;
    }
    nux_prstr("v knot vector (multiplicity) value\n");
    if (print_runs(c, s->nv + 2 * s->mv - 1, false) != 0) {
        nux_prstr("Not enough v knots\n");
        return -1;
    }
    if (level == 2)
        return 0;
    nux_prstr("\nControl points\n\n");
    const int ncu = s->nu + s->mu, ncv = s->nv + s->mv, k = point_doubles(s);
    // Starts with the highest v row so that v grows up the page, as in a drawing of the grid.
    for (int j = ncv - 1; j >= 0; --j) {
        NUX_SNODE *row = below(s->node0, -j);
        if (!row) {
            nux_prstr("This surface data structure contains errors.\n");
            return -1;
        }
        NUX_SNODE *nd = row;
        // The labels come from the counts, so they are complete even when the row ends early and
        // the values below them stop.
        for (int i = 0; i < ncu; ++i, nd = nd ? nd->unext : nullptr)
            nux_prstrf("(%3d,%3d )  ", i, j);
        nux_prstr("\n");
        // One output line per coordinate, and a last one for the weight if there is one.
        for (int c2 = 0; c2 < k; ++c2) {
            nd = row;
            for (int i = 0; i < ncu && nd; ++i, nd = nd->unext)
                if (nd->Pw)
                    nux_prstrf("%10g  ", nd->Pw[c2]);
            nux_prstr("\n");
        }
        nux_prstr("\n");
    }
    return 0;
}

/* --------------------------------------------------------- stored form */

/* The runs of shared knot doubles of count nodes from first; false for a
 * run longer than m, a missing knot or a short row. */
bool collect_runs(NUX_SNODE *first, int count, int m, bool along_u, Runs &out)
{
    NUX_SNODE *nd = first;
    int seen = 0;
    while (seen < count) {
        if (!nd)
            return false;
        double *x = along_u ? nd->u : nd->v;
        if (!x)
            return false;
        int mult = 0;
        // Compares pointers, so a run here is exactly the group of nodes that build_grid will give
        // one double again.
        while (nd && seen < count && (along_u ? nd->u : nd->v) == x) {
            ++mult;
            ++seen;
            nd = along_u ? nd->unext : nd->vnext;
        }
        // The test follows the whole run, and runs collected before a failure stay in out; callers
        // drop them.
        if (mult > m)
            return false;
        out.push(mult, *x);
    }
    return true;
}

int srf_write(void *obj, void *stream)
{
    NUX_SURFACE *s = as_srf(obj);
    // mv and nv are refused with mu and nu: a grid without them cannot be
    // walked, and the reader would refuse what was written.
    if (s->dim < 1 || s->mu < 1 || s->nu < 1 || s->mv < 1 || s->nv < 1 || s->formu < -1 || s->formu > 2 ||
        s->formv < -1 || s->formv > 2 || s->ratu < -1 || s->ratu > 1 || s->ratv < -1 || s->ratv > 1 ||
        s->poleu < 0 || s->poleu > 3 || s->polev < 0 || s->polev > 3 || !s->node0 || !s->noden)
        return -1;
    // Both runs are collected before the first write, so a surface with bad knots leaves the
    // stream untouched. A missing point is found later, after part of the record has gone out.
    Runs ur, vr;
    NUX_SNODE *ul = left_of(s->node0, s->mu - 1);
    NUX_SNODE *vl = below(s->node0, s->mv - 1);
    if (!ul || !vl || !collect_runs(ul, s->nu + 2 * s->mu - 1, s->mu, true, ur) ||
        !collect_runs(vl, s->nv + 2 * s->mv - 1, s->mv, false, vr))
        return -1;
    // The order must stay in step with h[0] to h[11] in srf_read.
    const int head[12] = {s->dim, s->formu, s->formv, s->stype, s->mu, s->mv,
                          s->nu, s->nv, s->ratu, s->ratv, s->poleu, s->polev};
    if (nux_fwrite_ints(head, 12, stream) != 12)
        return -1;
    // Stored as pairs of multiplicity and value, all of u before all of v. The number of pairs is
    // not written; the reader stops when the multiplicities reach the expected total.
    for (const Runs *r : {&ur, &vr})
        for (int g = 0; g < r->count; ++g)
            if (nux_fwrite_ints(&r->mult[g], 1, stream) != 1 || nux_fwrite_doubles(&r->value[g], 1, stream) != 1)
                return -1;
    const int k = point_doubles(s);
    // Points go out from node0, nu + mu to a row and lowest row first, the order in which srf_read
    // fills them in.
    NUX_SNODE *row = s->node0;
    for (int j = 0; j < s->nv + s->mv; ++j, row = row->vnext) {
        if (!row)
            return -1;
        NUX_SNODE *nd = row;
        for (int i = 0; i < s->nu + s->mu; ++i, nd = nd->unext) {
            if (!nd || !nd->Pw || nux_fwrite_doubles(nd->Pw, k, stream) != k)
                return -1;
        }
    }
    return nux_box_write(s->box, s->dim, stream);
}

/* Reads the knot pairs of one direction: multiplicities 1..m adding up to
 * exactly count. */
bool read_runs(void *stream, int m, int count, Runs &out)
{
    // With m = 3 and count = 6 the pairs (3, 0) and (3, 1) end the loop. The loop finishes because
    // a multiplicity is at least 1.
    for (int total = 0; total < count;) {
        int mult = 0;
        double value = 0.0;
        if (!nux_fread_int_range(&mult, 1, m, stream) || nux_fread_doubles(&value, 1, stream) != 1)
            return false;
        // A run may not pass the end: after 3 and 2 of 6 just 1 is left, so another 2 is refused.
        // build_grid depends on the exact total.
        if (mult > count - total)
            return false;
        out.push(mult, value);
        total += mult;
    }
    return true;
}

int srf_read(void *stream, void *obj)
{
    // The surface must come without a grid, since build_grid overwrites node0 without freeing.
    // Nothing is stored in it until header, knots and points have all been read.
    NUX_SURFACE *s = as_srf(obj);
    // Every header field but stype is held to a range here, before it sizes anything.
    int h[12];
    if (!nux_fread_int_range(&h[0], 1, NUX_READ_MAX_DIM, stream) || !nux_fread_int_range(&h[1], 0, 2, stream) ||
        !nux_fread_int_range(&h[2], 0, 2, stream) || nux_fread_ints(&h[3], 1, stream) != 1 ||
        !nux_fread_int_range(&h[4], 1, NUX_READ_MAX_DEGREE, stream) ||
        !nux_fread_int_range(&h[5], 1, NUX_READ_MAX_DEGREE, stream) ||
        !nux_fread_int_range(&h[6], 1, NUX_READ_MAX_SPANS, stream) ||
        !nux_fread_int_range(&h[7], 1, NUX_READ_MAX_SPANS, stream) || !nux_fread_int_range(&h[8], -1, 1, stream) ||
        !nux_fread_int_range(&h[9], -1, 1, stream) || !nux_fread_int_range(&h[10], 0, 3, stream) ||
        !nux_fread_int_range(&h[11], 0, 3, stream))
        return -1;
    const int dim = h[0], mu = h[4], mv = h[5], nu = h[6], nv = h[7];
    // The rule of point_doubles, repeated because the fields are not in the surface yet.
    const int k = dim + ((h[8] != 0 || h[9] != 0) ? 1 : 0);
    Runs ur, vr;
    if (!read_runs(stream, mu, nu + 2 * mu - 1, ur) || !read_runs(stream, mv, nv + 2 * mv - 1, vr))
        return -1;
    // The control points are read into a buffer that grows with what the
    // stream actually delivers, before the grid is built: a few bytes of
    // header cannot ask for a grid of millions of nodes.
    int npts = 0, ndbl = 0;
    // Both products are checked for overflow: degree 3 with one span each way gives 4 * 4 = 16
    // points, and 64 doubles with weights.
    if (!nux_mul_ok(nu + mu, nv + mv, &npts) || !nux_mul_ok(npts, k, &ndbl))
        return -1;
    Doubles pts;
    for (int i = 0; i < npts; ++i) {
        double *p = pts.grow(k);
        if (nux_fread_doubles(p, k, stream) != k)
            return -1;
    }
    // The counts and degrees must be set before build_grid, which finds node0 and noden from them.
    s->dim = dim;
    s->formu = h[1];
    s->formv = h[2];
    s->stype = h[3];
    s->mu = mu;
    s->mv = mv;
    s->nu = nu;
    s->nv = nv;
    s->ratu = h[8];
    s->ratv = h[9];
    s->poleu = h[10];
    s->polev = h[11];
    build_grid(s, ur, vr);
    const double *src = pts.data;
    NUX_SNODE *row = s->node0;
    // Starting at node0's column, a row has exactly nu + mu nodes left, so src moves on by one
    // full row of the buffer and ends with it.
    for (int j = 0; j < nv + mv; ++j, row = row->vnext)
        for (NUX_SNODE *nd = row; nd; nd = nd->unext, src += k) {
            nd->Pw = nux_al_dbl(k);
            std::memcpy(nd->Pw, src, sizeof(double) * static_cast<size_t>(k));
        }
    // If the box fails to read, the surface already owns its grid, and deleting it frees that as
    // usual.
    return nuxsp::read_box(stream, dim, &s->box);
}

/* ------------------------------------------------------------ listing */

void *srf_null(void *) { return nullptr; }
// Like srf_null and srf_count, an empty answer for a list slot: a surface has no members to index.
void *srf_index(void *, int) { return nullptr; }
int srf_count(void *) { return 0; }

int srf_size(void *obj)
{
    NUX_SURFACE *s = as_srf(obj);
    int size = static_cast<int>(sizeof(NUX_SURFACE));
    const int k = point_doubles(s);
    // A grid whose corner cannot be reached adds nothing, which leaves the surface record and its
    // box.
    NUX_SNODE *c = corner(s);
    const int dbl = static_cast<int>(sizeof(double));
    for (NUX_SNODE *row = c; row; row = row->vnext)
        for (NUX_SNODE *nd = row; nd; nd = nd->unext) {
            size += static_cast<int>(sizeof(NUX_SNODE));
            if (nd->uprev && nd->u && nd->uprev->u != nd->u)
                size += dbl;
            if (nd->vprev && nd->v && nd->vprev->v != nd->v)
                size += dbl;
            if (nd->Pw)
                size += dbl * k;
        }
    return size + nux_box_size(s->box, s->dim);
}

int srf_display(void *obj) { return nux_display_srf(as_srf(obj)); }

/* ---------------------------------------------------------------- boxes */

nux_mmbox *srf_box(void *obj)
{
    NUX_SURFACE *s = as_srf(obj);
    // Without a dimension there is no box to size, so callers must expect null.
    if (s->dim <= 0)
        return nullptr;
    // The first coordinate alone tells a stale box. Code that changes the points has to call
    // srf_boxdel or move the box along, or this returns the old extent.
    if (!s->box || s->box->max[0] < s->box->min[0])
        nux_set_box_srf(s);
    return s->box;
}

int srf_boxdel(void *obj)
{
    NUX_SURFACE *s = as_srf(obj);
    if (s->box) {
        // Keeps the memory and just marks the box, so the next srf_box refills it in place.
        s->box->min[0] = 1.0;
        s->box->max[0] = -1.0;
    }
    return 0;
}

int srf_box_get(void *obj, double *mn, double *mx)
{
    NUX_SURFACE *s = as_srf(obj);
    // Goes through srf_box and may therefore compute the box. Either output may be null if it is
    // not wanted.
    nux_mmbox *b = srf_box(s);
    if (!b)
        return -1;
    const size_t n = sizeof(double) * static_cast<size_t>(s->dim);
    if (mn)
        std::memcpy(mn, b->min, n);
    if (mx)
        std::memcpy(mx, b->max, n);
    return 0;
}

int srf_box_set(void *obj, const double *mn, const double *mx)
{
    NUX_SURFACE *s = as_srf(obj);
    if (s->dim <= 0)
        return -1;
    // A new box is allocated on first use. Giving just one of the two bounds leaves the other as
    // it stands, so after srf_boxdel both should be given.
    if (!s->box)
        s->box = nux_bld_mmbox(s->dim);
    const size_t n = sizeof(double) * static_cast<size_t>(s->dim);
    if (mn)
        std::memcpy(s->box->min, mn, n);
    if (mx)
        std::memcpy(s->box->max, mx, n);
    return 0;
}

int srf_dim(void *obj) { return as_srf(obj)->dim; }

/* --------------------------------------------------------- affine maps */

bool premultiplied(const NUX_SURFACE *s) { return s->ratu < 0 || s->ratv < 0; }

/* Applies f to every control point (rows from node0, nu+mu points each);
 * -1 for a degenerate surface, a short grid or a missing point (the points
 * before it are already moved). */
template <class F> int each_point(NUX_SURFACE *s, F f)
{
    // Stops a surface with no spans or degrees before its grid is walked.
    if (s->dim <= 0 || s->mu + s->nu <= 1 || s->mv + s->nv <= 1)
        return -1;
    NUX_SNODE *row = s->node0;
    for (int j = 0; j < s->nv + s->mv; ++j, row = row->vnext) {
        if (!row)
            return -1;
        NUX_SNODE *nd = row;
        for (int i = 0; i < s->nu + s->mu; ++i, nd = nd->unext) {
            if (!nd || !nd->Pw)
                return -1;
            f(nd->Pw);
        }
    }
    return 0;
}

int srf_mirror(void *obj, const double *Q, const double *N)
{
    NUX_SURFACE *s = as_srf(obj);
    const int d = s->dim;
    const bool hom = premultiplied(s);
    nux_sub_str_clr(&s->sub_str);
    // The stored point is w * p in homogeneous form, so the distance to the plane has to be scaled
    // by w as well; Q . N is the same for all points and is worked out once.
    const double qn = hom ? nux_v_dot(Q, N, d) : 0.0;
    const int r = each_point(s, [&](double *P) {
        const double dd = hom ? qn * P[d] - nux_v_dot(P, N, d) : nux_v_difdot(Q, P, N, d);
        // A reflection for a unit normal: with Q at the origin, N = (0, 0, 1) and z = 2, dd is -2
        // and z becomes -2. Stored with weight 2, z = 4 gives dd = -4 and -4, again -2 after
        // division.
        for (int i = 0; i < d; ++i)
            P[i] += 2.0 * dd * N[i];
    });
    // Done even when each_point failed, because points before the gap have already moved.
    srf_boxdel(s);
    return r;
}

int srf_scale(void *obj, const double *Q, double f)
{
    NUX_SURFACE *s = as_srf(obj);
    const int d = s->dim;
    const bool hom = premultiplied(s);
    nux_sub_str_clr(&s->sub_str);
    const int r = each_point(s, [&](double *P) {
        // The centre is multiplied by the weight to match a premultiplied point. Stored 6 with
        // weight 2 is 3; with Q = 1 and f = 2 it becomes 2 * (6 - 2) + 2 = 10, which is 5 again
        // after division.
        const double w = hom ? P[d] : 1.0;
        for (int i = 0; i < d; ++i)
            P[i] = f * (P[i] - w * Q[i]) + w * Q[i];
    });
    // A box scales along with its points, so it is updated instead of being dropped and rebuilt.
    if (s->box && s->dim > 0)
        nux_tr_box_scl(s->box, Q, f, s->dim);
    return r;
}

int srf_translate(void *obj, const double *V)
{
    NUX_SURFACE *s = as_srf(obj);
    const int d = s->dim;
    const bool hom = premultiplied(s);
    nux_sub_str_clr(&s->sub_str);
    const int r = each_point(s, [&](double *P) {
        // Stored 6 with weight 2 is 3; moving by V = 1 adds 2 and gives 8, which is 4. Without the
        // weight the point would move half as far.
        const double w = hom ? P[d] : 1.0;
        for (int i = 0; i < d; ++i)
            P[i] += w * V[i];
    });
    // Shifted with the points, for the same reason as in srf_scale.
    if (s->box && s->dim > 0)
        nux_tr_box_trn(s->box, V, s->dim);
    return r;
}

int srf_transform(void *obj, double **M)
{
    NUX_SURFACE *s = as_srf(obj);
    const int d = s->dim;
    if (d <= 0 || s->mu + s->nu <= 1 || s->mv + s->nv <= 1)
        return -1;
    nux_sub_str_clr(&s->sub_str);
    // M has d + 1 rows and columns, with the translation in column d and the weights in row d. f
    // stands in for the division by the weight when the surface has none.
    double f = 1.0;
    if (s->ratu == 0 && s->ratv == 0) {
        bool projective = false;
        // Any entry in the bottom row makes the new weight depend on the point, which a surface
        // without weights cannot hold.
        for (int i = 0; i < d; ++i)
            if (std::fabs(M[d][i]) > NUX_tol_dist)
                projective = true;
        if (projective) {
            nux_srf_to_rat(s);
        } else {
            // With an affine matrix all points get the same weight M[d][d], so one factor replaces
            // the division: an identity matrix with 2 in this entry halves the surface. Zero is
            // refused before a point moves.
            if (M[d][d] == 0.0)
                return -1;
            f = 1.0 / M[d][d];
        }
    }
    const bool rational = s->ratu != 0 || s->ratv != 0;
    bool back = false;
    if (rational) {
        const int r = s->ratu != 0 ? s->ratu : s->ratv;
        // The matrix acts on premultiplied points, so real coordinates are converted first and
        // back marks that they are to be restored. A surface that was homogeneous already stays
        // so.
        if (r > 0) {
            nux_srf_to_hom(s);
            back = true;
        }
    }
    double fixed[10];
    // d + 1 doubles are needed, so the local array serves up to dimension 9.
    double *X = d + 1 > 10 ? nux_al_dbl(d + 1) : fixed;
    int result;
    if (!rational && d == 3) {
        // The direct path honours the weight entry as the general one does:
        // a 3D surface and a 2D one move alike under the same matrix.
        const bool move = M[0][3] != 0.0 || M[1][3] != 0.0 || M[2][3] != 0.0;
        result = each_point(s, [&](double *P) {
            // The old coordinates are saved because P is overwritten while the later rows still
            // need them.
            for (int i = 0; i < 3; ++i)
                X[i] = P[i];
            for (int i = 0; i < 3; ++i) {
                P[i] = M[i][0] * X[0] + M[i][1] * X[1] + M[i][2] * X[2];
                if (move)
                    P[i] += M[i][3];
                if (f != 1.0)
                    P[i] *= f;
            }
        });
    } else {
        result = each_point(s, [&](double *P) {
            for (int i = 0; i < d; ++i)
                X[i] = P[i];
            // The weight takes part as the last coordinate; without one a 1 is used, which adds
            // column d of M as a plain shift.
            X[d] = rational ? P[d] : 1.0;
            for (int i = 0; i < d; ++i)
                P[i] = nux_v_dot(M[i], X, d + 1);
            if (rational) {
                P[d] = nux_v_dot(M[d], X, d + 1);
                // A weight that is zero or negative cancels the return to real coordinates, which
                // would divide by it. The surface then stays homogeneous and its rat fields say
                // so.
                if (P[d] <= 0.0)
                    back = false;
            } else if (f != 1.0) {
                for (int i = 0; i < d; ++i)
                    P[i] *= f;
            }
        });
    }
    if (X != fixed)
        nux_dal_dbl(&X, d + 1);
    if (back)
        nux_srf_to_real(s);
    // A general matrix can turn the box, so it is marked stale rather than mapped.
    srf_boxdel(s);
    return result;
}

/* ------------------------------------------------------ parametric slots */

int srf_close_point(void *obj, const double *P, double *uv)
{
    int err = 0;
    const int r = nux_cls_pt_srf(as_srf(obj), P, uv, &err);
    // Turns the query's non-zero success into the slot's 0; both the result and the error flag
    // have to agree.
    return (r != 0 && err == 0) ? 0 : -1;
}

int srf_domain(void *obj, double *out)
{
    return domain_of(as_srf(obj), out) ? 0 : -1;
}

/* One bi-Bezier patch: hull test, then the patch query. */
int point_on_patch(NUX_SURFACE *p, const double *P, double tol, double *uv)
{
    // Answers 1 with uv filled, 0 for a point off the patch, or -1 on failure; uv is left alone in
    // the last two cases.
    NUX_CAKE hull;
    if (nux_cake_Bez(p, &hull) != 0)
        return -1;
    double foot[3];
    // The cheap rejection: a point away from the hull skips the patch query and the cache it
    // needs.
    if (!nux_q_pt_on_cake(&hull, P, tol, foot))
        return 0;
    // The patch is borrowed: the cache derives its other forms from it
    // and drops only those.
    NUX_BIPLY *cache = nux_bld_biply();
    // The slot has to match the form of the points, or premultiplied coordinates would be read as
    // real ones.
    if (premultiplied(p))
        cache->Bezh = p;
    else
        cache->Bez = p;
    NUX_PT_ON_SRF_DATA rec;
    int err = 0;
    const int found = nux_pt_on_sply(P, cache, tol, &rec, &err);
    // The patch is unhooked before nux_db_biply, so deleting the cache cannot reach a surface that
    // belongs to the caller.
    if (cache->Bez == p)
        cache->Bez = nullptr;
    if (cache->Bezh == p)
        cache->Bezh = nullptr;
    nux_db_biply(&cache);
    const double res[2] = {rec.uv[0], rec.uv[1]};
    if (err)
        return -1;
    if (found) {
        uv[0] = res[0];
        uv[1] = res[1];
        return 1;
    }
    return 0;
}

/* The box test, then the patch test for a bi-Bezier surface. */
int point_on_boxed(NUX_SURFACE *s, const double *P, double tol, double *uv)
{
    nux_mmbox *b = srf_box(s);
    if (!b)
        return -1;
    // The box test takes the squared tolerance, while the patch test below takes the plain one.
    if (!nux_box_pt_eps2(b, P, tol * tol, s->dim))
        return 0;
    return point_on_patch(s, P, tol, uv);
}

int srf_point_on(void *obj, const double *P, double tol, double *uv)
{
    NUX_SURFACE *s = as_srf(obj);
    nux_mmbox *b = srf_box(s);
    if (!b)
        return -1;
    if (!nux_box_pt_eps2(b, P, tol * tol, s->dim))
        return 0;
    // A surface that is one patch already is queried directly, without cutting anything out.
    if (nux_q_biBez(s))
        return point_on_patch(s, P, tol, uv);
    // The search moves the cursor from span to span, so the caller's position is saved and
    // restored at the end.
    NUX_SNODE *keep = s->node;
    NUX_SURFACE *patch = nullptr;
    int result = 0;
    NUX_SNODE *row = s->node0;
    for (int j = 0; j < s->nv && row && result == 0; ++j, row = row->vnext) {
        // Two neighbours sharing a knot bound a span of no length, which has no patch.
        if (!row->vnext || row->vnext->v == row->v)
            continue;
        NUX_SNODE *nd = row;
        for (int i = 0; i < s->nu && nd && result == 0; ++i, nd = nd->unext) {
            if (!nd->unext || nd->unext->u == nd->u)
                continue;
            // nux_srf_sp_to_Bez takes the bispan at the cursor, so this has to precede the call.
            s->node = nd;
            int err = 0;
            patch = nux_srf_sp_to_Bez(s, patch, &err);
            // An error must leave both loops: break ends the inner one and the -1 fails the
            // condition of the outer one.
            if (!patch || err) {
                result = -1;
                break;
            }
            // The reused patch holds new points: its box is stale.
            srf_boxdel(patch);
            // The first patch that holds the point ends the search, so on a shared side the lower
            // or left patch wins.
            result = point_on_boxed(patch, P, tol, uv);
        }
    }
    // One patch served all spans, so one return is enough, and it is made after an error too.
    if (patch)
        nux_ret_bi_Bez(&patch);
    s->node = keep;
    return result;
}

int srf_active(void *obj, double u, double v) { return nux_srf_active(as_srf(obj), u, v); }

int srf_span_count(void *obj, int *nu, int *nv)
{
    NUX_SURFACE *s = as_srf(obj);
    if (nu)
        *nu = nux_n_spu_in_srf(s);
    if (nv)
        *nv = nux_n_spv_in_srf(s);
    return 0;
}

int srf_span_vector(void *obj, double *u, double *v)
{
    NUX_SURFACE *s = as_srf(obj);
    // At most nu + 1 (nv + 1) values: the caller sizes by the span counts.
    if (u && s->node0 && s->noden && s->noden->u) {
        int k = 0;
        NUX_SNODE *nd = s->node0;
        // A value is taken at the last node of each run, where a span of some length begins. Knots
        // 0, 1, 1, 2 from node0 to noden give 0 and 1 here, and the line after the loop adds 2.
        for (int i = 0; nd && nd->u && i < s->nu && nd->u != s->noden->u; ++i, nd = nd->unext)
            if (!nd->unext || nd->unext->u != nd->u)
                u[k++] = *nd->u;
        u[k] = *s->noden->u;
    }
    if (v && s->node0 && s->noden && s->noden->v) {
        int k = 0;
        NUX_SNODE *nd = s->node0;
        for (int j = 0; nd && nd->v && j < s->nv && nd->v != s->noden->v; ++j, nd = nd->vnext)
            if (!nd->vnext || nd->vnext->v != nd->v)
                v[k++] = *nd->v;
        v[k] = *s->noden->v;
    }
    return 0;
}

void *srf_onetwo(void *obj, double x, int dir)
{
    NUX_SURFACE *s = as_srf(obj);
    // Direction 1 takes the u curve and any other value the v curve; the null third argument
    // passes no curve to reuse.
    return dir == 1 ? static_cast<void *>(nux_bs_srf_u(x, s, nullptr))
                    : static_cast<void *>(nux_bs_srf_v(x, s, nullptr));
}

/* ---------------------------------------------------------------- eval */

/* Steps the node back to the start of the previous span of non-zero
 * length in u (v); index k follows. */
void previous_span(NUX_SNODE *&nd, int &k, bool along_u)
{
    auto back = [&](NUX_SNODE *n) { return along_u ? n->uprev : n->vprev; };
    auto same = [&](NUX_SNODE *a, NUX_SNODE *b) { return along_u ? a->u == b->u : a->v == b->v; };
    // First goes back to the first node of the current run. The k > 0 test matters because nodes
    // left of node0 exist but start no span.
    while (k > 0 && back(nd) && same(back(nd), nd)) {
        nd = back(nd);
        --k;
    }
    // One more step reaches the last node of the run before, which starts the span with length.
    // With knots 0, 1, 1, 2 and k = 2, the loop goes to 1 and this step to 0.
    if (k > 0 && back(nd)) {
        nd = back(nd);
        --k;
    }
}

int srf_eval(double u, double v, void *obj, int quadrant, int nder, double **out)
{
    NUX_SURFACE *s = as_srf(obj);
    if (nder < 0 || !out)
        return -1;
    // A plain point on a plane needs no span, so this way out leaves the cursor where it was.
    if (nder == 0 && nux_q_pln(s)) {
        nux_eval_pln(u, v, s, out[0]);
        return 0;
    }
    double dom[4];
    if (!domain_of(s, dom) || s->nu < 1 || s->nv < 1 || s->mu < 1 || s->mv < 1)
        return -1;
    // Closed directions bring the parameter into the domain first, so the span search below needs
    // no wrapping.
    if (s->formu > 0)
        nux_period_shift(dom[0], dom[2], &u);
    if (s->formv > 0)
        nux_period_shift(dom[1], dom[3], &v);
    const int nu = s->nu, nv = s->nv;
    int i = 0, j = 0;
    // The search starts at the last span used, which makes neighbouring evaluations short walks.
    // Clamping the indices covers a cursor outside the spans, such as one on noden.
    if (s->node) {
        nux_ij_snd(s, s->node, &i, &j);
        i = i < 0 ? 0 : (i > nu - 1 ? nu - 1 : i);
        j = j < 0 ? 0 : (j > nv - 1 ? nv - 1 : j);
    }
    NUX_SNODE *nd = nux_snd_ij(s, i, j);
    if (!nd || !nd->u || !nd->v)
        return -1;
    // Moves on while the next knot is not above u, so a parameter on an inner knot falls in the
    // span to its right. The limit nu - 1 keeps the domain's end in the last span.
    while (i < nu - 1 && nd->unext && nd->unext->u && *nd->unext->u <= u) {
        nd = nd->unext;
        ++i;
    }
    while (j < nv - 1 && nd->vnext && nd->vnext->v && *nd->vnext->v <= v) {
        nd = nd->vnext;
        ++j;
    }
    // Goes back when the old cursor was too far right. A parameter before the domain stops at
    // index 0 and is evaluated with the first span.
    while (i > 0 && nd->uprev && nd->uprev->u && u < *nd->u) {
        nd = nd->uprev;
        --i;
    }
    while (j > 0 && nd->vprev && nd->vprev->v && v < *nd->v) {
        nd = nd->vprev;
        --j;
    }
    // A node whose knot repeats to its right starts a span of no length. Stepping to the last node
    // of the run gives the evaluator a span it can use.
    while (i < nu - 1 && nd->unext && nd->unext->u == nd->u) {
        nd = nd->unext;
        ++i;
    }
    while (j < nv - 1 && nd->vnext && nd->vnext->v == nd->v) {
        nd = nd->vnext;
        ++j;
    }
    if (!nd->u || !nd->v)
        return -1;
    // The tolerance is relative to the length of the domain. Both flags are taken before the
    // quadrant moves the node, so they still describe the knot that was hit.
    const bool at_u = std::fabs(*nd->u - u) < (dom[2] - dom[0]) * NUX_tol_knot;
    const bool at_v = std::fabs(*nd->v - v) < (dom[3] - dom[1]) * NUX_tol_knot;
    // Quadrants 2 and 3 take the limit from the left in u, and 3 and 4 the limit from below in v.
    // This matters just on a knot, where the two sides may differ.
    if ((quadrant == 2 || quadrant == 3) && at_u) {
        if (i == 0) {
            if (s->formu > 0) {
                NUX_SNODE *e = right_of(nd, nu - 1);
                if (e) {
                    nd = e;
                    i = nu - 1;
                    // On a closed surface the span left of the start is the last one, so the
                    // parameter moves by a period with the node: domain 0 to 1 and u = 0 evaluate
                    // at u = 1. An open surface has no left side there and keeps its first span.
                    u += dom[2] - dom[0];
                }
            }
        } else {
            previous_span(nd, i, true);
        }
    }
    if ((quadrant == 3 || quadrant == 4) && at_v) {
        if (j == 0) {
            if (s->formv > 0) {
                NUX_SNODE *e = below(nd, -(nv - 1));
                if (e) {
                    nd = e;
                    j = nv - 1;
                    v += dom[3] - dom[1];
                }
            }
        } else {
            previous_span(nd, j, false);
        }
    }
    // The evaluator reads the bispan from the cursor, so it has to be set before the calls below.
    // It also gives the next evaluation its starting point.
    s->node = nd;
    // The bispan evaluator takes the partials grouped by v order, each
    // group by rising u order; out lists them by total order.
    if (nder <= 1) {
        nux_eval_bisp(u, v, nder, nder, s, out);
    } else if (nder == 2) {
        // out holds S, Su, Sv, Suu, Suv, Svv, while the evaluator wants S, Su, Suu, Sv, Suv, Svv.
        // Swapping entries 2 and 3 is the whole difference, and the swap is undone so the caller's
        // table is unchanged.
        double *t = out[2];
        out[2] = out[3];
        out[3] = t;
        nux_eval_bisp(u, v, 2, 2, s, out);
        t = out[2];
        out[2] = out[3];
        out[3] = t;
    } else {
        // The number of partials up to order nder: 10 for 3 and 15 for 4, which fit the local
        // table, and 21 for 5, which does not.
        const int count = (nder + 1) * (nder + 2) / 2;
        double *fixed[16];
        const int bytes = count * static_cast<int>(sizeof(double *));
        double **table = count < 16 ? fixed : static_cast<double **>(nux_al_mem(bytes));
        int idx = 0;
        // a is the u order and k the v order; out keeps the partial at n * (n + 1) / 2 + k for n =
        // a + k. With nder = 3, the entry for a = 1, k = 1 is out[4] and the one for a = 2, k = 1
        // is out[7].
        for (int k = 0; k <= nder; ++k)
            for (int a = 0; a <= nder - k; ++a)
                table[idx++] = out[(a + k) * (a + k + 1) / 2 + k];
        nux_eval_bisp(u, v, nder, nder, s, table);
        if (table != fixed) {
            void *p = table;
            nux_dal_mem(&p, bytes);
        }
    }
    // 1 tells the caller that the point lies on a knot in a direction of degree 1, where the first
    // derivative may jump and the quadrant decides the answer.
    return ((at_u && s->mu == 1) || (at_v && s->mv == 1)) ? 1 : 0;
}

// Static, so the table may keep its address. Slots that the registration does not set stay null.
NUX_CLASS_RECORD surface_record = {};

} // namespace

/* ----------------------------------------------------- surface services */

extern "C" {

void nux_set_box_srf(NUX_SURFACE *srf)
{
    if (!srf || srf->dim <= 0)
        return;
    const int d = srf->dim;
    if (!srf->box)
        srf->box = nux_bld_mmbox(d);
    nux_mmbox *b = srf->box;
    // A skeleton only samples a procedural shape at its knots.
    if (nux_q_srf_prc(srf)) {
        // The procedural record supplies the box, and the control points are not looked at.
        nux_srf_box_prc(srf, 0, b);
        return;
    }
    // Marked stale until a point arrives, so a grid without points leaves a box that srf_box will
    // try again.
    b->min[0] = 1.0;
    b->max[0] = -1.0;
    const bool rational = srf->ratu != 0 || srf->ratv != 0;
    const bool hom = premultiplied(srf);
    double fixed[16];
    double *X = d > 16 ? nux_al_dbl(d) : fixed;
    bool first = true;
    NUX_SNODE *row = srf->node0;
    for (int j = 0; row && j < srf->nv + srf->mv; ++j, row = row->vnext) {
        NUX_SNODE *nd = row;
        for (int i = 0; nd && i < srf->nu + srf->mu; ++i, nd = nd->unext) {
            if (!nd->Pw)
                continue;
            const double *P = nd->Pw;
            // Premultiplied points are divided by their weight to get positions; a zero weight has
            // no position and its coordinates are taken as they are. Surfaces with real
            // coordinates need no division.
            if (rational && hom && nd->Pw[d] != 0.0) {
                for (int c = 0; c < d; ++c)
                    X[c] = nd->Pw[c] / nd->Pw[d];
                P = X;
            }
            // The first point sets both bounds, because joining it to the marker values would put
            // 1 and -1 into the box.
            if (first) {
                std::memcpy(b->min, P, sizeof(double) * static_cast<size_t>(d));
                std::memcpy(b->max, P, sizeof(double) * static_cast<size_t>(d));
                first = false;
            } else {
                nux_box_V_join(b, P, b, d);
            }
        }
    }
    if (X != fixed)
        nux_dal_dbl(&X, d);
}

NUX_SURFACE *nux_srf_copy(NUX_SURFACE *srf, NUX_SURFACE *dst)
{
    if (!srf)
        return nullptr;
    const int k = point_doubles(srf);
    NUX_SURFACE *out = dst;
    // Points of dst that hold another count of doubles are replaced.
    const int kd = dst ? point_doubles(dst) : k;
    // The count is taken before ratu and ratv of dst are overwritten; afterwards its old blocks
    // could no longer be given back under their right size.
    if (!out) {
        Runs ur, vr;
        // Without dst the shape is read from the bottom row and the left column. The high limit on
        // run length lets knots above the degree through, which srf_write would refuse.
        NUX_SNODE *c = corner(srf);
        if (!c || srf->mu < 1 || srf->mv < 1 || srf->nu < 1 || srf->nv < 1 ||
            !collect_runs(c, srf->nu + 2 * srf->mu - 1, NUX_READ_MAX_SPANS, true, ur) ||
            !collect_runs(c, srf->nv + 2 * srf->mv - 1, NUX_READ_MAX_SPANS, false, vr))
            return nullptr;
        out = static_cast<NUX_SURFACE *>(nux_create(NUX_SURFACE_ID));
        out->dim = srf->dim;
        out->stype = srf->stype;
        out->mu = srf->mu;
        out->mv = srf->mv;
        out->nu = srf->nu;
        out->nv = srf->nv;
        out->ratu = srf->ratu;
        out->ratv = srf->ratv;
        out->formu = srf->formu;
        out->formv = srf->formv;
        // Points are copied while the grid is built, so the counts, degrees and rat fields have to
        // be in place by now.
        build_grid(out, ur, vr, c, k);
        out->poleu = srf->poleu;
        out->polev = srf->polev;
    } else {
        // Dimension, degrees and span counts are not copied: dst must already have the shape of
        // srf, with its knots shared in the same pattern.
        out->stype = srf->stype;
        out->ratu = srf->ratu;
        out->ratv = srf->ratv;
        out->formu = srf->formu;
        out->formv = srf->formv;
        NUX_SNODE *a = corner(srf), *b = corner(out);
        // Writing through the shared doubles along one row is enough to change the u knots of the
        // whole grid; the left column does the same for v.
        for (NUX_SNODE *x = a, *y = b; x && y; x = x->unext, y = y->unext)
            if (x->u && y->u)
                *y->u = *x->u;
        for (NUX_SNODE *x = a, *y = b; x && y; x = x->vnext, y = y->vnext)
            if (x->v && y->v)
                *y->v = *x->v;
        out->poleu = srf->poleu;
        out->polev = srf->polev;
        NUX_SNODE *ra = srf->node0, *rb = out->node0;
        const int row_points = srf->nu + srf->mu;
        for (int j = 0; ra && rb && j < srf->nv + srf->mv; ++j, ra = ra->vnext, rb = rb->vnext) {
            NUX_SNODE *x = ra, *y = rb;
            for (int i = 0; x && y && i < row_points; ++i, x = x->unext, y = y->unext) {
                if (!x->Pw)
                    continue;
                // A block of the wrong length is replaced, for instance when a rational surface is
                // copied over one without weights.
                if (y->Pw && kd != k)
                    nux_dal_dbl(&y->Pw, kd);
                if (!y->Pw)
                    y->Pw = nux_al_dbl(k);
                for (int d = 0; d < k; ++d)
                    y->Pw[d] = x->Pw[d];
            }
        }
    }
    // Marked stale first, so that dst does not keep its old box when srf has no valid one to copy.
    srf_boxdel(out);
    if (srf->box && srf->dim > 0 && nux_q_box_valid(srf->box)) {
        if (!out->box)
            out->box = nux_bld_mmbox(out->dim);
        nux_box_copy(srf->box, out->box, srf->dim);
    }
    // A procedural surface takes its definition along.
    if (nux_q_srf_prc(srf))
        nux_srf_copy_prc(srf, out, 0);
    return out;
}

NUX_SURFACE *nux_srf_to_rat(NUX_SURFACE *srf)
{
    if (!srf || srf->ratu != 0 || srf->ratv != 0)
        return srf;
    const int d = srf->dim;
    NUX_SNODE *row = corner(srf);
    for (; row; row = row->vnext)
        for (NUX_SNODE *nd = row; nd; nd = nd->unext) {
            if (!nd->Pw)
                continue;
            // The block grows by one double for the weight. A weight of 1 leaves the shape as it
            // is, so the box stays valid.
            double *P = nux_al_dbl(d + 1);
            std::memcpy(P, nd->Pw, sizeof(double) * static_cast<size_t>(d));
            P[d] = 1.0;
            nux_dal_dbl(&nd->Pw, d);
            nd->Pw = P;
        }
    // Set after all blocks have been replaced, since point_doubles reports d + 1 from this line
    // on.
    srf->ratu = srf->ratv = 1;
    return srf;
}

int nux_srf_to_hom(NUX_SURFACE *srf)
{
    if (!srf)
        return 0;
    if (srf->ratu == 1 || srf->ratv == 1) {
        const int d = srf->dim;
        // Real coordinates are multiplied by their weight: 4 with weight 2 is stored as 8. A
        // weight of 1 needs no work.
        for (NUX_SNODE *row = corner(srf); row; row = row->vnext)
            for (NUX_SNODE *nd = row; nd; nd = nd->unext)
                if (nd->Pw && nd->Pw[d] != 1.0)
                    for (int c = 0; c < d; ++c)
                        nd->Pw[c] *= nd->Pw[d];
        // The sign carries the form, 1 for real and -1 for premultiplied, and a direction with 0
        // keeps 0.
        srf->ratu = -srf->ratu;
        srf->ratv = -srf->ratv;
    }
    return srf_boxdel(srf);
}

void nux_srf_to_real(NUX_SURFACE *srf)
{
    if (!srf || (srf->ratu != -1 && srf->ratv != -1))
        return;
    const int d = srf->dim;
    // The reverse of nux_srf_to_hom: 8 with weight 2 becomes 4. A point of zero weight cannot be
    // divided and keeps its stored coordinates.
    for (NUX_SNODE *row = corner(srf); row; row = row->vnext)
        for (NUX_SNODE *nd = row; nd; nd = nd->unext)
            if (nd->Pw && nd->Pw[d] != 1.0 && nd->Pw[d] != 0.0)
                for (int c = 0; c < d; ++c)
                    nd->Pw[c] /= nd->Pw[d];
    srf->ratu = -srf->ratu;
    srf->ratv = -srf->ratv;
    srf_boxdel(srf);
}

int nux_q_biBez(const NUX_SURFACE *srf)
{
    if (!srf || srf->nu != 1 || srf->nv != 1)
        return 0;
    // Power types hold coefficients instead of Bezier points, so a single span does not make them
    // a Bezier patch.
    if (srf->stype == NUX_POWER || srf->stype == NUX_POWER01)
        return 0;
    // This type is taken at its word, without a look at the knots; run_checks clears stype when it
    // needs the real test.
    if (srf->stype == NUX_BEZIER01)
        return 1;
    return (full_end(srf, true) && full_end(srf, false)) ? 1 : 0;
}

int nux_q_srf_sing_e(NUX_SURFACE *srf, int k)
{
    if (!srf || k < 0 || k > 3 || !srf->node0 || srf->dim < 1)
        return 0;
    // Sides 0 and 2 are v min and v max, 3 and 1 are u min and u max. Bit 1 marks the low side and
    // bit 2 the high one, so a pole value of 3 covers both.
    const int pole = (k == 0 || k == 2) ? srf->polev : srf->poleu;
    const int bit = (k == 0 || k == 3) ? 1 : 2;
    // A side marked as a pole is expected to collapse and is not reported.
    if (pole & bit)
        return 0;
    const int d = srf->dim;
    double tol = NUX_tol_dist;
    if (srf->box && nux_q_box_valid(srf->box)) {
        double s2 = 0.0;
        for (int c = 0; c < d; ++c) {
            const double e = srf->box->max[c] - srf->box->min[c];
            s2 += e * e;
        }
        // With a valid box the tolerance follows the diagonal, so the test scales with the
        // surface; otherwise the fixed distance is used.
        tol = std::sqrt(s2) * NUX_tol_mach;
    }
    const bool hom = premultiplied(srf);
    const int ncu = srf->nu + srf->mu, ncv = srf->nv + srf->mv;
    // Side 0 runs along the first row, 2 along the last, 1 up the last
    // column and 3 up the first.
    NUX_SNODE *start = srf->node0;
    if (k == 1)
        start = right_of(srf->node0, ncu - 1);
    else if (k == 2)
        start = below(srf->node0, -(ncv - 1));
    const bool along_u = k == 0 || k == 2;
    const int n = along_u ? ncu : ncv;
    double fixed[32];
    // Holds the previous point and the current one side by side, 2 * d doubles, which fit the
    // local array up to dimension 16.
    double *a = d > 16 ? nux_al_dbl(2 * d) : fixed;
    double *b = a + d;
    int result = 0;
    NUX_SNODE *p = start;
    for (int i = 0; p && i < n; ++i) {
        NUX_SNODE *q = along_u ? p->unext : p->vnext;
        if (!p->Pw)
            break;
        // A weight of almost zero has no usable position, so the side counts as singular before
        // the division below is reached.
        if (hom && std::fabs(p->Pw[d]) <= NUX_tol_mach) {
            result = 1;
            break;
        }
        for (int c = 0; c < d; ++c)
            b[c] = hom ? p->Pw[c] / p->Pw[d] : p->Pw[c];
        // Neighbours alone are compared, so a side whose two ends meet is not singular. The first
        // point has nothing to be compared with.
        if (i > 0 && nux_q_dist(a, b, tol, d)) {
            result = 1;
            break;
        }
        std::memcpy(a, b, sizeof(double) * static_cast<size_t>(d));
        p = q;
    }
    if (a != fixed)
        nux_dal_dbl(&a, 2 * d);
    return result;
}

int nux_srf_active(NUX_SURFACE *srf, double u, double v)
{
    double dom[4];
    if (!srf || !domain_of(srf, dom))
        return -1;
    // Each parameter: 1 inside, 2 on an edge, 3 just outside, 0 beyond;
    // the surface answers with the worst of the two.
    auto classify = [](double x, double lo, double hi) {
        // The edge band is relative to the length of the direction. The tests go from far outside
        // inwards, so each one may assume that those before it failed.
        const double f = (hi - lo) * NUX_tol_knot;
        if (x < lo - f || x > hi + f)
            return 0;
        if (x < lo || x > hi)
            return 3;
        if (x <= lo + f || x >= hi - f)
            return 2;
        return 1;
    };
    const int cu = classify(u, dom[0], dom[2]);
    const int cv = classify(v, dom[1], dom[3]);
    // The order of these tests ranks the answers: 0 beats 3, 3 beats 2 and 2 beats 1. A point on
    // the edge in u and just outside in v answers 3.
    if (cu == 0 || cv == 0)
        return 0;
    if (cu == 3 || cv == 3)
        return 3;
    if (cu == 2 || cv == 2)
        return 2;
    return 1;
}

NUX_OPS_TABLE *nux__register_SURFACE_ID(NUX_OPS_TABLE *table)
{
    // The record is filled in place with fixed values, so registering twice does no harm.
    NUX_CLASS_RECORD &r = surface_record;
    r.parent = NUX_POB2_ID;
    r.name = "NUX_SURFACE";
    r.obj_size = static_cast<int>(sizeof(NUX_SURFACE));
    r.messages = surface_messages;
    r.check = srf_check;
    r.check_print = srf_check_print;
    r.compare = srf_compare;
    r.copy = srf_copy;
    r.create = srf_create;
    r.del = srf_delete;
    r.print = srf_print;
    r.read = srf_read;
    r.write = srf_write;
    r.next = srf_null;
    r.prev = srf_null;
    r.owner = srf_null;
    r.index = srf_index;
    r.count = srf_count;
    r.size = srf_size;
    r.display = srf_display;
    r.box = srf_box;
    r.boxdel = srf_boxdel;
    r.box_get = srf_box_get;
    r.box_set = srf_box_set;
    r.dim = srf_dim;
    r.mirror = srf_mirror;
    r.scale = srf_scale;
    r.transform = srf_transform;
    r.translate = srf_translate;
    r.close_point = srf_close_point;
    r.domain = srf_domain;
    // Two parameters, which goes with the four doubles srf_domain writes and with the
    // two-parameter slots for activity, evaluation and spans.
    r.domain_dim = 2;
    r.point_on = srf_point_on;
    r.active2 = srf_active;
    r.eval.eval2 = srf_eval;
    r.span_count.count2 = srf_span_count;
    r.span_vector.vector2 = srf_span_vector;
    r.onetwo = srf_onetwo;
    // Entered last, once the slots are filled, so a lookup through the table finds a complete
    // record.
    table[NUX_SURFACE_ID] = &surface_record;
    return table;
}

} // extern "C"
