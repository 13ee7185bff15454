// The curve tools that rework one stretch (the work zone) of an existing
// curve while the rest stays: the zone tool base keeps the curve as it was,
// the zone's new points and the merged polyline it hands to the curve; the
// reshape tool bends the zone smoothly through a dragged grip.
#pragma once

#include <map>

#include "AddIns/Illustration/CurveTools/KCurveILContext.h"
#include "AddIns/Illustration/SelectionManipulators/CurveEditTools.h"
#include "Base/Linear/Point.h"
#include "Base/Utility/Signal.h"
#include "Base/Utility/Vector.h"
#include "NurbsKernel/Classes/nuxCompactSpline.h"
#include "drawdeck_export.h"

namespace epCommonModel {
// Only a kr::Reference member names this class here, and the constructor and destructor of the
// holder are defined out of line, so the header does without the full type. Code that reaches into
// the curve has to include its header.
class NurbsCurve;
}

namespace epIllustration {

// Abstract: a concrete tool supplies computePreview(), while this class owns the zone bounds, the
// old curve and the two button positions. A new zone tool must fill the preview and may also
// override the hooks below.
class DRAWDECK_API KCurveZoneContext : public KCurveILContext {
public:
    // A snapshot for undo and redo with its own copies of the buttons, the zone bounds and both
    // point lists. State added to the tool that must survive undo needs a field here and handling
    // in both cache() and restore(). The spline and the working curve have no field here.
    class DRAWDECK_API KCurveZoneContextTxnState : public KCurveILContextTxnState {
    public:
        static kr::Reference<epKernel::ITxnState> create();
        bool cache(void* object, ETxnStateType type) override;
        bool restore(void* object, ETxnStateStatus status, ETxnStateType type) override;

    private:
        krLinear::Point m_startButton, m_endButton;
        int m_zoneStart = 0, m_zoneEnd = 0;
        kr::vector<krLinear::Point2> m_preview, m_oldCurve;
    };

    static KCurveZoneContext* getAsKCurveZoneContext(epKernel::OperationContext* context);
    krString::DynamicIString getOperationName() const override;
    bool doStart() override;
    EApplyResult doApply(EApplyOption option) override;
    void doEnd(bool aborted) override;
    void setOperator(epCommonModel::KCurveOperator* op) override;

    // Trusts nothing: the range is clamped to the curve's vertices.
    virtual void setInitWorkZone(int start, int end);
    // The zone is half open, so this asks for at least two vertices: start 4 and end 5 fail, start
    // 4 and end 6 pass. A tool whose zone was never set has 0 and 0 and fails too.
    virtual bool isValidWorkZone() const { return m_zoneStart + 1 < m_zoneEnd; }
    // Moves the start (0) or end (1) boundary to a vertex; false, changing
    // nothing, when the zone would keep fewer than 7 vertices.
    virtual bool suggestWorkZoneBoundary(int index, int which);
    virtual bool cancelChange();
    // Hands out the bounds as they stand, valid or not; callers that index the curve with them
    // should ask isValidWorkZone() first. The end is one past the zone's last vertex.
    void getWorkZone(int& start, int& end) const
    {
        start = m_zoneStart;
        end = m_zoneEnd;
    }
    bool compute();
    // A reference to the live member, not a copy: what the next computation writes shows through
    // it. Copy the points to keep a state for comparison.
    const kr::vector<krLinear::Point2>& getPreview() const { return m_preview; }
    const kr::vector<krLinear::Point2>& getOldCurve() const { return m_oldCurve; }
    void setStartButtonPosition(const krLinear::Point& p);
    void setEndButtonPosition(const krLinear::Point& p);
    krLinear::Point getStartButtonPosition() const { return m_startButton; }
    krLinear::Point getEndButtonPosition() const { return m_endButton; }
    bool isCurveChanged() const;
    void bakeChanges();
    // The whole curve with the zone replaced by the preview.
    void getFullPreview(kr::vector<krLinear::Point2>& out) const;

    // These three signals carry no arguments, so a listener reads the new state back through the
    // getters. They are public so that objects outside the class, such as the relay of the handles
    // tool, can connect.
    krRTB::SignalVoid undoRedoSignal;
    krRTB::SignalVoid previewChangedSignal;
    krRTB::SignalVoid workZoneModifiedSignal;

protected:
    explicit KCurveZoneContext(VectorLayer* layer);
    ~KCurveZoneContext() override;
    void txnModify() override;
    // Empty by default. The reshape tool overrides it to drop its grip, because a grip index
    // chosen for one zone means nothing in another.
    virtual void onInitWorkZoneToBeSet() {}
    // Const, so an implementation delivers its result through the argument alone and leaves the
    // zone and the stored preview as they are.
    virtual void computePreview(kr::vector<krLinear::Point2>& preview) const = 0;
    virtual void updateCurve();
    virtual void onPreviewChanged();

    // Shared with derived tools, which need the bounds to place their points. Both start at 0,
    // which isValidWorkZone() refuses, so a fresh tool has no usable zone.
    int m_zoneStart = 0;
    int m_zoneEnd = 0;

private:
    void rebuildOldCurve(int count);

    krLinear::Point m_startButton{0.0, 0.0, 0.0};
    krLinear::Point m_endButton{0.0, 0.0, 0.0};
    kr::vector<krLinear::Point2> m_preview;
    kr::vector<krLinear::Point2> m_oldCurve;
    krNUX::nuxCompactSpline m_oldSpline;
    kr::Reference<epCommonModel::NurbsCurve> m_working;
};

class DRAWDECK_API KCurveReshapeContext : public KCurveZoneContext {
public:
    // Extends the zone's snapshot with the grip, so one state object covers both levels. The
    // overrides have to deal with the inherited fields as well as the two added here.
    class DRAWDECK_API KCurveReshapeContextTxnState : public KCurveZoneContextTxnState {
    public:
        static kr::Reference<epKernel::ITxnState> create();
        bool cache(void* object, ETxnStateType type) override;
        bool restore(void* object, ETxnStateStatus status, ETxnStateType type) override;

    private:
        // -1 stands for no grip, the same value the tool itself starts with.
        int m_grip = -1;
        krLinear::Point m_gripPosition;
    };

    static kr::Reference<KCurveReshapeContext> create(epKernel::OperationContext* parent, VectorLayer* layer);
    static KCurveReshapeContext* getAsKCurveReshapeContext(epKernel::OperationContext* context);
    krString::DynamicIString getOperationName() const override;
    EApplyResult doApply(EApplyOption option) override;

    void setGripIndex(int index);
    int getGripIndex() const { return m_grip; }
    void setGripPosition(const krLinear::Point& p);
    krLinear::Point getGripPosition() const { return m_gripPosition; }
    void updateGripPosition();
    // Measured from the grip: at least 7 vertices stay on each side.
    bool suggestWorkZoneBoundary(int index, int which) override;
    bool cancelChange() override;

    // The displacements the zone passes through for a grip at g of a zone
    // [s, e) of m points moved by d, by vertex index.
    static std::map<int, krLinear::Vector2> deformAnchors(int m, int s, int e, int g, const krLinear::Vector2& d);

    // (grip position, check-mark position beside it)
    krRTB::Signal2Args<const krLinear::Point&, const krLinear::Point&> gripPlacedSignal;

protected:
    // Protected, so outside code obtains the tool through create(), which returns it already held
    // by a reference.
    explicit KCurveReshapeContext(VectorLayer* layer);
    ~KCurveReshapeContext() override;
    // Uses the setter instead of writing the field, so whatever setGripIndex() does besides
    // storing the index happens here as well.
    void onInitWorkZoneToBeSet() override { setGripIndex(-1); }
    void computePreview(kr::vector<krLinear::Point2>& preview) const override;
    // The anchors come by value, so the function may sort or extend its own list without touching
    // the caller's. The outcome goes to a separate list, and the input points stay unchanged.
    bool workZoneDeform(const kr::vector<krLinear::Point2>& points, kr::vector<int> anchors,
                        kr::vector<krLinear::Point2>& result) const;

private:
    int m_grip = -1;
    krLinear::Point m_gripPosition{0.0, 0.0, 0.0};
};

// The reshape tool as the zone and reshape handles see it; holds the tool.
class DRAWDECK_API ReshapeHandlesTool : public ReshapeTool {
public:
    // Needs a non-null tool: the forwards below dereference it without a check.
    explicit ReshapeHandlesTool(KCurveReshapeContext* tool);
    ~ReshapeHandlesTool() override;

    // A borrowed pointer; a caller that keeps it beyond the life of this adapter needs a reference
    // of its own.
    KCurveReshapeContext* tool() const { return m_tool.get(); }
    epKernel::OperationContext* getOperation() override { return m_tool.get(); }
    epKernel::OccurrenceRoot* getOccurrenceRoot() override { return m_tool->getOccurrenceRoot(); }
    epKernel::OperationContext::EApplyResult apply(const char* name) override;
    bool endTool() override;
    bool startTool(epKernel::OccurrenceRoot* root) override;
    void setHasEffectiveOperation(bool value, bool propagate) override
    {
        m_tool->setHasEffectiveOperation(value, propagate);
    }

    void transact() override { m_tool->transact(1); }
    epCommonModel::KCurveOperator* getOperator() override { return m_tool->getOperator(); }
    void getWorkZone(int& begin, int& end) override { m_tool->getWorkZone(begin, end); }
    const kr::vector<krLinear::Point2>& getOldCurve() override { return m_tool->getOldCurve(); }
    const kr::vector<krLinear::Point2>& getPreview() override { return m_tool->getPreview(); }
    bool compute() override { return m_tool->compute(); }
    void setInitWorkZone(int begin, int end) override { m_tool->setInitWorkZone(begin, end); }
    bool suggestWorkZoneBoundary(int index, bool isEnd) override
    {
        // The handles name the boundary with a flag, the tool with a number: true becomes 1 for
        // the end, false becomes 0 for the start.
        return m_tool->suggestWorkZoneBoundary(index, isEnd ? 1 : 0);
    }
    bool cancelChange() override { return m_tool->cancelChange(); }
    void bakeChanges() override;
    void setStartButtonPosition(const krLinear::Point& p) override { m_tool->setStartButtonPosition(p); }
    void setEndButtonPosition(const krLinear::Point& p) override { m_tool->setEndButtonPosition(p); }
    krLinear::Point getStartButtonPosition() override { return m_tool->getStartButtonPosition(); }
    krLinear::Point getEndButtonPosition() override { return m_tool->getEndButtonPosition(); }

    int getGripIndex() override { return m_tool->getGripIndex(); }
    void setGripIndex(int index) override { m_tool->setGripIndex(index); }
    krLinear::Point getGripPosition() override { return m_tool->getGripPosition(); }
    void setGripPosition(const krLinear::Point& p) override { m_tool->setGripPosition(p); }
    void updateGripPosition() override { m_tool->updateGripPosition(); }

private:
    // Receives the tool's signals and emits the matching ones of the adapter, so handles listen to
    // the adapter alone. The owner must be set before a signal can arrive, since the slots use it
    // unchecked.
    struct Relay : krRTB::SignalClient {
        ReshapeHandlesTool* owner = nullptr;
        void undoRedo() { owner->undoRedoSignal.emit(); }
        void preview() { owner->previewSignal.emit(); }
        void workZone() { owner->workZoneSignal.emit(); }
        void grip(const krLinear::Point& p, const krLinear::Point& mark) { owner->gripMovedSignal.emit(p, mark); }
    };
    kr::Reference<KCurveReshapeContext> m_tool;
    // Declared after the tool reference and therefore destroyed before it.
    Relay m_relay;
};

}  // namespace epIllustration
