/*
 * Keeps the stroke unchanged in m_candidate and writes the resulting shape into m_tess, so each
 * stage is computed from the stroke and not from the shape before it. next() repeats
 * nextInternal(), which makes a first guess with an auto-detecting fit if there is none yet, moves
 * one step along the cycle of that guess, and then smooths or fits. A guess other than Smooth
 * holds until setCandidate() resets it.
 */
#include "StrokeFitting/ShapeCycler.h"

#include <algorithm>
#include <cmath>

#include "StrokeFitting/EllipseFitter.h"
#include "StrokeFitting/KCurveModifier2D.h"

namespace TolvaneCM {

using krLinear::Point2;

namespace {

// Full shapes and their arcs share a curve type, so the hint does not tell open from closed.
// Smooth never gets here: nextInternal() returns before it needs a hint.
FitTypeHint cyclerHintOf(ShapeCycler::Stage s)
{
    FitTypeHint h;
    h.autoDetect = false;
    switch (s) {
    case ShapeCycler::Circle:
    case ShapeCycler::CircularArc:
        h.type = CurveType::Circle;
        break;
    case ShapeCycler::Line:
        h.type = CurveType::Line;
        break;
    default:
        h.type = CurveType::Ellipse;
        break;
    }
    return h;
}

} // namespace

ShapeCycler::ShapeCycler()
{
    initCycleMap();
    onCurveSet();
}

// Smooth must stay at index 0 and the first guess at index 1, because nextInternal() sets the
// position to 0 and then steps. A closed circle thus runs Circle, Ellipse, Smooth, Circle when
// nothing is skipped.
void ShapeCycler::initCycleMap()
{
    m_cycleMap.clear();
    m_cycleMap[Circle] = {Smooth, Circle, Ellipse};
    m_cycleMap[Ellipse] = {Smooth, Ellipse, Circle};
    m_cycleMap[Line] = {Smooth, Line, Circle};
    m_cycleMap[EllipticArc] = {Smooth, EllipticArc, CircularArc, Line};
    m_cycleMap[CircularArc] = {Smooth, CircularArc, EllipticArc, Line};
}

void ShapeCycler::onCurveSet()
{
    m_firstGuessStage = Smooth;
    m_cyclePosition = 0;
    m_smoothIndex = 0;
    m_tess = m_candidate;
}

void ShapeCycler::setCandidate(const kr::vector<Point2>& stroke)
{
    m_candidate = stroke;
    onCurveSet();
}

const kr::vector<ShapeCycler::Stage>& ShapeCycler::cycleOf(Stage firstGuess) const
{
    // Without a first guess the cycle is the smoothed stroke alone.
    static const kr::vector<Stage> smoothOnly{Smooth};
    // The result is a reference, so the fallback has to be static to outlive the call.
    auto it = m_cycleMap.find(firstGuess);
    return it == m_cycleMap.end() ? smoothOnly : it->second;
}

ShapeCycler::Stage ShapeCycler::getStage() const
{
    if (m_firstGuessStage == Smooth)
        return Smooth;
    const kr::vector<Stage>& c = cycleOf(m_firstGuessStage);
    return c[m_cyclePosition % c.size()];
}

// Level 4 gives 2 * 4 * 2 = 16; level 20 gives 178.885, rounded to 179.
int ShapeCycler::getNumIterations(int level)
{
    return static_cast<int>(std::floor(2.0 * level * std::sqrt(static_cast<double>(level)) + 0.5));
}

void ShapeCycler::setSmoothIndex(int level)
{
    level = std::clamp(level, 0, getMaxSmoothIndex());
    if (level == m_smoothIndex)
        return;
    m_smoothIndex = level;
    multiSmooth();
}

void ShapeCycler::multiSmooth() { smooth(getNumIterations(m_smoothIndex)); }

// The count is not looped over but turned into one weight for a single solve: 16 gives 10 * 16 * 4
// = 640, and 0 gives 0.
void ShapeCycler::smooth(int iterations)
{
    const int n = m_candidate.size();
    if (n < 2) {
        m_tess = m_candidate;
        return;
    }
    KCurveData2D data;
    data.points = m_candidate;
    // Both ends are pinned; the size check above keeps these indices valid and distinct.
    data.pins[0] = m_candidate[0];
    data.pins[n - 1] = m_candidate[n - 1];
    const float a = static_cast<float>(iterations);
    const double weight = 10.0 * a * std::sqrt(a);
    KCurveSmoother2D smoother;
    smoother.setWeights(kr::vector<double>(n, 1.0), kr::vector<double>(n, weight), 0);
    bool changed = false;
    smoother.solve(data, changed);
    m_tess = data.points;
}

bool ShapeCycler::nextInternal(bool& same)
{
    same = false;
    EllipseFitter fitter;
    fitter.setLineAlignAngle(m_lineAlignDegrees);
    fitter.setAxisAlignAngle(m_axisAlignDegrees);
    if (getStage() == Smooth) {
        if (m_firstGuessStage == Smooth) {
            fitter.setFitHint(FitTypeHint{true, CurveType::Ellipse});
            if (!fitter.fit(m_candidate))
                return false;
            bool closed = false;
            switch (fitter.getCurveType(closed)) {
            case CurveType::Ellipse:
                m_firstGuessStage = closed ? Ellipse : EllipticArc;
                break;
            case CurveType::Circle:
                m_firstGuessStage = closed ? Circle : CircularArc;
                break;
            case CurveType::Line:
                m_firstGuessStage = Line;
                break;
            default:
                m_firstGuessStage = Smooth;
                break;
            }
        }
        m_cyclePosition = 0;
    }
    const kr::vector<Stage>& cycle = cycleOf(m_firstGuessStage);
    // Steps before fitting, so after a failed fit m_tess is unchanged but the next call goes on to
    // the following stage.
    m_cyclePosition = (m_cyclePosition + 1) % cycle.size();
    const Stage stage = cycle[m_cyclePosition];
    if (stage == Smooth) {
        multiSmooth();
        return true;
    }
    fitter.setFitHint(cyclerHintOf(stage));
    if (!fitter.fit(m_candidate))
        return false;
    fitter.getFitResult(m_tess);
    same = fitter.getMaxFitError(m_candidate) <= 0.1;
    return true;
}

bool ShapeCycler::next()
{
    // Four steps span the longest cycle, and Smooth never reports itself as the same, so the
    // search stops there at the latest.
    for (int step = 0; step < 4; ++step) {
        bool same = false;
        if (!nextInternal(same))
            return false;
        if (!same)
            return true;
    }
    return true;
}

} // namespace TolvaneCM
