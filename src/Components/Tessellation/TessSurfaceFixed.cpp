/*
 * Turns a surface into a grid of samples: parameter lists for u and v are built first, each pair
 * is evaluated, and samples on the domain's edges are then flagged as boundary, seam or pole. The
 * lists come either from knots and a sample count or from adaptively tessellated iso-curves. One
 * dispatcher picks the sampler by sample type, both for the path that meshes the grid and for the
 * one that hands back samples only. A separate builder lays a quadtree over a finished grid, with
 * quads that point into the caller's sample array.
 */
#include "Tessellation/TessSurfaceFixed.h"

#include <cmath>

#include "Base/Linear/Tolerance.h"
#include "Base/OS/AppOutput.h"
#include "Base/OS/StopWatch.h"
#include "GeometryDefinitions/CompactMesh.h"
#include "NurbsKernel/Classes/nuxCompactSpline.h"
#include "NurbsKernel/Classes/nuxCompactSurface.h"
#include "Tessellation/TessCurve.h"
#include "Tessellation/TessPredicates.h"
#include "Tessellation/TessQuadMesh.h"
#include "Tessellation/TessQuadTree.h"
#include "Tessellation/TessSpanSampling.h"
#include "Tessellation/TessSplineWrapper.h"
#include "Tessellation/TessSurface.h"

namespace krTess {

namespace {

enum class GridBase { domain, knots, breaks };

void gridBaseList(const krNUX::nuxCompactSurface& s, bool alongV, GridBase base, kr::vector<double>& list)
{
    list.clear();
    const double* knots = alongV ? s.knotsV(0) : s.knotsU(0);
    const int count = (alongV ? s.numVSpans : s.numUSpans) + 1;
    const int degree = alongV ? s.vDegree : s.uDegree;
    if (base == GridBase::domain) {
        list.append(knots[0]);
        list.append(knots[count - 1]);
        return;
    }
    if (base == GridBase::knots) {
        krNUX::get_knot_array(knots, count, list);
        return;
    }
    kr::vector<double> values;
    kr::vector<int> mults;
    krNUX::get_knot_mult_array(knots, count, mults, values);
    for (int i = 0; i < values.size(); ++i) {
        // The first and last values bound the domain and are kept untested. An interior knot stays
        // only if its multiplicity reaches the degree and the tangents on its two sides differ:
        // for degree 3, multiplicity 2 is dropped, and multiplicity 3 is dropped too where the
        // surface is still smooth.
        if (i > 0 && i + 1 < values.size()) {
            const bool smooth = alongV ? isTangentContinuousAcrossV(s, values[i]) : isTangentContinuousAcrossU(s, values[i]);
            if (mults[i] < degree || smooth)
                continue;
        }
        list.append(values[i]);
    }
}

void gridParams(const krNUX::nuxCompactSurface& s, bool alongV, GridBase base, int n, double minGap,
                kr::vector<double>& out)
{
    kr::vector<double> list;
    gridBaseList(s, alongV, base, list);
    tessMinimumSampleCount(alongV ? s.vDegree : s.uDegree, alongV ? s.formV : s.formU, list, n);
    tessIntervalParameters(list, n, out);
    // Thinning comes last so that it sees the parameters of all intervals together, including
    // those on either side of a shared knot.
    thinParameters(out, minGap);
}

bool gridSample(const krNUX::nuxCompactSurface& surface, bool flipNormal, GridBase base, int nu, int nv,
                kr::vector<SurfaceSample>& samples, kr::vector<double>& uParams, kr::vector<double>& vParams,
                double minGap)
{
    krOS::StopWatch watch;
    watch.start();
    samples.clear();
    uParams.clear();
    vParams.clear();
    if (!surface.block)
        return false;
    gridParams(surface, false, base, nu, minGap, uParams);
    gridParams(surface, true, base, nv, minGap, vParams);
    evaluateGrid(surface, flipNormal, uParams, vParams, samples);
    krOS::AppOutputStream& out = krOS::AppOutput::getInstance().out;
    out(3, "    Surface tessellation elapsed time: %s\n", out.elapsed(watch.stop()));
    return true;
}

// Compares the derivative across the line at x, taken from its upper side, with the one from its
// lower side at three points along the line. Only directions count, so a change of speed still
// passes while the angle stays within one degree.
bool gridTangentContinuous(const krNUX::nuxCompactSurface& s, double x, bool acrossV)
{
    double lo, hi;
    if (acrossV)
        s.getUDomain(lo, hi);
    else
        s.getVDomain(lo, hi);
    // Fifths of the domain keep the test points off both ends: over 0 to 10 they lie at 2, 4 and
    // 6.
    const double d = (hi - lo) / 5.0;
    for (int k = 1; k <= 3; ++k) {
        const double y = lo + k * d;
        const double u = acrossV ? y : x, v = acrossV ? x : y;
        double p[4], du[4] = {0, 0, 0, 0}, dv[4] = {0, 0, 0, 0}, q[4], eu[4] = {0, 0, 0, 0}, ev[4] = {0, 0, 0, 0};
        double* upper[3] = {p, du, dv};
        double* lower[3] = {q, eu, ev};
        s.eval_n(u, v, true, true, upper, 1);
        // Only the side flag of the crossed direction turns false, so the two evaluations differ
        // in nothing but the side of the line.
        s.eval_n(u, v, acrossV, !acrossV, lower, 1);
        const double* a = acrossV ? dv : du;
        const double* b = acrossV ? ev : eu;
        const krLinear::Normal na(a[0], a[1], a[2]), nb(b[0], b[1], b[2]);
        // A derivative without a valid direction counts as a break, and one failing point rejects
        // the whole line.
        if (!na.isValid() || !nb.isValid() || na[0] * nb[0] + na[1] * nb[1] + na[2] * nb[2] < tessCosOneDegree())
            return false;
    }
    return true;
}

}  // namespace

bool isTangentContinuousAcrossU(const krNUX::nuxCompactSurface& surface, double u)
{
    return gridTangentContinuous(surface, u, false);
}

bool isTangentContinuousAcrossV(const krNUX::nuxCompactSurface& surface, double v)
{
    return gridTangentContinuous(surface, v, true);
}

bool sample_surface_fixed_domain(const krNUX::nuxCompactSurface& surface, bool flipNormal, int nu, int nv,
                                 kr::vector<SurfaceSample>& samples, kr::vector<double>& uParams,
                                 kr::vector<double>& vParams, double minGap)
{
    gridSample(surface, flipNormal, GridBase::domain, nu, nv, samples, uParams, vParams, minGap);
    return true;
}

bool sample_surface_fixed_span(const krNUX::nuxCompactSurface& surface, bool flipNormal, int nu, int nv,
                               kr::vector<SurfaceSample>& samples, kr::vector<double>& uParams,
                               kr::vector<double>& vParams, double minGap)
{
    gridSample(surface, flipNormal, GridBase::knots, nu, nv, samples, uParams, vParams, minGap);
    return true;
}

bool sample_surface_G1_breaks(const krNUX::nuxCompactSurface& surface, bool flipNormal, int nu, int nv,
                              kr::vector<SurfaceSample>& samples, kr::vector<double>& uParams,
                              kr::vector<double>& vParams, double minGap)
{
    gridSample(surface, flipNormal, GridBase::breaks, nu, nv, samples, uParams, vParams, minGap);
    return true;
}

namespace {
// The iso-curve at the middle, then at every knot value, whichever gives
// the most parameters.
void gridIsoParameters(const krNUX::nuxCompactSurface& surface, bool alongV, const TessellationProperties& props,
                       kr::vector<double>& params)
{
    // The directions swap roles here: v parameters come from curves that run along v at fixed u,
    // so lo, hi and across are taken from the u side, and the other way round.
    double lo, hi;
    kr::vector<double> across;
    if (alongV) {
        surface.getUDomain(lo, hi);
        krNUX::get_knot_array(surface.knotsU(0), surface.numUSpans + 1, across);
        // On a surface closed in u the curve at the last knot repeats the one at the first, so it
        // is left out.
        if (surface.formU != 0 && across.size() > 0)
            across.eraseBack();
    } else {
        surface.getVDomain(lo, hi);
        krNUX::get_knot_array(surface.knotsV(0), surface.numVSpans + 1, across);
        if (surface.formV != 0 && across.size() > 0)
            across.eraseBack();
    }
    kr::vector<krLinear::Point> pts;
    kr::vector<double> knots;
    kr::vector<int> mults;
    {
        srfIsoSplineWrapper mid(alongV, 0.5 * (lo + hi), surface);
        tesselate_spline_adaptive(mid, props, pts, params, knots, mults);
    }
    kr::vector<double> candidate;
    for (double x : across) {
        srfIsoSplineWrapper iso(alongV, x, surface);
        tesselate_spline_adaptive(iso, props, pts, candidate, knots, mults);
        // The longer list replaces the other as a whole, so the parameters stay those of a single
        // curve. A tie keeps the earlier one: 5 against 5 changes nothing, 7 against 5 does.
        if (candidate.size() > params.size())
            params = candidate;
    }
}
}  // namespace

bool sample_surface_adaptive_midpoints(const krNUX::nuxCompactSurface& surface, bool flipNormal,
                                       const TessellationProperties& properties, kr::vector<SurfaceSample>& samples,
                                       kr::vector<double>& uParams, kr::vector<double>& vParams)
{
    krOS::StopWatch watch;
    watch.start();
    samples.clear();
    uParams.clear();
    vParams.clear();
    if (!surface.block)
        return false;
    TessellationProperties props(properties);
    props.setIsAdaptive(true);
    // Iso-curves v = const give the u parameters.
    gridIsoParameters(surface, false, props, uParams);
    gridIsoParameters(surface, true, props, vParams);
    const bool uOK = !uParams.empty(), vOK = !vParams.empty();
    // Two parameters each way mean that no iso-curve tried needed an inner point, yet the surface
    // may still bend between them. A twisted bilinear patch has straight iso-curves but a curved
    // diagonal, so the diagonal decides.
    if (uParams.size() == 2 && vParams.size() == 2) {
        srfDiagonalSplineWrapper diagonal(surface);
        kr::vector<krLinear::Point> pts;
        kr::vector<double> params, knots;
        kr::vector<int> mults;
        tesselate_spline_adaptive(diagonal, props, pts, params, knots, mults);
        if (params.size() > 2) {
            double u0, u1, v0, v1;
            surface.getUDomain(u0, u1);
            surface.getVDomain(v0, v1);
            uParams.resize(params.size());
            vParams.resize(params.size());
            // The diagonal's parameters are fractions of both domains: 0, 0.5, 1 over u from 0 to
            // 4 and v from 0 to 2 give u = 0, 2, 4 and v = 0, 1, 2, a grid of 3 by 3 samples.
            for (int i = 0; i < params.size(); ++i) {
                uParams[i] = u0 + params[i] * (u1 - u0);
                vParams[i] = v0 + params[i] * (v1 - v0);
            }
        }
    }
    evaluateGrid(surface, flipNormal, uParams, vParams, samples);
    krOS::AppOutputStream& out = krOS::AppOutput::getInstance().out;
    out(3, "    Surface tessellation elapsed time: %s\n", out.elapsed(watch.stop()));
    return uOK && vOK;
}

void evaluateGrid(const krNUX::nuxCompactSurface& surface, bool flipNormal, const kr::vector<double>& uParams,
                  const kr::vector<double>& vParams, kr::vector<SurfaceSample>& samples)
{
    const int nu = uParams.size(), nv = vParams.size();
    samples.clear();
    samples.resize(nu * nv);
    // Leaves before the evaluation context is fetched, so there is none to give back on this path.
    if (nu == 0 || nv == 0)
        return;
    krNUX::nuxCompactSurfaceEval* ctx = krNUX::getSurfaceEvalCtx(&surface);
    for (int j = 0; j < nv; ++j)
        for (int i = 0; i < nu; ++i) {
            SurfaceSample& s = samples[j * nu + i];
            s.uv = krLinear::Point2(uParams[i], vParams[j]);
            // Reads uv, which must therefore be set first. The separate normals for the two sides
            // of a crease are not requested for a grid.
            s.set(surface, ctx, flipNormal, false, false, false);
        }
    krNUX::returnSurfaceEvalCtx(ctx);
    flagGridBoundary(surface, uParams, vParams, samples);
}

// Marks only the grid's outer rows and columns, and only where they lie on a domain edge, so a
// grid over part of the domain gets no bits on its inner sides. Bits are added with or, so a
// corner sample collects those of its row and its column.
void flagGridBoundary(const krNUX::nuxCompactSurface& surface, const kr::vector<double>& uParams,
                      const kr::vector<double>& vParams, kr::vector<SurfaceSample>& samples)
{
    const int nu = uParams.size(), nv = vParams.size();
    if (nu == 0 || nv == 0 || samples.size() != nu * nv)
        return;
    double umin, umax, vmin, vmax;
    surface.getUDomain(umin, umax);
    surface.getVDomain(vmin, vmax);
    const double um = 0.5 * (umin + umax), vm = 0.5 * (vmin + vmax);
    const double eps = krLinear::epsilonTol;
    // A row (step 1) or a column (step nu) of the grid on a domain edge.
    auto flagLine = [&](int first, int step, int count, uint32_t bits) {
        // With nu = 3 and nv = 2 the top row is samples 3, 4, 5 (first 3, step 1) and the right
        // column is samples 2 and 5 (first 2, step 3).
        for (int k = 0; k < count; ++k)
            samples[first + k * step].flags |= bits;
    };
    auto rowBits = [](bool pole, bool seam) {
        return SurfaceSample::kVBoundary | (seam ? SurfaceSample::kVSeam : 0u) | (pole ? SurfaceSample::kVPole : 0u);
    };
    auto columnBits = [](bool pole, bool seam) {
        return SurfaceSample::kUBoundary | (seam ? SurfaceSample::kUSeam : 0u) | (pole ? SurfaceSample::kUPole : 0u);
    };
    // A pole is an edge shrunk to a point, so one test at the middle of the edge stands for all of
    // it. If either of two facing edges is a pole, neither is marked as a seam, even on a closed
    // form.
    bool pole0 = surface.atPole(um, vmin), pole1 = surface.atPole(um, vmax);
    bool seam = !pole0 && !pole1 && surface.formV > 0;
    if (std::fabs(vParams[0] - vmin) < eps)
        flagLine(0, 1, nu, rowBits(pole0, seam));
    if (std::fabs(vParams[nv - 1] - vmax) < eps)
        flagLine((nv - 1) * nu, 1, nu, rowBits(pole1, seam));
    pole0 = surface.atPole(umin, vm);
    pole1 = surface.atPole(umax, vm);
    seam = !pole0 && !pole1 && surface.formU > 0;
    if (std::fabs(uParams[0] - umin) < eps)
        flagLine(0, nu, nv, columnBits(pole0, seam));
    if (std::fabs(uParams[nu - 1] - umax) < eps)
        flagLine(nu - 1, nu, nv, columnBits(pole1, seam));
}

namespace {
bool gridDispatch(const krNUX::nuxCompactSurface& surface, bool flipNormal, const TessellationProperties& p,
                  kr::vector<SurfaceSample>& samples, kr::vector<double>& uParams, kr::vector<double>& vParams,
                  double minGap)
{
    const int n = p.getNumSamples();
    switch (p.getSampleType()) {
    case TessellationProperties::sampleG1Segments:
        return sample_surface_G1_breaks(surface, flipNormal, n, n, samples, uParams, vParams, minGap);
    case TessellationProperties::samplePerSpan:
        return sample_surface_fixed_span(surface, flipNormal, n, n, samples, uParams, vParams, minGap);
    case TessellationProperties::sampleKnotValues:
        // Passes 2 whatever sample count the settings hold, so the density follows the knots.
        return sample_surface_fixed_span(surface, flipNormal, 2, 2, samples, uParams, vParams, minGap);
    case TessellationProperties::sampleAdaptiveMidPoints:
        return sample_surface_adaptive_midpoints(surface, flipNormal, p, samples, uParams, vParams);
    default:
        return sample_surface_fixed_domain(surface, flipNormal, n, n, samples, uParams, vParams, minGap);
    }
}
}  // namespace

bool tessellateFixedSurface(TesselateSurface& owner)
{
    kr::vector<SurfaceSample> samples;
    kr::vector<double> uParams, vParams;
    if (!gridDispatch(owner.getSurface(), owner.getFlipNorm(), owner, samples, uParams, vParams, 1e-10))
        return false;
    return buildGridMesh(owner.getSurface(), samples, uParams, vParams, owner.getGenerateStrips(),
                         owner.getMesh().get());
}

bool sampleFaceSurface(const krNUX::nuxCompactSurface& surface, bool flipNormal,
                       const TessellationProperties& properties, kr::vector<SurfaceSample>& samples,
                       kr::vector<double>& uParams, kr::vector<double>& vParams, double minGap)
{
    return gridDispatch(surface, flipNormal, properties, samples, uParams, vParams, minGap);
}

namespace {
// Halves the index ranges i0..i1 and j0..j1 until each leaf spans at most one grid step each way.
// Neighbouring quads point to the same samples along their common line. Recursion handles all
// children but the last, which the loop takes over by moving q and the range to it.
void gridSplit(SurfaceQuad* q, SurfaceSample* samples, int nu, int i0, int i1, int j0, int j1,
               SurfaceQuadAllocator* alloc)
{
    auto make = [&](int a0, int a1, int b0, int b1) {
        SurfaceQuad* c = alloc->newQuad(q);
        c->setSamples(&samples[b0 * nu + a0], &samples[b0 * nu + a1], &samples[b1 * nu + a0],
                      &samples[b1 * nu + a1]);
        return c;
    };
    while (true) {
        // Halves may be uneven: 0..3 splits at 1 into 0..1 and 1..3, and the second part splits
        // again at 2. A range of width 1 gives im == i0, which marks that direction as finished.
        const int im = i0 + (i1 - i0) / 2, jm = j0 + (j1 - j0) / 2;
        if (i0 >= im && j0 >= jm)
            return;
        if (i0 >= im) {
            SurfaceQuad* bottom = make(i0, i1, j0, jm);
            SurfaceQuad* top = make(i0, i1, jm, j1);
            q->setSplitV();
            // Slots run lower left, lower right, upper left, upper right, so a split in v alone
            // fills the first and third, and one in u alone the first two.
            q->setSubQuads(bottom, nullptr, top, nullptr);
            gridSplit(bottom, samples, nu, i0, i1, j0, jm, alloc);
            q = top;
            j0 = jm;
        } else if (j0 < jm) {
            SurfaceQuad* c0 = make(i0, im, j0, jm);
            SurfaceQuad* c1 = make(im, i1, j0, jm);
            SurfaceQuad* c2 = make(i0, im, jm, j1);
            SurfaceQuad* c3 = make(im, i1, jm, j1);
            q->setSplitU();
            q->setSplitV();
            q->setSubQuads(c0, c1, c2, c3);
            gridSplit(c0, samples, nu, i0, im, j0, jm, alloc);
            gridSplit(c1, samples, nu, im, i1, j0, jm, alloc);
            gridSplit(c2, samples, nu, i0, im, jm, j1, alloc);
            q = c3;
            i0 = im;
            j0 = jm;
        } else {
            SurfaceQuad* left = make(i0, im, j0, j1);
            SurfaceQuad* right = make(im, i1, j0, j1);
            q->setSplitU();
            q->setSubQuads(left, right, nullptr, nullptr);
            gridSplit(left, samples, nu, i0, im, j0, j1, alloc);
            q = right;
            i0 = im;
        }
    }
}
}  // namespace

// The tree keeps pointers into samples, so the array must not be moved or resized while the tree
// is in use.
SurfaceQuad* buildGridQuadtree(SurfaceSample* samples, int nu, int nv, SurfaceQuadAllocator* alloc)
{
    if (!samples || !alloc || nu < 1 || nv < 1)
        return nullptr;
    SurfaceQuad* root = alloc->newQuad(nullptr);
    // For nu = 4 and nv = 3 the corners are samples 0, 3, 8 and 11.
    root->setSamples(&samples[0], &samples[nu - 1], &samples[(nv - 1) * nu], &samples[(nv - 1) * nu + nu - 1]);
    gridSplit(root, samples, nu, 0, nu - 1, 0, nv - 1, alloc);
    return root;
}

}  // namespace krTess
