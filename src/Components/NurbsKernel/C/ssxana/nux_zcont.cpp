// Zero contours of a derived scalar function on a surface: boundary roots
// of every span, pairing inside spans by subdivision, and chains of point
// records in point segments.
#include "NurbsKernel/C/ssxana/nux_zcont.h"

#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/objects/nux_store.h"
#include "NurbsKernel/C/objects/nux_vec.h"
#include "NurbsKernel/C/queries/nux_pton.h"
#include "NurbsKernel/C/queries/nux_qpred.h"
#include "NurbsKernel/C/ssxana/nux_ssxtyp.h"
#include "NurbsKernel/C/surfaces/nux_snode.h"
#include "NurbsKernel/C/surfaces/nux_srf.h"
#include "NurbsKernel/C/surfaces/nux_srfbez.h"
#include "NurbsKernel/C/surfaces/nux_srfclass.h"
#include "NurbsKernel/C/surfaces/nux_srfeval.h"
#include "NurbsKernel/C/surfaces/nux_srfjoin.h"
#include "NurbsKernel/C/surfaces/nux_srfparam.h"

#include <cmath>
#include <cstdio>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

// One run's grid; per thread so that runs in different threads never meet.
struct ZcontGrid {
    int nu = 0, nv = 0;
    // Both vectors hold nu * nv entries indexed iu * nv + iv. A spans entry stays null when the
    // span could not be turned into a Bezier patch, so test it before use.
    std::vector<NUX_ZERO_CELL *> cells;
    std::vector<NUX_SURFACE *> spans;
    // Maps each record made by zcont_pair to the segment that currently holds it. nux_zero_link
    // rewrites the entries of the records it moves, and a stale entry would make a later join
    // splice the wrong chain.
    std::unordered_map<const NUX_XSSD *, NUX_XSS_PSEG *> seg;
    // Ids of the span patches pieces run through, for the fit: the run's
    // own, dropped with the grid, so no id outlives its patch.
    std::vector<NUX_SURFACE *> ids;
    // Reset by nux_zero_resolve and left alone by nux_zero_ungather, so the count can still be
    // read after the grid is gone.
    int unpaired = 0;
};
thread_local ZcontGrid zcont_grid;
thread_local std::vector<double> zcont_ws;

// This one tolerance is compared with parameter values, function values and derivatives alike, so
// the scale of the derived function decides what counts as zero here.
inline double zcont_tol() { return NUX_tol_dist; }

inline double zcont_val(const NUX_SURFACE *f, int i, int j) { return nux_snd_ij(f, i, j)->Pw[0]; }

void zcont_range(const NUX_SURFACE *f, double *lo, double *hi)
{
    *lo = *hi = zcont_val(f, 0, 0);
    for (int j = 0; j <= f->mv; ++j)
        for (int i = 0; i <= f->mu; ++i) {
            const double c = zcont_val(f, i, j);
            *lo = std::fmin(*lo, c);
            *hi = std::fmax(*hi, c);
        }
}

// A Bezier patch lies within the range of its coefficients, so if all are above the tolerance, or
// all below its negative, the function cannot vanish on the patch. The converse does not hold:
// coefficients of both signs only mean that a zero is possible.
bool zcont_no_zero(const NUX_SURFACE *f)
{
    double lo, hi;
    zcont_range(f, &lo, &hi);
    return lo > zcont_tol() || hi < -zcont_tol();
}

NUX_ZERO_CELL *zcont_cell_new(double u0, double v0, double u1, double v1)
{
    auto *c = new NUX_ZERO_CELL;
    c->u0 = u0, c->v0 = v0, c->u1 = u1, c->v1 = v1;
    c->patch = nullptr;
    c->pts = nullptr;
    return c;
}

// Frees the list nodes only. The records they point to stay in their point segments, which outlive
// the cells.
void zcont_release_pts(NUX_ZERO_CELL *c)
{
    while (c->pts) {
        NUX_ZERO_CELL_PT *n = c->pts->next;
        delete c->pts;
        c->pts = n;
    }
}

// Accepts a pointer to a null cell and nulls the pointer afterwards. The patch goes with the cell,
// so nothing that must last longer than a split cell may refer to its patch.
void zcont_cell_free(NUX_ZERO_CELL **c)
{
    if (!*c)
        return;
    zcont_release_pts(*c);
    if ((*c)->patch)
        nux_db_srf(&(*c)->patch);
    delete *c;
    *c = nullptr;
}

NUX_ZERO_CELL *zcont_cell_at(int iu, int iv)
{
    const ZcontGrid &g = zcont_grid;
    if (iu < 0 || iv < 0 || iu >= g.nu || iv >= g.nv)
        return nullptr;
    return g.cells[static_cast<size_t>(iu) * static_cast<size_t>(g.nv) + static_cast<size_t>(iv)];
}

// Adds one record to a cell when it lies in the cell and, on an edge, runs
// the right way across it: exits must not come in, entries must not leave.
void zcont_add_one(NUX_XSSD *x, NUX_ZERO_CELL *c)
{
    // Only codes 1 and -1 take part in pairing. The halves of a crossing coded 2 and -2 are turned
    // away here and so never reach a cell list.
    if (!x || !c || (x->s_e_i != 1 && x->s_e_i != -1))
        return;
    const double t = zcont_tol(), u = x->A.pV[0], v = x->A.pV[1];
    if (u < c->u0 - t || u > c->u1 + t || v < c->v0 - t || v > c->v1 + t)
        return;
    const double du = x->A.dpV[0], dv = x->A.dpV[1];
    const bool on_u0 = std::fabs(u - c->u0) < t, on_u1 = std::fabs(u - c->u1) < t;
    const bool on_v0 = std::fabs(v - c->v0) < t, on_v1 = std::fabs(v - c->v1) < t;
    // Multiplying by s turns four edge tests into one rule for both kinds. On the u0 edge with du
    // = 0.5, an exit gives s * du = 0.5 and is refused, while an entry gives -0.5 and is taken. A
    // record running along the edge has du near 0 and passes for the cells on both sides.
    const double s = x->s_e_i > 0 ? 1.0 : -1.0;
    // For an exit the forbidden direction points into the cell; for an
    // entry it points out of it.
    if ((on_u0 && s * du > t) || (on_u1 && s * du < -t) || (on_v0 && s * dv > t) || (on_v1 && s * dv < -t))
        return;
    auto *n = new NUX_ZERO_CELL_PT;
    n->next = c->pts;
    n->state = 0;
    n->s = 0.0;
    n->x = x;
    c->pts = n;
}

// gu and gv number grid lines, not cells, so corner (1, 1) is offered to cells (1, 1), (0, 1), (1,
// 0) and (0, 0). On the border of the grid some of these are null, which nux_zero_cell_add
// ignores.
void zcont_offer_grid(NUX_XSSD *x, int gu, int gv)
{
    nux_zero_cell_add(x, zcont_cell_at(gu, gv));
    nux_zero_cell_add(x, zcont_cell_at(gu - 1, gv));
    nux_zero_cell_add(x, zcont_cell_at(gu, gv - 1));
    nux_zero_cell_add(x, zcont_cell_at(gu - 1, gv - 1));
}

// A record pair (+pos, -neg codes) in its own point segment.
NUX_XSSD *zcont_pair(NUX_SNODE *node, const double *P, const double *dVp, const double *dVn, const double *uv,
                     const double *duvp, const double *duvn, int pos, int neg, NUX_XSS_HEADER *H)
{
    // The positive record comes first and the negative one last. nux_zero_link depends on this
    // order: it appends the chain that begins with an exit to the chain that ends with an entry.
    NUX_XSSD *X = nux_zero_bld_ssxd(node, P, dVp, uv, duvp, pos);
    NUX_XSSD *E = nux_zero_bld_ssxd(node, P, dVn, uv, duvn, neg);
    nux_xssd_insert(X, E);
    auto *ring = reinterpret_cast<NUX_XSS_PSEG *>(H->pseg0);
    NUX_XSS_PSEG *s = nux_bld_xss_ptseg(ring, X, E, 0, 0, 0, 0);
    if (!ring)
        H->pseg0 = reinterpret_cast<NUX_PSEG *>(s);
    zcont_grid.seg[X] = s;
    zcont_grid.seg[E] = s;
    return X;
}

// 3D unit tangent for a parameter direction; false when it degenerates.
bool zcont_dir3(NUX_SURFACE *S, const double *uv, const double *duv, double *P, double *dV)
{
    // The chain rule carries the direction into space: dV = du * Su + dv * Sv, then made unit
    // length. P receives the surface point even when the tangent has no length and the result is
    // false.
    double Su[4], Sv[4];
    nux_eval_srf_1(uv[0], uv[1], S, P, Su, Sv);
    for (int k = 0; k < 3; ++k)
        dV[k] = duv[0] * Su[k] + duv[1] * Sv[k];
    return nux_V_norm(dV, 3) != 0;
}

// Handles a point where both first derivatives vanish. The branch directions solve fuu du^2 + 2
// fuv du dv + fvv dv^2 = 0, and each usable one yields a pair in out, so the return value is 0, 1
// or 2.
int zcont_pair_sing(const double *uv, NUX_SURFACE *f, NUX_SURFACE *S, NUX_XSSD **out, NUX_XSS_HEADER *H)
{
    double F[2], Fu[2], Fv[2], Fuu[2], Fuv[2], Fvv[2];
    nux_eval_srf_2(uv[0], uv[1], f, F, Fu, Fv, Fuu, Fuv, Fvv);
    const double fuu = Fuu[0], fuv = Fuv[0], fvv = Fvv[0], t = zcont_tol();
    const double D = fuv * fuv - fuu * fvv;
    // A negative discriminant means an isolated extremum, where no zero curve passes through the
    // point.
    if (D < 0)
        return 0;
    const double r = std::sqrt(D);
    double d[2][2];
    // Divides by whichever pure second derivative is large enough. For f = u^2 - v^2, fuu = 2, fuv
    // = 0 and fvv = -2, so D = 4, r = 2 and the directions are (1, 1) and (-1, 1). When both pure
    // terms are negligible, the branches are the parameter axes themselves.
    if (std::fabs(fuu) > t) {
        d[0][0] = (r - fuv) / fuu, d[0][1] = 1;
        d[1][0] = (-r - fuv) / fuu, d[1][1] = 1;
    } else if (std::fabs(fvv) > t) {
        d[0][0] = 1, d[0][1] = (r - fuv) / fvv;
        d[1][0] = 1, d[1][1] = (-r - fuv) / fvv;
    } else if (fuv > t) {
        d[0][0] = 0, d[0][1] = 1, d[1][0] = 1, d[1][1] = 0;
    } else if (fuv < -t) {
        d[0][0] = 1, d[0][1] = 0, d[1][0] = 0, d[1][1] = 1;
    } else {
        return 0;
    }
    int n = 0;
    for (int b = 0; b < 2; ++b) {
        double dp[2] = {d[b][0], d[b][1]}, dn[2];
        if (!nux_V_norm(dp, 2))
            continue;
        dn[0] = -dp[0], dn[1] = -dp[1];
        double P[4], dVp[3], dVn[3], Pn[4];
        if (!zcont_dir3(S, uv, dp, P, dVp) || !zcont_dir3(S, uv, dn, Pn, dVn))
            continue;
        // First pair: exit along d1 (+1), its mirror -2; second: +2, entry -1.
        out[n++] = b == 0 ? zcont_pair(f->node, P, dVp, dVn, uv, dp, dn, 1, -2, H)
                          : zcont_pair(f->node, P, dVp, dVn, uv, dp, dn, 2, -1, H);
    }
    return n;
}

// Which collapsed edges of the cell the point lies on, and the sign w of
// the way into the cell across it.
bool zcont_on_pole(const double *uv, NUX_SURFACE *f, NUX_SURFACE *S, bool *on_u, bool *on_v, double *w)
{
    const double t = zcont_tol();
    double r[4]; // u0, v0, u1, v1 of the cell, which f covers
    if (nux_domain(f, r) != 0)
        return false;
    // Bit 1 of poleu or polev marks a collapsed low edge and bit 2 a collapsed high edge. The way
    // into the cell is therefore +1 from a low edge and -1 from a high one.
    const bool u0 = (S->poleu & 1) && std::fabs(uv[0] - r[0]) < t, u1 = (S->poleu & 2) && std::fabs(uv[0] - r[2]) < t;
    const bool v0 = (S->polev & 1) && std::fabs(uv[1] - r[1]) < t, v1 = (S->polev & 2) && std::fabs(uv[1] - r[3]) < t;
    *on_u = u0 || u1;
    *on_v = v0 || v1;
    *w = *on_v ? (v0 ? 1.0 : -1.0) : (u0 ? 1.0 : -1.0);
    // Exactly one of the two must hold: at a corner where a collapsed u edge meets a collapsed v
    // edge there is no single way across, so the point is not treated as a pole.
    return *on_u != *on_v;
}

// A direction along a collapsed edge has no 3D tangent: such a record is
// no curve (the function may vanish along the whole edge).
bool zcont_along_pole(const double *uv, NUX_SURFACE *f, NUX_SURFACE *S, const double *duv)
{
    bool on_u = false, on_v = false;
    double w = 0.0;
    // duv has unit length here, so a component below 0.1 across the edge means a direction within
    // about 6 degrees of the edge.
    return zcont_on_pole(uv, f, S, &on_u, &on_v, &w) && std::fabs(on_v ? duv[1] : duv[0]) < 0.1;
}

// On a collapsed edge f vanishes along the edge itself, which is no curve:
// the one branch leaving the edge makes an ordinary pair, so that both
// cells beside it take it (the crossing pairs admit a half-branch into a
// cell on one side of the edge only).
bool zcont_pole_branch(const double *uv, NUX_SURFACE *f, NUX_SURFACE *S, double *duv)
{
    bool on_u = false, on_v = false;
    double w = 0.0;
    if (!zcont_on_pole(uv, f, S, &on_u, &on_v, &w))
        return false;
    double F[2], Fu[2], Fv[2], Fuu[2], Fuv[2], Fvv[2];
    nux_eval_srf_2(uv[0], uv[1], f, F, Fu, Fv, Fuu, Fuv, Fvv);
    // Near a collapsed v edge f ~ w (a s + b w / 2), w across the edge and s
    // along it: the branch off the edge, oriented as (fv, -fu) inside the
    // cell, runs along w (b / 2, -a); mirrored for a u edge.
    const double a = Fuv[0], b = on_v ? Fvv[0] : Fuu[0];
    // On a low v edge, w = 1, with a = 1 and b = 4 this gives (2, -1) before scaling. On a high v
    // edge, w = -1, the same derivatives give (-2, 1).
    double d[2] = {on_v ? 0.5 * w * b : w * a, on_v ? -w * a : -0.5 * w * b};
    if (!nux_V_norm(d, 2) || zcont_along_pole(uv, f, S, d))
        return false;
    duv[0] = d[0];
    duv[1] = d[1];
    return true;
}

// Unjoined records of a cell by code, at most 10 of each.
struct ZcontCensus {
    NUX_XSSD *ent[10];
    NUX_XSSD *ext[10];
    int ne = 0, nx = 0, extra = 0;
};

// Records already joined (m_seg set) stay in the cell lists and are skipped here, so a join made
// on a split line needs no removal from either half. Anything beyond ten of a kind is only counted
// in extra, which keeps the caller from pairing on an incomplete list.
void zcont_census(const NUX_ZERO_CELL *c, ZcontCensus *k)
{
    for (const NUX_ZERO_CELL_PT *p = c->pts; p; p = p->next) {
        if (p->state != 0 || p->x->m_seg != 0)
            continue;
        if (p->x->s_e_i == -1) {
            if (k->ne < 10)
                k->ent[k->ne++] = p->x;
            else
                ++k->extra;
        } else if (p->x->s_e_i == 1) {
            if (k->nx < 10)
                k->ext[k->nx++] = p->x;
            else
                ++k->extra;
        }
    }
}

void zcont_sort(std::vector<double> &a)
{
    for (size_t i = 1; i < a.size(); ++i)
        for (size_t j = i; j > 0 && a[j - 1] > a[j]; --j)
            std::swap(a[j - 1], a[j]);
}

// Best middle gap of sorted positions: score extent * width, first best kept.
void zcont_gap(std::vector<double> &a, double extent, int code, double *best, int *plan, double *at)
{
    zcont_sort(a);
    const int n = static_cast<int>(a.size());
    // With an even count this looks at the one middle gap, with an odd count at the two gaps
    // beside the median: four positions give k = 2, five give k = 2 and 3. Splitting there leaves
    // about half of the records on each side.
    for (int k = n / 2; k <= (n + 1) / 2; ++k) {
        if (k < 1 || k >= n)
            continue;
        // The score is the cell's size times the gap's width in the same direction. A gap of 0.5
        // in a cell 4 wide scores 2 and beats a gap of 1 in a cell 1 high.
        const double sc = extent * (a[static_cast<size_t>(k)] - a[static_cast<size_t>(k - 1)]);
        if (sc > *best) {
            *best = sc;
            *plan = code;
            *at = 0.5 * (a[static_cast<size_t>(k)] + a[static_cast<size_t>(k - 1)]);
        }
    }
}

void zcont_resolve_cell(int depth, NUX_ZERO_CELL *c, NUX_SURFACE *fs, NUX_SURFACE *S, NUX_XSS_HEADER *H);

// Ids are positions in the list plus one, so 0 can stand for no patch. The search returns the
// existing id when a patch comes again, so all pieces through one span share an id.
int zcont_patch_id(NUX_SURFACE *f)
{
    if (!f)
        return 0;
    std::vector<NUX_SURFACE *> &v = zcont_grid.ids;
    for (size_t i = 0; i < v.size(); ++i)
        if (v[i] == f)
            return static_cast<int>(i) + 1;
    v.push_back(f);
    return static_cast<int>(v.size());
}

int zcont_plan(int depth, NUX_ZERO_CELL *c, NUX_SURFACE *fs, NUX_XSS_HEADER *H, double *u, double *v);

void zcont_spl(int in_u, NUX_ZERO_CELL *c, double x, NUX_ZERO_CELL **lo, NUX_ZERO_CELL **hi, NUX_SURFACE *fs,
               NUX_SURFACE *S, NUX_XSS_HEADER *H);

} // namespace

extern "C" {

NUX_XSSD *nux_zero_bld_ssxd(NUX_SNODE *span, const double *V, const double *dV, const double *uv,
                            const double *duv, int code)
{
    NUX_XSSD *x = nux_bld_xssd(nullptr);
    x->V_id = 0;
    x->ss_tan = 0;
    x->s_e_i = code;
    x->m_seg = 0;
    for (int k = 0; k < 3; ++k) {
        x->V[k] = V ? V[k] : 0.0;
        x->dV[k] = dV ? dV[k] : 0.0;
    }
    x->A.node = span;
    for (int k = 0; k < 2; ++k) {
        x->A.pV[k] = uv ? uv[k] : 0.0;
        x->A.dpV[k] = duv ? duv[k] : 0.0;
    }
    x->B.node = nullptr;
    return x;
}

NUX_XSS_PSEG *nux_zero_seg_of(const NUX_XSSD *x)
{
    auto it = zcont_grid.seg.find(x);
    return it == zcont_grid.seg.end() ? nullptr : it->second;
}

int nux_zero_unpaired(void) { return zcont_grid.unpaired; }

// Valid only until the next gather or ungather empties the list; an id out of range gives null.
NUX_SURFACE *nux_zero_lookup_id(int id)
{
    const std::vector<NUX_SURFACE *> &v = zcont_grid.ids;
    return id >= 1 && static_cast<size_t>(id) <= v.size() ? v[static_cast<size_t>(id) - 1] : nullptr;
}

NUX_ZERO_CELL *nux_zero_cell_at(int iu, int iv) { return zcont_cell_at(iu, iv); }

// Makes the records for one zero point and returns how many pairs were put in out. At an ordinary
// point the direction is (fv, -fu), which keeps larger values of f on its left; this common
// orientation lets an exit of one cell match the entry of the next. Status becomes 1 only when the
// direction or its 3D tangent degenerates.
int nux_zero_ssxd_pair(double u, double v, NUX_SURFACE *f, NUX_SURFACE *S, NUX_XSSD **out, NUX_XSS_HEADER *Hsegs,
                       int *status)
{
    if (!f || !S || !out || !Hsegs)
        return 0;
    double F[2], Fu[2], Fv[2];
    nux_eval_srf_1(u, v, f, F, Fu, Fv);
    const double uv[2] = {u, v};
    double duv[2] = {Fv[0], -Fu[0]}, P[4], dV[3];
    // The order matters: zcont_pole_branch overwrites duv when it succeeds, and the point then
    // goes on as an ordinary pair. Only when it fails is the vanishing gradient handled as a
    // crossing.
    if (std::fabs(Fu[0]) < zcont_tol() && std::fabs(Fv[0]) < zcont_tol() && !zcont_pole_branch(uv, f, S, duv))
        return zcont_pair_sing(uv, f, S, out, Hsegs);
    const bool unit = nux_V_norm(duv, 2) != 0;
    if (unit && zcont_along_pole(uv, f, S, duv))
        return 0;
    if (!unit || !zcont_dir3(S, uv, duv, P, dV)) {
        if (status)
            *status = 1;
        return 0;
    }
    out[0] = zcont_pair(f->node, P, dV, dV, uv, duv, duv, 1, -1, Hsegs);
    return 1;
}

// Offers both halves of a pair and lets zcont_add_one choose. Call it only on pairs not yet
// linked: after nux_zero_link the next record in the ring may belong to another point, which is
// why zcont_distrib passes records on one at a time.
void nux_zero_cell_add(NUX_XSSD *x, NUX_ZERO_CELL *cell)
{
    if (!x || !cell)
        return;
    // The pair is a fresh two-record ring: the partner is the next record.
    NUX_XSSD *X = x->s_e_i > 0 ? x : x->next;
    NUX_XSSD *E = X == x ? x->next : x;
    zcont_add_one(X, cell);
    if (E != X)
        zcont_add_one(E, cell);
}

// A corner coefficient of a Bezier patch is the function's value at that corner, so no evaluation
// is needed to test it. One hit serves all the cells that meet there.
void nux_zero_corner_root(int iu, int iv, int last_u, int last_v, NUX_SURFACE *f, NUX_SURFACE *S,
                          NUX_XSS_HEADER *Hsegs, int *status)
{
    NUX_ZERO_CELL *c = zcont_cell_at(iu, iv);
    if (!c || !f)
        return;
    if (std::fabs(zcont_val(f, last_u ? f->mu : 0, last_v ? f->mv : 0)) > zcont_tol())
        return;
    NUX_XSSD *out[4];
    int st = 0;
    const int n = nux_zero_ssxd_pair(last_u ? c->u1 : c->u0, last_v ? c->v1 : c->v0, f, S, out, Hsegs, &st);
    if (st != 0 || n == 0) {
        if (status)
            *status = 0;
        return;
    }
    for (int k = 0; k < n; ++k)
        zcont_offer_grid(out[k], iu + last_u, iv + last_v);
}

// Finds the zeros on one edge and offers them to the cells on both sides. With lo given, the edge
// is lo's high one, otherwise hi's low one, and the coefficients come from that cell's patch
// alone. Returns 1 when the function vanishes along the whole edge and the edge is not collapsed.
int nux_zero_edge_roots(int along_u, NUX_ZERO_CELL *lo, NUX_ZERO_CELL *hi, NUX_SURFACE *S, NUX_XSS_HEADER *Hsegs,
                        int *status)
{
    NUX_ZERO_CELL *c = lo ? lo : hi;
    if (!c || !c->patch || !S)
        return 0;
    NUX_SURFACE *f = c->patch;
    const int last = lo ? 1 : 0;
    const double t = zcont_tol();
    // along_u: the edge is a v line (row), else a u line (column).
    const int m = along_u ? f->mu : f->mv;
    const int across = along_u ? f->mv : f->mu;
    std::vector<double> &ws = zcont_ws;
    if (static_cast<int>(ws.size()) < 2 * (m + 1))
        ws.resize(static_cast<size_t>(2 * (m + 1)));
    double *cf = ws.data();
    const int row = last ? across : 0;
    double lo_v = 0, hi_v = 0;
    for (int k = 0; k <= m; ++k) {
        cf[k] = along_u ? zcont_val(f, k, row) : zcont_val(f, row, k);
        lo_v = k ? std::fmin(lo_v, cf[k]) : cf[k];
        hi_v = k ? std::fmax(hi_v, cf[k]) : cf[k];
    }
    // The edge coefficients bound the function along the edge, so this rejects most edges without
    // any root finding.
    if (lo_v > t || hi_v < -t)
        return 0;
    int flag = 0;
    if (lo_v >= -t && hi_v <= t) {
        const int pole = along_u ? S->polev : S->poleu;
        if (!(pole & (last ? 2 : 1)))
            flag = 1;
        // Roots of the cross-boundary difference: other branches crossing.
        const int inner = last ? across - 1 : 1;
        // With f zero along the edge, its cross derivative vanishes where another branch meets the
        // edge. On a high edge with zero coefficients and inner ones -1 and 2, the differences are
        // 1 and -2, so there is a sign change to solve for. Without one, no other branch is
        // sought.
        lo_v = hi_v = 0;
        for (int k = 0; k <= m; ++k) {
            const double a = along_u ? zcont_val(f, k, inner) : zcont_val(f, inner, k);
            cf[k] = last ? cf[k] - a : a - cf[k];
            lo_v = std::fmin(lo_v, cf[k]);
            hi_v = std::fmax(hi_v, cf[k]);
        }
        if (!(lo_v < -t && hi_v > t))
            return flag;
    }
    double roots[33];
    const int nr = nux_Bez_zero(cf, m, 0.0, 0, 1.0, 0, roots);
    const double a = along_u ? c->u0 : c->v0, b = along_u ? c->u1 : c->v1;
    const double fixed = along_u ? (last ? c->v1 : c->v0) : (last ? c->u1 : c->u0);
    for (int r = 0; r < nr; ++r) {
        const double p = (1 - roots[r]) * a + roots[r] * b;
        // Roots at the ends of the edge are skipped. On the grid nux_zero_corner_root has them,
        // and taking them here too would record the same point twice.
        if (std::fabs(p - a) < t || std::fabs(p - b) < t)
            continue;
        NUX_XSSD *out[4];
        int st = 0;
        const int n = along_u ? nux_zero_ssxd_pair(p, fixed, f, S, out, Hsegs, &st)
                              : nux_zero_ssxd_pair(fixed, p, f, S, out, Hsegs, &st);
        for (int k = 0; k < n; ++k) {
            nux_zero_cell_add(out[k], lo);
            nux_zero_cell_add(out[k], hi);
        }
    }
    (void)status;
    return flag;
}

// Sets up one grid cell: the Bezier patch of its span, the derived function over it, and the
// records on the edges it answers for. When the patch or the function cannot be made, the cell
// stays without a patch and is dropped by the resolve step.
void nux_zero_gather_bisp(NUX_SNODE *span, int iu, int iv, NUX_XSS_HEADER *Hsegs)
{
    ZcontGrid &g = zcont_grid;
    auto *S = static_cast<NUX_SURFACE *>(Hsegs->srfB);
    auto *cb = static_cast<NUX_ZERO_CB *>(Hsegs->srfA);
    NUX_ZERO_CELL *c = zcont_cell_at(iu, iv);
    if (!S || !cb || !cb->fn || !c)
        return;
    const size_t k = static_cast<size_t>(iu) * static_cast<size_t>(g.nv) + static_cast<size_t>(iv);
    S->node = span;
    int err = 0;
    NUX_SURFACE *sp = nux_srf_sp_to_Bez(S, nullptr, &err);
    if (!sp)
        return;
    g.spans[k] = sp;
    NUX_SURFACE *f = cb->fn(sp, cb->data);
    if (!f)
        return;
    // The function's patch is put on the cell's own parameter range, so that one (u, v) addresses
    // the same point in f, in the span patch and in the cell's bounds.
    nux_srf_chv_lnu(f, c->u0, c->u1);
    nux_srf_chv_lnv(f, c->v0, c->v1);
    f->node = f->node0;
    // The patch is kept even if the test below finds no zero in it, because the cell then owns and
    // later frees it.
    c->patch = f;
    if (zcont_no_zero(f))
        return;
    int st = 0;
    // Each cell answers for its high edges and far corner, and only cells in the first row or
    // column add the low ones, so no edge or corner is searched twice. On a 2 by 2 grid the
    // corners come to 1 + 2 + 2 + 4 = 9, each tested once.
    if (iu == 0 && iv == 0)
        nux_zero_corner_root(iu, iv, 0, 0, f, sp, Hsegs, &st);
    if (iu == 0) {
        nux_zero_corner_root(iu, iv, 0, 1, f, sp, Hsegs, &st);
        nux_zero_edge_roots(0, nullptr, c, sp, Hsegs, &st);
    }
    if (iv == 0) {
        nux_zero_corner_root(iu, iv, 1, 0, f, sp, Hsegs, &st);
        nux_zero_edge_roots(1, nullptr, c, sp, Hsegs, &st);
    }
    nux_zero_corner_root(iu, iv, 1, 1, f, sp, Hsegs, &st);
    nux_zero_edge_roots(0, c, zcont_cell_at(iu + 1, iv), sp, Hsegs, &st);
    nux_zero_edge_roots(1, c, zcont_cell_at(iu, iv + 1), sp, Hsegs, &st);
}

// Builds the grid and all boundary records; it must run before nux_zero_resolve. Any earlier grid
// on this thread is dropped first, and with it the patch ids and the record map.
void nux_zero_gather(NUX_XSS_HEADER *Hsegs)
{
    nux_zero_ungather();
    if (!Hsegs || !Hsegs->srfB)
        return;
    auto *S = static_cast<NUX_SURFACE *>(Hsegs->srfB);
    ZcontGrid &g = zcont_grid;
    g.nu = nux_n_spu_in_srf(S);
    g.nv = nux_n_spv_in_srf(S);
    if (g.nu < 1 || g.nv < 1) {
        g.nu = g.nv = 0;
        return;
    }
    std::vector<double> ku(static_cast<size_t>(g.nu) + 1), kv(static_cast<size_t>(g.nv) + 1);
    nux_srf_dom_knots(S, 0, ku.data(), g.nu + 1);
    nux_srf_dom_knots(S, 1, kv.data(), g.nv + 1);
    const size_t n = static_cast<size_t>(g.nu) * static_cast<size_t>(g.nv);
    g.cells.assign(n, nullptr);
    g.spans.assign(n, nullptr);
    // All cells must exist before the first span is processed, since its roots are also offered to
    // the neighbours at iu + 1 and iv + 1.
    for (int iv = 0; iv < g.nv; ++iv)
        for (int iu = 0; iu < g.nu; ++iu)
            g.cells[static_cast<size_t>(iu) * static_cast<size_t>(g.nv) + static_cast<size_t>(iv)] =
                zcont_cell_new(ku[static_cast<size_t>(iu)], kv[static_cast<size_t>(iv)],
                               ku[static_cast<size_t>(iu) + 1], kv[static_cast<size_t>(iv) + 1]);
    // First span node: the last node sharing the domain's first knots.
    NUX_SNODE *row = S->node0;
    while (row->unext && row->unext->u == row->u)
        row = row->unext;
    while (row->vnext && row->vnext->v == row->v)
        row = row->vnext;
    // nux_zero_gather_bisp moves S->node to select the span to extract, so the caller's value is
    // put back at the end.
    NUX_SNODE *saved = S->node;
    for (int iv = 0; iv < g.nv && row; ++iv) {
        NUX_SNODE *nd = row;
        for (int iu = 0; iu < g.nu && nd; ++iu) {
            nux_zero_gather_bisp(nd, iu, iv, Hsegs);
            nd = nux_srf_next_node(S, nd, 1);
        }
        row = nux_srf_next_node(S, row, 0);
    }
    S->node = saved;
}

// Tells whether record a comes before record b along a line. At equal positions an exit heading up
// (d > 0) or an entry heading down (d < 0) comes first, because its piece lies on the lower side
// of the point.
int nux_zero_ordered(double a, double b, double d, int code)
{
    if (std::fabs(b - a) >= NUX_tol_dist)
        return a < b ? 1 : 0;
    if (code == -1)
        return d < 0 ? 1 : 0;
    if (code == 1)
        return d > 0 ? 1 : 0;
    return 0;
}

// Newton's method on fu = fv = 0, with at most ten steps. For f = (u - 0.3)^2 + (v - 0.4)^2 from
// (0, 0), the determinant is 4 and the first step lands on (0.3, 0.4). The determinant is tested
// before convergence, so a degenerate critical point is refused even when the start is already on
// it.
int nux_zero_cn_iterate(NUX_SURFACE *f, double *u, double *v)
{
    if (!f || !u || !v)
        return 0;
    const double t = zcont_tol();
    for (int it = 0; it < 10; ++it) {
        double F[2], Fu[2], Fv[2], Fuu[2], Fuv[2], Fvv[2];
        nux_eval_srf_2(*u, *v, f, F, Fu, Fv, Fuu, Fuv, Fvv);
        const double det = Fuu[0] * Fvv[0] - Fuv[0] * Fuv[0];
        if (std::fabs(det) < t)
            return 0;
        if (std::fabs(Fu[0]) < t && std::fabs(Fv[0]) < t)
            return 1;
        *u += (Fuv[0] * Fv[0] - Fvv[0] * Fu[0]) / det;
        *v += (Fuv[0] * Fu[0] - Fuu[0] * Fv[0]) / det;
    }
    return 0;
}

// Looks for a critical point of f to split at. A closed zero curve inside a cell touches no edge
// and leaves no record, but f has an extremum within it; cutting there makes the loop cross the
// cut. Returns 7 for a point inside, 5 or 6 for one on a single edge, 0 for none.
int nux_zero_common_normal(NUX_SURFACE *f, double *u, double *v)
{
    if (!f || !u || !v)
        return 0;
    double du[2], dv[2];
    nux_dom_def_srf(f, du, dv);
    const double t = zcont_tol();
    for (int j = 0; j <= f->mv; ++j)
        for (int i = 0; i <= f->mu; ++i) {
            const double c = zcont_val(f, i, j);
            bool cand = false;
            if (i > 0 && i < f->mu) {
                const double a = zcont_val(f, i - 1, j), b = zcont_val(f, i + 1, j);
                cand = (c >= a && c >= b) || (c <= a && c <= b);
            }
            if (!cand && j > 0 && j < f->mv) {
                const double a = zcont_val(f, i, j - 1), b = zcont_val(f, i, j + 1);
                cand = (c >= a && c >= b) || (c <= a && c <= b);
            }
            if (!cand)
                continue;
            // Each coefficient that is a local extremum along its row or column gives a start at
            // its proportional place in the domain: i = 1 of mu = 4 starts a quarter of the way
            // across.
            double uu = du[0] + (du[1] - du[0]) * i / f->mu, vv = dv[0] + (dv[1] - dv[0]) * j / f->mv;
            if (!nux_zero_cn_iterate(f, &uu, &vv))
                continue;
            if (uu < du[0] - t || uu > du[1] + t || vv < dv[0] - t || vv > dv[1] + t)
                continue;
            const bool iu = uu > du[0] + t && uu < du[1] - t;
            // Counts the edges from which the point is clearly inside. Four means interior, so
            // both directions are cut. Three means it lies on one edge, so only the direction
            // along that edge is cut. Corners give two and are passed over, since a cut there
            // would not divide the cell.
            const int sides = (uu > du[0] + t) + (uu < du[1] - t) + (vv > dv[0] + t) + (vv < dv[1] - t);
            if (sides < 3)
                continue;
            *u = uu, *v = vv;
            return sides == 4 ? 7 : (iu ? 5 : 6);
        }
    return 0;
}

// Measures position clockwise around the cell from (u0, v1): along the top, down the right side,
// back along the bottom and up the left. In the cell [0, 2] x [0, 1], the point (2, 0.25) gives 2
// + 0.75 = 2.75 and (0.5, 0) gives 2 + 1 + 1.5 = 4.5. A point on no edge gives -1.
double nux_zero_perim_t(const double *uv, double u0, double u1, double v0, double v1)
{
    const double t = NUX_tol_dist, Du = u1 - u0, Dv = v1 - v0;
    if (std::fabs(uv[1] - v1) < t)
        return uv[0] - u0;
    if (std::fabs(uv[0] - u1) < t)
        return Du + (v1 - uv[1]);
    if (std::fabs(uv[1] - v0) < t)
        return Du + Dv + (u1 - uv[0]);
    if (std::fabs(uv[0] - u0) < t)
        return 2 * Du + Dv + (uv[1] - v0);
    return -1.0;
}

// The inverse of nux_zero_perim_t, with s wrapped around the perimeter. In the cell [0, 2] x [0,
// 1] the length is 6, so s = 7 becomes 1 and gives (1, 1).
void nux_zero_perim_pt(double *uv, double s, double u0, double u1, double v0, double v1)
{
    const double Du = u1 - u0, Dv = v1 - v0, L = 2 * (Du + Dv);
    if (L > 0)
        s = std::fmod(s, L);
    if (s < 0)
        s += L;
    if (s <= Du)
        uv[0] = u0 + s, uv[1] = v1;
    else if (s <= Du + Dv)
        uv[0] = u1, uv[1] = v1 - (s - Du);
    else if (s <= 2 * Du + Dv)
        uv[0] = u1 - (s - Du - Dv), uv[1] = v0;
    else
        uv[0] = u0, uv[1] = v0 + (s - 2 * Du - Dv);
}

// Joins an entry and an exit of the same cell into one piece, in either argument order. Two
// records of the same sign, or a zero code, are ignored. The seam returns come before m_seg is
// set, so those records stay open for another join.
void nux_zero_link(NUX_XSSD *a, NUX_XSSD *b, NUX_SURFACE *f, NUX_XSS_HEADER *Hsegs)
{
    if (!a || !b || !Hsegs || (a->s_e_i > 0) == (b->s_e_i > 0) || a->s_e_i == 0 || b->s_e_i == 0)
        return;
    const double t = NUX_tol_dist;
    if (auto *S = static_cast<NUX_SURFACE *>(Hsegs->srfB)) {
        double du[2], dv[2];
        nux_dom_def_srf(S, du, dv);
        // Both on the seam of a closed surface and running along it: the
        // same point seen from both sides, not a piece.
        if (S->formu != 0 && std::fabs(a->A.pV[0] - du[1]) < t && std::fabs(b->A.pV[0] - du[1]) < t &&
            std::fabs(a->A.dpV[0]) < t && std::fabs(b->A.dpV[0]) < t)
            return;
        if (S->formv != 0 && std::fabs(a->A.pV[1] - dv[1]) < t && std::fabs(b->A.pV[1] - dv[1]) < t &&
            std::fabs(a->A.dpV[1]) < t && std::fabs(b->A.dpV[1]) < t)
            return;
    }
    NUX_XSSD *X = a->s_e_i > 0 ? a : b, *E = X == a ? b : a;
    X->m_seg = 1;
    E->m_seg = 1;
    NUX_XSS_PSEG *sx = nux_zero_seg_of(X), *se = nux_zero_seg_of(E);
    if (!sx || !se)
        return;
    // The patch id goes on the entry record because a piece runs from its entry to the exit that
    // follows it in the chain.
    E->V_id = zcont_patch_id(f);
    // Both records in one segment means the chain has closed. Its last record already leads to its
    // first, so only the ends are changed: equal ends mark the loop.
    if (sx == se) {
        se->ssxd0 = se->ssxd1;
        return;
    }
    // An open exit is the first record of its chain and an open entry the last of its own, so sx
    // can be appended whole. X->prev is then the tail of sx and E->next the head of se, and those
    // two close the merged ring.
    NUX_XSSD *xp = X->prev, *en = E->next;
    E->next = X;
    X->prev = E;
    xp->next = en;
    en->prev = xp;
    se->ssxd1 = xp;
    for (NUX_XSSD *r = X;; r = r->next) {
        zcont_grid.seg[r] = se;
        if (r == xp)
            break;
    }
    auto *head = reinterpret_cast<NUX_XSS_PSEG *>(Hsegs->pseg0);
    // The header must not keep pointing at the segment about to be dropped, so the next one in the
    // ring takes its place, or se if there is no other.
    if (head == sx)
        Hsegs->pseg0 = reinterpret_cast<NUX_PSEG *>(sx->next != sx ? sx->next : se);
    // The records now belong to se, so the emptied segment must let go of them before it is
    // released.
    sx->ssxd0 = sx->ssxd1 = nullptr;
    nux_db_xss_ptseg(&sx);
}

// Pairs the records inside each grid cell; it needs the grid left by nux_zero_gather. The cell's
// own patch is also passed as the span's patch, so ids given to pieces refer to it and not to
// patches of split cells, which are freed on the way.
void nux_zero_resolve(NUX_XSS_HEADER *Hsegs)
{
    ZcontGrid &g = zcont_grid;
    g.unpaired = 0;
    for (int iv = 0; iv < g.nv; ++iv)
        for (int iu = 0; iu < g.nu; ++iu) {
            NUX_ZERO_CELL *c = zcont_cell_at(iu, iv);
            const size_t k = static_cast<size_t>(iu) * static_cast<size_t>(g.nv) + static_cast<size_t>(iv);
            if (c)
                zcont_resolve_cell(0, c, c->patch, g.spans[k], Hsegs);
        }
}

// Builds the curve of differences between the two coefficient rows at one edge. They are not
// multiplied by the degree or divided by the parameter range, so the curve gives the cross
// derivative only up to a constant factor. A supplied curve is refilled only if its degree and
// dimension fit and it is not rational; otherwise the result is null.
static NUX_SPLINE *zcont_xdir(int last, NUX_SURFACE *f, NUX_SPLINE *b, bool u_side)
{
    if (!f || !f->node0 || !f->noden)
        return nullptr;
    const int across = u_side ? f->mu : f->mv, deg = u_side ? f->mv : f->mu;
    if (across < 1)
        return nullptr;
    // For a rational patch the weight is differenced as one more coordinate, so the result is a
    // plain curve of one dimension more.
    const int cc = f->dim + ((f->ratu || f->ratv) ? 1 : 0);
    if (b && (b->m != deg || b->dim != cc || b->rat != 0 || !b->node0))
        return nullptr;
    if (!b)
        b = nux_Bez_get(deg, 0, 0, cc);
    if (!b)
        return nullptr;
    const int r1 = last ? across : 1, r0 = last ? across - 1 : 0;
    NUX_CNODE *c = b->node0;
    for (int k = 0; k <= deg && c; ++k, c = c->next) {
        const double *p1 = (u_side ? nux_snd_ij(f, r1, k) : nux_snd_ij(f, k, r1))->Pw;
        const double *p0 = (u_side ? nux_snd_ij(f, r0, k) : nux_snd_ij(f, k, r0))->Pw;
        for (int d = 0; d < cc; ++d)
            c->Pw[d] = p1[d] - p0[d];
    }
    double du[2], dv[2];
    nux_dom_def_srf(f, du, dv);
    if (b->node0->t)
        *b->node0->t = u_side ? dv[0] : du[0];
    if (b->noden != b->node0 && b->noden->t)
        *b->noden->t = u_side ? dv[1] : du[1];
    b->node = b->node0;
    nux_boxdel(b);
    return b;
}

NUX_SPLINE *nux_bs_Bez_uxdir(int last, NUX_SURFACE *patch, NUX_SPLINE *bez)
{
    return zcont_xdir(last, patch, bez, true);
}

NUX_SPLINE *nux_bs_Bez_vxdir(int last, NUX_SURFACE *patch, NUX_SPLINE *bez)
{
    return zcont_xdir(last, patch, bez, false);
}

void nux_zero_ws_free(void)
{
    // Swapping with an empty vector gives the memory back, where clear would keep the capacity.
    // This affects the calling thread's buffer only.
    std::vector<double>().swap(zcont_ws);
}

// Frees cells, patches and span patches, and empties the lookups. Point segments and their records
// are not touched, but nux_zero_seg_of and nux_zero_lookup_id find nothing for them afterwards.
void nux_zero_ungather(void)
{
    ZcontGrid &g = zcont_grid;
    for (auto &c : g.cells)
        zcont_cell_free(&c);
    for (auto &s : g.spans)
        if (s)
            nux_db_srf(&s);
    g.cells.clear();
    g.spans.clear();
    g.seg.clear();
    g.ids.clear();
    g.nu = g.nv = 0;
}

} // extern "C"

namespace {

// Pairs two entries and two exits without splitting, by finding a line through the cell that
// separates the two pieces. Returns 0, with nothing linked, when no such line is confirmed, and
// the caller then splits.
int zcont_link22(const ZcontCensus &k, NUX_ZERO_CELL *c, NUX_SURFACE *fs, NUX_XSS_HEADER *H)
{
    NUX_XSSD *r[4] = {k.ent[0], k.ext[0], k.ent[1], k.ext[1]};
    double s[4];
    for (int i = 0; i < 4; ++i) {
        s[i] = nux_zero_perim_t(r[i]->A.pV, c->u0, c->u1, c->v0, c->v1);
        if (s[i] < 0) {
            std::fputs("Dilemma: a boundary root not on any boundary.\n", stderr);
            return 0;
        }
    }
    const double L = 2 * ((c->u1 - c->u0) + (c->v1 - c->v0));
    double M[4][2];
    for (int i = 0; i < 4; ++i) {
        double arc = std::fmod(s[(i + 1) % 4] - s[i], L);
        // fmod keeps the sign of its argument, so an arc that passes the starting corner comes out
        // negative and is brought back into range.
        if (arc < 0)
            arc += L;
        nux_zero_perim_pt(M[i], s[i] + 0.5 * arc, c->u0, c->u1, c->v0, c->v1);
    }
    // M[i] is the middle of the perimeter between records i and i + 1. The line from M[0] to M[2]
    // has records 1 and 2 on one side and 3 and 0 on the other; the line from M[1] to M[3]
    // separates 0 and 1 from 2 and 3.
    double D1[2] = {M[0][0] - M[2][0], M[0][1] - M[2][1]}, D2[2] = {M[1][0] - M[3][0], M[1][1] - M[3][1]};
    double A1 = 0, A2 = 0;
    for (int i = 0; i < 4; ++i) {
        A1 += std::fabs(D1[0] * r[i]->A.dpV[0] + D1[1] * r[i]->A.dpV[1]);
        A2 += std::fabs(D2[0] * r[i]->A.dpV[0] + D2[1] * r[i]->A.dpV[1]);
    }
    const double l1 = std::hypot(D1[0], D1[1]), l2 = std::hypot(D2[0], D2[1]);
    A1 = l1 > 0 ? A1 / l1 : 0;
    A2 = l2 > 0 ? A2 / l2 : 0;
    // The sums measure how far the four directions run parallel to each line. The more parallel
    // line is the better separator, and a tie goes to M[1] to M[3].
    const bool diag02 = A2 < A1;
    const double *P = diag02 ? M[0] : M[1], *Q = diag02 ? M[2] : M[3];
    bool neg = false, pos = false;
    // Samples f at 0.05, 0.15 up to 0.95 of the line. Values of both signs mean that a zero curve
    // crosses it, so the pairing it suggests cannot be relied on.
    for (int i = 0; i < 10; ++i) {
        const double a = 0.05 + 0.1 * i;
        double F[2];
        nux_eval_srf_0(P[0] + a * (Q[0] - P[0]), P[1] + a * (Q[1] - P[1]), c->patch, F);
        neg = neg || F[0] < -NUX_tol_dist;
        pos = pos || F[0] > NUX_tol_dist;
    }
    if (neg && pos)
        return 0;
    if (diag02) {
        nux_zero_link(r[0], r[3], fs, H);
        nux_zero_link(r[1], r[2], fs, H);
    } else {
        nux_zero_link(r[1], r[0], fs, H);
        nux_zero_link(r[2], r[3], fs, H);
    }
    return 1;
}

// Decides what happens to a cell. 0 means finished, with any possible links made; 1 and 2 ask for
// a cut in u or v between records; 5, 6 and 7 ask for a cut at a critical point. The cut position
// is returned in u or v.
int zcont_plan(int depth, NUX_ZERO_CELL *c, NUX_SURFACE *fs, NUX_XSS_HEADER *H, double *u, double *v)
{
    const double t = NUX_tol_dist;
    ZcontCensus k;
    if (c->u1 - c->u0 < t || c->v1 - c->v0 < t || depth > NUX_ZERO_MAX_DEPTH) {
        // Out of room to split: records still unpaired are lost to the
        // chains, so they are counted for the run to report.
        zcont_census(c, &k);
        const int N = k.ne + 11 * k.nx;
        if (k.extra || (N != 0 && N != 1 && N != 11))
            zcont_grid.unpaired += k.ne + k.nx + k.extra;
        return 0;
    }
    // This comes before the pairing because a cell with one entry and one exit may still hide a
    // closed loop, which would be lost if the cell were finished now.
    const int cn = nux_zero_common_normal(c->patch, u, v);
    if (cn)
        return cn;
    zcont_census(c, &k);
    // With at most ten of each kind, ne + 11 * nx is unique for each pair of counts: 12 is one of
    // each, 24 is two of each, and 1 or 11 is a lone record with nothing to join. Overflow becomes
    // -1, which always leads to a split.
    const int N = k.extra ? -1 : k.ne + 11 * k.nx;
    if (N == 0 || N == 1 || N == 11)
        return 0;
    if (N == 12) {
        nux_zero_link(k.ent[0], k.ext[0], fs, H);
        return 0;
    }
    if (N == 24 && zcont_link22(k, c, fs, H))
        return 0;
    std::vector<double> us, vs;
    for (int i = 0; i < k.ne; ++i)
        us.push_back(k.ent[i]->A.pV[0]), vs.push_back(k.ent[i]->A.pV[1]);
    for (int i = 0; i < k.nx; ++i)
        us.push_back(k.ext[i]->A.pV[0]), vs.push_back(k.ext[i]->A.pV[1]);
    double best = -1.0;
    int plan = 0;
    zcont_gap(us, c->u1 - c->u0, 1, &best, &plan, u);
    zcont_gap(vs, c->v1 - c->v0, 2, &best, &plan, v);
    // A gap of width zero puts the split on the cell's edge, which would
    // leave the cell as it was: halve its wider side instead.
    if ((plan == 1 && (*u <= c->u0 + t || *u >= c->u1 - t)) || (plan == 2 && (*v <= c->v0 + t || *v >= c->v1 - t)))
        plan = 0;
    if (plan == 0) {
        if (c->u1 - c->u0 >= c->v1 - c->v0)
            plan = 1, *u = 0.5 * (c->u0 + c->u1);
        else
            plan = 2, *v = 0.5 * (c->v0 + c->v1);
    }
    return plan;
}

// A record on the cut can go to both halves, as zcont_add_one judges each by position and
// direction. The parent's list is emptied afterwards, so the parent must not be resolved again.
void zcont_distrib(NUX_ZERO_CELL *lo, NUX_ZERO_CELL *c, NUX_ZERO_CELL *hi)
{
    for (NUX_ZERO_CELL_PT *p = c->pts; p; p = p->next) {
        zcont_add_one(p->x, lo);
        zcont_add_one(p->x, hi);
    }
    zcont_release_pts(c);
}

void zcont_spl(int in_u, NUX_ZERO_CELL *c, double x, NUX_ZERO_CELL **lo, NUX_ZERO_CELL **hi, NUX_SURFACE *fs,
               NUX_SURFACE *S, NUX_XSS_HEADER *H)
{
    const double t = NUX_tol_dist;
    *lo = in_u ? zcont_cell_new(c->u0, c->v0, x, c->v1) : zcont_cell_new(c->u0, c->v0, c->u1, x);
    *hi = in_u ? zcont_cell_new(x, c->v0, c->u1, c->v1) : zcont_cell_new(c->u0, x, c->u1, c->v1);
    // Each half gets its own copy, so the parent patch is unchanged and every cell can free its
    // patch independently.
    NUX_SURFACE *a = nux_srf_copy(c->patch, nullptr), *b = nux_srf_copy(c->patch, nullptr);
    if (in_u)
        nux_Bezs_spl_u(b, x, a);
    else
        nux_Bezs_spl_v(b, x, a);
    a->node = a->node0;
    b->node = b->node0;
    (*lo)->patch = a;
    (*hi)->patch = b;
    zcont_distrib(*lo, c, *hi);
    int st = 0;
    if (!nux_zero_edge_roots(in_u ? 0 : 1, *lo, *hi, S, H, &st))
        return;
    // The split line is itself a zero line: join its pieces in order along it.
    std::vector<NUX_XSSD *> on;
    // Scanning lo alone is enough: a record running along the cut passes the direction test for
    // both halves. Linking sets m_seg, so hi will not use it again.
    for (NUX_ZERO_CELL_PT *p = (*lo)->pts; p; p = p->next) {
        NUX_XSSD *r = p->x;
        const double across = in_u ? r->A.pV[0] : r->A.pV[1];
        const double d_across = in_u ? r->A.dpV[0] : r->A.dpV[1];
        if (r->m_seg == 0 && std::fabs(across - x) < t && std::fabs(d_across) < t)
            on.push_back(r);
    }
    const int along = in_u ? 1 : 0;
    for (bool swapped = true; swapped;) {
        swapped = false;
        for (size_t i = 0; i + 1 < on.size(); ++i)
            if (!nux_zero_ordered(on[i]->A.pV[along], on[i + 1]->A.pV[along], on[i]->A.dpV[along],
                                  on[i]->s_e_i)) {
                std::swap(on[i], on[i + 1]);
                swapped = true;
            }
    }
    // Sorted along the line, neighbours 0 and 1 bound one piece, 2 and 3 the next, and so on. An
    // odd last record stays open.
    for (size_t i = 0; i + 1 < on.size(); i += 2)
        nux_zero_link(on[i + 1], on[i], fs, H);
}

// Splits a cell until zcont_plan has nothing left to do. While c shrinks, fs and S remain those of
// the whole span, so links carry a lasting patch and edge roots use the full surface. The cell
// itself is left for the caller to free.
void zcont_resolve_cell(int depth, NUX_ZERO_CELL *c, NUX_SURFACE *fs, NUX_SURFACE *S, NUX_XSS_HEADER *H)
{
    if (!c->patch || zcont_no_zero(c->patch)) {
        zcont_release_pts(c);
        return;
    }
    double u = 0, v = 0;
    const int plan = zcont_plan(depth, c, fs, H, &u, &v);
    if (plan == 0) {
        zcont_release_pts(c);
        return;
    }
    NUX_ZERO_CELL *lo = nullptr, *hi = nullptr;
    // Plans 2 and 6 cut at v, and 1, 5 and 7 at u. Plan 7 then cuts both halves at v to make four
    // quarters.
    zcont_spl(plan == 2 || plan == 6 ? 0 : 1, c, plan == 2 || plan == 6 ? v : u, &lo, &hi, fs, S, H);
    if (plan == 7) {
        NUX_ZERO_CELL *q[4];
        // A zero where the two cuts meet is recorded by the first cut only. In these two cuts it
        // lies at the end of the edge, where nux_zero_edge_roots skips it, and zcont_distrib hands
        // the existing record on to the quarters.
        zcont_spl(0, lo, v, &q[0], &q[1], fs, S, H);
        zcont_spl(0, hi, v, &q[2], &q[3], fs, S, H);
        // The halves can go before the quarters are resolved, since their records and patches have
        // already been passed on or copied.
        zcont_cell_free(&lo);
        zcont_cell_free(&hi);
        for (auto &qc : q) {
            zcont_resolve_cell(depth + 1, qc, fs, S, H);
            zcont_cell_free(&qc);
        }
        return;
    }
    zcont_resolve_cell(depth + 1, lo, fs, S, H);
    zcont_cell_free(&lo);
    zcont_resolve_cell(depth + 1, hi, fs, S, H);
    zcont_cell_free(&hi);
}

} // namespace
