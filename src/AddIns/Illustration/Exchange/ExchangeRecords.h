// The drawing-exchange model: pages holding layers holding curves, each curve
// with an optional analytic shape that turns itself into a kernel spline.
// Export records point at the document objects they describe, import records
// carry the foreign drawing's handles. Everything is reference counted and
// made only through the static create functions.
#pragma once

#include <cstdint>

#include "Base/Linear/Matrix.h"
#include "Base/Linear/Point.h"
#include "Base/Utility/ReferenceCount.h"
#include "Base/Utility/String.h"
#include "Base/Utility/Vector.h"
#include "NurbsKernel/Classes/nuxCompactSpline.h"
#include "drawdeck_export.h"

namespace epKernel {
class TransactedObject;
}
namespace epCommonModel {
class NurbsCurve;
}

namespace epIllustration {

using HandleList = kr::vector<uint64_t>;

// Common base of the page, layer and curve records. The constructor used fixes for good whether a
// record is an export, known by its document object, or an import, known by a foreign handle. The
// other identity then holds a filler value, null or kNoHandle.
class DRAWDECK_API IDataInfo : public kr::ReferenceCount {
public:
    // All bits set, which leaves 0 free as an ordinary handle.
    static constexpr uint64_t kNoHandle = ~uint64_t(0);

    bool isExport() const { return m_mode == 1; }
    bool isImport() const { return m_mode == 0; }
    epKernel::TransactedObject* getNativeObject() const { return m_native; }
    uint64_t getObjectHandle() const { return m_handle; }

protected:
    // The mode follows from the argument's type and not its value, so a record made from a null
    // object pointer is still an export record.
    explicit IDataInfo(epKernel::TransactedObject* native) : m_mode(1), m_native(native), m_handle(kNoHandle) {}
    explicit IDataInfo(uint64_t handle) : m_mode(0), m_native(nullptr), m_handle(handle) {}

private:
    // 1 for export, 0 for import.
    int m_mode;
    // A plain pointer, so the record doesn't keep the document object alive.
    epKernel::TransactedObject* m_native;
    uint64_t m_handle;
};

// A shape described by its defining values. Holders work through getCurveType and generateSpline,
// and cast to the concrete class when they need the values themselves.
class DRAWDECK_API IAnalyticCurveData : public kr::ReferenceCount {
public:
    // The values are spelled out because CurveInfo passes the type on as a plain int, with 0
    // standing for a record that has no shape.
    enum CurveType {
        eNone = 0,
        eLine = 1,
        eCircle = 2,
        eEllipse = 3,
        ePolyline = 4,
        eSpline = 5,
        eArc = 6,
        eRay = 7,
        eLeader = 8,
        eMerged = 9
    };
    virtual CurveType getCurveType() const = 0;
    // Fills out with the shape as a spline; false when it cannot be made.
    virtual bool generateSpline(krNUX::nuxCompactSpline& out) const = 0;
};

class DRAWDECK_API LineData : public IAnalyticCurveData {
public:
    // Null when the ends coincide within 1e-6.
    static kr::Reference<LineData> create(const krLinear::Point& start, const krLinear::Point& end);
    CurveType getCurveType() const override { return eLine; }
    bool generateSpline(krNUX::nuxCompactSpline& out) const override;
    krLinear::Point startPoint() const { return m_start; }
    krLinear::Point endPoint() const { return m_end; }

private:
    // Private, so that create and its check on coinciding ends can't be bypassed.
    LineData(const krLinear::Point& s, const krLinear::Point& e) : m_start(s), m_end(e) {}
    krLinear::Point m_start, m_end;
};

class DRAWDECK_API CircleData : public IAnalyticCurveData {
public:
    // Takes the values unchecked. A radius or normal the kernel refuses shows up only when
    // generateSpline returns false.
    static kr::Reference<CircleData> create(const krLinear::Point& centre, const krLinear::Normal& normal,
                                            double radius);
    CurveType getCurveType() const override { return eCircle; }
    bool generateSpline(krNUX::nuxCompactSpline& out) const override;
    krLinear::Point center() const { return m_centre; }
    krLinear::Normal normal() const { return m_normal; }
    double radius() const { return m_radius; }

private:
    CircleData(const krLinear::Point& c, const krLinear::Normal& n, double r) : m_centre(c), m_normal(n), m_radius(r) {}
    krLinear::Point m_centre;
    krLinear::Normal m_normal;
    double m_radius;
};

// Angles are parametric, measured from the major axis about the normal.
class DRAWDECK_API EllipseData : public IAnalyticCurveData {
public:
    // The minor axis is not an argument: create derives it from the normal, the major axis and the
    // ratio.
    static kr::Reference<EllipseData> create(const krLinear::Point& centre, const krLinear::Normal& normal,
                                             const krLinear::Vector& majorAxis, double ratio, double startAngle,
                                             double endAngle);
    CurveType getCurveType() const override { return eEllipse; }
    bool generateSpline(krNUX::nuxCompactSpline& out) const override;
    krLinear::Point center() const { return m_centre; }
    krLinear::Normal normal() const { return m_normal; }
    krLinear::Vector majorAxis() const { return m_major; }
    krLinear::Vector minorAxis() const { return m_minor; }
    double radiusRatio() const { return m_ratio; }
    // The angles come back as they were given, so the end may be below the start. Wrapping happens
    // only while a spline is generated.
    double startAngle() const { return m_start; }
    double endAngle() const { return m_end; }

private:
    EllipseData() = default;
    krLinear::Point m_centre;
    krLinear::Normal m_normal;
    krLinear::Vector m_major;
    // Minor length over major length, then the angles in radians.
    double m_ratio = 1.0, m_start = 0.0, m_end = 0.0;
    // Depends on the normal, major axis and ratio, and is set once by create. A setter for one of
    // those would have to compute it again.
    krLinear::Vector m_minor;
};

// Angles are measured about the normal from the direction centre -> reference.
class DRAWDECK_API ArcData : public IAnalyticCurveData {
public:
    // The reference is a position, not a direction. For a centre at (5, 5, 0) and zero angle along
    // x, pass a point such as (6, 5, 0).
    static kr::Reference<ArcData> create(const krLinear::Point& centre, const krLinear::Normal& normal, double radius,
                                         double startAngle, double endAngle, const krLinear::Point& reference);
    CurveType getCurveType() const override { return eArc; }
    bool generateSpline(krNUX::nuxCompactSpline& out) const override;
    krLinear::Point center() const { return m_centre; }
    krLinear::Normal normal() const { return m_normal; }
    double radius() const { return m_radius; }
    // Unwrapped, as given to create: an arc from 350 to 10 degrees reports exactly those angles,
    // in radians.
    double startAngle() const { return m_start; }
    double endAngle() const { return m_end; }
    krLinear::Point referencePoint() const { return m_reference; }

private:
    ArcData() = default;
    krLinear::Point m_centre;
    krLinear::Normal m_normal;
    double m_radius = 0.0, m_start = 0.0, m_end = 0.0;
    krLinear::Point m_reference;
};

// An open or closed run of straight segments through the stored vertices. Closing it takes a last
// vertex equal to the first, since no closing segment is added.
class DRAWDECK_API PolylineData : public IAnalyticCurveData {
public:
    static kr::Reference<PolylineData> create(const kr::vector<krLinear::Point>& points);
    CurveType getCurveType() const override { return ePolyline; }
    bool generateSpline(krNUX::nuxCompactSpline& out) const override;
    const kr::vector<krLinear::Point>& points() const { return m_points; }
    // Counts the vertices as stored, including repeated ones that generateSpline skips.
    int numPoints() const { return static_cast<int>(m_points.size()); }

private:
    explicit PolylineData(const kr::vector<krLinear::Point>& p) : m_points(p) {}
    kr::vector<krLinear::Point> m_points;
};

// A shape that already is a spline. Generation hands it over with its own domain, without bringing
// it to 0 to 1.
class DRAWDECK_API SplineData : public IAnalyticCurveData {
public:
    static kr::Reference<SplineData> create(const krNUX::nuxCompactSpline& spline);
    CurveType getCurveType() const override { return eSpline; }
    bool generateSpline(krNUX::nuxCompactSpline& out) const override;
    const krNUX::nuxCompactSpline& getSpline() const { return m_spline; }

private:
    explicit SplineData(const krNUX::nuxCompactSpline& s) : m_spline(s) {}
    krNUX::nuxCompactSpline m_spline;
};

// Rays and leaders are carried, never made into splines: generation leaves
// the output alone.
class DRAWDECK_API RayData : public IAnalyticCurveData {
public:
    static kr::Reference<RayData> create(const krLinear::Point& base, const krLinear::Vector& dir, bool isXLine);
    CurveType getCurveType() const override { return eRay; }
    // True does not mean that out was filled. A caller that reuses a spline object still finds its
    // earlier contents there, so the curve type has to be looked at first.
    bool generateSpline(krNUX::nuxCompactSpline&) const override { return true; }
    krLinear::Point basePoint() const { return m_base; }
    krLinear::Vector dir() const { return m_dir; }
    bool isXLine() const { return m_xline; }

private:
    RayData(const krLinear::Point& b, const krLinear::Vector& d, bool x) : m_base(b), m_dir(d), m_xline(x) {}
    krLinear::Point m_base;
    krLinear::Vector m_dir;
    bool m_xline;
};

class DRAWDECK_API LeaderData : public IAnalyticCurveData {
public:
    // The first and last points are stored as passed in and are not taken from the list, so the
    // caller has to keep them in step with it.
    static kr::Reference<LeaderData> create(const kr::vector<krLinear::Point>& points, const krLinear::Point& first,
                                            const krLinear::Point& last, const krLinear::Normal& normal,
                                            bool splineFit);
    CurveType getCurveType() const override { return eLeader; }
    // Returns true with out untouched, as for a ray.
    bool generateSpline(krNUX::nuxCompactSpline&) const override { return true; }
    const kr::vector<krLinear::Point>& points() const { return m_points; }
    krLinear::Point firstPoint() const { return m_first; }
    krLinear::Point lastPoint() const { return m_last; }
    krLinear::Normal normal() const { return m_normal; }
    bool splineFit() const { return m_splineFit; }

private:
    LeaderData() = default;
    kr::vector<krLinear::Point> m_points;
    krLinear::Point m_first, m_last;
    krLinear::Normal m_normal;
    bool m_splineFit = false;
};

// A chain of pieces joined end to end into one spline.
class DRAWDECK_API MergedData : public IAnalyticCurveData {
public:
    // Starts without pieces, and generateSpline returns false until one has been added.
    static kr::Reference<MergedData> create();
    CurveType getCurveType() const override { return eMerged; }
    bool generateSpline(krNUX::nuxCompactSpline& out) const override;
    // Pieces are joined in the order they are added, so add them as they follow one another along
    // the chain. Either direction will do, since a piece is reversed where needed.
    void add(const kr::Reference<IAnalyticCurveData>& piece);
    int size() const { return static_cast<int>(m_pieces.size()); }
    // The index is not checked and must lie between 0 and size() - 1, unlike the getters of the
    // layer and page records, which return null outside the range.
    kr::Reference<IAnalyticCurveData> at(int i) const { return m_pieces[static_cast<size_t>(i)]; }

private:
    MergedData() = default;
    kr::vector<kr::Reference<IAnalyticCurveData>> m_pieces;
};

// How a page looks at the drawing: a projection plane with an up direction, a twist and a view
// matrix. They are stored separately and combined afresh at each generateCompositedMatrix call, so
// they may be set in any order.
class DRAWDECK_API PageViewPortInfo : public kr::ReferenceCount {
public:
    static kr::Reference<PageViewPortInfo> create();
    void setMatrix(const krLinear::AffineMatrix& m) { m_matrix = m; }
    const krLinear::AffineMatrix& getMatrix() const { return m_matrix; }
    // Point and normal are set together, but the up vector is not adjusted to the new normal. Set
    // it as well when the plane is tilted.
    void setProjectPlane(const krLinear::Point& p, const krLinear::Normal& n)
    {
        m_planePoint = p;
        m_planeNormal = n;
    }
    void getProjectPlane(krLinear::Point& p, krLinear::Normal& n) const
    {
        p = m_planePoint;
        n = m_planeNormal;
    }
    void setTwist(double t) { m_twist = t; }
    double getTwist() const { return m_twist; }
    void setUpVector(const krLinear::Vector& v) { m_up = v; }
    krLinear::Vector getUpVector() const { return m_up; }
    // Into the plane's frame, then the twist about z, then the view matrix.
    bool generateCompositedMatrix(krLinear::AffineMatrix& out) const;

private:
    PageViewPortInfo();
    krLinear::AffineMatrix m_matrix;
    krLinear::Point m_planePoint;
    krLinear::Normal m_planeNormal;
    // Crossed with the plane normal to give the frame's x axis, so it must not be parallel to the
    // normal.
    krLinear::Vector m_up;
    double m_twist = 0.0;
};

// One curve of a layer. An export record refers to a curve entity and may add an analytic shape,
// an import record has a shape and the handles of its parents. Colour, matrix and width are only
// carried along and do not affect the splines it returns.
class DRAWDECK_API CurveInfo : public IDataInfo {
public:
    // For export. The shape may be null, in which case getCurveType gives 0 and generateSpline
    // returns false.
    static kr::Reference<CurveInfo> create(epKernel::TransactedObject* native, epCommonModel::NurbsCurve* curve,
                                           IAnalyticCurveData* data);
    // For import. Without a shape the record is not valid, and a layer won't take it.
    static kr::Reference<CurveInfo> create(uint64_t handle, IAnalyticCurveData* data, const HandleList& parents);

    bool isValid() const;
    // The record goes on owning the shape. Take a reference to use it beyond the record's life.
    IAnalyticCurveData* getAnalyticCurveData() const { return m_data.get(); }
    int getCurveType() const { return m_data ? m_data->getCurveType() : 0; }
    // Builds from the analytic shape and ignores the curve entity. It returns false, with out
    // untouched, when there is no shape.
    bool generateSpline(krNUX::nuxCompactSpline& out) const { return m_data && m_data->generateSpline(out); }
    // The spline of the curve entity; false for an import record.
    bool getSpline(krNUX::nuxCompactSpline& out) const;
    // Null for an import record.
    epCommonModel::NurbsCurve* getCurve() const { return m_curve; }
    // Returns a copy, so changing it does not change the record. Empty for export records.
    HandleList getParents() const { return m_parents; }
    void setColor(float r, float g, float b, float a);
    void getColor(float& r, float& g, float& b, float& a) const;
    void setMatrix(const krLinear::AffineMatrix& m) { m_matrix = m; }
    const krLinear::AffineMatrix& getMatrix() const { return m_matrix; }
    void setWidth(double w) { m_width = w; }
    double getWidth() const { return m_width; }

private:
    CurveInfo(epKernel::TransactedObject* native, epCommonModel::NurbsCurve* curve, IAnalyticCurveData* data);
    CurveInfo(uint64_t handle, IAnalyticCurveData* data, const HandleList& parents);
    // Not reference counted here, which is why isValid and getSpline test it on each call.
    epCommonModel::NurbsCurve* m_curve = nullptr;
    kr::Reference<IAnalyticCurveData> m_data;
    // Red, green, blue and alpha, black with full alpha until set.
    float m_colour[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    krLinear::AffineMatrix m_matrix{1.0};
    HandleList m_parents;
    double m_width = 0.0;
};

// A named, ordered list of curve records with its type, visibility and lock state. The flags are
// only stored: a hidden or locked layer still accepts and returns curves.
class DRAWDECK_API LayerInfo : public IDataInfo {
public:
    enum ELayerType { eVectorLayer = 0, eVectorUnderlayLayer = 1 };

    static kr::Reference<LayerInfo> create(epKernel::TransactedObject* native, const krString::IString& name);
    static kr::Reference<LayerInfo> create(uint64_t handle, const krString::IString& name);

    // Keeps only valid curve records.
    void push(const kr::Reference<CurveInfo>& curve);
    // Takes the curve pushed last off the layer and hands it over, or null when the layer is
    // empty.
    kr::Reference<CurveInfo> pop();
    // Null outside the range. The pointer is borrowed, so a pop or reset may end the record's life
    // unless a reference is held elsewhere.
    CurveInfo* getCurveInfo(int i) const;
    int getCurveInfoNum() const { return static_cast<int>(m_curves.size()); }
    // Search by handle for import records and by native object for export records. Both go through
    // the list from the front and give null when nothing matches.
    CurveInfo* find(uint64_t handle) const;
    CurveInfo* find(const epKernel::TransactedObject* native) const;
    // Drops the curves only. Name, type and flags remain.
    void reset() { m_curves.clear(); }

    const krString::IString& getName() const { return m_name; }
    // Takes any int and stores it unchecked, ELayerType gives the values meant for it.
    void setLayerTypeInfo(int type) { m_type = type; }
    int getLayerType() const { return m_type; }
    void setVisibility(bool v) { m_visible = v; }
    bool getVisibility() const { return m_visible; }
    void setLockStatus(bool l) { m_locked = l; }
    bool getLockStatus() const { return m_locked; }

private:
    LayerInfo(epKernel::TransactedObject* native, const krString::IString& name) : IDataInfo(native), m_name(name) {}
    LayerInfo(uint64_t handle, const krString::IString& name) : IDataInfo(handle), m_name(name) {}
    kr::vector<kr::Reference<CurveInfo>> m_curves;
    krString::IString m_name;
    int m_type = eVectorLayer;
    bool m_locked = false;
    bool m_visible = true;
};

// The top of the model: a page with a canvas size, an optional viewport and its layers in order.
class DRAWDECK_API PageInfo : public IDataInfo {
public:
    static kr::Reference<PageInfo> create(epKernel::TransactedObject* native, const krString::IString& name);
    static kr::Reference<PageInfo> create(uint64_t handle, const krString::IString& name);

    const krString::IString& getName() const { return m_name; }
    void setCanvasSize(int w, int h)
    {
        m_width = w;
        m_height = h;
    }
    void getCanvasSize(int& w, int& h) const
    {
        w = m_width;
        h = m_height;
    }
    // The page shares the viewport and does not copy it, so later changes to the object show in
    // the page too.
    void setViewPort(PageViewPortInfo* v) { m_viewport = v; }
    // Null until a viewport has been set.
    PageViewPortInfo* getViewPort() const { return m_viewport.get(); }

    void push(const kr::Reference<LayerInfo>& layer);
    kr::Reference<LayerInfo> pop();
    LayerInfo* getLayerInfo(int i) const;
    int getLayerInfoNum() const { return static_cast<int>(m_layers.size()); }
    // Looks only at the page's own layers. To find a curve, go through the layers and ask each of
    // them.
    LayerInfo* find(uint64_t handle) const;
    LayerInfo* find(const epKernel::TransactedObject* native) const;
    // Drops the layers, while canvas size and viewport stay.
    void reset() { m_layers.clear(); }

private:
    PageInfo(epKernel::TransactedObject* native, const krString::IString& name) : IDataInfo(native), m_name(name) {}
    PageInfo(uint64_t handle, const krString::IString& name) : IDataInfo(handle), m_name(name) {}
    kr::vector<kr::Reference<LayerInfo>> m_layers;
    krString::IString m_name;
    kr::Reference<PageViewPortInfo> m_viewport;
    // Canvas size, 0 by 0 until setCanvasSize is called.
    int m_width = 0, m_height = 0;
};

using PageInfoList = kr::vector<kr::Reference<PageInfo>>;

// Counter-clockwise angle about reference from `from` to `to`, in [0, 2pi).
DRAWDECK_API double angleTo(const krLinear::Vector& from, const krLinear::Vector& to,
                            const krLinear::Vector& reference);
// Between the polar angle of an ellipse point (toParametric) and its
// parametric angle; radii a along the major axis, b along the minor.
DRAWDECK_API double convertAngle(double angle, double a, double b, bool toParametric);

}  // namespace epIllustration
