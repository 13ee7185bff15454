// What the minimum-energy and the tension fitter share: the class-wide
// distribution record, gap lengths, the distribution rule, the assembly of
// the third-difference (and tension) systems and the solve around them.
// Internal to the library.
#pragma once

#include <atomic>
#include <cassert>
#include <cmath>
#include <type_traits>

#include "Base/Linear/Point.h"
#include "Base/Utility/Map.h"
#include "Base/Utility/Vector.h"
#include "StrokeFitting/MatrixUtil.h"
#include "StrokeFitting/PolylineWrapper.h"
#include "qltmatrix/QltMatrix.h"

namespace TolvaneCM::dme {

// The class-wide distribution of one fitter class.
struct DistributionState {
    kr::vector<int> dist;
    bool given = false;
    std::atomic<int> users{0};
};

// Checks in debug builds that the unguarded class-wide state is not used by
// two threads at once.
class OneThread {
public:
    explicit OneThread(DistributionState& s) : m_s(s)
    {
        [[maybe_unused]] const int before = m_s.users.fetch_add(1);
        assert(before == 0 && "fitter distribution used from two threads");
    }
    ~OneThread() { m_s.users.fetch_sub(1); }
    OneThread(const OneThread&) = delete;
    OneThread& operator=(const OneThread&) = delete;

private:
    DistributionState& m_s;
};

// Open: |A_{s+1} − A_s|; periodic: the closing gap first.
void gapLengths(const PolylineWrapper& pts, bool periodic, kr::vector<double>& lengths);
double sum(const kr::vector<double>& v);

// m = round(L/h) − 1 (at least 0), h = total/(H − 1). When the total is
// not positive and finite, H − 1 − gaps inner points are spread evenly.
void innerPoints(const kr::vector<double>& lengths, int wanted, kr::vector<int>& inner);

// The armed distribution when it fits `gaps` and has no negative count.
bool usable(const DistributionState& st, int gaps);

// Third-difference weight of point i: the given weights or 1.0.
inline double weightAt(const kr::vector<double>& w, int i)
{
    return i < w.size() ? w[i] : 1.0;
}

// a (banded, 3 and 3) and b (N×d, zero) of the open system.
void assembleOpen(int N, int d, const kr::vector<double>& weights, double tension, QltMatrixBanded& a,
                  QltMatrix& b);
// a (dense) and b of the periodic system: N − 1 windows, wrapping around.
void assemblePeriodic(int N, int d, const kr::vector<double>& weights, double tension, QltMatrix& a,
                      QltMatrix& b);

int total(const kr::vector<int>& dist);

// setPntsDistribution and the constructors' disarming.
void arm(DistributionState& st, const kr::vector<int>& dist);
void disarm(DistributionState& st);

// Takes the armed distribution when it fits `gaps`, else lets `compute`
// replace it; consumes the flag, copies the distribution used into `dist`
// and returns the number of points solved for.
template <class Compute>
int takeDistribution(DistributionState& st, int n, int gaps, kr::vector<int>& dist, Compute compute)
{
    if (!usable(st, gaps))
        compute(st.dist);
    dist = st.dist;
    st.given = false;
    return n + total(dist);
}

template <class P>
void knownOpen(const kr::vector<P>& anchors, const kr::vector<int>& dist, kr::map<int, P>& known)
{
    int idx = 0;
    for (int s = 0; s < anchors.size(); ++s) {
        known[idx] = anchors[s];
        idx += 1 + (s < dist.size() ? dist[s] : 0);
    }
}

template <class P>
void knownPeriodic(const kr::vector<P>& anchors, const kr::vector<int>& dist, kr::map<int, P>& known)
{
    int idx = 0;
    for (int s = 0; s < anchors.size(); ++s) {
        if (s > 0)
            idx += 1 + (s < dist.size() ? dist[s] : 0);
        known[idx] = anchors[s];
    }
}

template <class P> P lerp(const P& a, const P& b, double t);
template <> inline krLinear::Point lerp(const krLinear::Point& a, const krLinear::Point& b, double t)
{
    return a + (b - a) * t;
}
template <> inline krLinear::Point2 lerp(const krLinear::Point2& a, const krLinear::Point2& b, double t)
{
    return a + (b - a) * t;
}

struct Setup {
    DistributionState* state;
    int wanted; // result points wanted
    bool periodic;
    bool clearFirst;    // the result is emptied before anything else
    bool threeShortcut; // three anchors with an armed all-zero distribution are the answer
};

// The solve both fitters run; `open` and `closed` assemble through the
// fitter's virtual operations.
template <class P, class Open, class Closed>
bool solve(const Setup& s, const kr::vector<P>& anchors, kr::vector<P>& result, Open open, Closed closed)
{
    DistributionState& st = *s.state;
    OneThread guard(st);
    const int n = anchors.size();
    if (s.clearFirst)
        result.clear();
    if (n == 0) {
        result.clear();
        return false;
    }
    if (n == 1) {
        result = anchors;
        if (!st.given && std::is_same_v<P, krLinear::Point2>)
            st.dist.clear();
        return true;
    }
    if (n == 2) {
        int K = s.wanted;
        if (st.given && st.dist.size() == 1 && st.dist[0] >= 0)
            K = st.dist[0] + 2;
        const P a = anchors[0], b = anchors[1];
        result.clear();
        result.reserve(K);
        for (int i = 0; i < K; ++i)
            result.append(lerp(a, b, static_cast<double>(i) / (K - 1)));
        if (!st.given) {
            st.dist.clear();
            st.dist.append(K - 2);
        }
        return true;
    }
    if (n == 3 && s.threeShortcut && st.given && !st.dist.empty()) {
        bool zeros = true;
        for (int m : st.dist)
            zeros &= m == 0;
        if (zeros) {
            result = anchors;
            return true;
        }
    }
    const PolylineWrapper pts(&anchors);
    kr::vector<int> dist;
    QltMatrix b;
    kr::map<int, P> known;
    if (!s.periodic) {
        QltMatrixBanded a;
        open(pts, a, b, dist);
        knownOpen(anchors, dist, known);
        return MatrixUtil::solve(a, b, result, &known);
    }
    QltMatrix a, x;
    closed(pts, a, b, dist);
    knownPeriodic(anchors, dist, known);
    if (!MatrixUtil::solve(a, b, x, &known))
        return false;
    PolylineWrapper out(&result);
    MatrixUtil::pointsFromMatrix(x, out);
    if (!result.empty()) {
        const P first = result[0];
        result.append(first);
    }
    return true;
}

// Weights of fitUtil: e_i = ((wanted_i + 1)/(actual_i + 1))^power for the
// inner points of gap i and the anchor that ends it; e_0 also for anchor 0.
bool gapWeights(const kr::vector<int>& wanted, const kr::vector<int>& actual, int power,
                kr::vector<double>& weights);

} // namespace TolvaneCM::dme
