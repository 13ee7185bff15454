#include "NurbsKernel/C/shells/nux_shbool.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/faceops/nux_segcomb.h"
#include "NurbsKernel/C/faceops/nux_tefxd.h"
#include "NurbsKernel/C/ffx/nux_tef2ff.h"
#include "NurbsKernel/C/interface/nux_nuxi.h"
#include "NurbsKernel/C/interface/nux_nuxiinter.h"
#include "NurbsKernel/C/nearest/nux_rma.h"
#include "NurbsKernel/C/objects/nux_box.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/objects/nux_vec.h"
#include "NurbsKernel/C/shells/nux_shtrim.h"
#include "NurbsKernel/C/shells/nux_tesegs.h"
#include "NurbsKernel/C/topology/nux_facesh.h"
#include "NurbsKernel/C/topology/nux_shpred.h"

namespace {

const int kShUnionOp = 6188;

// What the failed run left of sh goes; the copy's faces take its place.
void shbool_restore(NUX_SHELL* sh, NUX_SHELL** copy)
{
    NUX_SHELL* left = nux_bld_sh(nullptr, nullptr, nullptr, 0, sh->face0);
    sh->face0 = (*copy)->face0;
    for (NUX_FACE* f = sh->face0; f;) {
        f->owner = sh;
        f = f->next == sh->face0 ? nullptr : f->next;
    }
    (*copy)->face0 = nullptr;
    nux_delete(copy);
    nux_delete(&left);
    nux_boxdel(sh);
    nux_box(sh);
}

// The working records of one union run. Where the conversion met faces
// coinciding with opposed normals, the run goes on with copies of the
// operands kept (keepA, keepB) and the inner reports held back: a sound
// result is taken, nothing cut puts the operands back and returns null,
// anything else puts them back and fails the conversion.
struct ShboolRun {
    NUX_SHELL *a, *b;
    NUX_TEFXDH *hA = nullptr, *hB = nullptr;
    NUX_FFXDH* ff = nullptr;
    NUX_FTES *rA = nullptr, *rB = nullptr;
    NUX_SHELL *keepA = nullptr, *keepB = nullptr;
    nux_error_fn hook = nullptr;
    void free_all(int flag)
    {
        nux_db_tefxdh(&hA);
        nux_db_tefxdh(&hB);
        nux_db_ffxdh(&ff);
        nux_db_ftes(&rA, flag);
        nux_db_ftes(&rB, flag);
    }
    bool keeping() const { return keepA != nullptr; }
    void keep()
    {
        keepA = nux_sh_copy(a);
        keepB = nux_sh_copy(b);
        hook = nux_error;
        nux_error_init_func(nullptr);
    }
    void drop_kept_restoring()
    {
        nux_error_init_func(hook);
        shbool_restore(a, &keepA);
        shbool_restore(b, &keepB);
    }
    void drop_kept()
    {
        nux_error_init_func(hook);
        nux_delete(&keepA);
        nux_delete(&keepB);
    }
};

bool shbool_boxes_apart(NUX_SHELL* a, NUX_SHELL* b)
{
    nux_mmbox *ba = nux_box(a), *bb = nux_box(b);
    return !ba || !bb || !nux_box_Xover(ba, bb, 2.0 * NUX_tol_dist, 3);
}

// Trimming edges with a 3D curve but no twin pointing back.
int shbool_open_edges(NUX_SHELL* sh)
{
    int n = 0;
    for (NUX_FACE* f = sh ? sh->face0 : nullptr; f;) {
        for (NUX_BOUNDARY* b = f->ob; b;) {
            for (NUX_TEDGE* te = b->te0; te;) {
                n += nux_edge_of_te(te) && (!te->twin || te->twin->twin != te);
                te = te->next == b->te0 ? nullptr : te->next;
            }
            b = b->next == f->ob ? nullptr : b->next;
        }
        f = f->next == sh->face0 ? nullptr : f->next;
    }
    return n;
}

// Where an old edge was split at a vertex of the new curves, its pedge
// ends at the curve's parameter point, its 3D edge at the point found on
// the edge: the two lie up to the boolean's tolerance apart. The edge's
// parameter tolerance covers that gap; larger gaps are left to the check.
void shbool_cover_split_ends(NUX_SHELL* sh, double tol)
{
    for (NUX_FACE* f = sh->face0; f;) {
        for (NUX_BOUNDARY* b = f->ob; b && f->srf;) {
            for (NUX_TEDGE* te = b->te0; te;) {
                double d[2];
                if (te->pedge && nux_domain(te->pedge, d) == 0)
                    for (int end = 0; end < 2; ++end) {
                        double uv[4], S[4], E[4];
                        const bool ok = (end ? nux_evalb1_0(d[1], te->pedge, uv) : nux_eval1_0(d[0], te->pedge, uv)) >= 0 &&
                                        nux_eval2_0(uv[0], uv[1], f->srf, S) >= 0 &&
                                        (end ? nux_evalb1_0(d[1], te, E) : nux_eval1_0(d[0], te, E)) >= 0;
                        const double g = ok ? nux_v_dist(S, E, 3) : 0.0;
                        if (g > te->pe_tol + te->e_tol && g <= tol)
                            te->pe_tol = g;
                    }
                te = te->next == b->te0 ? nullptr : te->next;
            }
            b = b->next == f->ob ? nullptr : b->next;
        }
        f = f->next == sh->face0 ? nullptr : f->next;
    }
}

// Whether every trimming edge's parameter curve stays on its face's
// surface domain, within a tenth of its extent: curves fitted at a coarse
// tolerance overshoot near a pole (by 4% seen), but one fitted across a
// face's corner can leave it by far (64% seen), and one past a pole by
// 16% left a gap in the shell; the face then bounds a region the check does
// not see.
bool shbool_pedges_inside(NUX_SHELL* sh)
{
    for (NUX_FACE* f = sh->face0; f;) {
        double sd[4]; // u0, v0, u1, v1
        if (f->srf && nux_domain(f->srf, sd) == 0) {
            const double mu = 0.1 * (sd[2] - sd[0]), mv = 0.1 * (sd[3] - sd[1]);
            for (NUX_BOUNDARY* b = f->ob; b;) {
                for (NUX_TEDGE* te = b->te0; te;) {
                    double d[2];
                    if (te->pedge && nux_domain(te->pedge, d) == 0)
                        for (int i = 0; i <= 32; ++i) {
                            double uv[4];
                            if (nux_eval1_0(d[0] + (d[1] - d[0]) * i / 32.0, te->pedge, uv) < 0)
                                continue;
                            if (uv[0] < sd[0] - mu || uv[0] > sd[2] + mu || uv[1] < sd[1] - mv || uv[1] > sd[3] + mv)
                                return false;
                        }
                    te = te->next == b->te0 ? nullptr : te->next;
                }
                b = b->next == f->ob ? nullptr : b->next;
            }
        }
        f = f->next == sh->face0 ? nullptr : f->next;
    }
    return true;
}

// Whether ok(face, te, E, d) holds for every new trimming edge of the
// shell with a 3D curve E and a parameter curve over d.
template <class F> bool shbool_each_made(NUX_SHELL* sh, const std::vector<NUX_TEDGE*>& made, F&& ok)
{
    for (NUX_FACE* f = sh->face0; f;) {
        for (NUX_BOUNDARY* b = f->ob; b && f->srf;) {
            for (NUX_TEDGE* te = b->te0; te;) {
                void* E = nux_edge_of_te(te);
                double d[2];
                if (E && te->pedge && std::binary_search(made.begin(), made.end(), te) &&
                    nux_domain(te->pedge, d) == 0 && !ok(f, te, E, d))
                    return false;
                te = te->next == b->te0 ? nullptr : te->next;
            }
            b = b->next == f->ob ? nullptr : b->next;
        }
        f = f->next == sh->face0 ? nullptr : f->next;
    }
    return true;
}

// Points along a curve, k per B-spline of it, within [lo, hi] of its
// parameter: a curve's pieces may span parameter ranges of very different
// lengths, and even steps over its domain can pass a whole piece by (one
// of 10^-7 of the domain took a parameter curve far off its face unseen).
bool shbool_samples(void* crv, double lo, double hi, int k, int dim, std::vector<double>& out)
{
    out.clear();
    NUX_SPLINE* first = nullptr;
    const int id = nux_id_object(crv);
    if (id == NUX_SPLINE_ID)
        first = static_cast<NUX_SPLINE*>(crv);
    else if (id == NUX_CURVE_ID)
        first = static_cast<NUX_CURVE*>(crv)->bs0;
    for (NUX_SPLINE* bs = first; bs;) {
        double d[2];
        if (nux_domain(bs, d) != 0)
            return false;
        const double a = std::fmax(d[0], lo), b = std::fmin(d[1], hi);
        for (int i = 0; a <= b && i <= k; ++i) {
            double P[4];
            if (nux_eval1_0(a + (b - a) * i / k, bs, P) < 0)
                return false;
            out.insert(out.end(), P, P + dim);
        }
        bs = id == NUX_SPLINE_ID || bs->next == first ? nullptr : bs->next;
    }
    return !out.empty();
}

double shbool_polyline_length(const std::vector<double>& P)
{
    double L = 0.0;
    for (size_t i = 3; i + 2 < P.size(); i += 3)
        L += nux_v_dist(&P[i - 3], &P[i], 3);
    return L;
}

// Whether each new trimming edge's parameter curve runs along its 3D curve
// once: the image no longer than the stretch of the 3D curve it stands for.
// A parameter curve that turned back along its way (its far end taken on
// the other side of the seam: the circle covered one and a half times, the
// face's slit around the sphere bounding nothing) or one with a piece off
// across its face lies on the curve's path at its samples, yet is longer.
bool shbool_pedges_run_once(NUX_SHELL* sh, const std::vector<NUX_TEDGE*>& made)
{
    const int kPerPiece = 16;
    std::vector<double> uv, img, Q;
    return shbool_each_made(sh, made, [&](NUX_FACE* f, NUX_TEDGE* te, void* E, const double* d) {
        const double lo = te->revedge ? -d[1] : d[0], hi = te->revedge ? -d[0] : d[1];
        if (!shbool_samples(te->pedge, d[0], d[1], kPerPiece, 2, uv) || !shbool_samples(E, lo, hi, kPerPiece, 3, Q))
            return false;
        img.clear();
        for (size_t i = 0; i + 1 < uv.size(); i += 2) {
            double S[4];
            if (nux_eval2_0(uv[i], uv[i + 1], f->srf, S) < 0)
                return false;
            img.insert(img.end(), S, S + 3);
        }
        const double tol = std::fmax(te->pe_tol + te->e_tol, NUX_tol_dist);
        return shbool_polyline_length(img) <= 1.1 * shbool_polyline_length(Q) + 8.0 * tol;
    });
}

// Whether two segments of the parameter plane cross (touching ends do not
// count).
bool shbool_segments_cross(const double* a, const double* b, const double* c, const double* e)
{
    auto side = [](const double* p, const double* q, const double* r) {
        return (q[0] - p[0]) * (r[1] - p[1]) - (q[1] - p[1]) * (r[0] - p[0]);
    };
    const double s1 = side(a, b, c), s2 = side(a, b, e), s3 = side(c, e, a), s4 = side(c, e, b);
    return ((s1 > 0 && s2 < 0) || (s1 < 0 && s2 > 0)) && ((s3 > 0 && s4 < 0) || (s3 < 0 && s4 > 0));
}

// Whether two segments share an end: where two trimming edges of a loop
// meet, their first chords leave one point and may cross by rounding.
bool shbool_segments_meet(const double* a, const double* b, const double* c, const double* e)
{
    auto same = [](const double* p, const double* q) {
        return std::fabs(p[0] - q[0]) <= 1e-9 * (1.0 + std::fabs(p[0])) &&
               std::fabs(p[1] - q[1]) <= 1e-9 * (1.0 + std::fabs(p[1]));
    };
    return same(a, c) || same(a, e) || same(b, c) || same(b, e);
}

// A point of a loop in its face's parameter plane, with the piece of the
// parameter curve and the parameter it was taken at.
struct ShboolLoopPt {
    double uv[2];
    NUX_SPLINE* bs;
    double t;
};

// Points along a parameter curve, k per B-spline of it, with where each
// was taken.
bool shbool_loop_samples(void* crv, int k, std::vector<ShboolLoopPt>& out)
{
    NUX_SPLINE* first = nullptr;
    const int id = nux_id_object(crv);
    if (id == NUX_SPLINE_ID)
        first = static_cast<NUX_SPLINE*>(crv);
    else if (id == NUX_CURVE_ID)
        first = static_cast<NUX_CURVE*>(crv)->bs0;
    const size_t was = out.size();
    for (NUX_SPLINE* bs = first; bs;) {
        double d[2];
        if (nux_domain(bs, d) != 0)
            return false;
        for (int i = 0; i <= k; ++i) {
            const double t = d[0] + (d[1] - d[0]) * i / k;
            double P[4];
            if (nux_eval1_0(t, bs, P) < 0)
                return false;
            out.push_back({{P[0], P[1]}, bs, t});
        }
        bs = id == NUX_SPLINE_ID || bs->next == first ? nullptr : bs->next;
    }
    return out.size() > was;
}

// The stretch of a loop's points from segment i - 1 to segment i + 1
// (segment i runs from point i to point i + 1), each segment within one
// piece taken again at eight points.
bool shbool_loop_refine(const std::vector<ShboolLoopPt>& L, size_t i, std::vector<ShboolLoopPt>& out)
{
    const int kSplit = 8;
    out.clear();
    const size_t from = i > 0 ? i - 1 : 0, to = std::min(L.size() - 1, i + 2);
    out.push_back(L[from]);
    for (size_t k = from + 1; k <= to; ++k) {
        const ShboolLoopPt &a = L[k - 1], &b = L[k];
        if (a.bs == b.bs && a.t != b.t)
            for (int j = 1; j < kSplit; ++j) {
                const double t = a.t + (b.t - a.t) * j / kSplit;
                double P[4];
                if (nux_eval1_0(t, a.bs, P) < 0)
                    return false;
                out.push_back({{P[0], P[1]}, a.bs, t});
            }
        out.push_back(b);
    }
    return true;
}

// Whether two stretches of loops cross: their polylines cross, and still
// do where the curves are taken again ever more densely about the
// crossing. Chords of two curves that run a hair apart cross where the
// curves do not (the seam's piece and a circle a thousandth of the radius
// beside it, at sixteen points a piece); a crossing the polylines keep at
// 8^4 times the density is the curves'.
bool shbool_stretches_cross(const std::vector<ShboolLoopPt>& A, const std::vector<ShboolLoopPt>& B, int depth,
                            bool offEnds = false)
{
    const int kDepth = 4;
    std::vector<ShboolLoopPt> a2, b2;
    for (size_t p = 1; p < A.size(); ++p)
        for (size_t q = 1; q < B.size(); ++q) {
            // (offEnds: two chords leaving the point the stretches share
            // cross there only, by rounding, but their curves may cross
            // further on: they are looked at closer to the last depth)
            const bool meet = offEnds && shbool_segments_meet(A[p - 1].uv, A[p].uv, B[q - 1].uv, B[q].uv);
            if (meet ? depth == kDepth : !shbool_segments_cross(A[p - 1].uv, A[p].uv, B[q - 1].uv, B[q].uv))
                continue;
            if (depth == kDepth)
                return true;
            if (!shbool_loop_refine(A, p - 1, a2) || !shbool_loop_refine(B, q - 1, b2) ||
                shbool_stretches_cross(a2, b2, depth + 1, offEnds))
                return true;
        }
    return false;
}

// Whether the loops of every face stay apart in its parameter plane. A
// hole fitted at the boolean's tolerance beside a seam a thousandth of the
// radius away crossed the outer loop there: the shell is closed and its
// integrals come out right, but the face bounds no region.
bool shbool_loops_apart(NUX_SHELL* sh)
{
    const int kPerPiece = 16;
    for (NUX_FACE* f = sh->face0; f;) {
        std::vector<std::vector<ShboolLoopPt>> loops;
        for (NUX_BOUNDARY* b = f->ob; b && f->ob->next != f->ob;) {
            loops.emplace_back();
            for (NUX_TEDGE* te = b->te0; te;) {
                if (!te->pedge || !shbool_loop_samples(te->pedge, kPerPiece, loops.back()))
                    return false;
                te = te->next == b->te0 ? nullptr : te->next;
            }
            b = b->next == f->ob ? nullptr : b->next;
        }
        // boxes of the loops (u0, v0, u1, v1): only the segments of one
        // inside the other's box are tried against its segments
        std::vector<std::array<double, 4>> box(loops.size(), {1e300, 1e300, -1e300, -1e300});
        for (size_t i = 0; i < loops.size(); ++i)
            for (const ShboolLoopPt& P : loops[i])
                for (int k = 0; k < 2; ++k) {
                    box[i][k] = std::fmin(box[i][k], P.uv[k]);
                    box[i][2 + k] = std::fmax(box[i][2 + k], P.uv[k]);
                }
        auto meets = [&](const double* a, const double* b, const std::array<double, 4>& B) {
            for (int k = 0; k < 2; ++k)
                if (std::fmax(a[k], b[k]) < B[k] || std::fmin(a[k], b[k]) > B[2 + k])
                    return false;
            return true;
        };
        std::vector<ShboolLoopPt> a2, b2;
        for (size_t i = 0; i < loops.size(); ++i)
            for (size_t j = i + 1; j < loops.size(); ++j)
                for (size_t p = 1; p < loops[i].size(); ++p) {
                    if (!meets(loops[i][p - 1].uv, loops[i][p].uv, box[j]))
                        continue;
                    for (size_t q = 1; q < loops[j].size(); ++q)
                        if (shbool_segments_cross(loops[i][p - 1].uv, loops[i][p].uv, loops[j][q - 1].uv,
                                                  loops[j][q].uv) &&
                            (!shbool_loop_refine(loops[i], p - 1, a2) || !shbool_loop_refine(loops[j], q - 1, b2) ||
                             shbool_stretches_cross(a2, b2, 1)))
                            return false;
                }
        f = f->next == sh->face0 ? nullptr : f->next;
    }
    return true;
}

// Whether two stretches of a face's loop part in space beyond the
// distance tolerance: a cut that runs along an edge closer than that (a
// wall a billionth of the radius off the plane of a sphere's seam) may
// cross it to and fro by rounding, and still bounds its face.
bool shbool_stretches_part(NUX_FACE* f, const std::vector<ShboolLoopPt>& A, const std::vector<ShboolLoopPt>& B)
{
    std::vector<std::array<double, 3>> PA, PB;
    for (const auto* L : {&A, &B}) {
        auto& out = L == &A ? PA : PB;
        for (const ShboolLoopPt& P : *L) {
            double X[4];
            if (nux_eval2_0(P.uv[0], P.uv[1], f->srf, X) < 0)
                return true;
            out.push_back({X[0], X[1], X[2]});
        }
    }
    // the farthest point of either from the other's polyline, of those
    // whose foot falls inside a segment (the two stretches end apart)
    auto farthest = [](const std::vector<std::array<double, 3>>& P, const std::vector<std::array<double, 3>>& Q) {
        double far = 0.0;
        for (const auto& X : P) {
            double best = HUGE_VAL;
            for (size_t k = 1; k < Q.size(); ++k) {
                double d[3], w[3], dd = 0.0, dw = 0.0;
                for (int c = 0; c < 3; ++c) {
                    d[c] = Q[k][c] - Q[k - 1][c];
                    w[c] = X[c] - Q[k - 1][c];
                    dd += d[c] * d[c];
                    dw += d[c] * w[c];
                }
                if (!(dd > 0.0) || dw < 0.0 || dw > dd)
                    continue;
                const double t = dw / dd;
                best = std::fmin(best, std::hypot(w[0] - t * d[0], w[1] - t * d[1], w[2] - t * d[2]));
            }
            if (best < HUGE_VAL)
                far = std::fmax(far, best);
        }
        return far;
    };
    return std::fmax(farthest(PA, PB), farthest(PB, PA)) > NUX_tol_dist;
}

// Whether the trimming edges of each loop keep off one another in the
// face's parameter plane but where they meet. A wall turned 1e-5 rad off
// the plane of a two-face sphere's seam cut it along the seam: the cut,
// fitted at the boolean's tolerance, weaved across the seam's piece of
// the same loop, the loop crossed itself and the face bounded no region
// (its integrals came out near the volume, its tessellation failed).
bool shbool_loops_simple(NUX_SHELL* sh)
{
    const int kPerPiece = 16;
    std::vector<std::vector<ShboolLoopPt>> pieces;
    std::vector<std::array<double, 4>> box;
    std::vector<ShboolLoopPt> a2, b2;
    for (NUX_FACE* f = sh->face0; f;) {
        for (NUX_BOUNDARY* b = f->ob; b;) {
            pieces.clear();
            for (NUX_TEDGE* te = b->te0; te;) {
                pieces.emplace_back();
                if (!te->pedge || !shbool_loop_samples(te->pedge, kPerPiece, pieces.back()))
                    return false;
                te = te->next == b->te0 ? nullptr : te->next;
            }
            box.assign(pieces.size(), {1e300, 1e300, -1e300, -1e300});
            for (size_t i = 0; i < pieces.size(); ++i)
                for (const ShboolLoopPt& P : pieces[i])
                    for (int k = 0; k < 2; ++k) {
                        box[i][k] = std::fmin(box[i][k], P.uv[k]);
                        box[i][2 + k] = std::fmax(box[i][2 + k], P.uv[k]);
                    }
            for (size_t i = 0; i < pieces.size(); ++i)
                for (size_t j = i + 1; j < pieces.size(); ++j) {
                    const std::array<double, 4>&A = box[i], &B = box[j];
                    if (A[0] > B[2] || B[0] > A[2] || A[1] > B[3] || B[1] > A[3])
                        continue;
                    for (size_t p = 1; p < pieces[i].size(); ++p) {
                        // only a segment inside the other's box can cross it
                        const double *a = pieces[i][p - 1].uv, *e = pieces[i][p].uv;
                        if (std::fmax(a[0], e[0]) < B[0] || std::fmin(a[0], e[0]) > B[2] ||
                            std::fmax(a[1], e[1]) < B[1] || std::fmin(a[1], e[1]) > B[3])
                            continue;
                        for (size_t q = 1; q < pieces[j].size(); ++q) {
                            const double *c = pieces[j][q - 1].uv, *g = pieces[j][q].uv;
                            // two pieces leaving the corner they meet at at
                            // a narrow angle may cross beyond their first
                            // chords: those are looked at closer
                            const bool meet = shbool_segments_meet(a, e, c, g);
                            if ((meet || shbool_segments_cross(a, e, c, g)) &&
                                (!shbool_loop_refine(pieces[i], p - 1, a2) || !shbool_loop_refine(pieces[j], q - 1, b2) ||
                                 (shbool_stretches_cross(a2, b2, 1, meet) && shbool_stretches_part(f, a2, b2))))
                                return false;
                        }
                    }
                }
            b = b->next == f->ob ? nullptr : b->next;
        }
        f = f->next == sh->face0 ? nullptr : f->next;
    }
    return true;
}

// Whether every face's outer loop encloses some of its parameter plane. A
// circle a ten-millionth of the radius beside a one-face sphere's seam left
// a sliver whose every parameter curve was snapped onto the seam's line:
// its loop runs there and back, and the face bounds nothing the
// tessellation can fill.
bool shbool_loops_enclose(NUX_SHELL* sh)
{
    const int kPerPiece = 16;
    std::vector<double> loop, pts;
    for (NUX_FACE* f = sh->face0; f;) {
        double sd[4];
        if (f->srf && f->ob && nux_domain(f->srf, sd) == 0) {
            loop.clear();
            for (NUX_TEDGE* te = f->ob->te0; te;) {
                double d[2];
                if (!te->pedge || nux_domain(te->pedge, d) != 0 ||
                    !shbool_samples(te->pedge, d[0], d[1], kPerPiece, 2, pts))
                    return false;
                loop.insert(loop.end(), pts.begin(), pts.end());
                te = te->next == f->ob->te0 ? nullptr : te->next;
            }
            // a loop that closes only across a seam (a band around a
            // cylinder) encloses its face together with the others
            const size_t n = loop.size();
            const double du = NUX_tol_knot + 1e-6 * (sd[2] - sd[0]);
            const double dv = NUX_tol_knot + 1e-6 * (sd[3] - sd[1]);
            const bool closes =
                n >= 4 && std::fabs(loop[0] - loop[n - 2]) <= du && std::fabs(loop[1] - loop[n - 1]) <= dv;
            // the area against the square of the loop's box diagonal: a
            // region narrower than a ten-millionth of its length is none
            // (the sliver above came to 1.5e-9, and fitted closer, as a
            // failed boolean is tried again, to a few 1e-8 that did not
            // tessellate either; sound ones a millionth of the radius wide
            // beside a two-face sphere's seam, 1e-6)
            double area = 0.0, box[4] = {1e300, 1e300, -1e300, -1e300};
            for (size_t p = 0; closes && p + 1 < n; p += 2) {
                const size_t q = (p + 2) % n;
                area += loop[p] * loop[q + 1] - loop[q] * loop[p + 1];
                for (int k = 0; k < 2; ++k) {
                    box[k] = std::fmin(box[k], loop[p + k]);
                    box[2 + k] = std::fmax(box[2 + k], loop[p + k]);
                }
            }
            const double diag2 =
                closes ? (box[2] - box[0]) * (box[2] - box[0]) + (box[3] - box[1]) * (box[3] - box[1]) : 0.0;
            if (closes && std::fabs(0.5 * area) < 1e-7 * diag2)
                return false;
        }
        f = f->next == sh->face0 ? nullptr : f->next;
    }
    return true;
}

// Whether every edge that ends at a pole is longer than a hair of the
// shell's size, or of its face's surface where that is smaller. A circle
// passing a ten-millionth of the radius beside a one-face sphere's poles
// cut its seam that close to them; the tessellation cannot resolve such a
// piece beside the pole's fan and the shell does not stitch. (Pieces of a
// hundred-thousandth are built and kept.) A piece is a hair or not on the
// sphere it lies on: on a ball 1e4 times smaller than the other operand,
// a seam's piece of 3% of its radius was a hair of the shell.
bool shbool_no_hair_at_poles(NUX_SHELL* sh)
{
    nux_mmbox* box = nux_box(sh);
    if (!box)
        return false;
    const double size = nux_v_dist(box->min, box->max, 3);
    for (NUX_FACE* f = sh->face0; f;) {
        nux_mmbox* sbox = f->srf ? nux_box(f->srf) : nullptr;
        const double hair = 1e-6 * (sbox ? std::fmin(size, nux_v_dist(sbox->min, sbox->max, 3)) : size);
        for (NUX_BOUNDARY* b = f->ob; b && f->srf;) {
            for (NUX_TEDGE* te = b->te0; te;) {
                void* E = nux_edge_of_te(te);
                double d[2];
                if (E && nux_domain(E, d) == 0 &&
                    (nux_q_te_pole_side(f, te->next) || nux_q_te_pole_side(f, te->prev))) {
                    std::vector<double> Q;
                    if (!shbool_samples(E, d[0], d[1], 4, 3, Q) || shbool_polyline_length(Q) < hair)
                        return false;
                }
                te = te->next == b->te0 ? nullptr : te->next;
            }
            b = b->next == f->ob ? nullptr : b->next;
        }
        f = f->next == sh->face0 ? nullptr : f->next;
    }
    return true;
}

// Whether every new trimming edge's parameter curve keeps to its 3D curve
// inside: the area its image leaves outside the edge's tolerance band
// (distances to the 3D curve beyond the tolerance, along the edge) stays
// below the band's own. The check tests the ends and three points between;
// a curve fitted past a pole strayed from its edge by 0.34 at 0.01 between
// them (the area outside 6.4 times the band's) and the lens it bounded came
// 27% short. Sound results at 0.01 stay below a third of the band's area,
// though near a pole a pullback can stray by five tolerances for a moment.
// The old edges' pieces keep their curves and need no second look.
bool shbool_pedges_on_edges(NUX_SHELL* sh, const std::vector<NUX_TEDGE*>& made)
{
    const int kSamples = 32;
    return shbool_each_made(sh, made, [&](NUX_FACE* f, NUX_TEDGE* te, void* E, const double* d) {
        const double tol = std::fmax(te->pe_tol + te->e_tol, NUX_tol_dist);
        double outside = 0.0, length = 0.0, Qp[4] = {0, 0, 0, 0};
        for (int i = 0; i <= kSamples; ++i) {
            const double s = d[0] + (d[1] - d[0]) * i / kSamples;
            double uv[4], S[4], Q[4], t = 0.0;
            if (nux_eval1_0(s, te->pedge, uv) < 0 || nux_eval2_0(uv[0], uv[1], f->srf, S) < 0 ||
                nux_eval1_0(te->revedge ? -s : s, E, Q) < 0)
                return false;
            // the point at the same parameter is mostly near enough; the
            // closest one is sought only where not
            if (nux_v_dist(S, Q, 3) > tol && (rma_clspt_crv(E, S, 0, &t) < 0 || nux_eval1_0(t, E, Q) < 0))
                return false;
            if (i > 0) {
                const double ds = nux_v_dist(Q, Qp, 3);
                length += ds;
                outside += std::fmax(0.0, nux_v_dist(S, Q, 3) - tol) * ds;
            }
            for (int k = 0; k < 3; ++k)
                Qp[k] = Q[k];
        }
        return outside <= tol * length;
    });
}

// A collapsed side cut where a curve runs through its pole keeps the
// parameter of the side it came from, but a collapsed side's parameter
// is its coordinate along the surface's boundary: each piece is moved to
// the coordinates it spans.
void shbool_collapsed_params(NUX_SHELL* sh)
{
    for (NUX_FACE* f = sh->face0; f;) {
        double sd[4];
        for (NUX_BOUNDARY* b = f->ob; b && f->srf && nux_domain(f->srf, sd) == 0;) {
            for (NUX_TEDGE* te = b->te0; te;) {
                NUX_SPLINE* bs = nullptr;
                if (!te->twin && !nux_edge_of_te(te) && te->pedge) {
                    const int id = nux_id_object(te->pedge);
                    if (id == NUX_SPLINE_ID)
                        bs = static_cast<NUX_SPLINE*>(te->pedge);
                    else if (id == NUX_CURVE_ID && static_cast<NUX_CURVE*>(te->pedge)->nbs == 1)
                        bs = static_cast<NUX_CURVE*>(te->pedge)->bs0;
                }
                double P0[4], P1[4];
                if (bs && bs->dim == 2 && bs->m == 1 && bs->n == 1 && bs->node0 && bs->noden &&
                    nux_eval1_0(*bs->node0->t, bs, P0) >= 0 && nux_eval1_0(*bs->noden->t, bs, P1) >= 0) {
                    const double bu = (sd[2] - sd[0]) * NUX_tol_knot, bv = (sd[3] - sd[1]) * NUX_tol_knot;
                    int k = -1;
                    if (std::fabs(P0[0] - P1[0]) <= bu &&
                        (std::fabs(P0[0] - sd[0]) <= bu || std::fabs(P0[0] - sd[2]) <= bu))
                        k = 1;
                    else if (std::fabs(P0[1] - P1[1]) <= bv &&
                             (std::fabs(P0[1] - sd[1]) <= bv || std::fabs(P0[1] - sd[3]) <= bv))
                        k = 0;
                    const double t0 = *bs->node0->t, t1 = *bs->noden->t;
                    const double lo = k < 0 ? t0 : std::fmin(P0[k], P1[k]);
                    const double span = k < 0 ? 0.0 : std::fabs(P1[k] - P0[k]);
                    if (k >= 0 && std::fabs(lo - t0) > NUX_tol_knot * std::fmax(1.0, span) &&
                        std::fabs((t1 - t0) - span) <= NUX_tol_knot * std::fmax(1.0, span)) {
                        const double delta = lo - t0;
                        std::vector<double*> knots;
                        for (NUX_CNODE* n = NUXI_getFirstSplineNode(bs); n; n = n->next)
                            if (n->t && std::find(knots.begin(), knots.end(), n->t) == knots.end())
                                knots.push_back(n->t);
                        for (double* t : knots)
                            *t += delta;
                        nux_boxdel(te->pedge);
                    }
                }
                te = te->next == b->te0 ? nullptr : te->next;
            }
            b = b->next == f->ob ? nullptr : b->next;
        }
        f = f->next == sh->face0 ? nullptr : f->next;
    }
}

NUX_SHELL* shbool_fail(ShboolRun& run, int stage, int* err)
{
    run.free_all(1);
    if (run.keeping()) {
        nux_error_init_func(run.hook);
        shbool_restore(run.a, &run.keepA);
        shbool_restore(run.b, &run.keepB);
        // a stop request keeps its stage
        if (*err) {
            *err = 6189;
            stage = 2;
        }
    }
    if (!*err)
        *err = 1;
    nux_error(6189, stage, NUX_ERR_DEGENERATE, 2, err);
    nux_tick_end(kShUnionOp);
    return nullptr;
}

} // namespace

extern "C" {
NUX_SHELL* nux_sh_union_t(NUX_SHELL* a, NUX_SHELL* b, int shrink, double tol, int* err);
}

namespace {

// The union of a reversed (and b reversed when both): the parts inside the
// reversed operands. The result is turned back; without one (nothing cut,
// or a failure) the operands are, so a failure leaves no solid inside out.
NUX_SHELL* shbool_reversed(NUX_SHELL* a, NUX_SHELL* b, bool both, int shrink, double tol, int* err)
{
    if (!a || !b)
        return nullptr;
    nux_sh_flipnrm(a);
    if (both)
        nux_sh_flipnrm(b);
    NUX_SHELL* res = nux_sh_union_t(a, b, shrink, tol, err);
    if (res && !*err) {
        nux_sh_flipnrm(res);
        return res;
    }
    nux_sh_flipnrm(a);
    if (both)
        nux_sh_flipnrm(b);
    return nullptr;
}

} // namespace

extern "C" {

NUX_SHELL* nux_sh_union_t(NUX_SHELL* a, NUX_SHELL* b, int shrink, double tol, int* err)
{
    if (!a || !b || shbool_boxes_apart(a, b))
        return nullptr;
    // closed operands must give a closed result
    const bool closed = shbool_open_edges(a) == 0 && shbool_open_edges(b) == 0;
    nux_tick_start(kShUnionOp, 12);
    ShboolRun run{a, b};
    // Stage 1: where each shell's trimming edges meet the other's faces.
    run.hA = nux_bld_tefxdh(nullptr);
    run.hB = nux_bld_tefxdh(nullptr);
    nux_x_tes_faces_eps(a, b, 0.0, 0, run.hA, err);
    if (*err || !nux_tick(kShUnionOp))
        return shbool_fail(run, 1, err);
    nux_x_tes_faces_eps(b, a, 0.0, 0, run.hB, err);
    if (*err || !nux_tick(kShUnionOp))
        return shbool_fail(run, 1, err);
    nux_tefxhs_consistent(run.hA, run.hB);
    // Stage 2: face-face data; a point that could not be converted would
    // leave a curve without its end, so it fails the boolean. Faces
    // coinciding with opposed normals get no data; the curves of the
    // other faces may still bound the result, so the run goes on, the
    // operands kept.
    run.ff = nux_bld_ffxdh(nullptr);
    int counter = 0, opposed = 0;
    if (nux_tef_to_ff_opp(run.hA, run.hB, &counter, run.ff, 1, &opposed) != 0) {
        // only closed operands can show a sound result by its closure
        if (!opposed || !closed) {
            if (!*err)
                *err = 6189;
            return shbool_fail(run, 2, err);
        }
        run.keep();
    }
    if (!nux_tick(kShUnionOp))
        return shbool_fail(run, 2, err);
    // Stage 3: intersection curves per face.
    nux_b_new_te_segs(a, b, run.ff, &counter, tol, &run.rA, &run.rB, err);
    nux_db_ffxdh(&run.ff);
    if (*err || !nux_tick(kShUnionOp))
        return shbool_fail(run, 3, err);
    // Stage 4: old edges split at the curves' vertices.
    nux_te_refine(run.hA, err);
    if (*err || !nux_tick(kShUnionOp))
        return shbool_fail(run, 4, err);
    nux_te_refine(run.hB, err);
    if (*err || !nux_tick(kShUnionOp))
        return shbool_fail(run, 4, err);
    // Stage 5: the chains name the split pieces.
    nux_te_segs_upd_rte(run.hA, &run.rA, err);
    if (*err || !nux_tick(kShUnionOp))
        return shbool_fail(run, 5, err);
    nux_te_segs_upd_rte(run.hB, &run.rB, err);
    if (*err || !nux_tick(kShUnionOp))
        return shbool_fail(run, 5, err);
    nux_db_tefxdh(&run.hA);
    nux_db_tefxdh(&run.hB);
    // Stage 6: every chain end attached.
    int loose = 0;
    nux_te_segs_comb(&run.rA, &loose, err);
    if (*err || !nux_tick(kShUnionOp))
        return shbool_fail(run, 6, err);
    loose = 0;
    nux_te_segs_comb(&run.rB, &loose, err);
    if (*err || !nux_tick(kShUnionOp))
        return shbool_fail(run, 6, err);
    // Stage 7: surgery. The operands are emptied into the result, so a
    // stop request is no longer honoured.
    // a result that fails the shell check is no success either
    std::vector<NUX_TEDGE*> made;
    for (NUX_FTES* ring : {run.rA, run.rB})
        for (NUX_FTES* f = ring; f;) {
            for (NUX_TESEGL* c = f->segl; c; c = c->next)
                for (NUX_TEDL* r = c->first; r; r = r == c->last ? nullptr : r->next)
                    if (r->te)
                        made.push_back(r->te);
            f = f->next == ring ? nullptr : f->next;
        }
    std::sort(made.begin(), made.end());
    NUX_SHELL* res = nux_sh_new_te_t(a, b, &run.rA, &run.rB, shrink, err);
    if (res && !*err) {
        shbool_collapsed_params(res);
        shbool_cover_split_ends(res, tol);
    }
    if (*err || (res && ((closed && shbool_open_edges(res) != 0) || nux_check(res) != 0 || !shbool_pedges_inside(res) ||
                            !shbool_pedges_on_edges(res, made) || !shbool_pedges_run_once(res, made) ||
                            !shbool_loops_apart(res) || !shbool_loops_simple(res) || !shbool_loops_enclose(res) ||
                            !shbool_no_hair_at_poles(res)))) {
        if (res)
            nux_delete(&res);
        if (!*err)
            *err = 6189;
        return shbool_fail(run, 7, err);
    }
    // Nothing cut with opposed faces uncut: the solids only touch. The
    // operands go back as they came, their edges unsplit.
    if (!res && run.keeping()) {
        run.free_all(1);
        run.drop_kept_restoring();
        nux_tick_end(kShUnionOp);
        return nullptr;
    }
    nux_tick(kShUnionOp);
    run.free_all(0);
    if (run.keeping())
        run.drop_kept();
    nux_tick_end(kShUnionOp);
    return res;
}

NUX_SHELL* nux_sh_intsect_t(NUX_SHELL* a, NUX_SHELL* b, int shrink, double tol, int* err)
{
    return shbool_reversed(a, b, true, shrink, tol, err);
}

NUX_SHELL* nux_sh_diff_t(NUX_SHELL* a, NUX_SHELL* b, int shrink, double tol, int* err)
{
    return shbool_reversed(a, b, false, shrink, tol, err);
}

NUX_SHELL* nux_sh_union(NUX_SHELL* a, NUX_SHELL* b, double tol, int* err)
{
    return nux_sh_union_t(a, b, 1, tol, err);
}

NUX_SHELL* nux_sh_intsect(NUX_SHELL* a, NUX_SHELL* b, double tol, int* err)
{
    return nux_sh_intsect_t(a, b, 1, tol, err);
}

NUX_SHELL* nux_sh_diff(NUX_SHELL* a, NUX_SHELL* b, double tol, int* err)
{
    return nux_sh_diff_t(a, b, 1, tol, err);
}

NUX_PART* nux_part_sh(NUX_SHELL* shell)
{
    return shell ? nux_bld_part(nullptr, nullptr, nullptr, shell) : nullptr;
}

NUX_SHELL* nux_sh_face(NUX_FACE* face)
{
    if (!face)
        return nullptr;
    NUX_SHELL* sh = nux_bld_sh(nullptr, nullptr, nullptr, 0, face);
    nux_sh_set_outer(sh);
    return sh;
}

NUX_SHELL* nux_sh_srf(NUX_SURFACE* srf)
{
    NUX_FACE* f = srf ? nux_face_srf(srf) : nullptr;
    return f ? nux_sh_face(f) : nullptr;
}

} // extern "C"
