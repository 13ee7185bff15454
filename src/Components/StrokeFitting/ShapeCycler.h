// Stepping a freshly drawn stroke through alternative shapes: the stroke
// smoothed at one of 21 levels, and the line, circle, ellipse and arc shapes
// of the shape recogniser, in a cycle chosen by the recogniser's first
// guess. Stages whose shape would look like the stroke itself are skipped.
#pragma once

#include <cstdint>

#include "Base/Linear/Point.h"
#include "Base/Utility/Map.h"
#include "Base/Utility/Vector.h"
#include "tolvanecm_export.h"

namespace TolvaneCM {

class TOLVANECM_API ShapeCycler {
public:
    enum Stage : int32_t { Smooth = 0, Circle = 1, Ellipse = 2, CircularArc = 3, EllipticArc = 4, Line = 5 };

    ShapeCycler();
    ShapeCycler(const ShapeCycler&) = default;
    ShapeCycler& operator=(const ShapeCycler&) = default;

    // Restarts the cycle on a copy of the stroke.
    void setCandidate(const kr::vector<krLinear::Point2>& stroke);
    bool isInited() const { return m_candidate.size() > 1; }
    // The next shape that differs from the stroke (or the fourth alike);
    // false when a fit fails (callers keep what they show).
    bool next();
    Stage getStage() const;
    Stage getFirstGuessStage() const { return m_firstGuessStage; }
    const kr::vector<krLinear::Point2>& getTess() const { return m_tess; }
    int getSmoothIndex() const { return m_smoothIndex; }
    int getMaxSmoothIndex() const { return 20; }
    // Clamped to 0..20; a new level re-smooths the stroke into the shape.
    void setSmoothIndex(int level);
    void setAlignDegrees(double lineDegrees, double axisDegrees)
    {
        m_lineAlignDegrees = lineDegrees;
        m_axisAlignDegrees = axisDegrees;
    }

protected:
    void initCycleMap();
    void onCurveSet();
    bool nextInternal(bool& same);
    // Smoothing passes of a level: floor(2 k sqrt(k) + 0.5).
    static int getNumIterations(int level);
    void multiSmooth();
    void smooth(int iterations);
    const kr::vector<Stage>& cycleOf(Stage firstGuess) const;

    double m_lineAlignDegrees = 8.0;
    double m_axisAlignDegrees = 8.0;
    kr::vector<krLinear::Point2> m_candidate;
    kr::vector<krLinear::Point2> m_tess;
    Stage m_firstGuessStage = Smooth;
    int m_cyclePosition = 0;
    int m_smoothIndex = 0;
    kr::map<int32_t, kr::vector<Stage>> m_cycleMap;
};

} // namespace TolvaneCM
