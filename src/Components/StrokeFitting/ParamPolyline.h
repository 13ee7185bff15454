// Polylines whose vertices carry normalised chord-length parameters in
// [0, 1]: evaluated at a parameter, projected onto, cut and resampled. A
// closed polyline counts its closing segment in the length and stores no
// closing vertex; parameter 1 is vertex 0 again.
#pragma once

#include "Base/Linear/Point.h"
#include "Base/Utility/Vector.h"
#include "tolvanecm_export.h"

namespace TolvaneCM {

template <class P>
class TOLVANECM_API BasicParamPolyline {
public:
    using PointType = P;

    BasicParamPolyline() = default;
    BasicParamPolyline(const kr::vector<P>& pnts, bool periodic);
    // Open polyline of the points first .. last - 1.
    BasicParamPolyline(const kr::vector<P>& pnts, int first, int last);
    BasicParamPolyline(const BasicParamPolyline&) = default;
    BasicParamPolyline& operator=(const BasicParamPolyline&) = default;
    virtual ~BasicParamPolyline();

    void swap(BasicParamPolyline& o);
    // Keeps the periodic flag; clears quasilized.
    void init(const kr::vector<P>& pnts, int first, int last);
    void init(const kr::vector<P>& pnts, bool periodic);
    // As init(o.getPnts(), false), keeping o's parameters when o is open
    // (they are the same numbers); o is left empty.
    void adoptOpen(BasicParamPolyline& o);
    void clear();
    bool empty() const { return m_points.empty(); }

    const kr::vector<P>& getPnts() const { return m_points; }
    double totalLength() const { return m_length; }
    bool quasilized() const { return m_quasilized; }
    bool getPeriodic() const { return m_periodic; }
    double getParam(int i) const { return m_params[i]; }
    const kr::vector<double>& getParams() const { return m_params; }
    // False for a bad index or an unchanged point.
    bool replacePntAt(int i, const P& p);
    void reverse();

    int findCapBound(double t) const;
    int closestID(double t) const;
    bool getPoint(double t, P& p, int& seg) const;
    bool getPoint(double t, P& p) const
    {
        int seg = 0;
        return getPoint(t, p, seg);
    }
    double project(const P& q, P& foot) const;
    double project(const P& q) const
    {
        P foot;
        return project(q, foot);
    }
    double projectExt(const P& q, P& foot) const;
    double projectExt(const P& q) const
    {
        P foot;
        return projectExt(q, foot);
    }
    void subCurve(double a, double b, kr::vector<P>& out) const;
    void quasi(kr::vector<P>& out, int n) const;
    void quasilize(int n);

protected:
    void computeParamLen();
    double regularizePeriodicParam(double t) const;
    // getPoint with the segment search starting at segment `from` when
    // from >= 1 (one whose start lies below t), else searching them all.
    bool pointAt(double t, P& p, int& seg, int from) const;
    int capBoundFrom(double t, int from) const;

    kr::vector<P> m_points;
    kr::vector<double> m_params;
    double m_length = 0.0;
    bool m_quasilized = false;
    bool m_periodic = false;
};

class TOLVANECM_API ParamPolyline2D : public BasicParamPolyline<krLinear::Point2> {
public:
    using BasicParamPolyline::BasicParamPolyline;
    ParamPolyline2D() = default;
    // As many points as the polyline has: anchor vertices kept, the others
    // equally spaced in parameter between anchors.
    void quasi(const kr::vector<int>& anchors, kr::vector<krLinear::Point2>& out) const;
    using BasicParamPolyline::quasi;
};

class TOLVANECM_API ParamPolyline : public BasicParamPolyline<krLinear::Point> {
public:
    using BasicParamPolyline::BasicParamPolyline;
    ParamPolyline() = default;
    using BasicParamPolyline::project;
    // Nearest point within the parameter range [a, b] (through vertex 0 when
    // a > b).
    double project(const krLinear::Point& q, double a, double b, krLinear::Point& foot) const
    {
        return projectPeriodic(q, a, b, foot);
    }
    double projectPeriodic(const krLinear::Point& q, double a, double b, krLinear::Point& foot) const;

private:
    double projectInRange(const krLinear::Point& q, double a, double b, krLinear::Point& foot) const;
};

extern template class BasicParamPolyline<krLinear::Point2>;
extern template class BasicParamPolyline<krLinear::Point>;

} // namespace TolvaneCM
