// The combine tool: joins a start curve, from a picked vertex, to an end
// curve at a picked vertex through a fitted connection, or closes a curve
// onto itself. While it runs the start curve shows the joined result and
// the end curve is hidden; committing keeps the join, aborting puts both
// curves back.
#pragma once

#include <optional>

#include "AddIns/Illustration/CurveTools/CurveEditToolSupport.h"
#include "AddIns/Illustration/CurveTools/KCurveILContext.h"
#include "AddIns/Illustration/SelectionManipulators/CurveEditTools.h"
#include "Base/Linear/Point.h"
#include "Base/Utility/Signal.h"
#include "Base/Utility/Vector.h"
#include "NurbsKernel/Classes/nuxCompactSpline.h"
#include "drawdeck_export.h"

namespace epIllustration {

class WobbleFreeProxy;

// The picks, flips and grip live in plain members that the nested transaction record mirrors,
// while the proxies, splines, crossings and preview are working data with no counterpart among the
// record's fields. The constructor is protected, so objects come from create() or from a derived
// class.
class DRAWDECK_API KCurveCombineContext : public KCurveILContext {
public:
    // Each field here has a member of the same name in the tool. A new member that must follow
    // undo and redo needs a field here too, handled in both cache() and restore(); otherwise the
    // picks would go back while it stayed at its newer value.
    class DRAWDECK_API KCurveCombineContextTxnState : public KCurveILContextTxnState {
    public:
        static kr::Reference<epKernel::ITxnState> create();
        bool cache(void* object, ETxnStateType type) override;
        bool restore(void* object, ETxnStateStatus status, ETxnStateType type) override;

    private:
        int m_startIndex = 0, m_endIndex = 0;
        // Plain pointers, unlike the tool's kr::Reference proxies, so the record does not by
        // itself keep either curve alive.
        epCommonModel::KCurveOperator* m_startCurve = nullptr;
        epCommonModel::KCurveOperator* m_endCurve = nullptr;
        krLinear::Point m_grip;
        // The moved flag is stored beside the grip because the position alone is ambiguous: the
        // tool's grip starts at the origin, and a real grip could also be placed there.
        bool m_gripMoved = false, m_startFlipped = false, m_endFlipped = false;
    };

    // Keep the returned reference for as long as the tool is needed. The destructor is protected,
    // so outside code cannot delete the tool directly.
    static kr::Reference<KCurveCombineContext> create(epKernel::OperationContext* parent, VectorLayer* layer);
    static KCurveCombineContext* getAsKCurveCombineContext(epKernel::OperationContext* context);
    krString::DynamicIString getOperationName() const override;
    bool doStart() override;
    EApplyResult doApply(EApplyOption option) override;
    void doEnd(bool aborted) override;

    bool setStartPoint(const krLinear::Point2& p, epCommonModel::KCurveOperator* curve);
    bool setPreviewPnt(const krLinear::Point2& p);
    bool setPreviewCurvePnt(const krLinear::Point2& p, epCommonModel::KCurveOperator* curve);
    // False, changing nothing, for the start vertex itself on the start
    // curve, and for the start curve once another end was picked.
    bool setEndPoint(const krLinear::Point2& p, epCommonModel::KCurveOperator* curve);
    // Ask this rather than testing getStartIndex() against 0, because 0 is the index's initial
    // value and also the number of a curve's first vertex.
    bool isStartPointSet() const;
    bool isEndPointSet() const;
    void setStartIndex(int index);
    void setEndIndex(int index);
    void setStartDirFlipped(bool on);
    void setEndDirFlipped(bool on);
    void setGripPosition(const krLinear::Point& p);
    // Both flags are references, so the caller must supply two variables and treat their values
    // after the call as possibly changed.
    void updateCurveProxy(bool& startForward, bool& endForward, bool useGrip);
    // Empties the point list and nothing else: the preview index and preview point keep their
    // values and no signal is sent, so a display that has to follow must be refreshed by the
    // caller.
    void clearPreview() { m_preview.clear(); }

    int getStartIndex() const { return m_startIndex; }
    int getEndIndex() const { return m_endIndex; }
    bool isStartDirFlipped() const { return m_startFlipped; }
    bool isEndDirFlipped() const { return m_endFlipped; }
    krLinear::Point getGripPosition() const { return m_grip; }
    bool isGripPositionChanged() const { return m_gripMoved; }
    int getPreviewIndex() const { return m_previewIndex; }
    epCommonModel::KCurveOperator* getStartCurve() const { return m_startCurve; }
    epCommonModel::KCurveOperator* getEndCurve() const { return m_endCurve; }
    epCommonModel::KCurveOperator* getStartProxyCurve() const;
    epCommonModel::KCurveOperator* getEndProxyCurve() const;
    const kr::vector<krLinear::Point2>& getStartPolyline() const;
    const kr::vector<krLinear::Point2>& getEndPolyline() const;
    // A reference to the live list, not a snapshot. Its contents change, and iterators into it
    // become invalid, when clearPreview() runs, so copy the list to keep it.
    const kr::vector<krLinear::Point2>& getPreview() const { return m_preview; }

    // The geometry of the connection.
    static bool isForwardDir(const krLinear::Vector2& direction, int index, const kr::vector<krLinear::Point2>& points);
    // Gives three answers at once: one point as the return value, a second in other, and the way
    // along the polyline in forward. Being static, this and the other geometry helpers have no
    // tool object to take picks from; everything they need must be passed in.
    static krLinear::Point2 getClosestDirPnt(const krLinear::Vector2& direction, int index,
                                             const kr::vector<krLinear::Point2>& points, krLinear::Point2& other,
                                             bool& forward);
    static krLinear::Point2 getNeighborPnt(const kr::vector<krLinear::Point2>& points, int index, bool forward);
    // Returns its own list by value, so the result stays valid when points is changed later.
    static kr::vector<krLinear::Point2> getNeighbors(const kr::vector<krLinear::Point2>& points, int index,
                                                     bool forward);
    // Passing std::nullopt says that no direction is known at that end, which is different from
    // passing a zero vector. The end points themselves are required.
    static double estimateArcLength(const krLinear::Point2& p0, std::optional<krLinear::Vector2> d0,
                                    const krLinear::Point2& p1, std::optional<krLinear::Vector2> d1);
    // Takes the same optional directions as the single estimate, but splits the path at middle and
    // hands back one length for each side through length0 and length1.
    static void estimateArcLengths(const krLinear::Point2& p0, std::optional<krLinear::Vector2> d0,
                                   const krLinear::Point2& p1, std::optional<krLinear::Vector2> d1,
                                   const krLinear::Point2& middle, double& length0, double& length1);
    // Works on both counts in place, so copy them first if the values from before the call are
    // still needed.
    static void regularizeNumSegs(int& k0, int& k1);

    krRTB::SignalVoid undoRedoSignal;
    krRTB::SignalVoid previewChangedSignal;
    krRTB::SignalVoid startPointModifiedSignal;
    krRTB::SignalVoid endPointModifiedSignal;

protected:
    explicit KCurveCombineContext(VectorLayer* layer);
    ~KCurveCombineContext() override;
    void txnModify() override;
    // Virtual and protected, so a derived tool can replace the joining step while outside callers
    // go on using the same public calls.
    virtual bool combine();

private:
    bool hasPreviewNeighbor() const;
    void setStrokeVisible(WobbleFreeProxy* proxy, bool visible);
    void setCurvesSegmented(epCommonModel::KCurveOperator* op, bool on);
    bool updateCurves(const kr::vector<krLinear::Point2>& points, bool startForward, bool endForward);
    void reset();
    void computeIntersections(epCommonModel::KCurveOperator* other);
    void calDirFlags(const WobbleFreeProxy* other, int otherIndex, bool& startForward, bool& otherForward) const;
    // Const, like the two functions after it: they fill the caller's lists and flags and cannot
    // assign the tool's ordinary members, so keeping a result, for instance in m_preview, is up to
    // the caller.
    void computePreview(kr::vector<krLinear::Point2>& out) const;
    void computeFillCurve(kr::vector<krLinear::Point2>& out, bool useGrip, bool& startForward, bool& endForward) const;
    void computeFullCurve(kr::vector<krLinear::Point2>& joined, kr::vector<krLinear::Point2>& piece, bool useGrip,
                          bool& startForward, bool& endForward) const;

    int m_startIndex = 0;
    bool m_startFlipped = false;
    kr::Reference<WobbleFreeProxy> m_startProxy;
    epCommonModel::KCurveOperator* m_startCurve = nullptr;
    int m_endIndex = 0;
    bool m_endFlipped = false;
    kr::Reference<WobbleFreeProxy> m_endProxy;
    epCommonModel::KCurveOperator* m_endCurve = nullptr;
    // The splines, crossings and parameters are not among the transaction record's fields. An undo
    // that changes the picks therefore does not by itself bring back values that match them.
    krNUX::nuxCompactSpline m_startSpline;
    krNUX::nuxCompactSpline m_otherSpline;
    kr::vector<krLinear::Point> m_crossings;
    kr::vector<double> m_startParams;
    kr::vector<double> m_otherParams;
    bool m_gripMoved = false;
    kr::vector<krLinear::Point2> m_preview;
    krLinear::Point m_grip{0.0, 0.0, 0.0};
    // Begins at -1, which lies outside the range of vertex numbers, whereas the start and end
    // indices begin at 0.
    int m_previewIndex = -1;
    kr::Reference<WobbleFreeProxy> m_neighbourProxy;
    krLinear::Point2 m_previewPoint{0.0, 0.0};
    // The layer whose refit-similarity check this tool holds off.
    VectorLayer* m_flagLayer = nullptr;
};

// The combine tool as the combine handles see it; holds the tool.
class DRAWDECK_API CombineHandlesTool : public HandlesToolOf<CombineTool, KCurveCombineContext> {
public:
    // Calls go down from the handles to the tool by plain forwarding, and news comes back up
    // through m_relay. This class keeps no picks or preview of its own, so there is no second copy
    // to fall out of step with the tool.
    explicit CombineHandlesTool(KCurveCombineContext* tool);
    ~CombineHandlesTool() override;

    const kr::vector<krLinear::Point2>& getPreview() override { return m_tool->getPreview(); }
    const kr::vector<krLinear::Point2>& getStartPolyline() override { return m_tool->getStartPolyline(); }
    const kr::vector<krLinear::Point2>& getEndPolyline() override { return m_tool->getEndPolyline(); }
    int getStartIndex() override { return m_tool->getStartIndex(); }
    int getEndIndex() override { return m_tool->getEndIndex(); }
    void setStartIndex(int index) override { m_tool->setStartIndex(index); }
    void setEndIndex(int index) override { m_tool->setEndIndex(index); }
    epCommonModel::KCurveOperator* getStartCurve() override { return m_tool->getStartCurve(); }
    epCommonModel::KCurveOperator* getStartProxyCurve() override { return m_tool->getStartProxyCurve(); }
    epCommonModel::KCurveOperator* getEndProxyCurve() override { return m_tool->getEndProxyCurve(); }
    bool setStartPoint(const krLinear::Point2& p, epCommonModel::KCurveOperator* curve) override
    {
        return m_tool->setStartPoint(p, curve);
    }
    bool setEndPoint(const krLinear::Point2& p, epCommonModel::KCurveOperator* curve) override
    {
        return m_tool->setEndPoint(p, curve);
    }
    bool isStartDirFlipped() override { return m_tool->isStartDirFlipped(); }
    void setStartDirFlipped(bool on) override { m_tool->setStartDirFlipped(on); }
    bool isEndDirFlipped() override { return m_tool->isEndDirFlipped(); }
    void setEndDirFlipped(bool on) override { m_tool->setEndDirFlipped(on); }
    void updateCurveProxy(bool& startFlipped, bool& endFlipped, bool useGrip) override
    {
        // The references go straight on to the tool, so whatever it writes into them reaches the
        // handles unchanged.
        m_tool->updateCurveProxy(startFlipped, endFlipped, useGrip);
    }
    void setGripPosition(const krLinear::Point& p) override { m_tool->setGripPosition(p); }
    krLinear::Point getGripPosition() override { return m_tool->getGripPosition(); }
    bool isGripPositionChanged() override { return m_tool->isGripPositionChanged(); }
    void clearPreview() override { m_tool->clearPreview(); }

private:
    // Takes the tool's signals and emits the matching signals of the handles tool, so listeners
    // need not connect to the tool itself. The functions use owner without a null check, so it
    // must be set before a signal can arrive.
    struct Relay : krRTB::SignalClient {
        CombineHandlesTool* owner = nullptr;
        void undoRedo() { owner->undoRedoSignal.emit(); }
        void preview() { owner->previewSignal.emit(); }
        void start() { owner->startPointSignal.emit(); }
        void end() { owner->endPointSignal.emit(); }
    };
    // Held by value, so it dies with this object; a connection to it must not last longer than
    // that.
    Relay m_relay;
};

// The layer's refit-similarity check, held off while any tool holds it:
// the first hold saves it, the last release puts it back.
DRAWDECK_API void holdRefitSimilarityOff(VectorLayer* layer);
// Needs one call for each hold. With two tools holding, the first release leaves the check off and
// the second restores the saved setting; an extra release would restore it under a tool that still
// needs it off.
DRAWDECK_API void releaseRefitSimilarity(VectorLayer* layer);

}  // namespace epIllustration
