// Minimum-energy fitting under tension: as SimpleDmeFitter, with a small
// tension term (squared first differences, weight 1/N³) added to the third
// differences. The curve model spreads pin displacements over a curve's
// tessellation with it.
//
// Its class-wide point distribution is its own, separate from
// SimpleDmeFitter's, and as unguarded: one thread at a time.
#pragma once

#include "StrokeFitting/DmeFitter.h"

namespace TolvaneCM {

class TOLVANECM_API CmeTensionFitter : public IDmeFitterBase {
public:
    static constexpr int kMinResultPnts = 8;

    // 65 result points wanted, open, no weights; disarms the class-wide
    // distribution.
    CmeTensionFitter();
    ~CmeTensionFitter() override;

    void setPeriodic(bool periodic) override { m_periodic = periodic; }
    void setNumResultPntsHint(int n);
    int getNumResultPntsHint() const { return m_numResultPnts; }
    void setPntsDistribution(const kr::vector<int>& dist);
    const kr::vector<int>& getPntsDistribution() const;
    void setWeights(const kr::vector<double>& weights) { m_weights = weights; }

    // Open: n + Σm points with anchor s at its index (the result is empty
    // when the system cannot be solved). Periodic: N + 1 points, the last
    // equal to the first (a failed solve leaves the result as it was).
    bool solve(const kr::vector<krLinear::Point2>& anchors,
               kr::vector<krLinear::Point2>& result) const override;
    bool solve(const kr::vector<krLinear::Point>& anchors,
               kr::vector<krLinear::Point>& result) const override;

    static bool fitUtil(const kr::vector<krLinear::Point2>& anchors, const kr::vector<int>& wanted,
                        const kr::vector<int>& actual, kr::vector<krLinear::Point2>& result);

protected:
    virtual bool computeMatrix(const PolylineWrapper& anchors, QltMatrixBanded& a, QltMatrix& b,
                               kr::vector<int>& dist) const;
    virtual bool computeMatrixPeriodic(const PolylineWrapper& anchors, QltMatrix& a, QltMatrix& b,
                                       kr::vector<int>& dist) const;
    virtual void computeNumInnerPnts(const kr::vector<double>& lengths, kr::vector<int>& inner) const;
    virtual void computeNumInnerPntsPeriodic(const kr::vector<double>& lengths, kr::vector<int>& inner) const;

private:
    void computeSegLengths(const PolylineWrapper& anchors, kr::vector<double>& lengths) const;
    void computeSegLengthsPeriodic(const PolylineWrapper& anchors, kr::vector<double>& lengths) const;
    double computeTotalLength(const kr::vector<double>& lengths) const;
    template <class P> bool solveAny(const kr::vector<P>& anchors, kr::vector<P>& result) const;
    double getCmeWeight(int i) const;
    double getTensionWeight(int n) const;
    void getCmeWeights(int n, kr::vector<double>& w) const;
    void getTensionWeights(int n, kr::vector<double>& w) const;

    int m_numResultPnts = 65;
    bool m_periodic = false;
    kr::vector<double> m_weights;
};

} // namespace TolvaneCM
