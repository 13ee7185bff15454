// Blending a newly drawn stroke into an old one where the two overlap: the
// result follows the new stroke inside the overlap, keeps the old one
// outside it and stays fair, every point found by one weighted least-squares
// problem with a bending term. Open or closed old strokes, open or closed
// new strokes, optionally mirror-symmetric (the new stroke's mirror image is
// blended in at the mirrored place as well).
//
// All strokes of a solve are laid out on one index range 0..n-1. Data weight
// w_i pulls result point i towards the new stroke (the old one gets 1 - w_i);
// bending weight u_j says how much the new stroke's second difference at j
// counts in the target second difference.
#pragma once

#include "Base/Linear/Line.h"
#include "Base/Linear/Point.h"
#include "Base/Utility/ReferenceCount.h"
#include "Base/Utility/Vector.h"
#include "StrokeFitting/ParamPolyline.h"
#include "StrokeFitting/PolylineWrapper.h"
#include "tolvanecm_export.h"

#include <cstdint>

class QltMatrix;
class QltMatrixBanded;

namespace TolvaneCM {

// 0: weights used as laid out; any other value: linear ramps by modifyWeights.
enum BlendWeightAdjustmentType : int32_t { BlendWeightsAsLaidOut = 0, BlendWeightsRamped = 1 };

class TOLVANECM_API IPolylineBlender : public kr::ReferenceCount {
public:
    IPolylineBlender() = default;
    IPolylineBlender(const IPolylineBlender&) : kr::ReferenceCount() {}
    IPolylineBlender& operator=(const IPolylineBlender&) { return *this; }
    ~IPolylineBlender() override;

    virtual bool solve(const kr::vector<krLinear::Point2>& oldPts, int oldStart,
                       const kr::vector<krLinear::Point2>& newPts, int newStart, int overlapCount,
                       kr::vector<krLinear::Point2>& result) = 0;
    virtual bool solve(const kr::vector<krLinear::Point>& oldPts, int oldStart,
                       const kr::vector<krLinear::Point>& newPts, int newStart, int overlapCount,
                       kr::vector<krLinear::Point>& result) = 0;
};

// Every entry point answers true on success and writes the blended polyline
// into its last argument; false only when the linear solve fails (or, for
// degenerate input, when no system can be set up), and the result is then
// not to be used. Callers pass the result empty.
class TOLVANECM_API PolylineBlender : public IPolylineBlender {
public:
    PolylineBlender(double stiffness, double newStrokeLeastSqWeight, double newStrokeStiffnessWeight);
    PolylineBlender(const PolylineBlender& o);
    PolylineBlender& operator=(const PolylineBlender&) { return *this; }
    ~PolylineBlender() override;

    void setWeightAdjustmentType(BlendWeightAdjustmentType t) { m_weightAdjustmentType = t; }
    BlendWeightAdjustmentType getWeightAdjustmentType() const { return m_weightAdjustmentType; }

    // Open into open. Index level: the old run [oldStart, oldStart + count)
    // matches the new run [newStart, newStart + count) point by point.
    bool solve(const kr::vector<krLinear::Point2>& oldPts, int oldStart, const kr::vector<krLinear::Point2>& newPts,
               int newStart, int overlapCount, kr::vector<krLinear::Point2>& result) override;
    bool solve(const kr::vector<krLinear::Point>& oldPts, int oldStart, const kr::vector<krLinear::Point>& newPts,
               int newStart, int overlapCount, kr::vector<krLinear::Point>& result) override;
    // Parameter level: the overlap as chord-length parameter ranges on both.
    virtual bool solve(const ParamPolyline2D& oldStroke, double oldStartParam, double oldEndParam,
                       const ParamPolyline2D& newStroke, double newStartParam, double newEndParam,
                       kr::vector<krLinear::Point2>& result);
    virtual bool solve(const ParamPolyline& oldStroke, double oldStartParam, double oldEndParam,
                       const ParamPolyline& newStroke, double newStartParam, double newEndParam,
                       kr::vector<krLinear::Point>& result);

    // Closed old loop, open new stroke replacing a stretch of it from the
    // old start index (parameter level: start parameter and the overlap's
    // parameter length). Result index j is old index j.
    virtual bool solveClosedOpen(const kr::vector<krLinear::Point2>& oldPts, int oldStart,
                                 const kr::vector<krLinear::Point2>& newPts, int overlapCount,
                                 kr::vector<krLinear::Point2>& result);
    virtual bool solveClosedOpen(const ParamPolyline2D& oldStroke, double startParam, double paramLength,
                                 const ParamPolyline2D& newStroke, kr::vector<krLinear::Point2>& result);
    virtual bool solveClosedOpen(const kr::vector<krLinear::Point>& oldPts, int oldStart,
                                 const kr::vector<krLinear::Point>& newPts, int overlapCount,
                                 kr::vector<krLinear::Point>& result);
    virtual bool solveClosedOpen(const ParamPolyline& oldStroke, double startParam, double paramLength,
                                 const ParamPolyline& newStroke, kr::vector<krLinear::Point>& result);

    // Closed old loop replaced by a closed new loop whose first point sits
    // at the old start. Index level: both loops have the same count.
    virtual bool solveClosedClosed(const kr::vector<krLinear::Point2>& oldPts, int oldStart,
                                   const kr::vector<krLinear::Point2>& newPts, kr::vector<krLinear::Point2>& result);
    virtual bool solveClosedClosed(const ParamPolyline2D& oldStroke, double startParam,
                                   const ParamPolyline2D& newStroke, kr::vector<krLinear::Point2>& result);
    virtual bool solveClosedClosed(const kr::vector<krLinear::Point>& oldPts, int oldStart,
                                   const kr::vector<krLinear::Point>& newPts, kr::vector<krLinear::Point>& result);
    virtual bool solveClosedClosed(const ParamPolyline& oldStroke, double startParam,
                                   const ParamPolyline& newStroke, kr::vector<krLinear::Point>& result);

    // Open into open with the new stroke's mirror image blended in as well.
    virtual bool solveSymmetric(const kr::vector<krLinear::Point2>& oldPts, int oldStart,
                                const kr::vector<krLinear::Point2>& newPts, int newStart, int overlapCount,
                                const krLinear::ParamLine2& mirror, kr::vector<krLinear::Point2>& result);
    virtual bool solveSymmetric(const ParamPolyline2D& oldStroke, double oldStartParam, double oldEndParam,
                                const ParamPolyline2D& newStroke, double newStartParam, double newEndParam,
                                const krLinear::ParamLine2& mirror, kr::vector<krLinear::Point2>& result);
    virtual bool solveSymmetric(const kr::vector<krLinear::Point>& oldPts, int oldStart,
                                const kr::vector<krLinear::Point>& newPts, int newStart, int overlapCount,
                                const krLinear::Plane& mirror, kr::vector<krLinear::Point>& result);
    virtual bool solveSymmetric(const ParamPolyline& oldStroke, double oldStartParam, double oldEndParam,
                                const ParamPolyline& newStroke, double newStartParam, double newEndParam,
                                const krLinear::Plane& mirror, kr::vector<krLinear::Point>& result);

    virtual bool solveClosedOpenSymmetric(const kr::vector<krLinear::Point2>& oldPts, int oldStart,
                                          const kr::vector<krLinear::Point2>& newPts,
                                          const krLinear::ParamLine2& mirror, kr::vector<krLinear::Point2>& result);
    virtual bool solveClosedOpenSymmetric(const ParamPolyline2D& oldStroke, double startParam, double paramLength,
                                          const ParamPolyline2D& newStroke, const krLinear::ParamLine2& mirror,
                                          kr::vector<krLinear::Point2>& result);
    virtual bool solveClosedOpenSymmetric(const kr::vector<krLinear::Point>& oldPts, int oldStart,
                                          const kr::vector<krLinear::Point>& newPts, const krLinear::Plane& mirror,
                                          kr::vector<krLinear::Point>& result);
    virtual bool solveClosedOpenSymmetric(const ParamPolyline& oldStroke, double startParam, double paramLength,
                                          const ParamPolyline& newStroke, const krLinear::Plane& mirror,
                                          kr::vector<krLinear::Point>& result);

    virtual bool solveClosedClosedSymmetric(const kr::vector<krLinear::Point2>& oldPts, int oldStart,
                                            const kr::vector<krLinear::Point2>& newPts,
                                            const krLinear::ParamLine2& mirror,
                                            kr::vector<krLinear::Point2>& result);
    virtual bool solveClosedClosedSymmetric(const ParamPolyline2D& oldStroke, double startParam,
                                            const ParamPolyline2D& newStroke, const krLinear::ParamLine2& mirror,
                                            kr::vector<krLinear::Point2>& result);
    virtual bool solveClosedClosedSymmetric(const kr::vector<krLinear::Point>& oldPts, int oldStart,
                                            const kr::vector<krLinear::Point>& newPts, const krLinear::Plane& mirror,
                                            kr::vector<krLinear::Point>& result);
    virtual bool solveClosedClosedSymmetric(const ParamPolyline& oldStroke, double startParam,
                                            const ParamPolyline& newStroke, const krLinear::Plane& mirror,
                                            kr::vector<krLinear::Point>& result);

    // --- The shared steps, open to callers that lay out strokes themselves.

    // Linear ramps of a weight run that borders a region of weight 0 or 1,
    // over a third of the run at each such end (type 0: unchanged copy).
    kr::vector<double> modifyWeights(const kr::vector<double>& weights, double unused = 0.0) const;

    // Clamps the point count into 11..401 by resampling at equal parameter
    // steps (open, whatever the blend was).
    static void resampleResultCurve(kr::vector<krLinear::Point>& points);
    static void resampleResultCurve(kr::vector<krLinear::Point2>& points);

    // Vertex run [start, start + count) that the parameter range [a, b]
    // covers; on a closed polyline a range through the closing point runs on
    // past the last index.
    static void overlapIdInfo(const ParamPolyline& polyline, double a, double b, int& start, int& count);
    static void overlapIdInfo(const ParamPolyline2D& polyline, double a, double b, int& start, int& count);

    static int planeCurveClosestID(const krLinear::Plane& mirror, const kr::vector<krLinear::Point>& points);
    static int lineCurveClosestID(const krLinear::ParamLine2& mirror, const kr::vector<krLinear::Point2>& points);
    // The index that index i mirrors to about the vertex nearest the mirror.
    static int symmetricMapStartID(const krLinear::Plane& mirror, const kr::vector<krLinear::Point>& points, int i);
    static int symmetricMapStartID(const krLinear::ParamLine2& mirror, const kr::vector<krLinear::Point2>& points,
                                   int i);
    static krLinear::Point2 projectPnt2D(const krLinear::Point2& p, const krLinear::ParamLine2& line);
    static krLinear::Point2 mirrorPnt2D(const krLinear::Point2& p, const krLinear::ParamLine2& line);

    // Bending factor (n * stiffness / 10)^4.
    double bendingFactor(int n) const;

    // The blend systems A X = B of the energy
    //   sum_k,i W_k,i |X_i - Y_k,i|^2 + lambda sum_k,j U_k,j |(DX)_j - (DY_k)_j|^2.
    // Pair forms read the new stroke's weights from m_leastSqWeights and
    // m_stiffnessWeights. Open forms: pentadiagonal banded; closed old
    // stroke: dense and cyclic (the new and mirrored strokes stay open in
    // the closed/open forms).
    bool computeMatrix(const PolylineWrapper& oldPts, const PolylineWrapper& newPts, QltMatrixBanded& A,
                       QltMatrix& B) const;
    bool computeMatrix(const kr::vector<PolylineWrapper>& polylines, const kr::vector<kr::vector<double>>& dataWeights,
                       const kr::vector<kr::vector<double>>& bendWeights, QltMatrixBanded& A, QltMatrix& B) const;
    bool computeMatrixPcQo(const PolylineWrapper& oldPts, const PolylineWrapper& newPts, QltMatrix& A,
                           QltMatrix& B) const;
    bool computeMatrixPcQo(const kr::vector<PolylineWrapper>& polylines,
                           const kr::vector<kr::vector<double>>& dataWeights,
                           const kr::vector<kr::vector<double>>& bendWeights, QltMatrix& A, QltMatrix& B) const;
    bool computeMatrixPcQc(const PolylineWrapper& oldPts, const PolylineWrapper& newPts, QltMatrix& A,
                           QltMatrix& B) const;
    bool computeMatrixPcQc(const kr::vector<PolylineWrapper>& polylines,
                           const kr::vector<kr::vector<double>>& dataWeights,
                           const kr::vector<kr::vector<double>>& bendWeights, QltMatrix& A, QltMatrix& B) const;

    const kr::vector<double>& leastSqWeights() const { return m_leastSqWeights; }
    const kr::vector<double>& stiffnessWeights() const { return m_stiffnessWeights; }
    void setWeights(const kr::vector<double>& leastSq, const kr::vector<double>& stiffness)
    {
        m_leastSqWeights = leastSq;
        m_stiffnessWeights = stiffness;
    }

    double m_stiffness;
    double m_newStrokeLeastSqWeight;
    double m_newStrokeStiffnessWeight;
    kr::vector<double> m_leastSqWeights;
    kr::vector<double> m_stiffnessWeights;
    BlendWeightAdjustmentType m_weightAdjustmentType = BlendWeightsAsLaidOut;
};

} // namespace TolvaneCM
