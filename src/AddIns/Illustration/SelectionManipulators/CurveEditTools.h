// What the curve-edit handles ask of their curve tools, and the slider
// and flip button they put on the canvas. The tools, the slider and the
// button are the curve tools'; they implement these.
#pragma once

#include "AddIns/CommonModel/Display/Manipulator.h"
#include "Base/Linear/Point.h"
#include "Base/Utility/Signal.h"
#include "Base/Utility/Vector.h"
#include "Kernel/Transactions/OperationContext.h"
#include "drawdeck_export.h"

namespace epKernel {
class OccurrenceRoot;
}
namespace epCommonModel {
class CurveSegmentManager;
class KCurveOperator;
class NurbsCurve;
}  // namespace epCommonModel

namespace epIllustration {

class ReshapeTool;

// What every curve-edit tool offers its handles: its operation, named
// steps, ending and restarting, and the signals of its lifecycle.
class DRAWDECK_API CurveEditTool {
public:
    CurveEditTool() = default;
    CurveEditTool(const CurveEditTool&) = delete;
    CurveEditTool& operator=(const CurveEditTool&) = delete;
    virtual ~CurveEditTool();

    virtual epKernel::OperationContext* getOperation() = 0;
    virtual epKernel::OccurrenceRoot* getOccurrenceRoot() = 0;
    virtual epKernel::OperationContext::EApplyResult apply(const char* name) = 0;
    // OperationContext::end(false, false, false), start(root) and
    // setHasEffectiveOperation: the check mark's completion.
    virtual bool endTool() = 0;
    virtual bool startTool(epKernel::OccurrenceRoot* root) = 0;
    virtual void setHasEffectiveOperation(bool value, bool propagate) = 0;

    krRTB::SignalVoid startedSignal;
    krRTB::SignalVoid endedSignal;
    krRTB::SignalVoid undoRedoSignal;
    krRTB::SignalVoid previewSignal;
};

// The zone tool: a work zone [begin, end) of the curve's old points and a
// preview of the zone.
class DRAWDECK_API ZoneTool : public CurveEditTool {
public:
    // Records the tool in the open transaction.
    virtual void transact() = 0;
    virtual epCommonModel::KCurveOperator* getOperator() = 0;
    virtual void getWorkZone(int& begin, int& end) = 0;
    virtual const kr::vector<krLinear::Point2>& getOldCurve() = 0;
    virtual const kr::vector<krLinear::Point2>& getPreview() = 0;
    virtual bool compute() = 0;
    virtual void setInitWorkZone(int begin, int end) = 0;
    virtual bool suggestWorkZoneBoundary(int index, bool isEnd) = 0;
    virtual bool cancelChange() = 0;
    virtual void bakeChanges() = 0;
    virtual void setStartButtonPosition(const krLinear::Point& p) = 0;
    virtual void setEndButtonPosition(const krLinear::Point& p) = 0;
    virtual krLinear::Point getStartButtonPosition() = 0;
    virtual krLinear::Point getEndButtonPosition() = 0;
    // The tool as a reshape tool; null for other zone tools.
    virtual ReshapeTool* asReshapeTool() { return nullptr; }

    krRTB::SignalVoid workZoneSignal;
};

// The reshape tool: a zone tool with a grip on its full preview.
class DRAWDECK_API ReshapeTool : public ZoneTool {
public:
    ReshapeTool* asReshapeTool() override { return this; }
    // -1: none.
    virtual int getGripIndex() = 0;
    // An index of 0 or more raises gripMovedSignal.
    virtual void setGripIndex(int index) = 0;
    virtual krLinear::Point getGripPosition() = 0;
    virtual void setGripPosition(const krLinear::Point& p) = 0;
    virtual void updateGripPosition() = 0;

    // (grip position, check-mark position beside it)
    krRTB::Signal2Args<const krLinear::Point&, const krLinear::Point&> gripMovedSignal;
};

// The straighten tool: a range [start, end) of its polyline replaced by a
// straight run with a fillet circle at each end.
class DRAWDECK_API StraightenTool : public CurveEditTool {
public:
    virtual const kr::vector<krLinear::Point2>& getPolyline() = 0;
    virtual const kr::vector<krLinear::Point2>& getPreview() = 0;
    // -1 while unset; the end is exclusive.
    virtual int getStartPoint() = 0;
    virtual int getEndPoint() = 0;
    virtual bool setStartPoint(int index) = 0;
    virtual bool setEndPoint(int index) = 0;
    // 0 start, 1 middle, 2 end.
    virtual int getGripLocation() = 0;
    virtual void setGripPosition(const krLinear::Point& p) = 0;
    virtual krLinear::Point getGripPosition() = 0;
    virtual bool isGripPositionChanged() = 0;
    virtual double getBeginRadius() = 0;
    virtual double getEndRadius() = 0;
    virtual void setBeginRadius(double r) = 0;
    virtual void setEndRadius(double r) = 0;
    virtual krLinear::Point2 getStartCircleCenter() = 0;
    virtual krLinear::Point2 getEndCircleCenter() = 0;
    virtual bool isValidRadius(int index, double r, int minimum) = 0;
    virtual void compute() = 0;
    virtual int getHeaderNumTrimPnts() = 0;
    virtual int getTailNumTrimPnts() = 0;
    virtual void updateCurve() = 0;

    krRTB::SignalVoid startPointSignal;
    // True when the start moved too.
    krRTB::SignalArg<bool> endPointSignal;
    krRTB::SignalVoid gripLocationSignal;
};

// The fair tool: a range [start, end) of its polyline smoothed, optionally
// through a grip.
class DRAWDECK_API FairTool : public CurveEditTool {
public:
    virtual epCommonModel::KCurveOperator* getOperator() = 0;
    virtual const kr::vector<krLinear::Point2>& getPolyline() = 0;
    virtual const kr::vector<krLinear::Point2>& getPreview() = 0;
    virtual int getStartPoint() = 0;
    virtual int getEndPoint() = 0;
    virtual void setStartPoint(int index) = 0;
    virtual void setEndPoint(int index) = 0;
    // 0 start, 1 middle, 2 end.
    virtual int getGripLocation() = 0;
    virtual void setGripPosition(const krLinear::Point& p) = 0;
    virtual krLinear::Point getGripPosition() = 0;
    virtual bool isGripPositionChanged() = 0;
    virtual void compute(bool useGrip, const krLinear::Point& grip) = 0;
    virtual void updateCurve() = 0;
    virtual void updateCurveProxy() = 0;

    krRTB::SignalVoid startPointSignal;
    // True when start and end were exchanged.
    krRTB::SignalArg<bool> endPointSignal;
    krRTB::SignalVoid gripLocationSignal;
};

// The combine tool: joins a first curve, from a start index, to a second
// curve, at an end index, through a bridging preview.
class DRAWDECK_API CombineTool : public CurveEditTool {
public:
    virtual const kr::vector<krLinear::Point2>& getPreview() = 0;
    virtual const kr::vector<krLinear::Point2>& getStartPolyline() = 0;
    virtual const kr::vector<krLinear::Point2>& getEndPolyline() = 0;
    virtual int getStartIndex() = 0;
    virtual int getEndIndex() = 0;
    virtual void setStartIndex(int index) = 0;
    virtual void setEndIndex(int index) = 0;
    virtual epCommonModel::KCurveOperator* getStartCurve() = 0;
    virtual epCommonModel::KCurveOperator* getStartProxyCurve() = 0;
    virtual epCommonModel::KCurveOperator* getEndProxyCurve() = 0;
    virtual bool setStartPoint(const krLinear::Point2& p, epCommonModel::KCurveOperator* curve) = 0;
    virtual bool setEndPoint(const krLinear::Point2& p, epCommonModel::KCurveOperator* curve) = 0;
    virtual bool isStartDirFlipped() = 0;
    virtual void setStartDirFlipped(bool on) = 0;
    virtual bool isEndDirFlipped() = 0;
    virtual void setEndDirFlipped(bool on) = 0;
    // Recomputes the joined curve; honours a moved grip when asked.
    virtual void updateCurveProxy(bool& startFlipped, bool& endFlipped, bool useGrip) = 0;
    virtual void setGripPosition(const krLinear::Point& p) = 0;
    virtual krLinear::Point getGripPosition() = 0;
    virtual bool isGripPositionChanged() = 0;
    virtual void clearPreview() = 0;

    krRTB::SignalVoid startPointSignal;
    krRTB::SignalVoid endPointSignal;
};

// The point-mode shape tool: definition points of a free curve (0), a
// polyline (1), a circle (2), an ellipse (3) or a rectangle (4).
class DRAWDECK_API PointTool : public CurveEditTool {
public:
    virtual int getShapeType() = 0;
    virtual kr::vector<krLinear::Point2> getDefinitionPoints() = 0;
    virtual epCommonModel::NurbsCurve* getActiveCurve() = 0;
    virtual kr::vector<epCommonModel::NurbsCurve*> getExtraCurves() = 0;
    // Whether the tool produced a vector stroke.
    virtual bool hasActiveVectorStroke() = 0;
    virtual epCommonModel::CurveSegmentManager* getCurveSegmentManager() = 0;
    // The tool's end, aborted or applied.
    virtual bool finishTool(bool abort) = 0;
    // Free curve and polyline.
    virtual bool insertPoint(const krLinear::Point2& p, int index) = 0;
    virtual bool removeIndexedPoint(int index) = 0;
    virtual bool modifyPinPoint(int index, const krLinear::Point2& p) = 0;
    // Circle and ellipse.
    virtual bool setCenter(const krLinear::Point2& p) = 0;
    virtual bool setRadiusPoint(const krLinear::Point2& p) = 0;
    virtual bool set2ndRadiusPoint(const krLinear::Point2& p) = 0;
    virtual krLinear::Point2 getDefault2ndRadiusPoint() = 0;
    // Rectangle.
    virtual bool setCorner1(const krLinear::Point2& p) = 0;
    virtual bool setCorner2(const krLinear::Point2& p) = 0;

    // The number of definition points changed.
    krRTB::SignalVoid pointCountSignal;
};

// A button that reverses the direction a curve is taken in: clicked with
// true at the press, false at the release that follows.
class DRAWDECK_API FlipHandle : public epCommonModel::Manipulator {
public:
    virtual void setPosition(const krLinear::Point& p) = 0;
    virtual krLinear::Point getPosition() const = 0;

    krRTB::Signal2Args<FlipHandle*, bool> clickedSignal;
};

// A handle that slides along a point list. Given a zone tool it asks the
// tool for every index it is dragged to and moves when the tool accepts;
// without one it reports the index and stays.
class DRAWDECK_API SliderHandle : public epCommonModel::Manipulator {
public:
    virtual void setPntCurve(const kr::vector<krLinear::Point2>& points) = 0;
    virtual void setPosID(int index) = 0;
    virtual int getPosID() const = 0;
    // 0 a begin slider, 1 an end slider.
    virtual int getManipID() const = 0;
    virtual void setZoneTool(ZoneTool* tool) = 0;

    krRTB::Signal2Args<SliderHandle*, int> indexChangedSignal;
    krRTB::SignalArg<SliderHandle*> releasedSignal;
};

}  // namespace epIllustration
