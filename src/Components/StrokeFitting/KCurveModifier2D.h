// Reshaping a planar polyline by one banded least-squares system per
// coordinate: the dragger moves pinned points to new places and lets the
// others follow as smoothly as possible, the smoother smooths the polyline
// while its pinned points stay. Pins are eliminated from the system; hinges
// are corners where the curve may bend freely; a work zone limits the
// change to part of the curve.
#pragma once

#include <memory>

#include "Base/Linear/Point.h"
#include "Base/Utility/Map.h"
#include "Base/Utility/ReferenceCount.h"
#include "Base/Utility/Set.h"
#include "Base/Utility/Vector.h"
#include "tolvanecm_export.h"

class QltMatrixBanded;

namespace TolvaneCM {

struct TOLVANECM_API WorkZone {
    int first = 0;
    int last = -1;

    void setRange(int f, int l)
    {
        first = f;
        last = l;
    }
    bool isWholeCurve() const { return last < 0; }
    bool isValid(int n) const { return isWholeCurve() || (0 <= first && first < last && last <= n); }
    bool operator==(const WorkZone& o) const { return first == o.first && last == o.last; }
    bool operator!=(const WorkZone& o) const { return !(*this == o); }
};

struct TOLVANECM_API KCurveData2D {
    KCurveData2D() = default;
    // With useZone and a partial zone: the zone's sub-curve, one point
    // wider on each side, with two boundary points pinned where the curve
    // goes on, the source's pins and hinges in range shifted, zone whole.
    KCurveData2D(const KCurveData2D& data, bool useZone);
    KCurveData2D(const KCurveData2D&) = default;
    KCurveData2D& operator=(const KCurveData2D&) = default;

    // [first, end) of the points a zone solve works on.
    void getWholeCurveRange(int& first, int& end) const;
    // Writes a solved sub-curve back (from one point before the zone).
    bool updateByWorkZoneCurve(const KCurveData2D& sub);

    kr::vector<krLinear::Point2> points;
    kr::map<int, krLinear::Point2> pins;
    kr::set<int> hinges;
    WorkZone zone;
};

class TOLVANECM_API KCurveModifier2D : public kr::ReferenceCount {
public:
    KCurveModifier2D();
    KCurveModifier2D(const KCurveModifier2D& o);
    KCurveModifier2D& operator=(const KCurveModifier2D&) { return *this; }
    ~KCurveModifier2D() override;

    // False for an invalid zone. `changed` tells whether the points were
    // rewritten; a failed solve leaves them as they were.
    virtual bool solve(KCurveData2D& data, bool& changed) = 0;
    // Stiffness 0 at every hinge.
    virtual bool updateStiffWeightsByHinges(const kr::set<int>& hinges, kr::vector<double>& stiffness) const;
    // Removes the third-difference terms round every hinge.
    virtual bool updateMatrixABySmoothHinges(const kr::vector<double>& smoothing, const kr::set<int>& hinges,
                                             QltMatrixBanded& A) const;

protected:
    // The cached system of one point count, pin set and hinge set: the full
    // matrix, the reduced one and its banded Cholesky factor.
    struct Cache;

    bool solveWholeCurveWith(KCurveData2D& data, bool& changed, const kr::vector<double>& stiffness,
                             const kr::vector<double>& stretch, const kr::vector<double>* smoothing, bool useCache);
    bool solveZone(KCurveData2D& data, bool& changed);
    virtual bool solveWholeCurve(KCurveData2D& data, bool& changed) = 0;

    std::unique_ptr<Cache> m_cache;
};

class TOLVANECM_API KCurveDragger2D : public KCurveModifier2D {
public:
    KCurveDragger2D() = default;
    KCurveDragger2D(const KCurveDragger2D& o) = default;
    ~KCurveDragger2D() override;

    bool solve(KCurveData2D& data, bool& changed) override;

protected:
    bool solveWholeCurve(KCurveData2D& data, bool& changed) override;

    kr::vector<double> m_stiffWeights;
    kr::vector<double> m_stretchWeights;
};

class TOLVANECM_API KCurveSmoother2D : public KCurveModifier2D {
public:
    KCurveSmoother2D() = default;
    KCurveSmoother2D(const KCurveSmoother2D& o) = default;
    ~KCurveSmoother2D() override;

    bool solve(KCurveData2D& data, bool& changed) override;
    // Weights of the points offset, offset + 1, ...
    bool setWeights(const kr::vector<double>& stiffness, const kr::vector<double>& smoothing, int offset);

protected:
    bool solveWholeCurve(KCurveData2D& data, bool& changed) override;

    kr::vector<double> m_stiffWeightsIn;
    kr::vector<double> m_smoothWeightsIn;
    int m_weightOffset = 0;
    kr::vector<double> m_stiffWeights;
    kr::vector<double> m_smoothWeights;
    kr::vector<double> m_stretchWeights;
};

} // namespace TolvaneCM
