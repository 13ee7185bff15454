/*
 * Shows the handles for editing a stretch of one curve and turns their gestures into calls on the
 * tool. The tool holds the state: handlers write positions and indices into it and ask it to
 * compute or apply, and its signals for work zone, preview and undo come back here to place the
 * handles. setContext wires those signals; the started signal then builds the handles and the
 * ended signal removes them. The reshape variant adds a grip on the curve and extends the same
 * steps. The work zone is a half-open range of vertex indices, so the end slider sits on end - 1.
 */
#include "AddIns/Illustration/SelectionManipulators/ZoneManipulators.h"

#include "AddIns/CommonModel/Constraints/KCurveOperator.h"
#include "AddIns/CommonModel/Core/Polyline2d.h"
#include "AddIns/CommonModel/Display/CurveHandles.h"
#include "AddIns/Illustration/DocumentModel/IllustrationPending.h"
#include "AddIns/Illustration/SelectionManipulators/CurveEditSupport.h"
#include "AddIns/Illustration/SelectionManipulators/CurveEditTools.h"
#include "AddIns/Illustration/VectorUtilities/KCurveContextUtil.h"
#include "GeometryDefinitions/CompactMesh.h"
#include "Kernel/DataModel/Occurrence.h"
#include "inputkinds/InputEvents.h"

using namespace epCommonModel;
using krLinear::Point;
using krLinear::Point2;

namespace epIllustration {

CurveEditTool::~CurveEditTool() = default;

namespace {
// Keeps the check mark clear of the curve: a preview middle at (100, 50) puts it at (120, 70).
const krLinear::Vector kCheckMarkOffset(20.0, 20.0, 0.0);
// Only the start and end buttons use this depth; the reshape grip goes through at() with the
// default z of 0.
constexpr double kButtonDepth = -0.5;

Point at(const Point2& p, double z = 0.0)
{
    return Point(p[0], p[1], z);
}
}  // namespace

// ---- zone ----------------------------------------------------------------------

KCurveZoneManip::KCurveZoneManip() = default;

KCurveZoneManip::~KCurveZoneManip() = default;

epKernel::OccurrenceRoot* KCurveZoneManip::getOccurrenceRoot() const
{
    return m_tool ? m_tool->getOccurrenceRoot() : nullptr;
}

// The old tool has to be disconnected before m_tool is replaced, because both signal helpers work
// on m_tool. A null tool is accepted and just leaves the handles detached.
void KCurveZoneManip::setContext(ZoneTool* tool)
{
    removeContextSignals();
    m_tool = tool;
    connectContextSignals();
    if (m_tool && m_tool->getOperation())
        m_tool->getOperation()->addManipulator(kr::Reference<epKernel::ManipulatorBase>(this));
}

void KCurveZoneManip::connectContextSignals()
{
    if (!m_tool)
        return;
    m_tool->startedSignal.connect(this, &KCurveZoneManip::onContextStarted);
    m_tool->endedSignal.connect(this, &KCurveZoneManip::onContextEnded);
    m_tool->undoRedoSignal.connect(this, &KCurveZoneManip::onUndoRedo);
    m_tool->workZoneSignal.connect(this, &KCurveZoneManip::onWorkZoneModified);
    m_tool->previewSignal.connect(this, &KCurveZoneManip::onPreviewChanged);
}

void KCurveZoneManip::removeContextSignals()
{
    if (!m_tool)
        return;
    m_tool->startedSignal.disconnect(this);
    m_tool->endedSignal.disconnect(this);
    m_tool->undoRedoSignal.disconnect(this);
    m_tool->workZoneSignal.disconnect(this);
    m_tool->previewSignal.disconnect(this);
}

// Looks the slider up by its id, not by its place in the list: createManips skips a slider that
// could not be started, so the list may hold only one.
SliderHandle* KCurveZoneManip::getBeginSlider() const
{
    for (SliderHandle* s : m_sliders)
        if (s->getManipID() == 0)
            return s;
    return nullptr;
}

SliderHandle* KCurveZoneManip::getEndSlider() const
{
    for (SliderHandle* s : m_sliders)
        if (s->getManipID() == 1)
            return s;
    return nullptr;
}

// The handles must exist before compute(), since onPreviewChanged does nothing without a check
// mark and would miss a preview raised here.
void KCurveZoneManip::onContextStarted()
{
    createManips();
    placeSliders(false);
    m_tool->compute();
}

void KCurveZoneManip::onContextEnded()
{
    clearManips();
}

// Old handles are cleared before the curve is tested, so a start without a curve also removes what
// an earlier one left. The handles are kept as plain pointers that can stay null, which is why the
// other methods test each one.
void KCurveZoneManip::createManips()
{
    KCurveOperator* op = m_tool ? m_tool->getOperator() : nullptr;
    const Polyline2d* line = op ? op->getTess() : nullptr;
    clearManips();
    // A tool started without a curve shows nothing.
    if (!line || line->getNumVertices() < 1)
        return;
    const int n = line->getNumVertices();
    int begin = 0, end = 0;
    m_tool->getWorkZone(begin, end);
    epKernel::OccurrenceRoot* root = getOccurrenceRoot();
    const kr::vector<Point2>& old = m_tool->getOldCurve();
    // For a work zone of 10 to 21, slider 0 starts at 10 and slider 1 at 20. For an empty zone of
    // 10 to 10 both start at 10, not at 9.
    for (int id : {0, 1}) {
        SliderHandle* slider = startCurveSlider(this, root, old, id == 0 || end <= begin ? begin : end - 1, id, true,
                                                &KCurveZoneManip::onSliderIndexChanged,
                                                &KCurveZoneManip::onSliderReleased);
        if (!slider)
            continue;
        slider->setZoneTool(m_tool);
        m_sliders.append(slider);
    }
    // Without a root manipulator only the sliders exist; check mark, zone line and buttons remain
    // null.
    Manipulator* top = root ? dynamic_cast<Manipulator*>(root->getRootManip()) : nullptr;
    if (!top)
        return;
    kr::Reference<CheckMarkManip> check(new CheckMarkManip());
    check->clickedSignal.connect(this, &KCurveZoneManip::onCheckMarkClicked);
    top->addChild(check);
    check->setPosition(Point(0.0, 0.0, 0.0));
    m_checkMark = check.get();

    // Starts with the range 0, 0 over the old curve; the real work zone is set by onPreviewChanged
    // or onUndoRedo.
    kr::Reference<PolylineDrawManip> zone(new PolylineDrawManip(old, 0, 0));
    const krUtil::Color red(1.0f, 0.0f, 0.0f, 1.0f);
    zone->setColor(red, red, red);
    top->addChild(zone);
    m_zoneLine = zone.get();

    Point2 first(0.0, 0.0), last(0.0, 0.0);
    line->getVertex(0, first);
    line->getVertex(n - 1, last);
    for (bool start : {true, false}) {
        kr::Reference<KCurveGripManip> button(new KCurveGripManip());
        button->dragSignal.connect(this, &KCurveZoneManip::onButtonMoved);
        button->releaseSignal.connect(this, &KCurveZoneManip::onButtonClicked);
        // The tool gets the same point, depth included, so onUndoRedo finds button and tool equal
        // until a drag records another position.
        const Point p = at(start ? first : last, kButtonDepth);
        button->setPosition(p);
        if (start)
            m_tool->setStartButtonPosition(p);
        else
            m_tool->setEndButtonPosition(p);
        top->addChild(button);
        (start ? m_startButton : m_endButton) = button.get();
    }
}

void KCurveZoneManip::endHandle(epKernel::ManipulatorBase* handle)
{
    endCurveEditHandle(getOccurrenceRoot(), handle);
}

void KCurveZoneManip::clearManips()
{
    for (SliderHandle* s : m_sliders)
        endHandle(s);
    m_sliders.clear();
    // Takes the member by reference so that it is nulled along with ending the handle. Without
    // that, the null tests elsewhere would let a finished handle through.
    auto drop = [this](auto*& handle) {
        if (handle)
            endHandle(handle);
        handle = nullptr;
    };
    drop(m_checkMark);
    drop(m_zoneLine);
    drop(m_startButton);
    drop(m_endButton);
}

// With guardEmpty an empty zone of 5 to 5 puts the end slider on 5; without it the slider goes to
// end - 1, which is 4. For a zone that is not empty the flag makes no difference.
void KCurveZoneManip::placeSliders(bool guardEmpty)
{
    int begin = 0, end = 0;
    m_tool->getWorkZone(begin, end);
    if (SliderHandle* s = getBeginSlider())
        s->setPosID(begin);
    if (SliderHandle* s = getEndSlider())
        s->setPosID(guardEmpty && end <= begin ? begin : end - 1);
}

void KCurveZoneManip::onWorkZoneModified()
{
    placeSliders(false);
}

// Halves the point count, rounding down: 9 points give index 4, 10 points give index 5. Callers
// check for an empty preview first.
Point KCurveZoneManip::previewMiddle() const
{
    return previewPointAt(m_tool->getPreview(), m_tool->getPreview().size() / 2);
}

void KCurveZoneManip::onPreviewChanged()
{
    // This return also skips the zone line, so its range stays as it was when the preview is
    // empty.
    if (!m_checkMark || m_tool->getPreview().size() == 0)
        return;
    m_checkMark->setPosition(previewMiddle() + kCheckMarkOffset);
    if (m_zoneLine) {
        int begin = 0, end = 0;
        m_tool->getWorkZone(begin, end);
        m_zoneLine->setRange(begin, end);
        m_zoneLine->setModified();
    }
}

// The tool's state has already been changed, so the handles only follow it. A button is moved only
// when its position differs from the recorded one.
void KCurveZoneManip::onUndoRedo()
{
    placeSliders(true);
    int begin = 0, end = 0;
    m_tool->getWorkZone(begin, end);
    if (m_startButton && m_startButton->getPosition() != m_tool->getStartButtonPosition())
        m_startButton->setPosition(m_tool->getStartButtonPosition());
    if (m_endButton && m_endButton->getPosition() != m_tool->getEndButtonPosition())
        m_endButton->setPosition(m_tool->getEndButtonPosition());
    if (m_zoneLine) {
        m_zoneLine->setRange(begin, end);
        m_zoneLine->setModified();
    }
}

void KCurveZoneManip::onButtonMoved(KCurveGripManip* button, const Point& point, CallInfo&, krUI::MouseEvent&)
{
    // The button stays: the tool records where it was dragged.
    if (button == m_startButton)
        m_tool->setStartButtonPosition(point);
    else if (button == m_endButton)
        m_tool->setEndButtonPosition(point);
}

// The change goes to the tool first and apply comes last, so that what onEndButtonClicked sets up
// belongs to the named step.
void KCurveZoneManip::onButtonClicked(KCurveGripManip* button, CallInfo&, krUI::MouseEvent&)
{
    if (button != m_startButton && button != m_endButton)
        return;
    onEndButtonClicked(button == m_startButton);
    m_tool->apply("EditGripManip");
}

// The base ignores which button it was; the reshape variant uses the flag to choose the half of
// the curve.
void KCurveZoneManip::onEndButtonClicked(bool)
{
    m_tool->cancelChange();
}

// Runs for each index change during a drag, whereas onSliderReleased applies once, so a whole drag
// ends in one named step. The index argument is not needed here.
void KCurveZoneManip::onSliderIndexChanged(SliderHandle*, int)
{
    m_tool->transact();
}

void KCurveZoneManip::onSliderReleased(SliderHandle*)
{
    m_tool->apply("EditKSliderManip");
}

// Acts on the release, not on the press. The step is applied before bakeChanges(), so baking
// starts from the applied state.
void KCurveZoneManip::onCheckMarkClicked(CheckMarkManip*, bool pressed)
{
    if (pressed)
        return;
    m_tool->apply("EditGripManip");
    m_tool->bakeChanges();
}

// ---- reshape ---------------------------------------------------------------------

KCurveReshapeManip::KCurveReshapeManip() = default;

KCurveReshapeManip::~KCurveReshapeManip() = default;

// Null for no tool and for a tool of another kind; the reshape methods test for it before they
// touch the grip state.
ReshapeTool* KCurveReshapeManip::getReshapeContext() const
{
    return m_tool ? m_tool->asReshapeTool() : nullptr;
}

// Reads the preview through m_tool without a test, so it may be called only while a tool is set.
Point KCurveReshapeManip::besideGrip(const Point& grip) const
{
    return grip + KCurveContextUtil::calculateOffset(m_tool->getPreview(), -1, -1);
}

// The grip signal exists only on a reshape tool, so it is connected on top of the shared signals,
// and removeContextSignals mirrors this.
void KCurveReshapeManip::connectContextSignals()
{
    KCurveZoneManip::connectContextSignals();
    if (ReshapeTool* r = getReshapeContext())
        r->gripMovedSignal.connect(this, &KCurveReshapeManip::onToolGripMoved);
}

void KCurveReshapeManip::removeContextSignals()
{
    KCurveZoneManip::removeContextSignals();
    if (ReshapeTool* r = getReshapeContext())
        r->gripMovedSignal.disconnect(this);
}

void KCurveReshapeManip::createManips()
{
    ReshapeTool* r = getReshapeContext();
    KCurveOperator* op = r ? r->getOperator() : nullptr;
    // Another kind of tool, or no curve: no handles at all.
    if (!op || !op->getTess())
        return;
    // The shared handles come first, because the check mark is repositioned below and
    // setSliderVisiblity works on the sliders and buttons.
    KCurveZoneManip::createManips();
    epKernel::OccurrenceRoot* root = getOccurrenceRoot();
    Manipulator* top = root ? dynamic_cast<Manipulator*>(root->getRootManip()) : nullptr;
    if (top) {
        kr::Reference<KCurveGripManip> grip(new KCurveGripManip());
        grip->dragSignal.connect(this, &KCurveReshapeManip::gripDragSlot);
        grip->releaseSignal.connect(this, &KCurveReshapeManip::gripReleaseSlot);
        top->addChild(grip);
        m_grip = grip.get();
        const int g = r->getGripIndex();
        const Polyline2d* line = op->getTess();
        // An index outside the curve, such as -1, parks grip and check mark at the origin. The
        // tool is told the same point, and onUndoRedo reads the origin as a grip that has no real
        // position yet.
        if (g < 0 || g >= line->getNumVertices()) {
            const Point origin(0.0, 0.0, 0.0);
            m_grip->setPosition(origin);
            r->setGripPosition(origin);
            if (m_checkMark)
                m_checkMark->setPosition(origin);
        } else {
            Point2 p(0.0, 0.0);
            krLinear::Vector2Flt direction;
            // Only the point is used; the direction is just a required output argument.
            line->getVertexDirection(g, p, direction);
            m_grip->setPosition(at(p));
            r->setGripPosition(at(p));
            if (m_checkMark)
                m_checkMark->setPosition(besideGrip(at(p)));
        }
    }
    setSliderVisiblity();
    m_gripDragged = false;
}

void KCurveReshapeManip::clearManips()
{
    KCurveZoneManip::clearManips();
    if (!m_grip)
        return;
    endHandle(m_grip);
    // The pointer is nulled before the tool's index is reset, so a grip signal raised by that call
    // finds no grip to move. The index is reset only when there was a grip.
    m_grip = nullptr;
    if (ReshapeTool* r = getReshapeContext())
        r->setGripIndex(-1);
}

// Hides the handles that would lie under the grip. With the end slider on 100, a grip index of 100
// hides the end slider and end button, index 0 hides the begin pair, and 50 leaves all of them
// visible. The position is read from the slider, so the sliders must be placed before this runs.
void KCurveReshapeManip::setSliderVisiblity()
{
    ReshapeTool* r = getReshapeContext();
    if (!r)
        return;
    const int g = r->getGripIndex();
    SliderHandle* endSlider = getEndSlider();
    const int e = endSlider ? endSlider->getPosID() : -1;
    if (SliderHandle* s = getBeginSlider())
        s->setVisible(g != 0);
    if (endSlider)
        endSlider->setVisible(g != e);
    if (m_startButton)
        m_startButton->setVisible(g != 0);
    if (m_endButton)
        m_endButton->setVisible(g != e);
}

void KCurveReshapeManip::gripDragSlot(KCurveGripManip* g, const Point& p, CallInfo& c, krUI::MouseEvent& e)
{
    onGripPositionChanged(g, p, &c, &e);
}

void KCurveReshapeManip::gripReleaseSlot(KCurveGripManip* g, CallInfo& c, krUI::MouseEvent& e)
{
    onGripReleased(g, &c, &e);
}

void KCurveReshapeManip::onGripPositionChanged(KCurveGripManip* grip, const Point& point, CallInfo*,
                                               krUI::PositionEvent*)
{
    ReshapeTool* r = getReshapeContext();
    if (!r || grip != m_grip)
        return;
    m_grip->setPosition(point);
    r->setGripPosition(point);
    // Set before compute(): a preview raised by it would otherwise move the grip index back to the
    // middle of the zone.
    m_gripDragged = true;
    if (m_checkMark)
        m_checkMark->setPosition(besideGrip(point));
    r->compute();
}

void KCurveReshapeManip::onGripReleased(KCurveGripManip*, CallInfo*, krUI::PositionEvent*)
{
    if (m_tool)
        m_tool->apply("EditKGripManip");
}

// The tool supplies both positions, so nothing is derived here. Visibility is refreshed because
// the grip may have reached or left an end.
void KCurveReshapeManip::onToolGripMoved(const Point& gripPosition, const Point& checkMarkPosition)
{
    if (m_grip)
        m_grip->setPosition(gripPosition);
    if (m_checkMark)
        m_checkMark->setPosition(checkMarkPosition);
    setSliderVisiblity();
}

void KCurveReshapeManip::onWorkZoneModified()
{
    // A new work zone ends the hold of an earlier drag, so the next preview may centre the grip
    // index again.
    m_gripDragged = false;
    KCurveZoneManip::onWorkZoneModified();
}

void KCurveReshapeManip::onPreviewChanged()
{
    KCurveZoneManip::onPreviewChanged();
    ReshapeTool* r = getReshapeContext();
    if (!r)
        return;
    int begin = 0, end = 0;
    r->getWorkZone(begin, end);
    // An undragged grip follows the middle of the zone: with begin at 10 and a preview of 21
    // points the index becomes 20. A grip on the first or last old vertex stays there, since those
    // are the end grips chosen by the buttons. An index of -1 passes the test and so also gets the
    // middle.
    if (!m_gripDragged && m_grip) {
        const int g = r->getGripIndex();
        const int m = r->getOldCurve().size();
        if (g != 0 && g < m - 1)
            r->setGripIndex(begin + r->getPreview().size() / 2);
    }
    // Overrides the place the base method has just chosen from the preview middle: here the check
    // mark belongs beside the grip.
    if (m_checkMark && m_grip)
        m_checkMark->setPosition(besideGrip(m_grip->getPosition()));
}

void KCurveReshapeManip::onUndoRedo()
{
    KCurveZoneManip::onUndoRedo();
    ReshapeTool* r = getReshapeContext();
    if (!r)
        return;
    Point p = r->getGripPosition();
    if (m_grip && m_grip->getPosition() != p) {
        // The origin together with a valid index means that the position was not recorded, so the
        // tool works it out from the index and it is read again. The check mark below uses this
        // corrected point too.
        if (p == Point(0.0, 0.0, 0.0) && r->getGripIndex() >= 0) {
            r->updateGripPosition();
            p = r->getGripPosition();
        }
        m_grip->setPosition(p);
    }
    if (m_checkMark)
        m_checkMark->setPosition(besideGrip(p));
    setSliderVisiblity();
}

// Picks half of the curve and puts the grip on its outer end. With 101 vertices the start button
// gives the zone 0 to 50 and grip 0, the end button 50 to 101 and grip 100. Fewer than two
// vertices cannot be halved, so only the base step runs.
void KCurveReshapeManip::onEndButtonClicked(bool atStart)
{
    KCurveZoneManip::onEndButtonClicked(atStart);
    ReshapeTool* r = getReshapeContext();
    KCurveOperator* op = r ? r->getOperator() : nullptr;
    const int n = op && op->getTess() ? op->getTess()->getNumVertices() : 0;
    if (n < 2)
        return;
    const int h = n / 2;
    if (atStart) {
        r->setInitWorkZone(0, h);
        r->setGripIndex(0);
    } else {
        r->setInitWorkZone(h, n);
        r->setGripIndex(n - 1);
    }
    // Called directly so that check mark and zone line follow the new zone at once, without
    // waiting for a preview signal.
    onPreviewChanged();
}

}  // namespace epIllustration
