/*
 * Runs each fit through dme::solve, which calls back into computeMatrix or computeMatrixPeriodic
 * to settle the inner-point counts and fill the matrices. Hint, periodic flag and weights belong
 * to the instance, but the counts live in one static record shared by all instances. An armed
 * distribution must therefore follow construction and be used before another fitter is
 * constructed.
 */
#include "StrokeFitting/DmeFitter.h"

#include "StrokeFitting/DmeFitting.h"

namespace TolvaneCM {

namespace {
dme::DistributionState& simpleDmeState()
{
    static dme::DistributionState state;
    return state;
}
} // namespace

IDmeFitterBase::~IDmeFitterBase() = default;

SimpleDmeFitter::SimpleDmeFitter()
{
    // Only the flag is cleared; the stored counts stay readable through getPntsDistribution.
    dme::disarm(simpleDmeState());
}

SimpleDmeFitter::~SimpleDmeFitter() = default;

void SimpleDmeFitter::setNumResultPntsHint(int n)
{
    // The floor also keeps the divisor wanted - 1 in innerPoints positive.
    m_numResultPnts = n < kMinResultPnts ? kMinResultPnts : n;
}

void SimpleDmeFitter::setPntsDistribution(const kr::vector<int>& dist)
{
    dme::arm(simpleDmeState(), dist);
}

const kr::vector<int>& SimpleDmeFitter::getPntsDistribution() const
{
    return simpleDmeState().dist;
}

template <class P> bool SimpleDmeFitter::solveAny(const kr::vector<P>& anchors, kr::vector<P>& result) const
{
    // The result is emptied before the anchors are read, so the two must be different vectors.
    const dme::Setup s{&simpleDmeState(), m_numResultPnts, m_periodic, true, true};
    // The lambdas give dme::solve access to the protected virtuals, so overrides in a subclass
    // take part.
    return dme::solve(
        s, anchors, result, [this](auto&... args) { return computeMatrix(args...); },
        [this](auto&... args) { return computeMatrixPeriodic(args...); });
}

bool SimpleDmeFitter::solve(const kr::vector<krLinear::Point2>& anchors,
                            kr::vector<krLinear::Point2>& result) const
{
    return solveAny(anchors, result);
}

bool SimpleDmeFitter::solve(const kr::vector<krLinear::Point>& anchors,
                            kr::vector<krLinear::Point>& result) const
{
    return solveAny(anchors, result);
}

bool SimpleDmeFitter::computeMatrix(const PolylineWrapper& anchors, QltMatrixBanded& a, QltMatrix& b,
                                    kr::vector<int>& dist) const
{
    // The lambda runs only when the armed counts do not fit. With 3 anchors and counts 2 and 1, N
    // is 6 and the anchors sit at 0, 3 and 5.
    const int N = dme::takeDistribution(simpleDmeState(), anchors.size(), anchors.size() - 1, dist,
                                        [&](kr::vector<int>& d) {
                                            kr::vector<double> lengths;
                                            computeSegLengths(anchors, lengths);
                                            computeNumInnerPnts(lengths, d);
                                        });
    dme::assembleOpen(N, anchors.dimension(), m_weights, 0.0, a, b);
    return true;
}

bool SimpleDmeFitter::computeMatrixPeriodic(const PolylineWrapper& anchors, QltMatrix& a, QltMatrix& b,
                                            kr::vector<int>& dist) const
{
    // Counts 1, 2, 0 for 3 anchors put them at 0, 3 and 4; index 5 is the closing gap's inner
    // point.
    const int N = dme::takeDistribution(simpleDmeState(), anchors.size(), anchors.size(), dist,
                                        [&](kr::vector<int>& d) {
                                            kr::vector<double> lengths;
                                            computeSegLengthsPeriodic(anchors, lengths);
                                            computeNumInnerPntsPeriodic(lengths, d);
                                        });
    dme::assemblePeriodic(N, anchors.dimension(), m_weights, 0.0, a, b);
    return true;
}

void SimpleDmeFitter::computeNumInnerPnts(const kr::vector<double>& lengths, kr::vector<int>& inner) const
{
    dme::innerPoints(lengths, m_numResultPnts, inner);
}

void SimpleDmeFitter::computeNumInnerPntsPeriodic(const kr::vector<double>& lengths,
                                                  kr::vector<int>& inner) const
{
    // The wanted number includes the repeated first point that dme::solve appends, so wanted - 1
    // steps go round the ring.
    dme::innerPoints(lengths, m_numResultPnts, inner);
}

void SimpleDmeFitter::computeSegLengths(const PolylineWrapper& anchors, kr::vector<double>& lengths) const
{
    dme::gapLengths(anchors, false, lengths);
}

void SimpleDmeFitter::computeSegLengthsPeriodic(const PolylineWrapper& anchors,
                                                kr::vector<double>& lengths) const
{
    dme::gapLengths(anchors, true, lengths);
}

double SimpleDmeFitter::computeTotalLength(const kr::vector<double>& lengths) const
{
    return dme::sum(lengths);
}

bool SimpleDmeFitter::fitUtil(const kr::vector<krLinear::Point2>& anchors, const kr::vector<int>& wanted,
                              const kr::vector<int>& actual, kr::vector<krLinear::Point2>& result)
{
    result.clear();
    kr::Reference<SimpleDmeFitter> fitter(new SimpleDmeFitter);
    // Has to come after construction, which would disarm it.
    fitter->setPntsDistribution(actual);
    // Equal counts would make each weight 1, the same as having none.
    if (wanted == actual)
        return fitter->solve(anchors, result);
    kr::vector<double> weights;
    if (!dme::gapWeights(wanted, actual, 4, weights))
        return false;
    fitter->setWeights(weights);
    return fitter->solve(anchors, result);
}

} // namespace TolvaneCM
