// Polyline smoothers: each sets up one banded system whose rows are the
// points (a data term pulling every point towards its input position plus a
// finite-difference smoothing term) and solves it.
//
//   LaplacePLSmoother     second differences, tridiagonal, fixed points as penalties
//   BendEnergyPLSmoother  squared second differences, five diagonals, penalties
//   Dme3rdDSmoother       squared third differences, seven diagonals, fixed
//                         points eliminated (held exactly)
#pragma once

#include "Base/Linear/Point.h"
#include "Base/Utility/Map.h"
#include "Base/Utility/ReferenceCount.h"
#include "Base/Utility/Vector.h"
#include "StrokeFitting/PolylineWrapper.h"
#include "tolvanecm_export.h"

class QltMatrix;
class QltMatrixBanded;

namespace TolvaneCM {

// Points held at given positions and tangent directions at held points.
struct TOLVANECM_API PolylineSmoothHints {
    // Point index → the position it must take (2D smoothing uses x and y).
    kr::map<int, krLinear::Point> fixedPnts;
    // Point index → tangent direction (any length); counts only at an index
    // that also has a fixed point.
    kr::map<int, krLinear::Vector> tangents;
    // Point index → a number; not read by the smoothers.
    kr::map<int, double> scalars;
};

class TOLVANECM_API IPolylineSmoother : public kr::ReferenceCount {
public:
    ~IPolylineSmoother() override;
    // One output point per input point; `out` may be `in` itself.
    virtual bool solve(const kr::vector<krLinear::Point2>& in, kr::vector<krLinear::Point2>& out,
                       const PolylineSmoothHints* hints) const = 0;
    virtual bool solve(const kr::vector<krLinear::Point>& in, kr::vector<krLinear::Point>& out,
                       const PolylineSmoothHints* hints) const = 0;
};

class TOLVANECM_API PolylineSmootherBase : public IPolylineSmoother {
public:
    ~PolylineSmootherBase() override;
    bool solve(const kr::vector<krLinear::Point2>& in, kr::vector<krLinear::Point2>& out,
               const PolylineSmoothHints* hints) const override;
    bool solve(const kr::vector<krLinear::Point>& in, kr::vector<krLinear::Point>& out,
               const PolylineSmoothHints* hints) const override;

protected:
    virtual bool computeMatrix(const PolylineWrapper& in, QltMatrixBanded& A, QltMatrix& B,
                               const PolylineSmoothHints* hints) const = 0;
    // Used in elimination mode: the ends and every hinted point.
    virtual bool getKnownPnts(const PolylineWrapper& in, const PolylineSmoothHints* hints,
                              kr::map<int, krLinear::Point>& known) const;
    virtual bool getKnownPnts2D(const PolylineWrapper& in, const PolylineSmoothHints* hints,
                                kr::map<int, krLinear::Point2>& known) const;

    bool solveWrapped(const PolylineWrapper& in, PolylineWrapper& out,
                      const PolylineSmoothHints* hints) const;

    // False: fixed points enter as penalties; true: they are eliminated.
    bool m_eliminate = false;
};

// Gives every point a relative stiffness factor (positive): a larger factor
// makes the polyline stiffer there.
class TOLVANECM_API IStiffnessRatioSetter : public kr::ReferenceCount {
public:
    ~IStiffnessRatioSetter() override;
    virtual void compute(const PolylineWrapper& in, kr::vector<double>& ratios) const = 0;
};

class TOLVANECM_API DefaultStiffnessRatioSetter : public IStiffnessRatioSetter {
public:
    ~DefaultStiffnessRatioSetter() override;
    // 1.0 for every point.
    void compute(const PolylineWrapper& in, kr::vector<double>& ratios) const override;
};

class TOLVANECM_API EnergyPLSmoother : public PolylineSmootherBase {
public:
    EnergyPLSmoother();
    ~EnergyPLSmoother() override;

    void setStiffness(double stiffness) { m_stiffness = stiffness; }
    double getStiffness() const { return m_stiffness; }
    void setRatioSetter(kr::Reference<IStiffnessRatioSetter> setter);

protected:
    // Data weights: 1/(stiffness·n) over the ratios, plus the penalty
    // 100000/(stiffness·n) at the ends and hinted points in penalty mode.
    virtual void computeWeights(const PolylineWrapper& in, kr::vector<double>& w,
                                const PolylineSmoothHints* hints) const;
    // (⌊n/8⌋·stiffness)^power times the ratios.
    virtual void computeActualStiffness(const PolylineWrapper& in, int power, kr::vector<double>& s) const;

    // Rows of B at penalised points take their targets, weighted.
    void applyPenaltyTargets(const PolylineWrapper& in, const kr::vector<double>& w, QltMatrix& B,
                             const PolylineSmoothHints* hints) const;
    // The ratios, one per point (1.0 where a setter gave too few).
    void ratios(const PolylineWrapper& in, kr::vector<double>& r) const;

    double m_stiffness = 1.0;
    kr::Reference<IStiffnessRatioSetter> m_ratioSetter;
};

class TOLVANECM_API LaplacePLSmoother : public EnergyPLSmoother {
public:
    ~LaplacePLSmoother() override;

protected:
    bool computeMatrix(const PolylineWrapper& in, QltMatrixBanded& A, QltMatrix& B,
                       const PolylineSmoothHints* hints) const override;
};

class TOLVANECM_API BendEnergyPLSmoother : public EnergyPLSmoother {
public:
    ~BendEnergyPLSmoother() override;
    // Up to 4 points: the Laplace smoother of the same stiffness answers.
    bool solve(const kr::vector<krLinear::Point2>& in, kr::vector<krLinear::Point2>& out,
               const PolylineSmoothHints* hints) const override;
    bool solve(const kr::vector<krLinear::Point>& in, kr::vector<krLinear::Point>& out,
               const PolylineSmoothHints* hints) const override;

protected:
    bool computeMatrix(const PolylineWrapper& in, QltMatrixBanded& A, QltMatrix& B,
                       const PolylineSmoothHints* hints) const override;

private:
    template <class P>
    bool solveAny(const kr::vector<P>& in, kr::vector<P>& out, const PolylineSmoothHints* hints) const;
};

class TOLVANECM_API Dme3rdDSmoother : public EnergyPLSmoother {
public:
    Dme3rdDSmoother();
    ~Dme3rdDSmoother() override;

protected:
    // Refuses fewer than 6 points.
    bool computeMatrix(const PolylineWrapper& in, QltMatrixBanded& A, QltMatrix& B,
                       const PolylineSmoothHints* hints) const override;
};

} // namespace TolvaneCM
