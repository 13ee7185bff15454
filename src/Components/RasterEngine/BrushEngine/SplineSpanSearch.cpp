#include "RasterEngine/BrushEngine/SplineSpanSearch.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "NurbsKernel/C/curves/nux_arclen.h"
#include "NurbsKernel/C/curves/nux_form.h"
#include "NurbsKernel/C/curves/nux_knot.h"
#include "NurbsKernel/C/curves/nux_ptdir.h"
#include "NurbsKernel/C/curves/nux_speval.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_store.h"
#include "NurbsKernel/C/objects/nux_types.h"
#include "NurbsKernel/C/queries/nux_clcrv.h"

namespace {

// Spans a leaf of the tree holds: enough that the tree is small beside the
// spline, few enough that a leaf's spans are quickly measured.
constexpr int kRun = 8;
constexpr double kInf = std::numeric_limits<double>::infinity();

// As the kernel's search: a span starts at a node whose knot differs from
// the next one's (equal knots share their double).
bool isSpan(const NUX_SPLINE* bs, const NUX_CNODE* nd)
{
    return nd && nd->t && nd->next && nd->next->t && nd->t != nd->next->t && *nd->t < *nd->next->t &&
           nd != bs->noden;
}

NUX_CNODE* lastSpan(const NUX_SPLINE* bs)
{
    NUX_CNODE* nd = bs->noden ? bs->noden->prev : nullptr;
    while (nd && nd != bs->node0 && nd->t == bs->noden->t)
        nd = nd->prev;
    return nd;
}

void unite(double* into, const double* box, int dim)
{
    for (int k = 0; k < dim; ++k) {
        into[k] = std::min(into[k], box[k]);
        into[dim + k] = std::max(into[dim + k], box[dim + k]);
    }
}

void empty(double* box, int dim)
{
    for (int k = 0; k < dim; ++k) {
        box[k] = kInf;
        box[dim + k] = -kInf;
    }
}

// The box of count control points from nd on (lo then hi, dim each), in
// real coordinates, as the kernel's closest-point search bounds a span;
// false when there are none.
bool controlBox(const NUX_CNODE* nd, int count, int dim, int rat, double* box)
{
    bool first = true;
    for (int c = 0; c < count && nd && nd->Pw; ++c, nd = nd->next) {
        const double w = rat < 0 && nd->Pw[dim] != 0.0 ? nd->Pw[dim] : 1.0;
        for (int k = 0; k < dim; ++k) {
            const double x = nd->Pw[k] / w;
            if (first || x < box[k])
                box[k] = x;
            if (first || x > box[dim + k])
                box[dim + k] = x;
        }
        first = false;
    }
    return !first;
}

// Points a span is tried at for lying on a circle: a rational cubic meets a
// circle it does not lie on at most six times, so seven points on one
// circle (the ends among them) put the span on it.
constexpr int kCirclePoints = 7;

// The length of the current span of bs when it is a planar arc of a circle
// traced once, from its chord and half the angle it subtends; negative else.
double circleSpanLength(NUX_SPLINE* bs)
{
    const NUX_CNODE* nd = bs->node;
    if (!bs->rat || bs->dim < 2 || bs->dim > 3 || bs->m < 2)
        return -1.0;
    // Weights above nothing: the span is traced one way, without a pole.
    for (int c = 0; c <= bs->m && nd && nd->Pw; ++c, nd = nd->next)
        if (!(nd->Pw[bs->dim] > 0.0))
            return -1.0;
    nd = bs->node;
    const double t0 = *nd->t, t1 = *nd->next->t;
    // Each point when it is first looked at: a straight span of a rational
    // spline (a line between arcs) is told by its first.
    double P[kCirclePoints][3];
    const auto at = [&](int k) {
        const double t = k == kCirclePoints - 1 ? t1 : t0 + (t1 - t0) * k / (kCirclePoints - 1);
        double Q[4] = {0, 0, 0, 0};
        if (nux_eval_span_0(t, bs, Q) != 0)
            return false;
        P[k][0] = Q[0], P[k][1] = Q[1], P[k][2] = bs->dim > 2 ? Q[2] : 0.0;
        return true;
    };
    if (!at(0) || !at(kCirclePoints - 1) || !at(1))
        return -1.0;
    const double* A = P[0];
    const double* B = P[kCirclePoints - 1];
    const double cx = B[0] - A[0], cy = B[1] - A[1];
    const double chord = std::hypot(cx, cy);
    if (!(chord > 0.0))
        return -1.0;
    // The points lie on one circle through the ends exactly where, all on
    // one side of the chord, the angle between their lines to the ends is
    // the same at each (its supplement, held as cosine and sine parts, is
    // half the angle the arc subtends); seen from A they turn one way, the
    // arc traced once. The angles agree but for the rounding of points far
    // from the origin beside their chord (seen up to 15 times the machine's
    // precision in that ratio; a span passing is on its circle as nearly as
    // its points can say).
    double far = 0.0;
    for (const double* Q : {A, B})
        far = std::max({far, std::fabs(Q[0]), std::fabs(Q[1])});
    const double agree = 256.0 * std::numeric_limits<double>::epsilon() * (1.0 + far / chord);
    double u0 = 0.0, v0 = 0.0, side = 0.0, turn = 0.0;
    for (int k = 1; k < kCirclePoints - 1; ++k) {
        const double* M = P[k];
        if (M[2] != A[2] || B[2] != A[2])
            return -1.0;
        const double ax = A[0] - M[0], ay = A[1] - M[1], bx = B[0] - M[0], by = B[1] - M[1];
        const double cross = ax * by - ay * bx;
        if (cross == 0.0 || (side != 0.0 && (cross > 0.0) != (side > 0.0)))
            return -1.0;
        side = cross;
        const double u = -(ax * bx + ay * by), v = std::fabs(cross);
        if (k == 1) {
            u0 = u, v0 = v;
        } else if (!(std::fabs(v * u0 - u * v0) <= agree * std::sqrt((u * u + v * v) * (u0 * u0 + v0 * v0)))) {
            return -1.0;
        }
        if (k + 1 < kCirclePoints - 1 && !at(k + 1))
            return -1.0;
        const double* N = P[k + 1];
        const double w = (M[0] - A[0]) * (N[1] - A[1]) - (M[1] - A[1]) * (N[0] - A[0]);
        if (w == 0.0 || (turn != 0.0 && (w > 0.0) != (turn > 0.0)))
            return -1.0;
        turn = w;
    }
    const double half = std::atan2(v0, u0);
    // Near a whole circle the chord says too little.
    if (!(half > 0.0) || half > 0.75 * 3.14159265358979323846)
        return -1.0;
    return chord * half / std::sin(half);
}

}  // namespace

SpanMeasure::SpanMeasure(const nux_spline* like, double spanTol) : spanTol_(spanTol)
{
    // As nux_len_bs: each span integrated in power form.
    convert_ = like && !(like->ctype == NUX_POWER || like->ctype == NUX_POWER01 || like->m == 1 || like->ctype == 3);
}

SpanMeasure::~SpanMeasure()
{
    if (scratch_)
        nux_Bez_ret(&scratch_);
}

double SpanMeasure::operator()(nux_spline* bs)
{
    double len = circleSpanLength(bs);
    if (len >= 0.0) {
        ++closedForm;
        return len;
    }
    ++integrated;
    int flag = 0;
    NUX_SPLINE* p = convert_ ? nux_bs_sp_to_pow(bs, scratch_, nullptr) : nullptr;
    if (p) {
        scratch_ = p;
        scratch_->node = scratch_->node0;
        len = nux_len_sp(scratch_, spanTol_, &flag);
    } else {
        len = nux_len_sp(bs, spanTol_, &flag);
    }
    unconverged += flag ? 1 : 0;
    return len;
}

void measureSpans(nux_spline* bs, double tol, SplineSpanLengths& out)
{
    out = SplineSpanLengths();
    if (!bs || !bs->node0 || !bs->noden || bs->n < 1)
        return;
    if (!(tol > 0.0))
        tol = NUX_tol_dist;
    // As nux_len_bs: the tolerance shared among the spans.
    SpanMeasure measure(bs, tol / bs->n);
    NUX_CNODE* const cursor = bs->node;
    out.nodes.reserve(size_t(bs->n));
    out.before.reserve(size_t(bs->n));
    NUX_CNODE* nd = bs->node0;
    for (int i = 0; i < bs->n && nd && nd->next; ++i, nd = nd->next) {
        if (nd->t == nd->next->t || *nd->t == *nd->next->t)
            continue;
        bs->node = nd;
        const double len = measure(bs);
        out.nodes.push_back(nd);
        out.before.push_back(out.total);
        out.total += len;
    }
    out.integrated = measure.integrated;
    out.closedForm = measure.closedForm;
    out.unconverged = measure.unconverged;
    bs->node = cursor;
}

double splineLength(nux_spline* bs, double tol, int* unconverged)
{
    SplineSpanLengths lengths;
    measureSpans(bs, tol, lengths);
    if (unconverged)
        *unconverged = lengths.unconverged;
    return lengths.total;
}

SplineSpanSearch::SplineSpanSearch(nux_spline* bs, double tol) : bs_(bs), tol_(tol) { build(); }

SplineSpanSearch::~SplineSpanSearch()
{
    for (PowerSpan& p : power_)
        if (p.pow)
            nux_Bez_ret(&p.pow);
}

void SplineSpanSearch::build()
{
    NUX_SPLINE* bs = bs_;
    if (!bs || !bs->node0 || !bs->noden || bs->dim < 1)
        return;
    dim_ = bs->dim;
    // The spans in the order and by the rule of the kernel's search.
    const int nsp = nux_n_sp_in_bs(bs);
    // Each table sized once: grown by doubling, a long spline's held up to
    // three times their length while they moved.
    spans_.reserve(size_t(std::max(nsp, 0)));
    NUX_CNODE* nd = bs->node0;
    while (nd && nd != bs->noden && nd->next && nd->t == nd->next->t)
        nd = nd->next;
    while (int(spans_.size()) < nsp && nd && nd != bs->noden && nd->next) {
        spans_.push_back(nd);
        nd = nd->next;
        while (nd && nd != bs->noden && nd->next && nd->t == nd->next->t)
            nd = nd->next;
    }
    const int count = int(spans_.size());
    if (count > 0) {
        const size_t stride = size_t(2 * dim_);
        std::vector<double> leaves(size_t((count + kRun - 1) / kRun) * stride);
        std::vector<double> box(stride);
        for (int i = 0; i < count; ++i) {
            double* run = leaves.data() + size_t(i / kRun) * stride;
            if (i % kRun == 0)
                empty(run, dim_);
            if (!spanBox(i, box.data())) {
                // No points to bound it: the kernel never prunes such a span.
                for (int k = 0; k < dim_; ++k)
                    box[size_t(k)] = -kInf, box[size_t(dim_ + k)] = kInf;
            }
            unite(run, box.data(), dim_);
        }
        levels_.push_back(std::move(leaves));
        while (levels_.back().size() > stride) {
            const std::vector<double>& below = levels_.back();
            const size_t n = below.size() / stride;
            std::vector<double> up(((n + 1) / 2) * stride);
            for (size_t j = 0; j < n; ++j) {
                double* into = up.data() + (j / 2) * stride;
                if (j % 2 == 0)
                    empty(into, dim_);
                unite(into, below.data() + j * stride, dim_);
            }
            levels_.push_back(std::move(up));
        }
    }
    measureSpans(bs, tol_, lengths_);
}

bool SplineSpanSearch::spanBox(int i, double* box) const
{
    // The control points' box, as the kernel's search bounds a span.
    return controlBox(spans_[size_t(i)], bs_->m + 1, dim_, bs_->rat, box);
}

double SplineSpanSearch::boxD2(const double* box, const double* P) const
{
    double s = 0.0;
    for (int k = 0; k < dim_; ++k) {
        if (P[k] < box[k])
            s += (box[k] - P[k]) * (box[k] - P[k]);
        else if (P[k] > box[dim_ + k])
            s += (P[k] - box[dim_ + k]) * (P[k] - box[dim_ + k]);
    }
    return s;
}

void SplineSpanSearch::searchRun(int run, const double* P, double* d2, double* t, int* best)
{
    const int count = int(spans_.size());
    double box[32];
    double* b = dim_ <= 16 ? box : nullptr;
    std::vector<double> large;
    if (!b) {
        large.resize(size_t(2 * dim_));
        b = large.data();
    }
    for (int i = run * kRun; i < count && i < (run + 1) * kRun; ++i) {
        if (*d2 > -1.0) {
            ++work_.boxes;
            if (spanBox(i, b) && boxD2(b, P) > *d2)
                continue;
        }
        bs_->node = spans_[size_t(i)];
        ++work_.spans;
        if (searchSpan(i, P, d2, t))
            *best = i;
    }
}

SplineSpanSearch::PowerSpan* SplineSpanSearch::powerSpan(int i)
{
    PowerSpan& p = power_[i % kPowerSpans];
    if (p.span == i)
        return &p;
    // A fresh span from the kernel's store each time, as nux_cls_sp takes.
    if (p.pow)
        nux_Bez_ret(&p.pow);
    p.span = -1;
    NUX_SPLINE* bs = bs_;
    p.pow = nux_Bez_get(bs->m, bs->rat, NUX_BEZIER, bs->dim);
    if (!p.pow)
        return nullptr;
    p.span = i;
    NUX_CNODE* const cursor = bs->node;
    bs->node = spans_[size_t(i)];
    p.made = nux_bs_sp_to_Bez(bs, p.pow) != nullptr;
    bs->node = cursor;
    p.box.clear();
    if (p.made) {
        p.box.resize(size_t(2 * dim_));
        if (!controlBox(p.pow->node0, p.pow->m + 1, dim_, p.pow->rat, p.box.data()))
            p.box.clear();  // no points: nothing to prune on
        nux_bs_Bez_to_pow(p.pow);
        p.pow->ctype = NUX_POWER01;
    }
    return &p;
}

int SplineSpanSearch::searchSpan(int i, const double* P, double* d2, double* t)
{
    // nux_cls_sp on the span, its conversions made once.
    PowerSpan* p = powerSpan(i);
    if (!p || !p->made)
        return 0;
    if (*d2 > -1.0 && !p->box.empty() && boxD2(p->box.data(), P) > *d2)
        return 0;
    double s = 0.0;
    const int r = nux_cls_pow(p->pow, nux_cls_pt_cb, nullptr, P, d2, &s);
    if (r) {
        const NUX_CNODE* nd = spans_[size_t(i)];
        const double t0 = *nd->t, t1 = *nd->next->t;
        const double x = t0 + (t1 - t0) * s;
        *t = s >= 1.0 || x > t1 ? t1 : x;
    }
    return r;
}

template <class Leaf>
void SplineSpanSearch::walkRuns(const double* P, const double& d2, int skip, Leaf&& leaf)
{
    // Nearest box first: once the nearest left is farther than the best
    // point (d2, below -1 while there is none), no span can hold a nearer
    // one.
    const size_t stride = size_t(2 * dim_);
    const auto farther = [](const Queued& a, const Queued& b) { return a.d2 > b.d2; };
    heap_.clear();
    const int top = int(levels_.size()) - 1;
    ++work_.boxes;
    heap_.push_back({boxD2(levels_[size_t(top)].data(), P), top, 0});
    while (!heap_.empty()) {
        std::pop_heap(heap_.begin(), heap_.end(), farther);
        const Queued q = heap_.back();
        heap_.pop_back();
        if (d2 > -1.0 && q.d2 > d2)
            break;
        if (q.level == 0) {
            if (q.index != skip)
                leaf(q.index);
            continue;
        }
        const std::vector<double>& below = levels_[size_t(q.level - 1)];
        const int n = int(below.size() / stride);
        for (int c = 2 * q.index; c < n && c <= 2 * q.index + 1; ++c) {
            ++work_.boxes;
            const double d = boxD2(below.data() + size_t(c) * stride, P);
            if (d2 > -1.0 && d > d2)
                continue;
            heap_.push_back({d, q.level - 1, c});
            std::push_heap(heap_.begin(), heap_.end(), farther);
        }
    }
}

int SplineSpanSearch::nearestInOrder(const double* P, double* t)
{
    if (spans_.empty() || !P || !t)
        return 0;
    // No bound yet (below -1), as the kernel's whole-spline search starts.
    double d2 = -2.0;
    int best = -1;
    const int firstRun = last_ >= 0 ? last_ / kRun : -1;
    if (firstRun >= 0)
        searchRun(firstRun, P, &d2, t, &best);
    walkRuns(P, d2, firstRun, [&](int run) { searchRun(run, P, &d2, t, &best); });
    if (best < 0)
        return 0;
    bs_->node = spans_[size_t(best)];
    last_ = best;
    return 1;
}

int SplineSpanSearch::solveSpan(int i, const double* P, double bound, double* d2, double* t)
{
    // Unbounded on the span: its own nearest candidate, the first of
    // equally near ones, as nux_cls_pow accepts them.
    PowerSpan* p = powerSpan(i);
    if (!p || !p->made)
        return 0;
    if (bound > -1.0 && !p->box.empty() && boxD2(p->box.data(), P) > bound)
        return 0;
    ++work_.spans;
    double e = -2.0, s = 0.0;
    if (!nux_cls_pow(p->pow, nux_cls_pt_cb, nullptr, P, &e, &s))
        return 0;
    const NUX_CNODE* nd = spans_[size_t(i)];
    const double t0 = *nd->t, t1 = *nd->next->t;
    const double x = t0 + (t1 - t0) * s;
    *t = s >= 1.0 || x > t1 ? t1 : x;
    *d2 = e;
    return 1;
}

int SplineSpanSearch::nearest(const double* P, double* t)
{
    ++work_.queries;
    if (spans_.empty() || !P || !t)
        return 0;
    if (last_ < 0)
        return nearestInOrder(P, t);
    // The span of the last answer first: a stroke's next point mostly lies
    // on it, and its distance then rules out every span whose box lies
    // farther. The answer is nearestInOrder's: of the spans of the last
    // answer's run exactly as near, the first by its place; past the run
    // the search goes on as that search does, from the same best.
    double d2 = -2.0, u = 0.0;
    if (!solveSpan(last_, P, -2.0, &d2, &u))
        return nearestInOrder(P, t);
    const int firstRun = last_ / kRun, count = int(spans_.size());
    int best = last_;
    double box[32];
    std::vector<double> large;
    double* b = box;
    if (dim_ > 16) {
        large.resize(size_t(2 * dim_));
        b = large.data();
    }
    const auto tryRun = [&](int run, bool first) {
        for (int i = run * kRun; i < count && i < (run + 1) * kRun; ++i) {
            if (i == last_)
                continue;
            ++work_.boxes;
            if (spanBox(i, b) && boxD2(b, P) > d2)
                continue;
            double e = 0.0, v = 0.0;
            if (!solveSpan(i, P, d2, &e, &v) || e > d2 || (e == d2 && !(first && i < best)))
                continue;
            d2 = e;
            u = v;
            best = i;
        }
    };
    tryRun(firstRun, true);
    walkRuns(P, d2, firstRun, [&](int run) { tryRun(run, false); });
    *t = u;
    bs_->node = spans_[size_t(best)];
    last_ = best;
    return 1;
}

double SplineSpanSearch::arcLengthTo(double t)
{
    NUX_SPLINE* bs = bs_;
    if (!bs || !bs->node0 || !bs->noden)
        return 0.0;
    if (t < *bs->node0->t || t > *bs->noden->t)
        return 0.0;
    nux_find_cnode(t, bs);
    if (!isSpan(bs, bs->node))
        bs->node = lastSpan(bs);
    double sum = 0.0;
    const std::vector<nux_cnode*>& nodes = lengths_.nodes;
    if (!nodes.empty()) {
        sum = lengths_.total;
        const NUX_CNODE* nd = bs->node;
        if (nd && nd->t) {
            const auto at = std::lower_bound(nodes.begin(), nodes.end(), *nd->t,
                                             [](const NUX_CNODE* a, double v) { return *a->t < v; });
            // A span not measured sums all of it, as the kernel's walk
            // round its record does.
            if (at != nodes.end() && *at == nd)
                sum = lengths_.before[size_t(at - nodes.begin())];
        }
    }
    int e = 0;
    return sum + nux_crvd_fs_sp(bs, t, tol_, &e);
}
