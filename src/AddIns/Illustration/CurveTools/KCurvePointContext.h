// The point tool of vector layers: the designer places points one by one
// and the tool builds a free curve, a polyline, a circle, an ellipse or a
// rectangle from them, rebuilding its curves after every change; each
// curve it makes is a KCurve with a stroke of the current brush.
#pragma once

#include <memory>

#include "AddIns/Illustration/CurveTools/CurveToolBrush.h"
#include "AddIns/Illustration/CurveTools/KCurveILContext.h"
#include "Base/Linear/Point.h"
#include "Base/Utility/Signal.h"
#include "Base/Utility/Vector.h"
#include "drawdeck_export.h"

namespace epCommonModel {
class NurbsCurve;
}

namespace epIllustration {

class KCurvePointContext;

// What the definition points of one shape mean and how they change.
class DRAWDECK_API KCurveShapeContextImpl {
public:
    explicit KCurveShapeContextImpl(KCurvePointContext* tool) : m_tool(tool) {}
    KCurveShapeContextImpl(const KCurveShapeContextImpl&) = default;
    KCurveShapeContextImpl& operator=(const KCurveShapeContextImpl&) = default;
    virtual ~KCurveShapeContextImpl();

protected:
    KCurvePointContext* m_tool;
};

// Points are pins of one curve through them, in order.
class DRAWDECK_API KCurveFreeCurveContextImpl : public KCurveShapeContextImpl {
public:
    using KCurveShapeContextImpl::KCurveShapeContextImpl;
    const kr::vector<krLinear::Point2>& getPinPoints() const;
    bool addPoint(const krLinear::Point2& point);
    // Index 0 to the number of points; others are refused.
    bool insertPoint(const krLinear::Point2& point, int index);
    bool removeIndexedPoint(int index);
    void modifyPinPoint(int index, const krLinear::Point2& point);
};

// Points are the vertices of one straight curve per segment.
class DRAWDECK_API KCurvePolylineContextImpl : public KCurveShapeContextImpl {
public:
    using KCurveShapeContextImpl::KCurveShapeContextImpl;
    const kr::vector<krLinear::Point2>& getPinPoints() const;
    bool addPoint(const krLinear::Point2& point);
    bool removeIndexedPoint(int index);
    void modifyPinPoint(int index, const krLinear::Point2& point);
};

// Point 0 the centre, point 1 on the circle.
class DRAWDECK_API KCurveCircleContextImpl : public KCurveShapeContextImpl {
public:
    using KCurveShapeContextImpl::KCurveShapeContextImpl;
    krLinear::Point2 getCenter() const;
    bool isCenterSet() const;
    krLinear::Point2 getRadiusPoint() const;
    bool isRadiusSet() const;
    // The first point, or a move of the whole shape.
    bool setCenter(const krLinear::Point2& point);
    virtual bool setRadiusPoint(const krLinear::Point2& point);
};

// Point 2 ends the second axis, kept perpendicular to the first.
class DRAWDECK_API KCurveEllipseContextImpl : public KCurveCircleContextImpl {
public:
    using KCurveCircleContextImpl::KCurveCircleContextImpl;
    krLinear::Point2 get2ndRadiusPoint() const;
    bool is2ndRadiusPointSet() const;
    // The first axis turned a quarter turn and halved.
    krLinear::Point2 getDefault2ndRadiusPoint() const;
    bool setRadiusPoint(const krLinear::Point2& point) override;
    bool set2ndRadiusPoint(const krLinear::Point2& point);
};

// Points 0 and 1 are opposite corners.
class DRAWDECK_API KCurveRectangleContextImpl : public KCurveShapeContextImpl {
public:
    using KCurveShapeContextImpl::KCurveShapeContextImpl;
    krLinear::Point2 getCorner1() const;
    bool isCorner1Set() const;
    krLinear::Point2 getCorner2() const;
    bool isCorner2Set() const;
    bool setCorner1(const krLinear::Point2& point);
    bool setCorner2(const krLinear::Point2& point);
};

class DRAWDECK_API KCurvePointContext : public KCurveILContext, public CurveToolBrush {
public:
    enum ShapeType : int { eFreeCurve = 0, ePolyline = 1, eCircle = 2, eEllipse = 3, eRectangle = 4 };

    // The curve tool base's snapshot with the points, the rasterize flag and
    // the extra curves.
    class DRAWDECK_API KCurvePointContextTxnState : public KCurveILContextTxnState {
    public:
        static kr::Reference<epKernel::ITxnState> create();
        bool cache(void* object, ETxnStateType type) override;
        bool restore(void* object, ETxnStateStatus status, ETxnStateType type) override;

    private:
        kr::vector<krLinear::Point2> m_points;
        bool m_rasterize = true;
        kr::vector<epCommonModel::KCurveOperator*> m_extra;
    };

    static kr::Reference<KCurvePointContext> create(epKernel::OperationContext* parent, VectorLayer* layer);
    static KCurvePointContext* getAsKCurvePointContext(epKernel::OperationContext* context);
    krString::DynamicIString getOperationName() const override;

    bool doStart() override;
    EApplyResult doApply(EApplyOption option) override;
    void doEnd(bool aborted) override;

    // ---- shapes ----
    void setShapeType(int type);
    ShapeType getShapeType() const { return m_shapeType; }
    KCurveFreeCurveContextImpl* getFreeCurveImpl() const;
    KCurvePolylineContextImpl* getPolylineImpl() const;
    // The circle's and the ellipse's.
    KCurveCircleContextImpl* getCircleImpl() const;
    KCurveEllipseContextImpl* getEllipseImpl() const;
    KCurveRectangleContextImpl* getRectangleImpl() const;
    const kr::vector<krLinear::Point2>& getDefinitionPoints() const { return m_points; }

    // ---- curves ----
    const epCommonModel::NurbsCurve* getActiveCurve() const;
    void getExtraCurves(kr::vector<const epCommonModel::NurbsCurve*>& out) const;
    const kr::vector<epCommonModel::KCurveOperator*>& getExtraOperators() const { return m_extra; }
    VectorStroke* getActiveVectorStroke() const;
    // Deletes every curve the tool built; false without points.
    bool deleteActiveEntity();
    void reset();

    // ---- appearance ----
    void setEnableRasterize(bool on);
    bool getEnableRasterize() const;
    void setGuideCurveRendering(bool on) { m_guideCurveRendering = on; }
    bool isGuideCurveRendering() const { return m_guideCurveRendering; }

    krRTB::SignalVoid undoRedoSignal;
    krRTB::SignalVoid pinNumChangedSignal;

protected:
    explicit KCurvePointContext(VectorLayer* layer);
    ~KCurvePointContext() override;
    KCurveShapeContextImpl* reCreateImpl();
    VectorStroke* brushTargetStroke() const override { return getActiveVectorStroke(); }
    VectorLayer* brushTargetLayer() const override { return getVectorLayer(); }

private:
    friend class KCurveFreeCurveContextImpl;
    friend class KCurvePolylineContextImpl;
    friend class KCurveCircleContextImpl;
    friend class KCurveEllipseContextImpl;
    friend class KCurveRectangleContextImpl;

    bool createOrUpdateCurve();
    bool createOrUpdateFreeCurve();
    bool createOrUpdatePolyline();
    bool createOrUpdateCircle();
    bool createOrUpdateEllipse();
    bool createOrUpdateRectangle();
    bool createOrUpdateClosed(const kr::vector<krLinear::Point2>& points, const void* spline);
    epCommonModel::KCurveOperator* createCurve(const kr::vector<krLinear::Point2>& points, const krLinear::Point2& pin0,
                                               const krLinear::Point2& pin1);
    // Piece `index` of a shape of straight pieces: the operator updated, or
    // a new one made current (index 0) or added to the extra list.
    epCommonModel::KCurveOperator* updateOrAddPiece(int index, epCommonModel::KCurveOperator* op,
                                                    const kr::vector<krLinear::Point2>& points);
    bool setupVectorStroke(epCommonModel::KCurveOperator* op);
    void markStroke(epCommonModel::KCurveOperator* op);
    void evaluateOperator(epCommonModel::KCurveOperator* op);
    void deleteCurves(const kr::vector<epCommonModel::KCurveOperator*>& ops);
    void deleteActiveKCurve();
    // Point `index` appended when the list has that many, else replaced.
    bool setPointAt(int index, const krLinear::Point2& point);
    // The editors' one way to change the points: record, change, rebuild.
    bool edit(const kr::vector<krLinear::Point2>& points, bool countChanged);

    kr::vector<krLinear::Point2> m_points;
    bool m_rasterize = true;
    bool m_guideCurveRendering = false;
    ShapeType m_shapeType = eFreeCurve;
    kr::vector<epCommonModel::KCurveOperator*> m_extra;
    std::unique_ptr<KCurveShapeContextImpl> m_impl;
};

}  // namespace epIllustration
