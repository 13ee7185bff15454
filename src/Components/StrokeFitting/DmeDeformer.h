// Two minimum-energy tools that move a 3D polyline onto target points while
// keeping it fair: a projection fit that moves every point along a
// direction of its own, and a deformer that spreads the pull of target
// points over the rest of an open or closed polyline.
#pragma once

#include "Base/Linear/Point.h"
#include "Base/Utility/Map.h"
#include "Base/Utility/ReferenceCount.h"
#include "Base/Utility/Vector.h"
#include "tolvanecm_export.h"

class QltMatrix;
class QltMatrixBanded;

namespace TolvaneCM {

struct PolylineSmoothHints;

class TOLVANECM_API IDmeProjectionFit : public kr::ReferenceCount {
public:
    IDmeProjectionFit() = default;
    IDmeProjectionFit(const IDmeProjectionFit&) = default;
    IDmeProjectionFit& operator=(const IDmeProjectionFit&) = default;
    ~IDmeProjectionFit() override;
    virtual bool solve(const kr::vector<krLinear::Point>& points, const kr::vector<krLinear::Vector>& directions,
                       const kr::map<int, krLinear::Point>& targets, kr::vector<krLinear::Point>& result) const = 0;
};

class TOLVANECM_API DmeProjectionFit : public IDmeProjectionFit {
public:
    explicit DmeProjectionFit(double smoothness = 1.0) : m_k(smoothness) {}
    DmeProjectionFit(const DmeProjectionFit&) = default;
    DmeProjectionFit& operator=(const DmeProjectionFit&) = default;
    ~DmeProjectionFit() override;

    // Moves point i to P_i + s_i V_i: targeted points onto the projection
    // of their targets, the others for the least stretching and third-
    // difference energy. False (result untouched) for 5 points or fewer,
    // a direction count that differs, no usable target or a failed solve.
    bool solve(const kr::vector<krLinear::Point>& points, const kr::vector<krLinear::Vector>& directions,
               const kr::map<int, krLinear::Point>& targets, kr::vector<krLinear::Point>& result) const override;

private:
    bool computeMatrix(const kr::vector<krLinear::Point>& points, const kr::vector<krLinear::Vector>& directions,
                       QltMatrixBanded& a, QltMatrix& b) const;

    double m_k;
};

class TOLVANECM_API DmeDeformer : public kr::ReferenceCount {
public:
    DmeDeformer() = default;
    DmeDeformer(const DmeDeformer&) = default;
    DmeDeformer& operator=(const DmeDeformer&) = default;
    ~DmeDeformer() override;

    void setPeriodic(bool periodic) { m_periodic = periodic; }
    // Pulls the hinted indices onto their fixed points; the result starts as
    // a copy of the points.
    bool deform(const kr::vector<krLinear::Point>& points, kr::vector<krLinear::Point>& result,
                const PolylineSmoothHints* hints) const;

protected:
    virtual void computeNumInnerPnts(int numResultPnts, const kr::vector<double>& lengths,
                                     kr::vector<int>& counts) const;
    double computeTotalLength(const kr::vector<double>& lengths) const;

private:
    bool deformPeriodic(const kr::vector<krLinear::Point>& points, kr::vector<krLinear::Point>& result,
                        const PolylineSmoothHints* hints) const;

    bool m_periodic = false;
};

} // namespace TolvaneCM
