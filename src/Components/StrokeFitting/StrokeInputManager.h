// Collects the screen points of one pen stroke and cuts it into sub-strokes
// wherever the pen doubles back on itself, so that a back-and-forth scribble
// is fitted as several strokes. Snaps are recorded at the raw point index
// they belong to.
#pragma once

#include "StrokeFitting/Stroke.h"

namespace TolvaneCM {

class TOLVANECM_API StrokeInputManager : public kr::ReferenceCount {
public:
    // The angle in degrees by which a segment must turn from the latest one,
    // and how far a doubled-back point may lie from the latest segment's line.
    StrokeInputManager(double doubleBackAngleDeg, double distanceTolerance, bool interactive);
    // Copies share the raw information and the sub-strokes.
    StrokeInputManager(const StrokeInputManager& o) = default;
    StrokeInputManager& operator=(const StrokeInputManager& o) = default;
    ~StrokeInputManager() override;

    // Not added when equal to the last point.
    void addPoint(const krLinear::Point2& p);
    // At the last raw point (index 0 while there is none).
    void addInference(const kr::Reference<IPointInference>& inf);
    void finish() { m_finished = true; }
    bool finished() const { return m_finished; }
    // The next sub-stroke cut (the leftover too once finished); null when none.
    kr::Reference<SubStroke> popNewSubStroke();
    const kr::vector<kr::Reference<SubStroke>>& getSubStrokes() const { return m_subStrokes; }
    void getUnformedRawPoints(kr::vector<krLinear::Point2>& out) const;
    const kr::vector<krLinear::Point2>& getStroke() const { return m_rawInfo->getRawStroke(); }
    const RawStrokeInferenceInfo* getInferences() const { return m_rawInfo->getInferenceInfo().get(); }
    bool hasInputPoint() const { return !m_rawInfo->getRawStroke().empty(); }
    int getNumStrokePnts() const { return m_rawInfo->getRawStroke().size(); }
    // New raw points from the start; the sub-strokes stay.
    void resetStroke(const kr::vector<krLinear::Point2>& pts);
    // Drops the sub-strokes; the raw points stay.
    void resetProgress();
    void clear();
    bool getInteractive() const { return m_interactive; }
    void setInteractive(bool on) { m_interactive = on; }

    static double cross(const krLinear::Vector2& a, const krLinear::Vector2& b) { return a[0] * b[1] - a[1] * b[0]; }
    // The latest segment before last - 1 (scanning back to first) that turns
    // from the segment ending at last by more than the angle; -1 when none.
    int checkAngle(int first, int last) const;
    // Whether the points first .. last - 2 lie within the tolerance of the
    // line of the segment ending at last.
    bool checkDistance(int first, int last) const;
    bool retrieveEndDoubleBack(kr::vector<kr::Reference<SubStroke>>& out);
    void collectLeftover(kr::vector<kr::Reference<SubStroke>>& out);

private:
    [[maybe_unused]] double m_doubleBackAngle; // as given; the checks use its sine and cosine
    double m_distanceTolerance;
    bool m_interactive;
    kr::Reference<RawStrokeInfo> m_rawInfo;
    double m_sinAngle;
    double m_cosAngle;
    int m_cutIndex = 0;
    kr::vector<kr::Reference<SubStroke>> m_subStrokes;
    bool m_finished = false;
};

} // namespace TolvaneCM
