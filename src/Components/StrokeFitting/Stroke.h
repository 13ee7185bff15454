// A pen stroke on its way from screen points to a model-space curve: the raw
// screen points, the 3D stroke and its screen image, the snaps recorded
// while drawing and whether it is closed; and the records around it.
#pragma once

#include "StrokeFitting/ParamPolyline.h"
#include "StrokeFitting/SketchInterfaces.h"

namespace TolvaneCM {

class TOLVANECM_API Stroke : public kr::ReferenceCount {
public:
    // Everything a stroke needs to come back after undo.
    struct TOLVANECM_API StrokeState {
        StrokeState();
        StrokeState(const StrokeState&);
        StrokeState& operator=(const StrokeState&);
        ~StrokeState();

        ParamPolyline2D m_rawCurve2D;
        ParamPolyline m_curve3D;
        ParamPolyline2D m_curve2D;
        kr::map<double, kr::Reference<IPointInferenceState>> m_inferenceStates;
        PeriodicType m_periodic;
    };

    Stroke();
    // Copies the curves and shares the inference table.
    Stroke(const Stroke& o) = default;
    Stroke& operator=(const Stroke& o) = default;
    ~Stroke() override;

    const kr::vector<krLinear::Point2>& getRawStroke() const { return m_rawCurve.getPnts(); }
    const ParamPolyline2D& getRawCurve2D() const { return m_rawCurve; }
    const kr::vector<krLinear::Point>& getStroke3D() const { return m_curve3D.getPnts(); }
    const ParamPolyline& getCurve3D() const { return m_curve3D; }
    const kr::vector<krLinear::Point2>& getStroke2D() const { return m_curve2D.getPnts(); }
    const ParamPolyline2D& getCurve2D() const { return m_curve2D; }
    const kr::Reference<StrokeInferenceInfo>& getInferenceInfo() const { return m_inferences; }
    kr::Reference<StrokeInferenceInfo>& getInferenceInfo() { return m_inferences; }
    PeriodicType getPeriodic() const { return m_periodic; }
    void setPeriodic(PeriodicType p) { m_periodic = p; }

    void setRawStroke(const kr::vector<krLinear::Point2>& pts, bool alsoCurve2D);
    void setStroke3D(const kr::vector<krLinear::Point>& pts);
    // As setRawStroke / setStroke3D with the curve's points, taking its
    // parameters instead of measuring them again; the curve is left empty.
    void setRawCurve(ParamPolyline2D& curve, bool alsoCurve2D);
    void setCurve3D(ParamPolyline& curve);
    // 2D curve := the view projection of the 3D curve.
    void viewProjection(const IViewProjector* vp, bool alsoRaw);
    void setInferences(const InferenceMap& m);
    void clear();
    // Keeps the points first .. end - 1 and re-keys the inferences.
    void trim(int first, int end);
    virtual void reverseStroke();
    // Without a state helper the inference states are null.
    void getState(StrokeState& s) const;
    bool restoreState(const StrokeState& s);
    bool repositionInferenceInfo();
    void swap(Stroke& o);

protected:
    ParamPolyline2D m_rawCurve;
    ParamPolyline m_curve3D;
    ParamPolyline2D m_curve2D;
    kr::Reference<StrokeInferenceInfo> m_inferences;
    PeriodicType m_periodic = NonPeriodic;
};

// Raw screen points as collected, with the snaps keyed by raw index.
class TOLVANECM_API RawStrokeInfo : public kr::ReferenceCount {
public:
    RawStrokeInfo();
    // Copies the points, shares the inference table.
    RawStrokeInfo(const RawStrokeInfo& o) = default;
    RawStrokeInfo& operator=(const RawStrokeInfo& o) = default;
    ~RawStrokeInfo() override;

    const kr::vector<krLinear::Point2>& getRawStroke() const { return m_raw; }
    kr::vector<krLinear::Point2>& getRawStroke() { return m_raw; }
    const kr::Reference<RawStrokeInferenceInfo>& getInferenceInfo() const { return m_inferences; }
    kr::Reference<RawStrokeInferenceInfo>& getInferenceInfo() { return m_inferences; }
    void clear();

private:
    kr::vector<krLinear::Point2> m_raw;
    kr::Reference<RawStrokeInferenceInfo> m_inferences;
};

// A piece [first, end) of a raw stroke.
class TOLVANECM_API SubStroke : public Stroke {
public:
    SubStroke(const kr::Reference<RawStrokeInfo>& parent, int first, int end);
    SubStroke(const SubStroke&) = default;
    SubStroke& operator=(const SubStroke&) = default;
    ~SubStroke() override;

    const kr::Reference<RawStrokeInfo>& getParentStroke() const { return m_parent; }
    void getRange(int& first, int& end) const
    {
        first = m_first;
        end = m_end;
    }
    void swap(SubStroke& o);

private:
    kr::Reference<RawStrokeInfo> m_parent;
    int m_first = 0;
    int m_end = 0;
};

// What the projector is handed beside a new stroke.
class TOLVANECM_API StrokeProjectionContext : public kr::ReferenceCount {
public:
    StrokeProjectionContext(double endZoneSize, double sausageSize);
    StrokeProjectionContext(double endZoneSize, double sausageSize, const kr::Reference<Stroke>& reference);
    StrokeProjectionContext(const StrokeProjectionContext&) = default;
    StrokeProjectionContext& operator=(const StrokeProjectionContext&) = default;
    ~StrokeProjectionContext() override;

    double getEndZoneSize() const { return m_endZoneSize; }
    double getSausageSize() const { return m_sausageSize; }
    const kr::Reference<Stroke>& getReference() const { return m_reference; }
    const kr::map<int, krLinear::Point>& getInferences() const { return m_inferences; }
    void addInferencePoint(int index, const krLinear::Point& p) { m_inferences[index] = p; }

private:
    double m_endZoneSize;
    double m_sausageSize;
    kr::Reference<Stroke> m_reference;
    kr::map<int, krLinear::Point> m_inferences;
};

} // namespace TolvaneCM
