// Choosing the constraint points of a dense 3D stroke: the points the
// constrained curve fitter pins its curve to. New parts of the stroke are
// segmented by chord error, with counter-bend, inflection and curvature
// points added and the user's inference points kept; where the stroke
// redraws an old curve, the old curve's constraint points stay where the
// stroke did not move them. At the end constraint points that add nothing
// are dropped and the spacing is evened out.
#pragma once

#include "Base/Linear/Point.h"
#include "Base/Utility/Map.h"
#include "Base/Utility/Set.h"
#include "Base/Utility/Vector.h"
#include "StrokeFitting/IntervalRegularizer.h"
#include "StrokeFitting/SketchInterfaces.h"
#include "tolvanecm_export.h"

namespace TolvaneCM {

class TOLVANECM_API StrokeAnalyzer {
public:
    // An old curve's constraint point and its squared distance from the stroke.
    struct OldCstr {
        krLinear::Point point;
        double dist2 = 0.0;
    };
    // The full stroke while a sub-region stands in its place.
    struct ContextBackup {
        kr::vector<krLinear::Point> points;
        int offset = 0;
    };

    explicit StrokeAnalyzer(const kr::vector<krLinear::Point>& points);
    StrokeAnalyzer(const StrokeAnalyzer&) = default;
    StrokeAnalyzer& operator=(const StrokeAnalyzer&) = default;

    void setPeriodic(PeriodicType periodic) { m_periodic = periodic; }
    void setReferenceNormal(const krLinear::Vector& normal);
    // Also finds the largest displacement (the first on ties).
    void setDisplacements(const kr::vector<krLinear::Vector>& displacements);
    void setMaxDisp2(double maxDisp2) { m_maxDisp2 = maxDisp2; }
    void setOldCstrPnts(const kr::vector<krLinear::Point>& points);
    // The stroke's part [overlapStart, overlapEnd) over the old curve; flags
    // bit 0: a new head before it, bit 1: a new tail after it.
    void setSubRegions(int overlapStart, int overlapEnd, int regionFlags);
    // Each hint keyed by the stroke vertex nearest to it; a later one at the
    // same vertex replaces an earlier.
    void setInferencePnts(const kr::vector<FitPositionHint>& hints);
    void setHeadCstrPnt(int index, const krLinear::Point& p);
    void setTailCstrPnt(int index, const krLinear::Point& p);
    void setHeadCstrPnt(const krLinear::Point& p) { setHeadCstrPnt(m_points.size(), p); }
    void setTailCstrPnt(const krLinear::Point& p) { setTailCstrPnt(m_points.size(), p); }

    // False when a sub-region to be analysed has fewer than 2 points.
    bool solve(double tolerance, const double* averageExtent);
    void getResults(kr::vector<int>& ids, kr::vector<krLinear::Point>& points) const;

    void getPIDs(kr::vector<int>& ids) const { ids = m_pids; }
    const kr::map<int, FitPositionHint>& getInference() const { return m_inferences; }
    double averageExt() const;
    bool isInOverlapRegion(int i) const;
    PeriodicType getPeriodic() const { return m_periodic; }

    // ---- geometry of the current points
    // Signed Menger curvature; `big` where two points coincide and the
    // third does not.
    double discreteCurvature(const krLinear::Point& a, const krLinear::Point& b, const krLinear::Point& c,
                             double big) const;
    double angle(const krLinear::Point& a, const krLinear::Point& b, const krLinear::Point& c) const;
    void strokeCurvatures(kr::vector<double>& out) const;
    void chordLengths(kr::vector<double>& out) const;
    static kr::vector<double> accumulateVect(const kr::vector<double>& values, bool absolute);
    static bool minMaxVect(const kr::vector<double>& values, double& minValue, double& maxValue);
    // The last index of the longest chord from `start` within tol; maxId
    // the worst point (negated when the rest of the stroke fits).
    int chordErrorByBisection(const kr::vector<krLinear::Point>& points, int start, double tol, int& maxId) const;
    void segmentationByChordError(const kr::vector<krLinear::Point>& points, double tol, kr::vector<int>& maxIds,
                                  kr::vector<int>& ends) const;
    void segmentationByChordErrorExt(const kr::vector<krLinear::Point>& points, double tol,
                                     const kr::set<int>& breaks, kr::vector<int>& maxIds,
                                     kr::vector<int>& ends) const;
    // Points bending against the segment [a, b) split at c.
    void minMaxChordError2(const kr::vector<krLinear::Point>& points, int a, int b, int c, double tol,
                           kr::vector<int>& out) const;
    void computeMinMaxIDs(const kr::vector<krLinear::Point>& points, const kr::vector<int>& maxIds,
                          const kr::vector<int>& ends, double tol, kr::vector<int>& out) const;
    int inflectionInSegment(const kr::vector<double>& curvatures, int s, int e) const;
    void computeInflectionPnts(const kr::vector<double>& curvatures, kr::vector<int>& out) const;
    // Per-constraint squared distances below which fairing may drop a
    // point; returns the chord error bound.
    double getFairCriteria(double tolerance, int lo, int hi, const kr::vector<int>& ids,
                           kr::vector<double>& weights) const;

protected:
    bool fitNewSubRegion(double tolerance, const double* averageExtent);
    void adjustByCurvature(double tol);
    kr::vector<int> middlePnts(const kr::vector<double>& curvatures, const kr::vector<double>& chords,
                               const kr::vector<int>& inflections, const kr::set<int>& keep, double tol) const;
    void adjustInflectionByInference(int n, kr::vector<int>& inflections, const kr::set<int>& inferenceIds) const;
    kr::set<int> getInferenceIDs() const;
    static kr::set<int> setInRange(const kr::set<int>& s, int from, int to);
    void calContraints(const kr::vector<int>& maxIds, const kr::vector<int>& ends, const kr::vector<int>& extra);

    bool setupFitNewContext(ContextBackup& backup, bool tail);
    void restoreContext(const ContextBackup& backup, kr::vector<int>& ids);
    bool getOldRange(int& lo, int& hi) const;
    void calOldCstrMapping();
    bool adjustOldSubRegion(int lo, int hi, int& dst);
    int newCstrsByDisplacement() const;
    bool oldCstrsByLengthRatio(int id, const kr::set<int>& others) const;
    bool isOldStartCstr(int id) const;
    bool isOldEndCstr(int id) const;
    kr::set<int> computeUndeletableOldCstrs() const;
    static kr::vector<int> combineIDs(const kr::vector<int>& a, const kr::vector<int>& b, const kr::vector<int>& c);
    bool fair(double tolerance, const kr::set<int>& keep);
    void intervalAdjustment(kr::set<int>& ids) const;
    void intervalAdjustment(kr::vector<int>& ids) const;

    kr::vector<krLinear::Point> m_points;
    kr::vector<krLinear::Vector> m_displacements;
    double m_maxDisp2 = 0.0;
    int m_maxDispIndex = 0;
    kr::map<int, FitPositionHint> m_inferences;
    kr::map<int, OldCstr> m_oldCstrs;
    kr::vector<int> m_pids;
    double m_referenceNormal[3] = {0.0, 0.0, 1.0};
    bool m_adjustByCurvature = true;
    int m_overlapStart = -1;
    int m_overlapEnd = -1;
    int m_regionFlags = 2;
    int m_headCstrIndex = 0;
    int m_tailCstrIndex = 0;
    krLinear::Point m_headCstrPnt = krLinear::Point(0.0, 0.0, 0.0);
    krLinear::Point m_tailCstrPnt = krLinear::Point(0.0, 0.0, 0.0);
    PeriodicType m_periodic = AutoPeriodic;
    // Offset of the sub-region standing in for the stroke during solve, so
    // that inference indices of the whole stroke find their place in it.
    int m_contextOffset = 0;
};

} // namespace TolvaneCM
