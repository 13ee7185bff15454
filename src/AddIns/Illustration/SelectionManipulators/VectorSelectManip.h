// The handles of the vector selection tool on the selected curves: grips on
// pins or on runs of selected segments, delete handles beside inner pins,
// a translate handle over each whole curve, stickers on the junctions the
// selection may move, and beside a single curve a smoothing circle and a
// button that cycles its shape. Every finished gesture is one named step of
// the tool.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "AddIns/CommonModel/Display/Manipulator.h"
#include "AddIns/CommonModel/Fills/KCurveJunctions.h"
#include "Base/Linear/Point.h"
#include "Base/Utility/Color.h"
#include "Base/Utility/Signal.h"
#include "Base/Utility/Vector.h"
#include "Kernel/DataModel/SelectionSet.h"
#include "drawdeck_export.h"

namespace epKernel {
class OccurrenceRoot;
class SelectionItem;
class SelectionSet;
}  // namespace epKernel
namespace krUI {
class MouseEvent;
class PositionEvent;
}  // namespace krUI
namespace TolvaneCM {
class ShapeCycler;
}
namespace epCommonModel {
class CallInfo;
class CurveSegmentData;
class CheckMarkManip;
class DeleteHandleManip;
class Geometry;
class InferenceEngine;
class KCurveGripManip;
class NurbsCurve;
class PolylineDrawManip;
class StickerManip;
}  // namespace epCommonModel

namespace epIllustration {

class VectorSelectTool;

// Several maps describe the same handles, so a change to one usually means a change to the others.
// Grips, stickers, the circle and the button are held as plain pointers; translate and delete
// handles are held by kr::Reference. The SignalClient base lets the object be the receiver of
// signal connections.
class DRAWDECK_API VectorSelectManip : public epCommonModel::Manipulator, public krRTB::SignalClient {
public:
    using KCurveOperator = epCommonModel::KCurveOperator;
    using Manip = epCommonModel::Manipulator;
    // Vertex index, run index.
    using GripInfo = std::pair<int, int>;
    using GripsOfCurve = std::map<Manip*, GripInfo>;
    // Curves by entity identifier: child order does not follow addresses.
    using CurveGrips = std::map<KCurveOperator*, GripsOfCurve, epCommonModel::ByOperatorId>;
    using TsltManips = std::map<KCurveOperator*, kr::Reference<epCommonModel::PolylineDrawManip>, epCommonModel::ByOperatorId>;
    using CurveSet = std::set<KCurveOperator*, epCommonModel::ByOperatorId>;

    VectorSelectManip();

    // The tool is stored as a plain pointer and stays null until a context is set, so getContext()
    // can return null.
    void setContext(VectorSelectTool* tool);
    VectorSelectTool* getContext() const { return m_context; }
    epKernel::OccurrenceRoot* getOccurrenceRoot() const;
    // Only the pointer is stored: the engine has to outlive its use here, or be replaced by
    // another call. Null is the initial state.
    void setInferenceEngine(epCommonModel::InferenceEngine* engine) { m_inferenceEngine = engine; }
    void setDraggingInfo(epCommonModel::ConnectorDraggingInfo* info, epKernel::SelectionSet* selection);
    void initNumGrips(int n);
    void updateNumGrips(int n);
    int getNumGrips() const { return m_numGrips; }
    void onUndoRedo();

    // Once per process: "drag_pin_min_pixels" of "ui|epIllustration|KCurveEdit".
    static void loadDragPinMinPixels();
    // One value shared by all instances. Before loadDragPinMinPixels() has run it returns just the
    // static's initial value.
    static double dragPinMinPixels() { return s_dragPinMinPixels; }
    // How many times the value was read, for the once-per-process rule.
    static int dragPinMinPixelsReads();

    void start(epKernel::OccurrenceRoot* root) override;
    void end(epKernel::OccurrenceRoot* root) override;
    void startInteraction() override;
    void endInteraction() override;
    krUI::Cursor* manipCursorQuery(epCommonModel::CallInfo& call, krUI::PositionEvent* event) override;
    // Deliberately empty: this object does no work of its own on an update pass.
    void handleUpdate(epCommonModel::UpdateContext&) override {}

    // ---- what the handles show, for the host and tests ----
    const CurveGrips& curveGrips() const { return m_curveGrips; }
    // The key is the grip, not the curve: each pin grip can have its own delete handle, kept in
    // m_gripDeleteHandles.
    epCommonModel::DeleteHandleManip* deleteHandleOf(Manip* grip) const;
    const TsltManips& tsltManips() const { return m_tsltManips; }
    const std::map<epCommonModel::StickerManip*, epCommonModel::KCurveJunction*>& stickers() const
    {
        return m_stickerJunctions;
    }
    epCommonModel::CheckMarkManip* cycleButton() const { return m_cycleButton; }
    epCommonModel::PolylineDrawManip* smoothCircle() const { return m_smoothCircle; }
    const kr::vector<krLinear::Point2>& circlePoints() const { return m_circlePoints; }
    double circleRadius() const { return m_circleRadius; }
    const krLinear::Point2& circleCenter() const { return m_circleCenter; }
    // Returns the live list, not a copy, so a caller must not hold on to it across a change of
    // selection or of the handles.
    const kr::vector<epCommonModel::Geometry*>& fillGeometries() const { return m_fillGeometries; }
    KCurveOperator* smoothOper() const { return m_smoothOper; }
    bool isDragging() const { return m_dragging; }
    // Dereferences the unique_ptr without a test, so it may be called only while m_shapeCycler
    // holds an object.
    TolvaneCM::ShapeCycler& shapeCycler() const { return *m_shapeCycler; }
    // Linear in the level: level 0 gives 20, level 5 gives 40, and one level more or less moves
    // the radius by 4. Code that turns a dragged radius back into a level has to invert exactly
    // this formula.
    static double calRadius(int level) { return 4.0 * level + 20.0; }
    int getSmoothness() const;
    int getMaxSmoothness() const;
    bool isInSmoothessStage() const;

    // A curve's new number of pins after one is inserted or removed.
    krRTB::SignalArg<int> m_pinCountChanged;

protected:
    // Protected, so outside code can neither delete the object nor create it on the stack; its
    // lifetime runs through references.
    ~VectorSelectManip() override;

    void handleVisibilityChange() override;

    virtual void createManips();
    virtual void clearManips();
    virtual void onSelectionChanged(const epKernel::SelectionItems& added, const epKernel::SelectionItems& removed);
    // The info and event pointers may be null, because a pin insertion feeds this path without an
    // event. An override must test them before use.
    virtual void onGripPositionChanged(epCommonModel::KCurveGripManip* grip, const krLinear::Point& position,
                                       epCommonModel::CallInfo* info, krUI::PositionEvent* event);
    virtual void onGripPressed(epCommonModel::KCurveGripManip* grip, epCommonModel::CallInfo* info,
                               krUI::PositionEvent* event);
    virtual void onGripReleased(epCommonModel::KCurveGripManip* grip, epCommonModel::CallInfo* info,
                                krUI::PositionEvent* event);
    // Receives the counted base, the same pointer type that keys m_curveWatches. Treat it as an
    // address to look up, not as a usable curve, since the object is on its way out.
    virtual void onKOperatorDeleted(const epSupport::ReferenceCount* counted);
    virtual void onSelectedLayerChange();
    virtual void onStickerPositionChanged(epCommonModel::KCurveGripManip* sticker, const krLinear::Point& position,
                                          epCommonModel::CallInfo* info, krUI::PositionEvent* event);
    virtual void onStickerPressed(epCommonModel::KCurveGripManip* sticker, epCommonModel::CallInfo* info,
                                  krUI::PositionEvent* event);
    virtual void onStickerReleased(epCommonModel::KCurveGripManip* sticker, epCommonModel::CallInfo* info,
                                   krUI::PositionEvent* event);

    void switchToVectorLayer(epDC::DCGroup* layer);
    void createCurveManipsInternal();
    bool isOperReady();
    void setDragMode(bool on);
    epKernel::SelectionSet* selection() const;
    void refreshCyclerCandidate(bool onlyWhenReady);

    // ---- grips, pins and delete handles ----
    void createExistCurveManips(epKernel::SelectionSet* selection);
    void removeExistCurveManips();
    int createManip(KCurveOperator* curve);
    int removeManip(KCurveOperator* curve, bool rebuild);
    void removeGripManip(Manip* grip);
    // Static, so the result depends on the arguments alone. The set merges an index that is asked
    // for twice and hands the indices back in ascending order.
    static void getGripIDs(int first, int end, int count, std::set<int>& ids);
    // The curve is the return value; the grip's two GripInfo numbers come back through the
    // references.
    KCurveOperator* getGripManipInfo(Manip* grip, int& vertexIndex, int& runIndex) const;
    // Runs while the handle is still sending its own signal. Dropping the last reference here
    // would destroy the sender in mid-call, which is why the handle moves to m_retired first.
    void deleteHandleClicked(epCommonModel::DeleteHandleManip* handle);
    void recreateSelectedCurvePins(int n);
    void recreateKCurvePins(KCurveOperator* curve, int n);

    // ---- grip dragging ----
    epCommonModel::CurveSegmentData* closestCurveSegmentPnt(KCurveOperator* curve, int vertexIndex,
                                                             krLinear::Point& endPoint, double& endParam);
    void updateManipMapOnBreak(KCurveOperator* curve, int first, int last);
    void convertSelectionItem(KCurveOperator* curve);
    void updateManipPositions(const epCommonModel::KCurveOperSet& operators);
    void primeInference(const kr::set<epCommonModel::NurbsCurve*>& excluded);
    void endInference();
    // Takes the gesture's pointers as they are, so it has to cope with a null info and a null
    // event.
    krLinear::Point inferPosition(const krLinear::Point& position, epCommonModel::CallInfo* info,
                                  krUI::PositionEvent* event);
    void evaluateLayer();
    void refreshAfterEdit();

    // ---- translation and pin insertion ----
    void tsltManipsOnSelection(epKernel::SelectionSet* selection);
    kr::Reference<epCommonModel::PolylineDrawManip> addTsltManip(KCurveOperator* curve);
    void clearTsltManips();
    void updateSelectedFillGeometries();
    void onTsltCurvePressed(epCommonModel::PolylineDrawManip* handle, const krLinear::Point& point);
    void onTsltCurveDragged(epCommonModel::PolylineDrawManip* handle, const krLinear::Point& point);
    void onTsltCurveReleased(epCommonModel::PolylineDrawManip* handle, const krLinear::Point& point);
    void showEditHandles(bool visible);

    // ---- stickers ----
    void updateStickerJunctionMap(epKernel::SelectionSet* selection);
    // The set is ordered by BySerialPtr rather than by address, so walking the junctions does not
    // depend on where they were allocated.
    void getValidJunctions(std::set<epCommonModel::KCurveJunction*, epCommonModel::BySerialPtr>& out,
                           epKernel::SelectionSet* selection);
    void clearStickerManips();

    // ---- smoothing circle and shape cycling ----
    void buildControls();
    void onCurveUpdated(bool keepButtonPlace);
    // Changes no member: the points go to the caller's vector, so it can also be used for a circle
    // that is not shown.
    void computeCirclePnts(const krLinear::Point2& center, double radius, kr::vector<krLinear::Point2>& points) const;
    bool setSmoothness(int level);
    void onSmoothManipChanged(epCommonModel::PolylineDrawManip* circle, const krLinear::Point& point);
    void onSmoothManipReleased(epCommonModel::PolylineDrawManip* circle, const krLinear::Point& point);
    void onCycleButtonClicked(epCommonModel::CheckMarkManip* button, bool pressed);
    void updateToNextShape();
    void onCycleShapeChanged();

private:
    // The handles' signals carry references; the gestures take pointers,
    // since a pin insertion starts a grip drag without an event.
    void gripPressSlot(epCommonModel::KCurveGripManip* g, epCommonModel::CallInfo& c, krUI::MouseEvent& e);
    void gripDragSlot(epCommonModel::KCurveGripManip* g, const krLinear::Point& p, epCommonModel::CallInfo& c,
                      krUI::MouseEvent& e);
    void gripReleaseSlot(epCommonModel::KCurveGripManip* g, epCommonModel::CallInfo& c, krUI::MouseEvent& e);
    void stickerPressSlot(epCommonModel::KCurveGripManip* g, epCommonModel::CallInfo& c, krUI::MouseEvent& e);
    void stickerDragSlot(epCommonModel::KCurveGripManip* g, const krLinear::Point& p, epCommonModel::CallInfo& c,
                         krUI::MouseEvent& e);
    void stickerReleaseSlot(epCommonModel::KCurveGripManip* g, epCommonModel::CallInfo& c, krUI::MouseEvent& e);
    void selectionChangedSlot(const epKernel::SelectionItems& added, const epKernel::SelectionItems& removed);
    void layerChangedSlot();

    VectorSelectTool* m_context = nullptr;
    // Goes from a curve to its grips, while m_gripCurves goes from a grip back to its curve. A
    // grip that is removed has to leave both maps and m_gripDeleteHandles; otherwise a later
    // handle allocated at the same address would find the old entry. The inner map is sorted by
    // address, so its order says nothing about the order along the curve; use the vertex index in
    // GripInfo for that.
    CurveGrips m_curveGrips;
    std::map<Manip*, KCurveOperator*> m_gripCurves;
    std::map<Manip*, kr::Reference<epCommonModel::DeleteHandleManip>> m_gripDeleteHandles;
    // Null when no curve is bound to the circle and the button. A plain pointer, so it must be
    // cleared before its curve goes away.
    KCurveOperator* m_smoothOper = nullptr;
    KCurveOperator* m_brokenOper = nullptr;
    bool m_dragging = false;
    int m_numGrips = 3;
    epCommonModel::PolylineDrawManip* m_smoothCircle = nullptr;
    kr::vector<krLinear::Point2> m_circlePoints;
    krLinear::Point2 m_circleCenter{300.0, 300.0};
    // A starting value only: 30 lies between calRadius(2) = 28 and calRadius(3) = 32, so it
    // matches no whole smoothness level.
    double m_circleRadius = 30.0;
    int m_circleSegments = 32;
    // Grey at rest, red when highlighted, magenta during a drag; all three are opaque.
    krUtil::Color m_circleColor{0.5f, 0.5f, 0.5f, 1.0f};
    krUtil::Color m_circleHighlightColor{1.0f, 0.0f, 0.0f, 1.0f};
    krUtil::Color m_circleDragColor{1.0f, 0.0f, 1.0f, 1.0f};
    double m_cycleButtonOffset = 80.0;
    epCommonModel::CheckMarkManip* m_cycleButton = nullptr;
    // The class is only forward declared here, which a unique_ptr allows as long as the
    // constructor and destructor are defined where ShapeCycler is complete. Do not move either one
    // inline into this header.
    std::unique_ptr<TolvaneCM::ShapeCycler> m_shapeCycler;
    // Ordered by operator identifier like m_curveGrips, so both maps visit the curves in the same
    // order.
    TsltManips m_tsltManips;
    kr::vector<epCommonModel::Geometry*> m_fillGeometries;
    krLinear::Point m_lastDragPoint{0.0, 0.0, 0.0};
    epCommonModel::ConnectorDraggingInfo* m_draggingInfo = nullptr;
    // Neither side is counted: an entry is valid only while both the sticker and the junction
    // exist, so the map has to be emptied when either set changes.
    std::map<epCommonModel::StickerManip*, epCommonModel::KCurveJunction*> m_stickerJunctions;
    epCommonModel::InferenceEngine* m_inferenceEngine = nullptr;
    // Delete handles taken out while their own press is being sent;
    // released at the next build of the grips.
    std::vector<kr::Reference<epCommonModel::DeleteHandleManip>> m_retired;
    // Destruction watches of the curves that have grips.
    std::map<const epSupport::ReferenceCount*, krRTB::Connection*> m_curveWatches;

    // Static because the setting is read once per process, not once per set of handles.
    static double s_dragPinMinPixels;
};

}  // namespace epIllustration
