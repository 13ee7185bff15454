// The fair tool: a stretch [start, end) of a curve replaced by a fair run
// of points that joins the rest smoothly, optionally pulled through a grip.
// It works on a wobble-free proxy of the curve, made while it runs.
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

class DRAWDECK_API KCurveFairContext : public KCurveILContext {
public:
    // 0 start, 1 middle, 2 end.
    using EGripLocationType = int32_t;

    // The saved fields cover the stretch and the grip. The proxy, the preview and the grip
    // location have no place here, so a restore has to leave the tool to work those out again.
    class DRAWDECK_API KCurveFairContextTxnState : public KCurveILContextTxnState {
    public:
        static kr::Reference<epKernel::ITxnState> create();
        bool cache(void* object, ETxnStateType type) override;
        bool restore(void* object, ETxnStateStatus status, ETxnStateType type) override;

    private:
        // The same "not set" values as the tool's own fields, so a snapshot that was not filled
        // reads as no stretch.
        int m_start = -1, m_end = -1;
        bool m_gripMoved = false;
        krLinear::Point m_grip;
    };

    static kr::Reference<KCurveFairContext> create(epKernel::OperationContext* parent, VectorLayer* layer);
    static KCurveFairContext* getAsKCurveFairContext(epKernel::OperationContext* context);
    krString::DynamicIString getOperationName() const override;
    bool doStart() override;
    EApplyResult doApply(EApplyOption option) override;
    void doEnd(bool aborted) override;
    void setOperator(epCommonModel::KCurveOperator* op) override;

    const kr::vector<krLinear::Point2>& getPolyline() const;
    // Zero is a valid index, so "set" means not negative, and -1 stands for no point chosen.
    bool isStartPointSet() const { return m_start >= 0; }
    bool isEndPointSet() const { return m_end >= 0; }
    int getStartPoint() const { return m_start; }
    int getEndPoint() const { return m_end; }
    bool setStartPoint(int index);
    // One past the stretch's last index; below the start the two swap.
    bool setEndPoint(int index);
    bool setGripPosition(const krLinear::Point& p);
    krLinear::Point getGripPosition() const { return m_grip; }
    bool isGripPositionChanged() const { return m_gripMoved; }
    void setGripLocation(EGripLocationType location);
    EGripLocationType getGripLocation() const { return m_gripLocation; }
    bool compute(bool useGrip, const krLinear::Point& grip);
    // Hands out the live member, which clearPreview empties; a caller that needs the points for
    // longer must copy them.
    const kr::vector<krLinear::Point2>& getPreview() const { return m_preview; }
    void clearPreview() { m_preview.clear(); }
    void getFullPreview(kr::vector<krLinear::Point2>& out) const;
    void updateCurve();
    void updateCurveProxy();
    virtual bool cancelChange();
    void reset();

    krRTB::SignalVoid undoRedoSignal;
    krRTB::SignalVoid gripLocationChangedSignal;
    krRTB::SignalVoid startPointChangedSignal;
    // The argument tells whether the start and the end changed places; Relay::end passes it on as
    // swapped.
    krRTB::SignalArg<bool> endPointChangedSignal;
    krRTB::SignalVoid previewChangedSignal;

protected:
    explicit KCurveFairContext(VectorLayer* layer);
    ~KCurveFairContext() override;
    // Run by the base's snapshot after it has put the saved state back, which makes it the place
    // to rebuild what the snapshot does not hold.
    void txnModify() override;
    virtual void computePreview(bool useGrip, const krLinear::Point& grip);
    void onPreviewChanged();

private:
    int gripIndex() const;

    // The stretch is half open: with m_start 3 and m_end 7 it covers points 3 to 6, and point 7 is
    // the first one kept after it.
    int m_start = -1;
    int m_end = -1;
    krLinear::Point m_grip{0.0, 0.0, 0.0};
    kr::Reference<WobbleFreeProxy> m_proxy;
    kr::vector<krLinear::Point2> m_preview;
    bool m_gripMoved = false;
    EGripLocationType m_gripLocation = 1;
};

// The fair tool as the fair handles see it; holds the tool.
class DRAWDECK_API FairHandlesTool : public HandlesToolOf<FairTool, KCurveFairContext> {
public:
    explicit FairHandlesTool(KCurveFairContext* tool);
    ~FairHandlesTool() override;

    epCommonModel::KCurveOperator* getOperator() override { return m_tool->getOperator(); }
    const kr::vector<krLinear::Point2>& getPolyline() override { return m_tool->getPolyline(); }
    const kr::vector<krLinear::Point2>& getPreview() override { return m_tool->getPreview(); }
    int getStartPoint() override { return m_tool->getStartPoint(); }
    int getEndPoint() override { return m_tool->getEndPoint(); }
    // The tool's yes or no is dropped here, as it is for the end point, the grip and compute.
    // Handles have to learn of a change from the signals instead.
    void setStartPoint(int index) override { m_tool->setStartPoint(index); }
    void setEndPoint(int index) override { m_tool->setEndPoint(index); }
    int getGripLocation() override { return m_tool->getGripLocation(); }
    void setGripPosition(const krLinear::Point& p) override { m_tool->setGripPosition(p); }
    krLinear::Point getGripPosition() override { return m_tool->getGripPosition(); }
    bool isGripPositionChanged() override { return m_tool->isGripPositionChanged(); }
    void compute(bool useGrip, const krLinear::Point& grip) override { m_tool->compute(useGrip, grip); }
    void updateCurve() override { m_tool->updateCurve(); }
    void updateCurveProxy() override { m_tool->updateCurveProxy(); }

private:
    // Takes the tool's signals and emits the matching ones of the owner, so handles connect to
    // FairHandlesTool and not to the tool. The slots use owner without a test, so it has to be set
    // before any signal is connected.
    struct Relay : krRTB::SignalClient {
        FairHandlesTool* owner = nullptr;
        void undoRedo() { owner->undoRedoSignal.emit(); }
        void grip() { owner->gripLocationSignal.emit(); }
        void start() { owner->startPointSignal.emit(); }
        void end(bool swapped) { owner->endPointSignal.emit(swapped); }
        void preview() { owner->previewSignal.emit(); }
    };
    // Held by value, so the receiver lives exactly as long as the object its owner pointer names.
    Relay m_relay;
};

}  // namespace epIllustration
