// Discrete minimum-energy fitting: a short list of anchor points becomes a
// long, fair point sequence through them. Between consecutive anchors go a
// number of inner points (the point distribution); all points are placed so
// that the weighted sum of squared third differences is least with the
// anchors held where they are. Open or closed (periodic), 2D or 3D.
//
// The distribution is class-wide: setPntsDistribution arms it for the next
// solve of three or more anchors, constructing any fitter disarms it, and
// after a solve it holds the distribution used. It is not guarded: fitters
// are used from one thread at a time.
#pragma once

#include "Base/Linear/Point.h"
#include "Base/Utility/ReferenceCount.h"
#include "Base/Utility/Vector.h"
#include "StrokeFitting/PolylineWrapper.h"
#include "tolvanecm_export.h"

class QltMatrix;
class QltMatrixBanded;

namespace TolvaneCM {

class TOLVANECM_API IDmeFitterBase : public kr::ReferenceCount {
public:
    IDmeFitterBase() = default;
    IDmeFitterBase(const IDmeFitterBase&) = default;
    IDmeFitterBase& operator=(const IDmeFitterBase&) = default;
    ~IDmeFitterBase() override;

    virtual void setPeriodic(bool periodic) = 0;
    virtual bool solve(const kr::vector<krLinear::Point2>& anchors,
                       kr::vector<krLinear::Point2>& result) const = 0;
    virtual bool solve(const kr::vector<krLinear::Point>& anchors,
                       kr::vector<krLinear::Point>& result) const = 0;
};

class TOLVANECM_API SimpleDmeFitter : public IDmeFitterBase {
public:
    // The least number of result points a hint may ask for.
    static constexpr int kMinResultPnts = 8;

    // 65 result points wanted, open, no weights; disarms the class-wide
    // distribution.
    SimpleDmeFitter();
    ~SimpleDmeFitter() override;

    void setPeriodic(bool periodic) override { m_periodic = periodic; }
    void setNumResultPntsHint(int n);
    int getNumResultPntsHint() const { return m_numResultPnts; }
    // Inner-point counts, one per gap between anchors (open: anchors − 1,
    // periodic: anchors, the closing gap first).
    void setPntsDistribution(const kr::vector<int>& dist);
    const kr::vector<int>& getPntsDistribution() const;
    // Third-difference weights, one per result point.
    void setWeights(const kr::vector<double>& weights) { m_weights = weights; }

    // Open: n + Σm points with anchor s at its index. Periodic: N + 1
    // points, the last equal to the first. False when the system cannot be
    // solved (the result is then empty) or for no anchors.
    bool solve(const kr::vector<krLinear::Point2>& anchors,
               kr::vector<krLinear::Point2>& result) const override;
    bool solve(const kr::vector<krLinear::Point>& anchors,
               kr::vector<krLinear::Point>& result) const override;

    // One fit with the wanted and the actual inner-point counts per gap:
    // gaps that got fewer points than wanted are stiffened.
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

    int m_numResultPnts = 65;
    bool m_periodic = false;
    kr::vector<double> m_weights;
};

} // namespace TolvaneCM
