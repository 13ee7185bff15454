#include "AddIns/Illustration/Exchange/SplineRaise.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "Base/Utility/Vector.h"
#include "NurbsKernel/C/curves/nux_flags.h"
#include "NurbsKernel/C/objects/nux_object.h"

namespace epIllustration {

namespace {

// Whether stored knots from-m+1 .. from are one value (the curve's point at
// CV(from) then, and the spans either side independent of each other).
bool cutAt(const krNUX::nuxCompactSpline& s, int at)
{
    const int m = s.degree;
    for (int i = at - m + 1; i < at; ++i)
        if (s.knot(i) != s.knot(at))
            return false;
    return s.knot(at - m) != s.knot(at) && s.knot(at + 1) != s.knot(at);
}

// Stored knots a-m+1 .. b and points a .. b of s, as a spline clamped at both
// ends (a and b are cuts).
void piece(const krNUX::nuxCompactSpline& s, int a, int b, krNUX::nuxCompactSpline& out)
{
    const int m = s.degree, spans = b - a - m + 1;
    out.initialize(spans, m, 0, s.dim, s.rational);
    for (int i = 1 - m; i <= spans + m - 1; ++i)
        out.knot(i) = s.knot(a + i);
    out.knot(-m) = out.knot(1 - m);
    out.knot(spans + m) = out.knot(spans + m - 1);
    std::memcpy(out.CV(0), s.CV(a), sizeof(double) * static_cast<size_t>(s.dimh) * static_cast<size_t>(b - a + 1));
    out.modified();
}

// s takes over o's block and o takes s's: a copy would hold the raised curve
// twice. Every member but the reference count goes across.
void take(krNUX::nuxCompactSpline& s, krNUX::nuxCompactSpline& o)
{
    std::swap(s.numSpans, o.numSpans);
    std::swap(s.degree, o.degree);
    std::swap(s.form, o.form);
    std::swap(s.dim, o.dim);
    std::swap(s.dimh, o.dimh);
    std::swap(s.rational, o.rational);
    std::swap(s.reallyRational, o.reallyRational);
    std::swap(s.reallyRationalKnown, o.reallyRationalKnown);
    std::swap(s.boxValid, o.boxValid);
    std::swap(s.boxMin, o.boxMin);
    std::swap(s.boxMax, o.boxMax);
    std::swap(s.lastSpan, o.lastSpan);
    std::swap(s.numCVs, o.numCVs);
    std::swap(s.order, o.order);
    std::swap(s.firstKnotIndex, o.firstKnotIndex);
    std::swap(s.numCVs2, o.numCVs2);
    std::swap(s.block, o.block);
    std::swap(s.knotBase, o.knotBase);
    std::swap(s.cvs, o.cvs);
}

// The form the kernel gives the raised whole (closed, periodic or open),
// found from its ends: a spline of the first and the last k points of out,
// with their knots, has the same end points, end spans and domain, and the
// same verdict on size as long as the points it passes through span a unit
// or more (out passes through them too). False when no such k is found.
bool formOf(const krNUX::nuxCompactSpline& out, int& form)
{
    const int M = out.degree, n = out.numSpans, cvs = out.getNumCVs(), d = out.dim;
    auto through = [&](int j) {  // the curve passes through CV j
        for (int i = j - M + 1; i < j; ++i)
            if (out.knot(i) != out.knot(j))
                return false;
        return true;
    };
    if (d < 1 || d > 3)
        return false;
    for (int k = 2 * M + 3; 4 * k <= cvs; k *= 2) {
        double lo[3], hi[3];
        bool any = false;
        for (int part = 0; part < 2; ++part)
            for (int j = part ? cvs - k : 0, e = part ? cvs : k; j < e; ++j) {
                if (!through(j))
                    continue;
                const double* p = out.CV(j);  // Cartesian, the weight after
                for (int q = 0; q < d; ++q) {
                    lo[q] = any ? std::min(lo[q], p[q]) : p[q];
                    hi[q] = any ? std::max(hi[q], p[q]) : p[q];
                }
                any = true;
            }
        double diagonal = 0.0;
        for (int q = 0; any && q < d; ++q)
            diagonal += (hi[q] - lo[q]) * (hi[q] - lo[q]);
        if (!(diagonal >= 4.0))  // a margin over the unit
            continue;
        krNUX::nuxCompactSpline ends(2 * k - M, M, -2, d, out.rational);
        if (!ends.block)
            return false;
        int i = 1 - M;
        for (int from = 1 - M; from <= k - 1; ++from)
            ends.knot(i++) = out.knot(from);
        for (int from = n + M - k; from <= n + M - 1; ++from)
            ends.knot(i++) = out.knot(from);
        ends.knot(-M) = out.knot(-M);
        ends.knot(ends.numSpans + M) = out.knot(n + M);
        const size_t point = sizeof(double) * static_cast<size_t>(out.dimh);
        std::memcpy(ends.CV(0), out.CV(0), point * static_cast<size_t>(k));
        std::memcpy(ends.CV(k), out.CV(cvs - k), point * static_cast<size_t>(k));
        ends.modified();
        nux_spline* bs = ends.toNUX();
        if (!bs)
            return false;
        nux_set_form_bs_invalid(bs);
        form = nux_get_form_bs(bs);
        nux_delete(&bs);
        return true;
    }
    return false;
}

}  // namespace

int raiseDegreeInPieces(krNUX::nuxCompactSpline& s, int degree, int pieceSpans)
{
    if (!s.block || s.degree >= degree)
        return 0;
    const int m = s.degree, n = s.numSpans;
    // Clamped ends (the stored knots at each end one value: a closed
    // polyline's periodic form is) and room for two pieces.
    bool clamped = pieceSpans > 0 && n >= 2 * pieceSpans;
    for (int i = 1 - m; clamped && i < 0; ++i)
        clamped = s.knot(i) == s.knot(0);
    for (int i = n + 1; clamped && i <= n + m - 1; ++i)
        clamped = s.knot(i) == s.knot(n);
    kr::vector<int> cuts;
    if (clamped) {
        cuts.push_back(0);
        for (int at = m; at < n; ++at)
            if (at - cuts.back() >= pieceSpans && n - at >= pieceSpans / 2 && cutAt(s, at))
                cuts.push_back(at);
        cuts.push_back(n + m - 1);
    }
    if (cuts.size() < 3) {
        krNUX::raiseDegree(s, degree);
        return 1;
    }
    // Each raise by one adds a knot at every distinct inner knot value: the
    // whole's size is known before the pieces are made, and each piece goes
    // into it as soon as it is raised.
    const int M = degree;
    int inner = 0;
    for (int i = 1; i < n; ++i)
        if (s.knot(i) != s.knot(i - 1))
            ++inner;
    const int spans = n + (M - m) * inner;
    krNUX::nuxCompactSpline out(spans, M, s.form, s.dim, s.rational);
    if (!out.block) {
        krNUX::raiseDegree(s, degree);
        return 1;
    }
    // A piece's first point is the one the whole raise makes at the cut
    // (from the span after it); its last is left to the next piece's.
    const int pieces = static_cast<int>(cuts.size()) - 1;
    const size_t point = sizeof(double) * static_cast<size_t>(s.dimh);
    int k = 1 - M, j = 0;
    krNUX::nuxCompactSpline r;
    for (int p = 0; p < pieces; ++p) {
        piece(s, cuts[p], cuts[p + 1], r);
        krNUX::raiseDegree(r, degree);
        const bool last = p + 1 == pieces;
        const int knotsTo = last ? r.numSpans + M - 1 : r.numSpans - 1;
        const int points = last ? r.getNumCVs() : r.getNumCVs() - 1;
        if (!r.block || r.degree != M || k + (knotsTo + M) > spans + M || j + points > out.getNumCVs()) {
            krNUX::raiseDegree(s, degree);  // what the kernel makes of the whole
            return 1;
        }
        for (int i = 1 - M; i <= knotsTo; ++i)
            out.knot(k++) = r.knot(i);
        std::memcpy(out.CV(j), r.CV(0), point * static_cast<size_t>(points));
        j += points;
    }
    int form = 0;
    if (k != spans + M || j != out.getNumCVs() || !formOf(out, form)) {
        krNUX::raiseDegree(s, degree);
        return 1;
    }
    out.knot(-M) = out.knot(1 - M) - (out.knot(2 - M) - out.knot(1 - M));
    out.knot(spans + M) = out.knot(spans + M - 1) + (out.knot(spans + M - 1) - out.knot(spans + M - 2));
    out.form = form;
    out.modified();
    take(s, out);
    return pieces;
}

}  // namespace epIllustration
