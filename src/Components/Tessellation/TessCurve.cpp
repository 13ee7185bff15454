/*
 * Turns spline curves into polylines, either by recursive refinement against the tessellation
 * settings or with fixed counts per interval. The adaptive path starts from one span over the
 * whole knot range, splits at knots first, then bisects inside a knot interval, testing one
 * midpoint per span. Neighbouring spans share samples by pointer, and a flag on the sample decides
 * whether it reaches the output. The fixed samplers differ in their interval boundaries and share
 * the evaluation. TesselateCurve picks a sampler, appends the result to its mesh and keeps the
 * parameters in step with the mesh vertices for getCurveData(), so compute() has to come first.
 */
#include "Tessellation/TessCurve.h"

#include <cmath>

#include "GeometryDefinitions/CompactMesh.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "Tessellation/TessResults.h"
#include "Tessellation/TessSpanSampling.h"
#include "Tessellation/TessSplineWrapper.h"

namespace krTess {

using krLinear::Normal;
using krLinear::Point;

namespace {

// One evaluated parameter. The two tangents can differ at a corner, so a span compares the sides
// that face it. With emit unset the sample served a test and leaves no point in the output.
struct CurveSample {
    double t = 0.0;
    Point point;
    Normal tangentBelow;
    Normal tangentAbove;
    bool emit = false;
};

// What every span of one adaptive run shares.
struct CurveRun {
    const splineWrapper* wrapper;
    const TessellationProperties* properties;
    const kr::vector<double>* knots;
    const kr::vector<int>* mults;
    int degree;
    bool tangents;
    kr::vector<Point>* points;
    kr::vector<double>* params;
};

// depth counts splits since the root, spanLevel the bisections inside one knot interval. i0 and i1
// are knot indices around t0 and t1; once adjacent they stay put while t0 and t1 close in. mid
// points at this object's own midSample, so a copied span would point into the original.
struct CurveSpan {
    int depth = 0;
    int spanLevel = 0;
    int i0 = 0;
    int i1 = 0;
    double t0 = 0.0;
    double t1 = 0.0;
    CurveSample midSample;
    CurveSample* left = nullptr;
    CurveSample* mid = nullptr;
    CurveSample* right = nullptr;
};

// Without a normal tolerance the tangents stay unset, and curveDecide() does not read them. At a
// possible break the curve is evaluated from both sides; elsewhere one derivative serves for both.
void curveEvaluateSample(const CurveRun& run, CurveSample& s, double t, bool possibleBreak)
{
    s.t = t;
    double p[3];
    if (!run.tangents) {
        run.wrapper->evaluate(t, p);
        s.point.set(p[0], p[1], p[2]);
        return;
    }
    double d[3];
    run.wrapper->evaluateWithTangent(t, true, p, d);
    s.point.set(p[0], p[1], p[2]);
    s.tangentAbove.set(d[0], d[1], d[2]);
    if (possibleBreak) {
        double q[3], e[3];
        run.wrapper->evaluateWithTangent(t, false, q, e);
        s.tangentBelow.set(e[0], e[1], e[2]);
    } else {
        s.tangentBelow = s.tangentAbove;
    }
}

// probe splits like splitKeep but sets no flags, so its midpoint is output only if a deeper
// splitKeep touches it.
enum class CurveDecision { accept, splitKeep, probe };

// The first test that applies wins: hard limits, then tolerances, then whether one passing
// midpoint is evidence enough. Reordering them changes which setting has priority.
CurveDecision curveDecide(const CurveRun& run, const CurveSpan& s, double tm)
{
    const TessellationProperties& p = *run.properties;
    const Point& l = s.left->point;
    const Point& m = s.mid->point;
    const Point& r = s.right->point;
    // Depths 0 to 13 can split, so the recursion ends at depth 14 with at most 2^14 = 16384
    // leaves.
    if (s.depth > 13)
        return CurveDecision::accept;
    if (p.testMaxSpanSubdivision(s.spanLevel))
        return CurveDecision::accept;
    if (p.testMaxChord(l, r))
        return CurveDecision::splitKeep;
    if (s.depth > 0 && !p.testMinChord(l, m) && !p.testMinChord(m, r))
        return CurveDecision::accept;
    // Inside a knot interval a curve of degree 1 is straight, so the deviation tests below have
    // nothing to find.
    if (run.degree == 1 && s.spanLevel > 0)
        return run.wrapper->needsSplit(p, s.t0, tm, s.t1) ? CurveDecision::splitKeep : CurveDecision::accept;
    double deviation = 0.0;
    if (p.testChordDev(l, m, r, 1.0, deviation))
        return CurveDecision::splitKeep;
    double cosine = 1.0;
    // Compares the tangents facing each half, so a corner exactly at mid counts as turning in
    // neither of them.
    if (run.tangents && (p.testNormalDev(s.left->tangentAbove, s.mid->tangentBelow, cosine) ||
                         p.testNormalDev(s.mid->tangentAbove, s.right->tangentBelow, cosine)))
        return CurveDecision::splitKeep;
    // Reached once the tolerances hold. With a setting of 3, a span at depth 3 is accepted here
    // without asking needsSplit(), even if it still covers several knot intervals.
    if (p.getMinSubdivisions() > 0 && s.depth >= p.getMinSubdivisions())
        return CurveDecision::accept;
    if (run.wrapper->needsSplit(p, s.t0, tm, s.t1))
        return CurveDecision::splitKeep;
    if (s.spanLevel == 0)
        return CurveDecision::probe;
    if (run.degree <= 2)
        return CurveDecision::accept;
    // A symmetric S-shaped cubic has its midpoint on the chord, so one passing test is not enough.
    // For knots 0 and 1, the test at 0.5 has spanLevel 1 and probes; those at 0.25 and 0.75 have
    // spanLevel 2 and accept. If they pass, the output is just 0 and 1; if 0.25 fails a tolerance,
    // 0, 0.25 and 0.5 are flagged.
    if (run.degree <= 5 && (s.spanLevel >= 2 || (s.depth >= 6 && s.spanLevel >= 1)))
        return CurveDecision::accept;
    if (s.spanLevel >= 4)
        return CurveDecision::accept;
    if (s.depth < 6)
        return CurveDecision::probe;
    return s.spanLevel >= 1 ? CurveDecision::accept : CurveDecision::probe;
}

// Returns false for a leaf, and child must then not be used. The children arrive as copies of the
// parent from curveProcess(), so just the fields that differ are set here.
bool curveSubdivide(const CurveRun& run, CurveSpan& s, CurveSpan child[2])
{
    double tm;
    bool possibleBreak = false;
    int lowerEnd = s.i1, upperStart = s.i0;
    if (s.i1 - s.i0 == 1) {
        tm = (s.t0 + s.t1) * 0.5;
        if (std::fabs(tm - s.t0) < 10.0 * NUX_tol_knot)
            return false;
        ++s.spanLevel;
        // The children were copied before the increment and need the new level.
        child[0].spanLevel = child[1].spanLevel = s.spanLevel;
    } else {
        // Splitting at knots first lines the spans up with the polynomial pieces: indices 0 to 5
        // split at 2, into 0..2 and 2..5.
        const int m = s.i0 + (s.i1 - s.i0) / 2;
        tm = (*run.knots)[m];
        // At a multiplicity equal to the degree the spline need only be continuous, so its tangent
        // can jump.
        possibleBreak = (*run.mults)[m] >= run.degree;
        lowerEnd = m;
        upperStart = m;
    }
    curveEvaluateSample(run, s.midSample, tm, possibleBreak);
    s.mid = &s.midSample;

    const CurveDecision decision = curveDecide(run, s, tm);
    if (decision == CurveDecision::accept)
        return false;
    if (decision == CurveDecision::splitKeep)
        s.left->emit = s.mid->emit = s.right->emit = true;
    child[0].i1 = lowerEnd;
    child[0].t1 = tm;
    child[0].left = s.left;
    child[0].right = s.mid;
    child[1].i0 = upperStart;
    child[1].t0 = tm;
    child[1].left = s.mid;
    child[1].right = s.right;
    return true;
}

// Compares with the last sample kept, not the last one dropped, so a run of close samples cannot
// drift along unnoticed.
void curveEmit(const CurveRun& run, const CurveSample& s)
{
    if (run.wrapper->dropCoincidentSamples && !run.params->empty() &&
        run.wrapper->isSamePoint(run.params->back(), s.t))
        return;
    run.points->append(s.point);
    run.params->append(s.t);
}

// A leaf emits just its left sample, because its right one is the left sample of the next leaf;
// the caller adds the last. Flags are set on the way down and the lower child finishes before the
// upper one, so a flag is final when its sample is emitted.
void curveProcess(const CurveRun& run, CurveSpan& s)
{
    CurveSpan child[2];
    for (CurveSpan& c : child) {
        c.depth = s.depth + 1;
        c.spanLevel = s.spanLevel;
        c.i0 = s.i0;
        c.i1 = s.i1;
        c.t0 = s.t0;
        c.t1 = s.t1;
    }
    if (curveSubdivide(run, s, child)) {
        curveProcess(run, child[0]);
        curveProcess(run, child[1]);
        return;
    }
    if (s.left->emit)
        curveEmit(run, *s.left);
}

// Evaluates the parameters into points.
void curveEvaluateAll(const splineWrapper& curve, const kr::vector<double>& params, kr::vector<Point>& points)
{
    points.clear();
    points.reserve(params.size());
    for (double t : params) {
        double p[3];
        curve.evaluate(t, p);
        points.append(Point(p[0], p[1], p[2]));
    }
}

void curveSampleIntervals(const splineWrapper& curve, const kr::vector<double>& boundaries, int numSamples,
                          kr::vector<Point>& points, kr::vector<double>& params)
{
    int n = numSamples;
    tessMinimumSampleCount(curve.degree(), curve.form(), boundaries, n);
    tessIntervalParameters(boundaries, n, params);
    curveEvaluateAll(curve, params, points);
}

}  // namespace

// knots and multiplicities are also working data that the run reads while it samples, so knots and
// params must be different vectors.
bool tesselate_spline_adaptive(const splineWrapper& curve, const TessellationProperties& properties,
                               kr::vector<Point>& points, kr::vector<double>& params, kr::vector<double>& knots,
                               kr::vector<int>& multiplicities)
{
    points.clear();
    params.clear();
    knots.clear();
    multiplicities.clear();
    curve.knots(knots, multiplicities);
    const int n = knots.size();
    if (n == 0)
        return true;  // an empty curve has nothing to sample
    CurveRun run;
    run.wrapper = &curve;
    run.properties = &properties;
    run.knots = &knots;
    run.mults = &multiplicities;
    run.degree = curve.degree();
    run.tangents = properties.getNormalTolerance() > 0.0;
    run.points = &points;
    run.params = &params;

    const int last = knots.size() - 1;
    CurveSample left, right;
    curveEvaluateSample(run, left, knots[0], false);
    curveEvaluateSample(run, right, knots[last], false);
    left.emit = right.emit = true;

    CurveSpan root;
    root.i0 = 0;
    root.i1 = last;
    root.t0 = knots[0];
    root.t1 = knots[last];
    root.left = &left;
    root.right = &right;
    if (last > 0)
        curveProcess(run, root);
    else
        curveEmit(run, left);

    // The list must end exactly at the last knot, so earlier samples that coincide with it give
    // way, except the first. A curve with a single knot therefore still yields two samples, both
    // at that parameter.
    if (curve.dropCoincidentSamples)
        while (params.size() > 1 && curve.isSamePoint(params.back(), right.t)) {
            params.eraseBack();
            points.eraseBack();
        }
    points.append(right.point);
    params.append(right.t);
    return true;
}

bool tesselate_spline_adaptive(const krNUX::nuxCompactSpline& curve, const TessellationProperties& properties,
                               kr::vector<Point>& points, kr::vector<double>& params, kr::vector<double>& knots,
                               kr::vector<int>& multiplicities)
{
    nuxSplineWrapper wrapper(curve);
    return tesselate_spline_adaptive(wrapper, properties, points, params, knots, multiplicities);
}

bool sample_spline_fixed_domain(const splineWrapper& curve, int numSamples, kr::vector<Point>& points,
                                kr::vector<double>& params)
{
    kr::vector<double> boundaries(2);
    curve.domain(boundaries[0], boundaries[1]);
    curveSampleIntervals(curve, boundaries, numSamples, points, params);
    return true;
}

bool sample_spline_fixed_domain(const krNUX::nuxCompactSpline& curve, int numSamples, kr::vector<Point>& points,
                                kr::vector<double>& params)
{
    nuxSplineWrapper wrapper(curve);
    return sample_spline_fixed_domain(wrapper, numSamples, points, params);
}

bool sample_spline_fixed_span(const splineWrapper& curve, int numSamples, kr::vector<Point>& points,
                              kr::vector<double>& params)
{
    kr::vector<double> boundaries;
    kr::vector<int> mults;
    curve.knots(boundaries, mults);
    curveSampleIntervals(curve, boundaries, numSamples, points, params);
    return true;
}

bool sample_spline_fixed_span(const krNUX::nuxCompactSpline& curve, int numSamples, kr::vector<Point>& points,
                              kr::vector<double>& params)
{
    nuxSplineWrapper wrapper(curve);
    return sample_spline_fixed_span(wrapper, numSamples, points, params);
}

bool sample_spline_G1_breaks(const krNUX::nuxCompactSpline& curve, int numSamples, kr::vector<Point>& points,
                             kr::vector<double>& params)
{
    nuxSplineWrapper wrapper(curve);
    kr::vector<double> knots;
    kr::vector<int> mults;
    wrapper.knots(knots, mults);
    kr::vector<double> breaks;
    const int n = knots.size();
    for (int i = 0; i < n; ++i) {
        if (i > 0 && i + 1 < n) {
            // A knot of multiplicity m in degree p leaves p - m continuous derivatives, so a
            // double knot in a cubic cannot be a corner. The first and last knot skip this test
            // and always stay: knots 0, 1, 2, 3 with a corner at 2 give boundaries 0, 2, 3.
            if (mults[i] < curve.degree)
                continue;
            double p[3], above[3], below[3];
            wrapper.evaluateWithTangent(knots[i], true, p, above);
            wrapper.evaluateWithTangent(knots[i], false, p, below);
            // An invalid tangent cannot prove smoothness, so the knot then counts as a break.
            const Normal a(above[0], above[1], above[2]);
            const Normal b(below[0], below[1], below[2]);
            // Signed: a reversal of direction is a break.
            if (a.isValid() && b.isValid() && a[0] * b[0] + a[1] * b[1] + a[2] * b[2] >= tessCosOneDegree())
                continue;
        }
        breaks.append(knots[i]);
    }
    curveSampleIntervals(wrapper, breaks, numSamples, points, params);
    return true;
}

// ---- TesselateCurve ----

TesselateCurve::TesselateCurve(const krNUX::nuxCompactSpline& curve, const TessellationProperties& properties)
    : Tesselator(properties), m_curve(curve), m_curveData(nullptr), m_ownsCurveData(true),
      m_mesh(new krGeom::CompactMesh())
{
}

// The copied pointer is not owned, so two destructors do not delete the same data. If it is still
// null, getCurveData() builds separate data for the copy.
TesselateCurve::TesselateCurve(const TesselateCurve& other)
    : Tesselator(other),
      m_curve(other.m_curve),
      m_curveData(other.m_curveData),
      m_ownsCurveData(false),
      m_mesh(other.m_mesh),
      m_params(other.m_params)
{
}

TesselateCurve::~TesselateCurve()
{
    if (m_ownsCurveData)
        delete m_curveData;
}

bool TesselateCurve::compute()
{
    if (getTessellationType() != tessellateToMesh)
        return false;
    kr::vector<Point> points;
    kr::vector<double> params;
    bool ok;
    if (isAdaptive() || getSampleType() == sampleAdaptiveMidPoints) {
        kr::vector<double> knots;
        kr::vector<int> mults;
        ok = tesselate_spline_adaptive(m_curve, *this, points, params, knots, mults);
    } else {
        switch (getSampleType()) {
        case sampleG1Segments:
            ok = sample_spline_G1_breaks(m_curve, getNumSamples(), points, params);
            break;
        case samplePerSpan:
            ok = sample_spline_fixed_span(m_curve, getNumSamples(), points, params);
            break;
        // Two samples per interval are its two ends, so this asks for the knots themselves.
        case sampleKnotValues:
            ok = sample_spline_fixed_span(m_curve, 2, points, params);
            break;
        default:
            ok = sample_spline_fixed_domain(m_curve, getNumSamples(), points, params);
            break;
        }
    }
    if (ok) {
        // Only vertices this tessellator appended carry its parameters.
        if (m_params.size() != m_mesh->getNumVertices())
            m_params.clear();
        else
            m_params.append(params);
        // Has to follow the size check above, which compares the stored parameters with the vertex
        // count before this strip is added.
        tessAppendLineStrip(*m_mesh, points, params);
    }
    return ok;
}

const CurveData& TesselateCurve::getCurveData()
{
    if (!m_curveData) {
        // Data built here is this object's, also in a copy.
        m_curveData = createCurveData(m_mesh.get());
        m_ownsCurveData = true;
        const int32_t* indices = m_mesh->getLineStripPoints();
        const bool exact = m_params.size() == m_mesh->getNumVertices();
        // Start of the current strip in the flat index array: after a strip of 3 vertices the next
        // one reads from index 3.
        int at = 0;
        for (CurveLineStrip* strip : m_curveData->lineStrips) {
            for (int k = 0; exact && k < strip->vertices.size(); ++k)
                strip->vertices[k].param = m_params[indices[at + k]];
            at += strip->vertices.size();
        }
    }
    return *m_curveData;
}

}  // namespace krTess
