/*
 * Maps input points to arc lengths along a NURBS curve and arc lengths back to points and
 * tangents. add_point gets an arc length from pointToArcLength, which searches the spans, and sets
 * the stretch to walk; interpolate then steps along it through getCurrentPoint, which turns arc
 * length into a parameter by the span table and evaluates there. The table and the search move the
 * same kernel spline's cursor, so each sets it before use. The order of calls matters:
 * getCurrentPoint leaves behind the parameter and arc length that the next look-up starts from,
 * and the tangent that dir and normal read. SplineSampler stands apart, with its own copy of the
 * spline and a map from length to parameter.
 */
#include "RasterEngine/BrushEngine/SplineInterpolate2D.h"

#include <algorithm>
#include <cmath>

#include "NurbsKernel/C/curves/nux_arclen.h"
#include "NurbsKernel/C/curves/nux_crvops.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/curves/nux_flags.h"
#include "NurbsKernel/C/curves/nux_ptdir.h"
#include "NurbsKernel/C/nearest/nux_rma.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/objects/nux_pending.h"
#include "NurbsKernel/C/objects/nux_types.h"
#include "NurbsKernel/C/queries/nux_qpred.h"

namespace {

// The tolerance of the arc lengths points are measured by.
constexpr double kArcTolerance = 1e-6;

// Brings s into [0, length] by whole lengths; a spline of no length has
// only the arc length 0.
double splineWrap(double s, double length)
{
    // Written negated so that a NaN length ends here too, before it reaches fmod.
    if (!(length > 0))
        return 0.0;
    // The length itself is kept, so the end of a closed curve isn't folded onto its start: with
    // length 10, 10 stays 10, 12 becomes 2 and -3 becomes 7.
    if (s < 0 || s > length) {
        s = std::fmod(s, length);
        if (s < 0)
            s += length;
    }
    return s;
}

// Evaluation contexts of the walk's own, made and dropped here: the
// kernel's pool of them is unguarded, and strokes are walked on helper
// threads too.
krNUX::nuxCompactSplineEval* walkEvalCtx(const krNUX::nuxCompactSpline* s)
{
    // The caller owns the context and deletes it.
    auto* ctx = new krNUX::nuxCompactSplineEval;
    ctx->setup(s->degree, s->dim, (!s->rational || s->reallyRational) ? s->dimh : s->dim);
    return ctx;
}

}  // namespace

// ---------------------------------------------------------------- span table

SpanLengthTable::SpanLengthTable(const krNUX::nuxCompactSpline* spline) : spline_(spline)
{
    // The table holds raw pointers into this kernel spline, so the reference has to last as long
    // as the table does.
    void* bs = spline->toNUX();
    kernelObject_ = new krNUX::NUXShared(bs);
    build(bs);
}

SpanLengthTable::SpanLengthTable(const krNUX::nuxCompactSpline* spline, void* kernelSpline) : spline_(spline)
{
    build(kernelSpline);
}

// Fills two parallel tables: the span from lengths_[k - 1] to lengths_[k] starts at spans_[k - 1].
// Spans of lengths 3 and 5 give lengths 0, 3, 8 and three nodes, the last being the node after the
// final span.
void SpanLengthTable::build(void* kernelSpline)
{
    NUX_SPLINE* bs = static_cast<NUX_SPLINE*>(kernelSpline);
    kernel_ = bs;
    // Made before the early return, as pointAt evaluates even when the table is empty.
    evalCtx_ = walkEvalCtx(spline_);
    if (!bs || !bs->node0)
        return;
    // Sized once, by the spline's distinct knots (a span more at each end
    // to spare): grown by doubling, a long spline's tables held up to three
    // times their length while they moved.
    const auto spanStart = [](const NUX_CNODE* nd) { return nd->t && nd->next->t && *nd->t != *nd->next->t; };
    size_t count = 3;
    for (int i = spline_->firstKnotIndex + 1, e = spline_->firstKnotIndex + spline_->getNumKnots(); i < e; ++i)
        count += spline_->knot(i) != spline_->knot(i - 1) ? 1 : 0;
    lengths_.reserve(count);
    spans_.reserve(count);
    lengths_.push_back(0.0);
    spans_.push_back(bs->node0);
    double total = 0;
    for (NUX_CNODE* nd = bs->node0; nd && nd->next && nd != bs->noden; nd = nd->next) {
        if (!spanStart(nd)) {
            // A repeated knot spans nothing: the entry already pushed moves on to the next node,
            // so no look-up lands on a degenerate span.
            spans_.back() = nd->next;
            continue;
        }
        // nux_len_sp measures the span the cursor stands on.
        bs->node = nd;
        int flag = 0;
        total += nux_len_sp(bs, tolerance_, &flag);
        lengths_.push_back(total);
        spans_.push_back(nd->next);
    }
}

SpanLengthTable::~SpanLengthTable() { delete evalCtx_; }

bool SpanLengthTable::parameterAt(double s, double& param)
{
    // Fewer than two lengths means that no span was measured.
    if (lengths_.size() < 2 || s < 0 || s > lengths_.back())
        return false;
    s = std::max(s, lengths_[0]);
    // Finds the first cumulative length not below s, which closes the wanted span. With lengths 0,
    // 3, 8, s = 5 gives k = 2, two units into the second span; s = 3 gives the end of the first.
    size_t k = size_t(std::lower_bound(lengths_.begin(), lengths_.end(), s) - lengths_.begin());
    // s = 0 finds entry 0, which closes no span, so the first span is taken.
    k = std::max<size_t>(k, 1);
    NUX_SPLINE* bs = static_cast<NUX_SPLINE*>(kernel_);
    bs->node = static_cast<NUX_CNODE*>(spans_[k - 1]);
    double P[4] = {0, 0, 0, 0};
    // Solved on a copy, so that a failure leaves the caller's param as it was.
    double t = param;
    int err = 0;
    nux_crvp_fs_sp(bs, s - lengths_[k - 1], lengths_[k] - lengths_[k - 1], tolerance_, P, &t, &err);
    if (err != 0)
        return false;
    param = t;
    return true;
}

bool SpanLengthTable::pointAt(double s, double& param, double* P, double* D1)
{
    // When the look-up fails, the point is still evaluated, at the param passed in; the result
    // tells the two cases apart.
    const bool ok = parameterAt(s, param);
    spline_->eval(evalCtx_, param, P, D1);
    return ok;
}

// ---------------------------------------------------------------- spline

InterpolationSpline::InterpolationSpline(const krNUX::nuxCompactSpline& spline) : own_(spline), spline_(own_)
{
    // Has to come before makeTable_, which chooses the table's constructor by kernelSpline_.
    init();
    makeTable_();
}

InterpolationSpline::InterpolationSpline(const krNUX::nuxCompactSpline& spline, Borrowed) : spline_(spline)
{
    init();
    makeTable_();
}

void InterpolationSpline::makeTable_()
{
    // The span lengths are each span's own, whatever the whole length left
    // on the shared kernel spline.
    table_ = kernelSpline_ ? new SpanLengthTable(&spline_, kernelSpline_) : new SpanLengthTable(&spline_);
}

InterpolationSpline::~InterpolationSpline()
{
    // The search, and a table built on kernelSpline_, point into that spline, so they go before
    // the curve made over it.
    delete spanSearch_;
    delete table_;
    delete evalCtx_;
    if (kernelCurve_)
        nux_delete(&kernelCurve_);
}

void InterpolationSpline::init()
{
    if (initialised_)
        return;
    // Set before the conversion, so a spline that gives no kernel form isn't tried again; it then
    // counts as open, with length 0.
    initialised_ = true;
    NUX_SPLINE* bs = static_cast<NUX_SPLINE*>(static_cast<void*>(spline_.toNUX()));
    kernelSpline_ = bs;
    if (!bs)
        return;
    kernelCurve_ = nux_crv_bs(bs);
    closed_ = nux_q_bs_clsd(bs) == 1;
    // The spans measured once, for the whole length and the search's arc
    // lengths alike.
    length_ = spanSearch()->length();
}

bool InterpolationSpline::isClosed()
{
    init();
    return closed_;
}

double InterpolationSpline::getArcLength()
{
    init();
    return length_;
}

// Refreshes tangent_ as a side effect. The tangent keeps its raw length; dir scales it.
void InterpolationSpline::evalAtParam_(double* P)
{
    double D[4] = {0, 0, 0, 0};
    if (!evalCtx_)
        evalCtx_ = walkEvalCtx(&spline_);
    spline_.eval(evalCtx_, param_, P, D);
    tangent_[0] = D[0];
    tangent_[1] = D[1];
    tangent_[2] = spline_.dim > 2 ? D[2] : 0.0;
}

void InterpolationSpline::evalPoint(ilXYobj& out)
{
    double P[4] = {0, 0, 0, 0};
    evalAtParam_(P);
    out.x = float(P[0]);
    out.y = float(P[1]);
}

void InterpolationSpline::getCurrentPoint(double s, ilXYobj& out)
{
    // Kept as given, before wrapping: on a closed curve of length 10, s = 12 is evaluated at 2
    // while arcPos_ stays 12. pointToArcLength compares its answers with this value.
    arcPos_ = s;
    if (closed_)
        s = splineWrap(s, length_);
    else
        s = std::clamp(s, 0.0, std::max(0.0, length_));
    // If the table has no answer, param_ stays put and the point of the previous parameter is
    // evaluated.
    if (table_)
        table_->parameterAt(s, param_);
    evalPoint(out);
}

// Reads the tangent of the last evaluated point, so a point has to be fetched first; until then
// the result is 0, 0 and false.
bool InterpolationSpline::dir(float& dx, float& dy) const
{
    const float x = float(tangent_[0]), y = float(tangent_[1]);
    const float len = std::sqrt(x * x + y * y);
    if (!(len > 0)) {
        dx = dy = 0;
        return false;
    }
    dx = x / len;
    dy = y / len;
    return true;
}

bool InterpolationSpline::normal(float& nx, float& ny) const
{
    float dx, dy;
    const bool ok = dir(dx, dy);
    // A quarter turn from x towards y: direction (1, 0) gives normal (0, 1). Without a direction,
    // dir has written zeros and the normal is zero as well.
    nx = -dy;
    ny = dx;
    return ok;
}

SplineSpanSearch* InterpolationSpline::spanSearch()
{
    // Built on first use and then kept, since building it measures every span.
    if (!spanSearch_ && kernelSpline_)
        spanSearch_ = new SplineSpanSearch(static_cast<NUX_SPLINE*>(kernelSpline_), kArcTolerance);
    return spanSearch_;
}

SplineSpanSearch::Work InterpolationSpline::searchWork() const
{
    return spanSearch_ ? spanSearch_->work() : SplineSpanSearch::Work();
}

// g comes in as the guess and is written only when a point is found; the result is then 0,
// otherwise -2.
int InterpolationSpline::nearestFrom_(const double* P, double& g)
{
    NUX_SPLINE* bs = static_cast<NUX_SPLINE*>(kernelSpline_);
    const double guess = g;
    // The spline's own knots are walked from its cursor, not the curve's
    // list of every span.
    double x = guess;
    if (rma_clspt_crv_local(bs, P, 1, &x) == 0) {
        g = x;
    } else {
        double y = 0;
        if (!spanSearch()->nearest(P, &y))
            return -2;
        g = y;
    }
    void* curve = kernelCurve_;
    if (nux_get_form_crv(static_cast<NUX_CURVE*>(curve)) > 0) {
        double dom[2];
        if (nux_domain(curve, dom) == 0) {
            const double d = dom[1] - dom[0];
            const double near = (d > 1.0 ? d : 1.0) * NUX_tol_knot;
            // Both ends of a closed curve's domain are the same point. An answer at one end, more
            // than 0.6 of the domain from the guess, is swapped for the other end: on 0 to 1,
            // guess 0.95 and answer 0 give 1.
            if (std::fabs(g - guess) > 0.6 * d) {
                if (std::fabs(g - dom[0]) <= near)
                    g = dom[1];
                else if (std::fabs(g - dom[1]) <= near)
                    g = dom[0];
            }
        }
    }
    return 0;
}

double InterpolationSpline::pointToArcLength(const ilXYobj& p)
{
    init();
    if (!kernelSpline_ || !kernelCurve_)
        return 0.0;
    SplineSpanSearch* search = spanSearch();
    const double P[3] = {p.x, p.y, 0.0};
    // The parameter of the last point visited serves as the guess for the local search.
    double g = param_;
    double result = 0;
    bool atStart = false;
    if (arcPos_ <= 1e-10 && param_ <= 1e-10) {
        double lo, hi, S[4] = {0, 0, 0, 0};
        spline_.getDomain(lo, hi);
        if (!evalCtx_)
            evalCtx_ = walkEvalCtx(&spline_);
        // Evaluated directly, not through evalAtParam_, which would overwrite the tangent of the
        // current point.
        spline_.eval(evalCtx_, lo, S);
        atStart = std::fabs(S[0] - P[0]) < 0.01 && std::fabs(S[1] - P[1]) < 0.01;
    }
    // Every look-up answers what the kernel's whole-curve search answers,
    // in work bounded by the spans near the point: a stroke calls this for
    // each of its points.
    if (paramIncremental_ && closed_ && atStart) {
        // At the seam the whole-curve search could name either end; starting from param_ holds the
        // answer to the side the walk is on. If nothing is found, g is still param_.
        nearestFrom_(P, g);
        result = search->arcLengthTo(g);
    } else {
        double t = 0;
        if (search->nearest(P, &t))
            result = search->arcLengthTo(t);
    }
    // An answer behind the walk may lie on another stretch that passes close to the point, so the
    // search is repeated from the guess. Its answer is taken even if it is still behind.
    if (paramIncremental_ && result < arcPos_) {
        if (nearestFrom_(P, g) >= 0)
            result = search->arcLengthTo(g);
    }
    return result;
}

InterpolationSplineOffset::InterpolationSplineOffset(const krNUX::nuxCompactSpline& spline, double offset, bool side)
    : InterpolationSpline(spline), offset_(offset), side_(side)
{
}

// Moves the point alone: tangent_, and all arc lengths, remain those of the base curve.
void InterpolationSplineOffset::evalPoint(ilXYobj& out)
{
    double P[4] = {0, 0, 0, 0};
    evalAtParam_(P);
    // (0, 0, 1) x T, the left side seen along the curve.
    double nx = -tangent_[1], ny = tangent_[0];
    const double len = std::sqrt(nx * nx + ny * ny);
    if (len > 0) {
        nx /= len;
        ny /= len;
    } else {
        nx = ny = 0;
    }
    // With direction (1, 0) and offset 2, side_ true moves the point by +2 in y, false by -2.
    // Where the tangent is zero, the point stays on the curve.
    const double o = side_ ? offset_ : -offset_;
    out.x = float(P[0] + o * nx);
    out.y = float(P[1] + o * ny);
}

// ---------------------------------------------------------------- interpolator

void SplineInterpolate2D::add_point(const ilXYobj& p)
{
    ++count_;
    const double s = spline_->pointToArcLength(p);
    if (count_ == 1) {
        start_ = end_ = cur_ = s;
        ilXYobj scratch;
        // The point is thrown away; the call moves the spline to s, so the next look-up starts
        // from there.
        spline_->getCurrentPoint(s, scratch);
        return;
    }
    // No way to go, so the previous stretch stays in force.
    if (s == cur_)
        return;
    const double L = spline_->getArcLength();
    // After a seam crossing cur_ can lie outside the curve's range; the comparison below needs it
    // back in the range that s is in.
    if (L > 0 && (cur_ < 0 || cur_ > L))
        cur_ = splineWrap(cur_, L);
    if (spline_->isClosed()) {
        // The shorter way, across the seam if need be.
        double best = s;
        // With length 10, cur_ = 9 and s = 1, the candidates are 1, -9 and 11; 11 is nearest, so
        // the walk runs on over the seam and getCurrentPoint wraps it. A tie keeps s.
        for (double c : {s - L, s + L})
            if (std::fabs(c - cur_) < std::fabs(best - cur_))
                best = c;
        end_ = best;
    } else {
        end_ = s;
    }
    // Starts where the last step landed, not at the old end, so the distance left over carries
    // into the new stretch.
    start_ = cur_;
}

bool SplineInterpolate2D::interpolate(float step, ilXYobj& out, float* t)
{
    // The first call hands out the starting point without moving.
    if (!started_) {
        started_ = true;
        if (t)
            *t = 0;
        spline_->getCurrentPoint(cur_, out);
        return true;
    }
    const double d = end_ - start_;
    double st = step;
    if (std::fabs(st) > std::fabs(d))
        return false;
    if (start_ > end_)
        st = -st;
    // The fraction of the stretch reached after this step. From 2 to 10 with cur_ = 8, a step of 2
    // gives 1 and is taken; a step of 3 gives 1.125 and is refused, leaving cur_ at 8. For a
    // backward stretch both parts are negative, so the fraction still grows from 0 to 1.
    const double f = (cur_ + st - start_) / d;
    // The negated test also refuses the NaN of a zero step on an empty stretch.
    if (!(f >= 0 && f <= 1))
        return false;
    cur_ += st;
    spline_->getCurrentPoint(cur_, out);
    if (t)
        *t = float(f);
    return true;
}

bool SplineInterpolate2D::interpolate(ilXYobj& out, float* t)
{
    // One point makes no stretch, so there is no end to jump to.
    if (count_ < 2)
        return false;
    cur_ = end_;
    spline_->getCurrentPoint(end_, out);
    if (t)
        *t = 1;
    return true;
}

bool SplineInterpolate2D::dir(float& dx, float& dy)
{
    spline_->dir(dx, dy);
    // The curve's tangent follows rising arc length; a stretch walked backwards needs it reversed.
    if (start_ > end_) {
        dx = -dx;
        dy = -dy;
    }
    return true;
}

// Not reversed on a backward stretch, unlike dir: the normal stays on the same side of the curve
// whichever way it is walked.
bool SplineInterpolate2D::normal(float& nx, float& ny)
{
    spline_->normal(nx, ny);
    return true;
}

// ---------------------------------------------------------------- sampler

SplineSampler::SplineSampler(const krNUX::nuxCompactSpline& spline, const double* length, const int* numSamples)
    : spline_(spline), targetLength_(length ? *length : 0.0)
{
    // Needed before the sampling, which evaluates through it.
    evalCtx_ = walkEvalCtx(&spline_);
    computeInitSamples(numSamples ? *numSamples : 128);
}

SplineSampler::~SplineSampler() { delete evalCtx_; }

// Spreads about n parameters over the domain with each distinct knot among them, then keys them by
// the summed chord lengths between their points.
void SplineSampler::computeInitSamples(int n)
{
    if (n < 2)
        n = 2;
    std::vector<double> knots;
    for (int j = 0; j < spline_.getNumKnots(); ++j) {
        const double u = spline_.knot(spline_.firstKnotIndex + j);
        // Knots closer than 1e-6 count as one, which keeps repeated knots from making empty
        // intervals.
        if (knots.empty() || std::fabs(u - knots.back()) >= 1e-6)
            knots.push_back(u);
    }
    std::vector<double> params;
    if (knots.size() <= 1) {
        params.assign(size_t(n), knots.empty() ? 0.0 : knots[0]);
    } else {
        const int c = n - 1;
        const double scale = c / (knots.back() - knots.front());
        std::vector<int> idx(knots.size());
        idx[0] = 0;
        for (size_t k = 1; k < knots.size(); ++k) {
            // The knot's place among the samples, rounded: for n = 5 and knots 0, 0.3, 1 the
            // places are 0, 1, 4. Each knot moves at least one place on, so many knots can give
            // more than n samples.
            int i = int((knots[k] - knots.front()) * scale + 0.5);
            if (i <= idx[k - 1])
                i = idx[k - 1] + 1;
            idx[k] = i;
        }
        if (idx.size() >= 2) {
            const int prev = idx[idx.size() - 2];
            // The last knot takes place n - 1 unless the one before has reached it: n = 2 with
            // knots 0, 1, 2 gives places 0, 1, 2.
            idx.back() = prev >= c ? prev + 1 : c;
        }
        params.push_back(knots[0]);
        for (size_t k = 1; k < knots.size(); ++k) {
            const int steps = idx[k] - idx[k - 1];
            // The last step uses the knot itself, so no rounding shifts it.
            for (int j = 1; j <= steps; ++j)
                params.push_back(j == steps ? knots[k]
                                            : knots[k - 1] + (knots[k] - knots[k - 1]) * double(j) / double(steps));
        }
    }
    std::vector<double> lengths(params.size(), 0.0);
    krLinear::Point prev = computePoint(params[0]);
    for (size_t i = 1; i < params.size(); ++i) {
        const krLinear::Point p = computePoint(params[i]);
        lengths[i] = lengths[i - 1] + krLinear::distance(prev, p);
        prev = p;
    }
    const double total = lengths.back();
    // Coincident samples have no length to scale: the target is then the
    // last length alone.
    if (targetLength_ > 0 && total != targetLength_) {
        if (total > 0)
            for (double& l : lengths)
                l *= targetLength_ / total;
        // Set outright, so that rounding in the scaling can't leave the last key beside the
        // target.
        lengths.back() = targetLength_;
    }
    samples_.clear();
    // Samples of equal length share one key, and the later parameter replaces the earlier.
    for (size_t i = 0; i < params.size(); ++i)
        samples_[lengths[i]] = params[i];
}

double SplineSampler::getParameter(double s) const
{
    if (samples_.empty())
        return 0.0;
    auto it = samples_.lower_bound(s);
    if (it == samples_.end())
        return std::prev(it)->second;
    if (it == samples_.begin())
        return it->second;
    auto before = std::prev(it);
    // Linear between the neighbouring samples: with 2 at 0.2 and 4 at 0.6, s = 3 gives 0.4. Map
    // keys are distinct, so the divisor isn't zero.
    const double f = (s - before->first) / (it->first - before->first);
    return before->second + f * (it->second - before->second);
}

krLinear::Point SplineSampler::computePoint(double t)
{
    double P[4] = {0, 0, 0, 0};
    spline_.eval(evalCtx_, t, P);
    return krLinear::Point(P[0], spline_.dim > 1 ? P[1] : 0.0, spline_.dim > 2 ? P[2] : 0.0);
}

void SplineSampler::computePoint(double t, double* pos, double* deriv)
{
    spline_.eval(evalCtx_, t, pos, deriv);
}

krLinear::Point SplineSampler::getPoint(double s, double& param)
{
    // param is purely an output here; its incoming value isn't used as a guess.
    param = getParameter(s);
    return computePoint(param);
}

void SplineSampler::getPoint(double s, double& param, double* pos, double* deriv)
{
    param = getParameter(s);
    computePoint(param, pos, deriv);
}
