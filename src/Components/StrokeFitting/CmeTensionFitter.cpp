/*
 * Sets up least-energy point fitting with a small tension term and leaves the assembly and solving
 * to the dme helpers. A solve goes from solveAny() through dme::solve() to computeMatrix() or its
 * periodic twin, which settle the inner points for each gap, pick weights and assemble the system.
 * The point distribution sits in one static state shared by the instances, and constructing a
 * fitter disarms it, so it must be set after construction and before the solve.
 */
#include "StrokeFitting/CmeTensionFitter.h"

#include "StrokeFitting/DmeFitting.h"

namespace TolvaneCM {

namespace {
// Function-local static, built on first use; the const solve methods change it too, as it is no
// member.
dme::DistributionState& tensionState()
{
    static dme::DistributionState state;
    return state;
}
} // namespace

// Disarming here keeps a distribution set through an earlier fitter from leaking into this one's
// solves.
CmeTensionFitter::CmeTensionFitter()
{
    dme::disarm(tensionState());
}

CmeTensionFitter::~CmeTensionFitter() = default;

// Raises small hints to the minimum: 5 becomes 8, while 20 stays 20.
void CmeTensionFitter::setNumResultPntsHint(int n)
{
    m_numResultPnts = n < kMinResultPnts ? kMinResultPnts : n;
}

void CmeTensionFitter::setPntsDistribution(const kr::vector<int>& dist)
{
    dme::arm(tensionState(), dist);
}

const kr::vector<int>& CmeTensionFitter::getPntsDistribution() const
{
    return tensionState().dist;
}

// The lambdas forward to the virtual matrix methods, so a derived class's override takes part in
// both the 2D and the 3D solve.
template <class P> bool CmeTensionFitter::solveAny(const kr::vector<P>& anchors, kr::vector<P>& result) const
{
    const dme::Setup s{&tensionState(), m_numResultPnts, m_periodic, false, false};
    return dme::solve(
        s, anchors, result, [this](auto&... args) { return computeMatrix(args...); },
        [this](auto&... args) { return computeMatrixPeriodic(args...); });
}

bool CmeTensionFitter::solve(const kr::vector<krLinear::Point2>& anchors,
                             kr::vector<krLinear::Point2>& result) const
{
    return solveAny(anchors, result);
}

bool CmeTensionFitter::solve(const kr::vector<krLinear::Point>& anchors,
                             kr::vector<krLinear::Point>& result) const
{
    return solveAny(anchors, result);
}

// An open polyline of n anchors has n - 1 gaps. The callback derives the inner counts from the gap
// lengths, and N, the total point count, then sizes the default weights and the tension term.
bool CmeTensionFitter::computeMatrix(const PolylineWrapper& anchors, QltMatrixBanded& a, QltMatrix& b,
                                     kr::vector<int>& dist) const
{
    const int N = dme::takeDistribution(tensionState(), anchors.size(), anchors.size() - 1, dist,
                                        [&](kr::vector<int>& d) {
                                            kr::vector<double> lengths;
                                            computeSegLengths(anchors, lengths);
                                            computeNumInnerPnts(lengths, d);
                                        });
    kr::vector<double> w = m_weights;
    if (w.empty())
        getCmeWeights(N, w);
    dme::assembleOpen(N, anchors.dimension(), w, getTensionWeight(N), a, b);
    return true;
}

bool CmeTensionFitter::computeMatrixPeriodic(const PolylineWrapper& anchors, QltMatrix& a, QltMatrix& b,
                                             kr::vector<int>& dist) const
{
    // A closed polyline has as many gaps as anchors, since the last anchor joins back to the
    // first.
    const int N =
        dme::takeDistribution(tensionState(), anchors.size(), anchors.size(), dist, [&](kr::vector<int>& d) {
            kr::vector<double> lengths;
            computeSegLengthsPeriodic(anchors, lengths);
            computeNumInnerPntsPeriodic(lengths, d);
        });
    kr::vector<double> w = m_weights;
    if (w.empty())
        getCmeWeights(N, w);
    dme::assemblePeriodic(N, anchors.dimension(), w, getTensionWeight(N), a, b);
    return true;
}

void CmeTensionFitter::computeNumInnerPnts(const kr::vector<double>& lengths, kr::vector<int>& inner) const
{
    dme::innerPoints(lengths, m_numResultPnts, inner);
}

void CmeTensionFitter::computeNumInnerPntsPeriodic(const kr::vector<double>& lengths,
                                                   kr::vector<int>& inner) const
{
    dme::innerPoints(lengths, m_numResultPnts, inner);
}

void CmeTensionFitter::computeSegLengths(const PolylineWrapper& anchors, kr::vector<double>& lengths) const
{
    dme::gapLengths(anchors, false, lengths);
}

void CmeTensionFitter::computeSegLengthsPeriodic(const PolylineWrapper& anchors,
                                                 kr::vector<double>& lengths) const
{
    dme::gapLengths(anchors, true, lengths);
}

double CmeTensionFitter::computeTotalLength(const kr::vector<double>& lengths) const
{
    return dme::sum(lengths);
}

double CmeTensionFitter::getCmeWeight(int) const
{
    return 1.0;
}

double CmeTensionFitter::getTensionWeight(int n) const
{
    // The cube is taken in double, as an int product would overflow from n = 1291 on. For n = 10
    // the weight is 0.001.
    const double N = n;
    return 1.0 / (N * N * N);
}

void CmeTensionFitter::getCmeWeights(int n, kr::vector<double>& w) const
{
    w.clear();
    for (int i = 0; i < n; ++i)
        w.append(getCmeWeight(i));
}

void CmeTensionFitter::getTensionWeights(int n, kr::vector<double>& w) const
{
    w.clear();
    w.setSize(n, getTensionWeight(n));
}

bool CmeTensionFitter::fitUtil(const kr::vector<krLinear::Point2>& anchors, const kr::vector<int>& wanted,
                               const kr::vector<int>& actual, kr::vector<krLinear::Point2>& result)
{
    result.clear();
    // The fitter must exist before the distribution is set, because its constructor disarms the
    // shared state.
    kr::Reference<CmeTensionFitter> fitter(new CmeTensionFitter);
    fitter->setPntsDistribution(actual);
    // Equal distributions need no gap weights, so the solve runs with the default weight of 1.0
    // per point.
    if (wanted == actual)
        return fitter->solve(anchors, result);
    kr::vector<double> weights;
    // A failure here returns with the result empty, as it was cleared on entry.
    if (!dme::gapWeights(wanted, actual, 6, weights))
        return false;
    fitter->setWeights(weights);
    return fitter->solve(anchors, result);
}

} // namespace TolvaneCM
