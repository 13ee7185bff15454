// The straighten tool: a stretch [start, end) of a curve becomes a straight
// run of evenly spaced points (or a fair run through a moved grip), blended
// into the rest of the curve by a fillet within a circle at each end. It
// works on a wobble-free proxy of the curve, made while it runs.
#pragma once

#include "AddIns/Illustration/CurveTools/CurveEditToolSupport.h"
#include "AddIns/Illustration/CurveTools/KCurveILContext.h"
#include "AddIns/Illustration/SelectionManipulators/CurveEditTools.h"
#include "Base/Linear/Point.h"
#include "Base/Utility/Signal.h"
#include "Base/Utility/Vector.h"
#include "drawdeck_export.h"

namespace epIllustration {

class WobbleFreeProxy;

class DRAWDECK_API KCurveStraightenContext : public KCurveILContext {
public:
    // 0 start, 1 middle, 2 end.
    using EGripLocationType = int32_t;

    class DRAWDECK_API KCurveStraightenContextTxnState : public KCurveILContextTxnState {
    public:
        static kr::Reference<epKernel::ITxnState> create();
        bool cache(void* object, ETxnStateType type) override;
        bool restore(void* object, ETxnStateStatus status, ETxnStateType type) override;

    private:
        int m_start = -1, m_end = -1, m_headTrim = 0, m_tailTrim = 0;
        bool m_gripMoved = false;
        double m_beginRadius = 30.0, m_endRadius = 30.0;
        krLinear::Point m_grip;
    };

    static kr::Reference<KCurveStraightenContext> create(epKernel::OperationContext* parent, VectorLayer* layer);
    static KCurveStraightenContext* getAsKCurveStraightenContext(epKernel::OperationContext* context);
    krString::DynamicIString getOperationName() const override;
    bool doStart() override;
    EApplyResult doApply(EApplyOption option) override;
    void doEnd(bool aborted) override;
    void setOperator(epCommonModel::KCurveOperator* op) override;

    const kr::vector<krLinear::Point2>& getPolyline() const;
    bool isStartPointSet() const { return m_start >= 0; }
    bool isEndPointSet() const { return m_end >= 0; }
    int getStartPoint() const { return m_start; }
    int getEndPoint() const { return m_end; }
    bool setStartPoint(int index);
    // The stretch's last index; below the start the two swap.
    bool setEndPoint(int index);
    void setGripPosition(const krLinear::Point& p);
    krLinear::Point getGripPosition() const { return m_grip; }
    bool isGripPositionChanged() const { return m_gripMoved; }
    void setGripLocation(EGripLocationType location);
    EGripLocationType getGripLocation() const { return m_gripLocation; }
    void setBeginRadius(double r);
    void setEndRadius(double r);
    double getBeginRadius() const { return m_beginRadius; }
    double getEndRadius() const { return m_endRadius; }
    int getHeaderNumTrimPnts() const { return m_headTrim; }
    int getTailNumTrimPnts() const { return m_tailTrim; }
    krLinear::Point2 getStartCircleCenter() const;
    krLinear::Point2 getEndCircleCenter() const;
    bool isValidRadius(int index, double radius, int count) const;
    bool isCurveChanged() const;
    bool compute();
    const kr::vector<krLinear::Point2>& getPreview() const { return m_preview; }
    const kr::vector<krLinear::Point2>& getStartFillet() const { return m_startFillet; }
    const kr::vector<krLinear::Point2>& getEndFillet() const { return m_endFillet; }
    void getFullPreview(kr::vector<krLinear::Point2>& out) const;
    // The curve as it will be: head, start fillet, run, end fillet, tail.
    void assembleCurve(kr::vector<krLinear::Point2>& out) const;
    void updateCurve();
    virtual bool cancelChange();
    void reset();

    // -2 for no points; -1 when the path never crosses the circle; else
    // the first point outside (a path starting inside) or the last point
    // outside before entering (a path starting outside).
    static int boundaryIndex(const kr::vector<krLinear::Point2>& points, const krLinear::Point2& centre,
                             double radius);

    krRTB::SignalVoid undoRedoSignal;
    krRTB::SignalVoid previewChangedSignal;
    krRTB::SignalVoid startPointChangedSignal;
    krRTB::SignalArg<bool> endPointChangedSignal;
    krRTB::SignalVoid gripLocationChangedSignal;

protected:
    explicit KCurveStraightenContext(VectorLayer* layer);
    ~KCurveStraightenContext() override;
    void txnModify() override;
    virtual void computePreview(kr::vector<krLinear::Point2>& out) const;
    virtual void onPreviewChanged();

private:
    bool isInputValid() const;
    int gripIndex() const;
    double meanSpacing() const;
    bool computeFillet(const kr::vector<krLinear::Point2>& first, const kr::vector<krLinear::Point2>& second,
                       const krLinear::Point2& centre, double radius, kr::vector<krLinear::Point2>& fillet,
                       int& keepCount, int& secondIndex) const;

    int m_start = -1;
    int m_end = -1;
    kr::vector<krLinear::Point2> m_preview;
    kr::Reference<WobbleFreeProxy> m_proxy;
    krLinear::Point m_grip{0.0, 0.0, 0.0};
    bool m_gripMoved = false;
    EGripLocationType m_gripLocation = 1;
    double m_beginRadius = 30.0;
    double m_endRadius = 30.0;
    kr::vector<krLinear::Point2> m_startFillet;
    kr::vector<krLinear::Point2> m_endFillet;
    int m_previewHeadSkip = 0;
    int m_previewTailSkip = 0;
    int m_headTrim = 0;
    int m_tailTrim = 0;
};

// The straighten tool as the straighten handles see it; holds the tool.
class DRAWDECK_API StraightenHandlesTool : public HandlesToolOf<StraightenTool, KCurveStraightenContext> {
public:
    explicit StraightenHandlesTool(KCurveStraightenContext* tool);
    ~StraightenHandlesTool() override;

    const kr::vector<krLinear::Point2>& getPolyline() override { return m_tool->getPolyline(); }
    const kr::vector<krLinear::Point2>& getPreview() override { return m_tool->getPreview(); }
    int getStartPoint() override { return m_tool->getStartPoint(); }
    int getEndPoint() override { return m_tool->getEndPoint(); }
    bool setStartPoint(int index) override { return m_tool->setStartPoint(index); }
    bool setEndPoint(int index) override { return m_tool->setEndPoint(index); }
    int getGripLocation() override { return m_tool->getGripLocation(); }
    void setGripPosition(const krLinear::Point& p) override { m_tool->setGripPosition(p); }
    krLinear::Point getGripPosition() override { return m_tool->getGripPosition(); }
    bool isGripPositionChanged() override { return m_tool->isGripPositionChanged(); }
    double getBeginRadius() override { return m_tool->getBeginRadius(); }
    double getEndRadius() override { return m_tool->getEndRadius(); }
    void setBeginRadius(double r) override { m_tool->setBeginRadius(r); }
    void setEndRadius(double r) override { m_tool->setEndRadius(r); }
    krLinear::Point2 getStartCircleCenter() override { return m_tool->getStartCircleCenter(); }
    krLinear::Point2 getEndCircleCenter() override { return m_tool->getEndCircleCenter(); }
    bool isValidRadius(int index, double r, int minimum) override { return m_tool->isValidRadius(index, r, minimum); }
    void compute() override { m_tool->compute(); }
    int getHeaderNumTrimPnts() override { return m_tool->getHeaderNumTrimPnts(); }
    int getTailNumTrimPnts() override { return m_tool->getTailNumTrimPnts(); }
    void updateCurve() override { m_tool->updateCurve(); }

private:
    struct Relay : krRTB::SignalClient {
        StraightenHandlesTool* owner = nullptr;
        void undoRedo() { owner->undoRedoSignal.emit(); }
        void grip() { owner->gripLocationSignal.emit(); }
        void start() { owner->startPointSignal.emit(); }
        void end(bool swapped) { owner->endPointSignal.emit(swapped); }
        void preview() { owner->previewSignal.emit(); }
    };
    Relay m_relay;
};

}  // namespace epIllustration
