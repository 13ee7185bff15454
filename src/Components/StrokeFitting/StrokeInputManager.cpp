/*
 * Turns a growing list of raw pen points into sub-strokes. addPoint extends the raw stroke, and
 * popNewSubStroke asks whether its newest segment doubles back on an earlier one, first by angle
 * and then by distance. m_cutIndex marks the raw point where the next sub-stroke starts and is
 * moved forward by each cut. After finish, the points that remain are handed out as a last
 * sub-stroke.
 */
#include "StrokeFitting/StrokeInputManager.h"

#include <cmath>

using krLinear::Point2;
using krLinear::Vector2;

namespace TolvaneCM {

StrokeInputManager::StrokeInputManager(double doubleBackAngleDeg, double distanceTolerance, bool interactive)
    : m_doubleBackAngle(doubleBackAngleDeg), m_distanceTolerance(distanceTolerance), m_interactive(interactive),
      m_rawInfo(new RawStrokeInfo()), m_sinAngle(std::sin(doubleBackAngleDeg * 3.141592653589793 / 180.0)),
      m_cosAngle(std::cos(doubleBackAngleDeg * 3.141592653589793 / 180.0))
{
}

StrokeInputManager::~StrokeInputManager() = default;

void StrokeInputManager::addPoint(const Point2& p)
{
    kr::vector<Point2>& raw = m_rawInfo->getRawStroke();
    // Keeps neighbouring points distinct, so the newest segment has a direction for the angle and
    // distance checks.
    if (!raw.empty() && raw.back() == p)
        return;
    raw.append(p);
}

void StrokeInputManager::addInference(const kr::Reference<IPointInference>& inf)
{
    if (!inf)
        return;
    const int n = m_rawInfo->getRawStroke().size();
    m_rawInfo->getInferenceInfo()->addInference(n > 0 ? n - 1 : 0, inf);
}

void StrokeInputManager::getUnformedRawPoints(kr::vector<Point2>& out) const
{
    const kr::vector<Point2>& raw = m_rawInfo->getRawStroke();
    out.clear();
    for (int i = m_cutIndex; i < raw.size(); ++i)
        out.append(raw[i]);
}

void StrokeInputManager::resetStroke(const kr::vector<Point2>& pts)
{
    m_rawInfo->getRawStroke() = pts;
    m_cutIndex = 0;
    m_finished = false;
}

void StrokeInputManager::resetProgress()
{
    m_subStrokes.clear();
    m_cutIndex = 0;
    m_finished = false;
}

void StrokeInputManager::clear()
{
    m_subStrokes.clear();
    m_rawInfo->clear();
    m_cutIndex = 0;
    m_finished = false;
}

int StrokeInputManager::checkAngle(int first, int last) const
{
    const kr::vector<Point2>& P = m_rawInfo->getRawStroke();
    if (last - 2 < first || first < 0 || last >= P.size())
        return -1;
    const Vector2 v = P[last] - P[last - 1];
    // The newest segment turned counter-clockwise by the limit angle; vm is the same segment
    // turned clockwise. Comparing against these two needs only cross products, with no angle
    // computed per segment.
    const Vector2 vp(v[0] * m_cosAngle - v[1] * m_sinAngle, v[0] * m_sinAngle + v[1] * m_cosAngle);
    const Vector2 vm(v[0] * m_cosAngle + v[1] * m_sinAngle, v[1] * m_cosAngle - v[0] * m_sinAngle);
    for (int i = last - 2; i >= first; --i) {
        const Vector2 w = P[i + 1] - P[i];
        // The sign tells on which side w lies, and w has turned too far when it is beyond the
        // limit vector of that side. With 90 degrees, v = (1,0) and w = (-1,1), c = 1, vp = (0,1)
        // and cross(w, vp) = -1, so it counts. Parallel segments count only when opposed.
        const double c = cross(v, w);
        bool turned;
        if (c == 0.0)
            turned = dot(v, w) < 0.0;
        else if (c > 0.0)
            turned = cross(w, vp) < 0.0;
        else
            turned = cross(w, vm) > 0.0;
        if (turned)
            return i;
    }
    return -1;
}

bool StrokeInputManager::checkDistance(int first, int last) const
{
    const kr::vector<Point2>& P = m_rawInfo->getRawStroke();
    if (last - 2 < first || first < 0 || last >= P.size())
        return false;
    Vector2 u = P[last - 1] - P[last];
    // Repeated points (possible after resetStroke) give no line to measure
    // from: no cut.
    if (!(u.length2() > 0.0))
        return false;
    u = u / u.length();
    for (int i = last - 2; i >= first; --i) {
        // u has unit length, so this is the signed distance from the line and compares directly
        // with the tolerance.
        const double d = cross(u, P[i] - P[last]);
        if (d < -m_distanceTolerance || d > m_distanceTolerance)
            return false;
    }
    return true;
}

bool StrokeInputManager::retrieveEndDoubleBack(kr::vector<kr::Reference<SubStroke>>& out)
{
    const int n = m_rawInfo->getRawStroke().size();
    const int a = checkAngle(m_cutIndex, n - 1);
    if (a < 0 || !checkDistance(a, n - 1) || a <= m_cutIndex)
        return false;
    // With the cut at 0, ten points and a = 5, the sub-stroke gets the bounds 0 and 6 and the next
    // one starts at 9, the newest point.
    out.append(new SubStroke(m_rawInfo, m_cutIndex, a + 1));
    m_cutIndex = n - 1;
    return true;
}

void StrokeInputManager::collectLeftover(kr::vector<kr::Reference<SubStroke>>& out)
{
    const int n = m_rawInfo->getRawStroke().size();
    // A single point left over makes no sub-stroke. Moving the cut to the last point makes a
    // repeated call add nothing.
    if (m_cutIndex < n - 1)
        out.append(new SubStroke(m_rawInfo, m_cutIndex, n));
    m_cutIndex = n > 0 ? n - 1 : 0;
}

kr::Reference<SubStroke> StrokeInputManager::popNewSubStroke()
{
    kr::vector<kr::Reference<SubStroke>> fresh;
    if (!m_finished) {
        retrieveEndDoubleBack(fresh);
    } else {
        kr::vector<Point2>& raw = m_rawInfo->getRawStroke();
        const int n = raw.size();
        // retrieveEndDoubleBack looks only at the newest segment, so a stroke examined after the
        // fact is replayed point by point from a copy. The raw stroke is complete again when the
        // loop ends.
        if (!m_interactive && n > 2) {
            const kr::vector<Point2> all = raw;
            raw.resize(2);
            for (int i = 2; i < n; ++i) {
                raw.append(all[i]);
                retrieveEndDoubleBack(fresh);
            }
        }
        collectLeftover(fresh);
    }
    for (const auto& s : fresh)
        m_subStrokes.append(s);
    // One call may produce several sub-strokes; the first is returned and all of them are found in
    // m_subStrokes.
    return fresh.empty() ? nullptr : fresh[0];
}

} // namespace TolvaneCM
