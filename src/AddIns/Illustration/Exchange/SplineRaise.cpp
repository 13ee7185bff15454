#include "AddIns/Illustration/Exchange/SplineRaise.h"

#include <cstring>
#include <utility>

#include "Base/Utility/Vector.h"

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

}  // namespace

void raiseDegreeInPieces(krNUX::nuxCompactSpline& s, int degree, int pieceSpans)
{
    if (!s.block || s.degree >= degree)
        return;
    const int m = s.degree, n = s.numSpans;
    // Clamped ends (the stored knots at each end one value) and room for two
    // pieces; a periodic spline goes whole.
    bool clamped = s.form != 2 && pieceSpans > 0 && n >= 2 * pieceSpans;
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
        return;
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
        return;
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
            return;
        }
        for (int i = 1 - M; i <= knotsTo; ++i)
            out.knot(k++) = r.knot(i);
        std::memcpy(out.CV(j), r.CV(0), point * static_cast<size_t>(points));
        j += points;
    }
    if (k != spans + M || j != out.getNumCVs()) {
        krNUX::raiseDegree(s, degree);
        return;
    }
    out.knot(-M) = out.knot(1 - M) - (out.knot(2 - M) - out.knot(1 - M));
    out.knot(spans + M) = out.knot(spans + M - 1) + (out.knot(spans + M - 1) - out.knot(spans + M - 2));
    out.modified();
    take(s, out);
}

}  // namespace epIllustration
