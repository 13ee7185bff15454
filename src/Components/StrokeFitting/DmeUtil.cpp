/*
 * Edits a stretch of a polyline by handing a few anchors to SimpleDmeFitter and copying the fitted
 * points back over the vertices between the first and the last chosen index. Both entry points
 * filter the chosen map and call the shared fit helper; they differ in what the anchors mean,
 * displacements in one and positions in the other. The input is copied before anything is written,
 * and that copy becomes the output when the fit fails.
 */
#include "StrokeFitting/DmeUtil.h"

#include "StrokeFitting/StrokeMessages.h"

#include "StrokeFitting/DmeFitter.h"

namespace TolvaneCM {

namespace {
namespace g1 {

// Chosen vertices inside the polyline; the others are dropped with a
// diagnostic.
kr::map<int, krLinear::Point2> inside(const kr::map<int, krLinear::Point2>& chosen, int n)
{
    kr::map<int, krLinear::Point2> kept;
    for (auto it = chosen.begin(); it != chosen.end(); ++it) {
        if (it->first < 0 || it->first >= n)
            strokeMessagef("vertex %d outside 0..%d dropped\n", it->first, n - 1);
        else
            kept.insert(it->first, it->second);
    }
    return kept;
}

// Fits anchors for the chosen vertices a … b (plus a leading anchor for
// vertex a − 1 and a trailing one for b + 1 where they exist). `anchor`
// gives the anchor of a chosen vertex, `outside` that of a neighbour
// vertex. R gets one point per vertex from a − e to b + (trailing).
template <class Anchor, class Outside>
bool fit(const kr::vector<krLinear::Point2>& P, const kr::map<int, krLinear::Point2>& chosen, Anchor anchor,
         Outside outside, kr::vector<krLinear::Point2>& R, int& e)
{
    const int n = P.size();
    // The map must not be empty, which both callers check first. The walk below relies on
    // ascending keys, so the first entry starts the stretch.
    const int a = chosen.begin()->first;
    int b = a;
    kr::vector<krLinear::Point2> anchors;
    kr::vector<int> dist;
    e = a > 0 ? 1 : 0;
    if (e) {
        anchors.append(outside(a - 1));
        dist.append(0);
    }
    bool first = true;
    for (auto it = chosen.begin(); it != chosen.end(); ++it) {
        // Counts the vertices strictly between two successive chosen ones. With n = 10 and
        // vertices 3 and 6 chosen, the anchors stand for vertices 2, 3, 6 and 7, and dist becomes
        // 0, 2, 0.
        if (!first)
            dist.append(it->first - b - 1);
        anchors.append(anchor(it->first, it->second));
        b = it->first;
        first = false;
    }
    const int trailing = b < n - 1 ? 1 : 0;
    if (trailing) {
        anchors.append(outside(b + 1));
        dist.append(0);
    }
    kr::Reference<SimpleDmeFitter> fitter(new SimpleDmeFitter);
    fitter->setPntsDistribution(dist);
    if (!fitter->solve(anchors, R))
        return false;
    // The callers index R by i - a + e without checking again, so any other size counts as a
    // failure. For vertices 3 and 6 above, 1 + 4 + 1 = 6 points are expected.
    return R.size() == e + (b - a + 1) + trailing;
}

} // namespace g1
} // namespace

bool DmeUtil::g1DeltaDeform(const kr::vector<krLinear::Point2>& polyline,
                            const kr::map<int, krLinear::Point2>& chosenIn, bool whole,
                            kr::vector<krLinear::Point2>& out)
{
    const kr::vector<krLinear::Point2> P = polyline; // out may be polyline
    const int n = P.size();
    const kr::map<int, krLinear::Point2> chosen = g1::inside(chosenIn, n);
    if (chosen.empty()) {
        out = P;
        return true;
    }
    // A single displacement has nothing to blend with, so every vertex is shifted and `whole`
    // plays no part.
    if (chosen.size() == 1) {
        const krLinear::Vector2 d = chosen.begin()->second - P[chosen.begin()->first];
        out = P;
        for (int i = 0; i < n; ++i)
            out[i] += d;
        return true;
    }
    kr::vector<krLinear::Point2> R;
    int e = 0;
    // The neighbours just outside the stretch are anchored at zero displacement, which ties the
    // blend to the vertices that stay put.
    const bool ok = g1::fit(
        P, chosen, [&](int k, const krLinear::Point2& q) { return (q - P[k]).asPoint2(); },
        [](int) { return krLinear::Point2(0.0, 0.0); }, R, e);
    if (!ok) {
        out = P;
        return false;
    }
    const int a = chosen.begin()->first;
    const int b = (--chosen.end())->first;
    if (whole) {
        out = P;
        for (int i = a; i <= b; ++i)
            out[i] += R[i - a + e].asVector2();
    } else {
        out.clear();
        for (int i = a; i <= b; ++i)
            out.append(P[i] + R[i - a + e].asVector2());
    }
    return true;
}

bool DmeUtil::g1Fillet(const kr::vector<krLinear::Point2>& polyline,
                       const kr::map<int, krLinear::Point2>& chosenIn, bool whole,
                       kr::vector<krLinear::Point2>& out)
{
    const kr::vector<krLinear::Point2> P = polyline;
    const int n = P.size();
    const kr::map<int, krLinear::Point2> chosen = g1::inside(chosenIn, n);
    if (chosen.empty()) {
        out = P;
        return true;
    }
    kr::vector<krLinear::Point2> R;
    int e = 0;
    // The neighbours are anchored at their present positions. Unlike in g1DeltaDeform, a single
    // chosen vertex goes through the fit too, and then only that vertex changes.
    const bool ok = g1::fit(
        P, chosen, [](int, const krLinear::Point2& q) { return q; }, [&](int i) { return P[i]; }, R, e);
    if (!ok) {
        out = P;
        return false;
    }
    const int a = chosen.begin()->first;
    const int b = (--chosen.end())->first;
    if (whole) {
        out = P;
        for (int i = a; i <= b; ++i)
            out[i] = R[i - a + e];
    } else {
        out.clear();
        for (int i = 0; i <= b - a; ++i)
            out.append(R[e + i]);
    }
    return true;
}

} // namespace TolvaneCM
